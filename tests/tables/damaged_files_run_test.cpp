// The built program meeting damaged files. A memo whose pointer runs past its memo file, or is garbled, in the
// documents table or in the help table reads as empty: the file is named once as the program names it and work
// goes on. A damaged registry file of the user is reported once, left byte for byte, and the program reaches its
// main menu.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

// Writes `pointer` (ten characters) into the memo field `field` of every record of a table.
void garble_memo_pointers(const fs::path& table, const std::string& field, const std::string& pointer) {
    std::fstream f(table, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f);
    unsigned char head[12];
    f.read(reinterpret_cast<char*>(head), sizeof head);
    const uint32_t count = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
    const int header = head[8] | head[9] << 8, record = head[10] | head[11] << 8;
    int offset = 1, at = -1;
    for (int d = 32; d + 32 <= header; d += 32) {
        char desc[32];
        f.seekg(d);
        f.read(desc, sizeof desc);
        if (desc[0] == '\x0D') break;
        if (std::string(desc, strnlen(desc, 11)) == field) at = offset;
        offset += static_cast<unsigned char>(desc[16]);
    }
    ASSERT_GE(at, 0) << field;
    ASSERT_GT(count, 0u);
    for (uint32_t r = 0; r < count; ++r) {
        f.seekp(header + static_cast<std::streamoff>(r) * record + at);
        f.write(pointer.data(), 10);
    }
}

std::string whole_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class DamagedFilesRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(program_.install());
    }

    // The damage message naming the file was shown, once; the program went on to its ordinary end with no
    // run-time error.
    void expect_reported_once(const std::string& text, int status) {
        const size_t first = program_.first_showing(text);
        ASSERT_LT(first, program_.screens().size()) << program_.screens_text();
        EXPECT_EQ(program_.first_showing(text, first + 1), program_.screens().size()) << program_.screens_text();
        EXPECT_FALSE(program_.shown("DBFNTX")) << program_.screens_text();
        EXPECT_EQ(status, 0) << program_.errors();
    }

    test::ScriptedRun program_{"vk-damaged"};
};

TEST_F(DamagedFilesRun, ADamagedMemoInTheDocumentRegisterReadsAsEmptyAndWorkGoesOn) {
    const fs::path documents = program_.root() / "TQ" / "DANE" / "ST" / "DOKRUCH.DBF";
    bool first = true;
    for (const char* pointer : {"  99999999", "garbage!!!"}) {
        SCOPED_TRACE(pointer);
        garble_memo_pointers(documents, "OPIS", pointer);
        // Log in (the first-use parameters at the first run), the document register with the message over it,
        // back out and leave.
        const int status = program_.run(std::string(first ? "Enter\nEnter\nPgDn\n" : "Enter\n") +
                                        "\"4\"\n\"1\"\nEnter\nEsc\nEsc\nEsc\nEnter\n");
        first = false;
        expect_reported_once("Uszkodzony zbiór \\TQ\\DANE\\ST\\DOKRUCH.DBT", status);
        EXPECT_TRUE(program_.shown("EWIDENCJA DOKUMENTÓW")) << program_.screens_text();
    }
}

TEST_F(DamagedFilesRun, ADamagedMemoInTheHelpTableReadsAsEmptyAndWorkGoesOn) {
    garble_memo_pointers(program_.root() / "TQ" / "INSTAL" / "BHDEZIR.DBF", "TEKST", "  99999999");
    // The message (the login box's help reads the texts), log in, the first-use parameters, F1 on an entry, leave.
    const int status = program_.run("Enter\nEnter\nEnter\nPgDn\nDown\nF1\nEsc\nEnter\n");
    expect_reported_once("Uszkodzony zbiór \\TQ\\INSTAL\\BHDEZIR.DBT", status);
}

// Bytes that are no UTF-8, and a section nested 20,000 levels deep (40 KB that once took minutes to read and
// was written back as 400 MB).
TEST_F(DamagedFilesRun, ADamagedRegistryFileIsReportedOnceAndLeftAsItIs) {
    const fs::path hive = program_.dir() / "vekst" / "HKCU.reg";
    fs::create_directories(hive.parent_path());
    std::string deep = "VEKST REGISTRY 1\n[Software\\ZIVIZED";
    for (int i = 0; i < 20000; ++i) deep += "\\A";
    deep += "]\n\"V\"=\"v\"\n";
    bool first_run = true;
    for (const std::string& damaged : {std::string("[HKEY_CURRENT_USER\\Software\\ZIVIZED\\X]\n\"A\"=\"\xFF\"\n"), deep}) {
        SCOPED_TRACE(damaged.size());
        std::ofstream(hive, std::ios::binary | std::ios::trunc) << damaged;
        // Log in, the message, the first-use parameters at the first run; the keys run out at the main menu.
        EXPECT_EQ(program_.run(first_run ? "Enter\nEnter\nEnter\nPgDn\n" : "Enter\nEnter\n"), 3) << program_.errors();
        first_run = false;
        const size_t first = program_.first_showing("Uszkodzony plik rejestru");
        ASSERT_LT(first, program_.screens().size()) << program_.screens_text();
        EXPECT_NE(program_.screens()[first].find(hive.filename().string()), std::string::npos)
            << program_.screens()[first];
        EXPECT_EQ(program_.first_showing("Uszkodzony plik rejestru", first + 1), program_.screens().size())
            << program_.screens_text();
        EXPECT_NE(program_.screens().back().find(test::utf8("1 Kartoteka środków trwałych i WNP")), std::string::npos)
            << program_.screens().back();
        EXPECT_EQ(whole_file(hive), damaged);
    }
}

}  // namespace
}  // namespace vk
