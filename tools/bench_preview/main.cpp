// The preview of a long report, by hand (never in the tests):
//   cmake --build build/release --target bench_preview && build/release/tools/bench_preview/bench_preview [lines]
// Prints a report of 50,000 lines of about 130 columns into the preview file through CALLPRINT and reads it in
// the viewer: the time to the first screen (from the start of the run), of End, PgUp, a search from the top
// for a text on the last line, and the resident memory before and after the viewer.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "../tool_args.h"
#include "app_init.h"
#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "printing/destination.h"
#include "printing/device_output.h"

namespace {

using namespace vk;

double now() { return bench::wall_ms() / 1e3; }

long rss_kb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// The scripted keys, with the time each wait for input comes after the event before it.
class TimedBackend : public term::ScriptedBackend {
  public:
    using ScriptedBackend::ScriptedBackend;
    bool read(term::Event& out, int timeout_ms) override {
        if (timeout_ms != 0) {
            const double t = now();
            waits.push_back(t);
            rss.push_back(rss_kb());
            top_line = term::screen_line(2);
        }
        return ScriptedBackend::read(out, timeout_ms);
    }
    std::vector<double> waits;
    std::vector<long> rss;
    std::string top_line;  // the viewer's first line at the last wait
};

}  // namespace

int main(int argc, char** argv) {
    const tool::Usage usage{"bench_preview", "[LINES]",
                            "Times the preview of a report of LINES lines (50000)."};
    const tool::Arguments args(argc, argv, usage, 1);
    const int lines = static_cast<int>(args.number(1, "lines", 50000, 1, 10'000'000));
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("vk_bench_preview_" + std::to_string(::getpid()));
    fs::create_directories(root / "TQ" / "INSTAL");
    os::set_root(root);
    os::change_dir("\\");
    register_all_functions();

    // Keys: End, PgUp, Home, then F2 "OSTATNIA" (the dialog: text, Enter on the field, on each box, then the
    // search), Esc.
    auto backend = std::make_unique<TimedBackend>();
    backend->add_keys("End\nPgUp\nHome\nF2\n\"OSTATNIA\"\nEnter\nEnter\nEnter\nEsc\n");
    TimedBackend* timed = backend.get();
    if (std::getenv("VK_BENCH_SCREENS")) backend->record_screens(std::getenv("VK_BENCH_SCREENS"));
    term::set_backend(std::move(backend));

    std::string body;
    for (int c = 0; c < 13; ++c) body += " kolumna" + std::to_string(c) + " ";
    body.resize(120, '.');
    const double start = now();
    double written = 0;
    long rss_before = 0;
    const Value report = block_of([&](Args) {
        term::set_device(term::Device::Printer);
        for (int i = 1; i <= lines; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%8d ", i);
            printing::WINDEVOUT(Value(std::string(number) + body + (i == lines ? " OSTATNIA" : "") + "\r\n"));
        }
        term::set_device(term::Device::Screen);
        written = now();
        rss_before = rss_kb();
        return Value(1);
    });
    try {
        printing::CALLPRINT(report, true);
    } catch (const term::InputExhausted&) {
    }
    const std::vector<double>& w = timed->waits;
    if (w.size() < 9) {
        std::printf("the viewer waited %zu times only\n", w.size());
        return 1;
    }
    std::printf("lines: %d, report written in %.3f s\n", lines, written - start);
    std::printf("first screen: %.3f s from the start (%.4f s after the file was written)\n", w[0] - start,
                w[0] - written);
    std::printf("End: %.4f s\n", w[1] - w[0]);
    std::printf("PgUp: %.4f s\n", w[2] - w[1]);
    // The last wait follows the search (the dialog's last Enter); the screen then shows the last line on top.
    std::printf("search from the top to the last line: %.4f s (%s)\n", w[w.size() - 1] - w[w.size() - 2],
                timed->top_line.find(std::to_string(lines) + "  kolumna0") != std::string::npos ? "found" : "NOT FOUND");
    long peak = 0;
    for (long r : timed->rss) peak = std::max(peak, r);
    std::printf("resident memory: %ld kB before the viewer, %ld kB at most while viewing\n", rss_before, peak);
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
