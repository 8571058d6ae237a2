// What the archive's and the restore's dialogs and reports share (internal to src/data_sets): the questions and
// choice lists, the progress window, the directories held with the lock file, the catalogue's groups and files,
// the files a directory lists and the drives.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "platform/value/value.h"
#include "screen/frames.h"
#include "startup/path_helpers.h"
#include "tables/opener.h"

namespace vk::data_sets {

// The description of a DOS error code.
std::string err(int code);
// A question through the alert box: the button chosen (1-based), 0 on Esc; `help` is its help identifier.
int ask(const std::string& text, const std::vector<std::string>& buttons = {}, const std::string& help = {});
// A number as a whole number's text.
std::string whole(double n);
std::string module_name(int module);

// A choice list through the universal dialog: the position chosen (1-based), 0 on Esc.
int choose(const std::string& text, const std::vector<std::string>& items, int start = 1,
           const std::string& help = {});

// A multi-selection through the universal dialog: the keys marked (the highlighted one when none is); nullopt
// on Esc.
std::optional<std::vector<std::string>> choose_many(const std::string& text,
                                                    const std::vector<std::pair<std::string, std::string>>& rows,
                                                    const std::string& help);

// The progress window drawn over the screen, which comes back when it goes.
class Progress {
  public:
    Progress() : saved_(term::save_region(0, 0, term::kRows - 1, term::kCols - 1)) {}
    ~Progress() { term::restore_region(saved_); }
    // Drawn again only when a text or the bar's length changes.
    void show(const std::string& title, const std::string& text, double total, double done) {
        const int step = total > 0 ? static_cast<int>(done / total * 200) : 0;
        if (step == step_ && title == title_ && text == text_) return;
        step_ = step;
        title_ = title;
        text_ = text;
        screen::ODOMETER1(title, text, total, done);
    }

  private:
    term::Region saved_;
    int step_ = -1;
    std::string title_, text_;
};

// Directories held with the lock file, each once.
class Locks {
  public:
    ~Locks() { release(); }
    // 0, or the DOS error why the directory could not be held.
    int lock(const std::string& directory) {
        const std::string key = text::upper_trimmed(directory);
        if (held_.count(key)) return 0;
        if (!startup::PATHEXIST(directory)) return 3;
        tables::PathLock l;
        if (!tables::LOCKPATH(directory, &l)) return 32;
        held_.emplace(key, l);
        return 0;
    }
    void release() {
        for (const auto& [dir, l] : held_) tables::release_path_lock(l);
        held_.clear();
    }

  private:
    std::map<std::string, tables::PathLock> held_;
};

// The catalogue's groups (1-based), a group's directory (ending in a backslash), a class's description.
Value& group_at(const Value& catalogue, size_t g);
size_t group_count(const Value& catalogue);
std::string dir_of(const Value& group);
std::string class_description(const std::string& type);

// Files as the directory lists them.
struct Listed {
    std::string name;  // program form
    double size = 0;
    Date date;
    std::string time;  // hh:mm:ss
};

// The regular files of a directory matching a name (wildcards allowed), in name order; errno-style DOS error
// in *error when the directory cannot be listed.
std::vector<Listed> list_files(const std::string& directory, const std::string& name, int* error);

bool drive_ready(char letter);
// The drive a drive choice starts on: the one wanted when it is ready, else the first ready drive offered.
char offered_drive(char wanted);
// A file entry's archive status is an error; the file is marked for restoring.
bool failed(const Value& file);
bool marked(const Value& file);

// Why a marked file's group was left as it was, the third item of the file's restore state {bytes restored,
// error, why}. The file that caused it holds its own cause and the group's other files WithGroup; a cause of
// the whole group is held by each of its files. The error is the file's own, else 3 for the directory and 5
// for any other cause.
enum class Left {
    No,
    WithGroup,       // for another file of the group
    RefusedDamaged,  // the user would not restore this file, archived with an error
    RefusedPart,     // the user would not restore this file in part
    Inaccessible,    // the file in the directory did not open and the user skipped it
    Failed,          // this file's own error
    Directory,       // the group's directory could not be written
    Held,            // the group's directory could not be held
    SwapFailed,      // the restored files could not replace the old ones
    Stopped,         // the user stopped the restore at this group
    NotReached,      // the restore was stopped before this group was restored
    Pending,         // a unit stopped part way names this file: its playback is still to come
};
void set_restore(const Value& file, double bytes, int error, Left why = Left::No);
// A state of two items says it by its error: 3 the directory, 5 with the group, any other the file's own.
Left left_why(const Value& file);
// A marked file of the group was left as it was: none of its files was restored.
bool group_left(const Value& group);

// A file problem's question: try again, skip the file (or the group), or stop.
enum class Choice { Retry, Skip, Abort };
Choice retry_skip_abort(const std::string& text, const char* skip = "Pomiń zbiór");

}  // namespace vk::data_sets
