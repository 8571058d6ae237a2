// The form reader: a list of fields and buttons read as one form, with help lines, mouse jumps, a text
// selection with the clipboard and a context menu, put-value and put-default keys, key validators, validation
// of the fields passed over when jumping or leaving, and the form's OK and Cancel buttons. Forms nest: each
// keeps its own state.
#pragma once

#include <string>
#include <string_view>

#include "screen/get_field.h"

namespace vk::screen {

// The settings the reader follows (set by the environment set-up of the program).
struct ReaderSettings {
    bool insert = false;   // insert mode (Ins toggles it)
    bool confirm = false;  // a filled field waits for Enter
    bool bell = false;     // a tone when a field fills
    bool escape = true;    // Esc leaves the form
    bool exit = false;     // Up on the first field and Down on the last end the form
    bool scoreboard = false;  // status texts on the top row (the text editor's insert label and abort question)
};
ReaderSettings& reader_settings();

// Reads the fields (an array of field values); true when any field's value was assigned.
bool READMODAL(const Value& fields, int row_offset = 0, int col_offset = 0, const Value& mouse_callback = {},
               bool validate_on_jump = false);

// A field at the cursor; the cursor moves right by its width.
GetRef NORMALGET(Value value_block, std::string_view name, std::string picture = {}, Value post_block = {},
                 Value pre_block = {});
// A fresh cargo for the field (help name defaults to the field's name).
GetRef GETCARGOPREPARE(const GetRef& field, Value help_name = {}, Value prompt = {}, Value description = {},
                       Value valid_key = {}, Value value_block = {});
GetRef ALERTGET(Value value_block, std::string_view name, std::string picture = {}, Value pre_block = {},
                Value post_block = {}, Value prompt = {}, Value description = {}, Value help_name = {},
                Value valid_key = {}, int row = 0, int col = 0);
// face: a display block, or a text shown in brackets.
GetRef BUTTONNEW(Value face, Value action = {}, Value help_name = {}, int row = 0, int col = 0,
                 int kind = kButtonAction, Value pre_block = {}, Value post_block = {}, Value value = {},
                 Value colour = {}, Value picture = {});
GetRef BUTTONOK(Value action = {}, Value help_name = {}, int row = 0, int col = 0, Value pre_block = {});
GetRef BUTTONCANCEL(Value action = {}, Value help_name = {}, int row = 0, int col = 0, Value pre_block = {});

void GETAPPLYKEY(const GetRef& field, int key, const Value& mouse_callback = {});
bool GETPREVALIDATE(const GetRef& field);
bool GETPOSTVALIDATE(const GetRef& field);
void GETDOSETKEY(const Value& action, const GetRef& field);
// The value callback with false (put a proposed value) or true (put the default; undo when there is none).
void put_value(const GetRef& field, bool as_default);

// State of the running form.
GetRef GETACTIVE();
// Makes the field the active one; returns the one that was.
GetRef GETACTIVE(const GetRef& field);
bool UPDATED();
bool READKILL(bool flag = true);
bool READEXIT(bool flag);
bool READINSERT(bool flag);
void SETNEXTPOS(int position);
GetRef GETFROMLIST(int position);
std::string READVAR();

// Writes the text centred on the bottom row in the message colour, keeping the cursor.
void CMT(std::string_view text);
// A label's face: the value, or the callback's result.
std::string WRITEDISPLAY(const Value& value);
bool NOTINLIST(const Value& field);
bool RANGECHECK(const GetRef& field, const Value& low, const Value& high);

// The array of fields for READMODAL.
Value form_of(std::initializer_list<GetRef> fields);

void register_form_functions();
// The form mode of the universal dialog (MYALGET).
void register_alert_form();

}  // namespace vk::screen
