// The dialog "Obsługa poczty" over the user's mail settings.
#include "printing/mail_dialog.h"

#include <memory>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "printing/internal/padded_text.h"
#include "printing/mail_params.h"
#include "screen/dialog.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/memo_edit.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"

namespace vk::printing {

namespace {

// Strips trailing blanks and tabs only; leading ones are kept.
std::string right_trimmed(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    return text;
}

// The dialog; true when the settings were confirmed and written. Its fields end by column 76, so that with
// its frame it fits the 80 columns of the screen.
bool edit_settings() {
    // Loads the settings when they are missing or shorter than kSlots, so every at() below has a
    // slot to read.
    if (!mail_params().is_array() || mail_params().size() < MAIL::kSlots) READMAILPARAMS();
    const Value& mail = mail_params();
    // Each edited value sits in a shared pointer, so the field blocks and button actions, which
    // capture copies, write into the same value that is read after the dialog. Text fields are
    // padded to their edit widths, and a slot of the wrong type falls back to the default given
    // here (port 25).
    auto active = std::make_shared<Value>(Value(mail.at(MAIL::kActive).logical_or(false)));
    auto server = std::make_shared<Value>(Value(padded_text(mail.at(MAIL::kServer).text_or(), 40)));
    auto sender = std::make_shared<Value>(Value(padded_text(mail.at(MAIL::kSender).text_or(), 40)));
    auto copy = std::make_shared<Value>(Value(mail.at(MAIL::kCopy).logical_or(true)));
    auto trace = std::make_shared<Value>(Value(mail.at(MAIL::kTrace).logical_or(false)));
    auto port = std::make_shared<Value>(Value::number(mail.at(MAIL::kPort).num_or(25), 0, 5));
    auto folder = std::make_shared<Value>(Value(padded_text(mail.at(MAIL::kFolder).text_or(), 60)));
    auto remove = std::make_shared<Value>(Value(mail.at(MAIL::kDeleteAfter).logical_or(true)));
    auto body = std::make_shared<Value>(Value(padded_text(mail.at(MAIL::kBody).text_or(), 51)));
    // The password as it will be stored; it is never shown.
    auto password = std::make_shared<std::string>(mail.at(MAIL::kPassword).text_or());

    // Reads the check box's current state through the shared pointer each time it is evaluated. It
    // is passed to every entry, the password button and two of the check boxes.
    const Value while_active = block_of([active](Args) { return Value(active->logical_or(false)); });
    // True for any number (the port) or for a text that is not blank once trimmed; every entry
    // gets it after while_active.
    const Value not_empty = block_of([](Args a) {
        const screen::GetRef g = screen::get_of(arg(a, 0));
        const Value v = g->var_get();
        return Value(v.is_number() || !text::alltrim(v.text_or()).empty());
    });
    Value fields = Value::make_array();
    // Binds an ALERTGET field at column 0 of the row to the shared value through holder_block.
    auto entry = [&](const std::shared_ptr<Value>& held, int row, const char* prompt, const char* picture) {
        fields.push(screen::ALERTGET(startup::holder_block(held), "POLE", picture, while_active, not_empty,
                                     Value(prompt), {}, {}, {}, row, 0)
                        ->self());
    };
    // Places a label, then a check box starting right after the prompt's size in bytes, with an
    // optional condition passed on to the box.
    auto check = [&](const std::shared_ptr<Value>& held, int row, const std::string& prompt, Value pre = {}) {
        fields.push(startup::label_field(prompt, row, 0));
        fields.push(startup::check_box(held, row, int(prompt.size()), false, std::move(pre)));
    };
    check(active, 0, "Obsługa poczty aktywna: ");
    entry(server, 2, "Serwer poczty wychodzącej: ", "@S40");
    // Typed text is scrambled with CODEPASSWD before it is kept; a non-text result leaves the old
    // password in place.
    fields.push(screen::BUTTONNEW(Value("Hasło"), block_of([password](Args) {
                                      const Value typed =
                                          startup::H_GETBOXED("Hasło dostępu do serwera", {}, 20);
                                      if (typed.is_text()) *password = CODEPASSWD(typed.text());
                                      return Value();
                                  }),
                                  {}, 2, 68, screen::kButtonAction, while_active)
                    ->self());
    entry(sender, 3, "Adres nadawcy: ", "@S40");
    check(copy, 4, "Kopia poczty do nadawcy: ", while_active);
    check(trace, 5, "Zapis historii wysyłki do logu: ", while_active);
    entry(port, 6, "Numer portu: ", "99999");
    entry(folder, 7, "Folder plików do wysyłki: ", "@S50");
    check(remove, 8, "Kasowanie plików po wysłaniu: ");
    fields.push(startup::alert_get(body, {.row = 9, .col = 0, .picture = "@S51", .prompt = "Treść: "}));
    // MOREBODY edits a copy of the body, which is then stored back into the shared value.
    fields.push(screen::BUTTONNEW(Value("Więcej"), block_of([body](Args) {
                                      Value text = *body;
                                      MOREBODY(text);
                                      *body = text;
                                      return Value();
                                  }),
                                  {}, 9, 60)
                    ->self());
    fields.push(startup::label_field("%f1...%f3 - nazwa firmy; %n - nazwisko użytkownika", 10, 25));
    fields.push(screen::BUTTONOK({}, {}, 12, 32)->self());
    // Any result but 1 discards every edit, and mail_params is left untouched.
    if (screen::alert_form("Obsługa poczty", fields) != 1) return false;

    Value& m = mail_params();
    m.at(MAIL::kActive) = Value(active->logical_or(false));
    // trimmed removes the padding the fields were edited with.
    m.at(MAIL::kServer) = Value(trimmed(*server));
    m.at(MAIL::kSender) = Value(trimmed(*sender));
    m.at(MAIL::kPassword) = Value(*password);
    m.at(MAIL::kCopy) = Value(copy->logical_or(true));
    m.at(MAIL::kTrace) = Value(trace->logical_or(false));
    const double p = port->num_or(0);
    // A blank port (0) is stored as 25; any other value is truncated to a whole number.
    m.at(MAIL::kPort) = Value(p == 0 ? 25 : int(p));
    m.at(MAIL::kFolder) = Value(trimmed(*folder));
    m.at(MAIL::kDeleteAfter) = Value(remove->logical_or(true));
    m.at(MAIL::kBody) = Value(right_trimmed(body->text_or()));
    // The edits are already in mail_params when writing happens, so a false return still leaves
    // them in memory.
    return WRITEMAILPARAMS();
}

}  // namespace

bool KORAPARSMAIL() {
    // Alt+S does not send while the settings are edited; afterwards it sends with them.
    term::bind_key(kSendMailKey, Value());
    const bool stored = edit_settings();
    // The key is bound to KORASENDMAIL afterwards whether the dialog was confirmed or not.
    term::bind_key(kSendMailKey, Value("KORASENDMAIL"));
    return stored;
}

void MOREBODY(Value& text) {
    // The memo editor over the text in a window of rows 5-15, Ctrl+W keeping it and Esc leaving it as it was.
    screen::DLGALERTPROLOG(4, 0, 11, 80);
    term::write_at(4, 1, "Ctrl+W - wyjście z zapisem; Esc - rezygnacja");
    // The text is trimmed on both sides before editing; the four numbers set the edit window's
    // corners.
    std::vector<Value> a{Value(std::string(text::alltrim(text.text_or()))), Value(5), Value(1), Value(13),
                         Value(78)};
    const Value edited = screen::MEMOEDIT(Args(a));
    screen::DLGALERTEPILOG();
    // Only a text result replaces the value.
    if (edited.is_text()) text = Value(right_trimmed(edited.text()));
}

void register_mail_dialog_functions() {
    register_function("KORAPARSMAIL", &KORAPARSMAIL);
    // Edits the first argument in place and returns it; with no arguments it returns NIL.
    registry().add("MOREBODY", [](Args a) {
        if (a.empty()) return Value();
        MOREBODY(a[0]);
        return a[0];
    });
}

}  // namespace vk::printing
