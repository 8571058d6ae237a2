// The small INI reader and writer: reading sections, comments and entries, the file it writes, and the by-name
// methods.
#include "bank/ini_class.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "bank_tables.h"
#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"

namespace vk::bank {
namespace {

// The helpers read and write raw bytes in binary mode through the host path mapping, so CR LF
// pairs pass unchanged.
class IniClass : public test::BankTables {
  protected:
    static void put(const std::string& name, const std::string& bytes) {
        std::ofstream(os::to_host(name), std::ios::binary) << bytes;
    }
    static std::string bytes(const std::string& name) {
        std::ifstream in(os::to_host(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(IniClass, ReadsSectionsCommentsAndEntries) {
    // The input mixes a key before any section, padded keys and values, a tab indent, an LF-only
    // line ending, a comment line, a line without '=', and a value that starts with '='.
    put("\\A.INI",
        "key0=lost\r\n[Main]\r\n  Name =  Firma X \r\n\tCount=3\n; a comment\r\nAfter=1\r\n"
        "[Second]\r\nnoise line\r\nK==v\r\n");
    IniFile ini;
    ASSERT_TRUE(ini.OPENFILE("\\A.INI", IniFile::kRead));
    // The entry before any section names its line, and is dropped.
    ASSERT_EQ(alerts.size(), 1u);
    // Parts of the alert are joined by ';' and the offending line is quoted with its 1-based
    // number. Only this alert is raised, so "noise line" is dropped silently.
    EXPECT_EQ(alerts[0], "Błędna struktura pliku ini \\A.INI.;Brak elementu \"sekcja\";linia 1 :key0=lost");

    // The comment line is counted as a section of its own, so the indexes are Main = 1, the
    // comment = 2 and Second = 3. Indexes are 1-based, and an index out of range gives "".
    ASSERT_EQ(ini.SECTIONS(), 3);
    EXPECT_EQ(ini.SECNAME(1), "Main");
    EXPECT_EQ(ini.SECNAME(2), "; a comment");
    EXPECT_EQ(ini.SECNAME(4), "");
    // An entry after a comment line belongs to the section before it.
    EXPECT_EQ(ini.PARAMS(1), 3);
    EXPECT_EQ(ini.PARAMS(2), 0);
    EXPECT_EQ(ini.PARNAM(1, 1), "Name");
    EXPECT_EQ(ini.PARVALUE(1, 1), "Firma X");
    EXPECT_EQ(ini.PARNAM(1, 3), "After");
    EXPECT_EQ(ini.PARNAM(1, 4), "");
    // The line is split at its first '=', so "K==v" gives key "K" and value "=v".
    EXPECT_EQ(ini.PARVALUE(3, 1), "=v");

    // The third argument is returned when the section or key is not found.
    EXPECT_EQ(ini.GETVALUE("Main", "Count", Value("d")).text(), "3");
    // Section and key match exactly.
    EXPECT_EQ(ini.GETVALUE("main", "Count", Value("d")).text(), "d");
    EXPECT_EQ(ini.GETVALUE("Main", "count", Value("d")).text(), "d");
    // Read only: nothing is stored, and closing leaves the file as it was.
    EXPECT_TRUE(ini.SETVALUE("Main", "New", Value("x")).is_nil());
    const std::string before = bytes("\\A.INI");
    ini.CLOSE();
    EXPECT_EQ(bytes("\\A.INI"), before);
    EXPECT_FALSE(ini.ISOPEN());
}

TEST_F(IniClass, ReadingShowsItsProgressAndPutsTheScreenBack) {
    put("\\P.INI", "[Main]\r\nA=1\r\nB=2\r\n");
    term::write_at(12, 20, "the caller's screen");
    const std::string before = term::screen_text();
    // The window as it stands at each step, through the screen toolkit's own progress window.
    const FunctionEntry* shown = registry().find("ODOMETER1");
    ASSERT_NE(shown, nullptr);
    // A copy of the entry is kept so that the wrapper and Restore still reach the original
    // function after "ODOMETER1" is replaced. Restore puts it back at scope exit even when an
    // ASSERT returns early.
    const FunctionEntry original = *shown;
    struct Restore {
        const FunctionEntry& entry;
        ~Restore() { registry().add(entry.name, entry.fn, entry.trust); }
    } restore{original};
    std::vector<std::pair<double, std::string>> steps;
    // The wrapper draws the real progress window first, then records the fourth argument (the
    // entries done so far) together with the screen at that moment.
    registry().add("ODOMETER1", [&](Args a) {
        original.fn(a);
        steps.emplace_back(a[3].num(), term::screen_text());
        return Value();
    });
    IniFile ini;
    ASSERT_TRUE(ini.OPENFILE("\\P.INI", IniFile::kRead));
    ASSERT_FALSE(steps.empty());
    // The last step reaches 3, one for each line of the file, and its screen shows 100%.
    EXPECT_EQ(steps.back().first, 3);
    for (const auto& [done, screen] : steps) {
        EXPECT_NE(screen.find("Odczyt pliku"), std::string::npos) << screen;
        EXPECT_NE(screen.find("\\P.INI"), std::string::npos) << screen;
    }
    EXPECT_NE(steps.back().second.find("100%"), std::string::npos) << steps.back().second;
    // After reading, the screen is exactly as the caller left it.
    EXPECT_EQ(term::screen_text(), before);
    EXPECT_EQ(ini.GETVALUE("Main", "B").text(), "2");
}

TEST_F(IniClass, WritesAFileThatReadsBack) {
    put("\\B.INI", "old content\r\n[Old]\r\nx=1\r\n");
    {
        IniFile ini;
        // kCreate discards the old content, so the file starts with no sections.
        ASSERT_TRUE(ini.OPENFILE("\\B.INI", IniFile::kCreate));  // always starts empty
        EXPECT_EQ(ini.SECTIONS(), 0);
        // SETVALUE returns the value it stored.
        EXPECT_EQ(ini.SETVALUE("formularze", "count", Value(2)).num(), 2);
        ini.SETVALUE("form_1", "P7", Value::number(1234.5, 2));
        ini.SETVALUE("form_1", "vek_ident", Value("Jan"));
        // Setting P7 again replaces its value but keeps its first position, ahead of vek_ident.
        // The written number is wider than ten characters and comes out in full.
        ini.SETVALUE("form_1", "P7", Value::number(12345678901.25, 2));  // replaced, and too wide for 10
        ASSERT_TRUE(ini.CLOSE());
    }
    // Each section is preceded by an empty CR LF line, and each entry is written as tab, key, " =
    // ", value. Numbers are right-aligned to ten characters, so 2 becomes "         2".
    EXPECT_EQ(bytes("\\B.INI"),
              "\r\n[formularze]\r\n\tcount =          2\r\n"
              "\r\n[form_1]\r\n\tP7 = 12345678901.25\r\n\tvek_ident = Jan\r\n");

    IniFile again;
    // kReadWrite loads the existing entries, and CLOSE writes them back with the new section
    // added.
    ASSERT_TRUE(again.OPENFILE("\\B.INI", IniFile::kReadWrite));
    EXPECT_EQ(again.GETVALUE("formularze", "count").text(), "2");
    EXPECT_EQ(again.GETVALUE("form_1", "vek_ident").text(), "Jan");
    again.SETVALUE("form_2", "P1", Value::number(5, 2));
    ASSERT_TRUE(again.CLOSE());
    // 5 with two decimals is written as "      5.00".
    EXPECT_NE(bytes("\\B.INI").find("\r\n[form_2]\r\n\tP1 =       5.00\r\n"), std::string::npos);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(IniClass, MissingFilesAndMethodsByName) {
    // Read only: a missing file stays missing; a write mode creates it.
    IniFile ro;
    // A failed open leaves ERROR nonzero and creates no file.
    EXPECT_FALSE(ro.OPENFILE("\\NONE.INI", IniFile::kRead));
    EXPECT_NE(ro.ERROR, 0);
    EXPECT_FALSE(std::filesystem::exists(os::to_host("\\NONE.INI")));

    // INIFILE with mode 1 opens the file and creates it at once; INI_SEND then calls a method
    // chosen by name.
    Value obj = call_by_name("INIFILE", Value("\\C.INI"), Value(1));
    ASSERT_TRUE(obj.is_object());
    EXPECT_TRUE(call_by_name("INI_SEND", obj, Value("ISOPEN")).logical());
    EXPECT_TRUE(std::filesystem::exists(os::to_host("\\C.INI")));
    call_by_name("INI_SEND", obj, Value("SETVALUE"), Value("S"), Value("k"), Value("v"));
    EXPECT_EQ(call_by_name("INI_SEND", obj, Value("PARNAM"), Value(1), Value(1)).text(), "k");
    // Selector "2" with section 1 and entry 1 returns the entry's value, "v".
    EXPECT_EQ(call_by_name("INI_SEND", obj, Value("2"), Value(1), Value(1)).text(), "v");
    EXPECT_EQ(call_by_name("INI_SEND", obj, Value("NAME")).text(), "\\C.INI");
    EXPECT_EQ(call_by_name("INI_SEND", obj, Value("WRITE")).num(), 1);
    call_by_name("INI_SEND", obj, Value("CLOSE"));
    // The entry set through INI_SEND is on disk after CLOSE, in the same layout as IniFile writes.
    EXPECT_EQ(bytes("\\C.INI"), "\r\n[S]\r\n\tk = v\r\n");
}

}  // namespace
}  // namespace vk::bank
