// The pick list: a register's records shown through its display handler over a scope, chosen with the keys or
// the mouse, with incremental search on the order's key.
#include "screen/register_engine.h"

#include <algorithm>
#include <string>

#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "screen/help_entry.h"
#include "screen/internal/engine_rows.h"
#include "screen/internal/reader_state.h"
#include "screen/internal/register_parts.h"

namespace vk::screen {

// ---- The pick list

int SZUKLIT(int) {
    using namespace term::key;
    // The key is the one POMTAB has just read, because POMTAB calls this as its key function. A
    // result of 1 ends the list with the record taken, 0 ends it with nothing, and 2 keeps the
    // list running.
    const int k = term::last_key();
    if (k == Enter) return 1;
    if (k == Esc) return 0;
    std::string typed = pv("ZM_S").text_or();
    const int len = pn("LEN_S");
    bool changed = false;
    // POMTAB has already moved the highlight before navigation keys reach this point, so here they
    // only drop the search text. When there was no text, nothing is redrawn.
    if (k == Up || k == Down || k == PgUp || k == PgDn || k == Home || k == End || k == WheelForward ||
        k == WheelBack) {
        changed = !typed.empty();
        typed.clear();
        ps("ZM_S", Value(typed));
        if (!changed) return 2;
    } else if (k == Backspace) {
        if (typed.empty()) return 2;
        typed.pop_back();
        changed = true;
    } else if (k >= 32 && k <= 228 && static_cast<int>(typed.size()) < len) {
        const Value* upper = vars().find("UPPER");
        uint8_t c = static_cast<uint8_t>(k);
        if (!(upper && upper->is_logical())) c = text::upper(c);
        typed.push_back(static_cast<char>(c));
        changed = true;
    } else {
        return 2;
    }
    // ZM_SS, when it is text, is shown in front of the typed text but is never sought. The field
    // is padded to LEN_S plus the prefix length, so a shorter text wipes the old one. For example,
    // prefix "AB", LEN_S 5 and typed "x" give "ABx" followed by four blanks.
    const Value fixed = pv("ZM_SS");
    const std::string prefix_text = fixed.is_text() ? fixed.text() : std::string();
    auto show = [&](const std::string& t) {
        std::string shown = prefix_text + t;
        shown.resize(static_cast<size_t>(std::max(0, len)) + prefix_text.size(), ' ');
        term::write_at(pn("X_WI"), pn("X_KI"), shown, var_attr("C_I"));
    };
    ps("ZM_S", Value(typed));
    show(typed);
    if (typed.empty()) return 2;
    const Value scope = pv("S_F");
    std::string wanted = typed;
    // A block scope's value is put in front of the text, so the seek stays inside the scope's key
    // prefix.
    if (scope.is_block()) wanted = expr::eval_block(scope, {}).text_or() + typed;
    const uint32_t rec = dbf::recno();
    const int pr = pn("PR");
    // A text longer than the order's key can never match, so it goes straight to the failure path.
    const bool fits = static_cast<int>(wanted.size()) <= dbf::order_key_size();
    // A match needs a landing key that begins with the whole text, and a record inside the scope.
    if (fits && dbf::seek(Value(wanted)) && dbf::key_value().compare(0, wanted.size(), wanted) == 0 &&
        ISE_F()) {
        const uint32_t found = dbf::recno();
        // Within the visible page only the highlight moves; else the page is drawn around the found record.
        const Geometry g = geometry();
        // Going back PR records from the highlighted record reaches the page's top row. The next
        // il rows are then checked for the found record.
        dbf::go_to(rec);
        dbf::skip(-pr);
        for (int row = 0; row < g.il && !dbf::eof() && ISE_F(); ++row) {
            if (dbf::recno() == found) {
                ps("PR", Value(row));
                return 2;
            }
            dbf::skip(1);
        }
        // The found record is not on the page, so the page is redrawn around it and the highlight
        // row is kept.
        dbf::go_to(found);
        redraw_keeping_row();
        return 2;
    }
    // On failure the bell sounds, the last character is dropped from both the text and the field,
    // and the old record becomes current again.
    term::bell();
    typed.pop_back();
    ps("ZM_S", Value(typed));
    show(typed);
    dbf::go_to(rec);
    return 2;
}

namespace {

// Places the pick list: the current record when in scope, else the start of the scope; the window shrinks to
// the records in scope when they are fewer than a page. 0 when the scope is empty.
int USTAWRAMKE() {
    const uint32_t rec = dbf::recno();
    // If the current record is at end of file or outside the scope, the scope's first record
    // replaces it. If that record fails too, the scope is empty.
    if (dbf::eof() || !ISE_F()) SCOPEHOME(pv("S_F"));
    if (dbf::eof() || !ISE_F()) {
        message("Brak pozycji.");
        dbf::go_to(rec);
        return 0;
    }
    Geometry g = geometry();
    // The page holds the window's rows divided by the rows per record, and at least 1. For
    // example, rows 5 to 14 with two lines per record give 5.
    int il = std::max(1, (g.wk - g.wp + 1) / g.lin);
    // F_RAM counts as true unless it holds false. When it is true, the scope's records are counted
    // from the start of the scope, up to one page.
    if (pv("F_RAM").logical_or(true)) {
        const uint32_t here = dbf::recno();
        SCOPEHOME(pv("S_F"));
        int count = 0;
        while (count < il && !dbf::eof() && ISE_F()) {
            ++count;
            dbf::skip(1);
        }
        dbf::go_to(here);
        if (count < il) {
            il = count;
            // A scope shorter than a page pulls the window's bottom up to fit. For example, top
            // row 5 and 3 records of 2 lines give 10.
            ps("X_WK", Value(g.wp + count * g.lin - 1));
        }
    }
    ps("X_IL", Value(il));
    ps("X_WKL", Value(g.wp + il * g.lin - 1));
    // geometry() is read again because X_WK, X_IL and X_WKL have just changed.
    g = geometry();
    const std::string header = pv("NAGL").text_or();
    if (pv("F_RAM").logical_or(true))
        term::box(g.wp - 1, g.kp - 1, g.wk + 1, g.kk + 1, term::kSingleFrame, term::standard());
    if (!header.empty()) term::write_at(g.wp - 1, g.kp, header);
    // The current record on row 0 when a full page follows, else as low as the records allow.
    int ahead = 0;
    {
        const uint32_t here = dbf::recno();
        while (ahead < il && !dbf::eof() && ISE_F()) {
            ++ahead;
            dbf::skip(1);
        }
        dbf::go_to(here);
    }
    ps("PR", Value(ahead >= il ? 0 : records_back(il - ahead)));
    CZPOL();
    // The page is drawn starting PR records above the current record.
    WYSCAL(-pn("PR"), g.wp, il);
    return 1;
}

int POMTAB(const PickList& list) {
    HelpEntry help(list.help_id);
    using namespace term::key;
    // The mouse codes for the action button's press and double click, and the other button's
    // double click, are read once for the whole loop.
    const int action_press = detail::mouse_action_press(), action_double = detail::mouse_action_double();
    const int other_double = detail::mouse_other_double();
    for (;;) {
        ZAPL_REK();
        const term::Event e = term::next_event();
        ZGAS_REK();
        const int k = e.code;
        const Geometry g = geometry();
        // A click above or below the list scrolls one record. A click inside the list moves the
        // highlight by HITTEST's row offset, and a double click there also stuffs Enter for the
        // next pass.
        if (k == action_press || k == action_double) {
            const int r = term::mouse_row(), c = term::mouse_col();
            if (MOUSEINDOWN(r, c)) {
                LDOWN();
            } else if (MOUSEINUP(r, c)) {
                LUP();
            } else {
                const int n = HITTEST(g.wp, g.kp, g.wkl, g.kk, r, c, pn("PR"), g.lin);
                for (int i = 0; i < n; ++i) LDOWN();
                for (int i = 0; i > n; --i) LUP();
                if (k == action_double && MOUSEINLIST(g.wp, g.kp, g.wkl, g.kk, r, c)) term::stuff_key(Enter);
            }
            continue;
        }
        // Navigation keys fall through to the key function below, which is why SZUKLIT sees them.
        if (k == Home)
            LHOME();
        else if (k == PgDn)
            LPGDN();
        else if (k == Up || k == WheelForward)
            LUP();
        else if (k == End)
            LEND();
        else if (k == PgUp)
            LPGUP();
        else if (k == Down || k == WheelBack)
            LDOWN();
        else if (k == F1 || k == -10)
            help.apply(k);
        else if (k == Tab || k == -30) {
            // Tab runs Tab_ plus the list name when a variable PODTAB exists, and otherwise the
            // list's Tab block. Afterwards the register's area is selected again, and the key
            // function is skipped.
            if (vars().exists("PODTAB"))
                call_by_name("Tab_" + list.name);
            else if (list.tab_block.is_block())
                call_block(list.tab_block);
            select_register_area();
            continue;
        } else if (k == other_double &&
                   MOUSEINLIST(g.wp, g.kp, g.wkl, g.kk, term::mouse_row(), term::mouse_col())) {
            return 1;
        }
        if (list.key_function.is_text() && !list.key_function.text().empty()) {
            // The key function is compiled and called with PR for every key. A failed compile, a
            // non-numeric result or a result of 2 keeps the loop running; any other number ends it
            // and is returned.
            const expr::CompileResult r = expr::compile(list.key_function.text() + "(PR)", Trust::Program);
            const Value v = r ? expr::eval(r.code) : Value(2);
            if (v.num_or(2) != 2) return static_cast<int>(v.num_or(0));
        } else if (k == Enter) {
            return 1;
        } else if (k == Esc) {
            return 0;
        }
    }
}

}  // namespace

int EWIDTAB(const PickList& list) {
    // The call scope, the buffer guard and the variable frame all last for the whole call. Each
    // private declared below belongs to this frame.
    CallScope call("EWIDTAB");
    BufferGuard buffer_guard;
    Variables::Frame frame;
    Variables& v = vars();
    // At least one line per record, so the page size computed from it never divides by zero.
    const int lines = std::max(1, list.lines);
    v.declare_private("X_WP", Value(list.top));
    v.declare_private("X_KP", Value(list.left));
    v.declare_private("X_WK", Value(list.bottom));
    v.declare_private("X_KK", Value(list.right));
    v.declare_private("X_LIN", Value(lines));
    v.declare_private("SELS", Value(dbf::select()));
    v.declare_private("S_F", list.scope);
    // Without a text filter, the filter is the constant true, so every record passes.
    v.declare_private("E_F", list.filter.is_text() ? list.filter : Value(".T."));
    v.declare_private("NT", Value(list.name));
    // Only the first of AM_P's ten slots is set: it holds the display handler's name for this
    // list.
    Value names = Value::make_array(10);
    names.at(1) = Value(handler_name(kHandlerDisplay, list.name));
    v.declare_private("AM_P", names);
    v.declare_private("F_RAM", Value(list.frame));
    v.declare_private("NAGL", Value(list.header));
    v.declare_private("MEN", Value(list.help_line));
    v.declare_private("FL_SZ", Value(list.search));
    v.declare_private("LEN_S", Value(list.search_len));
    v.declare_private("X_KI", Value(list.left + list.search_col));
    for (const char* name : {"EKR90", "X_WI", "ZN", "WYJ", "N_WEJ", "X_IL", "X_WKL", "IL_REK", "PEL_STR",
                             "POD_S1", "POD_S2", "WS_WYS"})
        v.declare_private(name);
    v.declare_private("ZM_S", Value(""));
    v.declare_private("PR", Value(list.page_row));

    // With its own window, the list sits in a dialog box one cell larger than its rectangle on
    // every side.
    if (list.own_window)
        DLGALERTPROLOG(list.top - 1, list.left - 1, list.bottom - list.top + 3, list.right - list.left + 3);
    // The whole screen is saved before anything is drawn, so the frame, header and help bar all
    // vanish at the end.
    const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    if (list.help_line) {
        clear_row(bar_row());
        term::write_at(bar_row(), 0,
                       "Strzałki, Home, End, PgUp ,PgDn - przeglądanie    Esc - koniec przeglądania");
    }
    ps("POD_S1", Value(screen_cell(list.top, list.right + 1)));
    ps("POD_S2", Value(screen_cell(list.bottom, list.right + 1)));
    // A result of 0 means the scope was empty: POMTAB is not run and 0 is returned.
    int result = USTAWRAMKE();
    term::Region search_cells;
    if (result != 0) {
        const Geometry g = geometry();
        ps("X_WI", Value(g.wk + 1));
        const Value fixed = pv("ZM_SS");
        // The search field is LEN_S cells plus the fixed prefix. Its cells are saved only when
        // searching is on and the width is positive.
        const int width = list.search_len + (fixed.is_text() ? static_cast<int>(fixed.text().size()) : 0);
        if (list.search && width > 0)
            search_cells = term::save_region(g.wk + 1, pn("X_KI"), g.wk + 1, pn("X_KI") + width - 1);
        PickList run = list;
        // The list is copied so that SZUKLIT can become the key function when searching is on and
        // no key function was given.
        if (run.search && run.key_function.is_nil()) run.key_function = Value("SZUKLIT");
        result = POMTAB(run);
    }
    term::restore_region(screen);
    if (!search_cells.cells.empty()) term::restore_region(search_cells);
    if (list.own_window) DLGALERTEPILOG();
    return result;
}

}  // namespace vk::screen
