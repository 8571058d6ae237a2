// The amounts of the export files: each written exactly as the order has it, or the order (or the group,
// for a total) refused before a file is asked for; orders of zero or less refused in every format.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "bank/bank_export.h"
#include "bank/bank_standards.h"
#include "bank/form_export.h"
#include "bank/transfer_orders.h"
#include "bank_tables.h"
#include "export_rows.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"

namespace vk::bank {
namespace {

const std::string kPayer = "12102030400000123456789071";  // check digits hold
const std::string kPayee = "98765432109876543210987661";

// The whole złoty digits each format's amount field holds: the fixed-width fields their own, every other
// format as many as the program holds to the grosz.
int field_digits(std::string_view standard) {
    if (standard == "Zorba") return 11;  // 13 digits of grosze
    if (standard == "MTMS-CITIBANK") return 10;
    if (standard == "GONIEC") return 12;
    return 13;
}

// The formats that also write the group's total.
bool writes_total(std::string_view writer) {
    for (std::string_view w :
         {"PRZELZORBA", "PHEUTHES", "PHEUTHPOB", "PRZELBGZ", "PPKOBPLI", "PKOBPPLACE", "PRZELBGZZ"})
        if (writer == w) return true;
    return false;
}

// A transfer the standard takes but for its amount: accounts in the parts its format splits them into.
TransferRow order(std::string_view standard, double amount) {
    TransferRow r = test::sample_rows().front();
    r.payer_account = kPayer;
    r.payee_account = kPayee;
    if (standard == "Zorba") {
        r.payer_account = "10203040-1234567-12345";
        r.payee_account = "33444455-5555-66";
    } else if (standard == "Minibank-WBK") {
        r.payer_account = "1020304050-1234567";
        r.payee_account = "33444455-5555-66-77";
    } else if (standard == "PKOBP-lista" || standard == "BGŻ-lista") {
        r.payer_account = "10203040-1";
        r.payee_account = "1122-3333-4444";
    }
    r.amount = amount;
    r.foreign_amount = amount;  // the foreign payment writes this one
    r.foreign_currency = "EUR";
    return r;
}

std::string nines(int digits) {
    return std::string(static_cast<size_t>(digits), '9') + ".99";
}
double largest(int digits) {
    return std::stod(nines(digits));
}
std::string one_past(int digits) {
    return "1" + std::string(static_cast<size_t>(digits), '0') + ".00";
}

class ExportAmounts : public test::BankTables {
  protected:
    // The file of the writer's layout.
    static std::string file_of(const BankStandard& s, const TransferRows& rows) {
        ExportFile file;
        EXPECT_TRUE(export_layout(s.writer, s, rows, file));
        const int handle = os::file_create("\\AMOUNTS.TXT");
        int written = 0;
        EXPECT_TRUE(write_export(handle, file, written, "\\AMOUNTS.TXT"));
        os::file_close(handle);
        return test::bytes_of("\\AMOUNTS.TXT");
    }
    // Whether the file holds the largest amount of the digits whole: the nines with the two of the grosze
    // (after "." or "," or as grosze), no other nine beside them.
    static bool holds_whole(const std::string& file, int digits) {
        const std::regex amount("(^|[^9*])9{" + std::to_string(digits) + "}[.,]?99([^9*]|$)");
        return std::regex_search(file, amount) && file.find('*') == std::string::npos;
    }
};

TEST_F(ExportAmounts, EachFormatWritesTheLargestAmountOfItsFieldWholeAndRefusesOneGroszMore) {
    for (const BankStandard& s : bank_standards()) {
        if (s.has(kFormExport)) continue;
        SCOPED_TRACE(std::string(s.name));
        const int digits = field_digits(s.name);
        const TransferRows at_limit{order(s.name, largest(digits))};
        EXPECT_EQ(export_refusal(s.writer, s, at_limit), "");
        EXPECT_TRUE(holds_whole(file_of(s, at_limit), digits)) << file_of(s, at_limit);

        const TransferRows past{order(s.name, std::stod(one_past(digits)))};
        EXPECT_EQ(export_refusal(s.writer, s, past),
                  "Przelew nr 1 (Jan Kowalski) nie został wyeksportowany.;Kwota " + one_past(digits) +
                      " nie mieści się w formacie banku (najwyżej " + nines(digits) + ").");
    }
}

// A header's or trailer's total that would not fit refuses the group, though each amount fits; a format
// without a total takes the same group.
TEST_F(ExportAmounts, ATotalWiderThanItsFieldRefusesTheGroup) {
    for (const BankStandard& s : bank_standards()) {
        if (s.has(kFormExport)) continue;
        SCOPED_TRACE(std::string(s.name));
        const int digits = field_digits(s.name);
        const TransferRows exactly{order(s.name, largest(digits) - 0.01), order(s.name, 0.01)};
        EXPECT_EQ(export_refusal(s.writer, s, exactly), "");
        if (writes_total(s.writer)) {
            EXPECT_TRUE(holds_whole(file_of(s, exactly), digits)) << file_of(s, exactly);
        }

        const TransferRows past{order(s.name, largest(digits)), order(s.name, 0.01)};
        EXPECT_EQ(export_refusal(s.writer, s, past),
                  !writes_total(s.writer)
                      ? ""
                      : "Przelewy z rachunku " + past[0].payer_account +
                            " nie zostały wyeksportowane.;Suma kwot " + one_past(digits) +
                            " nie mieści się w formacie banku (najwyżej " + nines(digits) + ").");
    }
}

TEST_F(ExportAmounts, AnOrderOfZeroOrLessIsRefusedInEveryFormat) {
    for (const BankStandard& s : bank_standards()) {
        SCOPED_TRACE(std::string(s.name));
        const bool accounts = !s.has(kFormExport);
        EXPECT_EQ(
            export_refusal(s.writer, s, {order(s.name, 10), order(s.name, 0)}, accounts),
            "Przelew nr 2 (Jan Kowalski) nie został wyeksportowany.;Kwota 0.00 nie jest większa od zera.");
        EXPECT_EQ(
            export_refusal(s.writer, s, {order(s.name, -0.01)}, accounts),
            "Przelew nr 1 (Jan Kowalski) nie został wyeksportowany.;Kwota -0.01 nie jest większa od zera.");
        EXPECT_EQ(export_refusal(s.writer, s, {order(s.name, 0.01)}, accounts), "");
    }
}

// A split payment's VAT amount stands in the title in "9999999999.99".
TEST_F(ExportAmounts, ASplitPaymentsVatWiderThanItsPlaceIsRefused) {
    const BankStandard* s = standard_named("Multicash");
    ASSERT_NE(s, nullptr);
    TransferRow r = order("Multicash", 20000000000.00);
    r.full = true;
    r.split = true;
    r.vat = 9999999999.99;
    EXPECT_EQ(export_refusal(s->writer, *s, {r}), "");
    r.vat = 10000000000.00;
    EXPECT_EQ(
        export_refusal(s->writer, *s, {r}),
        "Przelew nr 1 (Jan Kowalski) nie został wyeksportowany.;Kwota VAT 10000000000.00 nie mieści się w "
        "formacie banku (najwyżej 9999999999.99).");
}

// Refused before the file is asked for: no dialog, no file, nothing counted.
TEST_F(ExportAmounts, ARefusedOrderLeavesNoFile) {
    forms_on_terminal();
    ABANKINIT();
    ABANKPUT("121020", Value::make_array({Value("Multicash"), Value("\\")}));
    TransferRows rows;
    for (const double amount : {10.00, 0.01, -30.00, 0.00}) rows.push_back(order("Multicash", amount));
    int written = -1;
    auto screens = with_keys("Enter\nCtrl+Y\n\"przel\"\nPgDn\n", [&] { written = PRZEKSPORT(rows, 0); });
    EXPECT_EQ(written, 0);
    EXPECT_TRUE(screens.empty()) << screens.front();
    EXPECT_EQ(alerts,
              (std::vector<std::string>{
                  "Przelew nr 3 (Jan Kowalski) nie został wyeksportowany.;Kwota -30.00 nie jest większa od "
                  "zera.",
                  "Zakończono eksport przelewów.;Poprawnie przepisano     0 przelewów."}));
    EXPECT_FALSE(std::filesystem::exists(os::to_host("\\PRZEL.PLI")));

    alerts.clear();
    std::vector<Value> args{rows_to_value({order("MTMS-CITIBANK", 10000000000.00)}), Value(0)};
    Value ok;
    screens =
        with_keys("Enter\nCtrl+Y\n\"przel\"\nPgDn\n", [&] { ok = registry().call("PMTMSCITI", Args(args)); });
    EXPECT_FALSE(ok.logical_or(true));
    EXPECT_EQ(int_of(args[1]), 0);
    EXPECT_TRUE(screens.empty()) << screens.front();
    EXPECT_EQ(alerts,
              (std::vector<std::string>{"Przelew nr 1 (Jan Kowalski) nie został wyeksportowany.;Kwota "
                                        "10000000000.00 nie mieści się w formacie banku (najwyżej "
                                        "9999999999.99)."}));
    EXPECT_FALSE(std::filesystem::exists(os::to_host("\\PRZEL.IMP")));

    // The form generator's file likewise, and when a caller names the file itself.
    alerts.clear();
    int count = 0;
    EXPECT_FALSE(VEKEKSPORT({order("VeK Druk", 0)}, count, 0, {}));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(alerts,
              (std::vector<std::string>{"Przelew nr 1 (Jan Kowalski) nie został wyeksportowany.;Kwota "
                                        "0.00 nie jest większa od zera."}));
    alerts.clear();
    EXPECT_EQ(VEKWRITETO({order("VeK Druk", -5)}, "\\PRZ.DTA", 0, {}), 0);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(os::to_host("\\PRZ.DTA")));
}

}  // namespace
}  // namespace vk::bank
