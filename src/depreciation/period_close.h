// The period close and its cancellation, for all active cards and for the liquidated ones: write-off rows
// booked into AMORT and the yearly rows, documents approved, the processing period moved. Each runs over the
// card, yearly-value, write-off and document tables held exclusively, as one journalled unit: stopped part way
// (the program killed, a write error, a full disk) it leaves the tables and the parameter file as they were.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vk::depreciation {

// The processing period that follows the close of rm, and the period whose close a cancellation from rm undoes
// (also the last closed period of the reports), for a write-off frequency and financial year's first month.
std::string next_period(std::string_view rm, char frequency, std::string_view fin_start);
std::string previous_period(std::string_view rm, char frequency, std::string_view fin_start);
// The same with the module parameters.
std::string WYZNACZNOWY(std::string_view rm);
std::string WYZNACZSTARY(std::string_view rm);

// The menu actions.
void AKTUALIZUJ();
void AKTZLIKW();
void ANULUJ();
void ANULZLIKW();

// One card (the current KST record) and its documents; the tables are open and DOKRUCH is in order 5. AKTJEDEN
// tells whether the card has unapproved documents (ZATWDOK has nothing to do otherwise).
bool AKTJEDEN(std::string_view rm, bool liquidated);
void ZATWDOK(std::string_view nrinw, std::string_view rm, bool liquidated);
void ANULUJJEDEN(std::string_view rm, bool liquidated);
void ODTWDOK(std::string_view nrinw, std::string_view rm);

// Removes the decree lines stamped with the period; a voucher goes with its last line, typed lines stay.
void CLEARAUTO(const std::string& period);

// What a close or cancellation shows of its progress after each card: the screen's progress window by default.
// Tests put their own in its place (an empty one puts the default back).
using CloseProgress = std::function<void(const std::string& title, const std::string& text, long total, long done)>;
void set_close_progress(CloseProgress progress);

void register_period_close_functions();

}  // namespace vk::depreciation
