#include "documents/document_writer.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_register.h"
#include "assets/module_params.h"
#include "assets/numbering_tables.h"
#include "assets/validators.h"
#include "assets/value_formulas.h"
#include "documents/document_changes.h"
#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/trimmed.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"
#include "startup/work_areas.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::documents {

namespace {

using assets::AssetCard;
using assets::kDocumentsByAsset;
using assets::module_flag;
using assets::module_text;
using assets::number_key;
using assets::table_area;
using startup::alert;

constexpr int kCardsByNumber = assets::kCardsByNumber;
constexpr int kYearsByAsset = 1;      // ROCZ: NRINW + ROK
constexpr int kRowsByAsset = 1;       // UBEZP, AMORT: NRINW + ...

const char* const kNoCard = "Brak danych w KST lub Danych rocznych";
const char* const kPlanFailed = "Błąd zapisu do planu amortyzacji;Dokument nie zaktualizował planu amortyzacji";
const char* const kPlanStopped = "Błąd zapisu do planu amortyzacji";
const char* const kPeriodMoved = ";Operacja przerwana, dane pozostały bez zmian.";

std::function<void(int)> g_step_hook;

// Stops a unit: it is played back.
[[noreturn]] void fail(const char* what) {
    ErrorInfo e;
    e.description = what;
    throw_error(e);
}

using dbf::text_field;
using text::blank;

// Every field of the current record.
Fields read_record() {
    Fields f;
    for (int pos = 1; pos <= dbf::field_count(); ++pos) f[dbf::field(pos).name] = dbf::get(pos);
    return f;
}

// The parameters a unit depends on, as they are on disk now (a close may have moved them).
void reload_parameters() {
    for (int n : {assets::kStBo, assets::kStRm, assets::kStDokampl, assets::kStUmj}) assets::STMEM(n, true);
}

// The register refuses writing before the first opening balance and after the closing balance; so does the
// writer, whatever called it.
bool writing_allowed() {
    if (!module_flag(assets::kStBo)) {
        alert("Pierwsze BO nie zatwierdzone;Operacja niemożliwa do przeprowadzenia");
        return false;
    }
    const std::string rm = module_text(assets::kStRm);
    if (rm.size() >= 6 && rm.substr(4, 2) == "BZ") {
        alert("Utworzono Bilans Zamknięcia.;Proszę wykonać funkcję Zamknięcie roku");
        return false;
    }
    return true;
}

std::string fin_year() { return assets::BEGINFIN(module_text(assets::kStRm)).substr(0, 4); }

// The locks of one unit, released together; the document record the register holds is locked again.
class Locks {
  public:
    Locks(int documents, uint32_t document) : documents_(documents), document_(document) {}
    ~Locks() { release(); }
    // The document record the register goes on from (a new one, once appended).
    void set_document(uint32_t document) { document_ = document; }
    Locks(const Locks&) = delete;
    Locks& operator=(const Locks&) = delete;

    // The current record of the area, its lock kept with the others of the area. A wait that runs out asks
    // whether to try again, so that a typed document is not given up at the first conflict.
    bool record(int area) {
        dbf::AreaScope a(area);
        if (!tables::LOCKREC(true, false, true)) return false;
        records_.emplace_back(area, dbf::recno());
        return true;
    }
    bool file(int area) {
        dbf::AreaScope a(area);
        if (!tables::LOCKFILE()) return false;
        files_.push_back(area);
        return true;
    }
    void release() {
        for (auto& [area, rec] : records_) {
            dbf::AreaScope a(area);
            dbf::unlock_record(rec);
        }
        for (int area : files_) {
            dbf::AreaScope a(area);
            dbf::unlock();
        }
        records_.clear();
        files_.clear();
        if (document_) {
            dbf::AreaScope a(documents_);
            if (!dbf::is_locked(document_)) dbf::rlock(document_, true);
        }
    }

  private:
    int documents_;
    uint32_t document_;
    std::vector<std::pair<int, uint32_t>> records_;
    std::vector<int> files_;
};

// One journalled unit over the given areas; step() runs before each write.
class Unit {
  public:
    explicit Unit(std::vector<int> areas) : areas_(std::move(areas)) {}

    bool begin() {
        std::string error;
        journal_ = tables::WriteJournal::begin(tables::JournalFiles{areas_, {}}, &error);
        if (!journal_) alert("Nie można założyć dziennika zmian;" + error);
        return journal_ != nullptr;
    }
    tables::WriteJournal& journal() { return *journal_; }

    void step() {
        ++steps_;
        if (g_step_hook) g_step_hook(steps_);
    }

    // Stops the unit after the user, asked at a lock, chose not to try again: played back, with nothing more
    // said unless the playback could not be done.
    [[noreturn]] void decline() {
        declined_ = true;
        fail(tables::kSaveImpossible);
    }

    // Runs the writes; on any error the unit is played back and the user told. True when committed.
    bool run(const std::function<void()>& writes) {
        ErrorInfo failure;
        if (run_protected(
                [&] {
                    writes();
                    for (int area : areas_) {
                        step();
                        dbf::AreaScope a(area);
                        dbf::commit();
                    }
                    step();
                },
                &failure) &&
            journal_->commit())
            return true;
        tables::write_out_pending(areas_);
        // Ended by a unit nested in it, which told the user: the whole is played back already.
        const bool told = journal_->ended_inside();
        const bool restored = journal_->roll_back();
        for (int area : areas_) {
            dbf::AreaScope a(area);
            dbf::reread_after_playback();
        }
        if (told || (declined_ && restored)) return false;
        std::string what = failure.description.empty() ? "Nie udało się zapisać zmian na dysk" : failure.description;
        if (!failure.operation.empty()) what += ": " + failure.operation;
        if (!failure.filename.empty()) what += " (" + failure.filename + ")";
        alert("Operacja przerwana z powodu błędu:;" + what + ";" + tables::undone_text(restored));
        return false;
    }

  private:
    std::vector<int> areas_;
    std::unique_ptr<tables::WriteJournal> journal_;
    int steps_ = 0;
    bool declined_ = false;
};

// Where a record kind lives in this unit.
struct Place {
    int area = 0;
    uint32_t recno = 0;
};

struct Places {
    Place document, card, year, liquidation;
    const Place& of(Record r) const {
        switch (r) {
            case Record::Document: return document;
            case Record::Card: return card;
            case Record::Year: return year;
            case Record::Liquidation: return liquidation;
            case Record::Other:
                break;
        }
        return document;
    }
    // The place of a change: another document's in the documents' area.
    Place of(const FieldChange& c) const {
        return c.record == Record::Other ? Place{document.area, c.recno} : of(c.record);
    }
};

void apply_fields(Unit& unit, const Places& places, const std::vector<FieldChange>& changes) {
    for (const FieldChange& c : changes) {
        const Place p = places.of(c);
        unit.step();
        dbf::AreaScope a(p.area);
        dbf::go_to(p.recno);
        dbf::put(c.field, c.after);
    }
}

// Refuses changes of which a number does not fit its field (stored, it would read back as 0): the user is told
// which field, and nothing is written.
bool numbers_fit(const Places& places, const std::vector<FieldChange>& changes) {
    for (const FieldChange& c : changes) {
        if (!c.after.is_number()) continue;
        dbf::AreaScope a(places.of(c).area);
        const dbf::FieldDef f = dbf::field(dbf::field_pos(c.field));
        if (f.type != 'N' || text::str(c.after.num(), f.len, f.dec).find('*') == std::string::npos) continue;
        alert("Wartość " + text::format_fixed(c.after.num(), f.dec) + " nie mieści się w polu " + f.name + " zbioru " +
              dbf::alias() + ";Zmiany nie zostały zapisane.");
        return false;
    }
    return true;
}

// The tables whose rows follow the asset's number and group, with the texts of a renumbering and regrouping.
struct RowTable {
    const char* alias;
    int order;
    const char* renumbering;
    const char* renumber_failed;
    const char* regrouping;
    const char* regroup_failed;
};
const RowTable kRowTables[] = {
    {"UBEZP", kRowsByAsset, "Zmiana numeru inwentarzowego w tabeli ubezpieczeń. Proszę czekać.",
     "Numer inwentarzowy nie mógł być zmieniony;w danych o ubezpieczeniach", nullptr, nullptr},
    {"AMORT", kRowsByAsset, "Zmiana numeru inwentarzowego w tabeli amortyzacji. Proszę czekać.",
     "Numer inwentarzowy nie mógł być zmieniony;w tabeli amortyzacji", "Zmiana grupy w tabeli amortyzacji. Proszę czekać.",
     "Grupa nie mogła być zmieniona;w tabeli amortyzacji"},
    {"ROCZ", kYearsByAsset, "Zmiana numeru inwentarzowego w tabeli danych rocznych. Proszę czekać.",
     "Numer inwentarzowy nie mógł być zmieniony;w tabeli danych rocznych",
     "Zmiana grupy w tabeli danych rocznych. Proszę czekać.", "Grupa nie mogła być zmieniona;w tabeli danych rocznych"},
    {"DOKRUCH", kDocumentsByAsset, "Zmiana numeru inwentarzowego w tabeli dokumentów. Proszę czekać.",
     "Numer inwentarzowy nie mógł być zmieniony;w tabeli dokumentów", nullptr, nullptr},
};

// File locks on every table whose rows move; none is changed unless all are held.
bool lock_row_tables(Locks& locks, const RowMove& move) {
    const bool renumber = number_key(move.from) != number_key(move.to);
    for (const RowTable& t : kRowTables) {
        if (!renumber && !t.regrouping) continue;
        if (!locks.file(table_area(t.alias))) {
            alert(renumber ? t.renumber_failed : t.regroup_failed);
            return false;
        }
    }
    return true;
}

// The progress text of a long step on the bottom row.
void message_line(const char* text) {
    std::string line(text);
    line.resize(80, ' ');
    term::write_at(24, 0, line);
}

// The asset's rows given the new number and group; the records found first, then changed, so that a changed
// key does not move the walk.
void move_rows(Unit& unit, const RowMove& move) {
    const bool renumber = number_key(move.from) != number_key(move.to);
    for (const RowTable& t : kRowTables) {
        const bool regroup = !move.group.empty() && t.regrouping;
        if (!renumber && !regroup) continue;
        message_line(renumber ? t.renumbering : t.regrouping);
        assets::InArea in(table_area(t.alias));
        dbf::set_order(t.order);
        std::vector<uint32_t> rows;
        const std::string key = number_key(move.from);
        for (dbf::seek(Value(key)); !dbf::eof() && text_field("NRINW") == key; dbf::skip(1)) rows.push_back(dbf::recno());
        for (uint32_t rec : rows) {
            unit.step();
            dbf::go_to(rec);
            if (renumber) dbf::put("NRINW", Value(number_key(move.to)));
            if (regroup) dbf::put("GRUPA", Value(move.group));
        }
    }
    message_line("");
}

// Blanks and deletes the current record of an area.
void remove_record(Unit* unit, int area, uint32_t rec) {
    if (unit) unit->step();
    dbf::AreaScope a(area);
    dbf::go_to(rec);
    tables::CZYSCREK();
    dbf::delete_record();
}

// The asset's card and yearly row, locked; refused with the table named.
bool lock_card_and_year(Locks& locks, const std::string& nrinw, Places& places) {
    const int kst = table_area("KST"), rocz = table_area("ROCZ");
    {
        dbf::AreaScope a(kst);
        dbf::set_order(kCardsByNumber);
        if (blank(nrinw) || !dbf::seek(Value(number_key(nrinw)))) return startup::alert(kNoCard), false;
        places.card = {kst, dbf::recno()};
    }
    if (!locks.record(kst)) {
        alert("Kartoteka środka trwałego zajęta przez innego użytkownika;Dokument nie został zapisany");
        return false;
    }
    {
        dbf::AreaScope a(rocz);
        dbf::set_order(kYearsByAsset);
        if (!dbf::seek(Value(number_key(nrinw) + fin_year()))) return alert(kNoCard), false;
        places.year = {rocz, dbf::recno()};
    }
    if (!locks.record(rocz)) {
        alert("Dane roczne środka trwałego zajęte przez innego użytkownika;Dokument nie został zapisany");
        return false;
    }
    return true;
}

// The asset's liquidation document other than `self`, locked; false when it is there and cannot be locked.
bool lock_liquidation(Locks& locks, const std::string& nrinw, uint32_t self, Places& places) {
    const int dok = table_area("DOKRUCH");
    {
        assets::InArea in(dok);
        dbf::set_order(kDocumentsByAsset);
        const std::string key = number_key(nrinw);
        for (dbf::seek(Value(key)); !dbf::eof() && text_field("NRINW") == key; dbf::skip(1)) {
            if (dbf::recno() != self && text_field("KLASA") == "RO") {
                places.liquidation = {dok, dbf::recno()};
                break;
            }
        }
    }
    if (!places.liquidation.area) return true;
    dbf::AreaScope a(dok);
    dbf::go_to(places.liquidation.recno);
    if (locks.record(dok)) return true;
    alert("Dokument likwidacji zajęty przez innego użytkownika;Dokument nie został zapisany");
    return false;
}

Fields read_at(const Place& p) {
    dbf::AreaScope a(p.area);
    dbf::go_to(p.recno);
    return read_record();
}

// The asset's documents dated in the financial year other than `self`: those a document's save or deletion
// replays in date order.
std::vector<StoredDocument> documents_of_year(int dok, const std::string& nrinw, uint32_t self) {
    std::vector<StoredDocument> out;
    const std::string start = assets::BEGINFIN(module_text(assets::kStRm));
    assets::InArea in(dok);
    dbf::set_order(kDocumentsByAsset);
    const std::string key = number_key(nrinw);
    for (dbf::seek(Value(key)); !dbf::eof() && text_field("NRINW") == key; dbf::skip(1))
        if (dbf::recno() != self && assets::DTORM(dbf::get("DATADOK").date_or()) >= start)
            out.push_back({dbf::recno(), read_record()});
    return out;
}

// The other documents whose fields change, locked; refused with the document named.
bool lock_other_documents(Locks& locks, const Places& places, const std::vector<FieldChange>& changes) {
    for (const FieldChange& c : changes) {
        if (c.record != Record::Other || c.recno == places.liquidation.recno) continue;
        dbf::AreaScope a(places.document.area);
        dbf::go_to(c.recno);
        if (dbf::is_locked(c.recno)) continue;
        const std::string document = std::string(text::rtrim(text_field("TYPDOK"))) + " " +
                                     std::string(text::alltrim(text_field("NRDOK")));
        if (locks.record(places.document.area)) continue;
        alert("Dokument " + document + " zajęty przez innego użytkownika;Dokument nie został zapisany");
        return false;
    }
    return true;
}

// The fields of a blank record of an area: what a new document starts from.
Fields blank_record(int area) {
    dbf::AreaScope a(area);
    const uint32_t at = dbf::recno();
    dbf::go_to(0);
    Fields blank = read_record();
    dbf::go_to(at);
    return blank;
}

// A new document's record, appended (a deleted one is never reused) and locked beside the area's other locks:
// the documents' record numbers follow the order they were saved in, which is the order of the documents of
// one day for the replay of the card's data, the plan and the close.
uint32_t append_document(Unit& unit, int area, const char* refused) {
    unit.step();
    dbf::select(area);
    if (!tables::ADDREC(false, true)) fail(refused);
    return dbf::recno();
}

// The document type of a code, read from TYPYDOK: its class and posting symbol.
std::pair<std::string, std::string> type_of(const std::string& code) {
    const int area = table_area("TYPYDOK");
    if (!area) return {};
    assets::InArea in(area);
    dbf::set_order(assets::kTypesByCode);
    if (!dbf::seek(Value(code))) return {};
    return {text_field("KLASA"), text_field("SYMBOP")};
}

// The plan tables of the financial year while documents keep the plan (the option on and the year's plan
// generated): opened before the unit, which takes them in, so that the document and its plan update happen
// together or not at all; closed again, or their rows unlocked, once the unit has ended.
class PlanTables {
  public:
    PlanTables() = default;
    PlanTables(const PlanTables&) = delete;
    PlanTables& operator=(const PlanTables&) = delete;
    // Adds the plan tables to the unit's areas; false when the plan is kept and its tables cannot be opened.
    bool open(std::vector<int>& areas) {
        if (!module_flag(assets::kStDokampl)) return true;
        const bool headers_open = dbf::area_of("PLAM") != 0, entries_open = dbf::area_of("PLAP") != 0;
        const Value ready = call_by_name("PLAN_FOR_DOCUMENT");
        opened_[0] = !headers_open && dbf::area_of("PLAM");
        opened_[1] = !entries_open && dbf::area_of("PLAP");
        if (ready.is_nil()) return true;
        if (!ready.logical_or(false)) {
            alert("Plan amortyzacji niedostępny;Dokument nie został zapisany");
            return false;
        }
        kept_ = true;
        areas.push_back(dbf::area_of("PLAM"));
        areas.push_back(dbf::area_of("PLAP"));
        return true;
    }
    bool kept() const { return kept_; }
    ~PlanTables() {
        const char* const aliases[] = {"PLAM", "PLAP"};
        for (int i = 0; i < 2; ++i) {
            const int area = dbf::area_of(aliases[i]);
            if (!area) continue;
            if (opened_[i]) {
                tables::KORACLOSE(i ? kPlanEntries : kPlanHeaders);
            } else if (kept_) {
                dbf::AreaScope a(area);
                dbf::unlock();
            }
        }
    }

  private:
    static constexpr int kPlanHeaders = 100, kPlanEntries = 101;
    bool opened_[2] = {false, false};
    bool kept_ = false;
};

// Tells the plan inside the document's unit; a plan that cannot take the change stops the unit.
void tell_plan(const Value& plan, const std::string& klasa, const std::string& previous_number) {
    if (plan.is_nil()) return;
    const bool delta = klasa != "PR";
    const Value ok = call_by_name("PLANAMORT", plan, Value(klasa == "RO"), Value(klasa == "PR"), Value(klasa == "ZD"),
                                  Value(previous_number), Value(delta));
    if (!ok.logical_or(false)) fail(kPlanStopped);
}

// The document's entry taken out of the plan inside the unit (a deletion, or a data change saved again).
void remove_from_plan(const std::string& type, const std::string& number, bool liquidation, const Value& previous) {
    if (!call_by_name("USUNDOKZPLANU", Value(type), Value(number), Value(liquidation), previous).logical_or(false))
        fail(kPlanStopped);
}

// The date rules checked again under the locks.
bool date_allowed(const Date& date, const std::string& klasa, const std::string& nrinw, const std::string& mode) {
    return assets::SPRDATADOK(date, klasa, nrinw, mode);
}

// Stops the unit when the append lock is not held: without a word more when the user, asked, chose not to try
// again.
void given_up_unless(Unit& unit, const tables::AppendHold& hold) {
    if (hold.declined()) unit.decline();
    if (!hold.held()) fail(tables::kSaveImpossible);
}

// The caller's write that belongs to the document's unit, in its own area.
void write_along(Unit& unit, const WrittenAlong& along, const std::string& nrinw) {
    if (!along.area || !along.write) return;
    unit.step();
    dbf::AreaScope a(along.area);
    along.write(nrinw);
    dbf::commit();
}

// A new receipt: one document and one card per copy, each appended inside the unit; the last document is left
// current and locked for the register. True when written.
bool write_receipt(Value& buffer, int dok, const WrittenAlong& along) {
    AssetCard card = AssetCard::from_value(buffer);
    const std::string type = card.document[0].text_or();
    const auto [klasa, symbop] = type_of(type);
    (void)symbop;
    int copies = static_cast<int>(card.document[3].num_or(1));
    if (copies < 1) copies = 1;
    const int kst = table_area("KST"), rocz = table_area("ROCZ");
    const startup::AreaState caller = startup::SAREA();
    dbf::select(kst);
    const startup::AreaState card_at = startup::SAREA();
    startup::RAREA(caller);

    std::vector<int> areas = {dok, kst, rocz};
    if (along.area) areas.push_back(along.area);
    PlanTables plan_tables;
    if (!plan_tables.open(areas)) return false;
    Unit unit(areas);
    if (!unit.begin()) return false;
    std::vector<Value> plans;
    bool plan_declined = false;
    std::vector<std::string> renumbered;
    uint32_t current = 0;
    const bool written = unit.run([&] {
        for (int i = 1; i <= copies; ++i) {
            // Numbers are checked and stored by one station at a time.
            const tables::AppendHold documents(dok, true);
            given_up_unless(unit, documents);
            const tables::AppendHold cards(kst, true);
            given_up_unless(unit, cards);
            dbf::select(dok);
            if (i == 1) {
                std::string nrdok = card.document[1].text_or();
                for (std::string message : {assets::keep_document_number_free(nrdok, type, 0),
                                            assets::keep_inventory_number_free(card.nrinw)})
                    if (!message.empty()) renumbered.push_back(message);
                card.document[1] = Value(nrdok);
            } else {
                card.document[1] = Value(assets::NOWYNRDOK(type));
                card.nrinw = assets::NOWYNRINW();
                unit.step();
                dbf::go_to(current);
                dbf::commit();
                dbf::unlock_record(current);
            }
            current = append_document(unit, dok, "Nie można dopisać dokumentu");
            unit.step();
            const std::vector<std::pair<const char*, Value>> fields = {
                {"KLASA", Value(klasa)}, {"TYPDOK", Value(type)}, {"NRDOK", card.document[1]},
                {"DATADOK", card.document[2]}, {"OPIS", Value(card.document[4].text_or())},
                {"NRINW", Value(card.nrinw)}, {"DATAN", Value(card.datan)}, {"DATA", Value(card.datap)},
                {"GRUPA", Value(card.grupa)}, {"DZIAL", Value(card.dzial)}, {"OSOBA", Value(card.osoba)},
                {"STAN", Value(card.stan)}, {"RODZAMK", Value(card.rodzamk)}, {"RODZAMP", Value(card.rodzamp)},
                {"WARTOSCK", assets::money(card.w_bok)}, {"WARTOSCP", assets::money(card.w_bop)},
                {"STAWKAK", Value::number(card.stawkak, 2)}, {"STAWKAP", Value::number(card.stawkap, 2)},
                {"WSPOLCZK", Value::number(card.wspolczk, 2)}, {"WSPOLCZP", Value::number(card.wspolczp, 2)}};
            for (const auto& [name, value] : fields) dbf::put(name, value);
            // The plan's description of the new asset.
            Value plan = Value::make_array(27);
            const std::vector<std::pair<size_t, Value>> slots = {
                {1, Value(card.nrinw)}, {2, Value(card.nazwa)}, {3, Value(card.datap)}, {4, Value(Date())},
                {5, Value(card.grupa)}, {6, Value(card.dzial)}, {7, Value(card.osoba)}, {8, Value(card.stan)},
                {9, card.document[2]}, {10, Value(card.datap)}, {11, Value(plan_period(card.datap, false))},
                {12, Value(plan_period(card.datap, false))}, {13, Value(card.sezonam)}, {14, Value(card.sezon)},
                {15, Value(card.rodzamk)}, {16, Value(card.rodzamp)}, {17, Value::number(card.stawkak, 2)},
                {18, Value::number(card.stawkap, 2)}, {19, Value::number(card.wspolczk, 2)},
                {20, Value::number(card.wspolczp, 2)}, {21, assets::money(card.w_bok)},
                {22, assets::money(card.w_bop)}, {23, assets::money(0)}, {24, assets::money(0)},
                {25, Value(type)}, {26, card.document[1]}};
            for (const auto& [n, v] : slots) plan.at(n) = v;
            plan.at(27) = Value(plan_description(type, card.document[1].text_or(), card.document[4].text_or()));
            plans.push_back(plan);
            // The card, written as a new card from a receipt.
            unit.step();
            dbf::select(kst);
            if (!tables::ADDRECALL(false, true)) fail("Nie można dopisać karty środka trwałego");
            AssetCard copy = card;
            copy.w_bok = card.w_bok;
            copy.w_bop = card.w_bop;
            if (!assets::write_card("D", copy, 0, true)) fail("Nie można zapisać karty środka trwałego");
            dbf::select(kst);
            dbf::unlock_record(dbf::recno());
            dbf::select(dok);
            dbf::commit();
        }
        write_along(unit, along, card.nrinw);
        // The new assets into the plan, once no append lock is held any more (the plan may ask about an asset
        // it holds already: left as it is, the receipt is saved all the same and the user told).
        if (plan_tables.kept()) {
            for (const Value& plan : plans) {
                unit.step();
                const Value done = call_by_name("PLANAMORT", plan);
                if (done.is_nil()) plan_declined = true;
                else if (!done.logical_or(false)) fail(kPlanStopped);
            }
        }
        dbf::select(dok);
        dbf::go_to(current);
    });
    startup::RAREA(card_at);
    startup::RAREA(caller);
    if (!written) return false;
    for (const std::string& message : renumbered) alert(message);
    if (plan_declined) alert(kPlanFailed);
    dbf::select(dok);
    dbf::go_to(current);
    if (!dbf::is_locked(current)) dbf::rlock(current, true);
    buffer = card.to_value();
    return true;
}

}  // namespace

void set_write_step_hook(std::function<void(int)> hook) { g_step_hook = std::move(hook); }

namespace {

// Saves a document: a stored one (the current DOKRUCH record, locked by the register) or a new one, appended
// inside the unit that fills it, after every lock is held and every question asked; true when written.
bool save_document(Value& buffer, bool is_new, const WrittenAlong& along = {}) {
    const int dok = table_area("DOKRUCH");
    if (!dok) return false;
    const startup::AreaState caller = startup::SAREA();
    dbf::select(dok);
    uint32_t self = is_new ? 0 : dbf::recno();
    if (!tables::recover_before_unit(std::filesystem::path(dbf::table_path()).parent_path())) {
        startup::RAREA(caller);
        return false;
    }
    // A document typed in a period another station has closed meanwhile is not saved unseen.
    if (assets::notice_other_stations(kPeriodMoved).period_was) {
        startup::RAREA(caller);
        return false;
    }
    reload_parameters();
    AssetCard b = AssetCard::from_value(buffer);
    const std::string type = is_new ? b.document[0].text_or() : text_field("TYPDOK");
    auto [type_class, symbop] = type_of(type);
    const std::string klasa = is_new ? type_class : text_field("KLASA");
    if (!writing_allowed()) {
        startup::RAREA(caller);
        return false;
    }
    if (is_new && klasa == "PR") {
        const bool written = date_allowed(b.document[2].date_or(), klasa, b.nrinw, "D") &&
                             assets::open_period_date(b.datap, "Data przyjęcia") && write_receipt(buffer, dok, along);
        const uint32_t last = dbf::recno();
        startup::RAREA(caller);
        if (written) {
            dbf::AreaScope a(dok);
            dbf::go_to(last);
        }
        return written;
    }

    const int kst = table_area("KST");
    startup::AreaState card_at;
    {
        dbf::AreaScope a(kst);
        card_at = startup::SAREA();
    }
    // Back where the caller was, the document area on the document (a new one once written).
    auto finish = [&](bool written) {
        startup::RAREA(card_at);
        startup::RAREA(caller);
        if (self) {
            dbf::AreaScope a(dok);
            dbf::go_to(self);
        }
        return written;
    };

    const std::string nrinw = is_new ? (klasa == "ZD" ? b.document[5].text_or() : b.nrinw) : text_field("NRINW");
    Places places;
    places.document = {dok, self};
    DocumentChanges changes;
    std::string renumbered;
    {
        Locks locks(dok, self);
        if (!lock_card_and_year(locks, nrinw, places) || !lock_liquidation(locks, nrinw, self, places))
            return finish(false);
        // Read again under the locks and check what may have changed since the form.
        dbf::select(dok);
        if (!is_new) {
            dbf::go_to(self);
            if (!blank(text_field("RRRRMM"))) {
                alert("Dokument zatwierdzony;Aktualizacja niemożliwa");
                return finish(false);
            }
        }
        if (is_new && !assets::SPRTYPDOK(type, klasa, nrinw, true)) return finish(false);
        const Date date = b.document[2].date_or();
        if (!date_allowed(date, klasa, nrinw, is_new ? "D" : "A")) return finish(false);
        if (klasa == "RO" && !assets::liquidation_date_allowed(b.datal, nrinw, self)) return finish(false);
        if (klasa == "PR" && !assets::open_period_date(b.datap, "Data przyjęcia")) return finish(false);

        DocumentState state;
        state.klasa = klasa;
        state.is_new = is_new;
        state.document = is_new ? blank_record(dok) : read_at(places.document);
        state.recno = self;
        state.others = documents_of_year(dok, nrinw, self);
        state.card = read_at(places.card);
        state.year = read_at(places.year);
        if (places.liquidation.area) state.liquidation = read_at(places.liquidation);
        {
            dbf::AreaScope a(places.year.area);
            dbf::go_to(places.year.recno);
            state.gross_book = assets::cents_of(assets::F_WBRUTTOK());
            state.gross_tax = assets::cents_of(assets::F_WBRUTTOP());
            state.depreciation_book = assets::cents_of(assets::F_UMAKTK());
            state.depreciation_tax = assets::cents_of(assets::F_UMAKTP());
        }
        state.symbop = symbop;
        state.userid = startup::USER_STR();
        state.book_at_month_start = module_text(assets::kStUmj) == "B";
        // Every road that saves a correction comes here: checked on the values as they are under the locks.
        if (const std::string refused = depreciation_refusal(state, b); !refused.empty()) {
            alert(refused);
            return finish(false);
        }
        changes = save_changes(state, b);
        if (!numbers_fit(places, changes.fields)) return finish(false);
        if (!lock_other_documents(locks, places, changes.fields)) return finish(false);
        if (changes.rows && !lock_row_tables(locks, *changes.rows)) return finish(false);

        // A new document's number is checked and stored by one station at a time; the append lock is taken
        // last, once nothing more is asked.
        std::optional<tables::AppendHold> numbers;
        if (is_new) {
            numbers.emplace(dok, true);
            if (!numbers->held()) {
                if (!numbers->declined()) alert(tables::kSaveImpossible);
                return finish(false);
            }
            dbf::select(dok);
            std::string nrdok = b.document[1].text_or();
            renumbered = assets::keep_document_number_free(nrdok, type, 0);
            if (!renumbered.empty()) {
                b.document[1] = Value(nrdok);
                changes = save_changes(state, b);
            }
        }

        std::vector<int> areas = {dok, kst, places.year.area};
        if (changes.rows) areas.insert(areas.end(), {table_area("UBEZP"), table_area("AMORT")});
        if (along.area) areas.push_back(along.area);
        PlanTables plan;
        if (!plan.open(areas)) return finish(false);
        Unit unit(areas);
        if (!unit.begin()) return finish(false);
        if (!unit.run([&] {
                if (is_new) {
                    places.document.recno = append_document(unit, dok, "Nie można dopisać dokumentu");
                    self = places.document.recno;
                    locks.set_document(self);
                }
                apply_fields(unit, places, changes.fields);
                if (changes.rows) move_rows(unit, *changes.rows);
                write_along(unit, along, nrinw);
                if (!plan.kept()) return;
                unit.step();
                dbf::select(dok);
                dbf::go_to(self);
                if (klasa == "ZD" && !is_new)
                    remove_from_plan(type, text_field("NRDOK"), false, Value(text_field("NRINWP")));
                tell_plan(changes.plan, klasa, text_field("NRINWP"));
            })) {
            self = is_new ? 0 : self;
            locks.set_document(self);
            return finish(false);
        }
    }
    if (!renumbered.empty()) {
        alert(renumbered);
        buffer = b.to_value();
    }
    return finish(true);
}

}  // namespace

void RP_DOK(const std::string& mode, Value& buffer) { save_document(buffer, mode == "D"); }

bool add_document(Value& buffer, const WrittenAlong& along) { return save_document(buffer, true, along); }

bool KAS_DOK() {
    const int dok = table_area("DOKRUCH");
    if (!dok) return false;
    const startup::AreaState caller = startup::SAREA();
    dbf::select(dok);
    const uint32_t self = dbf::recno();
    const bool recovered =
        tables::recover_before_unit(std::filesystem::path(dbf::table_path()).parent_path());
    assets::notice_other_stations();  // told; a deletion does not depend on the period
    reload_parameters();
    auto done = [&](bool result) {
        startup::RAREA(caller);
        dbf::select(dok);
        dbf::go_to(self);
        startup::RAREA(caller);
        return result;
    };
    if (!recovered) return done(false);
    if (!writing_allowed()) return done(false);
    if (!dbf::is_locked(self) && !tables::LOCKREC(true, true, true)) return done(false);
    dbf::go_to(self);  // read again under the lock
    if (!blank(text_field("RRRRMM"))) {
        alert("Dokument zatwierdzony;Skasowanie niemożliwe");
        return done(false);
    }
    const std::string klasa = text_field("KLASA"), nrinw = text_field("NRINW");
    const std::string type = text_field("TYPDOK"), number = text_field("NRDOK");
    const std::string previous_number = text_field("NRINWP");
    const int kst = table_area("KST");
    Places places;
    places.document = {dok, self};
    bool asset_removed = false;
    uint32_t next_card = 0;
    {
        Locks locks(dok, self);
        std::vector<int> areas = {dok};
        std::function<void(Unit&)> writes;
        if (blank(klasa)) {
            writes = [](Unit&) {};
        } else if (klasa == "PR") {
            // The asset goes with its receipt, unless other documents follow it.
            {
                assets::InArea in(dok);
                dbf::set_order(kDocumentsByAsset);
                const std::string key = number_key(nrinw);
                for (dbf::seek(Value(key)); !dbf::eof() && text_field("NRINW") == key; dbf::skip(1)) {
                    if (dbf::recno() != self) {
                        alert("Nie można skasować dokumentu przyjęcia;Są jeszcze inne dokumenty dla tego środka trwałego");
                        return done(false);
                    }
                }
            }
            {
                dbf::AreaScope a(kst);
                dbf::set_order(kCardsByNumber);
                if (dbf::seek(Value(number_key(nrinw)))) places.card = {kst, dbf::recno()};
            }
            if (places.card.area && !locks.record(kst)) {
                alert("Kartoteka środka trwałego zajęta przez innego użytkownika;Dokument przyjęcia nie zostanie skasowany.");
                return done(false);
            }
            struct Rows {
                const char* alias;
                const char* text;
                const char* failed;
            };
            static const Rows kRows[] = {
                {"UBEZP", "Kasowanie danych z tabeli ubezpieczeń. Proszę czekać.",
                 "Nie udało się skasować informacji o ubezpieczeniach.;Dokument przyjęcia nie zostanie skasowany.;"
                 "Proszę spróbować jeszcze raz"},
                {"AMORT", "Kasowanie odpisów amortyzacyjnych. Proszę czekać.",
                 "Nie udało się skasować odpisów amortyzacyjnych.;Dokument przyjęcia nie zostanie skasowany.;"
                 "Proszę spróbować jeszcze raz"},
                {"ROCZ", "Kasowanie danych rocznych. Proszę czekać.",
                 "Nie udało się skasować danych rocznych.;Dokument przyjęcia nie zostanie skasowany.;"
                 "Proszę spróbować jeszcze raz"}};
            auto rows = std::make_shared<std::vector<std::pair<int, uint32_t>>>();
            for (const Rows& r : kRows) {
                const int area = table_area(r.alias);
                if (!locks.file(area)) {
                    alert(r.failed);
                    return done(false);
                }
                areas.push_back(area);
                assets::InArea in(area);
                dbf::set_order(kRowsByAsset);
                const std::string key = number_key(nrinw);
                for (dbf::seek(Value(key)); !dbf::eof() && text_field("NRINW") == key; dbf::skip(1))
                    rows->emplace_back(area, dbf::recno());
            }
            if (places.card.area) {
                areas.push_back(kst);
                dbf::AreaScope a(kst);
                dbf::go_to(places.card.recno);
                const std::string flag = text_field("ARCHIWUM");
                dbf::skip(1);
                if (dbf::eof() || text_field("ARCHIWUM") != " ") {
                    dbf::go_to(places.card.recno);
                    dbf::skip(-1);
                }
                next_card = dbf::bof() || dbf::eof() || dbf::recno() == places.card.recno ? 0 : dbf::recno();
                (void)flag;
            }
            const Place card = places.card;
            writes = [rows, card](Unit& unit) {
                for (const auto& [area, rec] : *rows) remove_record(&unit, area, rec);
                if (card.area) remove_record(&unit, card.area, card.recno);
            };
            asset_removed = true;
        } else {
            if (!lock_card_and_year(locks, nrinw, places) || !lock_liquidation(locks, nrinw, self, places))
                return done(false);
            DocumentState state;
            state.klasa = klasa;
            state.document = read_at(places.document);
            state.recno = self;
            state.others = documents_of_year(dok, nrinw, self);
            state.card = read_at(places.card);
            state.year = read_at(places.year);
            if (places.liquidation.area) state.liquidation = read_at(places.liquidation);
            auto changes = std::make_shared<DocumentChanges>(delete_changes(state));
            if (!numbers_fit(places, changes->fields)) return done(false);
            if (!lock_other_documents(locks, places, changes->fields)) return done(false);
            if (changes->rows && !lock_row_tables(locks, *changes->rows)) return done(false);
            areas.insert(areas.end(), {kst, places.year.area});
            if (changes->rows) areas.insert(areas.end(), {table_area("UBEZP"), table_area("AMORT")});
            writes = [changes, places](Unit& unit) {
                apply_fields(unit, places, changes->fields);
                if (changes->rows) move_rows(unit, *changes->rows);
            };
        }
        PlanTables plan;
        const bool planned = !blank(klasa) && !blank(type) && !blank(number);
        if (planned && !plan.open(areas)) return done(false);
        Unit unit(areas);
        if (!unit.begin()) return done(false);
        if (!unit.run([&] {
                writes(unit);
                remove_record(&unit, dok, self);
                if (plan.kept()) {
                    unit.step();
                    remove_from_plan(type, number, klasa == "RO", klasa == "ZD" ? Value(previous_number) : Value());
                }
            }))
            return done(false);
    }
    if (asset_removed) {
        dbf::AreaScope a(kst);
        if (next_card) dbf::go_to(next_card);
        else dbf::go_bottom();
    }
    return done(true);
}

}  // namespace vk::documents
