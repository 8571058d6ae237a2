#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "print_fixture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/file_dialogs.h"
#include "printing/print_target.h"
#include "screen/dialog.h"
#include "support/permissions.h"

namespace vk::test {
namespace {

namespace fs = std::filesystem;
using namespace printing;

using PrintTargetTest = PrintTest;

TEST_F(PrintTargetTest, TargetNamesAndExistingFiles) {
    write("A.TXT", "old");
    write("KEEP.prn", "old");
    write("GONE.prn", "old");
    const struct {
        std::string target;
        int answer;  // to "Zbiór wydruków ... istnieje"
        bool keep, ok;
        std::string file, content;
    } cases[] = {
        {"raport", 0, false, true, "RAPORT.prn", "new"},
        {"a.txt", 0, false, true, "A.TXT", "oldnew"},  // Esc appends
        {"keep", 3, false, false, "KEEP.prn", "old"},  // Rezygnacja: nothing changes
        {"gone", 1, false, true, "GONE.prn", "new"},   // Kasowanie
        {"keep", 0, true, true, "KEEP.prn", "oldnew"},  // kept without asking
    };
    for (const auto& c : cases) {
        answers = {c.answer};
        texts.clear();
        term::print_close();
        set_config_slot(1, Value("before"));
        EXPECT_EQ(USTAW_SETPRN(c.target, c.keep ? Value(true) : Value()), c.ok) << c.target;
        if (c.ok) {
            stream_write("new");
            EXPECT_EQ(config_slot(1).text_or(), c.file);
            EXPECT_EQ(PRNPARGET(5), "\r\n");
        } else {
            EXPECT_EQ(config_slot(1).text_or(), "before");
            EXPECT_FALSE(term::print_is_open());
        }
        stream_close();
        EXPECT_EQ(file(c.file), c.content) << c.target;
    }
}

TEST_F(PrintTargetTest, PrinterAndEmptyTargetsCloseTheStream) {
    ASSERT_TRUE(USTAW_SETPRN("wyniki"));
    EXPECT_TRUE(USTAW_SETPRN("LPT1"));
    EXPECT_FALSE(term::print_is_open());
    EXPECT_EQ(PRNPARGET(5), "~~NL    ");
    EXPECT_EQ(config_slot(1).text_or(), "LPT1");
    EXPECT_TRUE(USTAW_SETPRN("  "));
    EXPECT_FALSE(term::print_is_open());
    EXPECT_FALSE(fs::exists(root() / ".prn"));
}

TEST_F(PrintTargetTest, UnwritableTargetLeavesTheOldOneInPlace) {
    ASSERT_TRUE(USTAW_SETPRN("first"));
    // A directory of that name cannot be written, not even by root.
    fs::create_directories(root() / "LOCKED.prn");
    answers = {2};
    EXPECT_FALSE(USTAW_SETPRN("locked"));
    EXPECT_EQ(texts.back(), "Brak praw dostępu do LOCKED.prn");
    EXPECT_EQ(config_slot(1).text_or(), "FIRST.prn");
    stream_write("still here");
    stream_close();
    EXPECT_EQ(file("FIRST.prn"), "still here");
}

TEST_F(PrintTargetTest, RedirectionFileIsAPlainNameAppendedTo) {
    write("NUL", "before ");
    std::string error;
    for (const char* refused : {"..\\X", "C:X", "/tmp/x", ""}) {
        EXPECT_FALSE(open_plain_file(refused, error)) << refused;
        EXPECT_FALSE(error.empty());
        EXPECT_FALSE(term::print_is_open());
    }
    ASSERT_TRUE(open_plain_file("NUL", error));
    stream_write("after");
    stream_close();
    EXPECT_EQ(file("NUL"), "before after");
}

TEST_F(PrintTargetTest, ValidDeviceNames) {
    write("A.TXT", "keep me");
    fs::create_directories(root() / "SUB");
    const struct {
        std::string typed, field;
        bool ok;
        std::string message;
    } cases[] = {
        {"WYNIKI  ", "WYNIKI.PRN", true, ""},
        {"A.TEKST", "A.TEKST.PRN", true, ""},
        {"A.TXT", "A.TXT", true, ""},
        {"   ", "   ", false, "Zbiór wyjściowy musi zostać podany !"},
        {"SUB\\X", "SUB\\X", false, "Zbiór wydruku SUB\\X.PRN nie może mieć dysku ani katalogu;"},
        {"C:X", "C:X", false, "Zbiór wydruku C:X.PRN nie może mieć dysku ani katalogu;"},
        {"../../X", "../../X", false, "Zbiór wydruku ../../X nie może mieć dysku ani katalogu;"},
    };
    for (const auto& c : cases) {
        texts.clear();
        Value field(c.typed);
        EXPECT_EQ(VALIDDEVICE(field), c.ok) << c.typed;
        EXPECT_EQ(field.text_or(), c.field);
        if (c.message.empty()) {
            EXPECT_TRUE(texts.empty());
        } else {
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0].substr(0, c.message.size()), c.message);
        }
    }
    fs::create_directories(root() / "DIR.PRN");
    Value dir("DIR");
    EXPECT_FALSE(VALIDDEVICE(dir));
    EXPECT_EQ(dir.text(), "DIR");
    // The probe leaves nothing behind and an existing file as it was.
    EXPECT_FALSE(fs::exists(root() / "WYNIKI.PRN"));
    EXPECT_EQ(file("A.TXT"), "keep me");
}

// A name holding a character a folder shared from Windows cannot keep is refused, in the print-file field and
// in the save dialogs alike, the reason naming the characters; the message keeps the name (";" included) in
// its line.
TEST_F(PrintTargetTest, NamesWithCharactersASharedFolderCannotHoldAreRefused) {
    for (const std::string typed : {"A;B", "RAPORT*", "CO?", "\"X\"", "WYNIK;.TXT", "A|B", "<X>", "WYNIK>.TXT"}) {
        SCOPED_TRACE(typed);
        texts.clear();
        Value field(typed);
        EXPECT_FALSE(VALIDDEVICE(field));
        EXPECT_EQ(field.text_or(), typed);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(file_refusal(typed), texts[0]);
        const std::vector<std::string> lines = screen::message_lines(texts[0], 76, true);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Nazwa zbioru " + typed + " zawiera niedozwolony znak");
        EXPECT_EQ(lines[1].rfind("Nazwa zbioru nie może zawierać znaków ; * ? \" < > |, których", 0), 0u)
            << lines[1];
        EXPECT_FALSE(fs::exists(os::to_host(typed)));
        EXPECT_FALSE(fs::exists(os::to_host(typed + ".PRN")));
    }
    // A report's name holding one is proposed with "-" in its place.
    EXPECT_EQ(proposed_file_name("Wykaz; zestawienie"), "Wykaz- zestawienie");
}

TEST_F(PrintTargetTest, ValidDeviceRefusesAnUnwritableDirectory) {
    fs::create_directories(root() / "RO");
    os::change_dir("\\RO");
    ::chmod((root() / "RO").c_str(), 0555);
    {
        const PermissionsBind bind;
        Value field("WYDRUK");
        EXPECT_FALSE(VALIDDEVICE(field));
        EXPECT_EQ(field.text(), "WYDRUK");
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(0, 35), "Brak dostępu do zbioru: WYDRUK.PRN;");
    EXPECT_FALSE(fs::exists(root() / "RO" / "WYDRUK.PRN"));
    ::chmod((root() / "RO").c_str(), 0755);
    os::change_dir("\\");
}

TEST_F(PrintTargetTest, OutFileDialogSwitchesToTheTypedName) {
    keys("Ctrl+Y\n\"WYN\"\nEnter\n");
    EXPECT_TRUE(PRNSETOUTFILE());
    EXPECT_EQ(config_slot(1).text_or(), "WYN.PRN");
    stream_write("x");
    stream_close();
    EXPECT_EQ(file("WYN.PRN"), "x");
    keys("Esc\n");
    EXPECT_FALSE(PRNSETOUTFILE());
}

// The print-file question takes every character typed: a dot stays, and a name it cannot use is refused with
// the reason rather than cut down to another name.
TEST_F(PrintTargetTest, OutFileDialogTakesTheNameAsTypedOrSaysWhyNot) {
    keys("\"raport.txt\"\nEnter\n");
    EXPECT_TRUE(PRNSETOUTFILE());
    EXPECT_EQ(config_slot(1).text_or(), "RAPORT.TXT");
    stream_close();
    keys("\"../../x\"\nEnter\nEsc\n");
    EXPECT_FALSE(PRNSETOUTFILE());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "Zbiór wydruku ../../X nie może mieć dysku ani katalogu;"
              "Zbiór wydruku powstaje w katalogu bieżącym: podaj samą nazwę");
    EXPECT_FALSE(fs::exists(root() / "X.PRN"));
}

// The save dialog of the exports and the PDF writes only under the name shown: a path above the drive's root
// or into a folder that does not exist is refused, and the message says why.
TEST_F(PrintTargetTest, TheSaveDialogRefusesANameItCannotWriteUnderAndSaysWhy) {
    fs::create_directories(root() / "SUB");
    os::change_dir("\\SUB");
    const struct {
        const char* typed;
        std::string message;
    } cases[] = {
        {"../../x",
         "Zbiór ../../x.csv leży ponad katalogiem głównym dysku;Podaj ścieżkę, która nie wychodzi poza dysk"},
        {"/tmp/x",
         "Zbiór /tmp/x.csv: brak katalogu C:\\tmp;Ścieżka od \\ lub / prowadzi od katalogu głównego "
         "dysku programu"},
        {"NIE\\x", "Zbiór NIE\\x.csv: brak katalogu C:\\SUB\\NIE"},
        {"c:\\NIE\\x",
         "Zbiór c:\\NIE\\x.csv: brak katalogu C:\\NIE;Ścieżka od \\ lub / prowadzi od katalogu "
         "głównego dysku programu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        texts.clear();
        keys(std::string("Ctrl+Y\n\"") + c.typed + "\"\nEnter\nEsc\n");
        Value name("");
        EXPECT_EQ(WIN_GETSAVEFILENAME(name, Value("Zapis"), Value(), Value(), Value(), Value("csv")), "");
        EXPECT_EQ(texts, std::vector<std::string>{c.message});
    }
    keys("Ctrl+Y\n\"../x\"\nEnter\n");
    Value name("");
    EXPECT_EQ(WIN_GETSAVEFILENAME(name, Value("Zapis"), Value(), Value(), Value(), Value("csv")), "../x.csv");
    os::change_dir("\\");
}

TEST_F(PrintTargetTest, TheFirstCharacterTypedReplacesTheProposedName) {
    // Typed over the proposal: the name is what was typed, with no rest of the proposal after it; editing keys
    // first keep the proposal to be changed in place.
    const struct {
        const char* keys;
        const char* file;
    } cases[] = {{"\"BO1\"\nEnter\n", "BO1.PRN"}, {"End\n\"2\"\nEnter\n", "WYDRUK2.PRN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        keys(c.keys);
        EXPECT_TRUE(PRNSETOUTFILE());
        EXPECT_EQ(config_slot(1).text_or(), c.file);
        stream_close();
    }
}

}  // namespace
}  // namespace vk::test
