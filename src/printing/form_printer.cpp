/*
 * Prints forms kept as a set of files next to one another: a lines table ("{name.DBF", fields
 * LINIA and ZNAKI), a .mem file of parameters ("{name.mem") and an optional pictures table
 * ("[name.DBF" with "[name.NTX"). W_FORM declares the parameters, prepares a printer job only when
 * output goes to the printer itself, opens the lines, restores the parameters, opens the form's
 * own tables, calls W_FORM1 by name and runs WYDRFOR. WYDRFOR walks the lines, calling the report
 * callbacks WNAG and WLIN, with page breaks driven by the private LW. WNAGFR and WLINFR read the
 * shared FormRun from run(). W_FORM and GETDEFHEADER swap that FormRun out and restore it, so a
 * form printed from inside another form's callback leaves the outer run intact.
 */
#include "printing/form_printer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/mem/mem_file.h"
#include "platform/os/paths.h"
#include "platform/term/keys.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "platform/vars/variables.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/internal/esc_key.h"
#include "printing/internal/report_vars.h"
#include "printing/line_report.h"
#include "printing/pdf_writer.h"
#include "printing/printer_config.h"
#include "printing/printer_objects.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "tables/data_sets.h"

namespace vk::printing {
namespace {

// The lines table takes area 10 when it is free; the lines table (otherwise), the pictures table
// and the own tables search for free areas above it.
constexpr int kFormLinesArea = 10;
// Configuration slot held true while WYDRFOR prints straight to the printer.
constexpr int kPrintInProgress = 17;

// The form parameters a run declares; a form's .mem file restores only these and others of their families.
const char* const kParameters[] = {"F_ZMMAX", "F_ZM",    "F_PI",    "F_WI",    "F_KO",    "F_DR",   "F_ZB1",
                                   "F_ZB2",   "F_ZB3",   "F_ZB4",   "F_IND1",  "F_IND2",  "F_IND3", "F_IND4",
                                   "F_KREL1", "F_KREL2", "F_KREL3", "F_REL1",  "F_REL2",  "F_REL3", "P_USE",
                                   "F_MAR",   "F_WYS",   "F_LW",    "F_STRK",  "F_SZER",  "F_STR",  "FOPRN",
                                   "FOSER",   "FODSTR"};

// Wildcards make every F_ or FO name count, so restore_parameters takes, for example, "F_ANY" and
// "FOX" as well as the listed names.
bool is_form_parameter(std::string_view name) {
    return text::wildcard_match("F_*", name) || text::wildcard_match("FO*", name) ||
           text::wildcard_match("P_USE", name);
}

// What the running form needs between its callbacks.
struct FormRun {
    // Positioned values built by form_values from F_ZMMAX, F_ZM, F_PI, F_WI, F_KO and F_DR.
    std::vector<FormValue> values;
    // Length of the LINIA field; place_values cuts each line to it.
    int width = 0;
    int lines_area = 0;     // FORM_IN
    int pictures_area = 0;  // FORM_G, 0 when the form has no pictures
    int data_area = 0;      // where the values are evaluated
    // Read by WLINFR: "2" prints only the values on a blank line of the form's width, "3" prints
    // the template text without values, and any other value prints the template with values
    // placed.
    std::string mode = "1";
};

// A single FormRun shared by every callback; callers that nest replace it with std::exchange and
// move the saved one back before returning.
FormRun& run() {
    static FormRun r;
    return r;
}

// Name under which WYDRFOR starts the print document; NAMEFOR changes it.
std::string& form_document_name() {
    static std::string name = "Formularze";
    return name;
}

// A parameter kept as a number or as the text of one.
int num_param(std::string_view name, int fallback) {
    // A text of "  12 " gives 12. A blank text gives the fallback, while a non-numeric text such
    // as "abc" gives 0 through atoi.
    const Value v = vars().get(name);
    if (v.is_number()) return static_cast<int>(v.num());
    if (v.is_text()) {
        const std::string t(text::alltrim(v.text()));
        if (!t.empty()) return std::atoi(t.c_str());
    }
    return fallback;
}

std::string text_param(std::string_view name) { return vars().get(name).text_or(); }

// The error_code overload makes an unreadable path report false instead of throwing.
bool exists(const std::string& program_path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(os::to_host(program_path), ec);
}

// A form path split into its directory (with its separator) and name.
std::pair<std::string, std::string> split_path(const std::string& path) {
    // "C:FORMS\\FAKT" gives {"C:FORMS\\", "FAKT"}, and part(..., '{', ".DBF") then builds
    // "C:FORMS\\{FAKT.DBF".
    const size_t cut = path.find_last_of("\\/:");
    if (cut == std::string::npos) return {"", path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

std::string part(const std::string& file, char prefix, const std::string& extension) {
    const auto [dir, name] = split_path(file);
    return dir + prefix + name + extension;
}

// A table a form names itself stays under the current directory: no drive, no parent.
bool inside(const std::string& name) {
    // Any "..", even inside a name such as "A..B", is refused, as is any colon.
    return name.find(':') == std::string::npos && name.find("..") == std::string::npos;
}

// The parameters of the .mem file as privates of the current frame; false (nothing set) when the file is
// missing or damaged.
bool restore_parameters(const std::string& file) {
    // The whole file is read and decoded before any variable is set, so a decode problem leaves
    // every variable untouched.
    std::ifstream in(os::to_host(file), std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const mem::Decoded decoded = mem::decode(bytes);
    if (!decoded.problem.empty()) return false;
    for (const mem::Entry& e : decoded.entries) {
        if (!is_form_parameter(e.name)) continue;
        // An entry already visible, such as a private W_FORM declared, is overwritten in place;
        // only unknown names get a new private.
        if (!vars().find(e.name)) vars().declare_private(e.name);
        set_var(e.name, e.value);
    }
    return true;
}

// Splits a list of texts each followed by CHR(1).
std::vector<std::string> split_marked(const std::string& all) {
    // "A\x01B\x01" gives {"A", "B"}. "A\x01B" also gives {"A", "B"}, because an unmarked tail is
    // kept. An empty text gives no items.
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at = all.find('\x01'); at != std::string::npos; at = all.find('\x01', from)) {
        out.push_back(all.substr(from, at - from));
        from = at + 1;
    }
    if (from < all.size()) out.push_back(all.substr(from));
    return out;
}

// Item i of fixed-size items: with size 3, "  5 12" and i = 1 give " 12"; an index past the end
// gives "", and the last item may come back shorter than size.
std::string fixed_item(const std::string& all, size_t i, size_t size) {
    return i * size < all.size() ? all.substr(i * size, size) : std::string();
}

// A user text evaluated in the current area; no value when it does not compile at user trust or fails.
std::optional<Value> evaluate_text(const std::string& text) {
    // User-trust compilation and protected evaluation turn both compile and run failures into no
    // value instead of an error.
    const expr::CompileResult compiled = expr::compile(text, Trust::User);
    if (!compiled) return std::nullopt;
    expr::Outcome outcome = expr::eval_protected(compiled.code);
    if (!outcome) return std::nullopt;
    return std::move(outcome.value);
}

// A non-blank picture is itself an expression; when it does not yield text, its raw text is used
// as the picture.
std::string value_text(const FormValue& v) {
    std::string picture = v.picture;
    if (!text::alltrim(picture).empty()) {
        const std::optional<Value> p = evaluate_text(picture);
        if (p && p->is_text()) picture = p->text();
    }
    if (text::alltrim(v.expression).empty()) return "";
    const std::optional<Value> value = evaluate_text(v.expression);
    // A blank expression gives "" without evaluation. An expression that fails has its own text
    // formatted by the picture instead of a value.
    return text::transform(value ? *value : Value(v.expression), picture);
}

// The form lines open in a free area from area 10 on, with the alias FORM_IN; 0 when the file is missing.
int open_lines(const std::string& form) {
    const std::string file = part(form, '{', ".DBF");
    if (!exists(file)) return 0;
    // The lines table takes area 10 when it is free, otherwise the first free area from 11.
    // AreaScope restores the selected area when the function returns.
    const int area = dbf::used(kFormLinesArea) ? dbf::first_free(kFormLinesArea + 1) : kFormLinesArea;
    if (!area) return 0;
    dbf::AreaScope scope(area);
    dbf::OpenOptions options;
    options.alias = "FORM_IN";
    return dbf::use(file, options) ? area : 0;
}

// A table without a LINIA field gives width 0, and place_values then leaves lines uncut.
int form_width(int area) {
    dbf::AreaScope scope(area);
    const int pos = dbf::field_pos("LINIA");
    return pos ? dbf::field(pos).len : 0;
}

int line_count(int area) {
    dbf::AreaScope scope(area);
    return static_cast<int>(dbf::lastrec());
}

// The area is zeroed, so a second call or a call on an unopened area does nothing.
void close_area(int& area) {
    if (area) dbf::close(area);
    area = 0;
}

// The pictures table of the form, when it exists.
int open_pictures(const std::string& form) {
    const std::string file = part(form, '[', ".DBF");
    if (!exists(file)) return 0;
    // Searched from area 11 regardless of where the lines table went; the index is added only when
    // its file exists.
    const int area = dbf::first_free(kFormLinesArea + 1);
    if (!area) return 0;
    dbf::AreaScope scope(area);
    dbf::OpenOptions options;
    options.alias = "FORM_G";
    if (!dbf::use(file, options)) return 0;
    const std::string index = part(form, '[', ".NTX");
    if (exists(index)) dbf::add_index(index);
    return area;
}

Value picture_field(std::string_view name) { return dbf::get(name); }

// Registers the pictures with the printer object (those under the text drawn first).
void register_pictures() {
    const FormRun& r = run();
    // The local printer object is preferred to the configured one. Nothing is registered without a
    // pictures table or a printer.
    const PrinterRef p = local_printer() ? local_printer() : config_printer();
    if (!r.pictures_area || !p) return;
    dbf::AreaScope scope(r.pictures_area);
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
        p->SetImage(std::string(text::alltrim(picture_field("PATHF").text_or())), picture_field("LEFT").num_or(0),
                    picture_field("TOP").num_or(0), picture_field("WIDTH_CH").num_or(0),
                    picture_field("HEIGHT_CH").num_or(0), picture_field("UNDER_TXT").logical_or(false));
    }
}

// The form's own data tables: opened from the caller's area on in free areas, related and positioned on the key.
struct OwnTables {
    // Areas opened so far, kept even on failure so W_FORM can close them.
    std::vector<int> areas;
    bool failed = false;
};

// Tables F_ZB1..F_ZB4 with indexes F_IND1..F_IND4; blank names are skipped. Each table goes into
// the first free area from the selected one, which AreaScope keeps at the caller's area between
// tables.
OwnTables open_own_tables(const Value& key) {
    OwnTables own;
    for (int i = 1; i <= 4; ++i) {
        const std::string table(text::alltrim(text_param("F_ZB" + std::to_string(i))));
        if (table.empty()) continue;
        const std::string index(text::alltrim(text_param("F_IND" + std::to_string(i))));
        const bool safe = inside(table) && inside(index);
        const int area = dbf::first_free(dbf::select());
        // A table name or index with a drive or "..", a missing file or no free area ends the
        // whole opening with a bell and an alert.
        if (!safe || !exists(table + ".DBF") || (!index.empty() && !exists(index + ".NTX")) || !area) {
            term::bell();
            startup::alert("Brak zbioru " + table + ".DBF lub " + index + ".NTX.");
            own.failed = true;
            return own;
        }
        dbf::AreaScope scope(area);
        dbf::OpenOptions options;
        // A use or index failure closes only this area and, unlike a missing file, raises no
        // alert.
        if (!dbf::use(table + ".DBF", options) || (!index.empty() && !dbf::add_index(index + ".NTX"))) {
            dbf::close();
            own.failed = true;
            return own;
        }
        if (!index.empty()) dbf::set_order(1);
        own.areas.push_back(area);
    }
    if (own.areas.empty()) return own;
    // The first own table stays selected after return. With a key and an active order, a failed
    // seek falls back to the top. With no key it goes to the top. With a key but no order, the
    // record is left where opening put it.
    dbf::select(own.areas.front());
    if (!key.is_nil() && dbf::order() && !dbf::seek(key)) dbf::go_top();
    if (key.is_nil()) dbf::go_top();
    // Each of the first three tables leads its related table to the record of its key.
    for (size_t i = 0; i < std::min<size_t>(3, own.areas.size()); ++i) {
        // F_KRELi is evaluated in table i's area and sought in the table whose alias F_RELi names.
        // Only the first three tables lead a relation.
        const std::string relation = text_param("F_KREL" + std::to_string(i + 1));
        const std::string target(text::alltrim(text_param("F_REL" + std::to_string(i + 1))));
        if (text::alltrim(relation).empty() || target.empty()) continue;
        std::optional<Value> related;
        {
            dbf::AreaScope scope(own.areas[i]);
            related = evaluate_text(relation);
        }
        const int to = dbf::area_of(target);
        if (!related || !to) continue;
        dbf::AreaScope scope(to);
        // A key not found leaves the related table past its last record (at end of file), so its
        // fields read as a blank record.
        if (!dbf::seek(*related)) dbf::go_bottom(), dbf::skip(1);
    }
    return own;
}

void switch_back(const Value& target) {
    // The printer target is written back only when a callback changed it.
    if (!expr::equal(PRNCONFGET(kPrnTarget), target)) PRNCONFGET(kPrnTarget, target);
}

// True only when the target is non-empty and equals the printer's identifier, meaning output goes
// to the printer itself and not to a file or preview.
bool printer_itself() { return PRNCONFGET(kPrnTarget).text_or() == PRNCONFGET(kPrnIdent).text_or() &&
                               !PRNCONFGET(kPrnTarget).text_or().empty(); }

}  // namespace

std::vector<FormValue> form_values() {
    const int count = num_param("F_ZMMAX", 0);
    const std::vector<std::string> expressions = split_marked(text_param("F_ZM"));
    const std::vector<std::string> pictures = split_marked(text_param("F_PI"));
    const std::string lines = text_param("F_WI"), columns = text_param("F_KO"), kinds = text_param("F_DR");
    std::vector<FormValue> out;
    for (int n = 0; n < count; ++n) {
        const size_t i = static_cast<size_t>(n);
        FormValue v;
        if (i < expressions.size()) v.expression = expressions[i];
        if (i < pictures.size()) v.picture = pictures[i];
        v.line = std::atoi(fixed_item(lines, i, 3).c_str());
        v.column = std::atoi(fixed_item(columns, i, 3).c_str());
        v.kind = fixed_item(kinds, i, 3);
        out.push_back(std::move(v));
    }
    return out;
}

// Values of this line overwrite the text at their 1-based columns, with the text padded with
// spaces when needed. For example, "Name:     " with "ABC" at column 7 becomes "Name: ABC ". The
// result is cut to width when width is positive.
std::string place_values(std::string text, int line, int width, const std::vector<FormValue>& values, int& spe,
                         bool* has_emp) {
    if (has_emp) *has_emp = false;
    for (size_t i = 0; i < values.size(); ++i) {
        const FormValue& v = values[i];
        if (v.line != line) continue;
        if (has_emp && v.kind == "EMP") *has_emp = true;
        std::string value;
        // SPE values come from LSPEC(line, the value's 1-based index, the running counter). The
        // counter is passed by reference so it keeps counting across lines.
        if (v.kind.starts_with("SPE")) {
            ++spe;
            value = call_by_name("LSPEC", Value(line), Value(static_cast<double>(i + 1)), Value(spe)).text_or();
        } else {
            value = value_text(v);
        }
        const size_t at = static_cast<size_t>(std::max(v.column, 1) - 1);
        if (text.size() < at + value.size()) text.resize(at + value.size(), ' ');
        text.replace(at, value.size(), value);
    }
    if (width > 0 && static_cast<int>(text.size()) > width) text.resize(static_cast<size_t>(width));
    return text;
}

// The code is trimmed on the right. A code of two spaces and a character gives only that
// character's printer parameter. Otherwise the first character's parameter is followed by the
// remaining characters, so "B12" gives PRNPARGET('B') + "12".
std::string entry_code(const std::string& code) {
    const std::string c(text::rtrim(code));
    if (c.size() >= 3 && c[0] == ' ' && c[1] == ' ') return PRNPARGET(static_cast<unsigned char>(c[2]));
    if (c.empty()) return "";
    return PRNPARGET(static_cast<unsigned char>(c[0])) + c.substr(1);
}

// ZNAKI holds up to six 7-character entries, each a 3-digit column followed by a 4-character code;
// the first entry with a column of 0 or less ends the list.
std::string insert_codes(std::string line, const std::string& entries, bool translate, bool* new_page) {
    if (new_page) *new_page = false;
    size_t shift = 0;
    for (size_t e = 0; e < 6 && e * 7 + 7 <= entries.size(); ++e) {
        const int column = std::atoi(entries.substr(e * 7, 3).c_str());
        if (column <= 0) break;
        const std::string raw = entries.substr(e * 7 + 3, 4);
        std::string code = raw;
        if (translate) {
            code = entry_code(raw);
            const std::string page = PRNPARGET(kCodeNewPage);
            if (!page.empty() && code == page) {
                if (new_page) *new_page = true;
                continue;
            }
        }
        // shift adds the length of codes already inserted, so columns keep pointing at the text's
        // own characters. For example, "ABCD" at column 5 followed by an entry at column 10 puts
        // the second code at index 13.
        const size_t at = static_cast<size_t>(column - 1) + shift;
        if (line.size() < at) line.resize(at, ' ');
        line.insert(at, code);
        shift += code.size();
    }
    return line;
}

void WNAGFR() {
    // LW becomes the printer's row + 1 + F_WYS. When F_STR is "T", the page number LS is printed
    // on that line at column F_STRK (half the form width by default), and LW moves one line down.
    set_var("LW", Value(static_cast<int>(WINPROW().num_or(0)) + 1 + num_param("F_WYS", 0)));
    if (text_param("F_STR") == "T") {
        const int lw = ivar("LW");
        WINDEVPOS(lw, num_param("F_STRK", run().width / 2));
        FORMDEVOUT(std::to_string(ivar("LS")));
        set_var("LW", Value(lw + 1));
    }
}

// Runs with the lines table selected, so recno is the form line number. Values are evaluated in
// the data area, and NR_SP carries the SPE counter from line to line.
void WLINFR() {
    FormRun& r = run();
    const int line = static_cast<int>(dbf::recno());
    std::string text = r.mode == "2" ? std::string(static_cast<size_t>(r.width), ' ') : dbf::get("LINIA").text_or();
    bool has_emp = false;
    if (r.mode != "3") {
        int spe = ivar("NR_SP");
        dbf::AreaScope scope(r.data_area);
        text = place_values(text, line, r.width, r.values, spe, &has_emp);
        set_var("NR_SP", Value(spe));
    }
    if (ISEXCEL()) {
        // Into an export each form line is a row: its text one cell, without the printer's codes; a blank
        // line an empty row.
        text = std::string(text::rtrim(text));
        // A line that is blank after values were placed and holds an EMP value is skipped, so it
        // takes no row.
        if (text.empty() && has_emp) return;
        Value row = Value::make_array();
        if (!text.empty()) row.push(Value(text));
        WINDEVOUT(row);
        return;
    }
    bool new_page = false;
    // Codes are inserted after the values so that their columns refer to the finished line; the
    // new-page code is taken out and flagged.
    text = std::string(text::rtrim(insert_codes(text, dbf::get("ZNAKI").text_or(), true, &new_page)));
    const int lw = ivar("LW");
    if (!text.empty()) {
        WINDEVPOS(lw, num_param("F_MAR", 0));
        FORMDEVOUT(text);
    }
    // A blank line holding an EMP value does not advance LW, so it takes no space on the page.
    if (!(text.empty() && has_emp)) set_var("LW", Value(lw + 1));
    // The line holding the new-page code is the last of its page.
    if (new_page) set_var("LW", Value(num_param("F_LW", 66) + 2));
}

// A callback that does nothing.
void WSTOPAFR() {}

// The report privates are declared within the frame opened here. The current record is restored at
// the end. A job of its own is started only when output goes to the printer itself.
bool WYDRFOR() {
    Variables::Frame frame;
    vars().declare_private("NZ");
    vars().declare_private("ZBS", Value("FR"));
    vars().declare_private("LW", Value(1));
    vars().declare_private("LS", Value(1));
    vars().declare_private("LP", Value(0));
    vars().declare_private("ZN", Value(0));
    vars().declare_private("NR_SP", Value(0));
    const uint32_t position = dbf::recno();
    const bool itself = printer_itself();
    bool started = false;
    if (itself) {
        set_config_slot(kPrintInProgress, Value(true));
        started = STARTPRINTDOC(form_document_name());
    }
    bool stopped = false;
    // An export takes the lines as rows: no printer to make ready, no paper, codes, pictures or pages.
    const bool to_export = ISEXCEL();
    // A printer that is not ready, or a PAPIER answer of false, stops the run before anything is
    // printed.
    if (!to_export && !PRNREADY(PRNCONFGET(kPrnTarget).text_or())) {
        stopped = true;
    } else if (!to_export && !PAPIER()) {
        stopped = true;
    } else {
        KOMESC();
        term::set_device(term::Device::Printer);
        if (!to_export) {
            FORMDEVOUT(PRNPARGET(kCodeInit));
            WINSETPRC(0, 0);
            register_pictures();
            call_report("WNAG");
        }
        // For an export the limit is max - 2, so the + 1 in the page test cannot overflow and no
        // page break ever happens.
        const int page_length = to_export ? std::numeric_limits<int>::max() - 2 : num_param("F_LW", 66);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
            if (esc_waiting()) {
                const term::Device device = term::set_device(term::Device::Screen);
                // The question is shown on the screen device; answer 2 ("Tak") stops the run.
                const bool stop = startup::alert("Wciśnięto klawisz ESC;Przerwać wydruk ?", {"Nie", "Tak"}) == 2;
                term::set_device(device);
                if (stop) {
                    stopped = true;
                    break;
                }
            }
            // A page break sends the new-page code, resets LW to 1 and adds one to LS. PAPIER is
            // asked on the screen, and its refusal stops the run before the next header.
            if (ivar("LW") > page_length + 1) {
                FORMDEVOUT(PRNPARGET(kCodeNewPage));
                WINSETPRC(0, 0);
                set_var("LW", Value(1));
                set_var("LS", Value(ivar("LS") + 1));
                const term::Device device = term::set_device(term::Device::Screen);
                const bool go_on = PAPIER();
                if (go_on) KOMESC();
                term::set_device(device);
                if (!go_on) {
                    stopped = true;
                    break;
                }
                call_report("WNAG");
            }
            call_report("WLIN");
        }
        if (!to_export) FORMDEVOUT(PRNPARGET(kCodeReset) + PRNPARGET(kCodeNewLine));
    }
    // UCIECZKA receives the stop flag only when it already exists as a logical value. STWYDR is
    // set true on a stop only when it exists.
    const Value* escape = vars().find("UCIECZKA");
    if (escape && escape->is_logical()) set_var("UCIECZKA", Value(stopped));
    if (stopped && vars().find("STWYDR")) set_var("STWYDR", Value(true));
    term::set_device(term::Device::Screen);
    dbf::go_to(position);
    screen::koment("");
    if (started) ENDPRINTDOC();
    if (itself) set_config_slot(kPrintInProgress, Value(false));
    return !stopped;
}

// Runs WYDRFOR on the lines table with an optional new mode, then reselects the caller's area.
bool EMIFORM(const Value& mode) {
    const int previous = dbf::select();
    dbf::select(run().lines_area);
    if (mode.is_text()) run().mode = mode.text();
    const bool ok = WYDRFOR();
    dbf::select(previous);
    return ok;
}

// Declares the form parameters and the header variables, picks the destination, prints, closes
// every table it opened and restores the caller's area, record and FormRun.
void W_FORM(const std::string& form, const Value& key, bool keep_printer, const std::string& report_name) {
    Variables::Frame frame;
    for (const char* name : kParameters) vars().declare_private(name);
    vars().declare_private("S_PCH", Value("1"));
    const char* const kHeaderVars[] = {"MEMUZYTA", "MEMUZYTB", "MEMUZYTC", "MEMUZYTD", "MEMUZYTE", "MEMUZYTF",
                                       "MEMUZYTG"};
    const tables::SetDescriptor& set = tables::current_set();
    // Set items 16 to 20 go to MEMUZYTA..MEMUZYTE; for i = 5 and 6, 20 + i gives items 25 and 26.
    for (int i = 0; i < 7; ++i) vars().declare_private(kHeaderVars[i], set.item(i < 5 ? 16 + i : 20 + i));
    const int caller_area = dbf::select();
    // Record 0 marks a caller with no table, whose position is then not restored.
    const uint32_t caller_record = dbf::used() ? dbf::recno() : 0;
    const Value target = PRNCONFGET(kPrnTarget);

    FormRun saved = std::exchange(run(), FormRun{});
    FormRun& r = run();
    bool prepared = false;
    // Where the form goes is where the destination sent the output: an export writer takes its lines; a PDF
    // writer started by the destination dialog takes the form into the file already chosen; a print file (the
    // preview's included) takes it as it is. Only output addressed to the printer itself makes the form
    // prepare (and end) a job of its own.
    const bool to_export = ISEXCEL();
    // A PDF writer that has not started is prepared here only when the target itself is a PDF
    // printer. A failed preparation for the printer itself returns before anything is opened, with
    // the saved FormRun put back.
    const bool pdf = !to_export && ISPRNPDF(GETDEFPRINTERNAME());
    const bool pdf_running = pdf && PDF2FRM();
    if (pdf && !pdf_running && ISPRNPDF(PRNCONFGET(kPrnTarget).text_or())) prepared = FRMWININITPRN(report_name);
    if (!to_export && !prepared && !pdf_running && printer_itself()) {
        if (!FRMWININITPRN(report_name)) {
            run() = std::move(saved);
            return;
        }
        prepared = true;
    }

    // Defaults set before the .mem restore, which may override them; F_LW falls back to 66 lines.
    set_var("F_WYS", Value(0));
    set_var("F_MAR", Value(0));
    set_var("F_LW", Value(static_cast<int>(config_slot(kPrnLines).num_or(66))));
    OwnTables own;
    r.lines_area = open_lines(form);
    if (!r.lines_area) {
        startup::alert("Brak zbioru " + part(form, '{', ".DBF") + "!");
    } else if (!restore_parameters(part(form, '{', ".mem"))) {
        startup::alert("Brak zbioru " + part(form, '{', ".mem") + "!");
    } else {
        r.width = form_width(r.lines_area);
        const Value wysuw = vars().get("P_WYSUW");
        if (wysuw.is_number()) set_var("F_WYS", wysuw);
        if (text::alltrim(text_param("F_STRK")).empty()) set_var("F_STRK", Value(r.width / 2));
        // F_STR, FOSER and FODSTR are set to "N" after the restore, overriding the values the .mem
        // file held.
        set_var("F_STR", Value("N"));
        set_var("FOSER", Value("N"));
        set_var("FODSTR", Value("N"));
        set_var("FOPRN", target);
        r.values = form_values();
        r.pictures_area = open_pictures(form);
        r.data_area = caller_area;
        bool go = true;
        // Own tables are used only when P_USE is non-empty text. A failure prints nothing. No
        // tables opened sets S_PCH to "3", so only the template text is printed.
        if (text_param("P_USE").size() && vars().get("P_USE").is_text()) {
            own = open_own_tables(key);
            go = !own.failed;
            if (go && !own.areas.empty()) r.data_area = own.areas.front();
            if (go && own.areas.empty()) set_var("S_PCH", Value("3"));
        }
        if (go) {
            // W_FORM1 may change S_PCH, which becomes the line mode. With P_SER as text, the run
            // goes through EMIFORM; otherwise WYDRFOR runs directly. In both cases the lines table
            // is selected first.
            call_by_name("W_FORM1");
            r.mode = text_param("S_PCH");
            const Value serial = vars().get("P_SER");
            dbf::select(r.lines_area);
            if (serial.is_text()) {
                EMIFORM(Value(r.mode));
            } else {
                WYDRFOR();
            }
            switch_back(target);
        }
    }
    // Cleanup runs on every path past the printer preparation, including missing files and a
    // failure to open the own tables.
    for (int area : own.areas) dbf::close(area);
    close_area(r.pictures_area);
    close_area(r.lines_area);
    dbf::select(caller_area);
    if (caller_record && dbf::used()) dbf::go_to(caller_record);
    // The job prepared here is ended here; the default printer is restored unless the caller asked
    // to keep the printer.
    if (prepared) {
        if (!keep_printer) PRNSGETDEFAULT();
        WINENDPRN();
    }
    run() = std::move(saved);
}

// Restores the parameters into the caller's frame, then opens the lines table into the current
// FormRun, which the caller must close. The F_ZMMAX count, the line count and the width are
// appended to info.
bool READMEM(const std::string& form, Value& info) {
    if (!restore_parameters(part(form, '{', ".mem"))) {
        startup::alert("Brak zbioru " + part(form, '{', ".mem") + ".;Dalsze przetwarzanie niemożliwe.");
        return false;
    }
    FormRun& r = run();
    r.lines_area = open_lines(form);
    if (!r.lines_area) {
        startup::alert("Brak zbioru " + part(form, '{', ".DBF") + "!");
        return false;
    }
    r.width = form_width(r.lines_area);
    if (!info.is_array()) info = Value::make_array();
    info.push(Value(num_param("F_ZMMAX", 0)));
    info.push(Value(line_count(r.lines_area)));
    info.push(Value(r.width));
    return true;
}

namespace {

// Rebuilds the value list from the current parameters.
void SETDEFFORM() { run().values = form_values(); }

// Like WLINFR with template and values, except that codes are inserted raw, without translation,
// and the SPE counter starts at 0 on each line.
std::string GETDEFHLINE() {
    const FormRun& r = run();
    const int line = static_cast<int>(dbf::recno());
    std::string text = dbf::get("LINIA").text_or();
    int spe = 0;
    {
        dbf::AreaScope scope(r.data_area);
        text = place_values(text, line, r.width, r.values, spe);
    }
    return std::string(text::rtrim(insert_codes(text, dbf::get("ZNAKI").text_or(), false)));
}

}  // namespace

// Gives the form's lines with values placed, evaluated in the caller's area, as an array. The
// array is empty when the .mem file or the lines table is missing. Parameters live only in this
// function's frame, and the caller's FormRun is restored.
Value GETDEFHEADER(const std::string& form) {
    Variables::Frame frame;
    for (const char* name : kParameters) vars().declare_private(name);
    FormRun saved = std::exchange(run(), FormRun{});
    FormRun& r = run();
    r.data_area = dbf::select();
    Value lines = Value::make_array();
    Value info = Value::make_array();
    if (READMEM(form, info)) {
        SETDEFFORM();
        dbf::AreaScope scope(r.lines_area);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) lines.push(Value(GETDEFHLINE()));
    }
    close_area(r.lines_area);
    run() = std::move(saved);
    return lines;
}

// Program names of regular files matching mask, sorted. A form's name is the stem without its
// first character, at most 8 characters, so "{FAKTURA.DBF" gives "FAKTURA".
std::string READFORM(const std::string& directory, const std::string& mask) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(os::to_host(directory), ec)) {
        const std::string name = os::program_name(entry.path().filename().string());
        if (entry.is_regular_file(ec) && text::wildcard_match(mask, name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    auto form_name = [](const std::string& file) {
        const std::string stem = file.substr(0, file.find_last_of('.'));
        return stem.size() > 1 ? stem.substr(1, 8) : std::string();
    };
    // No match raises an alert and gives "", one match is taken directly, and several are offered
    // in a pick list where cancelling gives "".
    if (names.empty()) {
        startup::alert("Brak formularza: " + directory + mask);
        return "";
    }
    if (names.size() == 1) return form_name(names.front());
    const int chosen = screen::pick_list(5, 30, names, 1, "Wybierz:");
    return chosen > 0 ? form_name(names[static_cast<size_t>(chosen - 1)]) : "";
}

// Draws the pictures whose TOP lies in [top, top + rows] and whose under-text flag matches
// under_text. The page row is ((TOP - 1) % (rows + 1)) + 1, so TOP 70 with rows 65 gives row 4.
void GRAPHPRINT(int top, int rows, bool under_text) {
    const FormRun& r = run();
    if (!r.pictures_area) return;
    dbf::AreaScope scope(r.pictures_area);
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
        const int at = static_cast<int>(dbf::get("TOP").num_or(0));
        if (dbf::get("UNDER_TXT").logical_or(false) != under_text || at < top || at > top + rows) continue;
        PRNDRAWBMP(std::string(text::alltrim(dbf::get("PATHF").text_or())), dbf::get("LEFT").num_or(0),
                   ((at - 1) % (rows + 1)) + 1, dbf::get("WIDTH_CH").num_or(0), dbf::get("HEIGHT_CH").num_or(0));
    }
}

// Returns the previous name; a non-text argument only reads it.
std::string NAMEFOR(const Value& name) {
    std::string old = form_document_name();
    if (name.is_text()) form_document_name() = name.text();
    return old;
}

// Emptied parameters make form_values return no values, since a blank F_ZMMAX counts as 0.
void ZERF_ZM() {
    for (const char* name : {"F_ZMMAX", "F_DR", "F_KO", "F_WI", "F_PI", "F_ZM"}) set_var(name, Value(""));
}

// Keeps trying while the user answers "Tak" (choice 1) to the retry question; any other answer
// gives false.
bool OTWZB(const std::string& file, const std::string& alias, bool exclusive) {
    for (;;) {
        dbf::OpenOptions options;
        options.exclusive = exclusive;
        options.alias = alias;
        if (exists(file + ".DBF") && dbf::use(file, options)) return true;
        if (startup::alert("Brak dostępu do zbioru " + file + ".;Próbować ponownie ?", {"Tak", "Nie"}) != 1)
            return false;
    }
}

// W_FORM, GRAPHPRINT and OTWZB are wrapped in lambdas that convert their arguments; the rest are
// registered directly.
void register_form_printer_functions() {
    registry().add("W_FORM", [](Args a) {
        W_FORM(arg(a, 0).text_or(), arg(a, 1), arg(a, 2).logical_or(false), arg(a, 3).text_or());
        return Value();
    });
    register_function("WYDRFOR", &WYDRFOR);
    register_function("WNAGFR", &WNAGFR);
    register_function("WLINFR", &WLINFR);
    register_function("WSTOPAFR", &WSTOPAFR);
    register_function("EMIFORM", &EMIFORM);
    register_function("GETDEFHEADER", &GETDEFHEADER);
    register_function("READMEM", &READMEM);
    register_function("SETDEFFORM", &SETDEFFORM);
    register_function("GETDEFHLINE", &GETDEFHLINE);
    register_function("READFORM", &READFORM);
    registry().add("GRAPHPRINT", [](Args a) {
        GRAPHPRINT(static_cast<int>(arg(a, 0).num_or(0)), static_cast<int>(arg(a, 1).num_or(0)),
                   arg(a, 2).logical_or(false));
        return Value();
    });
    register_function("NAMEFOR", &NAMEFOR);
    register_function("ZERF_ZM", &ZERF_ZM);
    registry().add("OTWZB", [](Args a) {
        return Value(OTWZB(arg(a, 0).text_or(), arg(a, 1).text_or(), arg(a, 2).logical_or(false)));
    });
}

}  // namespace vk::printing
