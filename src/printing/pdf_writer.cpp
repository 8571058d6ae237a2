/*
 * Writes printer output into a PDF document through the libharu (HPDF) library. A TPDFDrvr holds
 * one document with its current page, fonts, margins and a character grid derived from the font's
 * width and size. Create opens the job: it picks the file, loads the fonts, reads the margins and
 * starts the first page. WriteLn, NewLine and SetPrc then place code-page-852 text on the grid,
 * drawing frame characters from a separate box font. Every library call goes through HPDFExec,
 * which gathers errors from return values and from the error handler; Destroy saves the document.
 * STARTTOPDF or PRNTOPDF starts a module-wide writer and installs it as the configured and local
 * printer until ENDTOPDF or the end of PRNTOPDF.
 */
#include "printing/pdf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "platform/calls/adapt.h"
#include "platform/os/fonts.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/term/print_stream.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "printing/control_codes.h"
#include "printing/destination.h"
#include "printing/device_output.h"
#include "printing/file_dialogs.h"
#include "printing/printer_config.h"
#include "startup/alert_by_name.h"

namespace vk::printing {

namespace fs = std::filesystem;

namespace {

// Shown by Create when load_fonts fails, that is when the box font or the regular text font could
// not be obtained.
constexpr char kFontsMissing[] = "Brak lub błąd odczytu plików z fontami.";

// The frame characters in the order of the box font's letters A, B, C ...
constexpr char32_t kFrames[] = {U'│', U'┤', U'╣', U'║', U'╗', U'╝', U'┐', U'└', U'┴', U'┬', U'├',
                                U'─', U'┼', U'╚', U'╔', U'╩', U'╦', U'╠', U'═', U'╬', U'┘', U'┌'};

// Frame and block characters go into box runs.
bool is_box(char c) {
    // The byte is mapped through code page 852 and tested against the Unicode Box Drawing and
    // Block Elements ranges, U+2500 to U+259F, so shading blocks count as box characters as well
    // as frames.
    const char32_t u = text::cp852_to_unicode(static_cast<uint8_t>(c));
    return u >= 0x2500 && u <= 0x259F;
}

char box_letter(char c) {
    const char32_t u = text::cp852_to_unicode(static_cast<uint8_t>(c));
    // The letter is 'A' plus the character's index in kFrames, so the third entry becomes 'C'; a
    // box-range character that is not in the table, such as a block element, becomes '?'.
    const auto* at = std::find(std::begin(kFrames), std::end(kFrames), u);
    return at == std::end(kFrames) ? '?' : static_cast<char>('A' + (at - std::begin(kFrames)));
}

// The box font draws the frames at the letters from "A": a ToUnicode map gives a reader the frame characters
// for them, so that copied or extracted text holds the frames.
bool add_box_unicode_map(HPDF_Doc pdf, HPDF_Font box_font) {
    // Builds a ToUnicode CMap over one-byte codes 00 to FF with one bfchar entry per kFrames
    // element; for i = 0 the entry starts with "<41>", the code of 'A', followed by that frame's
    // code point as four hex digits.
    std::string map =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n" +
        std::to_string(std::size(kFrames)) + " beginbfchar\n";
    char line[32];
    for (size_t i = 0; i < std::size(kFrames); ++i) {
        std::snprintf(line, sizeof line, "<%02X> <%04X>\n", static_cast<unsigned>('A' + i),
                      static_cast<unsigned>(kFrames[i]));
        map += line;
    }
    map += "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    // The stream is created in the document's own memory manager and cross-reference table and
    // then attached to the box font; any failing step gives false, and load_fonts clears the error
    // that caused it.
    const HPDF_Dict stream = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
    return stream && HPDF_Stream_WriteStr(stream->stream, map.c_str()) == HPDF_OK &&
           HPDF_Dict_Add(box_font, "ToUnicode", stream) == HPDF_OK;
}

bool is_builtin_font(const std::string& name) {
    // The fourteen standard PDF fonts, which the library supplies by name without a font file.
    static const char* const names[] = {
        "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
        "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
        "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
        "Symbol",      "ZapfDingbats"};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::string lower_ascii(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Trimmed text of a configuration slot, or an empty string when the slot holds no text.
std::string trimmed_slot(int slot) {
    const Value v = config_slot(slot);
    return v.is_text() ? std::string(text::alltrim(v.text())) : std::string();
}

// The writer started by STARTTOPDF, together with the printer it replaced, which ENDTOPDF puts
// back.
struct Module {
    std::shared_ptr<TPDFDrvr> writer;
    PrinterRef previous;
};

Module& module() {
    static Module m;
    return m;
}

}  // namespace

// Keeps only the first error raised since the last HPDFExec; HPDFExec reads pending_ and then
// clears it.
void pdf_error_handler(HPDF_STATUS error, HPDF_STATUS, void* user) {
    auto* w = static_cast<TPDFDrvr*>(user);
    if (w && !w->pending_) w->pending_ = error;
}

TPDFDrvr::TPDFDrvr() = default;

TPDFDrvr::~TPDFDrvr() {
    // A document still open when the object goes is freed without being saved.
    if (Pdf) release(false);
}

// A positive result counts as the error; otherwise the error recorded by the handler is used.
// nError keeps the latest error, but the alert appears only once per job because lError stays set
// until the next Create. The caller's name is cut at '(' and after the last "::", so a name such
// as "bool vk::printing::TPDFDrvr::NewPage()" is shown as NEWPAGE.
long TPDFDrvr::HPDFExec(const std::function<long()>& call, std::source_location where) {
    const long result = call();
    const long error = result > 0 ? result : static_cast<long>(pending_);
    pending_ = 0;
    if (Pdf) HPDF_ResetError(Pdf);
    if (error > 0) {
        nError = error;
        if (!lError) {
            std::string function = where.function_name();
            const size_t paren = function.find('(');
            if (paren != std::string::npos) function.resize(paren);
            const size_t colon = function.rfind("::");
            if (colon != std::string::npos) function = function.substr(colon + 2);
            startup::alert("Błąd wykonania : " + std::to_string(error) + ";(" + class_name() + "/" +
                           text::upper(function) + "->" + std::to_string(where.line()) + ")");
        }
        lError = true;
    }
    return result;
}

// ---- fonts

bool TPDFDrvr::load_fonts() {
    // Keyed by path plus encoding, so each file is loaded once per document; a failed load is
    // cached as nullptr too. Errors from loading are cleared here rather than reported, and Create
    // shows the single fonts message instead.
    std::map<std::string, HPDF_Font> loaded;  // each file once per document
    auto from_file = [&](const std::string& host, const char* encoding) -> HPDF_Font {
        const std::string key = host + "|" + (encoding ? encoding : "");
        if (const auto it = loaded.find(key); it != loaded.end()) return it->second;
        std::error_code ec;
        if (host.empty() || !fs::is_regular_file(host, ec)) return nullptr;
        const char* name = HPDF_LoadTTFontFromFile(Pdf, host.c_str(), HPDF_TRUE);
        HPDF_Font font = name ? HPDF_GetFont(Pdf, name, encoding) : nullptr;
        pending_ = 0;
        HPDF_ResetError(Pdf);
        return loaded[key] = font;
    };
    // The box font is loaded without an encoding; if attaching its Unicode map fails, the error is
    // cleared and the font is still used.
    cFontBox = from_file(os::to_host(kBoxFontFile).string(), nullptr);
    if (cFontBox && !add_box_unicode_map(Pdf, cFontBox)) {
        pending_ = 0;
        HPDF_ResetError(Pdf);
    }

    // When the regular slot names a .ttf file, in any letter case, all three slots are taken as
    // font file paths. Otherwise each name is either a standard font or is looked up as a
    // monospaced font file with its bold and italic flags.
    const std::string regular = trimmed_slot(kPrnFont), bold = trimmed_slot(27), italic = trimmed_slot(28);
    const bool files = lower_ascii(regular).find(".ttf") != std::string::npos;
    auto text_font = [&](const std::string& name, bool b, bool i) -> HPDF_Font {
        if (files) return from_file(os::to_host(name).string(), "CP1250");
        if (is_builtin_font(name)) {
            HPDF_Font font = HPDF_GetFont(Pdf, name.c_str(), "CP1250");
            pending_ = 0;
            HPDF_ResetError(Pdf);
            return font;
        }
        return from_file(os::monospaced_font_file(name, b, i), "CP1250");
    };
    cNormFont = text_font(regular, false, false);
    cBoldFont = text_font(bold, true, false);
    cItalicFont = text_font(italic, false, true);
    // Only the box font and the regular font are required; a missing bold or italic variant falls
    // back to the regular one.
    if (!cFontBox || !cNormFont) return false;
    if (!cBoldFont) cBoldFont = cNormFont;
    if (!cItalicFont) cItalicFont = cNormFont;
    cFont = cNormFont;
    return true;
}

// ---- the job

bool TPDFDrvr::Create(const std::string& file_arg) {
    // Any earlier document is dropped unsaved. An empty argument opens the save dialog, and a
    // cancelled dialog ends Create with false.
    if (Pdf) release(false);
    PrinterName = trimmed_slot(kPrnIdent);
    std::string file = file_arg;
    if (file.empty()) {
        const auto chosen = GETPDFFILETOSAVE();
        if (!chosen) return false;
        file = *chosen;
    }
    if (const std::string refusal = file.empty() ? std::string() : output_refusal(file); !refusal.empty()) {
        startup::alert(refusal);
        return false;
    }
    // The job needs text in the regular, bold and italic font slots, even when the fonts
    // themselves could still be loaded.
    if (file.empty() || !config_slot(kPrnFont).is_text() || !config_slot(27).is_text() ||
        !config_slot(28).is_text()) {
        startup::alert("Brak określenia wszystkich odmian fontów.");
        return false;
    }
    // Drive and directory are remembered here so that release can change back to them.
    cDir = std::string(1, os::current_drive()) + ":" + os::current_dir();
    // Passing this as user data lets pdf_error_handler record errors on this writer.
    Pdf = HPDF_New(pdf_error_handler, this);
    if (!Pdf) {
        startup::alert("Błąd tworzenia sterownika PDF.");
        return false;
    }
    // Slot 17 is saved, held true for the whole job, and restored by release.
    cOldPrn = config_slot(17);
    set_config_slot(17, Value(true));
    // Stray plain output of the job goes into a file of its own.
    old_stream_open_ = term::print_is_open();
    old_stream_ = old_stream_open_ ? term::print_path().string() : std::string();
    sTmpF = os::temp_name("$pdf", "prn");
    if (!sTmpF.empty()) term::print_open(os::to_host(sTmpF), false);
    nDefWidth = config_slot(kPrnWidth);
    cFile = file;
    lError = false;
    nError = 0;
    HPDF_SetCompressionMode(Pdf, HPDF_COMP_ALL);
    Orientation = config_slot(kPrnLandscape).logical_or(false) ? 1 : 0;
    if (!load_fonts()) {
        startup::alert(kFontsMissing);
        release(false);
        return false;
    }
    const Value size = config_slot(kPrnSize);
    // The font size defaults to 10 when the slot is not a positive number. The four margins come
    // from consecutive slots in the order left, right, top, bottom, and negative values are
    // clamped to 0.
    nFontSize = size.is_number() && size.num() > 0 ? size.num() : 10;
    LeftMargin = std::max(0.0, config_slot(kPrnMarginLeft).num_or(0));
    RightMargin = std::max(0.0, config_slot(kPrnMarginLeft + 1).num_or(0));
    TopMargin = std::max(0.0, config_slot(kPrnMarginLeft + 2).num_or(0));
    BottomMargin = std::max(0.0, config_slot(kPrnMarginLeft + 3).num_or(0));
    nFactorX = 1;
    lDblWidth = lSuperScript = lSubScript = false;
    titled_ = false;
    rise_ = 0;
    aGraphBuff.clear();
    // The first page must exist before SetFont, because SetFont's grid computation reads the
    // page's height.
    if (!NewPage()) {
        release(false);
        return false;
    }
    SetFont(nullptr, nFontSize, 0, 0, nullptr);
    cNormFont = cFont;
    return true;
}

// Saving first closes any open text object. Whether or not saving succeeds, the document is freed,
// the temporary print file is removed, the earlier print stream, slot 17 and the directory are
// restored. Returns false only when a requested save fails.
bool TPDFDrvr::release(bool save) {
    bool saved = true;
    if (Pdf && save) {
        end_text();
        // Saved beside the target and renamed into place: a failed save leaves an earlier file whole.
        const fs::path target = os::to_host(cFile);
        fs::path part = target;
        part += ".part";
        // For example, "report.pdf" is first saved as "report.pdf.part", and the part file is
        // removed if the save or the rename fails.
        const long status = HPDFExec([&] { return static_cast<long>(HPDF_SaveToFile(Pdf, part.c_str())); });
        std::error_code ec;
        if (status == HPDF_OK) fs::rename(part, target, ec);
        if (status != HPDF_OK || ec) {
            if (fs::is_regular_file(part, ec)) fs::remove(part, ec);
            saved = false;
            startup::alert("Błąd zapisu do zbioru: " + cFile);
        }
    }
    if (Pdf) HPDF_Free(Pdf);
    Pdf = nullptr;
    Page = nullptr;
    in_text_ = false;
    term::print_close();
    if (!sTmpF.empty()) {
        std::error_code ec;
        fs::remove(os::to_host(sTmpF), ec);
        sTmpF.clear();
    }
    if (old_stream_open_) term::print_open(old_stream_, true);
    old_stream_open_ = false;
    set_config_slot(17, cOldPrn);
    if (!cDir.empty()) os::change_dir(cDir);
    return saved;
}

bool TPDFDrvr::Destroy() {
    if (!Pdf) return true;
    // Draws the end-of-page pictures for the last page before saving, then restores the width slot
    // saved in Create, since CharPInch overwrites that slot.
    draw_pictures(false);
    const bool saved = release(true);
    set_config_slot(kPrnWidth, nDefWidth);
    return saved;
}

// ---- pages and text

void TPDFDrvr::begin_text() {
    // in_text_ keeps BeginText and EndText calls paired. Drawing needs the text object closed, so
    // DrawImage ends it and begins it again.
    if (!Page || in_text_) return;
    HPDFExec([&] { return static_cast<long>(HPDF_Page_BeginText(Page)); });
    in_text_ = true;
}

void TPDFDrvr::end_text() {
    if (!Page || !in_text_) return;
    HPDFExec([&] { return static_cast<long>(HPDF_Page_EndText(Page)); });
    in_text_ = false;
}

bool TPDFDrvr::NewPage() {
    if (!Pdf) return false;
    // The page being left gets its end-of-page pictures and has its text object closed.
    if (Page) {
        draw_pictures(false);
        EndPage();
    }
    Page = HPDF_AddPage(Pdf);
    // Reports any error that HPDF_AddPage raised through the error handler, since a null page
    // carries no status of its own.
    HPDFExec([] { return 0L; });
    if (!Page) return false;
    HPDFExec([&] {
        return static_cast<long>(HPDF_Page_SetSize(Page, HPDF_PAGE_SIZE_A4,
                                                   Orientation ? HPDF_PAGE_LANDSCAPE : HPDF_PAGE_PORTRAIT));
    });
    // The usable top is the A4 height minus the top margin, and the first baseline sits one font
    // size below it, the same place that SetPrc gives row 0.
    nHeight = HPDF_Page_GetHeight(Page) - TopMargin;
    nWidth = HPDF_Page_GetWidth(Page);
    begin_text();
    x_ = 0;
    y_ = nHeight - nFontSize;
    // Pictures marked first are drawn again on every new page.
    draw_pictures(true);
    return true;
}

bool TPDFDrvr::EndPage() {
    end_text();
    return true;
}

bool TPDFDrvr::StartDoc(const std::string& name) {
    const std::string title(text::alltrim(name));
    // The title is set once per document; an empty title is ignored.
    if (!Pdf || titled_ || title.empty()) return true;
    titled_ = true;
    // Written as Unicode through the encoder of the text's code page.
    HPDFExec([&] { return static_cast<long>(HPDF_SetCurrentEncoder(Pdf, "CP1250")); });
    const std::string cp1250 = text::from_cp852(title, text::CodePage::Windows1250);
    HPDFExec([&] { return static_cast<long>(HPDF_SetInfoAttr(Pdf, HPDF_INFO_TITLE, cp1250.c_str())); });
    return true;
}

bool TPDFDrvr::EndDoc() {
    draw_pictures(false);
    return true;
}

// The leading equals the font size, and each new line starts at the left margin.
bool TPDFDrvr::NewLine() {
    if (!Page) return false;
    x_ = LeftMargin;
    y_ -= nFontSize;
    return true;
}

void TPDFDrvr::ShowText(const std::string& text, HPDF_Font font) {
    if (!Page || !font || text.empty()) return;
    begin_text();
    // The rise applied here is the one set by SuperScript or SubScript.
    const auto size = static_cast<HPDF_REAL>(show_size());
    HPDFExec([&] { return static_cast<long>(HPDF_Page_SetFontAndSize(Page, font, size)); });
    HPDFExec([&] { return static_cast<long>(HPDF_Page_SetTextRise(Page, static_cast<HPDF_REAL>(rise_))); });
    // Text that would pass the paper's edge (a line wider than the report announced for its pitch) is
    // narrowed to end there: no character of it is lost.
    const double width = HPDF_Page_TextWidth(Page, text.c_str());
    const double room = nWidth - x_;
    // For example, text 600 points wide with factor 1 and 500 points of room gets factor 500/600,
    // about 0.83, and x_ advances exactly to the page edge.
    const double factor = width * nFactorX > room && room > 0 && width > 0 ? room / width : nFactorX;
    HPDFExec([&] {
        return static_cast<long>(HPDF_Page_SetTextMatrix(Page, static_cast<HPDF_REAL>(factor), 0, 0, 1,
                                                         static_cast<HPDF_REAL>(x_),
                                                         static_cast<HPDF_REAL>(y_)));
    });
    HPDFExec([&] { return static_cast<long>(HPDF_Page_ShowText(Page, text.c_str())); });
    x_ += width * factor;
}

// Text is split into maximal runs of box and non-box characters. For "ab│c" the runs are "ab", "│"
// and "c": box runs become letters in the box font, and other runs are converted to Windows-1250
// for the current font. no_new_line leaves the position after the text.
bool TPDFDrvr::WriteLn(const std::string& text, bool no_new_line) {
    if (!Page) return false;
    size_t i = 0;
    while (i < text.size()) {
        const bool box = is_box(text[i]);
        size_t j = i;
        while (j < text.size() && is_box(text[j]) == box) ++j;
        const std::string run = text.substr(i, j - i);
        if (box) {
            std::string letters;
            for (char c : run) letters += box_letter(c);
            ShowText(letters, cFontBox);
        } else {
            ShowText(text::from_cp852(run, text::CodePage::Windows1250), cFont);
        }
        i = j;
    }
    if (!no_new_line) NewLine();
    return true;
}

// ---- the grid

double TPDFDrvr::CharPInch(double size) {
    // A glyph width of 600 per 1000 units at 10 points gives 6 points per character, which is 12
    // characters an inch. When the measured width is not positive, the previous nFontWidth is
    // kept.
    if (size <= 0) size = nFontSize;
    if (cFont) {
        HPDF_TextWidth w = HPDF_Font_TextWidth(cFont, reinterpret_cast<const HPDF_BYTE*>("A"), 1);
        pending_ = 0;
        if (Pdf) HPDF_ResetError(Pdf);
        if (w.width > 0) nFontWidth = w.width * size / 1000.0;
    }
    const double page_height = Page ? HPDF_Page_GetHeight(Page) : nHeight + TopMargin;
    // Both limits are written back to the lines and width slots. With A4 portrait, no margins, 10
    // points and 6 points per character, that gives int(84.19) - 1 = 83 rows and int(99.21) - 1 =
    // 98 columns.
    nMaxRow = static_cast<int>((page_height - TopMargin - BottomMargin) / nFontSize) - 1;
    set_config_slot(kPrnLines, Value(nMaxRow));
    nMaxCol = static_cast<int>((nWidth - LeftMargin - RightMargin) / nFontWidth) - 1;
    set_config_slot(kPrnWidth, Value(nMaxCol));
    nCharPInch = 72.0 / nFontWidth;
    return nCharPInch;
}

// Null fonts and zero values leave the current setting in place. A size recomputes the grid; a
// pitch sets the horizontal factor relative to the font's natural pitch, so 17 against a natural
// 12 gives about 0.71; an explicit factor overrides both.
double TPDFDrvr::SetFont(HPDF_Font font, double size, double pitch, double factor, HPDF_Font box_font) {
    if (font) cFont = font;
    if (box_font) cFontBox = box_font;
    if (size > 0) {
        nFontSize = size;
        CharPInch();
    }
    if (pitch > 0) nFactorX = nCharPInch / pitch;
    if (factor > 0) nFactorX = factor;
    return nFactorX;
}

// The font name is ignored; a character set is stored only when it is not negative.
void TPDFDrvr::SetFont(const std::string&, double size, double pitch, int char_set) {
    if (char_set >= 0) nCharSet = char_set;
    SetFont(nullptr, size, pitch, 0, nullptr);
}

// Bold and Italic each switch between their own variant and the regular font, so turning either
// off returns to the regular font even if the other was on.
void TPDFDrvr::Bold(int weight) {
    cFont = weight > 0 ? cBoldFont : cNormFont;
}
void TPDFDrvr::Italic(bool on) {
    cFont = on ? cItalicFont : cNormFont;
}

// Halving the pitch gives a factor of 2; turning it off restores factor 1. The flag keeps repeated
// calls from compounding.
bool TPDFDrvr::DblWidth(bool on) {
    if (on && !lDblWidth) {
        SetFont(nullptr, 0, nCharPInch / 2, 0, nullptr);
        lDblWidth = true;
    } else if (!on && lDblWidth) {
        SetFont(nullptr, 0, nCharPInch, 0, nullptr);
        lDblWidth = false;
    }
    return true;
}

// Superscript and subscript exclude each other, and either one raises or lowers the text by a
// quarter of the font size.
bool TPDFDrvr::SuperScript(bool on) {
    if (lSubScript) SubScript(false);
    if (on && !lSuperScript) {
        nSSFontSize = nFontSize;
        rise_ = 0.25 * nFontSize;
        lSuperScript = true;
    } else if (!on && lSuperScript) {
        rise_ = 0;
        lSuperScript = false;
    }
    return true;
}

bool TPDFDrvr::SubScript(bool on) {
    if (lSuperScript) SuperScript(false);
    if (on && !lSubScript) {
        nSSFontSize = nFontSize;
        rise_ = -0.25 * nFontSize;
        lSubScript = true;
    } else if (!on && lSubScript) {
        rise_ = 0;
        lSubScript = false;
    }
    return true;
}

bool TPDFDrvr::SetPrc(int row, int col) {
    if (!Page) return false;
    // Columns are counted in unscaled character widths from the left margin, whatever the current
    // nFactorX is.
    x_ = col * nFontWidth + LeftMargin;
    y_ = nHeight - (row + 1) * nFontSize;
    return true;
}

int TPDFDrvr::PRow() const {
    // This is the inverse of SetPrc: y_ = nHeight - 3 * size gives ceil(3) - 1 = 2. The small
    // epsilon stops floating-point error from rounding an exact row up.
    return static_cast<int>(std::ceil((nHeight - y_) / nFontSize - 1e-9)) - 1;
}

int TPDFDrvr::PCol() const {
    // Columns are counted from the left margin and rounded up, so a position part way into a
    // column counts as the next one.
    return static_cast<int>(std::ceil((x_ - LeftMargin) / nFontWidth - 1e-9));
}

int TPDFDrvr::MaxCol() const {
    // From the width itself: the grid's columns rounded down and then scaled would lose one.
    return static_cast<int>((nWidth - LeftMargin - RightMargin) / (nFontWidth * nFactorX) + 1e-9) - 1;
}

// Returns the previous set; a negative argument only reads it.
int TPDFDrvr::CharSet(int set) {
    const int old = nCharSet;
    if (set >= 0) nCharSet = set;
    return old;
}

std::string TPDFDrvr::CharPrnWidth(int n) {
    // The pitch that puts n characters between the margins of the page, rounded up: a line of n characters
    // never loses its end (a page of 8 or 11 inches taken whole would cut a line of 159 at 19 characters an
    // inch).
    const double inches = std::max(nWidth - LeftMargin - RightMargin, 1.0) / 72.0;
    // For example, A4 portrait with no margins is 8.27 inches, so n = 160 gives 19.35, rounded up
    // to 20, and the code "~~W20" padded with spaces to 8 characters.
    const int pitch = std::max(1, static_cast<int>(std::ceil(std::max(n, 1) / inches - 1e-9)));
    std::string code = "~~W" + std::to_string(pitch);
    code.resize(std::max<size_t>(code.size(), 8), ' ');
    return code;
}

// Each margin setter ignores negative values and returns the current margin.
double TPDFDrvr::SetLeftMargin(double x) {
    return x >= 0 ? LeftMargin = x : LeftMargin;
}
double TPDFDrvr::SetRightMargin(double x) {
    return x >= 0 ? RightMargin = x : RightMargin;
}
double TPDFDrvr::SetTopMargin(double x) {
    return x >= 0 ? TopMargin = x : TopMargin;
}
double TPDFDrvr::SetBottomMargin(double x) {
    return x >= 0 ? BottomMargin = x : BottomMargin;
}

void TPDFDrvr::SetColorFill(double red, double green, double blue) {
    // Any component that is not finite or lies outside 0 to 1 becomes 0.
    auto part = [](double v) { return std::isfinite(v) && v >= 0 && v <= 1 ? v : 0.0; };
    if (!Page) return;
    HPDFExec([&] {
        return static_cast<long>(HPDF_Page_SetRGBFill(Page, static_cast<HPDF_REAL>(part(red)),
                                                      static_cast<HPDF_REAL>(part(green)),
                                                      static_cast<HPDF_REAL>(part(blue))));
    });
}

// ---- pictures

void TPDFDrvr::SetImage(const std::string& file, double col, double row, double width, double height,
                        bool first) {
    // Every picture is kept in the buffer. Those marked first are drawn now and again at the start
    // of each new page; the others are drawn when a page ends, at EndDoc and at Destroy.
    aGraphBuff.push_back({file, col, row, width, height, first});
    if (first) DrawImage(file, col, row, width, height);
}

void TPDFDrvr::draw_pictures(bool first) {
    for (const Picture& p : aGraphBuff)
        if (p.first == first) DrawImage(p.file, p.col, p.row, p.width, p.height);
}

void TPDFDrvr::DrawImage(const std::string& file, double col, double row, double width, double height) {
    if (!Page) return;
    // Only .JPG and .PNG files are drawn, in any letter case; the image file is loaded again on
    // each call.
    const std::string ext = text::upper(os::to_host(file).extension().string());
    if (ext != ".JPG" && ext != ".PNG") return;
    const int saved_row = PRow();
    const double w = nFontWidth;
    const double box_w = width * w, box_h = height * nFontSize;
    // Position and size are in grid cells, with rows measured down from the top. Row 2 with height
    // 3 at 10 points puts the image's lower edge at nHeight - 20 - 30.
    const double x = col * w, y = nHeight - row * nFontSize - box_h;
    end_text();
    const std::string host = os::to_host(file).string();
    HPDF_Image image = ext == ".JPG" ? HPDF_LoadJpegImageFromFile(Pdf, host.c_str())
                                     : HPDF_LoadPngImageFromFile(Pdf, host.c_str());
    HPDFExec([] { return 0L; });
    if (image) {
        HPDFExec([&] {
            return static_cast<long>(
                HPDF_Page_DrawImage(Page, image, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y),
                                    static_cast<HPDF_REAL>(box_w), static_cast<HPDF_REAL>(box_h)));
        });
    }
    begin_text();
    // Afterwards the text position returns to column 0 of the row it was on.
    SetPrc(saved_row, 0);
}

// ---- entry points

std::optional<std::string> GETPDFFILETOSAVE(const std::string& name) {
    Value file(proposed_file_name(name));
    Value filters = Value::make_array();
    filters.push(Value("Pliki PDF"));
    filters.push(Value("*.PDF"));
    // The dialog starts in the folder from slot 29 when that slot holds text, and a cancelled
    // dialog gives nullopt.
    const Value folder = config_slot(29).is_text() ? config_slot(29) : Value("");
    const std::string chosen = WIN_GETSAVEFILENAME(file, Value("Wybór pliku PDF"), filters, Value(kSaveFlags),
                                                   folder, Value("PDF"), Value(1));
    if (chosen.empty()) return std::nullopt;
    return chosen;
}

bool STARTTOPDF(const std::string& name) {
    // A writer that is already running is ended first. If Create fails, nothing is installed and
    // the previous printer stays in place.
    Module& m = module();
    if (m.writer) ENDTOPDF();
    const auto file = GETPDFFILETOSAVE(name);
    if (!file) return false;
    auto writer = std::make_shared<TPDFDrvr>();
    if (!writer->Create(*file)) return false;
    m.writer = writer;
    m.previous = set_config_printer(writer);
    SETLOCALPRINTER(writer);
    return true;
}

void ENDTOPDF() {
    Module& m = module();
    if (!m.writer) return;
    // The writer is taken out of the module before Destroy, so ISPDF is already false while it
    // saves.
    const std::shared_ptr<TPDFDrvr> writer = std::move(m.writer);
    m.writer = nullptr;
    writer->Destroy();
    // The earlier printer is restored only if this writer is still the configured one, and the
    // local printer is cleared only if it is this writer.
    if (config_printer() == writer) set_config_printer(std::exchange(m.previous, nullptr));
    if (local_printer() == writer) SETLOCALPRINTER(nullptr);
}

// A one-shot job: the date format becomes yyyy-mm-dd for the run, and it and the current directory
// are restored afterwards even when no file is chosen. WYDRUK0 prints into the document unless
// no_print is set, and the writer is saved and removed right after.
void PRNTOPDF(const std::string& name, bool no_print) {
    const std::string format = text::date_settings().format;
    const std::string dir = std::string(1, os::current_drive()) + ":" + os::current_dir();
    text::date_settings().format = "yyyy-mm-dd";  // with the century, as the exports write dates
    if (const auto file = GETPDFFILETOSAVE(name)) {
        const Value old = config_slot(17);
        set_config_slot(17, Value(true));
        Module& m = module();
        if (m.writer) ENDTOPDF();
        auto writer = std::make_shared<TPDFDrvr>();
        if (writer->Create(*file)) {
            m.writer = writer;
            const PrinterRef previous = set_config_printer(writer);
            SETLOCALPRINTER(writer);
            if (!no_print) WYDRUK0(name);
            m.writer = nullptr;
            writer->Destroy();
            set_config_printer(previous);
            SETLOCALPRINTER(nullptr);
        }
        set_config_slot(17, old);
    }
    os::change_dir(dir);
    text::date_settings().format = format;
}

// Holds a writer only between STARTTOPDF and ENDTOPDF, or while PRNTOPDF runs.
std::shared_ptr<TPDFDrvr> GETPRNPDF() {
    return module().writer;
}
bool ISPDF() {
    return module().writer != nullptr;
}

bool PDF2FRM() {
    // Sets the writer's character set to 255 when a writer exists, and reports whether one does.
    if (module().writer) module().writer->CharSet(255);
    return module().writer != nullptr;
}

void READTTF(Value& name, int row) {
    (void)row;
    Value buffer(name);
    Value filters = Value::make_array();
    filters.push(Value("Pliki TTF"));
    filters.push(Value("*.TTF"));
    const std::string file =
        WIN_GETOPENFILENAME(buffer, Value("Wybór pliku TTF"), filters, Value(kExplorerFlag),
                            Value("\\tq\\bin\\"), Value("TTF"), Value(1));
    // The name is replaced only when a file was chosen; the row argument is not used.
    if (!file.empty()) name = Value(file);
}

void register_pdf_functions() {
    register_function("PRNTOPDF", &PRNTOPDF);
    register_function("STARTTOPDF", &STARTTOPDF);
    register_function("ENDTOPDF", &ENDTOPDF);
    // The two lambda wrappers turn an absent file or writer into an empty Value.
    registry().add("GETPDFFILETOSAVE", [](Args a) {
        const auto file = GETPDFFILETOSAVE(arg(a, 0).text_or());
        return file ? Value(*file) : Value();
    });
    registry().add("GETPRNPDF", [](Args) {
        const auto w = GETPRNPDF();
        return w ? printer_value(w) : Value();
    });
    register_function("ISPDF", &ISPDF);
    register_function("PDF2FRM", &PDF2FRM);
    register_function("READTTF", &READTTF);
}

}  // namespace vk::printing
