// The layouts of the export formats.
#include <functional>
#include <map>

#include "bank/bank_export.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "startup/windows.h"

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

// ---- Blank-separated quoted fields

// The text cut into pieces of `width` (at most `n`, blank pieces left out).
std::vector<std::string> pieces(std::string_view text, size_t width, size_t n) {
    std::vector<std::string> out;
    const std::string t = trim(text);
    for (size_t at = 0; at < t.size() && out.size() < n; at += width) {
        const std::string p = trim(t.substr(at, width));
        if (!p.empty()) out.push_back(p);
    }
    return out;
}

std::string both(std::string_view first, std::string_view second) {
    return trim(trim(first) + " " + trim(second));
}

std::string amount_text(double amount, int width = 19) {
    return trim(text::str(amount, width, 2));
}

void videotel(const BankStandard& s, const TransferRows& rows, ExportFile& f) {
    f.extension = "imp";
    f.append = true;
    const bool plain = s.has(kNoPolish);
    const int cp = plain ? 4 : 1;
    // The transfer's texts lose their quotation marks and "-" without Polish letters, else the marks double.
    const auto clean = [plain](std::string_view v) { return plain ? BEZ(v, "\"-") : USZY2(v); };
    const auto name_lines = [&](std::string_view name, std::string_view address) {
        std::vector<std::string> out;
        for (const std::string& l : wrap_words(both(name, address), 34, 3)) out.push_back(clean(l));
        return out;
    };
    for (const TransferRow& r : rows) {
        const std::vector<std::string> payee = name_lines(r.payee_name, r.payee_address);
        const std::vector<std::string> payer = name_lines(r.payer_name, r.payer_address);
        const std::string title = is_split(r) ? split_message(r, false, 33) : r.title;
        std::vector<std::string> fields{clean(trim(r.payee_bank.substr(0, std::min<size_t>(35, r.payee_bank.size())))),
                                        joined(payee, "???"),
                                        clean(trim(r.payee_account.substr(0, std::min<size_t>(35, r.payee_account.size())))),
                                        s.transfer_code.empty() ? "75" : std::string(s.transfer_code),
                                        amount_text(r.amount),
                                        clean(trim(r.payer_bank)),
                                        joined(payer, "???"),
                                        clean(trim(r.payer_account)),
                                        clean(joined(pieces(title, 35, 4), "???")),
                                        "PLN"};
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
        for (const std::string& v : fields) line += (line.empty() ? "\"" : " \"") + v + "\"";
        f.transfers.push_back({{line, cp}});
    }
}

// ---- The Minibank records: "," fields, texts between "|", a control sum last

std::string minibank_line(const std::vector<Value>& fields) {
    std::string line;
    for (const Value& v : fields)
        line += (line.empty() ? "" : ",") + (v.is_number() ? text::format_fixed(v.num(), v.number_info().decimals)
                                                            : "|" + v.text_or() + "|");
    return line + "," + text::format_fixed(CKONTMI(fields), 0);
}

std::vector<std::string> dash_parts(std::string_view account, size_t n) {
    std::vector<std::string> out;
    std::string a = trim(account);
    for (size_t at = 0; out.size() < n;) {
        const size_t dash = a.find('-', at);
        out.push_back(at <= a.size() ? a.substr(at, dash == std::string::npos ? std::string::npos : dash - at) : "");
        at = dash == std::string::npos ? a.size() + 1 : dash + 1;
    }
    return out;
}

void minibank(const BankStandard&, const TransferRows& rows, ExportFile& f) {
    f.extension = "unl";
    static constexpr size_t widths[] = {10, 12, 12, 12, 12};
    int number = 0;
    for (const TransferRow& r : rows) {
        std::vector<Value> fields{Value(1), Value(++number)};
        for (const std::string* account : {&r.payer_account, &r.payee_account}) {
            const auto parts = dash_parts(*account, 5);
            for (size_t i = 0; i < 5; ++i) fields.emplace_back(trim(parts[i].substr(0, std::min(widths[i], parts[i].size()))));
        }
        fields.emplace_back(trim(r.title).substr(0, std::min<size_t>(140, trim(r.title).size())));
        fields.push_back(Value::number(r.amount, 2));
        fields.emplace_back("PLN");
        fields.emplace_back(trim(r.payee_name).substr(0, std::min<size_t>(140, trim(r.payee_name).size())));
        f.transfers.push_back({{minibank_line(fields)}});
    }
}

void minibank_iban(const BankStandard& s, const TransferRows& rows, ExportFile& f) {
    const bool uni = s.has(kIbanRecord);
    f.extension = uni ? "uni" : "unl";
    // Texts in Windows-1250, without the "|" that ends them.
    const auto t = [](std::string_view v) {
        Value added;
        return Value(startup::CPXCHANGE(BEZ(v, "|"), 2, 1, added));
    };
    int number = 0;
    for (const TransferRow& r : rows) {
        std::string country;
        const auto payer = DZIELKONTO(r.payer_account, country), payee = DZIELKONTO(r.payee_account, country);
        const std::string title = trim(r.title);
        std::vector<Value> fields{Value(1), Value(++number)};
        if (uni) {
            fields.insert(fields.end(), {t(payer[0]), t("PL" + no_blanks(r.payer_account)), t(payee[0]),
                                         t("PL" + no_blanks(r.payee_account)), t(trim(r.payee_name)), t(title),
                                         Value::number(r.amount, 2), t("PLN"), t(both(r.payee_name, r.payee_address)),
                                         t(""), t(""), t(""),
                                         t(title.find("płace za m-c ") != std::string::npos ? "1" : "2"),
                                         t(ymd(r.date, "yyyy/mm/dd")), t("")});
        } else {
            for (const auto* p : {&payer, &payee})
                fields.insert(fields.end(), {t((*p)[0]), t("PL" + (*p)[1]), t((*p)[2]), t((*p)[3]), t("")});
            fields.insert(fields.end(), {t(title), Value::number(r.amount, 2), t("PLN"), t(trim(r.payee_name))});
        }
        f.transfers.push_back({{minibank_line(fields)}});
    }
}

// ---- "|" fields after the line "Zlecenia|IBM_LATIN2"

void defcom(const BankStandard&, const TransferRows& rows, ExportFile& f, bool solo) {
    f.extension = "txt";
    f.header.push_back({"Zlecenia|IBM_LATIN2"});
    const bool century = text::lower(text::date_settings().format).find("yyyy") != std::string::npos;
    for (const TransferRow& r : rows) {
        const auto title = lines_of(r.title, 35, 2);
        const auto line_or_blank = [solo](const std::string& l) { return solo && l.empty() ? " " : l; };
        std::string line = ymd(r.date, century ? "mm/dd/yyyy" : "mm/dd/yy") + "|" + amount_text(r.amount) + "|" +
                           trim(r.payer_account) + "|" + trim(r.payee_account) + "|" + line_or_blank(title[0]) + "|" +
                           line_or_blank(title[1]);
        if (solo) line += "|KRA|PLN|E| | ";
        f.transfers.push_back({{line}});
    }
}

const std::map<std::string, Layout, std::less<>>& layouts() {
    static const std::map<std::string, Layout, std::less<>> all{
        {"PRZELMTC", clearing_record},
        {"PRZELZORBA", zorba},
        {"PVIDEOTEL", videotel},
        {"PMINIBANK", minibank},
        {"PMINI_IBAN", minibank_iban},
        {"DEFCOM2", [](const BankStandard& s, const TransferRows& r, ExportFile& f) { defcom(s, r, f, false); }},
        {"SOLOCORP", [](const BankStandard& s, const TransferRows& r, ExportFile& f) { defcom(s, r, f, true); }},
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
