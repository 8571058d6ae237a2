// Output named into a file of the installation: every road that writes a report into a file refuses it with the
// reason before anything is written, and still asks before it replaces a file of the user's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/vars/variables.h"
#include "print_fixture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/exports.h"
#include "printing/file_dialogs.h"
#include "printing/pdf_writer.h"
#include "printing/print_files.h"
#include "printing/print_target.h"
#include "printing/printer_objects.h"
#include "startup/helpers.h"

namespace vk::test {
namespace {

namespace fs = std::filesystem;
using namespace printing;

class OutputFileTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        startup::set_holder(startup::Holder::Ns, "ST");
        vars().declare_public("DODCSVCOMA", Value(false));
        vars().declare_public("DODCALCFRM", Value("yy-mm-dd"));
        vars().declare_public("DODXMLOPEN", Value(false));
        vars().declare_public("DODEXCOPEN", Value(true));
        vars().declare_public("DODEXCDIR", Value(""));
        // A report of one row, for the workbook to hold something to save.
        vars().declare_private("CZYM_DRUK", block_of([](Args) {
                                   const term::Device device = term::set_device(term::Device::Printer);
                                   WINDEVOUT(Value::make_array({Value("wiersz"), Value("1.00")}));
                                   term::set_device(device);
                                   return Value();
                               }));
        fs::create_directories(root() / "TQ" / "DANE" / "ST");
    }
    void TearDown() override {
        os::change_dir("\\");
        PrintTest::TearDown();
    }
};

// A road that writes a report into a file: the user names `file` in `dir` (its dialog's answers given), then gives
// up when asked again.
struct Road {
    const char* name;
    std::function<void(const std::string& dir, const std::string& file)> run;
    std::deque<int> before;  // the answers to the road's questions before its file is named
    int declined;            // the answer that keeps an existing file of the user's
    std::deque<int> give_up;  // the answers that end the road once its file was refused or kept
};

std::string typed_in(const std::string& dir, const std::string& file) {
    return "Ctrl+Y\n\"" + (dir == "\\" ? dir : dir + "\\") + file + "\"\nEnter\nEsc\n";
}

std::vector<Road> roads(const std::function<void(const std::string&)>& keys) {
    return {
        {"print file",
         [keys](const std::string& dir, const std::string& file) {
             // The print file lies in the current directory.
             os::change_dir(dir);
             keys("Ctrl+Y\n\"" + file + "\"\nEnter\nEsc\n");
             EXPECT_FALSE(PRNSETOUTFILE());
             os::change_dir("\\");
         },
         {},
         3,
         {}},
        {"CSV",
         [keys](const std::string& dir, const std::string& file) {
             keys(typed_in(dir, file));
             PRNTOCSV("Wydruk");
         },
         {},
         2,
         {}},
        {"XML",
         [keys](const std::string& dir, const std::string& file) {
             keys(typed_in(dir, file));
             PRNTOXML("Wydruk");
         },
         {},
         2,
         {}},
        // "Nie" to showing the workbook, "Zapis"; "Porzucenie zmian" when asked again.
        {"workbook",
         [keys](const std::string& dir, const std::string& file) {
             keys(typed_in(dir, file));
             EXPECT_TRUE(PRNTOEXCEL("Wydruk"));
         },
         {2, 2},
         2,
         {3}},
        {"virtual printer",
         [keys](const std::string& dir, const std::string& file) {
             keys(typed_in(dir, file));
             Win_DOTPrn printer("Drukarka wirtualna", "Wydruk");
             EXPECT_FALSE(printer.Create());
         },
         {},
         2,
         {}},
        {"PDF",
         [keys](const std::string& dir, const std::string& file) {
             keys(typed_in(dir, file));
             PRNTOPDF("Wydruk", false);
         },
         {},
         2,
         {}},
    };
}

TEST_F(OutputFileTest, NoRoadWritesOutputOverAFileOfTheInstallation) {
    const struct {
        const char* what;
        const char* dir;
        const char* file;
    } targets[] = {
        {"a table", "\\TQ\\DANE\\ST", "KST.DBF"},
        {"an index", "\\TQ\\DANE\\ST", "KST1.NTX"},
        {"the users table", "\\TQ\\INSTAL", "UZYTK.DBF"},
        {"the drive map", "\\", "DRIVES.INI"},
        {"a file open as a table", "\\", "WSPOLNY.TXT"},
    };
    const std::string bytes = "Q=" + root().string() + "\n";
    auto host = [](const auto& target) { return os::to_host(std::string(target.dir) + "\\" + target.file).string(); };
    for (const auto& target : targets) write(host(target), bytes);
    // The engine's mark of an open table, as another station's open leaves it.
    const int held = dbf::hold_file("\\WSPOLNY.TXT");
    ASSERT_GT(held, 0);
    write("WSPOLNY.TXT", bytes);
    for (const Road& road : roads([this](const std::string& k) { keys(k); })) {
        for (const auto& target : targets) {
            SCOPED_TRACE(std::string(road.name) + " over " + target.what);
            texts.clear();
            answers = road.before;
            answers.push_back(1);  // the refusal
            answers.insert(answers.end(), road.give_up.begin(), road.give_up.end());
            road.run(target.dir, target.file);
            ASSERT_FALSE(texts.empty());
            const std::string& refusal = texts[road.before.size()];
            EXPECT_EQ(refusal.rfind("Wydruk nie może trafić do zbioru ", 0), 0u) << refusal;
            EXPECT_EQ(file(host(target)), bytes);
            EXPECT_FALSE(term::print_is_open());
        }
    }
    dbf::release_held_file(held);
}

// A file named by a printer record's target or by a caller, without a dialog, is refused the same way.
TEST_F(OutputFileTest, AFileNamedWithoutADialogIsRefusedTooAndKeptWhole) {
    write("TQ/DANE/ST/KST.DBF", "tabela");
    const std::string table = "\\TQ\\DANE\\ST\\KST.DBF";
    const struct {
        const char* road;
        std::function<bool()> writes;
    } roads[] = {
        {"print file of the record", [&] { return USTAW_SETPRN(table, Value(true)); }},
        {"XML by name", [&] { return TXmlDrvr().Create(Value(table)); }},
        {"PDF by name", [&] { return TPDFDrvr().Create(table); }},
        {"record's file opened for appending", [&] {
             set_config_slot(1, Value(table));
             return OPENPRNFILE() >= 0;
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        texts.clear();
        EXPECT_FALSE(road.writes());
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind("Wydruk nie może trafić do zbioru " + table + ";", 0), 0u) << texts[0];
        EXPECT_EQ(file("TQ/DANE/ST/KST.DBF"), "tabela");
    }
}

// The reason names what the file is: the program's own by its kind, one of the installation directory by that
// directory, a file held open by that; a file of the user's own anywhere else is no business of the check.
TEST_F(OutputFileTest, TheRefusalSaysWhatTheFileIs) {
    fs::create_directories(root() / "MOJE");
    write("MOJE/dane.csv", "x");
    write("TQ/DANE/ST/KST.DBF", "x");
    fs::create_symlink(root() / "TQ" / "DANE" / "ST" / "KST.DBF", root() / "MOJE" / "link.csv");
    const struct {
        const char* file;
        std::string reason;  // "" when output may go there
    } cases[] = {
        {"\\TQ\\DANE\\ST\\kst.dbf", "Rozszerzenie .DBF mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\MOJE\\nowa.fpt", "Rozszerzenie .FPT mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\DODPAR.MEM", "Rozszerzenie .MEM mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\TQ\\DANE\\ST\\VK00A1B2.VKJ",
         "Rozszerzenie .VKJ mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\ARC_ST.001", "Rozszerzenie .001 mają części archiwów danych"},
        {"\\hklm.reg", "To rejestr ustawień programu"},
        {"\\MOJE\\link.csv", "Rozszerzenie .DBF mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\TQ\\INSTAL\\wydruk.txt", "Zbiór leży w katalogu instalacji \\TQ\\INSTAL\\"},
        {"\\TQ\\INSTAL\\MSGS\\x.prn", "Zbiór leży w katalogu instalacji \\TQ\\INSTAL\\"},
        {"\\MOJE\\dane.csv", ""},
        {"\\MOJE\\nowy.pdf", ""},
        {"\\TQ\\DANE\\ST\\raport.xml", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string refusal = output_refusal(c.file);
        EXPECT_EQ(refusal, c.reason.empty() ? "" : "Wydruk nie może trafić do zbioru " + std::string(c.file) + ";" + c.reason);
    }
}

TEST_F(OutputFileTest, AFileOfTheUsersOwnIsStillOfferedForReplacement) {
    write("MOJ.TXT", "moje");
    for (const Road& road : roads([this](const std::string& k) { keys(k); })) {
        SCOPED_TRACE(road.name);
        texts.clear();
        answers = road.before;
        answers.push_back(road.declined);
        answers.insert(answers.end(), road.give_up.begin(), road.give_up.end());
        road.run("\\", "MOJ.TXT");
        ASSERT_GT(texts.size(), road.before.size());
        const std::string& question = texts[road.before.size()];
        EXPECT_TRUE(question == "Plik \\MOJ.TXT już istnieje.;Czy zastąpić go?" ||
                    question == "Zbiór wydruków MOJ.TXT istnieje")
            << question;
        EXPECT_EQ(file("MOJ.TXT"), "moje");
    }
}

}  // namespace
}  // namespace vk::test
