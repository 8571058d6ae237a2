// The built program as the menu shell on a fresh demo, tried as a new user would: the mail settings set from the
// shell's "Obsługa poczty" item, then a print file sent with Alt+S through the test's server, and with the
// server gone the failure said and the file kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "printing/smtp_client.h"
#include "smtp_test_server.h"
#include "support/scripted_run.h"

namespace vk {
namespace {

namespace fs = std::filesystem;

class MailShellRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::ScriptedRun::built()) GTEST_SKIP() << "vekst or vk_demo not built";
        ASSERT_TRUE(run_.install());
        run_.set_arguments("--shell");
        std::ofstream(run_.root() / "TQ" / "INSTAL" / "wmenu.scr", std::ios::binary)
            << "FUNCTION;;;POCZTA\nFUNCTION;;K;ENDMENU\n";
        fs::create_directories(run_.root() / "POCZTA");
        std::ofstream(run_.root() / "POCZTA" / "RAPORT.PRN", std::ios::binary) << "WYDRUK RAPORTU\r\n";
        test::make_certificate(run_.dir() / "server.pem", run_.dir() / "server.key");
        run_.set_environment("VK_SMTP_CA_FILE", (run_.dir() / "server.pem").string());
    }
    test::ScriptedRun run_{"vk-mail-shell"};
};

TEST_F(MailShellRun, SettingsSetInTheShellThenAPrintFileSentWithAltS) {
    test::TestServer server(run_.dir(), {});
    // The login; "Obsługa poczty": mail on, the server, its password, the sender, the port, the folder; OK.
    const std::string settings = "Enter\nEnter\nSpace\nDown\n\"127.0.0.1\"\nDown\nEnter\n\"tajne\"\nEnter\n"
                                 "Down\n\"jan@firma.pl\"\nDown\nDown\nDown\nCtrl+Y\n\"" +
                                 std::to_string(server.port()) + "\"\nDown\n\"\\POCZTA\\\"\nPgDn\n";
    // Alt+S: the print file picked ("..", "RAPORT.PRN"), no more files; a recipient; OK; the shell ended.
    const std::string send = "Alt+S\nDown\nEnter\nEsc\n\"a@x.pl\"\nPgDn\nEnter\n\"K\"\nEnter\n";
    EXPECT_EQ(run_.run(settings + send), 0) << run_.errors();
    EXPECT_TRUE(run_.shown("Obsługa poczty")) << run_.screens_text();
    EXPECT_TRUE(run_.shown("Przygotowanie wiadomości")) << run_.screens_text();
    EXPECT_TRUE(run_.shown("Poczta została wysłana.")) << run_.screens_text();
    const auto commands = server.commands();
    EXPECT_NE(std::find(commands.begin(), commands.end(), "RCPT TO: <a@x.pl>"), commands.end());
    const std::string data = server.data();
    EXPECT_NE(data.find("filename=\"=?UTF-8?B?" + printing::base64_encode("RAPORT.PRN") + "?=\""), std::string::npos);
    EXPECT_NE(data.find(printing::base64_encode("WYDRUK RAPORTU\r\n")), std::string::npos) << data;
    EXPECT_TRUE(fs::exists(run_.root() / "POCZTA" / "RAPORT.PRN"));

    // The server gone: the settings as they are (Alt+S is bound once they were confirmed), the send fails.
    EXPECT_EQ(run_.run("Enter\nEnter\nPgDn\n" + send), 0) << run_.errors();
    EXPECT_TRUE(run_.shown("Wystąpił błąd podczas wysyłania poczty.")) << run_.screens_text();
    EXPECT_FALSE(run_.shown("Poczta została wysłana."));
    EXPECT_TRUE(fs::exists(run_.root() / "POCZTA" / "RAPORT.PRN"));
}

}  // namespace
}  // namespace vk
