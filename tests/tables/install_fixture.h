// A fresh installation for tests of users, login and data sets: a root directory with the installation tables
// made from the catalogue, an opener by table number, and a dialog stand-in that answers from a queue.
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
#include "tables/catalogue.h"
#include "tables/install_tables.h"

namespace vk::test {

// Opens a catalogue table in the work area of its number with the indexes that exist.
inline bool open_by_number(int n) {
    auto d = tables::KORAFILE(n);
    if (!d) return false;
    tables::KORAPREPARE(*d);
    bool ok = false;
    run_protected(
        [&] {
            dbf::select(n);
            if (!dbf::use(d->dir_source + d->dbf, {.exclusive = false, .read_only = false, .alias = d->alias}))
                return;
            for (const auto& index : d->indexes)
                if (std::filesystem::exists(os::to_host(d->dir_source + index.file)))
                    dbf::add_index(d->dir_source + index.file);
            dbf::set_order(0);
            ok = true;
        },
        nullptr);
    return ok;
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
        for (const char* name : {"KORAOPEN", "KORACLOSE", "MYALERT"}) {
            const FunctionEntry* e = registry().find(name);
            if (e) saved_.push_back(*e);
        }
        registry().add("KORAOPEN", [](Args a) { return Value(open_by_number(static_cast<int>(arg(a, 0).num_or(0)))); });
        registry().add("KORACLOSE", [](Args a) {
            dbf::close(static_cast<int>(arg(a, 0).num_or(0)));
            return Value();
        });
        registry().add("MYALERT", [this](Args a) {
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
        for (const char* name : {"KORAOPEN", "KORACLOSE", "MYALERT"}) registry().remove(name);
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
