// Installation tables of the suite that the catalogue itself knows, and the system tables opened by name.
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "tables/catalogue.h"
#include "tables/field_notation.h"

namespace vk::tables {
namespace {

using namespace notation;

// Used by installed() as the default directory and by KO_HELP as both the directory source and the
// default directory.
constexpr char kInstall[] = "\\TQ\\INSTAL\\";

// A table of the installation directory: the variable DIRINST when it holds text, else "\TQ\INSTAL\".
TableDescriptor installed(int number, const char* alias, const char* dbf, std::vector<IndexEntry> indexes,
                          std::vector<FieldEntry> fields) {
    TableDescriptor d;
    d.number = number;
    d.alias = alias;
    // dir_source names a variable here. KORAPREPARE uses it only when it holds text, and otherwise
    // uses default_dir.
    d.dir_source = "DIRINST";
    d.default_dir = kInstall;
    d.dbf = dbf;
    d.indexes = std::move(indexes);
    d.fields = std::move(fields);
    return d;
}

// Shared by tables 1 and 2 and by KO_HELP, so all three carry the same four fields.
std::vector<FieldEntry> help_fields() {
    return {C("POLE", 10), N("SYSTEM", 2), C("LINIA", 80), M("TEKST")};
}

// Used as the GROUP field's conversion in branches(), so the field takes the current record
// number.
Value record_number() {
    return Value(static_cast<long>(dbf::recno()));
}

// Table 1 gets only the first index and table 2 gets all four. The number argument is overwritten
// right after installed() builds the descriptor.
TableDescriptor help(int number, bool all_orders) {
    std::vector<IndexEntry> indexes{{"KORAHELP.NTX", "FIELD->POLE+STR(FIELD->SYSTEM,2,0)"}};
    if (all_orders) {
        indexes.push_back({"KORAHEL2.NTX", "STR(FIELD->SYSTEM,2,0)+FIELD->POLE"});
        indexes.push_back({"KORAHEL3.NTX", "UPPER(SUBSTR(FIELD->LINIA,1,11))+POLE+STR(FIELD->SYSTEM,2,0)"});
        indexes.push_back({"KORAHEL4.NTX", "UPPER(SUBSTR(FIELD->TEKST,1,11))+POLE+STR(FIELD->SYSTEM,2,0)"});
    }
    TableDescriptor d = installed(number, "KORAHELP", "KORAHELP.DBF", std::move(indexes), help_fields());
    d.number = 1;  // both open in area 1
    return d;
}

// UZYTKA and UZYTKALL share the key NR_UZYTK, and only UZYTKA carries the extra entries false and
// "FIELD->AKTYWNY". The conversions fill WYDRUK with 26 '1' characters and set AKTYWNY to true.
TableDescriptor users() {
    return installed(3, "UZ", "UZYTK.DBF",
                     {{"UZYTKA.NTX", "FIELD->NR_UZYTK", false, "FIELD->AKTYWNY"},
                      {"UZYTKID.NTX", "FIELD->IDENT"},
                      {"UZYTKALL.NTX", "FIELD->NR_UZYTK"}},
                     {C("NR_UZYTK", 2), C("IDENT", 8), C("NAZWISKO", 20), C("KATALOG", 40), N("HASLO", 9),
                      C("UPR", 20), C("SETS", 100), C("GROUPS", 100), C("KASAZAPLA", 3), C("DR_FISK", 30),
                      C("WYDRUK", 26, [] { return Value(std::string(26, '1')); }),
                      L("AKTYWNY", [] { return Value(true); }), N("NRMOD", 2)});
}

// Has no directory source, default directory or data class, so only KORAPREPARE's explicit
// directory or its last fallback sets where it opens. Tables 10, 11 and 12 differ only in number.
TableDescriptor forms(int number) {
    TableDescriptor d;
    d.number = number;
    d.alias = "FORM";
    d.dbf = "FORM.DBF";
    d.indexes = {{"FORM.NTX", "str(FIELD->NRLINII,4,0)"}};
    d.fields = {C("LINIA", 0), N("NRLINII", 4), C("ZNAKI", 42)};  // LINIA: any width passes
    return d;
}

// The data class 05_WAL makes KORAPREPARE take the directory from SETDRVRPATH over any variable or
// default; rates() uses the same class.
TableDescriptor currencies() {
    TableDescriptor d;
    d.number = 15;
    d.alias = "WKD";
    d.dbf = "WALUTY.DBF";
    d.data_class = "05_WAL";
    d.indexes = {{"WALUTY.NTX", "FIELD->WALUTA"}};
    d.fields = {C("WALUTA", 3),
                C("NAZWA", 20),
                C("SKROT", 10),
                C("KRAJ", 20),
                N("KURS", 11, 4),
                D("DATA"),
                N("P_EURO", 16, 8),
                C("TYP_WAL", 1,
                  [] {
                      // "S" whenever the code occurs anywhere in "ZLS ZLN", else "P". "ZLN" gives
                      // "S" and "USD" gives "P"; an empty code is found at position 0 and also
                      // gives "S".
                      const std::string code = current_field("WALUTA").text_or();
                      return Value(std::string("ZLS ZLN").find(code) != std::string::npos ? "S" : "P");
                  }),
                N("JEDNOSTKA", 5, 0, [] { return Value(1); })};
    return d;
}

TableDescriptor rates() {
    TableDescriptor d;
    d.number = 16;
    d.alias = "WKR";
    d.dbf = "KURSY.DBF";
    d.data_class = "05_WAL";
    // The descend(dtos(...)) parts order each currency's rates newest first in KURS_KOD, and all
    // rates newest first in KURS_DAT.
    d.indexes = {{"KURS_KOD.NTX", "FIELD->WALUTA+descend(dtos(FIELD->data))"},
                 {"KURS_DAT.NTX", "descend(dtos(FIELD->DATA))+FIELD->WALUTA"}};
    d.fields = {C("WALUTA", 3),
                D("DATA"),
                C("TABELA_KUR", 5),
                N("KURS_ZAKUP", 11, 4),
                N("KURS_SPRZE", 11, 4),
                N("KURS_SRED", 11, 4),
                N("JEDNOSTKA", 5, 0, [] { return Value(1); })};
    return d;
}

// Conversions copy GROUPTYPE into NAME and SETGROUP into NAZWA1 and NAZWAF1, and number GROUP by
// record number. WALUTA is chosen from today's date, not from any date in the record. SETGNUM keys
// GROUP through SSS, so its six-character text sorts in numeric order.
TableDescriptor branches() {
    auto same_as_setgroup = [] { return current_field("SETGROUP"); };
    return installed(
        23, "GROUP", "SETGROUP.DBF",
        {{"SETGGROU.NTX", "FIELD->SETGROUP+FIELD->NAME"}, {"SETGNUM.NTX", "SSS(FIELD->GROUP)"}},
        {C("SETGROUP", 15),
         C("NAME", 20, [] { return current_field("GROUPTYPE"); }),
         C("PREFIX", 4),
         C("ACCOUNT", 4),
         N("GROUP", 6, 0, record_number),
         C("PATH", 30),
         C("NAZWA1", 35, same_as_setgroup),
         C("NAZWA2", 35),
         C("NAZWA3", 35),
         C("KOD_POCZ", 10),
         C("MIASTO", 20),
         C("ULICA", 50),
         C("TELEFON", 20),
         C("FAX", 20),
         C("NIP", 14),
         C("NAZWAF1", 60, same_as_setgroup),
         C("NAZWAF2", 60),
         C("NAZWAF3", 60),
         C("NAZWAF4", 60),
         C("NAZWAF5", 60),
         C("NAZWAF6", 60),
         C("NAZWAF7", 60),
         C("WALUTA", 3, [] { return Value(Date::today() < Date::from_ymd(1995, 1, 1) ? "ZLS" : "ZLN"); }),
         C("REGON", 14),
         C("WOJ", 20),
         C("POWIAT", 20),
         C("GMINA", 20),
         C("ULICA1", 50),
         C("NRDOMU", 10),
         C("NRLOKALU", 10),
         C("POCZTA", 20),
         C("KODUS", 4),
         C("PATHJPK", 50),
         C("MAIL", 50),
         C("KRS", 10)});
}

}  // namespace

// Numbers without a case, such as 8, 14 or 17, give nothing, so KORAFILE goes on to the suite
// modules.
std::optional<TableDescriptor> catalogue_table(int n) {
    switch (n) {
        case 1:
            return help(1, false);
        case 2:
            return help(2, true);
        case 3:
            return users();
        case 4:
            return installed(4, "UZP", "UZYTKP.DBF", {{"UZYTKP.NTX", "FIELD->NR_UZYTK+FIELD->KATEX"}},
                             {C("NR_UZYTK", 2), C("KATEX", 15), C("UWAGI", 40)});
        case 5:
            // Tables 5, 6 and 7 are described with empty field lists.
            return installed(5, "SCH", "SCHEMAT.DBF", {{"SCHEMAT.NTX", "FIELD->TYP_ZB+FIELD->NAZWA_POLA"}},
                             {});
        case 6:
            return installed(6, "TZB", "TYPYZB.DBF",
                             {{"TYPYZB1.NTX", "FIELD->SYSTEM+FIELD->TYP_ZB+FIELD->NAZWA_ZB+FIELD->ZM_DIR"},
                              {"TYPYZB2.NTX", "FIELD->SYSTEM+FIELD->ZM_DIR+FIELD->TYP_ZB+FIELD->NAZWA_ZB"}},
                             {});
        case 7:
            return installed(7, "MOD", "MODULY.DBF", {}, {});
        case 9:
            return installed(
                9, "UZPSSWD", "UZPSSWD.DBF",
                {{"UZPSSWDD.NTX", "FIELD->NR_UZYTK+DToS(FIELD->DATA)"},
                 {"UZPSSWDP.NTX", "FIELD->NR_UZYTK+Str(FIELD->PASSWD, 9)+Descend(DToS(FIELD->DATA))"}},
                {C("NR_UZYTK", 2), N("PASSWD", 9), D("DATA")});
        case 10:
        case 11:
        case 12:
            return forms(n);
        case 13: {
            // With dir_source cleared, KORAPREPARE skips the variable step and starts from
            // default_dir.
            TableDescriptor d = installed(13, "ERR", "ERRORLOG.DBF", {},
                                          {C("NS", 3), D("DATE"), C("TIME", 8), C("ERROR", 20),
                                           C("LOCATION", 20), C("OPERATION", 40), M("MEMO")});
            d.dir_source.clear();  // always the fixed directory
            return d;
        }
        case 15:
            return currencies();
        case 16:
            return rates();
        case 20:
            // SETHNAME upper-cases the whole joined key, so name order ignores case across group,
            // symbol and name.
            return installed(
                20, "HEAD", "SETHEADS.DBF",
                {{"SETHNAME.NTX", "UPPER(FIELD->SETGROUP+FIELD->SYMBOL+FIELD->NAME)"},
                 {"SETHSET.NTX", "SSS(FIELD->SET)"}},
                {N("SET", 6), C("NAME", 40), C("SYSTEMS", 40), C("SYMBOL", 4), C("SETGROUP", 15)});
        case 21:
            return installed(
                21, "ITEM", "SETITEMS.DBF",
                {{"SETISET.NTX", "SSS(FIELD->SET)+FIELD->TYPE"}, {"SETICLAS.NTX", "SSS(FIELD->CLASS)"}},
                {N("SET", 6), N("CLASS", 6), C("TYPE", 6)});
        case 22:
            return installed(22, "CLASS", "SETCLASS.DBF",
                             {{"SETCCLAS.NTX", "SSS(FIELD->CLASS)"},
                              {"SETCTYPE.NTX", "FIELD->TYPE+UPPER(FIELD->NAME)"},
                              {"SETCTPAT.NTX", "FIELD->TYPE+FIELD->PATH"},
                              {"SETCTDZI.NTX", "FIELD->TYPE+UPPER(FIELD->NAME)", false,
                               "FIELD->TYPE$\"03_BA1|03_BA2|03_BA5\""}},
                             {N("CLASS", 6), C("NAME", 40), C("TYPE", 6), C("PATH", 40)});
        case 23:
            return branches();
        case 24:
            return installed(
                24, "DEPTS", "SETDEPTS.DBF",
                {{"SETDDEPT.NTX", "UPPER(FIELD->DEPT)+FIELD->TYPE"}, {"SETDCLAS.NTX", "SSS(FIELD->CLASS)"}},
                {C("TYPE", 1), C("DEPT", 6), C("NAME", 20), N("CLASS", 6), C("BACCOUNT", 5), C("STATE", 1)});
        case 56:
            return installed(56, "AKASA", "AUTOKASA.DBF",
                             {{"AUTOKASA.NTX", "SSS(FIELD->SET,6)+FIELD->NR_UZYTK+KODF"}},
                             {N("SET", 6), C("NR_UZYTK", 2), C("KODF", 1), C("KASAZAPLA", 3), L("CZYBANK")});
        // Like forms(), this descriptor has no directory source, default directory or data class.
        case 248: {
            TableDescriptor d;
            d.number = 248;
            d.alias = "FORM_G";
            d.dbf = "FORM_G.DBF";
            d.indexes = {{"FORM_G.NTX", "FIELD->FLAGS+str(FIELD->TOP,5,0)+str(FIELD->LEFT,5,0)"}};
            d.fields = {C("FLAGS", 1),     C("PATHF", 80), N("LEFT", 5),   N("TOP", 5),   N("WIDTH_CH", 5),
                        N("HEIGHT_CH", 5), N("WIDTH", 5),  N("HEIGHT", 5), L("UNDER_TXT")};
            return d;
        }
        default:
            return std::nullopt;
    }
}

namespace {

// A system table: no work area yet, no data class, the same literal directory in slots 3 and 4.
TableDescriptor system_table(const char* alias, const char* dir, const char* dbf,
                             std::vector<IndexEntry> indexes, std::vector<FieldEntry> fields) {
    TableDescriptor d;
    d.alias = alias;
    // The literal directory also sits in dir_source. KORAPREPARE first tries it as a variable name
    // and, finding no text variable, falls back to default_dir, which holds the same directory.
    d.dir_source = dir;
    d.default_dir = dir;
    d.dbf = dbf;
    d.indexes = std::move(indexes);
    d.fields = std::move(fields);
    return d;
}

// Only the asked name is trimmed and upper-cased; the expected names are upper-case literals, so "
// korahelp " matches.
bool is_name(std::string_view asked, const char* name) {
    return text::upper(text::alltrim(asked)) == name;
}

}  // namespace

// Same fields as tables 1 and 2, but a different DBF, different index files and the default
// number.
std::optional<TableDescriptor> KO_HELP(std::string_view name) {
    if (!is_name(name, "KORAHELP")) return std::nullopt;
    return system_table("KORAHELP", kInstall, "VEKHELP.DBF",
                        {{"VEKHLP.NTX", "FIELD->POLE+STR(FIELD->SYSTEM,2,0)"},
                         {"VEKHLPSY.NTX", "STR(FIELD->SYSTEM,2,0)+FIELD->POLE"},
                         {"VEKHLPL.NTX", "UPPER(SUBSTR(FIELD->LINIA,1,11))+POLE+STR(FIELD->SYSTEM,2,0)"},
                         {"VEKHLPTX.NTX", "UPPER(SUBSTR(FIELD->TEKST,1,11))+POLE+STR(FIELD->SYSTEM,2,0)"}},
                        help_fields());
}

// Accepts only the two names VEKMAKE and VEKMOD; any other name gives nothing.
std::optional<TableDescriptor> KO_MAKE(std::string_view name) {
    if (is_name(name, "VEKMAKE")) {
        return system_table("VEKMAKE", "\\VEKMAKE\\", "VEKMAKE.DBF",
                            {{"MKSYMBOL.NTX", "FIELD->SYMBOL"},
                             {"MKWER.NTX", "FIELD->SYMBOL+sss(FIELD->WERSJA)+sss(FIELD->WERSOFT)"},
                             {"MKSMBDT.NTX", "FIELD->SYMBOL+DTOS(FIELD->DATA)+FIELD->CZAS"}},
                            {C("SYMBOL", 4), N("WERSJA", 4, 1), N("WERSOFT", 4), D("DATA"), C("CZAS", 8),
                             C("KLASYFIK", 1), M("OPIS", 1)});
    }
    if (is_name(name, "VEKMOD")) {
        return system_table("VEKMOD", "\\VEKMAKE\\", "VEKMOD.DBF",
                            {{"MDSYMBOL.NTX", "FIELD->SYMBOL"}, {"MDNAZWA.NTX", "FIELD->NAZWA"}},
                            {C("SYMBOL", 4), C("NAZWA", 78)});
    }
    return std::nullopt;
}

}  // namespace vk::tables
