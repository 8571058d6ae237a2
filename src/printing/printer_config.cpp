/*
 * Keeps the printer configuration in one static ConfigState: the list of printer records, the
 * current record with its printer name and line width in inches, the installed printer names and
 * the one-document mode. Records are 1-based arrays that padded_record deep-copies and fills up to
 * kPrnRecordSlots from default_printer_record; records from the list become current only through
 * it. PRNGETCONFIG loads the list from stored parameters, falling back to the ini file and then to
 * the system's printers, and picks the default. WININITPRN then builds the printer object that the
 * record's kind asks for, and WINENDPRN releases it. Report bindings keep one record per report
 * key in the registry, with an ini file as fallback.
 */
#include "printing/printer_config.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/os/file_io.h"
#include "platform/os/printers.h"
#include "platform/os/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/destination.h"
#include "printing/device_output.h"
#include "printing/print_target.h"
#include "printing/printer_object.h"
#include "printing/printer_dialogs.h"
#include "printing/printer_objects.h"
#include "startup/alert_by_name.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "startup/starter.h"
#include "startup/tagged_text.h"
#include "startup/users.h"
#include "tables/data_sets.h"

namespace vk::printing {

namespace {

// line_inches starts at 8.0, the value set_line_inches gives for width 80 at 10 cpi;
// saved_settings holds what SYSTEMPRNSTORE took from the object.
struct ConfigState {
    // The list starts with one default record, which PRNGETCONFIG keeps when it finds no stored or
    // system printers.
    Value list = Value::make_array({default_printer_record()});
    Value current = default_printer_record();
    std::string name;  // the current printer name; empty: none chosen
    std::vector<std::string> installed;
    std::string system_default;
    double line_inches = 8.0;
    bool one_document = false;
    std::optional<Win_StdPrn::Settings> saved_settings;  // SYSTEMPRNSTORE
};

ConfigState& state() {
    static ConfigState s;
    return s;
}

// Slots are 1-based; a non-array or an out-of-range slot reads as an empty text rather than
// failing.
Value slot_of(const Value& record, int n) {
    return record.is_array() && n >= 1 && static_cast<size_t>(n) <= record.size() ? record.at(static_cast<size_t>(n))
                                                                                  : Value("");
}

std::string text_slot(const Value& record, int n) {
    return slot_of(record, n).text_or();
}

int kind_of(const Value& record) {
    return int_of(slot_of(record, kPrnKind));
}

// A case-insensitive prefix test: rfind from position 0 can only match at the start.
bool starts_with_ci(const std::string& text, const std::string& prefix) {
    return text::upper(text).rfind(text::upper(prefix), 0) == 0;
}

// An unset or non-logical variable counts as false.
bool flag(const char* variable) {
    return vars().get(variable).logical_or(false);
}

// Records of the list, each padded; entries that are no records are dropped.
Value padded_list(const Value& list) {
    Value out = Value::make_array();
    if (!list.is_array()) return out;
    for (size_t i = 1; i <= list.size(); ++i)
        if (auto r = padded_record(list.at(i))) out.push(*r);
    return out;
}

// The PDF emulator is appended after the system printers on each refresh, so it is always among
// the installed names.
void refresh_installed() {
    ConfigState& s = state();
    s.installed = os::printer_names();
    s.system_default = os::default_printer();
    s.installed.push_back(kPdfEmulator);
}

// Configured emulators count as installed under their own identifiers, so ISPRNDEVICE and PRNSLIST
// accept them; an identifier already listed is not added twice.
void add_configured_emulators() {
    ConfigState& s = state();
    for (size_t i = 1; i <= s.list.size(); ++i) {
        const Value& r = s.list.at(i);
        if (text_slot(r, kPrnTarget) != kPdfEmulator) continue;
        const std::string ident = text_slot(r, kPrnIdent);
        if (!ident.empty() && ISPRNDEVICE(ident) == 0) s.installed.push_back(ident);
    }
}

// Example: width 132 at 17 cpi gives 7.76..., truncated to a tenth as 7.7; a cpi of zero or less
// gives 8.0.
void set_line_inches() {
    const double cpi = slot_of(state().current, kPrnCpi).num_or(10);
    const double width = slot_of(state().current, kPrnWidth).num_or(80);
    state().line_inches = cpi > 0 ? std::trunc(width / cpi * 10) / 10 : 8.0;
}

// Releases the job's object and clears both current-object references.
void release_object() {
    // Both references are cleared even when there was no object.
    const PrinterRef p = config_printer();
    if (p) p->Destroy();
    set_config_printer(nullptr);
    SETLOCALPRINTER(nullptr);
}

// The graphic printer a value holds, else the current object when the value holds none; nullptr when that is no
// graphic printer either.
std::shared_ptr<Win_StdPrn> graphic_printer(const Value& object) {
    // Only a nil value falls back to the current object; a value holding anything other than a
    // printer gives nullptr.
    PrinterRef p = printer_of(object);
    if (!p && object.is_nil()) p = config_printer();
    return p && p->IsStd() ? std::static_pointer_cast<Win_StdPrn>(p) : nullptr;
}

// Words of a printer name for the synchronisation: separated by blanks, control characters and punctuation.
std::vector<std::string> name_words(const std::string& name) {
    // Example: "Office Printer (2)" gives the words "Office", "Printer" and "2".
    static const std::string separators = ",.;:!?/\\<>()#&%+-*";
    std::vector<std::string> words;
    std::string word;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= ' ' || separators.find(c) != std::string::npos) {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// With 'H' in the PRNRAP parameter level, bindings are kept per data set: the set number, without
// decimals, ends the key; otherwise the suffix is empty.
std::string binding_suffix() {
    if (startup::GETPARLEVEL("PRNRAP").find('H') == std::string::npos) return {};
    return text::format_fixed(tables::current_set().set, 0);
}

// The registry part of a binding key keeps at most its last 255 characters.
std::string last_255(const std::string& key) {
    return key.size() > 255 ? key.substr(key.size() - 255) : key;
}

constexpr char kBindingKey[] = "Software\\ZIVIZED\\";
constexpr char kBindingIni[] = "\\TQ\\INSTAL\\WPRNRAP.INI";
constexpr char kBindingSection[] = "ZESTAWIENIE-DRUKARKA";

// Reads the key's default value: a failed read, a non-text value or an empty one gives nil,
// otherwise the tagged text is decoded into a value.
Value read_binding(const std::string& key) {
    Value stored;
    if (os::reg::read_value(os::reg::Hive::CurrentUser, kBindingKey + key, "", stored) != os::reg::Status::Ok ||
        !stored.is_text() || stored.text().empty())
        return {};
    return startup::from_tagged(stored.text());
}

}  // namespace

// A fresh 29-slot array on each call, so callers may change it freely.
Value default_printer_record() {
    return Value::make_array({Value(""), Value(""), Value(66), Value(80), Value(true), Value(true), Value(true),
                              Value(), Value(), Value(), Value(""), Value(true), Value("Courier New CE"),
                              Value(238), Value(14), Value(10), Value(false), Value(9), Value(false), Value(300),
                              Value("Courier New"), Value(0), Value(0), Value(0), Value(0), Value(0),
                              Value("Courier New CE"), Value("Courier New CE"), Value("")});
}

std::optional<Value> padded_record(const Value& record) {
    // Non-arrays and empty arrays are not records. The deep copy keeps the result from sharing
    // slots with its source, and a record already longer than kPrnRecordSlots keeps its extra
    // slots.
    if (!record.is_array() || record.size() == 0) return std::nullopt;
    Value out = record.deep_copy();
    const Value defaults = default_printer_record();
    for (size_t i = out.size() + 1; i <= kPrnRecordSlots; ++i) out.push(defaults.at(i));
    return out;
}

const Value& printer_list() {
    return state().list;
}

void set_printer_list(const Value& list) {
    state().list = padded_list(list);
}

const std::vector<std::string>& installed_printers() {
    return state().installed;
}

// Returns the slot's old value and writes the new one only when one is given; an out-of-range slot
// gives an empty text and changes nothing.
Value PRNCONFGET(int slot, const std::optional<Value>& value) {
    Value& current = state().current;
    if (slot < 1 || !current.is_array() || static_cast<size_t>(slot) > current.size()) return Value("");
    Value old = current.at(static_cast<size_t>(slot));
    if (value) current.at(static_cast<size_t>(slot)) = *value;
    return old;
}

// An invalid record leaves the current one in place; either way a copy is returned, so the caller
// cannot change the current record through it.
Value PRNCONFSG(const Value& record) {
    if (auto r = padded_record(record)) state().current = *r;
    return state().current.deep_copy();
}

void set_current_printer(const Value& record, const std::optional<std::string>& name) {
    ConfigState& s = state();
    if (auto r = padded_record(record)) s.current = *r;
    // Without a name, the record's identifier slot becomes the printer name.
    s.name = name ? *name : text_slot(s.current, kPrnIdent);
    set_line_inches();
}

std::string GETDEFPRINTERNAME() {
    return state().name;
}

double GETLENPAGEINCH() {
    return state().line_inches;
}

bool PRNSSAVECONFIG() {
    return startup::UPDATEVALPRM("PRINTERS", Value(startup::USER_IDENT()), state().list);
}

void PRNGETCONFIG() {
    ConfigState& s = state();
    // Saved settings are dropped, the two flags set, the installed printers reread and output
    // switched to the printer before the list is read.
    s.saved_settings.reset();
    SETCHANGEPRN(Value(true));
    SETCHOICESCRN(Value(false));
    refresh_installed();
    WINCHNG2PRN();

    auto stored = [] { return padded_list(startup::GETPARVAL("PRINTERS")); };
    Value list = stored();
    // VALPRNTOINI and then WINPRNSREAD are tried only while the stored list is still empty, and
    // the list is reread after each; WINPRNSREAD saves what it finds through PRNSSAVECONFIG.
    if (list.size() == 0) {
        startup::VALPRNTOINI();
        list = stored();
    }
    if (list.size() == 0) {
        WINPRNSREAD();
        list = stored();
    }
    // With still no records the old list stays, and the message says that printing will not be
    // possible.
    if (list.size() == 0)
        startup::alert("Brak drukarek zainstalowanych w systemie.;Wydruki z systemu nie będą możliwe do uzyskania.");
    else
        s.list = list;
    // Synchronisation runs before the emulators are added and the default is chosen, so the
    // default is picked from the renamed records.
    if (flag("FLAGPRNSNCHR")) PRNSSYNCHR();
    add_configured_emulators();
    PRNSGETDEFAULT();
    WINPRNSCHECKDEF();
}

// Returns the 1-based index of the record made current, or 0 when the list is empty or no record
// is flagged default, which leaves the current record as it was. A sole record is made the default
// in the list itself.
int PRNSGETDEFAULT() {
    ConfigState& s = state();
    if (!s.list.is_array() || s.list.size() == 0) return 0;
    size_t found = 0;
    if (s.list.size() == 1) {
        s.list.at(1).at(kPrnDefault) = Value(true);
        found = 1;
    } else {
        for (size_t i = 1; i <= s.list.size() && !found; ++i)
            if (slot_of(s.list.at(i), kPrnDefault).logical_or(false)) found = i;
    }
    if (!found) return 0;
    s.current = *padded_record(s.list.at(found));
    s.name = text_slot(s.current, kPrnIdent);
    set_line_inches();
    return static_cast<int>(found);
}

// Asks only with FLAGPRNDFLT set and no record flagged default; the system's default printer is
// offered as a fourth button only when it is non-empty and among the configured records.
void WINPRNSCHECKDEF() {
    ConfigState& s = state();
    if (!flag("FLAGPRNDFLT")) return;
    for (size_t i = 1; i <= s.list.size(); ++i)
        if (slot_of(s.list.at(i), kPrnDefault).logical_or(false)) return;
    std::string text = "Nie zdefiniowano drukarki domyślnej dla systemu TQ-KORA";
    std::vector<std::string> buttons = {"Kontynuacja", "Kontynuacja bez ostrzeżeń", "Parametry wydruków"};
    const bool offer_system = !s.system_default.empty() && WINPRNSSCAN(s.system_default) > 0;
    if (offer_system) {
        text += ";Przyjąć domyślną drukarkę z systemu Windows ?";
        buttons.emplace_back("Z Windows");
    }
    // Button 1, Esc and a failed fourth choice all reach the default branch: no printer is current
    // afterwards and any object is released.
    switch (startup::alert(text, buttons)) {
        case 2:
            // The second button turns the flag off and saves the parameters, so the question is
            // not asked again while the flag stays off.
            vars().set("FLAGPRNDFLT", Value(false));
            startup::SAVEDODPAR();
            return;
        case 3:
            call_if_registered("PRNSETCONFIG", true);
            return;
        case 4:
            if (offer_system) {
                if (auto r = WINPRNINITCONFIG(s.system_default)) {
                    s.current = *r;
                    s.name = text_slot(s.current, kPrnIdent);
                    set_line_inches();
                    return;
                }
            }
            [[fallthrough]];
        default:
            s.current = default_printer_record();
            s.name.clear();
            release_object();
            return;
    }
}

// Returns the number of names tried, not the number of records built; the whole screen is saved
// first and restored at the end.
int WINPRNSREAD() {
    refresh_installed();
    const std::vector<std::string> names = state().installed;
    const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    // Clears the whole row and centres the line, starting at column 0 when the line is wider than
    // the screen.
    auto centred = [](int row, const std::string& line) {
        const int width = static_cast<int>(line.size());
        term::clear_region(row, 0, row, term::kCols - 1);
        term::write_at(row, std::max(0, (term::kCols - width) / 2), line);
    };
    centred(6, "Trwa odczytywanie danych o zainstalowanych drukarkach...");
    Value list = Value::make_array();
    int counter = 0;
    for (const std::string& name : names) {
        ++counter;
        // Each name is shown cut or padded to 40 characters, followed by a counter such as "3/7".
        std::string shown = name.substr(0, 40);
        shown.resize(40, ' ');
        centred(8, shown + " " + std::to_string(counter) + "/" + std::to_string(names.size()));
        term::flush();
        if (auto r = WINPRNINITCONFIG(name)) list.push(*r);
    }
    // The list replaced by the system's printers takes the system's default printer as its default, whatever
    // printer was current before.
    const std::string& system_default = state().system_default;
    // When the system default is not among the new records, the default flags set by
    // WINPRNINITCONFIG are left as they are.
    bool default_listed = false;
    for (size_t i = 1; i <= list.size(); ++i)
        default_listed = default_listed || CHECKNAME(text_slot(list.at(i), kPrnIdent), system_default);
    for (size_t i = 1; i <= list.size() && default_listed; ++i)
        list.at(i).at(kPrnDefault) = Value(CHECKNAME(text_slot(list.at(i), kPrnIdent), system_default));
    centred(6, "Zapis danych o zainstalowanych drukarkach...");
    // An empty result keeps the old list and saves nothing.
    state().list = list.size() ? list : state().list;
    if (list.size()) PRNSSAVECONFIG();
    centred(6, "Koniec instalacji drukarkach systemowych.");
    term::restore_region(screen);
    return static_cast<int>(names.size());
}

// Runs under run_protected, so any error gives a message and nullopt; a cancelled PDF identifier
// also gives nullopt, but without a message.
std::optional<Value> WINPRNINITCONFIG(std::string name) {
    std::optional<Value> result;
    ErrorInfo failure;
    const bool ok = run_protected(
        [&] {
            Value r = default_printer_record();
            // A virtual printer gets a raw record naming it as both target and identifier, with
            // nothing asked of the system.
            if (ISVIRTUAL(name)) {
                r.at(kPrnTarget) = Value(name);
                r.at(kPrnIdent) = Value(name);
                r.at(kPrnKind) = Value(kKindRaw);
                result = r;
                return;
            }
            if (ISPRNPDF(name)) {
                auto ident = std::make_shared<Value>(std::string(10, ' '));
                Value fields = Value::make_array();
                fields.push(startup::alert_get(ident, {.row = 0, .col = 0, .picture = "XXXXXXXXXX",
                                                       .prompt = "Identyfikator emulatora: "}));
                if (startup::alert_form("", fields) != 1) return;
                r.at(kPrnTarget) = Value(name);
                // Example: the identifier " A1 " gives "<emulator name>-A1"; the 10-character
                // field limits the suffix.
                r.at(kPrnIdent) = Value(name + "-" + std::string(text::alltrim(ident->text_or())));
                r.at(kPrnKind) = Value(kKindPdf);
                r.at(kPrnSize) = Value(10);
                r.at(kPrnDefault) = Value(false);
                result = r;
                return;
            }
            r.at(kPrnTarget) = Value(name);
            r.at(kPrnIdent) = Value(name);
            r.at(kPrnEject) = Value(false);
            const int dpi = os::printer_resolution(name);
            // Only 300, 600, 720 and 1200 are kept as reported; any other resolution becomes 600.
            r.at(kPrnQuality) = Value(dpi == 300 || dpi == 600 || dpi == 720 || dpi == 1200 ? dpi : 600);
            fit_page(r);
            // Flagged default only while no printer is current and the name is the system default.
            r.at(kPrnDefault) = Value(state().name.empty() && name == state().system_default);
            result = r;
        },
        &failure);
    if (!ok) {
        startup::alert("Błąd w trakcie odczytu danych z drukarki");
        return std::nullopt;
    }
    return result;
}

// A record whose target has at least two words is matched against installed names with the same
// number of words and the same words except the last, e.g. "Office Printer 1" against "Office
// Printer 2"; an installed name identical to the target is never a candidate.
void PRNSSYNCHR() {
    ConfigState& s = state();
    bool any = false;
    for (size_t i = 1; i <= s.list.size(); ++i) {
        Value& r = s.list.at(i);
        const std::string name = text_slot(r, kPrnTarget);
        const std::vector<std::string> words = name_words(name);
        if (words.size() < 2) continue;
        std::vector<std::string> candidates;
        for (const std::string& installed : s.installed) {
            const std::vector<std::string> other = name_words(installed);
            if (installed == name || other.size() != words.size()) continue;
            if (std::equal(words.begin(), words.end() - 1, other.begin())) candidates.push_back(installed);
        }
        if (candidates.empty()) continue;
        // The list is saved whenever any record had candidates, even if the user skipped every
        // choice.
        any = true;
        std::string chosen = candidates.front();
        if (candidates.size() > 1) {
            // With several candidates the user chooses; Esc leaves the record as it was.
            const int pick = startup::alert("Wybierz odpowiednik " + name, candidates);
            if (pick < 1) continue;
            chosen = candidates[static_cast<size_t>(pick - 1)];
        }
        r.at(kPrnTarget) = Value(chosen);
        r.at(kPrnIdent) = Value(chosen);
    }
    if (any) PRNSSAVECONFIG();
}

// Returns the 1-based position among the installed names, or 0; the wanted name is trimmed, the
// installed ones are not.
int ISPRNDEVICE(std::string name) {
    const std::string wanted = text::upper(text::alltrim(name));
    const auto& names = state().installed;
    for (size_t i = 0; i < names.size(); ++i)
        if (text::upper(names[i]) == wanted) return static_cast<int>(i + 1);
    return 0;
}

int PRNSCHOICE() {
    ConfigState& s = state();
    for (size_t i = 1; i <= s.list.size(); ++i)
        if (slot_of(s.list.at(i), kPrnDefault).logical_or(false)) return static_cast<int>(i);
    return PRNSLIST();
}

// Offers only records whose identifier is installed or virtual, with 999 standing for the
// clear-settings entry. With mark_default, PRNSGETDEFAULT runs first, making the default current
// before the choice, and that entry is marked and preselected. Returns the chosen list index, 999,
// or 0 when nothing was offered or chosen.
int PRNSLIST(bool mark_default, bool edit_params, bool offer_clear) {
    ConfigState& s = state();
    const Value kept = s.current.deep_copy();
    std::vector<std::pair<std::string, int>> entries;
    for (size_t i = 1; i <= s.list.size(); ++i) {
        const std::string ident = text_slot(s.list.at(i), kPrnIdent);
        if (ISPRNDEVICE(ident) > 0 || ISVIRTUAL(ident)) entries.emplace_back(ident, static_cast<int>(i));
    }
    if (offer_clear) entries.emplace_back("Wyczyść ustawienia", 999);
    int preselect = 1;
    const int def = mark_default ? PRNSGETDEFAULT() : 0;
    Value captions = Value::make_array();
    for (size_t i = 0; i < entries.size(); ++i) {
        std::string caption = entries[i].first;
        if (mark_default) {
            caption = (entries[i].second == def ? "■ " : "  ") + caption;
            if (entries[i].second == def) preselect = static_cast<int>(i + 1);
        }
        captions.push(Value(caption));
    }
    if (entries.empty()) return 0;
    const int pick =
        int_of(call_by_name("MYALERT", Value("Proszę wybrać drukarkę."), captions, Value(), Value(preselect)));
    if (pick < 1 || pick > static_cast<int>(entries.size())) return 0;
    const int index = entries[static_cast<size_t>(pick - 1)].second;
    if (index == 999) return 999;
    const Value& chosen = s.list.at(static_cast<size_t>(index));
    // When editing the printer whose target is already current, the current record is kept as it
    // stands instead of being copied from the list.
    if (!(edit_params && text_slot(chosen, kPrnTarget) == text_slot(s.current, kPrnTarget)))
        s.current = *padded_record(chosen);
    s.name = entries[static_cast<size_t>(pick - 1)].first;
    // A failed parameter edit puts back the record kept at the start and takes the name from its
    // target slot.
    if (edit_params && !WINPRNSETPARAM(index, s.name, 0)) {
        s.current = kept;
        s.name = text_slot(kept, kPrnTarget);
        return 0;
    }
    set_line_inches();
    // The chosen target becomes the output, and an existing print file is appended to without
    // asking.
    USTAW_SETPRN(text_slot(s.current, kPrnTarget), Value(true));
    return index;
}

int WINCHOICEPRNPROPERTY() {
    const int pick = startup::alert("", {"Wybór drukarki", "Zmiana właściwości"});
    if (pick == 1) return PRNSLIST(true);
    if (pick == 2) call_if_registered("PRNSETCONFIG");
    return 0;
}

// Returns the index of the first record that was default before, or 0. With at most one record, or
// with n out of range, nothing changes; otherwise all flags are cleared and record n is flagged,
// made current and its target made the output.
int PRNSSETDEFAULT(int n) {
    ConfigState& s = state();
    const int count = static_cast<int>(s.list.size());
    if (count <= 1 || n < 1 || n > count) return 0;
    int old = 0;
    for (int i = 1; i <= count; ++i) {
        Value& r = s.list.at(static_cast<size_t>(i));
        if (slot_of(r, kPrnDefault).logical_or(false) && !old) old = i;
        r.at(kPrnDefault) = Value(false);
    }
    s.list.at(static_cast<size_t>(n)).at(kPrnDefault) = Value(true);
    s.current = *padded_record(s.list.at(static_cast<size_t>(n)));
    s.name = text_slot(s.current, kPrnIdent);
    set_line_inches();
    USTAW_SETPRN(text_slot(s.current, kPrnTarget), Value(true));
    return old;
}

// A number picks by 1-based index; a text picks the first record whose target starts with it,
// without regard to case, and an empty text picks none. False leaves everything as it was.
bool PRNSSETPRN(const Value& index_or_name) {
    ConfigState& s = state();
    size_t found = 0;
    if (index_or_name.is_number()) {
        const int n = int_of(index_or_name);
        if (n >= 1 && static_cast<size_t>(n) <= s.list.size()) found = static_cast<size_t>(n);
    } else {
        const std::string prefix = index_or_name.text_or();
        for (size_t i = 1; i <= s.list.size() && !found; ++i)
            if (!prefix.empty() && starts_with_ci(text_slot(s.list.at(i), kPrnTarget), prefix)) found = i;
    }
    if (!found) return false;
    s.current = *padded_record(s.list.at(found));
    s.name = text_slot(s.current, kPrnIdent);
    set_line_inches();
    USTAW_SETPRN(text_slot(s.current, kPrnTarget), Value(true));
    return true;
}

// The first record whose identifier CHECKNAME matches, so "X.PRN" finds a record "X"; 0 when there
// is none.
int WINPRNSSCAN(std::string name) {
    const Value& list = state().list;
    for (size_t i = 1; i <= list.size(); ++i)
        if (CHECKNAME(text_slot(list.at(i), kPrnIdent), name)) return static_cast<int>(i);
    return 0;
}

// True when the name begins with the identifier of a configured record whose printer is installed;
// a blank name is never a printer.
bool WINCHKPRINTER(std::string name) {
    if (text::alltrim(name).empty()) return false;
    const Value& list = state().list;
    for (size_t i = 1; i <= list.size(); ++i) {
        const std::string ident = text_slot(list.at(i), kPrnIdent);
        if (!ident.empty() && ISPRNDEVICE(ident) > 0 && starts_with_ci(name, ident)) return true;
    }
    return false;
}

// A throwaway object tells whether the printer can be created and reports any font.
bool WINCHKOPRN(std::string name) {
    Win_StdPrn printer(name);
    return printer.Create() && !printer.GetFonts().empty();
}

// ---- drivers

std::optional<std::vector<std::vector<std::string>>> read_driver_file() {
    std::string bytes;
    if (os::read_file(startup::install_dir() + "PRINTERS.CFG", bytes) != 0) return std::nullopt;
    std::vector<std::vector<std::string>> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, std::min<size_t>(end - start, 3072));
        start = end + 1;
        // A CR directly followed by LF ends one line, not two.
        if (end < bytes.size() && bytes[end] == '\r' && start < bytes.size() && bytes[start] == '\n') ++start;
        const std::string trimmed(text::alltrim(line));
        if (trimmed.empty() || trimmed[0] == ';') continue;
        std::vector<std::string> fields;
        size_t from = 0;
        for (;;) {
            const size_t comma = trimmed.find(',', from);
            fields.emplace_back(text::alltrim(trimmed.substr(from, comma - from)));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        lines.push_back(std::move(fields));
    }
    return lines;
}

// Tokens are separated by blanks: one that starts with a digit gives a single byte from its
// leading digits, and any other goes in as typed. Example: "27 64 AB" gives the bytes 27 and 64
// followed by "AB".
std::string driver_code_bytes(const std::string& field) {
    std::string out;
    size_t i = 0;
    while (i < field.size()) {
        while (i < field.size() && field[i] == ' ') ++i;
        const size_t end = std::min(field.find(' ', i), field.size());
        if (end == i) break;
        const std::string token = field.substr(i, end - i);
        if (std::isdigit(static_cast<unsigned char>(token[0]))) {
            // The byte of the leading number (kept modulo 256, so that no number is too long).
            unsigned value = 0;
            for (size_t k = 0; k < token.size() && std::isdigit(static_cast<unsigned char>(token[k])); ++k)
                value = (value * 10 + static_cast<unsigned>(token[k] - '0')) & 0xFF;
            out += static_cast<char>(value);
        } else {
            out += token;
        }
        i = end;
    }
    return out;
}

// The first line holds slot numbers and the second labels; drivers follow from the third line and
// are chosen by a first field that starts with name. The code table is emptied first, so a failure
// leaves none installed.
bool PRNGETDOTDRIVER(std::string name) {
    install_code_table({});
    const auto lines = read_driver_file();
    if (!lines) {
        startup::alert("U W A G A;;Brak lub brak dostępu do zbioru sterowników drukarek;" + startup::install_dir() +
                       "PRINTERS.CFG;Wydruki będą nieprawidłowe !");
        return false;
    }
    const std::vector<std::string>* driver = nullptr;
    for (size_t i = 2; i < lines->size() && !driver; ++i)
        if (!(*lines)[i].empty() && (*lines)[i][0].compare(0, name.size(), name) == 0) driver = &(*lines)[i];
    if (!driver || lines->size() < 2) {
        startup::alert("Nieznany sterownik drukarki: " + name);
        return false;
    }
    const std::vector<std::string>& numbers = (*lines)[0];
    const std::vector<std::string>& labels = (*lines)[1];
    const size_t n = numbers.size();
    ControlCodeTable table;
    table.codes = *driver;
    // The codes are cut or padded to the number of slot numbers on the first line.
    table.codes.resize(n);
    // From slot 5 on, a slot whose number points at a non-empty label (1-based) is listed under
    // that label; slots 1 to 4 never are.
    for (size_t slot = 5; slot <= n; ++slot) {
        const double at = text::val(numbers[slot - 1]);
        if (!(at >= 1 && at <= static_cast<double>(labels.size()))) continue;  // unlabelled
        const std::string& label = labels[static_cast<size_t>(at) - 1];
        if (label.empty()) continue;
        table.labels.push_back(label);
        table.slots.push_back(static_cast<int>(slot));
    }
    // Slots 1 and 2 stay as text; from slot 3 on, each field is turned into control bytes.
    for (size_t slot = 3; slot <= n; ++slot) table.codes[slot - 1] = driver_code_bytes(table.codes[slot - 1]);
    install_code_table(std::move(table));
    return true;
}

// ---- jobs

bool WININITPRN(const std::string& document) {
    ConfigState& s = state();
    set_printed_document(document);
    if (s.name.empty()) PRNSLIST();
    if (s.name.empty()) {
        startup::alert("Brak drukarki.");
        return false;
    }
    PrinterRef kept;
    const PrinterRef existing = config_printer();
    if (existing && s.one_document && existing->IsStd() && kind_of(s.current) == kKindWindows) {
        kept = existing;
    } else if (existing) {
        release_object();
    }
    PrinterRef object;
    switch (kind_of(s.current)) {
        // PDF output is handed to STARTTOPDF, whose result is returned; no object is set here.
        case kKindPdf:
            return call_if_registered("STARTTOPDF", document).logical_or(false);
        case kKindRaw: {
            // Raw printers never run in one-document mode; 238 is int_of's fallback for the
            // character set.
            s.one_document = false;
            auto raw = std::make_shared<Win_DOTPrn>(text_slot(s.current, kPrnTarget), document);
            PRNGETDOTDRIVER(text_slot(s.current, kPrnDriver));
            raw->set_driver(active_code_table());
            raw->CharSet(int_of(slot_of(s.current, kPrnCharSet), 238));
            if (raw->Create()) object = raw;
            break;
        }
        default: {
            auto drawn = kept ? std::static_pointer_cast<Win_StdPrn>(kept)
                              : std::make_shared<Win_StdPrn>(text_slot(s.current, kPrnTarget));
            // A kept object is not opened again; after opening, the record is refreshed from the
            // object and the line width recomputed.
            if (kept || open_std_printer(*drawn, s.current, s.one_document)) {
                refresh_record_from(*drawn, s.current);
                set_line_inches();
                object = drawn;
            }
            break;
        }
    }
    if (!object) {
        // A print system that does not answer is said so: the printer itself may be fine.
        const bool system_down = kind_of(s.current) != kKindPdf &&
                                 !ISVIRTUAL(text_slot(s.current, kPrnTarget)) && !os::print_system_running();
        startup::alert("Błąd podczas próby przygotowania do wydruku drukarki:;" + s.name +
                       (system_down ? ";System wydruku (CUPS) nie działa" : ""));
        return false;
    }
    // The new object becomes both the configuration's printer and the local printer.
    set_config_printer(object);
    SETLOCALPRINTER(object);
    return true;
}

// The character set becomes 255 unless it is already 255, 256, 2 or 257, and a non-PDF record
// takes its form font; both slots are restored after WININITPRN, whether or not it succeeded.
bool FRMWININITPRN(const std::string& document) {
    ConfigState& s = state();
    const Value saved_set = slot_of(s.current, kPrnCharSet), saved_font = slot_of(s.current, kPrnFont);
    const int set = int_of(saved_set);
    if (set != 255 && set != 256 && set != 2 && set != 257) PRNCONFGET(kPrnCharSet, Value(255));
    if (kind_of(s.current) != kKindPdf) PRNCONFGET(kPrnFont, slot_of(s.current, kPrnFormFont));
    const bool ok = WININITPRN(document);
    PRNCONFGET(kPrnCharSet, saved_set);
    PRNCONFGET(kPrnFont, saved_font);
    return ok;
}

// PDF output is ended through ENDTOPDF and then released; a graphic object in one-document mode is
// kept open; any other object is released.
void WINENDPRN() {
    const PrinterRef p = config_printer();
    if (!p) return;
    if (p->IsPdf()) {
        call_if_registered("ENDTOPDF");
    } else if (state().one_document && p->IsStd()) {
        return;  // the document stays open for the next job
    }
    release_object();
}

bool STARTPRINTDOC(std::string name) {
    const PrinterRef p = config_printer();
    return p && p->StartDoc(name);
}

bool ENDPRINTDOC() {
    const PrinterRef p = config_printer();
    return p && p->EndDoc();
}

// The mode is only switched on for a current record of kind kKindWindows; the previous mode is
// returned.
bool SETONEDOCUMENT(bool on) {
    ConfigState& s = state();
    const bool old = s.one_document;
    s.one_document = on && kind_of(s.current) == kKindWindows;
    const PrinterRef p = config_printer();
    if (p && p->IsStd()) {
        std::static_pointer_cast<Win_StdPrn>(p)->set_one_document(s.one_document);
        // The document kept open across jobs ends with the mode.
        if (old && !s.one_document) {
            p->EndDoc();
            release_object();
        }
    }
    return old;
}

bool one_document_mode() {
    return state().one_document;
}

// Takes the settings of the current graphic object; false when there is none.
bool SYSTEMPRNSTORE() {
    const auto p = graphic_printer(Value());
    if (!p) return false;
    state().saved_settings = p->settings();
    return true;
}

// Applies the stored settings to the current graphic object; false when either is missing.
bool SYSTEMPRNRESTORE() {
    const auto p = graphic_printer(Value());
    if (!p || !state().saved_settings) return false;
    p->apply(*state().saved_settings);
    return true;
}

// ---- report bindings

bool WRITEPRNTORAP(std::string key, const Value& record) {
    const std::string text = startup::to_tagged(record);
    if (os::reg::write_value(os::reg::Hive::CurrentUser, kBindingKey + last_255(key) + binding_suffix(), "",
                             Value(text)) == os::reg::Status::Ok)
        return true;
    return startup::edit_ini_file(kBindingIni,
                                  [&](startup::TExtIniFile& ini) { ini.WriteArray(kBindingSection, key, record); });
}

// Tries the suffixed registry key, then the plain one, then the ini file; true when a non-empty
// array was found.
bool READPRNTORAP(std::string key, Value& record) {
    record = read_binding(last_255(key) + binding_suffix());
    if (!record.is_array() || record.size() == 0) record = read_binding(last_255(key));
    if (!record.is_array() || record.size() == 0) {
        const startup::TExtIniFile ini{startup::TIniFile(kBindingIni)};
        record = ini.ReadArray(kBindingSection, key, Value::make_array());
    }
    return record.is_array() && record.size() > 0;
}

// Stops at the first removal that succeeds: the suffixed key, then the plain key, then the ini
// entry.
bool CLEARPRNTORAP(std::string key) {
    using os::reg::Status;
    if (os::reg::delete_key(os::reg::Hive::CurrentUser, kBindingKey + last_255(key) + binding_suffix(), true) ==
        Status::Ok)
        return true;
    if (os::reg::delete_key(os::reg::Hive::CurrentUser, kBindingKey + last_255(key), true) == Status::Ok)
        return true;
    return startup::edit_ini_file(kBindingIni,
                                  [&](startup::TExtIniFile& ini) { ini.DeleteKey(kBindingSection, key); });
}

// The bound record becomes current and its target the output, appended to; false, with the current
// printer unchanged, when there is no binding.
bool WINPRNGETFROMRAP(std::string key) {
    Value record;
    if (!READPRNTORAP(key, record)) return false;
    const auto r = padded_record(record);
    if (!r) return false;
    state().current = *r;
    state().name = text_slot(*r, kPrnIdent);
    set_line_inches();
    USTAW_SETPRN(text_slot(*r, kPrnTarget), Value(true));
    return true;
}

// Choosing the clear entry removes the binding and goes back to the default printer; any other
// choice binds the record that is now current. The result is true in every case.
bool WINPRNSETTORAP(std::string key) {
    const int pick = PRNSLIST(false, true, true);
    if (pick == 999) {
        CLEARPRNTORAP(key);
        PRNSGETDEFAULT();
    } else if (pick > 0) {
        WRITEPRNTORAP(key, state().current);
    }
    return true;
}

// ---- helpers

double HBINT(double x) {
    return std::trunc(x);
}

// Example: "lp" and " LP.PRN" match; an empty first name never matches.
bool CHECKNAME(std::string a, std::string b) {
    const std::string x = text::upper(text::alltrim(a)), y = text::upper(text::alltrim(b));
    return !x.empty() && (x == y || x + ".PRN" == y);
}

bool ISVIRTUAL(std::string name) {
    return starts_with_ci(name, kVirtualPrinter);
}

bool ISPRNPDF(std::string name) {
    return starts_with_ci(name, kPdfEmulator);
}

std::string ISPRNINWIN(std::string name) {
    return ISPRNDEVICE(name) > 0 ? "[X]" : "[ ]";
}

namespace {

// Sides 1 to 4 are left, right, top and bottom as the RECALC functions pass them; negative
// millimetres count as 0, and without a graphic printer the result is 0.
int margin_position(const Value& object, int side, double mm) {
    const auto p = graphic_printer(object);
    return p ? p->SetMarginMM(side, std::max(mm, 0.0)) : 0;
}

// Half the size and twice the pitch on, the current record's font back off.
bool script_font(const Value& object, bool on) {
    const auto p = graphic_printer(object);
    if (!p) return false;
    if (on) {
        // Example: 14 point at 10 cpi becomes 7 point at 20; switching off returns to the record's
        // font, with 14 and 10 when its slots hold no numbers.
        p->SetFont("", std::trunc(p->font_size() / 2), p->pitch() * 2);
    } else {
        const Value& r = state().current;
        p->SetFont(text_slot(r, kPrnFont), slot_of(r, kPrnSize).num_or(14), slot_of(r, kPrnCpi).num_or(10));
    }
    return true;
}

}  // namespace

int RECALCLEFTMARGIN(const Value& object, double mm) {
    return margin_position(object, 1, mm);
}

int RECALCRIGHTMARGIN(const Value& object, double mm) {
    return margin_position(object, 2, mm);
}

int RECALCTOPMARGIN(const Value& object, double mm) {
    return margin_position(object, 3, mm);
}

int RECALCBOTTOMMARGIN(const Value& object, double mm) {
    return margin_position(object, 4, mm);
}

int RECALCWIDTH(const Value& object) {
    const auto p = graphic_printer(object);
    return p ? p->ReCalcWidth() : 0;
}

bool WINSUPERSCRIPT(const Value& object, bool on) {
    if (!script_font(object, on)) return false;
    // Only superscript raises the line; script_font has already confirmed that there is a graphic
    // printer.
    graphic_printer(object)->RaiseLine(on);
    return true;
}

bool WINSUBSCRIPT(const Value& object, bool on) {
    return script_font(object, on);
}

namespace {
PrinterJobs* installed_jobs = nullptr;
}  // namespace

void set_printer_jobs(PrinterJobs* jobs) {
    installed_jobs = jobs;
}

// Jobs set from outside take precedence; otherwise the program's own single object is used.
PrinterJobs& printer_jobs() {
    static PrinterJobs own;
    return installed_jobs ? *installed_jobs : own;
}

// The object is released before the state is replaced by a fresh one.
void reset_printer_config() {
    release_object();
    state() = ConfigState{};
}

void register_printer_config_functions() {
    // Registered by hand so that a missing second argument only reads the slot, while a given one,
    // even nil, is written.
    registry().add("PRNCONFGET", [](Args a) {
        return PRNCONFGET(int_of(arg(a, 0)), a.size() > 1 ? std::optional<Value>(a[1]) : std::nullopt);
    });
    register_function("PRNCONFSG", &PRNCONFSG);
    register_function("PRNGETCONFIG", &PRNGETCONFIG);
    register_function("GETDEFPRINTERNAME", &GETDEFPRINTERNAME);
    register_function("GETLENPAGEINCH", &GETLENPAGEINCH);
    register_function("PRNSSAVECONFIG", &PRNSSAVECONFIG);
    register_function("PRNSGETDEFAULT", &PRNSGETDEFAULT);
    register_function("WINPRNSCHECKDEF", &WINPRNSCHECKDEF);
    register_function("WINPRNSREAD", &WINPRNSREAD);
    register_function("WINPRNINITCONFIG", &WINPRNINITCONFIG);
    register_function("PRNSSYNCHR", &PRNSSYNCHR);
    register_function("ISPRNDEVICE", &ISPRNDEVICE);
    register_function("PRNSCHOICE", &PRNSCHOICE);
    register_function("PRNSLIST", &PRNSLIST);
    register_function("WINCHOICEPRNPROPERTY", &WINCHOICEPRNPROPERTY);
    register_function("PRNSSETDEFAULT", &PRNSSETDEFAULT);
    register_function("PRNSSETPRN", &PRNSSETPRN);
    register_function("WINPRNSSCAN", &WINPRNSSCAN);
    register_function("WINCHKPRINTER", &WINCHKPRINTER);
    register_function("WINCHKOPRN", &WINCHKOPRN);
    register_function("PRNGETDOTDRIVER", &PRNGETDOTDRIVER);
    register_function("WININITPRN", &WININITPRN);
    register_function("FRMWININITPRN", &FRMWININITPRN);
    register_function("WINENDPRN", &WINENDPRN);
    register_function("STARTPRINTDOC", &STARTPRINTDOC);
    register_function("ENDPRINTDOC", &ENDPRINTDOC);
    register_function("SETONEDOCUMENT", &SETONEDOCUMENT);
    register_function("SYSTEMPRNSTORE", &SYSTEMPRNSTORE);
    register_function("SYSTEMPRNRESTORE", &SYSTEMPRNRESTORE);
    register_function("WINPRNGETFROMRAP", &WINPRNGETFROMRAP);
    register_function("WINPRNSETTORAP", &WINPRNSETTORAP);
    register_function("WRITEPRNTORAP", &WRITEPRNTORAP);
    register_function("READPRNTORAP", &READPRNTORAP);
    register_function("CLEARPRNTORAP", &CLEARPRNTORAP);
    register_function("HBINT", &HBINT);
    register_function("CHECKNAME", &CHECKNAME);
    register_function("ISVIRTUAL", &ISVIRTUAL);
    register_function("ISPRNPDF", &ISPRNPDF);
    register_function("ISPRNINWIN", &ISPRNINWIN);
    register_function("RECALCLEFTMARGIN", &RECALCLEFTMARGIN);
    register_function("RECALCRIGHTMARGIN", &RECALCRIGHTMARGIN);
    register_function("RECALCTOPMARGIN", &RECALCTOPMARGIN);
    register_function("RECALCBOTTOMMARGIN", &RECALCBOTTOMMARGIN);
    register_function("RECALCWIDTH", &RECALCWIDTH);
    register_function("WINSUPERSCRIPT", &WINSUPERSCRIPT);
    register_function("WINSUBSCRIPT", &WINSUBSCRIPT);
}

}  // namespace vk::printing
