/*
 * Builds three dot-separated lists of two-character kind codes from the posting-kinds table and
 * keeps them in one static set. The GET functions return these lists unchanged until the next
 * INITDRDLIST or EMPTYDRDLIST. Each table row adds its code to the list of all kinds and to one of
 * the two side lists, chosen by the first letter of STRONA. Rows whose code is not two letters or
 * digits are skipped. Example: rows "X1" and "Y2" give "X1.Y2." as the list of all kinds.
 */
#include "bank/document_kinds.h"

#include "bank/internal/table_in_use.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"

namespace vk::bank {

namespace {

struct KindLists {
    std::string all, debit, credit;  // debit: side "WN", credit: side "MA"
};

KindLists& lists() {
    static KindLists held;
    return held;
}

// Only a code of two letters or digits joins a list: the lists end index conditions as they stand.
bool plain_code(const std::string& code) {
    if (code.size() != 2) return false;
    for (const char c : code) {
        const auto u = static_cast<uint8_t>(c);
        if (!text::is_digit(u) && !text::is_alpha(u)) return false;
    }
    return true;
}

}  // namespace

void INITDRDLIST(std::optional<std::string> directory) {
    // Emptied first, so a failed open leaves all three lists empty rather than holding an earlier
    // fill.
    EMPTYDRDLIST();
    // A directory without a final separator gets a backslash; an empty one counts as none, so the
    // table's default place is used.
    if (directory && !directory->empty() && directory->back() != '\\' && directory->back() != '/')
        *directory += '\\';
    if (directory && directory->empty()) directory.reset();
    TableInUse kinds(kPostingKindTable, "DEROD", "PA", 1, directory);
    if (!kinds.ok()) return;
    KindLists& l = lists();
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
        const std::string code = dbf::get("RODZAJ").text_or();
        if (!plain_code(code)) continue;
        l.all += code + ".";
        (dbf::get("STRONA").text_or().starts_with('W') ? l.credit : l.debit) += code + ".";
    }
}

void EMPTYDRDLIST() {
    lists() = {};
}
std::string GETDRDLIST() {
    return lists().all;
}
std::string GETDRDWNLIST() {
    return lists().debit;
}
std::string GETDRDMALIST() {
    return lists().credit;
}

void register_document_kind_functions() {
    register_function("INITDRDLIST", &INITDRDLIST);
    register_function("EMPTYDRDLIST", &EMPTYDRDLIST);
    register_function("GETDRDLIST", &GETDRDLIST);
    register_function("GETDRDWNLIST", &GETDRDWNLIST);
    register_function("GETDRDMALIST", &GETDRDMALIST);
}

}  // namespace vk::bank
