/*
 * Prints the stock-taking documents of the inventory currently shown: the count sheet, a blank
 * sheet, and the settlement of value, depreciation, card and counted quantities. PRINTINW, the one
 * function registered by name, picks the document, asks for the range through ZAKRES_INW and hands
 * a ColumnReport to the print driver. The range is kept between runs in kept_stock_range. For the
 * sheet and the settlement, StockReport supplies the driver's callbacks. Positions walks INWP's
 * records of the inventory within the range, while header, row and footer lay out the lines and
 * gather sums per grouping level.
 */
#include "reports/stock_taking_report.h"

#include <array>
#include <cstdint>

#include "assets/asset_areas.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/text_helpers.h"
#include "depreciation/stock_taking.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/control_codes.h"
#include "printing/destination.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/dialog.h"
#include "screen/form_reader.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"

namespace vk::reports {

namespace {

using assets::DialogForm;
using assets::held_value;

std::string stock_date_text(Date d) { return text::transform(Value(d), ""); }
// Groups are shown through the same picture as the range dialog's group fields, so headings and
// titles read as the group was typed.
std::string group_text(const std::string& g) { return text::transform(Value(g), "@R !99-9999"); }
// A blank bound leaves that side open, so two blank bounds let every value pass; otherwise the
// texts compare in plain byte order, padding blanks included.
bool within_texts(const std::string& v, const std::string& from, const std::string& to) {
    return (text::blank(from) || v >= from) && (text::blank(to) || v <= to);
}

// The name of a person number (blank when there is none).
std::string person_name(const std::string& nrewid) {
    // No look-up is made without a number or with OSOBY closed. An unknown person, which CZYTAJOS
    // gives as "?", also becomes blank, and in the walk a blank leaves that side of the person
    // range open.
    if (text::blank(nrewid) || dbf::area_of("OSOBY") == 0) return {};
    // A number typed without its leading blanks is the person's stored right-aligned.
    const std::string name = assets::CZYTAJOS(assets::held_code(assets::kPersonCodes, text::rtrim(nrewid)));
    return text::trimmed(name) == "?" ? std::string() : name;
}
std::string department_name(const std::string& code) {
    // With DZIAL closed the name is blank, which also drops a department bound from the titles.
    return dbf::area_of("DZIAL") == 0 ? std::string() : text::trimmed(assets::CZYTAJKOD(0, code));
}

// Positions' orders of INWP by the printout's order.
int positions_order(int order) { return order <= 2 ? 1 : order <= 4 ? 2 : 4; }

// The closing lines of a sheet are a heading, a dotted line for the chairman, and five numbered
// dotted lines for members, each after a blank line: 9 fixed lines plus 10 make 19.
const std::vector<std::string> kCommittee = [] {
    std::vector<std::string> lines{"", "", "Skład komisji", "", "Przewodniczący:", "",
                                   "...........................................", "", "Członkowie:"};
    for (int n = 1; n <= 5; ++n) {
        lines.push_back("");
        lines.push_back(std::to_string(n) + std::string(43, '.'));
    }
    return lines;
}();

// The walk over the shown inventory's positions within the range.
class Positions {
  public:
    // The person bounds are turned into names once here, because the walk compares them with
    // NAZWISKO, the name stored on each position, not with person numbers.
    Positions(const StockRange& r, const depreciation::Inventory& inv)
        : r_(r), key_(inv.key()), person_from_(person_name(r.person_from)), person_to_(person_name(r.person_to)) {}

    // The first call soft-seeks the inventory's key (symbol followed by the date as DTOS text);
    // later calls step past the record last returned. Records out of range are skipped. The walk
    // ends at the first record of another inventory or at end of file, so the chosen order must
    // keep the inventory's positions together, starting at its key.
    bool next(bool first) {
        if (first)
            dbf::seek(Value(key_), true);
        else
            dbf::skip(1);
        for (; !dbf::eof(); dbf::skip(1)) {
            if (dbf::text_field("SYMBOL") + dbf::get("DATAINW").date_or().dtos() != key_) return false;
            if (!within_texts(dbf::text_field("GRUPA"), r_.group_from, r_.group_to)) continue;
            if (!within_texts(dbf::text_field("DZIAL"), r_.department_from, r_.department_to)) continue;
            if (!within_texts(dbf::text_field("NAZWISKO"), person_from_, person_to_)) continue;
            return true;
        }
        return false;
    }

  private:
    // Held by reference, so the caller's range must outlive the walk.
    const StockRange& r_;
    std::string key_, person_from_, person_to_;
};

// One level of grouping: its key field and how it is named.
struct Level {
    const char* field;  // DZIAL, NAZWISKO or GRUPA
    bool titled;        // column titles and the numbering restarting
};
// Orders 1 to 5 are those of the dialog's radio group. Two-level orders put the outer key first,
// and only the inner level is titled. Any other value groups by classification group.
std::vector<Level> levels_of(int order) {
    switch (order) {
        case 1: return {{"DZIAL", true}};
        case 2: return {{"DZIAL", false}, {"NAZWISKO", true}};
        case 3: return {{"NAZWISKO", true}};
        case 4: return {{"NAZWISKO", false}, {"DZIAL", true}};
        default: return {{"GRUPA", true}};
    }
}
// Reads the key from the current record, so it must run while standing on the level's first
// record.
std::string level_heading(const Level& l) {
    const std::string key = dbf::text_field(l.field);
    if (std::string(l.field) == "DZIAL") return "Dział: " + text::trimmed(key) + " " + department_name(key);
    if (std::string(l.field) == "NAZWISKO") return "Osoba odpowiedzialna: " + text::trimmed(key);
    return "Grupa: " + group_text(key);
}

// Gives one title line per pair of bounds with at least one side shown. A pair with only a lower
// bound prints the "od" part alone. Departments and persons are shown by name, so a bound whose
// name is not found prints nothing.
std::vector<std::string> range_titles(const StockRange& r) {
    std::vector<std::string> t;
    auto line = [&t](const std::string& from_label, const std::string& from, const std::string& to_label,
                     const std::string& to) {
        if (from.empty() && to.empty()) return;
        t.push_back((from.empty() ? "" : from_label + from) + (to.empty() ? "" : to_label + to));
    };
    auto shown_group = [](const std::string& g) { return text::blank(g) ? std::string() : group_text(g); };
    line(" od grupy ", shown_group(r.group_from), " do grupy ", shown_group(r.group_to));
    auto shown_department = [](const std::string& d) {
        return text::blank(d) ? std::string() : department_name(d);
    };
    line(" od działu ", shown_department(r.department_from), " do działu ", shown_department(r.department_to));
    line(" od osoby: ", text::trimmed(person_name(r.person_from)),
         " do osoby: ", text::trimmed(person_name(r.person_to)));
    return t;
}

// The sheet and the settlement share the walk, the grouping and the run; they differ in columns and sums.
class StockReport {
  public:
    // The group column is dropped when grouping by group (order 5). The fifth column appears only
    // for orders 1 and 3: the person under departments, or the department under persons. On the
    // sheet the name widens from 35 to 55 without the fifth column, keeping the width. In the
    // settlement the name stays 35, so the width shrinks by 20.
    StockReport(const StockRange& r, const depreciation::Inventory& inv, bool settlement)
        : r_(r), settlement_(settlement), positions_(r, inv), levels_(levels_of(r.order)),
          columns_(settlement ? std::vector<int>{-4, 11, fifth_group() ? 8 : 0, 35, fifth() ? 20 : 0, -16, -16, -6,
                                                 -6, 69}
                              : std::vector<int>{-4, 11, fifth_group() ? 8 : 0, fifth() ? 35 : 55, fifth() ? 20 : 0,
                                                 -10, 50}) {}

    int width() const { return columns_.width(); }
    bool next(bool first) { return positions_.next(first); }

    // A titled level restarts the running number and repeats the column titles between rules.
    // Every header zeroes its own level's sums, so each subtotal covers one group only.
    Value header(size_t level) {
        const Level& l = levels_[level];
        std::vector<Value> out{level_heading(l)};
        if (l.titled) {
            lp_ = 0;
            out.push_back(columns_.rule('-'));
            out.push_back(columns_.line(titles()));
            out.push_back(columns_.rule('-'));
        }
        sums_[level] = {};
        return lines_value(out);
    }

    // Uses 10 cells for the settlement and 7 for the sheet. Cell 4 stays empty unless the order
    // shows the fifth column.
    Value row() {
        std::vector<std::string> c(settlement_ ? 10 : 7);
        c[0] = std::to_string(++lp_);
        c[1] = dbf::text_field("NRINW");
        c[2] = group_text(dbf::text_field("GRUPA"));
        c[3] = dbf::text_field("NAZWA");
        if (r_.order == 1) c[4] = dbf::trimmed_field("NAZWISKO");
        if (r_.order == 3) c[4] = department_name(dbf::text_field("DZIAL"));
        // Value and depreciation are taken in cents; the card and counted quantities are truncated
        // to whole numbers.
        const std::array<int64_t, 4> amounts{assets::field_cents("WARTOSC"), assets::field_cents("UMORZ"),
                                             static_cast<int64_t>(dbf::get("ST_KART").num_or(0)),
                                             static_cast<int64_t>(dbf::get("ST_NATURA").num_or(0))};
        if (settlement_) {
            numbers(c, amounts);
            c[9] = dbf::text_field("UWAGI");
            // Both level slots are added to, even with a single level. The unused slot is never
            // printed, and each header zeroes its slot before its group's rows.
            for (auto& s : sums_)
                for (size_t i = 0; i < 4; ++i) s[i] += amounts[i];
            // The split by the group's first character feeds the closing totals: fixed assets for
            // a digit, intangible otherwise.
            auto& split = is_fixed_asset_group(dbf::text_field("GRUPA")) ? fixed_ : intangible_;
            for (size_t i = 0; i < 4; ++i) split[i] += amounts[i];
        } else {
            // The sheet shows only the card quantity and fills the remarks column with 50 dots,
            // its full width.
            c[5] = text::transform(dbf::get("ST_KART"), "9999");
            c[6] = std::string(50, '.');
        }
        return lines_value({columns_.line(c)});
    }

    // Runs after the driver has already read the next record, so the label's key comes from
    // current_ rather than from the record. For example, order 2's outer level closes with "RAZEM
    // DZIAŁ " and the remembered department code. The sheet prints only the rule and two blank
    // lines.
    Value footer(size_t level) {
        std::vector<Value> out{columns_.rule('-')};
        if (settlement_) {
            const Level& l = levels_[level];
            const std::string what = std::string(l.field) == "DZIAL" ? "DZIAŁ" : std::string(l.field) == "GRUPA" ? "GRUPA" : "OSOBA";
            const std::string key = std::string(l.field) == "GRUPA" ? group_text(current_[level])
                                                                    : text::trimmed(current_[level]);
            out.push_back(total_line("RAZEM " + what + " " + key, sums_[level]));
        }
        out.push_back("");
        out.push_back("");
        return lines_value(out);
    }

    // The sheet closes with the committee lines. The settlement's grand total is the sum of both
    // splits, and the separate fixed and intangible totals print only when the module flag
    // kStWsgrup is set.
    Value report_footer() {
        if (!settlement_) return lines_value(kCommittee);
        std::vector<Value> out{columns_.rule('=')};
        std::array<int64_t, 4> all{};
        for (size_t i = 0; i < 4; ++i) all[i] = fixed_[i] + intangible_[i];
        if (assets::module_flag(assets::kStWsgrup)) {
            out.push_back(total_line("RAZEM 0-9 KRST", fixed_));
            out.push_back(total_line("RAZEM WNiP", intangible_));
        }
        out.push_back(total_line("OGÓŁEM", all));
        return lines_value(out);
    }

    // Remembers the key of a level when its header is printed (the footer comes after the next record is read).
    Value key(size_t level) {
        // Only reads the level's key field from the current record; run_stock_report gives it to
        // the driver as the group's key block.
        const Value k = dbf::get(levels_[level].field);
        return k;
    }
    // Called just before header in the same block, so current_ holds the group's key until its
    // footer.
    void remember(size_t level) { current_[level] = dbf::text_field(levels_[level].field); }
    size_t levels() const { return levels_.size(); }

  private:
    bool fifth() const { return r_.order == 1 || r_.order == 3; }
    bool fifth_group() const { return r_.order != 5; }
    std::vector<std::string> titles() const {
        // With no fifth column its title is empty, matching the zero-width column.
        const char* fifth_title = r_.order == 1 ? "Osoba odpowiedzialna" : r_.order == 3 ? "Dział" : "";
        if (settlement_)
            return {"Lp", "Nr inwent.", "Grupa", "Nazwa", fifth_title, "Wartość brutto", "Umorzenie", "Z kart",
                    "Z nat.", "Uwagi"};
        return {"Lp", "Nr inwent.", "Grupa", "Nazwa", fifth_title, "Stan", "Uwagi"};
    }
    // Value and depreciation go back from cents to amounts before N2W formats them; the quantities
    // use a six-digit picture.
    static void numbers(std::vector<std::string>& c, const std::array<int64_t, 4>& a) {
        c[5] = assets::N2W(assets::amount_of(a[0]));
        c[6] = assets::N2W(assets::amount_of(a[1]));
        c[7] = text::transform(Value::number(static_cast<double>(a[2]), 0), "999999");
        c[8] = text::transform(Value::number(static_cast<double>(a[3]), 0), "999999");
    }
    // Totals fill the settlement's ten cells, with the label laid over the columns from the
    // inventory number on, so Lp stays empty.
    Value total_line(const std::string& label, const std::array<int64_t, 4>& a) const {
        std::vector<std::string> c(10);
        numbers(c, a);
        return columns_.labelled(c, 1, label);
    }

    const StockRange& r_;
    bool settlement_;
    Positions positions_;
    std::vector<Level> levels_;
    Columns columns_;
    int lp_ = 0;
    // Sized for two levels, the most levels_of gives; index 0 is the outer level.
    std::array<std::array<int64_t, 4>, 2> sums_{};
    std::array<std::string, 2> current_{};
    std::array<int64_t, 4> fixed_{}, intangible_{};
};

// Returns 0 without printing when no inventory is shown; otherwise returns the driver's result,
// where 0 makes PRINTINW show the empty-report message.
int run_stock_report(const StockRange& range, bool settlement, bool preview) {
    const depreciation::Inventory inv = depreciation::shown_inventory();
    if (!inv.exists()) return 0;
    // Saved before INWP is selected and reordered, so both tables' records and orders and the
    // current area come back when the function returns.
    SavedPositions saved({"INWM", "INWP"});
    dbf::select(dbf::area_of("INWP"));
    // The order follows the grouping: orders 1 and 2 use order 1, orders 3 and 4 (persons first)
    // use order 2, and grouping by group uses order 4.
    dbf::set_order(positions_order(range.order));
    StockReport report(range, inv, settlement);
    // The blocks reach the local report through this pointer, which stays valid only until this
    // function returns.
    StockReport* self = &report;
    printing::ColumnReport run;
    run.skip = printing::skip_callback([self](bool first, printing::ReportValues&) { return self->next(first); });
    run.lines = Value::make_array({block_of([self](Args) { return self->row(); })});
    // The first group covers the whole report and adds only its closing lines; one more group
    // follows per level, outer first.
    Value groups = Value::make_array({whole_report_level([self] { return self->report_footer(); })});
    for (size_t level = 0; level < report.levels(); ++level) {
        // A new page for each department or person (an outer one's heading goes with its first inner one).
        const bool new_page = range.order != 5;
        // Each level's group gives its key, the header (which first remembers the key), the
        // footer, an empty slot and whether to start a new page.
        groups.push(Value::make_array(
            {block_of([self, level](Args) { return self->key(level); }), block_of([self, level](Args) {
                 self->remember(level);
                 return self->header(level);
             }),
             block_of([self, level](Args) { return self->footer(level); }), Value(),
             block_of([new_page](Args) { return Value(new_page); })}));
    }
    run.groups = groups;
    run.titles = Value::make_array();
    const std::vector<std::string> first =
        settlement ? std::vector<std::string>{"ROZLICZENIE INWENTARYZACJI " + inv.symbol, "z dnia " + stock_date_text(inv.date)}
                   : std::vector<std::string>{"ARKUSZ SPISU Z NATURY",
                                              "Inwentaryzacja " + inv.symbol + " z dnia " + stock_date_text(inv.date)};
    for (const std::string& t : first) run.titles.push(Value(t));
    for (const std::string& t : range_titles(range)) run.titles.push(Value(t));
    // The heading value is the report's total width, which depends on the order and on the kind of
    // report.
    run.heading = Value(report.width());
    const Value print = block_of([run](Args) { return Value(printing::MYPRINT(run)); });
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

}  // namespace

// A function-local static keeps the last accepted range for the next run, until forget_stock_range
// resets it.
StockRange& kept_stock_range() {
    static StockRange range;
    return range;
}

void forget_stock_range() { kept_stock_range() = {}; }

// Fields start from the range given. On Esc it returns false and the range stays as it was. On
// acceptance all seven fields are written back, with the order taken as 1 when the held value has
// no number.
bool ZAKRES_INW(StockRange& range, bool approved) {
    DialogForm form;
    auto group_from = held_value(Value(range.group_from)), group_to = held_value(Value(range.group_to));
    auto department_from = held_value(Value(range.department_from)),
         department_to = held_value(Value(range.department_to));
    auto person_from = held_value(Value(range.person_from)), person_to = held_value(Value(range.person_to));
    auto order = held_value(Value(range.order));
    // Wraps a check of one value into a block of one argument, whose logical result becomes the
    // block's value.
    auto pick = [](bool (*fn)(const Value&)) { return block_of([fn](Args a) { return Value(fn(arg(a, 0))); }); };
    form.entry(0, 0, "Grupa od: ", group_from, "@R !99-9999", "wgrupa", {}, pick(assets::ZKRSTGRUPA));
    form.entry(0, 24, "do: ", group_to, "@R !99-9999", "wgrupa", {}, pick(assets::ZKRSTGRUPA));
    form.entry(1, 0, "Dział od: ", department_from, "@!", "wdzial", {}, pick(assets::ZDZIALYDZIAL));
    form.entry(1, 24, "do: ", department_to, "@!", "wdzial", {}, pick(assets::ZDZIALYDZIAL));
    form.entry(2, 0, "Osoba od: ", person_from, "@!", "wosoba", {}, pick(assets::ZOSOBYNREWID));
    form.entry(2, 24, "do: ", person_to, "@!", "wosoba", {}, pick(assets::ZOSOBYNREWID));
    form.radio_group(4, 16,
                     {{" działami", Value(1)},
                      {" działami i osobami", Value(2)},
                      {" osobami", Value(3)},
                      {" osobami i działami", Value(4)},
                      {" grupami", Value(5)}},
                     order, "wuporz");
    form.add(screen::get_of(startup::label_field("Uporządkowanie: ", 4, 0)));
    form.buttons(10, 10, 21);
    // For an approved inventory the dialog's title is preceded by the settlement's heading.
    const std::string title = std::string(approved ? "ROZLICZENIE INWENTARYZACJI;" : "") + "Podaj zakres wydruku:";
    if (!form.run(title)) return false;
    range = {group_from->text_or(), group_to->text_or(),  department_from->text_or(), department_to->text_or(),
             person_from->text_or(), person_to->text_or(), static_cast<int>(order->num_or(1))};
    return true;
}

int PRINTSPIS(const StockRange& range, bool preview) { return run_stock_report(range, false, preview); }

int PRINTROZLICZ(const StockRange& range, bool preview) { return run_stock_report(range, true, preview); }

int PRINTEMPTYSPIS(bool preview) {
    // The blank sheet uses fixed columns, with both department and person, since it reads no
    // table.
    const Columns columns({-2, 11, 8, 35, 20, 20, -6, 50});
    const int page = static_cast<int>(printing::config_slot(3).num_or(66));
    // Each row takes two lines, and 31 lines are kept back from the page length. The default 66
    // gives (66 - 31) / 2 = 17 rows, and a page too short for that still gets one row.
    const int count = std::max(1, (page - 31) / 2);
    // Shared, so every copy of the callback counts on one counter; the first call restarts it.
    auto done = std::make_shared<int>(0);
    printing::ColumnReport run;
    run.skip = printing::skip_callback([done, count](bool first, printing::ReportValues&) {
        if (first) *done = 0;
        return (*done)++ < count;
    });
    const std::string dots(static_cast<size_t>(columns.width()), '.');
    run.lines = Value::make_array({block_of([dots](Args) { return lines_value({"", dots}); })});
    // The key is always true, so there is a single group: the column titles at its start, the
    // committee lines at its end.
    const Value whole = Value::make_array(
        {block_of([](Args) { return Value(true); }), block_of([columns](Args) {
             return lines_value({columns.line({"Lp", "Nr inwent.", "Grupa", "Nazwa", "Dział", "Osoba odpowiedzialna",
                                               "Stan", "Uwagi"}),
                                 columns.rule('-')});
         }),
         block_of([](Args) { return lines_value(kCommittee); })});
    run.groups = Value::make_array({whole});
    run.titles = Value::make_array({Value("SPIS Z NATURY na dzień ....................")});
    run.heading = Value(columns.width());
    const Value print = block_of([run](Args) { return Value(printing::MYPRINT(run)); });
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

// An approved inventory goes straight to the settlement (choice 3). Otherwise the user picks one
// of three documents numbered from 1, and 0 ends without printing.
void PRINTINW(bool preview) {
    const depreciation::Inventory inv = depreciation::shown_inventory();
    if (!inv.exists()) {
        no_data();
        return;
    }
    int choice = 3;
    if (!inv.approved) {
        choice = screen::alert_choice("Wybór wydruku",
                                      {{"Arkusz spisu z natury", std::nullopt},
                                       {"Pusty arkusz spisu z natury", std::nullopt},
                                       {"Rozliczenie inwentaryzacji", std::nullopt}},
                                      1);
        if (choice == 0) return;
    }
    int printed = 0;
    if (choice == 2) {
        printed = PRINTEMPTYSPIS(preview);
    } else {
        // The dialog starts from the range kept from the previous run and writes the accepted
        // range back into it.
        StockRange& range = kept_stock_range();
        if (!ZAKRES_INW(range, inv.approved)) return;
        printed = choice == 1 ? PRINTSPIS(range, preview) : PRINTROZLICZ(range, preview);
    }
    // A result of 0 from either printout ends with the empty-report message.
    if (printed == 0) no_data();
}

void register_stock_taking_report_functions() { register_function("PRINTINW", &PRINTINW); }

}  // namespace vk::reports
