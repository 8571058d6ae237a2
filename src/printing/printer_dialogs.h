// The printer dialogs: the list of configured printers edited on screen, each printer's parameters by its kind,
// the margin check of a graphic printer and the margins proposed from what the user reads on a test page.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::printing {

class Win_StdPrn;

// The list dialog shown until it ends with save or cancel (form 2: the short form, only "Zapisz"); false when
// no printer is the default afterwards. The list is saved and the default made current at the end.
bool PRNSETCONFIG(int form = 1);
// One pass of the list dialog: 1 saved, 2 cancelled, 0 to be shown again.
int WINPRNSET(int form);
// The parameters of the current record by its kind: false when cancelled (the edited slots put back).
bool WINPRNSETPARAM(int index, const std::string& name, int row);

// Margins of a graphic printer in millimetres: left, right, top, bottom.
using Margins = std::array<double, 4>;
// The sides ("lewy", "prawy", "górny", "dolny") whose margin lies outside the printer's printable area.
std::vector<std::string> margins_outside(const Win_StdPrn& printer, const Margins& mm);
// The printer's limits (its printable area's edges) in millimetres.
Margins margin_limits(const Win_StdPrn& printer);
// The warning of margins outside the printable area: the margins to keep (the previous ones after "Powrót",
// the limits after "Domyślny"); `accepted` false after "Powrót".
Margins check_margins(const Win_StdPrn& printer, const Margins& edited, const Margins& previous, bool& accepted);

// Margins proposed from the first and last clearly printed column and row of a test page: the character
// width and line height in device pixels, the resolution and the printable page's width and height.
struct TestReading {
    int left_col = 1, right_col = 1, top_row = 1, bottom_row = 1;
};
Margins assisted_margins(const TestReading& r, int char_w, int line_h, int dpi, int page_w, int page_h);

void register_printer_dialog_functions();

}  // namespace vk::printing
