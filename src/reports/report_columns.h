// Pieces the register's card, document and yearly printouts share: a fixed column layout with its lines and
// rules, the texts of the range titles and kinds, the code lists of the card's purchase data, and the dialog
// values remembered between runs.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "assets/dialog_form.h"
#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::printing {
struct ColumnReport;
}

namespace vk::reports {

// Column widths (negative: right-aligned; 0: the column is left out), laid out with one blank between columns.
class ColumnLayout {
  public:
    explicit ColumnLayout(const std::vector<int>& widths);
    int width() const { return width_; }
    // The line of text, or during an export the row of cells.
    Value line(const std::vector<std::string>& cells) const;
    std::string rule(char c) const { return std::string(static_cast<size_t>(width_), c); }

  private:
    std::vector<int> widths_;
    Value layout_;
    int width_ = 0;
};

// An amount in cents as the reports print it.
std::string amount_text(int64_t cents);
// Depreciation as a percentage of a value (2 decimals, 0 when the value is 0), picture "999.99".
std::string wear_text(int64_t depreciation, int64_t value);
// " od " + from (when given) + " do " + to (when given), the limits trimmed.
std::string range_parts(const std::string& from, const std::string& to);
// The kind words of the titles: "księgowa", "podatkowa" or "księgowa i podatkowa".
std::string kind_words(int kind);
// The kind column's label of a side (0 book, 1 tax).
const char* kind_label(int side);
// The width of an ordinal ("Lp") column: what the largest ordinal of a run needs, never less than `least`; `most`
// is how many rows the run can print at most (the rows its walk covers).
int ordinal_width(int least, uint64_t most);
// An ordinal right-aligned in a width, never cut.
std::string ordinal_text(int n, int width);
// The name of a fund as the code tables give it, blanks of the same width for a blank or unknown code.
std::string fund_name(const std::string& code);
// A date as the program shows it, blanks for an empty one.
std::string date_text(Date d);

// A code within limits compared on their trimmed lengths (each limit when given); past the upper limit.
bool within_limits(const std::string& code, const std::string& from, const std::string& to);
bool past_limit(const std::string& code, const std::string& to);

// A memo's lines of a width, from the first up to the first empty one.
std::vector<std::string> memo_lines(const std::string& memo, size_t width);

// Esc pressed while a report collects its rows: asks "Wciśnięto klawisz Esc."; true when the user stops.
bool stopped_by_user();

// The dialogs' year and period fields ("Wydruk za rok: ", "Wydruk za rok/miesiąc: "): not empty and not later
// than the current financial year or processing period; with `put_current` the value action puts that.
void add_year_field(assets::DialogForm& form, int row, int col, const assets::DialogForm::Held& year,
                    bool put_current = true);
void add_period_field(assets::DialogForm& form, int row, int col, const assets::DialogForm::Held& period,
                      const std::string& help = "wrokmc", const std::string& prompt = "Wydruk za rok/miesiąc: ");

// The dialogs' pairs of limit fields on one row, with their pick lists: "Od grupy: "/"Do grupy: ",
// "Od nr inw: "/"Do nr inw: " (padded by the inventory-number rule) and "Od działu: "/"Do działu: ".
void add_group_fields(assets::DialogForm& form, int row, const assets::DialogForm::Held& from,
                      const assets::DialogForm::Held& to);
void add_number_fields(assets::DialogForm& form, int row, const assets::DialogForm::Held& from,
                       const assets::DialogForm::Held& to);
void add_department_fields(assets::DialogForm& form, int row, const assets::DialogForm::Held& from,
                           const assets::DialogForm::Held& to, const std::string& picture);

// Before a walk whose rows seek their cards: KST put in number order, the selected area kept; KST's area.
int cards_by_number();
// The same, then `table` selected in `order` for the walk; KST's area.
int walk_with_cards(const char* table, int order);

// The receipt date of the card of an inventory number (KST in number order), empty when there is none.
Date card_received(int kst, const std::string& nrinw);

// The outermost level of a column report's groups: the whole report, no header, `footer`'s lines at its end.
Value whole_report_level(std::function<Value()> footer);
// A level of a column report's groups: the rows whose GRUPA begins with the same character, no header,
// `footer`'s lines at its end.
Value group_family_level(std::function<Value()> footer);
// Prints a column report under its titles through the print-destination routing (`preview`: on the screen);
// `heading` is the page heading's lines or the width. The number of rows printed.
int print_column_report(printing::ColumnReport report, const std::vector<std::string>& titles, const Value& heading,
                        bool preview);

// The card's purchase data: {texts, codes} dictionaries without the blank entry.
Value purchase_kinds();
Value financing_sources();
Value origins();
// The label of a code, trimmed; empty for a blank code.
std::string code_label(const Value& dictionary, const std::string& code);

}  // namespace vk::reports
