// Sending files by mail: the files chosen, the message prepared in a form, delivered through the user's
// server.
#include "printing/mail_send.h"

#include <memory>

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "printing/file_dialogs.h"
#include "printing/internal/padded_text.h"
#include "printing/mail_dialog.h"
#include "printing/mail_params.h"
#include "printing/smtp_client.h"
#include "screen/browse.h"
#include "screen/dialog.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/users.h"
#include "tables/data_sets.h"
#include "tables/opener.h"

namespace vk::printing {

namespace {

// First line of every failure alert in send; when failure_reason gives a reason, it follows after
// a ";", which puts it on the line under this text.
constexpr char kSendFailed[] = "Wystąpił błąd podczas wysyłania poczty.";

}  // namespace

// Pads with spaces up to width and never cuts: "abc" at width 5 gives "abc  ", while a text longer
// than width comes back whole. The form's fields get their fixed edit length from it.
std::string padded_text(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

namespace {

// Every part of the mail job (addresses, subject, body, sender) passes through this conversion
// before send_mail, so the session works in ISO-8859-2 while the screen keeps CP852.
std::string iso(const std::string& cp852) {
    return text::from_cp852(cp852, text::CodePage::Iso8859_2);
}

// The line under the failure message: why the mail did not go, as the session found it.
std::string failure_reason(MailFault fault, const std::string& detail, const std::string& server, int port) {
    // The server's reply arrives in ISO-8859-2 and is turned back to CP852 for the alert; only the
    // kReply case uses it.
    const std::string shown = text::to_cp852(detail, text::CodePage::Iso8859_2);
    switch (fault) {
        case MailFault::kAttachment:
            // The attachment's detail is a host path in UTF-8, so it takes a different conversion
            // from the server's reply.
            return "Nie można odczytać pliku " + text::utf8_to_cp852(detail) + ".";
        case MailFault::kConnection:
            return "Brak połączenia z serwerem " + server + ":" + std::to_string(port) + ".";
        case MailFault::kTls:
            return "Nie udało się nawiązać połączenia szyfrowanego (TLS).";
        case MailFault::kUntrusted:
            return "Certyfikat serwera nie pochodzi od zaufanego wystawcy.";
        case MailFault::kWrongHost:
            return "Certyfikat serwera wystawiono dla innej nazwy niż " + server + ".";
        case MailFault::kNoTls:
            return "Serwer nie oferuje połączenia szyfrowanego (TLS); hasła nie wysłano.";
        case MailFault::kReply:
            return "Odpowiedź serwera: " + shown;
        // kAddress is reported by address_refusal instead, and kNone has no reason, so both fall
        // through to the empty text and send then shows kSendFailed alone.
        case MailFault::kAddress:
        case MailFault::kNone:
            break;
    }
    return {};
}

// An address refused before any connection was made: which one, and that it is no valid address.
std::string address_refusal(const std::string& address, const std::string& from) {
    // An empty refused address gives the no-recipient message. Otherwise the wording names the
    // sender when the refused address equals the From address, and a recipient in every other
    // case.
    if (address.empty()) return "Nie podano adresu odbiorcy;poczta nie została wysłana.";
    return std::string(address == from ? "Adres nadawcy " : "Adres odbiorcy ") +
           text::to_cp852(address, text::CodePage::Iso8859_2) +
           " jest nieprawidłowy;poczta nie została wysłana.";
}

// The default text with the user's name and the company's name lines put in.
std::string default_text() {
    // Each placeholder is replaced at every place it occurs, and the company lines are trimmed
    // first. The result is padded to 60, the length of the body field in prepare.
    std::string body = mail_params().at(MAIL::kBody).text_or();
    const auto& set = tables::current_set();
    body = replace_all(body, "%n", startup::USER_NAME());
    body = replace_all(body, "%f1", text::trimmed(set.name1));
    body = replace_all(body, "%f2", text::trimmed(set.name2));
    body = replace_all(body, "%f3", text::trimmed(set.name3));
    return padded_text(body, 60);
}

// The loop runs while start <= size so that the piece after the last ";" is also read. Blank
// pieces are dropped: "a@x; ;b@y;" gives {"a@x", "b@y"}.
std::vector<std::string> split_recipients(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string item = vk::text::trimmed(std::string_view(text).substr(start, end - start));
        if (!item.empty()) out.push_back(item);
        start = end + 1;
    }
    return out;
}

// The files of the open dialog's answer: one file, or the folder and the names each ended by NUL.
std::vector<std::string> files_of_answer(const std::string& answer) {
    // Empty pieces between NULs are skipped, so trailing NULs add nothing. An empty answer
    // (cancel) gives no files, and a single piece is already a full path. With several pieces,
    // "C:\dir", "a.txt" and "b.txt" give "C:\dir\a.txt" and "C:\dir\b.txt".
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < answer.size()) {
        size_t end = answer.find('\0', start);
        if (end == std::string::npos) end = answer.size();
        if (end > start) parts.push_back(answer.substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() <= 1) return parts;
    std::vector<std::string> files;
    std::string folder = parts[0];
    if (!folder.ends_with("\\")) folder += "\\";
    for (size_t i = 1; i < parts.size(); ++i) files.push_back(folder + parts[i]);
    return files;
}

// Only files in this process's private temporary directory were made for the mail; the user's own stay.
bool made_for_the_mail(const std::filesystem::path& host) {
    // Without a private temporary directory nothing counts as made for the mail, so nothing is
    // deleted.
    const auto temp = os::private_temp_dir();
    if (temp.empty()) return false;
    std::error_code ec;
    // Both paths are made canonical so that relative or ".." forms compare by their real
    // components.
    const auto file = std::filesystem::weakly_canonical(host, ec);
    const auto dir = std::filesystem::weakly_canonical(temp, ec);
    // The file must begin with every component of the directory and have at least one more
    // component: /tmp/p/a.pdf matches /tmp/p, but /tmp/p itself does not.
    auto [d, f] = std::mismatch(dir.begin(), dir.end(), file.begin(), file.end());
    return d == dir.end() && f != file.end();
}

// What the form edits. priority is 3 for the normal choice and 1 for the high one.
struct Message {
    std::string to, subject, body;
    int priority = 3;
};

// Addresses picked from the clients table (the employees table in the personnel module's employee mode),
// marked in a chooser: each marked record's e-mail with ";" after it, appended to the text (which first gets
// ";" when it holds something not ended by one). A table opened here is closed again.
std::string with_picked_addresses(std::string text) {
    // The module's configuration picks between the employees and the clients table. The table
    // number goes to KORAOPEN and KORACLOSE, the alias locates the work area, and the field holds
    // the address.
    const bool employees = startup::GCFGNS() == "ZATR";
    const int table = employees ? 150 : 33;
    const char* const alias = employees ? "PRACOW" : "KL";
    const char* const address_field = employees ? "EMAIL" : "TELEX";
    auto column = [](const char* heading, const char* expression) {
        return Value::make_array({Value(heading), Value(expression), Value("")});
    };
    const Value columns =
        employees ? Value::make_array({column("Nazwisko", "NAZWISKO"), column("Imię", "IMIE"), column("E-mail", "EMAIL")})
                  : Value::make_array({column("Symbol", "KLIENT"), column("Nazwa", "NAZWA1"), column("E-mail", "TELEX")});
    // The caller's selected area is restored on every way out, also when the table could not be
    // opened.
    const int caller = dbf::select();
    int area = dbf::area_of(alias);
    // Area 0 means the alias is not open anywhere. The table is then opened, and if that fails or
    // the alias still has no area, the text comes back unchanged.
    const bool opened_here = area == 0;
    if (opened_here && (!tables::KORAOPEN(table, {}, "P") || (area = dbf::area_of(alias)) == 0)) {
        dbf::select(caller);
        return text;
    }
    std::vector<std::string> picked;
    {
        // The current record is saved here and restored at 241, so the browse leaves the table
        // where the caller had it.
        dbf::AreaScope in(area);
        const uint32_t record = dbf::recno();
        dbf::go_top();
        const screen::BrowseWindow w = screen::UST_WSP(columns, 15);
        // The chooser yields the record numbers of the marked rows. Each one is visited, and
        // records with an empty address field are skipped.
        for (uint32_t r : screen::MYLISTCHOOSE(w.top, w.left, w.bottom, w.right, columns, Value(), Value())) {
            dbf::go_to(r);
            const std::string address = vk::text::trimmed(dbf::get(address_field).text_or());
            if (!address.empty()) picked.push_back(address);
        }
        dbf::go_to(record);
    }
    if (opened_here) tables::KORACLOSE(table);
    dbf::select(caller);
    // With "a@x" and picks b@y and c@z the result is "a@x;b@y;c@z;". Text "a@x;" gets no second
    // ";", and empty text gives "b@y;c@z;".
    text = vk::text::trimmed(text);
    for (const std::string& address : picked) {
        if (!text.empty() && text.back() != ';') text += ";";
        text += address + ";";
    }
    return text;
}

// The form "Przygotowanie wiadomości"; false on Esc. Its fields end by column 76, so that with its frame it
// fits the 80 columns of the screen.
bool prepare(Message& m) {
    // The values are shared so that the button blocks below can change them while the form runs.
    // Their lengths of 255 and 60 set how much each get can hold, while "@S58" scrolls that within
    // 58 columns.
    auto to = std::make_shared<Value>(Value(padded_text(m.to, 255)));
    auto subject = std::make_shared<Value>(Value(padded_text(m.subject, 60)));
    auto body = std::make_shared<Value>(Value(padded_text(m.body, 60)));
    // The priority always starts at normal (3), whatever m.priority held.
    auto priority = std::make_shared<int>(3);
    // Valid block of the address get: an address field left blank is refused.
    const Value not_empty = block_of(
        [](Args a) { return Value(!text::alltrim(screen::get_of(arg(a, 0))->var_get().text_or()).empty()); });
    Value fields = Value::make_array();
    const screen::GetRef to_field = screen::ALERTGET(startup::holder_block(to), "POLE", "@S58", {}, not_empty,
                                                     Value("Adresat: "), {}, {}, {}, 0, 0);
    fields.push(to_field->self());
    const auto& set = tables::current_set();
    // The picking button appears only when a data set and branch are in force. It writes the
    // extended address list back at length 255, then resets and redisplays the get so the new
    // buffer shows. Through the weak reference nothing happens once the form no longer holds that
    // get.
    if (set.set > 0 && set.branch > 0)
        fields.push(screen::BUTTONNEW(Value("Wybór"),
                                      block_of([to, field = std::weak_ptr<screen::BGet>(to_field)](Args) {
                                          *to = Value(padded_text(with_picked_addresses(to->text_or()), 255));
                                          if (const screen::GetRef g = field.lock()) {
                                              g->reset();
                                              g->display();
                                          }
                                          return Value();
                                      }),
                                      {}, 0, 68)
                        ->self());
    fields.push(startup::alert_get(subject, {.row = 1, .col = 0, .picture = "@S58", .prompt = "  Temat: "}));
    fields.push(startup::alert_get(body, {.row = 2, .col = 0, .picture = "@S58", .prompt = "  Treść: "}));
    // MOREBODY edits a copy of the body, which is then written back into the shared value that the
    // body get shows.
    fields.push(screen::BUTTONNEW(Value("Więcej"), block_of([body](Args) {
                                      Value text = *body;
                                      MOREBODY(text);
                                      *body = text;
                                      return Value();
                                  }),
                                  {}, 2, 68)
                    ->self());
    fields.push(startup::label_field("Ważność: ", 4, 0));
    // Weak references to both radio buttons, so that a pick can redraw each face without keeping
    // the buttons alive.
    auto buttons = std::make_shared<std::vector<std::weak_ptr<screen::BGet>>>();
    const struct {
        int value;
        const char* label;
    } choices[] = {{3, " Normalna"}, {1, " Wysoka"}};
    int col = 9;
    for (const auto& c : choices) {
        const int value = c.value;
        // A button's face shows the mark only while the shared priority equals its own value.
        // Picking one sets the priority and redraws both buttons, so the other loses its mark.
        Value face = block_of([priority, value](Args) { return Value(*priority == value ? "(■)" : "( )"); });
        Value pick = block_of([priority, buttons, value](Args) {
            *priority = value;
            for (const auto& b : *buttons)
                if (const screen::GetRef g = b.lock()) g->display();
            return Value();
        });
        const screen::GetRef g = screen::BUTTONNEW(face, pick, {}, 4, col, screen::kButtonRadio);
        g->slot(screen::cargo::kDescription) = Value(c.label);
        buttons->push_back(g);
        fields.push(g->self());
        // The two buttons start at columns 9 and 23.
        col += 14;
    }
    fields.push(screen::BUTTONOK({}, {}, 6, 32)->self());
    // Any answer other than 1 (the OK button) counts as leaving the form, and the message is left
    // as it was.
    if (startup::alert_form("Przygotowanie wiadomości", fields) != 1) return false;
    m.to = text::trimmed(to->text_or());
    m.subject = text::trimmed(subject->text_or());
    std::string text = body->text_or();
    while (!text.empty() && text.back() == ' ') text.pop_back();
    m.body = text;
    m.priority = *priority;
    return true;
}

bool send(const std::vector<std::string>& files, Message message) {
    const Value& p = mail_params();
    // SECUNSETT here and SECSETT at the end bracket the whole send, including the form and the
    // alerts.
    screen::SECUNSETT();
    screen::koment("Proszę czekać, trwa wysyłanie poczty...");
    term::drain();  // keys typed ahead do not fill the form
    bool sent = false;
    if (!prepare(message)) {
        startup::alert("Rezygnacja z wysłania poczty.");
    } else {
        MailJob job;
        job.server = p.at(MAIL::kServer).text_or();
        // A port slot that holds no number gives 25.
        job.port = int(p.at(MAIL::kPort).num_or(25));
        job.from = job.user = iso(p.at(MAIL::kSender).text_or());
        for (const auto& r : split_recipients(iso(message.to))) job.to.push_back(r);
        // The copy to the sender is added only when at least one recipient exists, so a mail never
        // goes to the sender alone.
        if (p.at(MAIL::kCopy).logical_or(false) && !job.to.empty()) job.to.push_back(job.from);
        job.subject = iso(message.subject);
        // Line ends are first reduced to "\n" and then all widened to "\r\n", so mixed input such
        // as "a\r\nb\nc" gives "a\r\nb\r\nc" without doubled carriage returns.
        job.body = iso(replace_all(replace_all(message.body, "\r\n", "\n"), "\n", "\r\n"));
        job.priority = message.priority;
        // The server takes the password in UTF-8.
        job.password = text::cp852_to_utf8(CODEPASSWD(p.at(MAIL::kPassword).text_or()));
        job.trace = p.at(MAIL::kTrace).logical_or(false);
        // The trace file is named only when tracing is on.
        if (job.trace) job.trace_file = mail_trace_file();
        // Attachments go to the job as host paths, and these same paths are what the deletion
        // after sending checks.
        for (const auto& f : files) job.files.push_back(os::to_host(f));
        std::string error;
        MailFault fault = MailFault::kNone;
        sent = send_mail(job, &error, &fault);
        if (sent) {
            startup::alert("Poczta została wysłana.");
            // Deletion happens only after a successful send, and only for files under the private
            // temporary directory. Errors are caught in ec and ignored, so a file that cannot be
            // removed stays without a message.
            if (p.at(MAIL::kDeleteAfter).logical_or(false)) {
                std::error_code ec;
                for (const auto& f : job.files)
                    if (made_for_the_mail(f)) std::filesystem::remove(f, ec);
            }
        } else if (fault == MailFault::kAddress) {
            // For kAddress the error text carries the refused address itself.
            startup::alert(address_refusal(error, job.from));
        } else {
            const std::string reason = failure_reason(fault, error, job.server, job.port);
            startup::alert(reason.empty() ? std::string(kSendFailed)
                                          : std::string(kSendFailed) + ";" + reason);
        }
    }
    screen::koment("");
    screen::SECSETT();
    return sent;
}

}  // namespace

// The current directory is saved and restored after the dialog, so the process directory is not
// left wherever the user browsed.
std::vector<std::string> GETFILETOSEND() {
    const std::string here = os::current_dir();
    Value buffer("");
    const Value filters =
        Value::make_array({Value("Wszystkie pliki"), Value("*.*"), Value("Wydruki"), Value("*.prn"),
                           Value("Pliki tekstowe"), Value("*.txt"), Value("Pliki PDF"), Value("*.pdf")});
    // The folder slot is the dialog's start folder only when the parameters are loaded as an
    // array; otherwise an empty text is passed.
    const std::string answer =
        WIN_GETOPENFILENAME(buffer, Value("Wybór załączników do wysyłki"), filters, Value(524800),
                            mail_params().is_array() ? mail_params().at(MAIL::kFolder) : Value(""));
    os::change_dir(here);
    return files_of_answer(answer);
}

bool KORASENDMAIL(const Value& to, const Value& subject, const Value& files) {
    const Value& p = mail_params();
    // The parameters must be an array with at least kSlots slots before any slot is read, because
    // every slot up to kBody is used below.
    if (!p.is_array() || p.size() < MAIL::kSlots) {
        startup::alert("Brak parametrów poczty.");
        return false;
    }
    // The send-mail key is unbound while the mail is prepared. The value returned here goes back
    // at the end, or KORASENDMAIL when it was nil, and this happens on every path, the inactive
    // one included.
    const Value alt_s = term::bind_key(kSendMailKey, Value());
    bool sent = false;
    Message message;
    message.body = default_text();
    // A blank or non-text address or subject falls back to the defaults kept by SETSENDTO and
    // SETSUBJECT.
    message.to = to.is_text() && !text::blank(to.text()) ? to.text() : default_send_to();
    message.subject = subject.is_text() && !text::blank(subject.text()) ? subject.text() : default_subject();
    if (!p.at(MAIL::kActive).logical_or(false)) {
        startup::alert("Obsługa poczty nieaktywna.");
    } else {
        std::vector<std::string> list;
        // The given array is read from index 1. Non-text and empty entries are skipped, and when
        // none are left the open dialog is offered instead.
        if (files.is_array())
            for (size_t i = 1; i <= files.size(); ++i)
                if (files.at(i).is_text() && !files.at(i).text().empty()) list.push_back(files.at(i).text());
        if (list.empty()) list = GETFILETOSEND();
        if (list.empty())
            startup::alert("Nie wybrano plików do wysłania.");
        else
            sent = send(list, message);
    }
    term::bind_key(kSendMailKey, alt_s.is_nil() ? Value("KORASENDMAIL") : alt_s);
    return sent;
}

void register_mail_send_functions() {
    register_function("KORASENDMAIL", &KORASENDMAIL);
    // The script form returns the chosen paths as an array of texts, which is empty when the
    // dialog was cancelled.
    registry().add("GETFILETOSEND", [](Args) {
        Value list = Value::make_array();
        for (const auto& f : GETFILETOSEND()) list.push(Value(f));
        return list;
    });
}

}  // namespace vk::printing
