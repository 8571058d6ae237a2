// The program's own layer over the services it once took from Windows: registry paths as one text, the Polish
// letters between code pages, key states, processes and version texts.
#pragma once

#include <string>
#include <string_view>

#include "platform/os/registry.h"
#include "platform/value/value.h"

namespace vk::startup {

// ---- Registry by whole path ----
// The value at a path, or the fallback when it is missing (reads never show a message).
Value WIN_REGREAD(std::string path, const Value& fallback);
// Writes a value (text, number or logical), creating the missing keys; a failure shows the registry message.
bool WIN_REGWRITE(std::string path, const Value& value);

// ---- Registry wrappers: each takes a whole path whose last component is what it acts on ----
bool WIN_REGDELETEKEY(std::string path);
bool WIN_REGCLEARKEY(std::string path);
bool WIN_REGDELVALUE(std::string path);
bool WIN_REGKEYEMPTY(std::string path);
bool WIN_REGKEYEXIST(std::string path);
int WIN_REGCOUNTKEYS(std::string path);
int WIN_REGCOUNTVALUES(std::string path);
int WIN_REGENUMKEY(std::string path, int n, Value& name);
int WIN_REGENUMVALUE(std::string path, int n, Value& name);
int WIN_REGCLEARKORAKEY(std::string path, std::string flag, std::string prefix);
// Shows the registry failure message when ok is false; returns ok.
bool CHKREGRESULT(bool ok);
// The environment flag (2: failures also as a message box); returns the previous one.
Value SETENVIR(const Value& flag);

// Windows result codes of the enumeration functions.
inline constexpr int kErrorSuccess = 0, kErrorFileNotFound = 2, kErrorAccessDenied = 5, kErrorMoreData = 234,
                     kErrorNoMoreItems = 259, kErrorBadDb = 1009;

// ---- Registry primitives on an open key ----
struct RegKey {
    os::reg::Hive hive = os::reg::Hive::CurrentUser;
    std::string key;
    os::reg::Status status = os::reg::Status::Ok;  // of the last operation
};
// Opens a whole path as a key; false when it does not exist (or the hive cannot be read).
bool open_key(std::string_view path, RegKey& out);
bool RXREGDELETEVALUE(RegKey& key, const std::string& name);
bool RXREGDELETEKEY(RegKey& key, const std::string& sub_key);
bool RXREGCLEARKEY(RegKey& key, const std::string& sub_key);
int RXREGCOUNTKEYS(RegKey& key);
int RXREGCOUNTVALUES(RegKey& key);
int RXREGENUMKEYEX(RegKey& key, int n, Value& name);
int RXREGENUMVALUE(RegKey& key, int n, Value& name);

// ---- Code pages ----
void INITPLSET();
// Converts the Polish letters and the two line characters between the six character rows (1 Windows-1250,
// 2 CP852, 3 overstrike marks, 4 plain letters, 5 ISO-8859-2, 6 Mazovia); added receives the characters added.
std::string CPXCHANGE(std::string text, int from, int to, Value& added);
// Removes backspace and/or escape pairs; removed receives the characters removed.
std::string CPXSTRIP(std::string text, bool backspace, bool escape, Value& removed);

// ---- Keys and processes ----
// The key state word of a virtual key from the modifier flags of the last event (high bit: down).
int GETKEYSTATE(int virtual_key);
int GETPARENTPID(int pid);
Value GETPROCESSESNT();
Value GETPROCESSES();
int LoadToolHelpFuncs();
bool KILLPROCESS(int pid);
bool SETPROCESSPRIORITY(int pid, int priority);
int GETPROCESSPRIORITY(int pid);
// The version texts asked for by key ("FileDescription", "FileVersion" ...) of the program itself, or of a file.
Value FILEVERSINFO(const Value& keys, const Value& instance, const Value& file);

void register_windows_functions();

}  // namespace vk::startup
