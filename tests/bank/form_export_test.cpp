// The export to the form generator: the .DTA file of plain and serial exports, the print format's choice, the
// file-name check and the form generator's directory.
#include "bank/form_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bank/ini_class.h"
#include "bank_tables.h"
#include "export_rows.h"
#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "platform/text/format.h"
#include "support/fixed_clock.h"
#include "tables/data_sets.h"

namespace vk::bank {
namespace {

using test::ymd;

using test::bytes_of;

using FormExport = test::BankTables;

// SETFPRZ4 returns the format that was in effect before the call. Setting "BPW2_1" therefore
// returns the fixture's "BPW4_1", and the rejected "BPW9" call returns "BPW2_1", which stays the
// format. That is why every form below carries symbol = BPW2_1.
TEST_F(FormExport, EachTransferIsAFormOfTheFile) {
    EXPECT_EQ(SETFPRZ4("BPW2_1"), "BPW4_1");
    EXPECT_EQ(SETFPRZ4("BPW9"), "BPW2_1");  // not a format: unchanged
    const TransferRows rows = test::sample_rows();
    // Mode 0 writes one form per row and returns the number of forms written. The file starts with
    // [formularze] holding the count, and each [form_n] repeats the recipient as vek_ident and P1.
    // The amount P7 is right-aligned to ten characters ("   1234.56", "      0.05"), the date P23
    // is written day-month-year, and quotes and commas in names are written as they are.
    EXPECT_EQ(VEKWRITETO({rows[0], rows[1]}, "\\PRZ.DTA", 0, {}), 2);
    EXPECT_EQ(bytes_of("\\PRZ.DTA"),
              "\r\n[formularze]\r\n\tcount = 2\r\n"
              "\r\n[form_1]\r\n\tvek_ident = Jan Kowalski\r\n\tsymbol = BPW2_1\r\n\tedit = 1\r\n\tcalc = 1\r\n"
              "\tCodePage = CP852\r\n\tP9 = Firma Sp. z o.o.\r\n\tP8 = 12102030400000123456789012\r\n"
              "\tP1 = Jan Kowalski\r\n\tP99 = \r\n\tP4 = 98765432109876543210987654\r\n\tP7 =    1234.56\r\n"
              "\tP11 = Faktura 12/2024\r\n\tP23 = 15-03-2024\r\n"
              "\r\n[form_2]\r\n\tvek_ident = Hurtownia \"Zbyt\", s.c.\r\n\tsymbol = BPW2_1\r\n\tedit = 1\r\n"
              "\tcalc = 1\r\n\tCodePage = CP852\r\n\tP9 = Firma Sp. z o.o.\r\n\tP8 = 12102030400000123456789012\r\n"
              "\tP1 = Hurtownia \"Zbyt\", s.c.\r\n\tP99 = Rynek 1 Kraków\r\n\tP4 = 11222233334444555566667777\r\n"
              "\tP7 =       0.05\r\n\tP11 = Zapłata, część 2\r\n\tP23 = 16-03-2024\r\n");
    // The program's date format comes back; no question was asked.
    EXPECT_EQ(text::date_settings().format, "yyyy.mm.dd");
    // The export completes without raising any alert.
    EXPECT_TRUE(alerts.empty());
}

// Mode 1 writes a single summary form for all rows, so the count is 1. There are only two
// sections: [formularze] and [form_1].
TEST_F(FormExport, ASerialExportWritesTheSummaryFormAlone) {
    SETFPRZ4("BPW_1");
    // The export still writes its file after this answer to the attachment question.
    answers = {0};  // the attachment's print destination: Esc
    // The fourth element of the serial array becomes the summary's P11 title; the other elements
    // are left nil here.
    const Value serial = Value::make_array({Value(), Value(), Value(), Value("Wynagrodzenia")});
    EXPECT_EQ(VEKWRITETO(test::sample_rows(), "\\SER.DTA", 1, serial), 1);
    IniFile ini;
    ASSERT_TRUE(ini.OPENFILE("\\SER.DTA", IniFile::kRead));
    EXPECT_EQ(ini.GETVALUE("formularze", "count").text_or(), "1");
    // P1 holds the row count in a five-wide field, and P7 holds the sum of the rows. It reads back
    // without the padding it was written with, because the reader trims values.
    EXPECT_EQ(ini.GETVALUE("form_1", "P1").text_or(), "Liczba przelewów:    3");
    EXPECT_EQ(ini.GETVALUE("form_1", "P7").text_or(), "1357.61");
    EXPECT_EQ(ini.GETVALUE("form_1", "P11").text_or(), "Wynagrodzenia");
    EXPECT_EQ(ini.GETVALUE("form_1", "symbol").text_or(), "BPW_1");
    EXPECT_EQ(ini.SECTIONS(), 2);
}

// Answer 0 to the format choice makes READFORMPRZ return false and shows the title and the reason
// as two alerts.
TEST_F(FormExport, GivingUpTheFormatOrTheFileWritesNothing) {
    answers = {0};
    EXPECT_FALSE(READFORMPRZ());
    EXPECT_EQ(alerts, (std::vector<std::string>{"Format przelewów", "Zrezygnowano z ustawienia formatu przelewów."}));

    alerts.clear();
    answers = {0};
    int count = 4;
    // Giving up the file name still returns true, but count is left untouched at 4, so no rows
    // were reported as written.
    EXPECT_TRUE(VEKEKSPORT(test::sample_rows(), count, 0, {}));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(alerts, (std::vector<std::string>{"Plik eksportu", "Rezygnacja z eksportu"}));
}

TEST_F(FormExport, FileNameCheck) {
    // OLD.DTA is created up front so the "exists" question is asked in the last two cases.
    std::ofstream(os::to_host("\\OLD.DTA")) << "x";
    struct Case {
        std::string name;
        bool required;
        std::deque<int> answers;
        bool ok;
        std::vector<std::string> alerts;
    };
    // Each case gives the name, whether it is required, the scripted answers, the expected result
    // and the alerts. An empty name fails only when it is required. A name with '*' is refused.
    // The "DTA" extension is appended before the existence checks, so a missing directory and an
    // existing file are reported as X.DTA and OLD.DTA. Answer 2 to the "exists" question refuses
    // the name, and answer 1 accepts it.
    const std::vector<Case> cases{
        {"", true, {}, false, {"Nazwa tabeli musi być wypełniona."}},
        {"", false, {}, true, {}},
        {"A*B", true, {}, false, {"Błędna nazwa tabeli:;A*B"}},
        {"\\BRAK\\X", true, {}, false, {"Tabela:;\\BRAK\\X.DTA;nie istnieje i nie można jej utworzyć."}},
        {"\\NEW", true, {}, true, {}},
        {"\\OLD", true, {2}, false, {"Zbiór:;\\OLD.DTA;istnieje."}},
        {"\\OLD", true, {1}, true, {"Zbiór:;\\OLD.DTA;istnieje."}},
    };
    for (const Case& c : cases) {
        alerts.clear();
        answers = c.answers;
        // CHECKFILE takes the name by non-const reference, so each case works on a copy.
        std::string name = c.name;
        EXPECT_EQ(CHECKFILE(name, c.required, "DTA"), c.ok) << c.name;
        EXPECT_EQ(alerts, c.alerts) << c.name;
    }
    // Erased on "Kasowanie" only.
    EXPECT_FALSE(std::filesystem::exists(os::to_host("\\OLD.DTA")));
    // Accepting \NEW does not create the file.
    EXPECT_FALSE(std::filesystem::exists(os::to_host("\\NEW.DTA")));
}

// GETDTAPATH gives "" when the branch directory has no VKPARAM.INI. With one present, it reads
// DirKora from the section named after the current set number: set 3 picks "PARAMS_3_...", the set
// 2 section is ignored, and the spaces around "\DTA\" are trimmed.
TEST_F(FormExport, TheFormGeneratorsDirectoryAndTheDefaultName) {
    EXPECT_EQ(GETDTAPATH(), "");
    tables::SetDescriptor set = tables::current_set();
    set.set = 3;
    set.branch_dir = "\\ODDZ\\";
    tables::set_current_set(set);
    EXPECT_EQ(GETDTAPATH(), "");  // no file
    std::filesystem::create_directories(os::to_host("\\") / "ODDZ");
    std::ofstream(os::to_host("\\ODDZ\\VKPARAM.INI"), std::ios::binary)
        << "[PARAMS_2_Generator formularzy]\r\nDirKora=\\INNY\\\r\n"
           "[PARAMS_3_Generator formularzy]\r\nDirKora = \\DTA\\ \r\n";
    EXPECT_EQ(GETDTAPATH(), "\\DTA\\");

    // The fixed clock is set to the 5th of December at 09:07:42.
    test::FixedClock clock(ymd(2026, 12, 5), 9 * 3600 + 7 * 60 + 42);
    const std::string name = default_dta_name("\\DTA");
    // The name is BP followed by the day, minute and second ("05", "07", "42") with .DTA appended.
    // The 17-character path is then padded with spaces to 64 characters.
    EXPECT_EQ(name, "\\DTA\\BP050742.DTA" + std::string(64 - 17, ' '));
}

TEST_F(FormExport, TheFileNameDialog) {
    forms_on_terminal();
    std::string name;
    bool ok = false;
    // Ctrl+Y clears the field, the quoted text is typed, and PgDn accepts. The result comes back
    // upper-cased with .DTA appended.
    const auto screens = with_keys("Ctrl+Y\n\"\\plik\"\nPgDn\n", [&] { ok = READFILENAME(name, "121020"); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(name, "\\PLIK.DTA");
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens.front().find("Plik eksportu"), std::string::npos) << screens.front();
    EXPECT_NE(screens.front().find("Nazwa zbioru: "), std::string::npos) << screens.front();
    EXPECT_TRUE(alerts.empty());
}

}  // namespace
}  // namespace vk::bank
