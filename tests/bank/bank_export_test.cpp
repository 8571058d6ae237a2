// The export to the home-banking formats: the text helpers, the line writer, the file dialog and each format's
// file, byte for byte, over one set of transfers.
#include "bank/bank_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bank_tables.h"
#include "platform/calls/registry.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/text/format.h"
#include "startup/windows.h"
#include "support/fixed_clock.h"

namespace vk::bank {
namespace {

using test::ymd;

std::string bytes_of(const std::string& name) {
    std::ifstream in(os::to_host(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The transfers every format is shown with: Polish letters, a quotation mark and a comma, a three-word and an
// empty address, grosze, and a split payment.
TransferRows sample_rows() {
    TransferRows rows(3);
    for (TransferRow& r : rows) {
        r.payer_bank = "Bank Płatnika SA";
        r.payer_name = "Firma Sp. z o.o.";
        r.payer_address = "ul. Długa 5 00-950 Warszawa";
        r.payer_account = "12102030400000123456789012";
    }
    rows[0].payee_bank = "Bank Odbiorcy";
    rows[0].payee_name = "Jan Kowalski";
    rows[0].payee_account = "98765432109876543210987654";
    rows[0].amount = 1234.56;
    rows[0].title = "Faktura 12/2024";
    rows[0].date = ymd(2024, 3, 15);

    rows[1].payee_bank = "Bank Śląski";
    rows[1].payee_name = "Hurtownia \"Zbyt\", s.c.";
    rows[1].payee_address = "Rynek 1 Kraków";
    rows[1].payee_account = "11222233334444555566667777";
    rows[1].amount = 0.05;
    rows[1].title = "Zapłata, część 2";
    rows[1].date = ymd(2024, 3, 16);

    rows[2].payee_bank = "Bank Trzeci";
    rows[2].payee_name = "Biuro Rachunkowe Ćma";
    rows[2].payee_account = "33444455556666777788889999";
    rows[2].amount = 123;
    rows[2].title = "Faktura VAT 7";
    rows[2].date = ymd(2024, 3, 17);
    rows[2].split = true;
    rows[2].vat = 23;
    rows[2].nip = "5260001122";
    rows[2].invoice = "FV 7/2024";
    return rows;
}

// CP852 Polish letters as Windows-1250 bytes.
std::string in_1250(std::string text) {
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"Ł", "\xA3"}, {"ł", "\xB3"}, {"Ó", "\xD3"}, {"ó", "\xF3"}, {"Ę", "\xCA"}, {"ę", "\xEA"},
             {"Ś", "\x8C"}, {"ś", "\x9C"}, {"Ć", "\xC6"}, {"ć", "\xE6"}, {"ą", "\xB9"}})
        for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

class BankExport : public test::BankTables {
  protected:
    // The file the standard's writer makes of the rows, and the count it reports.
    std::string exported(std::string_view standard, const TransferRows& rows, int* count = nullptr) {
        const BankStandard* s = standard_named(standard);
        EXPECT_NE(s, nullptr) << standard;
        if (!s) return {};
        ExportFile file;
        EXPECT_TRUE(export_layout(s->writer, *s, rows, file)) << standard;
        const int handle = os::file_create("\\EXPORT.TXT");
        int written = 0;
        EXPECT_TRUE(write_export(handle, file, written));
        os::file_close(handle);
        if (count) *count = written;
        extension = file.extension;
        return bytes_of("\\EXPORT.TXT");
    }
    std::string extension;
};

TEST(BankExportHelpers, TextCleaningAccountsAndControlSum) {
    EXPECT_EQ(BEZ("a-b c-d", "- "), "abcd");
    EXPECT_EQ(USZY2("a\"b\""), "a\"\"b\"\"");
    EXPECT_EQ(USZYKAS("a\"b\""), "ab");
    EXPECT_EQ(USZYKAS("a\"b", "'"), "a'b");
    EXPECT_EQ(USZYPRZEC("a,b"), "a\",\"b");
    EXPECT_EQ(KASPRZEC("1,2,3"), "123");
    EXPECT_EQ(TYTNETB("x\"y,z"), "x\"\"y\",\"z");
    EXPECT_EQ(TYTNETA("x\"y,z", "'"), "x'yz");

    std::string country;
    EXPECT_EQ(DZIELKONTO("12 1020 3040 0000 1234 5678 9012", country),
              (std::vector<std::string>{"10203040", "12", "000012345678", "9012", ""}));
    EXPECT_EQ(country, "PL");
    EXPECT_EQ(DZIELKONTO("12", country), (std::vector<std::string>{"", "12", "", "", ""}));

    // ("1" * 2) + ("1" * 4) + ("AB" = 65 + 66) * 8.
    EXPECT_EQ(CKONTMI({Value(1), Value(true), Value("AB")}), 1342);
    // A total past ten digits is divided by 10 until it fits.
    // Past ten digits the total is divided by 10 until it fits: 65 * 2^34 = 1116691496960.
    std::vector<Value> fields(33, Value(""));
    fields.push_back(Value("A"));
    EXPECT_EQ(CKONTMI(fields), 1116691496);
    // A number counts as its rounded integer, a date in the date format.
    EXPECT_EQ(CKONTMI({Value::number(0.6, 2)}), '1' * 2);
}

TEST(BankExportHelpers, WordWrap) {
    EXPECT_EQ(wrap_words("ala ma kota", 6, 4), (std::vector<std::string>{"ala ma", "kota"}));
    EXPECT_EQ(wrap_words("abcdefghij", 4, 2), (std::vector<std::string>{"abcd", "efgh"}));
    EXPECT_EQ(wrap_words("", 4, 2), std::vector<std::string>{});
}

TEST_F(BankExport, LineWriterConvertsTheCodePage) {
    const int handle = os::file_create("\\L.TXT");
    ASSERT_TRUE(ZAPLIN(handle, "Łódź", 0));
    ASSERT_TRUE(ZAPLZ(handle, "Łódź"));
    ASSERT_TRUE(ZAPLIN(handle, "ż", 1));
    os::file_close(handle);
    EXPECT_EQ(bytes_of("\\L.TXT"), std::string("Łódź\r\nLodz\r\n") + "\xBF\r\n");
    // A closed handle writes nothing.
    EXPECT_FALSE(ZAPLIN(handle, "x"));
}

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
        answers = {c.answer};
        int handle = -1;
        std::string name = "OLD";
        EXPECT_EQ(OTWZBEL(handle, name, "PLI", "\\", true, c.append, false), c.opened) << c.answer;
        EXPECT_EQ(name, "\\OLD.PLI");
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
        EXPECT_FALSE(OTWZBEL(handle, name, e, "\\", true, false, false)) << n;
        EXPECT_EQ(handle, -1);
    }
    // The month's letter, day, hour, minutes and the tens of the seconds.
    test::FixedClock clock(ymd(2026, 12, 5), 9 * 3600 + 7 * 60 + 42);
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
    const std::string plain = lines("", account, payer);
    int count = 0;
    EXPECT_EQ(exported("Multicash", sample_rows(), &count), plain);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "PLI");
    EXPECT_EQ(exported("BREBANK", sample_rows()), plain);
    EXPECT_EQ(extension, "BRE");
    EXPECT_EQ(exported("MultiCash+\"PL\"", sample_rows()), lines("PL", account, payer));
    EXPECT_EQ(exported("BETA", sample_rows()), lines("", account.substr(2), payer));
    EXPECT_EQ(exported("Multicash 1250", sample_rows()), in_1250(plain));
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
    const std::string file = exported("Multicash", rows);
    EXPECT_NE(file.find(",\"PRZEDSIĘBIORSTWO HANDLOWO USŁUGOWE|IMPORT EXPORT|WARSZAWA|\","), std::string::npos)
        << file;
    EXPECT_NE(file.find(",\"JAN KOWALSKI|||POLNA 3\","), std::string::npos) << file;
    EXPECT_NE(file.find(",\"AAAA BBBB CCCC DDDD EEEE FFFF GGGG|HHHH IIII JJJJ KKKK LLLL MMMM NNNN|"
                        "OOOO PPPP QQQQ RRRR SSSS TTTT UUUU|VVVV WWWW XXXX YYYY ZZZZ 1111 2222\","),
              std::string::npos)
        << file;
}

TEST_F(BankExport, FixedWidthRecord) {
    TransferRows rows = sample_rows();
    rows[0].payer_account = "10203040-1234567-12345-99";
    rows[0].payee_account = "98765432-1111-22-33-44";
    rows[1].payee_account = "11222233-4444";
    rows[2].payee_account = "33444455-5555-66-77";
    int count = 0;
    const std::string file = exported("Zorba", rows, &count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "001");
    const std::string account = "10203040" "01234567" "000000" "0012345" "0000000012345" "000";
    const std::string header = account + std::string(210, ' ') + std::string(52, '0') + std::string(140, ' ') +
                               std::string(23, '0') + "0000000135761" + std::string(25, '0') +
                               // 135761 + 10203040 + 1234567 + 12345
                               "000000011585713";
    const auto pad = [](std::string s, size_t n) { return s.resize(n, ' '), s; };
    const std::string payer = pad("Firma Sp. z o.o.", 70) + pad("ul. Długa 5 00-950 Warszawa", 70);
    const std::string tail = std::string(9, '0');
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
    EXPECT_EQ(file, expected);
}

TEST_F(BankExport, BlankSeparatedQuotedFields) {
    const std::string payer = R"("Bank Płatnika SA" "Firma Sp. z o.o. ul. Długa 5???00-950 Warszawa" )"
                              R"("12102030400000123456789012")";
    const auto polish = [&](const std::string& code) {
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
    EXPECT_EQ(exported("VideoTel iPKO", sample_rows()),
              plain(R"("Jan Kowalski" "" "" "" "ZivIZED")", R"("Hurtownia Zbyt, s.c. Rynek 1" "Krakow" "" "" "ZivIZED")",
                    R"("Biuro Rachunkowe Cma" "" "" "" "VAT53")"));
}

TEST_F(BankExport, MinibankRecords) {
    int count = 0;
    EXPECT_EQ(exported("Minibank-WBK", sample_rows(), &count),
              "1,1,|1210203040|,||,||,||,||,|9876543210|,||,||,||,||,|Faktura 12/2024|,1234.56,|PLN|,"
              "|Jan Kowalski|,95477134\r\n"
              "1,2,|1210203040|,||,||,||,||,|1122223333|,||,||,||,||,|Zapłata, część 2|,0.05,|PLN|,"
              "|Hurtownia \"Zbyt\", s.c.|,143943314\r\n"
              "1,3,|1210203040|,||,||,||,||,|3344445555|,||,||,||,||,|Faktura VAT 7|,123.00,|PLN|,"
              "|Biuro Rachunkowe Ćma|,148347542\r\n");
    EXPECT_EQ(count, 3);
    EXPECT_EQ(extension, "unl");
    const std::string payer = "|10203040|,|PL12|,|000012345678|,|9012|,||,";
    EXPECT_EQ(exported("Minibank-IBAN", sample_rows()),
              in_1250("1,1," + payer + "|76543210|,|PL98|,|987654321098|,|7654|,||,|Faktura 12/2024|,1234.56,|PLN|,"
                      "|Jan Kowalski|,96713446\r\n"
                      "1,2," + payer + "|22223333|,|PL11|,|444455556666|,|7777|,||,|Zapłata, część 2|,0.05,|PLN|,"
                      "|Hurtownia \"Zbyt\", s.c.|,146889962\r\n"
                      "1,3," + payer + "|44445555|,|PL33|,|666677778888|,|9999|,||,|Faktura VAT 7|,123.00,|PLN|,"
                      "|Biuro Rachunkowe Ćma|,153236718\r\n"));
    EXPECT_EQ(extension, "unl");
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
    // A payroll title is marked "1"; "|" never reaches a text.
    TransferRows rows{sample_rows().front()};
    rows[0].title = "płace za m-c 03|2024";
    EXPECT_NE(exported("Minibank-UNI", rows).find(in_1250(",|płace za m-c 032024|,1234.56,|PLN|,|Jan Kowalski|,||,||,||,|1|,")),
              std::string::npos);
}

TEST_F(BankExport, PipeSeparatedFields) {
    const std::string accounts = "|12102030400000123456789012|";
    const auto file = [&](const std::string& year, const std::string& empty, const std::string& end) {
        return "Zlecenia|IBM_LATIN2\r\n"
               "03/15/" + year + "|1234.56" + accounts + "98765432109876543210987654|Faktura 12/2024|" + empty + end +
               "\r\n03/16/" + year + "|0.05" + accounts + "11222233334444555566667777|Zapłata, część 2|" + empty +
               end + "\r\n03/17/" + year + "|123.00" + accounts + "33444455556666777788889999|Faktura VAT 7|" +
               empty + end + "\r\n";
    };
    EXPECT_EQ(exported("DefCOM2000 ", sample_rows()), file("2024", "", ""));
    EXPECT_EQ(extension, "txt");
    EXPECT_EQ(exported("SoloCorporate", sample_rows()), file("2024", " ", "|KRA|PLN|E| | "));
    // Without the century in the date format the year has two digits.
    text::date_settings().format = "dd.mm.yy";
    EXPECT_EQ(exported("DefCOM2000 ", sample_rows()), file("24", "", ""));
}

}  // namespace
}  // namespace vk::bank
