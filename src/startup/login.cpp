// The login, the masked password box, the screen lock and the password change.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/desktop.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/value/date.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/internal/users.h"
#include "startup/param_store.h"
#include "startup/shell.h"
#include "startup/starter.h"

namespace vk::startup {

namespace {

// H_CHECK counts each pass of its loop as one attempt, including passes refused for rights or for
// a failed record lock. The sixth pass ends the program through end_after_attempts instead of
// asking again.
constexpr int kMaxAttempts = 5;

// Gives the text of the named variable only when it exists and holds text. Otherwise it gives the
// fallback, so a missing or mistyped setting still yields a colour term::set_color can use.
std::string colour(const char* name, const char* fallback) {
    const Value* v = vars().find(name);
    return v && v->is_text() ? v->text() : std::string(fallback);
}

// The help item of an identifier, from the context help (reached by name: it comes after the start-up).
Value help_item(const std::string& help_id) {
    // An empty identifier gives NIL without any lookup, and H_GETBOXED then shows no help line.
    return help_id.empty() ? Value() : call_if_registered("GETHELPITEM", help_id);
}

// Shared by H_CHECK and HASLO0. Both offer the buttons "Nie" and "Tak" and treat answer 2 as
// giving up: H_CHECK then returns false, and HASLO0 ends the program.
const char* kWrongData = "Podałeś błędne dane !;Czy chcesz zalogować się;jako inny użytkownik?";

// The identifier dialog: the field under the message, a rule and today's date. NIL on Esc.
Value ask_identifier(const std::string& initial) {
    // Held in a shared_ptr so that the form's field writes into this value and the text can still
    // be read after alert_form has closed.
    auto typed = std::make_shared<Value>(initial);
    Value fields = Value::make_array();
    fields.push(alert_get(typed, {.row = 0, .col = 7, .picture = "@K@!", .help = "_PASSIDENT"}));
    fields.push(label_field(std::string(25, '\xC4'), 2));
    fields.push(label_field("Aktualna data: " + text::dtoc(Date::today(), "yyyy.mm.dd"), 3));
    // Only result 1 counts as acceptance. Anything else gives NIL, which H_CHECK reads as leaving
    // the login.
    if (alert_form("Podaj identyfikator użytkownika;", fields) != 1) return Value();
    return *typed;
}

// Example: a file holding "  jan\t\r\nx" gives "jan" followed by five blanks. A missing file reads
// as empty and gives eight blanks.
std::string read_last_ident() {
    std::string text;
    if (std::ifstream in{last_ident_file(), std::ios::binary})
        text.assign(std::istreambuf_iterator<char>(in), {});
    // The first line, as an editor may have left it (with a line end, blanks or tabs).
    text.erase(std::min(text.find_first_of("\r\n"), text.size()));
    text.erase(0, std::min(text.find_first_not_of(" \t"), text.size()));
    text.erase(text.find_last_not_of(" \t") + 1);
    // Pads with blanks, or cuts, to exactly 8 characters, the text the identifier field starts
    // with.
    text.resize(8, ' ');
    return text;
}

// Releases the record lock of the user logged in before in this run.
void release_previous_user() {
    // Does nothing when the users table is not open (area 0) or no user record was taken yet
    // (recno 0 or less). This keeps a fresh start from touching the table.
    const CurrentUser& u = current_user();
    const int area = users_area();
    if (area == 0 || u.recno <= 0) return;
    dbf::AreaScope scope(area);
    dbf::unlock();
}

// False without trying when the table is not open or the user has no record number. Otherwise the
// result of locking that record in the users area.
bool lock_user_record(const CurrentUser& u) {
    const int area = users_area();
    if (area == 0 || u.recno <= 0) return false;
    dbf::AreaScope scope(area);
    return dbf::rlock(static_cast<uint32_t>(u.recno), true);
}

// Commits and closes every table before the message, so no pending write is lost when ProgramExit
// unwinds. The colour is then reset to W/N and the screen cleared, so the terminal is left plain.
[[noreturn]] void end_after_attempts() {
    dbf::commit_all();
    dbf::close_all();
    term::clear();
    term::write_at(0, 0, "U W A G A !!! - Próba uruchomienia programu przez osobę nieupoważnioną");
    term::flush();
    os::tone(3000, 2);
    term::set_color("W/N");
    term::clear();
    throw ProgramExit{1};
}

// The user's record for a change: locked here, or, in a module started by the user's running shell, held by the
// shell for it (the shell waits while the module runs and writes nothing meanwhile).
bool hold_user_record(const CurrentUser& u) {
    // The own lock is tried first. The shell's lock is adopted only when that fails and the shell
    // has this identifier logged. A record held by anyone else gives false.
    if (lock_user_record(u)) return true;
    if (!ISUSERLOGGED(u.ident)) return false;
    dbf::AreaScope scope(users_area());
    return dbf::adopt_record_lock(static_cast<uint32_t>(u.recno));
}

bool has_no_password(const CurrentUser& u) {
    // A user whose stored verifier equals the one empty_verifier gives for their number has no
    // password. Such a user passes every password check in this file without typing anything.
    return u.verifier == empty_verifier(u.number);
}

}  // namespace

// A max of 0 or less falls back to 11. The box is five rows high and centred, and max(max, prompt
// length) + 2 columns wide.
Value H_GETBOXED(const std::string& prompt, const std::string& help_id, int max) {
    if (max <= 0) max = 11;
    const Value help = help_item(help_id);
    if (!help_id.empty()) call_if_registered("DISPHELPLINE", help);
    const int prompt_len = static_cast<int>(prompt.size());
    const int width = std::max(max, prompt_len) + 2;
    const int top = (term::kRows - 5) / 2, left = (term::kCols - width) / 2;
    term::push_window(top, left, top + 4, left + width - 1, {true, "ID_W_DLG"});
    const std::string previous_colour = term::set_color(colour("C_K", "W+/N"));
    term::clear();
    term::box(0, 0, 4, width - 1, term::kSingleFrame, term::standard());
    term::write_at(1, 1, prompt);
    // Centres the star field under the prompt. Example: a 20-byte prompt with max 11 gives (20 -
    // 11) / 2 + 1 = 5, so the field spans columns 5 to 15.
    const int star_col = (prompt_len - max) / 2 + 1;
    const term::Attr field_attr = term::attr_of(colour("C_I1", "N/W"), 0x70);
    // Blanks typed anywhere go to the end of the text, where the final trim drops them.
    std::string letters;
    // Blanks are counted apart from letters, so the text returned never contains one. They still
    // take room in the field and count toward max.
    int blanks = 0;
    Value result;
    for (;;) {
        // Every accepted key shows one star. Example: "ab" and one blank show three stars with the
        // cursor at star_col + 3. Once the field is full, the cursor stays on its last cell.
        const int count = static_cast<int>(letters.size()) + blanks;
        std::string stars(static_cast<size_t>(count), '*');
        stars.resize(static_cast<size_t>(max), ' ');
        term::write_at(3, star_col, stars, field_attr);
        term::set_cursor(3, star_col + std::min(count, max - 1));
        const int key = term::next_event().code;
        // Esc leaves result NIL. Enter gives text, possibly empty, and callers tell the two apart
        // with is_text.
        if (key == term::key::Esc) break;
        if (key == term::key::Enter) {
            result = Value(letters);
            break;
        }
        if (key == term::key::F1) {
            call_if_registered("DISPHELPTEXT", help);
        } else if (key == term::key::Backspace) {
            if (blanks > 0) {
                --blanks;
            } else if (!letters.empty()) {
                letters.pop_back();
            }
        } else if (key >= 32 && key <= 254 && key != 127 && count < max) {
            if (key == ' ') {
                ++blanks;
            } else {
                letters += static_cast<char>(key);
            }
        }
    }
    // Restores the colour saved when the box opened, then removes the window, so the caller's
    // screen and colour are as before.
    term::set_color(previous_colour);
    term::pop_window();
    return result;
}

std::filesystem::path last_ident_file() {
    return os::user_config_dir() / "LAST_ID.CFG";
}

// A failure to create the directory is ignored here and shows in the result. Leftover unfinished
// copies are removed first. The file is replaced with mode 0600 (owner read and write), and the
// result is true only when the replacement returns 0.
bool remember_last_ident(const std::string& ident) {
    std::error_code ec;
    std::filesystem::create_directories(last_ident_file().parent_path(), ec);
    os::remove_unfinished_copies(last_ident_file());
    return os::replace_host_file(last_ident_file(), ident, 0600) == 0;
}

// Returns true once a user is found, the password matches (or is not needed), the rights allow the
// module and the record is held. It returns false on Esc, on giving up, or on wrong given data.
bool H_CHECK(bool skip_rights, int module, const Value& ident, const Value& password) {
    // Put back whenever a candidate user is refused after current_user() was overwritten, so a
    // failed change of user keeps the earlier one.
    const CurrentUser remembered = current_user();
    if (!OPENUSER()) {
        alert("Brak dostępu do zbioru użytkowników.");
        throw ProgramExit{1};
    }
    const bool ident_given = ident.is_text();
    // With both identifier and password given, a wrong pair returns false at once, with no dialog
    // and no tone.
    const bool all_given = ident_given && password.is_text();
    // The first dialog offers the remembered identifier. Later ones offer what was typed on the
    // previous attempt, untrimmed.
    std::string default_ident = read_last_ident();
    for (int attempt = 1;; ++attempt) {
        if (attempt > kMaxAttempts) end_after_attempts();
        Value typed = ident_given ? ident : ask_identifier(default_ident);
        if (!typed.is_text()) return false;
        const std::string id = std::string(text::alltrim(typed.text()));
        default_ident = typed.text();
        // Runs on every attempt, before the user is looked up. ADMIN is matched in any case.
        INITVALPRMS(Value(id));
        if (text::upper(id) == "ADMIN") INITPASSWDPARAMS(true);
        // The lock of a user taken earlier in this run is released before a new user is located,
        // so a change of user does not keep two records locked.
        release_previous_user();

        std::optional<CurrentUser> found = H_LOCATE(id);
        bool right = false;
        Value entered;  // the password typed or given; NIL when none was asked
        // A program started by the user's running shell takes the shell's login over.
        const bool taken_over = found && ident_given && !password.is_text() && ISUSERLOGGED(id);
        if (found) {
            // Without a password, or when taking over from the shell, entered stays NIL. NIL is
            // what CHECKOUTDATE then receives.
            if (has_no_password(*found) || taken_over) {
                right = true;
            } else {
                entered = password.is_text() ? password : H_GETBOXED(id + " podaj hasło", "_PASSCHECK");
                // Esc gives NIL: never a match, whatever the stored verifier.
                right = entered.is_text() && H_CHKSUM(entered, found->number) == found->verifier;
            }
        }
        if (!right) {
            if (all_given) return false;
            os::tone(3000, 2);
            // Answer 2 ("Tak") leaves the login after resetting the colour. Any other answer
            // starts the next attempt.
            if (alert(kWrongData, {"Nie", "Tak"}) == 2) {
                term::set_color("W/N");
                return false;
            }
            continue;
        }
        // Set before the expiry and rights checks, because USTHASLO and USER_RMOD act on the
        // current user.
        current_user() = *found;
        if (!taken_over && !CHECKOUTDATE(entered, found->number)) {
            alert("Uwaga !;Hasło straciło ważność. Bez zmiany hasła dalsza praca będzie niemożliwa.");
            if (!USTHASLO()) return false;
        }
        // skip_rights bypasses this check. The refusal message appears only for an interactive
        // login, but the earlier user is restored and the loop retried in both cases.
        if (!skip_rights && !USER_RMOD(5, module)) {
            os::tone(3000, 2);
            if (!ident_given) {
                const CurrentUser& u = current_user();
                alert("Użytkownik nr:" + u.number + ", " + u.name + " (" + u.ident + ");BRAK UPRAWNIEŃ");
            }
            current_user() = remembered;
            continue;
        }
        // The shell holds the record locked for the programs it starts.
        if (ISUSERLOGGED(current_user().ident)) return true;
        // The record lock stays held for the whole session. It is released by
        // release_previous_user on a later login or by PYT_KONIEC. NRMOD is stamped with the
        // module inside one journal unit.
        if (lock_user_record(current_user())) {
            {
                dbf::AreaScope scope(users_area());
                dbf::go_to(static_cast<uint32_t>(current_user().recno));
                write_whole([module] {
                    dbf::put("NRMOD", Value(module));
                    dbf::commit();
                    return true;
                });
            }
            remember_last_ident(current_user().ident);  // a failure costs only the offer next time
            return true;
        }
        // A given identifier whose record cannot be locked fails at once. An interactive login
        // shows the message and retries, and that retry counts as an attempt.
        if (ident_given) {
            current_user() = remembered;
            return false;
        }
        alert("Błąd podczas logowania. Prawdopodobnie użytkownik już pracuje.");
        current_user() = remembered;
    }
}

// No logged user means nothing to lock. A user without a password may not lock the screen, since
// nothing could unlock it.
void HASLO0() {
    const CurrentUser& u = current_user();
    if (u.ident.empty()) return;
    if (has_no_password(u)) {
        alert("Nie możesz zablokować programu;ponieważ nie masz ustawionego hasła");
        return;
    }
    // The whole screen is saved and cleared so nothing stays readable while locked. It is restored
    // only after the right password.
    const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    term::clear();
    for (;;) {
        const Value entered = H_GETBOXED("BLOKADA - " + u.ident + " podaj hasło", "_PASSBLOCK");
        // Esc in the box gives NIL, which never matches, so it leads to the same question as a
        // wrong password.
        if (entered.is_text() && H_CHKSUM(entered, u.number) == u.verifier) break;
        if (alert(kWrongData, {"Nie", "Tak"}) == 2) QUITPROGRAM();
    }
    term::restore_region(screen);
}

// True for a user without a password, whatever is passed. Otherwise only text whose H_CHKSUM for
// the user's number equals the stored verifier.
bool CHKPASSWD(const Value& password) {
    const CurrentUser& u = current_user();
    return has_no_password(u) || (password.is_text() && H_CHKSUM(password, u.number) == u.verifier);
}

// Returns false without writing when the record cannot be held.
bool H_SETPASSWD(const std::string& password) {
    CurrentUser& u = current_user();
    if (!hold_user_record(u)) return false;
    const double verifier = H_CHKSUM(Value(password), u.number);
    dbf::AreaScope scope(users_area());
    dbf::go_to(static_cast<uint32_t>(u.recno));
    if (!write_whole([verifier] {
            dbf::put("HASLO", Value::number(verifier, 0));
            dbf::commit();
            return true;
        }))
        return false;
    // The in-memory verifier changes only after the write unit succeeded, so a failed write leaves
    // the old one.
    u.verifier = verifier;
    return true;
}

// The order is: find the record, check the old password, take a new one that CHECKPASSWD accepts,
// confirm it, hold the record, then write the history and the record together. Esc at any prompt
// abandons with false.
bool USTHASLO() {
    CurrentUser& u = current_user();
    if (!OPENUSER()) return false;
    std::optional<CurrentUser> record;
    {
        dbf::AreaScope scope(users_area());
        // The scan moves the users area's record pointer. Going back to keep afterwards leaves the
        // current record where other code expects it.
        const uint32_t keep = dbf::recno();
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            // Linear scan: the first non-deleted row whose trimmed IDENT equals the user's
            // identifier.
            if (!dbf::deleted() && text::alltrim(dbf::get("IDENT").text_or()) == u.ident) {
                record = user_of_record();
                break;
            }
        }
        dbf::go_to(keep);
    }
    if (!record) {
        alert("Brak użytkownika " + u.ident + " w zbiorze użytkowników,;nowe hasło nie zostało zapisane !");
        return false;
    }
    if (!has_no_password(u)) {
        const Value old = H_GETBOXED(u.ident + " podaj hasło", "_PASSCHECK");
        if (!old.is_text()) return false;
        // No old-password check is made for a user without a password.
        if (H_CHKSUM(old, u.number) != u.verifier) {
            alert("Nie jesteś uprawniony do zmiany hasła.");
            return false;
        }
    }
    std::string fresh;
    for (;;) {
        const Value typed = H_GETBOXED(u.ident + " podaj NOWE hasło", "_PASSNEW");
        if (!typed.is_text()) return false;
        // A new password that CHECKPASSWD rejects is simply asked again. Only Esc leaves this loop
        // without one.
        if (CHECKPASSWD(typed.text(), u.number)) {
            fresh = typed.text();
            break;
        }
    }
    const Value again = H_GETBOXED(u.ident + " podaj NOWE hasło w celu weryfikacji", "_PASSVER");
    if (!again.is_text()) return false;
    // Compared exactly, so any difference, even in case, leaves the password unchanged.
    if (again.text() != fresh) {
        alert(u.ident + " podałeś różne hasła,;nowe hasło nie zostało zapisane.");
        return false;
    }
    // Takes the record number found just now, so the record held and written is the one matching
    // the identifier.
    u.recno = record->recno;
    if (!hold_user_record(u)) {
        alert("Nie można zablokować rekordu użytkownika " + u.ident + ",;nowe hasło nie zostało zapisane !");
        return false;
    }
    // The history row and the user's record: one unit, so that no row is left of a password never set.
    const double verifier = u.verifier;
    bool history = false;
    bool written = false;
    {
        dbf::AreaScope scope(users_area());
        written = write_whole([&] {
            // When WRITEPASSWD fails, the unit returns false and H_SETPASSWD is never called. When
            // the record write fails after the history row, the raised error breaks out of the
            // unit instead of ending it with true.
            history = WRITEPASSWD(fresh, u.number);
            if (history && !H_SETPASSWD(fresh)) {
                ErrorInfo e;
                e.description = "Błąd zapisu hasła";
                throw_error(e);
            }
            return history;
        });
    }
    if (!written) {
        u.verifier = verifier;
        // history tells which step failed: true means the record write failed, false means the
        // history row was not written.
        alert(history ? "Błąd zapisu hasła użytkownika " + u.ident + ",;nowe hasło nie zostało zapisane !"
                      : "Nie mozna otworzyć tabeli haseł.");
        return false;
    }
    alert(u.ident + " masz nowe hasło;;NIE ZAPOMNIJ !");
    return true;
}

namespace {

// A user without a password passes without a box. Esc in the box gives NIL, which CHECKPASSWD
// rejects.
bool SPRHASLO() {
    const CurrentUser& u = current_user();
    if (has_no_password(u)) return true;
    return CHKPASSWD(H_GETBOXED(u.ident + " podaj hasło", "_PASSCHECK"));
}

void HASLO(const Value& module) {
    // A non-number module becomes 0. The check below reads USER_SYSTEM() back rather than the
    // argument.
    USER_SYSTEM(module.is_number() ? int_of(module) : 0);
    if (USER_SYSTEM() == 0) {
        alert("Nie zainicjowane hasła");
        term::set_color("W/N");
        term::clear();
        throw ProgramExit{1};
    }
    // An interactive login with rights checked for the module set above. Refusal or Esc ends the
    // program with status 1.
    if (!H_CHECK(false, USER_SYSTEM())) {
        term::set_color("W/N");
        term::clear();
        throw ProgramExit{1};
    }
}

// The last user numbered " 0" (with its leading blank) wins. When that user has no password, it
// becomes the current user and the result is false. With no such user, or with a password set, the
// result is true.
bool ADMIPASS() {
    std::optional<CurrentUser> admin;
    for (const CurrentUser& u : H_LOAD())
        if (u.number == " 0") admin = u;
    if (admin && has_no_password(*admin)) {
        current_user() = *admin;
        return false;
    }
    return true;
}

}  // namespace

void KORAPARSPW() {
    bool admin_policy = false;
    // Only ADMIN, in any case, chooses between the users' policy and its own. Answer 0 cancels,
    // answer 2 selects the admin policy.
    if (text::upper(current_user().ident) == "ADMIN") {
        const int kind = alert("Rodzaj ustawień do zmiany", {"Hasła użytkowników", "Hasło Admina"});
        if (kind == 0) {
            alert("Rezygnacja");
            return;
        }
        admin_policy = kind == 2;
    }
    const std::string parameter = admin_policy ? "ADM_PASSWRD" : "PASSWORDS";
    if (!USER_RIGHT(GETPARRIGHT(parameter))) {
        alert("Za niski poziom uprawnień do wykonania tej funkcji.");
        return;
    }
    const Value stored = GETPARVAL(parameter);
    auto item = [&](size_t i, Value fallback) {
        // Slots are numbered from 1. A stored slot is used only when it has the fallback's type.
        // Example: a stored min length of text "8" is not a number, so 0 is shown instead.
        const Value v = stored.is_array() && stored.size() >= i ? stored.at(i) : Value();
        return std::make_shared<Value>(v.type() == fallback.type() ? v : fallback);
    };
    // Read from slots 1 to 5 in this order, and written back in the same order at the end. On the
    // form, reuse is shown third.
    auto valid = item(1, Value(0)), min_length = item(2, Value(0)), digits = item(3, Value(false)),
         upper = item(4, Value(false)), reuse = item(5, Value(0));
    Value fields = Value::make_array();
    auto number = [&](int row, const char* prompt, const char* picture, const std::shared_ptr<Value>& held) {
        fields.push(alert_get(held, {.row = row, .picture = picture, .prompt = prompt}));
    };
    auto check = [&](int row, const std::string& prompt, const std::shared_ptr<Value>& held) {
        fields.push(label_field(prompt, row));
        fields.push(check_box(held, row, static_cast<int>(prompt.size())));
    };
    number(0, "                     Okres obowiązywania hasła (w dniach): ", "999", valid);
    number(1, "               Minimalna długość hasła (0 - bez kontroli): ", "99", min_length);
    number(2, "Po ilu dniach hasło może się powtórzyć (0 - bez kontroli): ", "999", reuse);
    check(3, "                                   Wymagane cyfry w haśle: ", digits);
    check(4, "                             Wymagane duże litery w haśle: ", upper);
    if (alert_form("Parametry obsługi haseł", fields) != 1) {
        alert("Rezygnacja");
        return;
    }
    const Value policy = Value::make_array({*valid, *min_length, *digits, *upper, *reuse});
    // The admin policy is saved with "ADMIN" as its second argument, the users' policy with NIL.
    UPDATEVALPRM(parameter, admin_policy ? Value("ADMIN") : Value(), policy);
    alert("Dokonano zmiany");
}

void register_login_functions() {
    registry().add("H_CHECK", [](Args a) {
        // Reads argument 0 as skip_rights (false when not logical), argument 2 as the module
        // (USER_SYSTEM() when not a number), and arguments 3 and 4 as identifier and password.
        const int module = arg(a, 2).is_number() ? int_of(arg(a, 2)) : USER_SYSTEM();
        return Value(H_CHECK(arg(a, 0).logical_or(false), module, arg(a, 3), arg(a, 4)));
    });
    registry().add("H_GETBOXED", [](Args a) {
        // Reads argument 0 as prompt, argument 2 as help identifier and argument 3 as max, with 11
        // when max is not given.
        return H_GETBOXED(arg(a, 0).text_or(), arg(a, 2).text_or(), int_of(arg(a, 3), 11));
    });
    register_function("HASLO", &HASLO);
    register_function("HASLO0", &HASLO0);
    register_function("USTHASLO", &USTHASLO);
    register_function("CHKPASSWD", &CHKPASSWD);
    register_function("SPRHASLO", &SPRHASLO);
    register_function("H_SETPASSWD", &H_SETPASSWD);
    register_function("ADMIPASS", &ADMIPASS);
    register_function("KORAPARSPW", &KORAPARSPW);
}

}  // namespace vk::startup
