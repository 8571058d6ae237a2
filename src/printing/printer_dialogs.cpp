/*
 * Builds the text-mode dialogs that edit the printer list and one printer's parameters, plus the
 * margin arithmetic they use. WINPRNSET edits a deep copy of the list kept in a ListDialog, and
 * each switch stores the current record back into the copy before making another one current. On
 * confirmation it sets the list, saves it and makes a record current; on cancel it reloads the
 * list from the PRINTERS parameter and restores the kept record. WINPRNSETPARAM picks one of three
 * dialogs by the record's kind, and each holds its edited slots in a SlotSet that is written to
 * the current record before a test and kept or undone at the end.
 */
#include "printing/printer_dialogs.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/pdf_writer.h"
#include "printing/printer_config.h"
#include "printing/printer_objects.h"
#include "printing/test_pages.h"
#include "screen/dialog_form.h"
#include "screen/drop_downs.h"
#include "screen/form_reader.h"
#include "startup/alert_by_name.h"
#include "startup/param_store.h"

namespace vk::printing {

namespace {

using screen::DialogForm;
using screen::GetRef;
using Choice = DialogForm::Choice;
using Choices = std::vector<Choice>;

// Millimetres in one inch, used to turn device pixels at a given dpi into millimetres.
constexpr double kMmPerInch = 25.4;

// ---- value lists

Choices paper_choices() {
    // Paper names in the order of their numbers: the loop below gives the first one 1, so "A4",
    // the ninth, gets 9, and "LETTER_EXTRA", the 48th name, gets 50.
    static const char* const names[] = {
        "LETTER", "LETTERSMALL", "TABLOID", "LEDGER", "LEGAL", "STATEMENT", "EXECUTIVE", "A3", "A4", "A4SMALL",
        "A5", "B4", "B5", "FOLIO", "QUARTO", "10X14", "11X17", "NOTE", "ENVELOPE_9", "ENVELOPE_10",
        "ENVELOPE_11", "ENVELOPE_12", "ENVELOPE_14", "CSHEET", "DSHEET", "ESHEET", "ENVELOPE_DL", "ENVELOPE_C5",
        "ENVELOPE_C3", "ENVELOPE_C4", "ENVELOPE_C6", "ENVELOPE_C65", "ENVELOPE_B4", "ENVELOPE_B5", "ENVELOPE_B6",
        "ENVELOPE_ITALY", "ENVELOPE_MONARCH", "ENVELOPE_PERS", "FANFOLD_US", "FANFOLD_GER", "FANFOLD_LGL_GER",
        "ISO_B4", "JAPANESE_POSTCARD", "9X11", "10X11", "15X11", "ENVELOPE_INV", "LETTER_EXTRA", "LEGAL_EXTRA",
        "TABLOID_EXTRA", "A4_EXTRA", "LETTER_TRANSVERSE", "A4_TRANSVERSE", "LETTER_XTRA_TRANS", "A_PLUS",
        "B_PLUS", "LETTER_PLUS", "A4_PLUS", "A5_TRANSVERSE", "B5_TRANSVERSE", "A3_EXTRA", "A5_EXTRA", "B5_EXTRA",
        "A2", "A3_TRANSVERSE", "A3_EXTRA_TRANS"};
    Choices c;
    int number = 1;
    for (const char* n : names) {
        std::string label = n;
        // Labels are padded to at least 17 characters so the drop-down's faces share one width;
        // longer names stay as they are.
        label.resize(std::max<size_t>(label.size(), 17), ' ');
        c.push_back({label, Value(number)});
        number = number == 47 ? 50 : number + 1;  // 48 and 49 are no papers
    }
    return c;
}

// The value is the landscape flag: false for portrait, true for landscape.
const Choices kOrientations = {{"Pionowo", Value(false)}, {"Poziomo", Value(true)}};
// Each value is the number shown in brackets in its label.
const Choices kQualities = {{"Szybki (300)", Value(300)},
                            {"Normalny (600)", Value(600)},
                            {"Lepszy (720)", Value(720)},
                            {"Najlepszy (1200)", Value(1200)}};

// Pads each label with spaces to at least width; with last_as_is the final item keeps its own
// length.
Choices padded_choices(std::vector<std::pair<const char*, int>> items, size_t width,
                       bool last_as_is = false) {
    Choices c;
    for (size_t i = 0; i < items.size(); ++i) {
        std::string label = items[i].first;
        if (!(last_as_is && i + 1 == items.size())) label.resize(std::max(label.size(), width), ' ');
        c.push_back({label, Value(items[i].second)});
    }
    return c;
}

// The numeric codes are the choice values; two names share 129, and 238 and 255 are the codes that
// choose_kind sets when the kind changes.
const Choices kWindowsCharSets = padded_choices(
    {{"ANSI_CHARSET", 0},          {"DEFAULT_CHARSET", 1},      {"SYMBOL_CHARSET", 2},     {"MAC_CHARSET", 77},
     {"SHIFTJIS_CHARSET", 128},    {"HANGEUL_CHARSET", 129},    {"HANGUL_CHARSET", 129},   {"JOHAB_CHARSET", 130},
     {"GB2312_CHARSET", 134},      {"CHINESEBIG5_CHARSET", 136}, {"GREEK_CHARSET", 161},   {"TURKISH_CHARSET", 162},
     {"VIETNAMESE_CHARSET", 163},  {"HEBREW_CHARSET", 177},     {"ARABIC_CHARSET", 178},   {"BALTIC_CHARSET", 186},
     {"RUSSIAN_CHARSET", 204},     {"THAI_CHARSET", 222},       {"EASTEUROPE_CHARSET", 238}, {"OEM_CHARSET", 255}},
    19);
// The final "HTML" label is left unpadded because last_as_is is set.
const Choices kRawCharSets = padded_choices(
    {{"EASTEUROPE_CHARSET", 238}, {"CP 852", 255}, {"MAZOVIA", 256}, {"BACKSPACE", 257}, {"HTML", 2}}, 13, true);

// Each label is also its value, so the record stores the font name itself.
Choices pdf_fonts() {
    Choices c;
    for (const char* f : {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique", "Helvetica",
                          "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique", "Times-Roman", "Times-Bold",
                          "Times-Italic", "Times-BoldItalic", "Symbol", "ZapfDingbats"})
        c.push_back({f, Value(f)});
    return c;
}

// Driver lines from the third one on (index 2) that have at least two fields and a non-empty first
// field; the second field is shown and the first is stored. An unreadable file gives no choices.
Choices driver_choices() {
    Choices c;
    if (const auto lines = read_driver_file())
        for (size_t i = 2; i < lines->size(); ++i)
            if ((*lines)[i].size() >= 2 && !(*lines)[i][0].empty())
                c.push_back({(*lines)[i][1], Value((*lines)[i][0])});
    return c;
}

// ---- small helpers

std::string ident_of(const Value& r) { return r.is_array() && r.size() >= kPrnIdent ? r.at(kPrnIdent).text_or() : ""; }

// Used wherever the dialogs need the current record's contents, for example when store_current
// writes them back into the edited list.
Value current_record() { return PRNCONFSG(Value()); }

// Passes the captions as an array with the initial button number and returns the number of the
// chosen button; check_margins treats any number other than 1 to 3 as Esc.
int ask(const std::string& text, const std::vector<std::string>& buttons, int initial) {
    Value b = Value::make_array();
    for (const std::string& s : buttons) b.push(Value(s));
    return int_of(call_by_name("MYALERT", Value(text), b, Value(), Value(initial)));
}

// The text is computed on each display, so a label follows changes to the record without being
// rebuilt.
Value text_face(std::function<std::string()> fn) {
    return block_of([fn = std::move(fn)](Args) { return Value(fn()); });
}

// Hands the field's GetRef, taken from the first argument, to fn, and yields nil.
Value action(std::function<void(const GetRef&)> fn) {
    return block_of([fn = std::move(fn)](Args a) {
        fn(screen::get_of(arg(a, 0)));
        return Value();
    });
}

// Wraps a predicate as a block value, used both as a button's enabled block and as a field's
// pre_block.
Value enabled_when(std::function<bool()> fn) {
    return block_of([fn = std::move(fn)](Args) { return Value(fn()); });
}

// Adds a label-kind button whose face is recomputed by text each time it is shown.
GetRef label(DialogForm& form, int row, int col, std::function<std::string()> text) {
    GetRef g = screen::BUTTONNEW(text_face(std::move(text)), {}, {}, row, col, screen::kButtonLabel);
    form.add(g);
    return g;
}

// Without an enabled predicate, a nil block is passed, so the button is always offered.
GetRef button(DialogForm& form, int row, int col, const std::string& caption, std::function<void(const GetRef&)> fn,
              std::function<bool()> enabled = {}) {
    GetRef g = screen::BUTTONNEW(Value(caption), action(std::move(fn)), {}, row, col, screen::kButtonAction,
                                 enabled ? enabled_when(std::move(enabled)) : Value());
    form.add(g);
    return g;
}

// A field's post-validation run on leaving it (and after a drop-down's choice).
void on_leave(const GetRef& g, std::function<bool()> fn) {
    g->post_block = block_of([fn = std::move(fn)](Args) { return Value(fn()); });
}

// Every face is computed from the current record, so after an action swaps or edits that record
// each field is displayed again to show it.
void redisplay(const DialogForm& form) {
    for (const Value& f : *form.fields().array())
        if (const GetRef g = screen::get_of(f)) g->display();
}

// A drop-down over a list value whose contents may be replaced while the form runs.
Value drop_list(const Choices& choices) {
    screen::DropDown d;
    for (const Choice& c : choices) {
        d.labels.push_back(c.label);
        d.values.push_back(c.value);
    }
    return d.to_value();
}

// Assigns through the array behind list rather than rebinding list, so every closure that captured
// list (the live_drop faces and actions) sees the new items.
void refill(const Value& list, const Choices& choices) { *list.array() = *drop_list(choices).array(); }

// The variable block writes the held value only when given a non-nil argument and always returns
// it, so reads leave the selection unchanged.
GetRef live_drop(DialogForm& form, int row, int col, const std::string& prompt, const DialogForm::Held& held,
                 const Value& list) {
    const Value var = block_of([held](Args a) {
        if (!a.empty() && !a[0].is_nil()) *held = a[0];
        return *held;
    });
    // A list refilled with shorter labels is shown as wide as the widest face before, which it covers.
    auto widest = std::make_shared<size_t>(0);
    // Example: after the face "Kyocera" has been shown, a later face "HP" is padded to 7
    // characters so no old text stays visible.
    GetRef g = screen::BUTTONNEW(text_face([list, var, widest] {
                                     std::string face = screen::DDARDISPLAY(list, var);
                                     *widest = std::max(*widest, face.size());
                                     face.resize(*widest, ' ');
                                     return face;
                                 }),
                                 action([list, var](const GetRef& f) { screen::DDAREDIT(f, list, var); }), {},
                                 row, col, screen::kButtonDropDown);
    // The prompt travels in the field's cargo slot rather than in the face.
    g->slot(screen::cargo::kPrompt) = Value(prompt);
    form.add(g);
    return g;
}

// The file's name without its folder.
std::string fs_name(const std::string& path) {
    // Both slash kinds count as separators: "C:\fonts\arial.ttf" gives "arial.ttf", and a name
    // without any separator is returned whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Gates "Konfiguracja" and both tests: the record's identifier must be an installed device, or its
// target must be a PDF printer.
bool installed_or_pdf(const Value& r) {
    return ISPRNDEVICE(ident_of(r)) > 0 || ISPRNPDF(r.at(kPrnTarget).text_or());
}

// ---- list dialog

struct ListDialog {
    // Form kind; 2 leaves out the editing and test buttons and shows only "Zapisz" at column 0.
    int form = 1;
    // Working copy of the list; the configuration's list is replaced by it only when the form is
    // confirmed.
    Value list = Value::make_array();
    size_t pos = 0;  // of the current record, 1-based; 0 with an empty list
    // Set when a deletion emptied the list; the form then ends as if written and WINPRNSET returns
    // 0.
    bool ended_by_delete = false;
    // Set only by the "Zapisz" button; without it (or a deletion ending) the result is treated as
    // a cancel.
    bool saved = false;
    // Items of the printer drop-down: each record's identifier with its 1-based position as the
    // value.
    Value choices = drop_list({});
    // The drop-down's selected position, shared with its field through live_drop.
    std::shared_ptr<Value> selected = std::make_shared<Value>(0);

    // Called after every change of the list or of pos, so the choices and the selection never
    // point past the list; an empty list gives selection 0.
    void rebuild_choices() {
        Choices c;
        for (size_t i = 1; i <= list.size(); ++i) c.push_back({ident_of(list.at(i)), Value(static_cast<int>(i))});
        refill(choices, c);
        *selected = Value(static_cast<int>(pos));
    }
    // A deep copy is made current, so edits go to the current record and reach the list entry only
    // through store_current; with at out of range, only pos and the choices change.
    void make_current(size_t at) {
        pos = at;
        if (at >= 1 && at <= list.size()) set_current_printer(list.at(at).deep_copy());
        rebuild_choices();
    }
    // Must run before another record becomes current, or the edits made to this one are lost.
    void store_current() {
        if (pos >= 1 && pos <= list.size()) list.at(pos) = current_record();
    }
};

// Runs when the drop-down is left; choosing the same position does nothing. The current record is
// stored first, then an invalid position brings an alert and resets the selection to pos.
void switch_printer(ListDialog& d) {
    const int wanted = int_of(*d.selected);
    if (wanted == static_cast<int>(d.pos)) return;
    d.store_current();
    if (wanted < 1 || static_cast<size_t>(wanted) > d.list.size()) {
        startup::alert("Brak parametrów drukarki.");
        *d.selected = Value(static_cast<int>(d.pos));
        return;
    }
    d.make_current(static_cast<size_t>(wanted));
}

// Offers installed printers whose names match no configured identifier, compared in upper case.
// When WINPRNINITCONFIG gives no record, the list is unchanged.
void add_printer(ListDialog& d) {
    std::vector<std::string> candidates;
    for (const std::string& name : installed_printers()) {
        bool configured = false;
        for (size_t i = 1; i <= d.list.size() && !configured; ++i)
            configured = text::upper(ident_of(d.list.at(i))) == text::upper(name);
        if (!configured) candidates.push_back(name);
    }
    if (candidates.empty()) {
        startup::alert("Brak drukarek do dodania.");
        return;
    }
    Choices c;
    for (const std::string& n : candidates) c.push_back({n, Value(n)});
    auto chosen = std::make_shared<Value>(candidates.front());
    DialogForm form;
    form.drop(0, 0, "Drukarka: ", chosen, c);
    if (!form.run("Nowa drukarka")) return;
    const std::optional<Value> fresh = WINPRNINITCONFIG(chosen->text_or());
    if (!fresh) return;
    if (d.pos == 0) {
        d.list.push(*fresh);
        d.make_current(d.list.size());
        return;
    }
    // With records present, the new one takes the current position. Example: [A, B] with A current
    // becomes [fresh, B, A], where A holds its edits and fresh is current.
    d.list.push(current_record());  // the edited record moves to the end
    d.list.at(d.pos) = *fresh;
    d.make_current(d.pos);
}

// Removes the current record; true when the list is now empty.
bool remove_printer(ListDialog& d) {
    // With nothing current there is nothing to remove; the answer still reports whether the list
    // is empty.
    if (d.pos == 0) return d.list.size() == 0;
    const Value removed = current_record();
    // A removed default record is made current under an empty name before the alert.
    if (removed.at(kPrnDefault).logical_or(false)) {
        set_current_printer(removed, std::string());
        startup::alert("Usunięto drukarkę domyślną systemu TQ-KORA.");
    }
    // pos is 1-based, hence the minus one for the vector index.
    d.list.array()->erase(d.list.array()->begin() + static_cast<long>(d.pos - 1));
    if (d.list.size() == 0) {
        d.pos = 0;
        d.rebuild_choices();
        startup::alert("W systemie brak zdefiniowanych drukarek.");
        return true;
    }
    // The previous record becomes current, or the new first one: removing 3 of 4 makes 2 current,
    // and removing 1 makes the former 2 (now 1) current.
    d.make_current(d.pos > 1 ? d.pos - 1 : 1);
    return false;
}

void replace_by_system(ListDialog& d) {
    // Only the second button ("Kontynuacja") proceeds; Esc or "Rezygnacja" leaves the list as it
    // was.
    if (startup::alert("Uwaga, wykonanie operacji może spowodować utratę dotychczas zdefiniowanych drukarek.",
                       {"Rezygnacja", "Kontynuacja"}) != 2)
        return;
    // The edited copy is dropped and replaced by the list that WINPRNSREAD builds.
    WINPRNSREAD();
    d.list = printer_list().deep_copy();
    d.make_current(d.list.size() ? 1 : 0);
}

// Sets the kind and adjusts the character set: raw to standard sets 238, standard to raw sets 255,
// and any change involving PDF leaves the set unchanged.
void choose_kind(int kind) {
    const int old = int_of(PRNCONFGET(kPrnKind));
    PRNCONFGET(kPrnKind, Value(kind));
    if (old == kKindRaw && kind == kKindWindows) PRNCONFGET(kPrnCharSet, Value(238));
    if (old == kKindWindows && kind == kKindRaw) PRNCONFGET(kPrnCharSet, Value(255));
}

// Undoes a cancelled dialog: the dialog writes into the live current record and list as it goes,
// so both are put back from the stored parameter and the kept copy.
void restore_from_store(const Value& kept, const std::string& kept_name) {
    set_printer_list(startup::GETPARVAL("PRINTERS"));
    set_current_printer(kept, kept_name);
}

}  // namespace

// Returns 2 when cancelled or when there is nothing to edit, 1 after saving, and 0 when deleting
// the last record ended the form.
int WINPRNSET(int form_kind) {
    ListDialog d;
    d.form = form_kind;
    d.list = printer_list().deep_copy();
    // Kept for the restore on cancel, since editing changes the current record in place.
    const Value kept = current_record();
    const std::string kept_name = GETDEFPRINTERNAME();
    if (installed_printers().empty()) {
        startup::alert("Brak zainstalowanych drukarek");
        return 2;
    }
    // An empty list with a default name is reread without asking; without a name, only the first
    // button ("Przepisz z Windows") goes on.
    if (d.list.size() == 0) {
        if (kept_name.empty() &&
            startup::alert("Brak zdefiniowanych drukarek.", {"Przepisz z Windows", "Rezygnacja"}) != 1)
            return 2;
        WINPRNSREAD();
        d.list = printer_list().deep_copy();
        if (d.list.size() == 0) return 2;
    }
    // Starts at the record whose identifier matches the default printer's name, else at the first.
    size_t start = 0;
    for (size_t i = 1; i <= d.list.size() && !start; ++i)
        if (CHECKNAME(ident_of(d.list.at(i)), kept_name) && !kept_name.empty()) start = i;
    if (start)
        d.make_current(start);
    else
        d.make_current(1);

    DialogForm form;
    // The identifiers of the edited list, which the buttons below change.
    GetRef pick = live_drop(form, 0, 0, "Drukarka: ", d.selected, d.choices);
    // Leaving the drop-down switches records, and every field is redisplayed to show the newly
    // current one.
    on_leave(pick, [&d, &form] {
        switch_printer(d);
        redisplay(form);
        return true;
    });
    label(form, 1, 0, [] { return "Zainstalowana w systemie: " + std::string(ISPRNDEVICE(ident_of(current_record())) > 0 ? "[X]" : "[ ]"); });
    // Toggling flips the current record's default flag and clears the flag of every record in the
    // copy, so at most the current record keeps it once it is stored back.
    GetRef box = screen::BUTTONNEW(
        text_face([] { return std::string(PRNCONFGET(kPrnDefault).logical_or(false) ? "[X]" : "[ ]"); }),
        action([&d](const GetRef&) {
            PRNCONFGET(kPrnDefault, Value(!PRNCONFGET(kPrnDefault).logical_or(false)));
            for (size_t i = 1; i <= d.list.size(); ++i) d.list.at(i).at(kPrnDefault) = Value(false);
        }),
        {}, 2, 0, screen::kButtonCheck);
    box->slot(screen::cargo::kPrompt) = Value("Domyślna w Win KORA: ");
    form.add(box);
    // Weak pointers let each radio button redisplay the other two: the actions own this vector, so
    // shared pointers to the buttons would form cycles.
    auto kinds = std::make_shared<std::vector<std::weak_ptr<screen::BGet>>>();
    const std::pair<const char*, int> kind_buttons[] = {
        {"Drukarka standardowa: ", kKindWindows}, {"Drukarka igłowa: ", kKindRaw}, {"Wirtualna drukarka PDF: ", kKindPdf}};
    // The three kind buttons occupy rows 3 to 5, and each face marks whether its kind is the
    // current record's kind.
    for (int i = 0; i < 3; ++i) {
        const int kind = kind_buttons[i].second;
        GetRef g = screen::BUTTONNEW(
            text_face([kind] { return std::string(int_of(PRNCONFGET(kPrnKind)) == kind ? "(■)" : "( )"); }),
            action([kind, kinds](const GetRef&) {
                choose_kind(kind);
                for (const auto& k : *kinds)
                    if (const GetRef other = k.lock()) other->display();
            }),
            {}, 3 + i, 0, screen::kButtonRadio);
        g->slot(screen::cargo::kPrompt) = Value(kind_buttons[i].first);
        kinds->push_back(g);
        form.add(g);
    }
    const int buttons_row = 7;
    if (d.form != 2) {
        // The tests and "Konfiguracja" need a current record that is installed or a PDF printer.
        auto testable = [&d] { return d.pos > 0 && installed_or_pdf(current_record()); };
        button(form, buttons_row, 0, "Konfiguracja", [&d, &form, buttons_row](const GetRef&) {
            // The parameter dialog edits the current record itself; the form is redisplayed
            // afterwards to show the changes.
            WINPRNSETPARAM(static_cast<int>(d.pos), ident_of(current_record()), buttons_row + 4);
            redisplay(form);
        }, testable);
        button(form, buttons_row, 16, "Test raportu", [](const GetRef&) { WINTSTRPT(); }, testable);
        button(form, buttons_row, 32, "Test formularza", [](const GetRef&) { WINTSTFRM(); }, testable);
        button(form, buttons_row + 1, 0, "Zastąp systemowymi", [&d, &form](const GetRef&) {
            replace_by_system(d);
            redisplay(form);
        });
        button(form, buttons_row + 1, 22, "Dopisz", [&d, &form](const GetRef&) {
            add_printer(d);
            redisplay(form);
        });
        // When the list becomes empty, the exit state and a PgDn key end the form as written, so
        // WINPRNSET goes on to confirm the empty list.
        button(form, buttons_row + 1, 31, "Usuń", [&d, &form](const GetRef& g) {
            if (remove_printer(d)) {
                d.ended_by_delete = true;
                g->exit_state = screen::kExitWrite;
                term::set_last_key(term::key::PgDn);
            }
            redisplay(form);
        });
    }
    // "Zapisz" only marks the dialog as saved; the saving happens after the form ends.
    GetRef save = screen::BUTTONOK(action([&d](const GetRef&) { d.saved = true; }), {}, buttons_row + 1,
                                   d.form != 2 ? 38 : 0);
    save->face = Value("[Zapisz]");
    form.add(save);

    // Both a confirming form result (1) and either "Zapisz" or a deleting end are needed; anything
    // else restores the stored state.
    const bool confirmed = startup::alert_form("Parametry wydruków", form.fields()) == 1 &&
                           (d.saved || d.ended_by_delete);
    if (!confirmed) {
        restore_from_store(kept, kept_name);
        return 2;
    }
    // Saving an empty list needs one more confirmation; the current record then becomes a default
    // record under an empty name.
    if (d.list.size() == 0) {
        if (startup::alert("Usunięto wszystkie drukarki. Zatwierdzić zmiany ?", {"Zatwierdzenie", "Rezygnacja"}) != 1) {
            restore_from_store(kept, kept_name);
            return 2;
        }
        set_printer_list(d.list);
        PRNSSAVECONFIG();
        set_current_printer(default_printer_record(), std::string());
        return d.ended_by_delete ? 0 : 1;
    }
    // The current record's edits go back into the copy before it replaces the list and is saved.
    d.store_current();
    set_printer_list(d.list);
    PRNSSAVECONFIG();
    set_current_printer(d.list.at(d.pos));
    return d.ended_by_delete ? 0 : 1;
}

// Reopens WINPRNSET each time it returns 0, that is after the last record was deleted, where it
// starts again from an empty list. The result is false when no record is marked default or when
// PRNSGETDEFAULT gives 0.
bool PRNSETCONFIG(int form) {
    bool result = true;
    for (;;) {
        const int pass = WINPRNSET(form);
        result = true;
        bool any_default = false;
        for (size_t i = 1; i <= printer_list().size() && !any_default; ++i)
            any_default = printer_list().at(i).at(kPrnDefault).logical_or(false);
        if (!any_default) {
            // The alert is shown only when the variable FLAGPRNDFLT is true; the current record is
            // made current under an empty name either way.
            if (vars().get("FLAGPRNDFLT").logical_or(false))
                startup::alert("Nie zdefiniowano drukarki domyślnej dla systemu TQ-KORA");
            set_current_printer(current_record(), std::string());
            result = false;
        }
        if (pass != 0) break;
    }
    PRNSSAVECONFIG();
    if (PRNSGETDEFAULT() == 0) result = false;
    return result;
}

// ---- margins

namespace {

// Rounds up, and a dpi below 1 counts as 1. Example: 118 pixels at 600 dpi is 4.995 mm, which
// gives 5.
int in_mm(int pixels, int dpi) {
    return static_cast<int>(std::ceil(pixels / static_cast<double>(std::max(1, dpi)) * kMmPerInch));
}

// The printable area's edges in device pixels: left, right, top, bottom (right and bottom from the page's left
// and top edge). The area lies centred on the page.
std::array<int, 4> printable_edges(const Win_StdPrn& p) {
    // Example: a page 5100 pixels wide with a print width of 4800 gives a left edge of 150 and a
    // right edge of 4950.
    const int left = (p.page_width() - p.GetPrintWidth()) / 2, top = (p.page_height() - p.GetPrintHeight()) / 2;
    return {left, left + p.GetPrintWidth(), top, top + p.GetPrintHeight()};
}

}  // namespace

// The smallest margins that stay inside the printable area, in whole millimetres. Example: 150
// pixels at 600 dpi is 6.35 mm, which gives 7.
Margins margin_limits(const Win_StdPrn& p) {
    const auto e = printable_edges(p);
    return {static_cast<double>(in_mm(e[0], p.dpi())), static_cast<double>(in_mm(p.page_width() - e[1], p.dpi())),
            static_cast<double>(in_mm(e[2], p.dpi())), static_cast<double>(in_mm(p.page_height() - e[3], p.dpi()))};
}

// Each margin is turned into a device position by SetMarginMM for its side (1 left to 4 bottom).
// Left and top fail when they fall before their edge, right and bottom when they fall past it.
std::vector<std::string> margins_outside(const Win_StdPrn& p, const Margins& mm) {
    const auto e = printable_edges(p);
    std::vector<std::string> sides;
    if (p.SetMarginMM(1, mm[0]) < e[0]) sides.emplace_back("lewy");
    if (p.SetMarginMM(2, mm[1]) > e[1]) sides.emplace_back("prawy");
    if (p.SetMarginMM(3, mm[2]) < e[2]) sides.emplace_back("górny");
    if (p.SetMarginMM(4, mm[3]) > e[3]) sides.emplace_back("dolny");
    return sides;
}

Margins check_margins(const Win_StdPrn& p, const Margins& edited, const Margins& previous, bool& accepted) {
    accepted = true;
    const std::vector<std::string> sides = margins_outside(p, edited);
    if (sides.empty()) return edited;
    std::string text;
    // One side takes the singular wording; several are joined with commas, as in "Marginesy
    // lewy,dolny mogą".
    if (sides.size() == 1) {
        text = "Margines " + sides[0] + " może";
    } else {
        text = "Marginesy ";
        for (size_t i = 0; i < sides.size(); ++i) text += (i ? "," : "") + sides[i];
        text += " mogą";
    }
    text += " leżeć poza obszarem drukowania.";
    // "Powrót" (and Esc) returns the previous margins and rejects the edit, "Domyślny" returns the
    // printable limits, and "Zatwierdź", the initial button, keeps the edited margins.
    switch (ask(text, {"Powrót", "Domyślny", "Zatwierdź"}, 3)) {
        case 1:
            accepted = false;
            return previous;
        case 2: return margin_limits(p);
        case 3: return edited;
        default:  // Esc: as "Powrót"
            accepted = false;
            return previous;
    }
}

// Margins from a test page: the reading gives the first and last printed columns and rows, and w
// and h are one cell's size in pixels. Example: w 50, page_w 4959, right_col 95 gives (4960/50 −
// 95) × 50 = 200 pixels, which at 600 dpi is 8.47 mm, so 9.
Margins assisted_margins(const TestReading& r, int w, int h, int dpi, int page_w, int page_h) {
    auto mm = [dpi](double pixels) { return std::ceil(pixels / dpi * kMmPerInch); };
    w = std::max(1, w);
    h = std::max(1, h);
    return {mm((r.left_col - 1) * static_cast<double>(w)),
            mm(((page_w + 1) / w - r.right_col) * static_cast<double>(w)),
            mm((r.top_row - 1) * static_cast<double>(h)),
            mm(((page_h + 1) / h - r.bottom_row) * static_cast<double>(h))};
}

// ---- per-kind dialog

namespace {

using Held = DialogForm::Held;

// The edited slots, held while the dialog runs and written into the current record on "OK" and before a test.
struct SlotSet {
    // Pairs of record slot and held value, in order of first use.
    std::vector<std::pair<int, Held>> slots;
    // The first use of a slot fixes its start value from the current record, and later uses return
    // the same held value that the fields edit.
    Held operator[](int slot) {
        for (auto& [n, h] : slots)
            if (n == slot) return h;
        slots.emplace_back(slot, std::make_shared<Value>(PRNCONFGET(slot)));
        return slots.back().second;
    }
    // Used before each test so the test pages print with the edited values.
    void write() const {
        for (const auto& [n, h] : slots) PRNCONFGET(n, *h);
    }
    // The dialog's end: the edits kept, or every held slot put back as it was (a test may have written them).
    bool finish(bool ok, const Value& kept) const {
        // kept is the record as it was when the dialog opened, so a cancel also undoes what a test
        // wrote.
        for (const auto& [n, h] : slots) PRNCONFGET(n, ok ? *h : kept.at(static_cast<size_t>(n)));
        return ok;
    }
};

// The graphic printer the dialog measures with, opened anew for the edited settings.
struct Measure {
    std::unique_ptr<Win_StdPrn> printer;
    // -1 means no printer could be measured, and the figure labels then stay blank.
    int rows = -1, cols = -1;

    // Measures with the current record overlaid with the held edits; each call replaces the
    // previous printer, and a failed open clears it along with the figures.
    bool open(SlotSet& s) {
        Value r = current_record();
        for (const auto& [n, h] : s.slots) r.at(static_cast<size_t>(n)) = *h;
        printer = std::make_unique<Win_StdPrn>(ident_of(r));
        if (!open_std_printer(*printer, r, false)) {
            printer.reset();
            rows = cols = -1;
            return false;
        }
        rows = printer->MaxRow() + 1;
        cols = printer->MaxCol() + 1;
        return true;
    }
    // The four margin slots start at the left one, in the order left, right, top, bottom, matching
    // the captions of margin_fields.
    Margins margins(SlotSet& s) {
        return {s[kPrnMarginLeft]->num_or(0), s[kPrnMarginLeft + 1]->num_or(0), s[kPrnMarginLeft + 2]->num_or(0),
                s[kPrnMarginLeft + 3]->num_or(0)};
    }
};

// Right-aligns to three characters: 7 gives "  7", 1234 stays "1234", and a negative count gives
// nothing.
std::string figure(int n) {
    if (n < 0) return "";
    std::string t = std::to_string(n);
    return std::string(t.size() < 3 ? 3 - t.size() : 0, ' ') + t;
}

// The fonts of the measuring printer; a printer that could not be opened has none, and fonts that cannot be
// read are said so. The record's own names that the machine lacks come first (a drop-down shows only a name
// of its list: it showed "????" for them); with nothing else the list holds one empty name.
Choices font_choices(const Measure& m, const std::vector<std::string>& kept) {
    Choices c;
    if (m.printer) {
        for (const std::string& f : m.printer->GetFonts()) c.push_back({f, Value(f)});
        if (c.empty()) startup::alert("Wystąpił problem podczas odczytu dostępnych czcionek.");
    }
    // Walking kept backwards while inserting at the front keeps its order. A name is added once
    // even when both slots hold it; its label is trimmed and its value is not.
    for (auto name = kept.rbegin(); name != kept.rend(); ++name)
        if (!text::alltrim(*name).empty() &&
            std::none_of(c.begin(), c.end(), [&](const Choice& f) { return f.value.text_or() == *name; }))
            c.insert(c.begin(), {std::string(text::alltrim(*name)), Value(*name)});
    if (c.empty()) c.push_back({"", Value("")});
    return c;
}

// The four entries sit 14 columns apart; with a check, the bottom one moves to the next row at
// column 28, and the check runs on leaving the left entry.
void margin_fields(DialogForm& form, SlotSet& s, int row, const std::function<bool()>& left_check) {
    const char* const captions[] = {" Lewy: ", "Prawy: ", "Górny: ", "Dolny: "};
    for (int i = 0; i < 4; ++i) {
        const bool last_below = left_check && i == 3;
        GetRef g = form.entry(last_below ? row + 1 : row, last_below ? 28 : i * 14, captions[i],
                              s[kPrnMarginLeft + i], "9999");
        if (i == 0 && left_check) on_leave(g, left_check);
    }
}

// Both tests write the held slots first, so the test prints with the unsaved edits; the dialog's
// OK button sits at column 36.
void test_buttons(DialogForm& form, SlotSet& s, int row, std::function<void()> report) {
    button(form, row, 0, "Test raportu", [&s, report](const GetRef&) {
        s.write();
        report();
    });
    button(form, row, 16, "Test formularza", [&s](const GetRef&) {
        s.write();
        WINTSTFRM();
    });
    form.ok_button(row, 36);
}

bool windows_dialog(const std::string& title) {
    const Value kept = current_record();
    SlotSet s;
    Measure m;
    DialogForm form;
    // Measured once at the start so the figures and the font list have a printer to read from.
    m.open(s);
    label(form, 0, 0, [] { return std::string(70, '-'); });
    GetRef set = form.drop(1, 0, "Zestaw znaków: ", s[kPrnCharSet], kWindowsCharSets);
    // The form fonts are read as the report fonts are: one reading gives both lists.
    const std::vector<std::string> record_fonts{s[kPrnFont]->text_or(), s[kPrnFormFont]->text_or()};
    const Choices font_names = font_choices(m, record_fonts);
    // Two separate list values from the same names, so each font drop-down has its own list; the
    // two are always refilled together.
    const Value fonts = drop_list(font_names), form_fonts = drop_list(font_names);
    live_drop(form, 2, 0, "Czcionka: ", s[kPrnFont], fonts);
    live_drop(form, 3, 0, "Czcionka dla wydruku formularzy: ", s[kPrnFormFont], form_fonts);
    auto figures = std::vector<GetRef>{
        label(form, 7, 40, [&m] { return m.rows < 0 ? std::string() : " wyliczona wys. str. w znakach:" + figure(m.rows); }),
        label(form, 8, 40, [&m] { return m.cols < 0 ? std::string() : "wyliczona szer. str. w znakach:" + figure(m.cols); })};
    // Reopens the measuring printer with the current edits and redisplays the row and column
    // figures.
    auto recompute = [&m, &s, figures] {
        m.open(s);
        for (const GetRef& g : figures) g->display();
        return true;
    };
    // Entering the character-set field measures again before the choice.
    set->pre_block = block_of([recompute](Args) { return Value(recompute()); });
    // The lists are read again when the character set changed (reading the machine's fonts takes a while).
    auto listed_for = std::make_shared<Value>(*s[kPrnCharSet]);
    // The font lists are read again only when the set differs from the one they were last read
    // for, compared with exact_equal.
    on_leave(set, [&m, &s, listed_for, recompute, fonts, form_fonts, &form, record_fonts] {
        recompute();
        if (exact_equal(*s[kPrnCharSet], *listed_for)) return true;
        *listed_for = *s[kPrnCharSet];
        const Choices names = font_choices(m, record_fonts);
        refill(fonts, names);
        refill(form_fonts, names);
        redisplay(form);
        return true;
    });
    on_leave(form.entry(4, 0, "Wielkość czcionki (w punktach): ", s[kPrnSize], "99"), recompute);
    on_leave(form.entry(5, 0, "Szerokość czcionki (znaki na cal): ", s[kPrnCpi], "99"), recompute);
    // The last margins that were accepted, shared so that "Powrót" can put them back.
    auto previous = std::make_shared<Margins>(m.margins(s));
    // Remeasures, checks the margins against the new printable area and writes the chosen margins
    // back into the held slots; its result is the field's post-validation result.
    auto warned_check = [&m, &s, previous, &form, recompute] {
        recompute();
        if (!m.printer) return true;
        bool accepted = true;
        const Margins kept = check_margins(*m.printer, m.margins(s), *previous, accepted);
        for (int i = 0; i < 4; ++i) *s[kPrnMarginLeft + i] = Value(kept[static_cast<size_t>(i)]);
        *previous = kept;
        recompute();
        redisplay(form);
        return accepted;
    };
    // Paper and orientation change the page and its printable area, so leaving either field checks
    // the margins again.
    on_leave(form.drop(6, 0, "Rodzaj papieru: ", s[kPrnPaper], paper_choices()), warned_check);
    on_leave(form.drop(7, 0, "Orientacja: ", s[kPrnLandscape], kOrientations), warned_check);
    form.drop(8, 0, "Jakość wydruku: ", s[kPrnQuality], kQualities);
    form.check(9, 0, "Wysunięcie strony po wydruku: ", s[kPrnEject]);
    label(form, 10, 0, [] { return std::string("Marginesy (w mm)"); });
    margin_fields(form, s, 11, warned_check);
    // The assisted test may store margins in the current record, so they are read back into the
    // held slots and into the accepted margins.
    test_buttons(form, s, 13, [&s, &form, previous] {
        WINASSISTRPT(ident_of(current_record()), Value());
        for (int i = 0; i < 4; ++i) {
            *s[kPrnMarginLeft + i] = PRNCONFGET(kPrnMarginLeft + i);
            (*previous)[static_cast<size_t>(i)] = s[kPrnMarginLeft + i]->num_or(0);
        }
        redisplay(form);
    });
    return s.finish(form.run(title), kept);
}

bool raw_dialog(const std::string& title) {
    const Value kept = current_record();
    SlotSet s;
    DialogForm form;
    label(form, 0, 0, [] { return std::string(67, '-'); });
    Choices drivers = driver_choices();
    const bool any_driver = !drivers.empty();
    // A printer without a driver says so.
    if (std::string(text::alltrim(s[kPrnDriver]->text_or())).empty()) {
        *s[kPrnDriver] = Value("");
        drivers.insert(drivers.begin(), {"brak", Value("")});
    }
    GetRef driver = form.drop(1, 0, "Sterownik: ", s[kPrnDriver], drivers);
    // The driver drop-down can be entered only when the driver file gave at least one driver.
    driver->pre_block = enabled_when([any_driver] { return any_driver; });
    form.drop(2, 0, "Zestaw znaków: ", s[kPrnCharSet], kRawCharSets);
    // A width must be over 30 and a length over 5, or the entry does not accept the value.
    GetRef width = form.entry(3, 0, "Szerokość strony: ", s[kPrnWidth], "999", {},
                              [](const GetRef& g) { return g->var_get().num_or(0) > 30; });
    width->slot(screen::cargo::kDescription) = Value(" znaków trybu podstawowego");
    GetRef lines = form.entry(4, 0, "Długość strony: ", s[kPrnLines], "99999", {},
                              [](const GetRef& g) { return g->var_get().num_or(0) > 5; });
    lines->slot(screen::cargo::kDescription) = Value(" linii");
    const Held feed = s[5];
    GetRef auto_feed = form.check(5, 0, "Automatyczne podawanie papieru: ", feed);
    // Reaching the box turns the feed on; only an installed printer's box may be changed.
    auto_feed->pre_block = enabled_when([feed, installed = ISPRNDEVICE(ident_of(current_record())) > 0] {
        *feed = Value(true);
        return installed;
    });
    form.check(6, 0, "Wysunięcie strony po wydruku: ", s[kPrnEject]);
    test_buttons(form, s, 8, [] { WINTSTRPT(); });
    return s.finish(form.run(title), kept);
}

bool pdf_dialog(const std::string& title) {
    const Value kept = current_record();
    SlotSet s;
    DialogForm form;
    // Slots 13, 27 and 28 hold the regular, bold and italic fonts.
    const Held regular = s[kPrnFont], bold = s[27], italic = s[28];
    // 2 (fonts from ttf files) when the regular font names a .ttf file in any letter case,
    // otherwise 1 (built-in fonts).
    auto ttf = std::make_shared<Value>(Value(text::upper(regular->text_or()).find(".TTF") != std::string::npos ? 2 : 1));
    // In ttf mode, a bold or italic slot that names no .ttf file takes the regular font's file.
    for (const Held& h : {bold, italic})
        if (int_of(*ttf) == 2 && text::upper(h->text_or()).find(".TTF") == std::string::npos) *h = *regular;
    // A font of the machine named in the record (which the reports take) is kept and offered above the
    // built-in ones; an empty slot starts as the plain, bold and oblique Courier.
    const char* const courier[] = {"Courier", "Courier-Bold", "Courier-Oblique"};
    const Held fonts[] = {regular, bold, italic};
    Choices font_lists[3];
    for (int i = 0; i < 3; ++i) {
        font_lists[i] = pdf_fonts();
        // Defaults and extra names apply only in built-in mode; in ttf mode the slots keep their
        // file names.
        if (int_of(*ttf) != 1) continue;
        const std::string name = fonts[i]->text_or();
        if (std::string(text::alltrim(name)).empty())
            *fonts[i] = Value(courier[i]);
        else if (std::none_of(font_lists[i].begin(), font_lists[i].end(),
                              [&](const Choice& c) { return c.label == name; }))
            font_lists[i].insert(font_lists[i].begin(), {name, Value(name)});
    }
    form.radio_group(0, 0, {{" Czcionki wbudowane", Value(1)}, {" Czcionki z pliku ttf", Value(2)}}, ttf);
    // The last field added is the second radio button, moved to row 0, column 38, beside the
    // first.
    if (const GetRef second = screen::get_of(form.fields().at(form.fields().size()))) {
        second->row = 0;
        second->col = 38;
    }
    // The form ends by column 76, so that with its frame it fits the 80 columns of the screen.
    label(form, 1, 0, [] { return std::string(76, '-'); });
    label(form, 2, 0, [] { return std::string("Czcionki wbudowane"); });
    label(form, 2, 38, [] { return std::string("Czcionki z pliku"); });
    auto builtin = [ttf] { return int_of(*ttf) == 1; };
    auto from_file = [ttf] { return int_of(*ttf) == 2; };
    const char* const drop_captions[] = {"Podstawowa: ", "Pogrubiona: ", " Pochylona: "};
    const char* const file_captions[] = {"Podstawowa", "Pogrubiona", " Pochylona"};
    for (int i = 0; i < 3; ++i) {
        // The drop-downs are enabled only in built-in mode, and the file buttons only in ttf mode.
        form.drop(3 + i, 0, drop_captions[i], fonts[i], font_lists[i])->pre_block = enabled_when(builtin);
        const Held font = fonts[i];
        const int at = 3 + i;
        button(form, at, 38, file_captions[i], [font, at](const GetRef&) { READTTF(*font, at); }, from_file);
        // Shows at most 24 characters of the chosen file's name, without its folder, and only in
        // ttf mode.
        label(form, at, 52, [font, from_file] {
            return from_file() ? fs_name(font->text_or()).substr(0, 24) : std::string();
        });
    }
    label(form, 6, 0, [] { return std::string(76, '-'); });
    form.entry(7, 0, "Wielkość czcionki (w punktach): ", s[kPrnSize], "99");
    form.drop(8, 0, "Orientacja: ", s[kPrnLandscape], kOrientations);
    // Slot 29 is padded to at least 64 characters so the entry can lengthen it, and the padding is
    // trimmed off after the form.
    const Held folder = s[29];
    std::string padded_folder = folder->text_or();
    padded_folder.resize(std::max<size_t>(padded_folder.size(), 64), ' ');
    *folder = Value(padded_folder);
    form.entry(9, 0, "Domyślny folder plików PDF: ", folder, "@S40");
    label(form, 10, 0, [] { return std::string("Marginesy (w punktach)"); });
    // Margins here are in points and get no printable-area check.
    margin_fields(form, s, 11, {});
    test_buttons(form, s, 13, [] { WINTSTRPT(); });
    const bool ok = form.run(title);
    *folder = Value(std::string(text::alltrim(folder->text_or())));
    return s.finish(ok, kept);
}

}  // namespace

// Unknown kinds fall to the dot-matrix dialog like kKindRaw; index and row are not used.
bool WINPRNSETPARAM(int index, const std::string& name, int row) {
    (void)index, (void)row;  // the dialog is centred
    switch (int_of(PRNCONFGET(kPrnKind))) {
        case kKindWindows: return windows_dialog("Drukarka standardowa: " + name);
        case kKindPdf: return pdf_dialog("Emulator drukarki PDF: " + name);
        default: return raw_dialog("Drukarka igłowa: " + name);
    }
}

// PRNSETCONFIG and WINPRNSSET are the same call, and a missing or non-numeric argument selects
// form 1. WINPRNSETPARAM also stores its result in a fourth argument when one is given.
void register_printer_dialog_functions() {
    Registry& r = registry();
    r.add("PRNSETCONFIG", [](Args a) { return Value(PRNSETCONFIG(a.size() > 0 && arg(a, 0).is_number() ? int_of(arg(a, 0)) : 1)); });
    r.add("WINPRNSSET", [](Args a) { return Value(PRNSETCONFIG(a.size() > 0 && arg(a, 0).is_number() ? int_of(arg(a, 0)) : 1)); });
    r.add("WINPRNSET", [](Args a) { return Value(WINPRNSET(int_of(arg(a, 0), 1))); });
    r.add("WINPRNSETPARAM", [](Args a) {
        const bool ok = WINPRNSETPARAM(int_of(arg(a, 0)), arg(a, 1).text_or(), int_of(arg(a, 2)));
        if (a.size() > 3) a[3] = Value(ok);
        return Value(ok);
    });
    register_test_page_functions();
}

}  // namespace vk::printing
