// The form field: an edit field over a value with a picture (cursor, insert and overstrike, decimal
// alignment, undo, type-out), its 11-slot cargo, a text selection with the clipboard, and the buttons built
// on it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calls/registry.h"
#include "platform/text/picture.h"
#include "platform/value/value.h"

namespace vk::screen {

// Exit states of a field.
inline constexpr int kExitNone = 0, kExitUp = 1, kExitDown = 2, kExitTop = 3, kExitBottom = 4, kExitEnter = 5,
                     kExitWrite = 6, kExitEscape = 7, kExitRefused = 8;

// Button kinds (cargo slot 7; empty for an edit field).
inline constexpr int kButtonAction = 0, kButtonCancel = 1, kButtonOk = 2, kButtonCheck = 3,
                     kButtonDropDown = 4, kButtonRadio = 5, kButtonCombo = 6, kButtonLabel = 7;

// Slots of the cargo (1-based, as the by-name handlers count).
namespace cargo {
inline constexpr size_t kHelpName = 1, kHelpItem = 2, kHelpChecked = 3, kPrompt = 4, kDescription = 5,
                        kValidKey = 6, kButton = 7, kValue = 8, kAction = 9, kChosen = 10, kComboPicture = 11,
                        kSlots = 11;
}

// A get/set block over a memory variable (called without arguments it reads, with one it assigns).
Value var_block(std::string name);
// Calls a block (or a function named by a text); NIL for anything else.
Value call_block(const Value& block, std::vector<Value> args = {});

class BGet : public Object, public std::enable_shared_from_this<BGet> {
  public:
    std::string class_name() const override { return "BGET"; }

    int row = 0, col = 0;
    std::string name;
    Value subscript;  // array of subscripts, or NIL
    Value block;      // get/set block of the value
    std::string picture;
    std::string color;  // "unselected, enhanced"
    Value pre_block, post_block;
    Value reader;  // own reader, or NIL for the edit-field reader
    Value cargo;   // one-element array holding the 11 slots
    Value face;    // a button's face: a display block or a text

    std::string buffer;
    int pos = 0;  // cursor, 0-based in the buffer
    bool changed = false;
    bool type_out = false;
    bool has_focus = false;
    int exit_state = kExitNone;
    bool failed_once = false;  // post-validation failed since the field was entered

    // Selection (positions 1-based, as in the selection rule).
    bool lIsSelect = false;
    bool lMouseSelect = false;
    std::string cSelectBuffer;
    int nBeginSelect = 0;
    int nEndSelect = 0;
    Value aOptionsCMenu = Value(0);

    Value self() { return Value(ObjectRef(shared_from_this())); }
    // The same for the by-name entries that give a field.
    Value to_value() { return self(); }

    // ---- Value
    Value var_get() const;
    void var_put(const Value& value);
    // The field's value type while it is edited (a NIL value edits as text).
    Type type() const { return original_.type(); }
    const Value& original() const { return original_; }

    // ---- Cargo
    Value& slot(size_t n);
    int button_kind() const;  // -1 for an edit field
    bool is_button() const { return button_kind() >= 0; }
    std::string prompt();
    std::string description();
    std::string help_name();

    // ---- Edit field
    void set_focus();
    void kill_focus();
    void display();
    // The buffer from the value (cursor home).
    void reset();
    void update_buffer();
    // Assigns the buffer's value.
    void assign();
    // Puts back the value the field had when it got focus.
    void undo();
    // After a refusal: the cursor on the first place, and the first character typed replaces the value shown,
    // as when the field was entered.
    void retype();
    bool bad_date() const;
    // Length of the value shown with the picture (the window width with "@S"), 0 for no value.
    int width();
    Value unformatted() const;

    // A character typed into a number field. The characters typed since the value was replaced are read
    // together as one amount, in either habit of separators ("1.234,56" and "1,234.56" are 1234.56); a
    // character that would make the field hold another figure than the one typed is refused with the reason.
    struct Typed {
        bool typed = false;   // a digit or sign went into the buffer
        std::string refusal;  // why the character was refused ("" when it was not)
    };
    Typed type_number(uint8_t c, bool insert_mode);
    // Whether the amount being typed cannot be taken as it stands (a group of thousands not complete).
    bool unfinished_amount() const;
    // For such an amount: the reason, and the field shows the value it had before that typing again; "" for
    // any other.
    std::string refuse_unfinished_amount();
    // Whether the text reads as one amount the field holds ("" when it does, else the reason).
    std::string amount_refusal(std::string_view typed) const;
    // A typed character into the buffer; false when it is not accepted there or the field is full.
    bool insert(uint8_t c);
    bool overstrike(uint8_t c);
    // Whether the cursor stands past the last place of a filled field, where a character typed would only
    // overwrite the last one.
    bool is_full() const;
    void home();
    void end();
    void left();
    void right();
    void word_left();
    void word_right();
    void backspace();
    void del();
    void del_word_left();
    void del_word_right();
    void del_end();
    void to_dec_pos();
    void set_pos(int p);
    int offset() const { return offset_; }
    int first_place() const;
    bool is_edit_place(int i) const;
    bool clears_on_type() const { return clear_; }
    void keep_buffer() { leave_entry(); }
    bool has_picture_function(char f) const { return pic_.has(f); }

    // ---- Selection
    // The selected text's bounds [lo, hi) in the buffer (empty when nothing is selected).
    std::pair<int, int> selection() const;
    std::string selected_text() const;
    void clear_selection();
    void delete_selection();

  private:
    bool replaces_on_type() const;
    void leave_entry() {
        clear_ = false;
        entering_ = false;
    }
    struct AmountPlaces {
        std::vector<int> whole, decimals;  // edit places before and after the point
        int point = -1;                    // the point's place (-1: none)
    };
    AmountPlaces amount_places() const;
    bool put_char(uint8_t c, bool insert_mode);
    int run_end(int i) const;  // end of the run of edit places starting at i
    std::string display_text();
    text::Picture pic_;
    std::string tmpl_;
    Value original_;
    int offset_ = 0;  // first buffer position shown ("@S")
    bool clear_ = false;
    bool whole_full_ = false;  // a number's whole part typed full: the cursor stays on its last place
    // A number typed afresh: the characters typed since its value was replaced, and the buffer before that.
    bool entering_ = false;
    std::string entry_, entry_before_;
};

using GetRef = std::shared_ptr<BGet>;

// The field held by a value (null when it holds none).
GetRef get_of(const Value& v);

}  // namespace vk::screen
