// The shell's menus: the menu script read into a tree of items, the levels drawn with the choice menu, and what
// the items run (module programs, commands, the built-in functions).
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/format.h"
#include "startup/alert_by_name.h"
#include "startup/internal/shell_parts.h"
#include "startup/shell.h"
#include "startup/starter.h"
#include "startup/tagged_text.h"
#include "startup/users.h"
#include "startup/windows.h"

namespace vk::startup {

using text::fitted;

namespace {

// Drawn by RAMA0 on the main screen, and put back after an action item has run.
constexpr std::string_view kMainTitle = "Win KORA Ruredivaviro zivoze riziduvazez ezore";
constexpr int kShellModule = 0;

// Codes of the built-in functions.
enum FunctionCode {
    // Kept in MenuItem::code and dispatched by run_function. kDefineMenu has no row in kBuiltIns:
    // only MENU_UZYT adds it, for DEFUSER.
    kEndMenu = 0, kDosShell = 1, kColors = 2, kUser = 3, kPassword = 4, kClock = 5, kStandard = 6, kDefineMenu = 7,
    kReturn = 8, kRegistry = 9, kModules = 10, kMail = 11, kMessages = 12, kModuleInfo = 13
};

// A FUNCTION line matches name against its upper-cased fourth field. label applies when the line
// gives no label. A shell_window_only entry is left out unless IS_SHELL().
struct BuiltIn {
    const char* name;
    int code;
    const char* label;
    bool shell_window_only;
};
constexpr BuiltIn kBuiltIns[] = {
    {"ENDMENU", kEndMenu, "Koniec pracy", false},
    {"DOSSHELL", kDosShell, "Wyjście do DOS", false},
    {"COLORS", kColors, "Ustawianie kolorów", false},
    {"USER", kUser, "Zmiana użytkownika", false},
    {"PASSWORD", kPassword, "Zmiana hasła", false},
    {"CLOCK", kClock, "Ustawianie zegara", true},
    {"STANDARD", kStandard, "Polskie znaki", true},
    {"RETURN", kReturn, "Powrót", false},
    {"REJESTR", kRegistry, "Czyszczenie rejestru", false},
    {"MODULY", kModules, "Otwarte moduły", false},
    {"POCZTA", kMail, "Obsługa poczty", false},
    {"MSGS", kMessages, "Wysłanie wiadomości", false},
    {"MINFO", kModuleInfo, "Informacja o modułach", false},
};

// Other stops the whole script, not only the current level.
enum class LineKind { Submenu, End, Action, Shell, Function, Position, Offset, Comment, Other };

struct MenuState {
    MenuTree tree;
    std::string script;            // program path of the script read last
    // Holds the 1-based choice at each depth. After a rebuild, WYSW_POZIOM replays it to reopen
    // the menu where the user was.
    std::vector<int> path;         // the choices that lead to the level shown
    bool rebuild = false;          // the user changed: the tree is read again and reopened at the path
    bool finished = false;         // the end was confirmed
    bool clock_on = true;          // settings of the terminal's dialogs, kept for the run
    // Four slots, in the order standard_dialog shows and saves them: standard, left ALT, right
    // ALT, screen.
    Value keyboard = Value::make_array({Value(0), Value(false), Value(false), Value(true)});
};

MenuState& menu() {
    // One state for the process. reset_menu replaces it with a fresh one.
    static MenuState s;
    return s;
}

// Splits on every ';' with no quoting, so n semicolons give n + 1 fields. Example:
// "ACTION;Sales;S;3" gives four fields, and an empty line gives one empty field.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    for (char c : line) {
        if (c == ';') {
            out.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    out.push_back(field);
    return out;
}

// A missing field reads as empty text, so short lines keep their defaults.
std::string field(const std::vector<std::string>& f, size_t n) {
    return n < f.size() ? std::string(text::alltrim(f[n])) : std::string();
}

// The value text::val reads from the trimmed field, cut to an int by the cast.
int number_field(const std::vector<std::string>& f, size_t n) {
    return static_cast<int>(text::val(field(f, n)));
}

// True when the trimmed field begins with T in either case, so "T", "t" and "TAK" all count. An
// empty field is false.
bool flag_field(const std::vector<std::string>& f, size_t n) {
    const std::string v = text::upper(field(f, n));
    return !v.empty() && v[0] == 'T';
}

// One trailing CR is removed, so CR LF and LF files read alike. A last line without an end is
// kept, and a final line end adds no empty line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

std::string user_number_3() {
    std::string number(text::alltrim(current_user().number));
    // Pads with zeros on the left to three digits. Example: " 7" becomes "007". Longer numbers are
    // kept whole.
    if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
    return number;
}

std::string user_script() {
    // Example: user number 7 gives install_dir() + "wmenu.scr007.scr".
    return install_dir() + "wmenu.scr" + user_number_3() + ".scr";
}

// Holds references, so the lines, tree and user text must outlive the parser. pos is the index of
// the next line to read.
struct Parser {
    const std::vector<std::string>& lines;
    MenuTree& tree;
    const std::string& user_text;
    size_t pos = 0;
    bool stopped = false;  // a line of no known kind ends the script
};

// Blank lines and lines starting with '#' are comments. Otherwise the kind is the first field,
// matched in any case.
LineKind KONTR_TYPU(const std::string& line) {
    const std::string trimmed(text::alltrim(line));
    if (trimmed.empty() || trimmed[0] == '#') return LineKind::Comment;
    const std::string kind = text::upper(field(fields_of(trimmed), 0));
    if (kind == "SUBMENU") return LineKind::Submenu;
    if (kind == "END") return LineKind::End;
    if (kind == "ACTION") return LineKind::Action;
    if (kind == "SHELL") return LineKind::Shell;
    if (kind == "FUNCTION") return LineKind::Function;
    if (kind == "POSITION") return LineKind::Position;
    if (kind == "OFFSET") return LineKind::Offset;
    return LineKind::Other;
}

void DODAJ_POZ(MenuItem& level, MenuItem item) {
    level.items.push_back(std::move(item));
}

void parse_level(Parser& p, MenuItem& level, bool own_menu);

// pos was advanced past the SUBMENU line, so line holds that line's 1-based number. The nested
// level is read up to its own END.
MenuItem PRZ_SUBMENU(Parser& p, const std::vector<std::string>& f) {
    MenuItem item;
    item.kind = MenuItem::Submenu;
    item.label = field(f, 1);
    item.hot_key = field(f, 2);
    item.module = number_field(f, 3);
    item.description = field(f, 4);
    item.line = static_cast<int>(p.pos);
    parse_level(p, item, false);
    return item;
}

MenuItem PRZ_ACTION(Parser& p, const std::vector<std::string>& f, MenuItem::Kind kind) {
    MenuItem item;
    item.kind = kind;
    item.label = field(f, 1);
    item.hot_key = field(f, 2);
    item.module = number_field(f, 3);
    item.description = field(f, 4);
    item.line = static_cast<int>(p.pos);
    // The line after ACTION or SHELL is always taken as its second line, whatever it holds. At the
    // script's end, directory, command and the three flags keep their defaults.
    if (p.pos < p.lines.size()) {
        const std::vector<std::string> second = fields_of(p.lines[p.pos++]);
        item.directory = field(second, 0);
        item.command = field(second, 1);
        item.keep_settings = flag_field(second, 2);
        item.clear_screen = flag_field(second, 3);
        item.wait_key = flag_field(second, 4);
    }
    return item;
}

// The user's own script is parsed with own_menu set, so its FUNCTION lines are skipped. Its
// POSITION and OFFSET lines go to a throwaway tree and cannot move the main menu.
void MENU_UZYT(Parser& p, MenuItem& level, const std::string& label, bool define) {
    MenuItem item;
    item.kind = MenuItem::Submenu;
    item.label = label.empty() ? "Menu użytkownika" : label;
    item.line = static_cast<int>(p.pos);
    const std::vector<std::string> own = lines_of(p.user_text);
    MenuTree ignored;
    const std::string none;
    Parser inner{own, ignored, none};
    parse_level(inner, item, true);
    // DEFUSER appends the editor item, so this submenu keeps an item even when the user's script
    // is empty, and PRZESZUKAJ does not drop it.
    if (define) {
        MenuItem editor;
        editor.kind = MenuItem::Function;
        editor.code = kDefineMenu;
        editor.label = "--- DEFINIOWANIE MENU ---";
        editor.line = item.line;
        DODAJ_POZ(item, std::move(editor));
    }
    DODAJ_POZ(level, std::move(item));
}

void PRZ_FUNC(Parser& p, MenuItem& level, const std::vector<std::string>& f) {
    // The function's name is the fourth field, matched in upper case.
    const std::string name = text::upper(field(f, 3));
    if (name == "USERMENU" || name == "DEFUSER") {
        MENU_UZYT(p, level, field(f, 1), name == "DEFUSER");
        return;
    }
    for (const BuiltIn& b : kBuiltIns) {
        if (name != b.name) continue;
        if (b.shell_window_only && !IS_SHELL()) return;
        MenuItem item;
        item.kind = MenuItem::Function;
        item.code = b.code;
        item.label = field(f, 1).empty() ? std::string(b.label) : field(f, 1);
        item.hot_key = field(f, 2);
        item.line = static_cast<int>(p.pos);
        DODAJ_POZ(level, std::move(item));
        return;
    }
    // Any other name adds nothing.
}

void POZYC_MENU(MenuTree& tree, const std::vector<std::string>& f) {
    // When several POSITION lines appear, the last one wins. OFFSET works the same way.
    tree.row = number_field(f, 1);
    tree.col = number_field(f, 2);
}

void OFFS_MENU(MenuTree& tree, const std::vector<std::string>& f) {
    tree.row_offset = number_field(f, 1);
    tree.col_offset = number_field(f, 2);
}

// Reads the items of one level up to its END (the main level: to the end of the script).
void parse_level(Parser& p, MenuItem& level, bool own_menu) {
    // A line of kind Other sets stopped and returns. Every enclosing level then ends too, since
    // each loop tests stopped.
    while (!p.stopped && p.pos < p.lines.size()) {
        const std::string& line = p.lines[p.pos++];
        const std::vector<std::string> f = fields_of(std::string(text::alltrim(line)));
        switch (KONTR_TYPU(line)) {
            case LineKind::Comment: break;
            // An END at the main level also returns, so the lines after it are ignored. A submenu
            // without END runs to the end of the script.
            case LineKind::End: return;
            case LineKind::Submenu: DODAJ_POZ(level, PRZ_SUBMENU(p, f)); break;
            case LineKind::Action: DODAJ_POZ(level, PRZ_ACTION(p, f, MenuItem::Action)); break;
            case LineKind::Shell: DODAJ_POZ(level, PRZ_ACTION(p, f, MenuItem::Shell)); break;
            case LineKind::Function:
                if (!own_menu) PRZ_FUNC(p, level, f);
                break;
            case LineKind::Position: POZYC_MENU(p.tree, f); break;
            case LineKind::Offset: OFFS_MENU(p.tree, f); break;
            case LineKind::Other: p.stopped = true; return;
        }
    }
}

std::string read_script_text(const std::string& program_path, bool& found) {
    std::string text;
    // found is true only when read_file returns 0. The text is taken as read, with no conversion.
    found = os::read_file(program_path, text) == 0;
    return text;
}

}  // namespace

bool parse_menu_script(const std::string& host_text, MenuTree& out, const std::string& user_script_text) {
    // Starts from an empty tree, so nothing from an earlier parse remains. A script that stops
    // early still gives true, with the items read so far.
    out = MenuTree{};
    out.root.kind = MenuItem::Submenu;
    const std::vector<std::string> lines = lines_of(host_text);
    Parser p{lines, out, user_script_text};
    parse_level(p, out.root, false);
    return true;
}

void PRZESZUKAJ(MenuItem& level) {
    std::vector<MenuItem> kept;
    for (MenuItem& item : level.items) {
        // Module 0 is no module: such items stay for everybody.
        if (item.module > 0 && rights_level(current_user().rights, item.module) == 6) continue;
        if (item.kind == MenuItem::Submenu) {
            PRZESZUKAJ(item);
            // A submenu that lost all its items is dropped as well, so no empty level can be
            // opened.
            if (item.items.empty()) continue;
        }
        kept.push_back(std::move(item));
    }
    level.items = std::move(kept);
}

MenuTree& menu_tree() {
    return menu().tree;
}

namespace {

// Depth-first: each submenu row is followed by its children and then an END row of blanks and
// zeros.
void flat_rows(const MenuItem& level, Value& rows) {
    for (const MenuItem& item : level.items) {
        static const char* kKinds[] = {"SUBMENU", "ACTION", "SHELL", "FUNCTION"};
        std::string kind = kKinds[item.kind];
        // Cut or padded to 5: "SUBMENU" becomes "SUBME", "FUNCTION" becomes "FUNCT" and "SHELL"
        // stays. The END row becomes "END" plus two blanks.
        kind.resize(5, ' ');
        // Three letters T or F, in the order keep_settings, clear_screen, wait_key. Example:
        // "FTF".
        const std::string flags = std::string(item.keep_settings ? "T" : "F") + (item.clear_screen ? "T" : "F") +
                                  (item.wait_key ? "T" : "F");
        rows.push(Value::make_array({Value(kind), Value(item.label), Value(item.hot_key), Value(item.module),
                                     Value(item.description), Value(item.directory), Value(item.code),
                                     Value(item.command), Value(flags)}));
        if (item.kind == MenuItem::Submenu) {
            flat_rows(item, rows);
            std::string end = "END";
            end.resize(5, ' ');
            rows.push(Value::make_array({Value(end), Value(""), Value(""), Value(0), Value(""), Value(""), Value(0),
                                         Value(""), Value("")}));
        }
    }
}

}  // namespace

// The script parsed into flat rows of nine fields: kind (5 wide), label, hot key, module number, description,
// work directory, function code, command, the three flags.
Value STRUCTMENU(const MenuTree& tree) {
    Value rows = Value::make_array();
    flat_rows(tree.root, rows);
    return rows;
}

bool MAKE_MENU(const Value& script_value, bool rebuild, Value& rows) {
    MenuState& s = menu();
    // An empty or non-text argument falls back to the script read last. With no earlier script
    // either, wmenu.scr in the install directory is used.
    std::string script = script_value.is_text() && !script_value.text().empty() ? script_value.text() : s.script;
    if (script.empty()) {
        script = install_dir() + "wmenu.scr";
        // The current directory's copy is used only when the install directory has none but the
        // current one does.
        if (!std::filesystem::exists(os::to_host(script)) && std::filesystem::exists(os::to_host("wmenu.scr")))
            script = os::current_dir() + "\\wmenu.scr";
    }
    (void)rebuild;
    bool found = false;
    const std::string text = read_script_text(script, found);
    if (!found) {
        alert("Brak skryptu zawierjącego menu (" + script + ").; Dalsza praca nie jest możliwa.");
        return false;
    }
    // Remembered before parsing, so the rebuild in START_MENU reads the same script again.
    s.script = script;
    bool own_found = false;
    // A missing own script reads as empty text, which gives the user menu no items.
    const std::string own = read_script_text(user_script(), own_found);
    MenuTree tree;
    parse_menu_script(text, tree, own);
    // With an array given, rows of the unfiltered tree are added to it and the shown tree is left
    // unchanged. Otherwise the filtered tree replaces it.
    if (rows.is_array()) {
        Value flat = STRUCTMENU(tree);
        for (const Value& row : *flat.array()) rows.push(row);
        return true;
    }
    PRZESZUKAJ(tree.root);
    s.tree = std::move(tree);
    return true;
}

namespace {

// Example: hot key "Ab" and label "Sales" give "A Sales". An item without a key gets a blank in
// that place, so every label of the level lines up.
std::string shown_label(const MenuItem& item, bool with_keys) {
    if (!with_keys) return item.label;
    std::string key = item.hot_key.substr(0, 1);
    if (key.empty()) key = " ";
    return key + " " + item.label;
}

bool menu_has_keys(const MenuItem& level) {
    for (const MenuItem& i : level.items)
        if (!i.hot_key.empty()) return true;
    return false;
}

}  // namespace

// Pulls a box of the items inside the screen.
void POZYCJA(int& row, int& col, const std::vector<std::string>& items) {
    size_t longest = 0;
    for (const auto& i : items) longest = std::max(longest, i.size());
    // Keeps a box of n items plus two frame rows inside the screen. Example: 10 items allow a row
    // of at most kRows - 13. Neither row nor column goes below 0.
    row = std::max(0, std::min(row, (term::kRows - 1) - (static_cast<int>(items.size()) + 2)));
    col = std::max(0, std::min(col, (term::kCols - 1) - (static_cast<int>(longest) + 2)));
}

void INFOMENU() {
    std::vector<Value> lines = {Value("Win KORA"), Value("Zintegrowany pakiet"), Value("zarządzania firmą"),
                                Value(std::string(24, '\xC4')),
                                Value(USER_NAME() + " (" + std::string(text::alltrim(USER_STR())) + ")")};
    call_if_registered("INFO", Value::make_array(lines), 46, 15, 30, 0);
}

bool PYT_KONIEC() {
    // Ending is refused while any module window is active. The answer "Tak" (1) confirms.
    const std::string running = ISACTIVEWINDOW();
    if (!running.empty()) {
        alert("Trwa praca w następujących modułach:;" + running);
        return false;
    }
    if (alert("Zakończyć pracę?", {"Tak", "Nie"}) != 1) return false;
    REGCLEARLOGGEDUSER(Value(USER_IDENT()), Value(USER_SYSTEM()));
    const CurrentUser& u = current_user();
    // Releases the user's record lock only when the table is open and a record is known.
    if (users_area() != 0 && u.recno > 0) {
        dbf::AreaScope scope(users_area());
        dbf::unlock_record(static_cast<uint32_t>(u.recno));
    }
    return true;
}

bool ZMIANA_UZYTK() {
    const std::string running = ISACTIVEWINDOW();
    if (!running.empty()) {
        alert("Nie można zmienić uzytkownika,;trwa praca w następujących modułach:;" + running);
        return false;
    }
    const std::string old = USER_IDENT();
    // The login runs with rights checking skipped.
    if (!login(true, USER_SYSTEM())) return false;
    // The logged-user registration is redone only when the identifier changed.
    if (USER_IDENT() != old) {
        REGCLEARLOGGEDUSER(Value(old), Value(USER_SYSTEM()));
        SETLOGGEDTIME();
        REGADDUSER(Value(to_tagged(current_user().to_value())));
        REGADDLOGGEDUSER(USER_IDENT(), USER_SYSTEM());
    }
    // Set even when the same user logged in again, so the menu is read and filtered again for that
    // user's rights.
    menu().rebuild = true;
    return true;
}

namespace {

// The user's login shell: the one the user database names, else $SHELL, else the system's.
std::string login_shell() {
    // Uses the user database's shell when it gives a non-empty one, then a non-empty $SHELL, then
    // /bin/sh.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_shell && *pw->pw_shell) return pw->pw_shell;
    if (const char* shell = std::getenv("SHELL"); shell && *shell) return shell;
    return "/bin/sh";
}

}  // namespace

// Runs a console command of the menu: no shell between, in the item's directory.
bool SHELL(const MenuItem& item, bool wait) {
    // A directory that does not exist is refused before anything runs. An empty directory means
    // the current one.
    if (!item.directory.empty() && !std::filesystem::is_directory(os::to_host(item.directory))) {
        alert("Nieudana zmiana katalogu");
        return false;
    }
    const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    if (item.clear_screen) {
        // The screen is cleared in W/N, and the earlier colour is set again right after.
        const std::string previous = term::set_color("W/N");
        term::clear();
        term::set_color(previous);
    }
    // The wait comes from the caller (Shift at the choice) or from the item's own flag.
    const int pid = run_foreground(split_command(item.command), item.directory, "", false, nullptr, {},
                                   wait || item.wait_key);
    term::restore_region(screen);
    // Only a start failure gives false. A program that exits with an error still counts as run.
    if (pid < 0) alert("Błąd wywołania programu: " + item.label + "(" + item.command + ")");
    return pid >= 0;
}

void WYK_AKCJI(const MenuItem& item, bool wait) {
    // Action items under the shell window go through SETPROGRAM, with the title changed around the
    // start. Shell items, and any item outside the shell window, run through SHELL.
    if (item.kind == MenuItem::Action && IS_SHELL()) {
        const std::vector<std::string> words = split_command(item.command);
        RAMA0(Value("Trwa uruchamianie programu " + (words.empty() ? std::string() : words[0])), Value());
        SETPROGRAM(item);
        RAMA0(Value(std::string(kMainTitle)), Value());
        if (wait) wait_after_command();
        return;
    }
    SHELL(item, wait);
}

void SHOWINFOVERS() {
    std::vector<std::string> rows;
    std::function<void(const MenuItem&)> walk = [&](const MenuItem& level) {
        for (const MenuItem& item : level.items) {
            if (item.kind == MenuItem::Submenu) walk(item);
            if (item.kind != MenuItem::Action) continue;
            const std::vector<std::string> words = split_command(item.command);
            if (words.empty()) continue;
            const std::string program = words[0];
            // Program text containing a backslash is converted to a host path. Other text is
            // checked as it stands, and programs not found are left out.
            const std::filesystem::path host = program.find('\\') != std::string::npos ? os::to_host(program)
                                                                                          : std::filesystem::path(program);
            if (!std::filesystem::exists(host)) continue;
            Value info = FILEVERSINFO(Value::make_array({Value("FileDescription"), Value("FileVersion")}), Value(),
                                      Value(program));
            auto item_of = [&](size_t n) {
                // Results are numbered from 1. An empty or missing one shows "Brak danych".
                const std::string t = info.is_array() && info.size() >= n ? trimmed(info.at(n)) : std::string();
                return t.empty() ? std::string("Brak danych") : t;
            };
            std::string name = os::program_name(host.filename().string());
            // Keeps the last 17 characters after "...", so long names are 20 wide. Example: a
            // 25-character name shows "..." and its characters 9 to 25.
            if (name.size() > 20) name = "..." + name.substr(name.size() - 17);
            // fitted pads or cuts, and the substr holds the description column at 40 wide.
            rows.push_back(fitted(name, 20) + " " + fitted(item_of(1), 40).substr(0, 40) + " " + item_of(2));
        }
    };
    walk(menu().tree.root);
    std::string shown = "Wersje modułów;" + fitted("Program", 20) + " " + fitted("Opis", 40) + " Wersja";
    for (const std::string& r : rows) shown += ";" + r;
    alert(shown);
}

namespace {

void clock_dialog() {
    auto on = std::make_shared<Value>(menu().clock_on);
    Value fields = Value::make_array();
    fields.push(label_field(" Zegar włączony", 1, 4));
    fields.push(check_box(on, 1, 0));
    // Stored only when the form is accepted, and only for this run.
    if (alert_form("Ustawienie zegara", fields) == 1) menu().clock_on = on->logical_or(false);
}

void standard_dialog() {
    Value& k = menu().keyboard;
    // The four settings are read from slots 1 to 4 and written back in the same order, only when
    // the form is accepted.
    auto standard = std::make_shared<Value>(k.at(1));
    auto left = std::make_shared<Value>(k.at(2)), right = std::make_shared<Value>(k.at(3));
    auto screen = std::make_shared<Value>(k.at(4));
    Value fields = Value::make_array();
    fields.push(alert_get(standard, {.row = 1, .picture = "9", .prompt = "Standard ",
                                     .description = " (Bez obsługi 0, Latin 2 3)"}));
    fields.push(check_box(left, 2, 0));
    fields.push(label_field(" Polskie znaki z lewym ALT", 2, 4));
    fields.push(check_box(right, 3, 0));
    fields.push(label_field(" Polskie znaki z prawym ALT", 3, 4));
    fields.push(check_box(screen, 4, 0));
    fields.push(label_field(" Obsługa ekranu", 4, 4));
    if (alert_form("Standard klawiatury i ekranu", fields) != 1) return;
    k = Value::make_array({*standard, *left, *right, *screen});
}

}  // namespace

void REGCLEAR() {
    // All three choices start off, and each one chosen clears its part independently of the
    // others.
    auto printers = std::make_shared<Value>(false), sessions = std::make_shared<Value>(false),
         windows = std::make_shared<Value>(false);
    Value fields = Value::make_array();
    fields.push(check_box(printers, 1, 0));
    fields.push(label_field(" Usunięcie informacji o zainstalowanych drukarkach", 1, 4));
    fields.push(check_box(sessions, 2, 0));
    fields.push(label_field(" Usunięcie informacji o niepoprawnie zakończonych sesjach Win KORA", 2, 4));
    fields.push(check_box(windows, 3, 0));
    fields.push(label_field(" Usunięcie informacji o pozycjach i wymiarach okien modułów", 3, 4));
    if (alert_form("Czyszczenie rejestru", fields) != 1) return;
    const std::string root = "HKCU\\Software\\ZIVIZED\\";
    if (printers->logical_or(false)) {
        os::reg::delete_key(os::reg::Hive::CurrentUser, "Software\\ZIVIZED\\PRINTERS", true);
        alert("Usunięto informacje o drukarkach.");
    }
    if (sessions->logical_or(false)) {
        const int count = WIN_REGCLEARKORAKEY(root, GETINSTANCEFLAG(), "SHELL");
        // text::str gives count three wide. Example: 5 gives "  5".
        alert(count > 0 ? "Usunięto informacje o " + text::str(count, 3, 0) + " niepoprawnie zakończonych sesjach Win KORA."
                        : std::string("Nie usunięto informacji o niepoprawnie zakończonych sesjach Win KORA."));
    }
    if (windows->logical_or(false)) {
        os::reg::delete_key(os::reg::Hive::CurrentUser, "Software\\ZIVIZED\\WINDOWS", true);
        alert("Usunięto informacje o pozycjach i wymiarach okien modułów.");
    }
}

namespace {

void define_user_menu() {
    // The editor's list: one entry of 11 slots per item of the user's own script, and the closing entry.
    bool found = false;
    const std::string own = read_script_text(user_script(), found);
    // Parsed the way MENU_UZYT parses it: FUNCTION lines are skipped and POSITION and OFFSET lines
    // go to a throwaway tree.
    MenuTree tree;
    const std::vector<std::string> lines = lines_of(own);
    const std::string none;
    Parser p{lines, tree, none};
    MenuItem level;
    parse_level(p, level, true);
    Value list = Value::make_array();
    for (const MenuItem& i : level.items) {
        // Slot 1 is 2 for an action and 3 for any other item. The item's three flags go to slots 8
        // to 10.
        list.push(Value::make_array({Value(i.kind == MenuItem::Action ? 2 : 3), Value(0), Value(i.label),
                                     Value(i.hot_key), Value(""), Value(i.directory), Value(i.command),
                                     Value(i.keep_settings), Value(i.clear_screen), Value(i.wait_key), Value(0)}));
    }
    list.push(Value::make_array({Value(0), Value(0), Value("Powrót"), Value(""), Value(""), Value(""), Value(""),
                                 Value(false), Value(false), Value(false), Value(0)}));
    call_if_registered("DEF_MENU", list, user_script());
    // Marks the menu for rebuilding so the edited script is read again, and returning true closes
    // the level.
    menu().rebuild = true;
}

// Runs a built-in function; true when the level is to close.
bool run_function(const MenuItem& item) {
    switch (item.code) {
        // Sets finished only when the end was confirmed, so a refusal keeps the level open.
        case kEndMenu: menu().finished = PYT_KONIEC(); return menu().finished;
        case kDosShell: {
            const std::string program = login_shell();
            const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
            // The login shell gets no arguments and the current directory. The notice is written
            // on the terminal before it starts.
            run_foreground({program}, "", "", false, nullptr,
                           "Aby powrócić do programu napisz EXIT i naciśnij ENTER");
            term::restore_region(screen);
            return false;
        }
        case kColors: call_if_registered("KOLOR"); return false;
        // A successful change of user closes the level, and the rebuild flag set inside reopens
        // the menu at the path.
        case kUser: return ZMIANA_UZYTK();
        case kPassword: USTHASLO(); return false;
        case kClock: clock_dialog(); return false;
        case kStandard: standard_dialog(); return false;
        case kDefineMenu: define_user_menu(); return true;
        case kReturn: return true;
        case kRegistry: REGCLEAR(); return false;
        case kModules: DISPMOD(); return false;
        case kMail: call_if_registered("KORAPARSMAIL"); return false;
        case kMessages: SENDMSGTOUSERS(Value()); return false;
        case kModuleInfo: SHOWINFOVERS(); return false;
        default: return false;
    }
}

}  // namespace

// Shows one level and runs what is chosen until it is left (Esc, RETURN) or the work ends.
void WYSW_POZIOM(const MenuItem& level, int row, int col, size_t depth) {
    MenuState& s = menu();
    const MenuTree& tree = s.tree;
    const bool with_keys = menu_has_keys(level);
    std::vector<std::string> labels;
    for (const MenuItem& i : level.items) labels.push_back(shown_label(i, with_keys));
    POZYCJA(row, col, labels);
    Value items = Value::make_array();
    for (const std::string& l : labels) items.push(Value(l));
    // The labels are built once per call. The loop ends when the work ends or a rebuild is asked,
    // and every level then returns.
    while (!s.finished && !s.rebuild) {
        WININTERVAL();
        int choice = 0;
        // Example: with path {2,3}, the level at depth 0 replays choice 2 without a menu. The
        // level at depth 1 shows VACHOICE with item 3 highlighted.
        const bool reopen = depth + 1 < s.path.size();
        const int current = depth < s.path.size() ? s.path[depth] : 1;
        if (reopen) {
            choice = current;
        } else {
            choice = int_of(call_by_name("VACHOICE", row, col, items, current));
        }
        if (choice <= 0 || choice > static_cast<int>(level.items.size())) {
            if (reopen) {  // the rebuilt menu has no such item any more
                s.path.resize(depth);
                continue;
            }
            // At the main level, Esc asks whether to end. At deeper levels, it trims the path and
            // returns to the parent.
            if (depth == 0) {
                s.finished = PYT_KONIEC();
                continue;
            }
            if (s.path.size() > depth) s.path.resize(depth);
            return;
        }
        // Shift held at the choice makes WYK_AKCJI wait for a key after the program.
        const bool shift = (term::last_event().mods & term::kShift) != 0;
        s.path.resize(depth + 1);
        s.path[depth] = choice;
        const MenuItem& item = level.items[static_cast<size_t>(choice - 1)];
        switch (item.kind) {
            case MenuItem::Submenu:
                // The submenu opens beside the chosen item. Example: row 3, choice 2 and
                // row_offset 1 give row 5.
                WYSW_POZIOM(item, row + choice + tree.row_offset - 1, col + tree.col_offset, depth + 1);
                break;
            case MenuItem::Action:
            case MenuItem::Shell: WYK_AKCJI(item, shift); break;
            case MenuItem::Function:
                // A function that closes its level does so only below the main level. At depth 0,
                // RETURN keeps the main level shown.
                if (run_function(item) && depth > 0 && !s.finished && !s.rebuild) {
                    s.path.resize(depth);
                    return;
                }
                break;
        }
    }
}

bool START_MENU() {
    MenuState& s = menu();
    s.finished = false;
    while (!s.finished) {
        // Cleared on each pass, so one rebuild request causes one re-read of the menu.
        s.rebuild = false;
        term::clear();
        RAMA0(Value(std::string(kMainTitle)), Value());
        INFOMENU();
        const MenuTree& tree = s.tree;
        // A negative position from the script falls back to row 3, column 2.
        WYSW_POZIOM(tree.root, tree.row >= 0 ? tree.row : 3, tree.col >= 0 ? tree.col : 2, 0);
        if (s.rebuild) {
            Value none;
            // Re-reads the script read last and filters it for the current user. The path is kept,
            // so the next pass reopens where the user was. If the script has vanished, the result
            // is false.
            if (!MAKE_MENU(Value(s.script), true, none)) return false;
        }
    }
    return true;
}

void reset_menu() {
    menu() = MenuState{};
}

void register_menu_functions() {
    registry().add("MAKE_MENU", [](Args args) -> Value {
        // A third argument is passed on as the rows to fill. Without one, rows stays NIL and the
        // shown menu is rebuilt.
        Value rows = args.size() > 2 ? args[2] : Value();
        return Value(MAKE_MENU(arg(args, 0), arg(args, 1).logical_or(false), rows));
    });
    register_function("START_MENU", &START_MENU);
    register_function("INFOMENU", &INFOMENU);
    register_function("PYT_KONIEC", &PYT_KONIEC);
    register_function("ZMIANA_UZYTK", &ZMIANA_UZYTK);
    register_function("SHOWINFOVERS", &SHOWINFOVERS);
    register_function("REGCLEAR", &REGCLEAR);
}

}  // namespace vk::startup
