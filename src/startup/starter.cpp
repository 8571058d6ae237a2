/*
 * Starts a module and closes it down. STARTER records the mode, reads the saved window geometry,
 * builds the environment through DASTA (private and public variables, parameters, printer, keys),
 * and on its first call logs the user in through UZYTKOWNIK and builds the menu. Work with the
 * shell and the registry goes through functions called by name (IAMSHELL, READMSGFROMPRNT,
 * REGADDUSER, REGADDLOGGEDUSER, REGCLEARLOGGEDUSER). A successful start adds this process to an
 * ini register of running modules, and KONIECPRACY undoes the login record and the register entry
 * through leave_cleanup. Shared state lives in one StartupState per process, which reset_startup
 * clears. The file also draws the title frame and info boxes, and loads and saves the printer and
 * extra settings in DODPAR.MEM.
 */
#include "startup/starter.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "startup/tagged_text.h"
#include "startup/users.h"
#include "startup/windows.h"

namespace vk::startup {

namespace {

// RAMA0 writes this mark into the frame and into the variable S. DASTA takes a text S as a sign
// that the environment is already set up.
constexpr std::string_view kMakerMark = "»VeK s.c.«";
constexpr std::string_view kShellTitle = "Win KORA Ruredivaviro Zivoze Riziduvazez Ezore";
// The module name is appended, so each module keeps its own geometry record.
constexpr std::string_view kGeometryKey = "HKCU\\Software\\ZIVIZED\\WINDOWS\\";
// The ini register of running modules, edited by STARTREJMOD and ENDREJMOD.
constexpr std::string_view kStartRegister = "\\TQ\\INSTAL\\RejStart.ini";
// Key codes bound by the environment set-up.
constexpr int kShiftF10 = -19, kCtrlF10 = -29, kCtrlP = 16, kF1 = 28, kEnter = 13;

struct StartupState {
    // Only the first STARTER call logs in and builds the menu.
    bool first_call = true;
    // The letters are tested as they are given: 'W' skips the geometry read, 'M' selects the menu
    // and the shell title, and 'H' skips the login.
    std::string mode;
    // 0 means unset, and GETARCHOS then reports 2.
    int arch = 0;
    // The current user as a Value after login. SETUSERH can swap it.
    Value user_record;
    std::string menu_script;
    // Set once, so that STARTREJMOD and ENDREJMOD build the same register key.
    std::string stamp;
    bool registered = false;  // this run's start-register entry exists
    bool logged_in = false;   // the login record is in the registry
};

StartupState& starter_state() {
    static StartupState s;
    return s;
}

// Text of a colour variable, or the fallback when it holds no text.
std::string color_var(std::string_view name, std::string_view fallback) {
    Value* v = vars().find(name);
    return v && v->is_text() ? v->text() : std::string(fallback);
}

bool has_letter(std::string_view mode, char letter) {
    return mode.find(letter) != std::string_view::npos;
}

std::string module_name() {
    return GCFGNSS();
}

bool shell_present() {
    // The registry is checked first, so IS_SHELL is never called when it is not registered.
    return registry().exists("IS_SHELL") && call_by_name("IS_SHELL").logical_or(false);
}

// The user's identifier, trimmed.
std::string user_ident() {
    return std::string(text::alltrim(current_user().ident));
}

// The desktop the window geometry is measured against, in pixels. The terminal has no pixels: it stands for a
// common screen, so stored records of other workstations are judged as they would be there.
constexpr int kDesktopWidth = 1920, kDesktopHeight = 1080;

// The window's place and font as the program knows them: {left, top, font name, height, width, weight,
// quality}. A terminal applies neither; they are kept so that what was read is written back.
Value& geometry() {
    // One record shared by GETWINPROPERTY, which fills it, and SETWINPROPERTY, which stores it.
    static Value record;
    return record;
}

Value fallback_geometry(const Value& font_name) {
    return Value::make_array({0, 0, font_name.is_text() ? font_name : Value("Terminal"),
                              kDesktopHeight / term::kRows, kDesktopWidth / term::kCols, 400, 0});
}

Value GETWINPROPERTY(std::optional<std::string> name) {
    const std::string key = std::string(kGeometryKey) + name.value_or(module_name());
    // A missing entry comes back as "", and the record then stays nil.
    Value stored = WIN_REGREAD(key, Value(""));
    Value record;
    if (stored.is_text() && !stored.text().empty()) record = from_tagged(stored.text());
    // Items are 1-based. An index past the end, or a record that is not an array, yields an empty
    // Value, so every type test on it fails.
    auto item = [&](size_t i) { return record.is_array() && record.size() >= i ? record.at(i) : Value(); };
    const bool font_ok =
        item(3).is_text() && item(4).is_number() && item(5).is_number() && item(7).is_number();
    // The corner must lie inside the 1920x1080 desktop. A left of 2000, for example, rejects the
    // whole record.
    const bool place_ok = item(1).is_number() && item(2).is_number() && item(1).num() >= 0 &&
                          item(1).num() < kDesktopWidth && item(2).num() >= 0 &&
                          item(2).num() < kDesktopHeight;
    // The screen is cleared whether or not the record is used.
    term::clear();
    term::set_cursor(0, 0);
    if (font_ok && place_ok && item(6).is_number()) {
        // A deep copy, so later changes to geometry() cannot reach the returned record.
        geometry() = record.deep_copy();
    } else {
        // A stored font name that is text survives, even when the rest is rejected.
        geometry() = fallback_geometry(item(3));
    }
    // The caller gets the record as it was read, even if it was rejected. Nil means nothing usable
    // was stored.
    return record.is_array() ? record : Value();
}

bool SETWINPROPERTY(std::optional<std::string> name) {
    const std::string key = std::string(kGeometryKey) + name.value_or(module_name());
    // If nothing was ever read, the fallback is written, so the next read finds a valid record.
    if (!geometry().is_array()) geometry() = fallback_geometry(Value());
    return WIN_REGWRITE(key, Value(to_tagged(geometry())));
}

void CHECKREG() {
    starter_state().arch = 2;
}
std::string GETSTARTERMODE() {
    return starter_state().mode;
}

std::string register_section() {
    std::error_code ec;
    // The program's own path from Linux's /proc. On failure the path is empty and only "*module"
    // is left.
    std::string program = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    return os::program_name(program) + "*" + module_name();
}

bool key_of_dead_process(std::string_view key) {
    // Register keys look like "pid-stamp", and the digits before the first '-' are the process id.
    std::string digits(key.substr(0, key.find('-')));
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    long pid = std::strtol(digits.c_str(), nullptr, 10);
    // A process counts as dead only when kill with signal 0 fails with ESRCH. EPERM means it
    // exists under another user, and such entries are kept.
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

std::string register_key() {
    // Process 4321 gives "4321-" followed by the stamp. The pid is what lets key_of_dead_process
    // judge the entries of other runs.
    return std::to_string(::getpid()) + "-" + starter_state().stamp;
}

bool UZYTKOWNIK(bool own_login, Value system, std::string mode, Value ident, Value password) {
    (void)mode;
    OPENUSER();
    // A system that is not a number becomes 0, and USER_SYSTEM is left as it was.
    if (system.is_number()) {
        USER_SYSTEM(int_of(system));
    } else {
        system = Value(0);
    }
    bool ok = false;
    // On an own login the shell's record is ignored. STARTER asks for one when the handshake with
    // a running shell failed.
    Value shell_user = own_login ? Value() : call_by_name("REGREADUSER");
    if (shell_user.is_text() && !shell_user.text().empty() && shell_present()) {
        // A record in the registry names the user only: the login itself (rights included) comes from the
        // users table, as for any other login.
        Value record = from_tagged(shell_user.text());
        // Item 2 of the stored user record is the identifier. The login then takes no password.
        Value shell_ident = record.is_array() && record.size() >= 2 ? record.at(2) : Value();
        ok = login(true, int_of(system), shell_ident, Value());
    } else {
        ok = login(true, int_of(system), ident, password);
    }
    if (!ok) return false;
    starter_state().user_record = current_user().to_value();
    if (shell_present())
        ok = call_by_name("REGADDUSER", to_tagged(starter_state().user_record)).logical_or(false);
    INITVALPRMS(Value(user_ident()));
    // The system number serves as the module part of the login record's name.
    ok = call_by_name("REGADDLOGGEDUSER", user_ident(), system).logical_or(false);
    if (ok) {
        starter_state().logged_in = true;
        std::string number = std::string(text::ltrim(current_user().number));
        // The user number is padded to 3 digits: "7" becomes "007", giving "wmenu.scr007.scr".
        if (number.size() < 3) number.insert(0, 3 - number.size(), '0');
        starter_state().menu_script = install_dir() + "wmenu.scr" + number + ".scr";
    }
    return ok;
}

}  // namespace

Value module_help_descriptor(std::string_view ns) {
    Value descriptor = call_if_registered("VEKFILE", "KORAHELP");
    // A descriptor is usable only with at least 8 items. Item 5 is the table and item 8 the index
    // list.
    if (!descriptor.is_array() || descriptor.size() < 8) return Value();
    const std::string name(ns);
    // "BH" plus the namespace, cut to 8: "KADRY" gives "BHKADRY.DBF", and "FINANSOWE" gives
    // "BHFINANS.DBF".
    descriptor.at(5) = Value(("BH" + name).substr(0, 8) + ".DBF");
    Value indexes = descriptor.at(8);
    if (indexes.is_array()) {
        // Index n is named "H" plus the namespace cut to 7, followed by n: "FINANSOWE" with n 2
        // gives "HFINANS2.NTX".
        for (size_t n = 1; n <= indexes.size(); ++n) {
            Value index = indexes.at(n);
            if (index.is_array() && index.size() >= 1)
                index.at(1) = Value(("H" + name).substr(0, 7) + std::to_string(n) + ".NTX");
        }
    }
    return descriptor;
}

namespace {

void INITMODULE(std::string ns, std::string flags) {
    // An 'I' in the flags, in any case, skips opening the help table.
    if (!has_letter(text::upper(flags), 'I')) {
        const Value descriptor = module_help_descriptor(ns);
        if (!descriptor.is_nil()) call_by_name("VEKFOPEN", descriptor, "A");
    }
    const std::string hook = ns + "START";
    // The module's own start hook, named namespace + "START", runs only when it is registered.
    if (registry().exists(hook)) registry().call(hook, {});
}

void USTMEMO() {
    Value* memo = vars().find("MEMMEMO");
    if (memo) *memo = Value(!memo->logical_or(false));
    if (registry().exists("DISPMEMO")) call_by_name("DISPMEMO");
    // When Ctrl+F10 brought us here, WSK_KON is cleared and Enter is stuffed, but only when that
    // variable holds a logical.
    if (term::last_key() == kCtrlF10) {
        Value* flag = vars().find("WSK_KON");
        if (flag && flag->is_logical()) {
            *flag = Value(false);
            term::stuff_key(kEnter);
        }
    }
    Value* pozs = vars().find("POZS");
    if (pozs && pozs->is_text()) *pozs = Value(" ");
}

// Puts the text that compiled key macro n returns into the keyboard buffer.
class MacroStuffer : public Block {
  public:
    explicit MacroStuffer(size_t n) : n_(n) {}
    // Slot n_ is 1-based. A missing slot, or one that is not a block, does nothing.
    Value call(Args) override {
        Value blocks = vars().get("TKLAWBLOCK");
        if (!blocks.is_array() || blocks.size() < n_ || !blocks.at(n_).is_block()) return Value();
        Value text = blocks.at(n_).block()->call({});
        if (text.is_text()) term::stuff(text.text());
        return Value();
    }

  private:
    size_t n_;
};

// The statistics office's service key stays an installation setting of the parameter store.
void load_service_key() {
    // The key is copied only when the store defines it and holds text, so otherwise the public
    // keeps "".
    if (!param_def("GUSLOG")) return;
    Value key = GETPARVAL("GUSLOG");
    if (key.is_text()) vars().set("GUSLOG", key);
}

void declare_environment() {
    Variables& v = vars();
    v.declare_private("KOLORSF", "7");
    v.declare_private("KOLORSB", "0");
    v.declare_private("KOLOREF", "0");
    v.declare_private("KOLOREB", "7");
    v.declare_private("KOLORB", "0");
    v.declare_private("KOLORSF1", "7+");
    v.declare_private("KOLORSB1", "0");
    // The colour sets are shared: C_I, C_I1 and C_B get the same text, and so do C_S and C_R.
    const std::string c_s = "7/0,0/7,0", c_1 = "7+/0,0/7,0", c_i = "0/7,7/0,0";
    struct {
        const char* name;
        Value value;
    } publics[] = {
        {"C_S", c_s},
        {"C_1", c_1},
        {"C_I", c_i},
        {"C_I1", c_i},
        {"C_B", c_i},
        {"C_R", c_s},
        {"C_R1", c_1},
        {"C_K", c_1},
        {"C_H", c_1},
        {"IND", "NTX"},
        {"MEMMEMO", false},
        {"MAXHASLO", 25},
        {"PRNBELL", 1},
        {"PRNPRZER", 2},
        {"PRNTF", 5},
        {"PRNTR", 5},
        {"PRNDW", "W"},
        {"PRNLW", 65},
        {"PRNPAP", "C"},
        {"PRNPRN", "LPT1"},
        {"PRNWYS", true},
        {"PRNELITE", "chr(27)+\"M\""},
        {"PRNKONDE", "chr(15)"},
        {"PRNNORMA", "chr(18)"},
        {"DODMOUSEBTN", 1002},
        {"DODMOUSEBTNREV", 1004},
        {"DODMOUSEMOVE", true},
        {"DODMOUSEDBL", 1006},
        {"DODMOUSEDBLREV", 1007},
        {"S", "Kora Plus"},
        {"TKLAWSTRING", Value::make_array(12)},
        {"TKLAWBLOCK", Value::make_array(12)},
        {"TKLAWEVAL", Value::make_array(12)},
        {"DODEXCOPEN", true},
        {"DODEXCDIR", ""},
        {"DODXMLOPEN", false},
        {"DODXMLPAR", "%F%"},
        {"DODXMLEXE", ""},
        {"DODCSVCOMA", false},
        {"DODCALCFRM", "yyyy-mm-dd"},
        {"DODASKFRM", true},
        {"FLAGMTEWID", false},
        {"FLAGPRNSNCHR", false},
        {"FLAGPRNDFLT", true},
        {"TIMENIP", 5000},
        {"PRNNIP", 0},
        {"VATKL", false},
        {"VIESKL", false},
        {"GUSKL", false},
        {"GUSQ", false},
        {"GUSLOG", ""},
        {"FLAGLOCKS", false},
    };
    // Existing variables are overwritten, so a repeated set-up resets them to these defaults.
    for (auto& p : publics) {
        if (Value* existing = v.find(p.name)) {
            *existing = p.value;
        } else {
            v.declare_public(p.name, p.value);
        }
    }
    // Slots 2-12 of TKLAWEVAL stuff the text of the matching compiled macro into the keyboard.
    Value eval = v.get("TKLAWEVAL");
    for (size_t n = 2; n <= 12; ++n) eval.at(n) = Value(BlockRef(std::make_shared<MacroStuffer>(n)));
}

void apply_settings() {
    auto& dates = text::date_settings();
    // A format that already shows "yyyy" keeps four digits. Every other format becomes the
    // two-digit one.
    dates.format = dates.format.find("yyyy") != std::string::npos ? "yyyy.mm.dd" : "yy.mm.dd";
    dates.epoch = 1930;
    expr::settings().exact = false;
    dbf::set_deleted_hidden(true);
    if (registry().exists("READINSERT")) call_by_name("READINSERT", false);
    if (registry().exists("READCONFIRM")) call_by_name("READCONFIRM", true);
    // Keys are bound to function names. F1 gets an empty binding.
    term::bind_key(kShiftF10, Value("HASLO0"));
    term::bind_key(kCtrlF10, Value("USTMEMO"));
    term::bind_key(kCtrlP, Value("FPRNVIEWPRN"));
    term::bind_key(kF1, Value());
}

// Declared here because STARTER's helpers use it before its definition further down.
Value INFO_box(const std::vector<std::string>& lines, int col, int row, int width, int align);

}  // namespace

int GETARCHOS() {
    return starter_state().arch == 0 ? 2 : starter_state().arch;
}

Value SETUSERH(Value user) {
    Value previous = starter_state().user_record;
    // A non-array argument leaves the record alone, so SETUSERH with nil only reads the current
    // record.
    if (user.is_array()) starter_state().user_record = user;
    return previous;
}

std::string install_dir() {
    Value* dir = vars().find("DIRINST");
    // Callers append file names directly, so the directory is expected to end with a backslash, as
    // the default does.
    if (dir && dir->is_text()) return std::string(text::alltrim(dir->text()));
    return "\\TQ\\INSTAL\\";
}

void DASTA(Value flags_value) {
    apply_settings();
    if (GCFGNSS().empty()) set_holder(Holder::Nss, GCFGNS());
    Value* s = vars().find("S");
    // A text S means the environment exists already: only the frame is redrawn.
    if (s && s->is_text()) {
        RAMA0(Value(), Value());
        return;
    }
    declare_environment();
    // Defaults come first. CZYT_DOD_PAR then overwrites the publics that declare_environment set
    // from DODPAR.MEM.
    INITDEFPRMS();
    load_service_key();
    INITPASSWDPARAMS(false);
    CZYT_DOD_PAR();
    const std::string flags = flags_value.is_text() ? text::upper(flags_value.text()) : std::string();
    call_by_name("SETEXCLUSIVE", false);
    call_by_name("UST_KOLORC");
    call_by_name("ALWORKINIT");
    INITMODULE(GCFGNS(), flags);
    // With 'H', the user record, or a 10-item blank array when there is none, gets item 5 replaced
    // by 26 '0' characters.
    if (has_letter(flags, 'H')) {
        Value user = starter_state().user_record.is_array() ? starter_state().user_record.deep_copy()
                                                            : Value::make_array(10);
        if (user.size() >= 5) user.at(5) = Value(std::string(26, '0'));
        SETUSERH(user);
    }
    term::clear();
    term::set_cursor(0, 0);
    RAMA0(Value(GCFGNSSS()), Value());
    call_by_name("CMT", "");
    // 'P' skips printer set-up. A named default printer that cannot be set ends the program
    // through QUITPROGRAM's exception.
    if (!has_letter(flags, 'P')) {
        call_by_name("CZYT_PAR_DRUK");
        Value printer = call_by_name("GETDEFPRINTERNAME");
        if (printer.is_text() && !printer.text().empty() &&
            !call_by_name("USTAW_SETPRN", printer).logical_or(false)) {
            QUITPROGRAM();
        }
    }
    call_by_name("SETEXCLUSIVE", false);
    call_by_name("READTKLAW");
    call_by_name("CZYT_DEF_KLAW");
    // The bank standards' dictionary lives in the bank layer, above this one.
    call_if_registered("ABANKINIT");
}

void SAMBA(Value flags) {
    DASTA(std::move(flags));
}

bool STARTER(Value system, Value mode_value, Value keyb) {
    StartupState& st = starter_state();
    const std::string mode = mode_value.is_text() ? mode_value.text() : std::string();
    st.mode = mode;
    if (!has_letter(mode, 'W')) GETWINPROPERTY(std::nullopt);
    CHECKREG();
    std::error_code ec;
    // The message folder is made at every start, and its errors are ignored.
    std::filesystem::create_directories(os::to_host(install_dir() + "MSGS\\"), ec);
    SAMBA(Value(mode));
    term::set_title(has_letter(mode, 'M') ? std::string(kShellTitle) : module_name());
    st.menu_script = install_dir() + "wmenu.scr";
    // When the install directory has no wmenu.scr but the current directory does, that one is
    // used.
    if (!std::filesystem::exists(os::to_host(st.menu_script)) &&
        std::filesystem::exists(os::to_host("wmenu.scr")))
        st.menu_script = os::current_dir() + "\\wmenu.scr";

    bool login = true;
    bool menu_built = false;
    if (st.first_call) {
        bool message_failed = false;
        // Only a module that is not the shell reads the handshake. A non-zero code counts as a
        // failure only while a shell is running.
        if (!call_by_name("IAMSHELL").logical_or(false)) {
            int code = static_cast<int>(call_by_name("READMSGFROMPRNT").num_or(0));
            if (shell_present()) message_failed = code != 0;
        }
        call_by_name("SETLOGGEDTIME");
        call_by_name("SETRUNTIME");
        // With 'H' there is no login, and login stays true.
        if (!has_letter(mode, 'H')) login = UZYTKOWNIK(message_failed, system, mode, Value(), Value());
        if (login && has_letter(mode, 'M'))
            menu_built = call_by_name("MAKE_MENU").logical_or(false);
        else if (login)
            menu_built = true;
    }
    call_by_name("READMAILPARAMS");
    call_by_name("SELDICTINIT");
    // With 'M' the menu must have been built and started. Without 'M' only the first call
    // succeeds, so a later call returns false.
    bool result =
        has_letter(mode, 'M') ? menu_built && call_by_name("START_MENU").logical_or(false) : st.first_call;
    result = result && login;
    st.first_call = false;
    // "keyb=ABC" puts "ABC" into the keyboard buffer. The prefix is compared without case.
    if (result && keyb.is_text() && text::upper(keyb.text().substr(0, 5)) == "KEYB=")
        call_by_name("SETKBUFFER", keyb.text().substr(5));
    if (result) STARTREJMOD();
    return result;
}

bool STARTREJMOD() {
    StartupState& st = starter_state();
    // The stamp is made once per process in the form "yy.mm.dd HH:MM:SS".
    if (st.stamp.empty()) {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char clock[16];
        std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
        st.stamp = text::dtoc(Date::today(), "yy.mm.dd") + " " + clock;
    }
    const std::string section = register_section();
    const std::string key = register_key();
    const std::string ident = user_ident();
    bool ok = edit_ini_file(std::string(kStartRegister), [&](TExtIniFile& ini) {
        // Entries of programs that no longer run would count as working users: they go first.
        for (const std::string& old : ini.ReadSection(section)) {
            if (key_of_dead_process(old)) ini.DeleteKey(section, old);
        }
        // The value is the user identifier, so the register shows who works in each module.
        ini.WriteString(section, key, ident);
    });
    // Once an entry was written, registered stays true, even if a later call fails.
    st.registered = st.registered || ok;
    return ok;
}

bool ENDREJMOD() {
    StartupState& st = starter_state();
    // Without an entry from this run there is nothing to remove, and the result is false.
    if (!st.registered) return false;
    const std::string section = register_section();
    const std::string key = register_key();
    bool ok =
        edit_ini_file(std::string(kStartRegister), [&](TExtIniFile& ini) { ini.DeleteKey(section, key); });
    if (ok) st.registered = false;
    return ok;
}

void leave_cleanup() {
    StartupState& st = starter_state();
    if (st.logged_in) {
        // The login record goes first and the register entry after it. logged_in is cleared so a
        // second call does nothing here.
        call_by_name("REGCLEARLOGGEDUSER", user_ident(), kModuleNumber);
        st.logged_in = false;
    }
    ENDREJMOD();
}

bool KONIECPRACY() {
    Value open = call_by_name("CHECKMTEWID");
    // Any open register named by CHECKMTEWID blocks the exit.
    if (open.is_array() && open.size() > 0) {
        Value items = open.deep_copy();
        call_by_name("MYALERT", "Przed wyjściem z programu należy zamknąć nastepujące ewidencje:", items,
                     Value(), Value(), 0);
        return false;
    }
    // The geometry is saved even when the user then answers "Nie".
    SETWINPROPERTY(std::nullopt);
    bool leave = false;
    // While a shell runs, a module leaves without asking.
    if (shell_present()) {
        leave = true;
    } else {
        // The question's help is that of the menu entry it answers.
        leave = ask("Koniec pracy modułu " + module_name() + " ?", {"Tak", "Nie"}, "__KONIEC") == 1;
    }
    if (leave) leave_cleanup();
    return leave;
}

void QUITPROGRAM() {
    term::set_color("W/N");
    term::clear();
    term::set_cursor(0, 0);
    // The exit is an exception, so callers unwind up to whoever catches ProgramExit.
    throw ProgramExit{0};
}

void RAMA0(Value title, Value suffix) {
    std::string name_part = module_name();
    const std::string fourth = GCFGNSSSS();
    // A text suffix takes precedence over GCFGNSSSS.
    if (suffix.is_text()) {
        name_part += " " + suffix.text();
    } else if (!fourth.empty()) {
        name_part += " " + fourth;
    }
    const std::string title_text = title.is_text() ? title.text() : std::string();
    const std::string k_color = color_var("C_K", "W+/N");
    const std::string previous = term::set_color(k_color);
    // The name, two blanks and the mark leave this much for the title. A name of 5 characters
    // gives 63 columns, and a title of 21 characters then gets 21 leading spaces.
    int width = 78 - static_cast<int>(name_part.size()) - 10;
    std::string centred;
    if (width > 0) {
        std::string t = title_text.substr(0, width);
        int left = (width - static_cast<int>(t.size())) / 2;
        centred = std::string(left, ' ') + t;
        centred.resize(width, ' ');
    }
    std::string row0 = name_part + " " + centred + " " + std::string(kMakerMark);
    // Setting S here is what makes a later DASTA take the short path.
    if (Value* s = vars().find("S")) *s = Value(std::string(kMakerMark));
    term::write_at(0, 0, row0);
    if (!name_part.empty() || !title_text.empty()) {
        // Runs of spaces collapse to one: "A   B" becomes "A B".
        auto clean = [](std::string t) {
            t = std::string(text::alltrim(t));
            size_t p;
            while ((p = t.find("  ")) != std::string::npos) t.erase(p, 1);
            return t;
        };
        std::string set_name = clean(call_by_name("SETDRVRPAR", 2).text_or());
        std::string branch = " Oddział:" + clean(call_by_name("SETDRVRPAR", 3).text_or());
        std::string left = "Zestaw danych:" + set_name;
        // The branch is right-aligned in 80 columns by padding the left part to 80 minus the
        // branch length. Longer text is cut at 80.
        int pad = 80 - static_cast<int>(branch.size());
        if (pad > 0 && static_cast<int>(left.size()) < pad) left.resize(pad, ' ');
        term::write_at(1, 0, (left + branch).substr(0, 80));
    }
    term::set_color(previous);
    call_by_name("MW_LINIA", 2);
}

void menu_data(int& row, int& col, const Value& level) {
    if (!level.is_number()) return;
    int n = static_cast<int>(level.num());
    // A level of -1 resets to row 3, column 2. A level n of 0 or more moves down 1+n rows and 10
    // columns right, so 3,2 at level 0 becomes 4,12.
    if (n == -1) {
        row = 3;
        col = 2;
    } else {
        row += 1 + n;
        col += 10;
    }
}

void check_menu_pos(int& row, int& col, const std::vector<std::string>& items) {
    size_t longest = 0;
    for (const auto& i : items) longest = std::max(longest, i.size());
    // The position is clamped so the items plus a 3-cell frame fit. With 25 rows and 5 items, for
    // example, the row is at most 16.
    row = std::min(row, (term::kRows - 1) - (static_cast<int>(items.size()) + 3));
    col = std::min(col, (term::kCols - 1) - (static_cast<int>(longest) + 3));
}

void draw_info_box(const std::vector<std::string>& lines, int col, int row, int width, int align) {
    const std::string previous = term::set_color(color_var("C_I", "N/W"));
    term::Attr attr = term::standard();
    term::box(row, col, row + static_cast<int>(lines.size()) + 1, col + width + 1, "┌─┐│┘─└│ ", attr);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t(text::alltrim(lines[i]));
        t = t.substr(0, width);
        int gap = width - static_cast<int>(t.size());
        // Align 1 puts the text on the right and 2 on the left. Any other value centres it, with
        // an odd gap's extra blank on the right.
        std::string shown = align == 1   ? std::string(gap, ' ') + t
                            : align == 2 ? t + std::string(gap, ' ')
                                         : std::string(gap / 2, ' ') + t + std::string(gap - gap / 2, ' ');
        term::write_at(row + 1 + static_cast<int>(i), col + 1, shown, attr);
    }
    // The cursor is hidden. INFO_box returns the old shape so the caller can restore it.
    term::set_cursor_shape(term::Cursor::Hidden);
    term::set_color(previous);
}

void VEKINFO() {
    std::string name = module_name();
    std::vector<std::string> lines = {
        name,
        "»VeK s.c.«",
        std::string(36, '\xC4'),
        "Program " + name,
        "użytkownik " + std::string(text::alltrim(current_user().name)) + " (" +
            std::string(text::alltrim(current_user().number)) + ")",
        "Poziom uprawnień: " + std::to_string(POZIOM_UPR()),
    };
    INFO_box(lines, 33, 14, 40, 0);
}

namespace {

Value INFO_box(const std::vector<std::string>& lines, int col, int row, int width, int align) {
    const int bottom = row + static_cast<int>(lines.size()) + 1;
    // The area is saved before drawing and returned with the old cursor shape, which is everything
    // needed to undo the box.
    Value saved = call_by_name("SSCREEN", row, col, bottom, col + width + 1);
    const int old_cursor = static_cast<int>(term::cursor_shape());
    draw_info_box(lines, col, row, width, align);
    return Value::make_array({saved, old_cursor});
}

Value INFO(Value lines, int col, int row, int width, int align) {
    std::vector<std::string> texts;
    if (lines.is_array())
        for (const Value& l : *lines.array()) texts.push_back(l.text_or());
    return INFO_box(texts, col, row, width, align);
}

double monotonic_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // A monotonic clock, so a change of the wall clock does not stretch or cut the wait.
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Waits the seconds out, taking and dropping every key pressed meanwhile.
void KBDSLEEP(double seconds) {
    const double end = monotonic_seconds() + seconds;
    for (double left = seconds; left > 0; left = end - monotonic_seconds()) {
        // The extra millisecond keeps the timeout above 0. A code of 0 ends the wait, and any
        // other event is dropped while the wait continues for the time left.
        if (term::next_event(static_cast<int>(left * 1000) + 1).code == 0) break;
    }
}

}  // namespace

namespace {

// A memory file keeps names cut to 10 characters, so "DODMOUSEBTN" comes back as "DODMOUSEBT" into the variable
// saved under it.
void restore_dod_file() {
    // The file is read from the current directory. A missing file changes nothing.
    std::ifstream in(os::to_host("DODPAR.MEM"), std::ios::binary);
    if (!in) return;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto visible = vars().visible("DOD*");
    for (const mem::Entry& e : mem::decode(bytes.str()).entries) {
        // Entries with no matching visible DOD variable are dropped.
        const Variables::Visible* target = mem::variable_for(e.name, visible);
        if (target) *target->value = e.value;
    }
}

}  // namespace

void CZYT_DOD_PAR() {
    // The DOD privates belong to this frame, so only the values copied into publics outlast the
    // call.
    Variables::Frame frame;
    Variables& v = vars();
    struct {
        const char* name;
        Value value;
    } defaults[] = {
        {"DODBELL", v.get("PRNBELL")},
        {"DODPRZER", v.get("PRNPRZER")},
        {"DODTF", v.get("PRNTF")},
        {"DODTR", v.get("PRNTR")},
        {"DODMTEWID", false},
        {"DODPRNSNCH", false},
        {"DODPRNDFLT", true},
        {"DODPRNNIP", 0},
        {"DODVATKL", false},
        {"DODVIESKL", false},
        {"DODGUSKL", false},
        {"DODGUSLOG", ""},
        {"DODGUSQ", false},
    };
    // Defaults are declared first, so an entry missing from the file leaves the public's own
    // value.
    for (auto& d : defaults) v.declare_private(d.name, d.value);
    restore_dod_file();
    // Copies back only values of the type the public holds, so a damaged file cannot change a variable's
    // type.
    auto copy = [&](const char* from, const char* to) {
        Value* src = v.find(from);
        Value* dst = v.find(to);
        if (src && dst && src->type() == dst->type()) *dst = *src;
    };
    copy("DODBELL", "PRNBELL");
    copy("DODPRZER", "PRNPRZER");
    copy("DODTF", "PRNTF");
    copy("DODTR", "PRNTR");
    copy("DODMTEWID", "FLAGMTEWID");
    copy("DODPRNSNCH", "FLAGPRNSNCHR");
    copy("DODPRNDFLT", "FLAGPRNDFLT");
    copy("DODPRNNIP", "PRNNIP");
    copy("DODVATKL", "VATKL");
    copy("DODVIESKL", "VIESKL");
    copy("DODGUSKL", "GUSKL");
    copy("DODGUSQ", "GUSQ");
    // When DODMOUSEBTN holds 1004, the other three mouse values take each other's defaults from
    // declare_environment.
    if (v.get("DODMOUSEBTN").num_or(0) == 1004) {
        v.set("DODMOUSEBTNREV", 1002);
        v.set("DODMOUSEDBL", 1007);
        v.set("DODMOUSEDBLREV", 1006);
    }
}

bool SAVEDODPAR() {
    Variables::Frame frame;
    Variables& v = vars();
    // The privates take the current publics, so the file holds exactly what is in force now.
    v.declare_private("DODBELL", v.get("PRNBELL"));
    v.declare_private("DODPRZER", v.get("PRNPRZER"));
    v.declare_private("DODTF", v.get("PRNTF"));
    v.declare_private("DODTR", v.get("PRNTR"));
    v.declare_private("DODMTEWID", v.get("FLAGMTEWID"));
    v.declare_private("DODPRNSNCH", v.get("FLAGPRNSNCHR"));
    v.declare_private("DODPRNDFLT", v.get("FLAGPRNDFLT"));
    v.declare_private("DODPRNNIP", v.get("PRNNIP"));
    v.declare_private("DODVATKL", v.get("VATKL"));
    v.declare_private("DODVIESKL", v.get("VIESKL"));
    v.declare_private("DODGUSKL", v.get("GUSKL"));
    v.declare_private("DODGUSQ", v.get("GUSQ"));
    // The service key stays an installation setting: it is never written to this file.
    // Names are cut to 10 characters in the file: of two names alike there, the shorter one is kept.
    auto visible = v.visible("DOD*");
    // In name order a prefix sorts first, so the shorter of two names with the same 10-character
    // cut is written.
    std::sort(visible.begin(), visible.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    std::vector<mem::Entry> entries;
    std::vector<std::string> written;
    for (const auto& var : visible) {
        const std::string cut = var.name.substr(0, mem::kMaxName);
        if (var.name == "DODGUSLOG" || std::find(written.begin(), written.end(), cut) != written.end())
            continue;
        written.push_back(cut);
        entries.push_back({var.name, *var.value});
    }
    // Written beside and renamed over the old file: a failed write leaves that as it was.
    return os::replace_file("DODPAR.MEM", mem::encode(entries)) == 0;
}

void reset_startup() {
    // This does not undo the registry or the register, which leave_cleanup handles.
    starter_state() = StartupState{};
}

void register_startup_functions() {
    register_function("STARTER", &STARTER);
    register_function("SAMBA", &SAMBA);
    register_function("DASTA", &DASTA);
    register_function("INITMODULE", &INITMODULE);
    register_function("UZYTKOWNIK", &UZYTKOWNIK);
    register_function("GETWINPROPERTY", &GETWINPROPERTY);
    register_function("SETWINPROPERTY", &SETWINPROPERTY);
    register_function("CHECKREG", &CHECKREG);
    register_function("GETARCHOS", &GETARCHOS);
    register_function("GETSTARTERMODE", &GETSTARTERMODE);
    register_function("SETUSERH", &SETUSERH);
    register_function("STARTREJMOD", &STARTREJMOD);
    register_function("ENDREJMOD", &ENDREJMOD);
    register_function("KONIECPRACY", &KONIECPRACY);
    register_function("QUITPROGRAM", &QUITPROGRAM);
    register_function("USTMEMO", &USTMEMO);
    register_function("RAMA0", &RAMA0);
    register_function("VEKINFO", &VEKINFO);
    register_function("INFO", &INFO);
    register_function("KBDSLEEP", &KBDSLEEP);
    register_function("INFOPROGRAMU", &VEKINFO);
    register_function("CZYT_DOD_PAR", &CZYT_DOD_PAR);
    register_function("SAVEDODPAR", &SAVEDODPAR);
    register_function("SETUPN", &SETUPN);
    registry().add("MENUDATA", [](Args args) -> Value {
        Value row = arg(args, 0), col = arg(args, 1);
        int r = static_cast<int>(row.num_or(0)), c = static_cast<int>(col.num_or(0));
        menu_data(r, c, arg(args, 2));
        if (arg(args, 2).is_number()) {
            // The results are written back into the first two arguments, and only when the level
            // is a number.
            if (args.size() > 0) args[0] = Value(r);
            if (args.size() > 1) args[1] = Value(c);
        }
        return Value();
    });
    registry().add("CHECKMENUPOS", [](Args args) -> Value {
        int r = static_cast<int>(arg(args, 0).num_or(0)), c = static_cast<int>(arg(args, 1).num_or(0));
        std::vector<std::string> items;
        if (arg(args, 2).is_array())
            for (const Value& i : *arg(args, 2).array()) items.push_back(i.text_or());
        check_menu_pos(r, c, items);
        // Unlike MENUDATA, this always writes back. Missing arguments count as 0.
        if (args.size() > 0) args[0] = Value(r);
        if (args.size() > 1) args[1] = Value(c);
        return Value();
    });
}

}  // namespace vk::startup
