// The printout options dialog of a line report: a saved option set, the record filter's conditions, the ordering,
// the report type, a summary and the currency, chosen on an action line before the report runs.
#include "printing/options_dialog.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/internal/filter_conditions.h"
#include "printing/report_options.h"
#include "screen/choice.h"
#include "screen/drop_downs.h"
#include "startup/alert_by_name.h"

namespace vk::printing {

namespace {

// Row of the action line, which edit_filter also uses for its key hints.
constexpr int kBarRow = 2;
// Key code that edit_filter treats as the call of the connector and bracket menu.
constexpr int kShiftF6 = -5;

// A value that is not an array gives an empty list, so missing caller variables mean empty lists.
std::vector<std::string> texts_of(const Value& v) {
    std::vector<std::string> out;
    if (v.is_array())
        for (const Value& item : *v.array()) out.push_back(item.text_or());
    return out;
}

// What the caller's variables tell about the report.
struct Report {
    bool printing = false;
    std::string name;
    std::vector<FilterColumn> columns;
    std::vector<std::string> pictures, types, type_labels, type_infos, orders;
};

// Each column's label comes from TNAE at the same index, or else is the field text itself. Its
// type letter comes from evaluating the compiled expression once. A column whose expression does
// not compile keeps 'C', and edit_condition refuses to use it.
Report read_report() {
    Report r;
    r.printing = vars().get("T").text_or() == "D";
    r.name = vars().get("ZBS").text_or();
    const auto labels = texts_of(vars().get("TNAE"));
    const auto fields = texts_of(vars().get("TNAZ"));
    r.pictures = texts_of(vars().get("TPIK"));
    for (size_t i = 0; i < fields.size(); ++i) {
        FilterColumn c{i < labels.size() ? labels[i] : fields[i], dbf::compile(fields[i], true), 'C'};
        if (c.expression) c.type = c.expression.eval().type_letter();
        r.columns.push_back(std::move(c));
    }
    r.types = texts_of(vars().get("TTYP"));
    r.type_labels = texts_of(vars().get("TOPTYP"));
    r.type_infos = texts_of(vars().get("TINF"));
    r.orders = texts_of(vars().get("TSORT"));
    return r;
}

// A note on the bottom row while something runs.
void status(const std::string& text) {
    // Row 24 is cleared across all 80 columns before the note is written, so no earlier note shows
    // through.
    term::clear_region(24, 0, 24, 79);
    term::write_at(24, 1, text);
}

// A list in a box: Enter chooses, Del (when allowed) chooses for deletion, Esc leaves (index 0). `info` shows
// what belongs to the item under the bar.
struct Pick {
    int index = 0;
    bool remove = false;
};
// An empty list returns index 0 at once. The box spans the longest item plus 4 columns: items "ab"
// and "abcd" at row 6, column 20 give a frame from 6,20 to 9,27. The screen under the box is saved
// and restored on leaving.
Pick pick_from(int row, int col, const std::vector<std::string>& items, int current, bool allow_delete,
               const std::function<void(int)>& info = {}) {
    if (items.empty()) return {};
    size_t width = 0;
    for (const auto& i : items) width = std::max(width, i.size());
    const int bottom = row + static_cast<int>(items.size()) + 1;
    const term::Region under = term::save_region(row, col, bottom, col + static_cast<int>(width) + 3);
    // The starting bar is clamped to 1..n, so a current of 0 or past the end still lands on an
    // item.
    int at = std::clamp(current, 1, static_cast<int>(items.size()));
    Pick result;
    for (;;) {
        term::box(row, col, bottom, col + static_cast<int>(width) + 3, term::kDoubleFrame, term::standard());
        for (size_t i = 0; i < items.size(); ++i) {
            std::string line = " " + items[i];
            line.resize(width + 2, ' ');
            term::write_at(row + 1 + static_cast<int>(i), col + 1, line,
                           static_cast<int>(i) + 1 == at ? term::enhanced() : term::standard());
        }
        if (info) info(at);
        // Keys outside the handled set, and Del when deletion is not allowed, reach the continue
        // and only redraw the list.
        const int k = term::next_event().code;
        if (k == term::key::Up && at > 1) --at;
        else if (k == term::key::Down && at < static_cast<int>(items.size())) ++at;
        else if (k == term::key::Home) at = 1;
        else if (k == term::key::End) at = static_cast<int>(items.size());
        else if (k == term::key::Enter) result = {at, false};
        else if (k == term::key::Del && allow_delete) result = {at, true};
        else if (k == term::key::Esc) result = {};
        else continue;
        // Only Enter, Del and Esc end the loop; the arrows, Home and End just move the bar.
        if (k == term::key::Enter || k == term::key::Del || k == term::key::Esc) break;
    }
    term::restore_region(under);
    return result;
}

// An index past the end gives an empty text, so parallel lists of unequal length are read without
// a check.
std::string at_or(const std::vector<std::string>& list, size_t i) { return i < list.size() ? list[i] : ""; }

class Dialog {
public:
    // The defaults take the first report type (or the report name when there are no types) and the
    // current order, at least 1. The standard set, the one with an empty name, replaces them when
    // its file exists.
    Dialog(std::string prefix, Value master) : prefix_(std::move(prefix)), master_text_(master.text_or()) {
        report_ = read_report();
        defaults_.type = report_.types.empty() ? report_.name : report_.types.front();
        defaults_.order = std::max(1, dbf::order());
        set_ = defaults_;
        if (std::filesystem::exists(os::to_host(set_file(prefix_, "")))) load(set_file(prefix_, ""));
    }

    // PutBack captures the filter, order and selected area on entry. Its destructor restores them
    // on every exit, also when an exception leaves, unless execute set keep. It does nothing when
    // the area is no longer in use.
    void run() {
        // The caller's filter and order come back unless the report runs, also when an error ends the dialog.
        struct PutBack {
            dbf::Expression filter = dbf::current_filter();
            int order = dbf::order();
            int area = dbf::select();
            bool keep = false;
            ~PutBack() {
                if (keep || !dbf::used(area)) return;
                dbf::AreaScope scope(area);
                dbf::set_order(order);
                if (filter) dbf::set_filter(filter);
                else dbf::clear_filter();
            }
        } put_back;
        const std::vector<std::string> items = {"Wykonaj", "Standard", "Filtr", "Uporządkowanie", "Typ", "Zapis",
                                                report_.printing ? "Parametry" : "Podsumowanie", "Waluta",
                                                "Rezygnacja"};
        const std::vector<std::string> helps = {"_WO_WYKONA", "_WO_STANDA", "_WO_FILTR",
                                                "_WO_PORZĄD", "_WO_TYP",    "_WO_ZAPIS",
                                                report_.printing ? "_WO_PARAME" : "_WO_PODSUM", "_WO_WALUTA",
                                                "_WO_REZYGN"};
        // The choice is carried over between rounds, so the bar comes back on the item last used.
        int choice = 1;
        for (;;) {
            panel();
            choice = screen::hachoice(kBarRow, 1, 1, items, choice, helps);
            switch (choice) {
                case 1:
                    put_back.keep = execute();
                    return;
                case 2: standard(); break;
                case 3: edit_filter(); break;
                case 4: choose_order(); break;
                case 5: choose_type(); break;
                case 6: save_named(); break;
                // When printing, item 7 calls the printer configuration if it is registered;
                // otherwise it toggles the summary shown in the panel.
                case 7:
                    if (report_.printing) {
                        if (registry().exists("PRNSETCONFIG")) call_by_name("PRNSETCONFIG");
                    } else {
                        set_.summary = !set_.summary;
                    }
                    break;
                case 8: choose_currency(); break;
                // Item 9 and any value outside 1..8, such as the one returned on leaving the bar,
                // end the dialog, and PutBack restores the caller's filter and order.
                default:
                    return;
            }
        }
    }

private:
    void load(const std::string& file) {
        status("Wczytywanie zbioru " + file + "...");
        // The loaded set replaces the current one even when a problem is reported; the problem is
        // only shown.
        const LoadedSet loaded = load_option_set(file, report_.columns, report_.types, defaults_);
        set_ = loaded.set;
        if (!loaded.problem.empty()) startup::alert(loaded.problem);
    }

    // The description lines of the filter: the panel's condition lines.
    Value FLT2NPOCZ() const {
        Value lines = Value::make_array();
        for (const std::string& l : filter_lines(set_.filter, report_.columns)) lines.push(Value(l));
        return lines;
    }

    // A type not in the report's list is shown as its raw text. Otherwise the label at the same
    // index is shown, which is empty when the labels are fewer.
    std::string type_label() const {
        const auto it = std::find(report_.types.begin(), report_.types.end(), set_.type);
        return it == report_.types.end() ? set_.type
                                         : at_or(report_.type_labels, static_cast<size_t>(it - report_.types.begin()));
    }

    // On the left, up to 15 condition lines of at most 40 characters are drawn from row 7. On the
    // right, six three-row boxes start at rows 4, 7, 10, 13, 16 and 19, each text cut to 32
    // characters.
    void panel() {
        term::clear_region(3, 0, 23, 79);
        term::box(4, 2, 22, 43, term::kSingleFrame, term::standard());
        term::write_at(4, 4, " F I L T R ");
        term::write_at(5, 3, std::string(set_.filter.case_sensitive ? "[X]" : "[ ]") +
                                 " rozróżnianie wielkich i małych liter");
        const auto lines = filter_lines(set_.filter, report_.columns);
        for (size_t i = 0; i < lines.size() && i < 15; ++i)
            term::write_at(7 + static_cast<int>(i), 3, lines[i].substr(0, 40));
        const std::vector<std::string> right = {
            "Skierowanie: " + std::string(report_.printing ? "DRUKARKA" : "EKRAN"),
            "Standard: " + set_file(prefix_, ""),
            "Typ: " + type_label(),
            "Uporządk.wg.: " + at_or(report_.orders, static_cast<size_t>(set_.order - 1)),
            report_.printing ? "Zbiór: " + vars().get("NAZWAPLIKU").text_or()
                             : "Podsumowanie: " + std::string(set_.summary ? "TAK" : "NIE"),
            "Waluta: " + (registry().exists("WALWYDRUKU") ? call_by_name("WALWYDRUKU").text_or() : std::string()),
        };
        for (size_t i = 0; i < right.size(); ++i) {
            const int top = 4 + 3 * static_cast<int>(i);
            term::box(top, 44, top + 2, 79, term::kSingleFrame, term::standard());
            term::write_at(top + 1, 46, right[i].substr(0, 32));
        }
    }

    // Sets the chosen filter and order for the run; true when the report may run.
    bool execute() {
        save_option_set(set_file(prefix_, ""), set_, report_.columns);
        vars().set("ZBS", Value(set_.type));
        if (set_.order >= 1 && set_.order <= dbf::order_count()) dbf::set_order(set_.order);
        status("Zakładanie filtra...");
        dbf::Expression master;
        // The caller's master condition is compiled only when it was given, and build_filter joins
        // it with the conditions. With no resulting expression the filter is cleared.
        if (!master_text_.empty()) master = dbf::compile(master_text_);
        const dbf::Expression filter = build_filter(set_.filter, report_.columns, master);
        if (filter) dbf::set_filter(filter);
        else dbf::clear_filter();
        if (report_.printing) JAKIFILTR(FLT2NPOCZ());
        // go_top puts the area on the first record that passes the new filter before any sum is
        // made.
        dbf::go_top();
        if (!report_.printing && set_.summary) {
            status("Sumowanie...");
            WYDLIBSUM(Value(true));
            if (registry().exists("PROGSUMA")) call_by_name("PROGSUMA");
        }
        // Always true, so PutBack keeps the new filter and order for the report.
        return true;
    }

    // Item 1 empties the conditions, and Del on it does nothing. A later item n names the set
    // names[n-2]: with names {"A", "B"}, pick 3 loads "B", and Del on it removes that file once
    // TKASOW agrees.
    void standard() {
        const auto names = option_sets(prefix_);
        std::vector<std::string> items = {"Zerowanie warunków"};
        for (const auto& n : names) items.push_back(n);
        const Pick pick = pick_from(6, 20, items, 1, true);
        if (pick.index <= 0) return;
        if (pick.index == 1) {
            if (!pick.remove) set_.filter.conditions.clear();
            return;
        }
        const std::string file = set_file(prefix_, names[static_cast<size_t>(pick.index) - 2]);
        if (pick.remove) {
            if (TKASOW()) std::filesystem::remove(os::to_host(file));
            return;
        }
        load(file);
    }

    // A pick of 0 leaves the order unchanged.
    void choose_order() {
        const int pick = screen::pick_list(6, 20, report_.orders, set_.order, "");
        if (pick > 0) set_.order = pick;
    }

    void choose_type() {
        const auto it = std::find(report_.types.begin(), report_.types.end(), set_.type);
        // The current type's 1-based index starts the bar, or 1 when the type is not in the list.
        const int current = it == report_.types.end() ? 1 : static_cast<int>(it - report_.types.begin()) + 1;
        // The chosen type's description in a box beside the list.
        const auto describe = [this](int at) {
            term::box(11, 20, 21, 44, term::kSingleFrame, term::standard());
            term::clear_region(12, 21, 20, 43);
            const std::string info = at_or(report_.type_infos, static_cast<size_t>(at) - 1);
            // The description is cut into pieces of 23 characters on rows 12..20, so at most nine
            // pieces (207 characters) show.
            for (size_t i = 0, row = 12; i < info.size() && row <= 20; i += 23, ++row)
                term::write_at(static_cast<int>(row), 21, info.substr(i, 23));
        };
        const Pick pick = pick_from(4, 50, report_.type_labels, current, false, describe);
        // The label index maps to the type at the same index; a label past the end of the types
        // list changes nothing.
        if (pick.index > 0 && static_cast<size_t>(pick.index) <= report_.types.size())
            set_.type = report_.types[static_cast<size_t>(pick.index) - 1];
    }

    void save_named() {
        // Six spaces give the field room for six characters, and "@!" turns them to capitals.
        auto held = std::make_shared<Value>(Value(std::string(6, ' ')));
        const Value field =
            startup::alert_get(held, {.row = 0, .col = 0, .picture = "@!", .prompt = "Nazwa zbioru: ", .help = "_WO_ZBIOR"});
        if (startup::alert_form("", Value::make_array({field})) != 1) return;
        const std::string name(text::alltrim(held->text_or()));
        // An invalid name saves nothing after the alert.
        if (!valid_set_name(name)) {
            startup::alert("Nazwa zbioru: do sześciu liter lub cyfr");
            return;
        }
        save_option_set(set_file(prefix_, name), set_, report_.columns);
    }

    void choose_currency() {
        // Both calls must be registered, because the list supplies the labels and values and
        // WALWYDRUKU takes the chosen value.
        if (!registry().exists("WALUTYLISTA") || !registry().exists("WALWYDRUKU")) return;
        const screen::DropDown list = screen::DropDown::from_value(call_by_name("WALUTYLISTA"));
        const int pick = screen::pick_list(6, 20, list.labels, 1, "Wybierz walutę wydruku:");
        if (pick > 0 && static_cast<size_t>(pick) <= list.values.size())
            call_by_name("WALWYDRUKU", list.values[static_cast<size_t>(pick) - 1]);
    }

    // The condition editor.
    void edit_filter() {
        // The copy taken before editing is put back on Esc, so all edits of the round are dropped.
        const ReportFilter before = set_.filter;
        ReportFilter& f = set_.filter;
        size_t at = 0;
        for (;;) {
            panel();
            term::clear_region(kBarRow, 0, kBarRow, 79);
            term::write_at(kBarRow, 1, "F2 Strzałki ( ) 9 0 & + F6 End  Esc ");
            term::write_at(23, 1, "Strzałki pionowe-wybór pozycji. Strzałka w prawo-aktualizacja. F2-rozróżnianie");
            // The marker follows the cursor, which can sit one past the last condition; that empty
            // slot is where Right appends a new condition, up to kMaxConditions.
            term::write_at(7 + static_cast<int>(at), 2, ">");
            const int k = term::next_event().code;
            // c is null on the empty slot, so the bracket, connector, Del and menu keys do nothing
            // there.
            FilterCondition* c = at < f.conditions.size() ? &f.conditions[at] : nullptr;
            switch (k) {
                case term::key::Esc: set_.filter = before; return;
                case term::key::Up: if (at > 0) --at; break;
                case term::key::Down: if (at < f.conditions.size() && at + 1 < kMaxConditions) ++at; break;
                case term::key::F2: f.case_sensitive = !f.case_sensitive; break;
                // Opening and closing brackets are each kept within 0..2; "9" and "0" take one
                // away.
                case '(': if (c && c->open < 2) ++c->open; break;
                case '9': if (c && c->open > 0) --c->open; break;
                case ')': if (c && c->close < 2) ++c->close; break;
                case '0': if (c && c->close > 0) --c->close; break;
                case '&': if (c) c->connector = '&'; break;
                case '+': if (c) c->connector = 'U'; break;
                case term::key::Del:
                    // After deletion the cursor may equal the new count, which makes it the empty
                    // slot.
                    if (c) f.conditions.erase(f.conditions.begin() + static_cast<long>(at));
                    break;
                case term::key::Right: edit_condition(at); break;
                case kShiftF6:
                    if (c) join_menu(*c);
                    break;
                case term::key::End: {
                    ReportFilter settled = f;
                    // settle works on a copy, so a reported problem leaves the conditions as they
                    // were and the editor stays open.
                    const std::string problem = settle(settled);
                    if (!problem.empty()) {
                        startup::alert(problem);
                        break;
                    }
                    f = settled;
                    return;
                }
                default: break;
            }
        }
    }

    // The connector and bracket menu of a condition.
    static void join_menu(FilterCondition& c) {
        const int pick = screen::pick_list(8, 20,
                                           {"& łączone przez I", "U łączone przez LUB", "( Lewy nawias",
                                            "  Kasowanie lewego nawiasu", ") Prawy nawias",
                                            "  Kasowanie prawego nawiasu"},
                                           1, "");
        switch (pick) {
            case 1: c.connector = '&'; break;
            case 2: c.connector = 'U'; break;
            case 3: c.open = std::min(2, c.open + 1); break;
            case 4: c.open = std::max(0, c.open - 1); break;
            case 5: c.close = std::min(2, c.close + 1); break;
            case 6: c.close = std::max(0, c.close - 1); break;
            default: break;
        }
    }

    void edit_condition(size_t at) {
        std::vector<std::string> labels;
        for (const auto& c : report_.columns) labels.push_back(c.label);
        const int column = screen::pick_list(6, 20, labels, 1, "");
        // A pick of 0, or a column whose expression did not compile, adds no condition.
        if (column <= 0 || !report_.columns[static_cast<size_t>(column) - 1].expression) return;
        const FilterColumn& col = report_.columns[static_cast<size_t>(column) - 1];
        const auto relations = relations_for(col.type);
        const int rel = screen::pick_list(6, 20, relations, 1, "");
        if (rel <= 0) return;
        FilterCondition c;
        c.column = column;
        // The relation is the first two characters of the menu item.
        c.relation = relations[static_cast<size_t>(rel) - 1].substr(0, 2);
        // A date column with the "$ " relation is edited as a two-digit number starting at 0
        // instead of a date.
        const bool month = col.type == 'D' && c.relation == "$ ";
        std::string picture;
        Value start;
        if (month) {
            picture = "99";
            start = Value(0);
        } else if (col.type == 'D') {
            start = Value(Date());
        } else if (col.type == 'N') {
            const std::string own = at_or(report_.pictures, static_cast<size_t>(column) - 1);
            // A numeric column uses its own picture when that picture holds a "9", and otherwise
            // the default one with two decimals.
            picture = own.find('9') != std::string::npos ? own : "999999999.99";
            start = Value::number(0, 2);
        } else {
            // A text value gets room for the label, the prompt and the frame inside 38 columns: a
            // five-character label gives 38-3-5-3 = 27 spaces, and the room never exceeds 30.
            start = Value(std::string(std::min<size_t>(30, 38 - 3 - col.label.size() - 3), ' '));
        }
        auto held = std::make_shared<Value>(start);
        const Value field = startup::alert_get(held, {.row = 0, .col = 0, .picture = picture, .prompt = col.label + " "});
        if (startup::alert_form("", Value::make_array({field})) != 1) return;
        // A text value is stored without its trailing padding.
        c.value = held->is_text() ? Value(std::string(text::rtrim(held->text()))) : *held;
        // Replacing a condition keeps its brackets and connector; the empty slot past the end
        // appends a new condition.
        if (at < set_.filter.conditions.size()) {
            c.open = set_.filter.conditions[at].open;
            c.close = set_.filter.conditions[at].close;
            c.connector = set_.filter.conditions[at].connector;
            set_.filter.conditions[at] = c;
        } else {
            set_.filter.conditions.push_back(c);
        }
    }

    std::string prefix_;
    std::string master_text_;
    Report report_;
    // The defaults come from the report and the caller's order, and are what load_option_set falls
    // back on. set_ is the set the dialog edits.
    OptionSet defaults_;
    OptionSet set_;
};

}  // namespace

void OBWYDR(const std::string& prefix, const Value& master) {
    // A temporary dialog runs once; its PutBack has restored or kept the filter before OBWYDR
    // returns.
    Dialog(prefix, master).run();
}

void register_options_dialog_functions() {
    registry().add("OBWYDR", [](Args a) {
        // The first argument is the prefix of the option set files, and the second the master
        // condition text, which may be absent.
        OBWYDR(arg(a, 0).text_or(), arg(a, 1));
        return Value();
    });
}

}  // namespace vk::printing
