/*
 * Exports a report's printout as a CSV file, an XML Spreadsheet file or a workbook. PRNTOCSV,
 * PRNTOXML and PRNTOEXCEL ask for a file or start the workbook, make a writer current with
 * set_export_writer for the run of WYDRUK0, and close the writer afterwards. The report hands its
 * rows to the writer's add, which passes each cell to SetCell and then ends the row; SetCell uses
 * ISVALUENUMERIC to decide between a number and text. The file writers hold bytes in memory until
 * the first cell, so an export that writes nothing makes no file. ExportSettings keeps slot 17 and
 * the date format changed for the whole export. KORAPARSEXC edits the variables that steer all of
 * this.
 */
#include "printing/exports.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "platform/calls/adapt.h"
#include "platform/os/desktop.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/control_codes.h"
#include "printing/destination.h"
#include "printing/device_output.h"
#include "printing/file_dialogs.h"
#include "printing/workbook.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/starter.h"
#include "startup/windows.h"

namespace vk::printing {

namespace fs = std::filesystem;

namespace {

// A function-local static, so a separator set by SETCSVSEPARATOR lasts across exports; it starts
// as ",".
std::string& default_separator() {
    static std::string sep = ",";
    return sep;
}

// False also when DODCSVCOMA is not a logical value.
bool decimal_comma() {
    return vars().get("DODCSVCOMA").logical_or(false);
}

// A CSV cell in Windows-1250: a frame character, which that code page lacks, becomes its plain counterpart
// ("+" a corner or crossing, "-" or "=" a line, "|" a side) instead of the letter of the same byte.
std::string csv_text(const std::string& cp852) {
    // Works on a copy, byte by byte. Only code points U+2500 to U+257F are touched: the single and
    // double horizontal lines and the single and double vertical lines get their own characters,
    // and every other frame piece becomes "+", so "╔" turns into "+".
    std::string plain = cp852;
    for (char& c : plain) {
        const char32_t u = text::cp852_to_unicode(static_cast<uint8_t>(c));
        if (u < 0x2500 || u > 0x257F) continue;
        if (u == U'─') {
            c = '-';
        } else if (u == U'═') {
            c = '=';
        } else if (u == U'│' || u == U'║') {
            c = '|';
        } else {
            c = '+';
        }
    }
    return text::from_cp852(plain, text::CodePage::Windows1250);
}

// The date format of an export: the settings' one, its year always with the century ("yy" read as "yyyy"), so
// that a spreadsheet cannot take 1922 for 2022.
std::string export_date_format(const std::string& configured) {
    // An empty setting falls back to "yyyy-mm-dd". For example, "dd.mm.yy" has no "yyyy", so "yy"
    // is inserted at the first "yy" and gives "dd.mm.yyyy". A format with no "yy" at all is kept
    // as it is.
    std::string f = configured.empty() ? std::string("yyyy-mm-dd") : configured;
    if (f.find("yyyy") == std::string::npos)
        if (const size_t at = f.find("yy"); at != std::string::npos) f.insert(at, "yy");
    return f;
}

// An empty view counts as not all digits, so an empty group or decimal part fails ISVALUENUMERIC.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(),
                                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The number of a numeric cell: trimmed, grouping and the blanks after a sign removed, "." as the decimal
// separator.
std::string plain_number(const std::string& cell) {
    // Commas are removed first, then blanks. For example, " - 1,280.50" becomes "-1,280.50" after
    // trimming, then "-1280.50".
    return DELSEP(DELSEP(std::string(text::alltrim(cell)), ","), " ");
}

// Control characters are first dropped (or turned into blanks) by xml_allowed, then the five XML
// special characters become entities.
std::string xml_escape(const std::string& text) {
    std::string out;
    for (char c : xml_allowed(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Slot 17 (print in progress) and the date format of an export, put back on every path.
class ExportSettings {
  public:
    // The old slot and format are saved before they are changed, so the destructor puts back
    // exactly what the export found. The DODCALCFRM text is trimmed before export_date_format
    // fills in the century.
    ExportSettings() : slot17_(config_slot(17)), date_format_(text::date_settings().format) {
        set_config_slot(17, Value(true));
        text::date_settings().format =
            export_date_format(std::string(text::alltrim(vars().get("DODCALCFRM").text_or())));
    }
    ~ExportSettings() {
        set_config_slot(17, slot17_);
        text::date_settings().format = date_format_;
    }
    ExportSettings(const ExportSettings&) = delete;
    ExportSettings& operator=(const ExportSettings&) = delete;

  private:
    // The slot 17 value from before the export, restored by the destructor.
    Value slot17_;
    // The date format from before the export, restored by the destructor.
    std::string date_format_;
};

// The writer current for the run of the report, the previous one back afterwards.
template <class W>
void run_into(const std::shared_ptr<W>& writer, const std::string& name) {
    // set_export_writer returns the writer it replaces, which may be none; that writer becomes
    // current again once WYDRUK0 returns.
    const ExportRef previous = set_export_writer(writer);
    WYDRUK0(name);
    set_export_writer(previous);
}

std::string file_to_save(const Value& name, const std::string& title, const std::string& filter_name,
                         const std::string& pattern, const std::string& extension) {
    // The proposed name comes from the printout's name. The filter array is a display name
    // followed by a pattern. Callers treat an empty result as no file chosen.
    Value file(proposed_file_name(name.text_or()));
    Value filters = Value::make_array();
    filters.push(Value(filter_name));
    filters.push(Value(pattern));
    return WIN_GETSAVEFILENAME(file, Value(title), filters, Value(kSaveFlags), Value(), Value(extension),
                               Value(1));
}

}  // namespace

// ---- numeric cells

bool ISVALUENUMERIC(const std::string& text) {
    // Trace "1,234.56": the decimals "56" are digits; whole is "1,234"; first is "1" (up to 3
    // digits allowed, since there is a comma); the group "234" has 3 digits, so the text is
    // numeric.
    std::string_view s = text::alltrim(text);
    // A report may set blanks between the sign and the digits (" - 280.00").
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) s = text::ltrim(s.substr(1));
    std::string_view whole = s, decimals;
    if (const size_t dot = s.find('.'); dot != std::string_view::npos) {
        whole = s.substr(0, dot);
        decimals = s.substr(dot + 1);
        if (!all_digits(decimals)) return false;
    }
    // npos when there is no grouping, which makes first the whole integer part.
    size_t comma = whole.find(',');
    const std::string_view first = whole.substr(0, comma);
    // Without grouping a whole number of up to 9 digits counts too, so that a counter or a number going on
    // past 999 keeps one type in its column; longer runs of digits are codes (tax, bank, personal numbers).
    const size_t widest = comma == std::string_view::npos ? 9 : 3;
    // "1234567890" fails here with 10 digits and no comma, and "0123" fails on its leading zero.
    // An empty integer part, as in ".5", also fails because all_digits rejects it.
    if (!all_digits(first) || first.size() > widest || (first.size() > 1 && first[0] == '0')) return false;
    // Every group after a comma must be exactly 3 digits, so "1,23" and "1,2345" are rejected.
    while (comma != std::string_view::npos) {
        const size_t next = whole.find(',', comma + 1);
        const std::string_view group =
            whole.substr(comma + 1, next == std::string_view::npos ? next : next - comma - 1);
        if (group.size() != 3 || !all_digits(group)) return false;
        comma = next;
    }
    // Rejects a grouped number led by a lone zero, such as "0,123", which the leading-zero test
    // above lets through because first has one digit. "0" and "0.5" pass.
    return !(first == "0" && whole.size() > 1);
}

std::string COMADOT(std::string text) {
    // Swaps the two separators in one pass. In SetCell it runs after plain_number, so "1280.50"
    // becomes "1280,50".
    for (char& c : text) c = c == ',' ? '.' : c == '.' ? ',' : c;
    return text;
}

std::string DELSEP(std::string text, const std::string& sep) {
    // An empty separator would be found at every position without the text getting shorter, so the
    // text is returned unchanged.
    if (sep.empty()) return text;
    // After an erase the search restarts at the same position, because the following text has
    // moved into it.
    for (size_t at = text.find(sep); at != std::string::npos; at = text.find(sep, at))
        text.erase(at, sep.size());
    return text;
}

// A NUL becomes a blank; every other byte below 0x20 except tab, LF and CR is dropped. Bytes of
// 0x80 and above are kept, so code-page letters pass through.
std::string xml_allowed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\0') {
            out += ' ';
        } else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
            out += c;
        }
    }
    return out;
}

// ---- the file writers

bool FileExportWriter::open_file(const Value& file) {
    // A non-text or blank name is refused with an alert, and the writer stays not ready.
    if (!file.is_text() || text::alltrim(file.text()).empty()) {
        startup::alert("Nieokreślono zbioru wyjściowego");
        return false;
    }
    const std::string name(text::alltrim(file.text()));
    // The file is only checked here: it is made with the first output, so that an export ended before any (no
    // data, the program ended in the report's dialog) leaves no file behind.
    if (const std::string refusal = output_write_refusal(name); !refusal.empty()) {
        startup::alert(refusal);
        return false;
    }
    // Every flag is reset, so the same writer can be opened again for a new file.
    cFileName = name;
    held_.clear();
    opened_ = made_ = false;
    write_failed_ = false;
    ready_ = true;
    has_cells_ = false;
    Hide = false;
    return true;
}

// Opens the export file in place of the print stream, remembering whether a stream was already
// open and its path. If the open fails, the previous stream is reopened and write_failed_ is set,
// so close_file reports the failure.
bool FileExportWriter::open_now() {
    if (opened_) return true;
    had_stream_ = term::print_is_open();
    old_stream_ = had_stream_ ? term::print_path().string() : std::string();
    if (term::print_open(os::to_host(cFileName), false) != 0) {
        if (had_stream_) term::print_open(old_stream_, true);
        had_stream_ = false;
        write_failed_ = true;
        return false;
    }
    opened_ = made_ = true;
    return true;
}

// Bytes always collect in held_. A put with output false only holds them while the file is not
// open. Otherwise the file is opened if needed and everything held is written in one go. A failed
// write is only recorded here.
void FileExportWriter::put(const std::string& bytes, bool output) {
    held_ += bytes;
    if (!output && !opened_) return;
    if (!open_now()) return;
    if (!term::print_write(held_)) write_failed_ = true;
    held_.clear();
}

bool FileExportWriter::close_file() {
    // Cleared first, so any call made after closing goes to not_ready.
    ready_ = false;
    bool closed = true;
    if (opened_) {
        // Flushes anything still held before the stream is closed.
        put("");
        closed = term::print_close();
        if (!closed) term::print_take_pending();  // the stream is let go of; the failure is reported below
        // The print stream that was open before the export is opened again.
        if (had_stream_) term::print_open(old_stream_, true);
        opened_ = false;
    }
    // If the file was never opened, held bytes such as the XML head are dropped, no file exists,
    // and the result is true unless an open had failed.
    if (!closed || write_failed_) {
        startup::alert("Błąd zapisu do zbioru: " + screen::kept_semicolons(cFileName));
        return false;
    }
    return true;
}

bool FileExportWriter::remove_when_empty() const {
    // Returns true whenever the export had no cells, whether or not a file was removed; PRNTOXML
    // uses this to skip opening the file.
    if (has_cells_ || cFileName.empty()) return false;
    // Rows without cells may have made the file.
    std::error_code ec;
    if (made_) fs::remove(os::to_host(cFileName), ec);
    return true;
}

void FileExportWriter::not_ready() const {
    startup::alert("Obiekt " + kind_name() + " nie został zainicjowany");
}

// The line goes through WINDEVOUT with the device set to the printer and CurrRow moved to the next
// row. While Hide is set, ISACTIVECSV and ISACTIVEXML answer false. The previous device is
// restored afterwards.
void FileExportWriter::WriteLn(const std::string& text) {
    put("");  // the file the line goes into
    const term::Device device = term::set_device(term::Device::Printer);
    ++CurrRow;
    term::set_prc(CurrRow, 0);
    Hide = true;
    WINDEVOUT(Value(text + "\r\n"));
    Hide = false;
    term::set_device(device);
}

// ---- CSV

bool TCSVDrvr::Create(const Value& file) {
    // With decimal commas the separator proposed is one that numbers do not hold.
    cSeparator = decimal_comma() && default_separator() == "," ? ";" : default_separator();
    // The dialog edits this shared value, which is read back once the form is confirmed.
    auto separator = std::make_shared<Value>(cSeparator);
    Value fields = Value::make_array();
    fields.push(
        startup::alert_get(separator, {.row = 0, .col = 0, .picture = "X", .prompt = "Wybierz separator: "}));
    if (startup::alert_form("Separator", fields) != 1) {
        startup::alert("Rezygnacja");
        return false;
    }
    const std::string chosen = separator->text_or();
    // An empty answer becomes a blank; a longer answer keeps only its first character.
    cSeparator = chosen.empty() ? std::string(" ") : chosen.substr(0, 1);
    aCells.clear();
    return open_file(file);
}

void TCSVDrvr::SetCell(const std::string& text) {
    if (!ready_) return not_ready();
    // A numeric cell is normalized, for example "1,280.50" to "1280.50", or to "1280,50" with
    // decimal commas. A negative number passes ISVALUENUMERIC first, so it gets no leading blank.
    std::string cell = text;
    if (ISVALUENUMERIC(text)) {
        cell = plain_number(text);
        if (decimal_comma()) cell = COMADOT(cell);
    } else if (!cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@')) {
        cell.insert(0, 1, ' ');  // a text a spreadsheet program would take for a formula stays text
    }
    // A cell holding the separator, a quote or a line end is quoted, so that the row keeps its cells.
    if (cell.find_first_of(cSeparator + "\"\r\n") != std::string::npos) {
        // Inner quotes are doubled, so a cell holding 5" is written as "5""".
        std::string quoted = "\"";
        for (char c : cell) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        cell = quoted + "\"";
    }
    aCells.push_back(std::move(cell));
}

void TCSVDrvr::WriteRow() {
    if (!ready_) return not_ready();
    // A row without cells is still written as an empty line, but it does not count, so
    // remove_when_empty can later delete the file.
    if (!aCells.empty()) has_cells_ = true;
    std::string line;
    for (size_t i = 0; i < aCells.size(); ++i) line += (i ? cSeparator : std::string()) + aCells[i];
    put(line + "\r\n");
    aCells.clear();
    ++CurrRow;
}

bool TCSVDrvr::Destroy() {
    // not_ready returns nothing; the comma operator lets the function return false after the
    // alert.
    if (!ready_) return not_ready(), false;
    return close_file();
}

// A value that is not an array (a line of text) is ignored. Each cell is cleaned of control bytes,
// its frame characters are mapped and it is converted to Windows-1250. The row is written even
// when the array is empty.
void TCSVDrvr::add(const Value& cells) {
    if (!cells.is_array()) return;
    for (const Value& c : *cells.array()) SetCell(csv_text(xml_allowed(c.text_or())));
    WriteRow();
}

// ---- XML Spreadsheet

namespace {

// The head of one worksheet with one table, written before the first row.
constexpr const char* kXmlHead[] = {
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
    "<?mso-application progId=\"Excel.Sheet\" ?>",
    "<Workbook",
    "xmlns:c=\"urn:schemas-microsoft-com:office:component:spreadsheet\"",
    "xmlns:html=\"http://www.w3.org/TR/REC-html40\"",
    "xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
    "xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\"",
    "xmlns:x2=\"http://schemas.microsoft.com/office/excel/2003/xml\"",
    "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"",
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">",
    "<OfficeDocumentSettings xmlns=\"urn:schemas-microsoft-com:office:office\" />",
    "<ExcelWorkbook xmlns=\"urn:schemas-microsoft-com:office:excel\" />",
    "<ss:Worksheet ss:Name=\"Arkusz1\">",
    "<Table ss:StyleID=\"ta1\">",
};

}  // namespace

// The head is held rather than written, and a first row is opened at once, so a row is always open
// when a cell arrives.
bool TXmlDrvr::Create(const Value& file) {
    if (!open_file(file)) return false;
    std::string head;
    for (const char* line : kXmlHead) head += std::string(line) + "\r\n";
    put(head, false);
    OpenRow = false;
    NewRow();
    return true;
}

// EndRow runs first, so rows are never nested. The row tag is held like the head.
void TXmlDrvr::NewRow() {
    if (!ready_) return not_ready();
    EndRow();
    put("<Row ss:AutoFitHeight=\"0\" ss:Height=\"12.8409\">\r\n", false);
    OpenRow = true;
}

void TXmlDrvr::EndRow() {
    if (!ready_) return not_ready();
    if (OpenRow) put("</Row>\r\n", false);
    OpenRow = false;
}

// A put with the default output argument is what opens the file. A number keeps "." as its decimal
// separator; only text is escaped.
void TXmlDrvr::SetCell(const std::string& text) {
    if (!ready_) return not_ready();
    const std::string data =
        ISVALUENUMERIC(text) ? "\"Number\">" + plain_number(text) : "\"String\">" + xml_escape(text);
    put("<Cell>\r\n<Data ss:Type=" + data + "</Data>\r\n</Cell>\r\n");
}

// The closing tags are only held, so a file that was never opened stays unmade.
bool TXmlDrvr::Destroy() {
    if (!ready_) return not_ready(), false;
    EndRow();
    put("</Table>\r\n</ss:Worksheet>\r\n</Workbook>\r\n", false);
    return close_file();
}

void TXmlDrvr::add(const Value& cells) {
    // A line of the printout's text is no row of cells: it is dropped without leaving an empty row.
    if (!cells.is_array()) return;
    // Converted to UTF-8 because the head declares utf-8.
    for (const Value& c : *cells.array()) SetCell(text::cp852_to_utf8(xml_allowed(c.text_or())));
    if (cells.size() > 0) has_cells_ = true;
    // Ends the row just filled and opens the next one; the last row left open is empty, and
    // Destroy closes it.
    NewRow();
    ++CurrRow;
}

// ---- state and entry points

namespace {

template <class W>
std::shared_ptr<W> current_as() {
    // nullptr both when no writer is current and when the current writer is of another kind.
    return std::dynamic_pointer_cast<W>(export_writer());
}

}  // namespace

std::string SETCSVSEPARATOR(const Value& separator) {
    std::string old = default_separator();
    // A non-text argument only reads the separator. A new one is used for the separator proposed
    // by the next TCSVDrvr::Create.
    if (separator.is_text()) default_separator() = separator.text();
    return old;
}

bool ISPUREEXCEL() {
    return current_as<TOleDrvr>() != nullptr;
}
bool ISXML() {
    return current_as<TXmlDrvr>() != nullptr;
}
bool ISACTIVEXML() {
    const auto w = current_as<TXmlDrvr>();
    // False while the writer writes a line itself (Hide set).
    return w && !w->Hide;
}
bool ISACTIVECSV() {
    const auto w = current_as<TCSVDrvr>();
    return w && !w->Hide;
}
std::shared_ptr<TCSVDrvr> GETPRNCSV() {
    return current_as<TCSVDrvr>();
}
std::shared_ptr<TXmlDrvr> GETPRNXML() {
    return current_as<TXmlDrvr>();
}
std::shared_ptr<TOleDrvr> GETPRNEXCEL() {
    return current_as<TOleDrvr>();
}

std::string GETFILETOSAVE(const Value& name) {
    return file_to_save(name, "Wybór pliku XML", "Pliki XML", "*.XML", "XML");
}

std::string GETCSVFILETOSAVE(const Value& name) {
    return file_to_save(name, "Wybór pliku CSV", "Pliki CSV", "*.CSV", "CSV");
}

void PRNTOCSV(const std::string& name) {
    // Built before any early return, so slot 17 and the date format are restored on every path.
    ExportSettings settings;
    const std::string file = GETCSVFILETOSAVE(Value(name));
    // A cancelled file dialog exports nothing. A failed Create has already shown its own alert.
    if (file.empty()) return;
    auto writer = std::make_shared<TCSVDrvr>();
    if (!writer->Create(Value(file))) return;
    run_into(writer, name);
    if (writer->Destroy()) writer->remove_when_empty();
}

void PRNTOXML(const std::string& name) {
    ExportSettings settings;
    const std::string file = GETFILETOSAVE(Value(name));
    if (file.empty()) return;
    auto writer = std::make_shared<TXmlDrvr>();
    if (!writer->Create(Value(file))) return;
    run_into(writer, name);
    // The file is opened in the configured program only when it closed correctly and holds cells.
    if (writer->Destroy() && !writer->remove_when_empty()) OPENXML(file);
}

bool PRNTOEXCEL(const std::string& name) {
    ExportSettings settings;
    // The waiting message is shown while the workbook starts and is cleared before any alert.
    screen::koment("Proszę czekać, trwa przygotowanie arkusza...");
    auto book = std::make_shared<TOleDrvr>();
    const bool started = book->New() && book->Create();
    screen::koment("");
    if (!started) {
        startup::alert(workbook_failure(book->cMsgErr));
        return false;
    }
    // The workbook's rows are counted from 1.
    book->CurrRow = 1;
    book->report_name = name;
    run_into(book, name);
    // A report that gave no rows leaves no workbook to show or save.
    if (book->CloseWorkBook()) {
        book->Destroy();
        return true;
    }
    // The workbook is shown only when DODEXCOPEN is set and the user answers "Tak"; otherwise it
    // is destroyed. The function returns false only when the workbook could not be started.
    if (vars().get("DODEXCOPEN").logical_or(false) &&
        startup::alert("Raport został zapisany do arkusza.;Otworzyć MS Excel ?", {"Tak", "Nie"}) == 1) {
        book->SetVisible(true);
    } else {
        book->Destroy();
    }
    return true;
}

namespace {

// The parameters split at blanks, double quotes grouping (the quotes themselves dropped).
std::vector<std::string> split_arguments(const std::string& text) {
    // For example, `"a b"  c` gives "a b" and "c". Runs of blanks make no empty arguments, but
    // `""` gives one empty argument because any is set.
    std::vector<std::string> out;
    std::string current;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) out.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any) out.push_back(current);
    return out;
}

}  // namespace

int OPENXML(const std::string& file) {
    // Returns 0 without starting anything when DODXMLOPEN is off.
    if (!vars().get("DODXMLOPEN").logical_or(false)) return 0;
    const std::string program(text::alltrim(vars().get("DODXMLEXE").text_or()));
    const std::string params(text::alltrim(vars().get("DODXMLPAR").text_or()));
    const std::string host_file = os::to_host(file).string();
    std::vector<std::string> arguments = split_arguments(params);
    // Each "%F%" in each argument becomes the file's host path. The search resumes after the
    // inserted path, so a "%F%" inside the path is not replaced again.
    for (std::string& a : arguments)
        for (size_t at = a.find("%F%"); at != std::string::npos; at = a.find("%F%", at + host_file.size()))
            a.replace(at, 3, host_file);
    // A program path of the program's own (a drive or "\") goes to the host; a bare name is looked up on
    // PATH.
    const std::string host_program =
        program.find_first_of("\\:") != std::string::npos ? os::to_host(program).string() : program;
    // An empty program or a failed start gives 2, a started program gives 33. Only values above 32
    // count as success, so anything else raises the alert.
    const int result = !program.empty() && os::start_program(host_program, arguments) ? 33 : 2;
    if (result <= 32) {
        startup::alert("Wywołanie programu:;" + program + ";z parametrami:;" + params +
                       ";zakończyło sie błędem o numerze: " + text::str(result, 3, 0));
    }
    return result;
}

void KORAPARSEXC() {
    struct Item {
        const char* var;
        int row;
        const char* prompt;
        bool check;
    };
    // Rows place the prompts on the form; check items get a check box just after their prompt.
    static const Item items[] = {
        {"DODEXCOPEN", 0, "Otwierać arkusz po wydruku: ", true},
        {"DODEXCDIR", 1, "Domyślny folder dla arkuszy: ", false},
        {"DODXMLOPEN", 3, "Otwierać plik XML po wydruku: ", true},
        {"DODXMLEXE", 4, "Program otwierający plik XML: ", false},
        {"DODXMLPAR", 5, "Parametry wywołania: ", false},
        {"DODCSVCOMA", 7, "Zamiana separatora dziesiętnego w CSV: ", true},
        {"DODCALCFRM", 8, "Format daty (Excel, XML, CSV): ", false},
    };
    // Exactly one held value per item, in table order, so held[i] belongs to items[i] when saving.
    std::vector<std::shared_ptr<Value>> held;
    Value fields = Value::make_array();
    for (const Item& item : items) {
        Value v = vars().get(item.var);
        if (item.check) {
            held.push_back(std::make_shared<Value>(Value(v.logical_or(false))));
            fields.push(startup::label_field(item.prompt, item.row, 0));
            fields.push(startup::check_box(held.back(), item.row,
                                           static_cast<int>(std::string_view(item.prompt).size())));
        } else {
            // Text fields are padded to the field width, 10 for the date format and 60 otherwise,
            // and trimmed again when saved.
            const int width = std::string_view(item.var) == "DODCALCFRM" ? 10 : 60;
            std::string t = v.text_or();
            t.resize(std::max<size_t>(t.size(), static_cast<size_t>(width)), ' ');
            held.push_back(std::make_shared<Value>(Value(t)));
            fields.push(startup::alert_get(
                held.back(),
                {.row = item.row, .col = 0, .picture = "@S" + std::to_string(width), .prompt = item.prompt}));
        }
    }
    fields.push(startup::label_field("%F% symbolizuje nazwę pliku wraz ze ścieżką", 6, 30));
    // Anything other than confirming leaves the variables and the saved parameters unchanged.
    if (startup::alert_form("Parametry wydruków do Excela, XML i CSV", fields) != 1) return;
    for (size_t i = 0; i < std::size(items); ++i) {
        const Value& v = *held[i];
        vars().set(items[i].var, items[i].check ? v : Value(std::string(text::alltrim(v.text_or()))));
    }
    startup::SAVEDODPAR();
}

// Makes each entry point callable by name, including the file dialogs.
void register_export_functions() {
    register_function("ISVALUENUMERIC", &ISVALUENUMERIC);
    register_function("COMADOT", &COMADOT);
    register_function("DELSEP", &DELSEP);
    register_function("SETCSVSEPARATOR", &SETCSVSEPARATOR);
    register_function("GETFILETOSAVE", &GETFILETOSAVE);
    register_function("GETCSVFILETOSAVE", &GETCSVFILETOSAVE);
    register_function("PRNTOCSV", &PRNTOCSV);
    register_function("PRNTOXML", &PRNTOXML);
    register_function("OPENXML", &OPENXML);
    register_function("KORAPARSEXC", &KORAPARSEXC);
    register_function("ISPUREEXCEL", &ISPUREEXCEL);
    register_function("ISXML", &ISXML);
    register_function("ISACTIVEXML", &ISACTIVEXML);
    register_function("ISACTIVECSV", &ISACTIVECSV);
    register_function("GETPRNCSV", &GETPRNCSV);
    register_function("GETPRNXML", &GETPRNXML);
    register_function("PRNTOEXCEL", &PRNTOEXCEL);
    register_function("GETPRNEXCEL", &GETPRNEXCEL);
    register_file_dialog_functions();
}

}  // namespace vk::printing
