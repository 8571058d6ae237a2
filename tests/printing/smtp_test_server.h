// A scripted SMTP server for the tests: a forked process serving one connection on a loopback port that the
// system chose, STARTTLS with a certificate made by the test.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vk::test {

// A self-signed certificate for 127.0.0.1, serving as its own authority.
void make_certificate(const std::filesystem::path& cert_file, const std::filesystem::path& key_file);

// What the server answers.
struct Script {
    bool starttls = true;
    std::string auth = "LOGIN PLAIN";
    std::string login_reply = "235 2.7.0 Accepted";
    std::string rcpt_reply = "250 OK";
    std::string final_reply = "250 2.0.0 queued";
};

// One connection served by a child process (certificate "server.pem" and key "server.key" of the folder); the
// folder's "commands" holds the client's command lines and "data" the message (unstuffed).
class TestServer {
  public:
    TestServer(const std::filesystem::path& dir, const Script& script);
    ~TestServer();
    int port() const { return port_; }
    // Wait for the child to end (it ends when the client closes) and give what it received.
    std::vector<std::string> commands();
    std::string data();

  private:
    void finish();
    void serve(const Script& script);

    std::filesystem::path dir_;
    int listener_ = -1;
    int port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vk::test
