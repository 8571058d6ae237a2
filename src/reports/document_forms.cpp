/*
 * Prints the current asset document on the form of its type. DRUK_DOK reads the DOKRUCH record,
 * class and type, finds the form symbol and builds the form's path in the ZR_ST0 directory. It
 * then loops over a menu: each choice is stored in the private S_PCH1, and the form's .DBF, .MEM
 * and line table are checked. If the checks pass, it declares CZYM_DRUK and CZYM_PRZEG blocks for
 * WYDRUK. Those blocks call FORMDOK, which returns to the saved record and runs W_FORM under
 * CALLPRINT. NAZWADOK turns the "{" path into the form name W_FORM receives.
 */
#include "reports/document_forms.h"

#include <cctype>
#include <filesystem>

#include "assets/asset_areas.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "printing/destination.h"
#include "printing/form_printer.h"
#include "reports/document_reports.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "tables/data_sets.h"

namespace vk::reports {
namespace {

bool exists(const std::string& program_path) {
    std::error_code ec;
    // The error_code overload turns any filesystem error, such as a missing directory, into false
    // rather than an exception, so the caller reports the file as missing.
    return std::filesystem::is_regular_file(os::to_host(program_path), ec);
}

// The form symbol of the document's type (TYPYDOK's SYMBFOR), else the document's class.
std::string form_symbol(const std::string& type, const std::string& klass) {
    std::string symbol;
    // A zero area, meaning TYPYDOK is not open, skips the lookup and the document's class is used.
    if (const int area = assets::table_area("TYPYDOK")) {
        assets::InArea in(area);
        dbf::set_order(assets::kTypesByCode);
        if (dbf::seek(Value(type))) symbol = dbf::trimmed_field("SYMBFOR");
    }
    // An empty SYMBFOR and a failed seek both fall back to the class.
    return symbol.empty() ? klass : symbol;
}

// A symbol names a file of the forms directory: letters and digits only.
bool valid_symbol(const std::string& symbol) {
    if (symbol.empty()) return false;
    // The cast to unsigned char keeps isalnum defined for bytes above 127.
    for (unsigned char c : symbol)
        if (!std::isalnum(c)) return false;
    return true;
}

// True when the form's line table opens and holds no line: printed, it would give a blank page.
bool without_lines(const std::string& file) {
    const int area = dbf::first_free();
    // With no free area the form is not called empty, so the print goes ahead.
    if (!area) return false;
    dbf::AreaScope scope(area);
    // A table that will not open is also not reported as empty.
    if (!dbf::use(file, {.read_only = true, .alias = "FORM_IN"})) return false;
    const bool none = dbf::lastrec() == 0;
    dbf::close();
    return none;
}

}  // namespace

std::string NAZWADOK(const std::string& path) {
    std::string out = path;
    // Only the first "{" is removed. For example, "DIR\{STPRFOR" becomes "DIR\STPRFOR". The
    // existence checks in DRUK_DOK still use the path that keeps the "{".
    if (const size_t at = out.find('{'); at != std::string::npos) out.erase(at, 1);
    return out;
}

double FORMDOK(const std::string& form, uint32_t record, bool preview) {
    // The selected area is restored after printing. The print blocks may run after other code has
    // moved DOKRUCH, so the record captured in DRUK_DOK is selected again here.
    const int previous = dbf::select();
    dbf::select(assets::table_area("DOKRUCH"));
    dbf::go_to(record);
    const Value print = block_of([form](Args) {
        printing::W_FORM(form);
        return Value(1);
    });
    const double result = printing::CALLPRINT(print, preview);
    dbf::select(previous);
    return result;
}

void DRUK_DOK() {
    const int documents = assets::table_area("DOKRUCH");
    if (!documents) return;
    // The frame scopes S_PCH1 to this call, so it disappears once the user gives up.
    Variables::Frame frame;
    const std::string dir = tables::SETDRVRPATH("ZR_ST0");
    vars().declare_private("S_PCH1", Value("1"));
    uint32_t record = 0;
    std::string klass, type;
    {
        dbf::AreaScope scope(documents);
        // The record is captured once, before the menu, and every later print goes back to it.
        record = dbf::recno();
        klass = dbf::trimmed_field("KLASA");
        type = dbf::get("TYPDOK").text_or();
    }
    const std::string symbol = form_symbol(type, klass);
    const std::string path = dir + "{ST" + symbol + "FOR";
    const std::string form = NAZWADOK(path);
    for (;;) {
        const int chosen =
            startup::alert("Wydruk dokumentu typu " + document_class_label(klass),
                           {"0 Rezygnacja z emisji", "1 Pełny dokument", "2 Dane", "3 Pusty formularz"});
        // Results 0 and 1 end the loop. Otherwise chosen - 1 is the item's own digit: 2 gives "1"
        // (full document), 3 gives "2" (data), 4 gives "3" (empty form).
        if (chosen <= 1) break;
        vars().set("S_PCH1", Value(std::to_string(chosen - 1)));
        // An invalid symbol is reported the same way as a missing .DBF file. Each failed check
        // returns to the menu instead of ending the loop.
        if (!valid_symbol(symbol) || !exists(path + ".DBF")) {
            term::bell();
            startup::alert("Brak zbioru " + path + ".DBF. Emisja niemożliwa.");
            continue;
        }
        if (!exists(path + ".MEM")) {
            term::bell();
            startup::alert("Brak zbioru " + path + ".MEM. Emisja niemożliwa.");
            continue;
        }
        if (without_lines(path + ".DBF")) {
            term::bell();
            startup::alert("Formularz " + path + ".DBF nie ma żadnej linii. Emisja niemożliwa.");
            continue;
        }
        screen::koment("Trwa emisja dokumentu");
        // A fresh frame on each pass releases CZYM_DRUK and CZYM_PRZEG when WYDRUK returns.
        Variables::Frame ways;
        // The form name and record are captured by value, so the blocks do not depend on this
        // loop's variables.
        vars().declare_private("CZYM_DRUK", block_of([form, record](Args) {
                                   return Value(FORMDOK(form, record, false));
                               }));
        vars().declare_private("CZYM_PRZEG", block_of([form, record](Args) {
                                   return Value(FORMDOK(form, record, true));
                               }));
        printing::WYDRUK();
    }
}

void register_document_form_functions() {
    register_function("DRUK_DOK", &DRUK_DOK);
    // FORMDOK's script arguments are the form text, the record number (0 when missing) and the
    // preview flag (false when missing).
    registry().add("FORMDOK", [](Args a) {
        return Value(FORMDOK(arg(a, 0).text_or(), static_cast<uint32_t>(arg(a, 1).num_or(0)),
                             arg(a, 2).logical_or(false)));
    });
    register_function("NAZWADOK", &NAZWADOK);
}

}  // namespace vk::reports
