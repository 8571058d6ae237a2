/*
 * Provides a one-shot scripted SMTP server and a maker of self-signed certificates for the client
 * tests. The constructor binds a loopback socket to a port the system picks and forks. The child
 * accepts one connection, answers according to the Script, logs each command line to dir/commands
 * and each unstuffed DATA line to dir/data, then exits. The parent closes its copy of the
 * listener; commands(), data() and the destructor first wait for the child, so the files are
 * complete when read.
 */
#include "smtp_test_server.h"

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
#include <iterator>

namespace vk::test {

namespace fs = std::filesystem;

// Builds a self-signed certificate from a P-256 key, with subject and issuer CN=test and validity
// from one day back for ten years. It carries the loopback IP as its alternative name and is
// marked as a CA, so the same file can serve as the client's trust anchor.
void make_certificate(const fs::path& cert_file, const fs::path& key_file) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    // Version value 2 means X.509 v3, which the extensions below require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -86400);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400L * 3650);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("test"), -1,
                               -1, 0);
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Both issuer and subject are x, so the extensions are built for a self-signed certificate.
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

TestServer::TestServer(const fs::path& dir, const Script& script) : dir_(dir) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so bind picks a free port, which getsockname then
    // reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(::listen(listener_, 4), 0);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The child inherits the listener and serves; the parent keeps only the port and pid.
    pid_ = ::fork();
    if (pid_ == 0) {
        serve(script);
        // _exit keeps the child from running the parent's atexit handlers and static destructors.
        _exit(0);
    }
    ::close(listener_);
}
TestServer::~TestServer() {
    finish();
}

std::vector<std::string> TestServer::commands() {
    finish();
    std::vector<std::string> lines;
    std::ifstream in(dir_ / "commands");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
std::string TestServer::data() {
    finish();
    std::ifstream in(dir_ / "data", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The pid is reset after the first wait, so later calls and the destructor return at once.
void TestServer::finish() {
    if (pid_ > 0) {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

void TestServer::serve(const Script& script) {
    int fd = ::accept(listener_, nullptr, nullptr);
    // Both files are truncated at the start of the session.
    std::ofstream log(dir_ / "commands"), data(dir_ / "data", std::ios::binary);
    SSL* ssl = nullptr;
    std::string buffer;
    auto put = [&](const std::string& text) {
        std::string bytes = text + "\r\n";
        if (ssl)
            SSL_write(ssl, bytes.data(), int(bytes.size()));
        else
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    };
    // Yields one line without its CRLF and reads more only when the buffer holds no full line;
    // returns false at end of stream or on a read error.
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
            // A lone dot ends DATA. Other lines lose one leading dot, which undoes the client's
            // dot-stuffing, and are stored with CRLF.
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
            // STARTTLS is offered only before the handshake, so the second EHLO lists just AUTH.
            if (script.starttls && !ssl) put("250-STARTTLS");
            put("250 AUTH " + script.auth);
        } else if (line == "STARTTLS") {
            put("220 2.0.0 Ready");
            SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate_file(ctx, (dir_ / "server.pem").c_str(), SSL_FILETYPE_PEM);
            SSL_CTX_use_PrivateKey_file(ctx, (dir_ / "server.key").c_str(), SSL_FILETYPE_PEM);
            ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd);
            // Bytes received in plain text before the handshake are dropped.
            buffer.clear();
            // A client that rejects the certificate aborts the handshake, which is logged before
            // the session ends.
            if (SSL_accept(ssl) != 1) {
                log << "handshake failed" << std::endl;
                break;
            }
        } else if (line == "AUTH LOGIN") {
            // The server sends two prompts and logs each answer as its own line, which the client
            // tests check.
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
            // QUIT ends the session; any command not matched above gets 500.
            put("221 bye");
            break;
        } else {
            put("500 unknown");
        }
    }
    ::close(fd);
}

}  // namespace vk::test
