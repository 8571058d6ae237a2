// The plan register: the plan of one financial year asset by asset, the asset's data on top, its entries by
// date on the left and the selected entry's data and twelve monthly amounts of one side on the right.
#include <functional>
#include <memory>
#include <string>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/code_lookups.h"
#include "assets/card_picker.h"
#include "assets/numbering.h"
#include "assets/numbering_tables.h"
#include "assets/calendar.h"
#include "assets/dialog_form.h"
#include "assets/card_register.h"
#include "assets/module_params.h"
#include "depreciation/plan.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/get_field.h"
#include "screen/drop_downs.h"
#include "screen/register_engine.h"
#include "screen/search_dialog.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "startup/starter.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::depreciation {

namespace {

using startup::alert;

constexpr int kHeadersByNumber = 2, kEntriesByDate = 1;
constexpr int kShiftF2 = -11, kAltF2 = -31, kCtrlF2 = -21, kF4 = -3, kF5 = -4, kF7 = -6, kF8 = -7;

// The card and yearly tables for the header form's lookups, opened when not open and closed after.
class OpenedForLookups {
  public:
    OpenedForLookups() {
        for (auto [n, alias] : {std::pair{103, "KST"}, {96, "ROCZ"}})
            if (!dbf::area_of(alias) && tables::KORAOPEN(n, {}, "P")) opened_.push_back(n);
    }
    ~OpenedForLookups() {
        for (int n : opened_) tables::KORACLOSE(n);
    }
    OpenedForLookups(const OpenedForLookups&) = delete;
    OpenedForLookups& operator=(const OpenedForLookups&) = delete;

  private:
    std::vector<int> opened_;
};

struct RegisterState {
    std::string year;     // the plan year shown
    bool earlier = false;  // an earlier year's plan: not generated
};
RegisterState& shown() {
    static RegisterState state;
    return state;
}

int side_shown() { return assets::CONTAINER(1).num_or(1) == 2 ? 1 : 0; }

using dbf::text_field;
std::string id_key(double stid) { return text::str(stid, 12, 0); }

bool has_header() {
    dbf::AreaScope in(dbf::area_of("PLAM"));
    return !dbf::eof();
}
double header_id() {
    dbf::AreaScope in(dbf::area_of("PLAM"));
    return dbf::eof() ? 0 : dbf::get("STID").num_or(0);
}

// The entries of the shown header, positioned on its first.
void entries_of_header() {
    const double stid = header_id();
    dbf::AreaScope in(dbf::area_of("PLAP"));
    dbf::set_order(kEntriesByDate);
    dbf::seek(Value(id_key(stid)), true);
}

// The records of the shown header's entries, in date order (the entry file's position is kept).
std::vector<uint32_t> entries_of_shown_header() {
    const double stid = header_id();
    std::vector<uint32_t> out;
    assets::InArea in(dbf::area_of("PLAP"));
    dbf::set_order(kEntriesByDate);
    for (dbf::seek(Value(id_key(stid)), true); !dbf::eof() && dbf::get("STID").num_or(-1) == stid; dbf::skip())
        out.push_back(dbf::recno());
    return out;
}

bool entry_shown() {
    dbf::AreaScope in(dbf::area_of("PLAP"));
    return !dbf::eof() && dbf::get("STID").num_or(-1) == header_id() && header_id() > 0;
}

const char* const kMonthNames[12] = {"    styczeń", "       luty", "     marzec", "   kwiecień",
                                     "        maj", "   czerwiec", "     lipiec", "   sierpień",
                                     "   wrzesień", "październik", "   listopad", "   grudzień"};

std::string state_label(const std::string& state) {
    switch (state.empty() ? ' ' : state[0]) {
        case 'N': return "Trw.niecz.";
        case 'L': return "Częśc.zlik";
        case 'Z': return "Zlikwid.";
        case 'C': return "Czas.niecz";
        default: return "Aktywny";
    }
}
std::string method_label(const std::string& method) {
    switch (method.empty() ? ' ' : method[0]) {
        case 'L': return "        Liniowa";
        case 'D': return "     Degresywna";
        case 'J': return "    Jednorazowa";
        case 'N': return "Nie amortyzować";
        default: return std::string(15, ' ');
    }
}
std::string season_label(const std::string& mode) {
    if (mode == "S") return "Amortyzacja sezonowa      ";
    if (mode == "R") return "Amortyzacja przez cały rok";
    return std::string(26, ' ');
}

// Calendar month (1-12) of financial month k (1-12).
int calendar_month(int k) {
    int m = std::atoi(assets::financial_year_start().c_str()) + k - 1;
    return (m - 1) % 12 + 1;
}

// Places of the financial months: rows by month within the quarter, columns by quarter.
int month_row(int k) { return (k - 1) % 3; }
int month_col(int k) { return (k - 1) / 3; }

// The department's name in the asset box: up to the person's label.
constexpr int kDepartmentNameWidth = 20;

// The department's code field of a form over the asset box, where the box shows the department's name: the name
// goes first, so that no end of it stays beside the code.
void department_field(assets::BufferForm& f, int slot) {
    term::write_at(6, 8, std::string(kDepartmentNameWidth, ' '));
    f.code(6, 8, slot, "", assets::ZDZIALYDZIAL, 0, true);
}

void asset_values() {
    const int plam = dbf::area_of("PLAM");
    for (int row = 4; row <= 6; ++row) term::write_at(row, 1, std::string(78, ' '));
    term::write_at(4, 0, "│ Nr inw.             Nazwa                                                    │");
    term::write_at(5, 0, "│ Grupa               Data przyjęcia                Data likwidacji            │");
    term::write_at(6, 0, "│ Dział                      Os.odp.                          Stan             │");
    if (!has_header()) {
        // A plan never generated (documents do not make one) is said so, with the key that generates it.
        bool generated = true;
        {
            dbf::AreaScope in(plam);
            generated = dbf::lastrec() > 0;
        }
        if (!generated && !shown().earlier) {
            std::string line = " Plan amortyzacji za rok " + shown().year + " nie został wygenerowany (F5 - Generowanie planu)";
            line.resize(78, ' ');
            term::write_at(5, 1, line);
        }
        return;
    }
    dbf::AreaScope in(plam);
    term::write_at(4, 10, text_field("NRINW"));
    term::write_at(4, 28, text::transform(dbf::get("NAZWA"), "@!").substr(0, 50));
    term::write_at(5, 37, text::transform(dbf::get("DATAP"), ""));
    term::write_at(5, 68, text::transform(dbf::get("DATAL"), ""));
    // Group, department, person and state: the selected entry's, else the header's.
    const int source = entry_shown() ? dbf::area_of("PLAP") : plam;
    dbf::AreaScope from(source);
    term::write_at(5, 8, text::transform(dbf::get("GRUPA"), "@R !99-9999 "));
    term::write_at(6, 8, assets::CZYTAJKOD(0, text_field("DZIAL"), kDepartmentNameWidth));
    term::write_at(6, 37, assets::CZYTAJOS(text_field("OSOBA"), 24));
    term::write_at(6, 66, state_label(text_field("STAN")));
}

void entry_values() {
    const int side = side_shown();
    term::write_at(8, 26, side ? "PODATKOWA:" : "KSIĘGOWA: ", term::enhanced());
    if (!entry_shown()) return;
    dbf::AreaScope in(dbf::area_of("PLAP"));
    const std::string s = side ? "P" : "K";
    const std::string season = text_field("SEZON");
    for (int k = 1; k <= 12; ++k) {
        const int cal = calendar_month(k);
        const bool active = static_cast<size_t>(cal) > season.size() || season[cal - 1] == ' ';
        term::write_at(10 + month_row(k), 51 + 7 * month_col(k), active ? "[X]" : "[ ]");
    }
    // Padded over the drop-down faces the form draws there.
    term::write_at(13, 50, season_label(dbf::trimmed_field("SEZONAM")) + "   ");
    term::write_at(8, 71, text::transform(dbf::get("MCZMIA" + s), "@R 9999/99"));
    term::write_at(9, 31, method_label(text_field(("RODZAM" + s).c_str())) + "   ");
    term::write_at(10, 41, text::transform(dbf::get("STAWKA" + s), "999.99"));
    term::write_at(11, 42, text::transform(dbf::get("WSPOLCZ" + s), "99.99"));
    term::write_at(12, 33, text::transform(dbf::get("W_B" + s), "999,999,999.99"));
    term::write_at(13, 33, text::transform(dbf::get("W_UM" + s), "999,999,999.99"));
    for (int k = 1; k <= 12; ++k) {
        const int cal = calendar_month(k);
        const std::string field = "WART" + s + (cal < 10 ? "0" : "") + std::to_string(cal);
        term::write_at(17 + 2 * month_row(k), 16 + 16 * month_col(k),
                       text::transform(dbf::get(field), "999,999,999.99"));
    }
    term::write_at(22, 20, text_field("OPIS"));
}

// ---- Search over the headers

// The department or person of the current header as the search sees it: its last entry's (where the asset ends
// the year), the header's own when it has no entry. The entry file's order and record are kept.
std::string header_code(const char* field) {
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    if (!plam) return {};
    std::string code;
    double stid = 0;
    {
        dbf::AreaScope in(plam);
        if (dbf::eof()) return {};
        code = text_field(field);
        stid = dbf::get("STID").num_or(0);
    }
    if (!plap) return code;
    assets::InArea in(plap);
    dbf::set_order(kEntriesByDate);
    for (dbf::seek(Value(id_key(stid)), true); !dbf::eof() && dbf::get("STID").num_or(-1) == stid; dbf::skip())
        code = text_field(field);
    return code;
}

// The search's values, kept for the next search while the program runs.
struct SearchValues {
    std::shared_ptr<Value> number_from = text(11), number_to = text(11), name = text(55), department = text(6),
                           person_from = text(6), person_to = text(6);
    static std::shared_ptr<Value> text(size_t width) { return std::make_shared<Value>(Value(std::string(width, ' '))); }
};
SearchValues& search_values() {
    static SearchValues v;
    return v;
}

Value search_field(const std::shared_ptr<Value>& value, int row, int col, const char* prompt, const char* picture,
                   std::function<void(const Value&)> pick, Value post = {}) {
    const Value get = startup::alert_get(
        value, {.row = row, .col = col, .picture = picture, .prompt = prompt, .post_block = std::move(post)});
    if (pick) assets::BufferForm::key_action(screen::get_of(get), std::move(pick));
    return get;
}

// The headers by number, shown with their names.
void pick_header_number(const Value& field) {
    assets::pick_into_field(field, {"PLAM", kHeadersByNumber, "", "Podpowiedź dla pola Nr Inwentarzowy:",
                                    "NR INWENT.  NAZWA",
                                    [] { return text_field("NRINW") + " " + text_field("NAZWA"); },
                                    [] { return dbf::get("NRINW"); }});
}

}  // namespace

// The action bar without the group action.
void STR_PLAP() {
    const Value bar = vars().get("AM_K");
    if (bar.is_array() && bar.size() >= 7) bar.at(7) = Value(0);
}

void NAGPLAP() {
    startup::RAMA0(Value("PLAN AMORTYZACJI za ROK " + shown().year), Value());
    term::clear_region(3, 0, 23, 79);
    term::write_at(3, 0, "┌" + std::string(78, '\xc4') + "┐");
    asset_values();
    term::box(7, 0, 23, 79, "\xc9\xcd\xbb\xba\xbc\xcd\xc8\xba", term::standard());
    term::write_at(8, 1, "Data zmiany");
    for (int row = 8; row <= 22; ++row) term::write_at(row, 12, "\xb3");
    term::write_at(7, 12, "\xcb");
    term::write_at(23, 12, "\xca");
    term::write_at(8, 13, " AMORTYZACJA KSIĘGOWA:                Zmiana od miesiąca:        ");
    const char* const labels[] = {" Rodzaj amortyz.", " Stawka amortyzacyjna", " Współczynnik amortyzacji",
                                  " Wartość brutto", " Wartość umorzeń"};
    for (int i = 0; i < 5; ++i) term::write_at(9 + i, 13, labels[i]);
    term::write_at(9, 50, "Sezonowość:");
    for (int k = 1; k <= 12; ++k) {
        const int cal = calendar_month(k);
        term::write_at(10 + month_row(k), 54 + 7 * month_col(k), (cal < 10 ? "0" : "") + std::to_string(cal));
    }
    term::write_at(14, 13, std::string(66, '\xc4'));
    term::write_at(15, 13, " Planowana wartość amortyzacji w miesiącach:");
    for (int k = 1; k <= 12; ++k)
        term::write_at(16 + 2 * month_row(k), 19 + 16 * month_col(k), kMonthNames[calendar_month(k) - 1]);
    term::write_at(22, 13, " Opis:");
    entry_values();
}

// The search over the plan's headers; the asset found is shown with its entries. The typed values are compared
// with the headers as data.
void SZUKPLAP() {
    const int plam = dbf::area_of("PLAM");
    if (!plam) return;
    SearchValues& v = search_values();
    const Value padded = block_of([](Args a) { return Value(assets::PADLNRINW(arg(a, 0))); });
    screen::SearchDialog d;
    d.fields = Value::make_array(
        {search_field(v.number_from, 0, 0, "Nr inw. od: ", "@K!!!!!!!!!!9", pick_header_number, padded),
         search_field(v.number_to, 0, 30, "do: ", "@K!!!!!!!!!!9", pick_header_number, padded),
         search_field(v.name, 1, 0, "Nazwa: ", "@!K@S36", nullptr),
         search_field(v.department, 2, 0, "Dział: ", "@K!", [](const Value& f) { assets::ZDZIALYDZIAL(f); }),
         search_field(v.person_from, 3, 0, "Osoba od: ", "@K!", [](const Value& f) { assets::ZOSOBYNREWID(f); }),
         search_field(v.person_to, 3, 30, "do: ", "@K!", [](const Value& f) { assets::ZOSOBYNREWID(f); })});
    // {expression, order, range start, weight}: the number range seeks in the number order.
    auto description = [](const char* expression, int order, bool range_start, int weight) {
        return Value::make_array({Value(expression), Value(order), Value(range_start), Value(weight)});
    };
    d.descriptions = Value::make_array(
        {description("NRINW", kHeadersByNumber, true, 1), description("NRINW", kHeadersByNumber, false, 1),
         description("NAZWA", 0, false, 0), description("PLAN_DZIAL()", 0, false, 0),
         description("PLAN_OSOBA()", 0, true, 0), description("PLAN_OSOBA()", 0, false, 0)});
    screen::DropDown orders;
    orders.labels = {"Nr Inw", "Nazwa", "Dział", "Osoba odp."};
    for (int i = 1; i <= 4; ++i) orders.values.emplace_back(i);
    orders.default_index = Value(1);
    d.orders = orders.to_value();
    d.order_keys = Value::make_array({Value("NRINW"), Value("NAZWA+NRINW"), Value("PLAN_DZIAL()+NRINW"),
                                      Value("PLAN_OSOBA()+NRINW")});
    auto column = [](const char* heading, const char* expression) {
        return Value::make_array({Value(heading), Value(expression), Value("")});
    };
    d.columns = Value::make_array({column("NR INW", "NRINW"), column("NAZWA", "NAZWA"),
                                   column("DZIAŁ", "PLAN_DZIAL()"), column("OSOBA", "PLAN_OSOBA()")});
    d.area = plam;
    uint32_t before = 0;
    {
        dbf::AreaScope in(plam);
        before = dbf::recno();
    }
    const int caller = dbf::select();
    const bool found = screen::SZUKAJ_OG(d, 1).confirmed;
    {
        dbf::AreaScope in(plam);
        dbf::set_order(kHeadersByNumber);
        if (!found) dbf::go_to(before);
    }
    dbf::select(caller);
    entries_of_header();
    NAGPLAP();
}

void DS_PLAP(int row, bool lit) {
    if (row > 0) {
        dbf::AreaScope in(dbf::area_of("PLAP"));
        term::write_at(row, 1, dbf::eof() ? std::string(10, ' ') : text::transform(dbf::get("DATAPLAN"), ""),
                       lit ? term::enhanced() : term::standard());
    }
    if (!lit) return;
    asset_values();
    entry_values();
}

void F_PLAMDNUP(int key) {
    {
        dbf::AreaScope in(dbf::area_of("PLAM"));
        dbf::set_order(kHeadersByNumber);
        const uint32_t start = dbf::recno();
        auto end = [] { return dbf::eof() || dbf::bof(); };
        if (key == 'N' || key == 'n' || key == term::key::CtrlDown) {
            dbf::skip(1);
            if (end()) {
                alert("Koniec zbioru.");
                dbf::go_to(start);
            }
        } else if (key == 'P' || key == 'p' || key == term::key::CtrlUp) {
            dbf::skip(-1);
            if (end()) {
                alert("Początek zbioru.");
                dbf::go_to(start);
            }
        } else if (key == term::key::CtrlPgDn) {
            dbf::skip(15);
            if (end()) {
                alert("Koniec zbioru.");
                dbf::go_bottom();
            }
        } else if (key == term::key::CtrlPgUp) {
            dbf::skip(-15);
            if (end()) {
                alert("Początek zbioru.");
                dbf::go_top();
            }
        } else if (key == term::key::CtrlEnd) {
            dbf::go_bottom();
        } else if (key == term::key::CtrlHome) {
            dbf::go_top();
        }
        if (dbf::bof()) dbf::go_to(start);
    }
    entries_of_header();
    NAGPLAP();
    vars().set("IL_REK", Value(0));
    screen::LEND();
}

void ZMEKRPLAP() {
    assets::CONTAINER(1, Value(side_shown() ? 1 : 2));
    NAGPLAP();
    screen::LEND();
}

// Shows the first asset of the plan (after generation or a change of year).
void show_first_asset() {
    {
        dbf::AreaScope in(dbf::area_of("PLAM"));
        dbf::set_order(kHeadersByNumber);
        dbf::go_top();
    }
    entries_of_header();
    NAGPLAP();
    vars().set("IL_REK", Value(0));
    screen::LEND();
}

void STAREPLANY() {
    const std::vector<std::string> years = plan_years();
    if (years.empty()) {
        alert("Brak planów amortyzacji z lat ubiegłych");
        return;
    }
    const int chosen = alert("Wybierz plan amortyzacji z roku:", years);
    if (chosen < 1) return;
    const std::string year = years[static_cast<size_t>(chosen - 1)];
    tables::KORACLOSE(kPlanHeaders);
    tables::KORACLOSE(kPlanEntries);
    if (!OPENPLAM(year, "P") || !OPENPLAP(year, "P")) {
        // Back to the year shown before.
        OPENPLAM(shown().year, "P");
        OPENPLAP(shown().year, "P");
        return;
    }
    shown().year = year;
    shown().earlier = year != plan_year();
    show_first_asset();
}

// Deletes the shown asset with all its entries.
void USUNPLAM() {
    if (!has_header()) return;
    if (screen::vachoice(3, 65, {"Kasowanie", "Rezygnacja"}, 2, {}, {}) != 1) return;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    const std::vector<uint32_t> entries = entries_of_shown_header();
    // Every row held first: all of them go or none.
    std::vector<std::pair<int, uint32_t>> held;
    auto release = [&] {
        for (auto [area, recno] : held) {
            dbf::AreaScope in(area);
            dbf::unlock_record(recno);
        }
    };
    auto hold = [&](int area, uint32_t recno) {
        dbf::AreaScope in(area);
        dbf::go_to(recno);
        if (!tables::LOCKREC(false, false, true)) return false;
        held.emplace_back(area, recno);
        return true;
    };
    uint32_t header;
    {
        dbf::AreaScope in(plam);
        header = dbf::recno();
    }
    bool all = hold(plam, header);
    for (uint32_t r : entries) all = all && hold(plap, r);
    if (all) {
        for (auto [area, recno] : held) {
            dbf::AreaScope in(area);
            dbf::go_to(recno);
            tables::CZYSCREK();
            dbf::delete_record();
            dbf::commit();
        }
    }
    release();
    {
        dbf::AreaScope in(plam);
        dbf::set_order(kHeadersByNumber);
        dbf::skip(1);
        if (dbf::eof()) dbf::go_bottom();
    }
    entries_of_header();
    NAGPLAP();
    vars().set("IL_REK", Value(0));
    screen::LEND();
}

// Before the engine deletes the selected entry: the later entries are recomputed without it (both sides);
// the header's only entry offers to delete the asset as well. True when the entry can go.
bool KAS_PLAP() {
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    if (!entry_shown()) return false;
    uint32_t selected;
    {
        dbf::AreaScope in(plap);
        selected = dbf::recno();
    }
    const std::vector<uint32_t> entries = entries_of_shown_header();
    if (entries.size() == 1) {
        if (alert("Po skasowaniu pozycji planu pozostanie jedynie nagłówek.;Czy skasować również dane o środku "
                  "trwałym?",
                  {"NIE", "TAK"}) == 2) {
            dbf::AreaScope in(plam);
            if (tables::LOCKREC()) {
                tables::CZYSCREK();
                dbf::delete_record();
                dbf::commit();
                dbf::unlock_record(dbf::recno());
            }
        }
        return true;
    }
    return recompute_without_entry(selected, shown().year);
}

// The one-time premium of past years kept out of the degressive base; the entries are not recomputed.
void JEDNUM() {
    if (!has_header()) return;
    const int plam = dbf::area_of("PLAM");
    Value book, tax;
    {
        dbf::AreaScope in(plam);
        book = dbf::get("UM_JEDNK");
        tax = dbf::get("UM_JEDNP");
    }
    auto not_negative = [](const screen::GetRef& g) {
        return assets::field_value(g->self()).num_or(0) >= 0 || assets::refuse("Wartość nie może być ujemna");
    };
    assets::DialogForm form;
    const auto held_book = assets::held_value(book), held_tax = assets::held_value(tax);
    form.entry(0, 0, "Amortyzacja  księgowa: ", held_book, "999,999,999.99", {}, not_negative);
    form.entry(1, 0, "Amortyzacja podatkowa: ", held_tax, "999,999,999.99", {}, not_negative);
    form.buttons(3, 6, 17);
    if (!form.run("Podaj wartość jednorazowej premii;amortyzacyjnej w ubiegłych latach")) return;
    dbf::AreaScope in(plam);
    if (!tables::LOCKREC()) return;
    dbf::put("UM_JEDNK", *held_book);
    dbf::put("UM_JEDNP", *held_tax);
    dbf::commit();
    dbf::unlock_record(dbf::recno());
}

// ---- editing an entry

namespace {

constexpr const char* kAmount = "999,999,999.99";
// Entry buffer slots.
constexpr int kGroup = 1, kDepartment = 2, kPerson = 3, kState = 5, kDate = 6, kChange = 7, kSeason = 8,
              kSeasonMode = 9, kMethod = 10, kRate = 11, kFactor = 12, kGross = 13, kAccumulated = 14,
              kFirstAmount = 15, kDescription = 27, kEntrySlots = 27;

struct Editing {
    Value copy;  // the buffer as prepared, before the form changed it
};
Editing& editing() {
    static Editing e;
    return e;
}

std::string two(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }
std::string year_first_month() { return shown().year + assets::financial_year_start(); }
std::string year_last_month() { return assets::ENDFIN(year_first_month()); }
Date month_start(const std::string& rm) {
    return Date::from_ymd(std::atoi(rm.substr(0, 4).c_str()), std::atoi(rm.substr(4, 2).c_str()), 1);
}
Date month_end(const std::string& rm) {
    const int y = std::atoi(rm.substr(0, 4).c_str()), m = std::atoi(rm.substr(4, 2).c_str());
    return Date::from_ymd(y, m, days_in_month(y, m));
}

const char* const kSideFields[] = {"RODZAM", "STAWKA", "WSPOLCZ"};

// One side's values of the current record of PLAM or PLAP (the header has no monthly amounts).
PlanSide side_of_record(int side, bool with_months) {
    const std::string x = side ? "P" : "K";
    PlanSide p;
    const std::string method = text_field(("RODZAM" + x).c_str());
    p.method = method.empty() ? ' ' : method[0];
    p.rate = assets::field_cents(("STAWKA" + x).c_str());
    p.factor = assets::field_cents(("WSPOLCZ" + x).c_str());
    p.gross = assets::field_cents(("W_B" + x).c_str());
    p.accumulated = assets::field_cents(("W_UM" + x).c_str());
    if (with_months) {
        p.change = dbf::trimmed_field("MCZMIA" + x);
        for (int m = 1; m <= 12; ++m) p.months[m - 1] = assets::field_cents(("WART" + x + two(m)).c_str());
    }
    return p;
}

void side_into_buffer(const PlanSide& p, Value& b) {
    b.at(kChange) = Value(p.change);
    b.at(kMethod) = Value(std::string(1, p.method));
    b.at(kRate) = assets::money(p.rate);
    b.at(kFactor) = assets::money(p.factor);
    b.at(kGross) = assets::money(p.gross);
    b.at(kAccumulated) = assets::money(p.accumulated);
    for (int m = 0; m < 12; ++m) b.at(static_cast<size_t>(kFirstAmount + m)) = assets::money(p.months[m]);
}

PlanSide side_of_buffer(const Value& b) {
    PlanSide p;
    const std::string method = b.at(kMethod).text_or();
    p.method = method.empty() ? ' ' : method[0];
    p.rate = assets::cents_of(b.at(kRate));
    p.factor = assets::cents_of(b.at(kFactor));
    p.gross = assets::cents_of(b.at(kGross));
    p.accumulated = assets::cents_of(b.at(kAccumulated));
    p.change = text::trimmed(b.at(kChange).text_or());
    for (int m = 0; m < 12; ++m) p.months[m] = assets::cents_of(b.at(static_cast<size_t>(kFirstAmount + m)));
    return p;
}

// The common data of the current record of PLAM or PLAP into the buffer.
void common_into_buffer(Value& b) {
    for (auto [slot, field] : {std::pair{kGroup, "GRUPA"}, {kDepartment, "DZIAL"}, {kPerson, "OSOBA"},
                               {kState, "STAN"}, {kSeason, "SEZON"}, {kSeasonMode, "SEZONAM"}})
        b.at(static_cast<size_t>(slot)) = dbf::get(field);
}

// The entry a buffer describes (the shown side filled from it).
PlanEntry entry_of_buffer(const Value& b, int side) {
    PlanEntry e;
    e.dataplan = b.at(kDate).date_or();
    e.datakor = Date::today();
    e.grupa = b.at(kGroup).text_or();
    e.dzial = b.at(kDepartment).text_or();
    e.osoba = b.at(kPerson).text_or();
    e.stan = b.at(kState).text_or(" ");
    e.sezon = b.at(kSeason).text_or();
    e.sezonam = b.at(kSeasonMode).text_or(" ");
    e.opis = b.at(kDescription).text_or();
    e.side[side] = side_of_buffer(b);
    return e;
}

std::array<int64_t, 12> amounts_of(const Value& b) { return side_of_buffer(b).months; }

// The shown side's amounts recomputed from the buffer, the unedited copy's amounts standing for the months
// before its change month.
void recompute_buffer(Value& b) {
    const PlanEntry e = entry_of_buffer(b, side_shown());
    const int side = side_shown();
    const std::array<int64_t, 12> months =
        NALICZAMORT(header_asset(e), side, e, amounts_of(editing().copy), shown().year);
    for (int m = 0; m < 12; ++m) b.at(static_cast<size_t>(kFirstAmount + m)) = assets::money(months[m]);
}

}  // namespace

Value US_PLAP(const std::string& mode) {
    Value b = Value::make_array(kEntrySlots);
    b.at(4) = Value("");
    const int side = side_shown();
    if (mode == "D") {
        const std::vector<uint32_t> entries = entries_of_shown_header();
        Date date;
        if (!entries.empty()) {
            dbf::AreaScope in(dbf::area_of("PLAP"));
            dbf::go_to(entries.back());
            common_into_buffer(b);
            side_into_buffer(side_of_record(side, true), b);
            date = assets::DTORM(Date::today()) > year_last_month() ? month_end(year_last_month()) : Date::today();
        } else {
            dbf::AreaScope in(dbf::area_of("PLAM"));
            common_into_buffer(b);
            side_into_buffer(side_of_record(side, false), b);
            const Date start = month_start(year_first_month()), received = dbf::get("DATAP").date_or();
            date = received > start ? received : start;
        }
        b.at(kDate) = Value(date);
        b.at(kChange) = Value(assets::DTORM(date));
        b.at(kDescription) = Value(std::string(58, ' '));
        editing().copy = b.deep_copy();
        if (entries.empty()) recompute_buffer(b);
    } else {
        dbf::AreaScope in(dbf::area_of("PLAP"));
        common_into_buffer(b);
        side_into_buffer(side_of_record(side, true), b);
        b.at(kDate) = dbf::get("DATAPLAN");
        b.at(kDescription) = dbf::get("OPIS");
        editing().copy = b.deep_copy();
    }
    return b;
}

// A new entry identical to the unedited copy (of an asset with entries) is refused.
bool KTRDPL(const Value& buffer, const Value& copy) {
    if (entries_of_shown_header().empty()) return true;
    for (size_t n = 1; n <= static_cast<size_t>(kEntrySlots); ++n)
        if (!exact_equal(buffer.at(n), copy.at(n))) return true;
    alert("Nie stwierdzono żadnych zmian w pozycji planu!");
    return false;
}

void GT_PLAP(int row, const std::string& mode, Value& buffer) {
    class EntryFields : public assets::BufferForm {
      public:
        using BufferForm::BufferForm;
        using BufferForm::add;
    } f(buffer);
    Value b = buffer;
    auto recompute = [b, &f]() mutable {
        recompute_buffer(b);
        f.redisplay();
    };
    using screen::GetRef;
    if (mode == "D") {
        term::write_at(row, 1, std::string(11, ' '));
        f.entry(
            row, 2, kDate, "@D",
            [](const GetRef& g) {
                const Date d = assets::field_value(g->self()).date_or();
                return d.empty() || assets::DTORM(d) <= year_last_month() ||
                       assets::refuse("Rok niezgodny z rokiem Planu amortyzacji!");
            },
            [b, recompute]() mutable {
                b.at(kChange) = Value(assets::DTORM(b.at(kDate).date_or()));
                recompute();
            });
    }
    f.code(5, 8, kGroup, "@R !99-9999", assets::ZKRSTGRUPA, 4, true, [b, recompute]() mutable {
        dbf::AreaScope in(dbf::area_of("KRST"));
        if (dbf::seek(Value(b.at(kGroup).text_or()))) b.at(kRate) = dbf::get("STAWKA");
        recompute();
    });
    department_field(f, kDepartment);
    f.code(6, 37, kPerson, "@!@S24", assets::ZOSOBYNREWID, 2, true);
    f.drop(6, 66, kState, {{" ", "Aktywny"}, {"N", "Trw.niecz."}, {"L", "Częśc.zlik"}, {"Z", "Zlikwid."},
                           {"C", "Czas.niecz"}});
    f.entry(
        8, 71, kChange, "@R 9999/99",
        [](const GetRef& g) {
            const std::string rm = assets::field_value(g->self()).text_or();
            const int month = rm.size() >= 6 ? std::atoi(rm.substr(4, 2).c_str()) : 0;
            return (month >= 1 && month <= 12) ||
                   assets::refuse("Wartość określająca miesiąc;powinna być z zakresu 01 - 12");
        },
        recompute);
    std::vector<std::pair<int, int>> boxes;
    for (int k = 1; k <= 12; ++k) boxes.emplace_back(10 + month_row(k), 51 + 7 * month_col(k));
    f.season(boxes, true, kSeason, recompute);
    f.seasonal_mode(13, 50, kSeason, kSeasonMode, recompute);
    f.drop(9, 31, kMethod,
           {{"L", "        Liniowa"}, {"D", "     Degresywna"}, {"J", "    Jednorazowa"}, {"N", "Nie amortyzować"}},
           recompute);
    f.number(10, 41, kRate, "999.99", nullptr, recompute);
    f.number(11, 42, kFactor, "99.99", nullptr, recompute);
    f.number(12, 33, kGross, kAmount, nullptr, recompute);
    f.number(13, 33, kAccumulated, kAmount, nullptr, recompute);
    for (int k = 1; k <= 12; ++k)
        f.number(17 + 2 * month_row(k), 16 + 16 * month_col(k), kFirstAmount + calendar_month(k) - 1, kAmount);
    f.entry(22, 20, kDescription, "");
    f.read();
    if (term::last_key() == term::key::Esc) return;
    std::string season = buffer.at(kSeason).text_or();
    season.resize(12, ' ');
    for (char& c : season) c = c == 'N' ? 'N' : ' ';
    buffer.at(kSeason) = Value(season);
}

bool SP_PLAP(const std::string& mode, const Value& buffer) {
    return mode != "D" || KTRDPL(buffer, editing().copy);
}

// Writes an entry edited on the shown side. A new entry's other side starts from the values of that side of
// the entry before it (or the header's) and is computed, unless the book side's values are copied to it; an
// updated entry keeps its other side. The later entries are recomputed after it, with the changes of gross and
// accumulated value carried into them when the user asks.
bool RP_PLAP(const std::string& mode, const Value& buffer) {
    const int side = side_shown(), other = 1 - side;
    PlanEntry e = entry_of_buffer(buffer, side_shown());
    if (mode == "D") {
        std::array<int64_t, 12> previous{};
        {
            // The entry the new one follows, else the header.
            const std::vector<uint32_t> entries = entries_of_shown_header();
            uint32_t before = 0;
            dbf::AreaScope in(dbf::area_of("PLAP"));
            for (uint32_t r : entries) {
                dbf::go_to(r);
                if (dbf::get("DATAPLAN").date_or() <= e.dataplan) before = r;
            }
            if (before) {
                dbf::go_to(before);
                const PlanSide p = side_of_record(other, true);
                previous = p.months;
                e.side[other] = p;
            } else {
                dbf::AreaScope header(dbf::area_of("PLAM"));
                e.side[other] = side_of_record(other, false);
            }
        }
        e.side[other].change = e.side[side].change;
        e.side[other].months = NALICZAMORT(header_asset(e), other, e, previous, shown().year);
        if (side == 0 && alert("Czy uzupełnić amortyzację podatkową;tymi samymi wartościami?", {"NIE", "TAK"}) == 2)
            e.side[1] = e.side[0];
        if (!save_hand_entry(e, {0, 1}, side, nullptr, shown().year)) return false;
        return true;
    }
    {
        dbf::AreaScope in(dbf::area_of("PLAP"));
        e.recno = dbf::recno();
    }
    const Value& copy = editing().copy;
    HandEntryChange change{assets::cents_of(buffer.at(kGross)) - assets::cents_of(copy.at(kGross)),
                           assets::cents_of(buffer.at(kAccumulated)) - assets::cents_of(copy.at(kAccumulated))};
    bool carry = false;
    if (change.gross || change.accumulated) {
        std::string question;
        if (change.gross)
            question += "Wartość brutto środka uległa zmianie o " + text::transform(assets::money(change.gross), kAmount) + ";";
        if (change.accumulated)
            question += "Wartość umorzeń środka uległa zmianie o " +
                        text::transform(assets::money(change.accumulated), kAmount) + ";";
        carry = alert(question + "Czy uwzględnić te zmiany w późniejszych wpisach w planie amortyzacji?",
                      {"NIE", "TAK"}) == 2;
    }
    return save_hand_entry(e, {side}, side, carry ? &change : nullptr, shown().year);
}

// ---- editing a header

namespace {

// Header buffer slots; the book side's method, rate, coefficient, gross and accumulated from 11, the tax side's
// from 16.
constexpr int kHNumber = 1, kHName = 2, kHReceived = 3, kHLiquidated = 4, kHGroup = 5, kHDepartment = 6,
              kHPerson = 7, kHState = 8, kHSeason = 9, kHSeasonMode = 10, kHSides = 11, kHeaderSlots = 20;

void header_side_into_buffer(Value& b, int side, const PlanSide& p) {
    const size_t at = static_cast<size_t>(kHSides + 5 * side);
    b.at(at) = Value(std::string(1, p.method));
    b.at(at + 1) = assets::money(p.rate);
    b.at(at + 2) = assets::money(p.factor);
    b.at(at + 3) = assets::money(p.gross);
    b.at(at + 4) = assets::money(p.accumulated);
}

// A card's data (KST current) and its yearly row of the plan year into the header buffer.
void card_into_header(Value& b) {
    const char* const fields[] = {"NAZWA", "DATAP", "DATAL", "GRUPA", "DZIAL", "OSOBA", "STAN", "SEZON", "SEZONAM"};
    for (int n = 0; n < 9; ++n) b.at(static_cast<size_t>(kHName + n)) = dbf::get(fields[n]);
    const std::string nrinw = dbf::get("NRINW").text_or();
    for (int side = 0; side < 2; ++side) header_side_into_buffer(b, side, side_of_record(side, false));
    const int rocz = dbf::area_of("ROCZ");
    if (!rocz) return;
    assets::InArea in(rocz);
    dbf::set_order(1);
    if (!dbf::seek(Value(nrinw + shown().year))) return;
    for (int side = 0; side < 2; ++side) {
        const std::string x = side ? "P" : "K";
        auto c = [&x](const char* base) { return assets::field_cents((base + x).c_str()); };
        PlanSide p = side_of_record(side, false);
        p.gross = c("W_PRZESZ") + c("W_ZW") - c("W_ZM") + c("W_KB");
        p.accumulated = c("UM_PRZESZ") + c("UM_KOR");
        header_side_into_buffer(b, side, p);
    }
}

}  // namespace

// The next inventory number after the highest one without letters among the plan's headers.
std::string ANOWYNRINW() {
    std::vector<std::string> numbers;
    assets::InArea in(dbf::area_of("PLAM"));
    dbf::set_order(kHeadersByNumber);
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
        std::string number = text_field("NRINW");
        if (!assets::has_letter(number)) numbers.push_back(std::move(number));
    }
    return assets::propose_nrinw({}, numbers, assets::module_flag(assets::kStRnrinw));
}

// Whether a number may be given to a new header: with a positive numeric part and not in the plan yet.
bool ANOWYN(const std::string& nrinw) {
    const std::string_view trimmed = text::rtrim(nrinw);
    size_t first_digit = trimmed.size();
    while (first_digit > 0 && text::is_digit(static_cast<uint8_t>(trimmed[first_digit - 1]))) --first_digit;
    if (trimmed.substr(first_digit).find_first_not_of('0') == std::string_view::npos)
        return assets::refuse("Numer ewidencyjny musi być większy od zera");
    assets::InArea in(dbf::area_of("PLAM"));
    dbf::set_order(kHeadersByNumber);
    if (dbf::seek(Value(assets::number_key(nrinw))))
        return assets::refuse("Numer inwentarzowy istnieje już w planie amortyzacji");
    return true;
}

Value US_PLAM(const std::string& mode) {
    Value b = Value::make_array(kHeaderSlots);
    if (mode == "D") {
        b.at(kHNumber) = Value(ANOWYNRINW());
        b.at(kHName) = Value(std::string(50, ' '));
        b.at(kHReceived) = Value(Date::today());
        b.at(kHLiquidated) = Value(Date());
        b.at(kHGroup) = Value(std::string(7, ' '));
        b.at(kHDepartment) = Value(std::string(6, ' '));
        b.at(kHPerson) = Value(std::string(6, ' '));
        b.at(kHState) = Value(" ");
        b.at(kHSeason) = Value(std::string(12, ' '));
        b.at(kHSeasonMode) = Value(" ");
        PlanSide linear;
        linear.method = 'L';
        for (int side = 0; side < 2; ++side) header_side_into_buffer(b, side, linear);
        return b;
    }
    dbf::AreaScope in(dbf::area_of("PLAM"));
    b.at(kHNumber) = dbf::get("NRINW");
    const char* const fields[] = {"NAZWA", "DATAP", "DATAL", "GRUPA", "DZIAL", "OSOBA", "STAN", "SEZON", "SEZONAM"};
    for (int n = 0; n < 9; ++n) b.at(static_cast<size_t>(kHName + n)) = dbf::get(fields[n]);
    for (int side = 0; side < 2; ++side) header_side_into_buffer(b, side, side_of_record(side, false));
    return b;
}

// The header form over the asset box; false when left with Esc. The card and yearly tables serve the lookups.
bool GT_PLAM(const std::string& mode, Value& buffer) {
    OpenedForLookups lookups;
    assets::BufferForm f(buffer);
    Value b = buffer;
    using screen::GetRef;
    if (mode == "D") {
        GetRef number = f.entry(4, 10, kHNumber, "@K !!!!!!!!!!9", [b](const GetRef& g) mutable {
            assets::PADLNRINW(g->self());
            const std::string nrinw = assets::field_value(g->self()).text_or();
            if (!ANOWYN(nrinw)) return false;
            if (assets::BufferForm::final_check()) return true;
            const int kst = dbf::area_of("KST");
            if (!kst) return true;
            assets::InArea in(kst);
            dbf::set_order(assets::kCardsByNumber);
            if (dbf::seek(Value(assets::number_key(nrinw)))) {
                b.at(kHNumber) = Value(nrinw);
                card_into_header(b);
            }
            return true;
        });
        assets::BufferForm::key_action(number, [](const Value& field) { assets::ZKSTNRINW(field); });
    }
    f.required(4, 28, kHName, "@!@S50");
    f.required(5, 37, kHReceived, "@D");
    f.entry(5, 68, kHLiquidated, "@D", [b](const GetRef& g) {
        const Date d = assets::field_value(g->self()).date_or();
        return d.empty() || d >= b.at(kHReceived).date_or() ||
               assets::refuse("Data likiwdacji mniejsza niż data przyjęcia!");
    });
    f.code(5, 8, kHGroup, "@R !99-9999", assets::ZKRSTGRUPA, 4, false);
    department_field(f, kHDepartment);
    f.code(6, 37, kHPerson, "@!@S24", assets::ZOSOBYNREWID, 2, true);
    f.drop(6, 66, kHState, {{" ", "Aktywny"}, {"N", "Trw.niecz."}, {"L", "Częśc.zlik"}, {"Z", "Zlikwid."},
                            {"C", "Czas.niecz"}});
    f.read();
    return term::last_key() != term::key::Esc;
}

bool RP_PLAM(const std::string& mode, const Value& b) {
    PlanHeaderData d;
    d.nrinw = b.at(kHNumber).text_or();
    d.nazwa = b.at(kHName).text_or();
    d.datap = b.at(kHReceived).date_or();
    d.datal = b.at(kHLiquidated).date_or();
    d.grupa = b.at(kHGroup).text_or();
    d.dzial = b.at(kHDepartment).text_or();
    d.osoba = b.at(kHPerson).text_or();
    d.stan = b.at(kHState).text_or(" ");
    d.sezon = b.at(kHSeason).text_or();
    d.sezonam = b.at(kHSeasonMode).text_or(" ");
    for (int side = 0; side < 2; ++side) {
        const size_t at = static_cast<size_t>(kHSides + 5 * side);
        const std::string method = b.at(at).text_or("L");
        d.side[side].method = method.empty() ? 'L' : method[0];
        d.side[side].rate = assets::cents_of(b.at(at + 1));
        d.side[side].factor = assets::cents_of(b.at(at + 2));
        d.side[side].gross = assets::cents_of(b.at(at + 3));
        d.side[side].accumulated = assets::cents_of(b.at(at + 4));
    }
    uint32_t entry = 0;
    if (mode == "A" && entry_shown()) {
        dbf::AreaScope in(dbf::area_of("PLAP"));
        entry = dbf::recno();
    }
    return save_plan_header(d, mode == "D", entry, shown().year);
}

// A new asset ("D") or the shown asset's data ("A") edited in the asset box; a new asset goes on to its first
// entry.
void DOPISZPLAM(const std::string& mode) {
    if (mode == "A" && !has_header()) return;
    term::clear_region(9, 1, 22, 11);
    Value buffer = US_PLAM(mode);
    const bool saved = GT_PLAM(mode, buffer) && RP_PLAM(mode, buffer);
    entries_of_header();
    NAGPLAP();
    vars().set("IL_REK", Value(0));
    screen::LEND();
    if (saved && mode == "D") screen::PFDOPISZ();
}

std::string plan_year_shown() { return shown().year.empty() ? plan_year() : shown().year; }

void USTEWDPA() {
    screen::EWGRADD(Value(-2), block_of([](Args) { return Value(call_by_name("STEWIPLAM").logical_or(true)); }),
                    Value("Plan amortyzacji"));
}

bool STEWIPLAM() {
    auto& v = vars();
    for (const char* name : {"NZ", "NT", "ZB", "ZBS"}) v.declare_private(name, Value("PLAP"));
    v.declare_private("GO_TOP", Value(false));
    v.declare_private("DOPI", Value(true));
    v.declare_private("PGDNUP", block_of([](Args a) {
                          const std::string letter = arg(a, 0).text_or();
                          F_PLAMDNUP(letter.empty() ? 0 : static_cast<unsigned char>(letter[0]));
                          return Value();
                      }));
    // The plan's yearly printout, without and with preview, is reached by name.
    v.declare_private("CZYM_DRUK", block_of([](Args) { return call_if_registered("PRINT_PLAM", Value(false)); }));
    v.declare_private("CZYM_PRZEG", block_of([](Args) { return call_if_registered("PRINT_PLAM", Value(true)); }));
    const Value saved_context = assets::CONTAINER(6);
    assets::CONTAINER(6, Value("PLAP"));
    shown() = RegisterState{plan_year(), false};
    const int opened[] = {104, 98, 97};
    bool ok = true;
    for (int n : opened) ok = ok && tables::KORAOPEN(n, {}, "P");
    ok = ok && OPENPLAM(shown().year, "P") && OPENPLAP(shown().year, "P");
    if (ok) {
        assets::CONTAINER(1, Value(1));
        struct Key {
            int key;
            const char* label;
            int code;
        };
        static const Key kMoves[] = {{term::key::CtrlDown, "Następny środek trwały (N)", 'N'},
                                     {term::key::CtrlUp, "Poprzedni środek trwały (P)", 'P'},
                                     {term::key::CtrlPgDn, "Skok o 15 środków do przodu", term::key::CtrlPgDn},
                                     {term::key::CtrlPgUp, "Skok o 15 środków do tyłu", term::key::CtrlPgUp},
                                     {term::key::CtrlEnd, "Ostatni środek trwały", term::key::CtrlEnd},
                                     {term::key::CtrlHome, "Pierwszy środek trwały", term::key::CtrlHome}};
        for (const Key& m : kMoves) {
            const int code = m.code;
            screen::HKEYADD(Value(m.key), block_of([code](Args) {
                                F_PLAMDNUP(code);
                                return Value();
                            }),
                            Value(m.label));
        }
        const Value shown_header = block_of([](Args) { return Value(has_header()); });
        screen::HKEYADD(Value(kAltF2), block_of([](Args) {
                            DOPISZPLAM("D");
                            return Value();
                        }),
                        Value("Nowy środek trwały"));
        screen::HKEYADD(Value(kCtrlF2), block_of([](Args) {
                            DOPISZPLAM("A");
                            return Value();
                        }),
                        Value("Aktualizacja danych środka trwałego"), Value(), shown_header);
        screen::HKEYADD(Value(kShiftF2), block_of([](Args) {
                            USUNPLAM();
                            return Value();
                        }),
                        Value("Kasowanie środka trwałego"), Value(), shown_header);
        screen::HKEYADD(Value(kF4), block_of([](Args) {
                            JEDNUM();
                            return Value();
                        }),
                        Value("Jednorazowa premia amort. w ubiegłych latach"), Value(), shown_header);
        screen::HKEYADD(Value(kF5), block_of([](Args) {
                            GENPLAM();
                            return Value();
                        }),
                        Value("Generowanie planu"), Value(),
                        block_of([](Args) { return Value(!shown().earlier && assets::module_flag(assets::kStBo)); }));
        screen::HKEYADD(Value(kF7), block_of([](Args) {
                            STAREPLANY();
                            return Value();
                        }),
                        Value("Plany amortyzacji z ubiegłych lat"));
        screen::HKEYADD(Value(kF8), block_of([](Args) {
                            ZMEKRPLAP();
                            return Value();
                        }),
                        Value("Amortyzacja księgowa/podatkowa"));
        plan_register_refresh() = [] { show_first_asset(); };
        {
            dbf::AreaScope in(dbf::area_of("PLAM"));
            dbf::set_order(kHeadersByNumber);
            dbf::go_top();
        }
        entries_of_header();
        screen::RegisterOptions reg;
        reg.top = 9;
        reg.left = 1;
        reg.bottom = 22;
        reg.right = 11;
        reg.area = Value(dbf::area_of("PLAP"));
        reg.filter = Value(".t.");
        reg.name = "PLAP";
        reg.lines = Value(1);
        reg.scope = block_of([](Args) { return Value(id_key(header_id())); });
        reg.help_ids = Value::make_array({Value("PLAM_SZUKAJ"), Value("PLAM_NASTEPN"), Value("PLAM_POPRZED"),
                                          Value("PLAM_DOPISZ"), Value("PLAM_AKTUALI"), Value("PLAM_KASUJ"), Value(),
                                          Value("PLAM_WYDRUK"), Value("PLAM_F-SPEC"), Value("PLAM_ZAKONCZ")});
        screen::run_register(reg);
        plan_register_refresh() = nullptr;
        for (const Key& m : kMoves) screen::HKEYDEL(Value(m.key));
        for (int key : {kAltF2, kCtrlF2, kShiftF2, kF4, kF5, kF7, kF8}) screen::HKEYDEL(Value(key));
    }
    for (int n : {104, 98, 97, 100, 101}) tables::KORACLOSE(n);
    assets::CONTAINER(6, saved_context);
    return true;
}

void register_plan_register_functions() {
    screen::RegisterHandlers h;
    h.display = [](int row, const std::string&, bool lit, Value&) { DS_PLAP(row, lit); };
    h.header = [](Value&) { NAGPLAP(); };
    h.start = [](const std::string&, Value&) { STR_PLAP(); };
    h.remove = [](int, Value&) { return KAS_PLAP(); };
    h.prepare = [](const Value& mode, Value& buffer) { buffer = US_PLAP(mode.text_or("A")); };
    h.form = [](int row, const std::string& mode, Value& buffer) { GT_PLAP(row, mode, buffer); };
    h.accept = [](const std::string& mode, Value& buffer) { return SP_PLAP(mode, buffer); };
    h.write = [](const std::string& mode, Value& buffer) { RP_PLAP(mode, buffer); };
    h.search = [](int, Value&) { SZUKPLAP(); };
    h.add = [](Value& buffer) { return RP_PLAP("D", buffer); };
    screen::register_handlers("PLAP", h);
    registry().add("USTEWDPA", [](Args) {
        USTEWDPA();
        return Value();
    });
    registry().add("STEWIPLAM", [](Args) { return Value(STEWIPLAM()); });
    registry().add("F_PLAMDNUP", [](Args a) {
        F_PLAMDNUP(static_cast<int>(arg(a, 0).num_or(0)));
        return Value();
    });
    registry().add("ZMEKRPLAP", [](Args) {
        ZMEKRPLAP();
        return Value();
    });
    registry().add("STAREPLANY", [](Args) {
        STAREPLANY();
        return Value();
    });
    registry().add("JEDNUM", [](Args) {
        JEDNUM();
        return Value();
    });
    // The amounts of one side (1 book, 2 tax) of an entry buffer into its slots 15-26: receipt and liquidation
    // dates, the one-time amounts of both sides, the side, the buffer, the previous amounts by calendar month
    // (the buffer's own when not given) and the year (the one shown).
    registry().add("NALICZAMORT", [](Args a) {
        Value b = arg(a, 5);
        if (!b.is_array() || b.size() < static_cast<size_t>(kEntrySlots)) return Value(false);
        const int side = arg(a, 4).num_or(1) == 2 ? 1 : 0;
        const PlanEntry e = entry_of_buffer(b, side);
        PlanAsset asset;
        asset.received = arg(a, 0).date_or();
        asset.liquidated = arg(a, 1).date_or();
        asset.one_time[0] = assets::cents_of(arg(a, 2));
        asset.one_time[1] = assets::cents_of(arg(a, 3));
        asset.brought_in[side] = e.side[side].accumulated;
        std::array<int64_t, 12> previous = e.side[side].months;
        const Value given = arg(a, 6);
        if (given.is_array() && given.size() >= 12)
            for (size_t m = 0; m < 12; ++m) previous[m] = assets::cents_of(given.at(m + 1));
        const Value y = arg(a, 7);
        const std::string year = y.is_number()   ? text::str(y.num(), 4, 0)
                                 : y.is_text()   ? y.text()
                                 : shown().year.empty() ? plan_year()
                                                        : shown().year;
        const std::array<int64_t, 12> months = NALICZAMORT(asset, side, e, previous, year);
        for (int m = 0; m < 12; ++m) b.at(static_cast<size_t>(kFirstAmount + m)) = assets::money(months[m]);
        return Value(true);
    });
    registry().add("DOPISZPLAM", [](Args a) {
        DOPISZPLAM(arg(a, 0).text_or("D"));
        return Value();
    });
    registry().add("ANOWYNRINW", [](Args) { return Value(ANOWYNRINW()); });
    registry().add("ANOWYN", [](Args a) { return Value(ANOWYN(arg(a, 0).text_or())); });
    registry().add("KTRDPL", [](Args a) { return Value(KTRDPL(arg(a, 0), arg(a, 1))); });
    registry().add("SZUKPLAP", [](Args) {
        SZUKPLAP();
        return Value();
    });
    // The department and person of the current header as the search compares and orders them.
    registry().add("PLAN_DZIAL", [](Args) { return Value(header_code("DZIAL")); });
    registry().add("PLAN_OSOBA", [](Args) { return Value(header_code("OSOBA")); });
    registry().add("USUNPLAM", [](Args) {
        USUNPLAM();
        return Value();
    });
}

}  // namespace vk::depreciation
