/*
 * Prints the document list of DOKRUCH. ZAKRES_DOK collects a DocumentListRange in a dialog.
 * print_document_list sets the table's walk order and builds a DocumentList, whose run method
 * wires a ColumnReport. In that report, SKIPERDOK finds the next document in range, block formats
 * a document and adds its amounts to the group sums and the grand sums, and group_header and
 * totals frame the groups by NRINW or KLASA. Amounts are summed as int64 cents, index 0 for book
 * and 1 for tax. PRINT_DOK chains these steps and restores the table positions afterwards.
 */
#include "reports/document_reports.h"

#include <cstdint>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/card_picker.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/report_filter.h"
#include "assets/text_helpers.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "printing/column_report.h"
#include "printing/destination.h"
#include "reports/report_columns.h"
#include "reports/report_pattern.h"
#include "screen/register_engine.h"

namespace vk::reports {

using text::fitted;

namespace {

using assets::DialogForm;
using assets::held_value;

// DOKRUCH orders of the list: by date, by number and date, by class and date.
constexpr int kDocumentOrders[] = {0, 1, 2, 4};

// A two-letter KLASA code and its label. The order of kClasses is both the order of the dialog's
// class list and the order of the label search.
struct ClassLabel {
    const char* klass;
    const char* label;
};
constexpr ClassLabel kClasses[] = {{"PR", "Przyjęcie"},       {"RO", "Rozchód"},         {"MM", "Przesunięcie"},
                                   {"ZW", "Zmiana wartości"}, {"KU", "Korekta umorzeń"}, {"KB", "Korekta biegłego"},
                                   {"ZD", "Zmiana danych"}};

// The match is exact, so the code must have exactly the listed characters.
bool one_of(const std::string& klass, std::initializer_list<const char*> classes) {
    for (const char* c : classes)
        if (klass == c) return true;
    return false;
}

// Holds a reference to the range, so the range must outlive the list. The counter, the latest
// group key and the sums are shared by the report blocks through a pointer to this object.
class DocumentList {
  public:
    // `ordinal`: the width of the counter; what follows it moves right as it widens.
    DocumentList(const DocumentListRange& range, int ordinal)
        : r_(range), ordinal_(ordinal), indent_((range.order == 2 ? 35 : 46) + static_cast<size_t>(ordinal - 3)) {
        // The first heading line fixes width_. The indent shifts with the counter width; for
        // example, order 1 with ordinal 3 gives 46, and order 2 with ordinal 4 gives 36, because
        // order 2 has no inventory-number column.
        heading_ = {fitted("Lp.", static_cast<size_t>(ordinal)) + " Data dok.  Typ    Numer dok. " + std::string(r_.order == 2 ? "" : " Nr inwent. ") +
                    "Data przyj/likw Nr.inw.Pop Grupa P. " + fitted("Dział", 20) + " " + fitted("Użytkownik", 36) + " " +
                    fitted("Stan", 18)};
        width_ = heading_[0].size();
        const std::string blanks(indent_, ' ');
        const std::string columns = "Rodzaj  Stawka  Wsp.am.          Wartość        Umorzenie";
        // Each amortisation heading appears only for a printed kind, so kind 3 gives both lines.
        if (prints_book(r_.kind)) heading_.push_back(blanks + "AMORTYZACJA KSIĘGOWA:" + std::string(32, ' ') + columns);
        if (prints_tax(r_.kind)) heading_.push_back(blanks + "AMORTYZACJA PODATKOWA:" + std::string(31, ' ') + columns);
        heading_.push_back(blanks + fitted("Opis", width_ - indent_));
        heading_.push_back(std::string(width_, '='));
    }

    int run(bool preview);

  private:
    // Cents, index 0 book and index 1 tax.
    struct Sums {
        int64_t value[2] = {0, 0}, depreciation[2] = {0, 0};
    };
    std::vector<std::string> titles() const;
    Value block();
    Value group_header() const;
    Value totals(Sums& sums, const std::string& caption, char rule) const;

    const DocumentListRange& r_;
    int ordinal_;
    size_t indent_;
    size_t width_ = 0;
    std::vector<std::string> heading_;
    // The running ordinal of the whole report; it is not reset per group.
    int count_ = 0;
    // The key of the latest printed document. The caption of the group totals reads it.
    std::string group_;
    Sums group_sums_, all_;
};

std::vector<std::string> DocumentList::titles() const {
    static const char* const kOrders[] = {"", "dat", "numerów inwentarzowych", "klasyfikacji"};
    std::vector<std::string> t{std::string("Zestawienie dokumentów - wg ") + kOrders[r_.order],
                               "Amortyzacja " + kind_words(r_.kind)};
    // A date whose text is blank is passed as "" so that it drops out of the range text.
    const std::string dates = range_parts(text::alltrim(date_text(r_.from)).empty() ? "" : date_text(r_.from),
                                          text::alltrim(date_text(r_.to)).empty() ? "" : date_text(r_.to));
    if (!dates.empty()) t.push_back("Zakres dat:" + dates);
    const std::string numbers = range_parts(r_.number_from, r_.number_to);
    if (!numbers.empty()) t.push_back("Zakres numerów inwentarzowych: " + numbers);
    if (!text::blank(r_.klass)) t.push_back("Klasyfikacja " + document_class_label(r_.klass));
    const std::string filter = assets::TXTDFILTR(r_.filter_field, r_.filter_value);
    if (!filter.empty()) t.push_back(filter);
    return t;
}

// The current document's lines; its amounts go into the sums.
Value DocumentList::block() {
    const std::string klass = dbf::get("KLASA").text_or();
    const std::string nrinw = dbf::get("NRINW").text_or();
    // Updated for every document, so the key is current when the group's totals are built.
    group_ = r_.order == 2 ? nrinw : klass;
    const bool pr = klass == "PR", mm = klass == "MM", zd = klass == "ZD";
    // The receipt/disposal date is shown only for PR and RO, the previous inventory number only
    // for ZD, and the other columns are filled with blanks of their width.
    std::string first = ordinal_text(++count_, ordinal_) + " " + date_text(dbf::get("DATADOK").date_or()) +
                        " " + text::transform(dbf::get("TYPDOK"), "@R XX-XXX") + " " + dbf::get("NRDOK").text_or() +
                        " " + (r_.order == 2 ? std::string() : nrinw + " ") +
                        (pr || klass == "RO" ? date_text(dbf::get("DATA").date_or()) : std::string(10, ' ')) +
                        std::string(6, ' ') + (zd ? dbf::get("NRINWP").text_or() : std::string(11, ' ')) + " " +
                        std::string(7, ' ') + " ";
    // PR reads DZIAL/OSOBA and MM reads DZIALP/OSOBAP. Other classes leave both columns blank.
    const std::string dept = pr ? dbf::get("DZIAL").text_or() : mm ? dbf::get("DZIALP").text_or() : "";
    const std::string person = pr ? dbf::get("OSOBA").text_or() : mm ? dbf::get("OSOBAP").text_or() : "";
    first += (pr || mm ? fitted(assets::CZYTAJKOD(0, dept, 20), 20) : std::string(20, ' ')) + " ";
    first += (pr || mm ? fitted(assets::CZYTAJOS(person, 36), 36) : std::string(36, ' ')) + " ";
    first += zd ? fitted(assets::F_STAN(dbf::get("STANP").text_or()), 18) : std::string(18, ' ');
    Value out = Value::make_array({Value(first)});

    // For example, a KB document shows its method and adds both value and depreciation, while an
    // MM document adds nothing.
    const bool with_method = one_of(klass, {"PR", "KB", "ZD"});
    const bool with_value = one_of(klass, {"PR", "KB", "ZW", "RO"});
    const bool with_depreciation = one_of(klass, {"KU", "KB", "RO"});
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        // The K fields feed the book side and the P fields feed the tax side.
        const std::string k = side == 0 ? "K" : "P";
        const int64_t value = assets::cents_of(dbf::get("WARTOSC" + k));
        const int64_t depreciation = assets::cents_of(dbf::get("UMORZ" + k));
        // The amount is read for every printed side but added only for the classes that carry it.
        if (with_value) {
            group_sums_.value[side] += value;
            all_.value[side] += value;
        }
        if (with_depreciation) {
            group_sums_.depreciation[side] += depreciation;
            all_.depreciation[side] += depreciation;
        }
        std::string line = std::string(indent_ + 44, ' ');
        line += with_method ? assets::F_RODZAM(dbf::get("RODZAM" + k).text_or()) : std::string(15, ' ');
        line += "  ";
        line += with_method ? text::transform(dbf::get("STAWKA" + k), "999.99") : std::string(6, ' ');
        line += "    ";
        line += with_method ? text::transform(dbf::get("WSPOLCZ" + k), "99.99") : std::string(5, ' ');
        line += " " + (with_value ? amount_text(value) : std::string(16, ' '));
        line += " " + (with_depreciation ? amount_text(depreciation) : std::string(16, ' '));
        out.push(Value(line));
    }
    // The OPIS memo is wrapped to the width right of the indent, and each line is indented.
    for (const std::string& l : memo_lines(dbf::get("OPIS").text_or(), width_ - indent_))
        out.push(Value(std::string(indent_, ' ') + l));
    out.push(Value(std::string(width_, '-')));
    return lines_value(out);
}

// In the grouped orders the report heading is only a width (see run), so the column headings are
// printed here under each group's title.
Value DocumentList::group_header() const {
    Value out = Value::make_array({Value("")});
    const std::string klass = dbf::get("KLASA").text_or();
    if (r_.order == 2) {
        const std::string nrinw = dbf::get("NRINW").text_or();
        std::string name;
        {
            // A document whose NRINW is not found in KST gets an empty name. The scope restores
            // the selected area.
            dbf::AreaScope in(dbf::area_of("KST"));
            if (dbf::seek(Value(nrinw))) name = dbf::get("NAZWA").text_or();
        }
        out.push(Value("Nr Inw: " + nrinw + " Nazwa: " + name));
    } else {
        out.push(Value("Klasyfikacja: " + document_class_label(klass)));
    }
    out.push(Value(std::string(width_, '-')));
    for (const std::string& h : heading_) out.push(Value(h));
    return lines_value(out);
}

// The total lines of each printed side and the rule under them; the sums start again.
Value DocumentList::totals(Sums& sums, const std::string& caption, char rule) const {
    Value out = Value::make_array();
    for (int side = 0; side < 2; ++side) {
        if (side == 0 ? !prints_book(r_.kind) : !prints_tax(r_.kind)) continue;
        const std::string text = "RAZEM " + caption + (side == 0 ? "AMORTYZACJA KSIĘGOWA: " : "AMORTYZACJA PODATKOWA: ");
        // The caption is fitted to indent_ + 77 so the two amounts follow it in fixed columns.
        out.push(Value(fitted(text, indent_ + 77) + amount_text(sums.value[side]) + " " +
                       amount_text(sums.depreciation[side])));
    }
    out.push(Value(std::string(width_, rule)));
    // Resetting here starts the next group from zero. The grand sums in all_ are kept apart and
    // reset only by the final totals.
    sums = Sums{};
    return lines_value(out);
}

int DocumentList::run(bool preview) {
    // The blocks hold this pointer. They all run inside CALLPRINT, before run returns.
    DocumentList* self = this;
    printing::ColumnReport report;
    report.skip =
        printing::skip_callback([self](bool first, printing::ReportValues&) { return SKIPERDOK(first, self->r_); });
    report.lines = Value::make_array({block_of([self](Args) { return self->block(); })});
    // A key block that is always true gives one outer group over all records. It has no header,
    // and its footer prints the grand totals over an '=' rule.
    const Value outer = Value::make_array({block_of([](Args) { return Value(true); }), Value(),
                                           block_of([self](Args) { return self->totals(self->all_, "", '='); })});
    // Order 1 has no inner groups, so the full heading goes to the report. The other orders add an
    // inner group on NRINW or KLASA, and the heading is only the width.
    if (r_.order == 1) {
        report.groups = Value::make_array({outer});
        Value heading = Value::make_array();
        for (const std::string& h : heading_) heading.push(Value(h));
        report.heading = block_of([heading](Args) { return heading; });
    } else {
        const char* field = r_.order == 2 ? "NRINW" : "KLASA";
        const Value inner = Value::make_array(
            {block_of([field](Args) { return dbf::get(field); }),
             block_of([self](Args) { return self->group_header(); }), block_of([self](Args) {
                 const std::string caption =
                     (self->r_.order == 2 ? "Nr inw. " + self->group_ : "Klasyfikacja: " +
                                                                          document_class_label(self->group_)) +
                     " ";
                 return self->totals(self->group_sums_, caption, '-');
             })});
        report.groups = Value::make_array({outer, inner});
        report.heading = Value(static_cast<double>(width_));
    }
    report.titles = Value::make_array();
    for (const std::string& t : titles()) report.titles.push(Value(t));
    const Value print = block_of([report](Args) { return Value(printing::MYPRINT(report)); });
    // CALLPRINT's result, read by callers as the number printed; 0 means no data.
    return static_cast<int>(printing::CALLPRINT(print, preview));
}

}  // namespace

std::string document_class_label(const std::string& klass) {
    // For example, "PR" gives "Przyjęcie". An unmatched code gives an empty string.
    for (const ClassLabel& c : kClasses)
        if (klass == c.klass) return c.label;
    return {};
}

bool ZAKRES_DOK(DocumentListRange& range) {
    // A scoped call hides the class list and the order by classes, and forces the class to the
    // scope.
    const bool scoped = !range.scope.empty();
    DialogForm form;
    auto from = held_value(Value(range.from)), to = held_value(Value(range.to));
    auto klass = held_value(Value(range.klass));
    auto number_from = held_value(Value(range.number_from)), number_to = held_value(Value(range.number_to));
    auto kind = held_value(Value(range.kind));
    auto order = held_value(Value(range.order));
    // Passed to both date entries; it writes today's date into the field given as its first
    // argument.
    const Value today = block_of([](Args a) {
        assets::put_field_value(arg(a, 0), Value(Date::today()));
        return Value();
    });
    form.entry(0, 0, "Dokumenty za okres od: ", from, "", "wdataod", {}, today);
    form.entry(0, 35, "do:  ", to, "", "wdatado", {}, today);
    if (!scoped) {
        // The blank choice stores "  ", which means every class.
        std::vector<DialogForm::Choice> classes{{" ", Value("  ")}};
        for (const ClassLabel& c : kClasses) classes.push_back({c.label, Value(c.klass)});
        form.drop(1, 9, "Klasyfikacja: ", klass, classes, "wklasa");
    }
    const Value cards = block_of([](Args a) { return Value(assets::ZKSTNRINW(arg(a, 0))); });
    auto padded = [](const screen::GetRef& g) { return assets::PADLNRINW(g->self()); };
    form.entry(2, 12, "Od nr inw: ", number_from, "!!!!!!!!!!9", "wnrinw", padded, cards);
    form.entry(2, 35, "do: ", number_to, "!!!!!!!!!!9", "wnrinw", padded, cards);
    add_kind_field(form, 3, 3, kind);
    auto kept = std::make_shared<ExtraFilter>();
    ExtraFilter& filter = *kept;
    // The filter's owner is stored before the dialog runs, so it is replaced even when the user
    // cancels. The other range fields change only on acceptance.
    range.filter_keeper = kept;
    // The rows taken by the extra filter move the order choice down.
    const int extra = filter.add_to(form, 5);
    std::vector<DialogForm::Choice> orders{{" wg dat", Value(1)}, {" wg numerów inwentarzowych", Value(2)}};
    if (!scoped) orders.push_back({" wg klasyfikacji", Value(3)});
    form.radio_group(5 + extra, 0, orders, order, "wwgdat");
    // The key table is saved before the dialog and restored after it, whichever way the dialog
    // ends.
    const Value keys = screen::SETTABKLAW();
    const bool accepted = form.run("Podaj zakres wydruku");
    screen::SETTABKLAW(keys);
    if (!accepted) return false;
    range.from = from->date_or();
    range.to = to->date_or();
    range.klass = scoped ? range.scope : klass->text_or("  ");
    range.number_from = number_from->text_or();
    range.number_to = number_to->text_or();
    // Empty answers fall back to kind 1 and order 1.
    range.kind = static_cast<int>(kind->num_or(1));
    range.order = static_cast<int>(order->num_or(1));
    range.filter_field = filter.field();
    range.filter_value = filter.value();
    return true;
}

// The first call soft-seeks the start key of the order: order 1 the date, order 2 number+date,
// order 3 class+date; any other case goes to the top. For example, order 3 with class "RO" seeks
// "RO" followed by the start date. Every condition is then tested again while walking, and the
// walk goes on to EOF rather than stopping past the range.
bool SKIPERDOK(bool first, const DocumentListRange& range) {
    const std::string nfrom(text::alltrim(range.number_from)), nto(text::alltrim(range.number_to));
    const bool any_class = text::blank(range.klass);
    const std::string start = range.from.empty() ? std::string() : range.from.dtos();
    if (first) {
        if (range.order == 1 && !start.empty()) {
            dbf::seek(Value(start), true);
        } else if (range.order == 2 && !nfrom.empty()) {
            // The untrimmed number is used so the key keeps the field's 11-character width.
            dbf::seek(Value(range.number_from + start), true);
        } else if (range.order == 3 && !any_class) {
            dbf::seek(Value(range.klass + start), true);
        } else {
            dbf::go_top();
        }
    } else {
        dbf::skip(1);
    }
    for (; !dbf::eof(); dbf::skip(1)) {
        const Date date = dbf::get("DATADOK").date_or();
        if (!range.from.empty() && date < range.from) continue;
        if (!range.to.empty() && date > range.to) continue;
        const std::string nrinw = dbf::get("NRINW").text_or();
        // The inventory-number bounds compare untrimmed text.
        if (!nfrom.empty() && nrinw < range.number_from) continue;
        if (!nto.empty() && nrinw > range.number_to) continue;
        if (!any_class && dbf::get("KLASA").text_or() != range.klass) continue;
        // The extra filter from the dialog is checked last, against the document's card.
        if (!card_passes(nrinw, range.filter_field, range.filter_value)) continue;
        return true;
    }
    return false;
}

int print_document_list(const DocumentListRange& range, bool preview) {
    // An order outside 1..3 uses entry 1 of kDocumentOrders, the order by number and date.
    walk_with_cards("DOKRUCH", kDocumentOrders[range.order < 1 || range.order > 3 ? 1 : range.order]);
    // The counter width comes from the table's record count, not from the number of documents in
    // range.
    DocumentList list(range, ordinal_width(3, dbf::lastrec()));
    return list.run(preview);
}

void PRINT_DOK(bool preview, const Value& scope) {
    // Positions of the four tables are restored when PRINT_DOK returns, including on a cancelled
    // dialog.
    SavedPositions saved({"DOKRUCH", "KST", "DZIAL", "OSOBY"});
    DocumentListRange range;
    range.scope = text::trimmed(scope.text_or());
    if (!range.scope.empty()) range.klass = range.scope;
    if (!ZAKRES_DOK(range)) return;
    // no_data is shown only when the dialog was accepted and no document was printed.
    if (print_document_list(range, preview) == 0) no_data();
}

void register_document_report_functions() {
    registry().add("PRINT_DOK", [](Args a) {
        // The first script argument is the preview flag (false when missing), and the second is
        // the register's class scope.
        PRINT_DOK(arg(a, 0).logical_or(false), arg(a, 1));
        return Value();
    });
}

}  // namespace vk::reports
