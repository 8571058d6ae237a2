// The menu bar of a register run in a window of its own: items with captions ("~" marks the shortcut letter),
// callbacks or submenus, hot keys bound while an item is enabled, and the rights rule of the item rows. The
// bar is drawn on the top row of the current window; Alt + a shortcut letter or a click on a caption chooses an
// item, and the menu-event key then runs it (ACTIVATEMENU).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::screen {

// The key the window's event loop receives when an item of the menu bar was chosen.
inline constexpr int kMenuEventKey = 1100;

class BWvtMenu : public Object {
  public:
    struct Item {
        std::string caption;
        int id = 0;
        Value action;  // a callback, or a submenu (an object holding a BWvtMenu)
    };

    explicit BWvtMenu(std::string caption = "Menu Bar") : caption_(std::move(caption)) {}
    std::string class_name() const override { return "BWVTMENU"; }

    void Create(std::string caption);
    // Adds an item; its hot keys (a key code, an array of them, or NIL) are bound at once.
    bool AddItem(const std::string& caption, const Value& action, const Value& hot_keys);
    // Items are numbered from 1; an n outside the menu changes nothing.
    bool DelItem(int n);
    void EnableItem(int n);
    void DisableItem(int n);
    int FindItembyCaption(const std::string& caption) const;
    // Bind or unbind the keys of item n (a submenu: all its items' keys), or of every item; each returns the
    // hot-key rows {hot keys, action, enabled}.
    Value SetHotKey(int n);
    Value SetHotKeys();
    Value UnSetHotKey(int n);
    Value UnSetHotKeys();

    const std::string& caption() const { return caption_; }
    const std::vector<Item>& items() const { return items_; }
    bool enabled(int n) const;
    Value hot_key_rows() const;
    // A submenu item's menu (nullptr for a callback item).
    static std::shared_ptr<BWvtMenu> submenu_of(const Value& action);

    // The callback of the item chosen last (NIL when none, or when it was disabled since).
    Value last_chosen() const { return last_chosen_; }
    void choose(const Value& action) { last_chosen_ = action; }

  private:
    struct HotKeys {
        Value keys;
        Value action;
        bool enabled = true;
    };
    bool valid(int n) const { return n >= 1 && n <= static_cast<int>(items_.size()); }

    std::string caption_;
    std::vector<Item> items_;
    std::vector<HotKeys> hot_keys_;
    int next_id_ = 1;
    Value last_chosen_;
};

using MenuRef = std::shared_ptr<BWvtMenu>;
// The menu an object value holds (nullptr for any other value).
MenuRef menu_of(const Value& v);

// A menu built from item rows {caption, hot key(s), callback or array of rows, rights level, condition};
// an empty list shows "Błędne parametry." and gives none.
MenuRef SETMENU(const Value& rows);
// Runs the callback of the item chosen last.
void ACTIVATEMENU(const MenuRef& menu);
// The item rows of the group's hot keys and registers (each by reference).
void REDACTHOTACT(Value& hot_rows, Value& register_rows);
// A callback opening the row's register in a window of its own.
Value SETRUNEWIDMT(const Value& row);
// The text trimmed, without its trailing dots.
std::string REMOVEDOT(const std::string& text);

// The menu bar of the running window register (per thread).
void SETEWIDMENUBAR(const MenuRef& menu);
MenuRef current_menu_bar();
bool NMDELMENU(int n);
bool NMDISABLEMENU(int n);
bool NMENABLEMENU(int n);
void NMADISABLEMENU(int n);
void NMAENABLEMENU(int n);

// Draws the bar on the current window's top row.
void draw_menu_bar(const BWvtMenu& menu);
// What an input event means to the bar: the menu-event key when it chose an item (Alt + a shortcut letter, a
// click on a caption; a submenu opens its list to choose from), else the event's own code.
int menu_event(const MenuRef& menu, int code);

// The captions of the engines' menu, action codes 1-9.
const std::vector<std::string>& default_menu_captions();

void register_window_menu_functions();

}  // namespace vk::screen
