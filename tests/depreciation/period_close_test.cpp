// The period close and its cancellation on a small register: the next and previous periods in every mode, the
// guards, the rows booked and the documents approved, a close that cannot hold a table, close then cancel, and
// a close killed part way.
#include "depreciation/period_close.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/asset_tables.h"
#include "assets/calendar.h"
#include "assets/module_params.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "startup/users.h"
#include "support/child_process.h"
#include "support/killed_at.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {
namespace {

using test::amount;
using test::d;

TEST(Periods, NextAndPrevious) {
    // Each row is checked whole: the step from a period to the next one, and back from a period to the one before.
    struct Step {
        char frequency;
        const char* fin;
        const char* from;
        const char* to;
    };
    const Step next[] = {
        {'M', "01", "202403", "202404"}, {'M', "01", "202412", "2024BZ"}, {'M', "07", "202406", "2023BZ"},
        {'M', "07", "202407", "202408"}, {'K', "01", "202401", "202404"}, {'K', "01", "202404", "202407"},
        {'K', "01", "202410", "2024BZ"}, {'K', "07", "202404", "2023BZ"}, {'K', "07", "202410", "202501"},
        {'R', "01", "202401", "2024BZ"}, {'R', "07", "202407", "2024BZ"},
    };
    const Step previous[] = {
        {'M', "01", "202403", "202402"}, {'M', "01", "202412", "202411"}, {'M', "01", "2024BZ", "202412"},
        {'M', "07", "202406", "202405"}, {'M', "07", "2023BZ", "202406"}, {'M', "07", "202407", "202406"},
        {'K', "01", "202401", "202310"}, {'K', "01", "202404", "202401"}, {'K', "01", "202410", "202407"},
        {'K', "01", "2024BZ", "202410"}, {'K', "07", "202404", "202401"}, {'K', "07", "202410", "202407"},
        {'K', "07", "2023BZ", "202404"}, {'R', "01", "2024BZ", "202401"}, {'R', "07", "2024BZ", "202407"},
    };
    for (const Step& c : next) {
        SCOPED_TRACE(std::string("next ") + c.frequency + c.fin + " " + c.from);
        EXPECT_EQ(next_period(c.from, c.frequency, c.fin), c.to);
    }
    for (const Step& c : previous) {
        SCOPED_TRACE(std::string("previous ") + c.frequency + c.fin + " " + c.from);
        EXPECT_EQ(previous_period(c.from, c.frequency, c.fin), c.to);
    }
}

using Rows = std::vector<std::map<std::string, std::string>>;

std::string raw_text(const Value& v) {
    if (v.is_number()) return std::to_string(v.num_or(0));
    if (v.is_date()) return v.date_or().empty() ? "" : std::to_string(v.date_or().year() * 10000 + v.date_or().month() * 100 + v.date_or().day());
    if (v.is_logical()) return v.logical_or(false) ? "T" : "F";
    return std::string(text::alltrim(v.text_or()));
}

class PeriodClose : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        ready_to_close();
        on_parameter_write([this] {
            std::ofstream(parameter_file(), std::ios::trunc) << params[3].text_or();
            return true;
        });
        depreciation::set_close_progress([this](const std::string&, const std::string&, long, long) {
            if (++shown == kill_after) {
                // What the engine keeps in memory reaches the files first, as when a long unit has written
                // part of its changes out: the playback must take them back.
                dbf::set_write_back(false);
                kill(getpid(), SIGKILL);
            }
        });
        std::ofstream(parameter_file()) << "202403";
        for (int n : {91, 92, 96, 99, 103}) open(n);
        make_register();
        dbf::close_all();
    }
    void TearDown() override {
        depreciation::set_close_progress({});
        AssetTables::TearDown();
    }
    std::filesystem::path parameter_file() { return os::to_host(assets::parameter_file()); }

    void card(const char* nrinw, std::vector<std::pair<const char*, Value>> fields) {
        fields.insert(fields.begin(), {{"NRINW", Value(nrinw)}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("491")},
                                       {"NAZWA", Value(std::string("Środek ") + nrinw)}, {"STAN", Value(" ")},
                                       {"DATAP", d(2020, 5, 5)}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")},
                                       {"STAWKAK", amount(10)}, {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)},
                                       {"WSPOLCZP", amount(1)}});
        add(103, fields);
    }
    void year(const char* nrinw, double gross, double brought_in,
              std::vector<std::pair<const char*, Value>> more = {}) {
        more.insert(more.begin(), {{"NRINW", Value(nrinw)}, {"ROK", Value("2024")}, {"GRUPA", Value("491")},
                                   {"W_PRZESZK", amount(gross)}, {"W_PRZESZP", amount(gross)},
                                   {"UM_PRZESZK", amount(brought_in)}, {"UM_PRZESZP", amount(brought_in)}});
        add(96, more);
    }
    void document(const char* nrinw, const char* klasa, Value date, std::vector<std::pair<const char*, Value>> more = {}) {
        more.insert(more.begin(), {{"NRINW", Value(nrinw)}, {"KLASA", Value(klasa)}, {"TYPDOK", Value(std::string(klasa) + "01")},
                                   {"NRDOK", Value(std::to_string(++documents))}, {"DATADOK", date}});
        add(91, more);
    }

    // A register of every case that matters to the close of March 2024, monthly.
    void make_register() {
        card("0001", {});
        year("0001", 12000, 0);
        document("0001", "ZW", d(2024, 4, 2));  // later: stays unapproved
        card("0002", {{"RODZAMK", Value("D")}, {"STAWKAK", amount(20)}, {"WSPOLCZK", amount(2)},
                      {"STAWKAP", amount(10)}});
        year("0002", 10000, 2000, {{"UM_ROKUK", amount(500)}, {"UM_ROKUP", amount(500)}});
        card("0003", {{"DATAP", d(2024, 3, 10)}});
        year("0003", 5000, 0);
        document("0003", "PT", d(2024, 3, 10));
        card("0004", {});
        year("0004", 6000, 0, {{"W_KBK", amount(1200)}, {"W_KBP", amount(1200)}});
        document("0004", "KB", d(2024, 3, 15), {{"WARTOSCK", amount(1200)}, {"WARTOSCP", amount(1200)}});
        card("0005", {{"STAN", Value("L")}, {"DATAL", d(2024, 3, 20)}});
        year("0005", 2400, 1000, {{"W_ZMK", amount(2400)}, {"W_ZMP", amount(2400)}, {"UM_KORK", amount(-1000)},
                                  {"UM_KORP", amount(-1000)}});
        document("0005", "RO", d(2024, 3, 20), {{"WARTOSCK", amount(2400)}, {"WARTOSCP", amount(2400)},
                                               {"UMORZK", amount(1000)}, {"UMORZP", amount(1000)},
                                               {"STANP", Value(" ")}});
        card("0006", {{"ARCHIWUM", Value("A")}});
        year("0006", 1000, 0);
        card("0007", {});
        year("0007", 1000, 1000);
        card("0008", {});
        year("0008", 0, 0);  // nothing to write off
    }

    // Every record of a table, deleted ones included, field by field (trimmed).
    Rows rows(int n) {
        Rows out;
        EXPECT_TRUE(tables::KORAOPEN(n, {}, "AP"));
        dbf::AreaScope in(n);
        dbf::set_order(0);
        const bool hidden = dbf::deleted_hidden();
        dbf::set_deleted_hidden(false);
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            std::map<std::string, std::string> row;
            for (int i = 1; i <= dbf::field_count(); ++i) {
                row[dbf::field(i).name] = raw_text(dbf::get(i));
            }
            if (dbf::deleted()) row["*"] = "deleted";
            out.push_back(row);
        }
        dbf::set_deleted_hidden(hidden);
        tables::KORACLOSE(n);
        return out;
    }

    std::map<std::string, std::string> files() { return test::file_contents(parameter_file().parent_path()); }

    // A close in a process of its own that kills itself at the given progress step: true when it died so.
    bool close_killed_after(int stop) {
        shown = 0;
        kill_after = stop;
        const pid_t child = fork();
        if (child == 0) {
            AKTUALIZUJ();
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        kill_after = -1;
        return static_cast<bool>(test::killed_by(status, SIGKILL));
    }

    // The card's write-offs posted by the card algorithm of posting_algorithms().
    void posted_card(const char* nrinw) {
        open(103);
        dbf::AreaScope cards(103);
        dbf::set_order(6);
        ASSERT_TRUE(dbf::seek(Value(assets::number_key(nrinw))));
        ASSERT_TRUE(dbf::rlock());
        dbf::put("SYMBUM", Value("UMORZ"));
        dbf::commit();
        dbf::unlock();
    }

    // On-line posting: the card's and the documents' algorithms write decree lines stamped with the period,
    // or with the stamps given.
    void posting_algorithms(const std::string& writeoff_stamp = "'202403'",
                            const std::string& document_stamp = "'202403'") {
        params[12] = Value(true);
        posted_card("0001");
        open(99);
        add(99, {{"TYPDOK", Value("PT")}, {"RODZAJ", Value("01")}, {"SYMBOP", Value("PRZYJ")}});
        auto define = [](const char* name, const std::vector<std::pair<const char*, Value>>& fields) {
            const int area = tables::VEKOPEN(name, "AP");
            ASSERT_GT(area, 0);
            dbf::AreaScope in(area);
            ASSERT_TRUE(dbf::append());
            for (const auto& [f, v] : fields) dbf::put(f, v);
            dbf::commit();
            dbf::unlock();
        };
        struct Posting {
            const char* starter;
            const char* alias;
            const char* table;
            const char* seek;
            const char* number;
            const char* amount;
        };
        for (const Posting& p : {Posting{"UMORZ", "AMORT", "AMORT", "AMORT->NRINW+AMORT->RRRRMM", "'AM'+AMORT->RRRRMM",
                                         "AMORT->WARTOSCK"},
                                 Posting{"PRZYJ", "DOK", "DOKRUCH", "DOK->NRINW+DTOS(DOK->DATADOK)", "'DK'+DOK->NRDOK", "1"}}) {
            define("DS", {{"STARTER", Value(p.starter)}});
            define("DT", {{"STARTER", Value(p.starter)}, {"NRKOL", Value(1)}, {"IDTABWE", Value(p.alias)},
                          {"TABWE", Value(std::string("\\") + p.table + ".DBF")}, {"RELACJA", Value("S")},
                          {"SZUKAJ", Value(p.seek)}});
            define("DR", {{"STARTER", Value(p.starter)}, {"IDTABWE", Value(p.alias)}, {"REKORD", Value(1)},
                          {"AKCJA", Value("D")}, {"IDTABWY", Value("DEKR")}, {"TABWY", Value("\\STDEKR.DBF")}});
            int n = 0;
            const std::string stamp = std::string(p.starter) == "UMORZ" ? writeoff_stamp : document_stamp;
            for (const auto& [field, expression] : std::vector<std::pair<const char*, std::string>>{
                     {"NRDOW", p.number}, {"WARTOSC", p.amount}, {"RRRRMM", stamp}, {"KONTO", "'401'"}})
                define("DA", {{"STARTER", Value(p.starter)}, {"IDTABWE", Value(p.alias)}, {"REKORD", Value(1)},
                              {"NRKOL", Value(++n)}, {"POLE", Value(field)}, {"ALGORYTM", Value(expression)}});
        }
        dbf::close_all();
    }

    int shown = 0;
    int kill_after = -1;
    int documents = 0;
};

std::string row_field(const Rows& rows, const std::string& nrinw, const char* name, const char* klasa = nullptr) {
    for (const auto& r : rows)
        if (r.at("NRINW") == nrinw && (!klasa || r.at("KLASA") == klasa)) return r.at(name);
    return "(none)";
}

TEST_F(PeriodClose, GuardsAndRefusal) {
    struct Case {
        void (*action)();
        int bo;
        const char* rm;
        const char* text;
    };
    const Case cases[] = {
        {&AKTUALIZUJ, false, "202403", "Pierwsze BO nie zatwierdzone;Funkcja Zamknięcie okresu niemożliwa"},
        {&AKTUALIZUJ, true, "2024BZ", "Utworzono Bilans Zamknięcia.;Proszę wykonać funkcję Zamknięcie roku"},
        {&AKTZLIKW, false, "202403", "Pierwsze BO nie zatwierdzone;Funkcja Zamknięcie okresu niemożliwa"},
        {&AKTZLIKW, true, "2024BZ", "Utworzono Bilans Zamknięcia.;Proszę wykonać funkcję Zamknięcie roku"},
        {&ANULUJ, false, "202403", "Pierwsze BO nie zatwierdzone;Operacja niemożliwa do przeprowadzenia"},
        {&ANULUJ, true, "202401",
         "Operacja niemożliwa do przeprowadzenia;Najpierw należy anulować zamknięcie roku:;"
         "\"7 Operacje okresowe\" > \"4 Anulowanie zamknięcia roku\"."},
        {&ANULZLIKW, false, "202403", "Pierwsze BO nie zatwierdzone;Operacja niemożliwa do przeprowadzenia"},
        // Refused at the question.
        {&AKTUALIZUJ, true, "202403", "Naliczenie odpisów amortyzacyjnych;za miesiąc 2024/03"},
        {&ANULUJ, true, "202404", "Usunięcie odpisów amortyzacyjnych;za miesiąc 2024/03"},
    };
    const auto before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        params[1] = Value(c.bo != 0);
        params[3] = Value(c.rm);
        alerts.clear();
        answers = {1};
        c.action();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], c.text);
        EXPECT_EQ(params[3].text_or(), c.rm);
        EXPECT_EQ(files(), before);
    }
    // Below the level the registers ask for writing, each is refused before anything else.
    grant(startup::kWritingLevel + 1);
    startup::current_user().number = " 7";
    for (void (*action)() : {&AKTUALIZUJ, &AKTZLIKW, &ANULUJ, &ANULZLIKW}) {
        params[3] = Value("202404");
        alerts.clear();
        answers = {1};
        action();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0],
                  "Brak uprawnień do wykonania funkcji;Wymagany poziom uprawnień: 0-4 (poziom użytkownika: 5).;"
                  "Może ją wykonać administrator lub użytkownik z poziomem uprawnień 0-4.");
        EXPECT_EQ(params[3].text_or(), "202404");
        EXPECT_EQ(files(), before);
    }
    grant(startup::kWritingLevel);
    params[6] = Value("K");
    params[3] = Value("202404");
    answers = {1};
    alerts.clear();
    AKTUALIZUJ();
    EXPECT_EQ(alerts.at(0), "Naliczenie odpisów amortyzacyjnych;za kwartał 2024/II");
}

// A cancellation with nothing to undo is refused, the period staying where it is: the period before lies before
// the first processing period, or no write-off row and no approved document carries it, or it is of the year
// before.
TEST_F(PeriodClose, CancellingWhatWasNeverClosedIsRefused) {
    struct Case {
        const char* frequency;
        int start_year;
        const char* rm;
        const char* text;
    };
    const Case cases[] = {
        {"M", 2020, "202403", "Brak odpisów i zatwierdzonych dokumentów za miesiąc 2024/02;Operacja niemożliwa do przeprowadzenia"},
        {"M", 2025, "202403", "Operacja niemożliwa do przeprowadzenia"},
        // The first month of a financial year: its months come back with the year close cancelled, unless it is
        // the first period of all.
        {"M", 2020, "202401",
         "Operacja niemożliwa do przeprowadzenia;Najpierw należy anulować zamknięcie roku:;"
         "\"7 Operacje okresowe\" > \"4 Anulowanie zamknięcia roku\"."},
        {"M", 2024, "202401", "Operacja niemożliwa do przeprowadzenia"},
    };
    const auto before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rm);
        params[6] = Value(c.frequency);
        params[2] = Value(c.start_year);
        params[3] = Value(c.rm);
        alerts.clear();
        ANULUJ();
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts.back(), c.text);
        EXPECT_EQ(params[3].text_or(), c.rm);
        EXPECT_EQ(files(), before);
    }
}

// Without posting the cancellation holds only the close's four tables: another user working in the vouchers
// does not stop it.
TEST_F(PeriodClose, WithoutPostingTheCancellationLeavesTheVouchersShared) {
    test::QuietRetry no_wait;
    AKTUALIZUJ();
    ASSERT_EQ(params[3].text_or(), "202404");
    open(94);
    open(95);
    dbf::close_all();
    dbf::select(300);
    ASSERT_TRUE(dbf::use("\\STDOW.DBF", {false, false, "HELD"}));
    ANULUJ();
    dbf::close(300);
    EXPECT_EQ(params[3].text_or(), "202403");
    EXPECT_TRUE(rows(92).empty());
}

// Quarterly write-offs with a financial year beginning in February: every close and cancellation stops.
TEST_F(PeriodClose, QuarterlyWithAYearNotBeginningAtAQuarterIsRefused) {
    params[6] = Value("K");
    params[21] = Value("02");
    params[3] = Value("202405");
    const auto before = files();
    for (void (*action)() : {&AKTUALIZUJ, &AKTZLIKW, &ANULUJ, &ANULZLIKW}) {
        alerts.clear();
        action();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], "Odpisy kwartalne wymagają roku finansowego;rozpoczynającego się w miesiącu 01, 04, 07 lub 10.");
        EXPECT_EQ(params[3].text_or(), "202405");
        EXPECT_EQ(files(), before);
    }
}

TEST_F(PeriodClose, ATableInUseChangesNothing) {
    test::QuietRetry no_wait;
    const auto before = files();
    dbf::select(300);
    // Another user has the yearly values open (the fixture's tables lie in the root).
    ASSERT_TRUE(dbf::use("\\ROCZ.DBF", {false, false, "HELD"}));
    AKTUALIZUJ();
    dbf::close(300);
    EXPECT_EQ(params[3].text_or(), "202403");
    EXPECT_EQ(files(), before);
    EXPECT_EQ(dbf::area_of("AMORT") + dbf::area_of("KST") + dbf::area_of("DOKRUCH"), 0);
}

TEST_F(PeriodClose, CloseBooksAndApprovesThenCancelGivesBack) {
    const Rows years_before = rows(96), documents_before = rows(91);
    AKTUALIZUJ();
    EXPECT_EQ(params[3].text_or(), "202404");
    const Rows writeoffs = rows(92), years = rows(96), documents = rows(91);
    ASSERT_EQ(writeoffs.size(), 4u);
    struct Expect {
        const char* nrinw;
        const char* book;
        const char* tax;
    };
    for (const Expect& e : {Expect{"0001", "100.000000", "200.000000"}, Expect{"0002", "266.670000", "83.330000"},
                            Expect{"0004", "50.000000", "100.000000"}, Expect{"0005", "20.000000", "40.000000"}}) {
        SCOPED_TRACE(e.nrinw);
        EXPECT_EQ(row_field(writeoffs, e.nrinw, "WARTOSCK"), e.book);
        EXPECT_EQ(row_field(writeoffs, e.nrinw, "WARTOSCP"), e.tax);
        EXPECT_EQ(row_field(writeoffs, e.nrinw, "RRRRMM"), "202403");
        EXPECT_EQ(row_field(writeoffs, e.nrinw, "USERID"), "0");
    }
    EXPECT_EQ(row_field(writeoffs, "0002", "RODZAMK"), "D");
    EXPECT_EQ(row_field(years, "0002", "UM_ROKUK"), "766.670000");
    EXPECT_EQ(row_field(years, "0005", "UM_KORK"), "-1020.000000");
    EXPECT_EQ(row_field(documents, "0005", "UMORZK"), "1020.000000");
    EXPECT_EQ(row_field(documents, "0003", "RRRRMM"), "202403");
    EXPECT_EQ(row_field(documents, "0004", "RRRRMM"), "202403");
    EXPECT_EQ(row_field(documents, "0005", "RRRRMM"), "202403");
    EXPECT_EQ(row_field(documents, "0001", "RRRRMM"), "");
    EXPECT_EQ(row_field(rows(103), "0006", "ARCHIWUM"), "A");

    // Vouchers: one written by the close of March, one typed by hand.
    open(94);
    open(95);
    add(94, {{"NRDOW", Value("AM/03")}});
    add(95, {{"NRDOW", Value("AM/03")}, {"NR_POZ", Value(1)}, {"RRRRMM", Value("202403")}});
    add(95, {{"NRDOW", Value("AM/03")}, {"NR_POZ", Value(2)}, {"RRRRMM", Value("202403")}});
    add(94, {{"NRDOW", Value("RECZNY")}});
    add(95, {{"NRDOW", Value("RECZNY")}, {"NR_POZ", Value(1)}});
    dbf::close_all();

    ANULUJ();
    EXPECT_EQ(alerts.back(), "Usunięcie odpisów amortyzacyjnych;za miesiąc 2024/03");
    EXPECT_EQ(params[3].text_or(), "202403");
    auto vouchers = [this](int n) {
        std::vector<std::string> numbers;
        for (const auto& r : rows(n))
            if (!r.count("*")) numbers.push_back(r.at("NRDOW"));
        return numbers;
    };
    EXPECT_EQ(vouchers(94), std::vector<std::string>{"RECZNY"});
    EXPECT_EQ(vouchers(95), std::vector<std::string>{"RECZNY"});
    EXPECT_TRUE(rows(92).empty());  // removed and packed
    EXPECT_EQ(rows(96), years_before);
    EXPECT_EQ(rows(91), documents_before);
}

// A unit stopped part way (killed) after it changed a write-off and a department, another station keeping the
// department's record locked: its journal names the write-offs until it is played back, so the cancellation,
// which packs them, is refused with the reason and changes nothing; once the lock is let go the playback
// gives the write-off back and the cancellation runs.
TEST_F(PeriodClose, TheCancellationDoesNotPackWriteOffsAStoppedUnitNames) {
    AKTUALIZUJ();
    const Rows writeoffs = rows(92);
    ASSERT_EQ(writeoffs.size(), 4u);
    open(98);
    add(98, {{"DZIAL", Value("D1")}});
    const std::string departments = os::from_host(dbf::table_files(98).front());
    const std::string amort = os::from_host(parameter_file().parent_path() / "AMORT.DBF");
    dbf::close_all();
    constexpr int kOtherStation = 300;
    ASSERT_TRUE(test::unit_killed_while_held(
        [](std::vector<int>& areas) -> std::shared_ptr<void> {
            if (!tables::KORAOPEN(98, {}, "AP") || !tables::KORAOPEN(92, {}, "AP")) return nullptr;
            areas = {98, 92};
            return tables::WriteJournal::begin(tables::JournalFiles{areas, {}});
        },
        [](int area) { dbf::put(area == 98 ? "DZIAL" : "RRRRMM", Value(area == 98 ? "X1" : "209912")); },
        departments, kOtherStation));
    vars().set("PRNTF", Value(1));
    const auto stopped = files();

    alerts.clear();
    ANULUJ();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "Rekordy zbioru " + amort + " nie mogą być teraz przeniesione.;" +
                                 tables::pending_unit_reason());
    EXPECT_EQ(params[3].text_or(), "202404");
    EXPECT_EQ(files(), stopped);

    dbf::close(kOtherStation);
    EXPECT_EQ(rows(92), writeoffs);
    ANULUJ();
    EXPECT_EQ(params[3].text_or(), "202403");
    EXPECT_TRUE(rows(92).empty());
}

// Yearly mode: a card liquidated in March is written off from January to March, booked under March, and its
// liquidation document is approved; the cancellation gives everything back.
TEST_F(PeriodClose, LiquidatedAssetsInYearlyMode) {
    params[6] = Value("R");
    params[3] = Value("202401");
    const Rows years_before = rows(96), documents_before = rows(91);
    AKTZLIKW();
    EXPECT_EQ(params[3].text_or(), "202401");
    const Rows writeoffs = rows(92);
    ASSERT_EQ(writeoffs.size(), 1u);
    EXPECT_EQ(row_field(writeoffs, "0005", "RRRRMM"), "202403");
    EXPECT_EQ(row_field(writeoffs, "0005", "WARTOSCK"), "60.000000");
    EXPECT_EQ(row_field(writeoffs, "0005", "WARTOSCP"), "120.000000");
    EXPECT_EQ(row_field(rows(91), "0005", "RRRRMM", "RO"), "202403");
    EXPECT_EQ(row_field(rows(91), "0005", "UMORZK", "RO"), "1060.000000");

    ANULZLIKW();
    EXPECT_TRUE(rows(92).empty());
    EXPECT_EQ(rows(96), years_before);
    EXPECT_EQ(rows(91), documents_before);
}

// Yearly mode, a card liquidated in the year's last month: the liquidated-asset close and the yearly close
// book under the same month, yet each cancellation takes back only what its own close made, in either order.
TEST_F(PeriodClose, LiquidatedInTheLastMonthEachCancellationUndoesItsOwnClose) {
    params[6] = Value("R");
    params[3] = Value("202401");
    for (int n : {91, 103}) {
        dbf::AreaScope in(n);
        open(n);
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            if (raw_text(dbf::get("NRINW")) != "0005") continue;
            ASSERT_TRUE(dbf::rlock());
            dbf::put(n == 103 ? "DATAL" : "DATADOK", d(2024, 12, 20));
            dbf::commit();
            dbf::unlock();
        }
    }
    dbf::close_all();
    const auto before = files();
    auto live = [this] {
        std::vector<std::string> out;
        for (const auto& r : rows(92))
            if (!r.count("*")) out.push_back(r.at("NRINW") + " " + r.at("RRRRMM") + " " + r.at("WARTOSCK"));
        return out;
    };
    struct Order {
        const char* name;
        void (*first_close)();
        void (*second_close)();
        void (*first_cancel)();  // undoes second_close
        void (*second_cancel)();
    };
    for (const Order& o : {Order{"liquidated first", &AKTZLIKW, &AKTUALIZUJ, &ANULUJ, &ANULZLIKW},
                           Order{"yearly first", &AKTUALIZUJ, &AKTZLIKW, &ANULZLIKW, &ANULUJ}}) {
        SCOPED_TRACE(o.name);
        for (const auto& [name, bytes] : before)
            std::ofstream(parameter_file().parent_path() / name, std::ios::binary | std::ios::trunc) << bytes;
        params[3] = Value("202401");
        const Rows years_before = rows(96), documents_before = rows(91);
        o.first_close();
        const auto after_first = live();
        const Rows years_first = rows(96), documents_first = rows(91);
        ASSERT_FALSE(after_first.empty());
        o.second_close();
        o.first_cancel();
        EXPECT_EQ(live(), after_first);
        Rows years_between = rows(96);
        if (years_between.size() == years_first.size() + 1) years_between.pop_back();  // created by the yearly close
        EXPECT_EQ(years_between, years_first);
        EXPECT_EQ(rows(91), documents_first);
        o.second_cancel();
        EXPECT_TRUE(live().empty());
        Rows years_after = rows(96);
        if (years_after.size() == years_before.size() + 1) years_after.pop_back();  // created by the yearly close
        EXPECT_EQ(years_after, years_before);
        EXPECT_EQ(rows(91), documents_before);
    }
}

// With on-line posting the card's and the documents' algorithms write decree lines stamped with the period;
// the cancellation removes them with their vouchers.
TEST_F(PeriodClose, PostingWhileClosing) {
    posting_algorithms();
    AKTUALIZUJ();
    EXPECT_EQ(params[3].text_or(), "202404");
    std::vector<std::string> lines;
    for (const auto& r : rows(95)) lines.push_back(r.at("NRDOW") + " " + r.at("WARTOSC") + " " + r.at("RRRRMM"));
    EXPECT_EQ(lines, (std::vector<std::string>{"AM202403 100.000000 202403", "DK2 1.000000 202403"}));
    EXPECT_EQ(rows(92).size(), 4u);

    ANULUJ();
    EXPECT_EQ(params[3].text_or(), "202403");
    for (const auto& r : rows(95)) EXPECT_EQ(r.count("*"), 1u);
}

// The register as it was: files the close made go, the others get their bytes back.
void put_back_files(const std::filesystem::path& dir, const std::map<std::string, std::string>& before) {
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file() && !before.count(e.path().filename().string()))
            std::filesystem::remove(e.path());
    for (const auto& [name, bytes] : before)
        std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

// The live decree lines: voucher, amount and period stamp, sorted.
std::vector<std::string> live_lines(const Rows& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        if (!r.count("*")) out.push_back(r.at("NRDOW") + " " + r.at("WARTOSC") + " " + r.at("RRRRMM"));
    std::sort(out.begin(), out.end());
    return out;
}

// Quarterly and yearly, the write-offs' lines carry the period's last month and a document's its own month:
// the cancellation takes back every line the close posted, in any month of its period, and closing again
// posts each once. A typed line and a line of another period stay.
TEST_F(PeriodClose, TheCancellationTakesBackTheLinesOfEveryMonthOfThePeriod) {
    struct Case {
        const char* frequency;
        const char* rm;
        const char* last;
        std::vector<std::string> posted;
    };
    const Case cases[] = {
        {"M", "202403", "202403", {"AM202403 100.000000 202403", "DK2 1.000000 202403"}},
        {"K",
         "202401",
         "202403",
         {"AM202403 300.000000 202403", "DK2 1.000000 202403", "DK9 1.000000 202402"}},
        {"R",
         "202401",
         "202412",
         {"AM202412 1200.000000 202412", "DK2 1.000000 202403", "DK9 1.000000 202402"}},
    };
    posting_algorithms("AMORT->RRRRMM", "LEFT(DTOS(DOK->DATADOK), 6)");
    const auto before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        put_back_files(parameter_file().parent_path(), before);
        params[6] = Value(c.frequency);
        params[3] = Value(c.rm);
        open(94);
        open(95);
        open(91);
        // A receipt of February, approved and posted by the close of a quarter or a year.
        if (c.frequency != std::string("M")) {
            documents = 8;
            document("0001", "PT", d(2024, 2, 5));
        }
        // Typed into the period's voucher, and a line of the year before.
        add(95, {{"NRDOW", Value(std::string("AM") + c.last)}, {"NR_POZ", Value(9)}, {"WARTOSC", amount(7)}});
        add(95, {{"NRDOW", Value("AM202312")},
                 {"NR_POZ", Value(1)},
                 {"WARTOSC", amount(5)},
                 {"RRRRMM", Value("202312")}});
        dbf::close_all();
        const std::vector<std::string> kept = live_lines(rows(95));

        AKTUALIZUJ();
        std::vector<std::string> closed = kept;
        closed.insert(closed.end(), c.posted.begin(), c.posted.end());
        std::sort(closed.begin(), closed.end());
        ASSERT_EQ(live_lines(rows(95)), closed);
        ANULUJ();
        EXPECT_EQ(params[3].text_or(), c.rm);
        EXPECT_EQ(live_lines(rows(95)), kept);
        AKTUALIZUJ();
        EXPECT_EQ(live_lines(rows(95)), closed);
    }
}

// Yearly, the liquidated-asset close books and posts under the liquidation month, inside the year: the yearly
// close's cancellation leaves that close's rows and so its lines.
TEST_F(PeriodClose, TheYearlyCancellationLeavesALiquidatedAssetClosesLines) {
    posting_algorithms("AMORT->RRRRMM", "'202412'");
    posted_card("0005");
    dbf::close_all();
    rows(94);  // made by their first opening: this close does not hold them
    rows(95);
    params[6] = Value("R");
    params[3] = Value("202401");
    AKTZLIKW();
    const std::vector<std::string> liquidated = live_lines(rows(95));
    ASSERT_EQ(liquidated, std::vector<std::string>{"AM202403 60.000000 202403"});
    AKTUALIZUJ();
    ASSERT_EQ(params[3].text_or(), "2024BZ");
    ANULUJ();
    EXPECT_EQ(params[3].text_or(), "202401");
    EXPECT_EQ(live_lines(rows(95)), liquidated);
}

// A close whose voucher was exported into the ledger's package is not cancelled: the package may have been
// taken over, so the voucher and the close stay whole, and the user is told why. So across the year's turn,
// and for a document's voucher of a month before the period's last.
TEST_F(PeriodClose, AnExportedVoucherRefusesTheCancellation) {
    struct Case {
        const char* frequency;
        const char* rm;
        const char* exported;
    };
    const Case cases[] = {{"M", "202403", "AM202403"}, {"M", "202412", "AM202412"}, {"K", "202401", "DK9"}};
    posting_algorithms("AMORT->RRRRMM", "LEFT(DTOS(DOK->DATADOK), 6)");
    rows(94);
    rows(95);
    const auto before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rm);
        put_back_files(parameter_file().parent_path(), before);
        params[6] = Value(c.frequency);
        params[3] = Value(c.rm);
        documents = 8;
        open(91);
        document("0001", "PT", d(2024, 2, 5));
        dbf::close_all();
        AKTUALIZUJ();
        ASSERT_NE(params[3].text_or(), c.rm);
        open(94);
        add(94, {{"NRDOW", Value(c.exported)}, {"UZ_EXPORT", Value(" 0")}, {"DATA_EXP", d(2024, 4, 2)}});
        dbf::close_all();
        const std::string closed_to = params[3].text_or();
        const auto closed = files();
        alerts.clear();
        ANULUJ();
        EXPECT_EQ(alerts.back(), std::string("Dowody zamknięcia wyeksportowano do paczki FK: ") + c.exported +
                                     ".;Anulowanie zamknięcia okresu niemożliwe");
        EXPECT_EQ(params[3].text_or(), closed_to);
        EXPECT_TRUE(files() == closed) << "the cancellation changed the tables";
    }
}

// A close killed after the posting algorithms wrote decree lines: the lines go with the rest of the close, and
// the close run again books each once.
TEST_F(PeriodClose, KilledPartWayAfterPostingTakesBackTheDecreeLines) {
    posting_algorithms();
    rows(94);  // the voucher tables are made by their first opening, not by the close
    rows(95);
    const auto before = files();
    ASSERT_TRUE(before.count("STDEKR.DBF"));
    for (int stop : {4, 7}) {
        SCOPED_TRACE(stop);
        ASSERT_TRUE(close_killed_after(stop));
        EXPECT_NE(files().at("STDEKR.DBF"), before.at("STDEKR.DBF"));  // lines were posted
        rows(99);  // the next open plays the close back
        const auto after = files();
        for (const auto& [name, bytes] : before)
            EXPECT_TRUE(after.count(name) && after.at(name) == bytes) << name << " differs";
        for (const auto& [name, bytes] : after) EXPECT_TRUE(before.count(name)) << name << " was added";
    }
    AKTUALIZUJ();
    std::vector<std::string> lines;
    for (const auto& r : rows(95)) lines.push_back(r.at("NRDOW") + " " + r.at("WARTOSC"));
    EXPECT_EQ(lines, (std::vector<std::string>{"AM202403 100.000000", "DK2 1.000000"}));
}

// With on-line posting and no voucher tables yet, the close makes them inside its unit: killed at each write and
// sync around their making, the next open leaves the directory as before, with no voucher table half made, and
// the close run again books and posts.
TEST_F(PeriodClose, KilledWhileMakingTheVoucherTablesLeavesNoneBehind) {
    posting_algorithms();
    const std::filesystem::path dir = parameter_file().parent_path();
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = text::upper(e.path().filename().string());
        if (name.starts_with("STDOW") || name.starts_with("STDEKR")) std::filesystem::remove(e.path());
    }
    const auto before = files();
    auto vouchers_there = [&] {
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (text::upper(e.path().filename().string()) == "STDOW.DBF") return true;
        return false;
    };
    // The first write or sync that finds the vouchers' table file there.
    int points = 0, made_at = 0;
    os::set_io_fault([&](os::IoStep) {
        ++points;
        if (!made_at && vouchers_there()) made_at = points;
        return 0;
    });
    AKTUALIZUJ();
    os::set_io_fault({});
    ASSERT_GT(made_at, 0);
    for (int point = std::max(1, made_at - 6); point <= made_at + 6; ++point) {
        SCOPED_TRACE(point);
        put_back_files(dir, before);
        params[3] = Value("202403");
        ASSERT_TRUE(test::killed_at_step(point, &AKTUALIZUJ));
        rows(99);  // the next open plays the close back
        EXPECT_EQ(files(), before);
    }
    put_back_files(dir, before);
    params[3] = Value("202403");
    AKTUALIZUJ();
    EXPECT_EQ(params[3].text_or(), "202404");
    std::vector<std::string> lines;
    for (const auto& r : rows(95)) lines.push_back(r.at("NRDOW") + " " + r.at("WARTOSC"));
    EXPECT_EQ(lines, (std::vector<std::string>{"AM202403 100.000000", "DK2 1.000000"}));
}

// A write failing after the close is saved (the last one: the vouchers' indexes rebuilt after it): the user is
// told that the close is saved and what failed after it, not only of an index.
TEST_F(PeriodClose, AWriteFailingAfterTheCloseIsSavedSaysTheCloseIsSaved) {
    posting_algorithms();
    rows(94);
    rows(95);
    const std::filesystem::path dir = parameter_file().parent_path();
    const auto before = files();
    int writes = 0;
    os::set_io_fault([&](os::IoStep s) { return writes += s == os::IoStep::FileWrite, 0; });
    AKTUALIZUJ();
    os::set_io_fault({});
    put_back_files(dir, before);
    params[3] = Value("202403");
    int seen = 0;
    os::set_io_fault([&](os::IoStep s) { return s == os::IoStep::FileWrite && ++seen == writes ? ENOSPC : 0; });
    alerts.clear();
    AKTUALIZUJ();
    os::set_io_fault({});
    EXPECT_EQ(seen, writes);
    EXPECT_EQ(params[3].text_or(), "202404");
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back(), "Zamknięcie okresu 2024/03 zostało zapisane (okres przetwarzania: 2024/04).;"
                             "Po zapisaniu nie udało się odbudować indeksów zbiorów dekretów (STDOW, STDEKR).")
        << ::testing::PrintToString(alerts);
}

// "W równych ratach" saved by the dialog is stored under the name cut to ten characters: the close must read it
// back and book the full instalment, not the remainder.
TEST_F(PeriodClose, InstalmentsStoredUnderTheCutNameTakeEffect) {
    parameters_in_file();
    std::string bytes;
    ASSERT_EQ(os::read_file(assets::parameter_file(), bytes), 0);
    std::vector<mem::Entry> entries = mem::decode(bytes).entries;
    for (mem::Entry& e : entries)
        if (e.name == "ST_SPLODPI") e.value = Value("R");
    std::ofstream(parameter_file(), std::ios::binary | std::ios::trunc) << mem::encode(entries);
    assets::STMEM(1, true);  // the program started again

    for (int n : {91, 96, 103}) {
        open(n);
        clear(n);
    }
    card("0010", {{"STAWKAK", amount(60)}, {"STAWKAP", amount(60)}});
    year("0010", 1000, 980);
    dbf::close_all();
    AKTUALIZUJ();
    const Rows writeoffs = rows(92);
    ASSERT_EQ(writeoffs.size(), 1u);
    EXPECT_EQ(row_field(writeoffs, "0010", "WARTOSCK"), "50.000000");
    EXPECT_EQ(row_field(writeoffs, "0010", "WARTOSCP"), "50.000000");
    EXPECT_EQ(assets::STMEM(assets::kStRm, true).text(), "202404");
    EXPECT_EQ(assets::STMEM(assets::kStSplodpis).text(), "R");
}

// Two stations: the first read its parameters, then the second closed (or closed the next period) in a
// process of its own, and the first runs the same action on what it read: it must stop, changing nothing.
TEST_F(PeriodClose, AnotherStationsCloseMeanwhileStopsTheSecond) {
    struct Case {
        const char* name;
        void (*first)();  // the first station's action, on the period it read
        int closes_before;  // closes both stations saw before the first read its parameters
        const char* period_read;
        const char* period_after_second;
    };
    const Case cases[] = {
        {"close again", &AKTUALIZUJ, 0, "202403", "202404"},
        {"cancel the wrong period", &ANULUJ, 1, "202404", "202405"},
    };
    parameters_in_file();
    const auto before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, bytes] : before)
            std::ofstream(parameter_file().parent_path() / name, std::ios::binary | std::ios::trunc) << bytes;
        assets::STMEM(1, true);
        for (int i = 0; i < c.closes_before; ++i) AKTUALIZUJ();
        ASSERT_EQ(assets::current_period(), c.period_read);

        const pid_t second = fork();
        if (second == 0) {
            AKTUALIZUJ();
            _exit(assets::STMEM(assets::kStRm, true).text() == c.period_after_second ? 0 : 1);
        }
        int status = -1;
        waitpid(second, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const auto after_second = files();

        alerts.clear();
        c.first();
        ASSERT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts[1], "Okres przetwarzania zmieniono na innym stanowisku:;potwierdzony " +
                                 std::string(c.period_read).insert(4, "/") + ", obecny " +
                                 std::string(c.period_after_second).insert(4, "/") +
                                 ".;Operacja przerwana, dane pozostały bez zmian.");
        const auto after_first = files();
        for (const auto& [name, bytes] : after_second) {
            EXPECT_TRUE(after_first.count(name) && after_first.at(name) == bytes) << name << " changed";
        }
        EXPECT_EQ(assets::current_period(), c.period_after_second);
    }
}

TEST_F(PeriodClose, KilledPartWayLeavesTheTablesAsBefore) {
    const auto before = files();
    AKTUALIZUJ();
    const Rows uninterrupted = rows(92), years = rows(96), documents = rows(91);
    // Back to the register as it was.
    for (const auto& [name, bytes] : before) std::ofstream(parameter_file().parent_path() / name, std::ios::binary | std::ios::trunc) << bytes;
    params[3] = Value("202403");

    for (int stop : {1, 4, 7}) {
        SCOPED_TRACE(stop);
        ASSERT_TRUE(close_killed_after(stop));
        const auto killed = files();
        EXPECT_TRUE(std::any_of(killed.begin(), killed.end(), [](const auto& f) { return f.first.ends_with(".VKJ"); }));
        if (stop > 1) {
            EXPECT_NE(killed.at("AMORT.DBF"), before.at("AMORT.DBF"));  // some cards were booked
        }
        // The next open plays the unit back.
        rows(99);
        EXPECT_EQ(files(), before);
    }
    AKTUALIZUJ();
    EXPECT_EQ(rows(92), uninterrupted);
    EXPECT_EQ(rows(96), years);
    EXPECT_EQ(rows(91), documents);
}

// A write or sync failing at each point of the close in turn (each journal write and sync, each write-out of a
// table and each sync of one): the files end as before or as after the whole close, and the message says which.
TEST_F(PeriodClose, AFailedWriteOrSyncLeavesTheTablesAsBeforeOrAfterAndSaysWhich) {
    const auto before = files();
    AKTUALIZUJ();
    const auto after = files();
    ASSERT_NE(after, before);
    auto put_back = [&] {
        for (const auto& [name, bytes] : before)
            std::ofstream(parameter_file().parent_path() / name, std::ios::binary | std::ios::trunc) << bytes;
        params[3] = Value("202403");
    };
    put_back();
    const std::pair<os::IoStep, const char*> steps[] = {{os::IoStep::JournalWrite, "journal write"},
                                                        {os::IoStep::JournalSync, "journal sync"},
                                                        {os::IoStep::FileWrite, "write-out"},
                                                        {os::IoStep::FileSync, "file sync"}};
    for (const auto& [step, what] : steps) {
        int fired = 0;  // points of the step where the fault was put
        for (int point = 1;; ++point) {
            SCOPED_TRACE(std::string(what) + " " + std::to_string(point));
            int seen = 0;
            os::set_io_fault([&, step = step](os::IoStep s) { return s == step && ++seen == point ? ENOSPC : 0; });
            alerts.clear();
            params[3] = Value("202403");  // the parameters are held in memory here, not read back from the file
            AKTUALIZUJ();
            os::set_io_fault({});
            const auto now = files();
            // Said when nothing was changed: the unit could not begin, or it was rolled back.
            const bool unchanged = std::any_of(alerts.begin(), alerts.end(), [](const std::string& a) {
                return a.find("Dane pozostały bez zmian") != std::string::npos ||
                       a.starts_with("Nie można założyć dziennika zmian");
            });
            if (seen < point) {  // the step came fewer times: every point of it was tried, the last one unharmed
                EXPECT_EQ(now, after);
                EXPECT_FALSE(unchanged);
                put_back();
                break;
            }
            // The fault was put here: the close did not happen, and the user was told so.
            ++fired;
            EXPECT_EQ(now, before);
            EXPECT_TRUE(unchanged) << ::testing::PrintToString(alerts);
            if (now != before) put_back();
        }
        EXPECT_GT(fired, 0) << what << ": no point of the step was reached";
    }
}

}  // namespace
}  // namespace vk::depreciation
