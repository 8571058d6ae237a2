// The plan's updates: a saved or deleted document's change carried into its asset's chain of entries, and the
// plan register's edits of entries and headers, each as one journalled unit over rows locked first.
#include "depreciation/plan.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>

#include "assets/asset_areas.h"
#include "assets/module_params.h"
#include "depreciation/internal/plan_rows.h"
#include "documents/document_changes.h"
#include "depreciation/plan_files.h"
#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "startup/alert_by_name.h"
#include "startup/path_helpers.h"
#include "startup/users.h"
#include "tables/locks.h"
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

// One journalled unit over the plan files opened shared; the rows it changes are locked first. The journal
// begins with the first row appended (so the append is part of the unit) or with the writes; a unit given up
// before its writes is played back, taking its appended rows away.
// Inside a unit already running (a document saved with its plan update) the changes are part of that unit: an
// error goes to it, and the rows stay locked until it ends (its owner releases them), so that no other station
// writes a row a playback of that unit would give back.
class PlanUnit {
  public:
    PlanUnit() : inside_(dbf::change_watch_set()) {}

    bool run(const std::function<void()>& writes) {
        const std::vector<int> areas{dbf::area_of("PLAM"), dbf::area_of("PLAP")};
        auto write_and_commit = [&] {
            writes();
            for (int area : areas) {
                dbf::AreaScope a(area);
                dbf::commit();
            }
        };
        if (inside_) {
            // Written out here, where a failure reaches the enclosing unit, never later from a destructor.
            ErrorInfo failure;
            if (run_protected(write_and_commit, &failure)) return true;
            tables::write_out_pending(areas);
            throw_error(failure);
        }
        if (!begin()) return false;
        ErrorInfo failure;
        const bool done = run_protected(write_and_commit, &failure);
        if (done && journal_->commit()) {
            journal_.reset();
            return true;
        }
        roll_back();
        std::string what = failure.description.empty() ? "Nie udało się zapisać zmian na dysk" : failure.description;
        if (!failure.filename.empty()) what += " (" + failure.filename + ")";
        alert("Operacja przerwana z powodu błędu:;" + what + ";Dane pozostały bez zmian.");
        return false;
    }

    // Locks a record of an area (kept with the unit's others); false when it is held elsewhere.
    bool lock(int area, uint32_t recno) {
        dbf::AreaScope a(area);
        dbf::go_to(recno);
        if (dbf::is_locked(recno)) return true;
        if (!tables::LOCKREC(false, false, true)) return false;
        locked_.emplace_back(area, recno);
        return true;
    }
    // A blank locked record appended (or a deleted one reused) in an area inside the unit; 0 when it could not be
    // had.
    uint32_t add(int area) {
        if (!inside_ && !begin()) return 0;
        dbf::AreaScope a(area);
        if (!tables::ADDRECALL(false, true)) return 0;
        locked_.emplace_back(area, dbf::recno());
        return dbf::recno();
    }
    ~PlanUnit() {
        if (journal_) roll_back();
        if (inside_) return;
        for (auto [area, recno] : locked_) {
            dbf::AreaScope a(area);
            dbf::unlock_record(recno);
        }
    }

  private:
    bool begin() {
        if (journal_) return true;
        const std::vector<int> areas{dbf::area_of("PLAM"), dbf::area_of("PLAP")};
        std::string error;
        journal_ = tables::WriteJournal::begin(tables::JournalFiles{areas, {}}, &error);
        if (!journal_) alert("Nie można założyć dziennika zmian;" + error);
        return journal_ != nullptr;
    }
    void roll_back() {
        const std::vector<int> areas{dbf::area_of("PLAM"), dbf::area_of("PLAP")};
        tables::write_out_pending(areas);
        journal_->roll_back();
        journal_.reset();
        for (int area : areas) {
            dbf::AreaScope a(area);
            dbf::reread_after_playback();
        }
    }

    bool inside_;
    std::unique_ptr<tables::WriteJournal> journal_;
    std::vector<std::pair<int, uint32_t>> locked_;
};

// The values, data and monthly amounts of both sides of an entry (the current record of PLAP), as a change
// carried into a later entry leaves them.
void write_values(const PlanEntry& e) {
    for (int side = 0; side < 2; ++side) write_side(e.side[side], side);
    dbf::put("GRUPA", Value(e.grupa));
    dbf::put("DZIAL", Value(e.dzial));
    dbf::put("OSOBA", Value(e.osoba));
    dbf::put("STAN", Value(e.stan));
}

// Recomputes the given sides of entries [from, end) of a chain, each after the one before it.
void recompute(std::vector<PlanEntry>& chain, size_t from, const Header& h, EntryClasses& classes,
               const std::string& year, std::initializer_list<int> sides) {
    for (PlanEntry& e : chain)
        if (e.klasa.empty()) e.klasa = classes.of(e);
    for (size_t j = from; j < chain.size(); ++j)
        for (int side : sides) compute_entry(chain, j, side, asset_for(h, chain[j], chain[j].klasa), year);
}

bool same_text(const std::string& a, const std::string& b) { return text::rtrim(a) == text::rtrim(b); }

// What an entry changes of the one before it: its value changes, and which of its data it sets itself. An
// entry put in or changed before it leaves it these and gives it the rest.
struct OwnChange {
    bool first = false;  // no entry before it: it is kept as it is
    int64_t gross[2] = {0, 0}, accumulated[2] = {0, 0};
    bool methods[2] = {false, false};  // method, rate and coefficient of a side
    bool grupa = false, dzial = false, osoba = false, stan = false;
};

bool same_methods(const PlanSide& a, const PlanSide& b) {
    return a.method == b.method && a.rate == b.rate && a.factor == b.factor;
}

// The data a document's entry sets: all its document holds, whatever the entry before it holds, as a
// generation replays the documents and as their save leaves the card. An entry of no document (typed into the
// plan) sets those that differ from the entry before it.
void set_data(OwnChange& c, const std::string& klasa, const PlanEntry* before, const PlanEntry& e) {
    if (klasa.empty()) {
        for (int side = 0; side < 2; ++side)
            c.methods[side] = before && !same_methods(e.side[side], before->side[side]);
        c.grupa = before && !same_text(e.grupa, before->grupa);
        c.dzial = before && !same_text(e.dzial, before->dzial);
        c.osoba = before && !same_text(e.osoba, before->osoba);
        c.stan = before && !same_text(e.stan, before->stan);
        return;
    }
    const assets::DocumentSets sets = assets::document_sets(klasa);
    c.methods[0] = c.methods[1] = sets.methods;
    c.grupa = sets.group;
    c.dzial = c.osoba = sets.place;
    c.stan = sets.state;
}

OwnChange own_change(const PlanEntry* before, const PlanEntry& e, const std::string& klasa) {
    OwnChange c;
    if (!before) {
        c.first = true;
        return c;
    }
    for (int side = 0; side < 2; ++side) {
        c.gross[side] = e.side[side].gross - before->side[side].gross;
        c.accumulated[side] = e.side[side].accumulated - before->side[side].accumulated;
    }
    set_data(c, klasa, before, e);
    return c;
}

// What each entry of a chain changes of the one before it.
std::vector<OwnChange> own_changes(std::vector<PlanEntry>& chain, EntryClasses& classes) {
    std::vector<OwnChange> own;
    for (size_t j = 0; j < chain.size(); ++j) {
        if (chain[j].klasa.empty()) chain[j].klasa = classes.of(chain[j]);
        own.push_back(own_change(j ? &chain[j - 1] : nullptr, chain[j], chain[j].klasa));
        // A liquidation takes out what its document holds, which follows the value changes dated before it.
        int64_t gross[2];
        if (j && chain[j].klasa == "RO" && classes.gross(chain[j], gross))
            for (int side = 0; side < 2; ++side) own.back().gross[side] = -gross[side];
    }
    return own;
}

// The data an entry does not set itself taken from the entry before it.
void take_data(PlanEntry& e, const OwnChange& c, const PlanEntry& before) {
    for (int side = 0; side < 2; ++side)
        if (!c.methods[side]) {
            e.side[side].method = before.side[side].method;
            e.side[side].rate = before.side[side].rate;
            e.side[side].factor = before.side[side].factor;
        }
    if (!c.grupa) e.grupa = before.grupa;
    if (!c.dzial) e.dzial = before.dzial;
    if (!c.osoba) e.osoba = before.osoba;
    if (!c.stan) e.stan = before.stan;
}

// An entry standing on a new entry before it: that one's values with its own value changes, that one's data
// where it sets none.
void rebase(PlanEntry& e, const OwnChange& c, const PlanEntry& before) {
    if (c.first) return;
    for (int side = 0; side < 2; ++side) {
        e.side[side].gross = before.side[side].gross + c.gross[side];
        e.side[side].accumulated = before.side[side].accumulated + c.accumulated[side];
    }
    take_data(e, c, before);
}

// The header of a number (PLAM order 2) made current; false when there is none.
bool seek_header(const std::string& nrinw) {
    dbf::select(dbf::area_of("PLAM"));
    dbf::set_order(kHeadersByNumber);
    return !blank(nrinw) && dbf::seek(Value(number_key(nrinw)));
}

// The next identifier with the header of the highest one locked in the unit, so that a second station handing
// one out at the same time waits for this one's unit and then sees its header. 0 when that lock is refused.
int64_t locked_next_stid(PlanUnit& unit) {
    const int area = dbf::area_of("PLAM");
    for (;;) {
        uint32_t top;
        {
            assets::InArea in(area);
            dbf::set_order(kHeadersById);
            dbf::go_bottom();
            if (dbf::eof() || dbf::get("STID").num_or(0) <= 0) return 1;
            top = dbf::recno();
        }
        if (!unit.lock(area, top)) return 0;
        assets::InArea in(area);
        dbf::set_order(kHeadersById);
        dbf::go_bottom();
        if (dbf::recno() == top) return static_cast<int64_t>(dbf::get("STID").num_or(0)) + 1;
    }
}

struct Restore {
    startup::AreaState caller = startup::SAREA();
    std::vector<startup::AreaState> areas;
    Restore() {
        for (const char* alias : {"PLAM", "PLAP"})
            if (const int a = dbf::area_of(alias)) {
                dbf::AreaScope in(a);
                areas.push_back(startup::SAREA());
            }
    }
    // As InArea: a failed write of the move back is raised, unless an error is already on its way out.
    const int errors = std::uncaught_exceptions();
    ~Restore() noexcept(false) {
        // The caller's area selected again too, so that it reads on from its own record.
        auto put_back = [&] {
            for (const auto& s : areas)
                if (dbf::used(s.area)) startup::RAREA(s);
            startup::RAREA(caller);
            if (dbf::used(caller.area)) dbf::select(caller.area);
        };
        if (std::uncaught_exceptions() == errors) {
            put_back();
            return;
        }
        try {
            put_back();
        } catch (...) {
        }
    }
};

}  // namespace

bool g_declined = false;

bool plan_generated(const std::string& year) {
    const std::string dir = plan_directory();
    if (!file_exists(dir + plan_file_names(kPlanHeaders, year).dbf)) return false;
    for (int table : {kPlanHeaders, kPlanEntries})
        if (plan_table_stub(dir + plan_file_names(table, year).dbf)) return false;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(year)) return false;
    dbf::AreaScope in(dbf::area_of("PLAM"));
    return dbf::lastrec() > 0;
}

bool PLANAMORT(const Value& change, const Value& liquidation, const Value& receipt, const Value& renumber,
               const Value& old_number, const Value& delta) {
    g_declined = false;
    const bool flags = !(liquidation.is_nil() && receipt.is_nil() && renumber.is_nil() && old_number.is_nil() &&
                         delta.is_nil());
    auto slot = [&](size_t i) -> Value { return change.is_array() && change.array()->size() >= i ? change.at(i) : Value(); };
    const std::string year = plan_year();
    const Date dated = slot(10).date_or();
    if (dated > last_day(year)) return true;
    // A year whose plan was never generated is left alone: a document would make a plan of its asset alone.
    if (!plan_generated(year)) return true;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(year)) return false;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    const std::string nrinw = slot(1).text_or();
    PlanUnit unit;

    // The header.
    uint32_t header_rec = 0;
    int64_t stid = 0;
    bool new_header = false, rename = false;
    if (seek_header(nrinw)) {
        if (!flags && alert("UWAGA! W Planie Amortyzacji istnieje już środek trwały;o tym numerze inwentarzowym (" +
                                trimmed(nrinw) + ");" + "Czy zaktualizować dane tego środka w Planie Amortyzacji?",
                            {"TAK", "NIE"}) != 1) {
            g_declined = true;
            return false;
        }
        header_rec = dbf::recno();
    } else if (renumber.logical_or(false) && seek_header(old_number.text_or())) {
        header_rec = dbf::recno();
        rename = true;
    } else {
        new_header = true;
    }
    if (header_rec) {
        dbf::select(plam);
        dbf::go_to(header_rec);
        stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
        if (!unit.lock(plam, header_rec)) return false;
    } else {
        stid = locked_next_stid(unit);
        if (!stid || !(header_rec = unit.add(plam))) return false;
    }
    Header h;
    {
        dbf::AreaScope in(plam);
        dbf::go_to(header_rec);
        h = read_header();
    }
    h.stid = stid;
    if (new_header) {
        h.asset.received = slot(3).date_or();
        h.datal = slot(4).date_or();
    } else {
        if (liquidation.logical_or(false)) h.datal = slot(4).date_or();
        if (receipt.logical_or(false)) h.asset.received = slot(3).date_or();
    }

    // The chain with the document's entry taken out and put back in its place; each entry keeps what it
    // changes of the one before it.
    EntryClasses classes;
    std::vector<PlanEntry> chain = new_header ? std::vector<PlanEntry>{} : entries_of(stid);
    std::vector<OwnChange> own = own_changes(chain, classes);
    const std::string typdok = slot(25).text_or(), nrdok = slot(26).text_or();
    uint32_t old_recno = 0;
    size_t from = chain.size();  // the first entry rewritten
    for (size_t j = 0; j < chain.size(); ++j)
        if (!blank(typdok + nrdok) && same_text(chain[j].typdok, typdok) &&
            same_text(chain[j].nrdok, nrdok)) {
            old_recno = chain[j].recno;
            chain.erase(chain.begin() + static_cast<long>(j));
            own.erase(own.begin() + static_cast<long>(j));
            // Its value change leaves the entries after its old place.
            for (size_t k = std::max<size_t>(j, 1); k < chain.size(); ++k)
                rebase(chain[k], own[k], chain[k - 1]);
            from = j;
            break;
        }
    PlanEntry e;
    e.recno = old_recno;
    e.datakor = slot(9).date_or();
    e.dataplan = dated;
    e.grupa = slot(5).text_or();
    e.dzial = slot(6).text_or();
    e.osoba = slot(7).text_or();
    e.stan = slot(8).text_or();
    e.sezonam = slot(13).text_or();
    e.sezon = slot(14).text_or();
    e.typdok = typdok;
    e.nrdok = nrdok;
    e.opis = slot(27).text_or();
    e.klasa = liquidation.logical_or(false) ? "RO" : classes.of(e);

    // Its place: after the entries of earlier days and, of its own day, after those of the documents saved
    // before its own (the opening and typed entries first), as the documents are replayed and generated; a
    // changed document keeps its place among them.
    size_t at = 0;
    while (at < chain.size() && chain[at].dataplan < dated) ++at;
    const uint32_t saved_as = classes.record(e);
    while (at < chain.size() && chain[at].dataplan == dated &&
           (!saved_as || classes.record(chain[at]) < saved_as))
        ++at;
    from = std::min(from, at);
    const PlanEntry* before = at ? &chain[at - 1] : nullptr;
    for (int side = 0; side < 2; ++side) {
        PlanSide& p = e.side[side];
        p.change = slot(11 + side).text_or();
        p.method = first_char(slot(15 + side).text_or(), ' ');
        p.rate = assets::cents_of(slot(17 + side));
        p.factor = assets::cents_of(slot(19 + side));
        p.gross = assets::cents_of(slot(21 + side));
        p.accumulated = assets::cents_of(slot(23 + side));
        if (delta.logical_or(false) && before) {
            p.gross += before->side[side].gross;
            p.accumulated += before->side[side].accumulated;
        }
    }
    // The document sets the data it holds and takes the rest from the entry before it; the later entries
    // stand on it as generation puts them: each with its own value change on top of the entry before it, and
    // the data it does not set itself taken from that entry.
    if (before) {
        OwnChange sets;
        set_data(sets, e.klasa, before, e);
        take_data(e, sets, *before);
    }
    chain.insert(chain.begin() + static_cast<long>(at), e);
    own.insert(own.begin() + static_cast<long>(at), OwnChange{});
    for (size_t j = at + 1; j < chain.size(); ++j) rebase(chain[j], own[j], chain[j - 1]);
    recompute(chain, from, h, classes, year, {0, 1});

    // The rows rewritten begin with the first entry of the day of the first one changed: the entries of one day
    // follow each other in the plan by their rows, so each day's rows are given to its entries in the chain's
    // order. Every row touched is held before anything is written.
    while (from > 0 && chain[from - 1].dataplan == chain[from].dataplan) --from;
    for (size_t j = from; j < chain.size(); ++j)
        if (chain[j].recno && !unit.lock(plap, chain[j].recno)) return false;
    if (!chain[at].recno && !(chain[at].recno = unit.add(plap))) return false;
    std::vector<uint32_t> stored_in(chain.size());
    std::vector<std::string> users(chain.size());
    {
        dbf::AreaScope in(plap);
        for (size_t j = from; j < chain.size(); ++j) {
            stored_in[j] = chain[j].recno;
            dbf::go_to(chain[j].recno);
            if (j != at) users[j] = text_field("USERID");
        }
    }
    for (size_t day = from, next; day < chain.size(); day = next) {
        std::vector<uint32_t> rows;
        for (next = day; next < chain.size() && chain[next].dataplan == chain[day].dataplan; ++next)
            rows.push_back(chain[next].recno);
        std::sort(rows.begin(), rows.end());
        for (size_t j = day; j < next; ++j) chain[j].recno = rows[j - day];
    }

    return unit.run([&] {
        dbf::select(plam);
        dbf::go_to(header_rec);
        if (new_header) {
            dbf::put("STID", Value(static_cast<double>(stid)));
            dbf::put("NRINW", slot(1));
            dbf::put("NAZWA", slot(2));
            dbf::put("DATAP", Value(h.asset.received));
            dbf::put("DATAL", Value(h.datal));
        } else {
            if (rename) dbf::put("NRINW", slot(1));
            if (liquidation.logical_or(false)) dbf::put("DATAL", Value(h.datal));
            if (receipt.logical_or(false)) dbf::put("DATAP", Value(h.asset.received));
        }
        dbf::select(plap);
        const EntryFields fields = entry_fields();
        for (size_t j = from; j < chain.size(); ++j) {
            dbf::go_to(chain[j].recno);
            if (j == at)
                write_entry(chain[j], stid);
            else if (chain[j].recno != stored_in[j])
                write_entry(fields, chain[j], stid, users[j]);  // moved to another row of its day
            else
                write_values(chain[j]);
        }
    });
}

bool USUNDOKZPLANU(const std::string& type, const std::string& number, bool liquidation, const Value& old_number) {
    if (blank(type) || blank(number)) return true;
    const std::string year = plan_year();
    if (!plan_generated(year)) return true;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(year)) return false;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    int64_t stid;
    {
        dbf::select(plap);
        dbf::set_order(kEntriesByDocument);
        std::string key = type;
        key.resize(4, ' ');
        if (!dbf::seek(Value(key + number))) return true;
        stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
    }
    dbf::select(plam);
    dbf::set_order(kHeadersById);
    if (!dbf::seek(Value(id_key(stid)))) return true;
    const uint32_t header_rec = dbf::recno();
    const Header h = read_header();
    std::vector<PlanEntry> chain = entries_of(stid);
    size_t k = 0;
    while (k < chain.size() && !(same_text(chain[k].typdok, type) && same_text(chain[k].nrdok, number))) ++k;
    if (k == chain.size()) return true;
    const PlanEntry removed = chain[k];
    EntryClasses classes;
    std::vector<OwnChange> own = own_changes(chain, classes);
    chain.erase(chain.begin() + static_cast<long>(k));
    own.erase(own.begin() + static_cast<long>(k));
    // Its value and data changes go out of the later entries.
    if (k > 0)
        for (size_t j = k; j < chain.size(); ++j) rebase(chain[j], own[j], chain[j - 1]);
    Header current = h;
    if (liquidation) current.datal = Date();
    recompute(chain, k, current, classes, year, {0, 1});

    PlanUnit unit;
    if (!unit.lock(plam, header_rec) || !unit.lock(plap, removed.recno)) return false;
    for (size_t j = k; j < chain.size(); ++j)
        if (!unit.lock(plap, chain[j].recno)) return false;
    const bool last = chain.empty();
    const std::string back = old_number.is_nil() ? std::string() : old_number.text_or();
    return unit.run([&] {
        dbf::select(plap);
        dbf::go_to(removed.recno);
        tables::CZYSCREK();
        dbf::delete_record();
        for (size_t j = k; j < chain.size(); ++j) {
            dbf::go_to(chain[j].recno);
            write_values(chain[j]);
        }
        dbf::select(plam);
        dbf::go_to(header_rec);
        if (last) {
            tables::CZYSCREK();
            dbf::delete_record();
            return;
        }
        if (liquidation) dbf::put("DATAL", Value(Date()));
        if (!blank(back)) dbf::put("NRINW", Value(back));
    });
}

bool recompute_without_entry(uint32_t recno, const std::string& year) {
    Restore restore;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    int64_t stid;
    {
        dbf::AreaScope in(plap);
        dbf::go_to(recno);
        stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
    }
    Header h;
    {
        dbf::AreaScope in(plam);
        dbf::set_order(kHeadersById);
        if (!dbf::seek(Value(id_key(stid)))) return true;
        h = read_header();
    }
    std::vector<PlanEntry> chain = entries_of(stid);
    size_t k = 0;
    while (k < chain.size() && chain[k].recno != recno) ++k;
    if (k == chain.size()) return true;
    chain.erase(chain.begin() + static_cast<long>(k));
    EntryClasses classes;
    recompute(chain, k, h, classes, year, {0, 1});
    PlanUnit unit;
    if (!unit.lock(plap, recno)) return false;
    for (size_t j = k; j < chain.size(); ++j)
        if (!unit.lock(plap, chain[j].recno)) return false;
    return unit.run([&] {
        dbf::select(plap);
        for (size_t j = k; j < chain.size(); ++j) {
            dbf::go_to(chain[j].recno);
            write_values(chain[j]);
        }
    });
}

bool save_hand_entry(PlanEntry& entry, std::initializer_list<int> sides, int side, const HandEntryChange* carry,
                     const std::string& year) {
    const int plap = dbf::area_of("PLAP");
    Header h;
    {
        dbf::AreaScope in(dbf::area_of("PLAM"));
        h = read_header();
    }
    std::vector<PlanEntry> chain = entries_of(h.stid);
    const bool is_new = !entry.recno;
    // The entry's place in the chain: its own, or after the entries dated up to its date.
    size_t k = 0;
    if (!is_new) {
        while (k < chain.size() && chain[k].recno != entry.recno) ++k;
        if (k == chain.size()) return false;
        chain[k] = entry;
    } else {
        while (k < chain.size() && chain[k].dataplan <= entry.dataplan) ++k;
        chain.insert(chain.begin() + static_cast<long>(k), entry);
    }
    for (size_t j = k + 1; j < chain.size(); ++j)
        if (carry) {
            chain[j].side[side].gross += carry->gross;
            chain[j].side[side].accumulated += carry->accumulated;
        }
    EntryClasses classes;
    PlanUnit unit;
    if (!is_new && !unit.lock(plap, entry.recno)) return false;
    for (size_t j = k + 1; j < chain.size(); ++j)
        if (!unit.lock(plap, chain[j].recno)) return false;
    const std::vector<int> later_sides = is_new ? std::vector<int>{0, 1} : std::vector<int>{side};
    for (size_t j = k + 1; j < chain.size(); ++j)
        for (int s : later_sides) {
            if (chain[j].klasa.empty()) chain[j].klasa = classes.of(chain[j]);
            compute_entry(chain, j, s, asset_for(h, chain[j], chain[j].klasa), year);
        }
    if (is_new) {
        entry.recno = unit.add(plap);
        if (!entry.recno) return false;
    }
    const bool done = unit.run([&] {
        dbf::select(plap);
        dbf::go_to(entry.recno);
        PlanEntry stored = is_new ? entry : read_entry();
        stored.dataplan = entry.dataplan;
        stored.grupa = entry.grupa;
        stored.dzial = entry.dzial;
        stored.osoba = entry.osoba;
        stored.stan = entry.stan;
        stored.sezon = entry.sezon;
        stored.sezonam = entry.sezonam;
        stored.opis = entry.opis;
        for (int s : sides) stored.side[s] = entry.side[s];
        write_entry(stored, h.stid);
        for (size_t j = k + 1; j < chain.size(); ++j) {
            dbf::go_to(chain[j].recno);
            for (int s = 0; s < 2; ++s) write_side(chain[j].side[s], s);
        }
    });
    dbf::select(plap);
    dbf::go_to(entry.recno);
    return done;
}

bool save_plan_header(const PlanHeaderData& data, bool is_new, uint32_t entry, const std::string& year) {
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    PlanUnit unit;
    uint32_t recno;
    Date old_datap, old_datal;
    int64_t stid = 0;
    {
        dbf::AreaScope in(plam);
        recno = dbf::recno();
        if (!is_new) {
            if (dbf::eof() || !unit.lock(plam, recno)) return false;
            old_datap = date_field("DATAP");
            old_datal = date_field("DATAL");
            stid = static_cast<int64_t>(dbf::get("STID").num_or(0));
        }
    }
    if (is_new) {
        stid = locked_next_stid(unit);
        if (!stid) return false;
        recno = unit.add(plam);
        if (!recno) return false;
    }
    // A receipt or liquidation moved inside the year changes what the selected entry computes.
    const Date start = first_day(year), end = last_day(year);
    auto inside = [&](Date d) { return !d.empty() && d >= start && d <= end; };
    const bool dates_moved = !is_new && (old_datap != data.datap || old_datal != data.datal) &&
                             (inside(old_datap) || inside(data.datap) || inside(old_datal) || inside(data.datal));
    PlanEntry recomputed;
    if (dates_moved && entry) {
        if (!unit.lock(plap, entry)) return false;
        dbf::AreaScope in(plap);
        dbf::go_to(entry);
        recomputed = read_entry();
    }
    const bool done = unit.run([&] {
        dbf::select(plam);
        dbf::go_to(recno);
        if (is_new) {
            dbf::put("STID", Value(static_cast<double>(stid)));
            dbf::put("NRINW", Value(data.nrinw));
            for (int s = 0; s < 2; ++s) {
                dbf::put(side_field("RODZAM", s), Value(std::string(1, data.side[s].method)));
                dbf::put(side_field("STAWKA", s), money(data.side[s].rate));
                dbf::put(side_field("WSPOLCZ", s), money(data.side[s].factor));
                dbf::put(s ? "W_BP" : "W_BK", money(data.side[s].gross));
                dbf::put(s ? "W_UMP" : "W_UMK", money(data.side[s].accumulated));
            }
            dbf::put("SEZON", Value(data.sezon));
            dbf::put("SEZONAM", Value(data.sezonam));
        }
        dbf::put("NAZWA", Value(data.nazwa));
        dbf::put("DATAP", Value(data.datap));
        dbf::put("DATAL", Value(data.datal));
        dbf::put("GRUPA", Value(data.grupa));
        dbf::put("DZIAL", Value(data.dzial));
        dbf::put("OSOBA", Value(data.osoba));
        dbf::put("STAN", Value(data.stan));
        if (dates_moved && entry) {
            const PlanAsset asset = header_asset(recomputed);
            dbf::select(plap);
            dbf::go_to(entry);
            for (int s = 0; s < 2; ++s) {
                PlanSide side = recomputed.side[s];
                side.months = NALICZAMORT(asset, s, recomputed, side.months, year);
                write_months(side, s);
            }
        }
    });
    dbf::select(plam);
    dbf::go_to(recno);
    return done;
}

bool ZMSEZONPA(const std::string& nrinw, const std::string& sezon, const std::string& sezonam) {
    const std::string year = plan_year();
    if (!plan_generated(year)) return true;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(year)) return false;
    if (!seek_header(nrinw)) return true;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    const Header h = read_header();
    // The card's season counts for every month the closes book, whatever the date of an entry: every entry
    // takes it and is computed again.
    std::vector<PlanEntry> chain = entries_of(h.stid);
    for (PlanEntry& e : chain) {
        e.sezon = sezon;
        e.sezonam = sezonam;
    }
    EntryClasses classes;
    recompute(chain, 0, h, classes, year, {0, 1});
    PlanUnit unit;
    if (!unit.lock(plam, h.recno)) return false;
    for (const PlanEntry& e : chain)
        if (!unit.lock(plap, e.recno)) return false;
    return unit.run([&] {
        dbf::select(plam);
        dbf::go_to(h.recno);
        dbf::put("SEZON", Value(sezon));
        dbf::put("SEZONAM", Value(sezonam));
        dbf::select(plap);
        for (const PlanEntry& e : chain) {
            dbf::go_to(e.recno);
            write_values(e);
            dbf::put("SEZON", Value(sezon));
            dbf::put("SEZONAM", Value(sezonam));
        }
    });
}

bool recompute_kept_plan() {
    const std::string year = plan_year();
    if (!plan_generated(year)) return true;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(year)) return false;
    const int plam = dbf::area_of("PLAM"), plap = dbf::area_of("PLAP");
    struct Asset {
        Header header;
        std::vector<PlanEntry> chain;
    };
    if (!here.open(kCards, "KST")) return false;
    const int kst = dbf::area_of("KST");
    std::vector<uint32_t> headers;
    dbf::select(plam);
    for (dbf::go_top(); !dbf::eof(); dbf::skip())
        if (!dbf::deleted()) headers.push_back(dbf::recno());
    // The month a value change or correction counts from rests on the one-time term, by the card's method of
    // each side, as a generation takes it.
    const bool one_time_in_month = first_char(assets::module_text(assets::kStUmj), 'B') == 'B';
    std::vector<Asset> chains;
    EntryClasses classes;
    for (const uint32_t recno : headers) {
        dbf::select(plam);
        dbf::go_to(recno);
        Asset a{read_header(), {}};
        const Value nrinw = dbf::get("NRINW");
        char methods[2] = {' ', ' '};
        {
            dbf::AreaScope card(kst);
            dbf::set_order(assets::kCardsByNumber);
            if (dbf::seek(nrinw))
                for (int side = 0; side < 2; ++side) methods[side] = first_char(text_field(side ? "RODZAMP" : "RODZAMK"), ' ');
        }
        a.chain = entries_of(a.header.stid);
        for (PlanEntry& e : a.chain) {
            e.klasa = classes.of(e);
            if (e.klasa == "ZW" || e.klasa == "KU")
                for (int side = 0; side < 2; ++side)
                    e.side[side].change =
                        documents::value_change_period(e.klasa, e.datakor, methods[side], one_time_in_month);
        }
        recompute(a.chain, 0, a.header, classes, year, {0, 1});
        chains.push_back(std::move(a));
    }
    PlanUnit unit;
    for (const Asset& a : chains)
        for (const PlanEntry& e : a.chain)
            if (!unit.lock(plap, e.recno)) return false;
    return unit.run([&] {
        dbf::select(plap);
        for (const Asset& a : chains)
            for (const PlanEntry& e : a.chain) {
                dbf::go_to(e.recno);
                write_values(e);
            }
    });
}

bool ZMNAZWAPA(const std::string& nrinw, const std::string& name) {
    if (!plan_generated(plan_year())) return true;
    Restore restore;
    OpenedHere here;
    if (!here.open_plan(plan_year())) return false;
    if (!seek_header(nrinw)) return true;
    PlanUnit unit;
    if (!unit.lock(dbf::area_of("PLAM"), dbf::recno())) return false;
    dbf::put("NAZWA", Value(name));
    dbf::commit();
    return true;
}

}  // namespace vk::depreciation
