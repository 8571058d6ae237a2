// The SMTP client and the mail sender: a message with its attachments delivered to the user's server, over
// TLS whenever the server offers it (and always when a password is to be sent).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vk::printing {

// What stopped a delivery.
enum class MailFault {
    kNone,
    kAddress,     // an address that may not go into a command or a header
    kAttachment,  // a file that cannot be read
    kConnection,  // no connection to the server, or the server left it
    kTls,         // the TLS session could not be set up
    kUntrusted,   // the server's certificate is not from a trusted authority
    kWrongHost,   // the server's certificate names another host
    kNoTls,       // a password to send and a server that offers no TLS
    kReply,       // the server refused a step
};

// Where a client connects: "smtp://user:password@host:port/rcpt1,rcpt2" ("smtps" for TLS from the start).
struct SmtpUrl {
    std::string protocol = "smtp";
    std::string user;
    std::string password;
    std::string host;
    int port = 0;      // 0: 465 for "smtps", else 25
    std::string file;  // the comma-separated recipients used by Write
};

// One session with a server. Commands go out as one line ended by CR LF; a reply is OK when it is complete,
// no network error occurred and its code is 2xx (or the 334/354 the step waits for).
class tIPClientSMTP {
  public:
    // Receives each line of the session (the authentication lines are left out).
    using Trace = std::function<void(const std::string& line)>;

    static std::unique_ptr<tIPClientSMTP> New(const SmtpUrl& url, Trace trace = {});
    ~tIPClientSMTP();
    tIPClientSMTP(const tIPClientSMTP&) = delete;
    tIPClientSMTP& operator=(const tIPClientSMTP&) = delete;

    bool Open(bool start_tls);
    bool OpenSecure(bool start_tls);
    bool GetOK();
    bool Auth(const std::string& user, const std::string& password);
    bool AuthPlain(const std::string& user, const std::string& password);
    bool ServerSuportSecure(bool& plain, bool& login);
    bool Mail(const std::string& from);
    bool Rcpt(const std::string& to);
    bool Data(const std::string& text);
    long Write(const std::string& data);
    bool Commit();
    // The message's From and To are taken from its header lines.
    bool SendMail(const std::string& message);
    bool Quit();
    void Close();

    bool is_open() const;
    bool is_secure() const;
    // Whether the socket was connected, and why the last switch to TLS failed (kNone when it did not).
    bool is_connected() const;
    MailFault tls_fault() const;
    bool is_auth() const { return is_auth_; }
    // The capability lines of the last EHLO, and the last reply.
    const std::vector<std::string>& capabilities() const { return capabilities_; }
    const std::string& reply() const { return reply_; }
    bool offers(const std::string& capability) const;

  private:
    explicit tIPClientSMTP(const SmtpUrl& url, Trace trace);
    bool connect_and_greet(const std::string& hello, bool start_tls);
    bool command(const std::string& line, char expected = '2', bool secret = false);
    bool send_raw(const std::string& bytes);
    bool read_reply(char expected);
    bool read_line(std::string& line);

    struct Connection;
    SmtpUrl url_;
    Trace trace_;
    std::unique_ptr<Connection> conn_;
    std::vector<std::string> capabilities_;
    std::string reply_;
    bool is_auth_ = false;
    bool writing_ = false;
    bool line_start_ = true;
};

// Whether an address may go into a command or a header: one "@", nothing blank or of a list or a line end.
bool valid_mail_address(const std::string& address);

// The size of the trace log past which the next session starts a new one (the previous kept beside it, ".1").
inline constexpr std::uintmax_t kTraceLimit = 1 << 20;

// A message to deliver. Texts are in ISO-8859-2.
struct MailJob {
    std::string server;
    int port = 25;
    std::string from;
    std::vector<std::string> to;
    std::string body;
    std::string subject;
    std::vector<std::filesystem::path> files;
    std::string user;
    std::string password;
    int priority = 3;  // 1 high ... 5 low; 3 adds no header
    bool trace = false;
    std::filesystem::path trace_file;  // where the trace goes when on (see kTraceLimit)
};

// The MIME text of the message (headers, the text part, a base64 part per file); empty when a file cannot be
// read.
std::string build_mime_message(const MailJob& job, const std::string& boundary);

// Delivers the message. On a failure fault receives its kind and error the address, the file or the server's
// reply it concerns (empty for the others).
bool send_mail(const MailJob& job, std::string* error = nullptr, MailFault* fault = nullptr);

std::string base64_encode(std::string_view bytes);
// Every occurrence of from replaced by to.
std::string replace_all(std::string text, const std::string& from, const std::string& to);

}  // namespace vk::printing
