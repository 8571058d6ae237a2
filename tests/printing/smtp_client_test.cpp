// The SMTP client against a scripted server started by the test: a forked process on a loopback port that the
// system chose, with a certificate made here.
#include "printing/smtp_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "smtp_test_server.h"
#include "support/temp_root.h"

namespace vk::printing {
namespace {

namespace fs = std::filesystem;
using test::make_certificate;
using test::Script;
using test::TestServer;

// The name the client is expected to send in EHLO. The buffer is zeroed and one byte short of its
// size is passed, so the result stays terminated even if the name is cut.
std::string host_name() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// Each test gets a fresh temporary folder with two self-signed certificates. server.pem is the one
// the scripted server presents and the client trusts through VK_SMTP_CA_FILE; other.pem is
// unrelated and is used to make trust fail.
class Smtp : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = root.path();
        make_certificate(dir / "server.pem", dir / "server.key");
        make_certificate(dir / "other.pem", dir / "other.key");
        ::setenv("VK_SMTP_CA_FILE", (dir / "server.pem").c_str(), 1);
        // The attachment holds a line with a lone dot, which would end DATA if sent raw; the check
        // at 363 requires it to arrive whole inside the base64 body.
        std::ofstream(dir / "raport.prn", std::ios::binary) << "WYDRUK\r\n.\r\nkoniec";
    }
    // The environment variable is process-wide, so it is cleared to keep it out of later tests.
    void TearDown() override { ::unsetenv("VK_SMTP_CA_FILE"); }

    // The job has three recipients, one of them the sender, and a body of single-byte characters.
    // The server is named by the loopback IP so that it matches the IP alternative name in the
    // certificate.
    MailJob job(int port) const {
        MailJob j;
        j.server = "127.0.0.1";
        j.port = port;
        j.from = j.user = "jan@firma.pl";
        j.password = "tajne";
        j.to = {"a@x.pl", "b@y.pl", "jan@firma.pl"};
        j.subject = "Wydruk";
        j.body = "Tre\xb6\xe6";
        j.files = {dir / "raport.prn"};
        return j;
    }

    test::TempRoot root;
    fs::path dir;
};

TEST_F(Smtp, LoginOverStartTlsDeliversTheMessageWithItsFile) {
    TestServer server(dir, {});
    MailJob j = job(server.port());
    j.priority = 1;
    std::string error;
    ASSERT_TRUE(send_mail(j, &error)) << error;
    // EHLO is sent again after STARTTLS because the capabilities offered in plain text no longer
    // count. The two lines after AUTH LOGIN are the client's answers to the server's two prompts.
    const std::string ehlo = "EHLO " + host_name();
    EXPECT_EQ(server.commands(), (std::vector<std::string>{
                                     ehlo, "STARTTLS", ehlo, "AUTH LOGIN", "amKcHFTjkm0uMsKz",
                                     "dGFqbmU=", "MAIL FROM: <jan@firma.pl>", "RCPT TO: <a@x.pl>",
                                     "RCPT TO: <b@y.pl>", "RCPT TO: <jan@firma.pl>", "DATA", ".", "QUIT"}));
    // data() returns the DATA lines with dot-stuffing undone. The checks look for the priority
    // header, the ISO-8859-2 encoded-word subject, the base64 attachment, its name as a UTF-8
    // encoded word, and the base64 body.
    const std::string data = server.data();
    EXPECT_NE(data.find("X-Priority: 1\r\n"), std::string::npos);
    EXPECT_NE(data.find("Subject: =?ISO-8859-2?B?" + base64_encode("Wydruk") + "?="), std::string::npos);
    EXPECT_NE(data.find(base64_encode("WYDRUK\r\n.\r\nkoniec")), std::string::npos);
    EXPECT_NE(data.find("filename=\"=?UTF-8?B?" + base64_encode("raport.prn") + "?=\""), std::string::npos);
    EXPECT_NE(data.find(base64_encode("Tre\xb6\xe6")), std::string::npos);
}

// The server offers only PLAIN, so the client must send its credentials in a single AUTH PLAIN
// line at index 3, with MAIL FROM directly after it at index 4.
TEST_F(Smtp, PlainWhenLoginIsNotOffered) {
    TestServer server(dir, {.auth = "PLAIN"});
    ASSERT_TRUE(send_mail(job(server.port())));
    auto commands = server.commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[3], "AUTH PLAIN AGphbkBmaXJtYS5wbAB0YWpuZQ==");
    EXPECT_EQ(commands[4], "MAIL FROM: <jan@firma.pl>");
    EXPECT_EQ(commands.back(), "QUIT");
}

// Each refusal fails the send; where the password must not travel, no AUTH is sent, and nothing is sent after
// a failed step.
TEST_F(Smtp, RefusalsAndUnsafeConnectionsFailTheSend) {
    // auth_sent and data_sent say whether any login line or DATA reached the server. fault and
    // error are what send_mail must report: error holds the server's reply for refusals and is
    // empty for TLS faults.
    struct Case {
        const char* what;
        Script script;
        const char* ca;  // the trust anchors' file, in the test's folder
        const char* host;
        bool auth_sent;
        bool data_sent;
        MailFault fault;
        const char* error;  // what the failure concerns
    } cases[] = {
        {"recipient refused",
         {.rcpt_reply = "550 no such user"},
         "server.pem",
         "127.0.0.1",
         true,
         false,
         MailFault::kReply,
         "550 no such user"},
        {"recipient deferred",
         {.rcpt_reply = "450 try later"},
         "server.pem",
         "127.0.0.1",
         true,
         false,
         MailFault::kReply,
         "450 try later"},
        {"message deferred",
         {.final_reply = "451 try later"},
         "server.pem",
         "127.0.0.1",
         true,
         true,
         MailFault::kReply,
         "451 try later"},
        {"message refused",
         {.final_reply = "554 rejected"},
         "server.pem",
         "127.0.0.1",
         true,
         true,
         MailFault::kReply,
         "554 rejected"},
        {"login refused",
         {.login_reply = "535 bad"},
         "server.pem",
         "127.0.0.1",
         true,
         false,
         MailFault::kReply,
         "535 bad"},
        {"no STARTTLS", {.starttls = false}, "server.pem", "127.0.0.1", false, false, MailFault::kNoTls, ""},
        {"untrusted certificate", {}, "other.pem", "127.0.0.1", false, false, MailFault::kUntrusted, ""},
        {"certificate of another host",
         {},
         "server.pem",
         "localhost",
         false,
         false,
         MailFault::kWrongHost,
         ""},
    };
    // Each case gets its own server and CA file. The host "localhost" against a certificate that
    // names only the loopback IP must give the wrong-host fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("VK_SMTP_CA_FILE", (dir / c.ca).c_str(), 1);
        TestServer server(dir, c.script);
        MailJob j = job(server.port());
        j.server = c.host;
        std::string error;
        // fault starts at kNone, so an equal result proves send_mail wrote it.
        MailFault fault = MailFault::kNone;
        EXPECT_FALSE(send_mail(j, &error, &fault));
        EXPECT_EQ(fault, c.fault);
        EXPECT_EQ(error, c.error);
        auto commands = server.commands();
        bool auth = false, mail = false, data = false;
        for (const auto& line : commands) {
            // The literal is the second login line seen in the first test, so it counts as
            // authentication too.
            auth |= line.starts_with("AUTH") || line == "dGFqbmU=";
            mail |= line.starts_with("MAIL");
            data |= line == "DATA";
        }
        EXPECT_EQ(auth, c.auth_sent);
        EXPECT_EQ(data, c.data_sent);
        // When the session stopped before login, it must also have stopped before MAIL FROM.
        if (!c.auth_sent) {
            EXPECT_FALSE(mail);
        }
    }
}

// The first send lets the one-shot server serve and exit, and commands() waits for the child. The
// port is therefore closed when the second send connects, which must fail with kConnection.
TEST_F(Smtp, NoServerFails) {
    int port;
    {
        TestServer server(dir, {});
        port = server.port();
        send_mail(job(port));  // served once; the child is gone afterwards
        server.commands();
    }
    MailFault fault = MailFault::kNone;
    EXPECT_FALSE(send_mail(job(port), nullptr, &fault));
    EXPECT_EQ(fault, MailFault::kConnection);
}

// The DATA text is written in two pieces, split right after a lone dot and before its line end.
// Each line that starts with a dot must still be doubled exactly once, so the server, which strips
// one leading dot, gets back the text plus a final CRLF.
TEST_F(Smtp, DataLinesArriveWholeAcrossPieces) {
    TestServer server(dir, {});
    SmtpUrl url{.user = "jan&at;firma.pl",
                .password = "tajne",
                .host = "127.0.0.1",
                .port = server.port(),
                .file = "a@x.pl"};
    auto client = tIPClientSMTP::New(url);
    ASSERT_TRUE(client->OpenSecure(true));
    ASSERT_TRUE(client->is_secure());
    ASSERT_TRUE(client->Auth("jan&at;firma.pl", "tajne"));
    const std::string text = "one\r\n.\r\n..two\r\n.";
    ASSERT_EQ(client->Write(text.substr(0, 6)), 6);
    ASSERT_EQ(client->Write(text.substr(6)), long(text.size() - 6));
    ASSERT_TRUE(client->Commit());
    client->Close();
    EXPECT_EQ(server.data(), text + "\r\n");
    // Index 6 comes after EHLO, STARTTLS, EHLO, AUTH LOGIN and its two lines; the &at; in the user
    // must appear there as @.
    EXPECT_EQ(server.commands()[6], "MAIL FROM: <jan@firma.pl>");
}

// Each bad address, as a recipient and then as the sender, must be refused and reported as the
// error text itself. The list covers an embedded line break, a space, a missing @, two @, angle
// brackets, a comma list, an empty local part, an empty domain and an empty string.
TEST_F(Smtp, UnsafeAddressesSendNothing) {
    for (const char* bad : {"a@x.pl\r\nRCPT TO:<e@v.pl>", "a x@y.pl", "ax.pl", "a@b@c.pl", "<a@x.pl>",
                            "a@x.pl,b@y.pl", "@x.pl", "a@", ""}) {
        SCOPED_TRACE(bad);
        MailJob j = job(1);  // no server: a check that passed by mistake fails at the connection instead
        j.to = {"ok@x.pl", bad};
        std::string error;
        EXPECT_FALSE(send_mail(j, &error));
        EXPECT_EQ(error, bad);
        j.to = {"ok@x.pl"};
        j.from = bad;
        EXPECT_FALSE(send_mail(j, &error));
        EXPECT_EQ(error, bad);
    }
}

// Only the message is built and nothing is sent, so port 25 is never used. CR and LF are dropped
// from the subject, whose words then run together, and the odd file name appears only
// base64-encoded, so neither can start a header line.
TEST_F(Smtp, HeadersTakeNoLineEndsFromTheUserAndNamesAreEncoded) {
    const fs::path odd = dir / "a\"\r\nX-Evil: 1.prn";
    std::ofstream(odd) << "x";
    MailJob j = job(25);
    j.subject = "Temat\r\nBcc: evil@x.pl";
    j.files = {odd};
    const std::string m = build_mime_message(j, "B");
    EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(m.find("\r\nX-Evil"), std::string::npos);
    EXPECT_NE(m.find("Subject: =?ISO-8859-2?B?" + base64_encode("TematBcc: evil@x.pl") + "?="),
              std::string::npos);
    EXPECT_NE(m.find(base64_encode(odd.filename().string())), std::string::npos);
    EXPECT_EQ(m.find("X-Priority"), std::string::npos);  // priority 3: no header
}

// The trace holds the session without the login's secrets; a log grown past its limit is kept as the one before
// and the session starts a new one.
TEST_F(Smtp, TraceLeavesOutTheSecretsAndStartsAnewPastItsLimit) {
    // The log starts at exactly kTraceLimit bytes, so this session must rotate it unchanged to
    // smtp.log.1 and write a fresh log with none of the old x's.
    const fs::path log = dir / "smtp.log";
    std::ofstream(log, std::ios::binary) << std::string(kTraceLimit, 'x');
    TestServer server(dir, {});
    MailJob j = job(server.port());
    j.trace = true;
    j.trace_file = log;
    ASSERT_TRUE(send_mail(j));
    EXPECT_EQ(fs::file_size(dir / "smtp.log.1"), kTraceLimit);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    EXPECT_NE(text.str().find("MAIL FROM: <jan@firma.pl>"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find(std::string(16, 'x')), std::string::npos);
    // Neither of the base64 login lines nor the plain password may appear in the trace.
    for (const char* secret : {"amKcHFTjkm0uMsKz", "dGFqbmU=", "tajne"})
        EXPECT_EQ(text.str().find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace vk::printing
