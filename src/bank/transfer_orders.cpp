/*
 * Builds, exports and prints transfer order rows. ARRTOPRZ turns the form's line lists into a row
 * and, for split-payment or tax transfers, composes the bank message with FRMMSGMPP. PRZEKSPORT
 * hands rows, grouped by payer account, to the writer of the payer bank's standard. Printing runs
 * from PRZZAPIS through PRZDRUK to PRZDRUKINT: PRZZAPIS sorts so the rows of one serial order
 * stand together, PRZDRUK picks a form file or the drawn order, and PRZDRUKINT prints each order.
 * In serial mode each order is a summary row followed by an attachment listing the group.
 */
#include "bank/transfer_orders.h"

#include <algorithm>
#include <filesystem>

#include "bank/amount_words.h"
#include "bank/bank_export.h"
#include "bank/bank_standards.h"
#include "bank/cash_desks.h"
#include "bank/internal/table_in_use.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "platform/vars/variables.h"
#include "printing/control_codes.h"
#include "printing/destination.h"
#include "printing/form_printer.h"
#include "printing/paged_report.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "tables/data_sets.h"

namespace vk::bank {

namespace {

using text::rtrimmed;
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
// Trimmed, with every run of blanks reduced to one.
std::string squeezed(std::string_view s) {
    std::string out;
    for (const char c : text::alltrim(s))
        if (c != ' ' || out.empty() || out.back() != ' ') out.push_back(c);
    return out;
}
std::string line_of(const std::vector<std::string>& lines, size_t i) {
    return i < lines.size() ? lines[i] : std::string();
}
// Joins the lines from index from up to, but not including, to. Lines past the end count as empty,
// so (lines, 2, 4) on a three-line list gives just the third line.
std::string joined_range(const std::vector<std::string>& lines, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) out += line_of(lines, i);
    return out;
}

// The payer account cut to 6 characters picks the bank standard in PRZEKSPORT.
std::string bank_number(const TransferRow& row) {
    return cut(row.payer_account, 6);
}

// Rows grouped by a key, consecutive rows of one key together.
template <class Key>
std::vector<TransferRows> grouped(const TransferRows& rows, Key key) {
    std::vector<TransferRows> groups;
    for (const TransferRow& r : rows) {
        // Only neighbouring rows share a group: keys A, B, A give three groups, which is why
        // PRZZAPIS sorts by the serial key before printing.
        if (groups.empty() || key(groups.back().front()) != key(r)) groups.emplace_back();
        groups.back().push_back(r);
    }
    return groups;
}
// The same concatenation that PRZZAPIS sorts by when given no sort block, so sorted rows of one
// serial order end up adjacent.
std::string serial_key(const TransferRow& r) {
    return r.payer_bank + r.payer_account + r.payee_bank;
}

}  // namespace

std::string FRMMSGMPP(int mode, double vat, std::string_view nip, std::string_view invoice,
                      std::string_view id, std::string_view period, std::string_view symbol,
                      std::string_view text) {
    // Mode 1 composes the split-payment message: vat 23, nip "123", invoice "F/1" and text "x"
    // give "/VAT/23.00/IDC/123/INV/F/1/TXT/x". Mode 3 composes the tax message, and any other mode
    // gives an empty text.
    if (mode == 1)
        return "/VAT/" + trimmed(text::transform(Value::number(vat, 2), "9999999999.99")) + "/IDC/" +
               cut(trimmed(nip), 14) + "/INV/" + cut(trimmed(invoice), 35) + "/TXT/" + std::string(text);
    if (mode == 3)
        return "/TI/" + cut(trimmed(id), 14) + "/OKR/" + cut(trimmed(period), 7) + "/SFP/" + cut(trimmed(symbol), 6) +
               "/TXT/" + std::string(text);
    return {};
}

std::vector<std::string> FRMMPP(double vat, std::string_view nip, std::string_view invoice,
                                std::string_view text, std::string& message) {
    // The whole message goes to message, and its 53-column lines go to the result.
    const std::string number = trimmed(invoice);
    // An invoice number too long for its place continues in front of the text.
    std::string rest = number.size() > 35 ? number.substr(35) + std::string(text) : std::string(text);
    // The text is cut to 33 characters and the message is split into lines of 53: a 120-character
    // message gives lines of 53, 53 and 14.
    message = FRMMSGMPP(1, vat, nip, number, {}, {}, {}, cut(rest, 33));
    std::vector<std::string> lines;
    for (size_t at = 0; at < message.size(); at += 53) lines.push_back(message.substr(at, 53));
    return lines;
}

TransferRow ARRTOPRZ(const TransferForm& f) {
    TransferRow r;
    r.payer_bank = joined_range(f.payer_bank, 0, 2);
    r.payer_name = joined_range(f.payer_name, 0, 4);
    r.payer_address = joined_range(f.payer_name, 4, 6);
    r.payer_account = joined_range(f.payer_bank, 2, 4);
    r.payee_bank = joined_range(f.payee_bank, 0, 2);
    r.payee_name = joined_range(f.payee_name, 0, 4);
    r.payee_address = joined_range(f.payee_name, 4, 6);
    r.payee_account = joined_range(f.payee_bank, 2, 4);
    r.amount = f.amount;
    // Each of the eight title lines is right-trimmed and followed by one blank, so the title
    // always ends in a blank.
    for (size_t i = 0; i < 8; ++i) r.title += rtrimmed(line_of(f.title, i)) + " ";
    r.date = f.date;
    r.carried12 = f.carried12;
    r.vat = f.vat;
    r.invoice = f.invoice;
    r.nip = f.nip;
    r.tax_id = f.tax_id;
    r.tax_period = f.tax_period;
    r.tax_symbol = f.tax_symbol;
    // A given bank message is used as it is and marks the row split. A tax symbol gives the tax
    // message without setting split here; otherwise the VAT message is built from the trimmed
    // title.
    if (f.split) {
        const std::string title = trimmed(r.title);
        if (!trimmed(f.message).empty()) {
            r.bank_message = f.message;
            r.split = true;
        } else if (!trimmed(f.tax_symbol).empty()) {
            r.bank_message = FRMMSGMPP(3, 0, {}, {}, f.tax_id, f.tax_period, f.tax_symbol, title);
        } else {
            r.bank_message = FRMMSGMPP(1, f.vat, f.nip, f.invoice, {}, {}, {}, title);
            // Split payment needs the invoice, the counterparty's tax number and the VAT amount.
            r.split = !trimmed(f.invoice).empty() && !trimmed(f.nip).empty() && f.vat != 0;
        }
    }
    return r;
}

std::vector<std::string> LONG2SHORT(std::string_view text, int width, int lines) {
    std::vector<std::string> out;
    for (int i = 0; i < lines; ++i) {
        // Line i takes the text from i × width, padded to the width; a negative width counts as 0.
        // Three lines of 30 from a 45-character text start at 0, 30 and 60, and the last one is
        // only blanks.
        const size_t at = static_cast<size_t>(i) * static_cast<size_t>(std::max(width, 0));
        out.push_back(padr(at < text.size() ? text.substr(at) : std::string_view{},
                           static_cast<size_t>(std::max(width, 0))));
    }
    return out;
}

std::string TRANSFDEC(double value, std::string_view picture, bool comma) {
    std::string out = text::transform(Value::number(value, 2), picture);
    // Example: picture "999,999.99" and 1234.5 give "  1,234.50". With comma set, the commas
    // become dots and the picture's decimal-point position becomes a comma, giving "  1.234,50".
    if (!comma) return out;
    std::replace(out.begin(), out.end(), ',', '.');
    const size_t point = picture.find('.');
    if (point != std::string_view::npos && point < out.size()) out[point] = ',';
    return out;
}

bool ISNECHAR(const Value& x) {
    return x.is_text() && !text::alltrim(x.text()).empty();
}

TransferRows PREPSERIAL(const TransferRows& group, const Value& serial) {
    // An empty group gives no rows. The summary copies the first row, sums and rounds the amounts,
    // puts the count in place of the payee name, and takes its title from slot 4 (1-based) of
    // serial.
    if (group.empty()) return {};
    TransferRow summary = group.front();
    summary.amount = 0;
    for (const TransferRow& r : group) summary.amount += r.amount;
    summary.amount = startup::XROUND(summary.amount, 2);
    summary.payee_name = "Liczba przelewów: " + text::str(static_cast<double>(group.size()), 4, 0);
    summary.payee_address.clear();
    summary.payee_account = cut(summary.payee_account, 8) + "    Według listy w załączniku";
    const Value title = serial.is_array() && serial.size() >= 4 ? serial.at(4) : Value();
    summary.title = title.is_text() ? title.text() : std::string();
    TransferRows out{summary};
    // The summary comes first, followed by every row of the group.
    out.insert(out.end(), group.begin(), group.end());
    return out;
}

bool ALLOWKAMOD(std::string_view desk, std::string& message) {
    message.clear();
    // An empty desk needs no check and is allowed.
    if (text::alltrim(desk).empty()) return true;
    TableInUse desks(kDeskTable, "KA", "OHP");
    if (!desks.ok() ||
        (!dbf::seek(Value("B" + std::string(desk))) && !dbf::seek(Value("K" + std::string(desk))))) {
        message = "Brak kasy w kartotece";
        return false;
    }
    // The desks table keeps no list of a desk's users: the administrator and rights level 3 may choose.
    if (startup::USER_STR() != " 0" && !startup::USER_RIGHT(3)) {
        message = "Brak uprawnień do kasy";
        return false;
    }
    // A record without a usable AKTYWNY value counts as active.
    if (!dbf::get("AKTYWNY").logical_or(true)) {
        message = "Nieaktywna kasa lub rachunek bankowy";
        return false;
    }
    return true;
}

int PRZEKSPORT(TransferRows rows, int mode, const Value& serial) {
    // Every text field is trimmed and its runs of blanks squeezed before export.
    for (TransferRow& r : rows)
        for (std::string* s :
             {&r.payer_bank, &r.payer_name, &r.payer_address, &r.payer_account, &r.payee_bank, &r.payee_name,
              &r.payee_address, &r.payee_account, &r.title, &r.invoice, &r.nip, &r.foreign_currency,
              &r.tax_id, &r.tax_period, &r.tax_symbol, &r.bank_message})
            *s = squeezed(*s);
    // Mode 1 groups neighbouring rows by payer bank and account; any other mode sends all rows as
    // one group.
    const std::vector<TransferRows> groups =
        mode == 1 ? grouped(rows, [](const TransferRow& r) { return r.payer_bank + r.payer_account; })
                  : std::vector<TransferRows>{rows};
    int written = 0;
    for (const TransferRows& group : groups) {
        if (group.empty()) continue;
        const BankStandard* standard = standard_of_bank(bank_number(group.front()));
        // A group whose bank has no standard, or whose writer is not registered, is skipped and
        // adds nothing to the count.
        if (!standard || !registry().exists(standard->writer)) continue;
        // The form generator's writer also takes the mode and the serial order.
        std::vector<Value> args = standard->has(kFormExport)
                                      ? std::vector<Value>{rows_to_value(group), Value(0), Value(mode), serial}
                                      : std::vector<Value>{rows_to_value(group), Value(0)};
        registry().call(standard->writer, Args(args));
        // The count is read back from the second argument, which is passed in as 0.
        written += int_of(args[1]);
    }
    startup::alert("Zakończono eksport przelewów.;Poprawnie przepisano " + text::str(written, 5, 0) +
                   " przelewów.");
    return written;
}

// ---- Printing

FormName form_name(const std::string& text) {
    FormName n;
    n.full = squeezed(text);
    // Up to 53 characters stay on the first line. A longer name breaks at the last blank at or
    // before position 53, and that blank is dropped: a blank at position 50 gives a first line of
    // 50 characters and the rest from position 51, cut to 53. With no blank, the break falls at
    // 53.
    if (n.full.size() <= 53) {
        n.first = n.full;
        return n;
    }
    const size_t blank = n.full.rfind(' ', 53);
    const size_t split = blank == std::string::npos ? 53 : blank;
    n.first = n.full.substr(0, split);
    const size_t from = blank == std::string::npos ? split : split + 1;
    n.rest = cut(std::string_view(n.full).substr(from), 53);
    return n;
}

namespace {

// A copy is 63 framed columns plus 2 blanks.
constexpr int kCopyWidth = 65;

// Copies side by side on the printable width: four, two, or one.
int copies_across(int printable_width) {
    // Example: a printable width of 132 takes two copies across, and 260 or more takes four.
    return printable_width >= 4 * kCopyWidth ? 4 : printable_width >= 2 * kCopyWidth ? 2 : 1;
}

// One copy of an order, 63 columns framed, padded to the copy's width.
std::vector<std::string> order_copy(const TransferRow& row, const TransferPrint& o, char letter) {
    // The four copies of one order come from the same row and options, so they have the same
    // number of lines, which order_lines relies on when joining them.
    const std::string bar = "│";
    auto two = [&](const std::string& left, const std::string& right) {
        return bar + padr(left, 30) + bar + padr(right, 30) + bar;
    };
    auto one = [&](const std::string& text) { return bar + padr(text, 61) + bar; };
    auto rule = [](const char* l, const char* mid, const char* r) {
        return std::string(l) + repeat("─", 30) + mid + repeat("─", 30) + r;
    };
    std::vector<std::string> lines;
    lines.push_back(rule("┌", "─", "┐"));
    lines.push_back(bar + "         P O L E C E N I E    P R Z E L E W U            [" +
                    std::string(1, letter) + "] " + bar);
    lines.push_back(rule("├", "┬", "┤"));
    lines.push_back(two("     W ciężar rachunku", "     Na dobro rachunku"));
    lines.push_back(rule("├", "┼", "┤"));
    auto pairs = [&](const std::string& left, const std::string& right, int n) {
        const auto l = LONG2SHORT(left, 30, n), r = LONG2SHORT(right, 30, n);
        for (int i = 0; i < n; ++i)
            lines.push_back(two(l[static_cast<size_t>(i)], r[static_cast<size_t>(i)]));
    };
    pairs(row.payer_name, row.payee_name, 4);
    if (o.address) pairs(row.payer_address, row.payee_address, 2);
    lines.push_back(rule("├", "┼", "┤"));
    pairs(row.payer_bank, row.payee_bank, 2);
    pairs(row.payer_account, row.payee_account, 2);
    lines.push_back(rule("├", "┴", "┤"));
    lines.push_back(bar + std::string(31, ' ') +
                    padr("Kwota: " + TRANSFDEC(row.amount, o.picture, o.comma), 30) + bar);
    if (o.words) {
        // Two lines, and as many more as the words of a large amount take to stand whole.
        const std::optional<std::string> words = row.amount > 0 ? slownie(row.amount) : std::nullopt;
        // An amount of 0 or less leaves the word lines without text.
        for (const std::string& l : words_in_lines(words ? "Słownie złotych: " + *words : "", 61, 2))
            lines.push_back(one(l));
    }
    lines.push_back(bar + repeat("─", 61) + bar);
    lines.push_back(one("Data: " + text::dtoc(row.date)));
    const std::string title = rtrimmed(row.title);
    // The first 122 characters of the title fill two full lines. The rest runs on in six lines of
    // 41 beside the six-line stamp, with 41 + 1 + 19 making the 61 columns.
    for (const std::string& l : LONG2SHORT(title, 61, 2)) lines.push_back(one(l));
    const char* const stamp[] = {"┌─────────────────┐", "│                 │", "│   miejsce na    │",
                                 "│   stempel       │", "│                 │", "└─────────────────┘"};
    const auto rest =
        LONG2SHORT(title.size() > 122 ? std::string_view(title).substr(122) : std::string_view{}, 41, 6);
    for (size_t i = 0; i < 6; ++i) lines.push_back(bar + rest[i] + " " + stamp[i] + bar);
    lines.push_back("└" + repeat("─", 61) + "┘");
    for (std::string& l : lines) l += "  ";  // the copy's width
    return lines;
}

}  // namespace

std::vector<std::string> order_lines(const TransferRow& row, const TransferPrint& options,
                                     int printable_width) {
    const int across = copies_across(printable_width);
    std::vector<std::vector<std::string>> copies;
    for (const char letter : {'A', 'B', 'C', 'D'}) copies.push_back(order_copy(row, options, letter));
    std::vector<std::string> out;
    // Copies are joined in groups of across: with 2, copies A and B stand side by side, then C and
    // D; with 1, all four stand one below another.
    for (size_t first = 0; first < copies.size(); first += static_cast<size_t>(across))
        for (size_t line = 0; line < copies[first].size(); ++line) {
            std::string text;
            for (size_t c = first; c < first + static_cast<size_t>(across); ++c) text += copies[c][line];
            out.push_back(rtrimmed(text));
        }
    return out;
}

std::vector<std::string> attachment_lines(const TransferRows& group, const Value& serial) {
    // These are the default columns. A serial array with widths in slot 1 and headings in slot 2
    // replaces them, and its slot 3 supplies a line block.
    std::vector<int> widths{4, 35, 20, 35, 17};
    std::vector<std::string> headings{"Lp", "Nazwisko i imię", "Nr rachunku", "Tytuł", "Kwota"};
    Value callback;
    if (serial.is_array() && serial.size() >= 3 && serial.at(1).is_array() && serial.at(2).is_array()) {
        widths.clear();
        headings.clear();
        for (const Value& w : *serial.at(1).array()) widths.push_back(int_of(w));
        for (const Value& h : *serial.at(2).array()) headings.push_back(h.text_or());
        callback = serial.at(3);
    }
    // Without a block, the rows are listed in the built-in columns, with the number and amount
    // right-aligned.
    const bool own = callback.is_nil();
    auto cells_line = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (size_t i = 0; i < widths.size(); ++i) {
            const std::string cell = i < cells.size() ? cells[i] : std::string();
            const size_t w = static_cast<size_t>(std::max(widths[i], 0));
            // The number and the amount of the columns of our own stand at the right.
            line += (own && (i == 0 || i == 4) ? padl(cell, w) : padr(cell, w)) + " ";
        }
        return rtrimmed(line);
    };
    // The width counts one blank after each column except the last, so the defaults give 111 + 5 −
    // 1 = 115.
    int width = -1;
    for (const int w : widths) width += w + 1;
    std::vector<std::string> lines{
        "Załącznik do przelewu", trimmed(group.empty() ? "" : group.front().payee_bank), "",
        cells_line(headings), std::string(static_cast<size_t>(std::max(width, 0)), '-')};
    double total = 0;
    const std::string picture = "99,999,999,999.99";
    for (size_t i = 0; i < group.size(); ++i) {
        const TransferRow& r = group[i];
        total += r.amount;
        if (own) {
            lines.push_back(
                cells_line({text::str(static_cast<double>(i + 1), 4, 0), squeezed(r.payee_name),
                            trimmed(r.payee_account), squeezed(r.title), TRANSFDEC(r.amount, picture, false)}));
            continue;
        }
        // The block gets the row and its 1-based number. An array result is laid out in the
        // columns; any other result is taken as the whole line.
        std::vector<Value> args{r.to_value(), Value(static_cast<double>(i + 1))};
        const Value line = expr::eval_block(callback, Args(args));
        if (line.is_array()) {
            std::vector<std::string> cells;
            for (const Value& c : *line.array())
                cells.push_back(c.is_text() ? c.text() : text::transform(c, ""));
            lines.push_back(cells_line(cells));
        } else {
            lines.push_back(line.text_or());
        }
    }
    lines.push_back(std::string(static_cast<size_t>(std::max(width, 0)), '='));
    const std::string sum = trimmed(TRANSFDEC(startup::XROUND(total, 2), picture, false));
    // The total is padded so that the line ends at the table's width, or is just long enough to
    // fit the sum.
    lines.push_back("Razem:" +
                    padl(sum, static_cast<size_t>(std::max(width - 6, static_cast<int>(sum.size())))));
    return lines;
}

namespace {

// Prints blocks of lines as one report with no title block, a block kept on one page where it fits.
void print_blocks(const std::string& name, const std::vector<std::vector<std::string>>& blocks) {
    Value items = Value::make_array();
    // Each block is one report item numbered from 1, and the add block prints block i's lines for
    // item i.
    for (size_t i = 1; i <= blocks.size(); ++i) items.push(Value(static_cast<double>(i)));
    const Value add = block_of([blocks](Args a) {
        const printing::PagedReportRef report = printing::paged_report_of(arg(a, 0));
        const size_t i = static_cast<size_t>(arg(a, 1).num_or(0));
        if (report && i >= 1 && i <= blocks.size())
            for (const std::string& l : blocks[i - 1]) report->ADDLINE(Value(l));
        return Value();
    });
    const printing::PagedReportRef report = printing::NPRINTNEW(add);
    report->NAME = name;
    report->ISHEAD = 0;
    report->AREXECUTE(items);
}

// The form's variables of one order, set in the caller's frame.
void set_form_variables(const TransferRow& row, const TransferPrint& o) {
    // Names with addresses are joined and broken by form_name; the title is cut into two plain
    // 53-character pieces.
    const FormName payee = form_name(row.payee_name + " " + row.payee_address);
    const FormName payer = form_name(row.payer_name + " " + row.payer_address);
    const FormName title = form_name(row.title);
    std::string payer_rest = payer.rest, title_first = cut(title.full, 53),
                title_rest =
                    cut(std::string_view(title.full).substr(std::min<size_t>(53, title.full.size())), 53);
    // For a split row with VAT and NIP, the payer's second name line and both title lines are
    // replaced by the split-payment message lines.
    if (row.split && row.vat != 0 && !trimmed(row.nip).empty()) {
        std::string message;
        const std::vector<std::string> lines =
            FRMMPP(row.vat, row.nip, row.invoice, trimmed(row.title), message);
        payer_rest = line_of(lines, 0);
        title_first = line_of(lines, 1);
        title_rest = line_of(lines, 2);
    }
    Variables& v = vars();
    // The variables are private to the caller's frame, so PRZDRUKINT opens a frame before this
    // call and the variables vanish after the order.
    v.declare_private("NAZWAOFULL", Value(payee.full));
    v.declare_private("NAZWAO", Value(payee.first));
    v.declare_private("NAZWAOCD", Value(payee.rest));
    v.declare_private("RACHO", Value(row.payee_account));
    v.declare_private("RACHZ", Value(row.payer_account));
    v.declare_private("NAZWAZFULL", Value(payer.full));
    v.declare_private("NAZWAZ", Value(payer.first));
    v.declare_private("NAZWAZCD", Value(payer_rest));
    v.declare_private("KWOTA", Value(TRANSFDEC(row.amount, o.picture, o.comma)));
    v.declare_private("TYTULEMFULL", Value(title.full));
    v.declare_private("TYTULEM", Value(title_first));
    v.declare_private("TYTULEMCD", Value(title_rest));
    v.declare_private("DATAPRZ", Value(row.date));
}

constexpr const char* kOrderForms = "{prz*.dbf";

std::string forms_directory() {
    return tables::SETDRVRPATH("ZR_FZA");
}

bool has_order_forms(const std::string& directory) {
    std::error_code ec;
    const std::filesystem::path host = os::to_host(directory);
    // A directory that cannot be read ends the loop at once, so no form is found.
    for (const auto& entry : std::filesystem::directory_iterator(host, ec)) {
        if (text::wildcard_match(kOrderForms, os::program_name(entry.path().filename().string())))
            return true;
    }
    return false;
}

}  // namespace

int PRZDRUKINT(const TransferRows& rows, const TransferPrint& options, const std::string& form) {
    // Mode 1 groups neighbouring rows with one serial key; otherwise each row is its own group.
    const std::vector<TransferRows> groups = options.mode == 1 ? grouped(rows, serial_key) : [&] {
        std::vector<TransferRows> each;
        for (const TransferRow& r : rows) each.push_back({r});
        return each;
    }();
    int printed = 0;
    for (const TransferRows& group : groups) {
        // In serial mode the printed order is the group's summary row.
        const TransferRow order =
            options.mode == 1 ? PREPSERIAL(group, options.serial).front() : group.front();
        if (form.empty()) {
            const int width = printing::PRNWIDMAX();
            const std::vector<std::string> lines = order_lines(order, options, width);
            // Each row of copies kept together on a page.
            std::vector<std::vector<std::string>> blocks;
            // Makes one block per row of copies: with 2 across the lines split into two halves,
            // with 1 across into four parts, and with 4 across into a single block.
            const size_t height = lines.size() / static_cast<size_t>(4 / copies_across(width));
            for (size_t at = 0; at < lines.size(); at += height)
                blocks.emplace_back(lines.begin() + static_cast<long>(at),
                                    lines.begin() + static_cast<long>(std::min(lines.size(), at + height)));
            print_blocks("Przelew", blocks);
        } else {
            // The frame limits the order's form variables to this one order.
            Variables::Frame frame;
            set_form_variables(order, options);
            const Value filled = printing::GETDEFHEADER(form);
            std::vector<std::string> lines;
            if (filled.is_array())
                for (const Value& l : *filled.array()) lines.push_back(l.text_or());
            print_blocks("Przelew", {lines});
        }
        ++printed;
        // Each serial order is followed at once by its attachment.
        if (options.mode == 1) PRZDRUKZAL(group, options.serial);
    }
    return printed;
}

void PRZDRUKZAL(const TransferRows& group, const Value& serial) {
    std::vector<std::vector<std::string>> blocks;
    for (const std::string& l : attachment_lines(group, serial)) blocks.push_back({l});
    print_blocks("Załącznik do przelewu", blocks);
}

int PRZDRUK(const TransferRows& rows, const TransferPrint& options, bool preview) {
    const std::string directory = forms_directory();
    // Without a form file the order is drawn; a form is named with its directory.
    std::string form =
        has_order_forms(directory) ? printing::READFORM(directory, kOrderForms) : std::string();
    if (!form.empty()) form = directory + form;
    int printed = 0;
    const Value print = block_of([&](Args) {
        printed = PRZDRUKINT(rows, options, form);
        return Value(static_cast<double>(printed));
    });
    // printed holds the count from the last run of the block, or 0 if the block did not run.
    printing::CALLPRINT(print, preview);
    return printed;
}

void PRZZAPIS(TransferRows rows, const TransferPrint& options, const Value& sort) {
    if (rows.size() > 1) {
        if (sort.is_block()) {
            // A sort block is called as a less-than on the two rows' values. Without one, the rows
            // are ordered by the serial key, so serial groups come out whole.
            std::stable_sort(rows.begin(), rows.end(), [&sort](const TransferRow& a, const TransferRow& b) {
                std::vector<Value> args{a.to_value(), b.to_value()};
                return expr::eval_block(sort, Args(args)).logical_or(false);
            });
        } else {
            std::stable_sort(rows.begin(), rows.end(), [](const TransferRow& a, const TransferRow& b) {
                return a.payer_bank + a.payer_account + a.payee_bank <
                       b.payer_bank + b.payer_account + b.payee_bank;
            });
        }
    }
    // CZYM_DRUK prints and CZYM_PRZEG previews. Both live in this frame while WYDRUK runs, and
    // each holds its own copy of the sorted rows.
    Variables::Frame frame;
    auto way = [rows, options](bool preview) {
        return block_of([rows, options, preview](Args) {
            return Value(static_cast<double>(PRZDRUK(rows, options, preview)));
        });
    };
    vars().declare_private("CZYM_DRUK", way(false));
    vars().declare_private("CZYM_PRZEG", way(true));
    // Export is offered only when ISCONVER accepts the rows; otherwise NIL is passed.
    const Value exporter = ISCONVER(rows) ? block_of([rows, options](Args) {
        return Value(static_cast<double>(PRZEKSPORT(rows, options.mode, options.serial)));
    })
                                          : Value();
    printing::WYDRUK(exporter);
}

Value PRZODCZYT() {
    return Value::make_array();
}

namespace {

std::vector<std::string> array_texts(const Value& v, size_t n) {
    std::vector<std::string> out;
    // Array slots are 1-based, and missing slots give empty lines, so the list always has n
    // entries.
    for (size_t i = 1; i <= n; ++i)
        out.push_back(v.is_array() && v.size() >= i ? v.at(i).text_or() : std::string());
    return out;
}

TransferPrint print_options(Args a, size_t first) {
    TransferPrint o;
    // The six options are read from consecutive arguments starting at first; a picture that is not
    // text keeps the default.
    o.mode = int_of(arg(a, first));
    if (arg(a, first + 1).is_text()) o.picture = arg(a, first + 1).text();
    o.words = arg(a, first + 2).logical_or(true);
    o.comma = arg(a, first + 3).logical_or(false);
    o.address = arg(a, first + 4).logical_or(true);
    o.serial = arg(a, first + 5);
    return o;
}

}  // namespace

void register_transfer_order_functions() {
    register_function("FRMMSGMPP", &FRMMSGMPP);
    register_function(
        "FRMMPP", +[](double vat, std::string nip, std::string invoice, std::string text, Value& message) {
            // The message argument is passed by reference and receives the whole message.
            std::string whole;
            std::vector<std::string> lines = FRMMPP(vat, nip, invoice, text, whole);
            message = Value(whole);
            return lines;
        });
    registry().add("ARRTOPRZ", [](Args a) {
        TransferForm f;
        f.payer_name = array_texts(arg(a, 0), 6);
        f.payer_bank = array_texts(arg(a, 1), 4);
        f.payee_name = array_texts(arg(a, 2), 6);
        f.payee_bank = array_texts(arg(a, 3), 4);
        f.amount = arg(a, 4).num_or(0);
        f.title = array_texts(arg(a, 5), 8);
        f.date = arg(a, 6).date_or();
        f.carried12 = arg(a, 7);
        f.vat = arg(a, 8).num_or(0);
        f.nip = arg(a, 9).text_or();
        f.invoice = arg(a, 10).text_or();
        f.tax_id = arg(a, 11).text_or();
        f.tax_period = arg(a, 12).text_or();
        f.tax_symbol = arg(a, 13).text_or();
        f.message = arg(a, 14).text_or();
        f.split = arg(a, 15).logical_or(false);
        return ARRTOPRZ(f).to_value();
    });
    register_function("LONG2SHORT", &LONG2SHORT);
    register_function("TRANSFDEC", &TRANSFDEC);
    register_function("ISNECHAR", &ISNECHAR);
    register_function(
        "PREPSERIAL",
        +[](TransferRows rows, Value serial) { return rows_to_value(PREPSERIAL(rows, serial)); });
    register_function(
        "ALLOWKAMOD", +[](std::string desk, Value& message) {
            std::string why;
            const bool allowed = ALLOWKAMOD(desk, why);
            message = Value(why);
            return allowed;
        });
    registry().add("PRZEKSPORT", [](Args a) {
        return Value(
            static_cast<double>(PRZEKSPORT(rows_from_value(arg(a, 0)), int_of(arg(a, 1)), arg(a, 2))));
    });
    registry().add("PRZDRUK", [](Args a) {
        // PRZDRUK takes the rows and six option arguments; PRZDRUKINT and PRZZAPIS add a form name
        // or a sort block as the eighth argument.
        return Value(static_cast<double>(PRZDRUK(rows_from_value(arg(a, 0)), print_options(a, 1))));
    });
    registry().add("PRZDRUKINT", [](Args a) {
        return Value(static_cast<double>(
            PRZDRUKINT(rows_from_value(arg(a, 0)), print_options(a, 1), arg(a, 7).text_or())));
    });
    registry().add("PRZDRUKZAL", [](Args a) {
        PRZDRUKZAL(rows_from_value(arg(a, 0)), arg(a, 1));
        return Value();
    });
    registry().add("PRZZAPIS", [](Args a) {
        PRZZAPIS(rows_from_value(arg(a, 0)), print_options(a, 1), arg(a, 7));
        return Value();
    });
    register_function("PRZODCZYT", &PRZODCZYT);
}

}  // namespace vk::bank
