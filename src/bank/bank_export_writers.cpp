// The layouts of the export formats.
#include <algorithm>
#include <functional>
#include <map>

#include "bank/bank_export.h"
#include "bank/transfer_orders.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "printing/exports.h"
#include "startup/windows.h"

namespace vk::bank {

namespace {

using Layout = std::function<void(const BankStandard&, const TransferRows&, ExportFile&)>;

std::string upper(std::string_view s) {
    return text::upper(s);
}

std::string no_blanks(std::string_view s) {
    return BEZ(s, " ");
}

std::string ymd(Date d, std::string_view format) {
    return text::dtoc(d, format);
}

// The separator stands only between parts: {"a","b"} with "|" gives "a|b", and no parts give "".
std::string joined(const std::vector<std::string>& parts, std::string_view with) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(with) : std::string()) + parts[i];
    return out;
}

// Exactly n lines: the wrapped text and empty lines after it.
std::vector<std::string> lines_of(std::string_view text, size_t width, size_t n) {
    // The text is trimmed first so that leading blanks do not form a line of their own.
    std::vector<std::string> out = wrap_words(trimmed(text), width, n);
    // Padding with empty lines lets callers index all n lines without a size check. wrap_words
    // never returns more than n.
    out.resize(n);
    return out;
}

// Runs of blanks separate the words, and no word is empty: " ab  c " gives {"ab", "c"}.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t from = text.find_first_not_of(' ', at);
        if (from == std::string_view::npos) break;
        const size_t to = std::min(text.find(' ', from), text.size());
        out.emplace_back(text.substr(from, to - from));
        at = to;
    }
    return out;
}

// The address as {its words but the last two, the last two}; one word stands first.
std::pair<std::string, std::string> address_parts(std::string_view address) {
    const std::vector<std::string> w = words(address);
    // Empty text gives two empty parts, and a single word stands alone in the first.
    if (w.size() <= 1) return {w.empty() ? "" : w[0], ""};
    // "ul. Długa 5 00-950 Warszawa" gives "ul. Długa 5" and "00-950 Warszawa"; two words leave the
    // first part empty.
    const std::vector<std::string> front(w.begin(), w.end() - 2);
    return {joined(front, " "), w[w.size() - 2] + " " + w.back()};
}

// ---- The clearing record

// A text of a quoted field whose parts stand between "|": without either.
std::string unquoted_part(std::string_view text) {
    return BEZ(text, "\"|");
}

// Name lines 1 and 2 of the name wrapped at `width`, each with "|", then the address parts.
std::string clearing_party(std::string_view name, std::string_view address, size_t width) {
    // The name always yields two lines, the second empty when it fits in one.
    const auto n = lines_of(unquoted_part(name), width, 2);
    const auto [first, last] = address_parts(unquoted_part(address));
    // The four parts are joined with "|" and upper-cased; a one-line name gives "NAME||STREET
    // 5|00-950 TOWN".
    return upper(n[0] + "|" + n[1] + "|" + first + "|" + last);
}

// The split payment's bank message: "/VAT/" amount "/IDC/" tax number "/INV/" invoice "/TXT/" title.
std::string split_message(const TransferRow& r, bool decimal_comma, size_t title_chars) {
    // The VAT amount has two decimals and is trimmed, so 23 gives "23.00", or "23,00" with the
    // decimal comma.
    std::string vat = trimmed(text::str(r.vat, 13, 2));
    if (decimal_comma)
        for (char& c : vat)
            if (c == '.') c = ',';
    const std::string title = unquoted_part(r.title);
    // Only the first `title_chars` bytes of the cleaned title are kept, then upper-cased.
    return "/VAT/" + vat + "/IDC/" + unquoted_part(r.nip) + "/INV/" + unquoted_part(trimmed(r.invoice)) +
           "/TXT/" + upper(title.substr(0, std::min(title_chars, title.size())));
}

bool is_split(const TransferRow& r) {
    // A row counts as a split payment only when both flags are set.
    return r.full && r.split;
}

void clearing_record(const BankStandard& s, const TransferRows& rows, ExportFile& f) {
    f.extension = s.extension.empty() ? "PLI" : std::string(s.extension);
    f.append = true;
    // No Polish letters takes precedence over Windows-1250; with neither flag the line goes out as
    // built, code page 0.
    const int cp = s.has(kNoPolish) ? 4 : s.has(kWindows1250) ? 1 : 0;
    const std::string pl = s.has(kPlPrefix) ? "PL" : "";
    for (const TransferRow& r : rows) {
        std::string country;
        const std::string payer = no_blanks(r.payer_account), payee = no_blanks(r.payee_account);
        // A split payment carries its bank message instead of the title, with a decimal comma and
        // 33 title characters. Other titles become four lines of 35 joined with "|", empty lines
        // included.
        const std::string title = is_split(r) ? split_message(r, true, 33)
                                              : upper(joined(lines_of(unquoted_part(r.title), 35, 4), "|"));
        // The fields are: code 110, date, amount in grosze, payer bank number, 0, payer account
        // from its `account_from` character (1-based), payee account cut to 34, both parties, 0,
        // payee bank number, title, two empty texts, then "53" for a split payment or "51".
        const std::string line =
            "110," + ymd(r.date, "yyyymmdd") + "," + std::to_string(grosze(r.amount)) + "," +
            DZIELKONTO(payer, country)[0] + ",0,\"" + pl +
            payer.substr(std::min(payer.size(), size_t(s.account_from - 1))) + "\",\"" + pl + payee.substr(0, 34) +
            "\",\"" + clearing_party(r.payer_name, r.payer_address, 35) + "\",\"" +
            clearing_party(r.payee_name, r.payee_address, 30) + "\",0," + DZIELKONTO(payee, country)[0] + ",\"" +
            title + "\",\"\",\"\",\"" + (is_split(r) ? "53" : "51") + "\"";
        // Each transfer is one line in the chosen code page.
        f.transfers.push_back({{line, cp}});
    }
}

// ---- The fixed-width record

// The account's parts split at "-": the first three left-padded with "0" to 8, 8 and 7, and the fourth
// (13): of a payer account its third part again when there is a third "-", of a payee account the text
// between its third and a fourth "-"; 13 zeros otherwise.
struct ZorbaAccount {
    // The padded texts go into the record; the numbers feed its check fields.
    std::string p1, p2, p3, p4;
    long long n1 = 0, n2 = 0, n3 = 0, n4 = 0;
};
// Example: "1020-1234-5678" gives "00001020", "00001234", "0005678" and 13 zeros.
ZorbaAccount zorba_account(std::string_view account, bool payer) {
    std::vector<std::string> parts;
    std::string a = trimmed(account);
    // The account splits at every "-", keeping empty parts: "12--5" gives {"12", "", "5"}.
    for (size_t at = 0;;) {
        const size_t dash = a.find('-', at);
        parts.push_back(a.substr(at, dash == std::string::npos ? std::string::npos : dash - at));
        if (dash == std::string::npos) break;
        at = dash + 1;
    }
    ZorbaAccount z;
    const auto part = [&](size_t i) { return i < parts.size() ? trimmed(parts[i]) : std::string(); };
    // padl keeps the first characters of a longer part instead of failing.
    z.p1 = padl(part(0), 8, '0');
    z.p2 = padl(part(1), 8, '0');
    z.p3 = padl(part(2), 7, '0');
    std::string fourth(13, '0');
    if (payer && parts.size() >= 4) fourth = padl(part(2), 13, '0');
    if (!payer && parts.size() >= 5) fourth = padl(part(3), 13, '0');
    z.p4 = fourth;
    const auto num = [](const std::string& s) { return static_cast<long long>(text::val(s)); };
    z.n1 = num(z.p1), z.n2 = num(z.p2), z.n3 = num(z.p3), z.n4 = num(z.p4);
    return z;
}

void zorba(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "001";
    // The first row's payer account stands in the header and at the start of every line.
    const ZorbaAccount payer = zorba_account(rows.front().payer_account, true);
    long long total = 0;
    for (const TransferRow& r : rows) total += grosze(r.amount);
    // The account runs 8 + 8 + 6 + 7 + 13 + 3 = 45 characters.
    const std::string account = payer.p1 + payer.p2 + "000000" + payer.p3 + payer.p4 + "000";
    // The header's check field is the total plus the payer's first three parts. 1250 grosze with
    // parts 1020, 1234 and 5678 gives 9182, written in 15 digits.
    f.header.push_back({account + std::string(210, ' ') + std::string(52, '0') + std::string(140, ' ') +
                        std::string(23, '0') + zeros(total, 13) + std::string(25, '0') +
                        zeros(total + payer.n1 + payer.n2 + payer.n3, 15)});
    for (const TransferRow& r : rows) {
        const ZorbaAccount payee = zorba_account(r.payee_account, false);
        const long long g = grosze(r.amount);
        // A transfer's check field adds all four payer parts, the fourth included, to the
        // transfer's own grosze.
        f.transfers.push_back(
            {{account + padr(trimmed(r.payer_name), 70) + padr(trimmed(r.payer_address), 70) + padr(trimmed(r.title), 70) +
              payee.p1 + payee.p2 + "000000" + payee.p3 + payee.p4 + "0000000000" + padr(r.payee_name, 70) +
              padr(r.payee_address, 70) + std::string(23, '0') + zeros(g, 13) + std::string(9, '0') +
              ymd(r.date, "yyyymmdd") + "00000000" + zeros(g + payer.n2 + payer.n1 + payer.n3 + payer.n4, 15)}});
    }
}

// ---- Blank-separated quoted fields

// The text cut into pieces of `width` (at most `n`, blank pieces left out).
std::vector<std::string> pieces(std::string_view text, size_t width, size_t n) {
    std::vector<std::string> out;
    const std::string t = trimmed(text);
    // Each piece is a hard cut of `width`: "abc def" at 3 gives "abc", "de", "f". A piece of
    // blanks only is skipped and does not count toward n.
    for (size_t at = 0; at < t.size() && out.size() < n; at += width) {
        const std::string p = trimmed(t.substr(at, width));
        if (!p.empty()) out.push_back(p);
    }
    return out;
}

std::string both(std::string_view first, std::string_view second) {
    // The outer trim removes the joining blank when a part is empty: both("", "x") gives "x".
    return trimmed(trimmed(first) + " " + trimmed(second));
}

std::string amount_text(double amount, int width = 19) {
    // The amount has two decimals within `width` and is trimmed: 1250.5 gives "1250.50".
    return trimmed(text::str(amount, width, 2));
}

void videotel(const BankStandard& s, const TransferRows& rows, ExportFile& f) {
    f.extension = "imp";
    f.append = true;
    const bool plain = s.has(kNoPolish);
    // Without Polish letters the lines go out in code page 4, else in Windows-1250 (1).
    const int cp = plain ? 4 : 1;
    // The transfer's texts lose their quotation marks and "-" without Polish letters, else the marks double;
    // the texts lose "?", of which "???" joins the lines of a field.
    const auto clean = [plain](std::string_view v) { return plain ? BEZ(v, "\"-") : USZY2(v); };
    const auto unjoined = [](std::string_view v) { return BEZ(v, "?"); };
    // Name and address are joined and wrapped to at most three lines of 34, and each line is
    // cleaned after wrapping.
    const auto name_lines = [&](std::string_view name, std::string_view address) {
        std::vector<std::string> out;
        for (const std::string& l : wrap_words(both(unjoined(name), unjoined(address)), 34, 3))
            out.push_back(clean(l));
        return out;
    };
    for (const TransferRow& r : rows) {
        const std::vector<std::string> payee = name_lines(r.payee_name, r.payee_address);
        const std::vector<std::string> payer = name_lines(r.payer_name, r.payer_address);
        // A split payment's message keeps the decimal point here.
        const std::string title = is_split(r) ? split_message(r, false, 33) : r.title;
        std::vector<std::string> fields{
            clean(trimmed(cut(unjoined(r.payee_bank), 35))),
            joined(payee, "???"),
            clean(trimmed(r.payee_account.substr(0, std::min<size_t>(35, r.payee_account.size())))),
            s.transfer_code.empty() ? "75" : std::string(s.transfer_code),
            amount_text(r.amount),
            clean(trimmed(unjoined(r.payer_bank))),
            joined(payer, "???"),
            clean(trimmed(r.payer_account)),
            clean(joined(pieces(unjoined(title), 35, 4), "???")),
            "PLN"};
        // The extended record repeats the three payee lines one to a field, empty when fewer. An
        // empty field and a code that marks a split payment follow.
        if (s.has(kExtendedRecord)) {
            for (size_t i = 0; i < 3; ++i) fields.push_back(i < payee.size() ? payee[i] : "");
            fields.push_back("");
            fields.push_back(is_split(r) ? "VAT53" : "ZivIZED");
        } else {
            fields.push_back(payee.empty() ? "" : payee[0]);
            fields.push_back(payee.size() > 1 ? joined({payee.begin() + 1, payee.end()}, "???") : "");
            fields.push_back("N");
            fields.push_back("TQ-KORA");
        }
        std::string line;
        // Every field is quoted, with one blank between fields.
        for (const std::string& v : fields) line += (line.empty() ? "\"" : " \"") + v + "\"";
        f.transfers.push_back({{line, cp}});
    }
}

// ---- The Minibank records: "," fields, texts between "|", a control sum last

// A text never holds the "|" that ends it; the control sum is of the texts as written.
std::string minibank_line(std::vector<Value> fields) {
    for (Value& v : fields)
        if (v.is_text()) v = Value(BEZ(v.text(), "|"));
    std::string line;
    // Numbers keep the decimals they were made with (12.5 made with 2 gives "12.50"); texts stand
    // between "|".
    for (const Value& v : fields)
        line += (line.empty() ? "" : ",") + (v.is_number() ? text::format_fixed(v.num(), v.number_info().decimals)
                                                            : "|" + v.text_or() + "|");
    // `fields` is a by-value copy, so removing "|" above does not touch the caller's vector. The
    // sum is written as a whole number.
    return line + "," + text::format_fixed(CKONTMI(fields), 0);
}

// Exactly n parts, the missing ones empty and any extra dropped: "1020-12-345" with 5 gives
// {"1020", "12", "345", "", ""}.
std::vector<std::string> dash_parts(std::string_view account, size_t n) {
    std::vector<std::string> out;
    std::string a = trimmed(account);
    for (size_t at = 0; out.size() < n;) {
        const size_t dash = a.find('-', at);
        out.push_back(at <= a.size() ? a.substr(at, dash == std::string::npos ? std::string::npos : dash - at) : "");
        // After the last part `at` moves past the end, so every further part is empty.
        at = dash == std::string::npos ? a.size() + 1 : dash + 1;
    }
    return out;
}

void minibank(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "unl";
    // The widths of an account's five parts.
    static constexpr size_t widths[] = {10, 12, 12, 12, 12};
    int number = 0;
    for (const TransferRow& r : rows) {
        // Each record has type 1 and the transfer's number, counting from 1.
        std::vector<Value> fields{Value(1), Value(++number)};
        // The payer account's five parts come first, then the payee's, each cut to its width and
        // trimmed.
        for (const std::string* account : {&r.payer_account, &r.payee_account}) {
            const auto parts = dash_parts(*account, 5);
            for (size_t i = 0; i < 5; ++i) fields.emplace_back(trimmed(parts[i].substr(0, std::min(widths[i], parts[i].size()))));
        }
        // The title and the payee name are cut to 140 characters after trimming.
        fields.emplace_back(trimmed(r.title).substr(0, std::min<size_t>(140, trimmed(r.title).size())));
        // The amount is a number with two decimals, so it goes out as "12.50" without "|".
        fields.push_back(Value::number(r.amount, 2));
        fields.emplace_back("PLN");
        fields.emplace_back(trimmed(r.payee_name).substr(0, std::min<size_t>(140, trimmed(r.payee_name).size())));
        f.transfers.push_back({{minibank_line(fields)}});
    }
}

void minibank_iban(const BankStandard& s, const TransferRows& rows, ExportFile& f) {
    const bool uni = s.has(kIbanRecord);
    // The IBAN record file takes "uni", the other "unl".
    f.extension = uni ? "uni" : "unl";
    // Texts in Windows-1250, without the "|" that ends them.
    const auto t = [](std::string_view v) {
        Value added;
        return Value(startup::CPXCHANGE(BEZ(v, "|"), 2, 1, added));
    };
    int number = 0;
    for (const TransferRow& r : rows) {
        std::string country;
        // national_account removes blanks, "-" and a leading "PL", so DZIELKONTO counts its
        // positions from the check digits.
        const std::string payer_account = national_account(r.payer_account),
                          payee_account = national_account(r.payee_account);
        const auto payer = DZIELKONTO(payer_account, country), payee = DZIELKONTO(payee_account, country);
        const std::string title = trimmed(r.title);
        std::vector<Value> fields{Value(1), Value(++number)};
        if (uni) {
            // The IBAN record holds, in order: payer bank, payer IBAN, payee bank, payee IBAN,
            // payee name, title, amount, currency and name with address. Three empty texts follow,
            // then "1" for a title holding "płace za m-c " or "2", the date, and an empty text.
            fields.insert(fields.end(),
                          {t(payer[0]), t("PL" + payer_account), t(payee[0]), t("PL" + payee_account),
                           t(trimmed(r.payee_name)), t(title), Value::number(r.amount, 2), t("PLN"),
                           t(both(r.payee_name, r.payee_address)), t(""), t(""), t(""),
                           t(title.find("płace za m-c ") != std::string::npos ? "1" : "2"),
                           t(ymd(r.date, "yyyy/mm/dd")), t("")});
        } else {
            // Otherwise each account gives its bank number, "PL" with its check digits, the next
            // two parts and an empty text, payer first.
            for (const auto* p : {&payer, &payee})
                fields.insert(fields.end(), {t((*p)[0]), t("PL" + (*p)[1]), t((*p)[2]), t((*p)[3]), t("")});
            fields.insert(fields.end(), {t(title), Value::number(r.amount, 2), t("PLN"), t(trimmed(r.payee_name))});
        }
        f.transfers.push_back({{minibank_line(fields)}});
    }
}

// ---- "|" fields after the line "Zlecenia|IBM_LATIN2"

void defcom(const BankStandard&, const TransferRows& rows, ExportFile& f, bool solo) {
    f.extension = "txt";
    f.header.push_back({"Zlecenia|IBM_LATIN2"});
    // A four-digit year is written when the date format holds "yyyy" in either case.
    const bool century = text::lower(text::date_settings().format).find("yyyy") != std::string::npos;
    // The separator never stands in a text.
    const auto t = [](std::string_view v) { return BEZ(v, "|"); };
    for (const TransferRow& r : rows) {
        // There are always two title lines, the second empty for a short title.
        const auto title = lines_of(t(r.title), 35, 2);
        // SOLOCORP writes an empty title line as one blank.
        const auto line_or_blank = [solo](const std::string& l) { return solo && l.empty() ? " " : l; };
        std::string line = ymd(r.date, century ? "mm/dd/yyyy" : "mm/dd/yy") + "|" + amount_text(r.amount) +
                           "|" + t(trimmed(r.payer_account)) + "|" + t(trimmed(r.payee_account)) + "|" +
                           line_or_blank(title[0]) + "|" + line_or_blank(title[1]);
        // SOLOCORP appends fixed trailing fields.
        if (solo) line += "|KRA|PLN|E| | ";
        f.transfers.push_back({{line}});
    }
}

// ---- Fixed-width and separated records of single banks

// The account's parts between "-" (a fourth part may also end at "/"); empty beyond the last.
std::vector<std::string> hyphen_parts(std::string_view account, bool slash_ends_fourth = false) {
    std::vector<std::string> out;
    const std::string a = trimmed(account);
    size_t at = 0;
    // Because of `<=`, a trailing "-" gives a final empty part.
    while (at <= a.size()) {
        size_t end = a.find('-', at);
        // This applies only to the fourth part: a "/" before the next "-" ends it. When neither is
        // found, both finds give npos and the minimum stays npos.
        if (slash_ends_fourth && out.size() == 3) end = std::min(end, a.find('/', at));
        out.push_back(a.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    // There are at least six parts, so callers read [0] to [5] without a check:
    // "1020-1234-5678-90/1" with slashes gives {"1020", "1234", "5678", "90", "1", ""}.
    out.resize(std::max<size_t>(out.size(), 6));
    return out;
}

// Złoty and grosze as "13 digits,2 digits".
std::string amount_comma(double amount, size_t whole_digits) {
    const long long g = grosze(amount);
    // 1250.5 with 13 digits gives "0000000001250,50".
    return zeros(g / 100, whole_digits) + "," + zeros(g % 100, 2);
}

std::string decimal_comma(double amount) {
    // 1250.5 gives "1250,50".
    std::string a = amount_text(amount);
    for (char& c : a)
        if (c == '.') c = ',';
    return a;
}

void novum(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "imp";
    // The first row's payer account stands in every line, whole and by its parts.
    const std::string first_payer = trimmed(rows.front().payer_account);
    const std::vector<std::string> p = hyphen_parts(first_payer, true);
    for (const TransferRow& r : rows) {
        std::string title;
        // The title's lines from LONG2SHORT are concatenated with nothing between them.
        for (const std::string& l : LONG2SHORT(trimmed(r.title), 35, 4)) title += l;
        // Positions are fixed: the amount in 19 characters with two decimals, the fields padded to
        // 34 and 35, the title, the payer's parts 3, 4, 2 and 5, and the payee's first part in 8.
        f.transfers.push_back(
            {{text::str(r.amount, 19, 2) + padr(first_payer, 34) + padr(trimmed(r.payee_account), 34) +
              padr(trimmed(r.payer_name), 35) + padr(trimmed(r.payer_address), 35) + padr(trimmed(r.payee_name), 35) +
              padr(trimmed(r.payee_address), 35) + title + padr(p[2], 6) + padr(p[3], 15) + padr(p[1], 6) +
              padr(p[4], 5) + std::string(13, ' ') + padr(hyphen_parts(r.payee_account)[0], 8) +
              std::string(8, ' ') + "PLN" + std::string(67, ' ') + padr(trimmed(r.payee_bank), 30) +
              std::string(18, ' ') + "FF9 0"}});
    }
    // One byte goes after the last line, written without conversion or line end.
    f.end_bytes = "\x1A";
}

// The account as its two lines of 30 trimmed and joined.
std::string two_lines(std::string_view account) {
    // A first line "1020-1234" padded to 30, followed by "-5678", gives "1020-1234-5678".
    return trimmed(cut(account, 30)) + trimmed(account.size() > 30 ? account.substr(30) : std::string_view{});
}

void bgz_list(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "txt";
    // The first part of the first payer account, padded or cut to 8 with zeros, starts every line
    // and the trailer.
    const std::string payer_bank = padl(hyphen_parts(rows.front().payer_account)[0], 8, '0');
    long long total = 0;
    for (const TransferRow& r : rows) {
        // For the payee, "1-1020-1234-5678" gives "1020" between the first two dashes and
        // "1234-5678" after them. Without dashes both are empty.
        const std::string payee = two_lines(r.payee_account);
        const size_t first = payee.find('-');
        const size_t second = first == std::string::npos ? std::string::npos : payee.find('-', first + 1);
        const std::string part2 = first == std::string::npos ? "" : payee.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        const std::string rest = second == std::string::npos ? "" : payee.substr(second + 1);
        total += grosze(r.amount);
        // Amounts are written in grosze as plain integers.
        f.transfers.push_back({{payer_bank + "," + padl(part2, 8, '0') + ",\"" + rest + "\",\"1\",111,\"" +
                                ymd(r.date, "yyyy/mm/dd") + "\"," + std::to_string(grosze(r.amount))}});
    }
    const std::string payer = trimmed(rows.front().payer_account);
    const size_t dash = payer.find('-');
    // The trailer holds the number of transfers, the payer account after its first "-", the last
    // row's date and the negated total: 4500 grosze in all ends with ",-4500".
    f.trailer.push_back({payer_bank + "," + std::to_string(rows.size()) + ",\"" +
                         (dash == std::string::npos ? payer : payer.substr(dash + 1)) + "\",\"1\",111,\"" +
                         ymd(rows.back().date, "yyyy/mm/dd") + "\",-" + std::to_string(total)});
}

void pkobp_list(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "txt";
    const std::string payer_bank = padl(hyphen_parts(rows.front().payer_account)[0], 8, '0');
    long long total = 0;
    for (const TransferRow& r : rows) {
        const std::vector<std::string> p = hyphen_parts(r.payee_account);
        // The fourth part ends at a fourth "-"; without one it is empty.
        const std::string fourth = std::count(r.payee_account.begin(), r.payee_account.end(), '-') >= 4 ? p[3] : "";
        total += grosze(r.amount);
        // Each line is 8 + 12 + 5 + 12 + 19 = 56 characters.
        f.transfers.push_back({{payer_bank + padl(p[1], 12, '0') + padl(p[2], 5, '0') + padl(fourth, 12, '0') +
                                zeros(grosze(r.amount), 19)}});
    }
    // The trailer has the same width: 8 + 17 + 12 + 19.
    f.trailer.push_back(
        {payer_bank + std::string(17, '0') + zeros(static_cast<long long>(rows.size()), 12) + zeros(total, 19)});
}

void termit(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "TXT";
    // Offered as the file name instead of default_export_name().
    f.default_name = "ZLECIMP";
    std::string country;
    // The first row's payer account, without blanks, stands in every line.
    const std::string payer = no_blanks(rows.front().payer_account);
    for (const TransferRow& r : rows) {
        const std::string payee = no_blanks(r.payee_account);
        const auto title = LONG2SHORT(trimmed(r.title), 54, 2);
        // The bank numbers are the DZIELKONTO parts [0]. The amount is "000", then 13 whole
        // digits, a comma and the grosze. The line goes out in Windows-1250.
        f.transfers.push_back({{padr(DZIELKONTO(payer, country)[0], 8) + padr(payer, 34) +
                                    padr(DZIELKONTO(payee, country)[0], 8) + padr(payee, 34) +
                                    padr(trimmed(r.payee_name), 54) + padr(trimmed(r.payee_address), 54) + title[0] +
                                    title[1] + "000" + amount_comma(r.amount, 13) + "E" + std::string(16, ' '),
                                1}});
    }
}

void kb24(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "CSV";
    // Texts are trimmed and lose ";", so no text splits a record.
    const auto t = [](std::string_view v) { return BEZ(trimmed(v), ";"); };
    // Each record holds title, amount, currency, payee name and account, in Windows-1250.
    for (const TransferRow& r : rows)
        f.transfers.push_back({{t(r.title) + ";" + amount_text(r.amount) + ";PLN;" + t(r.payee_name) + ";" +
                                    t(r.payee_account),
                                1}});
}

void integrum(const BankStandard& s, const TransferRows& rows, ExportFile& f) {
    f.extension = "CSV";
    const bool plain = s.has(kNoPolish);
    // kNoQuotes removes quotation marks from each text.
    const auto t = [&](std::string_view v) { return s.has(kNoQuotes) ? BEZ(v, "\"") : std::string(v); };
    for (const TransferRow& r : rows) {
        // The separator never stands in a text: the name also loses "&", the address "-".
        const std::string name = t(cut(BEZ(trimmed(r.payee_name), "&;"), 35));
        // The address gives three lines of 35, empty ones included.
        const auto address = lines_of(BEZ(r.payee_address, "-;"), 35, 3);
        // The name stands twice. Without Polish letters the line goes out in code page 4, else as
        // built.
        f.transfers.push_back({{name + ";" + t(cut(BEZ(trimmed(r.payee_account), ";"), 35)) + ";" + name + ";" +
                                    t(address[0]) + ";" + t(address[1]) + ";" + t(address[2]) + ";" +
                                    t(cut(BEZ(trimmed(r.title), ";"), 140)) + ";" + amount_text(r.amount),
                                plain ? 4 : 0}});
    }
}

std::string xml_text(std::string_view v) {
    std::string out;
    // Only characters XML allows; NUL padding read as blanks goes with them.
    const std::string allowed = printing::xml_allowed(v);
    // Escaping goes character by character, so an "&" of the text never doubles an entity: "A&B
    // <x>" gives "A&amp;B &lt;x&gt;".
    for (char c : text::rtrim(allowed)) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

void deutsche(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "xml";
    // The declared encoding matches code page 5, ISO-8859-2, in which every line of this file is
    // written.
    f.header = {{"<?xml version=\"1.0\" encoding=\"iso-8859-2\"?>", 5}, {"<PRZELEWY>", 5}};
    std::string country;
    for (const TransferRow& r : rows) {
        const auto e = [](const char* tag, std::string_view v) {
            return ExportLine{"<" + std::string(tag) + ">" + xml_text(v) + "</" + tag + ">", 5};
        };
        // Ten lines per transfer. BANK is the payee's bank number; DZIELKONTO removes the blanks
        // itself.
        f.transfers.push_back({{"<PRZELEW>", 5},
                               e("REFERENCJE", ""),
                               e("RACH_OBC", trimmed(r.payer_account)),
                               e("BANK", DZIELKONTO(r.payee_account, country)[0]),
                               e("RACHUNEK", trimmed(r.payee_account)),
                               e("DATA", ymd(r.date, "yyyy-mm-dd")),
                               e("NAZWA", trimmed(r.payee_name)),
                               e("KWOTA", amount_text(r.amount)),
                               e("TRESC", trimmed(r.title)),
                               {"</PRZELEW>", 5}});
    }
    f.trailer = {{"</PRZELEWY>", 5}};
}

void goniec(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "txt";
    // Fixed positions: 21 blanks, name and address in 70 each, bank in 140, account in 34, amount
    // in 15 with two decimals, "PLN", date, title in 140, 198 blanks, payer account, "PZ" and 325
    // blanks, all in Windows-1250.
    for (const TransferRow& r : rows)
        f.transfers.push_back({{std::string(21, ' ') + padr(trimmed(r.payee_name), 70) + padr(trimmed(r.payee_address), 70) +
                                    padr(trimmed(r.payee_bank), 140) + padr(trimmed(r.payee_account), 34) +
                                    text::str(r.amount, 15, 2) + "PLN" + ymd(r.date, "yy.mm.dd") +
                                    padr(trimmed(r.title), 140) + std::string(198, ' ') +
                                    padr(trimmed(r.payer_account), 34) + "PZ" + std::string(325, ' '),
                                1}});
}

void wbk_payroll(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "TXT";
    // The header goes out in code page 6 and the records in Windows-1250; each ExportLine carries
    // its own code page.
    f.header.push_back({"4120414|1", 6});
    // The separator never stands in a text.
    const auto t = [](std::string_view v, size_t n) { return cut(trimmed(BEZ(v, "|")), n); };
    // Accounts lose blanks and "|", the amount has a decimal comma, and each line ends with "|".
    for (const TransferRow& r : rows)
        f.transfers.push_back(
            {{"1|" + BEZ(no_blanks(r.payer_account), "|") + "|" + BEZ(no_blanks(r.payee_account), "|") + "|" +
                  t(r.payee_name, 80) + "|" + t(r.payee_address, 60) + "|" + decimal_comma(r.amount) + "|1|" +
                  t(r.title, 140) + "|" + ymd(r.date, "dd-mm-yyyy") + "|",
              1}});
}

// ---- A comma record with its texts quoted

// The last two words of the text (all of a shorter one).
std::string last_two_words(std::string_view text) {
    const std::vector<std::string> w = words(text);
    // min(2, size) keeps all of a shorter text and gives "" for none: "ul. Długa 5 00-950
    // Warszawa" gives "00-950 Warszawa".
    return joined({w.end() - static_cast<long>(std::min<size_t>(2, w.size())), w.end()}, " ");
}

// The code of the client the open client table stands on; empty when the table is not open.
std::string open_client_code() {
    const int area = dbf::area_of("KL");
    if (area <= 0) return {};
    dbf::AreaScope in(area);
    // The result is also empty when the table stands past its end or has no KLIENT field.
    if (dbf::eof() || dbf::field_pos("KLIENT") == 0) return {};
    return trimmed(dbf::get("KLIENT").text_or());
}

void netbank(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "txt";
    // A text loses its commas, is cut, and stands in quotation marks with its own marks doubled.
    const auto quoted = [](std::string_view v, size_t n = std::string::npos) {
        // n defaults to npos, which keeps the whole text.
        return "\"" + USZY2(cut(KASPRZEC(trimmed(v)), n)) + "\"";
    };
    std::string country;
    for (const TransferRow& r : rows) {
        // The kind of payment: a settlement with the client the client table stands on, or a salary.
        std::string kind = ",,\"\"";
        // Any other title gives two empty numbers and an empty quoted text. An empty title, or one
        // holding "zapłaty za", gives 593, 43 and the client code.
        if (trimmed(r.title).empty() || r.title.find("zapłaty za") != std::string::npos) {
            kind = "593,43," + quoted(open_client_code());
        } else if (r.title.find("płace za m-c ") != std::string::npos) {
            // A title holding "płace za m-c " gives 559, 60 and the first word of the payee name.
            const std::vector<std::string> w = words(r.payee_name);
            kind = "559,60," + quoted(w.empty() ? "" : w[0]);
        }
        // The title's four lines of 30, each a quoted field.
        const std::string title = "\"" + TYTNETB(joined(lines_of(KASPRZEC(r.title), 30, 4), ",")) + "\"";
        // The payee's bank number comes from DZIELKONTO, and the payee name is cut to 35.
        f.transfers.push_back({{quoted(no_blanks(r.payer_account)) + "," + quoted(no_blanks(r.payee_account)) + "," +
                                    amount_text(r.amount) + ",111," + ymd(r.date, "yyyymmdd") + ",1,1," + kind +
                                    "," + title + "," + quoted(last_two_words(r.payee_address)) + ",\"\",\"\"," +
                                    DZIELKONTO(r.payee_account, country)[0] + ",111,0,1,0," +
                                    quoted(r.payee_name, 35) + ",1",
                                1}});
    }
}

// ---- Tagged lines of a foreign payment

// The value the caller carries in a row, as text.
std::string carried_text(const Value& v) {
    if (v.is_text()) return trimmed(v.text());
    // Numbers keep their decimals; any other kind gives "".
    if (v.is_number()) return text::format_fixed(v.num(), v.number_info().decimals);
    if (v.is_date()) return text::dtoc(v.date());
    return {};
}

// The tag and the name's and the address's lines of 35 (four at most), the further lines untagged.
void party_lines(std::vector<ExportLine>& out, const std::string& tag, std::string_view name,
                 std::string_view address) {
    std::vector<std::string> lines = wrap_words(trimmed(name), 35, 4);
    for (const std::string& l : wrap_words(trimmed(address), 35, 4)) lines.push_back(l);
    // Cut to four lines and raised to one, so the tag line is written even with no name or
    // address. One name line and two address lines give ":50:NAME" and then the two address lines.
    lines.resize(std::clamp<size_t>(lines.size(), 1, 4));
    for (size_t i = 0; i < lines.size(); ++i) out.push_back({(i ? "" : tag) + lines[i], 4});
}

void bgz_foreign(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "PLA";
    std::string country;
    const TransferRow& first = rows.front();
    double total = 0;
    // The header total sums the foreign amounts as doubles and is written with a decimal comma.
    for (const TransferRow& r : rows) total += r.foreign_amount;
    f.header = {{":01:", 4},
                {":02:" + decimal_comma(total), 4},
                {":03:" + std::to_string(rows.size()), 4},
                {":04:" + DZIELKONTO(first.payer_account, country)[0], 4}};
    party_lines(f.header, ":05:", first.payer_name, first.payer_address);
    // ":07:" is the last header line and name_line points at it, so write_export completes it with
    // the file's name: ":07:A.PLA".
    f.header.push_back({":07:", 4});
    f.name_line = static_cast<int>(f.header.size()) - 1;
    // Today's date, not the rows' dates, stands in every ":32A:" line.
    const std::string today = ymd(os::local_time().date, "yymmdd");
    int number = 0;
    for (const TransferRow& r : rows) {
        std::vector<ExportLine> l;
        // "$" separates transfers, standing before each one but the first.
        if (number > 0) l.push_back({"$", 4});
        const std::string payer = no_blanks(r.payer_account), payee_bank = no_blanks(r.payee_bank);
        const std::string currency = trimmed(r.foreign_currency), carried = carried_text(r.carried19);
        // The running number has six digits, "000001" for the first; the payee bank is padded to
        // 13.
        l.push_back({"{F01" + DZIELKONTO(payer, country)[0] + "XXXX0001" + zeros(++number, 6) + "}{2:I100" +
                         padr(payee_bank, 13) + "N1}{4:",
                     4});
        l.push_back({":20:", 4});
        l.push_back({":32A:" + today + currency + decimal_comma(r.foreign_amount), 4});
        party_lines(l, ":50:", r.payer_name, r.payer_address);
        // The rest of each transfer is a fixed sequence of lines ending with "-}".
        for (const std::string& text : {":52D:" + payer, payer, currency, " " + carried + " " + carried,
                                        ":57A:" + payee_bank, ":57D:" + payee_bank,
                                        ":59:/" + no_blanks(r.payee_account), ":70:/" + trimmed(r.title),
                                        std::string(":71A:OUR"), std::string(":72: 00 00 00 00"), std::string("-}")})
            l.push_back({text, 4});
        f.transfers.push_back(std::move(l));
    }
}

// ---- Further comma records

void bre_record(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "BRE";
    // Each party is its name, its address's front and its address's last two words, each cut to
    // 35. The payee's part is closed with "|".
    const auto party = [](std::string_view name, std::string_view address, bool closed) {
        const auto [front, last] = address_parts(unquoted_part(address));
        return cut(trimmed(unquoted_part(name)), 35) + "|" + cut(front, 35) + "|" + cut(last, 35) +
               (closed ? "|" : "");
    };
    for (const TransferRow& r : rows) {
        std::string country;
        const std::string payer = no_blanks(r.payer_account), payee = no_blanks(r.payee_account);
        // ":", quotation marks and "|" are removed from the title or split message before it
        // becomes four lines of 35 joined with "|".
        const std::string title = BEZ(is_split(r) ? split_message(r, true, 33) : r.title, ":\"|");
        // The record code is 210 for a split payment, else 110, with "53" or "51" as the last
        // field.
        f.transfers.push_back(
            {{std::string(is_split(r) ? "210" : "110") + "," + ymd(r.date, "yyyymmdd") + "," +
              std::to_string(grosze(r.amount)) + "," + DZIELKONTO(payer, country)[0] + ",0,\"" + payer + "\",\"" +
              payee + "\",\"" + party(r.payer_name, r.payer_address, false) + "\",\"" +
              party(r.payee_name, r.payee_address, true) + "\",0," + DZIELKONTO(payee, country)[0] + ",\"" +
              joined(lines_of(title, 35, 4), "|") + "\",\"\",\"\",\"" + (is_split(r) ? "53" : "51") + "\""}});
    }
}

void hc_record(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "PLI";
    for (const TransferRow& r : rows) {
        // The payer account keeps its blanks; the payee's loses them.
        const std::string payer = trimmed(r.payer_account), payee = no_blanks(r.payee_account);
        // The payer's first eight characters serve as bank number, then again with "-" before the
        // rest without ".": "10201234.5678" gives "10201234-5678". The payee name gives two lines
        // of 35 and the title three.
        f.transfers.push_back(
            {{"110," + ymd(r.date, "yyyymmdd") + "," + std::to_string(grosze(r.amount)) + "," +
              cut(payer, 8) + ",0,\"" + cut(payer, 8) + "-" +
              BEZ(payer.size() > 8 ? payer.substr(8) : "", ".") + "\",\"" + payee + "\",\"" +
              cut(trimmed(unquoted_part(r.payer_name)), 35) + "\",\"" +
              joined(lines_of(unquoted_part(r.payee_name), 35, 2), "|") + "\",0," + cut(payee, 8) + ",\"" +
              joined(lines_of(unquoted_part(r.title), 35, 3), "|") + "\",\"\",\"\",51"}});
    }
}

// ---- One value a line

void citibank(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "imp";
    std::string country;
    for (const TransferRow& r : rows) {
        const std::string payer = no_blanks(r.payer_account);
        // Each value follows its tag line. "2" is followed by the payer account's last ten
        // characters, "3" the payee's bank number, "4" the payee account, "6" three name lines,
        // "7" the amount, "8" the date, "9" four title lines; "-1" closes.
        std::vector<ExportLine> l{{"0"}, {"11"}, {"1"}, {"REF-1"}, {"2"},
                                  {payer.substr(payer.size() > 10 ? payer.size() - 10 : 0)}, {"3"},
                                  {DZIELKONTO(r.payee_account, country)[0]}, {"4"}, {no_blanks(r.payee_account)},
                                  {"6"}};
        // Name and title lines go out in code page 4, the tag and value lines as built.
        for (const std::string& n : lines_of(upper(both(r.payee_name, r.payee_address)), 35, 3)) l.push_back({n, 4});
        l.insert(l.end(), {{"7"}, {trimmed(text::str(r.amount, 13, 2))}, {"8"}, {ymd(r.date, "dd/mm/yy")}, {"9"}});
        std::string title = upper(r.title);
        // Each ":" in the title becomes a blank.
        std::replace(title.begin(), title.end(), ':', ' ');
        for (const std::string& t : lines_of(title, 35, 4)) l.push_back({t, 4});
        l.push_back({"-1"});
        f.transfers.push_back(std::move(l));
    }
}

// ---- ";" records after a header block

// A text of a ";" record: without the separator, the quotation mark that would close its quoted field, and
// the
// "|" between the parts of a quoted field.
std::string gryf_text(std::string_view v) {
    return BEZ(v, ";\"|");
}

// The rows' total, summed in grosze.
double total_of(const TransferRows& rows) {
    long long total = 0;
    for (const TransferRow& r : rows) total += grosze(r.amount);
    // Summing in grosze keeps the total exact: 0.10 and 0.20 give 30 grosze, so 0.30.
    return static_cast<double>(total) / 100;
}

void gryf_header(ExportFile& f, const TransferRows& rows, const std::string& first, const std::string& bank) {
    const TransferRow& p = rows.front();
    // The header takes the first row's bank, name, address and account. `bank` goes in as NRB:
    // heuthes passes the whole payer account, baset_collection its bank number.
    f.header = {{first}, {"NB=" + trimmed(p.payer_bank)}, {"NRB=" + bank}, {"NF=" + trimmed(p.payer_name)},
                {"AF=" + trimmed(p.payer_address)}, {"NKF=" + trimmed(p.payer_account)}};
}

void heuthes(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "imp";
    gryf_header(f, rows, "GRYFBANK PAKIET ZLECE\xD1", trimmed(rows.front().payer_account));
    // LT is the number of transfers in 10 characters; ST is the total in 16 with two decimals.
    f.header.push_back({"LT=" + text::str(static_cast<double>(rows.size()), 10, 0)});
    f.header.push_back({"ST=" + text::str(total_of(rows), 16, 2)});
    std::string country;
    int number = 0;
    for (const TransferRow& r : rows) {
        // Two address lines of 32 follow the name, cut to 40, inside one quoted field split by
        // "|".
        const auto address = lines_of(gryf_text(r.payee_address), 32, 2);
        const std::string payer = gryf_text(trimmed(r.payer_account));
        f.transfers.push_back(
            {{std::to_string(++number) + ";\"" + cut(gryf_text(trimmed(r.payee_name)), 40) + "|" + address[0] + "|" +
              address[1] + "\";" + payer + ";" + gryf_text(trimmed(r.payee_account)) + ";" + amount_text(r.amount) +
              ";;\"" + joined(lines_of(gryf_text(r.title), 35, 4), "|") + "\";;ZLP;;\"" +
              cut(gryf_text(trimmed(r.payee_bank)), 40) + "\";" + DZIELKONTO(payer, country)[0] + ";\"\";" +
              ymd(r.date, "ddmmyyyy")}});
    }
}

void baset_collection(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "txt";
    std::string country;
    // Here NRB is the payer's bank number.
    gryf_header(f, rows, "GRYFBANK PAKIET TRANSAKCJI", DZIELKONTO(rows.front().payer_account, country)[0]);
    const double total = total_of(rows);
    // The amount is formatted in `width` with a decimal comma and is not trimmed.
    const auto comma = [](double amount, int width) {
        std::string a = text::str(amount, width, 2);
        std::replace(a.begin(), a.end(), '.', ',');
        return a;
    };
    // DATA and TEKST come from the first row only.
    f.header.insert(f.header.end(), {{"TP=POBORY"}, {"DATA=" + ymd(rows.front().date, "dd/mm/yyyy")},
                                     {"LT=" + std::to_string(rows.size())}, {"ST=" + comma(total, 16)},
                                     {"TEKST=" + upper(trimmed(rows.front().title))}});
    int number = 0;
    for (const TransferRow& r : rows) {
        // The separator never stands in a text.
        const std::vector<std::string> w = words(BEZ(r.payee_name, ";"));
        // The payee name's first word goes into the third field and the rest into the second: "ABC
        // DEF GHI" gives "DEF GHI;ABC".
        const std::string rest = w.size() > 1 ? joined({w.begin() + 1, w.end()}, " ") : "";
        f.transfers.push_back({{std::to_string(++number) + ";" + rest + ";" + (w.empty() ? "" : w[0]) + "; ;" +
                                BEZ(trimmed(r.payee_account), ";") + ";" + comma(r.amount, 17) + ";POBORY;"}});
    }
}

// ---- ":" tagged payroll lines

void pko_payroll(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "001";
    const os::LocalTime now = os::local_time();
    const int s = static_cast<int>(now.seconds);
    // 14 March gives "A0314INT".
    f.default_name = "A" + ymd(now.date, "mmdd") + "INT";
    // The version text comes from GETMODV through call_if_registered and stands twice in the
    // header.
    const std::string version = call_if_registered("GETMODV").text_or();
    std::string country;
    const TransferRow& p = rows.front();
    // The date is written as yyyymmdd and the time as hhmm.
    f.header.push_back({":ITZB:" + version + ":" + DZIELKONTO(p.payer_account, country)[0] + ":" +
                        ymd(now.date, "yyyymmdd") + ":" + zeros(s / 3600, 2) + zeros(s / 60 % 60, 2) +
                        ":Zatrudnienie:" + version + ":"});
    long long total = 0;
    for (const TransferRow& r : rows) total += grosze(r.amount);
    // The tag's ":" never stands in a text.
    const auto t = [](std::string_view v) { return BEZ(trimmed(v), ":"); };
    // The street is the address before its second-to-last blank, the postal part the rest.
    const std::string address = t(p.payer_address);
    const size_t last = address.rfind(' ');
    const size_t cut_at = last == std::string::npos || last == 0 ? std::string::npos : address.rfind(' ', last - 1);
    const std::string street = cut_at == std::string::npos ? "" : address.substr(0, cut_at);
    // "ul. Długa 5 00-950 Warszawa" gives street "ul. Długa 5" and postal part "00-950 Warszawa".
    // With one blank or none the street is empty.
    const std::string postal = cut_at == std::string::npos ? address : address.substr(cut_at + 1);
    // The payer line carries the total in grosze.
    f.header.push_back({"ID" + no_blanks(p.payer_account) + ":SO593:KO" + std::to_string(total) + ":NA" +
                        t(p.payer_name) + ":UL" + street + ":PT" + postal + ":TO" + t(p.title) + ":"});
    // Each transfer line ends with "-" instead of ":".
    for (const TransferRow& r : rows)
        f.transfers.push_back({{"ID" + no_blanks(r.payee_account) + ":SO60:KO" +
                                std::to_string(grosze(r.amount)) + ":NA:UL:PT:TO" + t(r.title) + "-"}});
    // The trailer counts the payer line along with the transfers and doubles the total: two rows
    // of 3000 grosze in all give ":3:6000:".
    f.trailer.push_back({":" + std::to_string(rows.size() + 1) + ":" + std::to_string(2 * total) + ":"});
}

// std::less<> lets find and contains take a string_view without building a string.
const std::map<std::string, Layout, std::less<>>& layouts() {
    static const std::map<std::string, Layout, std::less<>> all{
        {"PRZELMTC", clearing_record},
        {"PRZELZORBA", zorba},
        {"PVIDEOTEL", videotel},
        {"PRZELBREMC", bre_record},
        {"PRZELHC", hc_record},
        {"PMTMSCITI", citibank},
        {"PHEUTHES", heuthes},
        {"PHEUTHPOB", baset_collection},
        {"PKOBPPLACE", pko_payroll},
        {"PRZELNOVUM", novum},
        {"PRZELBGZ", bgz_list},
        {"PRZELBGZZ", bgz_foreign},
        {"PNETBANK", netbank},
        {"PPKOBPLI", pkobp_list},
        {"TERMIT", termit},
        {"KREDYTBANK", kb24},
        {"INTEGRUM", integrum},
        {"DEUTSCHEB", deutsche},
        {"PGONIEC", goniec},
        {"PRZELWBK", wbk_payroll},
        {"PMINIBANK", minibank},
        {"PMINI_IBAN", minibank_iban},
        {"DEFCOM2", [](const BankStandard& s, const TransferRows& r, ExportFile& f) { defcom(s, r, f, false); }},
        {"SOLOCORP", [](const BankStandard& s, const TransferRows& r, ExportFile& f) { defcom(s, r, f, true); }},
    };
    return all;
}

}  // namespace

std::string national_account(std::string_view account) {
    std::string digits = BEZ(account, " -");
    // "PL" is removed in either case, only at the start and after blanks and "-" are gone: "PL 61
    // 1090" gives "611090".
    if (digits.size() >= 2 && text::upper(digits.substr(0, 2)) == "PL") digits.erase(0, 2);
    return digits;
}

bool export_writer_built(std::string_view writer) {
    return layouts().contains(writer);
}

bool export_layout(std::string_view writer, const BankStandard& standard, const TransferRows& rows,
                   ExportFile& out) {
    const auto it = layouts().find(writer);
    // An unknown writer or no rows gives false, so every layout may read rows.front().
    if (it == layouts().end() || rows.empty()) return false;
    // The reset leaves nothing of an earlier layout, such as name_line, append or lines.
    out = {};
    it->second(standard, rows, out);
    return true;
}

}  // namespace vk::bank
