/*
 * Runs a register in a full-screen window with a menu bar and an event loop of its own, and keeps
 * the state that such windows share. EWGRDOMT finds a callback and a title, refuses a title whose
 * window is open now, and hands them to MASTERMTEWID. MASTERMTEWID opens the window, runs the
 * callback and, on any exit, puts back the caller's menu bar, windows and work areas. MTEWIDENGR
 * and MTNFORM replace the list and form engines' event loops with event_loop, and the EngineScope
 * stack tells MTDOEWID which engine's action to run. MTSAVEAREAS records the work areas, and
 * MTRESTAREAS or MTRESTAREA put them back later.
 */
#include "screen/window_registers.h"

#include <algorithm>
#include <functional>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/get_field.h"
#include "screen/internal/form_state.h"
#include "screen/record_form.h"
#include "screen/register_engine.h"
#include "screen/register_group.h"
#include "screen/window_menu.h"
#include "startup/users.h"
#include "tables/opener.h"

namespace vk::screen {

namespace {

// The window's corners are computed as top + rows - 1 and left + cols - 1, so these values give
// rows 1 to 24 and columns 1 to 79.
constexpr int kWindowTop = 1, kWindowLeft = 1, kWindowRows = 24, kWindowCols = 79;
// The table number passed to KORAOPEN and KORACLOSE when no area has the alias "UZ".
constexpr int kUsersTable = 3;

// Titles of the registers started in windows (never shortened), and of the windows open now, innermost last.
std::vector<std::string>& started_titles() {
    // A function-local static, created on first use and shared by every caller in the process.
    static std::vector<std::string> titles;
    return titles;
}
std::vector<std::string>& open_titles() {
    static std::vector<std::string> titles;
    return titles;
}
// The search is linear and the match is exact, so titles that differ only in case count as
// different.
bool title_listed(const std::vector<std::string>& list, const std::string& title) {
    return std::find(list.begin(), list.end(), title) != list.end();
}

// A FLAGMTEWID that is missing or not logical counts as off.
bool window_registers_flag() {
    const Value* flag = vars().find("FLAGMTEWID");
    return flag && flag->logical_or(false);
}

// The engines running with a window menu, innermost last; MTDOEWID acts on the innermost.
enum class Engine { List, Form };
// Pushed and popped only by EngineScope, so the top entry is always the engine that is running
// now.
std::vector<Engine>& engines() {
    static std::vector<Engine> stack;
    return stack;
}
// Pops in its destructor, so the stack stays balanced even when an engine leaves by an exception.
// Copying is deleted because a copy would pop a second time.
class EngineScope {
  public:
    explicit EngineScope(Engine e) { engines().push_back(e); }
    ~EngineScope() { engines().pop_back(); }
    EngineScope(const EngineScope&) = delete;
    EngineScope& operator=(const EngineScope&) = delete;
};

// The menu bar of both engines: the eight actions (without adding, updating and deleting for a user without
// rights level 4) and the special-functions item: the group's submenu when it has rows, else action 9 unless left out.
MenuRef engine_menu(bool group_menu, bool action9_without_group, void (*action)(int)) {
    Value rows = Value::make_array();
    const std::vector<std::string>& captions = default_menu_captions();
    // Without rights level 4, codes 4 to 6 are skipped. Such a user gets rows 1, 2, 3, 7 and 8,
    // then whatever item 9 becomes.
    const bool editing = startup::USER_RIGHT(4);
    auto row = [&](int code, const Value& what) {
        const std::string& caption = captions[static_cast<size_t>(code - 1)];
        // The second character of the caption is taken as the shortcut. Both it and its
        // text::lower form become the row's hot keys.
        const uint8_t letter = static_cast<uint8_t>(caption[1]);
        rows.push(Value::make_array(
            {Value(caption), Value::make_array({Value(int(letter)), Value(int(text::lower(letter)))}), what}));
    };
    // Each block captures its own code, ignores its arguments and returns NIL.
    auto code_action = [action](int code) {
        return block_of([action, code](Args) {
            action(code);
            return Value();
        });
    };
    for (int code = 1; code <= 8; ++code) {
        if (!editing && code >= 4 && code <= 6) continue;
        row(code, code_action(code));
    }
    Value group = Value::make_array();
    if (group_menu) {
        Value hot, regs;
        REDACTHOTACT(hot, regs);
        // Hot-key rows are copied as they are. Register rows are deep-copied so that replacing
        // their callback leaves the group's own rows untouched.
        for (const Value& r : *hot.array()) group.push(r);
        for (const Value& r : *regs.array()) {
            Value opened = r.deep_copy();
            // The third element (the callback) is replaced so that choosing the register opens it
            // in a window of its own.
            opened.at(3) = SETRUNEWIDMT(r);
            group.push(opened);
        }
    }
    // With a non-empty group, item 9 is a submenu. With no group menu, or for the form
    // (action9_without_group), item 9 is the plain action 9. A list engine whose group menu is
    // empty gets no item 9 at all.
    if (!group.array()->empty())
        row(9, group);
    else if (!group_menu || action9_without_group)
        row(9, code_action(9));
    return SETMENU(rows);
}

// The event loop of a window register: until Esc, the menu-event key and every key bound to a callback run
// that callback with the register's keys and the menu's hot keys unbound; other keys are ignored.
void event_loop(const MenuRef& menu, const std::function<void()>& bind_keys,
                const std::function<void()>& unbind_keys) {
    const Value activate = block_of([menu](Args) {
        ACTIVATEMENU(menu);
        return Value();
    });
    // The register's keys are bound first and the menu's hot keys after them. The bar is redrawn
    // each time, because a callback may have drawn over it.
    auto bind_all = [&] {
        bind_keys();
        menu->SetHotKeys();
        draw_menu_bar(*menu);
        term::bind_key(kMenuEventKey, activate);
    };
    auto unbind_all = [&] {
        unbind_keys();
        menu->UnSetHotKeys();
        term::bind_key(kMenuEventKey, Value());
    };
    bind_all();
    for (;;) {
        const term::Event ev = term::next_event();
        // Esc ends the loop whatever it is bound to.
        if (ev.code == term::key::Esc) break;
        const int k = menu_event(menu, ev.code);
        // A translated code of 0 is dropped.
        if (k == 0) continue;
        const Value action = term::key_binding(k);
        if (action.is_nil()) continue;
        // All bindings are removed while the callback runs, so a register or dialog it opens
        // starts from a clear key table. They are bound again afterwards.
        unbind_all();
        call_block(action, {Value(k)});
        bind_all();
    }
    // After Esc the keys are unbound. The caller's bindings come back through the
    // BindingsSuspended that encloses this loop.
    unbind_all();
}

// The keys an engine's menu may bind (its letters, the group's keys, the menu-event key) and the extra ones:
// they are bound again as they were when the register ends.
std::vector<int> engine_keys(std::vector<int> extra) {
    // Every key that bind_all can touch must be listed here. A key left out would keep the
    // engine's binding after the register ends.
    extra.push_back(kMenuEventKey);
    for (const std::string& caption : default_menu_captions()) {
        const uint8_t letter = static_cast<uint8_t>(caption[1]);
        extra.push_back(letter);
        extra.push_back(text::lower(letter));
    }
    for (const Value& dict : {EWGRGET(), HKEYGET()})
        for (const Value& pair : *dict.array())
            if (pair.at(1).is_number()) extra.push_back(int_of(pair.at(1)));
    return extra;
}

// The form's moving keys and their codes.
constexpr std::pair<int, int> kFormKeys[] = {{term::key::Up, 11},   {term::key::Down, 12}, {term::key::Home, 13},
                                             {term::key::End, 14},  {term::key::PgUp, 18}, {term::key::PgDn, 17},
                                             {term::key::F2, 19}};

// Only the key half of each pair is collected, for BindingsSuspended.
std::vector<int> form_key_codes() {
    std::vector<int> codes;
    for (const auto& [key, code] : kFormKeys) codes.push_back(key);
    return codes;
}

void unbind_form_keys() {
    for (const auto& [key, code] : kFormKeys) term::bind_key(key, Value());
}

}  // namespace

// ---- The switching entries

void MTEWGRDO(const Value& key) {
    // The flag decides whether EWGRDO uses the window variant.
    EWGRDO(key, window_registers_flag());
}

void MTAEWIDENGR(std::vector<Value> args) {
    if (window_registers_flag()) {
        MTEWIDENGR(std::move(args));
        return;
    }
    // Pads missing arguments with NIL and drops a thirteenth (groupMenu), which the ordinary
    // engine does not take.
    args.resize(12);
    run_register(register_options(Args(args)));
}

void MTANFORM(std::vector<Value> args) {
    if (window_registers_flag()) {
        MTNFORM(std::move(args));
        return;
    }
    // Pads to NFORM's 24 arguments and drops the groupMenu argument.
    args.resize(24);
    NFORM(std::move(args));
}

// ---- Windows

void EWGRDOMT(const Value& key, const Value& callback, const Value& title) {
    Value block = callback;
    Value name = title;
    // A numeric key replaces the given callback and title only when GETEWID answers an array.
    // Otherwise the arguments are used as passed.
    if (key.is_number()) {
        const Value entry = call_by_name("GETEWID", key);
        if (entry.is_array()) {
            block = entry.at(1);
            // An entry with fewer than two elements gives an empty title.
            name = Value(REMOVEDOT(entry.size() >= 2 ? entry.at(2).text_or() : std::string()));
        }
    }
    if (!block.is_block() || !name.is_text()) return;
    const std::string text = name.text();
    // Open underneath: it comes back when the windows above close.
    if (title_listed(open_titles(), text)) return;
    // started_titles only grows and holds no duplicates, so CHECKMTEWID lists titles in the order
    // they were first started.
    if (!title_listed(started_titles(), text)) started_titles().push_back(text);
    MASTERMTEWID(block, text);
}

void MASTERMTEWID(const Value& callback, const std::string& title) {
    const startup::AreaState areas = SS_AREA();
    // The cleanup pops every window above this depth, including any the callback left open.
    const int depth = term::window_depth();
    term::push_window(kWindowTop, kWindowLeft, kWindowTop + kWindowRows - 1, kWindowLeft + kWindowCols - 1,
                      {false, "ID_W_EWID"});
    term::set_color(color_var("C_K", "W+/N"));
    term::clear();
    term::set_cursor(0, 0);
    open_titles().push_back(title);
    // The users table is opened only when no area holds the alias "UZ".
    const bool own_users = dbf::area_of("UZ") == 0;
    if (own_users) tables::KORAOPEN(kUsersTable);
    // Saved so that a nested window hands its caller's bar back when it closes.
    const MenuRef outer_bar = current_menu_bar();
    // The destructor runs on a normal return and when the callback throws. Work areas are restored
    // last, after the users table is closed.
    struct Cleanup {
        std::function<void()> fn;
        ~Cleanup() { fn(); }
    } cleanup{[&] {
        SETEWIDMENUBAR(outer_bar);
        // Only the users table this window opened is closed: with no threads the caller shares the areas.
        if (own_users) tables::KORACLOSE(kUsersTable);
        // Matches the push made before the callback ran.
        open_titles().pop_back();
        while (term::window_depth() > depth) term::pop_window();
        SR_AREA(areas);
    }};
    call_block(callback);
}

// ---- The engines

void MTEWIDENGR(std::vector<Value> args) {
    // Resized so that args[12] exists. groupMenu is true unless it is passed as a logical false.
    args.resize(13);
    const bool group_menu = !args[12].is_logical() || args[12].logical();
    RegisterOptions reg = register_options(Args(args));
    // Pushed for the whole run, so MTDOEWID sends menu codes to list_menu_action.
    EngineScope scope(Engine::List);
    reg.event_loop = [group_menu] {
        const term::BindingsSuspended keep(engine_keys({}));
        const MenuRef menu = engine_menu(group_menu, false, &list_menu_action);
        SETEWIDMENUBAR(menu);
        event_loop(menu, &SETT, &UNSETT);
    };
    run_register(reg);
}

// The code is init-captured because C++17 lambdas cannot capture structured bindings.
void SETNFORMKEYS() {
    for (const auto& [key, code] : kFormKeys)
        term::bind_key(key, block_of([code = code](Args) {
                           form_menu_action(code);
                           return Value();
                       }));
}

void MTNFORM(std::vector<Value> args) {
    // Read the 25th argument (groupMenu), then cut back to NFORM's 24.
    args.resize(25);
    const bool group_menu = !args[24].is_logical() || args[24].logical();
    args.resize(24);
    EngineScope scope(Engine::Form);
    SETEXIT(Value(1));
    NFORM(std::move(args), [group_menu] {
        const term::BindingsSuspended keep(engine_keys(form_key_codes()));
        const MenuRef menu = engine_menu(group_menu, true, &form_menu_action);
        SETEWIDMENUBAR(menu);
        event_loop(
            menu,
            [] {
                form::F_SETT();
                SETNFORMKEYS();
            },
            [] {
                unbind_form_keys();
                form::F_UNSETT();
            });
    });
}

void MTDOEWID(int code) {
    // Codes outside an engine are ignored. The form takes every code, while the list takes only
    // codes 1 to 9.
    if (engines().empty()) return;
    if (engines().back() == Engine::Form)
        form_menu_action(code);
    else if (code >= 1 && code <= 9)
        list_menu_action(code);
}

// Titles are returned in start order, and only those whose window is still open.
Value CHECKMTEWID() {
    Value titles = Value::make_array();
    for (const std::string& t : started_titles())
        if (title_listed(open_titles(), t)) titles.push(Value(t));
    return titles;
}

// ---- Work areas

namespace {

struct SavedArea {
    int area = 0;
    uint32_t recno = 0;
    int order = 0;
    std::string alias;
};
struct SavedAreas {
    std::vector<SavedArea> areas;
    int selected = 0;
};
SavedAreas& saved_areas() {
    static SavedAreas saved;
    return saved;
}

// Puts one saved area back: the table opened again when it was closed since, then its order and record.
bool restore(const SavedArea& a) {
    // A table closed since the save is opened again in its saved area. The area is looked up again
    // before it is used.
    int area = dbf::area_of(a.alias);
    if (area == 0) {
        if (!tables::KORAOPEN(a.area, a.alias)) return false;
        area = dbf::area_of(a.alias);
        if (area == 0) return false;
    }
    // The caller's selected area is put back, and the result is true only when the record pointer
    // reached the saved record.
    const int current = dbf::select();
    dbf::select(area);
    dbf::set_order(a.order);
    dbf::go_to(a.recno);
    const bool placed = dbf::recno() == a.recno;
    dbf::select(current);
    return placed;
}

}  // namespace

// Each call replaces the previous snapshot. Each used area is selected in turn to read its record
// and order.
void MTSAVEAREAS() {
    SavedAreas& s = saved_areas();
    s.areas.clear();
    s.selected = dbf::select();
    const int current = dbf::select();
    for (int area = 1; area <= dbf::kMaxAreas; ++area) {
        if (!dbf::used(area)) continue;
        dbf::select(area);
        s.areas.push_back({area, dbf::recno(), dbf::order(), dbf::alias(area)});
    }
    dbf::select(current);
}

bool MTRESTAREAS() {
    SavedAreas& s = saved_areas();
    bool all = true;
    // restore runs before the && so that every area is attempted even after one fails.
    for (const SavedArea& a : s.areas) all = restore(a) && all;
    // A saved selection of 0 leaves the current area selected.
    if (s.selected > 0) dbf::select(s.selected);
    return all;
}

bool MTRESTAREA(const Value& area_or_alias) {
    for (const SavedArea& a : saved_areas().areas) {
        // A number matches the saved area number. Text matches the alias after trimming, ignoring
        // case. Only the first match is restored.
        const bool match = area_or_alias.is_number()
                               ? int_of(area_or_alias) == a.area
                               : text::upper(trimmed(area_or_alias)) == text::upper(a.alias);
        if (match) {
            restore(a);
            return true;
        }
    }
    return false;
}

// ---- By name

void register_window_register_functions() {
    Registry& r = registry();
    // Copies the call's arguments so that entries taking a variable count can resize them.
    auto list_of = [](Args a) { return std::vector<Value>(a.begin(), a.end()); };
    r.add("MTEWGRDO", [](Args a) {
        MTEWGRDO(arg(a, 0));
        return Value();
    });
    r.add("MTAEWIDENGR", [list_of](Args a) {
        MTAEWIDENGR(list_of(a));
        return Value();
    });
    r.add("MTANFORM", [list_of](Args a) {
        MTANFORM(list_of(a));
        return Value();
    });
    r.add("EWGRDOMT", [](Args a) {
        EWGRDOMT(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    r.add("MASTERMTEWID", [](Args a) {
        MASTERMTEWID(arg(a, 0), arg(a, 1).text_or());
        return Value();
    });
    r.add("MTEWIDENGR", [list_of](Args a) {
        MTEWIDENGR(list_of(a));
        return Value();
    });
    r.add("MTNFORM", [list_of](Args a) {
        MTNFORM(list_of(a));
        return Value();
    });
    r.add("MTDOEWID", [](Args a) {
        MTDOEWID(int_of(arg(a, 0)));
        return Value();
    });
    r.add("SETNFORMKEYS", [](Args) {
        SETNFORMKEYS();
        return Value();
    });
    register_function("CHECKMTEWID", &CHECKMTEWID);
    r.add("MTSAVEAREAS", [](Args) {
        MTSAVEAREAS();
        return Value();
    });
    register_function("MTRESTAREAS", &MTRESTAREAS);
    register_function("MTRESTAREA", &MTRESTAREA);
}

}  // namespace vk::screen
