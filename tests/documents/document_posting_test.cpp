// A period close with on-line posting runs a document type's own algorithm on the documents table it holds: the
// algorithm reads the table in the order of its own index file and may name it by its own alias or by the
// table's.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets/asset_tables.h"
#include "depreciation/period_close.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "startup/users.h"
#include "tables/opener.h"

namespace vk::documents {
namespace {

using test::amount;
using test::d;

class DocumentPosting : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        grant(startup::kWritingLevel);
        params[1] = Value(true);    // the opening balance approved
        params[7] = Value("B");
        params[8] = Value("D");
        params[12] = Value(true);   // on-line posting
        otherwise = 2;              // "Kontynuuj"
        for (int n : {91, 92, 94, 95, 96, 99, 103}) open(n);
        // Two cards, each with a liquidation of the month closed; the documents are stored in the order of
        // their cards, so the documents table's order by card and date is not the order by type and number.
        struct Liquidation {
            const char *nrinw, *nrdok;
            double gross, written_off;
        };
        for (const Liquidation& l : {Liquidation{"0002", "1", 2400, 1000}, Liquidation{"0001", "2", 5000, 4000}}) {
            add(103, {{"NRINW", Value(l.nrinw)}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("491")},
                      {"NAZWA", Value("Środek")}, {"STAN", Value(" ")}, {"DATAP", d(2020, 5, 5)},
                      {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}, {"STAWKAK", amount(10)},
                      {"STAWKAP", amount(10)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)}});
            add(96, {{"NRINW", Value(l.nrinw)}, {"ROK", Value("2024")}, {"GRUPA", Value("491")},
                     {"W_PRZESZK", amount(l.gross)}, {"W_PRZESZP", amount(l.gross)},
                     {"UM_PRZESZK", amount(l.written_off)}, {"UM_PRZESZP", amount(l.written_off)}});
            add(91, {{"NRINW", Value(l.nrinw)}, {"KLASA", Value("RO")}, {"TYPDOK", Value("LT01")},
                     {"NRDOK", Value(l.nrdok)}, {"DATADOK", d(2024, 3, 20)}, {"STANP", Value(" ")},
                     {"WARTOSCK", amount(l.gross)}, {"UMORZK", amount(l.written_off)}});
        }
        // The algorithms' own index of the documents, by type and number.
        dbf::select(91);
        dbf::IndexPlan plan;
        plan.key = dbf::compile("TYPDOK+NRDOK");
        ASSERT_TRUE(dbf::create_index("\\DOKTN.NTX", plan));
        dbf::close_all();
    }

    static void define(const char* name, const std::vector<std::pair<const char*, Value>>& fields) {
        const int area = tables::VEKOPEN(name, "AP");
        ASSERT_GT(area, 0);
        dbf::AreaScope in(area);
        ASSERT_TRUE(dbf::append());
        for (const auto& [f, v] : fields) dbf::put(f, v);
        dbf::commit();
        dbf::unlock();
    }

    // An algorithm that takes the document under the alias DOK through the index DOKTN (relation "S", the seek
    // key given) and writes its two lines: the written-off part to 071/011, the rest to 765/011; its field
    // algorithms name the documents table by `table` ("DOK->" or "DOKRUCH->").
    static void liquidation_algorithm(const char* starter, const std::string& table, const char* seek) {
        define("DS", {{"STARTER", Value(starter)}});
        define("DT", {{"STARTER", Value(starter)}, {"NRKOL", Value(1)}, {"IDTABWE", Value("DOK")},
                      {"TABWE", Value("\\DOKRUCH.DBF")}, {"INDEKS", Value("\\DOKTN.NTX")}, {"RELACJA", Value("S")},
                      {"SZUKAJ", Value(seek)}});
        const struct {
            const char *debit, *amount;
        } lines[] = {{"'071'", "UMORZK"}, {"'765'", "WARTOSCK-{}UMORZK"}};
        int record = 0;
        for (const auto& l : lines) {
            ++record;
            define("DR", {{"STARTER", Value(starter)}, {"IDTABWE", Value("DOK")}, {"REKORD", Value(record)},
                          {"AKCJA", Value("D")}, {"IDTABWY", Value("DEKR")}, {"TABWY", Value("\\STDEKR.DBF")}});
            std::string amount = l.amount;
            if (const size_t at = amount.find("{}"); at != std::string::npos) amount.replace(at, 2, table);
            int n = 0;
            for (const auto& [field, expression] : std::vector<std::pair<const char*, std::string>>{
                     {"NRDOW", "'LT'+ALLTRIM(" + table + "NRDOK)"},
                     {"KONTO", l.debit},
                     {"KONTOMA", "'011'"},
                     {"WARTOSC", table + amount},
                     {"RRRRMM", "'202403'"}})
                define("DA", {{"STARTER", Value(starter)}, {"IDTABWE", Value("DOK")}, {"REKORD", Value(record)},
                              {"NRKOL", Value(++n)}, {"POLE", Value(field)}, {"ALGORYTM", Value(expression)}});
        }
    }

    static void posting_symbol(const char* starter) {
        ASSERT_TRUE(tables::KORAOPEN(99, {}, "AP"));
        dbf::AreaScope in(99);
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            ASSERT_TRUE(dbf::rlock());
            dbf::delete_record();
        }
        ASSERT_TRUE(dbf::append());
        dbf::put("TYPDOK", Value("LT"));
        dbf::put("RODZAJ", Value("01"));
        dbf::put("SYMBOP", Value(starter));
        dbf::commit();
        dbf::unlock();
        tables::KORACLOSE(99);
    }

    // The live rows of a table, the fields given joined by blanks.
    static std::vector<std::string> live_rows(int n, const std::vector<const char*>& fields) {
        std::vector<std::string> out;
        EXPECT_TRUE(tables::KORAOPEN(n, {}, "AP"));
        {
            dbf::AreaScope in(n);
            dbf::set_order(0);
            for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
                std::string row;
                for (const char* f : fields) {
                    const Value v = dbf::get(f);
                    char number[32];
                    std::snprintf(number, sizeof number, "%.2f", v.num_or(0));
                    row += (row.empty() ? "" : " ") +
                           (v.is_number() ? std::string(number) : std::string(text::alltrim(v.text_or())));
                }
                out.push_back(row);
            }
        }
        tables::KORACLOSE(n);
        return out;
    }
};

// Read through its own index, by its own alias or by the table's: each liquidation's two lines are posted and
// the documents approved; the cancellation takes the lines back.
TEST_F(DocumentPosting, ALiquidationsAlgorithmReadsTheDocumentThroughItsOwnIndex) {
    const struct Case {
        const char* starter;
        const char* table;  // how the algorithm's expressions name the documents table
        const char* seek;
    } cases[] = {{"LIKWDOK", "DOK->", "TYPDOK+NRDOK"},
                 {"LIKWTABELA", "DOKRUCH->", "DOKRUCH->TYPDOK+DOKRUCH->NRDOK"}};
    for (const Case& c : cases) liquidation_algorithm(c.starter, c.table, c.seek);
    dbf::close_all();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.starter);
        posting_symbol(c.starter);
        alerts.clear();
        depreciation::AKTUALIZUJ();
        EXPECT_EQ(params[3].text_or(), "202404");
        EXPECT_EQ(live_rows(95, {"NRDOW", "KONTO", "KONTOMA", "WARTOSC"}),
                  (std::vector<std::string>{"LT2 0710000000000 0110000000000 4000.00",
                                            "LT2 7650000000000 0110000000000 1000.00",
                                            "LT1 0710000000000 0110000000000 1000.00",
                                            "LT1 7650000000000 0110000000000 1400.00"}))
            << ::testing::PrintToString(alerts);
        EXPECT_EQ(live_rows(91, {"NRDOK", "RRRRMM"}), (std::vector<std::string>{"1 202403", "2 202403"}));
        depreciation::ANULUJ();
        EXPECT_EQ(params[3].text_or(), "202403");
        EXPECT_EQ(live_rows(95, {"NRDOW"}), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace vk::documents
