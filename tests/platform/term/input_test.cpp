/*
 * Tests the terminal input layer: the key-script parser that turns names and quoted texts into
 * events, the byte decoder that turns terminal sequences (including ones a terminfo entry
 * declares) into the same events, and the global input queue the program reads through next_event.
 * The fixture installs a ScriptedBackend and keeps a raw pointer to it, which tests use to queue
 * events and to check bells and recorded screens. It also resets the queue, stuffed keys and
 * bindings so each test starts from the same state. The parser and decoder tests build their own
 * objects and need no fixture.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#define NCURSES_NOMACROS
#include <curses.h>

#include <cstdio>
#include <fstream>

#include "platform/term/backend.h"

namespace vk::term {
namespace {

using namespace std::string_literals;

// Fixture for tests that go through the global input queue; that state is shared by the whole
// process, so without this setup a test would see keys, bindings or a mask left by an earlier one.
class InputTest : public ::testing::Test {
protected:
    // The backend is installed first so that reset and drain act on this test's script; the mask
    // is opened to all events because the mouse tests need mouse codes to reach next_event.
    void SetUp() override {
        auto b = std::make_unique<ScriptedBackend>();
        // set_backend takes the unique_ptr, so this raw pointer is usable only while that backend
        // stays installed, which is the length of one test.
        script_ = b.get();
        set_backend(std::move(b));
        reset();
        drain();
        clear_bindings();
        set_event_mask(kMaskAll);
    }
    // Puts the mask back to keyboard only, so the mouse events allowed here do not reach later
    // tests.
    void TearDown() override { set_event_mask(kMaskKeyboard); }
    ScriptedBackend* script_ = nullptr;
};

// Builds a mouse event at a screen cell; time defaults to -1 for tests that do not check timing,
// while the double-click test passes times so the gaps between presses can be measured.
Event mouse(int code, int row, int col, int64_t time = -1) {
    Event e{code};
    e.row = row, e.col = col, e.time = time;
    return e;
}

// Each name must parse to exactly one event whose code and modifier flags match the table; several
// names share a code (Ctrl+End and Ctrl+W both give 23, PgDn and Ctrl+C both 3), and the last case
// shows a lowercase modifier name is accepted.
TEST(KeyScript, NamesGiveTheProgramsCodes) {
    struct Case {
        const char* name;
        int code;
        uint8_t mods;
    } cases[] = {
        {"Enter", 13, 0},        {"Esc", 27, 0},          {"Tab", 9, 0},          {"Shift+Tab", 271, kShift},
        {"Up", 5, 0},            {"Down", 24, 0},         {"Left", 19, 0},        {"Right", 4, 0},
        {"Home", 1, 0},          {"End", 6, 0},           {"PgUp", 18, 0},        {"PgDn", 3, 0},
        {"Ins", 22, 0},          {"Del", 7, 0},           {"Backspace", 8, 0},    {"Space", 32, 0},
        {"F1", 28, 0},           {"F2", -1, 0},           {"F10", -9, 0},         {"F11", -40, 0},
        {"F12", -41, 0},         {"Shift+F1", -10, kShift}, {"Shift+F10", -19, kShift}, {"Ctrl+F1", -20, kCtrl},
        {"Alt+F10", -39, kAlt},  {"Shift+F11", -42, kShift}, {"Ctrl+F12", -45, kCtrl}, {"Alt+F12", -47, kAlt},
        {"Ctrl+C", 3, kCtrl},    {"Ctrl+V", 22, kCtrl},   {"Ctrl+U", 21, kCtrl},  {"Ctrl+Y", 25, kCtrl},
        {"Ctrl+W", 23, kCtrl},   {"Ctrl+Enter", 10, kCtrl}, {"Ctrl+Backspace", 127, kCtrl},
        {"Ctrl+Up", 397, kCtrl}, {"Ctrl+Down", 401, kCtrl}, {"Ctrl+Del", 403, kCtrl}, {"Ctrl+Left", 26, kCtrl},
        {"Ctrl+Right", 2, kCtrl}, {"Ctrl+Home", 29, kCtrl}, {"Ctrl+End", 23, kCtrl}, {"Ctrl+PgUp", 31, kCtrl},
        {"Ctrl+PgDn", 30, kCtrl}, {"Alt+Q", 272, kAlt},   {"Alt+W", 273, kAlt},   {"Alt+P", 281, kAlt},
        {"Alt+A", 286, kAlt},    {"Alt+L", 294, kAlt},    {"Alt+Z", 300, kAlt},   {"alt+m", 306, kAlt},
    };
    for (const Case& c : cases) {
        std::vector<Event> out;
        std::string error;
        ASSERT_TRUE(parse_script_line(c.name, out, error)) << c.name << ": " << error;
        ASSERT_EQ(out.size(), 1u) << c.name;
        EXPECT_EQ(out[0].code, c.code) << c.name;
        EXPECT_EQ(out[0].mods, c.mods) << c.name;
    }
}

// Cursor keys and Ctrl letters that share a code differ only in the cursor_key flag, which is what
// lets the program tell them apart; the check runs both for parsed names and for decoded bytes.
TEST(KeyScript, CursorKeysAreToldApartFromTheCtrlLettersSharingTheirCodes) {
    const std::pair<const char*, const char*> pairs[] = {
        {"Ctrl+Right", "Ctrl+B"}, {"Ctrl+End", "Ctrl+W"}, {"Ctrl+Left", "Ctrl+Z"}, {"PgDn", "Ctrl+C"},
        {"Ins", "Ctrl+V"},        {"Down", "Ctrl+X"},     {"Home", "Ctrl+A"},
    };
    for (const auto& [cursor, letter] : pairs) {
        std::vector<Event> out;
        std::string error;
        ASSERT_TRUE(parse_script_line(cursor, out, error));
        // Both lines append to the same vector, so out[0] is the cursor key and out[1] the letter.
        ASSERT_TRUE(parse_script_line(letter, out, error));
        EXPECT_EQ(out[0].code, out[1].code) << cursor;
        EXPECT_TRUE(out[0].cursor_key) << cursor;
        EXPECT_FALSE(out[1].cursor_key) << letter;
    }
    // The same from the terminal's bytes.
    InputDecoder d;
    // The escape sequence and the single control byte after it both decode to code 2, and only the
    // sequence is marked as a cursor key; passing true to next says the input has paused, so
    // nothing is held back waiting for more bytes.
    d.feed("\x1b[1;5C\x02");
    Event right, b;
    ASSERT_TRUE(d.next(right, true));
    ASSERT_TRUE(d.next(b, true));
    EXPECT_EQ(right.code, 2);
    EXPECT_EQ(b.code, 2);
    EXPECT_TRUE(right.cursor_key);
    EXPECT_FALSE(b.cursor_key);
}

TEST(KeyScript, TextCommentsAndErrors) {
    std::vector<Event> out;
    std::string error;
    // C++20 u8 literals are char8_t, hence the cast. The five events are the text's four
    // characters (two outside ASCII, a space, a digit) and then Enter, so the comment line, the
    // empty line and the carriage return before the line feed make no events.
    const std::string script = reinterpret_cast<const char*>(u8"# a comment\n\n\"Żó 1\"\r\nEnter\n");
    ASSERT_TRUE(parse_script(script, out, error)) << error;
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].code, 0xBD);  // Ż in the program's code page
    EXPECT_EQ(out[1].code, 0xA2);  // ó
    EXPECT_EQ(out[2].code, ' ');
    EXPECT_EQ(out[4].code, 13);
    // Each bad script must fail and leave a message; the first one fails only on its second line,
    // after Enter has already parsed.
    for (const char* bad : {"Enter\nF13\n", "Hyper+X", "Ctrl+", "\"open", "Shift+Foo"}) {
        out.clear();
        error.clear();
        EXPECT_FALSE(parse_script(bad, out, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // Line numbers count from 1 and include lines that parsed well.
    parse_script("Enter\nF13\n", out, error);
    EXPECT_EQ(error, "line 2: unknown key name: F13");

    // Texts type characters: a control character or bytes that are no UTF-8 make no key.
    const struct {
        // A std::string rather than const char*, so the first case, built with the s suffix, keeps
        // its embedded NUL instead of ending at it.
        std::string script;
        const char* error;
    } refused[] = {
        {"Enter\n\"\0\"\n"s, "line 2: control character in a text"},
        {"Esc\n\"a\tb\"\n", "line 2: control character in a text"},
        {"\n\n\"x\xC0\x8A\"\n", "line 3: text that is no UTF-8"},
        {"\"\xC5\"\n", "line 1: text that is no UTF-8"},
        {"\"\xED\xA0\x80\"", "line 1: text that is no UTF-8"},
    };
    // The message must start with the named line and reason; events parsed before the refusal may
    // stay in out, but none may have code 0, so a refused character never becomes a key.
    for (const auto& c : refused) {
        out.clear();
        error.clear();
        EXPECT_FALSE(parse_script(c.script, out, error)) << c.error;
        EXPECT_TRUE(error.starts_with(c.error)) << error;
        for (const Event& e : out) EXPECT_NE(e.code, 0);
    }
}

// Each byte string must decode to exactly one event with the given code and flags; the table also
// fixes that byte 0x7f is Backspace (8) while 0x08 is Ctrl+Backspace (127), and that a bare line
// feed is Ctrl+Enter (10).
TEST(Decoder, TerminalSequences) {
    struct Case {
        const char* bytes;
        int code;
        uint8_t mods;
    } cases[] = {
        {"\x1b[A", 5, 0},           {"\x1bOB", 24, 0},          {"\x1b[1;5A", 397, kCtrl},   {"\x1b[1;5B", 401, kCtrl},
        {"\x1b[1;5D", 26, kCtrl},   {"\x1b[H", 1, 0},           {"\x1b[1~", 1, 0},           {"\x1b[4~", 6, 0},
        {"\x1b[1;5F", 23, kCtrl},   {"\x1b[5~", 18, 0},         {"\x1b[6;5~", 30, kCtrl},    {"\x1b[2~", 22, 0},
        {"\x1b[2;5~", 402, kCtrl},  {"\x1b[3~", 7, 0},          {"\x1b[3;5~", 403, kCtrl},   {"\x1bOP", 28, 0},
        {"\x1b[1;2P", -10, kShift}, {"\x1b[15~", -4, 0},        {"\x1b[21;3~", -39, kAlt},   {"\x1b[23~", -40, 0},
        {"\x1b[24;2~", -43, kShift}, {"\x1b[23;5~", -44, kCtrl}, {"\x1b[Z", 271, kShift},    {"\r", 13, 0},
        {"\n", 10, kCtrl},          {"\x1b[13;5u", 10, kCtrl},  {"\x1b[27;5;13~", 10, kCtrl}, {"\x7f", 8, 0},
        {"\x08", 127, kCtrl},       {"\x03", 3, kCtrl},         {"\x16", 22, kCtrl},         {"\x15", 21, kCtrl},
        {"\x1bw", 273, kAlt},       {"\xc5\x81", 0x9D, 0},      {"\xc3\xb3", 0xA2, 0},       {"\t", 9, 0},
    };
    for (const Case& c : cases) {
        InputDecoder d;
        d.feed(c.bytes);
        Event ev;
        ASSERT_TRUE(d.next(ev, true)) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(ev.code, c.code) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(ev.mods, c.mods) << testing::PrintToString(std::string(c.bytes));
        // Nothing may remain after the one event, so a sequence decoded as a key plus stray
        // characters fails here.
        EXPECT_FALSE(d.next(ev, true));
    }
}

// Covers four decoder rules: an incomplete sequence waits for more input, a lone Escape waits
// until the input pauses, unknown sequences and broken UTF-8 vanish, and a character outside the
// code page becomes one Unkept event.
TEST(Decoder, MouseSplitInputLoneEscapeAndJunk) {
    InputDecoder d;
    Event ev;
    // An SGR mouse report, fed in two pieces.
    d.feed("\x1b[<0;11;");
    // Without the pause flag the half report gives nothing and its bytes stay buffered.
    EXPECT_FALSE(d.next(ev));
    d.feed("6M\x1b[<0;11;6m\x1b[<64;1;1M\x1b[<65;1;1M\x1b[<32;2;3M\x1b[<18;80;25M");
    // SGR reports give column then row, counted from 1, so 11;6 becomes row 5, column 10 and the
    // wheel reports at 1;1 become 0,0; the last report's button value is the only one carrying a
    // Ctrl bit, which the check after the loop reads.
    const int want[][3] = {{key::LeftDown, 5, 10}, {key::LeftUp, 5, 10}, {key::WheelForward, 0, 0},
                           {key::WheelBack, 0, 0}, {key::LeftDrag, 2, 1}, {key::RightDown, 24, 79}};
    for (const auto& w : want) {
        ASSERT_TRUE(d.next(ev));
        EXPECT_EQ(ev.code, w[0]);
        EXPECT_EQ(ev.row, w[1]);
        EXPECT_EQ(ev.col, w[2]);
    }
    EXPECT_EQ(ev.mods, kCtrl);
    // A lone Escape waits for what may follow, and counts once the input has paused.
    d.feed("\x1b");
    // Without the pause flag a lone Escape may begin a sequence, so it is held; with the flag it
    // is given as Esc (27).
    EXPECT_FALSE(d.next(ev));
    ASSERT_TRUE(d.next(ev, true));
    EXPECT_EQ(ev.code, 27);
    // Unknown sequences and stray UTF-8 bytes are dropped whole; a character outside the code page is one event
    // that types nothing.
    d.feed("\x1b[99;9~\x1b[?1;2c\x80\xe2\x82\xac\xff" "a");
    ASSERT_TRUE(d.next(ev, true));
    EXPECT_EQ(ev.code, key::Unkept);
    ASSERT_TRUE(d.next(ev, true));
    EXPECT_EQ(ev.code, 'a');
    // Every byte was consumed, so a dropped sequence leaves no remainder in the buffer.
    EXPECT_FALSE(d.pending());
}

// The key sequences a terminal's description declares (the system's terminfo database).
std::vector<KeySequence> keys_of_terminal(const char* name) {
    // newterm needs an output and an input stream; /dev/null serves both, so reading the entry
    // draws nothing on the test's terminal.
    FILE* out = std::fopen("/dev/null", "w");
    FILE* in = std::fopen("/dev/null", "r");
    std::vector<KeySequence> keys;
    // newterm gives null when the name has no terminfo entry, and it is not called if either file
    // failed to open; both cases leave the empty list the test asserts against.
    if (SCREEN* screen = out && in ? newterm(name, out, in) : nullptr) {
        keys = declared_keys([](const char* cap) {
            // tigetstr gives null for an absent capability and (char*)-1 for a name that is not a
            // string capability; both become an empty string for declared_keys.
            const char* value = tigetstr(cap);
            return value && value != reinterpret_cast<const char*>(-1) ? std::string(value) : std::string();
        });
        // endwin ends curses mode on this screen before delscreen frees it.
        endwin();
        delscreen(screen);
    }
    if (out) std::fclose(out);
    if (in) std::fclose(in);
    return keys;
}

// What a terminal's bytes give: the keys read, and the characters typed (none from a sequence not known).
TEST(Decoder, KeySequencesOfTheTerminalsDescription) {
    // The same bytes mean different keys, or nothing, depending on the list given to set_keys; the
    // empty none list shows the decoder's built-in rules alone.
    const auto linux_console = keys_of_terminal("linux"), vt100 = keys_of_terminal("vt100"),
               xterm = keys_of_terminal("xterm"), vt220 = keys_of_terminal("vt220");
    ASSERT_FALSE(linux_console.empty()) << "no terminfo entry for linux";
    ASSERT_FALSE(vt100.empty()) << "no terminfo entry for vt100";
    ASSERT_FALSE(xterm.empty()) << "no terminfo entry for xterm";
    const std::vector<KeySequence> none;
    struct Case {
        const std::vector<KeySequence>* keys;
        std::string bytes;
        std::vector<int> codes;  // every event, in order
    } cases[] = {
        // The console's F1-F5, and its shifted function keys (kf11-kf20: Shift+F1-F10).
        {&linux_console, "\x1b[[A", {key::F1}},
        {&linux_console, "\x1b[[B\x1b[[D\x1b[[E", {-1, -3, -4}},
        {&linux_console, "\x1b[23~\x1b[24~\x1b[25~\x1b[34~", {-10, -11, -12, -19}},
        {&linux_console, "\x1b[17~\x1b[21~", {-5, -9}},
        {&linux_console, "\x7f", {key::Backspace}},
        // A classic mouse report: press and release at column 3, row 2 (cells from 0).
        {&linux_console, "\x1b[M #\"\x1b[M##\"x", {key::LeftDown, key::LeftUp, 'x'}},
        {&none, "\x1b[M\"!!\x1b[M#!!", {key::RightDown, key::RightUp}},
        // vt100: Backspace is ^H, F5-F10 its own SS3 forms.
        {&vt100, "\x08", {key::Backspace}},
        {&vt100, "\x1bOt\x1bOx\x1bOP", {-4, -9, key::F1}},
        {&none, "\x08", {key::CtrlBackspace}},
        // xterm: kf13 is Shift+F1, kf25 Ctrl+F1; the keypad's centre in application mode is no key.
        {&xterm, "\x1b[1;2P\x1b[1;5P\x1b[15;2~", {-10, -20, -14}},
        {&xterm, "\x1bOu\x1bOue", {'e'}},
        // A VT220's F11 and F12 are its own (it has no Shift with them); past them the general rule.
        {&vt220, "\x1b[23~\x1b[24~\x1b[21~\x1b[25~", {key::F11, key::F12, key::F10, -10}},
        // Sequences not known are dropped whole: nothing of them is typed.
        {&none, "\x1b[[Aa", {'a'}},
        {&linux_console, "\x1b[[Zb\x1b[99~c", {'b', 'c'}},
        {&vt100, "\x1bOzd", {'d'}},
    };
    // Each case gets a fresh decoder that knows only that case's terminal keys, and it is read
    // with the pause flag until no event is left, so every byte has been turned into an event or
    // dropped.
    for (const Case& c : cases) {
        InputDecoder d;
        d.set_keys(*c.keys);
        d.feed(c.bytes);
        std::vector<int> got;
        for (Event ev; d.next(ev, true);) got.push_back(ev.code);
        EXPECT_EQ(got, c.codes) << testing::PrintToString(c.bytes);
    }
    // Mouse positions of the classic report, and a press split over two reads.
    InputDecoder d;
    Event ev;
    // The classic report is three bytes after the prefix: a space is button value 0, a left press,
    // and '#' and '"' (35 and 34) less 33 give column 2 and row 1, counted from 0. Without the
    // last byte, next gives nothing.
    d.feed("\x1b[M #");
    EXPECT_FALSE(d.next(ev));
    d.feed("\"");
    ASSERT_TRUE(d.next(ev));
    EXPECT_EQ(ev.code, key::LeftDown);
    EXPECT_EQ(ev.row, 1);
    EXPECT_EQ(ev.col, 2);
    // A declared sequence split over two reads waits for its rest.
    d.set_keys(linux_console);
    d.feed("\x1b[[");
    EXPECT_FALSE(d.next(ev));
    d.feed("C");
    ASSERT_TRUE(d.next(ev));
    EXPECT_EQ(ev.code, -2);
}

// A character the code page cannot hold, typed or in a key script, types nothing: the bell rings and the
// bottom row says so until the next key, which finds the row as it was.
TEST_F(InputTest, ACharacterOutsideTheCodePageTypesNothingAndIsNamed) {
    std::vector<Event> parsed;
    std::string error;
    // The text holds two characters the code page lacks between a and b; each becomes its own
    // Unkept event, so four characters give four events.
    const std::string script = reinterpret_cast<const char*>(u8"\"a€Жb\"");
    ASSERT_TRUE(parse_script(script, parsed, error)) << error;
    std::vector<int> codes;
    for (const Event& e : parsed) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<int>{'a', key::Unkept, key::Unkept, 'b'}));

    // Screens are recorded to a file because the note is gone again by the time next_event
    // returns, and only a recorded page can still show it.
    const std::string screens = ::testing::TempDir() + "unkept_screens.txt";
    script_->record_screens(screens);
    // Row 24 is the bottom row of the 25-row screen; its text must be back once the note is gone.
    write_at(24, 0, "dolny wiersz");
    for (const Event& e : parsed) script_->add(e);
    // While waiting for b, next_event passes over the two Unkept events and rings the bell once
    // for each, so the count taken after a rises by 2.
    EXPECT_EQ(next_event().code, 'a');
    const int bells = script_->bells();
    EXPECT_EQ(next_event().code, 'b');
    EXPECT_EQ(script_->bells(), bells + 2);
    EXPECT_TRUE(screen_line(24).starts_with("dolny wiersz")) << screen_line(24);
    std::ifstream in(screens);
    const std::string pages((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string note = reinterpret_cast<const char*>(u8"Tego znaku nie można wpisać");
    const size_t shown = pages.find(note);
    ASSERT_NE(shown, std::string::npos) << pages;
    // rfind from the note's position finds the row's text on an earlier page, which shows the row
    // held it before the note covered it.
    EXPECT_NE(pages.rfind("dolny wiersz", shown), std::string::npos) << "the row before the note";
    std::remove(screens.c_str());
}

TEST_F(InputTest, StuffedKeysComeFirstAndDrainEmpties) {
    // The script's keys are queued before the stuffed ones yet arrive after them: a, b and Ctrl+V
    // come first, then Enter.
    script_->add_keys("Enter\nEsc");
    stuff("ab");
    stuff_key(22, kCtrl);
    EXPECT_TRUE(key_waiting());
    // peek_key shows the first stuffed key without taking it, since next_event still returns a.
    EXPECT_EQ(peek_key(), 'a');
    EXPECT_EQ(next_event().code, 'a');
    EXPECT_EQ(next_event().code, 'b');
    Event v = next_event();
    EXPECT_EQ(v.code, 22);
    EXPECT_EQ(v.mods, kCtrl);
    EXPECT_EQ(last_key(), 22);
    EXPECT_EQ(next_event().code, 13);
    stuff("xyz");
    // drain throws away the stuffed xyz, but the script's Esc is still delivered afterwards, so
    // drain leaves the backend's queue alone.
    drain();
    EXPECT_FALSE(key_waiting());
    EXPECT_EQ(next_event().code, 27);
    // With no on_exhausted handler set, reading past the end of the script throws; last_key still
    // reports the last key delivered.
    EXPECT_THROW(next_event(), InputExhausted);
    EXPECT_EQ(last_key(), 27);
}

TEST_F(InputTest, MaskDropsMouseEventsAndTimeoutsGiveNothing) {
    script_->add(mouse(key::MouseMove, 3, 3));
    script_->add(mouse(key::LeftDown, 3, 3));
    script_->add(Event{'k'});
    // The mask is narrowed after the events are queued, so it takes effect when they are read:
    // both mouse events are skipped and k comes first.
    set_event_mask(kMaskKeyboard);
    EXPECT_EQ(next_event().code, 'k');
    EXPECT_EQ(next_event(0).code, 0);  // nothing waiting: a poll answers at once
}

TEST_F(InputTest, MousePositionsAreWindowRelativeAndDoubleClicksSynthesised) {
    script_->add(mouse(key::LeftDown, 10, 20, 1000));
    script_->add(mouse(key::LeftUp, 10, 20, 1050));
    script_->add(mouse(key::LeftDown, 10, 20, 1200));  // soon after, same cell: double
    script_->add(mouse(key::LeftDown, 10, 20, 1300));  // a third press starts afresh
    script_->add(mouse(key::RightDown, 10, 20, 5000));
    script_->add(mouse(key::RightDown, 10, 21, 5100));  // another cell: no double
    script_->add(mouse(key::RightDown, 10, 21, 9000));  // too late
    // The window is pushed after the events are queued, so positions are converted as each event
    // is read; the last press at 10,21 becomes row 10-8=2 and column 21-15=6.
    push_window(8, 15, 20, 60);
    // The third left press gives a plain LeftDown because a double uses up the pair; the second
    // right press is in another cell and the third comes 3900 after it, so neither is doubled.
    const int want[] = {key::LeftDown,  key::LeftUp,    key::LeftDouble, key::LeftDown,
                        key::RightDown, key::RightDown, key::RightDown};
    for (int code : want) EXPECT_EQ(next_event().code, code);
    EXPECT_EQ(last_event().row, 2);
    EXPECT_EQ(last_event().col, 6);
    EXPECT_EQ(mouse_row(), 2);
    pop_window();
    // mouse_row and mouse_col report window-relative values only while the window is pushed; after
    // pop they give the screen cell 10,21.
    EXPECT_EQ(mouse_row(), 10);
    EXPECT_EQ(mouse_col(), 21);
}

TEST_F(InputTest, BindingsSaveAndRestore) {
    // bind_key returns the binding it replaces: nil the first time, then the earlier text.
    EXPECT_TRUE(bind_key(-1, Value("F2_ACTION")).is_nil());
    EXPECT_EQ(bind_key(-1, Value("OTHER")).text(), "F2_ACTION");
    bind_key(9, Value("TABKLAW"));
    // Saves the current binding of each listed key, including 28, which has none, so restoring
    // puts 28 back to nil and removes HELP, and -1 gets back OTHER rather than its first binding.
    const auto saved = save_bindings({-1, 9, 28});
    bind_key(-1, Value());
    bind_key(9, Value());
    bind_key(28, Value("HELP"));
    EXPECT_TRUE(key_binding(-1).is_nil());
    restore_bindings(saved);
    EXPECT_EQ(key_binding(-1).text(), "OTHER");
    EXPECT_EQ(key_binding(9).text(), "TABKLAW");
    EXPECT_TRUE(key_binding(28).is_nil());
}

TEST_F(InputTest, EachWaitRecordsTheScreen) {
    const std::string path = testing::TempDir() + "vk_screens_" + std::to_string(::getpid()) + ".txt";
    script_->record_screens(path);
    script_->add_keys("\"x\"");
    write_at(0, 0, "first");
    // This first wait records the screen showing first before it takes x.
    next_event();
    write_at(0, 0, "second");
    bool ended = false;
    // With this handler, next_event returns code 0 when the script is empty instead of throwing,
    // and the handler writes the final screen once more.
    script_->on_exhausted([&] {
        script_->write_final_screen();
        ended = true;
    });
    EXPECT_EQ(next_event().code, 0);
    EXPECT_TRUE(ended);
    std::ifstream in(path, std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each recorded page is 25 rows padded to 80 columns, each row ending in a newline, and the
    // page itself ends with a form feed and a newline.
    const std::string blank(80, ' ');
    const std::string rest = [&] {
        std::string s;
        for (int i = 1; i < 25; ++i) s += blank + "\n";
        return s;
    }();
    const std::string first = "first" + blank.substr(5) + "\n" + rest + "\f\n";
    const std::string second = "second" + blank.substr(6) + "\n" + rest + "\f\n";
    // Three pages: the wait before x, the wait that found the script empty, and the final screen
    // written by the handler; the last two show the same screen.
    EXPECT_EQ(all, first + second + second);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace vk::term
