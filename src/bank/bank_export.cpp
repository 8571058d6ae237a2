/*
 * Opens, fills and registers transfer export files. OTWZBEL settles the target path, through a
 * dialog unless told not to, and refuses names that carry a directory or that output_refusal
 * rejects. It then creates the file, or opens an existing one at its end. ZAPLIN writes each line
 * converted to its code page and ended by CR LF, and write_export passes an ExportFile's header,
 * transfers, trailer and end bytes through it. run_writer keeps a fixed order: the standard of the
 * first row's payer bank, the refusal check, the layout, the file, the write, the close. ZAPLIN,
 * OTWZBEL, the text helpers and the writers are also bound by name in the call registry.
 */
#include "bank/bank_export.h"

#include <cmath>

#include "assets/asset_areas.h"
#include "bank/bank_standards.h"
#include "bank/form_export.h"
#include "bank/ini_class.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/os/clock.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "printing/file_dialogs.h"
#include "screen/dialog_form.h"
#include "startup/alert_by_name.h"
#include "startup/path_helpers.h"
#include "startup/windows.h"

namespace vk::bank {

namespace {

// Each occurrence of `from` becomes the whole `to`, so the text may grow: `a"b` with `""` gives
// `a""b`.
std::string replaced(std::string_view text, char from, std::string_view to) {
    std::string out;
    for (char c : text) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    return out;
}

// A name typed into the dialog names a file in the chosen directory only.
bool plain_name(std::string_view name) {
    // Any backslash, slash or colon would let the name point outside the chosen directory, as
    // "..\x" or "C:x" would.
    return name.find_first_of("\\/:") == std::string_view::npos;
}

}  // namespace

// cut("abc", 5) gives "abc"; cut("abcdef", 3) gives "abc".
std::string cut(std::string_view text, size_t n) {
    return std::string(text.substr(0, std::min(n, text.size())));
}

// A longer text loses its end: padr("abcdef", 3) gives "abc", and padr("ab", 4) gives "ab" with
// two blanks.
std::string padr(std::string_view text, size_t n) {
    std::string out(text.substr(0, std::min(n, text.size())));
    out.resize(n, ' ');
    return out;
}

std::string padl(std::string_view text, size_t n, char fill) {
    // A text at least n long keeps its first n characters, not its last, so padl("12345", 3, '0')
    // gives "123".
    if (text.size() >= n) return std::string(text.substr(0, n));
    return std::string(n - text.size(), fill) + std::string(text);
}

std::string zeros(long long number, size_t n) {
    // zeros(7, 3) gives "007".
    return padl(std::to_string(number), n, '0');
}

long long grosze(double amount) {
    // The product is rounded to the nearest grosz, not truncated. 19.99 * 100 comes out just under
    // 1999 in double arithmetic, and llround still gives 1999.
    return std::llround(amount * 100);
}

// ---- Lines and code pages

bool ZAPLIN(int handle, std::string_view line, int code_page) {
    std::string out(line);
    // Code page 0 writes the line as built. Otherwise CPXCHANGE converts it from code page 2 into
    // the target, and the value it fills in `added` is not used here.
    if (code_page != 0) {
        Value added;
        out = startup::CPXCHANGE(out, 2, code_page, added);
    }
    // The line end is added after the conversion, so it never passes through a code page table.
    out += "\r\n";
    // A short write counts as a failure, and the caller cannot tell how much of the line reached
    // the file.
    return os::file_write(handle, out) == out.size();
}

bool ZAPLZ(int handle, std::string_view line) {
    return ZAPLIN(handle, line, 4);
}

// ---- Text helpers

std::vector<std::string> DZIELKONTO(std::string_view account, std::string& country) {
    // Blanks go first, so the positions count only the account's own characters: "12 1020 ..." and
    // "121020..." split alike.
    const std::string a = BEZ(account, " ");
    // A start at or past the end gives an empty part, so a short account yields empty trailing
    // parts instead of std::out_of_range from substr.
    const auto part = [&](size_t from, size_t n) { return from < a.size() ? a.substr(from, n) : std::string(); };
    country = "PL";
    // The eight characters after the first two come first, so layouts take element [0] as the bank
    // number; the fifth part is always empty.
    return {part(2, 8), part(0, 2), part(10, 12), part(22, 4), ""};
}

std::string BEZ(std::string_view text, std::string_view chars) {
    // Every character of `chars` is dropped wherever it stands: BEZ("12 34-5", " -") gives
    // "12345". An empty `chars` leaves the text whole.
    std::string out;
    for (char c : text)
        if (chars.find(c) == std::string_view::npos) out += c;
    return out;
}

std::string USZY2(std::string_view text) {
    return replaced(text, '"', "\"\"");
}

std::string USZYKAS(std::string_view text, std::string_view replacement) {
    // With the default empty replacement the quotation marks are simply removed.
    return replaced(text, '"', replacement);
}

std::string USZYPRZEC(std::string_view text) {
    // Inside a quoted field `a,b` becomes `a","b`, so the comma now ends one quoted field and
    // opens the next.
    return replaced(text, ',', "\",\"");
}

std::string KASPRZEC(std::string_view text) {
    return BEZ(text, ",");
}

std::string TYTNETB(std::string_view text) {
    // Quotation marks are doubled before the commas are expanded; the other order would double the
    // marks that USZYPRZEC inserts.
    return USZYPRZEC(USZY2(text));
}

std::string TYTNETA(std::string_view text, std::string_view replacement) {
    // The replacement goes in first, so any comma it brings is removed by KASPRZEC as well.
    return KASPRZEC(USZYKAS(text, replacement));
}

// Each field becomes text: a number as its rounded whole (12.50 as "13"), a date through dtoc, a
// logical as "1" or "0". Its byte codes are summed and weighted 2, 4, 8 and so on by position. For
// {1, "AB"} the sum is 49·2 + (65+66)·4 = 622.
double CKONTMI(const std::vector<Value>& fields) {
    double total = 0;
    double weight = 1;
    for (const Value& f : fields) {
        weight *= 2;
        std::string text;
        if (f.is_number())
            text = std::to_string(static_cast<long long>(std::llround(f.num())));
        else if (f.is_date())
            text = text::dtoc(f.date());
        else if (f.is_logical())
            text = f.logical() ? "1" : "0";
        else
            text = f.text_or();
        double codes = 0;
        for (unsigned char c : text) codes += c;
        // Once the running sum passes ten digits it is divided by ten, with the fraction kept
        // until the final floor: 12345678901 becomes 1234567890.1.
        total += codes * weight;
        while (total > 9999999999.0) total /= 10;
    }
    return std::floor(total);
}

std::vector<std::string> wrap_words(std::string_view text, size_t width, size_t lines) {
    std::vector<std::string> out;
    // A width of 0 stops at once; without that check the hard cut below would remove nothing and
    // the loop would never end.
    while (!text.empty() && out.size() < lines && width > 0) {
        if (text.size() <= width) {
            // The rest fits, so it is the last line. Text beyond `lines` lines is dropped.
            out.emplace_back(text::rtrim(text));
            break;
        }
        // Looking at width+1 characters lets a blank just after a full line serve as the break:
        // "abc def" at width 3 gives "abc", then "def".
        size_t cut = text.substr(0, width + 1).rfind(' ');
        // A blank at position 0 would give an empty line, so it is treated as no blank and the
        // line is cut hard at the width.
        const bool at_blank = cut != std::string_view::npos && cut > 0;
        if (!at_blank) cut = width;
        out.emplace_back(text::rtrim(text.substr(0, cut)));
        // The blank at a break is consumed. A hard cut consumes nothing, so the word continues on
        // the next line.
        text.remove_prefix(at_blank ? cut + 1 : cut);
    }
    return out;
}

// ---- The file

std::string default_export_name() {
    // Example: 14 March, 32747 seconds into the day (09:05:47), gives "C", "14", "09", "05", "4",
    // that is "C1409054", eight characters.
    const os::LocalTime now = os::local_time();
    const int s = static_cast<int>(now.seconds);
    const auto two = [](int n) { return zeros(n, 2); };
    return std::string(1, static_cast<char>('A' + now.date.month() - 1)) + two(now.date.day()) + two(s / 3600) +
           two(s / 60 % 60) + std::to_string(s % 60 / 10);
}

bool OTWZBEL(int& handle, std::string& name, std::string_view ext, std::string_view dir, bool ask_ext,
             bool append, bool dialog) {
    // Set first, so every false return leaves `handle` negative.
    handle = -1;
    // The held values are padded to the entry widths 30, 15 and 3 and trimmed again after the
    // form. An empty name is replaced by the proposed one.
    auto held_dir = screen::held_value(Value(padr(dir, 30)));
    auto held_name = screen::held_value(Value(padr(name.empty() ? default_export_name() : name, 15)));
    auto held_ext = screen::held_value(Value(padr(ext, 3)));
    if (dialog) {
        screen::DialogForm form;
        // The directory gets its trailing "\\" and must take a file.
        form.entry(0, 0, "Podaj nośnik i ścieżkę:", held_dir, "@!", {}, [](const screen::GetRef& g) {
            const std::string edited = assets::field_value(g->self()).text_or();
            std::string path = startup::PATHSLASH(edited);
            // PATHSLASH may return fewer characters than the blank-padded entry, so it is padded
            // back to keep the entry's width.
            if (path.size() < edited.size()) path.resize(edited.size(), ' ');
            assets::put_field_value(g->self(), Value(path));
            const std::string dir(text::rtrim(path));
            // The short-circuit runs refuse only when the directory cannot be accessed.
            return startup::PATHACCESIBLE(dir) || assets::refuse("Brak dostępu do katalogu: " + dir);
        });
        form.entry(1, 0, "Podaj nazwę zbioru:    ", held_name, "@!", {}, [](const screen::GetRef& g) {
            const std::string n(text::alltrim(assets::field_value(g->self()).text_or()));
            if (n.empty()) return assets::refuse("Nazwa zbioru musi być wypełniona.");
            return plain_name(n) || assets::refuse("Niedozwolony znak w nazwie zbioru.");
        });
        if (ask_ext)
            form.entry(1, 40, ".", held_ext, "@!", {}, [](const screen::GetRef& g) {
                // The extension may stay empty; only the characters that name a directory are
                // refused.
                return plain_name(assets::field_value(g->self()).text_or()) ||
                       assets::refuse("Niedozwolony znak w nazwie zbioru.");
            });
        form.buttons(3, 8, 28);
        // On Esc or cancel, `name` keeps what the caller gave.
        if (!form.run("Adres zbioru tekstowego ")) return false;
    }
    // The directory goes through PATHSLASH again because without the dialog the entry check never
    // ran.
    const std::string d = startup::PATHSLASH(held_dir->text_or());
    const std::string n(text::alltrim(held_name->text_or()));
    const std::string e(text::alltrim(held_ext->text_or()));
    // The dialog refuses them; a caller's name or extension is held to the same rule.
    if (n.empty() || !plain_name(n) || !plain_name(e)) return false;
    // Example: "C:\EXP\" + "C1409054" + "." + "PLI". An empty extension leaves the name ending in
    // ".".
    name = d + n + "." + e;
    // A transfer file never goes over a file of the installation (a table, the drive map ...); the folder offered
    // for it is an output place.
    if (const std::string refusal = printing::output_refusal(name, std::string(dir)); !refusal.empty()) {
        startup::alert(refusal);
        return false;
    }

    if (std::filesystem::exists(os::to_host(name))) {
        std::vector<std::string> buttons{"Kasowanie", "Rezygnacja"};
        if (append) buttons.push_back("Dopisanie");
        // alert returns the chosen button's 1-based position: 1 "Kasowanie", 2 "Rezygnacja", 3
        // "Dopisanie", the last offered only with `append`.
        const int choice = startup::alert("Zbiór " + name + " istnieje", buttons);
        if (choice == 3) {
            handle = os::file_open(name, os::kOpenReadWrite);
            // Seeking to the end (origin 2) makes the new lines follow the old ones. If the seek
            // fails, the file is closed again.
            if (handle >= 0 && os::file_seek(handle, 0, 2) >= 0) return true;
            if (handle >= 0) os::file_close(handle);
            handle = -1;
            startup::alert("Nie można utworzyć zbioru " + name);
            return false;
        }
        // Only "Kasowanie" falls through to file_create on the existing name; any other answer,
        // Esc included, gives up.
        if (choice != 1) return false;
    }
    handle = os::file_create(name);
    if (handle < 0) {
        startup::alert("Nie można utworzyć zbioru " + name);
        return false;
    }
    return true;
}

bool write_export(int handle, const ExportFile& file, int& count, std::string_view path) {
    const auto lines = [&](const std::vector<ExportLine>& ls) {
        for (const ExportLine& l : ls)
            if (!ZAPLIN(handle, l.text, l.code_page)) return false;
        return true;
    };
    // The header is copied so that appending the file name leaves the caller's layout unchanged.
    std::vector<ExportLine> header = file.header;
    // With no backslash, find_last_of gives npos and npos + 1 wraps to 0, so the whole path is
    // appended. "C:\EXP\A.PLA" appends "A.PLA".
    if (file.name_line >= 0 && static_cast<size_t>(file.name_line) < header.size())
        header[static_cast<size_t>(file.name_line)].text += path.substr(path.find_last_of("\\") + 1);
    if (!lines(header)) return false;
    for (const auto& t : file.transfers) {
        if (!lines(t)) return false;
        // The count rises only after every line of a transfer is written, so after a failure it
        // holds the transfers written whole.
        ++count;
    }
    if (!lines(file.trailer)) return false;
    // The end bytes go out raw, with no code page and no CR LF. Empty end bytes write nothing and
    // count as success.
    return os::file_write(handle, file.end_bytes) == file.end_bytes.size();
}

namespace {

// WRITER(aRows, @nCount): the rows of one payer account in the standard of their bank.
Value run_writer(std::string_view writer, Args a) {
    const TransferRows rows = rows_from_value(arg(a, 0));
    if (rows.empty()) return Value(false);
    // The bank is the first six characters of the first row's payer account, or all of a shorter
    // one.
    const std::string bank = rows.front().payer_account.substr(0, 6);
    const BankStandard* standard = standard_of_bank(bank);
    // When the bank's own standard names another writer, the options come instead from the first
    // standard that uses this writer.
    if (!standard || standard->writer != writer) {
        standard = nullptr;
        for (const BankStandard& s : bank_standards())
            if (s.writer == writer) {
                standard = &s;
                break;
            }
    }
    // A writer of no standard (PRZELHC) writes with no options.
    static constexpr BankStandard kNoStandard{};
    if (!standard) standard = &kNoStandard;
    // An account or an amount the bank would not get as given stops the export before the file is asked for.
    if (const std::string refusal = export_refusal(writer, *standard, rows); !refusal.empty()) {
        startup::alert(refusal);
        return Value(false);
    }
    ExportFile file;
    // A writer without a layout returns false before any dialog opens.
    if (!export_layout(writer, *standard, rows, file)) return Value(false);
    int handle = -1;
    std::string name = file.default_name;
    // The dialog opens in the bank's directory from ABANKPATHSCAN, or in an empty one when there
    // is none. It always asks for the extension and offers "Dopisanie" as the layout allows.
    if (!OTWZBEL(handle, name, file.extension, ABANKPATHSCAN(bank).value_or(""), true, file.append))
        return Value(false);
    int count = 0;
    const bool ok = write_export(handle, file, count, name);
    // The file is closed after a failed write as well.
    os::file_close(handle);
    // The count is added to the caller's second argument: 3 there and 2 transfers written give 5.
    if (a.size() > 1) a[1] = Value(int_of(a[1]) + count);
    return Value(ok);
}

}  // namespace

void register_bank_export_functions() {
    register_ini_class_functions();
    register_form_export_functions();
    // A missing handle argument gives -1, and a missing code page gives 0.
    registry().add("ZAPLIN", [](Args a) {
        return Value(ZAPLIN(int_of(arg(a, 0), -1), arg(a, 1).text_or(), int_of(arg(a, 2))));
    });
    registry().add("ZAPLZ", [](Args a) { return Value(ZAPLZ(int_of(arg(a, 0), -1), arg(a, 1).text_or())); });
    // The defaults match the header's: ask for the extension, no "Dopisanie", show the dialog. The
    // handle and the path go back into the first two arguments.
    registry().add("OTWZBEL", [](Args a) {
        int handle = -1;
        std::string name = arg(a, 1).text_or();
        const bool ok = OTWZBEL(handle, name, arg(a, 2).text_or(), arg(a, 3).text_or(),
                                arg(a, 4).logical_or(true), arg(a, 5).logical_or(false), arg(a, 6).logical_or(true));
        if (a.size() > 0) a[0] = Value(handle);
        if (a.size() > 1) a[1] = Value(name);
        return Value(ok);
    });
    registry().add("DZIELKONTO", [](Args a) {
        std::string country;
        const auto parts = DZIELKONTO(arg(a, 0).text_or(), country);
        if (a.size() > 1) a[1] = Value(country);
        Value out = Value::make_array();
        for (const std::string& p : parts) out.push(Value(p));
        return out;
    });
    registry().add("BEZ", [](Args a) { return Value(BEZ(arg(a, 0).text_or(), arg(a, 1).text_or())); });
    registry().add("USZY2", [](Args a) { return Value(USZY2(arg(a, 0).text_or())); });
    registry().add("USZYKAS", [](Args a) { return Value(USZYKAS(arg(a, 0).text_or(), arg(a, 1).text_or())); });
    registry().add("USZYPRZEC", [](Args a) { return Value(USZYPRZEC(arg(a, 0).text_or())); });
    registry().add("KASPRZEC", [](Args a) { return Value(KASPRZEC(arg(a, 0).text_or())); });
    registry().add("TYTNETB", [](Args a) { return Value(TYTNETB(arg(a, 0).text_or())); });
    registry().add("TYTNETA", [](Args a) { return Value(TYTNETA(arg(a, 0).text_or(), arg(a, 1).text_or())); });
    // An argument that is not an array sums no fields and gives 0.
    registry().add("CKONTMI", [](Args a) {
        const Value& f = arg(a, 0);
        return Value(CKONTMI(f.is_array() ? *f.array() : std::vector<Value>{}));
    });
    // PRZELHC belongs to no standard, so it is listed by hand; the other names come from the
    // standards.
    std::vector<std::string> writers{"PRZELHC"};
    for (const BankStandard& s : bank_standards()) writers.emplace_back(s.writer);
    for (const std::string& writer : writers) {
        // A name that several standards share is registered once, and a writer without a layout
        // here is not registered at all.
        if (!export_writer_built(writer) || registry().exists(writer)) continue;
        // The name is captured by value, since the lambda outlives this function.
        registry().add(writer, [writer](Args a) { return run_writer(writer, a); });
    }
}

}  // namespace vk::bank
