// The code-table registers of "Kody systemu": classification groups, departments and funds, document types
// (on the record-form engine) and responsible persons (on the register list engine, with the import of
// persons from the suite's employees), and the workspace setup that registers them as tabs of one register
// group.
#pragma once

#include <string>

namespace vk::assets {

// Clears the register group and registers the code tables' tabs: -2 groups, -3 departments, -4 funds (only
// with ST_FUND), -5 persons, -6 document types. The menu then runs EWGRDO(tab).
void USTEWDPOM();
// The frame of a code-table screen: the title, a box over rows 3-23 with the column titles' row 4 divided
// off.
void KODYRAMA(const std::string& title);
void STKRST();
// kind 0: departments, 1: funds.
void STDF(int kind);
void STDOK();
void STOSOBY();
// Adds a person for each employee not dismissed whose number OSOBY does not hold yet; the number added.
int IMPORTZPLAC();

void register_code_register_functions();

}  // namespace vk::assets
