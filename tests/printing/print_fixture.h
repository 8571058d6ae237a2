// Fixtures of the printing tests: a fresh root as the current directory, fixed date, time and user, the dialog
// answered from a queue (forms are read on the scripted terminal), and a printer object that records its calls.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/calls/registry.h"
#include "printing/printer_object.h"
#include "support/dialog_capture.h"
#include "support/fixed_clock.h"
#include "support/temp_root.h"

namespace vk::test {

class PrintTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Keys for the scripted terminal (a key script); the dialog's questions are answered from `answers`.
    void keys(const std::string& script);
    // The file's bytes (the print stream flushed first).
    std::string file(const std::string& name);
    void write(const std::string& name, const std::string& bytes);
    const std::filesystem::path& root() const { return root_; }

    std::vector<std::string> buttons;  // the buttons of the last question
    std::vector<int> initials;         // the button each question started on
    // Puts the program's own dialog back (the questions are then answered by the keys).
    void real_dialog();
    std::optional<FixedClock> clock;  // 2024.03.15 12:34:56

  private:
    std::optional<TempRoot> temp_;
    std::filesystem::path root_;
    std::vector<FunctionEntry> saved_;
    AlertCapture dialog_;  // forms are read on the scripted terminal

  protected:
    std::vector<std::string>& texts = dialog_.texts;  // every question and message of the dialog, in order
    std::deque<int>& answers = dialog_.answers;       // its answers, 0 (Esc) when none are left
};

// A print test with the spool directory standing in for the print system: printers "DOT" and "LASER" (the
// default), "PRINTERS.CFG" with one driver "EPSON", and the printer configuration fresh.
class SpoolPrintTest : public PrintTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path spool_;
};

// What a shell command writes to its standard output and error (tools that read our files back).
std::string command_output(const std::string& command);

// A printer object that records every call as text ("TextOut(AB)", "Bold(800)", "SetFont(,,17)" ...).
class RecordingPrinter : public printing::PrinterObject {
  public:
    bool StartDoc(const std::string& name) override { return log("StartDoc(" + name + ")"); }
    bool EndDoc() override { return log("EndDoc"); }
    bool NewPage() override {
        row = 0;
        return log("NewPage");
    }
    bool NewLine() override {
        ++row;
        col = 0;
        return log("NewLine");
    }
    bool TextOut(const std::string& text) override {
        if (fail_text_out > 0) {
            --fail_text_out;
            return false;
        }
        col += static_cast<int>(text.size());
        return log("TextOut(" + text + ")");
    }
    void SetFont(const std::string& name, double size, double pitch, int) override {
        auto n = [](double v) { return v == 0 ? std::string() : std::to_string(static_cast<int>(v)); };
        log("SetFont(" + name + "," + n(size) + "," + n(pitch) + ")");
    }
    void Bold(int weight) override { log("Bold(" + std::to_string(weight) + ")"); }
    bool DblWidth(bool on) override { return log(std::string("DblWidth(") + (on ? "T" : "F") + ")"), false; }
    void UnderLine(bool on) override { log(std::string("UnderLine(") + (on ? "T" : "F") + ")"); }
    void Italic(bool on) override { log(std::string("Italic(") + (on ? "T" : "F") + ")"); }
    bool SuperScript(bool on) override { return log(std::string("SuperScript(") + (on ? "T" : "F") + ")"), false; }
    bool SubScript(bool on) override { return log(std::string("SubScript(") + (on ? "T" : "F") + ")"), false; }
    bool SetPrc(int r, int c) override {
        row = r;
        col = c;
        return log("SetPrc(" + std::to_string(r) + "," + std::to_string(c) + ")");
    }
    int PRow() const override { return row; }
    int PCol() const override { return col; }
    int MaxRow() const override { return 65; }
    int MaxCol() const override { return 79; }
    int CharSet(int set) override {
        const int old = char_set;
        if (set >= 0) char_set = set;
        return old;
    }
    std::string CharPrnWidth(int n) override { return n > 80 ? "~~W17   " : ""; }
    bool IsPdf() const override { return pdf; }
    void SetPrintQuality(int dpi) override { log("SetPrintQuality(" + std::to_string(dpi) + ")"); }
    void SetColorFill(double r, double g, double b) override {
        log("SetColorFill(" + std::to_string(static_cast<int>(r * 255 + 0.5)) + "," +
            std::to_string(static_cast<int>(g * 255 + 0.5)) + "," + std::to_string(static_cast<int>(b * 255 + 0.5)) +
            ")");
    }

    bool log(const std::string& call) {
        calls.push_back(call);
        return true;
    }
    std::vector<std::string> calls;
    int row = 0, col = 0;
    int char_set = 255;
    bool pdf = false;
    int fail_text_out = 0;
};

}  // namespace vk::test
