// The other suite modules' tables this module opens, written as data: key and FOR texts as those modules
// write them into their index files, so the key check keeps the files they built. Conversions are expression
// texts where they are plain, hand-written where they read the old record or call the bank functions.
#include "catalogue/suite_tables.h"

#include <string>

#include "bank/cash_desks.h"
#include "bank/rates.h"
#include "catalogue/suite_generated.h"
#include "catalogue/suite_helpers.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/text/format.h"
#include "tables/field_notation.h"

namespace vk::catalogue {
namespace {

using namespace tables::notation;
using tables::Conversion;
using tables::FieldEntry;
using tables::IndexEntry;
using tables::TableDescriptor;

// Width of the cash desk's code at the front of a cash report's identifier.
constexpr int kDeskCodeWidth = 3;

Conversion expr(const char* text) {
    return tables::expression_conversion(text);
}

// A field of the old record as text or number (empty when the old table lacks it).
std::string old_text(const char* alias, const char* name) {
    return tables::old_field(alias, name).text_or();
}

// Numeric twins of the five-character identifiers: KONWERTID turns the old record's identifier
// text into a whole number for the 13-wide field.
Conversion identifier_number(const char* field) {
    return [field] { return Value::number(bank::KONWERTID(old_text("DZAP", field)), 0); };
}

Conversion old_rate(const char* field) {
    // Copies the old record's rate with 8 decimals; a missing or non-numeric field gives 0.
    return [field] { return Value::number(tables::old_field("DZAP", field).num_or(0), 8); };
}

// Sets only the number, alias, file, class, indexes and fields; the directory source, default
// directory and memo keep the descriptor's defaults unless set afterwards, as pracow does.
TableDescriptor table(int number, const char* alias, const char* dbf, const char* data_class,
                      std::vector<IndexEntry> indexes, std::vector<FieldEntry> fields) {
    TableDescriptor d;
    d.number = number;
    d.alias = alias;
    d.dbf = dbf;
    d.data_class = data_class;
    d.indexes = std::move(indexes);
    d.fields = std::move(fields);
    return d;
}

TableDescriptor kl() {
    // Index entries are either {file, key} or {file, key, false, FOR}. NRRACHBANK is looked up by
    // the current record's KONTO through SEEKACCOUNT, keeping the first part of its answer. WALUTA
    // calls WALKL, which reads klmem.mem again for every converted record. DNDLUGK copies DNDLUG.
    return table(
        33, "KL", "KLIENCI.DBF", "04_BA0",
        {{"KLIENCIK.NTX", "FIELD->KLIENT"},
         {"KLIENCIM.NTX", "FIELD->MIASTO+FIELD->KLIENT"},
         {"KLDOSTAW.NTX", "FIELD->KLIENT", false, "FIELD->DOSTAWCA"},
         {"KLODBIOR.NTX", "FIELD->KLIENT", false, "FIELD->ODBIORCA"},
         {"KLRODZAJ.NTX", "FIELD->KLRODZAJ+FIELD->KLIENT", false, "!EMPTY(FIELD->KLRODZAJ)"},
         {"KLNIP.NTX", "cyfry(FIELD->NIP)"},
         {"KLNRKONT.NTX", "FIELD->NUMER_K"},
         {"KLIROZR.NTX", "FIELD->KLIENT", false, "FIELD->DOROZRACH"},
         {"KLFILIE.NTX", "FIELD->CENTRALA+FIELD->TEAM+FIELD->KLIENT", false, "!EMPTY(FIELD->CENTRALA)"},
         {"KLOPIEKUN.NTX", "FIELD->TEAM+FIELD->KLIENT"},
         {"KLNRRB1.NTX", "cyfry(FIELD->NRRACHBANK)"}},
        {C("PESEL", 11),
         C("REGON", 9),
         C("NIP", 14),
         C("ROZRACH", 1),
         C("UWAGI", 30),
         C("NUMER_K", 13),
         N("KREDYTNA", 17, 2),
         N("KREDYTZO", 17, 2),
         L("DOSTAWCA"),
         L("ODBIORCA"),
         C("KLRODZAJ", 1),
         C("TELEFON", 40),
         C("NRRACHBANK", 80,
           [] { return Value(bank::SEEKACCOUNT(tables::current_field("KONTO").text_or()).first); }),
         C("KONTO", 80),
         C("KOD_RAB", 2),
         C("BEZFAK", 1),
         C("GMINA", 20),
         C("POWIAT", 30),
         C("TELEX", 50),
         C("WWW", 40),
         L("OSWODB"),
         D("OSWDATA"),
         D("OSWDATADO"),
         L("PFRON"),
         D("PFRDATA"),
         D("PFRDATADO"),
         L("PCHRON"),
         C("FORMAZAP", 3),
         L("DOROZRACH", expr(".T.")),
         C("CENTRALA", 15),
         C("TEAM", 10),
         C("AW_KODPOCZ", 10),
         C("AW_MIASTO", 20),
         C("AW_ULICA", 50),
         C("KRAJ", 20, expr("\"POLSKA\"")),
         C("WALUTA", 3, [] { return Value(WALKL()); }),
         C("UWAGI_SK", 53),
         N("DNDLUG", 3),
         C("UE_KRAJ", 2),
         N("DNDLUGK", 3, 0, expr("DNDLUG")),
         D("DATAPOCZ"),
         L("ZGODA"),
         C("NR_UZYTK1", 2),
         L("CENANAWZ", expr(".T.")),
         C("RODZCENY", 1),
         C("BANKFA", 3),
         C("FORMFA", 12),
         N("NKOPIE", 2),
         D("KONC1OD"),
         D("KONC1DO"),
         D("KONC2OD"),
         D("KONC2DO"),
         D("KONC3OD"),
         D("KONC3DO"),
         D("KONC4OD"),
         D("KONC4DO"),
         C("ILN", 13),
         C("SPRZAM", 1),
         C("DOD", 1),
         C("OPKWP", 2),
         C("OPKWY", 2),
         C("OPBWP", 2),
         C("OPBWY", 2),
         C("RODZFA", 2),
         C("RODZDO", 2),
         C("CENAPOD", 1, expr("\"T\"")),
         C("EXPORT", 1, expr("\"N\"")),
         N("CENAM", 2, 0, expr("0")),
         D("FAKELOD"),
         D("FAKELDO"),
         L("DOAKCW"),
         C("ZWAKCW", 1),
         C("NAZWA1", 45),
         C("NAZWA2", 45),
         C("NAZWA3", 45),
         C("KONC1", 10),
         C("KONC2", 10),
         C("KONC3", 10),
         C("KONC4", 10),
         C("SRTRAN", 3),
         L("MKASOWA"),
         D("DATZGO"),
         C("NRDOWOS", 10),
         C("OSWUWAGI", 14),
         L("JPK_TP")});
}

TableDescriptor ka() {
    // The KASABANK key puts "B" before bank codes and "K" before cash-desk codes, so the two kinds
    // sort into separate groups keyed by KASA.
    return table(
        58, "KA", "KASY.DBF", "06_KAS", {{"KASABANK.NTX", "if(FIELD->CZYBANK,\"B\",\"K\")+FIELD->KASA"}},
        {C("WALUTA", 3, expr("\"ZLN\"")), L("CZYBANK", expr(".F.")), C("KONTO", 13), C("NRRACHB", 40),
         C("NAZWA", 40), C("KASA", 3), L("DOMYSLNE"), N("AUTORAPORT", 1, 0, expr("0")),
         L("KREDYTOWY", expr(".F.")), L("AKTYWNY", expr(".T.")), C("RS_VAT", 3), L("VAT", expr(".F."))});
}

TableDescriptor idobr() {
    // The key index.
    return table(64, "IDOBR", "IDOBROT.DBF", "06_BA6", {{"ID.NTX", "FIELD->DOKID"}}, {C("DOKID", 5)});
}

TableDescriptor dzap() {
    const char* const by_cash = "RODZAJ=\"K\"";
    // by_cash limits the date and report indexes to cash records (RODZAJ "K"). DOKIDNOTY and
    // DOKIDZAPL default to five code-0 characters, and NDOKIDZAPL holds KONWERTID of that same
    // text, so a new record's number agrees with its empty identifier. The rate defaults are
    // 0.0001, and the two KURS_ROZ fields copy the old rates.
    return table(
        66, "DZAP", "DOKZAPLA.DBF", "06_BA6",
        {{"DOKOIDOD.NTX", "FIELD->DOKIDOD"},
         {"DOKOIDDO.NTX", "FIELD->DOKIDDO"},
         {"DOKOIDNO.NTX", "FIELD->DOKIDNOTY", false, "!EMPTY(FIELD->DOKIDNOTY)"},
         {"DOKIDODK.NTX", "DTOS(FIELD->DATA)+FIELD->DOKIDOD", false, by_cash},
         {"DOKIDDOK.NTX", "DTOS(FIELD->DATA)+FIELD->DOKIDDO", false, by_cash},
         {"DOKMPRAP.NTX", "FIELD->KOMPRAP+str(FIELD->KOMPRAPLP,5)", false, by_cash}},
        {C("DOKIDOD", 5),
         C("DOKIDDO", 5),
         D("DATA"),
         N("WARTOSC", 17, 2),
         N("WARTOSCDO", 17, 2,
           [] {
               // An old record kept no rates: its blank rate fields count as rates that are no number.
               const auto kept = [](const Value& rate) { return rate.num_or(0) != 0 ? rate : Value(); };
               // When KURS_KURS gives no value, WARTOSCDO becomes 0 rather than failing the
               // conversion.
               return Value::number(bank::KURS_KURS(tables::old_field("DZAP", "WARTOSC").num_or(0),
                                                    kept(tables::old_field("DZAP", "KURSOD")),
                                                    kept(tables::old_field("DZAP", "KURSDO")))
                                        .value_or(0),
                                    2);
           }),
         N("KURSOD", 15, 8, expr("0.0001")),
         N("KURSDO", 15, 8, expr("0.0001")),
         C("DOKIDNOTY", 5, expr("REPLICATE(CHR(0),5)")),
         C("NRDOW", 6),
         C("NR_POZ", 6),
         C("RODZAJ", 1),
         C("UZ_ZMIANA", 2),
         C("RODZOP", 2),
         N("ROZNICAKUR", 17, 2, expr("0")),
         N("NDOKIDOD", 13, 0, identifier_number("DOKIDOD")),
         N("NDOKIDDO", 13, 0, identifier_number("DOKIDDO")),
         N("NDOKIDNOTY", 13, 0, identifier_number("DOKIDNOTY")),
         N("KURS_ROZOD", 15, 8, old_rate("KURSOD")),
         N("KURS_ROZDO", 15, 8, old_rate("KURSDO")),
         C("KOMPRAP", 6),
         N("KOMPRAPLP", 5),
         C("DOKIDZAPL", 5, expr("REPLICATE(CHR(0),5)")),
         N("NDOKIDZAPL", 13, 0, [] { return Value::number(bank::KONWERTID(std::string(5, '\0')), 0); }),
         D("DAT_ZMIANA")});
}

TableDescriptor rkasowy() {
    // IDENT is the desk code followed by the report number. "K01007" splits into desk "K01" and
    // number "007", so each key below is built from one or both halves.
    const std::string width = std::to_string(kDeskCodeWidth);
    const std::string desk = "LEFT(FIELD->IDENT," + width + ")";
    const std::string number = "RIGHT(FIELD->IDENT," + width + ")";
    const std::string year = "LEFT(DTOS(FIELD->ODDATY),4)";
    // Year, desk and start date: the reports of one desk sort by date within each year; RKASDATN
    // keeps only the reports not yet closed.
    const std::string by_date = year + "+" + desk + "+DTOS(FIELD->ODDATY)";
    // KURS_WYPL comes from SETRKKURS for each record. ORYG_NR keeps what followed the desk code in
    // the old identifier.
    return table(
        67, "RKASOWY", "RKASOWY.DBF", "06_BA6",
        {{"RKASRAPO.NTX", year + "+FIELD->IDENT"},
         {"RKASDATA.NTX", by_date},
         {"RKASDATN.NTX", by_date, false, "EMPTY(FIELD->UZ_ZAMYK)"},
         {"RKASKASA.NTX", desk + "+" + year + "+" + number},
         {"RKASORY.NTX", year + "+FIELD->ORYG_NR"},
         {"RKASKAS1.NTX", desk + "+DTOS(FIELD->ODDATY)+" + number}},
        {C("IDENT", 6), D("ODDATY"), D("DODATY"), N("BILANS", 17, 2), N("WINIEN", 17, 2), N("MA", 17, 2),
         N("BILANSS", 17, 2), N("WINIENS", 17, 2), N("MAS", 17, 2), C("UZ_ZAMYK", 2), C("UZ_KSIE", 2),
         D("DATA_K"), C("DZIENNIK", 3),
         N("KURS_WYPL", 16, 8, [] { return Value::number(bank::SETRKKURS(), 8); }), C("UZ_ZMIANA", 2),
         D("DAT_ZMIANA"), C("ORYG_NR", 10, [] {
             const std::string ident = old_text("RKASOWY", "IDENT");
             // An identifier of three characters or fewer leaves ORYG_NR empty.
             return Value(ident.size() > kDeskCodeWidth ? ident.substr(kDeskCodeWidth) : std::string());
         })});
}

TableDescriptor kc() {
    // Items not marked as goods (TOWAR "N") and goods with positive stock: KC5 and KC6 index only
    // these.
    const char* const in_stock = "FIELD->TOWAR==\"N\".OR.FIELD->STANAKT>0";
    // OPAK is written as a full FieldEntry with zero width and no conversion, naming SWW as the
    // field it takes its width from. ZMCEN keeps its first five characters followed by five zeros.
    // P_TONA starts at 1.
    FieldEntry packaging{"OPAK", 'C', 0, 0, nullptr, "SWW", "SWW"};
    return table(71, "KC", "KC.DBF", "05_BA1",
                 {{"KC.NTX", "FIELD->SWW"},
                  {"KCN.NTX", "UPPER(FIELD->NAZWA)"},
                  {"KCS.NTX", "FIELD->SIGP"},
                  {"KCO.NTX", "FIELD->SWW", false, "!EMPTY(FIELD->WSK_OP)"},
                  {"KC5.NTX", "FIELD->SWW", false, in_stock},
                  {"KC6.NTX", "UPPER(FIELD->NAZWA)", false, in_stock}},
                 {C("RODZT", 10),
                  C("KONTOMAT", 3),
                  C("NAZWA", 40),
                  C("NAZWA1", 40),
                  D("DATAPOCZ"),
                  D("DATAROZ"),
                  D("DATAPRZY"),
                  N("CENAZA", 17, 2),
                  N("CENAHB", 17, 2),
                  N("CENAH", 17, 2),
                  N("CENAD", 17, 2),
                  N("CENAAKT", 17, 2),
                  N("CENA_ZL", 17, 2),
                  C("K_POB", 2),
                  C("K_VAT", 2),
                  C("UWAGI", 30),
                  N("CENA_WAL", 13, 2),
                  C("WALUTA", 3),
                  C("TOWAR", 1),
                  C("SWW_KU", 14),
                  C("K_MAD", 2),
                  C("K_MAH", 2),
                  C("SIGP", 25),
                  C("DOSTAWCA", 15),
                  C("JEDNMIARY", 6),
                  C("JEDNMIARY2", 6),
                  C("JEDNMIARY3", 6),
                  N("PRZEL_JM2", 10, 4),
                  N("PRZEL_JM3", 10, 4),
                  L("WSK_MIG"),
                  N("CENAM", 17, 2),
                  D("DATZMCEN"),
                  C("ZMCEN", 10, expr("LEFT(ZMCEN,5)+\"00000\"")),
                  C("K_MAM", 2),
                  L("WSK_OP"),
                  packaging,
                  N("IL_OPAK", 4),
                  N("WAGA", 12, 3),
                  N("KUBATURA", 12, 3),
                  L("AKTYWNY"),
                  C("KODCN", 8),
                  C("KRAJPOCH", 2),
                  C("JMUE", 1),
                  C("KCKONTO4", 13),
                  C("DOD", 5),
                  N("BEZRAB", 6, 2),
                  C("K_FUN", 2),
                  N("P_AKCW", 9, 4),
                  N("P_TONA", 9, 4, expr("1")),
                  L("VATOO"),
                  L("KONCES"),
                  L("TOWARUE"),
                  C("LASTUZ", 2),
                  D("DATZMIA"),
                  L("VATOOLIM"),
                  N("CENAJP", 17, 2),
                  N("ILOSCJP", 13, 3),
                  C("SKROTJP", 6),
                  C("UWAGI_SK", 53),
                  N("WAGAT", 9, 4),
                  N("WAGAA", 9, 4),
                  N("WAGAP", 9, 4),
                  L("WSK_MPP"),
                  C("GTU", 2)});
}

// The insurance title grew from four characters to six: "1" for a pensioner, then the disability group
// counted down from 4 (0 without one).
Value insurance_title() {
    std::string title = old_text("PRACOW", "TYTUB");
    title.resize(4, ' ');
    const double group = tables::old_field("PRACOW", "INWALIDA").num_or(0);
    title += old_text("PRACOW", "EMERYT") == "T" ? "1" : "0";
    // TYTUB "0110" with EMERYT "T" and INWALIDA 2 gives "011012"; a missing group gives "0" as the
    // last character.
    title += text::str(group == 0 ? 0 : 4 - group, 1, 0);
    return Value(title);
}

TableDescriptor pracow() {
    TableDescriptor d = table(
        150, "PRACOW", "PERSONEL.DBF", "00_ZA2",
        {{"PRNREK.NTX", "FIELD->ZWOLN+FIELD->NREWID"},
         {"PRNAZK.NTX", "FIELD->ZWOLN+FIELD->NAZWISKO+FIELD->IMIE"},
         {"PRDNAZK.NTX", "FIELD->ZWOLN+FIELD->DZIAL+FIELD->NAZWISKO"},
         {"PRNREP.NTX", "FIELD->AKTYWNY+FIELD->NREWID"},
         {"PRNAZP.NTX", "FIELD->AKTYWNY+FIELD->NAZWISKO+FIELD->IMIE"},
         {"PRDNRP.NTX", "FIELD->AKTYWNY+FIELD->DZIAL+FIELD->NREWID"},
         {"PRDNAZP.NTX", "FIELD->AKTYWNY+FIELD->DZIAL+FIELD->NAZWISKO"},
         {"PRNREWID.NTX", "FIELD->NREWID"},
         {"PRNAZWIM.NTX", "FIELD->NAZWISKO+FIELD->IMIE"}},
        {C("NRRACH", 40), C("BANK", 40), N("URLDOD", 2),
         // The remaining leave is the payroll module's computation: left empty here.
         N("POZOSTAJE", 4), N("PROC3FILAR", 5, 2), N("KWOT3FILAR", 13, 2), C("PPE", 1, expr("\"N\"")),
         C("ROCZPODST", 1), C("TYTUB", 4), C("WOJEWOD", 20), C("POWIAT", 20), C("TYTUB", 6, insurance_title),
         C("KALEN", 3, expr("\"S\"")), L("PROPURL", expr(".F.")), C("KASACH", 3), C("NAZWISKO", 31),
         C("NRDOM", 7), C("NRMIE", 4), N("URLOPZ", 2), N("FP", 5, 2), N("FO", 5, 2), N("UBEZ", 13, 2),
         N("URLDOT", 2), N("POZOSTRBG", 7, 2), N("URLOPZRBG", 6, 2), N("PWPISOWE", 13, 2), C("PWLP", 6),
         N("PSKLADKA", 13, 2), C("PSLP", 6), N("PWKLAD", 13, 2), D("DO_DWYD"), D("DO_WA"), C("KKOD", 5),
         C("KMIASTO", 20), C("KULICA", 25), C("KNRDOM", 7), C("KNRMIE", 4), C("NR_UZYTK", 2), D("DATAPOCZ"),
         L("ZGODA"), N("URLDODRBG", 7, 2), C("NRDOK3", 15), C("NRDOK4", 15), C("ZKOD", 5), C("ZGMINA", 25),
         C("ZMIASTO", 20), C("ZULICA", 25), C("ZNRDOM", 7), C("ZNRMIE", 4), C("WSPDOCH", 1),
         N("EMEPRPL", 5, 2), N("EMEPRUB", 5, 2), N("RENPRPL", 5, 2), N("RENPRUB", 5, 2), N("WYPPR", 5, 2),
         N("CHORPR", 5, 2), N("ZDROPPR", 5, 2), N("ZDROPR", 5, 2), C("FPMIN", 1), C("FPZWOD", 6),
         C("FPZWDO", 6), N("FPZWILMC", 3), C("FPZWZLEC", 1), C("FEP", 1), N("FEPPR", 5, 2), C("CZYNIP", 1),
         C("EMAIL", 50), C("FPZWOD2", 6), C("FPZWDO2", 6), C("FPZWOD3", 6), C("FPZWDO3", 6), C("FPZWOD4", 6),
         C("FPZWDO4", 6), C("FPZWOD5", 6), C("FPZWDO5", 6), C("REZYDENT", 1), C("PASPWZUS", 1),
         C("AKRAJ", 15), C("KKRAJ", 15), C("ZKRAJ", 15)});
    // The personnel table is found through DIRSYS with a fixed default directory, and it has a
    // memo file, unlike the other hand-written tables.
    d.dir_source = "DIRSYS";
    d.default_dir = "\\TQ\\KADPLA\\";
    d.memo = "PERSONEL.DBT";
    return d;
}

TableDescriptor derod() {
    // Keyed by kind and side.
    return table(245, "DEROD", "DEROD.DBF", "06_BA6", {{"DERODR.NTX", "FIELD->RODZAJ+FIELD->STRONA"}},
                 {C("RODZAJ", 2), C("NAZWA", 40), C("STRONA", 1), C("TRESC", 40), C("KASA_BANK", 1),
                  C("OPERACJA", 2)});
}

Value answer(const std::optional<TableDescriptor>& d) {
    // No descriptor becomes NIL for the caller.
    return d ? d->to_value() : Value();
}

}  // namespace

std::optional<TableDescriptor> KO_KLIENCI(int n) {
    // The hand-written table takes precedence; every other number goes to the generated data,
    // which yields none when it lacks one.
    if (n == 33) return kl();
    return generated_table("KO_KLIENCI", n);
}

std::optional<TableDescriptor> KO_ZAPLATY(int n) {
    // The five hand-written payment tables; other numbers go to the generated rows of KO_ZAPLATY.
    switch (n) {
        case 58:
            return ka();
        case 64:
            return idobr();
        case 66:
            return dzap();
        case 67:
            return rkasowy();
        case 245:
            return derod();
        default:
            return generated_table("KO_ZAPLATY", n);
    }
}

std::optional<TableDescriptor> KO_MAGAZYN(int n) {
    // Only table 71 is written by hand.
    if (n == 71) return kc();
    return generated_table("KO_MAGAZYN", n);
}

std::optional<TableDescriptor> KO_KADPLA(int n) {
    // Only table 150 is written by hand.
    if (n == 150) return pracow();
    return generated_table("KO_KADPLA", n);
}

void register_suite_tables() {
    // The unary plus turns each captureless lambda into a function pointer for register_function.
    register_function(
        "KO_KLIENCI", +[](int n) { return answer(KO_KLIENCI(n)); });
    register_function(
        "KO_ZAPLATY", +[](int n) { return answer(KO_ZAPLATY(n)); });
    register_function(
        "KO_MAGAZYN", +[](int n) { return answer(KO_MAGAZYN(n)); });
    register_function(
        "KO_KADPLA", +[](int n) { return answer(KO_KADPLA(n)); });
    // Modules none of whose tables this module opens: their tables are data alone.
    for (const char* name : {"KO_CENNIK", "KO_FAKTURY", "KO_FINANSE", "KO_KOREKTY", "KO_OBROTY", "KO_UMOWY",
                             "KO_PRODUKCJA", "KO_KPR", "KO_EPP", "KO_KSI"})
        registry().add(name, [name](Args args) {
            // A missing or non-numeric argument gives NIL; a number is truncated to int before the
            // lookup.
            if (args.empty() || !args[0].is_number()) return Value();
            return answer(generated_table(name, static_cast<int>(args[0].num_or(0))));
        });
    // The builders are registered with the tables, since descriptor values built here may be
    // passed to them by name.
    register_field_list_builders();
}

}  // namespace vk::catalogue
