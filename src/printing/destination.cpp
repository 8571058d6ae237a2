/*
 * Drives the print-destination dialog. WYDRUK builds its menu from the destinations whose private
 * "czy_*" variables are undefined, shows it through MYALERT, and maps each pick to an action code:
 * a screen run (EKRAN0), a device run (WYDRUK0), a print file, the print-file viewer, an export or
 * a printer setting. It loops until the answer is out of range. Each run goes through start_run,
 * which lets STARTWYDR cancel, then through the report's CZYM_PRZEG or CZYM_DRUK way and ENDWYDR.
 * After every action the screen, device, indexes and printing flag are put back, and on exit the
 * work area saved at entry is restored. CALLPRINT runs callbacks, optionally into a temporary
 * preview file.
 */
#include "printing/destination.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/line_report.h"
#include "printing/print_files.h"
#include "printing/print_target.h"
#include "printing/printer_config.h"
#include "printing/screen_report.h"
#include "startup/alert_by_name.h"

namespace vk::printing {
namespace fs = std::filesystem;

namespace {

// One menu entry: `code` is the fixed action number the dialog's switch dispatches on, independent
// of the entry's position in the menu.
struct Entry {
    int code;
    std::string caption;
};

// A destination is offered only while its private variable is undefined, so a report hides one by
// declaring it.
bool absent(std::string_view name) { return !vars().exists(name); }

// Scans the current directory for a regular file whose program-side name, upper-cased, ends in
// ".PRN" and is longer than that suffix; a directory error ends the scan with false.
bool print_files_exist() {
    std::error_code ec;
    for (fs::directory_iterator it(os::to_host(os::current_dir()), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = text::upper(os::program_name(it->path().filename().string()));
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".PRN") == 0 && it->is_regular_file(ec)) return true;
    }
    return false;
}

// The order of pushes is the menu order. "czy_druk" hides the printer entry together with printer
// choice and binding, and "czy_excel" hides both CSV and Excel.
std::vector<Entry> offered(const Value& export_callback, const Value& export_caption) {
    std::vector<Entry> e;
    if (absent("czy_ekr")) e.push_back({1, "Ekran"});
    if (absent("czy_druk")) e.push_back({2, "Drukarka"});
    if (absent("czy_zb")) e.push_back({3, "Zbiór"});
    if (absent("czy_xml")) e.push_back({10, "Zbiór XML"});
    if (absent("czy_excel")) {
        e.push_back({12, "Zbiór CSV"});
        e.push_back({9, "Excel"});
    }
    if (absent("czy_druk")) {
        e.push_back({8, "Drukarki..."});
        e.push_back({11, "Dostosowanie..."});
    }
    if (export_callback.is_block() || export_callback.is_text())
        e.push_back({7, export_caption.is_text() ? export_caption.text() : "Eksport"});
    if (absent("czy_prn") && print_files_exist()) e.push_back({5, "Obsługa zbiorów wydrukowych"});
    return e;
}

// Runs a report's way of printing or showing: a function name, or a callback with the arguments.
bool run_way(const Value& way, std::vector<Value> args = {}) {
    // A blank or whitespace-only name counts as no way, so the caller falls back to its default; a
    // name is called without the arguments, which only a block receives.
    if (way.is_text() && !text::alltrim(way.text()).empty()) {
        call_by_name(text::alltrim(way.text()));
        return true;
    }
    if (way.is_block()) {
        way.block()->call(Args(args));
        return true;
    }
    return false;
}

// The frame of a run: the report name and run state as private variables, from the first record, with the
// start hook able to cancel it. Returns false when cancelled. A callback way of the run gets the record the
// report was called on (0 at end of file): a printout of one record (a register's current card) prints that one.
bool start_run(const char* mode, Value& called_on) {
    // The report name comes from ZBS when it is text, else from NT when defined, else stays NIL.
    const Value zbs = vars().get("ZBS");
    Value name;
    if (zbs.is_text()) {
        name = zbs;
    } else if (vars().exists("NT")) {
        name = vars().get("NT");
    }
    vars().declare_private("T", Value(mode));
    vars().declare_private("NZ", name);
    vars().declare_private("ZBS", name);
    vars().declare_private("TWYB", Value(" "));
    // The record is taken before go_top moves the pointer; no open table or end of file gives 0.
    called_on = Value(dbf::used() && !dbf::eof() ? static_cast<double>(dbf::recno()) : 0.0);
    if (dbf::used()) dbf::go_top();
    call_by_name("STARTWYDR");
    const Value state = vars().get("TWYB");
    // TWYB starts as " ", which is neither "R" nor empty, so a STARTWYDR that leaves it alone lets
    // the run go on; a cancel is normalised to "R".
    if (state.is_text() && (state.text() == "R" || state.text().empty())) {
        vars().set("TWYB", Value("R"));
        return false;
    }
    return true;
}

// Reduces a function signature to a bare upper-case name: the argument list is cut at the first
// '(', then everything up to the last ':' or space goes, e.g. "void vk::reports::Sales(int)" gives
// "SALES".
std::string unqualified(const char* function) {
    std::string f(function);
    const size_t paren = f.find('(');
    if (paren != std::string::npos) f.erase(paren);
    const size_t sep = f.find_last_of(": ");
    if (sep != std::string::npos) f.erase(0, sep + 1);
    return text::upper(f);
}

// End of file is kept apart from the record number, because a position past the last record cannot
// be reached with go_to.
struct SavedArea {
    int area = 0;
    int order = 0;
    dbf::Expression filter;
    uint32_t recno = 0;
    bool eof = false;
};

SavedArea save_area() {
    SavedArea s;
    s.area = dbf::select();
    if (!dbf::used()) return s;
    s.order = dbf::order();
    s.filter = dbf::current_filter();
    s.recno = dbf::recno();
    s.eof = dbf::eof();
    return s;
}

// Order and filter are set before positioning, so go_bottom plus skip(1) lands past the last
// record that the restored filter and order show.
void restore_area(const SavedArea& s) {
    dbf::select(s.area);
    if (!dbf::used()) return;
    dbf::set_order(s.order);
    dbf::set_filter(s.filter);
    if (s.eof) {
        dbf::go_bottom();
        dbf::skip(1);
    } else {
        dbf::go_to(s.recno);
    }
}

struct SavedIndexes {
    int area = 0;
    int order = 0;
    std::vector<std::string> files;
};

// A single slot: a second save without a restore in between replaces the first.
std::optional<SavedIndexes>& saved_indexes() {
    static std::optional<SavedIndexes> s;
    return s;
}

// Slot 17 of the printer record marks a device run in progress; the dialog sets it before a
// printer run and clears it after every action.
void printing_flag(bool on) { set_config_slot(17, Value(on)); }

bool change_printer_flag = false, choice_screen_flag = false;

// A value that is not logical leaves the flag unchanged, so a setter called with no value only
// reads it.
bool exchange_flag(bool& flag, const Value& on) {
    const bool old = flag;
    if (on.is_logical()) flag = on.logical();
    return old;
}

}  // namespace

std::string report_key(const std::string& report_name, const std::string& caller, uint32_t call_line,
                       const std::string& report_id) {
    std::string key = report_name;
    if (!report_id.empty()) key += report_id + "-";
    size_t level = 0;
    // When the top procedure is WYDRUK, the dialog was called by name; level 0 is then WYDRUK
    // itself and is skipped, and the C++ caller and line are left out.
    if (text::upper(proc_name(0)) == "WYDRUK") {
        // Called by name: the stack holds the callers with their lines.
        level = 1;
    } else {
        key += caller + "-" + std::to_string(call_line) + "-";
    }
    for (; level < call_depth(); ++level)
        key += std::string(proc_name(level)) + "-" + std::to_string(proc_line(level)) + "-";
    if (!key.empty() && key.back() == '-') key.pop_back();
    return key;
}

// Screen run. Its private variables live in this frame and vanish on return; ENDWYDR runs only
// when STARTWYDR did not cancel.
void EKRAN0() {
    Variables::Frame frame;
    vars().declare_private("AILL", Value(1));
    vars().declare_private("AILR", Value(18));
    vars().declare_private("APOCZ", Value(5));
    vars().declare_private("DL", Value(22));
    Value called_on;
    if (!start_run("E", called_on)) return;
    // The report's view way gets the record the dialog was called on; without a way the default
    // viewer shows the report.
    if (!run_way(vars().get("CZYM_PRZEG"), {called_on})) PRZEGLADAJ();
    call_by_name("ENDWYDR");
}

// Device run, built like EKRAN0; without a CZYM_DRUK way, WYDRUKUJ prints the report under the
// document name.
void WYDRUK0(const std::string& document) {
    Variables::Frame frame;
    vars().declare_private("LW", Value(1));
    vars().declare_private("LS", Value(1));
    vars().declare_private("LP", Value(0));
    Value called_on;
    if (!start_run("D", called_on)) return;
    if (!run_way(vars().get("CZYM_DRUK"), {called_on})) WYDRUKUJ(Value(), document);
    call_by_name("ENDWYDR");
}

void WYDRUK(const Value& export_callback, const Value& export_caption, const Value& report_name,
            const std::string& report_id, std::source_location where) {
    // Saved before anything else, so the area, order, filter and record the report had are back
    // whatever the actions did.
    const SavedArea area = save_area();
    const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    const std::string name = report_name.text_or();
    const std::string key = report_key(name, unqualified(where.function_name()), where.line(), report_id);
    int last = 0;
    bool chosen = false;
    for (;;) {
        // Read on every round, because the print-file action changes slot 1 and must put back the
        // target that was current before it.
        const Value remembered = config_slot(1);
        // A printer bound to this report key counts as chosen, so the printer action does not ask
        // again; `chosen` then stays set for the rest of the dialog.
        if (printer_jobs().take_bound(key)) chosen = true;
        const std::vector<Entry> entries = offered(export_callback, export_caption);
        Value captions = Value::make_array();
        for (const Entry& e : entries) captions.push(Value(e.caption));
        const std::string printer = GETDEFPRINTERNAME();
        const int pick = static_cast<int>(call_by_name("MYALERT", Value(printer), captions, Value(),
                                                       Value(std::max(last, 1)), Value(), Value("__WYDRUK"))
                                              .num_or(0));
        // Esc (0) or any answer outside the entry list ends the dialog.
        if (pick < 1 || pick > static_cast<int>(entries.size())) break;
        last = pick;
        // Picks are mapped through the entries, because hidden destinations shift the positions of
        // the others.
        const int code = entries[static_cast<size_t>(pick - 1)].code;
        switch (code) {
            case 1: EKRAN0(); break;
            case 2:
                if (!chosen) printer_jobs().choose();
                // The run happens only when the job starts; otherwise the flag and the run are
                // skipped.
                if (printer_jobs().start(name)) {
                    printing_flag(true);
                    WYDRUK0(name);
                    printer_jobs().end();
                }
                break;
            case 3: {
                // The job is started only for a printer that passes the check, and is ended
                // whether or not the file is confirmed.
                if (WINCHKPRINTER(printer)) printer_jobs().start(name);
                const bool confirmed = PRNSETOUTFILE();
                printer_jobs().end();
                if (confirmed) {
                    // The file path is taken before the run, which can redirect output; afterwards
                    // slot 1 and the printer setting return to the remembered target.
                    const fs::path file = print_file_path(config_slot(1).text_or());
                    WYDRUK0(name);
                    set_config_slot(1, remembered);
                    USTAW_SETPRN(remembered.text_or(), Value(true));
                    // A report that printed nothing (no data, its range refused) leaves no empty print file.
                    std::error_code ec;
                    // Only a file other than the remembered target that exists and is empty is
                    // removed.
                    if (file != print_file_path(remembered.text_or()) && fs::is_regular_file(file, ec) &&
                        fs::file_size(file, ec) == 0 && !ec)
                        fs::remove(file, ec);
                }
                break;
            }
            case 5: print_viewers().manage("*.PRN"); break;
            case 7: run_way(export_callback); break;
            case 8:
                if (WINCHOICEPRNPROPERTY() > 0) chosen = true;
                break;
            case 9: call_if_registered("PRNTOEXCEL", name); break;
            case 10: call_if_registered("PRNTOXML", name); break;
            case 11:
                if (WINPRNSETTORAP(key)) chosen = true;
                break;
            case 12: call_if_registered("PRNTOCSV", name); break;
            case 14: call_if_registered("PRNTOPDF", name); break;
            default: break;
        }
        // A printer error that sent the output into a file ends with the action.
        if (take_redirected()) {
            set_config_slot(1, remembered);
            USTAW_SETPRN(remembered.text_or(), Value(true));
        }
        term::set_device(term::Device::Screen);
        term::restore_region(screen);
        KTOREIND(Value(true));
        printing_flag(false);
        // Printer choice (8) and binding (11) keep their printer for the next pick; after every
        // other action the default printer is taken back.
        if (code != 8 && code != 11) printer_jobs().take_default();
    }
    // On leaving, the default printer is taken back, JAKIFILTR is called with true, and the saved
    // area is restored.
    printer_jobs().take_default();
    call_if_registered("JAKIFILTR", true);
    restore_area(area);
}

double CALLPRINT(const Value& callbacks, bool preview) {
    Variables::Frame frame;
    // A callback that sets UCIECZKA to true stops the ones after it.
    vars().declare_private("UCIECZKA", Value(false));
    std::vector<Value> list;
    if (callbacks.is_array()) {
        list.assign(callbacks.array()->begin(), callbacks.array()->end());
    } else {
        list.push_back(callbacks);
    }
    fs::path host;
    std::string file;
    Value old_target;
    if (preview) {
        const fs::path& dir = private_temp_dir();
        // "$ps" and the seconds since midnight right-aligned in five places; the next second while taken.
        long seconds = std::lround(os::local_time().seconds);
        std::error_code ec;
        do {
            // The post-increment makes each retry try the next second, e.g. 3725 seconds gives
            // "$ps 3725.prn", then "$ps 3726.prn".
            std::string digits = std::to_string(seconds++);
            if (digits.size() < 5) digits.insert(0, 5 - digits.size(), ' ');
            file = "$ps" + digits + ".prn";
            host = dir / os::host_name(file);
        } while (fs::exists(host, ec));
        if (dir.empty()) {
            startup::alert("Nie można utworzyć tymczasowego;zbioru wydrukowego");
            return -1;
        }
        // Slot 1 points at the temporary file during the run and is put back when the file cannot
        // be opened.
        old_target = config_slot(1);
        set_config_slot(1, Value(file));
        if (!set_print_file(file, host, true)) {
            set_config_slot(1, old_target);
            startup::alert("Nie można utworzyć tymczasowego;zbioru wydrukowego");
            return -1;
        }
    }
    double sum = 0;
    for (const Value& cb : list) {
        if (vars().get("UCIECZKA").logical_or(false)) break;
        Value result;
        if (cb.is_block()) result = cb.block()->call({});
        else if (cb.is_text()) result = call_by_name(cb.text());
        // A result that is not numeric adds 0.
        sum += result.num_or(0);
    }
    if (preview) {
        // The stream is closed before viewing; the preview is shown only when the sum is positive,
        // the file is removed either way, and the printer setting returns to the old target.
        stream_close();
        if (sum > 0) print_viewers().view(os::from_host(host));
        std::error_code ec;
        fs::remove(host, ec);
        USTAW_SETPRN(old_target.text_or(), Value(true));
    }
    return sum;
}

// NIL saves; any other value restores. A restore consumes the save, so a second restore without a
// new save does nothing.
void KTOREIND(const Value& restore) {
    if (restore.is_nil()) {
        SavedIndexes s;
        s.area = dbf::select();
        if (dbf::used()) {
            s.order = dbf::order();
            for (int i = 1; i <= dbf::order_count(); ++i) s.files.push_back(dbf::order_file(i));
        }
        saved_indexes() = s;
        return;
    }
    if (!saved_indexes()) return;
    const SavedIndexes s = *saved_indexes();
    saved_indexes().reset();
    dbf::select(s.area);
    if (dbf::used()) {
        dbf::clear_indexes();
        // Index files are reopened in their saved order before the saved order number is set, so
        // that number refers to the same index again.
        for (const std::string& f : s.files) dbf::add_index(f);
        dbf::set_order(s.order);
    }
    // Reached only when a save existed, even if the saved area has no table open.
    dbf::erase_file("TMPfhs.NTX");
}

bool SETCHANGEPRN(const Value& on) { return exchange_flag(change_printer_flag, on); }
bool GETCHANGEPRN() { return change_printer_flag; }
bool SETCHOICESCRN(const Value& on) { return exchange_flag(choice_screen_flag, on); }
bool GETCHOICESCRN() { return choice_screen_flag; }

void register_destination_functions() {
    Registry& r = registry();
    // Registered by hand because of the source location: called by name, the lambda's own location
    // goes in as caller, and report_key's by-name branch leaves it out.
    r.add("WYDRUK", [](Args a) {
        WYDRUK(arg(a, 0), arg(a, 1), arg(a, 2));
        return Value();
    });
    register_function("WYDRUK0", &WYDRUK0);
    register_function("EKRAN0", &EKRAN0);
    register_function("CALLPRINT", &CALLPRINT);
    register_function("KTOREIND", &KTOREIND);
    register_function("SETCHANGEPRN", &SETCHANGEPRN);
    register_function("GETCHANGEPRN", &GETCHANGEPRN);
    register_function("SETCHOICESCRN", &SETCHOICESCRN);
    register_function("GETCHOICESCRN", &GETCHOICESCRN);
}

}  // namespace vk::printing
