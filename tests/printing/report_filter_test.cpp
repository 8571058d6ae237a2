/*
 * Tests the report filter on a small table: conditions are settled, built into a filter expression
 * and run over the records, and the built text is also compiled again and run. The fixture creates
 * T.DBF with six rows, one of them a name shaped like expression text. It compiles the columns
 * Nazwa, Kwota and Data, so condition column numbers 1 to 3 index them. Further tests cover the
 * filter's description lines, the stored text form of a condition and the JAKIFILTR description
 * holder.
 */
#include <filesystem>
#include <fstream>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "print_fixture.h"
#include "printing/report_filter.h"

namespace vk::test {
namespace {

using printing::FilterColumn;
using printing::FilterCondition;
using printing::ReportFilter;

Value day(int y, int m, int d) { return Value(Date::from_ymd(y, m, d)); }

// A table of names, amounts and dates, and its three report columns compiled as the caller compiles them.
class ReportFilterTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        // NAZWA is padded to 24 characters, KWOTA holds two decimals and DATA is a date; "Zeta"
        // gets an empty date and an amount of 0.
        ASSERT_TRUE(dbf::create("T.DBF", {{"NAZWA", 'C', 24, 0}, {"KWOTA", 'N', 10, 2}, {"DATA", 'D', 8, 0}}));
        ASSERT_TRUE(dbf::use("T.DBF"));
        const struct {
            const char* name;
            double amount;
            Value date;
        } rows[] = {
            {"Alfa", 5, day(2024, 1, 10)},   {"alfabet", 20, day(2024, 3, 1)}, {"Beta", 15, day(2023, 3, 31)},
            {"Gamma", 10, day(2024, 12, 5)}, {"Zeta", 0, Value(Date())},       {"\"x')+FERASE(\"Z.TXT\")+('", 7, day(2024, 2, 2)},
        };
        for (const auto& r : rows) {
            dbf::append();
            dbf::put("NAZWA", Value(r.name));
            dbf::put("KWOTA", Value::number(r.amount, 2));
            dbf::put("DATA", r.date);
        }
        // Commit and unlock come once, after all six rows are appended, before any test walks the
        // table.
        dbf::commit();
        dbf::unlock();
        // The order fixes the numbering: condition column 1 is Nazwa, 2 Kwota, 3 Data, and the
        // type letter decides how each is compared and described.
        columns = {{"Nazwa", dbf::compile("NAZWA", true), 'C'},
                   {"Kwota", dbf::compile("KWOTA", true), 'N'},
                   {"Data", dbf::compile("DATA", true), 'D'}};
    }

    // The names of the records the filter keeps.
    std::vector<std::string> kept(const dbf::Expression& filter) {
        std::vector<std::string> names;
        // Walks every record from the top; a result that is not logical counts as not kept, and
        // names are right-trimmed because NAZWA is padded.
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (filter.eval().logical_or()) names.emplace_back(text::rtrim(dbf::get("NAZWA").text_or()));
        return names;
    }

    std::vector<FilterColumn> columns;
};

// By default a condition has no connector and no brackets; `open` and `close` count brackets
// before and after it.
FilterCondition cond(int column, const char* relation, Value value, char connector = ' ', int open = 0, int close = 0) {
    return FilterCondition{column, relation, std::move(value), connector, open, close};
}

TEST_F(ReportFilterTest, PredicateKeepsWhatItsTextWould) {
    const struct {
        ReportFilter filter;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        // An opening bracket and "and" on the first, a closing one on the second.
        {{{cond(1, "= ", Value("a"), '&', 1), cond(2, "> ", Value(10), ' ', 0, 1)}},
         "(upper(NAZWA)=upper(\"a\").and.KWOTA>10)",
         {"alfabet"}},
        // AND binds before OR.
        {{{cond(2, "< ", Value(6), 'U'), cond(1, "$ ", Value("ET"), '&'), cond(3, ">=", day(2024, 1, 1))}},
         "KWOTA<6.or.upper(\"ET\")$upper(NAZWA).and.DATA>=ctod(\"2024.01.01\")",
         {"Alfa", "alfabet", "Zeta"}},
        // Brackets change the binding.
        {{{cond(2, "< ", Value(6), 'U', 1), cond(1, "$ ", Value("ET"), '&', 0, 1), cond(3, ">=", day(2024, 1, 1))}},
         "(KWOTA<6.or.upper(\"ET\")$upper(NAZWA)).and.DATA>=ctod(\"2024.01.01\")",
         {"Alfa", "alfabet"}},
        // Case counts; "=" keeps its prefix rule; "#" is its negation.
        {{{cond(1, "= ", Value("Alf"), 'U'), cond(1, "# ", Value("a"))}, true},
         "NAZWA=\"Alf\".or.NAZWA#\"a\"",
         {"Alfa", "Beta", "Gamma", "Zeta", "\"x')+FERASE(\"Z.TXT\")+('"}},
        // The month of a date column; "<=" on numbers with decimals.
        {{{cond(3, "$ ", Value(3), '&'), cond(2, "<=", Value::number(15.5, 1))}}, "month(DATA)=3.and.KWOTA<=15.5", {"Beta"}},
    };
    // settle must accept each case; then the built expression and its text compiled anew must keep
    // the same names, so the text alone carries the whole predicate. With the filter's second
    // member true, as in the fourth case, NAZWA is compared without upper().
    for (const auto& c : cases) {
        ReportFilter filter = c.filter;
        ASSERT_EQ(printing::settle(filter), "");
        const dbf::Expression built = printing::build_filter(filter, columns);
        EXPECT_EQ(built.text, c.text);
        EXPECT_EQ(kept(built), c.names) << c.text;
        EXPECT_EQ(kept(dbf::compile(built.text, true)), c.names) << c.text;
    }
}

TEST_F(ReportFilterTest, ValueIsMatchedAsDataAndMasterIsJoined) {
    write("Z.TXT", "keep");
    // The value is matched as a literal: only the record of that very name is kept, and Z.TXT
    // still exists after every record was evaluated.
    const std::string hostile = "\"x')+FERASE(\"Z.TXT\")+('";
    ReportFilter filter{{cond(1, "= ", Value(hostile))}, true};
    ASSERT_EQ(printing::settle(filter), "");
    const dbf::Expression built = printing::build_filter(filter, columns);
    EXPECT_EQ(kept(built), std::vector<std::string>{hostile});
    EXPECT_TRUE(std::filesystem::exists(root() / "Z.TXT"));
    // A master filter (the caller's own) is joined by AND, text and records alike.
    const dbf::Expression joined =
        printing::build_filter({{cond(2, ">=", Value(10))}}, columns, dbf::compile("DATA>=ctod(\"2024.01.01\")", true));
    EXPECT_EQ(joined.text, "DATA>=ctod(\"2024.01.01\").and.(KWOTA>=10)");
    EXPECT_EQ(kept(joined), (std::vector<std::string>{"alfabet", "Gamma"}));
    // With no conditions, build_filter gives an expression that tests false.
    EXPECT_FALSE(printing::build_filter({}, columns));
    // A column whose expression did not compile keeps no record.
    columns.push_back({"Zła", dbf::Expression{}, 'C'});
    EXPECT_TRUE(kept(printing::build_filter({{cond(4, "# ", Value("x"))}}, columns)).empty());
}

TEST_F(ReportFilterTest, SettlingChecksBracketsAndRelations) {
    const struct {
        std::vector<FilterCondition> conditions;
        std::string message;
        std::string connectors;  // after settling
    } cases[] = {
        {{cond(1, "= ", Value("A"), ' ', 1), cond(2, "> ", Value(1))}, "Błędne ustawienie nawiasów !!", ""},
        {{cond(1, "= ", Value("A"), '&', 0, 1), cond(2, "> ", Value(1), ' ', 1)}, "Błędne ustawienie nawiasów !!", ""},
        {{cond(1, "= ", Value("A")), cond(2, "  ", Value(1))}, "Błędnie zdefiniowane relacje !", ""},
        {{cond(1, "= ", Value("A"), ' ', 2), cond(2, "> ", Value(1), 'U', 0, 2)}, "", "& "},
        {{cond(1, "= ", Value("A"), 'U'), cond(2, "> ", Value(1), '&'), cond(2, "< ", Value(9), '&')}, "", "U& "},
    };
    for (const auto& c : cases) {
        ReportFilter filter{c.conditions};
        // Traced from the cases: a blank connector before another condition becomes '&', and the
        // last condition's connector becomes blank. So "U" then blank turns into "& ", and "U&&"
        // turns into "U& ".
        EXPECT_EQ(printing::settle(filter), c.message);
        std::string connectors;
        for (const auto& k : filter.conditions) connectors += k.connector;
        // Connectors are compared only when settle accepted the filter.
        if (c.message.empty()) {
            EXPECT_EQ(connectors, c.connectors);
        }
    }
}

TEST_F(ReportFilterTest, DescriptionLines) {
    ReportFilter filter{{cond(1, "$ ", Value("fa"), '&', 2), cond(3, "< ", day(2024, 3, 1), 'U', 0, 1),
                         cond(2, ">=", Value::number(2.5, 2), ' ', 0, 1)}};
    // Two opening brackets lead the first line; '&' reads "I" and 'U' reads "LUB". Later lines are
    // indented two spaces, the amount keeps its two decimals and the date is shown as yyyy.mm.dd.
    EXPECT_EQ(printing::filter_lines(filter, columns),
              (std::vector<std::string>{"((Nazwa $ fa I", "  Data < 2024.03.01) LUB", "  Kwota >= 2.50)"}));
}

TEST_F(ReportFilterTest, StoredConditionsAreCheckedWhenRead) {
    for (const FilterCondition& c : {cond(1, "$ ", Value("ab \"c'"), '&', 2, 0), cond(2, "<=", Value::number(-3.25, 2), 'U', 0, 1),
                                     cond(3, "= ", day(2024, 3, 1), ' ', 1, 2), cond(3, "$ ", Value(12))}) {
        // Each condition must decode back to one that encodes to the same text and holds exactly
        // the same value.
        const std::string stored = printing::encode_condition(c);
        const auto back = printing::decode_condition(stored, columns);
        ASSERT_TRUE(back) << stored;
        EXPECT_EQ(printing::encode_condition(*back), stored);
        EXPECT_TRUE(exact_equal(back->value, c.value)) << stored;
    }
    // From this example: blank open brackets, one ')', column 02, connector U, relation "<=", type
    // N, then the number right-aligned.
    EXPECT_EQ(printing::encode_condition(cond(2, "<=", Value::number(-3.25, 2), 'U', 0, 1)), "  ) 02U<=N     -3.25");
    const char* refused[] = {
        "    04& =Cab",       // no such column
        "    00& =Cab",       // column 0
        "    01& >>Cab",      // no such relation
        "    02& $ N1",       // "contains" on a number
        "    01& =Nab",       // type letter not the column's
        "    02& =N1+FERASE", // not a number
        "    03& =D99.99.99", // not a date
        "[   01& =Cab",       // not a bracket
        "    01x =Cab",       // no such connector
        "    01&",            // cut short
    };
    // Each malformed text decodes to nothing instead of to a partial condition.
    for (const char* text : refused) EXPECT_FALSE(printing::decode_condition(text, columns)) << text;
}

TEST_F(ReportFilterTest, DescriptionHolderKeepsACopy) {
    const Value lines = Value::make_array({Value("Nazwa = A")});
    // Storing returns nil; the holder keeps its own copy, so the change to `lines` below is not
    // seen.
    EXPECT_TRUE(call_by_name("JAKIFILTR", lines).is_nil());
    lines.at(1) = Value("changed");
    EXPECT_EQ(call_by_name("JAKIFILTR").at(1).text_or(), "Nazwa = A");
    // Asked with true, the holder returns the stored lines, and the next plain call finds it
    // empty.
    const Value last = call_by_name("JAKIFILTR", true);
    ASSERT_TRUE(last.is_array());
    EXPECT_EQ(last.at(1).text_or(), "Nazwa = A");
    EXPECT_TRUE(call_by_name("JAKIFILTR").is_nil());
}

}  // namespace
}  // namespace vk::test
