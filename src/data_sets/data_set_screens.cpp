/*
 * Edits, renames, creates and deletes branch records of the GROUP area, and assigns branches and
 * sets to users. Each routine is also exposed by name through the registry. A branch lives in a
 * 34-item buffer whose items map to fields through kBranchFields. GT_GROUP fills the buffer from
 * the current record (mode "A") or with blanks, then runs the dialog. SP_GROUP prepares the buffer
 * before saving and RP_GROUP writes it back, the order SETDRVRMG follows under a record lock.
 * SP_GROUP, RP_GROUP and KAS_GROUP keep the HEAD and ITEM sets in step with the branch code.
 */
#include "data_sets/data_set_screens.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "data_sets/internal/set_tables.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "screen/dialog.h"
#include "screen/dialog_form.h"
#include "screen/file_fields.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/register_engine.h"
#include "screen/selection.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/path_helpers.h"
#include "startup/users.h"
#include "tables/catalogue.h"
#include "tables/data_groups.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::data_sets {

namespace {

using dbf::text_field;
using text::trimmed;

// The text padded with blanks to at least `width` characters (never cut).
std::string widened(std::string s, size_t width) {
    // Never cuts: a 10-character text widened to 6 stays 10 characters.
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// Length of the named field in the selected area, or 0 when there is no such field.
int field_width(const char* name) {
    const int pos = dbf::field_pos(name);
    return pos > 0 ? dbf::field(pos).len : 0;
}

// The branch buffer's items and their fields (item 4 and the items without a field have none).
constexpr int kBranchItems = 34;
// Index 0 is unused so the array is indexed by buffer item number. Items with nullptr (0 and 4)
// are never read from or written to the record.
constexpr std::array<const char*, kBranchItems + 1> kBranchFields{
    nullptr,   "SETGROUP", "NAME",    "GROUP",   nullptr,  "PATH",    "NAZWA1",   "NAZWA2", "NAZWA3",
    "KOD_POCZ", "MIASTO",  "ULICA",   "TELEFON", "FAX",    "NIP",     "NAZWAF1",  "NAZWAF2", "NAZWAF3",
    "NAZWAF4", "NAZWAF5",  "WALUTA",  "REGON",   "NAZWAF6", "NAZWAF7", "WOJ",     "POWIAT",   "GMINA",
    "ULICA1",  "NRDOMU",   "NRLOKALU", "POCZTA", "KODUS",  "PATHJPK", "MAIL",    "KRS"};
// Buffer items holding the seven form header lines, NAZWAF1 to NAZWAF7.
constexpr std::array<int, 7> kHeaderItems{15, 16, 17, 18, 19, 22, 23};

// The buffer of the current branch ("A") or of a new one: blanks of each field's width, number 0. Item 4 holds
// the code before editing.
Value branch_buffer(bool edit) {
    // Items are pushed in order 1 to 34, so buffer.at(i) is item i.
    Value buffer = Value::make_array();
    for (int i = 1; i <= kBranchItems; ++i) {
        const char* name = kBranchFields[static_cast<size_t>(i)];
        if (i == 4) {
            // Item 4 takes the current record's SETGROUP even for a new branch. SP_GROUP compares
            // it with item 1 to detect a rename.
            buffer.push(Value(text_field("SETGROUP")));
        } else if (i == 3) {
            // The branch number is 0 for a new branch until SP_GROUP in mode "D" assigns one.
            buffer.push(Value::number(edit ? number_field("GROUP") : 0, 0));
        } else if (edit) {
            buffer.push(dbf::get(name));
        } else {
            buffer.push(Value(std::string(static_cast<size_t>(field_width(name)), ' ')));
        }
    }
    // Item 20 (WALUTA) is set to "ZLN" in both modes, and RP_GROUP writes the same value again.
    buffer.at(20) = Value("ZLN");
    return buffer;
}

using Held = screen::DialogForm::Held;

Value get_set(const Held& held) {
    // A get/set block: a non-nil argument is stored, and the stored value is always returned. The
    // GET and the dialogs thus share one Held value.
    return block_of([held](Args a) {
        if (!a.empty() && !a[0].is_nil()) *held = a[0];
        return *held;
    });
}

// Shows the message and returns false, so validators can be written as check || refuse(...).
bool refuse(const std::string& message) {
    startup::alert(message);
    return false;
}

bool not_empty(const screen::GetRef& g) {
    // A name of only blanks counts as empty.
    return !trimmed(g->var_get().text_or()).empty() || refuse("Nazwa oddziału musi być podana!");
}

// Whether another branch record than `self` (0: any) has the code.
bool code_taken(const std::string& code, uint32_t self) {
    // The code is padded to SETGROUP's width because the field text compared below carries
    // trailing blanks. For example, "AB" at width 6 becomes "AB    ".
    dbf::AreaScope scope(dbf::area_of("GROUP"));
    const uint32_t record = dbf::recno();
    const int order = dbf::order();
    dbf::set_order(1);
    bool taken = false;
    const std::string key = widened(code, static_cast<size_t>(field_width("SETGROUP")));
    for (dbf::seek(Value(key)); !taken && !dbf::eof() && text_field("SETGROUP") == key; dbf::skip())
        taken = dbf::recno() != self;
    dbf::set_order(order);
    dbf::go_to(record);
    return taken;
}

// The form header lines of the company data: name lines, address, telephone and fax.
void header_from_company(const std::vector<Held>& items, std::array<Value, 7>& lines) {
    auto item = [&](int i) { return items[static_cast<size_t>(i)]->text_or(); };
    auto width = [&](int line) { return lines[static_cast<size_t>(line)].text_or().size(); };
    for (int line = 0; line < 3; ++line)
        lines[static_cast<size_t>(line)] = Value(widened(item(6 + line), width(line)));
    // Trailing blanks of each part go to the end.
    std::string address = trimmed(item(11)) + " " + trimmed(item(10)) + " " + trimmed(item(9));
    lines[3] = Value(widened(std::string(text::rtrim(address)), width(3)).substr(0, width(3)));
    std::string contact;
    if (!trimmed(item(12)).empty()) contact = "Tel: " + trimmed(item(12));
    if (!trimmed(item(13)).empty()) contact += "  Fax: " + trimmed(item(13));
    lines[4] = Value(widened(contact, width(4)).substr(0, width(4)));
}

void align_lines(std::array<Value, 7>& lines, bool centre) {
    for (Value& line : lines) {
        const std::string text = line.text_or();
        const std::string t = trimmed(text);
        const size_t width = text.size();
        // When centring, a width of 40 and a text of 10 give 15 leading blanks. There is no indent
        // when not centring or when the text fills the width. Every line keeps its original width.
        const size_t left = centre && t.size() < width ? (width - t.size()) / 2 : 0;
        line = Value(widened(std::string(left, ' ') + t, width).substr(0, width));
    }
}

// The header dialog over items 15-19, 22 and 23; the lines are written back only when it is confirmed.
void header_dialog(const std::vector<Held>& items) {
    // The dialog edits copies, so cancelling leaves the items untouched.
    std::array<Value, 7> lines;
    std::array<Held, 7> held;
    for (size_t i = 0; i < 7; ++i) {
        lines[i] = *items[static_cast<size_t>(kHeaderItems[i])];
        held[i] = screen::held_value(lines[i]);
    }
    screen::DialogForm form;
    std::vector<screen::GetRef> fields;
    for (size_t i = 0; i < 7; ++i)
        fields.push_back(form.entry(i < 5 ? static_cast<int>(i) : static_cast<int>(i) + 1, 0, "", held[i], ""));
    // Reads the held values into a temporary array, applies the change, writes them back, then
    // resets and redisplays every field.
    auto redisplay = [held, fields](const std::function<void(std::array<Value, 7>&)>& change) {
        std::array<Value, 7> now;
        for (size_t i = 0; i < 7; ++i) now[i] = *held[i];
        change(now);
        for (size_t i = 0; i < 7; ++i) {
            *held[i] = now[i];
            fields[i]->reset();
            fields[i]->display();
        }
    };
    auto action = [](std::function<void()> fn) {
        return block_of([fn = std::move(fn)](Args) {
            fn();
            return Value();
        });
    };
    form.ok_button(9, 1);
    form.add(screen::BUTTONNEW(Value("Pobierz nazwę"), action([=] {
                                   redisplay([&](std::array<Value, 7>& l) { header_from_company(items, l); });
                               }),
                               {}, 9, 6));
    form.add(screen::BUTTONNEW(Value("Centruj"),
                               action([=] { redisplay([](std::array<Value, 7>& l) { align_lines(l, true); }); }),
                               {}, 9, 23));
    form.add(screen::BUTTONNEW(Value("Do lewej"),
                               action([=] { redisplay([](std::array<Value, 7>& l) { align_lines(l, false); }); }),
                               {}, 9, 35));
    if (!form.run("Podaj nagłówek formularza:")) return;
    for (size_t i = 0; i < 7; ++i) *items[static_cast<size_t>(kHeaderItems[i])] = *held[i];
}

// The JPK dialog over items 24-33; the values are written back only when it is confirmed.
void jpk_dialog(const std::vector<Held>& items) {
    static const std::array<const char*, 10> labels{"Województwo:", "     Powiat:", "      Gmina:", "      Ulica:",
                                                    "    Nr Domu:", "  Nr Lokalu:", "     Poczta:",
                                                    "Kod Urz.Skarbowego:", "Katalog do JPK_VAT:", "Adres mailowy:"};
    std::array<Held, 10> held;
    screen::DialogForm form;
    std::vector<screen::GetRef> fields;
    for (size_t i = 0; i < 10; ++i) {
        // Items 24 to 33 (WOJ to MAIL) map to held 0 to 9.
        held[i] = screen::held_value(*items[24 + i]);
        // The first field uses "@K!" with PODAJWOJEW as its lookup. The eighth field has no
        // picture; the rest use "@!".
        const std::string picture = i == 0 ? "@K!" : i == 7 ? "" : "@!";
        const Value lookup = i == 0 ? block_of([](Args a) {
            screen::PODAJWOJEW(arg(a, 0));
            return Value();
        })
                                    : Value();
        fields.push_back(form.entry(static_cast<int>(i), 0, labels[i], held[i], picture, {}, {}, lookup));
    }
    form.ok_button(10, 1);
    // Copies MIASTO (item 10) into Gmina and ULICA (item 11) into Ulica, trimmed and fitted to 60,
    // then refreshes the first five fields.
    form.add(screen::BUTTONNEW(Value("Pobierz dane"), block_of([=](Args) {
                                   *held[2] = Value(widened(trimmed(items[10]->text_or()), 60).substr(0, 60));
                                   *held[3] = Value(widened(trimmed(items[11]->text_or()), 60).substr(0, 60));
                                   for (size_t i = 0; i < 5; ++i) {
                                       fields[i]->reset();
                                       fields[i]->display();
                                   }
                                   return Value();
                               }),
                               {}, 10, 6));
    if (!form.run("Podaj dane do JPK:")) return;
    for (size_t i = 0; i < 10; ++i) *items[24 + i] = *held[i];
}

// The OK check: an empty form header is refilled, accepted or (Esc) kept open.
void header_check(const std::vector<Held>& items, const screen::GetRef& field) {
    for (;;) {
        // Only the first five header items (15 to 19) count towards an empty header.
        const bool empty = std::all_of(kHeaderItems.begin(), kHeaderItems.begin() + 5,
                                       [&](int i) { return trimmed(items[static_cast<size_t>(i)]->text_or()).empty(); });
        if (!empty) return;
        const int answer = startup::alert("Uwaga, pusty nagłówek formularza!", {"Aktualizuj", "Pozostaw pusty"});
        // Answer 1 reopens the header dialog and checks again. Answer 0 keeps the form open when a
        // field is given. Any other answer accepts the empty header.
        if (answer == 1) {
            header_dialog(items);
            continue;
        }
        if (answer == 0 && field) field->exit_state = screen::kExitNone;
        return;
    }
}

// Only the administrator (user " 0") administers branches and sets.
bool administrator() {
    return startup::USER_STR() == " 0";
}

}  // namespace

bool GT_GROUP(std::string_view mode, Value& buffer, std::string_view flags) {
    // Fails when the GROUP area is not open.
    const int area = dbf::area_of("GROUP");
    if (area == 0) return false;
    dbf::AreaScope scope(area);
    // The key table is saved here and put back before returning.
    const Value keys = screen::SETTABKLAW();
    const bool edit = mode == "A";
    buffer = branch_buffer(edit);
    // A new branch uses self 0, so any existing record with the same code counts as a duplicate.
    const uint32_t self = edit ? dbf::recno() : 0;
    std::vector<Held> items(kBranchItems + 1);
    for (int i = 1; i <= kBranchItems; ++i) items[static_cast<size_t>(i)] = screen::held_value(buffer.at(static_cast<size_t>(i)));

    screen::DialogForm form;
    const bool code_fixed = flags.find('I') != std::string_view::npos;
    const bool path_fixed = flags.find('P') != std::string_view::npos;
    auto entry = [&](int row, int col, const char* prompt, int item, const char* picture,
                     std::function<bool(const screen::GetRef&)> valid = {}, Value pre = {}) {
        // The validator becomes the post-block, and the item is bound through get_set so the
        // buttons' dialogs see the same values.
        Value post = valid ? block_of([valid](Args a) { return Value(valid(screen::get_of(arg(a, 0)))); }) : Value();
        screen::GetRef g = screen::ALERTGET(get_set(items[static_cast<size_t>(item)]), "X", picture, pre, post,
                                            Value(prompt), {}, {}, {}, row, col);
        form.add(g);
        return g;
    };
    // The pre-block returns false when the field is fixed.
    auto read_only = [](bool fixed) { return block_of([fixed](Args) { return Value(!fixed); }); };
    entry(0, 0, "Identyfikator: ", 1, "@!",
          [self](const screen::GetRef& g) {
              if (!not_empty(g)) return false;
              return !code_taken(g->var_get().text_or(), self) || refuse("Powtórzenie wartości pola!");
          },
          read_only(code_fixed));
    const Held code = items[1];
    entry(1, 0, "Główny katalog:", 5, "@!", [](const screen::GetRef& g) { return SPR__PATH(g->self()); },
          block_of([code, path = items[5], path_fixed](Args a) {
              if (trimmed(path->text_or()).empty()) {
                  const size_t width = path->text_or().size();
                  *path =
                      Value(widened("\\TQ\\" + trimmed(code->text_or()).substr(0, 8), width).substr(0, width));
                  if (const screen::GetRef g = screen::get_of(arg(a, 0))) g->reset();
              }
              return Value(!path_fixed);
          }));
    entry(2, 0, " Nazwa:", 6, "", not_empty);
    entry(3, 0, "       ", 7, "");
    entry(4, 0, "       ", 8, "");
    entry(5, 0, "Miasto:", 10, "@!");
    entry(5, 34, "Kod pocztowy:", 9, "");
    entry(6, 0, " Ulica:", 11, "");
    entry(7, 0, "  Tel.:", 12, "");
    entry(7, 33, "Fax:", 13, "");
    entry(8, 0, "   NIP:", 14, "");
    entry(8, 22, "REGON:", 21, "");
    entry(8, 43, "KRS:", 34, "");
    form.add(screen::BUTTONNEW(Value("Aktualizuj nagłówek formularza"), block_of([items](Args) {
                                   header_dialog(items);
                                   return Value();
                               }),
                               {}, 10, 2));
    form.add(screen::BUTTONNEW(Value("Aktualizuj dane do JPK"), block_of([items](Args) {
                                   jpk_dialog(items);
                                   return Value();
                               }),
                               {}, 11, 2));
    form.add(screen::BUTTONOK(block_of([items](Args a) {
                                  header_check(items, screen::get_of(arg(a, 0)));
                                  return Value();
                              }),
                              {}, 12, 35));
    const bool confirmed = form.run("Podaj parametry oddziału:");
    // The buffer is copied back whether or not the form was confirmed; only the return value tells
    // the two apart.
    for (int i = 1; i <= kBranchItems; ++i) buffer.at(static_cast<size_t>(i)) = *items[static_cast<size_t>(i)];
    // Item 2 (NAME) is always rebuilt from the code, padded or cut to NAME's width.
    buffer.at(2) = Value(widened(buffer.at(1).text_or(), static_cast<size_t>(field_width("NAME")))
                             .substr(0, static_cast<size_t>(field_width("NAME"))));
    screen::SETTABKLAW(keys);
    return confirmed;
}

bool SP_GROUP(std::string_view mode, Value& buffer) {
    const int area = dbf::area_of("GROUP");
    // The buffer must be an array of at least 4 items.
    if (area == 0 || !buffer.is_array() || buffer.size() < 4) return false;
    dbf::AreaScope scope(area);
    if (mode == "D") {
        // Mode "D" locks the file and stores the next GROUP number in item 3. If the lock fails,
        // the save stops.
        if (!tables::LOCKFILE()) return false;
        buffer.at(3) = Value::number(tables::next_number("GROUP", "GROUP", 2), 0);
        return true;
    }
    // Modes other than "A" and "D" need no preparation.
    if (mode != "A") return true;
    const std::string code = buffer.at(1).text_or();
    const std::string old = buffer.at(4).text_or();
    // A code that differs only in trailing blanks needs no rename.
    if (text::rtrim(code) == text::rtrim(old)) return true;
    // Another record of the old code keeps its sets.
    {
        const uint32_t record = dbf::recno();
        const int order = dbf::order();
        dbf::set_order(1);
        const std::string key = widened(old, static_cast<size_t>(field_width("SETGROUP")));
        bool other = false;
        // The seek lands on the first record with the old code, and the skip checks for a second
        // one. If a second exists, the heads keep that code and are left alone.
        if (dbf::seek(Value(key))) {
            dbf::skip();
            other = !dbf::eof() && text_field("SETGROUP") == key;
        }
        dbf::set_order(order);
        dbf::go_to(record);
        if (other) return true;
    }
    // With no HEAD area open there is nothing to rename.
    const int heads = dbf::area_of("HEAD");
    if (heads == 0) return true;
    dbf::AreaScope in_heads(heads);
    if (!tables::LOCKFILE()) return false;
    const uint32_t record = dbf::recno();
    const int order = dbf::order();
    dbf::set_order(1);
    const std::string key = text::upper(widened(old, static_cast<size_t>(field_width("SETGROUP"))));
    tables::write_records_whole(heads, [&] {
        while (dbf::seek(Value(key))) dbf::put("SETGROUP", Value(code));
        dbf::commit();
        return true;
    });
    dbf::unlock();
    dbf::set_order(order);
    dbf::go_to(record);
    return true;
}

void RP_GROUP(std::string_view mode, const Value& buffer) {
    const int area = dbf::area_of("GROUP");
    // The buffer must hold at least 34 items.
    if (area == 0 || !buffer.is_array() || buffer.size() < static_cast<size_t>(kBranchItems)) return;
    dbf::AreaScope scope(area);
    // Every item with a field name is written; item 20 always gets "ZLN".
    for (int i = 1; i <= kBranchItems; ++i)
        if (const char* name = kBranchFields[static_cast<size_t>(i)])
            dbf::put(name, i == 20 ? Value("ZLN") : buffer.at(static_cast<size_t>(i)));
    // Only a new branch (mode "D") is offered a set.
    if (mode != "D") return;
    const std::string code = trimmed(buffer.at(1).text_or());
    const uint32_t branch = dbf::recno();
    const int heads = dbf::area_of("HEAD");
    // The question repeats until the answer is not 1 or a set has been created.
    while (heads != 0 && startup::alert("Dopisano nowy oddział: " + code + ";Czy stworzyć zestaw danych dla oddziału?",
                                        {"Tak", "Nie"}) == 1) {
        std::string systems;
        if (choose_modules(systems) && !trimmed(systems).empty()) {
            // The branch record is committed before the head is added.
            dbf::commit();
            const double next = tables::next_number("HEAD", "SET", 2);
            dbf::select(heads);
            // The set's record, filled: whole or none.
            if (tables::write_records_whole(heads, [&] {
                    if (!tables::ADDRECALL()) return false;
                    dbf::put("SET", Value::number(next, 0));
                    dbf::put("NAME", Value(code));
                    dbf::put("SETGROUP", Value(code));
                    dbf::put("SYSTEMS", Value(systems));
                    dbf::commit();
                    return true;
                })) {
                // After a successful write the heads are unlocked and GROUP goes back to the new
                // branch. VERIFYSET then runs with HEAD selected; if it fails, only a message is
                // shown.
                dbf::select(heads);
                dbf::unlock();
                dbf::select(area);
                dbf::go_to(branch);
                dbf::select(heads);
                if (!tables::VERIFYSET()) startup::alert("Weryfikacja zestawów;nie została zakończona!");
                dbf::select(heads);
                dbf::set_order(1);
                dbf::select(area);
                dbf::go_to(branch);
                return;
            }
        }
        // If the module choice is cancelled or blank, or the write fails, GROUP returns to the
        // branch and the question is asked again.
        dbf::select(area);
        dbf::go_to(branch);
    }
}

bool KAS_GROUP() {
    const int area = dbf::area_of("GROUP"), heads = dbf::area_of("HEAD"), items = dbf::area_of("ITEM");
    if (area == 0) return false;
    std::string code;
    {
        dbf::AreaScope scope(area);
        code = text_field("SETGROUP");
        // If another branch record shares the code, its sets stay and the call succeeds.
        if (code_taken(code, dbf::recno())) return true;
    }
    // Without HEAD or ITEM open there are no sets to delete, and the call succeeds.
    if (heads == 0 || items == 0) return true;
    bool locked = false;
    {
        dbf::AreaScope scope(heads);
        locked = tables::LOCKFILE();
    }
    // ITEM is locked only when HEAD was locked. If either lock fails, nothing is deleted and false
    // is returned.
    if (locked) {
        dbf::AreaScope scope(items);
        locked = tables::LOCKFILE();
    }
    // The branch's sets and their items go together.
    if (locked) tables::write_records_whole(heads, [&] {
        dbf::AreaScope scope(heads);
        const uint32_t record = dbf::recno();
        const int order = dbf::order();
        dbf::set_order(1);
        const std::string key = text::upper(code);
        // Each pass takes the first head with the upper-cased code. It deletes that set's items by
        // repeated seeks on the set key, then the head itself. The loop ends when the seek finds
        // nothing.
        while (dbf::seek(Value(key))) {
            const std::string set = tables::SSS(number_field("SET"));
            {
                dbf::AreaScope in_items(items);
                const int item_order = dbf::order();
                dbf::set_order(1);
                while (dbf::seek(Value(set))) {
                    tables::CZYSCREK();
                    dbf::delete_record();
                }
                dbf::set_order(item_order);
            }
            tables::CZYSCREK();
            dbf::delete_record();
        }
        dbf::set_order(order);
        dbf::go_to(record);
        for (const int a : {heads, items}) {
            dbf::AreaScope in(a);
            dbf::commit();
        }
        return true;
    });
    // Both areas are committed and unlocked whether or not the locks were taken.
    for (const int a : {heads, items}) {
        dbf::AreaScope scope(a);
        dbf::commit();
        dbf::unlock();
    }
    return locked;
}

bool SETDRVRMG(std::string_view flags) {
    const int area = dbf::area_of("GROUP");
    // Only the administrator may edit a branch.
    if (area == 0 || !administrator()) return false;
    Value buffer;
    // The dialog runs before the record is locked.
    const bool confirmed = GT_GROUP("A", buffer, flags);
    dbf::AreaScope scope(area);
    // An end-of-file position, a failed lock, a cancelled dialog or a failed SP_GROUP all end with
    // an unlock and false. SP_GROUP is reached only when the other three conditions pass.
    if (dbf::eof() || !tables::LOCKREC() || !confirmed || !SP_GROUP("A", buffer)) {
        dbf::unlock();
        return false;
    }
    tables::write_records_whole(area, [&buffer] {
        RP_GROUP("A", buffer);
        dbf::commit();
        return true;
    });
    dbf::unlock();
    return true;
}

bool SPR__PATH(const Value& field) {
    const screen::GetRef g = screen::get_of(field);
    if (!g) return false;
    const std::string value = g->var_get().text_or();
    // PATHSLASH normalises the text before every check.
    const std::string path = startup::PATHSLASH(value);
    bool accepted = startup::PATHACCESIBLE(path);
    if (!accepted) {
        // An existing directory that cannot be accessed is refused without offering to create it.
        if (startup::PATHEXIST(path)) return refuse("Brak dostępu do istniejącego katalogu:;" + path);
        if (startup::alert("Brak katalogu: " + path + ";Utworzyć?", {"Tak", "Nie"}) != 1) return false;
        // A created directory must also turn out to be accessible.
        if (!startup::PATHPREPARE(path) || !startup::PATHACCESIBLE(path))
            return refuse("Błąd tworzenia katalogu: " + path + ";(Brak uprawnień lub błędny katalog)");
        accepted = true;
    }
    // Reached only when the path is accepted. The path is written back upper-cased and padded to
    // the field's original length.
    g->var_put(Value(widened(text::upper(path), value.size())));
    g->reset();
    return accepted;
}

std::string INSYSTEMS(std::string_view systems) {
    // Blanks around the list make each search match whole numbers. With "1 12", module 2 searches
    // " 2 " and misses, while module 12 matches. Each hit adds the first three letters of the
    // module's name and a blank, in suite_modules order.
    const std::string within = " " + std::string(systems) + " ";
    std::string out;
    for (const startup::SuiteModule& m : startup::suite_modules())
        if (within.find(" " + std::to_string(m.number) + " ") != std::string::npos) out += m.name.substr(0, 3) + " ";
    return out;
}

bool choose_modules(std::string& systems) {
    std::vector<screen::SelectItem> rows;
    for (const startup::SuiteModule& m : startup::suite_modules())
        rows.push_back({widened(m.name, 20), std::to_string(m.number)});
    std::string title = "Przyporządkowane moduły:";
    // The title is centred in 24 columns.
    title = std::string((24 - std::min<size_t>(24, title.size())) / 2, ' ') + title;
    // The selection text takes no more than the set's SYSTEMS field holds.
    size_t width = 40;
    // The selection width is the SYSTEMS field's length in HEAD, at least 1, or 40 when HEAD is
    // not open.
    if (const int heads = dbf::area_of("HEAD")) {
        dbf::AreaScope scope(heads);
        width = static_cast<size_t>(std::max(field_width("SYSTEMS"), 1));
    }
    std::string selection = widened(systems, width);
    // A result of 0 cancels and leaves systems unchanged.
    if (screen::alert_select(title, rows, selection, {}) == 0) return false;
    systems = selection;
    return true;
}

namespace {

// A list row per record of an area in order 1: the code (blanks of its width when the row before had the same
// code) and a name; the record's number is the key.
struct CodedRow {
    std::string code;
    std::string name;
    double key;
};
std::vector<screen::SelectItem> labelled(const std::vector<CodedRow>& rows) {
    std::vector<screen::SelectItem> out;
    std::string previous;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Only the previous row's code is compared. Codes A, A, B, A blank the second row only.
        const bool repeated = i > 0 && rows[i].code == previous;
        out.push_back({(repeated ? std::string(rows[i].code.size(), ' ') : rows[i].code) + " " + rows[i].name,
                       screen::selection_key(Value::number(rows[i].key, 0))});
        previous = rows[i].code;
    }
    return out;
}

std::string centred(const std::string& title, size_t width) {
    // A title as wide as the width or wider is returned unchanged.
    return title.size() >= width ? title : std::string((width - title.size()) / 2, ' ') + title;
}

// The all row of the multi-selection lists.
const char* const kAllLabel = "\xB0WSZYSTKIE";

}  // namespace

bool SETDRVRUSER() {
    // Needs the UZ area and the administrator; the caller's area is selected again on every
    // return.
    const int users = dbf::area_of("UZ");
    if (users == 0 || !administrator()) return false;
    const int caller = dbf::select();
    // Records which tables were already open, so only those opened here (20 and 23) are closed
    // again.
    const bool heads_open = dbf::area_of("HEAD") != 0, branches_open = dbf::area_of("GROUP") != 0;
    if (!tables::KORAOPEN(20) || !tables::KORAOPEN(23)) {
        dbf::select(caller);
        return false;
    }
    const int heads = dbf::area_of("HEAD"), branches = dbf::area_of("GROUP");
    dbf::select(users);
    // If the user record cannot be locked, the tables opened here are closed and false is
    // returned.
    if (!tables::LOCKREC()) {
        if (!heads_open) tables::KORACLOSE(20);
        if (!branches_open) tables::KORACLOSE(23);
        dbf::select(caller);
        return false;
    }
    const std::string who = trimmed(text_field("IDENT")) + " " + trimmed(text_field("NAZWISKO"));
    // What is chosen is written when the choice ends: the user's record whole or unchanged.
    std::string groups = text_field("GROUPS"), sets = text_field("SETS");
    for (;;) {
        std::vector<CodedRow> branch_rows;
        {
            dbf::AreaScope scope(branches);
            dbf::set_order(1);
            for (dbf::go_top(); !dbf::eof(); dbf::skip())
                branch_rows.push_back({text_field("SETGROUP"), text_field("NAME"), number_field("GROUP")});
        }
        // With no branches at all, both assignments are cleared.
        if (branch_rows.empty()) {
            groups.clear();
            sets.clear();
            break;
        }
        const std::vector<screen::SelectItem> branch_items = labelled(branch_rows);
        // The selection text keeps the field's width: the list allows no more than fits.
        std::string chosen = groups;
        // The title is centred over the first label's width plus 4. Cancelling ends the loop and
        // keeps the groups and sets held so far.
        if (screen::alert_select(centred("Oddzialy dla: " + who, branch_items[0].label.size() + 4), branch_items,
                                 chosen, kAllLabel) == 0)
            break;
        groups = chosen;
        // Choosing no branch clears the sets.
        if (trimmed(groups).empty()) {
            sets.clear();
            break;
        }
        std::vector<std::string> codes;
        for (const CodedRow& b : branch_rows)
            if (screen::is_selected(groups, screen::selection_key(Value::number(b.key, 0)))) codes.push_back(b.code);
        std::vector<CodedRow> set_rows;
        {
            dbf::AreaScope scope(heads);
            dbf::set_order(1);
            // Heads are kept only when their SETGROUP exactly equals the code of a chosen branch.
            for (dbf::go_top(); !dbf::eof(); dbf::skip())
                if (std::find(codes.begin(), codes.end(), text_field("SETGROUP")) != codes.end())
                    set_rows.push_back({text_field("SETGROUP"), text_field("NAME"), number_field("SET")});
        }
        // If the chosen branches have no sets, the sets are cleared.
        if (set_rows.empty()) {
            sets.clear();
            break;
        }
        const std::vector<screen::SelectItem> set_items = labelled(set_rows);
        const bool confirmed = screen::alert_select(centred("Zestawy danych dla: " + who, set_items[0].label.size() + 4),
                                                    set_items, sets, kAllLabel) != 0;
        // Cancelling the set list returns to the branch list, with the new branch choice kept.
        if (confirmed) break;
    }
    // The user record is written even when nothing changed.
    tables::write_records_whole(users, [&] {
        dbf::put("GROUPS", Value(groups));
        dbf::put("SETS", Value(sets));
        dbf::commit();
        return true;
    });
    dbf::select(users);
    dbf::unlock();
    if (!heads_open) tables::KORACLOSE(20);
    if (!branches_open) tables::KORACLOSE(23);
    dbf::select(caller);
    return true;
}

void register_data_set_screen_functions() {
    Registry& r = registry();
    r.add("GT_GROUP", [](Args a) {
        Value buffer;
        // The mode is in argument 1 and the flags in argument 4. The filled buffer goes back
        // through argument 3.
        GT_GROUP(arg(a, 1).text_or(), buffer, arg(a, 4).text_or());
        if (a.size() > 3) a[3] = buffer;
        return Value();
    });
    r.add("SP_GROUP", [](Args a) {
        if (a.size() < 4) return Value(false);
        // The buffer in argument 3 is edited in place, so mode "D" hands back its new number.
        return Value(SP_GROUP(arg(a, 0).text_or(), a[3]));
    });
    r.add("RP_GROUP", [](Args a) {
        RP_GROUP(arg(a, 0).text_or(), arg(a, 3));
        return Value();
    });
    r.add("KAS_GROUP", [](Args) { return Value(KAS_GROUP()); });
    r.add("SETDRVRMG", [](Args a) { return Value(SETDRVRMG(arg(a, 0).text_or())); });
    r.add("SPR__PATH", [](Args a) { return Value(SPR__PATH(arg(a, 0))); });
    r.add("INSYSTEMS", [](Args a) { return Value(INSYSTEMS(arg(a, 0).text_or())); });
    r.add("SETDRVRUSER", [](Args) { return Value(SETDRVRUSER()); });
    // The register and report functions are registered here too, so this one call registers the
    // whole module.
    register_data_set_register_functions();
    register_data_set_report_functions();
}

}  // namespace vk::data_sets
