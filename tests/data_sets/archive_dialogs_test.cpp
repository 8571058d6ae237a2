// Archiving the fixed-asset group of the current set onto a drive and restoring it, with the dialogs answered:
// the group comes back as archived, across parts and packed; a restore broken off by a kill, a write error or a
// missing part leaves the group as it was; names in a crafted catalogue reach nothing; only the administrator
// or the module's highest rights restore; bad catalogues and drives give their messages.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <deque>
#include <map>
#include <sstream>

#include "assets/asset_tables.h"
#include "data_sets/archive_dialogs.h"
#include "data_sets/internal/archive_parts.h"
#include "platform/dbf/dbf.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/term/alert_stand_in.h"
#include "platform/term/term.h"
#include "printing/print_files.h"
#include "screen/get_field.h"
#include "startup/users.h"
#include "support/child_process.h"
#include "tables/archive.h"
#include "tables/data_sets.h"
#include "tables/install_tables.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk {
namespace {

namespace fs = std::filesystem;
using tables::ArchiveControl;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The files of a directory with their bytes; index files left out (a restore erases them, the next open builds
// them again).
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() != ".NTX") files[e.path().filename().string()] = slurp(e.path());
    return files;
}

// Presses "OK" of a form in the dialog.
void press_ok(Args args) {
    if (args.size() < 2 || !args[1].is_array()) return;
    for (const Value& item : *args[1].array()) {
        if (!item.is_object()) continue;
        auto* field = dynamic_cast<screen::BGet*>(item.object().get());
        if (field && field->slot(screen::cargo::kButton).num_or(-1) == screen::kButtonOk)
            screen::call_block(field->slot(screen::cargo::kAction));
    }
}

class ArchiveDialogs : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        // A form answered here counts as left with Esc when the last key pressed was one.
        term::set_last_key(0);
        root = os::root();
        fs::create_directories(root / "DYSK");
        std::ofstream(root / "DRIVES.INI") << "A=" << (root / "DYSK").string() << "\n";
        os::set_root(root);
        tables::SetDescriptor set;
        set.set = 2;
        set.set_name = "Firma";
        set.branch = 1;
        set.branch_name = "Centrala";
        set.classes["ST_DAT"] = tables::ClassEntry{"\\DANE\\ST\\", 1, "Środki trwałe - test", "ST_DAT"};
        tables::set_current_set(set);
        startup::USER_SYSTEM(14);
        const auto record = tables::KORASETFILES("ST_DAT");
        for (const tables::DataClassFile& f : record->files) {
            const int* n = std::get_if<int>(&f.table);
            if (n && *n != 107) {
                ASSERT_TRUE(tables::create_table_files(*n)) << *n;
            }
        }
        ASSERT_TRUE(dbf::create("\\DANE\\ST\\PACZFK.DBF", {{"TRESC", 'C', 30, 0}}));
        // The administrator, allowed every branch and set at the highest level.
        user(" 0", std::string(25, '0'), kEvery, kEvery);
        std::ofstream(data() / "DeZIRMem.MEM", std::ios::binary) << std::string(700, 'M') << "parametry";
        std::ofstream(data() / "PLAM2026.DBF", std::ios::binary) << std::string(9000, '\0') << "plan";
        open(103);
        for (int i = 1; i <= 150; ++i)
            add(103, {{"NRINW", Value(std::to_string(i))}, {"NAZWA", Value("ŚRODEK NUMER " + std::to_string(i))}});
        dbf::close_all();
        before = snapshot(data());
        on_alert = [this](Args args) {
            const std::string text = args.empty() ? std::string() : args[0].text_or();
            texts.push_back(text);
            press_ok(args);
            answers.push_front(answer(text));
        };
    }
    void TearDown() override {
        os::set_io_fault({});
        AssetTables::TearDown();
    }
    fs::path data() const { return root / "DANE" / "ST"; }
    // A user of the users table (branches and sets as selection texts), made the current one.
    void user(const char* number, const std::string& rights, const std::string& groups,
              const std::string& sets) {
        if (!dbf::used(3)) open(3);
        add(3, {{"NR_UZYTK", Value(number)},
                {"UPR", Value(rights)},
                {"GROUPS", Value(groups)},
                {"SETS", Value(sets)},
                {"AKTYWNY", Value(true)}});
        dbf::close(3);
        startup::current_user().number = number;
        startup::current_user().rights = rights;
    }
    static inline const std::string kEvery = "\x01\xF6\x02";
    fs::path part(int n) const { return root / "DYSK" / ("TEST." + std::string(n < 10 ? "00" : "0") + std::to_string(n)); }

    // The answer to a message or question, by its text: the policy's answers in turn (the last one stays), else
    // the first button.
    int answer(const std::string& text) {
        for (auto& [start, given] : policy) {
            if (text.find(start) == std::string::npos || given.empty()) continue;
            const int n = given.front();
            if (given.size() > 1) given.pop_front();
            return n;
        }
        if (text.find("Archiwacja zakończona poprawnie!") != std::string::npos ||
            text.find("Odtwarzanie poprawne!") != std::string::npos ||
            text.find("Odtwarzanie wykonane częściowo!") != std::string::npos)
            return 2;  // "Koniec"
        return 1;
    }
    bool shown(const std::string& start) const {
        for (const std::string& t : texts)
            if (t.find(start) != std::string::npos) return true;
        return false;
    }

    bool archive(int method, int64_t part_size, const std::vector<std::string>& types = {"ST_DAT"}) {
        ArchiveControl c = tables::ARCCONTROL("TEST", "Kopia testowa", "A");
        c.method = method;
        c.part_size = part_size;
        Value catalogue;
        return data_sets::ARCHMODULE(catalogue, types) && data_sets::ARCHIVE(catalogue, c);
    }
    bool restore(const std::vector<std::string>& types = {"ST_DAT"}, Value* catalogue = nullptr) {
        return data_sets::MODULERESTORE(types, catalogue);
    }
    // The restore report of the catalogue shown on the screen and paged through to its end: its lines, each once.
    std::vector<std::string> restore_report(const Value& catalogue) {
        const auto answering = on_alert;
        std::deque<int> destination = {1, 0};  // "Ekran"
        on_alert = [&](Args args) {
            press_ok(args);
            const bool destinations = args.size() > 1 && args[1].is_array() && args[1].size() > 0 &&
                                      args[1].at(1).text_or() == "Ekran";
            answers.push_front(destinations && !destination.empty() ? destination.front() : 0);
            if (destinations && !destination.empty()) destination.pop_front();
        };
        const ArchiveControl control = tables::ARCCONTROL("TEST", "Kopia testowa", "A");
        const std::vector<std::string> screens = with_keys("PgDn\nPgDn\nPgDn\nPgDn\nPgDn\nEsc\n",
                                                           [&] { data_sets::RESTREPORT(catalogue, control); });
        on_alert = answering;
        term::set_last_key(0);
        // A page holds screen rows 5 to 22 and begins with the last line of the page before.
        std::vector<std::string> lines, last_page;
        for (const std::string& screen : screens) {
            std::vector<std::string> rows;
            std::istringstream in(screen);
            for (std::string row; std::getline(in, row);) rows.push_back(row);
            if (rows.size() < 23) continue;
            std::vector<std::string> page;
            for (size_t r = 5; r <= 22; ++r) {
                std::string line = rows[r].substr(0, 79);
                line.erase(line.find_last_not_of(' ') + 1);
                page.push_back(line.substr(std::min<size_t>(2, line.size())));
            }
            if (page == last_page) continue;
            const bool goes_on = !lines.empty() && page.front() == lines.back();
            lines.insert(lines.end(), page.begin() + (goes_on ? 1 : 0), page.end());
            last_page = page;
        }
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    // The line two below a group's heading in the restore report: why it was left, else the column heads.
    static std::string said_of(const std::vector<std::string>& report, const std::string& group) {
        for (size_t i = 0; i + 2 < report.size(); ++i)
            if (report[i].rfind("Grupa: " + group + ",", 0) == 0) return report[i + 2];
        return "(no group " + group + ")";
    }
    // The closing message of the restore.
    std::string closing() const {
        for (const std::string& t : texts)
            if (t.rfind("Odtwarzanie wykonane", 0) == 0 || t.rfind("Odtwarzanie poprawne", 0) == 0) return t;
        return {};
    }
    // Some card names changed after the archive.
    void change_cards() {
        open(103);
        dbf::go_top();
        ASSERT_TRUE(dbf::rlock());
        dbf::put("NAZWA", Value("ZMIENIONA"));
        dbf::commit();
        dbf::unlock();
        add(103, {{"NRINW", Value("999")}, {"NAZWA", Value("NOWA")}});
        dbf::close_all();
    }

    fs::path root;
    std::map<std::string, std::string> before;
    std::vector<std::pair<std::string, std::deque<int>>> policy;
    std::vector<std::string> texts;
};

TEST_F(ArchiveDialogs, TheGroupComesBackAsArchived) {
    struct Case {
        int method;
        int64_t part_size;
        int parts_at_least;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 1}, {2, 5000, 3}, {0, 9000, 5}}) {
        SCOPED_TRACE(std::to_string(c.method) + " " + std::to_string(c.part_size));
        texts.clear();
        ASSERT_TRUE(archive(c.method, c.part_size));
        EXPECT_TRUE(shown("Archiwacja zakończona poprawnie!"));
        EXPECT_TRUE(fs::exists(part(c.parts_at_least)));
        const std::string catalogue = slurp(part(0));
        EXPECT_EQ(catalogue.substr(0, 4), "A10 ");
        change_cards();
        EXPECT_NE(snapshot(data()), before);
        ASSERT_TRUE(restore());
        EXPECT_TRUE(shown("Odtworzyć bieżący zestaw danych?"));
        EXPECT_TRUE(shown("Odtwarzanie poprawne!"));
        EXPECT_EQ(snapshot(data()), before);
        // The tables open again, their indexes rebuilt.
        ASSERT_TRUE(tables::KORAOPEN(103, {}, "P"));
        EXPECT_EQ(dbf::lastrec(), 150u);
        EXPECT_TRUE(fs::exists(data() / "KST.NTX"));
        dbf::close_all();
        for (const auto& e : fs::directory_iterator(root / "DYSK")) fs::remove(e.path());
    }
}

TEST_F(ArchiveDialogs, ABrokenRestoreLeavesTheGroupAsItWas) {
    ASSERT_TRUE(archive(2, 5000));
    change_cards();
    const auto changed = snapshot(data());

    // Killed at the question for a part while files are staged.
    fs::remove(part(3));
    const pid_t child = test::fork_child();
    if (child == 0) {
        on_alert = [](Args args) {
            if (!args.empty() && args[0].text_or().find("ODTWARZANIE faza") != std::string::npos)
                test::kill_child();
        };
        restore();
        test::end_child();
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    EXPECT_NE(snapshot(data()), changed);  // staged files and the swap list
    ASSERT_TRUE(tables::KORAOPEN(103, {}, "P"));
    dbf::close_all();
    auto now = snapshot(data());
    now.erase("PATHLOCK.$$$");
    EXPECT_EQ(now, changed);

    // The part asked for and the restore stopped there.
    texts.clear();
    policy = {{"ODTWARZANIE faza", {3}}, {"Przerwać odtwarzanie?", {1}}};
    EXPECT_FALSE(restore());
    EXPECT_TRUE(shown("UWAGA - brak zbioru zbiór: A:\\TEST.003 w napędzie: A"));
    EXPECT_TRUE(shown("Odtwarzanie wykonane częściowo!"));
    EXPECT_EQ(snapshot(data()), changed);

    // A write error, the disk full.
    ASSERT_TRUE(archive(0, 0));
    texts.clear();
    policy = {{"Błąd zapisu zbioru", {2}}};
    int writes = 0;
    os::set_io_fault([&](os::IoStep step) { return step == os::IoStep::FileWrite && ++writes == 4 ? ENOSPC : 0; });
    EXPECT_FALSE(restore());
    EXPECT_TRUE(shown("Błąd zapisu zbioru: \\DANE\\ST\\"));
    EXPECT_EQ(snapshot(data()), changed);
}

TEST_F(ArchiveDialogs, CraftedNamesReachNothingOutsideTheGroup) {
    ASSERT_TRUE(archive(0, 0));
    Value catalogue;
    ASSERT_EQ(tables::read_catalogue("A:\\TEST.000", catalogue), 0);
    const Value& files = catalogue.at(tables::cat::kGroups).at(1).at(tables::cat::kGFiles);
    const std::vector<std::string> crafted = {"..\\..\\TQ\\INSTAL\\UZYTK.DBF", "C:X", "OBCY.DBF", "/tmp/X"};
    for (size_t i = 0; i < crafted.size(); ++i) files.at(i + 1).at(tables::cat::kFName) = Value(crafted[i]);
    ASSERT_EQ(tables::write_catalogue("A:\\TEST.000", catalogue), 0);
    change_cards();
    const auto changed = snapshot(data());
    const auto installation = snapshot(root / "TQ" / "INSTAL");

    policy = {{"Archiwum niepełne!", {1, 2}}};  // "Pokaż braki", then "Odtwarzaj"
    ASSERT_TRUE(restore());
    EXPECT_TRUE(shown("Zbiory nie zaarchiwowane:;\\DANE\\ST\\..\\..\\TQ\\INSTAL\\UZYTK.DBF;\\DANE\\ST\\C:X;"));
    EXPECT_EQ(snapshot(root / "TQ" / "INSTAL"), installation);
    EXPECT_FALSE(fs::exists(data() / "OBCY.DBF"));
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_NE(e.path().filename().string(), "X") << e.path();
    // The files not crafted came back; the crafted ones kept what they had.
    const auto now = snapshot(data());
    EXPECT_EQ(now.at("KST.DBF"), before.at("KST.DBF"));
    EXPECT_EQ(now.size(), changed.size());
}

TEST_F(ArchiveDialogs, OnlyTheAdministratorOrTheModulesHighestRightsRestore) {
    ASSERT_TRUE(archive(0, 0));
    user(" 5", std::string(25, '1'), kEvery, kEvery);
    texts.clear();
    EXPECT_FALSE(restore());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0],
              "Brak uprawnień do wykonania funkcji;Odtwarzanie zastępuje wszystkie dane zestawu danymi z archiwum.;"
              "Wymagany poziom uprawnień: 0 (poziom użytkownika: 1).;"
              "Może ją wykonać administrator lub użytkownik z poziomem uprawnień 0.");
    startup::current_user().rights = std::string(13, '1') + "0" + std::string(11, '1');
    texts.clear();
    EXPECT_TRUE(restore());
}

// A user limited to one branch and set is offered no archived set of another branch or set, so none of their
// data comes into his set; allowed both, he may take it.
TEST_F(ArchiveDialogs, AnotherBranchsOrSetsArchiveIsNeitherOfferedNorRestored) {
    ASSERT_TRUE(archive(0, 0));  // branch 1 "Centrala", set 2 "Firma"
    tables::SetDescriptor own = tables::current_set();
    own.branch = 2;
    own.branch_name = "Filia";
    own.set = 3;
    own.set_name = "Sklep";
    tables::set_current_set(own);
    change_cards();
    const auto changed = snapshot(data());
    struct Case {
        const char* what;
        const char* number;
        std::string groups, sets;
        bool offered;
    };
    const std::vector<Case> cases = {
        {"his own branch and set only", " 7", "2", "3", false},
        {"the archive's branch, not its set", " 8", "1 2", "3", false},
        {"the archive's set, not its branch", " 9", "2", "2 3", false},
        {"the archive's branch and set", "10", "1 2", "2 3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        user(c.number, std::string(25, '0'), c.groups, c.sets);
        texts.clear();
        policy = {{"Wybierz zestaw danych;do odtwarzania:", {1}}};
        EXPECT_EQ(restore(), c.offered);
        EXPECT_EQ(shown("Wybierz zestaw danych;do odtwarzania:"), c.offered);
        EXPECT_FALSE(shown("Odtworzyć bieżący zestaw danych?"));
        EXPECT_FALSE(shown("Odtworzyć zestaw danych:"));
        EXPECT_EQ(shown("Nie jesteś uprawniony do żadnego;zestawu danych z tego archiwum!"), !c.offered);
        EXPECT_EQ(snapshot(data()), c.offered ? before : changed);
    }
}

// "Zmień katalog" takes no directory but the one the set reads the group from: the installation's directory
// is refused with the reason and nothing is written there.
TEST_F(ArchiveDialogs, ADirectoryTheSetDoesNotReadTheGroupFromIsRefused) {
    ASSERT_TRUE(archive(0, 0));
    change_cards();
    // A file where the group's directory should be: the directory cannot be written.
    fs::rename(data(), root / "DANE" / "ST.OLD");
    std::ofstream(data()) << "in the way";
    const auto installation = snapshot(root / "TQ" / "INSTAL");
    const auto answering = on_alert;
    on_alert = [&](Args args) {
        if (!args.empty() && args[0].text_or().rfind("Podaj katalog dla grupy: ", 0) == 0)
            for (const Value& item : *args[1].array())
                if (auto* field = dynamic_cast<screen::BGet*>(item.object().get());
                    field && field->var_get().is_text())
                    field->var_put(Value("\\TQ\\INSTAL\\"));
        answering(args);
    };
    policy = {{"Brak dostępu do katalogu: ", {1, 2}}};  // "Zmień katalog", then "Pomiń grupę"
    EXPECT_FALSE(restore());
    EXPECT_TRUE(
        shown("Katalog: \\TQ\\INSTAL\\ nie jest katalogiem danych zestawu.;Grupa: Środki trwałe - test może "
              "być odtworzona tylko do katalogu: \\DANE\\ST\\"));
    EXPECT_EQ(snapshot(root / "TQ" / "INSTAL"), installation);
    EXPECT_TRUE(shown("Grupa danych: Środki trwałe - test nie została odtworzona"));
}

// The archive's default name tells every branch's set apart and stays a name of at most 8 letters and digits:
// one set's archive never offers to overwrite another's.
TEST_F(ArchiveDialogs, EachSetsArchiveHasADefaultNameOfItsOwn) {
    const struct {
        double branch, set;
        const char* name;
    } names[] = {{1, 1, "O1Z1"},         {12, 3, "O12Z3"},      {1, 23, "O1Z23"},
                 {123, 456, "O123Z456"}, {1234, 5678, "Z5678"}, {999999, 999999, "Z999999"}};
    for (const auto& n : names) {
        tables::SetDescriptor set;
        set.branch = n.branch;
        set.set = n.set;
        EXPECT_EQ(data_sets::default_archive_name(set), n.name) << n.branch << " " << n.set;
    }
    tables::SetDescriptor other = tables::current_set();
    for (const auto& [branch, set] : {std::pair{1.0, 2.0}, {2.0, 12.0}, {21.0, 2.0}}) {
        other.branch = branch;
        other.set = set;
        tables::set_current_set(other);
        texts.clear();
        ASSERT_TRUE(data_sets::MODULEARCHIVE({"ST_DAT"}));
        EXPECT_FALSE(shown("już istnieje!"));
    }
    for (const char* name : {"O1Z2.000", "O2Z12.000", "O21Z2.000"})
        EXPECT_TRUE(fs::exists(root / "DYSK" / name)) << name;
}

// Writing an archive may replace another: it asks the level the registers ask for writing.
TEST_F(ArchiveDialogs, AnArchiveAsksTheWritingLevel) {
    for (const char level : {'5', '4'}) {
        SCOPED_TRACE(level);
        user(" 5", std::string(13, '0') + level + std::string(11, '0'), kEvery, kEvery);
        texts.clear();
        EXPECT_EQ(data_sets::MODULEARCHIVE({"ST_DAT"}), level == '4');
        EXPECT_EQ(shown("Brak uprawnień do wykonania funkcji"), level == '5');
        EXPECT_EQ(fs::exists(root / "DYSK" / "O1Z2.000"), level == '4');
    }
}

TEST_F(ArchiveDialogs, BadCataloguesAndDrivesGiveTheirMessages) {
    // An empty catalogue, then one that is no array; the third choice ends with Esc.
    for (const std::string& content : {std::string(), std::string("C5 hello7200")}) {
        SCOPED_TRACE(content);
        std::ofstream(part(0), std::ios::binary) << content;
        texts.clear();
        policy = {{"Wybierz zbiór archiwum do odtwarzania:", {1, 0}}};
        EXPECT_FALSE(restore());
        EXPECT_TRUE(shown("Błąd odczytu katalogu archiwum!"));
        EXPECT_EQ(snapshot(data()), before);
    }
    // No catalogue on the drive, and a drive whose directory is gone.
    fs::remove(part(0));
    texts.clear();
    policy = {{"Wybierz napęd:", {1, 0}}};
    EXPECT_FALSE(restore());
    EXPECT_TRUE(shown("Brak katalogu(ów) archiwum na napędzie: A:"));
    fs::remove_all(root / "DYSK");
    EXPECT_EQ(data_sets::archive_drives(true)[0], "A: Nie gotowy!");
    texts.clear();
    policy = {{"Wybierz napęd:", {1, 0}}};
    EXPECT_FALSE(restore());
    EXPECT_TRUE(shown("Napęd: A: nie jest gotowy!"));
}

// A drive too small for the first part: the part is cut where the drive filled up, the next one is asked for
// with the reason and takes nothing on the same drive; the archive says so with the system's error text and
// leaves no part behind, not even the catalogue of the earlier archive of the name it overwrote.
TEST_F(ArchiveDialogs, AnArchiveThatFillsTheDriveSaysSoAndLeavesNoPart) {
    ASSERT_TRUE(archive(0, 0));
    ASSERT_TRUE(fs::exists(part(0)));
    texts.clear();
    const pid_t child = test::fork_child();
    if (child == 0) {
        // The drive holds 6000 bytes: once the first part has them, the next part on it takes nothing.
        signal(SIGXFSZ, SIG_IGN);
        rlimit room{6000, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &room);
        const auto answering = on_alert;
        on_alert = [&](Args args) {
            if (!args.empty() && args[0].text_or().rfind("ARCHIWACJA - faza 2", 0) == 0) {
                rlimit full{0, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &full);
            }
            answering(args);
        };
        EXPECT_FALSE(archive(0, 0));
        const std::string why = data_sets::err(os::dos_error(EFBIG));
        EXPECT_TRUE(shown("ARCHIWACJA - faza 2;;Część 1 archiwum (A:\\TEST.001) jest pełna:;" + why + ";"));
        EXPECT_TRUE(shown("Błąd zapisu archiwum: A:\\TEST.002;" + why + ";;Archiwum nie zostało wykonane."));
        test::end_child();
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(test::exited_with(status));
    for (int n : {0, 1, 2}) EXPECT_FALSE(fs::exists(part(n))) << n;
}

// Drive A unmapped: the lists mark it "Nie gotowy!" and start on a ready drive, and an archive's part is
// never written through it (it would land in the root).
TEST_F(ArchiveDialogs, ADriveMarkedNotReadyIsNeitherPresetNorWrittenTo) {
    std::ofstream(root / "DRIVES.INI", std::ios::trunc) << "";
    os::set_root(root);
    const std::string current(1, os::current_drive());
    EXPECT_EQ(data_sets::archive_drives(false).front(), "A:Nie gotowy!");
    std::string preset;
    const auto answering = on_alert;
    on_alert = [&](Args args) {
        if (args.size() > 4 && args[0].text_or().find("Wybierz napęd:") != std::string::npos &&
            args[1].is_array())
            preset = args[1].at(static_cast<size_t>(args[4].num_or(0))).text_or();
        answering(args);
    };
    char drive = 'A';
    policy = {{"Wybierz napęd:", {0}}};
    EXPECT_FALSE(data_sets::GETDRIVE(drive, "Odtwarzanie zbioru archiwum."));
    EXPECT_EQ(preset.substr(0, 2), current + ":");

    // The part's drive as the control gives it, not ready: said so, and the dialog (its OK pressed) starts on
    // the ready drive, where the part is written.
    ArchiveControl control = tables::ARCCONTROL("TEST", "Kopia testowa", "A");
    control.part = 1;
    texts.clear();
    ASSERT_TRUE(data_sets::CFILE(control, "Archiwacja", 0, true, true));
    EXPECT_TRUE(shown("Napęd: A: nie jest gotowy!"));
    EXPECT_EQ(std::string(1, control.drive), current);
    tables::close_part(control);
}

TEST_F(ArchiveDialogs, NoToAPartOfOneFileLeavesTheWholeGroupAsItWas) {
    ASSERT_TRUE(archive(0, 0));
    change_cards();
    const auto changed = snapshot(data());
    // The catalogue gives the card table more bytes than its blocks hold: it comes back only in part.
    Value catalogue;
    ASSERT_EQ(tables::read_catalogue("A:\\TEST.000", catalogue), 0);
    const Value& files = catalogue.at(tables::cat::kGroups).at(1).at(tables::cat::kGFiles);
    long long size = -1;
    for (size_t f = 1; f <= files.size(); ++f) {
        const Value& file = files.at(f);
        if (file.at(tables::cat::kFName).text_or() != "KST.DBF") continue;
        size = std::llround(file.at(tables::cat::kFSize).num());
        file.at(tables::cat::kFSize) = Value(static_cast<double>(size + 4096));
    }
    ASSERT_GE(size, 0);
    ASSERT_EQ(tables::write_catalogue("A:\\TEST.000", catalogue), 0);

    policy = {{"nie został odtworzony w całości", {2}}};  // "Nie"
    EXPECT_FALSE(restore());
    // What came back of how much the file holds.
    EXPECT_TRUE(shown(";Odtworzyć część (" + std::to_string(size) + "B z " + std::to_string(size + 4096) +
                      "B) zbioru ?"));
    EXPECT_TRUE(shown("Odtwarzanie wykonane częściowo!;;Grupa danych: Środki trwałe - test nie została odtworzona"));
    EXPECT_FALSE(shown("Odtwarzanie poprawne!"));
    EXPECT_EQ(snapshot(data()), changed);
}

TEST_F(ArchiveDialogs, AFileLeftOutBeforeStagingLeavesTheWholeGroupAsItWas) {
    ASSERT_TRUE(archive(0, 0));
    change_cards();
    const fs::path parameters = data() / "DeZIRMem.MEM";
    const std::string parameter_bytes = slurp(parameters);
    const std::string archived = slurp(part(0));
    // The catalogue records an error for the parameter file, archived in full.
    Value catalogue;
    ASSERT_EQ(tables::read_catalogue("A:\\TEST.000", catalogue), 0);
    const Value& files = catalogue.at(tables::cat::kGroups).at(1).at(tables::cat::kGFiles);
    for (size_t f = 1; f <= files.size(); ++f)
        if (files.at(f).at(tables::cat::kFName).text_or() == "DeZIRMem.MEM") files.at(f).at(tables::cat::kFStatus) = Value(29);
    ASSERT_EQ(tables::write_catalogue("A:\\TEST.000", catalogue), 0);
    const std::string damaged = slurp(part(0));

    enum class Setup { Damaged, Unopenable, DirectoryHeld };
    struct Case {
        const char* what;
        Setup setup;
        std::vector<std::pair<std::string, std::deque<int>>> policy;
        const char* asked;
    };
    const std::vector<Case> cases = {
        {"damaged file declined when choosing", Setup::Damaged, {{"Odtworzyć uszkodzony zbiór?", {1}}},
         "Odtworzyć uszkodzony zbiór?"},
        {"damaged file declined before staging", Setup::Damaged,
         {{"Odtworzyć uszkodzony zbiór?", {2}}, {"B;Odtworzyć?", {2}}}, "wystąpił błąd: "},
        {"existing file that does not open skipped", Setup::Unopenable,
         {{"Brak dostępu do zbioru: \\DANE\\ST\\DeZIRMem.MEM", {2}}}, "Brak dostępu do zbioru: "},
        {"group skipped, its directory held", Setup::DirectoryHeld, {{"Brak dostępu do grupy: ", {2}}},
         "Brak dostępu do grupy: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(part(0), std::ios::binary) << (c.setup == Setup::Damaged ? damaged : archived);
        tables::PathLock held;
        if (c.setup == Setup::Unopenable) {
            // A directory where the file should be: it exists but does not open for writing.
            fs::remove(parameters);
            fs::create_directory(parameters);
        }
        if (c.setup == Setup::DirectoryHeld) {
            ASSERT_TRUE(tables::LOCKPATH("\\DANE\\ST\\", &held));
        }
        const auto changed = snapshot(data());
        texts.clear();
        policy = c.policy;
        EXPECT_FALSE(restore());
        EXPECT_TRUE(shown(c.asked));
        EXPECT_TRUE(shown("Odtwarzanie wykonane częściowo!;;Grupa danych: Środki trwałe - test nie została odtworzona"));
        EXPECT_FALSE(shown("Odtwarzanie poprawne!"));
        EXPECT_EQ(snapshot(data()), changed);
        if (c.setup == Setup::DirectoryHeld) tables::release_path_lock(held);
        if (c.setup == Setup::Unopenable) {
            fs::remove(parameters);
            std::ofstream(parameters, std::ios::binary) << parameter_bytes;
        }
    }
}

// A table of the group that another station holds open when the restored files are to be put in place: the
// question names that table and offers to skip the group, which stays whole as it was.
TEST_F(ArchiveDialogs, ATableInUseWhenTheFilesArePutInPlaceIsNamedAndItsGroupSkipped) {
    ASSERT_TRUE(archive(0, 0));
    change_cards();
    const auto changed = snapshot(data());
    // Another station's shared open of the cards' table, held as the engine holds one.
    const int other = ::open((data() / "KST.DBF").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    shared.l_start = 999'999'999;
    shared.l_len = 1;
    ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &shared), 0);
    const std::string asked = "Brak dostępu do zbioru: \\DANE\\ST\\KST.DBF;z grupy: Środki trwałe - test;";
    std::vector<std::string> offered;
    const auto answering = on_alert;
    on_alert = [&](Args args) {
        if (!args.empty() && args[0].text_or().rfind(asked, 0) == 0 && args.size() > 1 && args[1].is_array())
            for (size_t i = 1; i <= args[1].size(); ++i) offered.push_back(args[1].at(i).text_or());
        answering(args);
    };
    policy = {{"Brak dostępu do zbioru: ", {2}}};
    EXPECT_FALSE(restore());
    ::close(other);
    EXPECT_TRUE(shown(asked + "Zbiór w użyciu z innego stanowiska (sharing)."));
    EXPECT_EQ(offered, (std::vector<std::string>{"Powtórz", "Pomiń grupę", "Przerwij"}));
    EXPECT_TRUE(
        shown("Odtwarzanie wykonane częściowo!;;Grupa danych: Środki trwałe - test nie została odtworzona"));
    auto now = snapshot(data());
    now.erase("PATHLOCK.$$$");
    EXPECT_EQ(now, changed);
}

// A unit stopped part way (killed) over the cards, held exclusively, whose playback fails at the restore's
// recovery (a write failing once): the group is not restored, so that the playback still to come does not
// write the unit's earlier bytes over the restored cards; the report says why. Played back later, the cards
// are as they were before the unit.
TEST_F(ArchiveDialogs, AGroupAStoppedUnitStillNamesIsNotRestored) {
    ASSERT_TRUE(archive(0, 0));
    change_cards();
    const auto changed = snapshot(data());
    const pid_t child = test::fork_child();
    if (child == 0) {
        if (!tables::KORAOPEN(103, {}, "XAP")) test::end_child(1);
        auto unit = tables::WriteJournal::begin(tables::JournalFiles{{103}, {}});
        dbf::go_to(2);
        dbf::put("NAZWA", Value("W TOKU"));
        dbf::set_write_back(false);
        test::kill_child();
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(test::killed_by(status, SIGKILL));
    const auto stopped = snapshot(data());
    ASSERT_NE(stopped, changed);
    os::set_io_fault([failed = false](os::IoStep step) mutable {
        if (step != os::IoStep::FileWrite || failed) return 0;
        failed = true;
        return EIO;
    });
    texts.clear();
    Value catalogue;
    EXPECT_FALSE(restore({"ST_DAT"}, &catalogue));
    os::set_io_fault({});
    EXPECT_TRUE(shown("Grupa: Środki trwałe - test nie zostanie odtworzona.;Zbiór: \\DANE\\ST\\KST.DBF;" +
                      tables::pending_unit_reason()));
    EXPECT_TRUE(
        shown("Odtwarzanie wykonane częściowo!;;Grupa danych: Środki trwałe - test nie została odtworzona"));
    EXPECT_EQ(snapshot(data()), stopped);
    EXPECT_EQ(said_of(restore_report(catalogue), "Środki trwałe - test"),
              "Grupa pominięta: nie wycofano przerwanej operacji na zbiorze KST.DBF.");
    EXPECT_EQ(tables::recover_journals(data()), 1);
    EXPECT_EQ(snapshot(data()), changed);
}

TEST_F(ArchiveDialogs, TheArchiveReportListsTheGroupsFiles) {
    // "Raport", then "Koniec"; the report shown on the screen and left with Esc, then the destinations too.
    policy = {{"Archiwacja zakończona poprawnie!", {1, 2}}};
    std::deque<int> destination = {1, 0};
    on_alert = [&](Args args) {
        const std::string text = args.empty() ? std::string() : args[0].text_or();
        texts.push_back(text);
        press_ok(args);
        const bool destinations = args.size() > 1 && args[1].is_array() && args[1].size() > 0 &&
                                  args[1].at(1).text_or() == "Ekran";
        if (destinations && !destination.empty()) {
            answers.push_front(destination.front());
            destination.pop_front();
        } else {
            answers.push_front(destinations ? 0 : answer(text));
        }
    };
    bool ok = false;
    const std::vector<std::string> screens = with_keys("Esc\n", [&] { ok = archive(0, 0); });
    ASSERT_TRUE(ok);
    ASSERT_FALSE(screens.empty());
    const std::string& report = screens.back();
    for (const char* line : {"Archiwum: TEST, Kopia testowa", "Oddział: Centrala", "Zestaw danych: Firma",
                             "1. Grupa danych: Środki trwałe - test", "Katalog grupy: \\DANE\\ST\\",
                             "Zbiór        Data       Czas     Rozmiar  Zachowane       Dysk     Offset"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
    // A row for each file of the group, first the classification groups: its name, size and bytes kept.
    const std::string size = std::to_string(fs::file_size(data() / "KRST.DBF"));
    const size_t row = report.find("KRST.DBF ");
    ASSERT_NE(row, std::string::npos) << report;
    const std::string line = report.substr(row, report.find('\n', row) - row);
    EXPECT_NE(line.find(" " + size + " "), std::string::npos) << line;
}

// The restore report of a group left as it was says so, and why, instead of an error for each of its files.
TEST_F(ArchiveDialogs, TheRestoreReportSaysWhyAGroupWasSkipped) {
    ASSERT_TRUE(archive(0, 0));
    using data_sets::Left;
    struct State {
        int error;
        Left why;
    };
    struct Case {
        const char* what;
        State cause;   // the restore state of KRST.DBF, the first file
        State others;  // of the group's other files
        const char* said;
        const char* own_error;  // shown on the first file's row, else nothing on any row
    } cases[] = {
        {"directory not writable", {3, Left::No}, {3, Left::No}, "Grupa pominięta: brak dostępu do katalogu grupy.",
         nullptr},
        {"one file stopped it", {29, Left::No}, {5, Left::No}, "Grupa pominięta: błąd odtwarzania zbioru KRST.DBF.",
         " Błąd odtwarzania: "},
        {"skipped as a whole", {5, Left::Held}, {5, Left::Held}, "Grupa pominięta: brak dostępu do grupy.", nullptr},
        // The file's own error is the code a skip of the group also has.
        {"file without access skipped", {5, Left::Inaccessible}, {5, Left::WithGroup},
         "Grupa pominięta: brak dostępu do zbioru KRST.DBF.", " Błąd odtwarzania: Zabroniony dostęp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Value catalogue;
        ASSERT_EQ(tables::read_catalogue("A:\\TEST.000", catalogue), 0);
        const Value& files = catalogue.at(tables::cat::kGroups).at(1).at(tables::cat::kGFiles);
        for (size_t f = 1; f <= files.size(); ++f) {
            const State& state = files.at(f).at(tables::cat::kFName).text_or() == "KRST.DBF" ? c.cause : c.others;
            data_sets::set_restore(files.at(f), 0, state.error, state.why);
        }
        const std::vector<std::string> report = restore_report(catalogue);
        std::string all;
        for (const std::string& line : report) all += line + "\n";
        EXPECT_EQ(said_of(report, "Środki trwałe - test"), c.said) << all;
        EXPECT_NE(all.find("\nŻaden zbiór grupy nie został odtworzony.\n"), std::string::npos) << all;
        size_t rows_with_error = 0;
        for (size_t i = 1; i < report.size(); ++i) {
            if (report[i].rfind(" Błąd odtwarzania: ", 0) != 0) continue;
            ++rows_with_error;
            EXPECT_EQ(report[i - 1].rfind("KRST.DBF ", 0), 0u) << all;
            if (c.own_error) {
                EXPECT_EQ(report[i].rfind(c.own_error, 0), 0u) << all;
            }
        }
        EXPECT_EQ(rows_with_error, c.own_error ? 1u : 0u) << all;
    }
}

// Three groups of the set: the fixed assets, their forms and the posting algorithms.
class ArchiveThreeGroups : public ArchiveDialogs {
  protected:
    void SetUp() override {
        ArchiveDialogs::SetUp();
        tables::SetDescriptor set = tables::current_set();
        set.classes["ZR_ST0"] = tables::ClassEntry{"\\DANE\\FORM\\", 3, "Formularze - test", "ZR_ST0"};
        set.classes["VK_ALG"] = tables::ClassEntry{"\\DANE\\ALG\\", 4, "Algorytmy - test", "VK_ALG"};
        tables::set_current_set(set);
        fs::create_directories(forms());
        fs::create_directories(root / "DANE" / "ALG");
        for (const char* name : {"STKBFOR", "STKUFOR", "STMMFOR", "STPRFOR", "STROFOR", "STZDFOR", "STZWFOR"}) {
            std::ofstream(forms() / ("{" + std::string(name) + ".DBF"), std::ios::binary) << "form " << name;
            std::ofstream(forms() / ("{" + std::string(name) + ".MEM"), std::ios::binary) << "params " << name;
        }
        for (const char* name : {"DS.DBF", "DT.DBF", "DR.DBF", "DA.DBF"})
            std::ofstream(root / "DANE" / "ALG" / name, std::ios::binary) << "algorithm " << name;
    }
    fs::path forms() const { return root / "DANE" / "FORM"; }
    const std::vector<std::string> all = {"ST_DAT", "ZR_ST0", "VK_ALG"};
};

// The multi-selection shown on the terminal, every other dialog answered as before.
class SelectionOnTerminal : public term::AlertStandIn {
  public:
    explicit SelectionOnTerminal(std::string text) : text_(std::move(text)), previous_(term::set_alert_stand_in(this)) {}
    ~SelectionOnTerminal() override { term::set_alert_stand_in(previous_); }
    std::optional<Value> answer(Args args) override {
        if (!args.empty() && args[0].text_or().find(text_) != std::string::npos) return std::nullopt;
        return previous_->answer(args);
    }

  private:
    std::string text_;
    term::AlertStandIn* previous_;
};

TEST_F(ArchiveThreeGroups, TwoOfThreeGroupsAreMarkedAndArchived) {
    policy = {{"Archiwacja zestawu danych: Centrala, Firma", {2}}};  // "Wybrane grupy danych"
    bool ok = false;
    {
        SelectionOnTerminal selection("Wybierz grupy danych do archiwowania");
        // The first and the third group marked.
        with_keys("Space\nDown\nDown\nSpace\nEnter\n", [&] { ok = archive(0, 0, all); });
    }
    ASSERT_TRUE(ok);
    Value catalogue;
    ASSERT_EQ(tables::read_catalogue("A:\\TEST.000", catalogue), 0);
    std::vector<std::string> types;
    const Value& groups = catalogue.at(tables::cat::kGroups);
    for (size_t g = 1; g <= groups.size(); ++g) types.push_back(groups.at(g).at(tables::cat::kGType).text_or());
    EXPECT_EQ(types, (std::vector<std::string>{"ST_DAT", "VK_ALG"}));
    EXPECT_FALSE(shown("Zbyt dużo wybranych!"));
}

TEST_F(ArchiveThreeGroups, ARestoreBrokenOffInTheFormsGroupIsPutBackAndSaidSo) {
    ASSERT_TRUE(archive(0, 0, all));
    const auto archived = snapshot(forms());
    std::ofstream(forms() / "{STKBFOR.DBF", std::ios::binary) << "changed form";
    const auto changed = snapshot(forms());
    const fs::path list = forms() / tables::kSwapList;

    struct Case {
        bool complete;           // killed after the list was complete (else while staging)
        bool at_set_choice;      // found when the set is chosen (else by the next restore)
        const char* told;
    };
    for (const Case& c : std::vector<Case>{{false, false, "Wycofano przerwane odtwarzanie grupy danych: Formularze"},
                                           {true, false, "Dokończono przerwane odtwarzanie grupy danych: Formularze"},
                                           {false, true, "Wycofano przerwane odtwarzanie grupy danych: Formularze"},
                                           {true, true, "Dokończono przerwane odtwarzanie grupy danych: Formularze"}}) {
        SCOPED_TRACE(std::string(c.complete ? "complete" : "incomplete") + (c.at_set_choice ? " set" : " restore"));
        for (const auto& [name, bytes] : changed) std::ofstream(forms() / name, std::ios::binary) << bytes;
        if (c.complete) {
            std::ofstream(forms() / "$1.$$$", std::ios::binary) << "staged form";
            std::ofstream(list, std::ios::binary) << "VKSWAP 1\nF\t$1.$$$\t{STKBFOR.DBF\nEND\n";
        } else {
            const pid_t child = fork();
            if (child == 0) {
                tables::GroupSwap swap(forms());
                int e = 0;
                const int fd = swap.stage("{STKBFOR.DBF", {}, &e);
                if (fd >= 0 && ::write(fd, "half", 4) == 4) ::kill(::getpid(), SIGKILL);
                _exit(1);
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(test::killed_by(status, SIGKILL));
        }
        ASSERT_TRUE(fs::exists(list));
        texts.clear();
        if (c.at_set_choice) {
            tables::finish_set_restores(tables::current_set());
            auto expected = changed;
            if (c.complete) expected["{STKBFOR.DBF"] = "staged form";
            EXPECT_EQ(snapshot(forms()), expected);
        } else {
            EXPECT_TRUE(restore(all));
            EXPECT_TRUE(shown("Odtwarzanie poprawne!"));
            EXPECT_FALSE(shown("Błąd tworzenia zbioru tymczasowego!"));
            EXPECT_EQ(snapshot(forms()), archived);
        }
        EXPECT_TRUE(shown(c.told));
        EXPECT_FALSE(fs::exists(list));
    }
}

// Every group the restore leaves as it was is named, in the report with why and in the closing message: a file
// the user refused, a group with no access, a restore stopped with groups before and after it.
TEST_F(ArchiveThreeGroups, TheRestoreSaysWhyEachGroupWasLeftAndNamesEveryOne) {
    ASSERT_TRUE(archive(0, 0, all));
    const std::string archived = slurp(part(0));
    const std::string st = "Środki trwałe - test", form = "Formularze - test", alg = "Algorytmy - test";
    const std::string heads = "Zbiór        Data       Czas     Rozmiar  Zachowane Odtworzone";
    enum class Setup { None, Damaged, Longer, FormsHeld, NoAlgorithmsDirectory, FormsStaging };
    struct Case {
        const char* what;
        Setup setup;
        std::vector<std::pair<std::string, std::deque<int>>> policy;
        std::map<std::string, std::string> said;  // the line under each group's directory
        const char* closing;
    };
    const std::string restored = heads;
    const std::vector<Case> cases = {
        {"damaged file refused", Setup::Damaged, {{"Odtworzyć uszkodzony zbiór?", {1}}},
         {{st, "Grupa pominięta: odmówiono odtworzenia uszkodzonego zbioru DeZIRMem.MEM."},
          {form, restored},
          {alg, restored}},
         "Odtwarzanie wykonane częściowo!;;Grupa danych: Środki trwałe - test nie została odtworzona,;jej zbiory "
         "pozostały bez zmian.;Wydrukuj raport!"},
        {"part of a file refused", Setup::Longer, {{"nie został odtworzony w całości", {2}}},
         {{st, "Grupa pominięta: odmówiono odtworzenia części zbioru KST.DBF."}, {form, restored}, {alg, restored}},
         "Odtwarzanie wykonane częściowo!;;Grupa danych: Środki trwałe - test nie została odtworzona,;jej zbiory "
         "pozostały bez zmian.;Wydrukuj raport!"},
        {"group held elsewhere skipped", Setup::FormsHeld, {{"Brak dostępu do grupy: ", {2}}},
         {{st, restored}, {form, "Grupa pominięta: brak dostępu do grupy."}, {alg, restored}},
         "Odtwarzanie wykonane częściowo!;;Grupa danych: Formularze - test nie została odtworzona,;jej zbiory "
         "pozostały bez zmian.;Wydrukuj raport!"},
        {"directory not made skipped", Setup::NoAlgorithmsDirectory, {{"Brak dostępu do katalogu: ", {2}}},
         {{st, restored}, {form, restored}, {alg, "Grupa pominięta: brak dostępu do katalogu grupy."}},
         "Odtwarzanie wykonane częściowo!;;Grupa danych: Algorytmy - test nie została odtworzona,;jej zbiory "
         "pozostały bez zmian.;Wydrukuj raport!"},
        {"stopped at a group held elsewhere", Setup::FormsHeld, {{"Brak dostępu do grupy: ", {3}}},
         {{st, "Grupa pominięta: odtwarzanie przerwano przed odtworzeniem grupy."},
          {form, "Grupa pominięta: odtwarzanie przerwane przez użytkownika."},
          {alg, "Grupa pominięta: odtwarzanie przerwano przed odtworzeniem grupy."}},
         "Odtwarzanie wykonane częściowo!;;Grupy danych nie zostały odtworzone,;ich zbiory pozostały bez zmian:;"
         "Środki trwałe - test;Formularze - test;Algorytmy - test;;Wydrukuj raport!"},
        {"stopped while restoring", Setup::FormsStaging, {{"Błąd tworzenia zbioru tymczasowego!", {1}}},
         {{st, restored},
          {form, "Grupa pominięta: odtwarzanie przerwane przez użytkownika."},
          {alg, "Grupa pominięta: odtwarzanie przerwano przed odtworzeniem grupy."}},
         "Odtwarzanie wykonane częściowo!;;Grupy danych nie zostały odtworzone,;ich zbiory pozostały bez zmian:;"
         "Formularze - test;Algorytmy - test;;Wydrukuj raport!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(part(0), std::ios::binary | std::ios::trunc) << archived;
        Value catalogue;
        ASSERT_EQ(tables::read_catalogue("A:\\TEST.000", catalogue), 0);
        const Value& files = catalogue.at(tables::cat::kGroups).at(1).at(tables::cat::kGFiles);
        for (size_t f = 1; f <= files.size(); ++f) {
            const Value& file = files.at(f);
            const std::string name = file.at(tables::cat::kFName).text_or();
            if (c.setup == Setup::Damaged && name == "DeZIRMem.MEM") file.at(tables::cat::kFStatus) = Value(29);
            if (c.setup == Setup::Longer && name == "KST.DBF")
                file.at(tables::cat::kFSize) = Value(file.at(tables::cat::kFSize).num() + 4096);
        }
        fs::remove(part(0));
        ASSERT_EQ(tables::write_catalogue("A:\\TEST.000", catalogue), 0);
        tables::PathLock held;
        if (c.setup == Setup::FormsHeld) {
            ASSERT_TRUE(tables::LOCKPATH("\\DANE\\FORM\\", &held));
        }
        const fs::path algorithms = root / "DANE" / "ALG";
        if (c.setup == Setup::NoAlgorithmsDirectory) {
            // A file where the directory should be: it cannot be made.
            fs::rename(algorithms, root / "DANE" / "ALG.OLD");
            std::ofstream(algorithms) << "in the way";
        }
        if (c.setup == Setup::FormsStaging) {
            // The forms' swap list cannot be written, once the groups before it are restored.
            os::set_io_fault([&](os::IoStep step) {
                return step == os::IoStep::JournalWrite && fs::exists(forms() / tables::kSwapList) ? ENOSPC : 0;
            });
        }
        texts.clear();
        policy = c.policy;
        Value restored_catalogue;
        EXPECT_FALSE(restore(all, &restored_catalogue));
        os::set_io_fault({});
        if (c.setup == Setup::FormsHeld) tables::release_path_lock(held);
        if (c.setup == Setup::NoAlgorithmsDirectory) {
            fs::remove(algorithms);
            fs::rename(root / "DANE" / "ALG.OLD", algorithms);
        }
        EXPECT_EQ(closing(), c.closing);
        const std::vector<std::string> report = restore_report(restored_catalogue);
        std::string all_lines;
        for (const std::string& line : report) all_lines += line + "\n";
        for (const auto& [group, said] : c.said) EXPECT_EQ(said_of(report, group), said) << group << "\n" << all_lines;
    }
}

}  // namespace
}  // namespace vk
