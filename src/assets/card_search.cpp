/*
 * SZUKST builds the card search dialog for one kind of card: fourteen fields whose values are kept
 * between searches, a description of each field's KST expression, order and weight, eight result
 * orders and their columns. The dialog runs through screen::SZUKAJ_OG, or through a function set
 * by set_card_search_dialog. Values of fields keyed with ARCHIWUM get the kind's archive flag in
 * front, so their ranges stay within the kind. The call returns whether a card was confirmed, and
 * the order chosen is kept for the next search; forget_search_entries puts every kept value back
 * to its default.
 */
#include "assets/card_search.h"

#include <memory>
#include <string>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/card_picker.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "platform/calls/registry.h"
#include "platform/value/date.h"
#include "platform/text/picture.h"
#include "platform/dbf/dbf.h"
#include "screen/drop_downs.h"
#include "screen/get_field.h"
#include "startup/alert_by_name.h"

namespace vk::assets {

namespace {

// The dialog's values, remembered for the next search while the program runs.
struct Remembered {
    // Each value is held by a shared pointer that is handed to its dialog field, so the typed
    // value is still here at the next call; the "to" defaults are upper bounds.
    std::shared_ptr<Value> nr_from = held(std::string(11, ' ')), nr_to = held("ZZZZZZZZZZ9");
    std::shared_ptr<Value> name = held(std::string(55, ' '));
    std::shared_ptr<Value> group_from = held(std::string(5, ' ')), group_to = held("W999999");
    std::shared_ptr<Value> department = held(std::string(6, ' '));
    std::shared_ptr<Value> person_from = held(std::string(6, ' ')), person_to = held(std::string(6, ' '));
    std::shared_ptr<Value> received_from = date(), received_to = date();
    std::shared_ptr<Value> acquired_from = date(), acquired_to = date();
    std::shared_ptr<Value> liquidated_from = date(), liquidated_to = date();
    // Index into the eight result orders, 1 being the number order.
    int order_index = 1;

    static std::shared_ptr<Value> held(std::string s) { return std::make_shared<Value>(Value(std::move(s))); }
    static std::shared_ptr<Value> date() { return std::make_shared<Value>(Value(Date())); }
};

// A single instance for the whole run, created on first use.
Remembered& remembered() {
    static Remembered r;
    return r;
}

// One field of the dialog with its description for the search: the table expression, the order serving it,
// whether it starts a range, its weight, and the text put in front of the typed value (the archive flag of
// the expressions keyed with it).
struct SearchField {
    Value get;
    std::string expression;
    int order = 0;
    bool range_start = false;
    double weight = 0;
    Value prefix;  // text, or NIL for none
    Value fixed;   // text that replaces the typed value (the restricted department), or NIL
};

Value description(const SearchField& f) {
    Value transform;
    // A transform is built only when there is a prefix or a fixed text; it pairs the prefix (or
    // "") with a block that appends either the fixed text or its first argument's text to its
    // second argument.
    if (f.prefix.is_text() || f.fixed.is_text()) {
        const Value fixed = f.fixed;
        transform = Value::make_array(
            {f.prefix.is_text() ? f.prefix : Value(""), block_of([fixed](Args a) {
                 return Value(arg(a, 1).text_or() + (fixed.is_text() ? fixed.text() : arg(a, 0).text_or()));
             })});
    }
    // The nine-element description the dialog reads: expression, order, range start, weight, three
    // NIL, the transform and NIL.
    return Value::make_array({Value(f.expression), Value(f.order), Value(f.range_start), Value(f.weight), Value(),
                              Value(), Value(), transform, Value()});
}

Value field(const std::shared_ptr<Value>& value, int row, int col, const char* prompt, const char* picture,
            std::function<void(const Value&)> lookup = {}, Value post = {}) {
    // The get edits the shared value in place; `post` becomes its post block.
    const Value get = startup::alert_get(value, {.row = row, .col = col, .picture = picture, .prompt = prompt,
                                                 .post_block = std::move(post)});
    if (lookup)
        screen::get_of(get)->slot(screen::cargo::kValue) = block_of([lookup](Args a) {
            lookup(arg(a, 0));
            return Value();
        });
    return get;
}

// A pick list of the kind's cards (those whose key begins with `prefix`) in `order`, showing a field's value
// (in `picture`) with the card's number and name; the chosen card's value goes into the field.
std::function<void(const Value&)> card_pick(const char* title, const char* heading, const char* field_name,
                                            const char* picture, int order, std::string prefix) {
    // Captures the texts by value, so the pick works after the caller's locals are gone.
    return [=](const Value& field) {
        pick_into_field(field, {"KST", order, prefix, title, heading,
                                [field_name, picture] {
                                    // Each line shows the field in `picture`, the number and the
                                    // first 45 characters of the name.
                                    return text::transform(dbf::get(field_name), picture) + " " +
                                           dbf::get("NRINW").text_or() + " " +
                                           dbf::get("NAZWA").text_or().substr(0, 45);
                                },
                                [field_name] { return dbf::get(field_name); }, kCardListHelp});
    };
}

std::function<void(const Value&)> date_pick(const char* title, const char* date_field, int order,
                                            std::string prefix) {
    return card_pick(title, "DATA       NR INWENT.  NAZWA", date_field, "", order, std::move(prefix));
}

Value column(const char* heading, const char* expression, const char* picture = "") {
    return Value::make_array({Value(heading), Value(expression), Value(picture)});
}

CardSearchDialog& search_dialog() {
    // Empty until set_card_search_dialog sets it; while empty, SZUKAJ_OG runs.
    static CardSearchDialog dialog;
    return dialog;
}

}  // namespace

bool SZUKST(CardKind kind) {
    Remembered& r = remembered();
    const std::string flag = archive_flag(kind);
    const Value keyed(flag);
    // The department restriction holds only when slot 1 of CONTAINER(4) is text.
    const Value restriction = CONTAINER(4);
    const bool restricted = restriction.is_array() && restriction.size() >= 1 && restriction.at(1).is_text();
    // The post block of both number fields pads the typed number with PADLNRINW.
    const Value padded_number = block_of([](Args a) { return Value(PADLNRINW(arg(a, 0))); });

    auto numbers = [keyed](const Value& f) { ZKSTNRINW(f, keyed); };
    auto names = [keyed](const Value& f) { ZKSTNAZWA(f, keyed); };
    // Receipt dates in their order; acquisition dates (no order of their own) by number; liquidation dates in
    // theirs.
    const auto received = date_pick("Podpowiedź dla pola Data Przyjęcia:", "DATAP", 5, flag);
    const auto acquired = date_pick("Podpowiedź dla pola Data Nabycia:", "DATAN", 1, flag);
    // Liquidation dates are picked with no key prefix, that is, from every card in order 7.
    const auto liquidated = date_pick("Podpowiedź dla pola Data Likwidacji:", "DATAL", 7, "");
    // Groups found on the kind's cards, in group order.
    const auto groups = card_pick("Podpowiedź dla pola Grupa:", "GRUPA    NR INWENT.  NAZWA", "GRUPA",
                                  "@R !99-9999", 2, flag);
    // Fields with order 0, weight 0 and no prefix (person and acquisition date) use expressions
    // without ARCHIWUM.
    const std::vector<SearchField> fields = {
        {field(r.nr_from, 0, 0, "Nr inwentarzowy od: ", "@K !!!!!!!!!!9", numbers, padded_number),
         "ARCHIWUM+NRINW", 1, true, 1, keyed, {}},
        {field(r.nr_to, 0, 34, "do: ", "@K !!!!!!!!!!9", numbers, padded_number), "ARCHIWUM+NRINW", 1, false, 1,
         keyed, {}},
        {field(r.name, 1, 0, "Nazwa: ", "@K!@S50", names), "ARCHIWUM+NAZWA", 3, false, 1, keyed, {}},
        {field(r.group_from, 2, 0, "Grupa od: ", "@K!", groups), "ARCHIWUM+GRUPA", 2, true, 1, keyed, {}},
        {field(r.group_to, 2, 34, "do: ", "@K!", groups), "ARCHIWUM+GRUPA", 2, false, 1, keyed, {}},
        // Under a department restriction the search keeps to the restricted department.
        {field(r.department, 3, 0, "Dział: ", "@K!", ZDZIALYDZIAL), "ARCHIWUM+DZIAL", 4, false, 1, keyed,
         restricted ? restriction.at(1) : Value()},
        {field(r.person_from, 4, 0, "Osoba odpowiedzialna od: ", "@K!", ZOSOBYNREWID), "OSOBA", 0, true, 0, {}, {}},
        {field(r.person_to, 4, 34, "do: ", "@K!", ZOSOBYNREWID), "OSOBA", 0, false, 0, {}, {}},
        {field(r.received_from, 5, 0, "Data przyjęcia od: ", "", received), "ARCHIWUM+DTOS(DATAP)", 5, true, 1, keyed, {}},
        {field(r.received_to, 5, 34, "do: ", "", received), "ARCHIWUM+DTOS(DATAP)", 5, false, 1, keyed, {}},
        {field(r.acquired_from, 6, 0, "Data nabycia od: ", "", acquired), "DATAN", 0, true, 0, {}, {}},
        {field(r.acquired_to, 6, 34, "do: ", "", acquired), "DATAN", 0, false, 0, {}, {}},
        {field(r.liquidated_from, 7, 0, "Data likwidacji od: ", "", liquidated), "DTOS(DATAL)", 7, true, 1, {}, {}},
        {field(r.liquidated_to, 7, 34, "do: ", "", liquidated), "DTOS(DATAL)", 7, false, 1, {}, {}},
    };
    // Gets and descriptions are pushed in the same order, so entry i of one matches entry i of the
    // other.
    Value gets = Value::make_array(), descriptions = Value::make_array();
    for (const SearchField& f : fields) {
        gets.push(f.get);
        descriptions.push(description(f));
    }
    Value labels = Value::make_array(), values = Value::make_array(), keys = Value::make_array();
    const std::pair<const char*, const char*> kOrders[] = {
        {"Nr Inw", "ARCHIWUM+NRINW"},
        {"Nazwa", "ARCHIWUM+NAZWA"},
        {"Grupa", "ARCHIWUM+GRUPA+NRINW"},
        {"Dział", "ARCHIWUM+DZIAL+NRINW"},
        {"Osoba odp.", "ARCHIWUM+OSOBA+NRINW"},
        {"Data przyj.", "ARCHIWUM+DTOS(DATAP)+NRINW"},
        {"Data nabycia", "ARCHIWUM+DTOS(DATAN)+NRINW"},
        {"Data likw.", "ARCHIWUM+DTOS(DATAL)+NRINW"},
    };
    for (size_t i = 0; i < std::size(kOrders); ++i) {
        labels.push(Value(kOrders[i].first));
        // The order values are 1 to 8, in the list's order.
        values.push(Value(static_cast<int>(i) + 1));
        keys.push(Value(kOrders[i].second));
    }
    const Value columns = Value::make_array(
        {column("NR INW", "NRINW"), column("NAZWA", "NAZWA"), column("GRUPA", "GRUPA", "@R !99-9999"),
         column("DZIAŁ", "DZIAL"), column("OSOBA", "OSOBA"), column("DATA PRZYJ", "DTOS(DATAP)", "@R 9999.99.99"),
         column("DATA NABYCIA", "DTOS(DATAN)", "@R 9999.99.99"),
         column("DATA LIKW", "DTOS(DATAL)", "@R 9999.99.99")});
    screen::SearchDialog dialog;
    dialog.fields = gets;
    dialog.descriptions = descriptions;
    // The order list starts on the remembered index; Value arrays are indexed from 1.
    dialog.orders = screen::DDARNEW(Value(r.order_index));
    for (size_t i = 1; i <= labels.size(); ++i) screen::DDARADD(dialog.orders, labels.at(i), values.at(i));
    dialog.order_keys = keys;
    dialog.columns = columns;
    dialog.area = table_area("KST");
    // The kind's archive flag also serves as the dialog's search prefix.
    dialog.search_prefix = flag;
    dialog.help = "ST_SZUKAJ";
    const screen::SearchOutcome outcome =
        search_dialog() ? search_dialog()(dialog, r.order_index) : screen::SZUKAJ_OG(dialog, r.order_index);
    // The chosen order is kept even when no card was confirmed.
    r.order_index = outcome.order_index;
    return outcome.confirmed;
}

void set_card_search_dialog(CardSearchDialog dialog) { search_dialog() = std::move(dialog); }

// Every kept value, and the order index, goes back to its default.
void forget_search_entries() { remembered() = Remembered(); }

}  // namespace vk::assets
