// The administration screens of the suite's table-based user system: users over their groups, functions and
// groups over the groups of a function, and the register tabs that switch between them.
#include <string>
#include <vector>

#include "assets/suite_users.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/frames.h"
#include "screen/record_form.h"
#include "screen/register_group.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::assets {

namespace {

// Operations of the record form replaced here.
enum : int { kOpOpen = 1, kOpAssign = 2, kOpDraw = 6, kOpGet = 9 };

constexpr int kF5 = -4, kF6 = -5, kF7 = -6, kF9 = -8, kAltF8 = -37, kAltF9 = -38, kAltF10 = -39;

// One column of a record-form list: the table field, its screen column, the picture and, when
// display is a block, a value computed for each row instead of the field.
struct UserColumn {
    const char* field;
    int col;
    const char* picture;
    Value display = {};  // shown instead of the field
};

// Builds the element array the record form reads, with the display block, picture, column and
// field name in fixed slots; a display column also gets a block answering false in its last slot.
Value user_element(const UserColumn& c) {
    return Value::make_array({Value(), c.display, Value(), Value(""), Value(c.picture), Value(0),
                              Value(c.col), Value(c.field), Value(),
                              c.display.is_nil() ? Value() : block_of([](Args) {
                                  return Value(false);  // shown only
                              })});
}

Value elements(const std::vector<UserColumn>& columns) {
    Value list = Value::make_array();
    for (const UserColumn& c : columns) list.push(user_element(c));
    return list;
}

// Returns the trimmed field of the current record in the table's area; it is empty when the table
// is not open or its area is at end of file, so hot keys on an empty list get blank keys.
std::string field_of(const char* table, const char* field) {
    const int area = dbf::area_of(table);
    if (area == 0) return {};
    dbf::AreaScope in(area);
    return dbf::eof() ? std::string() : std::string(text::alltrim(dbf::get(field).text_or()));
}

// The name of a group or function from TNFG.
Value name_of(char kind, const std::string& symbol) {
    // Saves the order and record of TNFG and restores both after the seek on order 1
    // (WSKAZNIK+SYMBOL), because in FGEWID the header list itself browses TNFG and must not be
    // moved. E.g. kind G and symbol ADM seek "GADM" followed by seven spaces.
    const int area = dbf::area_of("TNFG");
    if (area == 0) return Value("");
    dbf::AreaScope in(area);
    const int order = dbf::order();
    const uint32_t rec = dbf::recno();
    dbf::set_order(1);
    std::string padded(symbol);
    padded.resize(10, ' ');
    const std::string name =
        dbf::seek(Value(std::string(1, kind) + padded)) ? dbf::get("NAZWA").text_or() : "";
    dbf::set_order(order);
    dbf::go_to(rec);
    return Value(name);
}

// The tables are opened by name in whatever areas are free: the form only selects them.
void open_by_selection() {
    // Replaces the form's open operation: the first argument is the area of an already open table,
    // and the second an optional order (1 when absent); success is also written into a third
    // argument when one is passed.
    screen::BLCHANGE(kOpOpen, {}, block_of([](Args a) {
                         const int area = int_of(arg(a, 0));
                         const bool ok = area > 0 && dbf::used(area);
                         if (ok) {
                             dbf::select(area);
                             dbf::set_order(arg(a, 1).is_number() ? int_of(arg(a, 1)) : 1);
                             dbf::go_top();
                         }
                         if (a.size() > 2) a[2] = Value(ok);
                         return Value(ok);
                     }),
                     {});
}

void draw(const char* title, const std::vector<std::pair<int, const char*>>& header_titles, int header_row,
          const std::vector<std::pair<int, const char*>>& detail_titles, int detail_row,
          const char* detail_title) {
    // Replaces the draw operation: header titles go on header_row, the detail title two rows above
    // detail_row and its column titles one row above; without detail_title only the header part is
    // drawn.
    screen::BLCHANGE(kOpDraw, {}, block_of([=](Args) {
                         screen::RAMA(Value(title));
                         for (const auto& [col, t] : header_titles) term::write_at(header_row, col, t);
                         if (detail_title) {
                             term::write_at(detail_row - 2, 2, detail_title);
                             for (const auto& [col, t] : detail_titles)
                                 term::write_at(detail_row - 1, col, t);
                         }
                         return Value();
                     }),
                     {});
}

// A hot key for the time the screen runs (the register group binds it while the form waits).
class HotKeys {
  public:
    // Registers the key for the screen and remembers it; the destructor removes every key added,
    // so the keys vanish whenever the screen function returns.
    void add(int key, std::function<void()> fn, const char* label) {
        screen::HKEYADD(Value(key), block_of([fn](Args) {
                            fn();
                            return Value();
                        }),
                        Value(label), Value(6));
        keys_.push_back(key);
    }
    ~HotKeys() {
        for (int k : keys_) screen::HKEYDEL(Value(k));
    }

  private:
    std::vector<int> keys_;
};

// Opens the named tables for the screen and closes those it opened.
class ScreenTables {
  public:
    // ok turns false when any table fails to open; only tables not open before are recorded, so
    // tables the program already had open stay open after the screen.
    explicit ScreenTables(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            const bool was_open = dbf::area_of(n) > 0;
            const int area = tables::VEKOPEN(n, "A");
            if (area == 0) ok_ = false;
            if (area > 0 && !was_open) opened_.push_back(n);
        }
    }
    ~ScreenTables() {
        for (const char* n : opened_) tables::VEKCLOSE(n);
    }
    bool ok() const { return ok_; }

  private:
    std::vector<const char*> opened_;
    bool ok_ = true;
};

// Builds the 24 arguments of NFORM. The header box spans rows header_top to header_bottom and
// columns 1 to 78, over the header table's area with order 1 and its scope. With detail, a second
// box runs from detail_top to row 21 over the detail table with its scope; otherwise those slots
// stay nil.
std::vector<Value> form_args(const char* header, int header_top, int header_bottom, Value header_scope,
                             const char* detail, int detail_top, Value detail_scope) {
    std::vector<Value> a(24);
    a[0] = Value(header_top), a[1] = Value(1), a[2] = Value(header_bottom), a[3] = Value(78);
    a[4] = Value(dbf::area_of(header)), a[5] = Value(1), a[6] = std::move(header_scope), a[7] = Value(true);
    a[8] = Value(1), a[10] = Value(false);
    if (detail) {
        a[11] = Value(detail_top), a[12] = Value(1), a[13] = Value(21), a[14] = Value(78);
        a[15] = Value(dbf::area_of(detail)), a[16] = Value(1), a[17] = std::move(detail_scope);
        a[18] = Value(true), a[19] = Value(1);
    }
    return a;
}

// Copies the users of the main users table not yet present: number -> PESEL, identifier -> symbol, name.
void import_main_users() {
    // The users table stays open, as the program keeps it.
    if (!startup::OPENUSER()) return;
    // The main users are loaded before TUZ is selected; each one's number becomes an 11-character
    // PESEL key.
    const std::vector<startup::CurrentUser> users = startup::H_LOAD();
    const int area = dbf::area_of("TUZ");
    if (area == 0) return;
    dbf::AreaScope in(area);
    const int order = dbf::order();
    // The users imported: one unit.
    tables::write_records_whole(area, [&] {
        for (const startup::CurrentUser& u : users) {
            std::string pesel(text::alltrim(u.number));
            pesel.resize(11, ' ');
            // Order 2 is the PESEL index of TUZ. An existing PESEL skips the user, so repeated
            // imports add no duplicates, and a record that cannot be added is passed over without
            // a message.
            dbf::set_order(2);
            if (dbf::seek(Value(pesel))) continue;
            if (!tables::ADDRECALL()) continue;
            dbf::put("PESEL", Value(pesel));
            dbf::put("SYMBOL", Value(u.ident));
            dbf::put("NAZWISKO", Value(u.name));
            dbf::commit();
            dbf::unlock();
        }
        return true;
    });
    // The form's order is restored, and the screen is redrawn when F_FRMALLDISP is registered.
    dbf::set_order(order);
    call_if_registered("F_FRMALLDISP");
}

}  // namespace

void SOUEWID() {
    // The users table first, in its own area: the user-system tables take the first free ones.
    startup::OPENUSER();
    // Any table failing to open ends the screen before hot keys or form operations are set.
    ScreenTables t{"TUZ", "TUPR", "TNFG"};
    if (!t.ok()) return;
    HotKeys keys;
    keys.add(kF5, import_main_users, "Wczytaj użytkowników TQ KORA");
    keys.add(
        kF7,
        [] {
            UZGR(LinkOwner::User, field_of("TUZ", "PESEL"), field_of("TUZ", "SYMBOL"),
                 field_of("TUZ", "IMIE") + " " + field_of("TUZ", "NAZWISKO"));
            call_if_registered("F_FRMALLDISP");
        },
        "Grupy uprawnień");
    keys.add(
        kAltF10,
        [] {
            const int area = dbf::area_of("TUZ");
            dbf::AreaScope in(area);
            if (dbf::eof()) return;
            // The password change works on the current user, so the user under the cursor is made
            // current for it; NEWPASSWD asks for that user's old password when one is set. The
            // logged-in user is restored only when a different PESEL was edited, so changing one's
            // own password keeps the new verifier.
            const SouUser before = sou_user();
            SOUSET({field_of("TUZ", "PESEL"), field_of("TUZ", "SYMBOL"), field_of("TUZ", "NAZWISKO"),
                    field_of("TUZ", "IMIE"), dbf::get("HASLO").text_or()});
            NEWPASSWD();
            if (before.pesel != sou_user().pesel) SOUSET(before);
        },
        "Hasło użytkownika");
    keys.add(
        kAltF9, [] { TESTUZ(); }, "Kontrola uprawnień do >funkcja 1<");
    keys.add(
        kAltF8, [] { TESTUZ0(); }, "Kontrola uprawnień do >funkcja 2<");

    open_by_selection();
    // The selected area tells which list is built: TUZ columns for the header, or TUPR groups with
    // a computed group name for the detail. PESEL is listed in the detail so the get hook can fill
    // it.
    screen::BLCHANGE(kOpAssign, {}, block_of([](Args a) {
                         const bool header = dbf::select() == dbf::area_of("TUZ");
                         if (!a.empty())
                             a[0] = header ? elements({{"PESEL", 2, "@K9"},
                                                       {"SYMBOL", 15, "@!"},
                                                       {"NAZWISKO", 27, ""},
                                                       {"IMIE", 49, ""}})
                                           : elements({{"GRUPA", 2, "@!"},
                                                       {"PESEL", 0, ""},
                                                       {"NAZWA", 14, "", block_of([](Args) {
                                                            return name_of('G', field_of("TUPR", "GRUPA"));
                                                        })}});
                         return Value();
                     }),
                     {});
    draw("Ewidencja uzytkowników", {{2, "Pesel"}, {15, "Symbol"}, {27, "Nazwisko"}, {49, "Imie"}}, 4,
         {{2, "Grupa"}, {14, "Nazwa grupy"}}, 15, "Grupy, do których należy użytkownik");
    // A group typed in belongs to the user the header stands on.
    screen::BLCHANGE(kOpGet, block_of([](Args a) {
                         if (a.size() > 3 && !arg(a, 0).logical_or(true) && a[3].is_array())
                             for (const Value& e : *a[3].array())
                                 if (e.is_array() && e.size() >= 8 && e.at(8).text_or() == "PESEL")
                                     e.at(1) = Value(field_of("TUZ", "PESEL"));
                         return Value();
                     }),
                     {}, {});
    // The detail scope is the padded PESEL of the user under the cursor, a prefix of the TUPR
    // order PESEL+GRUPA; with no user, a one-byte key is returned instead.
    const Value scope = block_of([](Args) {
        std::string pesel = field_of("TUZ", "PESEL");
        if (pesel.empty()) return Value(std::string(1, '\x01'));
        pesel.resize(11, ' ');
        return Value(pesel);
    });
    screen::NFORM(form_args("TUZ", 5, 12, Value(), "TUPR", 16, scope));
}

void FGEWID(int with_functions) {
    ScreenTables t{"TNFG", "TG"};
    if (!t.ok()) return;
    HotKeys keys;
    keys.add(
        kF7,
        [] {
            // F7 acts only on function records (WSKAZNIK F) and F6 only on group records, each
            // editing that record's links in TG.
            if (field_of("TNFG", "WSKAZNIK") != "F") return;
            UZGR(LinkOwner::Function, field_of("TNFG", "SYMBOL"), field_of("TNFG", "SYMBOL"),
                 field_of("TNFG", "NAZWA"));
            call_if_registered("F_FRMALLDISP");
        },
        "Grupy uprawnień");
    keys.add(
        kF6,
        [] {
            if (field_of("TNFG", "WSKAZNIK") != "G") return;
            UZGR(LinkOwner::Group, field_of("TNFG", "SYMBOL"), field_of("TNFG", "SYMBOL"),
                 field_of("TNFG", "NAZWA"));
            call_if_registered("F_FRMALLDISP");
        },
        "Funkcje");
    keys.add(
        kF9, [] { startup::alert("Tu będzie definicja nowej grupy"); }, "Funkcje należące do grupy");

    open_by_selection();
    screen::BLCHANGE(
        kOpAssign, {}, block_of([](Args a) {
            // As in SOUEWID: TNFG columns for the header, and TG links with the group name for the
            // detail.
            const bool header = dbf::select() == dbf::area_of("TNFG");
            if (!a.empty())
                a[0] = header ? elements({{"WSKAZNIK", 2, "@!"}, {"SYMBOL", 12, "@!"}, {"NAZWA", 24, ""}})
                              : elements({{"GRUPA", 2, "@!"},
                                          {"FUNKCJA", 0, ""},
                                          {"NAZWA", 14, "", block_of([](Args) {
                                               return name_of('G', field_of("TG", "GRUPA"));
                                           })}});
            return Value();
        }),
        {});
    draw("Ewidencja funkcji", {{2, "Wskaźnik"}, {12, "Symbol"}, {24, "Nazwa"}}, 4,
         {{2, "Grupa"}, {14, "Nazwa grupy"}}, 15,
         with_functions ? "Grupy, do których należy funkcja" : nullptr);
    // A link typed into the detail takes the function symbol of the header record as its FUNKCJA.
    screen::BLCHANGE(kOpGet, block_of([](Args a) {
                         if (a.size() > 3 && !arg(a, 0).logical_or(true) && a[3].is_array())
                             for (const Value& e : *a[3].array())
                                 if (e.is_array() && e.size() >= 8 && e.at(8).text_or() == "FUNKCJA")
                                     e.at(1) = Value(field_of("TNFG", "SYMBOL"));
                         return Value();
                     }),
                     {}, {});
    // Groups only: one box from row 5 to 21 whose scope G limits TNFG's order 1 (WSKAZNIK+SYMBOL)
    // to group records; F6 and F9 still apply.
    if (!with_functions) {
        const Value groups = block_of([](Args) { return Value("G"); });
        screen::NFORM(form_args("TNFG", 5, 21, groups, nullptr, 0, Value()));
        return;
    }
    // The detail scope is the function symbol padded to 10, a prefix of TG order 1
    // (FUNKCJA+GRUPA); a group record under the cursor gets a one-byte key instead.
    const Value scope = block_of([](Args) {
        if (field_of("TNFG", "WSKAZNIK") != "F") return Value(std::string(1, '\x01'));
        std::string symbol = field_of("TNFG", "SYMBOL");
        symbol.resize(10, ' ');
        return Value(symbol);
    });
    screen::NFORM(form_args("TNFG", 5, 12, Value(), "TG", 16, scope));
}

void USTEWSOU() {
    // Each tab calls its screen and answers true; FGEWID(1) gives functions with their groups, and
    // FGEWID(0) the groups alone.
    screen::EWGRADD(Value(-1), block_of([](Args) {
                        SOUEWID();
                        return Value(true);
                    }),
                    Value("Obsługa użytkowników."));
    screen::EWGRADD(Value(-2), block_of([](Args) {
                        FGEWID(1);
                        return Value(true);
                    }),
                    Value("Obsługa funkcji i grup uprawnień."));
    screen::EWGRADD(Value(-32), block_of([](Args) {
                        FGEWID(0);
                        return Value(true);
                    }),
                    Value("Obsługa grup uprawnień."));
}

void register_suite_user_screen_functions() {
    registry().add("SOUEWID", [](Args) {
        SOUEWID();
        return Value();
    });
    registry().add("FGEWID", [](Args a) {
        // With no argument, FGEWID shows functions with their groups.
        FGEWID(int_of(arg(a, 0), 1));
        return Value();
    });
    registry().add("USTEWSOU", [](Args) {
        USTEWSOU();
        return Value();
    });
}

}  // namespace vk::assets
