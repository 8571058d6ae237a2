// The table functions expressions call by name.
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/internal/field_source.h"

namespace vk::dbf {

namespace {

double RECNO() { return recno(); }
bool EOF_() { return eof(); }
bool BOF_() { return bof(); }
bool FOUND() { return found(); }
bool DELETED() { return deleted(); }
double LASTREC() { return lastrec(); }
// With no argument the current area (0) is named; a fractional number is truncated, so 2.7 names
// area 2.
std::string ALIAS(std::optional<double> area) { return alias(area ? static_cast<int>(*area) : 0); }
// A name gives its area, or 0 when no area has it; no name gives the current area's number.
double SELECT(std::optional<std::string> name) { return name ? area_of(*name) : select(); }
bool USED() { return used(); }
double FCOUNT() { return field_count(); }
std::string FIELDNAME(double pos) { return field(static_cast<int>(pos)).name; }
double FIELDPOS(std::string name) { return field_pos(name); }
// With the current area not in use this gives an empty Value instead of the error get() would
// raise.
Value FIELDGET(double pos) { return used() ? get(static_cast<int>(pos)) : Value(); }
double INDEXORD() { return order(); }
std::string INDEXKEY(double n) { return order_key(static_cast<int>(n)); }
std::string DBFILTER() { return filter_text(); }
bool NETERR() { return neterr(); }

}  // namespace

// The field source is installed first, so that field references in compiled expressions read the
// engine's areas. Every function is registered with Trust::User, so texts from users and shared
// files may call them.
void register_functions() {
    install_field_source();
    register_function("RECNO", RECNO, Trust::User);
    register_function("EOF", EOF_, Trust::User);
    register_function("BOF", BOF_, Trust::User);
    register_function("FOUND", FOUND, Trust::User);
    register_function("DELETED", DELETED, Trust::User);
    register_function("LASTREC", LASTREC, Trust::User);
    // RECCOUNT is the same function as LASTREC.
    register_function("RECCOUNT", LASTREC, Trust::User);
    register_function("ALIAS", ALIAS, Trust::User);
    register_function("SELECT", SELECT, Trust::User);
    register_function("USED", USED, Trust::User);
    register_function("FCOUNT", FCOUNT, Trust::User);
    register_function("FIELDNAME", FIELDNAME, Trust::User);
    // FIELD is the same function as FIELDNAME.
    register_function("FIELD", FIELDNAME, Trust::User);
    register_function("FIELDPOS", FIELDPOS, Trust::User);
    register_function("FIELDGET", FIELDGET, Trust::User);
    register_function("INDEXORD", INDEXORD, Trust::User);
    register_function("INDEXKEY", INDEXKEY, Trust::User);
    register_function("DBFILTER", DBFILTER, Trust::User);
    register_function("NETERR", NETERR, Trust::User);
}

}  // namespace vk::dbf
