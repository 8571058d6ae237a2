/*
 * Tests the column layout helpers (OUTLINE, XOUTLINE, column_line) and whole ColumnReport runs
 * through MYPRINT: group breaks with their sums, export rows, paging, interruption and progress.
 * grouped() builds a report over a fixed list of records, and RecordingWriter catches what an
 * export receives. PagedReportTest sends output to a print file, and print_pages splits that file
 * back into pages of lines. The PrintTest fixture carries the shared state the tests steer: config
 * slots, scripted dialog answers, and the texts and buttons that were shown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/calls/registry.h"
#include "platform/term/keys.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "print_fixture.h"
#include "printing/column_report.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/print_target.h"
#include "report_fixtures.h"

namespace vk::test {
namespace {

using namespace printing;
using Lines = std::vector<std::string>;

// An export writer that keeps what it is given: texts as they are, rows of cells joined by "|".
class RecordingWriter : public ExportWriter {
  public:
    explicit RecordingWriter(Kind kind) : kind_(kind) {}
    Kind kind() const override { return kind_; }
    // An array of cells is recorded as one bracketed row, and any cell without text shows as "?".
    // Any other value is recorded as its bare text, so tests can tell rows of cells from lines of
    // text.
    void add(const Value& cells) override {
        if (cells.is_array()) {
            std::string row;
            for (const Value& c : *cells.array()) row += (row.empty() ? "" : "|") + c.text_or("?");
            rows.push_back("[" + row + "]");
        } else {
            rows.push_back(cells.text_or("?"));
        }
    }
    // Kept in the order add was called, because tests compare the whole vector at once.
    Lines rows;

  private:
    Kind kind_;
};

class ColumnReportTest : public PrintTest {
  protected:
    // Each call installs a fresh writer in place of the last one and returns it, so the test reads
    // only the rows of what follows.
    std::shared_ptr<RecordingWriter> export_to(ExportWriter::Kind kind) {
        auto w = std::make_shared<RecordingWriter>(kind);
        set_export_writer(w);
        return w;
    }
};

TEST_F(ColumnReportTest, OutlineLaysValuesOutInColumns) {
    Value widths = Value::make_array({Value(10), Value(-8)});
    // A negative width right-aligns its column, and one blank goes between columns, so the total
    // is 10 + 1 + 8 = 19.
    EXPECT_EQ(OUTLINE(widths, Value(true)).num(), 19);
    EXPECT_TRUE(widths.at(1).is_array());  // converted in the caller's array
    EXPECT_EQ(widths.at(2).at(1).num(), 8);
    EXPECT_EQ(widths.at(2).at(2).num(), 1);
    const Value values = Value::make_array({Value("ABCDEFGHIJKL"), Value("12345")});
    // The first cell is cut to 10 characters. The second is right-aligned in 8, so three pad
    // blanks follow the separating blank: 10 + 1 + 3 + 5 = 19.
    EXPECT_EQ(OUTLINE(values).text(), "ABCDEFGHIJ    12345");
    // The third argument replaces the blank between columns. An over-long right-aligned cell is
    // cut from the left, so "1234567890" keeps its last 8 characters.
    EXPECT_EQ(OUTLINE(Value::make_array({Value("ab"), Value("1234567890")}), {}, Value("|")).text(),
              "ab        |34567890");
    EXPECT_EQ(OUTLINE(Value::make_array({Value(5), Value()}), {}, Value("-")).text(), "-------------------");
    EXPECT_EQ(OUTLINE({}, {}, {}, Value(true)).size(), 2u);
    // Columns of width 0 are left out, separator included.
    OUTLINE(Value::make_array({Value(3), Value(0), Value(-2)}), Value(true));
    // The middle column of width 0 disappears along with its separator: "a" padded to 3, one
    // blank, then "b" right-aligned in 2 gives "a" followed by four blanks and "b".
    EXPECT_EQ(OUTLINE(Value::make_array({Value("a"), Value("x"), Value("b")})).text(), "a    b");

    // The layout is set back to 10/-8, because the call above replaced it.
    OUTLINE(Value::make_array({Value(10), Value(-8)}), Value(true));
    export_to(ExportWriter::Kind::Csv);
    // With a CSV writer installed, OUTLINE returns the cells instead of a joined line: the first
    // cell is still cut to 10, and the right-aligned one comes back without padding.
    Value cells = OUTLINE(values);
    ASSERT_TRUE(cells.is_array());
    EXPECT_EQ(cells.at(1).text(), "ABCDEFGHIJ");
    EXPECT_EQ(cells.at(2).text(), "12345");
    export_to(ExportWriter::Kind::Xml);
    // With the XML writer the right-aligned cell comes back padded to its 8 columns.
    EXPECT_EQ(OUTLINE(Value::make_array({Value("A"), Value("12-45")})).at(2).text(), "   12-45");
    // Each value is formatted by the picture at the same position in the first array: 7 under
    // "999" becomes "  7", and "ab" under "@!" becomes "AB". The two are joined by ";".
    EXPECT_EQ(XOUTLINE(Value::make_array({Value("999"), Value("@!")}), Value::make_array({Value(7), Value("ab")}),
                       Value(";")),
              "  7;AB");
}

// Records: group, subgroup, name, amount.
struct Rec {
    const char* group;
    const char* sub;
    const char* name;
    double amount;
};

// The skip callback shares its position through a shared_ptr, because the callback may be copied.
// A call with first set to true restarts at record 0, and the walk ends once the position passes
// the last record. Line blocks see the running sum as argument 0 and the record's fields from
// argument 1 on. Each group is a list of three blocks: its key, its header and its footer. A
// footer gets the group's key, the group's own sum and the record's name.
ColumnReport grouped(const std::vector<Rec>& recs, Value closing = {}) {
    auto pos = std::make_shared<size_t>(0);
    ColumnReport r;
    r.skip = skip_callback([recs, pos](bool first, ReportValues& v) {
        *pos = first ? 0 : *pos + 1;
        if (*pos >= recs.size()) return false;
        const Rec& rec = recs[*pos];
        v[0] = Value(rec.group);
        v[1] = Value(rec.sub);
        v[2] = Value(rec.name);
        v[3] = Value(rec.amount);
        return true;
    });
    auto num = [](const Value& v) { return v.num_or(0); };
    // The second line block gives the new running sum, so the printed line already includes its
    // own amount: a1 shows 1, then a2 shows 1 + 2 = 3.
    auto add = block_of([num](Args a) { return Value(num(arg(a, 0)) + num(arg(a, 4))); });
    r.lines = Value::make_array({block_of([](Args a) {
                                     return Value("L " + arg(a, 3).text_or() + " " +
                                                  std::to_string(static_cast<int>(arg(a, 0).num_or(0))));
                                 }),
                                 add});
    // key_slot picks the field that breaks the group: slot 0 for the outer group and slot 1 for
    // the inner one.
    auto group = [](size_t key_slot, const char* tag) {
        return Value::make_array(
            {block_of([key_slot](Args a) { return arg(a, 1 + key_slot); }),
             block_of([tag](Args a) { return Value(std::string("H") + tag + " " + arg(a, 0).text_or()); }),
             block_of([tag](Args a) {
                 return Value(std::string("F") + tag + " " + arg(a, 0).text_or() + " " +
                              std::to_string(static_cast<int>(arg(a, 1).num_or(0))) + " " + arg(a, 4).text_or());
             })});
    };
    r.groups = Value::make_array({group(0, "1"), group(1, "2")});
    r.titles = Value::make_array({Value("Tytuł")});
    // A number as heading gives a rule of that many dashes under the page heading, as the 40-dash
    // line in KeepValueAndBlocksThatDoNotFit shows.
    r.heading = Value(40);
    r.closing = std::move(closing);
    return r;
}

// The reports' own lines of texts are laid out as YOUTLINE lays them out: padded, cut (a right-aligned cell from
// the left), columns of width 0 left out with their blank, missing cells blank, no blank after the last column.
TEST_F(ColumnReportTest, ColumnLineMatchesOutline) {
    const struct {
        std::vector<int> widths;
        std::vector<std::string> cells;
    } cases[] = {{{10, -8}, {"ABCDEFGHIJKL", "12345"}},
                 {{3, 0, -2}, {"a", "x", "b"}},
                 {{-3, 4, 0}, {"12345", "ab", "zz"}},
                 {{5, -5, 2}, {"abc"}},
                 {{0, 4, 0}, {"x", "yyyyyy", "z"}},
                 {{2, 2}, {}}};
    // Each case first sets the layout through OUTLINE, so both sides use the same widths. Example:
    // widths -3, 4, 0 with "12345", "ab", "zz" give "345", one blank, "ab  ", and no third column.
    for (const auto& c : cases) {
        Value layout = Value::make_array();
        for (int w : c.widths) layout.push(Value(w));
        OUTLINE(layout, Value(true));
        Value values = Value::make_array();
        for (const std::string& cell : c.cells) values.push(Value(cell));
        EXPECT_EQ(column_line(c.widths, c.cells), OUTLINE(values).text()) << c.widths.size() << " " << c.cells.size();
    }
}

TEST_F(ColumnReportTest, GroupsBreakInOrderWithTheirSums) {
    auto w = export_to(ExportWriter::Kind::Xml);
    // Group sums restart at each break while the line sum runs on. F2 y under A is 4 and F1 A is 1
    // + 2 + 4 = 7, and under B the inner y is 8 while b1's line shows 15.
    const int n = MYPRINT(grouped({{"A", "x", "a1", 1}, {"A", "x", "a2", 2}, {"A", "y", "a3", 4}, {"B", "y", "b1", 8}},
                                  block_of([](Args a) {
                                      return Value("Razem " + std::to_string(static_cast<int>(arg(a, 0).num())) +
                                                   " " + arg(a, 3).text_or());
                                  })));
    // MYPRINT returns the number of records printed.
    EXPECT_EQ(n, 4);
    // Each line of text is a row of its own, its one field a cell.
    EXPECT_EQ(w->rows, (Lines{"[H1 A]", "[H2 x]", "[L a1 1]", "[L a2 3]", "[F2 x 3 a2]", "[H2 y]", "[L a3 7]",
                              "[F2 y 4 a3]", "[F1 A 7 a3]", "[H1 B]", "[H2 y]", "[L b1 15]", "[F2 y 8 b1]",
                              "[F1 B 8 b1]", "[Razem 15 b1]"}));
}

TEST_F(ColumnReportTest, NothingToPrintStartsNoDocument) {
    auto p = std::make_shared<RecordingPrinter>();
    set_config_printer(p);
    // With no records the printer receives no calls at all, so no empty document is started. One
    // record opens the document under the first title.
    EXPECT_EQ(MYPRINT(grouped({})), 0);
    EXPECT_TRUE(p->calls.empty());
    EXPECT_EQ(MYPRINT(grouped({{"A", "x", "a1", 1}})), 1);
    EXPECT_EQ(p->calls.front(), "StartDoc(Tytuł)");
    EXPECT_EQ(p->calls.back(), "EndDoc");
}

TEST_F(ColumnReportTest, ExportWithoutHeadingsAndClosingLine) {
    auto w = export_to(ExportWriter::Kind::Csv);
    ColumnReport r = grouped({{"A", "x", "a1", 1}});
    // With no groups and no heading text, only the line block's output reaches the export. Its
    // inner array becomes one row of two cells, and the plain string becomes a row of its own. An
    // empty row and the closing text line follow, even though closing is empty.
    r.groups = Value::make_array();
    r.lines = Value::make_array({block_of([](Args a) {
        return Value::make_array({Value::make_array({arg(a, 3), Value("1")}), Value("solo")});
    })});
    EXPECT_EQ(MYPRINT(r), 1);
    EXPECT_EQ(w->rows, (Lines{"[a1|1]", "[solo]", "", "KONIEC RAPORTU   dnia 2024.03.15 godz.12:34:56  WYKONAŁ: Jan Kowalski"}));
}

// A long run shows on the message line how far it is, between its pages too: the rows done of the rows the
// report walks, as the report tells them.
TEST_F(ColumnReportTest, ALongRunShowsItsRowsDoneOfRows) {
    export_to(ExportWriter::Kind::Csv);
    auto walked = std::make_shared<int>(0);
    ColumnReport r;
    // The first flag is ignored; the counter alone ends the walk after 1000 rows. v[0] receives
    // the count, which the line block reads as argument 1.
    r.skip = skip_callback([walked](bool, ReportValues& v) {
        if (*walked == 1000) return false;
        v[0] = Value(std::to_string(++*walked));
        return true;
    });
    r.lines = Value::make_array({block_of([](Args a) { return Value::make_array({arg(a, 1)}); })});
    // The progress block reports rows done and rows in total. The message line on the bottom
    // terminal row is read below.
    r.progress = block_of([walked](Args) { return Value::make_array({Value(*walked), Value(1000)}); });
    EXPECT_EQ(MYPRINT(r), 1000);
    // The last showing: 1000 rows read of 1000.
    std::string last;
    for (int c = 0; c < term::kCols; ++c) last += static_cast<char>(term::cell_at(term::kRows - 1, c).ch);
    EXPECT_NE(last.find("Wiersz 1000 z 1000"), std::string::npos) << last;
}

// The lines a report wrote into a print file, pages split at FF.
std::vector<Lines> print_pages(const std::string& bytes) {
    // The file starts on an empty first page. CR LF closes a line, and FF CR opens a new page
    // without closing a pending line. Text left after the last CR LF becomes a last line.
    std::vector<Lines> pages(1);
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes.compare(i, 2, "\r\n") == 0) {
            pages.back().push_back(line);
            line.clear();
            ++i;
        } else if (bytes.compare(i, 2, "\f\r") == 0) {
            pages.emplace_back();
            ++i;
        } else {
            line += bytes[i];
        }
    }
    if (!line.empty()) pages.back().push_back(line);
    return pages;
}

class PagedReportTest : public ColumnReportTest {
  protected:
    // The SetUp aims print output at the file read back as OUT.prn, so every paged test parses it.
    void SetUp() override {
        ColumnReportTest::SetUp();
        ASSERT_TRUE(USTAW_SETPRN("out"));
    }
    // The stream must be closed before the file is read, so that all bytes are on disk. An
    // expected count of -1 is how these tests mark an interrupted run.
    std::vector<Lines> run(const ColumnReport& r, int expected) {
        EXPECT_EQ(MYPRINT(r), expected);
        stream_close();
        return print_pages(file("OUT.prn"));
    }
};

TEST_F(PagedReportTest, EverySheetHoldsExactlyThePageLength) {
    // One group of one-line records fills every sheet to the line; the empty line that opens a page's heading
    // belongs to that page's sheet, not to the one before.
    set_config_slot(3, Value(12));
    std::vector<Rec> recs(30, Rec{"A", "x", "a", 1});
    const std::vector<Lines> pages = run(grouped(recs), 30);
    ASSERT_GE(pages.size(), 3u);
    // The last sheet is left out, because it is only partly filled.
    for (size_t i = 0; i + 1 < pages.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pages[i].size(), 12u);
        if (i > 0) {
            EXPECT_EQ(pages[i][0], "");
            EXPECT_EQ(pages[i][1].rfind("DATA ", 0), 0u);
        }
    }
}

TEST_F(PagedReportTest, GroupBreakValuesMoveHeadersToNewPages) {
    set_config_slot(3, Value(24));
    ColumnReport r = grouped({{"A", "x", "a1", 1}, {"B", "x", "b1", 1}, {"C", "x", "c1", 1}, {"D", "x", "d1", 1}});
    r.page_heading = false;
    r.titles = Value::make_array();
    // The outer group asks for a new page: never before the first record line of a page.
    r.groups.at(1).push(Value());
    r.groups.at(1).push(block_of([](Args) { return Value(true); }));
    const std::vector<Lines> pages = run(r, 4);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(pages[0][4], "H1 A");
    for (size_t p = 1; p < 4; ++p) EXPECT_EQ(pages[p][3], std::string("H1 ") + static_cast<char>('A' + p)) << p;
}

TEST_F(PagedReportTest, KeepValueAndBlocksThatDoNotFit) {
    // Page of 12 rows; heading (start code, empty, date line, rule) takes 4 rows.
    set_config_slot(3, Value(12));
    std::vector<Rec> recs;
    for (int i = 0; i < 5; ++i) recs.push_back({"A", i < 2 ? "x" : "y", "r", 1});
    ColumnReport r = grouped(recs);
    r.titles = Value::make_array();
    r.page_heading = false;
    // The inner header needs 5 more lines after it.
    r.groups.at(2).push(Value());
    // The inner group's fifth element, 5, asks for five lines after its header. The first page
    // uses 4 heading rows plus H1 A, H2 x, two lines and F2, which is 9 of 12. H2 y would need 1 +
    // 5 = 6 rows, so it moves to page 2.
    r.groups.at(2).push(block_of([](Args) { return Value(5); }));
    const std::vector<Lines> pages = run(r, 5);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], (Lines{"", "", "", std::string(40, '-'), "H1 A", "H2 x", "L r 1", "L r 2", "F2 x 2 r"}));
    // The next page's heading starts with its empty line, after the new-page code.
    EXPECT_EQ(pages[1][0], "");
    EXPECT_EQ(pages[1][3], "H2 y");
}

TEST_F(PagedReportTest, EscInterruptsWithALine) {
    // Esc is queued before the run starts. Answer 2 to the question ends the report, so MYPRINT
    // returns -1 and the file holds only a blank and the interruption line.
    term::stuff_key(term::key::Esc);
    answers = {2};
    const std::vector<Lines> pages = run(grouped({{"A", "x", "a1", 1}, {"A", "x", "a2", 1}}), -1);
    EXPECT_EQ(texts, (Lines{"Naciścięto klawisz ESCape w trakcie wydruku"}));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0], (Lines{"", "PRZERWANO RAPORT   dnia 2024.03.15"}));
}

TEST_F(PagedReportTest, WithoutPaperFeedEveryPageAsksForPaper) {
    // Slot 5 is set to false. Answer 1 accepts paper for page 1, and answer 2 refuses it at page
    // 2, so the run ends with -1 and each prompt names its title and page.
    set_config_slot(5, Value(false));
    set_config_slot(3, Value(14));
    std::vector<Rec> recs(8, {"A", "x", "r", 1});
    answers = {1, 2};
    run(grouped(recs), -1);
    EXPECT_EQ(texts, (Lines{"Tytuł; Str. 1;Proszę załozyć papier na drukarkę",
                            "Tytuł; Str. 2;Proszę załozyć papier na drukarkę"}));
}

TEST_F(PagedReportTest, SplitModeCutsLongBlocks) {
    set_config_slot(3, Value(10));
    ColumnReport r = grouped({{"A", "x", "a", 1}});
    r.groups = Value::make_array();
    r.titles = Value::make_array();
    r.page_heading = false;
    Value many = Value::make_array();
    for (int i = 1; i <= 12; ++i) many.push(Value("w" + std::to_string(i)));
    r.lines = Value::make_array({block_of([many](Args) { return many; })});
    // With split set, a 12-line block that does not fit is cut. The first piece fills page 1 up to
    // w8, and w9 to w12 go to page 2.
    r.split = true;
    std::vector<Lines> pages = run(r, 1);
    std::vector<std::string> all;
    for (const Lines& p : pages)
        for (const std::string& l : p)
            if (l.size() > 1 && l[0] == 'w') all.push_back(l);
    ASSERT_EQ(all.size(), 12u);
    EXPECT_EQ(all.back(), "w12");
    EXPECT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0][4], "w1");
    EXPECT_EQ(pages[0].back(), "w8");  // a piece fills the room the page had
}

// Output for 12 records in three groups and two subgroups, with two title lines and a text
// heading, is compared byte for byte with a stored fixture.
TEST_F(ColumnReportTest, TwoPageGroupedReportToAFileIsByteExact) {
    set_report_scene();
    set_config_slot(3, Value(30));
    ASSERT_TRUE(USTAW_SETPRN("grupy"));
    std::vector<Rec> recs;
    const char* groups[] = {"Budynki", "Maszyny", "Środki transportu"};
    for (int g = 0; g < 3; ++g)
        for (int i = 1; i <= 4; ++i)
            recs.push_back({groups[g], i <= 2 ? "Łódź" : "Gdańsk", i % 2 ? "żuraw" : "ślusarka", 100.0 * i});
    ColumnReport r = grouped(recs);
    r.titles = Value::make_array({Value("Zestawienie środków"), Value("według grup")});
    r.heading = Value::make_array({Value("Nazwa" + std::string(45, ' ') + "Wartość   ")});
    EXPECT_EQ(MYPRINT(r), 12);
    stream_close();
    expect_fixture("grouped_report.prn", file("GRUPY.prn"));
}

}  // namespace
}  // namespace vk::test
