// The user's mail settings: the array MAIL kept per user in the parameter store, its password in a file of
// the user's own, and the get/set calls over it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/value/value.h"

namespace vk::printing {

// Alt+S: bound to sending files by mail (KORASENDMAIL) once the mail settings are set.
inline constexpr int kSendMailKey = 287;

// The slots of the array MAIL.
struct MAIL {
    enum Slot {
        kActive = 1,   // mail handling active
        kServer,       // outgoing mail server
        kSender,       // sender address, also the login user
        kPassword,     // server password, scrambled
        kTrace,        // write the session to "smtp.log"
        kPort,         // server port; 0 is kept as 25
        kFolder,       // start folder of the choice of files
        kDeleteAfter,  // delete the mail's temporary files once sent
        kCopy,         // a copy to the sender
        kBody,         // default text, "%n" and "%f1".."%f3" replaced
        kSlots = kBody
    };
    static Value defaults();
};

// The array in force: nil until loaded.
Value& mail_params();

void READMAILPARAMS();
bool WRITEMAILPARAMS();

// Scrambles a plain password or unscrambles a scrambled one (first character of code 128 or more).
std::string CODEPASSWD(const std::string& text);
// Applies only the one-character constant (the second stage of the scrambling).
std::string DBLCODEPASSWD(const std::string& text);

// The file of the current user's scrambled password, readable by its owner alone.
std::filesystem::path mail_password_file(const std::string& ident);
// The trace of the sessions, beside the password files.
std::filesystem::path mail_trace_file();

Value SETMAILACTIVE(const Value& value);
Value SETSERVEROUT(const Value& value);
Value SETADRESS(const Value& value);
Value SETPASSWORD(const Value& value);
Value SETTRACE(const Value& value);
Value SETPORT(const Value& value);
Value SETOUT(const Value& value);
void SETSENDTO(const Value& text);
void SETSUBJECT(const Value& text);
const std::string& default_send_to();
const std::string& default_subject();
Value GETKORAMAIL(const Value& replacement);
bool OPENWWW(const std::string& address);
bool OPENMAIL(const std::string& address);

void register_mail_param_functions();

}  // namespace vk::printing
