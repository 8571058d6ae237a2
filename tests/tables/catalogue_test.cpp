/*
 * Checks the table catalogue: the seventeen asset tables KO_ST gives for numbers 91 to 107, and
 * the program's own tables KORAFILE gives, with their orders, fields and conditions. Descriptors
 * also go out through call_by_name as arrays and come back through TableDescriptor::from_value.
 * KORAPREPARE fills in a table's directory from DIRINST, the current data set or an explicit
 * argument, and can put a year's file names in place. Small helpers round it off: number and
 * inventory-number alignment, the area dictionary, OPUM and dates read from file names.
 */
#include "tables/catalogue.h"

#include <gtest/gtest.h>

#include "app_init.h"
#include "platform/calls/registry.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "tables/data_sets.h"

namespace vk::tables {
namespace {

TEST(AssetTables, SeventeenTablesWithTheirOrders) {
    struct Case {
        int number;
        const char* alias;
        const char* dbf;
        size_t indexes;
    };
    // Each asset table's number, alias, file and count of orders; all share class ST_DAT, default
    // directory \TQ\ST\, no memo and no unique order, and only 107 has no fields.
    const Case cases[] = {{91, "DOKRUCH", "DOKRUCH.DBF", 5}, {92, "AMORT", "AMORT.DBF", 2},
                          {93, "UBEZP", "UBEZP.DBF", 3},     {94, "STDOW", "STDOW.DBF", 3},
                          {95, "STDEKR", "STDEKR.DBF", 3},   {96, "ROCZ", "ROCZ.DBF", 2},
                          {97, "OSOBY", "OSOBY.DBF", 2},     {98, "DZIAL", "DZIALY.DBF", 1},
                          {99, "TYPYDOK", "TYPYDOK.DBF", 2}, {100, "PLAM", "PLAM.DBF", 2},
                          {101, "PLAP", "PLAP.DBF", 2},      {102, "FUNDUSZ", "FUNDUSZ.DBF", 1},
                          {103, "KST", "KST.DBF", 7},        {104, "KRST", "KRST.DBF", 1},
                          {105, "INWM", "INWM.DBF", 1},      {106, "INWP", "INWP.DBF", 4},
                          {107, "PACZFK", "PACZFK.DBF", 0}};
    for (const auto& c : cases) {
        const auto d = KO_ST(c.number);
        ASSERT_TRUE(d) << c.number;
        EXPECT_EQ(d->number, c.number);
        EXPECT_EQ(d->alias, c.alias);
        EXPECT_EQ(d->dbf, c.dbf);
        EXPECT_EQ(d->indexes.size(), c.indexes) << c.alias;
        EXPECT_EQ(d->data_class, "ST_DAT");
        EXPECT_EQ(d->default_dir, "\\TQ\\ST\\");
        EXPECT_FALSE(d->memo);
        for (const auto& i : d->indexes) EXPECT_FALSE(i.unique);
        EXPECT_EQ(d->fields.empty(), c.number == 107);
    }
    // Numbers just outside 91 to 107 give no descriptor.
    EXPECT_FALSE(KO_ST(90));
    EXPECT_FALSE(KO_ST(108));
}

TEST(AssetTables, OrdersAndFieldsCallersRelyOn) {
    const auto kst = KO_ST(103);
    // Callers rely on the sixth order of KST being the inventory-number order in KSTI.NTX.
    EXPECT_EQ(kst->indexes[5].file, "KSTI.NTX");
    EXPECT_EQ(kst->indexes[5].key, "FIELD->NRINW");
    EXPECT_EQ(kst->fields.size(), 33u);
    EXPECT_EQ(KO_ST(96)->fields.size(), 29u);
    const auto stdow = KO_ST(94);
    // The second and third STDOW orders split records on whether UZ_EXPORT is empty.
    EXPECT_EQ(stdow->indexes[1].for_cond, "EMPTY(FIELD->UZ_EXPORT)");
    EXPECT_EQ(stdow->indexes[2].for_cond, ".NOT. EMPTY(FIELD->UZ_EXPORT)");

    // The plan period fields stand twice: C2 in place, C6 at the end of the list.
    const auto plap = KO_ST(101);
    // Length and position of each MCZMIAK field, to check both copies and their order.
    std::vector<std::pair<int, size_t>> mczmiak;
    for (size_t i = 0; i < plap->fields.size(); ++i)
        if (plap->fields[i].name == "MCZMIAK") mczmiak.emplace_back(plap->fields[i].len, i);
    ASSERT_EQ(mczmiak.size(), 2u);
    EXPECT_EQ(mczmiak[0].first, 2);
    EXPECT_EQ(mczmiak[1].first, 6);
    // OPIS is expected third from the end and MCZMIAP last.
    EXPECT_EQ(plap->fields[plap->fields.size() - 3].name, "OPIS");
    EXPECT_EQ(plap->fields.back().name, "MCZMIAP");
    // Both period fields are marked for conversion, in whichever place they stand.
    for (const auto& f : plap->fields) {
        if (f.name == "MCZMIAK" || f.name == "MCZMIAP") {
            EXPECT_TRUE(f.convert);
        }
    }
}

TEST(AssetTables, InventoryNumberAlignment) {
    struct Case {
        const char* old;
        const char* aligned;
    };
    // Inventory numbers are trimmed and right-aligned in 11 characters; one led by 0 is padded
    // with zeros instead, so "0123" becomes 7 zeros and 0123, and one longer than 11 is left as it
    // is.
    const Case cases[] = {{"123       ", "        123"},
                          {"0123", "00000000123"},
                          {"  45", "         45"},
                          {"", "           "},
                          {"ABCDEFGHIJKL", "ABCDEFGHIJKL"}};
    for (const auto& c : cases) EXPECT_EQ(align_inventory_number(c.old), c.aligned) << c.old;
}

TEST(Catalogue, OwnTablesAndUnknownNumbers) {
    // The descriptor's own number need not equal the number asked for: table 2 is expected to
    // carry number 1.
    const auto help = KORAFILE(2);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->number, 1);
    EXPECT_EQ(help->alias, "KORAHELP");
    EXPECT_EQ(help->indexes.size(), 4u);
    EXPECT_EQ(KORAFILE(1)->indexes.size(), 1u);
    EXPECT_EQ(KORAFILE(3)->indexes[0].for_cond, "FIELD->AKTYWNY");
    EXPECT_EQ(KORAFILE(22)->indexes[3].for_cond, "FIELD->TYPE$\"03_BA1|03_BA2|03_BA5\"");
    // Table 13 has no directory source before preparation.
    EXPECT_EQ(KORAFILE(13)->dir_source, "");
    EXPECT_EQ(KORAFILE(16)->data_class, "05_WAL");
    // Asset tables are reachable through KORAFILE too.
    EXPECT_EQ(KORAFILE(103)->alias, "KST");
    // Unknown numbers, inside the range or beyond it, give no descriptor.
    EXPECT_FALSE(KORAFILE(8));
    EXPECT_FALSE(KORAFILE(300));
}

TEST(Catalogue, ByNameAdHocDescriptor) {
    // Functions must be registered before call_by_name can find them.
    register_all_functions();
    const Value none = call_by_name("KORAFILE", 300);
    EXPECT_TRUE(none.is_nil());
    // With a file name as fifth argument an unknown number gives a nine-entry descriptor: the
    // number, nil second, the current directory, the given file, and empty arrays at 8 and 9.
    const Value adhoc = call_by_name("KORAFILE", 300, Value(), Value(), "X.DBF");
    ASSERT_TRUE(adhoc.is_array());
    ASSERT_EQ(adhoc.size(), 9u);
    EXPECT_EQ(adhoc.at(1).num(), 300);
    EXPECT_TRUE(adhoc.at(2).is_nil());
    EXPECT_EQ(adhoc.at(3).text(), ".\\");
    EXPECT_EQ(adhoc.at(5).text(), "X.DBF");
    EXPECT_EQ(adhoc.at(8).size(), 0u);
    EXPECT_EQ(adhoc.at(9).size(), 0u);

    // A descriptor goes out by name and comes back with its index and field entries whole.
    const auto back = TableDescriptor::from_value(call_by_name("KO_ST", 94));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->indexes[2].for_cond, ".NOT. EMPTY(FIELD->UZ_EXPORT)");
    EXPECT_EQ(back->fields[0].name, "NRDOW");
    EXPECT_EQ(back->fields[0].len, 10);
    const auto plap = TableDescriptor::from_value(call_by_name("KO_ST", 101));
    EXPECT_TRUE(plap->fields.back().convert);
}

TEST(Catalogue, PreparationResolvesTheDirectory) {
    // Without DIRINST the program's own tables fall back to \TQ\INSTAL\.
    vars().release("DIRINST");
    auto heads = KORAFILE(20);
    KORAPREPARE(*heads);
    EXPECT_EQ(heads->dir_source, "\\TQ\\INSTAL\\");

    vars().declare_public("DIRINST", Value("f:\\inst\\ "));
    heads = KORAFILE(20);
    KORAPREPARE(*heads, " head2 ");
    EXPECT_EQ(heads->dir_source, "F:\\INST\\");
    EXPECT_EQ(heads->alias, "HEAD2");
    vars().release("DIRINST");

    // A table of a data class takes the directory of the current set; an explicit directory wins over it.
    SetDescriptor set;
    set.classes["ST_DAT"] = ClassEntry{"d:\\dane\\st\\", 1, "Środki trwałe", "ST_DAT"};
    // From here ST_DAT resolves to this set's directory, upper-cased, until reset_data_sets.
    set_current_set(set);
    auto cards = KORAFILE(103);
    KORAPREPARE(*cards);
    EXPECT_EQ(cards->dir_source, "D:\\DANE\\ST\\");
    auto rates = KORAFILE(16);
    KORAPREPARE(*rates);
    // Table 16 belongs to class 05_WAL, which the set lacks, so its directory stays empty.
    EXPECT_EQ(rates->dir_source, "");
    cards = KORAFILE(103);
    KORAPREPARE(*cards, {}, nullptr, std::string("c:\\tmp\\"));
    EXPECT_EQ(cards->dir_source, "C:\\TMP\\");
    // Restores the data sets so later tests don't see this one.
    reset_data_sets();

    auto forms = KORAFILE(10);
    KORAPREPARE(*forms);
    // Table 10 resolves to the current directory.
    EXPECT_EQ(forms->dir_source, ".\\");

    // The plan of a year is opened under the year's file names.
    auto plan = KORAFILE(100);
    const FileNames names{"PLAM2024.dbf", {"PLM2024.NTX", " PLN2024.NTX "}};
    // The table file name is kept exactly as given, index names are trimmed, and index keys stay
    // those of the table.
    KORAPREPARE(*plan, {}, &names);
    EXPECT_EQ(plan->dbf, "PLAM2024.dbf");
    EXPECT_EQ(plan->indexes[1].file, "PLN2024.NTX");
    EXPECT_EQ(plan->indexes[1].key, "FIELD->NRINW+str(FIELD->STID)");
}

TEST(Catalogue, SmallHelpers) {
    // SSS right-aligns a number in six characters and keeps only the last six when longer: 1234567
    // gives 234567.
    EXPECT_EQ(SSS(5), "     5");
    EXPECT_EQ(SSS(123456), "123456");
    EXPECT_EQ(SSS(1234567), "234567");
    EXPECT_EQ(SSS(-12), "   -12");

    // PUT links table 103 with area 7, which every scan then sees; an area never put, such as 9,
    // maps back to itself, and REMOVE drops the link again.
    SELDICTINIT();
    SELDICTPUT(103, 7);
    EXPECT_EQ(SELDICTSCAN(103), 7);
    EXPECT_EQ(SELDICTTBLSCAN(7), "KST.DBF");
    EXPECT_EQ(SELDICTSTATSCAN(7), 103);
    EXPECT_EQ(SELDICTSTATSCAN(9), 9);
    SELDICTREMOVE(103);
    EXPECT_FALSE(SELDICTSCAN(103));

    // OPUM gives the opposite of its argument, and false when called without one.
    EXPECT_FALSE(OPUM(true));
    EXPECT_TRUE(OPUM(false));
    EXPECT_FALSE(OPUM());
}

TEST(Catalogue, DateInAFileName) {
    // Two-digit years are read against epoch 1930, so 24 means 2024 and 84 means 1984, which falls
    // back below.
    text::date_settings().format = "yy.mm.dd";
    text::date_settings().epoch = 1930;
    const Date fallback = Date::from_ymd(2001, 1, 1);
    EXPECT_EQ(date_in_name("ARCH24.01.15X.ZIP", fallback), Date::from_ymd(2024, 1, 15));
    EXPECT_EQ(date_in_name("A84.12.31.ZIP", fallback), fallback);  // before 1985
    // Names without a date, and an empty name, give the fallback.
    EXPECT_EQ(date_in_name("NODATE.ZIP", fallback), fallback);
    EXPECT_EQ(date_in_name("", fallback), fallback);
}

}  // namespace
}  // namespace vk::tables
