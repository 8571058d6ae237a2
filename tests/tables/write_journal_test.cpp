// The write journal: a unit rolled back, a unit whose program was killed part way and recovered, a committed
// unit, and a unit still held by a running program left alone. The table is held exclusively, so the engine
// keeps its changes in memory until the commit.
#include "tables/write_journal.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/os/processes.h"
#include "startup/alert_by_name.h"
#include "support/child_process.h"
#include "support/dialog_capture.h"
#include "tables/fixtures.h"

namespace vk::tables {
namespace {

using test::TablesRoot;

constexpr int kArea = 210;
constexpr int kAfterPack = 1000;

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every file of the data directory but journals, with its bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() != kJournalExtension) files[e.path().filename().string()] = slurp(e.path());
    return files;
}

int journals(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().extension() == kJournalExtension;
    return n;
}

// The syncs of files made while `recorded_syncs` is set, in order: the file each reached (device and inode: the
// journal is synced under a name it no longer has) and whether it was one of data alone (the journal's). This
// test program takes the place of the C library's fsync and fdatasync to see them.
struct SeenSync {
    std::pair<dev_t, ino_t> file;
    bool data_only = false;
};
std::vector<SeenSync>* recorded_syncs = nullptr;

void note_sync(int fd, bool data_only) {
    struct stat st {};
    if (recorded_syncs && fstat(fd, &st) == 0) recorded_syncs->push_back({{st.st_dev, st.st_ino}, data_only});
}

std::pair<dev_t, ino_t> file_id(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return {st.st_dev, st.st_ino};
}

class WriteJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string table = std::string(TablesRoot::kDataDir) + "ROWS.DBF";
        ASSERT_TRUE(dbf::create(table, {{"KEY", 'C', 6}, {"AMOUNT", 'N', 12, 2}, {"NOTE", 'M', 10}}));
        open();
        dbf::IndexPlan plan;
        plan.key = dbf::compile("KEY");
        ASSERT_TRUE(dbf::create_index(std::string(TablesRoot::kDataDir) + "ROWS.NTX", plan));
        for (int i = 1; i <= 300; ++i) {
            ASSERT_TRUE(dbf::append());
            dbf::put("KEY", Value(std::to_string(100000 + i * 7 % 300)));
            dbf::put("AMOUNT", Value::number(i, 2));
            if (i % 50 == 0) dbf::put("NOTE", Value("note " + std::to_string(i)));
        }
        dbf::delete_record();
        dbf::close(kArea);
        parameter_file = root.data() / "PARAMS.MEM";
        std::ofstream(parameter_file) << "period 202403";
        before = snapshot(root.data());
    }
    void TearDown() override { dbf::close_all(); }

    void open() {
        dbf::select(kArea);
        ASSERT_TRUE(dbf::use(std::string(TablesRoot::kDataDir) + "ROWS.DBF", {true, false, "ROWS"}));
        if (std::filesystem::exists(root.data() / "ROWS.NTX")) {
            ASSERT_TRUE(dbf::add_index(std::string(TablesRoot::kDataDir) + "ROWS.NTX"));
        }
    }

    // The program killed; with write_out what the engine keeps in memory reaches the files first, as when a
    // long unit has written part of its changes out.
    static void die(bool write_out) {
        if (write_out) dbf::set_write_back(false);
        kill(getpid(), SIGKILL);
    }

    // Changes every record (keys, amounts, memos), appends rows, packs, and rewrites the parameter file; with
    // stop_after the program kills itself after that many changed records (or after the pack).
    void change(int stop_after = -1, bool write_out = false) {
        dbf::set_order(0);
        dbf::go_top();
        for (int n = 0; !dbf::eof(); ++n) {
            if (n == stop_after) die(write_out);
            dbf::put("KEY", Value(std::to_string(900000 - n)));
            dbf::put("AMOUNT", Value::number(dbf::get("AMOUNT").num_or(0) + 0.01, 2));
            if (n % 40 == 0) dbf::put("NOTE", Value(std::string(700, 'x')));
            if (n % 3 == 0) dbf::delete_record();
            dbf::skip();
        }
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(dbf::append());
            dbf::put("KEY", Value("NEW" + std::to_string(i)));
        }
        ASSERT_TRUE(dbf::pack());
        if (stop_after == kAfterPack) die(write_out);
        std::ofstream(parameter_file, std::ios::trunc) << "period 202404, longer than before";
    }

    std::unique_ptr<WriteJournal> begin() {
        std::string error;
        auto j = WriteJournal::begin(JournalFiles{{kArea}, {parameter_file.string()}}, &error);
        EXPECT_TRUE(j) << error;
        return j;
    }

    TablesRoot root;
    std::filesystem::path parameter_file;
    std::map<std::string, std::string> before;
};

TEST_F(WriteJournalTest, RollBackGivesBackEveryByte) {
    open();
    auto j = begin();
    ASSERT_EQ(journals(root.data()), 1);
    change();
    dbf::close(kArea);
    EXPECT_NE(snapshot(root.data()), before);
    ASSERT_TRUE(j->roll_back());
    EXPECT_EQ(snapshot(root.data()), before);
    EXPECT_EQ(journals(root.data()), 0);
    open();
    EXPECT_TRUE(dbf::seek(Value("100007")));
}

TEST_F(WriteJournalTest, KilledProgramIsPlayedBackByRecovery) {
    for (const auto& [stop, write_out] : std::vector<std::pair<int, bool>>{
             {0, false}, {1, false}, {150, false}, {150, true}, {298, false}, {kAfterPack, false}, {kAfterPack, true}}) {
        SCOPED_TRACE(std::to_string(stop) + (write_out ? " written out" : ""));
        const pid_t child = fork();
        if (child == 0) {
            open();
            auto j = begin();
            change(stop, write_out);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(test::killed_by(status, SIGKILL));
        EXPECT_EQ(journals(root.data()), 1);
        EXPECT_EQ(recover_journals(root.data()), 1);
        EXPECT_EQ(snapshot(root.data()), before);
        EXPECT_EQ(journals(root.data()), 0);
    }
}

// A unit left by another station is told as that station's; one this station left (its program killed before),
// as its own.
TEST_F(WriteJournalTest, APlaybackSaysWhoseUnitItWas) {
    const char* const earlier = std::getenv("COMPUTERNAME");
    const std::string kept = earlier ? earlier : "";
    setenv("COMPUTERNAME", "STACJA1", 1);
    for (const auto& [station, text] : {std::pair{"STACJA2", "Przerwana operacja innego stanowiska została wycofana"},
                                        std::pair{"STACJA1", "Przerwana operacja została wycofana"}}) {
        SCOPED_TRACE(station);
        const pid_t child = test::fork_child();
        if (child == 0) {
            setenv("COMPUTERNAME", station, 1);
            open();
            auto j = begin();
            change(150);
            test::end_child(1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(test::killed_by(status, SIGKILL));
        test::AlertCapture alerts;
        Recovery found;
        EXPECT_EQ(recover_and_report(root.data(), &found), 1);
        EXPECT_EQ(found.others, std::string(station) == "STACJA2" ? 1 : 0);
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_EQ(alerts.texts[0], std::string(text) + " (" + os::from_host(root.data()) + ")");
        EXPECT_EQ(snapshot(root.data()), before);
    }
    if (earlier) {
        setenv("COMPUTERNAME", kept.c_str(), 1);
    } else {
        unsetenv("COMPUTERNAME");
    }
}

// A playback that itself fails (the disk still full or failing) names the file it could not write back and keeps
// the journal; the next try, the disk right again, plays it back whole.
TEST_F(WriteJournalTest, AFailedPlaybackIsReportedAndKeepsTheJournalForTheNextTry) {
    for (const os::IoStep step : {os::IoStep::FileWrite, os::IoStep::FileSync}) {
        SCOPED_TRACE(static_cast<int>(step));
        const pid_t child = fork();
        if (child == 0) {
            open();
            auto j = begin();
            change(150, true);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(test::killed_by(status, SIGKILL));
        test::AlertCapture alerts;
        os::set_io_fault([step](os::IoStep s) { return s == step ? ENOSPC : 0; });
        Recovery found;
        const int played = recover_and_report(root.data(), &found);
        os::set_io_fault({});
        EXPECT_EQ(played, 0);
        ASSERT_EQ(found.failed.size(), 1u);
        EXPECT_TRUE(found.failed[0].starts_with("ROWS.")) << found.failed[0];
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_NE(alerts.texts[0].find("Nie udało się wycofać przerwanej operacji"), std::string::npos);
        EXPECT_NE(alerts.texts[0].find("nie można zapisać zbioru " + found.failed[0]), std::string::npos);
        EXPECT_NE(alerts.texts[0].find("Dziennik zmian zachowano"), std::string::npos);
        EXPECT_EQ(journals(root.data()), 1);
        found = {};
        EXPECT_EQ(recover_and_report(root.data(), &found), 1);
        EXPECT_TRUE(found.failed.empty());
        EXPECT_NE(alerts.texts.back().find("Przerwana operacja została wycofana"), std::string::npos);
        EXPECT_EQ(snapshot(root.data()), before);
        EXPECT_EQ(journals(root.data()), 0);
    }
}

TEST_F(WriteJournalTest, CommitKeepsTheChangesAndALiveUnitIsLeftAlone) {
    open();
    auto j = begin();
    change();
    // Recovery while the unit lives (here or in another program) leaves it alone.
    EXPECT_EQ(recover_journals(root.data()), 0);
    // The commit puts every change in the files, also those of a table still open.
    ASSERT_TRUE(j->commit());
    EXPECT_EQ(journals(root.data()), 0);
    const auto committed = snapshot(root.data());
    EXPECT_NE(committed, before);
    dbf::close(kArea);
    EXPECT_EQ(snapshot(root.data()), committed);
    EXPECT_EQ(slurp(parameter_file), "period 202404, longer than before");
}

// A commit makes every file of the unit durable before its completion mark: each file it took in (the table, its
// memo and its index, the parameter file, a table of another directory) is synced, and the journal after them.
TEST_F(WriteJournalTest, TheCommitSyncsEveryFileOfTheUnitBeforeItsCompletionMark) {
    const std::filesystem::path other_dir = root.path() / "DANE" / "FK";
    std::filesystem::create_directories(other_dir);
    ASSERT_TRUE(dbf::create("\\DANE\\FK\\OUT.DBF", {{"LINE", 'C', 20}}));
    open();
    auto j = begin();
    ASSERT_TRUE(j);
    change();
    dbf::select(kArea + 1);
    ASSERT_TRUE(dbf::use("\\DANE\\FK\\OUT.DBF", {true, false, "OUT"}));
    ASSERT_TRUE(j->join(kArea + 1));
    ASSERT_TRUE(dbf::append());
    dbf::put("LINE", Value("posted"));
    std::vector<std::filesystem::path> files;
    for (const char* name : {"ROWS.DBF", "ROWS.DBT", "ROWS.NTX", "PARAMS.MEM"}) files.push_back(root.data() / name);
    files.push_back(other_dir / "OUT.DBF");
    std::vector<std::pair<dev_t, ino_t>> ids;
    for (const auto& file : files) ids.push_back(file_id(file));
    const std::pair<dev_t, ino_t> journal = file_id(j->path());

    std::vector<SeenSync> syncs;
    recorded_syncs = &syncs;
    const bool committed = j->commit();
    recorded_syncs = nullptr;
    ASSERT_TRUE(committed);
    // The completion mark's sync: the journal's last.
    size_t mark = syncs.size();
    for (size_t i = 0; i < syncs.size(); ++i)
        if (syncs[i].file == journal) mark = i;
    ASSERT_LT(mark, syncs.size()) << "the journal was never synced";
    EXPECT_TRUE(syncs[mark].data_only);
    for (size_t f = 0; f < files.size(); ++f) {
        bool synced = false;
        for (size_t i = 0; i < mark; ++i) synced = synced || syncs[i].file == ids[f];
        EXPECT_TRUE(synced) << files[f] << " is not synced before the completion mark";
    }
}

// A write or sync of the unit failing at one point after another (as a full disk, a file-size limit or a failing
// device would): the work stops or the commit fails, the tables are closed (what the engine kept in memory goes
// out then, as far as the journal allows) and the unit is rolled back. The files are then as before to the byte,
// or, when the commit said so, as after; no journal stays.
TEST_F(WriteJournalTest, AFailedWriteOrSyncLeavesTheFilesAsBeforeOrAsAfter) {
    auto work = [this] {
        dbf::set_order(0);
        dbf::go_top();
        for (int n = 0; !dbf::eof(); ++n) {
            dbf::put("KEY", Value(std::to_string(900000 - n)));
            dbf::put("AMOUNT", Value::number(dbf::get("AMOUNT").num_or(0) + 0.01, 2));
            if (n % 40 == 0) dbf::put("NOTE", Value(std::string(700, 'x')));
            if (n % 3 == 0) dbf::delete_record();
            dbf::skip();
        }
        for (int i = 0; i < 20; ++i) {
            if (!dbf::append()) return;
            dbf::put("KEY", Value("NEW" + std::to_string(i)));
        }
        std::ofstream(parameter_file, std::ios::trunc) << "period 202404, longer than before";
    };
    // The state after, made once without faults, then the files put back.
    open();
    {
        auto j = begin();
        ASSERT_TRUE(run_protected(work, nullptr));
        dbf::close(kArea);
        ASSERT_TRUE(j->commit());
    }
    const auto after = snapshot(root.data());
    for (const auto& [name, bytes] : before) std::ofstream(root.data() / name, std::ios::binary | std::ios::trunc) << bytes;
    ASSERT_EQ(snapshot(root.data()), before);

    const std::pair<os::IoStep, const char*> steps[] = {{os::IoStep::JournalWrite, "journal write"},
                                                        {os::IoStep::JournalSync, "journal sync"},
                                                        {os::IoStep::FileWrite, "write-out"},
                                                        {os::IoStep::FileSync, "file sync"}};
    for (const auto& [step, what] : steps) {
        int fired = 0;  // points of the step where the fault was put
        for (int point = 1;; ++point) {
            SCOPED_TRACE(std::string(what) + " " + std::to_string(point));
            int seen = 0;
            os::set_io_fault([&, step = step](os::IoStep s) { return s == step && ++seen == point ? ENOSPC : 0; });
            open();
            std::string error;
            auto j = WriteJournal::begin(JournalFiles{{kArea}, {parameter_file.string()}}, &error);
            if (!j) {  // the journal's own header or name could not be written: nothing began
                os::set_io_fault({});
                EXPECT_GE(seen, point);
                ++fired;
                EXPECT_EQ(error, "Brak miejsca na dysku");
                dbf::close(kArea);
                EXPECT_EQ(snapshot(root.data()), before);
                EXPECT_EQ(journals(root.data()), 0);
                continue;
            }
            bool committed = run_protected(work, nullptr);
            run_protected([] { dbf::close(kArea); }, nullptr);
            committed = committed && j->commit();
            if (!committed) {
                EXPECT_TRUE(j->roll_back());
            }
            os::set_io_fault({});
            EXPECT_EQ(snapshot(root.data()), committed ? after : before);
            EXPECT_EQ(journals(root.data()), 0);
            if (committed) {
                for (const auto& [name, bytes] : before)
                    std::ofstream(root.data() / name, std::ios::binary | std::ios::trunc) << bytes;
            }
            if (seen < point) {  // the step came fewer times: every point of it was tried, the last one unharmed
                EXPECT_TRUE(committed);
                break;
            }
            // The fault was put here: the unit must not have been committed over it.
            ++fired;
            EXPECT_FALSE(committed);
        }
        EXPECT_GT(fired, 0) << what << ": no point of the step was reached";
    }
}

// The journal's name reaching the disk is part of the journal's sync: when the sync of its directory fails right
// after the journal is put in place, the unit does not begin (its own journal) or fails (a journal of another
// directory it takes in), and no journal stays.
TEST_F(WriteJournalTest, AFailedSyncOfTheJournalsDirectoryEndsTheUnit) {
    // The journal's own sync comes first, then its directory's.
    auto fail_second_sync = [](int& seen) {
        os::set_io_fault([&seen](os::IoStep s) { return s == os::IoStep::JournalSync && ++seen == 2 ? EIO : 0; });
    };
    open();
    int seen = 0;
    fail_second_sync(seen);
    std::string error;
    auto j = WriteJournal::begin(JournalFiles{{kArea}, {parameter_file.string()}}, &error);
    os::set_io_fault({});
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(j);
    EXPECT_FALSE(error.empty());
    dbf::close(kArea);
    EXPECT_EQ(snapshot(root.data()), before);
    EXPECT_EQ(journals(root.data()), 0);

    const std::filesystem::path other_dir = root.path() / "DANE" / "FK";
    std::filesystem::create_directories(other_dir);
    ASSERT_TRUE(dbf::create("\\DANE\\FK\\OUT.DBF", {{"LINE", 'C', 20}}));
    const auto other_before = snapshot(other_dir);
    open();
    j = WriteJournal::begin(JournalFiles{{kArea}, {}, true}, &error);
    ASSERT_TRUE(j) << error;
    seen = 0;
    fail_second_sync(seen);
    bool appended = false;
    const bool worked = run_protected(
        [&appended] {
            dbf::put("AMOUNT", Value::number(1, 2));
            dbf::select(kArea + 1);
            dbf::use("\\DANE\\FK\\OUT.DBF", {true, false, "OUT"});
            if (!(appended = dbf::append())) return;
            dbf::put("LINE", Value("posted"));
            dbf::commit();
        },
        nullptr);
    os::set_io_fault({});
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(worked && appended);
    run_protected([] { dbf::close_all(); }, nullptr);
    EXPECT_FALSE(j->commit());
    EXPECT_TRUE(j->roll_back());
    EXPECT_EQ(snapshot(root.data()), before);
    EXPECT_EQ(snapshot(other_dir), other_before);
    EXPECT_EQ(journals(root.data()) + journals(other_dir), 0);
}

// A real file-size limit: the write that would pass it fails instead of ending the program with a signal, and
// the unit is rolled back to the byte.
TEST_F(WriteJournalTest, AFileSizeLimitFailsTheWriteAndTheUnitIsRolledBack) {
    const pid_t child = fork();
    if (child == 0) {
        os::fail_writes_past_file_size_limit();
        const rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(9);
        open();
        auto j = WriteJournal::begin(JournalFiles{{kArea}, {parameter_file.string()}});
        if (!j) _exit(8);
        const bool worked = run_protected(
            [] {
                for (int i = 0; i < 2000; ++i) {
                    if (!dbf::append()) return;
                    dbf::put("KEY", Value("N" + std::to_string(i)));
                    dbf::put("NOTE", Value(std::string(300, 'n')));
                }
            },
            nullptr);
        run_protected([] { dbf::close(kArea); }, nullptr);
        if (worked && j->commit()) _exit(0);
        _exit(j->roll_back() ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(snapshot(root.data()), before);
    EXPECT_EQ(journals(root.data()), 0);
}

// Journals written by hand in the earlier version's layout (byte-by-byte sums), which recovery still plays.
std::string raw_of(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }
template <class T>
std::string raw(T v) {
    return raw_of(&v, sizeof v);
}
std::string entry_v1(char type, const std::string& payload, bool good = true) {
    uint32_t h = 2166136261u;
    const std::string e = type + raw(static_cast<uint32_t>(payload.size())) + payload;
    for (unsigned char c : e) h = (h ^ c) * 16777619u;
    return e + raw(h + (good ? 0 : 1));
}
std::string file_entry(uint32_t id, int64_t earlier, const std::string& name) {
    return entry_v1('F', raw(id) + raw(earlier) + name);
}
std::string before_entry(uint32_t id, int64_t offset, const std::string& bytes, bool good = true) {
    return entry_v1('B', raw(id) + raw(offset) + bytes, good);
}
void put_journal(const std::filesystem::path& dir, const std::string& content) {
    std::ofstream(dir / ("VK00ABCD" + std::string(kJournalExtension)), std::ios::binary) << content;
}
std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A journal dropped into the tables' directory may name only plain files there of the kinds a unit changes;
// one that names anything else is set aside and reported, and nothing it names is touched.
// Tables opened after the unit began, in its directory or another one, held or shared, and a table made by the
// unit: the first write takes each into the unit. Killed, every directory is played back whichever recovery comes
// first; committed, every change stays, also when the program died after the completion mark with the other
// directory's journal still there.
TEST_F(WriteJournalTest, TablesOpenedWhileTheUnitRunsJoinIt) {
    const std::filesystem::path other_dir = root.path() / "DANE" / "FK";
    std::filesystem::create_directories(other_dir);
    struct Case {
        const char* name;
        const char* dir;  // program path of the later tables
        bool exclusive;
        bool other_first;  // the other directory recovered first
    };
    const Case cases[] = {{"same directory", TablesRoot::kDataDir, true, false},
                          {"another directory, held", "\\DANE\\FK\\", true, false},
                          {"another directory, held, recovered first", "\\DANE\\FK\\", true, true},
                          {"another directory, shared", "\\DANE\\FK\\", false, true}};
    auto live_rows = [](const std::string& table) {
        std::vector<std::string> rows;
        dbf::AreaScope in(kArea + 3);
        EXPECT_TRUE(dbf::use(table, {false, false, "LIVE"}));
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            rows.push_back(dbf::get("LINE").text_or() + std::to_string(dbf::get("AMOUNT").num_or(0)));
        dbf::close(kArea + 3);
        return rows;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = std::string(c.dir) + "OUT.DBF", made = std::string(c.dir) + "MADE.DBF";
        ASSERT_TRUE(dbf::create(out, {{"LINE", 'C', 20}, {"AMOUNT", 'N', 12, 2}}));
        dbf::select(kArea + 1);
        ASSERT_TRUE(dbf::use(out, {true, false, "OUT"}));
        for (int i = 0; i < 30; ++i) {
            ASSERT_TRUE(dbf::append());
            dbf::put("LINE", Value("line " + std::to_string(i)));
        }
        dbf::close_all();
        const auto data_before = snapshot(root.data()), other_before = snapshot(other_dir);
        const std::vector<std::string> rows_before = live_rows(out);
        // Rows changed, then the later tables opened, written and made.
        auto work = [&] {
            dbf::select(kArea);
            dbf::go_top();
            for (int n = 0; n < 50; ++n, dbf::skip()) dbf::put("AMOUNT", Value::number(n, 2));
            dbf::select(kArea + 1);
            ASSERT_TRUE(dbf::use(out, {c.exclusive, false, "OUT"}));
            for (int i = 0; i < 40; ++i) {
                ASSERT_TRUE(dbf::append());
                dbf::put("LINE", Value("posted " + std::to_string(i)));
                dbf::put("AMOUNT", Value::number(i, 2));
                if (!c.exclusive) dbf::unlock();
            }
            dbf::go_top();
            ASSERT_TRUE(dbf::rlock());
            dbf::put("AMOUNT", Value::number(99, 2));
            dbf::commit();
            dbf::unlock();
            dbf::select(kArea + 2);
            ASSERT_TRUE(dbf::create(made, {{"LINE", 'C', 20}}));
            ASSERT_TRUE(dbf::use(made, {true, false, "MADE"}));
            ASSERT_TRUE(dbf::append());
            dbf::put("LINE", Value("made"));
        };
        const pid_t child = fork();
        if (child == 0) {
            open();
            auto j = WriteJournal::begin(JournalFiles{{kArea}, {}, true});
            if (!j) _exit(1);
            work();
            die(true);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(test::killed_by(status, SIGKILL));
        EXPECT_FALSE(snapshot(root.data()) == data_before && snapshot(other_dir) == other_before);
        const std::vector<std::filesystem::path> order =
            c.other_first ? std::vector{other_dir, root.data()} : std::vector{root.data(), other_dir};
        for (const auto& dir : order) recover_journals(dir);
        if (c.exclusive) {
            EXPECT_TRUE(snapshot(root.data()) == data_before);
            EXPECT_TRUE(snapshot(other_dir) == other_before);
        } else {
            // A shared table keeps its length: the appended records stay blank and deleted.
            EXPECT_TRUE(snapshot(root.data()) == data_before);
            EXPECT_EQ(live_rows(out), rows_before);
            EXPECT_FALSE(std::filesystem::exists(other_dir / "MADE.DBF"));
        }
        EXPECT_EQ(journals(root.data()) + journals(other_dir), 0);

        // Committed, and again as if the program died after the completion mark, before the journals went.
        open();
        auto j = WriteJournal::begin(JournalFiles{{kArea}, {}, true});
        ASSERT_TRUE(j);
        work();
        dbf::close_all();
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> kept;
        const std::filesystem::path kept_dir = root.path() / "KEPT";
        std::filesystem::create_directories(kept_dir);
        for (const auto& dir : {root.data(), other_dir})
            for (const auto& e : std::filesystem::directory_iterator(dir))
                if (e.path().extension() == kJournalExtension) {
                    kept.emplace_back(e.path(), kept_dir / e.path().filename());
                    std::filesystem::create_hard_link(kept.back().first, kept.back().second);
                }
        ASSERT_TRUE(j->commit());
        const auto data_after = snapshot(root.data()), other_after = snapshot(other_dir);
        EXPECT_EQ(kept.size(), c.dir == TablesRoot::kDataDir ? 1u : 2u);
        EXPECT_FALSE(data_after == data_before && other_after == other_before);
        for (const auto& [name, link] : kept) std::filesystem::rename(link, name);
        for (int round = 0; round < 2; ++round)
            for (const auto& dir : order) EXPECT_EQ(recover_journals(dir), 0);
        EXPECT_TRUE(snapshot(root.data()) == data_after);
        EXPECT_TRUE(snapshot(other_dir) == other_after);
        EXPECT_EQ(journals(root.data()) + journals(other_dir), 0);

        for (const auto& [name, bytes] : data_before)
            std::ofstream(root.data() / name, std::ios::binary | std::ios::trunc) << bytes;
        for (const auto& e : std::filesystem::directory_iterator(other_dir)) std::filesystem::remove(e.path());
        std::filesystem::remove(root.data() / "OUT.DBF");
        std::filesystem::remove(root.data() / "MADE.DBF");
    }
}

TEST(HostileJournalTest, AJournalNamingOtherFilesIsSetAsideUnplayed) {
    TablesRoot root;
    const std::filesystem::path outside = root.path() / "VICTIM.DBF";
    std::filesystem::create_directories(root.data() / "SUB");
    std::filesystem::create_symlink(outside, root.data() / "LINK.DBF");
    struct Case {
        std::string name;
        int64_t earlier;  // -1: "made by the unit", so the playback would delete it
    };
    const Case cases[] = {{outside.string(), 3},  {outside.string(), -1}, {"../../VICTIM.DBF", 3},
                          {"../../VICTIM.DBF", -1}, {"SUB/../../../VICTIM.DBF", 3}, {"..", -1},
                          {"OWN.TXT", 3},          {"OWN.TXT", -1},         {"LINK.DBF", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.earlier));
        std::ofstream(outside, std::ios::trunc) << "victim's bytes";
        std::ofstream(root.data() / "OWN.TXT", std::ios::trunc) << "own bytes";
        put_journal(root.data(), "VKJRNL1\n" + file_entry(0, c.earlier, c.name) + before_entry(0, 0, "XY"));
        Recovery found;
        EXPECT_EQ(recover_journals(root.data(), &found), 0);
        EXPECT_EQ(slurp(outside), "victim's bytes");
        EXPECT_EQ(slurp(root.data() / "OWN.TXT"), "own bytes");
        EXPECT_TRUE(std::filesystem::is_symlink(root.data() / "LINK.DBF"));
        const std::string aside = "VK00ABCD" + std::string(kJournalExtension) + kForeignSuffix;
        EXPECT_EQ(found.foreign, std::vector<std::string>{aside});
        EXPECT_EQ(journals(root.data()), 0);
        EXPECT_TRUE(std::filesystem::exists(root.data() / aside));
        std::filesystem::remove(root.data() / aside);
    }
}

// Ranges and lengths no unit could have written (crafted, or garbled with a right sum) make a journal foreign:
// set aside and reported, never played, the files left byte for byte and no bigger. An append whose record was
// never written (the range right at the end) is an ordinary unit and played.
TEST(HostileJournalTest, RangesAndLengthsNoUnitCouldHaveWrittenMakeAJournalForeign) {
    TablesRoot root;
    const std::string table = std::string(TablesRoot::kDataDir) + "T.DBF";
    const int64_t kFar = int64_t{1} << 60;
    struct Case {
        const char* what;
        // The journal's entries after the magic line, given the table's header and record lengths and size.
        std::function<std::string(int64_t header, int64_t record, int64_t size)> entries;
        bool foreign;
    };
    auto shared = [](int64_t size) {
        return file_entry(0, size, "T.DBF") + entry_v1('S', raw(uint32_t{0}) + raw(uint32_t{UINT32_MAX}));
    };
    auto appended = [](int64_t offset, int64_t length) {
        return entry_v1('A', raw(uint32_t{0}) + raw(offset) + raw(length));
    };
    const Case cases[] = {
        {"an appended range of 2^60 at 2^60",
         [&](int64_t, int64_t, int64_t size) { return shared(size) + appended(kFar, kFar); }, true},
        {"an appended record 10^7 past the end",
         [&](int64_t header, int64_t record, int64_t size) {
             const int64_t past = (size + 10'000'000 - header) / record * record + header;
             return shared(size) + appended(past, record);
         },
         true},
        {"an appended range of many records",
         [&](int64_t header, int64_t record, int64_t size) { return shared(size) + appended(header, 1000 * record); },
         true},
        {"an appended range inside the header",
         [&](int64_t, int64_t record, int64_t size) { return shared(size) + appended(0, record); }, true},
        {"an appended range off the records' places",
         [&](int64_t header, int64_t record, int64_t size) { return shared(size) + appended(header + 3, record); },
         true},
        {"an earlier length of 10^12",
         [&](int64_t, int64_t, int64_t) { return file_entry(0, 1'000'000'000'000, "T.DBF"); }, true},
        {"an earlier length one past the file",
         [&](int64_t, int64_t, int64_t size) { return file_entry(0, size + 1, "T.DBF"); }, true},
        {"earlier bytes at 10^12",
         [&](int64_t, int64_t, int64_t size) {
             return file_entry(0, size, "T.DBF") + before_entry(0, 1'000'000'000'000, "XY");
         },
         true},
        {"the record appended at the end, never written",
         [&](int64_t header, int64_t record, int64_t size) {
             return shared(size) + appended(header + 3 * record, record);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(root.data() / "T.DBF");
        ASSERT_TRUE(dbf::create(table, {{"KEY", 'C', 6}}));
        dbf::select(kArea);
        ASSERT_TRUE(dbf::use(table, {false, false, "T"}));
        for (const char* key : {"ONE", "TWO", "THREE"}) {
            ASSERT_TRUE(dbf::append());
            dbf::put("KEY", Value(key));
        }
        dbf::close(kArea);
        const std::string before = slurp(root.data() / "T.DBF");
        auto le16 = [&](size_t at) {
            return int64_t{static_cast<unsigned char>(before[at])} | static_cast<unsigned char>(before[at + 1]) << 8;
        };
        put_journal(root.data(), "VKJRNL1\n" + c.entries(le16(8), le16(10), static_cast<int64_t>(before.size())));
        Recovery found;
        EXPECT_EQ(recover_journals(root.data(), &found), c.foreign ? 0 : 1);
        const std::string aside = "VK00ABCD" + std::string(kJournalExtension) + kForeignSuffix;
        EXPECT_EQ(found.foreign, c.foreign ? std::vector<std::string>{aside} : std::vector<std::string>{});
        EXPECT_EQ(journals(root.data()), 0);
        ASSERT_EQ(std::filesystem::file_size(root.data() / "T.DBF"), before.size());
        EXPECT_EQ(slurp(root.data() / "T.DBF"), before);
        EXPECT_EQ(dbf::check(table, {}), std::vector<std::string>{});
        std::filesystem::remove(root.data() / aside);
        EXPECT_EQ(names_in(root.data()), std::vector<std::string>{"T.DBF"});
    }
}

// A journal whose making was cut short (its program killed before it was put in place) is removed by the next
// recovery; one still being made (held by its program) stays.
TEST(HostileJournalTest, ALeftoverJournalBeingMadeIsRemovedWhenNobodyHoldsIt) {
    TablesRoot root;
    std::ofstream(root.data() / "VK1A2B3C.VKT", std::ios::binary) << "VKJRNL2\n";
    std::ofstream(root.data() / "VK4D5E6F.VKT", std::ios::binary) << "VKJRNL2\n";
    const int held = ::open((root.data() / "VK4D5E6F.VKT").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    Recovery found;
    EXPECT_EQ(recover_journals(root.data(), &found), 0);
    EXPECT_TRUE(found.foreign.empty() && found.damaged.empty());
    EXPECT_EQ(names_in(root.data()), std::vector<std::string>{"VK4D5E6F.VKT"});
    ::close(held);
    EXPECT_EQ(recover_journals(root.data()), 0);
    EXPECT_EQ(names_in(root.data()), std::vector<std::string>{});
}

// A write cut short ends a journal cleanly: the entries before it are played. Damage followed by valid entries
// (a flipped bit, a piece lost) is not: the journal is set aside and reported, the tables left as they are.
// A journal without a valid header (made, but not yet written) is never deleted.
TEST(DamagedJournalTest, OnlyATornLastEntryEndsAJournal) {
    TablesRoot root;
    const std::string head = "VKJRNL1\n" + file_entry(0, 10, "DATA.DBF");
    const std::string first = before_entry(0, 0, "AB"), second = before_entry(0, 4, "CD");
    std::string flipped = first;
    flipped[12] ^= 0x10;
    std::string longer = first;
    longer[2] ^= 0x01;  // its length: the sum no longer fits
    struct Case {
        const char* what;
        std::string journal;
        const char* data_after;  // null: the journal is set aside, the data left as it was
        const char* suffix;
    };
    const Case cases[] = {
        {"whole", head + first + second, "AB23CD6789", nullptr},
        {"last entry cut", head + first + second.substr(0, second.size() - 3), "AB23456789", nullptr},
        {"last entry with a wrong sum", head + first + before_entry(0, 4, "CD", false), "AB23456789", nullptr},
        {"a bit flipped before a valid entry", head + flipped + second, nullptr, kDamagedSuffix},
        {"a length flipped before a valid entry", head + longer + second, nullptr, kDamagedSuffix},
        {"an entry cut out of the middle", head + first.substr(0, 7) + second, nullptr, kDamagedSuffix},
        {"no header yet", "", nullptr, kForeignSuffix},
        {"half a header", "VKJR", nullptr, kForeignSuffix},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(root.data() / "DATA.DBF", std::ios::trunc) << "0123456789 and more";
        put_journal(root.data(), c.journal);
        Recovery found;
        EXPECT_EQ(recover_journals(root.data(), &found), c.data_after ? 1 : 0);
        EXPECT_EQ(slurp(root.data() / "DATA.DBF"), c.data_after ? c.data_after : "0123456789 and more");
        EXPECT_EQ(journals(root.data()), 0);
        const std::string aside = c.suffix ? "VK00ABCD" + std::string(kJournalExtension) + c.suffix : "";
        EXPECT_EQ(found.damaged.size() + found.foreign.size(), c.suffix ? 1u : 0u);
        if (c.suffix) {
            EXPECT_EQ(c.suffix == std::string(kDamagedSuffix) ? found.damaged : found.foreign,
                      std::vector<std::string>{aside});
            EXPECT_EQ(slurp(root.data() / aside), c.journal);
            std::filesystem::remove(root.data() / aside);
        }
        EXPECT_EQ(names_in(root.data()), std::vector<std::string>{"DATA.DBF"});
    }
}

// A unit that changes more than the engine keeps in memory (about 16 MB): changed blocks reach the file part way,
// after their journal entries. Reads within the unit see every change, a kill part way is still played back to
// the last byte, and a commit keeps everything.
TEST(WriteJournalLargeUnitTest, ChangesBeyondTheEnginesMemoryStayAllOrNothing) {
    TablesRoot root;
    constexpr int kRecords = 5000;  // 4 KB each: 20 MB
    const std::string table = std::string(TablesRoot::kDataDir) + "BIG.DBF";
    ASSERT_TRUE(dbf::create(table, {{"KEY", 'C', 8}, {"FILL", 'C', 4000}, {"AMOUNT", 'N', 10, 0}}));
    auto open_big = [&] {
        dbf::select(kArea);
        ASSERT_TRUE(dbf::use(table, {true, false, "BIG"}));
    };
    open_big();
    for (int i = 1; i <= kRecords; ++i) {
        ASSERT_TRUE(dbf::append());
        dbf::put("KEY", Value(std::to_string(10000000 + i)));
        dbf::put("FILL", Value(std::string(4000, static_cast<char>('a' + i % 26))));
        dbf::put("AMOUNT", Value::number(i, 0));
    }
    dbf::close(kArea);
    const auto before = snapshot(root.data());
    auto begin_big = [] {
        std::string error;
        auto j = WriteJournal::begin(JournalFiles{{kArea}, {}}, &error);
        EXPECT_TRUE(j) << error;
        return j;
    };
    // Every record changed, then every one read back in a walk (which reads ahead in large blocks); a kill after
    // `stop` records (negative: none).
    auto change_all = [&](int stop) {
        for (uint32_t r = 1; r <= kRecords; ++r) {
            if (static_cast<int>(r) == stop) kill(getpid(), SIGKILL);
            dbf::go_to(r);
            dbf::put("AMOUNT", Value::number(dbf::get("AMOUNT").num_or(0) * 3, 0));
            dbf::put("FILL", Value(std::string(4000, static_cast<char>('A' + r % 26))));
        }
        dbf::go_top();
        for (uint32_t r = 1; r <= kRecords; ++r, dbf::skip()) {
            ASSERT_EQ(dbf::recno(), r);
            ASSERT_EQ(dbf::get("AMOUNT").num_or(0), 3.0 * r) << r;
            ASSERT_EQ(dbf::get("FILL").text_or().substr(0, 3), std::string(3, static_cast<char>('A' + r % 26)));
        }
    };

    const pid_t child = fork();
    if (child == 0) {
        open_big();
        auto j = begin_big();
        change_all(kRecords - 10);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    EXPECT_NE(snapshot(root.data()), before);  // part of the unit had reached the file
    EXPECT_EQ(recover_journals(root.data()), 1);
    EXPECT_EQ(snapshot(root.data()), before);

    open_big();
    auto j = begin_big();
    change_all(-1);
    ASSERT_TRUE(j->commit());
    dbf::close(kArea);
    open_big();
    for (uint32_t r : {1u, 2500u, 5000u}) {
        dbf::go_to(r);
        EXPECT_EQ(dbf::get("AMOUNT").num_or(0), 3.0 * r);
    }
}

// A unit left by a build whose journal summed its entries byte by byte (FNV-1a, magic "VKJRNL1") is still played
// back: the file cut to its earlier length, the earlier bytes written back, and an entry whose sum is wrong (a
// change never made) left out.
TEST(WriteJournalVersionTest, AJournalOfTheEarlierVersionIsPlayedBack) {
    TablesRoot root;
    std::ofstream(root.data() / "DATA.DBF", std::ios::binary) << "0123456789abcdefghij";
    auto fnv = [](const std::string& bytes) {
        uint32_t h = 2166136261u;
        for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
        return h;
    };
    auto raw = [](auto v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); };
    auto entry = [&](char type, const std::string& payload, bool good) {
        std::string e = type + raw(static_cast<uint32_t>(payload.size())) + payload;
        return e + raw(fnv(e) + (good ? 0 : 1));
    };
    const std::string journal = std::string("VKJRNL1\n") +
                                entry('F', raw(uint32_t{0}) + raw(int64_t{10}) + "DATA.DBF", true) +
                                entry('B', raw(uint32_t{0}) + raw(int64_t{2}) + "XY", true) +
                                entry('B', raw(uint32_t{0}) + raw(int64_t{5}) + "ZZ", false);
    std::ofstream(root.data() / ("VK000001" + std::string(kJournalExtension)), std::ios::binary) << journal;
    EXPECT_EQ(recover_journals(root.data()), 1);
    EXPECT_EQ(slurp(root.data() / "DATA.DBF"), "01XY456789");
    EXPECT_EQ(journals(root.data()), 0);
}

// A table several stations share: a unit undone (rolled back, or its program killed and the journal recovered)
// gives back what it changed and deletes what it appended, while what another station appended and changed
// meanwhile stays, with its keys.
constexpr int kSharedArea = 220;
constexpr uint32_t kRows = 50;

std::string row_key(uint32_t n) {
    char key[8];
    std::snprintf(key, sizeof key, "A%05u", n);
    return key;
}

// What the check of the shared table and its index finds wrong.
std::vector<std::string> check_shared() {
    return dbf::check(std::string(TablesRoot::kDataDir) + "SHARED.DBF",
                      {std::string(TablesRoot::kDataDir) + "SHARED.NTX"});
}

void open_shared(int area) {
    dbf::select(area);
    ASSERT_TRUE(dbf::use(std::string(TablesRoot::kDataDir) + "SHARED.DBF", {false, false, "SHARED"}));
    ASSERT_TRUE(dbf::add_index(std::string(TablesRoot::kDataDir) + "SHARED.NTX"));
}

void put_locked(uint32_t recno, const char* field, const Value& v) {
    dbf::go_to(recno);
    ASSERT_TRUE(dbf::rlock(true));
    dbf::put(field, v);
}

// Another station: a process forked before anything is open, which on each request opens the table, appends a
// row, changes row 20 under its lock, and closes the table again.
class OtherStation {
  public:
    OtherStation() {
        EXPECT_EQ(pipe(ask_), 0);
        EXPECT_EQ(pipe(told_), 0);
        pid_ = fork();
        if (pid_ != 0) {
            close(ask_[0]);
            close(told_[1]);
            return;
        }
        close(ask_[1]);
        close(told_[0]);
        char c;
        while (read(ask_[0], &c, 1) == 1) {
            open_shared(kSharedArea + 1);
            dbf::append();
            dbf::put("KEY", Value("OTH001"));
            dbf::put("AMOUNT", Value::number(777, 2));
            put_locked(20, "KEY", Value("OTH020"));
            dbf::close(kSharedArea + 1);
            c = 'k';
            if (write(told_[1], &c, 1) != 1) break;
        }
        _exit(0);
    }
    ~OtherStation() {
        close(ask_[1]);
        close(told_[0]);
        waitpid(pid_, nullptr, 0);
    }
    void work() {
        char c = 'g';
        ASSERT_EQ(write(ask_[1], &c, 1), 1);
        ASSERT_EQ(read(told_[0], &c, 1), 1);
    }

  private:
    int ask_[2] = {-1, -1};
    int told_[2] = {-1, -1};
    pid_t pid_ = -1;
};

class SharedWriteJournalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string table = std::string(TablesRoot::kDataDir) + "SHARED.DBF";
        ASSERT_TRUE(dbf::create(table, {{"KEY", 'C', 6}, {"AMOUNT", 'N', 12, 2}, {"NOTE", 'M', 10}}));
        dbf::select(kSharedArea);
        ASSERT_TRUE(dbf::use(table, {true, false, "SHARED"}));
        dbf::IndexPlan plan;
        plan.key = dbf::compile("KEY");
        ASSERT_TRUE(dbf::create_index(std::string(TablesRoot::kDataDir) + "SHARED.NTX", plan));
        for (uint32_t i = 1; i <= kRows; ++i) {
            ASSERT_TRUE(dbf::append());
            dbf::put("KEY", Value(row_key(i)));
            dbf::put("AMOUNT", Value::number(i, 2));
        }
        dbf::go_to(10);
        dbf::put("NOTE", Value("note of row ten, rewritten in place"));
        dbf::go_to(12);
        dbf::put("NOTE", Value("short"));
        dbf::close(kSharedArea);
    }
    void TearDown() override { dbf::close_all(); }

    // The unit: changes rows 5, 7, 10 and 12 and appends a row, lets the other station work, then appends
    // two more rows.
    static void change(OtherStation& other) {
        put_locked(5, "KEY", Value("U00005"));
        dbf::put("AMOUNT", Value::number(-5, 2));
        put_locked(7, "AMOUNT", Value::number(70, 2));
        dbf::delete_record();
        put_locked(10, "NOTE", Value("new ten"));
        put_locked(12, "NOTE", Value(std::string(900, 'y')));
        ASSERT_TRUE(dbf::append(true));
        dbf::put("KEY", Value("NEW001"));
        dbf::commit();
        other.work();
        for (const char* key : {"NEW002", "NEW003"}) {
            ASSERT_TRUE(dbf::append(true));
            dbf::put("KEY", Value(key));
        }
        dbf::commit();
    }

    std::unique_ptr<WriteJournal> begin() {
        std::string error;
        auto j = WriteJournal::begin(JournalFiles{{kSharedArea}, {}}, &error);
        EXPECT_TRUE(j) << error;
        return j;
    }

    // The other station's work is there and found by its keys; the unit's is gone.
    void expect_undone() {
        if (!dbf::used(kSharedArea)) open_shared(kSharedArea);
        dbf::select(kSharedArea);
        dbf::set_order(1);
        ASSERT_EQ(dbf::lastrec(), kRows + 4);
        ASSERT_TRUE(dbf::seek(Value("OTH001")));
        EXPECT_EQ(dbf::recno(), kRows + 2);
        EXPECT_EQ(dbf::get("AMOUNT").num_or(0), 777);
        ASSERT_TRUE(dbf::seek(Value("OTH020")));
        EXPECT_EQ(dbf::recno(), 20u);
        EXPECT_FALSE(dbf::seek(Value(row_key(20))));
        ASSERT_TRUE(dbf::seek(Value(row_key(5))));
        EXPECT_EQ(dbf::recno(), 5u);
        EXPECT_EQ(dbf::get("AMOUNT").num_or(0), 5);
        EXPECT_FALSE(dbf::seek(Value("U00005")));
        ASSERT_TRUE(dbf::seek(Value(row_key(7))));
        EXPECT_FALSE(dbf::deleted());
        EXPECT_EQ(dbf::get("AMOUNT").num_or(0), 7);
        ASSERT_TRUE(dbf::seek(Value(row_key(10))));
        EXPECT_EQ(dbf::get("NOTE").text_or(), "note of row ten, rewritten in place");
        ASSERT_TRUE(dbf::seek(Value(row_key(12))));
        EXPECT_EQ(dbf::get("NOTE").text_or(), "short");
        for (const char* key : {"NEW001", "NEW002", "NEW003"}) EXPECT_FALSE(dbf::seek(Value(key))) << key;
        for (uint32_t appended : {kRows + 1, kRows + 3, kRows + 4}) {
            dbf::go_to(appended);
            EXPECT_TRUE(dbf::deleted()) << appended;
            EXPECT_EQ(dbf::get("KEY").text_or(), "      ");
        }
        dbf::close(kSharedArea);
        EXPECT_EQ(check_shared(), std::vector<std::string>{});
        EXPECT_EQ(journals(root.data()), 0);
    }

    TablesRoot root;
};

TEST_F(SharedWriteJournalTest, RollBackKeepsAnotherStationsWork) {
    OtherStation other;
    open_shared(kSharedArea);
    auto j = begin();
    change(other);
    // Played back under the unit's own locks, the table still open.
    ASSERT_TRUE(j->roll_back());
    dbf::reread_after_playback();
    expect_undone();
}

TEST_F(SharedWriteJournalTest, KilledUnitIsUndoneByRecoveryKeepingAnotherStationsWork) {
    OtherStation other;
    const pid_t child = fork();
    if (child == 0) {
        open_shared(kSharedArea);
        auto j = begin();
        change(other);
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    EXPECT_EQ(journals(root.data()), 1);
    EXPECT_EQ(recover_journals(root.data()), 1);
    expect_undone();
}

// A unit begun inside a record's unit (a document saved from its register) joins it: one journal answers for
// both, so a program killed inside the inner unit, or after the inner unit's commit while the record's unit
// still writes, is played back whole, the record's earlier change too.
TEST_F(SharedWriteJournalTest, AUnitBegunInsideARecordsUnitIsPlayedBackWithIt) {
    for (const bool inner_committed : {false, true}) {
        SCOPED_TRACE(inner_committed ? "killed after the inner commit" : "killed inside the inner unit");
        const pid_t child = fork();
        if (child == 0) {
            open_shared(kSharedArea);
            write_records_whole(kSharedArea, [&] {
                put_locked(5, "AMOUNT", Value::number(-5, 2));
                dbf::commit();
                {
                    auto inner = begin();
                    put_locked(7, "KEY", Value("U00007"));
                    dbf::commit();
                    if (!inner_committed) kill(getpid(), SIGKILL);
                    if (!inner->commit()) _exit(3);
                }
                put_locked(9, "AMOUNT", Value::number(-9, 2));
                dbf::commit();
                kill(getpid(), SIGKILL);
                return true;
            });
            _exit(4);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(test::killed_by(status, SIGKILL));
        EXPECT_EQ(journals(root.data()), 1);
        EXPECT_EQ(recover_journals(root.data()), 1);
        open_shared(kSharedArea);
        dbf::set_order(1);
        for (uint32_t row : {5u, 7u, 9u}) {
            ASSERT_TRUE(dbf::seek(Value(row_key(row)))) << row;
            EXPECT_EQ(dbf::recno(), row);
            EXPECT_EQ(dbf::get("AMOUNT").num_or(0), row) << row;
        }
        EXPECT_FALSE(dbf::seek(Value("U00007")));
        dbf::close(kSharedArea);
        EXPECT_EQ(check_shared(), std::vector<std::string>{});
    }
}

// A unit this station left (its program killed) is not played back by the recovery before a unit begun inside a
// running one, whose journal would take the playback's writes in: that unit is refused, with the reason, and the
// left unit is played back by the recovery before the next unit begun outside any.
TEST_F(SharedWriteJournalTest, AUnitLeftBehindIsNotPlayedBackInsideARunningUnit) {
    const pid_t child = fork();
    if (child == 0) {
        open_shared(kSharedArea);
        auto j = begin();
        put_locked(5, "KEY", Value("U00005"));
        dbf::commit();
        kill(getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    ASSERT_EQ(journals(root.data()), 1);
    open_shared(kSharedArea);
    test::AlertCapture alerts;
    bool refused = false;
    write_records_whole(kSharedArea, [&] {
        refused = !recover_before_unit(root.data());
        return true;
    });
    EXPECT_TRUE(refused);
    ASSERT_EQ(alerts.texts.size(), 1u);
    EXPECT_NE(alerts.texts[0].find("nie została jeszcze wycofana"), std::string::npos) << alerts.texts[0];
    EXPECT_EQ(journals(root.data()), 1);
    dbf::go_to(5);
    EXPECT_EQ(dbf::get("KEY").text_or(), "U00005");
    EXPECT_TRUE(recover_before_unit(root.data()));
    EXPECT_EQ(journals(root.data()), 0);
    dbf::go_to(5);
    EXPECT_EQ(dbf::get("KEY").text_or(), row_key(5));
    dbf::close(kSharedArea);
    EXPECT_EQ(check_shared(), std::vector<std::string>{});
}

// One user action written as nested units fails as one: a write failing in the inner unit (one with a failure
// path of its own, as a document's writer has, or a unit of writes) plays back the outer unit's earlier writes
// too, and one that fails in the outer unit after the inner one committed plays the inner unit's writes back.
// Either way the user gets one message, every row is as before and no journal is left.
TEST_F(SharedWriteJournalTest, ANestedUnitsFailureAndAFailureAfterItUndoTheWholeAction) {
    enum class Inner { OwnUnit, UnitOfWrites };
    struct Case {
        const char* name;
        Inner inner;
        bool fail_inside;  // the write failing: the inner unit's, or the outer one's after the inner commit
    } cases[] = {{"the inner unit's write fails", Inner::OwnUnit, true},
                 {"the inner unit of writes fails", Inner::UnitOfWrites, true},
                 {"the outer unit's write after the inner fails", Inner::OwnUnit, false}};
    // A writer's own unit: its writes, then its commit, or its playback and its own message.
    auto own_unit = [this](const std::function<void()>& write) {
        auto unit = begin();
        ErrorInfo failure;
        if (run_protected(write, &failure) && unit->commit()) return true;
        write_out_pending({kSharedArea});
        const bool restored = unit->roll_back();
        dbf::reread_after_playback();
        startup::alert("Operacja przerwana z powodu błędu:;" + undone_text(restored));
        return false;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_shared(kSharedArea);
        test::AlertCapture alerts;
        auto fail_next_write = [] {
            os::set_io_fault([failed = false](os::IoStep step) mutable {
                return step == os::IoStep::FileWrite && !std::exchange(failed, true) ? ENOSPC : 0;
            });
        };
        auto inner_writes = [&] {
            put_locked(7, "KEY", Value("U00007"));
            if (c.fail_inside) fail_next_write();
            dbf::commit();
        };
        bool inner_done = false;
        const bool written = write_records_whole(kSharedArea, [&] {
            put_locked(5, "AMOUNT", Value::number(-5, 2));
            dbf::commit();
            inner_done = c.inner == Inner::OwnUnit ? own_unit(inner_writes) : write_as_unit({kSharedArea}, [&] {
                inner_writes();
                return true;
            });
            if (!c.fail_inside) fail_next_write();
            put_locked(9, "AMOUNT", Value::number(-9, 2));
            dbf::commit();
            return true;
        });
        os::set_io_fault({});
        EXPECT_FALSE(written);
        EXPECT_EQ(inner_done, !c.fail_inside);
        ASSERT_EQ(alerts.texts.size(), 1u);
        EXPECT_NE(alerts.texts[0].find("Dane pozostały bez zmian."), std::string::npos) << alerts.texts[0];
        dbf::close(kSharedArea);
        open_shared(kSharedArea);
        dbf::set_order(1);
        for (uint32_t row : {5u, 7u, 9u}) {
            ASSERT_TRUE(dbf::seek(Value(row_key(row)))) << row;
            EXPECT_EQ(dbf::get("AMOUNT").num_or(0), row) << row;
        }
        EXPECT_FALSE(dbf::seek(Value("U00007")));
        dbf::close(kSharedArea);
        EXPECT_EQ(check_shared(), std::vector<std::string>{});
        EXPECT_EQ(journals(root.data()), 0);
    }
}

// An append stopped between its record (with the end mark) and the record count in the header, by a kill or by a
// write error: the playback gives the table back whole, its length and count as before the unit, and the check
// finds nothing wrong with it or its index.
TEST_F(SharedWriteJournalTest, AnAppendStoppedBeforeItsCountIsUndoneToTheTableAsBefore) {
    const std::filesystem::path host = root.data() / "SHARED.DBF";
    const std::string before = slurp(host);
    // Fails (kills, or gives a write error) the first write once the record (a live one, not the deleted blank
    // that claims its place) has made the table longer: the header's count.
    auto stop_at_count = [&](bool killed) {
        auto done = std::make_shared<bool>(false);
        os::set_io_fault([&host, killed, done, size = static_cast<int64_t>(before.size())](os::IoStep step) {
            if (step != os::IoStep::FileWrite || *done || static_cast<int64_t>(std::filesystem::file_size(host)) <= size)
                return 0;
            std::ifstream in(host, std::ios::binary);
            in.seekg(size - 1);  // where the end mark stood: the new record's deletion byte
            if (in.get() != ' ') return 0;
            if (killed) kill(getpid(), SIGKILL);
            *done = true;
            return EIO;
        });
    };
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "write error");
        std::ofstream(host, std::ios::binary | std::ios::trunc) << before;
        if (killed) {
            const pid_t child = fork();
            if (child == 0) {
                open_shared(kSharedArea);
                auto j = begin();
                stop_at_count(true);
                dbf::append(true);
                _exit(1);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(test::killed_by(status, SIGKILL));
            ASSERT_GT(std::filesystem::file_size(host), before.size());
            EXPECT_EQ(recover_journals(root.data()), 1);
        } else {
            test::AlertCapture alerts;
            open_shared(kSharedArea);
            stop_at_count(false);
            EXPECT_FALSE(write_as_unit({kSharedArea}, [] { return dbf::append(true); }));
            os::set_io_fault({});
            ASSERT_EQ(alerts.texts.size(), 1u);
            EXPECT_NE(alerts.texts[0].find("Dane pozostały bez zmian"), std::string::npos) << alerts.texts[0];
            EXPECT_EQ(dbf::lastrec(), kRows);
            dbf::close(kSharedArea);
        }
        os::set_io_fault({});
        const std::string after = slurp(host);
        ASSERT_EQ(after.size(), before.size());
        EXPECT_EQ(after.substr(4, 4), before.substr(4, 4));  // the count
        EXPECT_EQ(after.substr(8), before.substr(8));
        EXPECT_EQ(check_shared(), std::vector<std::string>{});
        EXPECT_EQ(journals(root.data()), 0);
    }
}

// A station killed after its journal named the record it was appending, before the record itself; another
// station then appends to the table (an append runs no recovery first) before anyone recovers: the recovery
// undoes the dead unit's append and never touches the other station's record.
TEST_F(SharedWriteJournalTest, AnAppendKilledBeforeItsRecordLeavesTheNextStationsRecordAlone) {
    const pid_t child = fork();
    if (child == 0) {
        open_shared(kSharedArea);
        auto j = begin();
        const std::filesystem::path journal = j->path();
        const auto named = static_cast<int64_t>(std::filesystem::file_size(journal));
        // Killed at the first write of the table once the journal has grown: its entry for the record is there.
        os::set_io_fault([&](os::IoStep step) {
            if (step == os::IoStep::FileWrite && static_cast<int64_t>(std::filesystem::file_size(journal)) > named)
                kill(getpid(), SIGKILL);
            return 0;
        });
        dbf::append(true);
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    ASSERT_EQ(journals(root.data()), 1);

    // The other station, in this process, saves its record.
    open_shared(kSharedArea + 1);
    ASSERT_TRUE(dbf::append());
    dbf::put("KEY", Value("OTH001"));
    dbf::put("AMOUNT", Value::number(777, 2));
    dbf::commit();
    const uint32_t saved = dbf::recno();
    dbf::close(kSharedArea + 1);

    EXPECT_EQ(recover_journals(root.data()), 1);
    open_shared(kSharedArea);
    dbf::set_order(1);
    ASSERT_TRUE(dbf::seek(Value("OTH001")));
    EXPECT_EQ(dbf::recno(), saved);
    EXPECT_FALSE(dbf::deleted());
    EXPECT_EQ(dbf::get("AMOUNT").num_or(0), 777);
    // Whatever the dead unit left is a deleted blank record.
    for (uint32_t r = kRows + 1; r <= dbf::lastrec(); ++r) {
        if (r == saved) continue;
        dbf::go_to(r);
        EXPECT_TRUE(dbf::deleted()) << r;
        EXPECT_EQ(dbf::get("KEY").text_or(), "      ") << r;
    }
    dbf::close(kSharedArea);
    EXPECT_EQ(check_shared(), std::vector<std::string>{});
    EXPECT_EQ(journals(root.data()), 0);
}

// A unit stopped (killed, or its journal refused by a full disk) after claiming the place of the record it appends
// and before its journal names it, another station appending meanwhile: the claimed record is counted by that
// append, and after the playback the table and its index agree, the other station's record kept.
TEST_F(SharedWriteJournalTest, AnAppendStoppedBetweenItsClaimAndItsEntryLeavesTableAndIndexAgreeing) {
    OtherStation other;
    const std::filesystem::path host = root.data() / "SHARED.DBF", index = root.data() / "SHARED.NTX";
    const std::string before = slurp(host), index_before = slurp(index);
    // Stops the first write of the journal once the claim has made the table longer: the appended record's entry.
    auto stop_at_entry = [&host, size = before.size()](bool killed) {
        os::set_io_fault([&host, size, killed, done = false](os::IoStep step) mutable {
            if (step != os::IoStep::JournalWrite || done || std::filesystem::file_size(host) <= size) return 0;
            if (killed) test::kill_child();
            done = true;
            return ENOSPC;
        });
    };
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "full disk");
        std::ofstream(host, std::ios::binary | std::ios::trunc) << before;
        std::ofstream(index, std::ios::binary | std::ios::trunc) << index_before;
        if (killed) {
            const pid_t child = test::fork_child();
            if (child == 0) {
                open_shared(kSharedArea);
                auto j = begin();
                stop_at_entry(true);
                dbf::append(true);
                ADD_FAILURE() << "the journal's entry was never written";
                test::end_child(1);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(test::killed_by(status, SIGKILL));
            other.work();
            EXPECT_EQ(recover_journals(root.data()), 1);
        } else {
            test::AlertCapture alerts;
            open_shared(kSharedArea);
            stop_at_entry(false);
            // The other station appends after the failed append, before the playback.
            EXPECT_FALSE(write_as_unit({kSharedArea}, [&] {
                bool appended = false;
                ErrorInfo failure;
                run_protected([&] { appended = dbf::append(true); }, &failure);
                os::set_io_fault({});
                if (!appended) other.work();
                return appended;
            }));
            ASSERT_EQ(alerts.texts.size(), 1u);
            EXPECT_NE(alerts.texts[0].find("Dane pozostały bez zmian"), std::string::npos) << alerts.texts[0];
            dbf::close(kSharedArea);
        }
        os::set_io_fault({});
        open_shared(kSharedArea);
        dbf::set_order(1);
        ASSERT_EQ(dbf::lastrec(), kRows + 2);  // the claimed record and the other station's
        ASSERT_TRUE(dbf::seek(Value("OTH001")));
        EXPECT_EQ(dbf::recno(), kRows + 2);
        EXPECT_EQ(dbf::get("AMOUNT").num_or(0), 777);
        dbf::go_to(kRows + 1);
        EXPECT_TRUE(dbf::deleted());
        dbf::close(kSharedArea);
        EXPECT_EQ(check_shared(), std::vector<std::string>{});
        EXPECT_EQ(journals(root.data()), 0);
    }
}

// A write error at each write of an append made in a unit (the claim of its place among them): the unit is undone,
// and the table keeps its end mark, agreeing with its index.
TEST_F(SharedWriteJournalTest, AWriteErrorAtEachWriteOfAnAppendLeavesTheEndMark) {
    const std::filesystem::path host = root.data() / "SHARED.DBF";
    const std::string table = slurp(host), index = slurp(root.data() / "SHARED.NTX");
    for (int point = 1;; ++point) {
        SCOPED_TRACE(point);
        std::ofstream(host, std::ios::binary | std::ios::trunc) << table;
        std::ofstream(root.data() / "SHARED.NTX", std::ios::binary | std::ios::trunc) << index;
        test::AlertCapture alerts;
        open_shared(kSharedArea);
        os::set_io_fault([point, seen = 0](os::IoStep step) mutable {
            return step == os::IoStep::FileWrite && ++seen == point ? ENOSPC : 0;
        });
        const bool written = write_as_unit({kSharedArea}, [] { return dbf::append(true); });
        os::set_io_fault({});
        dbf::close(kSharedArea);
        const std::string after = slurp(host);
        uint32_t count = 0;
        std::memcpy(&count, after.data() + 4, 4);
        const size_t header = static_cast<unsigned char>(after[8]) | static_cast<unsigned char>(after[9]) << 8;
        const size_t length = static_cast<unsigned char>(after[10]) | static_cast<unsigned char>(after[11]) << 8;
        EXPECT_EQ(after.size(), header + count * length + 1);
        EXPECT_EQ(after.back(), '\x1A');
        EXPECT_EQ(check_shared(), std::vector<std::string>{});
        EXPECT_EQ(journals(root.data()), 0);
        if (written) {
            EXPECT_GT(point, 2);
            break;
        }
        EXPECT_EQ(alerts.texts.size(), 1u);
    }
}

}  // namespace
}  // namespace vk::tables

// The C library's syncs, seen by the test above, then made by the system as the library would.
extern "C" int fsync(int fd) {
    vk::tables::note_sync(fd, false);
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int fdatasync(int fd) {
    vk::tables::note_sync(fd, true);
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}
