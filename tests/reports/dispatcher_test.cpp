// The report dispatcher, the print menus and the print action of registers, and the scratch index of a run.
#include "reports/dispatcher.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>

#include "assets/asset_tables.h"
#include "assets/module_params.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/vars/variables.h"
#include "printing/print_target.h"
#include "printing/printer_config.h"
#include "reports/plan_printouts.h"
#include "reports/report_pattern.h"
#include "assets/test_files.h"
#include "tables/opener.h"

namespace vk::reports {
namespace {

using test::r;

class Dispatcher : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        // The data set's tables exist; none is open.
        for (int n : {91, 92, 94, 95, 96, 97, 98, 102, 103, 104}) open(n);
        // Closing everything is what lets the checks below put down each open alias to the call
        // under test.
        dbf::close_all();
    }
};

// Walks the work areas from 1 up to kMaxAreas minus one, skipping area 0, and returns the alias of
// each used area in area order.
std::vector<std::string> open_aliases() {
    std::vector<std::string> out;
    for (int area = 1; area < dbf::kMaxAreas; ++area)
        if (dbf::used(area)) out.push_back(dbf::alias(area));
    return out;
}

// Each case needs three things: exactly its tables are open while the destination dialog is up,
// none is open after STDRUK returns, and the report function was called with true as its first
// argument, which is what the dialog's CZYM_PRZEG block passes.
TEST_F(Dispatcher, StdrukOpensExactlyItsReportsTablesAroundTheDestinationDialog) {
    const struct {
        int number;
        std::vector<std::string> tables;
        const char* function;
    } cases[] = {
        {0, {"KRST", "KST", "ROCZ"}, "PRINT_BO"},
        {7, {"KST", "AMORT"}, "PRINTAMORT"},
        {15, {"STDOW", "STDEKR"}, "PRINTDOWODY"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seen;
        std::string printed;
        // The destination dialog: chooses the screen once, then Esc.
        test::AlertCapture dialog;
        // The tables are recorded inside the dialog, because that is the only moment they are
        // expected to be open.
        dialog.on_call = [&](Args) {
            seen = open_aliases();
            vars().get("CZYM_PRZEG").block()->call({});
        };
        // The report function is replaced by a recorder that appends "+" or "-" for its first
        // argument, so the check at the end shows which way the report was run.
        registry().add(c.function, [&](Args a) {
            printed = c.function + std::string(arg(a, 0).logical_or(false) ? "+" : "-");
            return Value();
        });
        EXPECT_TRUE(STDRUK(c.number));
        // Both lists are sorted because only which tables are opened is checked, not their order.
        std::vector<std::string> expected = c.tables;
        std::sort(expected.begin(), expected.end());
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, expected) << c.number;
        EXPECT_TRUE(open_aliases().empty()) << c.number;
        EXPECT_EQ(printed, c.function + std::string("+"));
        EXPECT_EQ(assets::CONTAINER(3).text_or(), "BI");
    }
    // An unknown number does nothing.
    test::AlertCapture dialog;
    // 17 and -1 lie outside the numbers 0 to 16 of the register's reports, so neither call shows a
    // dialog, and both still return true.
    EXPECT_TRUE(STDRUK(17));
    EXPECT_TRUE(STDRUK(-1));
    EXPECT_TRUE(dialog.texts.empty());
}

TEST_F(Dispatcher, EachMenuReportHasItsOwnPrinterBindingKey) {
    // The dialog looks up the printer bound to the report: the keys of the menu reports all differ, also
    // between the monthly and the yearly turnover sheet, which share a report function.
    struct Jobs : printing::PrinterJobs {
        // Records each binding key that is looked up. Returning false means no printer is bound,
        // and take_default gives 0.
        bool take_bound(const std::string& key) override {
            keys.push_back(key);
            return false;
        }
        int take_default() override { return 0; }
        std::vector<std::string> keys;
    } jobs;
    printing::set_printer_jobs(&jobs);
    // Stubs are registered because, without its function, a report only shows a message and never
    // reaches the dialog.
    for (const char* function : {"PRINT_SAKT", "PRINT_OBR"}) registry().add(function, [](Args) { return Value(); });
    test::AlertCapture dialog;  // Esc at once
    std::vector<std::string> keys;
    // Report 6 runs twice. Its second key has to equal its first, while the first four keys all
    // differ.
    for (int n : {0, 1, 6, 10, 6}) {
        jobs.keys.clear();
        STDRUK(n);
        ASSERT_EQ(jobs.keys.size(), 1u) << n;
        keys.push_back(jobs.keys.front());
    }
    // The printer jobs and the stubs are removed here so later tests see the registry without
    // them.
    printing::set_printer_jobs(nullptr);
    for (const char* function : {"PRINT_SAKT", "PRINT_OBR"}) registry().remove(function);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.begin() + 4).size(), 4u);
    EXPECT_EQ(keys[4], keys[2]);  // the same report, the same key
}

TEST_F(Dispatcher, EachPrintoutReachesThePrinterJobUnderItsName) {
    // "Drukarka" in the destination dialog: the job is prepared for the printout's name, which a printer
    // writing a file proposes for it.
    struct Jobs : printing::PrinterJobs {
        // choose returns 1 for the printer. start records the document name it is given and
        // returns false, so no job goes on.
        int choose() override { return 1; }
        bool start(const std::string& document) override { return documents.push_back(document), false; }
        int take_default() override { return 0; }
        bool take_bound(const std::string&) override { return false; }
        std::vector<std::string> documents;
    } jobs;
    const char* const functions[] = {"PRINT_BO", "PRINT_DZOS", "PRINT_AMFMC", "PRINT_SAKT", "PRINT_DOK", "PRINT_SAPLAM"};
    // Any existing entry for each function is kept here and put back at the end. A function that
    // had none is removed again.
    std::vector<std::optional<FunctionEntry>> saved;
    for (const char* f : functions) {
        const FunctionEntry* old = registry().find(f);
        saved.push_back(old ? std::optional(*old) : std::nullopt);
        registry().add(f, [](Args) { return Value(); });
    }
    printing::set_printer_jobs(&jobs);
    const struct {
        std::function<void()> run;
        const char* keys;         // the print menus
        std::deque<int> answers;  // "Drukarka", then Esc in the destination dialog
        const char* name;
    } cases[] = {
        {[] { STDRUK(0); }, "", {2, 0}, "Wydruk BO"},
        {[] { STDRUK(2); }, "", {2, 0}, "KST - wg działu/osoby"},
        {[] { STDRUK(8); }, "", {2, 0}, "Podział amortyzacji"},
        {[] { KSTWYDR(" "); }, "Down\nDown\nEnter\nEsc\n", {2, 0}, "KST - stan na dzień"},
        {[] { DOKWYDR(Value()); }, "", {2, 0}, "Zestawienia dokumentów"},
        {[] { PLAPWYDR(); }, "Down\nEnter\n", {2, 0}, "Plan amortyzacji - stan na dzień"},
        {[] {
             // The print action of the card register.
             Variables::Frame frame;
             // One listed record in the "ST" context makes PFWYDRUK print. With 0 listed it does
             // nothing, as the next test shows.
             vars().declare_private("IL_REK", Value(1));
             assets::CONTAINER(6, Value("ST"));
             PFWYDRUK();
             // The context is reset so the later cases start from an empty one.
             assets::CONTAINER(6, Value(""));
         },
         "",
         {2, 0},
         "Karta środka trwałego"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        jobs.documents.clear();
        test::AlertCapture dialog(c.answers);
        with_keys(c.keys, c.run);
        // Exactly one job must start, and under the printout's own name, not the report function's
        // name.
        EXPECT_EQ(jobs.documents, std::vector<std::string>{c.name});
    }
    printing::set_printer_jobs(nullptr);
    for (size_t i = 0; i < saved.size(); ++i) {
        if (saved[i])
            registry().add(functions[i], saved[i]->fn);
        else
            registry().remove(functions[i]);
    }
}

// A report without a registered function shows only the not-implemented message. It opens no table
// and still returns true.
TEST_F(Dispatcher, AReportNotBuiltSaysSoWithoutTheDestinationDialog) {
    registry().remove("PRINT_SAKT");
    test::AlertCapture dialog;
    EXPECT_TRUE(STDRUK(1));
    EXPECT_EQ(dialog.texts, std::vector<std::string>{"Funkcja nie zaimplementowana"});
    EXPECT_TRUE(open_aliases().empty());
}

// declare_print_ways passes the preview flag first and the given value second. With true,
// CZYM_DRUK gives "druk miesiac" and CZYM_PRZEG gives "przeglad miesiac". With false, CZYM_DRUK
// gives "druk rok".
TEST_F(Dispatcher, PrintWaysRunTheReportWithItsPreviewFlag) {
    std::vector<std::string> calls;
    registry().add("PRINT_OBR", [&](Args a) {
        calls.push_back(std::string(arg(a, 0).logical_or(false) ? "przeglad" : "druk") +
                        (arg(a, 1).logical_or(false) ? " miesiac" : " rok"));
        return Value();
    });
    Variables::Frame frame;
    declare_print_ways("PRINT_OBR", Value(true));
    vars().get("CZYM_DRUK").block()->call({});
    vars().get("CZYM_PRZEG").block()->call({});
    declare_print_ways("PRINT_OBR", Value(false));
    vars().get("CZYM_DRUK").block()->call({});
    EXPECT_EQ(calls, (std::vector<std::string>{"druk miesiac", "przeglad miesiac", "druk rok"}));
    // The register holds 17 reports, and each one sits at the index equal to its own number.
    ASSERT_EQ(register_reports().size(), 17u);
    for (int n = 0; n < 17; ++n) EXPECT_EQ(report_of(n)->number, n);
}

TEST_F(Dispatcher, CardRegisterMenuOffersTheDepartmentListOnlyInTheActiveRegister) {
    // Entry 3 is blank in the "T" register while entry 1 stays, so the menu keeps its positions.
    EXPECT_EQ(kstwydr_entries(" ").at(3), "3 KST - wg działu/osoby");
    EXPECT_EQ(kstwydr_entries("T").at(3), "");
    EXPECT_EQ(kstwydr_entries("T").at(1), "1 Wydruk BO");
}

TEST_F(Dispatcher, PrintActionFollowsTheRegisterContext) {
    std::vector<std::string> calls;
    for (const char* name : {"PLAPWYDR", "DRUK_DOK"})
        registry().add(name, [&calls, name](Args) {
            calls.push_back(name);
            return Value();
        });
    test::AlertCapture dialog;
    // Any dialog counts as the generic print dialog, so an empty calls list means nothing happened
    // at all.
    dialog.on_call = [&](Args) { calls.push_back("WYDRUK"); };
    const struct {
        const char* context;
        int listed;
        const char* expected;
    } cases[] = {{"PLAP", 3, "PLAPWYDR"}, {"PLAP", 0, ""}, {"", 0, "WYDRUK"}, {"ST", 2, "WYDRUK"}, {"ST", 0, ""}};
    for (const auto& c : cases) {
        calls.clear();
        Variables::Frame frame;
        vars().declare_private("IL_REK", Value(c.listed));
        assets::CONTAINER(6, Value(c.context));
        PFWYDRUK();
        EXPECT_EQ(calls.empty() ? "" : calls.front(), std::string(c.expected)) << c.context << c.listed;
    }
}

TEST_F(Dispatcher, ArrayLinesAreAddedToThePagedReportAndCountedInItsCargo) {
    // Each item of the run is an array of lines; the cargo counts the lines of the last item.
    std::vector<double> cargo_after;
    // After each WYDARRLINE call the block records the report's CARGO, or -1 if it is not numeric.
    const Value add = block_of([&cargo_after](Args a) {
        call_by_name("WYDARRLINE", arg(a, 0), arg(a, 1));
        cargo_after.push_back(call_by_name("NPRINT:GET", arg(a, 0), Value("CARGO")).num_or(-1));
        return Value();
    });
    const Value report = call_by_name("NPRINTNEW", add);
    call_by_name("NPRINT:SET", report, Value("ISHEAD"), Value(0));
    // The items are empty, two lines, one line and empty. The last empty item leaves the count of
    // 1 from the line before it.
    const Value items = Value::make_array({Value::make_array(), Value::make_array({Value("a"), Value("b")}),
                                           Value::make_array({Value("c")}), Value::make_array()});
    // Output goes to WYDARR.PRN, which is flushed and closed before it is read, so that every line
    // reaches the file.
    ASSERT_TRUE(printing::USTAW_SETPRN("WYDARR"));
    call_by_name("NPRINT:AREXECUTE", report, items);
    term::print_flush();
    term::print_close();
    // No line and no cargo gives 0; one line counts from 0 again; the closing call (no item) keeps the count.
    EXPECT_EQ(cargo_after, (std::vector<double>{0, 2, 1, 1, 1}));
    const std::string printed = test::slurp(os::to_host("WYDARR.PRN"));
    // The file must start with the three lines themselves, with nothing printed before them.
    EXPECT_EQ(printed.rfind("a\r\nb\r\nc\r\n", 0), 0u) << printed;
    // Anything but a report object is left alone.
    WYDARRLINE(Value("raport"), Value::make_array({Value("x")}));
}

class ScratchIndexTest : public test::AssetTables {};

TEST_F(ScratchIndexTest, EachRunHasItsOwnFileAndTheValuesAreMatchedAsData) {
    open(103);
    // The value holds both quote characters and a plus sign. The filter compares it as a prefix in
    // C++, so exactly the first record passes.
    const std::string quoted = "O\"Brien' + X";
    add(103, {{"ARCHIWUM", Value(" ")}, {"NRINW", Value(r("1", 11))}, {"PRODUCENT", Value(quoted)}});
    add(103, {{"ARCHIWUM", Value(" ")}, {"NRINW", Value(r("2", 11))}, {"PRODUCENT", Value("INNY")}});
    dbf::select(103);
    const std::vector<std::string> before = tables::INFOIND();
    const int order = dbf::order();
    std::filesystem::path first, second;
    {
        ScratchIndex a;
        ASSERT_TRUE(a.build("FIELD->NRINW", [&] { return dbf::get("PRODUCENT").text_or().rfind(quoted, 0) == 0; }));
        first = a.file();
        int rows = 0;
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) ++rows;
        EXPECT_EQ(rows, 1);
        dbf::go_top();
        EXPECT_EQ(dbf::get("NRINW").text_or(), r("1", 11));
        {
            // A second index built while the first is alive must get its own file, and that file
            // goes away when its scope ends.
            ScratchIndex b;
            ASSERT_TRUE(b.build("FIELD->NRINW", [] { return true; }));
            second = b.file();
            EXPECT_NE(first, second);
            EXPECT_TRUE(std::filesystem::exists(second));
        }
        EXPECT_FALSE(std::filesystem::exists(second));
    }
    // After both scopes, neither file remains, and the table's list of indexes and its order count
    // are as they were before.
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_EQ(first.filename().string().rfind("szukrob", 0), 0u);
    EXPECT_EQ(tables::INFOIND(), before);
    EXPECT_EQ(dbf::order_count(), static_cast<int>(before.size()));
    (void)order;
}

}  // namespace
}  // namespace vk::reports
