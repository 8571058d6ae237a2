/*
 * Maps transfer rows to and from the 1-based array values the scripting layer stores, and holds
 * the fixed table of bank export standards with a lookup by stored name. to_value and from_value
 * must agree on slot order: to_value writes the fields in slot order, and from_value reads each
 * field by its slot constant. The row-list converters apply the same mapping to each row.
 */
#include "bank/transfer_row.h"

#include <array>

namespace vk::bank {

namespace {

// Every amount field leaves through here, so all money slots get the same Value::number treatment
// with 2.
Value money(double amount) {
    return Value::number(amount, 2);
}

// The parameters are ordered for the table below, not for the struct: extension is passed fourth
// but stored last. So "BREBANK" sets only the extension "BRE", and "BETA" needs an empty extension
// to reach account_from 3.
constexpr BankStandard standard(std::string_view name, std::string_view writer, unsigned flags = 0,
                                std::string_view extension = {}, int account_from = 1,
                                std::string_view transfer_code = {}) {
    return BankStandard{name, writer, flags, account_from, transfer_code, extension};
}

// The standards in their fixed order; names are stored byte for byte, trailing blanks included.
const std::array<BankStandard, 34> kStandards{{
    standard("Zorba", "PRZELZORBA"),
    standard("Multicash", "PRZELMTC"),
    standard("Multicash 1250", "PRZELMTC", kWindows1250),
    standard("MultiCash+\"PL\"", "PRZELMTC", kPlPrefix),
    standard("SoloCorporate", "SOLOCORP"),
    standard("NOVUM-Bank", "PRZELNOVUM"),
    standard("BGŻ-lista", "PRZELBGZ"),
    standard("VideoTEL", "PVIDEOTEL"),
    standard("VT-MilleNet", "PVIDEOTEL", 0, {}, 1, "1"),
    standard("VideoTel bez PL", "PVIDEOTEL", kNoPolish),
    standard("VideoTel iPKO", "PVIDEOTEL", kNoPolish | kExtendedRecord),
    standard("HEUTHES-BASET", "PHEUTHES"),
    standard("BASET-POBORY", "PHEUTHPOB"),
    standard("MTMS-CITIBANK", "PMTMSCITI"),
    standard("Minibank-WBK", "PMINIBANK"),
    standard("Minibank-IBAN", "PMINI_IBAN"),
    standard("Minibank-UNI", "PMINI_IBAN", kIbanRecord, "uni"),
    standard("NetBank", "PNETBANK"),
    standard("GONIEC", "PGONIEC"),
    standard("DefCOM2000 ", "DEFCOM2"),
    standard("PKOBP-lista", "PPKOBPLI"),
    standard("BETA", "PRZELMTC", 0, {}, 3),
    standard("BREBANK", "PRZELMTC", 0, "BRE"),
    standard("InterBRESOK", "PRZELBREMC"),
    standard("TERMIT", "TERMIT"),
    standard("INTEGRUM", "INTEGRUM"),
    standard("INTEGRUM-bez PL", "INTEGRUM", kNoPolish | kNoQuotes),
    standard("KB24", "KREDYTBANK"),
    standard("MC-bez PL", "PRZELMTC", kNoPolish),
    standard("PKOBP-płace", "PKOBPPLACE"),
    standard("DeutscheBank", "DEUTSCHEB"),
    standard("WBK place   ", "PRZELWBK"),
    standard("BGŻ zagraniczny", "PRZELBGZZ"),
    standard("VeK Druk", "VEKEKSPORT", kFormExport),
}};

// Slots are 1-based: a row with 12 elements gives the shared nil for any n above 12, so short or
// non-array rows read as defaults instead of failing.
const Value& slot_of(const Value& row, int n) {
    static const Value nil;
    return row.is_array() && row.size() >= static_cast<size_t>(n) ? row.at(n) : nil;
}

}  // namespace

std::span<const BankStandard> bank_standards() {
    return kStandards;
}

// Matches by prefix, first hit in table order, so a stored "DefCOM2000" still finds "DefCOM2000 ".
// A stored "INTEGRUM" finds "INTEGRUM" before "INTEGRUM-bez PL", which is why a longer name must
// never precede its own prefix.
const BankStandard* standard_named(std::string_view stored) {
    for (const BankStandard& s : kStandards)
        if (s.name.starts_with(stored)) return &s;
    return nullptr;
}

// The element order here is the slot order that from_value reads back; inserting a field means
// moving every later slot constant. full is not written, since it only describes the source array.
Value TransferRow::to_value() const {
    return Value::make_array({payer_bank,
                              payer_name,
                              payer_address,
                              payer_account,
                              payee_bank,
                              payee_name,
                              payee_address,
                              payee_account,
                              money(amount),
                              title,
                              date,
                              carried12,
                              money(vat),
                              invoice,
                              nip,
                              split,
                              money(foreign_amount),
                              foreign_currency,
                              carried19,
                              money(document_vat),
                              tax_id,
                              tax_period,
                              tax_symbol,
                              bank_message,
                              message_width});
}

// Missing or wrongly typed slots fall back through text_or, num_or, date_or and logical_or, so a
// partial row still yields a complete TransferRow.
TransferRow TransferRow::from_value(const Value& row) {
    auto text = [&](int n) { return slot_of(row, n).text_or(); };
    auto num = [&](int n) { return slot_of(row, n).num_or(); };
    TransferRow r;
    r.payer_bank = text(slot::kPayerBank);
    r.payer_name = text(slot::kPayerName);
    r.payer_address = text(slot::kPayerAddress);
    r.payer_account = text(slot::kPayerAccount);
    r.payee_bank = text(slot::kPayeeBank);
    r.payee_name = text(slot::kPayeeName);
    r.payee_address = text(slot::kPayeeAddress);
    r.payee_account = text(slot::kPayeeAccount);
    r.amount = num(slot::kAmount);
    r.title = text(slot::kTitle);
    r.date = slot_of(row, slot::kDate).date_or();
    r.carried12 = slot_of(row, slot::kCarried12);
    r.vat = num(slot::kVat);
    r.invoice = text(slot::kInvoice);
    r.nip = text(slot::kNip);
    r.split = slot_of(row, slot::kSplit).logical_or();
    r.foreign_amount = num(slot::kForeignAmount);
    r.foreign_currency = text(slot::kForeignCurrency);
    r.carried19 = slot_of(row, slot::kCarried19);
    r.document_vat = num(slot::kDocumentVat);
    r.tax_id = text(slot::kTaxId);
    r.tax_period = text(slot::kTaxPeriod);
    r.tax_symbol = text(slot::kTaxSymbol);
    r.bank_message = text(slot::kBankMessage);
    const Value& width = slot_of(row, slot::kMessageWidth);
    // A non-number width becomes 53, the line width FRMMPP uses; a number such as 40.9 is
    // truncated to 40.
    r.message_width = width.is_number() ? static_cast<int>(width.num()) : 53;
    // full records whether the source had every slot, which lets callers tell a short row from one
    // whose trailing values happened to be empty.
    r.full = row.is_array() && row.size() >= static_cast<size_t>(slot::kCount);
    return r;
}

Value rows_to_value(const TransferRows& rows) {
    Value out = Value::make_array();
    for (const TransferRow& r : rows) out.push(r.to_value());
    return out;
}

// A non-array gives an empty list; elements are read from index 1 through size(), matching the
// 1-based at().
TransferRows rows_from_value(const Value& rows) {
    TransferRows out;
    if (rows.is_array())
        for (size_t i = 1; i <= rows.size(); ++i) out.push_back(TransferRow::from_value(rows.at(i)));
    return out;
}

}  // namespace vk::bank
