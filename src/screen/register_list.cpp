// The register's list: its scope and filter, the drawing of its records with the highlight and scroll marks,
// and the paging.
#include "screen/register_engine.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/internal/engine_rows.h"
#include "screen/internal/register_parts.h"

namespace vk::screen {

namespace {

// The compiled filter E_F, kept while its text stays the same.
struct FilterCache {
    // Holds the E_F text the code was compiled from; it is compared on every call to decide
    // whether to recompile.
    std::string text;
    expr::Code code;
    // True when every record passes without evaluating anything: a blank filter, ".T.", or text
    // that did not compile.
    bool always = true;
};
FilterCache& filter_cache() {
    // thread_local, so each thread compiles and keeps its own filter.
    static thread_local FilterCache cache;
    return cache;
}

// A non-text E_F counts as ".T.". Blank text or ".T." in any letter case means always; other text
// is compiled once and reused until E_F's text changes.
const FilterCache& current_filter() {
    const Value f = pv("E_F");
    const std::string text = f.is_text() ? f.text() : ".T.";
    FilterCache& c = filter_cache();
    if (c.text != text || (!c.code && !c.always)) {
        c.text = text;
        const std::string t(text::alltrim(text));
        c.always = t.empty() || text::upper(t) == ".T.";
        c.code = nullptr;
        if (!c.always) {
            expr::CompileResult r = expr::compile(t, Trust::Program);
            if (r)
                c.code = r.code;
            else
                c.always = true;  // a filter that does not compile lets every record through
        }
    }
    return c;
}

// A result that is not logical lets the record through.
bool filter_true() {
    const FilterCache& c = current_filter();
    if (c.always) return true;
    const Value v = expr::eval(c.code);
    return v.is_logical() ? v.logical() : true;
}

bool scope_empty(const Value& scope) {
    return scope.is_nil() || (scope.is_text() && text::alltrim(scope.text()).empty());
}

// A text prefix is compared with the current index key's leading characters. Any other value is
// compared with exact off, and the previous setting is put back afterwards.
bool key_begins_with(const Value& prefix) {
    const std::string key = dbf::key_value();
    if (prefix.is_text()) return key.compare(0, prefix.text().size(), prefix.text()) == 0;
    const bool exact = expr::settings().exact;
    expr::settings().exact = false;
    const bool eq = expr::equal(Value(key), prefix);
    expr::settings().exact = exact;
    return eq;
}

// At eof nothing is in scope. With a block scope, a record needs its key to begin with the block's
// value, must not be deleted, and must pass the filter when conjunction() holds. Without a block,
// only the filter decides.
bool in_scope_of(const Value& scope) {
    if (dbf::eof()) return false;
    if (scope.is_block()) {
        const Value prefix = expr::eval_block(scope, {});
        return key_begins_with(prefix) && !dbf::deleted() && (!conjunction() || filter_true());
    }
    return filter_true();
}

// The value a text scope gives; NIL when it does not compile.
std::optional<Value> text_scope_value(const std::string& text) {
    const expr::CompileResult r = expr::compile(text, Trust::Program);
    if (!r) return std::nullopt;
    return expr::eval(r.code);
}

// The saved value is 2 characters as screen_cell builds them: the character, then its attribute
// byte. Anything else is ignored.
void put_cell(int row, int col, const Value& saved) {
    if (!saved.is_text() || saved.text().size() != 2) return;
    term::write_at(row, col, saved.text().substr(0, 1), static_cast<uint8_t>(saved.text()[1]));
}
// True when a record in scope lies n records from the current one (the position is kept).
bool in_scope_at(long n) {
    const uint32_t rec = dbf::recno();
    const bool was_eof = dbf::eof();
    dbf::skip(n);
    // A backward step that ends at bof counts as no record.
    const bool ok = !(n < 0 && dbf::bof()) && ISE_F();
    dbf::go_to(rec);
    if (was_eof) dbf::skip(1);
    return ok;
}
// Both marks for the page as it stands around the current record on row PR.
void draw_list_marks() {
    const Geometry g = geometry();
    if (g.il <= 1 || dbf::eof()) return;
    const int pr = pn("PR");
    draw_mark(true, in_scope_at(-(pr + 1)));
    draw_mark(false, in_scope_at(g.il - pr));
}

// Scrolls the record rows by one record (up: lines > 0) and draws the uncovered current record.
void scroll_one(bool up) {
    const Geometry g = geometry();
    term::scroll(g.wp, g.kp, g.wkl, g.kk, up ? g.lin : -g.lin, term::standard());
    display_record(current_row(), "S", false);
    draw_list_marks();
}

}  // namespace

// lin and il are floored at 1, so row arithmetic never divides or multiplies by zero.
Geometry geometry() {
    return {pn("X_WP"),
            pn("X_KP"),
            pn("X_WK"),
            pn("X_KK"),
            std::max(1, pn("X_LIN", 1)),
            std::max(1, pn("X_IL", 1)),
            pn("X_WKL")};
}
// For example, wp 5, PR 3 and lin 2 give row 11.
int current_row() {
    const Geometry g = geometry();
    return g.wp + pn("PR") * g.lin;
}

Value display_record(int row, const char* mode, bool lit) {
    return CONTROL(kHandlerDisplay, Value(row), Value(mode), Value(lit));
}

// ---- Scroll marks
std::string screen_cell(int row, int col) {
    const term::Cell c = term::cell_at(row + term::window_top(), col + term::window_left());
    return std::string{static_cast<char>(c.ch), static_cast<char>(c.attr)};
}
// Marks go in the column after kk. When off, the cell saved by USTZERO in POD_S1 or POD_S2 is put
// back, not a blank.
void draw_mark(bool upper, bool on) {
    const Geometry g = geometry();
    if (g.il <= 1) return;
    const int row = upper ? g.wp : g.wk;
    if (on)
        term::write_at(row, g.kk + 1, upper ? "«" : "»", var_attr("C_I"));
    else
        put_cell(row, g.kk + 1, pv(upper ? "POD_S1" : "POD_S2"));
}
// Steps back at most `limit` records in scope from the current one; the number taken (the record is kept).
int records_back(int limit) {
    const uint32_t rec = dbf::recno();
    int n = 0;
    while (n < limit) {
        dbf::skip(-1);
        if (dbf::bof() || !ISE_F()) break;
        ++n;
    }
    dbf::go_to(rec);
    return n;
}

// Redraws starting PR records above the current one, so the current record stays on row PR.
void redraw_keeping_row() {
    CZPOL();
    WYSCAL(-pn("PR"), geometry().wp, geometry().il);
}

bool follow_written(uint32_t recno) {
    // A step forward and back returns to the record only when the order holds it and the filter passes it;
    // from a record the order no longer holds, the step forward reaches the one that follows its key.
    dbf::go_to(recno);
    dbf::skip(1);
    dbf::skip(-1);
    if (!dbf::eof() && dbf::recno() == recno) return true;
    dbf::go_to(recno);
    dbf::skip(1);
    if (dbf::eof()) dbf::skip(-1);
    // Reports whether a record is left current, stepping back from eof when needed.
    return !dbf::eof();
}

// ---- Scope

bool ISE_F() {
    return in_scope_of(pv("S_F"));
}

// An empty or blank scope accepts every record.
bool ISINSCOPE(const Value& scope) {
    if (scope_empty(scope)) return true;
    return in_scope_of(scope);
}

// Walks forward to the first record in scope, or to eof.
void SKBEGIN() {
    while (!dbf::eof() && !ISE_F()) dbf::skip(1);
}

// A block scope seeks its value. A text scope is compiled and seeked, or goes to top when it does
// not compile. Under conjunction the walk continues to the first record in scope. Returns whether
// a record was found.
bool SCOPEHOME(const Value& scope) {
    if (scope_empty(scope)) {
        dbf::go_top();
    } else if (scope.is_block()) {
        dbf::seek(expr::eval_block(scope, {}), false);
    } else if (scope.is_text()) {
        if (const std::optional<Value> key = text_scope_value(scope.text()))
            dbf::seek(*key, false);
        else
            dbf::go_top();
    } else {
        dbf::go_top();
    }
    if (conjunction() && !dbf::eof() && !ISE_F()) SKBEGIN();
    return !dbf::eof();
}

// Strides of 100, then 10, then 1, each undone when it leaves the scope. With 234 in-scope records
// ahead, that is 2 + 3 + 4 strides, and 234 is returned.
long SKEND() {
    long moved = 0;
    for (const long step : {100L, 10L, 1L}) {
        for (;;) {
            const uint32_t last = dbf::recno();
            dbf::skip(step);
            if (dbf::eof() || !ISE_F()) {
                dbf::go_to(last);
                break;
            }
            moved += step;
        }
    }
    return moved;
}

// ---- Drawing

void CZPOL() {
    const Geometry g = geometry();
    term::clear_region(g.wp, g.kp, g.wkl, g.kk);
}

// The skip comes first; landing outside the scope returns to rec with PR 0. Then up to count
// records are drawn from first_row, stopping at wkl. PEL_STR gets the rows filled from wp: wp 5,
// lin 2 and 3 records give (11 - 5) / 2 = 3. The cursor is restored at the end.
void WYSCAL(long skip, int first_row, int count) {
    const Geometry g = geometry();
    const uint32_t rec = dbf::recno();
    if (skip != 0) {
        dbf::skip(skip);
        if (dbf::eof() || dbf::bof() || !ISE_F()) {
            dbf::go_to(rec);
            ps("PR", Value(0));
        }
    }
    if (first_row == g.wp) draw_mark(true, in_scope_at(-1));
    int row = first_row;
    int drawn = 0;
    while (drawn < count && row <= g.wkl && !dbf::eof() && ISE_F()) {
        display_record(row, "S", false);
        row += g.lin;
        ++drawn;
        dbf::skip(1);
    }
    ps("PEL_STR", Value((row - g.wp) / g.lin));
    draw_mark(false, !dbf::eof() && ISE_F());
    dbf::go_to(rec);
}

// WS_WYS is true only while the lit record is drawn, and the previous color is restored before the
// KOLORS hook. With no record in scope, the header is redrawn and IL_REK is set to 0.
void ZAPL_REK() {
    select_register_area();
    if (dbf::bof()) dbf::go_top();
    if (ISE_F()) {
        ps("IL_REK", Value(1));
        const Geometry g = geometry();
        const std::string previous = term::set_color(color_var("C_1"));
        ps("WS_WYS", Value(true));
        if (g.il > 1) term::write_at(current_row(), g.kp, ">");
        display_record(current_row(), "Z", true);
        ps("WS_WYS", Value(false));
        term::set_color(previous);
        call_hook("KOLORS");
    } else {
        CONTROL(kHandlerHeader);
        ps("IL_REK", Value(0));
    }
}

void ZGAS_REK() {
    const Geometry g = geometry();
    // Skipped on a one-row list, with no records, or when the current record is out of scope.
    if (g.il <= 1 || pn("IL_REK") == 0 || !ISE_F()) return;
    term::write_at(current_row(), g.kp, " ");
    display_record(current_row(), "Z", false);
}

// Puts recno on the last row when il - 1 records before it reach a record in scope. Otherwise the
// list is redrawn from the scope's start and recno's row is sought within the page; if it is not
// found, the list stays at the start with PR 0.
void WYSW_STR(uint32_t recno) {
    const Geometry g = geometry();
    dbf::go_to(recno);
    dbf::skip(-(g.il - 1));
    if (!dbf::bof() && ISE_F()) {
        CZPOL();
        WYSCAL(0, g.wp, g.il);
        ps("PR", Value(g.il - 1));
        dbf::go_to(recno);
        return;
    }
    SCOPEHOME(pv("S_F"));
    CZPOL();
    WYSCAL(0, g.wp, g.il);
    int pr = 0;
    while (pr < g.il - 1 && !dbf::eof() && dbf::recno() != recno && ISE_F()) {
        dbf::skip(1);
        ++pr;
    }
    if (dbf::eof() || dbf::recno() != recno || !ISE_F()) {
        SCOPEHOME(pv("S_F"));
        pr = 0;
    }
    ps("PR", Value(pr));
}

void ODTW_STR() {
    CONTROL(kHandlerStart, Value("S"));
    select_register_area();
    redraw_keeping_row();
    ZAPL_REK();
}

// next is the record to show after the deletion, or 0 to step past the bottom. If that lands
// outside the scope, the list steps back one record and PR moves up, or the list is marked empty.
// The rows from PR down are then redrawn.
void B_STRDEL(uint32_t next) {
    const Geometry g = geometry();
    term::clear_region(current_row(), g.kp, g.wkl, g.kk);
    if (next != 0) {
        dbf::go_to(next);
    } else {
        dbf::go_bottom();
        dbf::skip(1);
    }
    if (dbf::eof() || !ISE_F()) {
        dbf::skip(-1);
        if (!dbf::bof() && !dbf::eof() && ISE_F()) {
            if (pn("PR") > 0) ps("PR", Value(pn("PR") - 1));
        } else {
            ps("IL_REK", Value(0));
            ps("PR", Value(0));
        }
    }
    const int pr = pn("PR");
    if (pn("IL_REK") > 0) WYSCAL(0, g.wp + pr * g.lin, g.il - pr);
}

// ---- Paging

void USTZERO() {
    ps("PEL_STR", Value(0));
    CONTROL(kHandlerHeader);
    const int wp = pn("X_WP"), wk = pn("X_WK"), kk = pn("X_KK");
    ps("POD_S1", Value(screen_cell(wp, kk + 1)));
    ps("POD_S2", Value(screen_cell(wk, kk + 1)));
    const int lin = std::max(1, pn("X_LIN", 1));
    const int il = std::max(1, (wk - wp + 1) / lin);
    ps("X_IL", Value(il));
    ps("X_WKL", Value(wp + il * lin - 1));
    select_register_area();
    const Value go_top = pv("GO_TOP");
    if (!go_top.is_logical() || go_top.logical() || dbf::eof()) {
        LHOME();
    } else {
        ps("IL_REK", Value(1));
        redraw_keeping_row();
    }
}

// IL_REK is set to 1 first and reset to 0 when the scope holds no record.
void LHOME() {
    ps("PR", Value(0));
    ps("IL_REK", Value(1));
    SCOPEHOME(pv("S_F"));
    if (dbf::eof()) ps("IL_REK", Value(0));
    CZPOL();
    WYSCAL(0, geometry().wp, geometry().il);
}

// Without a real scope it goes to the bottom. A block scope without conjunction seeks the last key
// under the prefix and falls back to SKEND if that seek fails or lands outside the scope.
void LEND() {
    const Geometry g = geometry();
    const Value scope = pv("S_F");
    const bool every_record = scope_empty(scope) || (scope.is_text() && current_filter().always);
    if (every_record) {
        dbf::go_bottom();
    } else if (scope.is_block() && !conjunction() && !dbf::eof() && ISE_F()) {
        // The last key under the prefix, found by a seek instead of a walk through the scope.
        const uint32_t rec = dbf::recno();
        if (!dbf::seek(expr::eval_block(scope, {}), false, true) || !ISE_F()) {
            dbf::go_to(rec);
            SKEND();
        }
    } else {
        SKEND();
    }
    // The last record goes as low as the page allows: with il 10 and 4 records before it, PR is 4.
    ps("PR", Value(dbf::eof() ? 0 : records_back(g.il - 1)));
    CZPOL();
    WYSCAL(-pn("PR"), g.wp, g.il);
}

// Moving past the last row scrolls up one record and keeps PR at il - 1. At the end of the scope
// the move is undone with a message.
void LDOWN() {
    const Geometry g = geometry();
    dbf::skip(1);
    if (!dbf::eof() && ISE_F()) {
        const int pr = pn("PR") + 1;
        if (pr > g.il - 1) {
            ps("PR", Value(g.il - 1));
            scroll_one(true);
        } else {
            ps("PR", Value(pr));
        }
    } else {
        message("Koniec zbioru.");
        dbf::skip(-1);
    }
}

// Moving above the first row scrolls down one record; PEL_STR grows by one, capped at il.
void LUP() {
    const Geometry g = geometry();
    dbf::skip(-1);
    if (dbf::bof()) {
        message("Początek zbioru.");
    } else if (ISE_F()) {
        const int pr = pn("PR") - 1;
        if (pr < 0) {
            ps("PR", Value(0));
            scroll_one(false);
            ps("PEL_STR", Value(std::min(pn("PEL_STR") + 1, g.il)));
        } else {
            ps("PR", Value(pr));
        }
    } else {
        message("Początek zbioru.");
        dbf::skip(1);
    }
}

// A one-row list jumps 15 records. Otherwise the first press moves to the last row, and a press on
// the last row moves il - 1 ahead, redrawing with the new record at the bottom.
void LPGDN() {
    const Geometry g = geometry();
    const uint32_t rec = dbf::recno();
    // Past the end: the last record is reached and shown lit before the message, whose wait takes the next key.
    auto at_end = [&] {
        dbf::go_to(rec);
        LEND();
        ZAPL_REK();
        message("Koniec zbioru.");
    };
    if (g.il == 1) {
        dbf::skip(15);
        if (dbf::eof() || !ISE_F()) return at_end();
        CZPOL();
        WYSCAL(0, g.wp, 1);
        return;
    }
    const int pr = pn("PR");
    if (pr < g.il - 1) {
        // To the last row of the page.
        dbf::skip(g.il - 1 - pr);
        if (dbf::eof() || !ISE_F()) return at_end();
        ps("PR", Value(g.il - 1));
        return;
    }
    dbf::skip(g.il - 1);
    if (dbf::eof() || !ISE_F()) return at_end();
    CZPOL();
    WYSCAL(-(g.il - 1), g.wp, g.il);
}

// A one-row list jumps 15 records back. Otherwise a press below the top row moves to the top row
// without redrawing, and a press on the top row moves il - 1 back and redraws with that record on
// top.
void LPGUP() {
    const Geometry g = geometry();
    auto at_start = [&] {
        LHOME();
        ZAPL_REK();
        message("Początek zbioru.");
    };
    if (g.il == 1) {
        dbf::skip(-15);
        if (dbf::bof() || !ISE_F()) return at_start();
        CZPOL();
        WYSCAL(0, g.wp, 1);
        return;
    }
    const int pr = pn("PR");
    if (pr > 0) {
        dbf::skip(-pr);
    } else {
        dbf::skip(-(g.il - 1));
        if (dbf::bof() || !ISE_F()) return at_start();
        CZPOL();
        WYSCAL(0, g.wp, g.il);
        ps("PEL_STR", Value(g.il));
    }
    ps("PR", Value(0));
}

}  // namespace vk::screen
