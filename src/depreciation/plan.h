// The depreciation plan of a financial year: a header per asset (PLAM) and per header a chain of entries (PLAP),
// one for the opening state and one per change, each holding twelve planned monthly amounts per side. A month's
// amount is computed by the write-off rules of the period close, with the close's view of the documents, so the
// plan forecasts what the close will book. One pair of files per financial year.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/date.h"
#include "platform/value/value.h"
#include "tables/catalogue.h"

namespace vk::depreciation {

inline constexpr int kPlanHeaders = 100, kPlanEntries = 101;

// The file names of a plan table (100 or 101) of a financial year ("2026"): "PLAM2026.dbf" with "PLM2026.NTX"
// and "PLN2026.NTX", "PLAP2026.dbf" with "PLDP2026.NTX" and "PLND2026.NTX".
tables::FileNames plan_file_names(int table, std::string_view year);
// The plan year of every operation but the register's view of an earlier year: the first calendar year of the
// financial year of the processing period.
std::string plan_year();
// The years of the plan files in the data set's "ST_DAT" directory, newest first.
std::vector<std::string> plan_years();

// Opens table 100 or 101 of a year, created when missing ("A" + modes: "P" silently, "X" exclusively). An older
// file whose first row lacks the receipt date (headers) or group (entries) is completed from the cards once.
bool OPENPLAM(const std::string& year, const std::string& modes = {});
bool OPENPLAP(const std::string& year, const std::string& modes = {});
// Deletes a year's plan files (delete_plan_files). Each table is first opened exclusively: while anyone holds
// one open, the opener's message is shown and nothing is deleted (false).
bool remove_plan_year(std::string_view year);

// The next header identifier: the highest plus 1 (1 for an empty file). Runs under the header file's append
// lock so that two stations never hand out the same one.
int64_t GENNEXTSTID();

// Generates the plan of the current plan year: asks the question with the documents option (checked unless
// `documents_unchecked`) and builds it. False when the user gave up or the files could not be emptied.
bool generate_plan_asking(bool documents_unchecked);
// Builds the plan without asking: the plan files are emptied and filled from the active cards received by the
// year's end, with the year's documents when asked. The card, yearly-value and document tables are opened
// when not open. False when the plan files cannot be held exclusively to empty them.
bool generate_plan(bool with_documents);
bool GENPLAM();

// Whether the plan of a year was generated: its header file holds rows. Documents keep only a generated plan;
// one never generated is left alone (a document would make a plan of its own asset alone).
bool plan_generated(const std::string& year);

// One change a saved document makes to the plan (the 27-slot PlanChange). Flags absent: a new receipt. A year
// whose plan was never generated is left alone (true).
bool PLANAMORT(const Value& change, const Value& liquidation = {}, const Value& receipt = {},
               const Value& renumber = {}, const Value& old_number = {}, const Value& delta = {});
bool USUNDOKZPLANU(const std::string& type, const std::string& number, bool liquidation, const Value& old_number);
bool ZMNAZWAPA(const std::string& nrinw, const std::string& name);
// A card's changed season (SEZON, SEZONAM) taken into the asset's header and every entry, each computed again;
// false when a row could not be had.
bool ZMSEZONPA(const std::string& nrinw, const std::string& sezon, const std::string& sezonam);
// Every entry of the kept plan of the plan year computed again, as a change of the processing parameters the
// computation reads leaves it (allowed only while no period of the year is closed); false when a row could
// not be had.
bool recompute_kept_plan();
void USALLPLAM();

// ---- what the plan register shares with the updates

// One side (book or tax) of an entry.
struct PlanSide {
    char method = 'N';
    int64_t rate = 0;         // hundredths of a percent
    int64_t factor = 100;     // hundredths
    int64_t gross = 0;        // cents, at the year's start as the entry sees it
    int64_t accumulated = 0;  // cents
    std::string change;       // YYYYMM: the first month the entry computes
    std::array<int64_t, 12> months{};  // cents, by calendar month (0 = January)
};

struct PlanEntry {
    uint32_t recno = 0;
    Date dataplan, datakor;
    std::string grupa, dzial, osoba, stan = " ", sezon, sezonam = " ", typdok, nrdok, opis;
    PlanSide side[2];
    std::string klasa;  // the class of the document behind it (not stored: read from the document table)
};

// What the computation needs of the header.
struct PlanAsset {
    Date received;
    Date liquidated;               // passed only where the liquidation counts
    int64_t brought_in[2] = {0, 0};  // accumulated depreciation brought into the year (degressive base)
    int64_t one_time[2] = {0, 0};    // one-time amount kept out of the degressive base
};

// The document class behind an entry ("PR", "ZW" ... ; empty for the opening and hand entries).
std::string entry_class(const PlanEntry& entry);

// The twelve amounts of one side (0 book, 1 tax) of entry j of a header's chain (in date order) in the plan of
// `year`: the months before the entry's change keep the amounts of the entry before it; the others are what the
// close of each period would book, seeing the documents of the chain as the close sees them.
// `previous`, when given, stands for the amounts of the entry before it.
std::array<int64_t, 12> plan_months(const std::vector<PlanEntry>& chain, size_t j, int side, const PlanAsset& asset,
                                    const std::string& year, const std::array<int64_t, 12>* previous = nullptr);

// The twelve amounts (by calendar month) of one side of a single entry in the plan of `year`: the months before
// its change month keep `previous`, the others are what the close would book on the entry's data. The plan
// register's form computes an edited entry so, and the printouts project the plan into later years so.
std::array<int64_t, 12> NALICZAMORT(const PlanAsset& asset, int side, const PlanEntry& entry,
                                    const std::array<int64_t, 12>& previous, const std::string& year);

// The data of the current header (PLAM record) as the computation of entry `e` sees them: its liquidation date
// counts for an entry dated on or after it.
PlanAsset header_asset(const PlanEntry& e);

// An entry of the current header edited by hand on one side (0 book, 1 tax), saved with the later entries of
// the header recomputed after it in one unit, every row locked first (false, nothing written, when one is held
// elsewhere). A new entry (recno 0) is appended and left current; the sides written are `sides`. `carry` adds
// the changes of the side's gross and accumulated values to the later entries first.
struct HandEntryChange {
    int64_t gross = 0, accumulated = 0;
};
bool save_hand_entry(PlanEntry& entry, std::initializer_list<int> sides, int side, const HandEntryChange* carry,
                     const std::string& year);

// A header written from the register's form (the current PLAM record, or a new one with the next identifier
// when `is_new`). When its receipt or liquidation date changed inside the year, `entry` (a record of PLAP, 0 for
// none) is recomputed, both sides, from its own amounts. Left current; false when a row could not be had.
struct PlanHeaderData {
    std::string nrinw, nazwa, grupa, dzial, osoba, stan = " ", sezon, sezonam = " ";
    Date datap, datal;
    PlanSide side[2];  // method, rate, coefficient, gross and accumulated
};
bool save_plan_header(const PlanHeaderData& data, bool is_new, uint32_t entry, const std::string& year);

// Before an entry (record of PLAP) of a header with other entries is deleted: the later entries are recomputed,
// both sides, as if it were gone, all of them or none (false when one is held elsewhere).
bool recompute_without_entry(uint32_t recno, const std::string& year);
// The year of the plan the register shows (the plan year when it has shown none).
std::string plan_year_shown();
// The plan register's hook and entry (tab -2 of the asset workspace).
void register_plan_register_functions();

// What generation calls when it was started from the plan register (which shows its first asset then).
std::function<void()>& plan_register_refresh();

void register_plan_functions();

}  // namespace vk::depreciation
