/*
 * Tests how printer output becomes calls on the installed printer object. WINCONVERT splits text
 * into pieces, each ending with the control codes that follow it. WINDEVOUT, WINDEVPOS and the
 * form and picture variants send those pieces to a RecordingPrinter, and each test compares the
 * calls it records. The tests also cover character-set conversion, the screen device, a missing
 * printer, the code tables and width codes. Every case installs a fresh recorder, so calls from
 * earlier cases never mix in.
 */
#include <gtest/gtest.h>

#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "print_fixture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"

namespace vk::test {
namespace {

using namespace printing;
using Calls = std::vector<std::string>;

class DeviceOutputTest : public PrintTest {
  protected:
    // Installs one recorder as both the local and the configuration printer, so calls land in the
    // same record whichever printer the output path consults.
    std::shared_ptr<RecordingPrinter> install_printer() {
        auto p = std::make_shared<RecordingPrinter>();
        set_local_printer(p);
        set_config_printer(p);
        return p;
    }
};

// Renders each piece as "[text|code|code]" so a whole split compares as one string; an empty
// vector gives "".
std::string joined(const std::vector<CodePiece>& pieces) {
    std::string out;
    for (const CodePiece& p : pieces) {
        out += "[" + p.text;
        for (const std::string& c : p.codes) out += "|" + c;
        out += "]";
    }
    return out;
}

// Text after the last code becomes a piece with no codes, and a code at the start gives a piece
// with empty text. The ~~SF code keeps the bytes after it as part of the code.
TEST_F(DeviceOutputTest, WinconvertSplitsTextAtItsCodes) {
    const struct {
        std::string text, pieces;
    } cases[] = {
        {"AB~~BON   CD~~BOFF  ", "[AB|~~BON   ][CD|~~BOFF  ]"},
        {"~~BON   Suma~~BOFF  ", "[|~~BON   ][Suma|~~BOFF  ]"},
        {"x~~NL    ~~NP    y", "[x|~~NL    |~~NP    ][y]"},
        {"line~~NL", "[line|~~NL]"},
        {std::string("a~~SF") + "~~" + "\x0A" + " b", "[a|~~SF~~\x0A ][b]"},
        {"plain", "[plain]"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(joined(WINCONVERT(c.text)), c.pieces) << c.text;
}

TEST_F(DeviceOutputTest, CodesBecomeCallsOnThePrinterObject) {
    // A text that starts with a code still yields an empty TextOut() first, and ~~W1 becomes
    // SetFont(,,10). ~~CR and ~~XYZ add no call. The explicit length 24 keeps the zero byte inside
    // the ~~CF arguments. Those font and colour codes reach the printer only when pdf is set.
    const struct {
        std::string text;
        bool pdf;
        Calls calls;
    } cases[] = {
        {"~~BON   Suma~~BOFF  ", false, {"TextOut()", "Bold(800)", "TextOut(Suma)", "Bold(0)"}},
        {"a~~NL", false, {"TextOut(a)", "NewLine"}},
        {"a\r\n", false, {"TextOut(a\r\n)"}},
        {"~~NP    ", false, {"TextOut()", "NewPage", "SetPrc(1,0)"}},
        {"~~W17   ~~W14   ~~W1", false, {"TextOut()", "SetFont(,,17)", "SetFont(,,14)", "SetFont(,,10)"}},
        {"~~DWON  ~~ULOFF ~~ION   ~~SBSON ~~DRAFT ~~CR    ~~XYZ   ",
         false,
         {"TextOut()", "DblWidth(T)", "UnderLine(F)", "Italic(T)", "SubScript(T)", "SetPrintQuality(300)"}},
        {std::string("~~SF\x0C\x0F  ~~CF\xFF\x00\x80 ~~DCF   ", 24), false, {"TextOut()"}},
        {std::string("~~SF\x0C\x0F  ~~CF\xFF\x00\x80 ~~DCF   ", 24),
         true,
         {"TextOut()", "SetFont(,12,15)", "SetColorFill(255,0,128)", "SetColorFill(0,0,0)"}},
    };
    // The printer object receives output only while the device is Printer.
    term::set_device(term::Device::Printer);
    for (const auto& c : cases) {
        auto p = install_printer();
        p->pdf = c.pdf;
        WINDEVOUT(Value(c.text));
        EXPECT_EQ(p->calls, c.calls) << c.text;
    }
}

TEST_F(DeviceOutputTest, TextIsConvertedForThePrintersCharacterSet) {
    term::set_device(term::Device::Printer);
    const struct {
        int set;
        std::string out;
    } cases[] = {{255, "TextOut(Łódź)"}, {2, "TextOut(Łódź)"}, {238, "TextOut(\xA3\xF3\x64\x9F)"}};
    for (const auto& c : cases) {
        auto p = install_printer();
        p->char_set = c.set;
        WINDEVOUT(Value("Łódź"));
        ASSERT_EQ(p->calls.size(), 1u);
        EXPECT_EQ(p->calls[0], c.out) << c.set;
    }
}

TEST_F(DeviceOutputTest, AGraphicPrinterGetsWindows1250WhateverItsCharacterSet) {
    // IsStd returning true marks the printer as graphic, so all three output paths convert text
    // alike whatever char_set holds.
    struct Graphic : RecordingPrinter {
        bool IsStd() const override { return true; }
    };
    term::set_device(term::Device::Printer);
    for (int set : {255, 238}) {
        SCOPED_TRACE(set);
        auto p = std::make_shared<Graphic>();
        set_local_printer(p);
        set_config_printer(p);
        p->char_set = set;
        WINDEVOUT(Value("Łódź"));
        FRMPRNDEVOUT("Łódź");  // form printing
        PRNDEVOUTPICT(Value("Łódź"), "");
        EXPECT_EQ(p->calls, (Calls{"TextOut(\xA3\xF3\x64\x9F)", "TextOut(\xA3\xF3\x64\x9F)", "TextOut(\xA3\xF3\x64\x9F)"}));
    }
}

TEST_F(DeviceOutputTest, ScreenDeviceIgnoresThePrinterObject) {
    // The device is left as the fixture sets it, so text goes to the screen at row 3, column 5,
    // and WINDEVPOS moves the cursor instead.
    auto p = install_printer();
    term::set_cursor(3, 5);
    WINDEVOUT(Value("Ekran"));
    WINDEVPOS(4, 0);
    EXPECT_TRUE(p->calls.empty());
    EXPECT_EQ(term::screen_line(3).substr(5, 5), "Ekran");
    EXPECT_EQ(term::cursor_row(), 4);
}

TEST_F(DeviceOutputTest, PositionOnTheObjectStartsPagesAndLines) {
    auto p = install_printer();
    term::set_device(term::Device::Printer);
    // From row 5, column 10, a move up to row 2 starts a new page. A second move to that row only
    // sets the position. Moving left of column 10 on the same row starts a new line first.
    p->row = 5;
    p->col = 10;
    WINDEVPOS(2, 0);
    WINDEVPOS(2, 0);
    p->col = 10;
    WINDEVPOS(2, 3);
    EXPECT_EQ(p->calls, (Calls{"NewPage", "SetPrc(2,0)", "SetPrc(2,0)", "NewLine", "SetPrc(2,3)"}));
    EXPECT_EQ(WINPROW().num(), 2);
    WINEJECT();
    EXPECT_EQ(p->calls.back(), "NewPage");
}

TEST_F(DeviceOutputTest, NoPrinterObjectSaysSo) {
    // With no printer installed, each call reports the missing printer once.
    PRNDEVOUT("x");
    PRNDEVOUTPICT(Value(5), "999");
    EXPECT_EQ(texts, (std::vector<std::string>{"Brak zdefiniowanej drukarki", "Brak zdefiniowanej drukarki"}));
}

TEST_F(DeviceOutputTest, CodesFollowTheTableAndTheCodesFlag) {
    // PRNPARGET returns the current table's entry. Slot 7 set to false blanks the entries. After
    // WINCHNG2FILE the file table's raw line and page codes apply, and entry 31 is empty.
    EXPECT_EQ(PRNPARGET(11), "~~BON   ");
    set_config_slot(7, Value(false));
    EXPECT_EQ(PRNPARGET(11), "");
    EXPECT_EQ(PRNPARGET(5), "~~NL    ");
    WINCHNG2FILE();
    EXPECT_EQ(PRNPARGET(5), "\r\n");
    EXPECT_EQ(PRNPARGET(6), "\f\r");
    EXPECT_EQ(PRNPARGET(31), "");
    set_config_slot(7, Value(true));
    EXPECT_EQ(PRNPARGET(9), "");
    WINCHNG2PRN();
    EXPECT_EQ(PRNPARINTER(2).size(), 26u);
    EXPECT_EQ(PRNPARINTER(3).at(1).num(), 5);
    // A driver table holds raw bytes: NORMAL() matches no name and sends nothing.
    auto p = install_printer();
    ControlCodeTable driver = file_code_table();
    driver.codes[kCode10Cpi - 1] = "\x1BP";
    install_code_table(driver);
    NORMAL();
    EXPECT_TRUE(p->calls.empty());
    // Back on the printer table, NORMAL's name maps to SetFont(,,10).
    WINCHNG2PRN();
    NORMAL();
    EXPECT_EQ(p->calls, (Calls{"SetFont(,,10)"}));
}

TEST_F(DeviceOutputTest, WidthCodes) {
    // A Windows printer of width 80 at 10 characters per inch: the line is 8.0 inches.
    EXPECT_EQ(std_width_code(132, 80, 8.0), "~~W17   ");
    // 132 characters in 8.0 inches need 16.5 CPI, rounded up to 17. 300 would need 37.5, which is
    // capped at 30. 81 needs 10.125, giving 11, and 80 needs no code.
    EXPECT_EQ(std_width_code(300, 80, 8.0), "~~W30   ");
    EXPECT_EQ(std_width_code(80, 80, 8.0), "");
    EXPECT_EQ(std_width_code(81, 80, 8.0), "~~W11   ");
    const struct {
        int n;
        std::string cpi20, code;
    } driver[] = {{80, "\x1B" "20", "\x1B" "10"}, {81, "\x1B" "20", "\x1B" "12"}, {97, "\x1B" "20", "\x1B" "17"},
                  {137, "\x1B" "20", "\x1B" "20"}, {137, "", "\x1B" "17"}};
    // Picks the first driver code wide enough. 97 needs 12.125 CPI, so it gets 17. 137 needs over
    // 17, so it gets 20 when given, else 17.
    for (const auto& d : driver)
        EXPECT_EQ(driver_width_code(d.n, 80, "\x1B" "10", "\x1B" "12", "\x1B" "17", d.cpi20), d.code) << d.n;

    // Through the current printer: with an object (device "SCREEN") the Windows rule, without one nothing.
    EXPECT_EQ(PRNWIDTH(132), "");
    set_config_printer(std::make_shared<RecordingPrinter>());
    EXPECT_EQ(PRNWIDTH(132), "~~W17   ");
    EXPECT_EQ(PRNWIDTH(300), "~~W30   ");
    // 240 equals 80 × 30 / 10; with slot 22 set the maximum drops to 160, 80 × 20 / 10.
    EXPECT_EQ(PRNWIDMAX(), 240);
    set_config_slot(22, Value(1));
    EXPECT_EQ(PRNWIDTH(132), "~~W17   ");  // the object table's 17 CPI name
    EXPECT_EQ(PRNWIDMAX(), 160);
}

}  // namespace
}  // namespace vk::test
