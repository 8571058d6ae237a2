/*
 * Builds the three transfers the export tests write, all from one payer, and reads a written file
 * back as raw bytes so the tests can compare them.
 */
#include "export_rows.h"

#include <fstream>
#include <sstream>

#include "bank_tables.h"
#include "platform/os/paths.h"

namespace vk::test {

std::string bytes_of(const std::string& name) {
    // The program path is mapped to the host path and read in binary mode, so line ends and
    // multibyte Polish letters come back byte for byte. A file that cannot be opened gives an
    // empty string.
    std::ifstream in(os::to_host(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bank::TransferRows sample_rows() {
    bank::TransferRows rows(3);
    // All three rows get the same payer fields here; the payee fields are set row by row below.
    for (bank::TransferRow& r : rows) {
        r.payer_bank = "Bank Płatnika SA";
        r.payer_name = "Firma Sp. z o.o.";
        r.payer_address = "ul. Długa 5 00-950 Warszawa";
        r.payer_account = "12102030400000123456789012";
        r.carried12 = Value("not exported");  // the caller's own slot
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

    // Only this row is a split payment, so only it carries VAT, NIP and invoice fields. Like the
    // first row, it leaves the payee address unset.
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

}  // namespace vk::test
