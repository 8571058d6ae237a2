// The data classes of the suite and the classes each system uses, as data.
#include <cstdlib>

#include "platform/text/cp852.h"
#include "tables/data_sets.h"

namespace vk::tables {

namespace {

// One class as written in the table below. KORASETFILES turns it into a DataClassRecord, leaving
// the subdirectory unset when it is nullptr and the sharing unset when it is negative.
struct ClassRow {
    // The key KORASETFILES compares exactly, case included; KORASETSYSTEMS lists these same keys.
    const char* type;
    const char* description;
    // Copied into the record as given, trailing backslash included.
    const char* subdir;  // nullptr: none
    int sharing;         // -1: none
    // "entry c/a, ..." with entry a table number or a file name; "{X.DBF+.MEM" stands for {X.DBF and {X.MEM.
    const char* files;
};

// clang-format off
constexpr ClassRow kClasses[] = {
    {"00_000", "Instalacja", nullptr, -1, "1 5/0, 3 5/1, 6 5/0, 7 5/0, 20 4/1, 21 4/1, 22 4/1, 23 4/1, ZAKRES.INS 0/0, PRINTERS.CFG 5/1"},
    {"05_WAL", "Informacje walutowe", "GM\\", 0, "15 5/1, 16 5/1"},
    {"00_FIN", "Finanse - Parametry", "FK\\", 0, "FKMEM.MEM 5/1, 125 5/1"},
    {"01_BA1", "Finanse - Bazy", "FK\\", 0, "131 4/1, 122 4/1, 130 4/1, 133 4/1, 134 4/1, 138 4/1, 128 5/1, 149 5/1, 147 5/1, 148 5/1, 122 5/1, 136 5/1, 117 4/1, 132 0/2, 231 4/1"},
    {"01_DO2", "Finanse - paczki", "FK\\", 0, "135 0/2, 124 0/2, PACZKA.MEM 0/2"},
    {"01_DO1", "Finanse - Korbo", "FK\\", 0, "129 0/2"},
    {"01_RA5", "Finanse - Algorytmy", "FK\\", 0, "PAR.WZO 4/1, ALG.WZO 4/1, *.ALG 0/2"},
    {"01_RA1", "Finanse - Raporty", "FK\\", 0, "120 5/2, *.EDY 0/2, *.ORA 0/2, *.RIF 0/2"},
    {"09_FIN", "Finanse - Archiwum", "ARCH\\FK\\", 0, "ARCHIWUM.MEM 0/2"},
    {"00_MAG", "Magazyn - Parametry", "GM\\", 0, "GMMEM.MEM 5/1, 70 4/1"},
    {"05_BA1", "Produkty", "GM\\", 0, "KCMEM.MEM 2/2, 71 4/1"},
    {"05_BA2", "Magazyn - Kartoteka", "GM\\", 0, "72 4/1, 73 4/1, 84 4/1, 87 1/2, 85 1/2, 88 1/2, 86 1/2, 90 4/1, 48 4/1, 54 4/1, 57 4/1, 89 4/1, 18 4/1, 247 4/1"},
    {"05_DO1", "Magazyn - Obroty", "GM\\", 0, "76 4/1, 77 4/1, 78 4/1, 79 4/1, 80 4/1"},
    {"08_KPR", "Magazyn - Kody", "GM\\", 0, "75 5/1"},
    {"08_KOP", "Magazyn - Operacje", "GM\\", 0, "108 4/1"},
    {"08_KJO", "Magazyn - Jednostki", "GM\\", 0, "83 5/1"},
    {"09_MAG", "Magazyn - Archiwum", "ARCH\\GM\\", 0, "ARCHIWUM.MEM 5/1, 81 4/1, 82 4/1"},
    {"04_BA0", "Klienci", "KLIENCI\\", 0, "KLMEM.MEM 2/2, 33 4/1, 63 5/1, 214 5/1, 17 4/1, 19 5/1, 225 5/1, 244 5/1"},
    {"04_BA1", "Klienci - Kontakty", "KLIENCI\\", 0, "35 4/1, 34 4/1, 302 4/1, 303 4/1, 55 4/1"},
    {"04_BA5", "Kontrahenci", "KLIENCI\\", 0, "KLMEM.MEM 2/2, 30 4/1"},
    {"08_KBR", "Branże", "KLIENCI\\", 0, "50 5/1"},
    {"00_SE0", "Sprzedaż - Parametry", "SOT\\", 0, "SOZMEM.MEM 5/1, 49 5/1"},
    {"03_BA2", "Dostawy", "SOT\\", 0, "40 4/1, 41 4/1, 44 4/1, 45 4/1, 217 4/1, 218 4/1, 219 4/1, 111 4/1, 224 4/1, 228 4/1, 233 4/1, 229 4/1, 230 4/1, 249 4/1, 250 4/1, 100 4/1, 101 4/1, 243 4/1"},
    {"06_DO1", "Oferty", "SOT\\", 0, "51 4/1, 216 4/1, 28 4/1, 238 4/1, 239 4/1, 240 4/1, 29 4/1"},
    {"03_BA1", "Faktury", "SOT\\", 0, "36 4/1, 37 4/1, 46 4/1, 47 4/1, 210 4/1, 242 4/1, 110 4/1, 112 4/1, 242 4/1, 227 4/1, 232 4/1"},
    {"03_BA5", "Noty korygujące", "SOT\\", 0, "210 4/1"},
    {"03_BA4", "Umowy", "SOT\\", 0, "38 4/1, 39 4/1, 212 4/1, 14 4/1, 94 4/1, 95 4/1, 96 4/1"},
    {"03_BA6", "Oferty-zlecenia", "SOT\\", 0, "91 4/1, 92 4/1, 93 4/1"},
    {"04_KOD", "Grupy sprzedaży/zakupu", "SOT\\", 0, "62 5/1, 213 5/1"},
    {"06_KAS", "Kasy/banki", "SOT\\", 0, "58 5/1"},
    {"06_BA6", "Zapłaty", "SOT\\", 0, "59 5/1, OBMEM.MEM 2/2, 245 5/1, 64 4/1, 65 4/1, 66 4/1, 67 4/1, 69 4/1, 68 5/1"},
    {"06_BA7", "Rozrachunki", "SOT\\", 0, "61 4/1"},
    {"00_ZA2", "Zatrudnienie", "KADPLA\\", 0, "150 4/1, 164 5/1, 167 5/1, 156 4/1, 158 4/1, 179 4/1, 155 4/1, 157 4/2, 52 4/2, 226 4/2, 151 4/1, 163 4/1, 160 5/2, 153 4/1, 154 4/1, L*.DBF 0/2, ZASWYR.DBF 4/2, 152 4/1, 161 4/1, 175 4/1, 236 4/1, 237 4/2, 241 5/1, ZATRMEM.MEM 5/2, PLA_.MEM 0/2, KADRYUP.MEM 0/2, KADRYZAS.MEM 0/2, URLWYP.MEM 0/2, ZAS.MEM 5/2, POD????.MEM 0/2, ZUS????.MEM 0/2, NOMINAL.TXT 2/2, ALGORYTM.TXT 2/2, 304 5/1"},
    {"00_KAL", "Kalendarze", "KADPLA\\", 0, "171 4/1, 165 4/1"},
    {"00_ZA3", "Zatrudn.-Wydruki def.", "INSTAL\\", 0, "166 5/1, 215 5/1"},
    {"00_CEN", "Cennik", "CENNIK\\", 0, "CENYMEM.MEM 5/1, 170 4/1, 172 4/1, 173 5/1, 174 5/1"},
    {"ZE_EKR", "Ekrany", "EKRANY\\", 1, "OBRFA 5/1, OBRKC 5/1, OBRKF 5/1, OBRKL 5/1, OBRUM 5/1"},
    {"ZR_FKA", "Kadry - formularze", "EKRANY\\", 1, "{$*.DBF+.MEM 0/2, {ANFORM?.DBF+.MEM 5/1, {P1FORM?.DBF+.MEM 5/1, {ZMFORM?.DBF+.MEM 5/1, {SWFORM.DBF+.MEM 5/1, {PRFORM?.DBF+.MEM 5/1"},
    {"ZR_FFA", "Faktury - formularze", "EKRANY\\", 1, "{FAK120.dbf+.mem 5/1, {FAK80.dbf+.mem 5/1, {FAK96.dbf+.mem 5/1, {FRRFORM.dbf+.mem 5/1, {KOR120.dbf+.mem 5/1, {KOR80.dbf+.mem 5/1, {KOR96.dbf+.mem 5/1, {KRRFORM.dbf+.mem 5/1, {NKF0.dbf+.mem 5/1, {NKD0.dbf+.mem 5/1, {WZFORMZ.DBF+.MEM 5/1, {FWNT.DBF+.MEM 5/1"},
    {"ZR_FUM", "Umowy - formularze", "EKRANY\\", 1, "{UMFORM.DBF+.MEM 5/1, {UMFFORM.DBF+.MEM 5/1, {ZAMFORM.DBF+.MEM 5/1"},
    {"ZR_FRO", "Płatności - formularze", "EKRANY\\", 1, "{PO2FORM.DBF+.MEM 5/1, {NO2FORM.DBF+.MEM 5/1, {NO3FORM.DBF+.MEM 5/1, {NO4FORM.DBF+.MEM 5/1, {NO5FORM.DBF+.MEM 5/1"},
    {"ZR_FZA", "Zapłaty - formularze", "EKRANY\\", 1, "{KPFORM.DBF+.MEM 5/1, {KWFORM.DBF+.MEM 5/1"},
    {"ZR_FFK", "Finanse - formularze", "EKRANY\\", 1, "{FPTWSAL.DBF+.MEM 5/1"},
    {"ZR_FMG", "Magazyn - formularze", "EKRANY\\", 1, "{PZFORM.DBF+.MEM 5/1, {W1FORM.DBF+.MEM 5/1, {WDFORM.DBF+.MEM 5/1, {RWFORM.DBF+.MEM 5/1, {ZWFORM.DBF+.MEM 5/1, {PWFORM.DBF+.MEM 5/1, {MMFORM.DBF+.MEM 5/1, {PCFORM.DBF+.MEM 5/1, {INFORM.DBF+.MEM 5/1, {IWFORM.DBF+.MEM 5/1"},
    {"ZR_FPL", "Płace - formularze", "EKRANY\\", 1, "{LP.DBF+.MEM 5/1, {OP.DBF+.MEM 5/1, {PI04S1.DBF+.MEM 5/1, {PI04S2.DBF+.MEM 5/1, {PI74S1.DBF+.MEM 5/1, {PI74S2.DBF+.MEM 5/1, {PI840S1.DBF+.MEM 5/1, {PI840S2.DBF+.MEM 5/1, {PI840S3.DBF+.MEM 5/1, {PI84S1.DBF+.MEM 5/1, {PI84S2.DBF+.MEM 5/1, {PI940S1.DBF+.MEM 5/1, {PI940S2.DBF+.MEM 5/1, {PI940S3.DBF+.MEM 5/1, {PI94S1.DBF+.MEM 5/1, {PI94S2.DBF+.MEM 5/1, {PI02S1.DBF+.MEM 5/1, {PI04RS1.DBF+.MEM 5/1, {PI04RS2.DBF+.MEM 5/1, {PI04RS3.DBF+.MEM 5/1, {PI04RS4.DBF+.MEM 5/1, {PI14RS1.DBF+.MEM 5/1, {PI14RS2.DBF+.MEM 5/1, {PI14RS3.DBF+.MEM 5/1, {PI14RS4.DBF+.MEM 5/1, {PI011S1.DBF+.MEM 5/1, {PI011S2.DBF+.MEM 5/1, {PI111S1.DBF+.MEM 5/1, {PI111S2.DBF+.MEM 5/1, {PI012S1.DBF+.MEM 5/1, {PI040S1.DBF+.MEM 5/1, {PI040S2.DBF+.MEM 5/1, {PI040S3.DBF+.MEM 5/1, {PI140S1.DBF+.MEM 5/1, {PI140S2.DBF+.MEM 5/1, {PI140S3.DBF+.MEM 5/1, {PI240S1.DBF+.MEM 5/1, {PI240S2.DBF+.MEM 5/1, {PI240S3.DBF+.MEM 5/1, {PI340S1.DBF+.MEM 5/1, {PI340S2.DBF+.MEM 5/1, {PI340S3.DBF+.MEM 5/1, {PI411S1.DBF+.MEM 5/1, {PI411S2.DBF+.MEM 5/1, {PI511S1.DBF+.MEM 5/1, {PI511S2.DBF+.MEM 5/1, {UDFORM.DBF+.MEM 5/1, {UDRFORM.DBF+.MEM 5/1, {UZRFORM.DBF+.MEM 5/1, {ZLFORM.DBF+.MEM 5/1, {ZLRFORM.DBF+.MEM 5/1, {ZRFORM.DBF+.MEM 5/1"},
    {"ZR_FFZ", "Faktury zagr", "EKRANY\\", 1, "SLOWNIK.MEM 0/2"},
    {"00_PRO", "Produkcja - Parametry", "SPP\\", 0, "SPPMEM.MEM 5/1"},
    {"13_BA1", "Produkcja - Bazy produkcji", "SPP\\", 0, "180 4/1, 181 4/1, 182 4/1, 27 4/1, 183 4/1, 184 4/1, 185 4/1, 189 4/1, 190 4/1, 191 4/1, 194 4/1, 195 4/1, 196 4/1, 197 4/1, 198 4/1, 199 4/1, 208 4/1, 209 4/1, 201 4/1, 202 4/1, 203 4/1, 204 4/1, 205 4/1, 206 4/1, 207 4/1, 109 4/1, 26 4/1, 220 4/1, 221 4/1, 222 4/1, 223 4/1, 234 4/1"},
    {"13_BA4", "Produkcja - Bazy napraw", "SPP\\", 0, "186 4/1, 187 4/1, 188 4/1, 192 4/1, 193 4/1"},
    {"ZR_PRO", "Produkcja - formularze", "EKRANY\\", 1, "{RAFORM.DBF+.MEM 5/1"},
    {"ST_DAT", "Środki trwałe ", "ST\\", 0, "104 2/1, 98 4/1, 97 4/1, 102 4/1, 99 2/1, 103 4/1, 96 4/1, 91 4/1, 92 4/1, 93 4/1, PLAM*.DBF 0/2, PLAP*.DBF 0/2, 105 4/1, 106 4/1, 107 2/1, 94 4/1, 95 4/1, DeZIRMem.MEM 0/1"},
    {"ZR_ST0", "Środki trwałe - formularze", "EKRANY\\", 1, "{STKBFOR.dbf+.mem 5/1, {STKUFOR.dbf+.mem 5/1, {STMMFOR.dbf+.mem 5/1, {STPRFOR.dbf+.mem 5/1, {STROFOR.dbf+.mem 5/1, {STZDFOR.dbf+.mem 5/1, {STZWFOR.dbf+.mem 5/1"},
    {"ST_ARC", "Środki trwałe - archiwum", "ST\\ARCH\\", 0, "104 0/1, 98 0/1, 97 0/1, 102 0/1, 99 0/1, 103 0/1, 96 0/1, 91 0/1, 92 0/1, 93 0/1, PLAM*.DBF 0/2, PLAP*.DBF 0/2, 105 0/1, 106 0/1, 107 0/1, 94 0/1, 95 0/1, DeZIRMem.MEM 0/1"},
    {"15_KPR", "Księga podatkowa - dane", "KPR\\", 0, "114 4/1, 168 4/1, 169 4/1, 115 4/1, 31 4/1, 32 4/1"},
    {"AR_KPR", "Księga podatkowa - archiwum", "KPR\\ARCH\\", 0, "114 0/1, 168 0/1, 115 0/1"},
    {"VK_ALG", "Algorytmy VeK", "VEKALG\\", 0, "DS.DBF 0/1, DT.DBF 0/1, DR.DBF 0/1, DA.DBF 0/1"},
    {"17_KSI", "Księgi inwentarzowe - dane", "KSI\\", 0, "176 4/1, 177 4/1, 178 1/1, VeKKIMem.MEM 0/1"},
    {"17_KIF", "Księgi inwentarzowe - formularze", "EKRANY\\", 1, "{KSIPFOR.dbf+.mem 5/1, {KSIRFOR.dbf+.mem 5/1, {KSIMFOR.dbf+.mem 5/1, {KSIIFOR.dbf+.mem 5/1, {KSINL14.dbf+.mem 5/1, {KSINL21.dbf+.mem 5/1"},
    {"16_EPP", "Ewidencja przebiegu pojazdów", nullptr, -1, ""},
    {"AR_EPP", "Ewidencja przebiegu - archiwum", nullptr, -1, ""},
    {"KP_ARC", "Zatrudnienie - archiwum", "KADPLA\\ARCH\\", 0, ""},
    {"17_ARC", "Księgi inwentarzowe - archiwum", "KSI\\ARCH\\", 0, "176 0/1, 177 0/1, 178 0/1, VeKKIMem.MEM 0/1"},
    {"03_BA3", "Zamówienia w zakupie", "SOT\\", 0, "42 4/1, 43 4/1, 211 4/1"},
    {"ZZ_ZZZ", "Katalog bieżący", nullptr, 0, ""},
};
// clang-format on

std::vector<DataClassFile> parse_files(std::string_view text) {
    // Splits the text on commas, trims each entry and splits it at its last blank into name and
    // modes. Example: "131 4/1" gives name "131" and modes "4/1". creation is atoi("4/1") = 4,
    // because atoi stops at the slash, and archive is atoi("1") = 1. An empty list text gives no
    // files.
    std::vector<DataClassFile> files;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(',', pos);
        // The last entry runs to the end of the text; pos then passes the size, which ends the
        // loop.
        if (end == std::string_view::npos) end = text.size();
        const std::string_view entry = text::alltrim(text.substr(pos, end - pos));
        pos = end + 1;
        const size_t blank = entry.rfind(' ');
        // An entry with no blank has no modes and is skipped; this also drops empty entries.
        if (blank == std::string_view::npos) continue;
        const std::string name(entry.substr(0, blank));
        const std::string modes(entry.substr(blank + 1));
        const int creation = std::atoi(modes.c_str());
        // The archive mode is read from just after the slash.
        const int archive = std::atoi(modes.c_str() + modes.find('/') + 1);
        const size_t plus = name.find('+');
        // An all-digit name is a table number; any other name stays text, masks with * or ?
        // included.
        if (name.find_first_not_of("0123456789") == std::string::npos) {
            files.push_back({std::atoi(name.c_str()), creation, archive});
        } else if (plus != std::string::npos) {
            // A form definition table and its parameter file.
            const std::string base = name.substr(0, name.rfind('.', plus));
            // Example: "{FAK80.dbf+.mem" gives base "{FAK80", cut at the last dot before the plus.
            // It yields the two files "{FAK80.dbf" and "{FAK80.mem", both with the entry's modes.
            files.push_back({name.substr(0, plus), creation, archive});
            files.push_back({base + name.substr(plus + 1), creation, archive});
        } else {
            // Plain names and masks such as "*.ALG" are kept whole.
            files.push_back({name, creation, archive});
        }
    }
    return files;
}

}  // namespace

// Builds the script form {type, description, subdirectory, sharing, files}. An absent subdirectory
// or sharing becomes nil, and an empty file list becomes nil rather than an empty array.
Value DataClassRecord::to_value() const {
    Value list = Value::make_array();
    for (const DataClassFile& f : files) {
        // A numbered table stays a number and a named file stays text, so script code can tell the
        // two apart; each file becomes {table, creation, archive}.
        Value table = std::holds_alternative<int>(f.table) ? Value(std::get<int>(f.table))
                                                          : Value(std::get<std::string>(f.table));
        list.push(Value::make_array({table, Value(f.creation), Value(f.archive)}));
    }
    return Value::make_array({Value(type), Value(description), subdir ? Value(*subdir) : Value(),
                              sharing ? Value(*sharing) : Value(), files.empty() ? Value() : list});
}

// Linear search in table order, where the first row with exactly this type wins and an unknown
// type gives nullopt. Example: "ZZ_ZZZ" has no subdirectory but sharing 0, so only sharing is set.
// "16_EPP" has neither and gets an empty file list.
std::optional<DataClassRecord> KORASETFILES(std::string_view type) {
    for (const ClassRow& row : kClasses) {
        if (type != row.type) continue;
        DataClassRecord r;
        r.type = row.type;
        r.description = row.description;
        if (row.subdir) r.subdir = row.subdir;
        if (row.sharing >= 0) r.sharing = row.sharing;
        // Parsed anew on each call, so each returned record owns its own file list.
        r.files = parse_files(row.files);
        return r;
    }
    return std::nullopt;
}

// Every type of the class table, in table order.
std::vector<std::string> data_class_types() {
    std::vector<std::string> types;
    for (const ClassRow& row : kClasses) types.emplace_back(row.type);
    return types;
}

// The class types a system number uses. The lists are built once, on the first call, as a
// function-local static.
std::vector<std::string> KORASETSYSTEMS(int system) {
    static const std::vector<std::pair<int, std::vector<std::string>>> systems = {
        {1, {"08_KJO", "05_BA2", "08_KPR", "05_DO1", "08_KOP", "05_BA1", "00_SE0", "08_KBR", "ZE_EKR", "03_BA1", "03_BA5", "ZR_FFA", "ZR_FFZ", "ZR_FRO", "ZR_FUM", "ZR_FZA", "04_BA0", "04_BA1", "04_KOD", "03_BA4", "06_BA6", "06_KAS", "06_DO1", "03_BA3", "03_BA6"}},
        {2, {"08_KJO", "05_BA2", "08_KPR", "05_DO1", "08_KOP", "05_BA1", "00_SE0", "08_KBR", "03_BA2", "03_BA5", "ZE_EKR", "ZR_FRO", "ZR_FUM", "ZR_FZA", "04_BA0", "04_BA1", "04_KOD", "06_DO1", "06_BA6", "06_KAS", "ZR_FFA", "03_BA3"}},
        {3, {"00_SE0", "ZR_FRO", "ZR_FZA", "06_BA6", "06_KAS", "04_BA0"}},
        {4, {"00_FIN", "01_RA5", "09_FIN", "01_BA1", "01_DO1", "ZR_FFK", "01_RA1"}},
        {5, {"00_MAG", "09_MAG", "ZR_FMG", "08_KJO", "05_BA2", "08_KPR", "05_DO1", "08_KOP", "05_BA1", "08_KBR", "04_BA0", "04_BA1", "03_BA4"}},
        {6, {"00_ZA2", "ZR_FKA", "ZR_FZA", "06_KAS", "ZR_FPL", "00_ZA3", "00_KAL", "KP_ARC"}},
        {7, {"00_ZA2", "ZR_FKA", "ZR_FZA", "06_KAS", "ZR_FPL", "00_ZA3", "00_KAL", "KP_ARC"}},
        {8, {"00_CEN", "08_KPR", "05_BA1"}},
        {11, {"00_SE0", "04_BA0", "04_BA1", "08_KBR", "ZE_EKR"}},
        {12, {"08_KPR", "05_DO1", "05_BA1", "00_SE0", "ZE_EKR", "03_BA1", "03_BA2", "ZR_FFA", "04_BA0"}},
        {13, {"00_PRO", "13_BA1", "13_BA4", "ZR_PRO", "08_KJO", "05_BA2", "08_KPR", "05_DO1", "08_KOP", "05_BA1", "08_KBR", "04_BA0", "00_ZA2", "03_BA4"}},
        {14, {"ST_DAT", "ST_ARC", "ZR_ST0", "VK_ALG"}},
        {15, {"15_KPR", "AR_KPR", "01_RA5", "04_BA0", "08_KBR", "04_BA1"}},
        {17, {"17_KSI", "17_KIF", "17_ARC"}},
    };
    // A number with no list, for example 9, 10 or 16, falls through to an empty result.
    for (const auto& [n, types] : systems) {
        if (n != system) continue;
        // Copied, so the append below leaves the shared static lists unchanged.
        std::vector<std::string> out = types;
        // Each known system also gets the currency class, appended last; none of the stored lists
        // holds it themselves.
        out.push_back("05_WAL");
        return out;
    }
    return {};
}

}  // namespace vk::tables
