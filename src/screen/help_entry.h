// The context help as menus, dialogs and forms use it: per entry its help identifier and the help item looked
// up for it once, the item's bottom line while the entry is current, its long text on F1 and the help editor
// on Shift+F1.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/value/value.h"

namespace vk::screen {

// What the entries call for their help; a test may install its own to see the calls (null: the context help).
struct HelpCalls {
    std::function<Value(const std::string& id)> item;
    std::function<void(const Value& item)> line;
    std::function<void(const Value& item)> text;
    std::function<void(const std::string& id)> edit;
};
void set_help_calls(const HelpCalls* calls);

// GETHELPITEM: the help item of an identifier (NIL when there is none).
Value help_item(const std::string& id);
// DISPHELPLINE: the item's bottom line (NIL blanks the help row).
void show_help_line(const Value& item);
// DISPHELPTEXT: the item's long text.
void show_help_text(const Value& item);
// EDITHELP: the help record editor for an identifier.
void edit_help(const std::string& id);

class HelpEntry {
  public:
    HelpEntry() = default;
    explicit HelpEntry(std::string id) : id_(std::move(id)) {}
    // The bottom line; the item is looked up the first time no key is waiting.
    void show_line();
    // F1.
    void show_text();
    // Shift+F1: edits the help of an entry that has an identifier, then shows the line of the item looked up
    // again.
    void edit();
    // F1 or Shift+F1 as above; false for any other key.
    bool apply(int key);

  private:
    void look_up();
    std::string id_;
    Value item_;
    bool looked_up_ = false;
};

}  // namespace vk::screen
