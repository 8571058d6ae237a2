/*
 * Dispatches the module's printouts. register_reports lists each menu report with its number, menu
 * text, function name, tables and optional second argument. STDRUK opens a report's tables,
 * declares the private print blocks CZYM_DRUK and CZYM_PRZEG that call its function, and passes
 * control to WYDRUK. KSTWYDR, DOKWYDR and PFWYDRUK lead into the same WYDRUK path, and WYDARRLINE
 * feeds array lines into a paged report.
 */
#include "reports/dispatcher.h"

#include "assets/module_params.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "printing/destination.h"
#include "platform/text/cp852.h"
#include "printing/paged_report.h"
#include "screen/dialog.h"
#include "screen/register_engine.h"
#include "tables/opener.h"

namespace vk::reports {

namespace {
// The table numbers each report's list passes to KORAOPENALL and KORACLOSEALL.
constexpr int DOKRUCH = 91, AMORT = 92, STDOW = 94, STDEKR = 95, ROCZ = 96, OSOBY = 97, DZIAL = 98, FUNDUSZ = 102,
              KST = 103, KRST = 104;
}

// The list is static so that report_of can return pointers that stay valid. Numbers 0 to 16 each
// appear once; PRINT_OBR appears twice, told apart by its second argument.
const std::vector<ReportEntry>& register_reports() {
    static const std::vector<ReportEntry> reports = {
        {0, "1 Wydruk BO ", "ST_DRBO", "PRINT_BO", {KRST, KST, ROCZ}},
        {1, "2 KST - stan na dzień", "ST_DRSA", "PRINT_SAKT", {KRST, DZIAL, KST, ROCZ, DOKRUCH, AMORT, FUNDUSZ}},
        {2, "3 KST - wg działu/osoby", "ST_DRDZO", "PRINT_DZOS", {KRST, DZIAL, OSOBY, KST, ROCZ}},
        {3, "4 Zestawienia dokumentów", "ST_ZDO", "PRINT_DOK", {DOKRUCH, DZIAL, OSOBY, KST}},
        {4, "4 Wydruk stanów umorzenia", "ST_DRSUM", "PRINT_SUM", {KRST, KST, ROCZ}},
        {5, "5 Zestawienie nakładów inwestycyjnych", "ST_DRFIN", "PRINT_NFIN",
         {KRST, DZIAL, KST, ROCZ, DOKRUCH, AMORT, FUNDUSZ}},
        {6, "1 Obrotówka za miesiąc", "ST_DROBRMC", "PRINT_OBR", {KRST, DZIAL, KST, ROCZ, DOKRUCH, AMORT}, Value(true)},
        {7, "2 Zestawienie odpisów amortyzacyjnych za miesiąc", "ST_DRAMORT", "PRINTAMORT", {KST, AMORT}},
        {8, "3 Podział amortyzacji", "ST_DRPFUND", "PRINT_AMFMC", {AMORT, KST, FUNDUSZ}},
        {9, "4 Tabela amortyzacji z podziałem na konta kosztów", "ST_DRPKOSZ", "PRINT_AMKOSZ",
         {KRST, FUNDUSZ, DZIAL, KST, AMORT}},
        {10, "2 Obrotówka za rok", "ST_DROBRROK", "PRINT_OBR", {KRST, DZIAL, KST, ROCZ, DOKRUCH, AMORT}, Value(false)},
        {11, "3 Podział amortyzacji", "ST_DRRPFUND", "PRINT_AMFROK", {ROCZ, KST, FUNDUSZ}},
        {12, "1 Tabela umorzeń", "ST_DRRTABUM", "PRINT_UM", {KRST, FUNDUSZ, OSOBY, DZIAL, KST, AMORT, ROCZ}},
        {13, "5 Środki zlikwidowane w roku", "ST_DRRZLIKW", "PRINT_ZL", {KRST, FUNDUSZ, DZIAL, KST, DOKRUCH, ROCZ}},
        {14, "6 Środki całkowicie umorzone w roku", "ST_DRRCALUM", "PRINT_CUM",
         {KRST, FUNDUSZ, DZIAL, OSOBY, KST, ROCZ}},
        {15, "5 Dekrety", "ST_WDEKR", "PRINTDOWODY", {STDOW, STDEKR}},
        {16, "4 Środki przyjęte w roku", "ST_DRRPRZYJ", "PRINT_PR", {KRST, FUNDUSZ, DZIAL, KST, DOKRUCH}},
    };
    return reports;
}

const ReportEntry* report_of(int number) {
    for (const ReportEntry& r : register_reports())
        if (r.number == number) return &r;
    return nullptr;
}

// Strips a leading menu number and its space: "3 Podział amortyzacji" gives "Podział amortyzacji".
// Text starting with a letter, or digits not followed by a space, is kept whole.
std::string printout_name(const std::string& menu_text) {
    std::string_view t = text::alltrim(menu_text);
    const size_t digits = t.find_first_not_of("0123456789");
    if (digits > 0 && digits != std::string_view::npos && t[digits] == ' ') t.remove_prefix(digits);
    return text::trimmed(t);
}

// Both blocks call the function with the preview flag and, when the second argument isn't nil,
// with that argument too. An unregistered function makes them return nil.
void declare_print_ways(const std::string& function, const Value& second_argument) {
    auto way = [function, second_argument](bool preview) {
        return block_of([function, second_argument, preview](Args) {
            std::vector<Value> args{Value(preview)};
            if (!second_argument.is_nil()) args.push_back(second_argument);
            return registry().exists(function) ? registry().call(function, Args(args)) : Value();
        });
    };
    vars().declare_private("CZYM_DRUK", way(false));
    vars().declare_private("CZYM_PRZEG", way(true));
}

namespace {

// A report whose function is not built yet says so instead of opening the destination dialog for nothing.
bool report_built(const std::string& function) {
    if (registry().exists(function)) return true;
    assets::BRAK();
    return false;
}

}  // namespace

// Returns true in every case; an unknown number, an unregistered function or tables that fail to
// open just skip printing. The two print variables are declared inside the frame first, so they
// exist even when the report never runs.
bool STDRUK(int number) {
    assets::CONTAINER(3, Value("BI"));
    Variables::Frame frame;
    vars().declare_private("CZYM_DRUK");
    vars().declare_private("CZYM_PRZEG");
    const ReportEntry* report = report_of(number);
    if (!report || !report_built(report->function) || !tables::KORAOPENALL(report->tables)) return true;
    declare_print_ways(report->function, report->second_argument);
    // Every report comes through here: its number keeps its printer binding apart from the others'.
    printing::WYDRUK({}, {}, Value(printout_name(report->menu_text)), std::to_string(number));
    // The tables are closed only after WYDRUK returns, because the print blocks read them while it
    // runs.
    tables::KORACLOSEALL(report->tables);
    return true;
}

std::vector<std::string> kstwydr_entries(const std::string& archive) {
    // In an archive the third entry is blank, and KSTWYDR treats a blank entry as one that can't
    // be chosen.
    return {"0 Powrót", "1 Wydruk BO", "2 KST - stan na dzień", archive == " " || archive.empty() ? "3 KST - wg działu/osoby" : ""};
}

// Choice 1 or any choice outside 1 to 4 leaves the loop. Choices 2 to 4 map to
// kFunctions[chosen-2], and a blank entry just shows the menu again. The last choice is reused as
// the starting position, and the saved screen comes back on leaving.
void KSTWYDR(const std::string& archive) {
    static const char* const kFunctions[] = {"PRINT_BO", "PRINT_SAKT", "PRINT_DZOS"};
    const term::Region saved = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    std::vector<screen::AlertItem> items;
    for (const std::string& e : kstwydr_entries(archive)) items.push_back({e, {}});
    screen::AlertOptions options;
    options.help_ids = {"STRETURN", "STWBO", "STWSAKT", "STWDZOS"};
    options.top = 4;
    options.left = 2;
    int last = 1;
    for (;;) {
        const int chosen = screen::alert_choice("", items, last, options);
        if (chosen <= 1 || chosen > 4 || items[static_cast<size_t>(chosen - 1)].text.empty()) {
            if (chosen > 1 && chosen <= 4) continue;
            break;
        }
        last = chosen;
        if (!report_built(kFunctions[chosen - 2])) continue;
        Variables::Frame frame;
        declare_print_ways(kFunctions[chosen - 2]);
        printing::WYDRUK({}, {}, Value(printout_name(items[static_cast<size_t>(chosen - 1)].text)));
    }
    term::restore_region(saved);
}

void DOKWYDR(const Value& scope) {
    if (!report_built("PRINT_DOK")) return;
    Variables::Frame frame;
    declare_print_ways("PRINT_DOK", scope);
    // Entry 3 must exist in register_reports; its menu text names the printout, and the scope
    // becomes PRINT_DOK's second argument.
    printing::WYDRUK({}, {}, Value(printout_name(report_of(3)->menu_text)));
}

namespace {

// The card printout's own name, which its files are proposed under.
constexpr char kCardPrintout[] = "Karta środka trwałego";

}  // namespace

// Chooses by the CONTAINER(6) context. Documents need ISE_F, while the PLAP list and the card
// register need listed rows in IL_REK. Any other context prints plainly when it is empty or when
// rows are listed, and otherwise prints nothing.
void PFWYDRUK() {
    const term::Region saved = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    Variables::Frame frame;
    vars().declare_private("F", Value("W"));
    const std::string context = assets::CONTAINER(6).text_or();
    const double listed = vars().get("IL_REK").num_or(0);
    if (context == "DOK" && screen::ISE_F()) {
        call_if_registered("DRUK_DOK");
    } else if (context == "PLAP" && listed > 0) {
        call_if_registered("PLAPWYDR");
    } else if (context == "ST" && listed > 0) {
        // The card register prints the card it stands on.
        printing::WYDRUK({}, {}, Value(kCardPrintout));
    } else if (context.empty() || listed > 0) {
        printing::WYDRUK();
    }
    term::restore_region(saved);
}

void W_FORM1() { vars().set("S_PCH", vars().get("S_PCH1")); }

// Lines are read from 1 upward, and CARGO counts the lines added. Three lines with CARGO 5 give 8,
// while a one-line call first resets CARGO to 0 and ends at 1. With no lines, a nil CARGO becomes
// 0.
void WYDARRLINE(const Value& report, const Value& lines) {
    const printing::PagedReportRef object = printing::paged_report_of(report);
    if (!object) return;
    const size_t count = lines.is_array() ? lines.size() : 0;
    if (count == 1) object->CARGO = Value(0);
    for (size_t i = 1; i <= count; ++i) {
        object->ADDLINE(lines.at(i));
        object->CARGO = Value(object->CARGO.num_or(0) + 1);
    }
    if (count == 0 && object->CARGO.is_nil()) object->CARGO = Value(0);
}

void register_dispatcher_functions() {
    // A missing number becomes -1, which no report has, so nothing prints. KSTWYDR's default of "
    // " shows all three entries.
    registry().add("STDRUK", [](Args a) { return Value(STDRUK(int_of(arg(a, 0), -1))); });
    registry().add("KSTWYDR", [](Args a) {
        KSTWYDR(arg(a, 0).text_or(" "));
        return Value();
    });
    register_function("DOKWYDR", &DOKWYDR);
    register_function("PFWYDRUK", &PFWYDRUK);
    register_function("W_FORM1", &W_FORM1);
    register_function("WYDARRLINE", &WYDARRLINE);
}

}  // namespace vk::reports
