/*
 * Sends mail over SMTP, with TLS from the start on port 465 or the smtps protocol, or through
 * STARTTLS, and builds the MIME message it sends. send_mail checks the addresses and attachments
 * and builds the message, then drives tIPClientSMTP: OpenSecure connects and greets, Auth or
 * AuthPlain log in only over TLS, and Write followed by Commit send the envelope and the
 * dot-stuffed data. The socket, TLS session and read buffer live in a Connection whose failed
 * flag, once set, stops every later send and read through the client. Each command reads a whole
 * reply, keeping its last line for error texts and the lines of a 250 reply as the server's
 * capabilities.
 */
#include "printing/smtp_client.h"

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

namespace vk::printing {

namespace {

// The trust anchors are the system's unless this names a file of them (the tests' own authority).
constexpr char kCaFileVariable[] = "VK_SMTP_CA_FILE";
// Used as both the receive and the send timeout of the socket, so a silent server ends a step
// instead of blocking it.
constexpr int kTimeoutSeconds = 50;
// read_line gives up once this many bytes are buffered with no line end.
constexpr size_t kMaxReplyLine = 4096;

// The name given in HELO or EHLO; the last byte is left for the terminator, and a failing call or
// an empty name gives "localhost".
std::string local_host_name() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
    return name;
}

std::string join(const std::vector<std::string>& items, const std::string& separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// Empty items are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty item, so
// callers skip empties themselves.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string item;
    for (char c : text) {
        if (c == separator) {
            out.push_back(item);
            item.clear();
        } else {
            item += c;
        }
    }
    out.push_back(item);
    return out;
}

// The value of a header line ("To: ...") of a message, with its folded continuation lines.
std::string header_value(const std::string& message, const std::string& name) {
    // Only the head before the first blank line is searched, and the name matches case-sensitively
    // at a line start. Folded lines are joined without their CRLF but with their leading blank:
    // "To: <a@x>,\r\n <b@y>" gives " <a@x>, <b@y>".
    size_t end_of_headers = message.find("\r\n\r\n");
    std::string head = message.substr(0, end_of_headers);
    std::string wanted = name + ":";
    size_t at = 0;
    while (at < head.size()) {
        size_t eol = head.find("\r\n", at);
        if (eol == std::string::npos) eol = head.size();
        if (head.compare(at, wanted.size(), wanted) == 0) {
            std::string value = head.substr(at + wanted.size(), eol - at - wanted.size());
            while (eol + 2 < head.size() && (head[eol + 2] == ' ' || head[eol + 2] == '\t')) {
                size_t next = head.find("\r\n", eol + 2);
                if (next == std::string::npos) next = head.size();
                value += head.substr(eol + 2, next - eol - 2);
                eol = next;
            }
            return value;
        }
        at = eol + 2;
    }
    return {};
}

// The address between "<" and ">" of a header value, or the value trimmed.
std::string bare_address(std::string value) {
    // "Name <a@x>" gives "a@x"; " a@x " gives "a@x"; only blanks give "".
    size_t open = value.find('<'), close = value.find('>');
    if (open != std::string::npos && close != std::string::npos && close > open)
        return value.substr(open + 1, close - open - 1);
    size_t first = value.find_first_not_of(" \t"), last = value.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

}  // namespace

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string base64_encode(std::string_view bytes) {
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Each 3 bytes become 4 digits; a tail of 1 or 2 bytes is padded with "==" or "=". Example:
    // "Ma" is 0x4D 0x61, which gives the groups 19, 22 and 4, so "TWE=".
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], digits[n & 63]};
    }
    if (i + 1 == bytes.size()) {
        unsigned n = uint8_t(bytes[i]) << 16;
        out += {digits[n >> 18], digits[(n >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        unsigned n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        out += {digits[n >> 18], digits[(n >> 12) & 63], digits[(n >> 6) & 63], '='};
    }
    return out;
}

bool valid_mail_address(const std::string& address) {
    // Exactly one "@", neither first nor last, and no blanks, control bytes, DEL or the characters
    // < > , ; which would break the command line or header the address is put into. "a@b" passes
    // and "a b@c" fails.
    size_t at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == address.size() ||
        address.find('@', at + 1) != std::string::npos)
        return false;
    for (unsigned char c : address)
        if (c <= ' ' || c == 127 || c == '<' || c == '>' || c == ',' || c == ';') return false;
    return true;
}

// The socket and, once switched, its TLS session.
struct tIPClientSMTP::Connection {
    // The descriptor stays -1 until connect_to succeeds; is_connected reads it.
    int fd = -1;
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    std::string buffer;  // bytes read and not yet taken as lines
    // Once set, only start_tls clears it again, and only after a verified handshake.
    bool failed = false;
    MailFault tls_fault = MailFault::kNone;

    // The TLS session is shut down and freed before its context and before the socket it uses is
    // closed.
    ~Connection() {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        if (ctx) SSL_CTX_free(ctx);
        if (fd >= 0) ::close(fd);
    }

    bool connect_to(const std::string& host, int port) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
        // Tries each resolved address in turn and stops at the first that connects; a failed one
        // is closed and the next tried.
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            timeval timeout{kTimeoutSeconds, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        freeaddrinfo(found);
        return fd >= 0;
    }

    // TLS with the server's certificate checked against the trust anchors and the host name (or address).
    bool start_tls(const std::string& host) {
        // Every early return below leaves the connection failed with the fault kTls; the state is
        // cleared only at the end.
        failed = true;  // until the session is up
        tls_fault = MailFault::kTls;
        ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) return false;
        // TLS 1.2 or newer, and the handshake fails unless the peer's certificate verifies against
        // the anchors.
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        const char* ca_file = std::getenv(kCaFileVariable);
        bool anchors = ca_file && *ca_file ? SSL_CTX_load_verify_locations(ctx, ca_file, nullptr) == 1
                                           : SSL_CTX_set_default_verify_paths(ctx) == 1;
        if (!anchors) return false;
        ssl = SSL_new(ctx);
        if (!ssl) return false;
        in6_addr any{};
        // A literal IPv4 or IPv6 address is checked against the certificate's IP entries; a name
        // is checked against its names, with no partial wildcards, and is also sent as SNI.
        bool numeric =
            inet_pton(AF_INET, host.c_str(), &any) == 1 || inet_pton(AF_INET6, host.c_str(), &any) == 1;
        if (numeric) {
            if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) != 1) return false;
        } else {
            SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            if (SSL_set1_host(ssl, host.c_str()) != 1 || SSL_set_tlsext_host_name(ssl, host.c_str()) != 1)
                return false;
        }
        SSL_set_fd(ssl, fd);
        buffer.clear();  // nothing read before the switch may count as protected
        // A failed handshake or verification is sorted into a name or address mismatch, any other
        // verify error (kUntrusted), or a TLS failure with the verification passed.
        if (SSL_connect(ssl) != 1 || SSL_get_verify_result(ssl) != X509_V_OK) {
            const long verify = SSL_get_verify_result(ssl);
            tls_fault = verify == X509_V_OK ? MailFault::kTls
                        : verify == X509_V_ERR_HOSTNAME_MISMATCH || verify == X509_V_ERR_IP_ADDRESS_MISMATCH
                            ? MailFault::kWrongHost
                            : MailFault::kUntrusted;
            SSL_free(ssl);
            // The session is dropped so that is_secure reports no TLS after a failed switch.
            ssl = nullptr;
            return fail();
        }
        failed = false;
        tls_fault = MailFault::kNone;
        return true;
    }

    bool send_all(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            long n =
                ssl ? SSL_write(ssl, bytes.data() + done, int(std::min<size_t>(bytes.size() - done, 1 << 20)))
                    : ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) {
                // An interrupted plain send is retried; any other error or a zero write fails the
                // connection.
                if (!ssl && n < 0 && errno == EINTR) continue;
                ERR_clear_error();
                failed = true;
                return false;
            }
            done += size_t(n);
        }
        return true;
    }

    bool read_line(std::string& line) {
        for (;;) {
            size_t eol = buffer.find('\n');
            if (eol != std::string::npos) {
                // The line is taken without its LF and any CR before it; bytes after it stay
                // buffered for the next reply line.
                line = buffer.substr(0, eol);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                buffer.erase(0, eol + 1);
                return true;
            }
            if (buffer.size() > kMaxReplyLine) return fail();
            char chunk[1024];
            long n = ssl ? SSL_read(ssl, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) {
                if (!ssl && n < 0 && errno == EINTR) continue;
                return fail();
            }
            buffer.append(chunk, size_t(n));
        }
    }

    bool fail() {
        ERR_clear_error();
        failed = true;
        return false;
    }
};

std::unique_ptr<tIPClientSMTP> tIPClientSMTP::New(const SmtpUrl& url, Trace trace) {
    // A peer that closes while TLS data are written must not end the program.
    static const bool pipe_ignored = [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)pipe_ignored;
    return std::unique_ptr<tIPClientSMTP>(new tIPClientSMTP(url, std::move(trace)));
}

tIPClientSMTP::tIPClientSMTP(const SmtpUrl& url, Trace trace) : url_(url), trace_(std::move(trace)) {
    // Port 0 or less picks 465 for smtps and 25 otherwise.
    if (url_.port <= 0) url_.port = url_.protocol == "smtps" ? 465 : 25;
    // A user name may carry "&at;" for "@"; it is turned back here.
    url_.user = replace_all(url_.user, "&at;", "@");
}

tIPClientSMTP::~tIPClientSMTP() = default;

bool tIPClientSMTP::is_open() const {
    return conn_ && !conn_->failed;
}
bool tIPClientSMTP::is_secure() const {
    return conn_ && conn_->ssl;
}
bool tIPClientSMTP::is_connected() const {
    return conn_ && conn_->fd >= 0;
}
MailFault tIPClientSMTP::tls_fault() const {
    return conn_ ? conn_->tls_fault : MailFault::kNone;
}

bool tIPClientSMTP::offers(const std::string& capability) const {
    // Each line's words after the four-character code ("250-") are compared. For an "AUTH" line
    // the words after "AUTH " or "AUTH=" are compared too, so "250-AUTH=LOGIN PLAIN" offers both
    // LOGIN and PLAIN.
    for (const auto& line : capabilities_) {
        if (line.size() < 4) continue;
        for (const auto& word : split(line.substr(4), ' '))
            if (word == capability) return true;
        if (line.compare(4, 5, "AUTH ") == 0 || line.compare(4, 5, "AUTH=") == 0) {
            for (const auto& word : split(line.substr(9), ' '))
                if (word == capability) return true;
        }
    }
    return false;
}

bool tIPClientSMTP::send_raw(const std::string& bytes) {
    return conn_ && !conn_->failed && conn_->send_all(bytes);
}

bool tIPClientSMTP::read_line(std::string& line) {
    return conn_ && !conn_->failed && conn_->read_line(line);
}

// One reply, its continuation lines ("250-...") read to the last ("250 ..."); OK when its code begins with
// the expected digit (or is the exact code given by the step, 334 or 354).
bool tIPClientSMTP::read_reply(char expected) {
    // Continuation lines have "-" after the code; a line of exactly three characters or any other
    // fourth character ends the reply, and a line shorter than three fails it.
    reply_.clear();
    std::vector<std::string> lines;
    std::string line;
    for (;;) {
        if (!read_line(line)) return false;
        if (trace_) trace_("S: " + line);
        lines.push_back(line);
        if (line.size() < 3) return false;
        if (line.size() == 3 || line[3] != '-') break;
    }
    reply_ = lines.back();
    // Any reply whose first line begins with 250 replaces the capabilities, EHLO's among them.
    if (lines.front().compare(0, 3, "250") == 0) capabilities_ = lines;
    // Only the first digit of the last line is compared with the expected one.
    return reply_[0] == expected;
}

bool tIPClientSMTP::GetOK() {
    return read_reply('2');
}

bool tIPClientSMTP::command(const std::string& line, char expected, bool secret) {
    // Secret lines, the base64 user name and password, are never traced.
    if (trace_ && !secret) trace_("C: " + line);
    return send_raw(line + "\r\n") && read_reply(expected);
}

bool tIPClientSMTP::connect_and_greet(const std::string& hello, bool start_tls) {
    // Any earlier connection is closed and all per-connection state reset before connecting anew.
    Close();
    is_auth_ = false;
    writing_ = false;
    capabilities_.clear();
    conn_ = std::make_unique<Connection>();
    if (!conn_->connect_to(url_.host, url_.port)) return false;
    // On port 465 or with smtps, TLS starts before the server's greeting is read.
    if (url_.protocol == "smtps" || url_.port == 465) {
        if (!conn_->start_tls(url_.host)) return false;
    }
    if (!GetOK()) return false;
    const std::string greeting = hello + " " + local_host_name();
    if (!command(greeting)) return false;
    // STARTTLS is tried only on a plain connection whose greeting offered it; without the offer
    // the session goes on unencrypted.
    if (start_tls && !is_secure() && offers("STARTTLS")) {
        if (!command("STARTTLS") || !conn_->start_tls(url_.host)) return false;
        // The capabilities given before TLS are dropped and the greeting sent again, so only those
        // announced over TLS count.
        capabilities_.clear();
        if (!command(greeting)) return false;
    }
    return true;
}

bool tIPClientSMTP::Open(bool start_tls) {
    return connect_and_greet("HELO", start_tls);
}
bool tIPClientSMTP::OpenSecure(bool start_tls) {
    return connect_and_greet("EHLO", start_tls);
}

// The password goes out only over TLS.
bool tIPClientSMTP::Auth(const std::string& user, const std::string& password) {
    if (!is_secure()) return false;
    // AUTH LOGIN takes two 334 replies, one before the user name and one before the password, then
    // a 2xx for the password.
    is_auth_ = command("AUTH LOGIN", '3') &&
               command(base64_encode(replace_all(user, "&at;", "@")), '3', true) &&
               command(base64_encode(password), '2', true);
    return is_auth_;
}

bool tIPClientSMTP::AuthPlain(const std::string& user, const std::string& password) {
    if (!is_secure()) return false;
    // The PLAIN token is NUL, user, NUL, password; only the command name is traced, never the
    // token.
    std::string token =
        std::string(1, '\0') + replace_all(user, "&at;", "@") + std::string(1, '\0') + password;
    if (trace_) trace_("C: AUTH PLAIN");
    is_auth_ = send_raw("AUTH PLAIN " + base64_encode(token) + "\r\n") && read_reply('2');
    return is_auth_;
}

bool tIPClientSMTP::ServerSuportSecure(bool& plain, bool& login) {
    // A probe: connects with EHLO and STARTTLS, reads the offered methods and closes again.
    plain = login = false;
    if (!OpenSecure(true)) {
        Close();
        return false;
    }
    login = offers("LOGIN");
    plain = offers("PLAIN");
    Close();
    return plain || login;
}

bool tIPClientSMTP::Mail(const std::string& from) {
    // The address is checked before it is put into the command, so it can't add a command line.
    return valid_mail_address(from) && command("MAIL FROM: <" + from + ">");
}

bool tIPClientSMTP::Rcpt(const std::string& to) {
    return valid_mail_address(to) && command("RCPT TO: <" + to + ">");
}

namespace {

// Lines beginning with "." get another one, so that none ends the data early; line_start carries the state
// across pieces.
std::string dot_stuffed(const std::string& data, bool& line_start) {
    std::string out;
    out.reserve(data.size() + 16);
    for (char c : data) {
        if (line_start && c == '.') out += '.';
        out += c;
        line_start = c == '\n';
    }
    return out;
}

}  // namespace

bool tIPClientSMTP::Data(const std::string& text) {
    if (!command("DATA", '3')) return false;
    bool line_start = true;
    // The terminating "\r\n.\r\n" always follows the data, which adds an empty line when the text
    // already ends in a line end.
    return send_raw(dot_stuffed(text, line_start) + "\r\n.\r\n") && read_reply('2');
}

long tIPClientSMTP::Write(const std::string& data) {
    // The first call sends the envelope: the sender from the url's user, each non-empty recipient
    // of its comma list, then DATA; any refusal returns -1 and nothing is written.
    if (!writing_) {
        std::vector<std::string> recipients;
        for (const auto& r : split(url_.file, ','))
            if (!r.empty()) recipients.push_back(r);
        if (recipients.empty() || !Mail(url_.user)) return -1;
        for (const auto& r : recipients)
            if (!Rcpt(r)) return -1;
        if (!command("DATA", '3')) return -1;
        writing_ = true;
        line_start_ = true;
    }
    // Later calls only stream data, carrying line_start_ across pieces; the count returned is the
    // caller's size, not the stuffed one.
    return send_raw(dot_stuffed(data, line_start_)) ? long(data.size()) : -1;
}

bool tIPClientSMTP::Commit() {
    if (!writing_) return false;
    // writing_ is cleared before sending, so a failed end still needs a new envelope for the next
    // message.
    writing_ = false;
    // A CRLF is added only when the data did not end at a line start, so the "." stands on its own
    // line.
    return send_raw(std::string(line_start_ ? "" : "\r\n") + ".\r\n") && read_reply('2');
}

bool tIPClientSMTP::SendMail(const std::string& message) {
    if (!is_open()) return false;
    // LOGIN is tried first and PLAIN only when LOGIN is not offered or fails; both require TLS.
    if (!is_auth_ && !url_.password.empty()) {
        bool authenticated = offers("LOGIN") && Auth(url_.user, url_.password);
        if (!authenticated && offers("PLAIN")) authenticated = AuthPlain(url_.user, url_.password);
        if (!authenticated) return false;
    }
    if (!Mail(bare_address(header_value(message, "From")))) return false;
    std::string to;
    // Whitespace and line ends of the folded To value are removed before it is split on commas
    // into recipients.
    for (char c : header_value(message, "To"))
        if (c != '\r' && c != '\n' && c != '\t' && c != ' ') to += c;
    for (const auto& r : split(to, ','))
        if (!Rcpt(bare_address(r))) return false;
    return Data(message);
}

bool tIPClientSMTP::Quit() {
    is_auth_ = false;
    return command("QUIT");
}

void tIPClientSMTP::Close() {
    // QUIT is sent only while the connection has not failed; the connection is dropped in either
    // case.
    if (conn_ && !conn_->failed) Quit();
    conn_.reset();
}

// The message.

namespace {

std::string encoded_word(const std::string& text, const std::string& charset) {
    // A header text encoded as one base64 word: "Hi" in UTF-8 gives "=?UTF-8?B?SGk=?=".
    return "=?" + charset + "?B?" + base64_encode(text) + "?=";
}

std::string base64_lines(std::string_view bytes) {
    std::string encoded = base64_encode(bytes), out;
    // Base64 bodies are cut into lines of 76 characters, each ended by CRLF.
    for (size_t i = 0; i < encoded.size(); i += 76) out += encoded.substr(i, 76) + "\r\n";
    return out;
}

// Header texts lose their line ends: nothing typed may start another header.
std::string one_line(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n' && c != '\0') out += c;
    return out;
}

}  // namespace

std::string build_mime_message(const MailJob& job, const std::string& boundary) {
    std::string m;
    m += "From: <" + job.from + ">\r\n";
    std::vector<std::string> to;
    for (const auto& r : job.to) to.push_back("<" + r + ">");
    // Recipients are folded one per line, each continuation starting with a blank.
    m += "To: " + join(to, ",\r\n ") + "\r\n";
    m += "Subject: " + encoded_word(one_line(job.subject), "ISO-8859-2") + "\r\n";
    m += "MIME-Version: 1.0\r\n";
    // 3 is left out, so the header is written only for other priorities.
    if (job.priority != 3) m += "X-Priority: " + std::to_string(job.priority) + "\r\n";
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n";
    m += "Content-Type: text/plain; charset=ISO-8859-2\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    m += base64_lines(job.body);
    for (const auto& file : job.files) {
        std::ifstream in(file, std::ios::binary);
        // An unreadable attachment gives an empty message, which send_mail reports as an
        // attachment fault.
        if (!in) return {};
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Host file names are UTF-8; the name is always encoded, never put into the header as it is.
        const std::string name = encoded_word(file.filename().string(), "UTF-8");
        m += "--" + boundary + "\r\n";
        m += "Content-Type: application/octet-stream; name=\"" + name + "\"\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n";
        m += base64_lines(bytes);
    }
    // The closing boundary ends with "--" after the last part.
    m += "--" + boundary + "--\r\n";
    return m;
}

bool send_mail(const MailJob& job, std::string* error, MailFault* fault) {
    auto failed = [&](MailFault kind, const std::string& why) {
        if (error) *error = why;
        if (fault) *fault = kind;
        return false;
    };
    // Every address is checked before any connection, and the first bad one is returned as the
    // error text; an empty recipient list is refused with no text.
    if (!valid_mail_address(job.from)) return failed(MailFault::kAddress, job.from);
    for (const auto& r : job.to)
        if (!valid_mail_address(r)) return failed(MailFault::kAddress, r);
    if (job.to.empty()) return failed(MailFault::kAddress, "");

    std::mt19937_64 random{std::random_device{}()};
    // A boundary from two random 64-bit numbers, so it is unlikely to appear in the encoded parts.
    const std::string boundary = "=_vk_" + std::to_string(random()) + std::to_string(random());
    // Attachments are opened once beforehand so that the fault can name the file that could not be
    // read.
    for (const auto& file : job.files)
        if (!std::ifstream(file, std::ios::binary))
            return failed(MailFault::kAttachment, file.filename().string());
    const std::string message = build_mime_message(job, boundary);
    if (message.empty()) return failed(MailFault::kAttachment, "");

    std::ofstream log;
    tIPClientSMTP::Trace trace;
    if (job.trace && !job.trace_file.empty()) {
        // A log grown past its limit is kept as the one before ("smtp.log.1") and a new one begun.
        std::error_code ec;
        if (std::filesystem::file_size(job.trace_file, ec) >= kTraceLimit && !ec) {
            std::filesystem::path older = job.trace_file;
            older += ".1";
            std::filesystem::rename(job.trace_file, older, ec);
        }
        log.open(job.trace_file, std::ios::app);
        // The trace writes into log by reference; client is declared after log and so is destroyed
        // first, before the stream closes.
        trace = [&log](const std::string& line) { log << line << '\n'; };
    }
    SmtpUrl url;
    url.host = job.server;
    url.port = job.port;
    url.user = job.user;
    url.password = job.password;
    url.file = join(job.to, ",");
    auto client = tIPClientSMTP::New(url, trace);
    // A step refused by the server, or the connection lost on the way.
    const auto refused = [&] {
        // A lost connection is reported as such; otherwise the server's last reply line is the
        // error text.
        if (!client->is_open()) return failed(MailFault::kConnection, "");
        return failed(MailFault::kReply, client->reply());
    };
    if (!client->OpenSecure(true)) {
        // A failed OpenSecure is sorted: no socket, then a TLS fault, then a refused greeting or
        // STARTTLS.
        if (!client->is_connected()) return failed(MailFault::kConnection, "");
        if (client->tls_fault() != MailFault::kNone) return failed(client->tls_fault(), "");
        return refused();
    }
    if (!job.password.empty()) {
        // A password never travels in clear text: without TLS nothing is sent.
        if (!client->is_secure()) return failed(MailFault::kNoTls, "");
        bool authenticated = client->offers("LOGIN") && client->Auth(job.user, job.password);
        if (!authenticated && client->offers("PLAIN"))
            authenticated = client->AuthPlain(job.user, job.password);
        if (!authenticated) return refused();
    }
    // Write sends the envelope and the message together on its first call; Commit ends the data
    // and reads the server's acceptance.
    if (client->Write(message) < 0 || !client->Commit()) return refused();
    // Close sends QUIT on the still-open connection before dropping it.
    client->Close();
    return true;
}

}  // namespace vk::printing
