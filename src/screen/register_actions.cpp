// The register's actions on the bar: search, add, update, delete and group, the next and previous page, the
// special functions and a register's custom action, and the dispatch of a choice.
#include "screen/register_engine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "screen/get_field.h"
#include "screen/internal/engine_rows.h"
#include "screen/internal/register_parts.h"
#include "startup/users.h"
#include "tables/change_register.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::screen {

namespace {

// A one-entry cache holds the last custom action text and the block compiled from it.
struct CustomCache {
    std::string text;
    Value block;
};
CustomCache& custom_cache() {
    static CustomCache cache;
    return cache;
}

void next_previous(bool next) {
    // F records which action runs, here N or P.
    ps("F", Value(next ? "N" : "P"));
    const Value paging = pv("PGDNUP");
    // A PGDNUP block handles paging itself. Without a PgDn or PgUp value, a register of one line
    // moves by one record, and any other moves by a page. With such a value, the PGDN_UP hook is
    // called.
    if (paging.is_block()) {
        std::vector<Value> args{Value(next ? "N" : "P")};
        expr::eval_block(paging, Args(args));
    } else if (!has_value(next ? "PgDn" : "PgUp")) {
        if (geometry().il == 1)
            next ? LDOWN() : LUP();
        else
            next ? LPGDN() : LPGUP();
    } else {
        call_hook("PGDN_UP", {Value(next ? "N" : "P")});
    }
}

// The choice list of FUNSPECX starts where it was left last time, or on its first entry when from_first.
void special_functions(bool from_first = false) {
    ps("F", Value("F"));
    const Value special = pv("FUNSPECX");
    if (special.is_array()) {
        std::vector<AlertItem> items;
        std::vector<Value> callbacks;
        for (const Value& e : *special.array()) {
            // Each entry needs at least a label (element 1) and a callback (element 2). A numeric
            // element 3 hides the entry from users whose level is above it.
            if (!e.is_array() || e.size() < 2) continue;
            if (e.size() >= 3 && e.at(3).is_number() && startup::USER_LEVEL() > e.at(3).num()) continue;
            items.push_back({e.at(1).text_or(), std::nullopt});
            callbacks.push_back(e.at(2));
        }
        if (items.empty()) {
            alert_message("Nie posiadasz uprawnień do funkcji specjalnych!");
            return;
        }
        int& last_choice = special_choice().back();
        // Choices count from 1, so 0 or less means nothing was picked. In that case the remembered
        // choice is kept.
        const int chosen = alert_choice("Funkcje specjalne", items, from_first ? 0 : last_choice);
        if (chosen > 0) {
            last_choice = chosen;
            call_block(callbacks[static_cast<size_t>(chosen - 1)]);
        }
    } else if (special.is_block()) {
        const Value r = expr::eval_block(special, {});
        // The block's numeric result goes to MW_K. A result that is not a number leaves MW_K as it
        // was.
        ps("MW_K", Value(static_cast<int>(r.num_or(pn("MW_K")))));
    } else {
        call_hook("FUNSPEC");
    }
}

// The custom action function, compiled once per text with the parameter "cargo".
int custom_action(const std::string& text) {
    CustomCache& c = custom_cache();
    // The text is compiled again when it changes, or when the last compile gave no block. A text
    // that fails to compile is therefore retried on each call.
    if (c.text != text || !c.block.is_block()) {
        const expr::CompileResult r = expr::compile("{|cargo| " + text + "}", Trust::Program);
        c.text = text;
        c.block = r ? expr::eval(r.code) : Value();
    }
    // Held for the call: the action may run another register, whose own action replaces the cached one.
    const Value block = c.block;
    // Without a block, MW_K is returned unchanged.
    if (!block.is_block()) return pn("MW_K");
    std::vector<Value> args{register_buffer()};
    const Value r = block.block()->call(Args(args));
    // The register buffer is passed as cargo and written back, so the action can change it.
    register_buffer() = args[0];
    return static_cast<int>(r.num_or(0));
}

}  // namespace

void dispatch_choice(int choice) {
    const Value custom = pv("FUNC_C");
    // Choices 4, 5 and 6 are checked before a custom action. A FUNC_C text therefore takes over
    // every other choice, including 1, 2, 3, 7, 8 and 9.
    if (choice == 4) {
        PFDOPISZ();
    } else if (choice == 5) {
        // Update and delete act only while the register holds records (IL_REK > 0).
        if (pn("IL_REK") > 0) PFAKTUAL();
    } else if (choice == 6) {
        ZAPL_REK();
        if (pn("IL_REK") > 0) PFKASUJ();
    } else if (custom.is_text()) {
        ps("MW_K", Value(custom_action(custom.text())));
    } else if (choice == 2 || choice == 3) {
        next_previous(choice == 2);
    } else if (choice == 1) {
        PFSZUKAJ();
    } else if (choice == 7) {
        PFGRUPA();
    } else if (choice == 8) {
        ps("F", Value("W"));
        call_by_name("PFWYDRUK");
    } else if (choice == 9) {
        special_functions();
    }
}

// ---- Actions

void PFSZUKAJ() {
    const term::Region bottom = save_row(kBottomRow);
    ps("F", Value("S"));
    // Without a SZUK value, the built-in search runs and the list is redrawn from its top row.
    // With one, the SZUK_EW hook searches instead.
    if (!has_value("SZUK")) {
        clear_row(kBottomRow);
        CONTROL(kHandlerSearch, Value(current_row()), Value("S"));
        select_register_area();
        ps("PR", Value(0));
        CZPOL();
        WYSCAL(0, geometry().wp, geometry().il);
    } else {
        call_hook("SZUK_EW");
    }
    term::restore_region(bottom);
}

bool DODAJREK() {
    const Value recall = pv("RECAL");
    return recall.logical_or(true) ? tables::ADDRECALL(true) : tables::ADDREC(true);
}

void PFDOPISZ() {
    const term::Region bar = save_row(bar_row()), bottom = save_row(kBottomRow);
    // NUREK starts at the current record. It then follows each added record, and after the loop it
    // picks the record to show.
    vars().declare_private("NUREK", Value(static_cast<long>(dbf::recno())));
    ps("F", Value("D"));
    clear_row(kBottomRow);
    escape_hint("- rezygnacja z dopisywania ");
    const Geometry g = geometry();
    // With records present, the first new row goes just below the rows already shown, but no lower
    // than the last row.
    if (pn("IL_REK") > 0) ps("PR", Value(std::min(pn("PEL_STR"), g.il)));
    const Value tabs = SETTABKLAW();
    term::set_last_key(0);
    bool added_any = false;
    while (!last_key_esc()) {
        // When the next row would pass the last row, the window scrolls up by one record, and the
        // new row stays on the last row.
        if (pn("PR") > g.il - 1) {
            term::scroll(g.wp, g.kp, g.wkl, g.kk, g.lin, term::standard());
            ps("PR", Value(g.il - 1));
            draw_mark(true, true);
        }
        ps("BLAD", Value(0));
        CONTROL(kHandlerPrepare, Value("D"));
        CONTROL(kHandlerForm, Value(current_row()), Value("D"));
        ps("WSK_REPL", Value(false));
        if (!last_key_esc()) {
            select_register_area();
            const bool accepted = CONTROL(kHandlerAccept, Value("D")).logical_or(false);
            select_register_area();
            // The new record, filled, and its record of changes: whole or not at all.
            const bool added = accepted && tables::write_records_whole(dbf::select(), [] {
                bool appended = false;
                // A table in own_appends gets its record appended by the write handler. Any other
                // table is appended here, and the handler then fills it.
                if (own_appends().count(pv("NT").text_or())) {
                    appended = CONTROL(kHandlerWrite, Value("D")).logical_or(false);
                } else if (DODAJREK()) {
                    CONTROL(kHandlerWrite, Value("D"));
                    appended = true;
                }
                if (!appended) return false;
                select_register_area();
                Value context;
                tables::REJZMIA_START(context, "D");
                dbf::unlock();
                dbf::commit();
                tables::REJZMIA_ZAP(context, "D");
                return true;
            });
            if (added) {
                ps("IL_REK", Value(1));
                added_any = true;
                select_register_area();
                ps("WSK_REPL", Value(true));
                display_record(current_row(), "D", false);
                ps("PR", Value(pn("PR") + 1));
                ps("NUREK", Value(static_cast<long>(dbf::recno())));
            }
        }
        // A DOPI value limits the loop to a single pass, which may add one record or none.
        if (has_value("DOPI")) break;
    }
    SETTABKLAW(tabs);
    clear_row(kBottomRow);
    // PR points one row past the last record added, so it is stepped back.
    ps("PR", Value(std::max(pn("PR") - 1, 0)));
    select_register_area();
    const Value nurek = pv("NUREK");
    if (nurek.num_or(0) > 0) {
        uint32_t shown = static_cast<uint32_t>(nurek.num());
        // An added record the order or filter leaves out gives its place to the one that follows it.
        if (added_any) {
            if (!follow_written(shown)) ps("IL_REK", Value(0));
            shown = dbf::recno();
        }
        WYSW_STR(shown);
    }
    term::restore_region(bottom);
    term::restore_region(bar);
}

void PFAKTUAL() {
    const term::Region bottom = save_row(kBottomRow), bar = save_row(bar_row());
    ps("F", Value("A"));
    escape_hint("- rezygnacja z aktualizacji");
    clear_row(kBottomRow);
    ps("BLAD", Value(0));
    select_register_area();
    // The record is locked first. If the lock fails, nothing is edited.
    if (tables::LOCKREC(true, true)) {
        const uint32_t rec = dbf::recno();
        CONTROL(kHandlerPrepare, Value("A"));
        const Value tabs = SETTABKLAW();
        // The form is shown again until the user leaves with Escape or the accept handler agrees.
        // Escape releases the lock with nothing written.
        for (;;) {
            CONTROL(kHandlerForm, Value(current_row()), Value("A"));
            select_register_area();
            if (last_key_esc()) {
                dbf::unlock_record(rec);
                break;
            }
            if (CONTROL(kHandlerAccept, Value("A")).logical_or(false)) {
                select_register_area();
                tables::write_records_whole(dbf::select(), [rec] {
                    Value before, after;
                    tables::REJZMIA_START(before, "A");
                    CONTROL(kHandlerWrite, Value("A"));
                    tables::REJZMIA_END(before, after);
                    select_register_area();
                    dbf::unlock_record(rec);
                    dbf::commit_all();
                    tables::REJZMIA_ZAP(after, "A");
                    return true;
                });
                select_register_area();
                dbf::unlock_record(rec);
                ps("WSK_REPL", Value(true));
                // If the changed record no longer fits the order or filter, the register is marked
                // as having no records.
                if (!follow_written(rec)) ps("IL_REK", Value(0));
                redraw_keeping_row();
                break;
            }
        }
        SETTABKLAW(tabs);
    }
    term::restore_region(bottom);
    term::restore_region(bar);
}

bool PFKASUJ() {
    select_register_area();
    const uint32_t rec = dbf::recno();
    // This screen area is saved around the lock, which may show messages there, and again around
    // the question.
    const term::Region saved = term::save_region(3, 65, 6, 78);
    ps("F", Value("K"));
    const bool locked = tables::LOCKREC(true, true);
    term::restore_region(saved);
    if (!locked) return false;
    // The lock read the record again: another station may have changed it meanwhile, so the question is asked
    // over the record as it is now.
    ZAPL_REK();
    const term::Region asked = term::save_region(3, 65, 6, 78);
    const int answer = vachoice(3, 65, {"Kasowanie", "Rezygnacja"}, 2, "", {});
    term::restore_region(asked);
    select_register_area();
    bool deleted = false;
    uint32_t next = 0;
    // Only the first answer, "Kasowanie", deletes.
    if (answer == 1 && !last_key_esc()) {
        // The record after the one being deleted is noted, or 0 at end of file, so the list can be
        // redrawn from it afterwards.
        dbf::skip(1);
        next = dbf::eof() ? 0 : dbf::recno();
        dbf::go_to(rec);
        // The handler's own changes (rows of other tables going with the record) and the record: one unit.
        deleted = tables::write_records_whole(dbf::select(), [rec] {
            if (!CONTROL(kHandlerDelete, Value(current_row()), Value("K")).logical_or(false)) return false;
            select_register_area();
            dbf::go_to(rec);
            Value context;
            tables::REJZMIA_ZAP(context, "K");
            // A handler that deleted the record itself (a document with its effects, in a unit nested in this
            // one) has done the deletion: nothing more is written over it.
            if (dbf::deleted()) return true;
            tables::CZYSCREK();
            dbf::delete_record();
            dbf::commit();
            return true;
        });
        if (deleted) ps("WSK_REPL", Value(true));
    }
    select_register_area();
    dbf::unlock_record(rec);
    if (deleted) B_STRDEL(next);
    return deleted;
}

void PFGRUPA() {
    ps("F", Value("G"));
    CONTROL(kHandlerGroup);
    select_register_area();
    const std::string filter = dbf::filter_text();
    if (!filter.empty() && !dbf::eof()) {
        const expr::CompileResult r = expr::compile(filter, Trust::User);
        // If the current record no longer passes the table's filter after grouping, the table
        // steps back one record.
        if (r && !expr::eval(r.code).logical_or(true)) dbf::skip(-1);
    }
    if (!ISE_F())
        LHOME();
    else
        redraw_keeping_row();
}

void list_menu_action(int code) {
    ZGAS_REK();
    clear_row(bar_row());
    select_register_area();
    switch (code) {
        case 1: PFSZUKAJ(); break;
        case 2:
        case 3: next_previous(code == 2); break;
        case 4: PFDOPISZ(); break;
        case 5:
            if (pn("IL_REK") > 0) PFAKTUAL();
            break;
        case 6:
            ZAPL_REK();
            if (pn("IL_REK") > 0) PFKASUJ();
            break;
        case 7: PFGRUPA(); break;
        case 8:
            ps("F", Value("W"));
            call_by_name("PFWYDRUK");
            break;
        // Unlike a choice from the bar, special functions opened from the menu start on their
        // first entry. Here a FUNC_C text has no effect.
        case 9: special_functions(true); break;
        default: break;
    }
    select_register_area();
    ZAPL_REK();
}

}  // namespace vk::screen
