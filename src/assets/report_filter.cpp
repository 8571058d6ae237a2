/*
 * Decides whether a fixed-asset card passes the extra report filter, and builds the header text
 * for that filter. The filter is a field name, one of extra_filter_choices, paired with a value.
 * DODFILTR positions the KST area on the card and compares that field. TXTDFILTR turns the same
 * pair into "label: value", showing coded fields through their dictionaries. Both treat a blank
 * field name as no filter, and both are registered with Trust::User.
 */
#include "assets/report_filter.h"

#include "assets/code_lookups.h"

#include "assets/asset_areas.h"
#include "assets/text_helpers.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/text/cp852.h"
#include "tables/locks.h"

namespace vk::assets {

namespace {

// A filter choice by its stored name; none for " " and for names outside the choices.
const FilterChoice* choice_of(std::string_view field) {
    // The name is trimmed and upper-cased, so " pole1 " finds POLE1; the none choice (" ") is
    // never returned because a blank name stops at the next line.
    const std::string name = text::upper(text::alltrim(field));
    if (name.empty()) return nullptr;
    for (const FilterChoice& c : extra_filter_choices())
        if (name == c.name) return &c;
    return nullptr;
}

}  // namespace

const std::vector<FilterChoice>& extra_filter_choices() {
    static const std::vector<FilterChoice> choices = {
        {"Bez dodatkowego filtru", " "},
        {"POLE 1", "POLE1"},
        {"POLE 2", "POLE2"},
        {"NR FABRYCZNY", "NRFABR"},
        {"ROK PRODUKCJI", "ROKPROD"},
        {"PRODUCENT", "PRODUCENT"},
        {"FUNDUSZ DZIAŁALNOŚCI", "FUNDUSZ"},
        {"RODZAJ", "RODZAJ"},
        {"ŹRÓDŁO FINANSOWANIA", "ZRFINAN"},
        {"POCHODZENIE", "POCHODZENIE"},
        {"KONTO SUBSYNTETYCZNE", "KONTO"},
    };
    return choices;
}

bool DODFILTR(std::string_view nrinw, std::string_view field, const Value& value, bool current) {
    const int area = table_area("KST");
    if (!area) return false;
    dbf::AreaScope in(area);
    // With current the card is taken as already positioned; otherwise the seek by the card-number
    // key decides found.
    const bool found = current || tables::HARDSEEK(Value(kCardsByNumber), Value(number_key(nrinw)));
    std::string name = text::upper(text::alltrim(field));
    // No filter passes every card, even one the seek did not find.
    if (name.empty() || value.empty()) return true;
    // The parameter stores POCHODZENIE, but the card field is POCHODZ.
    if (name == "POCHODZENIE") name = "POCHODZ";
    const int pos = dbf::field_pos(name);
    if (pos == 0) return true;  // no card field: no filter
    return found && exact_equal(dbf::get(pos), value);
}

std::string TXTDFILTR(std::string_view field, const Value& value) {
    const FilterChoice* c = choice_of(field);
    if (!c) return {};
    const std::string name = c->name;
    std::string shown;
    if (value.empty()) {
        shown = "Wszystkie";
    } else if (name == "FUNDUSZ") {
        shown = text::alltrim(CZYTAJKOD(1, value.text_or()));
    } else if (name == "RODZAJ") {
        shown = WYSWSKROT(code_dictionary({{"N", "Nowy"}, {"U", "Używany"}}), value);
    } else if (name == "ZRFINAN") {
        shown = WYSWSKROT(code_dictionary({{"W", "Środki własne"},
                                      {"B", "Środki budżetowe"},
                                      {"P", "Kredyt krajowy"},
                                      {"Z", "Środki z zagranicy"},
                                      {"K", "Zagr. kredyt bankowy"},
                                      {"I", "Inne źródła"}}),
                          value);
    } else if (name == "POCHODZENIE") {
        shown = WYSWSKROT(code_dictionary({{"K", "Kraj"}, {"I", "Import"}}), value);
    } else {
        shown = text::rtrim(value.text_or());
    }
    // E.g. NRFABR with the value "A12  " gives "NR FABRYCZNY: A12".
    return std::string(c->label) + ": " + shown;
}

void register_report_filter() {
    register_function("DODFILTR", &DODFILTR, Trust::User);
    register_function("TXTDFILTR", &TXTDFILTR, Trust::User);
}

}  // namespace vk::assets
