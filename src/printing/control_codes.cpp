/*
 * Keeps the active table of printer control codes, which starts as a copy of the printer object's
 * table and can be replaced by the file table or any table installed by a caller. PRNPARGET reads
 * and changes codes by slot, PRNPARINTER lists the codes, labels or slots, and PRNGETCODE lets the
 * user pick a code by its label. PRNOUTCODE sends one slot's code to the printer device. PRNWIDTH
 * chooses a pitch code for a line of n characters from the local printer, the PDF writer, the
 * standard "~~W" codes or the driver's CPI codes, depending on config slot 22. printed_width and
 * printed_columns measure and cut lines while skipping embedded codes.
 */
#include "printing/control_codes.h"

#include <algorithm>
#include <cmath>

#include "platform/term/print_stream.h"
#include "platform/text/cp852.h"
#include "printing/device_output.h"
#include "printing/printer_config.h"
#include "printing/printer_object.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"

namespace vk::printing {
namespace {

ControlCodeTable make_object_table() {
    // There are 26 names, read from slot 5 onward, so kCodeSlots must not exceed 30.
    static const char* const names[] = {
        "~~NL    ", "~~NP    ", "~~W10   ", "~~W12   ", "~~W17   ", "~~W20   ", "~~BON   ", "~~BOFF  ", "~~DWON  ",
        "~~DWOFF ", "~~ULON  ", "~~ULOFF ", "~~ION   ", "~~IOFF  ", "~~SPSON ", "~~SPSOFF", "~~SBSON ", "~~SBSOFF",
        "~~CR    ", "~~SNSRF ", "~~ORATOR", "~~DRAFT ", "~~SF    ", "~~CF    ", "~~DSF   ", "~~DCF   "};
    static const char* const labels[] = {"Zmiana wiersza",
                                         "Zmiana strony",
                                         "Gęstość 10 CPI",
                                         "Gęstość 12 CPI",
                                         "Gęstość 17 CPI",
                                         "Gęstość 20 CPI",
                                         "Pogrubienie - początek",
                                         "Pogrubienie - koniec",
                                         "Poszerzenie - początek",
                                         "Poszerzenie - koniec",
                                         "Podkreślenie - początek",
                                         "Podkreślenie - koniec",
                                         "Kursywa - początek",
                                         "Kursywa - koniec",
                                         "Indeks górny - początek",
                                         "Indeks górny - koniec",
                                         "Indeks dolny - początek",
                                         "Indeks dolny - koniec",
                                         "Czcionka Courier",
                                         "Czcionka Sanserif",
                                         "Czcionka Orator",
                                         "Jakość Draft",
                                         "Wielkość czcionki",
                                         "Kolor czcionki",
                                         "Domyślna wielkość czcionki",
                                         "Domyślny kolor czcionki"};
    ControlCodeTable t;
    // Slots 1 to 4 stay empty in this table.
    t.codes.assign(kCodeSlots, "");
    for (int slot = 5; slot <= kCodeSlots; ++slot) {
        t.codes[slot - 1] = names[slot - 5];
        t.labels.emplace_back(labels[slot - 5]);
        // slots maps each label's position to its code slot, which PRNGETCODE uses.
        t.slots.push_back(slot);
    }
    return t;
}

ControlCodeTable make_file_table() {
    // Only the new-line and new-page codes are set here, and there are no labels, so PRNGETCODE
    // reports an uninitialised driver while this table is active.
    ControlCodeTable t;
    t.codes.assign(kCodeSlots, "");
    t.codes[kCodeNewLine - 1] = "\r\n";
    t.codes[kCodeNewPage - 1] = "\f\r";
    return t;
}

ControlCodeTable& active() {
    // Built on first use as a copy, so codes changed through PRNPARGET leave the object table
    // unchanged.
    static ControlCodeTable table = object_code_table();
    return table;
}

bool codes_on() {
    const Value on = config_slot(7);
    // A slot 7 that is not logical counts as codes on.
    return !on.is_logical() || on.logical();
}

}  // namespace

const ControlCodeTable& object_code_table() {
    static const ControlCodeTable t = make_object_table();
    return t;
}

const ControlCodeTable& file_code_table() {
    static const ControlCodeTable t = make_file_table();
    return t;
}

const ControlCodeTable& active_code_table() { return active(); }

void install_code_table(ControlCodeTable table) { active() = std::move(table); }

void WINCHNG2PRN() { active() = object_code_table(); }

void WINCHNG2FILE() { active() = file_code_table(); }

Value config_slot(int slot) { return PRNCONFGET(slot); }

Value set_config_slot(int slot, const Value& value) { return PRNCONFGET(slot, value); }

std::string PRNPARGET(int slot, const std::optional<std::string>& new_value) {
    ControlCodeTable& t = active();
    if (slot < 1 || slot > static_cast<int>(t.codes.size())) return "";
    // While codes are off, only slot 1, the new-line code and the new-page code are returned, and
    // no new value is stored for other slots.
    if (slot != 1 && slot != kCodeNewLine && slot != kCodeNewPage && !codes_on()) return "";
    std::string old = t.codes[slot - 1];
    if (new_value) t.codes[slot - 1] = *new_value;
    return old;
}

Value PRNPARINTER(int n) {
    const ControlCodeTable& t = active();
    Value out = Value::make_array();
    switch (n) {
        case 1:
            for (const std::string& c : t.codes) out.push(Value(c));
            return out;
        case 2:
            for (const std::string& l : t.labels) out.push(Value(l));
            return out;
        case 3:
            for (int s : t.slots) out.push(Value(s));
            return out;
        default: return Value();
    }
}

int PRNGETCODE(int default_slot) {
    const ControlCodeTable& t = active();
    if (t.labels.empty()) {
        startup::alert("Nie zainicjowany sterownik drukarki");
        return 0;
    }
    std::vector<screen::AlertItem> items;
    int start = 0;
    // start is the 1-based position of the default slot, or 0 when no label has it.
    for (size_t i = 0; i < t.labels.size(); ++i) {
        items.push_back({t.labels[i], std::nullopt});
        if (i < t.slots.size() && t.slots[i] == default_slot) start = static_cast<int>(i) + 1;
    }
    const int chosen = screen::alert_choice("Wybierz kod sterujący", items, start);
    // A cancelled or out-of-range choice gives 0.
    if (chosen < 1 || chosen > static_cast<int>(t.slots.size())) return 0;
    return t.slots[chosen - 1];
}

void PRNOUTCODE(int slot) {
    const term::Device old = term::set_device(term::Device::Printer);
    KS2METHOD(PRNPARGET(slot));
    term::set_device(old);
}

void NORMAL() { PRNOUTCODE(kCode10Cpi); }
void ELITE() { PRNOUTCODE(kCode12Cpi); }
void KONDENS() { PRNOUTCODE(kCode17Cpi); }

std::string std_width_code(int n, int width, double line_inches) {
    if (n <= width || line_inches <= 0) return "";
    // The code is only given when the line is wider than the page, and n is capped at three times
    // the width.
    n = std::min(n, 3 * width);
    // The pitch is rounded up, and the small margin keeps an exact division from rounding one step
    // too high. For 132 characters on 8 inches, 16.5 rounds up to 17, giving "~~W17" padded to
    // eight characters.
    const int pitch = static_cast<int>(std::ceil(n / line_inches - 1e-9));
    std::string code = "~~W" + std::to_string(pitch);
    code.resize(8, ' ');
    return code;
}

std::string driver_width_code(int n, int width, const std::string& cpi10, const std::string& cpi12,
                              const std::string& cpi17, const std::string& cpi20) {
    // Drivers without a code are skipped. At width 80, 137 characters take the 20 CPI code, 100
    // take the 17 CPI code and 90 take the 12 CPI code.
    if (!cpi20.empty() && n > static_cast<int>(1.7 * width)) return cpi20;
    if (!cpi17.empty() && n > static_cast<int>(1.2 * width)) return cpi17;
    if (!cpi12.empty() && n > width) return cpi12;
    return cpi10;
}

namespace {

int config_int(int slot, int fallback) {
    const Value v = config_slot(slot);
    return v.is_number() ? static_cast<int>(v.num()) : fallback;
}

// The length of the control code at the start of the text, 0 for a printed character: a printer object's
// eight-character "~~" code, the longest of the active driver's codes that begin with a control character, or a
// lone control character.
size_t code_at(std::string_view text) {
    // A "~~" code counts as eight characters, or as the rest of the text when it is shorter.
    if (text.substr(0, 2) == "~~") return std::min<size_t>(8, text.size());
    if (static_cast<unsigned char>(text[0]) >= 0x20) return 0;
    size_t longest = 1;
    const std::vector<std::string>& codes = active().codes;
    // The longest matching code from kCodeInit onward wins, so a multi-byte driver code is not
    // counted as several characters.
    for (size_t slot = kCodeInit; slot <= codes.size(); ++slot) {
        const std::string& code = codes[slot - 1];
        if (code.size() > longest && text.substr(0, code.size()) == code) longest = code.size();
    }
    return longest;
}

}  // namespace

int printed_width(std::string_view line) {
    int width = 0;
    for (size_t i = 0; i < line.size();) {
        const size_t code = code_at(line.substr(i));
        // Only printed characters add to the width, while codes are stepped over whole.
        if (code == 0) ++width;
        i += code ? code : 1;
    }
    return width;
}

std::string printed_columns(std::string_view line, size_t from, size_t to) {
    const bool plain = line.find("~~") == std::string_view::npos &&
                       std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    // Without any code, byte offsets are columns, and a `to` of npos means the end of the line.
    if (plain) return from < line.size() ? std::string(line.substr(from, to == std::string_view::npos ? to : to - from)) : "";
    std::string out;
    size_t column = 0;
    for (size_t i = 0; i < line.size();) {
        const size_t code = code_at(line.substr(i));
        const size_t length = code ? code : 1;
        // Codes at columns inside the range are kept, while those before `from` or at `to` and
        // beyond are dropped.
        if (column >= from && column < to) out.append(line.substr(i, length));
        if (code == 0) ++column;
        i += length;
    }
    return out;
}

std::string PRNWIDTH(int n) {
    const PrinterRef local = local_printer();
    // Checked in order: the local printer while the device is the printer, then an export, which
    // gets no code, then the PDF writer, then the configured codes.
    if (term::device() == term::Device::Printer && local) return local->CharPrnWidth(n);
    if (ISPRNEXCEL()) return "";
    if (const PrinterRef pdf = pdf_writer()) return pdf->CharPrnWidth(n);
    const int width = config_int(4, 80);
    // A slot 22 of 0 selects the standard "~~W" codes, which only a configured printer gets.
    if (config_int(22, 0) == 0) {
        if (config_printer() && n > width) return std_width_code(n, width, GETLENPAGEINCH());
        return "";
    }
    return driver_width_code(n, width, PRNPARGET(kCode10Cpi), PRNPARGET(kCode12Cpi), PRNPARGET(kCode17Cpi),
                             PRNPARGET(kCode20Cpi));
}

int PRNWIDMAX() {
    const int width = config_int(4, 80);
    // With standard codes, the widest line is three times the page width. Otherwise it is the
    // factor of the densest code the driver has, so width 80 with only a 17 CPI code gives 136.
    if (config_int(22, 0) == 0) return 3 * width;
    double f = 1.0;
    if (!PRNPARGET(kCode20Cpi).empty()) {
        f = 2.0;
    } else if (!PRNPARGET(kCode17Cpi).empty()) {
        f = 1.7;
    } else if (!PRNPARGET(kCode12Cpi).empty()) {
        f = 1.2;
    }
    return static_cast<int>(f * width);
}

// Page length and width come from config slots 3 and 4, defaulting to 66 and 80.
int PRNLENGTHPRN() { return config_int(3, 66); }
int PRNWIDTHPRN() { return config_int(4, 80); }

}  // namespace vk::printing
