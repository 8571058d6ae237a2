// The shell's session: its marker, its instance flag and handshake, and the login records every module keeps
// under the session's registry key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/os/registry.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "startup/shell.h"
#include "startup/users.h"

namespace vk::startup {

namespace {

constexpr std::string_view kRoot = "Software\\ZIVIZED\\";
constexpr std::string_view kHandshakeMark = "WIN_KORA_IF";
constexpr size_t kFlagSize = 16;

struct SessionState {
    std::string flag;        // the instance flag of this run's session
    bool shell = false;      // this process is the shell
    int marker_fd = -1;      // held by the shell while it runs
    std::string logged_time, run_time;
};

SessionState& session() {
    static SessionState s;
    return s;
}

std::filesystem::path marker_file() {
    return os::user_config_dir() / "shell.pid";
}

// The session's key without the hive: "Software\ZIVIZED\SHELL" + flag.
std::string session_key() {
    return std::string(kRoot) + "SHELL" + session().flag;
}

std::string users_key() {
    return session_key() + "\\USERS";
}

bool key_empty(const std::string& key) {
    std::vector<std::string> keys, values;
    return os::reg::sub_keys(os::reg::Hive::CurrentUser, key, keys) == os::reg::Status::Ok &&
           os::reg::value_names(os::reg::Hive::CurrentUser, key, values) == os::reg::Status::Ok &&
           keys.empty() && values.empty();
}

// Removes the key when it exists and holds nothing; false when an empty key could not be removed.
bool remove_if_empty(const std::string& key) {
    if (!os::reg::key_exists(os::reg::Hive::CurrentUser, key) || !key_empty(key)) return true;
    return os::reg::delete_key(os::reg::Hive::CurrentUser, key, false) == os::reg::Status::Ok;
}

std::string time_now() {
    return os::local_time().time_text();
}

std::string new_flag() {
    const os::LocalTime now = os::local_time();
    return now.date.dtos() + now.time_text();
}

int whole_number(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

// A damaged registry file of the user: reported once, left byte for byte as it is (every change of it is
// refused), and work goes on with what it would hold taken as unset. True when `status` says so.
bool damaged_user_registry(os::reg::Status status) {
    if (status != os::reg::Status::Damaged) return false;
    static std::string reported;
    if (reported != os::reg::damaged_detail()) {
        reported = os::reg::damaged_detail();
        alert("Uszkodzony plik rejestru:;" + text::utf8_to_cp852(reported) +
              ";Plik pozostawiono bez zmian, zapisane w nim ustawienia zostały pominięte.");
    }
    return true;
}

// A change of the user's registry: done, or left undone in a damaged file (reported).
bool changed(os::reg::Status status) {
    return status == os::reg::Status::Ok || damaged_user_registry(status);
}

}  // namespace

// ---- Login records ----

std::string KEYZIVIZED() {
    return "HKCU\\" + session_key() + "\\";
}

bool REGADDUSER(const Value& data) {
    return changed(os::reg::write_value(os::reg::Hive::CurrentUser, users_key(), "DATA", Value(data.text_or())));
}

std::string REGREADUSER() {
    Value out;
    const os::reg::Status status = os::reg::read_value(os::reg::Hive::CurrentUser, users_key(), "DATA", out);
    damaged_user_registry(status);
    if (status != os::reg::Status::Ok) return "";
    return out.text_or();
}

bool REGADDLOGGEDUSER(const std::string& ident, int module) {
    if (ident.empty()) return true;  // nobody by name: nothing to record
    const std::string time = GETLOGGEDTIME();
    return changed(os::reg::write_value(os::reg::Hive::CurrentUser, users_key() + "\\" + ident,
                                        std::to_string(module) + "-" + time, Value(time)));
}

bool ISUSERLOGGED(const std::string& ident) {
    // Only the session of the shell that runs now counts: a record left by a session that ended badly never
    // lets an identifier work twice.
    ShellMarker marker;
    if (ident.empty() || session().flag.empty() || !running_shell(marker) || marker.flag != session().flag)
        return false;
    return os::reg::key_exists(os::reg::Hive::CurrentUser, users_key() + "\\" + std::string(text::alltrim(ident)));
}

bool REGCLEARLOGGEDUSER(const Value& ident_value, const Value& module) {
    const std::string ident = trimmed(ident_value);
    if (!module.is_number() || ident.empty()) return false;
    const std::string user_key = users_key() + "\\" + ident;
    const std::string name = std::to_string(int_of(module)) + "-" + GETLOGGEDTIME();
    const os::reg::Status removed = os::reg::delete_value(os::reg::Hive::CurrentUser, user_key, name);
    if (damaged_user_registry(removed)) return true;
    if (removed != os::reg::Status::Ok && removed != os::reg::Status::NotFound) {
        alert("Wystąpił błąd podczas usuwania informacji o zalogowanym użytkowniku;Nie udało się usunąć zapisu o "
              "użytkowniku.");
        return false;
    }
    if (!remove_if_empty(user_key)) {
        alert("Wystąpił błąd podczas usuwania informacji o zalogowanym użytkowniku;Nie udało się usunąć klucza "
              "użytkownika.");
        return false;
    }
    remove_if_empty(users_key());
    remove_if_empty(session_key());
    return true;
}

bool CHNGUSER(const std::string& ident) {
    return REGCLEARLOGGEDUSER(Value(ident), Value(USER_SYSTEM()));
}

bool REGADDKEY(const std::string& name, const Value& value) {
    return os::reg::write_value(os::reg::Hive::CurrentUser, std::string(kRoot) + name, "", value) ==
           os::reg::Status::Ok;
}

Value REGREADKEY(const std::string& name) {
    Value out;
    if (os::reg::read_value(os::reg::Hive::CurrentUser, std::string(kRoot) + name, "", out) != os::reg::Status::Ok)
        return Value();
    return out;
}

bool REGCLEARKEY(const std::string& name) {
    return os::reg::delete_key(os::reg::Hive::CurrentUser, std::string(kRoot) + name, true) == os::reg::Status::Ok;
}

void SETLOGGEDTIME() {
    session().logged_time = time_now();
}
std::string GETLOGGEDTIME() {
    return session().logged_time;
}
void SETRUNTIME() {
    session().run_time = time_now();
}
std::string GETRUNTIME() {
    return session().run_time;
}

// ---- The marker ----

bool running_shell(ShellMarker& out) {
    const int fd = ::open(marker_file().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock probe{};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    std::string content;
    if (held) {
        char buf[128];
        const ssize_t n = ::pread(fd, buf, sizeof buf, 0);
        if (n > 0) content.assign(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!held) return false;
    const size_t blank = content.find(' ');
    out.pid = whole_number(content.substr(0, blank));
    out.flag = blank == std::string::npos ? std::string() : content.substr(blank + 1, kFlagSize);
    return out.pid > 0;
}

bool IS_SHELL() {
    ShellMarker marker;
    return running_shell(marker);
}

bool IAMSHELL() {
    return session().shell;
}

std::string GETINSTANCEFLAG() {
    return session().flag;
}

bool SETSHELL() {
    SessionState& s = session();
    if (s.shell) return true;
    std::error_code ec;
    std::filesystem::create_directories(marker_file().parent_path(), ec);
    const int fd = ::open(marker_file().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        ::close(fd);
        return false;
    }
    // A flag whose session key exists belongs to another session (one that ended badly): the next second's.
    std::string flag = new_flag();
    for (int tries = 0; tries < 100 && os::reg::key_exists(os::reg::Hive::CurrentUser,
                                                           std::string(kRoot) + "SHELL" + flag);
         ++tries) {
        Date date = Date::from_dtos(flag.substr(0, 8));
        int seconds = whole_number(flag.substr(8, 2)) * 3600 + whole_number(flag.substr(11, 2)) * 60 +
                      whole_number(flag.substr(14, 2)) + 1;
        if (seconds >= 86400) seconds -= 86400, date = date + 1;
        char clock[16];
        std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
        flag = date.dtos() + clock;
    }
    const std::string content = std::to_string(os::own_pid()) + " " + flag + "\n";
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) {
        ::close(fd);
        return false;
    }
    s.flag = flag;
    s.marker_fd = fd;
    s.shell = true;
    os::reg::write_value(os::reg::Hive::CurrentUser, session_key(), "SHELL", Value(1));
    return true;
}

void CLEARSHELL() {
    SessionState& s = session();
    if (!s.shell) return;
    os::reg::delete_key(os::reg::Hive::CurrentUser, session_key(), true);
    // The file goes before the lock: a shell starting meanwhile takes a fresh one.
    std::error_code ec;
    std::filesystem::remove(marker_file(), ec);
    ::close(s.marker_fd);
    s.marker_fd = -1;
    s.shell = false;
    s.flag.clear();
}

// ---- Processes and the handshake ----

bool PARENTCALL(Value& code) {
    // The shell and the modules are one program here: the own process is this one, not the first of its name.
    const int parent = os::parent_pid(os::own_pid());
    if (parent <= 0) {
        code = Value(-3);
        return false;
    }
    ShellMarker marker;
    const bool ok = running_shell(marker) && marker.pid == parent;
    code = Value(ok ? 0 : -4);
    return ok;
}

std::string read_handshake(int fd, int& error) {
    error = 0;
    std::string got;
    char buf[kHandshakeSize];
    while (got.size() < static_cast<size_t>(kHandshakeSize)) {
        const ssize_t n = ::read(fd, buf, kHandshakeSize - got.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = os::dos_error(errno);
            return "";
        }
        if (n == 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    if (got.size() < static_cast<size_t>(kHandshakeSize) || !got.starts_with(kHandshakeMark)) return "";
    return got.substr(kHandshakeSize - kFlagSize);
}

int READMSGFROMPRNT() {
    Value code(0);
    if (!PARENTCALL(code)) return int_of(code);
    // The handshake comes on a pipe: a command the shell runs on the terminal itself has none to read.
    if (::isatty(STDIN_FILENO)) return 0;
    int error = 0;
    const std::string flag = read_handshake(STDIN_FILENO, error);
    if (!flag.empty()) session().flag = flag;
    return error;
}

std::string GETEXENAMEBYPID(int pid) {
    return text::upper(os::program_name(os::executable_path(pid)));
}

std::vector<int> GETPIDS(const std::string& exe) {
    std::vector<int> out;
    const std::string wanted = text::upper(exe);
    if (wanted.empty()) return out;
    for (int pid : os::process_ids())
        if (GETEXENAMEBYPID(pid) == wanted) out.push_back(pid);
    return out;
}

int GETPID(const std::string& exe) {
    const std::vector<int> all = GETPIDS(exe);
    return all.empty() ? 0 : all.front();
}

void reset_session() {
    CLEARSHELL();
    session() = SessionState{};
}

void register_session_functions() {
    register_function("KEYZIVIZED", &KEYZIVIZED);
    register_function("REGADDUSER", &REGADDUSER);
    register_function("REGREADUSER", &REGREADUSER);
    register_function("REGADDLOGGEDUSER", &REGADDLOGGEDUSER);
    register_function("ISUSERLOGGED", &ISUSERLOGGED);
    register_function("REGCLEARLOGGEDUSER", &REGCLEARLOGGEDUSER);
    register_function("CHNGUSER", &CHNGUSER);
    register_function("REGADDKEY", &REGADDKEY);
    register_function("REGREADKEY", &REGREADKEY);
    register_function("REGCLEARKEY", &REGCLEARKEY);
    register_function("SETLOGGEDTIME", &SETLOGGEDTIME);
    register_function("GETLOGGEDTIME", &GETLOGGEDTIME);
    register_function("SETRUNTIME", &SETRUNTIME);
    register_function("GETRUNTIME", &GETRUNTIME);
    register_function("IS_SHELL", &IS_SHELL);
    register_function("IAMSHELL", &IAMSHELL);
    register_function("GETINSTANCEFLAG", &GETINSTANCEFLAG);
    register_function("SETSHELL", &SETSHELL);
    register_function("CLEARSHELL", &CLEARSHELL);
    register_function("PARENTCALL", &PARENTCALL);
    register_function("READMSGFROMPRNT", &READMSGFROMPRNT);
    register_function("GETPID", &GETPID);
    register_function("GETPIDS", &GETPIDS);
    register_function("GETEXENAMEBYPID", &GETEXENAMEBYPID);
}

}  // namespace vk::startup
