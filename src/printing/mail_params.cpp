/*
 * Keeps the user's mail settings as one array of MAIL::kSlots values in a process-wide state.
 * READMAILPARAMS loads it from the parameter store under the user's ident, and WRITEMAILPARAMS
 * writes it back. The password never enters the store: stored_form blanks it, and it is kept in a
 * per-user file under the config directory's "mail" folder. The SET... functions read or replace
 * single slots, but only after loading and only with a value of the slot's type. The send-to and
 * subject defaults sit beside the array in the same state.
 */
#include "printing/mail_params.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "platform/calls/adapt.h"
#include "platform/os/desktop.h"
#include "platform/os/paths.h"
#include "printing/smtp_client.h"
#include "startup/param_store.h"
#include "startup/users.h"

namespace vk::printing {

namespace {

using startup::GETPARVAL;
using startup::param_def;

// Body line ends "\r\n" are stored as this one character and turned back into "\r\n" on reading.
constexpr char kDel = 127;

// The scrambling key (20 characters) and constant (one character of code 128 or more) are installation
// settings of the parameter store; without them no key is applied and the constant is 0x80.
std::string scrambling_key() {
    if (!param_def("MAILKEY")) return {};
    return GETPARVAL("MAILKEY").text_or();
}

char scrambling_constant() {
    if (param_def("MAILXOR")) {
        const std::string c = GETPARVAL("MAILXOR").text_or();
        if (!c.empty()) return c[0];
    }
    return char(0x80);
}

// The key repeats cyclically: with a 20-character key, byte 21 uses key[0] again. Applying it
// twice gives back the text, and an empty key passes the text through unchanged.
std::string xor_key(std::string text) {
    const std::string key = scrambling_key();
    if (key.empty()) return text;
    for (size_t i = 0; i < text.size(); ++i) text[i] = char(text[i] ^ key[i % key.size()]);
    return text;
}

// Two lowercase hex digits per byte, e.g. 0x4A gives "4a", so any ident becomes a file name made
// only of 0-9 and a-f.
std::string hex(const std::string& text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

std::filesystem::path mail_dir() {
    return os::user_config_dir() / "mail";
}

// A missing or unreadable file gives an empty password.
std::string read_password_file(const std::string& ident) {
    std::ifstream in(mail_password_file(ident), std::ios::binary);
    return in ? std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())
              : std::string();
}

// Written to a new file of mode 0600 in a directory of mode 0700, then renamed over the old one.
bool write_password_file(const std::string& ident, const std::string& scrambled) {
    // Errors from create_directories are ignored, but a missing directory makes chmod fail and the
    // write return false. An empty password removes the file, and a file that is already absent
    // still counts as success.
    std::error_code ec;
    std::filesystem::create_directories(mail_dir(), ec);
    if (::chmod(mail_dir().c_str(), 0700) != 0) return false;
    const auto file = mail_password_file(ident);
    if (scrambled.empty()) {
        std::filesystem::remove(file, ec);
        return !ec;
    }
    const auto temp = file.string() + ".new";
    // O_NOFOLLOW refuses a symbolic link at the temporary path. fchmod sets 0600 even when a
    // leftover temporary file had another mode, because O_TRUNC keeps an existing file's mode.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, scrambled.data(), scrambled.size()) == ssize_t(scrambled.size());
    ok = ::close(fd) == 0 && ok;
    // The rename replaces the old file in one step; on any failure the temporary file is removed.
    if (ok) ok = ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

// The array as stored: no password, line ends of the text as DEL.
Value stored_form(const Value& mail) {
    // A deep copy, so the live array keeps its password and "\r\n" line ends.
    Value stored = mail.deep_copy();
    stored.at(MAIL::kPassword) = Value("");
    stored.at(MAIL::kBody) =
        Value(replace_all(stored.at(MAIL::kBody).text_or(), "\r\n", std::string(1, kDel)));
    return stored;
}

struct MailState {
    Value params;
    std::string send_to;
    std::string subject;
};

MailState& mail_state() {
    static MailState s;
    return s;
}

// Setters and WRITEMAILPARAMS do nothing until the array has at least kSlots entries.
bool loaded() {
    return mail_params().is_array() && mail_params().size() >= MAIL::kSlots;
}

// Returns the slot's value and sets it when the new one has the slot's type.
Value get_set(MAIL::Slot slot, const Value& value, Type type) {
    if (!loaded()) return Value();
    Value old = mail_params().at(slot);
    if (value.type() == type) mail_params().at(slot) = value;
    return old;
}

}  // namespace

// Ten defaults; READMAILPARAMS keeps a stored slot only when its type matches the default's type.
Value MAIL::defaults() {
    return Value::make_array({Value(false), Value(""), Value(""), Value(""), Value(false), Value(25),
                              Value(""), Value(true), Value(true), Value("")});
}

Value& mail_params() {
    return mail_state().params;
}

std::filesystem::path mail_password_file(const std::string& ident) {
    return mail_dir() / ("pass-" + hex(ident));
}

// Creates the folder and sets its mode, ignoring any errors, before returning the log path.
std::filesystem::path mail_trace_file() {
    std::error_code ec;
    std::filesystem::create_directories(mail_dir(), ec);
    ::chmod(mail_dir().c_str(), 0700);
    return mail_dir() / "smtp.log";
}

// XORs each byte with the constant, so applying it twice restores the text: with 0x80, 'a' (0x61)
// becomes 0xE1.
std::string DBLCODEPASSWD(const std::string& text) {
    std::string out = text;
    const char c = scrambling_constant();
    for (auto& ch : out) ch = char(ch ^ c);
    return out;
}

// Works as a toggle: a first byte of 128 or more marks scrambled text, which gets the constant
// removed and then the key. Plain text gets the key first, then the constant. With no key and
// constant 0x80, "ab" gives "\xE1\xE2", and a second call gives "ab" again. An empty text is
// returned as it is.
std::string CODEPASSWD(const std::string& text) {
    if (text.empty()) return text;
    if (static_cast<unsigned char>(text[0]) >= 128) return xor_key(DBLCODEPASSWD(text));
    return DBLCODEPASSWD(xor_key(text));
}

// Slots are 1-based, and only stored slots whose type matches the default's are copied. A stored
// port of 0 becomes 25.
void READMAILPARAMS() {
    const std::string ident = startup::USER_IDENT();
    startup::READVALPRMS(Value(ident));
    Value mail = MAIL::defaults();
    const Value stored = param_def("MAIL") ? GETPARVAL("MAIL") : Value();
    if (stored.is_array()) {
        for (size_t i = 1; i <= std::min<size_t>(stored.size(), MAIL::kSlots); ++i)
            if (stored.at(i).type() == mail.at(i).type()) mail.at(i) = stored.at(i).deep_copy();
    }
    mail.at(MAIL::kBody) = Value(replace_all(mail.at(MAIL::kBody).text(), std::string(1, kDel), "\r\n"));
    if (mail.at(MAIL::kPort).num() == 0) mail.at(MAIL::kPort) = Value(25);
    // A password kept in the values file by an older version moves into the user's own file at once.
    const std::string legacy = mail.at(MAIL::kPassword).text();
    if (!legacy.empty() && write_password_file(ident, legacy))
        startup::UPDATEVALPRM("MAIL", Value(ident), stored_form(mail));
    // Whatever the store held, the password slot always ends up holding the password file's
    // contents.
    mail.at(MAIL::kPassword) = Value(read_password_file(ident));
    mail_params() = mail;
}

bool WRITEMAILPARAMS() {
    if (!loaded()) return false;
    const std::string ident = startup::USER_IDENT();
    // The password file is written first; if that fails, the store is not updated.
    if (!write_password_file(ident, mail_params().at(MAIL::kPassword).text_or())) return false;
    return startup::UPDATEVALPRM("MAIL", Value(ident), stored_form(mail_params()));
}

Value SETMAILACTIVE(const Value& value) {
    return get_set(MAIL::kActive, value, Type::Logical);
}
Value SETSERVEROUT(const Value& value) {
    return get_set(MAIL::kServer, value, Type::Text);
}
Value SETADRESS(const Value& value) {
    return get_set(MAIL::kSender, value, Type::Text);
}
Value SETPASSWORD(const Value& value) {
    return get_set(MAIL::kPassword, value, Type::Text);
}
Value SETTRACE(const Value& value) {
    return get_set(MAIL::kTrace, value, Type::Logical);
}
Value SETPORT(const Value& value) {
    return get_set(MAIL::kPort, value, Type::Number);
}
Value SETOUT(const Value& value) {
    return get_set(MAIL::kFolder, value, Type::Text);
}

// A value that is not text is ignored, and the previous default stays.
void SETSENDTO(const Value& text) {
    if (text.is_text()) mail_state().send_to = text.text();
}
void SETSUBJECT(const Value& text) {
    if (text.is_text()) mail_state().subject = text.text();
}
const std::string& default_send_to() {
    return mail_state().send_to;
}
const std::string& default_subject() {
    return mail_state().subject;
}

// Returns a deep copy of the current settings (NIL when they are not an array). Only an array
// argument replaces them, also with a deep copy.
Value GETKORAMAIL(const Value& replacement) {
    Value old = mail_params().is_array() ? mail_params().deep_copy() : Value();
    if (replacement.is_array()) mail_params() = replacement.deep_copy();
    return old;
}

bool OPENWWW(const std::string& address) {
    return os::open_file(address);
}
bool OPENMAIL(const std::string& address) {
    return os::open_file("mailto: " + address);
}

void register_mail_param_functions() {
    register_function("READMAILPARAMS", &READMAILPARAMS);
    register_function("WRITEMAILPARAMS", &WRITEMAILPARAMS);
    register_function("CODEPASSWD", &CODEPASSWD);
    register_function("DBLCODEPASSWD", &DBLCODEPASSWD);
    register_function("SETMAILACTIVE", &SETMAILACTIVE);
    register_function("SETSERVEROUT", &SETSERVEROUT);
    register_function("SETADRESS", &SETADRESS);
    register_function("SETPASSWORD", &SETPASSWORD);
    register_function("SETTRACE", &SETTRACE);
    register_function("SETPORT", &SETPORT);
    register_function("SETOUT", &SETOUT);
    register_function("SETSENDTO", &SETSENDTO);
    register_function("SETSUBJECT", &SETSUBJECT);
    register_function("GETKORAMAIL", &GETKORAMAIL);
    register_function("OPENWWW", &OPENWWW);
    register_function("OPENMAIL", &OPENMAIL);
}

}  // namespace vk::printing
