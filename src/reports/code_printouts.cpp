/*
 * Prints the code tables as numbered column reports between two bounds of their code. A Layout for
 * each table gives its work area, key field and width, the dialog's prompt, picture and lookup
 * title, and the report's titles, column widths and headings. cells_of reads the current record's
 * cells in the same column order, less the leading number. ask_code_range asks for the bounds.
 * print_code_range opens the table when needed, sets order 1 and lets a Printout walk from the
 * lower bound to the upper one through the print pipeline. print_with_dialog joins the two for the
 * registered PRINT functions.
 */
#include "reports/code_printouts.h"

#include <memory>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/card_codes.h"
#include "assets/code_lookups.h"
#include "assets/dialog_form.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/fitted.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/report_pattern.h"
#include "screen/register_engine.h"
#include "tables/opener.h"

namespace vk::reports {

using text::fitted;

namespace {

using assets::DialogForm;
using assets::held_value;

// One table's printout. widths and headings have one entry per column, the leading "Lp" included,
// and a negative width goes to the column layout as its magnitude with a second element 1 instead
// of 0.
struct Layout {
    int table;
    const char* alias;
    const char* key_field;  // the code the range is on
    size_t width;           // of the range's values
    const char* from_prompt;
    const char* picture;
    const char* lookup_title;
    const char* title;
    const char* range_label;
    std::vector<int> widths;
    std::vector<const char*> headings;
};

// The layouts are function statics built on the first call, so the references returned, and the
// one Printout keeps, stay valid to the program's end. Persons, and any value the switch does not
// name, fall through to the last return.
const Layout& layout_of(CodeTable t) {
    static const Layout kGroups{
        104,
        "KRST",
        "GRUPA",
        7,
        "Grupa od: ",
        "@R !99-9999",
        "Podpowiedź dla pola Grupa:",
        "Klasyfikacja Środków Trwałych",
        "Zakres grup:",
        {-3, 7, 70, -6, 13, 13, 13},
        {"Lp", "Grupa", "Nazwa", "Stawka", "Konto ST", "Konto umorzeń", "Konto amort."}};
    static const Layout kDepartments{98,
                                     "DZIAL",
                                     "DZIAL",
                                     6,
                                     "Dział od: ",
                                     "@!",
                                     "Podpowiedź dla pola Dział:",
                                     "Kody działów",
                                     "Zakres działów:",
                                     {-3, 8, 50, 13},
                                     {"Lp", "Dział", "Nazwa", "Konto"}};
    static const Layout kFunds{102,
                               "FUNDUSZ",
                               "FUNDUSZ",
                               2,
                               "Fundusz od: ",
                               "@!",
                               "Podpowiedź dla pola Fundusz:",
                               "Kody funduszy",
                               "Zakres funduszy:",
                               {-3, 8, 50, 13},
                               {"Lp", "Fundusz", "Nazwa", "Konto"}};
    static const Layout kTypes{
        99,
        "TYPYDOK",
        "TYPDOK",
        2,
        "Typ dokumentu od: ",
        "!!",
        "Podpowiedź dla pola Typ dokumentu:",
        "Typy dokumentów",
        "Zakres typów:",
        {-3, 3, 6, 16, 20, 15, 10},
        {"Lp", "Typ", "Rodzaj", "Klasyfikacja", "Nazwa", "Symbol operacji", "Symb.form."}};
    static const Layout kPersons{97,
                                 "OSOBY",
                                 "NREWID",
                                 6,
                                 "Nr ewidencyjny od: ",
                                 "@K999999",
                                 "Podpowiedź dla pola Nr ewid:",
                                 "Osoby odpowiedzialne",
                                 "Zakres osób:",
                                 {-3, -8, 70},
                                 {"Lp", "Nr ewid", "Imię i nazwisko"}};
    switch (t) {
        case CodeTable::Groups:
            return kGroups;
        case CodeTable::Departments:
            return kDepartments;
        case CodeTable::Funds:
            return kFunds;
        case CodeTable::DocumentTypes:
            return kTypes;
        case CodeTable::Persons:
            break;
    }
    return kPersons;
}

std::string right_aligned(const std::string& s, size_t width) {
    // Trims, then pads on the left to the width or cuts to the first width characters: " 12 " at
    // width 6 becomes "    12".
    const std::string t = text::trimmed(s);
    return t.size() >= width ? t.substr(0, width) : std::string(width - t.size(), ' ') + t;
}

// A range value as the table's key holds it.
std::string normalised(CodeTable t, const std::string& value) {
    // Person numbers are right-aligned as in the key, and the other codes go through fitted at the
    // layout's width, so a bound compares with the key at full width.
    const Layout& l = layout_of(t);
    return t == CodeTable::Persons ? right_aligned(value, l.width) : fitted(value, l.width);
}

// How a bound shows in the range line.
std::string shown_bound(CodeTable t, const std::string& value) {
    // Groups show through the group picture, and other codes are only trimmed.
    if (t == CodeTable::Groups) return text::transform(Value(value), "@R !99-999");
    return text::trimmed(value);
}

// Reads the selected area's current record. Each list is one cell shorter than the layout's widths
// because Printout puts the line number in front.
std::vector<std::string> cells_of(CodeTable t) {
    switch (t) {
        case CodeTable::Groups:
            return {text::transform(dbf::get("GRUPA"), "@R !99-999"),
                    dbf::text_field("NAZWA"),
                    text::transform(dbf::get("STAWKA"), "999.99"),
                    dbf::text_field("KONTO"),
                    dbf::text_field("KONTOUM"),
                    dbf::text_field("KONTOAM")};
        case CodeTable::Departments:
            return {dbf::text_field("DZIAL"), dbf::text_field("NAZWA"), dbf::text_field("KONTO")};
        case CodeTable::Funds:
            return {dbf::text_field("FUNDUSZ"), dbf::text_field("NAZWA"), dbf::text_field("KONTO")};
        case CodeTable::DocumentTypes:
            return {dbf::text_field("TYPDOK"),
                    dbf::text_field("RODZAJ"),
                    text::trimmed(
                        assets::padded_code_text(assets::kDocumentClassTexts, dbf::text_field("KLASA"))),
                    dbf::text_field("NAZWA"),
                    dbf::text_field("SYMBOP"),
                    dbf::text_field("SYMBFOR")};
        case CodeTable::Persons:
            break;
    }
    return {dbf::trimmed_field("NREWID"), dbf::text_field("NAZWISKO")};
}

class Printout {
  public:
    Printout(CodeTable t, const CodeRange& r) : table_(t), layout_(layout_of(t)) {
        // A blank bound becomes an empty string, which next and titles read as an open end.
        from_ = text::blank(r.from) ? std::string() : normalised(t, r.from);
        to_ = text::blank(r.to) ? std::string() : normalised(t, r.to);
        columns_ = Value::make_array();
        for (int w : layout_.widths) {
            columns_.push(Value::make_array({Value(w < 0 ? -w : w), Value(w < 0 ? 1 : 0)}));
            // width_ adds each column's magnitude plus one separator, and the last separator is
            // dropped: departments give 3+8+50+13, plus 4, less 1, for a rule of 77 dashes.
            width_ += (w < 0 ? -w : w) + 1;
        }
        width_ -= 1;
    }

    std::string line(const std::vector<std::string>& cells) const {
        Value values = Value::make_array();
        for (const std::string& c : cells) values.push(Value(c));
        return printing::YOUTLINE(columns_, values).text_or();
    }

    // The next record of the range in the table's code order.
    bool next(bool first) {
        // The first call starts at the lower bound, or at the top when that end is open, and later
        // calls step one record. The walk relies on order 1, which print_code_range sets.
        if (first) {
            if (from_.empty())
                dbf::go_top();
            else
                dbf::seek(Value(from_), true);
        } else {
            dbf::skip(1);
        }
        if (dbf::eof()) return false;
        const std::string key = dbf::text_field(layout_.key_field);
        // Only the key's first to_.size() characters are compared. The first key above the bound
        // ends the walk, since every later key in code order is larger too.
        return to_.empty() || key.substr(0, to_.size()) <= to_;
    }

    Value record_line() {
        // count_ rises once per printed record, so the Lp column runs 1, 2, 3 across the report.
        std::vector<std::string> cells{std::to_string(++count_)};
        for (std::string& c : cells_of(table_)) cells.push_back(std::move(c));
        return Value(line(cells));
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> t{layout_.title};
        // The range line appears only when a bound is given, and shows only the bounds given, e.g.
        // "Zakres działów: do 05" for an open lower end.
        if (!from_.empty() || !to_.empty())
            t.push_back(std::string(layout_.range_label) +
                        (from_.empty() ? "" : " od " + shown_bound(table_, from_)) +
                        (to_.empty() ? "" : " do " + shown_bound(table_, to_)));
        return t;
    }

    Value heading() const {
        std::vector<std::string> h;
        for (const char* s : layout_.headings) h.emplace_back(s);
        // Two heading lines: the headings laid out through the same columns as the records, and a
        // rule as wide as the line.
        return Value::make_array({Value(line(h)), Value(std::string(static_cast<size_t>(width_), '-'))});
    }

    // The callbacks capture this Printout, so it must outlive CALLPRINT, which returns before run
    // does. The report itself is copied into the print block. The result is the count CALLPRINT
    // gives back.
    int run(bool preview) {
        printing::ColumnReport report;
        Printout* self = this;
        report.skip = printing::skip_callback(
            [self](bool first, printing::ReportValues&) { return self->next(first); });
        report.lines = Value::make_array({block_of([self](Args) { return self->record_line(); })});
        report.titles = Value::make_array();
        for (const std::string& t : titles()) report.titles.push(Value(t));
        const Value h = heading();
        report.heading = block_of([h](Args) { return h; });
        const Value print = block_of([report](Args) { return Value(printing::MYPRINT(report)); });
        return static_cast<int>(printing::CALLPRINT(print, preview));
    }

  private:
    CodeTable table_;
    const Layout& layout_;
    std::string from_, to_;
    Value columns_;
    int width_ = 0;
    int count_ = 0;
};

// The table of the printout open (and closed again at the end when it was not).
class OpenTable {
  public:
    // opened_ is true only when the table was not in use before. ok_ is then whether KORAOPEN
    // succeeded, and it is true outright for a table already open.
    explicit OpenTable(int table) : table_(table), opened_(!dbf::used(table)) {
        ok_ = !opened_ || tables::KORAOPEN(table);
    }
    // Closes only a table this object opened successfully, so a table open before stays open.
    // Copying is deleted so the close happens once.
    ~OpenTable() {
        if (opened_ && ok_) tables::KORACLOSE(table_);
    }
    OpenTable(const OpenTable&) = delete;
    OpenTable& operator=(const OpenTable&) = delete;
    bool ok() const { return ok_; }

  private:
    int table_;
    bool opened_;
    bool ok_ = false;
};

// The lookup of a range field: the table's codes, the chosen one's code.
Value range_lookup(CodeTable t) {
    // Groups and departments have their own lookups. The other tables get a generic pick list over
    // the alias, where each row shows the record's cells and the chosen record gives its key
    // field. The block's own result is nil.
    return block_of([t](Args a) {
        const Layout& l = layout_of(t);
        const Value field = arg(a, 0);
        switch (t) {
            case CodeTable::Groups:
                assets::ZKRSTGRUPA(field);
                break;
            case CodeTable::Departments:
                assets::ZDZIALYDZIAL(field);
                break;
            default: {
                const std::string key = l.key_field;
                assets::FieldPick pick{l.alias,
                                       1,
                                       "",
                                       l.lookup_title,
                                       "",
                                       [t] {
                                           std::string s;
                                           for (const std::string& c : cells_of(t)) s += c + " ";
                                           return s;
                                       },
                                       [key] { return dbf::get(key); }};
                assets::pick_into_field(field, pick);
            }
        }
        return Value();
    });
}

}  // namespace

bool ask_code_range(CodeTable t, CodeRange& range) {
    const Layout& l = layout_of(t);
    // The held values start from the normalised bounds, so the fields open padded like the key.
    auto from = held_value(Value(normalised(t, range.from))), to = held_value(Value(normalised(t, range.to)));
    DialogForm form;
    const Value lookup = range_lookup(t);
    std::function<bool(const screen::GetRef&)> align;
    // On leaving a non-blank field, a person number is right-aligned to 6, so "12" typed at the
    // left matches the key. The other tables have no check.
    if (t == CodeTable::Persons)
        align = [](const screen::GetRef& g) {
            const std::string v = assets::field_value(g->self()).text_or();
            if (!text::blank(v)) assets::put_field_value(g->self(), Value(right_aligned(v, 6)));
            return true;
        };
    const std::string from_prompt = l.from_prompt;
    // The "do" field starts six columns past the end of the first field: "Grupa od: " is 10
    // characters and a group is 7, so it starts at column 23.
    const int to_col = static_cast<int>(from_prompt.size() + l.width) + 6;
    form.entry(0, 0, from_prompt, from, l.picture, {}, align, lookup);
    form.entry(0, to_col, "do: ", to, l.picture, {}, align, lookup);
    form.buttons(2, to_col - 10, to_col + 2);
    // The key table is saved before the form and put back after it, whether the form was accepted
    // or left with Esc.
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    // On acceptance the bounds are copied back as typed. On Esc the range is left untouched.
    range.from = from->text_or();
    range.to = to->text_or();
    return true;
}

int print_code_range(CodeTable t, const CodeRange& range, bool preview) {
    const Layout& l = layout_of(t);
    // OpenTable is built before SavedPositions, so on return the positions are put back first, and
    // the table is closed after that when it was opened here.
    OpenTable open(l.table);
    if (!open.ok()) return 0;
    SavedPositions saved({l.alias});
    dbf::select(l.table);
    // Order 1 is the code order that Printout::next relies on for both its seek and its stop test.
    dbf::set_order(1);
    Printout p(t, range);
    return p.run(preview);
}

namespace {

void print_with_dialog(CodeTable t, bool preview) {
    const Layout& l = layout_of(t);
    // The table is opened here already, for the dialog's lookups. print_code_range's own OpenTable
    // then finds it in use, so the closing is left to this one.
    OpenTable open(l.table);
    if (!open.ok()) return;
    CodeRange range;
    if (!ask_code_range(t, range)) return;
    // Only a count of 0 shows the no-data message. Any other result, a negative one included,
    // shows nothing.
    if (print_code_range(t, range, preview) == 0) no_data();
}

}  // namespace

void PRINTKRST(bool preview) {
    print_with_dialog(CodeTable::Groups, preview);
}
void PRINTDF(int kind, bool preview) {
    // Kind 1 prints funds, and any other kind prints departments.
    print_with_dialog(kind == 1 ? CodeTable::Funds : CodeTable::Departments, preview);
}
void PRINTTYPYDOK(bool preview) {
    print_with_dialog(CodeTable::DocumentTypes, preview);
}
void PRINTOSOBY(bool preview) {
    print_with_dialog(CodeTable::Persons, preview);
}

void register_code_printout_functions() {
    // Each report is registered under its own function name, which is how callers reach it.
    register_function("PRINTKRST", &PRINTKRST);
    register_function("PRINTDF", &PRINTDF);
    register_function("PRINTTYPYDOK", &PRINTTYPYDOK);
    register_function("PRINTOSOBY", &PRINTOSOBY);
}

}  // namespace vk::reports
