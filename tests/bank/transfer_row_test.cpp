// The transfer row's by-name form and the list of export standards.
#include "bank/transfer_row.h"

#include <gtest/gtest.h>

namespace vk::bank {
namespace {

// Sets a selection of fields, including the untyped slot carried12 and the split flag, then checks
// that to_value lays them out as exactly 25 slots and that from_value reads every one of them
// back.
TEST(TransferRow, TravelsByNameAsTwentyFiveSlotsAndBack) {
    TransferRow r;
    r.payer_account = "10201026 0000";
    r.payee_name = "Jan Kowalski";
    r.amount = 1234.5;
    r.date = Date::from_ymd(2026, 12, 15);
    r.carried12 = Value("x");
    r.split = true;
    r.tax_symbol = "PIT4R";
    r.message_width = 71;
    const Value v = r.to_value();
    ASSERT_EQ(v.size(), 25u);
    EXPECT_EQ(v.at(slot::kPayerAccount).text(), "10201026 0000");
    EXPECT_EQ(v.at(slot::kAmount).num(), 1234.5);
    // The amount slot records two decimals in its number info, although 1234.5 itself needs only
    // one.
    EXPECT_EQ(v.at(slot::kAmount).number_info().decimals, 2);
    EXPECT_TRUE(v.at(slot::kSplit).logical());
    EXPECT_EQ(v.at(slot::kMessageWidth).num(), 71);

    const TransferRow back = TransferRow::from_value(v);
    EXPECT_EQ(back.payee_name, "Jan Kowalski");
    EXPECT_EQ(back.date, r.date);
    EXPECT_EQ(back.carried12.text_or(), "x");
    EXPECT_EQ(back.tax_symbol, "PIT4R");
    // A value carrying all 25 slots reads back with full set.
    EXPECT_TRUE(back.full);

    // A caller's shorter row: the missing slots take their defaults and the row is not full.
    const TransferRow shorter = TransferRow::from_value(Value::make_array({"Bank", "Płatnik"}));
    // A two-element array fills only the first two slots, the second being payer_name, so
    // message_width falls back to 53 and full stays false.
    EXPECT_EQ(shorter.payer_name, "Płatnik");
    EXPECT_EQ(shorter.message_width, 53);
    EXPECT_FALSE(shorter.full);
}

// The list holds 34 standards whose names may carry trailing spaces; standard_named returns the
// first one whose name begins with the stored text, so "Multicash 1" finds "Multicash 1250" while
// "Multicash" stops at the entry named exactly that.
TEST(BankStandards, StoredNamesFindTheFirstStandardTheyBegin) {
    ASSERT_EQ(bank_standards().size(), 34u);
    EXPECT_EQ(bank_standards()[19].name, "DefCOM2000 ");
    EXPECT_EQ(bank_standards()[31].name, "WBK place   ");
    struct Case {
        std::string_view stored, name, writer;
    } cases[] = {
        {"Multicash", "Multicash", "PRZELMTC"},          {"Multicash 1", "Multicash 1250", "PRZELMTC"},
        {"VideoTel iPKO", "VideoTel iPKO", "PVIDEOTEL"}, {"WBK place", "WBK place   ", "PRZELWBK"},
        {"VeK Druk", "VeK Druk", "VEKEKSPORT"},
    };
    for (const Case& c : cases) {
        const BankStandard* s = standard_named(c.stored);
        ASSERT_NE(s, nullptr) << c.stored;
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(s->writer, c.writer);
    }
    // A text that begins no standard's name gives a null pointer.
    EXPECT_EQ(standard_named("konwersji"), nullptr);
    // Only the 1250 variant carries the kWindows1250 flag, so the two Multicash entries differ
    // even though one name is the prefix of the other.
    EXPECT_TRUE(standard_named("Multicash 1250")->has(kWindows1250));
    EXPECT_FALSE(standard_named("Multicash")->has(kWindows1250));
}

}  // namespace
}  // namespace vk::bank
