// The printer objects of a job: Win_DOTPrn sends raw bytes (a dot-matrix driver's codes and the text) to a
// print queue, or into a text or HTML file for the virtual printer; Win_StdPrn draws pages of character cells,
// in device pixels, into a PDF that goes to the queue as one job per document.
#pragma once

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/printers.h"
#include "printing/control_codes.h"
#include "printing/printer_object.h"

namespace vk::printing {

// The raw printer.
class Win_DOTPrn : public PrinterObject {
  public:
    // An empty name is the default printer; a name beginning with "Drukarka wirtualna" the virtual printer,
    // whose file dialog proposes the document's name.
    explicit Win_DOTPrn(const std::string& name = {}, std::string document = {});
    ~Win_DOTPrn() override;
    std::string class_name() const override { return "WIN_DOTPRN"; }

    bool Create() override;
    bool Destroy() override;
    bool StartDoc(const std::string& name) override;
    bool EndDoc() override;
    bool StartPage() { return true; }
    bool EndPage() { return true; }
    bool NewPage() override;
    bool NewLine() override;
    bool TextOut(const std::string& text) override { return TextOut(text, text); }
    // The text converted for the printer's character set, and as the run wrote it (what a file takes).
    bool TextOut(const std::string& text, const std::string& as_written);
    void SetFont(const std::string& name, double size, double pitch, int char_set = -1) override;
    bool SetPrc(int row, int col) override;
    // The position set without output: a document's or page's first row is where the paper stands, as in a
    // print file (moving there with new lines would start it one line down).
    void WSetPrc(int row, int col) override {
        row_ = row;
        col_ = col;
    }
    int PRow() const override { return row_; }
    int PCol() const override { return col_; }
    int MaxRow() const override;
    int MaxCol() const override;
    int CharSet(int set = -1) override;
    std::string CharPrnWidth(int n) override;

    // The driver: its code table (slot 1 name, 3 init, 4 reset, 5 new line, 6 new page, 7-10 the pitches).
    void set_driver(ControlCodeTable driver) { driver_ = std::move(driver); }
    std::string DriverName() const { return code(1); }
    std::string _10CPI() const { return code(7); }
    std::string _12CPI() const { return code(8); }
    std::string _17CPI() const { return code(9); }
    std::string _20CPI() const { return code(10); }
    std::string _STOP() const { return code(4); }
    // A raw printer has no fonts to offer.
    std::vector<std::string> GetFonts() const { return {}; }
    bool is_virtual() const { return virtual_; }
    const std::string& printer_name() const { return name_; }
    // Gives the document up unprinted (its job cancelled) for "Do zbioru": what the queue had taken of it, in
    // the form the file takes the rest in, so that the file holds the whole printout.
    std::string take_document();

  private:
    // A slot's code; "" for a slot the driver does not have.
    std::string code(int slot) const;
    // Sends the bytes; once the queue took them, `as_written` is kept as the file's form of them.
    bool send(const std::string& bytes, const std::string& as_written = {});
    // Starts the document's job and sends what the document holds so far.
    bool start_job();
    // The virtual printer's file opened for the first output (true once it is).
    bool open_file();

    std::string name_, document_, doc_name_, def_ext_;
    std::string sent_;  // the document's bytes the queue took, sent again to a job started anew
    // The same as the run wrote it: the text before its conversion, CR LF and FF CR for new lines and pages,
    // no driver codes (as the routing writes the rest of the run into a file).
    std::string written_;
    bool virtual_ = false;
    bool open_ = false, in_doc_ = false;
    bool job_started_ = false;    // the document's job was started (its first output came)
    std::filesystem::path file_;  // the virtual printer's file until its first output opens it
    bool file_open_ = false;
    int char_set_ = 238;
    int row_ = 0, col_ = 0;
    ControlCodeTable driver_;
    std::unique_ptr<os::PrintJob> job_;
};

// Paper of a Windows paper number in millimetres (width, height); A4 for an unknown number.
std::pair<double, double> paper_mm(int paper);

// The graphic printer.
class Win_StdPrn : public PrinterObject {
  public:
    explicit Win_StdPrn(const std::string& name = {});
    ~Win_StdPrn() override;
    std::string class_name() const override { return "WIN_STDPRN"; }

    // Settings taken by Create (device pixels follow the quality).
    void set_paper(int paper, bool landscape, int dpi);
    void set_one_document(bool on) { one_document_ = on; }

    bool Create() override;
    bool Destroy() override;
    bool StartDoc(const std::string& name) override;
    bool EndDoc() override;
    bool NewPage() override;
    bool NewLine() override;
    bool TextOut(const std::string& text) override;
    void SetFont(const std::string& name, double size, double pitch, int char_set = -1) override;
    void Bold(int weight) override { bold_ = weight >= 600; }
    bool DblWidth(bool on) override;
    void UnderLine(bool on) override { underline_ = on; }
    void Italic(bool on) override { italic_ = on; }
    bool SuperScript(bool on) override;
    bool SubScript(bool on) override;
    bool SetPrc(int row, int col) override;
    int PRow() const override { return row_; }
    int PCol() const override { return col_; }
    int MaxRow() const override;
    int MaxCol() const override;
    int CharSet(int set = -1) override;
    std::string CharPrnWidth(int n) override;
    bool IsStd() const override { return true; }
    void SetPrintQuality(int dpi) override;
    void DrawImage(const std::string& file, double col, double row, double width, double height) override;
    void SetImage(const std::string& file, double col, double row, double width, double height, bool first) override;

    // Margins: SetMarginMM(side) the side's margin in millimetres (side 1 left, 2 right, 3 top, 4 bottom);
    // with mm >= 0 the device position of that margin.
    int SetMarginMM(int side, double mm = -1) const;
    int SetLeftMarginMM(double mm = -1);
    int SetRightMarginMM(double mm = -1);
    int SetTopMarginMM(double mm = -1);
    int SetBottomMarginMM(double mm = -1);
    // Margins in device pixels (right and bottom measured from the left and top page edge).
    void set_margins(int left, int top, int right, int bottom);
    int left_margin() const { return left_; }
    int right_margin() const { return right_; }
    int top_margin() const { return top_; }
    int bottom_margin() const { return bottom_; }
    int page_width() const { return page_w_; }
    int page_height() const { return page_h_; }
    int dpi() const { return dpi_; }
    int paper() const { return paper_; }
    bool landscape() const { return landscape_; }
    const std::string& font_name() const { return font_; }
    double font_size() const { return size_; }
    double pitch() const { return pitch_; }
    // Line height in device pixels; the character height of the current font.
    int line_height() const { return line_h_; }
    void set_line_height(int pixels) { line_h_ = std::max(1, pixels); }
    int char_height() const;
    int char_width() const;
    int ReCalcWidth() const { return static_cast<int>(std::fabs(pitch_)); }
    int GetPrintHeight() const { return max_bottom_ - min_top_; }
    int GetPrintWidth() const { return max_right_ - min_left_; }
    const std::string& printer_name() const { return name_; }
    // The font names the printer draws with: the machine's monospaced families with Polish letters (each drawn
    // in its own face); empty when the machine's fonts cannot be read.
    std::vector<std::string> GetFonts() const;

    // The document settings a job may change and put back: font, character set, size, pitch, and the paper,
    // orientation and quality (these three only before the printer is opened).
    struct Settings {
        std::string font;
        int char_set = 238;
        double size = 12, pitch = 10;
        int paper = 9;
        bool landscape = false;
        int dpi = 600;
    };
    Settings settings() const;
    void apply(const Settings& s);
    // Raises the line by half a line height, or puts it back; returns whether it was raised.
    bool RaiseLine(bool up);

  private:
    struct Picture {
        std::string file;
        int x, y, width, height;
        bool first;
    };
    void begin_page();
    void draw_pictures(bool first);
    void draw_picture(const Picture& p);
    bool finish_document();

    std::string name_;
    int paper_ = 9, dpi_ = 600;
    bool landscape_ = false;
    int page_w_ = 0, page_h_ = 0;
    int min_left_ = 0, min_top_ = 0, max_right_ = 0, max_bottom_ = 0;
    int left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    std::string font_ = "Courier New CE";
    double size_ = 12, pitch_ = 10;
    int char_set_ = 238;
    int line_h_ = 0;
    int y_shift_ = 0;
    bool raised_ = false;
    bool bold_ = false, italic_ = false, underline_ = false;
    bool super_ = false, sub_ = false, dbl_ = false;
    double script_size_ = 0;
    bool one_document_ = false, in_doc_ = false, created_ = false;
    int row_ = 0, col_ = 0;
    std::vector<Picture> pictures_;
    struct Pdf;
    std::unique_ptr<Pdf> pdf_;
};

// Rows and columns a page of that paper, orientation and quality holds in a font of that size and pitch.
struct PageFit {
    int rows = 0, cols = 0;
};
PageFit measure_page(int paper, bool landscape, int dpi, double size, double pitch);
// A fresh record's point size and pitch fitted so that a page keeps at least 80 rows and 80 columns where the
// limits allow, and its margins from the printable area.
void fit_page(Value& record);
// Opens a graphic printer for a job with the record's settings.
bool open_std_printer(Win_StdPrn& printer, const Value& record, bool one_document);
// The record refreshed from an open graphic printer.
void refresh_record_from(const Win_StdPrn& printer, Value& record);

// The virtual printer's HTML text: & < > " escaped, the twelve frame characters as references, NULs dropped,
// converted to Windows-1250.
std::string HTMLCONVERT(std::string text);
// The virtual printer's output file chosen by the user; nothing when cancelled.
std::optional<std::string> GETVFILETOSAVE(std::string name = {}, std::string type = {});

void register_printer_object_functions();

}  // namespace vk::printing
