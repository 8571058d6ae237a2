// The module's own tables 91-107, of data class "ST_DAT". Index order numbers are interface: callers select
// an order by its position in the list.
#include <cstdio>

#include "platform/text/cp852.h"

#include "tables/catalogue.h"
#include "tables/field_notation.h"

namespace vk::tables {
namespace {

using namespace notation;

// Inventory numbers of old tables become right-aligned 11-character numbers.
Conversion aligned(const char* field) {
    // The lambda keeps only the pointer to the field name, so that name must outlive the
    // conversion. The string literals passed here do. The field is read from the record being
    // converted when the conversion runs, not when it is made.
    return [field]() { return Value(align_inventory_number(current_field(field).text_or())); };
}

// The conversion for SYMBOL in INWM and INWP. It ignores whatever the old record held and gives
// every converted record "01".
Value symbol_01() {
    return Value("01");
}

// The plan period fields were once the month alone (C2), now year and month (C6).
Value month_of_plan_date() {
    // `month() % 100` keeps at most two digits, so the text fits the eight-byte buffer and the C2
    // field. A plan date in July gives "07".
    char month[8];
    std::snprintf(month, sizeof month, "%02d", current_field("DATAPLAN").date_or().month() % 100);
    return Value(std::string(month));
}
// Builds the six-character period from the four-digit year of DATAPLAN, followed by the old text
// of the same field with trailing blanks cut.
Conversion year_of_plan_date_and(const char* field) {
    return [field]() {
        char year[8];
        std::snprintf(year, sizeof year, "%04d", current_field("DATAPLAN").date_or().year() % 10000);
        // Example: DATAPLAN in 2021 and an old MCZMIAK of "03" give "202103". An old value of "3 "
        // is trimmed to "3" and gives "20213".
        return Value(year + std::string(text::rtrim(current_field(field).text_or())));
    };
}

// Every table of this file shares the directory "\TQ\ST\" and the data class "ST_DAT". Only the
// number, alias, DBF name, indexes and fields differ. The index and field lists are moved in, not
// copied.
TableDescriptor table(int number, const char* alias, const char* dbf, std::vector<IndexEntry> indexes,
                      std::vector<FieldEntry> fields) {
    TableDescriptor d;
    d.number = number;
    d.alias = alias;
    d.default_dir = "\\TQ\\ST\\";
    d.dbf = dbf;
    d.data_class = "ST_DAT";
    d.indexes = std::move(indexes);
    d.fields = std::move(fields);
    return d;
}

// Table 91 has five orders. NRINW and NRINWP are both realigned by `aligned`, and OPIS is a memo
// field.
TableDescriptor dokruch() {
    return table(91, "DOKRUCH", "DOKRUCH.DBF",
                 {{"DOKRUCH1.NTX", "DTOS(FIELD->DATADOK)"},
                  {"DOKRUCH2.NTX", "FIELD->NRINW+DTOS(FIELD->DATADOK)"},
                  {"DOKRUCH3.NTX", "FIELD->TYPDOK+FIELD->NRDOK"},
                  {"DOKRUCH4.NTX", "FIELD->KLASA+DTOS(FIELD->DATADOK)"},
                  {"DOKRUCH5.NTX", "FIELD->NRINW+FIELD->RRRRMM"}},
                 {C("TYPDOK", 4),
                  C("NRDOK", 10),
                  C("KLASA", 2),
                  D("DATADOK"),
                  C("NRINW", 11, aligned("NRINW")),
                  C("NRINWP", 11, aligned("NRINWP")),
                  D("DATA"),
                  D("DATAN"),
                  C("GRUPA", 7),
                  C("GRUPAP", 7),
                  C("DZIAL", 6),
                  C("DZIALP", 6),
                  C("OSOBA", 6),
                  C("OSOBAP", 6),
                  C("STAN", 1),
                  C("STANP", 1),
                  N("WARTOSCK", 13, 2),
                  N("WARTOSCP", 13, 2),
                  N("UMORZK", 13, 2),
                  N("UMORZP", 13, 2),
                  C("RODZAMK", 1),
                  C("RODZAMKP", 1),
                  C("RODZAMP", 1),
                  C("RODZAMPP", 1),
                  N("STAWKAK", 6, 2),
                  N("STAWKAKP", 6, 2),
                  N("STAWKAP", 6, 2),
                  N("STAWKAPP", 6, 2),
                  N("WSPOLCZK", 5, 2),
                  N("WSPOLCZKP", 5, 2),
                  N("WSPOLCZP", 5, 2),
                  N("WSPOLCZPP", 5, 2),
                  C("SYMBOP", 10),
                  M("OPIS"),
                  C("USERID", 2),
                  C("DEKRET", 6),
                  D("DATADEKR"),
                  C("FK", 6),
                  C("USERDEKR", 2),
                  C("RRRRMM", 6),
                  L("AKTPLAN")});
}

// Table 92 has two orders: by inventory number then RRRRMM period, and by period, group and
// inventory number. The second lets a period's records be walked group by group.
TableDescriptor amort() {
    return table(92, "AMORT", "AMORT.DBF",
                 {{"AMORTN.NTX", "FIELD->NRINW+FIELD->RRRRMM"},
                  {"AMORTR.NTX", "FIELD->RRRRMM+FIELD->GRUPA+FIELD->NRINW"}},
                 {C("GRUPA", 7), C("NRINW", 11, aligned("NRINW")), C("RRRRMM", 6), C("RODZAMK", 1),
                  C("RODZAMP", 1), N("STAWKAK", 6, 2), N("STAWKAP", 6, 2), N("WSPOLCZK", 5, 2),
                  N("WSPOLCZP", 5, 2), N("WARTOSCK", 13, 2), N("WARTOSCP", 13, 2), C("USERID", 2),
                  C("DEKRET", 6), D("DATADEKR"), C("FK", 6), C("USERDEKR", 2)});
}

// Table 93 has three orders. The first keys by inventory number with the start date. The other two
// lead with a date (TERMIN or DATADO) so records can be scanned in date order.
TableDescriptor ubezp() {
    return table(93, "UBEZP", "UBEZP.DBF",
                 {{"UBEZP1.NTX", "FIELD->NRINW+DTOS(FIELD->DATAOD)"},
                  {"UBEZP2.NTX", "DTOS(FIELD->TERMIN)+FIELD->NRINW"},
                  {"UBEZP3.NTX", "DTOS(FIELD->DATADO)+FIELD->NRINW"}},
                 {C("NRINW", 11, aligned("NRINW")), D("DATAOD"), D("DATADO"), C("NRUMOWY", 10),
                  C("RODZUMOWY", 10), N("WARTOSC", 13, 2), N("SKLADKAC", 13, 2), C("PLATNOSC", 1),
                  D("TERMIN"), N("SKLADKA", 13, 2), C("UWAGI", 50)});
}

// All three orders share the key NRDOW. The second and third add the conditions EMPTY(UZ_EXPORT)
// and its negation, so each record sits in the first order and in exactly one of the other two.
TableDescriptor stdow() {
    return table(94, "STDOW", "STDOW.DBF",
                 {{"STDOW.NTX", "FIELD->NRDOW"},
                  {"STDOWNE.NTX", "FIELD->NRDOW", false, "EMPTY(FIELD->UZ_EXPORT)"},
                  {"STDOWE.NTX", "FIELD->NRDOW", false, ".NOT. EMPTY(FIELD->UZ_EXPORT)"}},
                 {C("NRDOW", 10), D("DATA_K"), D("DATA_DOW"), D("DATA_EXP"), C("UZ_EXPORT", 2),
                  C("UZ_WPROW", 2), C("DZIENNIK", 3)});
}

// STR(NR_POZ,6) and STR(KOL_POZ,2) pad the numbers to fixed widths, so the concatenated key sorts
// position numbers in numeric order. For example, 12 becomes "    12" and sorts before "   100"
// within one NRDOW.
TableDescriptor stdekr() {
    return table(95, "STDEKR", "STDEKR.DBF",
                 {{"STPACZ.NTX", "FIELD->NRDOW+STR(FIELD->NR_POZ,6)+STR(FIELD->KOL_POZ,2)"},
                  {"STPKONT.NTX", "FIELD->KONTO"},
                  {"STDERRMM.NTX", "FIELD->RRRRMM"}},
                 {C("NRDOW", 10), C("KONTO", 13), C("KONTOMA", 13), C("KONTO4", 13), C("STR", 1),
                  N("WARTOSC", 17, 2), C("FAKTURA", 14), C("TRESC", 30), C("NR_UZYTK", 2), D("DATA_OP"),
                  N("NR_POZ", 6), N("KOL_POZ", 2), C("RODZ_POZ", 1), C("RRRRMM", 6)});
}

// Nine fixed fields come first, including the four-character year ROK.
TableDescriptor rocz() {
    std::vector<FieldEntry> fields{C("GRUPA", 7),      C("NRINW", 11, aligned("NRINW")),
                                   C("ROK", 4),        C("RODZAMK", 1),
                                   C("RODZAMP", 1),    N("STAWKAK", 6, 2),
                                   N("STAWKAP", 6, 2), N("WSPOLCZK", 5, 2),
                                   N("WSPOLCZP", 5, 2)};
    // The 20 amount fields are appended in this order after the nine, each as N 13,2, for 29
    // fields in all.
    for (const char* amount :
         {"W_BOK",    "W_BOP",    "W_PRZESZK", "W_PRZESZP", "W_ZWK",   "W_ZWP",      "W_ZMK",
          "W_ZMP",    "W_KBK",    "W_KBP",     "UM_BOK",    "UM_BOP",  "UM_PRZESZK", "UM_PRZESZP",
          "UM_ROKUK", "UM_ROKUP", "UM_JEDNK",  "UM_JEDNP",  "UM_KORK", "UM_KORP"})
        fields.push_back(N(amount, 13, 2));
    return table(
        96, "ROCZ", "ROCZ.DBF",
        {{"ROCZ1.NTX", "FIELD->NRINW+FIELD->ROK"}, {"ROCZ2.NTX", "FIELD->ROK+FIELD->GRUPA+FIELD->NRINW"}},
        std::move(fields));
}

// Table 97 holds people, ordered by evidence number or by surname.
TableDescriptor osoby() {
    return table(97, "OSOBY", "OSOBY.DBF",
                 {{"OSOBY.NTX", "FIELD->NREWID"}, {"OSOBYN.NTX", "FIELD->NAZWISKO"}},
                 {C("NREWID", 6), C("NAZWISKO", 47)});
}

// The alias DZIAL and the file DZIALY.DBF differ; the descriptor keeps both as given.
TableDescriptor dzial() {
    return table(98, "DZIAL", "DZIALY.DBF", {{"DZIALY.NTX", "FIELD->DZIAL"}},
                 {C("DZIAL", 6), C("NAZWA", 20), C("KONTO", 13)});
}

// Table 99 has two orders. The first keys by type and kind; the second puts KLASA first, so a
// class's types come together.
TableDescriptor typydok() {
    return table(
        99, "TYPYDOK", "TYPYDOK.DBF",
        {{"TYPYDOK.NTX", "FIELD->TYPDOK+FIELD->RODZAJ"},
         {"TYPYKLA.NTX", "FIELD->KLASA+FIELD->TYPDOK+FIELD->RODZAJ"}},
        {C("TYPDOK", 2), C("RODZAJ", 2), C("KLASA", 2), C("NAZWA", 20), C("SYMBOP", 10), C("SYMBFOR", 2)});
}

// Table 100 has two orders that both combine STID and NRINW, in opposite order.
TableDescriptor plam() {
    return table(
        100, "PLAM", "PLAM.DBF",
        {{"PLMRRRR.NTX", "str(FIELD->STID)+FIELD->NRINW"}, {"PLNRRRR.NTX", "FIELD->NRINW+str(FIELD->STID)"}},
        {N("STID", 12),        N("W_BK", 13, 2),    N("W_BP", 13, 2),
         N("W_UMK", 13, 2),    N("W_UMP", 13, 2),   C("NRINW", 11, aligned("NRINW")),
         C("NAZWA", 55),       D("DATAP"),          D("DATAL"),
         C("GRUPA", 7),        C("DZIAL", 6),       C("OSOBA", 6),
         C("STAN", 1),         C("SEZON", 12),      C("SEZONAM", 1),
         C("RODZAMK", 1),      C("RODZAMP", 1),     N("STAWKAK", 6, 2),
         N("STAWKAP", 6, 2),   N("WSPOLCZK", 5, 2), N("WSPOLCZP", 5, 2),
         N("UM_JEDNK", 13, 2), N("UM_JEDNP", 13, 2)});
}

// The field list is built in three steps: 21 fixed fields, then 24 monthly amounts, then six
// trailing fields, for 51 entries. MCZMIAK and MCZMIAP appear in both the first and the last step:
// as C2 filled from the plan month, and as C6 filled from year plus old text.
TableDescriptor plap() {
    std::vector<FieldEntry> fields{N("STID", 12),
                                   D("DATAPLAN"),
                                   D("DATAKOR"),
                                   C("MCZMIAK", 2, month_of_plan_date),
                                   C("MCZMIAP", 2, month_of_plan_date),
                                   C("GRUPA", 7),
                                   C("DZIAL", 6),
                                   C("OSOBA", 6),
                                   C("STAN", 1),
                                   C("RODZAMK", 1),
                                   C("RODZAMP", 1),
                                   C("SEZON", 12),
                                   C("SEZONAM", 1),
                                   N("W_BK", 13, 2),
                                   N("W_BP", 13, 2),
                                   N("W_UMK", 13, 2),
                                   N("W_UMP", 13, 2),
                                   N("STAWKAK", 6, 2),
                                   N("STAWKAP", 6, 2),
                                   N("WSPOLCZK", 5, 2),
                                   N("WSPOLCZP", 5, 2)};
    // Twelve WARTK and twelve WARTP fields. The book list is appended in full before the tax list,
    // so all WARTK fields come first.
    static const char* const kBookMonths[] = {"WARTK01", "WARTK02", "WARTK03", "WARTK04",
                                              "WARTK05", "WARTK06", "WARTK07", "WARTK08",
                                              "WARTK09", "WARTK10", "WARTK11", "WARTK12"};
    static const char* const kTaxMonths[] = {"WARTP01", "WARTP02", "WARTP03", "WARTP04",
                                             "WARTP05", "WARTP06", "WARTP07", "WARTP08",
                                             "WARTP09", "WARTP10", "WARTP11", "WARTP12"};
    for (const char* name : kBookMonths) fields.push_back(N(name, 13, 2));
    for (const char* name : kTaxMonths) fields.push_back(N(name, 13, 2));
    // The elements of an initializer list are const, so each entry is copied into `f`, and that
    // copy is then moved into the vector.
    for (FieldEntry f : {C("USERID", 2), C("TYPDOK", 4), C("NRDOK", 10), C("OPIS", 58),
                         C("MCZMIAK", 6, year_of_plan_date_and("MCZMIAK")),
                         C("MCZMIAP", 6, year_of_plan_date_and("MCZMIAP"))})
        fields.push_back(std::move(f));
    // The second order keys by TYPDOK+NRDOK, the same expression as DOKRUCH's third order.
    return table(101, "PLAP", "PLAP.DBF",
                 {{"PLDKRRRR.NTX", "str(FIELD->STID)+dtos(FIELD->DATAPLAN)"},
                  {"PLNDRRRR.NTX", "FIELD->TYPDOK+FIELD->NRDOK"}},
                 std::move(fields));
}

// Table 102 has a single order by its two-character code.
TableDescriptor fundusz() {
    return table(102, "FUNDUSZ", "FUNDUSZ.DBF", {{"FUNDUSZ.NTX", "FIELD->FUNDUSZ"}},
                 {C("FUNDUSZ", 2), C("NAZWA", 20), C("KONTO", 13)});
}

// Five of the seven orders lead with the one-character ARCHIWUM, so records are kept apart by that
// field before the rest of the key. KSTI orders by inventory number alone, and KSTL by DATAL,
// group and number.
TableDescriptor kst() {
    return table(
        103, "KST", "KST.DBF",
        {{"KST.NTX", "FIELD->ARCHIWUM+FIELD->NRINW"},
         {"KSTGI.NTX", "FIELD->ARCHIWUM+FIELD->GRUPA+FIELD->NRINW"},
         {"KSTGN.NTX", "FIELD->ARCHIWUM+FIELD->NAZWA"},
         {"KSTOGI.NTX", "FIELD->ARCHIWUM+FIELD->DZIAL+FIELD->OSOBA+FIELD->GRUPA+FIELD->NAZWA+FIELD->NRINW"},
         {"KSTPI.NTX", "FIELD->ARCHIWUM+DTOS(FIELD->DATAP)+FIELD->NRINW"},
         {"KSTI.NTX", "FIELD->NRINW"},
         {"KSTL.NTX", "DTOS(FIELD->DATAL)+FIELD->GRUPA+FIELD->NRINW"}},
        {C("ARCHIWUM", 1),     C("GRUPA", 7),      C("NRINW", 11, aligned("NRINW")),
         C("NAZWA", 55),       C("DZIAL", 6),      C("OSOBA", 6),
         D("DATAN"),           D("DATAP"),         C("NRFABR", 20),
         C("ROKPROD", 4),      C("PRODUCENT", 30), M("OPIS"),
         N("WARTOSCP", 13, 2), C("POLE1", 20),     C("POLE2", 20),
         C("FUNDUSZ", 2),      C("RODZAJ", 1),     C("ZRFINAN", 1),
         C("POCHODZ", 1),      C("SPLIKW", 1),     C("SEZON", 12),
         C("SEZONAM", 1),      C("RODZAMK", 1),    C("RODZAMP", 1),
         N("STAWKAK", 6, 2),   N("STAWKAP", 6, 2), N("WSPOLCZK", 5, 2),
         N("WSPOLCZP", 5, 2),  C("KONTO", 13),     C("SYMBUM", 10),
         D("DATAL"),           C("STAN", 1),       L("POKAZ_AMP")});
}

// Table 104 has one order by group; it carries a rate and three account numbers.
TableDescriptor krst() {
    return table(104, "KRST", "KRST.DBF", {{"KRST.NTX", "FIELD->GRUPA"}},
                 {C("GRUPA", 7), C("NAZWA", 70), N("STAWKA", 6, 2), C("KONTO", 13), C("KONTOAM", 13),
                  C("KONTOUM", 13)});
}

// Table 105 has one order by symbol and inventory date. SYMBOL is set to "01" for converted
// records.
TableDescriptor inwm() {
    return table(105, "INWM", "INWM.DBF", {{"INWMDATA.NTX", "FIELD->symbol+dtos(FIELD->DATAINW)"}},
                 {C("STATUS", 1), C("SYMBOL", 2, symbol_01), D("DATAINW")});
}

// All four orders begin with symbol and DATAINW, so each inventory's rows form one range. The
// orders then differ only in how rows within an inventory are sorted.
TableDescriptor inwp() {
    return table(
        106, "INWP", "INWP.DBF",
        {{"INWPGR0.NTX",
          "FIELD->symbol+dtos(FIELD->DATAINW)+FIELD->DZIAL+FIELD->NAZWISKO+FIELD->GRUPA+FIELD->NAZWA"},
         {"INWPGR1.NTX",
          "FIELD->symbol+dtos(FIELD->DATAINW)+FIELD->NAZWISKO+FIELD->DZIAL+FIELD->GRUPA+FIELD->NAZWA"},
         {"INWPGR2.NTX", "FIELD->symbol+dtos(FIELD->DATAINW)+FIELD->NRINW"},
         {"INWPGR3.NTX", "FIELD->symbol+dtos(FIELD->DATAINW)+FIELD->GRUPA+FIELD->NRINW"}},
        {D("DATAINW"), C("SYMBOL", 2, symbol_01), C("NRINW", 11, aligned("NRINW")), C("GRUPA", 7),
         C("NAZWA", 55), C("DZIAL", 6), C("OSOBA", 6), C("NAZWISKO", 47), N("WARTOSC", 13, 2),
         N("UMORZ", 13, 2), N("ST_KART", 3), N("ST_NATURA", 3), C("UWAGI", 69)});
}

// Opened as found: a new data group gets it with the structure of the template set's table.
TableDescriptor paczfk() {
    return table(107, "PACZFK", "PACZFK.DBF", {}, {});
}

}  // namespace

// Each call builds a new descriptor by value through its maker, so callers may change the result
// freely.
std::optional<TableDescriptor> KO_ST(int n) {
    switch (n) {
        case 91:
            return dokruch();
        case 92:
            return amort();
        case 93:
            return ubezp();
        case 94:
            return stdow();
        case 95:
            return stdekr();
        case 96:
            return rocz();
        case 97:
            return osoby();
        case 98:
            return dzial();
        case 99:
            return typydok();
        case 100:
            return plam();
        case 101:
            return plap();
        case 102:
            return fundusz();
        case 103:
            return kst();
        case 104:
            return krst();
        case 105:
            return inwm();
        case 106:
            return inwp();
        case 107:
            return paczfk();
        default:
            // Numbers outside 91 to 107, such as 90 or 108, get no descriptor.
            return std::nullopt;
    }
}

}  // namespace vk::tables
