// The built program on the demo installation with on-line posting: a month closed books the cards'
// write-offs and the demo's write-off algorithm turns each into a decree line of the month's voucher; the
// cancellation removes them again.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

class PostingRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
        year_ = std::to_string(program_.today().year());
        monthly_from(year_ + "03");
    }

    // Monthly write-offs posted on line, processing from the period given.
    void monthly_from(const std::string& period) {
        program_.set_parameters({{"ST_RM", Value(period)}, {"ST_ROK", Value(std::stoi(year_))},
                                 {"ST_BO", Value(true)}, {"ST_CZODPIS", Value("M")}, {"ST_MCFIN", Value("01")},
                                 {"ST_DEKRET", Value(true)}});
    }

    // The live rows of a data table as texts of the fields, blanks trimmed.
    std::vector<std::string> rows(const char* table, const std::vector<const char*>& fields) {
        std::vector<std::string> out;
        os::set_root(program_.root());
        dbf::AreaScope area(200);
        EXPECT_TRUE(dbf::use(std::string("\\TQ\\DANE\\ST\\") + table, {false, true, "T"}));
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            if (dbf::deleted()) continue;
            std::string row;
            for (const char* f : fields) {
                const Value v = dbf::get(f);
                char amount[32];
                std::snprintf(amount, sizeof amount, "%.2f", v.num_or(0));
                row += (row.empty() ? "" : " ") + (v.is_number() ? std::string(amount)
                                                   : v.is_date() ? v.date_or().dtos()
                                                                 : std::string(text::alltrim(v.text_or())));
            }
            out.push_back(row);
        }
        dbf::close();
        return out;
    }

    test::ScriptedRun program_{"vk-posting-run"};
    std::string year_;  // of the runs' today
};

TEST_F(PostingRun, ACloseWritesDecreeLinesThroughTheDemoAlgorithm) {
    // Periodic operations > close (Kontynuuj).
    program_.run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    const std::string period = year_ + "03";
    const std::vector<std::string> writeoffs = rows("AMORT.DBF", {"RRRRMM", "NRINW", "WARTOSCK"});
    std::vector<std::string> expected;
    for (const std::string& w : writeoffs)
        if (w.starts_with(period)) {
            const std::string card = w.substr(period.size() + 1, w.rfind(' ') - period.size() - 1);
            expected.push_back("AM" + period + " 4010000000000 0710000000000 " + w.substr(w.rfind(' ') + 1) +
                               " Amortyzacja " + card + " " + period);
        }
    ASSERT_EQ(expected.size(), 4u) << program_.screens_text();
    EXPECT_EQ(rows("STDEKR.DBF", {"NRDOW", "KONTO", "KONTOMA", "WARTOSC", "TRESC", "RRRRMM"}), expected)
        << program_.screens_text();
    EXPECT_EQ(rows("STDOW.DBF", {"NRDOW"}), std::vector<std::string>{"AM" + period});

    // The cancellation (Kontynuuj) takes the lines with it.
    program_.run("Enter\n\"7\"\n\"2\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    EXPECT_TRUE(rows("STDEKR.DBF", {"NRDOW"}).empty()) << program_.screens_text();
}

// In every mode a cancelled close takes its decree lines back, whatever month of its period they carry (the
// demo's algorithm stamps the write-offs with the period's last month), and closing again posts them once.
TEST_F(PostingRun, CloseCancelCloseLeavesTheVoucherAsOneClose) {
    const struct {
        const char *frequency, *first, *stamp;
    } cases[] = {{"M", "03", "03"}, {"K", "01", "03"}, {"R", "01", "12"}};
    const std::string close = "Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n";
    const std::string cancel = "Enter\n\"7\"\n\"2\"\nRight\nEnter\nEsc\nEsc\nEnter\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frequency);
        std::filesystem::remove_all(program_.root());
        ASSERT_TRUE(program_.install());
        program_.set_parameters({{"ST_RM", Value(year_ + c.first)},
                                 {"ST_ROK", Value(std::stoi(year_))},
                                 {"ST_BO", Value(true)},
                                 {"ST_CZODPIS", Value(c.frequency)},
                                 {"ST_MCFIN", Value("01")},
                                 {"ST_DEKRET", Value(true)}});
        const std::string period = year_ + c.stamp;
        auto lines = [&] {
            size_t n = 0;
            for (const std::string& line : rows("STDEKR.DBF", {"NRDOW"})) n += line == "AM" + period;
            return n;
        };
        program_.run(close);
        size_t booked = 0;
        for (const std::string& w : rows("AMORT.DBF", {"RRRRMM"})) booked += w == period;
        ASSERT_GT(booked, 0u) << program_.screens_text();
        EXPECT_EQ(lines(), booked) << program_.screens_text();
        program_.run(cancel);
        EXPECT_EQ(lines(), 0u) << program_.screens_text();
        program_.run(close);
        EXPECT_EQ(lines(), booked) << program_.screens_text();
    }
}

// January, February and March closed one after another on one day: each month's voucher and its lines carry
// the month's last day, not the day of the close.
TEST_F(PostingRun, EachMonthsVoucherAndLinesAreDatedInTheirMonth) {
    monthly_from(year_ + "01");
    for (int month = 1; month <= 3; ++month) program_.run("Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n");
    const int y = std::stoi(year_);
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const std::string last_days[] = {year_ + "0131", year_ + (leap ? "0229" : "0228"), year_ + "0331"};
    std::vector<std::string> vouchers, lines;
    for (int month = 1; month <= 3; ++month) {
        const std::string period = year_ + "0" + std::to_string(month), posted = last_days[month - 1];
        vouchers.push_back("AM" + period + " " + posted + " " + posted);
        for (const std::string& w : rows("AMORT.DBF", {"RRRRMM"}))
            if (w == period) lines.push_back("AM" + period + " " + posted);
    }
    ASSERT_EQ(lines.size(), 12u) << program_.screens_text();
    EXPECT_EQ(rows("STDOW.DBF", {"NRDOW", "DATA_K", "DATA_DOW"}), vouchers);
    EXPECT_EQ(rows("STDEKR.DBF", {"NRDOW", "DATA_OP"}), lines);
}

// A card received by a document after the set-up is posted like the demo's own: the module parameter of a new
// card's posting symbol and the demo's algorithm name one symbol.
TEST_F(PostingRun, ACardReceivedByADocumentIsPostedByTheNextClose) {
    // A receipt of the period (the form's dates): a new card 6 of 12,000.00 at 2.5% a year.
    program_.run(
        "Enter\n\"4\"\n\"1\"\n\"D\"\n\"OT01\"\nEnter\nEnter\nEnter\nEnter\n\"Zakup\"\nCtrl+W\n"
        "Enter\n\"NOWA TOKARKA\"\nEnter\n\"1010001\"\nEnter\nEnter\nEnter\n\"PROD\"\nEnter\nTab\nEnter\nEnter\n"
        "\"12000\"\nEnter\nPgDn\nCtrl+W\nPgDn\nEsc\nEsc\nEsc\nEnter\n");
    // The month of the receipt and the next closed: the card is written off from the next.
    const std::string close = "Enter\n\"7\"\n\"1\"\nRight\nEnter\nEsc\nEsc\nEnter\n";
    program_.run(close);
    program_.run(close);
    EXPECT_FALSE(program_.shown("Brak zdefiniowanego algorytmu")) << program_.screens_text();
    const std::string period = year_ + "04";
    EXPECT_EQ(rows("AMORT.DBF", {"RRRRMM", "NRINW"}).back(), period + " 6") << program_.screens_text();
    std::vector<std::string> lines;
    for (const std::string& line : rows("STDEKR.DBF", {"NRDOW", "TRESC", "WARTOSC"}))
        if (line.starts_with("AM" + period)) lines.push_back(line);
    EXPECT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines.back(), "AM" + period + " Amortyzacja 6 25.00") << program_.screens_text();
}

}  // namespace
}  // namespace vk
