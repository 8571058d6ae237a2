// The terminal for people on a pseudo-terminal: refused when it cannot show the screen, put back when a signal
// ends the program, and the end of the program when the terminal goes away under it.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include "platform/term/backend.h"

namespace vk::term {
namespace {

constexpr std::string_view kMouseReportsOn = "\x1b[?1002h";
constexpr std::string_view kMouseReportsOff = "\x1b[?1002l";

struct PtyRun {
    std::string output;  // everything the program wrote on its terminal
    int status = 0;      // as waitpid gives it
};

// Runs body in a child process whose controlling terminal is a new pseudo-terminal (100 x 30, TERM as given).
// The parent reads what the child writes and calls act with all of it after each read until act returns true
// (act may close the terminal's master side: master is then set to -1); it then reads to the end and waits for
// the child's exit. The bound on that wait only ends a hang.
PtyRun run_on_pty(const char* term_name, const std::function<int()>& body,
                  const std::function<bool(const std::string&, int& master, pid_t child)>& act) {
    int master = -1;
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 100;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) return {"forkpty failed", -1};
    if (child == 0) {
        // The signals as a program starts with them (the test program may have taken some).
        for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGWINCH, SIGTSTP}) ::signal(sig, SIG_DFL);
        ::setenv("TERM", term_name, 1);
        ::_exit(body());
    }
    PtyRun run;
    bool acted = false;
    char buf[4096];
    while (master >= 0) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child's side is closed: it has ended
        run.output.append(buf, static_cast<size_t>(n));
        if (!acted) acted = act(run.output, master, child);
    }
    if (master >= 0) ::close(master);
    for (int i = 0; i < 2400; ++i) {
        if (::waitpid(child, &run.status, WNOHANG) == child) return run;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &run.status, 0);
    run.output += "\n[still running after two minutes: killed]";
    return run;
}

// The program's loop: the terminal for people, and events read until the program is ended from outside.
int wait_for_events() {
    std::string error;
    if (!start(StartOptions{}, error)) return 2;
    for (;;) next_event(kForever);
}

TEST(TerminalEnd, TheProgramEndsWhenItsTerminalGoesAwayWithHangUpsIgnored) {
    const PtyRun run = run_on_pty(
        "xterm",
        [] {
            ::signal(SIGHUP, SIG_IGN);
            return wait_for_events();
        },
        [](const std::string& output, int& master, pid_t) {
            if (output.find(kMouseReportsOn) == std::string::npos) return false;
            ::close(master);  // the terminal window closed
            master = -1;
            return true;
        });
    ASSERT_TRUE(WIFSIGNALED(run.status)) << "status " << run.status << run.output;
    EXPECT_EQ(WTERMSIG(run.status), SIGHUP);
}

TEST(TerminalEnd, ASignalEndingTheProgramPutsTheTerminalBack) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        const PtyRun run = run_on_pty("xterm", wait_for_events, [sig](const std::string& output, int&, pid_t child) {
            if (output.find(kMouseReportsOn) == std::string::npos) return false;
            ::kill(child, sig);
            return true;
        });
        ASSERT_TRUE(WIFSIGNALED(run.status)) << sig << " status " << run.status;
        EXPECT_EQ(WTERMSIG(run.status), sig);
        const size_t on = run.output.find(kMouseReportsOn);
        EXPECT_NE(run.output.find(kMouseReportsOff, on), std::string::npos) << sig << ": mouse reports left on";
    }
}

TEST(TerminalEnd, ATerminalThatCannotPlaceItsCursorIsRefusedByName) {
    const PtyRun run = run_on_pty(
        "dumb",
        [] {
            std::string error;
            if (start(StartOptions{}, error)) return 0;
            const std::string line = error + "\n";
            const ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
            return n > 0 ? 1 : 3;
        },
        [](const std::string&, int&, pid_t) { return true; });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
    EXPECT_NE(run.output.find("cannot place its cursor"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("TERM=dumb"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vk::term
