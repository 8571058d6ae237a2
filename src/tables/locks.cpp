/*
 * Implements the timed retry rule and the record, file and append locks, record reuse, blanking,
 * deletion and ordered seeks built on it, and registers them by name for scripts. LOCKREC,
 * LOCKFILE, ADDREC, AppendHold and lock_current each hand an attempt lambda to LOOPTIMEOUTED,
 * which paces the attempts and shows the countdown through retry_screen(). Wait budgets come from
 * the PRNTR and PRNTF variables through wait_budget. ADDRECALL falls back to ADDREC when no
 * deleted record can be reused. REMOVEREC blanks a record with CZYSCREK before deleting it, which
 * is what lets ADDRECALL find it at the top of the order later.
 */
#include "tables/locks.h"

#include <unistd.h>

#include <vector>

#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "tables/write_journal.h"

namespace vk::tables {
namespace {

// Converts tone ticks to a sleep: the 5.1 ticks of each retry give 5.1 / 18.2 ≈ 0.28 s.
constexpr double kTicksPerSecond = 18.2;

// The terminal's side of the retry rule: the bottom row, the message line (KOMENT of the screen toolkit), the
// bell standing for the tone, and the keyboard queue.
class TerminalRetryScreen : public RetryScreen {
  public:
    void save_bottom_row() override {
        // Saves stack up, so nested saves come back in reverse order.
        rows_.push_back(term::save_region(kBottom, 0, kBottom, term::kCols - 1));
    }
    void restore_bottom_row() override {
        // A restore without a matching save does nothing.
        if (rows_.empty()) return;
        term::restore_region(rows_.back());
        rows_.pop_back();
    }
    void show_message(std::string_view text) override {
        // Without a registered KOMENT nothing is shown, but the flush still runs.
        if (registry().exists("KOMENT")) call_by_name("KOMENT", text);
        term::flush();  // no input is awaited meanwhile, which would show it
    }
    void clear_message() override { show_message(""); }
    // The pitch is ignored; only the duration counts, as a sleep of ticks / 18.2 seconds after the
    // bell.
    void tone(double, double ticks) override {
        term::bell();
        ::usleep(static_cast<useconds_t>(ticks / kTicksPerSecond * 1e6));
    }
    bool esc_pressed() override {
        bool esc = false;
        while (term::key_waiting()) esc = term::next_event(0).code == term::key::Esc || esc;
        return esc;
    }
    bool wait_for_esc(double seconds) override {
        // Seconds become whole milliseconds (0.5 → 500); any key other than Esc gives false.
        return term::next_event(static_cast<int>(seconds * 1000)).code == term::key::Esc;
    }

  private:
    static constexpr int kBottom = term::kRows - 1;
    std::vector<term::Region> rows_;
};

// Null selects the terminal screen.
RetryScreen* installed_screen = nullptr;

double round_to_tenths(double x) {
    // Rounds half away from zero to tenths: 4.96 → 49.6 + 0.5 = 50.1 → 50 → 5.0.
    return static_cast<double>(static_cast<long long>(x * 10 + (x < 0 ? -0.5 : 0.5))) / 10;
}

bool lock_current(bool ask, bool not_deleted, bool keep) {
    if (not_deleted && dbf::deleted()) {
        if (ask) startup::alert("UWAGA !;Rekord skasowany.");
        return false;
    }
    const uint32_t record = dbf::recno();
    // A lock held before this call is never released on the failure path below.
    const bool held_before = dbf::is_locked(record);
    const bool locked = LOOPTIMEOUTED([keep] { return dbf::rlock(keep); },
                                      "Proszę czekać na dostęp do rekordu z " + dbf::alias(),
                                      wait_budget("PRNTR"), ask, "Rekord chwilowo niedostępny");
    if (!locked) return false;
    // The record is read again under the lock: another station may have deleted it meanwhile.
    if (not_deleted && dbf::deleted()) {
        if (!held_before) dbf::unlock_record(record);  // only the lock gained here; the kept ones stay
        if (ask) startup::alert("UWAGA !;Rekord skasowany.");
        return false;
    }
    return true;
}

}  // namespace

double wait_budget(const char* variable) {
    const Value v = vars().get(variable);
    // Any non-number, an unset variable included, gives 5 seconds.
    return v.is_number() ? v.num() : 5;
}

void set_retry_screen(RetryScreen* s) {
    installed_screen = s;
}

RetryScreen& retry_screen() {
    // Built on first use and lives until exit.
    static TerminalRetryScreen terminal;
    return installed_screen ? *installed_screen : terminal;
}

bool LOOPTIMEOUTED(const std::function<bool()>& attempt, const std::string& wait_text, double seconds,
                   bool ask, const std::string& failure_text, bool* declined) {
    RetryScreen& ui = retry_screen();
    ui.save_bottom_row();
    // Rounding keeps the repeated 0.5 steps exact, so `remaining` reaches 0 and not a tiny
    // leftover.
    const double full = round_to_tenths(seconds);
    double remaining = full;
    bool ok = false;
    bool waited = false;
    bool refused = false;
    // Trace for seconds = 1 without ask: fail, show 1.0, remaining 0.5; fail, show 0.5, remaining
    // 0; one more attempt, then the loop ends, so 3 attempts in all. Seconds = 0 gives a single
    // attempt.
    for (;;) {
        ok = attempt();
        if (ok) break;
        // esc_pressed also drains the keyboard queue on every failed try.
        if (remaining <= 0 || ui.esc_pressed()) break;
        ui.show_message(wait_text + " (" + text::format_fixed(remaining, 1) + " s., ESC-rezygnacja)");
        ui.tone(200, 5.1);
        remaining = round_to_tenths(remaining - 0.5);
        if (remaining <= 0 && ask) {
            ui.clear_message();
            // Choosing the first button restarts the full budget; refusing still allows one last
            // attempt before the loop stops.
            refused = startup::alert("UWAGA!;" + failure_text, {"Ponowić dostęp", "Rezygnacja"}) != 1;
            if (!refused) remaining = full;
        }
        waited = true;
    }
    // Keys typed during the last pause go with the wait too.
    if (waited) ui.esc_pressed();
    ui.restore_bottom_row();
    // Set only when the final attempt failed and the user refused at the prompt.
    if (declined) *declined = !ok && refused;
    return ok;
}

bool LOCKREC(bool ask, bool not_deleted, bool keep) {
    return lock_current(ask, not_deleted, keep);
}

bool LOCKFILE(bool ask) {
    return LOOPTIMEOUTED([] { return dbf::flock(); }, "Proszę czekać na dostęp do zbioru",
                         wait_budget("PRNTF"), ask, "Zbiór chwilowo niedostępny");
}

AppendHold::AppendHold(int area, bool ask) : area_(area) {
    dbf::AreaScope a(area_);
    // Runs in the given area; when nothing is held, the destructor has nothing to release.
    held_ = LOOPTIMEOUTED([] { return dbf::hold_append(); }, "Proszę czekać na dostęp do zbioru",
                          wait_budget("PRNTF"), ask, kSaveImpossible, &declined_);
}

AppendHold::~AppendHold() {
    if (!held_) return;
    dbf::AreaScope a(area_);
    dbf::release_append();
}

bool ADDREC(bool ask, bool keep) {
    const uint32_t previous = dbf::recno();
    // An append counts only when the engine reports no network error.
    const bool ok = LOOPTIMEOUTED([keep] { return dbf::append(keep) && !dbf::neterr(); },
                                  "Proszę czekać na dostęp do rekordu", wait_budget("PRNTR"), ask,
                                  kSaveImpossible);
    // A failed append leaves the position where it was.
    if (!ok) dbf::go_to(previous);
    return ok;
}

bool ADDRECALL(bool ask, bool keep) {
    const uint32_t previous = dbf::recno();
    const bool hidden = dbf::deleted_hidden();
    // The filter is put back as it was compiled: one from a user keeps the restrictions of a user's text.
    dbf::Expression filter = dbf::current_filter();
    // Deleted records must be visible and unfiltered for the scan; both settings are put back
    // before either path returns.
    dbf::set_deleted_hidden(false);
    dbf::clear_filter();

    // Deleted records are blank, so they stand at the top of the order; another station may hold one.
    bool reused = false;
    dbf::go_top();
    while (!dbf::eof() && dbf::deleted()) {
        const bool held_before = dbf::is_locked();
        // Locked and then rechecked: another station may have recalled the record between the test
        // and the lock.
        if (dbf::rlock(keep)) {
            if (dbf::deleted()) {  // still deleted now that it is read again under the lock
                reused = true;
                break;
            }
            if (!held_before) dbf::unlock_record(dbf::recno());  // another station has just reused it
        }
        dbf::skip(1);
    }

    dbf::set_filter(std::move(filter));
    dbf::set_deleted_hidden(hidden);
    if (reused) {
        // The reused record is undeleted and blanked, matching what a fresh append would give.
        dbf::recall();
        CZYSCREK();
        return true;
    }
    if (!ADDREC(ask, keep)) {
        dbf::go_to(previous);
        return false;
    }
    return true;
}

void CZYSCREK() {
    const int n = dbf::field_count();
    // Field positions are 1-based. N becomes 0, L false, D an empty date, and every other type
    // empty text.
    for (int pos = 1; pos <= n; ++pos) {
        switch (dbf::field(pos).type) {
            case 'N':
                dbf::put(pos, Value(0));
                break;
            case 'L':
                dbf::put(pos, Value(false));
                break;
            case 'D':
                dbf::put(pos, Value(Date()));
                break;
            default:
                dbf::put(pos, Value(""));
                break;
        }
    }
}

bool REMOVEREC(bool ask, bool not_deleted, bool keep) {
    if (!lock_current(ask, not_deleted, keep)) return false;
    // Blanking before deletion keeps deleted records at the top of the order, where ADDRECALL
    // looks for them.
    CZYSCREK();
    dbf::delete_record();
    return true;
}

namespace {

bool seek_in_order(const Value& order, const Value& key, bool soft, bool last) {
    const int previous = dbf::order();
    // A non-numeric order or a non-text key fails without seeking or moving.
    if (!order.is_number() || !key.is_text()) {
        dbf::set_order(previous);
        return false;
    }
    dbf::set_order(static_cast<int>(order.num()));
    const bool found = dbf::seek(key, soft, last);
    dbf::set_order(previous);
    // A soft seek succeeds whenever it lands on a record, not only on an exact match.
    return soft ? !dbf::eof() : found;
}

}  // namespace

bool SOFTSEEK(const Value& order, const Value& key, bool last) {
    return seek_in_order(order, key, true, last);
}
bool HARDSEEK(const Value& order, const Value& key, bool last) {
    return seek_in_order(order, key, false, last);
}

void register_lock_functions() {
    // ZAPISCALY(area, block): the block's change of the area's table written whole (write_records_whole).
    registry().add("ZAPISCALY", [](Args args) {
        const Value block = arg(args, 1);
        return Value(write_records_whole(static_cast<int>(arg(args, 0).num_or(0)), [&block] {
            // A non-block argument counts as a failed change.
            return block.is_block() && block.block()->call(Args()).logical_or(false);
        }));
    });
    registry().add("LOOPTIMEOUTED", [](Args args) {
        const Value block = arg(args, 0);
        auto attempt = [block]() {
            // A non-block argument makes every attempt fail, so the loop simply runs out its wait.
            if (!block.is_block()) return false;
            return block.block()->call(Args()).logical_or(false);
        };
        // Scripts get the 5-second default and no prompt unless they pass them; the declined flag
        // is not exposed.
        return Value(LOOPTIMEOUTED(attempt, arg(args, 1).text_or(), arg(args, 2).num_or(5),
                                   arg(args, 3).logical_or(false), arg(args, 4).text_or()));
    });
    register_function("LOCKREC", &LOCKREC);
    register_function("LOCKFILE", &LOCKFILE);
    register_function("ADDREC", &ADDREC);
    register_function("ADDRECALL", &ADDRECALL);
    register_function("CZYSCREK", &CZYSCREK);
    register_function("REMOVEREC", &REMOVEREC);
    register_function("SOFTSEEK", &SOFTSEEK);
    register_function("HARDSEEK", &HARDSEEK);
}

}  // namespace vk::tables
