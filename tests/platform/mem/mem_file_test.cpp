/*
 * Tests saving variables to a file and restoring them from it, and the encode and decode steps on
 * their own, by comparing exact bytes built with the helpers below. Each test gets a fresh
 * temporary root with a DANE directory, and the drive-less paths passed to save and restore are
 * resolved against that root. TearDown releases all variables, clears any injected I/O fault and
 * gives the directory back its write permission, so one test's state or failure cannot reach the
 * next.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/calls/error.h"
#include "platform/mem/mem_file.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"
#include "support/permissions.h"
#include "support/temp_root.h"

namespace fs = std::filesystem;

namespace vk::mem {
namespace {

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds a 32-byte entry header: the name at offset 0, padded with zeros, the type letter at 11
// with the high bit set, and bytes 16 and 17. For 'N' those bytes are width and decimals. For 'C'
// they hold the stored length low byte first, and that length counts the closing NUL: "202401"
// gives 7, 0.
std::string header(std::string name, char type, uint8_t b16, uint8_t b17) {
    std::string h(32, '\0');
    std::memcpy(h.data(), name.data(), name.size());
    h[11] = static_cast<char>(type | 0x80);
    h[16] = static_cast<char>(b16);
    h[17] = static_cast<char>(b17);
    return h;
}

// The double's eight bytes are copied as they lie in memory, in host byte order.
std::string double_bytes(double d) {
    std::string s(8, '\0');
    std::memcpy(s.data(), &d, 8);
    return s;
}

class MemFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_.emplace("vk-mem");
        dir_ = temp_->path();
        fs::create_directories(dir_ / "DANE");
    }
    void TearDown() override {
        vars().release_all();
        os::set_io_fault({});
        // The write bit is put back before the root is deleted, because a test may have removed
        // it.
        fs::permissions(dir_ / "DANE", fs::perms::owner_all, fs::perm_options::add);
        temp_.reset();
    }
    // Kept in an optional so TearDown can destroy the root at a chosen point, after the
    // permissions are restored.
    std::optional<test::TempRoot> temp_;
    fs::path dir_;
};

TEST_F(MemFileTest, WritesTheByteLayoutOfEachType) {
    vars().declare_private("ST_BO", Value(true));
    vars().declare_private("ST_RM", Value("202401"));
    vars().declare_private("KWOTA", Value::number(12.5, 2, 5));
    vars().declare_private("DZIEN", Value(Date::from_ymd(2024, 1, 15)));
    vars().declare_private("TABELA", Value::make_array({Value(1)}));  // arrays are not kept
    ASSERT_TRUE(save("\\DANE\\PARAM", "*"));  // no extension: ".mem" is added

    // Entries come out in name order, not declaration order, and the file ends with 0x1A. The date
    // is stored as a Julian day number held in a double, and the logical value is the single byte
    // 1.
    const std::string expected = header("DZIEN", 'D', 1, 0) + double_bytes(2460325) +  // Julian day of 2024-01-15
                                 header("KWOTA", 'N', 5, 2) + double_bytes(12.5) +     //
                                 header("ST_BO", 'L', 1, 0) + std::string(1, '\1') +  //
                                 header("ST_RM", 'C', 7, 0) + "202401" + std::string(1, '\0') + "\x1A";
    EXPECT_EQ(bytes_of(dir_ / "DANE" / "PARAM.mem"), expected);
}

TEST_F(MemFileTest, NumbersWithoutAFieldWidthGetTheDefaultWidth) {
    const std::string bytes = encode({{"A", Value(7)},
                                      {"B", Value::number(-1.25, 2)},
                                      {"C", Value::number(123456789012345.0, 0)},
                                      {"D", Value(std::string(70000, 'x'))}});
    // Entry A takes 32 header bytes plus 8 number bytes, so the headers of B, C and D start at 40,
    // 80 and 120. A plain 7 gets width 10; -1.25 with 2 decimals gets width 13.
    EXPECT_EQ(static_cast<uint8_t>(bytes[16]), 10);
    EXPECT_EQ(static_cast<uint8_t>(bytes[40 + 16]), 13);
    EXPECT_EQ(static_cast<uint8_t>(bytes[40 + 17]), 2);
    EXPECT_EQ(static_cast<uint8_t>(bytes[80 + 16]), 15);  // wider than the default when the digits need it
    // A text longer than the file allows is cut to 65,534 bytes (stored length 65,535).
    EXPECT_EQ(static_cast<uint8_t>(bytes[120 + 16]), 0xFF);
    EXPECT_EQ(static_cast<uint8_t>(bytes[120 + 17]), 0xFF);
    const Decoded back = decode(bytes);
    ASSERT_EQ(back.entries.size(), 4u);
    EXPECT_EQ(back.entries[3].value.text().size(), kMaxText);
    EXPECT_EQ(back.entries[1].value.num(), -1.25);
    EXPECT_EQ(back.entries[1].value.number_info().width, 13);
}

TEST_F(MemFileTest, SavesAndRestoresByMask) {
    vars().declare_public("ST_KATALOG", Value("F:\\DANE\\ST\\"));
    vars().declare_private("ST_NAZWA_DLUGA", Value("cut"));  // stored and restored as ST_NAZWA_D
    vars().declare_private("ST_DATA", Value(Date()));
    vars().declare_private("INNA", Value(5));
    ASSERT_TRUE(save("\\dane\\st.mem", "ST_*"));
    // With false the mask works as an exclusion, so rest.mem holds only INNA.
    ASSERT_TRUE(save("\\dane\\rest.mem", "ST_*", false));

    vars().release_all();
    vars().declare_public("GETLIST", Value::make_array());
    vars().declare_private("OBCA", Value(1));
    // Saved as st.mem in lower case and opened here in upper case.
    RestoreResult r = restore("\\DANE\\ST.MEM", false);
    EXPECT_TRUE(r.opened);
    // All three ST_ variables come back, ST_NAZWA_D among them under its cut name.
    EXPECT_EQ(r.restored, 3);
    EXPECT_TRUE(r.problem.empty());
    EXPECT_FALSE(vars().exists("OBCA"));  // released: the restore was not additive
    EXPECT_TRUE(vars().exists("GETLIST"));
    EXPECT_EQ(vars().get("ST_KATALOG").text(), "F:\\DANE\\ST\\");
    EXPECT_EQ(vars().get("ST_NAZWA_D").text(), "cut");
    EXPECT_TRUE(vars().get("ST_DATA").date().empty());
    EXPECT_FALSE(vars().exists("INNA"));

    // Additive, with a mask that lets only some names through.
    r = restore("\\DANE\\REST", true, "IN*");
    EXPECT_EQ(r.restored, 1);
    EXPECT_EQ(vars().get("INNA").num(), 5);
    EXPECT_TRUE(vars().exists("ST_KATALOG"));
    // The final false again excludes: ST_NAZWA_D and ST_DATA are restored, while ST_KATALOG is
    // not.
    r = restore("\\DANE\\ST", true, "ST_KAT*", false);
    EXPECT_EQ(r.restored, 2);
}

// Names are significant to ten characters: two names alike so far are one variable of the file, written once
// with the last value, and a cut name read back goes to the visible variable it was saved from.
TEST_F(MemFileTest, NamesAreSignificantToTenCharacters) {
    const Decoded once = decode(encode({{"ST_SPLODPIS", Value("D")}, {"ST_RM", Value("202401")},
                                        {"st_splodpi", Value("R")}}));
    // st_splodpi matches ST_SPLODPIS in its first ten characters regardless of case, so it keeps
    // the first entry's place and name and takes the later value.
    ASSERT_EQ(once.entries.size(), 2u);
    EXPECT_EQ(once.entries[0].name, "ST_SPLODPI");
    EXPECT_EQ(once.entries[0].value.text(), "R");
    EXPECT_EQ(once.entries[1].name, "ST_RM");
    EXPECT_TRUE(same_stored_name("st_splodpis", "ST_SPLODPIX"));
    // A nine-character name never equals a ten-character one.
    EXPECT_FALSE(same_stored_name("ST_SPLODP", "ST_SPLODPI"));

    vars().declare_private("ST_SPLODPIS", Value("R"));
    vars().declare_private("ST_SPLODPIS_DLUGA", Value("x"));
    ASSERT_TRUE(save("\\DANE\\CUT", "ST_SPLODPIS"));
    vars().set("ST_SPLODPIS", Value("D"));
    const RestoreResult r = restore("\\DANE\\CUT", true);
    EXPECT_EQ(r.restored, 1);
    EXPECT_EQ(vars().get("ST_SPLODPIS").text(), "R");
    // ST_SPLODPIS_DLUGA also starts with ST_SPLODPI, but it is left untouched.
    EXPECT_EQ(vars().get("ST_SPLODPIS_DLUGA").text(), "x");
    EXPECT_FALSE(vars().exists("ST_SPLODPI"));
}

TEST_F(MemFileTest, RestoresIntoTheVisibleVariableOrANewPrivate) {
    vars().declare_public("ST_BO", Value(false));
    vars().declare_private("ST_RM", Value("202401"));
    ASSERT_TRUE(save("\\DANE\\X", "*"));
    vars().set("ST_BO", Value(true));
    vars().release("ST_RM");
    {
        // Privates declared while the frame lives are released when it ends.
        Variables::Frame frame;
        restore("\\DANE\\X", true);
        EXPECT_TRUE(vars().exists("ST_RM"));
    }
    EXPECT_FALSE(vars().get("ST_BO").logical());  // the public itself was assigned
    EXPECT_FALSE(vars().exists("ST_RM"));         // a private of the frame that restored it
}

TEST_F(MemFileTest, EmptyAndDamagedFilesRestoreWhatTheyHold) {
    const std::string good = header("A", 'L', 1, 0) + std::string(1, '\1');
    struct Case {
        const char* what;
        std::string bytes;
        int restored;
        bool damaged;
    } cases[] = {
        {"empty file", "", 0, false},
        {"only the closing byte", "\x1A", 0, false},
        {"no closing byte", good, 1, false},
        {"cut inside a header", good + header("B", 'C', 5, 0).substr(0, 20), 1, true},
        {"bytes after the closing byte", good + "\x1A" + "junk", 1, false},
        {"cut inside a text", good + header("B", 'C', 50, 0) + "abc", 1, true},
        {"cut inside a number", good + header("B", 'N', 10, 0) + "abc", 1, true},
        {"unknown type", good + header("B", 'X', 1, 0) + "\1\x1A", 1, true},
        {"time stamp read over", header("T", 'T', 1, 0) + std::string(8, '\7') + good + "\x1A", 1, false},
        {"zero text length", header("B", 'C', 0, 0) + good, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary stream is closed at the end of this statement, before restore opens the
        // file.
        std::ofstream(dir_ / "DANE" / "D.MEM", std::ios::binary) << c.bytes;
        vars().release_all();
        const RestoreResult r = restore("\\DANE\\D.MEM", false);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.restored, c.restored);
        EXPECT_EQ(!r.problem.empty(), c.damaged) << r.problem;
        if (c.restored > 0) {
            EXPECT_TRUE(vars().get("A").logical());
        }
    }
}

TEST_F(MemFileTest, DatesOutsideTheCalendarReadAsEmpty) {
    // Negative, zero, enormous and NaN day numbers all decode to an empty date, not a failure.
    for (double jd : {-5.0, 0.0, 1e300, std::nan("")}) {
        const Decoded d = decode(header("D", 'D', 1, 0) + double_bytes(jd));
        ASSERT_EQ(d.entries.size(), 1u);
        EXPECT_TRUE(d.entries[0].value.date().empty());
    }
}

TEST_F(MemFileTest, FailuresGoToTheErrorHandlerWithARetry) {
    std::vector<ErrorInfo> seen;
    ErrorHandlerScope scope([&](ErrorInfo& e) {
        seen.push_back(e);
        // Answers Retry on the first call and Default on the second, so the handler must run
        // exactly twice.
        return ErrorAnswer{e.tries < 2 ? ErrorAnswer::Retry : ErrorAnswer::Default, {}};
    });
    RestoreResult r = restore("\\DANE\\BRAK", true);
    EXPECT_FALSE(r.opened);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].gen_code, gen::kOpen);
    EXPECT_EQ(seen[0].os_code, 2);
    // The reported file name carries the added .mem extension.
    EXPECT_EQ(seen[0].filename, "\\DANE\\BRAK.mem");
    EXPECT_TRUE(seen[0].can_retry);

    // A save refused or failing part way keeps the old file whole and leaves no copy beside it.
    std::ofstream(dir_ / "DANE" / "OLD.MEM", std::ios::binary) << "old";
    auto failed_save_keeps_the_old_file = [&](int os_code) {
        seen.clear();
        EXPECT_FALSE(save("\\DANE\\OLD.MEM"));
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].gen_code, gen::kCreate);
        EXPECT_EQ(seen[0].os_code, os_code);
        EXPECT_EQ(bytes_of(dir_ / "DANE" / "OLD.MEM"), "old");
        // Only OLD.MEM may remain in DANE; any temporary file written beside it would make the
        // count 2.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "DANE"), {}), 1) << "a copy is left";
    };
    {
        SCOPED_TRACE("an unwritable directory");
        fs::permissions(dir_ / "DANE", fs::perms::owner_write, fs::perm_options::remove);
        const test::PermissionsBind bind;
        // Without write permission the expected operating system code is 5.
        failed_save_keeps_the_old_file(5);
    }
    fs::permissions(dir_ / "DANE", fs::perms::owner_write, fs::perm_options::add);
    for (const os::IoStep step : {os::IoStep::FileWrite, os::IoStep::FileSync}) {
        SCOPED_TRACE(step == os::IoStep::FileWrite ? "a full disk at the write" : "a failed sync");
        // The fault fires only at the chosen step, so the earlier steps of the save still succeed.
        os::set_io_fault([step](os::IoStep s) { return s == step ? ENOSPC : 0; });
        failed_save_keeps_the_old_file(os::dos_error(ENOSPC));
        os::set_io_fault({});
    }
    seen.clear();
    EXPECT_FALSE(save("\\NIE\\MA\\KATALOGU\\X.MEM"));
    ASSERT_EQ(seen.size(), 2u);
    // A directory that does not exist is reported with code 2, the same as the missing file above.
    EXPECT_EQ(seen[0].os_code, 2);
}

}  // namespace
}  // namespace vk::mem
