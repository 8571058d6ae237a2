// Field validators of the card and document forms, with their messages, and the extra report filter.
#include "assets/validators.h"

#include "asset_tables.h"
#include "assets/report_filter.h"
#include "platform/dbf/dbf.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"

namespace vk::assets {
namespace {

using test::d;
using test::r;

using Texts = std::vector<std::string>;
// Expected alert texts shared by several cases; the comparisons are by exact string equality, so
// they must match the validators' messages character for character.
const std::string kYear = "Rok nie może być mniejszy;od początku pracy z systemem.";
const std::string kMonth = "Niepoprawny numer miesiąca.";
const std::string kRequired = "Pole musi być wypełnione";

// Fixture that pairs what a validator returns with the alerts it raised while running.
class Validators : public test::AssetTables {
  protected:
    // Runs a check and gives its result with the messages it showed.
    template <class Fn>
    std::pair<bool, Texts> check(Fn&& fn) {
        // Cleared first so that alerts left by SetUp or by an earlier check in the same test do
        // not end up in this result.
        alerts.clear();
        const bool ok = fn();
        // The alert list is copied into the pair here, so later checks cannot change a result
        // already taken.
        return {ok, alerts};
    }
};

// A blank period passes, a bad month gives the month message, and a year before the start gives
// the year message; 201900 shows both in the order year then month, so each check reports on its
// own.
TEST_F(Validators, PeriodsAndYearsOfRanges) {
    // Work started in 2020, financial year from January.
    const std::pair<const char*, std::pair<bool, Texts>> cases[] = {
        {"202403", {true, {}}},       {"      ", {true, {}}},        {"202001", {true, {}}},
        {"202213", {false, {kMonth}}}, {"201905", {false, {kYear}}}, {"201900", {false, {kYear, kMonth}}},
        {"202400", {false, {kMonth}}},
    };
    // The period text goes to the failure output so that a failing case is named.
    for (const auto& [rm, expected] : cases) EXPECT_EQ(check([&] { return SPRRRRRMM(rm); }), expected) << rm;
    // With slot 21 set to 07, 202006 fails with the year message, while 202001 passed under the
    // fixture's setting; the change stays for the rest of this test.
    params[21] = Value("07");
    EXPECT_EQ(check([] { return SPRRRRRMM("202006"); }), std::make_pair(false, Texts{kYear}));

    // SPRROK takes a four-digit year: 2019 fails, while 2020 itself and a blank year pass.
    EXPECT_EQ(check([] { return SPRROK("2019"); }), std::make_pair(false, Texts{kYear}));
    EXPECT_EQ(check([] { return SPRROK("2020"); }), std::make_pair(true, Texts{}));
    EXPECT_EQ(check([] { return SPRROK("    "); }), std::make_pair(true, Texts{}));
}

TEST_F(Validators, CardDates) {
    // A default Date is the empty date, which fails as required before any comparison.
    const Date none;
    const Date march = Date::from_ymd(2024, 3, 31), april = Date::from_ymd(2024, 4, 1);
    const Date may22 = Date::from_ymd(2022, 5, 1);
    EXPECT_EQ(check([&] { return SPRDATAP(none, none); }), std::make_pair(false, Texts{kRequired}));
    // 1 April fails and 31 March passes, so the monthly limit falls between those two days.
    EXPECT_EQ(check([&] { return SPRDATAP(april, none); }),
              std::make_pair(false, Texts{"Data przyjęcia większa;od aktualnego roku i miesiąca przetwarzania!"}));
    // Equal receipt and liquidation dates fail, so the receipt must come strictly before the
    // liquidation.
    EXPECT_EQ(check([&] { return SPRDATAP(march, march); }),
              std::make_pair(false, Texts{"Data przyjęcia równa lub większa od daty likwidacji!"}));
    // An empty liquidation date passes, so the order check runs only when both dates are set.
    EXPECT_EQ(check([&] { return SPRDATAP(may22, march); }), std::make_pair(true, Texts{}));
    EXPECT_EQ(check([&] { return SPRDATAP(march, none); }), std::make_pair(true, Texts{}));
    // Under K the April date is still rejected; under R it is accepted.
    params[6] = Value("K");  // quarterly write-offs: dates up to the end of the quarter
    EXPECT_EQ(check([&] { return SPRDATAP(april, none); }).first, false);
    params[6] = Value("R");  // yearly: up to the end of the financial year
    EXPECT_EQ(check([&] { return SPRDATAP(april, none); }).first, true);
    // Set to M for the liquidation checks below.
    params[6] = Value("M");

    // SPRDATAL takes the liquidation date first and the receipt date second, the reverse of
    // SPRDATAP; equal dates fail here too.
    EXPECT_EQ(check([&] { return SPRDATAL(none, may22); }), std::make_pair(false, Texts{kRequired}));
    EXPECT_EQ(check([&] { return SPRDATAL(april, may22); }),
              std::make_pair(false, Texts{"Data likwidacji większa;od aktualnego roku i miesiąca przetwarzania!"}));
    EXPECT_EQ(check([&] { return SPRDATAL(may22, may22); }),
              std::make_pair(false, Texts{"Data likwidacji równa lub mniejsza od daty przyjęcia!"}));
    EXPECT_EQ(check([&] { return SPRDATAL(march, may22); }), std::make_pair(true, Texts{}));

    // On a plain value, empty text fails as required and any letter passes.
    EXPECT_EQ(check([] { return NOTEMPTY(Value("")); }), std::make_pair(false, Texts{kRequired}));
    EXPECT_EQ(check([] { return NOTEMPTY(Value("L")); }), std::make_pair(true, Texts{}));
    // A drop-down holds the value chosen in its cargo, whatever its face shows.
    const screen::GetRef chosen =
        screen::BUTTONNEW(Value("Likwidacja"), {}, {}, 0, 0, screen::kButtonDropDown, {}, {}, Value("L"));
    // The button's face text is not empty, yet the result follows the chosen cargo value L.
    EXPECT_EQ(check([&] { return NOTEMPTY(chosen->self()); }), std::make_pair(true, Texts{}));
    // Built without a chosen value, so NOTEMPTY fails even though the face shows text.
    const screen::GetRef unchosen =
        screen::BUTTONNEW(Value("Likwidacja"), {}, {}, 0, 0, screen::kButtonDropDown);
    EXPECT_EQ(check([&] { return NOTEMPTY(unchosen->self()); }), std::make_pair(false, Texts{kRequired}));
    // A chosen value of only spaces still counts as empty.
    unchosen->slot(screen::cargo::kChosen) = Value("  ");
    EXPECT_EQ(check([&] { return NOTEMPTY(unchosen->self()); }), std::make_pair(false, Texts{kRequired}));
}

// Fixture with one asset's documents in area 91 and document types with their names in area 99.
class DocumentChecks : public Validators {
  protected:
    // The asset whose documents are checked; asset 18 gets a later document that these checks must
    // ignore.
    const std::string asset = r("17", 11);
    void SetUp() override {
        Validators::SetUp();
        open(91);
        open(99);
        // ZW has no row in the type table, which is why the messages that name it show nothing
        // after the type.
        add(99, {{"TYPDOK", Value("OT")}, {"RODZAJ", Value("01")}, {"KLASA", Value("PR")},
                 {"NAZWA", Value("Przyjęcie środka   ")}});
        add(99, {{"TYPDOK", Value("LT")}, {"RODZAJ", Value("01")}, {"KLASA", Value("RO")},
                 {"NAZWA", Value("Likwidacja")}});
        document("OT01", "PR", d(2024, 1, 10));  // record 1
        document("ZW01", "ZW", d(2024, 2, 10));  // record 2 (a type not in the table)
        document("LT01", "RO", d(2024, 3, 5));   // record 3
        // A document of another asset, dated after all of the checked asset's documents.
        add(91, {{"NRINW", Value(r("18", 11))}, {"TYPDOK", Value("OT01")}, {"KLASA", Value("PR")},
                 {"DATADOK", d(2024, 3, 20)}});
        // Area 99 is left on record 2 and area 91 on order 1, so the end of DocumentDates can
        // check that the validators leave these positions as they found them.
        dbf::select(99);
        dbf::go_to(2);
        dbf::select(91);
        dbf::set_order(1);
    }
    void document(const char* type, const char* klasa, Value date) {
        add(91, {{"NRINW", Value(asset)}, {"TYPDOK", Value(type)}, {"KLASA", Value(klasa)}, {"DATADOK", date}});
    }
    // Mode A is used below with the edited document's record made current; an empty mode checks a
    // new document.
    std::pair<bool, Texts> date_check(int y, int m, int day, const char* klasa, const char* mode = "") {
        return check([&] { return SPRDATADOK(Date::from_ymd(y, m, day), klasa, asset, mode); });
    }
};

TEST_F(DocumentChecks, DocumentDates) {
    // Each description is the type, the table name and the date, in the form the messages use.
    const std::string receipt = "OT01 Przyjęcie środka;z dnia 2024.01.10";
    const std::string increase = "ZW01 ;z dnia 2024.02.10";
    const std::string liquidation = "LT01 Likwidacja;z dnia 2024.03.05";
    // A ZW dated before the receipt is rejected and the receipt is named; one dated after the
    // liquidation names the liquidation.
    EXPECT_EQ(date_check(2024, 1, 5, "ZW"),
              std::make_pair(false, Texts{"Dokument powstał wcześniej niż dokument przyjęcia:;" + receipt}));
    EXPECT_EQ(date_check(2024, 3, 10, "ZW"),
              std::make_pair(false, Texts{"Dokument powstał później niż dokument likwidacji:;" + liquidation}));
    EXPECT_EQ(date_check(2024, 2, 20, "ZW"), std::make_pair(true, Texts{}));
    // A new RO dated before the ZW of 2024.02.10 fails and the ZW is named.
    EXPECT_EQ(date_check(2024, 2, 1, "RO"),
              std::make_pair(false, Texts{"Dokument rozchodowy powstał wcześniej niż dokument:;" + increase}));
    // On the ZW's own day the new RO passes, so the comparison is strict.
    EXPECT_EQ(date_check(2024, 2, 10, "RO"), std::make_pair(true, Texts{})) << "a new one on the same day";
    EXPECT_EQ(date_check(2024, 3, 31, "RO"), std::make_pair(true, Texts{}));
    // The same processing-month limit as for card dates: 31 March passes and 1 April fails.
    EXPECT_EQ(date_check(2024, 4, 1, "ZW"),
              std::make_pair(false, Texts{"Data dokumentu większa;od aktualnego roku i miesiąca przetwarzania!"}));
    EXPECT_EQ(check([&] { return SPRDATADOK(Date(), "ZW", asset, ""); }), std::make_pair(false, Texts{kRequired}));
    // A new PR dated before every stored document still passes.
    EXPECT_EQ(date_check(2024, 1, 5, "PR"), std::make_pair(true, Texts{})) << "a new receipt is not compared";
    // Before the financial year, for every class, receipts included.
    for (const char* klasa : {"PR", "ZW", "RO"})
        EXPECT_EQ(date_check(2023, 12, 31, klasa),
                  std::make_pair(false, Texts{"Data dokumentu mniejsza;od początku roku obrotowego!"}))
            << klasa;

    // Updating the receipt (record 1): to a later date still before the other documents, and past them.
    dbf::go_to(1);
    // With record 1 current, 5 February, still before the ZW, passes, and 20 February fails and
    // names the ZW.
    EXPECT_EQ(date_check(2024, 2, 5, "PR", "A"), std::make_pair(true, Texts{}));
    EXPECT_EQ(date_check(2024, 2, 20, "PR", "A"),
              std::make_pair(false, Texts{"Dokument przyjęcia powstał później niż dokument:;" + increase}));
    // Updating the increase (record 2) onto the receipt's day: stored after it, so accepted.
    dbf::go_to(2);
    // On equal dates the stored order decides, and record 2 comes after record 1.
    EXPECT_EQ(date_check(2024, 1, 10, "ZW", "A"), std::make_pair(true, Texts{}));
    // Updating the liquidation (record 3) onto the increase's day: stored after it, so accepted; before it, not.
    dbf::go_to(3);
    EXPECT_EQ(date_check(2024, 2, 10, "RO", "A"), std::make_pair(true, Texts{}));
    // One day before the ZW fails, so the liquidation still may not come before it.
    EXPECT_EQ(date_check(2024, 2, 9, "RO", "A").first, false);

    // Area 91 is still selected with order 1 and on record 3, where go_to put it, and area 99 is
    // still on record 2 after the type lookups.
    EXPECT_EQ(dbf::select(), 91);
    EXPECT_EQ(dbf::order(), 1);
    EXPECT_EQ(dbf::recno(), 3u);
    dbf::select(99);
    EXPECT_EQ(dbf::recno(), 2u);
}

TEST_F(DocumentChecks, DocumentTypes) {
    // A blank type fails as required.
    EXPECT_EQ(check([&] { return SPRTYPDOK("    ", "ZW", asset, true); }), std::make_pair(false, Texts{kRequired}));
    // With true, a second liquidation for an asset that already has LT01 is rejected and the
    // existing one is named; with false, the same call passes.
    EXPECT_EQ(check([&] { return SPRTYPDOK("LT01", "RO", asset, true); }),
              std::make_pair(false, Texts{"Istnieje już dokument likwidacji dla tego środka trwałego:;LT01 "
                                          "Likwidacja;z dnia 2024.03.05"}));
    EXPECT_EQ(check([&] { return SPRTYPDOK("LT01", "RO", asset, false); }), std::make_pair(true, Texts{}));
    // Asset 18 has only an OT01, so the same liquidation type passes for it.
    EXPECT_EQ(check([&] { return SPRTYPDOK("LT01", "RO", r("18", 11), true); }), std::make_pair(true, Texts{}));
    // ZW01 passes although the asset already has one.
    EXPECT_EQ(check([&] { return SPRTYPDOK("ZW01", "ZW", asset, true); }), std::make_pair(true, Texts{}));
}

TEST_F(Validators, ExtraReportFilter) {
    open(103);
    add(103, {{"NRINW", Value(r("1", 11))}, {"POCHODZ", Value("I")}, {"NRFABR", Value("AB-1")}});
    add(103, {{"NRINW", Value(r("2", 11))}, {"POCHODZ", Value("K")}});
    // The factory number filled with spaces to 20 characters.
    const std::string padded_ab1 = "AB-1" + std::string(16, ' ');
    struct Case {
        std::string nrinw, field;
        Value value;
        bool passes;
    };
    // A matching origin passes, and another origin or an unknown asset fails. A blank field name
    // and an empty value pass anything. The padded number matches only the card that holds AB-1.
    const Case cases[] = {
        {r("1", 11), "POCHODZENIE", Value("I"), true},  {r("2", 11), "POCHODZENIE", Value("I"), false},
        {r("9", 11), "POCHODZENIE", Value("I"), false}, {r("9", 11), " ", Value("I"), true},
        {r("2", 11), "NRFABR", Value(""), true},        {r("1", 11), "NRFABR", Value(padded_ab1), true},
        {r("2", 11), "NRFABR", Value(padded_ab1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DODFILTR(c.nrinw, c.field, c.value), c.passes) << c.nrinw << " " << c.field;
    dbf::select(103);
    dbf::go_to(2);
    dbf::select(1);
    EXPECT_TRUE(DODFILTR("", "POCHODZENIE", Value("K"), true)) << "the current card";
    EXPECT_FALSE(DODFILTR("", "POCHODZENIE", Value("I"), true));

    open(102);
    // The fund text is taken from this row, found by code FS.
    add(102, {{"FUNDUSZ", Value("FS")}, {"NAZWA", Value(" Fundusz socjalny")}});
    // Code fields show their description, some with trailing spaces kept. NRFABR comes out
    // trimmed, and an empty origin shows Wszystkie. A blank field name or NAZWA gives an empty
    // text.
    const std::pair<std::pair<const char*, const char*>, const char*> texts[] = {
        {{"RODZAJ", "N"}, "RODZAJ: Nowy   "},
        {{"ZRFINAN", "K"}, "ŹRÓDŁO FINANSOWANIA: Zagr. kredyt bankowy"},
        {{"ZRFINAN", "W"}, "ŹRÓDŁO FINANSOWANIA: Środki własne       "},
        {{"POCHODZENIE", "I"}, "POCHODZENIE: Import"},
        {{"POCHODZENIE", ""}, "POCHODZENIE: Wszystkie"},
        {{"FUNDUSZ", "FS"}, "FUNDUSZ DZIAŁALNOŚCI: Fundusz socjalny"},
        {{"NRFABR", "AB-1   "}, "NR FABRYCZNY: AB-1"},
        {{"KONTO", "011-1"}, "KONTO SUBSYNTETYCZNE: 011-1"},
        {{" ", "x"}, ""},
        {{"NAZWA", "x"}, ""},
    };
    for (const auto& [args, expected] : texts)
        EXPECT_EQ(TXTDFILTR(args.first, Value(args.second)), expected) << args.first;
}

}  // namespace
}  // namespace vk::assets
