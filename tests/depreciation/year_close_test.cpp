// The year close and its cancellation on a small register (the guards and refusals, the cards archived and
// their methods set for the next year, the next year's rows, the one-time premium form, close then cancel, a
// child killed part way), the first opening-balance approval and the verification of the yearly sums.
#include "depreciation/year_close.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "assets/asset_areas.h"
#include "assets/asset_tables.h"
#include "assets/module_params.h"
#include "depreciation/period_close.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "startup/error_handler.h"
#include "startup/users.h"
#include "support/child_process.h"
#include "support/index_damage.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::depreciation {
namespace {

using test::amount;
using test::as_text;
using test::d;
using test::Row;
using test::Rows;


class YearClose : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        startup::USER_SYSTEM(14);
        startup::current_user().rights = std::string(25, '0');
        params[1] = Value(true);
        params[3] = Value("2024BZ");
        params[7] = Value("B");
        params[8] = Value("D");
        params[12] = Value(false);
        params[23] = Value(false);
        otherwise = 2;
        on_parameter_write([this] {
            std::ofstream(parameter_file(), std::ios::trunc) << params[3].text_or() << params[1].logical_or(false);
            return true;
        });
        set_close_progress([this](const std::string&, const std::string&, long, long) {
            if (++shown == kill_after) {
                dbf::set_write_back(false);  // what the engine holds reaches the files: the playback takes it back
                test::kill_child();
            }
        });
        std::ofstream(parameter_file()) << "2024BZ1";
        for (int n : {91, 92, 96, 99, 103}) open(n);
        make_register();
        dbf::close_all();
    }
    void TearDown() override {
        set_close_progress({});
        AssetTables::TearDown();
    }
    std::filesystem::path parameter_file() { return os::to_host(assets::parameter_file()); }

    // A card of group 491 and its 2024 row with the same methods: gross and accumulated depreciation brought in,
    // both sides alike.
    void asset(const char* nrinw, double gross, double brought_in, std::vector<std::pair<const char*, Value>> card = {},
               std::vector<std::pair<const char*, Value>> year = {}) {
        std::vector<std::pair<const char*, Value>> methods = {
            {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")},  {"STAWKAK", amount(10)},
            {"STAWKAP", amount(10)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)}};
        for (const auto& [name, value] : card)
            for (auto& m : methods)
                if (std::string(m.first) == name) m.second = value;
        card.insert(card.begin(), {{"NRINW", Value(nrinw)}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("491")},
                                   {"NAZWA", Value(std::string("Środek ") + nrinw)}, {"STAN", Value(" ")},
                                   {"DATAP", d(2020, 5, 5)}});
        card.insert(card.end(), methods.begin(), methods.end());
        add(103, card);
        year.insert(year.begin(), methods.begin(), methods.end());
        year.insert(year.begin(), {{"NRINW", Value(nrinw)}, {"ROK", Value("2024")}, {"GRUPA", Value("491")},
                                   {"W_PRZESZK", amount(gross)}, {"W_PRZESZP", amount(gross)},
                                   {"UM_PRZESZK", amount(brought_in)}, {"UM_PRZESZP", amount(brought_in)}});
        add(96, year);
    }
    void document(const char* nrinw, const char* klasa, Value date, std::vector<std::pair<const char*, Value>> more = {}) {
        more.insert(more.begin(), {{"NRINW", Value(nrinw)}, {"KLASA", Value(klasa)},
                                   {"TYPDOK", Value(std::string(klasa) + "01")},
                                   {"NRDOK", Value(std::to_string(++documents))}, {"DATADOK", date}});
        add(91, more);
    }

    void make_register() {
        const std::vector<std::pair<const char*, Value>> degressive = {
            {"RODZAMK", Value("D")}, {"STAWKAK", amount(20)}, {"WSPOLCZK", amount(2)}};
        asset("0001", 10000, 4000, degressive);  // net 6000.00: 2400 is not below 2000
        asset("0002", 10000, 6000, degressive);  // net 4000.00: 1600 < 2000
        asset("0003", 5000, 1000, {{"STAN", Value("L")}, {"DATAL", d(2024, 6, 10)}},
              {{"W_ZMK", amount(5000)}, {"W_ZMP", amount(5000)}, {"UM_KORK", amount(-1000)}});
        // Degressive at the start of 2024, linear since a document of February.
        asset("0004", 3000, 300, {},
              {{"W_ZWK", amount(600)}, {"UM_ROKUK", amount(330)}, {"UM_JEDNK", amount(50)}, {"RODZAMK", Value("D")},
               {"STAWKAK", amount(30)}});
        document("0004", "ZD", d(2024, 2, 1),
                 {{"RODZAMK", Value("L")}, {"STAWKAK", amount(10)}, {"WSPOLCZK", amount(1)}, {"RODZAMP", Value("L")},
                  {"STAWKAP", amount(10)}, {"WSPOLCZP", amount(1)}});
        add(103, {{"NRINW", Value("0009")}, {"ARCHIWUM", Value("T")}, {"GRUPA", Value("491")},
                  {"DATAL", d(2022, 3, 1)}, {"RODZAMK", Value("L")}});  // archived long ago
    }

    // Every record of a table, deleted ones included unless `live`, field by field.
    Rows rows(int n, bool live = false) { return test::table_rows(n, live); }

    std::map<std::string, std::string> files() { return test::file_contents(parameter_file().parent_path()); }

    // The names of the files whose contents differ from those given (or that are new or gone).
    std::vector<std::string> changed_since(const std::map<std::string, std::string>& before) {
        const auto now = files();
        std::vector<std::string> names;
        for (const auto& [name, bytes] : now)
            if (!before.count(name) || before.at(name) != bytes) names.push_back(name);
        for (const auto& [name, bytes] : before)
            if (!now.count(name)) names.push_back(name);
        return names;
    }

    int shown = 0;
    int kill_after = -1;
    int documents = 0;
};

// The field of the row of an asset (and year, for yearly rows); "(none)" when there is no such live row.
std::string field(const Rows& rows, const std::string& nrinw, const char* name, const char* year = nullptr) {
    for (const auto& r : rows)
        if (!r.count("*") && r.at("NRINW") == nrinw && (!year || r.at("ROK") == year)) return r.at(name);
    return "(none)";
}

TEST_F(YearClose, GuardsRightsAndRefusals) {
    struct Case {
        void (*action)();
        bool bo;
        const char* rm;
        char rights;
        const char* text;
    };
    const char* const kNoRights =
        "Brak uprawnień do wykonania funkcji;Wymagany poziom uprawnień: 0-4 (poziom użytkownika: 5).;"
        "Może ją wykonać administrator lub użytkownik z poziomem uprawnień 0-4.";
    const char* const kApproval =
        "ZATWIERDZENIE PIERWSZEGO BILANSU OTWARCIA;Po zatwierdzeniu BO nie będzie możliwe dopisywanie;i kasowanie "
        "środków trwałych z poziomu Kartoteki;Środków trwałych i WNP, a aktualizacja będzie możliwa;tylko w "
        "ograniczonym zakresie. Zmiana kartoteki będzie;dopuszczalna jedynie poprzez ewidencję dokumentów.;";
    const char* const kVerification =
        "Funkcja weryfikacji danych nalicza dane roczne za bieżący rok;na podstawie dokumentów oraz tabeli odpisów "
        "amortyzacyjnych;;Czy naliczyć dane roczne za rok 2024?";
    const Case cases[] = {
        {&ZAMKNIJROK, false, "2024BZ", '0', "Pierwsze BO nie zatwierdzone;Zamknięcie roku niemożliwe"},
        {&ZAMKNIJROK, true, "202412", '0',
         "Nie utworzono Bilansu Zamknięcia.;Proszę wykonać funkcję Zamknięcie okresu"},
        {&ANULZAMKROK, false, "202501", '0', "Pierwsze BO nie zatwierdzone;Anulowanie zamknięcia roku niemożliwe"},
        {&ANULZAMKROK, true, "202502", '0',
         "Zamknięto przynajmniej jeden okres.;Proszę wykonać funkcję Anulowanie zamknięcia okresu"},
        {&ANULZAMKROK, true, "2024BZ", '0',
         "Zamknięto przynajmniej jeden okres.;Proszę wykonać funkcję Anulowanie zamknięcia okresu"},
        {&ANULZAMKROK, true, "202001", '0', "Brak danych za rok 2019.;Anulowanie zamknięcia roku niemożliwe"},
        {&ZAMKNIJROK, true, "2024BZ", '5', kNoRights},
        {&ANULZAMKROK, true, "202501", '5', kNoRights},
        {&ZAMKNIJBO, false, "202401", '5', kNoRights},
        {&WERYFIROCZ, true, "202401", '5', kNoRights},
        // Refused at the question, by the administrator and by a user with the writing level, as the months.
        {&ZAMKNIJROK, true, "2024BZ", '0', "Zamknięcie roku 2024"},
        {&ANULZAMKROK, true, "202501", '0', "Anulowanie zamknięcia roku 2024"},
        {&ZAMKNIJROK, true, "2024BZ", '4', "Zamknięcie roku 2024"},
        {&ANULZAMKROK, true, "202501", '4', "Anulowanie zamknięcia roku 2024"},
        {&ZAMKNIJBO, false, "202401", '4', kApproval},
        {&WERYFIROCZ, true, "202401", '4', kVerification},
    };
    const auto before = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        startup::current_user().rights = std::string(25, c.rights);
        startup::current_user().number = c.rights == '0' ? " 0" : " 7";
        params[1] = Value(c.bo);
        params[3] = Value(c.rm);
        alerts.clear();
        answers = {1};
        c.action();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], c.text);
        EXPECT_EQ(params[3].text_or(), c.rm);
        EXPECT_EQ(params[1].logical_or(false), c.bo);
        EXPECT_EQ(changed_since(before), std::vector<std::string>{});
    }
}

TEST_F(YearClose, ClosesTheYearThenTheCancellationGivesBack) {
    const Rows cards_before = rows(103), years_before = rows(96, true);
    ZAMKNIJROK();
    EXPECT_EQ(alerts, std::vector<std::string>{"Zamknięcie roku 2024"});
    EXPECT_EQ(params[3].text_or(), "202501");
    const Rows cards = rows(103), years = rows(96);

    struct Expect {
        const char* nrinw;
        const char* archive;
        const char* method;
        const char* factor;
        const char* gross;       // W_BOK = W_PRZESZK of 2025
        const char* brought_in;  // UM_BOK = UM_PRZESZK of 2025
        const char* one_time;
    };
    const Expect expected[] = {
        {"0001", "", "D", "2.00", "10000.00", "4000.00", "0.00"},
        {"0002", "", "L", "1.00", "10000.00", "6000.00", "0.00"},
        {"0003", "T", "L", "1.00", "(none)", "(none)", "(none)"},  // liquidated in 2024: archived, no row
        {"0004", "", "L", "1.00", "3600.00", "630.00", "50.00"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.nrinw);
        EXPECT_EQ(field(cards, e.nrinw, "ARCHIWUM"), e.archive);
        EXPECT_EQ(field(cards, e.nrinw, "RODZAMK"), e.method);
        EXPECT_EQ(field(cards, e.nrinw, "WSPOLCZK"), e.factor);
        for (const char* name : {"W_BOK", "W_PRZESZK"}) EXPECT_EQ(field(years, e.nrinw, name, "2025"), e.gross);
        for (const char* name : {"UM_BOK", "UM_PRZESZK"})
            EXPECT_EQ(field(years, e.nrinw, name, "2025"), e.brought_in);
        EXPECT_EQ(field(years, e.nrinw, "UM_JEDNK", "2025"), e.one_time);
        if (*e.archive != 'T') {
            EXPECT_EQ(field(years, e.nrinw, "RODZAMK", "2025"), e.method);
            EXPECT_EQ(field(years, e.nrinw, "GRUPA", "2025"), "491");
        }
    }
    EXPECT_EQ(field(years, "0001", "UM_BOP", "2025"), "4000.00");
    EXPECT_EQ(field(years, "0001", "RODZAMP", "2025"), "L");
    EXPECT_EQ(field(years, "0009", "ROK", "2025"), "(none)");
    EXPECT_EQ(field(years, "0002", "RODZAMK", "2024"), "D");  // the closed year keeps its values

    alerts.clear();
    ANULZAMKROK();
    EXPECT_EQ(alerts, std::vector<std::string>{"Anulowanie zamknięcia roku 2024"});
    EXPECT_EQ(params[3].text_or(), "2024BZ");
    EXPECT_EQ(rows(103), cards_before);
    EXPECT_EQ(rows(96, true), years_before);
}

// The close walks the cards in the orders of KST.NTX and KSTI.NTX: each with its root holding nothing is said to
// be damaged and rebuilt when the close opens the cards, and the close leaves no card out.
TEST_F(YearClose, IndexesWhoseRootHoldsNothingLeaveNoCardOut) {
    ErrorHandlerScope handler(startup::DEFERROR);
    open(103);
    std::vector<std::string> emptied;
    for (const int order : {1, assets::kCardsByNumber}) {  // KST.NTX (the active cards first), KSTI.NTX
        emptied.push_back(dbf::order_file(order));
        test::empty_index_root(os::to_host(emptied.back()));
    }
    dbf::close_all();
    ZAMKNIJROK();
    const std::vector<std::string> said{"Zamknięcie roku 2024",
                                        "Indeks " + emptied[0] + " był uszkodzony;został odbudowany",
                                        "Indeks " + emptied[1] + " był uszkodzony;został odbudowany"};
    EXPECT_EQ(alerts, said);
    EXPECT_EQ(params[3].text_or(), "202501");
    const Rows cards = rows(103), years = rows(96);
    for (const char* nrinw : {"0001", "0002", "0004"}) {
        EXPECT_EQ(field(cards, nrinw, "ARCHIWUM"), "") << nrinw;
        EXPECT_EQ(field(years, nrinw, "ROK", "2025"), "2025") << nrinw;
    }
    EXPECT_EQ(field(cards, "0003", "ARCHIWUM"), "T");
}

// A document of the new year sets the card's method for it; it also keeps the close from being cancelled, as
// it is booked into the new year's row.
TEST_F(YearClose, NewYearDocumentKeepsItsMethodAndStopsTheCancellation) {
    open(91);
    document("0002", "ZD", d(2025, 1, 15), {{"RODZAMK", Value("N")}, {"STAWKAK", amount(0)}, {"WSPOLCZK", amount(1)},
                                           {"RODZAMP", Value("L")}, {"STAWKAP", amount(10)},
                                           {"WSPOLCZP", amount(1)}});
    dbf::close_all();
    ZAMKNIJROK();
    EXPECT_EQ(field(rows(103), "0002", "RODZAMK"), "N");
    EXPECT_EQ(field(rows(96), "0002", "RODZAMK", "2025"), "L");  // the row holds the method the year began with
    const auto before = files();
    alerts.clear();
    ANULZAMKROK();
    EXPECT_EQ(alerts, (std::vector<std::string>{"Anulowanie zamknięcia roku 2024",
                                                "Istnieją dokumenty z roku 2025.;Anulowanie zamknięcia roku niemożliwe"}));
    EXPECT_EQ(params[3].text_or(), "202501");
    EXPECT_EQ(changed_since(before), std::vector<std::string>{});
}

// A card without its row of the closing year (lost to damage) would open the next year with nothing: the year
// close names it and stops, changing nothing.
TEST_F(YearClose, ACardWithoutItsRowOfTheYearStopsTheClose) {
    open(96);
    dbf::select(dbf::area_of("ROCZ"));
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        if (dbf::get("NRINW").text_or().find("0002") != std::string::npos) {
            ASSERT_TRUE(tables::LOCKREC());
            dbf::delete_record();
            dbf::unlock();
        }
    dbf::close_all();
    const auto before = files();
    ZAMKNIJROK();
    EXPECT_EQ(alerts.back(), "Brak danych rocznych za rok 2024:;0002 Środek 0002;Proszę wykonać Funkcję weryfikacji:;"
                             "\"A Administracja\" > \"8 Funkcje pomocy\" > \"1 Funkcja weryfikacji\"."
                             ";Zamknięcie roku nie zostało wykonane.");
    EXPECT_EQ(params[3].text_or(), "2024BZ");
    EXPECT_EQ(changed_since(before), std::vector<std::string>{});
}

// The cancellation finds no rows of the year before.
TEST_F(YearClose, CancellationWithoutRowsOfTheYearBefore) {
    params[3] = Value("202601");
    const auto before = files();
    ANULZAMKROK();
    EXPECT_EQ(alerts.back(), "Brak danych za rok 2025.;Anulowanie zamknięcia roku niemożliwe");
    EXPECT_EQ(params[3].text_or(), "202601");
    EXPECT_EQ(changed_since(before), std::vector<std::string>{});
}

// With the plan kept, the close offers the next year's plan, and the cancellation deletes that year's plan files
// unless another program holds them.
TEST_F(YearClose, PlanOfferedAndItsFilesDeletedByTheCancellation) {
    params[23] = Value(true);
    std::vector<std::string> generated;  // the period each generation saw
    replace("GENPLAM", [this, &generated](Args) {
        generated.push_back(params[3].text_or());
        return Value(true);
    });
    answers = {2, 2};  // Kontynuuj, TAK
    ZAMKNIJROK();
    EXPECT_EQ(alerts.back(), "Czy wygenerować plan amortyzacji na rok 2025?");
    EXPECT_EQ(generated, std::vector<std::string>{"202501"});

    const std::filesystem::path dir = parameter_file().parent_path();
    for (const char* name : {"\\PLAM2025.DBF", "\\PLAP2025.DBF", "\\PLAM2024.DBF"})
        ASSERT_TRUE(dbf::create(name, {{"STID", 'N', 12, 0}}));
    for (const char* name : {"PLM2025.NTX", "PLND2025.NTX"}) std::ofstream(dir / name) << "index";
    dbf::select(300);
    ASSERT_TRUE(dbf::use("\\PLAP2025.DBF", {true, false, "HELD"}));
    const auto before = files();
    alerts.clear();
    ANULZAMKROK();
    EXPECT_EQ(alerts.back(), "Plan amortyzacji na rok 2025 jest w użyciu.;Anulowanie zamknięcia roku niemożliwe");
    EXPECT_EQ(params[3].text_or(), "202501");
    EXPECT_EQ(changed_since(before), std::vector<std::string>{});

    dbf::close(300);
    ANULZAMKROK();
    EXPECT_EQ(params[3].text_or(), "2024BZ");
    for (const char* name : {"PLAM2025.DBF", "PLAP2025.DBF", "PLM2025.NTX", "PLND2025.NTX"})
        EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
    EXPECT_TRUE(std::filesystem::exists(dir / "PLAM2024.DBF"));
}

class PremiumClose : public YearClose {
  protected:
    void SetUp() override {
        YearClose::SetUp();
        forms_on_terminal();
        open(103);
        open(96);
        // A one-time premium at 50 % of 2024, taken after 7000.00 written off before.
        asset("0005", 10000, 7000, {{"RODZAMK", Value("J")}, {"STAWKAK", amount(50)}},
              {{"UM_ROKUK", amount(1500)}, {"UM_ROKUP", amount(300)}});
        dbf::close_all();
    }
};

TEST_F(PremiumClose, DegressiveChosenStartsFromTheValueBeforeThePremium) {
    // The form: the method (Degresywna proposed), the rate 20, the coefficient 2 as proposed, OK.
    const auto screens = with_keys("Enter\n\"20\"\nEnter\nEnter\nEnter\n", [] { ZAMKNIJROK(); });
    ASSERT_FALSE(screens.empty());
    const std::string& form = screens.front();
    for (const char* shown : {"Środek trwały o numerze 0005", "AMORTYZACJA KSIĘGOWA:", "Degresywna"})
        EXPECT_NE(form.find(shown), std::string::npos) << shown;
    EXPECT_EQ(form.find("AMORTYZACJA PODATKOWA:"), std::string::npos);  // tax is linear
    EXPECT_EQ(params[3].text_or(), "202501");
    const Rows cards = rows(103), years = rows(96);
    EXPECT_EQ(field(cards, "0005", "RODZAMK"), "D");
    EXPECT_EQ(field(cards, "0005", "STAWKAK"), "20.00");
    EXPECT_EQ(field(cards, "0005", "WSPOLCZK"), "2.00");
    EXPECT_EQ(field(years, "0005", "UM_JEDNK", "2025"), "1500.00");
    EXPECT_EQ(field(years, "0005", "UM_PRZESZK", "2025"), "8500.00");

    // January 2025: (10000 - 8500 + 1500) x 40 % / 12.
    AKTUALIZUJ();
    EXPECT_EQ(params[3].text_or(), "202502");
    EXPECT_EQ(field(rows(92), "0005", "WARTOSCK"), "100.00");
}

TEST_F(PremiumClose, EscOnTheFormKeepsTheProposalsAndTheCloseGoesOn) {
    // The rate typed but not left: Esc keeps the proposals (Degresywna, the card's rate, 2).
    with_keys("Enter\n\"20\"\nEsc\n", [] { ZAMKNIJROK(); });
    EXPECT_EQ(params[3].text_or(), "202501");
    const Rows cards = rows(103), years = rows(96);
    EXPECT_EQ(field(cards, "0005", "RODZAMK"), "D");
    EXPECT_EQ(field(cards, "0005", "STAWKAK"), "50.00");
    EXPECT_EQ(field(cards, "0005", "WSPOLCZK"), "2.00");
    EXPECT_EQ(field(years, "0005", "UM_JEDNK", "2025"), "1500.00");
    EXPECT_EQ(field(years, "0005", "UM_PRZESZK", "2025"), "8500.00");
}

TEST_F(YearClose, KilledPartWayLeavesTheTablesAsBefore) {
    const auto open_year = files();
    ZAMKNIJROK();
    const auto closed = files();
    const Rows cards = rows(103), years = rows(96);
    struct Step {
        void (*action)();
        const char* rm;
        const std::map<std::string, std::string>* state;
    };
    for (const Step& step : {Step{&ANULZAMKROK, "202501", &closed}, Step{&ZAMKNIJROK, "2024BZ", &open_year}}) {
        for (int stop : {1, 3, 4}) {
            SCOPED_TRACE(std::string(step.rm) + " " + std::to_string(stop));
            for (const auto& [name, bytes] : *step.state)
                std::ofstream(parameter_file().parent_path() / name, std::ios::binary | std::ios::trunc) << bytes;
            params[3] = Value(step.rm);
            shown = 0;
            kill_after = stop;
            const pid_t child = test::fork_child();
            if (child == 0) {
                step.action();
                test::end_child();
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(test::killed_by(status, SIGKILL));
            kill_after = -1;
            rows(99);  // the next open plays the unit back
            EXPECT_EQ(changed_since(*step.state), std::vector<std::string>{});
        }
    }
    ZAMKNIJROK();
    EXPECT_EQ(rows(103), cards);
    EXPECT_EQ(rows(96), years);
}

TEST_F(YearClose, FirstOpeningBalanceApproval) {
    params[1] = Value(false);
    answers = {1};
    ZAMKNIJBO();
    EXPECT_FALSE(params[1].logical_or(true));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with("ZATWIERDZENIE PIERWSZEGO BILANSU OTWARCIA;"));
    answers = {2};
    ZAMKNIJBO();
    EXPECT_TRUE(params[1].logical_or(false));
}

class Verification : public YearClose {
  protected:
    void SetUp() override {
        YearClose::SetUp();
        for (int n : {91, 92, 96, 103}) {
            open(n);
            clear(n);
        }
    }
    void writeoff(const char* nrinw, const char* rm, double book, double tax) {
        add(92, {{"NRINW", Value(nrinw)}, {"GRUPA", Value("491")}, {"RRRRMM", Value(rm)},
                 {"WARTOSCK", amount(book)}, {"WARTOSCP", amount(tax)}});
    }
};

TEST_F(Verification, RebuildsTheSumsOfTheYear) {
    params[3] = Value("202409");
    params[21] = Value("07");  // the year from July 2024 to June 2025
    asset("0001", 1000, 100, {}, {{"W_ZWK", amount(999)}, {"UM_ROKUK", amount(999)}});
    asset("0002", 2000, 0);
    asset("0003", 500, 0, {}, {{"ROK", Value("2023")}});
    asset("0004", 500, 0, {}, {{"ROK", Value("2023")}});  // no row of the year, but a write-off in it
    const std::pair<const char*, Value> kb[] = {{"WARTOSCK", amount(100)}, {"WARTOSCP", amount(80)},
                                                {"UMORZK", amount(10)}, {"UMORZP", amount(8)}};
    document("0001", "KB", d(2024, 8, 1), {kb[0], kb[1], kb[2], kb[3]});
    document("0001", "PR", d(2024, 6, 30), {{"WARTOSCK", amount(7)}});  // before the year
    document("0001", "ZW", d(2025, 6, 30), {{"WARTOSCK", amount(50)}, {"WARTOSCP", amount(-5)}});
    document("0002", "ZW", d(2024, 7, 1), {{"WARTOSCK", amount(-30)}, {"WARTOSCP", amount(-20)}});
    document("0002", "RO", d(2025, 1, 10), {{"WARTOSCK", amount(1970)}, {"WARTOSCP", amount(1980)},
                                           {"UMORZK", amount(300)}, {"UMORZP", amount(200)}});
    document("0002", "KU", d(2024, 12, 1), {{"UMORZK", amount(4)}, {"UMORZP", amount(3)}});
    document("0003", "PR", d(2024, 9, 1), {{"WARTOSCK", amount(500)}, {"WARTOSCP", amount(500)}});
    document("", "PR", d(2024, 9, 1));  // no inventory number: removed
    writeoff("0001", "202406", 1, 1);   // before the year
    writeoff("0001", "202407", 10, 20);
    writeoff("0001", "202506", 10, 20);
    writeoff("0004", "202408", 5, 5);
    writeoff("", "202408", 5, 5);
    add(96, {{"NRINW", Value("")}, {"ROK", Value("2024")}});
    dbf::close_all();

    answers = {2};
    WERYFIROCZ();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0].substr(alerts[0].rfind(';') + 1), "Czy naliczyć dane roczne za rok 2024?");
    // The rows it added, said in its report.
    EXPECT_EQ(alerts[1], "Dopisano brakujące dane roczne za rok 2024:;0003 Środek 0003: wartości BO z danych za "
                         "rok 2023;0004 Środek 0004: wartości BO z danych za rok 2023");
    const Rows years = rows(96);
    struct Expect {
        const char* nrinw;
        const char* field;
        const char* value;
    };
    const Expect expected[] = {
        {"0001", "W_KBK", "100.00"},  {"0001", "W_KBP", "80.00"},    {"0001", "UM_KORK", "10.00"},
        {"0001", "UM_KORP", "8.00"},  {"0001", "W_ZWK", "50.00"},    {"0001", "W_ZWP", "-5.00"},
        {"0001", "UM_ROKUK", "20.00"}, {"0001", "UM_ROKUP", "40.00"}, {"0002", "W_ZMK", "2000.00"},
        {"0002", "W_ZMP", "2000.00"}, {"0002", "UM_KORK", "-296.00"}, {"0002", "UM_KORP", "-197.00"},
        {"0002", "W_ZWK", "0.00"},    {"0003", "W_ZWK", "500.00"},   {"0003", "RODZAMK", "L"},
        {"0004", "UM_ROKUK", "5.00"}, {"0004", "GRUPA", "491"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(std::string(e.nrinw) + " " + e.field);
        EXPECT_EQ(field(years, e.nrinw, e.field, "2024"), e.value);
    }
    EXPECT_EQ(field(years, "0001", "W_PRZESZK", "2024"), "1000.00");  // untouched
    for (int n : {91, 92, 96}) {
        SCOPED_TRACE(n);
        const Rows all = rows(n);
        EXPECT_FALSE(all.empty());
        for (const Row& r : all) EXPECT_TRUE(!r.at("NRINW").empty() || r.count("*"));
    }
}

// A yearly row of the current year lost to damage, of a card with no document or write-off of the year: the
// close names the card and stops, writing nothing. The verification adds the row again with its opening values
// from what the tables hold: in the first year of work the card's initial value (its opening depreciation is
// held nowhere, and the report says so), in a later year the previous year's closing values. The next close
// then writes the asset off as it would have on the sound row: 98,000.00 at 20 % a year is 1,633.33 a month,
// 98,300.00 is 1,638.33.
TEST_F(Verification, AMissingRowOfTheYearIsAddedWithItsOpeningValues) {
    const struct {
        const char* period;
        bool previous;  // the year before has its row
        const char *gross, *depreciation, *report, *written_off;
    } cases[] = {
        {"202601", false, "98000.00", "0.00", "wartość BO z kartoteki, umorzenie BO do uzupełnienia", "1633.33"},
        {"202701", true, "98300.00", "65333.33", "wartości BO z danych za rok 2026", "1638.33"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period);
        const std::string year = std::string(c.period).substr(0, 4);
        params[3] = Value(c.period);
        params[assets::kStRok] = Value::number(2026, 0);
        std::ofstream(parameter_file()) << c.period << "1";
        for (int n : {91, 92, 96, 103}) {
            open(n);
            clear(n);
        }
        add(103, {{"NRINW", Value("0003")}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("742")},
                  {"NAZWA", Value("Samochód")}, {"STAN", Value(" ")}, {"DATAP", d(2022, 9, 30)},
                  {"WARTOSCP", amount(98000)}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")},
                  {"STAWKAK", amount(20)}, {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)},
                  {"WSPOLCZP", amount(1)}});
        if (c.previous)
            add(96, {{"NRINW", Value("0003")}, {"ROK", Value("2026")}, {"GRUPA", Value("742")},
                     {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}, {"STAWKAK", amount(20)},
                     {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)},
                     {"W_PRZESZK", amount(98000)}, {"W_PRZESZP", amount(98000)}, {"W_ZWK", amount(300)},
                     {"W_ZWP", amount(300)}, {"UM_PRZESZK", amount(45733.33)}, {"UM_PRZESZP", amount(45733.33)},
                     {"UM_ROKUK", amount(19600)}, {"UM_ROKUP", amount(19600)}});
        dbf::close_all();

        const auto before = files();
        alerts.clear();
        AKTUALIZUJ();
        EXPECT_EQ(alerts.back(), "Brak danych rocznych za rok " + year + ":;0003 Samochód;Proszę wykonać Funkcję weryfikacji:;\"A Administracja\" > \"8 Funkcje pomocy\" > \"1 Funkcja weryfikacji\"."
                                 ";Zamknięcie okresu nie zostało wykonane.");
        EXPECT_EQ(params[3].text_or(), c.period);
        EXPECT_EQ(changed_since(before), std::vector<std::string>{});

        alerts.clear();
        answers = {2};
        WERYFIROCZ();
        EXPECT_EQ(alerts.size(), 2u);
        EXPECT_EQ(alerts.back(), "Dopisano brakujące dane roczne za rok " + year + ":;0003 Samochód: " + c.report);
        const Rows years = rows(96);
        for (const char* f : {"W_BOK", "W_PRZESZK", "W_BOP", "W_PRZESZP"})
            EXPECT_EQ(field(years, "0003", f, year.c_str()), c.gross) << f;
        for (const char* f : {"UM_BOK", "UM_PRZESZK", "UM_BOP", "UM_PRZESZP"})
            EXPECT_EQ(field(years, "0003", f, year.c_str()), c.depreciation) << f;
        EXPECT_EQ(field(years, "0003", "RODZAMK", year.c_str()), "L");

        AKTUALIZUJ();
        const Rows writeoffs = rows(92);
        ASSERT_EQ(writeoffs.size(), 1u);
        EXPECT_EQ(writeoffs[0].at("RRRRMM"), c.period);
        EXPECT_EQ(writeoffs[0].at("WARTOSCK"), c.written_off);
        EXPECT_EQ(writeoffs[0].at("WARTOSCP"), c.written_off);
    }
}

}  // namespace
}  // namespace vk::depreciation
