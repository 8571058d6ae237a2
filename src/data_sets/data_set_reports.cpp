// The reports of the branch register (set definitions, unassigned data groups, the files of the data classes)
// and the printout of a set's data groups (report "ITEM").
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "printing/line_report.h"
#include "printing/temp_report.h"
#include "data_sets/data_set_screens.h"
#include "data_sets/internal/set_tables.h"
#include "screen/choice.h"
#include "screen/frames.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"
#include "tables/catalogue.h"
#include "tables/data_groups.h"
#include "tables/data_sets.h"

namespace vk::data_sets {

using text::fitted;

namespace {

// Width of the ruled separator lines ("-" and "=") in the register reports.
constexpr size_t kWidth = 80;

using text::trimmed;

using dbf::text_field;

// The PATH column takes the PATH field's length in the groups table, or 40 when field_pos finds no
// such field.
size_t path_width() {
    dbf::AreaScope scope(kGroups);
    const int pos = dbf::field_pos("PATH");
    return pos > 0 ? static_cast<size_t>(dbf::field(pos).len) : 40;
}

// Column heading shared by item_lines and unassigned_group_lines: 19 columns for the type (18 of
// description plus a blank), 18 for the name (17 plus a blank), then the path column.
std::string list_heading() {
    return fitted("Typ grupy danych", 19) + fitted("Nazwa grupy", 18) + fitted("Ścieżka", path_width());
}

// Keeps the record and order of the areas it is given.
class Kept {
  public:
    // Captures each area's record number and index order, in the order given, selecting each area
    // only inside its own scope.
    explicit Kept(std::initializer_list<int> areas) {
        for (int area : areas) {
            dbf::AreaScope scope(area);
            kept_.push_back({area, dbf::recno(), dbf::order()});
        }
    }
    // Order is set before the record, so go_to leaves the area on the saved record whatever order
    // it was left in. The report builders rely on this to undo their seeks and skips.
    ~Kept() {
        for (const Entry& e : kept_) {
            dbf::AreaScope scope(e.area);
            dbf::set_order(e.order);
            dbf::go_to(e.record);
        }
    }
    // Copying is refused so that only one object restores a given capture.
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;

  private:
    struct Entry {
        int area;
        uint32_t record;
        int order;
    };
    std::vector<Entry> kept_;
};

// Passes the report title and the item being read to ODOMETER1 through call_if_registered.
void progress(const std::string& title, const std::string& what) {
    call_if_registered("ODOMETER1", Value("RAPORT: " + title), Value("Przeglądanie danych: " + what), Value(1),
                       Value(0));
}

// The lines of one item of a set (ITEM current).
void item_lines(std::vector<std::string>& lines) {
    // The class record for the item's TYPE supplies both the description and the file list that
    // FINDFILES checks below.
    const std::string type = text_field("TYPE");
    const std::optional<tables::DataClassRecord> c = tables::KORASETFILES(type);
    if (!c) {
        lines.emplace_back("Nieznana grupa danych (przeprowadź weryfikację!)");
        return;
    }
    std::string line = fitted(c->description, 18) + " ";
    // CLASS holds the group number. A value of 0 means no group is assigned; otherwise SSS of the
    // number is the key of order 1 in the groups table.
    const double group = number_field("CLASS");
    // The groups table stays selected to the end of the function, so NAME and PATH below come from
    // the found group. The caller's Kept undoes the move.
    dbf::AreaScope scope(kGroups);
    dbf::set_order(1);
    if (group == 0 || !dbf::seek(Value(tables::SSS(group)))) {
        lines.push_back(line + "BRAK PRZYPORZĄDKOWANIA!");
        return;
    }
    lines.push_back(line + fitted(text_field("NAME"), 17) + " " + text_field("PATH"));
    tables::ClassTables tables(type);
    std::vector<std::string> missing;
    // A complete group adds only its one line. Otherwise a warning follows, then each path
    // FINDFILES reports as missing, indented three blanks.
    if (tables::FINDFILES(text_field("PATH"), c->files, &missing)) return;
    lines.emplace_back("   UWAGA - grupa danych jest niekompletna, brakujące zbiory:");
    for (const std::string& path : missing) lines.push_back("   " + path);
}

}  // namespace

std::vector<std::string> set_definition_lines(bool all_branches) {
    std::vector<std::string> lines;
    // All four areas get their record and order back on return, wherever the loops leave them.
    Kept kept({kBranches, kHeads, kItems, kGroups});
    // The title comes from the current branch record, before any move.
    const std::string title = all_branches ? "Definicje oddziałów" : "Definicja oddziału: " + trimmed([] {
        dbf::AreaScope scope(kBranches);
        return text_field("SETGROUP");
    }());
    dbf::select(kBranches);
    // With one branch the loop starts on the current branch record and stops after it. With all
    // branches it runs from the top in order 1.
    if (all_branches) {
        dbf::set_order(1);
        dbf::go_top();
    }
    while (!dbf::eof()) {
        const std::string code = text_field("SETGROUP");
        progress(title, trimmed(code));
        std::vector<std::string> branch;
        {
            dbf::AreaScope heads(kHeads);
            dbf::set_order(1);
            const std::string key = text::upper(code);
            // Heads are matched on the upper-cased SETGROUP, so every head of the branch is
            // visited in order 1 whatever its case.
            for (dbf::seek(Value(key)); !dbf::eof() && text::upper(text_field("SETGROUP")) == key; dbf::skip()) {
                const std::string set = tables::SSS(number_field("SET"));
                dbf::AreaScope items(kItems);
                dbf::set_order(1);
                // A set with no record in order 1 of the items table is left out of the report
                // entirely.
                if (!dbf::seek(Value(set))) continue;
                {
                    // The items area stays on the set's first item while this scope reads SYMBOL,
                    // NAME and SYSTEMS from the head record.
                    dbf::AreaScope in_heads(kHeads);
                    branch.emplace_back();
                    branch.push_back("Symbol: " + text_field("SYMBOL") + " Zestaw danych: " + text_field("NAME"));
                    branch.push_back("Dla modułów: " + INSYSTEMS(text_field("SYSTEMS")));
                }
                branch.emplace_back();
                branch.push_back(list_heading());
                branch.push_back(std::string(kWidth, '-'));
                // The set's items are the records whose key starts with the set's SSS text. Each
                // one adds one or more lines through item_lines.
                for (; !dbf::eof() && dbf::key_value().starts_with(set); dbf::skip()) item_lines(branch);
            }
        }
        // A branch is printed when it has at least one listed set, or when some head carries its
        // code even though none of its sets has items. A branch with no heads at all is skipped.
        if (!branch.empty() || [&] {
                dbf::AreaScope heads(kHeads);
                return dbf::seek(Value(text::upper(code)));
            }()) {
            lines.push_back("Oddział: " + code + " Główny katalog: " + text_field("PATH"));
            lines.push_back(std::string(kWidth, '='));
            lines.insert(lines.end(), branch.begin(), branch.end());
            lines.emplace_back();
        }
        if (!all_branches) break;
        // The skip must move the branches table, so that table is selected explicitly before
        // stepping.
        dbf::select(kBranches);
        dbf::skip();
    }
    return lines;
}

std::vector<std::string> unassigned_group_lines() {
    std::vector<std::string> lines;
    // Both areas are restored on return.
    Kept kept({kGroups, kItems});
    dbf::select(kGroups);
    dbf::set_order(2);
    std::string last_type;
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        progress("Nie przyporządkowane grupy danych", trimmed(text_field("NAME")));
        {
            // The group number is read before the scope switches to the items table. There, order
            // 2 is searched for SSS of the number; a hit means the group is assigned and is
            // skipped.
            const double group = number_field("CLASS");
            dbf::AreaScope items(kItems);
            dbf::set_order(2);
            if (dbf::seek(Value(tables::SSS(group)))) continue;
        }
        // The heading is added only with the first unassigned group, so an empty result means none
        // were found and report shows its none message.
        if (lines.empty()) {
            lines.push_back(list_heading());
            lines.push_back(std::string(kWidth, '-'));
        }
        const std::string type = text_field("TYPE");
        const std::optional<tables::DataClassRecord> c = tables::KORASETFILES(type);
        const std::string description = c ? c->description : "Nieznana grupa danych!";
        // The description is written only when the type differs from the last printed row. For
        // example, rows of types A, A, B show it on the first and third only. Groups that are
        // skipped never reach 187, so they do not change last_type.
        lines.push_back(fitted(type == last_type ? std::string() : description, 18) + " " + fitted(text_field("NAME"), 17) +
                        " " + text_field("PATH"));
        last_type = type;
    }
    return lines;
}

std::vector<std::string> data_class_lines() {
    std::vector<std::string> types = tables::data_class_types();
    // The types "06_KAS" and "ZR_FFK" are left out; the rest are sorted by type text.
    std::erase_if(types, [](const std::string& t) { return t == "06_KAS" || t == "ZR_FFK"; });
    std::sort(types.begin(), types.end());
    std::vector<std::string> lines;
    for (const std::string& type : types) {
        const tables::DataClassRecord c = *tables::KORASETFILES(type);
        progress("Zawartość grup danych", c.description);
        // Each block starts with a fixed byte and a count byte. The count is the block's number of
        // lines: heading, rule, one per file and the closing blank, so 4 files give 7.
        std::string together(1, '\xFF');
        together += static_cast<char>(c.files.size() + 3);
        lines.push_back(together + "Grupa danych: " + c.description);
        lines.push_back(std::string(kWidth, '-'));
        tables::ClassTables tables(type);
        for (const tables::DataClassFile& f : c.files) {
            std::string name = "Nieznany zbiór!";
            // A file's table is either its name text or a number, which KORAFILE turns into a dbf
            // name. A number KORAFILE does not know leaves "Nieznany zbiór!".
            if (const std::string* text = std::get_if<std::string>(&f.table))
                name = *text;
            else if (const auto d = tables::KORAFILE(std::get<int>(f.table)))
                name = d->dbf;
            // A creation value of 0 marks the file as not required; any other value marks it as
            // required.
            lines.push_back(fitted(name, 15) + " - " + (f.creation == 0 ? "Nie wymagany" : "Wymagany"));
        }
        lines.emplace_back();
    }
    return lines;
}

namespace {

// A temporary report of the lines under a title; a message instead when there are none.
void report(const std::string& title, const std::function<std::vector<std::string>()>& make,
            const char* none = nullptr) {
    // TMPREPORT runs the block. The block first puts the title into the first item of the TMPHEAD
    // array, when that array exists and is not empty, and only then builds the lines.
    printing::TMPREPORT(block_of([title, make, none](Args) {
        Value head = vars().get("TMPHEAD");
        if (head.is_array() && head.size() > 0) head.at(1) = Value(title);
        const std::vector<std::string> lines = make();
        // With no lines the block returns nil and shows the none message if one was given.
        // Otherwise every line is added and true is returned.
        if (lines.empty()) {
            if (none) startup::alert(none);
            return Value();
        }
        for (const std::string& line : lines) printing::TMPADDLINE(line);
        return Value(true);
    }));
}

// ---- the printout of a set's data groups

std::string item_heading() {
    // Fixed 76-column heading: 25 columns each for type and name, a blank after each, then the
    // path label.
    return fitted(fitted("Typ grupy danych", 25) + " " + fitted("Nazwa grupy", 25) + " " + "Ścieżka", 76);
}

// Uses the same lookups as item_lines but yields one line padded or cut to width. No Kept guards
// it here, so it saves and restores the groups table's record and order itself.
std::string printed_item_text(size_t width) {
    const std::string type = text_field("TYPE");
    const std::optional<tables::DataClassRecord> c = tables::KORASETFILES(type);
    if (!c) return fitted("Nieznana grupa danych (przeprowadź weryfikację!)", width);
    std::string text = fitted(c->description, 25) + " ";
    const double group = number_field("CLASS");
    dbf::AreaScope scope(kGroups);
    const uint32_t record = dbf::recno();
    const int order = dbf::order();
    dbf::set_order(1);
    // A group number of 0, or no matching group, gives the no-assignment text in place of name and
    // path.
    if (group != 0 && dbf::seek(Value(tables::SSS(group))))
        text += fitted(text_field("NAME"), 25) + " " + text_field("PATH");
    else
        text += "BRAK PRZYPORZĄDKOWANIA!!!";
    dbf::set_order(order);
    dbf::go_to(record);
    return fitted(text, width);
}

// The trimmed name of the current head record, used in the printout and screen titles.
std::string set_name() {
    dbf::AreaScope scope(kHeads);
    return trimmed(text_field("NAME"));
}

}  // namespace

void SETDRVRRPT() {
    const std::vector<std::string> choices{"Zestawy danych dla oddziału", "Wszystkie zestawy danych",
                                           "Nieprzyporządkowane grupy danych", "Zawartość grup danych"};
    Value items = Value::make_array();
    for (const std::string& c : choices) items.push(Value(c));
    // last makes the previous choice the default of the next menu.
    int last = 1;
    for (;;) {
        const int chosen = int_of(call_by_name("MYALERT", "Raporty", items, Value(), Value(), Value(last)));
        // Any answer outside 1 to 4 ends the menu.
        if (chosen < 1 || chosen > 4) return;
        last = chosen;
        // The selected area is saved and selected again after each report.
        const int area = dbf::select();
        if (chosen == 1 || chosen == 2) {
            const bool all = chosen == 2;
            std::string title = "Definicje oddziałów";
            if (!all) {
                dbf::AreaScope scope(kBranches);
                title = "Definicja oddziału: " + trimmed(text_field("SETGROUP"));
            }
            report(title, [all] { return set_definition_lines(all); });
        } else if (chosen == 3) {
            report("Nie przyporządkowane grupy danych", unassigned_group_lines,
                   "Brak nie przyporządkowanych grup danych");
        } else {
            report("Zawartość grup danych", data_class_lines);
        }
        dbf::select(area);
    }
}

void register_data_set_report_functions() {
    Registry& r = registry();
    r.add("SETDRVRRPT", [](Args) {
        SETDRVRRPT();
        return Value();
    });
    r.add("WNAGITEM", [](Args) {
        // The printed header is 110 wide. The heading is indented by 3, which leaves 107 columns
        // for each line of WLINITEM.
        printing::N_POCZ(110, Value("Zestaw danych: " + set_name()), Value(""), Value(""));
        printing::print_line_at("   " + item_heading());
        printing::print_line_at(std::string(110, '-'));
        return Value();
    });
    r.add("WLINITEM", [](Args) {
        printing::print_line_at("   " + printed_item_text(107));
        return Value();
    });
    r.add("ENAGITEM", [](Args) {
        screen::RAMA(Value("Przeglądanie zestawu danych: " + set_name()));
        // The screen heading is written two rows below MW_LINIA in the C_1 colour. ELINITEM writes
        // each item at the row in its first argument, column 3, 75 wide.
        term::write_at(screen::MW_LINIA() + 2, 3, item_heading(), screen::var_attr("C_1"));
        return Value();
    });
    r.add("ELINITEM", [](Args a) {
        // A missing row argument becomes row 0.
        term::write_at(static_cast<int>(arg(a, 0).num_or(0)), 3, printed_item_text(75));
        return Value();
    });
}

}  // namespace vk::data_sets
