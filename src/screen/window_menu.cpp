/*
 * Builds and runs the menu bar: row tables become BWvtMenu objects whose items carry a callback or
 * a submenu, and each item's hot keys are bound or unbound with term::bind_key as items are added,
 * enabled, disabled or deleted. The items_ and hot_keys_ vectors are kept parallel by index, and
 * items are addressed by 1-based number everywhere. Each thread has one current bar, which
 * draw_menu_bar paints on screen row 0. menu_event turns a click on that row or an Alt letter into
 * a chosen callback, and ACTIVATEMENU later runs it once. register_window_menu_functions exposes
 * these calls to by-name callers.
 */
#include "screen/window_menu.h"

#include <algorithm>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "screen/get_field.h"
#include "screen/register_group.h"
#include "screen/window_registers.h"
#include "startup/users.h"

namespace vk::screen {

namespace {

// The hot keys of an item as a list of codes.
std::vector<int> key_codes(const Value& keys) {
    std::vector<int> out;
    // A number gives one code and an array gives its numeric entries. Any other value binds
    // nothing.
    if (keys.is_number()) out.push_back(int_of(keys));
    if (keys.is_array())
        for (const Value& k : *keys.array())
            if (k.is_number()) out.push_back(int_of(k));
    return out;
}

// The caption as shown: without "~"; the shortcut letter is the one after it.
std::string shown_caption(const std::string& caption) {
    std::string out;
    // Every "~" is removed, not only the first one.
    for (const char c : caption)
        if (c != '~') out.push_back(c);
    return out;
}
char shortcut_of(const std::string& caption) {
    // Gives the upper-case letter after the first "~", so "~Szukaj" gives 'S'. When there is no
    // "~", or it is the last character, the result is 0.
    const size_t at = caption.find('~');
    if (at == std::string::npos || at + 1 >= caption.size()) return 0;
    return static_cast<char>(text::upper(static_cast<uint8_t>(caption[at + 1])));
}

// Each thread has its own menu bar.
thread_local MenuRef t_menu_bar;

bool level_refused(const Value& level) {
    // Only a numeric level can refuse an item, and level 6 never does; any other number is refused
    // when USER_RIGHT denies it.
    return level.is_number() && int_of(level) != 6 && !startup::USER_RIGHT(int_of(level));
}

}  // namespace

// ---- BWvtMenu

void BWvtMenu::Create(std::string caption) {
    caption_ = std::move(caption);
}

MenuRef BWvtMenu::submenu_of(const Value& action) {
    return menu_of(action);
}

MenuRef menu_of(const Value& v) {
    if (!v.is_object()) return nullptr;
    return std::dynamic_pointer_cast<BWvtMenu>(v.object());
}

bool BWvtMenu::AddItem(const std::string& caption, const Value& action, const Value& hot_keys) {
    // Only a callback or a submenu can be an item. Its hot-key row goes to the same index as the
    // item, and its keys are bound at once.
    if (!action.is_block() && !menu_of(action)) return false;
    items_.push_back({caption, next_id_++, action});
    hot_keys_.push_back({hot_keys, action, true});
    SetHotKey(static_cast<int>(items_.size()));
    return true;
}

bool BWvtMenu::DelItem(int n) {
    if (!valid(n)) return false;
    // Keys are unbound before the rows go, so no key stays bound to a deleted item. Both vectors
    // lose the same index to stay parallel.
    UnSetHotKey(n);
    items_.erase(items_.begin() + (n - 1));
    hot_keys_.erase(hot_keys_.begin() + (n - 1));
    return true;
}

void BWvtMenu::EnableItem(int n) {
    if (!valid(n)) return;
    hot_keys_[static_cast<size_t>(n - 1)].enabled = true;
    SetHotKey(n);
}

void BWvtMenu::DisableItem(int n) {
    if (!valid(n)) return;
    // Unbinding comes first and does not depend on the enabled flag. A recorded choice of this
    // item's callback is dropped, so ACTIVATEMENU will not run a disabled item.
    UnSetHotKey(n);
    hot_keys_[static_cast<size_t>(n - 1)].enabled = false;
    if (last_chosen_.is_block() && items_[static_cast<size_t>(n - 1)].action.is_block() &&
        exact_equal(last_chosen_, items_[static_cast<size_t>(n - 1)].action))
        last_chosen_ = Value();
}

bool BWvtMenu::enabled(int n) const {
    return valid(n) && hot_keys_[static_cast<size_t>(n - 1)].enabled;
}

int BWvtMenu::FindItembyCaption(const std::string& caption) const {
    // Compares the full caption, "~" included; gives the 1-based number, or 0 when none matches.
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].caption == caption) return static_cast<int>(i) + 1;
    return 0;
}

Value BWvtMenu::SetHotKey(int n) {
    if (valid(n)) {
        const HotKeys& row = hot_keys_[static_cast<size_t>(n - 1)];
        if (row.enabled) {
            // A submenu item binds every key of its submenu, recursively, instead of its own keys.
            // A disabled item binds nothing.
            if (const MenuRef sub = menu_of(row.action))
                sub->SetHotKeys();
            else
                for (const int k : key_codes(row.keys)) term::bind_key(k, row.action);
        }
    }
    return hot_key_rows();
}

Value BWvtMenu::SetHotKeys() {
    for (int n = 1; n <= static_cast<int>(items_.size()); ++n) SetHotKey(n);
    return hot_key_rows();
}

Value BWvtMenu::UnSetHotKey(int n) {
    if (valid(n)) {
        // Unbinds whether or not the item is enabled.
        const HotKeys& row = hot_keys_[static_cast<size_t>(n - 1)];
        if (const MenuRef sub = menu_of(row.action))
            sub->UnSetHotKeys();
        else
            for (const int k : key_codes(row.keys)) term::bind_key(k, Value());
    }
    return hot_key_rows();
}

Value BWvtMenu::UnSetHotKeys() {
    for (int n = 1; n <= static_cast<int>(items_.size()); ++n) UnSetHotKey(n);
    return hot_key_rows();
}

Value BWvtMenu::hot_key_rows() const {
    Value rows = Value::make_array();
    // One row per item: {keys, callback or submenu, enabled}.
    for (const HotKeys& h : hot_keys_) rows.push(Value::make_array({h.keys, h.action, Value(h.enabled)}));
    return rows;
}

namespace {

// The object value of a menu, for by-name callers and submenu items.
Value as_value(const MenuRef& menu) {
    return menu ? Value(ObjectRef(menu)) : Value();
}

MenuRef build_menu(const Value& rows) {
    auto menu = std::make_shared<BWvtMenu>("Menu Bar");
    for (const Value& row : *rows.array()) {
        // Row entries are read 1-based: 1 is the caption, 2 the hot keys, 3 the action and 4 an
        // optional level. Rows with fewer than 3 entries are skipped.
        if (!row.is_array() || row.size() < 3) continue;
        const std::string caption = row.at(1).text_or();
        const Value& action = row.at(3);
        if (action.is_block()) {
            if (!menu->AddItem(caption, action, row.at(2))) continue;
            // The item just added is the last one, so its number is the item count.
            if (row.size() >= 4 && level_refused(row.at(4)))
                menu->DisableItem(static_cast<int>(menu->items().size()));
        } else if (action.is_array() && !action.array()->empty()) {
            menu->AddItem(caption, as_value(build_menu(action)), row.at(2));
        }
    }
    return menu;
}

}  // namespace

MenuRef SETMENU(const Value& rows) {
    // A non-array or empty table gives an alert and no menu.
    if (!rows.is_array() || rows.array()->empty()) {
        alert("Błędne parametry.");
        return nullptr;
    }
    return build_menu(rows);
}

void ACTIVATEMENU(const MenuRef& menu) {
    if (!menu) return;
    const Value action = menu->last_chosen();
    // The choice is cleared before the callback runs, so each choice runs at most once, even when
    // the callback chooses again.
    menu->choose(Value());
    if (action.is_block()) call_block(action);
}

std::string REMOVEDOT(const std::string& text) {
    // Trims first and then drops trailing dots, so "Find..." becomes "Find".
    std::string out(text::alltrim(text));
    while (!out.empty() && out.back() == '.') out.pop_back();
    return out;
}

void REDACTHOTACT(Value& hot_rows, Value& register_rows) {
    // Each dictionary is an array of pairs: entry 1 is the key, entry 2 an array describing it.
    // Missing parts give nil. The caption is part 2 without its dots, a tab, and the key's
    // description in brackets. The register rows end with "] " and the hot rows with "]".
    auto rows_of = [](const Value& dict, const char* close) {
        Value rows = Value::make_array();
        for (const Value& pair : *dict.array()) {
            const Value& entry = pair.at(2);
            if (!entry.is_array()) continue;
            auto part = [&](size_t i) { return entry.size() >= i ? entry.at(i) : Value(); };
            const std::string caption =
                REMOVEDOT(part(2).text_or()) + "\t [" + FKEYDESC(pair.at(1)) + close;
            rows.push(Value::make_array({Value(caption), pair.at(1), part(1), part(3), part(4)}));
        }
        return rows;
    };
    register_rows = rows_of(EWGRGET(), "] ");
    hot_rows = rows_of(HKEYGET(), "]");
}

Value SETRUNEWIDMT(const Value& row) {
    // The key is entry 2 of the row, or nil when the row is shorter; the block captures it and
    // passes it to EWGRDOMT.
    const Value key = row.is_array() && row.size() >= 2 ? row.at(2) : Value();
    return block_of([key](Args) {
        EWGRDOMT(key, Value(), Value());
        return Value();
    });
}

// ---- The thread's menu bar

void SETEWIDMENUBAR(const MenuRef& menu) {
    t_menu_bar = menu;
}

MenuRef current_menu_bar() {
    return t_menu_bar;
}

const std::vector<std::string>& default_menu_captions() {
    static const std::vector<std::string> captions = {"~Szukaj",     "~Następny", "~Poprzedni",
                                                      "~Dopisz",     "~Aktualizuj", "~Kasuj",
                                                      "~Grupa",      "~Wydrukuj", "~F-Spec"};
    return captions;
}

namespace {

// Item n of the bar, when it is still action n's own item (1-8).
bool default_item(const MenuRef& menu, int n) {
    // Item n is one of the default actions only while its caption is still the n-th default
    // caption. After DelItem(2), "~Poprzedni" is item 2, so a later operation on 2 is refused.
    if (!menu || n < 1 || n > 8 || n > static_cast<int>(menu->items().size())) return false;
    return menu->items()[static_cast<size_t>(n - 1)].caption == default_menu_captions()[static_cast<size_t>(n - 1)];
}

bool item_operation(int n, void (*op)(BWvtMenu&, int)) {
    const MenuRef menu = current_menu_bar();
    if (!default_item(menu, n)) return false;
    op(*menu, n);
    // The bar is redrawn only while a window is open.
    if (term::window_depth() > 0) draw_menu_bar(*menu);
    return true;
}

bool window_flag() {
    const Value* flag = vars().find("FLAGMTEWID");
    // A missing FLAGMTEWID counts as false.
    return flag && flag->logical_or(false);
}

}  // namespace

bool NMDELMENU(int n) {
    return item_operation(n, [](BWvtMenu& m, int i) { m.DelItem(i); });
}
bool NMDISABLEMENU(int n) {
    return item_operation(n, [](BWvtMenu& m, int i) { m.DisableItem(i); });
}
bool NMENABLEMENU(int n) {
    return item_operation(n, [](BWvtMenu& m, int i) { m.EnableItem(i); });
}

void NMADISABLEMENU(int n) {
    // With the flag set, the bar item is disabled; otherwise DELMENU is called by name.
    if (window_flag())
        NMDISABLEMENU(n);
    else
        call_by_name("DELMENU", Value(n));
}

void NMAENABLEMENU(int n) {
    // With the flag set, the bar item is enabled; otherwise RESTMENU is called by name.
    if (window_flag())
        NMENABLEMENU(n);
    else
        call_by_name("RESTMENU", Value(n));
}

// ---- Drawing and choosing

namespace {

struct Span {
    int first = 0, last = 0;  // columns on the bar
};

std::vector<Span> spans_of(const BWvtMenu& menu) {
    std::vector<Span> spans;
    // Captions are laid out from column 1 with one blank between them. Shown lengths 6 and 6 give
    // the spans 1..6 and 8..13.
    int col = 1;
    for (const BWvtMenu::Item& item : menu.items()) {
        const int len = static_cast<int>(shown_caption(item.caption).size());
        spans.push_back({col, col + len - 1});
        col += len + 1;
    }
    return spans;
}

// Lets the user pick an item of a submenu from a list; records its callback as the chosen one.
bool choose_from(BWvtMenu& top, const BWvtMenu& menu) {
    std::vector<AlertItem> items;
    for (int n = 1; n <= static_cast<int>(menu.items().size()); ++n)
        items.push_back({shown_caption(menu.items()[static_cast<size_t>(n - 1)].caption), menu.enabled(n)});
    if (items.empty()) return false;
    // Disabled entries are listed but refused, and a result of 0 or less means nothing was chosen.
    // A nested submenu opens its own list, and the final callback is recorded on the top menu.
    const int chosen = alert_choice("", items, 0);
    if (chosen <= 0 || !menu.enabled(chosen)) return false;
    const Value& action = menu.items()[static_cast<size_t>(chosen - 1)].action;
    if (const MenuRef sub = menu_of(action)) return choose_from(top, *sub);
    top.choose(action);
    return true;
}

// Item n chosen on the bar: a callback is recorded, a submenu opens its list.
bool choose_item(BWvtMenu& menu, int n) {
    if (!menu.enabled(n)) return false;
    const Value& action = menu.items()[static_cast<size_t>(n - 1)].action;
    if (const MenuRef sub = menu_of(action)) return choose_from(menu, *sub);
    menu.choose(action);
    return true;
}

}  // namespace

void draw_menu_bar(const BWvtMenu& menu) {
    // Row 0 is cleared in C_R1. Disabled items are written in the disabled color and get no lit
    // letter.
    const term::Attr normal = var_attr("C_R1"), lit = var_attr("C_I1");
    term::fill(0, 0, 0, term::max_col(), ' ', normal);
    const std::vector<Span> spans = spans_of(menu);
    for (size_t i = 0; i < spans.size(); ++i) {
        const std::string& caption = menu.items()[i].caption;
        const bool on = menu.enabled(static_cast<int>(i) + 1);
        const term::Attr attr = on ? normal : disabled_attr();
        term::write_at(0, spans[i].first, shown_caption(caption), attr);
        const size_t at = caption.find('~');
        // The index of "~" is also the letter's offset in the shown caption, because only the "~"
        // before it is removed.
        if (on && at != std::string::npos && at + 1 < caption.size())
            term::write_at(0, spans[i].first + static_cast<int>(at), caption.substr(at + 1, 1), lit);
    }
}

int menu_event(const MenuRef& menu, int code) {
    if (!menu) return code;
    const std::vector<Span> spans = spans_of(*menu);
    // A left-button press on row 0 inside a caption chooses that item. Presses elsewhere on row 0
    // are consumed and give 0.
    if (code == term::key::LeftDown && term::mouse_row() == 0) {
        for (size_t i = 0; i < spans.size(); ++i)
            if (term::mouse_col() >= spans[i].first && term::mouse_col() <= spans[i].last)
                return choose_item(*menu, static_cast<int>(i) + 1) ? kMenuEventKey : 0;
        return 0;
    }
    // Codes 272..310 are compared with each item's shortcut letter through alt_letter_code. A
    // refused choice gives 0, and a code no item matches is returned unchanged.
    if (code >= 272 && code <= 310) {
        for (size_t i = 0; i < menu->items().size(); ++i) {
            const char letter = shortcut_of(menu->items()[i].caption);
            if (letter != 0 && term::alt_letter_code(static_cast<uint8_t>(letter)) == code)
                return choose_item(*menu, static_cast<int>(i) + 1) ? kMenuEventKey : 0;
        }
    }
    return code;
}

// ---- By name

void register_window_menu_functions() {
    Registry& r = registry();
    r.add("SETMENU", [](Args a) { return as_value(SETMENU(arg(a, 0))); });
    r.add("ACTIVATEMENU", [](Args a) {
        ACTIVATEMENU(menu_of(arg(a, 0)));
        return Value();
    });
    r.add("REDACTHOTACT", [](Args a) {
        Value hot, regs;
        REDACTHOTACT(hot, regs);
        // The results go back through the first two arguments when the caller passes them.
        if (a.size() > 0) a[0] = hot;
        if (a.size() > 1) a[1] = regs;
        return Value();
    });
    r.add("SETRUNEWIDMT", [](Args a) { return SETRUNEWIDMT(arg(a, 0)); });
    r.add("REMOVEDOT", [](Args a) { return Value(REMOVEDOT(arg(a, 0).text_or())); });
    r.add("SETEWIDMENUBAR", [](Args a) {
        SETEWIDMENUBAR(menu_of(arg(a, 0)));
        return Value();
    });
    r.add("NMDELMENU", [](Args a) { return Value(NMDELMENU(int_of(arg(a, 0)))); });
    r.add("NMDISABLEMENU", [](Args a) { return Value(NMDISABLEMENU(int_of(arg(a, 0)))); });
    r.add("NMENABLEMENU", [](Args a) { return Value(NMENABLEMENU(int_of(arg(a, 0)))); });
    r.add("NMADISABLEMENU", [](Args a) {
        NMADISABLEMENU(int_of(arg(a, 0)));
        return Value();
    });
    r.add("NMAENABLEMENU", [](Args a) {
        NMAENABLEMENU(int_of(arg(a, 0)));
        return Value();
    });
    // The menu class by name: BWVTMENU():Create(caption) is written here as BWVTMENU(caption).
    r.add("BWVTMENU", [](Args a) {
        return as_value(std::make_shared<BWvtMenu>(arg(a, 0).text_or("Menu Bar")));
    });
}

}  // namespace vk::screen
