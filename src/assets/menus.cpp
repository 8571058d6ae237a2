/*
 * Builds and runs the module's menu tree. Each menu is a builder that fills a MenuBuilder with
 * items (text, help key, action, rights rule); menu_defs finds builders by call name and run_menu
 * shows them, rebuilding the items on every pass so that texts driven by parameters follow their
 * current values. An action calls this module's code, calls a function by name after checking that
 * it is registered, or opens a submenu through run_named. ST is the entry loop: starter, set
 * choice, parameters (USTAWPARA), main menu. menu_path walks the same builders to spell out the
 * way to an item, and the rebuild functions index or reorganize tables and count the outcome.
 */
#include "assets/menus.h"

#include <algorithm>
#include <map>

#include "assets/asset_workspace.h"
#include "assets/calendar.h"
#include "assets/card_picker.h"
#include "assets/module_params.h"
#include "assets/param_dialogs.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/starter.h"
#include "startup/users.h"
#include "startup/versions.h"
#include "tables/catalogue.h"
#include "tables/data_sets.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::assets {

namespace {

// Holds the chooser given to set_set_chooser; until one is given it is default-constructed.
SetChooser& set_chooser() {
    static SetChooser chooser;
    return chooser;
}

bool choose_set(bool use_last, bool quiet) {
    // With no chooser installed, the set of class "ST_DAT" is chosen through SETDRVRGET, with
    // use_last and quiet passed on unchanged.
    if (set_chooser()) return set_chooser()(use_last, quiet);
    return tables::SETDRVRGET(Value("ST_DAT"), use_last, quiet);
}

Value param(int n) {
    return STMEM(n);
}
bool flag(int n) {
    // A parameter that is not logical counts as false.
    return param(n).logical_or(false);
}

void close_workspace() {
    // Closes every table listed in kWorkspaceTables, whether or not it was opened.
    tables::KORACLOSEALL({std::begin(kWorkspaceTables), std::end(kWorkspaceTables)});
}

// Whether the function is built; when it is not, the user is told so.
bool built(std::string_view name) {
    if (registry().exists(name)) return true;
    BRAK();
    return false;
}

// Action calling a function of a later subsystem by name with fixed arguments.
template <class... A>
NamedAction calls(std::string name, A... a) {
    // The arguments are copied into the action when the menu is built, so they are fixed values.
    // The name also goes into the item's runs field, which lets menu_path find the item.
    return {name, [name, a...](bool&, std::string&, int) {
                if (built(name)) call_by_name(name, a...);
            }};
}

// Action running a function of this module or a lower layer.
MenuAction runs(std::function<void()> fn) {
    // An action made here carries no name, so menu_path never stops at or descends through such an
    // item.
    return [fn = std::move(fn)](bool&, std::string&, int) { fn(); };
}

// Declared ahead because submenu needs run_named, and run_named reaches the builders (which use
// submenu) through menu_defs.
int run_named(const char* name, int row, int col);

NamedAction submenu(const char* name, const MenuPlace& place) {
    // The place is taken by reference, so the submenu opens at the row and column the parent menu
    // holds when the item is chosen. The menu name doubles as the item's runs field, which is how
    // path_to descends into it.
    return {name, [name, &place](bool&, std::string&, int) { run_named(name, place.row, place.col); }};
}

// Setting exit makes run_menu leave its loop after the action returns.
const MenuAction kBack = [](bool& exit, std::string&, int) { exit = true; };

void back_item(MenuBuilder& m) {
    // The back item is never hidden by the rights rule, so every submenu can always be left.
    m.add("0 Powrót", "__POWRÓT", kBack, false);
}

std::string mark(bool on) {
    return on ? "[X]" : "[ ]";
}

// Main menu, built by MENUST and by build_menu("MENUST"); it is not in menu_defs. Its first item
// leaves only when KONIECPRACY returns true.
void build_main(MenuBuilder& m, const MenuPlace& p) {
    m.add("0 Zakończenie pracy modułu", "__KONIEC",
          NamedAction{"KONIECPRACY", [](bool& exit, std::string&, int) { exit = startup::KONIECPRACY(); }},
          false);
    m.add("1 Kartoteka środków trwałych i WNP", "ST_KST", runs([] { WYBOR(1); }), true);
    m.add("2 Środki zlikwidowane w ubiegłych latach", "ST_STLIKW", runs([] { WYBOR(2); }), true);
    m.add("3 Kartoteki dodatkowe", "ST_DODAT", submenu("STKARTOTEKI", p), true);
    m.add("4 Obsługa dokumentów", "ST_DO", submenu("STDOKUMENTY", p), true);
    m.add("5 Obsługa dekretów", "ST_DEKR", submenu("STDEKR", p), true);
    m.add("6 Wydruki", "ST_WYDR", submenu("STWYDRUKI", p), true);
    m.add("7 Operacje okresowe", "ST_OKR", submenu("OKRESOWE", p), true);
    m.add(
        "8 Wybór oddziału/zestawu danych", "AD_WYB_ZDA",
        [](bool&, std::string&, int) {
            // The result of the choice is not checked: the parameters and the period status are
            // reloaded either way.
            choose_set(false, true);
            USTAWPARA();
            GETTEXT();
        },
        true);
    m.add("A Administracja", "__ADMINIST", submenu("STADMIN", p), true);
}

void build_kartoteki(MenuBuilder& m, const MenuPlace&) {
    back_item(m);
    // The card workspace is set up first. The register group opens at the tab only when both
    // UST_EWIST and KTO succeed, and the workspace tables are closed in every case.
    auto card_tab = [](int tab) -> MenuAction {
        return [tab](bool&, std::string&, int) {
            if (UST_EWIST() && KTO()) screen::EWGRDO(Value(tab));
            close_workspace();
        };
    };
    m.add("1 Ubezpieczenia", "KD_UBEZP", card_tab(-2), false);
    m.add("2 Dokumenty", "KD_DOKUMENTY", card_tab(-3), false);
    m.add("3 Odpisy amortyzacyjne", "KD_AMORT", card_tab(-4), false);
    m.add("4 Dane roczne", "KD_ROCZ", card_tab(-5), false);
}

void build_okresowe(MenuBuilder& m, const MenuPlace&) {
    back_item(m);
    // The flags are read each time the menu is built, so items appear and disappear as the
    // parameters change between passes of run_menu.
    const bool bo = flag(kStBo), blanul = flag(kStBlanul), plan = flag(kStDokampl);
    const bool yearly = param(kStCzodpis).text_or() == "R";
    // Item numbers are counted so that hidden items leave no gaps. Example: with BO approved,
    // blanul false, not yearly and no plan, the items are 1 Zamknięcie okresu, 2 Anulowanie, 3
    // Zamknięcie roku, 4 Anulowanie roku, 5 Inwentaryzacja.
    int counter = 1;
    auto next = [&counter]() { return std::to_string(counter++); };
    if (!bo) {
        // Number 1 goes to the BO approval, so the counter is moved past it before the later items
        // take their numbers.
        ++counter;
        m.add("1 Zatwierdzenie pierwszego BO", "ST_OK_ZBO", calls("ZAMKNIJBO"), true);
    }
    m.add(next() + " Zamknięcie okresu", "ST_OK_AK", calls("AKTUALIZUJ"), true);
    if (!blanul) m.add(next() + " Anulowanie zamknięcia okresu ", "ST_OK_AN", calls("ANULUJ"), true);
    // The items for liquidated assets appear only when kStCzodpis holds "R".
    if (yearly)
        m.add(next() + " Zamknięcie okresu dla środków zlikwidowanych", "ST_OK_ZAK", calls("AKTZLIKW"), true);
    if (yearly && !blanul)
        m.add(next() + " Anulowanie zamknięcia okresu dla środków zlikw.", "ST_OK_ZAR", calls("ANULZLIKW"),
              true);
    m.add(next() + " Zamknięcie roku", "ST_OK_RR", calls("ZAMKNIJROK"), true);
    if (!blanul) m.add(next() + " Anulowanie zamknięcia roku", "ST_OK_AR", calls("ANULZAMKROK"), true);
    if (plan)
        m.add(
            next() + " Plan amortyzacji", "ST_OK_AMP",
            [](bool&, std::string&, int) {
                if (!built("USTEWDPA")) return;
                call_by_name("USTEWDPA");
                screen::EWGRDO(Value(-2));
            },
            true);
    // Inwentaryzacja is always the last item, so it reads the counter without advancing it.
    m.add(
        std::to_string(counter) + " Inwentaryzacja", "ST_OK_INWENT",
        [](bool&, std::string&, int) {
            if (!built("USTEWDINW")) return;
            call_by_name("USTEWDINW");
            screen::EWGRDO(Value(-3));
        },
        true);
}

void build_admin(MenuBuilder& m, const MenuPlace& p) {
    back_item(m);
    m.add("1 Parametry systemu ", "_A_SYSTEM", submenu("STADMPARSYS", p), true);
    m.add("2 Parametry drukarki", "_A_DRUKAR", calls("SETUP"), true);
    m.add("3 Parametry dodatkowe", "_A_DOSTĘP", runs(startup::SETUPN), true);
    m.add("4 Ustawianie kolorów", "_A_KOLORY", runs(screen::KOLOR), true);
    m.add("5 Definiowanie klawiszy", "_A_KLAWISZ", calls("DEFF"), true);
    m.add("6 Ustawianie hasła", "AD_ZMHAS", runs([] { startup::USTHASLO(); }), true);
    m.add("7 Tabele pomocnicze", "AD_OBS_KOD", submenu("STADMKODY", p), true);
    m.add("8 Funkcje pomocy", "AD_POMOC", submenu("STADMPOMOC", p), true);
    m.add("9 Operacje na zbiorach", "AD_OP_NAZB", submenu("OPERZB", p), true);
    m.add("I Informacja o module", "__INFO", calls("BCFGINFO"), false);
}

void build_parsys(MenuBuilder& m, const MenuPlace& p) {
    back_item(m);
    // A toggle flips its parameter only for a user with rights level 0.
    auto toggle = [](const char* name, void (*fn)(bool)) {
        // The action passes USER_RIGHT(0) to the toggle's function as its argument; the function
        // decides what to do with it.
        return NamedAction{name, runs([fn] { fn(startup::USER_RIGHT(0)); })};
    };
    m.add("1 Parametry przetwarzania", "_APAR_KSIEWID", runs([] { READPARAM(false); }), true);
    m.add("2 Parametry kartotek", "_APAR_KARTOT", runs([] { READEWID(); }), true);
    m.add("3 Inwentaryzacja", "_APAR_INWENT", runs([] { READINWENT(); }), true);
    m.add("4 Ubezpieczenia", "_APAR_UBEZP", submenu("UBEZPAR", p), true);
    m.add("5 Dekretowanie", "_APAR_DEKRET", runs([] { READDEKR(); }), true);
    // The [X] mark is read when the menu is built, and run_menu rebuilds on every pass, so after a
    // toggle the mark shows the new value.
    m.add("6 " + mark(flag(kStDoknumr)) + " Numeracja dokumentów w ramach roku", "_APAR_DOKNUM",
          toggle("NUMDOK", NUMDOK), false);
    m.add("7 " + mark(flag(kStRnrinw)) + " Numer inwentarzowy do prawej", "_APAR_RNRINW",
          toggle("RNRINW", RNRINW), false);
    m.add("F " + mark(flag(kStFund)) + " Obsługa funduszy działalności", "_APAR_FUND",
          toggle("OBSLFUND", OBSLFUND), false);
    m.add("P " + mark(flag(kStDokampl)) + " Obsługa Planu amortyzacji", "_APAR_PLAN",
          toggle("OBSLPLANAM", OBSLPLANAM), false);
    m.add("W Parametry wydruków", "_APAR_WYDRUK", runs([] { READWYDRUKI(); }), true);
}

void build_ubezpar(MenuBuilder& m, const MenuPlace&) {
    back_item(m);
    m.add("1 Sposoby przypominania", "_APAR_UBSPP", runs([] { READUBEZP(); }), true);
    m.add("2 Kontrola końców umów i płatności składek", "_APAR_UBKTR", calls("KTRUTERMIN"), true);
    m.add("3 Wyznaczenie nowych terminów płatności", "_APAR_UBTER", calls("WYZNACZTERMIN"), true);
}

void build_operzb(MenuBuilder& m, const MenuPlace& p) {
    back_item(m);
    m.add("1 Indeksowanie zbiorów", "AD_INDE_ZB", submenu("AD_IND", p), true);
    m.add("2 Reorganizacja zbiorów", "AD_UPAK_ZB", submenu("AD_REORG", p), true);
    m.add("3 Archiwacja zbiorów", "AD_KOPI_ZB", calls("MODULEARCHIVE"), true);
    m.add("4 Odtwarzanie zbiorów", "AD_ODTW_ZB", calls("MODULERESTORE"), true);
}

void build_wydruki(MenuBuilder& m, const MenuPlace& p) {
    back_item(m);
    m.add("1 Wydruki z kartoteki ST", "ST_WKST", submenu("STWYDRKST", p), true);
    m.add("2 Zbiorcze zestawienia miesięczne", "ST_ZZMC", submenu("STWYDRMC", p), true);
    m.add("3 Zestawienia roczne", "ST_ZZRK", submenu("STWYDRROK", p), true);
    m.add("4 Zestawienia dokumentów", "ST_ZDO", calls("STDRUK", 3), true);
    m.add("5 Dekrety", "ST_WDEKR", calls("STDRUK", 15), true);
}

// One report item: its text, its help key and the report number passed to STDRUK.
struct Report {
    std::string text;
    const char* help;
    int number;
};

void add_reports(MenuBuilder& m, const std::vector<Report>& reports) {
    back_item(m);
    // Every report runs as STDRUK with its own number, which is fixed when the menu is built.
    for (const auto& r : reports) m.add(r.text, r.help, calls("STDRUK", r.number), true);
}

std::string by_fund() {
    // The suffix appears only while funds are handled (kStFund), so the fund split titles match
    // the parameter.
    return flag(kStFund) ? " ze względu na fundusz" : "";
}

void build_wydrkst(MenuBuilder& m, const MenuPlace&) {
    add_reports(m, {{"1 Wydruk BO ", "ST_DRBO", 0},
                    {"2 KST - stan na dzień", "ST_DRSA", 1},
                    {"3 KST - wg działu/osoby", "ST_DRDZO", 2},
                    {"4 Wydruk stanów umorzenia", "ST_DRSUM", 4},
                    {"5 Zestawienie nakładów inwestycyjnych", "ST_DRFIN", 5}});
}

void build_wydrmc(MenuBuilder& m, const MenuPlace&) {
    add_reports(m, {{"1 Obrotówka za miesiąc", "ST_DROBRMC", 6},
                    {"2 Zestawienie odpisów amortyzacyjnych za miesiąc", "ST_DRAMORT", 7},
                    {"3 Podział amortyzacji" + by_fund(), "ST_DRPFUND", 8},
                    {"4 Tabela amortyzacji z podziałem na konta kosztów", "ST_DRPKOSZ", 9}});
}

void build_wydrrok(MenuBuilder& m, const MenuPlace&) {
    add_reports(m, {{"1 Tabela umorzeń", "ST_DRRTABUM", 12},
                    {"2 Obrotówka za rok", "ST_DROBRROK", 10},
                    {"3 Podział amortyzacji" + by_fund(), "ST_DRRPFUND", 11},
                    {"4 Środki przyjęte w roku", "ST_DRRPRZYJ", 16},
                    {"5 Środki zlikwidowane w roku", "ST_DRRZLIKW", 13},
                    {"6 Środki całkowicie umorzone w roku", "ST_DRRCALUM", 14}});
}

void build_kody(MenuBuilder& m, const MenuPlace&) {
    back_item(m);
    // Each item sets up the code registers with USTEWDPOM and opens the register group at its tab.
    // The tab numbers do not follow the menu order: persons are -5, funds -4 and document types
    // -6.
    auto code_tab = [](int tab) -> MenuAction {
        return [tab](bool&, std::string&, int) {
            if (!built("USTEWDPOM")) return;
            call_by_name("USTEWDPOM");
            screen::EWGRDO(Value(tab));
        };
    };
    const bool fund = flag(kStFund);
    m.add("1 Klasyfikacja Środków Trwałych", "ST_ADMKKRST", code_tab(-2), true);
    m.add("2 Kartoteka Działów", "ST_ADMKDZ", code_tab(-3), true);
    m.add("3 Kartoteka Osób odpowiedzialnych", "ST_ADMKOS", code_tab(-5), true);
    // The funds item exists only with kStFund, and the document-types item takes number 5 or 4 to
    // follow it without a gap.
    if (fund) m.add("4 Kartoteka Funduszy działalności", "ST_ADMKF", code_tab(-4), true);
    m.add(std::string(fund ? "5" : "4") + " Kartoteka Typów dokumentów", "ST_ADMDOK", code_tab(-6), true);
}

void build_pomoc(MenuBuilder& m, const MenuPlace&) {
    back_item(m);
    m.add("1 Funkcja weryfikacji", "AD_WERYFI", calls("WERYFIROCZ"), true);
    m.add("2 Kasowanie planu amortyzacji", "AD_KASPLAM", calls("USALLPLAM"), true);
}

void build_dekr(MenuBuilder& m, const MenuPlace&) {
    back_item(m);
    m.add(
        "1 Dowody księgowe", "ST_DOW",
        [](bool&, std::string&, int) {
            // Each entry sets up its own register group by name before opening it, so tab -4 here
            // and -2 below refer to the group just set up.
            if (!built("USTEWDDEKR")) return;
            call_by_name("USTEWDDEKR");
            screen::EWGRDO(Value(-4));
        },
        true);
    m.add(
        "2 Algorytmy", "ST_DEKRALG",
        [](bool&, std::string&, int) {
            if (!built("USTEWDALG")) return;
            call_by_name("USTEWDALG");
            screen::EWGRDO(Value(-2));
        },
        true);
}

void build_dokumenty(MenuBuilder& m, const MenuPlace&) {
    back_item(m);
    struct {
        const char* text;
        const char* help;
        const char* klasa;
    } kinds[] = {{"1 Wszystkie", "ST_DOK", ""},
                 {"2 Przychód", "ST_DOKPR", "PR"},
                 {"3 Rozchód", "ST_DOKRO", "RO"},
                 {"4 Zmiana wartości", "ST_DOKZW", "ZW"},
                 {"5 Korekta Biegłego", "ST_DOKKB", "KB"},
                 {"6 Korekta umorzenia", "ST_DOKKU", "KU"},
                 {"7 Przeniesienie", "ST_DOKMM", "MM"},
                 {"8 Zmiana danych", "ST_DOKZD", "ZD"}};
    // "Wszystkie" passes an empty class; the other items pass their two-letter document class to
    // UST_EWIDOK.
    for (auto& k : kinds) {
        const Value klass(k.klasa);
        m.add(k.text, k.help, runs([klass] { UST_EWIDOK(klass); }), true);
    }
}

// mode is "I" (AD_IND) or "R" (AD_REORG). Any other mode is rejected later by mode_ok.
void build_indreorg(MenuBuilder& m, const std::string& mode) {
    back_item(m);
    const bool plan = flag(kStDokampl);
    // Single items go through INDREORG, which keeps the counts to itself, so only "W Wszystkie"
    // shows a summary.
    auto tables = [mode](std::vector<Value> numbers) -> MenuAction {
        return [mode, numbers](bool&, std::string&, int) { INDREORG(mode, Value::make_array(numbers)); };
    };
    const std::vector<Value> algorithm_tables = {"DS", "DT", "DR", "DA"};
    auto algorithms = [mode, algorithm_tables]() { VKINDREORG(mode, Value::make_array(algorithm_tables)); };
    // Table numbers from the catalogue. The plan tables 100 and 101 are dropped from "Wszystkie"
    // when the amortization plan is not handled.
    std::vector<Value> all = {103, 96, 91, 92, 93, 104, 98, 97, 102, 99, 105, 106, 100, 101, 94, 95};
    if (!plan)
        all.erase(std::remove_if(all.begin(), all.end(),
                                 [](const Value& v) { return v.num() == 100 || v.num() == 101; }),
                  all.end());
    // Every table in turn, each one another station holds reported by its open; then what was done and what not.
    m.add(
        "W Wszystkie", "AD_INDREORG",
        [mode, all, algorithm_tables](bool&, std::string&, int) {
            TablesRebuilt outcome;
            rebuild_tables(mode, Value::make_array(all), outcome);
            rebuild_algorithm_tables(mode, Value::make_array(algorithm_tables), outcome);
            startup::alert(rebuilt_summary(mode, outcome));
        },
        true);
    m.add("1 Kartoteka środków trwałych", "AD_INDREORG", tables({103}), true);
    m.add("2 Tabela danych rocznych", "AD_INDREORG", tables({96}), true);
    m.add("3 Tabela dokumentów", "AD_INDREORG", tables({91}), true);
    m.add("4 Tabela odpisów amortyzacyjnych", "AD_INDREORG", tables({92}), true);
    m.add("5 Tabela ubezpieczeń", "AD_INDREORG", tables({93}), true);
    m.add("6 Tabele kodów", "AD_INDREORG", tables({104, 98, 97, 102, 99}), true);
    m.add("7 Tabele inwentaryzacji", "AD_INDREORG", tables({105, 106}), true);
    // Without the plan the document item moves up to number 8.
    if (plan) {
        m.add("8 Tabele planu amortyzacji", "AD_INDREORG", tables({100, 101}), true);
        m.add("9 Dowody księgowe", "AD_INDREORG", tables({94, 95}), true);
    } else {
        m.add("8 Dowody księgowe", "AD_INDREORG", tables({94, 95}), true);
    }
    m.add(
        "A Algorytmy", "AD_INDREORG", [algorithms](bool&, std::string&, int) { algorithms(); }, true);
}

// title is shown in the menu frame; build fills the items on each pass.
struct MenuDef {
    const char* title;
    MenuBuild build;
};

// The keys are the same names the submenu actions carry, so path_to can tell a submenu item by
// checking whether its runs name is a key here.
const std::map<std::string, MenuDef>& menu_defs() {
    static const std::map<std::string, MenuDef> defs = {
        {"STKARTOTEKI", {"Kartoteki dodatkowe", build_kartoteki}},
        {"OKRESOWE", {"OPERACJE OKRESOWE", build_okresowe}},
        {"STADMIN", {"ADMINISTRACJA", build_admin}},
        {"STADMPARSYS", {"PARAMETRY SYSTEMU", build_parsys}},
        {"OPERZB", {"OPERACJE NA ZBIORACH", build_operzb}},
        {"UBEZPAR", {"PARAMETRY UBEZPIECZEŃ", build_ubezpar}},
        {"STWYDRUKI", {"WYDRUKI", build_wydruki}},
        {"STWYDRKST", {"WYDRUKI Z KARTOTEKI ST", build_wydrkst}},
        {"STWYDRMC", {"ZBIORCZE ZESTAWIENIA MIESIĘCZNE", build_wydrmc}},
        {"STWYDRROK", {"ZESTAWIENIA ROCZNE", build_wydrrok}},
        {"STADMKODY", {"Kody systemu", build_kody}},
        {"STADMPOMOC", {"Funkcje pomocy", build_pomoc}},
        {"STDEKR", {"DEKRETY", build_dekr}},
        {"STDOKUMENTY", {"OBSŁUGA DOKUMENTÓW", build_dokumenty}},
        {"AD_IND", {"INDEKSOWANIE TABEL", [](MenuBuilder& m, const MenuPlace&) { build_indreorg(m, "I"); }}},
        {"AD_REORG",
         {"REORGANIZACJA TABEL", [](MenuBuilder& m, const MenuPlace&) { build_indreorg(m, "R"); }}},
    };
    return defs;
}

int run_named(const char* name, int row, int col) {
    // at() throws std::out_of_range for a name that is not in menu_defs.
    const MenuDef& def = menu_defs().at(name);
    return run_menu(def.title, def.build, false, row, col);
}

// Wrappers called by name: the first two arguments are ignored, and each runs its menu at the
// given row and column.
int STKARTOTEKI(bool, int, int row, int col) {
    return run_named("STKARTOTEKI", row, col);
}
int OKRESOWE(bool, int, int row, int col) {
    return run_named("OKRESOWE", row, col);
}
int STADMIN(bool, int, int row, int col) {
    return run_named("STADMIN", row, col);
}
int STADMPARSYS(bool, int, int row, int col) {
    return run_named("STADMPARSYS", row, col);
}
int OPERZB(bool, int, int row, int col) {
    return run_named("OPERZB", row, col);
}
int UBEZPAR(bool, int, int row, int col) {
    return run_named("UBEZPAR", row, col);
}
int STWYDRUKI(bool, int, int row, int col) {
    return run_named("STWYDRUKI", row, col);
}
int STWYDRKST(bool, int, int row, int col) {
    return run_named("STWYDRKST", row, col);
}
int STWYDRMC(bool, int, int row, int col) {
    return run_named("STWYDRMC", row, col);
}
int STWYDRROK(bool, int, int row, int col) {
    return run_named("STWYDRROK", row, col);
}
int STADMKODY(bool, int, int row, int col) {
    return run_named("STADMKODY", row, col);
}
int STADMPOMOC(bool, int, int row, int col) {
    return run_named("STADMPOMOC", row, col);
}
int STDEKR(bool, int, int row, int col) {
    return run_named("STDEKR", row, col);
}
int STDOKUMENTY(bool, int, int row, int col) {
    return run_named("STDOKUMENTY", row, col);
}
int AD_IND(bool, int, int row, int col) {
    return run_named("AD_IND", row, col);
}
int AD_REORG(bool, int, int row, int col) {
    return run_named("AD_REORG", row, col);
}

}  // namespace

void set_set_chooser(SetChooser chooser) {
    // From now on choose_set calls this chooser whenever it tests true, instead of SETDRVRGET.
    set_chooser() = std::move(chooser);
}

bool may_use_module() {
    // The user number is compared with its leading space, as " 0".
    return startup::USER_RIGHT(5) || startup::current_user().number == " 0";
}

void MenuBuilder::add(std::string text, std::string help, MenuAction action, bool rights_rule) {
    // A hidden item keeps its place with empty text, so the positions of the items after it do not
    // shift; path_to skips empty-text items.
    if (rights_rule && !may_use_module()) text.clear();
    items.push_back({std::move(text), std::move(help), std::move(action), {}});
}

void MenuBuilder::add(std::string text, std::string help, NamedAction action, bool rights_rule) {
    add(std::move(text), std::move(help), std::move(action.action), rights_rule);
    // Records the action's name so that menu_path can find this item or descend through it.
    items.back().runs = std::move(action.name);
}

std::vector<MenuItem> build_menu(const std::string& name) {
    MenuBuilder m;
    MenuPlace place;
    if (name == "MENUST") {
        build_main(m, place);
    } else {
        // Any name other than "MENUST" must be a key of menu_defs, or at() throws.
        menu_defs().at(name).build(m, place);
    }
    return std::move(m.items);
}

namespace {

// The item texts from `menu` down to the item running `runs`, depth first; false when none runs it.
bool path_to(const std::string& menu, const std::string& runs, std::vector<std::string>& path) {
    // Every menu is rebuilt for the current user, so items hidden by the rights rule never lie on
    // a path. A user without the rights therefore gets no path, and verification_request falls
    // back to its text without one.
    for (const MenuItem& item : build_menu(menu)) {
        if (item.text.empty() || item.runs.empty()) continue;
        path.push_back(std::string(text::alltrim(item.text)));
        if (item.runs == runs) return true;
        if (menu_defs().count(item.runs) && path_to(item.runs, runs, path)) return true;
        // Backtracking: the text pushed for this item is removed when the target was not found
        // under it.
        path.pop_back();
    }
    return false;
}

}  // namespace

std::string menu_path(const std::string& runs) {
    std::vector<std::string> path;
    if (!path_to("MENUST", runs, path)) return {};
    std::string text;
    // Example: "WERYFIROCZ" gives "A Administracja" > "8 Funkcje pomocy" > "1 Funkcja
    // weryfikacji", each step in double quotes and trimmed.
    for (const std::string& step : path) text += (text.empty() ? "\"" : " > \"") + step + "\"";
    return text;
}

std::string verification_request() {
    const std::string way = menu_path("WERYFIROCZ");
    std::string text = way.empty() ? "Proszę wykonać Funkcję weryfikacji."
                                   : "Proszę wykonać Funkcję weryfikacji:;" + way + ".";
    // A ';' starts a new line in the alert text. The extra line names who may run the function
    // when the current user may not write.
    if (!startup::may_use(startup::kWritingLevel))
        text += ";Może ją wykonać " + startup::who_may(startup::kWritingLevel) + ".";
    return text;
}

int run_menu(const std::string& title, const MenuBuild& build, bool main_menu, int row, int col) {
    // The whole screen is saved once and restored before every redraw and on exit, so each submenu
    // leaves the screen as it found it.
    const term::Region saved = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    Variables::Frame frame;
    // WSK_KON is private to this call's frame and starts true; see the check after the choice.
    Value& wsk_kon = vars().declare_private("WSK_KON", true);
    (void)wsk_kon;
    MenuPlace place{row, col, 0};
    startup::menu_data(place.row, place.col, Value(main_menu ? -1 : 0));
    while (true) {
        // Each pass shows what other stations changed meanwhile: the period in the title, the items that
        // depend on the opening balance's approval.
        notice_other_stations();
        MenuBuilder m;
        build(m, place);
        std::vector<std::string> texts, helps;
        for (const auto& item : m.items) {
            texts.push_back(item.text);
            helps.push_back(item.help);
        }
        term::restore_region(saved);
        if (main_menu) startup::VEKINFO();
        startup::RAMA0(Value(title), Value());
        // Every builder puts its back or end item first, so a choice result below 1, clamped to 1,
        // selects that item.
        startup::check_menu_pos(place.row, place.col, texts);
        place.position =
            std::max(1, screen::vachoice(place.row, place.col, texts, place.position, "", helps));
        Value* flag_var = vars().find("WSK_KON");
        // When WSK_KON holds a logical false after the choice, it is set back to true and the menu
        // is redrawn without running the chosen item.
        if (flag_var && flag_var->is_logical() && !flag_var->logical()) {
            *flag_var = Value(true);
            continue;
        }
        bool exit = false;
        MenuItem& chosen = m.items[place.position - 1];
        // The action gets the exit flag, the item's text and its position; only kBack and the end
        // item set exit in the shown builders.
        if (chosen.action) chosen.action(exit, chosen.text, place.position);
        if (exit) break;
    }
    term::restore_region(saved);
    // The last position is returned, and the next call to this menu does not get it back, since
    // place starts at position 0.
    return place.position;
}

int MENUST(bool main_menu, int, int row, int col) {
    // Only the main menu gets a title, taken from GCFGNSSS; the second argument is ignored.
    return run_menu(main_menu ? startup::GCFGNSSS() : std::string(), build_main, main_menu, row, col);
}

std::string period_status_text(const std::string& period) {
    // Example: "202403" gives "[2024/03]". A period shorter than two characters is used whole for
    // both parts: "7" gives "[7/7]".
    const std::string year = period.substr(0, std::min<size_t>(4, period.size()));
    const std::string month = period.size() >= 2 ? period.substr(period.size() - 2) : period;
    return "[" + year + "/" + month + "]";
}

std::string GETTEXT() {
    const std::string status = period_status_text(param(kStRm).text_or());
    startup::set_holder(startup::Holder::Nssss, status);
    return status;
}

bool USTAWPARA() {
    // The date format is set before anything reads the parameter file or its dates.
    text::date_settings().format = "yyyy.mm.dd";
    // A close killed after saving the period is played back before the period is read.
    tables::recover_and_report(os::to_host(parameter_file()).parent_path());
    os::remove_unfinished_copies(os::to_host(parameter_file()));
    // With no parameter file yet, READPARAM(true) creates one before the cache is loaded from it.
    if (!parameter_file_exists()) READPARAM(true);
    // The cache always comes from this set's file: after a cancelled first use, the defaults.
    STMEM(1, true);
    CONTAINER(6, Value(""));
    CONTAINER(4, Value::make_array({Value(), Value()}));
    // The four insurance parameters are passed from the cache just reloaded, so they belong to the
    // current set.
    call_by_name("KTRUBEZP", param(kStUbezpk), param(kStUbezpki), param(kStUbezps), param(kStUbezpsi));
    return true;
}

void ST() {
    Variables::Frame frame;
    // WSK_KON is declared here too, so it is visible to everything the loop runs, including the
    // set choice and parameter loading.
    vars().declare_private("WSK_KON", true);
    startup::set_holder(startup::Holder::Ns, "DeZIR");
    startup::set_holder(startup::Holder::Nss, "VeK ST");
    startup::set_holder(startup::Holder::Nsss, "Środki Trwałe");
    startup::USER_SYSTEM(startup::kModuleNumber);
    call_by_name("SETMODVE", startup::kModuleVersion);
    call_by_name("SETMODVI", startup::kModuleVersionSuffix);
    // Each pass of the starter leads to a set choice. A failed choice goes back to the starter,
    // except when the installation's tables failed, which ends the program with code 1.
    while (startup::STARTER(Value(startup::kModuleNumber), Value("L"), Value())) {
        if (!choose_set(true, false)) {
            // The installation's own tables could not be opened: the program could not start.
            if (tables::set_choice_tables_failed()) throw startup::ProgramExit{1};
            continue;
        }
        USTAWPARA();
        GETTEXT();
        MENUST(true, -1, 0, 0);
    }
    startup::QUITPROGRAM();
}

namespace {

const char* kBadMode = "Błędny parametr funkcji.";

// A single value is treated as a list of one.
std::vector<Value> as_list(const Value& v) {
    if (v.is_array()) return *v.array();
    return {v};
}

// Any other mode is reported and ignored, leaving the outcome unchanged.
bool mode_ok(const std::string& mode) {
    if (mode == "I" || mode == "R") return true;
    startup::alert(kBadMode);
    return false;
}

}  // namespace

void rebuild_tables(const std::string& mode, const Value& tables, TablesRebuilt& outcome) {
    if (!mode_ok(mode)) return;
    for (const Value& t : as_list(tables)) {
        // An entry that is not a number becomes table 0.
        const int n = static_cast<int>(t.num_or(0));
        bool done = false;
        std::string file;
        if (n == 100 || n == 101) {
            // The plan of the current financial year, under its own file names; a year without a plan has no
            // plan tables to rebuild.
            const Value year(BEGINFIN(param(kStRm).text_or()).substr(0, 4));
            file = call_by_name("PLAN_TABLE_FILE", Value(n), year).text_or();
            // A year with no plan file is skipped and counted neither as done nor as failed, so
            // the summary total can be smaller than the list.
            if (file.empty()) continue;
            done = call_by_name(n == 100 ? "OPENPLAM" : "OPENPLAP", year, Value(mode)).logical_or(false);
        } else {
            done = tables::KORAOPEN(n, {}, mode);
            // A table unknown to the catalogue is still counted, with an empty file name in the
            // failed list.
            if (const auto d = tables::KORAFILE(n)) file = d->dbf;
        }
        // Each table is closed straight after its open, whether or not the open succeeded.
        tables::KORACLOSE(n);
        if (done)
            ++outcome.done;
        else
            outcome.failed.push_back(file);
    }
}

void rebuild_algorithm_tables(const std::string& mode, const Value& names, TablesRebuilt& outcome) {
    if (!mode_ok(mode)) return;
    const std::vector<Value> list = as_list(names);
    for (const Value& name : list) {
        // Only a positive result from VEKOPEN counts as done.
        if (tables::VEKOPEN(name.text_or(), mode) > 0) {
            ++outcome.done;
        } else {
            const auto d = tables::VEKFILE(name.text_or());
            outcome.failed.push_back(d ? d->dbf : name.text_or());
        }
    }
    // The algorithm tables are closed only after the whole list, so all of them stay open while
    // the others are processed.
    for (const Value& name : list) tables::VEKCLOSE(name.text_or());
}

std::string rebuilt_summary(const std::string& mode, const TablesRebuilt& outcome) {
    // Example: 14 done and failures "A.DBF" and "B.DBF" give "Indeksowanie zakończone: 14 z 16
    // zbiorów." followed by the skipped line and "A.DBF, B.DBF".
    const size_t total = static_cast<size_t>(outcome.done) + outcome.failed.size();
    std::string text = std::string(mode == "R" ? "Reorganizacja zakończona" : "Indeksowanie zakończone") + ": " +
                       std::to_string(outcome.done) + " z " + std::to_string(total) + " zbiorów.";
    if (outcome.failed.empty()) return text;
    text += ";Pominięte (zbiór używany lub błąd):";
    // The files a few to a line, so that the box stays within the screen.
    std::string line;
    for (const std::string& file : outcome.failed) {
        // A line is closed, with a trailing comma, once adding ", " and the next file would pass
        // 60 characters. A single longer file name still stands alone on its own line.
        if (!line.empty() && line.size() + 2 + file.size() > 60) {
            text += ";" + line + ",";
            line.clear();
        }
        line += (line.empty() ? "" : ", ") + file;
    }
    return text + ";" + line;
}

void INDREORG(std::string mode, Value tables) {
    // The counts are thrown away; these entry points show no summary of their own.
    TablesRebuilt outcome;
    rebuild_tables(mode, tables, outcome);
}

void VKINDREORG(std::string mode, Value names) {
    TablesRebuilt outcome;
    rebuild_algorithm_tables(mode, names, outcome);
}

void register_asset_menu_functions() {
    register_function("ST", &ST);
    register_function("USTAWPARA", &USTAWPARA);
    register_function("GETTEXT", &GETTEXT);
    register_function("MENUST", &MENUST);
    register_function("INDREORG", &INDREORG);
    register_function("VKINDREORG", &VKINDREORG);
    struct {
        const char* name;
        int (*fn)(bool, int, int, int);
    } menus[] = {{"STKARTOTEKI", STKARTOTEKI}, {"OKRESOWE", OKRESOWE},       {"STADMIN", STADMIN},
                 {"STADMPARSYS", STADMPARSYS}, {"OPERZB", OPERZB},           {"UBEZPAR", UBEZPAR},
                 {"STWYDRUKI", STWYDRUKI},     {"STWYDRKST", STWYDRKST},     {"STWYDRMC", STWYDRMC},
                 {"STWYDRROK", STWYDRROK},     {"STADMKODY", STADMKODY},     {"STADMPOMOC", STADMPOMOC},
                 {"STDEKR", STDEKR},           {"STDOKUMENTY", STDOKUMENTY}, {"AD_IND", AD_IND},
                 {"AD_REORG", AD_REORG}};
    // Each wrapper is registered under the same name as its menu_defs key.
    for (auto& m : menus) register_function(m.name, m.fn);
    // Hooks the register engines and the start-up call by name; this module leaves them empty.
    register_function(
        "VEKSTSTART", +[]() {});
    register_function(
        "LOCALSET", +[]() {});
    register_function(
        "LOCALUNSET", +[]() {});
    register_function(
        "STARTEWID", +[](Value&) {});
    register_function(
        "ENDFUN", +[](Value) {});
}

}  // namespace vk::assets
