// Programs the shell starts: a module item runs in the foreground of the shell's terminal, reading the shell's
// handshake from its standard input and its keys from the terminal; the shell's screen comes back after it.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "startup/internal/shell_parts.h"
#include "startup/shell.h"
#include "startup/users.h"

extern char** environ;

namespace vk::startup {

namespace {

struct Child {
    int module = 0;
    std::string ident;  // the menu item's script line
    std::string name;   // shown in the lists of running modules
    int pid = 0;
};

struct ChildrenState {
    std::vector<Child> running;
    Value ident_holder;
};

constexpr std::string_view kBackToShell = "Aby powrócić do TQ-KORA naciśnij dowolny klawisz";

ChildrenState& children() {
    static ChildrenState s;
    return s;
}

// A program named with a drive or "\" is a path of the program's form; any other is the host's.
std::string host_program(const std::string& program) {
    if (program.find('\\') != std::string::npos || program.find(':') != std::string::npos)
        return os::to_host(program).string();
    return text::cp852_to_utf8(program);
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::vector<std::string> split_command(const std::string& line) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) out.push_back(word);
    return out;
}

void wait_after_command() {
    term::clear();
    term::write_at(0, 0, kBackToShell);
    SHELLINKEY();
}

int run_foreground(const std::vector<std::string>& words, const std::string& directory, const std::string& stdin_bytes,
                   bool with_pipe, int* exit_status, const std::string& notice, bool wait_key) {
    if (words.empty()) return -1;
    std::vector<std::string> host;
    host.push_back(host_program(words[0]));
    for (size_t i = 1; i < words.size(); ++i) host.push_back(text::cp852_to_utf8(words[i]));
    std::vector<char*> argv;
    for (std::string& w : host) argv.push_back(w.data());
    argv.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    if (with_pipe && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (with_pipe) posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
    const std::string dir = directory.empty() ? std::string() : os::to_host(directory).string();
    if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());

    term::suspend();
    if (!notice.empty()) {
        std::fputs((text::cp852_to_utf8(notice) + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    pid_t pid = 0;
    const bool by_path = host[0].find('/') == std::string::npos;
    const int spawned = by_path ? posix_spawnp(&pid, host[0].c_str(), &actions, nullptr, argv.data(), environ)
                                : posix_spawn(&pid, host[0].c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (with_pipe) ::close(pipe_fds[0]);
    int status = -1;
    if (spawned == 0) {
        if (with_pipe) {
            // A child that does not read its input must not stop the shell.
            struct sigaction ignore{}, previous{};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ignore, &previous);
            const ssize_t written = ::write(pipe_fds[1], stdin_bytes.data(), stdin_bytes.size());
            (void)written;
            ::close(pipe_fds[1]);
            ::sigaction(SIGPIPE, &previous, nullptr);
        }
        status = wait_for(pid);
    } else if (with_pipe) {
        ::close(pipe_fds[1]);
    }
    // The key is asked before the shell's screen covers what the program wrote; a replay asks it on its screen.
    const bool waited = wait_key && term::key_while_handed_over(text::cp852_to_utf8(kBackToShell));
    std::string error;
    term::resume(error);
    if (wait_key && !waited) wait_after_command();
    if (exit_status) *exit_status = status;
    return spawned == 0 ? pid : -1;
}

void WRITEMSGTOCHLD(int fd) {
    const std::string handshake = "WIN_KORA_IF" + GETINSTANCEFLAG();
    const ssize_t written = ::write(fd, handshake.data(), handshake.size());
    (void)written;
}

int start_child(int module, const std::string& ident, const std::string& name, const std::string& command,
                const std::string& args, const std::string& directory) {
    ChildrenState& s = children();
    for (const Child& c : s.running)
        if (c.module == module && c.ident == ident) return 1;
    std::vector<std::string> words = split_command(command);
    for (const std::string& a : split_command(args)) words.push_back(a);
    if (words.empty()) return 2;
    s.running.push_back({module, ident, name, 0});
    const int pid = run_foreground(words, directory, "WIN_KORA_IF" + GETINSTANCEFLAG(), true, nullptr);
    // The child ran in the foreground: whatever its exit status, it has ended.
    s.running.pop_back();
    // It may have changed the user's password: the shell's screen lock asks the new one.
    if (const auto fresh = H_LOCATE(current_user().ident)) current_user().verifier = fresh->verifier;
    return pid > 0 ? 0 : 2;
}

int CTRLRUNPRG(int module, const std::string& ident, const std::string& command, const std::string& args) {
    return start_child(module, ident, "", command, args, "");
}

void SETPROGRAM(const MenuItem& item) {
    std::vector<std::string> words = split_command(item.command);
    const std::string program = words.empty() ? std::string() : words[0];
    std::string rest;
    for (size_t i = 1; i < words.size(); ++i) rest += (i > 1 ? " \"" : "\"") + words[i] + "\"";
    const std::string name(text::alltrim(item.label));
    const int result =
        start_child(item.module, std::to_string(item.line), name, "\"" + program + "\"", rest, item.directory);
    if (result == 2) alert("Błąd wywołania programu: " + name + "(" + program + ")");
    if (result == 1) alert("Moduł: " + name + "(" + program + ") jest już uruchomiony.");
}

std::string ISACTIVEWINDOW() {
    std::string out;
    for (const Child& c : children().running) out += (out.empty() ? "" : ";") + c.name;
    return out;
}

void DISPMOD() {
    const std::string list = ISACTIVEWINDOW();
    alert(list.empty() ? "Brak otwartych modułów." : "Otwarte moduły:;" + list);
}

void WININTERVAL() {
    // Children run in the foreground: none is left to reap here. Messages that came meanwhile are shown.
    READMSGSFROMUSERS();
}

int SHELLINKEY() {
    for (;;) {
        const term::Event ev = term::next_event(200);
        if (ev.code != 0) return ev.code;
        WININTERVAL();
    }
}

Value GETPROCHANDLER(const std::string& ident) {
    for (const Child& c : children().running)
        if (c.ident == ident) return Value(c.pid);
    return Value(0);
}

// {module number, name} of each running child; a module unknown to the list given shows as "???".
Value GETACTIVEMODS(const Value& all) {
    Value out = Value::make_array();
    for (const Child& c : children().running) {
        std::string name = "???", picture = "produkcja_2.bmp";
        if (all.is_array()) {
            for (const Value& m : *all.array()) {
                if (m.is_array() && m.size() >= 2 && int_of(m.at(1)) == c.module) {
                    name = m.at(2).text_or();
                    picture = m.size() >= 3 ? m.at(3).text_or() : std::string();
                }
            }
        }
        out.array()->push_back(Value::make_array({Value(c.module), Value(name), Value(picture)}));
    }
    return out;
}

Value SETIDENTPROG(const Value& ident) {
    Value previous = children().ident_holder;
    children().ident_holder = ident;
    return previous;
}

Value GETIDENTPROG() {
    return children().ident_holder;
}

int KORANOTIFIER(int event, const Value&) {
    if (event != 4) return 1;
    return IAMSHELL() && !children().running.empty() ? 1 : 0;
}

void reset_children() {
    children() = ChildrenState{};
}

void register_children_functions() {
    register_function("CTRLRUNPRG", &CTRLRUNPRG);
    register_function("WRITEMSGTOCHLD", &WRITEMSGTOCHLD);
    register_function("ISACTIVEWINDOW", &ISACTIVEWINDOW);
    register_function("DISPMOD", &DISPMOD);
    register_function("WININTERVAL", &WININTERVAL);
    register_function("SHELLINKEY", &SHELLINKEY);
    register_function("GETPROCHANDLER", &GETPROCHANDLER);
    register_function("GETACTIVEMODS", &GETACTIVEMODS);
    register_function("SETIDENTPROG", &SETIDENTPROG);
    register_function("GETIDENTPROG", &GETIDENTPROG);
    register_function("KORANOTIFIER", &KORANOTIFIER);
    // Kept for the shell interface; the terminal has nothing to set.
    for (const char* name : {"SETCONT", "SETKEYB", "SETALT", "SETDISPLAY", "SETSAVER"})
        registry().add(name, [](Args) { return Value(); });
}

}  // namespace vk::startup
