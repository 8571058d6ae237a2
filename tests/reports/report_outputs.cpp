/*
 * Sends a report to each output a user can pick besides a print file, reads each back with an
 * outside tool, and turns both the text printout and the read-back text into forms that can be
 * compared. Each export swaps its writer in with set_export_writer, runs the report under a fixed
 * clock, puts the previous writer back and closes its own, so the file is on disk before it is
 * read. The PDF path instead installs a printer record and runs the report between WININITPRN and
 * WINENDPRN. Scripted keys answer the dialogs these calls open. Lines are compared without their
 * blanks, and figures as counted two-decimal strings.
 */
#include "reports/report_outputs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "assets/test_files.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/value/value.h"
#include "printing/exports.h"
#include "printing/pdf_writer.h"
#include "printing/print_target.h"
#include "printing/printer_config.h"
#include "printing/workbook.h"
#include "support/commands.h"
#include "support/fixed_clock.h"
#include "support/key_script.h"

namespace vk::test {

namespace fs = std::filesystem;

namespace {

// The day and time the text printouts of the fixtures are made at, so that the headings match.
struct SameClock {
    // The time of day is given in seconds: 12 * 3600 + 34 * 60 + 56 = 45296, that is 12:34:56.
    explicit SameClock(Date day = Date::from_ymd(2024, 3, 15)) : clock(day, 12 * 3600 + 34 * 60 + 56) {}
    // Callers declare a SameClock just before running a report, so the fixed day and time cover
    // that run.
    FixedClock clock;
};

// A line's characters without its blanks: pdftotext lays the blanks out by the glyphs' places (it closes up a
// word set with blanks between its letters), so only the characters are compared.
std::string collapsed(std::string_view line) {
    std::string out;
    for (char c : line)
        if (c != ' ' && c != '\r' && c != '\f') out += c;
    return out;
}

std::string quoted(const fs::path& p) {
    // The quotes keep a path holding blanks as one word of the shell command passed to output_of.
    return "'" + p.string() + "'";
}

}  // namespace

std::string printed_pdf(const Report& report, bool landscape, Date day) {
    const fs::path box = os::to_host(printing::kBoxFontFile);
    fs::create_directories(box.parent_path());
    std::error_code ec;
    // The font is copied to the place the box font file names; a failed copy only sets `ec`, so
    // the case goes on and is judged by the file check and the compared text.
    fs::copy_file(VK_DRAWBOX_FONT, box, fs::copy_options::overwrite_existing, ec);
    // The installation's default record is the base; only the target, identifier, kind, size and
    // orientation are changed before it becomes the current printer and is selected by
    // USTAW_SETPRN.
    Value record = printing::default_printer_record();
    record.at(printing::kPrnTarget) = Value(printing::kPdfEmulator);
    record.at(printing::kPrnIdent) = Value(std::string(printing::kPdfEmulator) + "-RAPORTY");
    record.at(printing::kPrnKind) = Value(printing::kKindPdf);
    record.at(printing::kPrnSize) = Value(10);
    record.at(printing::kPrnLandscape) = Value(landscape);
    printing::set_current_printer(record);
    EXPECT_TRUE(printing::USTAW_SETPRN(printing::kPdfEmulator));
    const fs::path file = os::to_host("WYDRUK.PDF");
    // Removing an earlier WYDRUK.PDF first means the existence check below proves that this run
    // wrote the file.
    fs::remove(file, ec);
    const SameClock same(day);
    cp852_screens_of_keys("Enter\n", [&] {  // the file proposed under the report's name
        EXPECT_TRUE(printing::WININITPRN("WYDRUK"));
        report();
        // The report runs only between opening and closing the print job; the file is checked
        // after WINENDPRN.
        printing::WINENDPRN();
    });
    EXPECT_TRUE(fs::exists(file));
    // -layout keeps a line's columns on one line, so each line can be matched against a line of
    // the text printout; "-" sends the text to standard output, which output_of returns.
    return output_of("pdftotext -layout " + quoted(file) + " -");
}

std::string exported_xml(const Report& report) {
    const fs::path file = os::to_host("WYDRUK.XML");
    auto writer = std::make_shared<printing::TXmlDrvr>();
    EXPECT_TRUE(writer->Create(Value("WYDRUK.XML")));
    const SameClock same;
    const printing::ExportRef previous = printing::set_export_writer(writer);
    report();
    // The previous writer goes back before Destroy, so a later report in the same case does not
    // export into a closed file.
    printing::set_export_writer(previous);
    EXPECT_TRUE(writer->Destroy());
    // Destroy comes first so the XML is complete on disk before slurp reads it.
    return slurp(file);
}

void exported_csv(const Report& report) {
    const fs::path file = os::to_host("WYDRUK.CSV");
    std::error_code ec;
    fs::remove(file, ec);
    auto writer = std::make_shared<printing::TCSVDrvr>();
    // Create opens a dialog; these keys end with ";" typed and Enter, which gives the separator
    // the CSV file is written with.
    cp852_screens_of_keys("Ctrl+Y\n\";\"\nEnter\n", [&] { EXPECT_TRUE(writer->Create(Value("WYDRUK.CSV"))); });
    const SameClock same;
    const printing::ExportRef previous = printing::set_export_writer(writer);
    report();
    printing::set_export_writer(previous);
    EXPECT_TRUE(writer->Destroy());
}

void exported_workbook(const Report& report, std::deque<int>& answers) {
    const fs::path file = os::to_host("ARKUSZ.xlsx");
    std::error_code ec;
    fs::remove(file, ec);
    auto book = std::make_shared<printing::TOleDrvr>();
    EXPECT_TRUE(book->New());
    {
        const SameClock same;
        const printing::ExportRef previous = printing::set_export_writer(book);
        report();
        printing::set_export_writer(previous);
    }
    answers = {2, 3};  // "Zapis" when it is not saved; dropped when that failed
    // Destroy shows the save dialog; the keys type the name ARKUSZ and accept it. The answers
    // queued above choose what happens after that.
    cp852_screens_of_keys("Ctrl+Y\n\"ARKUSZ\"\nEnter\n", [&] { book->Destroy(); });
    // The file's existence shows that the save under this name took place.
    EXPECT_TRUE(fs::exists(file));
}

namespace {

// The report exported into a workbook saved on "Zapis", read back by openpyxl: `cell` is the Python that
// prints one value v of a row.
std::string workbook_read(const Report& report, std::deque<int>& answers, const char* cell) {
    // The workbook is saved and closed before Python opens it.
    exported_workbook(report, answers);
    const fs::path script = os::to_host("read_workbook.py");
    // `cell` is pasted as the body of the inner loop, so it must be indented by eight blanks and
    // end with its own newline, as both callers' texts are.
    std::ofstream(script) << "import openpyxl, sys\n"
                             "for row in openpyxl.load_workbook(sys.argv[1]).active.iter_rows(values_only=True):\n"
                             "    for v in row:\n"
                          << cell;
    return output_of("/usr/bin/python3 " + quoted(script) + " " + quoted(os::to_host("ARKUSZ.xlsx")));
}

}  // namespace

std::string workbook_numbers(const Report& report, std::deque<int>& answers) {
    return workbook_read(
        report, answers,
        "        if isinstance(v, (int, float)) and not isinstance(v, bool): print('%.2f' % v)\n");
}

std::string workbook_texts(const Report& report, std::deque<int>& answers) {
    return workbook_read(report, answers, "        if isinstance(v, str): print(v)\n");
}

std::vector<std::string> lines_missing(const std::string& printout, const std::string& other) {
    std::map<std::string, int> there;
    std::istringstream o(other);
    // Only whether a line is present counts, so a line repeated in the printout is matched by a
    // single line of the other text.
    for (std::string line; std::getline(o, line);) ++there[collapsed(line)];
    std::vector<std::string> missing;
    std::istringstream in(printout);
    for (std::string line; std::getline(in, line);) {
        // The printout is in CP852 while pdftotext writes UTF-8, so each line is converted before
        // its blanks are dropped; lines that are empty after that are not checked.
        const std::string c = collapsed(text::cp852_to_utf8(line));
        if (!c.empty() && !there.count(c)) missing.push_back(c);
    }
    return missing;
}

std::map<std::string, int> printout_figures(const std::string& printout) {
    // A figure is 1 to 3 digits, optional ",ddd" groups and exactly two decimals, not preceded by
    // a digit, dot or comma and not followed by a digit or dot. "-1,234.50" gives "-1234.50";
    // "12345.67" gives nothing, since no start has 1 to 3 digits followed by "," or "."; the date
    // "2024.03.15" gives nothing either.
    static const std::regex figure(R"((^|[^0-9.,])(-?[0-9]{1,3}(,[0-9]{3})*\.[0-9]{2})(?![0-9.]))");
    std::map<std::string, int> out;
    std::istringstream in(printout);
    for (std::string line; std::getline(in, line);) {
        for (auto it = std::sregex_iterator(line.begin(), line.end(), figure); it != std::sregex_iterator();
             ++it) {
            std::string number = (*it)[2];
            number.erase(std::remove(number.begin(), number.end(), ','), number.end());
            // A negative zero is counted as "0.00", the form listed_numbers also uses.
            if (number == "-0.00") number = "0.00";
            ++out[number];
        }
    }
    return out;
}

std::map<std::string, int> xml_numbers(const std::string& xml) {
    static const std::regex cell(R"(<Data ss:Type="Number">([^<]*)</Data>)");
    std::string lines;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it) {
        std::ostringstream two;
        two.setf(std::ios::fixed);
        two.precision(2);
        // Each Number cell is written again with two decimals, so "1234.5" becomes "1234.50", the
        // form printout_figures yields.
        two << std::stod((*it)[1]);
        lines += two.str() + "\n";
    }
    return listed_numbers(lines);
}

std::string xml_rows(const std::string& xml) {
    // A match without group 1 is a row start. `<Row><Data ss:Type="String">Lp  </Data><Data
    // ss:Type="Number">12.5</Data>` gives "\nLp|#12.5|".
    static const std::regex cell(R"re(<Row[^>]*>|<Data ss:Type="(Number|String)">([^<]*)</Data>)re");
    std::string out;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), cell); it != std::sregex_iterator(); ++it) {
        if ((*it)[1].length() == 0) {
            out += "\n";
        } else {
            std::string data = (*it)[2];
            while (!data.empty() && data.back() == ' ') data.pop_back();
            out += ((*it)[1] == "Number" ? "#" : "") + data + "|";
        }
    }
    return out;
}

std::map<std::string, int> listed_numbers(const std::string& lines) {
    std::map<std::string, int> out;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ++out[line == "-0.00" ? std::string("0.00") : line];
    return out;
}

// This is a difference of counted sets. Printout {"10.00": 3} against other {"10.00": 1} gives
// {"10.00": 2}; figures found only in the other text are ignored.
std::map<std::string, int> figures_missing(const std::map<std::string, int>& printout,
                                           const std::map<std::string, int>& other) {
    std::map<std::string, int> missing;
    for (const auto& [figure, count] : printout) {
        const auto it = other.find(figure);
        const int there = it == other.end() ? 0 : it->second;
        if (there < count) missing[figure] = count - there;
    }
    return missing;
}

}  // namespace vk::test
