#include <gtest/gtest.h>

#include "platform/term/backend.h"

namespace vk::term {
namespace {

std::string u8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_backend(std::make_unique<ScriptedBackend>());
        reset();
    }
};

TEST(Colours, PairsInLettersAndNumbers) {
    struct Case {
        const char* text;
        Attr attr;
    } cases[] = {
        {"W/N", 0x07},   {"W+/N", 0x0F},  {"N/BG*", 0xB0}, {"N+/W*", 0xF8}, {"7/0", 0x07},  {"15/1", 0x1F},
        {"gr+/b", 0x1E}, {"RB/GR", 0x65}, {" B+/W ", 0x79}, {"W", 0x07},     {"/W", 0x70},  {"W*/N", 0x87},
    };
    for (const Case& c : cases) {
        Attr a = 0;
        ASSERT_TRUE(parse_pair(c.text, a)) << c.text;
        EXPECT_EQ(a, c.attr) << c.text;
    }
    for (const char* bad : {"", "Q/N", "16/0", "W/XY"}) {
        Attr a = 0x42;
        EXPECT_FALSE(parse_pair(bad, a)) << bad;
        EXPECT_EQ(attr_of(bad, 0x42), 0x42);
    }
    EXPECT_EQ(pair_text(0xB0), "N/BG*");
    EXPECT_EQ(pair_text(0x1E), "GR+/B");
}

TEST_F(ScreenTest, SetColorReturnsThePreviousAndKeepsMissingEntries) {
    set_color("7/0,0/7,0,0,0/7");
    const std::string previous = set_color("N+/W*, W+/N, N/N, N/N, N/BG*");
    EXPECT_EQ(previous, "W/N,N/W,N/N,N/N,N/W");
    EXPECT_EQ(standard(), 0xF8);
    EXPECT_EQ(enhanced(), 0x0F);
    EXPECT_EQ(unselected(), 0xB0);
    set_color("B/W");  // only the standard entry changes; unreadable ones keep theirs
    set_color(",bogus");
    EXPECT_EQ(color(), "B/W,W+/N,N/N,N/N,N/BG*");
}

TEST_F(ScreenTest, WritesFramesAndPolishLettersAsUnicode) {
    box(0, 0, 2, 9, kSingleFrame, 0x07);
    box(3, 0, 5, 9, kDoubleFrame, 0x1F);
    write_at(1, 1, "Łódź");
    EXPECT_EQ(screen_line(0).substr(0, 30), u8(u8"┌────────┐"));
    EXPECT_EQ(screen_line(1).substr(0, 17), u8(u8"│Łódź    │"));
    EXPECT_EQ(screen_line(4).substr(0, 14), u8(u8"║        ║"));
    EXPECT_EQ(screen_line(5).substr(0, 30), u8(u8"╚════════╝"));
    EXPECT_EQ(cell_at(4, 1).attr, 0x1F);
    EXPECT_EQ(cursor_col(), 5);
    // Control bytes show as the PC's glyphs: the program draws arrows and markers with them.
    write_at(10, 0, std::string("\x10\x11\x18\x19\x1E\x1F", 6));
    const std::string arrows = u8(u8"►◄↑↓▲▼");  // (outside the macro: its text must fit the code page)
    EXPECT_EQ(screen_line(10).substr(0, 18), arrows);
}

TEST_F(ScreenTest, ScrollAndRegions) {
    for (int r = 0; r < 4; ++r) write_at(r, 0, std::string(1, static_cast<char>('a' + r)));
    const Region saved = save_region(0, 0, 3, 0);
    scroll(0, 0, 3, 0, 1, 0x07);
    EXPECT_EQ(cell_at(0, 0).ch, 'b');
    EXPECT_EQ(cell_at(3, 0).ch, ' ');
    scroll(0, 0, 3, 0, -2, 0x07);
    EXPECT_EQ(cell_at(2, 0).ch, 'b');
    EXPECT_EQ(cell_at(0, 0).ch, ' ');
    restore_region(saved);
    EXPECT_EQ(cell_at(3, 0).ch, 'd');
    EXPECT_EQ(cell_at(0, 0).ch, 'a');
}

TEST_F(ScreenTest, WindowsStackWithRelativeCoordinatesAndRestore) {
    set_color("W/B");
    write_at(5, 10, "underneath");
    set_cursor(20, 3);
    EXPECT_EQ(push_window(4, 8, 8, 30, {true, "ID_W_DLG"}), 1);
    set_color("N/W");
    clear();
    EXPECT_EQ(max_row(), 4);
    EXPECT_EQ(max_col(), 22);
    write_at(1, 2, "okno");
    EXPECT_EQ(cell_at(5, 10).ch, 'o');
    EXPECT_EQ(cell_at(5, 10).attr, 0x70);
    write_at(0, 20, "clipped");  // the window's edge cuts it
    EXPECT_EQ(cell_at(4, 30).ch, 'i');
    EXPECT_EQ(cell_at(4, 31).ch, ' ');
    EXPECT_EQ(window_tag(), "ID_W_DLG");

    push_window(0, 0, 1, 1, {false, "inner"});
    EXPECT_EQ(color(), "N/W,N/W,N/N,N/N,N/W");  // starts with the colour below
    EXPECT_EQ(window_depth(), 2);
    EXPECT_TRUE(pop_window());
    EXPECT_TRUE(pop_window());
    EXPECT_FALSE(pop_window());
    EXPECT_EQ(screen_line(5).substr(10, 10), "underneath");
    EXPECT_EQ(cell_at(5, 10).attr, 0x17);
    EXPECT_EQ(standard(), 0x17);
    EXPECT_EQ(cursor_row(), 20);
    EXPECT_EQ(cursor_col(), 3);
}

TEST_F(ScreenTest, WindowsPassingTheEdgeAreMovedToFit) {
    push_window(20, 70, 29, 89);
    EXPECT_EQ(window_top(), 15);
    EXPECT_EQ(window_left(), 60);
    EXPECT_EQ(max_row(), 9);
    pop_window();
    push_window(-3, 0, 40, 100);
    EXPECT_EQ(window_top(), 0);
    EXPECT_EQ(max_row(), kRows - 1);
    EXPECT_EQ(max_col(), kCols - 1);
}

TEST_F(ScreenTest, ClipboardKeepsTheTextOfTheRun) {
    set_clipboard("Łódź\r\nwiersz");
    EXPECT_EQ(clipboard(), "Łódź\r\nwiersz");
    set_clipboard("");
    EXPECT_EQ(clipboard(), "");
}

// A terminal that keeps the grid it was last shown, on a clock the test moves; no key is ever typed.
class ShownTerminal : public Backend {
public:
    void present(const Cell* cells, int, int, Cursor) override {
        shown.clear();
        for (int c = 0; c < kCols; ++c) shown += static_cast<char>(cells[(kRows - 1) * kCols + c].ch);
    }
    bool read(Event&, int) override { return false; }
    int64_t now_ms() override { return clock; }
    std::string shown;  // the bottom row as last shown
    int64_t clock = 1000;
};

// Drawing right after the screen was shown is held back; the next poll for a key, once the pace allows, shows
// it, so a status line drawn by long work that then only polls for Esc reaches the terminal.
TEST_F(ScreenTest, DrawingHeldBackIsShownByTheNextPollForAKey) {
    auto terminal = std::make_unique<ShownTerminal>();
    ShownTerminal& shown = *terminal;
    set_backend(std::move(terminal));
    flush();
    write_at(kRows - 1, 0, "Str. 1");
    EXPECT_EQ(shown.shown.substr(0, 6), "      ");  // shown a moment ago: held back
    shown.clock += 10;
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(shown.shown.substr(0, 6), "      ");  // still within the pace
    shown.clock += 40;
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(shown.shown.substr(0, 6), "Str. 1");
    // A progress line is shown as drawing is; a replay records it as a screen of its own.
    write_at(kRows - 1, 0, "Str. 2");
    shown.clock += 50;
    progress_drawn();
    EXPECT_EQ(shown.shown.substr(0, 6), "Str. 2");
    set_backend(std::make_unique<ScriptedBackend>());
}

}  // namespace
}  // namespace vk::term
