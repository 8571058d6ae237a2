// The card writer, the deletion of an asset's rows and the code readers on real workspace tables, with another
// station's locks.
#include "assets/card_register.h"
#include "assets/validators.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "asset_tables.h"
#include "assets/asset_areas.h"
#include "assets/asset_workspace.h"
#include "assets/code_lookups.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "support/child_process.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::assets {
namespace {

std::string text_of(const Value& v) { return std::string(text::rtrim(v.text_or())); }

using test::amount;
using test::d;
using test::r;

constexpr int kSecondStation = 900;
const std::string kNr = r("7", 11);

class CardWriter : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : kWorkspaceTables) open(n);
        params[1] = Value(false);  // opening balance not approved
        params[27] = Value(false);
        // Another station's lock is given up at once.
        vars().set("PRNTR", Value(0));
        vars().set("PRNTF", Value(0));
    }
    void TearDown() override {
        if (dbf::used(kSecondStation)) dbf::close(kSecondStation);
        AssetTables::TearDown();
    }

    static AssetCard sample() {
        AssetCard c;
        c.nrinw = kNr;
        c.nazwa = "KOPARKA";
        c.grupa = "4910001";
        c.dzial = "PROD";
        c.osoba = "     1";
        c.datan = c.datap = d(2024, 1, 15).date();
        c.rodzamk = c.rodzamp = "L";
        c.stawkak = c.stawkap = 10;
        c.wspolczk = c.wspolczp = 1;
        c.wartoscp = c.w_bok = c.w_przeszk = c.w_bop = c.w_przeszp = 500000;
        c.um_bok = c.um_przeszk = c.um_bop = c.um_przeszp = 12345;
        c.sezon = std::string(12, ' ');
        c.sezonam = " ";
        c.stan = " ";
        return c;
    }
    // The card added as the register adds it.
    bool add_card(const AssetCard& c) {
        const bool ok = assets::add_card(c);
        dbf::select(103);
        dbf::commit();
        dbf::unlock();
        return ok;
    }
    // The card current and locked, as the register's update finds it.
    void lock_card() {
        dbf::select(103);
        dbf::set_order(6);
        ASSERT_TRUE(dbf::seek(Value(kNr)));
        ASSERT_TRUE(dbf::rlock());
    }
    bool update(const AssetCard& c, int screen) {
        lock_card();
        const bool ok = write_card("A", c, screen);
        dbf::select(103);
        dbf::commit();
        dbf::unlock();
        return ok;
    }
    static Value year_field(const char* field) {
        dbf::AreaScope a(96);
        dbf::set_order(1);
        if (!dbf::seek(Value(kNr + "2024"))) return Value();
        return dbf::get(field);
    }
    static Value card_field(const char* field) {
        dbf::AreaScope a(103);
        dbf::set_order(6);
        if (!dbf::seek(Value(kNr))) return Value();
        return dbf::get(field);
    }
    // Another station holds a lock on the first row of the table whose key begins with the number.
    void hold_elsewhere(int table, bool whole_table = false, int skip = 0) {
        std::string path;
        {
            dbf::AreaScope t(table);
            const std::string host = dbf::table_path();
            path = "\\" + host.substr(host.rfind('/') + 1);
        }
        dbf::AreaScope a(kSecondStation);
        ASSERT_TRUE(dbf::use(path, {.exclusive = false, .read_only = false, .alias = "OTHER"}));
        if (whole_table) {
            ASSERT_TRUE(dbf::flock());
            return;
        }
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            if (dbf::get("NRINW").text_or() == kNr && skip-- == 0) break;
        ASSERT_FALSE(dbf::eof());
        ASSERT_TRUE(dbf::rlock());
    }
    static int rows_of(int table) {
        dbf::AreaScope a(table);
        int n = 0;
        const int order = dbf::order();
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) n += dbf::get("NRINW").text_or() == kNr;
        dbf::set_order(order);
        return n;
    }
};

// Another station in a child process with its own opens of the tables: it locks the card of `nr`, says so
// through `ready`, waits for `go`, then renames the card through the card writer; exit status 0 when written.
pid_t other_station(const std::string& nr, const std::string& name, int ready, int go) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    for (int n : kWorkspaceTables)
        if (!tables::KORAOPEN(n, {}, "AP")) ::_exit(2);
    dbf::select(103);
    dbf::set_order(6);
    if (!dbf::seek(Value(nr)) || !tables::LOCKREC()) ::_exit(3);
    char c = 1;
    if (::write(ready, &c, 1) != 1 || ::read(go, &c, 1) != 1) ::_exit(4);
    AssetCard card;
    card.nazwa = name;
    card.grupa = dbf::get("GRUPA").text_or();
    const bool written = write_card("A", card, 1);
    dbf::select(103);
    dbf::commit();
    dbf::unlock();
    ::_exit(written ? 0 : 1);
}

class TwoStations : public CardWriter {
  protected:
    void SetUp() override {
        CardWriter::SetUp();
        ASSERT_TRUE(add_card(sample()));
        AssetCard second = sample();
        second.nrinw = kOther;
        ASSERT_TRUE(add_card(second));
        // The other station opens the tables itself: nothing of this process's opens is shared with it.
        dbf::close_all();
        ASSERT_EQ(::pipe(ready_), 0);
        ASSERT_EQ(::pipe(go_), 0);
    }
    void TearDown() override {
        for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) ::close(fd);
        CardWriter::TearDown();
    }
    pid_t start(const std::string& nr, const std::string& name) {
        const pid_t pid = other_station(nr, name, ready_[1], go_[0]);
        for (int n : kWorkspaceTables) open(n);
        char c = 0;
        EXPECT_EQ(::read(ready_[0], &c, 1), 1);
        return pid;
    }
    void let_go() {
        const char c = 1;
        EXPECT_EQ(::write(go_[1], &c, 1), 1);
    }
    static int finished(pid_t pid) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string name_of(const std::string& nr) {
        dbf::AreaScope a(103);
        dbf::set_order(6);
        if (!dbf::seek(Value(nr))) return "";
        return text_of(dbf::get("NAZWA"));
    }

    const std::string kOther = r("8", 11);
    int ready_[2] = {-1, -1}, go_[2] = {-1, -1};
};

TEST_F(TwoStations, UpdatesOfDifferentCardsBothStay) {
    const pid_t other = start(kNr, "ZMIENIONA GDZIE INDZIEJ");
    // Both cards are locked at once; each station writes its own.
    dbf::select(103);
    dbf::set_order(6);
    ASSERT_TRUE(dbf::seek(Value(kOther)));
    ASSERT_TRUE(tables::LOCKREC(true, true));
    AssetCard mine = sample();
    mine.nazwa = "ZMIENIONA TUTAJ";
    let_go();
    EXPECT_TRUE(write_card("A", mine, 1));
    dbf::select(103);
    dbf::commit();
    dbf::unlock();
    EXPECT_EQ(finished(other), 0);
    EXPECT_EQ(name_of(kNr), "ZMIENIONA GDZIE INDZIEJ");
    EXPECT_EQ(name_of(kOther), "ZMIENIONA TUTAJ");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(TwoStations, TheSameCardGivesTheLockMessage) {
    vars().set("PRNTR", Value(0.5));
    answers = {2};  // "Rezygnacja" when the wait runs out
    const pid_t other = start(kNr, "ZMIENIONA GDZIE INDZIEJ");
    dbf::select(103);
    dbf::set_order(6);
    ASSERT_TRUE(dbf::seek(Value(kNr)));
    EXPECT_FALSE(tables::LOCKREC(true, true));  // as the register's update asks for the card
    EXPECT_EQ(alerts, (std::vector<std::string>{"UWAGA!;Rekord chwilowo niedostępny"}));
    let_go();
    EXPECT_EQ(finished(other), 0);
    EXPECT_EQ(name_of(kNr), "ZMIENIONA GDZIE INDZIEJ");
}

// A new card whose wait for the card table's append lock (held by another station) gives up is refused aloud.
TEST_F(CardWriter, ANewCardGivenUpAtTheAppendLockIsRefusedAloud) {
    dbf::close_all();
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        char c = tables::KORAOPEN(103, {}, "AP") && (dbf::select(103), dbf::hold_append()) ? 1 : 0;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    const bool held = ::read(ready[0], &c, 1) == 1 && c == 1;
    for (int n : kWorkspaceTables) open(n);
    const bool added = held && add_card(sample());
    (void)!::write(done[1], &c, 1);
    ::waitpid(other, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
    ASSERT_TRUE(held);
    EXPECT_FALSE(added);
    EXPECT_EQ(rows_of(103), 0);
    EXPECT_EQ(alerts, (std::vector<std::string>{"Zapisanie danych chwilowo niemożliwe"}));
}

// A card write cut short (the station killed inside the unit) is played back when the workspace opens next.
TEST_F(CardWriter, AnAbandonedCardWriteIsPlayedBackWhenTheWorkspaceOpens) {
    ASSERT_TRUE(add_card(sample()));
    dbf::close_all();
    const pid_t child = ::fork();
    if (child == 0) {
        for (int n : kWorkspaceTables)
            if (!tables::KORAOPEN(n, {}, "AP")) ::_exit(2);
        const std::vector<int> areas{103, 96};
        auto unit = tables::WriteJournal::begin({areas, {}});
        if (!unit) ::_exit(3);
        dbf::select(103);
        dbf::set_order(6);
        if (!dbf::seek(Value(kNr)) || !dbf::rlock()) ::_exit(4);
        dbf::put("NAZWA", Value("POŁOWA ZMIANY"));
        dbf::commit();
        ::_exit(0);  // killed before the yearly row and the end of the unit
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(UST_EWIST());
    EXPECT_EQ(card_field("NAZWA").text_or().substr(0, 7), "KOPARKA");
}

// A new card's append and its write are one unit: the program killed between them leaves no blank card.
TEST_F(CardWriter, ACardAddKilledAfterItsAppendLeavesNoBlankCard) {
    ASSERT_TRUE(add_card(sample()));
    auto blank_cards = [] {
        dbf::AreaScope a(103);
        dbf::set_order(0);
        int n = 0;
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            n += !dbf::deleted() && text::rtrim(dbf::get("NRINW").text_or()).empty();
        return n;
    };
    const uint32_t records = [] {
        dbf::AreaScope a(103);
        return dbf::lastrec();
    }();
    dbf::close_all();
    const pid_t child = ::fork();
    if (child == 0) {
        for (int n : kWorkspaceTables)
            if (!tables::KORAOPEN(n, {}, "AP")) ::_exit(2);
        set_card_append_hook([] {
            dbf::AreaScope a(103);
            dbf::commit();  // the blank record is in the file
            ::kill(::getpid(), SIGKILL);
        });
        AssetCard c = sample();
        c.nrinw = r("8", 11);
        assets::add_card(c);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    ASSERT_TRUE(UST_EWIST());
    {
        dbf::AreaScope a(103);
        EXPECT_EQ(dbf::lastrec(), records + 1);  // appended by the unit: kept, blanked and deleted
    }
    EXPECT_EQ(blank_cards(), 0);
    EXPECT_EQ(card_field("NAZWA").text_or().substr(0, 7), "KOPARKA");
}

// A card written to a full disk (here a file-size limit the tables may not grow past) gets the unit's message,
// not the fatal error screen; the tables stay as they were and the program goes on.
TEST_F(CardWriter, ACardWriteOnAFullDiskGetsTheUnitsMessage) {
    // Enough cards that the card table is the largest file: it alone cannot grow.
    for (int i = 100; i < 160; ++i)
        add(103, {{"NRINW", Value(r(std::to_string(i), 11))}, {"ARCHIWUM", Value(" ")}, {"NAZWA", Value("KARTA")}});
    const std::filesystem::path table = [] {
        dbf::AreaScope a(103);
        return std::filesystem::path(dbf::table_path());
    }();
    const uint32_t records = [] {
        dbf::AreaScope a(103);
        return dbf::lastrec();
    }();
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = std::filesystem::file_size(table);
    setrlimit(RLIMIT_FSIZE, &limited);
    bool added = true;
    const bool ran = [&] {
        try {
            added = add_card(sample());
            return true;
        } catch (...) {
            return false;
        }
    }();
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(ran) << "the write ended in the fatal error path";
    EXPECT_FALSE(added);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts.back().rfind("Nie udało się zapisać zmian na dysk.;", 0), 0u) << alerts.back();
    // The file size limit that stands in for the full disk here is named as what it is.
    EXPECT_NE(alerts.back().find("Przekroczony dopuszczalny rozmiar pliku"), std::string::npos) << alerts.back();
    // Played back now, or (tables held exclusively) when they are opened next.
    ASSERT_TRUE(UST_EWIST());
    dbf::AreaScope a(103);
    EXPECT_LE(dbf::lastrec(), records + 1);
    dbf::set_order(kCardsByNumber);
    EXPECT_FALSE(dbf::seek(Value(kNr)));
}

TEST_F(CardWriter, NewCardGetsItsYearlyRowWithOpeningValues) {
    ASSERT_TRUE(add_card(sample()));
    EXPECT_EQ(card_field("NAZWA").text_or().substr(0, 7), "KOPARKA");
    EXPECT_EQ(card_field("GRUPA").text_or(), "4910001");
    EXPECT_EQ(card_field("DZIAL").text_or(), "PROD  ");
    EXPECT_EQ(card_field("WARTOSCP").num(), 5000.00);
    EXPECT_EQ(year_field("GRUPA").text_or(), "4910001");
    for (const char* f : {"W_BOK", "W_PRZESZK", "W_BOP", "W_PRZESZP"}) EXPECT_EQ(year_field(f).num(), 5000.00) << f;
    for (const char* f : {"UM_BOK", "UM_PRZESZK", "UM_BOP", "UM_PRZESZP"}) EXPECT_EQ(year_field(f).num(), 123.45) << f;
    EXPECT_EQ(year_field("STAWKAK").num(), 10);

    // A receipt document's card books the values received as increases of the year.
    clear(96);
    AssetCard receipt = sample();
    receipt.nrinw = r("8", 11);
    dbf::select(103);
    ASSERT_TRUE(dbf::append());
    ASSERT_TRUE(write_card("D", receipt, 1, true));
    dbf::AreaScope a(96);
    dbf::set_order(1);
    ASSERT_TRUE(dbf::seek(Value(r("8", 11) + "2024")));
    EXPECT_EQ(dbf::get("W_ZWK").num(), 5000.00);
    EXPECT_EQ(dbf::get("W_BOK").num(), 0);
}

TEST_F(CardWriter, UpdateWritesTheFieldsOfItsScreenAndOpeningValuesOnlyBeforeTheBalance) {
    ASSERT_TRUE(add_card(sample()));
    AssetCard c = sample();
    c.nazwa = "KOPARKA GĄSIENICOWA";
    c.sezon = "NN          ";
    c.stawkak = 20;
    c.w_przeszk = c.w_bok = 600000;
    c.w_przeszp = c.w_bop = 700000;
    c.producent = "FAMUR";
    ASSERT_TRUE(update(c, 1));
    EXPECT_EQ(card_field("SEZON").text_or(), "NN          ");
    EXPECT_EQ(card_field("STAWKAK").num(), 20);
    EXPECT_EQ(year_field("W_BOK").num(), 6000.00);
    EXPECT_EQ(year_field("W_BOP").num(), 5000.00);  // the tax side is screen 2's
    EXPECT_EQ(card_field("PRODUCENT").text_or(), std::string(30, ' '));  // screen 3's

    ASSERT_TRUE(update(c, 2));
    EXPECT_EQ(year_field("W_BOP").num(), 7000.00);
    ASSERT_TRUE(update(c, 3));
    EXPECT_EQ(card_field("PRODUCENT").text_or().substr(0, 5), "FAMUR");

    // After the opening balance: methods, opening values, department and dates stay; the season changes while
    // no period of the year is closed.
    params[1] = Value(true);
    params[23] = Value(false);
    params[3] = Value("202401");
    AssetCard later = c;
    later.stawkak = 33;
    later.w_przeszk = later.w_bok = 1;
    later.dzial = "BIURO";
    later.sezon = "N           ";
    ASSERT_TRUE(update(later, 1));
    EXPECT_EQ(card_field("SEZON").text_or(), "N           ");
    EXPECT_EQ(card_field("STAWKAK").num(), 20);
    EXPECT_EQ(year_field("W_BOK").num(), 6000.00);
    EXPECT_EQ(card_field("DZIAL").text_or(), "PROD  ");

    // January and February closed: the season stays, and the user is told why.
    params[3] = Value("202403");
    later.sezon = "            ";
    alerts.clear();
    EXPECT_FALSE(update(later, 1));
    EXPECT_EQ(alerts, std::vector<std::string>{kSeasonFixed});
    EXPECT_EQ(card_field("SEZON").text_or(), "N           ");
}

TEST_F(CardWriter, YearlyRowLockedElsewhereWritesNothing) {
    ASSERT_TRUE(add_card(sample()));
    hold_elsewhere(96);
    AssetCard c = sample();
    c.nazwa = "ZMIENIONA";
    c.w_przeszk = 1;
    EXPECT_FALSE(update(c, 1));
    EXPECT_EQ(card_field("NAZWA").text_or().substr(0, 7), "KOPARKA");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("danych rocznych"), std::string::npos);

    // A new card whose yearly row cannot be added (the yearly table held whole elsewhere) leaves no card behind.
    // A typed number already in use is given the next free one, so the row would be a new one.
    AssetCard fresh = sample();
    fresh.nrinw = kNr;
    hold_elsewhere(96, true);
    alerts.clear();
    dbf::select(103);
    const uint32_t before = rows_of(103);
    EXPECT_FALSE(add_card(fresh));
    EXPECT_EQ(rows_of(103), static_cast<int>(before));
}

// After the opening balance an update finds the card's yearly row lost to damage: it makes no empty row (the
// closes would book nothing on it) and changes nothing, naming the verification that rebuilds the row.
TEST_F(CardWriter, AnUpdateAfterTheBalanceMakesNoRowInPlaceOfALostOne) {
    ASSERT_TRUE(add_card(sample()));
    {
        dbf::AreaScope a(96);
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(Value(kNr + "2024")));
        ASSERT_TRUE(dbf::rlock());
        dbf::delete_record();
        dbf::commit();
        dbf::unlock();
    }
    params[1] = Value(true);
    params[23] = Value(false);
    AssetCard c = sample();
    c.nazwa = "ZMIENIONA";
    EXPECT_FALSE(update(c, 1));
    EXPECT_EQ(year_field("ROK").text_or("(none)"), "(none)");
    EXPECT_EQ(card_field("NAZWA").text_or().substr(0, 7), "KOPARKA");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "Brak danych rocznych środka trwałego za rok 2024.;Proszę wykonać Funkcję weryfikacji:;\"A Administracja\" > \"8 Funkcje pomocy\" > \"1 Funkcja weryfikacji\"."
                         ";Zmiany karty nie zostały zapisane.");
}

TEST_F(CardWriter, GroupChangeRewritesWriteOffAndYearlyRows) {
    ASSERT_TRUE(add_card(sample()));
    add(92, {{"NRINW", Value(kNr)}, {"GRUPA", Value("4910001")}, {"RRRRMM", Value("202401")}});
    add(92, {{"NRINW", Value(kNr)}, {"GRUPA", Value("4910001")}, {"RRRRMM", Value("202302")}});
    add(96, {{"NRINW", Value(kNr)}, {"GRUPA", Value("4910001")}, {"ROK", Value("2023")}});
    AssetCard c = sample();
    c.grupa = "8030001";

    // The yearly row of another year held elsewhere: the group stays in all three tables.
    hold_elsewhere(96, false, 1);
    EXPECT_TRUE(update(c, 1));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Grupa nie mogła być zmieniona;w tabeli danych rocznych"}));
    EXPECT_EQ(card_field("GRUPA").text_or(), "4910001");
    EXPECT_EQ(year_field("GRUPA").text_or(), "4910001");
    dbf::close(kSecondStation);
    alerts.clear();

    hold_elsewhere(92, true);
    EXPECT_TRUE(update(c, 1));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Grupa nie mogła być zmieniona;w tabeli amortyzacji",
                                                "Grupa nie mogła być zmieniona;w tabeli danych rocznych"}));
    EXPECT_EQ(card_field("GRUPA").text_or(), "4910001");
    dbf::close(kSecondStation);

    ASSERT_TRUE(update(c, 1));
    EXPECT_EQ(card_field("GRUPA").text_or(), "8030001");
    for (int table : {92, 96}) {
        dbf::AreaScope a(table);
        dbf::set_order(0);
        int rows = 0;
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1), ++rows)
            EXPECT_EQ(dbf::get("GRUPA").text_or(), "8030001") << table;
        EXPECT_GT(rows, 0) << table;
    }
}

TEST_F(CardWriter, DeletionLocksEveryRowFirst) {
    ASSERT_TRUE(add_card(sample()));
    add(93, {{"NRINW", Value(kNr)}, {"DATAOD", d(2024, 1, 1)}});
    add(91, {{"NRINW", Value(kNr)}, {"TYPDOK", Value("PT")}, {"DATADOK", d(2024, 1, 15)}});
    add(92, {{"NRINW", Value(kNr)}, {"RRRRMM", Value("202401")}});
    for (int held : {93, 91, 92, 96}) {
        SCOPED_TRACE(held);
        alerts.clear();
        hold_elsewhere(held);
        EXPECT_FALSE(delete_card_rows(kNr));
        EXPECT_EQ(alerts.size(), 1u);
        for (int table : {93, 91, 92, 96}) EXPECT_EQ(rows_of(table), 1) << table;
        dbf::close(kSecondStation);
    }
    EXPECT_TRUE(delete_card_rows(kNr));
    for (int table : {93, 91, 92, 96}) EXPECT_EQ(rows_of(table), 0) << table;
}

TEST_F(CardWriter, CodeReadersShowNamesAndQuestionMarks) {
    add(98, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}, {"KONTO", Value("501")}});
    add(97, {{"NREWID", Value("     1")}, {"NAZWISKO", Value("Nowak Jan")}});
    add(104, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Koparki")}});
    add(99, {{"TYPDOK", Value("PT")}, {"RODZAJ", Value("01")}, {"NAZWA", Value("Przyjęcie")}});
    EXPECT_EQ(CZYTAJKOD(0, "PROD"), "Produkcja" + std::string(11, ' '));
    EXPECT_EQ(CZYTAJKOD(0, "XYZ"), "?" + std::string(19, ' '));
    EXPECT_EQ(CZYTAJKOD(0, "XYZ", 5), "?    ");
    EXPECT_EQ(CZYTAJKOD(0, "PRO"), "?" + std::string(19, ' '));  // the code is matched exactly
    EXPECT_EQ(CZYTAJKONTO(0, "PROD"), "501" + std::string(10, ' '));
    EXPECT_EQ(CZYTAJOS("     1", 9), "Nowak Jan");
    EXPECT_EQ(CZYTAJOS("     2").size(), 47u);
    EXPECT_EQ(CZYTAJGRUPE("4910001", 7), "Koparki");
    EXPECT_EQ(CZYTAJTYPD("PT01").substr(0, 4), "Przy");
    EXPECT_EQ(CZYTAJTYPD("XX01"), "?" + std::string(19, ' '));
}

TEST_F(CardWriter, BufferRoundTripAndStatusLine) {
    AssetCard c = sample();
    c.document[1] = Value("PT/1");
    const Value slots = c.to_value();
    ASSERT_EQ(slots.size(), 46u);
    EXPECT_EQ(slots.at(2).text_or(), kNr);
    EXPECT_EQ(slots.at(30).num(), 5000.00);
    const AssetCard back = AssetCard::from_value(slots);
    EXPECT_EQ(back.w_przeszk, 500000);
    EXPECT_EQ(back.document[1].text_or(), "PT/1");

    EXPECT_EQ(next_screen(1, true), 2);
    EXPECT_EQ(next_screen(1, false), 3);
    EXPECT_EQ(next_screen(3, false), 1);
    EXPECT_EQ(TEXT_SORT(3, '.'), "kolejność: nazwa" + std::string(20, '.'));
    EXPECT_EQ(TEXTSTAN("Z", ' '), "Stan: Zlikwidowany     ");
    EXPECT_EQ(TEXTRM(), "(BO 2024)");
    params[1] = Value(true);
    EXPECT_EQ(TEXTRM(), "(2024/03)");

    // The kept values of a new card carry into the next one, with a fresh number.
    params[27] = Value(true);
    keep_card_values(c);
    const AssetCard next = prepare_card("D");
    EXPECT_EQ(next.grupa, "4910001");
    EXPECT_EQ(next.w_przeszk, 500000);
    EXPECT_NE(next.nrinw, kNr + "x");
    forget_kept_values();
}

TEST_F(CardWriter, DepartmentRestrictionKeepsActiveCardsOfTheDepartment) {
    const struct {
        const char *nr, *archive, *name, *department;
    } cards[] = {{"1", " ", "WIERTARKA", "PROD1"}, {"2", " ", "BIURKO", "ADM"}, {"3", "T", "TOKARKA", "PROD"},
                 {"4", " ", "FREZARKA", "PROD"},   {"5", " ", "ZSZYWACZ", "PR'OD"}};
    for (const auto& c : cards)
        add(103, {{"NRINW", Value(r(c.nr, 11))}, {"ARCHIWUM", Value(c.archive)}, {"NAZWA", Value(c.name)},
                  {"DZIAL", Value(c.department)}});
    auto listed = [] {
        std::vector<std::string> names;
        dbf::AreaScope a(103);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            names.emplace_back(text_of(dbf::get("NAZWA")));
        return names;
    };
    dbf::select(103);
    ASSERT_TRUE(restrict_to_department("PROD  ", 3));
    EXPECT_EQ(listed(), (std::vector<std::string>{"FREZARKA", "WIERTARKA"}));
    // Another order under the restriction: the same cards in number order.
    drop_department_restriction(3);
    ASSERT_TRUE(restrict_to_department("PROD", 1));
    EXPECT_EQ(listed(), (std::vector<std::string>{"WIERTARKA", "FREZARKA"}));
    drop_department_restriction(1);
    // A code holding a quote is only data.
    ASSERT_TRUE(restrict_to_department("PR'OD", 3));
    EXPECT_EQ(listed(), (std::vector<std::string>{"ZSZYWACZ"}));
    drop_department_restriction(1);
    dbf::AreaScope a(103);
    EXPECT_EQ(dbf::order_count(), 7);
    EXPECT_EQ(dbf::order(), 1);
    EXPECT_EQ(listed().size(), 5u);  // every card again, liquidated too in natural order of the first index
}

}  // namespace
}  // namespace vk::assets
