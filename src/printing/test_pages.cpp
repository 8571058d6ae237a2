#include "printing/test_pages.h"


#include <filesystem>
#include <memory>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "platform/text/format.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/pdf_writer.h"
#include "printing/printer_config.h"
#include "printing/printer_dialogs.h"
#include "printing/printer_object.h"
#include "printing/printer_objects.h"
#include "screen/dialog_form.h"
#include "startup/alert_by_name.h"
#include "startup/starter.h"
#include "startup/users.h"

namespace vk::printing {

namespace {

const std::pair<const char*, int> kWindowsSets[] = {
    {"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},       {"SYMBOL_CHARSET", 2},     {"MAC_CHARSET", 77},
    {"SHIFTJIS_CHARSET", 128},    {"HANGEUL_CHARSET", 129},     {"JOHAB_CHARSET", 130},    {"GB2312_CHARSET", 134},
    {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},       {"TURKISH_CHARSET", 162},  {"VIETNAMESE_CHARSET", 163},
    {"HEBREW_CHARSET", 177},      {"ARABIC_CHARSET", 178},      {"BALTIC_CHARSET", 186},   {"RUSSIAN_CHARSET", 204},
    {"THAI_CHARSET", 222},        {"EASTEUROPE_CHARSET", 238},  {"OEM_CHARSET", 255}};

std::string char_set_name(int set, bool pdf) {
    if (pdf) return std::string(20, '*');
    for (const auto& [name, n] : kWindowsSets)
        if (n == set) return name;
    return std::string(17, '*');
}

std::string number(double v) {
    const std::string shown = text::str(v, 10, 0);
    return std::string(text::alltrim(shown));
}

std::string four_places(double v) {
    std::string t = number(v);
    return std::string(t.size() < 4 ? 4 - t.size() : 0, ' ') + t;
}

std::string ruler_tens(int width) {
    std::string s;
    for (int c = 1; c <= width; ++c) s += c % 10 == 0 ? static_cast<char>('0' + (c / 10) % 10) : ' ';
    return s;
}

std::string ruler_units(int width) {
    std::string s;
    for (int c = 1; c <= width; ++c) s += static_cast<char>('0' + c % 10);
    return s;
}

std::string pitch_code(int cpi) {
    std::string code = "~~W" + std::to_string(cpi);
    code.resize(8, ' ');
    return code;
}

// One test page being written: the row counter and the printer.
class TestPage {
  public:
    TestPage(PrinterRef p, const Value& record) : p_(std::move(p)), r_(record) {
        kind_ = int_of(r_.at(kPrnKind));
        graphic_ = p_->IsStd() || p_->IsPdf();
        std_ = p_->IsStd() ? std::static_pointer_cast<Win_StdPrn>(p_) : nullptr;
        pdf_ = p_->IsPdf() ? std::static_pointer_cast<TPDFDrvr>(p_) : nullptr;
    }

    void print() {
        const Margins margins = {slot(kPrnMarginLeft), slot(kPrnMarginLeft + 1), slot(kPrnMarginLeft + 2),
                                 slot(kPrnMarginLeft + 3)};
        const int kept_top = std_ ? std_->top_margin() : 0;
        if (std_) std_->SetTopMarginMM(0);
        numbered("Początek testu");
        const os::LocalTime now = os::local_time();
        numbered("Data i godzina: " + text::dtoc(now.date) + " " + now.time_text());
        numbered("Drukarka: " + r_.at(kPrnIdent).text_or() + ", użytkownik: " + startup::USER_IDENT() +
                 ", stanowisko: " + os::station_name());
        const std::string set_line =
            "Zestaw znaków: " + char_set_name(int_of(r_.at(kPrnCharSet)), p_->IsPdf());
        const int beside_row = row_ + 1;
        numbered(set_line);
        numbered("     Czcionka: " + r_.at(kPrnFont).text_or());
        numbered("     Wielkość: " + number(slot(kPrnSize)));
        numbered("    Szerokość: " + number(slot(kPrnCpi)));
        if (graphic_) {
            const char* const sides[] = {" Margines lewy: ", "Margines prawy: ", "Margines górny: ",
                                         "Margines dolny: "};
            const int col = static_cast<int>(set_line.size()) + 5 + 1;
            for (int i = 0; i < 4; ++i) {
                p_->SetPrc(beside_row + i, col);
                PRNDEVOUT(sides[i] + four_places(margins[static_cast<size_t>(i)]));
            }
            for (const int cpi : {10, 12, 17, 20})
                numbered(pitch_code(cpi) + "symulacja wydruku w ~~BON    pogrubionym ~~ION   oraz pochylonym~~IOFF   "
                                           "trybie " + std::to_string(cpi) + " CPI~~BOFF  ");
            configured_font();
        } else {
            numbered("Sterownik: " + r_.at(kPrnDriver).text_or());
            for (const int cpi : {10, 12, 17, 20})
                numbered(pitch_code(cpi) + "wydruk w trybie " + std::to_string(cpi) + " CPI");
            PRNDEVOUT(pitch_code(10));
        }
        numbered("Wyliczona maksymalna szerokość strony: " + std::to_string(p_->MaxCol() + 1));
        numbered(" Wyliczona maksymalna wysokość strony: " + std::to_string(p_->MaxRow() + 1));
        numbered(" Poniżej widoczna jest szerokość strony dla zdefiniowanych parametrów");
        ruler(columns(0));
        for (const int cpi : {10, 12, 17, 20}) {
            PRNDEVOUT(pitch_code(cpi));
            numbered(" Szerokość strony dla trybu " + std::to_string(cpi) + " CPI");
            ruler(columns(cpi));
        }
        if (graphic_)
            configured_font();
        else
            PRNDEVOUT(pitch_code(10));
        for (const char* line : {" Polskie czcionki, tabulacja i wyrównanie", "========================================",
                                 "|ąćęłńóśżź   |ĄĆĘŁŃÓŚŻŹ   |01234567890 |", "| 123.123,123|     123,123|       0,123|",
                                 "========================================"})
            numbered(line);
        if (graphic_) {
            numbered("Poniżej znajduje się fragment wydrukowany bez marginesów (prawy=lewy=0).");
            side_margins(0, 0);
            ruler(p_->MaxCol() + 1);
            side_margins(margins[0], margins[1]);
        }
        while (row_ < p_->MaxRow() - 1) numbered("");
        if (graphic_ && margins[3] > 0) {
            bottom_margin(0);
            numbered(">>>Ustawiony dolny margines");
            while (row_ < p_->MaxRow() - 1) numbered("");
            numbered("Koniec testu");
            bottom_margin(margins[3]);
            if (std_) {
                std_->set_margins(std_->left_margin(), kept_top, std_->right_margin(), std_->bottom_margin());
                // The first row under the top margin: a row lower would print over the long printer line.
                p_->SetPrc(0, 40);
            } else {
                p_->SetPrc(1, 40);
            }
            PRNDEVOUT(">>>Ustawiony górny margines");
        } else if (graphic_) {
            numbered("Koniec testu >>> Ustawiony dolny margines");
        } else {
            numbered("Koniec testu");
        }
        if (std_) std_->set_margins(std_->left_margin(), kept_top, std_->right_margin(), std_->bottom_margin());
    }

  private:
    double slot(int n) const { return r_.at(static_cast<size_t>(n)).num_or(0); }

    void numbered(const std::string& text) {
        ++row_;
        p_->SetPrc(row_, 0);
        std::string counter = std::to_string(row_ + 1);
        counter = std::string(counter.size() < 3 ? 3 - counter.size() : 0, '0') + counter;
        PRNDEVOUT(counter + ") " + text);
    }

    void plain(const std::string& text) {
        ++row_;
        p_->SetPrc(row_, 0);
        PRNDEVOUT(text);
    }

    void ruler(int width) {
        plain(ruler_tens(width));
        plain(ruler_units(width));
        plain(std::string(static_cast<size_t>(std::max(0, width)), '='));
    }

    // Columns of the page at the pitch (0: as configured).
    int columns(int cpi) const {
        const int base = p_->MaxCol() + 1;
        if (graphic_ || cpi == 0) return base;
        return base * cpi / 10;
    }

    // Margins in the record's unit (millimetres for a Windows printer, points for the PDF writer); the PDF
    // writer's grid follows them only when computed again.
    void side_margins(double left, double right) {
        if (std_) {
            std_->SetLeftMarginMM(left);
            std_->SetRightMarginMM(right);
        } else if (pdf_) {
            pdf_->SetLeftMargin(left);
            pdf_->SetRightMargin(right);
            pdf_->CharPInch();
        }
    }

    void bottom_margin(double bottom) {
        if (std_) {
            std_->SetBottomMarginMM(bottom);
        } else if (pdf_) {
            pdf_->SetBottomMargin(bottom);
            pdf_->CharPInch();
        }
    }

    void configured_font() {
        p_->SetFont(r_.at(kPrnFont).text_or(), slot(kPrnSize), slot(kPrnCpi));
    }

    PrinterRef p_;
    Value r_;
    int kind_ = 0;
    bool graphic_ = false;
    std::shared_ptr<Win_StdPrn> std_;
    std::shared_ptr<TPDFDrvr> pdf_;
    int row_ = 0;  // the first numbered line is the page's second
};

constexpr char kTestDocument[] = "Strona testowa";

// Runs a test on the current record's printer with the printer object's codes; the record as it was (opening
// a graphic printer computes its page into it) and the name are put back afterwards.
template <class Fn>
void with_test_printer(Fn&& fn) {
    const std::string kept_name = GETDEFPRINTERNAME();
    const Value record = PRNCONFSG(Value());
    set_current_printer(record);
    WINCHNG2PRN();
    fn(record);
    set_current_printer(record, kept_name);
}

}  // namespace

void WINTSTRPT() {
    with_test_printer([](const Value& record) {
        if (!WININITPRN(kTestDocument)) return;
        const PrinterRef p = pdf_writer() ? pdf_writer() : config_printer();
        // The PDF writer's document began with the file's choice.
        if (p && (p->IsPdf() || STARTPRINTDOC(kTestDocument))) {
            TestPage(p, record).print();
            if (!p->IsPdf()) ENDPRINTDOC();
        }
        WINENDPRN();
    });
}

void WINTSTFRM() {
    const std::string form = startup::install_dir() + "frmtest";
    const std::string table = startup::install_dir() + "{frmtest.DBF";
    if (!std::filesystem::exists(os::to_host(table))) {
        startup::alert("Brak testowego formularza " + table);
        return;
    }
    with_test_printer([&form](const Value&) { call_if_registered("W_FORM", Value(form), Value(), Value(true)); });
}

void WINASSISTRPT(const std::string& name, const Value& fields) {
    (void)name, (void)fields;
    WINTSTRPT();
    const Value record = PRNCONFSG(Value());
    Win_StdPrn printer(record.at(kPrnIdent).text_or());
    if (!open_std_printer(printer, record, false)) return;
    const int cols = printer.MaxCol() + 1, rows = printer.MaxRow() + 1;
    auto left = screen::held_value(Value(1)), right = screen::held_value(Value(cols)),
         top = screen::held_value(Value(1)), bottom = screen::held_value(Value(rows));
    screen::DialogForm form;
    form.entry(0, 0, " Lewa kolumna: ", left, "999");
    form.entry(1, 0, "Prawa kolumna: ", right, "999");
    form.entry(2, 0, " Górny wiersz: ", top, "999");
    form.entry(3, 0, " Dolny wiersz: ", bottom, "999");
    form.ok_button(5, 0);
    if (!form.run("Proszę spojrzeć na wydruk strony testowej i podać numery kolumn,;oraz wierszy, które są "
                  "wyraźnie wydrukowane na stronie."))
        return;
    const TestReading reading{int_of(*left), int_of(*right), int_of(*top), int_of(*bottom)};
    const Margins m = assisted_margins(reading, printer.char_width(), printer.line_height(), printer.dpi(),
                                       printer.GetPrintWidth(), printer.GetPrintHeight());
    std::string text = "Sugerowane wartości marginesów,;Po zatwierdzeniu proszę zignorować ewentualne ostrzeżenia.;";
    const char* const lines[] = {" Lewy margines: ", "Prawy margines: ", "Górny margines: ", "Dolny margines: "};
    for (int i = 0; i < 4; ++i) text += std::string(";") + lines[i] + four_places(m[static_cast<size_t>(i)]);
    if (startup::alert(text, {"Zatwierdź", "Rezygnacja"}) != 1) return;
    bool accepted = true;
    const Margins previous = {record.at(kPrnMarginLeft).num_or(0), record.at(kPrnMarginLeft + 1).num_or(0),
                              record.at(kPrnMarginLeft + 2).num_or(0), record.at(kPrnMarginLeft + 3).num_or(0)};
    const Margins kept = check_margins(printer, m, previous, accepted);
    for (int i = 0; i < 4; ++i) PRNCONFGET(kPrnMarginLeft + i, Value(kept[static_cast<size_t>(i)]));
}

void register_test_page_functions() {
    register_function("WINTSTRPT", &WINTSTRPT);
    register_function("WINTSTFRM", &WINTSTFRM);
    registry().add("WINASSISTRPT", [](Args a) {
        WINASSISTRPT(arg(a, 0).text_or(), arg(a, 1));
        return Value();
    });
}

}  // namespace vk::printing
