// The generation of a year's plan: the plan files emptied and filled anew from the active cards, their yearly
// rows and, when asked, the year's documents.
#include "depreciation/plan.h"

#include <algorithm>
#include <functional>
#include <memory>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/dialog_form.h"
#include "depreciation/internal/plan_rows.h"
#include "depreciation/write_offs.h"
#include "documents/document_changes.h"
#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/term.h"
#include "platform/text/trimmed.h"
#include "screen/frames.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/path_helpers.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {

namespace {

using assets::field_cents;
using assets::money;
using assets::number_key;
using startup::alert;
using dbf::date_field;
using dbf::text_field;
using text::blank;
using text::trimmed;

struct DocumentRow {
    std::string klasa, typdok, nrdok, opis, grupa, dzial, osoba, stan, grupap, dzialp, osobap, stanp;
    Date datadok, data;
    int64_t value[2] = {0, 0}, depreciation[2] = {0, 0};
    PlanSide methods[2];
};

// The document fields (DOKRUCH) the plan reads.
struct DocumentFields {
    int nrinw = 0, datadok = 0, klasa = 0, typdok = 0, nrdok = 0, opis = 0, grupa = 0, dzial = 0, osoba = 0,
        stan = 0, grupap = 0, dzialp = 0, osobap = 0, stanp = 0, data = 0;
    int value[2] = {0, 0}, depreciation[2] = {0, 0};
    MethodFields method[2];
};
DocumentFields document_fields() {
    DocumentFields f;
    f.nrinw = pos_of("NRINW");
    f.datadok = pos_of("DATADOK");
    f.klasa = pos_of("KLASA");
    f.typdok = pos_of("TYPDOK");
    f.nrdok = pos_of("NRDOK");
    f.opis = pos_of("OPIS");
    f.grupa = pos_of("GRUPA");
    f.dzial = pos_of("DZIAL");
    f.osoba = pos_of("OSOBA");
    f.stan = pos_of("STAN");
    f.grupap = pos_of("GRUPAP");
    f.dzialp = pos_of("DZIALP");
    f.osobap = pos_of("OSOBAP");
    f.stanp = pos_of("STANP");
    f.data = pos_of("DATA");
    f.value[0] = pos_of("WARTOSCK");
    f.value[1] = pos_of("WARTOSCP");
    f.depreciation[0] = pos_of("UMORZK");
    f.depreciation[1] = pos_of("UMORZP");
    for (int side = 0; side < 2; ++side) f.method[side] = method_fields(side);
    return f;
}

// The documents of an asset dated inside [start, end], in date order (DOKRUCH is the current area; its order is
// set here and its record left where the walk ends).
std::vector<DocumentRow> documents_of(const DocumentFields& f, const std::string& nrinw, Date start, Date end) {
    std::vector<DocumentRow> out;
    dbf::set_order(assets::kDocumentsByAsset);
    const std::string key = number_key(nrinw);
    for (dbf::seek(Value(key + start.dtos()), true); !dbf::eof() && text_field(f.nrinw) == key; dbf::skip()) {
        const Date dated = date_field(f.datadok);
        if (dated > end) break;
        if (dated < start) continue;
        DocumentRow d;
        d.klasa = text_field(f.klasa);
        d.typdok = text_field(f.typdok);
        d.nrdok = text_field(f.nrdok);
        std::string opis = text_field(f.opis);
        d.opis = opis.substr(0, std::min(opis.find_first_of("\r\n"), opis.size()));
        d.grupa = text_field(f.grupa);
        d.dzial = text_field(f.dzial);
        d.osoba = text_field(f.osoba);
        d.stan = text_field(f.stan);
        d.grupap = text_field(f.grupap);
        d.dzialp = text_field(f.dzialp);
        d.osobap = text_field(f.osobap);
        d.stanp = text_field(f.stanp);
        d.datadok = dated;
        d.data = date_field(f.data);
        for (int side = 0; side < 2; ++side) {
            d.value[side] = assets::cents_at(f.value[side]);
            d.depreciation[side] = assets::cents_at(f.depreciation[side]);
        }
        read_methods(f.method, d.methods);
        out.push_back(std::move(d));
    }
    return out;
}

class Generator {
  public:
    // The tables read (KST, ROCZ, DOKRUCH) and written (PLAM, PLAP) are open; their fields are looked up here
    // once. The walk moves the records of ROCZ and DOKRUCH: their callers' places are put back at its end.
    Generator(std::string year, bool with_documents)
        : year_(std::move(year)), docs_(with_documents), start_(first_day(year_)), end_(last_day(year_)),
          settings_(WriteOffSettings::current()), user_(startup::USERTOCHAR()), cards_(dbf::area_of("KST")),
          years_(dbf::area_of("ROCZ")), documents_(dbf::area_of("DOKRUCH")), headers_(dbf::area_of("PLAM")),
          entries_(dbf::area_of("PLAP")) {
        {
            dbf::AreaScope in(cards_);
            card_fields_ = card_fields();
        }
        {
            dbf::AreaScope in(years_);
            year_state_ = startup::SAREA();
            for (int side = 0; side < 2; ++side) {
                year_fields_.gross[side] = pos_of(side_field("W_PRZESZ", side));
                year_fields_.accumulated[side] = pos_of(side_field("UM_PRZESZ", side));
                year_fields_.one_time[side] = pos_of(side_field("UM_JEDN", side));
                year_fields_.method[side] = method_fields(side);
            }
        }
        {
            dbf::AreaScope in(documents_);
            document_state_ = startup::SAREA();
            document_fields_ = document_fields();
        }
        {
            dbf::AreaScope in(headers_);
            header_fields_.stid = pos_of("STID");
            header_fields_.nrinw = pos_of("NRINW");
            header_fields_.nazwa = pos_of("NAZWA");
            header_fields_.datap = pos_of("DATAP");
            header_fields_.datal = pos_of("DATAL");
            header_fields_.grupa = pos_of("GRUPA");
            header_fields_.dzial = pos_of("DZIAL");
            header_fields_.osoba = pos_of("OSOBA");
            header_fields_.stan = pos_of("STAN");
            header_fields_.sezon = pos_of("SEZON");
            header_fields_.sezonam = pos_of("SEZONAM");
            for (int side = 0; side < 2; ++side) {
                header_fields_.gross[side] = pos_of(side ? "W_BP" : "W_BK");
                header_fields_.accumulated[side] = pos_of(side ? "W_UMP" : "W_UMK");
                header_fields_.one_time[side] = pos_of(side_field("UM_JEDN", side));
                header_fields_.method[side] = method_fields(side);
            }
        }
        {
            dbf::AreaScope in(entries_);
            entry_fields_ = entry_fields();
        }
    }
    ~Generator() {
        startup::RAREA(document_state_);
        startup::RAREA(year_state_);
    }
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;

    // The current card's plan (KST current).
    void card() {
        const CardData card = read_card(card_fields_);
        if (!(card.datap <= start_) && !docs_) return;
        std::vector<DocumentRow> documents;
        {
            dbf::AreaScope in(documents_);
            documents = documents_of(document_fields_, card.nrinw, start_, end_);
        }

        // The yearly row of the year.
        bool has_year = false;
        int64_t w_b[2] = {0, 0}, w_um[2] = {0, 0}, um_jedn[2] = {0, 0};
        PlanSide year_methods[2] = {card.side[0], card.side[1]};
        {
            dbf::AreaScope in(years_);
            dbf::set_order(kYearsByAsset);
            if (dbf::seek(Value(number_key(card.nrinw) + year_))) {
                has_year = true;
                for (int side = 0; side < 2; ++side) {
                    w_b[side] = assets::cents_at(year_fields_.gross[side]);
                    w_um[side] = assets::cents_at(year_fields_.accumulated[side]);
                    um_jedn[side] = assets::cents_at(year_fields_.one_time[side]);
                }
                read_methods(year_fields_.method, year_methods);
            }
        }

        // Group, department, person and state at the year's start: the year's documents undone from the last.
        std::string grupa = card.grupa, dzial = card.dzial, osoba = card.osoba, stan = card.stan;
        for (auto it = documents.rbegin(); it != documents.rend(); ++it) {
            if (it->klasa == "ZD") grupa = it->grupap;
            if (it->klasa == "MM") {
                dzial = it->dzialp;
                osoba = it->osobap;
            }
            if (it->klasa == "RO" || it->klasa == "ZD") stan = it->stanp;
        }

        // The header.
        // The header. The plan files were emptied and are held exclusively: rows are appended, no deleted row is
        // there to reuse and no other station holds one.
        const bool opening = card.datap <= start_;
        dbf::select(headers_);
        if (!dbf::append()) return;
        const int64_t stid = ++last_stid_;
        const HeaderFields& f = header_fields_;
        dbf::put(f.stid, Value(static_cast<double>(stid)));
        dbf::put(f.nrinw, Value(card.nrinw));
        dbf::put(f.nazwa, Value(card.nazwa));
        dbf::put(f.datap, Value(card.datap));
        dbf::put(f.datal, Value(card.datal));
        if (has_year) {
            for (int side = 0; side < 2; ++side) {
                assets::put_cents(f.gross[side], w_b[side]);
                assets::put_cents(f.accumulated[side], w_um[side]);
                assets::put_cents(f.one_time[side], um_jedn[side]);
            }
        }
        if (opening) {
            dbf::put(f.grupa, Value(grupa));
            dbf::put(f.dzial, Value(dzial));
            dbf::put(f.osoba, Value(osoba));
            dbf::put(f.stan, Value(stan));
            dbf::put(f.sezon, Value(card.sezon));
            dbf::put(f.sezonam, Value(card.sezonam));
            for (int side = 0; side < 2; ++side) {
                dbf::put(f.method[side].rodzam, Value(std::string(1, year_methods[side].method)));
                assets::put_cents(f.method[side].stawka, year_methods[side].rate);
                assets::put_cents(f.method[side].wspolcz, year_methods[side].factor);
            }
        }
        Header h;
        h.stid = stid;
        h.datal = card.datal;
        h.asset.received = card.datap;
        h.asset.brought_in[0] = w_um[0];
        h.asset.brought_in[1] = w_um[1];
        h.asset.one_time[0] = um_jedn[0];
        h.asset.one_time[1] = um_jedn[1];

        std::vector<PlanEntry> chain;
        std::vector<std::string> classes;
        PlanEntry running;
        running.grupa = grupa;
        running.dzial = dzial;
        running.osoba = osoba;
        running.stan = stan;
        running.sezon = card.sezon;
        running.sezonam = card.sezonam;
        for (int side = 0; side < 2; ++side) {
            running.side[side] = year_methods[side];
            running.side[side].gross = w_b[side];
            running.side[side].accumulated = w_um[side];
        }
        if (opening) {
            PlanEntry e = running;
            e.dataplan = start_;
            e.datakor = Date::today();
            e.opis = "BO - Pozycja wygenerowana";
            chain.push_back(e);
            for (int side = 0; side < 2; ++side) {
                chain.back().side[side].change = assets::DTORM(start_);
                chain.back().side[side].months = plan_months(chain, 0, side, h.asset, year_);
            }
        }
        if (docs_) {
            for (const DocumentRow& d : documents) {
                PlanEntry e = chain.empty() ? running : chain.back();
                e.dataplan = d.klasa == "PR" || d.klasa == "RO" ? d.data : d.datadok;
                if (e.dataplan.empty()) e.dataplan = d.datadok;
                e.datakor = d.datadok;
                e.sezon = card.sezon;
                e.sezonam = card.sezonam;
                std::string change = assets::DTORM(e.dataplan);
                std::string changes[2] = {change, change};
                const std::string after = assets::NEXTRM(change);
                if (d.klasa == "PR") {
                    if (!blank(d.grupa)) e.grupa = d.grupa;
                    e.dzial = d.dzial;
                    e.osoba = d.osoba;
                    e.stan = d.stan;
                    for (int side = 0; side < 2; ++side) {
                        take_methods(e.side[side], d.methods[side]);
                        e.side[side].gross += d.value[side];
                    }
                } else if (d.klasa == "RO") {
                    changes[0] = changes[1] = after;
                    e.stan = d.stan;
                    for (int side = 0; side < 2; ++side) {
                        e.side[side].gross -= d.value[side];
                        e.side[side].accumulated -= d.depreciation[side];
                    }
                } else if (d.klasa == "ZW") {
                    for (int side = 0; side < 2; ++side) {
                        changes[side] = value_change_period(d, card.side[side].method);
                        e.side[side].gross += d.value[side];
                    }
                } else if (d.klasa == "KB") {
                    for (int side = 0; side < 2; ++side) {
                        take_methods(e.side[side], d.methods[side]);
                        e.side[side].gross += d.value[side];
                        e.side[side].accumulated += d.depreciation[side];
                    }
                } else if (d.klasa == "KU") {
                    for (int side = 0; side < 2; ++side) {
                        changes[side] = value_change_period(d, card.side[side].method);
                        e.side[side].accumulated += d.depreciation[side];
                    }
                } else if (d.klasa == "MM") {
                    e.dzial = d.dzial;
                    e.osoba = d.osoba;
                } else if (d.klasa == "ZD") {
                    e.grupa = d.grupa;
                    e.stan = d.stan;
                    for (int side = 0; side < 2; ++side) take_methods(e.side[side], d.methods[side]);
                }
                e.typdok = d.typdok;
                e.nrdok = d.nrdok;
                e.opis = documents::plan_description(d.typdok, d.nrdok, d.opis);
                PlanAsset a = h.asset;
                if (!card.datal.empty() && (d.klasa == "RO" || d.datadok >= card.datal)) a.liquidated = card.datal;
                e.klasa = d.klasa;
                for (int side = 0; side < 2; ++side) e.side[side].change = changes[side];
                chain.push_back(e);
                for (int side = 0; side < 2; ++side) compute_entry(chain, chain.size() - 1, side, a, year_);
            }
        }
        dbf::select(entries_);
        for (const PlanEntry& e : chain) {
            if (!dbf::append()) break;
            write_entry(entry_fields_, e, stid, user_);
        }
    }

    void set_last_stid(int64_t stid) { last_stid_ = stid; }

  private:
    std::string value_change_period(const DocumentRow& d, char method) const {
        return documents::value_change_period(d.klasa, d.datadok, method, settings_.one_time_timing == 'B');
    }
    static void take_methods(PlanSide& to, const PlanSide& from) {
        to.method = from.method;
        to.rate = from.rate;
        to.factor = from.factor;
    }

    struct YearFields {  // ROCZ
        int gross[2] = {0, 0}, accumulated[2] = {0, 0}, one_time[2] = {0, 0};
        MethodFields method[2];
    };
    struct HeaderFields {  // PLAM
        int stid = 0, nrinw = 0, nazwa = 0, datap = 0, datal = 0, grupa = 0, dzial = 0, osoba = 0, stan = 0,
            sezon = 0, sezonam = 0;
        int gross[2] = {0, 0}, accumulated[2] = {0, 0}, one_time[2] = {0, 0};
        MethodFields method[2];
    };

    std::string year_;
    bool docs_;
    Date start_, end_;
    WriteOffSettings settings_;
    std::string user_;
    int64_t last_stid_ = 0;
    int cards_, years_, documents_, headers_, entries_;
    CardFields card_fields_;
    YearFields year_fields_;
    DocumentFields document_fields_;
    HeaderFields header_fields_;
    EntryFields entry_fields_;
    startup::AreaState year_state_, document_state_;
};

}  // namespace

// ---- generation

namespace {

// The shared tables a walk only reads, held still while it runs where no station holds a lock on them: the walk
// then reads one state of them, the one at its start, in blocks. Where a lock is held elsewhere a table is read
// as usual, each record fresh.
class HeldStill {
  public:
    explicit HeldStill(std::initializer_list<int> areas) {
        for (int area : areas) {
            dbf::AreaScope in(area);
            if (dbf::hold_still()) held_.push_back(area);
        }
    }
    ~HeldStill() {
        for (int area : held_) {
            dbf::AreaScope in(area);
            dbf::release_still();
        }
    }
    HeldStill(const HeldStill&) = delete;
    HeldStill& operator=(const HeldStill&) = delete;

  private:
    std::vector<int> held_;
};

// Empties the plan files (held exclusively) and writes a header and its entries for every card in use by the
// year's end.
bool write_new_plan(const std::string& year, bool with_documents) {
    // A stopped unit's playback still to come puts its records back by their numbers: nothing is emptied then.
    for (const char* alias : {"PLAM", "PLAP"})
        if (!tables::records_may_move(dbf::area_of(alias))) return false;
    for (const char* alias : {"PLAM", "PLAP"}) {
        dbf::AreaScope in(dbf::area_of(alias));
        if (!dbf::zap()) return false;
    }
    OpenedHere tables_here;
    if (!tables_here.open(kDocuments, "DOKRUCH") || !tables_here.open(kYears, "ROCZ") ||
        !tables_here.open(kCards, "KST"))
        return false;
    const Date end = last_day(year);
    const startup::AreaState cards_state = [] {
        dbf::AreaScope in(dbf::area_of("KST"));
        return startup::SAREA();
    }();
    const term::Region bottom = term::save_region(term::kRows - 1, 0, term::kRows - 1, term::kCols - 1);
    std::string line = "Esc - przerwanie generowania planu";
    line.resize(term::kCols, ' ');
    term::write_at(term::kRows - 1, 0, line);

    // The cards, their years and documents as they stand at the start: the count shown and the plan agree.
    const HeldStill still{dbf::area_of("KST"), dbf::area_of("ROCZ"), dbf::area_of("DOKRUCH")};
    Generator generator(year, with_documents);
    const int kst = dbf::area_of("KST");
    dbf::select(kst);
    dbf::set_order(kCardsActive);
    const int archived = pos_of("ARCHIWUM"), received = pos_of("DATAP"), number = pos_of("NRINW"),
              name = pos_of("NAZWA");
    auto in_use = [&] { return !dbf::eof() && text_field(archived) == " "; };
    long total = 0;
    for (dbf::seek(Value(" ")); in_use(); dbf::skip())
        if (date_field(received) <= end) ++total;
    long done = 0;
    for (dbf::seek(Value(" ")); in_use(); dbf::skip()) {
        if (term::key_waiting() && term::peek_key() == term::key::Esc) {
            term::next_event(0);
            break;
        }
        if (date_field(received) > end) continue;
        screen::ODOMETER1("Generowanie planu amortyzacji", trimmed(text_field(number)) + " " + trimmed(text_field(name)),
                          static_cast<double>(total), static_cast<double>(++done));
        generator.card();
        dbf::select(kst);
    }
    for (const char* alias : {"PLAM", "PLAP"}) {
        dbf::AreaScope in(dbf::area_of(alias));
        dbf::commit();
    }
    term::restore_region(bottom);
    startup::RAREA(cards_state);
    return true;
}

}  // namespace

bool generate_plan(bool with_documents) {
    const std::string year = plan_year();
    // Files the caller holds open (the plan register) are open again when this ends.
    const bool held = dbf::area_of("PLAM") != 0;
    tables::KORACLOSE(kPlanHeaders);
    tables::KORACLOSE(kPlanEntries);
    // The new plan is written while the files are held exclusively: no other station reads a half-built plan,
    // and no row needs a lock of its own. At the end they are closed, and those the caller held are open again,
    // shared.
    struct PutBack {
        bool held;
        std::string year;
        ~PutBack() {
            tables::KORACLOSE(kPlanHeaders);
            tables::KORACLOSE(kPlanEntries);
            if (!held || !OPENPLAM(year, "P") || !OPENPLAP(year, "P")) return;
            for (const char* alias : {"PLAM", "PLAP"}) {
                dbf::AreaScope in(dbf::area_of(alias));
                dbf::set_order(kHeadersByNumber);
                dbf::go_top();
            }
        }
    } put_back{held, year};
    // One unit from the opening of the plan files on: killed or failing part way, the year's plan is the one
    // before, its earlier rows or, for a year that had none, no files at all. The unit is begun in the cards'
    // directory before the files are opened, and takes them in as they are first written: files the opening
    // makes belong to it and go with it. It keeps the changes of the files held exclusively in memory and
    // writes them out in order at its end.
    OpenedHere cards;
    if (!cards.open(kCards, "KST")) return false;
    std::string error;
    const std::unique_ptr<tables::WriteJournal> unit =
        tables::WriteJournal::begin(tables::JournalFiles{{dbf::area_of("KST")}, {}, true}, &error);
    if (!unit) {
        alert("Nie można założyć dziennika zmian;" + error + ";Zmiany nie zostały zapisane.");
        return false;
    }
    bool written = false;
    ErrorInfo failure;
    const bool ran = run_protected(
        [&] { written = OPENPLAM(year, "XP") && OPENPLAP(year, "XP") && write_new_plan(year, with_documents); },
        &failure);
    if (ran && unit->commit()) return written;
    // Played back at once, the plan files closed first (they are held exclusively).
    std::vector<int> plan_areas;
    for (const char* alias : {"PLAM", "PLAP"})
        if (const int area = dbf::area_of(alias)) plan_areas.push_back(area);
    if (!ran) tables::write_out_pending(plan_areas);
    ErrorInfo closing;
    run_protected(
        [] {
            tables::KORACLOSE(kPlanHeaders);
            tables::KORACLOSE(kPlanEntries);
        },
        &closing);
    const bool restored = unit->roll_back();
    std::string cause;
    if (!ran) {
        cause = failure.description;
        if (!failure.filename.empty()) cause += " " + failure.filename;
        cause += ";";
    } else if (unit->failure_code()) {
        cause = startup::ERRDOSDESC(unit->failure_code()) + ";";
    }
    alert("Nie udało się zapisać zmian na dysk.;" + cause + tables::undone_text(restored));
    return false;
}

bool generate_plan_asking(bool documents_unchecked) {
    const std::string year = plan_year();
    assets::DialogForm form("ST_GENPLAM");
    const auto with_documents = assets::held_value(Value(!documents_unchecked));
    form.check(0, 0, " z uwzględnieniem dokumentów", with_documents);
    form.buttons(2, 2, 13);
    if (!form.run("Generowanie Planu amortyzacji za rok " + year)) return false;
    return generate_plan(with_documents->logical_or(false));
}

bool GENPLAM() {
    const bool from_register = dbf::area_of("PLAP") != 0;
    generate_plan_asking(!from_register);
    if (from_register && plan_register_refresh()) plan_register_refresh()();
    return true;
}

std::function<void()>& plan_register_refresh() {
    static std::function<void()> refresh;
    return refresh;
}

}  // namespace vk::depreciation
