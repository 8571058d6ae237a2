// The documents that settle a stock-taking's difference: a receipt of a surplus, a liquidation of a shortage,
// written through the document register from the position shown.
#include <string>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_register.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "depreciation/internal/stock_taking_shown.h"
#include "depreciation/internal/table_numbers.h"
#include "depreciation/stock_taking.h"
#include "documents/document_register.h"
#include "documents/document_writer.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/trimmed.h"
#include "screen/dialog.h"
#include "startup/starter.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {

namespace {

constexpr int kFunds = 102;

// A surplus whose receipt was written is settled: its position holds the number of a card the receipt made.
// The refusal's text naming that receipt, empty while it is unsettled.
std::string settled_surplus(const std::string& nrinw) {
    const std::string received = text::blank(nrinw) ? "" : assets::asset_document_text(nrinw, "PR");
    return received.empty() ? "" : "Istnieje już dokument przyjęcia dla tej pozycji inwentaryzacji:;" + received;
}

// Writes the document of the shown position's difference. A receipt and the position's mark (the card it
// received) are one unit, under the position's lock: a stop or a write error leaves neither, and a receipt
// written meanwhile by another station is refused as a repeated one.
void settle(bool receipt, Value& buffer) {
    const int inwp = assets::table_area("INWP");
    uint32_t position = 0;
    if (receipt) {
        dbf::AreaScope in(inwp);
        if (!tables::LOCKREC()) return;
        position = dbf::recno();
        dbf::go_to(position);
        if (const std::string settled = settled_surplus(dbf::text_field("NRINW")); !settled.empty()) {
            dbf::unlock_record(position);
            screen::alert(settled);
            return;
        }
    }
    documents::WrittenAlong mark;
    if (receipt) mark = {inwp, [position](const std::string& card) {
                             dbf::go_to(position);
                             dbf::put("NRINW", Value(card));
                         }};
    dbf::select(assets::table_area("DOKRUCH"));
    documents::add_document(buffer, mark);
    dbf::unlock();
    dbf::commit();
    if (position) {
        dbf::AreaScope in(inwp);
        dbf::unlock_record(position);
    }
}

}  // namespace

void GENERDOKUM() {
    if (!open_shown() || !position_listed()) return;
    const Inventory inv = shown_inventory();
    std::string nrinw, name, group, department, person, remarks;
    double on_card = 0, counted = 0;
    {
        dbf::AreaScope in(assets::table_area("INWP"));
        nrinw = dbf::text_field("NRINW");
        name = dbf::text_field("NAZWA");
        group = dbf::text_field("GRUPA");
        department = dbf::text_field("DZIAL");
        person = dbf::text_field("OSOBA");
        remarks = text::trimmed(dbf::text_field("UWAGI"));
        on_card = dbf::get("ST_KART").num_or(0);
        counted = dbf::get("ST_NATURA").num_or(0);
    }
    const bool receipt = on_card == 0 && counted > 0, liquidation = !receipt && counted < on_card;
    if (!receipt && !liquidation) return;
    const term::Region screen_before = term::save_region(0, 0, 24, 79);
    const int caller = dbf::select();
    std::vector<int> opened;
    bool ok = true;
    for (int n : {kYears, kFunds, kInsurance, kWriteOffs, kDocTypes, kDocuments}) {
        if (dbf::used(n)) continue;
        if (!tables::KORAOPEN(n, {}, "A")) {
            ok = false;
            break;
        }
        opened.push_back(n);
    }
    const int kst = assets::table_area("KST");
    const startup::AreaState card_state = [kst] {
        dbf::AreaScope in(kst);
        return startup::SAREA();
    }();
    const std::string settled = ok && receipt ? settled_surplus(nrinw) : "";
    if (!settled.empty()) {
        screen::alert(settled);
    } else if (ok) {
        {
            dbf::AreaScope in(kst);
            dbf::set_order(assets::kCardsByNumber);
            if (!dbf::seek(Value(nrinw))) dbf::go_to(dbf::lastrec() + 1);
        }
        // The documents take dates of the open financial year only: an inventory of a closed year settles its
        // differences on the year's first day.
        const Date open_year = Date::from_dtos(assets::BEGINFIN(assets::current_period()) + "01");
        const Date dated = inv.date < open_year ? open_year : inv.date;
        documents::NAGDOK(Value(true), Value(receipt ? "PR" : "RO"));
        assets::AssetCard card = assets::AssetCard::from_value(documents::US_DOK("D"));
        if (receipt) {
            card.nazwa = name;
            card.grupa = group;
            card.dzial = department;
            card.osoba = person;
            double rate = 0;
            std::string found_group;
            {
                assets::InArea in(assets::table_area("KRST"));
                dbf::set_order(1);
                if (dbf::seek(Value(group))) {
                    rate = dbf::get("STAWKA").num_or(0);
                    found_group = dbf::text_field("GRUPA");
                }
            }
            card.stawkak = rate;
            card.stawkap = found_group == group ? rate : card.stawkap;
            card.datap = dated;
            card.document[0] = Value(assets::module_text(assets::kStInwp));
            card.document[2] = Value(dated);
            card.document[3] = Value::number(counted, 0);
            card.document[4] = Value(remarks);
        } else {
            card.document[0] = Value(assets::module_text(assets::kStInwl));
            card.document[2] = Value(dated);
            card.datal = dated;
            card.splikw = "B";
            card.document[4] = Value(remarks);
        }
        Value buffer = card.to_value();
        documents::GT_DOK("D", buffer);
        if (term::last_key() != term::key::Esc) settle(receipt, buffer);
    }
    for (int n : opened) tables::KORACLOSE(n);
    startup::RAREA(card_state);
    dbf::select(caller);
    term::restore_region(screen_before);
}

}  // namespace vk::depreciation
