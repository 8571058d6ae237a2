/*
 * Builds a card's printout lines from KST's current card and prints them through a paged report.
 * CardLines collects three parts in order: the card's details, its document history from DOKRUCH,
 * and one year's write-offs from ROCZ with the net values. card_part also sets width_, the rule
 * and wrapping width used by every later part. KARTACREATE fetches the printer's bold codes and
 * picks the year. PRINTKARTA wraps that in a block that CALLPRINT runs.
 */
#include "assets/card_printout.h"

#include <algorithm>

#include "assets/asset_areas.h"
#include "assets/calendar.h"
#include "assets/card_codes.h"
#include "assets/card_register.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/text_helpers.h"
#include "assets/value_formulas.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "screen/text_editor.h"

namespace vk::assets {

namespace {

using dbf::text_field;

// These are the PRNPARGET parameter numbers whose texts switch bold on and off.
constexpr int kBoldOn = 11, kBoldOff = 12;
constexpr const char* kTitle = "KARTA ŚRODKA TRWAŁEGO";
constexpr int kYearlyByAsset = 1;  // ROCZ: NRINW + ROK

std::string blanks(size_t n) { return std::string(n, ' '); }
std::string padded(std::string s, size_t n, char fill = ' ') {
    s.resize(n, fill);
    return s;
}
std::string date_text(const char* name) { return text::transform(dbf::get(name), ""); }
std::string amount_text(double v) { return N2W(v); }

// Line n (1-based) of a text wrapped at a width; empty past the end.
std::string memo_line(const std::string& text, int width, size_t n) {
    const auto lines = screen::text_to_lines(text, std::max(width, 1));
    // n counts from 1, and the width is at least 1 so wrapping always has room.
    return n <= lines.size() ? std::string(text::rtrim(lines[n - 1].cText)) : std::string();
}

// A description wrapped at `first` for its first line and at `rest` for the others, which go on where the first
// line ended.
std::vector<std::string> description_lines(const std::string& text, int first, int rest) {
    // The first line is wrapped shorter because the caller prefixes it with "OPIS " (5 columns).
    // The remainder is rewrapped at full width so that later lines start where the first one
    // ended.
    const auto head = screen::text_to_lines(text, std::max(first, 1));
    std::vector<std::string> out;
    if (head.empty()) return out;
    out.emplace_back(text::rtrim(head.front().cText));
    // What follows the first line, joined back as the editor saves it (a soft end joins without a break).
    std::string remainder;
    for (size_t i = 1; i < head.size(); ++i) {
        remainder += head[i].cText;
        // Separators go between lines only, keeping each line's soft or hard end as the editor
        // stored it.
        if (i + 1 < head.size()) remainder += head[i].lSoftCR ? screen::kSoftLineEnd : screen::kLineEnd;
    }
    if (head.size() > 1)
        for (const auto& line : screen::text_to_lines(remainder, std::max(rest, 1)))
            out.emplace_back(text::rtrim(line.cText));
    return out;
}

class CardLines {
  public:
    explicit CardLines(std::string bold_on, std::string bold_off)
        : on_(std::move(bold_on)), off_(std::move(bold_off)) {}

    std::vector<std::string> build(const std::string& year);

  private:
    std::string bold(const std::string& s) const { return on_ + s + off_; }
    void rule(char c) { lines_.push_back(std::string(static_cast<size_t>(width_), c)); }
    void card_part();
    void history_part(const std::string& nrinw);
    void write_off_part(const std::string& nrinw, const std::string& year);
    std::string side_line(const std::string& klasa, bool tax);

    std::string on_, off_;
    int width_ = 0;
    std::vector<std::string> lines_;
};

void CardLines::card_part() {
    lines_.push_back("GRUPA........." + bold(text::transform(dbf::get("GRUPA"), "@R !99-9999")) + blanks(7) +
                     "NR INWENTARZOWY " + bold(text_field("NRINW")) + blanks(9) + "NAZWA " + bold(text_field("NAZWA")));
    lines_.push_back("DZIAŁ........." + CZYTAJKOD(0, text_field("DZIAL")) + blanks(15) + "OSOBA ODPOWIEDZIALNA....." +
                     CZYTAJOS(text_field("OSOBA")));
    // The width is the length of the department/person line; it carries no bold codes, so it is
    // plain text width.
    width_ = static_cast<int>(lines_.back().size());
    lines_.push_back("DATA NABYCIA.." + date_text("DATAN") + blanks(5) + "DATA PRZYJĘCIA.." + bold(date_text("DATAP")) +
                     blanks(5) + "WARTOŚĆ POCZĄTKOWA..........................." +
                     bold(amount_text(dbf::get("WARTOSCP").num_or(0))));
    lines_.emplace_back();
    const std::vector<std::string> opis = description_lines(text_field("OPIS"), width_ - 5, width_);
    lines_.push_back("OPIS " + (opis.empty() ? std::string() : opis.front()));
    // The description stops at its first empty line.
    for (size_t i = 1; i < opis.size() && !opis[i].empty(); ++i) lines_.push_back(opis[i]);
    lines_.emplace_back();
    lines_.push_back("ROK PRODUKCJI." + text_field("ROKPROD") + blanks(22) + "NR FABR. " + text_field("NRFABR") + blanks(7) +
                     "PRODUCENT......" + text_field("PRODUCENT"));
    const std::string pole1 = text::upper(text::alltrim(module_text(kStPole1)));
    const std::string pole2 = text::upper(text::alltrim(module_text(kStPole2)));
    lines_.push_back(padded(pole1, 14, '.') + text_field("POLE1") + blanks(6) +
                     padded(pole2, 9, '.') + text_field("POLE2") + blanks(7) + "TYP............" +
                     padded_code_text(kBoughtTexts, text_field("RODZAJ")));
    lines_.push_back("ŹRÓDŁO FINANS." + padded_code_text(kFinancingTexts, text_field("ZRFINAN")) + blanks(42) + "POCHODZENIE...." +
                     padded_code_text(kOriginTexts, text_field("POCHODZ")));
    lines_.push_back("STAN.........." + F_STAN(text_field("STAN")) + blanks(44) + "FUNDUSZ DZIAŁ.." +
                     CZYTAJKOD(1, text_field("FUNDUSZ")));
    // The liquidation line appears only when DATAL is set.
    if (!dbf::get("DATAL").date_or().empty())
        lines_.push_back("DATA LIKWID..." + bold(date_text("DATAL")) + blanks(52) + "SPOSÓB LIKWID.." +
                         bold(padded_code_text(kLiquidationTexts, text_field("SPLIKW"))));
    const std::string sezon = text_field("SEZON");
    std::string season = "SEZONOWOŚĆ....";
    for (int i = 1; i <= 12; ++i) {
        const std::string month = MCFIN(i);
        // m is the calendar month number of the i-th financial month, as parsed from MCFIN's text.
        const size_t m = static_cast<size_t>(std::stoi(month));
        // An 'N' at position m of SEZON marks the month as not depreciated; positions past the end
        // of SEZON count as depreciated. For example, SEZON "NN" leaves months 1 and 2 unmarked
        // and marks the rest X.
        const bool depreciated = !(m <= sezon.size() && sezon[m - 1] == 'N');
        season += (i > 1 ? blanks(3) : "") + month + " [" + (depreciated ? "X" : " ") + "]";
    }
    lines_.push_back(season);
    // The seasonal method is printed only when SEZON has content.
    if (!text::alltrim(sezon).empty())
        lines_.push_back("SPOSÓB AMORT.." + padded_code_text(kSeasonalTexts, text_field("SEZONAM")));
}

// The book or tax line of a document: the date of a receipt (book) or revaluation (tax), the method, rate and
// coefficient of the classes that set them, the value and the depreciation of the classes that move them.
std::string CardLines::side_line(const std::string& klasa, bool tax) {
    // The suffix picks the book (K) or tax (P) field, for example STAWKAK or STAWKAP.
    const char* s = tax ? "P" : "K";
    auto f = [s](const char* stem) { return std::string(stem) + s; };
    auto in = [&klasa](std::initializer_list<const char*> classes) {
        return std::any_of(classes.begin(), classes.end(), [&](const char* c) { return klasa == c; });
    };
    std::string line = blanks(29);
    // The date appears only on a PR book line or an RO tax line; otherwise 10 blanks keep the
    // columns aligned.
    line += klasa == (tax ? "RO" : "PR") ? date_text("DATA") : blanks(10);
    line += blanks(16);
    if (in({"PR", "KB", "ZD"}))
        line += F_RODZAM(text_field(f("RODZAM").c_str())) + "  " + text::transform(dbf::get(f("STAWKA")), "999.99") +
                "  " + "  " + text::transform(dbf::get(f("WSPOLCZ")), "99.99");
    else
        line += blanks(15 + 2 + 6 + 4 + 5);
    line += " " + (in({"PR", "KB", "ZW"}) ? amount_text(dbf::get(f("WARTOSC")).num_or(0)) : blanks(16));
    line += " " + (in({"KU", "KB"}) ? amount_text(dbf::get(f("UMORZ")).num_or(0)) : blanks(16));
    return line;
}

void CardLines::history_part(const std::string& nrinw) {
    InArea in(table_area("DOKRUCH"));
    dbf::set_order(kDocumentsByAsset);
    // A card without documents gets no history part at all.
    if (!dbf::seek(Value(nrinw))) return;
    const size_t w = static_cast<size_t>(width_);
    rule('=');
    lines_.emplace_back();
    lines_.push_back("HISTORIA ŚRODKA TRWAŁEGO:");
    rule('-');
    lines_.push_back("Data dok.  Typ    Numer dok. Nr.inw Grupa    " + padded("Dział", 20) + " " +
                     padded("Użytkownik", 36) + " " + padded("Stan", 18));
    lines_.push_back(blanks(29) +
                     "Data przyj. AMORTYZACJA KSIĘGOWA:  Rodzaj  Stawka  Wsp.am.          Wartość        Umorzenie");
    lines_.push_back(blanks(29) +
                     "Data likw.  AMORTYZACJA PODATKOWA: Rodzaj  Stawka  Wsp.am.          Wartość        Umorzenie");
    lines_.push_back(blanks(29) + padded("Opis", w > 29 ? w - 29 : 0));
    rule('-');
    for (; !dbf::eof() && dbf::get("NRINW").text_or() == nrinw; dbf::skip(1)) {
        const std::string klasa = text_field("KLASA");
        // Only PR and MM documents show a department and a person; MM takes them from DZIALP and
        // OSOBAP.
        const bool moved = klasa == "PR" || klasa == "MM";
        const char* dept = klasa == "MM" ? "DZIALP" : "DZIAL";
        const char* person = klasa == "MM" ? "OSOBAP" : "OSOBA";
        lines_.push_back(date_text("DATADOK") + " " + text::transform(dbf::get("TYPDOK"), "@R XX-XXX") + " " +
                         text_field("NRDOK") + " " + (klasa == "ZD" ? text_field("NRINWP") : blanks(6)) + " " +
                         blanks(8) + " " + (moved ? CZYTAJKOD(0, text_field(dept), 20) : blanks(20)) + " " +
                         (moved ? CZYTAJOS(text_field(person), 36) : blanks(36)) + " " +
                         (klasa == "ZD" ? padded(F_STAN(text_field("STANP")), 18) : blanks(18)));
        lines_.push_back(side_line(klasa, false));
        lines_.push_back(side_line(klasa, true));
        const std::string opis = text_field("OPIS");
        // The description ends at its first empty wrapped line.
        for (size_t i = 1;; ++i) {
            const std::string line = memo_line(opis, width_ - 29, i);
            if (line.empty()) break;
            lines_.push_back(blanks(29) + line);
        }
    }
}

void CardLines::write_off_part(const std::string& nrinw, const std::string& year) {
    InArea in(table_area("ROCZ"));
    dbf::set_order(kYearlyByAsset);
    // The key is the padded number plus the year, matching order 1 (NRINW + ROK).
    const bool found = dbf::seek(Value(nrinw + year));
    if (found) {
        rule('=');
        lines_.emplace_back();
        lines_.push_back("HISTORIA UMORZEŃ ŚRODKA TRWAŁEGO:");
        rule('-');
        lines_.push_back(" Rok     AMORTYZACJA            Rodzaj  Stawka  Współczynnik         Umorzenie");
        rule('-');
        auto side = [&](const std::string& lead, const char* label, const char* s) {
            auto f = [s](const char* stem) { return std::string(stem) + s; };
            return lead + padded(label, 14) + F_RODZAM(text_field(f("RODZAM").c_str())) + "  " +
                   text::transform(dbf::get(f("STAWKA")), "999.99") + blanks(9) +
                   text::transform(dbf::get(f("WSPOLCZ")), "99.99") + "  " +
                   amount_text(amount_of(cents_of(dbf::get(f("UM_KOR"))) + cents_of(dbf::get(f("UM_ROKU")))));
        };
        lines_.push_back(side(year + blanks(5), "KSIĘGOWA", "K"));
        lines_.push_back(side(blanks(9), "PODATKOWA", "P"));
    }
    rule('=');
    lines_.emplace_back();
    // Without a yearly row both net values print as 0.
    lines_.push_back("KSIĘGOWA  WARTOŚĆ NETTO: " + bold(amount_text(found ? F_WNETTOK() : 0)));
    lines_.push_back("PODATKOWA WARTOŚĆ NETTO: " + bold(amount_text(found ? F_WNETTOP() : 0)));
}

std::vector<std::string> CardLines::build(const std::string& year) {
    card_part();
    // The number_key form is the key of both DOKRUCH's order and ROCZ's order.
    const std::string nrinw = number_key(text_field("NRINW"));
    history_part(nrinw);
    write_off_part(nrinw, year);
    // lines_ is moved out, so a CardLines builds one printout.
    return std::move(lines_);
}

// The year the card screens show: the liquidation year of a liquidated card, else the processing year.
std::string card_year() {
    const Date datal = dbf::get("DATAL").date_or();
    // Only an archived card (ARCHIWUM "T") with a liquidation date uses that date's year.
    if (text_field("ARCHIWUM") == "T" && !datal.empty()) return datal.dtos().substr(0, 4);
    return processing_year();
}

}  // namespace

std::vector<std::string> KARTACREATE(const std::string& archive) {
    (void)archive;
    InArea in(table_area("KST"));
    // No card yields no lines, and PRINTKARTA's block then reports 0.
    if (dbf::eof()) return {};
    CardLines card(call_by_name("PRNPARGET", Value(kBoldOn)).text_or(),
                   call_by_name("PRNPARGET", Value(kBoldOff)).text_or());
    return card.build(card_year());
}

double PRINTKARTA(const std::string& archive, bool preview) {
    {
        dbf::AreaScope kst(table_area("KST"));
        // The card must belong to the archive class asked for; otherwise nothing is printed and 0
        // is returned.
        if (dbf::eof() || text_field("ARCHIWUM") != archive) return 0;
    }
    // The lines are made once the destination is known, so they carry that printer's bold codes; they go out
    // through a paged report, one line per item.
    const Value print = block_of([archive](Args) {
        Value lines = Value::make_array();
        for (std::string& l : KARTACREATE(archive)) lines.push(Value(std::move(l)));
        // Without lines no report is made, and 0 is the count.
        if (lines.size() == 0) return Value(0);
        // Forwards each line and its second argument to the report's ADDLINE.
        const Value add_line = block_of([](Args a) { return call_by_name("NPRINT:ADDLINE", arg(a, 0), arg(a, 1)); });
        const Value report = call_by_name("NPRINTNEW", add_line);
        const Value title(kTitle);
        call_by_name("NPRINT:SET", report, Value("NAME"), title);
        call_by_name("NPRINT:RHEADER", report, title, Value(1));
        call_by_name("NPRINT:AREXECUTE", report, lines);
        // The report's RECCOUNT is the number of lines printed, which becomes the block's result.
        return call_by_name("NPRINT:GET", report, Value("RECCOUNT"));
    });
    // CALLPRINT's result is returned as a number, 0 when it is not numeric.
    return call_by_name("CALLPRINT", print, Value(preview)).num_or(0);
}

void register_card_printout_functions() {
    registry().add("PRINTKARTA", [](Args a) {
        // A missing archive argument means active cards (" "); a missing preview argument means no
        // preview.
        return Value(PRINTKARTA(arg(a, 0).text_or(" "), arg(a, 1).logical_or(false)));
    });
    registry().add("KARTACREATE", [](Args a) {
        Value out = Value::make_array();
        for (const std::string& l : KARTACREATE(arg(a, 0).text_or(" "))) out.push(Value(l));
        return out;
    });
}

}  // namespace vk::assets
