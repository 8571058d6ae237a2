// The built program as the menu shell on a demo installation: replayed from key scripts, and in a real terminal
// (tmux) starting the module from its menu.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/text/cp852.h"
#include "support/commands.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(VK_TEST_BINARY_DIR) + "/src/vekst";

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The menu script, written in the program's code page.
void write_script(const fs::path& root, const std::string& cp852) {
    std::ofstream(root / "TQ" / "INSTAL" / "wmenu.scr", std::ios::binary) << cp852;
}

std::string u8(std::string_view cp852) {
    return text::cp852_to_utf8(cp852);
}

class ShellRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(run_.install());
        run_.set_parameters({{"ST_RM", Value("202403")}});
        run_.set_arguments("--shell");
    }
    test::ScriptedRun run_{"vk-shell-run"};
};

TEST_F(ShellRun, AModuleItemRunsTheModuleUnderTheShellsLoginAndTheShellEndsOnConfirmation) {
    const fs::path child_keys = run_.dir() / "child.txt", child_screens = run_.dir() / "child_screens.txt";
    // The module leaves from its main menu without asking: the shell asks at its own end.
    std::ofstream(child_keys) << "Enter\n";
    write_script(run_.root(), "# menu\n"
                              "ACTION;Środki trwałe;S;14;Ewidencja środków trwałych\n"
                              ";" + kProgram + " --root " + run_.root().string() + " --keys " +
                                  child_keys.string() + " --screens " + child_screens.string() + ";F;F;F\n"
                              "ACTION;Brak programu;B;5;\n;/no/such/program;F;F;F\n"
                              "SHELL;Polecenie;P;0;\n;/bin/true;F;T;T\n"
                              "FUNCTION;;W;MSGS\n"
                              "FUNCTION;;;NIEZNANA\n"
                              "FUNCTION;;K;ENDMENU\n");
    // The identifier; the module; the missing program reported; the command and the key after it; a message
    // typed and accepted, and nobody else there to get it; the end confirmed.
    EXPECT_EQ(
        run_.run("Enter\n\"S\"\n\"B\"\nEnter\n\"P\"\nEnter\n\"W\"\n\"Witam\"\nEnter\nEnter\n\"K\"\nEnter\n"),
        0)
        << run_.errors();
    EXPECT_TRUE(run_.shown("Nie ma innych zalogowanych użytkowników")) << run_.screens_text();
    EXPECT_TRUE(run_.shown("Błąd wywołania programu: Brak programu(/no/such/program)")) << run_.screens_text();
    EXPECT_TRUE(run_.shown("Aby powrócić do TQ-KORA naciśnij dowolny klawisz")) << run_.screens_text();

    const std::string module = slurp(child_screens);
    EXPECT_NE(module.find(u8("1 Kartoteka środków trwałych i WNP")), std::string::npos) << module;
    EXPECT_EQ(module.find(u8("Podaj identyfikator użytkownika")), std::string::npos) << "the shell's login is taken";

    const size_t menu = run_.first_showing("S Środki trwałe");
    ASSERT_LT(menu, run_.screens().size()) << run_.screens_text();
    EXPECT_FALSE(run_.shown("NIEZNANA"));
    const size_t message = run_.first_showing("Wiadomość", menu);
    ASSERT_LT(message, run_.screens().size()) << run_.screens_text();
    EXPECT_TRUE(run_.shown("Wiadomość Witam")) << "the text typed stands apart from its label\n" << run_.screens_text();
    EXPECT_LT(run_.first_showing("Zakończyć pracę?", message), run_.screens().size()) << run_.screens_text();

    // Both ended: the session is gone from the registry, and so is the shell's marker.
    const std::string registry = slurp(run_.dir() / "vekst" / "HKCU.reg");
    EXPECT_EQ(registry.find("ZIVIZED\\SHELL"), std::string::npos) << registry;
    EXPECT_FALSE(fs::exists(run_.dir() / "vekst" / "shell.pid"));
}

TEST_F(ShellRun, WithoutAMenuScriptTheShellSaysSoAndEnds) {
    fs::remove(run_.root() / "TQ" / "INSTAL" / "wmenu.scr");
    EXPECT_EQ(run_.run("Enter\nEnter\n"), 0) << run_.errors();
    EXPECT_TRUE(run_.shown("Brak skryptu zawierjącego menu (")) << run_.screens_text();
    EXPECT_TRUE(run_.shown("Dalsza praca nie jest możliwa.")) << run_.screens_text();
}

// ---- In a real terminal ----

using test::output_of;
using test::status_of;

class ShellTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        if (status_of("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux missing";
        ASSERT_TRUE(run_.install());
        run_.set_parameters({{"ST_RM", Value("202403")}});
        socket_ = "vk_shell_" + std::to_string(::getpid());
    }
    void TearDown() override {
        if (!socket_.empty()) status_of(tmux("kill-server") + " 2>/dev/null");
    }
    std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " -f /dev/null " + args; }
    std::string pane() const { return output_of(tmux("capture-pane -p -t t")); }
    // Waits until one capture of the pane shows every text (a screen is drawn in parts, and a loaded machine may
    // show the first part long before the rest); the bound only ends a hang (a loaded machine starts a sanitizer
    // build slowly).
    bool wait_for_all(const std::vector<std::string>& texts) const {
        for (int i = 0; i < 3600; ++i) {
            const std::string screen = pane();
            if (std::all_of(texts.begin(), texts.end(),
                            [&screen](const std::string& text) { return screen.find(text) != std::string::npos; }))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool wait_for(const std::string& text) const { return wait_for_all({text}); }
    void keys(const std::string& names) const { status_of(tmux("send-keys -t t " + names)); }
    std::string registry() const { return slurp(run_.dir() / "vekst" / "HKCU.reg"); }
    // The shell on the root started in tmux from the directory `from` (`after` runs once it ended), up to its
    // menu after the login with the identifier offered.
    void start_shell(const fs::path& root, const fs::path& from, const std::string& after) {
        const std::string env = "env XDG_CONFIG_HOME=" + run_.dir().string() +
                                " TERM=xterm-256color LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 ";
        const std::string command = "cd " + from.string() + " && " + env + kProgram + " --root " +
                                    root.string() + " --shell 2>" + (run_.dir() / "err").string() + after;
        ASSERT_EQ(status_of(tmux("new-session -d -s t -x 80 -y 25 '" + command + "'")), 0);
        ASSERT_TRUE(wait_for(u8("Podaj identyfikator użytkownika"))) << pane();
        keys("Enter");
        ASSERT_TRUE(wait_for(u8("K Koniec pracy"))) << pane();
    }
    // The shell as above, and the module started from the demo's item "S" up to its menu.
    void start_module(const fs::path& root, const fs::path& from, const std::string& after) {
        start_shell(root, from, after);
        if (HasFatalFailure()) return;
        keys("S");
        ASSERT_TRUE(wait_for(u8("0 Zakończenie pracy modułu"))) << pane() << slurp(run_.dir() / "err");
    }

    test::ScriptedRun run_{"vk-shell-tmux"};
    std::string socket_;
};

TEST_F(ShellTerminal, TheModuleRunsInTheShellsTerminalAndBothLeaveNoSessionBehind) {
    // The demo's own script: the module built beside the installer, on the demo's root.
    start_module(run_.root(), run_.root(),
                 "; echo $? >" + (run_.dir() / "status.new").string() + "; mv " +
                     (run_.dir() / "status.new").string() + " " + (run_.dir() / "status").string() +
                     "; sleep 300");
    if (HasFatalFailure()) return;
    // The module's menu, with the shell's user and no login of its own.
    EXPECT_TRUE(wait_for_all({u8("0 Zakończenie pracy modułu"), u8("Administrator")})) << pane();
    const std::string both = registry();
    EXPECT_NE(both.find("\\USERS\\ADMIN]"), std::string::npos) << both;
    EXPECT_NE(both.find("\"0-"), std::string::npos) << both;
    EXPECT_NE(both.find("\"14-"), std::string::npos) << both;

    keys("0");
    ASSERT_TRUE(wait_for(u8("K Koniec pracy"))) << pane();
    const std::string shell_only = registry();
    EXPECT_EQ(shell_only.find("\"14-"), std::string::npos) << shell_only;
    EXPECT_NE(shell_only.find("\"0-"), std::string::npos) << shell_only;

    keys("K");
    ASSERT_TRUE(wait_for(u8("Zakończyć pracę?"))) << pane();
    keys("Enter");
    // The status is written beside and renamed: whole once it is there.
    for (int i = 0; i < 3600 && !fs::exists(run_.dir() / "status"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(slurp(run_.dir() / "status"), "0\n") << slurp(run_.dir() / "err");
    EXPECT_EQ(registry().find("ZIVIZED\\SHELL"), std::string::npos) << registry();
}

// A command set to wait for a key: what it wrote stays on the terminal, under the question, until the key.
TEST_F(ShellTerminal, ACommandThatWaitsForAKeyKeepsItsOutputUntilThen) {
    write_script(run_.root(), "SHELL;Polecenie;P;0;\n;/bin/echo WYNIK-POLECENIA;F;F;T\n"
                              "FUNCTION;;K;ENDMENU\n");
    start_shell(run_.root(), run_.root(), "; sleep 300");
    if (HasFatalFailure()) return;
    keys("P");
    EXPECT_TRUE(wait_for_all({"WYNIK-POLECENIA", u8("Aby powrócić do TQ-KORA naciśnij dowolny klawisz")})) << pane();
    keys("x");
    ASSERT_TRUE(wait_for(u8("K Koniec pracy"))) << pane();
    keys("K");
    ASSERT_TRUE(wait_for(u8("Zakończyć pracę?"))) << pane();
    keys("Enter");
}

// A copy of the demo installation started through the shell, from another directory: the module that the
// demo's script starts works on the copy (its start record is the copy's), and the original stays untouched.
TEST_F(ShellTerminal, ACopyOfTheInstallationRunsTheModuleOnTheCopy) {
    const fs::path copy = run_.dir() / "copy";
    fs::copy(run_.root(), copy, fs::copy_options::recursive);
    const fs::path original_register = run_.root() / "TQ" / "INSTAL" / "RejStart.ini";
    const fs::path copy_register = copy / "TQ" / "INSTAL" / "RejStart.ini";
    ASSERT_FALSE(fs::exists(original_register));
    start_module(copy, run_.dir(), "; sleep 300");
    if (HasFatalFailure()) return;
    EXPECT_NE(slurp(copy_register).find("=ADMIN"), std::string::npos) << slurp(copy_register);
    EXPECT_FALSE(fs::exists(original_register)) << slurp(original_register);
    keys("0");
    ASSERT_TRUE(wait_for(u8("K Koniec pracy"))) << pane();
    keys("K");
    ASSERT_TRUE(wait_for(u8("Zakończyć pracę?"))) << pane();
    keys("Enter");
}

}  // namespace
}  // namespace vk
