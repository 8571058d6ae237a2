/*
 * Reads the names and accounts of codes from the code tables, checks typed codes and brings them
 * to their stored form, opens pick lists that write a chosen code into an entry field, and adds a
 * missing code through small dialogs. Every table access finds the table's area with table_area
 * and works inside an InArea scope over it. Lookups seek in the first order with the key padded to
 * the key field's width, and count only an exact key. The add dialogs share append_code, which
 * checks the key again under the table's append lock before writing. ADDFROMGET sends a field's
 * kind to one dialog and writes the new code into the field, and register_code_lookup_functions
 * makes all of this callable by name.
 */
#include "assets/code_lookups.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/card_codes.h"
#include "assets/dialog_form.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/cp852.h"
#include "platform/term/term.h"
#include "platform/text/fitted.h"
#include "platform/text/picture.h"
#include "screen/get_field.h"
#include "screen/lookups.h"
#include "startup/alert_by_name.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::assets {

using text::fitted;

namespace {

using dbf::text_field;

// Seeks, in the first order of the current table, the record whose key is exactly `code` (padded to the key
// field's width).
bool seek_code(std::string_view key_field, std::string_view code) {
    // Order 1 is the key order; seeking in any other order would compare the code against a
    // different key.
    dbf::set_order(1);
    const dbf::FieldDef key = dbf::field(dbf::field_pos(key_field));
    // The code is cut and then padded to the key's width: with a width of 6, "12" becomes "12" and
    // four spaces, and an 8-character code keeps only its first 6 characters.
    std::string padded_code(code.substr(0, std::min<size_t>(code.size(), static_cast<size_t>(key.len))));
    padded_code.resize(static_cast<size_t>(key.len), ' ');
    // The key field is compared again after the seek, so only a record whose whole key equals the
    // padded code counts as found.
    return dbf::seek(Value(padded_code)) && dbf::get(key_field).text_or() == padded_code;
}

// Field `result` of the record whose key is exactly `code`, padded or cut to `width`; "?" padded when there
// is none.
std::string read_code(std::string_view alias, std::string_view key_field, std::string_view code,
                      std::string_view result, std::optional<int> width) {
    const int area = table_area(alias);
    // With no area for the alias the answer is a bare "?", not padded to the width as the other
    // answers are.
    if (area == 0) return "?";
    InArea in(area);
    // The default width is the result field's own length, read inside the table's area before the
    // seek.
    const size_t w = static_cast<size_t>(width.value_or(dbf::field(dbf::field_pos(result)).len));
    std::string text = seek_code(key_field, code) ? dbf::get(result).text_or() : "?";
    // The answer is always exactly w characters: "?" with a width of 47 becomes "?" and 46 spaces,
    // and a longer name is cut.
    text.resize(w, ' ');
    return text;
}

// Kind 1 is the funds table; every other kind, including invalid ones, falls to the departments
// table. Each table's key field has the table's name, so the alias also serves as the key field.
std::string_view code_table(int kind) { return kind == 1 ? "FUNDUSZ" : "DZIAL"; }

}  // namespace

std::string CZYTAJKOD(int kind, std::string_view code, std::optional<int> width) {
    return read_code(code_table(kind), code_table(kind), code, "NAZWA", width);
}

std::string CZYTAJKONTO(int kind, std::string_view code) {
    // The account is cut or padded to 13 characters, the width of the account entries in the add
    // dialog and in the department and fund forms.
    return read_code(code_table(kind), code_table(kind), code, "KONTO", 13);
}

std::string CZYTAJOS(std::string_view nrewid, std::optional<int> width) {
    // The person's name defaults to 47 characters, the width of the name in the persons' register
    // and the add dialog.
    return read_code("OSOBY", "NREWID", nrewid, "NAZWISKO", width.value_or(47));
}

std::string CZYTAJGRUPE(std::string_view group, std::optional<int> width) {
    // The group's name defaults to 70 characters, the width of the name entry in ADDNEWG.
    return read_code("KRST", "GRUPA", group, "NAZWA", width.value_or(70));
}

std::string CZYTAJTYPD(std::string_view type_kind) {
    // TYPDOK (2) + RODZAJ (2): the key of the first order.
    const int area = table_area("TYPYDOK");
    if (area == 0) return "?";
    InArea in(area);
    dbf::set_order(1);
    // The key is the first four characters, padded: "AB" becomes "AB" and two spaces, so the kind
    // part is blank.
    std::string key(type_kind.substr(0, std::min<size_t>(type_kind.size(), 4)));
    key.resize(4, ' ');
    std::string text = "?";
    // The key spans two fields, so they are joined before being compared with the whole
    // 4-character key.
    if (dbf::seek(Value(key)) && dbf::get("TYPDOK").text_or() + dbf::get("RODZAJ").text_or() == key)
        text = dbf::get("NAZWA").text_or();
    // A found name and the "?" are both padded or cut to 20; only a missing TYPYDOK area gives an
    // unpadded "?".
    text.resize(20, ' ');
    return text;
}

bool code_known(int kind, std::string_view code) {
    // The index is the kind: 0 DZIAL, 1 FUNDUSZ, 2 OSOBY, 3 TYPYDOK, 4 KRST, each with its key
    // field.
    static const std::pair<const char*, const char*> kTables[] = {
        {"DZIAL", "DZIAL"}, {"FUNDUSZ", "FUNDUSZ"}, {"OSOBY", "NREWID"}, {"TYPYDOK", "TYPDOK"}, {"KRST", "GRUPA"}};
    // Kind 3 answers false even though its table is listed, as does any kind outside 0 to 4.
    if (kind < 0 || kind > 4 || kind == 3) return false;
    const auto [alias, key] = kTables[kind];
    const int area = table_area(alias);
    if (area == 0) return false;
    InArea in(area);
    return seek_code(key, code);
}

std::string stored_code(int kind, std::string_view typed) {
    // The kind number matches the persons' kind in ADDFROMGET and kPersonCodes.
    constexpr int kPerson = 2;
    constexpr size_t kNumberWidth = 6;
    const std::string_view t = text::alltrim(typed);
    // A number is 1 to 6 digits after trimming: "  42 " counts, but "1234567" and "12a" do not.
    const bool number = !t.empty() && t.size() <= kNumberWidth &&
                        std::all_of(t.begin(), t.end(), [](char c) { return text::is_digit(static_cast<uint8_t>(c)); });
    if (kind != kPerson || !number) return std::string(typed);
    // For example, typed " 42 " is trimmed to "42" and stored as four spaces followed by "42". For
    // other kinds, and for text that is not a number, the text comes back untrimmed, exactly as
    // typed.
    return std::string(kNumberWidth - t.size(), ' ') + std::string(t);
}

std::string held_code(int kind, std::string_view typed) {
    // The typed form is tried first, so a code the table holds as typed is never rewritten. At
    // most two seeks are made.
    if (code_known(kind, typed)) return std::string(typed);
    const std::string stored = stored_code(kind, typed);
    return code_known(kind, stored) ? stored : std::string(typed);
}

bool pick_into_field(const Value& field, const FieldPick& pick) {
    const int area = table_area(pick.alias);
    if (area == 0) return false;
    InArea in(area);
    // The order is set before the seek so that the list's start is found in the list's own order.
    dbf::set_order(pick.order);
    // The list starts on the field's value, or on the first record after it.
    dbf::seek(Value(pick.prefix + std::string(text::rtrim(field_value(field).text_or()))), true);
    screen::Lookup lookup;
    // Each list line is built by the pick's line callback on the record being listed; the block
    // ignores its arguments.
    lookup.line_block = block_of([line = pick.line](Args) { return Value(line()); });
    lookup.heading = pick.heading;
    lookup.order = pick.order;
    lookup.key = Value(pick.prefix);
    lookup.title = pick.title;
    lookup.always_list = true;
    lookup.help_id = pick.help;
    const int found = screen::MYDBLIST(lookup);
    // Both a choice and the kLookupOnlyOne result count as chosen. Any other result leaves the
    // field unchanged and returns false.
    if (found != screen::kLookupChosen && found != screen::kLookupOnlyOne) return false;
    // value_of runs while the table is still on the chosen record and inside the area scope, so it
    // reads that record's fields.
    put_field_value(field, pick.value_of());
    return true;
}

namespace {

// The group list shared by the full-code and first-character group fields. The picture shows the
// 7-character code as three characters, a dash and four digits, and the name is cut to 50
// characters to match the heading.
FieldPick group_pick() {
    return {"KRST", 1, "", "Podpowiedź dla pola Grupa:", "GRUPA    " + fitted("NAZWA", 50),
            [] { return text::transform(dbf::get("GRUPA"), "@R !99-9999") + " " + text_field("NAZWA").substr(0, 50); },
            [] { return dbf::get("GRUPA"); }, "ST_PGRUPA"};
}

}  // namespace

bool ZDZIALYDZIAL(const Value& field) {
    return pick_into_field(
        field, {"DZIAL", 1, "", "Podpowiedź dla pola Dział:", "DZIAŁ  " + fitted("NAZWA", 20) + " " + fitted("KONTO", 13),
                [] { return text::upper(text_field("DZIAL")) + " " + text_field("NAZWA") + " " + text_field("KONTO"); },
                [] { return dbf::get("DZIAL"); }, "ST_PDZIAL"});
}

bool ZKRSTGRUPA(const Value& field) { return pick_into_field(field, group_pick()); }

bool ZKRST1GRUPA(const Value& field) {
    FieldPick pick = group_pick();
    // Only the group's first character goes into the field. The list and its start are the same as
    // for the full group code.
    pick.value_of = [] { return Value(text_field("GRUPA").substr(0, 1)); };
    return pick_into_field(field, pick);
}

bool ZOSOBYNREWID(const Value& field) {
    return pick_into_field(field, {"OSOBY", 1, "", "Podpowiedź dla pola Nr ewidencyjny:",
                                   "NR EWID " + fitted("IMIĘ I NAZWISKO", 36),
                                   [] { return text_field("NREWID") + "  " + text_field("NAZWISKO"); },
                                   [] { return dbf::get("NREWID"); }, "ST_POSOBA"});
}

bool ZTDOKTYPDOK(const Value& field, const std::string& klass) {
    constexpr int kTypesByClass = 2;  // KLASA + TYPDOK + RODZAJ
    // With no class the list runs in the code order with an empty prefix, so it lists every type.
    // With a class it runs in the class-first order with the class as the prefix, so it lists that
    // class's types only.
    FieldPick pick{"TYPYDOK", klass.empty() ? kTypesByCode : kTypesByClass, klass,
                   "Podpowiedź dla pola Typ dokumentu:", "TYP RODZAJ " + fitted("NAZWA", 20),
                   [] { return text_field("TYPDOK") + "  " + text_field("RODZAJ") + "     " + text_field("NAZWA"); },
                   [] { return Value(text_field("TYPDOK") + text_field("RODZAJ")); }, "ST_PTYPDOK"};
    return pick_into_field(field, pick);
}

std::string GENNREW() {
    long last = 0;
    {
        InArea in(table_area("OSOBY"));
        dbf::set_order(1);
        // Numbers are kept right-aligned in 6 characters, so the last record in the number order
        // holds the greatest number.
        dbf::go_bottom();
        // An empty table leaves last at 0, so the first number is 1. strtol skips leading blanks
        // and gives 0 for text that is not a number.
        if (!dbf::eof()) last = std::strtol(text_field("NREWID").c_str(), nullptr, 10);
    }
    // For example, a last number of 41 gives 42, returned as four spaces and "42". A last number
    // of 999999, or a negative one, restarts at 1.
    const long next = last + 1 > 999999 || last < 0 ? 1 : last + 1;
    const std::string digits = std::to_string(next);
    return std::string(6 - digits.size(), ' ') + digits;
}

void posting_symbol_lookup(const Value& field) {
    // When no ZALG function is registered, the lookup only sounds the bell.
    if (registry().exists("ZALG"))
        call_by_name("ZALG", field);
    else
        term::bell();
}

namespace {

constexpr const char* kAddTitle = "Wprowadź dane:";

bool filled(const Value& field) {
    // A blank or all-space value is refused with the message. In that case the result is whatever
    // refuse returns.
    return !text::alltrim(field_value(field).text_or()).empty() || refuse("Pole musi być wypełnione");
}

// Whether the open table holds the exact key in its first order (a key of several fields, as the document
// types' type + kind, compared whole).
bool code_exists(std::string_view alias, const std::string& key) {
    InArea in(table_area(alias));
    dbf::set_order(1);
    // The index key is compared over the key's length only, so a key made of several fields, such
    // as type and kind, is compared as a whole.
    return dbf::seek(Value(key)) && dbf::key_value().substr(0, key.size()) == key;
}

bool unique(std::string_view alias, const std::string& key) {
    return !code_exists(alias, key) || refuse("Taki kod już istnieje");
}

// Appends the record (reusing a deleted one) unless another station added its key meanwhile: the key is
// checked again under the table's append lock. The caller's area, order and record are put back.
bool append_code(std::string_view alias, const std::string& key,
                 const std::vector<std::pair<const char*, Value>>& values) {
    const int area = table_area(alias);
    InArea in(area);
    // The hold lasts until the function returns, so both the uniqueness check and the write happen
    // under it.
    const tables::AppendHold hold(area);
    // Without the lock, or when the key is already present (unique shows the message), nothing is
    // written.
    if (!hold.held() || !unique(alias, key)) return false;
    return tables::write_records_whole(area, [&values] {
        // When no record can be had, the write stops and append_code returns that block's false.
        if (!tables::ADDRECALL()) return false;
        for (const auto& [field, value] : values) dbf::put(field, value);
        dbf::commit();
        // The new record's lock is released after the commit, so the record can be edited right
        // away.
        dbf::unlock_record(dbf::recno());
        return true;
    });
}

screen::GetRef label(const std::string& text, int row, int col) {
    return screen::get_of(startup::label_field(text, row, col));
}

// The value is shared, so the dialog's entry and the code that runs after the dialog read the same
// value.
std::shared_ptr<Value> held(std::string text) { return std::make_shared<Value>(Value(std::move(text))); }

Value entry(const std::shared_ptr<Value>& value, int row, int col, std::string picture,
            std::function<bool(const Value&)> valid = {}, std::string prompt = {}) {
    Value post;
    // The validation is wrapped in a block that receives the field as its first argument. With no
    // validation, the post block stays nil.
    if (valid) post = block_of([valid](Args a) { return Value(valid(arg(a, 0))); });
    return startup::alert_get(value, {.row = row, .col = col, .picture = std::move(picture),
                                      .prompt = std::move(prompt), .post_block = post});
}

}  // namespace

bool ADDNEWK(int kind, std::string& code, std::string& name) {
    const char* alias = kind == 1 ? "FUNDUSZ" : "DZIAL";
    // Fund codes are 2 characters wide, department codes 6.
    const size_t width = kind == 1 ? 2 : 6;
    const auto c = held(std::string(width, ' ')), konto = held(std::string(13, ' '));
    // The name passed in is shown upper-cased as a fixed label, not as an entry: only the code and
    // the account are typed.
    const std::string shown = fitted(name, 20);
    const Value fields = Value::make_array(
        {startup::label_field(kind == 1 ? "FUNDUSZ" : "DZIAŁ", 0, 2), startup::label_field("NAZWA", 0, 10),
         startup::label_field("KONTO", 0, 35),
         entry(c, 1, 2, "@!", [alias](const Value& f) {
             // The width is chosen by the alias's first letter, 'F' for FUNDUSZ giving 2 and DZIAL
             // giving 6, which is the same as width. The code is checked in the padded form it is
             // stored in.
             return filled(f) && unique(alias, fitted(field_value(f).text_or(), alias[0] == 'F' ? 2 : 6));
         }),
         startup::label_field(text::upper(shown), 1, 10), entry(konto, 1, 35, "@K 9999999999999")});
    // Any result from the form other than 1 leaves the table and the by-reference values
    // untouched.
    if (startup::alert_form(kAddTitle, fields) != 1) return false;
    // The typed code is padded to the key width, the same form in which it was checked in the
    // dialog.
    const std::string new_code = fitted(c->text_or(), width);
    if (!append_code(alias, new_code,
                     {{alias, Value(new_code)}, {"NAZWA", Value(text::upper(shown))}, {"KONTO", *konto}}))
        return false;
    // The by-reference values change only after the record has been written.
    code = new_code;
    name = text::upper(shown);
    return true;
}

bool ADDNEWO(std::string& nrewid, std::string& name) {
    const std::string shown = fitted(text::upper(name), 47);
    // Brings a number to its stored form: "42" becomes four spaces and "42". A text of 6 or more
    // characters keeps its first 6.
    auto aligned = [](const Value& f) {
        const std::string t(text::alltrim(field_value(f).text_or()));
        return t.size() >= 6 ? t.substr(0, 6) : std::string(6 - t.size(), ' ') + t;
    };
    DialogForm form;
    const auto nr = held_value(Value(std::string(6, ' ')));
    form.add(label("NR EW.", 0, 5));
    form.add(label("NAZWA", 0, 20));
    // A blank number is refused. Otherwise the field is first rewritten right-aligned, so the
    // uniqueness check sees the key as it will be stored.
    form.entry(1, 5, "", nr, "@K 999999", {},
               [aligned](const screen::GetRef& g) {
                   if (!filled(g->self())) return false;
                   put_field_value(g->self(), Value(aligned(g->self())));
                   return unique("OSOBY", aligned(g->self()));
               },
               block_of([](Args a) {
                   // This key action fills the field with the next free number from GENNREW.
                   put_field_value(arg(a, 0), Value(GENNREW()));
                   return Value();
               }));
    form.add(label(shown, 1, 20));
    if (!form.run(kAddTitle)) return false;
    // The final value is aligned once more, so the stored key, the uniqueness check and the
    // returned number agree.
    const std::string number = aligned(*nr);
    if (!append_code("OSOBY", number, {{"NREWID", Value(number)}, {"NAZWISKO", Value(shown)}})) return false;
    nrewid = number;
    name = shown;
    return true;
}

bool ADDNEWD(std::string& typed, const std::string& klass) {
    // Without a class the text is cut or padded to 4 characters (type and kind). With a class it
    // is cut or padded to 6, and its first two characters are the class, which is skipped when the
    // type is taken.
    const std::string t = fitted(typed, klass.empty() ? 4 : 6);
    // The kind is always the last two characters of the fitted text.
    const std::string type = t.substr(klass.empty() ? 0 : 2, 2), kind = t.substr(t.size() - 2, 2);
    // A type of another class is not offered in a register of one class, but it is no new type either.
    if (!unique("TYPYDOK", type + kind)) return false;
    const auto k = held_value(Value(fitted(klass, 2))), name = held_value(Value(std::string(20, ' '))),
               symbop = held_value(Value(std::string(10, ' '))), symbfor = held_value(Value(std::string(2, ' ')));
    DialogForm form;
    for (const auto& [title, col] : {std::pair{"TYP", 0}, {"RODZ.", 4}, {"KLASA", 10}, {"NAZWA", 30},
                                     {"OPERACJA", 51}, {"SYMB.FORM.", 62}})
        form.add(label(title, 0, col));
    form.add(label(type, 1, 0));
    form.add(label(kind, 1, 4));
    if (klass.empty()) {
        // The class chosen from the seven; the first is proposed.
        std::vector<DialogForm::Choice> classes;
        for (const auto& [code, text] : kDocumentClassTexts) classes.push_back({text, Value(code)});
        *k = classes.front().value;
        form.drop(1, 10, "", k, classes);
    } else {
        // With a class given, the class is shown as a fixed label, not as a choice.
        form.add(label(padded_code_text(kDocumentClassTexts, klass), 1, 10));
    }
    form.entry(1, 30, "", name, "");
    // The block on the operation-symbol entry opens the posting-symbol lookup for that field.
    form.entry(1, 51, "", symbop, "@!", {}, {}, block_of([](Args a) {
                   posting_symbol_lookup(arg(a, 0));
                   return Value();
               }));
    form.entry(1, 62, "", symbfor, "@!");
    if (!form.run(kAddTitle)) return false;
    if (!append_code("TYPYDOK", type + kind,
                     {{"TYPDOK", Value(type)},
                      {"RODZAJ", Value(kind)},
                      {"KLASA", *k},
                      {"NAZWA", *name},
                      {"SYMBOP", *symbop},
                      {"SYMBFOR", *symbfor}}))
        return false;
    // The text comes back as type and kind, or, in a register of one class, with the typed text's
    // first two characters kept in front.
    typed = klass.empty() ? type + kind : t.substr(0, 2) + type + kind;
    return true;
}

bool ADDNEWG(std::string& group, std::string& name) {
    // A group code is 7 characters, the form shown through the "@R !99-9999" picture.
    const std::string code = fitted(group, 7);
    const auto n = held(std::string(70, ' ')), konto = held(std::string(13, ' ')), kontoum = held(std::string(13, ' ')),
               kontoam = held(std::string(13, ' '));
    // The rate is a number with 2 decimals, matching the "999.99" picture.
    const auto rate = std::make_shared<Value>(Value::number(0, 2));
    const Value fields = Value::make_array(
        {startup::label_field("GRUPA: ", 0, 4), startup::label_field(text::transform(Value(code), "@R !99-9999"), 0, 11),
         entry(n, 1, 4, "@S50", {}, "NAZWA: "), entry(rate, 2, 4, "999.99", {}, "STAWKA AM: "),
         entry(konto, 3, 4, "9999999999999", {}, "KONTO ST: "), entry(kontoum, 4, 4, "9999999999999", {}, "KONTO UM: "),
         entry(kontoam, 5, 4, "9999999999999", {}, "KONTO AM: ")});
    if (startup::alert_form(kAddTitle, fields) != 1) return false;
    if (!append_code("KRST", code,
                     {{"GRUPA", Value(code)},
                      {"NAZWA", *n},
                      {"STAWKA", *rate},
                      {"KONTO", *konto},
                      {"KONTOUM", *kontoum},
                      {"KONTOAM", *kontoam}}))
        return false;
    group = code;
    // The name given back is NAZWA as typed, padded to 70 characters.
    name = n->text_or();
    return true;
}

bool ADDFROMGET(int kind, const Value& field, const std::string& typed, const std::string& klass) {
    // The name starts as the typed text, so for kinds 0 to 2 the typed text is offered as the new
    // name. For kinds 3 and 4 the typed text becomes the code instead.
    std::string code, name = typed;
    bool added = false;
    switch (kind) {
        case 0:
        case 1: added = ADDNEWK(kind, code, name); break;
        case 2: added = ADDNEWO(code, name); break;
        case 3: code = typed; added = ADDNEWD(code, klass); break;
        case 4: code = typed; added = ADDNEWG(code, name); break;
        default: break;
    }
    // Unknown kinds, and cancelled or refused dialogs, leave the field as it was.
    if (!added) return false;
    // The new code over the beginning of the field's value, so the field finds the new entry.
    std::string value = field_value(field).text_or();
    // For example, a field holding "12" and four spaces with a new code "AB" becomes "AB" and four
    // spaces. A field shorter than the code is replaced by the code.
    if (value.size() < code.size()) value = code;
    else value.replace(0, code.size(), code);
    put_field_value(field, Value(value));
    return true;
}

void register_code_lookup_functions() {
    register_function("ZDZIALYDZIAL", &ZDZIALYDZIAL);
    register_function("ZKRSTGRUPA", &ZKRSTGRUPA);
    register_function("ZKRST1GRUPA", &ZKRST1GRUPA);
    register_function("ZOSOBYNREWID", &ZOSOBYNREWID);
    register_function("ZTDOKTYPDOK", &ZTDOKTYPDOK);
    register_function("ADDFROMGET", &ADDFROMGET);
    // The dialogs give their values back through the by-reference slots.
    registry().add("ADDNEWK", [](Args a) {
        std::string code = arg(a, 1).text_or(), name = arg(a, 2).text_or();
        const bool added = ADDNEWK(static_cast<int>(arg(a, 0).num_or(0)), code, name);
        if (added && a.size() > 2) a[1] = Value(code), a[2] = Value(name);
        return Value(added);
    });
    registry().add("ADDNEWO", [](Args a) {
        // ADDNEWO takes the number and the name in slots 0 and 1 and gives both back there.
        std::string nr = arg(a, 0).text_or(), name = arg(a, 1).text_or();
        const bool added = ADDNEWO(nr, name);
        if (added && a.size() > 1) a[0] = Value(nr), a[1] = Value(name);
        return Value(added);
    });
    registry().add("ADDNEWD", [](Args a) {
        // ADDNEWD gives back only the text in slot 0; the class in slot 1 is read only.
        std::string text = arg(a, 0).text_or();
        const bool added = ADDNEWD(text, arg(a, 1).text_or());
        if (added && !a.empty()) a[0] = Value(text);
        return Value(added);
    });
    registry().add("ADDNEWG", [](Args a) {
        std::string group = arg(a, 0).text_or(), name = arg(a, 1).text_or();
        const bool added = ADDNEWG(group, name);
        if (added && a.size() > 1) a[0] = Value(group), a[1] = Value(name);
        return Value(added);
    });
    register_function("CZYTAJKOD", &CZYTAJKOD);
    register_function("CZYTAJKONTO", &CZYTAJKONTO);
    register_function("CZYTAJOS", &CZYTAJOS);
    register_function("CZYTAJGRUPE", &CZYTAJGRUPE);
    register_function("CZYTAJTYPD", &CZYTAJTYPD);
}

}  // namespace vk::assets
