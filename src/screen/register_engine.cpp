#include "screen/register_engine.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/calls/helpers.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/context_help.h"
#include "screen/dialog.h"
#include "screen/help_entry.h"
#include "screen/internal/engine_rows.h"
#include "screen/internal/reader_state.h"
#include "screen/register_group.h"
#include "startup/users.h"
#include "tables/change_register.h"
#include "tables/locks.h"

namespace vk::screen {

namespace {

constexpr std::array<const char*, 10> kRegisterCaptions = {"Szukaj",     "Następny", "Poprzedni", "Dopisz",
                                                           "Aktualizuj", "Kasuj",    "Grupa",     "Wydrukuj",
                                                           "F-spec",     "Zakończ"};
// The keys the list binds while the bar waits.
constexpr std::array<int, 9> kListKeys = {term::key::Up,        term::key::WheelForward, term::key::Down,
                                          term::key::WheelBack, term::key::PgUp,         term::key::PgDn,
                                          term::key::Home,      term::key::End,          term::key::F10};
constexpr std::array<int, 3> kTabKeys = {term::key::Tab, -20, -30};

// ---- Module state that outlives a run
struct HandlerCacheEntry {
    std::string name;
    NativeFunction fn;
    uint64_t generation = 0;  // of the registry when the name was looked up
};
std::array<HandlerCacheEntry, 10>& handler_cache() {
    static std::array<HandlerCacheEntry, 10> cache;
    return cache;
}
int& bar_row() {
    static int row = 0;
    return row;
}
bool& switch_flag() {
    static bool flag = false;
    return flag;
}
bool& conjunction() {
    static bool on = false;
    return on;
}
struct CustomCache {
    std::string text;
    Value block;
};
CustomCache& custom_cache() {
    static CustomCache cache;
    return cache;
}
// The last special function chosen, per running register.
std::vector<int>& special_choice() {
    static thread_local std::vector<int> stack{0};
    return stack;
}

std::vector<term::Binding>& secured_keys() {
    static std::vector<term::Binding> saved;
    return saved;
}

// ---- Privates
int pn(const char* name, int fallback = 0) {
    return static_cast<int>(vars().get(name).num_or(fallback));
}
bool has_value(const char* name) {
    const Value* v = vars().find(name);
    return v && !v->is_nil();
}

Value call_hook(std::string_view name, std::vector<Value> args = {}) {
    return vk::call_if_registered(name, std::move(args));
}

// The compiled filter E_F, kept while its text stays the same.
struct FilterCache {
    std::string text;
    expr::Code code;
    bool always = true;
};
FilterCache& filter_cache() {
    static thread_local FilterCache cache;
    return cache;
}

const FilterCache& current_filter() {
    const Value f = pv("E_F");
    const std::string text = f.is_text() ? f.text() : ".T.";
    FilterCache& c = filter_cache();
    if (c.text != text || (!c.code && !c.always)) {
        c.text = text;
        const std::string t(text::alltrim(text));
        c.always = t.empty() || text::upper(t) == ".T.";
        c.code = nullptr;
        if (!c.always) {
            expr::CompileResult r = expr::compile(t, Trust::Program);
            if (r)
                c.code = r.code;
            else
                c.always = true;  // a filter that does not compile lets every record through
        }
    }
    return c;
}

bool filter_true() {
    const FilterCache& c = current_filter();
    if (c.always) return true;
    const Value v = expr::eval(c.code);
    return v.is_logical() ? v.logical() : true;
}

bool scope_empty(const Value& scope) {
    return scope.is_nil() || (scope.is_text() && text::alltrim(scope.text()).empty());
}

bool key_begins_with(const Value& prefix) {
    const std::string key = dbf::key_value();
    if (prefix.is_text()) return key.compare(0, prefix.text().size(), prefix.text()) == 0;
    const bool exact = expr::settings().exact;
    expr::settings().exact = false;
    const bool eq = expr::equal(Value(key), prefix);
    expr::settings().exact = exact;
    return eq;
}

bool in_scope_of(const Value& scope) {
    if (dbf::eof()) return false;
    if (scope.is_block()) {
        const Value prefix = expr::eval_block(scope, {});
        return key_begins_with(prefix) && !dbf::deleted() && (!conjunction() || filter_true());
    }
    return filter_true();
}

// The value a text scope gives; NIL when it does not compile.
std::optional<Value> text_scope_value(const std::string& text) {
    const expr::CompileResult r = expr::compile(text, Trust::Program);
    if (!r) return std::nullopt;
    return expr::eval(r.code);
}

void select_register_area() {
    const Value area = pv("SELS");
    if (area.is_number())
        dbf::select(static_cast<int>(area.num()));
    else if (area.is_text() && !area.text().empty())
        dbf::select(area.text());
}

// Geometry of the running list.
struct Geometry {
    int wp, kp, wk, kk, lin, il, wkl;
};
Geometry geometry() {
    return {pn("X_WP"),
            pn("X_KP"),
            pn("X_WK"),
            pn("X_KK"),
            std::max(1, pn("X_LIN", 1)),
            std::max(1, pn("X_IL", 1)),
            pn("X_WKL")};
}
int current_row() {
    const Geometry g = geometry();
    return g.wp + pn("PR") * g.lin;
}

Value display_record(int row, const char* mode, bool lit) {
    return CONTROL(kHandlerDisplay, Value(row), Value(mode), Value(lit));
}

// ---- Scroll marks
std::string screen_cell(int row, int col) {
    const term::Cell c = term::cell_at(row + term::window_top(), col + term::window_left());
    return std::string{static_cast<char>(c.ch), static_cast<char>(c.attr)};
}
void put_cell(int row, int col, const Value& saved) {
    if (!saved.is_text() || saved.text().size() != 2) return;
    term::write_at(row, col, saved.text().substr(0, 1), static_cast<uint8_t>(saved.text()[1]));
}
void draw_mark(bool upper, bool on) {
    const Geometry g = geometry();
    if (g.il <= 1) return;
    const int row = upper ? g.wp : g.wk;
    if (on)
        term::write_at(row, g.kk + 1, upper ? "«" : "»", var_attr("C_I"));
    else
        put_cell(row, g.kk + 1, pv(upper ? "POD_S1" : "POD_S2"));
}
// True when a record in scope lies n records from the current one (the position is kept).
bool in_scope_at(long n) {
    const uint32_t rec = dbf::recno();
    const bool was_eof = dbf::eof();
    dbf::skip(n);
    const bool ok = !(n < 0 && dbf::bof()) && ISE_F();
    dbf::go_to(rec);
    if (was_eof) dbf::skip(1);
    return ok;
}
// Both marks for the page as it stands around the current record on row PR.
void draw_list_marks() {
    const Geometry g = geometry();
    if (g.il <= 1 || dbf::eof()) return;
    const int pr = pn("PR");
    draw_mark(true, in_scope_at(-(pr + 1)));
    draw_mark(false, in_scope_at(g.il - pr));
}

// Scrolls the record rows by one record (up: lines > 0) and draws the uncovered current record.
void scroll_one(bool up) {
    const Geometry g = geometry();
    term::scroll(g.wp, g.kp, g.wkl, g.kk, up ? g.lin : -g.lin, term::standard());
    display_record(current_row(), "S", false);
    draw_list_marks();
}

// Steps back at most `limit` records in scope from the current one; the number taken (the record is kept).
int records_back(int limit) {
    const uint32_t rec = dbf::recno();
    int n = 0;
    while (n < limit) {
        dbf::skip(-1);
        if (dbf::bof() || !ISE_F()) break;
        ++n;
    }
    dbf::go_to(rec);
    return n;
}

// Captions of the bar: the text of each entry of AM_K, empty for an entry 0.
std::vector<std::string> captions() {
    std::vector<std::string> out;
    const Value am = pv("AM_K");
    if (am.is_array())
        for (const Value& c : *am.array()) out.push_back(c.is_text() ? c.text() : std::string());
    return out;
}
std::string caption_letter(int n) {
    const std::vector<std::string> c = captions();
    if (n < 1 || n > static_cast<int>(c.size()) || c[n - 1].empty()) return {};
    return c[n - 1].substr(0, 1);
}

void redraw_keeping_row() {
    CZPOL();
    WYSCAL(-pn("PR"), geometry().wp, geometry().il);
}

// The key blocks of the list while the bar waits.
Value list_key_block(void (*op)()) {
    return block_of([op](Args) {
        ZGAS_REK();
        op();
        ZAPL_REK();
        return Value();
    });
}

void next_previous(bool next) {
    ps("F", Value(next ? "N" : "P"));
    const Value paging = pv("PGDNUP");
    if (paging.is_block()) {
        std::vector<Value> args{Value(next ? "N" : "P")};
        expr::eval_block(paging, Args(args));
    } else if (!has_value(next ? "PgDn" : "PgUp")) {
        if (geometry().il == 1)
            next ? LDOWN() : LUP();
        else
            next ? LPGDN() : LPGUP();
    } else {
        call_hook("PGDN_UP", {Value(next ? "N" : "P")});
    }
}

// The choice list of FUNSPECX starts where it was left last time, or on its first entry when from_first.
void special_functions(bool from_first = false) {
    ps("F", Value("F"));
    const Value special = pv("FUNSPECX");
    if (special.is_array()) {
        std::vector<AlertItem> items;
        std::vector<Value> callbacks;
        for (const Value& e : *special.array()) {
            if (!e.is_array() || e.size() < 2) continue;
            if (e.size() >= 3 && e.at(3).is_number() && startup::USER_LEVEL() > e.at(3).num()) continue;
            items.push_back({e.at(1).text_or(), std::nullopt});
            callbacks.push_back(e.at(2));
        }
        if (items.empty()) {
            alert_message("Nie posiadasz uprawnień do funkcji specjalnych!");
            return;
        }
        int& last_choice = special_choice().back();
        const int chosen = alert_choice("Funkcje specjalne", items, from_first ? 0 : last_choice);
        if (chosen > 0) {
            last_choice = chosen;
            call_block(callbacks[static_cast<size_t>(chosen - 1)]);
        }
    } else if (special.is_block()) {
        const Value r = expr::eval_block(special, {});
        ps("MW_K", Value(static_cast<int>(r.num_or(pn("MW_K")))));
    } else {
        call_hook("FUNSPEC");
    }
}

// The custom action function, compiled once per text with the parameter "cargo".
int custom_action(const std::string& text) {
    CustomCache& c = custom_cache();
    if (c.text != text || !c.block.is_block()) {
        const expr::CompileResult r = expr::compile("{|cargo| " + text + "}", Trust::Program);
        c.text = text;
        c.block = r ? expr::eval(r.code) : Value();
    }
    // Held for the call: the action may run another register, whose own action replaces the cached one.
    const Value block = c.block;
    if (!block.is_block()) return pn("MW_K");
    std::vector<Value> args{register_buffer()};
    const Value r = block.block()->call(Args(args));
    register_buffer() = args[0];
    return static_cast<int>(r.num_or(0));
}

void dispatch_choice(int choice) {
    const Value custom = pv("FUNC_C");
    if (choice == 4) {
        PFDOPISZ();
    } else if (choice == 5) {
        if (pn("IL_REK") > 0) PFAKTUAL();
    } else if (choice == 6) {
        ZAPL_REK();
        if (pn("IL_REK") > 0) PFKASUJ();
    } else if (custom.is_text()) {
        ps("MW_K", Value(custom_action(custom.text())));
    } else if (choice == 2 || choice == 3) {
        next_previous(choice == 2);
    } else if (choice == 1) {
        PFSZUKAJ();
    } else if (choice == 7) {
        PFGRUPA();
    } else if (choice == 8) {
        ps("F", Value("W"));
        call_by_name("PFWYDRUK");
    } else if (choice == 9) {
        special_functions();
    }
}

// Puts the saved register buffer back whatever way the run ends.
class RunGuard {
  public:
    RunGuard() { special_choice().push_back(0); }
    ~RunGuard() { special_choice().pop_back(); }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
};

// The key list F1 shows (EWGRDESCRIPT) is the running register's: made when it starts, with the hot keys the
// register added, and the outer register's put back when it ends.
class KeyHelpGuard {
  public:
    KeyHelpGuard() : outer_(HLPGET(Value(kKeyHelp))) { EWGRDESCRIPT(kKeyHelp); }
    ~KeyHelpGuard() {
        if (outer_.is_text()) HLPPUT(Value(kKeyHelp), outer_);
    }
    KeyHelpGuard(const KeyHelpGuard&) = delete;
    KeyHelpGuard& operator=(const KeyHelpGuard&) = delete;

  private:
    static constexpr const char* kKeyHelp = "KLAWISZEFUNKCYJNE";
    Value outer_;
};

class BufferGuard {
  public:
    BufferGuard() : saved_(std::exchange(register_buffer(), Value())) {}
    ~BufferGuard() { register_buffer() = std::move(saved_); }
    BufferGuard(const BufferGuard&) = delete;
    BufferGuard& operator=(const BufferGuard&) = delete;

  private:
    Value saved_;
};

std::string handler_name(int slot, const std::string& name) {
    return std::string(kHandlerPrefixes[slot - 1]) + name;
}

// Registers whose write handler appends a new record itself.
std::set<std::string>& own_appends() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

// ---- Handlers

void register_handlers(std::string_view register_name, const RegisterHandlers& h) {
    const std::string nt(register_name);
    auto add = [&nt](int slot, NativeFunction fn) { registry().add(handler_name(slot, nt), std::move(fn)); };
    auto buf = [](Args a) -> Value& { return a[3]; };
    auto row = [](Args a) { return static_cast<int>(arg(a, 0).num_or(0)); };
    auto pad = [](Args a, const std::function<Value(Args)>& f) {
        if (a.size() >= 4) return f(a);
        std::vector<Value> v(a.begin(), a.end());
        v.resize(4);
        Value r = f(Args(v));
        for (size_t i = 0; i < a.size(); ++i) a[i] = v[i];
        return r;
    };
    if (h.display)
        add(kHandlerDisplay, [=, f = h.display](Args a) {
            return pad(a, [&](Args s) {
                f(row(s), arg(s, 1).text_or(), arg(s, 2).logical_or(false), buf(s));
                return Value();
            });
        });
    if (h.search)
        add(kHandlerSearch, [=, f = h.search](Args a) {
            return pad(a, [&](Args s) {
                f(row(s), buf(s));
                return Value();
            });
        });
    if (h.group)
        add(kHandlerGroup, [=, f = h.group](Args a) {
            return pad(a, [&](Args s) {
                f(buf(s));
                return Value();
            });
        });
    if (h.header)
        add(kHandlerHeader, [=, f = h.header](Args a) {
            return pad(a, [&](Args s) {
                f(buf(s));
                return Value();
            });
        });
    if (h.start)
        add(kHandlerStart, [=, f = h.start](Args a) {
            return pad(a, [&](Args s) {
                f(arg(s, 0).text_or(), buf(s));
                return Value();
            });
        });
    own_appends().erase(nt);
    if (h.add) own_appends().insert(nt);
    if (h.write || h.add)
        add(kHandlerWrite, [=, f = h.write, adder = h.add](Args a) {
            return pad(a, [&](Args s) {
                const std::string mode = arg(s, 0).text_or();
                if (adder && mode == "D") return Value(adder(buf(s)));
                if (f) f(mode, buf(s));
                return Value();
            });
        });
    if (h.prepare)
        add(kHandlerPrepare, [=, f = h.prepare](Args a) {
            return pad(a, [&](Args s) {
                f(arg(s, 0), buf(s));
                return Value();
            });
        });
    if (h.form)
        add(kHandlerForm, [=, f = h.form](Args a) {
            return pad(a, [&](Args s) {
                f(row(s), arg(s, 1).text_or(), buf(s));
                return Value();
            });
        });
    if (h.accept)
        add(kHandlerAccept, [=, f = h.accept](Args a) {
            return pad(a, [&](Args s) { return Value(f(arg(s, 0).text_or(), buf(s))); });
        });
    if (h.remove)
        add(kHandlerDelete,
            [=, f = h.remove](Args a) { return pad(a, [&](Args s) { return Value(f(row(s), buf(s))); }); });
}

Value& register_buffer() {
    static thread_local Value buffer;
    return buffer;
}

Value CONTROL(int n, Value a, Value b, Value c) {
    if (n < 1 || n > 10) return {};
    const Value names = pv("AM_P");
    const std::string name =
        names.is_array() && names.size() >= static_cast<size_t>(n) ? names.at(n).text_or() : std::string();
    HandlerCacheEntry& slot = handler_cache()[static_cast<size_t>(n - 1)];
    std::vector<Value> args{std::move(a), std::move(b), std::move(c), register_buffer()};
    if (slot.name != name || !slot.fn || slot.generation != registry().generation()) {
        const FunctionEntry* entry = registry().find(name);
        if (!entry) {
            // A handler the register does not define: the run-time error of an undefined function.
            const Value r =
                registry().call(name.empty() ? std::string(kHandlerPrefixes[n - 1]) : name, Args(args));
            register_buffer() = args[3];
            return r;
        }
        slot = {name, entry->fn, registry().generation()};
    }
    Value result;
    {
        // A handler may start a nested register that reuses the slot: its name and function are held here.
        CallScope scope(name);
        const NativeFunction fn = slot.fn;
        result = fn(Args(args));
    }
    register_buffer() = std::move(args[3]);
    return result;
}

Value GETSELFCARGO(const Value& mode) {
    CONTROL(kHandlerPrepare, mode);
    return register_buffer();
}

// ---- Scope

bool ISE_F() {
    return in_scope_of(pv("S_F"));
}

bool ISINSCOPE(const Value& scope) {
    if (scope_empty(scope)) return true;
    return in_scope_of(scope);
}

void SKBEGIN() {
    while (!dbf::eof() && !ISE_F()) dbf::skip(1);
}

bool SCOPEHOME(const Value& scope) {
    if (scope_empty(scope)) {
        dbf::go_top();
    } else if (scope.is_block()) {
        dbf::seek(expr::eval_block(scope, {}), false);
    } else if (scope.is_text()) {
        if (const std::optional<Value> key = text_scope_value(scope.text()))
            dbf::seek(*key, false);
        else
            dbf::go_top();
    } else {
        dbf::go_top();
    }
    if (conjunction() && !dbf::eof() && !ISE_F()) SKBEGIN();
    return !dbf::eof();
}

long SKEND() {
    long moved = 0;
    for (const long step : {100L, 10L, 1L}) {
        for (;;) {
            const uint32_t last = dbf::recno();
            dbf::skip(step);
            if (dbf::eof() || !ISE_F()) {
                dbf::go_to(last);
                break;
            }
            moved += step;
        }
    }
    return moved;
}

// ---- Drawing

void CZPOL() {
    const Geometry g = geometry();
    term::clear_region(g.wp, g.kp, g.wkl, g.kk);
}

void WYSCAL(long skip, int first_row, int count) {
    const Geometry g = geometry();
    const uint32_t rec = dbf::recno();
    if (skip != 0) {
        dbf::skip(skip);
        if (dbf::eof() || dbf::bof() || !ISE_F()) {
            dbf::go_to(rec);
            ps("PR", Value(0));
        }
    }
    if (first_row == g.wp) draw_mark(true, in_scope_at(-1));
    int row = first_row;
    int drawn = 0;
    while (drawn < count && row <= g.wkl && !dbf::eof() && ISE_F()) {
        display_record(row, "S", false);
        row += g.lin;
        ++drawn;
        dbf::skip(1);
    }
    ps("PEL_STR", Value((row - g.wp) / g.lin));
    draw_mark(false, !dbf::eof() && ISE_F());
    dbf::go_to(rec);
}

void ZAPL_REK() {
    select_register_area();
    if (dbf::bof()) dbf::go_top();
    if (ISE_F()) {
        ps("IL_REK", Value(1));
        const Geometry g = geometry();
        const std::string previous = term::set_color(color_var("C_1"));
        ps("WS_WYS", Value(true));
        if (g.il > 1) term::write_at(current_row(), g.kp, ">");
        display_record(current_row(), "Z", true);
        ps("WS_WYS", Value(false));
        term::set_color(previous);
        call_hook("KOLORS");
    } else {
        CONTROL(kHandlerHeader);
        ps("IL_REK", Value(0));
    }
}

void ZGAS_REK() {
    const Geometry g = geometry();
    if (g.il <= 1 || pn("IL_REK") == 0 || !ISE_F()) return;
    term::write_at(current_row(), g.kp, " ");
    display_record(current_row(), "Z", false);
}

void WYSW_STR(uint32_t recno) {
    const Geometry g = geometry();
    dbf::go_to(recno);
    dbf::skip(-(g.il - 1));
    if (!dbf::bof() && ISE_F()) {
        CZPOL();
        WYSCAL(0, g.wp, g.il);
        ps("PR", Value(g.il - 1));
        dbf::go_to(recno);
        return;
    }
    SCOPEHOME(pv("S_F"));
    CZPOL();
    WYSCAL(0, g.wp, g.il);
    int pr = 0;
    while (pr < g.il - 1 && !dbf::eof() && dbf::recno() != recno && ISE_F()) {
        dbf::skip(1);
        ++pr;
    }
    if (dbf::eof() || dbf::recno() != recno || !ISE_F()) {
        SCOPEHOME(pv("S_F"));
        pr = 0;
    }
    ps("PR", Value(pr));
}

void ODTW_STR() {
    CONTROL(kHandlerStart, Value("S"));
    select_register_area();
    redraw_keeping_row();
    ZAPL_REK();
}

void B_STRDEL(uint32_t next) {
    const Geometry g = geometry();
    term::clear_region(current_row(), g.kp, g.wkl, g.kk);
    if (next != 0) {
        dbf::go_to(next);
    } else {
        dbf::go_bottom();
        dbf::skip(1);
    }
    if (dbf::eof() || !ISE_F()) {
        dbf::skip(-1);
        if (!dbf::bof() && !dbf::eof() && ISE_F()) {
            if (pn("PR") > 0) ps("PR", Value(pn("PR") - 1));
        } else {
            ps("IL_REK", Value(0));
            ps("PR", Value(0));
        }
    }
    const int pr = pn("PR");
    if (pn("IL_REK") > 0) WYSCAL(0, g.wp + pr * g.lin, g.il - pr);
}

// ---- Paging

void USTZERO() {
    ps("PEL_STR", Value(0));
    CONTROL(kHandlerHeader);
    const int wp = pn("X_WP"), wk = pn("X_WK"), kk = pn("X_KK");
    ps("POD_S1", Value(screen_cell(wp, kk + 1)));
    ps("POD_S2", Value(screen_cell(wk, kk + 1)));
    const int lin = std::max(1, pn("X_LIN", 1));
    const int il = std::max(1, (wk - wp + 1) / lin);
    ps("X_IL", Value(il));
    ps("X_WKL", Value(wp + il * lin - 1));
    select_register_area();
    const Value go_top = pv("GO_TOP");
    if (!go_top.is_logical() || go_top.logical() || dbf::eof()) {
        LHOME();
    } else {
        ps("IL_REK", Value(1));
        redraw_keeping_row();
    }
}

void LHOME() {
    ps("PR", Value(0));
    ps("IL_REK", Value(1));
    SCOPEHOME(pv("S_F"));
    if (dbf::eof()) ps("IL_REK", Value(0));
    CZPOL();
    WYSCAL(0, geometry().wp, geometry().il);
}

void LEND() {
    const Geometry g = geometry();
    const Value scope = pv("S_F");
    const bool every_record = scope_empty(scope) || (scope.is_text() && current_filter().always);
    if (every_record) {
        dbf::go_bottom();
    } else if (scope.is_block() && !conjunction() && !dbf::eof() && ISE_F()) {
        // The last key under the prefix, found by a seek instead of a walk through the scope.
        const uint32_t rec = dbf::recno();
        if (!dbf::seek(expr::eval_block(scope, {}), false, true) || !ISE_F()) {
            dbf::go_to(rec);
            SKEND();
        }
    } else {
        SKEND();
    }
    ps("PR", Value(dbf::eof() ? 0 : records_back(g.il - 1)));
    CZPOL();
    WYSCAL(-pn("PR"), g.wp, g.il);
}

void LDOWN() {
    const Geometry g = geometry();
    dbf::skip(1);
    if (!dbf::eof() && ISE_F()) {
        const int pr = pn("PR") + 1;
        if (pr > g.il - 1) {
            ps("PR", Value(g.il - 1));
            scroll_one(true);
        } else {
            ps("PR", Value(pr));
        }
    } else {
        message("Koniec zbioru.");
        dbf::skip(-1);
    }
}

void LUP() {
    const Geometry g = geometry();
    dbf::skip(-1);
    if (dbf::bof()) {
        message("Początek zbioru.");
    } else if (ISE_F()) {
        const int pr = pn("PR") - 1;
        if (pr < 0) {
            ps("PR", Value(0));
            scroll_one(false);
            ps("PEL_STR", Value(std::min(pn("PEL_STR") + 1, g.il)));
        } else {
            ps("PR", Value(pr));
        }
    } else {
        message("Początek zbioru.");
        dbf::skip(1);
    }
}

void LPGDN() {
    const Geometry g = geometry();
    const uint32_t rec = dbf::recno();
    auto at_end = [&] {
        message("Koniec zbioru.");
        dbf::go_to(rec);
        LEND();
    };
    if (g.il == 1) {
        dbf::skip(15);
        if (dbf::eof() || !ISE_F()) return at_end();
        CZPOL();
        WYSCAL(0, g.wp, 1);
        return;
    }
    const int pr = pn("PR");
    if (pr < g.il - 1) {
        // To the last row of the page.
        dbf::skip(g.il - 1 - pr);
        if (dbf::eof() || !ISE_F()) return at_end();
        ps("PR", Value(g.il - 1));
        return;
    }
    dbf::skip(g.il - 1);
    if (dbf::eof() || !ISE_F()) return at_end();
    CZPOL();
    WYSCAL(-(g.il - 1), g.wp, g.il);
}

void LPGUP() {
    const Geometry g = geometry();
    auto at_start = [&] {
        message("Początek zbioru.");
        LHOME();
    };
    if (g.il == 1) {
        dbf::skip(-15);
        if (dbf::bof() || !ISE_F()) return at_start();
        CZPOL();
        WYSCAL(0, g.wp, 1);
        return;
    }
    const int pr = pn("PR");
    if (pr > 0) {
        dbf::skip(-pr);
    } else {
        dbf::skip(-(g.il - 1));
        if (dbf::bof() || !ISE_F()) return at_start();
        CZPOL();
        WYSCAL(0, g.wp, g.il);
        ps("PEL_STR", Value(g.il));
    }
    ps("PR", Value(0));
}

// ---- Actions

void PFSZUKAJ() {
    const term::Region bottom = save_row(kBottomRow);
    ps("F", Value("S"));
    if (!has_value("SZUK")) {
        clear_row(kBottomRow);
        CONTROL(kHandlerSearch, Value(current_row()), Value("S"));
        select_register_area();
        ps("PR", Value(0));
        CZPOL();
        WYSCAL(0, geometry().wp, geometry().il);
    } else {
        call_hook("SZUK_EW");
    }
    term::restore_region(bottom);
}

bool DODAJREK() {
    const Value recall = pv("RECAL");
    return recall.logical_or(true) ? tables::ADDRECALL(true) : tables::ADDREC(true);
}

void PFDOPISZ() {
    const term::Region bar = save_row(bar_row()), bottom = save_row(kBottomRow);
    vars().declare_private("NUREK", Value(static_cast<long>(dbf::recno())));
    ps("F", Value("D"));
    clear_row(kBottomRow);
    escape_hint("- rezygnacja z dopisywania ");
    const Geometry g = geometry();
    if (pn("IL_REK") > 0) ps("PR", Value(std::min(pn("PEL_STR"), g.il)));
    const Value tabs = SETTABKLAW();
    term::set_last_key(0);
    while (!last_key_esc()) {
        if (pn("PR") > g.il - 1) {
            term::scroll(g.wp, g.kp, g.wkl, g.kk, g.lin, term::standard());
            ps("PR", Value(g.il - 1));
            draw_mark(true, true);
        }
        ps("BLAD", Value(0));
        CONTROL(kHandlerPrepare, Value("D"));
        CONTROL(kHandlerForm, Value(current_row()), Value("D"));
        ps("WSK_REPL", Value(false));
        if (!last_key_esc()) {
            select_register_area();
            const bool accepted = CONTROL(kHandlerAccept, Value("D")).logical_or(false);
            select_register_area();
            bool added = false;
            if (accepted && own_appends().count(pv("NT").text_or())) {
                added = CONTROL(kHandlerWrite, Value("D")).logical_or(false);
                if (added) ps("IL_REK", Value(1));
            } else if (accepted && DODAJREK()) {
                ps("IL_REK", Value(1));
                CONTROL(kHandlerWrite, Value("D"));
                added = true;
            }
            if (added) {
                select_register_area();
                Value context;
                tables::REJZMIA_START(context, "D");
                dbf::unlock();
                dbf::commit();
                tables::REJZMIA_ZAP(context, "D");
                ps("WSK_REPL", Value(true));
                display_record(current_row(), "D", false);
                ps("PR", Value(pn("PR") + 1));
                ps("NUREK", Value(static_cast<long>(dbf::recno())));
            }
        }
        if (has_value("DOPI")) break;
    }
    SETTABKLAW(tabs);
    clear_row(kBottomRow);
    ps("PR", Value(std::max(pn("PR") - 1, 0)));
    select_register_area();
    const Value nurek = pv("NUREK");
    if (nurek.num_or(0) > 0) WYSW_STR(static_cast<uint32_t>(nurek.num()));
    term::restore_region(bottom);
    term::restore_region(bar);
}

void PFAKTUAL() {
    const term::Region bottom = save_row(kBottomRow), bar = save_row(bar_row());
    ps("F", Value("A"));
    escape_hint("- rezygnacja z aktualizacji");
    clear_row(kBottomRow);
    ps("BLAD", Value(0));
    select_register_area();
    if (tables::LOCKREC(true, true)) {
        const uint32_t rec = dbf::recno();
        CONTROL(kHandlerPrepare, Value("A"));
        const Value tabs = SETTABKLAW();
        for (;;) {
            CONTROL(kHandlerForm, Value(current_row()), Value("A"));
            select_register_area();
            if (last_key_esc()) {
                dbf::unlock_record(rec);
                break;
            }
            if (CONTROL(kHandlerAccept, Value("A")).logical_or(false)) {
                select_register_area();
                Value before, after;
                tables::REJZMIA_START(before, "A");
                CONTROL(kHandlerWrite, Value("A"));
                tables::REJZMIA_END(before, after);
                select_register_area();
                dbf::unlock_record(rec);
                dbf::commit_all();
                tables::REJZMIA_ZAP(after, "A");
                ps("WSK_REPL", Value(true));
                redraw_keeping_row();
                break;
            }
        }
        SETTABKLAW(tabs);
    }
    term::restore_region(bottom);
    term::restore_region(bar);
}

bool PFKASUJ() {
    select_register_area();
    const uint32_t rec = dbf::recno();
    const term::Region saved = term::save_region(3, 65, 6, 78);
    ps("F", Value("K"));
    if (!tables::LOCKREC(true, true)) {
        term::restore_region(saved);
        return false;
    }
    const int answer = vachoice(3, 65, {"Kasowanie", "Rezygnacja"}, 2, "", {});
    term::restore_region(saved);
    select_register_area();
    bool deleted = false;
    uint32_t next = 0;
    if (answer == 1 && !last_key_esc()) {
        dbf::skip(1);
        next = dbf::eof() ? 0 : dbf::recno();
        dbf::go_to(rec);
        if (CONTROL(kHandlerDelete, Value(current_row()), Value("K")).logical_or(false)) {
            select_register_area();
            dbf::go_to(rec);
            Value context;
            tables::REJZMIA_ZAP(context, "K");
            tables::CZYSCREK();
            dbf::delete_record();
            dbf::commit();
            ps("WSK_REPL", Value(true));
            deleted = true;
        }
    }
    select_register_area();
    dbf::unlock_record(rec);
    if (deleted) B_STRDEL(next);
    return deleted;
}

void PFGRUPA() {
    ps("F", Value("G"));
    CONTROL(kHandlerGroup);
    select_register_area();
    const std::string filter = dbf::filter_text();
    if (!filter.empty() && !dbf::eof()) {
        const expr::CompileResult r = expr::compile(filter, Trust::User);
        if (r && !expr::eval(r.code).logical_or(true)) dbf::skip(-1);
    }
    if (!ISE_F())
        LHOME();
    else
        redraw_keeping_row();
}

// ---- Settings

int MW_LINIA(std::optional<int> row) {
    const int old = bar_row();
    if (row) bar_row() = *row;
    return old;
}

bool SETMWEWID(std::optional<bool> flag) {
    const bool old = switch_flag();
    if (flag) switch_flag() = *flag;
    return old;
}

bool SETCONJ(std::optional<bool> flag) {
    const bool old = conjunction();
    if (flag) conjunction() = *flag;
    return old;
}

Value SETTABKLAW(const Value& blocks) {
    if (blocks.is_array() && blocks.size() >= kTabKeys.size()) {
        for (size_t i = 0; i < kTabKeys.size(); ++i) term::bind_key(kTabKeys[i], blocks.at(i + 1));
        return Value();
    }
    Value saved = Value::make_array();
    for (const int k : kTabKeys) saved.push(term::bind_key(k, Value()));
    return saved;
}

void SETT() {
    call_hook("ZER_DEF_KLAW");
    term::bind_key(term::key::Up, list_key_block(&LUP));
    term::bind_key(term::key::WheelForward, list_key_block(&LUP));
    term::bind_key(term::key::Down, list_key_block(&LDOWN));
    term::bind_key(term::key::WheelBack, list_key_block(&LDOWN));
    term::bind_key(term::key::PgUp, list_key_block(&LPGUP));
    term::bind_key(term::key::PgDn, list_key_block(&LPGDN));
    term::bind_key(term::key::Home, list_key_block(&LHOME));
    term::bind_key(term::key::End, list_key_block(&LEND));
    term::bind_key(term::key::F10, block_of([](Args) {
                       ODTW_STR();
                       return Value();
                   }));
    SET_T();
}

void UNSETT() {
    for (const int k : kListKeys) term::bind_key(k, Value());
    UNSET_T();
    call_hook("CZYT_DEF_KLAW");
}

void SECUNSETT() {
    secured_keys().clear();
    for (const int k : kListKeys) {
        Value b = term::bind_key(k, Value());
        if (!b.is_nil()) secured_keys().push_back({k, b});
    }
}

void SECSETT() {
    term::restore_bindings(secured_keys());
}

// ---- Mouse

int MOUSEINLIST(int top, int left, int bottom, int right, int row, int col) {
    if (row < top || row > bottom || col < left || col > right) return 0;
    return row - top + 1;
}

int HITTEST(int top, int left, int bottom, int right, int row, int col, int page_row, int lines) {
    const int in_list = MOUSEINLIST(top, left, bottom, right, row, col);
    if (in_list == 0) return 0;
    lines = std::max(1, lines);
    const int d = in_list - lines * page_row - 1;
    return d >= 0 ? d / lines : -((-d + lines - 1) / lines);
}

bool MOUSEINDOWN(int row, int col, std::optional<int> mark_row, std::optional<int> mark_col) {
    return row == mark_row.value_or(pn("X_WK")) && col == mark_col.value_or(pn("X_KK") + 1);
}

bool MOUSEINUP(int row, int col, std::optional<int> mark_row, std::optional<int> mark_col) {
    return row == mark_row.value_or(pn("X_WP")) && col == mark_col.value_or(pn("X_KK") + 1);
}

bool MOUSEINESC(int row, int col) {
    return row == bar_row() && col >= 1 && col <= 29;
}

// ---- The run

void run_register(const RegisterOptions& reg) {
    CallScope call("EWIDENGR");
    BufferGuard buffer_guard;
    RunGuard run_guard;
    const KeyHelpGuard key_help;
    Variables::Frame frame;
    Variables& v = vars();
    v.declare_private("X_WP", Value(reg.top));
    v.declare_private("X_KP", Value(reg.left));
    v.declare_private("X_WK", Value(reg.bottom));
    v.declare_private("X_KK", Value(reg.right));
    v.declare_private("SELS", reg.area.is_nil() ? Value(dbf::select()) : reg.area);
    v.declare_private("S_F", reg.scope);
    v.declare_private("E_F", reg.filter.is_text() ? reg.filter : Value(".T."));
    v.declare_private("NT", Value(reg.name));
    v.declare_private("RECAL", reg.recall.is_logical() ? reg.recall : Value(true));
    v.declare_private("FUNC_C", reg.custom);
    v.declare_private("X_LIN",
                      Value(reg.lines.is_number() ? std::max(1, static_cast<int>(reg.lines.num())) : 1));
    Value help = Value::make_array();
    const bool help_given = reg.help_ids.is_array() && !reg.help_ids.array()->empty();
    for (size_t i = 0; i < 10; ++i)
        help.push(help_given && i < reg.help_ids.size() ? reg.help_ids.at(i + 1) : Value(kDefaultHelp[i]));
    v.declare_private("EWGRHELP", help);
    Value names = Value::make_array(), labels = Value::make_array();
    for (size_t i = 0; i < 10; ++i) {
        names.push(Value(handler_name(static_cast<int>(i) + 1, reg.name)));
        labels.push(Value(kRegisterCaptions[i]));
    }
    if (!startup::USER_RIGHT(4))
        for (size_t i = 4; i <= 6; ++i) labels.at(i) = Value(0);
    v.declare_private("AM_P", names);
    v.declare_private("AM_K", labels);
    for (const char* name : {"MW_K", "MW_POCZ", "MW_ODST", "X_IL", "X_WKL", "PR", "IL_REK", "PEL_STR",
                             "POD_S1", "POD_S2", "WS_WYS", "F", "WSK_REPL", "WSK_KON"})
        v.declare_private(name);
    if (!reg.event_loop) SETNFORM(false);
    ps("PR", Value(0));
    ps("WS_WYS", Value(false));
    ps("MW_K", Value(1));
    ps("MW_ODST", Value(1));
    ps("MW_POCZ", Value(0));
    ps("F", Value(" "));
    ps("WSK_REPL", Value(false));
    ps("IL_REK", Value(0));

    if (registry().exists("STARTEWID")) {
        std::vector<Value> args{register_buffer()};
        registry().call("STARTEWID", Args(args));
        register_buffer() = args[0];
    }
    STARTGREWID(register_buffer());
    USTZERO();
    CONTROL(kHandlerStart, Value("M"));
    ps("WSK_KON", Value(true));
    SETEXIT(Value(1));

    if (reg.event_loop) {
        const term::Cursor cursor = term::set_cursor_shape(term::Cursor::Hidden);
        select_register_area();
        ZAPL_REK();
        reg.event_loop();
        UNSETT();
        ps("MW_K", Value(0));
        term::set_cursor_shape(cursor);
        return;
    }
    for (;;) {
        SETMWEWID(false);
        ps("F", Value(" "));
        term::set_cursor_shape(term::Cursor::Hidden);
        select_register_area();
        ZAPL_REK();
        clear_row(bar_row());
        SETT();
        std::vector<std::string> helps;
        for (const Value& h : *pv("EWGRHELP").array()) helps.push_back(h.text_or());
        const int choice = hachoice(bar_row(), pn("MW_POCZ"), std::max(1, pn("MW_ODST", 1)), captions(),
                                    pn("MW_K", 1), helps);
        ps("MW_K", Value(choice));
        UNSETT();
        select_register_area();
        if (!pv("WSK_KON").logical_or(true)) {
            ps("WSK_KON", Value(true));
        } else {
            ps("WSK_REPL", Value(false));
            ZGAS_REK();
            if (choice > 0) call_hook("STARTFUN", {Value(caption_letter(choice))});
            if (choice == 10 || choice == 0) break;
            dispatch_choice(choice);
            select_register_area();
        }
        const int mw = pn("MW_K");
        ENDEWID(mw, Value(SETMWEWID()));
        if (mw <= 0) break;
        const std::string letter = caption_letter(mw);
        if (!letter.empty()) call_hook("ENDFUN", {Value(letter)});
    }
    call_hook("CLEARCONTEXT");
}

// ---- The pick list

int SZUKLIT(int) {
    using namespace term::key;
    const int k = term::last_key();
    if (k == Enter) return 1;
    if (k == Esc) return 0;
    std::string typed = pv("ZM_S").text_or();
    const int len = pn("LEN_S");
    bool changed = false;
    if (k == Up || k == Down || k == PgUp || k == PgDn || k == Home || k == End || k == WheelForward ||
        k == WheelBack) {
        changed = !typed.empty();
        typed.clear();
        ps("ZM_S", Value(typed));
        if (!changed) return 2;
    } else if (k == Backspace) {
        if (typed.empty()) return 2;
        typed.pop_back();
        changed = true;
    } else if (k >= 32 && k <= 228 && static_cast<int>(typed.size()) < len) {
        const Value* upper = vars().find("UPPER");
        uint8_t c = static_cast<uint8_t>(k);
        if (!(upper && upper->is_logical())) c = text::upper(c);
        typed.push_back(static_cast<char>(c));
        changed = true;
    } else {
        return 2;
    }
    const Value fixed = pv("ZM_SS");
    const std::string prefix_text = fixed.is_text() ? fixed.text() : std::string();
    auto show = [&](const std::string& t) {
        std::string shown = prefix_text + t;
        shown.resize(static_cast<size_t>(std::max(0, len)) + prefix_text.size(), ' ');
        term::write_at(pn("X_WI"), pn("X_KI"), shown, var_attr("C_I"));
    };
    ps("ZM_S", Value(typed));
    show(typed);
    if (typed.empty()) return 2;
    const Value scope = pv("S_F");
    std::string wanted = typed;
    if (scope.is_block()) wanted = expr::eval_block(scope, {}).text_or() + typed;
    const uint32_t rec = dbf::recno();
    const int pr = pn("PR");
    const bool fits = static_cast<int>(wanted.size()) <= dbf::order_key_size();
    if (fits && dbf::seek(Value(wanted)) && dbf::key_value().compare(0, wanted.size(), wanted) == 0 &&
        ISE_F()) {
        const uint32_t found = dbf::recno();
        // Within the visible page only the highlight moves; else the page is drawn around the found record.
        const Geometry g = geometry();
        dbf::go_to(rec);
        dbf::skip(-pr);
        for (int row = 0; row < g.il && !dbf::eof() && ISE_F(); ++row) {
            if (dbf::recno() == found) {
                ps("PR", Value(row));
                return 2;
            }
            dbf::skip(1);
        }
        dbf::go_to(found);
        redraw_keeping_row();
        return 2;
    }
    term::bell();
    typed.pop_back();
    ps("ZM_S", Value(typed));
    show(typed);
    dbf::go_to(rec);
    return 2;
}

namespace {

// Places the pick list: the current record when in scope, else the start of the scope; the window shrinks to
// the records in scope when they are fewer than a page. 0 when the scope is empty.
int USTAWRAMKE() {
    const uint32_t rec = dbf::recno();
    if (dbf::eof() || !ISE_F()) SCOPEHOME(pv("S_F"));
    if (dbf::eof() || !ISE_F()) {
        message("Brak pozycji.");
        dbf::go_to(rec);
        return 0;
    }
    Geometry g = geometry();
    int il = std::max(1, (g.wk - g.wp + 1) / g.lin);
    if (pv("F_RAM").logical_or(true)) {
        const uint32_t here = dbf::recno();
        SCOPEHOME(pv("S_F"));
        int count = 0;
        while (count < il && !dbf::eof() && ISE_F()) {
            ++count;
            dbf::skip(1);
        }
        dbf::go_to(here);
        if (count < il) {
            il = count;
            ps("X_WK", Value(g.wp + count * g.lin - 1));
        }
    }
    ps("X_IL", Value(il));
    ps("X_WKL", Value(g.wp + il * g.lin - 1));
    g = geometry();
    const std::string header = pv("NAGL").text_or();
    if (pv("F_RAM").logical_or(true))
        term::box(g.wp - 1, g.kp - 1, g.wk + 1, g.kk + 1, term::kSingleFrame, term::standard());
    if (!header.empty()) term::write_at(g.wp - 1, g.kp, header);
    // The current record on row 0 when a full page follows, else as low as the records allow.
    int ahead = 0;
    {
        const uint32_t here = dbf::recno();
        while (ahead < il && !dbf::eof() && ISE_F()) {
            ++ahead;
            dbf::skip(1);
        }
        dbf::go_to(here);
    }
    ps("PR", Value(ahead >= il ? 0 : records_back(il - ahead)));
    CZPOL();
    WYSCAL(-pn("PR"), g.wp, il);
    return 1;
}

int POMTAB(const PickList& list) {
    HelpEntry help(list.help_id);
    using namespace term::key;
    const int action_press = detail::mouse_action_press(), action_double = detail::mouse_action_double();
    const int other_double = detail::mouse_other_double();
    for (;;) {
        ZAPL_REK();
        const term::Event e = term::next_event();
        ZGAS_REK();
        const int k = e.code;
        const Geometry g = geometry();
        if (k == action_press || k == action_double) {
            const int r = term::mouse_row(), c = term::mouse_col();
            if (MOUSEINDOWN(r, c)) {
                LDOWN();
            } else if (MOUSEINUP(r, c)) {
                LUP();
            } else {
                const int n = HITTEST(g.wp, g.kp, g.wkl, g.kk, r, c, pn("PR"), g.lin);
                for (int i = 0; i < n; ++i) LDOWN();
                for (int i = 0; i > n; --i) LUP();
                if (k == action_double && MOUSEINLIST(g.wp, g.kp, g.wkl, g.kk, r, c)) term::stuff_key(Enter);
            }
            continue;
        }
        if (k == Home)
            LHOME();
        else if (k == PgDn)
            LPGDN();
        else if (k == Up || k == WheelForward)
            LUP();
        else if (k == End)
            LEND();
        else if (k == PgUp)
            LPGUP();
        else if (k == Down || k == WheelBack)
            LDOWN();
        else if (k == F1 || k == -10)
            help.apply(k);
        else if (k == Tab || k == -30) {
            if (vars().exists("PODTAB"))
                call_by_name("Tab_" + list.name);
            else if (list.tab_block.is_block())
                call_block(list.tab_block);
            select_register_area();
            continue;
        } else if (k == other_double &&
                   MOUSEINLIST(g.wp, g.kp, g.wkl, g.kk, term::mouse_row(), term::mouse_col())) {
            return 1;
        }
        if (list.key_function.is_text() && !list.key_function.text().empty()) {
            const expr::CompileResult r = expr::compile(list.key_function.text() + "(PR)", Trust::Program);
            const Value v = r ? expr::eval(r.code) : Value(2);
            if (v.num_or(2) != 2) return static_cast<int>(v.num_or(0));
        } else if (k == Enter) {
            return 1;
        } else if (k == Esc) {
            return 0;
        }
    }
}

}  // namespace

int EWIDTAB(const PickList& list) {
    CallScope call("EWIDTAB");
    BufferGuard buffer_guard;
    Variables::Frame frame;
    Variables& v = vars();
    const int lines = std::max(1, list.lines);
    v.declare_private("X_WP", Value(list.top));
    v.declare_private("X_KP", Value(list.left));
    v.declare_private("X_WK", Value(list.bottom));
    v.declare_private("X_KK", Value(list.right));
    v.declare_private("X_LIN", Value(lines));
    v.declare_private("SELS", Value(dbf::select()));
    v.declare_private("S_F", list.scope);
    v.declare_private("E_F", list.filter.is_text() ? list.filter : Value(".T."));
    v.declare_private("NT", Value(list.name));
    Value names = Value::make_array(10);
    names.at(1) = Value(handler_name(kHandlerDisplay, list.name));
    v.declare_private("AM_P", names);
    v.declare_private("F_RAM", Value(list.frame));
    v.declare_private("NAGL", Value(list.header));
    v.declare_private("MEN", Value(list.help_line));
    v.declare_private("FL_SZ", Value(list.search));
    v.declare_private("LEN_S", Value(list.search_len));
    v.declare_private("X_KI", Value(list.left + list.search_col));
    for (const char* name : {"EKR90", "X_WI", "ZN", "WYJ", "N_WEJ", "X_IL", "X_WKL", "IL_REK", "PEL_STR",
                             "POD_S1", "POD_S2", "WS_WYS"})
        v.declare_private(name);
    v.declare_private("ZM_S", Value(""));
    v.declare_private("PR", Value(list.page_row));

    if (list.own_window)
        DLGALERTPROLOG(list.top - 1, list.left - 1, list.bottom - list.top + 3, list.right - list.left + 3);
    const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    if (list.help_line) {
        clear_row(bar_row());
        term::write_at(bar_row(), 0,
                       "Strzałki, Home, End, PgUp ,PgDn - przeglądanie    Esc - koniec przeglądania");
    }
    ps("POD_S1", Value(screen_cell(list.top, list.right + 1)));
    ps("POD_S2", Value(screen_cell(list.bottom, list.right + 1)));
    int result = USTAWRAMKE();
    term::Region search_cells;
    if (result != 0) {
        const Geometry g = geometry();
        ps("X_WI", Value(g.wk + 1));
        const Value fixed = pv("ZM_SS");
        const int width = list.search_len + (fixed.is_text() ? static_cast<int>(fixed.text().size()) : 0);
        if (list.search && width > 0)
            search_cells = term::save_region(g.wk + 1, pn("X_KI"), g.wk + 1, pn("X_KI") + width - 1);
        PickList run = list;
        if (run.search && run.key_function.is_nil()) run.key_function = Value("SZUKLIT");
        result = POMTAB(run);
    }
    term::restore_region(screen);
    if (!search_cells.cells.empty()) term::restore_region(search_cells);
    if (list.own_window) DLGALERTEPILOG();
    return result;
}

RegisterOptions register_options(Args a) {
    RegisterOptions s;
    s.top = static_cast<int>(arg(a, 0).num_or(s.top));
    s.left = static_cast<int>(arg(a, 1).num_or(s.left));
    s.bottom = static_cast<int>(arg(a, 2).num_or(s.bottom));
    s.right = static_cast<int>(arg(a, 3).num_or(s.right));
    s.area = arg(a, 4);
    s.scope = arg(a, 5);
    s.filter = arg(a, 6);
    s.name = arg(a, 7).text_or();
    s.recall = arg(a, 8);
    s.custom = arg(a, 9);
    s.lines = arg(a, 10);
    s.help_ids = arg(a, 11);
    return s;
}

void list_menu_action(int code) {
    ZGAS_REK();
    clear_row(bar_row());
    select_register_area();
    switch (code) {
        case 1: PFSZUKAJ(); break;
        case 2:
        case 3: next_previous(code == 2); break;
        case 4: PFDOPISZ(); break;
        case 5:
            if (pn("IL_REK") > 0) PFAKTUAL();
            break;
        case 6:
            ZAPL_REK();
            if (pn("IL_REK") > 0) PFKASUJ();
            break;
        case 7: PFGRUPA(); break;
        case 8:
            ps("F", Value("W"));
            call_by_name("PFWYDRUK");
            break;
        case 9: special_functions(true); break;
        default: break;
    }
    select_register_area();
    ZAPL_REK();
}

// ---- By name

namespace {

void EWIDENGR(Args a) {
    run_register(register_options(a));
}

int EWIDTAB_by_name(Args a) {
    PickList p;
    p.top = static_cast<int>(arg(a, 0).num_or(0));
    p.left = static_cast<int>(arg(a, 1).num_or(0));
    p.bottom = static_cast<int>(arg(a, 2).num_or(0));
    p.right = static_cast<int>(arg(a, 3).num_or(0));
    p.scope = arg(a, 4);
    p.filter = arg(a, 5);
    p.name = arg(a, 6).text_or();
    p.key_function = arg(a, 7);
    p.page_row = static_cast<int>(arg(a, 8).num_or(0));
    p.frame = arg(a, 9).logical_or(true);
    p.header = arg(a, 10).text_or();
    p.help_line = arg(a, 11).logical_or(false);
    p.search = arg(a, 12).logical_or(false);
    p.search_len = static_cast<int>(arg(a, 13).num_or(0));
    p.search_col = static_cast<int>(arg(a, 14).num_or(0));
    p.lines = static_cast<int>(arg(a, 15).num_or(1));
    p.help_id = arg(a, 16).text_or();
    p.tab_block = arg(a, 17);
    p.own_window = arg(a, 18).logical_or(false);
    return EWIDTAB(p);
}

template <void (*Fn)()>
Value no_args(Args) {
    Fn();
    return Value();
}

}  // namespace

void register_register_engine_functions() {
    Registry& r = registry();
    r.add("EWIDENGR", [](Args a) {
        EWIDENGR(a);
        return Value();
    });
    register_function("CONTROL", &CONTROL);
    register_function("GETSELFCARGO", &GETSELFCARGO);
    const struct {
        const char* name;
        void (*fn)();
    } ops[] = {{"USTZERO", USTZERO},
               {"LHOME", LHOME},
               {"LEND", LEND},
               {"LUP", LUP},
               {"LDOWN", LDOWN},
               {"LPGUP", LPGUP},
               {"LPGDN", LPGDN},
               {"CZPOL", CZPOL},
               {"ZAPL_REK", ZAPL_REK},
               {"ZGAS_REK", ZGAS_REK},
               {"ODTW_STR", ODTW_STR},
               {"SKBEGIN", SKBEGIN},
               {"PFSZUKAJ", PFSZUKAJ},
               {"PFDOPISZ", PFDOPISZ},
               {"PFAKTUAL", PFAKTUAL},
               {"PFGRUPA", PFGRUPA},
               {"SETT", SETT},
               {"UNSETT", UNSETT},
               {"SECUNSETT", SECUNSETT},
               {"SECSETT", SECSETT},
               {"KY1", LHOME},
               {"KY3", LPGDN},
               {"KY5", LUP},
               {"KY6", LEND},
               {"KY18", LPGUP},
               {"KY24", LDOWN}};
    for (const auto& op : ops)
        r.add(op.name, [fn = op.fn](Args) {
            fn();
            return Value();
        });
    register_function("WYSCAL", &WYSCAL);
    register_function("WYSW_STR", &WYSW_STR);
    register_function("B_STRDEL", &B_STRDEL);
    register_function("ISE_F", &ISE_F);
    register_function("ISINSCOPE", &ISINSCOPE);
    register_function("SCOPEHOME", &SCOPEHOME);
    register_function("SKEND", &SKEND);
    register_function("DODAJREK", &DODAJREK);
    register_function("PFKASUJ", &PFKASUJ);
    r.add("MW_LINIA", [](Args a) {
        return Value(MW_LINIA(arg(a, 0).is_number() ? std::optional<int>(static_cast<int>(arg(a, 0).num()))
                                                    : std::nullopt));
    });
    r.add("SETMWEWID", [](Args a) {
        return Value(
            SETMWEWID(arg(a, 0).is_logical() ? std::optional<bool>(arg(a, 0).logical()) : std::nullopt));
    });
    r.add("SETCONJ", [](Args a) {
        return Value(
            SETCONJ(arg(a, 0).is_logical() ? std::optional<bool>(arg(a, 0).logical()) : std::nullopt));
    });
    register_function("SETTABKLAW", &SETTABKLAW);
    register_function("MOUSEINLIST", &MOUSEINLIST);
    register_function("HITTEST", &HITTEST);
    register_function("MOUSEINDOWN", &MOUSEINDOWN);
    register_function("MOUSEINUP", &MOUSEINUP);
    register_function("MOUSEINESC", &MOUSEINESC);
    r.add("EWIDTAB", [](Args a) { return Value(EWIDTAB_by_name(a)); });
    register_function("SZUKLIT", &SZUKLIT);
    // Hooks a register family may supply; empty here.
    for (const char* name : {"STARTEWID", "LOCALSET", "LOCALUNSET", "ENDFUN"})
        if (!r.exists(name)) r.add(name, [](Args) { return Value(); });
}

}  // namespace vk::screen
