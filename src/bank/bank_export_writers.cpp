// The layouts of the export formats.
#include <functional>
#include <map>

#include "bank/bank_export.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"

namespace vk::bank {

namespace {

using Layout = std::function<void(const BankStandard&, const TransferRows&, ExportFile&)>;

std::string upper(std::string_view s) {
    return text::upper(s);
}

std::string trim(std::string_view s) {
    return std::string(text::alltrim(s));
}

std::string no_blanks(std::string_view s) {
    return BEZ(s, " ");
}

std::string ymd(Date d, std::string_view format) {
    return text::dtoc(d, format);
}

std::string joined(const std::vector<std::string>& parts, std::string_view with) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(with) : std::string()) + parts[i];
    return out;
}

// Exactly n lines: the wrapped text and empty lines after it.
std::vector<std::string> lines_of(std::string_view text, size_t width, size_t n) {
    std::vector<std::string> out = wrap_words(trim(text), width, n);
    out.resize(n);
    return out;
}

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
    if (w.size() <= 1) return {w.empty() ? "" : w[0], ""};
    const std::vector<std::string> front(w.begin(), w.end() - 2);
    return {joined(front, " "), w[w.size() - 2] + " " + w.back()};
}

// ---- The clearing record

// Name lines 1 and 2 of the name wrapped at `width`, each with "|", then the address parts.
std::string clearing_party(std::string_view name, std::string_view address, size_t width) {
    const auto n = lines_of(USZYKAS(name), width, 2);
    const auto [first, last] = address_parts(address);
    return upper(n[0] + "|" + n[1] + "|" + first + "|" + last);
}

// The split payment's bank message: "/VAT/" amount "/IDC/" tax number "/INV/" invoice "/TXT/" title.
std::string split_message(const TransferRow& r, bool decimal_comma, size_t title_chars) {
    std::string vat = trim(text::str(r.vat, 13, 2));
    if (decimal_comma)
        for (char& c : vat)
            if (c == '.') c = ',';
    return "/VAT/" + vat + "/IDC/" + r.nip + "/INV/" + trim(r.invoice) + "/TXT/" +
           upper(r.title.substr(0, std::min(title_chars, r.title.size())));
}

bool is_split(const TransferRow& r) {
    return r.full && r.split;
}

void clearing_record(const BankStandard& s, const TransferRows& rows, ExportFile& f) {
    f.extension = s.extension.empty() ? "PLI" : std::string(s.extension);
    f.append = true;
    const int cp = s.has(kNoPolish) ? 4 : s.has(kWindows1250) ? 1 : 0;
    const std::string pl = s.has(kPlPrefix) ? "PL" : "";
    for (const TransferRow& r : rows) {
        std::string country;
        const std::string payer = no_blanks(r.payer_account), payee = no_blanks(r.payee_account);
        const std::string title =
            is_split(r) ? split_message(r, true, 33) : upper(joined(lines_of(r.title, 35, 4), "|"));
        const std::string line =
            "110," + ymd(r.date, "yyyymmdd") + "," + std::to_string(grosze(r.amount)) + "," +
            DZIELKONTO(payer, country)[0] + ",0,\"" + pl +
            payer.substr(std::min(payer.size(), size_t(s.account_from - 1))) + "\",\"" + pl + payee.substr(0, 34) +
            "\",\"" + clearing_party(r.payer_name, r.payer_address, 35) + "\",\"" +
            clearing_party(r.payee_name, r.payee_address, 30) + "\",0," + DZIELKONTO(payee, country)[0] + ",\"" +
            title + "\",\"\",\"\",\"" + (is_split(r) ? "53" : "51") + "\"";
        f.transfers.push_back({{line, cp}});
    }
}

// ---- The fixed-width record

// The account's parts split at "-": the first three left-padded with "0" to 8, 8 and 7, and the fourth
// (13): of a payer account its third part again when there is a third "-", of a payee account the text
// between its third and a fourth "-"; 13 zeros otherwise.
struct ZorbaAccount {
    std::string p1, p2, p3, p4;
    long long n1 = 0, n2 = 0, n3 = 0, n4 = 0;
};
ZorbaAccount zorba_account(std::string_view account, bool payer) {
    std::vector<std::string> parts;
    std::string a = trim(account);
    for (size_t at = 0;;) {
        const size_t dash = a.find('-', at);
        parts.push_back(a.substr(at, dash == std::string::npos ? std::string::npos : dash - at));
        if (dash == std::string::npos) break;
        at = dash + 1;
    }
    ZorbaAccount z;
    const auto part = [&](size_t i) { return i < parts.size() ? trim(parts[i]) : std::string(); };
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
    const ZorbaAccount payer = zorba_account(rows.front().payer_account, true);
    long long total = 0;
    for (const TransferRow& r : rows) total += grosze(r.amount);
    const std::string account = payer.p1 + payer.p2 + "000000" + payer.p3 + payer.p4 + "000";
    f.header.push_back({account + std::string(210, ' ') + std::string(52, '0') + std::string(140, ' ') +
                        std::string(23, '0') + zeros(total, 13) + std::string(25, '0') +
                        zeros(total + payer.n1 + payer.n2 + payer.n3, 15)});
    for (const TransferRow& r : rows) {
        const ZorbaAccount payee = zorba_account(r.payee_account, false);
        const long long g = grosze(r.amount);
        f.transfers.push_back(
            {{account + padr(trim(r.payer_name), 70) + padr(trim(r.payer_address), 70) + padr(trim(r.title), 70) +
              payee.p1 + payee.p2 + "000000" + payee.p3 + payee.p4 + "0000000000" + padr(r.payee_name, 70) +
              padr(r.payee_address, 70) + std::string(23, '0') + zeros(g, 13) + std::string(9, '0') +
              ymd(r.date, "yyyymmdd") + "00000000" + zeros(g + payer.n2 + payer.n1 + payer.n3 + payer.n4, 15)}});
    }
}

const std::map<std::string, Layout, std::less<>>& layouts() {
    static const std::map<std::string, Layout, std::less<>> all{
        {"PRZELMTC", clearing_record},
        {"PRZELZORBA", zorba},
    };
    return all;
}

}  // namespace

bool export_writer_built(std::string_view writer) {
    return layouts().contains(writer);
}

bool export_layout(std::string_view writer, const BankStandard& standard, const TransferRows& rows,
                   ExportFile& out) {
    const auto it = layouts().find(writer);
    if (it == layouts().end() || rows.empty()) return false;
    out = {};
    it->second(standard, rows, out);
    return true;
}

}  // namespace vk::bank
