/*
 * Implements the card register's hot keys that edit KST's current card: its description,
 * tax-screen flag, state and inventory number. Each entry point first checks may_change_card, then
 * runs a dialog, then calls a plain writer. The simple writers share with_card_locked, which
 * locks, puts, commits and unlocks the card record. Renumbering locks the card, then UBEZP, AMORT,
 * ROCZ, DOKRUCH and the stock-taking positions as whole files, and opens a write journal over
 * them. It changes every row inside run_protected; on any failure it closes the tables, rolls the
 * journal back and reopens them with their orders restored. Container 1 holds the screen shown,
 * which decides what is redrawn afterwards.
 */
#include "assets/card_hotkeys.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/card_register.h"
#include "assets/dialog_form.h"
#include "assets/module_params.h"
#include "assets/numbering.h"
#include "assets/numbering_tables.h"
#include "assets/validators.h"
#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "tables/opener.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/dialog.h"
#include "screen/memo_edit.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::assets {

namespace {

// This is the bottom row where ZMIANASTANU rewrites the state text at column 44 after a change.
constexpr int kHotkeyRow = 23;

// The writing hot keys belong to users of rights level 4 in the register of active cards.
bool may_change_card() {
    // Container 3 falls back to "BI", so only an explicit "ZL" register is read-only here.
    if (CONTAINER(3).text_or("BI") == "ZL") return false;
    dbf::AreaScope kst(table_area("KST"));
    return !dbf::eof() && startup::USER_RIGHT(4);
}

// This is the screen number from container 1, 1 when unset. OPISST redraws on screen 3, and
// POKAZAMP leaves screen 2 when the tax display is switched off.
int shown_screen() { return static_cast<int>(CONTAINER(1).num_or(1)); }

void redisplay_card() {
    screen::CONTROL(screen::kHandlerDisplay, Value(0), Value("S"), Value(true));
}

// Runs a change of the card record under its lock (the common wait); false when it could not be locked.
template <class Fn>
bool with_card_locked(Fn&& change) {
    dbf::AreaScope kst(table_area("KST"));
    // A lock failure returns before change runs, so nothing is written. The record is unlocked
    // only after commit, so the new value is stored while the lock is still held.
    if (dbf::eof() || !tables::LOCKREC()) return false;
    change();
    dbf::commit();
    dbf::unlock_record(dbf::recno());
    return true;
}

// Each entry names a table that carries NRINW, the order whose key starts with that number, and
// the alert shown when its file cannot be locked.
struct NumberedTable {
    const char* alias;
    int order;
    const char* refusal;
};
// The order matters: files are locked in this order, and a failed lock names that table and every
// table after it.
constexpr NumberedTable kNumberedTables[] = {
    {"UBEZP", 1, "Numer inwentarzowy nie mógł być zmieniony;w danych o ubezpieczeniach"},
    {"AMORT", kWriteOffsByAsset, "Numer inwentarzowy nie mógł być zmieniony;w tabeli amortyzacji"},
    {"ROCZ", 1, "Numer inwentarzowy nie mógł być zmieniony;w tabeli danych rocznych"},
    {"DOKRUCH", kDocumentsByAsset, "Numer inwentarzowy nie mógł być zmieniony;w tabeli dokumentów"},
};

// The tables renumbered, by number: UBEZP, AMORT, ROCZ, DOKRUCH and the card's KST.
constexpr int kRenumberedTables[] = {93, 92, 96, 91, 103};

// The stock-takings' headers and positions (positions by symbol + date + NRINW). The positions of an open
// stock-taking follow a renumbered card; an approved one stays the record of its day.
constexpr int kStockHeaders = 105, kStockPositions = 106, kStockPositionsByNumber = 3;
constexpr const char* kStockRefusal = "Numer inwentarzowy nie mógł być zmieniony;w inwentaryzacji";

// The records of the open stock-takings' positions carrying the number.
std::vector<uint32_t> open_stock_positions(const std::string& nrinw) {
    // Open stock-takings are those not deleted and with STATUS other than "T". Each key is SYMBOL
    // + DATAINW as YYYYMMDD, which is the prefix of positions order 3.
    std::vector<std::string> open;
    {
        InArea headers(kStockHeaders);
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            if (!dbf::deleted() && dbf::get("STATUS").text_or() != "T")
                open.push_back(dbf::get("SYMBOL").text_or() + dbf::get("DATAINW").date_or().dtos());
    }
    std::vector<uint32_t> records;
    InArea positions(kStockPositions);
    dbf::set_order(kStockPositionsByNumber);
    for (const std::string& key : open) {
        // A stock-taking without this card's number adds nothing.
        if (!dbf::seek(Value(key + nrinw))) continue;
        // Matching records are collected first and written later by record number, because
        // changing NRINW moves rows within this order.
        for (; !dbf::eof() && dbf::key_value() == key + nrinw; dbf::skip(1)) records.push_back(dbf::recno());
    }
    return records;
}

// Every row of the current area carrying `from` in the order gets `to`.
void renumber_rows(int order, const std::string& from, const std::string& to) {
    dbf::set_order(order);
    // Each renumbered row leaves the `from` range of the order, so every seek finds the next
    // remaining row, and the loop ends when none is left. This needs `from` and `to` to differ,
    // which renumber_card checks first.
    while (dbf::seek(Value(from))) {
        dbf::put("NRINW", Value(to));
        dbf::commit();
    }
}

}  // namespace

bool write_card_description(const std::string& text) {
    return with_card_locked([&] { dbf::put("OPIS", Value(text)); });
}

bool write_shows_tax(bool shows) {
    return with_card_locked([&] { dbf::put("POKAZ_AMP", Value(shows)); });
}

bool write_card_state(const std::string& state) {
    return with_card_locked([&] { dbf::put("STAN", Value(state)); });
}

bool renumber_card(const std::string& to_number) {
    const int kst = table_area("KST");
    dbf::AreaScope in_kst(kst);
    // The card record lock is taken first and held throughout; every exit path unlocks it through
    // release or directly.
    if (dbf::eof() || !tables::LOCKREC()) return false;
    const uint32_t card = dbf::recno();
    // Both numbers are compared in number_key form, so two paddings of the same number count as no
    // change.
    const std::string from = number_key(dbf::get("NRINW").text_or());
    const std::string to = number_key(to_number);
    if (to == from) {
        dbf::unlock_record(card);
        return false;
    }
    // The stock-taking tables, opened for the change when the caller has not opened them (made empty when the
    // data set has none yet, as the stock-taking register makes them).
    std::vector<int> opened;
    // Only stock tables the caller did not open are opened here. If one cannot be opened, the
    // stock_open check below refuses the renumbering.
    for (int n : {kStockHeaders, kStockPositions}) {
        if (dbf::used(n)) continue;
        if (!tables::KORAOPEN(n, {}, "AP")) break;
        opened.push_back(n);
    }
    // Only the tables opened by this call are closed again.
    auto close_opened = [&] {
        for (int n : opened) tables::KORACLOSE(n);
    };
    std::vector<int> locked;
    // Gives back every whole-file lock taken so far, then the card record's lock.
    auto release = [&] {
        for (int area : locked) {
            dbf::AreaScope a(area);
            dbf::unlock();
        }
        dbf::AreaScope k(kst);
        dbf::unlock_record(card);
    };
    for (size_t i = 0; i < std::size(kNumberedTables); ++i) {
        const int area = table_area(kNumberedTables[i].alias);
        dbf::AreaScope a(area);
        if (!tables::LOCKFILE()) {
            release();
            close_opened();
            // The failing table and every table after it are named, plus the stock-taking, because
            // none of them was changed.
            for (size_t j = i; j < std::size(kNumberedTables); ++j) startup::alert(kNumberedTables[j].refusal);
            startup::alert(kStockRefusal);
            return false;
        }
        locked.push_back(area);
    }
    const bool stock_open = dbf::used(kStockHeaders) && dbf::used(kStockPositions);
    if (stock_open) {
        dbf::AreaScope a(kStockPositions);
        if (tables::LOCKFILE()) locked.push_back(kStockPositions);
    }
    // The stock-taking lock is required: the last entry of locked is kStockPositions only when
    // that lock was taken.
    if (!stock_open || locked.back() != kStockPositions) {
        release();
        close_opened();
        startup::alert(kStockRefusal);
        return false;
    }
    // Gathered under the locks and with the old number, before any row changes.
    const std::vector<uint32_t> stock_positions = open_stock_positions(from);

    // The journal covers every locked table and KST, so a rollback restores every row this call
    // may write.
    std::vector<int> journalled = locked;
    journalled.push_back(kst);
    std::string error;
    auto journal = tables::WriteJournal::begin(tables::JournalFiles{journalled, {}}, &error);
    if (!journal) {
        release();
        close_opened();
        startup::alert("Nie można założyć dziennika zmian;" + error);
        return false;
    }
    ErrorInfo failure;
    // run_protected records a failure in `failure`, and `done` is then false.
    const bool done = run_protected(
        [&] {
            for (size_t i = 0; i < std::size(kNumberedTables); ++i) {
                // locked[i] is the area of kNumberedTables[i], because the locking loop pushed
                // them in the same order.
                InArea a(locked[i]);
                renumber_rows(kNumberedTables[i].order, from, to);
            }
            {
                InArea a(kStockPositions);
                for (uint32_t rec : stock_positions) {
                    dbf::go_to(rec);
                    dbf::put("NRINW", Value(to));
                }
                dbf::commit();
            }
            dbf::AreaScope k(kst);
            dbf::go_to(card);
            dbf::put("NRINW", Value(to));
            dbf::commit();
        },
        &failure);
    // The locks are released before the journal decides, because both the success path and the
    // rollback path need them given back.
    release();
    // The change counts as done only when the body completed and the journal committed.
    if (done && journal->commit()) {
        close_opened();
        return true;
    }
    // The tables are closed, given back their bytes of before and opened again, the card current again.
    std::vector<std::pair<int, int>> orders;
    // Orders are remembered because closing and reopening the tables loses them.
    for (int area : journalled) {
        dbf::AreaScope a(area);
        orders.emplace_back(area, dbf::order());
    }
    // The files are closed before roll_back so that it can rewrite their contents.
    for (int n : kRenumberedTables) tables::KORACLOSE(n);
    tables::KORACLOSE(kStockPositions);
    journal->roll_back();
    std::vector<int> reopened{std::begin(kRenumberedTables), std::end(kRenumberedTables)};
    // If the caller had the positions open, they are reopened with the others. If this call opened
    // them, they were the last table opened, are dropped from `opened` and stay closed.
    if (std::find(opened.begin(), opened.end(), kStockPositions) == opened.end())
        reopened.push_back(kStockPositions);
    else
        opened.pop_back();
    tables::KORAOPENALL(reopened, "A");
    close_opened();
    for (const auto& [area, order] : orders) {
        dbf::AreaScope a(area);
        if (dbf::used()) dbf::set_order(order);
    }
    // The card is made current again so that the register shows the same card with its old number.
    if (dbf::used(kst)) dbf::go_to(card);
    std::string what = failure.description;
    if (!failure.operation.empty()) what += ": " + failure.operation;
    startup::alert("Operacja przerwana z powodu błędu:;" + what + ";Dane pozostały bez zmian.");
    return false;
}

void OPISST() {
    if (!may_change_card()) return;
    std::string text;
    {
        dbf::AreaScope kst(table_area("KST"));
        text = dbf::get("OPIS").text_or();
    }
    // Rows 7-24 are saved and restored afterwards, so the editor's box leaves the screen below the
    // header as it was.
    const term::Region saved = term::save_region(7, 0, 24, 79);
    term::box(7, 0, 23, 79, "\xc9\xcd\xbb\xba\xbc\xcd\xc8\xba", term::standard());
    std::string title = "OPIS ŚRODKA TRWAŁEGO";
    // Centres the title across the 78 inner columns: pad blanks on the left and the rest on the
    // right.
    const size_t pad = (78 - title.size()) / 2;
    term::write_at(8, 1, std::string(pad, ' ') + title + std::string(78 - pad - title.size(), ' '));
    screen::koment("<CTRL+W> - koniec       <ESC> - rezygnacja z zapisu");
    // MEMOEDIT receives the text and the window rows 9-22, columns 1-78.
    std::vector<Value> args{Value(text), Value(9), Value(1), Value(22), Value(78), Value(true)};
    // text_or(text) falls back on the original when the editor returns no text, which also means
    // nothing is written.
    const std::string edited = screen::MEMOEDIT(Args(args)).text_or(text);
    // Esc gives the text back unchanged: nothing to write then.
    if (edited != text && !write_card_description(edited))
        startup::alert("Nie udało się zaktualizować opisu środka trwałego;proszę spróbować jeszcze raz");
    term::restore_region(saved);
    // Only screen 3 is redrawn after a description change.
    if (shown_screen() == 3) redisplay_card();
}

void POKAZAMP() {
    if (!may_change_card()) return;
    DialogForm form;
    // The value is shared so that the form's check box writes into it and the code reads it after
    // run.
    auto shows = held_value(Value());
    {
        dbf::AreaScope kst(table_area("KST"));
        *shows = Value(dbf::get("POKAZ_AMP").logical_or(true));
    }
    form.check(0, 0, " Pokazywać amortyzację podatkową", shows);
    form.buttons(2, 2, 13);
    if (!form.run("Zmiana:") || !write_shows_tax(shows->logical_or(true))) return;
    // Switching the tax display off while the tax screen (2) is shown sends the register back to
    // screen 1 and redraws the header and the card.
    if (shown_screen() == 2 && !shows->logical_or(true)) {
        CONTAINER(1, Value(1));
        screen::CONTROL(screen::kHandlerHeader);
        redisplay_card();
    }
}

void ZMIANASTANU() {
    if (!may_change_card()) return;
    std::string current;
    {
        dbf::AreaScope kst(table_area("KST"));
        current = dbf::get("STAN").text_or(" ");
    }
    auto state = held_value(Value(current));
    DialogForm form;
    std::vector<DialogForm::Choice> states;
    // The offered states are blank, N, L, Z and C, each labelled with its text without trailing
    // blanks.
    for (const char* code : {" ", "N", "L", "Z", "C"})
        states.push_back({std::string(text::rtrim(state_text(code))), Value(code)});
    form.drop(0, 0, "Stan ", state, states);
    form.buttons(2, 2, 13);
    if (!form.run("Wprowadź zmianę:")) return;
    const std::string chosen = state->text_or(" ");
    // An unchanged state writes nothing; a failed lock leaves the bottom row as it was.
    if (chosen == current || !write_card_state(chosen)) return;
    // Only the bottom row is rewritten; the card is not redisplayed.
    term::write_at(kHotkeyRow, 44, TEXTSTAN(chosen, ' '));
}

void ZMIANANRINW() {
    if (!may_change_card()) return;
    std::string current;
    {
        dbf::AreaScope kst(table_area("KST"));
        current = dbf::get("NRINW").text_or();
    }
    auto number = held_value(Value(current));
    DialogForm form;
    // This block is the field's proposal: it replaces the field with NOWYNRINW of what was typed.
    const Value propose = block_of([](Args a) {
        put_field_value(arg(a, 0), Value(NOWYNRINW(field_value(arg(a, 0)).text_or())));
        return Value();
    });
    form.entry(0, 0, "Nr inw. ", number, "@K !!!!!!!!!!9", {},
               [current](const screen::GetRef& g) {
                   const Value field = g->self();
                   if (text::alltrim(field_value(field).text_or()).empty()) return false;
                   PADLNRINW(field);
                   const std::string typed = field_value(field).text_or();
                   return typed == current || NOWYN(typed);
               },
               propose);
    form.buttons(2, 2, 13);
    if (!form.run("Wprowadź zmianę:")) return;
    const std::string chosen = number->text_or(current);
    // The same number in key form does nothing. After a successful renumbering the header and card
    // are redrawn with the new number.
    if (number_key(chosen) == number_key(current) || !renumber_card(chosen)) return;
    screen::CONTROL(screen::kHandlerHeader);
    redisplay_card();
}

void register_card_hotkey_functions() {
    register_function("OPISST", &OPISST);
    register_function("POKAZAMP", &POKAZAMP);
    register_function("ZMIANASTANU", &ZMIANASTANU);
    register_function("ZMIANANRINW", &ZMIANANRINW);
}

}  // namespace vk::assets
