/*
 * Routes report output to its device. The WIN* functions choose, in that order, among the local
 * printer object, the configured printer or a PDF writer, an export writer, the raw print stream
 * and the screen. Text for printer objects is converted to the object's character set and split by
 * WINCONVERT into text pieces and eight-character "~~" codes, and translate turns each code into a
 * call on the object. Every failed write, of an object or of the stream, goes through the printer
 * error, which retries, gives up or redirects. Redirection drops both printer objects, switches to
 * print-file codes and sends the rest of the output as plain bytes into the named file;
 * take_redirected reports this once. All of it shares the one Routing record.
 */
#include "printing/device_output.h"

#include <filesystem>
#include <functional>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "printing/control_codes.h"
#include "printing/file_dialogs.h"
#include "printing/print_target.h"
#include "printing/printer_objects.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/windows.h"

namespace vk::printing {
namespace {

// `local` is a report's own printer object and `config` the configuration's. `redirected` is set
// by redirect_to and cleared by take_redirected, and `document` names the file proposed on a
// printer error.
struct Routing {
    PrinterRef local;
    PrinterRef config;
    ExportRef writer;
    bool redirected = false;
    std::string document;  // the printout's name
};

Routing& routing() {
    static Routing r;
    return r;
}

bool device_is_printer() { return term::device() == term::Device::Printer; }

// The object that takes printer-layer text: the configuration's, else an active PDF writer.
PrinterRef output_object() {
    if (routing().config) return routing().config;
    return pdf_writer();
}

// ---- The printer error ----

enum class Outcome { Retry, Redirected, GiveUp };

// After "Do zbioru": the failing object goes and the print stream (with the bytes it could not write) goes into
// the named file, appended. A raw printer's job goes with the printer: what its queue had taken comes first, in
// the form of the rest, so that the file holds the whole printout; the rest goes on from where it stood.
bool redirect_to(const std::string& name) {
    // The stream's unwritten bytes are taken out while the file is opened and put back either way,
    // so they are not lost when the open fails and go into the new file when it succeeds.
    const std::string pending = term::print_take_pending();
    std::string error;
    if (!open_plain_file(name, error)) {
        term::print_put_pending(pending);
        startup::alert("Brak dostępu do zbioru: " + screen::kept_semicolons(name) + ";" + error);
        return false;
    }
    term::print_put_pending(pending);
    // Each of the two objects that is a raw printer contributes what its queue took, and the
    // stream position is set to that printer's row and column so later positioning continues from
    // there.
    for (const PrinterRef& p : {routing().local, routing().config}) {
        const auto raw = std::dynamic_pointer_cast<Win_DOTPrn>(p);
        if (!raw) continue;
        const std::string taken = raw->take_document();
        if (taken.empty()) continue;
        term::print_write(taken);
        term::set_prc(raw->PRow(), raw->PCol());
    }
    // With both objects gone, later WIN* calls fall through to the print stream, which the
    // print-file code table now matches.
    routing().local = nullptr;
    routing().config = nullptr;
    WINCHNG2FILE();
    routing().redirected = true;
    return true;
}

// GiveUp when the error is not retried; Redirected when a file was named and opened; an empty name
// or a failed redirect means Retry.
Outcome printer_error() {
    std::string file;
    if (!ask_printer_error(file)) return Outcome::GiveUp;
    if (!file.empty() && redirect_to(file)) return Outcome::Redirected;
    return Outcome::Retry;
}

// A write of the stream that failed: the error is raised until the pending bytes are written (Powtórzyć, or
// into the redirection's file) or the error is given up (the bytes are dropped).
bool settle_stream(bool ok) {
    // After a Retry or a redirect the flush is tried again; after a redirect the pending bytes are
    // flushed into the new file.
    while (!ok) {
        if (printer_error() == Outcome::GiveUp) {
            term::print_take_pending();
            return false;
        }
        ok = term::print_flush();
    }
    return true;
}

enum class Wrote { Done, Redirected, Dropped };

// One write of a printer object; a failure goes through the printer error.
Wrote object_write(const std::function<bool()>& write) {
    while (!write()) {
        switch (printer_error()) {
            case Outcome::GiveUp: return Wrote::Dropped;
            case Outcome::Redirected: return Wrote::Redirected;
            case Outcome::Retry: break;
        }
    }
    return Wrote::Done;
}

// ---- Codes ----

struct CodeMatch {
    int slot = 0;   // slot of the object table, 0: none
    int pitch = 0;  // a "~~W" code outside the table
};

// CR LF and FF CR map to the same slots as the object names, so a print-file table's codes are
// translated too. "~~SF" and "~~CF" match by prefix because parameter bytes follow their fourth
// character.
CodeMatch match_code(const std::string& code) {
    if (code == "\r\n") return {kCodeNewLine, 0};
    if (code == "\f\r") return {kCodeNewPage, 0};
    if (code.rfind("~~SF", 0) == 0) return {27, 0};
    if (code.rfind("~~CF", 0) == 0) return {28, 0};
    const ControlCodeTable& names = object_code_table();
    // A code matches the first slot from 5 whose name it prefixes, so "~~NL" matches "~~NL    ";
    // slots 1 to 4 are never matched.
    for (int slot = kCodeNewLine; slot <= kCodeSlots; ++slot) {
        const std::string& name = names.codes[slot - 1];
        if (slot == 27 || slot == 28) continue;
        if (name.compare(0, code.size(), code) == 0 && code.size() <= name.size()) return {slot, 0};
    }
    // One or two digits after "~~W" give the pitch: "~~W15   " gives 15, "~~W9    " gives 9.
    if (code.rfind("~~W", 0) == 0 && code.size() > 3 && std::isdigit(static_cast<unsigned char>(code[3]))) {
        int pitch = code[3] - '0';
        if (code.size() > 4 && std::isdigit(static_cast<unsigned char>(code[4]))) pitch = pitch * 10 + code[4] - '0';
        return {0, pitch};
    }
    return {};
}

// The bytes of a code in a print file.
std::string plain_bytes(const std::string& code) {
    const CodeMatch m = match_code(code);
    if (m.slot == kCodeNewLine) return "\r\n";
    if (m.slot == kCodeNewPage) return "\f\r";
    return "";
}

// Reads 0 past the end, so a "~~SF" without parameter bytes gives a font size and pitch of 0.
uint8_t byte_at(const std::string& code, size_t i) {
    return i < code.size() ? static_cast<uint8_t>(code[i]) : 0;
}

// Only new line and new page can fail and reach the printer error; every other code calls its
// method and returns Done.
Wrote translate(const PrinterRef& p, const std::string& code) {
    if (code.empty() || !p) return Wrote::Done;
    const CodeMatch m = match_code(code);
    if (m.pitch > 0) {
        p->SetFont("", 0, m.pitch);
        return Wrote::Done;
    }
    const bool pdf = p->IsPdf();
    switch (m.slot) {
        case kCodeNewLine: return object_write([&] { return p->NewLine(); });
        case kCodeNewPage: {
            const Wrote w = object_write([&] { return p->NewPage(); });
            // The row restarts at 1 on the new page, keeping the column; only after a write that
            // succeeded.
            if (w == Wrote::Done) p->WSetPrc(1, p->PCol());
            return w;
        }
        case kCode10Cpi: p->SetFont("", 0, 10); break;
        case kCode12Cpi: p->SetFont("", 0, 12); break;
        case kCode17Cpi: p->SetFont("", 0, 17); break;
        case kCode20Cpi: p->SetFont("", 0, 20); break;
        case 11: p->Bold(800); break;
        case 12: p->Bold(0); break;
        case 13: p->DblWidth(true); break;
        case 14: p->DblWidth(false); break;
        case 15: p->UnderLine(true); break;
        case 16: p->UnderLine(false); break;
        case 17: p->Italic(true); break;
        case 18: p->Italic(false); break;
        case 19: p->SuperScript(true); break;
        case 20: p->SuperScript(false); break;
        case 21: p->SubScript(true); break;
        case 22: p->SubScript(false); break;
        case 26: p->SetPrintQuality(300); break;
        // Slots 27 to 30 act only on a PDF writer and are ignored by other objects.
        case 27:
            if (pdf) p->SetFont("", byte_at(code, 4), byte_at(code, 5));
            break;
        case 28:
            if (pdf) p->SetColorFill(byte_at(code, 4) / 255.0, byte_at(code, 5) / 255.0, byte_at(code, 6) / 255.0);
            break;
        case 29:
            if (pdf) p->SetFont("", config_slot(15).num_or(0), config_slot(16).num_or(0));
            break;
        case 30:
            if (pdf) p->SetColorFill(0, 0, 0);
            break;
        default: break;
    }
    return Wrote::Done;
}

// Writes pieces into the print stream from code `code` of piece `piece` on, codes as a print file has them.
void write_plain(const std::vector<CodePiece>& pieces, size_t piece, size_t code) {
    std::string bytes;
    for (size_t i = piece; i < pieces.size(); ++i) {
        if (i > piece) bytes += pieces[i].text;
        for (size_t j = (i == piece ? code : 0); j < pieces[i].codes.size(); ++j) bytes += plain_bytes(pieces[i].codes[j]);
    }
    stream_write(bytes);
}

// Writes text split at its codes to an object; `raw` is the text before its conversion, which goes into the
// print file when a printer error sends the output there.
void write_pieces(const PrinterRef& p, const std::string& text, const std::string& raw, bool codes) {
    const std::vector<CodePiece> pieces = codes ? WINCONVERT(text) : std::vector<CodePiece>{{text, {}}};
    // The raw text is split the same way, but its piece count can differ from the converted one,
    // so every use of it checks its size.
    const std::vector<CodePiece> plain = codes ? WINCONVERT(raw) : std::vector<CodePiece>{{raw, {}}};
    // A raw printer keeps what its queue took as the run wrote it, for a file that takes over from it.
    const auto raw_printer = std::dynamic_pointer_cast<Win_DOTPrn>(p);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Wrote w = object_write([&] {
            if (raw_printer && i < plain.size()) return raw_printer->TextOut(pieces[i].text, plain[i].text);
            return p->TextOut(pieces[i].text);
        });
        if (w == Wrote::Dropped) return;
        // A failed text write redirected: that piece's raw text goes into the file, then its codes
        // and all later pieces as plain bytes.
        if (w == Wrote::Redirected) {
            stream_write(i < plain.size() ? plain[i].text : pieces[i].text);
            if (i < plain.size()) write_plain(plain, i, 0);
            return;
        }
        for (size_t j = 0; j < pieces[i].codes.size(); ++j) {
            const Wrote c = translate(p, pieces[i].codes[j]);
            if (c == Wrote::Dropped) return;
            // A failed code redirected: the plain bytes continue from that code, the failing one
            // included.
            if (c == Wrote::Redirected) {
                if (i < plain.size()) write_plain(plain, i, j);
                return;
            }
        }
    }
}

// Writes at the cursor; an empty colour gives the standard attribute, and other colours are read
// against it.
void screen_out(const std::string& text, const std::string& colour) {
    const term::Attr attr = colour.empty() ? term::standard() : term::attr_of(colour, term::standard());
    term::write_at(term::cursor_row(), term::cursor_col(), text, attr);
}

void no_printer() { startup::alert("Brak zdefiniowanej drukarki"); }

}  // namespace

// ---- printer_object.h ----

PrinterRef printer_of(const Value& value) {
    if (!value.is_object()) return nullptr;
    return std::dynamic_pointer_cast<PrinterObject>(value.object());
}

Value printer_value(const PrinterRef& printer) { return printer ? Value(ObjectRef(printer)) : Value(); }

PrinterRef local_printer() { return routing().local; }
// Each setter returns the object it replaced.
PrinterRef set_local_printer(PrinterRef printer) { return std::exchange(routing().local, std::move(printer)); }
PrinterRef config_printer() { return routing().config; }
PrinterRef set_config_printer(PrinterRef printer) { return std::exchange(routing().config, std::move(printer)); }
ExportRef export_writer() { return routing().writer; }
ExportRef set_export_writer(ExportRef writer) { return std::exchange(routing().writer, std::move(writer)); }

// True for any export writer, the CSV one included.
bool ISEXCEL() { return routing().writer != nullptr; }
bool ISCSV() { return routing().writer && routing().writer->kind() == ExportWriter::Kind::Csv; }

// A spreadsheet writer takes output only while the device is the printer; other writers take it
// unless they are writing their own line.
bool ISPRNEXCEL() {
    const ExportRef& w = routing().writer;
    if (!w) return false;
    if (w->kind() == ExportWriter::Kind::Spreadsheet) return device_is_printer();
    return !w->writing_own_line();
}

void EXCELDEVOUT(const Value& cells) {
    if (routing().writer) routing().writer->add(cells);
}

// ---- device_output.h ----

PrinterRef pdf_writer() {
    if (routing().local && routing().local->IsPdf()) return routing().local;
    if (routing().config && routing().config->IsPdf()) return routing().config;
    return nullptr;
}

void WINDEVOUT(const Value& text, const std::string& colour) {
    // A printer object comes first, then an export writer, then the raw stream while the device is
    // the printer, else the screen.
    if (device_is_printer() && (routing().local || pdf_writer())) {
        PRNDEVOUT(text.text_or());
    } else if (ISPRNEXCEL()) {
        EXCELDEVOUT(text);
    } else if (device_is_printer()) {
        stream_write(text.text_or());
    } else {
        screen_out(text.text_or(), colour);
    }
}

void WINDEVOUTPICT(const Value& value, const std::string& picture, const std::string& colour) {
    // Unlike WINDEVOUT, only a local object takes picture output; a PDF writer without one gets
    // the stream.
    if (device_is_printer() && routing().local) {
        PRNDEVOUTPICT(value, picture);
    } else if (ISPRNEXCEL()) {
        EXCELDEVOUT(value);
    } else if (device_is_printer()) {
        stream_write(text::transform(value, picture));
    } else {
        screen_out(text::transform(value, picture), colour);
    }
}

void WINDEVPOS(int row, int col) {
    if (device_is_printer() && routing().local) {
        const PrinterRef p = routing().local;
        Wrote w = Wrote::Done;
        // A row above the current one starts a new page, else a column left of the current one a
        // new line, before the position is set.
        if (row < p->PRow()) {
            w = object_write([&] { return p->NewPage(); });
        } else if (col < p->PCol()) {
            w = object_write([&] { return p->NewLine(); });
        }
        if (w == Wrote::Done) w = object_write([&] { return p->SetPrc(row, col); });
        // Only a redirect falls through, so the position is repeated in the print file that took
        // over.
        if (w != Wrote::Redirected) return;
    } else if (ISPRNEXCEL()) {
        // An export writer ignores positioning.
        return;
    }
    if (device_is_printer()) {
        settle_stream(term::print_pos(row, col));
    } else {
        term::set_cursor(row, col);
    }
}

// Sets the position without output, so it never raises the printer error.
void WINSETPRC(int row, int col) {
    if (device_is_printer() && routing().local) {
        routing().local->SetPrc(row, col);
    } else if (!ISPRNEXCEL()) {
        term::set_prc(row, col);
    }
}

Value WINPROW() {
    if (device_is_printer() && routing().local) return Value(routing().local->PRow());
    // NIL while an export writer takes output.
    if (ISPRNEXCEL()) return Value();
    return Value(term::prow());
}

Value WINPCOL() {
    if (device_is_printer() && routing().local) return Value(routing().local->PCol());
    if (ISPRNEXCEL()) return Value();
    return Value(term::pcol());
}

void WINEJECT() {
    if (device_is_printer() && routing().local) {
        const PrinterRef p = routing().local;
        // Only a redirect falls through to the stream's eject, which then goes into the print
        // file.
        if (object_write([&] { return p->NewPage(); }) != Wrote::Redirected) return;
    } else if (ISPRNEXCEL()) {
        return;
    }
    settle_stream(term::print_eject());
}

void FORMDEVOUT(const std::string& text, const std::string& colour) {
    if (device_is_printer() && routing().local) {
        FRMPRNDEVOUT(text);
    } else if (ISPRNEXCEL()) {
        // Text is no row of cells: nothing of it goes into an export's file through the print stream.
        EXCELDEVOUT(Value(text));
    } else if (device_is_printer()) {
        stream_write(text);
    } else {
        screen_out(text, colour);
    }
}

PrinterRef SETLOCALPRINTER(PrinterRef printer) { return set_local_printer(std::move(printer)); }
PrinterRef GETLOCALPRINTER() { return local_printer(); }

// 255 leaves text as it is; 2 converts only picture output; 257 converts pictures and plain text
// differently; any other value converts both alike. The extra result of the conversion is
// discarded.
std::string convert_for_charset(const std::string& text, int char_set, bool picture) {
    Value added;
    switch (char_set) {
        case 255: return text;
        case 2: return picture ? startup::CPXCHANGE(text, 2, 1, added) : text;
        case 256: return startup::CPXCHANGE(text, 2, 6, added);
        case 257: return picture ? startup::CPXCHANGE(text, 2, 1, added) : startup::CPXCHANGE(text, 2, 3, added);
        default: return startup::CPXCHANGE(text, 2, 1, added);
    }
}

namespace {

// A graphic printer draws through Windows-1250 fonts, whatever character set it is given (form printing sets
// 255): its text is converted to that code page.
int drawn_char_set(const PrinterRef& p) {
    return p->IsStd() ? 238 : p->CharSet();
}

}  // namespace

void PRNDEVOUT(const std::string& text) {
    const PrinterRef p = output_object();
    if (!p) return no_printer();
    // Empty text skips conversion; the unconverted text is kept for a print file taking over on a
    // printer error.
    const std::string converted = text.empty() ? text : convert_for_charset(text, drawn_char_set(p), false);
    write_pieces(p, converted, text, true);
}

void FRMPRNDEVOUT(const std::string& text) {
    const PrinterRef p = routing().config;
    if (!p) return no_printer();
    // Only a graphic printer's text is converted; other objects get the form text as it is.
    write_pieces(p, p->IsStd() ? convert_for_charset(text, drawn_char_set(p), false) : text, text, true);
}

void PRNDEVOUTPICT(const Value& value, const std::string& picture) {
    const PrinterRef p = output_object();
    if (!p) return no_printer();
    // Text is converted before the picture is applied; the picture of the unconverted value is the
    // raw form. Other values are not split at codes.
    if (value.is_text()) {
        const std::string shown =
            text::transform(Value(convert_for_charset(value.text(), drawn_char_set(p), true)), picture);
        write_pieces(p, shown, text::transform(value, picture), true);
    } else {
        const std::string shown = text::transform(value, picture);
        write_pieces(p, shown, shown, false);
    }
}

void PRNDRAWBMP(const std::string& file, double col, double row, double width, double height) {
    const PrinterRef p = output_object();
    // Only graphic printers and PDF writers draw; a missing file is skipped without a message.
    if (!p || !(p->IsStd() || p->IsPdf())) return;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(os::to_host(file), ec)) return;
    p->DrawImage(file, col, row, width, height);
}

// Each piece holds the text before a run of codes and the codes of that run; a code is up to eight
// characters, shorter at the end of text. "ab~~BOLD  ~~NL    cd" gives {"ab", ["~~BOLD  ", "~~NL
// "]} and {"cd", []}; text starting with "~~" gives an empty first text, and empty text gives no
// pieces.
std::vector<CodePiece> WINCONVERT(const std::string& text) {
    std::vector<CodePiece> pieces;
    std::string rest = text;
    size_t p = rest.find("~~");
    while (p != std::string::npos) {
        CodePiece piece{rest.substr(0, p), {}};
        rest.erase(0, p);
        while (rest.rfind("~~", 0) == 0) {
            const size_t n = std::min<size_t>(8, rest.size());
            piece.codes.push_back(rest.substr(0, n));
            rest.erase(0, n);
        }
        pieces.push_back(std::move(piece));
        p = rest.find("~~");
    }
    if (!rest.empty()) pieces.push_back({rest, {}});
    return pieces;
}

// The pair {text, {codes...}} as report code reads it.
Value CodePiece::to_value() const {
    Value list = Value::make_array();
    for (const std::string& c : codes) list.push(Value(c));
    return Value::make_array({Value(text), list});
}

// `n` is always set to 0.
Value PLCONVERT(const std::string& text, Value& n) {
    n = Value(0);
    Value out = Value::make_array();
    for (const CodePiece& piece : WINCONVERT(text)) out.push(piece.to_value());
    return out;
}

void KS2METHOD(const std::string& code) {
    const PrinterRef p = routing().config;
    if (code.empty() || !p) return;
    // When the error sends output into a file, the code's print-file bytes go there instead.
    if (translate(p, code) == Wrote::Redirected) stream_write(plain_bytes(code));
}

void set_printed_document(std::string name) {
    routing().document = std::move(name);
}

// Each round proposes the document's file name with the extension and raises the error. Any answer
// but Retry gives up (false); Retry without a file name is a plain retry (true, empty file).
bool ask_printer_error(std::string& file, const std::string& extension) {
    // A drawn document (PDF) is written whole: it cannot be appended to a file.
    const bool can_append = text::upper(extension) != "PDF";
    for (;;) {
        startup::propose_printer_redirection(proposed_file_name(routing().document) + "." + extension);
        ErrorInfo e;
        e.subsystem = "TERM";
        e.gen_code = gen::kPrint;
        e.description = "Błąd drukarki";
        e.operation = "PRINT";
        e.can_retry = true;
        e.can_default = true;
        const ErrorAnswer answer = raise_error(e);
        if (answer.kind != ErrorAnswer::Retry) return false;
        file = startup::take_printer_redirection();
        if (file.empty()) return true;
        // The file named goes through the checks of a print file; one refused or given up raises the error
        // again.
        std::string refusal = name_refusal(file);
        if (refusal.empty()) refusal = output_refusal(file);
        if (!refusal.empty()) {
            startup::alert(refusal);
        } else if (settle_existing_file(file, os::to_host(file), can_append)) {
            return true;
        }
        // A refused name, or an existing file that is not settled, asks again from the start.
        file.clear();
    }
}

// False only when the printer error was given up and the pending bytes dropped.
bool stream_write(const std::string& bytes) { return settle_stream(term::print_write(bytes)); }

bool stream_flush() { return settle_stream(term::print_flush()); }

bool stream_close() {
    // Repeats until the close succeeds; giving up drops the pending bytes and closes again, so the
    // result is always true.
    while (!term::print_close()) {
        if (printer_error() == Outcome::GiveUp) term::print_take_pending();
    }
    return true;
}

// Reports a redirection once and clears it.
bool take_redirected() { return std::exchange(routing().redirected, false); }

void register_device_output_functions() {
    register_function("WINDEVOUT", &WINDEVOUT);
    register_function("WINDEVOUTPICT", &WINDEVOUTPICT);
    register_function("WINDEVPOS", &WINDEVPOS);
    register_function("WINSETPRC", &WINSETPRC);
    register_function("WINPROW", &WINPROW);
    register_function("WINPCOL", &WINPCOL);
    register_function("WINEJECT", &WINEJECT);
    register_function("FORMDEVOUT", &FORMDEVOUT);
    register_function("SETLOCALPRINTER", &SETLOCALPRINTER);
    register_function("GETLOCALPRINTER", &GETLOCALPRINTER);
    // The by-name pair for the configured printer object.
    register_function("SETOBJPRINTER", &set_config_printer);
    register_function("GETDEFPRINTER", &config_printer);
    register_function("PRNDEVOUT", &PRNDEVOUT);
    register_function("FRMPRNDEVOUT", &FRMPRNDEVOUT);
    register_function("PRNDEVOUTPICT", &PRNDEVOUTPICT);
    register_function("PLCONVERT", &PLCONVERT);
    register_function("PRNDRAWBMP", &PRNDRAWBMP);
    register_function("WINCONVERT", &WINCONVERT);
    register_function("KS2METHOD", &KS2METHOD);
    register_function("ISEXCEL", &ISEXCEL);
    register_function("ISCSV", &ISCSV);
    register_function("ISPRNEXCEL", &ISPRNEXCEL);
    register_function("EXCELDEVOUT", &EXCELDEVOUT);
}

}  // namespace vk::printing
