// The module's entry procedure and its menu tree.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::assets {

// Where a running menu stands: its place on the screen and the position chosen last.
struct MenuPlace {
    int row = 0;
    int col = 0;
    int position = 0;
};

// An item's action: exit flag, item text and position, all by reference.
using MenuAction = std::function<void(bool& exit, std::string& text, int position)>;

struct MenuItem {
    std::string text;  // empty: not offered (the rights rule blanked it)
    std::string help;
    MenuAction action;
    // The name of what the item runs: the function it calls or the menu it opens; empty where none is given.
    std::string runs;
};

// An action with the name of the function it calls or the menu it opens.
struct NamedAction {
    std::string name;
    MenuAction action;
};

struct MenuBuilder {
    std::vector<MenuItem> items;
    // Appends an item; with the rights rule, a user without rights to the module gets it blanked.
    void add(std::string text, std::string help, MenuAction action, bool rights_rule);
    void add(std::string text, std::string help, NamedAction action, bool rights_rule);
};

// True when the user may use items that carry the rights rule: rights level 0-5 for the module, or the
// administrator.
bool may_use_module();

using MenuBuild = std::function<void(MenuBuilder&, const MenuPlace&)>;

// Runs one menu until an action sets the exit flag; the builder runs afresh on every pass. Returns the
// position chosen last.
int run_menu(const std::string& title, const MenuBuild& build, bool main_menu, int row, int col);

// The items of a menu as one pass builds them (for tests and the by-name menus): "MENUST" for the main menu,
// or a submenu by the name an item's `runs` gives.
std::vector<MenuItem> build_menu(const std::string& name);

// The way from the main menu to the item that runs the function (or opens the menu) `runs`, as the menus now
// show it: "A Administracja" > "8 Funkcje pomocy" > "1 Funkcja weryfikacji"; empty when none offers it.
std::string menu_path(const std::string& runs);

// The request to run the verification of the yearly data, with its way through the menus and, when the user
// may not run it, who may.
std::string verification_request();

struct PeriodicFlags {
    bool opening_approved = false;  // ST_BO
    bool cancel_blocked = false;    // ST_BLANUL
    std::string frequency = "M";    // ST_CZODPIS
    bool plan = true;               // ST_DOKAMPL
};

// "[yyyy/mm]" of a processing period.
std::string period_status_text(const std::string& period);

// The choice of branch and data set for the module's data ("ST_DAT"): at the start (the last choice when it is
// today's) and from the main menu (asking). True when a set became current. The set choice of the installation
// by default; tests put their own in its place (an empty chooser puts the default back).
using SetChooser = std::function<bool(bool use_last, bool quiet)>;
void set_set_chooser(SetChooser chooser);

int MENUST(bool main_menu, int parent, int row, int col);
[[noreturn]] void ST();
bool USTAWPARA();
std::string GETTEXT();
void INDREORG(std::string mode, Value tables);
void VKINDREORG(std::string mode, Value names);
// What a run over several tables did: how many were rebuilt, and the files of those that were not (the open
// said why).
struct TablesRebuilt {
    int done = 0;
    std::vector<std::string> failed;
};
// INDREORG and VKINDREORG counting into `outcome`.
void rebuild_tables(const std::string& mode, const Value& tables, TablesRebuilt& outcome);
void rebuild_algorithm_tables(const std::string& mode, const Value& names, TablesRebuilt& outcome);
// The closing word of "Wszystkie": how many tables were reorganised (mode "R") or indexed, and which were not.
std::string rebuilt_summary(const std::string& mode, const TablesRebuilt& outcome);

void register_asset_menu_functions();

}  // namespace vk::assets
