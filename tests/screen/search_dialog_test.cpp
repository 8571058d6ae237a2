/*
 * Tests SZUKAJ_OG on a six-record KARTY table that has three indexes. Each test fills the six
 * shared value holders that the form's gets are bound to, builds a SearchDialog and runs it on the
 * scripted terminal. Dialog messages are taken by AlertCapture unless forms is set. The tests then
 * check the outcome, the current record, the order and index files left open, and the captured
 * message texts. Descriptions are matched to fields by position, and every array here is read with
 * 1-based at().
 */
#include "screen/search_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/format.h"
#include "screen/drop_downs.h"
#include "screen/form_reader.h"
#include "scripted.h"
#include "startup/alert_by_name.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"

namespace vk::screen::test {
namespace {

// A description is a four-item array: the expression searched, the index order that serves it (0
// for none), whether the field starts a range, and the field's weight.
Value desc(const std::string& expression, int order, bool range_start, double weight) {
    return Value::make_array({Value(expression), Value(order), Value(range_start), Value(weight)});
}

// KARTY in area 1: orders 1 NRINW, 2 UPPER(NAZWA), 3 DTOS(DATAPRZ). Record numbers in the comments.
class SearchTest : public ::testing::Test {
  protected:
    // One record to append. The date is DTOS text, and an empty string gives an empty date.
    struct Row {
        const char* nrinw;
        const char* nazwa;
        const char* date;
        int ilosc;
    };
    // with_keys with no keys only resets the terminal and registers the functions. The dd.mm.yyyy
    // format is what the range-text and bad-date messages are compared against.
    void SetUp() override {
        vk::test::with_keys("", [] {});
        text::date_settings().format = "dd.mm.yyyy";
        dbf::select(1);
        ASSERT_TRUE(dbf::create("\\KARTY.DBF", {{"NRINW", 'C', 11, 0}, {"NAZWA", 'C', 30, 0}, {"DATAPRZ", 'D', 8, 0},
                                               {"ILOSC", 'N', 5, 0}}));
        ASSERT_TRUE(dbf::use("\\KARTY.DBF", {.exclusive = true, .alias = "KARTY"}));
        const Row rows[] = {
            {"0001", "Drukarka laserowa", "20240115", 1},   // 1
            {"0002", "Monitor 24\"", "20240220", 2},        // 2
            {"0003", "Drukarka igłowa", "20240310", 1},     // 3
            {"0004", "Biurko", "20240405", 3},              // 4
            {"0005", "Krzesło obrotowe", "20240501", 1},    // 5
            {"0006", "Monitor 27", "", 1},                  // 6
        };
        for (const Row& r : rows) {
            ASSERT_TRUE(dbf::append());
            dbf::put("NRINW", Value(r.nrinw));
            dbf::put("NAZWA", Value(r.nazwa));
            dbf::put("DATAPRZ", Value(Date::from_dtos(r.date)));
            dbf::put("ILOSC", Value(r.ilosc));
        }
        dbf::commit();
        // files_ numbers the index files K1 to K3 in the same order as the keys, so order n below
        // is Kn.
        for (const char* key : {"NRINW", "UPPER(NAZWA)", "DTOS(DATAPRZ)"}) {
            dbf::IndexPlan plan;
            plan.key = dbf::compile(key);
            ASSERT_TRUE(dbf::create_index(std::string("\\K") + std::to_string(++files_) + ".NTX", plan));
        }
        // The index files are reopened in order, so the orders are numbered 1 to 3 as the class
        // comment states, whatever create_index left open.
        dbf::clear_indexes();
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(dbf::add_index("\\K" + std::to_string(i) + ".NTX"));
        dbf::set_order(1);
        dbf::go_top();
    }
    // The date settings go back to their defaults so the date format set here does not reach other
    // tests.
    void TearDown() override {
        dbf::close_all();
        text::date_settings() = {};
    }

    // Binds a get to the shared holder through holder_block, so the test can read what the form
    // wrote into the value. row places the field on its own form line.
    GetRef field(const std::shared_ptr<Value>& held, int row, const char* prompt, const char* picture = "") {
        GetRef g = ALERTGET(startup::holder_block(held), "POLE", picture, {}, {}, Value(prompt), {}, {}, {}, row, 30);
        return g;
    }

    // The form: "Nr od/do" (range over NRINW), "Nazwa", "Data od/do" (range over DTOS(DATAPRZ)), "Ilość".
    SearchDialog dialog(bool range = false) {
        // Fields, descriptions and the two drop-down lists are parallel arrays. order_keys item n
        // is the key of drop-down entry n, so choosing entry 2 browses by UPPER(NAZWA). ILOSC has
        // order 0 and weight 0, so it can only filter.
        SearchDialog d;
        d.fields = Value::make_array({field(nr_from, 0, "Nr inwentarzowy od: ")->self(), field(nr_to, 1, "do: ")->self(),
                                      field(name, 2, "Nazwa: ")->self(), field(date_from, 3, "Data przyjęcia od: ")->self(),
                                      field(date_to, 4, "do: ")->self(), field(count, 5, "Ilość: ", "99999")->self()});
        d.descriptions = Value::make_array({desc("NRINW", 1, true, 1), desc("NRINW", 1, false, 1),
                                            desc("NAZWA", 2, false, 1), desc("DTOS(DATAPRZ)", 3, true, 1),
                                            desc("DTOS(DATAPRZ)", 3, false, 1), desc("ILOSC", 0, false, 0)});
        // The two empty items pad the description so the upper-case expression lands at item 7.
        // The copy tests overwrite that item.
        d.descriptions.at(3).push(Value());
        d.descriptions.at(3).push(Value());
        d.descriptions.at(3).push(Value("UPPER(NAZWA)"));  // the condition compares upper case
        Value list = DDARNEW(Value(1));
        DDARADD(list, Value("Numer"), Value("N"));
        DDARADD(list, Value("Nazwa"), Value("A"));
        d.orders = list;
        d.order_keys = Value::make_array({Value("NRINW"), Value("UPPER(NAZWA)")});
        d.columns = Value::make_array({Value::make_array({Value("Numer"), Value("NRINW")}),
                                       Value::make_array({Value("Nazwa"), Value("NAZWA")})});
        d.range_mode = range;
        return d;
    }
    // The neutral form: blank text, empty dates and a zero count. The upper number bound
    // "ZZZZZZZZZZ9" is set so a range over NRINW covers every number.
    void blank() {
        *nr_from = Value(std::string(11, ' '));
        *nr_to = Value("ZZZZZZZZZZ9");
        *name = Value(std::string(30, ' '));
        *date_from = Value(Date());
        *date_to = Value(Date());
        *count = Value(0);
    }

    // Held through shared_ptr so that the gets and the test see the same values both before and
    // after the dialog runs.
    std::shared_ptr<Value> nr_from = std::make_shared<Value>(), nr_to = std::make_shared<Value>(),
                           name = std::make_shared<Value>(), date_from = std::make_shared<Value>(),
                           date_to = std::make_shared<Value>(), count = std::make_shared<Value>();
    int files_ = 0;
    vk::test::TempRoot root_{"vk-search"};
};

// Pads or truncates to the field's fixed width (11 for NRINW, 30 for NAZWA), as a get would hold
// it.
std::string padded(const std::string& s, size_t n) {
    std::string out = s;
    out.resize(n, ' ');
    return out;
}

// Each name finds at most one record. "monitor 2?" finds only record 6, because ? stands for one
// character and "Monitor 24\"" has two after the "2". The comparison goes through UPPER, so case
// does not matter. The quoted name matches nothing.
TEST_F(SearchTest, OneMatchIsTakenWithoutTheBrowse) {
    struct Case {
        std::string name;
        uint32_t record;
    } cases[] = {{"MONITOR 24\"", 2}, {"*IGŁ*", 3}, {"monitor 2?", 6}, {"O'RLY \" * ?", 0}};
    for (const Case& c : cases) {
        blank();
        *name = Value(padded(c.name, 30));
        // Starts on record 4 so the no-match case can show that the record is left where it was.
        dbf::go_to(4);
        vk::test::AlertCapture alerts({1});
        SearchOutcome r;
        const auto s = vk::test::with_keys("", [&] { r = SZUKAJ_OG(dialog()); });
        // confirmed is true exactly when a record was found.
        EXPECT_EQ(r.confirmed, c.record != 0) << c.name;
        if (c.record) {
            EXPECT_EQ(dbf::recno(), c.record) << c.name;
            EXPECT_EQ(alerts.texts.size(), 1u) << "no message, no browse: " << c.name;
        } else {
            EXPECT_EQ(dbf::recno(), 4u) << "the record is kept";
            ASSERT_GE(alerts.texts.size(), 2u);
            EXPECT_EQ(alerts.texts[1], "Brak rekordów spełniających warunki.");
        }
        // After each search the starting order and the three index files are back, and no window
        // is left open.
        EXPECT_EQ(dbf::order(), 1) << "the order is put back";
        EXPECT_EQ(dbf::order_count(), 3) << "the temporary index is gone";
        EXPECT_EQ(term::window_depth(), 0);
    }
}

// "DRUKARKA" finds records 1 and 3, so the browse list opens. The second argument starts it in
// order 2, by name, where record 3 ("igłowa") comes first. Down then moves to record 1 and Enter
// takes it.
TEST_F(SearchTest, SeveralMatchesAreBrowsedInTheChosenOrder) {
    blank();
    *name = Value(padded("DRUKARKA", 30));
    vk::test::AlertCapture alerts({1});
    SearchOutcome r;
    const auto s = vk::test::with_keys("Down\nEnter", [&] { r = SZUKAJ_OG(dialog(), 2); });
    EXPECT_TRUE(r.confirmed);
    EXPECT_EQ(r.order_index, 2);
    EXPECT_EQ(dbf::recno(), 1u) << "by name \"igłowa\" comes before \"laserowa\"";
    bool titled = false;
    // The browse's title shows on one of the kept screens.
    for (const std::string& screen : s.screens) titled |= screen.find(vk::test::u8("Wybierz pozycję")) != std::string::npos;
    EXPECT_TRUE(titled);
}

// In range mode the confirmed result stays filtered by a temporary index, which is walked from top
// to end. For the last case (from 01.02.2024, count 1), records 1 and 6 drop out on the date and
// records 2 and 4 on the count, which leaves 3 and 5.
TEST_F(SearchTest, RangesAndNumbers) {
    struct Case {
        const char* from;
        const char* to;
        const char* nr_from;
        int count;
        std::vector<uint32_t> records;  // in number order
    } cases[] = {
        {"", "20240310", "", 0, {1, 2, 3, 6}},      // only the "to": from the empty date up to it
        {"20240220", "20240405", "", 0, {2, 3, 4}},
        {"", "", "0004", 0, {4, 5, 6}},
        {"", "", "", 3, {4}},                       // a number adds equality
        {"20240201", "", "", 1, {3, 5}},
    };
    // Each case starts from the neutral form, so nr_to keeps its upper bound.
    for (const Case& c : cases) {
        blank();
        *date_from = Value(Date::from_dtos(c.from));
        *date_to = Value(Date::from_dtos(c.to));
        *nr_from = Value(padded(c.nr_from, 11));
        *count = Value(c.count);
        vk::test::AlertCapture alerts({1});
        SearchOutcome r;
        vk::test::with_keys("", [&] { r = SZUKAJ_OG(dialog(true)); });
        ASSERT_TRUE(r.confirmed) << c.from << c.to;
        std::vector<uint32_t> got;
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) got.push_back(dbf::recno());
        EXPECT_EQ(got, c.records) << c.from << " " << c.to << " " << c.nr_from << " " << c.count;
        EXPECT_NE(dbf::order_file(1).find("VKTMP-"), std::string::npos)
            << "the range index stays open, in the private directory";
        EXPECT_EQ(dbf::order_file(1).find("\\TQ"), std::string::npos);
        // The range index is open as order 1, so the three table indexes are reopened before the
        // next case.
        dbf::clear_indexes();
        for (int i = 1; i <= 3; ++i) ASSERT_TRUE(dbf::add_index("\\K" + std::to_string(i) + ".NTX"));
        dbf::set_order(1);
    }
}

// The description is broken after the piece that takes it past 50 characters, so the date's "do:"
// part opens the second line. An empty "to" date is shown as 31.12.2099, and a zero count and
// empty fields are left out.
TEST_F(SearchTest, RangeDescriptionBreaksAfterFiftyCharacters) {
    blank();
    *nr_from = Value(padded("0002", 11));
    *nr_to = Value(padded("0005", 11));
    *name = Value(padded("*O*", 30));
    *date_from = Value(Date::from_dtos("20240101"));
    vk::test::AlertCapture alerts({1});
    SearchOutcome r;
    vk::test::with_keys("", [&] { r = SZUKAJ_OG(dialog(true)); });
    ASSERT_TRUE(r.confirmed);
    ASSERT_TRUE(r.range_text.is_array());
    ASSERT_EQ(r.range_text.size(), 2u);
    EXPECT_GT(r.range_text.at(1).text().size(), 50u);
    EXPECT_EQ(r.range_text.at(1).text(), "Nr inwentarzowy od: 0002 do: 0005 Nazwa: *O* Data przyjęcia od: 01.01.2024 ");
    EXPECT_EQ(r.range_text.at(2).text(), "do: 31.12.2099 ");

    // A description of a single short piece comes back as plain text, not as an array.
    EXPECT_EQ(range_lines({"Nazwa: a "}).text(), "Nazwa: a ");
}

// With forms set, the form is drawn on the terminal and read from the keys. Two Downs reach the
// name field on form row 2, the name is typed, and PgDn confirms. Only record 6 matches.
TEST_F(SearchTest, TheFormIsReadOnTheTerminalWithTheOrderDropDown) {
    blank();
    vk::test::AlertCapture alerts;
    alerts.forms = true;
    SearchOutcome r;
    const auto s = vk::test::with_keys("Down\nDown\n\"MONITOR 27\"\nPgDn", [&] { r = SZUKAJ_OG(dialog()); });
    EXPECT_TRUE(r.confirmed);
    EXPECT_EQ(dbf::recno(), 6u);
    ASSERT_FALSE(s.screens.empty());
    // The first kept screen is the form itself.
    const std::string& form = s.screens.front();
    EXPECT_NE(form.find(vk::test::u8("Podaj parametry wyszukiwania.")), std::string::npos) << form;
    EXPECT_NE(form.find(vk::test::u8(">Nazwa: ")), std::string::npos) << "a field with an order is marked";
    EXPECT_NE(form.find(vk::test::u8(" Ilość: ")), std::string::npos);
    EXPECT_NE(form.find(vk::test::u8("Uporządkowanie [Numer]")), std::string::npos) << form;
}

// Dates that do not exist in a range are refused in the form with a message, at each Enter: never taken as an
// empty date (no range).
TEST_F(SearchTest, ImpossibleDatesOfARangeAreRefusedWithAMessage) {
    // Each bad date is refused twice, once when typing fills the field and once more at Enter.
    // This gives two identical messages for each date. Home goes back to the field's start so the
    // good date overwrites the bad one.
    blank();
    vk::test::AlertCapture alerts;
    alerts.forms = true;
    // A date field filled ends it (confirm off), as Enter does.
    reader_settings() = ReaderSettings{};
    vk::test::with_keys("Down\nDown\nDown\n\"31042026\"\nEnter\nHome\n\"30042026\"\n"
                        "\"29022027\"\nEnter\nHome\n\"28022027\"\nPgDn",
                        [&] { SZUKAJ_OG(dialog()); });
    EXPECT_EQ(date_from->date(), Date::from_ymd(2026, 4, 30));
    EXPECT_EQ(date_to->date(), Date::from_ymd(2027, 2, 28));
    ASSERT_GE(alerts.texts.size(), 4u);
    EXPECT_EQ(alerts.texts[0], "Data 31.04.2026 nie istnieje.");
    EXPECT_EQ(alerts.texts[1], "Data 31.04.2026 nie istnieje.");
    EXPECT_EQ(alerts.texts[2], "Data 29.02.2027 nie istnieje.");
    EXPECT_EQ(alerts.texts[3], "Data 29.02.2027 nie istnieje.");
}

TEST_F(SearchTest, OnACopyTheTableIsSearchedUnderItsOwnAlias) {
    // Reopened shared, so the search runs on a copy of the table, opened under the alias TTMMPP,
    // while KARTY keeps its order 2 and record 5.
    dbf::close();
    ASSERT_TRUE(dbf::use("\\KARTY.DBF", {.exclusive = false, .alias = "KARTY"}));
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(dbf::add_index("\\K" + std::to_string(i) + ".NTX"));
    dbf::set_order(2);
    dbf::go_to(5);
    blank();
    *name = Value(padded("*laser*", 30));
    SearchDialog d = dialog();
    // The name description names the KARTY alias in both its expression and its upper-case
    // condition.
    d.descriptions.at(3).at(1) = Value("karty->NAZWA");
    d.descriptions.at(3).at(7) = Value("UPPER(karty->NAZWA)");
    d.on_copy = true;
    vk::test::AlertCapture alerts({1});
    SearchOutcome r;
    vk::test::with_keys("", [&] { r = SZUKAJ_OG(d); });
    // Only record 1 has "laser" in its name. Afterwards KARTY is current again, with its own order
    // and the copy closed.
    EXPECT_TRUE(r.confirmed);
    EXPECT_EQ(dbf::alias(), "KARTY");
    EXPECT_EQ(dbf::recno(), 1u);
    EXPECT_EQ(dbf::order(), 2);
    EXPECT_EQ(dbf::area_of("TTMMPP"), 0) << "the copy is closed";
}

// On the copy the seek goes by the seek field's order, whatever order the table is in.
TEST_F(SearchTest, OnACopyTheSeekGoesByTheSeekFieldsOrder) {
    dbf::close();
    ASSERT_TRUE(dbf::use("\\KARTY.DBF", {.exclusive = false, .alias = "KARTY"}));
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(dbf::add_index("\\K" + std::to_string(i) + ".NTX"));
    dbf::set_order(3);
    dbf::go_to(5);
    blank();
    *nr_to = Value(std::string(11, ' '));
    *name = Value(padded("DRUKARKA", 30));
    SearchDialog d = dialog();
    // The date fields get weight 0.5 against the name's 1, so the name field drives the seek.
    for (size_t date : {4, 5}) d.descriptions.at(date).at(4) = Value(0.5);  // the name outweighs the dates
    d.on_copy = true;
    std::string seen;
    // Records the alias and the order file that are current when the hook runs, before the index
    // is built.
    d.before_index = block_of([&](Args) {
        seen = dbf::alias() + " " + dbf::order_file();
        return Value();
    });
    vk::test::AlertCapture alerts({1});
    SearchOutcome r;
    // The copy is in order 2 (K2, the name index) while the table itself is in order 3. Down and
    // Enter pick record 1 from the browse of both printers.
    vk::test::with_keys("Down\nEnter", [&] { r = SZUKAJ_OG(d, 2); });
    EXPECT_EQ(seen, "TTMMPP \\K2.NTX");
    EXPECT_TRUE(r.confirmed);
    EXPECT_EQ(dbf::recno(), 1u) << "both printers listed, by name \"igłowa\" first";
    EXPECT_EQ(dbf::order(), 3);
    EXPECT_EQ(dbf::area_of("TTMMPP"), 0);
}

TEST_F(SearchTest, HelpersStripAndMatch) {
    // The expected value shows the bytes before and after the letters removed and the blanks
    // trimmed, while the Polish letters stay.
    EXPECT_EQ(CZYSTE(" \x01\xC4Ęę źŻ żÓ\xCD "), "Ęę źŻ żÓ");
    struct Like {
        const char* pattern;
        const char* text;
        bool match;
    } likes[] = {{"*rukar*", "Drukarka laserowa", true}, {"d?ukarka*", "Drukarka", true}, {"Monitor 24\"", "Monitor 24\"", true},
                 {"*a", "Drukarki", false}, {"", "", true}, {"*", "", true}};
    for (const Like& l : likes) EXPECT_EQ(MYLIKE(l.pattern, l.text), l.match) << l.pattern;
    const Value cols = Value::make_array({Value::make_array({Value("A"), Value("NRINW")}),
                                          Value::make_array({Value("B"), Value("nazwa")})});
    // The column is found by its expression ignoring case ("nazwa"), and the result's first item
    // holds the column's header.
    EXPECT_EQ(ZAM_PODP("NAZWA", cols).at(1).at(1).text(), "B");
    // Only work area 1 is in use.
    EXPECT_EQ(MAXWORKAREA(), 1);
}

}  // namespace
}  // namespace vk::screen::test
