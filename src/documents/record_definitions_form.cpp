/*
 * Edits the record definitions ("DR") of one input table and the field algorithms ("DA") under
 * each record, as a header-and-lines definition form that opens over the input-table table "DT".
 * ALGDEFDRDA opens those of DR, DA and DI that are not yet open. It binds function keys to the
 * helpers here: field generation, algorithm checks, clipboard copy and paste, renumbering, the
 * output index list and stepping between input tables. It then fills the form's buffer, preset and
 * removal hooks and runs the form. Header records and lines are matched by keys built from the
 * starter, the input table identifier and the record number.
 */
#include "documents/algorithm_editors.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_areas.h"
#include "documents/algorithm_definitions.h"
#include "documents/internal/definition_forms.h"
#include "documents/posting_generator.h"
#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "screen/choice.h"
#include "screen/file_fields.h"
#include "screen/get_field.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::documents {

using text::fitted;

namespace {

using assets::refuse;
using startup::alert;

// Shown when the clipboard holds too few items for a paste: kNoClip when a whole field definition
// is pasted, kNoClipAlgorithm when only an algorithm is pasted.
const char* const kNoClip = "Brak danych so wklejenie lub błędna struktura danych.";
const char* const kNoClipAlgorithm = "Brak danych do wklejenie lub błędna struktura danych.";

// The current record alone, blanked and marked deleted under its lock.
bool delete_field_row() {
    // Nothing is touched unless the lock succeeds. The blanking, deletion and commit run inside
    // tables::write_records_whole, whose result is returned, and the record is unlocked whatever
    // that result is.
    if (!tables::LOCKREC(true, true)) return false;
    const bool deleted = tables::write_records_whole(dbf::select(), [] {
        tables::CZYSCREK();
        dbf::delete_record();
        dbf::commit();
        return true;
    });
    dbf::unlock_record(dbf::recno());
    return deleted;
}

// ---- The record form

std::string current_input() { return text_of("DT", "IDTABWE"); }
// The header's record number, or 0 when the field holds no number.
int current_record() { return static_cast<int>(field_of("DR", "REKORD").num_or(0)); }

// The table whose structure an output record takes: the output table, or for "T" the pattern while the output
// does not exist.
std::string output_structure_table() {
    const std::string output = text_of("DR", "TABWY"), pattern = text_of("DR", "TABWZOR");
    // For example, with action "T", output O and pattern P, O's structure is used once O's file
    // exists and P's until then. Any other action, or an empty pattern, gives O straight away.
    if (text_of("DR", "AKCJA") != "T" || pattern.empty()) return output;
    const std::optional<std::string> path = algorithm_path(output, ".DBF");
    std::error_code ec;
    // An output path that algorithm_path refuses counts as absent, so the pattern is used. The
    // error_code form keeps exists from throwing.
    return path && std::filesystem::exists(os::to_host(*path), ec) ? output : pattern;
}
// Each of these yields the structure of the named table. Callers treat an empty structure as a
// table that could not be read.
dbf::Structure output_fields() { return table_fields(output_structure_table()); }
dbf::Structure input_fields() { return table_fields(text_of("DT", "TABWE")); }
dbf::Structure main_fields() { return table_fields(text_of("DS", "TABMAIN")); }

std::string record_action(const Value& buffer) { return element_text(element_named(buffer, "AKCJA")); }

// Builds the form buffer. With header it holds the elements of a record definition (DR), otherwise
// those of a field line (DA). Each element carries its display and validation blocks, and some
// also carry an entry condition.
Value record_buffer(bool header) {
    if (header) {
        Value buffer = Value::make_array();
        // The action as typed decides which fields are entered.
        auto action_is = [](std::vector<std::string> codes) {
            return [codes](const Value&, int) {
                const std::string a = record_action(call_by_name("GETCARGOP"));
                const std::string typed = record_action(call_by_name("GETCARGO"));
                // The action typed in the current buffer wins, and the GETCARGOP buffer's action
                // is used only while that is empty. For example, typing "A" makes INDEKS and KLUCZ
                // enterable and skips TABWZOR.
                const std::string now = typed.empty() ? a : typed;
                return std::find(codes.begin(), codes.end(), now) != codes.end();
            };
        };
        for (Value e :
             {hidden("STARTER"), hidden("IDTABWE"), hidden("TABWE"),
              element("", 4, 1, "    Tabela wejściowa: ", "@!", [] { return fitted(last_chars(text_of("DT", "TABWE"), 50), 50); },
                      {}, [](const Value&, int) { return false; }),
              element("REKORD", 5, 1, "              Rekord: ", "999", {},
                      [](const Value& e, int mode) {
                          // A record number needs an input table first. It must be positive, and
                          // `taken` on DR's first order rejects a key of this starter, input table
                          // and number that is already in use.
                          if (current_input().empty()) return refuse("Najpierw należy zdefiniować tabelę wejściową.");
                          const double n = e.at(kValue).num_or(0);
                          if (n <= 0) return refuse("Numer rekordu musi być wypełniony.");
                          return !taken("DR", 1, record_key(text_of("DT", "STARTER"), current_input(), static_cast<int>(n)),
                                        mode) ||
                                 refuse("Definicja rekordu o tym numerze już istnieje.");
                      }),
              element("AKCJA", 5, 30, "Akcja: ", "@X", [] { return action_text(text_of("DR", "AKCJA")); },
                      [](const Value& e, int) { return one_of(e, kActions); }),
              element("IDTABWY", 6, 1, "Ident.tab.wyjściowej: ", "@!"),
              element("TABWY", 6, 30, "Tabela wyjściowa: ", "@!S30", shown_first("DR", "TABWY", 30),
                      [](const Value& e, int) {
                          // The action is read from the buffer as typed, so changing AKCJA in the
                          // same edit changes what VALTAB is asked: its second argument is false
                          // for "T" and true otherwise.
                          const bool creates = record_action(call_by_name("GETCARGO")) == "T";
                          return VALTAB(element_text(e), !creates, text_of("DT", "STARTER")).has_value();
                      }),
              element("TABWZOR", 7, 1, "     Tabela wzorcowa: ", "@!S55",
                      [] { return text_of("DR", "AKCJA") == "T" ? fitted(text_of("DR", "TABWZOR"), 55) : std::string(55, ' '); },
                      [](const Value& e, int) {
                          const std::string output = element_text(element_named(call_by_name("GETCARGO"), "TABWY"));
                          // The pattern is compared with the output typed in this buffer, without
                          // regard to case. An empty pattern skips the comparison and goes
                          // straight to VALTAB.
                          if (!element_text(e).empty() && text::upper(element_text(e)) == text::upper(output))
                              return refuse("Ta sama tabela nie może pełnić roli wzorcowej i wyjściowej.");
                          return VALTAB(element_text(e), true, text_of("DT", "STARTER")).has_value();
                      },
                      action_is({"T"})),
              element("WARUNEK", 8, 1, "             Warunek: ", "@!S55", shown_first("DR", "WARUNEK", 55)),
              element("INDEKS", 9, 1, "Indeks: ", "@!S31",
                      [] {
                          const std::string a = text_of("DR", "AKCJA");
                          // INDEKS is shown only for actions "A" and "K", as the last 31
                          // characters of a longer text. Otherwise 31 blanks keep the column
                          // clear. KLUCZ below does the same.
                          return a == "A" || a == "K" ? fitted(last_chars(text_of("DR", "INDEKS"), 31), 31) : std::string(31, ' ');
                      },
                      [](const Value& e, int) { return valid_index(e, text_of("DT", "STARTER")); }, action_is({"A", "K"})),
              element("KLUCZ", 9, 40, "Klucz: ", "@!S31",
                      [] {
                          const std::string a = text_of("DR", "AKCJA");
                          return a == "A" || a == "K" ? fitted(last_chars(text_of("DR", "KLUCZ"), 31), 31) : std::string(31, ' ');
                      },
                      {}, action_is({"A", "K"}))})
            buffer.push(e);
        return buffer;
    }
    // A line belongs to the key of the header's record, built from its starter, input identifier
    // and record number.
    const auto record_prefix = [] { return record_key(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record()); };
    return Value::make_array(
        {hidden("STARTER"), hidden("IDTABWE"), hidden("REKORD"),
         element("NRKOL", 0, 2, "", "999", {},
                 [record_prefix](const Value& e, int mode) {
                     // Without a header record there is nothing for the line to belong to. The
                     // field number must be positive and unused among this record's lines in DA's
                     // first order.
                     if (text_of("DR", "STARTER").empty()) return refuse("Najpierw należy zdefiniować rekord.");
                     const double n = e.at(kValue).num_or(0);
                     if (n <= 0) return refuse("Numer pola musi być wypełniony.");
                     return !number_taken("DA", 1, record_prefix(), "NRKOL", n, mode) ||
                            refuse("Pole o tym numerze już istnieje.");
                 }),
         element("POLE", 0, 6, "", "@!S10", {},
                 [record_prefix](const Value& e, int mode) {
                     // Names are compared in upper case. DA's second-order key is the record
                     // prefix plus the name padded to 10, so each output field of a record gets
                     // one algorithm at most. The name must also exist in output_fields(), which
                     // is the pattern's structure for "T" while the output table is absent.
                     const std::string name = text::upper(element_text(e));
                     if (name.empty()) return refuse("Brak pola w tabeli wyjściowej");
                     if (taken("DA", 2, record_prefix() + fitted(name, 10), mode))
                         return refuse("Algorytm tego pola jest już zdefiniowany.");
                     const dbf::Structure fields = output_fields();
                     return std::any_of(fields.begin(), fields.end(),
                                        [&](const dbf::FieldDef& f) { return text::upper(f.name) == name; }) ||
                            refuse("Brak pola w tabeli wyjściowej");
                 }),
         element("ALGORYTM", 0, 17, "", "@!S59", shown_first("DA", "ALGORYTM", 59))});
}

// Clears any earlier bindings, then binds one chooser per element. TABWY and TABWZOR pick any
// file, and INDEKS picks an index of the table named in TABWY.
void record_actions() {
    actions().clear();
    actions()["AKCJA"] = [](const Value& e) { choose_code(e, kActions); };
    actions()["TABWY"] = [](const Value& e) { choose_file(e, "*.*"); };
    actions()["TABWZOR"] = [](const Value& e) { choose_file(e, "*.*"); };
    actions()["INDEKS"] = [](const Value& e) { choose_index(e, "TABWY"); };
    actions()["POLE"] = [](const Value& e) {
        dbf::Structure fields = output_fields();
        // When the output table cannot be read, for example while it does not exist yet, the
        // starter's main table supplies the field names.
        if (fields.empty()) fields = main_fields();
        const std::string name = choose_field(fields);
        if (!name.empty()) set_element(e, name);
    };
    actions()["ALGORYTM"] = [](const Value& e) {
        dbf::Structure fields = input_fields();
        if (fields.empty()) fields = main_fields();
        const std::string name = choose_field(fields);
        // Appends instead of replacing: the text "2" plus the chosen input field KWOTA becomes
        // "2*KWOTA".
        if (!name.empty()) set_element(e, element_text(e) + "*" + name);
    };
}

// Draws the frame title, the column headings over the lines area (which starts at row 15) and a
// rule on row 14.
void draw_record_form() {
    call_if_registered("RAMA0", Value("ALGORYTMY - REKORDY DLA TABELI WEJŚCIOWEJ"), Value());
    term::write_at(12, 2, "Nr");
    term::write_at(12, 6, "Pole");
    term::write_at(13, 17, "Algorytm");
    term::write_at(14, 1, std::string(78, '\xC4'));
}

// Moves DT one record in the given direction (1 or -1), but only within the same starter. At
// either end of the table, or on reaching another starter, the old record is restored, an alert is
// shown and the form is not refreshed.
void next_input_table(int direction) {
    const int dt = area("DT");
    if (!dt) return;
    {
        dbf::AreaScope in(dt);
        const std::string starter = starter_key(trimmed(dbf::get("STARTER")));
        const uint32_t rec = dbf::recno();
        dbf::skip(direction);
        if (dbf::eof() || dbf::bof() || starter_key(trimmed(dbf::get("STARTER"))) != starter) {
            dbf::go_to(rec);
            alert(direction > 0 ? "Definicja ostatniej tabeli wejściowej." : "Definicja pierwszej tabeli wejściowej.");
            return;
        }
    }
    // Only after a real move is F_DPHOME called and DA listed again from its first line.
    call_by_name("F_DPHOME");
    lines_from_first(area("DA"));
}

// The field definition of the current line from the clipboard.
void paste(bool whole) {
    const Value clip = startup::CLIPPASTE();
    // A whole definition needs two clipboard items, the field name and the algorithm, while an
    // algorithm alone needs one. Any item that is not text is pasted as empty text.
    const size_t needed = whole ? 2 : 1;
    if (!clip.is_array() || clip.size() < needed) {
        alert(whole ? kNoClip : kNoClipAlgorithm);
        return;
    }
    // With no header record there is nothing to attach the line to.
    if (text_of("DR", "STARTER").empty()) return;
    const std::string prefix = record_key(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record());
    const int da = area("DA");
    dbf::AreaScope in(da);
    // Only a line of the header's record is pasted over; a line of another record is never written.
    const bool has_line =
        !dbf::eof() && record_key(trimmed(dbf::get("STARTER")), trimmed(dbf::get("IDTABWE")),
                                  static_cast<int>(dbf::get("REKORD").num_or(0))) == prefix;
    if (has_line) {
        const bool filled = whole ? !trimmed(dbf::get("POLE")).empty() || !trimmed(dbf::get("ALGORYTM")).empty()
                                  : !trimmed(dbf::get("ALGORYTM")).empty();
        // A filled line is overwritten only if the answer is 1 ("Wklejenie"). The line is then
        // locked before the write.
        if (filled && alert(whole ? "Definicja pola nie jest pusta." : "Definicja algorytmu nie jest pusta.",
                            {"Wklejenie", "Rezygnacja"}) != 1)
            return;
        if (!tables::LOCKREC(true)) return;
    } else if (!whole) {
        return;
    }
    const bool written = tables::write_records_whole(dbf::select(), [&] {
        if (!has_line) {
            // A new line takes the record's last field number plus one; lines numbered up to 4
            // give 5. A failed append abandons the whole write.
            const double last =
                last_field_number(record_key(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record()));
            if (!tables::ADDRECALL(true)) return false;
            dbf::put("NRKOL", Value(last + 1));
        }
        auto item = [&](size_t n) { return clip.at(n).is_text() ? clip.at(n) : Value(""); };
        if (whole) {
            dbf::put("STARTER", field_of("DR", "STARTER"));
            dbf::put("IDTABWE", field_of("DR", "IDTABWE"));
            dbf::put("REKORD", field_of("DR", "REKORD"));
            dbf::put("POLE", item(1));
            dbf::put("ALGORYTM", item(2));
        } else {
            dbf::put("ALGORYTM", item(1));
        }
        dbf::commit();
        return true;
    });
    // After a failed append there is no record to unlock. An existing line was locked above and is
    // unlocked even when the write failed.
    if (!written && !has_line) return;
    dbf::unlock_record(dbf::recno());
    lines_from_first(da);
}

// Copies the current record of the selected area, which the key bindings limit to the lines. At
// end of file nothing is copied and the clipboard is left as it was.
void copy(bool whole) {
    if (dbf::eof()) return;
    Value items = Value::make_array();
    if (whole)
        for (const char* f : {"POLE", "ALGORYTM", "WARUNEK"}) items.push(dbf::get(f));
    else
        items.push(dbf::get("ALGORYTM"));
    startup::CLIPCOPY(items);
}

// Adds lines for the output fields this record still lacks, then lists the lines again. An empty
// structure means neither the output table nor the pattern could be read.
void generate_fields() {
    const dbf::Structure fields = output_fields();
    if (fields.empty()) {
        alert("Nie powiodło się otwarcie tabeli wyjściowej");
        return;
    }
    add_missing_fields(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record(), fields);
    lines_from_first(area("DA"));
}

// Renumbers this record's field lines through renumber_fields, then shows the lines again from the
// first.
void renumber() {
    renumber_fields(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record());
    lines_from_first(area("DA"));
}

// Checks the record's field algorithms (from the header) or the current one, with the output table open under
// its alias and current.
void check_algorithms(bool whole) {
    const std::string starter = text_of("DR", "STARTER"), output_alias = text_of("DR", "IDTABWY");
    const std::string input = text_of("DR", "IDTABWE");
    const int record = current_record();
    if (starter.empty()) return;
    // The pairs are collected first, with KeepPlace restoring DA's position, so that opening the
    // output table later cannot move DA.
    std::vector<std::pair<std::string, std::string>> checks;
    {
        dbf::AreaScope in(area("DA"));
        KeepPlace keep;
        if (whole) {
            const std::string prefix = record_key(starter, input, record);
            // The soft seek starts at the first key at or after the prefix, and the loop stops at
            // the first key that no longer starts with it.
            for (dbf::seek(Value(prefix), true); !dbf::eof() && dbf::key_value().starts_with(prefix); dbf::skip())
                checks.emplace_back(trimmed(dbf::get("POLE")), trimmed(dbf::get("ALGORYTM")));
        } else if (!keep.at_end()) {
            checks.emplace_back(trimmed(dbf::get("POLE")), trimmed(dbf::get("ALGORYTM")));
        }
    }
    alert(whole ? "Kontrola całego rekordu." : "Kontrola pojedynczego algorytmu.");
    // The caller's area is reselected on every exit after this point.
    const int selected = dbf::select();
    int opened = 0;
    dbf::Structure fields;
    const std::optional<std::string> path = algorithm_path(output_structure_table(), ".DBF");
    // An output path outside the allowed directories is refused before anything is opened.
    if (!path) {
        alert(path_refusal(starter, output_structure_table()));
        return;
    }
    ErrorInfo failure;
    const bool ok = run_protected(
        [&] {
            // An output alias that is already open is reused and left open. Otherwise the table is
            // opened in a free area under its alias, or under "WZOR" when the record has none, and
            // `opened` records that area so only it is closed.
            if (const int open = output_alias.empty() ? 0 : area(output_alias.c_str())) {
                dbf::select(open);
            } else {
                dbf::select(dbf::first_free(300));
                opened = dbf::select();
                dbf::use(*path, dbf::OpenOptions{false, true, output_alias.empty() ? "WZOR" : output_alias});
            }
            fields = dbf::structure();
        },
        &failure);
    if (!ok) {
        if (opened) dbf::close(opened);
        dbf::select(selected);
        alert("Nie powiodło się otwarcie tabeli wyjściowej");
        return;
    }
    // RACTRLFIELD checks each expression against the output table's structure, in the order the
    // lines were read.
    for (const auto& [field, expression] : checks) RACTRLFIELD(starter, field, expression, fields);
    if (opened) dbf::close(opened);
    dbf::select(selected);
    if (whole) alert("Koniec kontroli rekordu.");
}

// The index list of the output table: names changed, added and removed in the dialog until it is saved or left.
std::string ask_index_name(const std::string& current, const std::vector<std::string>& names) {
    // The name lives in a shared Value so that the post-block, the Tab chooser and the dialog all
    // work on the same text.
    auto held = std::make_shared<Value>(Value(fitted(current, 12)));
    startup::FieldLayout layout;
    layout.picture = "@!";
    layout.prompt = "Nazwa zbioru indeksowego: ";
    layout.post_block = block_of([held, names, current](Args) {
        const std::string name = text::upper(trimmed(*held));
        // An empty name passes validation, and the callers then ignore it. Other names are
        // rejected when they duplicate a listed name, compared in upper case, unless the duplicate
        // is the name being renamed.
        if (name.empty()) return Value(true);
        for (const std::string& n : names)
            if (text::upper(n) == name && text::upper(n) != text::upper(current))
                return Value(refuse("Zdefiniowano już zbiór indeksowy o tej nazwie"));
        return Value(true);
    });
    const Value field = startup::alert_get(held, layout);
    // Tab: an index file of the output table's directory (the pattern's for "T"), taken by its name alone.
    if (const screen::GetRef g = screen::get_of(field))
        g->slot(screen::cargo::kValue) = block_of([held](Args) {
            const std::string table = text_of("DR", "AKCJA") == "T" ? text_of("DR", "TABWZOR") : text_of("DR", "TABWY");
            const std::string dir = table_directory(table);
            std::string chosen = screen::SZPERACZ(Value("*.NTX"), dir.empty() ? Value() : Value(dir));
            // Keeps only the file's base name, so ..\DANE\KSIEG.NTX gives KSIEG, upper-cased and
            // padded to 12.
            chosen = chosen.substr(chosen.find_last_of("\\/") + 1);
            chosen = chosen.substr(0, chosen.rfind('.'));
            if (!chosen.empty()) *held = Value(fitted(text::upper(chosen), 12));
            return Value();
        });
    Value fields = Value::make_array();
    fields.push(field);
    // Any answer other than 1, Esc included, returns an empty name, which the callers treat as no
    // change.
    if (startup::alert_form("Indeks: ", fields) != 1) return {};
    return text::upper(trimmed(*held));
}

// Edits a copy of the output table's index names in memory. Only "Zapis" (answer 4) writes it
// through save_output_indexes, and Esc (answer 0) drops every change.
void index_list() {
    const std::string starter = text_of("DR", "STARTER"), output = text_of("DR", "IDTABWY");
    if (starter.empty()) return;
    std::vector<std::string> names = output_indexes(starter, output);
    auto pick = [&]() -> int {
        // With an empty list no pick is offered, and the 0 returned makes change and delete do
        // nothing.
        if (names.empty()) return 0;
        return screen::pick_list(8, 30, names, 1, "Indeks: ");
    };
    for (;;) {
        std::string listed;
        for (const std::string& n : names) listed += ";" + n;
        const int choice =
            alert("Indeksy dla tabeli wyjściowej." + listed, {"  Zmiana ", "   Nowy  ", "Usunięcie", "  Zapis  "});
        if (choice == 0) return;
        if (choice == 1) {
            const int at = pick();
            if (at <= 0) continue;
            // pick returns a 1-based position, hence the minus one for the vector.
            const std::string name = ask_index_name(names[static_cast<size_t>(at - 1)], names);
            if (!name.empty()) names[static_cast<size_t>(at - 1)] = name;
        } else if (choice == 2) {
            const std::string name = ask_index_name("", names);
            if (!name.empty()) names.push_back(name);
        } else if (choice == 3) {
            const int at = pick();
            if (at > 0) names.erase(names.begin() + at - 1);
        } else {
            save_output_indexes(starter, output, names);
            return;
        }
    }
}

}  // namespace

// Returns false when DT is not open. If one of the three tables fails to open, only the tables
// opened in this call are closed again.
bool ALGDEFDRDA() {
    const int dt = area("DT");
    if (!dt) return false;
    std::vector<std::string> opened;
    for (const char* name : {"DR", "DA", "DI"}) {
        // A table that is already open is not recorded, so the rollback leaves it open.
        if (area(name)) continue;
        if (!tables::VEKOPEN(name, "A")) {
            for (const std::string& n : opened) tables::VEKCLOSE(n);
            return false;
        }
        opened.emplace_back(name);
    }
    const int dr = area("DR"), da = area("DA");
    // These blocks enable keys only in their own area. F7 checks the whole record when pressed in
    // the header and a single line when pressed in the lines.
    const Value in_lines = block_of([da](Args) { return Value(dbf::select() == da); });
    const Value in_header = block_of([dr](Args) { return Value(dbf::select() == dr); });
    add_keys({
        {kF6, "Generowanie pól tabeli wyjściowej", kWriteLevel, {}, &generate_fields},
        {kF7, "Kontrola poprawności algorytmu", kReadLevel, {}, [dr] { check_algorithms(dbf::select() == dr); }},
        {kF8, "Następna tabela wejściowa", kReadLevel, in_header, [] { next_input_table(1); }},
        {kAltF8, "Poprzednia tabela wejściowa", kReadLevel, in_header, [] { next_input_table(-1); }},
        {kAltF3, "Kopiuj definicję pola", kReadLevel, in_lines, [] { copy(true); }},
        {kCtrlF3, "Wklej definicję pola", kWriteLevel, in_lines, [] { paste(true); }},
        {kAltF4, "Kopiuj algorytm", kReadLevel, in_lines, [] { copy(false); }},
        {kCtrlF4, "Wklej algorytm", kWriteLevel, in_lines, [] { paste(false); }},
        {kF5, "Przenumeruj numery pól", kWriteLevel, in_lines, &renumber},
        {kF9, "Definicja indeksów tabeli wyjściowej", kWriteLevel, {}, &index_list},
    });
    record_actions();

    DefinitionForm form;
    form.header_area = dr;
    form.lines_area = da;
    form.header_bottom = 9;
    form.lines_top = 15;
    // The header shows the DR records keyed by the current DT record's starter and input
    // identifier. Below, the lines are the DA records keyed by the current DR record's full record
    // key.
    form.header_scope = block_of([dt](Args) {
        dbf::AreaScope in(dt);
        return Value(dbf::eof() ? std::string("\x01")
                                : input_key(trimmed(dbf::get("STARTER")), trimmed(dbf::get("IDTABWE"))));
    });
    form.lines_scope = block_of([dr](Args) {
        dbf::AreaScope in(dr);
        return Value(dbf::eof() ? std::string("\x01")
                                : record_key(trimmed(dbf::get("STARTER")), trimmed(dbf::get("IDTABWE")),
                                             static_cast<int>(dbf::get("REKORD").num_or(0))));
    });
    form.help_prefix = "GENER_";
    form.buffer = &record_buffer;
    form.draw = &draw_record_form;
    // A new record definition belongs to the current input table, a new line to the header's record and takes
    // the next number.
    form.preset = [](bool header, const Value& buffer) {
        const char* owner = header ? "DT" : "DR";
        set_element(element_named(buffer, "STARTER"), text_of(owner, "STARTER"));
        set_element(element_named(buffer, "IDTABWE"), text_of(owner, "IDTABWE"));
        if (header) {
            set_element(element_named(buffer, "TABWE"), text_of("DT", "TABWE"));
            return;
        }
        // A new line takes the header's record number and the next free field number, for example
        // 6 after lines numbered up to 5.
        element_named(buffer, "REKORD").at(kValue) = Value(static_cast<double>(current_record()));
        element_named(buffer, "NRKOL").at(kValue) =
            Value(last_field_number(record_key(text_of("DR", "STARTER"), text_of("DR", "IDTABWE"), current_record())) + 1);
    };
    form.remove = [](bool header) {
        // Deleting a line asks the plain question and removes that row only. Deleting a header
        // needs answer 2 ("Kasowanie"), and delete_record_definition then removes the record
        // together with its field algorithms.
        if (!header) return delete_current(&ask_plain_delete, [] { return delete_field_row(); });
        const std::string starter = text_of("DR", "STARTER"), input = text_of("DR", "IDTABWE");
        const int record = current_record();
        return delete_current(
            [] {
                return alert("Uwaga ! Kasowanie pociągnie za sobą skasowanie wszystkich;"
                             "rekordów z tabeli algorytmów pól.",
                             {"Rezygnacja", "Kasowanie"}) == 2;
            },
            [&] { return delete_record_definition(starter, input, record); });
    };
    run_definition_form(form);
    // DR, DA and DI are closed when the form ends, including any of them that were open before
    // this call.
    for (const char* name : {"DR", "DA", "DI"}) tables::VEKCLOSE(name);
    // "Zakończ" leaves the whole editor: the algorithm form's tables go too.
    if (screen::GETEXIT() == 0) {
        tables::VEKCLOSE("DS");
        tables::VEKCLOSE("DT");
    }
    // True once the form has run, whatever the user did in it.
    return true;
}

}  // namespace vk::documents
