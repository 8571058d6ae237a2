// The command-line front: create, append, index, list and check on real files.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>

#include "fixture.h"
#include "support/child_process.h"

namespace vk::dbf::testing {
namespace {

struct CliRun {
    int status;
    std::string out;
};

// `limits`: shell commands run before the tool (ulimit).
CliRun run(const std::filesystem::path& dir, const std::string& args, const std::string& limits = "") {
    const std::string command =
        "cd '" + dir.string() + "' && " + limits + VK_TEST_BINARY_DIR "/tools/dbf/dbf " + args + " 2>&1";
    CliRun r{-1, {}};
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        r.status = WEXITSTATUS(pclose(p));
    }
    return r;
}

TEST_F(DbfTest, CommandLineFront) {
    // The front speaks UTF-8; literals here are CP852.
    std::ofstream(host("rows.txt")) << text::cp852_to_utf8("Żaneta;12.5;2024-03-01;T;memo one\nAdam;-3;20240101;F;\nŁucja;100;;T;x\n");
    EXPECT_EQ(run(dir_, "create People.dbf NAME:C:20 VALUE:N:13:2 DAY:D OK:L NOTE:M").status, 0);
    EXPECT_EQ(run(dir_, "append People.dbf < rows.txt").status, 0);
    EXPECT_EQ(run(dir_, "index People.dbf byname.ntx 'UPPER(NAME)'").status, 0);
    EXPECT_EQ(run(dir_, "index People.dbf pos.ntx VALUE --for 'VALUE > 0' --descend").status, 0);
    EXPECT_EQ(run(dir_, "list People.dbf byname.ntx").out,
              text::cp852_to_utf8("Adam;-3.00;20240101;F;\nŁucja;100.00;;T;x\nŻaneta;12.50;20240301;T;memo one\n"));
    EXPECT_EQ(run(dir_, "list people.DBF POS.NTX").out,
              text::cp852_to_utf8("Łucja;100.00;;T;x\nŻaneta;12.50;20240301;T;memo one\n"));
    EXPECT_EQ(run(dir_, "check People.dbf byname.ntx pos.ntx").status, 0);
    {
        std::fstream f(host("byname.ntx"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1024);
        f.put('\x05');  // more items on the root page than it holds
    }
    const CliRun broken = run(dir_, "check People.dbf byname.ntx");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("byname.ntx: uszkodzony indeks"), std::string::npos) << broken.out;
    {
        // The free-page list must not hand out a page of the tree: here its head is the root page.
        std::string bytes = file_bytes(host("pos.ntx"));
        bytes.replace(8, 4, bytes.substr(4, 4));
        write_bytes(host("pos.ntx"), bytes);
    }
    const CliRun free_root = run(dir_, "check People.dbf pos.ntx");
    EXPECT_EQ(free_root.status, 1);
    EXPECT_NE(free_root.out.find("pos.ntx: free page list holds page 1, the root page"), std::string::npos)
        << free_root.out;
    const CliRun missing = run(dir_, "list nothere.dbf");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("[DOS error 2]"), std::string::npos) << missing.out;
}

// A disk that fills up while memos are written (here the file size the system allows): the record whose memo
// failed is not kept as a live record, the message says what failed, and no record is left with an empty memo.
TEST_F(DbfTest, AppendStopsAtAFullDiskWithoutRecordsMissingTheirMemos) {
    ASSERT_EQ(run(dir_, "create Notes.dbf NAME:C:10 NOTE:M").status, 0);
    {
        std::ofstream rows(host("rows.txt"));
        for (int i = 1; i <= 6; ++i) rows << "n" << i << ";" << std::string(1500, 'x') << "\n";
    }
    // 4096 bytes a file: the memo file takes two memos of three blocks after its header, not the third.
    const CliRun full = run(dir_, "append Notes.dbf < rows.txt", "trap '' XFSZ; ulimit -f 8; ");
    EXPECT_EQ(full.status, 1);
    EXPECT_NE(full.out.find(text::cp852_to_utf8("Błąd zapisu pola memo (NOTE)")), std::string::npos) << full.out;
    // The size limit standing in for the full disk is told as what it is (223, not 39: the disk is not full).
    EXPECT_NE(full.out.find("Notes.DBT [DOS error 223]"), std::string::npos) << full.out;
    EXPECT_NE(full.out.find("line 3: the record was not added"), std::string::npos) << full.out;
    EXPECT_EQ(full.out.find("locked"), std::string::npos) << full.out;
    const std::string memo(1500, 'x');
    EXPECT_EQ(run(dir_, "list Notes.dbf").out, "n1;" + memo + "\nn2;" + memo + "\n*;\n");
    EXPECT_EQ(run(dir_, "check Notes.dbf").status, 0);
    // With room again the table takes the rest.
    EXPECT_EQ(run(dir_, "append Notes.dbf < rows.txt").status, 0);
    EXPECT_EQ(run(dir_, "check Notes.dbf").status, 0);
}

// A listing in the order of an index one of whose pages holds noise: the tool opens the table read-only, so the
// index cannot be made anew; it says so (not blaming another station) and ends with status 1 instead of aborting.
// The checker tells of a table whose last record is not followed by the end-of-file mark.
TEST_F(DbfTest, CommandLineFrontReportsABrokenIndexPageAndAMissingEndMark) {
    {
        std::ofstream rows(host("rows.txt"));
        for (int i = 300; i > 0; --i) rows << "name" << i << ";" << i << "\n";
    }
    ASSERT_EQ(run(dir_, "create People.dbf NAME:C:20 VALUE:N:10").status, 0);
    ASSERT_EQ(run(dir_, "append People.dbf < rows.txt").status, 0);
    ASSERT_EQ(run(dir_, "index People.dbf byname.ntx NAME").status, 0);
    {
        std::fstream f(host("byname.ntx"), std::ios::in | std::ios::out | std::ios::binary);
        unsigned char head[8];
        f.read(reinterpret_cast<char*>(head), sizeof head);
        const uint32_t root = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
        ASSERT_GT(std::filesystem::file_size(host("byname.ntx")), 3 * 1024u);
        const uint32_t page = root == 1024 ? 2048 : 1024;
        std::mt19937 noise(7);
        f.seekp(page);
        for (int i = 0; i < 1024; ++i) f.put(static_cast<char>(noise()));
    }
    const CliRun listed = run(dir_, "list People.dbf byname.ntx");
    EXPECT_EQ(listed.status, 1) << listed.out;
    EXPECT_NE(listed.out.find(text::cp852_to_utf8(
                  "Uszkodzony indeks nie może być teraz odbudowany (zbiór otwarty tylko do odczytu)")),
              std::string::npos)
        << listed.out;
    EXPECT_EQ(listed.out.find("stanowisko"), std::string::npos) << listed.out;

    EXPECT_EQ(run(dir_, "check People.dbf").out, "ok\n");
    std::filesystem::resize_file(host("People.dbf"), std::filesystem::file_size(host("People.dbf")) - 1);
    const CliRun unmarked = run(dir_, "check People.dbf");
    EXPECT_EQ(unmarked.status, 1);
    EXPECT_NE(unmarked.out.find("no end-of-file mark after record 300"), std::string::npos) << unmarked.out;
}

// People.dbf of three rows and its index byname.ntx, made by the front.
void make_people_with_index(const std::filesystem::path& dir) {
    {
        std::ofstream rows(dir / "rows.txt");
        for (int i = 1; i <= 3; ++i) rows << "name" << i << ";" << i << "\n";
    }
    ASSERT_EQ(run(dir, "create People.dbf NAME:C:20 VALUE:N:10").status, 0);
    ASSERT_EQ(run(dir, "append People.dbf < rows.txt").status, 0);
    ASSERT_EQ(run(dir, "index People.dbf byname.ntx NAME").status, 0);
}

// Another station: a child process that takes a lock with `hold` and keeps it until release(), when it runs
// `before_end` and ends.
class HoldingStation {
  public:
    explicit HoldingStation(const std::function<bool()>& hold, const std::function<void()>& before_end = {}) {
        if (pipe(held_) != 0 || pipe(go_on_) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        pid_ = test::fork_child();
        if (pid_ == 0) {
            char b = hold() ? 'x' : '-';
            if (::write(held_[1], &b, 1) != 1 || ::read(go_on_[0], &b, 1) != 1) _exit(7);
            if (before_end) before_end();
            _exit(0);
        }
        char b = 0;
        holds_ = ::read(held_[0], &b, 1) == 1 && b == 'x';
    }
    ~HoldingStation() {
        release();
        for (int fd : {held_[0], held_[1], go_on_[0], go_on_[1]})
            if (fd >= 0) ::close(fd);
    }
    HoldingStation(const HoldingStation&) = delete;
    HoldingStation& operator=(const HoldingStation&) = delete;
    bool holds() const { return holds_; }
    void release() {
        if (pid_ <= 0) return;
        EXPECT_EQ(::write(go_on_[1], "x", 1), 1);
        int status = 0;
        EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
        EXPECT_TRUE(test::exited_with(status, 0));
        pid_ = -1;
    }

  private:
    int held_[2] = {-1, -1}, go_on_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool holds_ = false;
};

// While another station holds the append lock (inside a save) the check does not call the table damaged: the
// records its header counts are checked, the file's end and the indexes are left to that station, and the table
// is reported in use (status 3). A record being added past the count is not a fault then; once the lock is free,
// the check says what is there.
TEST_F(DbfTest, ACheckWhileAnotherStationAppendsReportsTheTableInUse) {
    make_people_with_index(dir_);
    for (const bool half_added : {false, true}) {
        SCOPED_TRACE(half_added ? "a record written past the count" : "sound");
        HoldingStation other([] { return use("People", shared_as("")) && hold_append(); });
        EXPECT_TRUE(other.holds());  // the other station waits for the go on, whatever happens here
        if (half_added) {
            // The other station's new record is in the file, its count not yet in the header.
            std::string bytes = file_bytes(host("People.dbf"));
            bytes.back() = ' ';
            bytes += "name4" + std::string(15, ' ') + "         4\x1A";
            write_bytes(host("People.dbf"), bytes);
        }
        bool in_use = false;
        EXPECT_EQ(check("People", {"byname"}, &in_use),
                  std::vector<std::string>{});
        EXPECT_TRUE(in_use);
        const CliRun held_check = run(dir_, "check People.dbf byname.ntx");
        EXPECT_EQ(held_check.status, 3) << held_check.out;
        EXPECT_EQ(held_check.out, "People.dbf: in use, another station is adding records: the records its header "
                                  "counts were checked, not the end of the file nor the indexes\n");

        other.release();
        const CliRun free_check = run(dir_, "check People.dbf byname.ntx");
        if (half_added) {
            EXPECT_EQ(free_check.status, 1);
            EXPECT_NE(free_check.out.find("header counts 3 records, the file holds 4"), std::string::npos)
                << free_check.out;
        } else {
            EXPECT_EQ(free_check.status, 0);
            EXPECT_EQ(free_check.out, "ok\n");
            EXPECT_EQ(check("People", {"byname"}, &in_use),
                      std::vector<std::string>{});
            EXPECT_FALSE(in_use);
        }
    }
}

// Another station's lock that keeps a part of a table from the check, held while the check runs: the whole
// table locked, the indexes being rebuilt (one of them half made meanwhile), one index being updated. The
// check calls nothing damaged, names the lock actually held and what it left, says that it waits for a
// rebuild or an update and gives up after as many looks as it was given: status 3. Once the lock is free the
// check is clean.
TEST_F(DbfTest, ACheckUnderAnotherStationsLockNamesTheLockAndGivesUpAfterItsWait) {
    make_people_with_index(dir_);
    const std::string index = host("byname.ntx").string();
    const std::string sound_index = file_bytes(host("byname.ntx"));
    // The index update lock, as a station holds it while it writes its pages.
    auto update_lock = [&index] {
        const int fd = ::open(index.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 1'000'000'000;
        fl.l_len = 1;
        return fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0;
    };
    const struct {
        const char* lock;
        std::function<bool()> hold;  // in the other station
        const char* why;
        const char* waits_for;  // empty: not waited for
    } cases[] = {
        {"whole table", [] { return use("People", shared_as("")) && flock(); },
         "another station holds the whole table locked: the records its header counts were checked, not the end "
         "of the file nor the indexes",
         ""},
        {"index rebuild",
         [this] {
             if (!use("People", shared_as("")) || !lock_index_rebuild(true)) return false;
             // The new file, its header not yet written.
             write_bytes(host("byname.ntx"), std::string(600, '\0'));
             return true;
         },
         "another station is rebuilding its indexes: the table was checked, not the indexes",
         "another station is rebuilding the indexes of "},
        {"index update", update_lock, "another station is updating the index ",
         "another station is updating the index "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock);
        // Its work done (a rebuild too), the other station leaves a whole index.
        HoldingStation other(c.hold, [&] { write_bytes(host("byname.ntx"), sound_index); });
        EXPECT_TRUE(other.holds());

        std::vector<std::string> waited;
        int pauses = 0;
        CheckWait wait;
        wait.tries = 3;
        wait.waiting = [&waited](const std::string& what) { waited.push_back(what); };
        wait.pause = [&pauses] { ++pauses; };
        bool in_use = false;
        std::string why;
        EXPECT_EQ(check("People", {"byname"}, &in_use, &why, wait), std::vector<std::string>{});
        EXPECT_TRUE(in_use);
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        if (*c.waits_for) {
            ASSERT_EQ(waited.size(), 1u);
            EXPECT_EQ(waited[0].rfind(c.waits_for, 0), 0u) << waited[0];
            EXPECT_EQ(pauses, 2);
        } else {
            EXPECT_TRUE(waited.empty());
            EXPECT_EQ(pauses, 0);
        }
        const CliRun held_check = run(dir_, "check --wait 0 People.dbf byname.ntx");
        EXPECT_EQ(held_check.status, 3) << held_check.out;
        EXPECT_EQ(held_check.out.rfind(std::string("People.dbf: in use, ") + c.why, 0), 0u) << held_check.out;
        EXPECT_EQ(held_check.out.find("uszkodzony"), std::string::npos) << held_check.out;

        other.release();
        const CliRun free_check = run(dir_, "check --wait 0 People.dbf byname.ntx");
        EXPECT_EQ(free_check.status, 0) << free_check.out;
        EXPECT_EQ(free_check.out, "ok\n");
    }
}

// --help answers with the usage; a command line the front does not take ends with what is wrong and status 2,
// and creates nothing.
TEST_F(DbfTest, CommandLineFrontAnswersHelpAndRejectsBadArguments) {
    const CliRun help = run(dir_, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: dbf create FILE.DBF", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("       dbf check [--wait SECONDS] FILE.DBF"), std::string::npos) << help.out;
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"create Bad.dbf NAME:C:abc", "dbf: field length: \"abc\" is not a whole number from 0 to 65535"},
        {"create Bad.dbf VALUE:N:10:2x", "dbf: decimals: \"2x\" is not a whole number from 0 to 255"},
        {"frobnicate Bad.dbf", "dbf: unknown command frobnicate"},
    };
    for (const auto& c : cases) {
        const CliRun r = run(dir_, c.args);
        EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
        EXPECT_EQ(r.out.rfind(c.message, 0), 0u) << c.args << "\n" << r.out;
        EXPECT_NE(r.out.find("usage: dbf create"), std::string::npos) << c.args << "\n" << r.out;
        EXPECT_FALSE(std::filesystem::exists(host("Bad.dbf"))) << c.args;
    }
}

}  // namespace
}  // namespace vk::dbf::testing
