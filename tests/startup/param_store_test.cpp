/*
 * Checks the parameter store: definitions in WPARDEF.INI, one section per parameter with its
 * level, rights and data type, and values in WPARVAL.INI. Values sit in sections for the
 * installation, each user and each branch, and old registry values move into the values file once.
 * Each test starts from an empty store under a fresh TempRoot, with XDG_CONFIG_HOME inside it and
 * the dialog functions registered so messages can be captured. Definition files are built from
 * builtin_params, so the tests follow the built-in list, and INITDEFPRMS is called before each
 * test reads or writes values.
 */
#include "startup/param_store.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "platform/calls/registry.h"
#include "platform/os/registry.h"
#include "screen/dialog.h"
#include "startup/fixtures.h"
#include "startup/ini_file.h"
#include "startup/tagged_text.h"

namespace vk::startup {
namespace {

using test::read_file;
using test::write_file;

class ParamStore : public ::testing::Test {
  protected:
    void SetUp() override {
        // Drops definitions and values loaded by an earlier test, since the store outlives each
        // test.
        clear_param_store();
        ::setenv("XDG_CONFIG_HOME", (root.path() / "config").c_str(), 1);
        screen::register_dialog_functions();  // for the captures of its messages
    }
    void TearDown() override {
        // Removes the by-name functions some tests add, so a later test never calls them.
        registry().remove("SETDRVRPAR");
        registry().remove("DBLCODEPASSWD");
    }
    std::filesystem::path def_file() const { return root.install() / "WPARDEF.INI"; }
    std::filesystem::path val_file() const { return root.install() / "WPARVAL.INI"; }
    test::TempRoot root;
};

// The eleven built-in sections plus the extra definitions given.
std::string definitions(const std::string& extra, int builtins = 11) {
    std::string text;
    int n = 0;
    // Takes the first `builtins` entries in builtin_params order and writes each with its own
    // level and rights and data type A; with 10, the last built-in is left out.
    for (const auto& [name, def] : builtin_params()) {
        if (n++ == builtins) break;
        text +=
            "[" + name + "]\r\nPOZIOM=" + def.level + "\r\nUPRAWNIENIA=" + def.right + "\r\nTYP_DANYCH=A\r\n";
    }
    return text + extra;
}

// With no definitions file, INITDEFPRMS writes every built-in section in list order and creates
// the values file too. CARD also gets a WARTOSC key, and its value reads as an array.
TEST_F(ParamStore, MissingDefinitionsAreWrittenFromTheBuiltInList) {
    INITDEFPRMS();
    const TIniFile ini("\\TQ\\INSTAL\\WPARDEF.INI");
    std::vector<std::string> names;
    for (const auto& [name, def] : builtin_params()) names.push_back(name);
    EXPECT_EQ(ini.ReadSections(), names);
    EXPECT_EQ(ini.ReadString("PRNRAP", "POZIOM", ""), "UH");
    EXPECT_EQ(ini.ReadString("PASSWORDS", "UPRAWNIENIA", ""), "0");
    EXPECT_EQ(ini.ReadSection("CARD"),
              (std::vector<std::string>{"POZIOM", "UPRAWNIENIA", "TYP_DANYCH", "WARTOSC"}));
    EXPECT_EQ(GETPARLEVEL("PASSWORDS"), "S");
    EXPECT_EQ(GETPARRIGHT("ADM_PASSWRD"), 0);
    EXPECT_EQ(GETPARRIGHT("CARD"), 5);
    EXPECT_TRUE(GETPARVAL("CARD").is_array());
    EXPECT_TRUE(std::filesystem::exists(val_file()));
}

TEST_F(ParamStore, IncompleteDefinitionsGetTheBuiltInsBack) {
    // Ten sections, one of them edited: all eleven come back as built, the edit replaced.
    std::string text = definitions("", 10);
    // Changes the first level of the form "U…" to "S". INITDEFPRMS must put the built-in level
    // back and restore the missing eleventh section.
    text.replace(text.find("POZIOM=U"), 8, "POZIOM=S");
    write_file(def_file(), text);
    INITDEFPRMS();
    EXPECT_EQ(GETPARLEVEL("CARD"), "U");
    EXPECT_EQ(GETPARLEVEL("ADM_PASSWRD"), "U");
    const TIniFile ini("\\TQ\\INSTAL\\WPARDEF.INI");
    EXPECT_EQ(ini.ReadSections().size(), 11u);
    EXPECT_EQ(ini.ReadString("CARD", "POZIOM", ""), "U");
}

// SYSTEM holds the installation values and UZYTK_ plus the user name holds a user's values. For a
// branch, SYSTEM and the user section carry the branch number as well. Reading JAN gives red and
// 20. Reading EWA starts again from the installation values, and her empty COLOR does not replace
// blue, so the result is blue and 10. Branch 7 takes LIMIT 70 from SYSTEM7, and COLOR goes back to
// blue.
TEST_F(ParamStore, ValuesByLevel) {
    write_file(def_file(), definitions("[COLOR]\r\nPOZIOM=U\r\nUPRAWNIENIA=5\r\nTYP_DANYCH=C\r\n"
                                       "[LIMIT]\r\nPOZIOM=UH\r\nUPRAWNIENIA=3\r\nTYP_DANYCH=N\r\n"
                                       "[START]\r\nPOZIOM=S\r\nTYP_DANYCH=D\r\n"));
    write_file(val_file(),
               "[SYSTEM]\nCOLOR=blue\nLIMIT=10\nSTART=20240101\n"
               "[UZYTK_JAN]\nCOLOR=red\nLIMIT=20\n"
               "[UZYTK_EWA]\nCOLOR=\n"
               "[SYSTEM7]\nLIMIT=70\n[UZYTK_JAN7]\nLIMIT=0\n");
    INITDEFPRMS();
    EXPECT_EQ(GETPARVAL("COLOR").text(), "blue");
    EXPECT_EQ(GETPARVAL("START").date(), Date::from_ymd(2024, 1, 1));
    EXPECT_EQ(GETPARRIGHT("START"), 9);  // no rights given: the default "9"

    READVALPRMS(Value("JAN"));
    EXPECT_EQ(GETPARVAL("COLOR").text(), "red");
    EXPECT_EQ(GETPARVAL("LIMIT").num(), 20);

    READVALPRMS(Value("EWA"));  // present but empty: the installation value stays in force
    EXPECT_EQ(GETPARVAL("COLOR").text(), "blue");
    EXPECT_EQ(GETPARVAL("LIMIT").num(), 10);

    READVALPRMS(Value("JAN"),
                Value(7));  // the branch reads only "H" parameters; an empty user value is skipped
    EXPECT_EQ(GETPARVAL("LIMIT").num(), 70);
    EXPECT_EQ(GETPARVAL("COLOR").text(), "blue");
    READVALPRMS(Value("JAN"), Value(8));  // nothing set for branch 8: the values stay
    EXPECT_EQ(GETPARVAL("LIMIT").num(), 70);
}

// The level chooses the section. U goes to the user section and S to SYSTEM, and an H level adds
// the branch number that SETDRVRPAR returns: LIMIT (UH) lands in UZYTK_JAN3 and SINCE (SH) in
// SYSTEM3. A number with 2 decimals is written "12.50". CARD is an array and reads back through
// ReadArray.
TEST_F(ParamStore, WritesGoToTheSectionOfTheirLevel) {
    write_file(def_file(), definitions("[COLOR]\r\nPOZIOM=U\r\nUPRAWNIENIA=5\r\nTYP_DANYCH=C\r\n"
                                       "[LIMIT]\r\nPOZIOM=UH\r\nUPRAWNIENIA=3\r\nTYP_DANYCH=N\r\n"
                                       "[SINCE]\r\nPOZIOM=SH\r\nUPRAWNIENIA=0\r\nTYP_DANYCH=D\r\n"
                                       "[FLAG]\r\nPOZIOM=S\r\nUPRAWNIENIA=0\r\nTYP_DANYCH=B\r\n"));
    INITDEFPRMS();
    // Supplies the branch number, 3, that the H levels append to their section names.
    registry().add("SETDRVRPAR", [](Args) { return Value(3); });
    EXPECT_TRUE(UPDATEVALPRM("COLOR", Value("JAN"), Value("green")));
    EXPECT_TRUE(UPDATEVALPRM("LIMIT", Value("JAN"), Value::number(12.5, 2)));
    EXPECT_TRUE(UPDATEVALPRM("SINCE", Value("JAN"), Value(Date::from_ymd(2023, 12, 31))));
    EXPECT_TRUE(UPDATEVALPRM("FLAG", Value("JAN"), Value(true)));
    EXPECT_TRUE(UPDATEVALPRM("CARD", Value("JAN"), Value::make_array({Value("x")})));
    const TExtIniFile ini("\\TQ\\INSTAL\\WPARVAL.INI");
    EXPECT_EQ(ini.ReadString("UZYTK_JAN", "COLOR", ""), "green");
    EXPECT_EQ(ini.ReadString("UZYTK_JAN3", "LIMIT", ""), "12.50");
    EXPECT_EQ(ini.ReadString("SYSTEM3", "SINCE", ""), "20231231");
    EXPECT_EQ(ini.ReadString("SYSTEM", "FLAG", ""), ".t.");
    EXPECT_EQ(ini.ReadArray("UZYTK_JAN", "CARD", Value()).at(1).text(), "x");

    // A second program's change made meanwhile survives the next write.
    edit_ini_file("\\TQ\\INSTAL\\WPARVAL.INI",
                  [](TExtIniFile& f) { f.WriteString("UZYTK_EWA", "COLOR", "red"); });
    // UPDATEVALPRM reads the file again before writing, so EWA's COLOR, written by another edit
    // meanwhile, is kept.
    EXPECT_TRUE(UPDATEVALPRM("COLOR", Value("JAN"), Value("white")));
    const TIniFile after("\\TQ\\INSTAL\\WPARVAL.INI");
    EXPECT_EQ(after.ReadString("UZYTK_EWA", "COLOR", ""), "red");
    EXPECT_EQ(after.ReadString("UZYTK_JAN", "COLOR", ""), "white");
}

// An undefined name is refused by both the set and the write. Each shows its own message, nothing
// reaches the values file, and GETPARVAL gives NIL.
TEST_F(ParamStore, UndefinedParameters) {
    INITDEFPRMS();
    test::AlertCapture alerts;
    EXPECT_FALSE(SETPARVAL("NOSUCH", Value(1)));
    EXPECT_FALSE(UPDATEVALPRM("NOSUCH", Value("JAN"), Value(1)));
    EXPECT_EQ(alerts.texts, (std::vector<std::string>{"Próba ustawienia niezdefiniowanego parametru: NOSUCH",
                                                      "Próba zapisu niezdefiniowanego parametru: NOSUCH"}));
    EXPECT_TRUE(GETPARVAL("NOSUCH").is_nil());
    EXPECT_EQ(read_file(val_file()).find("NOSUCH"), std::string::npos);

    // A built-in name missing from the store is defined on first write, its definition written too.
    clear_param_store();
    // WINFONT is a built-in, so after the clear it is defined on first write at level U, and no
    // further message is shown.
    EXPECT_TRUE(UPDATEVALPRM("WINFONT", Value("JAN"), Value::make_array({Value(12)})));
    EXPECT_EQ(GETPARLEVEL("WINFONT"), "U");
    EXPECT_EQ(alerts.texts.size(), 2u);
}

namespace reg = os::reg;

// Writes under the machine-wide key of one parameter. The value named "" is the installation value
// and a user name gives that user's value. ASSERT in a void helper stops only this helper on
// failure.
void machine_value(const std::string& parameter, const std::string& name, const Value& v) {
    ASSERT_EQ(reg::write_value(reg::Hive::LocalMachine, "SOFTWARE\\ZIVIZED\\" + parameter, name, v),
              reg::Status::Ok);
}

// Reads the default value of the current user's key, and leaves v NIL when there is none.
Value user_value(const std::string& key) {
    Value v;
    reg::read_value(reg::Hive::CurrentUser, "Software\\ZIVIZED\\" + key, "", v);
    return v;
}

// Builds an array of texts for to_tagged, which stores arrays in the registry as one text.
Value texts(std::initializer_list<const char*> list) {
    Value a = Value::make_array();
    for (const char* t : list) a.push(Value(t));
    return a;
}

// The old machine-wide values move into the values file once, when it does not exist yet.
TEST_F(ParamStore, OldRegistryValuesMoveIntoTheValuesFile) {
    write_file(def_file(), definitions("[LIMIT]\r\nPOZIOM=U\r\nUPRAWNIENIA=3\r\nTYP_DANYCH=N\r\n"
                                       "[FLAG]\r\nPOZIOM=S\r\nUPRAWNIENIA=0\r\nTYP_DANYCH=B\r\n"));
    // CARD has an installation value and a narrower value for JAN. The values file must keep them
    // apart, as the reads after READVALPRMS show.
    machine_value("CARD", "", Value(to_tagged(texts({"wide"}))));
    machine_value("CARD", "JAN", Value(to_tagged(texts({"narrow"}))));
    machine_value("LIMIT", "", Value::number(12.5, 2));
    machine_value("FLAG", "", Value(true));
    machine_value("PRINTERS", "", Value(to_tagged(texts({"LPT1"}))));
    machine_value("MAIL", "JAN", Value(to_tagged(texts({"", "smtp.example", "jan@example", "old"}))));
    machine_value("MAIL", "EWA", Value(to_tagged(texts({"", "smtp.example", "ewa@example", ""}))));
    // Converts the fourth MAIL element, the password. JAN's becomes "current:old", while EWA's
    // empty password stays "".
    registry().add("DBLCODEPASSWD", [](Args args) { return Value("current:" + arg(args, 0).text_or()); });

    INITDEFPRMS();
    const TExtIniFile ini("\\TQ\\INSTAL\\WPARVAL.INI");
    EXPECT_EQ(ini.ReadString("SYSTEM", "LIMIT", ""), "12.50");
    EXPECT_EQ(ini.ReadString("SYSTEM", "FLAG", ""), ".t.");
    EXPECT_EQ(ini.ReadArray("UZYTK_JAN", "MAIL", Value()).at(4).text(), "current:old");
    EXPECT_EQ(ini.ReadArray("UZYTK_EWA", "MAIL", Value()).at(4).text(), "");
    EXPECT_EQ(ini.ReadString("SYSTEM", "PRINTERS", "none"), "none");  // the printer list stays in the registry
    EXPECT_EQ(user_value("PRINTERS").text_or(), to_tagged(texts({"LPT1"})));
    EXPECT_EQ(GETPARVAL("CARD").at(1).text(), "wide");
    EXPECT_EQ(GETPARVAL("LIMIT").num(), 12.5);
    EXPECT_TRUE(GETPARVAL("FLAG").logical());
    EXPECT_EQ(GETPARVAL("PRINTERS").at(1).text(), "LPT1");
    READVALPRMS(Value("JAN"));
    EXPECT_EQ(GETPARVAL("CARD").at(1).text(), "narrow");

    // Once the file exists the registry is not read again; a password the mail functions cannot convert is
    // left out rather than copied in a form nobody can read.
    machine_value("LIMIT", "", Value(99));
    INITDEFPRMS();
    EXPECT_EQ(GETPARVAL("LIMIT").num(), 12.5);
    // Without the converter and without the values file, the next INITDEFPRMS moves the registry
    // values again. LIMIT becomes 99, and JAN's password is left empty rather than copied
    // unconverted.
    registry().remove("DBLCODEPASSWD");
    std::filesystem::remove(val_file());
    INITDEFPRMS();
    EXPECT_EQ(GETPARVAL("LIMIT").num(), 99);
    EXPECT_EQ(TExtIniFile("\\TQ\\INSTAL\\WPARVAL.INI").ReadArray("UZYTK_JAN", "MAIL", Value()).at(4).text(), "");
}

// The hive gets an unreadable line. INITDEFPRMS shows one message naming the hive file and the
// line, writes no values file and leaves the hive as it was, so the move can run later. After the
// hive is restored and LIMIT is defined at level S, a fresh start moves the 7 into the
// installation values.
TEST_F(ParamStore, ADamagedMachineHiveIsReportedAndTheCopyWaits) {
    machine_value("LIMIT", "", Value(7));
    const auto hive = root.path() / "HKLM.REG";
    const std::string sound = read_file(hive);
    write_file(hive, sound + "[K\xC0\x8A]\n");
    {
        test::AlertCapture alerts;
        INITDEFPRMS();
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_TRUE(alerts.texts[0].starts_with("Uszkodzony plik rejestru:;")) << alerts.texts[0];
        EXPECT_NE(alerts.texts[0].find("HKLM.REG: line "), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(val_file())) << "no values file without the old values";
    EXPECT_EQ(read_file(hive), sound + "[K\xC0\x8A]\n") << "left as it is";
    write_file(hive, sound);
    write_file(def_file(), definitions("[LIMIT]\r\nPOZIOM=S\r\nUPRAWNIENIA=3\r\nTYP_DANYCH=N\r\n"));
    clear_param_store();
    INITDEFPRMS();
    EXPECT_EQ(GETPARVAL("LIMIT").num(), 7);
}

// VALPRNTOINI fills PRINTERS from the old machine list only while the parameter is empty, and also
// copies the list to the user's key. A later machine list is ignored, and after the store is
// cleared INITDEFPRMS reads both entries back from the user's key.
TEST_F(ParamStore, OldPrinterListFillsAnEmptyPrinterParameter) {
    INITDEFPRMS();
    VALPRNTOINI();  // no old list: nothing
    EXPECT_TRUE(GETPARVAL("PRINTERS").empty());
    machine_value("PRINTERS", "", Value(to_tagged(texts({"LPT1", "LPT2"}))));
    VALPRNTOINI();
    EXPECT_EQ(GETPARVAL("PRINTERS").size(), 2u);
    EXPECT_EQ(user_value("PRINTERS").text_or(), to_tagged(texts({"LPT1", "LPT2"})));
    machine_value("PRINTERS", "", Value(to_tagged(texts({"COM1"}))));
    VALPRNTOINI();  // the parameter has a value now: left as it is
    EXPECT_EQ(GETPARVAL("PRINTERS").at(1).text(), "LPT1");
    clear_param_store();
    INITDEFPRMS();  // read back from the user's key
    EXPECT_EQ(GETPARVAL("PRINTERS").size(), 2u);
}

}  // namespace
}  // namespace vk::startup
