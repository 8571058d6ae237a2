#include "assets/module_params.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <utility>

#include "assets/menus.h"
#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/tagged_text.h"
#include "tables/data_sets.h"
#include "tables/locks.h"

namespace vk::assets {

namespace {

constexpr const char* kFileName = "DeZIRMem.mem";
constexpr const char* kLockName = "DeZIRMem.lck";

struct ParamDef {
    const char* name;
    Type type;
    size_t width;  // texts padded or cut to this width when read; 0: kept as stored
};

// By position.
constexpr ParamDef kParamDefs[kParamCount] = {
    {"ST_BO", Type::Logical, 0},     {"ST_ROK", Type::Number, 0},      {"ST_RM", Type::Text, 0},
    {"ST_POLE1", Type::Text, 12},    {"ST_POLE2", Type::Text, 12},     {"ST_CZODPIS", Type::Text, 0},
    {"ST_UMJ", Type::Text, 0},       {"ST_SPLODPIS", Type::Text, 0},   {"ST_AMDEGR", Type::Text, 0},
    {"ST_INWP", Type::Text, 0},      {"ST_INWL", Type::Text, 0},       {"ST_DEKRET", Type::Logical, 0},
    {"ST_DEKRALG", Type::Text, 0},   {"ST_SYMBUM", Type::Text, 10},    {"ST_KONTOR", Type::Text, 13},
    {"ST_UBEZPK", Type::Text, 0},    {"ST_UBEZPKI", Type::Number, 0},  {"ST_UBEZPS", Type::Text, 0},
    {"ST_UBEZPSI", Type::Number, 0}, {"ST_ALGEXP", Type::Text, 10},    {"ST_MCFIN", Type::Text, 0},
    {"ST_FUND", Type::Logical, 0},   {"ST_DOKAMPL", Type::Logical, 0}, {"ST_DOKNUMR", Type::Logical, 0},
    {"ST_INWO", Type::Number, 0},    {"ST_KSTO", Type::Number, 0},     {"ST_BOPOWT", Type::Logical, 0},
    {"ST_AMVIEW", Type::Number, 0},  {"ST_BLANUL", Type::Logical, 0},  {"ST_WSGRUP", Type::Logical, 0},
    {"ST_WDFILTR", Type::Text, 0},   {"ST_RNRINW", Type::Logical, 0}};

// The order in which missing values take their defaults: the period's default is built from the start year
// and the financial year's first month, so those are settled before it.
constexpr Param kSettleOrder[] = {
    kStBo,       kStRok,     kStMcfin,   kStRm,      kStPole1,  kStPole2,  kStCzodpis, kStUmj,
    kStSplodpis, kStAmdegr,  kStInwp,    kStInwl,    kStInwo,   kStDekret, kStDekralg, kStAlgexp,
    kStSymbum,   kStKontor,  kStDokampl, kStDoknumr, kStRnrinw, kStFund,   kStUbezpk,  kStUbezpki,
    kStUbezps,   kStUbezpsi, kStKsto,    kStBopowt,  kStAmview, kStBlanul, kStWsgrup,  kStWdfiltr};

Value& at(ModuleParameterSet& p, int n) {
    return p[static_cast<size_t>(n - 1)];
}

std::string four_digits(double year) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04ld", static_cast<long>(year));
    return buf;
}

Value default_of(int n, ModuleParameterSet& p) {
    switch (n) {
        case kStRok:
            return Value(Date::today().year());
        case kStRm:
            return Value(four_digits(at(p, kStRok).num()) + at(p, kStMcfin).text());
        case kStPole1:
            return Value("Pole 1");
        case kStPole2:
            return Value("Pole 2");
        case kStCzodpis:
            return Value("M");
        case kStUmj:
            return Value("N");
        case kStSplodpis:
            return Value("D");
        case kStAmdegr:
            return Value("O");
        case kStInwp:
            return Value("OT01");
        case kStInwl:
            return Value("LT01");
        case kStDekralg:
            return Value("");
        case kStSymbum:
            return Value("AMORTYZ.  ");
        case kStKontor:
            return Value(std::string(13, ' '));
        case kStUbezpk:
        case kStUbezps:
            return Value("N");
        case kStUbezpki:
        case kStUbezpsi:
            return Value(0);
        case kStAlgexp:
            return Value("EKSPORT-FK");
        case kStMcfin:
            return Value("01");
        case kStDokampl:
        case kStRnrinw:
            return Value(true);
        case kStInwo:
        case kStKsto:
        case kStAmview:
            return Value(1);
        case kStWdfiltr:
            return Value(" ");
        default:
            return Value(false);  // the other logicals
    }
}

// The parameter a name read from the file stands for (names are stored cut to ten characters); 0 for none.
int position_of(std::string_view name) {
    for (int n = 1; n <= kParamCount; ++n)
        if (mem::same_stored_name(name, kParamDefs[n - 1].name)) return n;
    return 0;
}

// The parameters from the values found by name: missing or wrongly typed ones take their defaults.
ModuleParameterSet settle(std::map<int, Value>& found) {
    ModuleParameterSet p;
    for (const Param n : kSettleOrder) {
        auto it = found.find(n);
        const ParamDef& def = kParamDefs[n - 1];
        at(p, n) = it != found.end() && it->second.type() == def.type ? it->second : default_of(n, p);
        if (def.width) {
            std::string t = at(p, n).text();
            t.resize(def.width, ' ');
            at(p, n) = Value(t);
        }
    }
    return p;
}

// The file as read: the parameters, and its other "ST_" variables (which a save keeps).
struct FileImage {
    ModuleParameterSet params;
    std::map<std::string, Value> others;
    int error = 0;         // DOS error of a file that exists but cannot be read
    bool damaged = false;  // the file ends inside an entry or holds an unknown type code
};

FileImage read_image() {
    FileImage image;
    std::map<int, Value> found;
    std::string bytes;
    const int error = os::read_file(parameter_file(), bytes);
    if (error == 0) {
        // A damaged file gives the variables before the damage; the rest take their defaults.
        mem::Decoded decoded = mem::decode(bytes);
        image.damaged = !decoded.problem.empty();
        for (mem::Entry& e : decoded.entries) {
            std::string name = text::upper(e.name);
            if (!name.starts_with("ST_")) continue;
            // Of two entries stored alike (as a save wrote them before cut names were matched) the first holds
            // the value chosen in the dialog, the second the default the parameter kept.
            if (const int n = position_of(name)) {
                found.try_emplace(n, std::move(e.value));
            } else {
                image.others.try_emplace(name, std::move(e.value));
            }
        }
    } else if (error != 2 && error != 3) {
        image.error = error;
    }
    image.params = settle(found);
    return image;
}

// Why the file may not be written over: it could not be read whole. Empty when it may.
std::string read_problem(const FileImage& image) {
    if (image.error)
        return "Błąd odczytu zbioru " + parameter_file() + ";(DOS " + std::to_string(image.error) + ")";
    if (image.damaged) return "Błąd odczytu zbioru " + parameter_file() + ";Zbiór jest uszkodzony.";
    return {};
}

std::string parameter_dir() {
    std::string dir = tables::SETDRVRPATH("ST_DAT");
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/' && dir.back() != ':') dir += '\\';
    return dir;
}

std::function<void(int)>& lock_look_hook() {
    static std::function<void(int)> hook;
    return hook;
}

// The parameter lock of the data set: an open-file-description lock on a lock file beside the parameter file,
// so that read, change and write of one workstation never interleave with another's. It is waited for with
// the common timed retry; released when the descriptor closes, also when the program dies.
class ParamLock {
  public:
    ParamLock() {
        const std::string file = parameter_dir() + kLockName;
        fd_ = ::open(os::to_host(file).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) {
            problem_ =
                "Brak dostępu do zbioru " + file + ";(DOS " + std::to_string(os::dos_error(errno)) + ")";
            return;
        }
        held_ = tables::LOOPTIMEOUTED([this] { return try_lock(); }, "Proszę czekać na dostęp do zbioru",
                                      tables::wait_budget("PRNTF"), true, "Zbiór chwilowo niedostępny");
    }
    ~ParamLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    ParamLock(const ParamLock&) = delete;
    ParamLock& operator=(const ParamLock&) = delete;

    bool held() const { return held_; }
    // Why the lock file could not be opened; empty when it was (a wait given up leaves it empty).
    const std::string& problem() const { return problem_; }

  private:
    // One attempt of the retry looks again every few milliseconds for a quarter of a second: a station
    // changing parameters one after another frees the lock only for moments between its changes, which a
    // single look between the retry's pauses would seldom meet, and the wait would run out however short each
    // change.
    bool try_lock() {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = 1;
        for (int look = 0; look < kLooksPerAttempt; ++look) {
            if (lock_look_hook()) lock_look_hook()(look);
            if (::fcntl(fd_, F_OFD_SETLK, &lock) == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EACCES) return false;  // held elsewhere is the only state that passes
            ::usleep(kLookPauseUs);
        }
        return false;
    }

    static constexpr int kLooksPerAttempt = 125;
    static constexpr useconds_t kLookPauseUs = 2000;

    int fd_ = -1;
    bool held_ = false;
    std::string problem_;
};

// Writes the image with the save of memory variables ("st_*"): empty when written, else the failure's text.
std::string write_image(const FileImage& image) {
    Variables::Frame frame;
    for (const auto& [name, value] : image.others) vars().declare_private(name, value);
    for (int n = 1; n <= kParamCount; ++n) vars().declare_private(kParamDefs[n - 1].name, image.params[n - 1]);
    return startup::save_variables_once(parameter_file(), "st_*");
}

ParametersInMemory* in_memory = nullptr;

struct Cache {
    bool loaded = false;
    ModuleParameterSet values;
    ModuleParameterSet as_read;  // the values as last read from the file
};
Cache& cache() {
    static Cache c;
    return c;
}

// The title shows the period of the cache.
void show_period(Cache& c) {
    startup::set_holder(startup::Holder::Nssss, period_status_text(at(c.values, kStRm).text_or()));
}

void load_cache() {
    Cache& c = cache();
    c.values = c.as_read = INICST_MEM();
    c.loaded = true;
    // The title follows the period as read: another station may have closed a period or the year meanwhile.
    show_period(c);
}

std::array<Value, 6>& slots() {
    static std::array<Value, 6> s;
    return s;
}

// Sets the value the menu showed (the cache's), changed: another workstation's flip meanwhile is not undone
// by flipping it back.
void toggle(int n, bool allowed) {
    if (!allowed) return;
    const Value changed(!STMEM(n).logical_or(false));
    update_parameters([n, &changed](ModuleParameterSet& p) {
        at(p, n) = changed;
        return true;
    });
}

}  // namespace

void set_parameter_lock_look_hook(std::function<void(int look)> hook) {
    lock_look_hook() = std::move(hook);
}

const char* param_name(int n) {
    return n >= 1 && n <= kParamCount ? kParamDefs[n - 1].name : "";
}

std::string parameter_file() {
    return parameter_dir() + kFileName;
}

bool parameter_file_exists() {
    std::error_code ec;
    return std::filesystem::is_regular_file(os::to_host(parameter_file()), ec);
}

ModuleParameterSet INICST_MEM() {
    return read_image().params;
}

Value stored_parameter(int n) {
    if (in_memory || n < 1 || n > kParamCount) return STMEM(n);
    return read_image().params[static_cast<size_t>(n - 1)];
}

bool update_parameters(const std::function<bool(ModuleParameterSet&)>& change) {
    bool saved = false;
    for (;;) {
        std::string problem;
        {
            const ParamLock lock;
            if (!lock.held()) {
                problem = lock.problem();
                if (problem.empty()) break;  // the wait was given up
            } else {
                FileImage image = read_image();
                // A file that could not be read whole is never written over: its other values would be lost.
                problem = read_problem(image);
                if (problem.empty()) {
                    if (!change(image.params)) break;
                    problem = write_image(image);
                    saved = problem.empty();
                }
            }
        }
        if (problem.empty()) break;
        // Asked with the lock given up, so other workstations are not held while it is on screen.
        if (startup::alert(problem, {"Powtórz", "Zaniechaj"}) != 1) break;
    }
    if (saved) startup::note_parameter_save(parameter_file());
    load_cache();
    return saved;
}

bool ZAPST_MEM(const ModuleParameterSet& params) {
    return update_parameters([&params](ModuleParameterSet& p) {
        p = params;
        return true;
    });
}

ParametersInMemory::ParametersInMemory(std::map<int, Value>& v, std::function<bool()> w)
    : values(v), write(std::move(w)), outer_(in_memory) {
    in_memory = this;
}

ParametersInMemory::~ParametersInMemory() {
    in_memory = outer_;
}

Value STMEM(int n, bool reload, const Value& replace) {
    if (in_memory) {
        const auto it = in_memory->values.find(n);
        return it == in_memory->values.end() ? Value() : it->second;
    }
    Cache& c = cache();
    if (replace.is_array() && replace.size() > 0) {
        for (size_t i = 0; i < c.values.size(); ++i)
            c.values[i] = i < replace.size() ? replace.at(i + 1) : Value();
        c.loaded = true;
    } else if (!c.loaded || reload) {
        load_cache();
    }
    return n >= 1 && n <= kParamCount ? c.values[static_cast<size_t>(n - 1)] : Value();
}

void SETSTMEM(int n, const Value& value) {
    if (value.is_nil() || n < 1 || n > kParamCount) return;
    if (in_memory) {
        in_memory->values[n] = value;
        return;
    }
    if (!cache().loaded) load_cache();
    at(cache().values, n) = value;
}

bool WRITESTMEM() {
    if (in_memory) return !in_memory->write || in_memory->write();
    Cache& c = cache();
    if (!c.loaded) load_cache();
    // Only what this workstation changed: a value another one wrote meanwhile is not rolled back.
    std::map<int, Value> changed;
    for (int n = 1; n <= kParamCount; ++n)
        if (!exact_equal(at(c.values, n), at(c.as_read, n))) changed[n] = at(c.values, n);
    return update_parameters([&changed](ModuleParameterSet& p) {
        for (const auto& [n, value] : changed) at(p, n) = value;
        return true;
    });
}

ChangedElsewhere follow_other_stations() {
    ChangedElsewhere changed;
    Cache& c = cache();
    if (in_memory || !c.loaded || !parameter_file_exists()) return changed;
    FileImage image = read_image();
    if (!read_problem(image).empty()) return changed;
    const Value& period = at(image.params, kStRm);
    if (!exact_equal(period, at(c.as_read, kStRm))) {
        changed.period_was = at(c.values, kStRm).text_or();
        at(c.values, kStRm) = at(c.as_read, kStRm) = period;
        show_period(c);
    }
    const Value& approved = at(image.params, kStBo);
    if (!exact_equal(approved, at(c.as_read, kStBo))) {
        changed.approved = approved.logical_or(false);
        at(c.values, kStBo) = at(c.as_read, kStBo) = approved;
    }
    return changed;
}

std::string period_shown(std::string_view rm) {
    return std::string(rm.substr(0, 4)) + "/" + std::string(rm.substr(std::min<size_t>(4, rm.size())));
}

std::string period_changed_text(std::string_view was_word, std::string_view was, std::string_view now) {
    return "Okres przetwarzania zmieniono na innym stanowisku:;" + std::string(was_word) + " " +
           period_shown(was) + ", obecny " + period_shown(now) + ".";
}

ChangedElsewhere notice_other_stations(std::string_view then) {
    const ChangedElsewhere changed = follow_other_stations();
    if (changed.period_was)
        startup::alert(period_changed_text("dotychczasowy", *changed.period_was, STMEM(kStRm).text_or()) +
                       std::string(then));
    return changed;
}

Value CONTAINER(int n, const Value& value) {
    if (n < 1 || n > static_cast<int>(slots().size())) return Value();
    Value& slot = slots()[static_cast<size_t>(n - 1)];
    if (!value.is_nil()) slot = value;
    return slot;
}

void clear_state_slots() { slots() = {}; }

void NUMDOK(bool allowed) {
    toggle(kStDoknumr, allowed);
}
void RNRINW(bool allowed) {
    toggle(kStRnrinw, allowed);
}
void OBSLFUND(bool allowed) {
    toggle(kStFund, allowed);
}
void OBSLPLANAM(bool allowed) {
    toggle(kStDokampl, allowed);
}

void BRAK() {
    startup::alert("Funkcja nie zaimplementowana");
}

namespace {

int int_arg(Args a, size_t i) {
    return static_cast<int>(arg(a, i).num_or(0));
}

Value array_of(const ModuleParameterSet& p) {
    return Value::make_array(std::vector<Value>(p.begin(), p.end()));
}

}  // namespace

void register_module_param_functions() {
    Registry& r = registry();
    r.add("STMEM", [](Args a) { return STMEM(int_arg(a, 0), arg(a, 1).logical_or(false), arg(a, 2)); });
    r.add("SETSTMEM", [](Args a) {
        SETSTMEM(int_arg(a, 0), arg(a, 1));
        return Value();
    });
    register_function("WRITESTMEM", &WRITESTMEM);
    r.add("INICST_MEM", [](Args) { return array_of(INICST_MEM()); });
    r.add("ZAPST_MEM", [](Args a) {
        const Value& given = arg(a, 0);
        if (!given.is_array()) return Value(false);
        ModuleParameterSet p;
        for (size_t i = 0; i < p.size(); ++i) p[i] = i < given.size() ? given.at(i + 1) : Value();
        return Value(ZAPST_MEM(p));
    });
    r.add("CONTAINER", [](Args a) { return CONTAINER(int_arg(a, 0), arg(a, 1)); });
    const struct {
        const char* name;
        void (*fn)(bool);
    } toggles[] = {
        {"NUMDOK", NUMDOK}, {"RNRINW", RNRINW}, {"OBSLFUND", OBSLFUND}, {"OBSLPLANAM", OBSLPLANAM}};
    for (const auto& t : toggles)
        r.add(t.name, [fn = t.fn](Args a) {
            fn(arg(a, 0).logical_or(false));
            return Value();
        });
    register_function("BRAK", &BRAK);
}

}  // namespace vk::assets
