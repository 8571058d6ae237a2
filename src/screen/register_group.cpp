/*
 * Keeps one process-wide group state: a dictionary of registers, a dictionary of hot keys, a stack
 * of open registers with their saved positions, and the form-engine flags. EWGRADD and HKEYADD
 * fill the dictionaries and pad labels with dots to a common width. SET_T and EWGRSET bind the
 * dictionary keys, so a key press runs CONDRUNACT or CONDHOTKEY, which check the entry's condition
 * and rights level. EWGRDO then loops over requested keys: it pushes or raises the register on the
 * stack, calls its callback, and on Esc pops back to the register beneath. ENDEWID, STARTGREWID,
 * EWGREPILOG and EWGRPROLOG save and restore record positions in the top stack entry, and every
 * function is also registered by name.
 */
#include "screen/register_group.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/calls/helpers.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "screen/frames.h"
#include "screen/internal/form_state.h"
#include "screen/internal/group_slots.h"
#include "platform/vars/variables.h"
#include "screen/dialog.h"
#include "screen/internal/reader_state.h"
#include "screen/key_names.h"
#include "screen/register_engine.h"
#include "screen/stores.h"
#include "screen/window_registers.h"
#include "startup/starter.h"
#include "startup/tagged_text.h"
#include "startup/users.h"

namespace vk::screen {

namespace {

using Entry = std::array<Value, kStackSlots>;

// Reached only through group(). Both dictionaries are arrays of {key, entry} pairs, and an entry
// is {callback, shown label, level, condition, help}.
struct GroupState {
    Value registers = Value::make_array();
    Value hot_keys = Value::make_array();
    std::vector<Entry> stack;  // oldest first
    Value requested;           // NIL: none
    // EWGRDO sets this to true before each callback. If it is still true when the callback leaves
    // a new request, the requested register's old stack entry is erased, so the register reopens
    // fresh. EWGRMACTIONS clears it when the user picks from the active list, which keeps the
    // saved position.
    bool forget = true;
    // The longest text label added since the last reset. Shown labels are padded with dots to this
    // width, and EWGRCLEAR and the end of EWGRDO set it back to 0.
    size_t label_width = 0;
    bool form_active = false;
    // Range 0 to 3, kept by SETEXIT; EWGRDO sets it to 3 before the first register runs.
    int start_mode = 0;
};
// Function-local static: created on the first call and shared by every function in the file.
GroupState& group() {
    static GroupState state;
    return state;
}

// The loop starts at index 1, so index 0 is left alone. Every later slot starts at 0, then the
// scope slot is reset to NIL; an order slot of 0 is what STARTGREWID reads as no saved position.
Entry fresh_entry(const Value& key) {
    Entry e;
    e[kSlotKey - 1] = key;
    for (size_t i = 1; i < kStackSlots; ++i) e[i] = Value(0);
    e[kSlotScope - 1] = Value();
    return e;
}

// Slot constants are 1-based, like the language's arrays; slot n lives at index n - 1.
Value& slot(Entry& e, size_t n) {
    return e[n - 1];
}

// NIL and the number 0 both mean nothing is requested; any other value, a text key included,
// counts as a request.
bool requested_any() {
    const Value& r = group().requested;
    return !r.is_nil() && !(r.is_number() && r.num() == 0);
}

// ---- Dictionaries
Value* find_pair(const Value& dict, const Value& key) {
    // Linear search: the first pair whose first element exactly equals key, or null for a
    // non-array dict or no match.
    if (!dict.is_array()) return nullptr;
    for (Value& pair : *dict.array())
        if (pair.is_array() && pair.size() >= 1 && exact_equal(pair.at(1), key)) return &pair;
    return nullptr;
}

// NIL both for a missing key and for a pair that holds only a key.
Value entry_of(const Value& dict, const Value& key) {
    const Value* pair = find_pair(dict, key);
    return pair && pair->size() >= 2 ? pair->at(2) : Value();
}

// Never cuts: "Abc" at width 6 becomes "Abc...", and a label longer than width is returned as it
// is.
std::string pad_dots(std::string label, size_t width) {
    if (label.size() < width) label.append(width - label.size(), '.');
    return label;
}

// Called when a longer label raises label_width, so the labels already entered in both
// dictionaries are measured against the new width.
void repad_all() {
    const size_t w = group().label_width;
    for (const Value* dict : {&group().registers, &group().hot_keys})
        for (const Value& pair : *dict->array()) {
            Value e = pair.at(2);
            if (e.is_array() && e.size() >= 2 && e.at(2).is_text())
                e.at(2) = Value(pad_dots(e.at(2).text(), w));
        }
}

// A text label longer than label_width first widens it and repads earlier entries. A register
// without a text label shows width dots, so it still appears in the menu; a hot key without one
// keeps NIL, which leaves it out of the action menu and the key help. Level defaults to 6, a
// non-block condition becomes NIL, and help defaults to an empty string.
Value make_entry(const Value& callback, const Value& label, const Value& level, const Value& condition,
                 const Value& help, bool is_register) {
    GroupState& g = group();
    Value shown;
    if (label.is_text()) {
        if (label.text().size() > g.label_width) {
            g.label_width = label.text().size();
            repad_all();
        }
        shown = Value(pad_dots(label.text(), g.label_width));
    } else if (is_register) {
        shown = Value(std::string(g.label_width, '.'));
    }
    return Value::make_array({callback, shown, level.is_number() ? level : Value(6),
                              condition.is_block() ? condition : Value(), help.is_text() ? help : Value("")});
}

// An existing key has its entry replaced in place and keeps its position in the list; a new key is
// appended. Returns the replaced entry, or NIL.
Value put(Value& dict, const Value& key, Value entry) {
    Value old;
    if (Value* pair = find_pair(dict, key)) {
        old = pair->at(2);
        pair->at(2) = std::move(entry);
    } else {
        dict.push(Value::make_array({key, std::move(entry)}));
    }
    return old;
}

// Returns the removed entry's callback, not the whole entry; NIL when the key is absent or the
// entry is not an array.
Value remove(Value& dict, const Value& key) {
    Value* pair = find_pair(dict, key);
    if (!pair) return {};
    Value callback = pair->at(2).is_array() ? pair->at(2).at(1) : Value();
    // The erase index is the pointer's distance from the start of the array's storage.
    dict.array()->erase(dict.array()->begin() + (pair - dict.array()->data()));
    return callback;
}

// Any non-numeric key gives 0, which bind_dict and unbind_dict skip.
int key_code(const Value& key) {
    return static_cast<int>(key.num_or(0));
}

// Each numeric key gets a block that captures its code and calls CONDHOTKEY or CONDRUNACT with it.
// Each of those looks the entry up at press time, so changing an entry later needs no rebinding,
// while adding a new key does.
void bind_dict(const Value& dict, bool hot) {
    for (const Value& pair : *dict.array()) {
        const int k = key_code(pair.at(1));
        if (k == 0) continue;
        term::bind_key(k, block_of([k, hot](Args) {
                           hot ? CONDHOTKEY(k) : CONDRUNACT(k);
                           return Value();
                       }));
    }
}

// Binding a NIL value releases each numeric key of the dictionary.
void unbind_dict(const Value& dict) {
    for (const Value& pair : *dict.array())
        if (const int k = key_code(pair.at(1)); k != 0) term::bind_key(k, Value());
}

// An entry with no block in its fourth position passes; otherwise the block is evaluated with no
// arguments.
bool condition_true(const Value& entry) {
    if (!entry.is_array() || entry.size() < 4 || !entry.at(4).is_block()) return true;
    return expr::eval_block(entry.at(4), {}).logical_or(false);
}

// A non-numeric level or level 6 lets anyone through; any other level is decided by USER_RIGHT.
bool level_allows(const Value& level) {
    return !level.is_number() || level.num() == 6 || startup::USER_RIGHT(static_cast<int>(level.num()));
}

// Index counted from the bottom (oldest) of the stack, or -1 when the key is not open.
int stack_index(const Value& key) {
    const auto& s = group().stack;
    for (size_t i = 0; i < s.size(); ++i)
        if (exact_equal(s[i][kSlotKey - 1], key)) return static_cast<int>(i);
    return -1;
}

// The "to register" step of the running engine: the form's operation (a list's position is saved).
void to_register() {
    form::named_op(form::kToEwid, -1, Args());
}

Value private_or(const char* name) {
    return vars().get(name);
}

}  // namespace

// ---- RegisterAction

Value RegisterAction::to_value() const {
    // An empty label is stored as NIL.
    return Value::make_array(
        {callback, label.empty() ? Value() : Value(label), Value(level), condition, Value(help)});
}

// A non-array gives a default action. Positions missing from a short array read as NIL, so the
// level falls back to 6 and the texts to their text_or default.
RegisterAction RegisterAction::from_value(const Value& v) {
    RegisterAction a;
    if (!v.is_array()) return a;
    auto at = [&v](size_t n) { return v.size() >= n ? v.at(n) : Value(); };
    a.callback = at(1);
    a.label = at(2).text_or();
    a.level = static_cast<int>(at(3).num_or(6));
    a.condition = at(4);
    a.help = at(5).text_or();
    return a;
}

// ---- Dictionaries

void EWGRADD(const Value& key, const Value& callback, const Value& label, const Value& level,
             const Value& condition, const Value& help) {
    // Adding an existing key replaces its entry. A new key is bound only at the next SET_T,
    // EWGRSET or EGKEYSET.
    put(group().registers, key, make_entry(callback, label, level, condition, help, true));
}

void HKEYADD(const Value& key, const Value& callback, const Value& label, const Value& level,
             const Value& condition, const Value& help) {
    put(group().hot_keys, key, make_entry(callback, label, level, condition, help, false));
}

// Empties both dictionaries without unbinding their keys; bindings change only through the unbind
// and set calls.
void EWGRCLEAR() {
    AEWGRDEL();
    AHKEYDEL();
    group().label_width = 0;  // nothing is left to pad against
}

void AEWGRDEL() {
    group().registers = Value::make_array();
}

void AHKEYDEL() {
    group().hot_keys = Value::make_array();
}

// Returns the deleted entry's callback, or NIL.
Value EWGRDEL(const Value& key) {
    return remove(group().registers, key);
}

Value HKEYDEL(const Value& key) {
    return remove(group().hot_keys, key);
}

// Delete then add, so the changed entry moves to the end of the dictionary and loses its
// condition. The return value is the old callback.
Value EWGRCHANGE(const Value& old_key, const Value& new_key, const Value& callback, const Value& label,
                 const Value& level, const Value& help) {
    const Value old = EWGRDEL(old_key);
    EWGRADD(new_key, callback, label, level, {}, help);
    return old;
}

Value HKEYCHANGE(const Value& old_key, const Value& new_key, const Value& callback, const Value& label,
                 const Value& level, const Value& help) {
    const Value old = HKEYDEL(old_key);
    HKEYADD(new_key, callback, label, level, {}, help);
    return old;
}

// Returns the group's own value; the GETACTIONS name hands out a deep copy instead.
Value EWGRGET() {
    return group().registers;
}

Value HKEYGET() {
    return group().hot_keys;
}

// Old keys are released before the dictionary is replaced, so keys missing from the new one end up
// free. The deep copy keeps later changes to the caller's array out of the group, and a non-array
// gives an empty dictionary.
void EWGRSET(const Value& dict) {
    unbind_dict(group().registers);
    group().registers = dict.is_array() ? dict.deep_copy() : Value::make_array();
    bind_dict(group().registers, false);
}

void HKEYSET(const Value& dict) {
    unbind_dict(group().hot_keys);
    group().hot_keys = dict.is_array() ? dict.deep_copy() : Value::make_array();
    bind_dict(group().hot_keys, true);
}

// ---- Rights and keys

bool CONDRIGHT(const Value& key, const Value& dict) {
    // A missing or malformed entry alerts and refuses, and a false condition refuses silently. A
    // level the user lacks alerts and refuses; an entry shorter than 3 counts as level 6.
    const Value entry = entry_of(dict, key);
    if (!entry.is_array()) {
        alert("Błędny opis ewidencji/funkcji");
        return false;
    }
    if (!condition_true(entry)) return false;
    if (level_allows(entry.size() >= 3 ? entry.at(3) : Value(6))) return true;
    alert("Brak uprawnień do wykonania funkcji");
    return false;
}

// The request is set before the check and cleared when the check refuses. On success the current
// list position is saved (to_register, then ENDEWID with code 9). Outside the form engine an Esc
// is stuffed into the keyboard, so the running list ends and EWGRDO's loop opens the requested
// register.
void CONDRUNACT(int key) {
    GroupState& g = group();
    g.requested = Value(key);
    if (!CONDRIGHT(Value(key), g.registers)) {
        g.requested = Value();
        return;
    }
    to_register();
    ENDEWID(9, Value(true));
    if (!GETNFORM()) term::stuff_key(term::key::Esc);
}

// The entry is read before the check; CONDRIGHT refuses a missing entry, so entry.at(1) is reached
// only for an existing one.
void CONDHOTKEY(int key) {
    const Value entry = entry_of(group().hot_keys, Value(key));
    if (!CONDRIGHT(Value(key), group().hot_keys)) return;
    // Bindings are released around the callback and restored after it, by the form engine's pair
    // or by UNSETT and SETT. Outside the form, ZAPL_REK then lights the current record again.
    const bool form = GETNFORM();
    if (form)
        form::F_UNSETT();
    else
        UNSETT();
    call_block(entry.at(1));
    if (form) {
        form::F_SETT();
    } else {
        SETT();
        ZAPL_REK();
    }
}

// With no register open, the work is handed to a LOCALSET function if one is registered; otherwise
// both dictionaries are bound, registers first.
void SET_T() {
    if (group().stack.empty()) {
        vk::call_if_registered("LOCALSET", {});
        return;
    }
    bind_dict(group().registers, false);
    bind_dict(group().hot_keys, true);
}

// The mirror of SET_T: LOCALUNSET when no register is open, otherwise both dictionaries are
// released.
void UNSET_T() {
    if (group().stack.empty()) {
        vk::call_if_registered("LOCALUNSET", {});
        return;
    }
    unbind_dict(group().registers);
    unbind_dict(group().hot_keys);
}

// ---- The group

void EWGRDO(const Value& key, bool threaded) {
    // The window variant starts the register in a window of its own and returns.
    if (threaded) {
        EWGRDOMT(key, Value(), Value());
        return;
    }
    // Starts from no request; a non-numeric key leaves the request NIL, so the loop below ends at
    // once.
    CallScope call("EWGRDO");
    GroupState& g = group();
    g.requested = Value();
    startup::SAMBA(Value());
    DISPMEMO();
    if (key.is_number()) g.requested = key;
    SETEXIT(Value(3));
    // Each pass opens the requested register. A new key is pushed; an open key is moved to the top
    // with its saved slots. The request is cleared before the callback, so only a request made
    // during it, by CONDRUNACT or EWGRMACTIONS, keeps the loop going.
    for (;;) {
        const Value entry = entry_of(g.registers, g.requested);
        // The loop ends when nothing is requested or the requested key has no entry in the
        // registers.
        if (!requested_any() || !entry.is_array()) break;
        const Value k = g.requested;
        g.forget = true;
        const int at = stack_index(k);
        if (at < 0) {
            // With kMaxOpenRegisters (8) open, opening a ninth register drops the oldest at index
            // 0 together with its saved position.
            if (g.stack.size() >= kMaxOpenRegisters) g.stack.erase(g.stack.begin());
            g.stack.push_back(fresh_entry(k));
        } else if (at + 1 < static_cast<int>(g.stack.size())) {
            Entry moved = g.stack[static_cast<size_t>(at)];
            g.stack.erase(g.stack.begin() + at);
            g.stack.push_back(std::move(moved));
        }
        g.requested = Value();
        call_block(entry.at(1));
        // Hot keys are cleared after every register, so each register's callback enters its own.
        AHKEYDEL();
        // Esc with no new request closes the top register and requests the one beneath it, whose
        // saved position STARTGREWID can then restore. With the stack emptied, the request stays
        // NIL and the loop ends.
        if (!requested_any() && term::last_key() == term::key::Esc) {
            g.stack.pop_back();
            if (!g.stack.empty()) g.requested = g.stack.back()[kSlotKey - 1];
            continue;
        }
        // A new request with forget still true erases that register's stack entry, so the next
        // pass pushes a fresh entry and its old position is lost.
        if (requested_any() && g.forget) {
            const int on = stack_index(g.requested);
            if (on >= 0) g.stack.erase(g.stack.begin() + on);
        }
    }
    // After the loop the group is reset: stack, trace and area store, label width and hot keys. A
    // dialog window gets its epilog, and all tables are committed.
    g.stack.clear();
    trace_init();
    area_store_init();
    g.label_width = 0;
    AHKEYDEL();
    if (term::window_tag() == "ID_W_DLG") DLGALERTEPILOG();
    dbf::commit_all();
}

// Lists hot keys first, then every register except the one on top. A final item opening the
// active-register list is added when any register is defined. Returns 9 when the user cancels or
// the action ran here, and 0 when a register switch has been set up, so the caller can leave the
// current list.
int EWGRMACTIONS() {
    GroupState& g = group();
    struct Item {
        bool hot;
        Value key;
        Value entry;
    };
    std::vector<Item> items;
    std::vector<AlertItem> shown;
    std::vector<int> listed_keys;
    auto add = [&](const Value& pair, bool hot) {
        const Value entry = pair.at(2);
        if (!entry.is_array() || !entry.at(2).is_text()) return;
        const int k = key_code(pair.at(1));
        std::string text = entry.at(2).text();
        // The key name is appended only the first time a code appears. A code present in both
        // dictionaries therefore gets it once, on its hot-key line.
        if (std::find(listed_keys.begin(), listed_keys.end(), k) == listed_keys.end()) {
            text += " (" + FKEYDESC(pair.at(1)) + ")";
            listed_keys.push_back(k);
        }
        // Items whose condition or level fails are still listed, with enabled set to false.
        const bool enabled = condition_true(entry) && level_allows(entry.at(3));
        items.push_back({hot, pair.at(1), entry});
        shown.push_back({text, enabled});
    };
    for (const Value& pair : *g.hot_keys.array()) add(pair, true);
    const Value top = g.stack.empty() ? Value() : g.stack.back()[kSlotKey - 1];
    for (const Value& pair : *g.registers.array())
        if (!exact_equal(pair.at(1), top)) add(pair, false);
    if (!g.registers.array()->empty()) shown.push_back({"Aktywne ewidencje", true});
    const int chosen = alert_choice("Wybierz akcję do wykonania", shown, 0);
    if (chosen <= 0) return 9;
    const bool form = GETNFORM();
    // An index past the last action is the final active-registers item.
    if (static_cast<size_t>(chosen) > items.size()) {
        const Value k = EWGRAKTY();
        if (k.is_nil()) return 9;
        g.requested = k;
        // Keeps the chosen register's stack entry, so it reopens where the user left it.
        g.forget = false;
        to_register();
        return 0;
    }
    const Item& item = items[static_cast<size_t>(chosen - 1)];
    // For a hot key only the level is checked here, with bindings released around the call as in
    // CONDHOTKEY; the result is always 9.
    if (item.hot) {
        form ? form::F_UNSETT() : UNSETT();
        if (level_allows(item.entry.at(3)))
            call_block(item.entry.at(1));
        else
            alert("Brak uprawnień do wykonania funkcji.");
        form ? form::F_SETT() : SETT();
        return 9;
    }
    // A register goes through the full CONDRIGHT check before it is requested.
    if (!CONDRIGHT(item.key, g.registers)) {
        g.requested = Value();
        return 9;
    }
    g.requested = item.key;
    if (!form) SETMWEWID(true);
    to_register();
    return 0;
}

// Lists the open registers oldest first by their labels. Cancelling or choosing the last item, the
// register already on top, returns NIL; with 3 open, choosing 3 returns NIL and choosing 1 returns
// the oldest key.
Value EWGRAKTY() {
    const GroupState& g = group();
    std::vector<AlertItem> labels;
    for (const Entry& e : g.stack) {
        const Value entry = entry_of(g.registers, e[kSlotKey - 1]);
        labels.push_back({entry.is_array() ? entry.at(2).text_or() : std::string(), std::nullopt});
    }
    const int chosen = alert_choice("Aktywne ewidencje", labels, 0);
    if (chosen <= 0 || chosen == static_cast<int>(g.stack.size())) return {};
    return g.stack[static_cast<size_t>(chosen - 1)][kSlotKey - 1];
}

// Builds the text with ';' as the line separator and turns every ';' into CR LF at the end. Each
// key code is described once, hot keys first, with the rule line between the two groups.
std::string key_description() {
    const std::string rule(76, '\xC4');
    std::string text = "Klawisze funkcyjne;" + rule + ";";
    std::vector<int> described;
    auto list = [&](const Value& dict) {
        for (const Value& pair : *dict.array()) {
            const Value entry = pair.at(2);
            if (!entry.is_array() || !entry.at(2).is_text()) continue;
            const int k = key_code(pair.at(1));
            if (std::find(described.begin(), described.end(), k) != described.end()) continue;
            described.push_back(k);
            std::string name = FKEYDESC(pair.at(1));
            // The key name is padded or cut to exactly 10 columns: "F1" gets 8 spaces, and a
            // 12-character name loses its last 2.
            name.resize(std::max<size_t>(name.size(), 10), ' ');
            text += name.substr(0, 10) + entry.at(2).text() + ";";
        }
    };
    list(group().hot_keys);
    text += rule + ";";
    list(group().registers);
    std::string out;
    for (const char c : text) out += c == ';' ? std::string("\r\n") : std::string(1, c);
    return out;
}

void EWGRDESCRIPT(const std::string& help_name) {
    vk::call_if_registered(
        "HLPPUT", {Value(help_name.empty() ? "KLAWISZEFUNKCYJNE" : help_name), Value(key_description())});
}

// A non-numeric key or code 0 gives an empty name. Fixed codes are tried first, then ranges of
// negative codes, and anything else is passed to KEYMORECNV, which fills name.
std::string FKEYDESC(const Value& key) {
    if (!key.is_number() || key.num() == 0) return "";
    const int k = static_cast<int>(key.num());
    switch (k) {
        case 28:
            return "F1";
        case 32:
            return "[Spacja]";
        case 281:
            return "ALT+P";
        case 305:
            return "ALT+N";
        case 274:
            return "ALT+E";
        case 401:
            return std::string("Ctrl+") + '\x19';
        case 397:
            return std::string("Ctrl+") + '\x18';
        case 30:
            return "Ctrl+PgDn";
        case 31:
            return "Ctrl+PgUp";
        case 23:
            return "Ctrl+End";
        case 29:
            return "Ctrl+Home";
        default:
            break;
    }
    // -1 gives F2 and -9 gives F10; plain F1 is code 28 above.
    if (k <= -1 && k >= -9) return "F" + std::to_string(1 - k);
    // -40 gives "F1" followed by 1, that is F11, and -41 gives F12.
    if (k == -40 || k == -41) return "F1" + std::to_string(-k - 39);
    // -10 gives Shift+F1 and -19 gives Shift+F10; the Ctrl and Alt ranges below follow with
    // offsets 19 and 29.
    if (k <= -10 && k >= -19) return "Shift+F" + std::to_string(-k - 9);
    // -42 and -43 give Shift+F11 and Shift+F12, and the Ctrl and Alt pairs that follow work the
    // same way.
    if (k == -42 || k == -43) return "Shift+F1" + std::to_string(-k - 41);
    if (k <= -20 && k >= -29) return "Ctrl+F" + std::to_string(-k - 19);
    if (k == -44 || k == -45) return "Ctrl+F1" + std::to_string(-k - 43);
    if (k <= -30 && k >= -39) return "Alt+F" + std::to_string(-k - 29);
    if (k == -46 || k == -47) return "Alt+F1" + std::to_string(-k - 45);
    Value name("");
    KEYMORECNV(k, name);  // Ctrl and Alt with a letter
    return name.text();
}

// ---- Position memory

bool ENDEWID(int code, const Value& save) {
    GroupState& g = group();
    if (code != 9 || (save.is_logical() && !save.logical()) || g.stack.empty()) return true;
    if (GETNFORM()) {
        form::form_save_position();
        return true;
    }
    Entry& top = g.stack.back();
    slot(top, kSlotOrder) = Value(dbf::order());
    slot(top, kSlotRecno) = Value(static_cast<long>(dbf::recno()));
    slot(top, kSlotRow) = private_or("PR");
    slot(top, kSlotScope) = private_or("S_F");
    slot(top, kSlotArea) = Value(dbf::select());
    return true;
}

// A positive saved order means a position is waiting. Row, scope, order and record are restored,
// the scope is homed if the record has left it, GO_TOP is turned off, and the order slot is zeroed
// so the position is used only once. Otherwise POZYCJA derives the row.
void STARTGREWID(Value&) {
    GroupState& g = group();
    if (!g.stack.empty() && g.stack.back()[kSlotOrder - 1].num_or(0) > 0) {
        Entry& top = g.stack.back();
        vars().set("PR", slot(top, kSlotRow).is_number() ? slot(top, kSlotRow) : Value(0));
        SETS_F(slot(top, kSlotScope));
        dbf::set_order(static_cast<int>(slot(top, kSlotOrder).num()));
        dbf::go_to(static_cast<uint32_t>(slot(top, kSlotRecno).num_or(0)));
        if (!ISE_F()) SCOPEHOME(vars().get("S_F"));
        vars().set("GO_TOP", Value(false));
        slot(top, kSlotOrder) = Value(0);
        return;
    }
    POZYCJA();
}

// Picks PR so the page shows as many in-scope records below the current one as exist. Page 10 with
// 2 records after the current gives ahead 3 and f 2. With 8 or more earlier records in scope,
// steps reaches 8 and PR becomes 7, leaving rows 8 and 9 for the two records that follow.
void POZYCJA() {
    if (dbf::eof()) return;
    const int wp = static_cast<int>(vars().get("X_WP").num_or(0));
    const int wk = static_cast<int>(vars().get("X_WK").num_or(0));
    const int lin = std::max(1, static_cast<int>(vars().get("X_LIN").num_or(1)));
    // Rows per page, for example wp 5, wk 14 and lin 1 give 10; never below 1.
    const int page = std::max(1, (wk - wp + 1) / lin);
    const uint32_t rec = dbf::recno();
    int ahead = 0;
    while (ahead < page && !dbf::eof() && ISE_F()) {
        ++ahead;
        dbf::skip(1);
    }
    dbf::go_to(rec);
    const int f = ahead - 1;
    int steps = 0;
    while (!dbf::bof() && !dbf::eof() && ISE_F() && steps < page - f) {
        dbf::skip(-1);
        ++steps;
    }
    dbf::go_to(rec);
    // steps also counts the step that lands on bof or outside the scope, hence the minus one,
    // floored at 0.
    vars().set("PR", Value(std::max(0, steps - 1)));
}

// Uses its own three slots, separate from ENDEWID's, for the order, record and area at the
// register's epilog.
void EWGREPILOG() {
    GroupState& g = group();
    if (g.stack.empty()) return;
    Entry& top = g.stack.back();
    slot(top, kSlotOwnOrder) = Value(dbf::order());
    slot(top, kSlotOwnRecno) = Value(static_cast<long>(dbf::recno()));
    slot(top, kSlotOwnArea) = Value(dbf::select());
}

// Restores order and record when a positive own order was saved and reports whether it did. The
// slots are not cleared, so a later prolog restores the same position again.
bool EWGRPROLOG() {
    GroupState& g = group();
    if (g.stack.empty() || g.stack.back()[kSlotOwnOrder - 1].num_or(0) <= 0) return false;
    Entry& top = g.stack.back();
    dbf::set_order(static_cast<int>(slot(top, kSlotOwnOrder).num()));
    dbf::go_to(static_cast<uint32_t>(slot(top, kSlotOwnRecno).num_or(0)));
    vars().set("GO_TOP", Value(false));
    return true;
}

bool ISACTIV(const Value& key) {
    return stack_index(key) >= 0;
}

bool ISONTOP(const Value& key) {
    return !group().stack.empty() && exact_equal(group().stack.back()[kSlotKey - 1], key);
}

// Returns a copy of the top entry's 11 slots and overwrites them from entry's elements in order,
// as deep copies. A shorter entry leaves the remaining slots as they were; with no register open
// it returns NIL.
Value SETIMAGE(const Value& entry) {
    GroupState& g = group();
    if (g.stack.empty()) return {};
    Entry& top = g.stack.back();
    Value old = Value::make_array(std::vector<Value>(top.begin(), top.end()));
    if (entry.is_array())
        for (size_t i = 0; i < kStackSlots && i < entry.size(); ++i) top[i] = entry.at(i + 1).deep_copy();
    return old;
}

// Only when the user lacks the level: each listed 1-based position in the AM_K array is set to 0,
// and positions outside it are skipped.
void OFF_MODI(int level, const Value& positions) {
    if (startup::USER_RIGHT(level) || !positions.is_array()) return;
    const Value captions = vars().get("AM_K");
    if (!captions.is_array()) return;
    for (const Value& p : *positions.array()) {
        const size_t n = static_cast<size_t>(p.num_or(0));
        if (n >= 1 && n <= captions.size()) captions.at(n) = Value(0);
    }
}

Value open_registers() {
    Value out = Value::make_array();
    for (const Entry& e : group().stack) out.push(Value::make_array(std::vector<Value>(e.begin(), e.end())));
    return out;
}

startup::AreaState SS_AREA() {
    return startup::SAREA();
}

// Zero fields are left as they are; the area is selected first, so the record and order apply to
// it.
void SR_AREA(const startup::AreaState& state) {
    if (state.area > 0) dbf::select(state.area);
    if (state.recno > 0) dbf::go_to(state.recno);
    if (state.order > 0) dbf::set_order(state.order);
}

// ---- Form-engine states the lists share

bool SETNFORM(std::optional<bool> active) {
    // Returns the previous flag; called with nullopt, it only reports.
    const bool old = group().form_active;
    if (active) group().form_active = *active;
    return old;
}

bool GETNFORM() {
    return group().form_active;
}

Value SETEXIT(const Value& mode) {
    // Only 0 to 3 are taken. Any other value alerts and returns false with the mode unchanged;
    // otherwise the old mode is returned.
    if (!mode.is_number() || mode.num() < 0 || mode.num() > 3) {
        alert("Błędny parametr");
        return Value(false);
    }
    const int old = group().start_mode;
    group().start_mode = static_cast<int>(mode.num());
    return Value(old);
}

int GETEXIT() {
    return group().start_mode;
}

// The form engine keeps its own scope, and the list engine keeps it in S_F.
Value GETS_F() {
    return GETNFORM() ? form::active().scope : vars().get("S_F");
}

Value SETS_F(const Value& scope) {
    const Value old = GETS_F();
    // A non-block only reports the current scope.
    if (!scope.is_block()) return old;
    if (GETNFORM())
        form::active().scope = scope;
    else
        vars().set("S_F", scope);
    return old;
}

// ---- By name

void register_register_group_functions() {
    Registry& r = registry();
    // Adapts the six-argument adders to the by-name calling convention; their results are
    // discarded and NIL is returned.
    auto add6 = [&r](const char* name, void (*fn)(const Value&, const Value&, const Value&, const Value&,
                                                  const Value&, const Value&)) {
        r.add(name, [fn](Args a) {
            fn(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
            return Value();
        });
    };
    add6("EWGRADD", &EWGRADD);
    add6("HKEYADD", &HKEYADD);
    register_function("EWGRCLEAR", &EWGRCLEAR);
    register_function("AEWGRDEL", &AEWGRDEL);
    register_function("AHKEYDEL", &AHKEYDEL);
    register_function("EWGRDEL", &EWGRDEL);
    register_function("HKEYDEL", &HKEYDEL);
    register_function("EWGRCHANGE", &EWGRCHANGE);
    register_function("HKEYCHANGE", &HKEYCHANGE);
    register_function("EWGRGET", &EWGRGET);
    register_function("HKEYGET", &HKEYGET);
    r.add("GETACTIONS", [](Args) { return EWGRGET().deep_copy(); });
    r.add("GETHOTKEYS", [](Args) { return HKEYGET().deep_copy(); });
    register_function("EWGRSET", &EWGRSET);
    register_function("HKEYSET", &HKEYSET);
    // Entry getters: the entry, its label, callback, condition, or the condition's value.
    struct Getter {
        const char* suffix;
        int part;  // 0 entry, 2 label, 1 callback, 4 condition, -1 condition's value
    };
    for (const Getter gt : {Getter{"", 0}, Getter{"LABEL", 2}, Getter{"ACTION", 1}, Getter{"COND", 4},
                            Getter{"EVALCOND", -1}}) {
        for (const bool hot : {false, true}) {
            // The names come out as GETEWID and GETFUNC for the entry, GETLABELEWID and
            // GETLABELFUNC, GETACTION…, GETCOND…, and EVALCONDEWID and EVALCONDFUNC.
            const std::string name =
                std::string(gt.part == -1 ? "EVALCOND" : std::string("GET") + gt.suffix) +
                (hot ? "FUNC" : "EWID");
            const int part = gt.part;
            r.add(name, [part, hot](Args a) {
                const Value entry = entry_of(hot ? group().hot_keys : group().registers, arg(a, 0));
                // True only for an existing entry whose condition holds; an entry with no
                // condition counts as true.
                if (part == -1) return Value(entry.is_array() && condition_true(entry));
                if (!entry.is_array()) return Value();
                if (part == 0) return entry;
                return entry.size() >= static_cast<size_t>(part) ? entry.at(static_cast<size_t>(part))
                                                                 : Value();
            });
        }
    }
    register_function("EWGRDO", &EWGRDO);
    register_function("CONDRIGHT", &CONDRIGHT);
    r.add("CONDRUNACT", [](Args a) {
        // Without a numeric argument the last key pressed is used.
        CONDRUNACT(static_cast<int>(arg(a, 0).num_or(term::last_key())));
        return Value();
    });
    r.add("CONDHOTKEY", [](Args a) {
        CONDHOTKEY(static_cast<int>(arg(a, 0).num_or(term::last_key())));
        return Value();
    });
    register_function("SET_T", &SET_T);
    register_function("UNSET_T", &UNSET_T);
    r.add("EGKEYSET", [](Args) {
        bind_dict(group().registers, false);
        return Value();
    });
    r.add("EGKEYUNSET", [](Args) {
        unbind_dict(group().registers);
        return Value();
    });
    r.add("HKKEYSET", [](Args) {
        bind_dict(group().hot_keys, true);
        return Value();
    });
    r.add("HKKEYUNSET", [](Args) {
        unbind_dict(group().hot_keys);
        return Value();
    });
    register_function("EWGRMACTIONS", &EWGRMACTIONS);
    register_function("EWGRAKTY", &EWGRAKTY);
    r.add("EWGRDESCRIPT", [](Args a) {
        EWGRDESCRIPT(arg(a, 0).text_or("KLAWISZEFUNKCYJNE"));
        return Value();
    });
    register_function("FKEYDESC", &FKEYDESC);
    r.add("STARTGREWID", [](Args a) {
        // STARTGREWID takes a reference, so the argument is passed through a local copy.
        Value buffer = arg(a, 0);
        STARTGREWID(buffer);
        return Value();
    });
    register_function("ENDEWID", &ENDEWID);
    register_function("POZYCJA", &POZYCJA);
    register_function("EWGRPROLOG", &EWGRPROLOG);
    register_function("EWGREPILOG", &EWGREPILOG);
    register_function("ISACTIV", &ISACTIV);
    register_function("ISONTOP", &ISONTOP);
    register_function("SETIMAGE", &SETIMAGE);
    r.add("OFF_MODI", [](Args a) {
        // The level defaults to 6.
        OFF_MODI(static_cast<int>(arg(a, 0).num_or(6)), arg(a, 1));
        return Value();
    });
    r.add("SS_AREA", [](Args) { return SS_AREA().to_value(); });
    r.add("SR_AREA", [](Args a) {
        SR_AREA(startup::AreaState::from_value(arg(a, 0)));
        return Value();
    });
    r.add("SETNFORM", [](Args a) {
        return Value(
            SETNFORM(arg(a, 0).is_logical() ? std::optional<bool>(arg(a, 0).logical()) : std::nullopt));
    });
    register_function("GETNFORM", &GETNFORM);
    register_function("SETEXIT", &SETEXIT);
    register_function("GETEXIT", &GETEXIT);
    register_function("GETS_F", &GETS_F);
    register_function("SETS_F", &SETS_F);
}

}  // namespace vk::screen
