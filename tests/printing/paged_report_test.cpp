/*
 * Drives the paged report through its public calls and checks what lands in the print file, an
 * export writer or a printer object. Each test sets config slots (file name, page length, width),
 * builds a report whose callback adds each item as lines, runs it, then splits the written bytes
 * into pages with pages_of to compare line by line. The fixture's texts vector collects the
 * messages shown, and answers and keys script the replies, so the prompts about splitting, Esc,
 * paper and write errors are checked too. Reports add to an existing print file, so tests that run
 * several reports delete R.PRN first.
 */
#include <sys/resource.h>

#include <csignal>

#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/term/keys.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "print_fixture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/paged_report.h"
#include "printing/print_target.h"
#include "startup/error_handler.h"

namespace vk::test {
namespace {

using printing::PagedReport;
using Lines = std::vector<std::string>;

// Splits a print file into pages of lines (CR LF ends a line, FF CR a page).
std::vector<Lines> pages_of(const std::string& bytes) {
    // Starts with one open page, so input without any page break still yields a page, and an empty
    // string yields one empty page.
    std::vector<Lines> pages(1);
    size_t at = 0;
    while (at < bytes.size()) {
        // A form feed followed by CR opens the next page; this is checked before the line search,
        // so the break never ends up inside a line.
        if (bytes.compare(at, 2, "\f\r") == 0) {
            pages.emplace_back();
            at += 2;
            continue;
        }
        const size_t end = bytes.find("\r\n", at);
        // Text after the last CR LF is kept as a final line rather than dropped.
        if (end == std::string::npos) {
            pages.back().push_back(bytes.substr(at));
            break;
        }
        pages.back().push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return pages;
}

// Builds the items "L1" to "Ln", numbered from 1, so the tests can name their items in expected
// pages; a prefix such as "Pozycja " gives "Pozycja 1" and on.
Value lines_value(int n, const std::string& prefix = "L") {
    Value items = Value::make_array();
    for (int i = 1; i <= n; ++i) items.push(Value(prefix + std::to_string(i)));
    return items;
}

// Each item adds itself as a line.
Value echo() {
    // Argument 0 is the report itself and argument 1 the current item; the block's returned value
    // is nil and is not used.
    return block_of([](Args a) {
        printing::paged_report_of(arg(a, 0))->ADDLINE(arg(a, 1));
        return Value();
    });
}

class NprintTest : public PrintTest {
  protected:
    // Slot 1 names the print file and slot 3 sets ten lines a page, the page length every test
    // below assumes unless it sets its own.
    void SetUp() override {
        PrintTest::SetUp();
        printing::set_config_slot(1, Value("R.PRN"));
        printing::set_config_slot(3, Value(10));
    }
    printing::PagedReportRef report(Value callback = echo()) {
        auto r = printing::NPRINTNEW(callback);
        // The name shows up in the report's own output, for example as StartDoc(Wykaz) and at the
        // start of the Esc and paper messages.
        r->NAME = "Wykaz";
        return r;
    }
};

TEST_F(NprintTest, PrintFileIsByteExact) {
    auto r = report();
    r->ISHEAD = 0;
    r->ADDPHEADER(Value("Nagłówek"));
    r->ADDPFOOTER(Value("Stopka"));
    // Nine items with eight item lines a page: items 1 to 8 fill page one, and page two has item 9
    // followed by seven empty lines so the footer stays on the page's last line (1 + 1 + 7 + 1 =
    // 10).
    r->AREXECUTE(lines_value(9, "Pozycja "));
    // Room per page: 10 - header - footer = 8 lines.
    const std::string expected =
        "Nagłówek\r\nPozycja 1\r\nPozycja 2\r\nPozycja 3\r\nPozycja 4\r\nPozycja 5\r\nPozycja 6\r\nPozycja 7\r\n"
        "Pozycja 8\r\nStopka\r\n"
        "\f\rNagłówek\r\nPozycja 9\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\nStopka\r\n";
    EXPECT_EQ(file("R.PRN"), expected);
    // RECCOUNT counts the items collected, not the lines or pages written.
    EXPECT_EQ(r->RECCOUNT, 9);
}

TEST_F(NprintTest, TitleBlockByIsHead) {
    struct Case {
        int ishead;
        size_t pages;
        bool box_on_page2, closing;
    };
    // Each case gives ISHEAD, the expected page count, whether page two repeats the title box, and
    // whether the report ends with the closing line.
    const Case cases[] = {{0, 2, false, false}, {1, 3, false, true}, {2, 4, true, true}};
    Value items = Value::make_array();
    // Twenty items of 50 characters each (48 x and a two-digit number), so the heading line in the
    // checks below is exactly as wide as the items.
    for (int i = 10; i < 30; ++i) items.push(Value(std::string(48, 'x') + std::to_string(i)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ishead);
        // Reports add to an existing print file, so it is removed to keep each case's pages apart.
        std::filesystem::remove(root() / "R.PRN");
        printing::set_config_slot(3, Value(12));
        auto r = report();
        r->ISHEAD = c.ishead;
        r->RHEADER(Value("Tytuł"), 1);
        r->AREXECUTE(items);
        const std::vector<Lines> pages = pages_of(file("R.PRN"));
        ASSERT_EQ(pages.size(), c.pages);
        size_t printed = 0;
        for (const Lines& page : pages) {
            EXPECT_EQ(page.size(), 12u);  // every page exactly the page length
            for (const std::string& l : page) printed += l.rfind("xxxx", 0) == 0;
        }
        EXPECT_EQ(printed, 20u);  // no line cut away under a title block
        // With a title block, every page after the first begins with the heading line; without one
        // it begins with an item.
        EXPECT_EQ(pages[1][0].rfind("DATA 2024.03.15", 0) == 0, c.ishead > 0);
        EXPECT_EQ(pages[1][2].find("Tytuł") != std::string::npos, c.box_on_page2);
        const std::string& last = pages.back().back();
        EXPECT_EQ(last == "KONIEC WYDRUKU, DATA 2024.03.15 GODZ:12:34:56  WYKONAŁ: Jan Kowalski", c.closing);
        if (c.ishead > 0) {
            EXPECT_EQ(pages[0][0].substr(0, 16), "DATA 2024.03.15 ");
            EXPECT_EQ(pages[0][0].substr(pages[0][0].size() - 7), " Str. 1");
            EXPECT_EQ(pages[0][0].size(), 50u);
            EXPECT_EQ(pages[0][1], std::string(50, '-'));
            EXPECT_EQ(pages[0][2].substr(0, 1), "|");
            EXPECT_NE(pages[0][2].find("Tytuł"), std::string::npos);
            // The line just above the closing line is left empty.
            EXPECT_EQ(pages.back()[10], "");
        }
    }
}

TEST_F(NprintTest, ReservePageAfterAndStayOn) {
    // RESERVE 5 keeps five empty lines above the footer of every page.
    auto r = report(block_of([](Args a) {
        auto me = printing::paged_report_of(arg(a, 0));
        // Asking for five reserved lines before each item leaves 10 - 1 footer - 5 = 4 item lines
        // a page, so six items take two pages.
        me->RESERVE(5);
        me->ADDLINE(arg(a, 1));
        return Value();
    }));
    r->ISHEAD = 0;
    r->ADDPFOOTER(Value("F"));
    r->AREXECUTE(lines_value(6));
    std::vector<Lines> pages = pages_of(file("R.PRN"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0], (Lines{"L1", "L2", "L3", "L4", "", "", "", "", "", "F"}));
    EXPECT_EQ(pages[1], (Lines{"L5", "L6", "", "", "", "", "", "", "", "F"}));

    // PAGEAFTER ends the page right after the item; STAYON collects the same item again.
    std::filesystem::remove(root() / "R.PRN");
    // The counter is shared through a pointer so it stays the same across calls of the block, and
    // STAYON fires only the first time L3 comes.
    auto stays = std::make_shared<int>(0);
    auto q = report(block_of([stays](Args a) {
        auto me = printing::paged_report_of(arg(a, 0));
        me->ADDLINE(arg(a, 1));
        if (arg(a, 1).text_or() == "L2") me->PAGEAFTER();
        if (arg(a, 1).text_or() == "L3" && (*stays)++ == 0) me->STAYON();
        return Value();
    }));
    q->ISHEAD = 0;
    q->AREXECUTE(lines_value(4));
    pages = pages_of(file("R.PRN"));
    ASSERT_EQ(pages.size(), 2u);
    // PAGEAFTER after L2 pads page one to its ten lines, and L3 begins page two.
    EXPECT_EQ(pages[0], (Lines{"L1", "L2", "", "", "", "", "", "", "", ""}));
    EXPECT_EQ(pages[1], (Lines{"L3", "L3", "L4", "", "", "", "", "", "", ""}));
    // The item kept by STAYON is printed twice but counted once, so four items give RECCOUNT 4.
    EXPECT_EQ(q->RECCOUNT, 4);
}

TEST_F(NprintTest, LongBlockInChunksSpreadOverPages) {
    Value chunks = Value::make_array();
    // AADD2ARRAY spreads the 10,000 items over sub-arrays; the checks below count them as three
    // chunks but as 10,000 items.
    for (int i = 1; i <= 10000; ++i) printing::AADD2ARRAY(chunks, Value("W" + std::to_string(i)));
    EXPECT_EQ(chunks.size(), 3u);
    EXPECT_EQ(printing::LEN2ARRAY(chunks), 10000u);
    // Positions through the chunked helpers are 1-based across the chunks: element 4097 is
    // "W4097", and a copy of three from 4095 ends at it.
    EXPECT_EQ(printing::GET2ARRAY(chunks, 4097).text(), "W4097");
    EXPECT_EQ(printing::ACOPY2ARRAY(chunks, 4095, 3).size(), 3u);
    EXPECT_EQ(printing::ACOPY2ARRAY(chunks, 4095, 3).at(3).text(), "W4097");

    printing::set_config_slot(3, Value(60));
    auto r = report(block_of([chunks](Args a) {
        // The report calls the block once more at the end with a nil item; adding the chunks then
        // would print them a second time.
        if (arg(a, 1).is_nil()) return Value();  // the closing collection
        auto me = printing::paged_report_of(arg(a, 0));
        printing::AEVAL2ARRAY(chunks, block_of([me](Args b) {
                                  me->ADDLINE(arg(b, 0));
                                  return Value();
                              }));
        return Value();
    }));
    r->ISHEAD = 0;
    // The one item adds 10,000 lines; DIVIDEBLOCK lets that block run over page breaks, here at 60
    // lines a page.
    r->DIVIDEBLOCK = true;
    r->AREXECUTE(lines_value(1));
    const std::vector<Lines> pages = pages_of(file("R.PRN"));
    // Worked numbers: 166 full pages hold 9,960 lines, so page 167 starts at W9961 and holds 40
    // lines, putting W10000 at index 39.
    ASSERT_EQ(pages.size(), 167u);  // 10,000 lines of 60 a page
    EXPECT_EQ(pages[0].front(), "W1");
    EXPECT_EQ(pages[1].front(), "W61");
    EXPECT_EQ(pages.back().front(), "W9961");
    EXPECT_EQ(pages.back()[39], "W10000");
}

TEST_F(NprintTest, OverWideLinesSplitIntoParts) {
    printing::set_config_slot(4, Value(136));
    // Slot 4 sets the paper width in columns.
    printing::set_config_slot(22, Value(1));  // a driver without pitch codes: 136 columns at most
    printing::WINCHNG2FILE();
    std::string wide;
    // A 200-character line cycling A to Z, well past the 136 columns.
    for (int i = 0; i < 200; ++i) wide += static_cast<char>('A' + i % 26);
    for (int answer : {1, 2}) {
        SCOPED_TRACE(answer);
        std::filesystem::remove(root() / "R.PRN");
        texts.clear();
        // The one scripted answer replies to the split question: 1 splits the print, 2 prints the
        // lines whole.
        answers = {answer};
        auto r = report();
        r->ISHEAD = 0;
        Value items = Value::make_array();
        for (int i = 0; i < 12; ++i) items.push(Value(wide));
        r->AREXECUTE(items);
        // The question is asked once for the whole report, not once per line.
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0], "Długość linii wydruku jest większa od szerokości papieru!;Podzielić wydruk?");
        const std::vector<Lines> pages = pages_of(file("R.PRN"));
        if (answer == 2) {
            ASSERT_EQ(pages.size(), 2u);
            // Unsplit, the twelve lines fill two ten-line pages, each line kept at its full 200
            // characters.
            EXPECT_EQ(pages[0][0], wide);
            continue;
        }
        // Two main pages, then the columns 137-200 of each page, each from a new page.
        ASSERT_EQ(pages.size(), 4u);
        EXPECT_EQ(pages[0][0], wide.substr(0, 136));
        EXPECT_EQ(pages[1][1], wide.substr(0, 136));
        EXPECT_EQ(pages[2][0], wide.substr(136));
        EXPECT_EQ(pages[3][1], wide.substr(136));
        EXPECT_EQ(pages[3][2], "");
        // Once the parts are joined into the print file, no part is left in the private temporary
        // directory.
        EXPECT_TRUE(std::filesystem::is_empty(printing::private_temp_dir()));
    }
}

TEST_F(NprintTest, ControlCodesTakeNoWidthOnThePaper) {
    printing::set_config_slot(4, Value(136));
    printing::set_config_slot(22, Value(1));
    // A driver whose bold codes are ESC E and ESC F, and the printer objects' codes in the same line.
    printing::ControlCodeTable driver = printing::file_code_table();
    // Driver code slots 10 and 11 are given two-byte escape sequences so the line below mixes
    // driver codes with the eight-character "~~" printer-object codes.
    driver.codes[10] = "\x1b" "E";
    driver.codes[11] = "\x1b" "F";
    printing::install_code_table(driver);
    const std::string line =
        "\x1b" "E" + std::string(120, 'x') + "\x1b" "F" + "~~BON   " + std::string(16, 'y') + "~~BOFF  ";
    // 120 x plus 16 y make 136; the escapes and both "~~" codes count as zero width, so the line
    // just fits the 136 columns.
    EXPECT_EQ(printing::printed_width(line), 136);
    auto r = report();
    r->ISHEAD = 0;
    r->AREXECUTE(Value::make_array({Value(line)}));
    EXPECT_TRUE(texts.empty());  // it fits: no question about splitting
    EXPECT_EQ(pages_of(file("R.PRN"))[0][0], line);

    // Split into parts of 50 columns, a code goes with the column it stands before.
    printing::set_config_slot(4, Value(50));
    std::filesystem::remove(root() / "R.PRN");
    answers = {1};  // Tak
    // Eighty printed columns (40 a, 40 b), with a code before column 1, one between the a and b
    // runs and one at the end.
    const std::string wide = "\x1b" "E" + std::string(40, 'a') + "~~BOFF  " + std::string(40, 'b') + "\x1b" "F";
    auto split = report();
    split->ISHEAD = 0;
    split->AREXECUTE(Value::make_array({Value(wide)}));
    ASSERT_EQ(texts.size(), 1u);
    const std::vector<Lines> pages = pages_of(file("R.PRN"));
    ASSERT_EQ(pages.size(), 2u);
    // The first 50 columns are the 40 a and 10 b; the code standing before column 41 stays in part
    // one, ahead of those b.
    EXPECT_EQ(pages[0][0], "\x1b" "E" + std::string(40, 'a') + "~~BOFF  " + std::string(10, 'b'));
    // The rest is the other 30 b, and the closing code, standing after the last column, goes with
    // this part; each part starts a new page.
    EXPECT_EQ(pages[1][0], std::string(30, 'b') + "\x1b" "F");
}

TEST_F(NprintTest, PresetDividersKeepPartsWithinTheWidth) {
    printing::set_config_slot(4, Value(50));
    printing::set_config_slot(22, Value(1));
    printing::WINCHNG2FILE();
    const std::string wide = std::string(40, 'a') + std::string(40, 'b') + std::string(40, 'c');
    auto r = report();
    r->ISHEAD = 1;
    // Dividers mark columns where a part may start; each must lie past the one before.
    for (int p : {21, 41, 81, 101}) r->ADDDIVIDER(p);
    r->ADDDIVIDER(90);  // not past the last one: ignored
    r->AREXECUTE(Value::make_array({Value(wide)}));
    EXPECT_TRUE(texts.empty());
    const std::vector<Lines> pages = pages_of(file("R.PRN"));
    // Traced: from column 1, divider 81 would give an 80-column part, over 50, so the cut is at
    // 41; from 41 the cut is at 81; the last 40 columns fit, giving three parts of 40.
    ASSERT_EQ(pages.size(), 3u);  // parts 1-40, 41-80, 81-120
    // Row 6 is the first item line, under the heading that ISHEAD 1 prints on each page.
    EXPECT_EQ(pages[0][6], std::string(40, 'a'));
    EXPECT_EQ(pages[1][6], std::string(40, 'b'));
    EXPECT_EQ(pages[2][6], std::string(40, 'c'));
    EXPECT_EQ(pages[0][1].substr(34), "---<1>");
    // The heading rule ends with a mark on the part that goes on and starts with the same mark on
    // the part that follows.
    EXPECT_EQ(pages[1][1].substr(0, 4), "<1>-");
}

TEST_F(NprintTest, NothingToPrintByIsEmpty) {
    struct Case {
        int isempty;
        bool printed, message;
    };
    // ISEMPTY 0 writes nothing and says nothing, 1 writes the report anyway, 128 writes it and
    // also shows the no-data message.
    for (const Case c : {Case{0, false, false}, Case{1, true, false}, Case{128, true, true}}) {
        SCOPED_TRACE(c.isempty);
        std::filesystem::remove(root() / "R.PRN");
        texts.clear();
        auto r = report();
        r->ISEMPTY = c.isempty;
        // The run goes through DBEXECUTE with nothing to print, so ISEMPTY alone decides what
        // comes out.
        r->DBEXECUTE();
        EXPECT_EQ(!file("R.PRN").empty(), c.printed);
        EXPECT_EQ(!texts.empty() && texts[0] == "Brak danych do wydruku.", c.message);
    }
}

// Stands in as a CSV export writer that only keeps every row handed to it, so the test can count
// and read them.
class RowRecorder : public printing::ExportWriter {
  public:
    Kind kind() const override { return Kind::Csv; }
    void add(const Value& cells) override { rows.push_back(cells); }
    std::vector<Value> rows;
};

// An export takes the rows of cells and the report's own lines of text as rows of their fields; the title and
// the page heading stay out.
TEST_F(NprintTest, CsvExportTakesRowsOfCellsAndLinesAsTheirFields) {
    auto writer = std::make_shared<RowRecorder>();
    printing::set_export_writer(writer);
    auto r = report(block_of([](Args a) {
        if (arg(a, 1).is_nil()) return Value();
        auto me = printing::paged_report_of(arg(a, 0));
        me->ADDLINE(Value("tekst"));
        // Each item yields a text line and then a row of two cells, the item and "x".
        me->ADDLINE(Value::make_array({arg(a, 1), Value("x")}));
        return Value();
    }));
    r->RHEADER(Value("Tytuł"), 1);
    r->ADDPHEADER(Value("Nagłówek"));
    r->AREXECUTE(lines_value(2));
    // Two items give four rows: text, cells, text, cells; the title and page heading give none.
    ASSERT_EQ(writer->rows.size(), 4u);
    for (size_t i : {0u, 2u}) {
        ASSERT_EQ(writer->rows[i].size(), 1u);
        // A text line comes as a row with the line as its only field, read with the 1-based at().
        EXPECT_EQ(writer->rows[i].at(1).text(), "tekst");
    }
    EXPECT_EQ(writer->rows[1].at(1).text(), "L1");
    EXPECT_EQ(writer->rows[3].at(1).text(), "L2");
    EXPECT_FALSE(std::filesystem::exists(root() / "R.PRN"));  // an export makes no file
}

TEST_F(NprintTest, PrinterObjectGetsPagesAndNoFile) {
    auto printer = std::make_shared<RecordingPrinter>();
    printing::set_config_printer(printer);
    // With slot 17 set, the report's pages go to the configured printer object rather than a file.
    printing::set_config_slot(17, Value(true));
    auto r = report();
    r->ISHEAD = 0;
    r->AREXECUTE(lines_value(11));
    EXPECT_FALSE(std::filesystem::exists(root() / "R.PRN"));
    ASSERT_GE(printer->calls.size(), 3u);
    EXPECT_EQ(printer->calls[0], "StartDoc(Wykaz)");
    // Output begins at row 1, column 0 before the first text.
    EXPECT_EQ(printer->calls[1], "SetPrc(1,0)");
    EXPECT_EQ(printer->calls[2], "TextOut(L1)");
    EXPECT_EQ(printer->calls.back(), "EndDoc");
    EXPECT_EQ(std::count(printer->calls.begin(), printer->calls.end(), "NewPage"), 1);
    // Eleven lines at ten a page make two pages and one NewPage; each page gets ten NewLine calls,
    // padding included.
    EXPECT_EQ(std::count(printer->calls.begin(), printer->calls.end(), "NewLine"), 20);
    // The local printer used during the run is reset to none when the report ends.
    EXPECT_EQ(printing::local_printer(), nullptr);  // the routing's object is put back
}

TEST_F(NprintTest, SummingPageSumsCarriedOverThreePages) {
    printing::set_config_slot(3, Value(9));
    auto counter = std::make_shared<int>(0);
    auto r = printing::SPRINTSUM(block_of([counter](Args a) {
        // CARGO gets 1, 2, 3, ... for item after item, so each line's amount is its item's number.
        printing::paged_report_of(arg(a, 0))->CARGO = Value(static_cast<double>(++*counter));
        return Value();
    }));
    r->ISHEAD = 0;
    r->ISPAGESUM = true;
    const Value amount = block_of([](Args a) { return printing::paged_report_of(arg(a, 0))->CARGO; });
    // A row of cells: the label "Poz" and an amount read through the block from CARGO, with the
    // other three values passed beside it.
    const Value cells = Value::make_array(
        {Value("Poz"), Value::make_array({amount, Value("999.99"), Value(1), Value("9999.99")})});
    // The line of cells is added once before the run; each item then prints it with the CARGO its
    // callback has just set.
    r->ADDLINE(Value::make_array({cells, Value::make_array({Value(23), Value(-7)})}));
    r->AREXECUTE(lines_value(15));
    auto line = [](const std::string& label, const std::string& value) {
        return label + std::string(23 - label.size(), ' ') + " " + value;
    };
    const std::vector<Lines> pages = pages_of(file("R.PRN"));
    // Nine lines a page: three sum lines leave six for the items.
    ASSERT_EQ(pages.size(), 3u);
    struct Expect {
        std::string first, page, in, out;
    };
    // Worked sums: page one holds items 1-6 (21), page two 7-12 (57, carried in 21, out 78), page
    // three 13-15 (42, out 78 + 42 = 120).
    const Expect expect[] = {{"   1.00", "  21.00", "   0.00", "  21.00"},
                             {"   7.00", "  57.00", "  21.00", "  78.00"},
                             {"  13.00", "  42.00", "  78.00", " 120.00"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pages[i].size(), 9u);
        EXPECT_EQ(pages[i][0], line("Poz", expect[i].first));
        EXPECT_EQ(pages[i][6], line("Obroty strony", expect[i].page));
        EXPECT_EQ(pages[i][7], line("Obroty z przeniesienia", expect[i].in));
        EXPECT_EQ(pages[i][8], line("Obroty do przeniesienia", expect[i].out));
    }
}

TEST_F(NprintTest, EscAndRefusedPaperKeepPagesAlreadyOut) {
    // Esc during the third page, answered "Tak": the two pages out stay, no closing line.
    auto r = report(block_of([](Args a) {
        printing::paged_report_of(arg(a, 0))->ADDLINE(arg(a, 1));
        // Esc is pushed into the key queue after L21, the first item of page three, so the report
        // notices it during that page.
        if (arg(a, 1).text_or() == "L21") term::stuff_key(term::key::Esc);
        return Value();
    }));
    // Scripted reply 2 to the Esc question ends the print.
    answers = {2};
    r->ISHEAD = 0;
    r->AREXECUTE(lines_value(40));
    EXPECT_EQ(texts, (Lines{"Wykaz. Wciśnięto klawisz ESC.;Przerwać wydruk ?"}));
    std::vector<Lines> pages = pages_of(file("R.PRN"));
    ASSERT_EQ(pages.size(), 2u);
    // Only the full pages already out (L1-L20) stay; the started third page and the closing line
    // are dropped.
    EXPECT_EQ(pages[1].back(), "L20");

    // Paper refused for the second page: the first stays, nothing of the second.
    std::filesystem::remove(root() / "R.PRN");
    texts.clear();
    // Slot 5 set false makes the report ask for paper before pages.
    printing::set_config_slot(5, Value(false));
    // Reply 1 accepts paper for page one and reply 2 refuses it for page two, so only L1-L10 reach
    // the file.
    answers = {1, 2};
    auto q = report();
    q->ISHEAD = 0;
    q->AREXECUTE(lines_value(25));
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "WykazProszę założyć papier na drukarkę.");
    pages = pages_of(file("R.PRN"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].back(), "L10");
}

TEST_F(NprintTest, WriteErrorIntoAnotherFileLosesNothing) {
    // The old file cannot grow past 1030 bytes: the first page fails after 30. "Do zbioru" names NOWY, which
    // gets the failed page and the rest; the old file stays as it was before the report.
    ErrorHandlerScope handler{[](ErrorInfo& e) { return startup::DEFERROR(e); }};
    write("R.PRN", std::string(1000, '#'));
    // Going past the file size limit sends SIGXFSZ, which would end the process; ignored, it turns
    // into a failed write for the report to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    // 30 bytes over the 1000 already in the file, so the first page's writes fail early.
    limited.rlim_cur = 1030;
    answers = {2};
    // Reply 2 picks writing into another file, and the keys type NOWY into the file name prompt.
    keys("\"NOWY\"\nEnter\n");
    auto r = report();
    r->ISHEAD = 0;
    // The limit is set only around the run, so the fixture's own writes before and after are
    // unaffected.
    setrlimit(RLIMIT_FSIZE, &limited);
    r->AREXECUTE(lines_value(15, "Wiersz "));
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(texts, (Lines{"BŁĄD WYDRUKU !;; sprawdź drukarkę (papier, włączenie)"}));
    EXPECT_EQ(file("R.PRN"), std::string(1000, '#'));
    const std::vector<Lines> pages = pages_of(file("NOWY"));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].front(), "Wiersz 1");
    // All fifteen items land in NOWY: ten on page one and five on page two, the fifth at index 4.
    EXPECT_EQ(pages[1][4], "Wiersz 15");
}

// A write error given up: the print file is not left cut short under its name. It keeps what it held before the
// report, no copy is left beside it, and the user is told why. Written whole, the report is added to it.
TEST_F(NprintTest, AReportCutShortByAWriteErrorLeavesThePrintFileAsItWas) {
    // The handler returns an empty answer, which gives the error up instead of retrying or
    // redirecting.
    ErrorHandlerScope handler{[](ErrorInfo&) { return ErrorAnswer{}; }};  // the error is given up
    write("R.PRN", std::string(1000, '#'));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit limited = old;
    limited.rlim_cur = 1030;
    auto r = report();
    r->ISHEAD = 0;
    setrlimit(RLIMIT_FSIZE, &limited);
    r->AREXECUTE(lines_value(15, "Wiersz "));
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(file("R.PRN"), std::string(1000, '#'));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Wydruk nie został zapisany do zbioru ", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("R.PRN"), std::string::npos) << texts[0];
    for (const auto& e : std::filesystem::directory_iterator(root()))
        EXPECT_EQ(e.path().filename().string().find(".~"), std::string::npos) << e.path();

    auto whole = report();
    whole->ISHEAD = 0;
    whole->AREXECUTE(lines_value(15, "Wiersz "));
    const std::string written = file("R.PRN");
    // With no limit the report is written whole after the 1000 bytes already in the file, which
    // stay unchanged.
    EXPECT_EQ(written.substr(0, 1000), std::string(1000, '#'));
    EXPECT_NE(written.find("Wiersz 15"), std::string::npos);
}

}  // namespace
}  // namespace vk::test
