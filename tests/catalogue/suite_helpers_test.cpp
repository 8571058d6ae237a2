/*
 * Exercises the suite's small helpers: last days and dates built from period texts, the texts that
 * make up keys, the product-symbol width when no product table exists, and restoring chosen
 * variables from a memory file. Each test starts from reset program state, and TearDown clears the
 * date settings because PeriodDates changes the epoch.
 */
#include "catalogue/suite_helpers.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app_init.h"
#include "platform/mem/mem_file.h"
#include "platform/os/paths.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"

namespace vk::catalogue {
namespace {

class SuiteHelpersTest : public ::testing::Test {
  protected:
    void SetUp() override { reset_program_state(); }
    void TearDown() override { text::date_settings() = {}; }
    // Writes the bytes as they are, in binary mode, to the host path of a program-style path under
    // the temporary root.
    void write(const std::string& program_path, const std::string& bytes) {
        std::ofstream(os::to_host(program_path), std::ios::binary) << bytes;
    }
    vk::test::TempRoot root_{"vk-suite"};
};

TEST_F(SuiteHelpersTest, PeriodDates) {
    struct Case {
        const char* year;
        const char* month;
        const char* last;
    } days[] = {{"2024", "02", "29"}, {"2023", "02", "28"}, {"1900", "02", "29"}, {"2024", "04", "30"},
                {"2024", "11", "30"}, {"2024", "12", "31"}, {"2024", "01", "31"}};
    // The expected values include 29 for February 1900.
    for (const Case& c : days) EXPECT_EQ(LAST_DAY(c.year, c.month), c.last) << c.year << c.month;
    // With epoch 1950, the two-digit year 99 becomes 1999 and 05 becomes 2005.
    text::date_settings().epoch = 1950;
    EXPECT_EQ(WEZ_DATA("202402"), Date::from_ymd(2024, 2, 29));
    EXPECT_EQ(WEZ_DATA("202413"), Date::from_ymd(2024, 12, 31)) << "a month beyond December";
    EXPECT_EQ(WST_DATA("991231"), Date::from_ymd(1999, 12, 31));
    EXPECT_EQ(WST_DATA("050115"), Date::from_ymd(2005, 1, 15));
    EXPECT_TRUE(WST_DATA("150115").empty()) << "only texts beginning with 9 or 0";
    // A thirteenth month with day 32 gives an empty date.
    EXPECT_TRUE(WST_DATA("991332").empty());
}

TEST_F(SuiteHelpersTest, KeyParts) {
    // CYFRY keeps only the digits and pads with spaces to the input's length: 9 characters in,
    // 12345 plus four spaces out; an empty text stays empty.
    EXPECT_EQ(CYFRY("PL 123-45"), "12345    ");
    EXPECT_EQ(CYFRY(""), "");
    // SETIDENT pads to six characters with NUL bytes and cuts a longer identifier to six.
    EXPECT_EQ(SETIDENT("KA1"), std::string("KA1\0\0\0", 6));
    EXPECT_EQ(SETIDENT("KA1002X"), "KA1002");
    // The result is the year of the date, the code, a space, then the letter.
    EXPECT_EQ(RK1DOBR(Date::from_ymd(2024, 5, 1), "K1", "W"), "2024K1 W");
    EXPECT_TRUE(TOUE("DE"));
    EXPECT_TRUE(TOUE("PL"));
    EXPECT_FALSE(TOUE("CH"));
    // TOUE compares case-sensitively, so "de" is not matched while "DE" is; "PL" counts as well.
    EXPECT_FALSE(TOUE("de"));
}

TEST_F(SuiteHelpersTest, ProductSymbolWidthWithoutTheTableIsFiveAndSilent) {
    vk::test::AlertCapture alerts;
    EXPECT_EQ(DLIND(), 5);
    EXPECT_TRUE(alerts.texts.empty());
}

TEST_F(SuiteHelpersTest, ForeignMemoryFilesRestoreOnlyTheNamedVariablesOfTheirType) {
    vars().declare_public("DIRINST", Value("\\TQ\\INSTAL\\"));
    vars().declare_public("MKLWAL", Value(""));
    vars().declare_public("MEMMC", Value(""));
    write("\\KLMEM.MEM", mem::encode({{"DIRINST", Value("C:\\ZLY\\")}, {"MKLWAL", Value("EUR")}, {"MEMMC", Value(7)}}));
    // The return value counts the variables restored: only MKLWAL, because MEMMC is skipped when
    // the stored value has a different type.
    EXPECT_EQ(restore_named("\\KLMEM.MEM", {"MKLWAL", "MEMMC"}), 1);
    EXPECT_EQ(vars().get("MKLWAL").text(), "EUR");
    EXPECT_EQ(vars().get("DIRINST").text(), "\\TQ\\INSTAL\\") << "a name not asked for changes nothing";
    EXPECT_EQ(vars().get("MEMMC").text(), "") << "a value of another type keeps the default";

    write("\\ZLY.MEM", "\x01\x02garbage");
    // A file that cannot be decoded and a file that does not exist both restore nothing, and the
    // variable keeps its earlier value.
    EXPECT_EQ(restore_named("\\ZLY.MEM", {"MKLWAL"}), 0);
    EXPECT_EQ(restore_named("\\BRAK.MEM", {"MKLWAL"}), 0);
    EXPECT_EQ(vars().get("MKLWAL").text(), "EUR");
}

}  // namespace
}  // namespace vk::catalogue
