// The export to the home-banking formats: the text helpers, the line writer, the file dialog and each format's
// file, byte for byte, over one set of transfers.
#include "bank/bank_export.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "bank/bank_standards.h"
#include "bank_tables.h"
#include "export_rows.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/text/format.h"
#include "startup/windows.h"
#include "support/fixed_clock.h"

namespace vk::bank {
namespace {

using test::ymd;

using test::bytes_of;
using test::sample_rows;

// CP852 Polish letters as Windows-1250 bytes.
std::string in_1250(std::string text) {
    // Each listed UTF-8 letter is replaced by a single byte. The inner loop searches again after
    // every replacement, so every occurrence goes. Letters not in the list stay in their UTF-8
    // bytes.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"Ł", "\xA3"}, {"ł", "\xB3"}, {"Ó", "\xD3"}, {"ó", "\xF3"}, {"Ę", "\xCA"}, {"ę", "\xEA"},
             {"Ś", "\x8C"}, {"ś", "\x9C"}, {"Ć", "\xC6"}, {"ć", "\xE6"}, {"ą", "\xB9"}, {"ż", "\xBF"}})
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

// CP852 Polish letters as ISO-8859-2 bytes.
std::string in_iso(std::string text) {
    // Only six letters are listed. Any other Polish letter in the text keeps its UTF-8 bytes.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"ł", "\xB3"}, {"ó", "\xF3"}, {"ę", "\xEA"}, {"ś", "\xB6"}, {"Ć", "\xC6"}, {"ć", "\xE6"}})
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

// resize pads a shorter text with blanks and cuts a longer one. For example pad("abc", 5) gives
// "abc  " and pad("abcdef", 3) gives "abc".
std::string pad(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

// The sample with accounts written in parts between "-".
TransferRows hyphenated_rows() {
    // All payers share one account in four parts. The payees have five, two and four parts, so the
    // formats that split an account at "-" meet each count.
    TransferRows rows = sample_rows();
    for (TransferRow& r : rows) r.payer_account = "10203040-1234567-12345-99";
    rows[0].payee_account = "98765432-1111-22-33-44";
    rows[1].payee_account = "11222233-4444";
    rows[2].payee_account = "33444455-5555-66-77";
    return rows;
}

// The fixture's exported runs one standard's writer from start to file. extension keeps the
// extension of the last export so a test can check it after the call.
class BankExport : public test::BankTables {
  protected:
    // The file the standard's writer makes of the rows, and the count it reports.
    std::string exported(std::string_view standard, const TransferRows& rows, int* count = nullptr) {
        // An unknown standard name fails the test and returns an empty text, instead of
        // dereferencing a null pointer.
        const BankStandard* s = standard_named(standard);
        EXPECT_NE(s, nullptr) << standard;
        if (!s) return {};
        ExportFile file;
        // export_layout only builds the lines and the extension in memory. write_export then puts
        // them in the file and reports how many transfers it wrote.
        EXPECT_TRUE(export_layout(s->writer, *s, rows, file)) << standard;
        const int handle = os::file_create("\\EXPORT.TXT");
        int written = 0;
        EXPECT_TRUE(write_export(handle, file, written, "\\EXPORT.TXT"));
        os::file_close(handle);
        if (count) *count = written;
        extension = file.extension;
        // The bytes are read back from the file, so the line ends and code-page bytes are compared
        // exactly as written.
        return bytes_of("\\EXPORT.TXT");
    }
    std::string extension;
};

TEST(BankExportHelpers, TextCleaningAccountsAndControlSum) {
    // BEZ drops every character of its second argument: "a-b c-d" loses "-" and " " and becomes
    // "abcd".
    EXPECT_EQ(BEZ("a-b c-d", "- "), "abcd");
    // USZY2 doubles each quotation mark, while USZYKAS drops each one or replaces it with its
    // second argument.
    EXPECT_EQ(USZY2("a\"b\""), "a\"\"b\"\"");
    EXPECT_EQ(USZYKAS("a\"b\""), "ab");
    EXPECT_EQ(USZYKAS("a\"b", "'"), "a'b");
    // USZYPRZEC encloses each comma in quotation marks. KASPRZEC drops the commas.
    EXPECT_EQ(USZYPRZEC("a,b"), "a\",\"b");
    EXPECT_EQ(KASPRZEC("1,2,3"), "123");
    // TYTNETB doubles the quotation marks and encloses each comma in quotation marks. TYTNETA
    // replaces the quotation marks and drops the commas.
    EXPECT_EQ(TYTNETB("x\"y,z"), "x\"\"y\",\"z");
    EXPECT_EQ(TYTNETA("x\"y,z", "'"), "x'yz");

    std::string country;
    // Blanks are ignored and the 26 digits are cut into parts. Digits 3 to 10 give "10203040",
    // digits 1 and 2 give the check digits "12", the next twelve give "000012345678" and the last
    // four give "9012". The fifth part is empty and the country comes back as "PL".
    EXPECT_EQ(DZIELKONTO("12 1020 3040 0000 1234 5678 9012", country),
              (std::vector<std::string>{"10203040", "12", "000012345678", "9012", ""}));
    EXPECT_EQ(country, "PL");
    // An account of only two digits fills just the check-digit part and leaves the others empty.
    EXPECT_EQ(DZIELKONTO("12", country), (std::vector<std::string>{"", "12", "", "", ""}));

    // ("1" * 2) + ("1" * 4) + ("AB" = 65 + 66) * 8.
    EXPECT_EQ(CKONTMI({Value(1), Value(true), Value("AB")}), 1342);
    // A total past ten digits is divided by 10 until it fits.
    // Past ten digits the total is divided by 10 until it fits: 65 * 2^34 = 1116691496960.
    std::vector<Value> fields(33, Value(""));
    fields.push_back(Value("A"));
    // Each field's weight doubles with its position: the first field counts twice, the 34th 2^34
    // times. So "A" in the 34th field gives 65 * 17179869184 = 1116691496960, which has thirteen
    // digits. Three divisions by 10 leave the ten digits 1116691496.
    EXPECT_EQ(CKONTMI(fields), 1116691496);
    // A number counts as its rounded integer, a date in the date format.
    EXPECT_EQ(CKONTMI({Value::number(0.6, 2)}), '1' * 2);
}

TEST(BankExportHelpers, WordWrap) {
    // Words are joined while they fit the width of 6, so "ala ma" fits exactly and "kota" starts
    // the next line.
    EXPECT_EQ(wrap_words("ala ma kota", 6, 4), (std::vector<std::string>{"ala ma", "kota"}));
    // A word longer than the width is cut into pieces of that width. Only two lines are allowed,
    // so "ij" is lost.
    EXPECT_EQ(wrap_words("abcdefghij", 4, 2), (std::vector<std::string>{"abcd", "efgh"}));
    // An empty text gives no lines at all, not one empty line.
    EXPECT_EQ(wrap_words("", 4, 2), std::vector<std::string>{});
}

TEST_F(BankExport, LineWriterConvertsTheCodePage) {
    const int handle = os::file_create("\\L.TXT");
    // Mode 0 writes the text unchanged. ZAPLZ writes the Polish letters as plain ASCII, so "Łódź"
    // becomes "Lodz". Mode 1 writes "ż" as the single byte that in_1250 also uses for it. Each
    // call ends its line with CR LF.
    ASSERT_TRUE(ZAPLIN(handle, "Łódź", 0));
    ASSERT_TRUE(ZAPLZ(handle, "Łódź"));
    ASSERT_TRUE(ZAPLIN(handle, "ż", 1));
    os::file_close(handle);
    EXPECT_EQ(bytes_of("\\L.TXT"), std::string("Łódź\r\nLodz\r\n") + "\xBF\r\n");
    // A closed handle writes nothing.
    EXPECT_FALSE(ZAPLIN(handle, "x"));
}

// OTWZBEL asks what to do when the file exists. Answers 2 and 0 leave it closed and unchanged, 3
// opens it to append and 1 opens it to overwrite. Each case checks the bytes after "new" is
// written.
TEST_F(BankExport, ExportFileExistingNamesAndDefaultName) {
    std::ofstream(os::to_host("\\OLD.PLI"), std::ios::binary) << "old\r\n";
    struct Case {
        int answer;
        bool append;
        bool opened;
        const char* after;  // the file's bytes after "new" is written when it was opened
    };
    for (const Case& c : {Case{2, true, false, "old\r\n"}, Case{0, true, false, "old\r\n"},
                          Case{3, true, true, "old\r\nnew\r\n"}, Case{1, true, true, "new\r\n"}}) {
        alerts.clear();
        // answers scripts the user's reply to the one question about the existing file.
        answers = {c.answer};
        int handle = -1;
        std::string name = "OLD";
        // The name comes back completed with the directory and the extension: "OLD" becomes
        // "\OLD.PLI".
        EXPECT_EQ(OTWZBEL(handle, name, "PLI", "\\", true, c.append, false), c.opened) << c.answer;
        EXPECT_EQ(name, "\\OLD.PLI");
        // The notice that the file exists is the only alert, whatever the answer.
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], "Zbiór \\OLD.PLI istnieje");
        if (c.opened) {
            EXPECT_TRUE(ZAPLIN(handle, "new"));
            os::file_close(handle);
        }
        EXPECT_EQ(bytes_of("\\OLD.PLI"), c.after) << c.answer;
    }
    // A name or extension with a path in it writes nothing.
    for (const auto& [n, e] : std::vector<std::pair<std::string, std::string>>{{"..\\X", "PLI"}, {"X", "/P"}}) {
        int handle = -1;
        std::string name = n;
        // A name that climbs out of the directory, or an extension with a path separator, is
        // refused before any question, and the handle stays -1.
        EXPECT_FALSE(OTWZBEL(handle, name, e, "\\", true, false, false)) << n;
        EXPECT_EQ(handle, -1);
    }
    // Nor a name that would go over a file of the installation: refused with the reason, the file untouched.
    std::ofstream(os::to_host("\\KST.DBF"), std::ios::binary) << "table";
    std::ofstream(os::to_host("\\DRIVES.INI"), std::ios::binary) << "F=/srv";
    // Even answer 1, which overwrites other files, is refused for these installation files, and
    // the refusal gives its reason in an alert.
    for (const auto& [n, e] : std::vector<std::pair<std::string, std::string>>{{"KST", "DBF"}, {"DRIVES", "INI"}}) {
        alerts.clear();
        answers = {1};
        int handle = -1;
        std::string name = n;
        EXPECT_FALSE(OTWZBEL(handle, name, e, "\\", true, false, false)) << n;
        EXPECT_EQ(handle, -1);
        ASSERT_EQ(alerts.size(), 1u) << n;
        EXPECT_NE(alerts[0].find("Wydruk nie może trafić do zbioru"), std::string::npos) << alerts[0];
    }
    // Neither file is truncated by the refused open.
    EXPECT_EQ(bytes_of("\\KST.DBF"), "table");
    EXPECT_EQ(bytes_of("\\DRIVES.INI"), "F=/srv");
    // The month's letter, day, hour, minutes and the tens of the seconds.
    test::FixedClock clock(ymd(2026, 12, 5), 9 * 3600 + 7 * 60 + 42);
    // The clock reads 5 December at 09:07:42. December is the twelfth month and gives "L", then
    // come "05", "09", "07" and the 4 from the 42 seconds.
    EXPECT_EQ(default_export_name(), "L0509074");
}

TEST_F(BankExport, ClearingRecordFamily) {
    const std::string payer = R"("FIRMA SP. Z O.O.||UL. DŁUGA 5|00-950 WARSZAWA")";
    // Each line with {payer account, payee account, payer field} left to the standard.
    const auto lines = [&](const std::string& pl, const std::string& payer_account, const std::string& names) {
        return "110,20240315,123456,10203040,0,\"" + pl + payer_account + "\",\"" + pl +
               "98765432109876543210987654\"," + names + ",\"JAN KOWALSKI|||\",0,76543210,"
               "\"FAKTURA 12/2024|||\",\"\",\"\",\"51\"\r\n"
               "110,20240316,5,10203040,0,\"" + pl + payer_account + "\",\"" + pl +
               "11222233334444555566667777\"," + names + ",\"HURTOWNIA ZBYT, S.C.||RYNEK|1 KRAKÓW\",0,22223333,"
               "\"ZAPŁATA, CZĘŚĆ 2|||\",\"\",\"\",\"51\"\r\n"
               "110,20240317,12300,10203040,0,\"" + pl + payer_account + "\",\"" + pl +
               "33444455556666777788889999\"," + names + ",\"BIURO RACHUNKOWE ĆMA|||\",0,44445555,"
               "\"/VAT/23,00/IDC/5260001122/INV/FV 7/2024/TXT/FAKTURA VAT 7\",\"\",\"\",\"53\"\r\n";
    };
    const std::string account = "12102030400000123456789012";
    // Multicash writes the names and title in capitals, joined as four parts by "|". The payee's
    // quotation marks are dropped and a split-payment title takes code 53 instead of 51.
    const std::string plain = lines("", account, payer);
    int count = 0;
    EXPECT_EQ(exported("Multicash", sample_rows(), &count), plain);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "PLI");
    // BREBANK writes the same bytes as Multicash; only the extension differs.
    EXPECT_EQ(exported("BREBANK", sample_rows()), plain);
    EXPECT_EQ(extension, "BRE");
    EXPECT_EQ(exported("MultiCash+\"PL\"", sample_rows()), lines("PL", account, payer));
    // BETA drops the payer account's two check digits.
    EXPECT_EQ(exported("BETA", sample_rows()), lines("", account.substr(2), payer));
    // Multicash 1250 differs from Multicash only in the code page of its bytes.
    EXPECT_EQ(exported("Multicash 1250", sample_rows()), in_1250(plain));
    // "bez PL" replaces each Polish letter by its plain Latin letter, "DŁUGA" becoming "DLUGA",
    // and keeps everything else as Multicash writes it.
    EXPECT_EQ(exported("MC-bez PL", sample_rows()),
              "110,20240315,123456,10203040,0,\"12102030400000123456789012\",\"98765432109876543210987654\","
              "\"FIRMA SP. Z O.O.||UL. DLUGA 5|00-950 WARSZAWA\",\"JAN KOWALSKI|||\",0,76543210,"
              "\"FAKTURA 12/2024|||\",\"\",\"\",\"51\"\r\n"
              "110,20240316,5,10203040,0,\"12102030400000123456789012\",\"11222233334444555566667777\","
              "\"FIRMA SP. Z O.O.||UL. DLUGA 5|00-950 WARSZAWA\",\"HURTOWNIA ZBYT, S.C.||RYNEK|1 KRAKOW\",0,"
              "22223333,\"ZAPLATA, CZESC 2|||\",\"\",\"\",\"51\"\r\n"
              "110,20240317,12300,10203040,0,\"12102030400000123456789012\",\"33444455556666777788889999\","
              "\"FIRMA SP. Z O.O.||UL. DLUGA 5|00-950 WARSZAWA\",\"BIURO RACHUNKOWE CMA|||\",0,44445555,"
              "\"/VAT/23,00/IDC/5260001122/INV/FV 7/2024/TXT/FAKTURA VAT 7\",\"\",\"\",\"53\"\r\n");
}

TEST_F(BankExport, ClearingRecordTitleCutAfterFourLinesAndLongNames) {
    TransferRows rows{sample_rows().front()};
    rows[0].title = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp "
                    "qqqq rrrr ssss tttt uuuu vvvv wwww xxxx yyyy zzzz 1111 2222 3333";
    rows[0].payer_name = "Przedsiębiorstwo Handlowo Usługowe Import Export";
    rows[0].payer_address = "Warszawa";
    rows[0].payee_address = "Polna 3";
    // The payer's long name is split at a word boundary into two parts. The address then takes the
    // third part, and the payee's address goes to the fourth.
    const std::string file = exported("Multicash", rows);
    EXPECT_NE(file.find(",\"PRZEDSIĘBIORSTWO HANDLOWO USŁUGOWE|IMPORT EXPORT|WARSZAWA|\","), std::string::npos)
        << file;
    EXPECT_NE(file.find(",\"JAN KOWALSKI|||POLNA 3\","), std::string::npos) << file;
    // Each title line holds seven four-letter words (34 characters). Only four lines are written,
    // so "3333" is dropped.
    EXPECT_NE(file.find(",\"AAAA BBBB CCCC DDDD EEEE FFFF GGGG|HHHH IIII JJJJ KKKK LLLL MMMM NNNN|"
                        "OOOO PPPP QQQQ RRRR SSSS TTTT UUUU|VVVV WWWW XXXX YYYY ZZZZ 1111 2222\","),
              std::string::npos)
        << file;
}

TEST_F(BankExport, FixedWidthRecord) {
    const TransferRows rows = hyphenated_rows();
    int count = 0;
    const std::string file = exported("Zorba", rows, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "001");
    // The payer account is written as zero-padded parts, the same in the header and in every
    // record.
    const std::string account = "10203040" "01234567" "000000" "0012345" "0000000012345" "000";
    // The header carries 0000000135761, which is the amounts in grosze summed: 123456 + 5 + 12300
    // = 135761.
    const std::string header = account + std::string(210, ' ') + std::string(52, '0') + std::string(140, ' ') +
                               std::string(23, '0') + "0000000135761" + std::string(25, '0') +
                               // 135761 + 10203040 + 1234567 + 12345
                               "000000011585713";
    const std::string payer = pad("Firma Sp. z o.o.", 70) + pad("ul. Długa 5 00-950 Warszawa", 70);
    const std::string tail = std::string(9, '0');
    // Each record ends with a control total of its amount plus 10203040, 1234567 and 12345 twice.
    // For the second record that is 5 + 11462297 = 11462302.
    const std::string expected =
        header + "\r\n" +
        account + payer + pad("Faktura 12/2024", 70) + "98765432" "00001111" "000000" "0000022" "0000000000033" +
        "0000000000" + pad("Jan Kowalski", 70) + pad("", 70) + std::string(23, '0') + "0000000123456" + tail +
        "20240315" "00000000" + "000000011585753" + "\r\n" +  // 123456 + 1234567 + 10203040 + 12345 + 12345
        account + payer + pad("Zapłata, część 2", 70) + "11222233" "00004444" "000000" "0000000" "0000000000000" +
        "0000000000" + pad("Hurtownia \"Zbyt\", s.c.", 70) + pad("Rynek 1 Kraków", 70) + std::string(23, '0') +
        "0000000000005" + tail + "20240316" "00000000" + "000000011462302" + "\r\n" +
        account + payer + pad("Faktura VAT 7", 70) + "33444455" "00005555" "000000" "0000066" "0000000000000" +
        "0000000000" + pad("Biuro Rachunkowe Ćma", 70) + pad("", 70) + std::string(23, '0') + "0000000012300" +
        tail + "20240317" "00000000" + "000000011474597" + "\r\n";
    // Lines are compared whole, so every field width and its padding is checked.
    EXPECT_EQ(file, expected);
}

TEST_F(BankExport, BlankSeparatedQuotedFields) {
    const std::string payer = R"("Bank Płatnika SA" "Firma Sp. z o.o. ul. Długa 5???00-950 Warszawa" )"
                              R"("12102030400000123456789012")";
    const auto polish = [&](const std::string& code) {
        // Each field stands between quotation marks, separated by one blank. A quotation mark
        // inside a text is doubled. The code after the payee's account is the only difference
        // between VideoTEL and VT-MilleNet.
        return in_1250(R"("Bank Odbiorcy" "Jan Kowalski" "98765432109876543210987654" ")" + code +
                       R"(" "1234.56" )" + payer +
                       R"( "Faktura 12/2024" "PLN" "Jan Kowalski" "" "N" "TQ-KORA")" "\r\n"
                       R"("Bank Śląski" "Hurtownia ""Zbyt"", s.c. Rynek 1???Kraków" "11222233334444555566667777" ")" +
                       code + R"(" "0.05" )" + payer +
                       R"( "Zapłata, część 2" "PLN" "Hurtownia ""Zbyt"", s.c. Rynek 1" "Kraków" "N" "TQ-KORA")" "\r\n"
                       R"("Bank Trzeci" "Biuro Rachunkowe Ćma" "33444455556666777788889999" ")" + code +
                       R"(" "123.00" )" + payer +
                       R"( "/VAT/23.00/IDC/5260001122/INV/FV 7/???2024/TXT/FAKTURA VAT 7" "PLN" )"
                       R"("Biuro Rachunkowe Ćma" "" "N" "TQ-KORA")" "\r\n");
    };
    EXPECT_EQ(exported("VideoTEL", sample_rows()), polish("75"));
    EXPECT_EQ(extension, "imp");
    EXPECT_EQ(exported("VT-MilleNet", sample_rows()), polish("1"));

    // Without Polish letters the quotation marks inside names are dropped and the postcode loses
    // its "-".
    const std::string plain_payer = R"("Bank Platnika SA" "Firma Sp. z o.o. ul. Dluga 5???00950 Warszawa" )"
                                    R"("12102030400000123456789012")";
    const auto plain = [&](const std::string& ends0, const std::string& ends1, const std::string& ends2) {
        return R"("Bank Odbiorcy" "Jan Kowalski" "98765432109876543210987654" "75" "1234.56" )" + plain_payer +
               R"( "Faktura 12/2024" "PLN" )" + ends0 + "\r\n" +
               R"("Bank Slaski" "Hurtownia Zbyt, s.c. Rynek 1???Krakow" "11222233334444555566667777" "75" "0.05" )" +
               plain_payer + R"( "Zaplata, czesc 2" "PLN" )" + ends1 + "\r\n" +
               R"("Bank Trzeci" "Biuro Rachunkowe Cma" "33444455556666777788889999" "75" "123.00" )" +
               plain_payer + R"( "/VAT/23.00/IDC/5260001122/INV/FV 7/???2024/TXT/FAKTURA VAT 7" "PLN" )" + ends2 +
               "\r\n";
    };
    EXPECT_EQ(exported("VideoTel bez PL", sample_rows()),
              plain(R"("Jan Kowalski" "" "N" "TQ-KORA")", R"("Hurtownia Zbyt, s.c. Rynek 1" "Krakow" "N" "TQ-KORA")",
                    R"("Biuro Rachunkowe Cma" "" "N" "TQ-KORA")"));
    // iPKO writes different closing fields, and the split-payment title gets a different last
    // field from the other two transfers.
    EXPECT_EQ(exported("VideoTel iPKO", sample_rows()),
              plain(R"("Jan Kowalski" "" "" "" "ZivIZED")", R"("Hurtownia Zbyt, s.c. Rynek 1" "Krakow" "" "" "ZivIZED")",
                    R"("Biuro Rachunkowe Cma" "" "" "" "VAT53")"));
}

TEST_F(BankExport, MinibankRecords) {
    int count = 0;
    // Minibank-WBK keeps the first ten digits of each account and ends every line with a number of
    // its own.
    EXPECT_EQ(exported("Minibank-WBK", sample_rows(), &count),
              "1,1,|1210203040|,||,||,||,||,|9876543210|,||,||,||,||,|Faktura 12/2024|,1234.56,|PLN|,"
              "|Jan Kowalski|,95477134\r\n"
              "1,2,|1210203040|,||,||,||,||,|1122223333|,||,||,||,||,|Zapłata, część 2|,0.05,|PLN|,"
              "|Hurtownia \"Zbyt\", s.c.|,143943314\r\n"
              "1,3,|1210203040|,||,||,||,||,|3344445555|,||,||,||,||,|Faktura VAT 7|,123.00,|PLN|,"
              "|Biuro Rachunkowe Ćma|,148347542\r\n");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "unl");
    // The IBAN form splits the payer account as DZIELKONTO does: the bank number, "PL" with the
    // check digits, twelve digits, four digits and an empty part.
    const std::string payer = "|10203040|,|PL12|,|000012345678|,|9012|,||,";
    EXPECT_EQ(exported("Minibank-IBAN", sample_rows()),
              in_1250("1,1," + payer + "|76543210|,|PL98|,|987654321098|,|7654|,||,|Faktura 12/2024|,1234.56,|PLN|,"
                      "|Jan Kowalski|,96713446\r\n"
                      "1,2," + payer + "|22223333|,|PL11|,|444455556666|,|7777|,||,|Zapłata, część 2|,0.05,|PLN|,"
                      "|Hurtownia \"Zbyt\", s.c.|,146889962\r\n"
                      "1,3," + payer + "|44445555|,|PL33|,|666677778888|,|9999|,||,|Faktura VAT 7|,123.00,|PLN|,"
                      "|Biuro Rachunkowe Ćma|,153236718\r\n"));
    EXPECT_EQ(extension, "unl");
    // The UNI form writes the bank number and then the whole account with "PL" in front.
    const std::string uni_payer = "|10203040|,|PL12102030400000123456789012|,";
    EXPECT_EQ(exported("Minibank-UNI", sample_rows()),
              in_1250("1,1," + uni_payer + "|76543210|,|PL98765432109876543210987654|,|Jan Kowalski|,"
                      "|Faktura 12/2024|,1234.56,|PLN|,|Jan Kowalski|,||,||,||,|2|,|2024/03/15|,||,37343430\r\n"
                      "1,2," + uni_payer + "|22223333|,|PL11222233334444555566667777|,|Hurtownia \"Zbyt\", s.c.|,"
                      "|Zapłata, część 2|,0.05,|PLN|,|Hurtownia \"Zbyt\", s.c. Rynek 1 Kraków|,||,||,||,|2|,"
                      "|2024/03/16|,||,41977610\r\n"
                      "1,3," + uni_payer + "|44445555|,|PL33444455556666777788889999|,|Biuro Rachunkowe Ćma|,"
                      "|Faktura VAT 7|,123.00,|PLN|,|Biuro Rachunkowe Ćma|,||,||,||,|2|,|2024/03/17|,||,39354126\r\n"));
    EXPECT_EQ(extension, "uni");
    // The accounts written with "-" between the groups and "PL" in front give the same records.
    const auto dashed = [](const std::string& account) {
        // The check digits are kept, then groups of four each follow a "-". For example
        // "12102030400000123456789012" becomes "12-1020-3040-0000-1234-5678-9012".
        std::string out = account.substr(0, 2);
        for (size_t at = 2; at < account.size(); at += 4) out += "-" + account.substr(at, 4);
        return out;
    };
    TransferRows written = sample_rows();
    for (TransferRow& r : written) {
        r.payer_account = "PL " + dashed(r.payer_account);
        r.payee_account = dashed(r.payee_account);
    }
    // The bytes are compared with the plain sample's export, so blanks, "-" and "PL" leave no
    // trace in these formats.
    for (const char* standard : {"Minibank-IBAN", "Minibank-UNI"})
        EXPECT_EQ(exported(standard, written), exported(standard, sample_rows())) << standard;
    // A payroll title is marked "1"; "|" never reaches a text.
    TransferRows rows{sample_rows().front()};
    // The title makes the transfer's kind "1" instead of "2", and its "|" is removed so it cannot
    // end the field early.
    rows[0].title = "płace za m-c 03|2024";
    EXPECT_NE(exported("Minibank-UNI", rows).find(in_1250(",|płace za m-c 032024|,1234.56,|PLN|,|Jan Kowalski|,||,||,||,|1|,")),
              std::string::npos);
}

TEST_F(BankExport, PipeSeparatedFields) {
    const std::string accounts = "|12102030400000123456789012|";
    // The file starts with a header line. Each record is date, amount, both accounts and title,
    // separated by "|". SoloCorporate adds a blank field and a tail of its own fields.
    const auto file = [&](const std::string& year, const std::string& empty, const std::string& end) {
        return "Zlecenia|IBM_LATIN2\r\n"
               "03/15/" + year + "|1234.56" + accounts + "98765432109876543210987654|Faktura 12/2024|" + empty + end +
               "\r\n03/16/" + year + "|0.05" + accounts + "11222233334444555566667777|Zapłata, część 2|" + empty +
               end + "\r\n03/17/" + year + "|123.00" + accounts + "33444455556666777788889999|Faktura VAT 7|" +
               empty + end + "\r\n";
    };
    // The standard's name ends in a blank, so it is looked up exactly as stored.
    EXPECT_EQ(exported("DefCOM2000 ", sample_rows()), file("2024", "", ""));
    EXPECT_EQ(extension, "txt");
    EXPECT_EQ(exported("SoloCorporate", sample_rows()), file("2024", " ", "|KRA|PLN|E| | "));
    // Without the century in the date format the year has two digits.
    text::date_settings().format = "dd.mm.yy";
    EXPECT_EQ(exported("DefCOM2000 ", sample_rows()), file("24", "", ""));
}

TEST_F(BankExport, NovumRecordEndsWithTheEndOfFileByte) {
    const std::string payer = pad("10203040-1234567-12345-99", 34);
    // The amount is right-aligned in 19 characters. The payer's account and the payee's are padded
    // to 34, the names and addresses to 35 and the title to 140.
    const std::string names = pad("Firma Sp. z o.o.", 35) + pad("ul. Długa 5 00-950 Warszawa", 35);
    // The payer account's third (6), fourth (15), second (6) and fifth (5) parts.
    const std::string parts = pad("12345", 6) + pad("99", 15) + "123456" + pad("", 5) + std::string(13, ' ');
    const auto line = [&](const std::string& amount, const std::string& payee, const std::string& name,
                          const std::string& address, const std::string& title, const std::string& bank,
                          const std::string& bank_name) {
        return pad("", 19 - amount.size()) + amount + payer + pad(payee, 34) + names + pad(name, 35) +
               pad(address, 35) + pad(title, 140) + parts + bank + std::string(8, ' ') + "PLN" +
               std::string(67, ' ') + pad(bank_name, 30) + std::string(18, ' ') + "FF9 0\r\n";
    };
    const std::string expected =
        line("1234.56", "98765432-1111-22-33-44", "Jan Kowalski", "", "Faktura 12/2024", "98765432",
             "Bank Odbiorcy") +
        line("0.05", "11222233-4444", "Hurtownia \"Zbyt\", s.c.", "Rynek 1 Kraków", "Zapłata, część 2", "11222233",
             "Bank Śląski") +
        line("123.00", "33444455-5555-66-77", "Biuro Rachunkowe Ćma", "", "Faktura VAT 7", "33444455",
             "Bank Trzeci") +
        "\x1A";
    int count = 0;
    EXPECT_EQ(exported("NOVUM-Bank", hyphenated_rows(), &count), expected);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "imp");

    // A file that takes the lines but not the last byte is reported as failed, its transfers counted.
    ExportFile file;
    ASSERT_TRUE(export_layout("PRZELNOVUM", *standard_named("NOVUM-Bank"), hyphenated_rows(), file));
    // The file-size limit is set one byte short of the whole file, so only the final byte fails to
    // be written. SIGXFSZ is ignored so the write returns an error instead of ending the process.
    // Both the limit and the handler are restored right after the write.
    struct rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    const int handle = os::file_create("\\FULL.IMP");
    struct rlimit limit = before;
    limit.rlim_cur = expected.size() - 1;
    setrlimit(RLIMIT_FSIZE, &limit);
    count = 0;
    const bool ok = write_export(handle, file, count);
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previous);
    os::file_close(handle);
    // The failed last byte makes the whole write fail, yet the three transfer lines were written
    // and are counted.
    EXPECT_FALSE(ok);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(bytes_of("\\FULL.IMP"), expected.substr(0, expected.size() - 1));
}

TEST_F(BankExport, ListsWithTrailers) {
    int count = 0;
    // A trailer line follows the transfers. It carries the count 3, the remaining parts of the
    // payer account and the total in grosze, -135761, with its sign turned.
    EXPECT_EQ(exported("BGŻ-lista", hyphenated_rows(), &count),
              "10203040,00001111,\"22-33-44\",\"1\",111,\"2024/03/15\",123456\r\n"
              "10203040,00004444,\"\",\"1\",111,\"2024/03/16\",5\r\n"
              "10203040,00005555,\"66-77\",\"1\",111,\"2024/03/17\",12300\r\n"
              "10203040,3,\"1234567-12345-99\",\"1\",111,\"2024/03/17\",-135761\r\n");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "txt");
    // In the PKOBP list the trailer carries the count 000000000003 and the total 135761, unsigned.
    EXPECT_EQ(exported("PKOBP-lista", hyphenated_rows()),
              "10203040" "000000001111" "00022" "000000000033" "0000000000000123456\r\n"
              "10203040" "000000004444" "00000" "000000000000" "0000000000000000005\r\n"
              "10203040" "000000005555" "00066" "000000000000" "0000000000000012300\r\n"
              "10203040" "00000000000000000" "000000000003" "0000000000000135761\r\n");
}

TEST_F(BankExport, FixedWidthRecordsOfSingleBanks) {
    const std::string payer = "12102030400000123456789012";
    const auto termit = [&](const std::string& bank, const std::string& payee, const std::string& name,
                            const std::string& address, const std::string& title, const std::string& amount) {
        // The amount has thirteen whole digits and a comma, so 1234.56 becomes "0000000001234,56".
        return "10203040" + pad(payer, 34) + bank + pad(payee, 34) + pad(name, 54) + pad(address, 54) +
               pad(title, 108) + "000" + amount + "E" + std::string(16, ' ') + "\r\n";
    };
    EXPECT_EQ(exported("TERMIT", sample_rows()),
              in_1250(termit("76543210", "98765432109876543210987654", "Jan Kowalski", "", "Faktura 12/2024",
                             "0000000001234,56") +
                      termit("22223333", "11222233334444555566667777", "Hurtownia \"Zbyt\", s.c.", "Rynek 1 Kraków",
                             "Zapłata, część 2", "0000000000000,05") +
                      termit("44445555", "33444455556666777788889999", "Biuro Rachunkowe Ćma", "", "Faktura VAT 7",
                             "0000000000123,00")));
    EXPECT_EQ(extension, "TXT");
    ExportFile file;
    ASSERT_TRUE(export_layout("TERMIT", *standard_named("TERMIT"), sample_rows(), file));
    // The default name comes from the standard's layout and needs no file to be written.
    EXPECT_EQ(file.default_name, "ZLECIMP");

    const auto goniec = [&](const std::string& name, const std::string& address, const std::string& bank,
                            const std::string& payee, const std::string& amount, const std::string& date,
                            const std::string& title) {
        // The date is "yy.mm.dd". The amount is right-aligned in 15 characters before "PLN".
        return std::string(21, ' ') + pad(name, 70) + pad(address, 70) + pad(bank, 140) + pad(payee, 34) +
               pad("", 15 - amount.size()) + amount + "PLN" + date + pad(title, 140) + std::string(198, ' ') +
               pad(payer, 34) + "PZ" + std::string(325, ' ') + "\r\n";
    };
    EXPECT_EQ(exported("GONIEC", sample_rows()),
              in_1250(goniec("Jan Kowalski", "", "Bank Odbiorcy", "98765432109876543210987654", "1234.56",
                             "24.03.15", "Faktura 12/2024") +
                      goniec("Hurtownia \"Zbyt\", s.c.", "Rynek 1 Kraków", "Bank Śląski",
                             "11222233334444555566667777", "0.05", "24.03.16", "Zapłata, część 2") +
                      goniec("Biuro Rachunkowe Ćma", "", "Bank Trzeci", "33444455556666777788889999", "123.00",
                             "24.03.17", "Faktura VAT 7")));
    EXPECT_EQ(extension, "txt");
}

TEST_F(BankExport, SeparatedFieldsOfSingleBanks) {
    TransferRows rows = sample_rows();
    // Fields are separated by ";" with no quotation marks. KB24 keeps the payee name's quotation
    // marks, and the file is in the 1250 code page.
    EXPECT_EQ(exported("KB24", rows),
              in_1250("Faktura 12/2024;1234.56;PLN;Jan Kowalski;98765432109876543210987654\r\n"
                      "Zapłata, część 2;0.05;PLN;Hurtownia \"Zbyt\", s.c.;11222233334444555566667777\r\n"
                      "Faktura VAT 7;123.00;PLN;Biuro Rachunkowe Ćma;33444455556666777788889999\r\n"));
    EXPECT_EQ(extension, "CSV");
    EXPECT_EQ(exported("INTEGRUM", rows),
              "Jan Kowalski;98765432109876543210987654;Jan Kowalski;;;;Faktura 12/2024;1234.56\r\n"
              "Hurtownia \"Zbyt\", s.c.;11222233334444555566667777;Hurtownia \"Zbyt\", s.c.;Rynek 1 Kraków;;;"
              "Zapłata, część 2;0.05\r\n"
              "Biuro Rachunkowe Ćma;33444455556666777788889999;Biuro Rachunkowe Ćma;;;;Faktura VAT 7;123.00\r\n");
    EXPECT_EQ(exported("INTEGRUM-bez PL", rows),
              "Jan Kowalski;98765432109876543210987654;Jan Kowalski;;;;Faktura 12/2024;1234.56\r\n"
              "Hurtownia Zbyt, s.c.;11222233334444555566667777;Hurtownia Zbyt, s.c.;Rynek 1 Krakow;;;"
              "Zaplata, czesc 2;0.05\r\n"
              "Biuro Rachunkowe Cma;33444455556666777788889999;Biuro Rachunkowe Cma;;;;Faktura VAT 7;123.00\r\n");
    // The header line comes before the records. Amounts use a decimal comma and dates are
    // "dd-mm-yyyy".
    EXPECT_EQ(exported("WBK place   ", rows),
              in_1250("4120414|1\r\n"
                      "1|12102030400000123456789012|98765432109876543210987654|Jan Kowalski||1234,56|1|"
                      "Faktura 12/2024|15-03-2024|\r\n"
                      "1|12102030400000123456789012|11222233334444555566667777|Hurtownia \"Zbyt\", s.c.|"
                      "Rynek 1 Kraków|0,05|1|Zapłata, część 2|16-03-2024|\r\n"
                      "1|12102030400000123456789012|33444455556666777788889999|Biuro Rachunkowe Ćma||123,00|1|"
                      "Faktura VAT 7|17-03-2024|\r\n"));
    EXPECT_EQ(extension, "TXT");

    // The separator never reaches a text; INTEGRUM's name loses "&", its address "-".
    rows.resize(1);
    rows[0].title = "a;b";
    rows[0].payee_name = "Jan & Syn";
    rows[0].payee_address = "Rynek 1 00-950 Warszawa";
    EXPECT_EQ(exported("KB24", rows), "ab;1234.56;PLN;Jan & Syn;98765432109876543210987654\r\n");
    // INTEGRUM drops "&" from the name, leaving two blanks, and "-" from the address. Both the
    // name field and the copy of it lose the "&".
    EXPECT_EQ(exported("INTEGRUM", rows),
              "Jan  Syn;98765432109876543210987654;Jan  Syn;Rynek 1 00950 Warszawa;;;ab;1234.56\r\n");
}

TEST_F(BankExport, QuotedCommaRecord) {
    const auto line = [](const std::string& payee, const std::string& amount, const std::string& date,
                         const std::string& title, const std::string& address, const std::string& bank,
                         const std::string& name) {
        // The title fills four quoted fields after the payee's account, amount and date. The
        // payee's bank number and name follow later in the line.
        return "\"12102030400000123456789012\",\"" + payee + "\"," + amount + ",111," + date + ",1,1,,,\"\"," +
               title + ",\"" + address + "\",\"\",\"\"," + bank + ",111,0,1,0,\"" + name + "\",1\r\n";
    };
    int count = 0;
    EXPECT_EQ(exported("NetBank", sample_rows(), &count),
              in_1250(line("98765432109876543210987654", "1234.56", "20240315", R"("Faktura 12/2024","","","")", "",
                           "76543210", "Jan Kowalski") +
                      line("11222233334444555566667777", "0.05", "20240316", R"("Zapłata część 2","","","")",
                           "1 Kraków", "22223333", R"(Hurtownia ""Zbyt"" s.c.)") +
                      line("33444455556666777788889999", "123.00", "20240317", R"("Faktura VAT 7","","","")", "",
                           "44445555", "Biuro Rachunkowe Ćma")));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "txt");
    EXPECT_TRUE(registry().exists("PNETBANK"));

    // The kind of payment follows the title; a settlement names the client the client table stands on.
    make_table("\\KLIENCI.DBF", {{"KLIENT", 'C', 15, 0}}, {{{"KLIENT", Value("KOW01")}}});
    struct Case {
        const char* title;
        bool clients_open;
        const char* kind;
    };
    // A refund title, or an empty one, gives 593 and 43, plus the client's code when the table is
    // open and an empty text when it is not. A payroll title gives 559 and 60 with "Jan". "Zapłaty
    // " leaves both codes and the text empty.
    for (const Case& c : {Case{"Zwrot zapłaty za fakturę 7 ", true, R"(,1,1,593,43,"KOW01",)"},
                          Case{"Zwrot zapłaty za fakturę 7 ", false, R"(,1,1,593,43,"",)"},
                          Case{"", true, R"(,1,1,593,43,"KOW01",)"},
                          Case{"Wynagrodzenie płace za m-c 03 ", true, R"(,1,1,559,60,"Jan",)"},
                          Case{"Zapłaty ", true, R"(,1,1,,,"",)"}}) {
        if (c.clients_open) {
            // The table is opened read-only in area 33 under the alias KL. It stays open through
            // the export and is closed with dbf::close(33) after each case, so a case without
            // clients meets no open table.
            dbf::AreaScope area(33);
            ASSERT_TRUE(dbf::use("\\KLIENCI.DBF", {.exclusive = false, .read_only = true, .alias = "KL"}));
        }
        TransferRows rows{sample_rows().front()};
        rows[0].title = c.title;
        const std::string file = exported("NetBank", rows);
        EXPECT_NE(file.find(in_1250(c.kind)), std::string::npos) << c.title << "\n" << file;
        dbf::close(33);
    }

    // A long title in four lines of 30, its commas left out and its quotation marks doubled.
    TransferRows rows{sample_rows().front()};
    // The title is broken at blanks into four quoted lines of at most 30 characters. Its commas
    // are dropped and its quotation marks doubled, and anything past the fourth line is lost.
    rows[0].title = "Faktury 1, 2 i 3 za \"usługi\" transportowe w marcu oraz kwietniu 2024 roku, "
                    "a także odsetki za zwłokę naliczone do dnia zapłaty";
    EXPECT_NE(exported("NetBank", rows).find(in_1250(R"(,"Faktury 1 2 i 3 za ""usługi""","transportowe w marcu oraz",)"
                                                     R"("kwietniu 2024 roku a także","odsetki za zwłokę naliczone do",")")),
              std::string::npos);
}

// The sample with amounts in foreign currencies and the caller's values for the ordering bank.
TransferRows foreign_rows() {
    // foreign has exactly three entries, so this relies on the three-row sample. carried19 gets a
    // text, an empty Value and the number 7 to show how each is written.
    TransferRows rows = sample_rows();
    const std::vector<std::tuple<double, const char*, Value>> foreign{
        {250, "EUR", Value("ORD1")}, {0.05, "USD", Value()}, {1000, "EUR", Value::number(7, 0)}};
    for (size_t i = 0; i < rows.size(); ++i)
        std::tie(rows[i].foreign_amount, rows[i].foreign_currency, rows[i].carried19) = foreign[i];
    return rows;
}

TEST_F(BankExport, ForeignPaymentTaggedLines) {
    test::FixedClock clock(ymd(2026, 12, 5), 9 * 3600);
    const auto transfer = [](const std::string& number, const std::string& bank, const std::string& amount,
                             const std::string& currency, const std::string& carried, const std::string& payee,
                             const std::string& title) {
        // Each transfer is a block of tagged lines. The date 261205 is the fixed clock's day as
        // yymmdd, and the bank name is written without blanks and padded to 13 characters.
        return "{F0110203040XXXX0001" + number + "}{2:I100" + pad(bank, 13) + "N1}{4:\r\n"
               ":20:\r\n"
               ":32A:261205" + currency + amount + "\r\n"
               ":50:Firma Sp. z o.o.\r\nul. Dluga 5 00-950 Warszawa\r\n"
               ":52D:12102030400000123456789012\r\n12102030400000123456789012\r\n" + currency + "\r\n" +
               " " + carried + " " + carried + "\r\n"
               ":57A:" + bank + "\r\n:57D:" + bank + "\r\n"
               ":59:/" + payee + "\r\n:70:/" + title + "\r\n:71A:OUR\r\n:72: 00 00 00 00\r\n-}\r\n";
    };
    int count = 0;
    // The header's ":02:" sums the foreign amounts, 250 + 0.05 + 1000 = 1250,05, with a decimal
    // comma. ":03:" is the count 3 and ":07:" the file's name. A "$" line stands between blocks
    // and not after the last one.
    EXPECT_EQ(exported("BGŻ zagraniczny", foreign_rows(), &count),
              ":01:\r\n:02:1250,05\r\n:03:3\r\n:04:10203040\r\n"
              ":05:Firma Sp. z o.o.\r\nul. Dluga 5 00-950 Warszawa\r\n:07:EXPORT.TXT\r\n" +
                  transfer("000001", "BankOdbiorcy", "250,00", "EUR", "ORD1", "98765432109876543210987654",
                           "Faktura 12/2024") +
                  "$\r\n" +
                  transfer("000002", "BankSlaski", "0,05", "USD", "", "11222233334444555566667777",
                           "Zaplata, czesc 2") +
                  "$\r\n" +
                  transfer("000003", "BankTrzeci", "1000,00", "EUR", "7", "33444455556666777788889999",
                           "Faktura VAT 7"));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "PLA");
    EXPECT_TRUE(registry().exists("PRZELBGZZ"));

    // Name and address take four lines of 35 at most.
    TransferRows rows{foreign_rows().front()};
    // The name is broken into lines of at most 35 characters without Polish letters. Together with
    // the address it takes four lines.
    rows[0].payer_name = "Przedsiębiorstwo Produkcyjno Handlowo Usługowe Import Export Spółka Jawna";
    rows[0].payer_address = "ul. Długa 5 00-950 Warszawa";
    EXPECT_NE(exported("BGŻ zagraniczny", rows)
                  .find(":50:Przedsiebiorstwo Produkcyjno\r\nHandlowo Uslugowe Import Export\r\nSpolka Jawna\r\n"
                        "ul. Dluga 5 00-950 Warszawa\r\n:52D:"),
              std::string::npos);
}

TEST_F(BankExport, NoTextClosesItsFieldOrSplitsItsRecord) {
    TransferRows rows{sample_rows().front()};
    // Each text holds ";", quotation marks and sometimes "&", the characters that end a field or a
    // record in one format or another.
    rows[0].title = "a;b \"c\"";
    rows[0].payee_name = "Jan & Syn; \"Kowal\"";
    rows[0].payee_address = "Rynek 1; 00-950 Warszawa";
    rows[0].payee_bank = "Bank; \"X\"";
    const std::string accounts = "\"12102030400000123456789012\",\"98765432109876543210987654\",";
    struct Case {
        const char* writer;  // the standard's name, or the writer of no standard
        std::string line;    // the transfer's line
    };
    for (const Case& c : std::vector<Case>{
             {"Multicash", "110,20240315,123456,10203040,0," + accounts +
                               R"("FIRMA SP. Z O.O.||UL. DŁUGA 5|00-950 WARSZAWA","JAN & SYN; KOWAL||RYNEK 1;|)"
                               R"(00-950 WARSZAWA",0,76543210,"A;B C|||","","","51")"},
             {"InterBRESOK", "110,20240315,123456,10203040,0," + accounts +
                                 R"("Firma Sp. z o.o.|ul. Długa 5|00-950 Warszawa","Jan & Syn; Kowal|Rynek 1;|)"
                                 R"(00-950 Warszawa|",0,76543210,"a;b c|||","","","51")"},
             {"PRZELHC", R"(110,20240315,123456,12102030,0,"12102030-400000123456789012",)"
                         R"("98765432109876543210987654","Firma Sp. z o.o.","Jan & Syn; Kowal|",0,98765432,)"
                         R"("a;b c||","","",51)"},
             {"INTEGRUM", R"(Jan  Syn "Kowal";98765432109876543210987654;Jan  Syn "Kowal";)"
                          R"(Rynek 1 00950 Warszawa;;;ab "c";1234.56)"},
             {"KB24", R"(ab "c";1234.56;PLN;Jan & Syn "Kowal";98765432109876543210987654)"},
             {"HEUTHES-BASET", R"(1;"Jan & Syn Kowal|Rynek 1 00-950 Warszawa|";12102030400000123456789012;)"
                               R"(98765432109876543210987654;1234.56;;"ab c|||";;ZLP;;"Bank X";10203040;"";15032024)"},
             {"BASET-POBORY", R"(1;& Syn "Kowal";Jan; ;98765432109876543210987654;          1234,56;POBORY;)"}}) {
        std::string file;
        // A name in the registry is a writer with no standard. It runs with an empty BankStandard
        // and only its first line is taken. Any other name goes through exported as a standard.
        if (registry().exists(c.writer)) {
            ExportFile layout;
            ASSERT_TRUE(export_layout(c.writer, BankStandard{}, rows, layout));
            file = layout.transfers.at(0).at(0).text + "\r\n";
        } else {
            file = exported(c.writer, rows);
        }
        // The expected line shows each writer removing only what would close its field. Quotation
        // marks go where fields are quoted, and ";" goes where it separates fields.
        EXPECT_NE(file.find(c.line + "\r\n"), std::string::npos) << c.writer << "\n" << file;
    }
}

// How a format's transfer lines are read back: fields between `sep` (a field may stand between `quote`, whose
// mark is doubled inside when `doubled`), each made of parts joined by `sub`; or fixed widths; or lines read
// by their tag; or one XML element a line.
struct RecordForm {
    // kSeparated uses sep, quote, doubled and sub. The other kinds ignore them, so their defaults
    // are enough.
    enum Kind { kSeparated, kFixed, kTagged, kXml };
    RecordForm(Kind k, char s = 0, char q = 0, bool d = false, std::string parts = {})
        : kind(k), sep(s), quote(q), doubled(d), sub(std::move(parts)) {}
    Kind kind;
    char sep;
    char quote;
    bool doubled;
    std::string sub;
};

// The shape of the lines as the bank's program reads them: for each field the number of its parts (-1 where a
// quoted field does not end at a separator); line lengths; each line's tag; each element's marks.
std::vector<long> record_shape(const std::vector<ExportLine>& lines, const RecordForm& form) {
    // The shape is a flat list of numbers. Each line starts with -100 so fields cannot shift from
    // one line into the next without changing the list.
    std::vector<long> shape;
    for (const ExportLine& l : lines) {
        const std::string& t = l.text;
        shape.push_back(-100);  // a line begins
        if (form.kind == RecordForm::kFixed) {
            shape.push_back(static_cast<long>(t.size()));
        } else if (form.kind == RecordForm::kTagged) {
            // A tagged line contributes the hash of its tag, up to the second ":". A line that
            // does not start with ":" contributes 0.
            const size_t end = t.starts_with(':') ? t.find(':', 1) : std::string::npos;
            shape.push_back(
                end == std::string::npos ? 0 : static_cast<long>(std::hash<std::string>{}(t.substr(0, end))));
        } else if (form.kind == RecordForm::kXml) {
            // An XML line contributes its counts of "<", of ">" and of "&" not starting "&amp;",
            // "&lt;" or "&gt;". An unescaped mark in a text therefore changes the shape.
            shape.push_back(std::count(t.begin(), t.end(), '<'));
            shape.push_back(std::count(t.begin(), t.end(), '>'));
            long bare_ampersands = 0;
            for (size_t p = t.find('&'); p != std::string::npos; p = t.find('&', p + 1))
                bare_ampersands += t.compare(p, 5, "&amp;") != 0 && t.compare(p, 4, "&lt;") != 0 &&
                                   t.compare(p, 4, "&gt;") != 0;
            shape.push_back(bare_ampersands);
        } else {
            size_t at = 0;
            for (;;) {
                std::string field;
                bool closed = true;
                // A field starting with the quotation mark is read to its closing mark. With
                // doubled, two marks in a row stand for one mark in the text.
                if (form.quote && at < t.size() && t[at] == form.quote) {
                    closed = false;
                    for (++at; at < t.size(); ++at) {
                        if (t[at] != form.quote) {
                            field += t[at];
                        } else if (form.doubled && at + 1 < t.size() && t[at + 1] == form.quote) {
                            field += t[++at];
                        } else {
                            closed = true;
                            ++at;
                            break;
                        }
                    }
                    // Text after the closing mark that is not a separator means the mark closed
                    // the field too early, so the field counts as not closed. The reading then
                    // skips to the next separator.
                    if (at < t.size() && t[at] != form.sep) closed = false;
                    const size_t next = t.find(form.sep, at);
                    at = next == std::string::npos ? t.size() : next;
                } else {
                    // An unquoted field runs to the next separator or to the end of the line.
                    const size_t next = std::min(t.find(form.sep, at), t.size());
                    field = t.substr(at, next - at);
                    at = next;
                }
                // The parts are one more than the occurrences of sub. For example "a|b" with sub
                // "|" gives 2 parts, and an empty sub always gives 1.
                long parts = 1;
                if (!form.sub.empty())
                    for (size_t p = field.find(form.sub); p != std::string::npos;
                         p = field.find(form.sub, p + form.sub.size()))
                        ++parts;
                // A field that did not close cleanly records -1, whatever its parts.
                shape.push_back(closed ? parts : -1);
                // A line ending in a separator still yields one last empty field of one part,
                // because at then equals the line's length only after the increment.
                if (at >= t.size()) break;
                ++at;
            }
        }
    }
    return shape;
}

// Every writer keeps its record's shape whatever separator, quotation mark or part mark of its own format a
// text holds: each such character in each text of a transfer.
TEST_F(BankExport, EveryWriterKeepsItsRecordShapeWithItsSeparatorsInTexts) {
    using F = RecordForm;
    // These lines list the form in which each writer's records are read back. Writers sharing a
    // format share a form.
    const F clearing(F::kSeparated, ',', '"', false, "|");
    const F fixed(F::kFixed);
    const F minibank(F::kSeparated, ',', '|');
    const F pipes(F::kSeparated, '|');
    const F semicolons(F::kSeparated, ';');
    const std::map<std::string, F, std::less<>> forms{
        {"PRZELMTC", clearing},
        {"PRZELBREMC", clearing},
        {"PRZELHC", clearing},
        {"PRZELBGZ", F(F::kSeparated, ',', '"')},
        {"PNETBANK", F(F::kSeparated, ',', '"', true)},
        {"PVIDEOTEL", F(F::kSeparated, ' ', '"', true, "???")},
        {"PHEUTHES", F(F::kSeparated, ';', '"', false, "|")},
        {"PHEUTHPOB", semicolons},
        {"KREDYTBANK", semicolons},
        {"INTEGRUM", semicolons},
        {"PMINIBANK", minibank},
        {"PMINI_IBAN", minibank},
        {"DEFCOM2", pipes},
        {"SOLOCORP", pipes},
        {"PRZELWBK", pipes},
        {"PKOBPPLACE", F(F::kSeparated, ':')},
        {"DEUTSCHEB", F(F::kXml)},
        {"PMTMSCITI", F(F::kTagged)},
        {"PRZELBGZZ", F(F::kTagged)},
        {"PRZELZORBA", fixed},
        {"PRZELNOVUM", fixed},
        {"PGONIEC", fixed},
        {"TERMIT", fixed},
        {"PPKOBPLI", fixed},
    };
    // PRZELHC has no standard, so it joins the list by hand. Every built standard's writer
    // follows.
    std::vector<std::pair<std::string, BankStandard>> writers{{"PRZELHC", BankStandard{}}};
    for (const BankStandard& s : bank_standards())
        if (export_writer_built(s.writer)) writers.emplace_back(std::string(s.name), s);
    TransferRow base = sample_rows().front();
    base.payee_address = "Rynek 1";
    base.title = "Faktura 12/2024 za usługi";
    const std::vector<std::string TransferRow::*> texts{
        &TransferRow::payer_bank, &TransferRow::payer_name, &TransferRow::payer_address,
        &TransferRow::payee_bank, &TransferRow::payee_name, &TransferRow::payee_address,
        &TransferRow::title};
    for (const auto& [name, standard] : writers) {
        SCOPED_TRACE(name);
        // An empty writer in the standard means the entry is the bare PRZELHC, which is looked up
        // by its own name.
        const std::string_view writer = standard.writer.empty() ? std::string_view(name) : standard.writer;
        const auto form = forms.find(writer);
        // A writer with no form here stops the test, so a new writer needs a form before this test
        // passes.
        ASSERT_NE(form, forms.end()) << "no record form for the writer " << writer;
        const F& f = form->second;
        std::vector<std::string> marks{"\"", ",", ";", "|", ":", "<", "&", "???"};
        const auto lines_of = [&](const TransferRow& r) {
            ExportFile file;
            EXPECT_TRUE(export_layout(writer, standard, {r}, file));
            return file.transfers.empty() ? std::vector<ExportLine>{} : file.transfers.front();
        };
        // The reference shape comes from the base transfer. Every variant below must match it
        // exactly.
        const std::vector<long> expected = record_shape(lines_of(base), f);
        for (const std::string& mark : marks)
            for (const auto text : texts) {
                TransferRow r = base;
                // The pointer to member appends " a", the mark and "b" to one text field, leaving
                // the others as in base.
                r.*text += " a" + mark + "b";
                const std::vector<ExportLine> lines = lines_of(r);
                EXPECT_EQ(record_shape(lines, f), expected)
                    << "mark " << mark << " in \"" << r.*text << "\":\n"
                    << (lines.empty() ? "" : lines.front().text);
            }
    }
}

// An account the format would write cut or with a part left out, a 26-digit account whose check digits are
// wrong, and one of 25 or 27 digits (save a foreign payee's), are refused; what the format holds whole
// passes, blanks, "-" and "PL" aside.
TEST_F(BankExport, AnAccountTheFormatCannotHoldOrWithWrongCheckDigitsIsRefused) {
    // This 26-digit account's check digits hold. It serves as the valid account wherever a case
    // needs one.
    const std::string nrb = "12102030400000123456789071";  // checks
    const std::string too_long = " nie mieści się w formacie banku.";
    const std::string bad_check = " ma błędne cyfry kontrolne.";
    const std::string wrong_length = " ma błędną liczbę cyfr (rachunek NRB ma 26 cyfr).";
    const struct {
        const char* standard;
        std::string payer, payee;
        std::string fault;
    } cases[] = {
        {"Zorba", "10203040-1234567-12345", nrb, "Rachunek odbiorcy " + nrb + too_long},
        {"Zorba", nrb, "33444455-5555-66", "Rachunek zleceniodawcy " + nrb + too_long},
        {"Zorba", "10203040-1234567-12345-99", "33444455-5555-66",
         "Rachunek zleceniodawcy 10203040-1234567-12345-99" + too_long},
        {"Zorba", "10203040-1234567-12345", "33444455-5555-66", ""},
        {"Zorba", "10203040-1234567-12345", "98765432-1111-22-33-", ""},
        {"Minibank-WBK", nrb, "33444455-5555-66-77", "Rachunek zleceniodawcy " + nrb + too_long},
        {"Minibank-WBK", "1020304050-1234567", "33444455-5555-66-77", ""},
        {"PKOBP-lista", "10203040-1", "11222233334444", "Rachunek odbiorcy 11222233334444" + too_long},
        {"PKOBP-lista", "10203040-1", "1122-3333-4444", ""},
        {"BGŻ-lista", "10203040-1", "1122-333344445", "Rachunek odbiorcy 1122-333344445" + too_long},
        {"TERMIT", nrb, nrb + "12345678901", "Rachunek odbiorcy " + nrb + "12345678901" + too_long},
        {"Multicash", nrb, "12102030400000123456789012",
         "Rachunek odbiorcy 12102030400000123456789012" + bad_check},
        {"Multicash", "12 1020 3040 0000 1234 5678 9012", nrb,
         "Rachunek zleceniodawcy 12 1020 3040 0000 1234 5678 9012" + bad_check},
        {"Multicash", "PL12 1020-3040 0000 1234 5678 9071", "11222233334444555566667777", ""},
        {"Minibank-IBAN", nrb, nrb + "1", "Rachunek odbiorcy " + nrb + "1" + too_long},
        {"Minibank-UNI", nrb, nrb + "1", "Rachunek odbiorcy " + nrb + "1" + wrong_length},
        {"Multicash", nrb, nrb.substr(0, 25), "Rachunek odbiorcy " + nrb.substr(0, 25) + wrong_length},
        {"Multicash", "PL" + nrb + "1", nrb, "Rachunek zleceniodawcy PL" + nrb + "1" + wrong_length},
        {"VideoTEL", nrb, "12 1020 3040 0000 1234 5678 907",
         "Rachunek odbiorcy 12 1020 3040 0000 1234 5678 907" + wrong_length},
        {"BGŻ zagraniczny", nrb, nrb + "1", ""},
        {"BGŻ zagraniczny", nrb.substr(0, 25), nrb,
         "Rachunek zleceniodawcy " + nrb.substr(0, 25) + wrong_length},
        {"Minibank-IBAN", "PL" + nrb, "12-1020-3040-0000-1234-5678-9071", ""},
        {"Minibank-IBAN", "PL 12 1020 3040 0000 1234 5678 9071", "PL" + nrb + "1",
         "Rachunek odbiorcy PL" + nrb + "1" + too_long},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.standard) + " " + c.payer + " " + c.payee);
        const BankStandard* s = standard_named(c.standard);
        ASSERT_NE(s, nullptr);
        TransferRow r = sample_rows().front();
        r.payer_account = c.payer;
        r.payee_account = c.payee;
        // export_account_fault returns an empty text for accounts that pass. Otherwise it names
        // the payer's or the payee's account and the reason.
        EXPECT_EQ(export_account_fault(s->writer, *s, r), c.fault);
    }

    // The writer names the transfer and asks for no file.
    forms_on_terminal();
    ABANKINIT();
    // The entry under "121020" chooses Zorba and the root directory. The payer accounts below all
    // begin with these digits.
    ABANKPUT("121020", Value::make_array({Value("Zorba"), Value("\\")}));
    TransferRows rows = hyphenated_rows();
    for (TransferRow& r : rows) r.payer_account = "12102030-1234567-12345";
    rows[0].payee_account = "98765432-1111-22";
    // Only the second transfer's payee account is one that Zorba refuses as too long.
    rows[1].payee_account = nrb;
    std::vector<Value> args{rows_to_value(rows), Value(0)};
    Value ok;
    // The keys would go through the file dialog if it opened. Its title, checked absent below,
    // shows that the refusal comes first.
    const auto screens = with_keys("Enter\nCtrl+Y\n\"przel\"\nPgDn\n",
                                   [&] { ok = registry().call("PRZELZORBA", Args(args)); });
    // logical_or(true) turns a result that is not logical into true, so only an explicit false
    // passes.
    EXPECT_FALSE(ok.logical_or(true));
    // The second argument comes back unchanged at 0 because nothing was exported.
    EXPECT_EQ(int_of(args[1]), 0);
    EXPECT_EQ(alerts,
              (std::vector<std::string>{"Przelew nr 2 (Hurtownia \"Zbyt\", s.c.) nie został wyeksportowany.;"
                                        "Rachunek odbiorcy " +
                                        nrb + too_long}));
    for (const std::string& screen : screens)
        EXPECT_EQ(screen.find("Adres zbioru tekstowego"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(os::to_host("\\PRZEL.001")));
}

TEST_F(BankExport, XmlDocument) {
    TransferRows rows = sample_rows();
    // Control characters that XML does not allow go, NUL padding as blanks.
    rows[0].payee_name = std::string("Jan & Syn\x07 <Kow\x1b" "alski>") + std::string(4, '\0');
    const auto transfer = [](const std::string& bank, const std::string& account, const std::string& date,
                             const std::string& name, const std::string& amount, const std::string& title) {
        return "<PRZELEW>\r\n<REFERENCJE></REFERENCJE>\r\n<RACH_OBC>12102030400000123456789012</RACH_OBC>\r\n"
               "<BANK>" + bank + "</BANK>\r\n<RACHUNEK>" + account + "</RACHUNEK>\r\n<DATA>" + date +
               "</DATA>\r\n<NAZWA>" + name + "</NAZWA>\r\n<KWOTA>" + amount + "</KWOTA>\r\n<TRESC>" + title +
               "</TRESC>\r\n</PRZELEW>\r\n";
    };
    // The control characters go, the NULs leave no blank at the end, and "&", "<" and ">" are
    // written as entities. The declaration names iso-8859-2, and the file's bytes follow it.
    EXPECT_EQ(exported("DeutscheBank", rows),
              in_iso("<?xml version=\"1.0\" encoding=\"iso-8859-2\"?>\r\n<PRZELEWY>\r\n" +
                     transfer("76543210", "98765432109876543210987654", "2024-03-15",
                              "Jan &amp; Syn &lt;Kowalski&gt;", "1234.56", "Faktura 12/2024") +
                     transfer("22223333", "11222233334444555566667777", "2024-03-16", "Hurtownia \"Zbyt\", s.c.",
                              "0.05", "Zapłata, część 2") +
                     transfer("44445555", "33444455556666777788889999", "2024-03-17", "Biuro Rachunkowe Ćma",
                              "123.00", "Faktura VAT 7") +
                     "</PRZELEWY>\r\n"));
    EXPECT_EQ(extension, "xml");
}

TEST_F(BankExport, FurtherCommaRecords) {
    const std::string accounts = "0,\"12102030400000123456789012\",\"";
    // InterBRESOK gives a split-payment transfer the code 210 and the "53" tail. It also cuts that
    // title into parts joined by "|".
    EXPECT_EQ(exported("InterBRESOK", sample_rows()),
              "110,20240315,123456,10203040," + accounts + "98765432109876543210987654\","
              "\"Firma Sp. z o.o.|ul. Długa 5|00-950 Warszawa\",\"Jan Kowalski|||\",0,76543210,"
              "\"Faktura 12/2024|||\",\"\",\"\",\"51\"\r\n"
              "110,20240316,5,10203040," + accounts + "11222233334444555566667777\","
              "\"Firma Sp. z o.o.|ul. Długa 5|00-950 Warszawa\",\"Hurtownia Zbyt, s.c.|Rynek|1 Kraków|\",0,"
              "22223333,\"Zapłata, część 2|||\",\"\",\"\",\"51\"\r\n"
              "210,20240317,12300,10203040," + accounts + "33444455556666777788889999\","
              "\"Firma Sp. z o.o.|ul. Długa 5|00-950 Warszawa\",\"Biuro Rachunkowe Ćma|||\",0,44445555,"
              "\"/VAT/23,00/IDC/5260001122/INV/FV|7/2024/TXT/FAKTURA VAT 7||\",\"\",\"\",\"53\"\r\n");
    EXPECT_EQ(extension, "BRE");

    // The writer of no standard, by name as the callers reach it.
    ExportFile file;
    // PRZELHC takes the first eight characters of each account as its bank number. It writes the
    // payer account as those eight, "-", then the rest.
    ASSERT_TRUE(export_layout("PRZELHC", BankStandard{}, sample_rows(), file));
    const auto line = [&](const ExportFile& f, size_t i) { return f.transfers.at(i).at(0).text; };
    EXPECT_EQ(line(file, 0),
              "110,20240315,123456,12102030,0,\"12102030-400000123456789012\",\"98765432109876543210987654\","
              "\"Firma Sp. z o.o.\",\"Jan Kowalski|\",0,98765432,\"Faktura 12/2024||\",\"\",\"\",51");
    EXPECT_EQ(line(file, 1),
              "110,20240316,5,12102030,0,\"12102030-400000123456789012\",\"11222233334444555566667777\","
              "\"Firma Sp. z o.o.\",\"Hurtownia Zbyt, s.c.|\",0,11222233,\"Zapłata, część 2||\",\"\",\"\",51");
    EXPECT_EQ(file.extension, "PLI");
    TransferRows dotted{sample_rows().front()};
    // The bank number "1210.203" is the first eight characters as they stand, dots included. The
    // rest of the account, ".0.4000", loses its dots and becomes "04000".
    dotted[0].payer_account = "1210.203.0.4000";
    ASSERT_TRUE(export_layout("PRZELHC", BankStandard{}, dotted, file));
    EXPECT_EQ(line(file, 0).rfind("110,20240315,123456,1210.203,0,\"1210.203-04000\",\"98", 0), 0u);
    EXPECT_TRUE(registry().exists("PRZELHC"));
}

TEST_F(BankExport, OneValueALine) {
    const auto transfer = [](const std::string& bank, const std::string& payee, const std::string& n1,
                             const std::string& n2, const std::string& amount, const std::string& date,
                             const std::string& title) {
        // Each value is on its own line after its tag number, and "-1" closes the transfer. Names
        // and titles are in capitals without Polish letters, and dates are "dd/mm/yy".
        return "0\r\n11\r\n1\r\nREF-1\r\n2\r\n3456789012\r\n3\r\n" + bank + "\r\n4\r\n" + payee + "\r\n6\r\n" + n1 +
               "\r\n" + n2 + "\r\n\r\n7\r\n" + amount + "\r\n8\r\n" + date + "\r\n9\r\n" + title +
               "\r\n\r\n\r\n\r\n-1\r\n";
    };
    EXPECT_EQ(exported("MTMS-CITIBANK", sample_rows()),
              transfer("76543210", "98765432109876543210987654", "JAN KOWALSKI", "", "1234.56", "15/03/24",
                       "FAKTURA 12/2024") +
                  transfer("22223333", "11222233334444555566667777", "HURTOWNIA \"ZBYT\", S.C. RYNEK 1", "KRAKOW",
                           "0.05", "16/03/24", "ZAPLATA, CZESC 2") +
                  transfer("44445555", "33444455556666777788889999", "BIURO RACHUNKOWE CMA", "", "123.00",
                           "17/03/24", "FAKTURA VAT 7"));
    EXPECT_EQ(extension, "imp");
    TransferRows rows{sample_rows().front()};
    rows[0].title = "Nota: 5";
    // The colon in the title becomes a blank, so "Nota: 5" is written with two blanks.
    EXPECT_NE(exported("MTMS-CITIBANK", rows).find("\r\n9\r\nNOTA  5\r\n"), std::string::npos);
}

TEST_F(BankExport, HeaderBlocksAndSemicolonRecords) {
    const std::string head = "NB=Bank Płatnika SA\r\nNRB=";
    const std::string payer = "\r\nNF=Firma Sp. z o.o.\r\nAF=ul. Długa 5 00-950 Warszawa\r\n"
                              "NKF=12102030400000123456789012\r\n";
    const std::string accounts = ";12102030400000123456789012;";
    // The header block gives the bank, the payer account, the name, the address and the account
    // again. "LT=" is the count and "ST=" the sum, both right-aligned.
    EXPECT_EQ(exported("HEUTHES-BASET", sample_rows()),
              "GRYFBANK PAKIET ZLECE\xD1\r\n" + head + "12102030400000123456789012" + payer +
                  "LT=         3\r\nST=         1357.61\r\n"
                  "1;\"Jan Kowalski||\"" + accounts + "98765432109876543210987654;1234.56;;\"Faktura 12/2024|||\";;"
                  "ZLP;;\"Bank Odbiorcy\";10203040;\"\";15032024\r\n"
                  "2;\"Hurtownia Zbyt, s.c.|Rynek 1 Kraków|\"" + accounts + "11222233334444555566667777;0.05;;"
                  "\"Zapłata, część 2|||\";;ZLP;;\"Bank Śląski\";10203040;\"\";16032024\r\n"
                  "3;\"Biuro Rachunkowe Ćma||\"" + accounts + "33444455556666777788889999;123.00;;"
                  "\"Faktura VAT 7|||\";;ZLP;;\"Bank Trzeci\";10203040;\"\";17032024\r\n");
    EXPECT_EQ(extension, "imp");
    // POBORY puts the payee name's first word after the rest of it: "Jan Kowalski" becomes
    // "Kowalski;Jan". Amounts take a decimal comma right-aligned in 17 characters, and the header
    // takes the first transfer's date and title.
    EXPECT_EQ(exported("BASET-POBORY", sample_rows()),
              "GRYFBANK PAKIET TRANSAKCJI\r\n" + head + "10203040" + payer +
                  "TP=POBORY\r\nDATA=15/03/2024\r\nLT=3\r\nST=         1357,61\r\nTEKST=FAKTURA 12/2024\r\n"
                  "1;Kowalski;Jan; ;98765432109876543210987654;          1234,56;POBORY;\r\n"
                  "2;\"Zbyt\", s.c.;Hurtownia; ;11222233334444555566667777;             0,05;POBORY;\r\n"
                  "3;Rachunkowe Ćma;Biuro; ;33444455556666777788889999;           123,00;POBORY;\r\n");
    EXPECT_EQ(extension, "txt");
}

TEST_F(BankExport, PayrollTaggedLines) {
    test::FixedClock clock(ymd(2026, 12, 5), 9 * 3600 + 7 * 60 + 42);
    // The header carries the GETMODV value twice, so the test reads it by name rather than writing
    // it out.
    const std::string v = call_by_name("GETMODV").text_or();
    // The header's date and time come from the fixed clock. The closing ":4:" line carries 271522,
    // the sum of every KO on the lines: 135761 + 123456 + 5 + 12300.
    EXPECT_EQ(exported("PKOBP-płace", sample_rows()),
              ":ITZB:" + v + ":10203040:20261205:0907:Zatrudnienie:" + v + ":\r\n"
              "ID12102030400000123456789012:SO593:KO135761:NAFirma Sp. z o.o.:ULul. Długa 5:PT00-950 Warszawa:"
              "TOFaktura 12/2024:\r\n"
              "ID98765432109876543210987654:SO60:KO123456:NA:UL:PT:TOFaktura 12/2024-\r\n"
              "ID11222233334444555566667777:SO60:KO5:NA:UL:PT:TOZapłata, część 2-\r\n"
              "ID33444455556666777788889999:SO60:KO12300:NA:UL:PT:TOFaktura VAT 7-\r\n"
              ":4:271522:\r\n");
    EXPECT_EQ(extension, "001");
    ExportFile file;
    ASSERT_TRUE(export_layout("PKOBPPLACE", *standard_named("PKOBP-płace"), sample_rows(), file));
    // The default name follows the clock's month and day, 12 and 05.
    EXPECT_EQ(file.default_name, "A1205INT");
}

TEST_F(BankExport, TheWriterAsksForTheFileInItsDialog) {
    forms_on_terminal();
    ABANKINIT();
    // The entry under "121020" chooses Multicash and the root directory for the payer accounts
    // below.
    ABANKPUT("121020", Value::make_array({Value("Multicash"), Value("\\")}));
    // Accounts whose check digits hold.
    TransferRows rows = sample_rows();
    for (TransferRow& r : rows) r.payer_account = "12102030400000123456789071";
    rows[0].payee_account = "98765432109876543210987661";
    rows[2].payee_account = "33444455556666777788889953";
    std::vector<Value> args{rows_to_value(rows), Value(2)};
    Value ok;
    // Enter and Ctrl+Y reach the name field, "przel" is typed, and PgDn accepts the dialog.
    const auto screens = with_keys("Enter\nCtrl+Y\n\"przel\"\nPgDn\n",
                                   [&] { ok = registry().call("PRZELMTC", Args(args)); });
    EXPECT_TRUE(ok.logical_or(false)) << (screens.empty() ? "" : screens.back());
    // The second argument goes in as 2 and comes back as 5, the three exported transfers added.
    EXPECT_EQ(int_of(args[1]), 5);
    ASSERT_FALSE(screens.empty());
    EXPECT_NE(screens.front().find("Adres zbioru tekstowego"), std::string::npos) << screens.front();
    EXPECT_NE(screens.front().find("Podaj nośnik i ścieżkę:"), std::string::npos) << screens.front();
    const std::string file = bytes_of("\\PRZEL.PLI");
    // The file holds one line for each of the three transfers, in the sample's order.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3) << file;
    EXPECT_EQ(file.rfind("110,20240315,123456,", 0), 0u) << file;
}

TEST_F(BankExport, AnInaccessibleDirectoryIsRefusedAndEscWritesNothing) {
    forms_on_terminal();
    int handle = -1;
    std::string name = "PRZEL";
    bool ok = true;
    // "\BRAK" is typed as the directory and refused with an alert. The two Escs then leave the
    // dialog without a file.
    with_keys("Ctrl+Y\n\"\\BRAK\"\nEnter\nEsc\nEsc\n", [&] { ok = OTWZBEL(handle, name, "PLI", "\\", true, false); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(handle, -1);
    // The directory in the alert ends in "\", as completed from the typed path.
    EXPECT_EQ(alerts, (std::vector<std::string>{"Brak dostępu do katalogu: \\BRAK\\"}));
    EXPECT_FALSE(std::filesystem::exists(os::to_host("\\PRZEL.PLI")));
}

}  // namespace
}  // namespace vk::bank
