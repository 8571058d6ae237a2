/*
 * Lets the user edit one transfer order in a dialog and rebuilds the order's row from the result.
 * PPMODIFY first settles the split-payment default and the transfer kind, then copies the caller's
 * lines into held values padded to the form's widths. When the user agrees to change the order, it
 * builds a form whose lookup blocks and validators write into those same held values. Accepted
 * values go back into the TransferEdit, and in every case the row is rebuilt through ARRTOPRZ,
 * with the fields ARRTOPRZ does not carry taken from the old row.
 */
#include "bank/transfer_editor.h"

#include <algorithm>
#include <memory>

#include "assets/asset_areas.h"
#include "bank/amount_words.h"
#include "bank/bank_export.h"
#include "bank/cash_desks.h"
#include "bank/internal/table_in_use.h"
#include "bank/rates.h"
#include "bank/transfer_orders.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/browse.h"
#include "screen/dialog.h"
#include "screen/dialog_form.h"
#include "screen/form_reader.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"

namespace vk::bank {

namespace {

using screen::DialogForm;
using screen::GetRef;
using screen::held_value;

// The width of the tax number in the finance documents.
constexpr size_t kNipWidth = 14;

// Plain is used when split data is off; the other three follow the choice made in PPMODIFY and
// decide which extra fields the form shows and which row fields are rebuilt.
enum class Kind { Plain, Document, Any, Tax };

// Pads a line list with empty lines, or cuts it, to the count that ARRTOPRZ reads.
std::vector<std::string> sized(std::vector<std::string> lines, size_t count) {
    lines.resize(count);
    return lines;
}

// The lines the form gives the words of an amount in the picture, each word whole: two of 50, three for
// amounts of the millions; for the billions (or a picture without digits) three of 66, all the form has room
// for.
struct WordLines {
    size_t count, width;
};
// Only the digit places before the decimal point count. "999,999.99" has 6 and gets two lines of
// 50, "999,999,999.99" has 9 and gets three lines of 50, and "99,999,999,999.99" has 11 and gets
// three lines of 66.
WordLines word_lines(std::string_view picture) {
    const std::string_view whole = picture.substr(0, picture.find('.'));
    const auto digits =
        std::count_if(whole.begin(), whole.end(), [](char c) { return c == '9' || c == '#'; });
    if (digits == 0 || digits > 9) return {3, 66};
    return {digits > 6 ? 3u : 2u, 50};
}

// The amount in words in the form's lines.
std::vector<std::string> words_of(double amount, WordLines lines) {
    return words_in_lines(slownie(amount).value_or(""), lines.width, lines.count);
}

// A display field: shows the held value, cannot be entered.
GetRef shown(DialogForm& form, int row, int col, const std::string& prompt, const DialogForm::Held& held) {
    GetRef g = form.entry(row, col, prompt, held, "");
    // A pre-block returning false keeps the cursor out of the field, while the field still
    // displays its held value.
    g->pre_block = block_of([](Args) { return Value(false); });
    return g;
}

// Refuses an empty field while `required` says so.
std::function<bool(const GetRef&)> required(std::function<bool()> when) {
    // The condition is evaluated at validation time, so a field can become required after a
    // checkbox changes.
    return [when](const GetRef& g) {
        return !when() || !text::alltrim(assets::field_value(g->self()).text_or()).empty();
    };
}

// The company's bank accounts the user may use: {bank name, currency, account}; the chosen one, if any.
std::optional<std::vector<std::string>> choose_bank_account() {
    // Each entry holds the desk, name, currency and account. The desk only serves the permission
    // check, and the result keeps just the name and the account.
    std::vector<std::vector<std::string>> accounts;
    {
        // The table is closed, and the previous area restored, at the end of this block, before
        // the choice list is shown.
        TableInUse desks(kDeskTable, "KA", "OHP");
        if (!desks.ok()) return std::nullopt;
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
            // Only desks marked as bank accounts are offered; a missing flag counts as not marked.
            if (!dbf::get("CZYBANK").logical_or(false)) continue;
            accounts.push_back({dbf::get("KASA").text_or(), dbf::get("NAZWA").text_or(),
                                dbf::get("WALUTA").text_or(), dbf::get("NRRACHB").text_or()});
        }
    }
    std::vector<screen::AlertItem> items;
    // Maps a list position back to its entry in accounts, because desks that are refused leave
    // gaps.
    std::vector<size_t> allowed;
    for (size_t i = 0; i < accounts.size(); ++i) {
        std::string why;
        if (!ALLOWKAMOD(trimmed(accounts[i][0]), why)) continue;
        items.push_back({padr(accounts[i][1], 30) + " " + accounts[i][2] + " " + trimmed(accounts[i][3]), {}});
        allowed.push_back(i);
    }
    if (items.empty()) return std::nullopt;
    const int chosen = screen::alert_choice("Wybierz rachunek bankowy: ", items, 1);
    // The choice is 1-based; a value below 1 means the list was left without a choice.
    if (chosen < 1) return std::nullopt;
    const auto& a = accounts[allowed[static_cast<size_t>(chosen) - 1]];
    return std::vector<std::string>{a[1], a[3]};
}

// A client chosen from the client list: its name lines and bank lines (bank name and account).
struct ChosenClient {
    std::vector<std::string> name, bank;
};
std::optional<ChosenClient> choose_client() {
    TableInUse clients(33, "KL", "OHP");
    if (!clients.ok()) return std::nullopt;
    const Value columns = Value::make_array({Value::make_array({"Symbol", "FIELD->KLIENT"}),
                                             Value::make_array({" Nazwa", "FIELD->NAZWA1"}),
                                             Value::make_array({"  Konto", "FIELD->NRRACHBANK"})});
    // The browse returns the chosen record number, or 0 when none was chosen.
    const uint32_t chosen = screen::KORABROWSE(-1, -1, -1, -1, columns, Value(), Value("Wykaz kontrahentów"));
    if (chosen == 0) return std::nullopt;
    dbf::go_to(chosen);
    std::string names;
    // The three name fields are joined with blanks and laid out as four lines of 30.
    for (const char* field : {"NAZWA1", "NAZWA2", "NAZWA3"}) names += trimmed(dbf::get(field).text_or()) + " ";
    // The first value is the longest digit-and-dash run in KONTO, and the second is the text
    // around it, taken as the bank name.
    const auto [account, bank] = SEEKACCOUNT(dbf::get("KONTO").text_or());
    const std::string number = trimmed(dbf::get("NRRACHBANK").text_or());
    ChosenClient client{LONG2SHORT(trimmed(names), 30, 4), LONG2SHORT(trimmed(bank), 30, 2)};
    // The bank number field takes precedence over the account found in KONTO. Its two lines follow
    // the two bank-name lines, making the four bank lines the form expects.
    for (const std::string& l : LONG2SHORT(number.empty() ? account : number, 30, 2))
        client.bank.push_back(l);
    return client;
}

// The title editor: eight lines, the stamp's place beside lines 4-7; OK keeps the lines.
void edit_title(std::vector<DialogForm::Held>& title) {
    // The form edits copies, so a cancelled form leaves the caller's lines untouched.
    std::vector<DialogForm::Held> copy;
    for (const auto& line : title) copy.push_back(held_value(*line));
    DialogForm form;
    const char* const stamp[] = {"   ┌────────────┐", "   │ miejsce na │", "   │ stempel    │",
                                 "   └────────────┘"};
    for (size_t i = 0; i < copy.size(); ++i) {
        const bool beside = i >= 3 && i <= 6;
        form.entry(static_cast<int>(i), 0, "", copy[i], beside ? "@S45" : "");
        if (beside) form.add(screen::get_of(startup::label_field(stamp[i - 3], static_cast<int>(i), 46)));
    }
    form.buttons(9, 10, 30);
    if (!form.run("Treść przelewu")) return;
    for (size_t i = 0; i < title.size(); ++i) *title[i] = *copy[i];
}

}  // namespace

bool PPMODIFY(TransferEdit& e) {
    TransferRow& row = e.row;
    // Split payment at the start: off or on by the finance setting, else on for a document with VAT.
    const int setting = int_of(vars().find("MOBPRZMPP") ? *vars().find("MOBPRZMPP") : Value());
    bool split = setting == 1 ? false : setting == 2 ? true : row.document_vat != 0;
    Kind kind = Kind::Plain;
    // The kind is asked only when split data is offered and the row has no invoice number. A row
    // with an invoice is always a document transfer, and a cancelled choice ends the edit with
    // false.
    if (e.split_data) {
        if (trimmed(row.invoice).empty()) {
            std::vector<screen::AlertItem> kinds{{"Za dokument", {}}, {"Dowolny przelew", {}}};
            // The tax transfer is offered only when the company is the payer.
            if (e.ours) kinds.push_back({"Przelew podatkowy", {}});
            const int chosen = screen::alert_choice("Wybierz typ przelewu:", kinds, 1);
            if (chosen < 1) return false;
            kind = chosen == 1 ? Kind::Document : chosen == 2 ? Kind::Any : Kind::Tax;
        } else {
            kind = Kind::Document;
        }
    }
    // A tax transfer turns split on, so that ARRTOPRZ builds a bank message for it.
    if (kind == Kind::Tax) split = true;
    // The document's VAT is preferred; the row's own VAT is used when the document has none.
    const double vat = row.document_vat != 0 ? row.document_vat : row.vat;

    // Each source line is padded to the width, and missing lines become blank, so the form always
    // has count lines.
    auto lines = [](const std::vector<std::string>& source, size_t count, size_t width) {
        std::vector<DialogForm::Held> out;
        for (size_t i = 0; i < count; ++i)
            out.push_back(held_value(Value(padr(i < source.size() ? source[i] : "", width))));
        return out;
    };
    auto payer_name = lines(e.payer_name, 6, 30), payee_name = lines(e.payee_name, 6, 30);
    auto payer_bank = lines(e.payer_bank, 4, 30), payee_bank = lines(e.payee_bank, 4, 30);
    auto title = lines(e.title, 8, 62);
    const auto amount = held_value(Value::number(e.amount, 2));
    const auto date = held_value(Value(e.date));
    const auto split_on = held_value(Value(split));
    const auto invoice = held_value(Value(padr(row.invoice, 35)));
    const auto vat_amount = held_value(Value::number(vat, 2));
    const auto nip = held_value(Value(padr(row.nip, kNipWidth)));
    const auto tax_id = held_value(Value(padr(row.tax_id, 14)));
    const auto tax_period = held_value(Value(padr(row.tax_period, 7)));
    const auto tax_symbol = held_value(Value(padr(row.tax_symbol, 6)));
    const auto message = held_value(Value(padr(e.message, 53)));
    // The words keep to the lines the form gives them, which hold any amount of the picture.
    const WordLines word_rows = word_lines(e.picture);
    std::vector<DialogForm::Held> words;
    const std::vector<std::string> first_words = words_of(e.amount, word_rows);
    // The words for the starting amount fill the held lines that the amount's validator later
    // refreshes.
    for (size_t i = 0; i < word_rows.count; ++i) words.push_back(held_value(Value(first_words[i])));

    bool accepted = true;
    bool changed = false;
    if (e.ask) {
        const int answer = startup::alert("Czy chcesz zmienić zawartość przelewu?", {"Tak", "Nie"});
        // 0 means no button was chosen, which refuses the transfer; "Nie" leaves it accepted and
        // unchanged.
        if (answer == 0) accepted = false;
        if (answer == 1) {
            DialogForm form;
            auto label = [&form](const std::string& text, int r, int c) {
                form.add(screen::get_of(startup::label_field(text, r, c)));
            };
            // Centres a text in a 30-column half: a 10-character text gets 10 leading blanks.
            auto centred = [](const std::string& text) {
                const size_t left = (30 - std::min<size_t>(30, text.size())) / 2;
                return std::string(left, ' ') + text;
            };
            label(centred("W ciężar rachunku"), 0, 7);
            label(centred("Na dobro rachunku"), 0, 38);
            // The other party's name lines (and bank lines) come from the client list.
            auto& our_bank = e.ours ? payer_bank : payee_bank;
            const Value bank_lookup = block_of([&our_bank](Args) {
                if (const auto chosen = choose_bank_account()) {
                    const auto name = LONG2SHORT(chosen->at(0), 30, 2),
                               account = LONG2SHORT(chosen->at(1), 30, 2);
                    *our_bank[0] = Value(name[0]);
                    *our_bank[1] = Value(name[1]);
                    *our_bank[2] = Value(account[0]);
                    *our_bank[3] = Value(account[1]);
                }
                return Value();
            });
            auto& their_name = e.ours ? payee_name : payer_name;
            auto& their_bank = e.ours ? payee_bank : payer_bank;
            // Without lookups the block is NIL, so the name rows get no lookup.
            const Value client_lookup = !e.lookups ? Value() : block_of([&their_name, &their_bank](Args) {
                if (const auto client = choose_client()) {
                    for (size_t i = 0; i < 4; ++i) *their_name[i] = Value(client->name[i]);
                    for (size_t i = 0; i < 4; ++i) *their_bank[i] = Value(client->bank[i]);
                }
                return Value();
            });
            // Rows 5 and 6 are the address lines, which get no client lookup.
            const int rows = e.address ? 6 : 4;
            for (int i = 0; i < rows; ++i) {
                const size_t n = static_cast<size_t>(i);
                const Value lookup = i < 4 ? client_lookup : Value();
                form.entry(1 + i, 0, i < 4 ? "Nazwa: " : "Adres: ", payer_name[n], "", {}, {},
                           e.ours ? Value() : lookup);
                form.entry(1 + i, 38, "", payee_name[n], "", {}, {}, e.ours ? lookup : Value());
            }
            const int bank_row = 1 + rows;
            for (int i = 0; i < 4; ++i) {
                const size_t n = static_cast<size_t>(i);
                const std::string prompt =
                    i < 2 ? (e.ours ? "Bank: >" : "Bank:  ") : (e.ours ? "Konto:>" : "Konto: ");
                form.entry(bank_row + i, 0, prompt, payer_bank[n], "", e.ours ? "PPNASZBANK" : "", {},
                           e.ours ? bank_lookup : Value());
                form.entry(bank_row + i, 38, "", payee_bank[n], "", {}, {}, e.ours ? Value() : bank_lookup);
            }
            int r = bank_row + 4;
            form.entry(r, 0, "Data: ", date, "");
            std::vector<GetRef> word_fields;
            // The validator refuses an amount that rounds to 0 or less, then rewrites the word
            // lines and redisplays them. word_fields is filled only after this entry is built; the
            // capture by reference lets the validator see the filled list.
            form.entry(r, 38, "Kwota złotych: ", amount, e.picture, {}, [&](const GetRef& g) {
                const double value = assets::field_value(g->self()).num_or(0);
                if (!(startup::XROUND(value, 2) > 0))
                    return assets::refuse("Kwota przelewu musi być większa od zera.");
                const std::vector<std::string> w = words_of(value, word_rows);
                for (size_t i = 0; i < words.size(); ++i)
                    *words[i] = Value(i < w.size() ? w[i] : std::string());
                for (const GetRef& f : word_fields) f->display();
                return true;
            });
            ++r;
            if (e.words)
                for (size_t i = 0; i < words.size(); ++i)
                    word_fields.push_back(
                        shown(form, r++, i == 0 ? 0 : 9, i == 0 ? "Słownie: " : "", words[i]));
            // A foreign amount is shown only when split data is off, formatted with the order's
            // picture.
            if (!e.split_data && row.foreign_amount != 0 && !trimmed(row.foreign_currency).empty())
                shown(form, r++, 0, "W walucie: ",
                      held_value(Value(trimmed(TRANSFDEC(row.foreign_amount, e.picture, false)) + " " +
                                       trimmed(row.foreign_currency))));
            // Reads the checkbox's held value on each call, so the conditions below follow the box
            // as it changes.
            const auto is_split = [split_on] { return split_on->logical_or(false); };
            if (kind == Kind::Document) {
                form.check(r, 0, "Podzielona płatność: ", split_on);
                const bool no_number = trimmed(row.invoice).empty();
                GetRef number = form.entry(r, 38, "Nr faktury:", invoice, "@S25", {}, required(is_split));
                // The invoice number can be entered only when split is on and the row brought no
                // invoice number.
                number->pre_block =
                    block_of([is_split, no_number](Args) { return Value(is_split() && no_number); });
                ++r;
                // With split on, the VAT amount must be nonzero; the VAT and NIP fields can be
                // entered only while split is on.
                GetRef v =
                    form.entry(r, 0, "Kwota VAT: ", vat_amount, e.picture, {}, [is_split](const GetRef& g) {
                        return !is_split() || assets::field_value(g->self()).num_or(0) != 0;
                    });
                GetRef t = form.entry(r, 38, "NIP: ", nip, "", {}, required(is_split));
                for (const GetRef& g : {v, t})
                    g->pre_block = block_of([is_split](Args) { return Value(is_split()); });
                ++r;
            } else if (kind == Kind::Tax) {
                // For a tax transfer, all three tax fields must be filled.
                const auto always = [] { return true; };
                form.entry(r, 0, "Identyfikator:", tax_id, "", {}, required(always));
                form.entry(r, 38, "Okres: ", tax_period, "", {}, required(always));
                ++r;
                form.entry(r++, 0, "Symbol płatności:", tax_symbol, "", {}, required(always));
            } else if (kind == Kind::Any) {
                form.check(r++, 0, "Podzielona płatność: ", split_on);
                // The bank message is required only while split is on.
                form.entry(r++, 0, "Treść komunikatu bankowego: ", message, "@S40", {}, required(is_split));
            }
            // A third line of words takes the blank row above the buttons.
            if (!e.words || word_rows.count < 3) ++r;
            form.add(screen::BUTTONNEW(Value("Treść przelewu"), block_of([&title](Args) {
                                           edit_title(title);
                                           return Value();
                                       }),
                                       {}, r, 0));
            form.buttons(r, 30, 45);
            // Only an accepted form counts as a change; a cancelled one returns false and leaves
            // the caller's values as they were.
            accepted = form.run("Przelew");
            changed = accepted;
        }
    }
    auto text_lines = [](const std::vector<DialogForm::Held>& held) {
        std::vector<std::string> out;
        for (const auto& h : held) out.push_back(h->text_or());
        return out;
    };
    if (changed) {
        e.payer_name = text_lines(payer_name);
        e.payee_name = text_lines(payee_name);
        e.payer_bank = text_lines(payer_bank);
        e.payee_bank = text_lines(payee_bank);
        e.title = text_lines(title);
        e.amount = amount->num_or(0);
        e.date = date->date_or();
        // The message is taken only for an Any transfer, the one kind whose form shows it.
        if (kind == Kind::Any) e.message = trimmed(message->text_or());
        split = split_on->logical_or(false);
    }
    // The row again from the form's values, whether or not the form was shown.
    TransferForm f;
    // The lists are sized to the 6, 4 and 8 lines that ARRTOPRZ reads, whether or not the form was
    // shown.
    f.payer_name = sized(e.payer_name, 6);
    f.payer_bank = sized(e.payer_bank, 4);
    f.payee_name = sized(e.payee_name, 6);
    f.payee_bank = sized(e.payee_bank, 4);
    f.amount = e.amount;
    f.title = sized(e.title, 8);
    f.date = e.date;
    f.carried12 = row.carried12;
    // Without a change, the VAT is the one chosen before the form, with the document's VAT taking
    // precedence.
    f.vat = changed ? vat_amount->num_or(0) : vat;
    f.nip = trimmed(changed ? nip->text_or() : row.nip);
    f.invoice = trimmed(changed ? invoice->text_or() : row.invoice);
    // The tax fields reach the row only for a tax transfer; other kinds leave them empty.
    if (kind == Kind::Tax) {
        f.tax_id = trimmed(changed ? tax_id->text_or() : row.tax_id);
        f.tax_period = trimmed(changed ? tax_period->text_or() : row.tax_period);
        f.tax_symbol = trimmed(changed ? tax_symbol->text_or() : row.tax_symbol);
    }
    f.message = kind == Kind::Any ? e.message : std::string();
    // Without split data the row is never split, whatever the setting or the checkbox said.
    f.split = e.split_data && split;
    TransferRow rebuilt = ARRTOPRZ(f);
    // ARRTOPRZ does not carry these fields, so they are copied from the row as it came in.
    rebuilt.foreign_amount = row.foreign_amount;
    rebuilt.foreign_currency = row.foreign_currency;
    rebuilt.carried19 = row.carried19;
    rebuilt.document_vat = row.document_vat;
    // A tax transfer's bank message gets 71 columns; all other kinds get 53.
    rebuilt.message_width = kind == Kind::Tax ? 71 : 53;
    row = rebuilt;
    return accepted;
}

namespace {

// A value that is not an array gives no lines.
std::vector<std::string> lines_in(const Value& v) {
    std::vector<std::string> out;
    if (v.is_array())
        for (const Value& l : *v.array()) out.push_back(l.text_or());
    return out;
}

// Writes lines back into the caller's array (arrays are shared).
void lines_back(const Value& target, const std::vector<std::string>& lines) {
    if (!target.is_array()) return;
    // Slots are written 1-based, and only as far as both the array and the lines reach; the array
    // is never grown.
    for (size_t i = 0; i < lines.size() && i < target.size(); ++i) target.at(i + 1) = Value(lines[i]);
}

}  // namespace

void register_transfer_editor_functions() {
    // PPMODIFY(lOurs, aPayerName, aPayerBank, aPayeeName, aPayeeBank, @nAmount, @aTitle, @dDate, lLookups,
    // lAsk, lAddress, lWords, cPicture, @aRow, lSplitData, @cMessage)
    registry().add("PPMODIFY", [](Args a) {
        // Omitted logical arguments default to true, except split data, which defaults to false.
        // Without a text picture, the TransferEdit default picture stays.
        TransferEdit e;
        e.ours = arg(a, 0).logical_or(true);
        e.payer_name = lines_in(arg(a, 1));
        e.payer_bank = lines_in(arg(a, 2));
        e.payee_name = lines_in(arg(a, 3));
        e.payee_bank = lines_in(arg(a, 4));
        e.amount = arg(a, 5).num_or(0);
        e.title = lines_in(arg(a, 6));
        e.date = arg(a, 7).date_or();
        e.lookups = arg(a, 8).logical_or(true);
        e.ask = arg(a, 9).logical_or(true);
        e.address = arg(a, 10).logical_or(true);
        e.words = arg(a, 11).logical_or(true);
        if (arg(a, 12).is_text()) e.picture = arg(a, 12).text();
        e.row = TransferRow::from_value(arg(a, 13));
        e.split_data = arg(a, 14).logical_or(false);
        e.message = arg(a, 15).text_or();
        const bool accepted = PPMODIFY(e);
        lines_back(arg(a, 1), e.payer_name);
        lines_back(arg(a, 2), e.payer_bank);
        lines_back(arg(a, 3), e.payee_name);
        lines_back(arg(a, 4), e.payee_bank);
        // The amount, title, date, row and message slots are written back only when the caller
        // passed that many arguments. The title is replaced by a new array rather than written
        // into.
        if (a.size() > 5) a[5] = Value::number(e.amount, 2);
        if (a.size() > 6) {
            Value title = Value::make_array();
            for (const std::string& l : e.title) title.push(Value(l));
            a[6] = title;
        }
        if (a.size() > 7) a[7] = Value(e.date);
        if (a.size() > 13) a[13] = e.row.to_value();
        if (a.size() > 15) a[15] = Value(e.message);
        return Value(accepted);
    });
}

}  // namespace vk::bank
