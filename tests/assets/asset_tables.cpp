/*
 * Test fixtures and helpers for the asset module's tables. AssetTables builds each case on a fresh
 * root with a scripted terminal and module parameters held in memory from `params`. Functions
 * swapped in by replace are put back at TearDown. The free helpers read tables back through the
 * program's own open and close, forcing deleted records into view and then restoring the setting.
 * expect_whole_or_none snapshots a directory's files, runs a change whole and then stopped at each
 * write, and requires every outcome to equal either the state before or the state after.
 */
#include "asset_tables.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app_init.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "startup/users.h"
#include "tables/opener.h"
#include "test_files.h"
#include "support/child_process.h"
#include "support/key_script.h"
#include "support/killed_at.h"

namespace vk::test {
namespace fs = std::filesystem;

void AssetTables::SetUp() {
    fs::create_directories(root_.path() / "DANE" / "ST");
    dbf::set_deleted_hidden(true);
    text::date_settings().format = "yyyy.mm.dd";
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    vars().declare_public("PRNTR", Value(5));
    vars().declare_public("PRNTF", Value(5));

    // Keys are the 1-based parameter numbers; parameters_in_file stores key n at index n-1.
    params = {{2, Value(2020)}, {3, Value("202403")}, {6, Value("M")},
              {21, Value("01")}, {24, Value(false)},   {32, Value(true)}};
    params_in_memory_.emplace(params);
}

void AssetTables::TearDown() {
    // An entry without fn means the name was not registered before its first replace, so it is
    // removed rather than re-added.
    for (auto& [name, entry] : replaced_) {
        if (entry.fn) {
            registry().add(name, entry.fn, entry.trust);
        } else {
            registry().remove(name);
        }
    }
    dbf::close_all();
    params_in_memory_.reset();
}

void AssetTables::parameters_in_file() {
    std::error_code ec;
    // A missing file is not an error here, because the error code is only collected.
    fs::remove(os::to_host(assets::parameter_file()), ec);
    assets::ModuleParameterSet values = assets::INICST_MEM();
    for (const auto& [n, value] : params) values[static_cast<size_t>(n - 1)] = value;
    // The in-memory holder is dropped before the write so that ZAPST_MEM and all later reads use
    // the file.
    params_in_memory_.reset();
    ASSERT_TRUE(assets::ZAPST_MEM(values));
}

void AssetTables::replace(const char* name, NativeFunction fn) {
    const FunctionEntry* e = registry().find(name);
    // Only the first replacement of a name records what was there, so repeated replaces still
    // restore the original.
    if (!replaced_.count(name)) replaced_[name] = e ? *e : FunctionEntry{};
    registry().add(name, std::move(fn));
}

void AssetTables::grant(int level) {
    startup::USER_SYSTEM(14);
    // Every one of the 25 positions gets the same digit: level 5 gives "5555…5".
    startup::current_user().rights = std::string(25, static_cast<char>('0' + level));
}

void AssetTables::ready_to_close() {
    grant(startup::kWritingLevel);
    params[1] = Value(true);
    params[7] = Value("B");
    params[8] = Value("D");
    params[12] = Value(false);
    // The answer given once `answers` is empty, chosen for each question a close asks.
    otherwise = 2;
}

void AssetTables::open(int n) { ASSERT_TRUE(tables::KORAOPEN(n, {}, "AP")) << n; }

void AssetTables::add(int n, const std::vector<std::pair<const char*, Value>>& fields) {
    dbf::AreaScope scope(n);
    ASSERT_TRUE(dbf::append());
    for (const auto& [name, value] : fields) dbf::put(name, value);
    dbf::commit();
    dbf::unlock();
}

std::vector<std::string> AssetTables::with_keys(const std::string& keys, const std::function<void()>& fn) {
    return test::cp852_screens_of_keys(keys, fn);
}

void AssetTables::clear(int n) {
    dbf::AreaScope scope(n);
    ASSERT_TRUE(dbf::flock());
    const int order = dbf::order();
    // Order 0 walks records by number, so deleting cannot move the walk through an index; the
    // caller's order comes back afterwards.
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) dbf::delete_record();
    dbf::commit();
    dbf::unlock();
    dbf::set_order(order);
}

QuietRetry::QuietRetry(bool gives_up, unsigned pause_us) : gives_up_(gives_up), pause_us_(pause_us) {
    // Registers itself for the lifetime of the object; the destructor unregisters, so an instance
    // must not outlive the case.
    tables::set_retry_screen(this);
}

QuietRetry::~QuietRetry() {
    tables::set_retry_screen(nullptr);
}

void QuietRetry::tone(double, double) {
    if (pause_us_) ::usleep(pause_us_);
}

std::string as_text(const Value& v) {
    if (v.is_number()) return text::format_fixed(v.num_or(0), 2);
    // An empty date gives "" rather than its DTOS form.
    if (v.is_date()) return v.date_or().empty() ? "" : v.date_or().dtos();
    if (v.is_logical()) return v.logical_or(false) ? "T" : "F";
    return std::string(text::alltrim(v.text_or()));
}

Rows table_rows(int n, bool live) {
    Rows out;
    EXPECT_TRUE(tables::KORAOPEN(n, {}, "AP"));
    dbf::AreaScope in(n);
    dbf::set_order(0);
    const bool hidden = dbf::deleted_hidden();
    // Deleted records are made visible so they can be marked "*" or skipped by `live`; the
    // caller's setting is restored.
    dbf::set_deleted_hidden(false);
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        if (live && dbf::deleted()) continue;
        Row row;
        for (int i = 1; i <= dbf::field_count(); ++i) row[dbf::field(i).name] = as_text(dbf::get(i));
        if (dbf::deleted()) row["*"] = "deleted";
        out.push_back(row);
    }
    dbf::set_deleted_hidden(hidden);
    tables::KORACLOSE(n);
    return out;
}

std::vector<std::string> whole_table_listing(int n, const char* field) {
    std::vector<std::string> listed;
    EXPECT_TRUE(tables::KORAOPEN(n, {}, "AP"));
    dbf::AreaScope in(n);
    std::vector<std::string> files;  // as the program names them
    for (const std::string& host : dbf::table_files()) {
        // A host path such as root/DANE/ST/KST.DBF becomes "\DANE\ST\KST.DBF", the name the
        // program uses.
        std::string path = "/" + fs::relative(host, os::to_host("\\")).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        files.push_back(path);
    }
    // The first file is the table and the rest are passed with it; the check must report no
    // problems.
    EXPECT_EQ(dbf::check(files.front(), std::vector<std::string>(files.begin() + 1, files.end())),
              std::vector<std::string>{});
    const bool hidden = dbf::deleted_hidden();
    dbf::set_deleted_hidden(false);
    // Orders run from 0 (record number) through the last index inclusive.
    for (int order = 0; order <= dbf::order_count(); ++order) {
        dbf::set_order(order);
        std::map<uint32_t, int> seen;
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            ++seen[dbf::recno()];
            if (order == 0 && !dbf::deleted()) {
                bool blank = true;
                for (int i = 1; i <= dbf::field_count(); ++i) {
                    const std::string value = as_text(dbf::get(i));
                    // Logical fields always print "T" or "F", so only the other fields decide
                    // blankness; zero amounts count as blank.
                    if (dbf::field(i).type != 'L') blank = blank && (value.empty() || value == "0.00" || value == "0");
                }
                EXPECT_FALSE(blank) << "record " << dbf::recno() << " is live and blank";
            }
        }
        // Together with the per-record count below, each record appears exactly once in this
        // order.
        EXPECT_EQ(seen.size(), dbf::lastrec()) << "order " << order;
        for (const auto& [rec, times] : seen) EXPECT_EQ(times, 1) << "order " << order << ", record " << rec;
    }
    dbf::set_deleted_hidden(hidden);
    dbf::set_order(1);
    // Deleted records are hidden again, so the listing holds only live ones under order 1.
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) listed.push_back(as_text(dbf::get(field)));
    tables::KORACLOSE(n);
    return listed;
}

void parameters_changed_elsewhere(const std::function<void(assets::ModuleParameterSet&)>& change) {
    const pid_t other = fork_child();
    if (other == 0) {
        const bool written = assets::update_parameters([&change](assets::ModuleParameterSet& p) {
            change(p);
            return true;
        });
        // The child's exit code reports whether the write succeeded; exited_with checks it in the
        // parent.
        end_child(written ? 0 : 1);
    }
    int status = -1;
    ::waitpid(other, &status, 0);
    EXPECT_TRUE(exited_with(status));
}

std::map<std::string, std::string> file_contents(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        out[e.path().filename().string()] = s.str();
    }
    return out;
}

void put_file_contents(const fs::path& dir, const std::map<std::string, std::string>& files) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && !files.count(e.path().filename().string())) fs::remove(e.path());
    for (const auto& [name, bytes] : files) std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
}

std::vector<std::string> expect_whole_or_none(const fs::path& dir, const std::function<void()>& work,
                                              const std::function<std::vector<std::string>()>& state) {
    // Areas are closed before the snapshot and before each state, so the tables are reopened from
    // the files on disk.
    dbf::close_all();
    const std::map<std::string, std::string> saved = file_contents(dir);
    const std::vector<std::string> before = state();
    work();
    dbf::close_all();
    const std::vector<std::string> after = state();
    // A change that leaves the state unchanged would pass every whole-or-none check trivially.
    EXPECT_NE(after, before) << "the change did nothing";
    const bool stopped = stopped_at_each_write(
        [&] {
            dbf::close_all();
            // Runs before each stopped run, putting the files back to their state before the
            // change.
            put_file_contents(dir, saved);
        },
        work,
        [&](const std::string& stop) {
            dbf::close_all();
            const std::vector<std::string> now = state();
            EXPECT_TRUE(now == before || now == after) << stop << ": " << now.size() << " rows";
        });
    EXPECT_TRUE(stopped);
    dbf::close_all();
    return after;
}

}  // namespace vk::test
