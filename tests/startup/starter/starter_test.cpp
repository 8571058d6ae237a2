// Start-up and shut-down: STARTER's first and later calls, the environment, menu placement, the additional
// parameters and the end of work.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "app_init.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/mem/mem_file.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/printer_config.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "startup/starter.h"
#include "startup/users.h"
#include "support/dialog_capture.h"
#include "support/temp_root.h"
#include "tables/install_tables.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

// Returns the whole file through its stream buffer; a file that cannot be opened gives an empty
// string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test runs in a fresh temporary root with program state reset. The program names are set to
// "DeZIR" and "VeK ST". The module's help table and a printer list are in place, so start-up does
// not stop to ask for them. Login is replaced by a counter that answers login_ok_. Functions
// replaced through replace() are put back in TearDown.
class Starter : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_.emplace("vk-starter");
        root_ = temp_->path();
        reset_program_state();
        // "VeK ST" set here is the name that KONIECPRACY's question and the window-geometry key
        // use below.
        call_by_name("GCFGNS", "DeZIR");
        call_by_name("GCFGNSS", "VeK ST");
        // Every installation holds the module's help table; without it the start-up asks whether to create it.
        call_by_name("DBFOPEN", startup::module_help_descriptor("DeZIR"), "APNC");
        // The installation has its printer list: a user without one is asked first to set up the machine's
        // printers.
        const std::optional<Value> printer = printing::WINPRNINITCONFIG(printing::kVirtualPrinter);
        ASSERT_TRUE(printer);
        ASSERT_TRUE(startup::edit_ini_file(startup::kParamValFile, [&](startup::TExtIniFile& ini) {
            ini.WriteArray("SYSTEM", "PRINTERS", Value::make_array({*printer}));
        }));
        // The login is tested on its own: here it answers as the test says, on an empty users table.
        tables::create_table_files(startup::kUsersTable);
        // Start-up calls this in place of the real login; logins_ counts how often that happens.
        startup::set_login([this](bool, int, const Value&, const Value&) {
            ++logins_;
            return login_ok_;
        });
    }
    void TearDown() override {
        // Puts back each original entry with its trust level before the state is reset.
        for (auto& [name, entry] : saved_) registry().add(name, entry.fn, entry.trust);
        reset_program_state();
        temp_.reset();
    }
    // Only the first replacement of a name saves the original, so replacing the same name twice
    // still restores the real function. The name must already be registered, because find's result
    // is dereferenced.
    void replace(const std::string& name, NativeFunction fn) {
        if (!saved_.count(name)) saved_[name] = *registry().find(name);
        registry().add(name, std::move(fn));
    }
    // RejStart.ini in TQ\INSTAL holds one entry per running program.
    std::string start_register() const { return read_file(root_ / "TQ" / "INSTAL" / "RejStart.ini"); }
    // Entries begin with "<pid>-", as in the stale entry "99999999-24.01.01 10:00:00=KOWALSKI"
    // below.
    std::string own_key() const { return std::to_string(::getpid()) + "-"; }

    std::optional<test::TempRoot> temp_;
    fs::path root_;
    std::map<std::string, FunctionEntry> saved_;
    int logins_ = 0;
    bool login_ok_ = true;
};

// The first STARTER call logs in once, adds this process's entry and creates the MSGS folder.
// Later calls return false without logging in again, and the mode from the first call stays "L".
// leave_cleanup removes the entry.
TEST_F(Starter, FirstCallLogsInAndRegistersLaterCallsReturnFalse) {
    EXPECT_TRUE(startup::STARTER(Value(14), Value("L"), Value()));
    EXPECT_EQ(logins_, 1);
    EXPECT_NE(start_register().find(own_key()), std::string::npos);
    EXPECT_TRUE(fs::is_directory(root_ / "TQ" / "INSTAL" / "MSGS"));
    EXPECT_FALSE(startup::STARTER(Value(14), Value("L"), Value()));
    EXPECT_EQ(logins_, 1) << "no second login";
    EXPECT_EQ(call_by_name("GETSTARTERMODE").text_or(), "L");
    startup::leave_cleanup();
    EXPECT_EQ(start_register().find(own_key()), std::string::npos);
}

// A refused login returns false and leaves no entry. reset_startup makes the next call a first
// call again. Mode "H" skips the login, so logins_ stays at the 1 from the refused attempt.
TEST_F(Starter, FailedLoginWritesNoStartRecord) {
    login_ok_ = false;
    EXPECT_FALSE(startup::STARTER(Value(14), Value("L"), Value()));
    EXPECT_EQ(start_register().find(own_key()), std::string::npos);
    // Mode "H" starts without a login.
    startup::reset_startup();
    login_ok_ = true;
    EXPECT_TRUE(startup::STARTER(Value(14), Value("H"), Value()));
    EXPECT_EQ(logins_, 1);
    startup::leave_cleanup();
}

TEST_F(Starter, StaleEntriesOfEndedProgramsAreDropped) {
    // A process id that cannot be running (beyond the kernel's limit) left its entry behind.
    ASSERT_TRUE(startup::STARTER(Value(14), Value("L"), Value()));
    std::string text = start_register();
    // Entries go after the first line, the header; the text ends lines with "\r\n".
    const size_t header_end = text.find('\n');
    text.insert(header_end + 1, "99999999-24.01.01 10:00:00=KOWALSKI\r\n");
    std::ofstream(root_ / "TQ" / "INSTAL" / "RejStart.ini", std::ios::trunc) << text;
    // STARTREJMOD drops the entry of pid 99999999, which no process can have, and keeps this
    // process's own entry.
    startup::STARTREJMOD();
    EXPECT_EQ(start_register().find("KOWALSKI"), std::string::npos);
    EXPECT_NE(start_register().find(own_key()), std::string::npos);
    startup::leave_cleanup();
}

// DASTA resets the exact and deleted settings and READCONFIRM, defines the public variables with
// their defaults, binds keys and sets the date format "yy.mm.dd" with epoch 1930. A second call
// keeps variables that were already changed but binds the keys again, so key 28 loses "X".
TEST_F(Starter, EnvironmentVariablesBindingsAndDates) {
    text::date_settings().format = "dd-mm-yy";
    expr::settings().exact = true;
    dbf::set_deleted_hidden(false);
    call_by_name("READCONFIRM", false);
    startup::DASTA(Value());
    EXPECT_FALSE(expr::settings().exact);
    EXPECT_TRUE(dbf::deleted_hidden());
    // DASTA turns READCONFIRM back on after it was set to false above.
    EXPECT_TRUE(call_by_name("READCONFIRM").logical_or(false)) << "a filled field waits for Enter";
    struct Case {
        const char* name;
        Value value;
    } cases[] = {{"PRNTF", 5},
                 {"PRNTR", 5},
                 {"PRNBELL", 1},
                 {"PRNPRZER", 2},
                 {"IND", "NTX"},
                 {"MEMMEMO", false},
                 {"MAXHASLO", 25},
                 {"DODXMLPAR", "%F%"},
                 {"DODCALCFRM", "yyyy-mm-dd"},
                 {"FLAGPRNDFLT", true},
                 {"TIMENIP", 5000},
                 {"DODMOUSEBTN", 1002},
                 {"DODMOUSEBTNREV", 1004},
                 {"DODMOUSEDBL", 1006},
                 {"GUSKL", false},
                 {"FLAGLOCKS", false}};
    for (const auto& c : cases) {
        Value* v = vars().find(c.name);
        ASSERT_NE(v, nullptr) << c.name;
        // exact_equal also compares type, so "NTX" must be text and 25 a number.
        EXPECT_TRUE(exact_equal(*v, c.value)) << c.name;
    }
    EXPECT_EQ(vars().get("S").text_or(), "»VeK s.c.«") << "the frame writes the maker mark";
    EXPECT_EQ(vars().get("TKLAWSTRING").size(), 12u);
    EXPECT_EQ(vars().get("C_S").text_or().substr(0, 5), "N+/W*") << "colour roles applied";
    EXPECT_EQ(term::key_binding(-19).text_or(), "HASLO0");
    EXPECT_EQ(term::key_binding(-29).text_or(), "USTMEMO");
    EXPECT_EQ(term::key_binding(16).text_or(), "FPRNVIEWPRN");
    EXPECT_TRUE(term::key_binding(28).is_nil());
    EXPECT_EQ(text::date_settings().format, "yy.mm.dd");
    EXPECT_EQ(text::date_settings().epoch, 1930);
    // A later call only re-applies: a changed variable keeps its value.
    vars().set("PRNTF", Value(9));
    term::bind_key(28, Value("X"));
    startup::DASTA(Value());
    EXPECT_EQ(vars().get("PRNTF").num_or(0), 9);
    // Key 28 is nil after both calls, so the second DASTA removed the "X" binding.
    EXPECT_TRUE(term::key_binding(28).is_nil());
}

TEST_F(Starter, MenuPlacement) {
    // MENUDATA changes its arguments in place; -99 marks a result that is not a number.
    auto menudata = [](Value row, Value col, Value level) {
        std::vector<Value> a{row, col, level};
        registry().call("MENUDATA", Args(a));
        return std::make_pair(a[0].num_or(-99), a[1].num_or(-99));
    };
    // Level -1 gives the fixed place (3, 2) whatever the row and column.
    EXPECT_EQ(menudata(17, 40, -1), std::make_pair(3.0, 2.0));
    // Level 0 moves (4, 12) to (5, 22) and level 2 to (7, 22): the row grows by one more for each
    // level and the column by 10. A level that is not a number leaves the place as it was.
    EXPECT_EQ(menudata(4, 12, 0), std::make_pair(5.0, 22.0));
    EXPECT_EQ(menudata(4, 12, 2), std::make_pair(7.0, 22.0));
    EXPECT_EQ(menudata(4, 12, "x"), std::make_pair(4.0, 12.0));

    // The widest item is 20 characters; the nil counts as an item, making five.
    Value items = Value::make_array({std::string(20, 'x'), "a", Value(), "b", "c"});
    std::vector<Value> a{Value(20), Value(70), items};
    // At (20, 70) the menu is moved to (16, 56), while at (3, 2) it is left alone.
    registry().call("CHECKMENUPOS", Args(a));
    EXPECT_EQ(a[0].num(), 16);
    EXPECT_EQ(a[1].num(), 56);
    std::vector<Value> b{Value(3), Value(2), items};
    registry().call("CHECKMENUPOS", Args(b));
    EXPECT_EQ(b[0].num(), 3);
    EXPECT_EQ(b[1].num(), 2);
}

TEST_F(Starter, AdditionalParametersFile) {
    startup::DASTA(Value());
    // Right mouse button chosen: the reverse and double-click codes swap.
    {
        // The DOD* privates exist only inside this frame, so after the block only DODPAR.MEM holds
        // their values.
        Variables::Frame frame;
        vars().declare_private("DODMOUSEBTN", 1004);
        vars().declare_private("DODTF", 8);
        vars().declare_private("DODGUSLOG", "0123456789abcdef0123");
        ASSERT_TRUE(mem::save("DODPAR.MEM", "DOD*"));
    }
    vars().release_all();
    // reset_startup makes the next DASTA a first call, which reads DODPAR.MEM.
    startup::reset_startup();
    startup::DASTA(Value());
    EXPECT_EQ(vars().get("DODMOUSEBTN").num_or(0), 1004);
    // A saved button of 1004 swaps the pairs: the reverse becomes 1002 and the double-click codes
    // become 1007 and 1006.
    EXPECT_EQ(vars().get("DODMOUSEBTNREV").num_or(0), 1002);
    EXPECT_EQ(vars().get("DODMOUSEDBL").num_or(0), 1007);
    EXPECT_EQ(vars().get("DODMOUSEDBLREV").num_or(0), 1006);
    EXPECT_EQ(vars().get("PRNTF").num_or(0), 8);
    // DODTF 8 arrives as PRNTF, but DODGUSLOG never becomes GUSLOG.
    EXPECT_NE(vars().get("GUSLOG").text_or(), "0123456789abcdef0123")
        << "the service key is not taken from the file";
    // Saving never writes the service key.
    vars().set("GUSLOG", Value("ffffffffffffffffffff"));
    // The saved file must contain neither GUSLOG's value nor a DODGUSLOG name.
    ASSERT_TRUE(startup::SAVEDODPAR());
    EXPECT_EQ(read_file(root_ / "DODPAR.MEM").find("ffffffffffffffffffff"), std::string::npos);
    EXPECT_EQ(read_file(root_ / "DODPAR.MEM").find("DODGUSLOG"), std::string::npos);
    // A broken file leaves the defaults.
    std::ofstream(root_ / "DODPAR.MEM", std::ios::binary | std::ios::trunc) << std::string(40, '\xff');
    // A file of 40 0xFF bytes cannot be read, so DASTA keeps PRNTF 5 and button 1002.
    vars().release_all();
    startup::reset_startup();
    startup::DASTA(Value());
    EXPECT_EQ(vars().get("PRNTF").num_or(0), 5);
    EXPECT_EQ(vars().get("DODMOUSEBTN").num_or(0), 1002);
}

TEST_F(Starter, EndOfWorkAsksAndKeepsTheEntryOnNo) {
    // Every question gets answer 2 unless otherwise is changed; the questions asked are collected
    // in texts.
    test::AlertCapture dialog({}, 2);
    const std::vector<std::string>& asked = dialog.texts;
    ASSERT_TRUE(startup::STARTER(Value(14), Value("L"), Value()));
    // Answer 2 refuses: KONIECPRACY returns false and the start entry stays.
    EXPECT_FALSE(startup::KONIECPRACY());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Koniec pracy modułu VeK ST ?");
    EXPECT_NE(start_register().find(own_key()), std::string::npos);
    // Answer 1 accepts, and the entry is removed.
    dialog.otherwise = 1;
    EXPECT_TRUE(startup::KONIECPRACY());
    EXPECT_EQ(start_register().find(own_key()), std::string::npos);
    // Registers open in their own windows are named instead.
    replace("CHECKMTEWID", [](Args) { return Value::make_array({"Kartoteka"}); });
    // When CHECKMTEWID returns open registers, KONIECPRACY returns false and lists them.
    EXPECT_FALSE(startup::KONIECPRACY());
    EXPECT_EQ(asked.back(), "Przed wyjściem z programu należy zamknąć nastepujące ewidencje:");
}

TEST_F(Starter, WindowGeometryRecordFallsBackWhenUnusable) {
    // The registry's own file, in the test's root.
    const char* previous = std::getenv("XDG_CONFIG_HOME");
    // The previous XDG_CONFIG_HOME is kept and put back at the end, so the registry file is sought
    // under the root only during this test.
    const std::optional<std::string> saved_home = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    const std::string key = "HKCU\\Software\\ZIVIZED\\WINDOWS\\VeK ST";
    auto a2s = [](std::vector<Value> items) {
        return call_by_name("A2S", Value::make_array(items)).text_or();
    };
    // A record is the text made by A2S from position, font name, size and two more numbers.
    const std::string good = a2s({10, 20, "Lucida", 16, 8, 400, 0});
    // The fallback record is position (0, 0), font "Terminal", size 43 by 24.
    const std::string fallback = a2s({0, 0, "Terminal", 43, 24, 400, 0});
    struct Case {
        std::string stored;
        bool record_back;
        std::string written;
    } cases[] = {
        {"", false, fallback},
        {good, true, good},
        {a2s({1920, 20, "Lucida", 16, 8, 400, 0}), true, a2s({0, 0, "Lucida", 43, 24, 400, 0})},
        {a2s({10, 20, 5, 16, 8, 400, 0}), true, fallback},
        {"zepsuty zapis", false, fallback},
        {"A9 N2 10", false, fallback},  // short: read as nothing
    };
    // GETWINPROPERTY returns an array only when the stored text decodes, including the 1920 case.
    // SETWINPROPERTY then writes the record: the good one unchanged, the one at 1920 moved to (0,
    // 0) and resized to 43 by 24 with its font kept, and every other case replaced by the
    // fallback.
    for (const auto& c : cases) {
        ASSERT_TRUE(os::reg::put(key, Value(c.stored)));
        Value record = call_by_name("GETWINPROPERTY");
        EXPECT_EQ(record.is_array(), c.record_back) << c.stored;
        ASSERT_TRUE(call_by_name("SETWINPROPERTY").logical_or(false));
        EXPECT_EQ(os::reg::get(key).text_or(), c.written) << c.stored;
    }
    if (saved_home) {
        ::setenv("XDG_CONFIG_HOME", saved_home->c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

// run feeds SETUPN a key script, records the screens to screens.txt and reports whether the dialog
// ran out of keys. Esc leaves without saving. PgDn accepts, which sets the variables and writes
// DODPAR.MEM.
TEST_F(Starter, AdditionalParametersDialogSavesOnAcceptOnly) {
    startup::DASTA(Value());
    auto run = [&](const std::string& keys) {
        auto script = std::make_unique<term::ScriptedBackend>();
        script->add_keys(keys);
        script->record_screens((root_ / "screens.txt").string());
        term::set_backend(std::move(script));
        bool ran_out = false;
        try {
            startup::SETUPN();
        } catch (const term::InputExhausted&) {
            ran_out = true;
        }
        // A fresh empty backend replaces the script so later code does not read leftover keys.
        term::set_backend(std::make_unique<term::ScriptedBackend>());
        return ran_out;
    };
    EXPECT_FALSE(run("\"3\"\nEsc\n"));
    EXPECT_EQ(vars().get("PRNBELL").num_or(0), 1);
    EXPECT_FALSE(fs::exists(root_ / "DODPAR.MEM"));
    const std::string shown = read_file(root_ / "screens.txt");
    EXPECT_NE(shown.find("Podaj parametry dodatkowe"), std::string::npos);
    // The pause's field with its unit after it.
    const size_t pause = shown.find("przerwy po b");
    ASSERT_NE(pause, std::string::npos);
    // The pause's row runs from "przerwy po b" to the line end and must show the " s." unit after
    // the field.
    const std::string pause_row = shown.substr(pause, shown.find('\n', pause) - pause);
    EXPECT_NE(pause_row.find(" s."), std::string::npos) << pause_row;
    EXPECT_FALSE(run("\"3\"\nPgDn\n"));
    EXPECT_EQ(vars().get("PRNBELL").num_or(0), 3);
    EXPECT_TRUE(fs::exists(root_ / "DODPAR.MEM"));

    // A write that fails is reported and the dialog stays with what was entered; nothing changes.
    const std::string saved = read_file(root_ / "DODPAR.MEM");
    // A directory in the file's place makes the save fail. screens.txt is removed first, so the
    // screens read afterwards come only from this run.
    fs::remove(root_ / "DODPAR.MEM");
    fs::create_directory(root_ / "DODPAR.MEM");
    fs::remove(root_ / "screens.txt");
    // "4" and PgDn trigger the failed write. Enter dismisses the error, the dialog comes back
    // showing 4, and Esc leaves. PRNBELL stays at 3.
    EXPECT_FALSE(run("\"4\"\nPgDn\nEnter\nEsc\n"));
    const std::string screens = read_file(root_ / "screens.txt");
    const size_t failure = screens.find(text::cp852_to_utf8("Błąd zapisu zbioru DODPAR.MEM"));
    ASSERT_NE(failure, std::string::npos);
    EXPECT_NE(screens.find(text::cp852_to_utf8("Ilość sygnałów po błędzie 4"), failure), std::string::npos)
        << "the dialog comes back with the value entered";
    EXPECT_EQ(vars().get("PRNBELL").num_or(0), 3);
    EXPECT_TRUE(fs::is_directory(root_ / "DODPAR.MEM"));
    fs::remove(root_ / "DODPAR.MEM");

    // Written beside and renamed: a disk that fills up during the write leaves the old file whole.
    std::ofstream(root_ / "DODPAR.MEM", std::ios::binary) << saved;
    // A 4000-character DODEXCDIR makes the file larger than the 1024-byte limit the child sets.
    vars().set("DODEXCDIR", Value(std::string(4000, 'x')));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // In the child, a write past RLIMIT_FSIZE raises SIGXFSZ. Ignoring the signal turns that into
    // a write error that SAVEDODPAR can report. The child exits with 0 only if SAVEDODPAR returned
    // false, and _exit skips the test framework's exit handlers.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::_exit(startup::SAVEDODPAR() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child reported the failure, and DODPAR.MEM still holds the earlier save byte for byte.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write is reported";
    EXPECT_EQ(read_file(root_ / "DODPAR.MEM"), saved);
}

}  // namespace
}  // namespace vk
