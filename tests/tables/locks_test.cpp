#include "tables/locks.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/dbf/dbf.h"
#include "platform/calls/adapt.h"
#include "platform/expr/expr.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "support/unlimited_waits.h"
#include "tables/catalogue.h"
#include "tables/fixtures.h"
#include "tables/opener.h"

namespace vk::tables {
namespace {

using test::AlertCapture;
using test::RecordingScreen;
using test::TablesRoot;

constexpr int kOtherStation = 200;

std::string trimmed(const Value& v) {
    return std::string(text::rtrim(v.text_or()));
}

// The departments table with the given codes, open in its area.
void departments(const std::vector<const char*>& codes) {
    ASSERT_TRUE(KORAOPEN(98, {}, "AP"));
    for (const char* code : codes) {
        ASSERT_TRUE(ADDREC());
        dbf::put("DZIAL", Value(code));
        dbf::put("NAZWA", Value(std::string("Dział ") + code));
        dbf::put("KONTO", Value("401"));
    }
    dbf::commit();
    dbf::unlock();
}

// The same table opened by another station (another work area conflicts like another program).
void other_station() {
    dbf::AreaScope scope(kOtherStation);
    ASSERT_TRUE(
        dbf::use(std::string(TablesRoot::kDataDir) + "DZIALY.DBF", dbf::OpenOptions{false, false, "OTHER"}));
}

class Locks : public ::testing::Test {
  protected:
    TablesRoot root;
    RecordingScreen screen;
};

TEST_F(Locks, RetryShowsItsTextAndGivesUp) {
    departments({"ADM"});
    other_station();
    {
        dbf::AreaScope scope(kOtherStation);
        dbf::go_top();
        ASSERT_TRUE(dbf::rlock());
    }
    vars().set("PRNTR", Value(2));
    dbf::go_top();
    EXPECT_FALSE(LOCKREC());
    const std::string wait = "Proszę czekać na dostęp do rekordu z DZIAL (";
    EXPECT_EQ(screen.messages,
              (std::vector<std::string>{wait + "2.0 s., ESC-rezygnacja)", wait + "1.5 s., ESC-rezygnacja)",
                                        wait + "1.0 s., ESC-rezygnacja)", wait + "0.5 s., ESC-rezygnacja)"}));
    EXPECT_EQ(screen.tones, 4);
    EXPECT_EQ(screen.saved, 0);  // the bottom row is back

    // With the question: "Ponowić dostęp" starts the wait again, "Rezygnacja" ends it.
    screen.messages.clear();
    {
        AlertCapture alerts({1, 2});
        EXPECT_FALSE(LOCKREC(true));
        EXPECT_EQ(alerts.texts, (std::vector<std::string>(2, "UWAGA!;Rekord chwilowo niedostępny")));
        EXPECT_EQ(screen.messages.size(), 8u);
    }

    // Esc in the keyboard buffer: the first failed attempt ends it.
    screen.messages.clear();
    screen.esc_after = 0;
    EXPECT_FALSE(LOCKFILE());
    EXPECT_TRUE(screen.messages.empty());
    screen.esc_after = -1;

    // Another station's lock goes: the next attempt succeeds.
    int attempts = 0;
    EXPECT_TRUE(LOOPTIMEOUTED([&] { return ++attempts == 3; }, "x", 5, false, "y"));
    EXPECT_EQ(attempts, 3);
}

// A terminal whose user types while the program waits: one more key during each pause between tries (the pause
// begins with the bell), so a key typed during the last pause is there only after the last try. The bottom row is
// kept each time the screen is shown.
class TypingTerminal : public term::Backend {
  public:
    explicit TypingTerminal(std::string typed) : typed_(std::move(typed)) {}
    void present(const term::Cell*, int, int, term::Cursor) override {
        shown.push_back(term::screen_line(term::kRows - 1));
    }
    bool read(term::Event& out, int timeout_ms) override {
        if (timeout_ms != 0 || next_ >= typed_so_far_) return false;
        out = term::Event{static_cast<uint8_t>(typed_[next_++])};
        return true;
    }
    void bell() override { typed_so_far_ = std::min(typed_so_far_ + 1, typed_.size()); }
    size_t typed_so_far() const { return typed_so_far_; }
    std::vector<std::string> shown;

  private:
    std::string typed_;
    size_t typed_so_far_ = 0;
    size_t next_ = 0;
};

// On the terminal, a wait for a record another station holds is shown while it lasts, and what the user types
// meanwhile (a remark meant for the form's next field) is taken by the wait: nothing of it reaches the next field.
TEST_F(Locks, TheWaitIsShownAndKeysTypedDuringItGoWithIt) {
    departments({"ADM"});
    other_station();
    {
        dbf::AreaScope scope(kOtherStation);
        dbf::go_top();
        ASSERT_TRUE(dbf::rlock());
    }
    registry().add("KOMENT", [](Args args) {
        term::write_at(term::kRows - 1, 0, arg(args, 0).text_or());
        return Value();
    });
    auto typing = std::make_unique<TypingTerminal>("dopisek st");
    TypingTerminal& terminal = *typing;
    auto previous = term::set_backend(std::move(typing));
    set_retry_screen(nullptr);  // the terminal's own
    vars().set("PRNTR", Value(1));
    dbf::go_top();
    EXPECT_FALSE(LOCKREC());
    const int left = term::next_event(0).code;
    set_retry_screen(&screen);
    const auto used = term::set_backend(std::move(previous));
    registry().remove("KOMENT");
    EXPECT_EQ(left, 0) << "a key typed during the wait was left for the next field";
    EXPECT_EQ(terminal.typed_so_far(), 2u);  // one key in each of the two pauses
    EXPECT_TRUE(std::any_of(terminal.shown.begin(), terminal.shown.end(), [](const std::string& row) {
        return row.find(text::cp852_to_utf8("Proszę czekać na dostęp do rekordu z DZIAL (1.0 s.")) != std::string::npos;
    })) << "the wait was never shown";
}

TEST_F(Locks, DeletedRecordsAreNotLockedForChange) {
    departments({"ADM", "KSI"});
    other_station();
    dbf::go_top();
    {
        AlertCapture alerts;
        // Deleted by another station after this one read the record: seen once the lock reads it again.
        {
            dbf::AreaScope scope(kOtherStation);
            dbf::go_top();
            ASSERT_TRUE(REMOVEREC());
            dbf::commit();
            dbf::unlock();
        }
        EXPECT_FALSE(LOCKREC(true, true));
        EXPECT_EQ(alerts.texts, std::vector<std::string>{"UWAGA !;Rekord skasowany."});
        EXPECT_FALSE(dbf::is_locked());
        EXPECT_FALSE(LOCKREC(true, true));  // known deleted: refused without a lock attempt
        EXPECT_EQ(alerts.texts.size(), 2u);
    }
    EXPECT_TRUE(LOCKREC());  // without the not-deleted argument the lock is given
    dbf::unlock();

    // With "keep" only the lock gained for the deleted record is given back; the ones held before stay.
    dbf::go_to(2);
    ASSERT_TRUE(LOCKREC());
    {
        dbf::AreaScope scope(kOtherStation);
        dbf::go_to(1);  // recalled, then deleted again while this station holds record 2
        ASSERT_TRUE(dbf::rlock());
        dbf::recall();
        dbf::commit();
        dbf::unlock();
    }
    dbf::go_to(1);
    EXPECT_FALSE(dbf::deleted());
    {
        dbf::AreaScope scope(kOtherStation);
        dbf::go_to(1);
        ASSERT_TRUE(REMOVEREC());
        dbf::commit();
        dbf::unlock();
    }
    EXPECT_FALSE(LOCKREC(false, true, true));
    EXPECT_EQ(dbf::locked_records(), std::vector<uint32_t>{2});
}

TEST_F(Locks, AddrecallReusesBlankedDeletedRecords) {
    departments({"ADM", "KSI", "MAG"});
    dbf::go_to(2);
    ASSERT_TRUE(REMOVEREC());
    EXPECT_TRUE(dbf::deleted());
    EXPECT_EQ(trimmed(dbf::get("DZIAL")), "");
    dbf::commit();
    dbf::unlock();

    dbf::set_filter(dbf::compile("FIELD->KONTO = '401'"));
    dbf::go_to(3);
    ASSERT_TRUE(ADDRECALL());
    EXPECT_EQ(dbf::recno(), 2u);
    EXPECT_FALSE(dbf::deleted());
    EXPECT_TRUE(dbf::is_locked());
    EXPECT_EQ(trimmed(dbf::get("KONTO")), "");
    EXPECT_EQ(dbf::lastrec(), 3u);
    EXPECT_EQ(dbf::filter_text(), "FIELD->KONTO = '401'");
    EXPECT_TRUE(dbf::deleted_hidden());
    dbf::put("DZIAL", Value("NEW"));
    dbf::commit();
    dbf::unlock();
    dbf::clear_filter();

    // A deleted record that is not blank stands further down: not reused, a new record is appended.
    dbf::go_to(3);
    ASSERT_TRUE(LOCKREC());
    dbf::delete_record();
    dbf::commit();
    dbf::unlock();
    ASSERT_TRUE(ADDRECALL());
    EXPECT_EQ(dbf::recno(), 4u);

    // CZYSCREK empties every kind of field, memos included.
    ASSERT_TRUE(KORAOPEN(103, {}, "AP"));
    ASSERT_TRUE(ADDREC());
    dbf::put("NRINW", Value("1"));
    dbf::put("OPIS", Value("opis"));
    dbf::put("WARTOSCP", Value(12.5));
    dbf::put("DATAP", Value(Date::from_ymd(2024, 1, 2)));
    dbf::put("POKAZ_AMP", Value(true));
    CZYSCREK();
    EXPECT_EQ(trimmed(dbf::get("OPIS")), "");
    EXPECT_EQ(dbf::get("WARTOSCP").num(), 0);
    EXPECT_TRUE(dbf::get("DATAP").date().empty());
    EXPECT_FALSE(dbf::get("POKAZ_AMP").logical());
}

// A filter a user typed is compiled with a user's trust; looking for a record to reuse must not put it back with the
// program's.
TEST_F(Locks, AddrecallKeepsAUserFilterAsCompiled) {
    std::vector<bool> as_user;
    registry().add("TRUST_PROBE", [&](Args) {
        as_user.push_back(expr::current_trust() == Trust::User);
        return Value(true);
    }, Trust::User);
    departments({"ADM", "KSI"});
    dbf::go_to(1);
    ASSERT_TRUE(REMOVEREC());
    dbf::commit();
    dbf::unlock();

    dbf::set_filter(dbf::compile("TRUST_PROBE()", true));
    ASSERT_TRUE(ADDRECALL());
    dbf::commit();
    dbf::unlock();
    as_user.clear();
    dbf::go_top();
    ASSERT_FALSE(as_user.empty());
    EXPECT_EQ(std::count(as_user.begin(), as_user.end(), false), 0);
    dbf::clear_filter();
}

TEST_F(Locks, SeeksUseTheirOrderAndPutTheActiveOneBack) {
    departments({"ADM", "KSI", "MAG"});
    dbf::set_order(1);
    EXPECT_TRUE(HARDSEEK(Value(1), Value("KSI")));
    EXPECT_EQ(trimmed(dbf::get("DZIAL")), "KSI");
    EXPECT_FALSE(HARDSEEK(Value(1), Value("XYZ")));
    EXPECT_TRUE(SOFTSEEK(Value(1), Value("B")));
    EXPECT_EQ(trimmed(dbf::get("DZIAL")), "KSI");
    EXPECT_FALSE(SOFTSEEK(Value(1), Value("ZZZ")));
    EXPECT_EQ(dbf::order(), 1);
    EXPECT_FALSE(HARDSEEK(Value("1"), Value("KSI")));  // an order given as text: nothing sought
    EXPECT_FALSE(SOFTSEEK(Value(1), Value(5)));

    dbf::go_to(2);
    const AreaState where = SAREA();
    dbf::set_order(0);
    dbf::go_to(3);
    dbf::select(50);
    RAREA(where);
    EXPECT_EQ(dbf::select(), 50);
    dbf::select(98);
    EXPECT_EQ(dbf::recno(), 2u);
    EXPECT_EQ(dbf::order(), 1);
}

TEST_F(Locks, TwoProcessesAppendAndChangeCardsAtOnce) {
    ASSERT_TRUE(KORAOPEN(103, {}, "AP"));
    dbf::close(103);
    constexpr int kCards = 120;
    std::vector<pid_t> children;
    for (int station = 0; station < 2; ++station) {
        const pid_t pid = fork();
        if (pid == 0) {
            set_retry_screen(nullptr);  // the real pacing of the retry rule
            test::wait_for_locks_without_limit();
            bool ok = KORAOPEN(103);
            for (int i = 0; ok && i < kCards; ++i) {
                ok = ADDRECALL();
                const std::string number = std::to_string(station) + "-" + std::to_string(i);
                dbf::put("NRINW", Value(align_inventory_number(number)));
                dbf::put("NAZWA", Value("karta " + number));
                dbf::commit();
                dbf::unlock();
                if (i % 10 == 9) {
                    // Every tenth card: the previous one is deleted again, to be reused by either station.
                    ok = ok && HARDSEEK(Value(6), Value(align_inventory_number(std::to_string(station) + "-" +
                                                                               std::to_string(i - 1))));
                    ok = ok && REMOVEREC(false, true);
                    dbf::commit();
                    dbf::unlock();
                }
                // Every card gets a change under its record lock.
                ok = ok && HARDSEEK(Value(6), Value(align_inventory_number(number))) && LOCKREC(false, true);
                dbf::put("POLE1", Value("zmieniona"));
                dbf::commit();
                dbf::unlock();
            }
            dbf::close_all();
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    ASSERT_TRUE(KORAOPEN(103));
    std::set<std::string> live;
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1)) {
        EXPECT_EQ(trimmed(dbf::get("POLE1")), "zmieniona");
        EXPECT_TRUE(live.insert(std::string(text::alltrim(dbf::get("NRINW").text()))).second);
    }
    EXPECT_EQ(live.size(), 2u * (kCards - kCards / 10));
    for (int station = 0; station < 2; ++station) {
        for (int i = 0; i < kCards; ++i) {
            const bool removed = i % 10 == 8;
            const std::string number = std::string(
                text::alltrim(align_inventory_number(std::to_string(station) + "-" + std::to_string(i))));
            EXPECT_EQ(live.count(number), removed ? 0u : 1u) << number;
        }
    }
    // Deleted records were reused: fewer records than cards ever added.
    EXPECT_LT(dbf::lastrec(), 2u * kCards);
    std::vector<std::string> indexes;
    const auto cards = KO_ST(103);
    for (const auto& i : cards->indexes) indexes.push_back(std::string(TablesRoot::kDataDir) + i.file);
    EXPECT_TRUE(dbf::check(std::string(TablesRoot::kDataDir) + "KST.DBF", indexes).empty());
}

}  // namespace
}  // namespace vk::tables
