// The cancellation of a period close and of the liquidated assets' close: the write-off rows, approvals and
// decree lines of the close taken back.
#include <algorithm>
#include <string>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/menus.h"
#include "assets/module_params.h"
#include "assets/value_formulas.h"
#include "depreciation/internal/close_walk.h"
#include "depreciation/internal/exclusive_unit.h"
#include "depreciation/internal/table_numbers.h"
#include "depreciation/period_close.h"
#include "depreciation/write_offs.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/trimmed.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {

namespace {

using assets::field_cents;
using assets::number_key;
using dbf::area_of;
using dbf::date_field;
using dbf::text_field;
using startup::alert;
using text::blank;
using text::trimmed;

const char* const kNoOpeningBalance = "Pierwsze BO nie zatwierdzone;Operacja niemożliwa do przeprowadzenia";

// The approval stamp of the card's liquidation document (blank while unapproved; empty without one). The
// liquidated-asset close stamps it with the liquidation month, the period close with its own period.
std::string liquidation_approval(const std::string& key) {
    dbf::AreaScope in(area_of("DOKRUCH"));
    const int order = dbf::order();
    dbf::set_order(kDocumentsByPeriod);
    std::string stamp;
    for (dbf::seek(Value(key)); !dbf::eof() && text_field("NRINW") == key; dbf::skip()) {
        if (text_field("KLASA") == "RO") {
            stamp = text_field("RRRRMM");
            break;
        }
    }
    dbf::set_order(order);
    return stamp;
}

bool has_writeoff(const std::string& key, const std::string& stamp) {
    dbf::AreaScope in(area_of("AMORT"));
    dbf::set_order(assets::kWriteOffsByAsset);
    return dbf::seek(Value(key + stamp));
}

// What the cancellation of a close may take back of the current card: the write-off rows under the close's
// stamp, and the documents approved with the period, all or only those dated after a month. In yearly mode the
// two closes of a card liquidated in the year's last month book under the same month, and those of one
// liquidated in its first month approve with the same period: which close made them is told by the stamp of the
// liquidation document and by the liquidated-asset close's own row.
struct CardUndo {
    bool rows = true;
    bool approvals = true;
    std::string approvals_after;  // only documents dated after this month; empty: all
};

CardUndo card_undo(const std::string& rm, bool liquidated) {
    CardUndo undo;
    dbf::AreaScope in(area_of("KST"));
    const Date liquidation = date_field("DATAL");
    if (!liquidated_in_year(liquidation, rm)) return undo;
    const std::string key = number_key(text_field("NRINW"));
    const std::string lm = assets::DTORM(liquidation);
    const std::string approved = liquidation_approval(key);
    if (liquidated) {
        // rm is the liquidation month. The period close approved the liquidation: the row is its own.
        if (lm == assets::MAXRM(lm) && !blank(approved) && approved != lm) undo.rows = false;
        // The period close approves with the same period: only what precedes the liquidation is this close's,
        // and only when it booked the card.
        if (WriteOffSettings::current().frequency == 'R' && lm == assets::BEGINFIN(lm)) {
            undo.approvals = has_writeoff(key, lm);
            undo.approvals_after.clear();
        }
        return undo;
    }
    // The liquidated-asset close approved the liquidation with its month, in which the period close also books.
    if (lm != rm && lm == assets::MAXRM(rm) && approved == lm) undo.rows = false;
    // It approves with the period's own stamp and booked under it: what it approved stays.
    if (lm == rm && assets::MAXRM(rm) != rm && has_writeoff(key, lm)) undo.approvals_after = lm;
    return undo;
}

void unapprove(const std::string& nrinw, const std::string& rm, const std::string& after) {
    dbf::AreaScope in(area_of("DOKRUCH"));
    dbf::set_order(kDocumentsByPeriod);
    const std::string key = number_key(nrinw) + rm;
    for (bool found = dbf::seek(Value(key)); found && !dbf::eof() && dbf::key_value().starts_with(key);) {
        if (!after.empty() && assets::DTORM(date_field("DATADOK")) <= after) {
            dbf::skip();
            continue;
        }
        dbf::put("RRRRMM", Value(kBlankPeriod));
        found = dbf::seek(Value(key));
    }
}

// The cancellation of one card: its rows and approvals, as far as they are the close's own.
void cancel_card(const std::string& rm, bool liquidated) {
    const CardUndo undo = card_undo(rm, liquidated);
    dbf::AreaScope in(area_of("KST"));
    const std::string nrinw = text_field("NRINW");
    if (undo.rows) ANULUJJEDEN(rm, liquidated);
    if (undo.approvals) unapprove(nrinw, rm, undo.approvals_after);
}

}  // namespace

void ANULUJJEDEN(std::string_view rm_view, bool liquidated) {
    const std::string rm(rm_view);
    const int cards = area_of("KST"), years = area_of("ROCZ"), writeoffs = area_of("AMORT"),
              documents = area_of("DOKRUCH");
    dbf::select(cards);
    const std::string key = number_key(text_field("NRINW"));
    const Date liquidation = date_field("DATAL");
    dbf::select(years);
    dbf::set_order(kYearsByAsset);
    if (!dbf::seek(Value(key + fin_year(rm)))) {
        dbf::select(cards);
        return;
    }
    const std::string stamp = liquidated ? rm : assets::MAXRM(rm);
    const std::string first = assets::BEGINFIN(rm), last = assets::ENDFIN(rm);
    for (;;) {
        dbf::select(writeoffs);
        dbf::set_order(assets::kWriteOffsByAsset);
        if (!dbf::seek(Value(key + stamp))) break;
        const int64_t book = field_cents("WARTOSCK"), tax = field_cents("WARTOSCP");
        dbf::select(years);
        add_cents("UM_ROKUK", -book);
        add_cents("UM_ROKUP", -tax);
        if (liquidated_in_year(liquidation, rm)) {
            dbf::select(documents);
            dbf::set_order(kDocumentsByPeriod);
            for (dbf::seek(Value(key)); !dbf::eof() && text_field("NRINW") == key; dbf::skip()) {
                const std::string approved = text_field("RRRRMM");
                if (text_field("KLASA") != "RO" || (!blank(approved) && (approved < first || approved > last)))
                    continue;
                add_cents("UMORZK", -book);
                add_cents("UMORZP", -tax);
                        dbf::select(years);
                add_cents("UM_KORK", book);
                add_cents("UM_KORP", tax);
                break;
            }
        }
        dbf::select(years);
        dbf::select(writeoffs);
        tables::CZYSCREK();
        dbf::delete_record();
    }
    dbf::select(cards);
}

void ODTWDOK(std::string_view nrinw, std::string_view rm) {
    dbf::AreaScope in(area_of("DOKRUCH"));
    dbf::set_order(kDocumentsByPeriod);
    while (dbf::seek(Value(number_key(nrinw) + std::string(rm)))) {
        dbf::put("RRRRMM", Value(kBlankPeriod));
    }
}

namespace {

// The voucher tables for the work on the decree lines: those a close holds, the others opened for the time
// the object lives. `open()` is false when one cannot be opened.
class VoucherTables {
  public:
    VoucherTables() : selected_(dbf::select()) {
        for (const auto& [n, alias] : {std::pair{kLines, "STDEKR"}, std::pair{kVouchers, "STDOW"}}) {
            if (area_of(alias)) continue;
            if (!tables::KORAOPEN(n)) {
                open_ = false;
                return;
            }
            opened_.push_back(n);
        }
    }
    ~VoucherTables() {
        for (int n : opened_) tables::KORACLOSE(n);
        dbf::select(selected_);
    }
    VoucherTables(const VoucherTables&) = delete;
    VoucherTables& operator=(const VoucherTables&) = delete;
    bool open() const { return open_; }

  private:
    int selected_;
    bool open_ = true;
    std::vector<int> opened_;
};

// The vouchers that hold a decree line stamped with one of the months and carry the export's stamp.
std::vector<std::string> exported_vouchers(const std::vector<std::string>& months) {
    std::vector<std::string> numbers;
    {
        dbf::AreaScope in(area_of("STDEKR"));
        const int order = dbf::order();
        dbf::set_order(kLinesByPeriod);
        for (const std::string& m : months)
            for (bool found = dbf::seek(Value(m)); found && !dbf::eof() && text_field("RRRRMM") == m;
                 dbf::skip())
                if (const std::string nr = text_field("NRDOW");
                    std::find(numbers.begin(), numbers.end(), nr) == numbers.end())
                    numbers.push_back(nr);
        dbf::set_order(order);
    }
    std::vector<std::string> exported;
    dbf::AreaScope in(area_of("STDOW"));
    const int order = dbf::order();
    dbf::set_order(1);
    for (const std::string& nr : numbers)
        if (dbf::seek(Value(nr)) && (!blank(text_field("UZ_EXPORT")) || !date_field("DATA_EXP").empty()))
            exported.push_back(trimmed(nr));
    dbf::set_order(order);
    return exported;
}

// Removes the decree lines stamped with the months; a voucher goes with its last line, typed lines keep
// theirs.
void remove_posted_lines(const std::vector<std::string>& months) {
    const int lines = area_of("STDEKR"), vouchers = area_of("STDOW");
    dbf::AreaScope in(lines);
    const int line_order = dbf::order();
    for (const std::string& m : months) {
        for (;;) {
            dbf::select(lines);
            dbf::set_order(kLinesByPeriod);
            if (!dbf::seek(Value(m))) break;
            const std::string voucher = text_field("NRDOW");
            if (!tables::REMOVEREC()) break;
            dbf::set_order(1);
            if (dbf::seek(Value(voucher))) continue;
            dbf::select(vouchers);
            dbf::set_order(1);
            if (dbf::seek(Value(voucher))) tables::REMOVEREC();
        }
    }
    dbf::select(lines);
    dbf::set_order(line_order);
}

// The months whose decree lines the close of the write-off period beginning at rm posted: each month of the
// period, the algorithms stamping the write-offs with the period's last one and the documents as they choose.
// A month before the last that holds write-off rows is a liquidated-asset close's, which the cancellation
// leaves with its lines.
std::vector<std::string> posted_months(const std::string& rm) {
    const std::string last = period_end(rm, WriteOffSettings::current());
    std::vector<std::string> months;
    dbf::AreaScope in(area_of("AMORT"));
    const int order = dbf::order();
    dbf::set_order(kWriteOffsByPeriod);
    for (std::string m = rm; m <= last; m = assets::NEXTRM(m))
        if (m == last || !dbf::seek(Value(m))) months.push_back(m);
    dbf::set_order(order);
    return months;
}

// Whether the close of the period left anything: a write-off row under its stamp or a document approved with it.
bool closed(const std::string& old) {
    {
        dbf::AreaScope in(area_of("AMORT"));
        const int order = dbf::order();
        dbf::set_order(kWriteOffsByPeriod);
        const bool booked = dbf::seek(Value(assets::MAXRM(old)));
        dbf::set_order(order);
        if (booked) return true;
    }
    dbf::AreaScope in(area_of("DOKRUCH"));
    const int order = dbf::order();
    dbf::set_order(0);
    const int stamp = assets::field_position("RRRRMM");
    bool approved = false;
    for (dbf::go_top(); !dbf::eof() && !approved; dbf::skip()) approved = text_field(stamp) == old;
    dbf::set_order(order);
    return approved;
}

}  // namespace

void CLEARAUTO(const std::string& rm) {
    if (rm.empty()) return;
    const VoucherTables tables;
    if (tables.open()) remove_posted_lines({rm});
}

void ANULUJ() {
    if (!startup::may_use_function(startup::kWritingLevel)) return;
    const std::string rm = assets::current_period();
    if (!assets::module_flag(assets::kStBo)) {
        alert(kNoOpeningBalance);
        return;
    }
    if (!quarters_allowed()) return;
    if (rm.size() >= 6 && rm.substr(4, 2) == assets::financial_year_start()) {
        // Nothing of this year is closed: the months before it come back with the year close cancelled.
        const std::string way = rm > first_period() ? assets::menu_path("ANULZAMKROK") : "";
        alert("Operacja niemożliwa do przeprowadzenia" +
              (way.empty() ? "" : ";Najpierw należy anulować zamknięcie roku:;" + way + "."));
        return;
    }
    const std::string old = WYZNACZSTARY(rm);
    if (old < first_period()) {
        alert("Operacja niemożliwa do przeprowadzenia");
        return;
    }
    if (!ask_continue("Usunięcie odpisów amortyzacyjnych;za " + period_words(old), "ST_OK_AN")) return;
    // The voucher tables are held with the others only when the close posts: otherwise CLEARAUTO opens them.
    std::vector<int> tables{kWriteOffs, kDocuments, kYears, kCards};
    if (assets::module_flag(assets::kStDekret)) tables.insert(tables.end(), {kVouchers, kLines});
    ExclusiveUnit unit;
    if (!unit.open(tables, false)) return;
    unit.run([&] {
        if (!period_unchanged(rm) || !tables::records_may_move(area_of("AMORT"))) return;
        if (!closed(old)) {
            alert("Brak odpisów i zatwierdzonych dokumentów za " + period_words(old) +
                  ";Operacja niemożliwa do przeprowadzenia");
            return;
        }
        // What went to the ledger's package cannot be taken back from it: the ledger may have taken it over.
        {
            const std::vector<std::string> months = posted_months(old);
            const VoucherTables vouchers;
            if (vouchers.open()) {
                if (const std::vector<std::string> exported = exported_vouchers(months); !exported.empty()) {
                    std::string numbers;
                    for (const std::string& nr : exported) numbers += (numbers.empty() ? "" : ", ") + nr;
                    alert("Dowody zamknięcia wyeksportowano do paczki FK: " + numbers +
                          ".;Anulowanie zamknięcia okresu niemożliwe");
                    return;
                }
                remove_posted_lines(months);
            }
        }
        dbf::AreaScope documents(area_of("DOKRUCH"));
        dbf::set_order(kDocumentsByPeriod);
        dbf::select(area_of("AMORT"));
        dbf::set_order(assets::kWriteOffsByAsset);
        const CardWalk walk;
        const long total = count_active_cards(walk, false);
        long done = 0;
        each_active_card(walk, false, [&] {
            show_close_progress("Anulowanie zamknięcia okresu", walk.card_text(), total, ++done);
            cancel_card(old, false);
        });
        dbf::select(area_of("AMORT"));
        dbf::pack();
        store_period(old);
    });
}

void ANULZLIKW() {
    if (!startup::may_use_function(startup::kWritingLevel)) return;
    if (!assets::module_flag(assets::kStBo)) {
        alert(kNoOpeningBalance);
        return;
    }
    if (!quarters_allowed()) return;
    if (!ask_continue("Usunięcie odpisów amortyzacyjnych;dla środków zlikwidowanych", "ST_OK_ZAR")) return;
    ExclusiveUnit unit;
    if (!unit.open({kWriteOffs, kDocuments, kYears, kCards}, false)) return;
    unit.run([&] {
        if (!tables::records_may_move(area_of("AMORT"))) return;
        dbf::AreaScope documents(area_of("DOKRUCH"));
        dbf::set_order(kDocumentsByPeriod);
        const CardWalk walk;
        const long total = count_active_cards(walk, true);
        long done = 0;
        each_active_card(walk, true, [&] {
            show_close_progress("Anulowanie zamknięcia okresu dla środków zlikw.", walk.card_text() + walk.liquidation_text(),
                     total, ++done);
            cancel_card(assets::DTORM(date_field(walk.datal)), true);
        });
        dbf::select(area_of("AMORT"));
        dbf::pack();
    });
}

}  // namespace vk::depreciation
