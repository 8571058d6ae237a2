/*
 * Tests WYDRUK, the destination dialog, and each path it leads to. These are the screen and
 * printer callbacks, print files with their names, previews in private files, line reports built
 * from registered functions, temporary reports, and the dialog shown when printer output fails.
 * DestinationTest builds a 25-record asset table with a name index and registers the "ST" line
 * report. The tests then script the dialog through answers and keys. Hooks installed with
 * set_printer_jobs or set_print_viewers are reset to nullptr before their local objects end.
 * Registry functions a test replaces are put back from saved entries or with empty functions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/keys.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "print_fixture.h"
#include "printing/column_report.h"
#include "printing/control_codes.h"
#include "printing/destination.h"
#include "printing/device_output.h"
#include "printing/file_dialogs.h"
#include "printing/line_report.h"
#include "printing/print_files.h"
#include "printing/print_target.h"
#include "printing/printer_config.h"
#include "printing/temp_report.h"
#include "report_fixtures.h"
#include "startup/error_handler.h"

namespace vk::test {
namespace {

namespace fs = std::filesystem;
using namespace printing;
using Lines = std::vector<std::string>;

std::string slurp_program(const std::string& program_path) {
    std::ifstream in(os::to_host(program_path), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class DestinationTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        set_report_scene();
        // The asset table of the reports: 25 records, an order by name.
        ASSERT_TRUE(dbf::create("SRODKI.DBF", {{"NAZWA", 'C', 20, 0}, {"WART", 'N', 10, 2}}));
        ASSERT_TRUE(dbf::use("SRODKI.DBF"));
        for (int i = 1; i <= 25; ++i) {
            dbf::append();
            dbf::put("NAZWA", Value((i % 2 ? "Żuraw " : "Łódka ") + std::to_string(100 - i)));
            dbf::put("WART", Value::number(i * 10.5, 2));
        }
        dbf::commit();
        dbf::unlock();
        dbf::IndexPlan plan;
        plan.key = dbf::compile("NAZWA");
        ASSERT_TRUE(dbf::create_index("SRODKI.NTX", plan));
        register_line_report();
    }

    // Report "ST": title block and column heading on each page, one line per record, the total at the end.
    static void register_line_report() {
        Registry& r = registry();
        auto out = [](const std::string& text) {
            // LW is read again on each call, so lines follow whatever row N_POCZ left behind;
            // TitleBlockOfLineReports shows N_POCZ advancing LW.
            const int lw = static_cast<int>(vars().get("LW").num());
            WINDEVPOS(lw, 0);
            WINDEVOUT(Value(text));
            vars().set("LW", Value(lw + 1));
        };
        r.add("WGLOST", [](Args a) {
            a[0] = Value(0.0);
            return Value();
        });
        r.add("WNAGST", [out](Args) {
            N_POCZ(50, Value("Wykaz środków trwałych"), Value("stan na dzień"), Value());
            out("Nazwa                          Wartość");
            return Value();
        });
        r.add("WLINST", [out](Args a) {
            const double v = dbf::get("WART").num();
            out(dbf::get("NAZWA").text() + "  " + text::str(v, 10, 2));
            a[0] = Value(a[0].num_or(0) + v);
            return Value();
        });
        r.add("WKONST", [out](Args a) {
            out("Razem:                " + text::str(a[0].num_or(0), 10, 2));
            return Value();
        });
    }
};

TEST_F(DestinationTest, DialogOffersWhatTheReportAllows) {
    const Lines all{"Ekran", "Drukarka", "Zbiór", "Zbiór XML", "Zbiór CSV", "Excel", "Drukarki...", "Dostosowanie..."};
    const struct {
        std::vector<const char*> declared;
        bool export_callback, prn_file;
        Lines shown;
    } cases[] = {
        {{}, false, false, all},
        {{"czy_druk"}, false, false, {"Ekran", "Zbiór", "Zbiór XML", "Zbiór CSV", "Excel"}},
        {{"czy_excel", "czy_ekr"}, false, false, {"Drukarka", "Zbiór", "Zbiór XML", "Drukarki...", "Dostosowanie..."}},
        {{"czy_druk", "czy_zb", "czy_xml", "czy_excel"}, true, true, {"Ekran", "Własny", "Obsługa zbiorów wydrukowych"}},
        {{"czy_druk", "czy_zb", "czy_xml", "czy_excel", "czy_prn"}, false, true, {"Ekran"}},
    };
    // Each case runs in its own Frame, so its private declarations vanish before the next case.
    // Declaring a czy_ name hides the matching buttons. An export callback adds its label, here
    // "Własny". An existing .prn file adds file handling, unless czy_prn is also declared.
    for (const auto& c : cases) {
        Variables::Frame frame;
        for (const char* name : c.declared) vars().declare_private(name, Value());
        if (c.prn_file) write("stary.prn", "x");
        WYDRUK(c.export_callback ? block_of([](Args) { return Value(); }) : Value(), Value("Własny"));
        EXPECT_EQ(buttons, c.shown);
        // The file is removed so that the next case starts without a print file.
        fs::remove(root() / "stary.prn");
    }
}

TEST_F(DestinationTest, ScreenRunsTheScreenCallbackAndTheDialogRepeats) {
    Variables::Frame frame;
    auto shown = std::make_shared<int>(0);
    // The callback checks that the screen run sees T as "E" and AILR as 18.
    vars().declare_private("CZYM_PRZEG", block_of([shown](Args) {
                               ++*shown;
                               EXPECT_EQ(vars().get("T").text_or(), "E");
                               EXPECT_EQ(vars().get("AILR").num(), 18);
                               return Value();
                           }));
    // Two screen runs each bring the dialog back, and the third showing ends once the scripted
    // answers run out, which gives three initial choices of 1.
    answers = {1, 1};
    WYDRUK();
    EXPECT_EQ(*shown, 2);
    EXPECT_EQ(initials, (std::vector<int>{1, 1, 1}));
    texts.clear();
    initials.clear();
    answers = {3, 0};  // "Zbiór", then Esc on the file name
    keys("Esc\n");
    WYDRUK();
    // Esc on the file name leaves the dialog. The second showing starts on button 3, the choice
    // made before.
    EXPECT_EQ(initials, (std::vector<int>{1, 3}));  // the second pass starts on the last choice
}

TEST_F(DestinationTest, PrinterRunsTheReportOnTheJobsObject) {
    // The configuration's steps logged; the job's object records its calls.
    struct Jobs : PrinterJobs {
        // choose and take_default log their call and answer 1. start installs the recording
        // printer both as the local and as the config printer, and end removes both, so output
        // between them reaches p.
        int choose() override { return calls.push_back("PRNSCHOICE"), 1; }
        bool start(const std::string& document) override {
            calls.push_back("WININITPRN(" + document + ")");
            set_local_printer(p);
            set_config_printer(p);
            return true;
        }
        void end() override {
            calls.push_back("WINENDPRN");
            set_local_printer(nullptr);
            set_config_printer(nullptr);
        }
        int take_default() override { return calls.push_back("PRNSGETDEFAULT"), 1; }
        Lines calls;
        std::shared_ptr<RecordingPrinter> p = std::make_shared<RecordingPrinter>();
    } jobs;
    set_printer_jobs(&jobs);
    Lines& calls = jobs.calls;
    const auto& p = jobs.p;
    Variables::Frame frame;
    vars().declare_private("CZYM_DRUK", block_of([&](Args) {
                               // Slot 17 reads true while the printer callback runs; after WYDRUK
                               // it is false again.
                               calls.push_back(config_slot(17).logical() ? "printing" : "not flagged");
                               term::set_device(term::Device::Printer);
                               // The "~~NL" code reaches the printer as a NewLine call, apart from
                               // the text before it.
                               WINDEVOUT(Value("Pozycja~~NL    "));
                               term::set_device(term::Device::Screen);
                               return Value();
                           }));
    answers = {2, 0};
    // Answer 2 picks the printer, and answer 0 closes the dialog when it comes back.
    WYDRUK({}, {}, Value("Wykaz"));
    set_printer_jobs(nullptr);
    // The job is prepared for the report's name: a printer writing a file proposes it.
    EXPECT_EQ(calls, (Lines{"PRNSCHOICE", "WININITPRN(Wykaz)", "printing", "WINENDPRN", "PRNSGETDEFAULT", "PRNSGETDEFAULT"}));
    EXPECT_EQ(p->calls, (Lines{"TextOut(Pozycja)", "NewLine"}));
    EXPECT_FALSE(config_slot(17).logical());
}

TEST_F(DestinationTest, StartHookCancelsTheReport) {
    Variables::Frame frame;
    auto printed = std::make_shared<bool>(false);
    vars().declare_private("CZYM_DRUK", block_of([printed](Args) { return *printed = true, Value(); }));
    // STARTWYDR setting TWYB to "R" stops WYDRUK0 before the print callback and before ENDWYDR.
    // Both hooks are then replaced with empty functions so that later tests run normally.
    registry().add("STARTWYDR", [](Args) { return vars().set("TWYB", Value("R")), Value(); });
    bool ended = false;
    registry().add("ENDWYDR", [&ended](Args) { return ended = true, Value(); });
    WYDRUK0("x");
    registry().add("STARTWYDR", [](Args) { return Value(); });
    registry().add("ENDWYDR", [](Args) { return Value(); });
    EXPECT_FALSE(*printed);
    EXPECT_FALSE(ended);
}

TEST_F(DestinationTest, EscRestoresAreaOrderFilterAndRecord) {
    const dbf::Expression filter = dbf::compile("WART > 20");
    dbf::set_filter(filter);
    dbf::set_order(1);
    dbf::go_top();
    dbf::skip(3);
    const uint32_t recno = dbf::recno();
    Variables::Frame frame;
    // The screen run moves the record, drops the order and filter, and selects another area.
    vars().declare_private("CZYM_PRZEG", block_of([](Args) {
                               dbf::clear_filter();
                               dbf::set_order(0);
                               dbf::go_bottom();
                               dbf::select(5);
                               return Value();
                           }));
    answers = {1};
    WYDRUK();
    EXPECT_EQ(dbf::select(), 1);
    EXPECT_EQ(dbf::order(), 1);
    EXPECT_EQ(dbf::filter_text(), "WART > 20");
    EXPECT_EQ(dbf::recno(), recno);
    // At end of file it comes back at end of file.
    dbf::go_bottom();
    dbf::skip(1);
    answers = {1};
    WYDRUK();
    EXPECT_TRUE(dbf::eof());
}

TEST_F(DestinationTest, CallSitesGetTheirOwnReportKeys) {
    // The key each call site asks its bound printer by.
    struct Jobs : PrinterJobs {
        // Returning false means no bound printer is found, so each WYDRUK goes on normally after
        // the key is logged.
        bool take_bound(const std::string& key) override { return keys_seen.push_back(key), false; }
        Lines keys_seen;
    } jobs;
    set_printer_jobs(&jobs);
    const Lines& keys_seen = jobs.keys_seen;
    // Two calls on different lines of the same function get different keys, both starting with the
    // report name.
    WYDRUK({}, {}, Value("ZEST"));
    WYDRUK({}, {}, Value("ZEST"));
    {
        // Called by name inside the RAPORTY scope, the key carries the report name, the caller's
        // name and a "-".
        CallScope outer("RAPORTY", std::source_location::current());
        call_by_name("WYDRUK", Value(), Value(), Value("ZEST"));
    }
    set_printer_jobs(nullptr);
    ASSERT_EQ(keys_seen.size(), 3u);
    EXPECT_NE(keys_seen[0], keys_seen[1]);
    EXPECT_EQ(keys_seen[0].substr(0, 4), "ZEST");
    EXPECT_EQ(keys_seen[2].substr(0, 12), "ZESTRAPORTY-");
}

TEST_F(DestinationTest, LineReportToAFileIsByteExact) {
    set_config_slot(3, Value(24));
    // The real dialog is driven by keystrokes: two Rights reach "Zbiór". Ctrl+Y clears the name
    // field before "wykaz" is typed, and Esc closes the dialog when it returns.
    real_dialog();
    Variables::Frame frame;
    vars().declare_private("ZBS", Value("ST"));
    dbf::set_order(1);
    dbf::go_bottom();
    const uint32_t recno = dbf::recno();
    // "Zbiór" is the third button; the name field starts with WYDRUK.
    keys("Right\nRight\nEnter\nCtrl+Y\n\"wykaz\"\nEnter\nEsc\n");
    WYDRUK();
    // The report moves through the table in index order, but the record is restored and the print
    // stream is closed afterwards.
    EXPECT_EQ(dbf::recno(), recno);
    EXPECT_FALSE(term::print_is_open());
    expect_fixture("line_report.prn", file("WYKAZ.PRN"));
}

TEST_F(DestinationTest, ColumnReportThroughTheDialogIsByteExact) {
    set_config_slot(3, Value(30));
    Variables::Frame frame;
    vars().declare_private("CZYM_DRUK", block_of([](Args) {
                               // The 40/-15 layout is set before the heading and lines call
                               // OUTLINE, so all three use the same columns.
                               OUTLINE(Value::make_array({Value(40), Value(-15)}), Value(true));
                               ColumnReport r;
                               r.skip = skip_callback([](bool first, ReportValues& v) {
                                   if (first) {
                                       dbf::go_top();
                                   } else {
                                       dbf::skip(1);
                                   }
                                   if (dbf::eof()) return false;
                                   v[0] = dbf::get("NAZWA");
                                   v[1] = dbf::get("WART");
                                   return true;
                               });
                               r.lines = Value::make_array(
                                   {block_of([](Args a) {
                                        return OUTLINE(Value::make_array(
                                            {arg(a, 1), Value(text::str(arg(a, 2).num(), 10, 2))}));
                                    }),
                                    block_of([](Args a) { return Value(arg(a, 0).num_or(0) + arg(a, 2).num()); })});
                               r.groups = Value::make_array({Value::make_array(
                                   {block_of([](Args a) { return Value(arg(a, 1).text().substr(0, 1)); }),
                                    block_of([](Args a) { return Value("Grupa " + arg(a, 0).text()); }), Value()})});
                               r.titles = Value::make_array({Value("Wykaz środków")});
                               r.heading = Value::make_array({OUTLINE(Value::make_array({Value("Nazwa"), Value("Wartość")}))});
                               return Value(CALLPRINT(block_of([r](Args) { return Value(MYPRINT(r)); }), false));
                           }));
    dbf::set_order(1);
    // Answer 3 picks "Zbiór", and answer 0 closes the dialog after the run; the keys type the file
    // name.
    answers = {3, 0};
    keys("Ctrl+Y\n\"grupy\"\nEnter\n");
    WYDRUK();
    expect_fixture("column_report.prn", file("GRUPY.PRN"));
}

TEST_F(DestinationTest, AReportThatPrintsNothingLeavesNoPrintFile) {
    Variables::Frame frame;
    // No data: the report says so and prints nothing.
    vars().declare_private("CZYM_DRUK", block_of([](Args) { return Value(CALLPRINT(block_of([](Args) {
                                                                   return Value(0);
                                                               }),
                                                               false)); }));
    answers = {3, 0};
    keys("Ctrl+Y\n\"pusty\"\nEnter\n");
    WYDRUK();
    EXPECT_FALSE(fs::exists(os::to_host("PUSTY.PRN")));
}

TEST_F(DestinationTest, LineReportInterruptedByEscOrRefusedPaper) {
    bool closing_totals = false;
    const FunctionEntry wkon = *registry().find("WKONST");
    // WKONST is swapped for a flag so the test can check that an interrupted report never writes
    // its total. The original entry is put back after the loop.
    registry().add("WKONST", [&closing_totals](Args) { return closing_totals = true, Value(); });
    struct Case {
        bool feed;
        std::vector<int> answers;
        bool esc;
    } cases[] = {
        {true, {2}, true},      // Esc, "Tak"
        {false, {1, 2}, false},  // paper at the start, refused at the first page break
    };
    for (const Case& c : cases) {
        Variables::Frame frame;
        vars().declare_private("ZBS", Value("ST"));
        set_config_slot(5, Value(c.feed));
        set_config_slot(3, Value(24));
        ASSERT_TRUE(USTAW_SETPRN("przerw"));
        answers.assign(c.answers.begin(), c.answers.end());
        texts.clear();
        if (c.esc) term::stuff_key(term::key::Esc);
        WYDRUK0("");
        stream_close();
        const std::string out = file("PRZERW.prn");
        EXPECT_NE(out.find("***** WYDRUK PRZERWANY !!! ***** GODZ:12:34:56  WYKONAŁ: Jan Kowalski"), std::string::npos)
            << texts.size();
        EXPECT_EQ(texts.back(), c.esc ? "Wciśnięto klawisz ESC;Przerwać wydruk ?" : "Proszę założyć papier na drukarkę");
        std::filesystem::remove(root() / "PRZERW.prn");
    }
    registry().add(wkon.name, wkon.fn, wkon.trust);
    EXPECT_FALSE(closing_totals);
}

TEST_F(DestinationTest, TitleBlockOfLineReports) {
    const FunctionEntry filter = *registry().find("JAKIFILTR");
    const struct {
        int page;
        Value description;
        Lines lines;
    } cases[] = {
        {2, Value(), {"DATA 2024.03.15    Środki Trwałe     Str. 2", std::string(43, '-')}},
        {1,
         Value(),
         {"DATA 2024.03.15    Środki Trwałe     Str. 1", std::string(43, '='), "|Tytuł|       Przedsiębiorstwo Żółw       |",
          "|     |            ul. Długa 5            |", "|     |          00-950 Warszawa          |",
          std::string(43, '-')}},
        {1,
         Value::make_array({Value("Grupa: 1"), Value("Konto: 010"), Value("Stan: 1")}),
         {"DATA 2024.03.15    Środki Trwałe     Str. 1", std::string(43, '='), "|Tytuł|       Przedsiębiorstwo Żółw       |",
          "|Grupa|            ul. Długa 5            |", "|Konto|          00-950 Warszawa          |",
          "|Stan:|                                   |", std::string(43, '-')}},
    };
    // The width is the title's length + 38 when the given one is smaller.
    for (const auto& c : cases) {
        // JAKIFILTR is replaced for each case, so the description block's left column comes from
        // the case. On page 1 each description line is cut to the title's 5 characters, as "Stan:"
        // shows. A third line adds a row below the three company lines.
        registry().add("JAKIFILTR", [&c](Args) { return c.description; });
        Variables::Frame frame;
        vars().declare_private("LW", Value(1));
        vars().declare_private("LS", Value(c.page));
        ASSERT_TRUE(USTAW_SETPRN("tytul"));
        term::set_device(term::Device::Printer);
        // The given width 10 is below 5 + 38 = 43, so every line is 43 characters wide. LW ends at
        // 1 plus the number of lines written.
        term::set_prc(1, 0);
        N_POCZ(10, Value("Tytuł"), Value(""), Value(5));
        term::set_device(term::Device::Screen);
        EXPECT_EQ(vars().get("LW").num(), 1 + static_cast<double>(c.lines.size()));
        stream_close();
        Lines got;
        std::string out = file("TYTUL.prn");
        // The output is split at each CR LF, and a last piece without CR LF is kept as a line.
        for (size_t pos = 0, end; (end = out.find("\r\n", pos)) != std::string::npos || pos < out.size(); pos = end + 2) {
            if (end == std::string::npos) end = out.size();
            got.push_back(out.substr(pos, end - pos));
        }
        EXPECT_EQ(got, c.lines);
        fs::remove(root() / "TYTUL.prn");
    }
    registry().add(filter.name, filter.fn, filter.trust);
}

TEST_F(DestinationTest, PreviewPrintsIntoAPrivateFileShownAndDeleted) {
    // The clock is fixed at 4321.4 seconds. The outer preview's file takes 4321, and the inner
    // one, opened within the same second, gets 4322, so the names never collide.
    clock->time.seconds = 4321.4;
    // Each file shown, with what it held then.
    struct Viewer : PrintViewers {
        // The contents are read while view runs, because the file is deleted once viewing ends.
        void view(const std::string& name) override {
            viewed.push_back(name);
            contents.push_back(slurp_program(name));
        }
        std::vector<std::string> viewed, contents;
    } viewer;
    set_print_viewers(&viewer);
    const std::vector<std::string>& viewed = viewer.viewed;
    const std::vector<std::string>& contents = viewer.contents;
    set_config_slot(1, Value("LPT1"));
    // The outer preview prints one line and runs an inner preview within the same second.
    auto inner = block_of([](Args) {
        WINDEVOUT(Value("wewnątrz"));
        return Value(1);
    });
    auto outer = block_of([inner](Args) {
        term::set_device(term::Device::Printer);
        WINDEVOUT(Value("na zewnątrz"));
        term::set_device(term::Device::Screen);
        const double n = CALLPRINT(inner, true);
        return Value(n + 1);
    });
    // The array's first block is the outer report: it returns the inner count 1 plus its own 1,
    // which gives 2. Slot 1 keeps "LPT1" after the previews.
    EXPECT_EQ(CALLPRINT(Value::make_array({outer, block_of([](Args) { return Value(0); })}), true), 2);
    set_print_viewers(nullptr);
    ASSERT_EQ(viewed.size(), 2u);
    EXPECT_NE(viewed[0], viewed[1]);
    EXPECT_NE(viewed[1].find("$ps 4321.prn"), std::string::npos);
    EXPECT_NE(viewed[0].find("$ps 4322.prn"), std::string::npos);
    EXPECT_EQ(contents[1], "na zewnątrz");
    EXPECT_EQ(config_slot(1).text_or(), "LPT1");
    EXPECT_FALSE(term::print_is_open());
    for (const std::string& v : viewed) EXPECT_FALSE(fs::exists(os::to_host(v)));
}

TEST_F(DestinationTest, TemporaryReportKeepsLinesTogether) {
    set_config_slot(3, Value(20));
    ASSERT_TRUE(USTAW_SETPRN("tmp"));
    auto fill = block_of([](Args) {
        vars().get("TMPHEAD").at(1) = Value("Raport roboczy");
        vars().get("TMPHEAD").at(3) = Value("Kolumna");
        for (int i = 1; i <= 6; ++i) TMPADDLINE("  wiersz " + std::to_string(i) + "   ");
        TMPADDLINE(std::string("\xFF\x0A") + "razem");
        return Value(true);
    });
    answers = {0};
    // This dialog lacks "Zbiór" but offers file handling. Answer 0 closes it, and the lines still
    // reach the file set by USTAW_SETPRN.
    TMPREPORT(fill, Value(), Value("teraz"));
    stream_close();
    EXPECT_EQ(buttons, (Lines{"Ekran", "Drukarka", "Zbiór XML", "Zbiór CSV", "Excel", "Drukarki...", "Dostosowanie...",
                              "Obsługa zbiorów wydrukowych"}));
    const std::string out = file("TMP.prn");
    EXPECT_NE(out.find("\r\n  wiersz 6\f\r"), std::string::npos);  // "razem" needs 10 lines: a new page first
    EXPECT_NE(out.find("Kolumna\r\nrazem\r\n"), std::string::npos);
    // The temporary report gives up work area 251 and selects area 1 again.
    EXPECT_EQ(dbf::select(), 1);
    EXPECT_FALSE(dbf::used(251));
}

class PrinterErrorTest : public DestinationTest {
  protected:
    // The startup error handler is installed for the fixture's lifetime, so failed printer output
    // reaches its retry, file and exit dialog.
    ErrorHandlerScope handler{[](ErrorInfo& e) { return startup::DEFERROR(e); }};
};

TEST_F(PrinterErrorTest, FailedStreamGoesIntoTheNamedFile) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // Every write to /dev/full fails, so the first line already triggers the error dialog.
    ASSERT_EQ(term::print_open("/dev/full", true), 0);
    WINCHNG2FILE();
    term::set_device(term::Device::Printer);
    stream_write("Pierwsza linia\r\n");
    answers = {1, 2};  // "Powtórzyć" fails again, then "Do zbioru"
    keys("Ctrl+Y\n\"AWARIA\"\nEnter\n");
    stream_write("Druga linia\r\n");
    // Both lines reach the named file, the first written again after redirection. take_redirected
    // reports that the output was moved.
    EXPECT_TRUE(stream_close());
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "BŁĄD WYDRUKU !;; sprawdź drukarkę (papier, włączenie)");
    EXPECT_EQ(buttons, (Lines{"Powtórzyć", "Do zbioru", "Wyjście z modułu"}));
    EXPECT_EQ(file("AWARIA"), "Pierwsza linia\r\nDruga linia\r\n");
    EXPECT_TRUE(take_redirected());
}

TEST_F(PrinterErrorTest, FailedTextOutDropsThePrinterAndAppendsToTheFile) {
    write("AWARIA", "wcześniej\r\n");
    auto p = std::make_shared<RecordingPrinter>();
    // The first TextOut fails and is not recorded. Choosing the file drops both printers, and
    // answer 2 appends to the existing file.
    p->fail_text_out = 1;
    set_local_printer(p);
    set_config_printer(p);
    term::set_device(term::Device::Printer);
    answers = {2, 2};  // "Do zbioru", "Dopisywanie" to the file that exists
    keys("Ctrl+Y\n\"awaria\"\nEnter\n");
    WINDEVOUT(Value("Linia 1~~NL    ~~BON   Linia 2~~NP    "));
    WINDEVOUT(Value("Linia 3"));
    stream_close();
    EXPECT_EQ(texts, (Lines{"BŁĄD WYDRUKU !;; sprawdź drukarkę (papier, włączenie)",
                            "Zbiór wydruków awaria istnieje"}));
    EXPECT_TRUE(p->calls.empty());
    EXPECT_EQ(local_printer(), nullptr);
    EXPECT_EQ(config_printer(), nullptr);
    // In the file "~~NL" becomes CR LF and "~~NP" becomes FF CR, while "~~BON" leaves no bytes.
    EXPECT_EQ(file("AWARIA"), "wcześniej\r\nLinia 1\r\nLinia 2\f\rLinia 3");
}

// "Do zbioru" refuses a name a folder shared from Windows cannot hold, and the printer error comes back.
TEST_F(PrinterErrorTest, ARedirectionNameWithAForbiddenCharacterIsRefused) {
    auto p = std::make_shared<RecordingPrinter>();
    p->fail_text_out = 1;
    set_local_printer(p);
    set_config_printer(p);
    term::set_device(term::Device::Printer);
    // After the refusal is shown, the printer error dialog returns, and the second name "AB" is
    // accepted.
    answers = {2, 0, 2};  // "Do zbioru", the refusal, "Do zbioru"
    keys("Ctrl+Y\n\"A;B\"\nEnter\nCtrl+Y\n\"AB\"\nEnter\n");
    WINDEVOUT(Value("Linia"));
    stream_close();
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[1], file_refusal("A;B"));
    EXPECT_NE(texts[1].find("niedozwolony znak"), std::string::npos);
    EXPECT_EQ(texts[2], texts[0]);
    EXPECT_FALSE(fs::exists(os::to_host("A;B")));
    EXPECT_EQ(file("AB"), "Linia");
}

TEST_F(PrinterErrorTest, RepeatWritesAgain) {
    auto p = std::make_shared<RecordingPrinter>();
    p->fail_text_out = 1;
    set_local_printer(p);
    set_config_printer(p);
    term::set_device(term::Device::Printer);
    // The failure count is used up by the first try, so the retry succeeds and no output is
    // redirected.
    answers = {1};  // "Powtórzyć": the printer takes it now
    WINDEVOUT(Value("ok"));
    EXPECT_EQ(p->calls, (Lines{"TextOut(ok)"}));
    EXPECT_FALSE(take_redirected());
}

}  // namespace
}  // namespace vk::test
