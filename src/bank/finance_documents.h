// Operations on the suite's finance documents (the documents table DOBR, its identifier table IDOBR, the
// payments DZAP): which side of the settlement a kind stands on, documents entered with a network-safe unique
// identifier, payments booked between two documents, and small queries. They work on the tables open under
// those aliases in the caller's data set and leave the caller's selected work area as they found it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::bank {

inline constexpr int kIdentifierTable = 64;
inline constexpr int kDocumentTable = 65;
inline constexpr int kPaymentTable = 66;
inline constexpr int kCashReportTable = 67;
inline constexpr int kDecreeTable = 69;
inline constexpr int kClientTable = 33;

// Kind lists: two-letter codes, a kind belonging to a list when it is one of the list's whole codes.
inline constexpr const char* kCashKinds = "KP.KW.PP.PO.IP.IW.PW.PM.SP.SO.VP.VO";
inline constexpr const char* kSettlementKinds = "FU.FO.FA.DO.KF.KD.FW.FP.RF.RD.PF.PD";
inline constexpr const char* kInterestKinds = "NW.NO";
bool kind_in(const std::string& kind, const std::string& list);

// The side of a document: true the credit side ... (see each); nullopt when the kind is in neither list.
std::optional<bool> DO_STRONA(const std::string& kind, double value);
std::optional<bool> DO_RSTRONA(const std::string& kind);
std::optional<bool> DO_AKTSTRONA(const std::string& kind, bool bank = false);
// 1 when exactly one holds: the two DO_STRONA results differ; the two values differ in sign. -1 otherwise.
int DZ_SIGN(const std::string& kind1, double value1, const std::string& kind2, double value2);
// "N" for a cash or bank kind against a settlement kind (user-defined kinds included) or an interest note.
std::string UST_RODZ(const std::string& kind1, const std::string& kind2);

// Identifiers: five characters, base 128; five characters of code 0 stand for none.
inline const std::string kNoIdentifier(5, '\0');
std::string NEXTDOKID(const std::string& id);
// Appends a document with a fresh identifier (left current and locked for the caller; committed unless
// `no_commit`). False when no identifier or no record could be had.
bool DO_NEW(bool no_commit = false);

// A seek of the clients table (open under KL) on its order 1.
bool SEEKINKL(const std::string& client);

// Payments: the current payment record of DZAP between documents at records `first` and `second` of DOBR.
bool OK_ZAPL(uint32_t first, uint32_t second, double amount, double amount_to);
struct PaymentText {
    Value text;      // NIL: none given
    int mode = 1;    // 1 store when empty, 2 always, 3 when it differs and the user agrees
    Value accounts;  // array {operation kind, account, account 4}: items that are text are stored
    Value cargo;     // text stored in D_CARGO
};
bool DZ_ZAPL(uint32_t first, uint32_t second, double amount, double amount_to, double rate_difference,
             const PaymentText& text);
bool DONMODI(uint32_t payment, double value);

// Bit 3 (8) on when the document exists, is a cash or bank kind and is neither issued nor closed.
inline constexpr uint32_t kCashDocumentOpen = 1u << 3;
uint32_t ALLOWKOBR(const std::optional<std::string>& id = std::nullopt);
std::string IDDOKUM(bool long_form);
std::string USERID(const std::string& number);
void reset_user_identifiers();
int RKB_USER_LEVEL();
bool ADDIDOBR(const std::string& id);
bool DELIDOBR(const std::string& id);
bool ISARC();
int REBUILDID(const Value& descriptor, bool check);
bool OBSPRCHECKID();
void UPGR440();

void register_finance_document_functions();

}  // namespace vk::bank
