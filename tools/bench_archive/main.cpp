// Archive and restore of the fixed-asset group against copying the same files, in one run (by hand, never in the
// tests):
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build/release --target bench_archive
//   build/release/tools/bench_archive/bench_archive [cards] [directory]
// The group holds the asset tables with `cards` cards (100,000 by default). The copy copies the group's files to
// another directory; the archive writes them as stored (method 0) and packed (method 2) parts on drive A, and each
// archive is restored over the group. Every question is answered as a user would accept it. A ratio is the
// operation's time over the copy's: the goal is 3 or less. The restore flushes what it wrote before it swaps the
// group in, so it is also set against a copy flushed the same way.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../bench_support.h"
#include "../tool_args.h"
#include "app_init.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/alert_stand_in.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "data_sets/archive_dialogs.h"
#include "screen/get_field.h"
#include "startup/users.h"
#include "tables/data_sets.h"
#include "tables/install_tables.h"

namespace {

using namespace vk;
namespace fs = std::filesystem;

// Accepts every form, the whole set and the current set, and ends each run with "Koniec".
class Accept : public term::AlertStandIn {
  public:
    std::optional<Value> answer(Args args) override {
        const std::string text = args.empty() ? std::string() : args[0].text_or();
        if (args.size() > 1 && args[1].is_array())
            for (const Value& item : *args[1].array()) {
                auto* field = item.is_object() ? dynamic_cast<screen::BGet*>(item.object().get()) : nullptr;
                if (field && field->slot(screen::cargo::kButton).num_or(-1) == screen::kButtonOk)
                    screen::call_block(field->slot(screen::cargo::kAction));
            }
        for (const char* end : {"Archiwacja zakończona poprawnie!", "Odtwarzanie poprawne!"})
            if (text.find(end) != std::string::npos) return Value(2);
        if (text.find("Brak") != std::string::npos || text.find("Błąd") != std::string::npos ||
            text.find("UWAGA") != std::string::npos) {
            std::fprintf(stderr, "unexpected: %s\n", text.c_str());
            std::exit(1);
        }
        return Value(1);
    }
};

uintmax_t group_bytes(const fs::path& dir) {
    uintmax_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() != ".NTX") n += e.file_size();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const tool::Usage usage{"bench_archive", "[CARDS] [DIRECTORY]",
                            "Archives and restores a group of CARDS cards (100000) against copying its files, in\n"
                            "DIRECTORY (emptied first) or a temporary one."};
    const tool::Arguments args(argc, argv, usage, 2);
    const auto cards = static_cast<uint32_t>(args.number(1, "cards", 100'000));
    const fs::path dir = bench::work_directory("vk_bench_archive", args.text(2));
    fs::create_directories(dir / "DYSK");
    fs::create_directories(dir / "DANE" / "ST");
    std::ofstream(dir / "DRIVES.INI") << "A=" << (dir / "DYSK").string() << "\n";
    os::set_root(dir);
    register_all_functions();
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    Accept accept;
    term::set_alert_stand_in(&accept);
    tables::SetDescriptor set;
    set.set = 1;
    set.set_name = "Bench";
    set.branch = 1;
    set.branch_name = "Centrala";
    set.classes["ST_DAT"] = tables::ClassEntry{"\\DANE\\ST\\", 1, "Środki trwałe", "ST_DAT"};
    tables::set_current_set(set);
    startup::USER_SYSTEM(14);

    // The administrator, allowed every branch and set: a restore offers only the sets its user may work in.
    tables::create_table_files(3);
    dbf::use("\\TQ\\INSTAL\\UZYTK.DBF", {false, false, "UZ"});
    dbf::append();
    dbf::put("NR_UZYTK", Value(" 0"));
    dbf::put("GROUPS", Value("\x01\xF6\x02"));
    dbf::put("SETS", Value("\x01\xF6\x02"));
    dbf::put("AKTYWNY", Value(true));
    dbf::commit();
    dbf::close();

    const auto record = tables::KORASETFILES("ST_DAT");
    for (const tables::DataClassFile& f : record->files)
        if (const int* n = std::get_if<int>(&f.table); n && *n != 107) tables::create_table_files(*n);
    dbf::create("\\DANE\\ST\\PACZFK.DBF", {{"TRESC", 'C', 30, 0}});
    std::ofstream(dir / "DANE" / "ST" / "DeZIRMem.MEM") << "parametry";
    bench::fill_table("\\DANE\\ST\\KST.DBF", [&] {
        for (uint32_t i = 1; i <= cards; ++i) {
            dbf::append();
            dbf::put("NRINW", Value(std::to_string(i)));
            dbf::put("NAZWA", Value("ŚRODEK TRWAŁY NUMER " + std::to_string(i)));
            dbf::put("GRUPA", Value(std::to_string(100 + i % 700)));
            dbf::put("ROKPROD", Value(std::to_string(1990 + i % 30)));
        }
    });
    const fs::path data = dir / "DANE" / "ST";
    const double bytes = static_cast<double>(group_bytes(data));

    const double copy = bench::seconds([&] {
        fs::create_directories(dir / "KOPIA");
        for (const auto& e : fs::directory_iterator(data))
            if (e.path().extension() != ".NTX")
                fs::copy_file(e.path(), dir / "KOPIA" / e.path().filename(), fs::copy_options::overwrite_existing);
    });
    // The copy made durable as the restore makes its files (each file and the directory flushed).
    const double synced = bench::seconds([&] {
        fs::create_directories(dir / "KOPIA2");
        for (const auto& e : fs::directory_iterator(data)) {
            if (e.path().extension() == ".NTX") continue;
            const fs::path to = dir / "KOPIA2" / e.path().filename();
            fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
            const int fd = ::open(to.c_str(), O_RDONLY);
            ::fsync(fd);
            ::close(fd);
        }
        const int fd = ::open((dir / "KOPIA2").c_str(), O_RDONLY | O_DIRECTORY);
        ::fsync(fd);
        ::close(fd);
    });
    std::printf("group: %u cards, %.1f MB; copy %.3f s, copy flushed %.3f s\n", cards, bytes / 1e6, copy, synced);
    for (int method : {0, 2}) {
        fs::remove_all(dir / "DYSK");
        fs::create_directories(dir / "DYSK");
        bool ok = false;
        const double archive = bench::seconds([&] {
            tables::ArchiveControl c = tables::ARCCONTROL("BENCH", "Bench", "A");
            c.method = method;
            Value catalogue;
            ok = data_sets::ARCHMODULE(catalogue, {"ST_DAT"}) && data_sets::ARCHIVE(catalogue, c);
        });
        if (!ok) return 1;
        uintmax_t parts = 0;
        for (const auto& e : fs::directory_iterator(dir / "DYSK")) parts += e.file_size();
        const double restore = bench::seconds([&] { ok = data_sets::MODULERESTORE({"ST_DAT"}); });
        if (!ok) return 1;
        std::printf("method %d: archive %.3f s (%.2fx copy, parts %.1f MB), restore %.3f s (%.2fx copy, %.2fx the "
                    "flushed copy)\n",
                    method, archive, archive / copy, static_cast<double>(parts) / 1e6, restore, restore / copy,
                    restore / synced);
    }
    return 0;
}
