// A printout sent where a user may send it besides a print file: the PDF printer, an XML Spreadsheet file and
// a workbook; each read back by a tool of its own (pdftotext, the XML text, openpyxl) and compared with the
// text printout of the same run.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/value/date.h"

namespace vk::test {

using Report = std::function<int()>;

// The report printed on the PDF printer as the installation makes it (the record's font "Courier New CE", 10
// points, A4 portrait or landscape) on the day at the text printouts' time: the text pdftotext reads from the
// file.
std::string printed_pdf(const Report& report, bool landscape = false, Date day = Date::from_ymd(2024, 3, 15));
// The report exported into an XML Spreadsheet file: the file's text.
std::string exported_xml(const Report& report);
// The report exported into the CSV file WYDRUK.CSV (";" between the cells).
void exported_csv(const Report& report);
// The report exported into a workbook saved on "Zapis" as ARKUSZ.xlsx (`answers` is the dialog's queue).
void exported_workbook(const Report& report, std::deque<int>& answers);
// The report exported into a workbook, saved on "Zapis" (`answers` is the dialog's queue): its number cells.
std::string workbook_numbers(const Report& report, std::deque<int>& answers);
// The same workbook's text cells, one a line (UTF-8).
std::string workbook_texts(const Report& report, std::deque<int>& answers);

// The lines of a text printout (without their blanks) that no line of the other text holds.
std::vector<std::string> lines_missing(const std::string& printout, const std::string& other);
// The amounts (and other figures with two decimals) of a text printout, without their grouping, and how often
// each stands there.
std::map<std::string, int> printout_figures(const std::string& printout);
// The numbers of an XML Spreadsheet's Number cells, or of the workbook's lines, the same way.
std::map<std::string, int> xml_numbers(const std::string& xml);
std::map<std::string, int> listed_numbers(const std::string& lines);
// An XML Spreadsheet's rows, one a line, its cells each ended by "|", a Number cell marked "#".
std::string xml_rows(const std::string& xml);
// The figures of the printout that the other holds fewer times, with how many are missing.
std::map<std::string, int> figures_missing(const std::map<std::string, int>& printout,
                                           const std::map<std::string, int>& other);

}  // namespace vk::test
