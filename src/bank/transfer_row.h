// A bank transfer as the finance code passes it between its functions and to the export writers, and the
// fixed list of export standards a bank number can be assigned to.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::bank {

// One transfer. By name it travels as an array of 25 slots (in this order); `to_value` / `from_value`
// convert.
struct TransferRow {
    std::string payer_bank;     // 1: bank name (two 30-character lines joined)
    std::string payer_name;     // 2: name lines 1-4 joined
    std::string payer_address;  // 3: name lines 5-6 joined
    std::string payer_account;  // 4: account (two lines joined); its first six characters are the bank number
    std::string payee_bank;     // 5
    std::string payee_name;     // 6
    std::string payee_address;  // 7
    std::string payee_account;  // 8
    double amount = 0;          // 9: złoty
    std::string title;          // 10: the title lines, each trimmed and followed by one blank
    Date date;                  // 11
    Value carried12;            // 12: the caller's, carried unchanged
    double vat = 0;             // 13: split payment
    std::string invoice;        // 14: split payment
    std::string nip;            // 15: counterparty's tax number (split payment)
    bool split = false;         // 16: split payment
    double foreign_amount = 0;  // 17: foreign transfers
    std::string foreign_currency;  // 18: currency of the foreign amount
    Value carried19;  // 19: the caller's, carried unchanged (ordering-bank lines of foreign transfers)
    double document_vat = 0;   // 20: the document's VAT, the default VAT amount when not 0
    std::string tax_id;        // 21: tax transfer
    std::string tax_period;    // 22: tax transfer
    std::string tax_symbol;    // 23: tax transfer payment symbol
    std::string bank_message;  // 24: split payment or tax transfer
    int message_width = 53;    // 25: 71 for a tax transfer

    // False when the row came by name with fewer than 25 slots: writers then ignore slots 13-25.
    bool full = true;

    Value to_value() const;
    // Missing or mistyped slots take the defaults above.
    static TransferRow from_value(const Value& row);
};

using TransferRows = std::vector<TransferRow>;
Value rows_to_value(const TransferRows& rows);
TransferRows rows_from_value(const Value& rows);

// Slot numbers (1-based) of the by-name array.
namespace slot {
inline constexpr int kPayerBank = 1, kPayerName = 2, kPayerAddress = 3, kPayerAccount = 4, kPayeeBank = 5,
                     kPayeeName = 6, kPayeeAddress = 7, kPayeeAccount = 8, kAmount = 9, kTitle = 10,
                     kDate = 11, kCarried12 = 12, kVat = 13, kInvoice = 14, kNip = 15, kSplit = 16,
                     kForeignAmount = 17, kForeignCurrency = 18, kCarried19 = 19, kDocumentVat = 20,
                     kTaxId = 21, kTaxPeriod = 22, kTaxSymbol = 23, kBankMessage = 24, kMessageWidth = 25,
                     kCount = 25;
}

// What a standard asks of its writer beyond the writer's own format.
enum StandardFlag : unsigned {
    kWindows1250 = 1u << 0,     // text in Windows-1250
    kPlPrefix = 1u << 1,        // accounts prefixed "PL"
    kNoPolish = 1u << 2,        // Polish letters replaced by Latin ones
    kExtendedRecord = 1u << 3,  // the extended record
    kNoQuotes = 1u << 4,        // no quotation marks
    kIbanRecord = 1u << 5,      // the IBAN record
    kFormExport = 1u << 6,      // the form-generator export: also given the print mode and serial parameters
};

// One export standard: its name as stored in the dictionary (byte-exact, trailing blanks included), the name
// of its writer in the function registry, and its options.
struct BankStandard {
    std::string_view name;
    std::string_view writer;
    unsigned flags = 0;              // StandardFlag bits
    int account_from = 1;            // the account is written from this character
    std::string_view transfer_code;  // the transfer code, when the standard fixes one
    std::string_view extension;      // the file extension, when the standard fixes one

    bool has(StandardFlag flag) const { return (flags & flag) != 0; }
};

// The standards in their fixed order.
std::span<const BankStandard> bank_standards();
// The first standard whose name begins with `stored` (the dictionary's name of a bank's standard); nullptr
// when none does.
const BankStandard* standard_named(std::string_view stored);

// A writer is registered by name and called as WRITER(aRows, @nCount) (the form-generator export as
// WRITER(aRows, @nCount, nMode, aSerial)) with the rows of one payer account; it adds the transfers it wrote
// to nCount and returns .F. when it failed.

}  // namespace vk::bank
