/*
 * Keeps the bank-to-standard dictionary in one process-wide vector. ABANKINIT fills it from the
 * file, the lookup functions read it, ABANKPUT and ABANKREMOVE change it, and ABANKWRITE saves it
 * whole as {bank, {standard, directory}} pairs. Every change keeps the dictionary non-empty:
 * removing the last entry brings back the default entry, and storing a bank drops that entry.
 * ABANKEWID reloads the file and then loops a browse. Its Ins, Del and Alt+P keys run the
 * assignment dialog or a removal, leave the browse and reopen it on the rebuilt rows at the
 * changed row; the file is saved only when the browse ends with a chosen row.
 */
#include "bank/bank_standards.h"

#include <algorithm>
#include <memory>

#include "assets/asset_areas.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/term/keys.h"
#include "screen/browse.h"
#include "screen/dialog_form.h"
#include "startup/alert_by_name.h"
#include "startup/tagged_text.h"

namespace vk::bank {

namespace {

// One dictionary entry: the bank key (six digits from the dialog, or kNoConversionBank), the
// standard's name and the default export directory, which may be empty.
struct Entry {
    std::string bank;
    std::string standard;
    std::string directory;
};

// The dictionary when nothing else is known: the single no-conversion entry with an empty
// directory.
std::vector<Entry> default_dictionary() {
    return {{std::string(kNoConversionBank), "konwersji", ""}};
}

// The one shared dictionary, built on first use. Every function here reads or replaces it through
// this reference, and reset_bank_dictionary sets it back to the default.
std::vector<Entry>& dictionary() {
    static std::vector<Entry> entries = default_dictionary();
    return entries;
}

// Linear search for an exact key. The pointer points into the vector, so any ABANKPUT, ABANKREMOVE
// or reload can invalidate it.
const Entry* find(std::string_view bank) {
    for (const Entry& e : dictionary())
        if (e.bank == bank) return &e;
    return nullptr;
}

// Builds the file's form in dictionary order; ABANKWRITE and bank_dictionary both use it.
Value dictionary_value() {
    Value dict = Value::make_array();
    for (const Entry& e : dictionary())
        dict.push(Value::make_array({e.bank, Value::make_array({e.standard, e.directory})}));
    return dict;
}

// Entries of the dictionary file; in the old form a value is the standard's name alone (decided on the
// first).
std::vector<Entry> entries_of(const Value& dict) {
    std::vector<Entry> out;
    // Value arrays are indexed from 1. The old form holds when the first pair's value is not an
    // array. In that case a non-array value is read as a name with an empty directory; with the
    // new form such pairs are skipped. Example: {{"102000","X"}} gives {"102000","X",""}.
    const bool old_form =
        dict.size() > 0 && dict.at(1).is_array() && dict.at(1).size() >= 2 && !dict.at(1).at(2).is_array();
    for (const Value& pair : *dict.array()) {
        // Pairs that are not arrays of at least two elements with a text key are dropped silently.
        if (!pair.is_array() || pair.size() < 2 || !pair.at(1).is_text()) continue;
        const Value& value = pair.at(2);
        // A short array is padded: {name} gives an empty directory, and {} also gives an empty
        // name.
        if (value.is_array())
            out.push_back({pair.at(1).text(), value.size() >= 1 ? value.at(1).text_or() : std::string(),
                           value.size() >= 2 ? value.at(2).text_or() : std::string()});
        else if (old_form)
            out.push_back({pair.at(1).text(), value.text_or(), ""});
    }
    return out;
}

// Used for the browse's standard column: "AB" at width 5 becomes three spaces followed by "AB".
// Text as wide as the width or wider is returned uncut.
std::string padded_left(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string trimmed_text(const std::string& text) {
    return trimmed(Value(text));
}

// The browse's rows {bank, standard right-aligned, directory}; one empty row when there is no entry.
Value browse_rows() {
    Value rows = Value::make_array();
    for (const Entry& e : dictionary())
        rows.push(Value::make_array({e.bank, padded_left(e.standard, 19), e.directory}));
    if (rows.size() == 0) rows.push(Value::make_array({"", "", ""}));
    return rows;
}

// The 1-based row of the bank in dictionary order, which is the browse's row order. Gives 1 when
// the bank is absent, so the browse still stands on a row.
int row_of(std::string_view bank) {
    const auto& d = dictionary();
    const auto it = std::find_if(d.begin(), d.end(), [&](const Entry& e) { return e.bank == bank; });
    return it == d.end() ? 1 : static_cast<int>(it - d.begin()) + 1;
}

// Exactly six ASCII digits: "12345 " and "1234567" both fail.
bool six_digits(const std::string& text) {
    return text.size() == 6 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The assignment dialog; an empty `fixed_bank` asks for the bank number. The bank stored, or "" when refused.
std::string assignment_dialog(const std::string& fixed_bank, const std::string& standard,
                              const std::string& directory) {
    using screen::held_value;
    const auto bank = held_value(Value(fixed_bank.empty() ? std::string(6, ' ') : fixed_bank));
    // A new assignment starts on the first entry of bank_standards(), so that list must not be
    // empty here.
    const auto chosen =
        held_value(Value(standard.empty() ? std::string(bank_standards()[0].name) : standard));
    std::string dir = directory;
    // Padded to at least 64 characters so the entry field has room; the padding is trimmed off
    // again before storing.
    dir.resize(std::max<size_t>(dir.size(), 64), ' ');
    const auto folder = held_value(Value(dir));
    // A number already confirmed is not asked about again when the form is accepted.
    auto confirmed = std::make_shared<std::string>();

    screen::DialogForm form;
    const screen::GetRef number =
        form.entry(0, 0, "Numer banku: ", bank, "999999", {}, [confirmed](const screen::GetRef& g) {
            const std::string typed = assets::field_value(g->self()).text_or();
            if (!six_digits(typed)) return false;
            const std::optional<std::string> known = ABANKSCAN(typed);
            if (!known || *confirmed == typed) return true;
            if (startup::alert("Bank o numerze: " + typed +
                                   " ma już przypisany standard;standard konwersji: " + *known +
                                   ".;Kontynuacja spowoduje zastąpienie dotychczasowego;standardu nowym.",
                               {"Zastąpienie", "Rezygnacja"}) != 1)
                return false;
            *confirmed = typed;
            return true;
        });
    if (!fixed_bank.empty()) number->pre_block = block_of([](Args) { return Value(false); });
    std::vector<screen::DialogForm::Choice> choices;
    for (const BankStandard& s : bank_standards())
        choices.push_back({std::string(s.name), Value(std::string(s.name))});
    form.drop(1, 0, "   Standard: ", chosen, choices);
    form.entry(2, 0, "Domyślny katalog eksportu: ", folder, "@S40");
    form.buttons(4, 10, 30);
    if (!form.run("Przypisanie standardu")) return {};
    // With a fixed bank, the field's content is ignored and the bank passed in is stored.
    // Otherwise the typed number is checked again, and one that is not six digits stores nothing.
    const std::string stored = fixed_bank.empty() ? bank->text_or() : fixed_bank;
    if (fixed_bank.empty() && !six_digits(stored)) return {};
    // ABANKPUT replaces an existing entry in place, so an edit keeps the bank's row; a new bank
    // goes to the end.
    ABANKPUT(stored, Value::make_array({chosen->text_or(), trimmed_text(folder->text_or())}));
    return stored;
}

// The browse's keys: each changes the dictionary and gives the row to stand on after it, 0 when nothing
// changed.
int SAPPEND() {
    const std::string bank = assignment_dialog({}, {}, {});
    // Returns the row of the new or replaced bank so the reopened browse stands on it.
    return bank.empty() ? 0 : row_of(bank);
}

int SDELETE(const Value& rows, int position) {
    // Positions are 1-based over the rows the browse was shown.
    if (position < 1 || static_cast<size_t>(position) > rows.size()) return 0;
    ABANKREMOVE(rows.at(static_cast<size_t>(position)).at(1).text_or());
    // Stays on the same position, pulled back to the last row when the deleted row was last.
    // Example: deleting row 3 of 3 returns 2. Removing the only entry brings back the default
    // entry, which gives row 1.
    return std::max(1, std::min(position, static_cast<int>(dictionary().size())));
}

int SEDIT(const Value& rows, int position) {
    if (position < 1 || static_cast<size_t>(position) > rows.size()) return 0;
    const std::string bank = rows.at(static_cast<size_t>(position)).at(1).text_or();
    const Entry* entry = find(bank);
    if (!entry) return 0;
    // Returns the same position after a stored edit, since the entry was replaced in place;
    // returns 0 when the dialog was refused, so the browse does not reopen.
    return assignment_dialog(bank, entry->standard, entry->directory).empty() ? 0 : position;
}

}  // namespace

void ABANKINIT() {
    Value dict;
    std::vector<Entry> entries;
    // A file that cannot be read, is not an array, or yields no usable pair leaves the default
    // dictionary. Otherwise the file's entries replace the whole dictionary.
    if (startup::DICTREAD(kStandardsFile, dict) && dict.is_array()) entries = entries_of(dict);
    dictionary() = entries.empty() ? default_dictionary() : std::move(entries);
}

std::optional<std::string> ABANKSCAN(std::string_view bank) {
    if (const Entry* e = find(bank)) return e->standard;
    return std::nullopt;
}

// Resolves the entry's name through standard_named, so a known bank whose name matches no standard
// still gives nullptr.
const BankStandard* standard_of_bank(std::string_view bank) {
    const Entry* e = find(bank);
    return e ? standard_named(e->standard) : nullptr;
}

std::optional<std::string> ABANKBLSCAN(std::string_view bank) {
    // Gives nothing for an unknown bank, and also for a known bank whose standard is not found.
    if (const BankStandard* s = standard_of_bank(bank)) return std::string(s->writer);
    return std::nullopt;
}

std::optional<std::string> ABANKPATHSCAN(std::string_view bank) {
    if (const Entry* e = find(bank)) return e->directory;
    return std::nullopt;
}

void ABANKPUT(std::string_view bank, const Value& entry) {
    auto& d = dictionary();
    // Storing any bank first drops the no-conversion entry, so that entry stands only while no
    // other bank is stored. Storing under kNoConversionBank itself re-adds it at the end.
    std::erase_if(d, [](const Entry& e) { return e.bank == kNoConversionBank; });
    // A text `entry` is taken as the standard's name with an empty directory. An array gives
    // {standard, directory}, with missing parts left empty.
    Entry fresh{std::string(bank),
                entry.is_array() && entry.size() >= 1 ? entry.at(1).text_or() : entry.text_or(),
                entry.is_array() && entry.size() >= 2 ? entry.at(2).text_or() : std::string()};
    for (Entry& e : d)
        if (e.bank == bank) {
            e = std::move(fresh);
            return;
        }
    d.push_back(std::move(fresh));
}

void ABANKREMOVE(std::string_view bank) {
    auto& d = dictionary();
    std::erase_if(d, [&](const Entry& e) { return e.bank == bank; });
    // Keeps the dictionary from ever being empty.
    if (d.empty()) d = default_dictionary();
}

bool ABANKWRITE() {
    return startup::DICTWRITE(kStandardsFile, dictionary_value());
}

std::vector<std::string> APODPCNV() {
    std::vector<std::string> names;
    for (const BankStandard& s : bank_standards()) names.emplace_back(s.name);
    return names;
}

bool ISCONVER(const TransferRows& rows) {
    // Compares the first six characters of the payer account, or the whole account if it is
    // shorter, with each key for an exact match.
    return std::any_of(rows.begin(), rows.end(),
                       [](const TransferRow& r) { return find(r.payer_account.substr(0, 6)) != nullptr; });
}

Value bank_dictionary() {
    return dictionary_value();
}

void ABANKEWID() {
    // Reloads from the file on entry, so in-memory changes not yet saved are discarded.
    ABANKINIT();
    // The standard column's width of 19 matches the padding in browse_rows.
    const Value columns = Value::make_array({
        Value::make_array({"Bank", 1}),
        Value::make_array({"Standard", 2, "", false, false, 19}),
        Value::make_array({"Katalog", 3, "", false, false, 50}),
    });
    const Value texts =
        Value::make_array({"Standardy konwersji", Value(),
                           "Ins-dopisanie Del-usunięcie Alt+P-zmiana   Enter-wyjście z zapisem"});
    Value rows;
    int changed_row = 0;
    // Each key changes the dictionary and leaves the browse, which opens again over the rebuilt rows.
    auto key = [&](int code, std::function<int(int)> action) {
        return Value::make_array({code, block_of([&changed_row, action](Args a) {
                                      const int row = action(static_cast<int>(arg(a, 0).num_or(0)));
                                      if (row > 0 && a.size() >= 2) {
                                          changed_row = row;
                                          a[0] = Value(row);
                                          a[1] = Value(true);
                                      }
                                      return Value();
                                  })});
    };
    const Value keys = Value::make_array({
        key(term::key::Ins, [](int) { return SAPPEND(); }),
        key(term::key::Del, [&rows](int position) { return SDELETE(rows, position); }),
        key(term::alt_letter_code('P'), [&rows](int position) { return SEDIT(rows, position); }),
    });
    // The fourth element is the row to stand on: 1 at first, then the changed row after each
    // change.
    Value seek = Value::make_array({Value(), Value(), Value(), 1, 1});
    for (;;) {
        // Rebuilt each round because the keys changed the dictionary; the Del and Alt+P actions
        // read this same `rows` by reference.
        rows = browse_rows();
        changed_row = 0;
        const int chosen = screen::KORAABROWSE(-1, 0, -1, 79, columns, seek, texts, rows, 0, keys);
        if (changed_row > 0) {
            seek.at(4) = Value(changed_row);
            continue;
        }
        // Only a positive choice saves; leaving with 0 does not write the file, though the
        // in-memory changes remain.
        if (chosen > 0 && !ABANKWRITE())
            startup::alert("Nie powiodło się zapisanie aktualnych;ustawień standardów konwersji,");
        return;
    }
}

void reset_bank_dictionary() {
    dictionary() = default_dictionary();
}

// Registers ten of the file's functions under their own names; standard_of_bank, bank_dictionary
// and reset_bank_dictionary are not registered.
void register_bank_standard_functions() {
    register_function("ABANKINIT", &ABANKINIT);
    register_function("ABANKSCAN", &ABANKSCAN);
    register_function("ABANKBLSCAN", &ABANKBLSCAN);
    register_function("ABANKPATHSCAN", &ABANKPATHSCAN);
    register_function("ABANKPUT", &ABANKPUT);
    register_function("ABANKREMOVE", &ABANKREMOVE);
    register_function("ABANKWRITE", &ABANKWRITE);
    register_function("APODPCNV", &APODPCNV);
    register_function("ISCONVER", &ISCONVER);
    register_function("ABANKEWID", &ABANKEWID);
}

}  // namespace vk::bank
