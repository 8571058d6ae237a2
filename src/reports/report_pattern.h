// What every register report shares: its tables' positions saved and put back (also after Esc or an error), the
// range dialog's common fields (kind of depreciation, layout, the extra card filter), the classification-group
// split of the totals, the closing message of an empty report and the scratch index built for one run.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assets/dialog_form.h"
#include "platform/dbf/dbf.h"
#include "platform/value/value.h"
#include "startup/work_areas.h"

namespace vk::reports {

// The record and order of each named open table and the current work area, put back at the end of the scope.
class SavedPositions {
  public:
    explicit SavedPositions(std::initializer_list<std::string_view> aliases);
    ~SavedPositions();
    SavedPositions(const SavedPositions&) = delete;
    SavedPositions& operator=(const SavedPositions&) = delete;

  private:
    std::vector<startup::AreaState> saved_;
    int area_ = 0;
};

// Kinds of depreciation a report prints: 1 book, 2 tax, 3 both (two lines per asset, every total twice).
inline constexpr int kBook = 1, kTax = 2, kBoth = 3;
inline bool prints_book(int kind) { return kind != kTax; }
inline bool prints_tax(int kind) { return kind != kBook; }
void add_kind_field(assets::DialogForm& form, int row, int col, const assets::DialogForm::Held& kind,
                    bool short_prompt = false);
// " Specyfikacja" (true) / " Wydruk sumaryczny (wg grup)" (false).
void add_layout_field(assets::DialogForm& form, int row, int col, const assets::DialogForm::Held& itemised);

// The extra card filter chosen by the module (ST_WDFILTR): one more dialog field, the test of a card and its
// title line. FUNDUSZ is opened for the field when it is not open and closed again with the object.
class ExtraFilter {
  public:
    ExtraFilter();
    ~ExtraFilter();
    ExtraFilter(const ExtraFilter&) = delete;
    ExtraFilter& operator=(const ExtraFilter&) = delete;

    bool offered() const { return field_ != " " && !field_.empty(); }
    // Adds the field at a row when the filter is offered; the rows it takes (0 or 2 with the gap).
    int add_to(assets::DialogForm& form, int row);
    bool keeps(std::string_view nrinw) const;
    std::string title() const;
    const std::string& field() const { return field_; }
    const Value& value() const { return *value_; }

  private:
    std::string field_;
    assets::DialogForm::Held value_;
    bool opened_fund_ = false;
};

// Whether the card of a row passes the extra filter (field " " or an empty value: no filter). The look-up never
// moves the table a report walks: standing in KST (a walk over the cards, or a card just sought), the current
// card is tested as it stands; elsewhere KST is sought by number.
bool card_passes(std::string_view nrinw, const std::string& field, const Value& value);

// Classification groups beginning with a digit are fixed assets (0-9), all others intangible assets.
inline bool is_fixed_asset_group(std::string_view grupa) {
    return !grupa.empty() && grupa[0] >= '0' && grupa[0] <= '9';
}
// The name of the first classification group beginning with the character (KRST), trimmed.
std::string group_family_name(char first);

// Fixed-width columns of a report: widths (a negative one right-aligns, 0 leaves the column out), the lines
// laid out by the column report's layout, and where each column starts. While an export runs a line is the
// row of its cells.
class Columns {
  public:
    explicit Columns(std::vector<int> widths);
    int width() const { return width_; }
    Value line(const std::vector<std::string>& cells) const;
    // A line of the cells with a label written over the columns from `column` on (their cells left empty); in
    // an export the label is the cell of `column`.
    Value labelled(std::vector<std::string> cells, size_t column, const std::string& label) const;
    std::string rule(char c) const { return std::string(static_cast<size_t>(width_), c); }
    size_t start(size_t column) const;

  private:
    std::vector<int> widths_;
    Value layout_;
    int width_ = 0;
};

// The card of a number (any class): its name and classification group, empty when there is none; KST open.
struct ReportCard {
    std::string name, group;
};
ReportCard card_of(const std::string& nrinw);
// The heading of an asset's rows: "Nr inw: " + number + " Grupa: " + group + " Nazwa: " + name.
std::string asset_heading(const std::string& nrinw, const ReportCard& card);

// Lines as the array a report callback gives (a line a text, or an export's row of cells).
Value lines_value(const std::vector<std::string>& lines);
Value lines_value(const std::vector<Value>& lines);
Value lines_value(std::initializer_list<Value> lines);
Value lines_value(const Value& lines);

// The message of a report that printed nothing.
void no_data();

// A scratch index of one run on the current area's table: a unique file in the program's private temporary
// directory, its FOR condition a C++ test of the current record. The table's index list is saved before and
// reopened at the end, and only this file is deleted, also after Esc or an error.
class ScratchIndex {
  public:
    ScratchIndex() = default;
    ~ScratchIndex();
    ScratchIndex(const ScratchIndex&) = delete;
    ScratchIndex& operator=(const ScratchIndex&) = delete;

    // Builds the index over the key text with the condition; it becomes the table's only order.
    bool build(std::string_view key, std::function<bool()> keep);
    // The same with a key computed in C++ (it may read other tables); `text` only names it in the index file.
    bool build(std::string_view text, std::function<Value()> key, std::function<bool()> keep);
    const std::filesystem::path& file() const { return host_; }
    // The records the index holds.
    uint32_t kept() const { return *kept_; }

  private:
    bool build_with(dbf::Expression key, std::function<bool()> keep);

    int area_ = 0;
    std::vector<std::string> saved_;
    std::filesystem::path host_;
    std::shared_ptr<uint32_t> kept_ = std::make_shared<uint32_t>(0);
};

}  // namespace vk::reports
