// The standard function library of the expression language, entered into the by-name registry. Every function
// here is free of file, process, mail and table-writing side effects, so all are entered as safe for user texts
// (Trust::User); a function that is not must be entered with Trust::Program.
//
// Text:      ALLTRIM AT ASC CHR ISALPHA ISDIGIT ISLOWER ISUPPER LEFT LEN LOWER LTRIM PADC PADL PADR RAT
//            REPLICATE RIGHT RTRIM SPACE STR STRTRAN STRZERO STUFF SUBSTR TRANSFORM TRIM UPPER VAL
// Numbers:   ABS EXP INT LOG MAX MIN MOD ROUND SQRT
// Dates:     CDOW CMONTH CTOD DATE DAY DOW DTOC DTOS MONTH SECONDS STOD TIME YEAR
// Arrays:    AADD ACLONE ACOPY ADEL AEVAL AFILL AINS ARRAY ASCAN ASIZE ASORT ATAIL (LEN, EMPTY)
// Values:    DESCEND EMPTY EVAL IF IIF TYPE VALTYPE
//
// Notes on choices:
// - STR(n) of a number read from a field uses the field's width and decimals; of a computed number the default
//   width (10 integer places, plus the point and the number's decimals). STR(n, w) has no decimals.
// - DESCEND of a text inverts every byte in the program's text order; of a number it negates; of a date it gives
//   the number -(day number), so later dates give smaller numbers and the empty date (0) sorts after every date,
//   as it sorts before every date ascending; of a logical its negation.
// - CMONTH and CDOW give Polish names ("Styczeń", "Poniedziałek").
// - TYPE compiles its text at the trust of the calling code; a text calling a function outside this library
//   gives "UI" without being evaluated, a text that does not compile "UE", a failing one "U".
// - Texts and arrays that a function would make longer than kMaxValueLength (texts) or 1,048,576 elements
//   (arrays) raise a limit error instead.
// RECNO, EOF, BOF, FOUND, DELETED and LASTREC belong to the table engine, which enters them itself.
#pragma once

namespace vk::expr {

void register_standard_functions();

}  // namespace vk::expr
