// A fresh installation for tests of users, login and data sets: a root directory with the installation tables
// made from the catalogue, and a dialog stand-in that answers messages and questions from a queue.
#pragma once

#include <unistd.h>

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
#include "screen/dialog.h"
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
    explicit Installation(const char* name) {
        root_ = std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "TQ" / "INSTAL");
        os::set_root(root_);
        os::change_dir("\\");
        static bool registered = false;
        if (!registered) register_all_functions();
        registered = true;
        dbf::close_all();
        vars().release_all();
        const FunctionEntry* real = registry().find("MYALERT");
        if (real) saved_.push_back(*real);
        registry().add("MYALERT", [this](Args a) {
            // Forms are read on the scripted terminal by the real dialog; messages and questions are answered
            // from the queue.
            const Value& items = arg(a, 1);
            if (items.is_array() && items.size() > 0 && items.at(1).is_object())
                return Value(screen::alert_form(arg(a, 0).text_or(), items));
            texts.push_back(arg(a, 0).text_or());
            if (answers.empty()) return Value(0);
            const int n = answers.front();
            answers.pop_front();
            return Value(n);
        });
        term::reset();
        term::set_backend(std::make_unique<term::ScriptedBackend>());
    }
    ~Installation() {
        dbf::close_all();
        // Later tests of the same program see the functions as they were.
        registry().remove("MYALERT");
        for (const FunctionEntry& e : saved_) registry().add(e.name, e.fn, e.trust);
        term::set_backend(std::make_unique<term::ScriptedBackend>());
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    const std::filesystem::path& root() const { return root_; }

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

    std::vector<std::string> texts;  // every MYALERT text in order
    std::deque<int> answers;         // MYALERT answers, 0 when none are left

  private:
    std::filesystem::path root_;
    std::vector<FunctionEntry> saved_;
};

}  // namespace vk::test
