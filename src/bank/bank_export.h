// The export of transfers to the home-banking programs' import files: the file dialog, the line writer with its
// code pages, the text helpers the formats share, and one writer per format (registered by name; the export
// dispatch calls the writer of the payer bank's standard).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bank/transfer_row.h"
#include "platform/value/value.h"

namespace vk::bank {

// Writes the line converted from CP852 to the code page (0 none, 1 Windows-1250, 4 plain letters,
// 5 ISO-8859-2, 6 Mazovia) and CR LF; true when every byte was written. ZAPLZ writes with code page 4.
bool ZAPLIN(int handle, std::string_view line, int code_page = 0);
bool ZAPLZ(int handle, std::string_view line);

// The export file: the dialog "Adres zbioru tekstowego " (unless `dialog` is false) for the directory, the name
// and (with `ask_ext`) the extension, then the file created, or opened at its end when the user chooses
// "Dopisanie" (offered with `append`) for an existing one. False on Esc, "Rezygnacja" or a file that cannot be
// created; `name` receives the path.
bool OTWZBEL(int& handle, std::string& name, std::string_view ext, std::string_view dir, bool ask_ext = true,
             bool append = false, bool dialog = true);
// The name proposed for an export file: the month's letter ("A" January), the day, hour and minutes (two digits
// each) and the tens of the seconds.
std::string default_export_name();

// The account without blanks in parts: {characters 3-10, 1-2, 11-22, 23-26, ""}; country receives "PL".
std::vector<std::string> DZIELKONTO(std::string_view account, std::string& country);
// Text cleaning: every `chars` removed; quotation marks doubled; quotation marks replaced; "," as `","`;
// "," removed; and the two title forms built from them.
std::string BEZ(std::string_view text, std::string_view chars);
std::string USZY2(std::string_view text);
std::string USZYKAS(std::string_view text, std::string_view replacement = {});
std::string USZYPRZEC(std::string_view text);
std::string KASPRZEC(std::string_view text);
std::string TYTNETB(std::string_view text);
std::string TYTNETA(std::string_view text, std::string_view replacement = {});
// The control sum of the Minibank records.
double CKONTMI(const std::vector<Value>& fields);

// The text cut into at most `lines` lines of `width`, at the last blank that fits (a word longer than the line
// is cut); each line without trailing blanks. Fewer lines when the text ends sooner.
std::vector<std::string> wrap_words(std::string_view text, size_t width, size_t lines);

// The text's first n characters (all of it when shorter).
std::string cut(std::string_view text, size_t n);
// Padded (or cut) to n: text at the left, or at the right with `fill` in front.
std::string padr(std::string_view text, size_t n);
std::string padl(std::string_view text, size_t n, char fill = ' ');
// The number as n digits with leading zeros.
std::string zeros(long long number, size_t n);
// The amount in grosze.
long long grosze(double amount);

// One export file as a format lays it out.
struct ExportLine {
    std::string text;
    int code_page = 0;
};
struct ExportFile {
    std::string extension;
    std::string default_name;  // empty: default_export_name()
    bool append = false;       // "Dopisanie" offered for an existing file
    std::vector<ExportLine> header;
    std::vector<std::vector<ExportLine>> transfers;  // the lines of each transfer
    std::vector<ExportLine> trailer;
    std::string end_bytes;  // written after the last line
    int name_line = -1;     // the header line that ends with the file's name (without its directory)
};
// The file of a format's writer (by its registered name) for the rows of one payer account in the standard;
// false when the writer has no layout here.
bool export_layout(std::string_view writer, const BankStandard& standard, const TransferRows& rows,
                   ExportFile& out);
// A Polish account as its digits: blanks and "-" left out, and the country code "PL" in front when written.
std::string national_account(std::string_view account);
// Why the writer cannot take the transfer: an account its format would cut or drop a part of, or a Polish
// account whose check digits are wrong or which is one digit short of or past 26; empty when it can.
std::string export_account_fault(std::string_view writer, const BankStandard& standard,
                                 const TransferRow& row);
// Why the writer cannot take the transfer's amount: zero or less, or wider than its field (or than the
// program holds to the grosz); empty when it can.
std::string export_amount_fault(std::string_view writer, const TransferRow& row);
// Why the writer cannot take the group: the first transfer whose account (with `accounts`) or amount it
// cannot take, named, or a total wider than its header or trailer; empty when it can.
std::string export_refusal(std::string_view writer, const BankStandard& standard, const TransferRows& rows,
                           bool accounts = true);
// Whether the writer of this name has its layout here.
bool export_writer_built(std::string_view writer);
// Writes the layout to the open file of the path; count receives the transfers written whole. False when a
// byte was not written.
bool write_export(int handle, const ExportFile& file, int& count, std::string_view path = {});

void register_bank_export_functions();

}  // namespace vk::bank
