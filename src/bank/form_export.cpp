/*
 * Writes transfer rows as a form-generator file: an INI-style .DTA file with a "formularze"
 * section giving the count and one "form_N" section per form, whose fields P1…P99 come from a row.
 * VEKEKSPORT checks the amounts, asks for the file name through READFILENAME and then writes
 * through VEKWRITETO. The chosen print format lives in process-wide state: SETFPRZ4 or the
 * READFORMPRZ dialog set it, and VEKWRITETO asks for it on the first write when neither has. In
 * mode 1 a serial order becomes a single summary form, and PRZDRUKZAL runs after the file is
 * closed.
 */
#include "bank/form_export.h"

#include <filesystem>

#include "assets/asset_areas.h"
#include "bank/bank_export.h"
#include "bank/bank_standards.h"
#include "bank/ini_class.h"
#include "bank/transfer_orders.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "screen/dialog_form.h"
#include "screen/file_fields.h"
#include "startup/alert_by_name.h"
#include "startup/path_helpers.h"
#include "tables/data_sets.h"
#include "tables/file_utils.h"

namespace vk::bank {

namespace {

struct PrintFormat {
    const char* symbol;
    const char* label;
};
// Each symbol is written to a form's "symbol" key and is the only value SETFPRZ4 accepts; each
// label is what the format dialog shows.
constexpr PrintFormat kFormats[] = {{"BPW_1", "1 odcinek na stronie"},
                                    {"BPW2_1", "2 odcinki na stronie"},
                                    {"BPW4_1", "4 odcinki na stronie"}};

// `chosen` turns on only when SETFPRZ4 accepts a symbol, and until then VEKWRITETO opens the
// format dialog before writing.
struct FormState {
    std::string format = "BPW4_1";
    bool chosen = false;
};
// One instance per process, kept between exports and returned to its defaults only by
// reset_form_export.
FormState& state() {
    static FormState s;
    return s;
}

// Pads to two digits, e.g. 7 gives "07" and 12 gives "12".
std::string two(int n) {
    return n < 10 ? "0" + std::to_string(n) : std::to_string(n);
}

// The date format for the time the file is written.
class DateFormatFor {
  public:
    // Saves the global date format and replaces it for the object's lifetime, and the destructor
    // puts it back. Copying is deleted so the saved format is restored exactly once.
    explicit DateFormatFor(std::string format) : saved_(text::date_settings().format) {
        text::date_settings().format = std::move(format);
    }
    ~DateFormatFor() { text::date_settings().format = saved_; }
    DateFormatFor(const DateFormatFor&) = delete;
    DateFormatFor& operator=(const DateFormatFor&) = delete;

  private:
    std::string saved_;
};

}  // namespace

void reset_form_export() {
    state() = {};
}

// Returns the format in force before the call. An unknown symbol changes neither the format nor
// `chosen`, so the caller gets the current format back.
std::string SETFPRZ4(std::string_view symbol) {
    const std::string before = state().format;
    for (const PrintFormat& f : kFormats)
        if (symbol == f.symbol) {
            state().format = f.symbol;
            state().chosen = true;
        }
    return before;
}

// Starts the drop-down on the current format. Cancelling shows a message and leaves the state
// untouched, including `chosen`.
bool READFORMPRZ() {
    auto held = screen::held_value(Value(state().format));
    std::vector<screen::DialogForm::Choice> choices;
    for (const PrintFormat& f : kFormats) choices.push_back({f.label, Value(f.symbol)});
    screen::DialogForm form;
    form.drop(0, 0, "Format wydruku przelewów: ", held, choices, "RKB_PRZ");
    form.buttons(2, 6, 26);
    if (!form.run("Format przelewów")) {
        startup::alert("Zrezygnowano z ustawienia formatu przelewów.");
        return false;
    }
    SETFPRZ4(held->text_or());
    return true;
}

// Codes 1–3 from check_file_name are refusals, each with its own message. A name that passes and
// names an existing file is kept only if the user picks "Kasowanie" (button 1) and KILLFILE erases
// it.
bool CHECKFILE(std::string& name, bool required, std::string_view extension) {
    switch (tables::check_file_name(name, extension, !required, 1)) {
        case 1:
            startup::alert("Nazwa tabeli musi być wypełniona.");
            return false;
        case 2:
            startup::alert("Błędna nazwa tabeli:;" + std::string(text::alltrim(name)));
            return false;
        case 3:
            startup::alert("Tabela:;" + std::string(text::alltrim(name)) + ";" +
                           "nie istnieje i nie można jej utworzyć.");
            return false;
        default:
            break;
    }
    const std::string file(text::alltrim(name));
    // A blank name reaches this point only when `required` is false, and it passes.
    if (file.empty() || !std::filesystem::exists(os::to_host(file))) return true;
    if (startup::alert("Zbiór:;" + file + ";istnieje.", {"Kasowanie", "Rezygnacja"}) != 1) return false;
    // A file that cannot be erased is not written over.
    return startup::KILLFILE(file);
}

// Looks up the key DirKora in section "PARAMS_<set number>_Generator formularzy" of VKPARAM.INI in
// the current set's branch directory. It returns empty when there is no branch directory, no INI
// file, or the file fails to open.
std::string GETDTAPATH() {
    const tables::SetDescriptor& set = tables::current_set();
    if (text::alltrim(set.branch_dir).empty()) return {};
    const std::string ini_name = startup::PATHSLASH(set.branch_dir) + "VKPARAM.INI";
    if (!std::filesystem::exists(os::to_host(ini_name))) return {};
    IniFile ini;
    if (!ini.OPENFILE(ini_name, IniFile::kRead)) return {};
    const std::string section = "PARAMS_" + std::string(text::alltrim(text::str(set.set, 10, 0))) +
                                "_Generator formularzy";
    const std::string dir(text::alltrim(ini.GETVALUE(section, "DirKora", Value("")).text_or()));
    ini.CLOSE();
    return dir;
}

// Builds "BP" plus day, minute and second. For example, on the 5th with 50829 seconds gives minute
// 50829/60%60 = 7 and second 9, so the name is BP050709.DTA.
std::string default_dta_name(std::string_view directory) {
    const os::LocalTime now = os::local_time();
    const int s = static_cast<int>(now.seconds);
    std::string name = startup::PATHSLASH(directory) + "BP" + two(now.date.day()) + two(s / 60 % 60) +
                       two(s % 60) + ".DTA";
    // Space-padded to at least 64 characters, and a longer path is kept whole.
    name.resize(std::max<size_t>(name.size(), 64), ' ');
    return name;
}

// A blank name gets a default in the INI directory, or else in the path ABANKPATHSCAN finds for
// `bank`, or else in the current directory. On OK, `name` takes the trimmed typed text, and on
// cancel it keeps that default.
bool READFILENAME(std::string& name, std::string_view bank) {
    if (text::alltrim(name).empty()) {
        std::string dir = GETDTAPATH();
        if (dir.empty()) dir = ABANKPATHSCAN(bank).value_or("");
        name = default_dta_name(dir);
    }
    auto held = screen::held_value(Value(name));
    // The file chooser lists the .DTA files from the typed path.
    const Value choose = block_of([](Args a) {
        const Value field = arg(a, 0);
        const std::string typed(text::alltrim(assets::field_value(field).text_or()));
        const std::string dir = startup::EXTRACTPATH(typed, true);
        const std::string chosen = screen::SZPERACZ(Value("*.DTA"), dir.empty() ? Value() : Value(dir));
        if (!chosen.empty()) assets::put_field_value(field, Value(chosen));
        return Value();
    });
    screen::DialogForm form;
    // The check runs on a copy, so any change CHECKFILE makes to the name does not reach the
    // field.
    form.entry(0, 0, "Nazwa zbioru: ", held, "@!S48", {}, [](const screen::GetRef& g) {
        std::string n = assets::field_value(g->self()).text_or();
        return CHECKFILE(n, true, "DTA");
    }, choose);
    form.buttons(2, 14, 40);
    if (!form.run("Plik eksportu")) return false;
    std::string typed = held->text_or();
    // The accepted text passes check_file_name once more with the DTA extension before it is
    // trimmed into `name`.
    tables::check_file_name(typed, "DTA", false, 0);
    name = std::string(text::alltrim(typed));
    return true;
}

namespace {

// The forms of the rows: in mode 1 the serial order's summary alone.
TransferRows forms_of(const TransferRows& rows, int mode, const Value& serial) {
    // An empty list stays empty in mode 1 as well, because PREPSERIAL is not called for it.
    if (mode == 1 && !rows.empty()) return {PREPSERIAL(rows, serial).front()};
    return rows;
}

// Whether a transfer or the serial summary has an amount the forms cannot take, said in a message. The form
// generator fills forms, not a bank's import: only the amounts are held to the banks' rules.
bool forms_refused(const TransferRows& rows, int mode, const Value& serial) {
    // In mode 1 the summary is checked too, since its total can fail where each single transfer
    // passed.
    std::string refusal = export_refusal("VEKEKSPORT", {}, rows, false);
    if (refusal.empty() && mode == 1)
        refusal = export_refusal("VEKEKSPORT", {}, forms_of(rows, mode, serial), false);
    if (!refusal.empty()) startup::alert(refusal);
    return !refusal.empty();
}

}  // namespace

// Returns the number of forms written, or 0 when the amounts are refused, the file cannot be
// created or it fails to close.
int VEKWRITETO(const TransferRows& rows, const std::string& file, int mode, const Value& serial) {
    if (forms_refused(rows, mode, serial)) return 0;
    // The dialog's result is ignored: on cancel the format already in force, BPW4_1 by default, is
    // written.
    if (!state().chosen) READFORMPRZ();
    const TransferRows forms = forms_of(rows, mode, serial);
    int written = 0;
    {
        // Dates written inside this block take the form dd-mm-yyyy, and the old format returns
        // when the block ends, before PRZDRUKZAL runs.
        const DateFormatFor dates("dd-mm-yyyy");
        IniFile ini;
        if (!ini.OPENFILE(file, IniFile::kCreate)) return 0;
        ini.SETVALUE("formularze", "count", Value(std::to_string(forms.size())));
        for (const TransferRow& r : forms) {
            // Sections are numbered from form_1 up to the count stored above.
            const std::string section = "form_" + std::to_string(++written);
            ini.SETVALUE(section, "vek_ident", Value(std::string(text::alltrim(r.payee_name))));
            ini.SETVALUE(section, "symbol", Value(state().format));
            ini.SETVALUE(section, "edit", Value("1"));
            ini.SETVALUE(section, "calc", Value("1"));
            ini.SETVALUE(section, "CodePage", Value("CP852"));
            // The form's fields in the order of the row's slots.
            ini.SETVALUE(section, "P9", Value(r.payer_name));
            ini.SETVALUE(section, "P8", Value(r.payer_account));
            ini.SETVALUE(section, "P1", Value(r.payee_name));
            ini.SETVALUE(section, "P99", Value(r.payee_address));
            ini.SETVALUE(section, "P4", Value(r.payee_account));
            ini.SETVALUE(section, "P7", Value::number(r.amount, 2));
            ini.SETVALUE(section, "P11", Value(r.title));
            ini.SETVALUE(section, "P23", Value(r.date));
        }
        // A failed close yields 0 even though the sections were counted.
        if (!ini.CLOSE()) return 0;
    }
    if (mode == 1) PRZDRUKZAL(rows, serial);
    return written;
}

// Only a refusal of the amounts returns false. An empty list or a cancelled file name returns true
// and leaves `count` unchanged.
bool VEKEKSPORT(const TransferRows& rows, int& count, int mode, const Value& serial) {
    if (rows.empty()) return true;
    if (forms_refused(rows, mode, serial)) return false;
    std::string name;
    // The first six characters of the first row's payer account are the bank used to find a
    // default directory.
    if (!READFILENAME(name, rows.front().payer_account.substr(0, 6))) {
        startup::alert("Rezygnacja z eksportu");
        return true;
    }
    count += VEKWRITETO(rows, name, mode, serial);
    return true;
}

void register_form_export_functions() {
    registry().add("SETFPRZ4", [](Args a) { return Value(SETFPRZ4(arg(a, 0).text_or())); });
    register_function("READFORMPRZ", &READFORMPRZ);
    register_function("GETDTAPATH", &GETDTAPATH);
    registry().add("CHECKFILE", [](Args a) {
        std::string name = arg(a, 0).text_or();
        // Defaults: the file is required, and the extension is DTA unless the third argument is
        // text.
        return Value(CHECKFILE(name, arg(a, 1).logical_or(true), arg(a, 2).is_text() ? arg(a, 2).text() : "DTA"));
    });
    registry().add("READFILENAME", [](Args a) {
        std::string name = arg(a, 0).text_or();
        const bool ok = READFILENAME(name, arg(a, 1).text_or());
        // On success the chosen name goes back into the caller's first argument.
        if (ok && !a.empty()) a[0] = Value(name);
        return Value(ok);
    });
    registry().add("VEKWRITETO", [](Args a) {
        return Value(VEKWRITETO(rows_from_value(arg(a, 0)), arg(a, 1).text_or(), int_of(arg(a, 2)), arg(a, 3)));
    });
    registry().add("VEKEKSPORT", [](Args a) {
        // `count` is read from the second argument and written back to it, but only when that
        // argument was passed.
        int count = a.size() > 1 ? int_of(a[1]) : 0;
        const bool ok = VEKEKSPORT(rows_from_value(arg(a, 0)), count, int_of(arg(a, 2)), arg(a, 3));
        if (a.size() > 1) a[1] = Value(count);
        return Value(ok);
    });
}

}  // namespace vk::bank
