// What the benchmarks under tools/ share: wall-clock time (<chrono> does not build with the CP852 execution
// character set), a fresh directory to work in, the times of a scripted terminal's waits and the filling of a
// table.
#pragma once

#include <time.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"

namespace vk::bench {

inline double wall_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The time fn takes, in seconds.
inline double seconds(const std::function<void()>& fn) {
    const double start = wall_ms();
    fn();
    return (wall_ms() - start) / 1e3;
}

// The directory a benchmark works in: the one given, otherwise `name` in the temporary directory; emptied and
// made the drive root.
inline std::filesystem::path work_directory(const char* name, const char* given = nullptr) {
    const std::filesystem::path dir = given ? std::filesystem::path(given) : std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    os::set_root(dir);
    return dir;
}

// Notes the time of every wait for input: the time between two waits is the work of the key between them.
class TimedScript : public term::ScriptedBackend {
  public:
    bool read(term::Event& out, int timeout_ms) override {
        if (timeout_ms != 0) waits.push_back(wall_ms());
        return term::ScriptedBackend::read(out, timeout_ms);
    }
    std::vector<double> waits;
};

// Appends the rows to a table opened exclusively in work area 1, then closes it.
inline void fill_table(const char* file, const std::function<void()>& rows) {
    dbf::select(1);
    dbf::use(file, {true, false, "FILL"});
    rows();
    dbf::close(1);
}

}  // namespace vk::bench
