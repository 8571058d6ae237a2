// The module parameters: defaults and positions, the parameter file (read, write, merge under the lock, bad
// entries), the state slots, the toggles and the first-use dialog on the scripted terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>

#include "app_init.h"
#include "assets/calendar.h"
#include "assets/module_params.h"
#include "assets/param_dialogs.h"
#include "assets/validators.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/value/date.h"
#include "platform/vars/variables.h"
#include "screen/colors.h"
#include "screen/get_field.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "tables/data_sets.h"
#include "tables/install_tables.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "asset_tables.h"
#include "support/dialog_capture.h"
#include "support/fixed_clock.h"
#include "support/temp_root.h"
#include "support/unlimited_waits.h"
#include "test_files.h"
#include "support/key_script.h"

namespace vk::assets {
namespace {

namespace fs = std::filesystem;

using test::slurp;

std::string this_year() {
    return std::to_string(Date::today().year());
}

class ModuleParams : public ::testing::Test {
  protected:
    void SetUp() override {
        temp_.emplace("vk-params");
        root_ = temp_->path();
        fs::create_directories(root_ / "DANE" / "ST");
        reset_program_state();
        tables::SetDescriptor set;
        set.classes["ST_DAT"] = {"\\DANE\\ST\\", 1, "Środki trwałe", "ST_DAT"};
        tables::set_current_set(set);
        startup::USER_SYSTEM(14);
        startup::current_user().rights = std::string(25, '0');
        screen::roles() = screen::default_roles();
        screen::build_color_variables();
        STMEM(1, true);
    }
    void TearDown() override {
        term::set_backend(std::make_unique<term::ScriptedBackend>());
        tables::reset_data_sets();
        STMEM(1, true);
        temp_.reset();
    }

    fs::path file() const { return root_ / "DANE" / "ST" / "DeZIRMem.mem"; }
    void write_file(const std::vector<mem::Entry>& entries, const fs::path& path = {}) const {
        std::ofstream(path.empty() ? file() : path, std::ios::binary) << mem::encode(entries);
    }
    std::map<std::string, Value> stored(const fs::path& path = {}) const {
        return test::mem_variables(path.empty() ? file() : path);
    }

    // Runs fn on the scripted terminal with the keys; the screens at every wait for input (CP852).
    std::vector<std::string> with_keys(const std::string& keys, const std::function<void()>& fn) {
        return test::cp852_screens_of_keys(keys, fn);
    }

    static bool shown(const std::vector<std::string>& screens, const std::string& text) {
        for (const std::string& s : screens)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }

    // The column of "Przerwij" in the processing-parameters dialog, counted from the dialog's field origin
    // (the one-time write-off label stands at column 3).
    static int cancel_column(const std::string& screen) {
        const size_t label = screen.find("Termin umorzenia jednorazowego");
        const size_t cancel = screen.find("[Przerwij]");
        if (label == std::string::npos || cancel == std::string::npos) return -1;
        return static_cast<int>(cancel - screen.rfind('\n', cancel)) -
               static_cast<int>(label - screen.rfind('\n', label)) + 3;
    }

    // Runs fn in a child process (another workstation); its exit status.
    static int in_child(const std::function<bool()>& fn) {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(fn() ? 0 : 1);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The defaults count from today's year: a fixed day keeps a New Year's midnight during a case from moving it.
    const test::FixedClock clock_{Date::from_ymd(2026, 12, 15), 12 * 3600.0};
    std::optional<test::TempRoot> temp_;
    fs::path root_;
};

// A pipe between two processes: one waits for the other's word.
class Signal {
  public:
    Signal() {
        if (::pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    }
    ~Signal() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    void give() const { (void)!::write(fds_[1], "x", 1); }
    void wait() const {
        char c;
        (void)!::read(fds_[0], &c, 1);
    }

  private:
    int fds_[2];
};

TEST_F(ModuleParams, WithoutAFileEveryPositionHasItsNameAndDefault) {
    ASSERT_FALSE(parameter_file_exists());
    const struct {
        int n;
        const char* name;
        Value value;
    } cases[] = {{1, "ST_BO", false},
                 {2, "ST_ROK", Date::today().year()},
                 {3, "ST_RM", this_year() + "01"},
                 {4, "ST_POLE1", "Pole 1      "},
                 {5, "ST_POLE2", "Pole 2      "},
                 {6, "ST_CZODPIS", "M"},
                 {7, "ST_UMJ", "N"},
                 {8, "ST_SPLODPIS", "D"},
                 {9, "ST_AMDEGR", "O"},
                 {10, "ST_INWP", "OT01"},
                 {11, "ST_INWL", "LT01"},
                 {12, "ST_DEKRET", false},
                 {13, "ST_DEKRALG", ""},
                 {14, "ST_SYMBUM", "AMORTYZ.  "},
                 {15, "ST_KONTOR", std::string(13, ' ')},
                 {16, "ST_UBEZPK", "N"},
                 {17, "ST_UBEZPKI", 0},
                 {18, "ST_UBEZPS", "N"},
                 {19, "ST_UBEZPSI", 0},
                 {20, "ST_ALGEXP", "EKSPORT-FK"},
                 {21, "ST_MCFIN", "01"},
                 {22, "ST_FUND", false},
                 {23, "ST_DOKAMPL", true},
                 {24, "ST_DOKNUMR", false},
                 {25, "ST_INWO", 1},
                 {26, "ST_KSTO", 1},
                 {27, "ST_BOPOWT", false},
                 {28, "ST_AMVIEW", 1},
                 {29, "ST_BLANUL", false},
                 {30, "ST_WSGRUP", false},
                 {31, "ST_WDFILTR", " "},
                 {32, "ST_RNRINW", true}};
    const ModuleParameterSet fresh = INICST_MEM();
    for (const auto& c : cases) {
        EXPECT_STREQ(param_name(c.n), c.name);
        EXPECT_TRUE(exact_equal(fresh[c.n - 1], c.value)) << c.name;
        EXPECT_TRUE(exact_equal(STMEM(c.n), c.value)) << c.name;
    }
    EXPECT_TRUE(STMEM(0).is_nil());
    EXPECT_TRUE(STMEM(33).is_nil());
    // The calendar reads the period through the cache.
    EXPECT_EQ(current_period(), this_year() + "01");
}

TEST_F(ModuleParams, SavedValuesComeBackAndOtherStVariablesSurvive) {
    write_file({{"ST_EXTRA", Value("keep")}, {"DIRINST", Value("C:\\")}, {"ST_RM", Value("202001")}});
    ModuleParameterSet p = INICST_MEM();
    p[kStRm - 1] = Value("202405");
    p[kStMcfin - 1] = Value("07");
    p[kStFund - 1] = Value(true);
    p[kStKsto - 1] = Value(3);
    ASSERT_TRUE(ZAPST_MEM(p));
    // Saving reloads the cache.
    EXPECT_EQ(STMEM(kStRm).text(), "202405");
    EXPECT_EQ(BEGINFIN("202405"), "202307");

    const auto file = stored();
    EXPECT_EQ(file.size(), 33u) << "the 32 parameters and ST_EXTRA";
    EXPECT_EQ(file.at("ST_EXTRA").text(), "keep");
    EXPECT_FALSE(file.contains("DIRINST")) << "only ST_ variables are saved";
    EXPECT_EQ(file.at("ST_MCFIN").text(), "07");
    EXPECT_EQ(file.at("ST_KSTO").num(), 3);

    // Another workstation's save is seen after a reload.
    p[kStRm - 1] = Value("202406");
    write_file({{"ST_RM", Value("202406")}, {"ST_FUND", Value(true)}});
    EXPECT_EQ(STMEM(kStRm).text(), "202405") << "the cache until reloaded";
    EXPECT_EQ(STMEM(kStRm, true).text(), "202406");
    EXPECT_TRUE(STMEM(kStFund).logical());
}

// A name longer than ten characters is stored cut ("ST_SPLODPIS" as "ST_SPLODPI"): it is read back into its
// parameter and a save writes it once. A file saved while cut names were not matched holds it twice, the
// dialog's choice first.
TEST_F(ModuleParams, ANameStoredCutToTenCharactersIsItsParameter) {
    const std::vector<std::vector<mem::Entry>> files = {
        {{"ST_SPLODPI", Value("R")}},
        {{"ST_RM", Value("202403")}, {"ST_SPLODPI", Value("R")}, {"ST_SPLODPI", Value("D")}},
    };
    for (const auto& entries : files) {
        SCOPED_TRACE(entries.size());
        std::string bytes;  // entry by entry: the save of today writes names alike once
        for (const mem::Entry& e : entries) bytes += mem::encode({e}).substr(0, mem::encode({e}).size() - 1);
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes << '\x1A';
        EXPECT_EQ(STMEM(kStSplodpis, true).text(), "R");
        SETSTMEM(kStBo, Value(true));
        ASSERT_TRUE(WRITESTMEM());
        int stored_alike = 0;
        for (const mem::Entry& e : mem::decode(slurp(file())).entries) {
            EXPECT_NE(e.name, "ST_SPLODPIS");
            if (e.name == "ST_SPLODPI") {
                ++stored_alike;
                EXPECT_EQ(e.value.text(), "R");
            }
        }
        EXPECT_EQ(stored_alike, 1);
        EXPECT_EQ(STMEM(kStSplodpis, true).text(), "R");
        EXPECT_TRUE(STMEM(kStBo).logical());
    }
}

TEST_F(ModuleParams, TheFileIsFoundInAnyCaseAndKeepsItsName) {
    const fs::path upper = root_ / "DANE" / "ST" / "DEZIRMEM.MEM";
    write_file({{"st_rm", Value("202311")}}, upper);
    EXPECT_TRUE(parameter_file_exists());
    EXPECT_EQ(STMEM(kStRm, true).text(), "202311");
    SETSTMEM(kStBo, Value(true));
    ASSERT_TRUE(WRITESTMEM());
    EXPECT_FALSE(fs::exists(file()) && !fs::equivalent(file(), upper)) << "no second file";
    EXPECT_TRUE(stored(upper).at("ST_BO").logical());
    EXPECT_EQ(stored(upper).at("ST_RM").text(), "202311");
}

TEST_F(ModuleParams, MissingOrWronglyTypedValuesTakeTheirDefaultsAndTextsTheirWidths) {
    write_file({{"ST_ROK", Value(2023)},
                {"ST_MCFIN", Value("07")},
                {"ST_FUND", Value(1)},
                {"ST_KSTO", Value("3")},
                {"ST_DOKAMPL", Value(Date::from_ymd(2024, 1, 1))},
                {"ST_POLE1", Value("Numer seryjny urządzenia")},
                {"ST_POLE2", Value("Kolor")},
                {"ST_SYMBUM", Value("X")},
                {"ST_UMJ", Value("Q")}});
    const struct {
        int n;
        Value value;
    } cases[] = {{kStRm, "202307"},           // built from the stored year and first month
                 {kStFund, false},            // a number where a logical belongs
                 {kStKsto, 1},                // text where a number belongs
                 {kStDokampl, true},          // a date where a logical belongs
                 {kStPole1, "Numer seryjn"},  // cut to 12
                 {kStPole2, "Kolor       "},  // padded to 12
                 {kStSymbum, "X         "},   // padded to 10
                 {kStUmj, "Q"}};              // no range test
    for (const auto& c : cases) EXPECT_TRUE(exact_equal(STMEM(c.n, true), c.value)) << param_name(c.n);

    // A wrongly typed value read is written back as its default.
    ASSERT_TRUE(WRITESTMEM());
    EXPECT_TRUE(stored().at("ST_FUND").is_logical());
    EXPECT_EQ(stored().at("ST_KSTO").num(), 1);

    // A damaged file keeps what stands before the damage.
    std::string bytes = mem::encode({{"ST_RM", Value("202210")}, {"ST_BO", Value(true)}});
    bytes.resize(bytes.size() - 3);
    std::ofstream(file(), std::ios::binary) << bytes;
    EXPECT_EQ(STMEM(kStRm, true).text(), "202210");
    EXPECT_FALSE(STMEM(kStBo).logical());
}

TEST_F(ModuleParams, WritingKeepsWhatAnotherWorkstationChangedMeanwhile) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    // This workstation closes a period in its cache ...
    SETSTMEM(kStRm, Value("203012"));
    SETSTMEM(kStKsto, Value());  // NIL is ignored
    // ... while another approves the opening balance and switches funds on.
    ModuleParameterSet other = INICST_MEM();
    other[kStBo - 1] = Value(true);
    write_file({{"ST_BO", Value(true)}, {"ST_RM", Value(this_year() + "01")}, {"ST_FUND", Value(true)}});
    ASSERT_TRUE(WRITESTMEM());
    EXPECT_EQ(stored().at("ST_RM").text(), "203012");
    EXPECT_TRUE(stored().at("ST_BO").logical());
    EXPECT_TRUE(stored().at("ST_FUND").logical());
    EXPECT_EQ(STMEM(kStKsto).num(), 1);

    // A toggle sets the value the menu showed (the cache's), changed, and leaves the rest alone: another
    // workstation's switching off is not undone by a user who saw it on and meant off too.
    write_file({{"ST_RM", Value("203101")}, {"ST_RNRINW", Value(false)}});
    EXPECT_TRUE(STMEM(kStRnrinw).logical()) << "a stale cache";
    RNRINW(true);
    EXPECT_FALSE(stored().at("ST_RNRINW").logical());
    EXPECT_EQ(stored().at("ST_RM").text(), "203101");
    EXPECT_FALSE(STMEM(kStRnrinw).logical());
    EXPECT_EQ(STMEM(kStRm).text(), "203101");

    // Without the right a toggle changes nothing.
    const std::string before = slurp(file());
    for (auto toggle : {NUMDOK, RNRINW, OBSLFUND, OBSLPLANAM}) toggle(false);
    EXPECT_EQ(slurp(file()), before);
    NUMDOK(true);
    OBSLFUND(true);
    OBSLPLANAM(true);
    EXPECT_TRUE(STMEM(kStDoknumr).logical());
    EXPECT_TRUE(STMEM(kStFund).logical());
    EXPECT_FALSE(STMEM(kStDokampl).logical());
}

// Another station closes the year while this one works: reading the parameters again brings the title along.
TEST_F(ModuleParams, TheTitleFollowsThePeriodWheneverTheParametersAreReadAgain) {
    write_file({{"ST_RM", Value("2024BZ")}});
    STMEM(1, true);
    EXPECT_EQ(startup::GCFGNSSSS(), "[2024/BZ]");
    write_file({{"ST_RM", Value("202501")}});
    STMEM(1, true);
    EXPECT_EQ(startup::GCFGNSSSS(), "[2025/01]");
}

TEST_F(ModuleParams, TwoProcessesTogglingDifferentParametersBothKeepTheirChange) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    constexpr int kFlips = 41;  // odd: each ends flipped
    std::vector<pid_t> children;
    for (auto toggle : {RNRINW, OBSLFUND}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            test::wait_for_locks_without_limit();
            for (int i = 0; i < kFlips; ++i) toggle(true);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_FALSE(STMEM(kStRnrinw, true).logical());
    EXPECT_TRUE(STMEM(kStFund).logical());
}

TEST_F(ModuleParams, StateSlotsHoldWhatWasStored) {
    EXPECT_TRUE(CONTAINER(3).is_nil());
    EXPECT_EQ(CONTAINER(3, Value("BI")).text(), "BI");
    EXPECT_EQ(CONTAINER(3, Value()).text(), "BI") << "NIL is not stored";
    EXPECT_EQ(CONTAINER(3).text(), "BI");
    EXPECT_TRUE(CONTAINER(7, Value(1)).is_nil());
    EXPECT_EQ(call_by_name("CONTAINER", 2, 3).num(), 3);
    EXPECT_EQ(call_by_name("STMEM", 21).text(), "01");
}

// The first-use dialog: the fields in order are the start year, the first month, the period, the write-off
// frequency, the two drop-downs, the check box and the buttons; a filled field moves on by itself.
TEST_F(ModuleParams, FirstUseDialogChecksThePeriodAndWritesTheFile) {
    const std::string wrong_month = "Niepoprawny numer miesiąca.";
    const std::string too_early = "Rok początku przetwarzania nie może być";
    struct Case {
        const char* period_keys;  // typed into the period field after year 2021 and first month 04
        const char* message;      // shown on the way
    } cases[] = {{"Enter", too_early.c_str()},  // 202101, set by the year, is refused
                 {"\"202113\"", wrong_month.c_str()},
                 {"\"202100\"", wrong_month.c_str()},
                 {"\"202103\"", too_early.c_str()}};
    for (const Case& c : cases) {
        fs::remove(file());
        bool saved = false;
        // The message is put away with Enter, then 202104 is typed from the start of the field.
        const auto screens = with_keys(std::string("\"2021\"\nCtrl+Y\n\"4\"\nEnter\n") + c.period_keys +
                                           "\nEnter\nHome\n\"202104\"\nPgDn\n",
                                       [&] { saved = READPARAM(true); });
        EXPECT_TRUE(saved) << c.period_keys;
        EXPECT_TRUE(shown(screens, c.message)) << c.period_keys;
        // The year typed may be right and the month before the financial year's first: the message says so.
        if (c.message == too_early) {
            EXPECT_TRUE(shown(screens, "Pierwszy okres nie może poprzedzać pierwszego miesiąca") &&
                        shown(screens, "roku finansowego (najwcześniej 2021/04)."))
                << c.period_keys;
        }
        EXPECT_TRUE(shown(screens, "Parametry przetwarzania"));
        EXPECT_TRUE(shown(screens, "Początek pracy z systemem: 2021"));
        ASSERT_TRUE(fs::exists(file()));
        const auto values = stored();
        EXPECT_EQ(values.at("ST_ROK").num(), 2021);
        EXPECT_EQ(values.at("ST_MCFIN").text(), "04") << "padded with 0";
        EXPECT_EQ(values.at("ST_RM").text(), "202104");
        EXPECT_EQ(values.size(), 32u);
        EXPECT_EQ(STMEM(kStRm).text(), "202104") << "the cache is reloaded";
    }

    // Esc leaves no file; the defaults stand.
    fs::remove(file());
    bool saved = true;
    with_keys("\"2021\"\nEsc\n", [&] { saved = READPARAM(true); });
    EXPECT_FALSE(saved);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(STMEM(kStRok, true).num(), Date::today().year());
}

// A period typed after the start year, later than the year's start, is kept by the form's OK (which checks
// every field again), in a calendar year and in one from March.
TEST_F(ModuleParams, FirstUseKeepsAValidPeriodTypedAfterTheStartYear) {
    for (const char* first_month : {"1", "3"}) {
        fs::remove(file());
        bool saved = false;
        const auto screens = with_keys(std::string("\"2027\"\nCtrl+Y\n\"") + first_month +
                                           "\"\nEnter\nHome\n\"202802\"\nPgDn\n",
                                       [&] { saved = READPARAM(true); });
        EXPECT_TRUE(saved) << first_month;
        EXPECT_FALSE(shown(screens, "Rok początku przetwarzania nie może być")) << first_month;
        const auto values = stored();
        EXPECT_EQ(values.at("ST_ROK").num(), 2027) << first_month;
        EXPECT_EQ(values.at("ST_RM").text(), "202802") << first_month;
    }
}

TEST_F(ModuleParams, WithoutRightsLevelZeroADialogHasNoOkAndSavesNothing) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    const std::string before = slurp(file());
    startup::current_user().rights = std::string(25, '1');
    bool saved = true;
    // The check box is flipped, yet nothing can be saved.
    const auto screens = with_keys("Down\nDown\n\" \"\nPgDn\n", [&] { saved = READPARAM(false); });
    EXPECT_FALSE(saved);
    EXPECT_EQ(slurp(file()), before);
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(screens[0].find("[OK]"), std::string::npos);
    EXPECT_EQ(cancel_column(screens[0]), 28);

    // The administrator's OK saves the dialog's own values only.
    startup::current_user().rights = std::string(25, '0');
    write_file({{"ST_RM", Value("202212")}, {"ST_FUND", Value(true)}});
    // Another workstation closes a period while the dialog is open (F6 here).
    term::bind_key(-5, block_of([this](Args) {
        write_file({{"ST_RM", Value("202301")}, {"ST_FUND", Value(true)}});
        return Value();
    }));
    const auto admin = with_keys("Down\nDown\nF6\n\" \"\nPgDn\n", [&] { saved = READPARAM(false); });
    ASSERT_FALSE(admin.empty());
    EXPECT_NE(admin[0].find("[OK]"), std::string::npos);
    EXPECT_EQ(cancel_column(admin[0]), 32);
    EXPECT_TRUE(saved);
    EXPECT_TRUE(stored().at("ST_BLANUL").logical());
    EXPECT_EQ(stored().at("ST_RM").text(), "202301");
}

// The term of the one-time write-off and the rule of the instalments shape what the closes book and the plan
// forecasts: the term is fixed once any period is closed (a one-time card of the last closed period awaits its
// write-off, or has had it, under the term in force), the instalments once a period of the financial year is.
// Nothing is closed before the first opening balance.
TEST_F(ModuleParams, TheParametersTheClosesReadAreFixedOnceAPeriodIsClosed) {
    const std::string term = "Zamknięto okres przetwarzania;Zmiana terminu umorzenia jednorazowego niemożliwa";
    const std::string instalments =
        "Zamknięto okres bieżącego roku obrotowego;Zmiana sposobu liczenia odpisów niemożliwa";
    const struct {
        bool approved;
        int start;  // the year work with the module began
        const char *rm, *fin, *frequency;
        bool term_fixed, instalments_fixed;
    } cases[] = {
        {true, 2026, "202601", "01", "M", false, false},  // the first period of work
        {true, 2026, "202602", "01", "M", true, true},
        {true, 2026, "202603", "01", "K", false, false},  // the first quarter still open
        {true, 2026, "202604", "01", "K", true, true},
        {true, 2026, "202607", "07", "M", false, false},  // work begun with this year from July
        {true, 2025, "202607", "07", "M", true, false},   // a new year from July: the year before closed
        {true, 2026, "202612", "01", "R", false, false},  // the yearly period open
        {true, 2026, "2026BZ", "01", "R", true, true},    // the year's closing balance
        {false, 2026, "202605", "01", "M", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " " + c.rm + c.frequency);
        ModuleParameterSet p = INICST_MEM();
        p[kStBo - 1] = Value(c.approved);
        p[kStRok - 1] = Value::number(c.start, 0);
        p[kStRm - 1] = Value(c.rm);
        p[kStMcfin - 1] = Value(c.fin);
        p[kStCzodpis - 1] = Value(c.frequency);
        EXPECT_EQ(parameter_fixed(kStUmj, p), c.term_fixed ? term : "");
        EXPECT_EQ(parameter_fixed(kStSplodpis, p), c.instalments_fixed ? instalments : "");
        EXPECT_EQ(parameter_fixed(kStBlanul, p), "");
    }

    // In the dialog: a fixed one says why when opened and keeps its value; a free one changed has the kept plan
    // computed again once saved.
    int recomputed = 0;
    registry().add("ZMPARAMPA", [&recomputed](Args) {
        ++recomputed;
        return Value(true);
    });
    const std::vector<mem::Entry> closed = {{"ST_BO", Value(true)}, {"ST_ROK", Value::number(2026, 0)},
                                            {"ST_RM", Value("202602")}, {"ST_MCFIN", Value("01")}};
    write_file(closed);
    STMEM(1, true);
    bool saved = false;
    auto screens = with_keys("\" \"\nEnter\nPgDn\n", [&] { saved = READPARAM(false); });
    EXPECT_TRUE(shown(screens, "Zmiana terminu umorzenia jednorazowego niemożliwa"));
    EXPECT_EQ(STMEM(kStUmj, true).text(), "N");
    EXPECT_EQ(recomputed, 0);

    // Opened in the first period, the first period closed on another station (F6 here) before the save: refused
    // with the reason, nothing written.
    write_file({{"ST_BO", Value(true)}, {"ST_ROK", Value::number(2026, 0)}, {"ST_RM", Value("202601")},
                {"ST_MCFIN", Value("01")}});
    STMEM(1, true);
    term::bind_key(-5, block_of([this, &closed](Args) {
        write_file(closed);
        return Value();
    }));
    screens = with_keys("\" \"\nUp\nEnter\nF6\nPgDn\nEnter\n", [&] { saved = READPARAM(false); });
    term::bind_key(-5, Value());
    EXPECT_FALSE(saved);
    EXPECT_TRUE(shown(screens, "Zmiana terminu umorzenia jednorazowego niemożliwa"));
    EXPECT_EQ(STMEM(kStUmj, true).text(), "N");
    EXPECT_EQ(recomputed, 0);

    // Nothing closed: saved, and the plan computed again.
    write_file({{"ST_BO", Value(true)}, {"ST_ROK", Value::number(2026, 0)}, {"ST_RM", Value("202601")},
                {"ST_MCFIN", Value("01")}});
    STMEM(1, true);
    screens = with_keys("\" \"\nUp\nEnter\nPgDn\n", [&] { saved = READPARAM(false); });
    EXPECT_TRUE(saved);
    EXPECT_EQ(STMEM(kStUmj, true).text(), "B");
    EXPECT_EQ(recomputed, 1);
    registry().remove("ZMPARAMPA");
}

TEST_F(ModuleParams, DialogFieldsRefuseBadValuesWithTheirMessages) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    // The first spare-field name emptied is refused; typed again it gets its first letter upper-cased.
    auto screens = with_keys("Down\nCtrl+Y\nEnter\nEnter\n\"numer\"\nEnter\nPgDn\n", [] { READEWID(); });
    EXPECT_TRUE(shown(screens, "Pole musi być wypełnione!"));
    EXPECT_EQ(stored().at("ST_POLE1").text(), "Numer       ");

    // Switching a reminder to days lets its count be entered; "N" sets it back to 0.
    screens = with_keys("\" \"\nUp\nEnter\nDown\n\"15\"\nPgDn\n", [] { READUBEZP(); });
    EXPECT_EQ(stored().at("ST_UBEZPK").text(), "D");
    EXPECT_EQ(stored().at("ST_UBEZPKI").num(), 15);
    // A letter moves the drop-down's highlight to the next label beginning with it; Enter chooses.
    screens = with_keys("\" \"\n\"N\"\nEnter\nPgDn\n", [] { READUBEZP(); });
    EXPECT_EQ(stored().at("ST_UBEZPK").text(), "N");
    EXPECT_EQ(stored().at("ST_UBEZPKI").num(), 0);

    // The extra report filter stores the field name of the label chosen.
    screens = with_keys("Down\n\" \"\n\"K\"\nEnter\nPgDn\n", [] { READWYDRUKI(); });
    EXPECT_TRUE(shown(screens, "Dodatkowy filtr we wszystkich zakresach: [KONTO SUBSYNTETYCZNE  ]v"));
    EXPECT_EQ(stored().at("ST_WDFILTR").text(), "KONTO");
}

// Quarterly write-offs are refused with a financial year beginning in February: a quarter would span two years.
TEST_F(ModuleParams, QuarterlyWriteOffsNeedAYearBeginningAtAQuarter) {
    fs::remove(file());
    bool saved = false;
    // Year 2021, first month 02, period 202102; the frequency's list: "Kwartalnie" refused, then saved.
    const auto screens = with_keys("\"2021\"\nCtrl+Y\n\"2\"\nEnter\nHome\n\"202102\"\nTab\nDown\nDown\nEnter\nEnter\nPgDn\n",
                                   [&] { saved = READPARAM(true); });
    EXPECT_TRUE(saved);
    EXPECT_TRUE(shown(screens, "Odpisy kwartalne wymagają roku finansowego"));
    EXPECT_EQ(stored().at("ST_MCFIN").text(), "02");
    EXPECT_EQ(stored().at("ST_CZODPIS").text(), "M");
}

TEST_F(ModuleParams, DocumentTypeFieldsOfferThePickListOfTypes) {
    ASSERT_TRUE(tables::create_table_files(99));
    ASSERT_TRUE(tables::KORAOPEN(99));
    const struct {
        const char *type, *kind, *klass, *name;
    } types[] = {{"OT", "01", "PR", "Przyjęcie"},
                 {"LT", "02", "RO", "Likwidacja częściowa"},
                 {"LT", "01", "RO", "Likwidacja"}};
    for (const auto& t : types) {
        ASSERT_TRUE(dbf::append());
        dbf::put("TYPDOK", Value(t.type));
        dbf::put("RODZAJ", Value(t.kind));
        dbf::put("KLASA", Value(t.klass));
        dbf::put("NAZWA", Value(t.name));
    }
    dbf::commit();
    tables::KORACLOSE(99);
    // Tab on the surplus document opens the list on its current type (OT01, last in key order); Up picks
    // LT02.
    const auto screens = with_keys("Tab\nUp\nEnter\nPgDn\n", [] { READINWENT(); });
    EXPECT_TRUE(shown(screens, "Podpowiedź typów dokumentów"));
    EXPECT_TRUE(shown(screens, "LT 02 RO Likwidacja częściowa"));
    EXPECT_EQ(stored().at("ST_INWP").text(), "LT02");
    EXPECT_EQ(stored().at("ST_INWL").text(), "LT01");
    EXPECT_FALSE(dbf::used(99)) << "the dialog closes the table it opened";
}

TEST_F(ModuleParams, ADamagedFileIsNeverWrittenOverAndKeepsWhatStandsBeforeTheDamage) {
    std::string cut =
        mem::encode({{"ST_RM", Value("202210")}, {"ST_BO", Value(true)}, {"ST_INWP", Value("PZ02")}});
    cut.resize(cut.size() - 4);  // inside the last entry
    std::string cut_header = cut;
    cut_header.resize(32 + 7 + 32 + 1 + 10);  // inside the header of the last entry
    std::string wrong_type = mem::encode({{"ST_RM", Value("202210")}, {"ST_BO", Value(true)}});
    wrong_type[32 + 7 + 11] = 'X';  // the type byte of the second entry
    const std::pair<const char*, std::function<void()>> saves[] = {
        {"", [] { ZAPST_MEM(INICST_MEM()); }},
        {"",
         [] {
             SETSTMEM(kStKsto, Value(3));
             WRITESTMEM();
         }},
        {"", [] { OBSLFUND(true); }},
        {"PgDn\n", [] { READEWID(); }},
    };
    for (const std::string& bytes : {cut, cut_header, wrong_type}) {
        std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(STMEM(kStRm, true).text(), "202210") << "what stands before the damage is read";
        for (const auto& [keys, save] : saves) {
            // Each is asked about; "Powtórz" (Enter) asks again, Esc gives up.
            const auto screens = with_keys(std::string(keys) + "Enter\nEsc\n", save);
            EXPECT_TRUE(shown(screens, "Błąd odczytu zbioru \\DANE\\ST\\DeZIRMem.mem"));
            EXPECT_TRUE(shown(screens, "Zbiór jest uszkodzony."));
            EXPECT_EQ(slurp(file()), bytes) << "never written over";
        }
    }
}

TEST_F(ModuleParams, AFileOrLockFileThatMayNotBeWrittenStopsTheSave) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    // A replace keeps the file's mode.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SETSTMEM(kStKsto, Value(2));
    ASSERT_TRUE(WRITESTMEM());
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // A read-only file is not replaced, even for the superuser; the failure is asked about.
    fs::permissions(file(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = slurp(file());
    bool saved = true;
    auto screens = with_keys("Esc\n", [&] { saved = ZAPST_MEM(INICST_MEM()); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(shown(screens, "(DOS 5)"));
    EXPECT_EQ(slurp(file()), before);
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);

    // No lock, no save.
    fs::remove(root_ / "DANE" / "ST" / "DeZIRMem.lck");
    fs::create_directory(root_ / "DANE" / "ST" / "DeZIRMem.lck");
    screens = with_keys("Enter\nEsc\n", [&] { saved = ZAPST_MEM(INICST_MEM()); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(shown(screens, "Brak dostępu do zbioru \\DANE\\ST\\DeZIRMem.lck"));
    EXPECT_EQ(slurp(file()), before);
}

// Another station changing parameters one after another frees the lock only for a moment between changes; the
// wait, pausing between its tries as on the terminal, still gets in before it runs out.
TEST_F(ModuleParams, TheLockIsCaughtBetweenAnotherStationsChanges) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    vars().declare_public("PRNTF", Value(1));
    // Another station changing parameters one after another: it holds the lock for a change, lets it go between
    // two changes only after this station's first look of a try has found it held, and asks for it again for its
    // next change as soon as this station is inside its own.
    Signal locked, let_go, freed, next_change;
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open((root_ / "DANE" / "ST" / "DeZIRMem.lck").c_str(), O_RDWR | O_CREAT, 0666);
        struct flock lock {};
        lock.l_len = 1;
        lock.l_type = F_WRLCK;
        if (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) ::_exit(1);
        locked.give();
        let_go.wait();
        lock.l_type = F_UNLCK;
        ::fcntl(fd, F_OFD_SETLK, &lock);
        freed.give();
        next_change.wait();
        lock.l_type = F_WRLCK;
        if (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) ::_exit(1);
        // Its next change comes after the other station's whole change.
        ::_exit(stored_parameter(kStKsto).num_or(0) == 7 ? 0 : 2);
    }
    locked.wait();
    bool let_go_given = false, next_change_given = false;
    set_parameter_lock_look_hook([&](int look) {
        if (look != 1 || let_go_given) return;
        let_go_given = true;
        let_go.give();
        freed.wait();
    });
    test::QuietRetry retry(false);
    bool saved = false;
    // Were the wait to run out, the question would be answered "Rezygnacja".
    with_keys("Right\nEnter\n", [&] { saved = update_parameters([&](ModuleParameterSet& p) {
        p[kStKsto - 1] = Value(7);
        next_change.give();
        next_change_given = true;
        return true;
    }); });
    set_parameter_lock_look_hook({});
    if (!let_go_given) let_go.give();
    if (!next_change_given) next_change.give();
    EXPECT_TRUE(saved) << "caught by a later look of the try that first found the lock held";
    EXPECT_EQ(STMEM(kStKsto, true).num_or(0), 7);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other station's next change came after";
}

TEST_F(ModuleParams, TheLockIsWaitedForWithTheTimedRetryAndItsMessage) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    vars().declare_public("PRNTF", Value(1));
    const std::string before = slurp(file());
    // Another process holds the parameter lock until told to let go.
    Signal locked, release;
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open((root_ / "DANE" / "ST" / "DeZIRMem.lck").c_str(), O_RDWR | O_CREAT, 0666);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_len = 1;
        const bool ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
        locked.give();
        release.wait();
        ::_exit(ok ? 0 : 1);
    }
    locked.wait();
    test::QuietRetry retry(false);
    bool saved = true;
    // The expired wait offers to try again: "Rezygnacja".
    const auto screens = with_keys("Right\nEnter\n", [&] { saved = ZAPST_MEM(INICST_MEM()); });
    EXPECT_FALSE(saved);
    EXPECT_TRUE(shown(screens, "Zbiór chwilowo niedostępny"));
    ASSERT_FALSE(retry.messages.empty());
    EXPECT_TRUE(retry.messages[0].starts_with("Proszę czekać na dostęp do zbioru (1.0 s."));
    EXPECT_EQ(slurp(file()), before);
    release.give();
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SETSTMEM(kStKsto, Value(4));
    EXPECT_TRUE(WRITESTMEM()) << "once the lock is free";
}

TEST_F(ModuleParams, AStationAskingAboutAFailedSaveHoldsNobodyElse) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    Signal asking, done;
    const pid_t station = ::fork();
    ASSERT_GE(station, 0);
    if (station == 0) {
        // Its disk fills up: the write fails and the question waits for the user.
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{256, 256};
        ::setrlimit(RLIMIT_FSIZE, &small);
        test::AlertCapture dialog({}, 2);  // "Zaniechaj"
        dialog.on_call = [&](Args) {
            asking.give();
            done.wait();
        };
        const bool saved = ZAPST_MEM(INICST_MEM());
        ::_exit(!saved && !dialog.texts.empty() ? 0 : 1);
    }
    asking.wait();
    // Meanwhile this station saves at once (a hang here ends the test).
    ::alarm(60);
    OBSLFUND(true);
    ::alarm(0);
    EXPECT_TRUE(stored().at("ST_FUND").logical());
    done.give();
    int status = 0;
    ASSERT_EQ(::waitpid(station, &status, 0), station);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(stored().at("ST_FUND").logical()) << "the other station gave up";
}

TEST_F(ModuleParams, TwoStationsTogglingTheSameParameterAgreeOnWhatTheySaw) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    ASSERT_TRUE(STMEM(kStRnrinw, true).logical()) << "both stations show [X]";
    // A turns it off ...
    EXPECT_EQ(in_child([] {
                  RNRINW(true);
                  return !STMEM(kStRnrinw).logical();
              }),
              0);
    // ... and B, still showing [X], turns it off too.
    EXPECT_TRUE(STMEM(kStRnrinw).logical());
    RNRINW(true);
    EXPECT_FALSE(stored().at("ST_RNRINW").logical());
    EXPECT_FALSE(STMEM(kStRnrinw).logical());
}

TEST_F(ModuleParams, ADialogWritesOnlyWhatItsUserChangedAndAsksBeforeOverwriting) {
    ASSERT_TRUE(ZAPST_MEM(INICST_MEM()));
    // While the card-register dialog is open (F6 here), another station saves its own dialog.
    auto other_station = [this](std::function<void(ModuleParameterSet&)> change) {
        term::bind_key(-5, block_of([this, change](Args) {
            EXPECT_EQ(in_child([&] {
                          return update_parameters([&](ModuleParameterSet& p) {
                              change(p);
                              return true;
                          });
                      }),
                      0);
            return Value();
        }));
    };
    other_station([](ModuleParameterSet& p) {
        p[kStKsto - 1] = Value(3);
        p[kStPole2 - 1] = Value("Kolor       ");
    });
    // OK with nothing changed here keeps the other station's values.
    with_keys("F6\nPgDn\n", [] { EXPECT_TRUE(READEWID()); });
    EXPECT_EQ(stored().at("ST_KSTO").num(), 3);
    EXPECT_EQ(stored().at("ST_POLE2").text(), "Kolor       ");

    // A field changed here that the other station changed too is asked about: "Pozostaw" keeps theirs ...
    other_station([](ModuleParameterSet& p) { p[kStPole1 - 1] = Value("Seria       "); });
    auto screens = with_keys("Down\nCtrl+Y\n\"numer\"\nEnter\nF6\nPgDn\nRight\nEnter\n", [] { READEWID(); });
    EXPECT_TRUE(shown(screens, "Parametr: Nazwa pola rezerwowego nr 1"));
    EXPECT_TRUE(shown(screens, "został w międzyczasie zmieniony na innym stanowisku."));
    EXPECT_EQ(stored().at("ST_POLE1").text(), "Seria       ");
    // ... "Zastąp" writes this one's, and the other station's other change stays.
    other_station([](ModuleParameterSet& p) {
        p[kStPole1 - 1] = Value("Partia      ");
        p[kStAmview - 1] = Value(2);
    });
    screens = with_keys("Down\nCtrl+Y\n\"numer\"\nEnter\nF6\nPgDn\nEnter\n", [] { READEWID(); });
    EXPECT_TRUE(shown(screens, "Parametr: Nazwa pola rezerwowego nr 1"));
    EXPECT_EQ(stored().at("ST_POLE1").text(), "Numer       ");
    EXPECT_EQ(stored().at("ST_AMVIEW").num(), 2);
    EXPECT_EQ(stored().at("ST_KSTO").num(), 3);
    term::clear_bindings();
}

}  // namespace
}  // namespace vk::assets
