/*
 * Draws one document class's screen in rows 8 to 22, columns 14 to 78 of the frame: the fixed
 * labels first, then the stored values of the current DOKRUCH record beside them. label_screen
 * clears the region and writes the centred title, the class's labels and a "Komentarz:" rule.
 * value_screen must follow it, because it writes each field at columns matched to those labels and
 * ends with the comment text. comment_row places both the rule and the comment text. A code
 * outside the listed branches gets the receipt title, the common labels and a comment from row 21.
 */
#include "documents/internal/document_register_parts.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/code_lookups.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "screen/text_editor.h"

namespace vk::documents {

namespace {

using assets::code_text;
using assets::table_area;
using dbf::text_field;

}  // namespace

// ---- The class screens

const char* title_of(const std::string& k) {
    // Any code not matched here, "PR" included, falls through to the receipt title.
    if (k == "RO") return "LIKWIDACJA CAŁKOWITA";
    if (k == "ZW") return "ZMIANA WARTOŚCI";
    if (k == "KB") return "KOREKTA BIEGŁEGO";
    if (k == "KU") return "KOREKTA UMORZENIA";
    if (k == "MM") return "ZMIANA MIEJSCA UŻYTKOWANIA";
    if (k == "ZD") return "ZMIANA ISTOTNYCH DANYCH";
    return "PRZYJĘCIE DO EKSPLOATACJI";
}

// The first row of the class's comment.
int comment_row(const std::string& k) {
    // Each class's comment starts just below its last value row, with the rule one row above it.
    // For "KB", values fill rows 13 to 17, the rule is row 18 and the comment starts at 19.
    if (k == "RO") return 14;
    if (k == "ZW" || k == "KU") return 15;
    if (k == "KB" || k == "MM") return 19;
    return 21;
}

// Padding and then cutting to 65 columns makes every line overwrite the whole width of its row. A
// short text leaves blanks that erase what an earlier class drew there, and a long one is clipped.
void line(int row, const std::string& text) { term::write_at(row, 14, (text + std::string(65, ' ')).substr(0, 65)); }
void rule(int row, const char* label) {
    line(row, std::string(65, '\xc4'));
    if (label) term::write_at(row, 15, label);
}
void method_heading(int row) { line(row, " Amortyzacja              księgowa                podatkowa"); }

// The document classes that have a screen of their own.
const char* const kClassesWithScreens[] = {"PR", "RO", "ZW", "KB", "KU", "MM", "ZD"};
// Linear search over the seven codes; a code of the wrong case or length is not found.
bool has_own_screen(const std::string& k) {
    return std::find(std::begin(kClassesWithScreens), std::end(kClassesWithScreens), k) !=
           std::end(kClassesWithScreens);
}

void label_screen(const std::string& k) {
    term::clear_region(8, 14, 22, 78);
    // Centring by byte count. "KOREKTA UMORZENIA" has 17 characters, so (65 - 17) / 2 = 24 leading
    // spaces.
    line(8, std::string((65 - std::string(title_of(k)).size()) / 2, ' ') + title_of(k));
    line(9, " Typ:                                   Nr dokumentu:");
    line(10, " Data dokumentu");
    const int c = comment_row(k);
    if (k == "PR") {
        line(11, " Data nabycia                         Data przyjęcia");
        line(12, " Dział");
        line(13, " Osoba odpowiedzialna");
        rule(14);
        method_heading(15);
        line(16, " Rodzaj");
        line(17, " Wartość");
        line(18, " % stawki amort.");
        line(19, " Współczynnik am.");
    } else if (k == "RO") {
        line(11, " Data likwidacji");
    } else if (k == "ZW") {
        line(12, " Wartość  księgowa                    podatkowa");
    } else if (k == "KB") {
        rule(11);
        method_heading(12);
        line(13, " Rodzaj");
        line(14, " Wartość");
        line(15, " Umorzenie");
        line(16, " % stawki amort.");
        line(17, " Współczynnik am.");
    } else if (k == "KU") {
        method_heading(12);
        line(13, " Umorzenie");
    } else if (k == "MM") {
        line(11, " NOWA WARTOŚĆ:");
        line(12, " Dział");
        line(13, " Osoba odpowiedzialna");
        line(14, " POPRZEDNIA WARTOŚĆ:");
        line(15, " Dział");
        line(16, " Osoba odpowiedzialna");
    } else if (k == "ZD") {
        line(11, " NOWA WARTOŚĆ:                      POPRZEDNIA WARTOŚĆ:");
        line(12, " Nr inwentarzowy");
        line(13, " Grupa");
        line(14, " Stan");
        method_heading(16);
        line(17, " Rodzaj");
        line(18, " % stawki amort.");
        line(19, " Współczynnik am.");
    }
    // With "RO" the comment row is 14, so the rule lands on row 13.
    rule(c - 1, "Komentarz:");
}

namespace {

std::string money_text(const Value& v) { return text::transform(v, kAmount); }
std::string rate_text(const Value& v) { return text::transform(v, "999.99"); }
std::string coefficient_text(const Value& v) { return text::transform(v, "99.99"); }

}  // namespace

// Reads the current record of the DOKRUCH area through an AreaScope, which leaves the caller's
// selected area as it was.
void value_screen(const std::string& k) {
    dbf::AreaScope a(table_area("DOKRUCH"));
    auto get = [](const char* f) { return dbf::get(f); };
    term::write_at(9, 19, text::transform(get("TYPDOK"), "@R XX-XXX"));
    term::write_at(9, 25, text::upper(assets::CZYTAJTYPD(text_field("TYPDOK"))).substr(0, 20));
    term::write_at(9, 68, text_field("NRDOK"));
    term::write_at(10, 31, text::transform(get("DATADOK"), ""));
    // Writes rows downward from `row`: method names, then optional values, optional depreciation,
    // rates and coefficients. For "KB" at row 13 this gives 13 to 17, matching its labels. "PR" at
    // 16 skips depreciation and uses rows 16 to 19, and "ZD" at 17 uses only 17 to 19.
    auto methods = [&](int row, bool with_values, bool with_depreciation) {
        term::write_at(row, 37, code_text(kMethodTexts, text_field("RODZAMK")));
        term::write_at(row, 61, code_text(kMethodTexts, text_field("RODZAMP")));
        int r = row + 1;
        if (with_values) {
            term::write_at(r, 37, money_text(get("WARTOSCK")));
            term::write_at(r++, 61, money_text(get("WARTOSCP")));
        }
        if (with_depreciation) {
            term::write_at(r, 37, money_text(get("UMORZK")));
            term::write_at(r++, 61, money_text(get("UMORZP")));
        }
        // In the columns of the form's fields, which an update draws over them.
        term::write_at(r, 47, rate_text(get("STAWKAK")));
        term::write_at(r++, 71, rate_text(get("STAWKAP")));
        // The rate and the coefficient share the row r reached after the post-increment on the
        // line above.
        term::write_at(r, 48, coefficient_text(get("WSPOLCZK")));
        term::write_at(r, 72, coefficient_text(get("WSPOLCZP")));
    };
    // The branches mirror label_screen's; a class without a branch shows only the type, number,
    // date and comment.
    if (k == "PR") {
        term::write_at(11, 31, text::transform(get("DATAN"), ""));
        term::write_at(11, 68, text::transform(get("DATA"), ""));
        term::write_at(12, 36, assets::CZYTAJKOD(0, text_field("DZIAL")));
        term::write_at(13, 36, assets::CZYTAJOS(text_field("OSOBA"), 42));
        methods(16, true, false);
    } else if (k == "RO") {
        term::write_at(11, 31, text::transform(get("DATA"), ""));
    } else if (k == "ZW") {
        term::write_at(12, 35, money_text(get("WARTOSCK")));
        term::write_at(12, 64, money_text(get("WARTOSCP")));
    } else if (k == "KB") {
        methods(13, true, true);
    } else if (k == "KU") {
        term::write_at(13, 39, money_text(get("UMORZK")));
        term::write_at(13, 63, money_text(get("UMORZP")));
    } else if (k == "MM") {
        term::write_at(12, 37, assets::CZYTAJKOD(0, text_field("DZIAL")));
        term::write_at(13, 37, assets::CZYTAJOS(text_field("OSOBA"), 41));
        term::write_at(15, 37, assets::CZYTAJKOD(0, text_field("DZIALP")));
        term::write_at(16, 37, assets::CZYTAJOS(text_field("OSOBAP"), 41));
    } else if (k == "ZD") {
        term::write_at(12, 31, text_field("NRINW"));
        term::write_at(12, 67, text_field("NRINWP"));
        term::write_at(13, 31, text::transform(get("GRUPA"), "@R !99-9999"));
        term::write_at(13, 67, text::transform(get("GRUPAP"), "@R !99-9999"));
        term::write_at(14, 23, code_text(kStateTexts, text_field("STAN")));
        term::write_at(14, 60, code_text(kStateTexts, text_field("STANP")));
        methods(17, false, false);
    }
    comment_lines(text_field("OPIS"), comment_row(k));
}

// Writes every row from `first` through 22. Rows past the end of the text are blanked, and text
// lines beyond row 22 are not shown; for "RO" (first row 14) at most 9 lines appear.
void comment_lines(const std::string& text, int first) {
    // Wrapped at 65 columns, as its editor wraps it (soft line ends dropped).
    const auto lines = screen::text_to_lines(text, 65);
    for (int row = first; row <= 22; ++row) {
        const size_t i = static_cast<size_t>(row - first);
        line(row, i < lines.size() ? lines[i].cText : "");
    }
}

}  // namespace vk::documents
