// The change register: the installation table "\tq\instal\REJZMIA.dbf" (alias RZ), one row per recorded change.
// Parameter saves always write to it when the table exists; record journalling (around appends, updates and
// deletions of the register and form engines) only after ZMIAINI has switched it on. Writing never reports
// anything: a missing table or a failed append leaves the register without the row and the caller unaffected;
// only a write that fails inside a unit of changes fails the unit, so that no change is kept without its row.
#pragma once

#include <string>
#include <string_view>

#include "platform/value/value.h"
#include "tables/descriptor.h"

namespace vk::tables {

// The register table's description, in the first free work area from 251.
TableDescriptor change_register_table();

// Text form of a value in the register: text as it is, numbers 15 wide with 4 decimals, dates in the current
// format, logicals "T"/"N", anything else empty.
std::string KONW(const Value& v);

// Appends one row per change ({field, before, after}) of the array, none for an empty one.
void ZAPRZ(const Value& changes, std::string table, std::string symbol, std::string warehouse,
           std::string position, std::string info, double record);

// Switches journalling on when the register table exists and reads the lists of monitored tables.
bool ZMIAINI();
// Whether table `name` is monitored for kind "A" (updates), "D" (appends) or "K" (deletions).
bool WYBRANY(std::string_view name, std::string_view kind);

// Journalling around a change of the current record (work areas up to 250 only).
bool REJZMIA_START(Value& snapshot, std::string kind);
bool REJZMIA_END(const Value& snapshot, Value& changes);
void REJZMIA_ZAP(const Value& changes, std::string kind);
void REJZMIA_NOWY();
// A memo of tables 33, 34, 35 or 89 changed to new_memo: one row when it differs from the stored one.
void REJMEMO(int table, std::string new_memo);

// The identifiers of the current record by the alias of its work area or by the table name (lower case, no
// extension): symbol, warehouse, position, second identifier and further information.
struct RecordIds {
    std::string symbol, warehouse, position, second, info;
};
RecordIds WSTAWRZ(std::string_view table);

// The monitored tables of each kind, shown in a dialog.
void LZBA();
void LZBD();
void LZBK();
// Browses the register in an order the user chooses.
void POKAZZMIA();
// The first work area from 251 with no table open.
int DAJSELROB();

// Journalling state back to off with empty lists (tests).
void reset_change_register();

void register_change_register_functions();

}  // namespace vk::tables
