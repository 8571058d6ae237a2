// The registry stand-in: keys and values kept in one text file per hive. The current user's hive lives under the
// user's configuration directory ($XDG_CONFIG_HOME, else ~/.config, + "/vekst/HKCU.reg"), the machine's in the
// root directory ("HKLM.REG"). Key paths are "\"-separated and matched without regard to case; the empty value
// name is the key's default value. Every change reads the file, changes it and replaces it whole under a lock, so
// programs writing at once lose nothing. A damaged file is never overwritten: changes to it fail. A key path is
// at most 512 levels deep with names of at most 255 characters, as in the registry it stands in for; a file naming
// a deeper or longer one is damaged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::os::reg {

enum class Hive : uint8_t { CurrentUser, LocalMachine };

enum class Status : uint8_t {
    Ok,
    NotFound,  // no such key or value
    NotEmpty,  // a key to delete without its sub-keys has sub-keys
    Damaged,   // the hive's file cannot be read (damaged_detail() says where)
    IoError,   // the file could not be written
    BadValue,  // only texts, numbers and logicals are kept
    BadKey,    // a key path deeper than 512 levels, or with a name longer than 255 characters
};

// "HKCU\Software\ZIVIZED\WINDOWS\Name": hive, key path "Software\ZIVIZED\WINDOWS" and value name "Name"; a path
// ending in "\" names the key's default value (empty name). "HKEY_CURRENT_USER" and "HKEY_LOCAL_MACHINE" are
// accepted too. False for any other hive.
struct Path {
    Hive hive = Hive::CurrentUser;
    std::string key;
    std::string name;
};
bool split_path(std::string_view path, Path& out);
// The same path read as a key: its last component is the key itself ("HKCU\A\B\" and "HKCU\A\B" both name B).
bool split_key_path(std::string_view path, Path& out);

std::filesystem::path hive_file(Hive hive);

// Values.
Status read_value(Hive hive, std::string_view key, std::string_view name, Value& out);
Status write_value(Hive hive, std::string_view key, std::string_view name, const Value& value);  // creates keys
Status delete_value(Hive hive, std::string_view key, std::string_view name);

// Keys. A sub-key is deleted only when it has no sub-keys of its own, unless recursive.
bool key_exists(Hive hive, std::string_view key);
Status create_key(Hive hive, std::string_view key);
Status delete_key(Hive hive, std::string_view key, bool recursive);
// Names of the sub-keys (next level only) and of the values, in a stable order.
Status sub_keys(Hive hive, std::string_view key, std::vector<std::string>& out);
Status value_names(Hive hive, std::string_view key, std::vector<std::string>& out);

// By whole path: the value, or the fallback when it is missing or the hive cannot be read.
Value get(std::string_view path, const Value& fallback = Value());
bool put(std::string_view path, const Value& value);

// Where the last damaged file was found damaged: "<file>: line N".
const std::string& damaged_detail();

}  // namespace vk::os::reg
