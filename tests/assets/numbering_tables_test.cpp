// Number proposals and checks read from real card and document tables.
#include "assets/numbering_tables.h"

#include "asset_tables.h"
#include "platform/dbf/dbf.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"

namespace vk::assets {
namespace {

using test::r;

class NumbersOnTables : public test::AssetTables {
  protected:
    // Empties table 103 and adds one card per given number in the given order, each with a name
    // built from its number, so every call starts the table afresh.
    void cards(const std::vector<std::string>& numbers) {
        clear(103);
        for (const std::string& n : numbers) add(103, {{"NRINW", Value(n)}, {"NAZWA", Value("karta " + n)}});
    }
    // Adds a row to table 91 with the given type and number; the class is always "PR".
    void document(const char* type, const std::string& number) {
        add(91, {{"TYPDOK", Value(type)}, {"NRDOK", Value(number)}, {"KLASA", Value("PR")}});
    }
};

TEST_F(NumbersOnTables, InventoryNumberProposals) {
    open(103);
    struct Case {
        const char* name;
        std::vector<std::string> stored;
        std::string typed;
        bool right_aligned;
        std::string expected;
    };
    // Pads on the right to 11 characters, so it needs strings of at most 11 characters.
    auto left = [](const std::string& s) { return s + std::string(11 - s.size(), ' '); };
    const Case cases[] = {
        {"right-aligned", {r("17", 11), r("101", 11)}, "", true, r("102", 11)},
        {"cards with letters are passed over", {r("17", 11), r("101", 11), "ZZ000000999"}, "", true, r("102", 11)},
        {"typed prefix finds blank-padded numbers",
         {r("999", 11), "    AB00041", "    AB00123", "    ABX0500"}, "AB", true, "AB      124"},
        {"zero fill kept", {"00000000017", "00000000101"}, "", true, "00000000102"},
        {"prefix nobody carries", {r("5", 11)}, "AB", true, "AB" + r("1", 9)},
        {"left-aligned: greatest value", {left("9"), left("10"), left("K77")}, "", false, left("11")},
        {"left-aligned prefix", {left("K9"), left("K10"), left("KX100")}, "K", false, left("K11")},
        {"empty table", {}, "", true, r("1", 11)},
    };
    // Each case reloads the cards, so no case sees rows left by an earlier one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cards(c.stored);
        // The case's alignment flag reaches NOWYNRINW only through params[32].
        params[32] = Value(c.right_aligned);
        EXPECT_EQ(NOWYNRINW(c.typed), c.expected);
    }

    // The cards' order and record are put back.
    cards({r("1", 11), r("2", 11), r("3", 11)});
    // Puts table 103 on order 1 at its second record and then selects area 1, so the checks below
    // show whether NOWYNRINW restores the selected area and the cards' order and record.
    dbf::select(103);
    dbf::set_order(1);
    dbf::go_top();
    dbf::skip(1);
    const uint32_t record = dbf::recno();
    dbf::select(1);
    // With no prefix typed, stored numbers 1 to 3 give 4.
    EXPECT_EQ(NOWYNRINW(), r("4", 11));
    EXPECT_EQ(dbf::select(), 1);
    dbf::select(103);
    EXPECT_EQ(dbf::order(), 1);
    EXPECT_EQ(dbf::recno(), record);
}

TEST_F(NumbersOnTables, NewInventoryNumberMustBeFreeAndAboveZero) {
    open(103);
    add(103, {{"NRINW", Value(r("17", 11))}, {"GRUPA", Value("4910001")}, {"NAZWA", Value("  Koparka  ")},
              {"ARCHIWUM", Value("T")}});
    // Each input has no numeric value above zero ("ABC" and blanks have no digits; "000" and "A0"
    // are zero), and each must raise exactly this one alert.
    for (const char* bad : {"ABC", "000", "A0", "          "}) {
        alerts.clear();
        EXPECT_FALSE(NOWYN(bad)) << bad;
        EXPECT_EQ(alerts, std::vector<std::string>{"Numer ewidencyjny musi być większy od zera"}) << bad;
    }
    alerts.clear();
    // "A10" and 170 are free, while 17 belongs to the archived card; the alert shows its group
    // 4910001 as 491-0001 and the trimmed name.
    EXPECT_TRUE(NOWYN("A10"));
    EXPECT_TRUE(NOWYN(r("170", 11)));
    EXPECT_FALSE(NOWYN(r("17", 11)));
    EXPECT_EQ(alerts,
              std::vector<std::string>{"Numer już użyty dla środka trwałego archiwalnego:;Grupa: 491-0001;Koparka"});
}

TEST_F(NumbersOnTables, DocumentNumbersPerYearAndOverall) {
    open(91);
    document("OT01", r("41/2024", 10));
    document("OT01", r("7/2024", 10));
    document("OT01", r("300/2023", 10));
    document("OT02", r("50/2024", 10));  // the same two-character type
    document("LT01", r("90/2024", 10));  // another type
    document("OT01", r("15", 10));
    // The NOWYNRDOK calls below run with table 91 selected.
    dbf::select(91);

    // With params[24] true numbers run per year: OT01 gets 51 because OT02's 50/2024 shares the
    // type "OT", LT gets 91, and MM01 with no rows starts at 1.
    params[24] = Value(true);
    EXPECT_EQ(NOWYNRDOK("OT01"), r("51/2024", 10));
    EXPECT_EQ(NOWYNRDOK("LT"), r("91/2024", 10));
    EXPECT_EQ(NOWYNRDOK("MM01"), r("1/2024", 10));
    params[21] = Value("07");  // March 2024 lies in the financial year 2023
    EXPECT_EQ(NOWYNRDOK("OT01"), r("301/2023", 10));
    // Numbering overall counts only the yearless 15, giving 16; LT01 has only 90/2024, so it
    // starts at 1.
    params[24] = Value(false);
    EXPECT_EQ(NOWYNRDOK("OT01"), r("16", 10));
    EXPECT_EQ(NOWYNRDOK("LT01"), r("1", 10));
}

TEST_F(NumbersOnTables, DocumentNumberUsedByAnotherDocumentOfTheType) {
    open(91);
    document("OT01", r("41/2024", 10));
    document("OT02", r("42/2024", 10));
    dbf::select(91);
    dbf::set_order(1);
    // Record 1 carries 41/2024 and stands for the document being edited.
    dbf::go_to(1);  // editing the first document

    // With the third argument false, the current record's own number is accepted without an alert;
    // with true, it counts as a clash.
    EXPECT_TRUE(KONTRDNRDOK(Value(r("41/2024", 10)), "OT01", false)) << "the document itself";
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(KONTRDNRDOK(Value(r("41/2024", 10)), "OT01", true));
    // "42 /2024" clashes with OT02's 42/2024, so the typed value is aligned before comparing and
    // the type matches on its first two characters.
    EXPECT_FALSE(KONTRDNRDOK(Value("42 /2024"), "OT01", false));
    EXPECT_TRUE(KONTRDNRDOK(Value(r("42/2023", 10)), "OT01", true));
    EXPECT_TRUE(KONTRDNRDOK(Value(r("41/2024", 10)), "LT01", true));
    // Only the two rejected calls raise an alert, one naming each clashing document's full type.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Istnieje dokument OT01 o tym numerze",
                                                "Istnieje dokument OT02 o tym numerze"}));
    // The check must leave the table's order and record as it found them.
    EXPECT_EQ(dbf::order(), 1);
    EXPECT_EQ(dbf::recno(), 1u);
}

TEST_F(NumbersOnTables, NumberFieldsAreAlignedInPlace) {
    auto held = std::make_shared<Value>(Value(" 12 /2024 "));
    // The block stores its argument when given one and always returns the held value, so it serves
    // as both getter and setter for the field.
    screen::GetRef field = screen::NORMALGET(block_of([held](Args a) -> Value {
                                                 if (!a.empty()) *held = a[0];
                                                 return *held;
                                             }),
                                             "NRDOK");
    EXPECT_TRUE(PADLNRDOK(field->self()));
    // The blank before the slash is dropped and the number is right-aligned to 10.
    EXPECT_EQ(held->text(), r("12/2024", 10));

    *held = Value("  AB12     ");
    // params[32] decides whether PADLNRINW right-aligns or left-aligns to 11.
    params[32] = Value(true);
    EXPECT_TRUE(PADLNRINW(field->self()));
    EXPECT_EQ(held->text(), r("AB12", 11));
    params[32] = Value(false);
    EXPECT_TRUE(PADLNRINW(field->self()));
    EXPECT_EQ(held->text(), "AB12       ");
}

}  // namespace
}  // namespace vk::assets
