/*
 * Runs the fixed-asset workspace, a tab group whose first tab is the card register and whose other
 * tabs call functions by name. UST_EWIST opens the workspace tables, sets KST's order, fills the
 * CONTAINER slots and enters the tabs; WYBOR or UST_EWIDOK then runs the group and closes the
 * tables. STEWID, the first tab, enters the register's handlers under "ST", along with its hot
 * keys and print blocks. It then places KST on a card and runs the register. Slot 1 holds the
 * screen shown (1 book depreciation, 2 tax, 3 technical data), slot 3 holds "BI" or "ZL" for
 * active or liquidated cards, and slot 4 holds a department restriction with the order it was
 * built on.
 */
#include "assets/asset_workspace.h"

#include <memory>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_codes.h"
#include "assets/card_header.h"
#include "assets/card_hotkeys.h"
#include "assets/card_printout.h"
#include "assets/card_screens.h"
#include "assets/card_search.h"
#include "assets/value_formulas.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "platform/vars/variables.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/register_engine.h"
#include "screen/stores.h"
#include "screen/text_editor.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "startup/starter.h"
#include "tables/locks.h"
#include "tables/opener.h"

namespace vk::assets {

namespace {

// Index of KST keyed by ARCHIWUM + NRINW, used to find a number within one kind by seeking the
// kind's flag followed by the number.
constexpr int kCardsByArchiveNumber = 1;  // KST: ARCHIWUM + NRINW
constexpr int kStatusRow = 23;

void say(int row, int col, std::string_view text) { term::write_at(row, col, text); }

std::vector<int> workspace_tables() { return {std::begin(kWorkspaceTables), std::end(kWorkspaceTables)}; }

// A missing slot 3 reads as "BI", so anything but "ZL" counts as the active kind.
CardKind workspace_kind() {
    return CONTAINER(3).text_or("BI") == "ZL" ? CardKind::Liquidated : CardKind::Active;
}

// Clamps slot 1 to the three screens: a missing value, 0 or 4 all give screen 1.
int current_screen() {
    const int n = static_cast<int>(CONTAINER(1).num_or(1));
    return n >= 1 && n <= 3 ? n : 1;
}

// Whether KST is on a card of the workspace's kind (the condition of the tabs of the current card).
bool on_card_of_kind() {
    dbf::AreaScope kst(table_area("KST"));
    // False at end of file, so an empty register, or one standing past its last card, counts as
    // being on no card.
    return !dbf::eof() && dbf::get("ARCHIWUM").text_or(" ") == archive_flag(workspace_kind());
}

// Declared ahead because status_line uses it and it is defined later, with the restriction
// helpers.
int base_order();

void status_line() {
    // Taken before this function opens its own KST scope. Under a restriction, base_order gives
    // the order the restriction was built on, so the status line shows the user's order rather
    // than the restriction's index.
    const int order = base_order();
    dbf::AreaScope kst(table_area("KST"));
    say(kStatusRow, 2, TEXT_SORT(order, ' '));
    say(kStatusRow, 44, TEXTSTAN(dbf::get("STAN").text_or(" "), ' '));
    say(kStatusRow, 69, TEXTRM());
}

std::string amount(const char* field) {
    return text::transform(dbf::get(field), "999,999,999.99");
}

// The twelve season marks in financial-year order: the i-th place shows calendar month MCFIN(i).
void draw_season(const std::string& sezon) {
    static const int kCols[] = {48, 56, 64, 72};
    for (int i = 1; i <= 12; ++i) {
        const int month = std::stoi(MCFIN(i));
        // SEZON holds one character per calendar month, and 'N' marks that month off; a month past
        // the end of the text counts as on. The places run three rows to a column: the fifth place
        // (i = 5) goes to row 10, column 56.
        const bool off = static_cast<size_t>(month) <= sezon.size() && sezon[static_cast<size_t>(month - 1)] == 'N';
        const std::string place = std::string(off ? "[ ]" : "[X]") + (month < 10 ? "0" : "") + std::to_string(month);
        term::write_at(9 + (i - 1) % 3, kCols[(i - 1) / 3], place);
    }
}

std::string method_text(const std::string& code) {
    const std::string text = code_text(kMethodTexts, code);
    // A code with no text gives 15 spaces (and an unknown seasonal mode gives 26), so the same
    // width is written and the text left by a previous card at that place is overwritten.
    return text.empty() ? std::string(15, ' ') : text;
}

std::string seasonal_mode_text(const std::string& code) {
    if (code == "S") return "Amortyzacja sezonowa      ";
    if (code == "R") return "Amortyzacja przez cały rok";
    return std::string(26, ' ');
}

std::string money_text(double v) { return text::transform(Value::number(v, 2), "999,999,999.99"); }

void draw_values_screen(bool tax) {
    const char* side = tax ? "P" : "K";
    // The book and tax field names differ only in their last letter: f("STAWKA") gives "STAWKAP"
    // on the tax screen and "STAWKAK" on the book screen.
    auto f = [side](const char* stem) { return std::string(stem) + side; };
    {
        dbf::AreaScope kst(table_area("KST"));
        draw_season(dbf::get("SEZON").text_or());
        term::write_at(10, 23, " " + method_text(dbf::get(f("RODZAM")).text_or()) + "  ");
        term::write_at(11, 33, text::transform(dbf::get(f("STAWKA")), "999.99"));
        term::write_at(12, 34, text::transform(dbf::get(f("WSPOLCZ")), "99.99"));
        term::write_at(12, 48, seasonal_mode_text(dbf::get("SEZONAM").text_or()) + "    ");  // over the form's list
    }
    // Called before the ROCZ scope opens. The end-of-file test that follows decides whether the
    // year has a row, and the returned text names the year in the message.
    const std::string year = position_yearly_row();
    dbf::AreaScope rocz(table_area("ROCZ"));
    // The value rows are cleared first, so a card without a yearly row shows no amounts left by
    // the card drawn before. Liquidated cards then show these rows blank, without the missing-year
    // message.
    term::clear_region(16, 1, 16, 78);
    term::clear_region(20, 1, 20, 78);
    term::clear_region(22, 13, 22, 20);
    term::clear_region(22, 64, 22, 78);
    if (dbf::eof()) {
        if (workspace_kind() == CardKind::Active) {
            say(16, 3, "Brak roku " + year);
            say(20, 3, "Brak roku " + year);
        }
        return;
    }
    term::write_at(16, 3, amount(f("W_PRZESZ").c_str()));
    term::write_at(16, 18, amount(f("W_ZW").c_str()));
    term::write_at(16, 33, amount(f("W_ZM").c_str()));
    term::write_at(16, 48, amount(f("W_KB").c_str()));
    // Gross value, depreciation to date, wear percentage and net value come from the F_ formula
    // functions, not from stored ROCZ fields.
    term::write_at(16, 64, money_text(tax ? F_WBRUTTOP() : F_WBRUTTOK()));
    term::write_at(20, 3, amount(f("UM_PRZESZ").c_str()));
    term::write_at(20, 18, amount(f("UM_KOR").c_str()));
    term::write_at(20, 33, amount(f("UM_ROKU").c_str()));
    term::write_at(20, 64, money_text(tax ? F_UMAKTP() : F_UMAKTK()));
    term::write_at(22, 13, text::transform(Value::number(tax ? F_ZUZYCIEP() : F_ZUZYCIEK(), 2), "999.99"));
    term::write_at(22, 64, money_text(tax ? F_WNETTOP() : F_WNETTOK()));
}

void draw_empty_screen(int screen) {
    term::clear_region(8, 1, 22, 78);
    if (screen == 3) {
        say(8, 2, "DANE TECHNICZNE:");
        say(9, 2, "Data nabycia");
        say(9, 31, "Wartość pocz.");
        say(9, 64, "Rok prod.");
        say(10, 2, "Producent");
        say(10, 45, "Nr fabryczny");
        say(11, 1, std::string(78, '\xc4'));
        say(12, 2, "Zakupiony");
        say(12, 40, "Źródło finans.");
        say(13, 2, "Pochodzenie");
        say(13, 40, "Fundusz dział.");
        // The two free fields' titles come from module parameters. They are trimmed, then padded
        // or cut to 12 and 14 characters, so they end before their values at columns 15 and 55.
        const std::string pole1(text::rtrim(module_text(kStPole1))), pole2(text::rtrim(module_text(kStPole2)));
        say(14, 2, (pole1 + std::string(12, ' ')).substr(0, 12));
        say(14, 40, (pole2 + std::string(14, ' ')).substr(0, 14));
        say(15, 2, "Sposób likw.");
        say(16, 2, "KONTA:");
        say(17, 2, "Konto subsyntetyczne");
        say(17, 40, "Symbol op. księg. umorzenia");
        say(18, 2, "OPIS:");
        return;
    }
    say(8, 2, screen == 1 ? "AMORTYZACJA KSIĘGOWA:" : "AMORTYZACJA PODATKOWA:");
    say(8, 48, "Sezonowość:");
    say(10, 2, "Rodzaj amortyzacji");
    say(11, 2, "Stawka amortyzacyjna");
    say(11, 37, "%");
    say(12, 2, "Współczynnik amortyzacji");
    say(14, 2, "WARTOŚĆ:");
    // Each title ends where its amount ("999,999,999.99" from the column given) ends, so the titles stand apart.
    auto title_over = [](int row, int col, std::string_view title) {
        constexpr int kAmountWidth = 14;
        // Example: "Bilans otwarcia" has 15 characters, so at column 3 it starts at 3 + 14 - 15 =
        // 2, one place left of its amount.
        say(row, col + kAmountWidth - static_cast<int>(title.size()), title);
    };
    const std::pair<int, const char*> values[] = {
        {3, "Bilans otwarcia"}, {18, "Zwiększenia"}, {33, "Zmniejszenia"}, {48, "Kor. Biegłego"}, {64, "Wart. Brutto"}};
    for (const auto& [col, title] : values) title_over(15, col, title);
    say(18, 2, "UMORZENIE:");
    const std::pair<int, const char*> depreciation[] = {
        {3, "Bilans otwarcia"}, {18, "Korekty umorz."}, {33, "Umorzenie roku"}, {64, "Akt.wart.Umorz."}};
    for (const auto& [col, title] : depreciation) title_over(19, col, title);
    say(22, 2, "% zużycia:");
    say(22, 49, "Wartość Netto:");
}

// Draws the frame and the static labels of the current screen, and display then writes the card's
// values over them. For that reason header runs before display whenever the screen or the
// restriction changes.
void header() {
    const bool active = workspace_kind() == CardKind::Active;
    startup::RAMA0(Value(std::string(active ? "KARTOTEKA ŚRODKÓW TRWAŁYCH - EKRAN " : "KARTOTEKA ŚRODKÓW ZLIKWIDOWANYCH - EKRAN ") +
                         std::to_string(current_screen())),
                   Value());
    term::clear_region(3, 0, 23, 79);
    EKR_NAGL();
    term::box(7, 0, 23, 79, "\xda\xc4\xbf\xb3\xd9\xc4\xc0\xb3", term::standard());
    term::write_at(7, 0, "\xc3" + std::string(78, '\xcd') + "\xb4");
    draw_empty_screen(current_screen());
}

void display(bool lit) {
    // PISZ_NAGL runs even on an empty register. Past end of file the screen keeps only its labels
    // and no status line is drawn.
    PISZ_NAGL(lit);
    dbf::AreaScope kst(table_area("KST"));
    if (dbf::eof()) return;
    const int screen = current_screen();
    if (screen == 3) {
        term::write_at(12, 15, padded_code_text(kBoughtTexts, dbf::get("RODZAJ").text_or()));
        term::write_at(12, 55, padded_code_text(kFinancingTexts, dbf::get("ZRFINAN").text_or()));
        term::write_at(13, 15, padded_code_text(kOriginTexts, dbf::get("POCHODZ").text_or()));
        term::write_at(13, 55, CZYTAJKOD(1, dbf::get("FUNDUSZ").text_or()));
        term::write_at(14, 15, dbf::get("POLE1").text_or());
        term::write_at(14, 55, dbf::get("POLE2").text_or());
        term::write_at(15, 15, padded_code_text(kLiquidationTexts, dbf::get("SPLIKW").text_or()));
        term::write_at(17, 68, dbf::get("SYMBUM").text_or());
        // The description as its editor wraps it (soft line ends dropped).
        const auto lines = screen::text_to_lines(dbf::get("OPIS").text_or(), 78);
        // Only rows 19 to 22 show the description, so lines past the fourth are not shown. Each
        // row is padded to 78 characters so that a shorter line clears what was there.
        for (int row = 19; row <= 22; ++row) {
            const size_t i = static_cast<size_t>(row - 19);
            std::string line = i < lines.size() ? lines[i].cText : std::string();
            line.resize(78, ' ');
            term::write_at(row, 1, line);
        }
        term::write_at(9, 15, text::transform(dbf::get("DATAN"), ""));
        term::write_at(9, 45, amount("WARTOSCP"));
        term::write_at(9, 74, dbf::get("ROKPROD").text_or());
        term::write_at(10, 12, dbf::get("PRODUCENT").text_or());
        term::write_at(10, 58, dbf::get("NRFABR").text_or());
        term::write_at(17, 23, dbf::get("KONTO").text_or());
    } else {
        draw_values_screen(screen == 2);
    }
    status_line();
}

// "Dopisz" and "Kasuj" off once the opening balance is approved.
void adding_off_when_approved() {
    // Bar entries are 1-based, and entries 4 and 6 are switched off. A missing bar, or one with
    // fewer than seven entries, is left alone.
    const Value bar = vars().get("AM_K");
    if (bar.is_array() && bar.size() >= 7 && module_flag(kStBo)) bar.at(4) = bar.at(6) = Value(0);
}

// The mode argument is not used.
void start_bar(const std::string&) {
    // Actions switched off for the kind (an entry 0 is no action); the engine itself switches editing off
    // below rights level 4.
    const Value bar = vars().get("AM_K");
    if (!bar.is_array() || bar.size() < 7) return;
    // Liquidated cards get entries 4 to 7 switched off, and the function returns before entry 7 is
    // set, so their bar has no "Różne" item.
    if (workspace_kind() == CardKind::Liquidated) {
        for (size_t n : {4, 5, 6, 7}) bar.at(n) = Value(0);
        return;
    }
    bar.at(7) = Value("Różne");
    adding_off_when_approved();
}

// Follows what other stations changed while this register runs (a moved period is told); once the opening
// balance is approved the bar loses "Dopisz" and "Kasuj". Whether the approval was made meanwhile.
bool approved_meanwhile() {
    // The bar is updated whatever the call reports, so its entries drop as soon as the flag is
    // set, however it came to be set.
    const bool approved = notice_other_stations().approved;
    adding_off_when_approved();
    return approved;
}

// Adding and deleting cards, renumbering and the change of state belong to the time before the opening
// balance's approval, which another station may have made meanwhile: then the action is refused with the
// reason.
bool before_approval() {
    // The result of approved_meanwhile is not used here. The flag read afterwards decides, so an
    // approval already known before the call also refuses the action.
    approved_meanwhile();
    if (!module_flag(kStBo)) return true;
    startup::alert("Pierwsze BO zatwierdzono na innym stanowisku;Operacja niemożliwa do przeprowadzenia");
    return false;
}

// The order in effect before a department restriction, or the current one.
int base_order() {
    // Slot 4 holds {department, order} with 1-based elements. A non-nil department means KST runs
    // on the restriction's index, so the order the restriction was built on is read from element
    // 2, or 1 when that is missing.
    const Value restriction = CONTAINER(4);
    if (restriction.is_array() && restriction.size() >= 2 && !restriction.at(1).is_nil())
        return static_cast<int>(restriction.at(2).num_or(1));
    dbf::AreaScope kst(table_area("KST"));
    return dbf::order();
}

std::string restricted_department() {
    const Value restriction = CONTAINER(4);
    return restriction.is_array() && restriction.size() >= 1 ? restriction.at(1).text_or() : std::string();
}

// The order dialog: the five user orders as radio buttons, the current one marked; the chosen order, 0 on Esc.
int ask_order(int current) {
    static const char* const kOrders[] = {" Numer inwentarzowy", " Grupa i nr inwentarzowy", " Nazwa",
                                          " Dział i osoba odp.", " Data przyjęcia"};
    // The choice and the button list are shared by every button's blocks, so all buttons see one
    // choice. Each pick block holds the buttons only weakly, because a button holds its own pick
    // block and a strong reference back would keep both alive.
    const auto chosen = std::make_shared<int>(current);
    const auto buttons = std::make_shared<std::vector<std::weak_ptr<screen::BGet>>>();
    Value fields = Value::make_array();
    for (int i = 1; i <= 5; ++i) {
        Value face = block_of([chosen, i](Args) { return Value(*chosen == i ? "(■)" : "( )"); });
        Value pick = block_of([chosen, buttons, i](Args) {
            *chosen = i;
            for (const auto& b : *buttons)
                if (const screen::GetRef g = b.lock()) g->display();
            return Value();
        });
        const screen::GetRef g = screen::BUTTONNEW(face, pick, {}, i - 1, 0, screen::kButtonRadio);
        g->slot(screen::cargo::kDescription) = Value(kOrders[i - 1]);
        buttons->push_back(g);
        fields.push(g->self());
    }
    // Only a confirmation (result 1) returns the choice, and any other result gives 0. Example:
    // with current order 3, picking 5 and confirming returns 5.
    return startup::alert_form("Zmiana kolejności: ( - aktualna)", fields) == 1 ? *chosen : 0;
}

// The order change: the five user orders; under a restriction the restriction index is rebuilt in the new key.
void change_order() {
    const int chosen = ask_order(base_order());
    // Both 0 (from Esc) and the order already in use leave everything as it was.
    if (chosen < 1 || chosen == base_order()) return;
    const std::string department = restricted_department();
    if (department.empty()) {
        dbf::AreaScope kst(table_area("KST"));
        dbf::set_order(chosen);
    } else {
        // The restriction is dropped with the chosen order, then rebuilt for the same department
        // in that order. If the rebuild fails, slot 4 is cleared and the register runs
        // unrestricted.
        drop_department_restriction(chosen);
        if (restrict_to_department(department, chosen)) {
            CONTAINER(4, Value::make_array({Value(department), Value(chosen)}));
        } else {
            startup::alert("Nie udało się zmienić na wybraną kolejność;w zakresie działu " + department);
            CONTAINER(4, Value::make_array({Value(), Value()}));
        }
    }
    dbf::AreaScope kst(table_area("KST"));
    // base_order now reads slot 4 or KST afresh, so the status line shows the order in effect
    // after the change.
    say(kStatusRow, 2, TEXT_SORT(base_order(), ' '));
}

// The department restriction: a department code restricts, an empty one lifts the restriction.
void restrict_department() {
    // The entry field holds six characters. "AB" is offered as "AB" followed by four spaces, and a
    // longer code is cut to six.
    auto held = std::make_shared<Value>(Value(restricted_department().empty()
                                                  ? std::string(6, ' ')
                                                  : (restricted_department() + std::string(6, ' ')).substr(0, 6)));
    const Value field = startup::alert_get(held, {.row = 0, .col = 0, .picture = "@!", .prompt = "Podaj dział: "});
    screen::get_of(field)->slot(screen::cargo::kValue) = block_of([](Args a) {
        ZDZIALYDZIAL(arg(a, 0));
        return Value();
    });
    const Value fields = Value::make_array({field});
    if (startup::alert_form("", fields) != 1) return;
    const std::string code(text::alltrim(held->text_or()));
    // After trimming, the same code as now, including empty when there is no restriction, changes
    // nothing and skips the redraw.
    if (code == restricted_department()) return;
    // Read before the old restriction is dropped, while base_order still sees slot 4, so the new
    // restriction is built in the order the old one was built on.
    const int order = base_order();
    if (!restricted_department().empty()) drop_department_restriction(order);
    if (code.empty()) {
        CONTAINER(4, Value::make_array({Value(), Value()}));
    } else if (restrict_to_department(code, order)) {
        CONTAINER(4, Value::make_array({Value(code), Value(order)}));
        // The register shows the department from its first card.
        dbf::AreaScope kst(table_area("KST"));
        dbf::go_top();
    } else {
        startup::alert("Ograniczenie zakresu wyświetlania;do danego działu chwilowo niemożliwe;Spróbuj jeszcze raz");
        CONTAINER(4, Value::make_array({Value(), Value()}));
    }
    // The frame and values are redrawn in every case that gets this far, because the set of cards
    // shown may have changed.
    header();
    display(true);
}

void group_action() {
    // Choice 1 changes the order and choice 2 restricts to a department; Esc or any other result
    // does nothing.
    const int chosen = startup::alert("Wybierz:", {"Zmiana posortowania kartoteki", "Ograniczenie na dział"});
    if (chosen == 1) change_order();
    if (chosen == 2) restrict_department();
}

}  // namespace

// Cycles 1, 2, 3, 1 and skips the tax screen when it is hidden. From 1 with shows_tax false the
// next screen is 3, and from 3 it is always 1.
int next_screen(int screen, bool shows_tax) {
    int next = screen >= 3 ? 1 : screen + 1;
    if (next == 2 && !shows_tax) next = 3;
    return next;
}

void ZMIANAEKR() {
    bool shows_tax = true;
    {
        dbf::AreaScope kst(table_area("KST"));
        // On an empty register, or when POKAZ_AMP is not logical, the tax screen counts as shown.
        shows_tax = dbf::eof() || dbf::get("POKAZ_AMP").logical_or(true);
    }
    CONTAINER(1, Value(next_screen(current_screen(), shows_tax)));
    header();
    display(true);
}

bool STEWID(CardKind kind) {
    // The caller's area is saved because KST is selected for the register, and it is selected
    // again at the end.
    const int caller = dbf::select();
    // The bar, the hot keys and the forms follow what other stations changed.
    notice_other_stations();
    CONTAINER(1, Value(1));
    CONTAINER(5, Value(true));
    CONTAINER(6, Value("ST"));

    screen::RegisterHandlers h;
    h.display = [](int, const std::string&, bool lit, Value&) { display(lit); };
    h.header = [](Value&) { header(); };
    h.start = [](const std::string& mode, Value&) { start_bar(mode); };
    h.search = [](int, Value&) { SZUKST(workspace_kind()); };
    h.group = [](Value&) {
        if (workspace_kind() == CardKind::Active) group_action();
    };
    {
        // The handlers are entered by name once for both kinds; the read-only register of liquidated cards
        // writes nothing through them.
        // An update's form offers what the approval leaves editable, also when made elsewhere meanwhile.
        static const auto prepare = [](const std::string& mode) {
            approved_meanwhile();
            position_yearly_row();
            return prepare_card(mode).to_value();
        };
        // prepare is a static local so that these capture-free handlers can call it. It rereads
        // the approval and positions the yearly row before building the form's buffer, in mode "A"
        // when no mode is given.
        h.prepare = [](const Value& mode, Value& buffer) { buffer = prepare(mode.text_or("A")); };
        h.accept = [](const std::string& mode, Value& buffer) {
            // Adding ("D") only keeps the typed values and accepts; the checks below apply to
            // updates only.
            if (mode == "D") {
                keep_card_values(AssetCard::from_value(buffer));
                return true;
            }
            // A season that may no longer change: the form comes back as typed.
            if (current_screen() == 1 && !season_kept_or_allowed(AssetCard::from_value(buffer))) return false;
            // Approved elsewhere while the form was open: the form comes back as the approval leaves it, from
            // the card as stored.
            if (!approved_meanwhile()) return true;
            startup::alert(
                "Pierwsze BO zatwierdzono na innym stanowisku;Aktualizacja możliwa tylko w ograniczonym "
                "zakresie");
            // The buffer is rebuilt from the stored card as an update and the screen is redrawn.
            // Returning false sends the form back to the user.
            buffer = prepare("A");
            header();
            display(true);
            return false;
        };
        h.write = [](const std::string& mode, Value& buffer) {
            // The liquidated register never writes, and write_card is told which screen the form
            // was edited on.
            if (workspace_kind() == CardKind::Liquidated) return;
            write_card(mode, AssetCard::from_value(buffer), current_screen());
        };
        h.add = [](Value& buffer) {
            if (workspace_kind() != CardKind::Active) return false;
            if (!before_approval()) {
                term::set_last_key(term::key::Esc);  // the adding ends
                return false;
            }
            return add_card(AssetCard::from_value(buffer));
        };
        h.remove = [](int, Value&) {
            // The card removed is the one KST stands on, found by its inventory number.
            if (workspace_kind() == CardKind::Liquidated || !before_approval()) return false;
            dbf::AreaScope kst(table_area("KST"));
            return delete_card_rows(dbf::get("NRINW").text_or());
        };
        h.form = [](int, const std::string& mode, Value& buffer) {
            // Liquidated cards, and adds refused after approval, get no form; Esc is set as the
            // last key instead.
            if (workspace_kind() == CardKind::Liquidated || (mode == "D" && !before_approval())) {
                term::set_last_key(term::key::Esc);
                return;
            }
            if (mode == "D")
                DOPISZST(buffer);
            else
                card_form(current_screen(), buffer);
        };
    }
    screen::register_handlers("ST", h);

    // Key -7 steps to the card's next screen.
    screen::HKEYADD(Value(-7), block_of([](Args) {
                        ZMIANAEKR();
                        return Value();
                    }),
                    Value("Kolejna strona danych o środku trwałym "));
    // The card's writing hot keys (rights level 4, as the register's own editing actions), the print menu,
    // and the card's printout as the register's print and preview.
    const std::string flag = archive_flag(kind);
    // One condition block is shared by the card hot keys and the print menu: they apply only while
    // KST is on a card of this kind.
    const Value on_card = block_of([](Args) { return Value(on_card_of_kind()); });
    struct HotKey {
        int key;
        const char* label;
        void (*function)();
        bool before_balance_only;
    };
    constexpr int kWritingLevel = 4;
    static const HotKey kHotKeys[] = {{-16, "Opis środka trwałego ", OPISST, false},
                                      {-26, "Pokaż amortyzację podatkową ", POKAZAMP, false},
                                      {-27, "Zmiana stanu środka trwałego ", ZMIANASTANU, true},
                                      {-37, "Zmiana numeru inwentarzowego ", ZMIANANRINW, true}};
    // Before-approval-only keys are left out when the flag is already set at entry. If the
    // approval comes while the register runs, before_approval in the block refuses them when the
    // key is pressed.
    for (const HotKey& k : kHotKeys) {
        // The register of liquidated cards writes nothing: none of these keys there.
        if (kind == CardKind::Liquidated || (k.before_balance_only && module_flag(kStBo))) continue;
        screen::HKEYADD(Value(k.key), block_of([fn = k.function, before = k.before_balance_only](Args) {
                            if (!before || before_approval()) fn();
                            return Value();
                        }),
                        Value(k.label), Value(kWritingLevel), on_card);
    }
    screen::HKEYADD(Value(-8), block_of([flag](Args) { return call_by_name("KSTWYDR", Value(flag)); }),
                    Value("Wydruki "), Value(), on_card);
    // The private variables declared below belong to this frame, which lasts until STEWID returns
    // and so covers the register's whole run.
    Variables::Frame privates;
    // The printout is of the card the print key was pressed on: the print frame hands over its record.
    auto card_printout = [flag](bool preview) {
        return block_of([flag, preview](Args a) {
            // A record number of 0 or less, or none at all, prints the card KST is already on.
            const double record = arg(a, 0).num_or(0);
            if (record > 0) {
                dbf::AreaScope kst(table_area("KST"));
                dbf::go_to(static_cast<uint32_t>(record));
            }
            return Value(PRINTKARTA(flag, preview));
        });
    };
    // The special-functions item of the bar: the workspace's action menu.
    vars().declare_private("FUNSPECX", block_of([](Args) { return Value(screen::EWGRMACTIONS()); }));
    vars().declare_private("CZYM_DRUK", card_printout(false));
    vars().declare_private("CZYM_PRZEG", card_printout(true));

    // The card another register of the workspace stood on, when it is of this kind; else the kind's first.
    dbf::select(table_area("KST"));
    dbf::go_top();
    const Value last_card = screen::trace_get(screen::kTraceCardNumber);
    bool on_last_card = false;
    // The number kept by another register is sought under the archive-number order. The user's
    // order is then restored and the record found there is gone to again.
    if (last_card.is_text() && !text::alltrim(last_card.text()).empty()) {
        const int order = dbf::order();
        dbf::set_order(kCardsByArchiveNumber);
        on_last_card = dbf::seek(Value(flag + last_card.text()));
        const uint32_t rec = dbf::recno();
        dbf::set_order(order);
        dbf::go_to(rec);
    }
    // With no remembered card of this kind, KST is sought on the kind's flag.
    if (!on_last_card) dbf::seek(Value(flag), true);

    screen::RegisterOptions cards;
    cards.top = cards.bottom = 2;
    cards.left = cards.right = 79;
    cards.area = Value(table_area("KST"));
    cards.scope = block_of([flag](Args) { return Value(flag); });
    cards.filter = Value(".t.");
    // Must match the name the handlers were entered under above.
    cards.name = "ST";
    cards.recall = Value(0);
    cards.lines = Value(1);
    screen::run_register(cards);
    // A tab that leaves the register acts on the card the user stands on: the area comes back, not the record.
    dbf::select(caller);
    CONTAINER(6, Value(""));
    return true;
}

bool UST_EWIST(const std::string& kind, const Value& klass) {
    (void)klass;
    // If the tables cannot all be opened, nothing else is set and false is returned.
    if (!tables::KORAOPENALL(workspace_tables(), "A")) return false;
    dbf::select(table_area("KST"));
    const int order = static_cast<int>(module_param(kStKsto).num_or(1));
    // Parameter values 1 to 5 choose one of the user orders; any other value falls back to the
    // archive-number order (1).
    dbf::set_order(order >= 1 && order <= 5 ? order : kCardsByArchiveNumber);
    dbf::go_top();
    screen::EWGRCLEAR();
    CONTAINER(1, Value(1));
    CONTAINER(2, module_param(kStAmview));
    CONTAINER(5, Value(false));
    // An empty kind means active cards; any other text, such as "ZL", means liquidated cards.
    const bool active = kind.empty();
    CONTAINER(3, Value(active ? "BI" : "ZL"));
    screen::EWGRADD(Value(-1), block_of([active](Args) {
                        return Value(STEWID(active ? CardKind::Active : CardKind::Liquidated));
                    }),
                    Value(active ? "Ewidencja środków trwałych" : "Środki trwałe zlikwidowane"));
    struct Tab {
        int key;
        const char* label;
        const char* function;
    };
    static const Tab kTabs[] = {{-2, "Ewidencja ubezpieczeń ", "STEWIUBEZ"},
                                {-3, "Ewidencja dokumentów ", "STEWIDOK"},
                                {-4, "Ewidencja odpisów amortyzacyjnych ", "STEWIAMORT"},
                                {-5, "Ewidencja wartości rocznych ", "STEWIROCZ"}};
    const Value condition = block_of([](Args) { return Value(on_card_of_kind()); });
    for (const Tab& t : kTabs) {
        const std::string fn = t.function;
        // Each tab calls its function by name with the class when that function is registered;
        // otherwise BRAK runs and the tab returns false.
        screen::EWGRADD(Value(t.key), block_of([fn, klass](Args) {
                            if (registry().exists(fn)) return call_by_name(fn, klass);
                            BRAK();
                            return Value(false);
                        }),
                        Value(t.label), Value(), condition);
    }
    return true;
}

void WYBOR(int kind) {
    // Kind 1 runs the active register and kind 2 the liquidated one. Any other kind opens nothing,
    // but the tables are closed in every case.
    if (kind == 1 && UST_EWIST()) {
        screen::EWGRDO(Value(-1));
        // Leaving the register drops a department restriction and puts the order it was built on back.
        const Value restriction = CONTAINER(4);
        // A restriction left in slot 4 is dropped with the order it was built on, and the slot is
        // cleared, so the next run starts unrestricted.
        if (restriction.is_array() && restriction.size() >= 2 && !restriction.at(1).is_nil()) {
            drop_department_restriction(static_cast<int>(restriction.at(2).num_or(1)));
            CONTAINER(4, Value::make_array({Value(), Value()}));
        }
    }
    if (kind == 2 && UST_EWIST("ZL")) screen::EWGRDO(Value(-1));
    tables::KORACLOSEALL(workspace_tables());
}

bool UST_EWIDOK(const Value& klass) {
    const bool opened = UST_EWIST({}, klass);
    // Starts the group on key -3, the documents tab, instead of the card register.
    if (opened) screen::EWGRDO(Value(-3));
    tables::KORACLOSEALL(workspace_tables());
    return opened;
}

void register_asset_workspace_functions() {
    registry().add("WYBOR", [](Args a) {
        // A missing argument means kind 1.
        WYBOR(static_cast<int>(arg(a, 0).num_or(1)));
        return Value();
    });
    register_function("UST_EWIST", &UST_EWIST);
    register_function("UST_EWIDOK", &UST_EWIDOK);
    registry().add("STEWID", [](Args a) {
        // "ZL" opens the liquidated register; any other text, or none, opens the active one.
        return Value(STEWID(arg(a, 0).text_or("BI") == "ZL" ? CardKind::Liquidated : CardKind::Active));
    });
    register_function("ZMIANAEKR", &ZMIANAEKR);
}

}  // namespace vk::assets
