// The record form's default operations that change or choose: reading a part's fields, adding, updating and
// deleting under locks, group, filter and order, the traced position and the standard printout.
#include <algorithm>
#include <memory>

#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/dialog.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/internal/form_state.h"
#include "screen/record_form.h"
#include "screen/register_engine.h"
#include "screen/register_group.h"
#include "screen/stores.h"
#include "tables/change_register.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::screen::form {

namespace {

// Runs the GET operation with the argument layouts named_op builds for F_GET. The pre blocks also
// get the header-active flag first. The trailing true is the logical slot, at index 4 in pre and 3
// in main, and the buffer sits at 3 and 2. The buffer the blocks leave is copied back into the
// caller's.
bool get(int row, int mode, Value& buffer) {
    std::vector<Value> pre{Value(state().header_active), Value(row), Value(mode), buffer, Value(true)};
    std::vector<Value> main{Value(row), Value(mode), buffer, Value(true)};
    const bool ok = run_op(kGet, pre, 4, main, 3, 3, 2);
    buffer = main[2];
    return ok;
}

// Runs REPLACE with named_op's F_REPLACE layout, where the mode comes before the buffer in pre
// only. The main block receives just the buffer and the logical slot, and the buffer it leaves
// replaces the caller's.
bool replace(int mode, Value& buffer) {
    std::vector<Value> pre{Value(state().header_active), Value(mode), buffer, Value(true)};
    std::vector<Value> main{buffer, Value(true)};
    const bool ok = run_op(kReplace, pre, 3, main, 1, 2, 0);
    buffer = main[0];
    return ok;
}

// Only the REDISP main block runs, without going through run_op, and the buffer it leaves replaces
// the caller's.
void redisp_main(Value& buffer) {
    std::vector<Value> m{buffer, Value(true)};
    expr::eval_block(state().blocks[kRedisp].main, Args(m));
    buffer = m[0];
}

// ---- GET

Value main_get(Args a) {
    // A negative row is treated as row 0.
    const int row = std::max(0, int_of(at(a, 0)));
    const Value mode = at(a, 1);
    const Value buffer = at(a, 2);
    // Without a buffer array there is nothing to edit and nothing is read.
    if (!buffer.is_array()) return {};
    Value fields = Value::make_array();
    for (const Value& e : *buffer.array()) {
        // Only elements with a positive numeric column become fields, the same test shown_column
        // makes; the others are not editable here.
        if (!e.is_array() || e.size() < kCol || !e.at(kCol).is_number() || e.at(kCol).num() <= 0) continue;
        // The field reads and writes the element's value slot through this block: called with an
        // argument it stores it, and it always returns the slot.
        const Value value = block_of([e](Args b) {
            if (!b.empty()) e.at(kValue) = b[0];
            return e.at(kValue);
        });
        // Builds the WHEN or VALID block for slot n. The element's own block there gets the edited
        // value, the mode and false. A missing, short or non-block slot, or a non-logical result,
        // counts as true so the field stays usable.
        auto callback = [e, mode](size_t n) {
            return block_of([e, mode, n](Args b) {
                const Value& cb = e.size() >= n ? e.at(n) : Value();
                if (!cb.is_block()) return Value(true);
                std::vector<Value> args{b.empty() ? Value() : b[0], mode, Value(false)};
                return Value(expr::eval_block(cb, Args(args)).logical_or(true));
            });
        };
        // The input starts right after the prompt: column 10 with a 7-character prompt gives
        // column 17.
        const int col = int_of(e.at(kCol)) + static_cast<int>(e.at(kPrompt).text_or().size());
        // The field's row is the part's row plus the element's own row offset.
        const GetRef g = ALERTGET(value, "aElem_frmc[1]", e.at(kPicture).text_or(), callback(kWhen),
                                  callback(kValid), {}, {}, {}, {}, row + int_of(e.at(kRow)), col);
        fields.push(g->self());
    }
    // The fourth argument, true when absent, decides whether the fields are read; with no fields
    // READMODAL is not called.
    if (at(a, 3).logical_or(true) && fields.size() > 0) READMODAL(fields, 0, 0, {}, true);
    return {};
}

// Writes every bound element's value into its field; an element's write block, when it has one,
// turns the value into what is stored.
Value main_replace(Args a) {
    for_each_bound_field(at(a, 0), [](const Value& e, const std::string& field) {
        const Value& write = e.at(kWrite);
        if (write.is_block()) {
            std::vector<Value> args{e.at(kValue)};
            dbf::put(field, expr::eval_block(write, Args(args)));
        } else {
            dbf::put(field, e.at(kValue));
        }
    });
    return {};
}

// ---- Add, update, delete

void after_change() {
    // A change in the header re-homes the detail list under it; a change in the detail re-homes
    // the header only when refresh is set.
    State& s = state();
    if (s.header_active)
        rehome_detail();
    else if (s.refresh)
        rehome_header(true);
}

// The record the list's page starts with (the current one, when the list is empty).
uint32_t page_top() {
    Part& p = active();
    const uint32_t rec = dbf::recno();
    // Steps back as many records as the current row lies below the page's first row; at end of
    // file or out of scope the current record counts as the page top. With position 3 the page top
    // is three records back in scope.
    if (!dbf::eof() && in_scope(p.scope)) skip_in_scope(-p.position, p.scope);
    const uint32_t top = dbf::recno();
    // The current record is restored, so the caller's position is untouched.
    dbf::go_to(rec);
    return top;
}

// The row of a record just added: the page stays where it started when the record falls on it, as the other
// records of the page are still there; else the record is shown on the page's last row under the records
// before it.
int row_of_added(uint32_t top) {
    Part& p = active();
    const uint32_t rec = dbf::recno();
    int row = 0;
    dbf::go_to(top);
    // Counts rows from the page top until the added record, the page's last row or the end of the
    // scope is reached. With the new record three records after the top on a page of 10, the loop
    // stops with row 3.
    while (!dbf::eof() && dbf::recno() != rec && row < p.page - 1 && in_scope(p.scope) &&
           skip_in_scope(1, p.scope) == 1)
        ++row;
    const bool on_page = !dbf::eof() && dbf::recno() == rec;
    dbf::go_to(rec);
    if (on_page) return row;
    // Off the page, the row is the number of in-scope records before the new one, at most page -
    // 1. With 20 records before it on a page of 10 it goes to row 9; with 2 before it, to row 2.
    const int before = -skip_in_scope(-std::max(0, p.page - 1), p.scope);
    dbf::go_to(rec);
    return before;
}

Value main_appe(Args a) {
    State& s = state();
    Value buffer = at(a, 0);
    // Both rows are restored from these saved regions at the end.
    const term::Region bar = save_row(MW_LINIA()), bottom = save_row(kBottomRow);
    // The found state is put back when nothing was added.
    const bool found = s.found == 1;
    ps("F", Value("D"));
    clear_row(kBottomRow);
    escape_hint("- rezygnacja z dopisywania");
    // The record to go back to if every add is abandoned.
    const uint32_t start = dbf::recno();
    // Taken before the record is added, so row_of_added sees the page as it stood.
    uint32_t top = page_top();
    bool added = false;
    // Cleared so an earlier Esc does not end the loop before the first entry.
    term::set_last_key(0);
    do {
        const int row = GETGETPOS();
        ps("BLAD", Value(0));
        current(buffer);
        get(row, 1, buffer);
        // Esc in the entry ends adding without writing.
        if (last_key_esc()) break;
        // The new record, filled, and its record of changes: whole or not at all.
        const bool written = tables::write_records_whole(dbf::select(), [&] {
            // A failed add returns false, so nothing of this entry is written.
            if (!add_record()) return false;
            s.found = 1;
            // The change register's context is opened after the fields are written and recorded
            // only after the commit, both tagged "D".
            replace(1, buffer);
            Value context;
            tables::REJZMIA_START(context, "D");
            dbf::unlock();
            dbf::commit_all();
            tables::REJZMIA_ZAP(context, "D");
            return true;
        });
        // continue in a do-while goes to the loop's test, so a failed write ends the loop unless
        // the part adds continuously.
        if (!written) continue;
        ps("WSK_REPL", Value(true));
        added = true;
        active().position = row_of_added(top);
        redisp_main(buffer);
        // The next add is placed relative to the page that now shows this record.
        top = page_top();
        ps("NUREK", Value(static_cast<long>(dbf::recno())));
    } while (active().continuous && !last_key_esc());
    clear_row(kBottomRow);
    if (!added) {
        dbf::go_to(start);
        s.found = found ? 1 : 0;
    } else {
        // The entry row a further add offered goes: the last record added stays where it was shown.
        active().position = row_of_added(top);
    }
    redisp_main(buffer);
    after_change();
    // The form's current buffer and the part's buffer both keep what was last entered or reloaded.
    s.current = buffer;
    active().buffer = buffer;
    term::restore_region(bottom);
    term::restore_region(bar);
    // The result goes into slot 1, the logical slot of the main arguments in named_op's default
    // layout.
    set_flag(a, 1, added);
    return {};
}

Value main_update(Args a) {
    State& s = state();
    Value buffer = at(a, 0);
    const term::Region bar = save_row(MW_LINIA()), bottom = save_row(kBottomRow);
    ps("F", Value("A"));
    escape_hint("- rezygnacja z aktualizacji");
    clear_row(kBottomRow);
    ps("BLAD", Value(0));
    bool done = false;
    // Without the record lock nothing is edited, and the flag reports false.
    if (tables::LOCKREC(true, true)) {
        const uint32_t rec = dbf::recno();
        current(buffer);
        get(page_row(active()), 2, buffer);
        if (!last_key_esc()) {
            const int area = dbf::select();
            done = tables::write_records_whole(area, [&] {
                // before holds the register's state taken ahead of REPLACE; REJZMIA_END derives
                // after from it, and after is recorded once the commit is done, tagged "A".
                Value before, after;
                tables::REJZMIA_START(before, "A");
                replace(2, buffer);
                tables::REJZMIA_END(before, after);
                // The form's area is selected again before the unlock and commit, whatever area
                // the replace blocks left selected.
                dbf::select(area);
                dbf::unlock_record(rec);
                dbf::commit_all();
                tables::REJZMIA_ZAP(after, "A");
                return true;
            });
            dbf::select(area);
            dbf::unlock_record(rec);
            if (done) ps("WSK_REPL", Value(true));
            else current(buffer);
        } else {
            dbf::unlock_record(rec);
            // Esc discards the edits by reloading the buffer from the record.
            current(buffer);
        }
        redisp_main(buffer);
        if (done) after_change();
    }
    s.current = buffer;
    active().buffer = buffer;
    term::restore_region(bottom);
    term::restore_region(bar);
    set_flag(a, 1, done);
    return {};
}

Value main_dele(Args a) {
    State& s = state();
    Part& p = active();
    bool deleted = false;
    if (tables::LOCKREC(true, true)) {
        const uint32_t rec = dbf::recno();
        const int answer = alert_choice("", {{"Kasowanie", std::nullopt}, {"Rezygnacja", std::nullopt}}, 1);
        // Answer 1 is the first item; any other answer, or Esc, only releases the lock.
        if (answer == 1 && !last_key_esc()) {
            // The record that takes the deleted one's place is found before deleting; 0 means
            // there is none.
            const bool has_next = step(1);
            const uint32_t next = has_next ? dbf::recno() : 0;
            dbf::go_to(rec);
            // The record before is found now: once blanked, the deleted record sorts first in its order.
            const uint32_t previous = next == 0 && step(-1) ? dbf::recno() : 0;
            dbf::go_to(rec);
            const int area = dbf::select();
            deleted = tables::write_records_whole(area, [&] {
                Value empty;
                // The deletion is recorded in the change register, tagged "K", before the record
                // is blanked and deleted.
                tables::REJZMIA_ZAP(empty, "K");
                tables::CZYSCREK();
                dbf::delete_record();
                dbf::commit();
                return true;
            });
            dbf::select(area);
            dbf::unlock_record(rec);
            if (!deleted) {
                dbf::go_to(rec);
            } else if (next != 0) {
                dbf::go_to(next);
            } else if (previous != 0) {
                dbf::go_to(previous);
                // The previous record stood one row higher, so the row moves up with it unless it
                // is already the first.
                if (p.position > 0) --p.position;
            } else {
                // Nothing is left in scope: the form has no current record, and the position moves
                // past the last record to end of file.
                s.found = 0;
                p.position = 0;
                dbf::go_bottom();
                dbf::skip(1);
            }
            ps("WSK_REPL", Value(true));
        } else {
            dbf::unlock_record(rec);
        }
    }
    set_flag(a, 1, deleted);
    return {};
}

// ---- Group, filter, order

// A condition the user typed, compiled with the user's trust: a run-time error while paging leaves the record
// out of scope and is shown once.
Value user_filter(const expr::Code& code) {
    // Shared by every copy of the block, so the error message is shown once per filter, not once
    // per record.
    auto shown = std::make_shared<bool>(false);
    return block_of([code, shown](Args) {
        const expr::Outcome o = expr::eval_protected(code);
        if (!o) {
            if (!*shown) {
                *shown = true;
                message(o.error.description.empty() ? "Błąd w warunku filtru" : o.error.description);
            }
            // A failing evaluation counts as false, so paging goes on past the record.
            return Value(false);
        }
        // A non-logical result likewise leaves the record out.
        return o.value.is_logical() ? o.value : Value(false);
    });
}

// The condition's field check: it must compile for the user and give a logical value on the current record.
std::optional<expr::Code> check_condition(const std::string& text) {
    // Leading and trailing blanks are trimmed before compiling.
    const expr::CompileResult r = expr::compile(text::alltrim(text), Trust::User);
    if (!r) {
        message(r.error.empty() ? "Błąd składni" : r.error);
        return std::nullopt;
    }
    // The condition is tried once on the current record, so a run-time error or a non-logical
    // result is refused before it becomes the scope.
    const expr::Outcome o = expr::eval_protected(r.code);
    if (!o) {
        message(o.error.description);
        return std::nullopt;
    }
    if (!o.value.is_logical()) {
        message("Warunek nie daje wartości logicznej");
        return std::nullopt;
    }
    return r.code;
}

// Asks a new scope; true when one was given.
bool ask_scope(bool text_scope, const std::string& prompt, bool reset_position, Value& buffer) {
    Part& p = active();
    // The current scope's value prefills the entry; without a block it starts empty.
    const Value v = p.scope.is_block() ? expr::eval_block(p.scope, {}) : Value("");
    Value field;
    if (text_scope) {
        std::string s = v.text_or();
        // A key prefix gets a field at least as wide as the current order's key, and at least 1.
        // Key size 10 and current prefix "AB" give "AB" followed by eight blanks; a longer value
        // keeps its length.
        s.resize(std::max<size_t>(s.size(), static_cast<size_t>(std::max(1, dbf::order_key_size()))), ' ');
        field = Value(s);
    } else {
        // A condition is entered in a blank field 60 characters wide.
        field = Value(std::string(60, ' '));
    }
    // Shared with the VALID block, so a condition it compiled is reused after the form closes.
    auto compiled = std::make_shared<std::optional<expr::Code>>();
    // field is captured by reference, and the block is used only within this call.
    const Value value = block_of([&field](Args b) {
        if (!b.empty()) field = b[0];
        return field;
    });
    Value valid;
    if (!text_scope)
        valid = block_of([compiled, &field](Args) {
            *compiled = check_condition(field.text_or());
            return Value(compiled->has_value());
        });
    const GetRef g = ALERTGET(value, "NewS_F", "", {}, valid);
    Value fields = Value::make_array();
    fields.push(g->self());
    // Cancelling or Esc leaves the scope and position unchanged.
    if (alert_form(prompt, fields) == 0 || last_key_esc()) return false;
    if (text_scope) {
        // The field's trailing blanks are padding and are not part of the prefix.
        const std::string prefix(text::rtrim(field.text_or()));
        p.scope = block_of([prefix](Args) { return Value(prefix); });
    } else {
        // Compiled here when VALID never ran; a condition that fails then leaves the scope
        // unchanged.
        if (!compiled->has_value()) *compiled = check_condition(field.text_or());
        if (!compiled->has_value()) return false;
        p.scope = user_filter(**compiled);
    }
    // A group always starts from the scope's first record; a filter keeps the current record while
    // it still satisfies the new scope.
    if (reset_position) {
        scope_home(p.scope);
        p.position = 0;
    } else if (!in_scope(p.scope)) {
        scope_home(p.scope);
        p.position = 0;
    }
    // found follows whether any record is current after the move.
    state().found = dbf::eof() ? 0 : 1;
    redisp_main(buffer);
    return true;
}

bool scope_is_text(const Value& scope) {
    const Value v = scope.is_block() ? expr::eval_block(scope, {}) : Value("");
    // A scope is text unless its block yields a logical value; a non-block scope counts as text.
    return !v.is_logical();
}

Value main_group(Args a) {
    Value buffer = at(a, 1);
    // The kind of the current scope decides whether a key prefix or a condition is asked. The
    // caller's prompt in argument 3 overrides the default one.
    const bool text_scope = scope_is_text(active().scope);
    std::string prompt = at(a, 3).text_or();
    if (prompt.empty()) prompt = text_scope ? "Wprowadź początek wyrażenia kluczowego" : "Wprowadź warunek filtru";
    set_flag(a, 2, ask_scope(text_scope, prompt, true, buffer));
    return {};
}

Value main_filter(Args a) {
    Value buffer = at(a, 1);
    // A filter always asks for a condition and keeps the current record when it stays in scope.
    set_flag(a, 2, ask_scope(false, "Wprowadź warunek filtru", false, buffer));
    return {};
}

Value main_order(Args a) {
    Value buffer = at(a, 2);
    std::vector<AlertItem> items;
    const Value orders = at(a, 1);
    // The caller's captions are offered when given, otherwise each order's key expression; the nth
    // item selects order n either way.
    if (orders.is_array()) {
        for (const Value& o : *orders.array()) items.push_back({o.text_or(), std::nullopt});
    } else {
        for (int i = 1; i <= dbf::order_count(); ++i) items.push_back({dbf::order_key(i), std::nullopt});
    }
    if (items.empty()) return {};
    // The current order is preselected, or the first when there is none.
    const int chosen = alert_choice("Wybierz porządek wyświetlania:", items, std::max(1, dbf::order()));
    if (chosen <= 0) {
        set_flag(a, 3, false);
        return {};
    }
    dbf::set_order(chosen);
    // Choosing an order replaces the scope with a text scope, dropping the group or filter set
    // before.
    active().scope = block_of([](Args) { return Value(""); });
    // At end of file the display starts from the first record in the new order.
    if (dbf::eof()) dbf::go_top();
    redisp_main(buffer);
    return {};
}

Value main_miscell(Args a) {
    const bool text_scope = scope_is_text(active().scope);
    // The first item is Group for a text scope and Filter for a logical one.
    const int chosen =
        alert_choice("", {{text_scope ? "Grupa" : "Filtr", std::nullopt}, {"Porządek", std::nullopt}}, 1);
    State& s = state();
    if (chosen == 1) {
        // The argument arrays follow named_op's layout for F_GROUP and F_FILTER; the trailing nil
        // prompt lets main_group use its default prompt.
        std::vector<Value> pre{active().scope, Value(s.header_active), s.current, Value(true), Value()};
        std::vector<Value> main{active().scope, s.current, Value(true), Value()};
        run_op(text_scope ? kGroup : kFilter, pre, 3, main, 2, 2, 1);
    } else if (chosen == 2) {
        // Laid out as named_op builds F_ORDER; the nil second argument makes main_order offer the
        // order keys.
        std::vector<Value> pre{active().scope, Value(), Value(s.header_active), s.current, Value(true)};
        std::vector<Value> main{active().scope, Value(), s.current, Value(true)};
        run_op(kOrder, pre, 4, main, 3, 3, 2);
    }
    // The flag reports only that an item was chosen, not the outcome of the operation.
    set_flag(a, 2, chosen > 0);
    return {};
}

// ---- Trace

Value main_gtrace(Args a) {
    const int area = int_of(at(a, 0));
    bool found = false;
    // Area 0, or an area with nothing stored, leaves the flag false and the record unmoved.
    if (area > 0 && area_store_exists(area)) {
        dbf::select(area);
        // The stored key is sought in the selected area. The record counts only when it also lies
        // in the scope given as argument 1; otherwise the scope's first record is taken.
        found = dbf::seek(area_store_get(area), false) && in_scope(at(a, 1));
        if (!found) scope_home(at(a, 1));
    }
    set_flag(a, 2, found);
    return {};
}

Value main_strace(Args a) {
    const int area = int_of(at(a, 0));
    if (area > 0 && dbf::used(area)) {
        // The area is selected only for the scope object's life.
        dbf::AreaScope scope(area);
        // At end of file nothing is stored and the previous key stays.
        if (!dbf::eof()) area_store_set(area, Value(dbf::key_value()));
    }
    // Storing always reports success.
    set_flag(a, 1, true);
    return {};
}

// ---- Printing

// The standard printout's name: its document's and the one its files are proposed under.
constexpr char kStandardPrintout[] = "Wydruk ewidencji ";

Value main_print(Args a) {
    // These private variables are declared inside this frame while WYDRUK runs. The two blocks run
    // the standard printout, to print (false) or to preview (true).
    Variables::Frame frame;
    vars().declare_private("CZYM_DRUK", block_of([](Args) {
                               standard_print(false);
                               return Value();
                           }));
    vars().declare_private("CZYM_PRZEG", block_of([](Args) {
                               standard_print(true);
                               return Value();
                           }));
    vars().declare_private("NT", Value(""));
    // WYDRUK is called with the standard printout's name as its third argument.
    call_by_name("WYDRUK", Value(), Value(), Value(kStandardPrintout));
    set_flag(a, 0, true);
    return {};
}

}  // namespace

bool add_record() {
    // A part with recall set adds through ADDRECALL, others through ADDREC.
    return active().recall ? tables::ADDRECALL(true) : tables::ADDREC(true);
}

namespace {

bool shown_column(const Value& e) {
    // Array indices are 1-based here, so the element needs at least kCol entries to hold a column.
    return e.is_array() && e.size() >= kCol && e.at(kCol).is_number() && e.at(kCol).num() > 0;
}

Value report_call(const char* method, const Value& report, const Value& a = {}, const Value& b = {}) {
    // The method is called by name as NPRINT:<method>, with the report object first.
    return call_by_name(std::string("NPRINT:") + method, report, a, b);
}

}  // namespace

int FRM_LENCONV(const Value& e) {
    const std::string picture = e.at(kPicture).text_or();
    // With a picture, the width is the formatted value's length. Otherwise it is the bound field's
    // declared length, and for an unbound element the length of its text from the header buffer.
    if (!picture.empty()) return static_cast<int>(text::transform(e.at(kValue), picture).size());
    const std::string field = trimmed(e.at(kField));
    if (!field.empty() && dbf::field_pos(field) > 0) return dbf::field(dbf::field_pos(field)).len;
    return static_cast<int>(element_text(e, state().header.buffer).size());
}

std::string FRM_LENHEAD(const Value& e) {
    const std::string prompt(text::alltrim(e.at(kPrompt).text_or()));
    // The trimmed prompt heads the column; without one, the field name does.
    return !prompt.empty() ? prompt : trimmed(e.at(kField));
}

Value FRM_VALCONV(const Value& e, const Value& buffer) {
    const std::string picture = e.at(kPicture).text_or();
    // With both a picture and a display block, the column gets the pair of block and picture;
    // otherwise it gets a block giving the element's text from this buffer.
    if (!picture.empty() && e.at(kDisplay).is_block()) return Value::make_array({e.at(kDisplay), Value(picture)});
    return block_of([e, buffer](Args) { return Value(element_text(e, buffer)); });
}

Value FRM_DEFARRAY(const Value& buffer) {
    Value headings = Value::make_array(), widths = Value::make_array(), values = Value::make_array();
    // Builds three parallel arrays, one entry per shown column. A column whose width is 0 or less
    // is left out of all three, so they stay aligned.
    if (buffer.is_array())
        for (const Value& e : *buffer.array()) {
            if (!shown_column(e)) continue;
            const int width = FRM_LENCONV(e);
            if (width <= 0) continue;
            headings.push(Value(FRM_LENHEAD(e)));
            widths.push(Value(width));
            values.push(FRM_VALCONV(e, buffer));
        }
    return Value::make_array({headings, widths, values});
}

void PRNLINE(const Value& report) {
    const Value cargo = report_call("GET", report, Value("CARGO"));
    // CARGO's third entry counts printed lines; the first call creates it with the count at 1.
    if (!cargo.is_array() || cargo.size() < 3) {
        report_call("SET", report, Value("CARGO"), Value::make_array({Value(0), Value(0), Value(1)}));
        return;
    }
    // Later calls add one to the count in place.
    cargo.at(3) = Value(cargo.at(3).num_or(0) + 1);
}

// The standard printout of the header list: one column per displayed header element, each line from its own
// record, over the header's scope.
void standard_print(bool preview) {
    State& s = state();
    // The selected area and the header's record are restored after printing.
    const int selected = dbf::select();
    select_part(true);
    const uint32_t rec = dbf::recno();
    // Each record's line is evaluated on this buffer, loaded from the record first.
    const Value buffer = s.header.buffer.deep_copy();
    const Value columns = FRM_DEFARRAY(buffer);
    const Value headings = columns.at(1), widths = columns.at(2);
    int total = 0;
    // Each column takes its width plus one separating space: widths 10 and 8 give a total of 20.
    for (const Value& w : *widths.array()) total += int_of(w) + 1;
    const Value load = s.blocks[kCurrent].main;
    // For each record, the per-line block loads the copied buffer through the CURRENT main block
    // and counts the line on the report passed to it.
    const Value report = call_by_name("SPRINTSUM", block_of([buffer, load](Args a) {
                                          std::vector<Value> m{buffer, Value(true)};
                                          expr::eval_block(load, Args(m));
                                          PRNLINE(arg(a, 0));
                                          return Value();
                                      }));
    report_call("SET", report, Value("NAME"), Value(kStandardPrintout));
    report_call("RHEADER", report,
                Value::make_array({Value::make_array({Value(kStandardPrintout)}),
                                   Value::make_array({Value(total)})}),
                Value(1));
    report_call("ADDPHEADER", report, Value::make_array({headings, widths}));
    report_call("ADDLINE", report, Value::make_array({columns.at(3), widths}));
    // A text scope is the key the report starts from; a logical one chooses the records.
    const Value scope = s.header.scope;
    const Value v = scope.is_block() ? expr::eval_block(scope, {}) : Value();
    const Value key = v.is_text() ? v : Value();
    // With a logical scope, each record is checked against the scope while the report runs.
    const Value condition = v.is_logical() ? block_of([scope](Args) { return Value(in_scope(scope)); }) : Value();
    call_by_name("CALLPRINT", block_of([report, key, condition](Args) {
                     report_call("DBEXECUTE", report, key, condition);
                     const Value cargo = report_call("GET", report, Value("CARGO"));
                     // CALLPRINT receives the number of lines printed, 0 when CARGO was never set.
                     return Value(cargo.is_array() && cargo.size() >= 3 ? cargo.at(3).num_or(0) : 0.0);
                 }),
                 Value(preview));
    // The header is selected again before its record is restored, then the area selected at entry.
    select_part(true);
    dbf::go_to(rec);
    dbf::select(selected);
}

void add_edit_defaults(std::array<Blocks, kOpCount>& b) {
    // Only these twelve operations get a default main here; the entries of the other operations
    // are left as they are.
    b[kGet].main = block_of(&main_get);
    b[kReplace].main = block_of(&main_replace);
    b[kAppe].main = block_of(&main_appe);
    b[kUpdate].main = block_of(&main_update);
    b[kDele].main = block_of(&main_dele);
    b[kGroup].main = block_of(&main_group);
    b[kFilter].main = block_of(&main_filter);
    b[kOrder].main = block_of(&main_order);
    b[kMiscell].main = block_of(&main_miscell);
    b[kGTrace].main = block_of(&main_gtrace);
    b[kSTrace].main = block_of(&main_strace);
    b[kPrint].main = block_of(&main_print);
}

}  // namespace vk::screen::form
