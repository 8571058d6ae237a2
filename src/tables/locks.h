// Record and file locks, appends and the reuse of deleted records, with the one timed retry rule behind them
// all; seeks in a given order. Everything acts on the current work area.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/value/value.h"
#include "startup/work_areas.h"

namespace vk::tables {

// Work-area positions are the start-up helpers' AreaState.
using startup::AreaState;
using startup::RAREA;
using startup::SAREA;

// What the retry rule needs of the screen: the bottom row, the message line, the tone that paces the tries,
// and a look into the keyboard buffer.
class RetryScreen {
  public:
    virtual ~RetryScreen() = default;
    // Saves the bottom row; each restore puts back the latest save not yet restored.
    virtual void save_bottom_row() = 0;
    virtual void restore_bottom_row() = 0;
    virtual void show_message(std::string_view text) = 0;
    virtual void clear_message() = 0;
    // Sounds a tone; its duration (in clock ticks of 1/18.2 s) is also the pause between tries.
    virtual void tone(double hertz, double ticks) = 0;
    // Takes every key typed so far, without waiting: true when one of them was Esc. Keys typed while a wait is
    // shown belong to no field, so none of them is left for the next one.
    virtual bool esc_pressed() = 0;
    // Waits up to `seconds` for a key: true when it was Esc.
    virtual bool wait_for_esc(double seconds) = 0;
};
// The screen the retry rule uses: the terminal's unless another is set (null: the terminal's again).
void set_retry_screen(RetryScreen* screen);
RetryScreen& retry_screen();

// Tries `attempt` until it succeeds, Esc is pressed or `seconds` run out (half a second per try, shown on the
// message line); with `ask` an expired wait offers to start again. Returns the last attempt's result.
// The wait a retry allows, in seconds, from the environment's public variable ("PRNTF" for files, "PRNTR" for
// records); 5 when it is not a number.
double wait_budget(const char* variable);
// What a save is told when a wait for another station's lock is given up.
inline constexpr const char* kSaveImpossible = "Zapisanie danych chwilowo niemożliwe";

// `declined`, when given, is set when the user was asked and chose not to try again (the failure told).
bool LOOPTIMEOUTED(const std::function<bool()>& attempt, const std::string& wait_text, double seconds,
                   bool ask, const std::string& failure_text, bool* declined = nullptr);

bool LOCKREC(bool ask = false, bool not_deleted = false, bool keep = false);
bool LOCKFILE(bool ask = false);
bool ADDREC(bool ask = false, bool keep = false);
// A blank, locked, current record: a deleted one reused from the top of the current order, else a new one.
bool ADDRECALL(bool ask = false, bool keep = false);
// The append lock of an area's table held while a new record's number is checked and stored
// (dbf::hold_append), waited for by the retry rule, so that two stations do not store one number; given up
// when this goes. With `ask` a wait that runs out asks whether to try again ("Zapisanie danych chwilowo
// niemożliwe").
class AppendHold {
  public:
    explicit AppendHold(int area, bool ask = false);
    ~AppendHold();
    AppendHold(const AppendHold&) = delete;
    AppendHold& operator=(const AppendHold&) = delete;
    bool held() const { return held_; }
    // Not held because the user, asked, chose not to try again: the refusal has been told.
    bool declined() const { return declined_; }

  private:
    int area_;
    bool held_ = false;
    bool declined_ = false;
};
void CZYSCREK();
bool REMOVEREC(bool ask = false, bool not_deleted = false, bool keep = false);
bool SOFTSEEK(const Value& order, const Value& key, bool last = false);
bool HARDSEEK(const Value& order, const Value& key, bool last = false);

void register_lock_functions();

}  // namespace vk::tables
