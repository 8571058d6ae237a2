// The column report engine: records from a skip callback that fills ten report values, lines per record,
// nested group breaks with headers, footers and sums, a title block, a dated page heading, a column heading on
// every page and the closing lines; and OUTLINE, which lays values out in fixed-width columns (or hands them over
// as cells while an export writer is active).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::printing {

inline constexpr int kReportValues = 10;
using ReportValues = std::array<Value, kReportValues>;

// One run's parameters. Callbacks are code blocks (a C++ function becomes one with block_of); every callback
// but the skip callback gets its own first arguments and then the ten values.
struct ColumnReport {
    Value skip;        // (first, ten values by reference) -> true while a record is available
    Value lines;       // {line callback (total, values), sum callback (total, values)} or anything else
    Value groups;      // array of {key, header, footer, sum, break} descriptions, outermost first
    Value titles;      // array of texts; the first names the document
    Value heading;     // a number above 0 (the width), or lines, or a callback (page, values)
    Value closing;     // lines or a callback (total, values of the last record)
    // A callback giving {rows done, rows} of the work the records come from (the rows of the table walked),
    // shown with the progress; without it the records printed are shown.
    Value progress;
    bool page_heading = true;
    bool split = false;
    bool headings_in_exports = false;
};
// The number of records printed, -1 when interrupted, 0 when there was no first record (nothing printed).
int MYPRINT(const ColumnReport& report);
// A skip callback over a C++ function that fills the values.
Value skip_callback(std::function<bool(bool first, ReportValues& values)> fn);

// OUTLINE: with define set, stores the widths as the layout ({width, alignment}, a negative width right-aligned,
// converted in the caller's array) and returns the line width; with query set returns the layout; otherwise
// formats the values by the layout.
Value OUTLINE(const Value& widths_or_values, const Value& define = {}, const Value& separator = {},
              const Value& query = {});
Value YOUTLINE(const Value& layout, const Value& values, const Value& separator = {});
// As YOUTLINE, but while an export runs every column is one cell whatever it holds: for a report whose rows of
// cells must keep its columns.
Value whole_columns_line(const Value& layout, const Value& values);
// The text line YOUTLINE lays out from texts, one blank between columns (widths as OUTLINE takes them).
std::string column_line(const std::vector<int>& widths, const std::vector<std::string>& cells);
// A report's line of text as an export's row: its fields, where two or more blanks part them, each a cell (an
// amount then a cell of its own); a line of blanks is a row with no cell.
Value text_row(std::string_view line);
std::string XOUTLINE(const Value& pictures, const Value& values, const Value& separator = {});

void register_column_report_functions();

}  // namespace vk::printing
