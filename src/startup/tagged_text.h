// Typed value text: the program's one way of turning a value (number, text, date, logical, or arrays of them
// nested to any depth) into text and back, in registry values, INI values and whole .CFG files. Each value is its
// type letter and its form: "N4 1.50", "C3 abc", "D2024.01.15", "LT", "A2 N1 1C1 x", "U" for NIL. Also the
// dictionary of {key, value} pairs kept in that form, and VARSAVE, the save of memory variables with a retry.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::startup {

// Called once for every value written or read (array elements included), to let a caller show progress.
using Progress = std::function<void()>;

// The text form of a value. Numbers take as many digits as they need; an array that contains itself is written
// as NIL where it recurs.
std::string to_tagged(const Value& value, const Progress& progress = {});
// The value at the front of the text; *consumed receives the number of characters it took. Lenient: a text
// shorter than its length gives what is there, an unknown type letter NIL, a malformed count NIL.
Value from_tagged(std::string_view text, size_t* consumed = nullptr, const Progress& progress = {});

// The same forms in open files (numbered handles): the DOS error of the last operation, 0 on success. Reading
// gives NIL for the whole value when a count is malformed or the file ends inside it.
int A2F(int handle, const Value& value, const Progress& progress = {});
int F2A(int handle, Value& value, const Progress& progress = {});
// Whole files: a failed write erases the file and gives false; a file that cannot be opened gives false.
bool WRITEARRAY(std::string_view file, const Value& value, const Progress& progress = {});
bool READARRAY(std::string_view file, Value& value, const Progress& progress = {});

// Dict: an array of {key, value} pairs in insertion order; keys compare exactly. What goes in and comes out is
// a copy, so a caller never shares an array with the dictionary.
Value DICTNEW();
Value DICTSCAN(const Value& dict, const Value& key);
Value DICTPUT(const Value& dict, const Value& key, const Value& value);
Value DICTREMOVE(const Value& dict, const Value& key);
// Reads a dictionary file into dict; false (dict untouched) when the file is missing, unreadable or no array.
bool DICTREAD(std::string_view file, Value& dict);
bool DICTWRITE(std::string_view file, const Value& dict);

// Saves the private and public variables matching the mask ("*" when empty) to a memory-variable file; a
// failure asks "Powtórz" or "Zaniechaj". A successful save is noted in the change register when that exists.
bool VARSAVE(std::string_view file, std::string_view mask = {});
// The two steps of VARSAVE for a caller that asks in its own time (with its locks given up): one save, giving
// the text of the failure question or an empty text when written; and the change-register row of a save.
std::string save_variables_once(std::string_view file, std::string_view mask);
void note_parameter_save(std::string_view file);

// Enters A2S, S2A, A2F, F2A, WRITEARRAY, READARRAY, the DICT functions and VARSAVE for by-name calls.
void register_tagged_text();

}  // namespace vk::startup
