/*
 * Provides the platform calls of the program on top of the os layer. It covers registry access,
 * Polish-letter code-page conversion, modifier-key state, process listing and control, and the
 * program's own version texts. The RX* primitives work on a RegKey, which holds the hive, the key
 * and the status of the last operation. The WIN_* wrappers parse a path string, call a primitive
 * and report any failure through alert. Registry statuses are turned into Windows-style error
 * numbers wherever a call returns a code. register_windows_functions makes every call here
 * reachable through the call registry.
 */
#include "startup/windows.h"

#include <array>
#include <filesystem>

#include "platform/calls/adapt.h"
#include "platform/os/desktop.h"
#include "platform/os/processes.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "startup/versions.h"

namespace vk::startup {
namespace {

using os::reg::Status;

constexpr const char* kRegistryFailure =
    "Wystąpił błąd podczas próby zapisu do rejestru.;Proszę sprawdzić i ewentualnie skorygować uprawnienia;"
    "użytkownika do klucza:;HKCU\\Software\\ZIVIZED\\";

// Holds the flag stored by SETENVIR.
Value g_environment;

// Shows the failure message for a failed registry change; a damaged file is named.
bool report(Status status) {
    // Ok stays silent. Damaged shows the failure message followed by the damaged file, converted
    // from UTF-8 to CP852. Every other status shows the generic message; all failures return
    // false.
    if (status == Status::Ok) return true;
    if (status == Status::Damaged) {
        alert(std::string(kRegistryFailure) + ";;Uszkodzony plik rejestru:;" +
              text::utf8_to_cp852(os::reg::damaged_detail()));
        return false;
    }
    return CHKREGRESULT(false);
}

int result_code(Status status) {
    switch (status) {
        case Status::Ok: return kErrorSuccess;
        case Status::NotFound: return kErrorFileNotFound;
        case Status::Damaged: return kErrorBadDb;
        // Any status not listed above, not only access problems, reads as access denied.
        default: return kErrorAccessDenied;
    }
}

// The parent key of a path and the name of its last component ("HKCU\A\B\" and "HKCU\A\B": parent A, name B).
bool split_last(std::string_view path, RegKey& parent, std::string& last) {
    os::reg::Path p;
    if (!os::reg::split_key_path(path, p)) return false;
    // For the key "A\B", cut is 1, so the parent is "A" and the last name is "B". A key with no
    // backslash, such as "A", gets an empty parent key, meaning a direct child of the hive.
    const size_t cut = p.key.rfind('\\');
    parent.hive = p.hive;
    parent.key = cut == std::string::npos ? std::string() : p.key.substr(0, cut);
    last = cut == std::string::npos ? p.key : p.key.substr(cut + 1);
    // Fails when the last name is empty or the parent key does not exist; a hive-level parent
    // (empty key) is not checked.
    return !last.empty() && (parent.key.empty() || os::reg::key_exists(parent.hive, parent.key));
}

// ---- Character rows of CPXCHANGE ----

constexpr size_t kRowLength = 20;
using Row = std::array<uint8_t, kRowLength>;

// The text must hold at least 20 bytes; only the first 20 are taken.
Row row_from(std::string_view cp852) {
    Row row{};
    for (size_t i = 0; i < kRowLength; ++i) row[i] = static_cast<uint8_t>(cp852[i]);
    return row;
}

// The letters in the program's code page, with the two line characters in the middle.
const std::string kLetters = std::string("ąćęłńóśźż") + "\xC4\xB3" + "ĄĆĘŁŃÓŚŹŻ";

Row converted_row(text::CodePage page, uint8_t horizontal, uint8_t vertical) {
    // Positions 9 and 10 are overwritten after the conversion, so the line characters of a row
    // come from the arguments and not from the code-page conversion.
    Row row = row_from(text::from_cp852(kLetters, page));
    row[9] = horizontal;
    row[10] = vertical;
    return row;
}

const std::array<Row, 6>& rows() {
    // Row index is the code number minus 1 in CPXCHANGE. Each column is the same letter in every
    // row, so a byte found in column i of the source row becomes column i of the target row. The
    // table is built once, on the first call.
    static const std::array<Row, 6> r = {
        converted_row(text::CodePage::Windows1250, 151, '|'),
        row_from(kLetters),
        row_from(std::string(",',/'''''") + "\xC4\xB3" + ",',/'''''"),
        row_from(std::string("acelnoszz") + "\xC4\xB3" + "ACELNOSZZ"),
        converted_row(text::CodePage::Iso8859_2, 0xC4, 0xB3),
        converted_row(text::CodePage::Mazovia, 0xC4, 0xB3),
    };
    return r;
}

// Windows virtual keys of the modifiers.
constexpr int kVkShift = 0x10, kVkControl = 0x11, kVkMenu = 0x12, kVkLShift = 0xA0, kVkRShift = 0xA1,
              kVkLControl = 0xA2, kVkRControl = 0xA3, kVkLMenu = 0xA4, kVkRMenu = 0xA5;
constexpr int kKeyDown = -32768;  // the state word's high bit, as a signed word

// The program's own version texts; the versions (no text here) are the module's with its suffix, as its about
// box shows them, so that the shell's list of module versions gives the same.
struct FileText {
    const char* key;
    const char* text;
};
// Entries with a null text stand for the module version joined with its suffix, filled in by
// FILEVERSINFO.
constexpr FileText kVersionTexts[] = {
    {"CompanyName", "ZIVIZED"},    {"FileDescription", "VeK ST"}, {"FileVersion", nullptr},
    {"InternalName", "vekst"},     {"OriginalFilename", "vekst"}, {"ProductName", "VeK ST"},
    {"ProductVersion", nullptr},
};

// Process paths from GETPROCESSESNT are cut to this many bytes.
constexpr size_t kMaxPath = 260;

// A Windows message box titled "Error" in the original: the program's one dialog here.
void show_error(const char* text) { alert(text); }

}  // namespace

// ---- Registry primitives ----

bool open_key(std::string_view path, RegKey& out) {
    // On a path that cannot be parsed, out is left untouched and false is returned. Otherwise out
    // is filled and its status reset even when the key does not exist, and the result says whether
    // it exists.
    os::reg::Path p;
    if (!os::reg::split_key_path(path, p)) return false;
    out.hive = p.hive;
    out.key = p.key;
    out.status = Status::Ok;
    return os::reg::key_exists(p.hive, p.key);
}

bool RXREGDELETEVALUE(RegKey& key, const std::string& name) {
    // The status is kept in the key so that the WIN_* wrappers can report it after the call.
    key.status = os::reg::delete_value(key.hive, key.key, name);
    return key.status == Status::Ok;
}

bool RXREGDELETEKEY(RegKey& key, const std::string& sub_key) {
    // Differs from RXREGCLEARKEY only in the last argument passed to os::reg::delete_key.
    key.status = os::reg::delete_key(key.hive, key.key + "\\" + sub_key, false);
    return key.status == Status::Ok;
}

bool RXREGCLEARKEY(RegKey& key, const std::string& sub_key) {
    key.status = os::reg::delete_key(key.hive, key.key + "\\" + sub_key, true);
    return key.status == Status::Ok;
}

int RXREGCOUNTKEYS(RegKey& key) {
    std::vector<std::string> names;
    key.status = os::reg::sub_keys(key.hive, key.key, names);
    // -1 when listing fails, otherwise the number of sub keys; RXREGCOUNTVALUES below does the
    // same for values.
    return key.status == Status::Ok ? static_cast<int>(names.size()) : -1;
}

int RXREGCOUNTVALUES(RegKey& key) {
    std::vector<std::string> names;
    key.status = os::reg::value_names(key.hive, key.key, names);
    return key.status == Status::Ok ? static_cast<int>(names.size()) : -1;
}

namespace {

int enum_name(RegKey& key, int n, Value& name, bool values) {
    std::vector<std::string> names;
    // The names are listed again on every call, so enumerating n items lists the key n times; the
    // order is the one os::reg returns.
    key.status = values ? os::reg::value_names(key.hive, key.key, names) : os::reg::sub_keys(key.hive, key.key, names);
    if (key.status != Status::Ok) return result_code(key.status);
    // An index past the end, or a negative one, gives the no-more-items code that ends an
    // enumeration loop.
    if (n < 0 || static_cast<size_t>(n) >= names.size()) return kErrorNoMoreItems;
    const std::string& found = names[static_cast<size_t>(n)];
    if (found.size() >= 256) return kErrorMoreData;  // the name does not fit the 256-character buffer
    name = Value(found);
    return kErrorSuccess;
}

}  // namespace

int RXREGENUMKEYEX(RegKey& key, int n, Value& name) { return enum_name(key, n, name, false); }
int RXREGENUMVALUE(RegKey& key, int n, Value& name) { return enum_name(key, n, name, true); }

// ---- Registry wrappers ----

bool CHKREGRESULT(bool ok) {
    // The message box of the Windows environment (flag 2) is the same dialog here.
    if (!ok) alert(kRegistryFailure);
    // Passing ok through lets callers write return CHKREGRESULT(false).
    return ok;
}

Value SETENVIR(const Value& flag) {
    // Returns the flag held before, in the same way as the version setters.
    Value previous = g_environment;
    g_environment = flag;
    return previous;
}

Value WIN_REGREAD(std::string path, const Value& fallback) { return os::reg::get(path, fallback); }

bool WIN_REGWRITE(std::string path, const Value& value) {
    os::reg::Path p;
    // split_path also yields the value name. An unparsable path shows the generic message and
    // returns false.
    if (!os::reg::split_path(path, p)) return CHKREGRESULT(false);
    return report(os::reg::write_value(p.hive, p.key, p.name, value));
}

bool WIN_REGDELETEKEY(std::string path) {
    RegKey parent;
    std::string sub;
    if (!split_last(path, parent, sub)) return CHKREGRESULT(false);
    // The key is removed as a sub key of its parent, so the path is split first. Only the status
    // stored in parent is reported; the boolean result is not used.
    RXREGDELETEKEY(parent, sub);
    return report(parent.status);
}

bool WIN_REGCLEARKEY(std::string path) {
    RegKey parent;
    std::string sub;
    if (!split_last(path, parent, sub)) return CHKREGRESULT(false);
    RXREGCLEARKEY(parent, sub);
    return report(parent.status);
}

bool WIN_REGDELVALUE(std::string path) {
    os::reg::Path p;
    if (!os::reg::split_path(path, p)) return CHKREGRESULT(false);
    RegKey key{p.hive, p.key};
    RXREGDELETEVALUE(key, p.name);
    return report(key.status);
}

bool WIN_REGKEYEMPTY(std::string path) {
    RegKey key;
    // A missing key or an unparsable path counts as empty. A failed count of -1 makes the key
    // non-empty.
    if (!open_key(path, key)) return true;
    const int keys = RXREGCOUNTKEYS(key);
    const int values = RXREGCOUNTVALUES(key);
    return keys == 0 && values == 0;
}

bool WIN_REGKEYEXIST(std::string path) {
    RegKey key;
    return open_key(path, key);
}

int WIN_REGCOUNTKEYS(std::string path) {
    RegKey key;
    // 0 for a missing key, but -1 when counting fails on a key that exists.
    return open_key(path, key) ? RXREGCOUNTKEYS(key) : 0;
}

int WIN_REGCOUNTVALUES(std::string path) {
    RegKey key;
    return open_key(path, key) ? RXREGCOUNTVALUES(key) : 0;
}

int WIN_REGENUMKEY(std::string path, int n, Value& name) {
    RegKey key;
    const int code = open_key(path, key) ? RXREGENUMKEYEX(key, n, name) : kErrorFileNotFound;
    // The failure message is shown for every code but success, the no-more-items code included.
    if (code != kErrorSuccess) CHKREGRESULT(false);
    return code;
}

int WIN_REGENUMVALUE(std::string path, int n, Value& name) {
    RegKey key;
    const int code = open_key(path, key) ? RXREGENUMVALUE(key, n, name) : kErrorFileNotFound;
    if (code != kErrorSuccess) CHKREGRESULT(false);
    return code;
}

int WIN_REGCLEARKORAKEY(std::string path, std::string flag, std::string prefix) {
    RegKey key;
    // Returns the number of sub keys cleared successfully, 0 when the key cannot be opened.
    if (!open_key(path, key)) return 0;
    const int count = RXREGCOUNTKEYS(key);
    // The names are collected first and the keys cleared afterwards, so removing keys does not
    // shift the enumeration indexes while the loop runs.
    std::vector<std::string> doomed;
    for (int i = 0; i < count; ++i) {
        Value name;
        if (RXREGENUMKEYEX(key, i, name) != kErrorSuccess) {
            CHKREGRESULT(false);
            continue;
        }
        const std::string& n = name.text();
        // Only the last 16 characters are compared with flag: a 20-character name is compared from
        // its 5th character on, and names of 16 or fewer are compared whole. An empty prefix
        // matches every name.
        const std::string tail = n.size() > 16 ? n.substr(n.size() - 16) : n;
        // path is joined to the name directly, so it must end with a backslash to name the sub
        // key.
        if (n.starts_with(prefix) && tail != flag) doomed.push_back(path + n);
    }
    int deleted = 0;
    for (const std::string& p : doomed) deleted += WIN_REGCLEARKEY(p) ? 1 : 0;
    return deleted;
}

// ---- Code pages ----

void INITPLSET() {
    // Text is CP852 throughout the program already: tables, files and the screen.
}

std::string CPXCHANGE(std::string text, int from, int to, Value& added) {
    added = Value(0);
    // Codes outside 1..6 or an empty text return the text unchanged, with added set to 0.
    if (text.empty() || to < 1 || to > 6 || from < 1 || from > 6) return text;
    const Row& source = rows()[static_cast<size_t>(from - 1)];
    const Row& target = rows()[static_cast<size_t>(to - 1)];
    std::string out;
    out.reserve(text.size());
    int converted = 0;
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        size_t i = 0;
        while (i < kRowLength && source[i] != b) ++i;
        if (i == kRowLength) {
            out += c;
        } else if (to == 3) {
            out += static_cast<char>(rows()[3][i]);
            out += '\b';
            out += static_cast<char>(target[i]);
            ++converted;
        } else {
            out += static_cast<char>(target[i]);
        }
    }
    if (to == 3) added = Value(2 * converted);
    return out;
}

std::string CPXSTRIP(std::string text, bool backspace, bool escape, Value& removed) {
    std::string out;
    out.reserve(text.size());
    int count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if ((backspace && c == '\b') || (escape && c == '\x1b')) {
            // Each enabled backspace or escape is dropped along with the byte after it, and a
            // trailing one is dropped alone. Stripping backspaces from CPXCHANGE row-3 output
            // leaves the plain letter: "a\b," gives "a", with removed equal to the added count.
            const size_t skip = i + 1 < text.size() ? 1 : 0;
            count += 1 + static_cast<int>(skip);
            i += skip;
            continue;
        }
        out += c;
    }
    removed = Value(count);
    return out;
}

// ---- Keys and processes ----

int GETKEYSTATE(int virtual_key) {
    // Only the modifiers of the terminal's last event are known. The left, right and generic
    // virtual keys of each modifier all read the same flag.
    const uint8_t mods = term::last_event().mods;
    bool down = false;
    switch (virtual_key) {
        case kVkShift:
        case kVkLShift:
        case kVkRShift: down = mods & term::kShift; break;
        case kVkControl:
        case kVkLControl:
        case kVkRControl: down = mods & term::kCtrl; break;
        case kVkMenu:
        case kVkLMenu:
        case kVkRMenu: down = mods & term::kAlt; break;
        default: break;  // other keys and the lock toggles are not known to a terminal
    }
    return down ? kKeyDown : 0;
}

int GETPARENTPID(int pid) { return os::parent_pid(pid); }

Value GETPROCESSESNT() {
    const std::vector<int> ids = os::process_ids();
    // Two slots per process are reserved up front and filled from slot 1 as id and path pairs.
    // Skipped processes leave default Values at the end of the array.
    Value out = Value::make_array(2 * ids.size());
    size_t slot = 1;
    for (int id : ids) {
        std::string path = os::executable_path(id);
        if (path.empty()) continue;  // cannot be opened for querying
        path = text::utf8_to_cp852(path);
        // The path is cut after its conversion to CP852, so the limit counts CP852 bytes.
        if (path.size() > kMaxPath) path.resize(kMaxPath);
        out.at(slot++) = Value(id);
        out.at(slot++) = Value(path);
    }
    return out;
}

// Always reports success.
int LoadToolHelpFuncs() { return 1; }

Value GETPROCESSES() {
    const std::vector<int> ids = os::process_ids();
    // Grown by push, so only processes that still have a name appear and no empty slots remain.
    Value out = Value::make_array();
    for (int id : ids) {
        const std::string name = os::process_name(id);
        if (name.empty()) continue;  // ended meanwhile
        out.push(Value(id));
        out.push(Value(text::utf8_to_cp852(name)));
    }
    return out;
}

bool KILLPROCESS(int pid) {
    if (os::kill_process(pid)) return true;
    show_error("Invalid Process Id!");
    return false;
}

bool SETPROCESSPRIORITY(int pid, int priority) {
    // The priority classes as nice values: 1 above normal, 2 below normal, 3 high, 4 idle, 5 normal, 6 real time.
    static constexpr int kNice[] = {-5, 5, -10, 19, 0, -20};
    // Codes outside 1..6 return false without a message. Code 3, for example, sets nice -10.
    if (priority < 1 || priority > 6) return false;
    return os::set_nice(pid, kNice[priority - 1]);
}

int GETPROCESSPRIORITY(int pid) {
    int nice = 0;
    if (!os::get_nice(pid, nice)) {
        show_error("Invalid Process Id!");
        return 0;
    }
    // Only four codes come back: nice 19 or more gives -1, -20 or less gives 2, -19 to -10 gives
    // 1, and anything else gives 0. A process set to code 3 (nice -10) therefore reads back as 1.
    if (nice >= 19) return -1;
    if (nice <= -20) return 2;
    if (nice <= -10) return 1;
    return 0;
}

Value FILEVERSINFO(const Value& keys, const Value& /*instance*/, const Value& file) {
    // Only the program itself carries version texts; any other file has none.
    if (file.is_text() && !file.text().empty()) {
        std::error_code ec;
        const std::filesystem::path own = os::executable_path(os::own_pid());
        // A file that cannot be compared, for example because it does not exist, sets ec and also
        // gives an empty array.
        if (!std::filesystem::equivalent(text::cp852_to_utf8(file.text()), own, ec)) return Value::make_array();
    }
    Value out = Value::make_array();
    if (!keys.is_array()) return out;
    // The result has one entry per key, in order. A key that is unknown or not text gets "", and
    // matching ignores case. The version keys give kModuleVersion and its suffix, not the texts
    // set through SETMODVE.
    for (size_t i = 1; i <= keys.size(); ++i) {
        std::string found;
        if (keys.at(i).is_text())
            for (const FileText& v : kVersionTexts)
                if (text::upper(v.key) == text::upper(keys.at(i).text()))
                    found = v.text ? v.text : std::string(kModuleVersion) + "." + kModuleVersionSuffix;
        out.push(Value(found));
    }
    return out;
}

void register_windows_functions() {
    // Calls registered with Trust::User are open to users; the rest get the registry's default
    // trust level.
    register_function("TONE", &os::tone, Trust::User);
    register_function("WIN_REGREAD", &WIN_REGREAD);
    register_function("WIN_REGWRITE", &WIN_REGWRITE);
    register_function("WIN_REGDELETEKEY", &WIN_REGDELETEKEY);
    register_function("WIN_REGCLEARKEY", &WIN_REGCLEARKEY);
    register_function("WIN_REGDELVALUE", &WIN_REGDELVALUE);
    register_function("WIN_REGKEYEMPTY", &WIN_REGKEYEMPTY);
    register_function("WIN_REGKEYEXIST", &WIN_REGKEYEXIST);
    register_function("WIN_REGCOUNTKEYS", &WIN_REGCOUNTKEYS);
    register_function("WIN_REGCOUNTVALUES", &WIN_REGCOUNTVALUES);
    register_function("WIN_REGENUMKEY", &WIN_REGENUMKEY);
    register_function("WIN_REGENUMVALUE", &WIN_REGENUMVALUE);
    register_function("WIN_REGCLEARKORAKEY", &WIN_REGCLEARKORAKEY);
    register_function("CHKREGRESULT", &CHKREGRESULT);
    register_function("SETENVIR", &SETENVIR);
    register_function("INITPLSET", &INITPLSET);
    register_function("CPXCHANGE", &CPXCHANGE, Trust::User);
    register_function("CPXSTRIP", &CPXSTRIP, Trust::User);
    register_function("GETKEYSTATE", &GETKEYSTATE, Trust::User);
    register_function("GETPARENTPID", &GETPARENTPID);
    register_function("GETPROCESSESNT", &GETPROCESSESNT);
    register_function("GETPROCESSES", &GETPROCESSES);
    register_function("LOADTOOLHELPFUNCS", &LoadToolHelpFuncs);
    register_function("KILLPROCESS", &KILLPROCESS);
    register_function("SETPROCESSPRIORITY", &SETPROCESSPRIORITY);
    register_function("GETPROCESSPRIORITY", &GETPROCESSPRIORITY);
    register_function("FILEVERSINFO", &FILEVERSINFO);
}

}  // namespace vk::startup
