/*
 * Reads an INI file whole into a list of elements in file order, and answers lookups and changes
 * against that list. Section elements hold their key/value entries, and comment lines are kept as
 * they are. OPENFILE must come first: it drops any earlier handle, empties the list and runs
 * read(). GETVALUE and the numbered accessors read the list, and SETVALUE changes it. Only CLOSE
 * in a write mode recreates the file from the list. send and the registered INIFILE and INI_SEND
 * functions give scripts the same methods by name.
 */
#include "bank/ini_class.h"

#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/os/file_handles.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "startup/alert_by_name.h"

namespace vk::bank {

namespace {

// Bytes asked for per read while the whole file is gathered into memory.
constexpr size_t kBlock = 64000;
// Longest line kept; a longer one is cut into pieces of this length, and each piece is read as its
// own line.
constexpr size_t kLongestLine = 254;

// Blanks and TABs off both ends: the writer indents entries with a TAB.
std::string_view trimmed_line(std::string_view s) {
    // An all-blank line gives an empty view, which read() then drops as neither section, comment
    // nor entry.
    const size_t from = s.find_first_not_of(" \t");
    if (from == std::string_view::npos) return {};
    return s.substr(from, s.find_last_not_of(" \t") - from + 1);
}

}  // namespace

std::string ini_text(const Value& value) {
    if (value.is_text()) return value.text();
    if (value.is_number()) {
        const int decimals = value.number_info().decimals;
        std::string s = text::str(value.num(), 10, decimals);
        // Too wide for its ten places: the number whole rather than a row of stars.
        if (s.find('*') != std::string::npos) s = text::format_fixed(value.num(), decimals);
        return s;
    }
    // Dates and logicals follow; any other kind of value gives an empty text.
    if (value.is_date()) return text::dtoc(value.date());
    if (value.is_logical()) return value.logical() ? "T" : "F";
    return {};
}

// Closes without writing: changes made by SETVALUE reach the file only through CLOSE.
IniFile::~IniFile() {
    if (HANDLE >= 0) os::file_close(HANDLE);
}

bool IniFile::OPENFILE(std::string_view name, int mode) {
    // Reopening drops any earlier handle and every element still unwritten.
    if (HANDLE >= 0) os::file_close(HANDLE);
    HANDLE = -1;
    elements_.clear();
    NAME = std::string(name);
    WRITE = mode;
    if (mode == kCreate) {
        HANDLE = os::file_create(name);
    } else {
        // kReadWrite falls back to creating a missing file; kRead fails on one, leaving HANDLE at
        // -1 and ERROR set.
        HANDLE = os::file_open(name, mode == kRead ? os::kOpenRead : os::kOpenReadWrite);
        if (HANDLE < 0 && mode != kRead) HANDLE = os::file_create(name);
    }
    // ERROR is cleared on success, so it tells only about this open.
    ERROR = HANDLE < 0 ? os::file_error() : 0;
    if (HANDLE < 0) return false;
    // A file just created is empty, so read() finds no lines and the list stays empty.
    read();
    return true;
}

void IniFile::read() {
    std::string data;
    std::string block(kBlock, '\0');
    // Appends block after block until a read gives 0 bytes.
    for (size_t n; (n = os::file_read(HANDLE, block.data(), kBlock)) > 0;) data.append(block, 0, n);

    std::vector<std::string> lines;
    for (size_t at = 0; at < data.size();) {
        // Splits on LF and drops a CR before it, so CRLF and LF files read alike. A last line with
        // no newline still counts, and a final newline adds no empty line.
        size_t end = data.find('\n', at);
        if (end == std::string::npos) end = data.size();
        std::string_view line(data.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // A longer line goes on in the next one.
        do {
            // A 600-character line becomes pieces of 254, 254 and 92; an empty line still gives
            // one empty piece.
            lines.emplace_back(line.substr(0, kLongestLine));
            line.remove_prefix(std::min(line.size(), kLongestLine));
        } while (!line.empty());
        at = end + 1;
    }

    // The progress window "Odczyt pliku" counts the lines (redrawn when its percentage moves); the screen under
    // it comes back at the end.
    const term::Region under = term::save_region(0, 0, term::max_row(), term::max_col());
    const size_t total = lines.size();
    int section = -1;  // entries after a comment line still belong to the section before it
    for (size_t i = 0; i < lines.size(); ++i) {
        // Redraws on the first and last line and whenever the whole percentage changes: with 1000
        // lines that is every tenth line.
        if (i == 0 || i + 1 == total || (i + 1) * 100 / total != i * 100 / total)
            call_if_registered("ODOMETER1", Value("Odczyt pliku"), Value(NAME), Value(static_cast<double>(total)),
                               Value(static_cast<double>(i + 1)));
        const std::string_view line = trimmed_line(lines[i]);
        // A header needs both brackets after trimming; its name is the text between them, not
        // trimmed inside.
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            elements_.push_back({2, std::string(line.substr(1, line.size() - 2)), {}});
            section = static_cast<int>(elements_.size()) - 1;
        } else if (!line.empty() && line.front() == ';') {
            // A comment keeps its whole trimmed text and is written back as that line.
            elements_.push_back({1, std::string(line), {}});
        } else if (const size_t eq = line.find('='); eq != std::string_view::npos) {
            // An entry before any section header is reported with its line number and dropped.
            if (section < 0) {
                startup::alert("Błędna struktura pliku ini " + NAME + "." + ";Brak elementu \"sekcja\";linia " +
                               std::to_string(i + 1) + " :" + std::string(line));
                continue;
            }
            // The key is right-trimmed and the value left-trimmed around the first '='. A repeated
            // key is kept twice, and GETVALUE finds the first one.
            elements_[static_cast<size_t>(section)].entries.emplace_back(
                std::string(text::rtrim(line.substr(0, eq))), std::string(text::ltrim(line.substr(eq + 1))));
        }
    }
    term::restore_region(under);
}

Value IniFile::GETVALUE(std::string_view section, std::string_view key, const Value& fallback) const {
    for (const Element& e : elements_) {
        // Comment elements are passed over; with a section name found twice, the first section
        // holding the key wins.
        if (e.kind != 2 || e.name != section) continue;
        for (const auto& [k, v] : e.entries)
            if (k == key) return Value(v);
    }
    // The fallback comes back as given, not turned into text.
    return fallback;
}

Value IniFile::SETVALUE(std::string_view section, std::string_view key, const Value& value) {
    // Answers NIL and changes nothing when the file is closed or was opened with kRead.
    if (HANDLE < 0 || WRITE == kRead) return {};
    Element* target = nullptr;
    for (Element& e : elements_)
        if (e.kind == 2 && e.name == section) {
            target = &e;
            break;
        }
    // A missing section is appended after every existing element.
    if (!target) target = &elements_.emplace_back(Element{2, std::string(section), {}});
    // The file keeps the ini_text form, while the caller gets the value itself back.
    const std::string text = ini_text(value);
    for (auto& [k, v] : target->entries)
        if (k == key) {
            v = text;
            return value;
        }
    target->entries.emplace_back(std::string(key), text);
    return value;
}

bool IniFile::CLOSE() {
    if (HANDLE < 0) return false;
    bool ok = true;
    if (WRITE != kRead) {
        std::string out;
        for (const Element& e : elements_) {
            if (e.kind == 2) {
                // Each section goes out after an empty line, with its entries indented by a TAB
                // and " = " between key and value.
                out += "\r\n[" + e.name + "]\r\n";
                for (const auto& [k, v] : e.entries) out += "\t" + k + " = " + v + "\r\n";
            } else {
                out += e.name + "\r\n";
            }
        }
        // Emptied and written anew.
        os::file_close(HANDLE);
        // Recreating empties the file before the whole text is written; a failed create or short
        // write makes the result false.
        HANDLE = os::file_create(NAME);
        ok = HANDLE >= 0 && os::file_write(HANDLE, out) == out.size();
        if (HANDLE < 0) ERROR = os::file_error();
    }
    if (HANDLE >= 0) os::file_close(HANDLE);
    HANDLE = -1;
    // The elements are emptied even when writing failed, so nothing is left to write a second
    // time.
    elements_.clear();
    return ok;
}

std::string IniFile::SECNAME(int n) const {
    // Numbering runs over every element, comment lines included; a comment's name is its text and
    // it has no entries.
    return n >= 1 && n <= SECTIONS() ? elements_[static_cast<size_t>(n - 1)].name : std::string();
}

int IniFile::PARAMS(int n) const {
    return n >= 1 && n <= SECTIONS() ? static_cast<int>(elements_[static_cast<size_t>(n - 1)].entries.size()) : 0;
}

std::string IniFile::PARNAM(int n, int m) const {
    // PARAMS checks n as well, so an out-of-range n gives an empty text for any m.
    return m >= 1 && m <= PARAMS(n) ? elements_[static_cast<size_t>(n - 1)].entries[static_cast<size_t>(m - 1)].first
                                    : std::string();
}

std::string IniFile::PARVALUE(int n, int m) const {
    return m >= 1 && m <= PARAMS(n) ? elements_[static_cast<size_t>(n - 1)].entries[static_cast<size_t>(m - 1)].second
                                    : std::string();
}

Value IniFile::send(std::string_view method, Args a) {
    // Method names match regardless of case; arguments are taken by position.
    const std::string m = text::upper(method);
    const auto n = [&](size_t i) { return int_of(arg(a, i)); };
    const auto t = [&](size_t i) { return arg(a, i).text_or(); };
    if (m == "OPENFILE") return Value(OPENFILE(t(0), n(1)));
    if (m == "GETVALUE") return GETVALUE(t(0), t(1), arg(a, 2));
    if (m == "SETVALUE") return SETVALUE(t(0), t(1), arg(a, 2));
    if (m == "CLOSE") return Value(CLOSE());
    if (m == "ISOPEN") return Value(ISOPEN());
    if (m == "SECTIONS") return Value(SECTIONS());
    if (m == "SECNAME") return Value(SECNAME(n(0)));
    if (m == "PARAMS") return Value(PARAMS(n(0)));
    if (m == "PARNAM") return Value(PARNAM(n(0), n(1)));
    if (m == "2") return Value(PARVALUE(n(0), n(1)));
    if (m == "NAME") return Value(NAME);
    if (m == "HANDLE") return Value(HANDLE);
    if (m == "WRITE") return Value(WRITE);
    if (m == "ERROR") return Value(ERROR);
    return {};
}

std::shared_ptr<IniFile> INIFILE(std::string_view name, int mode) {
    auto ini = std::make_shared<IniFile>();
    // The object comes back even when the open failed; ISOPEN and ERROR tell.
    ini->OPENFILE(name, mode);
    return ini;
}

void register_ini_class_functions() {
    registry().add("INIFILE", [](Args a) {
        return Value(ObjectRef(INIFILE(arg(a, 0).text_or(), int_of(arg(a, 1)))));
    });
    // INI_SEND(oIni, cMethod, ...): a method of the object.
    registry().add("INI_SEND", [](Args a) {
        const Value& o = arg(a, 0);
        // A first argument that is not an IniFile object gives NIL.
        auto* ini = o.is_object() ? dynamic_cast<IniFile*>(o.object().get()) : nullptr;
        if (!ini) return Value();
        // The arguments from the third on are passed to the method.
        return ini->send(arg(a, 1).text_or(), a.size() > 2 ? a.subspan(2) : Args{});
    });
}

}  // namespace vk::bank
