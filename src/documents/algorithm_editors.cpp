/*
 * Builds the two-level editor of posting algorithms: each algorithm's DS header row above the list
 * of its DT input tables. ALGDEFDSDT opens the two tables when needed, adds the F5 and F9 keys and
 * the field pickers, then fills a DefinitionForm with algorithm_buffer, the frame drawer and the
 * preset and delete callbacks, and runs it. Deletes and the identifier change go through the
 * journalled changes of the definition module. USTEWDALG puts this editor and the record editor
 * into one screen group.
 */
#include "documents/algorithm_editors.h"

#include <memory>
#include <string>

#include "assets/asset_areas.h"
#include "documents/algorithm_definitions.h"
#include "documents/internal/definition_forms.h"
#include "documents/posting_generator.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "tables/opener.h"

namespace vk::documents {

namespace {

using assets::refuse;
using startup::alert;

// ---- The algorithm form

std::string current_starter() { return text_of("DS", "STARTER"); }

// header true gives the five DS fields on rows 4 to 8. false gives the input-table line at fixed
// columns, with a hidden STARTER that form.preset fills.
Value algorithm_buffer(bool header) {
    if (header)
        return Value::make_array(
            {element("STARTER", 4, 1, "      Symbol operacji: ", "@!S55", shown_first("DS", "STARTER", 55),
                     [](const Value& e, int mode) {
                         // The symbol must be filled and its padded key not taken in DS order 1;
                         // the last block lets the symbol be edited only in mode 1.
                         if (!required(e, "Symbol operacji musi być wypełniony.")) return false;
                         return !taken("DS", 1, starter_key(element_text(e)), mode) ||
                                refuse("Algorytm o symbolu " + element_text(e) + " już istnieje.");
                     },
                     [](const Value&, int mode) { return mode == 1; }),
             element("OPIS", 5, 1, "                 Opis: ", "@!S55", shown_first("DS", "OPIS", 55)),
             element("IDTABMAIN", 6, 1, "Ident.tab.podstawowej: ", "@!S55", shown_first("DS", "IDTABMAIN", 55)),
             element("TABMAIN", 7, 1, "    Tabela podstawowa: ", "@!S55", shown_first("DS", "TABMAIN", 55),
                     [](const Value& e, int) {
                         // The main table may be left empty; any name typed still goes through
                         // VALTAB's checks.
                         return VALTAB(element_text(e), false, current_starter()).has_value();
                     }),
             element("WARUNEK", 8, 1, "              Warunek: ", "@!S55", shown_first("DS", "WARUNEK", 55))});
    // Shows only the last n characters of the current DT field, so the end of a long path stays
    // visible in a narrow column.
    const auto shown_last = [](const char* field, size_t n) {
        return [field, n] { return last_chars(text_of("DT", field), n); };
    };
    return Value::make_array(
        {hidden("STARTER"),
         element("NRKOL", 0, 2, "", "999", {},
                 [](const Value& e, int mode) {
                     // An input table needs a header algorithm first. Its sequence number must be
                     // positive and not already used among the starter's input tables.
                     if (current_starter().empty()) return refuse("Najpierw należy zdefiniować algorytm.");
                     const double n = e.at(kValue).num_or(0);
                     if (n <= 0) return refuse("Numer kolejny musi być wypełniony.");
                     return !number_taken("DT", 2, starter_key(current_starter()), "NRKOL", n, mode) ||
                            refuse("Tabela wejściowa o tym numerze już istnieje.");
                 }),
         element("IDTABWE", 0, 6, "", "@!", {},
                 [](const Value& e, int mode) {
                     if (!required(e, "Identyfikator tabeli wejściowej musi być wypełniony.")) return false;
                     return !taken("DT", 2, input_key(current_starter(), element_text(e)), mode) ||
                            refuse("Tabela wejściowa o tym identyfikatorze już istnieje.");
                 },
                 [](const Value&, int mode) { return mode == 1; }),
         element("TABWE", 0, 12, "", "@!S16", shown_last("TABWE", 16),
                 [](const Value& e, int) { return VALTAB(element_text(e), true, current_starter()).has_value(); }),
         element("INDEKS", 0, 29, "", "@!S14", shown_last("INDEKS", 14),
                 [](const Value& e, int) { return valid_index(e, current_starter()); }),
         element("RELACJA", 0, 44, "", "@X", [] { return relation_text(text_of("DT", "RELACJA")); },
                 [](const Value& e, int) { return one_of(e, kRelations); }),
         element("SZUKAJ", 0, 56, "", "@!S10", shown_last("SZUKAJ", 10)),
         element("WYRAZENIE", 0, 68, "", "@!S10", shown_last("WYRAZENIE", 10))});
}

void algorithm_actions() {
    // The whole action map is replaced, so pickers set by another editor do not remain; INDEKS
    // picks an index for the TABWE element.
    actions().clear();
    actions()["TABMAIN"] = [](const Value& e) { choose_file(e, "*.*"); };
    actions()["TABWE"] = [](const Value& e) { choose_file(e, "*.*"); };
    actions()["INDEKS"] = [](const Value& e) { choose_index(e, "TABWE"); };
    actions()["RELACJA"] = [](const Value& e) { choose_code(e, kRelations); };
}

void draw_algorithm_form() {
    call_if_registered("RAMA0", Value("ALGORYTMY"), Value());
    term::write_at(11, 6, "Id.");
    term::write_at(11, 12, "Ścieżka i nazwa");
    term::write_at(11, 29, "Indeks");
    term::write_at(11, 44, "Relacja");
    term::write_at(11, 56, "Szukaj");
    term::write_at(12, 68, "Wyrażenie");
    term::write_at(13, 1, std::string(78, '\xC4'));
}

void change_identifier() {
    // Works only on a current DT row that has an identifier.
    if (!area("DT") || text_of("DT", "IDTABWE").empty()) return;
    const std::string starter = current_starter(), old = text_of("DT", "IDTABWE");
    // Shared so the dialog and its post block read the same buffer; five spaces match the
    // identifier width used by input_key.
    auto held = std::make_shared<Value>(Value(std::string(5, ' ')));
    startup::FieldLayout layout;
    layout.picture = "@!";
    layout.prompt = "Nowy identyfikator    : ";
    layout.post_block = block_of([held, starter](Args) {
        const std::string id = trimmed(*held);
        if (id.empty()) return Value(refuse("Identyfikator tabeli wejściowej musi być wypełniony."));
        return Value(!taken("DT", 2, input_key(starter, id), 1) ||
                     refuse("Tabela wejściowa o tym identyfikatorze już istnieje."));
    });
    Value fields = Value::make_array();
    fields.push(startup::alert_get(held, layout));
    // A cancelled dialog or an empty entry changes nothing. After a successful change the lines
    // are shown again from the first one.
    if (startup::alert_form("Aktualny identyfikator: " + old + ";", fields) != 1 || trimmed(*held).empty()) return;
    if (change_input_identifier(starter, old, trimmed(*held))) lines_from_first(area("DT"));
}

void run_algorithm() {
    const std::string starter = current_starter();
    if (starter.empty()) return;
    // Runs the generator for the header's starter; the second argument says whether a main table
    // is named.
    VEKGEN(starter, !text_of("DS", "IDTABMAIN").empty(), true);
}

}  // namespace

bool ALGDEFDSDT() {
    // DS and DT are opened only when one of them is missing; if an open fails, both are closed and
    // the editor does not start.
    const bool were_open = area("DS") && area("DT");
    if (!were_open) {
        for (const char* name : {"DS", "DT"})
            if (!area(name) && !tables::VEKOPEN(name, "A")) {
                tables::VEKCLOSE("DS");
                tables::VEKCLOSE("DT");
                return false;
            }
    }
    const int ds = area("DS"), dt = area("DT");
    auto& v = vars();
    // Print and browse are declared private for this editor, with a block that calls BRAK when
    // that function is registered.
    const Value not_built = block_of([](Args) {
        call_if_registered("BRAK", {});
        return Value();
    });
    v.declare_private("CZYM_DRUK", not_built);
    v.declare_private("CZYM_PRZEG", not_built);
    // F9 is offered only while DT is the selected area.
    const Value in_lines = block_of([dt](Args) { return Value(dbf::select() == dt); });
    add_keys({{kF5, "Wykonanie algorytmu", kWriteLevel, {}, &run_algorithm},
              {kF9, "Zmiana identyfikatora tabeli wejściowej", kWriteLevel, in_lines, &change_identifier}});
    algorithm_actions();

    DefinitionForm form;
    form.header_area = ds;
    form.lines_area = dt;
    form.header_bottom = 8;
    form.lines_top = 14;
    // The lines shown are limited to the header starter's padded key; at the end of DS a fixed
    // one-character key is used instead.
    form.lines_scope = block_of([ds](Args) {
        dbf::AreaScope in(ds);
        return Value(dbf::eof() ? std::string("\x01") : starter_key(trimmed(dbf::get("STARTER"))));
    });
    form.help_prefix = "EWKS_";
    form.buffer = &algorithm_buffer;
    form.draw = &draw_algorithm_form;
    // A new input table belongs to the algorithm on the header.
    form.preset = [](bool header, const Value& buffer) {
        if (!header) set_element(element_named(buffer, "STARTER"), current_starter());
    };
    form.remove = [](bool header) {
        // Starter and input are read before any question is asked. Deleting a line removes the
        // input table with its records and field algorithms. Deleting the header warns about the
        // child rows and goes ahead only on the second button.
        const std::string starter = current_starter(), input = text_of("DT", "IDTABWE");
        if (!header) return delete_current(&ask_plain_delete, [&] { return delete_input_table(starter, input); });
        return delete_current(
            [] {
                return alert("Uwaga ! Kasowanie pociągnie za sobą skasowanie wszystkich;"
                             "rekordów z tabel podrzędnych. To znaczy z:"
                             "-definicji tabel wejściowych;-definicji rekordów;-definicji algorytmów pól",
                             {"Rezygnacja", "Kasowanie"}) == 2;
            },
            [&] { return delete_algorithm(starter); });
    };
    run_definition_form(form);
    const int exit = screen::GETEXIT();
    // The tables are closed only for exit codes 0 and 1; any other exit leaves them open.
    if (exit == 0 || exit == 1) {
        tables::VEKCLOSE("DS");
        tables::VEKCLOSE("DT");
    }
    return true;
}

void USTEWDALG() {
    // Clears the group, then adds the algorithm editor and the record editor under codes -2 and
    // -3.
    screen::EWGRCLEAR();
    screen::EWGRADD(Value(-2), block_of([](Args) { return Value(ALGDEFDSDT()); }), Value("Algorytmy"));
    screen::EWGRADD(Value(-3), block_of([](Args) { return Value(ALGDEFDRDA()); }),
                    Value("Algorytmy-rekordy dla tabeli"));
}

void register_algorithm_editor_functions() {
    // The definition functions are registered here too, so VALTAB is registered together with the
    // editors.
    register_algorithm_definition_functions();
    register_function("USTEWDALG", &USTEWDALG);
    register_function("ALGDEFDSDT", &ALGDEFDSDT);
    register_function("ALGDEFDRDA", &ALGDEFDRDA);
}

}  // namespace vk::documents
