// What the plan's parts share (internal to src/depreciation): the plan tables' orders, the financial year's
// months, the plan rows read from and written to the current record of PLAP / PLAM, and the card rows the
// plan starts from. The write-offs use its first-character and period-month helpers too.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "depreciation/internal/table_numbers.h"
#include "depreciation/plan.h"
#include "platform/dbf/dbf.h"
#include "platform/value/date.h"
#include "tables/opener.h"

namespace vk::depreciation {

constexpr int kHeadersById = 1, kHeadersByNumber = 2;   // PLAM: str(STID)+NRINW, NRINW+str(STID)
constexpr int kEntriesByDate = 1, kEntriesByDocument = 2;  // PLAP: str(STID)+dtos(DATAPLAN), TYPDOK+NRDOK

// The first character of a text, or the fallback for an empty one.
char first_char(const std::string& s, char fallback);
// A side's field of a base name: "STAWKA" gives "STAWKAK" (book, 0) or "STAWKAP" (tax, 1).
std::string side_field(const char* base, int side);
// The field of a side's month (0-based): "WARTK01" ... "WARTP12".
std::string month_field(int side, int month);
// The key of a header identifier in the plan tables' orders.
std::string id_key(int64_t stid);
// The month of a period text "RRRRMM".
int month_number(std::string_view rm);
// The first and last month, and the first and last day, of the financial year named by `year`.
std::string first_month(const std::string& year);
std::string last_month(const std::string& year);
Date first_day(const std::string& year);
Date last_day(const std::string& year);

// Opens a table for the length of a scope when it is not open yet, and closes only what it opened.
class OpenedHere {
  public:
    bool open(int n, const char* alias, const char* mode = "P") {
        if (dbf::area_of(alias)) return true;
        if (!tables::KORAOPEN(n, {}, mode)) return false;
        opened_.push_back(n);
        return true;
    }
    bool open_plan(const std::string& year, const std::string& modes = "P") {
        if (!dbf::area_of("PLAM")) {
            if (!OPENPLAM(year, modes)) return false;
            opened_.push_back(kPlanHeaders);
        }
        if (!dbf::area_of("PLAP")) {
            if (!OPENPLAP(year, modes)) return false;
            opened_.push_back(kPlanEntries);
        }
        return true;
    }
    bool opened(int n) const { return std::find(opened_.begin(), opened_.end(), n) != opened_.end(); }
    ~OpenedHere() {
        for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) tables::KORACLOSE(*it);
    }

  private:
    std::vector<int> opened_;
};

// ---- reading and writing plan rows (the current record of PLAP / PLAM)

PlanEntry read_entry();

// Field numbers of the tables read and written here, looked up once by name in the current area: a walk over
// many rows reads and writes them by number.
int pos_of(const std::string& name);

struct MethodFields {
    int rodzam = 0, stawka = 0, wspolcz = 0;
};
MethodFields method_fields(int side);
void read_methods(const MethodFields (&f)[2], PlanSide (&sides)[2]);

// One side of a plan entry (PLAP).
struct EntrySideFields {
    MethodFields method;
    int gross = 0, accumulated = 0, change = 0;
    std::array<int, 12> months{};
};
EntrySideFields entry_side_fields(int side);

struct EntryFields {
    int stid = 0, dataplan = 0, datakor = 0, grupa = 0, dzial = 0, osoba = 0, stan = 0, sezon = 0, sezonam = 0,
        userid = 0, typdok = 0, nrdok = 0, opis = 0;
    EntrySideFields side[2];
};
EntryFields entry_fields();

void write_months(const EntrySideFields& f, const PlanSide& p);
void write_side(const EntrySideFields& f, const PlanSide& p);
void write_side(const PlanSide& p, int side);
void write_months(const PlanSide& p, int side);
void write_entry(const EntryFields& f, const PlanEntry& e, int64_t stid, const std::string& user);
void write_entry(const PlanEntry& e, int64_t stid);

struct Header {
    uint32_t recno = 0;
    int64_t stid = 0;
    PlanAsset asset;
    Date datal;
};

Header read_header();

// The entries of a header in date order (PLAP in its date order; the current area is left as found).
std::vector<PlanEntry> entries_of(int64_t stid);

// The document classes of entries, by type and number, from the document table (opened when needed).
class EntryClasses {
  public:
    std::string of(const PlanEntry& e);
    // The record of the entry's document: the documents of one day were saved in the order of their records.
    // 0 for an entry of no document.
    uint32_t record(const PlanEntry& e);
    // The gross values (book, tax) the entry's document holds; false when it has none.
    bool gross(const PlanEntry& e, int64_t out[2]);

  private:
    // Runs fn with the entry's document current in DOKRUCH (opened when needed); false when it has none.
    bool read(const PlanEntry& e, const std::function<void()>& fn);
    bool opened_ = false;
    OpenedHere here_;
};

// The liquidation date that counts for an entry: the header's, for a liquidation or an entry on or after it.
PlanAsset asset_for(const Header& h, const PlanEntry& e, const std::string& klasa);

// The twelve amounts of one side of entry j of a chain (plan_months). A liquidation takes with it the
// depreciation its asset has at the end of the liquidation month, in proportion to the gross value it takes out:
// the closes up to that month add their write-offs to the liquidation document, so its entry does not stop at
// what the document held when it was saved. Its accumulated value is set so, and the change carried into the
// later entries.
void compute_entry(std::vector<PlanEntry>& chain, size_t j, int side, const PlanAsset& asset, const std::string& year);

struct CardData {
    std::string nrinw, nazwa, grupa, dzial, osoba, stan, sezon, sezonam;
    Date datap, datal;
    PlanSide side[2];
};

// The card fields (KST) the plan reads.
struct CardFields {
    int nrinw = 0, nazwa = 0, grupa = 0, dzial = 0, osoba = 0, stan = 0, sezon = 0, sezonam = 0, datap = 0,
        datal = 0;
    MethodFields method[2];
};
CardFields card_fields();
CardData read_card(const CardFields& f);
CardData read_card();

// The directory the plan tables open in (the data set's "ST_DAT" directory), with a trailing separator.
std::string plan_directory();
bool file_exists(const std::string& path);

// Set by PLANAMORT when the user chose to leave an asset already in the plan as it is.
extern bool g_declined;

}  // namespace vk::depreciation
