// Data classes, the set descriptor and the choice of branch and set.
#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/value/date.h"
#include "platform/vars/variables.h"
#include "startup/helpers.h"
#include "startup/param_store.h"
#include "startup/users.h"
#include "support/fixed_clock.h"
#include "tables/data_sets.h"
#include "tables/install_fixture.h"

namespace vk::tables {
namespace {

// System 14 lists five class types; system 9 lists none; and system 7 gives the same list as
// system 6.
TEST(DataClasses, SystemsAndClassesAsData) {
    EXPECT_EQ(KORASETSYSTEMS(14), (std::vector<std::string>{"ST_DAT", "ST_ARC", "ZR_ST0", "VK_ALG", "05_WAL"}));
    EXPECT_TRUE(KORASETSYSTEMS(9).empty());
    EXPECT_EQ(KORASETSYSTEMS(7), KORASETSYSTEMS(6));

    auto st = KORASETFILES("ST_DAT");
    ASSERT_TRUE(st);
    // The description keeps its trailing blank, and the subdirectory ends with a backslash.
    EXPECT_EQ(st->description, "Środki trwałe ");
    EXPECT_EQ(st->subdir, std::optional<std::string>("ST\\"));
    EXPECT_EQ(st->sharing, std::optional<int>(0));
    ASSERT_EQ(st->files.size(), 18u);
    // An entry is either a table number, such as 104 with creation 2, or a file name or pattern,
    // such as "PLAM*.DBF" with archive value 2.
    EXPECT_EQ(std::get<int>(st->files[0].table), 104);
    EXPECT_EQ(st->files[0].creation, 2);
    EXPECT_EQ(std::get<std::string>(st->files[10].table), "PLAM*.DBF");
    EXPECT_EQ(st->files[10].archive, 2);
    EXPECT_EQ(std::get<std::string>(st->files[17].table), "DeZIRMem.MEM");

    // A form definition and its parameter file are two entries.
    auto forms = KORASETFILES("ZR_ST0");
    ASSERT_TRUE(forms);
    ASSERT_EQ(forms->files.size(), 14u);
    EXPECT_EQ(std::get<std::string>(forms->files[0].table), "{STKBFOR.dbf");
    EXPECT_EQ(std::get<std::string>(forms->files[1].table), "{STKBFOR.mem");
    EXPECT_EQ(forms->sharing, std::optional<int>(1));

    // 00_000 is known but has neither subdirectory nor sharing; 16_EPP is known with no files; an
    // unknown type gives nullopt.
    auto install = KORASETFILES("00_000");
    ASSERT_TRUE(install);
    EXPECT_FALSE(install->subdir);
    EXPECT_FALSE(install->sharing);
    auto vehicles = KORASETFILES("16_EPP");
    ASSERT_TRUE(vehicles);
    EXPECT_TRUE(vehicles->files.empty());
    EXPECT_FALSE(KORASETFILES("XX_XXX"));
}

class SetChoice : public ::testing::Test {
  protected:
    // Each test starts with no current set and no users, works as system 14 with the two holder
    // names, and has one user, one branch CENTRALA and set 1 of that branch for systems "14". Set
    // 1 holds the ST_DAT group in \TQ\DANE\ST\.
    void SetUp() override {
        reset_data_sets();
        startup::reset_users();
        startup::USER_SYSTEM(14);
        startup::set_holder(startup::Holder::Ns, "DeZIR");
        startup::set_holder(startup::Holder::Nss, "VeK ST");
        inst.create({3, 20, 21, 22, 23, 24});
        user("\x01\xF6\x02", "\x01\xF6\x02");
        branch(1, "CENTRALA");
        set(1, "Zestaw główny", "CENTRALA", "14");
        group(1, "ST_DAT", "\\TQ\\DANE\\ST\\");
        item(1, 1, "ST_DAT");
        // The printers read after the choice are not the subject here: without a stored list they would be
        // imported, asking for the PDF emulator's identifier.
        registry().add("CZYT_PAR_DRUK", [](Args) { return Value(); });
    }
    // Resetting again keeps the current set and the user list from leaking into the next test.
    void TearDown() override {
        reset_data_sets();
        startup::reset_users();
    }

    // Adds one active user to table 3; its GROUPS and SETS strings are given verbatim.
    void user(const std::string& groups, const std::string& sets) {
        inst.add(3, {{"NR_UZYTK", Value(" 0")}, {"IDENT", Value("ADMIN")}, {"HASLO", Value(594)},
                     {"GROUPS", Value(groups)}, {"SETS", Value(sets)}, {"AKTYWNY", Value(true)}});
    }
    // The branch row's NAZWA1 "Firma" is what the descriptor later shows as element 7.
    void branch(double n, const char* code) {
        inst.add(23, {{"SETGROUP", Value(code)}, {"NAME", Value(std::string("Oddział ") + code)},
                      {"GROUP", Value(n)}, {"NAZWA1", Value("Firma")}});
    }
    // A set belongs to the branch with the same SETGROUP code, and SYSTEMS lists the systems that
    // may use it.
    void set(double n, const char* name, const char* code, const char* systems) {
        inst.add(20, {{"SET", Value(n)}, {"NAME", Value(name)}, {"SETGROUP", Value(code)},
                      {"SYSTEMS", Value(systems)}});
    }
    void group(double n, const char* type, const char* path) {
        inst.add(22, {{"CLASS", Value(n)}, {"NAME", Value("Grupa")}, {"TYPE", Value(type)}, {"PATH", Value(path)}});
    }
    void item(double set, double group, const char* type) {
        inst.add(21, {{"SET", Value(set)}, {"CLASS", Value(group)}, {"TYPE", Value(type)}});
    }
    // SETDCOLD with true stores the choice; the kept file is then back-dated by the given number
    // of days.
    void last_choice(double branch, double set, int days_ago) {
        ASSERT_TRUE(SETDCOLD(true, branch, set));
        date_last_choice(days_ago);
    }
    void date_last_choice(int days_ago) { date_file(os::user_config_dir() / "LAST_014.CFG", days_ago); }
    // A kept choice dated noon of the clock's day, less the days ago: its age is what the case says whenever the
    // case runs.
    void date_file(const std::filesystem::path& path, int days_ago) {
        const Date today = Date::today();
        std::tm noon{};
        noon.tm_year = today.year() - 1900;
        noon.tm_mon = today.month() - 1;
        noon.tm_mday = today.day();
        noon.tm_hour = 12;
        noon.tm_isdst = -1;
        // Noon is used so that an hour of daylight-saving shift, which tm_isdst -1 leaves to
        // mktime, cannot move the time into another day. For example, one day ago is noon minus
        // 86400 seconds.
        const time_t when = std::mktime(&noon) - days_ago * 86400;
        utimbuf times{when, when};
        // Access and modification times are both set to the same moment.
        ASSERT_EQ(utime(path.c_str(), &times), 0);
    }

    // The fixed clock makes Date::today() in date_file the clock's day, at noon.
    const test::FixedClock clock_{Date::from_ymd(2026, 12, 15), 12 * 3600.0};
    test::Installation inst{"vk_sets"};
};

// With one branch and one set nothing is asked. The only text that may appear is the notice of a
// missing module parameter file.
TEST_F(SetChoice, OneBranchOneSetIsTakenWithoutAsking) {
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), true, false));
    EXPECT_TRUE(inst.texts.empty() || inst.texts[0].starts_with("Brak zbioru parametrów modułu"));
    EXPECT_TRUE(SETDRVRSINGLETON());
    EXPECT_EQ(current_set().set, 1);
    EXPECT_EQ(SETDRVRPATH("ST_DAT"), "\\TQ\\DANE\\ST\\");
    bool found = true;
    // A class that the chosen set lacks gives an empty path and sets found to false.
    EXPECT_EQ(SETDRVRPATH("ST_ARC", &found), "");
    EXPECT_FALSE(found);
    double b = 0, s = 0;
    date_last_choice(0);
    // SETDCOLD with false reads the kept choice back: branch 1 and set 1, stored by SETDRVRGET.
    EXPECT_TRUE(SETDCOLD(false, b, s));
    EXPECT_EQ(b, 1);
    EXPECT_EQ(s, 1);
    // Tables opened by the choice are closed again.
    for (int n : {3, 20, 21, 22, 23}) EXPECT_FALSE(dbf::used(n)) << n;
}

// READCONFIG returns true in all three cases and shows exactly one message each: file missing, a
// directory in its place ("(DOS 5)"), or an encoding cut short.
TEST_F(SetChoice, TheModuleParameterFileIsReportedMissingUnreadableOrDamaged) {
    SetDescriptor d;
    d.classes["ST_DAT"] = {"\\TQ\\DANE\\ST\\", 1, "Grupa", "ST_DAT"};
    const auto dir = inst.root() / "TQ" / "DANE" / "ST";
    std::filesystem::create_directories(dir);
    const std::string file = "\\TQ\\DANE\\ST\\DeZIRMEM.MEM";
    std::string damaged = mem::encode({{"ST_RM", Value("202405")}, {"ST_BO", Value(true)}});
    // Cutting three bytes damages the end of the encoding, so ST_RM, written before the cut, can
    // still be read.
    damaged.resize(damaged.size() - 3);
    const struct {
        std::function<void()> make;
        std::string message;
    } cases[] = {
        {[] {}, "Brak zbioru parametrów modułu: VeK ST"},
        {[&] { std::filesystem::create_directory(dir / "DeZIRMEM.MEM"); },
         "Błąd odczytu zbioru parametrów modułu: VeK ST;" + file + ";(DOS 5)"},
        {[&] { std::ofstream(dir / "DeZIRMEM.MEM", std::ios::binary) << damaged; },
         "Błąd odczytu zbioru parametrów modułu: VeK ST;" + file + ";Zbiór jest uszkodzony."},
    };
    for (const auto& c : cases) {
        // remove_all clears either the file or the directory left by the previous case.
        std::filesystem::remove_all(dir / "DeZIRMEM.MEM");
        c.make();
        inst.texts.clear();
        EXPECT_TRUE(READCONFIG(Value("ST_DAT"), d));
        EXPECT_EQ(inst.texts, std::vector<std::string>{c.message});
    }
    EXPECT_EQ(vars().get("ST_RM").text_or(), "202405") << "what stands before the damage is read";
}

TEST_F(SetChoice, NoAllowedBranch) {
    dbf::close_all();
    // Every UZYTK file is removed and table 3 is rebuilt, so the only user is one with empty
    // GROUPS and SETS.
    std::filesystem::remove(inst.root() / "TQ" / "INSTAL" / "UZYTK.DBF");
    for (const auto& f : std::filesystem::directory_iterator(inst.root() / "TQ" / "INSTAL"))
        if (f.path().filename().string().starts_with("UZYTK")) std::filesystem::remove(f.path());
    inst.create({3});
    user("", "");
    // With no branch allowed the call fails, shows one message and leaves no set current.
    EXPECT_FALSE(SETDRVRGET(Value("ST_DAT"), true, false));
    ASSERT_EQ(inst.texts.size(), 1u);
    EXPECT_EQ(inst.texts[0], "Nie jesteś uprawniony;do pracy w żadnym oddziale!");
    EXPECT_EQ(current_set().set, 0);
}

TEST_F(SetChoice, TodaysChoiceIsReusedAnOlderOneOnlyPreselected) {
    branch(2, "FILIA");
    set(2, "Zestaw filii", "FILIA", "14");
    item(2, 1, "ST_DAT");
    // A choice dated today is reused without showing the branch menu.
    last_choice(2, 2, 0);
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), true, false));
    EXPECT_EQ(current_set().set, 2);
    EXPECT_EQ(current_set().branch_code.substr(0, 5), "FILIA");
    for (const auto& t : inst.texts) EXPECT_NE(t, "Wybierz oddział");

    reset_data_sets();
    inst.texts.clear();
    // A choice one day old brings back the menu, and the answer 1 takes the first branch, set 1.
    last_choice(2, 2, 1);
    inst.answers = {1};  // the first branch of the menu
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), true, false));
    ASSERT_FALSE(inst.texts.empty());
    EXPECT_EQ(inst.texts[0], "Wybierz oddział");
    EXPECT_EQ(current_set().set, 1);
}

// Branch 2 holds set 5, so the branch number and the set number differ.
TEST_F(SetChoice, BranchParametersAreReadUnderTheSetNumberTheyAreWrittenUnder) {
    branch(2, "FILIA");
    set(5, "Zestaw filii", "FILIA", "14");
    item(5, 1, "ST_DAT");
    last_choice(2, 5, 0);
    // A branch-dependent parameter with a value for the set's number and another for the branch's.
    os::replace_file(startup::kParamDefFile, "[LIMIT]\r\nPOZIOM=SH\r\nUPRAWNIENIA=3\r\nTYP_DANYCH=N\r\n");
    os::replace_file(startup::kParamValFile, "[SYSTEM]\r\nLIMIT=10\r\n[SYSTEM2]\r\nLIMIT=20\r\n[SYSTEM5]\r\nLIMIT=50\r\n");
    startup::INITDEFPRMS();
    ASSERT_EQ(startup::GETPARVAL("LIMIT").num_or(0), 10);
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), true, true));
    // After the choice LIMIT is 50, read from the section named with set number 5, not with branch
    // number 2.
    EXPECT_EQ(startup::GETPARVAL("LIMIT").num_or(0), 50);
    EXPECT_EQ(call_by_name("SETDRVRPAR", 1).num_or(0), 5) << "the suffix the values are written with";
}

TEST_F(SetChoice, DamagedLastChoiceFileMeansAsking) {
    branch(2, "FILIA");
    set(2, "Zestaw filii", "FILIA", "14");
    // Empty content, binary junk, a truncated array and a lone number must each lead to the branch
    // menu rather than to a reused choice.
    for (const char* junk : {"", "garbage\x01\x02", "{\"A\",", "5"}) {
        reset_data_sets();
        inst.texts.clear();
        std::filesystem::create_directories(os::user_config_dir());
        ASSERT_EQ(os::replace_host_file(os::user_config_dir() / "LAST_014.CFG", junk), 0);
        // The second branch is picked and 0 is the next answer, so the call ends without a set.
        inst.answers = {2, 0};
        EXPECT_FALSE(SETDRVRGET(Value("ST_DAT"), true, false)) << junk;
        ASSERT_FALSE(inst.texts.empty());
        EXPECT_EQ(inst.texts[0], "Wybierz oddział");
    }
}

// Two stations on one installation: each keeps its own choice of the day, and one's choice never takes a user of
// the other into a set without asking.
TEST_F(SetChoice, EachStationKeepsItsOwnChoice) {
    // The cases run in order. The third and fourth rely on the choices stored by the first and
    // second under their own config directories.
    branch(2, "FILIA");
    set(2, "Zestaw filii", "FILIA", "14");
    item(2, 1, "ST_DAT");
    // os::user_config_dir follows XDG_CONFIG_HOME, so switching the variable switches the station.
    const std::string own_config = std::getenv("XDG_CONFIG_HOME");
    const std::string other_config = (inst.root() / "other_station").string();
    struct Case {
        const std::string* config;
        std::deque<int> answers;  // the branch of the menu, when asked
        bool asked;
        double set;
    };
    const Case cases[] = {
        {&own_config, {2}, true, 2},    // this station chooses the branch's set
        {&other_config, {1}, true, 1},  // the other has chosen nothing: it asks, and takes the main set
        {&own_config, {}, false, 2},    // each keeps its own
        {&other_config, {}, false, 1},
    };
    for (const Case& c : cases) {
        ::setenv("XDG_CONFIG_HOME", c.config->c_str(), 1);
        reset_data_sets();
        inst.texts.clear();
        inst.answers = c.answers;
        const bool chosen = SETDRVRGET(Value("ST_DAT"), true, true);
        // A choice kept anywhere is of the test clock's day.
        for (const auto& kept : {os::user_config_dir() / "LAST_014.CFG", inst.root() / "LAST_014.CFG"})
            if (std::filesystem::exists(kept)) date_file(kept, 0);
        ::setenv("XDG_CONFIG_HOME", own_config.c_str(), 1);
        // The variable was restored before this ASSERT, so a failing case cannot leave the next
        // test on the other station's directory.
        ASSERT_TRUE(chosen) << *c.config;
        EXPECT_EQ(std::find(inst.texts.begin(), inst.texts.end(), "Wybierz oddział") != inst.texts.end(), c.asked)
            << *c.config << " set " << c.set;
        EXPECT_EQ(current_set().set, c.set) << *c.config;
    }
    EXPECT_FALSE(std::filesystem::exists(inst.root() / "LAST_014.CFG")) << "nothing of a station's in the shared root";
}

TEST_F(SetChoice, MissingSetTableIsReportedAndNothingChanges) {
    dbf::close_all();
    // Without the SETH files the choice reports SETHEADS.DBF, sets nothing and closes every table
    // it opened.
    for (const auto& f : std::filesystem::directory_iterator(inst.root() / "TQ" / "INSTAL"))
        if (f.path().filename().string().starts_with("SETH")) std::filesystem::remove(f.path());
    EXPECT_FALSE(SETDRVRGET(Value("ST_DAT"), true, false));
    ASSERT_EQ(inst.texts.size(), 1u);
    EXPECT_NE(inst.texts[0].find("SETHEADS.DBF"), std::string::npos) << inst.texts[0];
    EXPECT_EQ(current_set().set, 0);
    for (int n : {3, 20, 21, 22, 23}) EXPECT_FALSE(dbf::used(n)) << n;
}

// The user may use sets 1 and 3 only. That hides FILIA, whose only set is 2, and set 3 is not of
// system 14, so set 1 is the single choice.
TEST_F(SetChoice, ForbiddenSetsHideTheirBranch) {
    branch(2, "FILIA");
    set(2, "Zestaw filii", "FILIA", "14");
    set(3, "Inny moduł", "CENTRALA", "4");  // not used by this module
    dbf::close_all();
    for (const auto& f : std::filesystem::directory_iterator(inst.root() / "TQ" / "INSTAL"))
        if (f.path().filename().string().starts_with("UZYTK")) std::filesystem::remove(f.path());
    inst.create({3});
    user("\x01\xF6\x02", "1 3");
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), true, false));
    EXPECT_TRUE(SETDRVRSINGLETON());
    EXPECT_EQ(current_set().set, 1);
}

TEST_F(SetChoice, SetWithoutTheModuleClassIsNotTaken) {
    set(2, "Bez środków", "CENTRALA", "14");
    // The text check below shows that taking set 2 brings a notice that it lacks the ST_DAT group.
    inst.answers = {1, 0, 0, 2};  // the set lacking ST_DAT, two notices, then the main set
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), false, true));
    EXPECT_EQ(current_set().set, 1);
    bool told = false;
    for (const auto& t : inst.texts) told = told || t.find("nie zawiera grupy danych ST_DAT") != std::string::npos;
    EXPECT_TRUE(told);
}

// The file holds ST_ROK, ST_POLE1 and DIRINST. After the choice ST_ROK and ST_POLE1 exist and
// DIRINST does not, and no message is shown.
TEST_F(SetChoice, ParameterFileRestoresOnlyModuleParameters) {
    std::filesystem::create_directories(inst.root() / "TQ" / "DANE" / "ST");
    const std::string bytes = mem::encode({{"ST_ROK", Value(2024)}, {"DIRINST", Value("\\ELSEWHERE\\")},
                                           {"ST_POLE1", Value("Kolor")}});
    os::replace_file("\\TQ\\DANE\\ST\\DeZIRMEM.MEM", bytes);
    // Releasing every variable first means that whatever exists afterwards came from the file.
    vars().release_all();
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), true, true));
    EXPECT_EQ(vars().get("ST_ROK").num_or(0), 2024);
    EXPECT_EQ(vars().get("ST_POLE1").text_or(), "Kolor");
    EXPECT_FALSE(vars().exists("DIRINST"));
    EXPECT_TRUE(inst.texts.empty());
}

TEST_F(SetChoice, UsersTableOpenBeforeStaysOpen) {
    // A users table that was open before the choice must not be closed by it.
    ASSERT_TRUE(test::open_by_number(3));
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), true, true));
    EXPECT_TRUE(dbf::used(3));
}

TEST_F(SetChoice, DescriptorRoundTrip) {
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), true, true));
    const Value v = current_set().to_value();
    // The descriptor turns into a 26-element value, and from_value gives back the class
    // directories and the set number.
    ASSERT_EQ(v.size(), 26u);
    EXPECT_EQ(v.at(7).text_or().substr(0, 5), "Firma");
    const SetDescriptor back = SetDescriptor::from_value(v);
    EXPECT_EQ(back.classes.at("ST_DAT").directory, "\\TQ\\DANE\\ST\\");
    EXPECT_EQ(back.set, 1);
}

TEST_F(SetChoice, SetListsAndTheChoiceOfSeveral) {
    branch(2, "FILIA");
    set(2, "Zestaw filii", "FILIA", "14");
    set(3, "Inny moduł", "CENTRALA", "4");
    for (int n : {20, 23}) ASSERT_TRUE(test::open_by_number(n));
    // Ordered by branch code, then symbol, then name: within CENTRALA "Inny moduł" comes before
    // "Zestaw główny", and FILIA comes last.
    const auto all = GETSETS();
    ASSERT_EQ(all.size(), 3u);
    // In the order of branch code, symbol and name; each with the number of its branch.
    EXPECT_EQ(all[0].set, 3);
    EXPECT_EQ(all[1].set, 1);
    EXPECT_EQ(all[2].set, 2);
    EXPECT_EQ(all[2].branch, std::optional<double>(2));
    EXPECT_EQ(all[2].branch_code.substr(0, 5), "FILIA");
    // The array form is 1-based; element 3 is the FILIA set, with its branch code first and its
    // branch number second.
    const Value listed = call_by_name("GETSETS");
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed.at(3).at(1).text_or().substr(0, 5), "FILIA");
    EXPECT_EQ(listed.at(3).at(2).num_or(0), 2);
    dbf::close_all();

    // The sets of a system that the user may use: the user ticks the second one.
    ASSERT_TRUE(test::open_by_number(3));
    test::AlertCapture dialog({}, 1);
    // The dialog gets "WSZYSTKIE" as argument 3. Its selection string is overwritten with "2",
    // padded to the string's old length, which ticks the second listed set.
    dialog.on_call = [](Args a) {
        EXPECT_EQ(arg(a, 3).text_or(), "WSZYSTKIE");
        std::string selection = "2";
        selection.resize(a[4].text_or().size(), ' ');
        a[4] = Value(selection);
    };
    auto chosen = CHOOSESETS(14);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].set, 2);
    EXPECT_EQ(dialog.texts, std::vector<std::string>{"Wybierz zestawy danych:"});
    // A single possible set is taken without asking; its tables are closed again, the users table stays.
    chosen = CHOOSESETS(4);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].set, 3);
    EXPECT_EQ(dialog.texts.size(), 1u);
    for (int n : {20, 21, 22, 23}) EXPECT_FALSE(dbf::used(n)) << n;
    EXPECT_TRUE(dbf::used(3));
    dialog.on_call = nullptr;
    dialog.otherwise = 0;  // Esc
    // With the dialog returning 0 and no selection written, CHOOSESETS returns an empty list.
    EXPECT_TRUE(CHOOSESETS(14).empty());
}

TEST_F(SetChoice, DepartmentCodesAndTheirDirectories) {
    // Set 1 gets two more groups, and table 24 gets department FA1 (type F, group 5) and DO1 (type
    // D, group 6).
    group(5, "03_BA1", "\\TQ\\DANE\\FA\\");
    group(6, "03_BA2", "\\TQ\\DANE\\DO\\");
    item(1, 5, "03_BA1");
    item(1, 6, "03_BA2");
    inst.add(24,
             {{"TYPE", Value("F")}, {"DEPT", Value("FA1")}, {"NAME", Value("Faktury")}, {"CLASS", Value(5)}});
    inst.add(24,
             {{"TYPE", Value("D")}, {"DEPT", Value("DO1")}, {"NAME", Value("Dostawy")}, {"CLASS", Value(6)}});
    ASSERT_TRUE(SETDRVRGET(Value("ST_DAT"), true, true));
    // The department codes come back padded to six characters.
    EXPECT_EQ(call_by_name("BIDENTFA").text_or(), "FA1   ");
    EXPECT_EQ(call_by_name("BIDENTDO").text_or(), "DO1   ");
    EXPECT_TRUE(ISMOD(14));
    EXPECT_FALSE(ISMOD(4));

    const SetDescriptor d = current_set();
    reset_data_sets();
    // After a reset the code is six blanks. WCZYTAJZESTAW restores the codes from the descriptor
    // alone, without opening table 24.
    EXPECT_EQ(IDENTFA(), "      ");
    WCZYTAJZESTAW(d);
    EXPECT_EQ(current_set().set, 1);
    EXPECT_EQ(IDENTFA(), "FA1   ");
    EXPECT_EQ(IDENTDO(), "DO1   ");
    EXPECT_TRUE(REJESTRFA("FA1"));
    EXPECT_FALSE(REJESTRFA("DO1"));
    // REJESTRFA matches only the F code; REJESTRDO accepts the code padded with blanks.
    EXPECT_TRUE(REJESTRDO("DO1   "));
    EXPECT_FALSE(dbf::used(24));

    // DEPTPATH matches the code without regard to case, but the type must match, and an unknown
    // code gives an empty path. Tables 22 and 24 are closed again afterwards.
    EXPECT_EQ(DEPTPATH("fa1", "F"), "\\TQ\\DANE\\FA\\");
    EXPECT_EQ(DEPTPATH("FA1", "D"), "");
    EXPECT_EQ(DEPTPATH("XX", "F"), "");
    for (int n : {22, 24}) EXPECT_FALSE(dbf::used(n)) << n;
}

}  // namespace
}  // namespace vk::tables
