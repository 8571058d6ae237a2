/*
 * Runs the register of asset documents kept in DOKRUCH, either for the current KST card or for all
 * documents, optionally limited to one class. STEWIDOK sets g_state, positions DOKRUCH, builds the
 * register options and hot keys, runs the register, then restores the order, container 6 and the
 * caller's area. The register engine reaches this code through the "DOK" handlers, which call
 * NAGDOK, DS_DOK, SZUKDOK, STR_DOK and the form functions. A new document whose save is refused is
 * kept in a single static buffer so that the next new form can take it back. The search ranges
 * also stay in static storage, so each search starts from the values typed in the previous one.
 */
#include "documents/document_register.h"

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/card_header.h"
#include "assets/card_picker.h"
#include "assets/card_register.h"
#include "assets/module_params.h"
#include "assets/numbering.h"
#include "assets/numbering_tables.h"
#include "documents/document_writer.h"
#include "documents/internal/document_register_parts.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/picture.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "screen/drop_downs.h"
#include "screen/get_field.h"
#include "screen/register_engine.h"
#include "screen/register_group.h"
#include "screen/search_dialog.h"
#include "screen/stores.h"
#include "startup/alert_by_name.h"
#include "startup/starter.h"
#include "startup/work_areas.h"

namespace vk::documents {

// State shared by every handler. per_asset chooses between one card's documents and all documents,
// klass limits the documents to one class, and resumed is set when a new form takes back the
// unsaved buffer.
ModuleState g_state;

namespace {

using assets::BufferForm;
using assets::field_value;
using assets::put_field_value;
using assets::module_flag;
using assets::module_text;
using assets::number_key;
using assets::table_area;

using assets::kDocumentsByAsset;

// These are DOKRUCH order numbers. They are used next to the by-asset and by-type orders that come
// from assets.
constexpr int kDocumentsByDate = 1, kDocumentsByClass = 4;

using dbf::text_field;
using text::blank;

// A blank KLASA on the current DOKRUCH record is read as "PR", so has_own_screen and the class
// screens always receive a code.
std::string document_class() {
    dbf::AreaScope a(table_area("DOKRUCH"));
    const std::string k = text_field("KLASA");
    return blank(k) ? "PR" : k;
}

// The buffer of the last new document whose save gave up, until the next new form takes it.
std::optional<Value>& unsaved_document() {
    static std::optional<Value> buffer;
    return buffer;
}

// ---- Header lines

void approval_line() { term::write_at(23, 2, TEXT_ZATW()); }

// At end of file a single space is passed, so the state part of the frame line is drawn empty.
void state_line() {
    dbf::AreaScope a(table_area("KST"));
    frame_state_line(dbf::eof() ? " " : text_field("STAN"));
}

// Positions the documents on the current card's first document.
void documents_of_card() {
    std::string nrinw;
    {
        dbf::AreaScope kst(table_area("KST"));
        nrinw = text_field("NRINW");
    }
    dbf::AreaScope dok(table_area("DOKRUCH"));
    dbf::set_order(kDocumentsByAsset);
    // number_key builds the same key from NRINW that the per-card scope block builds, so the seek
    // and the scope agree on which documents belong to a card.
    dbf::seek(Value(number_key(nrinw)), true);
}

// ---- The search of all documents

// The search's values, kept for the next search while the program runs.
struct SearchRanges {
    // Each value sits behind a shared_ptr, so the gets edit the kept value in place. The blank
    // widths of 4, 10 and 11 match the placeholders in the pictures "!!-XX", "XXXXXXXXXX" and
    // "!!!!!!!!!!9".
    std::shared_ptr<Value> date_from = std::make_shared<Value>(Value(Date())), date_to = std::make_shared<Value>(Value(Date()));
    std::shared_ptr<Value> type_from = text_value(4), type_to = text_value(4);
    std::shared_ptr<Value> number_from = text_value(10), number_to = text_value(10);
    std::shared_ptr<Value> nrinw_from = text_value(11), nrinw_to = text_value(11);

    static std::shared_ptr<Value> text_value(size_t width) {
        return std::make_shared<Value>(Value(std::string(width, ' ')));
    }
};
SearchRanges& search_ranges() {
    static SearchRanges r;
    return r;
}

// Binds a get to the shared value through alert_get, with an optional post block. It then attaches
// key_action to that get through BufferForm and returns the get so the dialog can hold it.
Value search_field(const std::shared_ptr<Value>& value, int row, int col, const char* prompt, const char* picture,
                   std::function<void(const Value&)> key_action, Value post = {}) {
    const Value get = startup::alert_get(value, {.row = row, .col = col, .picture = picture, .prompt = prompt,
                                                 .post_block = std::move(post)});
    BufferForm::key_action(screen::get_of(get), std::move(key_action));
    return get;
}

// {expression, order, range start, weight}
Value search_description(const char* expression, int order, bool range_start, double weight) {
    return Value::make_array({Value(expression), Value(order), Value(range_start), Value(weight)});
}

// Fields and descriptions are parallel arrays of eight entries, four from/to pairs. The i-th
// description gives the expression, the index order and the range end that the i-th field feeds.
void search_all_documents() {
    SearchRanges& r = search_ranges();
    // These are the key actions. today fills today's date, types opens pick_type, and cards opens
    // the ZKSTNRINW picker. put fills a fixed padded number, so "1" and "9999999999" give the
    // widest number range.
    const auto today = [](const Value& f) { put_field_value(f, Value(Date::today())); };
    const auto types = [](const Value& f) { pick_type(f); };
    const auto cards = [](const Value& f) { assets::ZKSTNRINW(f, Value(" ")); };
    auto put = [](const char* text) {
        return [text](const Value& f) { put_field_value(f, Value(assets::pad_nrdok(text))); };
    };
    // These post blocks rewrite the typed text in place, padding the document number or aligning
    // the inventory number. They always return true, so the field is never refused.
    const Value padded_number = block_of([](Args a) {
        put_field_value(arg(a, 0), Value(assets::pad_nrdok(field_value(arg(a, 0)).text_or())));
        return Value(true);
    });
    const Value padded_nrinw = block_of([](Args a) {
        put_field_value(arg(a, 0), Value(assets::aligned_nrinw(field_value(arg(a, 0)).text_or())));
        return Value(true);
    });
    screen::SearchDialog d;
    d.fields = Value::make_array(
        {search_field(r.date_from, 0, 0, "Data dokumentu od: ", "@KD", today),
         search_field(r.date_to, 0, 34, "do:  ", "@KD", today),
         search_field(r.type_from, 1, 0, "Typ dokumentu od: ", "@KR !!-XX", types),
         search_field(r.type_to, 1, 34, "do:       ", "@KR !!-XX", types),
         search_field(r.number_from, 2, 0, "Nr dokumentu od: ", "@K XXXXXXXXXX", put("1"), padded_number),
         search_field(r.number_to, 2, 34, "do:  ", "@K XXXXXXXXXX", put("9999999999"), padded_number),
         search_field(r.nrinw_from, 3, 0, "Nr inwentarzowy od: ", "@K !!!!!!!!!!9", cards, padded_nrinw),
         search_field(r.nrinw_to, 3, 34, "do: ", "@K !!!!!!!!!!9", cards, padded_nrinw)});
    d.descriptions = Value::make_array(
        {search_description("DTOS(DATADOK)", kDocumentsByDate, true, 0.5),
         search_description("DTOS(DATADOK)", kDocumentsByDate, false, 0.5),
         search_description("TYPDOK", assets::kDocumentsByType, true, 1),
         search_description("TYPDOK", assets::kDocumentsByType, false, 1),
         search_description("NRDOK", 0, true, 0), search_description("NRDOK", 0, false, 0),
         search_description("NRINW", kDocumentsByAsset, true, 1),
         search_description("NRINW", kDocumentsByAsset, false, 1)});
    // Only one order is offered, the document date. Its value 1 equals kDocumentsByDate, and
    // order_keys holds the matching expression.
    screen::DropDown orders;
    orders.labels = {"Data dok."};
    orders.values = {Value(1)};
    orders.default_index = Value(1);
    d.orders = orders.to_value();
    d.order_keys = Value::make_array({Value("DTOS(DATADOK)")});
    auto column = [](const char* heading, const char* expression, const char* picture) {
        return Value::make_array({Value(heading), Value(expression), Value(picture)});
    };
    d.columns = Value::make_array({column("DATA DOK", "DTOS(DATADOK)", "@R 9999.99.99"),
                                   column("TYP DOK  ", "TYPDOK", "@R !!-XX"), column("NR DOK", "NRDOK", ""),
                                   column("NR INW", "NRINW", "")});
    d.area = table_area("DOKRUCH");
    // The class is one of the register's own codes, never typed text.
    if (g_state.klass.size() == 2 && std::isupper(static_cast<unsigned char>(g_state.klass[0])) &&
        std::isupper(static_cast<unsigned char>(g_state.klass[1])))
        d.extra_for = Value("KLASA == \"" + g_state.klass + "\"");
    screen::SZUKAJ_OG(d, 1);
}

}  // namespace

// ---- Interfaces

std::string TEXT_ZATW() {
    // A document counts as approved only when a record is current and its RRRRMM field is not
    // blank. At end of file it reads as not approved.
    dbf::AreaScope dok(table_area("DOKRUCH"));
    return approval_text(!dbf::eof() && !blank(text_field("RRRRMM")));
}

std::string approval_text(bool approved) {
    // With approved true the text is 9 + 12 = 21 characters, padded with 4 fill bytes. With false
    // it is 24 characters, padded with 1. Both reach 25.
    std::string t = std::string("Dokument ") + (approved ? "" : "nie") + "zatwierdzony";
    t.resize(25, '\xcd');
    return t;
}

void frame_state_line(const std::string& state) {
    term::write_at(23, 30, assets::TEXTSTAN(state, '\xcd'));
    term::write_at(23, 55, assets::TEXTRM());
}

// The arguments change g_state only when given: a logical per_asset and a non-nil class. Called
// with no arguments, as from the header handler and F_DOKDNUP, it redraws using the current state.
// The card header is drawn only in per-card mode.
void NAGDOK(const Value& per_asset, const Value& klass) {
    if (per_asset.is_logical()) g_state.per_asset = per_asset.logical();
    if (!klass.is_nil()) g_state.klass = klass.text_or();
    startup::RAMA0(Value("EWIDENCJA DOKUMENTÓW"), Value());
    term::clear_region(3, 0, 23, 79);
    assets::EKR_NAGL();
    if (g_state.per_asset) assets::PISZ_NAGL();
    term::box(7, 0, 23, 79, "\xc9\xcd\xbb\xba\xbc\xcd\xc8\xba", term::standard());
    term::write_at(8, 1, "  Data dok. ");
    for (int row = 8; row <= 22; ++row) term::write_at(row, 13, "\xb3");
    term::write_at(7, 13, "\xcb");
    term::write_at(23, 13, "\xca");
    approval_line();
    state_line();
}

// A row above 0 writes the date in the list column, highlighted when full. In all-documents mode a
// full redraw first seeks KST to the document's card through the by-number order, then puts KST's
// previous order back. When DOKRUCH is at end of file, the detail area is cleared before any class
// screen is drawn.
void DS_DOK(int row, const std::string&, bool full) {
    const int dok = table_area("DOKRUCH");
    if (row > 0) {
        dbf::AreaScope a(dok);
        term::write_at(row, 2, dbf::eof() ? std::string(10, ' ') : text::transform(dbf::get("DATADOK"), ""),
                       full ? term::enhanced() : term::standard());
    }
    if (!full) return;
    if (!g_state.per_asset) {
        std::string nrinw;
        {
            dbf::AreaScope a(dok);
            nrinw = text_field("NRINW");
        }
        dbf::AreaScope kst(table_area("KST"));
        const int order = dbf::order();
        dbf::set_order(assets::kCardsByNumber);
        dbf::seek(Value(nrinw));
        dbf::set_order(order);
    }
    approval_line();
    state_line();
    {
        dbf::AreaScope a(dok);
        if (dbf::eof()) {
            term::clear_region(8, 14, 22, 78);
            return;
        }
    }
    // The class labels go under the card header and the class values over it, and only for classes
    // that have their own screen.
    const std::string k = document_class();
    const bool own_screen = has_own_screen(k);
    if (own_screen) label_screen(k);
    assets::PISZ_NAGL();
    if (own_screen) value_screen(k);
}

void STR_DOK(const std::string&) {
    // Zeroes entries of the AM_K bar array. Entries 4 to 6 are zeroed when the kStBo flag is off
    // or when characters 4 and 5 of the module text are "BZ", as in "XXXXBZ". Entry 7 is always
    // zeroed.
    const Value bar = vars().get("AM_K");
    const std::string rm = module_text(assets::kStRm);
    if (bar.is_array() && bar.size() >= 7) {
        if (!module_flag(assets::kStBo) || (rm.size() >= 6 && rm.substr(4, 2) == "BZ"))
            for (size_t n : {4, 5, 6}) bar.at(n) = Value(0);
        bar.at(7) = Value(0);
    }
    screen::LEND();
}

void SZUKDOK() {
    // In per-card mode, the card search registered as SZUKST runs if it exists, and the documents
    // are then moved to the first document of the card it found.
    if (g_state.per_asset) {
        call_if_registered("SZUKST");
        documents_of_card();
        return;
    }
    search_all_documents();
}

void F_DOKDNUP(int key) {
    // The order of steps matters: documents_of_card reads NRINW from KST, so the card has to be
    // stepped first. The header is then redrawn for the new card.
    assets::step_card(key);
    documents_of_card();
    NAGDOK();
    vars().set("IL_REK", Value(0));
    screen::LEND();
}

void STEWIDOK(const Value& klass) {
    // The caller's areas are saved here and restored by RAREA as the last step.
    const startup::AreaState caller = startup::SAREA();
    // The bar follows the approval and the period as other stations left them.
    assets::notice_other_stations();
    const Value saved_register = assets::CONTAINER(6);
    assets::CONTAINER(6, Value("DOK"));
    // A department restriction of the card register gives way to the documents' own movement.
    assets::lift_department_restriction();
    // A nil klass selects the per-card register. Any other value selects all documents, limited to
    // that class when it is not empty.
    g_state.per_asset = klass.is_nil();
    g_state.klass = klass.is_nil() ? std::string() : klass.text_or();
    // A buffer refused in an earlier run of the register is not offered in this one.
    unsaved_document().reset();

    const int dok = table_area("DOKRUCH");
    dbf::select(dok);
    // This function changes DOKRUCH's order, so the order in use on entry is put back after the
    // run.
    const int saved_order = dbf::order();
    screen::RegisterOptions reg;
    // The list window spans columns 1 to 12, just left of the separator that NAGDOK draws at
    // column 13.
    reg.top = 9;
    reg.left = 1;
    reg.bottom = 22;
    reg.right = 12;
    reg.area = Value(dok);
    reg.filter = Value(".t.");
    reg.name = "DOK";
    reg.lines = Value(1);
    if (g_state.per_asset) {
        documents_of_card();
        // The block reads KST each time it is called, so it gives the key of whichever card is
        // current after F_DOKDNUP has stepped.
        reg.scope = block_of([](Args) {
            dbf::AreaScope kst(table_area("KST"));
            return Value(number_key(text_field("NRINW")));
        });
        struct Move {
            int key;
            const char* label;
            int code;
        };
        static const Move kMoves[] = {{term::key::CtrlDown, "Następny środek trwały (N)", 'N'},
                                      {term::key::CtrlUp, "Poprzedni środek trwały (P)", 'P'},
                                      {30, "Skok o 15 środków do przodu", 30},
                                      {31, "Skok o 15 środków do tyłu", 31},
                                      {23, "Ostatni środek trwały", 23},
                                      {29, "Pierwszy środek trwały", 29}};
        // The code is copied into each block by value, so every hot key calls F_DOKDNUP with its
        // own code.
        for (const Move& m : kMoves) {
            const int code = m.code;
            screen::HKEYADD(Value(m.key), block_of([code](Args) {
                                F_DOKDNUP(code);
                                return Value();
                            }),
                            Value(m.label));
        }
        // Takes a text argument and passes its first character as the move code, or 0 when the
        // text is empty.
        vars().declare_private("PGDNUP", block_of([](Args a) {
                                   const std::string letter = arg(a, 0).text_or();
                                   F_DOKDNUP(letter.empty() ? 0 : letter[0]);
                                   return Value();
                               }));
        reg.help_ids = Value::make_array({Value("DOK_SZUKAJ"), Value("DOK_NASTEPN"), Value("DOK_POPRZED"),
                                          Value("DOK_DOPISZ"), Value("DOK_AKTUALI"), Value("DOK_KASUJ"), Value(),
                                          Value("DOK_WYDRUK"), Value("DOK_F-SPEC"), Value("DOK_ZAKONCZ")});
    } else {
        // Without a class the list starts at the bottom of the date order. With a class it seeks
        // the first record of that class in the class order.
        if (g_state.klass.empty()) {
            dbf::set_order(kDocumentsByDate);
            dbf::go_bottom();
        } else {
            dbf::set_order(kDocumentsByClass);
            dbf::seek(Value(g_state.klass), true);
            reg.scope = Value(g_state.klass);
            const std::string k = g_state.klass;
            reg.scope = block_of([k](Args) { return Value(k); });
        }
        reg.help_ids = Value::make_array({Value("DOKUM_SZUKAJ"), Value("DOKUM_NASTEPN"), Value("DOKUM_POPRZED"),
                                          Value("DOKUM_DOPISZ"), Value("DOKUM_AKTUALI"), Value("DOKUM_KASUJ"), Value(),
                                          Value("DOKUM_WYDRUK"), Value("DOKUM_F-SPEC"), Value("DOKUM_ZAKONCZ")});
    }
    const Value argument = klass;
    // Hot key -8 prints the listing through DOKWYDR with the original klass argument. The key is
    // removed right after the run.
    screen::HKEYADD(Value(-8), block_of([argument](Args) { return call_if_registered("DOKWYDR", argument); }),
                    Value("Zestawienie dokumentów "));
    vars().declare_private("ZBS", Value("DOK"));
    // The special-functions item of the bar: the workspace's action menu.
    vars().declare_private("FUNSPECX", block_of([](Args) { return Value(screen::EWGRMACTIONS()); }));
    vars().declare_private("GO_TOP", Value(false));
    screen::run_register(reg);
    screen::HKEYDEL(Value(-8));
    // Selecting DOKRUCH again before set_order makes the restored order apply to DOKRUCH,
    // whichever area the run left selected.
    dbf::select(dok);
    dbf::set_order(saved_order);
    assets::CONTAINER(6, saved_register);
    {
        // The card register shown next starts on this card.
        dbf::AreaScope kst(table_area("KST"));
        if (!dbf::eof()) screen::trace_set(screen::kTraceCardNumber, dbf::get("NRINW"));
    }
    startup::RAREA(caller);
}

void register_document_register_functions() {
    // The handlers are registered under "DOK", the same name that STEWIDOK gives the register
    // options.
    screen::RegisterHandlers h;
    h.display = [](int row, const std::string& mode, bool lit, Value&) { DS_DOK(row, mode, lit); };
    h.search = [](int, Value&) { SZUKDOK(); };
    h.header = [](Value&) { NAGDOK(); };
    h.start = [](const std::string& mode, Value&) { STR_DOK(mode); };
    h.write = [](const std::string& mode, Value& buffer) { RP_DOK(mode, buffer); };
    // A new document whose save gave up comes back in the next new form, as typed, to be saved again, at
    // once: the Esc that closed the refusal's box does not end the adding.
    h.add = [](Value& buffer) {
        const bool added = add_document(buffer);
        if (!added) {
            unsaved_document() = buffer;
            term::set_last_key(0);
        }
        return added;
    };
    h.prepare = [](const Value& mode, Value& buffer) {
        // The mode defaults to "A". Only a "D" form takes back the unsaved buffer, and the buffer
        // is cleared in every case, so it is offered at most once. For example, after a refused
        // add the next "D" form gets the buffer with resumed true, while an "A" form uses US_DOK
        // and the buffer is dropped.
        const std::string m = mode.text_or("A");
        g_state.resumed = m == "D" && unsaved_document().has_value();
        buffer = g_state.resumed ? *unsaved_document() : US_DOK(m);
        unsaved_document().reset();
    };
    h.form = [](int, const std::string& mode, Value& buffer) { GT_DOK(mode, buffer); };
    // A new document refused, or not confirmed, comes back in the next form as typed (an update's form comes
    // back by itself).
    h.accept = [](const std::string& mode, Value& buffer) {
        // An accepted form returns true. In mode "D" a rejected buffer is kept for the next new
        // form, and the last key is cleared as in the add handler.
        if (SP_DOK(mode, buffer)) return true;
        if (mode == "D") {
            unsaved_document() = buffer;
            term::set_last_key(0);
        }
        return false;
    };
    h.remove = [](int, Value&) { return KAS_DOK(); };
    screen::register_handlers("DOK", h);

    registry().add("STEWIDOK", [](Args a) {
        STEWIDOK(a.empty() ? Value() : a[0]);
        return Value(true);
    });
    registry().add("NAGDOK", [](Args a) {
        NAGDOK(arg(a, 0), arg(a, 1));
        return Value();
    });
    register_function("TEXT_ZATW", &TEXT_ZATW);
    registry().add("F_DOKDNUP", [](Args a) {
        const Value k = arg(a, 0);
        // Accepts either text, where its first character is the code and empty text gives 0, or a
        // number, where a non-number gives 0.
        F_DOKDNUP(k.is_text() ? (k.text().empty() ? 0 : k.text()[0]) : static_cast<int>(k.num_or(0)));
        return Value();
    });
    registry().add("USD_ST", [](Args a) {
        if (!a.empty()) USD_ST(a[0]);
        return Value();
    });
    // Each class with its own screen gets two functions named after it, so for example a class XY
    // gives STDokEkrXY and STDokDsXY. Each one draws that class's labels or values.
    for (const char* k : kClassesWithScreens) {
        const std::string klass = k;
        registry().add(std::string("STDokEkr") + k, [klass](Args) {
            label_screen(klass);
            return Value();
        });
        registry().add(std::string("STDokDs") + k, [klass](Args) {
            value_screen(klass);
            return Value();
        });
    }
}

}  // namespace vk::documents
