/*
 * Keeps the F2-F12 macros and edits a menu-shell user's personal menu. Macro texts live in slots
 * 2-12 of the public array TKLAWSTRING; compile_macro turns each into a block in TKLAWBLOCK, and
 * CZYT_DEF_KLAW binds the keys to the slots of TKLAWEVAL. READTKLAW fills the texts from a
 * MEM-encoded file, but only one the user owns and alone may write, and records the exact bytes it
 * read. SAVETKLAW writes over an existing file only while it still holds those bytes, so
 * definitions that were never read cannot be lost. DEFF is the dialog that edits, compiles and
 * saves the texts. DEF_MENU and ED_MENU edit the menu array in place, and user_menu_script writes
 * it out.
 */
#include "screen/key_macros.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/expr/expr.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/dialog.h"
#include "screen/dialog_form.h"
#include "screen/internal/screen_values.h"
#include "startup/error_handler.h"
#include "startup/helpers.h"
#include "startup/path_helpers.h"
#include "startup/tagged_text.h"

namespace vk::screen {

namespace {

// Slot n is key Fn; slot 1 is never used and READTKLAW sets it to NIL.
constexpr int kFirstSlot = 2, kLastSlot = 12;
// Matches the "@S70" picture DEFF gives each edit field.
constexpr size_t kShownWidth = 70;
// Counts the list's closing element, so at most 14 real entries.
constexpr size_t kMaxMenu = 15;  // entries with the closing element
constexpr const char* kNewEntry = "--- Nowa pozycja ---";

// Slot 3 gives "DEFMEM3", the variable name an entry carries in the macro file.
std::string slot_var(int slot) { return "DEFMEM" + std::to_string(slot); }

// The public macro array of that name, made twelve slots long when it is not.
Value macro_array(const char* name) {
    Variables& v = vars();
    Value* held = v.find(name);
    // Anything that is not an array of at least twelve slots is replaced by twelve empty slots,
    // and its old contents are dropped.
    if (!held || !held->is_array() || held->size() < static_cast<size_t>(kLastSlot)) {
        Value fresh = Value::make_array(kLastSlot);
        if (held) {
            *held = fresh;
        } else {
            v.declare_public(name, fresh);
        }
        return fresh;
    }
    return *held;
}

std::string slot_text(int slot) { return macro_array("TKLAWSTRING").at(slot).text_or(); }

// Types what the user's callback returns; an error in it, or anything but a text, types nothing.
class CallbackMacro : public Block {
  public:
    explicit CallbackMacro(Value block) : block_(std::move(block)) {}
    // ERREXECUTE fills result and returns the error, which is NIL when the block ran cleanly.
    Value call(Args) override {
        Value result;
        const Value error = startup::ERREXECUTE(result, block_);
        return Value(error.is_nil() && result.is_text() ? result.text() : std::string());
    }

  private:
    Value block_;
};

// Types the slot's text as it stands when the key is pressed.
class TextMacro : public Block {
  public:
    explicit TextMacro(int slot) : slot_(slot) {}
    // The text is read at key press, so a later change to TKLAWSTRING shows without recompiling.
    Value call(Args) override { return Value(slot_text(slot_)); }

  private:
    int slot_;
};

// The user's callback when the text is a "{…}" block that compiles at user trust, else NIL.
Value user_callback(const std::string& text) {
    // This cheap shape test runs first, so plain texts are never compiled; a lone "{" fails the
    // size test.
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return {};
    const expr::CompileResult compiled = expr::compile(text, Trust::User);
    if (!compiled) return {};
    // The text has to evaluate to a block; a compile or evaluation failure makes the slot a text
    // macro.
    const expr::Outcome outcome = expr::eval_protected(compiled.code);
    return outcome && outcome.value.is_block() ? outcome.value : Value();
}

// The host file behind a file argument: empty names the user's own macro file.
std::filesystem::path host_of(std::string_view file) {
    return file.empty() ? macro_file() : os::to_host(mem::with_default_extension(file));
}

// The bytes of a file; none when it is missing, or the DOS error why it cannot be read.
std::optional<std::string> read_whole(const std::filesystem::path& file, int* error) {
    *error = 0;
    // A missing file (ENOENT) gives no bytes and error 0, which callers treat as "not there". Any
    // other open failure becomes a DOS error.
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        if (errno != ENOENT) *error = os::dos_error(errno);
        return std::nullopt;
    }
    std::string bytes;
    char buf[8192];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    // errno can be 0 after a read error, so EIO keeps the error nonzero. The partial bytes are
    // still returned, and callers check the error first.
    if (std::ferror(f)) *error = os::dos_error(errno ? errno : EIO);
    std::fclose(f);
    return bytes;
}

// Why a macro file that is there is not read, empty when it may be: one another user could have written would
// run its callbacks as this user.
std::string distrust(const std::filesystem::path& file) {
    // Checks run in order, and the first failure is the reason shown: stat fails, not a regular
    // file, another owner, then group or other write permission.
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return startup::ERRDOSDESC(os::dos_error(errno));
    if (!S_ISREG(st.st_mode)) return "To nie jest zwykły plik.";
    if (st.st_uid != ::geteuid()) return "Właścicielem pliku jest inny użytkownik.";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return "Plik mogą zmieniać inni użytkownicy (zapis dla grupy lub wszystkich).";
    return {};
}

// What this run last read from or wrote to each macro file (by host path), and why a file that is there was
// not read. A file is written over only while it holds what was read: definitions not read are never lost.
struct MacroFiles {
    // Both maps are keyed by the host path's string; contents holds raw bytes, not decoded
    // entries.
    std::map<std::string, std::string> contents;
    std::map<std::string, std::string> unread;
};

MacroFiles& macro_files() {
    // A single record for the whole process, shared by READTKLAW and SAVETKLAW.
    static MacroFiles files;
    return files;
}

}  // namespace

// Slot 2 gives -1 and slot 10 gives -9; slot 11 gives -10-30 = -40 and slot 12 gives -41.
int macro_key(int slot) { return slot <= 10 ? -(slot - 1) : -(slot - 1) - 30; }

std::string macro_file_name() {
    return std::string(text::alltrim(startup::GCFGNS() + "DEF")) + ".MEM";
}

std::filesystem::path macro_file() {
    return os::user_config_dir() / os::host_name(macro_file_name());
}

void compile_macro(int slot) {
    // Trailing blanks are trimmed, so a slot padded by the dialog but otherwise blank counts as
    // empty.
    const std::string text(text::rtrim(slot_text(slot)));
    Value block;
    if (text.empty()) {
        block = block_of([](Args) { return Value(std::string()); });
    } else if (Value callback = user_callback(text); !callback.is_nil()) {
        block = Value(BlockRef(std::make_shared<CallbackMacro>(std::move(callback))));
    } else {
        block = Value(BlockRef(std::make_shared<TextMacro>(slot)));
    }
    macro_array("TKLAWBLOCK").at(slot) = block;
}

void READTKLAW(std::string_view file) {
    // Indexed by slot; slots the file does not name stay empty texts.
    std::vector<std::string> texts(kLastSlot + 1);
    const std::filesystem::path host = host_of(file);
    MacroFiles& files = macro_files();
    // What was known about the file is dropped first, so a failed read leaves nothing SAVETKLAW
    // could match.
    files.contents.erase(host.string());
    files.unread.erase(host.string());
    std::error_code ec;
    // The trust checks apply only to a file that is there; if exists itself fails, the read is
    // attempted and its error reported.
    std::string why = std::filesystem::exists(host, ec) ? distrust(host) : std::string();
    int error = 0;
    const std::optional<std::string> bytes = why.empty() ? read_whole(host, &error) : std::nullopt;
    if (error) why = startup::ERRDOSDESC(error);
    if (!why.empty()) {
        // Recording the reason gives SAVETKLAW's refusal its text.
        files.unread[host.string()] = why;
        alert("Nie wczytano definicji klawiszy z pliku;" + os::from_host(host) + ";" + why +
              ";Klawisze F2-F12 pozostają bez definicji, a plik nie zostanie zmieniony.");
    } else if (bytes) {
        // The raw bytes are recorded even for a damaged file, so a save in this run may write over
        // it while it is unchanged.
        files.contents[host.string()] = *bytes;
        // A damaged file gives the definitions that stand whole before the damage, and says so.
        const mem::Decoded decoded = mem::decode(*bytes);
        for (const mem::Entry& e : decoded.entries) {
            // Names are compared upper-cased and non-text values are skipped; a later entry with
            // the same name overrides an earlier one.
            for (int slot = kFirstSlot; slot <= kLastSlot; ++slot)
                if (text::upper(e.name) == slot_var(slot) && e.value.is_text()) texts[slot] = e.value.text();
        }
        if (!decoded.problem.empty())
            alert("Uszkodzony zbiór " + os::from_host(host) + ";Wczytano definicje klawiszy sprzed uszkodzenia.");
    }
    // Every slot is rewritten and recompiled, so after a refused or failed read all macros are
    // empty.
    const Value strings = macro_array("TKLAWSTRING");
    strings.at(1) = Value();
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        strings.at(slot) = Value(texts[slot]);
        compile_macro(slot);
    }
}

bool SAVETKLAW(std::string_view file, std::string* refusal) {
    std::vector<mem::Entry> entries;
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) entries.push_back({slot_var(slot), Value(slot_text(slot))});
    const std::filesystem::path host = host_of(file);
    MacroFiles& files = macro_files();
    int error = 0;
    // A missing file gives no bytes and no error, and is written freely.
    const std::optional<std::string> there = read_whole(host, &error);
    const auto known = files.contents.find(host.string());
    // An existing file is refused when this run never read or wrote it, or when its bytes differ
    // from what it did.
    if (error || (there && (known == files.contents.end() || known->second != *there))) {
        if (refusal) {
            const auto unread = files.unread.find(host.string());
            *refusal = unread != files.unread.end()
                           ? "Definicje z tego pliku nie zostały wczytane.;" + unread->second
                       : error ? startup::ERRDOSDESC(error)
                               : "Plik zmienił się od wczytania definicji.";
        }
        return false;
    }
    std::error_code ec;
    // Errors here are ignored; a failed replace below reports them as false.
    std::filesystem::create_directories(host.parent_path(), ec);
    os::remove_unfinished_copies(host);
    const std::string bytes = mem::encode(entries);
    // Returns false without setting *refusal, which DEFF reports as a plain write failure.
    if (os::replace_host_file(host, bytes, 0600) != 0) return false;
    // A file that was there keeps its mode through the replace; the macros are the user's alone.
    ::chmod(host.c_str(), 0600);
    // Recording the written bytes lets a second save in the same run pass the check above.
    files.contents[host.string()] = bytes;
    files.unread.erase(host.string());
    startup::note_parameter_save(file.empty() ? macro_file_name() : std::string(file));
    return true;
}

void CZYT_DEF_KLAW() {
    const Value eval = macro_array("TKLAWEVAL");
    // Each key is bound to the TKLAWEVAL slot, not to TKLAWBLOCK.
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) term::bind_key(macro_key(slot), eval.at(slot));
}

void ZER_DEF_KLAW() {
    // A NIL binding takes the key's binding off.
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) term::bind_key(macro_key(slot), Value());
}

void DEFF() {
    DialogForm form;
    std::vector<DialogForm::Held> edited;
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        std::string text = slot_text(slot);
        // Shorter texts are padded to the field width; longer ones are kept whole.
        if (text.size() < kShownWidth) text.resize(kShownWidth, ' ');
        edited.push_back(held_value(Value(text)));
        std::string prompt = "F" + std::to_string(slot);
        // Right-aligns the prompt to three characters: "F2" becomes " F2", "F12" stays as it is.
        prompt.insert(0, prompt.size() < 3 ? 3 - prompt.size() : 0, ' ');
        form.entry(slot - kFirstSlot, 0, prompt + ": ", edited.back(), "@S70", "_KLAWFUN");
    }
    // Cancelling returns before any slot is touched.
    if (!form.run("Podaj definicje klawiszy funkcyjnych:")) return;
    const Value strings = macro_array("TKLAWSTRING");
    for (int slot = kFirstSlot; slot <= kLastSlot; ++slot) {
        strings.at(slot) = Value(std::string(text::rtrim(edited[slot - kFirstSlot]->text_or())));
        compile_macro(slot);
    }
    std::string refusal;
    // Because a refusal always sets the text, an empty refusal here means the write itself failed.
    if (!SAVETKLAW({}, &refusal))
        alert(refusal.empty() ? "Nie można zapisać definicji klawiszy;do pliku " + os::from_host(macro_file())
                              : "Nie zapisano definicji klawiszy do pliku;" + os::from_host(macro_file()) +
                                    ";" + refusal + ";Zapis zniszczyłby definicje, których nie wczytano.");
}

// ---- the user menu

namespace {

// Slots of a menu entry (1-based).
constexpr size_t kKind = 1, kLabel = 3, kHotKey = 4, kDirectory = 6, kProgram = 7, kPolish = 8, kClear = 9,
                 kPause = 10, kSlots = 11;
// Slots 2, 5 and 11 are not edited, only carried through from_value and to_value in this order.
constexpr size_t kCarriedSlots[] = {2, 5, 11};

const char* yes_no(bool flag) { return flag ? "Tak;" : "Nie;"; }

size_t entry_count(const Value& menu) { return menu.is_array() ? menu.size() : 0; }

}  // namespace

UserMenuEntry UserMenuEntry::from_value(const Value& entry) {
    UserMenuEntry e;
    // Missing slots give the defaults: kind 2 and every flag true.
    e.kind = static_cast<int>(slot_of(entry, kKind).num_or(2));
    e.label = slot_of(entry, kLabel).text_or();
    e.hot_key = slot_of(entry, kHotKey).text_or();
    e.directory = slot_of(entry, kDirectory).text_or();
    e.program = slot_of(entry, kProgram).text_or();
    e.polish = slot_of(entry, kPolish).logical_or(true);
    e.clear_screen = slot_of(entry, kClear).logical_or(true);
    e.pause = slot_of(entry, kPause).logical_or(true);
    e.carried = Value::make_array({slot_of(entry, 2), slot_of(entry, 5), slot_of(entry, 11)});
    return e;
}

Value UserMenuEntry::to_value() const {
    Value v = Value::make_array(kSlots);
    v.at(kKind) = Value::number(kind, 0);
    v.at(kLabel) = Value(label);
    v.at(kHotKey) = Value(hot_key);
    v.at(kDirectory) = Value(directory);
    v.at(kProgram) = Value(program);
    v.at(kPolish) = Value(polish);
    v.at(kClear) = Value(clear_screen);
    v.at(kPause) = Value(pause);
    for (size_t i = 0; i < 3; ++i) v.at(kCarriedSlots[i]) = carried.at(i + 1);
    return v;
}

std::string user_menu_script(const Value& menu) {
    std::string out;
    const size_t n = entry_count(menu);
    // Entry kind 2 with label "Ed", hot key "E", directory "C:\X", program "ED" and flags true,
    // false, true gives "ACTION;Ed;E;0;" and "C:\X;ED;Tak;Nie;Tak;". Any kind other than 2 writes
    // SHELL.
    for (size_t i = 1; i < n; ++i) {  // the closing element is not written
        const UserMenuEntry e = UserMenuEntry::from_value(menu.at(i));
        out += std::string(e.kind == 2 ? "ACTION" : "SHELL") + ";" + e.label + ";" + e.hot_key + ";0;\r\n";
        out += e.directory + ";" + e.program + ";" + yes_no(e.polish) + yes_no(e.clear_screen) + yes_no(e.pause) +
               "\r\n";
    }
    return out;
}

bool ED_MENU(Value& entry, int position) {
    UserMenuEntry e = UserMenuEntry::from_value(entry);
    DialogForm form;
    auto kind = held_value(Value::number(e.kind, 0));
    // The hot key is cut to one character, and a space stands for none.
    auto hot_key = held_value(Value(e.hot_key.empty() ? std::string(" ") : e.hot_key.substr(0, 1)));
    auto label = held_value(Value(e.label));
    auto directory = held_value(Value(e.directory));
    auto program = held_value(Value(e.program));
    auto polish = held_value(Value(e.polish));
    auto clear = held_value(Value(e.clear_screen));
    auto pause = held_value(Value(e.pause));
    // Padding to the field widths lets the user type up to the full width.
    label->text().resize(36, ' ');
    directory->text().resize(50, ' ');
    program->text().resize(50, ' ');
    form.drop(0, 0, "Rodzaj operacji ", kind,
              {{"Uruchomienie normalne", Value::number(2, 0)}, {"Szybkie wywołanie", Value::number(3, 0)}});
    form.entry(1, 0, "Wywołanie ", hot_key, "X");
    form.entry(1, 12, "Nazwa opcji ", label, {});
    form.entry(2, 0, "  Katalog ", directory, {});
    form.entry(3, 0, "  Program ", program, {});
    form.check(4, 10, " Obsługa polskich znaków", polish);
    form.check(5, 10, " Czyszczenie ekranu przed uruchomieniem", clear);
    form.check(6, 10, " Pauza po uruchomieniu", pause);
    form.buttons(8, 20, 30);
    char title[64];
    std::snprintf(title, sizeof title, "Podaj opis %2d pozycji menu", position);
    // The form is shown again until it is left or holds a label and a program.
    for (;;) {
        if (!form.run(title)) return false;
        if (text::alltrim(label->text_or()).empty()) {
            alert("Proszę określić nazwę pozycji");
        } else if (text::alltrim(program->text_or()).empty()) {
            alert("Proszę określić nazwę programu");
        } else {
            break;
        }
    }
    e.kind = static_cast<int>(kind->num_or(2));
    const std::string key = hot_key->text_or();
    // An emptied hot-key field turns back into a single space.
    e.hot_key = key.empty() ? std::string(" ") : key.substr(0, 1);
    e.label = std::string(text::alltrim(label->text_or()));
    e.directory = std::string(text::alltrim(directory->text_or()));
    e.program = std::string(text::alltrim(program->text_or()));
    e.polish = polish->logical_or(true);
    e.clear_screen = clear->logical_or(true);
    e.pause = pause->logical_or(true);
    entry = e.to_value();
    return true;
}

namespace {

// The operation on position p (1-based) of the list: insert, edit or delete.
void entry_operation(Value& menu, size_t p, const std::string& chosen) {
    const size_t n = entry_count(menu);
    std::vector<AlertItem> buttons;
    // Insert is offered while there are fewer than 15 elements. Edit and Delete are offered only
    // on a real entry: p == n is the "new entry" row.
    if (n < kMaxMenu) buttons.push_back({"Wstaw", {}});
    if (p < n) {
        buttons.push_back({"Edytuj", {}});
        buttons.push_back({"Usuń", {}});
    }
    buttons.push_back({"Rezygnacja", {}});
    // With only the cancel button, no dialog is shown and nothing happens.
    const int answer = buttons.size() > 1 ? alert_buttons("[" + chosen + "] Wybierz operację", buttons) : 0;
    if (answer <= 0) return;
    const std::string& op = buttons[static_cast<size_t>(answer) - 1].text;
    auto& items = *menu.array();
    if (op == "Usuń") {
        items.erase(items.begin() + static_cast<long>(p) - 1);
    } else if (op == "Edytuj") {
        ED_MENU(items[p - 1], static_cast<int>(p));
    } else if (op == "Wstaw") {
        Value fresh = UserMenuEntry{}.to_value();
        if (ED_MENU(fresh, static_cast<int>(p)))
            items.insert(items.begin() + static_cast<long>(std::min(p, n)) - 1, fresh);
    }
}

}  // namespace

void DEF_MENU(Value& menu, std::string_view file) {
    if (!menu.is_array()) return;
    // The whole 80x25 screen is saved, put back before each redraw of the list, and put back once
    // more on leaving.
    const term::Region screen = term::save_region(0, 0, 24, 79);
    size_t position = 1;
    bool changed = false;
    for (;;) {
        const size_t n = entry_count(menu);
        std::vector<AlertItem> texts;
        for (size_t i = 1; i < n; ++i) texts.push_back({slot_of(menu.at(i), kLabel).text_or(), {}});
        if (n < kMaxMenu) texts.push_back({kNewEntry, {}});
        term::restore_region(screen);
        // position keeps the highlight on the row last chosen.
        const int chosen = alert_choice("Definicja menu", texts, static_cast<int>(position));
        if (chosen <= 0) break;
        position = static_cast<size_t>(chosen);
        entry_operation(menu, position, texts[position - 1].text);
        changed = true;
    }
    // Asks only after some entry was chosen; saving replaces the file with the script.
    if (changed && alert("Zapisać zmiany?", {"Tak", "Nie"}) == 1) {
        if (os::replace_file(file, user_menu_script(menu)) != 0)
            alert("Wystapił błąd zapisu menu użytkownika;do pliku " + std::string(file));
    }
    term::restore_region(screen);
}

void register_key_macro_functions() {
    registry().add("READTKLAW", [](Args a) {
        // A missing or non-text argument gives an empty name, which means the user's own macro
        // file.
        READTKLAW(arg(a, 0).text_or());
        return Value();
    });
    registry().add("SAVETKLAW", [](Args a) { return Value(SAVETKLAW(arg(a, 0).text_or())); });
    register_function("CZYT_DEF_KLAW", &CZYT_DEF_KLAW);
    register_function("ZER_DEF_KLAW", &ZER_DEF_KLAW);
    register_function("DEFF", &DEFF);
    registry().add("DEF_MENU", [](Args a) {
        // The menu is edited in place in the first argument, so without one nothing runs.
        if (a.empty()) return Value();
        DEF_MENU(a[0], arg(a, 1).text_or());
        return Value();
    });
    registry().add("ED_MENU", [](Args a) {
        if (a.empty()) return Value(false);
        return Value(ED_MENU(a[0], static_cast<int>(arg(a, 1).num_or(1))));
    });
}

}  // namespace vk::screen
