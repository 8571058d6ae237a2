// Sending files by mail on the scripted terminal: what the user is told on each way out.
#include "printing/mail_send.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <tuple>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "print_fixture.h"
#include "printing/mail_params.h"
#include "printing/smtp_client.h"
#include "smtp_test_server.h"
#include "startup/param_store.h"
#include "startup/users.h"
#include "tables/catalogue.h"
#include "tables/data_sets.h"
#include "tables/opener.h"

namespace vk::printing {
namespace {

class MailSend : public test::PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
        startup::clear_param_store();
        startup::current_user().ident = "JAN";
        startup::INITDEFPRMS();
        mail_params() = Value();
    }
    void active(bool on) {
        READMAILPARAMS();
        mail_params().at(MAIL::kActive) = Value(on);
        mail_params().at(MAIL::kServer) = Value("127.0.0.1");
        mail_params().at(MAIL::kPort) = Value(1);  // nothing listens: a send that is not refused first fails
        mail_params().at(MAIL::kSender) = Value("jan@firma.pl");
    }
};

TEST_F(MailSend, EachWayOutIsToldAndNothingIsSent) {
    write("RAPORT.PRN", "wydruk");
    const Value files = Value::make_array({Value("RAPORT.PRN")});
    const struct {
        const char* what;
        int params;  // 0 none, 1 inactive, 2 active
        bool with_files;
        const char* keys;
        std::string message;
    } cases[] = {
        {"no parameters", 0, true, "", "Brak parametrów poczty."},
        {"inactive", 1, true, "", "Obsługa poczty nieaktywna."},
        {"no file chosen", 2, false, "Esc\n", "Nie wybrano plików do wysłania."},
        {"form left", 2, true, "Esc\n", "Rezygnacja z wysłania poczty."},
        {"a recipient that is no address", 2, true, "Ctrl+Y\n\"a b@x.pl;c@y.pl\"\nPgDn\n",
         "Adres odbiorcy a b@x.pl jest nieprawidłowy;poczta nie została wysłana."},
        {"a recipient holding \">\"", 2, true, "Ctrl+Y\n\"a@x.pl>\"\nPgDn\n",
         "Adres odbiorcy a@x.pl> jest nieprawidłowy;poczta nie została wysłana."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mail_params() = Value();
        if (c.params) active(c.params == 2);
        texts.clear();
        keys(c.keys);
        EXPECT_FALSE(KORASENDMAIL(Value(), Value(), c.with_files ? files : Value()));
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.message);
        EXPECT_TRUE(std::filesystem::exists(root() / "RAPORT.PRN"));
    }
}

// Through the test's server: the files made for the mail go once the server took it and stay when it did not;
// the user's own file always stays.
TEST_F(MailSend, SentThroughTheServerWithTheCallersTemporaryFile) {
    test::make_certificate(root() / "server.pem", root() / "server.key");
    ::setenv("VK_SMTP_CA_FILE", (root() / "server.pem").c_str(), 1);
    write("RAPORT.PRN", "wydruk");
    for (const char* final_reply : {"554 rejected", "250 queued"}) {
        SCOPED_TRACE(final_reply);
        const bool accepted = final_reply[0] == '2';
        const std::string made = os::create_temp_file("MAIL", "PDF");
        ASSERT_FALSE(made.empty());
        std::ofstream(os::to_host(made)) << "%PDF";
        test::TestServer server(root(), {.final_reply = final_reply});
        active(true);
        mail_params().at(MAIL::kPort) = Value(server.port());
        mail_params().at(MAIL::kPassword) = Value(CODEPASSWD("tajne"));
        texts.clear();
        keys("Ctrl+Y\n\"a@x.pl\"\nPgDn\n");
        EXPECT_EQ(
            KORASENDMAIL(Value(), Value("Wydruk"), Value::make_array({Value("RAPORT.PRN"), Value(made)})),
            accepted);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(),
                  accepted ? "Poczta została wysłana."
                           : "Wystąpił błąd podczas wysyłania poczty.;Odpowiedź serwera: 554 rejected");
        const auto commands = server.commands();
        EXPECT_NE(std::find(commands.begin(), commands.end(), "RCPT TO: <jan@firma.pl>"), commands.end());
        EXPECT_NE(server.data().find("Content-Disposition: attachment"), std::string::npos);
        EXPECT_EQ(std::filesystem::exists(os::to_host(made)), !accepted);
        EXPECT_TRUE(std::filesystem::exists(root() / "RAPORT.PRN"));
    }
    ::unsetenv("VK_SMTP_CA_FILE");
}

// A password with Polish letters reaches the server in UTF-8 by either way of logging in.
TEST_F(MailSend, APolishPasswordGoesOutInUtf8) {
    test::make_certificate(root() / "server.pem", root() / "server.key");
    ::setenv("VK_SMTP_CA_FILE", (root() / "server.pem").c_str(), 1);
    write("RAPORT.PRN", "wydruk");
    const std::string utf8 = "Tajne#Has\xC5\x82o1";
    const struct {
        const char* auth;
        std::string line;
    } cases[] = {
        {"LOGIN PLAIN", base64_encode(utf8)},
        {"PLAIN",
         "AUTH PLAIN " + base64_encode(std::string(1, '\0') + "jan@firma.pl" + std::string(1, '\0') + utf8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.auth);
        test::TestServer server(root(), {.auth = c.auth});
        active(true);
        mail_params().at(MAIL::kPort) = Value(server.port());
        mail_params().at(MAIL::kPassword) = Value(CODEPASSWD("Tajne#Hasło1"));
        texts.clear();
        keys("Ctrl+Y\n\"a@x.pl\"\nPgDn\n");
        EXPECT_TRUE(KORASENDMAIL(Value(), Value("Wydruk"), Value::make_array({Value("RAPORT.PRN")})))
            << (texts.empty() ? std::string() : texts.back());
        const auto commands = server.commands();
        EXPECT_NE(std::find(commands.begin(), commands.end(), c.line), commands.end());
    }
    ::unsetenv("VK_SMTP_CA_FILE");
}

// A failed send keeps its message and tells under it why: the server's reply, or which check failed.
TEST_F(MailSend, AFailedSendTellsWhy) {
    test::make_certificate(root() / "server.pem", root() / "server.key");
    test::make_certificate(root() / "other.pem", root() / "other.key");
    write("RAPORT.PRN", "wydruk");
    const struct {
        const char* what;
        bool server;
        test::Script script;
        const char* ca;
        const char* host;
        std::string reason;
    } cases[] = {
        {"wrong password",
         true,
         {.login_reply = "535 5.7.8 Authentication failed"},
         "server.pem",
         "127.0.0.1",
         "Odpowiedź serwera: 535 5.7.8 Authentication failed"},
        {"untrusted certificate",
         true,
         {},
         "other.pem",
         "127.0.0.1",
         "Certyfikat serwera nie pochodzi od zaufanego wystawcy."},
        {"certificate of another host",
         true,
         {},
         "server.pem",
         "localhost",
         "Certyfikat serwera wystawiono dla innej nazwy niż localhost."},
        {"server without TLS",
         true,
         {.starttls = false},
         "server.pem",
         "127.0.0.1",
         "Serwer nie oferuje połączenia szyfrowanego (TLS); hasła nie wysłano."},
        {"connection refused",
         false,
         {},
         "server.pem",
         "127.0.0.1",
         "Brak połączenia z serwerem 127.0.0.1:1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("VK_SMTP_CA_FILE", (root() / c.ca).c_str(), 1);
        std::optional<test::TestServer> server;
        if (c.server) server.emplace(root(), c.script);
        active(true);
        mail_params().at(MAIL::kServer) = Value(c.host);
        if (server) mail_params().at(MAIL::kPort) = Value(server->port());
        mail_params().at(MAIL::kPassword) = Value(CODEPASSWD("tajne"));
        texts.clear();
        keys("Ctrl+Y\n\"a@x.pl\"\nPgDn\n");
        EXPECT_FALSE(KORASENDMAIL(Value(), Value("Wydruk"), Value::make_array({Value("RAPORT.PRN")})));
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "Wystąpił błąd podczas wysyłania poczty.;" + c.reason);
        if (server) server->commands();
    }
    ::unsetenv("VK_SMTP_CA_FILE");
}

// "Wybór" appends the e-mails of the clients marked in the chooser to the typed recipients (a client without one
// adds nothing), and the message goes to each of them; the clients table is closed again.
TEST_F(MailSend, ClientsChosenAreAddedToTheRecipients) {
    std::filesystem::create_directories(root() / "DANE");
    dbf::set_deleted_hidden(true);
    tables::SetDescriptor set;
    set.set = 1;
    set.branch = 1;
    set.classes["04_BA0"] = tables::ClassEntry{"\\DANE\\", 1, "Klienci", "04_BA0"};
    tables::set_current_set(set);
    // The clients table as its module makes it: its own key fields and the catalogue's.
    const auto clients = tables::KORAFILE(33);
    ASSERT_TRUE(clients.has_value());
    dbf::Structure structure{{"KLIENT", 'C', 15, 0}, {"MIASTO", 'C', 20, 0}};
    for (const auto& f : clients->fields)
        structure.push_back({f.name, f.type, f.len_of.empty() ? f.len : 14, f.dec});
    ASSERT_TRUE(dbf::create("\\DANE\\" + clients->dbf, structure));
    ASSERT_TRUE(tables::KORAOPEN(33, {}, "P"));
    for (const auto& [symbol, name, address] : {std::tuple{"A1", "Alfa", "alfa@x.pl"}, std::tuple{"B2", "Beta", ""},
                                                std::tuple{"C3", "Gamma", "gamma@y.pl"}}) {
        dbf::append();
        dbf::put("KLIENT", Value(symbol));
        dbf::put("NAZWA1", Value(name));
        dbf::put("TELEX", Value(address));
    }
    tables::KORACLOSE(33);

    test::make_certificate(root() / "server.pem", root() / "server.key");
    ::setenv("VK_SMTP_CA_FILE", (root() / "server.pem").c_str(), 1);
    write("RAPORT.PRN", "wydruk");
    test::TestServer server(root(), {});
    active(true);
    mail_params().at(MAIL::kPort) = Value(server.port());
    mail_params().at(MAIL::kCopy) = Value(false);
    // A recipient typed; on to "Wybór"; all three clients marked; the form accepted.
    keys("Ctrl+Y\n\"a@x.pl\"\nDown\nEnter\nSpace\nDown\nSpace\nDown\nSpace\nEnter\nPgDn\n");
    EXPECT_TRUE(KORASENDMAIL(Value(), Value("Wydruk"), Value::make_array({Value("RAPORT.PRN")})))
        << (texts.empty() ? std::string() : texts.back());
    ::unsetenv("VK_SMTP_CA_FILE");
    std::vector<std::string> recipients;
    for (const std::string& c : server.commands())
        if (c.rfind("RCPT TO:", 0) == 0) recipients.push_back(c);
    EXPECT_EQ(recipients,
              (std::vector<std::string>{"RCPT TO: <a@x.pl>", "RCPT TO: <alfa@x.pl>", "RCPT TO: <gamma@y.pl>"}));
    EXPECT_EQ(dbf::area_of("KL"), 0);
}

// What fn gives, run in a forked child; nothing when the child did not end by itself with its answer written. A
// child that never ends is left to the test run's own time limit, which fails it: nothing here waits on a clock.
std::optional<std::string> in_child(const std::function<std::string()>& fn) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        const std::string text = fn();
        const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string got;
    char buffer[512];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno != EINTR) break;
        if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return got;
}

// The attachments' folder typed as a host path: where a drive of the program reaches it the chooser opens
// there; one outside the drives, or a folder that does not exist, is refused with a message. The chooser
// returns on each, never looping without input.
TEST_F(MailSend, AHostPathFolderOpensTheChooserAndAnUnusableOneIsRefused) {
    std::filesystem::create_directories(root() / "WYSYLKA");
    std::ofstream(root() / "WYSYLKA" / "RAPORT.PRN") << "wydruk";
    char outside_template[] = "/tmp/vk-mail-outside-XXXXXX";
    ASSERT_NE(::mkdtemp(outside_template), nullptr);
    const std::string outside = outside_template;
    const struct {
        const char* what;
        std::string folder;
        const char* keys;  // ".." and "RAPORT.PRN" listed: the file picked, no more files
        std::string chosen;
        std::string told;
    } cases[] = {
        {"under the root", (root() / "WYSYLKA").string(), "Down\nEnter\nEsc\n", "\\WYSYLKA\\RAPORT.PRN", ""},
        {"outside the drives", outside, "", "",
         "Folder " + outside + " leży poza dyskami programu;(katalog --root i dyski z pliku DRIVES.INI)."},
        {"missing", "C:\\BRAK", "", "", "Folder C:\\BRAK nie istnieje."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        active(true);
        mail_params().at(MAIL::kFolder) = Value(c.folder);
        texts.clear();
        keys(c.keys);
        const std::optional<std::string> got = in_child([this] {
            const std::vector<std::string> files = GETFILETOSEND();
            return (files.size() == 1 ? files[0] : std::to_string(files.size())) + "|" +
                   (texts.empty() ? std::string() : texts.back());
        });
        ASSERT_TRUE(got.has_value()) << "the chooser did not return";
        const std::string file = got->substr(0, got->find('|'));
        if (c.chosen.empty()) {
            EXPECT_EQ(file, "0");
        } else {
            EXPECT_TRUE(file.ends_with(c.chosen)) << file;
            EXPECT_EQ(os::to_host(file), root() / "WYSYLKA" / "RAPORT.PRN");
        }
        EXPECT_EQ(got->substr(got->find('|') + 1), c.told);
    }
    std::filesystem::remove_all(outside);
}

}  // namespace
}  // namespace vk::printing
