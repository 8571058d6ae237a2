/*
 * Ties the numbering rules to the tables. Inventory proposals collect stored numbers from the KST
 * cards in kCardsByNumber order, and document proposals collect them from the current area in
 * kDocumentsByType order; both then hand the list to propose_nrinw or propose_nrdok. The
 * free-number checks seek the same orders. The keep_*_free functions reuse the proposals to
 * replace a number found taken. Every table read runs inside an InArea scope, and
 * register_numbering_tables publishes the form-facing functions by name.
 */
#include "assets/numbering_tables.h"

#include <vector>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/numbering.h"
#include "platform/calls/adapt.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"

namespace vk::assets {

namespace {

// Flag numbers passed to module_flag: one switches document numbers to yearly series, the other
// stores inventory numbers right-aligned.
constexpr int kDocumentNumbersPerYear = 24;  // ST_DOKNUMR
constexpr int kRightAlignedNumbers = 32;     // ST_RNRINW

// A text shorter than the prefix gives a shorter substr and so never matches; an empty prefix
// matches every text.
bool begins_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The first two characters of a document type, the part its numbers are unique in.
std::string type_part(std::string_view typdok) {
    // A type shorter than two characters is padded with blanks, so "P" becomes "P " and the walk
    // over kDocumentsByType stops at exactly that two-character key.
    std::string t(typdok.substr(0, 2));
    t.resize(2, ' ');
    return t;
}

// The part of a number before its first "/" and the part from there on, alignment blanks left out.
std::pair<std::string, std::string> split_number(std::string_view number) {
    // Example: "  12/2024" gives {"12", "/2024"}. A number without "/" gives its trimmed text and
    // an empty second part, so pairs compare equal regardless of the alignment blanks around the
    // slash.
    const size_t slash = number.find('/');
    if (slash == std::string_view::npos) return {std::string(text::alltrim(number)), {}};
    return {std::string(text::alltrim(number.substr(0, slash))), std::string(text::alltrim(number.substr(slash)))};
}

// The numbers the proposal needs, in index order: with a typed prefix those beginning with the first
// blank-padded form of the prefix that some number without further letters begins with; otherwise every number
// without a letter.
std::vector<std::string> candidate_numbers(std::string_view typed) {
    std::vector<std::string> numbers;
    // Without typed letters the whole index is walked and only letter-free numbers are kept, in
    // index order.
    if (!has_letter(typed)) {
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
            std::string number = dbf::get("NRINW").text_or();
            if (!has_letter(number)) numbers.push_back(std::move(number));
        }
        return numbers;
    }
    const std::string prefix = nrinw_prefix(typed);
    // A stored number may carry the prefix after alignment blanks, so each blank count is tried in
    // turn: prefix "AB" is tried as "AB", " AB" and so on up to nine blanks, the most that still
    // fit in 11 places.
    for (size_t blanks = 0; blanks + prefix.size() <= kNrInwWidth; ++blanks) {
        const std::string tried = std::string(blanks, ' ') + prefix;
        dbf::seek(Value(tried), true);
        if (dbf::eof()) continue;
        const std::string first = dbf::get("NRINW").text_or();
        // Only the first record at this blank count decides: for prefix "AB" a first record "ABC1"
        // rejects the count, and the next count is tried.
        if (!begins_with(first, tried) || has_letter(std::string_view(first).substr(tried.size()))) continue;
        // Once a form is accepted, every consecutive record beginning with it is taken, including
        // ones with further letters, and no later blank count is tried.
        for (; !dbf::eof(); dbf::skip(1)) {
            std::string number = dbf::get("NRINW").text_or();
            if (!begins_with(number, tried)) break;
            numbers.push_back(std::move(number));
        }
        break;
    }
    return numbers;
}

}  // namespace

std::string NOWYNRINW(std::string_view typed) {
    // The flag is read before switching areas. When KST has no area (table_area gives 0), the
    // proposal is made from an empty list.
    const bool right_aligned = module_flag(kRightAlignedNumbers);
    std::vector<std::string> numbers;
    if (const int area = table_area("KST")) {
        InArea in(area);
        dbf::set_order(kCardsByNumber);
        numbers = candidate_numbers(typed);
    }
    return propose_nrinw(typed, numbers, right_aligned);
}

bool NOWYN(std::string_view nrinw) {
    const std::string_view trimmed = text::rtrim(nrinw);
    // Scans back from the end of the right-trimmed text over the trailing run of digits: "AB0012"
    // gives "0012" and "AB" gives an empty run.
    size_t first_digit = trimmed.size();
    while (first_digit > 0 && text::is_digit(static_cast<uint8_t>(trimmed[first_digit - 1]))) --first_digit;
    const std::string_view digits = trimmed.substr(first_digit);
    // An empty run and a run of zeros alone are both refused, so "AB" and "000" fail alike.
    if (digits.find_first_not_of('0') == std::string_view::npos)
        return refuse("Numer ewidencyjny musi być większy od zera");
    const int area = table_area("KST");
    // Without a KST area nothing can be looked up, so the number is accepted.
    if (!area) return true;
    InArea in(area);
    dbf::set_order(kCardsByNumber);
    if (!dbf::seek(Value(number_key(nrinw)))) return true;
    std::string message = "Numer już użyty dla środka trwałego";
    if (dbf::get("ARCHIWUM").text_or() == "T") message += " archiwalnego";
    message += ":;Grupa: " + text::transform(dbf::get("GRUPA"), "@R !99-9999") + ";" +
               std::string(text::alltrim(dbf::get("NAZWA").text_or()));
    return refuse(message);
}

std::string NOWYNRDOK(std::string_view typdok) {
    // The year is the first four characters of BEGINFIN for the current period and is used only by
    // yearly numbering.
    const std::string year = BEGINFIN(current_period()).substr(0, 4);
    const bool yearly = module_flag(kDocumentNumbersPerYear);
    std::vector<std::string> numbers;
    // With no table in the current area, the proposal starts from no numbers.
    if (dbf::used()) {
        InArea in(dbf::select());
        dbf::set_order(kDocumentsByType);
        const std::string type = type_part(typdok);
        for (dbf::seek(Value(type)); !dbf::eof() && begins_with(dbf::get("TYPDOK").text_or(), type); dbf::skip(1))
            numbers.push_back(dbf::get("NRDOK").text_or());
    }
    return propose_nrdok(numbers, yearly, year);
}

namespace {

// The type of a document of the type's kind holding the number, other than record `self` of the current area
// (DOKRUCH); empty when there is none.
std::string document_with_number(std::string_view number, std::string_view typdok, uint32_t self) {
    // Example: "12/2024" matches a stored "   12/2024" but not "12/2023", since the pairs are
    // compared after split_number.
    const auto wanted = split_number(number);
    InArea in(dbf::select());
    dbf::set_order(kDocumentsByType);
    const std::string type = type_part(typdok);
    for (dbf::seek(Value(type)); !dbf::eof(); dbf::skip(1)) {
        const std::string stored_type = dbf::get("TYPDOK").text_or();
        if (!begins_with(stored_type, type)) break;
        // KONTRDNRDOK passes 0 as self for a new document and the record's own number when
        // editing, so an edited document does not conflict with itself.
        if (dbf::recno() != self && split_number(dbf::get("NRDOK").text_or()) == wanted)
            return std::string(text::rtrim(stored_type));
    }
    return {};
}

}  // namespace

bool KONTRDNRDOK(const Value& field, std::string_view typdok, bool is_new) {
    if (!dbf::used()) return true;
    const std::string conflict =
        document_with_number(field_value(field).text_or(), typdok, is_new ? 0 : dbf::recno());
    // refuse is reached only when another document holds the number, and its result becomes the
    // check's result.
    return conflict.empty() || refuse("Istnieje dokument " + conflict + " o tym numerze");
}

std::string keep_inventory_number_free(std::string& nrinw) {
    const int area = table_area("KST");
    if (!area) return {};
    {
        InArea in(area);
        dbf::set_order(kCardsByNumber);
        if (!dbf::seek(Value(number_key(nrinw)))) return {};
    }
    const std::string taken = nrinw;
    // The taken number, with trailing blanks cut, serves as the typed text, so its letter prefix
    // picks the series the replacement comes from.
    nrinw = NOWYNRINW(text::rtrim(taken));
    return "Numer ewidencyjny " + std::string(text::alltrim(taken)) + " został już użyty;Nadano numer " +
           std::string(text::alltrim(nrinw));
}

std::string keep_document_number_free(std::string& nrdok, std::string_view typdok, uint32_t self) {
    if (!dbf::used() || document_with_number(nrdok, typdok, self).empty()) return {};
    const std::string taken = nrdok;
    // The replacement is simply the next number of the type; nothing from the taken number is
    // kept.
    nrdok = NOWYNRDOK(typdok);
    return "Numer dokumentu " + std::string(text::alltrim(taken)) + " został już użyty;Nadano numer " +
           std::string(text::alltrim(nrdok));
}

std::string aligned_nrinw(std::string_view typed) {
    // The alignment flag is read on every call, so a changed module parameter takes effect at
    // once.
    return pad_nrinw(typed, module_flag(kRightAlignedNumbers));
}

bool PADLNRINW(const Value& field) {
    // The field is rewritten with its aligned form; the check never refuses.
    put_field_value(field, Value(aligned_nrinw(field_value(field).text_or())));
    return true;
}

bool PADLNRDOK(const Value& field) {
    put_field_value(field, Value(pad_nrdok(field_value(field).text_or())));
    return true;
}

// Names under which forms and scripts call these functions.
void register_numbering_tables() {
    register_function("NOWYNRINW", &NOWYNRINW);
    register_function("NOWYN", &NOWYN);
    register_function("NOWYNRDOK", &NOWYNRDOK);
    register_function("KONTRDNRDOK", &KONTRDNRDOK);
    register_function("PADLNRINW", &PADLNRINW);
    register_function("PADLNRDOK", &PADLNRDOK);
}

}  // namespace vk::assets
