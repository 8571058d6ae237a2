// The text editor's text model and its editing keys, driven on the scripted terminal: each case gives a text,
// the keys, and the lines that result ("|" a hard line end, "/" a soft one) with the cursor.
#include <gtest/gtest.h>

#include <filesystem>

#include <memory>
#include <optional>
#include <string>

#include "platform/calls/error.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "screen/form_reader.h"
#include "screen/text_editor.h"

namespace vk::screen {
namespace {

// Joins the lines, marking each with "/" for a soft end or "|" for a hard one, as in the expected
// strings below.
std::string shape(const std::vector<EditorLine>& lines) {
    std::string out;
    for (const EditorLine& l : lines) out += l.cText + (l.lSoftCR ? "/" : "|");
    return out;
}

class TextEditor : public ::testing::Test {
  protected:
    // Starts each test with no keys, the reader's default settings (which the editor reads for
    // insert mode and the scoreboard) and an empty clipboard.
    void SetUp() override {
        keys("");
        term::reset();
        term::clear_bindings();
        reader_settings() = ReaderSettings{};
        term::set_clipboard("");
    }
    // The event mask goes back to keyboard only, and the reader settings that tests change are
    // reset.
    void TearDown() override {
        term::set_event_mask(term::kMaskKeyboard);
        reader_settings() = ReaderSettings{};
    }
    // Installs a fresh scripted backend that holds only these keys, then drains anything still
    // queued, so earlier input cannot reach the editor.
    void keys(const std::string& script) {
        auto b = std::make_unique<term::ScriptedBackend>();
        b->add_keys(script);
        term::set_backend(std::move(b));
        term::drain();
    }
    // An editor in rows 0-9, columns 0-39 (line length: none gives the window width).
    std::shared_ptr<ZEBEditor> editor(const std::string& text, std::optional<int> line_length = 20,
                                      bool edit = true) {
        EditorSetup s;
        s.text = text;
        s.bottom = 9;
        s.right = 39;
        s.edit = edit;
        s.line_length = line_length;
        return std::make_shared<ZEBEditor>(s);
    }
    // Runs the keys through the editor's loop until they run out.
    void run(ZEBEditor& ed, const std::string& script) {
        keys(script);
        try {
            ed.Edit();
        } catch (const term::InputExhausted&) {
        }
    }
};

// A lone CR ends a line only when the text has no CR LF. Wrapping breaks after a blank, which
// stays at the end of the soft line, and cuts a word longer than the width at the width.
TEST_F(TextEditor, TextToLinesTakesEveryLineEndAndWrapsLongLines) {
    struct Case {
        std::string text;
        std::optional<int> width;
        std::string lines;
    } cases[] = {
        {"", {}, "|"},
        {"abc\r\ndef", {}, "abc|def|"},
        {"abc\r\n", {}, "abc||"},
        {"\r\n\r\nx", {}, "||x|"},
        {"a\nb\nc", {}, "a|b|c|"},
        {"a\rb", {}, "a|b|"},
        {"a\r\nb\nc", {}, "a|b|c|"},          // a stray LF in a CR LF text still ends a line
        {"a\rb\r\nc", {}, "a\rb|c|"},         // a lone CR is kept
        {"aaaa\x8D\nbbbb", {}, "aaaabbbb|"},  // soft line ends go
        {"aaaaa bbbbb ccccc", 10, "aaaaa /bbbbb /ccccc|"},
        {"aaaaaaaaaaaa", 10, "aaaaaaaaaa/aa|"},
        {"aaaaaaaaaa b", 10, "aaaaaaaaaa /b|"},
        {"aaaaaaaaaa \r\nx", 10, "aaaaaaaaaa |x|"},  // the line's hard end survives an exact wrap
        {"short\r\nlines", 10, "short|lines|"},
    };
    for (const Case& c : cases) EXPECT_EQ(shape(text_to_lines(c.text, c.width)), c.lines) << c.text;
}

TEST_F(TextEditor, GetTextJoinsWithAndWithoutSoftLineEnds) {
    // With width 10, "aaaaa bbbbb ccccc" becomes three lines of which the first two end soft, and
    // the trailing CR LF adds an empty last line.
    auto ed = editor("aaaaa bbbbb ccccc\r\nx\r\n", 10);
    EXPECT_EQ(shape(ed->aText), "aaaaa /bbbbb /ccccc|x||");
    EXPECT_EQ(ed->GetText(), "aaaaa bbbbb ccccc\r\nx\r\n");
    // With true, each soft end is written out as the byte 0x8D followed by LF, as the expected
    // text shows.
    EXPECT_EQ(ed->GetText(true), "aaaaa \x8D\nbbbbb \x8D\nccccc\r\nx\r\n");
    // Row and column count from 1. Row 3, column 2 gives 6 + 6 (the two lines above, blanks
    // included) + 2 = 14.
    ed->nRow = 3, ed->nCol = 2;
    EXPECT_EQ(ed->GetTextIndex(), 6 + 6 + 2);
    // Without word wrap every line ends hard.
    auto raw = editor(std::string(300, 'a'), -1);
    EXPECT_FALSE(raw->lWordWrap);
    EXPECT_EQ(raw->nWordWrapCol, 254);
    EXPECT_EQ(raw->GetText(), std::string(255, 'a') + "\r\n" + std::string(45, 'a'));
}

TEST_F(TextEditor, KeysEditTheLines) {
    struct Case {
        const char* name;
        std::string text;
        int line_length;
        bool insert;
        std::string keys;
        std::string lines;
        int row, col;
    } cases[] = {
        // typing, word wrap and the cursor following its word
        {"wrap moves the word", "", 20, true, "\"aaaa bbbb cccc ddddeee\"", "aaaa bbbb cccc /ddddeee|", 2, 8},
        {"wrap at a blank", "", 20, true, "\"aaaa bbbb cccc dddd eeee\"", "aaaa bbbb cccc dddd /eeee|", 2, 5},
        {"wrap inside a word", "aaaa bbbb cccc dddd", 20, true, "End\nLeft\nLeft\nLeft\n\"X\"",
         "aaaa bbbb cccc /dXddd|", 2, 3},
        {"line length below 6", "", 3, true, "\"abc def\"", "abc /def|", 2, 4},
        {"no wrap", "", -1, true, "\"" + std::string(30, 'x') + "\"", std::string(30, 'x') + "|", 1, 31},
        // insert and overwrite, at and past the line's end
        {"overwrite", "abcd", 20, false, "Right\nRight\n\"X\"", "abXd|", 1, 4},
        {"insert", "abcd", 20, true, "Right\nRight\n\"X\"", "abXcd|", 1, 4},
        {"overwrite at the end", "ab", 20, false, "End\n\"X\"", "abX|", 1, 4},
        {"past the end", "ab", 20, false, "Right\nRight\nRight\nRight\n\"X\"", "ab  X|", 1, 6},
        // Enter
        {"enter splits", "abcd", 20, true, "Right\nRight\nEnter", "ab|cd|", 2, 1},
        {"enter in overwrite", "ab\r\ncd", 20, false, "Enter", "ab|cd|", 2, 1},
        {"enter on the last line", "ab", 20, false, "End\nEnter", "ab||", 2, 1},
        {"enter on a soft line", "aaaa bbbb cccc ddddeee", 20, true,
         "Right\nRight\nRight\nRight\nRight\nEnter", "aaaa |bbbb cccc /ddddeee|", 2, 1},
        // Backspace and Del
        {"backspace", "abcd", 20, true, "End\nBackspace", "abc|", 1, 4},
        {"backspace joins a hard end", "ab\r\ncd", 20, true, "Down\nBackspace", "abcd|", 1, 3},
        {"backspace joins a soft end", "aaaa bbbb cccc ddddeee", 20, true, "Down\nHome\nBackspace",
         "aaaa bbbb /ccccddddeee|", 2, 5},
        {"del", "abcd", 20, true, "Del", "bcd|", 1, 1},
        {"del joins a hard end", "ab\r\ncd", 20, true, "End\nDel", "abcd|", 1, 3},
        {"del pulls up a soft paragraph", "aaaa bbbb cccc ddd ee", 20, true, "Del\nDel",
         "aa bbbb cccc ddd ee|", 1, 1},
        // Tab (5 blanks, only left of the wrap column less two tabs)
        {"tab inserts", "ab", 40, true, "Right\nTab", "a     b|", 1, 7},
        {"tab in overwrite moves", "abcdef", 40, false, "Tab", "abcdef|", 1, 6},
        {"tab at the last character", "ab", 40, false, "End\nTab", "ab     |", 1, 8},
        {"tab near the wrap column", std::string(30, 'a'), 40, true, "End\nTab", std::string(30, 'a') + "|",
         1, 31},
        // Ctrl+T, Ctrl+B, Ctrl+Right, Ctrl+N, Ctrl+Y
        {"delete word right", "aaa bbb ccc", 20, true, "Ctrl+Right\nCtrl+T", "aaa  ccc|", 1, 5},
        {"delete blanks and word", "aaa   bbb ccc", 20, true, "Right\nRight\nRight\nCtrl+T", "aaa ccc|", 1,
         4},
        {"delete word right re-wraps", "aaaa bbbb cccc ddd ee", 20, true, "Ctrl+T", " bbbb cccc ddd ee|", 1,
         1},
        {"reform paragraph", "aaaa bbbb cccc ddd ee", 20, true, "Ctrl+B", "aaaa bbbb cccc ddd |ee|", 1, 1},
        {"ctrl+right is word right", "aaaa bbbb cccc ddd ee", 20, true, "Ctrl+Right",
         "aaaa bbbb cccc ddd /ee|", 1, 6},
        {"ctrl+n", "ab\r\ncd", 20, true, "Down\nEnd\nCtrl+N", "ab||cd|", 2, 1},
        {"ctrl+y", "ab\r\ncd", 20, true, "Ctrl+Y", "cd|", 1, 1},
        {"ctrl+y on the last line", "ab\r\ncd", 20, true, "Down\nCtrl+Y", "ab||", 2, 1},
    };
    // Insert mode is set through the reader settings before the editor is built. Rows and columns
    // are 1-based.
    for (const Case& c : cases) {
        reader_settings().insert = c.insert;
        auto ed = editor(c.text, c.line_length);
        run(*ed, c.keys);
        EXPECT_EQ(shape(ed->aText), c.lines) << c.name;
        EXPECT_EQ(ed->nRow, c.row) << c.name;
        EXPECT_EQ(ed->nCol, c.col) << c.name;
    }
}

// With edit off, every editing key leaves the text alone and lChanged stays false.
TEST_F(TextEditor, ReadOnlyEditsNothing) {
    for (const char* script : {"\"x\"", "Del", "Enter", "Tab", "Ctrl+T", "Ctrl+Y", "Ctrl+N", "Ctrl+B"}) {
        auto ed = editor("ab cd\r\nef", 20, false);
        run(*ed, std::string("Right\n") + script);
        EXPECT_EQ(shape(ed->aText), "ab cd|ef|") << script;
        EXPECT_FALSE(ed->lChanged) << script;
    }
    auto ed = editor("ab\r\ncd", 20, false);
    // Row 2, column 1 is the start of the line, so Backspace goes to the end of row 1.
    run(*ed, "Down\nBackspace");  // Backspace only moves left, across the line end with word wrap
    EXPECT_EQ(ed->nRow, 1);
}

// Ctrl+C copies the characters selected and keeps the selection. Ctrl+X then removes it and puts
// the cursor at its start. With Shift+Up, Shift+Down and Alt+Down, the cut removes every line the
// selection touches. So after Shift+Down from "ab|cd" only "ijkl" is left, while "cd\r\nef" was
// copied.
TEST_F(TextEditor, SelectionsCopyCutAndPaste) {
    const std::string text = "abcd\r\nefgh\r\nijkl";
    struct Case {
        const char* name;
        const char* keys;
        std::string copied;
        std::string after_cut;  // lines after Ctrl+X
        int row, col;
    } cases[] = {
        {"shift+down", "Right\nRight\nShift+Down", "cd\r\nef", "ijkl|", 1, 1},
        {"shift+down twice", "Right\nRight\nShift+Down\nShift+Down", "cd\r\nefgh\r\nij", "|", 1, 1},
        {"shift+up", "Down\nDown\nRight\nRight\nShift+Up", "h\r\nijk", "abcd||", 2, 1},
        {"alt+down", "Alt+Down", "abcd\r\n", "ijkl|", 1, 1},
        {"ctrl+a", "Ctrl+A", text, "|", 1, 1},
        {"shift+right", "Right\nShift+Right\nShift+Right", "bc", "ad|efgh|ijkl|", 1, 2},
        {"shift+right and back", "Right\nShift+Right\nShift+Right\nShift+Left", "b", "acd|efgh|ijkl|", 1, 2},
        {"shift+home", "Right\nRight\nShift+Home", "ab", "cd|efgh|ijkl|", 1, 1},
        {"shift+end", "Right\nShift+End", "bcd", "a|efgh|ijkl|", 1, 2},
    };
    for (const Case& c : cases) {
        auto ed = editor(text);
        run(*ed, std::string(c.keys) + "\nCtrl+C");
        EXPECT_EQ(term::clipboard(), c.copied) << c.name;
        EXPECT_TRUE(ed->lSelActive) << c.name;
        run(*ed, "Ctrl+X");
        EXPECT_EQ(shape(ed->aText), c.after_cut) << c.name;
        EXPECT_EQ(ed->nRow, c.row) << c.name;
        EXPECT_EQ(ed->nCol, c.col) << c.name;
        EXPECT_FALSE(ed->lSelActive) << c.name;
    }
    // A movement key clears the selection; Del deletes it.
    auto ed = editor(text);
    run(*ed, "Shift+End\nRight");
    EXPECT_FALSE(ed->lSelActive);
    run(*ed, "Home\nShift+Down\nDel");
    EXPECT_EQ(shape(ed->aText), "ijkl|");
}

// Paste inserts even in overwrite mode and leaves the mode unchanged. CR LF, LF and a lone CR each
// break a line. In the third case A and B stay, \x01 and the tab go, C stays, and NUL turns into a
// blank before D. The 7 characters leave the cursor at column 8.
TEST_F(TextEditor, PasteTypesPrintableCharactersAndBreaksLines) {
    struct Case {
        std::string clip;
        std::string lines;
        int row, col;
    } cases[] = {
        {"XY\r\nZ", "abXY|Zcd|", 2, 2},
        {"X\nY\rZ", "abX|Y|Zcd|", 3, 2},
        {std::string("A\x01"
                     "B\tC\0D",
                     7),
         "abABC Dcd|", 1, 8},  // NUL a blank, other controls dropped
    };
    for (const Case& c : cases) {
        reader_settings().insert = false;  // paste inserts whatever the mode
        term::set_clipboard(c.clip);
        auto ed = editor("abcd");
        run(*ed, "Right\nRight\nCtrl+V");
        EXPECT_EQ(shape(ed->aText), c.lines) << c.clip;
        EXPECT_EQ(ed->nRow, c.row) << c.clip;
        EXPECT_EQ(ed->nCol, c.col) << c.clip;
        EXPECT_FALSE(reader_settings().insert);
    }
    // A long text of paragraphs, blanks and words longer than a line comes in whole.
    std::string long_text;
    // Builds over 20000 characters of words from 1 to 7 letters, single and double blanks,
    // 45-character words longer than the 20-character line, and single and double paragraph
    // breaks.
    for (int i = 0; long_text.size() < 20000; ++i) {
        long_text += std::string(1 + i % 7, static_cast<char>('a' + i % 26)) + (i % 5 ? " " : "  ");
        if (i % 37 == 0) long_text += std::string(45, 'w');
        if (i % 53 == 0) long_text += "\r\n";
        if (i % 97 == 0) long_text += "\r\n\r\n";
    }
    term::set_clipboard(long_text);
    auto wrapped = editor("", 20);
    run(*wrapped, "Ctrl+V");
    // GetText joins soft lines without ends, so the wrapped paste must give back the exact text.
    EXPECT_EQ(wrapped->GetText(), long_text);
    // Without word wrap a pasted line longer than the line buffer goes on in the next line, nothing cut.
    term::set_clipboard(std::string(600, 'q'));
    auto ed = editor("", -1);
    run(*ed, "Ctrl+V");
    // 600 characters split as 255 + 255 + 90 across three lines, each line but the last ending
    // hard.
    ASSERT_EQ(ed->LastRow(), 3);
    EXPECT_EQ(ed->LineLen(1), 255);
    EXPECT_EQ(ed->LineLen(2), 255);
    EXPECT_EQ(ed->LineLen(3), 90);
    EXPECT_EQ(ed->GetText(),
              std::string(255, 'q') + "\r\n" + std::string(255, 'q') + "\r\n" + std::string(90, 'q'));
}

// A top below the bottom is refused in the constructor with BASE error 1127.
TEST_F(TextEditor, InvertedWindowIsAnArgumentError) {
    EditorSetup s;
    s.top = 5;
    s.bottom = 2;
    try {
        ZEBEditor ed(s);
        FAIL() << "no error";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.info().subsystem, "BASE");
        EXPECT_EQ(e.info().sub_code, 1127);
        EXPECT_EQ(e.info().description, "Argument error: <nTop,nRight,nLeft,nBottom>");
    }
}

TEST_F(TextEditor, MovementAndScrolling) {
    std::string text;
    // 30 lines, each ending in CR LF, give 31 editor lines, the last one empty.
    for (int i = 1; i <= 30; ++i) text += "line " + std::to_string(i) + "\r\n";
    auto ed = editor(text, 20);  // 31 lines in a 10-row window
    // PgDn moves a window's height of 10 lines, which takes both the cursor and the first shown
    // line from 1 to 11.
    run(*ed, "PgDn");
    EXPECT_EQ(ed->nFirstRow, 11);
    EXPECT_EQ(ed->nRow, 11);
    // Three more PgDns stop at the last line, 31.
    run(*ed, "PgDn\nPgDn\nPgDn");
    EXPECT_EQ(ed->nRow, 31);
    run(*ed, "PgUp");
    EXPECT_EQ(ed->nRow, 21);
    run(*ed, "Ctrl+PgUp");
    EXPECT_EQ(ed->nRow, 1);
    EXPECT_EQ(ed->nFirstRow, 1);
    // At the end, the last line is shown at the bottom: 31 - 10 + 1 = 22 is the first line shown.
    run(*ed, "Ctrl+PgDn");
    EXPECT_EQ(ed->nRow, 31);
    EXPECT_EQ(ed->nFirstRow, 22);
    run(*ed, "Ctrl+Home");  // the window's first line
    EXPECT_EQ(ed->nRow, 22);
    run(*ed, "Ctrl+End");  // the window's last line, at its end
    EXPECT_EQ(ed->nRow, 31);
    EXPECT_FALSE(ed->lExitEdit);
    run(*ed, "Ctrl+PgUp\nEnd");
    EXPECT_EQ(ed->nCol, 7);
    run(*ed, "Right");
    EXPECT_EQ(ed->nCol, 8);
    run(*ed, "Home\nLeft");  // stays on line 1
    EXPECT_EQ(ed->nRow, 1);
    // Without vertical scroll Down moves the window.
    ed->lVerticalScroll = false;
    run(*ed, "Down\nDown");
    EXPECT_EQ(ed->nFirstRow, 3);
}

TEST_F(TextEditor, MouseClickAndWheel) {
    auto ed = editor("abcd\r\nefgh\r\nijkl");
    keys("");
    // Queues a mouse event at a 0-based screen position on the current scripted backend. The
    // window starts at row 0, column 0, so screen row 1, column 2 is editor row 2, column 3.
    auto click = [](int code, int row, int col) {
        term::Event e{code};
        e.row = row, e.col = col;
        static_cast<term::ScriptedBackend&>(term::backend()).add(e);
    };
    click(term::key::LeftUp, 1, 2);
    try {
        ed->Edit();
    } catch (const term::InputExhausted&) {
    }
    EXPECT_EQ(ed->nRow, 2);
    EXPECT_EQ(ed->nCol, 3);
    // Only three lines exist, so a click on screen row 8 falls below the text. After the wheel
    // event as well, the cursor ends on the last line, 3.
    click(term::key::LeftUp, 8, 2);  // below the last line
    click(term::key::WheelBack, 0, 0);
    try {
        ed->Edit();
    } catch (const term::InputExhausted&) {
    }
    EXPECT_EQ(ed->nRow, 3);
}

// Esc asks "Abort Edit? Y/N" only when the scoreboard is on and the text has changed. "n" keeps
// editing, while "y" or "Y" ends it. Ending this way never sets lSaved.
TEST_F(TextEditor, EscAsksOnlyAfterAChangeWithTheScoreboardOn) {
    struct Case {
        bool scoreboard;
        const char* keys;
        bool ended;
    } cases[] = {
        {false, "\"x\"\nEsc", true},        {true, "Esc", true},
        {true, "\"x\"\nEsc\n\"n\"", false}, {true, "\"x\"\nEsc\n\"y\"", true},
        {true, "\"x\"\nEsc\n\"Y\"", true},
    };
    for (const Case& c : cases) {
        reader_settings().scoreboard = c.scoreboard;
        auto ed = editor("ab");
        run(*ed, c.keys);
        EXPECT_EQ(ed->lExitEdit, c.ended) << c.keys;
        EXPECT_FALSE(ed->lSaved);
    }
    // The question shows on the top row and goes again.
    reader_settings().scoreboard = true;
    auto ed = editor("ab");
    run(*ed, "\"x\"\nEsc");
    EXPECT_NE(term::screen_line(0).find("(Abort Edit? Y/N)"), std::string::npos);
}

// Ins toggles the shared insert setting and the cursor shape. With the scoreboard on, "<insert>"
// is shown at column 60 of the top row only while insert is on.
TEST_F(TextEditor, InsertLabelFollowsTheInsertState) {
    reader_settings().scoreboard = true;
    auto ed = editor("ab");
    EXPECT_EQ(term::screen_line(0).find("<insert>"), std::string::npos);
    run(*ed, "Ins");
    EXPECT_TRUE(reader_settings().insert);
    EXPECT_EQ(term::cursor_shape(), term::Cursor::Insert);
    EXPECT_EQ(term::screen_line(0).substr(60, 8), "<insert>");
    run(*ed, "Ins");
    EXPECT_FALSE(reader_settings().insert);
    EXPECT_EQ(term::screen_line(0).find("<insert>"), std::string::npos);
}

TEST_F(TextEditor, PaintsTheWindowAndTheSelection) {
    // W/N is the normal color and N/W the selected one.
    term::set_color("W/N,N/W");
    EditorSetup s;
    s.text = "abcdef\r\nghij";
    // The window is screen rows 2 to 4 and columns 5 to 12, so 8 columns show.
    s.top = 2, s.left = 5, s.bottom = 4, s.right = 12;
    s.line_length = 30;
    auto ed = std::make_shared<ZEBEditor>(s);
    ed->RefreshWindow();
    EXPECT_EQ(term::screen_line(2).substr(5, 8), "abcdef  ");
    EXPECT_EQ(term::screen_line(3).substr(5, 8), "ghij    ");
    EXPECT_EQ(term::screen_line(4).substr(5, 8), "        ");
    // The cursor starts at column 2 and two Shift+Rights select "bc" (screen columns 6 and 7).
    // They leave the cursor at column 4, which is screen column 5 + 3 = 8.
    run(*ed, "Right\nShift+Right\nShift+Right");
    EXPECT_EQ(term::cell_at(2, 5).attr, term::attr_of("W/N"));
    EXPECT_EQ(term::cell_at(2, 6).attr, term::attr_of("N/W"));
    EXPECT_EQ(term::cell_at(2, 7).attr, term::attr_of("N/W"));
    EXPECT_EQ(term::cell_at(2, 8).attr, term::attr_of("W/N"));
    EXPECT_EQ(term::cursor_row(), 2);
    EXPECT_EQ(term::cursor_col(), 8);
    // A long line scrolls the window sideways.
    run(*ed, "End\n\"xyz\"");
    EXPECT_EQ(ed->nFirstCol, 3);
    EXPECT_EQ(term::screen_line(2).substr(5, 8), "cdefxyz ");
}

// Each text, whether it has NULs, lone CRs, tabs, the bytes 0xB0 to 0xDF or 64 KB on one line,
// must come back from GetText unchanged. It must also keep its size after one character is typed
// and one deleted.
TEST_F(TextEditor, BadInputKeepsEveryCharacter) {
    std::string box;
    for (int c = 0xB0; c <= 0xDF; ++c) box += static_cast<char>(c);
    const std::string cases[] = {
        std::string("a\0b\0\r\nc", 7),
        "one\rtwo\r\nthree\r",
        "a\tb\t\tc",
        box + "\r\n" + box,
        std::string(65536, 'x'),
        std::string(65536 / 8, ' ') + std::string(65536 / 8 * 7, 'y'),
    };
    reader_settings().insert = true;
    for (const std::string& text : cases) {
        // With no line length the lines wrap at the window's width.
        auto ed = editor(text, std::nullopt);
        EXPECT_EQ(ed->GetText(), text) << text.substr(0, 20);
        run(*ed, "Ctrl+PgDn\nPgUp\nPgUp\n\"z\"\nCtrl+PgUp\nDel\nPgDn");
        EXPECT_EQ(ed->GetText().size(), text.size()) << text.substr(0, 20);  // one typed, one deleted
        EXPECT_NE(ed->GetText().find('z'), std::string::npos);
    }
}

TEST_F(TextEditor, LoadAndSaveFiles) {
    // The editor's paths, such as "\\TEKST.TXT", are resolved under this directory once it is set
    // as the root.
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "vk_text_editor";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    os::set_root(dir);
    {
        // SaveFile without cFile fails, and loading a missing file fails and leaves the single
        // empty line.
        auto ed = editor("");
        EXPECT_FALSE(ed->SaveFile());  // no file name
        EXPECT_FALSE(ed->LoadFile("\\BRAK.TXT"));
        EXPECT_EQ(shape(ed->aText), "|");
        ed->cFile = "\\TEKST.TXT";
        // LoadText fills the editor as if from a file, so the save that follows finds lChanged
        // false.
        ed->LoadText("first line\r\nsecond\r\n");
        EXPECT_TRUE(ed->SaveFile());
        EXPECT_FALSE(ed->lChanged);
    }
    auto ed = editor("");
    EXPECT_TRUE(ed->LoadFile("\\TEKST.TXT"));
    EXPECT_EQ(shape(ed->aText), "first line|second||");
    EXPECT_FALSE(ed->lChanged);
    // A file that cannot be written is reported; the text stays.
    ed->cFile = "\\BRAK\\X.TXT";
    reader_settings().insert = true;
    run(*ed, "\"x\"");
    // The queued Enter is there for the message that reports the failed write.
    keys("Enter");
    EXPECT_FALSE(ed->SaveFile());
    EXPECT_TRUE(ed->lChanged);
    // The typed x stays in the text after the failed save.
    EXPECT_EQ(ed->aText[0].cText, "xfirst line");
    std::filesystem::remove_all(dir);
}

TEST_F(TextEditor, BrowseTextMovesUntilEsc) {
    auto ed = editor("ab\r\ncd\r\nef", 20, false);
    // Down goes to row 2, Ctrl+PgDn to row 3, Up back to row 2, and Esc ends the first browse
    // there. The second browse uses the Down that is left and moves to row 3.
    keys("Down\nCtrl+PgDn\nUp\nEsc\nDown");
    ed->BrowseText();
    EXPECT_TRUE(ed->lExitEdit);
    EXPECT_EQ(ed->nRow, 2);
    ed->BrowseText(24, true);
    EXPECT_EQ(ed->nRow, 3);
}

}  // namespace
}  // namespace vk::screen
