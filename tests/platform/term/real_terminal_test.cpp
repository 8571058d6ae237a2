// The terminal check screen in a real terminal (tmux) and in a key-script replay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/commands.h"

namespace {

using namespace std::string_literals;

namespace fs = std::filesystem;

std::string u8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

const std::string kTool = std::string(VK_TEST_BINARY_DIR) + "/tools/termcheck/vk_termcheck";

using vk::test::output_of;
using vk::test::status_of;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RealTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        if (!vk::test::program_built("tools/termcheck/vk_termcheck")) GTEST_SKIP() << "vk_termcheck not built";
        if (status_of("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux missing";
        dir_ = fs::temp_directory_path() / ("vk_tmux_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        socket_ = "vk_test_" + std::to_string(::getpid());
    }
    void TearDown() override {
        if (!socket_.empty()) status_of(tmux("kill-server") + " 2>/dev/null");
        fs::remove_all(dir_);
    }
    std::string tmux(const std::string& args) const { return "tmux -L " + socket_ + " -f /dev/null " + args; }
    std::string pane() const { return output_of(tmux("capture-pane -p -t t")); }
    // Waits until one capture of the pane shows every text of `shown` and none of `gone`: the program draws a
    // screen in parts, and a loaded machine may show the first part long before the rest. The bound only ends a
    // hang: a machine shared with other work can take long to start a sanitizer build.
    bool wait_for_screen(const std::vector<std::string>& shown, const std::vector<std::string>& gone = {}) const {
        for (int i = 0; i < 3600; ++i) {
            const std::string screen = pane();
            auto on = [&screen](const std::string& text) { return screen.find(text) != std::string::npos; };
            if (std::all_of(shown.begin(), shown.end(), on) && std::none_of(gone.begin(), gone.end(), on)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Waits until the pane shows (or no longer shows) a text.
    bool wait_for(const std::string& text, bool shown = true) const {
        return shown ? wait_for_screen({text}) : wait_for_screen({}, {text});
    }
    // Waits for the exit status the command in the pane wrote (it is written beside and renamed, so it is whole
    // once it is there).
    std::string exit_status() const {
        for (int i = 0; i < 3600 && !fs::exists(dir_ / "status"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return slurp(dir_ / "status");
    }
    void keys(const std::string& names) const { status_of(tmux("send-keys -t t " + names)); }

    fs::path dir_;
    std::string socket_;
};

TEST_F(RealTerminal, FramesPolishLettersKeysAndWindows) {
    const std::string command = "env TERM=xterm-256color LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 " + kTool +
                                " 2>" + (dir_ / "err").string() + "; echo $? >" + (dir_ / "status.new").string() +
                                "; mv " + (dir_ / "status.new").string() + " " + (dir_ / "status").string() +
                                "; sleep 300";
    ASSERT_EQ(status_of(tmux("new-session -d -s t -x 100 -y 30 '" + command + "'")), 0);
    const std::string single_frame = u8(u8"│ Zażółć gęślą jaźń                 │");
    ASSERT_TRUE(wait_for(single_frame)) << pane();
    const std::vector<std::string> expected = {
        single_frame, u8(u8"╔═════════════════════════════ Test terminala ══"), u8(u8"┌─────────"),
        u8(u8"│ ZAŻÓŁĆ GĘŚLĄ JAŹŃ"), u8(u8"│ ► ◄ ↑ ↓ ▲ ▼ ░▒▓█"), u8(u8"╚══════════"),
    };
    EXPECT_TRUE(wait_for_screen(expected)) << pane();

    // Keys reach the program with their codes and modifier flags.
    const struct {
        const char* key;
        const char* shown;
    } cases[] = {{"M-w", "Kod 273 Alt "}, {"C-c", "Kod 3 Ctrl "}, {"PageDown", "Kod 3  "}, {"F5", "Kod -4 "},
                 {"C-Up", "Kod 397 Ctrl "}, {"BTab", "Kod 271 Shift "}, {"S-F3", "Kod -12 Shift "},
                 {"Enter", "Kod 13 "}};
    for (const auto& c : cases) {
        keys(c.key);
        EXPECT_TRUE(wait_for(c.shown)) << c.key << "\n" << pane();
    }
    keys("'" + u8(u8"ż") + "'");
    EXPECT_TRUE(wait_for("Kod 190 ")) << pane();

    // A window opens over the screen and closing it puts back what was under it.
    keys("F2");
    const std::string window_text = u8(u8"│ Łódź, Kraków, Gdańsk         │");
    ASSERT_TRUE(wait_for(window_text)) << pane();
    keys("Escape");
    ASSERT_TRUE(wait_for_screen({single_frame}, {window_text, u8(u8"┌─ Okno")})) << pane();

    // A window too small for the screen says so instead of showing part of it; a larger one shows the screen
    // again, centred.
    status_of(tmux("resize-window -t t -x 70 -y 20"));
    EXPECT_TRUE(wait_for_screen({u8(u8"Okno terminala jest za małe.")}, {u8(u8"╗"), u8(u8"Zażółć")})) << pane();
    status_of(tmux("resize-window -t t -x 100 -y 30"));
    EXPECT_TRUE(wait_for(u8(u8"          ║   │ Zażółć"))) << pane();

    keys("Escape");
    EXPECT_EQ(exit_status(), "0\n") << slurp(dir_ / "err");
}

// The back end reads a terminal's keys from its description: the bytes of the Linux console's F1 and Shift+F3 and
// of a VT220's F11 reach the program as those keys.
TEST_F(RealTerminal, KeysAsTheTerminalsDescriptionDeclaresThem) {
    const struct {
        const char* term;
        const char* hex;  // the bytes the terminal sends
        const char* shown;
    } cases[] = {{"linux", "1b 5b 5b 41", "Kod 28 "},
                 {"linux", "1b 5b 32 35 7e", "Kod -12 Shift "},
                 {"vt220", "1b 5b 32 33 7e", "Kod -40 "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.term) + " " + c.hex);
        const std::string command = "env TERM=" + std::string(c.term) + " LANG=C.UTF-8 ASAN_OPTIONS=detect_leaks=0 " +
                                    kTool + " 2>/dev/null; sleep 300";
        ASSERT_EQ(status_of(tmux("new-session -d -s t -x 100 -y 30 '" + command + "'")), 0);
        ASSERT_TRUE(wait_for("Test terminala")) << pane();
        keys(std::string("-H ") + c.hex);
        EXPECT_TRUE(wait_for(c.shown)) << pane();
        status_of(tmux("kill-session -t t"));
    }
}

TEST_F(RealTerminal, TheProgramsFirstScreen) {
    const std::string program = std::string(VK_TEST_BINARY_DIR) + "/src/vekst";
    if (!vk::test::program_built("src/vekst")) GTEST_SKIP() << "vekst not built";
    fs::create_directories(dir_ / "root");
    // The per-user settings in the test's directory, never the user's own.
    const std::string config = "XDG_CONFIG_HOME=" + (dir_ / "config").string() + " ";
    const std::string command = "cd " + dir_.string() + " && env " + config + "TERM=xterm-256color LANG=C.UTF-8 " +
                                "ASAN_OPTIONS=detect_leaks=0 " + program + " --root " + (dir_ / "root").string() +
                                " 2>" + (dir_ / "err").string() + "; sleep 300";
    // A demo installation to log in to: the identifier ADMIN is offered, there is no password, and the
    // missing module parameters are reported once before the first-use dialog asks for them.
    const std::string demo = std::string(VK_TEST_BINARY_DIR) + "/tools/demo/vk_demo";
    if (!vk::test::program_built("tools/demo/vk_demo")) GTEST_SKIP() << "vk_demo not built";
    ASSERT_EQ(std::system(("env " + config + demo + " " + (dir_ / "root").string() + " >/dev/null").c_str()), 0);
    ASSERT_EQ(status_of(tmux("new-session -d -s t -x 80 -y 25 '" + command + "'")), 0);
    // The demo holds every table the start opens: the first screen asks for the identifier.
    ASSERT_TRUE(wait_for(u8(u8"Podaj identyfikator użytkownika"))) << pane() << slurp(dir_ / "err");
    keys("Enter");
    ASSERT_TRUE(wait_for(u8(u8"Brak zbioru parametrów modułu"))) << pane() << slurp(dir_ / "err");
    keys("Enter");
    // The data set's first use: the processing parameters are asked for; Esc works with the defaults.
    ASSERT_TRUE(wait_for(u8(u8"Parametry przetwarzania"))) << pane() << slurp(dir_ / "err");
    keys("Escape");
    const std::string menu_line = u8(u8"║ 0 Zakończenie pracy modułu");
    ASSERT_TRUE(wait_for(menu_line)) << pane() << slurp(dir_ / "err");
    EXPECT_TRUE(wait_for_screen({menu_line, u8(u8"Środki Trwałe"), u8(u8"╔══════"), u8(u8"╚══════")})) << pane();

    // While this session works, a second program logging in as the same user is refused and asked again.
    const fs::path keys_file = dir_ / "second.keys", screens = dir_ / "second.screens";
    std::ofstream(keys_file) << "# ADMIN is offered\nEnter\n# the refusal\nEnter\n";
    const std::string second = "cd " + dir_.string() + " && env " + config + "ASAN_OPTIONS=detect_leaks=0 " +
                               program + " --root " + (dir_ / "root").string() + " --keys " + keys_file.string() +
                               " --screens " + screens.string() + " 2>/dev/null";
    EXPECT_EQ(status_of(second), 3);
    const std::string seen = slurp(screens);
    const std::string refusal = u8(u8"Błąd podczas logowania. Prawdopodobnie użytkownik już pracuje.");
    const size_t at = seen.find(refusal);
    ASSERT_NE(at, std::string::npos) << seen;
    EXPECT_NE(seen.find(u8(u8"Podaj identyfikator użytkownika"), at), std::string::npos) << "asked again";
    EXPECT_EQ(seen.find(u8(u8"0 Zakończenie pracy modułu")), std::string::npos);
}

TEST_F(RealTerminal, KeyScriptReplayRecordsScreensAndEndsWithStatus3) {
    const fs::path keys_file = dir_ / "keys.txt", screens = dir_ / "screens.txt";
    std::ofstream(keys_file) << "# open the window, close it, type\nF2\nEsc\n\"x\"\n";
    const std::string run = "ASAN_OPTIONS=detect_leaks=0 " + kTool + " --keys " + keys_file.string() +
                            " --screens " + screens.string() + " 2>/dev/null";
    EXPECT_EQ(status_of(run), 3);
    const std::string all = slurp(screens);
    // Four waits: before F2, Esc and "x", and the one that found the script empty.
    std::vector<std::string> pages;
    for (size_t start = 0, ff; (ff = all.find("\f\n", start)) != std::string::npos; start = ff + 2)
        pages.push_back(all.substr(start, ff - start));
    ASSERT_EQ(pages.size(), 4u);
    for (const std::string& page : pages) EXPECT_EQ(std::count(page.begin(), page.end(), '\n'), 25);
    EXPECT_EQ(pages[0].find(u8(u8"Łódź")), std::string::npos);
    EXPECT_NE(pages[1].find(u8(u8"│ Łódź, Kraków, Gdańsk")), std::string::npos);
    EXPECT_EQ(pages[2].find(u8(u8"Łódź")), std::string::npos);
    EXPECT_NE(pages[3].find("Kod 120"), std::string::npos);

    // A script with a line that makes no key is refused with the line named.
    const struct {
        std::string script;
        const char* message;
    } refused[] = {{"Enter\nCtrl+Shift+Nope\n", "line 2: unknown key name: Ctrl+Shift+Nope"},
                   {"Enter\nEsc\n\"\0\"\n"s, "line 3: control character in a text"},
                   {"\"\xC0\x8A\"\n", "line 1: text that is no UTF-8"}};
    for (const auto& c : refused) {
        std::ofstream(keys_file, std::ios::binary | std::ios::trunc) << c.script;
        const std::string message =
            output_of(kTool + " --keys " + keys_file.string() + " 2>&1; echo status $?");
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_NE(message.find("status 2"), std::string::npos) << message;
    }
}

}  // namespace
