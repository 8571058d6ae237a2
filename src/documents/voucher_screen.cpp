// The voucher screen: vouchers (STDOW) above, the decree lines of the current one (STDEKR) below, on the
// record form; the header typed in place, a line in a dialog; the balance check and the export on hot keys;
// the register tab of the menu and the voucher lookup of a field.
#include <memory>
#include <string>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/dialog_form.h"
#include "documents/internal/form_codes.h"
#include "documents/voucher_export.h"
#include "documents/vouchers.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/choice.h"
#include "screen/frames.h"
#include "screen/get_field.h"
#include "screen/record_form.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "tables/opener.h"

namespace vk::documents {

namespace {

using assets::BufferForm;
using assets::DialogForm;
using assets::held_value;
using assets::refuse;
using screen::GetRef;

// Border strings for term::box. draw_screen takes the double one for the part that is active and
// the single one for the other.
constexpr const char* kSingle = "\xda\xc4\xbf\xb3\xd9\xc4\xc0\xb3";
constexpr const char* kDouble = "\xc9\xcd\xbb\xba\xbc\xcd\xc8\xba";
// The header part's top row and the lines part's top and bottom rows, handed to NFORM.
constexpr int kHeaderTop = 4, kLinesTop = 13, kLinesBottom = 22;

// Builds a ten-slot form element. Prompt, picture, row, column and field name go in slots 3 to 7;
// the remaining slots start empty.
Value voucher_element(const char* field, int row, int col, const char* prompt = "", const char* picture = "") {
    return Value::make_array({Value(), Value(), Value(), Value(prompt), Value(picture), Value(row),
                              Value(col), Value(field), Value(), Value()});
}

// UZ_EXPORT and DATA_EXP are laid out here for display, but header_get offers no entry for them.
Value header_elements() {
    return Value::make_array({voucher_element("NRDOW", 4, 1, "Nr dowodu: ", "@!"),
                              voucher_element("DZIENNIK", 4, 31, "Dziennik: ", "@!"),
                              voucher_element("DATA_K", 5, 1, "Data wystawienia: ", "@D"),
                              voucher_element("DATA_DOW", 5, 41, "Data do zaksięgowania: ", "@D"),
                              voucher_element("UZ_EXPORT", 6, 1, "Eksportował: ", "@!"),
                              voucher_element("DATA_EXP", 6, 41, "Data eksportu: ", "@D")});
}

// Thirteen digits, the same width PADRKONTO fills an account to.
const std::string kAccountPicture(13, '9');

Value line_elements() {
    const char* account = kAccountPicture.c_str();
    // The last six elements sit at row 0, column 0 with no prompt or picture; they are listed so
    // that slot can find those fields in a line buffer by name.
    return Value::make_array({voucher_element("NR_POZ", 0, 3, "", "999999"), voucher_element("KOL_POZ", 0, 11, "", "99"),
                              voucher_element("KONTO", 0, 19, "", account), voucher_element("KONTOMA", 0, 34, "", account),
                              voucher_element("KONTO4", 0, 48, "", account),
                              voucher_element("WARTOSC", 0, 62, "", "9,999,999,999.99"), voucher_element("TRESC", 1, 3),
                              voucher_element("RRRRMM", 1, 54), voucher_element("NRDOW", 0, 0), voucher_element("STR", 0, 0),
                              voucher_element("FAKTURA", 0, 0), voucher_element("NR_UZYTK", 0, 0), voucher_element("DATA_OP", 0, 0),
                              voucher_element("RODZ_POZ", 0, 0)});
}

// The element of a field in a buffer.
Value& slot(const Value& buffer, const char* field) {
    // Names are compared upper-cased and trimmed, so `field` must be passed in upper case. The
    // returned reference points into the buffer, so assigning to it changes the buffer.
    for (const Value& e : *buffer.array())
        if (e.is_array() && e.size() >= kField && text::upper(text::alltrim(e.at(kField).text_or())) == field)
            return e.at(kValue);
    // For an unknown field this returns a shared dummy that is cleared on every miss. A write to
    // it is lost, and the reference is only good until the next miss.
    static Value none;
    none = Value();
    return none;
}

bool on_header() {
    // The form's active part is the one whose table is selected.
    return dbf::select() == dbf::area_of("STDOW");
}

// The current voucher's field.
Value voucher_field(const char* name) {
    dbf::AreaScope in(dbf::area_of("STDOW"));
    // Past the last voucher this gives an empty value, which OKDEKR reads as "no number".
    return dbf::eof() ? Value() : dbf::get(name);
}

void box(bool double_line, int top, int bottom) {
    term::box(top, 0, bottom, 79, double_line ? kDouble : kSingle, term::standard());
}

// The frame, the two boxes (the active part's double) and the line columns' titles.
void draw_screen(bool header_active) {
    screen::RAMA(Value("DOWODY KSIĘGOWE"));
    box(header_active, 3, 7);
    box(!header_active, 8, 23);
    term::write_at(9, 3, "Nr poz.");
    term::write_at(9, 11, "Nr kol.");
    term::write_at(9, 19, "Konto WN");
    term::write_at(9, 34, "Konto MA");
    term::write_at(9, 48, "Konto4");
    term::write_at(10, 3, "Treść");
    // Right-aligns the seven-letter title in the sixteen columns of the value picture (9 spaces
    // plus 7 letters).
    term::write_at(10, 62, std::string(16 - 7, ' ') + "Wartość");
    term::write_at(11, 53, "Automat");
    // Row 12 divides the lines' titles from the lines. It is drawn in the style of the lines' box,
    // from the second character of that border string, with end characters that meet the box
    // sides.
    const char* rule = header_active ? kSingle : kDouble;
    term::write_at(12, 0,
                   std::string(1, header_active ? '\xc3' : '\xcc') + std::string(78, rule[1]) +
                       std::string(1, header_active ? '\xb4' : '\xb9'));
}

}  // namespace

bool OKDEKR() {
    // The check uses the current record of the voucher table, so it fails both for an unnumbered
    // voucher and when no voucher is current.
    if (!text::alltrim(voucher_field("NRDOW").text_or()).empty()) return true;
    startup::alert("Przed przystąpieniem do obsługi dekretów;należy wprowadzić dane dowodu księgowego.");
    return false;
}

namespace {

// Whether another voucher than record `own` has the number.
bool voucher_number_taken(const std::string& nrdow, uint32_t own) {
    assets::InArea in(dbf::area_of("STDOW"));
    // The key is padded and upper-cased as the table stores it, and only exact matches are
    // visited. A new voucher passes 0 as `own`, so any match counts as taken.
    dbf::set_order(1);
    std::string key = text::upper(text::rtrim(nrdow));
    key.resize(10, ' ');
    for (dbf::seek(Value(key)); !dbf::eof() && dbf::get("NRDOW").text_or() == key; dbf::skip())
        if (dbf::recno() != own) return true;
    return false;
}

// The header typed in place: number, journal and the two dates; the exporter and the export date shown only.
void header_get(int mode, const Value& buffer) {
    // A new voucher starts blank, whatever record the form stood on.
    if (mode == 1) {
        // The blank widths 10, 3 and 2 match the field widths.
        slot(buffer, "NRDOW") = Value(std::string(10, ' '));
        slot(buffer, "DZIENNIK") = Value(std::string(3, ' '));
        slot(buffer, "UZ_EXPORT") = Value(std::string(2, ' '));
        for (const char* f : {"DATA_K", "DATA_DOW", "DATA_EXP"}) slot(buffer, f) = Value(Date());
    }
    // The stored number is kept so that a change can be detected after the form is read.
    const std::string before = slot(buffer, "NRDOW").text_or();
    const uint32_t own = mode == 1 ? 0 : dbf::recno();
    // The form edits copies, so Esc leaves the buffer untouched. The entries address the array
    // from 1, which is how values.at(1) to at(4) are read back below.
    Value values = Value::make_array(
        {slot(buffer, "NRDOW"), slot(buffer, "DZIENNIK"), slot(buffer, "DATA_K"), slot(buffer, "DATA_DOW")});
    BufferForm form(values, "ST_DOWOD");
    form.entry(
        4, 1, 1, "@!",
        [own](const GetRef& g) {
            const std::string nr(text::alltrim(assets::field_value(g->self()).text_or()));
            if (nr.empty()) return refuse("Numer dowodu musi być wypełniony.");
            if (voucher_number_taken(nr, own)) return refuse("Dowód o takim numerze już istnieje.");
            return true;
        },
        {}, "Nr dowodu: ");
    form.entry(4, 31, 2, "@!", {}, {}, "Dziennik: ");
    today_key(form.entry(5, 1, 3, "@D", &BufferForm::filled, {}, "Data wystawienia: "));
    today_key(form.entry(5, 41, 4, "@D", &BufferForm::filled, {}, "Data do zaksięgowania: "));
    if (form.read() == term::key::Esc) return;
    // The typed number is stored upper-cased. Typing "ab1" over a stored "AB1" is therefore no
    // change, and no renumbering happens.
    const std::string after = text::upper(text::rtrim(values.at(1).text_or()));
    // An edited number is written to the header and all its lines at once, before the form writes
    // the buffer. If that fails, Esc as the last key makes the form drop the edit.
    if (mode == 2 && after != text::rtrim(before) && !renumber_voucher(own, before, after)) {
        term::set_last_key(term::key::Esc);
        return;
    }
    slot(buffer, "NRDOW") = Value(after);
    slot(buffer, "DZIENNIK") = values.at(2);
    slot(buffer, "DATA_K") = values.at(3);
    slot(buffer, "DATA_DOW") = values.at(4);
}

// A line in the dialog; Esc or "Przerwij" leave it with Esc as the last key.
void line_get(int mode, const Value& buffer) {
    // The voucher number and date come from the current header, because the lines part is active
    // while a line is typed.
    const std::string nrdow = voucher_field("NRDOW").text_or();
    const Date voucher_date = voucher_field("DATA_DOW").date_or();
    const uint32_t own = mode == 1 ? 0 : dbf::recno();
    // Truncates a stored number to an integer; 3.7 becomes 3.
    auto number = [](const Value& v) { return Value(static_cast<double>(static_cast<long>(v.num_or(0)))); };
    // held_value cells are shared by the dialog entries and the checks below, so a check always
    // reads what has been typed so far.
    auto poz = held_value(number(slot(buffer, "NR_POZ"))), kol = held_value(number(slot(buffer, "KOL_POZ")));
    auto debit = held_value(slot(buffer, "KONTO")), credit = held_value(slot(buffer, "KONTOMA"));
    auto fourth = held_value(slot(buffer, "KONTO4"));
    auto amount = held_value(Value::number(slot(buffer, "WARTOSC").num_or(0), 2));
    auto date = held_value(slot(buffer, "DATA_OP"));
    auto text = held_value(slot(buffer, "TRESC"));
    // A new line is proposed the next free position and the first free sub-position under it, with
    // empty accounts and text, a zero amount and the voucher's date.
    if (mode == 1) {
        *poz = Value(GENNRPOZ(nrdow));
        *kol = Value(GENNRKOL(nrdow, static_cast<int>(poz->num_or(1))));
        *debit = *credit = *fourth = Value(std::string(13, ' '));
        *text = Value(std::string(30, ' '));
        *amount = Value::number(0, 2);
        *date = Value(voucher_date);
    }
    DialogForm form("ST_DOWPOZ");
    for (const auto& [col, caption] :
         {std::pair{0, "Nr"}, {8, "Poz"}, {12, "Konto WN"}, {27, "Konto MA"}, {42, "Konto 4"}})
        form.add(screen::get_of(startup::label_field(caption, 0, col)));
    // On a new line, leaving the position re-proposes the sub-position. For example, position 2
    // with sub-positions 1 and 2 gives 3.
    form.entry(1, 0, "", poz, "999999", {}, [mode, kol, nrdow](const GetRef& g) {
        if (mode == 1)
            *kol = Value(GENNRKOL(nrdow, static_cast<int>(assets::field_value(g->self()).num_or(0))));
        return true;
    });
    // The position and sub-position pair must be unused among the voucher's lines, with the edited
    // record itself excepted.
    form.entry(1, 8, "", kol, "99", {}, [poz, nrdow, own](const GetRef& g) {
        return VALPOZKOL(nrdow, static_cast<int>(poz->num_or(0)),
                         static_cast<int>(assets::field_value(g->self()).num_or(0)), own);
    });
    auto pad = [](const GetRef& g) {
        // Writes the filled form back into the field, so "201" shows as "2010000000000" once the
        // cursor leaves.
        assets::put_field_value(g->self(), Value(PADRKONTO(assets::field_value(g->self()).text_or(), 13)));
    };
    auto accounts = [debit, credit](const GetRef&) { return KONTRK(debit->text_or(), credit->text_or()); };
    form.entry(1, 12, "", debit, kAccountPicture, {}, [pad](const GetRef& g) {
        pad(g);
        return true;
    });
    // The accounts check runs on leaving the credit account; "Korekta" keeps the cursor there.
    form.entry(1, 27, "", credit, kAccountPicture, {}, [pad, accounts](const GetRef& g) {
        pad(g);
        return accounts(g);
    });
    // "Korekta" here takes the cursor back to the credit account: the fourth account cannot mend the want of both.
    form.entry(1, 42, "", fourth, kAccountPicture, {}, [pad, accounts](const GetRef& g) {
        pad(g);
        // The entry is always accepted. A refused check only moves the cursor back up instead of
        // holding it here.
        if (!accounts(g)) g->exit_state = screen::kExitUp;
        return true;
    });
    form.entry(3, 0, "Wartość: ", amount, "9,999,999,999.99");
    const GetRef d = form.entry(4, 0, "Data operacji: ", date, "@D", {}, [voucher_date](const GetRef& g) {
        // The operation date must fall in the month of the voucher's posting date.
        return KONTRD(assets::field_value(g->self()).date_or(), voucher_date);
    });
    BufferForm::key_action(
        d, [voucher_date](const Value& field) { assets::put_field_value(field, Value(voucher_date)); });
    form.entry(5, 0, "Treść: ", text, "@!S25");
    form.buttons(7, 10, 30);
    if (!form.run("")) {
        term::set_last_key(term::key::Esc);
        return;
    }
    slot(buffer, "NRDOW") = Value(nrdow);
    slot(buffer, "NR_POZ") = *poz;
    slot(buffer, "KOL_POZ") = *kol;
    // Accounts are filled again here, so the stored form does not depend on the field checks
    // having run.
    slot(buffer, "KONTO") = Value(PADRKONTO(debit->text_or(), 13));
    slot(buffer, "KONTOMA") = Value(PADRKONTO(credit->text_or(), 13));
    slot(buffer, "KONTO4") = Value(PADRKONTO(fourth->text_or(), 13));
    slot(buffer, "WARTOSC") = *amount;
    slot(buffer, "DATA_OP") = *date;
    slot(buffer, "TRESC") = *text;
}

void install_blocks() {
    using screen::BLCHANGE;
    const Value none;
    // a[0] says whether the header part is active; the form receives that part's element list in
    // a[1].
    BLCHANGE(kOpAssign, block_of([](Args a) {
                 if (a.size() > 1) a[1] = a[0].logical_or(true) ? header_elements() : line_elements();
                 return Value();
             }),
             none, none);
    BLCHANGE(kOpDraw, block_of([](Args a) {
                 draw_screen(a[0].logical_or(true));
                 return Value();
             }),
             none, none);
    // "Różne" is not offered, "Szukaj" only while the vouchers are active.
    BLCHANGE(kOpOpen, block_of([](Args) {
                 call_by_name("DELMENU", Value(7));
                 call_by_name("DELMENU", Value(1));
                 return Value();
             }),
             none, none);
    BLCHANGE(kOpSwitch, block_of([](Args a) {
                 if (!a[0].logical_or(true)) {
                     call_by_name("RESTMENU", Value(1));
                     return Value();
                 }
                 call_by_name("DELMENU", Value(1));
                 // Going down to the lines is refused by setting a[2] false when the voucher has
                 // no number, and the removed menu item is put back.
                 if (!OKDEKR() && a.size() > 2) {
                     call_by_name("RESTMENU", Value(1));
                     a[2] = Value(false);
                 }
                 return Value();
             }),
             none, none);
    // A new line belongs to the voucher, as its first sub-position unless the form proposes another; typed, it
    // carries no close's period (whatever line the form stood on), so a cancelled close leaves it.
    BLCHANGE(kOpGet, block_of([](Args a) {
                 // On the lines part, with mode 1 (a new record) and a buffer array, the line gets
                 // the voucher's number and sub-position 1.
                 if (!a[0].logical_or(true) && a.size() > 3 && a[2].num_or(0) == 1 && a[3].is_array()) {
                     slot(a[3], "KOL_POZ") = Value(1);
                     slot(a[3], "NRDOW") = voucher_field("NRDOW");
                     slot(a[3], "RRRRMM") = Value(std::string(6, ' '));
                 }
                 return Value();
             }),
             block_of([](Args a) {
                 // Both header and lines are typed through this one block; which part is selected
                 // decides the form.
                 if (a.size() < 3 || !a[2].is_array()) return Value();
                 const int mode = static_cast<int>(a[1].num_or(1));
                 if (on_header())
                     header_get(mode, a[2]);
                 else
                     line_get(mode, a[2]);
                 return Value();
             }),
             none);
    // The header's deletion takes the voucher's lines with it, in one unit.
    BLCHANGE(kOpDele, block_of([](Args a) {
                 if (!a[0].logical_or(true)) return Value();
                 const int answer =
                     startup::alert("Usunięcie dowodu pociągnie za sobą usunięcie wszystkich dekretów.",
                                    {"Kasowanie", "Rezygnacja"});
                 // Any answer but "Kasowanie" sets a[2] false, which cancels the deletion.
                 if (answer != 1 && a.size() > 2) a[2] = Value(false);
                 return Value();
             }),
             block_of([](Args a) {
                 // Lines are deleted by the form's own deletion; only the header is routed through
                 // delete_voucher.
                 if (!on_header()) return registry().call("F_FRMDELE", a);
                 std::vector<Value> args(a.begin(), a.end());
                 // Two slots are ensured so that F_FRMDELE has a second argument in which to
                 // report whether it deleted.
                 args.resize(2);
                 bool deleted = false;
                 delete_voucher([&] {
                     registry().call("F_FRMDELE", Args(args));
                     deleted = args[1].logical_or(false);
                     return deleted;
                 });
                 if (a.size() > 1) a[1] = Value(deleted);
                 return Value();
             }),
             none);
    // "Szukaj" on the header: a voucher by its number.
    BLCHANGE(kOpFind, none, none, block_of([](Args) {
                 if (!on_header()) return Value();
                 auto nr = held_value(Value(std::string(10, ' ')));
                 DialogForm form("ST_DOWSZUK");
                 form.entry(0, 0, "Numer dowodu: ", nr, "@!");
                 form.buttons(2, 4, 16);
                 if (!form.run("Wyszukiwanie")) return Value();
                 const uint32_t at = dbf::recno();
                 dbf::set_order(1);
                 // When the number is not found, or the seek ends past the last voucher, the form
                 // returns to the record it stood on.
                 if (!dbf::seek(Value(text::upper(text::rtrim(nr->text_or()))), true) || dbf::eof())
                     dbf::go_to(at);
                 call_by_name("F_FRMALLDISP");
                 return Value();
             }));
}

Value lines_scope() {
    return block_of([](Args) {
        dbf::AreaScope in(dbf::area_of("STDOW"));
        // Gives the number that limits the lines part to the current voucher. Past the last
        // voucher it yields a fixed one-character key instead of a number.
        return dbf::eof() ? Value(std::string(1, '\x01')) : dbf::get("NRDOW");
    });
}

}  // namespace

void EWIDDOW() {
    // Both tables must open before anything is set up; if either fails, the screen does not start.
    if (!tables::KORAOPEN(kVoucherTable, {}, "A") || !tables::KORAOPEN(kLineTable, {}, "A")) return;
    // The private variables declared below belong to this frame.
    Variables::Frame frame;
    vars().declare_private("CZYM_DRUK",
                           block_of([](Args) { return call_if_registered("PRINTDOWODY", Value(false)); }));
    vars().declare_private("CZYM_PRZEG",
                           block_of([](Args) { return call_if_registered("PRINTDOWODY", Value(true)); }));
    // The export stamps the voucher: the header shows the stamp at once.
    screen::HKEYADD(Value(term::key::AltF1), block_of([](Args) {
                        EXPORT();
                        screen::redisplay_header();
                        return Value();
                    }),
                    Value("Eksport danych"), Value(3));
    screen::HKEYADD(Value(term::key::AltF1 - 1), block_of([](Args) {
                        KONTRDOW(voucher_field("NRDOW").text_or());
                        return Value();
                    }),
                    Value("Kontrola dowodu"), Value(5));
    // Measured in order 1 before the form opens, so an empty table is known in advance.
    bool empty = false;
    {
        dbf::AreaScope in(dbf::area_of("STDOW"));
        dbf::set_order(1);
        dbf::go_top();
        empty = dbf::eof();
    }
    install_blocks();
    // The argument vector for NFORM: the header part's placement and table in slots 0 to 10, the
    // lines part's placement, table, order and scope in slots 11 to 17.
    std::vector<Value> a(24);
    a[0] = Value(kHeaderTop), a[1] = Value(1), a[2] = Value(8), a[3] = Value(78);
    a[4] = Value(kVoucherTable), a[5] = Value(1), a[8] = Value(0), a[10] = Value(false);
    a[9] =
        Value::make_array({Value("DOW_SZUKAJ"), Value("DOW_NASTEP"), Value("DOW_POPRZED"),
                           Value("DOW_DOPISZ"), Value("DOW_AKTUAL"), Value("DOW_KASUJ"), Value("DOW_ROZNE"),
                           Value("DOW_WYDRUK"), Value("DOW_KAS_RR"), Value("DOW_ZAKONCZ")});
    // The lines end a column inside the box: the scroll marks stand right of them.
    a[11] = Value(kLinesTop), a[12] = Value(1), a[13] = Value(kLinesBottom), a[14] = Value(77);
    a[15] = Value(kLineTable), a[16] = Value(1), a[17] = lines_scope(), a[19] = Value(2);
    // Without vouchers the form opens on the entry of the first one.
    if (empty) term::stuff_key('D');
    screen::NFORM(a);
    // Both hot keys are removed once the form closes.
    screen::HKEYDEL(Value(term::key::AltF1));
    screen::HKEYDEL(Value(term::key::AltF1 - 1));
}

void USTEWDDEKR() {
    // The register group is cleared first, so this tab is the only one it holds.
    screen::EWGRCLEAR();
    screen::EWGRADD(Value(-4), block_of([](Args) {
                        EWIDDOW();
                        return Value(true);
                    }),
                    Value("Ewidencja dowodów księgowych"));
}

void PODPDOW(const Value& field) {
    const int area = dbf::area_of("STDOW");
    if (!area) return;
    // The two vectors are filled in step, so the list index chosen maps directly to a voucher
    // number.
    std::vector<std::string> numbers, items;
    {
        assets::InArea in(area);
        dbf::set_order(1);
        auto date = [](const char* f) {
            // Each date is padded to ten characters so that the columns line up under the list
            // heading.
            std::string t = text::transform(dbf::get(f), "@D");
            t.resize(10, ' ');
            return t;
        };
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            numbers.push_back(dbf::get("NRDOW").text_or());
            items.push_back(dbf::get("NRDOW").text_or() + " " + date("DATA_DOW") + " " + date("DATA_K") +
                            " " + date("DATA_EXP") + " " + dbf::get("DZIENNIK").text_or());
        }
    }
    // With no vouchers no list is shown and the field is left as it was.
    if (items.empty()) return;
    const int chosen =
        screen::pick_list(5, 8, items, 1, "NR DOWODU  DATA DOW.  DATA KSIĘG DATA EKSP. DZIENNIK");
    // pick_list counts from 1; a result of 0 or less leaves the field unchanged.
    if (chosen > 0) assets::put_field_value(field, Value(numbers[static_cast<size_t>(chosen - 1)]));
}

void register_voucher_screen_functions() {
    register_function("EWIDDOW", &EWIDDOW);
    register_function("USTEWDDEKR", &USTEWDDEKR);
    register_function("OKDEKR", &OKDEKR);
    register_function("PODPDOW", &PODPDOW);
}

}  // namespace vk::documents
