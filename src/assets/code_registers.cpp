/*
 * Runs the module's code registers, which are groups, departments, funds, document types and
 * responsible persons, and refuses to change or delete a code while cards, documents or
 * stock-taking still use it. The group, department, fund and document-type registers are described
 * by a CodeForm handed to run_code_form. That function hooks the record-form engine through
 * BLCHANGE to build columns, draw titles, check uniqueness on write and use on delete, blank new
 * rows, search, group and order, and then runs NFORM. Persons use the register engine instead,
 * with handlers registered under "OSOBY", and can be imported from the employees table. Uniqueness
 * is checked while typing and again under the table's append lock at write time.
 */
#include "assets/code_registers.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/card_codes.h"
#include "assets/code_lookups.h"
#include "assets/dialog_form.h"
#include "assets/module_params.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/expr/expr.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "platform/vars/variables.h"
#include "screen/drop_downs.h"
#include "screen/field_validators.h"
#include "screen/frames.h"
#include "screen/lookups.h"
#include "screen/record_form.h"
#include "screen/register_engine.h"
#include "screen/register_group.h"
#include "screen/search_dialog.h"
#include "startup/alert_by_name.h"
#include "startup/starter.h"
#include "tables/data_sets.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::assets {

using text::fitted;

namespace {

using dbf::text_field;

// Each number serves both as the table KORAOPEN opens and as the work area selected afterwards.
constexpr int kOsoby = 97, kDzial = 98, kTypydok = 99, kFundusz = 102, kKrst = 104, kEmployees = 150;
constexpr int kF8 = -7;
constexpr int kFormTop = 6, kFormLeft = 1, kFormBottom = 22, kFormRight = 78;
// This message is shown by the checks made while typing and by the checks made at write time.
constexpr const char* kRepeated = "Powtórzenie wartości pola!";

// Operation codes of the record-form engine used here.
enum FormOp : int {
    kOpLoad = 4,
    kOpAssign = 2,
    kOpDraw = 6,
    kOpGet = 9,
    kOpReplace = 14,
    kOpDelete = 15,
    kOpFind = 27,
    kOpGroup = 29,
    kOpOrder = 31
};
// Element slots (1-based) of a record-form column.
constexpr size_t kValue = 1, kPicture = 5, kCol = 7, kField = 8;

std::string right_aligned(const std::string& s, size_t width) {
    // For example, " 42" with a width of 6 becomes four spaces and "42". Text longer than the
    // width keeps its first width characters after trimming.
    const std::string t = trimmed(s);
    return t.size() >= width ? t.substr(0, width) : std::string(width - t.size(), ' ') + t;
}

// ---- Codes still in use

constexpr int kDocuments = 91, kCards = 103, kStockTaking = 106;

// A table holding a code in some of its fields, and how one of its rows is named when the code is refused.
struct CodeUse {
    int table;
    const char* place;
    std::vector<const char*> fields;
    // The row callback is called while the table is on the record found, so it names that record.
    std::string (*row)();
};

std::string card_row() {
    return "nr inw. " + trimmed(text_field("NRINW"));
}
std::string document_row() {
    return text::transform(dbf::get("TYPDOK"), "@R !!-99") + " nr " + trimmed(text_field("NRDOK"));
}
std::string stock_taking_row() {
    return "z dnia " + text::dtoc(dbf::get("DATAINW").date_or());
}

// Templates with no fields: used_in copies one and adds the fields that hold the code in that
// table.
const CodeUse kCardUse{kCards, "w kartotece środków trwałych", {}, card_row};
const CodeUse kDocumentUse{kDocuments, "w dokumentach", {}, document_row};
const CodeUse kStockTakingUse{kStockTaking, "w inwentaryzacji", {}, stock_taking_row};

CodeUse used_in(const CodeUse& table, std::vector<const char*> fields) {
    CodeUse use = table;
    use.fields = std::move(fields);
    return use;
}

std::vector<CodeUse> department_uses() {
    return {used_in(kCardUse, {"DZIAL"}), used_in(kDocumentUse, {"DZIAL", "DZIALP"}),
            used_in(kStockTakingUse, {"DZIAL"})};
}
std::vector<CodeUse> fund_uses() {
    return {used_in(kCardUse, {"FUNDUSZ"})};
}
std::vector<CodeUse> person_uses() {
    return {used_in(kCardUse, {"OSOBA"}), used_in(kDocumentUse, {"OSOBA", "OSOBAP"}),
            used_in(kStockTakingUse, {"OSOBA"})};
}
// Not the write-offs and yearly values: they carry their card's group, and a card's earlier group stays in
// the document that changed it.
std::vector<CodeUse> group_uses() {
    return {used_in(kCardUse, {"GRUPA"}), used_in(kDocumentUse, {"GRUPA", "GRUPAP"}),
            used_in(kStockTakingUse, {"GRUPA"})};
}
std::vector<CodeUse> document_type_uses() {
    return {used_in(kDocumentUse, {"TYPDOK"})};
}

// The first row of the table whose fields hold the code, named; "" when none does. The table is opened for
// the look when it is not open (and closed again), and read whole: neither the caller's filter nor its order
// or record stays changed. Nothing when it cannot be opened.
std::optional<std::string> first_row_using(const CodeUse& use, const std::string& code) {
    const bool was_open = dbf::used(use.table);
    // A table that cannot be opened gives nullopt, which may_leave treats as unreadable and
    // therefore as a refusal.
    if (!was_open && !tables::KORAOPEN(use.table, {}, "A")) return std::nullopt;
    std::string found;
    {
        InArea in(use.table);
        // The filter is saved, cleared and later put back, and order 0 walks the records in their
        // natural order, so the scan sees every record whatever index or filter the caller uses.
        const dbf::Expression filter = dbf::current_filter();
        dbf::clear_filter();
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof() && found.empty(); dbf::skip(1)) {
            // Deleted records are skipped, so a code held only by deleted rows counts as unused.
            if (dbf::deleted()) continue;
            for (const char* field : use.fields)
                if (dbf::get(field).text_or() == code) {
                    found = use.row();
                    break;
                }
        }
        if (filter) dbf::set_filter(filter);
    }
    // Only a table opened here is closed again; a table the caller had open stays open.
    if (!was_open) tables::KORACLOSE(use.table);
    return found;
}

// What is done to a code that leaves its table: deleted, or changed to another.
enum class Leaving { Deleted, Changed };

// Whether the code may leave its table: a code still used (or whose uses cannot be read) is refused with a
// message naming where it is used, for a change as for a deletion, since either would leave its users with a
// code no table holds. The caller's area stays selected.
bool may_leave(const std::string& code, Leaving how, const std::vector<CodeUse>& uses,
               const std::vector<std::string>& other_places = {}) {
    // The selected area is saved because first_row_using selects other areas.
    const int caller = dbf::select();
    std::string places;
    const CodeUse* unread = nullptr;
    for (const CodeUse& use : uses) {
        const std::optional<std::string> row = first_row_using(use, code);
        // The scan stops at the first table that cannot be read, so the alert names only that
        // table and no further uses.
        if (!row) {
            unread = &use;
            break;
        }
        // Each use found adds ';', the place, and its first row in brackets; only one row per
        // table is named.
        if (!row->empty()) places += std::string(";") + use.place + " (" + *row + ")";
    }
    dbf::select(caller);
    // Extra places, such as the module parameters, are added after the tables.
    for (const std::string& place : other_places) places += ";" + place;
    if (unread)
        startup::alert("Nie można sprawdzić, czy kod " + trimmed(code) + " jest używany;" + unread->place +
                       ".");
    else if (!places.empty())
        startup::alert(std::string("Nie można ") + (how == Leaving::Deleted ? "skasować" : "zmienić") +
                       " kodu " + trimmed(code) + ", jest używany:" + places);
    // True only when every table was read and none of them, nor any extra place, uses the code.
    return !unread && places.empty();
}

// The stock-taking's receipt and liquidation documents are of types the module parameters name.
std::vector<std::string> document_type_in_parameters(const std::string& code) {
    for (int n : {kStInwp, kStInwl})
        if (trimmed(STMEM(n).text_or()) == trimmed(code)) return {"w parametrach inwentaryzacji"};
    return {};
}

// ---- The record-form code tables

// One column of a code table's form.
struct Column {
    const char* field;
    const char* title;
    int col;
    const char* picture;  // empty: the display callback gives the text
    Value valid;          // (field, mode, jump) -> logical
    Value display;        // NIL: the field's value
};

struct CodeForm {
    int area = 0;
    std::string frame;
    std::vector<Column> columns;
    // The keys are joined in this order and compared with the first index's key, so the order must
    // follow the index.
    std::vector<std::string> key_fields;  // the unique key, in its index's order
    std::vector<std::string> help_ids;
    std::string group_prompt;
    std::string print_name;  // the range printout, by name
    Value print_args;        // its leading arguments before the preview flag
    // Only the document-type register sets this to false.
    bool keeps_standard_print_off = true;
    Value find;    // FIND's pre block
    Value orders;  // NIL: none offered
    Value get;     // GET's main, or NIL for the default
    // Whether the code of the record (by its key) may be deleted or changed to another.
    std::function<bool(const std::string& code, Leaving how)> may_leave;
};

// An element of a column: value, display callback, write callback, prompt, picture, row, column, field name,
// validation, entry callback.
Value element(const Column& c, int area) {
    Value display = c.display;
    if (display.is_nil()) {
        const std::string field = c.field;
        // A scrolled column ("@S") shows as many characters as it is wide.
        const text::Picture picture = text::parse_picture(c.picture);
        const size_t shown = picture.scroll > 0 ? static_cast<size_t>(picture.scroll) : 0;
        // The display block reads the area's current record each time it is called, not the value
        // from when the element was built.
        display = block_of([field, area, shown](Args) {
            dbf::AreaScope in(area);
            const Value v = dbf::get(field);
            return shown > 0 && v.is_text() ? Value(v.text().substr(0, shown)) : v;
        });
    }
    Value value;
    {
        dbf::AreaScope in(area);
        // At the end of the file the element's value stays nil.
        if (!dbf::eof()) value = dbf::get(c.field);
    }
    // The row slot is 0 and the write callback, prompt and entry callback are empty. Only the
    // value, display, picture, column, field and validation are given.
    return Value::make_array({value, display, Value(), Value(""), Value(c.picture), Value(0), Value(c.col),
                              Value(c.field), c.valid, Value()});
}

// An empty value of the value's type.
Value blank_like(const Value& v) {
    // "AB" and two spaces becomes four spaces, a number becomes 0 with the same decimals, a date
    // becomes empty and a logical becomes false. Other types are returned as they are.
    if (v.is_text()) return Value(std::string(v.text().size(), ' '));
    if (v.is_number()) return Value::number(0, v.number_info().decimals);
    if (v.is_date()) return Value(Date());
    if (v.is_logical()) return Value(false);
    return v;
}

// The key of the buffer's unique fields as typed.
std::string buffer_key(const Value& buffer, const std::vector<std::string>& key_fields) {
    // For each key field in turn, the values of the buffer elements naming that field are added:
    // type "AB" and kind "01" give "AB01".
    std::string key;
    for (const std::string& f : key_fields) {
        // A buffer that is not an array gives an empty key.
        if (!buffer.is_array()) break;
        for (const Value& e : *buffer.array())
            if (e.is_array() && e.size() >= kField && trimmed(e.at(kField).text_or()) == f)
                key += e.at(kValue).text_or();
    }
    return key;
}

// Whether a record of the current table other than `self` holds the key in the first order; the record and
// order stay.
bool key_taken(const std::string& key, uint32_t self) {
    const uint32_t rec = dbf::recno();
    const int order = dbf::order();
    dbf::set_order(1);
    bool taken = false;
    // Every record whose key begins with the given key is visited, so a second holder is found
    // even when the first one visited is self.
    for (bool found = dbf::seek(Value(key));
         found && !dbf::eof() && dbf::key_value().substr(0, key.size()) == key; dbf::skip(1))
        if (dbf::recno() != self) {
            taken = true;
            break;
        }
    dbf::set_order(order);
    dbf::go_to(rec);
    return taken;
}

// The key of the area's current record.
std::string record_key(int area, const std::vector<std::string>& key_fields) {
    dbf::AreaScope in(area);
    std::string key;
    for (const std::string& field : key_fields) key += dbf::get(field).text_or();
    return key;
}

// A field's value must be filled (with `required`); with `unique`, the key it completes (the fields before it
// given by `prefix` from the buffer being edited) must not be another record's.
Value code_validation(int area, bool required, bool unique, std::function<std::string()> prefix) {
    return block_of([area, required, unique, prefix](Args a) {
        const Value field = arg(a, 0);
        // The mode defaults to 2 when it is missing; mode 1 means the record is being added.
        const int mode = static_cast<int>(arg(a, 1).num_or(2));
        if (required && !screen::NKONTRW(field)) return Value(false);
        if (!unique) return Value(true);
        dbf::AreaScope in(area);
        // For a document kind, the prefix is the row's type, so the key checked is type and kind:
        // "AB" and "01" give "AB01".
        const std::string key = (prefix ? prefix() : std::string()) + field_value(field).text_or();
        // Adding starts from the current record's values: it is a record like any other then.
        const uint32_t self = mode == 1 ? 0 : dbf::recno();
        return Value(!key_taken(key, self) || refuse(kRepeated));
    });
}

// The uniqueness checked again when the record is written, under the table's append lock, so that of two
// stations writing one code the second is refused; a record appended for it is taken back.
std::unique_ptr<tables::AppendHold>& write_hold() {
    // One hold per thread is shared between write_allowed, called in the replace hook's pre block,
    // and the post block that resets it. The lock therefore lasts from the check until the engine
    // has written the record.
    static thread_local std::unique_ptr<tables::AppendHold> hold;
    return hold;
}

bool write_allowed(int area, const std::string& key, bool adding) {
    dbf::AreaScope in(area);
    // Assigning a new hold destroys any hold left from an earlier write before the new one is
    // used.
    write_hold() = std::make_unique<tables::AppendHold>(area);
    // The record being written, including an appended one, is left out of the check so that it
    // does not collide with itself.
    const uint32_t self = dbf::recno();
    const bool ok = write_hold()->held() && !key_taken(key, self);
    if (ok) return true;
    // A held lock with a taken key shows the repeated-value message; a lock that could not be had
    // shows the save-impossible message.
    startup::alert(write_hold()->held() ? kRepeated : tables::kSaveImpossible);
    write_hold().reset();
    if (adding) {
        // When adding, the appended record is cancelled, or deleted if cancelling fails, then
        // unlocked, and the table moves to the top, so no empty record is left behind.
        if (!dbf::cancel_append()) dbf::delete_record();
        dbf::unlock_record(self);
        dbf::go_top();
    }
    return false;
}

// A field's help name.
void help(const screen::GetRef& g, const char* name) {
    // A null field reference is ignored, so callers can pass a field reference without checking
    // it.
    if (g) g->slot(screen::cargo::kHelpName) = Value(name);
}

void draw_titles(const std::vector<Column>& columns) {
    // Each column's title is drawn on row 4, at that column's position.
    for (const Column& c : columns) term::write_at(4, c.col, c.title);
}

// Runs a code table's form over its open table.
void run_code_form(const CodeForm& f) {
    // If the table cannot be opened, nothing is shown and nothing is hooked.
    if (!tables::KORAOPEN(f.area, {}, "A")) return;
    Variables::Frame privates;
    const Value saved_context = CONTAINER(6);
    // CONTAINER(6) is emptied for the form and given its saved value back after NFORM returns.
    CONTAINER(6, Value(""));
    const std::string print_name = f.print_name;
    const Value print_args = f.print_args;
    // Builds a block that calls the printout with its leading arguments and then the preview flag.
    // For departments this gives PRINTDF(0, false), or PRINTDF(0, true) when previewing.
    auto printout = [print_name, print_args](bool preview) {
        return block_of([print_name, print_args, preview](Args) {
            std::vector<Value> args;
            if (print_args.is_array())
                for (const Value& v : *print_args.array()) args.push_back(v);
            args.emplace_back(preview);
            return call_if_registered(print_name, std::move(args));
        });
    };
    // CZYM_DRUK gets the block with the preview flag false, and CZYM_PRZEG the block with it true.
    vars().declare_private("CZYM_DRUK", printout(false));
    vars().declare_private("CZYM_PRZEG", printout(true));

    const int area = f.area;
    const std::vector<Column> columns = f.columns;
    const std::vector<std::string> key_fields = f.key_fields;
    // The assign hook builds one element per column from the current record and puts the array in
    // the first argument slot.
    screen::BLCHANGE(kOpAssign, {}, block_of([columns, area](Args a) {
                         Value elements = Value::make_array();
                         for (const Column& c : columns) elements.push(element(c, area));
                         if (!a.empty()) a[0] = elements;
                         return Value();
                     }),
                     {});
    screen::BLCHANGE(kOpDraw, {}, block_of([columns](Args) {
                         draw_titles(columns);
                         return Value();
                     }),
                     {});
    // "Różne" off once the bar exists; the print key runs the register's own printout.
    screen::BLCHANGE(kOpLoad, {}, {}, block_of([keep_off = f.keeps_standard_print_off](Args) {
                         call_by_name("DELMENU", Value(7));
                         if (keep_off) call_by_name("SETSTDPRINT", Value(false));
                         return Value();
                     }));
    const auto leave_check = f.may_leave;
    // The arguments are the mode in slot 1 (1 when adding), the edited buffer in slot 2, and in
    // slot 3 the flag that stops the write when set to false.
    screen::BLCHANGE(kOpReplace, block_of([area, key_fields, leave_check](Args a) {
                         const bool adding = arg(a, 1).num_or(2) == 1;
                         const std::string key = buffer_key(arg(a, 2), key_fields);
                         // An update that changes the record's code: refused while the old code is used.
                         const std::string before = adding ? key : record_key(area, key_fields);
                         // The use check runs first, so a refused change of code never takes the
                         // append lock. write_allowed keeps its hold until the post block resets
                         // it.
                         const bool ok =
                             (before == key || !leave_check || leave_check(before, Leaving::Changed)) &&
                             write_allowed(area, key, adding);
                         if (!ok && a.size() > 3) a[3] = Value(false);
                         return Value();
                     }),
                     {}, block_of([](Args) {
                         // The post block releases the append lock once the engine has written the
                         // record.
                         write_hold().reset();
                         return Value();
                     }));
    // Only registers that have a use check get the delete hook.
    if (leave_check)
        screen::BLCHANGE(kOpDelete, block_of([area, key_fields, leave_check](Args a) {
                             {
                                 dbf::AreaScope in(area);
                                 // At the end of the file there is no record, so nothing is
                                 // checked and the deletion flag is left unchanged.
                                 if (dbf::eof()) return Value();
                             }
                             // Setting slot 2 to false stops the deletion.
                             if (!leave_check(record_key(area, key_fields), Leaving::Deleted) && a.size() > 2)
                                 a[2] = Value(false);
                             return Value();
                         }),
                         {}, {});
    if (!f.find.is_nil()) screen::BLCHANGE(kOpFind, f.find, {}, {});
    // "Dopisz" starts from an empty row, not from a copy of the current one: a code or name typed over the
    // copy would keep the copy's tail.
    screen::BLCHANGE(kOpGet, block_of([](Args a) {
                         // Blanking happens only when adding (mode 1) and only when slot 3 holds
                         // the elements.
                         if (arg(a, 2).num_or(2) != 1 || !arg(a, 3).is_array()) return Value();
                         for (const Value& e : *arg(a, 3).array())
                             if (e.is_array() && e.size() >= kField && !e.at(kField).text_or().empty())
                                 e.at(kValue) = blank_like(e.at(kValue));
                         return Value();
                     }),
                     f.get, {});
    // The value returned for the group operation is read as an array whose second element is the
    // main block already set; the new main block sets the prompt in slot 3 and then runs it.
    const Value default_group = screen::BLCHANGE(kOpGroup, {}, {}, {});
    const std::string prompt = f.group_prompt;
    const Value group_main =
        default_group.is_array() && default_group.size() >= 2 ? default_group.at(2) : Value();
    screen::BLCHANGE(kOpGroup, {}, block_of([group_main, prompt](Args a) {
                         if (a.size() > 3) a[3] = Value(prompt);
                         return group_main.is_block() ? expr::eval_block(group_main, a) : Value();
                     }),
                     {});
    if (f.orders.is_nil()) {
        // With no orders offered, the order hook only sets slot 3 to false.
        screen::BLCHANGE(kOpOrder, {}, block_of([](Args a) {
                             if (a.size() > 3) a[3] = Value(false);
                             return Value();
                         }),
                         {});
    } else {
        const Value default_order = screen::BLCHANGE(kOpOrder, {}, {}, {});
        const Value order_main =
            default_order.is_array() && default_order.size() >= 2 ? default_order.at(2) : Value();
        const Value orders = f.orders;
        screen::BLCHANGE(kOpOrder, {}, block_of([order_main, orders](Args a) {
                             // The offered orders are put into slot 1 before the main block
                             // already set runs.
                             if (a.size() > 1) a[1] = orders;
                             return order_main.is_block() ? expr::eval_block(order_main, a) : Value();
                         }),
                         {});
    }
    KODYRAMA(f.frame);
    screen::EWGRDESCRIPT();
    Value helps = Value::make_array();
    for (const std::string& h : f.help_ids) helps.push(Value(h));
    // Only slots 0 to 5 and 7 to 10 are filled: the form's corners, the area and the help
    // identifiers in slot 9. The other slots stay nil.
    std::vector<Value> args(24);
    args[0] = Value(kFormTop), args[1] = Value(kFormLeft), args[2] = Value(kFormBottom),
    args[3] = Value(kFormRight);
    args[4] = Value(f.area), args[5] = Value(1), args[7] = Value(true), args[8] = Value(1), args[9] = helps;
    args[10] = Value(true);
    screen::NFORM(args);
    // Any hold still left from a write is released before the table is closed.
    write_hold().reset();
    CONTAINER(6, saved_context);
    tables::KORACLOSE(f.area);
}

// Returns ten identifiers: eight standard actions, the ninth passed in, and ZAKONCZ, each with the
// prefix, for example GRUP_SZUKAJ through GRUP_KAS_RR and GRUP_ZAKONCZ.
std::vector<std::string> help_ids(const char* prefix, const char* ninth) {
    std::vector<std::string> out;
    for (const char* s : {"SZUKAJ", "NASTEP", "POPRZED", "DOPISZ", "AKTUALIZ", "KASUJ", "ROZNE", "WYDRUK"})
        out.push_back(std::string(prefix) + s);
    out.push_back(std::string(prefix) + ninth);
    out.push_back(std::string(prefix) + "ZAKONCZ");
    return out;
}

// {expression, order, range start, weight}
Value search_description(const char* expression, int order, double weight) {
    // The third slot, the range start, is always false here.
    return Value::make_array({Value(expression), Value(order), Value(false), Value(weight)});
}

Value search_field(const std::shared_ptr<Value>& value, int row, int col, const char* prompt,
                   const char* picture, Value post = {}) {
    return startup::alert_get(
        value, {.row = row, .col = col, .picture = picture, .prompt = prompt, .post_block = std::move(post)});
}

Value result_column(const char* heading, const char* expression, const char* picture) {
    return Value::make_array({Value(heading), Value(expression), Value(picture)});
}

// FIND's pre block of a search that leaves the table on the chosen record: the flag set when one was chosen.
Value find_block(int area, std::function<void()> search) {
    return block_of([area, search](Args a) {
        uint32_t before = 0, after = 0;
        {
            dbf::AreaScope in(area);
            // The record number before the search is compared with the one after it, so a search
            // that ends on the same record counts as no choice.
            before = dbf::recno();
        }
        search();
        // The search may leave another area selected, so the table's area is selected again before
        // its record is read.
        dbf::select(area);
        after = dbf::recno();
        if (a.size() > 2) a[2] = Value(after != before && !dbf::eof());
        return Value();
    });
}

void find_group() {
    // Static values keep what was typed, so the next search in the run starts from the last
    // entries.
    static auto group = std::make_shared<Value>(Value(std::string(7, ' ')));
    static auto name = std::make_shared<Value>(Value(std::string(40, ' ')));
    screen::SearchDialog d;
    d.fields = Value::make_array(
        {search_field(group, 0, 0, "Grupa: ", "@R !99-9999"), search_field(name, 1, 0, "Nazwa: ", "@S40")});
    d.descriptions =
        Value::make_array({search_description("GRUPA", 1, 1), search_description("NAZWA", 0, 0)});
    screen::DropDown orders;
    orders.labels = {"Grupa"};
    orders.values = {Value(1)};
    orders.default_index = Value(1);
    d.orders = orders.to_value();
    d.order_keys = Value::make_array({Value("GRUPA")});
    d.columns = Value::make_array(
        {result_column("Grupa", "GRUPA", "@R !99-9999"), result_column("Nazwa", "NAZWA", "")});
    d.area = kKrst;
    screen::SZUKAJ_OG(d, 1);
}

// One field: on Enter the records whose code begins with it are listed, the chosen one current.
void find_code(int kind) {
    const int area = kind == 0 ? kDzial : kFundusz;
    const char* field = kind == 0 ? "DZIAL" : "FUNDUSZ";
    // Code widths of 6 and 2 match the departments' and funds' keys, as in ADDNEWK.
    const size_t width = kind == 0 ? 6 : 2;
    auto code = std::make_shared<Value>(Value(std::string(width, ' ')));
    // The scope stays over the dialog, so the search runs in the code's table and leaves the
    // chosen record current.
    dbf::AreaScope in(area);
    screen::Lookup l;
    const std::string name = field;
    l.line_block = block_of([name](Args) {
        return Value(text_field(name.c_str()) + " " + text_field("NAZWA") + " " + text_field("KONTO"));
    });
    l.heading = fitted(kind == 0 ? "DZIAŁ" : "FUNDUSZ", width) + " " + fitted("NAZWA", 20) + " KONTO";
    l.order = 1;
    // The field's validation is the result of MYDBSEARCH on that field with the list described
    // above.
    const Value post =
        block_of([l](Args a) { return Value(screen::MYDBSEARCH(screen::get_of(arg(a, 0)), l)); });
    const Value fields =
        Value::make_array({search_field(code, 0, 0, kind == 0 ? "Dział: " : "Fundusz: ", "@!", post)});
    startup::alert_form("Wyszukiwanie", fields);
}

void find_document_type() {
    // Static values keep the class and type for the next search in the run.
    static auto klass = std::make_shared<Value>(Value("  "));
    static auto type = std::make_shared<Value>(Value("    "));
    DialogForm form;
    // The first choice, blank, means no class, so the type lookup lists every type.
    std::vector<DialogForm::Choice> classes{{" ", Value("  ")}};
    for (const auto& [code, label] : kDocumentClassTexts) classes.push_back({label, Value(code)});
    form.drop(0, 0, " Klasyfikacja: ", klass, classes);
    const Value lookup = block_of([](Args a) {
        const std::string k = trimmed(klass->text_or());
        // A blank class lists every type; otherwise the two-character class is passed as the
        // prefix exactly as chosen.
        ZTDOKTYPDOK(arg(a, 0), k.empty() ? std::string() : klass->text_or());
        return Value();
    });
    form.entry(1, 0, "          Typ: ", type, "@!", {}, {}, lookup);
    form.buttons(3, 4, 16);
    if (!form.run("Wyszukiwanie")) return;
    const std::string t = type->text_or();
    // A blank type leaves the table where it was.
    if (trimmed(t).empty()) return;
    dbf::AreaScope in(kTypydok);
    const uint32_t rec = dbf::recno();
    const int order = dbf::order();
    dbf::set_order(1);
    // The type is seeked by its first 4 characters in order 1. When found the table stays on that
    // record, otherwise it goes back to the old one, and either way the caller's order is
    // restored.
    const bool found = dbf::seek(Value(fitted(t, 4)));
    const uint32_t at = dbf::recno();
    dbf::set_order(order);
    dbf::go_to(found ? at : rec);
}

// The row editor of document types: the six columns in order on the row.
Value document_type_get(int area) {
    return block_of([area](Args a) {
        // A negative row is clamped to 0.
        const int row = std::max(0, static_cast<int>(arg(a, 0).num_or(0)));
        const int mode = static_cast<int>(arg(a, 1).num_or(2));
        const Value elements = arg(a, 2);
        if (!elements.is_array() || elements.size() < 6) return Value();
        Value slots = Value::make_array();
        // The six values are copied into slots and edited there; they are written back into the
        // elements only when the row is not left with Esc.
        for (size_t i = 1; i <= 6; ++i) {
            const Value e = elements.at(i);
            slots.push(e.is_array() ? e.at(kValue) : Value());
        }
        // A new type's class is the first until another is chosen.
        if (mode == 1 && trimmed(slots.at(3).text_or()).empty())
            slots.at(3) = Value(kDocumentClassTexts[0].first);
        BufferForm form(slots);
        auto cell = [&](size_t i) { return static_cast<int>(elements.at(i).at(kCol).num_or(0)); };
        // The type is only required. Uniqueness is checked on the kind, with the type in front,
        // because the unique key is the pair.
        const Value type_valid = code_validation(area, true, false, {});
        help(form.entry(row, cell(1), 1, "@!",
                        [type_valid, mode](const screen::GetRef& g) {
                            // A validation block that does not return a logical counts as valid.
                            return screen::call_block(type_valid, {g->self(), Value(mode), Value(false)})
                                .logical_or(true);
                        }),
             "tdtypdok");
        const Value kind_valid =
            code_validation(area, false, true, [slots] { return slots.at(1).text_or(); });
        help(form.entry(row, cell(2), 2, "XX",
                        [kind_valid, mode](const screen::GetRef& g) {
                            return screen::call_block(kind_valid, {g->self(), Value(mode), Value(false)})
                                .logical_or(true);
                        }),
             "tdrodzaj");
        help(form.drop(row, cell(3), 3, kDocumentClassTexts), "tdklasa");
        help(form.entry(row, cell(4), 4, ""), "tdnazwa");
        const screen::GetRef symbol = form.entry(row, cell(5), 5, "@X");
        BufferForm::key_action(symbol, [](const Value& field) { posting_symbol_lookup(field); });
        help(symbol, "tdsymbop");
        help(form.entry(row, cell(6), 6, "@!"), "tdsymbfor");
        form.read();
        // Esc leaves the elements unchanged, dropping the edits in slots.
        if (term::last_key() == term::key::Esc) return Value();
        for (size_t i = 1; i <= 6; ++i) elements.at(i).at(kValue) = slots.at(i);
        return Value();
    });
}

// ---- Responsible persons

constexpr int kPersonsByNumber = 1, kPersonsByName = 2;

void NAGOSOBY() {
    KODYRAMA("EWIDENCJA OSÓB ODPOWIEDZIALNYCH");
    term::write_at(4, 4, "Nr ewid.");
    term::write_at(4, 20, "Nazwisko i imię");
}

void DS_OSOBY(int row, bool lit) {
    // A row of 0 or less draws nothing.
    if (row <= 0) return;
    // At the end of the file the row is drawn as blanks of the field widths, so an old line is
    // cleared.
    const bool at_end = dbf::eof();
    const std::string nr = at_end ? std::string(6, ' ') : text_field("NREWID");
    const std::string name = at_end ? std::string(47, ' ') : text_field("NAZWISKO");
    const term::Attr attr = lit ? term::enhanced() : term::standard();
    term::write_at(row, 5, fitted(nr, 6), attr);
    term::write_at(row, 20, fitted(name, 47), attr);
}

Value US_OSOBY(const Value& mode) {
    // With mode "A" on a record the buffer holds that record's number and name; any other mode, or
    // the end of the file, gives blanks of 6 and 47 characters.
    if (mode.text_or("D") == "A" && !dbf::eof())
        return Value::make_array({dbf::get("NREWID"), dbf::get("NAZWISKO")});
    return Value::make_array({Value(std::string(6, ' ')), Value(std::string(47, ' '))});
}

void GT_OSOBY(int row, const std::string& mode, Value& buffer) {
    // A missing or short buffer is prepared first, so slots 1 and 2 always exist.
    if (!buffer.is_array() || buffer.size() < 2) buffer = US_OSOBY(Value(mode));
    // The form edits a deep copy, so Esc leaves the buffer as it was.
    const Value slots = buffer.deep_copy();
    BufferForm form(slots);
    // In mode "A" the edited record is left out of the uniqueness check; otherwise 0 leaves none
    // out.
    const uint32_t self = mode == "A" ? dbf::recno() : 0;
    const screen::GetRef number = form.entry(row, 5, 1, "@K 999999", [self](const screen::GetRef& g) {
        // The number is rewritten right-aligned before it is checked, so the check sees the stored
        // form.
        const std::string nr = right_aligned(field_value(g->self()).text_or(), 6);
        put_field_value(g->self(), Value(nr));
        if (trimmed(nr).empty()) return refuse("Pole musi być wypełnione!");
        dbf::AreaScope in(kOsoby);
        return !key_taken(nr, self) || refuse(kRepeated);
    });
    // This key action fills the number with the next free one from GENNREW.
    BufferForm::key_action(number, [](const Value& field) { put_field_value(field, Value(GENNREW())); });
    help(number, "onrewid");
    help(form.entry(row, 20, 2, "@K!",
                    [](const screen::GetRef& g) {
                        return !trimmed(field_value(g->self()).text_or()).empty() ||
                               refuse("Pole musi być wypełnione!");
                    }),
         "onazwisko");
    form.read();
    if (term::last_key() == term::key::Esc) return;
    buffer = slots;
}

void put_person(const Value& buffer) {
    // The number is aligned again when written, so a buffer from any source is stored
    // right-aligned.
    dbf::put("NREWID", Value(right_aligned(buffer.at(1).text_or(), 6)));
    dbf::put("NAZWISKO", buffer.at(2));
}

// A new person, its number checked again under the append lock.
bool add_person(Value& buffer) {
    const std::string nr = right_aligned(buffer.at(1).text_or(), 6);
    tables::AppendHold hold(kOsoby);
    // The comma operator shows the alert and then returns false.
    if (!hold.held()) return startup::alert(tables::kSaveImpossible), false;
    // The check runs under the hold, so two stations adding one number cannot both succeed.
    if (key_taken(nr, 0)) {
        startup::alert(kRepeated);
        return false;
    }
    if (!tables::ADDRECALL(true)) return false;
    put_person(buffer);
    dbf::commit();
    dbf::unlock_record(dbf::recno());
    return true;
}

// A changed person (its record locked by the engine), the number checked again under the append lock.
void RP_OSOBY(const std::string& mode, Value& buffer) {
    // Mode "D" writes the buffer without the use, lock or uniqueness checks.
    if (mode == "D") {
        put_person(buffer);
        return;
    }
    const std::string before = text_field("NREWID"), nr = right_aligned(buffer.at(1).text_or(), 6);
    // The use check runs only when the number changes; a change of name alone is never refused.
    if (nr != before && !may_leave(before, Leaving::Changed, person_uses())) return;
    tables::AppendHold hold(kOsoby);
    if (!hold.held()) {
        startup::alert(tables::kSaveImpossible);
        return;
    }
    // The person's own record is left out, so keeping the same number is not a repeat.
    if (key_taken(nr, dbf::recno())) {
        startup::alert(kRepeated);
        return;
    }
    put_person(buffer);
}

void SZUKOSOBY() {
    // Static values keep the last number and name typed for the next search in the run.
    static auto number = std::make_shared<Value>(Value(std::string(6, ' ')));
    static auto name = std::make_shared<Value>(Value(std::string(47, ' ')));
    // Rewrites the typed number right-aligned and always accepts it, so the search compares stored
    // forms.
    const Value align = block_of([](Args a) {
        put_field_value(arg(a, 0), Value(right_aligned(field_value(arg(a, 0)).text_or(), 6)));
        return Value(true);
    });
    screen::SearchDialog d;
    d.fields = Value::make_array({search_field(number, 0, 0, "Nr ewidencyjny: ", "@K 999999", align),
                                  search_field(name, 1, 0, "      Nazwisko: ", "@K!")});
    // Both fields are searched, each in its own order and with the same weight of 0.5.
    d.descriptions = Value::make_array({search_description("NREWID", kPersonsByNumber, 0.5),
                                        search_description("NAZWISKO", kPersonsByName, 0.5)});
    screen::DropDown orders;
    orders.labels = {"Numer ewid.", "Nazwisko"};
    orders.values = {Value(1), Value(2)};
    orders.default_index = Value(1);
    d.orders = orders.to_value();
    d.order_keys = Value::make_array({Value("NREWID"), Value("NAZWISKO")});
    d.columns = Value::make_array(
        {result_column("Nr Ewid", "NREWID", "999999"), result_column("Nazwisko", "NAZWISKO", "")});
    d.area = kOsoby;
    screen::SZUKAJ_OG(d, 1);
}

void STR_OSOBY() {
    const Value bar = vars().get("AM_K");
    // Slot 7 of AM_K is set to 0 only when AM_K is an array of at least 7 elements.
    if (bar.is_array() && bar.size() >= 7) bar.at(7) = Value(0);
}

void register_person_handlers() {
    screen::RegisterHandlers h;
    h.display = [](int row, const std::string&, bool lit, Value&) { DS_OSOBY(row, lit); };
    h.header = [](Value&) { NAGOSOBY(); };
    h.start = [](const std::string&, Value&) { STR_OSOBY(); };
    h.search = [](int, Value&) { SZUKOSOBY(); };
    h.prepare = [](const Value& mode, Value& buffer) { buffer = US_OSOBY(mode); };
    h.form = [](int row, const std::string& mode, Value& buffer) { GT_OSOBY(row, mode, buffer); };
    // Every edit is accepted at this step; the checks are made in the form and in the write
    // handlers.
    h.accept = [](const std::string&, Value&) { return true; };
    // Deleting a person is refused while any card, document or stock-taking record uses the
    // number.
    h.remove = [](int, Value&) { return may_leave(text_field("NREWID"), Leaving::Deleted, person_uses()); };
    h.write = [](const std::string& mode, Value& buffer) { RP_OSOBY(mode, buffer); };
    h.add = [](Value& buffer) { return add_person(buffer); };
    screen::register_handlers("OSOBY", h);
}

}  // namespace

void KODYRAMA(const std::string& title) {
    startup::RAMA0(Value(title), Value());
    // The region from row 3 to 23 is cleared and framed, and row 5 gets a separator across the 78
    // inner columns, under the titles drawn on row 4.
    term::clear_region(3, 0, 23, 79);
    term::box(3, 0, 23, 79, "\xc9\xcd\xbb\xba\xbc\xcd\xc8\xba", term::standard());
    term::write_at(5, 0, "╠" + std::string(78, '\xcd') + "╣");
}

void STKRST() {
    CodeForm f;
    f.area = kKrst;
    f.frame = "KARTOTEKA RODZAJOWA ST";
    // The group code is required and unique, both while it is typed and again at write time.
    const Value valid = code_validation(kKrst, true, true, {});
    f.columns = {{"GRUPA", "GRUPA", 2, "@R !99-9999", valid, {}}, {"NAZWA", "NAZWA", 11, "@S33", {}, {}},
                 {"STAWKA", "STAWKA", 45, "999.99", {}, {}},      {"KONTO", "KONTO ST", 52, "@S8", {}, {}},
                 {"KONTOUM", "KONTO UM", 61, "@S8", {}, {}},      {"KONTOAM", "KONTO AM", 70, "@S8", {}, {}}};
    f.key_fields = {"GRUPA"};
    f.may_leave = [](const std::string& code, Leaving how) { return may_leave(code, how, group_uses()); };
    f.help_ids = help_ids("GRUP_", "KAS_RR");
    f.group_prompt = "Początek symbolu grupy: ";
    f.print_name = "PRINTKRST";
    f.find = find_block(kKrst, find_group);
    run_code_form(f);
}

void STDF(int kind) {
    // Kind 1 opens the funds; every other kind opens the departments.
    const bool fund = kind == 1;
    CodeForm f;
    f.area = fund ? kFundusz : kDzial;
    f.frame = fund ? "KARTOTEKA FUNDUSZY DZIAŁALNOŚCI" : "KARTOTEKA DZIAŁÓW";
    const char* code = fund ? "FUNDUSZ" : "DZIAL";
    const Value valid = code_validation(f.area, true, true, {});
    f.columns = {{code, fund ? "FUNDUSZ" : "DZIAŁ", 2, "@!", valid, {}},
                 {"NAZWA", "NAZWA", 10, "@!", {}, {}},
                 {"KONTO", "KONTO", 35, "@K 9999999999999", {}, {}}};
    f.key_fields = {code};
    f.may_leave = [fund](const std::string& key, Leaving how) {
        return may_leave(key, how, fund ? fund_uses() : department_uses());
    };
    f.help_ids = help_ids(fund ? "EWF_" : "EWDZ_", "F_SPEC");
    f.group_prompt = std::string("Początek symbolu ") + (fund ? "funduszu: " : "działu: ");
    f.print_name = "PRINTDF";
    // The kind is the printout's leading argument, followed by the preview flag.
    f.print_args = Value::make_array({Value(kind)});
    f.find = find_block(f.area, [kind] { find_code(kind); });
    run_code_form(f);
}

void STDOK() {
    CodeForm f;
    f.area = kTypydok;
    f.frame = "KARTOTEKA TYPÓW DOKUMENTÓW";
    // The class is shown as its text from kDocumentClassTexts, 19 characters wide, and blank at
    // the end of the file.
    const Value class_text = block_of([](Args) {
        dbf::AreaScope in(kTypydok);
        return Value(fitted(
            dbf::eof() ? std::string() : padded_code_text(kDocumentClassTexts, text_field("KLASA")), 19));
    });
    // Only the type has a column-level check. The pair of type and kind is checked for uniqueness
    // in the row editor and at write time.
    f.columns = {{"TYPDOK", "TYP", 2, "@!", code_validation(kTypydok, true, false, {}), {}},
                 {"RODZAJ", "RODZ.", 6, "", {}, {}},
                 {"KLASA", "KLASYFIKACJA", 12, "", {}, class_text},
                 {"NAZWA", "NAZWA", 32, "", {}, {}},
                 {"SYMBOP", "SYMBOL OPERACJI", 53, "@X", {}, {}},
                 {"SYMBFOR", "SYMB.FORM", 69, "@!", {}, {}}};
    // The columns without a picture show their field as it is.
    for (Column& c : f.columns)
        if (std::string(c.picture).empty() && c.display.is_nil()) {
            const std::string field = c.field;
            c.display = block_of([field](Args) {
                dbf::AreaScope in(kTypydok);
                return Value(dbf::eof() ? std::string() : text_field(field.c_str()));
            });
        }
    // The key of type and kind matches the 4-character key CZYTAJTYPD seeks.
    f.key_fields = {"TYPDOK", "RODZAJ"};
    f.may_leave = [](const std::string& code, Leaving how) {
        // A type named in the stock-taking parameters is refused as well, even when no document
        // uses it.
        return may_leave(code, how, document_type_uses(), document_type_in_parameters(code));
    };
    f.help_ids = help_ids("EWD_", "KAS_RR");
    f.group_prompt = "Początek typu dokumentu: ";
    f.print_name = "PRINTTYPYDOK";
    f.keeps_standard_print_off = false;
    f.find = find_block(kTypydok, find_document_type);
    // With orders given, the order hook passes these two labels to the default order choice.
    f.orders = Value::make_array({Value("Typ dokumentu"), Value("Klasyfikacja")});
    f.get = document_type_get(kTypydok);
    run_code_form(f);
}

void STOSOBY() {
    Variables::Frame privates;
    auto& v = vars();
    // NZ, NT, ZB and ZBS are declared private with the value "OSOBY".
    for (const char* name : {"NZ", "NT", "ZB", "ZBS"}) v.declare_private(name, Value("OSOBY"));
    v.declare_private("GO_TOP", Value(false));
    v.declare_private("FUNSPECX", block_of([](Args) { return Value(screen::EWGRMACTIONS()); }));
    v.declare_private("CZYM_DRUK",
                      block_of([](Args) { return call_if_registered("PRINTOSOBY", Value(false)); }));
    v.declare_private("CZYM_PRZEG",
                      block_of([](Args) { return call_if_registered("PRINTOSOBY", Value(true)); }));
    // The caller's area is saved and selected again once the register ends.
    const int caller = dbf::select();
    if (!tables::KORAOPEN(kOsoby, {}, "A")) return;
    const Value saved_context = CONTAINER(6);
    CONTAINER(6, Value(""));
    // The import key is added only when ISMOD answers true for 6 or 7, and it is removed again
    // after the register.
    const bool imports = tables::ISMOD(6) || tables::ISMOD(7);
    if (imports)
        screen::HKEYADD(Value(kF8), block_of([](Args) {
                            IMPORTZPLAC();
                            return Value();
                        }),
                        Value("Import z Zatrudnienia "), Value(4));
    dbf::select(kOsoby);
    // The register starts at the top of the persons in number order.
    dbf::set_order(kPersonsByNumber);
    dbf::go_top();
    screen::RegisterOptions reg;
    reg.top = kFormTop;
    reg.left = kFormLeft;
    reg.bottom = kFormBottom;
    reg.right = kFormRight;
    reg.area = Value(kOsoby);
    reg.scope = Value("");
    reg.filter = Value(".t.");
    reg.name = "OSOBY";
    reg.lines = Value(1);
    reg.help_ids =
        Value::make_array({Value("EWOS_SZUKAJ"), Value("EWOS_NASTEP"), Value("EWOS_POPRZED"),
                           Value("EWOS_DOPISZ"), Value("EWOS_AKTUALIZ"), Value("EWOS_KASUJ"), Value(""),
                           Value("EWOS_WYDRUK"), Value("EWOS_F-SPEC"), Value("EWOS_ZAKONCZ")});
    screen::run_register(reg);
    if (imports) screen::HKEYDEL(Value(kF8));
    CONTAINER(6, saved_context);
    tables::KORACLOSE(kOsoby);
    dbf::select(caller);
}

int IMPORTZPLAC() {
    const int caller = dbf::select();
    const bool persons_open = dbf::used(kOsoby);
    // The persons table is opened only when it is not already open, and closed at the end only in
    // that case.
    if (!persons_open && !tables::KORAOPEN(kOsoby, {}, "A")) return 0;
    // If the employees table cannot be opened, everything opened here is undone and 0 is returned.
    if (!tables::KORAOPEN(kEmployees)) {
        if (!persons_open) tables::KORACLOSE(kOsoby);
        dbf::select(caller);
        return 0;
    }
    int added = 0;
    // The persons added, whole or none.
    tables::write_records_whole(kOsoby, [&added] {
        dbf::AreaScope staff(kEmployees);
        constexpr int kStaffByDismissalAndNumber = 1;  // ZWOLN + NREWID
        dbf::set_order(kStaffByDismissalAndNumber);
        long total = 0;
        // The first pass counts the employees with a blank ZWOLN for the odometer. Both passes
        // start at " " in the order keyed by ZWOLN and NREWID and stop at the first non-blank
        // ZWOLN.
        for (bool on = dbf::seek(Value(" ")); on && !dbf::eof() && text_field("ZWOLN") == " "; dbf::skip(1))
            ++total;
        long done = 0;
        for (bool on = dbf::seek(Value(" ")); on && !dbf::eof() && text_field("ZWOLN") == " "; dbf::skip(1)) {
            ++done;
            const std::string nr = text_field("NREWID");
            const std::string surname = trimmed(text_field("NAZWISKO")), first = trimmed(text_field("IMIE"));
            screen::ODOMETER1("Import z Zatrudnienia osób odpowiedzialnych",
                              trimmed(nr) + " " + surname + " " + first, static_cast<double>(total),
                              static_cast<double>(done));
            dbf::AreaScope persons(kOsoby);
            dbf::set_order(kPersonsByNumber);
            // Checked under the append lock, so that two imports at once add each person once.
            tables::AppendHold hold(kOsoby);
            // Without the lock, or without a record, the loop stops; the block still returns true.
            if (!hold.held()) break;
            // A number already present is skipped, so running the import again adds only new
            // persons.
            if (dbf::seek(Value(nr))) continue;
            if (!tables::ADDRECALL(true)) break;
            dbf::put("NREWID", Value(nr));
            // The name is stored as the trimmed surname, a space, and the trimmed first name.
            dbf::put("NAZWISKO", Value(surname + " " + first));
            dbf::commit();
            dbf::unlock_record(dbf::recno());
            ++added;
        }
        return true;
    });
    tables::KORACLOSE(kEmployees);
    if (!persons_open) tables::KORACLOSE(kOsoby);
    dbf::select(caller);
    // The count covers only the persons added in this run.
    return added;
}

void USTEWDPOM() {
    screen::EWGRCLEAR();
    // Each tab's block runs its register and returns true.
    auto tab = [](int key, const char* label, std::function<void()> run) {
        screen::EWGRADD(Value(key), block_of([run](Args) {
                            run();
                            return Value(true);
                        }),
                        Value(label));
    };
    tab(-2, "Kartoteka Rodzajowa ST", STKRST);
    tab(-3, "Kartoteka Działów", [] { STDF(0); });
    // The funds tab is added only when the module flag kStFund is set.
    if (module_flag(kStFund)) tab(-4, "Kartoteka Funduszy", [] { STDF(1); });
    tab(-5, "Kartoteka Osób odpowiedzialnych", STOSOBY);
    tab(-6, "Kartoteka Typów dokumentów", STDOK);
}

void register_code_register_functions() {
    // The person handlers are registered before the names, so STOSOBY finds them under "OSOBY".
    register_person_handlers();
    auto& r = registry();
    r.add("USTEWDPOM", [](Args) {
        USTEWDPOM();
        return Value();
    });
    r.add("KODYRAMA", [](Args a) {
        KODYRAMA(arg(a, 0).text_or());
        return Value();
    });
    r.add("STKRST", [](Args) {
        STKRST();
        return Value();
    });
    r.add("STDF", [](Args a) {
        STDF(static_cast<int>(arg(a, 0).num_or(0)));
        return Value();
    });
    r.add("STDOK", [](Args) {
        STDOK();
        return Value();
    });
    r.add("STOSOBY", [](Args) {
        STOSOBY();
        return Value();
    });
    r.add("IMPORTZPLAC", [](Args) { return Value(IMPORTZPLAC()); });
}

}  // namespace vk::assets
