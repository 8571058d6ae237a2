/*
 * Draws the asset header box on the card screens, fills it from KST's current card, keeps ROCZ on
 * that card's yearly row and steps KST from card to card within one archive class. EKR_NAGL paints
 * the frame and labels. PISZ_NAGL writes the values and then calls position_yearly_row, so ROCZ
 * follows whichever card a step_card move leaves current. Container 4 holds the department
 * restriction that EKR_NAGL notes and lift_department_restriction clears. Container 3 tells the
 * register of liquidated cards ("ZL") from the active one.
 */
#include "assets/card_header.h"

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_register.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/picture.h"
#include "startup/alert_by_name.h"

namespace vk::assets {

namespace {

using dbf::text_field;

// The restriction counts as active only when container 4 is an array whose first element is set;
// lift_department_restriction resets it to two nils, which reads as none.
bool restriction_active() {
    const Value restriction = CONTAINER(4);
    return restriction.is_array() && restriction.size() >= 1 && !restriction.at(1).is_nil();
}

// "BI" is the fallback when container 3 holds no text, so only an explicit "ZL" selects the
// liquidated register.
bool liquidated_register() { return CONTAINER(3).text_or("BI") == "ZL"; }

}  // namespace

void EKR_NAGL() {
    term::box(3, 0, 7, 79, "\xda\xc4\xbf\xb3\xd9\xc4\xc0\xb3", term::standard());
    if (restriction_active()) term::write_at(3, 58, "(jest ograniczenie)");
    term::write_at(4, 2, "Nr inw.");
    term::write_at(4, 22, "Nazwa");
    term::write_at(5, 2, "Grupa");
    term::write_at(5, 22, "Data przyjęcia");
    term::write_at(5, 52, "Data likwidacji");
    term::write_at(6, 2, "Dział");
    term::write_at(6, 33, "Os.odp.");
}

std::string position_yearly_row() {
    std::string nrinw, year = processing_year();
    {
        dbf::AreaScope kst(table_area("KST"));
        nrinw = text_field("NRINW");
        // At the end of KST there is no card, so DATAL reads as an empty date and the processing
        // year stands.
        const Date datal = dbf::eof() ? Date() : dbf::get("DATAL").date_or();
        // dtos gives YYYYMMDD, so a DATAL of 30 June 2019 yields the year "2019".
        if (liquidated_register() && !datal.empty()) year = datal.dtos().substr(0, 4);
    }
    dbf::AreaScope rocz(table_area("ROCZ"));
    dbf::set_order(1);
    // The key is the padded number followed by the four-digit year, matching ROCZ order 1 (NRINW +
    // ROK). On a miss ROCZ is moved past its last record, so its fields read empty rather than
    // showing another card's row.
    if (!dbf::seek(Value(number_key(nrinw) + year))) dbf::go_to(dbf::lastrec() + 1);
    return year;
}

void PISZ_NAGL(bool lit) {
    {
        dbf::AreaScope kst(table_area("KST"));
        if (dbf::eof()) {
            // Columns 1-78 of the three inner rows are blanked, which clears whatever card was
            // drawn before.
            for (int row = 4; row <= 6; ++row) term::write_at(row, 1, std::string(78, ' '));
        } else {
            term::write_at(4, 10, text_field("NRINW"), lit ? term::enhanced() : term::standard());
            // The picture uppercases the name, and substr keeps at most 50 characters so the text
            // stays inside the box.
            term::write_at(4, 28, text::transform(dbf::get("NAZWA"), "@!@S50").substr(0, 50));
            term::write_at(5, 8, text::transform(dbf::get("GRUPA"), "@R !99-9999 "));
            term::write_at(5, 37, text::transform(dbf::get("DATAP"), ""));
            term::write_at(5, 68, text::transform(dbf::get("DATAL"), ""));
            term::write_at(6, 8, CZYTAJKOD(0, text_field("DZIAL")) + " ");
            term::write_at(6, 41, CZYTAJOS(text_field("OSOBA"), 36) + " ");
        }
    }
    // ROCZ is repositioned on every repaint so screens that read yearly values follow the card
    // shown; the returned year is not needed here.
    position_yearly_row();
}

void step_card(int key) {
    dbf::AreaScope kst(table_area("KST"));
    // The starting card's archive flag defines the class; any move that lands on a card with
    // another flag counts as running out.
    const std::string flag = text_field("ARCHIWUM");
    auto outside = [&] { return dbf::eof() || dbf::bof() || text_field("ARCHIWUM") != flag; };
    // From an end of the table back into the class.
    auto inwards = [&](int step) {
        while (!dbf::eof() && !dbf::bof() && text_field("ARCHIWUM") != flag) dbf::skip(step);
    };
    // The start is kept so that single steps and the final guard can return to the card shown.
    const uint32_t start = dbf::recno();
    switch (key) {
        case 'N':
        case 'n':
        case term::key::CtrlDown:
            dbf::skip(1);
            if (outside()) {
                startup::alert("Koniec zbioru.");
                dbf::go_to(start);
            }
            break;
        case 'P':
        case 'p':
        case term::key::CtrlUp:
            dbf::skip(-1);
            if (outside()) {
                startup::alert("Początek zbioru.");
                dbf::go_to(start);
            }
            break;
        case term::key::CtrlPgDn:
            // A 15-card jump that overshoots goes to the class's last card instead of staying put:
            // first to the table end, then back over cards of other classes.
            dbf::skip(15);
            if (outside()) {
                startup::alert("Koniec zbioru.");
                dbf::go_bottom();
                inwards(-1);
            }
            break;
        case term::key::CtrlPgUp:
            dbf::skip(-15);
            if (outside()) {
                startup::alert("Początek zbioru.");
                dbf::go_top();
                inwards(1);
            }
            break;
        case term::key::CtrlEnd:
            dbf::go_bottom();
            inwards(-1);
            break;
        case term::key::CtrlHome:
            dbf::go_top();
            inwards(1);
            break;
        default:
            break;
    }
    // Final guard: when no card of the class lies in the direction searched, inwards stops at an
    // end of the table and KST returns to the starting card.
    if (outside()) dbf::go_to(start);
}

void lift_department_restriction() {
    const Value restriction = CONTAINER(4);
    // There is nothing to lift unless the array has both elements and a restriction is set.
    // Element 2 carries the order to put back, and 1 is used when it is not a number.
    if (!restriction.is_array() || restriction.size() < 2 || restriction.at(1).is_nil()) return;
    drop_department_restriction(static_cast<int>(restriction.at(2).num_or(1)));
    // Two nils make restriction_active report no restriction.
    CONTAINER(4, Value::make_array({Value(), Value()}));
}

void register_card_header_functions() {
    // Registered callers pass no arguments; PISZ_NAGL is called with no argument, so the number is
    // not highlighted.
    registry().add("EKR_NAGL", [](Args) {
        EKR_NAGL();
        return Value();
    });
    registry().add("PISZ_NAGL", [](Args) {
        PISZ_NAGL();
        return Value();
    });
}

}  // namespace vk::assets
