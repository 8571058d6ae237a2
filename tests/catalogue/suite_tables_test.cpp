#include "catalogue/suite_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app_init.h"
#include "bank/rates.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"
#include "tables/catalogue.h"
#include "tables/data_sets.h"
#include "tables/opener.h"

namespace vk::catalogue {
namespace {

// Directory every table is written to; the fixture's class entries point here as well.
constexpr const char* kDir = "\\DANE\\";

// Fields the other modules keep in their tables besides those listed, used by the keys.
const std::map<int, dbf::Structure> kOwnersFields = {
    {33, {{"KLIENT", 'C', 15, 0}, {"MIASTO", 'C', 20, 0}}},
    {71, {{"SWW", 'C', 14, 0}, {"STANAKT", 'N', 13, 3}}},
    {150,
     {{"ZWOLN", 'C', 1, 0},
      {"NREWID", 'C', 6, 0},
      {"IMIE", 'C', 20, 0},
      {"DZIAL", 'C', 6, 0},
      {"AKTYWNY", 'C', 1, 0},
      {"EMERYT", 'C', 1, 0},
      {"INWALIDA", 'N', 1, 0}}},
};

class SuiteTablesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_program_state();
        // The DANE directory is created under the temporary root before any table is written into
        // it.
        std::filesystem::create_directories(root_.path() / "DANE");
        dbf::set_deleted_hidden(true);
        tables::SetDescriptor set;
        for (const char* type : {"04_BA0", "06_KAS", "06_BA6", "05_BA1", "00_ZA2"})
            set.classes[type] = tables::ClassEntry{kDir, 1, type, type};
        tables::set_current_set(set);
        vars().declare_public("PRNTF", Value(5));
    }
    void TearDown() override {
        dbf::close_all();
        reset_program_state();
    }

    static tables::TableDescriptor descriptor(int n) {
        auto d = tables::KORAFILE(n);
        EXPECT_TRUE(d.has_value()) << n;
        return d.value_or(tables::TableDescriptor{});
    }

    // The table as its module writes it: the listed fields (a field listed twice at its last width, OPAK as
    // wide as SWW) and the module's own, less `without`, plus `extra`.
    static std::string create(int n, const std::vector<std::string>& without = {},
                              const dbf::Structure& extra = {}) {
        const tables::TableDescriptor d = descriptor(n);
        dbf::Structure s = kOwnersFields.count(n) ? kOwnersFields.at(n) : dbf::Structure{};
        for (const auto& f : d.fields) {
            auto it =
                std::find_if(s.begin(), s.end(), [&](const dbf::FieldDef& x) { return x.name == f.name; });
            // A field whose width is taken from another field (len_of) is written 14 wide, which
            // lets the packaging test see it widened later.
            const int len = f.len_of.empty() ? f.len : 14;
            // A repeated name overwrites the earlier entry in place, so the last width wins while
            // the first position is kept.
            if (it == s.end())
                s.push_back({f.name, f.type, len, f.dec});
            else
                *it = {f.name, f.type, len, f.dec};
        }
        // Removing names in without simulates an older table that lacks those fields, which the
        // conversion test relies on.
        std::erase_if(s, [&](const dbf::FieldDef& f) {
            return std::find(without.begin(), without.end(), f.name) != without.end();
        });
        // Extra fields replace same-named ones or are appended, so a test can change a width, as
        // with SWW C20 or TYTUB C4.
        for (const auto& f : extra) {
            auto it =
                std::find_if(s.begin(), s.end(), [&](const dbf::FieldDef& x) { return x.name == f.name; });
            if (it == s.end())
                s.push_back(f);
            else
                *it = f;
        }
        const std::string path = std::string(kDir) + d.dbf;
        EXPECT_TRUE(dbf::create(path, s)) << path;
        return path;
    }

    // Appends records to a table file (opened alone in a spare area): field -> value.
    static void add(const std::string& path, const std::vector<std::map<std::string, Value>>& records) {
        // Area 300 is spare; the scope restores the previous area once the records are written.
        dbf::AreaScope scope(300);
        ASSERT_TRUE(dbf::use(path, {.exclusive = true, .alias = "OLD"}));
        for (const auto& r : records) {
            ASSERT_TRUE(dbf::append());
            for (const auto& [name, value] : r) dbf::put(name, value);
        }
        dbf::close();
    }

    // Reads the field from every record of the current area, in the current order, trimmed on the
    // right.
    static std::vector<std::string> column(const char* field) {
        std::vector<std::string> out;
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            out.emplace_back(text::rtrim(dbf::get(field).text_or()));
        return out;
    }

    test::TempRoot root_{"vk-suite-tables"};
};

TEST_F(SuiteTablesTest, TheCatalogueAsksTheModulesForTheirTables) {
    struct Case {
        int n;
        const char* alias;
        const char* dbf;
        size_t index;  // 1-based
        const char* key;
        const char* for_cond;
    } cases[] = {
        {33, "KL", "KLIENCI.DBF", 6, "cyfry(FIELD->NIP)", ""},
        {33, "KL", "KLIENCI.DBF", 9, "FIELD->CENTRALA+FIELD->TEAM+FIELD->KLIENT", "!EMPTY(FIELD->CENTRALA)"},
        {58, "KA", "KASY.DBF", 1, "if(FIELD->CZYBANK,\"B\",\"K\")+FIELD->KASA", ""},
        {64, "IDOBR", "IDOBROT.DBF", 1, "FIELD->DOKID", ""},
        {66, "DZAP", "DOKZAPLA.DBF", 6, "FIELD->KOMPRAP+str(FIELD->KOMPRAPLP,5)", "RODZAJ=\"K\""},
        {67, "RKASOWY", "RKASOWY.DBF", 3,
         "LEFT(DTOS(FIELD->ODDATY),4)+LEFT(FIELD->IDENT,3)+DTOS(FIELD->ODDATY)", "EMPTY(FIELD->UZ_ZAMYK)"},
        {67, "RKASOWY", "RKASOWY.DBF", 4,
         "LEFT(FIELD->IDENT,3)+LEFT(DTOS(FIELD->ODDATY),4)+RIGHT(FIELD->IDENT,3)", ""},
        {71, "KC", "KC.DBF", 5, "FIELD->SWW", "FIELD->TOWAR==\"N\".OR.FIELD->STANAKT>0"},
        {150, "PRACOW", "PERSONEL.DBF", 7, "FIELD->AKTYWNY+FIELD->DZIAL+FIELD->NAZWISKO", ""},
        {245, "DEROD", "DEROD.DBF", 1, "FIELD->RODZAJ+FIELD->STRONA", ""},
    };
    for (const Case& c : cases) {
        const tables::TableDescriptor d = descriptor(c.n);
        EXPECT_EQ(d.number, c.n);
        EXPECT_EQ(d.alias, c.alias);
        EXPECT_EQ(d.dbf, c.dbf);
        ASSERT_GE(d.indexes.size(), c.index) << c.n;
        // Index numbers in the cases are 1-based, hence the - 1.
        EXPECT_EQ(d.indexes[c.index - 1].key, c.key) << c.n;
        EXPECT_EQ(d.indexes[c.index - 1].for_cond, c.for_cond) << c.n;
    }
    const tables::TableDescriptor staff = descriptor(150);
    // The staff table also carries a memo file, the 00_ZA2 data class and the DIRSYS directory
    // source.
    EXPECT_EQ(staff.memo.value_or(""), "PERSONEL.DBT");
    EXPECT_EQ(staff.data_class.value_or(""), "00_ZA2");
    EXPECT_EQ(staff.dir_source, "DIRSYS");

    // Every module answers by name for its own numbers only, and nothing for a number no module has.
    for (int n : {0, -1, 999}) EXPECT_FALSE(tables::KORAFILE(n).has_value()) << n;
    // None of these 13 module functions answers for 113; only KO_EPP does, and KO_ZAPLATY still
    // answers for its own 66.
    for (const char* f :
         {"KO_CENNIK", "KO_FAKTURY", "KO_FINANSE", "KO_KADPLA", "KO_KLIENCI", "KO_KOREKTY", "KO_MAGAZYN",
          "KO_OBROTY", "KO_UMOWY", "KO_ZAPLATY", "KO_PRODUKCJA", "KO_KPR", "KO_KSI"})
        EXPECT_TRUE(call_by_name(f, 113).is_nil()) << f;
    EXPECT_TRUE(call_by_name("KO_EPP", 113).is_array());
    EXPECT_TRUE(call_by_name("KO_ZAPLATY", 66).is_array());
}

TEST_F(SuiteTablesTest, EachTableOpensWithItsIndexesAndForConditions) {
    for (int n : {33, 58, 64, 66, 67, 71, 150, 245}) {
        create(n);
        ASSERT_TRUE(tables::KORAOPEN(n)) << n;
        const tables::TableDescriptor d = descriptor(n);
        // The number of orders and each order's key and condition must match the descriptor, in
        // the same order.
        ASSERT_EQ(dbf::order_count(), static_cast<int>(d.indexes.size())) << n;
        for (size_t i = 0; i < d.indexes.size(); ++i) {
            EXPECT_EQ(dbf::order_key(static_cast<int>(i + 1)), d.indexes[i].key) << n;
            EXPECT_EQ(dbf::order_for(static_cast<int>(i + 1)), d.indexes[i].for_cond) << n;
        }
        tables::KORACLOSE(n);
    }

    // The suppliers' order holds only suppliers; the products' order 5 only services and goods in stock.
    const std::string clients = std::string(kDir) + "KLIENCI.DBF";
    add(clients, {{{"KLIENT", Value("C")}, {"DOSTAWCA", Value(true)}},
                  {{"KLIENT", Value("A")}, {"DOSTAWCA", Value(false)}},
                  {{"KLIENT", Value("B")}, {"DOSTAWCA", Value(true)}}});
    add(std::string(kDir) + "KC.DBF", {{{"SWW", Value("3")}, {"TOWAR", Value("N")}},
                                       {{"SWW", Value("2")}, {"TOWAR", Value("T")}, {"STANAKT", Value(0)}},
                                       {{"SWW", Value("1")}, {"TOWAR", Value("T")}, {"STANAKT", Value(4)}}});
    ASSERT_TRUE(tables::KORAOPEN(33, {}, "I"));
    dbf::set_order(3);
    // Order 3 skips the non-supplier A and sorts B before C.
    EXPECT_EQ(column("KLIENT"), (std::vector<std::string>{"B", "C"}));
    ASSERT_TRUE(tables::KORAOPEN(71, {}, "I"));
    dbf::set_order(5);
    // Order 5 holds 3 (a service) and 1 (stock 4) but not 2, whose stock is 0.
    EXPECT_EQ(column("SWW"), (std::vector<std::string>{"1", "3"}));
}

TEST_F(SuiteTablesTest, AnIndexWrittenWithTheKeyInAnotherCaseIsKeptAnotherKeyRebuilt) {
    const std::string path = create(33);
    ASSERT_TRUE(tables::KORAOPEN(33));
    tables::KORACLOSE(33);
    auto write_index = [&](const char* file, const char* key) {
        dbf::AreaScope scope(300);
        ASSERT_TRUE(dbf::use(path, {.exclusive = true, .alias = "OLD"}));
        dbf::IndexPlan plan;
        plan.key = dbf::compile(key);
        ASSERT_TRUE(dbf::create_index(std::string(kDir) + file, plan));
        dbf::close();
    };
    // A key that differs only in letter case is accepted, and the file with the other module's
    // spelling is kept.
    write_index("KLIENCIK.NTX", "field->klient");
    ASSERT_TRUE(tables::KORAOPEN(33));
    EXPECT_EQ(dbf::order_key(1), "field->klient") << "the other module's file is kept";
    tables::KORACLOSE(33);

    // A different key is rebuilt with the key the descriptor lists.
    write_index("KLIENCIK.NTX", "KLIENT");
    ASSERT_TRUE(tables::KORAOPEN(33));
    EXPECT_EQ(dbf::order_key(1), "FIELD->KLIENT") << "another key is rebuilt";
}

TEST_F(SuiteTablesTest, ProductPackagingTakesTheWidthOfTheSymbol) {
    // SWW C20: OPAK (C14 so far) widened to C20, its values kept.
    const std::string path = create(71, {}, {{"SWW", 'C', 20, 0}});
    add(path, {{{"SWW", Value("12345678901234567890")},
                {"OPAK", Value("OPAK-14-ZNAKOW")},
                {"ZMCEN", Value("12345")}}});
    ASSERT_TRUE(tables::KORAOPEN(71, {}, "P"));
    EXPECT_EQ(dbf::field(dbf::field_pos("OPAK")).len, 20);
    // The earlier 14-character value survives, padded with spaces to the new width of 20.
    EXPECT_EQ(dbf::get("OPAK").text(), "OPAK-14-ZNAKOW      ");
    tables::KORACLOSE(71);

    // Without SWW the structure check fails.
    ASSERT_EQ(dbf::erase_file(path), 0);
    tables::ERASECHECKED();
    create(71, {"SWW", "OPAK"});
    test::AlertCapture alerts({1});
    EXPECT_FALSE(tables::KORAOPEN(71));
    ASSERT_FALSE(alerts.texts.empty());
    EXPECT_NE(alerts.texts.back().find("Błędne odwołanie do pola SWW (LEN)"), std::string::npos)
        << alerts.texts.back();
}

TEST_F(SuiteTablesTest, OldTablesAreConvertedWithTheirDerivedFields) {
    // Finance documents before the numeric identifiers and the rates.
    const std::string payments = create(66, {"NDOKIDOD", "NDOKIDDO", "NDOKIDNOTY", "WARTOSCDO", "KURS_ROZOD",
                                             "KURS_ROZDO", "DOKIDNOTY", "DOKIDZAPL", "NDOKIDZAPL"});
    add(payments, {{{"DOKIDOD", Value("A")},
                    {"DOKIDDO", Value("AB")},
                    {"WARTOSC", Value(100)},
                    {"KURSOD", Value(4.5)},
                    {"KURSDO", Value(1)}},
                   {{"DOKIDOD", Value("\x01\x02")}, {"WARTOSC", Value(10)}, {"KURSOD", Value(0)}}});
    ASSERT_TRUE(tables::KORAOPEN(66, {}, "P"));
    dbf::set_order(0);
    dbf::go_top();
    // The numeric identifiers come from KONWERTID of the text identifiers padded to five
    // characters.
    EXPECT_EQ(dbf::get("NDOKIDOD").num(), bank::KONWERTID("A    "));
    EXPECT_EQ(dbf::get("NDOKIDDO").num(), bank::KONWERTID("AB   "));
    // 450 is 100 × 4.5 with KURSDO 1; the rate KURS_ROZOD copies KURSOD.
    EXPECT_EQ(dbf::get("WARTOSCDO").num(), 450);
    EXPECT_EQ(dbf::get("KURS_ROZOD").num(), 4.5);
    // A note identifier absent from the old table becomes five NUL bytes, and its numeric form
    // becomes 0.
    EXPECT_EQ(dbf::get("DOKIDNOTY").text(), std::string(5, '\0'));
    EXPECT_EQ(dbf::get("NDOKIDNOTY").num(), 0);
    dbf::skip(1);
    EXPECT_EQ(dbf::get("NDOKIDOD").num(), bank::KONWERTID("\x01\x02   "));
    EXPECT_EQ(dbf::get("WARTOSCDO").num(), 10) << "a rate of 0 counts as 1";

    // Employees: the insurance title from four characters to six.
    const std::string staff = create(150, {}, {{"TYTUB", 'C', 4, 0}});
    add(staff, {{{"TYTUB", Value("0110")}, {"EMERYT", Value("T")}, {"INWALIDA", Value(0)}},
                {{"TYTUB", Value("0110")}, {"EMERYT", Value("N")}, {"INWALIDA", Value(1)}},
                {{"TYTUB", Value("0112")}, {"INWALIDA", Value(3)}}});
    ASSERT_TRUE(tables::KORAOPEN(150, {}, "P"));
    dbf::set_order(0);
    EXPECT_EQ(dbf::field(dbf::field_pos("TYTUB")).len, 6);
    // Each title gains two characters that depend on EMERYT and INWALIDA: 0110 with T and 0 gives
    // 011010, 0110 with N and 1 gives 011003, and 0112 with 3 gives 011201.
    EXPECT_EQ(column("TYTUB"), (std::vector<std::string>{"011010", "011003", "011201"}));

    // Clients: the bank account found in KONTO, the country and the clients module's currency.
    const std::string clients = create(33, {"NRRACHBANK", "KRAJ", "WALUTA", "DNDLUGK", "DOROZRACH"});
    add(clients,
        {{{"KLIENT", Value("K1")}, {"KONTO", Value("PKO 12 1020-3040 ul. Polna 5")}, {"DNDLUG", Value(14)}}});
    ASSERT_TRUE(tables::KORAOPEN(33, {}, "P"));
    // The account number is picked out of the free text in KONTO; the country becomes POLSKA,
    // DNDLUGK takes DNDLUG's 14, and DOROZRACH is set true.
    EXPECT_EQ(dbf::get("NRRACHBANK").text_or().substr(0, 9), "1020-3040");
    EXPECT_EQ(dbf::get("KRAJ").text_or().substr(0, 6), "POLSKA");
    EXPECT_EQ(dbf::get("DNDLUGK").num(), 14);
    EXPECT_TRUE(dbf::get("DOROZRACH").logical());

    // Cash reports: the report number kept apart from the desk; the payout rate from the report's own balance
    // in the currency and in zloty.
    const std::string reports = create(67, {"ORYG_NR", "KURS_WYPL"});
    add(reports, {{{"IDENT", Value("KA1007")}, {"BILANS", Value::number(100, 2)}, {"BILANSS", Value::number(425, 2)}}});
    ASSERT_TRUE(tables::KORAOPEN(67, {}, "P"));
    // ORYG_NR takes the last three characters of KA1007, padded to ten; KURS_WYPL is 425 / 100 =
    // 4.25.
    EXPECT_EQ(dbf::get("ORYG_NR").text(), "007       ");
    EXPECT_DOUBLE_EQ(dbf::get("KURS_WYPL").num(), 4.25);
}

}  // namespace
}  // namespace vk::catalogue
