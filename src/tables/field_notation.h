// Short notation for field lists written as data: C("NAZWA", 55), N("WARTOSC", 13, 2), D("DATA"), L("FLAG"),
// M("OPIS").
#pragma once

#include "tables/descriptor.h"

namespace vk::tables::notation {

// Each builder fills the entry by position and leaves len_of and dec_of empty; only C and N take
// their width from the caller.
inline FieldEntry C(const char* name, int len, Conversion convert = nullptr) {
    return FieldEntry{name, 'C', len, 0, std::move(convert)};
}
inline FieldEntry N(const char* name, int len, int dec = 0, Conversion convert = nullptr) {
    return FieldEntry{name, 'N', len, dec, std::move(convert)};
}
// Dates and logicals get the fixed DBF widths 8 and 1 and no decimals.
inline FieldEntry D(const char* name, Conversion convert = nullptr) {
    return FieldEntry{name, 'D', 8, 0, std::move(convert)};
}
inline FieldEntry L(const char* name, Conversion convert = nullptr) {
    return FieldEntry{name, 'L', 1, 0, std::move(convert)};
}
// A memo entry takes no conversion and defaults to a width of 10.
inline FieldEntry M(const char* name, int len = 10) {
    return FieldEntry{name, 'M', len, 0};
}

}  // namespace vk::tables::notation
