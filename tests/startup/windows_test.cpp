/*
 * Exercises the startup's Windows-style wrappers: a file-backed registry, code-page conversion,
 * process queries, key states, the bell and file version info. The registry fixture points
 * XDG_CONFIG_HOME at a temporary root so each test starts with fresh hive files. It registers the
 * window functions, and the dialog functions so that alerts can be caught with AlertCapture. Paths
 * carry a hive prefix such as HKCU, and keys end in a backslash. Each failure tested here returns
 * false or an error code and raises one alert.
 */
#include "startup/windows.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app_init.h"
#include "platform/calls/registry.h"
#include "platform/term/backend.h"
#include "screen/dialog.h"
#include "startup/fixtures.h"

namespace vk::startup {
namespace {

class WindowsRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
        register_windows_functions();
        screen::register_dialog_functions();  // for the captures of its messages
    }
    // The temporary root is a member, so it is built before SetUp reads its path.
    test::TempRoot root_;
};

TEST_F(WindowsRegistry, WrappersCountEnumerateAndDelete) {
    const std::string base = "HKCU\\Software\\ZIVIZED\\";
    EXPECT_TRUE(WIN_REGKEYEMPTY(base + "NOTHERE\\"));  // a key that does not exist counts as empty
    EXPECT_FALSE(WIN_REGKEYEXIST(base));
    EXPECT_EQ(WIN_REGCOUNTKEYS(base), 0);
    // Two SHELL keys and WINDOWS give base three sub keys, and WINDOWS holds two values.
    os::reg::put(base + "SHELL20240101120000AB\\DATA", Value("x"));
    os::reg::put(base + "SHELL20240102130000CD\\USERS\\U1", Value("y"));
    os::reg::put(base + "WINDOWS\\VeK ST", Value("z"));
    os::reg::put(base + "WINDOWS\\Other", Value("w"));
    EXPECT_TRUE(WIN_REGKEYEXIST(base));
    EXPECT_FALSE(WIN_REGKEYEMPTY(base + "WINDOWS\\"));
    EXPECT_EQ(WIN_REGCOUNTKEYS(base), 3);
    EXPECT_EQ(WIN_REGCOUNTVALUES(base + "WINDOWS"), 2);

    test::AlertCapture alerts;
    Value name;
    // Indices are zero-based and follow the order of writing, not the alphabet: value 1 is Other,
    // though it sorts before VeK ST.
    EXPECT_EQ(WIN_REGENUMKEY(base, 2, name), 0);
    EXPECT_EQ(name.text(), "WINDOWS");
    EXPECT_EQ(WIN_REGENUMVALUE(base + "WINDOWS\\", 1, name), 0);
    EXPECT_EQ(name.text(), "Other");
    EXPECT_TRUE(alerts.texts.empty());
    // Asking past the last key returns kErrorNoMoreItems and also raises the write-permission
    // alert naming the key being enumerated.
    EXPECT_EQ(WIN_REGENUMKEY(base, 3, name), kErrorNoMoreItems);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_EQ(alerts.texts[0],
              "Wystąpił błąd podczas próby zapisu do rejestru.;Proszę sprawdzić i ewentualnie skorygować "
              "uprawnienia;użytkownika do klucza:;HKCU\\Software\\ZIVIZED\\");

    // A value can be deleted once; the second call finds nothing and fails.
    EXPECT_TRUE(WIN_REGDELVALUE(base + "WINDOWS\\Other"));
    EXPECT_FALSE(WIN_REGDELVALUE(base + "WINDOWS\\Other"));
    EXPECT_FALSE(WIN_REGDELETEKEY(base + "SHELL20240102130000CD\\"));  // not empty
    // Clearing removes the key with its sub keys, so the non-empty SHELL key goes and base drops
    // to two keys; a path whose parent is missing fails.
    EXPECT_TRUE(WIN_REGCLEARKEY(base + "SHELL20240102130000CD\\"));
    EXPECT_FALSE(WIN_REGCLEARKEY("HKCU\\Software\\NOPARENT\\X"));
    // One alert from the enumeration plus one each from the three failed calls above.
    EXPECT_EQ(alerts.texts.size(), 4u);
    EXPECT_EQ(WIN_REGCOUNTKEYS(base), 2);
}

TEST_F(WindowsRegistry, ReadAndWriteByPathByName) {
    const std::string key = "HKCU\\Software\\ZIVIZED\\WINDOWS\\VeK ST";
    // A value never written reads back as empty text.
    EXPECT_EQ(call_by_name("WIN_REGREAD", key, "").text(), "");
    EXPECT_TRUE(call_by_name("WIN_REGWRITE", key, "A3 N1 0").logical());
    EXPECT_EQ(call_by_name("WIN_REGREAD", key, "").text(), "A3 N1 0");
    test::AlertCapture alerts;
    // An unknown hive prefix and an array value are both refused, each with its own alert.
    EXPECT_FALSE(WIN_REGWRITE("HKXX\\A\\B", Value("x")));
    EXPECT_FALSE(WIN_REGWRITE(key, Value::make_array()));
    EXPECT_EQ(alerts.texts.size(), 2u);
}

TEST_F(WindowsRegistry, ClearKoraKeyKeepsTheCurrentSession) {
    const std::string base = "HKCU\\Software\\ZIVIZED\\";
    const std::string current = "2024010112000000";
    for (const char* flag : {"2023123108000000", "2024010112000000", "2023120107000000"})
        os::reg::put(base + "SHELL" + flag + "\\USERS\\DATA", Value("u"));
    os::reg::put(base + "WINDOWS\\VeK ST", Value("z"));
    // Sub keys named SHELL plus a flag other than current are removed and counted (two here),
    // while WINDOWS, which lacks the prefix, stays; a missing base counts 0.
    EXPECT_EQ(WIN_REGCLEARKORAKEY(base, current, "SHELL"), 2);
    std::vector<std::string> left;
    os::reg::sub_keys(os::reg::Hive::CurrentUser, "Software\\ZIVIZED", left);
    EXPECT_EQ(left, (std::vector<std::string>{"SHELL" + current, "WINDOWS"}));
    EXPECT_EQ(WIN_REGCLEARKORAKEY("HKCU\\Software\\Missing\\", current, "SHELL"), 0);
}

TEST_F(WindowsRegistry, ADamagedFileIsNamedInTheMessage) {
    os::reg::put("HKCU\\Software\\ZIVIZED\\A\\B", Value("b"));
    { std::ofstream(os::reg::hive_file(os::reg::Hive::CurrentUser), std::ios::trunc) << "not a registry\n"; }
    test::AlertCapture alerts;
    EXPECT_FALSE(WIN_REGDELVALUE("HKCU\\Software\\ZIVIZED\\A\\B"));
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find("Uszkodzony plik rejestru:;"), std::string::npos);
    EXPECT_NE(alerts.texts[0].find("HKCU.reg: line 1"), std::string::npos) << alerts.texts[0];
    EXPECT_TRUE(WIN_REGKEYEMPTY("HKCU\\Software\\ZIVIZED\\A\\"));  // cannot be opened
}

TEST(CodePages, CpxChangeBetweenTheRows) {
    // added starts at 99 to show that each call overwrites it with the number of characters added.
    Value added(99);
    // Łódź from the program's code page to Windows-1250 and ISO-8859-2.
    EXPECT_EQ(CPXCHANGE("Łódź", 2, 1, added), "\xA3\xF3" "d\x9F");
    EXPECT_EQ(added.num(), 0);
    EXPECT_EQ(CPXCHANGE("Łódź", 2, 5, added), "\xA3\xF3" "d\xBC");
    EXPECT_EQ(CPXCHANGE("\xA3\xF3" "d\x9F", 1, 2, added), "Łódź");
    EXPECT_EQ(CPXCHANGE("Żółw", 2, 6, added), "\xA1\xA2\x92w");
    // The overstrike row: letter, backspace, mark; two characters added for each.
    EXPECT_EQ(CPXCHANGE("ą", 2, 3, added), "a\b,");
    EXPECT_EQ(added.num(), 2);
    // Ł, ó and ź each become letter, backspace and mark, adding two apiece for a total of 6, while
    // d and ! pass unchanged.
    EXPECT_EQ(CPXCHANGE("Łódź!", 2, 3, added), "L\b/o\b'dz\b'!");
    EXPECT_EQ(added.num(), 6);
    // Lines: CP852 box lines to the em dash and "|" of Windows-1250.
    EXPECT_EQ(CPXCHANGE("\xC4\xB3", 2, 1, added), "\x97|");
    // From the plain row nothing tells letters apart: every "a" is the first position, every "z" the eighth.
    EXPECT_EQ(CPXCHANGE("az", 4, 2, added), "ąź");
    // Empty input gives empty output and resets the count to 0.
    EXPECT_EQ(CPXCHANGE("", 2, 3, added), "");
    EXPECT_EQ(added.num(), 0);
    // Row 0 as target and row 7 as source both leave the text as it was.
    EXPECT_EQ(CPXCHANGE("ą", 2, 0, added), "ą");
    EXPECT_EQ(CPXCHANGE("ą", 7, 1, added), "ą");
}

TEST(CodePages, CpxStripRemovesPairs) {
    Value removed;
    // The first flag removes a backspace with the character after it, the second an escape with
    // the character after it; a trailing backspace goes alone, so 2+2+1 gives 5.
    EXPECT_EQ(CPXSTRIP("a\b,b\x1b" "Ec\b", true, true, removed), "abc");
    EXPECT_EQ(removed.num(), 5);
    EXPECT_EQ(CPXSTRIP("a\b,\x1b" "E", true, false, removed), "a\x1b" "E");
    EXPECT_EQ(removed.num(), 2);
}

TEST(Processes, ParentsListsAndKeyStates) {
    // Parent lookup matches getppid for this process; a reaped child and pid 0 both give -1.
    EXPECT_EQ(GETPARENTPID(::getpid()), ::getppid());
    // A process that has ended and been reaped is gone.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(GETPARENTPID(child), -1);
    EXPECT_EQ(GETPARENTPID(0), -1);

    // The list is a flat array of pid and name pairs read with one-based at(), so the loop visits
    // pids at 1, 3, … and expects this test binary's name next to its own pid.
    const Value list = GETPROCESSESNT();
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size() % 2, 0u);
    bool found = false;
    for (size_t i = 1; i + 1 <= list.size(); i += 2)
        if (list.at(i).is_number() && list.at(i).num() == ::getpid()) {
            found = true;
            EXPECT_NE(list.at(i + 1).text().find("test_startup"), std::string::npos);
        }
    EXPECT_TRUE(found);

    // Each next_event consumes one scripted key, and GETKEYSTATE answers from the event last read;
    // the earlier backend is put back at the end so later tests use it.
    auto backend = std::make_unique<term::ScriptedBackend>();
    backend->add_keys("Shift+F1\nCtrl+C\nPgDn\n");
    auto previous = term::set_backend(std::move(backend));
    term::next_event();
    // After the first event 0x10 has bit 0x8000 set and 0x11 is clear; after the second, 0x11 is
    // negative; after the third it is clear again.
    EXPECT_EQ(GETKEYSTATE(0x10) & 0x8000, 0x8000);
    EXPECT_EQ(GETKEYSTATE(0x11), 0);
    term::next_event();
    EXPECT_LT(GETKEYSTATE(0x11), 0);
    term::next_event();
    EXPECT_EQ(GETKEYSTATE(0x11), 0);
    term::set_backend(std::move(previous));
}

TEST(Tones, TheBellByName) {
    register_windows_functions();
    auto script = std::make_unique<term::ScriptedBackend>();
    // The raw pointer is taken before ownership moves into set_backend, so the bell count can
    // still be read.
    term::ScriptedBackend* backend = script.get();
    auto previous = term::set_backend(std::move(script));
    call_by_name("TONE", 100, 0);
    EXPECT_EQ(backend->bells(), 1);
    term::set_backend(std::move(previous));
}

TEST(Versions, OwnTextsOnlyForTheProgramItself) {
    // FileDescription and fileversion differ in case yet both match, and an unknown key gives
    // empty text. With no file, the program's own texts come back; for another file the result is
    // empty.
    const Value keys = Value::make_array({Value("FileDescription"), Value("fileversion"), Value("Missing")});
    const Value own = FILEVERSINFO(keys, Value(), Value());
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own.at(1).text(), "VeK ST");
    EXPECT_EQ(own.at(2).text(), "12.825.0001");  // the version the module's about box shows
    EXPECT_EQ(own.at(3).text(), "");
    EXPECT_EQ(FILEVERSINFO(keys, Value(), Value("/etc/hostname")).size(), 0u);
}

}  // namespace
}  // namespace vk::startup
