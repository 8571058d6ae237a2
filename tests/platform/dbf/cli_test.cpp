// The command-line front: create, append, index, list and check on real files.
#include <cstdio>
#include <fstream>

#include "fixture.h"

namespace vk::dbf::testing {
namespace {

struct CliRun {
    int status;
    std::string out;
};

CliRun run(const std::filesystem::path& dir, const std::string& args) {
    const std::string command =
        "cd '" + dir.string() + "' && " VK_TEST_BINARY_DIR "/tools/dbf/dbf " + args + " 2>&1";
    CliRun r{-1, {}};
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        r.status = WEXITSTATUS(pclose(p));
    }
    return r;
}

TEST_F(DbfTest, CommandLineFront) {
    // The front speaks UTF-8; literals here are CP852.
    std::ofstream(host("rows.txt")) << text::cp852_to_utf8("Żaneta;12.5;2024-03-01;T;memo one\nAdam;-3;20240101;F;\nŁucja;100;;T;x\n");
    EXPECT_EQ(run(dir_, "create People.dbf NAME:C:20 VALUE:N:13:2 DAY:D OK:L NOTE:M").status, 0);
    EXPECT_EQ(run(dir_, "append People.dbf < rows.txt").status, 0);
    EXPECT_EQ(run(dir_, "index People.dbf byname.ntx 'UPPER(NAME)'").status, 0);
    EXPECT_EQ(run(dir_, "index People.dbf pos.ntx VALUE --for 'VALUE > 0' --descend").status, 0);
    EXPECT_EQ(run(dir_, "list People.dbf byname.ntx").out,
              text::cp852_to_utf8("Adam;-3.00;20240101;F;\nŁucja;100.00;;T;x\nŻaneta;12.50;20240301;T;memo one\n"));
    EXPECT_EQ(run(dir_, "list people.DBF POS.NTX").out,
              text::cp852_to_utf8("Łucja;100.00;;T;x\nŻaneta;12.50;20240301;T;memo one\n"));
    EXPECT_EQ(run(dir_, "check People.dbf byname.ntx pos.ntx").status, 0);
    {
        std::fstream f(host("byname.ntx"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(1024);
        f.put('\x05');  // more items on the root page than it holds
    }
    const CliRun broken = run(dir_, "check People.dbf byname.ntx");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.out.find("byname.ntx: broken index"), std::string::npos) << broken.out;
    const CliRun missing = run(dir_, "list nothere.dbf");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("[DOS error 2]"), std::string::npos) << missing.out;
}

}  // namespace
}  // namespace vk::dbf::testing
