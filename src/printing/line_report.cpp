/*
 * Runs line reports over the current work area. WYDRUKUJ walks the records and calls the report's
 * named callbacks ("WGLO", "WNAG", "WLIN", "WKON" + report name) through call_report, which passes
 * them the shared cargo and keeps whatever they leave in it. The counters LW, LS and LP live in
 * public variables, read with ivar and written with set_var. print_line_at writes at row LW and
 * moves it down. SPR_STRONY breaks the page when the next lines would not fit and reprints the
 * header. POCZDR has to run before any output (paper prompt, status line, printer device), and
 * KONDR writes the closing line.
 */
#include "printing/line_report.h"

#include <algorithm>

#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/term/keys.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/internal/esc_key.h"
#include "printing/internal/report_vars.h"
#include "printing/printer_config.h"
#include "screen/dialog.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "tables/data_sets.h"

namespace vk::printing {
namespace {

// The one cargo of the running report, shared by all its callbacks; WYDRUKUJ swaps it out and
// restores it, so a nested report does not overwrite the enclosing one's.
Value& cargo() {
    static Value c;
    return c;
}

}  // namespace

// static_cast truncates toward zero, so 3.9 gives 3 and -1.5 gives -1.
int ivar(std::string_view name, int fallback) {
    const Value* v = vars().find(name);
    return v && v->is_number() ? static_cast<int>(v->num()) : fallback;
}

void set_var(std::string_view name, Value value) { vars().set(name, std::move(value)); }

namespace {

// Centres text, with the odd blank on the right: "ab" in 5 gives left 1 and right 2, so " ab  ". A
// longer text is cut from the right, and a width of 0 or less gives an empty text.
std::string padc(const std::string& text, int width) {
    if (width <= 0) return "";
    const int len = static_cast<int>(text.size());
    if (len >= width) return text.substr(0, static_cast<size_t>(width));
    const int left = (width - len) / 2;
    return std::string(static_cast<size_t>(left), ' ') + text + std::string(static_cast<size_t>(width - len - left), ' ');
}

}  // namespace

// ZBS is used only when it holds text; otherwise NT's text, or text_or's fallback when NT is not
// text.
std::string report_name() {
    const Value zbs = vars().get("ZBS");
    if (zbs.is_text()) return zbs.text();
    return vars().get("NT").text_or();
}

// The callback's name is the prefix plus the trimmed report name, e.g. "WLIN" + "ABC". The cargo
// goes last so the callback can change it, and whatever is left in that last argument becomes the
// new cargo.
void call_report(const std::string& prefix, std::vector<Value> args) {
    const std::string fn = prefix + std::string(text::alltrim(report_name()));
    if (!registry().exists(fn)) return;
    args.push_back(cargo());
    registry().call(fn, Args(args));
    cargo() = args.back();
}

// The row comes from LW and is advanced after each write, so successive calls stack lines down the
// page.
void print_line_at(const std::string& text) {
    const int lw = ivar("LW");
    WINDEVPOS(lw, 0);
    WINDEVOUT(Value(text));
    set_var("LW", Value(lw + 1));
}

std::string report_date() { return text::dtoc(Date::today()); }
std::string report_time() { return os::local_time().time_text(); }
std::string report_user() { return std::string(text::alltrim(startup::USER_NAME())); }

std::string company_line(int n) {
    const tables::SetDescriptor& d = tables::current_set();
    const std::string& line = n == 1 ? d.name1 : n == 2 ? d.name2 : d.name3;
    return std::string(text::alltrim(line));
}

// room is the width minus the head and tail lengths: at width 80, a 16-character head and " Str.
// 12" (8) leave 56 for the centred name. When room is 0 or less, padc drops the name.
std::string dated_heading(int width, int page) {
    const std::string head = "DATA " + report_date() + " ";
    const std::string tail = " Str. " + std::to_string(page);
    const int room = width - static_cast<int>(head.size() + tail.size());
    return head + padc(std::string(text::alltrim(startup::GCFGNSSS())), room) + tail;
}

// The three bars plus the 35-column company cell take 38 columns, so the title gets width - 38 and
// the whole line is exactly width long.
std::string boxed_title(const std::string& title, const std::string& company, int width) {
    return "|" + padc(title, width - 38) + "|" + padc(company, 35) + "|";
}

// A NIL argument leaves the cargo as it is, so SETCARGODR(NIL) only reads it.
Value SETCARGODR(const Value& value) {
    Value old = cargo();
    if (!value.is_nil()) cargo() = value;
    return old;
}

// A logical true in config slot 5 skips the prompt. Otherwise any answer but the second button
// counts as going on.
bool PAPIER() {
    const Value feed = config_slot(5);
    if (feed.is_logical() && feed.logical()) return true;
    return startup::alert("Proszę założyć papier na drukarkę", {"Kontynuacja", "Rezygnacja"}) != 2;
}

// No status line is shown unless LS is a number, and the page number is left out while the
// variable czynrstr exists.
void KOMESC() {
    const Value ls = vars().get("LS");
    if (!ls.is_number()) return;
    std::string text = "Trwa wydruk - klawisz Esc przerywa drukowanie";
    if (!vars().exists("czynrstr")) text += ",  strona: " + std::to_string(static_cast<int>(ls.num()));
    print_status(text);
}

bool PRNREADY(const std::string& port) {
    // A printer port is always ready here: printers are reached through the spooler.
    (void)port;
    return true;
}

// The paper prompt and status line go to the screen before the device switches to the printer. On
// refusal the device stays on the screen and nothing is printed.
bool POCZDR() {
    term::set_device(term::Device::Screen);
    if (!PAPIER()) return false;
    KOMESC();
    term::set_device(term::Device::Printer);
    WINSETPRC(0, 0);
    return true;
}

// While niedrukkom exists, no closing line is printed at all.
void KONDR(bool completed) {
    if (vars().exists("niedrukkom")) return;
    std::string text = completed ? "KONIEC ZESTAWIENIA   DATA: " + report_date() : "***** WYDRUK PRZERWANY !!! *****";
    text += " GODZ:" + report_time() + "  WYKONAŁ: " + report_user();
    print_line_at(text);
}

// Page length comes from config slot 3, 66 by default: with LW 64, two extra lines fit (66) and
// three break the page. Excel output never breaks. LS and LW are updated before the paper prompt,
// so they have already moved on even when the user refuses. The device is set back to what it was,
// and the header callback then gets LP, LS and LW.
bool SPR_STRONY(int extra_lines, const Value& line) {
    if (ISPRNEXCEL()) return true;
    const int lw = line.is_number() ? static_cast<int>(line.num()) : ivar("LW");
    const int page_length = static_cast<int>(config_slot(3).num_or(66));
    if (lw + extra_lines <= page_length) return true;
    if (local_printer()) {
        WINEJECT();
    } else {
        WINDEVOUT(Value(PRNPARGET(kCodeNewPage)));
        WINSETPRC(1, 0);
    }
    set_var("LS", Value(ivar("LS") + 1));
    set_var("LW", Value(1));
    const term::Device device = term::set_device(term::Device::Screen);
    const bool go_on = PAPIER();
    if (go_on) KOMESC();
    term::set_device(device);
    if (!go_on) return false;
    call_report("WNAG", {vars().get("LP"), vars().get("LS"), vars().get("LW")});
    return true;
}

// The width grows to title1's length + 38 so the boxed title fits: a 50-character title makes it
// at least 88. The title block prints only on page 1. When JAKIFILTR returns an array, blank
// titles are dropped, the filter lines are appended and the list is padded to three lines. Lines
// past the third get an empty company cell.
void N_POCZ(int width, const Value& title1, const Value& title2, const Value& title3) {
    width = std::max(width, (title1.is_text() ? static_cast<int>(title1.text().size()) : 0) + 38);
    const int page = ivar("LS", 1);
    print_line_at(PRNWIDTH(width) + dated_heading(width, page));
    if (page == 1) {
        print_line_at(std::string(static_cast<size_t>(width), '='));
        std::vector<std::string> titles;
        for (const Value* t : {&title1, &title2, &title3}) titles.push_back(t->text_or());
        const Value filter = registry().exists("JAKIFILTR") ? call_by_name("JAKIFILTR") : Value();
        if (filter.is_array()) {
            std::vector<std::string> lines;
            for (const std::string& t : titles)
                if (!text::alltrim(t).empty()) lines.push_back(t);
            for (const Value& d : *filter.array()) lines.push_back(d.text_or());
            while (lines.size() < 3) lines.emplace_back();
            titles = lines;
        }
        for (size_t i = 0; i < titles.size(); ++i)
            print_line_at(boxed_title(titles[i], i < 3 ? company_line(static_cast<int>(i) + 1) : "", width));
    }
    print_line_at(std::string(static_cast<size_t>(width), '-'));
}

// The cargo is cleared for this run and put back on every exit. SCOPEHOME moves to the scope's
// first record, and the loop ends at end of file or on leaving the scope. LP rises before each
// page check, so it counts the record about to be printed.
void WYDRUKUJ(const Value& scope, const std::string& document) {
    const Value enclosing = std::exchange(cargo(), Value());
    if (!POCZDR()) {
        cargo() = enclosing;
        return;
    }
    const Value first = vars().get("poczwydr");
    if (first.is_text()) call_by_name(first.text());
    STARTPRINTDOC(document);
    call_report("WGLO");
    call_report("WNAG", {Value(), Value(), Value()});
    const bool scoped = !scope.is_nil();
    if (scoped) screen::SCOPEHOME(scope);
    bool interrupted = false;
    while (!dbf::eof() && (!scoped || screen::ISINSCOPE(scope))) {
        // Only the second answer ("Tak") stops the report; any other answer carries on.
        if (esc_waiting() && startup::alert("Wciśnięto klawisz ESC;Przerwać wydruk ?", {"Nie", "Tak"}) == 2) {
            interrupted = true;
            break;
        }
        set_var("LP", Value(ivar("LP") + 1));
        if (!SPR_STRONY(0)) {
            interrupted = true;
            break;
        }
        call_report("WLIN");
        const Value skip = vars().get("skipwydr");
        // A text in skipwydr names a function that moves the record pointer instead of the
        // one-record skip.
        if (skip.is_text()) {
            call_by_name(skip.text());
        } else {
            dbf::skip(1);
        }
    }
    // A last page check runs before the closing callbacks, and refusing it counts as an
    // interruption. WKON runs only when some callback has left a non-NIL cargo.
    if (!interrupted) {
        if (SPR_STRONY(0)) {
            if (!cargo().is_nil()) call_report("WKON");
            call_by_name("KONWYDR");
        } else {
            interrupted = true;
        }
    }
    KONDR(!interrupted);
    if (interrupted) note_printout_stopped();
    // ENDPRINTDOC and the switch back to the screen run whether or not the report was interrupted.
    ENDPRINTDOC();
    term::set_device(term::Device::Screen);
    cargo() = enclosing;
}

// Drains the keyboard, then waits up to PRNPRZER seconds for a key and stores its code in ZN. With
// 0 or less there is no wait and ZN is untouched. Finally it clears the bottom row and puts the
// cursor there.
void PRZERWA() {
    term::drain();
    const int wait = static_cast<int>(vars().get("PRNPRZER").num_or(0));
    if (wait > 0) {
        const term::Event e = term::next_event(wait * 1000);
        set_var("ZN", Value(e.code));
    }
    const int bottom = term::max_row();
    term::clear_region(bottom, 0, bottom, term::max_col());
    term::set_cursor(bottom, 0);
}

void register_line_report_functions() {
    Registry& r = registry();
    register_function("WYDRUKUJ", &WYDRUKUJ);
    register_function("SPR_STRONY", &SPR_STRONY);
    register_function("N_POCZ", &N_POCZ);
    register_function("POCZDR", &POCZDR);
    // KONDR takes its completion flag from the third argument; any other value counts as
    // interrupted.
    r.add("KONDR", [](Args a) {
        KONDR(arg(a, 2).logical_or(false));
        return Value();
    });
    register_function("KOMESC", &KOMESC);
    register_function("PAPIER", &PAPIER);
    register_function("PRNREADY", &PRNREADY);
    register_function("PRZERWA", &PRZERWA);
    register_function("SETCARGODR", &SETCARGODR);
    // These names exist only so that calls to them succeed: they return NIL, and LSPEC returns an
    // empty text.
    r.add("JESTESC", [](Args) { return Value(); });
    for (const char* hook : {"STARTWYDR", "ENDWYDR", "KONWYDR", "PROGSUMA", "WYDSZUK"})
        r.add(hook, [](Args) { return Value(); });
    r.add("LSPEC", [](Args) { return Value(""); });
}

}  // namespace vk::printing
