// Value formulas over a yearly-values row, window sums over documents and write-offs, and values as at a date.
#include "assets/value_formulas.h"

#include "asset_tables.h"
#include "platform/dbf/dbf.h"

namespace vk::assets {
namespace {

using test::amount;
using test::d;
using test::r;

// Two assets, so each sum must pick only the records of the asset asked for.
const std::string kAsset = r("17", 11);
const std::string kOther = r("18", 11);

// Documents go in area 91, write-offs in 92, yearly-values rows in 96 and cards in 103.
class ValueFormulas : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : {91, 92, 96, 103}) open(n);
    }
    void row(const std::vector<std::pair<const char*, Value>>& amounts) {
        std::vector<std::pair<const char*, Value>> fields{{"NRINW", Value(kAsset)}, {"ROK", Value("2024")}};
        fields.insert(fields.end(), amounts.begin(), amounts.end());
        add(96, fields);
    }
    // The key fields go at the front, and the caller's extra fields follow them.
    void document(const std::string& nrinw, const char* klasa, Value date,
                  std::vector<std::pair<const char*, Value>> more = {}) {
        more.insert(more.begin(), {{"NRINW", Value(nrinw)}, {"KLASA", Value(klasa)}, {"DATADOK", date}});
        add(91, more);
    }
    void write_off(const std::string& nrinw, const char* rm, double book, double tax) {
        add(92, {{"NRINW", Value(nrinw)}, {"RRRRMM", Value(rm)}, {"WARTOSCK", amount(book)},
                 {"WARTOSCP", amount(tax)}});
    }
    // The row of the example: gross 11500.00, depreciation 4150.00; the tax side in amounts whose binary sum
    // is not exact.
    void example_row() {
        // Book side: gross 10000 + 2000 - 500 = 11500, depreciation 3000 + 1150 = 4150.
        row({{"W_PRZESZK", amount(10000)}, {"W_ZWK", amount(2000)}, {"W_ZMK", amount(500)},
             {"UM_PRZESZK", amount(3000)}, {"UM_ROKUK", amount(1150)},
             {"W_PRZESZP", amount(0.10)}, {"W_ZWP", amount(0.20)}, {"UM_PRZESZP", amount(0.10)},
             {"UM_KORP", amount(0.07)}});
    }
};

TEST_F(ValueFormulas, YearlyRowFormulas) {
    example_row();
    EXPECT_EQ(F_WBRUTTOK(), 11500.00);
    EXPECT_EQ(F_UMAKTK(), 4150.00);
    EXPECT_EQ(F_WNETTOK(), 7350.00);
    // 4150 / 11500 = 36.087 percent, rounded to two decimals.
    EXPECT_EQ(F_ZUZYCIEK(), 36.09);
    // Exact to the cent: 0.10 + 0.20 is 0.30, not the binary sum 0.30000000000000004.
    EXPECT_EQ(F_WBRUTTOP(), 0.30);
    // Depreciation 0.10 + 0.07 = 0.17; net 0.30 - 0.17 = 0.13.
    EXPECT_EQ(F_UMAKTP(), 0.17);
    EXPECT_EQ(F_WNETTOP(), 0.13);
    EXPECT_EQ(F_ZUZYCIEP(), 56.67);  // 0.17 / 0.30 = 56.666...

    // A card being edited: its buffer's start values replace the row's.
    Value card = Value::make_array(40);
    // The card's start values replace W_PRZESZK and UM_PRZESZK: gross 12000 + 2000 - 500 = 13500,
    // depreciation 0 + 1150, wear 1150 / 13500 = 8.52.
    card.at(card_buffer::kGrossStartBook) = Value(12000.0);
    card.at(card_buffer::kDepreciationStartBook) = Value(0.0);
    EXPECT_EQ(F_WBRUTTOK(card), 13500.00);
    EXPECT_EQ(F_UMAKTK(card), 1150.00);
    EXPECT_EQ(F_ZUZYCIEK(card), 8.52);

    // By name, with two decimals, and from a user's filter text.
    const Value net = call_by_name("F_WNETTOK");
    EXPECT_EQ(net.num(), 7350.00);
    EXPECT_EQ(net.number_info().decimals, 2);
    // 7350 > 7000 and 36.09 < 40, so the compiled filter is true.
    const dbf::Expression filter = dbf::compile("F_WNETTOK() > 7000 .AND. F_ZUZYCIEK() < 40", true);
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter.eval().logical());
}

// Zero gross gives a wear of 0 rather than a division, while net still goes to -100.
TEST_F(ValueFormulas, ZeroGrossValueGivesNoWear) {
    row({{"UM_PRZESZK", amount(100)}});
    EXPECT_EQ(F_ZUZYCIEK(), 0);
    EXPECT_EQ(F_WNETTOK(), -100.00);
}

TEST_F(ValueFormulas, WindowSumsOfDocumentsAndWriteOffs) {
    document(kAsset, "PR", d(2023, 5, 10), {{"WARTOSCK", amount(10000)}, {"UMORZK", amount(0)}});
    document(kAsset, "ZW", d(2024, 2, 10), {{"WARTOSCK", amount(2000.10)}, {"WARTOSCP", amount(0.10)}});
    document(kAsset, "ZW", d(2024, 4, 15), {{"WARTOSCK", amount(-500.20)}, {"WARTOSCP", amount(0.20)}});
    document(kAsset, "CZ", d(2024, 6, 1), {{"WARTOSCK", amount(-100)}, {"UMORZK", amount(30)}});
    document(kAsset, "RO", d(2025, 3, 1), {{"WARTOSCK", amount(-11500)}, {"UMORZK", amount(4150)}});
    document(kOther, "ZW", d(2024, 3, 1), {{"WARTOSCK", amount(3000)}});
    // Area 91 is set to order 1 and record 2 so the test can check afterwards that the sums leave
    // these positions.
    dbf::select(91);
    dbf::set_order(1);
    dbf::go_to(2);

    // The window: after December 2023 up to the end of the financial year of March 2024.
    EXPECT_EQ(F_WARTDOKK(kAsset, "202312", "202403", "ZW;PR"), 2500.30);
    EXPECT_EQ(F_WARTDOKK(kAsset, "202312", "202403", "ZW;PR", 1), 2000.10);
    EXPECT_EQ(F_WARTDOKK(kAsset, "202312", "202403", "ZW;PR", -1), 500.20);
    // The CZ adds 100 by size: 2000.10 + 500.20 + 100 = 2600.30.
    EXPECT_EQ(F_WARTDOKK(kAsset, "202312", "202403", "ZW;CZ"), 2600.30);
    EXPECT_EQ(F_WARTDOKK(kAsset, "202402", "202403", "ZW"), 500.20);  // February is not after February
    EXPECT_EQ(F_WARTDOKP(kAsset, "202312", "202403", "ZW"), 0.30);
    // Only the PR of May 2023 falls after 202212 and up to the end of 2023.
    EXPECT_EQ(F_WARTDOKK(kAsset, "202212", "202312", "ZW;PR"), 10000.00);
    // The CZ's 30 counts positive and the RO's 4150 negative; ending at 202403 leaves out the 2025
    // RO.
    EXPECT_EQ(F_UMDOKK(kAsset, "202312", "202512", "CZ;RO"), 30 - 4150.00);
    EXPECT_EQ(F_UMDOKK(kAsset, "202312", "202403", "CZ;RO"), 30.00);
    EXPECT_EQ(F_WARTDOKK(r("99", 11), "202312", "202403", "ZW;PR"), 0);
    EXPECT_EQ(dbf::select(), 91);
    EXPECT_EQ(dbf::order(), 1);
    EXPECT_EQ(dbf::recno(), 2u);

    for (const char* rm : {"202312", "202401", "202402", "202403", "202404", "202405"})
        write_off(kAsset, rm, 100.10, 0.10);
    write_off(kOther, "202402", 999, 999);
    // From the start of the financial year of the reference period up to the period: 3 x 100.10 exactly.
    EXPECT_EQ(F_UMAMK(kAsset, "202403", "202405"), 300.30);
    EXPECT_EQ(F_UMAMP(kAsset, "202403", "202405"), 0.30);
    EXPECT_EQ(F_UMAMK(kAsset, "202312", "202312"), 100.10);
    params[21] = Value("07");  // the financial year from July 2023
    // With the year starting in July 2023, 202312 also counts: 4 x 100.10 = 400.40.
    EXPECT_EQ(F_UMAMK(kAsset, "202403", "202405"), 400.40);
}

TEST_F(ValueFormulas, ValuesAsAtADateInsideTheYear) {
    add(103, {{"NRINW", Value(kAsset)}, {"GRUPA", Value("4910001")}, {"DZIAL", Value("PROD")},
              {"STAN", Value("Z")}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("D")},
              {"STAWKAK", amount(20)}, {"STAWKAP", amount(30)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(2)}});
    // The row holds the methods of the year's start; the correction of September sets the card's.
    row({{"W_PRZESZK", amount(10000)}, {"W_ZWK", amount(2000)}, {"UM_PRZESZK", amount(3000)},
         {"UM_ROKUK", amount(1200)}, {"W_PRZESZP", amount(10000)}, {"W_ZWP", amount(2000)},
         {"UM_PRZESZP", amount(3000)}, {"UM_ROKUP", amount(600)}, {"RODZAMK", Value("D")},
         {"RODZAMP", Value("L")}, {"STAWKAK", amount(10)}, {"STAWKAP", amount(15)}, {"WSPOLCZK", amount(1.5)},
         {"WSPOLCZP", amount(1)}});
    // The move of 1 May, before the asked day, is not undone, so the card's department stays.
    document(kAsset, "MM", d(2024, 5, 1), {{"DZIALP", Value("MAG")}});
    document(kAsset, "ZW", d(2024, 8, 20), {{"WARTOSCK", amount(2000)}, {"WARTOSCP", amount(2000)}});
    document(kAsset, "KB", d(2024, 9, 1),
             {{"RODZAMKP", Value("D")}, {"RODZAMPP", Value("L")}, {"STAWKAKP", amount(10)},
              {"STAWKAPP", amount(15)}, {"WSPOLCZKP", amount(1.5)}, {"WSPOLCZPP", amount(1)},
              {"RODZAMK", Value("L")}, {"RODZAMP", Value("D")}, {"STAWKAK", amount(20)}, {"STAWKAP", amount(30)},
              {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(2)}});
    // A later year's liquidation is not looked at.
    document(kAsset, "RO", d(2025, 2, 1), {{"WARTOSCK", amount(-12000)}, {"STANP", Value(" ")}});
    // A write-off of 100 book and 50 tax in each month of 2024, plus January 2025 below.
    for (int m = 1; m <= 12; ++m) {
        char rm[8];
        std::snprintf(rm, sizeof rm, "2024%02d", m);
        write_off(kAsset, rm, 100, 50);
    }
    write_off(kAsset, "202501", 100, 50);
    // Area 92 is set to order 2 and record 3 so the test can check that F_SAKT leaves these
    // positions.
    dbf::select(92);
    dbf::set_order(2);
    dbf::go_to(3);

    const Value v = call_by_name("F_SAKT", d(2024, 6, 15));
    ASSERT_TRUE(v.is_array());
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(v.at(AssetAsAt::kNrInw).text(), kAsset);
    // The field is filled with spaces to its width.
    EXPECT_EQ(v.at(AssetAsAt::kDepartment).text(), "PROD  ") << "the move before the date stays";
    EXPECT_EQ(v.at(AssetAsAt::kState).text(), "Z");
    // The September correction comes after the day, so its previous values (the fields ending in
    // P) are restored.
    EXPECT_EQ(v.at(AssetAsAt::kMethodBook).text(), "D");
    EXPECT_EQ(v.at(AssetAsAt::kMethodTax).text(), "L");
    EXPECT_EQ(v.at(AssetAsAt::kRateBook).num(), 10);
    EXPECT_EQ(v.at(AssetAsAt::kRateTax).num(), 15);
    EXPECT_EQ(v.at(AssetAsAt::kFactorBook).num(), 1.5);
    EXPECT_EQ(v.at(AssetAsAt::kFactorTax).num(), 1);
    // The August increase comes after the day, so gross stays 10000 on both sides.
    EXPECT_EQ(v.at(AssetAsAt::kGrossBook).num(), 10000.00);
    EXPECT_EQ(v.at(AssetAsAt::kGrossTax).num(), 10000.00);
    // The year's 3000 + 1200 = 4200, less the 6 x 100 written off from July to December; tax 3600
    // less 6 x 50.
    EXPECT_EQ(v.at(AssetAsAt::kDepreciationBook).num(), 4200.00 - 600.00);
    EXPECT_EQ(v.at(AssetAsAt::kDepreciationTax).num(), 3600.00 - 300.00);
    // Net is gross less depreciation: 10000 - 3600 and 10000 - 3300.
    EXPECT_EQ(v.at(AssetAsAt::kNetBook).num(), 6400.00);
    EXPECT_EQ(v.at(AssetAsAt::kNetTax).num(), 6700.00);
    EXPECT_EQ(dbf::select(), 92);
    EXPECT_EQ(dbf::order(), 2);
    EXPECT_EQ(dbf::recno(), 3u);

    // As at the year's last day nothing is undone.
    const AssetAsAt end = asset_as_at(Date::from_ymd(2024, 12, 31));
    // Amounts here are in hundredths: 12000.00 gross gives 1200000 and 4200.00 gives 420000; the
    // methods are the card's current ones.
    EXPECT_EQ(end.gross_book, 1200000);
    EXPECT_EQ(end.depreciation_book, 420000);
    EXPECT_EQ(end.rodzamk, "L");
    EXPECT_EQ(end.stawkap.num(), 30);
}

// A day of an earlier year: the methods of that year's row and of its documents up to the day, not the card's
// of today, which a later year's close switched without a document.
TEST_F(ValueFormulas, MethodsAsAtADayOfAnEarlierYear) {
    // Set to 202603 so that 2024 is an earlier year here.
    params[3] = Value("202603");
    // The card's current methods differ from those of the 2024 row and of its documents.
    add(103, {{"NRINW", Value(kAsset)}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")},
              {"STAWKAK", amount(20)}, {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)}});
    row({{"W_PRZESZK", amount(10000)}, {"RODZAMK", Value("D")}, {"RODZAMP", Value("D")}, {"STAWKAK", amount(20)},
         {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(2)}, {"WSPOLCZP", amount(2)}});
    // A correction without previous-value fields, dated 1 July 2024.
    document(kAsset, "KB", d(2024, 7, 1),
             {{"RODZAMK", Value("D")}, {"RODZAMP", Value("L")}, {"STAWKAK", amount(25)}, {"STAWKAP", amount(30)},
              {"WSPOLCZK", amount(1.5)}, {"WSPOLCZP", amount(1)}});
    const struct {
        Date day;
        const char *book, *tax;
        double rate_book, rate_tax, factor_book, factor_tax;
    } cases[] = {
        {Date::from_ymd(2024, 1, 31), "D", "D", 20, 20, 2, 2},
        {Date::from_ymd(2024, 6, 30), "D", "D", 20, 20, 2, 2},
        {Date::from_ymd(2024, 7, 1), "D", "L", 25, 30, 1.5, 1},
        {Date::from_ymd(2024, 12, 31), "D", "L", 25, 30, 1.5, 1},
    };
    // The set holds the asset's number without padding.
    const std::unordered_set<std::string> walked = assets_to_walk(Date::from_ymd(2024, 1, 31));
    EXPECT_EQ(walked.count("17"), 1u) << "its document of the year is walked";
    // Up to 30 June the row's methods apply; from 1 July on, the correction's.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day.dtos());
        const AssetAsAt at = asset_as_at(c.day);
        EXPECT_EQ(at.rodzamk, c.book);
        EXPECT_EQ(at.rodzamp, c.tax);
        EXPECT_EQ(at.stawkak.num(), c.rate_book);
        EXPECT_EQ(at.stawkap.num(), c.rate_tax);
        EXPECT_EQ(at.wspolczk.num(), c.factor_book);
        EXPECT_EQ(at.wspolczp.num(), c.factor_tax);
    }
}

}  // namespace
}  // namespace vk::assets
