#include "documents/algorithm_editors.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "documents/algorithm_definitions.h"
#include "documents/posting_generator.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/value/date.h"
#include "platform/vars/variables.h"
#include "screen/browse.h"
#include "screen/choice.h"
#include "screen/file_fields.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/record_form.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::documents {

namespace {

using startup::alert;

// Slots of a form element (1-based).
constexpr size_t kValue = 1, kDisplay = 2, kPrompt = 4, kPicture = 5, kRow = 6, kCol = 7, kField = 8, kValid = 9,
                 kWhen = 10;

// Form operations replaced here.
constexpr int kOpOpen = 1, kOpAssign = 2, kOpDraw = 6, kOpGet = 9, kOpDele = 15, kOpClose = 19, kOpSwitch = 21;

// Keys.
constexpr int kF5 = -4, kF6 = -5, kF7 = -6, kF8 = -7, kF9 = -8, kCtrlF3 = -22, kCtrlF4 = -23, kAltF3 = -32,
              kAltF4 = -33, kAltF8 = -37;

// What may only the administrator do: write definitions or run an algorithm (an algorithm reads and writes any
// table of the data set).
constexpr int kWriteLevel = 0;
constexpr int kReadLevel = 5;

const char* const kNoClip = "Brak danych so wklejenie lub błędna struktura danych.";
const char* const kNoClipAlgorithm = "Brak danych do wklejenie lub błędna struktura danych.";

std::string padded(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}
std::string last_chars(const std::string& s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; }

int area(const char* alias) { return dbf::area_of(alias); }
Value field_of(const char* alias, const char* field) {
    const int a = area(alias);
    if (!a) return Value();
    dbf::AreaScope in(a);
    return dbf::eof() ? Value() : dbf::get(field);
}
std::string text_of(const char* alias, const char* field) { return trimmed(field_of(alias, field)); }

// ---- Elements

using Check = std::function<bool(const Value& element, int mode)>;

Value check_block(Check check) {
    return block_of([check = std::move(check)](Args a) {
        return Value(check(arg(a, 0), static_cast<int>(arg(a, 1).num_or(2))));
    });
}

// An element of a part: its field (empty for one only shown), place, prompt and picture; the text shown (NIL:
// the value), the check on leaving and the condition for entering it.
Value element(const char* field, int row, int col, const std::string& prompt, const std::string& picture,
              std::function<std::string()> shown = {}, Check valid = {}, Check when = {}) {
    Value display;
    if (shown) display = block_of([shown = std::move(shown)](Args) { return Value(shown()); });
    return Value::make_array({Value(), display, Value(), Value(prompt), Value(picture), Value(row), Value(col),
                              Value(field), valid ? check_block(std::move(valid)) : Value(),
                              when ? check_block(std::move(when)) : Value()});
}
// A field written with the record but not shown.
Value hidden(const char* field) { return element(field, 0, 0, "", ""); }

Value element_named(const Value& buffer, const char* field) {
    if (!buffer.is_array()) return Value();
    for (const Value& e : *buffer.array())
        if (e.is_array() && e.size() >= kField && trimmed(e.at(kField)) == field) return e;
    return Value();
}
std::string element_text(const Value& e) { return e.is_array() ? trimmed(e.at(kValue)) : std::string(); }
void set_element(const Value& e, const std::string& text) {
    if (!e.is_array()) return;
    const size_t width = std::max(e.at(kValue).text_or().size(), text.size());
    e.at(kValue) = Value(padded(text, width));
}

// A record being added starts blank (the engine hands over the current record's values).
void blank_elements(const Value& buffer) {
    if (!buffer.is_array()) return;
    for (const Value& e : *buffer.array()) {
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

// The text a header field shows: its first characters, as many as its picture shows.
std::function<std::string()> shown_first(const char* alias, const char* field, size_t n) {
    return [alias, field, n] { return padded(text_of(alias, field).substr(0, n), n); };
}

// The key actions (Tab) of the elements of the running forms, by field name.
std::map<std::string, std::function<void(const Value& element)>>& actions() {
    static std::map<std::string, std::function<void(const Value&)>> a;
    return a;
}

// The get of a part: the shown elements read as fields, each with its check, its entry condition and its key
// action.
Value form_get(Args a) {
    const int row = std::max(0, static_cast<int>(arg(a, 0).num_or(0)));
    const Value mode = arg(a, 1);
    const Value buffer = arg(a, 2);
    if (!buffer.is_array()) return {};
    Value fields = Value::make_array();
    for (const Value& e : *buffer.array()) {
        if (!e.is_array() || e.size() < kWhen || !e.at(kCol).is_number() || e.at(kCol).num() <= 0) continue;
        const Value value = block_of([e](Args b) {
            if (!b.empty()) e.at(kValue) = b[0];
            return e.at(kValue);
        });
        auto wrap = [e, mode](size_t slot) {
            return block_of([e, mode, slot](Args) {
                const Value& cb = e.at(slot);
                if (!cb.is_block()) return Value(true);
                std::vector<Value> args{e, mode};
                return Value(expr::eval_block(cb, Args(args)).logical_or(true));
            });
        };
        const int col = static_cast<int>(e.at(kCol).num()) + static_cast<int>(e.at(kPrompt).text_or().size());
        const screen::GetRef g = screen::ALERTGET(value, trimmed(e.at(kField)), e.at(kPicture).text_or(), wrap(kWhen),
                                                  wrap(kValid), {}, {}, {}, {},
                                                  row + static_cast<int>(e.at(kRow).num_or(0)), col);
        const auto action = actions().find(trimmed(e.at(kField)));
        if (action != actions().end())
            g->slot(screen::cargo::kValue) = block_of([e, act = action->second](Args) {
                act(e);
                return Value();
            });
        fields.push(g->self());
    }
    if (arg(a, 3).logical_or(true) && fields.size() > 0) screen::READMODAL(fields, 0, 0, {}, true);
    return {};
}

// A position in the current area kept while it is looked around in: order, record, and the end of file.
class KeepPlace {
public:
    KeepPlace() : order_(dbf::order()), rec_(dbf::recno()), at_end_(dbf::eof()) {}
    ~KeepPlace() {
        dbf::set_order(order_);
        if (at_end_) {
            dbf::go_bottom();
            dbf::skip();
        } else {
            dbf::go_to(rec_);
        }
    }
    KeepPlace(const KeepPlace&) = delete;
    KeepPlace& operator=(const KeepPlace&) = delete;
    uint32_t recno() const { return rec_; }
    bool at_end() const { return at_end_; }

private:
    int order_;
    uint32_t rec_;
    bool at_end_;
};

// ---- Checks

bool refuse(const std::string& message) {
    alert(message);
    return false;
}

bool required(const Value& e, const std::string& message) { return !element_text(e).empty() || refuse(message); }

// Whether another record of the area than the one edited has the key in the order (mode 1: a record being
// added, so any record).
bool taken(const char* alias, int order, const std::string& key, int mode) {
    dbf::AreaScope in(area(alias));
    KeepPlace keep;
    dbf::set_order(order);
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
    if (name.empty() || algorithm_path(name, ".NTX")) return true;
    return refuse(path_refusal(starter, name));
}

// A file chosen for a path field, kept only when one was chosen.
void choose_file(const Value& e, const char* mask) {
    const std::string chosen = screen::SZPERACZ(Value(mask));
    if (!chosen.empty()) set_element(e, text::upper(chosen));
}

// The "Struktura" browse of a field list: the chosen name, empty on Esc.
std::string choose_field(const dbf::Structure& fields) {
    if (fields.empty()) return {};
    Value rows = Value::make_array();
    for (const dbf::FieldDef& f : fields)
        rows.push(Value::make_array({Value(padded(f.name, 10)), Value(std::string(1, f.type)),
                                     Value(static_cast<double>(f.len)), Value(static_cast<double>(f.dec))}));
    const Value columns = Value::make_array({Value::make_array({Value("Nazwa     "), Value(1)}),
                                             Value::make_array({Value("Typ"), Value(2)}),
                                             Value::make_array({Value("Dlugość"), Value(3), Value("9999")}),
                                             Value::make_array({Value("Dz."), Value(4), Value("99")})});
    const int chosen = screen::KORAABROWSE(-1, -1, -1, -1, columns, Value(), Value("Struktura"), rows);
    return chosen > 0 ? fields[static_cast<size_t>(chosen - 1)].name : std::string();
}

// ---- Frames

void draw_frames(bool header_active, int header_bottom, int lines_top) {
    // Frames without a fill: they are redrawn over what the parts show.
    const term::Attr attr = term::standard();
    const std::string_view single = term::kSingleFrame.substr(0, 8), twin = term::kDoubleFrame.substr(0, 8);
    term::box(3, 0, header_bottom, 79, header_active ? twin : single, attr);
    term::box(lines_top, 0, 23, 79, header_active ? single : twin, attr);
}

// The form's bar without the entries the form does not offer, and without writing ones below the administrator.
void trim_bar() {
    for (int n : {1, 7, 8}) call_by_name("DELMENU", Value(n));
    if (!startup::USER_RIGHT(0))
        for (int n : {4, 5, 6}) call_by_name("DELMENU", Value(n));
}

// The lines part shown again from its first record, whichever part is active.
void lines_from_first(int lines_area) {
    const bool lines = dbf::select() == lines_area;
    if (!lines) call_by_name("F_SWITCH");
    call_by_name("F_DPHOME");
    if (!lines) call_by_name("F_SWITCH");
}

// The engine's delete replaced: a record removed with what hangs on it, as one unit; the form stays on the next
// record of its scope (or the previous one).
bool delete_current(const std::function<bool()>& ask, const std::function<bool()>& remove) {
    if (dbf::eof() || !ask()) return false;
    const uint32_t rec = dbf::recno();
    const uint32_t next = call_by_name("F_SKIP", Value(1)).num_or(0) == 1 ? dbf::recno() : 0;
    dbf::go_to(rec);
    if (!remove()) {
        dbf::go_to(rec);
        return false;
    }
    if (next) {
        dbf::go_to(next);
    } else {
        dbf::go_to(rec);
        if (call_by_name("F_SKIP", Value(-1)).num_or(0) != -1) {
            dbf::go_bottom();
            dbf::skip();
        }
    }
    return true;
}

bool ask_plain_delete() { return alert("", {"Kasowanie", "Rezygnacja"}) == 1; }

// The current record alone, blanked and marked deleted under its lock.
bool delete_field_row() {
    if (!tables::LOCKREC(true, true)) return false;
    tables::CZYSCREK();
    dbf::delete_record();
    dbf::commit();
    dbf::unlock_record(dbf::recno());
    return true;
}

void set_flag(Args a, size_t i, bool v) {
    if (a.size() > i) a[i] = Value(v);
}

std::vector<Value> help_ids(const char* prefix) {
    std::vector<Value> ids;
    for (const char* suffix : {"SZUKAJ", "NASTEP", "POPRZED", "DOPISZ", "AKTUAL", "KASUJ", "ROZNE", "WYDRUK",
                               "KAS_RR", "ZAKONCZ"})
        ids.emplace_back(std::string(prefix) + suffix);
    return ids;
}

// The relation and action texts of the lists.
std::string relation_text(const std::string& code) {
    static const std::map<std::string, std::string> texts{
        {"W", "dbEvalWhile"}, {"F", "dbEvalFor  "}, {"S", "dbSeek     "}, {"A", "dbStatic   "}};
    const auto it = texts.find(code);
    return (it == texts.end() ? std::string(11, ' ') : it->second) + " ";
}
std::string action_text(const std::string& code) {
    static const std::map<std::string, std::string> texts{
        {"T", "Twórz     "}, {"D", "Dopisz    "}, {"A", "Aktualizuj"}, {"K", "Kasuj     "}};
    const auto it = texts.find(code);
    return (it == texts.end() ? std::string(10, ' ') : it->second) + " ";
}

// A choice among coded options for a one-letter field.
void choose_code(const Value& e, const std::vector<std::pair<std::string, std::string>>& options) {
    std::vector<std::string> items;
    int current = 1;
    for (size_t i = 0; i < options.size(); ++i) {
        items.push_back(options[i].first + " " + options[i].second);
        if (options[i].first == element_text(e)) current = static_cast<int>(i) + 1;
    }
    const int chosen = screen::pick_list(8, 30, items, current, "S Opis");
    if (chosen > 0) set_element(e, options[static_cast<size_t>(chosen - 1)].first);
}

const std::vector<std::pair<std::string, std::string>> kRelations{
    {"W", "dbEvalWhile"}, {"F", "dbEvalFor"}, {"S", "dbSeek"}, {"A", "dbStatic"}};
const std::vector<std::pair<std::string, std::string>> kActions{
    {"T", "Twórz"}, {"D", "Dopisz"}, {"A", "Aktualizuj"}, {"K", "Kasuj"}};

bool one_of(const Value& e, const std::vector<std::pair<std::string, std::string>>& options) {
    const std::string code = element_text(e);
    for (const auto& o : options)
        if (o.first == code) return true;
    std::string list;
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
    for (dbf::seek(Value(prefix), true); !dbf::eof() && dbf::key_value().starts_with(prefix); dbf::skip())
        last = std::max(last, dbf::get("NRKOL").num_or(0));
    return last;
}

// One of the two forms: its parts (the header a single record, the lines a list under it), what each part's
// elements are, how the form is drawn, what a new record starts with and how a record is deleted.
struct DefinitionForm {
    int header_area = 0, lines_area = 0;
    int header_bottom = 0;  // last row of the header part; its frame closes on the next row
    int lines_top = 0;      // first row of the lines; the frame, headings and divider stand above it
    Value header_scope, lines_scope;
    const char* help_prefix = "";
    std::function<Value(bool header)> buffer;
    std::function<void()> draw;
    std::function<void(bool header, const Value& buffer)> preset;  // a record being added
    std::function<bool(bool header)> remove;                        // the current record and what hangs on it
};

// The hot keys of a form: {key, label, rights level, condition (NIL: always), what it does}.
struct HotKey {
    int key;
    const char* label;
    int level;
    Value condition;
    std::function<void()> run;
};
void add_keys(std::initializer_list<HotKey> keys) {
    for (const HotKey& k : keys)
        screen::HKEYADD(Value(k.key), block_of([run = k.run](Args) {
                            run();
                            return Value();
                        }),
                        Value(k.label), Value(k.level), k.condition);
}

void run_definition_form(const DefinitionForm& f) {
    const int header_area = f.header_area, frame_bottom = f.header_bottom + 1, frame_top = f.header_bottom + 2;
    screen::BLCHANGE(kOpOpen, {}, block_of([header_area](Args a) {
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
                         if (a.size() > 1) a[1] = buffer(arg(a, 0).logical_or(true));
                         return Value();
                     }),
                     {}, {});
    screen::BLCHANGE(kOpDraw, {}, block_of([draw = f.draw, header_area, frame_bottom, frame_top](Args a) {
                         draw();
                         draw_frames(dbf::select() == header_area, frame_bottom, frame_top);
                         return call_by_name("F_FRMDRAW", arg(a, 0), arg(a, 1));
                     }),
                     {});
    screen::BLCHANGE(kOpGet, block_of([preset = f.preset](Args a) {
                         if (arg(a, 2).num_or(0) != 1) return Value();
                         blank_elements(arg(a, 3));
                         preset(arg(a, 0).logical_or(true), arg(a, 3));
                         return Value();
                     }),
                     block_of(&form_get), {});
    screen::BLCHANGE(kOpDele, {}, block_of([remove = f.remove, header_area](Args a) {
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
    std::vector<Value> args(24);
    args[0] = Value(4), args[1] = Value(1), args[2] = Value(f.header_bottom), args[3] = Value(77);
    args[4] = Value(f.header_area), args[5] = Value(1), args[6] = f.header_scope, args[8] = Value(0);
    args[9] = Value::make_array(help_ids(f.help_prefix));
    args[10] = Value(false);
    args[11] = Value(f.lines_top), args[12] = Value(1), args[13] = Value(22), args[14] = Value(77);
    args[15] = Value(f.lines_area), args[16] = Value(1), args[17] = f.lines_scope;
    args[19] = Value(1), args[20] = Value(true), args[21] = Value(0);
    screen::NFORM(args);
    actions().clear();
}

// ---- The algorithm form

std::string current_starter() { return text_of("DS", "STARTER"); }

Value algorithm_buffer(bool header) {
    if (header)
        return Value::make_array(
            {element("STARTER", 4, 1, "      Symbol operacji: ", "@!S55", shown_first("DS", "STARTER", 55),
                     [](const Value& e, int mode) {
                         if (!required(e, "Symbol operacji musi być wypełniony.")) return false;
                         return !taken("DS", 1, starter_key(element_text(e)), mode) ||
                                refuse("Algorytm o symbolu " + element_text(e) + " już istnieje.");
                     },
                     [](const Value&, int mode) { return mode == 1; }),
             element("OPIS", 5, 1, "                 Opis: ", "@!S55", shown_first("DS", "OPIS", 55)),
             element("IDTABMAIN", 6, 1, "Ident.tab.podstawowej: ", "@!S55", shown_first("DS", "IDTABMAIN", 55)),
             element("TABMAIN", 7, 1, "    Tabela podstawowa: ", "@!S55", shown_first("DS", "TABMAIN", 55),
                     [](const Value& e, int) {
                         return VALTAB(element_text(e), false, current_starter()).has_value();
                     }),
             element("WARUNEK", 8, 1, "              Warunek: ", "@!S55", shown_first("DS", "WARUNEK", 55))});
    const auto shown_last = [](const char* field, size_t n) {
        return [field, n] { return last_chars(text_of("DT", field), n); };
    };
    return Value::make_array(
        {hidden("STARTER"),
         element("NRKOL", 0, 2, "", "999", {},
                 [](const Value& e, int mode) {
                     if (current_starter().empty()) return refuse("Najpierw należy zdefiniować algorytm.");
                     const double n = e.at(kValue).num_or(0);
                     if (n <= 0) return refuse("Numer kolejny musi być wypełniony.");
                     return !number_taken("DT", 2, starter_key(current_starter()), "NRKOL", n, mode) ||
                            refuse("Tabela wejściowa o tym numerze już istnieje.");
                 }),
         element("IDTABWE", 0, 6, "", "@!", {},
                 [](const Value& e, int mode) {
                     if (!required(e, "Identyfikator tabeli wejściowej musi być wypełniony.")) return false;
                     return !taken("DT", 2, input_key(current_starter(), element_text(e)), mode) ||
                            refuse("Tabela wejściowa o tym identyfikatorze już istnieje.");
                 },
                 [](const Value&, int mode) { return mode == 1; }),
         element("TABWE", 0, 12, "", "@!S16", shown_last("TABWE", 16),
                 [](const Value& e, int) { return VALTAB(element_text(e), true, current_starter()).has_value(); }),
         element("INDEKS", 0, 29, "", "@!S14", shown_last("INDEKS", 14),
                 [](const Value& e, int) { return valid_index(e, current_starter()); }),
         element("RELACJA", 0, 44, "", "@X", [] { return relation_text(text_of("DT", "RELACJA")); },
                 [](const Value& e, int) { return one_of(e, kRelations); }),
         element("SZUKAJ", 0, 56, "", "@!S10", shown_last("SZUKAJ", 10)),
         element("WYRAZENIE", 0, 68, "", "@!S10", shown_last("WYRAZENIE", 10))});
}

void algorithm_actions() {
    actions().clear();
    actions()["TABMAIN"] = [](const Value& e) { choose_file(e, "*.*"); };
    actions()["TABWE"] = [](const Value& e) { choose_file(e, "*.*"); };
    actions()["INDEKS"] = [](const Value& e) { choose_file(e, "*.NTX"); };
    actions()["RELACJA"] = [](const Value& e) { choose_code(e, kRelations); };
}

void draw_algorithm_form() {
    call_if_registered("RAMA0", Value("ALGORYTMY"), Value());
    term::write_at(11, 6, "Id.");
    term::write_at(11, 12, "Ścieżka i nazwa");
    term::write_at(11, 29, "Indeks");
    term::write_at(11, 44, "Relacja");
    term::write_at(11, 56, "Szukaj");
    term::write_at(12, 68, "Wyrażenie");
    term::write_at(13, 1, std::string(78, '\xC4'));
}

void change_identifier() {
    if (!area("DT") || text_of("DT", "IDTABWE").empty()) return;
    const std::string starter = current_starter(), old = text_of("DT", "IDTABWE");
    auto held = std::make_shared<Value>(Value(std::string(5, ' ')));
    startup::FieldLayout layout;
    layout.picture = "@!";
    layout.prompt = "Nowy identyfikator    : ";
    layout.post_block = block_of([held, starter](Args) {
        const std::string id = trimmed(*held);
        if (id.empty()) return Value(refuse("Identyfikator tabeli wejściowej musi być wypełniony."));
        return Value(!taken("DT", 2, input_key(starter, id), 1) ||
                     refuse("Tabela wejściowa o tym identyfikatorze już istnieje."));
    });
    Value fields = Value::make_array();
    fields.push(startup::alert_get(held, layout));
    if (startup::alert_form("Aktualny identyfikator: " + old + ";", fields) != 1 || trimmed(*held).empty()) return;
    if (change_input_identifier(starter, old, trimmed(*held))) lines_from_first(area("DT"));
}

void run_algorithm() {
    const std::string starter = current_starter();
    if (starter.empty()) return;
    VEKGEN(starter, !text_of("DS", "IDTABMAIN").empty(), true);
}

}  // namespace

bool ALGDEFDSDT() {
    const bool were_open = area("DS") && area("DT");
    if (!were_open) {
        for (const char* name : {"DS", "DT"})
            if (!area(name) && !tables::VEKOPEN(name, "A")) {
                tables::VEKCLOSE("DS");
                tables::VEKCLOSE("DT");
                return false;
            }
    }
    const int ds = area("DS"), dt = area("DT");
    auto& v = vars();
    const Value not_built = block_of([](Args) {
        call_if_registered("BRAK", {});
        return Value();
    });
    v.declare_private("CZYM_DRUK", not_built);
    v.declare_private("CZYM_PRZEG", not_built);
    const Value in_lines = block_of([dt](Args) { return Value(dbf::select() == dt); });
    add_keys({{kF5, "Wykonanie algorytmu", kWriteLevel, {}, &run_algorithm},
              {kF9, "Zmiana identyfikatora tabeli wejściowej", kWriteLevel, in_lines, &change_identifier}});
    algorithm_actions();

    DefinitionForm form;
    form.header_area = ds;
    form.lines_area = dt;
    form.header_bottom = 8;
    form.lines_top = 14;
    form.lines_scope = block_of([ds](Args) {
        dbf::AreaScope in(ds);
        return Value(dbf::eof() ? std::string("\x01") : starter_key(trimmed(dbf::get("STARTER"))));
    });
    form.help_prefix = "EWKS_";
    form.buffer = &algorithm_buffer;
    form.draw = &draw_algorithm_form;
    // A new input table belongs to the algorithm on the header.
    form.preset = [](bool header, const Value& buffer) {
        if (!header) set_element(element_named(buffer, "STARTER"), current_starter());
    };
    form.remove = [](bool header) {
        const std::string starter = current_starter(), input = text_of("DT", "IDTABWE");
        if (!header) return delete_current(&ask_plain_delete, [&] { return delete_input_table(starter, input); });
        return delete_current(
            [] {
                return alert("Uwaga ! Kasowanie pociągnie za sobą skasowanie wszystkich;"
                             "rekordów z tabel podrzędnych. To znaczy z:"
                             "-definicji tabel wejściowych;-definicji rekordów;-definicji algorytmów pól",
                             {"Rezygnacja", "Kasowanie"}) == 2;
            },
            [&] { return delete_algorithm(starter); });
    };
    run_definition_form(form);
    const int exit = screen::GETEXIT();
    if (exit == 0 || exit == 1) {
        tables::VEKCLOSE("DS");
        tables::VEKCLOSE("DT");
    }
    return true;
}

namespace {

// ---- The record form

std::string current_input() { return text_of("DT", "IDTABWE"); }
int current_record() { return static_cast<int>(field_of("DR", "REKORD").num_or(0)); }

// The table whose structure an output record takes: the output table, or for "T" the pattern while the output
// does not exist.
std::string output_structure_table() {
    const std::string output = text_of("DR", "TABWY"), pattern = text_of("DR", "TABWZOR");
    if (text_of("DR", "AKCJA") != "T" || pattern.empty()) return output;
    const std::optional<std::string> path = algorithm_path(output, ".DBF");
    std::error_code ec;
    return path && std::filesystem::exists(os::to_host(*path), ec) ? output : pattern;
}
dbf::Structure output_fields() { return table_fields(output_structure_table()); }
dbf::Structure input_fields() { return table_fields(text_of("DT", "TABWE")); }
dbf::Structure main_fields() { return table_fields(text_of("DS", "TABMAIN")); }

std::string record_action(const Value& buffer) { return element_text(element_named(buffer, "AKCJA")); }

Value record_buffer(bool header) {
    if (header) {
        Value buffer = Value::make_array();
        // The action as typed decides which fields are entered.
        auto action_is = [](std::vector<std::string> codes) {
            return [codes](const Value&, int) {
                const std::string a = record_action(call_by_name("GETCARGOP"));
                const std::string typed = record_action(call_by_name("GETCARGO"));
                const std::string now = typed.empty() ? a : typed;
                return std::find(codes.begin(), codes.end(), now) != codes.end();
            };
        };
        for (Value e :
             {hidden("STARTER"), hidden("IDTABWE"), hidden("TABWE"),
              element("", 4, 1, "    Tabela wejściowa: ", "@!", [] { return padded(last_chars(text_of("DT", "TABWE"), 50), 50); },
                      {}, [](const Value&, int) { return false; }),
              element("REKORD", 5, 1, "              Rekord: ", "999", {},
                      [](const Value& e, int mode) {
                          if (current_input().empty()) return refuse("Najpierw należy zdefiniować tabelę wejściową.");
                          const double n = e.at(kValue).num_or(0);
                          if (n <= 0) return refuse("Numer rekordu musi być wypełniony.");
                          return !taken("DR", 1, record_key(text_of("DT", "STARTER"), current_input(), static_cast<int>(n)),
                                        mode) ||
                                 refuse("Definicja rekordu o tym numerze już istnieje.");
                      }),
              element("AKCJA", 5, 30, "Akcja: ", "@X", [] { return action_text(text_of("DR", "AKCJA")); },
                      [](const Value& e, int) { return one_of(e, kActions); }),
              element("IDTABWY", 6, 1, "Ident.tab.wyjściowej: ", "@!"),
              element("TABWY", 6, 30, "Tabela wyjściowa: ", "@!S30", shown_first("DR", "TABWY", 30),
                      [](const Value& e, int) {
                          const bool creates = record_action(call_by_name("GETCARGO")) == "T";
                          return VALTAB(element_text(e), !creates, text_of("DT", "STARTER")).has_value();
                      }),
              element("TABWZOR", 7, 1, "     Tabela wzorcowa: ", "@!S55",
                      [] { return text_of("DR", "AKCJA") == "T" ? padded(text_of("DR", "TABWZOR"), 55) : std::string(55, ' '); },
                      [](const Value& e, int) {
                          const std::string output = element_text(element_named(call_by_name("GETCARGO"), "TABWY"));
                          if (!element_text(e).empty() && text::upper(element_text(e)) == text::upper(output))
                              return refuse("Ta sama tabela nie może pełnić roli wzorcowej i wyjściowej.");
                          return VALTAB(element_text(e), true, text_of("DT", "STARTER")).has_value();
                      },
                      action_is({"T"})),
              element("WARUNEK", 8, 1, "             Warunek: ", "@!S55", shown_first("DR", "WARUNEK", 55)),
              element("INDEKS", 9, 1, "Indeks: ", "@!S31",
                      [] {
                          const std::string a = text_of("DR", "AKCJA");
                          return a == "A" || a == "K" ? padded(last_chars(text_of("DR", "INDEKS"), 31), 31) : std::string(31, ' ');
                      },
                      [](const Value& e, int) { return valid_index(e, text_of("DT", "STARTER")); }, action_is({"A", "K"})),
              element("KLUCZ", 9, 40, "Klucz: ", "@!S31",
                      [] {
                          const std::string a = text_of("DR", "AKCJA");
                          return a == "A" || a == "K" ? padded(last_chars(text_of("DR", "KLUCZ"), 31), 31) : std::string(31, ' ');
                      },
                      {}, action_is({"A", "K"}))})
            buffer.push(e);
        return buffer;
    }
    const auto record_prefix = [] { return record_key(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record()); };
    return Value::make_array(
        {hidden("STARTER"), hidden("IDTABWE"), hidden("REKORD"),
         element("NRKOL", 0, 2, "", "999", {},
                 [record_prefix](const Value& e, int mode) {
                     if (text_of("DR", "STARTER").empty()) return refuse("Najpierw należy zdefiniować rekord.");
                     const double n = e.at(kValue).num_or(0);
                     if (n <= 0) return refuse("Numer pola musi być wypełniony.");
                     return !number_taken("DA", 1, record_prefix(), "NRKOL", n, mode) ||
                            refuse("Pole o tym numerze już istnieje.");
                 }),
         element("POLE", 0, 6, "", "@!S10", {},
                 [record_prefix](const Value& e, int mode) {
                     const std::string name = text::upper(element_text(e));
                     if (name.empty()) return refuse("Brak pola w tabeli wyjściowej");
                     if (taken("DA", 2, record_prefix() + padded(name, 10), mode))
                         return refuse("Algorytm tego pola jest już zdefiniowany.");
                     const dbf::Structure fields = output_fields();
                     return std::any_of(fields.begin(), fields.end(),
                                        [&](const dbf::FieldDef& f) { return text::upper(f.name) == name; }) ||
                            refuse("Brak pola w tabeli wyjściowej");
                 }),
         element("ALGORYTM", 0, 17, "", "@!S59", shown_first("DA", "ALGORYTM", 59))});
}

void record_actions() {
    actions().clear();
    actions()["AKCJA"] = [](const Value& e) { choose_code(e, kActions); };
    actions()["TABWY"] = [](const Value& e) { choose_file(e, "*.*"); };
    actions()["TABWZOR"] = [](const Value& e) { choose_file(e, "*.*"); };
    actions()["INDEKS"] = [](const Value& e) { choose_file(e, "*.NTX"); };
    actions()["POLE"] = [](const Value& e) {
        dbf::Structure fields = output_fields();
        if (fields.empty()) fields = main_fields();
        const std::string name = choose_field(fields);
        if (!name.empty()) set_element(e, name);
    };
    actions()["ALGORYTM"] = [](const Value& e) {
        dbf::Structure fields = input_fields();
        if (fields.empty()) fields = main_fields();
        const std::string name = choose_field(fields);
        if (!name.empty()) set_element(e, element_text(e) + "*" + name);
    };
}

void draw_record_form() {
    call_if_registered("RAMA0", Value("ALGORYTMY - REKORDY DLA TABELI WEJŚCIOWEJ"), Value());
    term::write_at(12, 2, "Nr");
    term::write_at(12, 6, "Pole");
    term::write_at(13, 17, "Algorytm");
    term::write_at(14, 1, std::string(78, '\xC4'));
}

void next_input_table(int direction) {
    const int dt = area("DT");
    if (!dt) return;
    {
        dbf::AreaScope in(dt);
        const std::string starter = starter_key(trimmed(dbf::get("STARTER")));
        const uint32_t rec = dbf::recno();
        dbf::skip(direction);
        if (dbf::eof() || dbf::bof() || starter_key(trimmed(dbf::get("STARTER"))) != starter) {
            dbf::go_to(rec);
            alert(direction > 0 ? "Definicja ostatniej tabeli wejściowej." : "Definicja pierwszej tabeli wejściowej.");
            return;
        }
    }
    call_by_name("F_DPHOME");
    lines_from_first(area("DA"));
}

// The field definition of the current line from the clipboard.
void paste(bool whole) {
    const Value clip = startup::CLIPPASTE();
    const size_t needed = whole ? 2 : 1;
    if (!clip.is_array() || clip.size() < needed) {
        alert(whole ? kNoClip : kNoClipAlgorithm);
        return;
    }
    if (text_of("DR", "STARTER").empty()) return;
    const std::string prefix = record_key(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record());
    const int da = area("DA");
    dbf::AreaScope in(da);
    // Only a line of the header's record is pasted over; a line of another record is never written.
    const bool has_line =
        !dbf::eof() && record_key(trimmed(dbf::get("STARTER")), trimmed(dbf::get("IDTABWE")),
                                  static_cast<int>(dbf::get("REKORD").num_or(0))) == prefix;
    if (has_line) {
        const bool filled = whole ? !trimmed(dbf::get("POLE")).empty() || !trimmed(dbf::get("ALGORYTM")).empty()
                                  : !trimmed(dbf::get("ALGORYTM")).empty();
        if (filled && alert(whole ? "Definicja pola nie jest pusta." : "Definicja algorytmu nie jest pusta.",
                            {"Wklejenie", "Rezygnacja"}) != 1)
            return;
        if (!tables::LOCKREC()) return;
    } else {
        if (!whole) return;
        const double last =
            last_field_number(record_key(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record()));
        if (!tables::ADDRECALL()) return;
        dbf::put("NRKOL", Value(last + 1));
    }
    auto item = [&](size_t n) { return clip.at(n).is_text() ? clip.at(n) : Value(""); };
    if (whole) {
        dbf::put("STARTER", field_of("DR", "STARTER"));
        dbf::put("IDTABWE", field_of("DR", "IDTABWE"));
        dbf::put("REKORD", field_of("DR", "REKORD"));
        dbf::put("POLE", item(1));
        dbf::put("ALGORYTM", item(2));
    } else {
        dbf::put("ALGORYTM", item(1));
    }
    dbf::commit();
    dbf::unlock_record(dbf::recno());
    lines_from_first(da);
}

void copy(bool whole) {
    if (dbf::eof()) return;
    Value items = Value::make_array();
    if (whole)
        for (const char* f : {"POLE", "ALGORYTM", "WARUNEK"}) items.push(dbf::get(f));
    else
        items.push(dbf::get("ALGORYTM"));
    startup::CLIPCOPY(items);
}

void generate_fields() {
    const dbf::Structure fields = output_fields();
    if (fields.empty()) {
        alert("Nie powiodło się otwarcie tabeli wyjściowej");
        return;
    }
    add_missing_fields(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record(), fields);
    lines_from_first(area("DA"));
}

void renumber() {
    renumber_fields(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record());
    lines_from_first(area("DA"));
}

// Checks the record's field algorithms (from the header) or the current one, with the output table open under
// its alias and current.
void check_algorithms(bool whole) {
    const std::string starter = text_of("DR", "STARTER"), output_alias = text_of("DR", "IDTABWY");
    const std::string input = text_of("DR", "IDTABWE");
    const int record = current_record();
    if (starter.empty()) return;
    std::vector<std::pair<std::string, std::string>> checks;
    {
        dbf::AreaScope in(area("DA"));
        KeepPlace keep;
        if (whole) {
            const std::string prefix = record_key(starter, input, record);
            for (dbf::seek(Value(prefix), true); !dbf::eof() && dbf::key_value().starts_with(prefix); dbf::skip())
                checks.emplace_back(trimmed(dbf::get("POLE")), trimmed(dbf::get("ALGORYTM")));
        } else if (!keep.at_end()) {
            checks.emplace_back(trimmed(dbf::get("POLE")), trimmed(dbf::get("ALGORYTM")));
        }
    }
    alert(whole ? "Kontrola całego rekordu." : "Kontrola pojedynczego algorytmu.");
    const int selected = dbf::select();
    int opened = 0;
    dbf::Structure fields;
    const std::optional<std::string> path = algorithm_path(output_structure_table(), ".DBF");
    if (!path) {
        alert(path_refusal(starter, output_structure_table()));
        return;
    }
    ErrorInfo failure;
    const bool ok = run_protected(
        [&] {
            if (const int open = output_alias.empty() ? 0 : area(output_alias.c_str())) {
                dbf::select(open);
            } else {
                dbf::select(dbf::first_free(300));
                opened = dbf::select();
                dbf::use(*path, dbf::OpenOptions{false, true, output_alias.empty() ? "WZOR" : output_alias});
            }
            fields = dbf::structure();
        },
        &failure);
    if (!ok) {
        if (opened) dbf::close(opened);
        dbf::select(selected);
        alert("Nie powiodło się otwarcie tabeli wyjściowej");
        return;
    }
    for (const auto& [field, expression] : checks) RACTRLFIELD(starter, field, expression, fields);
    if (opened) dbf::close(opened);
    dbf::select(selected);
    if (whole) alert("Koniec kontroli rekordu.");
}

// The index list of the output table: names changed, added and removed in the dialog until it is saved or left.
std::string ask_index_name(const std::string& current, const std::vector<std::string>& names) {
    auto held = std::make_shared<Value>(Value(padded(current, 12)));
    startup::FieldLayout layout;
    layout.picture = "@!";
    layout.prompt = "Nazwa zbioru indeksowego: ";
    layout.post_block = block_of([held, names, current](Args) {
        const std::string name = text::upper(trimmed(*held));
        if (name.empty()) return Value(true);
        for (const std::string& n : names)
            if (text::upper(n) == name && text::upper(n) != text::upper(current))
                return Value(refuse("Zdefiniowano już zbiór indeksowy o tej nazwie"));
        return Value(true);
    });
    const Value field = startup::alert_get(held, layout);
    // Tab: an index file of the output table's directory (the pattern's for "T"), taken by its name alone.
    if (const screen::GetRef g = screen::get_of(field))
        g->slot(screen::cargo::kValue) = block_of([held](Args) {
            const std::string table = text_of("DR", "AKCJA") == "T" ? text_of("DR", "TABWZOR") : text_of("DR", "TABWY");
            const std::optional<std::string> path = algorithm_path(table, ".DBF");
            const std::string dir = path ? path->substr(0, path->find_last_of('\\') + 1) : std::string();
            std::string chosen = screen::SZPERACZ(Value("*.NTX"), dir.empty() ? Value() : Value(dir));
            chosen = chosen.substr(chosen.find_last_of("\\/") + 1);
            chosen = chosen.substr(0, chosen.rfind('.'));
            if (!chosen.empty()) *held = Value(padded(text::upper(chosen), 12));
            return Value();
        });
    Value fields = Value::make_array();
    fields.push(field);
    if (startup::alert_form("Indeks: ", fields) != 1) return {};
    return text::upper(trimmed(*held));
}

void index_list() {
    const std::string starter = text_of("DR", "STARTER"), output = text_of("DR", "IDTABWY");
    if (starter.empty()) return;
    std::vector<std::string> names = output_indexes(starter, output);
    auto pick = [&]() -> int {
        if (names.empty()) return 0;
        return screen::pick_list(8, 30, names, 1, "Indeks: ");
    };
    for (;;) {
        std::string listed;
        for (const std::string& n : names) listed += ";" + n;
        const int choice =
            alert("Indeksy dla tabeli wyjściowej." + listed, {"  Zmiana ", "   Nowy  ", "Usunięcie", "  Zapis  "});
        if (choice == 0) return;
        if (choice == 1) {
            const int at = pick();
            if (at <= 0) continue;
            const std::string name = ask_index_name(names[static_cast<size_t>(at - 1)], names);
            if (!name.empty()) names[static_cast<size_t>(at - 1)] = name;
        } else if (choice == 2) {
            const std::string name = ask_index_name("", names);
            if (!name.empty()) names.push_back(name);
        } else if (choice == 3) {
            const int at = pick();
            if (at > 0) names.erase(names.begin() + at - 1);
        } else {
            save_output_indexes(starter, output, names);
            return;
        }
    }
}

}  // namespace

bool ALGDEFDRDA() {
    const int dt = area("DT");
    if (!dt) return false;
    std::vector<std::string> opened;
    for (const char* name : {"DR", "DA", "DI"}) {
        if (area(name)) continue;
        if (!tables::VEKOPEN(name, "A")) {
            for (const std::string& n : opened) tables::VEKCLOSE(n);
            return false;
        }
        opened.emplace_back(name);
    }
    const int dr = area("DR"), da = area("DA");
    const Value in_lines = block_of([da](Args) { return Value(dbf::select() == da); });
    const Value in_header = block_of([dr](Args) { return Value(dbf::select() == dr); });
    add_keys({
        {kF6, "Generowanie pól tabeli wyjściowej", kWriteLevel, {}, &generate_fields},
        {kF7, "Kontrola poprawności algorytmu", kReadLevel, {}, [dr] { check_algorithms(dbf::select() == dr); }},
        {kF8, "Następna tabela wejściowa", kReadLevel, in_header, [] { next_input_table(1); }},
        {kAltF8, "Poprzednia tabela wejściowa", kReadLevel, in_header, [] { next_input_table(-1); }},
        {kAltF3, "Kopiuj definicję pola", kReadLevel, in_lines, [] { copy(true); }},
        {kCtrlF3, "Wklej definicję pola", kWriteLevel, in_lines, [] { paste(true); }},
        {kAltF4, "Kopiuj algorytm", kReadLevel, in_lines, [] { copy(false); }},
        {kCtrlF4, "Wklej algorytm", kWriteLevel, in_lines, [] { paste(false); }},
        {kF5, "Przenumeruj numery pól", kWriteLevel, in_lines, &renumber},
        {kF9, "Definicja indeksów tabeli wyjściowej", kWriteLevel, {}, &index_list},
    });
    record_actions();

    DefinitionForm form;
    form.header_area = dr;
    form.lines_area = da;
    form.header_bottom = 9;
    form.lines_top = 15;
    form.header_scope = block_of([dt](Args) {
        dbf::AreaScope in(dt);
        return Value(dbf::eof() ? std::string("\x01")
                                : input_key(trimmed(dbf::get("STARTER")), trimmed(dbf::get("IDTABWE"))));
    });
    form.lines_scope = block_of([dr](Args) {
        dbf::AreaScope in(dr);
        return Value(dbf::eof() ? std::string("\x01")
                                : record_key(trimmed(dbf::get("STARTER")), trimmed(dbf::get("IDTABWE")),
                                             static_cast<int>(dbf::get("REKORD").num_or(0))));
    });
    form.help_prefix = "GENER_";
    form.buffer = &record_buffer;
    form.draw = &draw_record_form;
    // A new record definition belongs to the current input table, a new line to the header's record and takes
    // the next number.
    form.preset = [](bool header, const Value& buffer) {
        const char* owner = header ? "DT" : "DR";
        set_element(element_named(buffer, "STARTER"), text_of(owner, "STARTER"));
        set_element(element_named(buffer, "IDTABWE"), text_of(owner, "IDTABWE"));
        if (header) {
            set_element(element_named(buffer, "TABWE"), text_of("DT", "TABWE"));
            return;
        }
        element_named(buffer, "REKORD").at(kValue) = Value(static_cast<double>(current_record()));
        element_named(buffer, "NRKOL").at(kValue) =
            Value(last_field_number(record_key(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record())) + 1);
    };
    form.remove = [](bool header) {
        if (!header) return delete_current(&ask_plain_delete, [] { return delete_field_row(); });
        const std::string starter = text_of("DR", "STARTER"), input = text_of("DR", "IDTABWE");
        const int record = current_record();
        return delete_current(
            [] {
                return alert("Uwaga ! Kasowanie pociągnie za sobą skasowanie wszystkich;"
                             "rekordów z tabeli algorytmów pól.",
                             {"Rezygnacja", "Kasowanie"}) == 2;
            },
            [&] { return delete_record_definition(starter, input, record); });
    };
    run_definition_form(form);
    for (const char* name : {"DR", "DA", "DI"}) tables::VEKCLOSE(name);
    // "Zakończ" leaves the whole editor: the algorithm form's tables go too.
    if (screen::GETEXIT() == 0) {
        tables::VEKCLOSE("DS");
        tables::VEKCLOSE("DT");
    }
    return true;
}

void USTEWDALG() {
    screen::EWGRCLEAR();
    screen::EWGRADD(Value(-2), block_of([](Args) { return Value(ALGDEFDSDT()); }), Value("Algorytmy"));
    screen::EWGRADD(Value(-3), block_of([](Args) { return Value(ALGDEFDRDA()); }),
                    Value("Algorytmy-rekordy dla tabeli"));
}

void register_algorithm_editor_functions() {
    register_algorithm_definition_functions();
    register_function("USTEWDALG", &USTEWDALG);
    register_function("ALGDEFDSDT", &ALGDEFDSDT);
    register_function("ALGDEFDRDA", &ALGDEFDRDA);
}

}  // namespace vk::documents
