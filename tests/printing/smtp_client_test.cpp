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

#include "support/temp_root.h"

namespace vk::printing {
namespace {

namespace fs = std::filesystem;

// A self-signed certificate for 127.0.0.1, serving as its own authority.
void make_certificate(const fs::path& cert_file, const fs::path& key_file) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -86400);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 3650);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        X509_add_ext(x, ext, -1);
        X509_EXTENSION_free(ext);
    }
    X509_sign(x, key, EVP_sha256());
    FILE* f = fopen(cert_file.c_str(), "w");
    PEM_write_X509(f, x);
    fclose(f);
    f = fopen(key_file.c_str(), "w");
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    fclose(f);
    X509_free(x);
    EVP_PKEY_free(key);
}

// What the server answers.
struct Script {
    bool starttls = true;
    std::string auth = "LOGIN PLAIN";
    std::string login_reply = "235 2.7.0 Accepted";
    std::string rcpt_reply = "250 OK";
    std::string final_reply = "250 2.0.0 queued";
};

// One connection served by a child process; its log holds the client's command lines, and the data (unstuffed)
// in a file of their own.
class TestServer {
  public:
    TestServer(const fs::path& dir, const Script& script) : dir_(dir) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(listener_, 4), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        pid_ = ::fork();
        if (pid_ == 0) {
            serve(script);
            _exit(0);
        }
        ::close(listener_);
    }
    ~TestServer() { finish(); }
    int port() const { return port_; }

    // Waits for the child to end (it ends when the client closes) and returns the command lines.
    std::vector<std::string> commands() {
        finish();
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "commands");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string data() {
        finish();
        std::ifstream in(dir_ / "data", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

  private:
    void finish() {
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    void serve(const Script& script) {
        int fd = ::accept(listener_, nullptr, nullptr);
        std::ofstream log(dir_ / "commands"), data(dir_ / "data", std::ios::binary);
        SSL* ssl = nullptr;
        std::string buffer;
        auto put = [&](const std::string& text) {
            std::string bytes = text + "\r\n";
            if (ssl) SSL_write(ssl, bytes.data(), int(bytes.size()));
            else ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        };
        auto get = [&](std::string& line) {
            for (;;) {
                size_t eol = buffer.find("\r\n");
                if (eol != std::string::npos) {
                    line = buffer.substr(0, eol);
                    buffer.erase(0, eol + 2);
                    return true;
                }
                char chunk[4096];
                long n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) return false;
                buffer.append(chunk, size_t(n));
            }
        };
        put("220 test ESMTP");
        std::string line;
        bool in_data = false;
        while (get(line)) {
            if (in_data) {
                if (line == ".") {
                    in_data = false;
                    log << line << std::endl;
                    put(script.final_reply);
                } else {
                    data << (line.starts_with(".") ? line.substr(1) : line) << "\r\n" << std::flush;
                }
                continue;
            }
            log << line << std::endl;
            if (line.starts_with("EHLO")) {
                put("250-test");
                if (script.starttls && !ssl) put("250-STARTTLS");
                put("250 AUTH " + script.auth);
            } else if (line == "STARTTLS") {
                put("220 2.0.0 Ready");
                SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
                SSL_CTX_use_certificate_file(ctx, (dir_ / "server.pem").c_str(), SSL_FILETYPE_PEM);
                SSL_CTX_use_PrivateKey_file(ctx, (dir_ / "server.key").c_str(), SSL_FILETYPE_PEM);
                ssl = SSL_new(ctx);
                SSL_set_fd(ssl, fd);
                buffer.clear();
                if (SSL_accept(ssl) != 1) {
                    log << "handshake failed" << std::endl;
                    break;
                }
            } else if (line == "AUTH LOGIN") {
                put("334 VXNlcm5hbWU6");
                if (!get(line)) break;
                log << line << std::endl;
                put("334 UGFzc3dvcmQ6");
                if (!get(line)) break;
                log << line << std::endl;
                put(script.login_reply);
            } else if (line.starts_with("AUTH PLAIN")) {
                put(script.login_reply);
            } else if (line.starts_with("MAIL FROM")) {
                put("250 OK");
            } else if (line.starts_with("RCPT TO")) {
                put(script.rcpt_reply);
            } else if (line == "DATA") {
                put("354 go ahead");
                in_data = true;
            } else if (line == "QUIT") {
                put("221 bye");
                break;
            } else {
                put("500 unknown");
            }
        }
        ::close(fd);
    }

    fs::path dir_;
    int listener_ = -1;
    int port_ = 0;
    pid_t pid_ = -1;
};

std::string host_name() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

class Smtp : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = root.path();
        make_certificate(dir / "server.pem", dir / "server.key");
        make_certificate(dir / "other.pem", dir / "other.key");
        ::setenv("VK_SMTP_CA_FILE", (dir / "server.pem").c_str(), 1);
        std::ofstream(dir / "raport.prn", std::ios::binary) << "WYDRUK\r\n.\r\nkoniec";
    }
    void TearDown() override { ::unsetenv("VK_SMTP_CA_FILE"); }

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
    const std::string ehlo = "EHLO " + host_name();
    EXPECT_EQ(server.commands(),
              (std::vector<std::string>{ehlo, "STARTTLS", ehlo, "AUTH LOGIN", "amFuQGZpcm1hLnBs", "dGFqbmU=",
                                        "MAIL FROM: <jan@firma.pl>", "RCPT TO: <a@x.pl>", "RCPT TO: <b@y.pl>",
                                        "RCPT TO: <jan@firma.pl>", "DATA", ".", "QUIT"}));
    const std::string data = server.data();
    EXPECT_NE(data.find("X-Priority: 1\r\n"), std::string::npos);
    EXPECT_NE(data.find("Subject: =?ISO-8859-2?B?" + base64_encode("Wydruk") + "?="), std::string::npos);
    EXPECT_NE(data.find(base64_encode("WYDRUK\r\n.\r\nkoniec")), std::string::npos);
    EXPECT_NE(data.find("filename=\"=?UTF-8?B?" + base64_encode("raport.prn") + "?=\""), std::string::npos);
    EXPECT_NE(data.find(base64_encode("Tre\xb6\xe6")), std::string::npos);
}

TEST_F(Smtp, PlainWhenLoginIsNotOffered) {
    TestServer server(dir, {.auth = "PLAIN"});
    ASSERT_TRUE(send_mail(job(server.port())));
    auto commands = server.commands();
    ASSERT_GE(commands.size(), 4u);
    EXPECT_EQ(commands[3], "AUTH PLAIN AGphbkBmaXJtYS5wbAB0YWpuZQ==");
    EXPECT_EQ(commands[4], "MAIL FROM: <jan@firma.pl>");
    EXPECT_EQ(commands.back(), "QUIT");
}

// Each refusal fails the send; where the password must not travel, no AUTH is sent, and nothing is sent after a
// failed step.
TEST_F(Smtp, RefusalsAndUnsafeConnectionsFailTheSend) {
    struct Case {
        const char* what;
        Script script;
        const char* ca;  // the trust anchors' file, in the test's folder
        const char* host;
        bool auth_sent;
        bool data_sent;
    } cases[] = {
        {"recipient refused", {.rcpt_reply = "550 no such user"}, "server.pem", "127.0.0.1", true, false},
        {"recipient deferred", {.rcpt_reply = "450 try later"}, "server.pem", "127.0.0.1", true, false},
        {"message deferred", {.final_reply = "451 try later"}, "server.pem", "127.0.0.1", true, true},
        {"message refused", {.final_reply = "554 rejected"}, "server.pem", "127.0.0.1", true, true},
        {"login refused", {.login_reply = "535 bad"}, "server.pem", "127.0.0.1", true, false},
        {"no STARTTLS", {.starttls = false}, "server.pem", "127.0.0.1", false, false},
        {"untrusted certificate", {}, "other.pem", "127.0.0.1", false, false},
        {"certificate of another host", {}, "server.pem", "localhost", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("VK_SMTP_CA_FILE", (dir / c.ca).c_str(), 1);
        TestServer server(dir, c.script);
        MailJob j = job(server.port());
        j.server = c.host;
        EXPECT_FALSE(send_mail(j));
        auto commands = server.commands();
        bool auth = false, mail = false, data = false;
        for (const auto& line : commands) {
            auth |= line.starts_with("AUTH") || line == "dGFqbmU=";
            mail |= line.starts_with("MAIL");
            data |= line == "DATA";
        }
        EXPECT_EQ(auth, c.auth_sent);
        EXPECT_EQ(data, c.data_sent);
        if (!c.auth_sent) {
            EXPECT_FALSE(mail);
        }
    }
}

TEST_F(Smtp, NoServerFails) {
    int port;
    {
        TestServer server(dir, {});
        port = server.port();
        send_mail(job(port));  // served once; the child is gone afterwards
        server.commands();
    }
    EXPECT_FALSE(send_mail(job(port)));
}

TEST_F(Smtp, DataLinesArriveWholeAcrossPieces) {
    TestServer server(dir, {});
    SmtpUrl url{.user = "jan&at;firma.pl", .password = "tajne", .host = "127.0.0.1", .port = server.port(),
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
    EXPECT_EQ(server.commands()[6], "MAIL FROM: <jan@firma.pl>");
}

TEST_F(Smtp, UnsafeAddressesSendNothing) {
    for (const char* bad : {"a@x.pl\r\nRCPT TO:<e@v.pl>", "a x@y.pl", "ax.pl", "a@b@c.pl", "<a@x.pl>", "a@x.pl,b@y.pl",
                            "@x.pl", "a@", ""}) {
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

TEST_F(Smtp, HeadersTakeNoLineEndsFromTheUserAndNamesAreEncoded) {
    const fs::path odd = dir / "a\"\r\nX-Evil: 1.prn";
    std::ofstream(odd) << "x";
    MailJob j = job(25);
    j.subject = "Temat\r\nBcc: evil@x.pl";
    j.files = {odd};
    const std::string m = build_mime_message(j, "B");
    EXPECT_EQ(m.find("\r\nBcc:"), std::string::npos);
    EXPECT_EQ(m.find("\r\nX-Evil"), std::string::npos);
    EXPECT_NE(m.find("Subject: =?ISO-8859-2?B?" + base64_encode("TematBcc: evil@x.pl") + "?="), std::string::npos);
    EXPECT_NE(m.find(base64_encode(odd.filename().string())), std::string::npos);
    EXPECT_EQ(m.find("X-Priority"), std::string::npos);  // priority 3: no header
}

}  // namespace
}  // namespace vk::printing
