// The export of vouchers: an algorithm writing the month's unexported vouchers into a table of the data set;
// the vouchers it took are stamped, whatever voucher the screen stood on; a failed run stamps none; choosing
// an algorithm from the list needs the highest rights.
#include "documents/voucher_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "assets/asset_tables.h"
#include "documents/posting_generator.h"
#include "documents/vouchers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "startup/users.h"
#include "support/fixed_clock.h"
#include "tables/data_sets.h"
#include "tables/opener.h"

namespace vk::documents {
namespace {

using test::d;
using FieldValues = std::vector<std::pair<const char*, Value>>;

// Fixture for the export: a data set holding the ST_DAT and VK_ALG classes, four vouchers with one
// line each, and an algorithm EXP spread over the DS, DT and DR rows. Each test adds the DA row
// through field_algorithm and then calls EXPORT.
class VoucherExport : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        tables::SetDescriptor set;
        set.classes["ST_DAT"] = {"\\DANE\\ST\\", 1, "Środki trwałe", "ST_DAT"};
        set.classes["VK_ALG"] = {"\\ALG\\", 1, "Algorytmy", "VK_ALG"};
        tables::set_current_set(set);
        std::filesystem::create_directories(os::to_host("\\") / "ALG");
        startup::USER_SYSTEM(14);
        // Twenty-five zero rights. The last test replaces this string to show a refusal.
        startup::current_user().rights = std::string(25, '0');
        // EXPDOW is the output table named by TABWY in the DR row. It needs only NRDOW, the one
        // field the DA row fills.
        ASSERT_TRUE(dbf::create("\\DANE\\ST\\EXPDOW.DBF", {{"NRDOW", 'C', 10, 0}}));
        open(kVoucherTable);
        open(kLineTable);
        // M1 and M2 are unexported March vouchers. DONE is dated in March but was already exported
        // on 2024-03-31 by user "5". APRIL is unexported but outside March. The DR condition
        // therefore selects only M1 and M2. UZ_EXPORT holds "5" exactly when DATA_EXP is set.
        for (const auto& [nr, date, exported] : {std::tuple{"M1", d(2024, 3, 5), Value(Date())},
                                                 {"M2", d(2024, 3, 20), Value(Date())},
                                                 {"DONE", d(2024, 3, 9), d(2024, 3, 31)},
                                                 {"APRIL", d(2024, 4, 1), Value(Date())}}) {
            add(kVoucherTable, {{"NRDOW", Value(nr)},
                                {"DATA_DOW", date},
                                {"DATA_K", date},
                                {"DATA_EXP", exported},
                                {"UZ_EXPORT", Value(exported.date_or().empty() ? "" : "5")}});
            add(kLineTable, {{"NRDOW", Value(nr)}, {"NR_POZ", Value(1)}, {"KOL_POZ", Value(1)}});
        }
        // EXP: the unexported vouchers of March into EXPDOW; its field algorithm given per case.
        define("DS", {{"STARTER", Value("EXP")}});
        // Binds the input alias DOW to STDOW.DBF. Both the DR condition and the DA expression read
        // this table as DOW->.
        define("DT", {{"STARTER", Value("EXP")},
                      {"NRKOL", Value(1)},
                      {"IDTABWE", Value("DOW")},
                      {"TABWE", Value("\\DANE\\ST\\STDOW.DBF")},
                      {"RELACJA", Value("F")},
                      {"WYRAZENIE", Value("")}});
        // Only records with an empty DATA_EXP and a DATA_DOW in month 3 pass WARUNEK, and these go
        // to the alias WY, which is EXPDOW.
        define("DR", {{"STARTER", Value("EXP")},
                      {"IDTABWE", Value("DOW")},
                      {"REKORD", Value(1)},
                      {"AKCJA", Value("D")},
                      {"IDTABWY", Value("WY")},
                      {"TABWY", Value("\\DANE\\ST\\EXPDOW.DBF")},
                      {"WARUNEK", Value("EMPTY(DOW->DATA_EXP) .AND. MONTH(DOW->DATA_DOW) = 3")}});
    }
    // The data set installed by SetUp is reset before the base teardown runs.
    void TearDown() override {
        tables::reset_data_sets();
        AssetTables::TearDown();
    }
    // Opens the named definition table with VEKOPEN in mode "AP", appends one record, stores every
    // field pair, then commits and unlocks it.
    void define(const char* name, const FieldValues& fields) {
        const int area = tables::VEKOPEN(name, "AP");
        ASSERT_GT(area, 0) << name;
        dbf::AreaScope in(area);
        ASSERT_TRUE(dbf::append());
        for (const auto& [f, v] : fields) dbf::put(f, v);
        dbf::commit();
        dbf::unlock();
    }
    // Maps record 1, column 1 of DOW onto the output field NRDOW through the given expression. An
    // expression that cannot be evaluated makes the whole run fail.
    void field_algorithm(const char* expression) {
        define("DA", {{"STARTER", Value("EXP")},
                      {"IDTABWE", Value("DOW")},
                      {"REKORD", Value(1)},
                      {"NRKOL", Value(1)},
                      {"POLE", Value("NRDOW")},
                      {"ALGORYTM", Value(expression)}});
    }
    // "NRDOW:user" of every voucher stamped.
    std::vector<std::string> stamped() {
        std::vector<std::string> out;
        dbf::AreaScope in(kVoucherTable);
        dbf::set_order(0);
        // Walks in record order (order 0), so entries follow insertion order: M1, M2, DONE, APRIL.
        // A blank UZ_EXPORT counts as unstamped. Each entry ends with DATA_EXP as YYYYMMDD, for
        // example "DONE:5:20240331".
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (!text::alltrim(dbf::get("UZ_EXPORT").text_or()).empty())
                out.push_back(std::string(text::rtrim(dbf::get("NRDOW").text_or())) + ":" +
                              std::string(text::alltrim(dbf::get("UZ_EXPORT").text_or())) + ":" +
                              dbf::get("DATA_EXP").date_or().dtos());
        return out;
    }
    // Leaves the voucher table selected with the seeked voucher as its current record, which is
    // the record EXPORT starts from.
    void stand_on(const char* nr) {
        dbf::select(kVoucherTable);
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(Value(nr)));
    }
};

// Run once standing on APRIL, which lies outside the selection, and once on M2, which lies inside
// it. Each run must stamp exactly M1 and M2 with user "0" and today's date, leave DONE's old
// stamp, and keep the record stood on.
TEST_F(VoucherExport, TheVouchersTheAlgorithmTookAreStampedWhereverTheScreenStood) {
    params[assets::kStAlgexp] = Value("EXP");
    field_algorithm("DOW->NRDOW");
    // Pins today at 2026-12-15, noon, which is where "20261215" in the expected stamps comes from.
    const test::FixedClock clock(Date::from_ymd(2026, 12, 15), 12 * 3600.0);
    const std::string today = "20261215";
    for (const char* standing : {"APRIL", "M2"}) {
        SCOPED_TRACE(standing);
        stand_on(standing);
        alerts.clear();
        {
            dbf::AreaScope in(kVoucherTable);
            dbf::set_order(0);
            // Clears the stamps the previous pass left on M1 and M2. This walk moves the record
            // pointer, so stand_on is called again before the export.
            for (dbf::go_top(); !dbf::eof(); dbf::skip())
                if (dbf::get("NRDOW").text_or().starts_with("M")) {
                    ASSERT_TRUE(dbf::rlock());
                    dbf::put("UZ_EXPORT", Value("  "));
                    dbf::put("DATA_EXP", Value(Date()));
                    dbf::commit();
                    dbf::unlock();
                }
        }
        stand_on(standing);
        EXPORT();
        dbf::select(kVoucherTable);
        // The current voucher after EXPORT is still the one stood on, not the last one the
        // algorithm took.
        EXPECT_EQ(std::string(text::rtrim(dbf::get("NRDOW").text_or())), standing);
        EXPECT_EQ(stamped(), (std::vector<std::string>{"M1:0:" + today, "M2:0:" + today, "DONE:5:20240331"}));
        EXPECT_EQ(alerts, std::vector<std::string>{"Generowanie zostało zakończone.;Dane wygenerował:  0"});
    }
}

// A voucher held by another station when the run ends stays unstamped, and the closing message names it.
TEST_F(VoucherExport, AVoucherHeldElsewhereIsNamedUnstamped) {
    params[assets::kStAlgexp] = Value("EXP");
    field_algorithm("DOW->NRDOW");
    std::string path;
    {
        // The voucher table's host path is turned back into program form so a second area can open
        // the same file.
        dbf::AreaScope t(kVoucherTable);
        path = os::from_host(dbf::table_path());
    }
    {
        // Area 400 plays another station. It opens the table shared, walks to M2 and record-locks
        // it. The lock is still held while EXPORT runs.
        dbf::AreaScope other(400);
        ASSERT_TRUE(dbf::use(path, {.exclusive = false, .read_only = false, .alias = "OTHER"}));
        for (dbf::go_top(); !dbf::eof() && !dbf::get("NRDOW").text_or().starts_with("M2"); dbf::skip()) {
        }
        ASSERT_TRUE(dbf::rlock());
    }
    test::QuietRetry retry;  // gives up at once
    const test::FixedClock clock(Date::from_ymd(2026, 12, 15), 12 * 3600.0);
    stand_on("M1");
    EXPORT();
    // M2 was selected and written out but could not be locked, so only M1 gets a new stamp. The
    // closing alert lists M2 after "Nie oznaczono dowodów:".
    EXPECT_EQ(stamped(), (std::vector<std::string>{"M1:0:20261215", "DONE:5:20240331"}));
    EXPECT_EQ(alerts, std::vector<std::string>{
                          "Generowanie zostało zakończone.;Dane wygenerował:  0;Nie oznaczono dowodów: M2"});
}

// A run that sends nothing says so, and why: the voucher on the screen went out before (lines added to it
// since stay out of the package), or the algorithm chose none.
TEST_F(VoucherExport, ARunThatSendsNothingSaysWhy) {
    params[assets::kStAlgexp] = Value("EXP");
    field_algorithm("DOW->NRDOW");
    struct Case {
        const char* standing;
        const char* told;
    };
    const Case cases[] = {
        {"DONE",
         "Nie wysłano żadnych danych.;Dowód DONE wyeksportowano już 2024.03.31 (eksportował: 5);jego "
         "dekrety dopisane po eksporcie nie zostały wysłane."},
        {"APRIL", "Nie wysłano żadnych danych.;Algorytm EXP nie wybrał żadnego dowodu."},
    };
    // The first run stamps M1 and M2, so every later run finds nothing to select.
    stand_on("M1");
    EXPORT();  // March's two go out
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standing);
        stand_on(c.standing);
        alerts.clear();
        EXPORT();
        EXPECT_EQ(alerts, std::vector<std::string>{c.told});
        // Three stamps remain (M1, M2 and DONE), so neither empty run stamps anything.
        EXPECT_EQ(stamped().size(), 3u);
    }
}

TEST_F(VoucherExport, AFailedRunStampsNone) {
    params[assets::kStAlgexp] = Value("EXP");
    // NOSUCHFUNCTION makes the field algorithm fail during the run.
    field_algorithm("NOSUCHFUNCTION(DOW->NRDOW)");
    stand_on("M1");
    EXPORT();
    // Only DONE's earlier stamp remains, even though M1 and M2 matched the condition.
    EXPECT_EQ(stamped(), std::vector<std::string>{"DONE:5:20240331"});
    for (const std::string& a : alerts)
        EXPECT_EQ(a.find("Generowanie zostało zakończone"), std::string::npos) << a;
}

TEST_F(VoucherExport, ChoosingTheAlgorithmNeedsTheHighestRights) {
    // Ten spaces leave ST_ALGEXP blank, so EXPORT has to have an algorithm chosen from the list.
    params[assets::kStAlgexp] = Value(std::string(10, ' '));
    field_algorithm("DOW->NRDOW");
    // A rights string with '3' at index 13 and zeros everywhere else is refused with a single
    // alert, and nothing new is stamped.
    startup::current_user().rights = std::string(13, '0') + "3" + std::string(11, '0');
    stand_on("M1");
    EXPORT();
    EXPECT_EQ(alerts, std::vector<std::string>{"Brak uprawnień do wykonania funkcji"});
    EXPECT_EQ(stamped(), std::vector<std::string>{"DONE:5:20240331"});
}

}  // namespace
}  // namespace vk::documents
