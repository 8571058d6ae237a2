#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/text/cp852.h"
#include "support/temp_root.h"

namespace fs = std::filesystem;

namespace vk::os::reg {
namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_ / "root");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        set_root(dir_ / "root");
    }
    test::TempRoot temp_{"vk-registry"};
    const fs::path dir_ = temp_.path();
};

TEST(RegistryPaths, SplitIntoHiveKeyAndName) {
    struct Case {
        const char* path;
        bool ok;
        Hive hive;
        const char* key;
        const char* name;
    } cases[] = {
        {"HKCU\\Software\\ZIVIZED\\WINDOWS\\VeK ST", true, Hive::CurrentUser, "Software\\ZIVIZED\\WINDOWS", "VeK ST"},
        {"hkcu\\Software\\ZIVIZED\\PRINTERS\\", true, Hive::CurrentUser, "Software\\ZIVIZED\\PRINTERS", ""},
        {"HKLM\\SOFTWARE\\ZIVIZED\\X", true, Hive::LocalMachine, "SOFTWARE\\ZIVIZED", "X"},
        {"HKEY_CURRENT_USER\\A", true, Hive::CurrentUser, "", "A"},
        {"HKCR\\A\\B", false, Hive::CurrentUser, "", ""},
        {"", false, Hive::CurrentUser, "", ""},
    };
    for (const Case& c : cases) {
        Path p;
        ASSERT_EQ(split_path(c.path, p), c.ok) << c.path;
        if (!c.ok) continue;
        EXPECT_EQ(p.hive, c.hive) << c.path;
        EXPECT_EQ(p.key, c.key) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
    }
    Path k;
    ASSERT_TRUE(split_key_path("HKCU\\Software\\ZIVIZED\\SHELL2024\\", k));
    EXPECT_EQ(k.key, "Software\\ZIVIZED\\SHELL2024");
}

TEST_F(RegistryTest, ValuesRoundTripThroughTheFile) {
    const std::string awkward = std::string("Łódź \"cudzysłów\" \\ ;\r\n\t") + '\x01';
    EXPECT_TRUE(put("HKCU\\Software\\ZIVIZED\\WINDOWS\\VeK ST", Value(awkward)));
    EXPECT_TRUE(put("HKCU\\Software\\ZIVIZED\\WINDOWS\\", Value("domyślna")));
    EXPECT_TRUE(put("HKCU\\Software\\ZIVIZED\\Liczby\\N", Value(12.25)));
    EXPECT_TRUE(put("HKCU\\Software\\ZIVIZED\\Liczby\\L", Value(true)));
    EXPECT_FALSE(put("HKCU\\Software\\ZIVIZED\\Liczby\\A", Value::make_array()));
    EXPECT_TRUE(fs::exists(dir_ / "config" / "vekst" / "HKCU.reg"));
    // Names and keys match without regard to case; the default value is the empty name.
    EXPECT_EQ(get("HKCU\\SOFTWARE\\zivized\\windows\\vek st").text(), awkward);
    EXPECT_EQ(get("HKCU\\Software\\ZIVIZED\\WINDOWS\\").text(), "domyślna");
    EXPECT_EQ(get("HKCU\\Software\\ZIVIZED\\Liczby\\N").num(), 12.25);
    EXPECT_TRUE(get("HKCU\\Software\\ZIVIZED\\Liczby\\L").logical());
    EXPECT_EQ(get("HKCU\\Software\\ZIVIZED\\Liczby\\missing", Value("dflt")).text(), "dflt");
    // Overwriting keeps one value; the machine hive is a separate file in the root.
    EXPECT_TRUE(put("HKCU\\Software\\ZIVIZED\\Liczby\\n", Value(3)));
    std::vector<std::string> names;
    EXPECT_EQ(value_names(Hive::CurrentUser, "Software\\ZIVIZED\\Liczby", names), Status::Ok);
    EXPECT_EQ(names, (std::vector<std::string>{"N", "L"}));
    EXPECT_TRUE(get("HKLM\\Software\\ZIVIZED\\WINDOWS\\").is_nil());
    EXPECT_TRUE(put("HKLM\\SOFTWARE\\ZIVIZED\\PRINTERS\\", Value("x")));
    EXPECT_TRUE(fs::exists(dir_ / "root" / "HKLM.REG"));
}

TEST_F(RegistryTest, KeysEnumerateAndDelete) {
    ASSERT_EQ(create_key(Hive::CurrentUser, "Software\\ZIVIZED\\SHELL1\\Sub"), Status::Ok);
    put("HKCU\\Software\\ZIVIZED\\SHELL1\\Sub\\V", Value("v"));
    put("HKCU\\Software\\ZIVIZED\\SHELL2\\DATA", Value("d"));
    put("HKCU\\Software\\ZIVIZED\\SHELL1-x\\DATA", Value("d"));
    std::vector<std::string> keys;
    ASSERT_EQ(sub_keys(Hive::CurrentUser, "software\\zivized", keys), Status::Ok);
    EXPECT_EQ(keys, (std::vector<std::string>{"SHELL1", "SHELL1-x", "SHELL2"}));
    EXPECT_EQ(sub_keys(Hive::CurrentUser, "Software\\nothing", keys), Status::NotFound);

    EXPECT_EQ(delete_key(Hive::CurrentUser, "Software\\ZIVIZED\\SHELL1", false), Status::NotEmpty);
    EXPECT_EQ(delete_key(Hive::CurrentUser, "Software\\ZIVIZED\\SHELL1", true), Status::Ok);
    EXPECT_FALSE(key_exists(Hive::CurrentUser, "Software\\ZIVIZED\\SHELL1\\Sub"));
    EXPECT_TRUE(key_exists(Hive::CurrentUser, "Software\\ZIVIZED\\SHELL1-x"));  // a name sharing the prefix stays
    EXPECT_EQ(delete_key(Hive::CurrentUser, "Software\\ZIVIZED\\SHELL1", true), Status::NotFound);
    EXPECT_EQ(delete_value(Hive::CurrentUser, "Software\\ZIVIZED\\SHELL2", "data"), Status::Ok);
    EXPECT_EQ(delete_value(Hive::CurrentUser, "Software\\ZIVIZED\\SHELL2", "data"), Status::NotFound);
    EXPECT_EQ(delete_key(Hive::CurrentUser, "Software\\ZIVIZED\\SHELL2", false), Status::Ok);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 4, kValues = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kValues; ++i)
                ok = put("HKCU\\Software\\ZIVIZED\\W" + std::to_string(w) + "\\V" + std::to_string(i), Value(i)) && ok;
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int w = 0; w < kWriters; ++w) {
        std::vector<std::string> names;
        ASSERT_EQ(value_names(Hive::CurrentUser, "Software\\ZIVIZED\\W" + std::to_string(w), names), Status::Ok);
        EXPECT_EQ(names.size(), static_cast<size_t>(kValues)) << w;
    }
}

TEST_F(RegistryTest, ControlCharactersInKeysNamesAndValuesAreEscaped) {
    const std::string key = std::string("Software\\ZIVIZED\\A\nB\x7F\r") + '\x01';
    const std::string name = "na\nme\t";
    ASSERT_EQ(write_value(Hive::CurrentUser, key, name, Value("v\na\rl")), Status::Ok);
    ASSERT_EQ(create_key(Hive::CurrentUser, "\"Quoted\"\\Sub"), Status::Ok);
    ASSERT_EQ(create_key(Hive::CurrentUser, "Plain]Key"), Status::Ok);
    std::ifstream in(hive_file(Hive::CurrentUser), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        EXPECT_TRUE(c == '\n' || (b >= 0x20 && b != 0x7F)) << "a raw control character " << int(b);
    }
    EXPECT_NE(bytes.find("\n[Plain]Key]\n"), std::string::npos) << "a plain key stays as it is";
    // Everything reads back, and further writes find the file sound.
    Value v;
    ASSERT_EQ(read_value(Hive::CurrentUser, key, name, v), Status::Ok);
    EXPECT_EQ(v.text(), "v\na\rl");
    EXPECT_TRUE(key_exists(Hive::CurrentUser, "\"Quoted\"\\Sub"));
    EXPECT_TRUE(key_exists(Hive::CurrentUser, "Plain]Key"));
    EXPECT_TRUE(put("HKCU\\Software\\ZIVIZED\\Other\\X", Value(1)));
    ASSERT_EQ(read_value(Hive::CurrentUser, key, name, v), Status::Ok);
}

TEST_F(RegistryTest, AFileThatMayNotBeWrittenIsNotReplaced) {
    ASSERT_TRUE(put("HKCU\\Software\\ZIVIZED\\A\\B", Value("b")));
    const fs::path file = hive_file(Hive::CurrentUser);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << "the user's own hive is private";
    fs::permissions(file, fs::perms::owner_read);
    EXPECT_EQ(write_value(Hive::CurrentUser, "Software\\ZIVIZED\\A", "C", Value("c")), Status::IoError);
    EXPECT_EQ(get("HKCU\\Software\\ZIVIZED\\A\\C", Value("none")).text(), "none");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read);
    // Made writable for the group as well, it keeps that mode when replaced.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
    ASSERT_TRUE(put("HKCU\\Software\\ZIVIZED\\A\\C", Value("c")));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write);
}

TEST_F(RegistryTest, ADamagedFileIsReportedAndNeverOverwritten) {
    put("HKCU\\Software\\ZIVIZED\\A\\B", Value("b"));
    const fs::path file = hive_file(Hive::CurrentUser);
    const char* damages[] = {
        "garbage\n", "VEKST REGISTRY 1\n\"orphan\"=\"x\"\n", "VEKST REGISTRY 1\n[K]\n\"x\"=\"open\n",
        "VEKST REGISTRY 1\n[K]\n\"x\"=n:12abc\n", "VEKST REGISTRY 1\n[K]\nx=\"y\"\n",
        // bytes that are no UTF-8: an overlong line feed in a key, a name and a value,
        // and an escape that makes one
        "VEKST REGISTRY 1\n[K\xC0\x8A]\n", "VEKST REGISTRY 1\n[K]\n\"a\xC0\x8A\"=\"y\"\n",
        "VEKST REGISTRY 1\n[K]\n\"a\"=\"\xED\xA0\x80\"\n", "VEKST REGISTRY 1\n[K]\n\"a\"=\"\\xC0\\x8A\"\n"};
    for (const char* damage : damages) {
        std::ofstream(file, std::ios::trunc) << damage;
        EXPECT_TRUE(get("HKCU\\Software\\ZIVIZED\\A\\B", Value("fallback")).text() == "fallback") << damage;
        EXPECT_FALSE(put("HKCU\\Software\\ZIVIZED\\A\\C", Value("c"))) << damage;
        EXPECT_EQ(create_key(Hive::CurrentUser, "X"), Status::Damaged);
        EXPECT_NE(damaged_detail().find("HKCU.reg: line "), std::string::npos) << damaged_detail();
        std::ifstream in(file);
        const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(kept, damage);
    }
    // An empty file is an empty hive.
    std::ofstream(file, std::ios::trunc);
    EXPECT_TRUE(put("HKCU\\Software\\ZIVIZED\\A\\C", Value("c")));
}

std::string file_bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Keys, names and values the program does not change come back as they were, characters outside its code page
// included, in either hive; the program reads them in its code page's form, finds a key without regard to the case
// of its Polish letters, and a value it writes back as it read it stays as the file had it.
TEST_F(RegistryTest, TextOutsideTheCodePageIsKeptByOtherChanges) {
    const std::string foreign = u8s(u8"\n[Software\\Other\\Zażółć ŭ €]\n\"Imię ŭ\"=\"wartość ŭ € ☃\"\n");
    const std::string polish = u8s(u8"\n[Software\\ZIVIZED\\Łódź]\n\"Nazwa\"=\"ŭ €\"\n");
    for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        const fs::path file = hive_file(hive);
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "VEKST REGISTRY 1\n" << foreign << polish;
        Value v;
        ASSERT_EQ(read_value(hive, "Software\\ZIVIZED\\ŁÓDŹ", "nazwa", v), Status::Ok);
        EXPECT_EQ(v.text(), "? ?");
        ASSERT_EQ(write_value(hive, "Software\\ZIVIZED\\WINDOWS", "X", Value("x")), Status::Ok);
        ASSERT_EQ(write_value(hive, "Software\\ZIVIZED\\Łódź", "Nazwa", v), Status::Ok);
        EXPECT_NE(file_bytes(file).find(foreign), std::string::npos) << file_bytes(file);
        EXPECT_NE(file_bytes(file).find(polish), std::string::npos) << file_bytes(file);
        std::vector<std::string> keys;
        ASSERT_EQ(sub_keys(hive, "Software\\Other", keys), Status::Ok);
        EXPECT_EQ(keys, (std::vector<std::string>{"Zażółć ? ?"}));
        // A value the program changes takes the program's text.
        ASSERT_EQ(write_value(hive, "Software\\ZIVIZED\\Łódź", "Nazwa", Value("żółw")), Status::Ok);
        EXPECT_NE(file_bytes(file).find(u8s(u8"\"Nazwa\"=\"żółw\"\n")), std::string::npos) << file_bytes(file);
        EXPECT_NE(file_bytes(file).find(foreign), std::string::npos);
    }
}

// The exit status of a child that runs fn (a program of its own: its first change of the hive is its first).
int in_child(const std::function<bool()>& fn) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(fn() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// A change killed while it writes the hive leaves its copy; the next program's first change removes it.
TEST_F(RegistryTest, ACopyOfAKilledChangeIsRemovedByTheNextChange) {
    ASSERT_EQ(in_child([] { return put("HKCU\\Software\\ZIVIZED\\A\\B", Value("b")); }), 0);
    ASSERT_EQ(in_child([] {
                  set_io_fault([](IoStep) { return ::raise(SIGKILL); });
                  return put("HKCU\\Software\\ZIVIZED\\A\\C", Value("c"));
              }),
              128 + SIGKILL);
    std::vector<fs::path> copies;
    for (const auto& entry : fs::directory_iterator(hive_file(Hive::CurrentUser).parent_path()))
        if (entry.path().filename().string().starts_with("HKCU.reg.~")) copies.push_back(entry.path());
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(in_child([] { return put("HKCU\\Software\\ZIVIZED\\A\\D", Value("d")); }), 0);
    EXPECT_FALSE(fs::exists(copies[0]));
    EXPECT_EQ(get("HKCU\\Software\\ZIVIZED\\A\\B").text(), "b");
    EXPECT_TRUE(get("HKCU\\Software\\ZIVIZED\\A\\C").is_nil());
    EXPECT_EQ(get("HKCU\\Software\\ZIVIZED\\A\\D").text(), "d");
}

// A key path nested past what a registry keeps (20,000 levels in a 40 KB file, or a name of 256 characters) is
// damage: reported, the file kept byte for byte, and changes refused, in either hive.
TEST_F(RegistryTest, AKeyPathTooDeepOrTooLongIsDamage) {
    std::string deep;
    for (int i = 0; i < 20000; ++i) deep += "A\\";
    const std::string damages[] = {
        "VEKST REGISTRY 1\n\n[Software\\ZIVIZED]\n\"X\"=\"1\"\n\n[" + deep + "B]\n\"V\"=\"v\"\n",
        "VEKST REGISTRY 1\n[K\\" + std::string(256, 'N') + "]\n",
    };
    for (const Hive hive : {Hive::CurrentUser, Hive::LocalMachine}) {
        const fs::path file = hive_file(hive);
        fs::create_directories(file.parent_path());
        for (const std::string& damage : damages) {
            SCOPED_TRACE(damage.size());
            std::ofstream(file, std::ios::binary | std::ios::trunc) << damage;
            Value v;
            EXPECT_EQ(read_value(hive, "Software\\ZIVIZED", "X", v), Status::Damaged);
            std::vector<std::string> keys;
            EXPECT_EQ(sub_keys(hive, "", keys), Status::Damaged);
            EXPECT_EQ(write_value(hive, "Software\\ZIVIZED", "Y", Value("y")), Status::Damaged);
            EXPECT_EQ(delete_key(hive, "Software\\ZIVIZED", true), Status::Damaged);
            EXPECT_NE(damaged_detail().find(file.filename().string() + ": line "), std::string::npos)
                << damaged_detail();
            EXPECT_EQ(file_bytes(file), damage);
        }
    }
}

// The limits themselves: a path of 512 levels with names of 255 characters is kept; one level or one character
// more is refused by every change, so no change makes a file that later reads as damaged.
TEST_F(RegistryTest, KeyPathsUpToTheLimitsAreKeptAndNoChangePassesThem) {
    std::string deepest = "Software";
    for (int i = 1; i < 512; ++i) deepest += "\\L";
    const std::string longest = "Software\\" + std::string(255, 'N');
    ASSERT_EQ(write_value(Hive::CurrentUser, deepest, "V", Value("deep")), Status::Ok);
    ASSERT_EQ(create_key(Hive::CurrentUser, longest), Status::Ok);
    EXPECT_EQ(write_value(Hive::CurrentUser, deepest + "\\M", "V", Value("x")), Status::BadKey);
    EXPECT_EQ(create_key(Hive::CurrentUser, deepest + "\\M"), Status::BadKey);
    EXPECT_EQ(create_key(Hive::CurrentUser, longest + "N"), Status::BadKey);
    EXPECT_FALSE(put("HKCU\\" + longest + "N\\V", Value("x")));
    Value v;
    ASSERT_EQ(read_value(Hive::CurrentUser, deepest, "V", v), Status::Ok);
    EXPECT_EQ(v.text(), "deep");
    EXPECT_TRUE(key_exists(Hive::CurrentUser, longest));
    EXPECT_FALSE(key_exists(Hive::CurrentUser, longest + "N"));
}

// The keys above a deep one exist through it: they enumerate, take values and are deleted as keys of their own,
// while the file names the deep path once instead of once per level (512 levels: a few kilobytes, not hundreds).
TEST_F(RegistryTest, KeysAboveAKeyExistThroughIt) {
    std::string deep = "Software\\ZIVIZED";
    for (int i = 2; i < 512; ++i) deep += "\\Level";
    ASSERT_EQ(write_value(Hive::CurrentUser, deep, "V", Value("v")), Status::Ok);
    ASSERT_EQ(write_value(Hive::CurrentUser, "software\\zivized\\level\\level", "W", Value("w")), Status::Ok);
    EXPECT_LT(fs::file_size(hive_file(Hive::CurrentUser)), 2 * deep.size() + 200);

    std::vector<std::string> keys;
    ASSERT_EQ(sub_keys(Hive::CurrentUser, "", keys), Status::Ok);
    EXPECT_EQ(keys, (std::vector<std::string>{"Software"}));
    ASSERT_EQ(sub_keys(Hive::CurrentUser, "SOFTWARE\\ZIVIZED\\Level", keys), Status::Ok);
    EXPECT_EQ(keys, (std::vector<std::string>{"Level"}));
    EXPECT_TRUE(key_exists(Hive::CurrentUser, "Software\\ZIVIZED\\Level\\Level\\Level"));
    std::vector<std::string> names;
    EXPECT_EQ(value_names(Hive::CurrentUser, "Software\\ZIVIZED\\Level", names), Status::Ok);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(value_names(Hive::CurrentUser, "Software\\ZIVIZED\\Other", names), Status::NotFound);

    EXPECT_EQ(delete_key(Hive::CurrentUser, "Software\\ZIVIZED\\Level", false), Status::NotEmpty);
    // Deleting the deep key keeps its parent, though nothing named the parent itself.
    EXPECT_EQ(delete_key(Hive::CurrentUser, deep, false), Status::Ok);
    EXPECT_FALSE(key_exists(Hive::CurrentUser, deep));
    EXPECT_TRUE(key_exists(Hive::CurrentUser, deep.substr(0, deep.rfind('\\'))));
    EXPECT_EQ(delete_key(Hive::CurrentUser, "Software\\ZIVIZED\\Level", true), Status::Ok);
    ASSERT_EQ(sub_keys(Hive::CurrentUser, "Software\\ZIVIZED", keys), Status::Ok);
    EXPECT_TRUE(keys.empty());
    EXPECT_TRUE(key_exists(Hive::CurrentUser, "Software\\ZIVIZED"));
}

}  // namespace
}  // namespace vk::os::reg
