#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/os/paths.h"
#include "platform/os/registry.h"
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

}  // namespace
}  // namespace vk::os::reg
