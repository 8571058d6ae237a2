// Work areas, sharing and locks: two areas of one process conflict as two programs do, and two processes
// working on one table at once lose nothing.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>

#include "fixture.h"
#include "platform/text/cp852.h"

namespace vk::dbf::testing {
namespace {

OpenOptions exclusive_as(const std::string& alias) { return OpenOptions{.exclusive = true, .read_only = false, .alias = alias}; }

TEST_F(DbfTest, WorkAreasAndAliases) {
    make_people("P", 3);
    select(320);
    ASSERT_TRUE(use("P", shared_as("")));
    select(7);
    ASSERT_TRUE(use("P", shared_as("second")));  // the same file in two areas
    EXPECT_EQ(area_of("p"), 320);
    EXPECT_EQ(area_of("SECOND"), 7);
    EXPECT_TRUE(select("p"));
    EXPECT_EQ(select(), 320);
    EXPECT_FALSE(select("none"));
    EXPECT_TRUE(used(7));
    EXPECT_FALSE(used(8));
    EXPECT_EQ(first_free(7), 8);
    EXPECT_EQ(alias(7), "SECOND");
    {
        AreaScope scope(7);
        go_bottom();
        EXPECT_EQ(select(), 7);
    }
    EXPECT_EQ(select(), 320);
    EXPECT_EQ(recno(), 1u);  // each area keeps its own position
    const auto errors = errors_of([] {
        select(9);
        EXPECT_FALSE(use("P", shared_as("SECOND")));
    });
    ASSERT_EQ(errors.size(), 1u);
    close(7);
    EXPECT_FALSE(used(7));
}

TEST_F(DbfTest, OpenFailuresAreOpenErrorsWithDosCodes) {
    make_people("P", 1);
    ASSERT_TRUE(use("P", shared_as("A")));
    select(2);
    struct Case {
        const char* path;
        bool exclusive;
        int os_code;
    };
    const Case cases[] = {{"MISSING", false, 2}, {"\\NODIR\\P", false, 3}, {"P", true, 32}};
    for (const auto& c : cases) {
        const auto errors = errors_of([&] {
            EXPECT_FALSE(use(c.path, c.exclusive ? exclusive_as("B") : shared_as("B")));
        });
        ASSERT_EQ(errors.size(), 1u) << c.path;
        EXPECT_EQ(errors[0].gen_code, gen::kOpen) << c.path;
        EXPECT_EQ(errors[0].os_code, c.os_code) << c.path;
        EXPECT_TRUE(errors[0].can_default);
        EXPECT_FALSE(errors[0].filename.empty());
    }
    EXPECT_TRUE(neterr());
    // Deleting or renaming a file held open fails with 32, as opening it exclusively does.
    EXPECT_EQ(erase_file("P.DBF"), 32);
    EXPECT_EQ(rename_file("P.DBF", "Q.DBF"), 32);
    EXPECT_EQ(erase_file("MISSING.DBF"), 2);
    close(1);
    EXPECT_EQ(rename_file("p.dbf", "Q.DBF"), 0);
    ASSERT_TRUE(use("Q", exclusive_as("")));
    select(3);
    const auto errors = errors_of([] { EXPECT_FALSE(use("Q", shared_as("OTHER"))); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].os_code, 32);
    select(2);
    close();
    EXPECT_EQ(erase_file("Q.DBF"), 0);
    EXPECT_FALSE(std::filesystem::exists(host("Q.DBF")));
}

TEST_F(DbfTest, RecordFileAndAppendLocksBetweenAreas) {
    make_people("P", 3);
    ASSERT_TRUE(use("P", shared_as("A")));
    select(2);
    ASSERT_TRUE(use("P", shared_as("B")));

    select(1);
    go_to(2);
    ASSERT_TRUE(rlock());
    select(2);
    go_to(2);
    EXPECT_FALSE(rlock());
    EXPECT_FALSE(flock());
    go_to(3);
    EXPECT_TRUE(rlock());
    go_to(1);
    EXPECT_TRUE(rlock(true));  // added to the lock of record 3
    EXPECT_EQ(locked_records(), (std::vector<uint32_t>{1, 3}));
    EXPECT_TRUE(append());  // releases the others; the new record stays locked
    EXPECT_EQ(recno(), 4u);
    EXPECT_EQ(locked_records(), (std::vector<uint32_t>{4}));
    select(1);  // what the append gave up is free for others at once; the new record is not
    go_to(3);
    EXPECT_TRUE(rlock());
    go_to(4);
    EXPECT_FALSE(rlock());
    go_to(2);
    EXPECT_TRUE(rlock());
    EXPECT_TRUE(append(true));  // keeps record 2
    EXPECT_EQ(locked_records(), (std::vector<uint32_t>{2, 5}));
    unlock();
    select(2);
    put("NAME", Value("four"));
    unlock();

    // Writing needs the lock; the record is read again when locked.
    select(1);
    go_to(4);
    const auto errors = errors_of([] { put("NAME", Value("x")); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].gen_code, gen::kUnlocked);
    EXPECT_EQ(lastrec(), 5u);
    select(2);
    go_to(1);
    ASSERT_TRUE(rlock());
    put("NAME", Value("changed by B"));
    commit();
    unlock();
    select(1);
    go_to(1);
    EXPECT_EQ(text::rtrim(get("NAME").text()), "changed by B");

    // The file lock keeps appends and record locks out.
    unlock();
    ASSERT_TRUE(flock());
    select(2);
    EXPECT_FALSE(append());
    EXPECT_TRUE(neterr());
    go_to(1);
    EXPECT_FALSE(rlock());
    select(1);
    go_to(3);
    EXPECT_TRUE(rlock(true));  // inside the file lock: no hole punched in it
    unlock();
    select(2);
    EXPECT_TRUE(append());
    EXPECT_FALSE(neterr());
    EXPECT_EQ(lastrec(), 6u);
}

TEST_F(DbfTest, OneRecordLockIsReleasedAlone) {
    make_people("P", 3);
    ASSERT_TRUE(use("P", shared_as("A")));
    select(2);
    ASSERT_TRUE(use("P", shared_as("B")));
    select(1);
    go_to(1);
    ASSERT_TRUE(rlock());
    go_to(3);
    ASSERT_TRUE(rlock(true));
    put("NAME", Value("written first"));
    unlock_record(3);
    unlock_record(2);  // not held: nothing happens
    EXPECT_EQ(locked_records(), (std::vector<uint32_t>{1}));
    select(2);
    go_to(3);
    EXPECT_TRUE(rlock());
    EXPECT_EQ(text::rtrim(get("NAME").text()), "written first");
    go_to(1);
    EXPECT_FALSE(rlock());
    unlock();

    // Inside the file lock the file stays locked.
    select(1);
    unlock();
    ASSERT_TRUE(flock());
    go_to(2);
    ASSERT_TRUE(rlock(true));
    unlock_record(2);
    select(2);
    go_to(2);
    EXPECT_FALSE(rlock());
}

// A reading that fails on an index header cut short gives the index lock back.
TEST_F(DbfTest, AnIndexWhoseHeaderCannotBeReadIsLeftUnlocked) {
    make_people("P", 20);
    const Expression by_name = fn_expr("NAME", [] { return get("NAME"); });
    ASSERT_TRUE(use("P", exclusive_as("P")));
    IndexPlan plan;
    plan.key = by_name;
    ASSERT_TRUE(create_index("BYNAME", plan));
    close();
    select(1);
    ASSERT_TRUE(use("P", shared_as("A")));
    ASSERT_TRUE(add_index("BYNAME", by_name, {}));
    set_order(1);
    std::filesystem::path ntx;
    for (const auto& e : std::filesystem::directory_iterator(host("")))
        if (text::upper(e.path().filename().string()) == "BYNAME.NTX") ntx = e.path();
    ASSERT_FALSE(ntx.empty());

    // Another station cut the index short: the reading fails on its header.
    const std::string whole = file_bytes(ntx);
    std::filesystem::resize_file(ntx, 5);
    try {
        go_top();
    } catch (...) {
    }
    write_bytes(ntx, whole);

    // The failed reading left no index lock behind, so writers elsewhere are not stopped for good.
    const int fd = ::open(ntx.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 1'000'000'000;
    probe.l_len = 1;
    ASSERT_EQ(fcntl(fd, F_OFD_GETLK, &probe), 0);
    ::close(fd);
    EXPECT_EQ(probe.l_type, F_UNLCK);
    errors_of([] { go_top(); });  // the index found broken is rebuilt first, and said so
    EXPECT_FALSE(eof());
}

// A walk that only reads holds its table still: nobody can lock, append or write it meanwhile, and the walk reads
// what a fresh read gives. A lock held anywhere refuses the hold; the area's own lock, and the release, end it,
// after which every read is fresh again.
TEST_F(DbfTest, TableHeldStillForAReadingWalk) {
    make_people("P", 1000);  // more records than one block read ahead holds
    const Expression by_name = fn_expr("NAME", [] { return get("NAME"); });
    ASSERT_TRUE(use("P", exclusive_as("P")));
    IndexPlan plan;
    plan.key = by_name;
    ASSERT_TRUE(create_index("BYNAME", plan));
    close();
    for (int area : {1, 2}) {
        select(area);
        ASSERT_TRUE(use("P", shared_as(area == 1 ? "A" : "B")));
        ASSERT_TRUE(add_index("BYNAME", by_name, {}));
        set_order(1);
    }
    auto walk = [] {
        std::vector<std::pair<uint32_t, std::string>> seen;
        for (go_top(); !eof(); skip()) seen.emplace_back(recno(), get("NAME").text());
        return seen;
    };
    auto name_of = [](uint32_t n) {
        go_to(n);
        return std::string(text::rtrim(get("NAME").text()));
    };
    auto rename = [&](uint32_t n, const std::string& name) {
        go_to(n);
        if (!rlock()) return false;
        put("NAME", Value(name));
        unlock();
        return true;
    };

    // Refused while a record is locked elsewhere; reads stay fresh.
    select(2);
    go_to(7);
    ASSERT_TRUE(rlock());
    select(1);
    EXPECT_FALSE(hold_still());
    select(2);
    put("NAME", Value("R7 zmieniony"));
    unlock();
    select(1);
    EXPECT_EQ(name_of(7), "R7 zmieniony");

    // Held: the other area can neither lock, nor lock the file, nor append, and the walk and seeks read what
    // they read fresh.
    const auto fresh = walk();
    ASSERT_EQ(fresh.size(), 1000u);
    ASSERT_TRUE(hold_still());
    select(2);
    go_to(9);
    EXPECT_FALSE(rlock());
    EXPECT_FALSE(flock());
    EXPECT_FALSE(append());
    select(1);
    EXPECT_EQ(walk(), fresh);
    for (const char* key : {"R500", "R7 z", "R999"}) {
        ASSERT_TRUE(seek(Value(key))) << key;
        EXPECT_EQ(text::rtrim(get("NAME").text()).substr(0, std::string(key).size()), key);
    }

    // The area's own lock ends the hold: the other area locks again, and what it writes is read.
    EXPECT_EQ(name_of(10), "R10");
    ASSERT_TRUE(rename(10, "R10 a"));
    select(2);
    ASSERT_TRUE(rename(11, "R11 b"));
    select(1);
    EXPECT_EQ(name_of(11), "R11 b");

    // Released: what the other area writes and appends meanwhile is read, in record order and in the order.
    ASSERT_TRUE(hold_still());
    EXPECT_EQ(name_of(12), "R12");
    release_still();
    select(2);
    ASSERT_TRUE(rename(12, "R12 b"));
    ASSERT_TRUE(append());
    put("NAME", Value("A nowy"));
    unlock();
    select(1);
    EXPECT_EQ(name_of(12), "R12 b");
    ASSERT_TRUE(seek(Value("A nowy")));
    EXPECT_EQ(recno(), 1001u);
    go_top();
    EXPECT_EQ(recno(), 1001u);
}

// Both processes append records and add to counters of random records, under locks: with an index open, and
// without one, where a changed last record goes to the file with the next append (unless the other process
// appended in between).
TEST_F(DbfTest, TwoProcessesLoseNothing) {
    for (const bool indexed : {true, false}) {
        close_all();
        std::filesystem::remove(host("S.DBF"));
        ASSERT_TRUE(create("S", {{"NAME", 'C', 12, 0}, {"HITS", 'N', 8, 0}}));
        ASSERT_TRUE(use("S", shared_as("")));
        IndexPlan layout;
        layout.key = compile("NAME");
        if (indexed) {
            ASSERT_TRUE(create_index("S", layout));
        }
        close();

        constexpr int kAppends = 300, kHits = 300;
        auto work = [&](const char* who, unsigned seed) {
            use("S", shared_as(""));
            if (indexed) add_index("S");
            std::mt19937 rng(seed);
            int done = 0;
            for (int i = 0; i < kAppends; ++i) {
                while (!append()) usleep(100);
                put("NAME", Value(std::string(who) + std::to_string(i)));
                put("HITS", Value(0));
                if (indexed || i % 3 == 0) {
                    commit();
                    unlock();
                }
                if (i % 2 == 0 && done < kHits) {
                    for (int k = 0; k < 2; ++k) {
                        go_to(1 + rng() % lastrec());
                        while (!rlock()) usleep(100);
                        put("HITS", Value(get("HITS").num() + 1));
                        commit();
                        unlock();
                        ++done;
                    }
                }
            }
            while (done < kHits) {
                go_to(1 + rng() % lastrec());
                while (!rlock()) usleep(100);
                put("HITS", Value(get("HITS").num() + 1));
                unlock();
                ++done;
            }
            close();
        };
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            work("C", 2);
            _exit(0);
        }
        work("P", 1);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        ASSERT_TRUE(use("S", shared_as("")));
        ASSERT_EQ(lastrec(), 2u * kAppends);
        std::map<std::string, int> names;
        double hits = 0;
        for (go_top(); !eof(); skip()) {
            ++names[std::string(text::rtrim(get("NAME").text()))];
            hits += get("HITS").num();
        }
        EXPECT_EQ(names.size(), 2u * kAppends) << indexed;
        EXPECT_EQ(hits, 2.0 * kHits) << indexed;
        close();
        EXPECT_EQ(check("S", indexed ? std::vector<std::string>{"S.NTX"} : std::vector<std::string>{}),
                  std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace vk::dbf::testing
