/*
 * Implements the binary file object, whose operations copy each outcome into its FILENAME, HANDLE,
 * ERROR, POSITION, COUNT and BUFFER slots, along with a callback-driven reader of delimited text
 * files, extension handling and file-name checks, handle-count and creation probes, blank values
 * by type, and the voivodeship name and code lists. CREATE, OPEN and APPEND refuse an object whose
 * handle is already open, while SEEK, READ and WRITE use HANDLE as it stands.
 * register_file_utility_functions exposes all of these under their upper-case names and supplies
 * the defaults "DBF" for the extension and "," for the delimiter.
 */
#include "tables/file_utils.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/os/file_handles.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "startup/alert_by_name.h"
#include "platform/calls/helpers.h"
#include "startup/error_handler.h"
#include "startup/text_files.h"

namespace fs = std::filesystem;

namespace vk::tables {

using text::fitted;
namespace {

// Longest line BFREADLINE is asked to return in one read.
constexpr size_t kMaxLine = 3072;
// Width the voivodeship names are fitted to, and the least width JAKIEWOJ fits a searched name to.
constexpr size_t kWojWidth = 20;

struct Voivodeship {
    const char* name;
    const char* code;
};
// GETWOJ and GETWOJR are both built from this table in its order, so the i-th name pairs with the
// i-th code.
constexpr std::array<Voivodeship, 16> kVoivodeships{{
    {"DOLNOŚLĄSKIE", "D"},
    {"KUJAWSKO-POMORSKIE", "C"},
    {"LUBELSKIE", "L"},
    {"LUBUSKIE", "F"},
    {"ŁÓDZKIE", "E"},
    {"MAŁOPOLSKIE", "K"},
    {"MAZOWIECKIE", "W"},
    {"OPOLSKIE", "O"},
    {"PODKARPACKIE", "R"},
    {"PODLASKIE", "B"},
    {"POMORSKIE", "G"},
    {"ŚLĄSKIE", "S"},
    {"ŚWIĘTOKRZYSKIE", "T"},
    {"WARMIŃSKO-MAZURSKIE", "N"},
    {"WIELKOPOLSKIE", "P"},
    {"ZACHODNIOPOMORSKIE", "Z"},
}};

using text::upper_trimmed;

bool has_wildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// The error_code overload makes a path that cannot be checked count as missing instead of
// throwing.
bool exists(std::string_view name) {
    std::error_code ec;
    return fs::exists(os::to_host(name), ec);
}

const std::string kWildcards = "\"*\" i \"?\"";

}  // namespace

// --- the binary file object ---

bool BinaryFile::reset_after(std::string_view name) {
    // The name is stored upper-cased and trimmed, so ERASE and the FILENAME slot later use that
    // form.
    FILENAME = upper_trimmed(name);
    POSITION = 0;
    COUNT = 0;
    BUFFER.clear();
    return true;
}

bool BinaryFile::CREATE(std::string_view name, int attribute) {
    (void)attribute;  // DOS attributes have no meaning here; the file is made plain
    // An open object is refused without any of its slots being changed.
    if (HANDLE >= 0) return false;
    reset_after(name);
    HANDLE = os::file_create(FILENAME);
    ERROR = os::file_error();
    // Success needs both a valid handle and no recorded OS error.
    return HANDLE >= 0 && ERROR == 0;
}

bool BinaryFile::OPEN(std::string_view name, int mode) {
    if (HANDLE >= 0) return false;
    reset_after(name);
    HANDLE = os::file_open(FILENAME, mode);
    ERROR = os::file_error();
    return HANDLE >= 0 && ERROR == 0;
}

bool BinaryFile::APPEND(std::string_view name) {
    if (HANDLE >= 0) return false;
    // A missing file is created instead, which leaves POSITION at 0, the end of an empty file.
    if (!exists(upper_trimmed(name))) return CREATE(name);
    if (!OPEN(name, os::kOpenWrite)) return false;
    // Seeking from the end puts POSITION at the file length, so the following writes append.
    POSITION = os::file_seek(HANDLE, 0, 2);
    ERROR = os::file_error();
    return ERROR == 0;
}

bool BinaryFile::CLOSE() {
    if (HANDLE < 0) return false;
    // The buffer state is cleared and HANDLE set to -1 even when the close reports an error, so
    // the object can be opened again.
    POSITION = 0;
    COUNT = 0;
    BUFFER.clear();
    os::file_close(HANDLE);
    ERROR = os::file_error();
    HANDLE = -1;
    return ERROR == 0;
}

bool BinaryFile::SEEK(int64_t offset, int origin) {
    const int64_t at = os::file_seek(HANDLE, offset, origin);
    ERROR = os::file_error();
    // A failed seek keeps the old POSITION, while COUNT and BUFFER are dropped in every case.
    if (at >= 0) POSITION = at;
    COUNT = 0;
    BUFFER.clear();
    return ERROR == 0;
}

bool BinaryFile::READ(int64_t n) {
    // A negative n reads nothing. The buffer is cut to the bytes actually read, so with n = 10 and
    // 4 bytes left, COUNT is 4, POSITION grows by 4 and the result is false.
    std::string bytes(static_cast<size_t>(std::max<int64_t>(n, 0)), '\0');
    bytes.resize(os::file_read(HANDLE, bytes.data(), bytes.size()));
    ERROR = os::file_error();
    COUNT = static_cast<int64_t>(bytes.size());
    POSITION += COUNT;
    BUFFER = std::move(bytes);
    return COUNT == n;
}

bool BinaryFile::WRITE(std::string_view bytes) {
    // A partial write still advances POSITION by what was written, and BUFFER is cleared because
    // it no longer reflects the file.
    const size_t written = os::file_write(HANDLE, bytes);
    ERROR = os::file_error();
    COUNT = static_cast<int64_t>(written);
    POSITION += COUNT;
    BUFFER.clear();
    return written == bytes.size() && ERROR == 0;
}

bool BinaryFile::ERASE() {
    // Closing first lets the removal reach a file this object holds, and a file that is already
    // missing counts as erased.
    if (HANDLE >= 0) CLOSE();
    if (!exists(FILENAME)) return true;
    std::error_code ec;
    fs::remove(os::to_host(FILENAME), ec);
    // A failed removal records its DOS error code, but the result is judged by checking the disk
    // again, not by ec.
    ERROR = ec ? os::dos_error(ec.value()) : 0;
    return !exists(FILENAME);
}

// POSITION and COUNT are converted to double, and an unknown name gives a default Value.
Value BinaryFile::slot(std::string_view name) const {
    const std::string n = text::upper(name);
    if (n == "FILENAME") return Value(FILENAME);
    if (n == "HANDLE") return Value(HANDLE);
    if (n == "ERROR") return Value(ERROR);
    if (n == "POSITION") return Value(static_cast<double>(POSITION));
    if (n == "COUNT") return Value(static_cast<double>(COUNT));
    if (n == "BUFFER") return Value(BUFFER);
    return Value();
}

// Values of the wrong type fall back to defaults: HANDLE to -1, ERROR and the counters to 0.
// Setting HANDLE opens or closes nothing.
bool BinaryFile::set_slot(std::string_view name, const Value& value) {
    const std::string n = text::upper(name);
    if (n == "FILENAME")
        FILENAME = value.text_or();
    else if (n == "HANDLE")
        HANDLE = static_cast<int>(value.num_or(-1));
    else if (n == "ERROR")
        ERROR = static_cast<int>(value.num_or(0));
    else if (n == "POSITION")
        POSITION = static_cast<int64_t>(value.num_or(0));
    else if (n == "COUNT")
        COUNT = static_cast<int64_t>(value.num_or(0));
    else if (n == "BUFFER")
        BUFFER = value.text_or();
    else
        return false;
    return true;
}

// --- text files ---

bool READTEXTFILE(std::string_view file, const TextLineAction& each, bool report,
                  std::string_view delimiter) {
    // When the open fails, the DOS error is described in an alert only if report is set.
    const int handle = os::file_open(file, os::kOpenRead);
    if (handle < 0) {
        const int error = os::file_error();
        if (report)
            startup::alert("Brak dostępu do zbioru " + std::string(file) + ";" + startup::ERRDOSDESC(error));
        return false;
    }
    int number = 0;
    for (;;) {
        // Lines are split at LF only, and the CR of a CR LF ending is removed below, so both
        // endings give the same text.
        const startup::LineRead read = startup::BFREADLINE(handle, kMaxLine, "\n");
        if (!read.line) break;
        std::string_view line = *read.line;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view trimmed = text::alltrim(line);
        bool stop = false;
        // A comment line passes its untrimmed text with number 0 and does not advance the running
        // number.
        if (!trimmed.empty() && trimmed[0] == ';') {
            stop = each(Value(std::string(line)), 0);
        } else {
            std::vector<Value> fields;
            // A blank line still reaches the callback, as an empty array that takes the next
            // number.
            if (!trimmed.empty()) {
                startup::Fields parts = startup::split_fields(line, delimiter);
                // A delimiter that ends the line opens no further field.
                if (parts.size() > 1 && text::rtrim(line).ends_with(delimiter)) parts.pop_back();
                for (auto& p : parts) fields.emplace_back(std::move(p));
            }
            // The counter is incremented before use, so the first data line is number 1.
            stop = each(Value::make_array(std::move(fields)), ++number);
        }
        if (stop) break;
    }
    // The result is true once the file was opened, even when the callback stopped early.
    os::file_close(handle);
    return true;
}

// --- file names ---

std::string EXTENSION(std::string_view name, std::string_view extension) {
    // Only a backslash separates directories, and only the last four characters of the base name
    // are searched for a point. "A.BCDEF" therefore becomes "A.BCDEF.DBF", and "KAT  " becomes
    // "KAT.DBF  " because trailing blanks are put back after the extension.
    const std::string_view trimmed = text::rtrim(name);
    const size_t slash = trimmed.rfind('\\');
    const std::string_view base = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    const std::string_view tail = base.size() > 4 ? base.substr(base.size() - 4) : base;
    if (tail.find('.') != std::string_view::npos) return std::string(name);
    return std::string(trimmed) + "." + std::string(extension) + std::string(name.substr(trimmed.size()));
}

bool IS_FILE(std::string_view name, std::string_view extension) {
    return exists(text::rtrim(EXTENSION(name, extension)));
}

std::string CHKGENFNAME(const Value& name, const Value& replacement) {
    // A non-text or empty name gives "", and a missing replacement defaults to "_".
    if (!name.is_text() || name.text().empty()) return "";
    const std::string with = replacement.is_text() && !replacement.text().empty() ? replacement.text() : "_";
    std::string out = name.text();
    for (char& c : out)
        if (std::string_view("*?/\\:\"<>|").find(c) != std::string_view::npos) c = with[0];
    return out;
}

// The checks run in order: empty, wildcards, then a creation probe, which is made only for a
// missing file, so an existing file counts as creatable.
bool CAN_CREATE(std::string_view name, bool report) {
    const std::string trimmed(text::alltrim(name));
    std::string message;
    if (trimmed.empty()) {
        message = "Nazwa zbioru nie może być pusta";
    } else if (has_wildcard(trimmed)) {
        message = "Nazwa zbioru;" + trimmed + ";nie może zawierać znaków;" + kWildcards;
    } else if (!exists(trimmed) && os::probe_create(trimmed) != 0) {
        message = "Utworzenie zbioru;" + trimmed + ";nie jest możliwe!!!";
    }
    if (message.empty()) return true;
    if (report) startup::alert(message);
    return false;
}

bool CAN_OPEN(const Value& n) {
    // A non-number or non-positive n asks for 0 handles, and any request above one million is
    // capped at that.
    const int wanted = n.is_number() && n.num() > 0 ? static_cast<int>(std::min(n.num(), 1e6)) : 0;
    return os::count_openable(wanted) == wanted;
}

int FILES() {
    return os::count_openable(255);
}

// Text keeps its length as blanks, so an emptied field keeps its width; other types give 0, an
// empty Date, false, or a default Value.
Value PUSTE(const Value& value) {
    switch (value.type()) {
        case Type::Text:
            return Value(std::string(value.text().size(), ' '));
        case Type::Number:
            return Value(0);
        case Type::Date:
            return Value(Date());
        case Type::Logical:
            return Value(false);
        default:
            return Value();
    }
}

int check_file_name(std::string& name, std::string_view extension, bool allow_empty, int mode) {
    const std::string_view trimmed = text::alltrim(name);
    // Codes 1 and 2 are returned before name is changed, so the name stays as typed.
    if (trimmed.empty()) return allow_empty ? 0 : 1;
    if (has_wildcard(trimmed)) return 2;
    const size_t width = name.size();
    name = EXTENSION(std::string(text::rtrim(name)), extension);
    // The extended name is padded back to the original width, and a longer one is kept whole: "KAT
    // " (8 characters) becomes "KAT.DBF ".
    if (name.size() < width) name.resize(width, ' ');
    const std::string file(text::alltrim(name));
    // An existing file passes every mode.
    if (mode == 0 || exists(file)) return 0;
    if (mode == 2) return 4;
    // With mode 3 the probe keeps the file it makes. Any mode other than 0 to 3 passes at the
    // final return.
    if (mode == 1 || mode == 3) return os::probe_create(file, mode == 3) == 0 ? 0 : 3;
    return 0;
}

// --- voivodeships ---

const std::vector<std::string>& GETWOJ() {
    // The list is built once, on the first call, and the returned reference stays valid after
    // that.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto& w : kVoivodeships) v.push_back(fitted(w.name, kWojWidth));
        return v;
    }();
    return names;
}

const std::vector<std::string>& GETWOJR() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> v;
        for (const auto& w : kVoivodeships) v.emplace_back(w.code);
        return v;
    }();
    return codes;
}

std::string JAKIEWOJ(std::string_view x) {
    const auto& names = GETWOJ();
    const auto& codes = GETWOJR();
    const bool is_code = x.size() == 1;
    // A single character is searched as a code and anything else as a name fitted to at least 20.
    // The comparison is exact, so a name longer than 20 keeps its length and cannot match.
    const std::string key = is_code ? std::string(x) : fitted(x, std::max(x.size(), kWojWidth));
    const auto& from = is_code ? codes : names;
    const auto at = std::find(from.begin(), from.end(), key);
    if (at == from.end()) return "";
    const size_t i = static_cast<size_t>(at - from.begin());
    return is_code ? names[i] : codes[i];
}

// --- by name ---

namespace {

// A non-text argument gives the fallback, which supplies the default extension and delimiter for
// the registered functions.
std::string text_or(const Value& v, std::string_view fallback) {
    return v.is_text() ? v.text() : std::string(fallback);
}

}  // namespace

void register_file_utility_functions() {
    // Each call hands out a new, closed BinaryFile by object reference.
    registry().add("FILENEW", [](Args) { return Value(ObjectRef(std::make_shared<BinaryFile>())); });
    registry().add("FREADLINE", startup::read_line_by_name);
    registry().add("READTEXTFILE", [](Args a) {
        const Value block = arg(a, 1);
        // Without a code block nothing is read and false is returned.
        if (!block.is_block()) return Value(false);
        return Value(READTEXTFILE(
            arg(a, 0).text_or(),
            [&](const Value& line, int number) {
                std::vector<Value> args{line, Value(number)};
                // The block receives the line value and its number, and a result that is not
                // logical counts as false, so reading continues.
                return block.block()->call(Args(args)).logical_or(false);
            },
            arg(a, 2).logical_or(false), text_or(arg(a, 3), ",")));
    });
    registry().add(
        "EXTENSION",
        [](Args a) {
            const std::string out = EXTENSION(arg(a, 0).text_or(), text_or(arg(a, 1), "DBF"));
            // The extended name is also written back into the first argument slot.
            if (!a.empty()) a[0] = Value(out);
            return Value(out);
        },
        Trust::User);
    registry().add("IS_FILE",
                   [](Args a) { return Value(IS_FILE(arg(a, 0).text_or(), text_or(arg(a, 1), "DBF"))); });
    register_function("CHKGENFNAME", &CHKGENFNAME, Trust::User);
    register_function("CAN_CREATE", &CAN_CREATE);
    register_function("CAN_OPEN", &CAN_OPEN);
    register_function("FILES", &FILES);
    register_function("PUSTE", &PUSTE, Trust::User);
    register_function("GETWOJ", &GETWOJ, Trust::User);
    register_function("GETWOJR", &GETWOJR, Trust::User);
    register_function("JAKIEWOJ", &JAKIEWOJ, Trust::User);
}

}  // namespace vk::tables
