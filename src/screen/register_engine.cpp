/*
 * Drives a register run: run_register declares the run's private variables, calls the start hooks
 * and handlers, then loops over the ten-entry action bar until the choice or an action ends it.
 * Handlers are found by name from AM_P, cached per slot by CONTROL, and called with the thread's
 * register buffer as the fourth argument, which is copied back after each call. SETT binds the
 * list keys while the bar waits and UNSETT releases them, so the two bracket every bar choice.
 * Module statics keep the bar row, the conjunction and switch flags, the handler cache and the
 * saved key bindings across runs. register_register_engine_functions enters the entry points under
 * their by-name names.
 */
#include "screen/register_engine.h"

#include <algorithm>
#include <array>
#include <set>
#include <utility>
#include <vector>

#include "platform/calls/helpers.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/context_help.h"
#include "screen/internal/engine_rows.h"
#include "screen/internal/register_parts.h"
#include "screen/register_group.h"
#include "startup/users.h"

namespace vk::screen {

namespace {

// The bar's ten captions in handler-slot order; run_register copies them to AM_K, and entry 10
// ends the loop. Each caption's first character is the letter passed to the STARTFUN and ENDFUN
// hooks, e.g. choice 2 gives "N".
constexpr std::array<const char*, 10> kRegisterCaptions = {"Szukaj",     "Następny", "Poprzedni", "Dopisz",
                                                           "Aktualizuj", "Kasuj",    "Grupa",     "Wydrukuj",
                                                           "F-spec",     "Zakończ"};
// The keys the list binds while the bar waits.
constexpr std::array<int, 9> kListKeys = {term::key::Up,        term::key::WheelForward, term::key::Down,
                                          term::key::WheelBack, term::key::PgUp,         term::key::PgDn,
                                          term::key::Home,      term::key::End,          term::key::F10};
// The three keys SETTABKLAW unbinds and rebinds, in the order its saved array keeps them.
constexpr std::array<int, 3> kTabKeys = {term::key::Tab, -20, -30};

// ---- Module state that outlives a run
struct HandlerCacheEntry {
    std::string name;
    NativeFunction fn;
    uint64_t generation = 0;  // of the registry when the name was looked up
};
// One cache entry per handler slot (index n - 1 for CONTROL's n); an entry is reused only while
// its name and the registry's generation still match, so a re-added or replaced function is looked
// up again.
std::array<HandlerCacheEntry, 10>& handler_cache() {
    static std::array<HandlerCacheEntry, 10> cache;
    return cache;
}
// Backing store of SETMWEWID; run_register clears it at the start of each bar pass and hands its
// value to ENDEWID.
bool& switch_flag() {
    static bool flag = false;
    return flag;
}

// Bindings saved by SECUNSETT and put back by SECSETT; a second SECUNSETT discards the earlier
// set.
std::vector<term::Binding>& secured_keys() {
    static std::vector<term::Binding> saved;
    return saved;
}

// Captions of the bar: the text of each entry of AM_K, empty for an entry 0.
std::vector<std::string> captions() {
    // Entries that are not text, such as the 0 run_register puts in place of a denied action,
    // become empty captions, which caption_letter turns into no letter; an AM_K that is not an
    // array gives no captions.
    std::vector<std::string> out;
    const Value am = pv("AM_K");
    if (am.is_array())
        for (const Value& c : *am.array()) out.push_back(c.is_text() ? c.text() : std::string());
    return out;
}
// n is 1-based as the bar numbers choices; out of range or an empty caption gives an empty letter,
// and the ENDFUN call is then skipped.
std::string caption_letter(int n) {
    const std::vector<std::string> c = captions();
    if (n < 1 || n > static_cast<int>(c.size()) || c[n - 1].empty()) return {};
    return c[n - 1].substr(0, 1);
}

// The key blocks of the list while the bar waits.
Value list_key_block(void (*op)()) {
    // The record is dimmed before the move and lit after it, so the highlight follows the current
    // record; the block ignores its arguments and returns NIL.
    return block_of([op](Args) {
        ZGAS_REK();
        op();
        ZAPL_REK();
        return Value();
    });
}

// The special functions' last choice kept apart for each running register.
class RunGuard {
  public:
    // Each run pushes its own 0 and pops it on exit, even when it ends by an exception, so a
    // nested register leaves the outer one's choice untouched.
    RunGuard() { special_choice().push_back(0); }
    ~RunGuard() { special_choice().pop_back(); }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;
};

// The key list F1 shows (EWGRDESCRIPT) is the running register's: made when it starts, with the hot keys the
// register added, and the outer register's put back when it ends.
class KeyHelpGuard {
  public:
    // The outer list is read before EWGRDESCRIPT builds this run's, and the destructor writes it
    // back only if it was text, so an outermost run leaves its own list in place.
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

}  // namespace

// Screen row of the action bar, shared by all runs; MW_LINIA reads and sets it, and MOUSEINESC
// tests against it.
int& bar_row() {
    static int row = 0;
    return row;
}
bool& conjunction() {
    static bool on = false;
    return on;
}
// The last special function chosen, per running register.
std::vector<int>& special_choice() {
    // thread_local with one 0 at the bottom so back() is valid outside any run; RunGuard adds one
    // entry per running register.
    static thread_local std::vector<int> stack{0};
    return stack;
}

// ---- Privates
int pn(const char* name, int fallback) {
    // Reads a variable's number, or the fallback when it has none, truncated to int.
    return static_cast<int>(vars().get(name).num_or(fallback));
}
bool has_value(const char* name) {
    // True only for a variable that exists and is not NIL.
    const Value* v = vars().find(name);
    return v && !v->is_nil();
}

Value call_hook(std::string_view name, std::vector<Value> args) {
    return vk::call_if_registered(name, std::move(args));
}

void select_register_area() {
    // SELS may hold an area number or name; NIL, empty text or any other value leaves the current
    // area selected.
    const Value area = pv("SELS");
    if (area.is_number())
        dbf::select(static_cast<int>(area.num()));
    else if (area.is_text() && !area.text().empty())
        dbf::select(area.text());
}

std::string handler_name(int slot, const std::string& name) {
    // slot must be 1 to 10; e.g. slot 1 and register "KLI" give "Ds_KLI", the name CONTROL finds
    // through AM_P.
    return std::string(kHandlerPrefixes[slot - 1]) + name;
}

// Registers whose write handler appends a new record itself.
std::set<std::string>& own_appends() {
    // register_handlers removes a name and adds it back only when `add` is given, so registering a
    // register again without `add` clears it.
    static std::set<std::string> names;
    return names;
}

// ---- Handlers

void register_handlers(std::string_view register_name, const RegisterHandlers& h) {
    const std::string nt(register_name);
    auto add = [&nt](int slot, NativeFunction fn) { registry().add(handler_name(slot, nt), std::move(fn)); };
    // Every by-name handler gets the buffer as argument four; these lambdas read the row from
    // argument one and reach the buffer by reference.
    auto buf = [](Args a) -> Value& { return a[3]; };
    auto row = [](Args a) { return static_cast<int>(arg(a, 0).num_or(0)); };
    // A call with fewer than four arguments runs on a padded copy of four; afterwards only the
    // positions the caller passed are written back.
    auto pad = [](Args a, const std::function<Value(Args)>& f) {
        if (a.size() >= 4) return f(a);
        std::vector<Value> v(a.begin(), a.end());
        v.resize(4);
        Value r = f(Args(v));
        for (size_t i = 0; i < a.size(); ++i) a[i] = v[i];
        return r;
    };
    // Each wrapper is added only when its handler is set, under prefix + register name, so a
    // missing handler stays undefined for CONTROL.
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
    // One write entry serves both: mode "D" goes to `add` when set and returns its answer; any
    // other mode, or "D" without `add`, goes to `write` and returns NIL.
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
            // accept and remove return their bool as the handler's result; the other wrappers
            // return NIL.
            return pad(a, [&](Args s) { return Value(f(arg(s, 0).text_or(), buf(s))); });
        });
    if (h.remove)
        add(kHandlerDelete,
            [=, f = h.remove](Args a) { return pad(a, [&](Args s) { return Value(f(row(s), buf(s))); }); });
}

Value& register_buffer() {
    // One buffer per thread; CONTROL passes it as argument four and stores it back after each
    // call.
    static thread_local Value buffer;
    return buffer;
}

Value CONTROL(int n, Value a, Value b, Value c) {
    // Slots outside 1 to 10 return NIL without calling anything. The name is entry n of AM_P, or
    // empty when AM_P is not an array or is shorter.
    if (n < 1 || n > 10) return {};
    const Value names = pv("AM_P");
    const std::string name =
        names.is_array() && names.size() >= static_cast<size_t>(n) ? names.at(n).text_or() : std::string();
    HandlerCacheEntry& slot = handler_cache()[static_cast<size_t>(n - 1)];
    std::vector<Value> args{std::move(a), std::move(b), std::move(c), register_buffer()};
    // Looked up again when the slot held another name, has no function yet, or the registry
    // changed since; e.g. a nested register with another NT replaces the entry, and the outer one
    // reloads it on its next call.
    if (slot.name != name || !slot.fn || slot.generation != registry().generation()) {
        const FunctionEntry* entry = registry().find(name);
        if (!entry) {
            // A handler the register does not define: the run-time error of an undefined function.
            const Value r =
                registry().call(name.empty() ? std::string(kHandlerPrefixes[n - 1]) : name, Args(args));
            // The failed call's arguments are copied back as after a normal call.
            register_buffer() = args[3];
            return r;
        }
        slot = {name, entry->fn, registry().generation()};
    }
    Value result;
    {
        // A handler may start a nested register that reuses the slot: its name and function are held here.
        CallScope scope(name);
        // The function is copied out so the call does not run from the slot entry a nested
        // register may overwrite.
        const NativeFunction fn = slot.fn;
        result = fn(Args(args));
    }
    // The handler may have changed argument four; moving it back makes those changes the buffer
    // the next call sees.
    register_buffer() = std::move(args[3]);
    return result;
}

Value GETSELFCARGO(const Value& mode) {
    // The buffer returned is the one the Prepare handler left.
    CONTROL(kHandlerPrepare, mode);
    return register_buffer();
}

// ---- Settings

int MW_LINIA(std::optional<int> row) {
    // MW_LINIA, SETMWEWID and SETCONJ each return the old value and set the new one only when
    // given.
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
    // With an array of at least three blocks, binds them to the keys in order (array entries are
    // 1-based) and returns NIL.
    if (blocks.is_array() && blocks.size() >= kTabKeys.size()) {
        for (size_t i = 0; i < kTabKeys.size(); ++i) term::bind_key(kTabKeys[i], blocks.at(i + 1));
        return Value();
    }
    // Otherwise unbinds the three and returns what bind_key gave back for each, in key order, so
    // passing that array later restores them.
    Value saved = Value::make_array();
    for (const int k : kTabKeys) saved.push(term::bind_key(k, Value()));
    return saved;
}

void SETT() {
    // The ZER_DEF_KLAW hook runs first, before the list keys are bound; UNSETT undoes these steps
    // in reverse, ending with CZYT_DEF_KLAW.
    call_hook("ZER_DEF_KLAW");
    term::bind_key(term::key::Up, list_key_block(&LUP));
    term::bind_key(term::key::WheelForward, list_key_block(&LUP));
    term::bind_key(term::key::Down, list_key_block(&LDOWN));
    term::bind_key(term::key::WheelBack, list_key_block(&LDOWN));
    term::bind_key(term::key::PgUp, list_key_block(&LPGUP));
    term::bind_key(term::key::PgDn, list_key_block(&LPGDN));
    term::bind_key(term::key::Home, list_key_block(&LHOME));
    term::bind_key(term::key::End, list_key_block(&LEND));
    // F10 calls ODTW_STR without the dim and light of the other list keys.
    term::bind_key(term::key::F10, block_of([](Args) {
                       ODTW_STR();
                       return Value();
                   }));
    SET_T();
}

void UNSETT() {
    // kListKeys must hold exactly the keys SETT binds, or a binding would outlive the bar.
    for (const int k : kListKeys) term::bind_key(k, Value());
    UNSET_T();
    call_hook("CZYT_DEF_KLAW");
}

void SECUNSETT() {
    secured_keys().clear();
    for (const int k : kListKeys) {
        // Only keys that had a binding are saved, each with its key, for SECSETT to restore.
        Value b = term::bind_key(k, Value());
        if (!b.is_nil()) secured_keys().push_back({k, b});
    }
}

void SECSETT() {
    term::restore_bindings(secured_keys());
}

// ---- Mouse

int MOUSEINLIST(int top, int left, int bottom, int right, int row, int col) {
    // Bounds are inclusive; the result is the 1-based row within the list, e.g. top 5 and row 7
    // give 3, and 0 means outside.
    if (row < top || row > bottom || col < left || col > right) return 0;
    return row - top + 1;
}

int HITTEST(int top, int left, int bottom, int right, int row, int col, int page_row, int lines) {
    const int in_list = MOUSEINLIST(top, left, bottom, right, row, col);
    if (in_list == 0) return 0;
    // A lines value below 1 counts as 1.
    lines = std::max(1, lines);
    const int d = in_list - lines * page_row - 1;
    return d >= 0 ? d / lines : -((-d + lines - 1) / lines);
}

bool MOUSEINDOWN(int row, int col, std::optional<int> mark_row, std::optional<int> mark_col) {
    // Without a mark position, the down mark is on the bottom row X_WK, one column right of X_KK.
    return row == mark_row.value_or(pn("X_WK")) && col == mark_col.value_or(pn("X_KK") + 1);
}

bool MOUSEINUP(int row, int col, std::optional<int> mark_row, std::optional<int> mark_col) {
    // The up mark defaults to the top row X_WP, in the same column as the down mark.
    return row == mark_row.value_or(pn("X_WP")) && col == mark_col.value_or(pn("X_KK") + 1);
}

bool MOUSEINESC(int row, int col) {
    // The escape area is columns 1 to 29 of the bar row.
    return row == bar_row() && col >= 1 && col <= 29;
}

// ---- The run

void run_register(const RegisterOptions& reg) {
    // RunGuard and KeyHelpGuard undo their changes on return, in reverse order of construction.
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
    // With no area given, SELS is the area selected now.
    v.declare_private("SELS", reg.area.is_nil() ? Value(dbf::select()) : reg.area);
    v.declare_private("S_F", reg.scope);
    v.declare_private("E_F", reg.filter.is_text() ? reg.filter : Value(".T."));
    v.declare_private("NT", Value(reg.name));
    v.declare_private("RECAL", reg.recall.is_logical() ? reg.recall : Value(true));
    v.declare_private("FUNC_C", reg.custom);
    // Lines per record, at least 1; any non-number gives 1.
    v.declare_private("X_LIN",
                      Value(reg.lines.is_number() ? std::max(1, static_cast<int>(reg.lines.num())) : 1));
    Value help = Value::make_array();
    const bool help_given = reg.help_ids.is_array() && !reg.help_ids.array()->empty();
    // Ten help ids: entry i comes from help_ids when it is a non-empty array long enough, else
    // from the default, so a short array is completed with defaults.
    for (size_t i = 0; i < 10; ++i)
        help.push(help_given && i < reg.help_ids.size() ? reg.help_ids.at(i + 1) : Value(kDefaultHelp[i]));
    v.declare_private("EWGRHELP", help);
    Value names = Value::make_array(), labels = Value::make_array();
    for (size_t i = 0; i < 10; ++i) {
        names.push(Value(handler_name(static_cast<int>(i) + 1, reg.name)));
        labels.push(Value(kRegisterCaptions[i]));
    }
    // Without user right 4 the labels of entries 4 to 6 become 0, which captions shows as empty.
    if (!startup::USER_RIGHT(4))
        for (size_t i = 4; i <= 6; ++i) labels.at(i) = Value(0);
    v.declare_private("AM_P", names);
    v.declare_private("AM_K", labels);
    // Declared NIL so handlers can read them by name; those the bar needs are set just below.
    for (const char* name : {"MW_K", "MW_POCZ", "MW_ODST", "X_IL", "X_WKL", "PR", "IL_REK", "PEL_STR",
                             "POD_S1", "POD_S2", "WS_WYS", "F", "WSK_REPL", "WSK_KON"})
        v.declare_private(name);
    // Only the bar variant clears the record-form flag.
    if (!reg.event_loop) SETNFORM(false);
    ps("PR", Value(0));
    ps("WS_WYS", Value(false));
    ps("MW_K", Value(1));
    ps("MW_ODST", Value(1));
    ps("MW_POCZ", Value(0));
    ps("F", Value(" "));
    ps("WSK_REPL", Value(false));
    ps("IL_REK", Value(0));

    // STARTEWID gets the buffer as its only argument, and its change is copied back before
    // STARTGREWID sees it.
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
        // The window variant runs its own loop, then unbinds the list keys and resets MW_K; it
        // returns without the CLEARCONTEXT hook.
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
        // Each pass resets the switch flag, F and the cursor and lights the record before the bar
        // waits, since the last action may have changed them.
        SETMWEWID(false);
        ps("F", Value(" "));
        term::set_cursor_shape(term::Cursor::Hidden);
        select_register_area();
        ZAPL_REK();
        clear_row(bar_row());
        SETT();
        std::vector<std::string> helps;
        for (const Value& h : *pv("EWGRHELP").array()) helps.push_back(h.text_or());
        // The bar's layout and first entry come from MW_POCZ, MW_ODST (at least 1) and MW_K.
        const int choice = hachoice(bar_row(), pn("MW_POCZ"), std::max(1, pn("MW_ODST", 1)), captions(),
                                    pn("MW_K", 1), helps);
        ps("MW_K", Value(choice));
        UNSETT();
        select_register_area();
        // A WSK_KON of false skips this pass's action once and resets it to true.
        if (!pv("WSK_KON").logical_or(true)) {
            ps("WSK_KON", Value(true));
        } else {
            ps("WSK_REPL", Value(false));
            ZGAS_REK();
            // STARTFUN gets the choice's letter, empty for a denied entry; choice 10 or 0 then
            // ends the run without calling ENDEWID.
            if (choice > 0) call_hook("STARTFUN", {Value(caption_letter(choice))});
            if (choice == 10 || choice == 0) break;
            dispatch_choice(choice);
            select_register_area();
        }
        // MW_K is read again since the action may have changed it; ENDEWID is called first, then 0
        // or less ends the run.
        const int mw = pn("MW_K");
        ENDEWID(mw, Value(SETMWEWID()));
        if (mw <= 0) break;
        const std::string letter = caption_letter(mw);
        if (!letter.empty()) call_hook("ENDFUN", {Value(letter)});
    }
    // Reached by either loop exit, after the bar keys are already unbound.
    call_hook("CLEARCONTEXT");
}

RegisterOptions register_options(Args a) {
    RegisterOptions s;
    // Numeric options keep the struct's defaults (3, 0, 21, 78) when their argument is not a
    // number; the others are stored as given.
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

// ---- By name

namespace {

void EWIDENGR(Args a) {
    run_register(register_options(a));
}

int EWIDTAB_by_name(Args a) {
    // Nineteen arguments map in order to PickList fields; when absent, frame defaults to true and
    // lines to 1.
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
    // EWIDENGR discards its result and returns NIL.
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
    // Every plain operation is wrapped to ignore its arguments and return NIL; the KY names are
    // aliases of the list moves.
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
    // A setting changes only for an argument of the right type; any other value just reads the old
    // value.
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
