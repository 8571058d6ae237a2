// The PDF printer: a report written into a PDF file on A4 pages as a text printer's grid of characters. The
// line height is the font size, a column the width of "A"; frame characters are set in the box font, whose
// letters A-V are the 22 frame glyphs, and the rest of the text in the record's fonts (Windows-1250).
#pragma once

#include <hpdf.h>

#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "platform/value/value.h"
#include "printing/printer_object.h"

namespace vk::printing {

// The box font's program path, beside the program.
inline constexpr char kBoxFontFile[] = "\\tq\\bin\\DrawBox.ttf";

class TPDFDrvr : public PrinterObject {
  public:
    TPDFDrvr();
    ~TPDFDrvr() override;
    std::string class_name() const override { return "TPDFDRVR"; }

    // Starts the document for the file (asked when empty); false after the message when it cannot.
    bool Create() override { return Create(std::string()); }
    bool Create(const std::string& file);
    // Saves the document into its file and lets go of everything the job took.
    bool Destroy() override;

    // The first document's name (CP852: a report's first title line) becomes the file's title.
    bool StartDoc(const std::string& name) override;
    bool EndDoc() override;
    bool NewPage() override;
    bool EndPage();
    bool NewLine() override;
    bool TextOut(const std::string& text) override { return WriteLn(text, true); }
    // CP852 text: frame characters in the box font, the rest in the current font; then a new line unless
    // asked.
    bool WriteLn(const std::string& text, bool no_new_line = false);
    void ShowText(const std::string& text, HPDF_Font font);

    // The grid for the size (default the current one): columns, rows, characters per inch.
    double CharPInch(double size = 0);
    // The interface's font call: a size changes the grid, a pitch the horizontal scaling.
    void SetFont(const std::string& name, double size, double pitch, int char_set = -1) override;
    // The writer's own: a font, a size, a pitch, a scaling factor, a box font (0 or nullptr leave it).
    double SetFont(HPDF_Font font, double size, double pitch, double factor, HPDF_Font box_font);
    void Bold(int weight) override;
    void Italic(bool on) override;
    void UnderLine(bool) override {}
    bool DblWidth(bool on) override;
    bool SuperScript(bool on) override;
    bool SubScript(bool on) override;
    bool SetPrc(int row, int col) override;
    int PRow() const override;
    int PCol() const override;
    int MaxRow() const override { return nMaxRow; }
    int MaxCol() const override;
    int CharSet(int set = -1) override;
    std::string CharPrnWidth(int n) override;
    bool IsPdf() const override { return true; }
    bool IsStd() const override { return false; }

    // Margins in points (a negative value only reads); the MM variants take the same value.
    double SetLeftMargin(double x = -1);
    double SetRightMargin(double x = -1);
    double SetTopMargin(double x = -1);
    double SetBottomMargin(double x = -1);
    double SetLeftMarginMM(double x = -1) { return SetLeftMargin(x); }
    double SetRightMarginMM(double x = -1) { return SetRightMargin(x); }
    double SetTopMarginMM(double x = -1) { return SetTopMargin(x); }
    double SetBottomMarginMM(double x = -1) { return SetBottomMargin(x); }

    void SetColorFill(double red, double green, double blue) override;
    void SetImage(const std::string& file, double col, double row, double width, double height, bool first) override;
    // JPEG and PNG pictures only.
    void DrawImage(const std::string& file, double col, double row, double width, double height) override;

    // Runs a library call: the first one that fails in the job is reported, later ones are silent. The call's
    // result.
    long HPDFExec(const std::function<long()>& call,
                  std::source_location where = std::source_location::current());

    HPDF_Doc Pdf = nullptr;
    HPDF_Page Page = nullptr;
    double nHeight = 0, nWidth = 0;
    double nFontSize = 10, nFontWidth = 6, nCharPInch = 12, nFactorX = 1, nPixOnInch = 72, nSSFontSize = 0;
    long nError = 0;
    std::string PrinterName;
    HPDF_Font cFontBox = nullptr, cFont = nullptr, cBoldFont = nullptr, cItalicFont = nullptr,
              cNormFont = nullptr;
    std::string cFile;
    int nCharSet = 255;
    Value nDefWidth;
    int nMaxCol = 0, nMaxRow = 0;
    double LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    bool lDblWidth = false, lSuperScript = false, lSubScript = false;
    int Orientation = 0;
    std::string cDir;
    Value cOldPrn;
    std::string sTmpF;
    bool lError = false;
    struct Picture {
        std::string file;
        double col, row, width, height;
        bool first;
    };
    std::vector<Picture> aGraphBuff;

  private:
    bool load_fonts();
    // Releases the document and the job's print file, putting back what Create changed; with save the
    // document goes into its file first. False when saving failed.
    bool release(bool save);
    void draw_pictures(bool first);
    void begin_text();
    void end_text();
    // Size the text is drawn in (smaller under a script) and its rise.
    double show_size() const { return lSuperScript || lSubScript ? nSSFontSize * 0.75 : nFontSize; }

    double x_ = 0, y_ = 0;
    double rise_ = 0;
    bool in_text_ = false;
    bool titled_ = false;
    bool old_stream_open_ = false;
    std::string old_stream_;
    HPDF_STATUS pending_ = 0;  // the library's last error, taken by HPDFExec

    friend void pdf_error_handler(HPDF_STATUS, HPDF_STATUS, void*);
};

// Module entry points: one writer at a time.
void PRNTOPDF(const std::string& name, bool no_print = false);
bool STARTTOPDF(const std::string& name = {});
void ENDTOPDF();
std::optional<std::string> GETPDFFILETOSAVE(const std::string& name = {});
std::shared_ptr<TPDFDrvr> GETPRNPDF();
bool ISPDF();
bool PDF2FRM();
// Asks a TrueType file for the record's font slot; a chosen file replaces the name.
void READTTF(Value& name, int row = 0);

void register_pdf_functions();

}  // namespace vk::printing
