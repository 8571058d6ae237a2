// Short messages between users: one empty file per message in "MSGS\" of the installation directory, its name
// holding the recipient, the text and the sender.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "startup/internal/shell_parts.h"
#include "startup/shell.h"
#include "startup/starter.h"
#include "startup/users.h"

namespace vk::startup {

namespace {

// Every message file name starts with this prefix; messages_to and READMSGSFROMUSERS both use its
// length to find the prefix and strip it.
constexpr std::string_view kPrefix = "$$$-";

std::string messages_dir() {
    return install_dir() + "MSGS\\";
}

// A part of a file name: no character that would lead the file out of the folder or fail to make a name.
std::string name_part(const std::string& text) {
    // The cleaning is done by whatever is registered as CHKGENFNAME. message_file_name treats an
    // empty result as a part it cannot use.
    return call_if_registered("CHKGENFNAME", Value(text)).text_or();
}

// The messages addressed to the user: {host path, name} of each.
std::vector<std::pair<std::filesystem::path, std::string>> messages_to(const std::string& ident) {
    std::vector<std::pair<std::filesystem::path, std::string>> out;
    // The recipient is cleaned the same way as when the file name was built, so the match follows
    // the written name. If name_part leaves "ANNA" as it is, start is "$$$-ANNA-".
    const std::string start = std::string(kPrefix) + name_part(ident) + "-";
    std::error_code ec;
    // With the error_code overload, a missing or unreadable folder gives an empty range, and no
    // message is found.
    for (const auto& entry : std::filesystem::directory_iterator(os::to_host(messages_dir()), ec)) {
        const std::string name = os::program_name(entry.path().filename().string());
        // The comparison ignores case through text::upper. The strict size test leaves out a name
        // that is only the prefix, with no text after it.
        if (name.size() > start.size() && text::upper(name).starts_with(text::upper(start)))
            out.emplace_back(entry.path(), name);
    }
    return out;
}

}  // namespace

std::string message_file_name(const std::string& recipient, const std::string& text, const std::string& sender) {
    // The recipient and the sender are trimmed on both sides, but the text only on the right, so
    // its leading spaces stay in the name.
    const std::string to = name_part(std::string(text::alltrim(recipient)));
    const std::string what = name_part(std::string(text::rtrim(text)));
    const std::string from = name_part(std::string(text::alltrim(sender)));
    // An empty part leaves no usable name, and the empty result tells the caller to skip that
    // recipient.
    if (to.empty() || what.empty() || from.empty()) return "";
    // Recipient "ANNA", text "Hello" and sender "JAN" give "$$$-ANNA-Hello JAN", provided
    // name_part keeps them unchanged. The reader cuts after the "-" that follows the recipient, so
    // the sender is shown at the end of the text.
    return std::string(kPrefix) + to + "-" + what + " " + from;
}

bool SENDMSGTOUSERS(const Value& given) {
    std::string text = given.is_text() ? given.text() : std::string();
    if (text::alltrim(text).empty()) {
        // The field starts as 50 blanks, matching the "@S50" picture, and the form edits it
        // through the shared pointer.
        auto typed = std::make_shared<Value>(std::string(50, ' '));
        Value fields = Value::make_array();
        fields.push(alert_get(typed, {.row = 1, .picture = "@S50", .prompt = "Wiadomość "}));
        // Any answer other than 1 cancels the send.
        if (alert_form("", fields) != 1) return false;
        text = typed->text_or();
    }
    // Blank text, whether given or typed, sends nothing and returns false.
    if (text::alltrim(text).empty()) return false;
    const std::string me = USER_IDENT();
    bool ok = true, anyone = false;
    for (const std::vector<std::string>& user : AKTUZ(true)) {
        // Column 1 of each AKTUZ row is taken as the identifier. Shorter rows and the sender's own
        // row are skipped.
        if (user.size() < 2 || text::alltrim(user[1]) == text::alltrim(me)) continue;
        // This is set before the name is checked, so a user whose file name cannot be made still
        // counts as found.
        anyone = true;
        const std::string name = message_file_name(user[1], text, me);
        if (name.empty()) continue;
        std::error_code ec;
        // The folder is made again for each recipient, in case it is missing. A failure here shows
        // up as a failed fopen below.
        std::filesystem::create_directories(os::to_host(messages_dir()), ec);
        // The name has no path character: the file is always in the messages folder.
        const std::filesystem::path file = os::to_host(messages_dir() + name);
        // "wb" creates or empties the file, and nothing is written to it because the name carries
        // the message. The same text sent twice to one user makes one file.
        FILE* f = std::fopen(file.c_str(), "wb");
        if (!f) {
            ok = false;
            continue;
        }
        std::fclose(f);
    }
    if (!anyone) alert("Nie ma innych zalogowanych użytkowników;wiadomość nie została wysłana.");
    // True only when another user was found and every file that was attempted could be created.
    return ok && anyone;
}

void READMSGSFROMUSERS() {
    const std::string me = USER_IDENT();
    if (me.empty()) return;
    // For example, "$$$-" (4) plus "ANNA" (4) plus the dash (1) gives 9, so "$$$-ANNA-Hello JAN"
    // is shown as "Hello JAN".
    const size_t skip = kPrefix.size() + name_part(me).size() + 1;
    for (const auto& [file, name] : messages_to(me)) {
        std::error_code ec;
        // The file is removed before its text is shown. A message that cannot be removed is
        // reported as an error instead, and a message that was shown does not come back on the
        // next read.
        if (!std::filesystem::remove(file, ec)) {
            alert("Próba usunięcia wiadomości zakończyła się błędem: " + std::to_string(os::dos_error(ec.value())));
            continue;
        }
        alert(name.substr(skip));
    }
}

void CLEARMSGSTOME() {
    // Messages are removed without being shown, and failed removals are ignored.
    for (const auto& [file, name] : messages_to(USER_IDENT())) {
        std::error_code ec;
        std::filesystem::remove(file, ec);
    }
}

void register_message_functions() {
    register_function("SENDMSGTOUSERS", &SENDMSGTOUSERS);
    register_function("READMSGSFROMUSERS", &READMSGSFROMUSERS);
    register_function("CLEARMSGSTOME", &CLEARMSGSTOME);
}

}  // namespace vk::startup
