// The transfer order editor: the order's names, banks, accounts, date, amount, title and the split-payment or
// tax-transfer data changed in one form, and the transfer row built again from them.
#pragma once

#include <string>
#include <vector>

#include "bank/transfer_row.h"

namespace vk::bank {

// What the caller gives and gets back: the form's lines (names of 6 lines, banks of 4: bank name 1-2, account
// 3-4, title of 8), the amount and date, and the row (slots 13-25 read as the defaults, the row rebuilt).
struct TransferEdit {
    bool ours = true;        // the company is the payer
    bool lookups = true;     // the client list on the other party's name
    bool ask = true;         // "Czy chcesz zmienić zawartość przelewu?" first
    bool address = true;     // the address lines
    bool words = true;       // the amount in words shown
    bool split_data = true;  // split payment and tax transfers offered
    std::string picture = "999,999,999.99";
    std::vector<std::string> payer_name, payer_bank, payee_name, payee_bank, title;
    double amount = 0;
    Date date;
    TransferRow row;
    std::string message;  // the bank message's text
};

// True when the form was accepted, or when the transfer was left unchanged on purpose ("Nie", or not asked).
bool PPMODIFY(TransferEdit& edit);

void register_transfer_editor_functions();

}  // namespace vk::bank
