// Functions the program calls by name that are not built yet stand in with neutral answers. The list below
// may only shrink: a name leaves it when its function is built, and a new stand-in must not appear unnoticed.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app_init.h"
#include "startup/pending_stubs.h"

namespace vk {
namespace {

const std::set<std::string> kStillStandingIn = {
    "SETMODVE",
    "SETMODVI",
    "IS_SHELL",
    "PARENTISSHELL",
    "READMSGFROMPRNT",
    "SETLOGGEDTIME",
    "SETRUNTIME",
    "REGREADUSER",
    "REGADDUSER",
    "REGADDLOGGEDUSER",
    "REGCLEARLOGGEDUSER",
    "MAKE_MENU",
    "START_MENU",
    "BCFGINFO",
    "WRITEARRAY",
    "A2S",
    "S2A",
    "SETEXCLUSIVE",
    "MODULEARCHIVE",
    "MODULERESTORE",
    "MW_LINIA",
    "EWGRDO",
    "CHECKMTEWID",
    "READTKLAW",
    "CZYT_DEF_KLAW",
    "DEFF",
    "WYBOR",
    "UST_EWIST",
    "KTO",
    "UST_EWIDOK",
    "USTEWDPA",
    "USTEWDINW",
    "USTEWDPOM",
    "USTEWDDEKR",
    "USTEWDALG",
    "ZAMKNIJBO",
    "AKTUALIZUJ",
    "ANULUJ",
    "AKTZLIKW",
    "ANULZLIKW",
    "ZAMKNIJROK",
    "ANULZAMKROK",
    "WERYFIROCZ",
    "USALLPLAM",
    "KTRUBEZP",
    "KTRUTERMIN",
    "WYZNACZTERMIN",
    "PRNCONFGET",
    "PRNGETCONFIG",
    "PRNSETCONFIG",
    "GETDEFPRINTERNAME",
    "WINPRNSSCAN",
    "WINCHKPRINTER",
    "WININITPRN",
    "WINENDPRN",
    "PRNSCHOICE",
    "PRNSGETDEFAULT",
    "WINCHOICEPRNPROPERTY",
    "WINPRNGETFROMRAP",
    "WINPRNSETTORAP",
    "JAKIFILTR",
    "PRNVIEWPRN",
    "PRNTOEXCEL",
    "PRNTOXML",
    "PRNTOCSV",
    "PRNTOPDF",
    "PRZEGLADAJ",
    "VIEWFILE",
    "READMAILPARAMS",
    "STDRUK",
};

TEST(PendingFunctions, NoStandInBeyondTheKnownOnes) {
    register_all_functions();
    for (const std::string& name : startup::pending_names())
        EXPECT_TRUE(kStillStandingIn.contains(name)) << name << " stands in for a function that is not built";
}

TEST(PendingFunctions, ARegisteredFunctionIsBuiltAndAMissingOneIsNot) {
    register_all_functions();
    EXPECT_TRUE(startup::is_pending("WYBOR"));
    EXPECT_TRUE(startup::is_pending("NO_SUCH_FUNCTION"));
    EXPECT_FALSE(startup::is_pending("BRAK"));
}

}  // namespace
}  // namespace vk
