/*
 * Builds the card forms over the 46-slot card buffer: card_form reads one screen of an existing
 * card's update form, and DOPISZST runs the two-screen entry of a new card, going back and forth
 * between screens by the key that left each one. CardFields adds number fields whose new value is
 * copied into other slots and that can run a follow-up; this keeps the book and tax values in step
 * and redisplays the value formulas in kRedisplayed. Those formulas are evaluated over the current
 * ROCZ row with the buffer's start-of-year values, and each one is also registered by name for
 * other forms. Once the opening balance is approved, the update form's header stops after the name
 * and screens 1 and 2 no longer offer the method, rate, coefficient and opening values.
 */
#include "assets/card_screens.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/calendar.h"
#include "assets/card_codes.h"
#include "assets/card_picker.h"
#include "assets/card_register.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/validators.h"
#include "assets/value_formulas.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/picture.h"
#include "platform/value/date.h"
#include "screen/drop_downs.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/dialog.h"
#include "screen/memo_edit.h"
#include "startup/alert_by_name.h"
#include "platform/text/cp852.h"

namespace vk::assets {

namespace {

using screen::GetRef;

// The picture of every money field and of most formulas written back to the screen.
constexpr const char* kAmount = "999,999,999.99";
// The help identifier of the card's forms.
constexpr const char* kCardFormHelp = "ST_KARTA";

// Set once the opening balance is approved; it decides which update fields are still editable.
bool balance_approved() { return module_flag(kStBo); }

// The fields of one form over the card buffer.
class CardFields : public BufferForm {
  public:
    using BufferForm::BufferForm;
    using BufferForm::number;

    // An amount, rate or coefficient that must not be negative; `copies` take the same value when it changes,
    // shown at once. `then` runs after the copies (the values shown from it redisplayed).
    GetRef number(int row, int col, int n, const char* picture, std::vector<int> copies,
                  const char* prompt = nullptr, std::function<void(const Value&)> then = {}) {
        // The copies are written through the buffer handle taken here, at the slot indices of the
        // buffer the form edits.
        Value buffer = this->buffer();
        // With neither copies nor a follow-up, no callback is attached, so the field behaves like
        // the base class's number.
        return number(row, col, n, picture, prompt,
                      copies.empty() && !then ? std::function<void()>() : [this, buffer, n, copies, then] {
                          // Slot n's new value goes into each listed slot; on the new-card screen
                          // 1, for example, the initial value in slot 12 fills slots 28 to 31.
                          for (int c : copies) buffer.at(static_cast<size_t>(c)) = buffer.at(static_cast<size_t>(n));
                          // The copied slots may be on screen, so the form is redisplayed only
                          // when something was copied.
                          if (!copies.empty()) redisplay();
                          // The follow-up sees the buffer after the copies, so formulas it
                          // redisplays use the copied values.
                          if (then) then(buffer);
                      });
    }
};

// The description edited in place in rows 19-22; saved with Ctrl+W into slot 11, left as it was with Esc
// (the last key then tells the caller).
void edit_description(Value buffer) {
    // Row 24 is saved because the hint is written there, and it is put back after the editor
    // closes.
    const term::Region bottom = term::save_region(24, 0, 24, 79);
    screen::koment("<CTRL+W> - zapis, <ESC> - rezygnacja");
    // The editor gets the current text of slot 11 (blank when none) and a window of rows 19 to 22,
    // columns 1 to 78.
    std::vector<Value> a{Value(buffer.at(11).text_or()), Value(19), Value(1), Value(22), Value(78), Value(true)};
    const Value edited = screen::MEMOEDIT(Args(a));
    term::restore_region(bottom);
    // Only a non-Esc exit stores the edited text; callers read term::last_key to learn how the
    // editor was left.
    if (term::last_key() != term::key::Esc) buffer.at(11) = edited;
}

// Tab in the field runs the lookup.
constexpr auto with_lookup = &BufferForm::key_action;

void names_of_active_cards(const Value& field) { ZKSTNAZWA(field, Value(" ")); }

// Puts today's date into the field, as its Tab lookup.
void today(const Value& field) { put_field_value(field, Value(Date::today())); }

// The number proposed for what was typed.
void proposed_number(const Value& field) {
    // The typed number is trimmed on the right before NOWYNRINW proposes a number from it, and the
    // proposal replaces the field's value.
    put_field_value(field, Value(NOWYNRINW(text::rtrim(field_value(field).text_or()))));
}

// Kinds of the quick add of a code.
constexpr int kAddDepartment = 0, kAddFund = 1, kAddPerson = 2, kAddGroup = 4;

// The funds' pick list.
bool pick_fund(const Value& field) {
    // Shows FUNDUSZ in its order 1 with no key prefix, each line the code and the name, and puts
    // the chosen code into the field.
    return pick_into_field(field, {"FUNDUSZ", 1, "", "Podpowiedź dla pola Fundusz:", "FUNDUSZ NAZWA",
                                   [] { return dbf::get("FUNDUSZ").text_or() + "      " + dbf::get("NAZWA").text_or(); },
                                   [] { return dbf::get("FUNDUSZ"); }});
}

// Under a department restriction a new card of another department would not be shown: the user confirms it,
// or the department goes back to the value the form started with.
bool keeps_restriction(const GetRef& g, const Value& started) {
    if (BufferForm::final_check()) return true;  // asked when the field was left
    // The restriction is slot 1 of CONTAINER(4); when that is not an array, is empty or holds NIL,
    // any department passes.
    const Value restriction = CONTAINER(4);
    if (!restriction.is_array() || restriction.size() < 1 || restriction.at(1).is_nil()) return true;
    const std::string code = restriction.at(1).text_or();
    if (department_matches(field_value(g->self()).text_or(), code)) return true;
    // Choosing the first button ("Zmień dział") keeps the new department even though the card will
    // not be shown.
    if (startup::alert("Uwaga! Jest ustawione ograniczenie na dział.;W przypadku zmiany działu środek trwały;"
                       "nie będzie widoczny na ekranie",
                       {"Zmień dział", "Nie zmieniaj"}) == 1)
        return true;
    // Otherwise the department reverts to its value from when the form started, and the field is
    // refused.
    put_field_value(g->self(), started);
    return false;
}


// A changed group proposes its rate for both methods and its account.
std::function<void()> group_defaults(const CardFields& f) {
    // The callback holds the form by reference, so it must not run after the form is gone.
    return [&f] {
        const int area = table_area("KRST");
        // Without an open KRST table, or when the group in slot 1 is not found in its order 1, the
        // buffer is left unchanged.
        if (area == 0) return;
        InArea in(area);
        dbf::set_order(1);
        if (!dbf::seek(f.slot(1))) return;
        // The group's rate becomes both the book rate (24) and the tax rate (25), and its account
        // goes into slot 36.
        f.slot(24) = f.slot(25) = dbf::get("STAWKA");
        f.slot(36) = dbf::get("KONTO");
        f.redisplay();
    };
}

// The liquidation date of the card shown.
Date card_liquidation_date() {
    // Reads DATAL of the current KST record with KST selected only for the read; the date is empty
    // for a card that is not liquidated.
    dbf::AreaScope kst(table_area("KST"));
    return dbf::get("DATAL").date_or();
}

// The card's header fields of the update form (before the opening balance also group, dates and people).
void header_fields(CardFields& f) {
    // With the opening balance approved, the name is the only header field offered.
    with_lookup(f.required(4, 28, 3, "@!@S50"), names_of_active_cards);
    if (balance_approved()) return;
    // The department's field stands where the header shows its name: the name's place is cleared first.
    term::write_at(6, 8, std::string(24, ' '));
    f.code(5, 8, 1, "@R !99-9999", ZKRSTGRUPA, kAddGroup, true, group_defaults(f));
    // The receipt date (slot 7) is checked by SPRDATAP against the card's liquidation date; Tab
    // puts today.
    with_lookup(f.entry(5, 37, 7, "", [](const GetRef& g) {
        return SPRDATAP(field_value(g->self()).date_or(), card_liquidation_date());
    }), today);
    f.code(6, 8, 4, "@!", ZDZIALYDZIAL, kAddDepartment, true);
    f.code(6, 41, 5, "@!@S36", ZOSOBYNREWID, kAddPerson, true);
}

// Twelve season positions in three rows and four columns, filled down each column.
const std::vector<std::pair<int, int>> kScreenSeason = {{9, 48},  {10, 48}, {11, 48}, {9, 56},  {10, 56}, {11, 56},
                                                        {9, 64},  {10, 64}, {11, 64}, {9, 72},  {10, 72}, {11, 72}};

// The value formulas shown on screens 1 and 2, redisplayed while the opening values are edited.
struct Redisplayed {
    const char* name;
    int row, col;
    double (*formula)(const Value&);
    const char* picture;
};
// The book (K) and tax (P) entries share a screen position, because screen 1 shows the book values
// and screen 2 the tax values.
constexpr Redisplayed kRedisplayed[] = {
    {"D_WBRUTTOK", 16, 64, F_WBRUTTOK, kAmount}, {"D_WBRUTTOP", 16, 64, F_WBRUTTOP, kAmount},
    {"D_UMAKTK", 20, 64, F_UMAKTK, kAmount},     {"D_UMAKTP", 20, 64, F_UMAKTP, kAmount},
    {"D_ZUZYCIEK", 22, 13, F_ZUZYCIEK, "999.99"}, {"D_ZUZYCIEP", 22, 13, F_ZUZYCIEP, "999.99"},
    {"D_WNETTOK", 22, 64, F_WNETTOK, kAmount},   {"D_WNETTOP", 22, 64, F_WNETTOP, kAmount},
};

// One formula written over the current yearly row, the start-of-year values from the buffer when one is given.
void redisplay(const Redisplayed& r, const std::string& picture, const Value& buffer) {
    // The formula runs with ROCZ selected, and the previous area comes back before anything is
    // written.
    double value = 0;
    {
        dbf::AreaScope rocz(table_area("ROCZ"));
        value = r.formula(buffer);
    }
    // A non-empty picture overrides the entry's own; the result is rounded to two decimals before
    // formatting.
    term::write_at(r.row, r.col, text::transform(Value::number(value, 2), picture.empty() ? r.picture : picture),
                   term::enhanced());
}

// Names that match no entry are skipped without notice.
void redisplay(std::initializer_list<const char*> names, const Value& buffer) {
    for (const char* name : names)
        for (const Redisplayed& r : kRedisplayed)
            if (std::string_view(r.name) == name) redisplay(r, {}, buffer);
}

}  // namespace

// Pads SEZON to 12 with spaces, or cuts it to 12; a month outside 1 to 12 changes nothing.
// Example: "" with month 3 not depreciated gives "  N" followed by nine spaces.
std::string season_with(std::string sezon, int month, bool depreciated) {
    sezon.resize(12, ' ');
    if (month >= 1 && month <= 12) sezon[static_cast<size_t>(month - 1)] = depreciated ? ' ' : 'N';
    return sezon;
}

void card_form(int screen, Value buffer) {
    CardFields f(std::move(buffer), kCardFormHelp);
    header_fields(f);
    const bool before_bo = !balance_approved();
    // Screens 1 (book) and 2 (tax) use paired slots one apart: method 22/23, rate 24/25,
    // coefficient 26/27, current value 30/31 copied into 28/29, and depreciation 34/35 copied into
    // 32/33.
    if (screen == 1 || screen == 2) {
        const bool tax = screen == 2;
        if (!tax) {
            // Only the book screen shows the season (slot 20) and its mode (slot 21).
            f.season(kScreenSeason, true, 20);
            f.seasonal_mode(12, 48, 20, 21);
        }
        if (before_bo) {
            f.drop(10, 23, tax ? 23 : 22, kMethodTexts);
            f.number(11, 33, tax ? 25 : 24, "999.99");
            f.number(12, 34, tax ? 27 : 26, "99.99");
            // A changed value redisplays the gross, wear and net figures of that screen's method.
            f.number(16, 3, tax ? 31 : 30, kAmount, {tax ? 29 : 28}, nullptr, [tax](const Value& b) {
                if (tax) redisplay({"D_WBRUTTOP", "D_ZUZYCIEP", "D_WNETTOP"}, b);
                else redisplay({"D_WBRUTTOK", "D_ZUZYCIEK", "D_WNETTOK"}, b);
            });
            // A changed depreciation redisplays the depreciation, wear and net figures of that
            // screen's method.
            f.number(20, 3, tax ? 35 : 34, kAmount, {tax ? 33 : 32}, nullptr, [tax](const Value& b) {
                if (tax) redisplay({"D_UMAKTP", "D_ZUZYCIEP", "D_WNETTOP"}, b);
                else redisplay({"D_UMAKTK", "D_ZUZYCIEK", "D_WNETTOK"}, b);
            });
        }
    } else {
        // Screen 3, the card's other details, always editable; the acquisition date (slot 6) is
        // required, and Tab puts today.
        with_lookup(f.required(9, 15, 6, ""), today);
        f.number(9, 45, 12, kAmount);
        f.entry(9, 74, 9, "9999");
        f.entry(10, 12, 10, "@S28");
        f.entry(10, 58, 8, "");
        f.drop(12, 15, 16, kBoughtTexts);
        f.drop(12, 55, 17, kFinancingTexts);
        f.drop(13, 15, 18, kOriginTexts);
        if (module_flag(kStFund)) f.code(13, 55, 15, "@!", pick_fund, kAddFund, true);
        f.entry(14, 15, 13, "");
        f.entry(14, 55, 14, "");
        // A liquidated card has a way of liquidation; the blank one is not offered.
        if (!card_liquidation_date().empty()) f.drop(15, 15, 19, kLiquidationTexts);
        f.entry(17, 23, 36, "9999999999999");
        with_lookup(f.entry(17, 68, 37, ""), posting_symbol_lookup);
    }
    // The buffer handle is taken before the read, so the description edit after it works on the
    // same card.
    Value slots = f.buffer();
    // The description is edited only on screen 3, and only when the form was not left with Esc.
    if (f.read() != term::key::Esc && screen == 3) edit_description(slots);
}

bool DOPISZST(Value buffer, bool receipt) {
    // Rows 3 to 23 are saved before the loop and restored on every way out.
    const term::Region saved = term::save_region(3, 0, 23, 79);
    int screen = 1;
    bool done = false, abandoned = false;
    while (!done && !abandoned) {
        const std::string title = "DOPISYWANIE ŚRODKA TRWAŁEGO EKRAN " + std::to_string(screen);
        term::clear_region(3, 0, 23, 79);
        term::box(3, 0, 23, 79, "\xda\xc4\xbf\xb3\xd9\xc4\xc0\xb3", term::standard());
        // The title is centred in a 42-column span starting at column 19.
        term::write_at(3, 19 + (42 - static_cast<int>(title.size())) / 2, title);
        // Each pass builds a new form over the same buffer, so values typed on one screen remain
        // when the user switches screens.
        CardFields f(buffer, kCardFormHelp);
        if (screen == 1) {
            for (int row : {7, 10, 15, 17}) term::write_at(row, 1, std::string(78, '\xc4'));
            term::write_at(18, 2, "Opis:");
            // The number (slot 2) must be filled; it is padded in place by PADLNRINW and accepted
            // only when NOWYN accepts the padded text.
            with_lookup(f.entry(4, 2, 2, "@K !!!!!!!!!!9", [](const GetRef& g) {
                if (!BufferForm::filled(g)) return false;
                PADLNRINW(g->self());
                return NOWYN(field_value(g->self()).text_or());
            }, {}, "Nr inw. "), proposed_number);
            with_lookup(f.required(4, 22, 3, "@!@S50", "Nazwa "), names_of_active_cards);
            f.code(5, 2, 1, "@R !99-9999", ZKRSTGRUPA, kAddGroup, true, group_defaults(f), "Grupa   ");
            Value copy_target = buffer;
            // A changed acquisition date (slot 6) is copied into the receipt date (slot 7).
            with_lookup(f.entry(5, 23, 6, "", BufferForm::filled,
                                [copy_target] { copy_target.at(7) = copy_target.at(6); }, "Data nabycia "),
                        today);
            // A new card has no liquidation date, so the receipt date is checked against an empty
            // date.
            with_lookup(f.entry(5, 53, 7, "",
                                [](const GetRef& g) { return SPRDATAP(field_value(g->self()).date_or(), Date()); },
                                {}, "Data przyjęcia "),
                        today);
            // Taken before the read, so a refused department change goes back to this value.
            const Value started = buffer.at(4);
            f.code(6, 2, 4, "@!", ZDZIALYDZIAL, kAddDepartment, true, {}, "Dział   ",
                   [started](const GetRef& g) { return keeps_restriction(g, started); });
            f.code(6, 35, 5, "@!@S37", ZOSOBYNREWID, kAddPerson, false, {}, "Osoba ");
            // The initial value (slot 12) fills the book and tax opening and current values (slots
            // 28 to 31).
            f.number(8, 2, 12, kAmount, {28, 29, 30, 31}, "Wartość początkowa        ");
            f.entry(8, 60, 9, "9999", {}, {}, "Rok produkcji ");
            f.entry(9, 2, 10, "@S28", {}, {}, "Producent ");
            f.entry(9, 45, 8, "", {}, {}, "Nr fabryczny ");
            f.drop(11, 2, 16, kBoughtTexts, {}, "Zakupiony     ");
            f.drop(11, 41, 17, kFinancingTexts, {}, "Źródło finans.");
            f.drop(12, 2, 18, kOriginTexts, {}, "Pochodzenie   ");
            if (module_flag(kStFund)) f.code(12, 40, 15, "@!", pick_fund, kAddFund, true, {}, "Fundusz dział.   ");
            // The prompts of the two free fields come from module texts, padded or cut to 14 and
            // 18 characters.
            const std::string pole1 = (module_text(kStPole1) + std::string(14, ' ')).substr(0, 14);
            const std::string pole2 = (module_text(kStPole2) + std::string(18, ' ')).substr(0, 18);
            f.entry(13, 2, 13, "", {}, {}, pole1.c_str());
            f.entry(13, 40, 14, "", {}, {}, pole2.c_str());
            f.drop(14, 2, 39, kStateTexts, {}, "Stan          ");
            f.entry(16, 2, 36, "9999999999999", {}, {}, "Konto subsyntetyczne ");
            with_lookup(f.entry(16, 40, 37, "", {}, {}, "Symbol op. księg. Umorzenia "), posting_symbol_lookup);
        } else {
            term::write_at(12, 1, std::string(78, '\xc4'));
            term::write_at(13, 2, "AMORTYZACJA");
            term::write_at(13, 27 + 9, "KSIĘGOWA");
            term::write_at(13, 53 + 8, "PODATKOWA");
            term::write_at(8, 12, "Sezonowość:   ");
            f.season({{8, 26}, {9, 26}, {10, 26}, {8, 36}, {9, 36}, {10, 36},
                      {8, 46}, {9, 46}, {10, 46}, {8, 56}, {9, 56}, {10, 56}},
                     false, 20);
            f.seasonal_mode(11, 26, 20, 21);
            Value b = buffer;
            // A changed book method is copied into the tax method (slot 23), and the form shows it
            // at once.
            f.drop(14, 2, 22, kMethodTexts, [b, &f] {
                b.at(23) = b.at(22);
                f.redisplay();
            }, "Rodzaj amortyzacji         ");
            f.number(15, 2, 24, "999.99", {25}, "Stawka amortyzacyjna                   ");
            term::write_at(15, 47, " %");
            term::write_at(15, 72, " %");
            f.number(16, 2, 26, "99.99", {27}, "Współczynnik amortyzacji                ");
            // The value typed in slot 30 fills slots 28, 31 and 29, so both methods start from it.
            f.number(18, 2, 30, kAmount, {28, 31, 29},
                     receipt ? "Wartość                        " : "Wartość BO                     ");
            // A card from a receipt document gets no opening depreciation.
            if (!receipt) f.number(20, 2, 34, kAmount, {32, 35, 33}, "Umorzenie BO                   ");
            f.drop(14, 54, 23, kMethodTexts);
            f.number(15, 66, 25, "999.99");
            f.number(16, 67, 27, "99.99");
            // The tax column can then be changed on its own; its current value (slot 31) is copied
            // only into slot 29.
            f.number(18, 58, 31, kAmount, {29});
            if (!receipt) f.number(20, 58, 35, kAmount, {33});
        }
        int key = f.read();
        // After screen 1's form, the description editor runs, and the key that left it decides
        // what comes next, so Esc there ends the whole entry.
        if (screen == 1 && key != term::key::Esc) {
            edit_description(buffer);
            key = term::last_key();
        }
        // PgUp returns to screen 1, Ctrl+End on screen 1 goes to screen 2, and PgDn or Enter on
        // screen 2 ends the entry; any other key redraws the same screen.
        if (key == term::key::Esc) abandoned = true;
        else if (key == term::key::PgUp) screen = 1;
        else if (screen == 1 && key == term::key::CtrlEnd) screen = 2;
        else if (screen == 2 && (key == term::key::PgDn || key == term::key::Enter)) done = true;
    }
    term::restore_region(saved);
    // Callers that test the last key see Esc for an abandoned entry.
    if (abandoned) term::set_last_key(term::key::Esc);
    return done;
}

void register_card_screen_functions() {
    for (const Redisplayed& r : kRedisplayed)
        registry().add(r.name, [&r](Args a) {
            redisplay(r, arg(a, 0).text_or(), arg(a, 1));
            return Value();
        });
    // The buffer is the first argument and the receipt flag is the third, false unless it is a
    // logical.
    registry().add("DOPISZST", [](Args a) { return Value(DOPISZST(arg(a, 0), arg(a, 2).logical_or(false))); });
}

}  // namespace vk::assets
