// The period close over a large register with one write or sync failing at each point in turn, run by hand:
//   cmake --build build/test --target fault_close dbf
//   build/test/tools/fault_close/fault_close [--cards N] [--dir D] [--from | --broken] [--most N]
//                                            [--steps jw,js,fw,fs] [--all] [--cancel]
// It builds N cards (10,000 by default; the register of tools/bench_close) with the module parameters in their
// file, and closes March 2024 once in a child process to count the points (--cancel: closes it, then counts the
// points of the cancellation of that close, which also packs the write-off table): each journal write and sync, each
// write-out of a table file and each sync of one (the parameter file's write and sync among them), tagged with the phase of the close (begin: the journal being
// made; walk: the cards; end: the period stored, the tables closed, the commit). Then for each point it puts the
// register back, closes in a child process whose point fails with ENOSPC (--from: that point and every later one
// of the same kind, as a disk that stays full; --broken: every later step of every kind, as a device gone bad), and opens the register in a fresh process as the program's start
// does (the playback of an unfinished unit). It checks:
// - state: every file of the data set equals, byte for byte, the register before or after a close run whole;
// - check: `dbf check` of every table with its indexes is clean;
// - message: what the close told the user is true of what it left (unchanged: the files as before at once; to
//   be undone at the next open: a journal left and the next open says so; nothing: the files as after);
// - status: the status text equals the period in the parameter file, after the close and after the next open;
// - retry: the station whose close failed then closes again (the fault gone, after the other station's open) and
//   ends with the register as after a close run whole, without a word of failure.
// A kind with more points than --most (400) gets a spread: the first and last 20, the first and last two of each
// phase and evenly spread points between (--all: every point). One line a run of points with the same outcome;
// the exit status is 1 when any point ends wrong.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_init.h"
#include "register_rows.h"
#include "../tool_args.h"
#include "assets/menus.h"
#include "assets/module_params.h"
#include "depreciation/period_close.h"
#include "platform/calls/registry.h"
#include "platform/os/clock.h"
#include "platform/os/file_io.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace {

using namespace vk;
namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr const char* kSteps[] = {"journal write", "journal sync", "write-out", "file sync"};
constexpr const char* kStepKeys[] = {"jw", "js", "fw", "fs"};
constexpr int kTables[] = {91, 92, 96, 103};

// Every day of the run is the last of March 2024: the tables' headers carry the date of their last change.
class FixedDay : public os::Clock {
  public:
    os::LocalTime now() override { return {Date::from_ymd(2024, 3, 31), 12 * 3600.0}; }
};

struct Options {
    uint32_t cards = 10'000;
    fs::path dir = fs::temp_directory_path() / "vk_fault_close";
    enum class Fails { Once, From, Broken } fails = Fails::Once;  // later points of the kind, or of every kind
    size_t most = 400;
    bool all = false;
    std::set<int> steps{0, 1, 2, 3};
    bool cancel = false;  // the cancellation of the close in place of the close
};

// ---- the files of the data set

Files snapshot(const fs::path& root) {
    Files out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        out[fs::relative(e.path(), root).string()] = bytes.str();
    }
    return out;
}

void put_back(const fs::path& root, const Files& files) {
    fs::remove_all(root);
    for (const auto& [name, bytes] : files) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary | std::ios::trunc) << bytes;
    }
}

// The names that differ between two states: missing, extra or changed files.
std::string differences(const Files& found, const Files& wanted) {
    std::string out;
    for (const auto& [name, bytes] : wanted)
        if (!found.count(name) || found.at(name) != bytes) out += (found.count(name) ? " ~" : " -") + name;
    for (const auto& entry : found)
        if (!wanted.count(entry.first)) out += " +" + entry.first;
    return out;
}

bool has_journal(const Files& files) {
    for (const auto& entry : files)
        if (entry.first.ends_with(tables::kJournalExtension)) return true;
    return false;
}

// ---- the children

// What a child wrote: its messages, its status text and the period it holds and its file holds.
struct Report {
    int status = -1;  // the wait status
    std::vector<std::string> alerts;  // messages: the questions answered go to `asked`
    std::vector<std::string> asked;
    std::string status_text, cached, stored;
    std::map<int, std::string> phases;  // a counting run: the phase of each point, a letter each, by kind
    std::shared_ptr<Report> retry;      // what the same station's retry said, when it retried
};

std::FILE*& report_file() {
    static std::FILE* f = nullptr;
    return f;
}

// One line of a report: a key, a blank, the text with its line breaks made blanks.
void note(const char* key, std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    if (report_file()) {
        std::fprintf(report_file(), "%s %s\n", key, text.c_str());
        std::fflush(report_file());
    }
}

void note_status() {
    note("status", startup::GCFGNSSSS());
    note("cached", assets::STMEM(assets::kStRm).text_or());
    note("stored", assets::stored_parameter(assets::kStRm).text_or());
}

// A child process writing its report into a file; it may stop half way until the parent lets it go on.
struct Child {
    pid_t pid = -1;
    fs::path file;
    int ready = -1, go = -1;  // the parent's ends of the two pipes
};

int& child_pipes(int which) {
    static int fds[2] = {-1, -1};  // the child's ends: ready (written), go (read)
    return fds[which];
}

// In a child: tells the parent it has reached this point and waits until the parent lets it go on.
void wait_for_parent() {
    char c = 0;
    if (::write(child_pipes(0), "r", 1) != 1 || ::read(child_pipes(1), &c, 1) != 1) _exit(3);
}

Child start_child(const fs::path& file, const std::function<void()>& body) {
    fs::remove(file);
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) std::exit(1);
    std::fflush(nullptr);  // nothing buffered is written twice
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(ready[0]);
        ::close(go[1]);
        child_pipes(0) = ready[1];
        child_pipes(1) = go[0];
        report_file() = std::fopen(file.c_str(), "w");
        body();
        std::fclose(report_file());
        _exit(0);
    }
    ::close(ready[1]);
    ::close(go[0]);
    return Child{pid, file, ready[0], go[1]};
}

// Waits until the child stops for the parent (false when it ended first), or lets it go on.
bool stopped(const Child& c) {
    char r = 0;
    return ::read(c.ready, &r, 1) == 1;
}
void go_on(const Child& c) {
    if (::write(c.go, "g", 1) != 1) std::perror("fault_close: go on");
}

Report finish(const Child& c) {
    Report whole;
    waitpid(c.pid, &whole.status, 0);
    ::close(c.ready);
    ::close(c.go);
    Report* r = &whole;
    std::ifstream in(c.file);
    for (std::string line; std::getline(in, line);) {
        const size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank), text = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "retry") {
            whole.retry = std::make_shared<Report>();
            r = whole.retry.get();
        }
        if (key == "alert") r->alerts.push_back(text);
        if (key == "ask") r->asked.push_back(text);
        if (key == "status") r->status_text = text;
        if (key == "cached") r->cached = text;
        if (key == "stored") r->stored = text;
        for (int k = 0; k < 4; ++k)
            if (key == kStepKeys[k]) r->phases[k] = text;
    }
    return whole;
}

Report run_child(const fs::path& file, const std::function<void()>& body) { return finish(start_child(file, body)); }

// The phase of the close the points are in: b(egin), w(alk), e(nd).
char& phase() {
    static char p = 'b';
    return p;
}

// A station started on the data set as it is now (its parameters read), the phase tracked by the progress.
void start_station() {
    assets::STMEM(1, true);
    assets::GETTEXT();
    phase() = 'b';
    depreciation::set_close_progress([](const std::string&, const std::string&, long total, long done) {
        phase() = done < total ? 'w' : 'e';
    });
}

// Counts the points of the action run whole, with the phase of each.
Report count_points(const fs::path& work, void (*action)()) {
    return run_child(work / "count.txt", [action] {
        static std::string seen[4];
        start_station();
        os::set_io_fault([](os::IoStep step) {
            seen[static_cast<int>(step)] += phase();
            return 0;
        });
        action();
        os::set_io_fault({});
        for (int k = 0; k < 4; ++k) note(kStepKeys[k], seen[k]);
        note_status();
    });
}

// The action with the point failing, in a station that then stops until the parent lets it go on: it retries
// then, as a user would once the disk is right again, until the period is `target` (at most twice: the first
// may find the period moved back by another station's playback meanwhile).
Child close_failing(const fs::path& work, void (*action)(), int step, size_t point, Options::Fails fails,
                    const std::string& target) {
    return start_child(work / "close.txt", [action, step, point, fails, target] {
        static size_t seen = 0;
        start_station();
        os::set_io_fault([step, point, fails](os::IoStep s) {
            const bool reached = seen >= point;  // the point has failed before this step
            if (static_cast<int>(s) == step) ++seen;
            if (reached && fails == Options::Fails::Broken) return EIO;
            if (static_cast<int>(s) != step) return 0;
            return seen == point || (seen > point && fails == Options::Fails::From) ? ENOSPC : 0;
        });
        action();
        os::set_io_fault({});
        note_status();
        wait_for_parent();
        note("retry", "");
        for (int tries = 0; tries < 2 && assets::stored_parameter(assets::kStRm).text_or() != target; ++tries) action();
        note_status();
    });
}

// The next start of the program on the data set: unfinished units played back, the parameters read, the tables
// opened.
Report open_again(const fs::path& work) {
    return run_child(work / "open.txt", [] {
        const fs::path parameters = os::to_host(assets::parameter_file());
        tables::recover_and_report(parameters.parent_path());
        os::remove_unfinished_copies(parameters);
        assets::STMEM(1, true);
        assets::GETTEXT();
        for (int n : kTables) {
            if (!tables::KORAOPEN(n, {}, "P")) note("alert", "open failed: " + std::to_string(n));
            tables::KORACLOSE(n);
        }
        note_status();
    });
}

// `dbf check` of every table with the indexes named after it ("KST.DBF" with "KST*.NTX"); empty when clean.
std::string check_tables(const fs::path& dbf_tool, const fs::path& dir) {
    std::map<std::string, std::vector<std::string>> tables;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".DBF") tables[e.path().stem().string()].push_back(e.path().string());
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() != ".NTX") continue;
        std::string owner;
        for (const auto& entry : tables)
            if (e.path().stem().string().starts_with(entry.first) && entry.first.size() > owner.size()) owner = entry.first;
        if (!owner.empty()) tables[owner].push_back(e.path().string());
    }
    std::string faults;
    for (const auto& [name, files] : tables) {
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            std::vector<char*> argv{const_cast<char*>(dbf_tool.c_str()), const_cast<char*>("check")};
            for (const std::string& f : files) argv.push_back(const_cast<char*>(f.c_str()));
            argv.push_back(nullptr);
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execv(dbf_tool.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) faults += " " + name;
    }
    return faults;
}

// ---- the verdict of one point

bool says(const std::vector<std::string>& alerts, const char* text) {
    for (const std::string& a : alerts)
        if (a.find(text) != std::string::npos) return true;
    return false;
}

std::string utf8(const std::string& cp852) { return text::cp852_to_utf8(cp852); }

struct Outcome {
    std::string ended;    // before, after, or the files that differ
    std::string message;  // what the close said, in short
    bool journal_left = false;
    bool recovery_said = false;
    std::string check;   // tables dbf check finds faulty
    std::string status;  // empty when the status text equals the file, after the close and after the next open
    std::string wrong;   // why the point ends wrong; empty when sound

    std::string row() const {
        return ended + " | " + message + (journal_left ? " | journal left" : "") +
               (recovery_said ? ", next open: played back" : "") + " | check " + (check.empty() ? "clean" : check) +
               " | status " + (status.empty() ? "ok" : status);
    }
};

std::string status_fault(const Report& r, const char* when) {
    if (r.status_text != assets::period_status_text(r.stored) || r.cached != r.stored)
        return std::string(when) + ": " + r.status_text + " shown, " + r.cached + " held, " + r.stored + " in file;";
    return "";
}

Outcome judge(const Report& closed, const Files& left, const Report& opened, const Files& found, const Files& before,
              const Files& after, const std::string& check) {
    Outcome o;
    o.ended = found == before ? "before" : found == after ? "after" : "OTHER:" + differences(found, before);
    o.journal_left = has_journal(left);
    o.recovery_said = says(opened.alerts, "Przerwana operacja została wycofana");
    o.check = check;
    o.status = status_fault(closed, "close") + status_fault(opened, "open");

    const bool unchanged = says(closed.alerts, "Dane pozostały bez zmian");
    const bool later = says(closed.alerts, "Zmiany zostaną wycofane przy następnym otwarciu zbiorów");
    const bool not_begun = says(closed.alerts, "Nie można założyć dziennika zmian");
    const bool failed = says(closed.alerts, "Operacja przerwana");
    o.message = unchanged ? "\"bez zmian\"" : later ? "\"wycofane przy następnym otwarciu\"" : not_begun ? "\"nie można założyć dziennika\"" : failed ? "\"przerwana\" (?)" : "none";
    if (!unchanged && !later && !not_begun)
        for (const std::string& a : closed.alerts) o.message += " [" + a + "]";

    std::string& w = o.wrong;
    if (!WIFEXITED(closed.status) || WEXITSTATUS(closed.status) != 0) w += "the close died;";
    if (!WIFEXITED(opened.status) || WEXITSTATUS(opened.status) != 0) w += "the next open died;";
    if (found != before && found != after) w += "ended in neither state;";
    if (!check.empty()) w += "dbf check;";
    if (!o.status.empty()) w += "status;";
    for (const std::string& a : opened.alerts)
        if (a.find("Przerwana operacja została wycofana") == std::string::npos) w += "next open said: " + a + ";";
    // The message against the state the close left.
    if ((unchanged || not_begun) && left != before) w += "said unchanged, left:" + differences(left, before) + ";";
    if (later && (!o.journal_left || !o.recovery_said || found != before)) w += "said undone at the next open, it was not;";
    if (!unchanged && !later && !not_begun && left != after) w += "said nothing, left:" + differences(left, after) + ";";
    if (o.journal_left && !o.recovery_said) w += "journal left without a word at the next open;";
    return o;
}

// ---- the points of a kind

// The phases of a kind's points in runs: "b26 w3 e2".
std::string phase_runs(const std::string& phases) {
    std::string out;
    for (size_t i = 0; i < phases.size();) {
        size_t j = i;
        while (j < phases.size() && phases[j] == phases[i]) ++j;
        out += (out.empty() ? "" : " ") + std::string(1, phases[i]) + std::to_string(j - i);
        i = j;
    }
    return out;
}

std::vector<size_t> points_of(const std::string& phases, size_t most, bool all) {
    const size_t n = phases.size();
    std::set<size_t> chosen;
    if (all || n <= most) {
        for (size_t p = 1; p <= n; ++p) chosen.insert(p);
    } else {
        for (size_t p = 1; p <= std::min<size_t>(n, 20); ++p) chosen.insert(p);
        for (size_t p = n > 20 ? n - 19 : 1; p <= n; ++p) chosen.insert(p);
        for (size_t i = 0; i < n; ++i) {
            const bool first = i == 0 || phases[i - 1] != phases[i], last = i + 1 == n || phases[i + 1] != phases[i];
            if (first) chosen.insert({i + 1, std::min(n, i + 2)});
            if (last) chosen.insert({i + 1, std::max<size_t>(1, i)});
        }
        const size_t left = most > chosen.size() ? most - chosen.size() : 1;
        for (size_t k = 1; k <= left; ++k) chosen.insert(std::max<size_t>(1, k * n / (left + 1)));
    }
    chosen.insert(n + 1);  // past the last: nothing fails
    return {chosen.begin(), chosen.end()};
}

Options parse(int argc, char** argv) {
    const tool::Usage usage{
        "fault_close", "[--cards N] [--dir D] [--from | --broken] [--most N] [--all] [--steps jw,js,fw,fs] [--cancel]",
        "Closes a register of N cards (10000) with each write or sync failing in turn, in D (a temporary\n"
        "directory); --steps takes the kinds of points: jw journal writes, js journal syncs, fw file writes,\n"
        "fs file syncs."};
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) usage.fail(a + " needs a value");
            return argv[++i];
        };
        if (tool::asks_help(argv[i])) usage.help();
        else if (a == "--cards") o.cards = static_cast<uint32_t>(usage.number(next().c_str(), "--cards"));
        else if (a == "--dir") o.dir = next();
        else if (a == "--from") o.fails = Options::Fails::From;
        else if (a == "--broken") o.fails = Options::Fails::Broken;
        else if (a == "--most") o.most = usage.number(next().c_str(), "--most");
        else if (a == "--all") o.all = true;
        else if (a == "--cancel") o.cancel = true;
        else if (a == "--steps") {
            o.steps.clear();
            std::stringstream list(next());
            for (std::string key; std::getline(list, key, ',');) {
                int k = 0;
                while (k < 4 && key != kStepKeys[k]) ++k;
                if (k == 4) usage.fail("--steps: unknown kind " + key);
                o.steps.insert(k);
            }
        } else {
            usage.fail("unknown argument " + a);
        }
    }
    return o;
}

// The register of `cards` cards, closed through March, and its module parameters in their file.
void build_register(uint32_t cards) {
    {
        const assets::ParametersInMemory in_memory(bench::params(), bench::write_period);
        bench::build_tables(cards);
        for (int n : {94, 95}) {  // the vouchers, empty: the cancellation takes the period's decree lines away
            tables::KORAOPEN(n, {}, "AP");
            tables::KORACLOSE(n);
        }
    }
    std::error_code ec;
    fs::remove(os::to_host(assets::parameter_file()), ec);
    assets::ModuleParameterSet values = assets::INICST_MEM();
    for (const auto& [n, value] : bench::params()) values[static_cast<size_t>(n - 1)] = value;
    values[assets::kStRok - 1] = Value(2020);  // work began in 2020: March 2024 may be cancelled
    if (!assets::ZAPST_MEM(values)) {
        std::fprintf(stderr, "the parameter file could not be written\n");
        std::exit(1);
    }
    assets::STMEM(1, true);
    assets::GETTEXT();
}

}  // namespace

int main(int argc, char** argv) {
    const Options opt = parse(argc, argv);
    const fs::path dbf_tool = fs::canonical(fs::path(argv[0]).parent_path() / ".." / "dbf" / "dbf");
    const fs::path set = opt.dir / "set", work = opt.dir / "work";
    fs::remove_all(opt.dir);
    fs::create_directories(set);
    fs::create_directories(work);
    FixedDay day;
    os::set_clock(&day);
    register_all_functions();
    registry().add("MYALERT", [](Args a) {
        const bool question = arg(a, 1).is_array() && arg(a, 1).size() > 1;
        note(question ? "ask" : "alert", arg(a, 0).text_or());
        return Value(2);  // "Kontynuuj" to the question of a close or cancellation
    });
    startup::USER_SYSTEM(14);
    startup::current_user().rights = std::string(25, '0' + startup::kWritingLevel);  // the closes ask for it
    os::set_root(set);
    dbf::set_deleted_hidden(true);
    build_register(opt.cards);
    dbf::close_all();
    const fs::path tables_dir = os::to_host(assets::parameter_file()).parent_path();

    void (*action)() = &depreciation::AKTUALIZUJ;
    const char* what = "close";
    if (opt.cancel) {
        const Report closed = count_points(work, &depreciation::AKTUALIZUJ);
        if (closed.stored != "202404" || !closed.alerts.empty()) {
            std::fprintf(stderr, "the close did not close the period (%s)\n", closed.stored.c_str());
            return 1;
        }
        action = &depreciation::ANULUJ;
        what = "cancellation";
    }
    const Files before = snapshot(set);
    const Report counted = count_points(work, action);
    const Files after = snapshot(set);
    if (counted.stored != (opt.cancel ? "202403" : "202404") || after == before || !counted.alerts.empty()) {
        std::fprintf(stderr, "the %s run whole did not move the period (%s)\n", what, counted.stored.c_str());
        for (const std::string& a : counted.alerts) std::fprintf(stderr, "  %s\n", utf8(a).c_str());
        return 1;
    }
    const std::string clean = check_tables(dbf_tool, tables_dir);
    std::printf("%u cards, %zu files; a %s run whole: period %s, dbf check %s; points:", opt.cards, before.size(), what,
                counted.stored.c_str(), clean.empty() ? "clean" : clean.c_str());
    for (int k = 0; k < 4; ++k) {
        const std::string phases = counted.phases.count(k) ? counted.phases.at(k) : "";
        std::printf("%s %s %zu (%s)", k ? "," : "", kSteps[k], phases.size(), phase_runs(phases).c_str());
    }
    const char* fails[] = {"at the point only", "from the point on (each later one of its kind too)",
                           "from the point on (each later write and sync of every kind too)"};
    std::printf("\nfailing %s\n\n", fails[static_cast<int>(opt.fails)]);

    int wrong = 0;
    for (int k : opt.steps) {
        const std::string phases = counted.phases.count(k) ? counted.phases.at(k) : "";
        const std::vector<size_t> points = points_of(phases, opt.most, opt.all);
        std::printf("%s: %zu points, %zu run%s\n", kSteps[k], phases.size(), points.size(),
                    points.size() < phases.size() + 1 ? " (a spread)" : "");
        std::string shown;
        size_t first = 0, last = 0;
        auto flush = [&] {
            if (first) std::printf("  %zu-%zu  %s\n", first, last, utf8(shown).c_str());
        };
        for (size_t point : points) {
            put_back(set, before);
            const Child station = close_failing(work, action, k, point, opt.fails, counted.stored);
            const bool stopped_after_close = stopped(station);
            const Files left = snapshot(set);
            const Report opened = open_again(work);
            const Files found = snapshot(set);
            const std::string check = check_tables(dbf_tool, tables_dir);
            go_on(station);
            const Report closed = finish(station);
            const Files retried = snapshot(set);
            Outcome o = judge(closed, left, opened, found, before, after, check);
            if (!stopped_after_close) o.wrong += "the close died;";
            if (!closed.retry) {
                o.wrong += "no retry;";
            } else {
                if (retried != after) o.wrong += "the retry ended in:" + differences(retried, after) + ";";
                for (const std::string& a : closed.retry->alerts)
                    if (a.find("Okres przetwarzania zmieniono na innym stanowisku") == std::string::npos)
                        o.wrong += "the retry said: " + a + ";";
                o.wrong += status_fault(*closed.retry, "retry");
            }
            const char where = point <= phases.size() ? phases[point - 1] : '-';
            const std::string row = std::string(where == 'b' ? "begin" : where == 'w' ? "walk " : where == 'e' ? "end  " : "none ") +
                                    " | " + o.row();
            if (!o.wrong.empty()) {
                flush();
                first = 0;
                ++wrong;
                std::printf("  %zu  %s\n      WRONG: %s\n", point, utf8(row).c_str(), utf8(o.wrong).c_str());
                for (const std::string& a : closed.alerts) std::printf("      close said: %s\n", utf8(a).c_str());
                continue;
            }
            if (first && row == shown) {
                last = point;
                continue;
            }
            flush();
            first = last = point;
            shown = row;
        }
        flush();
        std::fflush(stdout);
    }
    std::printf("\n%d point%s ended wrong\n", wrong, wrong == 1 ? "" : "s");
    return wrong ? 1 : 0;
}
