/*
 * Implements two printer objects. The raw printer sends driver codes and text bytes to a print
 * queue, or to a file for a virtual printer. The graphic printer lays text and pictures out on a
 * PDF held in memory and hands the whole PDF to the queue as one job. Both follow the same order:
 * Create checks the printer or asks for the file, StartDoc opens a document,
 * TextOut/NewLine/NewPage/SetPrc write into it, and EndDoc finishes it. Free functions fill a
 * graphic printer from a configuration record and write its settings back. HTMLCONVERT and
 * GETVFILETOSAVE are registered as callable functions.
 */
#include "printing/printer_objects.h"

#include <hpdf.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/os/clock.h"
#include "platform/os/file_io.h"
#include "platform/os/fonts.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/term/print_stream.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "printing/internal/bmp_image.h"
#include "printing/device_output.h"
#include "printing/file_dialogs.h"
#include "printing/printer_config.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/windows.h"

namespace vk::printing {

namespace fs = std::filesystem;

namespace {

// The default document name: the program's name with the date and time. Names stay in CP852 here; the print
// system and the PDF take them converted.
std::string document_name(const std::string& given) {
    // Only an empty name gets the generated default; any other name is used exactly as passed.
    if (!given.empty()) return given;
    const os::LocalTime now = os::local_time();
    return "vekst [" + text::dtoc(now.date) + " - " + now.time_text() + "]";
}

// A job a stopped queue took waits there: the user is told so, rather than left to think it printed.
void tell_if_waiting(const std::string& printer) {
    // Only a stopped queue raises the alert; other queue states pass silently.
    if (os::queue_state(printer) == os::QueueState::Stopped)
        startup::alert("Drukarka " + printer + " jest zatrzymana;Wydruk czeka w jej kolejce");
}

constexpr double kMillimetresPerInch = 25.4;
// The printable area leaves a quarter inch at every edge.
constexpr double kUnprintableInch = 0.25;

// Truncates toward zero: 210 mm at 600 dpi gives 210*600/25.4 = 4960.6, so 4960 pixels.
int to_pixels(double mm, int dpi) {
    return static_cast<int>(mm * dpi / kMillimetresPerInch);
}

}  // namespace

// ---- raw printer

Win_DOTPrn::Win_DOTPrn(const std::string& name, std::string document)
    : name_(text::alltrim(name)), document_(std::move(document)) {
    // An empty or all-blank name falls back to the system's default printer.
    if (name_.empty()) name_ = os::default_printer();
    virtual_ = ISVIRTUAL(name_);
    // A virtual printer defaults to HTML; otherwise Create picks the extension from the character
    // set.
    if (virtual_) def_ext_ = "HTML";
}

Win_DOTPrn::~Win_DOTPrn() {
    Destroy();
}

// Slots are 1-based. Slot 0 or one past the driver's list gives "", which send treats as nothing
// to write.
std::string Win_DOTPrn::code(int slot) const {
    return slot >= 1 && static_cast<size_t>(slot) <= driver_.codes.size() ? driver_.codes[static_cast<size_t>(slot) - 1]
                                                                          : std::string();
}

// job_started_ is set even when the job cannot start, so send stops buffering codes from then on.
// The codes buffered in sent_ are replayed into the new job before anything else.
bool Win_DOTPrn::start_job() {
    job_ = os::start_print_job(name_, doc_name_, os::PrintJob::Format::Raw);
    job_started_ = true;
    if (job_ && (sent_.empty() || job_->write(sent_))) return true;
    job_.reset();
    return false;
}

// `bytes` go to the printer and `as_written` is the readable record of them kept in written_. An
// empty `bytes` sends nothing but still records `as_written` while a document is open.
bool Win_DOTPrn::send(const std::string& bytes, const std::string& as_written) {
    if (!bytes.empty()) {
        // A virtual printer writes only after Create set open_; its file is opened by the first
        // output that reaches here.
        if (virtual_) return open_ && open_file() && stream_write(bytes);
        if (!in_doc_) return false;
        // The job starts with the document's first text, line or page: codes alone wait for it, so that a run
        // ended before the printout printed anything leaves no empty job in the queue.
        if (!job_ && as_written.empty() && !job_started_) {
            // Codes that arrive before any text, line or page are only collected in sent_, to be
            // replayed by start_job.
            sent_ += bytes;
            return true;
        }
        // A job the queue refused or broke off is dropped (cancelled); the next try sends the document anew.
        if (!job_ && !start_job()) return false;
        // After a failed write job_ is null, so the next send goes through start_job again and
        // replays all of sent_.
        if (!job_->write(bytes)) {
            job_.reset();
            return false;
        }
        // sent_ keeps every byte sent in this document so that a restarted job can replay it from
        // the start.
        sent_ += bytes;
    }
    if (in_doc_) written_ += as_written;
    return true;
}

// Drops the job and the buffered bytes, ends the document, and hands back the readable text
// recorded so far.
std::string Win_DOTPrn::take_document() {
    job_.reset();
    in_doc_ = false;
    sent_.clear();
    return std::exchange(written_, {});
}

bool Win_DOTPrn::Create() {
    Destroy();
    // Character set 2 means HTML output; an extension already chosen, such as a virtual printer's,
    // is kept.
    if (def_ext_.empty()) def_ext_ = char_set_ == 2 ? "HTML" : "TXT";
    if (virtual_) {
        const std::optional<std::string> file = GETVFILETOSAVE(document_, def_ext_);
        // A cancelled dialog or an empty name makes Create fail, and open_ stays false.
        if (!file || file->empty()) return false;
        // The file is made with the first output: a printout that prints nothing leaves none.
        file_ = os::to_host(*file);
        open_ = true;
        return true;
    }
    // The queue must exist now; the job itself starts with the document.
    const std::vector<std::string> names = os::printer_names();
    const std::string wanted = text::upper(name_);
    // The queue name is matched case-insensitively. "LPT1" is accepted whenever the system has a
    // default printer.
    open_ = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return text::upper(n) == wanted; }) ||
            (wanted == "LPT1" && !os::default_printer().empty());
    return open_;
}

bool Win_DOTPrn::open_file() {
    // file_ is cleared once the file is opened, so later calls return true without reopening. A
    // failed open keeps file_, and the next output tries again.
    if (file_.empty()) return true;
    if (term::print_open_whole(file_) != 0) return false;
    file_.clear();
    file_open_ = true;
    return true;
}

bool Win_DOTPrn::Destroy() {
    // A document still in progress is thrown away here, not sent.
    take_document();  // an unfinished job is cancelled
    if (virtual_ && file_open_) stream_close();
    open_ = file_open_ = false;
    file_.clear();
    return true;
}

bool Win_DOTPrn::StartDoc(const std::string& name) {
    // The name is remembered even when the printer is not open, though the document then fails.
    doc_name_ = document_name(name);
    if (!open_) return false;
    row_ = col_ = 0;
    // A virtual printer writes the init code to its file at once; no job or buffering is involved.
    if (virtual_) return send(code(kCodeInit));
    job_.reset();
    in_doc_ = true;
    job_started_ = false;
    // The init code is only buffered here; it reaches the queue with the first text, line or page.
    sent_ = code(kCodeInit);
    written_.clear();
    // The job itself starts with the first output; a queue that takes no jobs fails the document now.
    const os::QueueState queue = os::queue_state(name_);
    // Only a queue reported as rejecting or in an unknown state fails the document now; a stopped
    // queue still accepts it.
    return queue != os::QueueState::Rejecting && queue != os::QueueState::Unknown;
}

bool Win_DOTPrn::EndDoc() {
    // Pitch and reset codes go out before the optional eject, so the printer is left in its
    // default state.
    send(code(kCode10Cpi) + code(kCodeReset));
    if (config_slot(kPrnEject).logical_or(false)) NewPage();
    if (virtual_) return true;
    in_doc_ = false;
    sent_.clear();
    written_.clear();
    // A document that printed nothing goes to no queue.
    if (!job_started_) return true;
    // The job started but a write later dropped it, so the document is reported as failed.
    if (!job_) return false;
    const bool done = job_->finish();
    job_.reset();
    // The waiting alert appears only after a job the queue actually took.
    if (done) tell_if_waiting(name_);
    return done;
}

// A new line or page the queue did not take fails as text does: a retry sends it.
bool Win_DOTPrn::NewPage() {
    // "\f\r" is only the recorded text; the bytes sent are the driver's new-page code. The
    // position returns to row 0, column 0 only when the send succeeded.
    if (!send(code(kCodeNewPage), "\f\r")) return false;
    row_ = col_ = 0;
    return true;
}

bool Win_DOTPrn::NewLine() {
    if (!send(code(kCodeNewLine), "\r\n")) return false;
    ++row_;
    col_ = 0;
    return true;
}

// Only a virtual printer using the HTML set converts the text. The column advances by the length
// of the unconverted text, one per character cell.
bool Win_DOTPrn::TextOut(const std::string& text, const std::string& as_written) {
    const std::string bytes = virtual_ && char_set_ == 2 ? HTMLCONVERT(text) : text;
    if (!send(bytes, as_written)) return false;
    col_ += static_cast<int>(text.size());
    return true;
}

// Only the pitch is used. 10, 12, 17 and 20 select the driver's codes; any other pitch, such as
// 15, sends nothing.
void Win_DOTPrn::SetFont(const std::string&, double, double pitch, int) {
    const int p = static_cast<int>(pitch);
    const int slot = p == 10 ? kCode10Cpi : p == 12 ? kCode12Cpi : p == 17 ? kCode17Cpi : p == 20 ? kCode20Cpi : 0;
    if (slot) send(code(slot));
}

bool Win_DOTPrn::SetPrc(int row, int col) {
    // A later row is reached by new lines alone, a later column on the same row by blanks; moving back writes
    // nothing.
    bool ok = true;
    if (row > row_) {
        while (row_ < row && ok) ok = NewLine();
    } else if (row == row_ && col > col_) {
        const std::string blanks(static_cast<size_t>(col - col_), ' ');
        // Example: at row 2, column 5, SetPrc(2, 12) sends 7 blanks.
        ok = send(blanks, blanks);
    }
    if (!ok) return false;  // a retry goes on from where the paper stands
    row_ = row;
    col_ = col;
    return true;
}

int Win_DOTPrn::MaxRow() const {
    // The configured line count, 66 if unset, minus one: the last 0-based row, so 65 by default.
    return int_of(config_slot(kPrnLines), 66) - 1;
}

int Win_DOTPrn::MaxCol() const {
    // The configured width, 80 if unset, minus one: the last 0-based column.
    return int_of(config_slot(kPrnWidth), 80) - 1;
}

// Returns the previous set; a negative argument leaves the set unchanged.
int Win_DOTPrn::CharSet(int set) {
    const int old = char_set_;
    if (set >= 0) char_set_ = set;
    return old;
}

std::string Win_DOTPrn::CharPrnWidth(int n) {
    // The driver's four pitch codes let the width code pick the pitch at which n characters fit in
    // MaxCol()+1 columns.
    return driver_width_code(n, MaxCol() + 1, _10CPI(), _12CPI(), _17CPI(), _20CPI());
}

// ---- graphic printer

std::pair<double, double> paper_mm(int paper) {
    // Paper codes other than the four listed give A4 sizes in millimetres, portrait.
    switch (paper) {
        case 1: return {215.9, 279.4};   // Letter
        case 5: return {215.9, 355.6};   // Legal
        case 8: return {297.0, 420.0};   // A3
        case 11: return {148.0, 210.0};  // A5
        default: return {210.0, 297.0};  // A4
    }
}

namespace {

// libharu reports errors through this handler; it ignores them, and callers check return values
// and call HPDF_ResetError.
void pdf_error(HPDF_STATUS, HPDF_STATUS, void*) {}

}  // namespace

// Holds one PDF document being built: the libharu document, its current page and caches of fonts
// and images owned by that document.
struct Win_StdPrn::Pdf {
    HPDF_Doc doc = nullptr;
    std::string title;  // the document's name, the print job's too
    HPDF_Page page = nullptr;
    bool page_used = false;
    // Fonts are cached per name, bold and italic, so each combination is loaded and embedded only
    // once.
    std::map<std::tuple<std::string, bool, bool>, HPDF_Font> fonts;
    std::map<std::string, HPDF_Image> images;  // each picture file once per document; nullptr: unreadable
    ~Pdf() {
        // Freeing the document also frees every page, font and image handle cached here.
        if (doc) HPDF_Free(doc);
    }
    // The font of a stored name in Windows-1250: the machine's monospaced TrueType font for it, embedded once per
    // document; the PDF's own Courier when the machine has none.
    HPDF_Font font(const std::string& name, bool bold, bool italic) {
        const auto key = std::make_tuple(name, bold, italic);
        if (const auto it = fonts.find(key); it != fonts.end()) return it->second;
        HPDF_Font f = nullptr;
        const std::string file = os::monospaced_font_file(name, bold, italic);
        // The loaded font is embedded (HPDF_TRUE). A machine with no matching file skips straight
        // to the built-in fallback.
        if (const char* loaded = file.empty() ? nullptr : HPDF_LoadTTFontFromFile(doc, file.c_str(), HPDF_TRUE))
            f = HPDF_GetFont(doc, loaded, "CP1250");
        if (!f) {
            // A failed load leaves a libharu error set; it is cleared so later calls on the
            // document are not refused.
            HPDF_ResetError(doc);
            const char* face = bold && italic ? "Courier-BoldOblique"
                               : bold         ? "Courier-Bold"
                               : italic       ? "Courier-Oblique"
                                              : "Courier";
            f = HPDF_GetFont(doc, face, "CP1250");
        }
        // A null result is cached too, so a failing combination is not tried again.
        return fonts[key] = f;
    }
};

Win_StdPrn::Win_StdPrn(const std::string& name) : name_(text::alltrim(name)) {
    if (name_.empty()) name_ = os::default_printer();
}

Win_StdPrn::~Win_StdPrn() {
    // A document still open when the object goes away is finished and sent, not dropped.
    if (in_doc_) finish_document();
}

void Win_StdPrn::set_paper(int paper, bool landscape, int dpi) {
    paper_ = paper;
    landscape_ = landscape;
    // A dpi of 0 or less keeps the current resolution.
    if (dpi > 0) dpi_ = dpi;
}

void Win_StdPrn::SetPrintQuality(int dpi) {
    // Once Create has computed the page in pixels, the resolution is fixed; later changes are
    // ignored.
    if (dpi > 0 && !created_) dpi_ = dpi;
}

int Win_StdPrn::char_height() const {
    // The font size in points, converted to pixels and rounded: 14 pt at 600 dpi gives 116.67, so
    // 117.
    return std::max(1, static_cast<int>(std::lround(size_ * dpi_ / 72.0)));
}

int Win_StdPrn::char_width() const {
    // Pixels per character cell at the current pitch: 600 dpi at 10 cpi gives 60. A pitch of 0 or
    // less counts as 10.
    return std::max(1, static_cast<int>(dpi_ / (pitch_ > 0 ? pitch_ : 10)));
}

bool Win_StdPrn::Create() {
    const std::vector<std::string> names = os::printer_names();
    const std::string wanted = text::upper(name_);
    // The name must match an installed printer, case-insensitively; the PDF is still only sent to
    // it at the end.
    if (!std::any_of(names.begin(), names.end(), [&](const std::string& n) { return text::upper(n) == wanted; }))
        return false;
    auto [w, h] = paper_mm(paper_);
    if (landscape_) std::swap(w, h);
    page_w_ = to_pixels(w, dpi_);
    // A4 portrait at 600 dpi gives 4960 by 7015 pixels, a 150-pixel edge, right_ 4810 and bottom_
    // 6865.
    page_h_ = to_pixels(h, dpi_);
    const int edge = static_cast<int>(kUnprintableInch * dpi_);
    min_left_ = left_ = edge;
    min_top_ = top_ = edge;
    max_right_ = right_ = page_w_ - edge;
    max_bottom_ = bottom_ = page_h_ - edge;
    // The line height is taken from the font only if none was set before Create.
    if (line_h_ == 0) line_h_ = char_height();
    created_ = true;
    return true;
}

bool Win_StdPrn::Destroy() {
    // In one-document mode the document survives Destroy; StartDoc then only adds a page to it.
    if (in_doc_ && !one_document_) finish_document();
    return true;
}

void Win_StdPrn::set_margins(int left, int top, int right, int bottom) {
    // Margins are clamped to the printable area Create computed.
    left_ = std::max(left, min_left_);
    top_ = std::max(top, min_top_);
    right_ = std::min(right, max_right_);
    bottom_ = std::min(bottom, max_bottom_);
}

int Win_StdPrn::SetMarginMM(int side, double mm) const {
    // A negative mm reads a margin's width in millimetres, rounded up: a 150-pixel left margin at
    // 600 dpi is 6.35 mm, so 7.
    if (mm < 0) {
        auto in_mm = [this](int pixels) { return static_cast<int>(std::ceil(pixels / static_cast<double>(dpi_) * kMillimetresPerInch)); };
        switch (side) {
            case 1: return in_mm(left_);
            case 2: return in_mm(page_w_ - right_);
            case 3: return in_mm(top_);
            default: return in_mm(page_h_ - bottom_);
        }
    }
    // Side 1 is left, 2 right, 3 top, and any other value bottom. Right and bottom return the
    // edge's pixel position from the page's left or top.
    switch (side) {
        case 1: return to_pixels(mm, dpi_);
        case 2: return page_w_ - to_pixels(mm, dpi_);
        case 3: return to_pixels(mm, dpi_);
        default: return page_h_ - to_pixels(mm, dpi_);
    }
}

int Win_StdPrn::SetLeftMarginMM(double mm) {
    if (mm < 0) return SetMarginMM(1);
    // Left and top are stored as given, without clamping to the printable area; open_std_printer
    // clamps them afterwards.
    return left_ = SetMarginMM(1, mm);
}

int Win_StdPrn::SetTopMarginMM(double mm) {
    if (mm < 0) return SetMarginMM(3);
    return top_ = SetMarginMM(3, mm);
}

int Win_StdPrn::SetRightMarginMM(double mm) {
    if (mm < 0) return SetMarginMM(2);
    const int at = SetMarginMM(2, mm);
    // A right edge at or left of the left margin is ignored, and the current edge is returned.
    if (at > left_ && at != right_) right_ = at;
    return right_;
}

int Win_StdPrn::SetBottomMarginMM(double mm) {
    if (mm < 0) return SetMarginMM(4);
    const int at = SetMarginMM(4, mm);
    // Likewise, a bottom edge at or above the top margin is ignored.
    if (at > top_ && at != bottom_) bottom_ = at;
    return bottom_;
}

int Win_StdPrn::MaxRow() const {
    // Counts whole lines and gives the last 0-based row. A4 portrait at 600 dpi and 14 pt:
    // (6865-150)/117 = 57 lines, so 56.
    return std::max(0, (bottom_ - top_) / std::max(1, line_h_) - 1);
}

int Win_StdPrn::MaxCol() const {
    // The same for columns: (4810-150)/60 = 77 cells at 10 cpi, so 76.
    return std::max(0, (right_ - left_) / char_width() - 1);
}

int Win_StdPrn::CharSet(int set) {
    const int old = char_set_;
    if (set >= 0) char_set_ = set;
    return old;
}

std::string Win_StdPrn::CharPrnWidth(int n) {
    // The page width in inches lets the width code choose the pitch at which n characters fit.
    return std_width_code(n, MaxCol() + 1, GETLENPAGEINCH());
}

void Win_StdPrn::SetFont(const std::string& name, double size, double pitch, int char_set) {
    // Scripts and double width are undone first and reapplied after, so they halve the new size or
    // pitch. Double width at pitch 10 stores 5; SetFont with pitch 12 then restores 10, sets 12
    // and halves it to 6.
    const bool was_sub = sub_, was_super = super_, was_dbl = dbl_;
    if (sub_) SubScript(false);
    if (super_) SuperScript(false);
    if (dbl_) DblWidth(false);
    if (!name.empty()) font_ = name;
    if (size > 0) size_ = size;
    if (pitch > 0) pitch_ = pitch;
    if (char_set >= 0) char_set_ = char_set;
    if (was_sub) SubScript(true);
    if (was_super) SuperScript(true);
    if (was_dbl) DblWidth(true);
}

bool Win_StdPrn::DblWidth(bool on) {
    const bool old = dbl_;
    // Halving the pitch doubles the cell width: 600 dpi at pitch 5 gives 120-pixel cells. Repeated
    // calls with the same state change nothing.
    if (on && !dbl_) pitch_ /= 2;
    if (!on && dbl_) pitch_ *= 2;
    dbl_ = on;
    return old;
}

bool Win_StdPrn::SuperScript(bool on) {
    const bool old = super_;
    if (on && sub_) SubScript(false);
    if (on && !super_) {
        // The full size is saved for the restore. The text rises half a line and its size is
        // halved and truncated: 9 becomes 4.
        script_size_ = size_;
        y_shift_ -= line_h_ / 2;
        size_ = static_cast<int>(size_ / 2);
    } else if (!on && super_) {
        y_shift_ += line_h_ / 2;
        size_ = script_size_;
    }
    super_ = on;
    return old;
}

bool Win_StdPrn::SubScript(bool on) {
    const bool old = sub_;
    if (on && super_) SuperScript(false);
    if (on && !sub_) {
        script_size_ = size_;
        // A subscript only shrinks the text; the baseline stays where it was.
        size_ = static_cast<int>(size_ / 2);
    } else if (!on && sub_) {
        size_ = script_size_;
    }
    sub_ = on;
    return old;
}

bool Win_StdPrn::RaiseLine(bool up) {
    const bool old = raised_;
    // Raising a line shifts by half a line independently of superscript; both shifts add up in
    // y_shift_.
    if (up && !raised_) y_shift_ -= line_h_ / 2;
    if (!up && raised_) y_shift_ += line_h_ / 2;
    raised_ = up;
    return old;
}

std::vector<std::string> Win_StdPrn::GetFonts() const {
    // When the font families cannot be listed, the result is an empty list.
    return os::monospaced_families().value_or(std::vector<std::string>{});
}

Win_StdPrn::Settings Win_StdPrn::settings() const {
    return {font_, char_set_, size_, pitch_, paper_, landscape_, dpi_};
}

void Win_StdPrn::apply(const Settings& s) {
    SetFont(s.font, s.size, s.pitch, s.char_set);
    // The paper and resolution are applied only before Create; the font is always applied.
    if (!created_) set_paper(s.paper, s.landscape, s.dpi);
}

bool Win_StdPrn::SetPrc(int row, int col) {
    // Only the position changes; nothing is drawn until the next TextOut.
    row_ = row;
    col_ = col;
    return true;
}

bool Win_StdPrn::NewLine() {
    // No page break follows; rows past MaxRow are drawn below the margin.
    ++row_;
    col_ = 0;
    return true;
}

void Win_StdPrn::begin_page() {
    // Pixels become PDF points at 72 per inch: 4960 pixels at 600 dpi is 595.2 pt wide.
    const double points = 72.0 / dpi_;
    pdf_->page = HPDF_AddPage(pdf_->doc);
    HPDF_Page_SetWidth(pdf_->page, static_cast<HPDF_REAL>(page_w_ * points));
    HPDF_Page_SetHeight(pdf_->page, static_cast<HPDF_REAL>(page_h_ * points));
    pdf_->page_used = false;
    row_ = col_ = 0;
    // Pictures registered as `first` go onto each new page before its text; the rest are added
    // when the page is left.
    draw_pictures(true);
}

bool Win_StdPrn::StartDoc(const std::string& name) {
    if (!created_) return false;
    // In one-document mode a second StartDoc only continues the open document on a fresh page.
    if (in_doc_ && one_document_) return NewPage();
    pdf_ = std::make_unique<Pdf>();
    pdf_->doc = HPDF_New(pdf_error, nullptr);
    if (!pdf_->doc) return false;
    HPDF_SetCompressionMode(pdf_->doc, HPDF_COMP_ALL);
    pdf_->title = document_name(name);
    // With an encoder the title is written in Unicode: a Polish letter reads as itself in any reader.
    HPDF_SetCurrentEncoder(pdf_->doc, "CP1250");
    // The title is stored in CP852 and converted to Windows-1250 for the encoder set just above.
    HPDF_SetInfoAttr(pdf_->doc, HPDF_INFO_TITLE,
                     text::from_cp852(pdf_->title, text::CodePage::Windows1250).c_str());
    in_doc_ = true;
    begin_page();
    return true;
}

bool Win_StdPrn::NewPage() {
    if (!in_doc_) return false;
    // Pictures not marked `first` are drawn on the page being left, above its text.
    draw_pictures(false);
    begin_page();
    return true;
}

bool Win_StdPrn::EndDoc() {
    if (!in_doc_) return false;
    draw_pictures(false);
    // In one-document mode the PDF stays open; only Destroy without that mode, or the destructor,
    // sends it.
    if (one_document_) return true;
    return finish_document();
}

bool Win_StdPrn::finish_document() {
    // in_doc_ is cleared first, so the destructor cannot try to send the same document again.
    in_doc_ = false;
    if (!pdf_ || !pdf_->doc) return false;
    // The document is made in memory: neither a full disk nor a read-only directory loses it on the way.
    std::string bytes;
    const std::string title = pdf_->title;
    bool ok = HPDF_SaveToStream(pdf_->doc) == HPDF_OK;
    if (ok) {
        HPDF_ResetStream(pdf_->doc);
        // After saving, the stream is rewound and read back whole. A short read counts as failure.
        bytes.resize(HPDF_GetStreamSize(pdf_->doc));
        HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
        const HPDF_STATUS read = HPDF_ReadFromStream(pdf_->doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
        ok = (read == HPDF_OK || read == HPDF_STREAM_EOF) && size == bytes.size();
    }
    // The libharu document is freed before sending; from here only the bytes are kept.
    pdf_.reset();
    if (!ok) return false;
    // A job the print system does not take raises the printer error, as a raw printer's write does: tried
    // again, or written into the file the user names instead.
    for (;;) {
        auto job = os::start_print_job(name_, title, os::PrintJob::Format::Pdf);
        if (job && job->write(bytes) && job->finish()) {
            tell_if_waiting(name_);
            return true;
        }
        std::string file;
        // The user may give up (false), name a file to receive the PDF, or leave the name empty to
        // retry the printer.
        if (!ask_printer_error(file, "pdf")) return false;
        if (!file.empty()) return os::replace_file(file, bytes) == 0;
    }
}

bool Win_StdPrn::TextOut(const std::string& text) {
    if (!in_doc_ || !pdf_) return false;
    HPDF_Page page = pdf_->page;
    // The text arrives in Windows-1250: the routing converts a graphic printer's text whatever its set.
    HPDF_Font font = pdf_->font(font_, bold_, italic_);
    if (!font) return false;
    const double points = 72.0 / dpi_;
    const double size = std::max(1.0, size_);
    const double advance = char_width() * points;  // a cell's width in points
    // Column 3 with a 150-pixel margin and 60-pixel cells starts at 330 pixels, which is 39.6 pt
    // at 600 dpi.
    const double x = (left_ + col_ * char_width()) * points;
    // The baseline sits at 80% of the line below the row's top, plus any script or raise shift.
    // The PDF measures y from the bottom, hence the flip.
    const double baseline = top_ + row_ * line_h_ + y_shift_ + line_h_ * 0.8;
    const double y = (page_h_ - baseline) * points;
    // A monospaced glyph is scaled so that each takes exactly one cell.
    const double glyph = std::max(1, HPDF_Font_GetUnicodeWidth(font, 'M')) / 1000.0 * size;
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, font, static_cast<HPDF_REAL>(size));
    HPDF_Page_SetHorizontalScalling(page, static_cast<HPDF_REAL>(100.0 * advance / glyph));
    HPDF_Page_TextOut(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y), text.c_str());
    HPDF_Page_EndText(page);
    if (underline_) {
        // The underline sits an eighth of the font size below the baseline and spans one cell per
        // byte.
        HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(size / 14));
        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y - size / 8));
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x + advance * static_cast<double>(text.size())),
                         static_cast<HPDF_REAL>(y - size / 8));
        HPDF_Page_Stroke(page);
    }
    pdf_->page_used = true;
    // The column advances by bytes, one cell each.
    col_ += static_cast<int>(text.size());
    return true;
}

void Win_StdPrn::SetImage(const std::string& file, double col, double row, double width, double height, bool first) {
    const double cw = char_width(), ch = std::max(1, line_h_);
    // Column and row are 1-based cells turned into pixel offsets from the top-left margin. Width
    // and height are cells turned into pixels.
    Picture p{file, static_cast<int>(std::floor((col - 1) * cw)), static_cast<int>(std::floor((row - 1) * ch)),
              static_cast<int>(std::floor(width * cw)), static_cast<int>(std::floor(height * ch)), first};
    pictures_.push_back(p);
    // A `first` picture added mid-document is drawn on the current page at once. Others wait for
    // NewPage or EndDoc, and every picture stays registered for later pages.
    if (first && in_doc_) draw_picture(p);
}

void Win_StdPrn::DrawImage(const std::string& file, double col, double row, double width, double height) {
    // The values are truncated and drawn once on the current page only; nothing is registered for
    // later pages.
    draw_picture({file, static_cast<int>(col), static_cast<int>(row), static_cast<int>(width),
                  static_cast<int>(height), false});
}

namespace {

// A PNG, JPEG or BMP picture file as an image of the document; nullptr for anything else or a damaged file.
HPDF_Image load_image(HPDF_Doc doc, const fs::path& host) {
    // The extension decides the format, whatever its case. A BMP is read and decoded into raw RGB,
    // 8 bits per channel.
    const std::string ext = text::upper(host.extension().string());
    HPDF_Image image = nullptr;
    if (ext == ".PNG") image = HPDF_LoadPngImageFromFile(doc, host.c_str());
    if (ext == ".JPG" || ext == ".JPEG") image = HPDF_LoadJpegImageFromFile(doc, host.c_str());
    std::string bytes;
    if (ext == ".BMP" && os::read_file(os::from_host(host), bytes) == 0) {
        if (const auto bmp = read_bmp(bytes))
            image = HPDF_LoadRawImageFromMem(doc, reinterpret_cast<const HPDF_BYTE*>(bmp->pixels.data()),
                                             static_cast<HPDF_UINT>(bmp->width), static_cast<HPDF_UINT>(bmp->height),
                                             HPDF_CS_DEVICE_RGB, 8);
    }
    // An unsupported or damaged file leaves a libharu error; it is cleared so the document can go
    // on.
    if (!image) HPDF_ResetError(doc);
    return image;
}

}  // namespace

void Win_StdPrn::draw_pictures(bool first) {
    for (const Picture& p : pictures_)
        if (p.first == first) draw_picture(p);
}

void Win_StdPrn::draw_picture(const Picture& p) {
    // Nothing is drawn outside a document, or when the file is not a regular file.
    if (!in_doc_ || !pdf_ || !pdf_->page) return;
    const fs::path host = os::to_host(p.file);
    std::error_code ec;
    if (!fs::is_regular_file(host, ec)) return;
    // Each host path is loaded once per document; a failed load is cached as null and not retried.
    auto [known, added] = pdf_->images.try_emplace(host.string(), nullptr);
    if (added) known->second = load_image(pdf_->doc, host);
    HPDF_Image image = known->second;
    if (!image) return;  // a format the PDF cannot take, or a damaged file
    const double points = 72.0 / dpi_;
    // The picture's lower-left corner is given in PDF points measured from the page's bottom edge.
    HPDF_Page_DrawImage(pdf_->page, image, static_cast<HPDF_REAL>((left_ + p.x) * points),
                        static_cast<HPDF_REAL>((page_h_ - top_ - p.y - p.height) * points),
                        static_cast<HPDF_REAL>(p.width * points), static_cast<HPDF_REAL>(p.height * points));
}

// ---- records

PageFit measure_page(int paper, bool landscape, int dpi, double size, double pitch) {
    auto [w, h] = paper_mm(paper);
    if (landscape) std::swap(w, h);
    // Printable size in inches after the quarter-inch edges. A4 portrait gives 11.19 by 7.77
    // inches, about 6715 by 4661 pixels at 600 dpi.
    const double printable_w = w / kMillimetresPerInch - 2 * kUnprintableInch;
    const double printable_h = h / kMillimetresPerInch - 2 * kUnprintableInch;
    const int line = std::max(1, static_cast<int>(std::lround(size * dpi / 72.0)));
    const int cell = std::max(1, static_cast<int>(dpi / std::max(1.0, pitch)));
    // With 14 pt and 10 cpi at 600 dpi, that is 6715/117 = 57 rows and 4661/60 = 77 columns.
    return {static_cast<int>(printable_h * dpi) / line, static_cast<int>(printable_w * dpi) / cell};
}

void fit_page(Value& r) {
    // Paper 9 is not among paper_mm's codes, so an unset record measures as A4.
    const int paper = int_of(r.at(kPrnPaper), 9), dpi = int_of(r.at(kPrnQuality), 600);
    const bool landscape = r.at(kPrnLandscape).logical_or(false);
    double size = r.at(kPrnSize).num_or(14), pitch = r.at(kPrnCpi).num_or(10);
    auto rows = [&] { return measure_page(paper, landscape, dpi, size, pitch).rows; };
    auto cols = [&] { return measure_page(paper, landscape, dpi, size, pitch).cols; };
    if (rows() < 80) {
        while (rows() < 80 && size > 3) --size;
    } else {
        while (rows() > 80) ++size;
        // When the page holds more than 80 rows, the size grows until it holds 80 or fewer, then
        // steps back one if it fell below.
        if (rows() < 80) --size;
    }
    if (cols() < 80) {
        while (cols() < 80 && pitch < 20) ++pitch;
    } else {
        while (cols() > 80) --pitch;
        if (cols() < 80) ++pitch;
    }
    r.at(kPrnSize) = Value(size);
    r.at(kPrnCpi) = Value(pitch);
    // Each margin becomes the unprintable quarter inch, 6.35 mm, rounded up to 7 mm.
    const int edge = static_cast<int>(std::ceil(kUnprintableInch * kMillimetresPerInch));
    for (int side = 0; side < 4; ++side) r.at(static_cast<size_t>(kPrnMarginLeft + side)) = Value(edge);
}

bool open_std_printer(Win_StdPrn& p, const Value& r, bool one_document) {
    p.set_one_document(one_document);
    // Paper and resolution must come before Create, which fixes the page size in pixels. The font
    // comes after it, and the line height follows the font.
    p.set_paper(int_of(r.at(kPrnPaper), 9), r.at(kPrnLandscape).logical_or(false), int_of(r.at(kPrnQuality), 600));
    if (!p.Create()) return false;
    p.SetFont(r.at(kPrnFont).text_or(), r.at(kPrnSize).num_or(14), r.at(kPrnCpi).num_or(10),
              int_of(r.at(kPrnCharSet), 238));
    p.set_line_height(p.char_height());
    p.SetLeftMarginMM(r.at(kPrnMarginLeft).num_or(0));
    p.SetRightMarginMM(r.at(kPrnMarginLeft + 1).num_or(0));
    p.SetTopMarginMM(r.at(kPrnMarginLeft + 2).num_or(0));
    p.SetBottomMarginMM(r.at(kPrnMarginLeft + 3).num_or(0));
    // Applies the margins just set again, so each is clamped to the printable area.
    p.set_margins(p.left_margin(), p.top_margin(), p.right_margin(), p.bottom_margin());
    return true;
}

void refresh_record_from(const Win_StdPrn& p, Value& r) {
    r.at(kPrnIdent) = Value(p.printer_name());
    r.at(kPrnFont) = Value(p.font_name());
    r.at(kPrnSize) = Value(p.font_size());
    r.at(kPrnCpi) = Value(p.pitch());
    r.at(kPrnPaper) = Value(p.paper());
    r.at(kPrnLandscape) = Value(p.landscape());
    r.at(kPrnQuality) = Value(p.dpi());
    // The width and line count are stored as MaxCol/MaxRow, the last 0-based column and row, not
    // counts.
    r.at(kPrnWidth) = Value(p.MaxCol());
    r.at(kPrnLines) = Value(p.MaxRow());
    for (int side = 1; side <= 4; ++side) {
        // Each margin is read back in millimetres and rounded up, through SetMarginMM's
        // negative-mm read.
        const int margin = p.SetMarginMM(side == 1 ? 1 : side == 2 ? 2 : side == 3 ? 3 : 4);
        r.at(static_cast<size_t>(kPrnMarginLeft + side - 1)) = Value(margin);
    }
}

// ---- the virtual printer's file

std::string HTMLCONVERT(std::string text) {
    // CP852 codes of ┌ ─ ┐ │ ┘ └ ╔ ═ ╗ ║ ╝ ╚.
    static const unsigned char frames[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xD9, 0xC0, 0xC9, 0xCD, 0xBB, 0xBA, 0xBC, 0xC8};
    // The references correspond one by one to the codes above.
    static const char* const refs[] = {"&#9484;", "&#9472;", "&#9488;", "&#9474;", "&#9496;", "&#9492;",
                                       "&#9556;", "&#9552;", "&#9559;", "&#9553;", "&#9565;", "&#9562;"};
    std::string plain, out;
    // Letters are converted first, so that the references and escapes stay as written.
    for (char c : text)
        if (c != '\0') plain += c;
    Value added;
    for (char c : plain) {
        const auto u = static_cast<unsigned char>(c);
        // Frame characters become numeric references; other bytes are escaped or converted one at
        // a time.
        const unsigned char* hit = std::find(std::begin(frames), std::end(frames), u);
        if (hit != std::end(frames)) {
            out += refs[hit - std::begin(frames)];
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            // Any other byte goes through startup::CPXCHANGE on its own.
            default: out += startup::CPXCHANGE(std::string(1, c), 2, 1, added);
        }
    }
    return out;
}

std::optional<std::string> GETVFILETOSAVE(std::string name, std::string type) {
    // An empty type means TXT; the extension is upper-cased.
    const std::string ext = type.empty() ? "TXT" : text::upper(type);
    std::string proposed = proposed_file_name(name);
    const std::string dir = os::current_dir();
    for (;;) {
        const auto file = save_file_dialog("Wybór pliku", proposed, ext);
        // The current directory is restored after each dialog, whether or not a file was chosen.
        os::change_dir(dir);
        if (!file) return std::nullopt;
        const std::string refusal = file_refusal(*file);
        if (refusal.empty()) return file;
        startup::alert(refusal);
        // A refused name is shown with the reason, then offered again in the next dialog.
        proposed = *file;
    }
}

// Makes HTMLCONVERT and GETVFILETOSAVE callable by name.
void register_printer_object_functions() {
    register_function("HTMLCONVERT", &HTMLCONVERT);
    register_function("GETVFILETOSAVE", &GETVFILETOSAVE);
}

}  // namespace vk::printing
