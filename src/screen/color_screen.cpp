// The colour settings screen and the colour picker.
#include <array>

#include "platform/calls/adapt.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/dialog.h"
#include "screen/frames.h"
#include "screen/help_entry.h"
#include "startup/starter.h"

namespace vk::screen {

namespace {

// The colour menu: its labels and help identifiers, and the role (0-based slot) each position sets.
struct MenuRole {
    const char* label;
    const char* help;
    int slot;
};
// Menu positions 1 to 8 are not in slot order: position 5 ("Aktywne menu") sets slot 6, and
// position 7 ("Tekst komunikatów") sets slot 4.
constexpr std::array<MenuRole, 8> kMenu = {{{"Tekst normalny", "__C_NORMAL", 0},
                                            {"Tekst podświetlony", "__C_ENHANC", 1},
                                            {"Aktualne pole danych", "__C_GETACT", 2},
                                            {"Pozostałe pola danych", "__C_GETPAS", 3},
                                            {"Aktywne menu", "__C_MENUAC", 6},
                                            {"Nieaktywne menu", "__C_MENUPA", 7},
                                            {"Tekst komunikatów", "__C_COMENT", 4},
                                            {"Tekst podpowiedzi", "__C_HELP", 5}}};

// Even indices hold a dark colour and the next odd index holds its "+" variant. kNames uses the
// same indices, and backgrounds() relies on this pairing.
constexpr std::array<const char*, 16> kForegrounds = {"N", "N+", "B",  "B+",  "G",  "G+",  "BG", "BG+",
                                                      "R", "R+", "RB", "RB+", "GR", "GR+", "W",  "W+"};
constexpr std::array<const char*, 16> kNames = {"czarny",   "szary",          "niebieski", "jasno-niebieski",
                                                "zielony",  "jasno-zielony",  "morski",    "jasno-morski",
                                                "czerwony", "jasno-czerwony", "fioletowy", "jasno-fioletowy",
                                                "brązowy",  "żółty",          "biały",     "jasno-biały"};

// With blinking off "*" gives a bright background, so the picker offers 16 backgrounds.
bool& blinking() {
    // Starts on. KOLOR and RUNCOLORS switch it off before the picker opens, and SETBLINK sets it
    // from scripts.
    static bool on = true;
    return on;
}

struct Backgrounds {
    std::vector<std::string> codes, names;
};

// Walks the pairs and takes each bright code without its trailing "+". For i = 0, "N+" gives "N",
// named kNames[0], and with blinking off "N*" follows, named kNames[1]. That gives 8 backgrounds
// with blinking on, or 16 interleaved dark/bright ones with it off.
Backgrounds backgrounds() {
    Backgrounds b;
    for (size_t i = 0; i < kForegrounds.size(); i += 2) {
        const std::string base = kForegrounds[i + 1];
        const std::string code = base.substr(0, base.size() - 1);
        b.codes.push_back(code);
        b.names.push_back(kNames[i]);
        if (!blinking()) {
            b.codes.push_back(code + "*");
            b.names.push_back(kNames[i + 1]);
        }
    }
    return b;
}

// Used to turn a menu label into the picker's title.
std::string no_blanks(std::string text) {
    std::string out;
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

// Picks a role's colour and reports whether it changed.
bool pick_role(int position) {
    // position is the 1-based menu position. The role string is edited in place and the variables
    // are rebuilt at once, so the rest of the screen follows the pick. On Esc, mycolor returns the
    // role unchanged, so changed is false.
    const MenuRole& m = kMenu[position - 1];
    std::string& role = roles()[m.slot];
    const std::string chosen = mycolor(3, 0, role, no_blanks(m.label));
    const bool changed = chosen != role;
    role = chosen;
    build_color_variables();
    return changed;
}

// Asks whether to save changed roles; false when the question was left with Esc.
bool offer_save(const ColorRoles& before) {
    // Answer 0 means Esc, and KOLOR then stays in its menu. "Tak" writes the file and restores the
    // snapshot when the write fails. "Nie" keeps the changed roles for the run without writing
    // them.
    const int answer = alert_buttons("Zapisać zmienioną definicję kolorów ?", {{"Tak", {}}, {"Nie", {}}});
    if (answer == 0) return false;
    if (answer == 1 && !write_color_file()) {
        alert_message("Błąd zapisu zbioru COLOR.CFG;;Definicje kolorów nie zostały zapisane !");
        roles() = before;
    }
    return true;
}

}  // namespace

// The snapshot is taken before UST_KOLORC reloads COLOR.CFG. Blinking goes off so the picker
// offers 16 backgrounds.
void KOLOR() {
    const ColorRoles before = roles();
    blinking() = false;
    RAMA(Value());
    UST_KOLORC();
    int choice = 1;
    std::vector<AlertItem> labels;
    AlertOptions options;
    for (const auto& m : kMenu) {
        labels.push_back({m.label, {}});
        options.help_ids.push_back(m.help);
    }
    // Each pass redraws the title frame and the menu. choice remembers the last position, so the
    // menu reopens on it.
    while (true) {
        term::set_color(color_var("C_S"));
        startup::RAMA0(Value("USTAWIANIE KOLORÓW"), Value());
        const int chosen = alert_choice("Wybierz", labels, choice, options);
        if (chosen > 0) {
            choice = chosen;
            pick_role(chosen);
            continue;
        }
        // Esc leaves only when no role differs from the snapshot, or when the save question was
        // answered rather than escaped.
        if (roles() == before || offer_save(before)) break;
    }
    // Rebuilt after leaving so the variables match roles() even when a failed write put the
    // snapshot back.
    build_color_variables();
}

namespace {

// The role arrives as text and is turned into a number. For example "5" opens the picker for
// "Aktywne menu" (slot 6); values outside 1..8 do nothing. Saving is offered only when the pick
// changed the role.
void RUNCOLORS(std::string role) {
    const int position = static_cast<int>(text::val(role));
    if (position < 1 || position > 8) return;
    const ColorRoles before = roles();
    blinking() = false;
    RAMA(Value());
    UST_KOLORC();
    if (pick_role(position)) offer_save(before);
    build_color_variables();
}

Value MYCOLOR(int top, int left, std::string colour, std::string title) {
    return Value(mycolor(top, left, colour, title));
}

}  // namespace

// The box is 21 rows tall: the frame at top, the column arrow at top+1, the 16 foreground rows at
// top+2..top+17, a separator at top+18, the name line at top+19 and the frame at top+20. Its width
// is 3*nb+5, so 53 columns for 16 backgrounds and 29 for 8.
std::string mycolor(int top, int left, const std::string& colour, const std::string& title) {
    const Backgrounds bg = backgrounds();
    const int nb = static_cast<int>(bg.codes.size());
    const int bottom = top + 20, right = left + 3 * nb + 4;
    // The cursor shape, the area under the box and the last screen row (where the help line goes)
    // are all saved so they can be restored on exit.
    const term::Cursor shape = term::set_cursor_shape(term::Cursor::Hidden);
    const term::Region region = term::save_region(top, left, bottom, right);
    const term::Region last_row = term::save_region(term::kRows - 1, 0, term::kRows - 1, term::kCols - 1);
    const uint8_t frame = var_attr("C_S", "W/N"), title_attr = var_attr("C_1", "W+/N");
    HelpEntry help("_COLORSELE");

    auto cell_attr = [&](int fg, int b) {
        return term::attr_of(std::string(kForegrounds[fg]) + "/" + bg.codes[b]);
    };
    // Each background column is 3 cells wide, starting at left+3. For example b = 0 goes to left+3
    // and b = 15 goes to left+48.
    auto cell_col = [&](int b) { return left + 3 * (b + 1); };
    term::box(top, left, bottom, right, term::kDoubleFrame, frame);
    term::fill(top + 18, left + 1, top + 18, left + 3 * nb + 2, 0xC4, frame);
    std::string head = " " + text::upper(title) + " ";
    // Centres the padded upper-case title on the top frame line, clamped at the left edge when it
    // is wider than the box.
    term::write_at(top, left + std::max(0, (right - left + 1 - static_cast<int>(head.size())) / 2), head,
                   title_attr);
    for (int f = 0; f < 16; ++f)
        for (int b = 0; b < nb; ++b) term::write_at(top + 2 + f, cell_col(b), " X ", cell_attr(f, b));
    help.show_line();

    // The cursor starts at foreground 14 on background 0 unless the trimmed colour matches a grid
    // pair exactly. A pair with a "*" background while blinking is on is not in the grid, so it
    // keeps that start.
    int fg = 14, back = 0;
    const std::string wanted(text::alltrim(colour));
    for (int f = 0; f < 16; ++f)
        for (int b = 0; b < nb; ++b)
            if (wanted == std::string(kForegrounds[f]) + "/" + bg.codes[b]) fg = f, back = b;
    int key = 0;
    while (true) {
        // Marks the current cell with brackets around a block, a pointer in the left column of its
        // row, and an arrow above its column on row top+1.
        const int row = top + 2 + fg, col = cell_col(back);
        const uint8_t attr = cell_attr(fg, back);
        const uint8_t bracket = term::attr_of("W+/" + bg.codes[back]);
        term::write_at(row, col, "[", bracket);
        term::write_at(row, col + 1, "■", attr);
        term::write_at(row, col + 2, "]", bracket);
        term::write_at(row, left + 2, "\x10", frame);
        term::write_at(top + 1, col + 1, "\x1F", frame);
        // The names are cut to the grid width 3*nb and centred. For example, width 48 and 20
        // characters give a gap of 28, so 14 spaces go on each side.
        std::string names = std::string(kNames[fg]) + "/" + bg.names[back];
        const int width = 3 * nb;
        names = names.substr(0, width);
        const int gap = width - static_cast<int>(names.size());
        term::write_at(top + 19, left + 3,
                       std::string(gap / 2, ' ') + names + std::string(gap - gap / 2, ' '), attr);
        key = term::next_event().code;
        // The marks are erased before the key is acted on, so moving the cursor leaves no old
        // markers behind.
        term::write_at(row, col, " X ", attr);
        term::write_at(row, left + 2, " ", frame);
        term::write_at(top + 1, col + 1, " ", frame);
        if (key == term::key::Esc || key == term::key::Enter) break;
        if (key == term::key::F1) help.show_text();
        // Movement stops at the grid edges and does not wrap.
        if (key == term::key::Up) fg = std::max(0, fg - 1);
        if (key == term::key::Down) fg = std::min(15, fg + 1);
        if (key == term::key::Left) back = std::max(0, back - 1);
        if (key == term::key::Right) back = std::min(nb - 1, back + 1);
    }
    term::restore_region(last_row);
    term::restore_region(region);
    term::set_cursor_shape(shape);
    // Only Enter or Esc leave the loop. Enter returns the pair under the cursor; Esc returns the
    // colour passed in.
    return key == term::key::Enter ? std::string(kForegrounds[fg]) + "/" + bg.codes[back] : colour;
}

void register_color_screen_functions() {
    register_function("KOLOR", &KOLOR);
    register_function("RUNCOLORS", &RUNCOLORS);
    register_function("MYCOLOR", &MYCOLOR);
    register_function(
        "SETBLINK", +[](Value on) {
            const bool previous = blinking();
            if (on.is_logical()) blinking() = on.logical();
            return previous;
        });
}

}  // namespace vk::screen
