// Asset values: the formulas over the current yearly-values row (ROCZ), the sums of an asset's documents and
// write-offs over a window of periods, and an asset's values as at a date. Amounts are summed in whole cents.
#pragma once

#include <unordered_set>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/value/date.h"
#include "platform/value/value.h"

namespace vk::assets {

// Slots of the card being edited (its edit buffer) that replace the start-of-year values of the row.
namespace card_buffer {
inline constexpr size_t kGrossStartBook = 30, kGrossStartTax = 31, kDepreciationStartBook = 34,
                        kDepreciationStartTax = 35;
}

// Gross value, accumulated depreciation, net value and wear (percent, 2 decimals) of the current ROCZ row, book
// (K) and tax (P); a card buffer (an array) replaces the start-of-year values.
double F_WBRUTTOK(const Value& card = {});
double F_WBRUTTOP(const Value& card = {});
double F_UMAKTK(const Value& card = {});
double F_UMAKTP(const Value& card = {});
double F_WNETTOK(const Value& card = {});
double F_WNETTOP(const Value& card = {});
double F_ZUZYCIEK(const Value& card = {});
double F_ZUZYCIEP(const Value& card = {});

// The gross value and accumulated depreciation of the ROCZ row current in an area, in cents, book or tax, as the
// formulas above give them; the row's field positions are looked up once, for walks over many rows.
class YearRowValues {
  public:
    explicit YearRowValues(int area);
    int64_t gross(bool tax) const;
    int64_t depreciation(bool tax) const;

    // The positions of one side's fields.
    struct Side {
        int gross_start, increases, decreases, corrections, depreciation_start, depreciation_corrections,
            depreciation_of_year;
    };

  private:
    int area_;
    Side book_, tax_;
};

// Sums over the asset's documents in the window: the periods after rm1 up to the end of the financial year of
// rm2. classes lists document classes ("ZW;PR"). The values are taken without sign; a "ZW" document counts
// only when sign x value is positive (when a sign is given).
double F_WARTDOKK(std::string_view nrinw, std::string_view rm1, std::string_view rm2, std::string_view classes,
                  std::optional<double> sign = std::nullopt);
double F_WARTDOKP(std::string_view nrinw, std::string_view rm1, std::string_view rm2, std::string_view classes,
                  std::optional<double> sign = std::nullopt);
// Depreciation of the asset's documents in the window, "RO" documents counted negative.
double F_UMDOKK(std::string_view nrinw, std::string_view rm1, std::string_view rm2, std::string_view classes);
double F_UMDOKP(std::string_view nrinw, std::string_view rm1, std::string_view rm2, std::string_view classes);
// The asset's write-offs from the start of the financial year of rm_ref up to rm.
double F_UMAMK(std::string_view nrinw, std::string_view rm, std::string_view rm_ref);
double F_UMAMP(std::string_view nrinw, std::string_view rm, std::string_view rm_ref);

// The same sums for every asset in one pass over the table instead of a seek and walk per asset, in cents, book
// [0] and tax [1], keyed by the tables' inventory number (number_key). A document sum is of values (classes and
// sign as for F_WARTDOK*) or of depreciation (as for F_UMDOK*); an asset with no document in the window is left
// out.
struct DocumentSum {
    std::string_view classes;
    std::optional<double> sign;
    bool depreciation = false;
};
using WindowSums = std::unordered_map<std::string, std::vector<std::array<int64_t, 2>>>;
WindowSums document_sums_of_window(std::string_view rm1, std::string_view rm2, const std::vector<DocumentSum>& sums);
// Calls `row` on each write-off (AMORT row) of the periods from..to in one walk, AMORT selected; its order and
// record are put back. The rows F_UMAM* sums for one asset are those of BEGINFIN(rm_ref)..rm.
void for_write_offs_of_periods(std::string_view from, std::string_view to, const std::function<void()>& row);

// The current asset (KST card, its ROCZ row of the financial year holding the date) as at a date: the card's
// data and the row's values with the later documents and write-offs of that financial year undone, and the
// methods, rates and coefficients of the row (those of the year's start) as the year's documents up to the
// date set them. By name it travels as the 16-slot array.
struct AssetAsAt {
    std::string nrinw, grupa, dzial, stan, rodzamk, rodzamp;
    Value stawkak, stawkap, wspolczk, wspolczp;
    int64_t gross_book = 0, gross_tax = 0, depreciation_book = 0, depreciation_tax = 0;  // cents

    enum Slot {
        kNrInw = 1, kGroup, kDepartment, kState, kMethodBook, kMethodTax, kRateBook, kRateTax, kFactorBook,
        kFactorTax, kGrossBook, kGrossTax, kDepreciationBook, kDepreciationTax, kNetBook, kNetTax, kSlots = kNetTax
    };
    Value to_value() const;
};
// `walk` false: the asset is known to have no document and no later write-off to walk (see assets_to_walk).
AssetAsAt asset_as_at(Date date, bool walk = true);
// The inventory numbers (trimmed) with documents in the financial year holding the date or write-offs of its
// periods after the date's: asset_as_at walks nothing for any other asset.
std::unordered_set<std::string> assets_to_walk(Date date);
Value F_SAKT(Date date);

void register_value_formulas();

}  // namespace vk::assets
