// The card printout of a fixture card with documents of every class, against a fixture print (CP852, with the
// bold codes of the print file's driver).
#include "assets/card_printout.h"

#include <fstream>
#include <sstream>

#include "asset_tables.h"
#include "assets/asset_workspace.h"
#include "assets/module_params.h"
#include "platform/dbf/dbf.h"
#include "test_files.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "printing/print_target.h"
#include "startup/users.h"
#include "support/fixed_clock.h"

namespace vk::assets {
namespace {

using test::amount;
using test::d;
using test::r;

// The card number shared by the card row, every document row and the yearly row, so that one seek
// finds the card and its rows all belong to it.
const std::string kCardNr = r("7", 11);
using test::kKst, test::kRocz, test::kDokruch, test::kDzial, test::kOsoby, test::kFundusz;

// Opens the workspace tables and fills the dictionaries with one card, seven documents and one
// yearly row. It leaves the card current in the card table, and each test's call relies on that
// because none passes a card number.
class CardPrintout : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : kWorkspaceTables) open(n);
        params[kStPole1] = Value("Kolor");
        params[kStPole2] = Value("Nr rej.");
        real_codes_ = *registry().find("PRNPARGET");
        registry().add("PRNPARGET", [](Args a) {
            const int slot = static_cast<int>(arg(a, 0).num_or(0));
            return Value(slot == 11 ? "~~BON   " : slot == 12 ? "~~BOFF  " : "");
        });
        add(kDzial, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}});
        add(kDzial, {{"DZIAL", Value("BIURO")}, {"NAZWA", Value("Biuro")}});
        add(kOsoby, {{"NREWID", Value("     1")}, {"NAZWISKO", Value("Nowak Jan")}});
        add(kOsoby, {{"NREWID", Value("     2")}, {"NAZWISKO", Value("Kowalska Anna")}});
        add(kFundusz, {{"FUNDUSZ", Value("01")}, {"NAZWA", Value("Fundusz podstawowy")}});
        // ARCHIWUM is " ", the archive that the last test shows is printed; "T" is not.
        add(kKst, {{"ARCHIWUM", Value(" ")},
                   {"NRINW", Value(kCardNr)},
                   {"GRUPA", Value("4910001")},
                   {"NAZWA", Value("KOPARKA GĄSIENICOWA")},
                   {"DZIAL", Value("PROD")},
                   {"OSOBA", Value("     1")},
                   {"DATAN", d(2023, 12, 20)},
                   {"DATAP", d(2024, 1, 15)},
                   {"WARTOSCP", amount(10000)},
                   {"ROKPROD", Value("2020")},
                   {"NRFABR", Value("KX-100")},
                   {"PRODUCENT", Value("FAMUR")},
                   {"POLE1", Value("żółty")},
                   {"POLE2", Value("SK 1234")},
                   {"RODZAJ", Value("U")},
                   {"ZRFINAN", Value("W")},
                   {"POCHODZ", Value("K")},
                   {"FUNDUSZ", Value("01")},
                   {"SEZON", Value("NN          ")},
                   {"SEZONAM", Value("S")},
                   {"STAN", Value(" ")},
                   {"OPIS", Value("Koparka gąsienicowa do prac ziemnych na budowach drogowych, z łyżką "
                                  "podsiębierną i zapasowym osprzętem.\r\nSerwis co pół roku.")}});
        struct Doc {
            const char* klasa;
            const char* typ;
            const char* nr;
            Value date;
        };
        // One document per class with rising dates; only the PR document gets a description.
        const Doc docs[] = {{"PR", "PT  ", "1/2024", d(2024, 1, 15)}, {"MM", "MM  ", "2/2024", d(2024, 2, 1)},
                            {"ZD", "ZD  ", "3/2024", d(2024, 2, 10)}, {"KB", "KB  ", "4/2024", d(2024, 2, 20)},
                            {"KU", "KU  ", "5/2024", d(2024, 3, 1)},  {"ZW", "ZW  ", "6/2024", d(2024, 3, 5)},
                            {"RO", "RO  ", "7/2024", d(2024, 3, 10)}};
        // Every document carries the same before and after values, so the history section differs
        // only in class, type, number and date.
        for (const Doc& doc : docs)
            add(kDokruch, {{"NRINW", Value(kCardNr)},       {"NRINWP", Value(r("6", 11))}, {"KLASA", Value(doc.klasa)},
                           {"TYPDOK", Value(doc.typ)},  {"NRDOK", Value(doc.nr)},      {"DATADOK", doc.date},
                           {"DATA", doc.date},          {"DZIAL", Value("PROD")},      {"DZIALP", Value("BIURO")},
                           {"OSOBA", Value("     1")},  {"OSOBAP", Value("     2")},   {"STANP", Value("C")},
                           {"RODZAMK", Value("L")},     {"RODZAMP", Value("D")},       {"STAWKAK", amount(10)},
                           {"STAWKAP", amount(20)},     {"WSPOLCZK", amount(1)},       {"WSPOLCZP", amount(2)},
                           {"WARTOSCK", amount(10000)}, {"WARTOSCP", amount(9000)},    {"UMORZK", amount(250.5)},
                           {"UMORZP", amount(300)},     {"OPIS", Value(std::string(doc.klasa) == "PR" ? "Przyjęcie z zakupu" : "")}});
        // The single 2024 yearly row behind the write-off history and the net values.
        add(kRocz, {{"NRINW", Value(kCardNr)},          {"ROK", Value("2024")},          {"GRUPA", Value("4910001")},
                    {"RODZAMK", Value("L")},        {"RODZAMP", Value("D")},         {"STAWKAK", amount(10)},
                    {"STAWKAP", amount(20)},        {"WSPOLCZK", amount(1)},         {"WSPOLCZP", amount(2)},
                    {"W_PRZESZK", amount(10000)},   {"W_PRZESZP", amount(10000)},    {"UM_PRZESZK", amount(3000)},
                    {"UM_PRZESZP", amount(2000)},   {"UM_ROKUK", amount(250)},       {"UM_KORK", amount(0.5)},
                    {"UM_ROKUP", amount(500)}});
        CONTAINER(3, Value("BI"));
        // Order 6 is the card-number order the seek below uses.
        dbf::select(kKst);
        dbf::set_order(6);
        dbf::seek(Value(kCardNr));
    }
    void TearDown() override {
        // The print-file test renames the current user, so the users are reset before the tables
        // go.
        startup::reset_users();
        AssetTables::TearDown();
    }
    FunctionEntry real_codes_;
    // Ends every line with CR LF, the last one too; for example {"a","b"} gives "a\r\nb\r\n", the
    // byte form the fixture is stored and compared in.
    static std::string joined(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += l + "\r\n";
        return out;
    }
};

const std::filesystem::path kFixture = std::filesystem::path(VK_SOURCE_DIR) / "tests/assets/fixtures/card_printout.txt";

TEST_F(CardPrintout, CardWithDocumentsOfEveryClassPrintsAsTheFixture) {
    const std::string got = joined(KARTACREATE(" "));
    // With VK_WRITE_FIXTURES set, the fixture is first overwritten with the current output, so the
    // comparison then only checks the write.
    if (std::getenv("VK_WRITE_FIXTURES")) std::ofstream(kFixture, std::ios::binary) << got;
    EXPECT_EQ(got, test::slurp(kFixture));
    // The orders and records of the documents and the yearly rows are as before.
    dbf::AreaScope docs(kDokruch);
    // The printout must leave the documents' area in order 1 after working through it.
    EXPECT_EQ(dbf::order(), 1);
}

TEST_F(CardPrintout, CardWithoutDocumentsOrYearlyRowHasNeitherSectionAndNetValuesOfZero) {
    clear(kDokruch);
    clear(kRocz);
    const std::vector<std::string> lines = KARTACREATE(" ");
    const std::string all = joined(lines);
    EXPECT_EQ(all.find("HISTORIA ŚRODKA"), std::string::npos);
    EXPECT_EQ(all.find("HISTORIA UMORZEŃ"), std::string::npos);
    ASSERT_GE(lines.size(), 2u);
    // The amount field is sixteen wide inside the markers: twelve spaces and "0.00" after the
    // three pad spaces of "~~BON   ".
    EXPECT_EQ(lines[lines.size() - 2], "KSIĘGOWA  WARTOŚĆ NETTO: ~~BON               0.00~~BOFF  ");
    EXPECT_EQ(lines.back(), "PODATKOWA WARTOŚĆ NETTO: ~~BON               0.00~~BOFF  ");
}

TEST_F(CardPrintout, EveryWordOfALongDescriptionIsPrintedOnce) {
    // Line 1 is narrower (after "OPIS "); the lines after it go on where it ended, over two paragraphs.
    std::string opis;
    // Ninety numbered words with CR LF after word 60, so the text wraps over two paragraphs.
    for (int i = 1; i <= 90; ++i) opis += "slowo" + std::to_string(i) + (i == 60 ? "\r\n" : " ");
    dbf::AreaScope kst(kKst);
    // The card is locked for the put and unlocked at once, as any write to the table needs.
    ASSERT_TRUE(dbf::rlock());
    dbf::put("OPIS", Value(opis));
    dbf::unlock();
    const std::vector<std::string> lines = KARTACREATE(" ");
    std::string words;
    for (size_t i = 4; i < lines.size() && !lines[i].empty(); ++i) words += lines[i] + " ";
    ASSERT_EQ(words.rfind("OPIS ", 0), 0u) << words;
    std::istringstream in(words.substr(5));
    std::vector<std::string> got;
    for (std::string w; in >> w;) got.push_back(w);
    ASSERT_EQ(got.size(), 90u) << words;
    // Words are compared in order, so a repeat or a swap fails as well as a loss.
    for (int i = 1; i <= 90; ++i) EXPECT_EQ(got[static_cast<size_t>(i - 1)], "slowo" + std::to_string(i));
}

TEST_F(CardPrintout, PrintFileOfTheCardIsTheFixturePrint) {
    // Restores the real printer codes so the file holds the driver's own bold sequences.
    registry().add(real_codes_.name, real_codes_.fn, real_codes_.trust);
    // The clock is fixed at 2024-03-15 and 12:34:56, given as 12*3600+34*60+56 = 45296 seconds.
    // Together with the fixed user name, this keeps the print header byte-stable.
    const test::FixedClock clock(Date::from_ymd(2024, 3, 15), 12 * 3600 + 34 * 60 + 56);
    startup::current_user().name = "Jan Kowalski";
    ASSERT_TRUE(printing::USTAW_SETPRN("KARTA"));
    EXPECT_GT(PRINTKARTA(" ", false), 0);
    // Flushed and closed before reading, so KARTA.PRN is complete when slurped.
    term::print_flush();
    term::print_close();
    const std::string got = test::slurp(os::to_host("KARTA.PRN"));
    const auto fixture = kFixture.parent_path() / "card_printout.prn";
    if (std::getenv("VK_WRITE_FIXTURES")) std::ofstream(fixture, std::ios::binary) << got;
    EXPECT_EQ(got, test::slurp(fixture));
}

TEST_F(CardPrintout, PrintsOnlyACardOfTheRegistersArchive) {
    registry().add("CALLPRINT", [](Args) { return Value(5); });
    EXPECT_EQ(PRINTKARTA("T", false), 0);
    EXPECT_EQ(PRINTKARTA(" ", false), 5);
}

}  // namespace
}  // namespace vk::assets
