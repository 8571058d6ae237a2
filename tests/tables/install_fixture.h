// A fresh installation for tests of users, login and data sets: a root directory with the installation tables
// made from the catalogue, and a dialog stand-in that answers messages and questions from a queue.
#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "app_init.h"
#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"
#include "tables/catalogue.h"
#include "tables/install_tables.h"
#include "tables/opener.h"

namespace vk::test {

// Opens a catalogue table in the work area of its number.
inline bool open_by_number(int n) {
    return tables::KORAOPEN(n) && dbf::used(n);
}

class Installation {
  public:
    explicit Installation(const char* name) : root_(name) {
        // Forms are read on the scripted terminal by the real dialog; messages and questions are answered from
        // the queue.
        dialog_.forms = true;
        term::set_backend(std::make_unique<term::ScriptedBackend>());
    }
    ~Installation() {
        dbf::close_all();
        term::set_backend(std::make_unique<term::ScriptedBackend>());
    }
    const std::filesystem::path& root() const { return root_.path(); }

    void create(std::initializer_list<int> tables) {
        for (int n : tables) tables::create_table_files(n);
    }
    // Appends a record to table n (opened for it and closed again): field name -> value.
    void add(int n, const std::vector<std::pair<const char*, Value>>& fields) {
        const bool was_open = dbf::used(n);
        if (!was_open) open_by_number(n);
        dbf::AreaScope scope(n);
        dbf::append();
        for (const auto& [name, value] : fields) dbf::put(name, value);
        dbf::commit();
        dbf::unlock();
        if (!was_open) dbf::close(n);
    }
    // Keys for the scripted terminal (a key script).
    void keys(const std::string& script) {
        auto backend = std::make_unique<term::ScriptedBackend>();
        backend->add_keys(script);
        term::set_backend(std::move(backend));
    }

  private:
    bool fresh_ = (reset_program_state(), true);  // before the dialog is captured
    TempRoot root_;
    AlertCapture dialog_;

  public:
    std::vector<std::string>& texts = dialog_.texts;  // every MYALERT text in order
    std::deque<int>& answers = dialog_.answers;       // MYALERT answers, 0 when none are left
};

}  // namespace vk::test
