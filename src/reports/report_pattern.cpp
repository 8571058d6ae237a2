/*
 * Shared parts of the asset reports: saving and restoring the positions of open tables, the kind,
 * layout and extra-filter fields of the dialogs, a column layout that can put a label into a
 * column, card look-ups and headings, a split of text lines into rows during an export, and a
 * temporary index. The extra filter takes its field from a module parameter, puts a matching input
 * in the dialog, and then tests each card by inventory number through card_passes. ScratchIndex
 * builds a temporary index over the selected area with its own keep test and counts the rows it
 * kept. Its destructor puts back the earlier indexes and deletes the file.
 */
#include "reports/report_pattern.h"

#include <atomic>

#include "assets/asset_areas.h"
#include "assets/module_params.h"
#include "assets/report_filter.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/printer_object.h"
#include "printing/print_target.h"
#include "startup/alert_by_name.h"
#include "tables/opener.h"

namespace vk::reports {

namespace fs = std::filesystem;
using assets::DialogForm;

namespace {
// The table number that the FUNDUSZ filter opens and later closes.
constexpr int kFundTable = 102;
}

// The selected area is recorded first. Aliases that are not open (area 0) are skipped, so only
// open tables are saved.
SavedPositions::SavedPositions(std::initializer_list<std::string_view> aliases) : area_(dbf::select()) {
    for (std::string_view alias : aliases) {
        const int area = dbf::area_of(alias);
        if (area == 0) continue;
        dbf::AreaScope in(area);
        saved_.push_back(startup::SAREA());
    }
}

SavedPositions::~SavedPositions() {
    // States are restored in the reverse order of saving, and only for areas still open, and the
    // selected area comes last.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        if (dbf::used(it->area)) startup::RAREA(*it);
    dbf::select(area_);
}

void add_kind_field(DialogForm& form, int row, int col, const DialogForm::Held& kind, bool short_prompt) {
    form.drop(row, col, short_prompt ? "Rodzaj amort.: " : "Rodzaj amortyzacji: ", kind,
              {{"Amortyzacja księgowa", Value(kBook)},
               {"Amortyzacja podatkowa", Value(kTax)},
               {"Amortyzacja księgowa i podatkowa", Value(kBoth)}},
              "wram");
}

void add_layout_field(DialogForm& form, int row, int col, const DialogForm::Held& itemised) {
    form.radio_pair(row, col, " Specyfikacja", " Wydruk sumaryczny (wg grup)", itemised, "wlspe");
}

ExtraFilter::ExtraFilter()
    : field_(text::trimmed(assets::module_text(assets::kStWdfiltr))), value_(assets::held_value(Value())) {
    if (field_.empty()) field_ = " ";
}

ExtraFilter::~ExtraFilter() {
    // The fund table is closed only when this filter opened it.
    if (opened_fund_) tables::KORACLOSE(kFundTable);
}

int ExtraFilter::add_to(DialogForm& form, int row) {
    // The count is 0 when no filter is offered, and otherwise 2 whichever field was put.
    if (!offered()) return 0;
    struct TextInput {
        const char* field;
        const char* prompt;
        int width;
    };
    static const TextInput kTexts[] = {{"NRFABR", "Nr fabryczny: ", 20},
                                       {"ROKPROD", "Rok produkcji: ", 4},
                                       {"PRODUCENT", "Producent: ", 30},
                                       {"KONTO", "Konto subsyntet.: ", 13}};
    using Choice = DialogForm::Choice;
    auto label = [](int param) { return text::trimmed(assets::module_text(param)) + ": "; };
    auto text_field = [&](const std::string& prompt, int width) {
        *value_ = Value(std::string(static_cast<size_t>(width), ' '));
        form.entry(row, 0, prompt, value_, {}, "wfiltr");
    };
    if (field_ == "POLE1" || field_ == "POLE2") {
        text_field(label(field_ == "POLE1" ? assets::kStPole1 : assets::kStPole2), 20);
    } else if (field_ == "FUNDUSZ") {
        // The table opens only when no FUNDUSZ area is open yet; the flag records that this filter
        // opened it, for the destructor.
        if (dbf::area_of("FUNDUSZ") == 0) opened_fund_ = tables::KORAOPEN(kFundTable, {}, "A");
        *value_ = Value("  ");
        form.entry(row, 0, "Fundusz działal.: ", value_, "@!", "wfiltr");
    } else if (field_ == "RODZAJ") {
        *value_ = Value(" ");
        form.drop(row, 0, "Zakupiony: ", value_, {{" ", Value(" ")}, {"Nowy", Value("N")}, {"Używany", Value("U")}});
    } else if (field_ == "ZRFINAN") {
        *value_ = Value(" ");
        form.drop(row, 0, "Źródło finans.: ", value_,
                  {Choice{" ", Value(" ")},
                   {"Środki własne", Value("W")},
                   {"Środki budżetowe", Value("B")},
                   {"Kredyt krajowy", Value("P")},
                   {"Środki z zagranicy", Value("Z")},
                   {"Zagr. kredyt bankowy", Value("K")},
                   {"Inne źródła", Value("I")}});
    } else if (field_ == "POCHODZENIE") {
        *value_ = Value(" ");
        form.drop(row, 0, "Pochodzenie: ", value_, {{" ", Value(" ")}, {"Kraj", Value("K")}, {"Import", Value("I")}});
    } else {
        for (const TextInput& t : kTexts)
            if (field_ == t.field) text_field(t.prompt, t.width);
    }
    return 2;
}

// With no filter offered, every card is kept.
bool ExtraFilter::keeps(std::string_view nrinw) const { return !offered() || card_passes(nrinw, field_, *value_); }

bool card_passes(std::string_view nrinw, const std::string& field, const Value& value) {
    // A blank field or an empty value passes every card without a look-up.
    if (text::blank(field) || value.empty()) return true;
    const int kst = dbf::area_of("KST");
    // on_card is true only when KST is selected, not at its end, and standing on the record whose
    // trimmed number is this one. It tells DODFILTR whether KST already stands on the card.
    const bool on_card = kst != 0 && dbf::select() == kst && !dbf::eof() &&
                         text::alltrim(dbf::get("NRINW").text_or()) == text::alltrim(nrinw);
    return assets::DODFILTR(nrinw, field, value, on_card);
}

std::string ExtraFilter::title() const { return offered() ? assets::TXTDFILTR(field_, *value_) : std::string(); }

std::string group_family_name(char first) {
    const int area = dbf::area_of("KRST");
    if (area == 0) return {};
    assets::InArea in(area);
    dbf::set_order(1);
    // Families are found by the first character of the group in KRST's first order. A missing
    // table or family gives an empty name.
    if (!dbf::seek(Value(std::string(1, first)))) return {};
    return dbf::trimmed_field("NAZWA");
}

// The same width rule as the report columns: absolute widths, one blank between shown columns, and
// 0 columns left out.
Columns::Columns(std::vector<int> widths) : widths_(std::move(widths)) {
    layout_ = Value::make_array();
    int shown = 0;
    for (int w : widths_) {
        layout_.push(Value::make_array({Value(w < 0 ? -w : w), Value(w < 0 ? 1 : 0)}));
        if (w != 0) {
            width_ += w < 0 ? -w : w;
            ++shown;
        }
    }
    width_ += shown > 0 ? shown - 1 : 0;
}

Value Columns::line(const std::vector<std::string>& cells) const {
    if (!printing::ISEXCEL()) return Value(printing::column_line(widths_, cells));
    Value values = Value::make_array();
    for (const std::string& c : cells) values.push(Value(c));
    return printing::YOUTLINE(layout_, values);
}

Value Columns::labelled(std::vector<std::string> cells, size_t column, const std::string& label) const {
    // In an export the label takes the place of the column's cell, and the cells grow to reach
    // that column if needed.
    if (printing::ISEXCEL()) {
        if (cells.size() <= column) cells.resize(column + 1);
        cells[column] = label;
        return line(cells);
    }
    // In text the label is written over the line from the column's start and may run past the
    // column or lengthen the line.
    std::string l = printing::column_line(widths_, cells);
    const size_t at = start(column);
    if (l.size() < at + label.size()) l.resize(at + label.size(), ' ');
    l.replace(at, label.size(), label);
    return l;
}

size_t Columns::start(size_t column) const {
    size_t at = 0;
    for (size_t i = 0; i < column && i < widths_.size(); ++i)
        if (widths_[i] != 0) at += static_cast<size_t>(widths_[i] < 0 ? -widths_[i] : widths_[i]) + 1;
    return at;
}

ReportCard card_of(const std::string& nrinw) {
    assets::InArea in(dbf::area_of("KST"));
    dbf::set_order(assets::kCardsByNumber);
    // A number with no card gives an empty name and group.
    if (!dbf::seek(Value(nrinw))) return {};
    return {dbf::get("NAZWA").text_or(), dbf::get("GRUPA").text_or()};
}

std::string asset_heading(const std::string& nrinw, const ReportCard& card) {
    return "Nr inw: " + text::trimmed(nrinw) + " Grupa: " +
           text::transform(Value(card.group), "@R 999-9999") + " Nazwa: " + card.name;
}

Value lines_value(const std::vector<Value>& lines) {
    // While an export runs each line of text is a row of its fields, so that the lines stay rows of their
    // own.
    const bool exporting = printing::ISEXCEL();
    Value out = Value::make_array();
    // Arrays and other values pass unchanged; only text lines are split during an export.
    for (const Value& l : lines) out.push(exporting && l.is_text() ? printing::text_row(l.text()) : l);
    return out;
}

Value lines_value(const std::vector<std::string>& lines) {
    return lines_value(std::vector<Value>(lines.begin(), lines.end()));
}

Value lines_value(std::initializer_list<Value> lines) {
    return lines_value(std::vector<Value>(lines));
}

Value lines_value(const Value& lines) {
    // A value that is not an array is returned as it is.
    if (!lines.is_array()) return lines;
    return lines_value(std::vector<Value>(lines.array()->begin(), lines.array()->end()));
}

void no_data() { startup::alert("Brak danych do wydruku"); }

bool ScratchIndex::build(std::string_view key, std::function<bool()> keep) {
    return build_with(dbf::compile(key), std::move(keep));
}

bool ScratchIndex::build(std::string_view text, std::function<Value()> key, std::function<bool()> keep) {
    return build_with(dbf::Expression{std::string(text), std::move(key)}, std::move(keep));
}

bool ScratchIndex::build_with(dbf::Expression key, std::function<bool()> keep) {
    // The serial keeps the file names of indexes built in one run apart.
    static std::atomic<int> serial{0};
    const fs::path& dir = printing::private_temp_dir();
    // Without a private temporary folder nothing is built and host_ stays empty, so the destructor
    // does nothing.
    if (dir.empty()) return false;
    area_ = dbf::select();
    // The area and its index state are saved before the new index changes them, for the destructor
    // to restore.
    saved_ = tables::INFOIND();
    host_ = dir / ("szukrob" + std::to_string(++serial) + ".ntx");
    dbf::IndexPlan plan;
    plan.key = std::move(key);
    *kept_ = 0;
    // The condition's text is ".T." but its function decides: each record that keep() accepts is
    // counted in kept_ while the index is built.
    plan.for_cond = dbf::Expression{".T.", [keep = std::move(keep), kept = kept_] {
                                        const bool in = keep();
                                        if (in) ++*kept;
                                        return Value(in);
                                    }};
    return dbf::create_index(os::from_host(host_), plan);
}

ScratchIndex::~ScratchIndex() {
    // Once a file name was chosen, the destructor restores and removes it even when creating the
    // index failed.
    if (host_.empty()) return;
    if (dbf::used(area_)) {
        dbf::AreaScope in(area_);
        tables::RESTIND(saved_);
    }
    std::error_code ec;
    // Removal errors are ignored, so a missing file does not stop the cleanup.
    fs::remove(host_, ec);
}

}  // namespace vk::reports
