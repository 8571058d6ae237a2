// The verification of data sets against their modules and the data groups it attaches, makes and completes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "tables/catalogue.h"
#include "tables/data_groups.h"
#include "tables/fixtures.h"
#include "tables/install_fixture.h"

namespace vk::tables {
namespace {

namespace fs = std::filesystem;

// Fixed-width table fields come back padded, so both ends are stripped before paths and names are
// compared with plain strings.
std::string trim(const Value& v) {
    return std::string(text::alltrim(v.text_or()));
}

// The program path of a prepared table.
std::string startup_path(const TableDescriptor& d) {
    // A backslash is added only when the directory is non-empty and lacks one: "\TQ" with table
    // "A.DBF" gives "\TQ\A.DBF", while an empty directory gives just "A.DBF".
    std::string dir = d.dir_source;
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir + d.dbf;
}

class SetVerification : public ::testing::Test {
  protected:
    void SetUp() override {
        inst.create({20, 21, 22, 23, 24});
        branch(1, "KRAKOW", "\\TQ\\");
        branch(2, "WZORY", "\\WZ\\");
    }

    // The branch code is stored both as SETGROUP, which a set's SETGROUP must match, and as NAME.
    void branch(double n, const char* code, const char* path) {
        inst.add(23, {{"GROUP", Value(n)}, {"SETGROUP", Value(code)}, {"NAME", Value(code)}, {"PATH", Value(path)}});
    }
    // The systems string lists module numbers, as in "14 17", and an empty string gives the set no
    // modules.
    void set(double n, const char* name, const char* branch_code, const char* systems) {
        inst.add(20, {{"SET", Value(n)},
                      {"NAME", Value(name)},
                      {"SETGROUP", Value(branch_code)},
                      {"SYSTEMS", Value(systems)}});
    }
    // A group is keyed by its CLASS number, which items point to.
    void group(double n, const char* type, const char* path, const char* name = "GRUPA") {
        inst.add(22, {{"CLASS", Value(n)}, {"NAME", Value(name)}, {"TYPE", Value(type)}, {"PATH", Value(path)}});
    }
    // A group number of 0 leaves the item without a group, which items_of reports as "".
    void item(double set, double group, const char* type) {
        inst.add(21, {{"SET", Value(set)}, {"CLASS", Value(group)}, {"TYPE", Value(type)}});
    }

    // Every file a class requires, in a directory of the root (tables empty, other files one byte).
    void complete(const char* type, const std::string& directory) {
        // Directories are program paths such as "\TQ\ST\", so they are turned into paths below the
        // installation root first.
        fs::create_directories(inst.root() / to_host(directory));
        // Numbers of the fixed-asset classes name this module's tables, the others' their own modules'.
        const bool previous = OPUM(std::string_view(type) != "ST_DAT");
        const DataClassRecord c = *KORASETFILES(type);
        for (const DataClassFile& f : c.files) {
            // Only entries whose creation value is 3 or more are made here.
            if (f.creation < 3) continue;
            // An entry with a string table is a file mask: each '?' and '*' becomes '1', so
            // "AB?.*" gives the one-byte file "AB1.1".
            if (const std::string* name = std::get_if<std::string>(&f.table)) {
                std::string file = *name;
                std::replace(file.begin(), file.end(), '?', '1');
                std::replace(file.begin(), file.end(), '*', '1');
                std::ofstream(inst.root() / to_host(directory) / file) << "x";
                continue;
            }
            // Otherwise the entry is a numbered table: it is prepared for the given directory and
            // its index list is cleared before the open, so only the table file is left behind
            // once the area is closed again.
            std::optional<TableDescriptor> d = KORAFILE(std::get<int>(f.table));
            ASSERT_TRUE(d) << std::get<int>(f.table);
            KORAPREPARE(*d, {}, nullptr, directory);
            d->indexes.clear();
            ASSERT_TRUE(DBFOPEN(*d, "XANP"));
            dbf::close();
        }
        // The setting saved from the first OPUM call is restored, so later code sees it unchanged.
        OPUM(previous);
        // FINDFILES over the same file list confirms the directory now counts as complete, and a
        // failure names the type.
        ASSERT_TRUE(FINDFILES(directory, c.files)) << type;
    }
    // Removes the files of installation tables, to be made again empty.
    void remove_tables(std::initializer_list<int> numbers) {
        for (int n : numbers) {
            // KORAPREPARE fills in dir_source and the index list, so the table and each of its
            // index files can be deleted before inst.create makes them again.
            TableDescriptor d = *KORAFILE(n);
            KORAPREPARE(d);
            fs::remove(inst.root() / to_host(d.dir_source + d.dbf));
            for (const IndexEntry& index : d.indexes) fs::remove(inst.root() / to_host(d.dir_source + index.file));
        }
    }
    // "\TQ\ST\" becomes "TQ/ST/", relative to the root. The directory must not be empty, since
    // substr(1) throws std::out_of_range on an empty string.
    static std::string to_host(std::string directory) {
        std::replace(directory.begin(), directory.end(), '\\', '/');
        return directory.substr(1);
    }

    // Opens the five tables with HEAD on a set and GROUP on its branch.
    void open(double set) {
        // The set is found through order 2 of table 20 and its SETGROUP code through order 1 of
        // table 23. Both record pointers must be in place before VERIFYSET runs.
        for (int n : {20, 21, 22, 23, 24}) ASSERT_TRUE(test::open_by_number(n)) << n;
        dbf::select(20);
        dbf::set_order(2);
        ASSERT_TRUE(dbf::seek(Value(SSS(set))));
        const Value code = dbf::get("SETGROUP");
        dbf::select(23);
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(code));
    }

    // The set's items: type -> directory of its group ("" without one).
    std::map<std::string, std::string> items_of(double set) {
        // Table 21 is walked in record order, skipping deleted rows and other sets' rows. A later
        // item of the same type overwrites an earlier one in the map.
        std::map<std::string, std::string> out;
        dbf::select(21);
        dbf::set_order(0);
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            if (dbf::deleted() || dbf::get("SET").num() != set) continue;
            const double group = dbf::get("CLASS").num();
            std::string directory;
            // Each item's group path is looked up in table 22, and table 21 is selected again
            // before TYPE is read, because dbf::get reads the selected area.
            dbf::select(22);
            dbf::set_order(1);
            if (group != 0 && dbf::seek(Value(SSS(group)))) directory = trim(dbf::get("PATH"));
            dbf::select(21);
            out[dbf::get("TYPE").text()] = directory;
        }
        return out;
    }

    // The tests read the texts shown from inst.texts and feed menu choices in order from
    // inst.answers.
    test::Installation inst{"vk_verify"};
};

// With no modules every item of set 1 is dropped. With module 14 the set gets five items, ST_ARC
// and VK_ALG get groups and directories at once, and three questions are asked. Set 2's item is
// left alone in both cases.
TEST_F(SetVerification, ItemsFollowTheSetsModulesAndGroupsWithoutFilesAreMadeAtOnce) {
    struct Case {
        const char* systems;
        std::map<std::string, std::string> items;
        size_t questions;
    };
    const std::vector<Case> cases{
        {"", {}, 0},
        {"14",
         {{"05_WAL", ""}, {"ST_ARC", "\\TQ\\ST\\ARCH\\"}, {"ST_DAT", ""}, {"VK_ALG", "\\TQ\\VEKALG\\"}, {"ZR_ST0", ""}},
         3},
    };
    for (const Case& c : cases) {
        dbf::close_all();
        // Directories made by the previous case are removed, and tables 20 to 22 are made again
        // empty, so each case starts from the same state while the branch rows are kept.
        for (const char* made : {"ST", "GM", "VEKALG", "EKRANY"}) fs::remove_all(inst.root() / "TQ" / made);
        remove_tables({20, 21, 22});
        inst.create({20, 21, 22});
        set(1, "Główny", "KRAKOW", c.systems);
        item(1, 0, "03_BA1");  // a module the set does not serve
        item(1, 0, "ST_DAT");
        item(2, 0, "03_BA1");  // another set's
        open(1);
        inst.texts.clear();  // every question answered with Esc: "Pomiń"
        EXPECT_TRUE(VERIFYSET()) << c.systems;
        EXPECT_EQ(items_of(1), c.items) << c.systems;
        EXPECT_EQ(items_of(2), (std::map<std::string, std::string>{{"03_BA1", ""}}));
        EXPECT_EQ(inst.texts.size(), c.questions) << c.systems;
    }
    // This directory is only made by the module-14 case, so it shows that the groups were made on
    // disk too.
    EXPECT_TRUE(fs::is_directory(inst.root() / "TQ" / "ST" / "ARCH"));
    EXPECT_EQ(inst.texts[0],
              "W ścieżce: \\TQ\\GM\\;brak grupy danych typu: Informacje walutowe;dla zestawu danych: Główny;"
              "w oddziale: KRAKOW!;;W celu jej utworzenia;wybierz wzorcowy zestaw danych.");
    // The first group made, CLASS 1, is named after the branch, KRAKOW.
    dbf::select(22);
    dbf::set_order(1);
    ASSERT_TRUE(dbf::seek(Value(SSS(1))));
    EXPECT_EQ(trim(dbf::get("NAME")), "KRAKOW");
}

// ZR_ST0 joins existing group 4 in \WZ\EKRANY\, while the complete directories of ST_DAT and
// 05_WAL, which have no group rows, each get a new group without a question.
TEST_F(SetVerification, SharedClassJoinsTheFirstGroupOfItsTypeAndACompleteDirectoryGetsItsOwnGroup) {
    set(1, "Główny", "KRAKOW", "14");
    complete("ZR_ST0", "\\WZ\\EKRANY\\");
    group(4, "ZR_ST0", "\\WZ\\EKRANY\\");
    complete("ST_DAT", "\\TQ\\ST\\");
    complete("05_WAL", "\\TQ\\GM\\");
    open(1);
    EXPECT_TRUE(VERIFYSET());
    EXPECT_TRUE(inst.texts.empty()) << inst.texts[0];
    EXPECT_EQ(items_of(1), (std::map<std::string, std::string>{{"05_WAL", "\\TQ\\GM\\"},
                                                               {"ST_ARC", "\\TQ\\ST\\ARCH\\"},
                                                               {"ST_DAT", "\\TQ\\ST\\"},
                                                               {"VK_ALG", "\\TQ\\VEKALG\\"},
                                                               {"ZR_ST0", "\\WZ\\EKRANY\\"}}));
}

TEST_F(SetVerification, MissingGroupsAreCreatedFromTheChosenTemplateAndAllStopsTheQuestions) {
    set(1, "Główny", "KRAKOW", "14 17");
    // Set 2 holds complete groups of every type; set 3's group is incomplete; group 9 belongs to no set.
    set(2, "Wzorcowy", "WZORY", "14 17");
    set(3, "Niepełny", "WZORY", "14");
    const std::vector<std::pair<const char*, const char*>> templates{{"05_WAL", "\\WZ\\GM\\"},
                                                                     {"ST_DAT", "\\WZ\\ST\\"},
                                                                     {"17_KSI", "\\WZ\\KSI\\"},
                                                                     {"ZR_ST0", "\\WZ\\EKRANY\\"},
                                                                     {"17_KIF", "\\WZ\\EKRANY\\"}};
    // The post-increment gives each template group and its item of set 2 the same number, 10 to
    // 14.
    double number = 10;
    for (const auto& [type, directory] : templates) {
        complete(type, directory);
        group(number, type, directory);
        item(2, number++, type);
    }
    group(20, "05_WAL", "\\NIE\\GM\\");
    item(3, 20, "05_WAL");
    complete("05_WAL", "\\BEZ\\GM\\");
    group(21, "05_WAL", "\\BEZ\\GM\\");
    open(1);
    // 05_WAL: "Wybierz", the only template offered; 17_KSI: "Wszystkie"; ST_DAT is not asked.
    inst.answers = {1, 1, 2};
    EXPECT_TRUE(VERIFYSET());
    // The three texts are the 05_WAL question, the template list and the 17_KSI report naming the
    // chosen set. Once "Wszystkie" is chosen no further type is asked about.
    ASSERT_EQ(inst.texts.size(), 3u);
    EXPECT_EQ(inst.texts[1], "Wybierz wzorcowy zestaw danych:");
    EXPECT_TRUE(inst.texts[2].starts_with("W ścieżce: \\TQ\\KSI\\;")) << inst.texts[2];
    EXPECT_TRUE(inst.texts[2].ends_with(";;Wybrany zestaw: Wzorcowy")) << inst.texts[2];
    const std::map<std::string, std::string> items = items_of(1);
    for (const auto& [type, directory] :
         std::vector<std::pair<const char*, const char*>>{{"05_WAL", "\\TQ\\GM\\"},
                                                          {"17_KSI", "\\TQ\\KSI\\"},
                                                          {"ST_DAT", "\\TQ\\ST\\"},
                                                          {"ZR_ST0", "\\WZ\\EKRANY\\"},
                                                          {"17_KIF", "\\WZ\\EKRANY\\"}}) {
        ASSERT_TRUE(items.contains(type)) << type;
        EXPECT_EQ(items.at(type), directory) << type;
        EXPECT_TRUE(FINDFILES(directory, KORASETFILES(type)->files)) << type;
    }
}

TEST_F(SetVerification, AnIncompleteGroupIsCompletedInItsOwnDirectoryOrLeftWhenSkipped) {
    set(1, "Główny", "KRAKOW", "14");
    complete("ST_DAT", "\\TQ\\ST\\");
    complete("ZR_ST0", "\\WZ\\EKRANY\\");
    group(4, "ZR_ST0", "\\WZ\\EKRANY\\");
    fs::create_directories(inst.root() / "TQ" / "WAL");
    group(30, "05_WAL", "\\TQ\\WAL\\", "STARA");
    item(1, 30, "05_WAL");
    complete("05_WAL", "\\WZ\\GM\\");
    group(31, "05_WAL", "\\WZ\\GM\\");
    set(2, "Wzorcowy", "WZORY", "14");
    item(2, 31, "05_WAL");
    const std::string question =
        "Niekompletna grupa danych: STARA;typu: Informacje walutowe;w ścieżce: \\TQ\\WAL\\;dla zestawu danych: "
        "Główny;w oddziale: KRAKOW !;;W celu jej uzupełnienia;wybierz wzorcowy zestaw danych.";
    struct Case {
        std::deque<int> answers;  // "Pokaż zbiory" then "Pomiń"; "Wybierz" and the template
        std::vector<std::string> texts;
        bool completed;
    };
    // In the first case "Pokaż zbiory" lists the missing files and the question comes back, then
    // "Pomiń" leaves the group as it was. In the second case "Wybierz" and template 1 complete
    // \TQ\WAL\. The item keeps its directory either way.
    const std::vector<Case> cases{{{4, 2}, {question, "Brakujące zbiory:", question}, false},
                                  {{1, 1}, {question, "Wybierz wzorcowy zestaw danych:"}, true}};
    // The skipped first case leaves the directory incomplete, so the second case still finds work
    // to do.
    for (const Case& c : cases) {
        dbf::close_all();
        open(1);
        inst.texts.clear();
        inst.answers = c.answers;
        EXPECT_TRUE(VERIFYSET());
        EXPECT_EQ(inst.texts, c.texts);
        EXPECT_EQ(items_of(1).at("05_WAL"), "\\TQ\\WAL\\");
        EXPECT_EQ(FINDFILES("\\TQ\\WAL\\", KORASETFILES("05_WAL")->files), c.completed);
    }
}

TEST_F(SetVerification, AllSetsCloseWithTheirVerdictAndMarks) {
    set(1, "Główny", "KRAKOW", "14");
    // subdir.value() throws if a type has no subdirectory.
    for (const char* type : {"05_WAL", "ST_DAT", "ZR_ST0"}) complete(type, std::string("\\TQ\\") +
                                                                                KORASETFILES(type)->subdir.value());
    struct Case {
        bool spoil;
        bool short_wording;
        std::string verdict;
    };
    const std::vector<Case> cases{
        {false, false, "Weryfikacja zestawów zakończona.;;Nie stwierdzono nieprawidłowości."},
        {true, false,
         "Weryfikacja zestawów zakończona.;;Pozycje wymagające modyfikacji,;zostały oznaczone znakiem: !;;"
         "Po usunięciu nieprawidłowości zweryfikuj ponownie!"},
        {true, true, "Weryfikacja zestawów zakończona.;;Stwierdzono braki - po ich usunięciu zweryfikuj ponownie!"},
    };
    group(40, "XX_XXX", "\\TQ\\XX\\");     // unknown type: removed
    group(41, "VK_ALG", "\\GDZIES\\", "BEZ");  // unused, directory gone: offered, "Usuń"
    for (const Case& c : cases) {
        dbf::close_all();
        if (c.spoil) fs::remove(inst.root() / "TQ" / "GM" / KORAFILE(15)->dbf);
        open(1);
        inst.texts.clear();
        // Each run shows exactly one question before the verdict. Group 41 is only asked about in
        // the first run, since "Usuń" deletes it there, and group 40 of unknown type is removed
        // without a text.
        inst.answers = {c.spoil ? 0 : 1};  // "Usuń" for the unused group; Esc, "Pomiń", for the incomplete one
        EXPECT_TRUE(VERIFYALL(c.short_wording));
        ASSERT_EQ(inst.texts.size(), 2u);
        EXPECT_TRUE(inst.texts[0].starts_with(c.spoil ? "Niekompletna grupa danych: KRAKOW;typu: Informacje walutowe"
                                                      : "Nie przyporządkowana grupa danych:;BEZ;\\GDZIES\\;typu: "
                                                        "Algorytmy VeK"))
            << inst.texts[0];
        EXPECT_EQ(inst.texts[1], c.verdict);
        // The group number of set 1's 05_WAL item is found through order 1 of table 21, keyed by
        // set and type.
        double wal = 0;
        dbf::select(21);
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(Value(SSS(1) + "05_WAL")));
        wal = dbf::get("CLASS").num();
        // The marks are set exactly in the runs where the incomplete group was skipped, and the
        // (1, 2) mark is never set.
        EXPECT_EQ(verification_marked(1, 1), c.spoil);
        EXPECT_EQ(verification_marked(2, 1), c.spoil);
        EXPECT_EQ(verification_marked(3, wal), c.spoil);
        EXPECT_FALSE(verification_marked(1, 2));
    }
    dbf::select(22);
    dbf::set_order(1);
    EXPECT_FALSE(dbf::seek(Value(SSS(40))));
    EXPECT_FALSE(dbf::seek(Value(SSS(41))));
}

// With no modules, set 1 has no items, so all four groups are unused. Only those whose directories
// are missing, 2 to 4, are offered.
TEST_F(SetVerification, UnusedGroupsWithoutADirectoryAreOfferedForDeletion) {
    set(1, "Główny", "KRAKOW", "");
    fs::create_directories(inst.root() / "JEST");
    group(1, "VK_ALG", "\\JEST\\", "OSTAJE");  // its directory is there
    group(2, "VK_ALG", "\\BRAK1\\", "PIERWSZA");
    group(3, "VK_ALG", "\\BRAK2\\", "DRUGA");
    group(4, "VK_ALG", "\\BRAK3\\", "TRZECIA");
    struct Case {
        std::deque<int> answers;  // "Usuń", "Wszystkie", "Pomiń"
        size_t questions;
        std::vector<double> left;
    };
    // In the first case only DRUGA is deleted, the two "Pomiń" answers keep the others, and the
    // verdict makes a fourth text. In the second case PIERWSZA, which survived, is asked first
    // again, and "Wszystkie" deletes all the rest.
    const std::vector<Case> cases{{{3, 1, 3}, 3, {1, 2, 4}}, {{2}, 1, {1}}};
    for (const Case& c : cases) {
        dbf::close_all();
        open(1);
        inst.texts.clear();
        inst.answers = c.answers;
        EXPECT_TRUE(VERIFYALL());
        EXPECT_EQ(inst.texts.size(), c.questions + 1);
        EXPECT_EQ(inst.texts[0], "Nie przyporządkowana grupa danych:;PIERWSZA;\\BRAK1\\;typu: Algorytmy VeK");
        std::vector<double> left;
        dbf::select(22);
        dbf::set_order(0);
        // Record order keeps left in the order the groups were added.
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (!dbf::deleted()) left.push_back(dbf::get("CLASS").num());
        EXPECT_EQ(left, c.left);
    }
}

// A lock held by another area on the items table stops both runs. VERIFYALL then shows only its
// unfinished message.
TEST_F(SetVerification, AFailedLockEndsTheRunKeepingWhatWasWritten) {
    set(1, "Główny", "KRAKOW", "14");
    open(1);
    test::RecordingScreen screen;
    screen.esc_after = 0;
    // Another station holds the items table.
    constexpr int kOther = 200;
    TableDescriptor items = *KORAFILE(21);
    KORAPREPARE(items);
    // The table is opened in area 200 by its program path and locked there, and the area is closed
    // only after both runs.
    const std::string path = startup_path(items);
    {
        dbf::AreaScope scope(kOther);
        ASSERT_TRUE(dbf::use(path, dbf::OpenOptions{false, false, "OTHER"}));
        ASSERT_TRUE(dbf::flock());
    }
    EXPECT_FALSE(VERIFYSET());
    inst.texts.clear();
    EXPECT_FALSE(VERIFYALL());
    EXPECT_EQ(inst.texts, std::vector<std::string>{"Weryfikacja zestawów;nie została zakończona!"});
    dbf::close(kOther);
}

}  // namespace
}  // namespace vk::tables
