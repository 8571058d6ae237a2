// Output named into a file of the installation: every road that writes a report into a file refuses it with the
// reason before anything is written, and still asks before it replaces a file of the user's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/calls/error.h"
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
#include "printing/printer_config.h"
#include "printing/printer_objects.h"
#include "startup/error_handler.h"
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
             // The print file lies in the current directory (a name with a drive is refused for it).
             const bool drive = dir.size() > 1 && dir[1] == ':';
             if (!drive) os::change_dir(dir);
             keys("Ctrl+Y\n\"" + (drive ? dir + "\\" : std::string()) + file + "\"\nEnter\nEsc\n");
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
        {"the box font of the programs' folder", "\\TQ\\BIN", "DrawBox.ttf"},
        {"a file of the installation's folder", "\\TQ", "README.TXT"},
        {"the user's settings through a mapped drive", "K:", "HKCU.reg"},
        {"the user's settings through a linked folder", "\\USTAWIENIA", "HKCU.reg"},
        {"a hard link of a table", "\\MOJE", "KOPIA.TXT"},
    };
    // The drive map (one of the files) maps K: onto the user's configuration directory.
    fs::create_directories(root() / "TQ" / "BIN");
    fs::create_directories(root() / "MOJE");
    fs::create_directories(os::user_config_dir());
    fs::create_directory_symlink(os::user_config_dir(), root() / "USTAWIENIA");
    const std::string bytes = "Q=" + root().string() + "\nK=" + os::user_config_dir().string() + "\n";
    write("DRIVES.INI", bytes);
    os::set_root(root());
    auto host = [](const auto& target) { return os::to_host(std::string(target.dir) + "\\" + target.file).string(); };
    for (const auto& target : targets)
        if (std::string_view(target.file) != "KOPIA.TXT") write(host(target), bytes);  // HKCU.reg twice
    fs::create_hard_link(host(targets[0]), root() / "MOJE" / "KOPIA.TXT");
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
            // A print file's name gives no drive: one that does is refused for it.
            const bool named_drive = std::string_view(road.name) == "print file" && target.dir[1] == ':';
            EXPECT_EQ(refusal.rfind(named_drive ? "Zbiór wydruku " : "Wydruk nie może trafić do zbioru ", 0), 0u)
                << refusal;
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

// The file named after a printer error ("Do zbioru") is refused the same way, and the error comes back.
TEST_F(OutputFileTest, TheFileNamedAfterAPrinterErrorIsRefusedTheSameWay) {
    ErrorHandlerScope handler{[](ErrorInfo& e) { return startup::DEFERROR(e); }};
    fs::create_directories(root() / "TQ" / "BIN");
    fs::create_directories(root() / "MOJE");
    fs::create_directories(os::user_config_dir());
    write("TQ/DANE/ST/KST.DBF", "tabela");
    write("TQ/BIN/DrawBox.ttf", "font");
    write((os::user_config_dir() / "HKCU.reg").string(), "ustawienia");
    fs::create_hard_link(root() / "TQ" / "DANE" / "ST" / "KST.DBF", root() / "MOJE" / "KOPIA.TXT");
    write("DRIVES.INI", "K=" + os::user_config_dir().string() + "\n");
    os::set_root(root());
    for (const std::string name : {"\\TQ\\BIN\\DrawBox.ttf", "K:\\HKCU.reg", "\\MOJE\\KOPIA.TXT", "\\TQ\\README.TXT"}) {
        SCOPED_TRACE(name);
        fs::remove(root() / "AWARIA.PRN");
        texts.clear();
        auto p = std::make_shared<RecordingPrinter>();
        p->fail_text_out = 1;
        set_local_printer(p);
        set_config_printer(p);
        term::set_device(term::Device::Printer);
        answers = {2, 0, 2};  // "Do zbioru", the refusal, "Do zbioru"
        keys("Ctrl+Y\n\"" + name + "\"\nEnter\nCtrl+Y\n\"AWARIA.PRN\"\nEnter\n");
        WINDEVOUT(Value("Linia"));
        stream_close();
        term::set_device(term::Device::Screen);
        EXPECT_TRUE(take_redirected());
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[1].rfind("Wydruk nie może trafić do zbioru " + name + ";", 0), 0u) << texts[1];
        EXPECT_EQ(texts[2], texts[0]);
        EXPECT_EQ(file("AWARIA.PRN"), "Linia");
    }
    EXPECT_FALSE(fs::exists(root() / "TQ" / "README.TXT"));
    EXPECT_EQ(file("TQ/DANE/ST/KST.DBF"), "tabela");
    EXPECT_EQ(file("TQ/BIN/DrawBox.ttf"), "font");
    EXPECT_EQ(file((os::user_config_dir() / "HKCU.reg").string()), "ustawienia");
}

// The reason names what the file is: the program's own by its kind, one of the installation's folder by that
// folder, one of the user's settings by them, a file of two names by that, a file held open by that; a file of
// the user's own anywhere else, or of a folder below the installation's that the program offers for output, is no
// business of the check.
TEST_F(OutputFileTest, TheRefusalSaysWhatTheFileIs) {
    fs::create_directories(root() / "MOJE");
    fs::create_directories(root() / "TQ" / "RAPORTY");
    fs::create_directories(os::user_config_dir());
    write("MOJE/dane.csv", "x");
    write("TQ/DANE/ST/KST.DBF", "x");
    write("TQ/DANE/ST/NOTATKI.TXT", "x");
    fs::create_symlink(root() / "TQ" / "DANE" / "ST" / "KST.DBF", root() / "MOJE" / "link.csv");
    fs::create_symlink(root() / "TQ" / "DANE" / "ST" / "NOTATKI.TXT", root() / "MOJE" / "link.txt");
    write("MOJE/stary.csv", "x");
    fs::create_hard_link(root() / "MOJE" / "stary.csv", root() / "MOJE" / "kopia.csv");
    write("DRIVES.INI", "K=" + os::user_config_dir().string() + "\n");
    os::set_root(root());
    const std::string installation = "Zbiór leży w katalogu instalacji \\TQ\\";
    const std::string settings = "Zbiór leży w katalogu ustawień użytkownika";
    const struct {
        const char* file;
        std::string reason;  // "" when output may go there
        const char* workbooks = "\\TQ\\RAPORTY";  // the export settings' folder of workbooks
    } cases[] = {
        {"\\TQ\\DANE\\ST\\kst.dbf", "Rozszerzenie .DBF mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\MOJE\\nowa.fpt", "Rozszerzenie .FPT mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\DODPAR.MEM", "Rozszerzenie .MEM mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\TQ\\DANE\\ST\\VK00A1B2.VKJ",
         "Rozszerzenie .VKJ mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\ARC_ST.001", "Rozszerzenie .001 mają części archiwów danych"},
        {"\\hklm.reg", "To rejestr ustawień programu"},
        {"\\MOJE\\link.csv", "Rozszerzenie .DBF mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\TQ\\INSTAL\\wydruk.txt", installation},
        {"\\TQ\\INSTAL\\MSGS\\x.prn", installation},
        {"\\TQ\\BIN\\DrawBox.ttf", installation},
        {"\\tq\\bin\\nowy.ttf", installation},
        {"\\TQ\\wydruk.txt", installation},
        {"\\TQ\\DANE\\ST\\raport.xml", installation},
        {"\\TQ\\DANE\\ST\\..\\..\\BIN\\DrawBox.ttf", installation},
        {"\\MOJE\\link.txt", installation},
        {"K:\\HKCU.reg", settings},
        {"K:\\nowy.txt", settings},
        {"\\MOJE\\kopia.csv", "Zbiór ma jeszcze inną nazwę (dowiązanie twarde)"},
        {"\\MOJE\\dane.csv", ""},
        {"\\MOJE\\nowy.pdf", ""},
        {"\\wydruk.prn", ""},
        // The folder of workbooks, and below it, takes output; the program's own kinds still not.
        {"\\TQ\\RAPORTY\\raport.xlsx", ""},
        {"\\tq\\raporty\\MIESIAC\\raport.csv", ""},
        {"\\TQ\\RAPORTY\\KST.DBF", "Rozszerzenie .DBF mają tabele, indeksy, notatki i inne zbiory danych programu"},
        {"\\TQ\\RAPORTY\\raport.xlsx", installation, ""},
        // A folder of workbooks that is the installation's own is no place for output.
        {"\\TQ\\BIN\\DrawBox.ttf", installation, "\\TQ\\BIN"},
        {"\\TQ\\INSTAL\\x.xlsx", installation, "\\TQ\\INSTAL\\"},
        {"\\TQ\\BIN\\DrawBox.ttf", installation, "\\TQ"},
        {"\\TQ\\BIN\\DrawBox.ttf", installation, "\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " with workbooks in " + c.workbooks);
        vars().set("DODEXCDIR", Value(c.workbooks));
        const std::string refusal = output_refusal(c.file);
        EXPECT_EQ(refusal, c.reason.empty() ? "" : "Wydruk nie może trafić do zbioru " + std::string(c.file) + ";" + c.reason);
    }
}

// The PDF printer's folder and the folder a caller offers (a bank's for its transfers) take output as the folder
// of workbooks does, unless they are the installation's own.
TEST_F(OutputFileTest, TheFoldersOfferedForOutputTakeIt) {
    fs::create_directories(root() / "TQ" / "PDF");
    const std::string refused = "Wydruk nie może trafić do zbioru \\TQ\\PDF\\raport.pdf;Zbiór leży w katalogu instalacji \\TQ\\";
    EXPECT_EQ(output_refusal("\\TQ\\PDF\\raport.pdf"), refused);
    set_config_slot(kPrnKind, Value(kKindPdf));
    set_config_slot(29, Value("\\TQ\\PDF"));
    EXPECT_EQ(output_refusal("\\TQ\\PDF\\raport.pdf"), "");
    set_config_slot(kPrnKind, Value(kKindRaw));
    EXPECT_EQ(output_refusal("\\TQ\\PDF\\raport.pdf"), refused);
    EXPECT_EQ(output_refusal("\\TQ\\PDF\\raport.pdf", "\\TQ\\PDF\\"), "");
    EXPECT_EQ(output_refusal("\\TQ\\BIN\\DrawBox.ttf", "\\TQ\\BIN\\"),
              "Wydruk nie może trafić do zbioru \\TQ\\BIN\\DrawBox.ttf;Zbiór leży w katalogu instalacji \\TQ\\");
}

// A link made at the chosen name after its check (here by the report itself, before its first row) is replaced by
// the output, which is written into a new file; the file the link led to keeps its bytes.
TEST_F(OutputFileTest, ALinkMadeAfterTheCheckIsReplacedNotWrittenThrough) {
    fs::create_directories(root() / "MOJE");
    write("TQ/DANE/ST/KST.DBF", "tabela");
    const fs::path table = root() / "TQ" / "DANE" / "ST" / "KST.DBF";
    const fs::path target = root() / "MOJE" / "WYNIK.TXT";
    std::function<void()> make_link;
    vars().set("CZYM_DRUK", block_of([&make_link](Args) {
                   make_link();
                   const term::Device device = term::set_device(term::Device::Printer);
                   WINDEVOUT(Value::make_array({Value("wiersz"), Value("1.00")}));
                   term::set_device(device);
                   return Value();
               }));
    const struct {
        const char* name;
        std::function<void()> run;
        const char* after;  // the keys after the file's name
    } roads[] = {
        {"CSV", [] { PRNTOCSV("Wydruk"); }, "Enter\n"},  // the separator proposed
        {"XML", [] { PRNTOXML("Wydruk"); }, ""},
        {"virtual printer",
         [&make_link] {
             Win_DOTPrn printer("Drukarka wirtualna", "Wydruk");
             ASSERT_TRUE(printer.Create());
             make_link();
             EXPECT_TRUE(printer.StartDoc("Wydruk"));
             EXPECT_TRUE(printer.TextOut("wiersz"));
             EXPECT_TRUE(printer.EndDoc());
             printer.Destroy();
         },
         ""},
    };
    for (const bool symbolic : {true, false}) {
        make_link = [&] {
            if (symbolic) {
                fs::create_symlink(table, target);
            } else {
                fs::create_hard_link(table, target);
            }
        };
        for (const auto& road : roads) {
            SCOPED_TRACE(std::string(road.name) + (symbolic ? ", symbolic link" : ", hard link"));
            fs::remove(target);
            texts.clear();
            keys("Ctrl+Y\n\"\\MOJE\\WYNIK.TXT\"\nEnter\n" + std::string(road.after));
            road.run();
            EXPECT_TRUE(texts.empty()) << texts.front();
            EXPECT_EQ(file(table.string()), "tabela");
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_EQ(fs::hard_link_count(target), 1u);
            EXPECT_NE(file(target.string()).find("wiersz"), std::string::npos) << file(target.string());
        }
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
