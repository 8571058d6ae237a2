/*
 * Finds an active asset card in KST, meaning one whose ARCHIWUM is a blank, which is why the seeks
 * here prefix their keys with kActive. The pick lists by number or by name fill a field with the
 * chosen card. SPRNRINW and SPRNAZW keep the picker's two fields in step by seeking what was typed
 * and filling the other field. KTO builds the two-field dialog, wires those steps into the fields'
 * post and value blocks, and leaves KST on the chosen card.
 */
#include "assets/card_picker.h"

#include <memory>

#include "assets/asset_areas.h"
#include "assets/code_lookups.h"
#include "assets/numbering_tables.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "screen/get_field.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"

namespace vk::assets {

namespace {

constexpr int kPickByArchiveNumber = 1;  // ARCHIWUM + NRINW
constexpr int kCardsByArchiveName = 3;    // ARCHIWUM + NAZWA
const std::string kActive = " ";

using dbf::text_field;

std::string trimmed_value(const Value& field) { return std::string(text::rtrim(field_value(field).text_or())); }

// Seeks the active card of a number (order 1) or a name prefix (order 3); the order is put back, the card
// stays current when found.
bool seek_active(int order, const std::string& key) {
    dbf::AreaScope kst(table_area("KST"));
    const int previous = dbf::order();
    dbf::set_order(order);
    // The blank prefix limits the match to active cards; an empty key therefore finds the first
    // active card, which is KTO's fallback.
    const bool found = dbf::seek(Value(kActive + key));
    dbf::set_order(previous);
    return found;
}

std::string current_card(const char* field) {
    dbf::AreaScope kst(table_area("KST"));
    return text_field(field);
}

}  // namespace

bool ZKSTNRINW(const Value& field, const Value& archive) {
    // Without a text flag the list runs over every card in kCardsByNumber with no key; with a flag
    // it uses order 1, limited to that flag.
    const bool all = !archive.is_text();
    return pick_into_field(
        field, {"KST", all ? kCardsByNumber : kPickByArchiveNumber, all ? "" : archive.text(),
                "Podpowiedź dla pola Nr Inwentarzowy:", "NR INWENT.  NAZWA" + std::string(45, ' ') + "GRUPA",
                [] {
                    // Each row is the number, the name cut to 49 characters and the group.
                    return text_field("NRINW") + " " + text_field("NAZWA").substr(0, 49) + " " +
                           text::transform(dbf::get("GRUPA"), "@R !99-9999");
                },
                [] { return dbf::get("NRINW"); }, kCardListHelp});
}

bool ZKSTNAZWA(const Value& field, const Value& archive) {
    // The name list is limited to the flag given, or to active cards when none is given.
    return pick_into_field(
        field, {"KST", kCardsByArchiveName, archive.text_or(kActive), "Podpowiedź dla pola Nazwa:",
                " NR INWENT. GRUPA    NAZWA",
                [] {
                    return text_field("NRINW") + " " + text::transform(dbf::get("GRUPA"), "@R !99-9999") + " " +
                           text_field("NAZWA").substr(0, 50);
                },
                [] { return dbf::get("NAZWA"); }, kCardListHelp});
}

bool SPRNRINW(const Value& fields, std::string mode) {
    const Value number = fields.at(1), name = fields.at(2);
    const std::string nr = field_value(number).text_or();
    // A number that matches an active card fills the name field and passes at once.
    if (seek_active(kPickByArchiveNumber, number_key(nr))) {
        put_field_value(name, Value(current_card("NAZWA")));
        return true;
    }
    if (mode == "valid" && !text::alltrim(nr).empty()) {
        // After a choice the field holds the chosen number; the seek makes that card current so
        // its name can be read.
        if (ZKSTNRINW(number, Value(kActive)) && seek_active(kPickByArchiveNumber, number_key(trimmed_value(number)))) {
            put_field_value(name, Value(current_card("NAZWA")));
            return true;
        }
        // Nothing chosen: the name is cleared to its 55 blanks and false keeps the cursor in the
        // number field.
        put_field_value(name, Value(std::string(55, ' ')));
        return false;
    }
    // An empty number, or any number in modes other than "valid", passes without a lookup.
    return true;
}

bool SPRNAZW(const Value& fields, std::string mode) {
    const Value number = fields.at(1), name = fields.at(2);
    const std::string typed = trimmed_value(name);
    // In "value" mode a non-empty name counts as found even when the prefix seek misses, and the
    // number is taken from KST's current record.
    if (seek_active(kCardsByArchiveName, typed) || (mode == "value" && !typed.empty())) {
        put_field_value(number, Value(current_card("NRINW")));
        return true;
    }
    if (mode == "valid" && !typed.empty()) {
        if (ZKSTNAZWA(name, Value(kActive)) && seek_active(kCardsByArchiveName, trimmed_value(name))) {
            put_field_value(number, Value(current_card("NRINW")));
            return true;
        }
        return false;
    }
    return true;
}

bool KTO() {
    const term::Region screen_before = term::save_region(0, 0, 24, 79);
    {
        dbf::AreaScope kst(table_area("KST"));
        // No active card at all: the screen is restored and the picker ends at once.
        if (!dbf::seek(Value(kActive))) {
            term::restore_region(screen_before);
            startup::alert("W kartotece brak środków trwałych");
            return false;
        }
    }
    // Tab opens the fields' pick lists instead of the register's keys.
    const Value register_keys = screen::SETTABKLAW();
    // The blank widths, 11 and 55, are the widths the fields edit.
    const auto number = std::make_shared<Value>(Value(std::string(11, ' ')));
    const auto name = std::make_shared<Value>(Value(std::string(55, ' ')));
    // This is set after the number's step, so the name's step can skip a second lookup while the
    // name is still the one the number filled in.
    auto found = std::make_shared<std::string>();  // the name of the card found by number
    // The fields' steps reach both fields through this holder, emptied after the dialog so that the fields and
    // their steps do not keep each other alive.
    const auto gets = std::make_shared<Value>(Value::make_array());
    Value fields = *gets;
    const Value number_field = startup::alert_get(
        number, {.row = 0, .col = 0, .picture = "!!!!!!!!!!9", .prompt = "Nr inwentarzowy ", .help = "sz_nrinw",
                 .post_block = block_of([gets, found](Args a) {
                     const Value fields = *gets;
                     if (!text::alltrim(field_value(arg(a, 0)).text_or()).empty()) {
                         PADLNRINW(arg(a, 0));
                         // The number's step always returns true, so leaving the number field is
                         // never blocked; an unknown number only clears the name.
                         SPRNRINW(fields, "valid");
                         *found = field_value(fields.at(2)).text_or();
                     }
                     return Value(true);
                 })});
    const Value name_field = startup::alert_get(
        name, {.row = 2, .col = 0, .picture = "@K!", .prompt = "Nazwa ", .help = "sz_nazwa",
               .post_block = block_of([gets, found](Args a) {
                   const Value fields = *gets;
                   // The name is unchanged since the number filled it in, so it is accepted
                   // without searching again.
                   if (!found->empty() && field_value(arg(a, 0)).text_or() == *found) return Value(true);
                   return Value(SPRNAZW(fields, "valid"));
               })});
    fields.push(number_field);
    fields.push(name_field);
    // The value slot holds the block run for the field's pick list; a choice then syncs the other
    // field in "value" mode.
    screen::get_of(number_field)->slot(screen::cargo::kValue) = block_of([gets](Args a) {
        if (ZKSTNRINW(arg(a, 0), Value(kActive))) SPRNRINW(*gets, "value");
        return Value();
    });
    screen::get_of(name_field)->slot(screen::cargo::kValue) = block_of([gets](Args a) {
        if (ZKSTNAZWA(arg(a, 0), Value(kActive))) SPRNAZW(*gets, "value");
        return Value();
    });
    // Only a result of 1 counts as confirmation.
    const bool confirmed = startup::alert_form("Wyszukanie środka trwałego:", fields) == 1;
    *gets = Value();
    screen::SETTABKLAW(register_keys);
    term::restore_region(screen_before);
    if (!confirmed) return false;
    // The card chosen: by its number, else by its name, else the first active card.
    const std::string nr(text::alltrim(number->text_or()));
    // The card is found by its number first, then by its name prefix, then falls back to the first
    // active card.
    if (nr.empty() || !seek_active(kPickByArchiveNumber, number_key(number->text_or()))) {
        const std::string typed(text::rtrim(name->text_or()));
        if (typed.empty() || !seek_active(kCardsByArchiveName, typed)) seek_active(kPickByArchiveNumber, "");
    }
    return true;
}

void register_card_picker_functions() {
    register_function("ZKSTNRINW", &ZKSTNRINW);
    register_function("ZKSTNAZWA", &ZKSTNAZWA);
    register_function("SPRNRINW", &SPRNRINW);
    register_function("SPRNAZW", &SPRNAZW);
    register_function("KTO", &KTO);
}

}  // namespace vk::assets
