// Transfer orders: building a transfer row from the order form's lines, the bank messages of split payments
// and tax transfers, the serial order's summary, the printed order (on a user's form or drawn in four copies
// with an attachment list for serial orders) and the hand-over of the rows to the export writer of the
// payer's bank.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bank/transfer_row.h"
#include "platform/value/value.h"

namespace vk::bank {

// The bank message: mode 1 split payment ("/VAT/.../IDC/.../INV/.../TXT/..."), mode 3 tax transfer
// ("/TI/.../OKR/.../SFP/.../TXT/..."), any other mode empty.
std::string FRMMSGMPP(int mode, double vat, std::string_view nip, std::string_view invoice,
                      std::string_view id, std::string_view period, std::string_view symbol,
                      std::string_view text);
// The split-payment message of a printed order: `message` receives it whole, the result is it in lines of 53.
std::vector<std::string> FRMMPP(double vat, std::string_view nip, std::string_view invoice,
                                std::string_view text, std::string& message);

// The order form's lines as the editor and the form hold them.
struct TransferForm {
    std::vector<std::string> payer_name;  // 6 lines: name 1-4, address 5-6
    std::vector<std::string> payer_bank;  // 4 lines: bank name 1-2, account 3-4
    std::vector<std::string> payee_name;
    std::vector<std::string> payee_bank;
    double amount = 0;
    std::vector<std::string> title;  // 8 lines
    Date date;
    Value carried12;
    double vat = 0;
    std::string nip, invoice, tax_id, tax_period, tax_symbol, message;
    bool split = false;
};
// The row of the form's lines; with split data the bank message and the split flag are decided (see the
// .cpp).
TransferRow ARRTOPRZ(const TransferForm& form);

// The text cut into `lines` lines of `width` (each padded to it).
std::vector<std::string> LONG2SHORT(std::string_view text, int width, int lines);
// The value in the picture; with `comma` the thousands are separated by "." and the decimals by ",".
std::string TRANSFDEC(double value, std::string_view picture, bool comma);
// A text with something other than blanks in it.
bool ISNECHAR(const Value& x);

// The group's rows with its summary order in front: the first row with the total amount, the count of
// transfers as the payee, "Według listy w załączniku" beside the payee account and the serial title (the
// fourth serial parameter when it is a text).
TransferRows PREPSERIAL(const TransferRows& group, const Value& serial);
// Whether the user may take the account of cash desk or bank account `desk`; `message` says why not.
bool ALLOWKAMOD(std::string_view desk, std::string& message);

// Texts trimmed and repeated blanks reduced, the rows grouped (mode 1 by payer bank and account, otherwise
// one group) and each group handed to the writer of its bank's standard; the closing message counts what was
// written.
int PRZEKSPORT(TransferRows rows, int mode, const Value& serial = {});

// Printing options of a list of transfers.
struct TransferPrint {
    int mode = 0;  // 1: serial orders with attachment lists
    std::string picture = "999,999,999.99";
    bool words = true;    // "Słownie złotych: " lines
    bool comma = false;   // thousands by ".", decimals by ","
    bool address = true;  // the name lines 5-6
    Value serial;         // {widths, headings, line callback, title} of the attachment, or NIL
};
// The lines of one order drawn without a form: four copies "A"-"D" side by side as the printable width
// allows.
std::vector<std::string> order_lines(const TransferRow& row, const TransferPrint& options,
                                     int printable_width);
// The attachment list of a serial order: the heading lines and the lines of the transfers and the total.
std::vector<std::string> attachment_lines(const TransferRows& group, const Value& serial);
// The payee or payer name as the form prints it: the whole text with repeated blanks reduced, its first part
// cut at the last blank at or before column 54 and the continuation (at most 53).
struct FormName {
    std::string full, first, rest;
};
FormName form_name(const std::string& text);

// Prints the rows' orders (a form of the forms directory chosen when there are some); the count printed.
int PRZDRUK(const TransferRows& rows, const TransferPrint& options, bool preview = false);
int PRZDRUKINT(const TransferRows& rows, const TransferPrint& options, const std::string& form);
void PRZDRUKZAL(const TransferRows& group, const Value& serial);
// The rows sorted (by the caller's comparison, else by payer bank, payer account and payee bank) and offered
// for printing, with their export when a payer's bank is in the dictionary.
void PRZZAPIS(TransferRows rows, const TransferPrint& options, const Value& sort = {});
Value PRZODCZYT();

void register_transfer_order_functions();

}  // namespace vk::bank
