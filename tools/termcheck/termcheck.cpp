// Shows frames and Polish letters and reports each key and mouse event with its code and modifier flags.
// F2 opens a window over the screen, Esc closes it, and Esc on the screen itself ends.
//   vk_termcheck [--keys FILE [--screens FILE]]
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/term/backend.h"
#include "../tool_args.h"

namespace term = vk::term;

namespace {

void draw_screen() {
    term::set_color("W+/B,N/W");
    term::clear();
    term::box(0, 0, term::max_row(), term::max_col(), term::kDoubleFrame, term::standard());
    term::write_at(0, 30, " Test terminala ");
    term::box(2, 4, 6, 40, term::kSingleFrame, term::attr_of("N/W"));
    term::write_at(3, 6, "Zażółć gęślą jaźń", term::attr_of("N/W"));
    term::write_at(4, 6, "ZAŻÓŁĆ GĘŚLĄ JAŹŃ", term::attr_of("B+/W"));
    // The length is given as 16, so std::string copies exactly those bytes, six spaces included.
    term::write_at(5, 6, std::string("\x10 \x11 \x18 \x19 \x1e \x1f \xb0\xb1\xb2\xdb", 16), term::attr_of("N/W"));
    term::write_at(8, 4, "F2 okno, Esc koniec");
}

std::string describe(const term::Event& ev) {
    std::string text = "Kod " + std::to_string(ev.code);
    if (ev.mods & term::kShift) text += " Shift";
    if (ev.mods & term::kCtrl) text += " Ctrl";
    if (ev.mods & term::kAlt) text += " Alt";
    // Only mouse events add a position; for example, code 13 with Shift and Ctrl gives "Kod 13
    // Shift Ctrl".
    if (term::is_mouse(ev.code)) text += " w " + std::to_string(ev.row) + "," + std::to_string(ev.col);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const vk::tool::Usage usage{"vk_termcheck", "[--keys FILE [--screens FILE]]",
                                "Shows frames and Polish letters and reports each key and mouse event; F2 opens a\n"
                                "window, Esc closes it and, on the screen itself, ends. --keys replays the keys of\n"
                                "FILE, --screens records the screens in FILE."};
    term::StartOptions options;
    // Each option takes the next argument as its file, so the loop skips it; giving an option
    // twice keeps the later file.
    for (int i = 1; i < argc; ++i) {
        if (vk::tool::asks_help(argv[i])) usage.help();
        const bool keys = std::strcmp(argv[i], "--keys") == 0;
        // Any argument other than --keys or --screens ends the run with the usage and status 2.
        if (!keys && std::strcmp(argv[i], "--screens") != 0) usage.fail(std::string("unknown argument ") + argv[i]);
        // An option given as the last argument has no file after it, so the run ends here instead
        // of reading past argv.
        if (i + 1 == argc) usage.fail(std::string(argv[i]) + " needs a file");
        (keys ? options.keys_file : options.screens_file) = argv[++i];
    }
    std::string error;
    // A failed start ends with status 2, the same status as a bad command line.
    if (!term::start(options, error)) {
        std::fprintf(stderr, "vk_termcheck: %s\n", error.c_str());
        return 2;
    }
    term::set_title("Test terminala");
    term::set_event_mask(term::kMaskAll);
    draw_screen();
    for (;;) {
        // The cursor is put back each turn so the event text below always starts at row 10, column
        // 4.
        term::set_cursor(10, 4);
        const term::Event ev = term::next_event();
        if (ev.code == term::key::Esc) {
            // When pop_window returns false, the loop ends and stop runs; otherwise a window was
            // closed and the loop goes on.
            if (!term::pop_window()) break;
            continue;
        }
        if (ev.code == term::key::F2 && !term::is_mouse(ev.code)) {
            term::push_window(12, 44, 18, 75, {true, "ID_W_DLG"});
            term::set_color("N/W");
            term::clear();
            term::box(0, 0, term::max_row(), term::max_col(), term::kSingleFrame, term::standard());
            term::write_at(0, 2, " Okno ");
            term::write_at(2, 2, "Łódź, Kraków, Gdańsk");
            continue;
        }
        // The 30 trailing spaces overwrite the end of a longer earlier description.
        term::write_at(10, 4, describe(ev) + std::string(30, ' '));
    }
    term::stop();
    return 0;
}
