// What the module's table helpers share: the module parameters by position, the work area of an open table,
// a scope that works in that area and puts its order and record back, amounts in whole cents, and the field
// value a form field holds.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "platform/dbf/dbf.h"
#include "platform/value/value.h"
#include "startup/work_areas.h"

namespace vk::assets {

// Orders of the module's tables used here (their position in the table's index list).
inline constexpr int kCardsByNumber = 6;     // KST: NRINW
inline constexpr int kDocumentsByAsset = 2;  // DOKRUCH: NRINW + DTOS(DATADOK)
inline constexpr int kDocumentsByType = 3;   // DOKRUCH: TYPDOK + NRDOK
inline constexpr int kWriteOffsByAsset = 1;  // AMORT: NRINW + RRRRMM
inline constexpr int kTypesByCode = 1;       // TYPYDOK: TYPDOK + RODZAJ

// An inventory number as the key part of the tables: 11 characters.
std::string number_key(std::string_view nrinw);

// Module parameter n (STMEM).
Value module_param(int n);
bool module_flag(int n);
std::string module_text(int n);

// The work area of an open table by alias; a missing one is raised as an unused-area error, and 0 is returned
// when the error handler lets the caller go on.
int table_area(std::string_view alias);

// Selects an area for the scope; at its end the area's order and record are put back and the previous area is
// selected again. A write of the area's record that the move back makes and that fails is raised to the caller,
// unless an error is already on its way out (its unit is played back: the record's change goes with it).
class InArea {
  public:
    explicit InArea(int area) : scope_(area), state_(startup::SAREA()), errors_(std::uncaught_exceptions()) {}
    ~InArea() noexcept(false) {
        if (std::uncaught_exceptions() == errors_) {
            startup::RAREA(state_);
            return;
        }
        try {
            startup::RAREA(state_);
        } catch (...) {
        }
    }
    InArea(const InArea&) = delete;
    InArea& operator=(const InArea&) = delete;
    uint32_t record() const { return state_.recno; }

  private:
    dbf::AreaScope scope_;
    startup::AreaState state_;
    int errors_;
};

// The card's data a document of the class sets: all of them it holds, whatever the card held at its save (a
// receipt all, KB the methods, ZD the methods, group and state, MM the department and person, RO the state).
struct DocumentSets {
    bool methods = false, group = false, place = false, state = false;
};
DocumentSets document_sets(std::string_view klasa);

// Amounts are summed in whole cents, so sums carry no binary error: an amount is rounded to the cent the way
// the program rounds (half away from zero) and taken as an integer; the result goes back to the nearest double
// of the decimal amount, as a field read of the same text would give.
int64_t cents_of(double amount);
int64_t cents_of(const Value& amount);
double amount_of(int64_t cents);
Value money(int64_t cents);
// The field of the current record in cents.
int64_t field_cents(const char* name);
// A field's position in the current area, for walks that read it from many records; a missing field is raised as
// a read of it by name is.
int field_position(const char* name);
// The field at a position of the current record in cents.
int64_t cents_at(int pos);
// Stores an amount in cents into the field at a position of the current record.
void put_cents(int pos, int64_t cents);

// The value of a form field (being edited: what its buffer holds), or the value itself when it is no field.
Value field_value(const Value& field);
// Puts a normalised value into a form field and shows it.
void put_field_value(const Value& field, const Value& value);

// The alert of a validator: the message shown, false returned.
bool refuse(const std::string& message);

}  // namespace vk::assets
