/*
 * Builds the definition editors' record forms on the engine's two-part form, with a header part
 * over one table and a lines part over another. Each part's edit buffer is an array of elements
 * made by element(). form_get turns the buffer's shown elements into gets through the engine's get
 * callback, and attaches each field's Tab action, looked up by field name in the shared actions()
 * map. run_definition_form installs the open, assign, draw, get, delete, close and switch
 * callbacks, runs NFORM, then clears actions(), so actions must be registered before it is called.
 * The checks scan the tables by key while KeepPlace holds the edited record.
 */
#include "documents/internal/definition_forms.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_areas.h"
#include "documents/posting_generator.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/value/date.h"
#include "screen/browse.h"
#include "screen/choice.h"
#include "screen/file_fields.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/record_form.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"

namespace vk::documents {

using text::fitted;

namespace {

using assets::refuse;
using startup::alert;

}  // namespace

// The last n characters, or the whole string when it has at most n; n of 0 gives an empty string.
std::string last_chars(const std::string& s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; }

// field_of reads a 0 result as an area that is not open.
int area(const char* alias) { return dbf::area_of(alias); }
// Reads the field of the alias's current record with that area selected through an AreaScope;
// gives NIL when the area is 0 or at end of file.
Value field_of(const char* alias, const char* field) {
    const int a = area(alias);
    if (!a) return Value();
    dbf::AreaScope in(a);
    return dbf::eof() ? Value() : dbf::get(field);
}
std::string text_of(const char* alias, const char* field) { return trimmed(field_of(alias, field)); }

// ---- Elements

namespace {

// Wraps a check as a block taking (element, mode). A missing mode argument counts as 2, and the
// check's bool is the block's result.
Value check_block(Check check) {
    return block_of([check = std::move(check)](Args a) {
        return Value(check(arg(a, 0), static_cast<int>(arg(a, 1).num_or(2))));
    });
}

}  // namespace

// An element of a part: its field (empty for one only shown), place, prompt and picture; the text shown (NIL:
// the value), the check on leaving and the condition for entering it.
Value element(const char* field, int row, int col, const std::string& prompt, const std::string& picture,
              std::function<std::string()> shown, Check valid, Check when) {
    // Only a display callback makes a display block; otherwise that slot stays NIL and the value
    // itself is shown.
    Value display;
    if (shown) display = block_of([shown = std::move(shown)](Args) { return Value(shown()); });
    // The slot order here is the layout that kField, kCol, kWhen and the other k-constants index
    // into, so it must stay in step with them. An absent check or condition leaves its slot NIL,
    // which form_get treats as passing.
    return Value::make_array({Value(), display, Value(), Value(prompt), Value(picture), Value(row), Value(col),
                              Value(field), valid ? check_block(std::move(valid)) : Value(),
                              when ? check_block(std::move(when)) : Value()});
}
// A field written with the record but not shown.
Value hidden(const char* field) { return element(field, 0, 0, "", ""); }

// Finds the element whose trimmed field name equals field, or NIL when the buffer is not an array
// or nothing matches. Hidden elements are found too, so this reaches fields the form does not
// show.
Value element_named(const Value& buffer, const char* field) {
    if (!buffer.is_array()) return Value();
    for (const Value& e : *buffer.array())
        if (e.is_array() && e.size() >= kField && trimmed(e.at(kField)) == field) return e;
    return Value();
}
// The trimmed value text, or empty for a non-element such as element_named's NIL.
std::string element_text(const Value& e) { return e.is_array() ? trimmed(e.at(kValue)) : std::string(); }
void set_element(const Value& e, const std::string& text) {
    if (!e.is_array()) return;
    // The width is the wider of the current value and the new text, so a field keeps its picture
    // width: "AB   " set to "X" becomes "X    ", while a longer text widens the value instead of
    // being cut.
    const size_t width = std::max(e.at(kValue).text_or().size(), text.size());
    e.at(kValue) = Value(fitted(text, width));
}

namespace {

// A record being added starts blank (the engine hands over the current record's values).
void blank_elements(const Value& buffer) {
    if (!buffer.is_array()) return;
    for (const Value& e : *buffer.array()) {
        // Display-only elements (empty field) are left alone. Field elements are reset to the
        // empty value of their type, and texts keep their width so pictures still fit.
        if (!e.is_array() || trimmed(e.at(kField)).empty()) continue;
        Value& v = e.at(kValue);
        if (v.is_text())
            v = Value(std::string(v.text().size(), ' '));
        else if (v.is_number())
            v = Value(0);
        else if (v.is_date())
            v = Value(Date());
        else if (v.is_logical())
            v = Value(false);
    }
}

}  // namespace

// The text a header field shows: its first characters, as many as its picture shows.
std::function<std::string()> shown_first(const char* alias, const char* field, size_t n) {
    // Pads the first n characters back out to n, so a short value still fills the picture width.
    return [alias, field, n] { return fitted(text_of(alias, field).substr(0, n), n); };
}

// The key actions (Tab) of the elements of the running forms, by field name.
std::map<std::string, std::function<void(const Value& element)>>& actions() {
    // One map is shared by every form. run_definition_form clears it when NFORM returns, so a
    // form's actions are registered before each run.
    static std::map<std::string, std::function<void(const Value&)>> a;
    return a;
}

namespace {

// The get of a part: the shown elements read as fields, each with its check, its entry condition and its key
// action.
Value form_get(Args a) {
    // The arguments are the part's row offset (a negative one is clamped to 0), the edit mode
    // passed to each check, the element buffer, and whether to read the gets (absent counts as
    // true).
    const int row = std::max(0, static_cast<int>(arg(a, 0).num_or(0)));
    const Value mode = arg(a, 1);
    const Value buffer = arg(a, 2);
    if (!buffer.is_array()) return {};
    Value fields = Value::make_array();
    for (const Value& e : *buffer.array()) {
        // Only elements with a positive column become gets; hidden ones (column 0) and short
        // arrays are skipped.
        if (!e.is_array() || e.size() < kWhen || !e.at(kCol).is_number() || e.at(kCol).num() <= 0) continue;
        // The get's value block reads and writes the element's own value slot, the same one
        // element_text and set_element use.
        const Value value = block_of([e](Args b) {
            if (!b.empty()) e.at(kValue) = b[0];
            return e.at(kValue);
        });
        // Builds the get's when or valid block from the element's slot. A missing check passes,
        // and a non-logical result also counts as passing.
        auto wrap = [e, mode](size_t slot) {
            return block_of([e, mode, slot](Args) {
                const Value& cb = e.at(slot);
                if (!cb.is_block()) return Value(true);
                std::vector<Value> args{e, mode};
                return Value(expr::eval_block(cb, Args(args)).logical_or(true));
            });
        };
        // The get starts just after its prompt: column 2 with the prompt "Nazwa: " puts it at
        // column 9.
        const int col = static_cast<int>(e.at(kCol).num()) + static_cast<int>(e.at(kPrompt).text_or().size());
        const screen::GetRef g = screen::ALERTGET(value, trimmed(e.at(kField)), e.at(kPicture).text_or(), wrap(kWhen),
                                                  wrap(kValid), {}, {}, {}, {},
                                                  row + static_cast<int>(e.at(kRow).num_or(0)), col);
        // A registered key action for this field becomes the get's cargo value block, which is
        // called with the element.
        const auto action = actions().find(trimmed(e.at(kField)));
        if (action != actions().end())
            g->slot(screen::cargo::kValue) = block_of([e, act = action->second](Args) {
                act(e);
                return Value();
            });
        fields.push(g->self());
    }
    // Gets are read modally only when the fourth argument allows it and at least one get exists;
    // the callback's result is always NIL.
    if (arg(a, 3).logical_or(true) && fields.size() > 0) screen::READMODAL(fields, 0, 0, {}, true);
    return {};
}

}  // namespace

// ---- Checks

bool required(const Value& e, const std::string& message) { return !element_text(e).empty() || refuse(message); }

// Whether another record of the area than the one edited has the key in the order (mode 1: a record being
// added, so any record).
bool taken(const char* alias, int order, const std::string& key, int mode) {
    // The area's order is switched for the scan, while KeepPlace holds the record being edited so
    // it can be told apart.
    dbf::AreaScope in(area(alias));
    KeepPlace keep;
    dbf::set_order(order);
    // A soft seek, then a walk over every key that starts with key. This is a prefix match, so
    // "AB" also counts a record keyed "ABC". keep.at_end() means no record is being edited, so any
    // match counts.
    for (dbf::seek(Value(key), true); !dbf::eof() && dbf::key_value().starts_with(key); dbf::skip())
        if (mode == 1 || keep.at_end() || dbf::recno() != keep.recno()) return true;
    return false;
}

// Whether another record with the key (seek prefix in the order) has the number in a field.
bool number_taken(const char* alias, int order, const std::string& prefix, const char* field, double n, int mode) {
    dbf::AreaScope in(area(alias));
    KeepPlace keep;
    dbf::set_order(order);
    for (dbf::seek(Value(prefix), true); !dbf::eof() && dbf::key_value().starts_with(prefix); dbf::skip())
        if (dbf::get(field).num_or(0) == n && (mode == 1 || keep.at_end() || dbf::recno() != keep.recno()))
            return true;
    return false;
}

bool valid_index(const Value& e, const std::string& starter) {
    const std::string name = element_text(e);
    // An empty name passes. Otherwise the name must resolve as an algorithm path with .NTX, or the
    // refusal names the starter and the name.
    if (name.empty() || algorithm_path(name, ".NTX")) return true;
    return refuse(path_refusal(starter, name));
}

// A file chosen for a path field, kept only when one was chosen.
void choose_file(const Value& e, const char* mask) {
    // An empty answer (nothing chosen) leaves the element as it was; a chosen name is stored in
    // upper case.
    const std::string chosen = screen::SZPERACZ(Value(mask));
    if (!chosen.empty()) set_element(e, text::upper(chosen));
}

std::string table_directory(const std::string& table) {
    const std::optional<std::string> path = table.empty() ? std::nullopt : algorithm_path(table, ".DBF");
    if (!path) return {};
    // Keeps the path up to and including its last backslash. With no backslash, npos+1 wraps to 0,
    // dir is empty and fails the directory test.
    const std::string dir = path->substr(0, path->find_last_of('\\') + 1);
    std::error_code ec;
    // The error_code overload makes a missing or unreadable directory give an empty result instead
    // of an exception.
    return std::filesystem::is_directory(os::to_host(dir), ec) ? dir : std::string();
}

void choose_index(const Value& e, const char* table_field) {
    // The table name comes from another element of the buffer in the active get's cargo. The
    // browse opens in that table's directory when it exists, and at the browser's default
    // otherwise.
    const std::string table = element_text(element_named(call_by_name("GETCARGO"), table_field));
    const std::string dir = table_directory(table);
    const std::string chosen = screen::SZPERACZ(Value("*.NTX"), dir.empty() ? Value() : Value(dir));
    if (!chosen.empty()) set_element(e, text::upper(chosen));
}

// The "Struktura" browse of a field list: the chosen name, empty on Esc.
std::string choose_field(const dbf::Structure& fields) {
    if (fields.empty()) return {};
    Value rows = Value::make_array();
    for (const dbf::FieldDef& f : fields)
        rows.push(Value::make_array({Value(fitted(f.name, 10)), Value(std::string(1, f.type)),
                                     Value(static_cast<double>(f.len)), Value(static_cast<double>(f.dec))}));
    const Value columns = Value::make_array({Value::make_array({Value("Nazwa     "), Value(1)}),
                                             Value::make_array({Value("Typ"), Value(2)}),
                                             Value::make_array({Value("Dlugość"), Value(3), Value("9999")}),
                                             Value::make_array({Value("Dz."), Value(4), Value("99")})});
    // The browse answers a 1-based row and 0 or less on Esc; row 2 gives fields[1].
    const int chosen = screen::KORAABROWSE(-1, -1, -1, -1, columns, Value(), Value("Struktura"), rows);
    return chosen > 0 ? fields[static_cast<size_t>(chosen - 1)].name : std::string();
}

namespace {

// ---- Frames

void draw_frames(bool header_active, int header_bottom, int lines_top) {
    // Frames without a fill: they are redrawn over what the parts show.
    const term::Attr attr = term::standard();
    const std::string_view single = term::kSingleFrame.substr(0, 8), twin = term::kDoubleFrame.substr(0, 8);
    // The active part gets the double frame. The header box runs from row 3 to header_bottom and
    // the lines box from lines_top to 23, both across all 80 columns.
    term::box(3, 0, header_bottom, 79, header_active ? twin : single, attr);
    term::box(lines_top, 0, 23, 79, header_active ? single : twin, attr);
}

// The form's bar without the entries the form does not offer, and without writing ones below the administrator.
void trim_bar() {
    // Runs on each open of the header area. Entries 1, 7 and 8 are always removed; 4 to 6 are
    // removed only without user right 0.
    for (int n : {1, 7, 8}) call_by_name("DELMENU", Value(n));
    if (!startup::USER_RIGHT(0))
        for (int n : {4, 5, 6}) call_by_name("DELMENU", Value(n));
}

}  // namespace

// The lines part shown again from its first record, whichever part is active.
void lines_from_first(int lines_area) {
    const bool lines = dbf::select() == lines_area;
    // F_DPHOME acts on the active part, so when the header is active the form switches to the
    // lines and back, leaving the header active again.
    if (!lines) call_by_name("F_SWITCH");
    call_by_name("F_DPHOME");
    if (!lines) call_by_name("F_SWITCH");
}

// The engine's delete replaced: a record removed with what hangs on it, as one unit; the form stays on the next
// record of its scope (or the previous one).
bool delete_current(const std::function<bool()>& ask, const std::function<bool()>& remove) {
    // Nothing happens at end of file or when the question is declined.
    if (dbf::eof() || !ask()) return false;
    const uint32_t rec = dbf::recno();
    // The next record of the scope is found before removal, while the current record still stands.
    // F_SKIP answers how far it moved, so 1 means a next record exists.
    const uint32_t next = call_by_name("F_SKIP", Value(1)).num_or(0) == 1 ? dbf::recno() : 0;
    dbf::go_to(rec);
    if (!remove()) {
        // On failure the form stays on the record.
        dbf::go_to(rec);
        return false;
    }
    if (next) {
        dbf::go_to(next);
    } else {
        dbf::go_to(rec);
        // Without a next record the previous one is taken. When none exists either, skipping past
        // the last record leaves the area at end of file, an empty scope.
        if (call_by_name("F_SKIP", Value(-1)).num_or(0) != -1) {
            dbf::go_bottom();
            dbf::skip();
        }
    }
    return true;
}

// Only button 1 (Kasowanie) deletes; any other answer declines.
bool ask_plain_delete() { return alert("", {"Kasowanie", "Rezygnacja"}) == 1; }

namespace {

void set_flag(Args a, size_t i, bool v) {
    // Flags go back through the engine's argument slots; a shorter call leaves them unset.
    if (a.size() > i) a[i] = Value(v);
}

// Ten help ids per form, each the prefix plus a suffix in this fixed order.
std::vector<Value> help_ids(const char* prefix) {
    std::vector<Value> ids;
    for (const char* suffix : {"SZUKAJ", "NASTEP", "POPRZED", "DOPISZ", "AKTUAL", "KASUJ", "ROZNE", "WYDRUK",
                               "KAS_RR", "ZAKONCZ"})
        ids.emplace_back(std::string(prefix) + suffix);
    return ids;
}

}  // namespace

// The relation and action texts of the lists.
std::string relation_text(const std::string& code) {
    static const std::map<std::string, std::string> texts{
        {"W", "dbEvalWhile"}, {"F", "dbEvalFor  "}, {"S", "dbSeek     "}, {"A", "dbStatic   "}};
    const auto it = texts.find(code);
    // Each text is 11 columns; an unknown or empty code gives 11 spaces. A trailing space follows,
    // so list columns stay aligned.
    return (it == texts.end() ? std::string(11, ' ') : it->second) + " ";
}
std::string action_text(const std::string& code) {
    static const std::map<std::string, std::string> texts{
        {"T", "Twórz     "}, {"D", "Dopisz    "}, {"A", "Aktualizuj"}, {"K", "Kasuj     "}};
    const auto it = texts.find(code);
    // Each text is 10 columns; an unknown code gives 10 spaces, followed by one space.
    return (it == texts.end() ? std::string(10, ' ') : it->second) + " ";
}

// A choice among coded options for a one-letter field.
void choose_code(const Value& e, const std::vector<std::pair<std::string, std::string>>& options) {
    std::vector<std::string> items;
    // The list opens on the field's current code, or on the first entry when the field holds none
    // of them.
    int current = 1;
    for (size_t i = 0; i < options.size(); ++i) {
        items.push_back(options[i].first + " " + options[i].second);
        if (options[i].first == element_text(e)) current = static_cast<int>(i) + 1;
    }
    // pick_list answers a 1-based index; 0 or less keeps the field as it was.
    const int chosen = screen::pick_list(8, 30, items, current, "S Opis");
    if (chosen > 0) set_element(e, options[static_cast<size_t>(chosen - 1)].first);
}

// The same codes relation_text and action_text know; these lists feed both choose_code and one_of.
const std::vector<std::pair<std::string, std::string>> kRelations{
    {"W", "dbEvalWhile"}, {"F", "dbEvalFor"}, {"S", "dbSeek"}, {"A", "dbStatic"}};
const std::vector<std::pair<std::string, std::string>> kActions{
    {"T", "Twórz"}, {"D", "Dopisz"}, {"A", "Aktualizuj"}, {"K", "Kasuj"}};

bool one_of(const Value& e, const std::vector<std::pair<std::string, std::string>>& options) {
    const std::string code = element_text(e);
    for (const auto& o : options)
        if (o.first == code) return true;
    std::string list;
    // For kRelations the message becomes "Dozwolone wartości:;W dbEvalWhile, F dbEvalFor, S
    // dbSeek, A dbStatic".
    for (const auto& o : options) list += (list.empty() ? "" : ", ") + o.first + " " + o.second;
    return refuse("Dozwolone wartości:;" + list);
}

// ---- What both forms share

// The highest field number of a record definition's field algorithms (0 when it has none).
double last_field_number(const std::string& prefix) {
    dbf::AreaScope in(area("DA"));
    KeepPlace keep;
    dbf::set_order(1);
    double last = 0;
    // Walks every DA record in order 1 whose key starts with the prefix and keeps the largest
    // NRKOL; a non-number counts as 0.
    for (dbf::seek(Value(prefix), true); !dbf::eof() && dbf::key_value().starts_with(prefix); dbf::skip())
        last = std::max(last, dbf::get("NRKOL").num_or(0));
    return last;
}

void add_keys(std::initializer_list<HotKey> keys) {
    // Each hot key's action is wrapped as a block returning NIL; label, level and condition pass
    // through unchanged.
    for (const HotKey& k : keys)
        screen::HKEYADD(Value(k.key), block_of([run = k.run](Args) {
                            run();
                            return Value();
                        }),
                        Value(k.label), Value(k.level), k.condition);
}

void run_definition_form(const DefinitionForm& f) {
    // The header frame ends one row under the header part and the lines frame starts right under
    // it: header_bottom 8 gives a header frame ending at row 9 and a lines frame starting at row
    // 10.
    const int header_area = f.header_area, frame_bottom = f.header_bottom + 1, frame_top = f.header_bottom + 2;
    screen::BLCHANGE(kOpOpen, {}, block_of([header_area](Args a) {
                         // Selects the area being opened and its first order. Only the header area
                         // clears the form's screen, turns refresh on and trims the bar.
                         dbf::select(static_cast<int>(arg(a, 0).num_or(0)));
                         dbf::set_order(1);
                         if (dbf::select() == header_area) {
                             term::clear_region(3, 0, 23, 79);
                             call_by_name("SETREFRESH", Value(true));
                             trim_bar();
                         }
                         set_flag(a, 2, true);
                         return Value(true);
                     }),
                     {});
    screen::BLCHANGE(kOpAssign, block_of([buffer = f.buffer](Args a) {
                         // Hands the engine the form's element buffer through the second argument,
                         // built by buffer() from the first argument (true when absent).
                         if (a.size() > 1) a[1] = buffer(arg(a, 0).logical_or(true));
                         return Value();
                     }),
                     {}, {});
    screen::BLCHANGE(kOpDraw, {}, block_of([draw = f.draw, header_area, frame_bottom, frame_top](Args a) {
                         // The form's own texts are drawn first, then the frames over them, then
                         // the engine's default drawing.
                         draw();
                         draw_frames(dbf::select() == header_area, frame_bottom, frame_top);
                         return call_by_name("F_FRMDRAW", arg(a, 0), arg(a, 1));
                     }),
                     {});
    screen::BLCHANGE(kOpGet, block_of([preset = f.preset](Args a) {
                         // Only mode 1, adding, blanks the buffer and lets preset fill in
                         // defaults; editing keeps the record's values.
                         if (arg(a, 2).num_or(0) != 1) return Value();
                         blank_elements(arg(a, 3));
                         preset(arg(a, 0).logical_or(true), arg(a, 3));
                         return Value();
                     }),
                     block_of(&form_get), {});
    screen::BLCHANGE(kOpDele, {}, block_of([remove = f.remove, header_area](Args a) {
                         // remove is told whether the header part is current; its result is both
                         // the engine's flag and the answer.
                         const bool done = remove(dbf::select() == header_area);
                         set_flag(a, 1, done);
                         return Value(done);
                     }),
                     {});
    // The tables stay open: the editors close them when the group is left.
    screen::BLCHANGE(kOpClose, {}, block_of([](Args a) {
                         set_flag(a, 1, true);
                         return Value(true);
                     }),
                     {});
    screen::BLCHANGE(kOpSwitch, {}, {}, block_of([frame_bottom, frame_top](Args a) {
                         // The part active before the switch is in the first argument.
                         draw_frames(!arg(a, 0).logical_or(true), frame_bottom, frame_top);
                         return Value();
                     }));
    // NFORM takes 24 positional arguments, and slots not set stay NIL. The header part spans rows
    // 4 to header_bottom and the lines part lines_top to 22, both columns 1 to 77, inside the
    // frames drawn above.
    std::vector<Value> args(24);
    args[0] = Value(4), args[1] = Value(1), args[2] = Value(f.header_bottom), args[3] = Value(77);
    args[4] = Value(f.header_area), args[5] = Value(1), args[6] = f.header_scope, args[8] = Value(0);
    args[9] = Value::make_array(help_ids(f.help_prefix));
    args[10] = Value(false);
    args[11] = Value(f.lines_top), args[12] = Value(1), args[13] = Value(22), args[14] = Value(77);
    args[15] = Value(f.lines_area), args[16] = Value(1), args[17] = f.lines_scope;
    args[19] = Value(1), args[20] = Value(true), args[21] = Value(0);
    screen::NFORM(args);
    // The key actions belong to this run only.
    actions().clear();
}

}  // namespace vk::documents
