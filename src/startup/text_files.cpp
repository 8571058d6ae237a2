/*
 * Reads and writes delimited text through numbered file handles. BFREADLINE takes one line from
 * the current file position and leaves the file just past that line's end-of-line; split_fields
 * cuts the line into trimmed fields. BREADTEXTFILE and AREADTEXTFILE are built on these two, and
 * AWRITETEXTFILE joins fields back into a line. F2FNOTEMPTY chains them in two passes: first into
 * a .tmp work file without empty fields, then into a .sto file without a statement's opening
 * lines. register_text_files enters the functions for by-name calls, with "," and CR LF as the
 * default separator and end of line.
 */
#include "startup/text_files.h"

#include <filesystem>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"

namespace fs = std::filesystem;

namespace vk::startup {
namespace {

// Character 26 marks the end of a text file. A read whose first byte is this character gives no
// line, and a final one is dropped from a line that has no end-of-line sequence.
constexpr char kEndOfFile = 26;
// The longest line BREADTEXTFILE and AREADTEXTFILE take. BFREADLINE reads one byte more, so a
// longer line with no end-of-line in its first 3073 bytes comes back in pieces of that size.
constexpr size_t kMaxLine = 3072;

// True only when the removal raised no error and the file is gone afterwards. A file that never
// existed also counts as erased.
bool erase(std::string_view file) {
    std::error_code ec;
    fs::remove(os::to_host(file), ec);
    return !ec && !fs::exists(os::to_host(file), ec);
}

bool exists(std::string_view file) {
    std::error_code ec;
    return fs::exists(os::to_host(file), ec);
}

// Drops every double quote wherever it stands, not only at the ends, so "a""b" becomes ab.
std::string unquoted(std::string_view field) {
    std::string out;
    for (char c : field)
        if (c != '"') out += c;
    return out;
}

// "2024-01-15 12:30": a date followed by a time.
bool is_date_and_time(std::string_view s) {
    // A position beyond the end counts as a non-digit, so a short text fails here before any
    // separator character is read.
    auto digit = [&](size_t i) { return i < s.size() && text::is_digit(static_cast<uint8_t>(s[i])); };
    // Positions 0-3, 5-6 and 8-9 hold the digits of YYYY-MM-DD. Passing this test guarantees at
    // least ten characters, so s[4] and s[7] exist.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!digit(i)) return false;
    // The size test comes before s[10], so a bare ten-character date is rejected without reading
    // past its end.
    if (s[4] != '-' || s[7] != '-' || s.size() < 11 || s[10] != ' ') return false;
    size_t i = 10;
    while (i < s.size() && s[i] == ' ') ++i;
    // Past the run of spaces there must be a digit, and a colon within three characters. For
    // "2024-01-15 12:30", i stops at 11, and "12:" holds the colon.
    return digit(i) && s.substr(i, 3).find(':') != std::string_view::npos;
}

// A statement's opening lines: a balance line, or a date and time.
bool starts_statement_header(const Fields& fields) {
    if (fields.empty()) return false;
    const std::string first = unquoted(fields[0]);
    // rfind at position 0 is a prefix test: the unquoted first field must begin with SALDO, or be
    // a date followed by a time.
    return first.rfind("SALDO", 0) == 0 || is_date_and_time(first);
}

// Tested on the raw field with its quote kept, so the field must start with a double quote
// immediately followed by Data ksi.
bool is_column_header(const Fields& fields) { return !fields.empty() && fields[0].rfind("\"Data ksi", 0) == 0; }

// A dot before the last slash, backslash or colon belongs to a directory, so C:\a.b\file comes
// back unchanged.
std::string without_extension(std::string_view file) {
    const size_t slash = file.find_last_of("\\/:");
    const size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return std::string(file);
    return std::string(file.substr(0, dot));
}

}  // namespace

// Remembers the position before reading, so that once the end-of-line is found the file can be
// moved to just after it. The bytes read past it are then read again by the next call. An empty
// eol never matches, so the whole read of max + 1 bytes becomes the line.
LineRead BFREADLINE(int handle, size_t max, std::string_view eol) {
    LineRead result;
    const int64_t start = os::file_seek(handle, 0, 1);
    std::string buffer(max + 1, '\0');
    buffer.resize(os::file_read(handle, buffer.data(), buffer.size()));
    result.error = os::file_error();
    // An error, an empty read or a leading character 26 each leave line empty, which callers take
    // as the end of the file; error still tells them apart.
    if (result.error != 0 || buffer.empty() || buffer[0] == kEndOfFile) return result;
    const size_t at = eol.empty() ? std::string::npos : buffer.find(eol);
    if (at != std::string::npos) {
        buffer.resize(at);
        // Whence 0 counts from the start of the file, 1 (above) from the current position. For a
        // read at 100 of "ab\r\nc", the file moves to 104.
        os::file_seek(handle, start + static_cast<int64_t>(at + eol.size()), 0);
    } else if (buffer.back() == kEndOfFile) {
        buffer.pop_back();
    }
    result.line = std::move(buffer);
    return result;
}

// Every separator yields a field, even at the ends or twice in a row, so "a,,b," gives four
// fields: a, empty, b, empty. An empty line gives one empty field.
Fields split_fields(std::string_view line, std::string_view separator) {
    Fields fields;
    if (separator.empty()) {
        fields.emplace_back(text::alltrim(line));
        return fields;
    }
    for (size_t from = 0;;) {
        const size_t at = line.find(separator, from);
        fields.emplace_back(text::alltrim(line.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from)));
        if (at == std::string_view::npos) break;
        from = at + separator.size();
    }
    return fields;
}

bool BREADTEXTFILE(std::string_view file, const LineAction& each, std::string_view separator, std::string_view eol,
                   Value* cargo, std::string_view comment) {
    // Gives true whenever the file opens, even if the callback stopped early or a read failed; a
    // read error is not passed on.
    const int handle = os::file_open(file, os::kOpenRead);
    if (handle < 0) return false;
    Value own_cargo;
    // Without a caller's cargo a local one is used, so the callback always has a cargo to write
    // to.
    Value& c = cargo ? *cargo : own_cargo;
    // Line numbers count every line read, comments included, starting at 1.
    for (int number = 1;; ++number) {
        const LineRead read = BFREADLINE(handle, kMaxLine, eol);
        if (!read.line) break;
        const std::string_view line = text::alltrim(*read.line);
        // The marker is tested on the trimmed line, so an indented comment is skipped too. An
        // empty comment text turns the test off.
        if (!comment.empty() && line.substr(0, comment.size()) == comment) continue;
        if (!each(split_fields(line, separator), number, c)) break;
    }
    os::file_close(handle);
    return true;
}

int AREADTEXTFILE(int handle, std::optional<Fields>& fields, std::string_view separator, std::string_view eol) {
    const LineRead read = BFREADLINE(handle, kMaxLine, eol);
    // Reset first, so that an end of file or an error leaves no fields rather than those of an
    // earlier line.
    fields.reset();
    if (read.line) fields = split_fields(text::alltrim(*read.line), separator);
    return read.error;
}

int AWRITETEXTFILE(int handle, const Fields& fields, std::string_view separator, std::string_view eol) {
    // No fields writes nothing, not even the end of line, and reports success.
    if (fields.empty()) return 0;
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += separator;
        line += fields[i];
    }
    line += eol;
    const size_t written = os::file_write(handle, line);
    // A short write with no DOS error is reported as 39, the DOS disk-full code, so the caller
    // still sees a failure.
    if (os::file_error() == 0 && written < line.size()) return 39;  // disk full
    return os::file_error();
}

Fields DELEMPTY(const Fields& fields) {
    Fields kept;
    for (const auto& f : fields)
        if (!text::alltrim(unquoted(f)).empty()) kept.push_back(f);
    return kept;
}

std::string F2FNOTEMPTY(std::string_view file, std::string_view separator) {
    if (text::alltrim(file).empty()) {
        alert("Brak określenia pliku wejściowego.");
        return {};
    }
    // Both work files sit beside the input with its extension replaced: d:\w.csv gives d:\w.tmp
    // and d:\w.sto.
    const std::string base = without_extension(file);
    const std::string work = base + ".tmp", clean = base + ".sto";
    const std::string cannot_erase = "Nie powiodła się próba usunięcia pliku roboczego:;" + work;
    // A leftover work file that cannot be removed stops the import before anything is written.
    if (exists(work) && !erase(work)) {
        alert(cannot_erase + ";Przed kolejną próbą importu należy usunąć go ręcznie.");
        return {};
    }

    // First pass: every line without its empty fields.
    int out = os::file_create(work);
    if (out < 0) return {};
    int error = 0;
    // Each line is written as soon as it is read. The first write error stops the reading and
    // stays in error.
    const bool read = BREADTEXTFILE(file, [&](const Fields& fields, int, Value&) {
        error = AWRITETEXTFILE(out, DELEMPTY(fields), separator);
        return error == 0;
    }, separator);
    os::file_close(out);
    if (!read || error != 0) {
        erase(work);
        return {};
    }

    // Second pass: without a statement's opening lines, up to its column header.
    std::vector<Fields> lines;
    // The cleaned lines are read back whole into memory, so the header search can look ahead.
    // Comment lines are skipped again on this pass.
    BREADTEXTFILE(work, [&](const Fields& fields, int, Value&) {
        lines.push_back(fields);
        return true;
    }, separator);
    size_t first = 0;
    // Lines are dropped only when the very first line is a balance line or a date and time. Then
    // every line before the first column header goes, and the header itself is kept.
    if (!lines.empty() && starts_statement_header(lines[0])) {
        size_t header = 1;
        while (header < lines.size() && !is_column_header(lines[header])) ++header;
        if (header < lines.size()) first = header;  // no column header: nothing is dropped
    }
    out = os::file_create(clean);
    if (out < 0) {
        erase(work);
        return {};
    }
    for (size_t i = first; i < lines.size() && error == 0; ++i) error = AWRITETEXTFILE(out, lines[i], separator);
    os::file_close(out);
    if (error != 0) {
        erase(clean);
        erase(work);
        return {};
    }
    // The work file is erased on success too. If that fails the user is only warned, and the .sto
    // name is still returned.
    if (!erase(work)) alert(cannot_erase);
    return clean;
}

std::string CLEARTOASC(std::string_view text) {
    static const std::string letters = "ĄĆĘŁŃÓŚŹŻąćęłńóśźż";
    // The lookup relies on windows and letters matching position for position, so the position of
    // a Windows-1250 byte picks its counterpart in letters.
    static const std::string windows = text::from_cp852(letters, text::CodePage::Windows1250);
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // NUL bytes are dropped; any other byte not among the Windows letters passes through
        // unchanged.
        if (c == '\0') continue;
        const size_t at = windows.find(c);
        out += at == std::string::npos ? c : letters[at];
    }
    return out;
}

// ---- by name ----

namespace {

Value to_array(const Fields& fields) {
    Value a = Value::make_array();
    for (const auto& f : fields) a.push(Value(f));
    return a;
}

// A non-array gives no fields, so AWRITETEXTFILE then writes nothing.
Fields from_array(const Value& v) {
    Fields fields;
    if (v.is_array())
        for (const Value& item : *v.array()) fields.push_back(item.text_or());
    return fields;
}

// The fallback applies only when the argument is not text. An empty text is kept, so "" as eol
// gives BFREADLINE no end of line to search for.
std::string text_or(const Value& v, std::string_view fallback) {
    return v.is_text() ? v.text() : std::string(fallback);
}

}  // namespace

Value read_line_by_name(Args a) {
    // The maximum must be a positive number and is capped at a million bytes; anything else, 0
    // included, falls back to 1024. The fourth argument is not read.
    const size_t max = arg(a, 2).is_number() && arg(a, 2).num() > 0 ? static_cast<size_t>(std::min(arg(a, 2).num(), 1e6)) : 1024;
    const LineRead read = BFREADLINE(int_of(arg(a, 0), -1), max, text_or(arg(a, 4), "\r\n"));
    // The second argument is written back to the caller and receives the line, or NIL when there
    // is none.
    if (a.size() > 1) a[1] = read.line ? Value(*read.line) : Value();
    return Value(read.error);
}

void register_text_files() {
    registry().add("BFREADLINE", read_line_by_name);
    registry().add("BREADTEXTFILE", [](Args a) {
        const Value block = arg(a, 1);
        if (!block.is_block()) return Value(false);
        Value cargo = arg(a, 5);
        // The block gets (fields as an array, line number, cargo). Whatever it leaves in its third
        // argument is the cargo for the next line, and at the end it goes back into the sixth
        // argument.
        const bool ok = BREADTEXTFILE(arg(a, 0).text_or(), [&](const Fields& fields, int number, Value& c) {
            std::vector<Value> args{to_array(fields), Value(number), c};
            const Value go_on = block.block()->call(Args(args));
            c = args[2];
            // A block result that is not logical stops the reading.
            return go_on.logical_or(false);
        }, text_or(arg(a, 3), ","), text_or(arg(a, 4), "\r\n"), &cargo, text_or(arg(a, 6), ";"));
        if (a.size() > 5) a[5] = cargo;
        return Value(ok);
    });
    registry().add("AREADTEXTFILE", [](Args a) {
        std::optional<Fields> fields;
        const int error = AREADTEXTFILE(int_of(arg(a, 0), -1), fields, text_or(arg(a, 2), ","), text_or(arg(a, 3), "\r\n"));
        if (a.size() > 1) a[1] = fields ? to_array(*fields) : Value();
        return Value(error);
    });
    registry().add("AWRITETEXTFILE", [](Args a) {
        return Value(AWRITETEXTFILE(int_of(arg(a, 0), -1), from_array(arg(a, 1)), text_or(arg(a, 2), ","),
                                    text_or(arg(a, 3), "\r\n")));
    });
    register_function("DELEMPTY", &DELEMPTY, Trust::User);
    registry().add("F2FNOTEMPTY", [](Args a) { return Value(F2FNOTEMPTY(arg(a, 0).text_or(), text_or(arg(a, 1), ","))); });
    register_function("CLEARTOASC", &CLEARTOASC, Trust::User);
}

}  // namespace vk::startup
