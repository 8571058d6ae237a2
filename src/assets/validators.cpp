/*
 * Field validators of the fixed-asset module, each checking an entered value against the module
 * parameters and the open processing period. A refused value is reported through refuse, whose
 * result the validator returns. Document dates are also checked against the asset's other
 * documents in DOKRUCH, walked by asset and date, so that a receipt (PR) stays first and a
 * liquidation (RO) last. The closed-period tests are shared with parameter and season edits, and
 * the validators are registered by name for the screens.
 */
#include "assets/validators.h"

#include <cstdio>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/module_params.h"
#include "platform/calls/adapt.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "screen/get_field.h"

namespace vk::assets {

namespace {

// Number of the module parameter holding the year work with the system began.
constexpr int kStartYear = 2;  // ST_ROK

constexpr const char* kRequired = "Pole musi być wypełnione";
constexpr const char* kYearTooEarly = "Rok nie może być mniejszy;od początku pracy z systemem.";

// The latest period a date of a card or document may fall in: the end of the write-off period of ST_RM.
std::string latest_period() { return MAXRM(current_period()); }

// Four digits with leading zeros so it can be compared as text with periods "YYYYMM"; for example
// 2015 gives "2015".
std::string start_year() {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", static_cast<int>(module_param(kStartYear).num_or(0)) % 10000);
    return buf;
}

// The name of a document type from TYPYDOK (trimmed; empty when the type is not there). The table's order
// and record are put back.
std::string type_name(const std::string& type) {
    const int area = dbf::area_of("TYPYDOK");
    if (!area) return {};
    InArea in(area);
    dbf::set_order(kTypesByCode);
    if (!dbf::seek(Value(type))) return {};
    return std::string(text::alltrim(dbf::get("NAZWA").text_or()));
}

// The current document as messages name it: type, its name and ";z dnia " date.
std::string this_document() {
    const std::string type = dbf::get("TYPDOK").text_or();
    return type + " " + type_name(type) + ";z dnia " + text::dtoc(dbf::get("DATADOK").date_or());
}

// The asset's documents in date order (records of one date by record number), from its first one dated on or
// after `from`; the record being updated (0: none) is passed over. fn returns false to stop.
template <class Fn>
void documents_from(const std::string& nrinw, Date from, uint32_t updated, Fn&& fn) {
    // Soft seek: the walk starts at the first key at or after asset+date, which is the asset's
    // first document when `from` is empty. The caller must already have DOKRUCH selected and
    // ordered by asset; the loop ends at the first record of another asset.
    dbf::seek(Value(nrinw + (from.empty() ? std::string() : from.dtos())), true);
    for (; !dbf::eof() && dbf::get("NRINW").text_or() == nrinw; dbf::skip(1)) {
        if (dbf::recno() == updated) continue;
        if (!fn()) break;
    }
}

Date document_date() { return dbf::get("DATADOK").date_or(); }
std::string document_class() { return dbf::get("KLASA").text_or(); }

}  // namespace

// An empty date is accepted. Periods are compared as text, and the refusal names the first day of
// the earliest open period.
bool open_period_date(Date date, std::string_view what) {
    // Before the first opening balance nothing is closed: the cards of the balance carry their own dates.
    if (date.empty() || !module_flag(kStBo)) return true;
    const std::string first = MINRM(current_period());
    if (DTORM(date) >= first) return true;
    return refuse(std::string(what) + " z zamkniętego okresu;Najwcześniejsza możliwa data: " +
                  text::dtoc(month_first_day(first)));
}

namespace {

// Whether a period before the open write-off period is closed in the parameters `p`: of the financial year
// being processed, or of any year since the start of work.
bool periods_closed(const ModuleParameterSet& p, bool of_the_year) {
    // The set is indexed from 0, while parameter numbers start at 1.
    auto at = [&p](int n) { return p[static_cast<size_t>(n - 1)]; };
    if (!at(kStBo).logical_or(false)) return false;
    const std::string rm = at(kStRm).text_or(), f = at(kStMcfin).text_or();
    // A period ending in "BZ" always counts as closed.
    if (rm.ends_with("BZ")) return true;
    if (rm.size() != 6) return false;  // no processing period yet
    std::string first = begin_fin(rm, f);
    if (!of_the_year) {
        // For example, ST_ROK 2015 with ST_MCFIN "01" gives "201501". Anything closed since that
        // period counts.
        std::string year = std::to_string(static_cast<long>(at(kStRok).num_or(0)));
        first = std::string(year.size() < 4 ? 4 - year.size() : 0, '0') + year + f;
    }
    // Something is closed when the earliest open period for the write-off setting lies strictly
    // after the first period checked.
    return min_rm(rm, f, at(kStCzodpis).text_or()) > first;
}

}  // namespace

bool year_period_closed() {
    ModuleParameterSet p;
    // Only the five slots periods_closed reads are filled: two come from stored parameters and
    // three from the current-period helpers.
    for (int n : {kStBo, kStRok}) p[static_cast<size_t>(n - 1)] = STMEM(n);
    p[kStRm - 1] = Value(current_period());
    p[kStMcfin - 1] = Value(financial_year_start());
    p[kStCzodpis - 1] = Value(write_off_period());
    return periods_closed(p, true);
}

// Returns the message that forbids changing parameter n, or empty when it may change. For ST_UMJ
// the check reaches back to the start of work; for ST_SPLODPIS it covers only the current
// financial year.
std::string parameter_fixed(int n, const ModuleParameterSet& p) {
    if (n == kStUmj && periods_closed(p, false))
        return "Zamknięto okres przetwarzania;Zmiana terminu umorzenia jednorazowego niemożliwa";
    if (n == kStSplodpis && periods_closed(p, true))
        return "Zamknięto okres bieżącego roku obrotowego;Zmiana sposobu liczenia odpisów niemożliwa";
    return {};
}

const char* const kSeasonFixed =
    "Zamknięto okres bieżącego roku obrotowego;Zmiana sezonowości środka trwałego niemożliwa";

bool season_change_allowed(Date received) {
    if (!year_period_closed()) return true;
    const std::string rm = current_period();
    // Even in a closed year the change passes for an asset received in an open period, unless the
    // period ends in "BZ".
    if (!rm.ends_with("BZ") && !received.empty() && DTORM(received) >= MINRM(rm)) return true;
    return refuse(kSeasonFixed);
}

// A field bound to a get is judged by its chosen slot rather than by its own value.
bool NOTEMPTY(const Value& field) {
    const screen::GetRef g = screen::get_of(field);
    const Value v = g ? g->slot(screen::cargo::kChosen) : field;
    return !v.empty() || refuse(kRequired);
}

// Both checks run, so both messages can appear. For example, with start "2015" and month "01",
// "201412" is refused as too early and "201513" for its month.
bool SPRRRRRMM(std::string_view rm) {
    if (text::alltrim(rm).empty()) return true;
    bool valid = true;
    if (rm < start_year() + financial_year_start()) valid = refuse(kYearTooEarly);
    const std::string_view month = rm.size() >= 2 ? rm.substr(rm.size() - 2) : rm;
    if (!(month > "00" && month < "13")) valid = refuse("Niepoprawny numer miesiąca.");
    return valid;
}

bool SPRROK(std::string_view year) {
    if (text::alltrim(year).empty()) return true;
    return text::val(year) >= module_param(kStartYear).num_or(0) || refuse(kYearTooEarly);
}

// Checked in order: required, not after the latest period, open period, then strictly before
// liquidation. A receipt on the liquidation day is refused.
bool SPRDATAP(Date receipt, Date liquidation) {
    if (receipt.empty()) return refuse(kRequired);
    if (DTORM(receipt) > latest_period())
        return refuse("Data przyjęcia większa;od aktualnego roku i miesiąca przetwarzania!");
    if (!open_period_date(receipt, "Data przyjęcia")) return false;
    if (!liquidation.empty() && receipt >= liquidation)
        return refuse("Data przyjęcia równa lub większa od daty likwidacji!");
    return true;
}

bool SPRDATAL(Date liquidation, Date receipt) {
    if (liquidation.empty()) return refuse(kRequired);
    if (DTORM(liquidation) > latest_period())
        return refuse("Data likwidacji większa;od aktualnego roku i miesiąca przetwarzania!");
    if (!open_period_date(liquidation, "Data likwidacji")) return false;
    // An equal date is refused here too, mirroring SPRDATAP.
    if (liquidation <= receipt) return refuse("Data likwidacji równa lub mniejsza od daty przyjęcia!");
    return true;
}

bool SPRDATADOK(Date date, std::string_view klasa, std::string_view nrinw_text, std::string_view mode) {
    if (date.empty()) return refuse(kRequired);
    if (DTORM(date) > latest_period())
        return refuse("Data dokumentu większa;od aktualnego roku i miesiąca przetwarzania!");
    // A date before the financial year would land in another year's row.
    if (DTORM(date) < BEGINFIN(current_period()))
        return refuse("Data dokumentu mniejsza;od początku roku obrotowego!");
    if (!open_period_date(date, "Data dokumentu")) return false;
    const int area = table_area("DOKRUCH");
    // Without DOKRUCH open, only the date checks apply.
    if (!area) return true;
    // In mode "A" the current record is the one being edited. Its record number keeps it out of
    // the walk and breaks same-day ties by storage order.
    const bool updating = mode == "A";
    const std::string nrinw = number_key(nrinw_text);
    std::vector<std::string> refusals;
    {
        InArea in(area);
        const uint32_t updated = updating ? in.record() : 0;
        dbf::set_order(kDocumentsByAsset);
        // Another document before this one: dated earlier, or (when updating) on the same day and stored earlier.
        auto before = [&] {
            const Date d = document_date();
            return d < date || (updating && d == date && dbf::recno() < updated);
        };
        auto after = [&] {
            const Date d = document_date();
            return d > date || (updating && d == date && dbf::recno() > updated);
        };
        // A liquidation must be the last document: it is refused if the first document from its
        // date on is later. A same-day one counts as later only when updating and it is stored
        // after.
        if (klasa == "RO") {
            // Only the asset's first document from the date on is examined.
            documents_from(nrinw, date, updated, [&] {
                if (after()) refusals.push_back("Dokument rozchodowy powstał wcześniej niż dokument:;" + this_document());
                return false;
            });
        } else if (klasa != "PR") {
            documents_from(nrinw, {}, updated, [&] {
                if (document_class() == "PR" && after())
                    refusals.push_back("Dokument powstał wcześniej niż dokument przyjęcia:;" + this_document());
                return false;
            });
            documents_from(nrinw, {}, updated, [&] {
                if (document_class() != "RO") return true;
                if (before()) refusals.push_back("Dokument powstał później niż dokument likwidacji:;" + this_document());
                return false;
            });
        } else if (updating) {
            documents_from(nrinw, {}, updated, [&] {
                if (before()) refusals.push_back("Dokument przyjęcia powstał później niż dokument:;" + this_document());
                return false;
            });
        }
    }
    // The messages are shown only after the scope has put DOKRUCH back.
    for (const std::string& message : refusals) refuse(message);
    return refusals.empty();
}

// Refused when any of the asset's documents is dated after the liquidation. The walk starts at the
// liquidation date and passes over same-day documents.
bool liquidation_date_allowed(Date liquidation, std::string_view nrinw, uint32_t updated) {
    if (!liquidation.empty() && DTORM(liquidation) < BEGINFIN(current_period()))
        return refuse("Data likwidacji mniejsza;od początku roku obrotowego!");
    if (!open_period_date(liquidation, "Data likwidacji")) return false;
    const int area = table_area("DOKRUCH");
    if (!area) return true;
    std::string later;
    {
        InArea in(area);
        dbf::set_order(kDocumentsByAsset);
        documents_from(number_key(nrinw), liquidation, updated, [&] {
            if (!(document_date() > liquidation)) return true;
            later = this_document();
            return false;
        });
    }
    return later.empty() || refuse("Data likwidacji wcześniejsza niż data dokumentu:;" + later);
}

// The text of the asset's first document of class `klasa`, or empty when it has none or DOKRUCH is
// not open.
std::string asset_document_text(std::string_view nrinw, std::string_view klasa) {
    const int area = table_area("DOKRUCH");
    if (!area) return {};
    std::string found;
    InArea in(area);
    dbf::set_order(kDocumentsByAsset);
    documents_from(number_key(nrinw), {}, 0, [&] {
        if (document_class() != klasa) return true;
        found = this_document();
        return false;
    });
    return found;
}

// A liquidation type with `check` set is refused when the asset already has a liquidation
// document.
bool SPRTYPDOK(std::string_view type, std::string_view klasa, std::string_view nrinw, bool check) {
    if (text::alltrim(type).empty()) return refuse(kRequired);
    if (klasa != "RO" || !check) return true;
    const std::string liquidation = asset_document_text(nrinw, "RO");
    return liquidation.empty() ||
           refuse("Istnieje już dokument likwidacji dla tego środka trwałego:;" + liquidation);
}

void register_asset_validators() {
    register_function("NOTEMPTY", &NOTEMPTY);
    register_function("SPRRRRRMM", &SPRRRRRMM);
    register_function("SPRROK", &SPRROK);
    register_function("SPRDATAP", &SPRDATAP);
    register_function("SPRDATAL", &SPRDATAL);
    register_function("SPRDATADOK", &SPRDATADOK);
    register_function("SPRTYPDOK", &SPRTYPDOK);
}

}  // namespace vk::assets
