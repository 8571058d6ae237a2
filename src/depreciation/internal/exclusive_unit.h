// The tables of a close held exclusively, one journalled unit over them and the parameter file: anything that
// goes wrong before the unit is complete (a run-time error, the program killed, a write that fails) leaves the
// tables and the parameter file as they were.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tables/write_journal.h"

namespace vk::depreciation {

class ExclusiveUnit {
public:
    ExclusiveUnit() = default;
    ExclusiveUnit(const ExclusiveUnit&) = delete;
    ExclusiveUnit& operator=(const ExclusiveUnit&) = delete;
    ~ExclusiveUnit();

    // Opens the tables (TYPYDOK and the tables only read shared); false when one of them cannot be opened, with
    // every table closed again and nothing changed.
    bool open(const std::vector<int>& exclusive, bool types, const std::vector<int>& read = {});

    // Runs the work; any run-time error stops it and gives back the tables and the parameter file, with a
    // message. True when the work's changes are on disk.
    bool run(const std::function<void()>& work);
    // The same for work that may give up: false from it plays the unit back without a message.
    bool run_or_abandon(const std::function<bool()>& work);

    void close();

private:
    bool open_one(int n, const char* mode);

    std::vector<int> opened_;
    std::vector<int> journalled_;
    std::unique_ptr<tables::WriteJournal> journal_;
};

// The close's progress after each card (the screen's window, or what set_close_progress put in its place).
void show_close_progress(const std::string& title, const std::string& text, long total, long done);
// With the tables held, whether the period the user confirmed is still the one in the parameter file; when
// another station has moved it, the user is told and false returned.
bool period_unchanged(const std::string& confirmed);
// Stores the processing period in the parameter file (a failed write is raised) and refreshes the status text.
void store_period(const std::string& rm);

// The year of a period "RRRRMM", and the first year of the financial year the period lies in.
int year_of(std::string_view rm);
std::string fin_year(std::string_view rm);
// The question before a close or its cancellation (true: "Kontynuuj"); its help is that of the menu entry
// that started it.
bool ask_continue(const std::string& text, std::string_view help);

}  // namespace vk::depreciation
