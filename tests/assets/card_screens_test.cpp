// The card forms on the scripted terminal over real workspace tables: the fields of screen 3 with their lookups
// (today's date, the algorithms' list of the posting symbol) and the way of liquidation of a liquidated card.
#include "assets/card_screens.h"

#include <algorithm>
#include <sstream>

#include "asset_tables.h"
#include "assets/card_header.h"
#include "assets/asset_areas.h"
#include "assets/asset_workspace.h"
#include "assets/card_register.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "support/fixed_clock.h"

namespace vk::assets {
namespace {

using test::d;
using test::r;

// A new card's buffer with number, name, group, both dates and the department filled.
Value entry_buffer(const char* department) {
    Value buffer = prepare_card("D").to_value();
    buffer.at(2) = Value(r("77", 11));
    buffer.at(3) = Value("KOPARKA");
    buffer.at(1) = Value("4910001");
    buffer.at(6) = buffer.at(7) = d(2024, 1, 15);
    buffer.at(4) = Value(department);
    return buffer;
}

class CardScreens : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        for (int n : kWorkspaceTables) open(n);
        forms_on_terminal();
        params[1] = Value(true);  // after the opening balance: the header offers the name only
        registry().add("ZALG", [](Args a) {
            put_field_value(arg(a, 0), Value("AMORT"));
            return Value();
        });
    }

    // A card made current, its update buffer.
    Value card(const Value& liquidated) {
        add(103, {{"NRINW", Value(r("5", 11))}, {"ARCHIWUM", Value(" ")}, {"NAZWA", Value("KOPARKA")},
                  {"GRUPA", Value("4910001")}, {"DATAN", d(2020, 5, 4)}, {"DATAL", liquidated}, {"STAN", Value(" ")}});
        dbf::AreaScope kst(103);
        dbf::go_top();
        return prepare_card("A").to_value();
    }
};

// Screen 3 from the name: the acquisition date's lookup sets today; past the spare fields a liquidated card
// has its way of liquidation (a drop-down without the blank entry), an active card goes on to the account; the
// posting symbol's lookup is the algorithms' list.
TEST_F(CardScreens, ScreenThreeLooksUpDatesAndSymbolsAndOffersTheWayOfLiquidation) {
    const test::FixedClock clock(Date::from_ymd(2026, 12, 15), 12 * 3600.0);
    struct Case {
        const char* title;
        Value liquidated;
        std::string keys_at_liquidation;  // on the way of liquidation, if any
        std::string splikw;
    };
    const std::vector<Case> cases = {
        {"liquidated", d(2024, 2, 10), "Tab\nDown\nEnter\nDown\n", "G"},
        {"active", Value(Date()), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        clear(103);
        const Value buffer = card(c.liquidated);
        const std::string keys = "Down\nTab\n" + std::string("Down\n") + "Down\nDown\nDown\nDown\nDown\nDown\nDown\nDown\nDown\n" +
                                 c.keys_at_liquidation + "Down\nTab\nCtrl+W\nEsc\n";
        with_keys(keys, [&] { card_form(3, buffer); });
        EXPECT_EQ(buffer.at(6).date_or(), Date::from_ymd(2026, 12, 15));
        EXPECT_EQ(std::string(text::rtrim(buffer.at(19).text_or())), c.splikw);
        EXPECT_EQ(std::string(text::rtrim(buffer.at(37).text_or())), "AMORT");
    }
}

// On the entry form a value refused when its field is left and confirmed past with a second Enter is refused
// again when the form ends: the form stays on it until a sound value is typed, and only that one is kept.
TEST_F(CardScreens, EntryFormKeepsNoRefusedValue) {
    params[1] = Value(false);
    add(98, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}});
    add(104, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Koparki")}});
    Value buffer = entry_buffer("PROD");
    bool added = false;
    // number, name, group, two dates, department, person: the value; the form ended, the value typed again;
    // the description saved and screen 2 accepted
    with_keys("Down\nDown\nDown\nDown\nDown\nDown\nDown\n\"-5\"\nEnter\nEnter\nPgDn\n"
              "\"5000\"\nEnter\nPgDn\nCtrl+W\nPgDn\n",
              [&] { added = DOPISZST(buffer, false); });
    EXPECT_TRUE(added);
    ASSERT_FALSE(alerts.empty());
    for (const std::string& a : alerts) EXPECT_EQ(a, "Wartość nie może być ujemna");
    for (int n : {12, 28, 29, 30, 31}) EXPECT_EQ(buffer.at(static_cast<size_t>(n)).num_or(0), 5000) << n;
}

// A person's number is kept right-aligned ("     1"); the number typed as the person list shows it ("1") finds
// that person in the update and the entry form alike, and the field keeps the stored form. A number or a name
// the table does not hold still offers the person's quick adding.
TEST_F(CardScreens, PersonFieldFindsTheTypedNumber) {
    params[1] = Value(false);
    add(97, {{"NREWID", Value(r("1", 6))}, {"NAZWISKO", Value("KOWALSKI JAN")}});
    add(97, {{"NREWID", Value(r("12", 6))}, {"NAZWISKO", Value("NOWAK ADAM")}});
    add(98, {{"DZIAL", Value("PROD")}, {"NAZWA", Value("Produkcja")}});
    add(104, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Koparki")}});
    add(103, {{"NRINW", Value(r("5", 11))}, {"ARCHIWUM", Value(" ")}, {"NAZWA", Value("KOPARKA")},
              {"GRUPA", Value("4910001")}, {"DATAN", d(2020, 5, 4)}, {"DATAP", d(2020, 5, 4)}, {"DZIAL", Value("PROD")},
              {"STAN", Value(" ")}});
    // name, group, receipt date, department, then the person; PgDn accepts the form
    auto update_form = [](const std::string& typed) {
        dbf::select(103);
        dbf::go_top();
        const Value buffer = prepare_card("A").to_value();
        const std::string keys = "Down\nDown\nDown\nDown\n\"" + typed + "\"\nEnter\nPgDn\n";
        return std::pair{keys, std::function<Value()>([buffer] {
                             card_form(1, buffer);
                             return buffer;
                         })};
    };
    // number, name, group, two dates, department, then the person; the form accepted, the description saved,
    // screen 2 finished
    auto entry_form = [](const std::string& typed) {
        const std::string keys = "Down\nDown\nDown\nDown\nDown\nDown\n\"" + typed + "\"\nEnter\nPgDn\nCtrl+W\nPgDn\n";
        return std::pair{keys, std::function<Value()>([] {
                             Value buffer = entry_buffer("PROD");
                             EXPECT_TRUE(DOPISZST(buffer, false));
                             return buffer;
                         })};
    };
    using Form = std::function<std::pair<std::string, std::function<Value()>>(const std::string&)>;
    struct Case {
        const char* title;
        Form form;
        std::string typed;
        const char* stored;  // the person slot after the form; nullptr: the quick adding was offered
    };
    const std::vector<Case> cases = {
        {"update form, a one-digit number", update_form, "1", "     1"},
        {"update form, a two-digit number", update_form, "12", "    12"},
        {"update form, the stored form typed", update_form, "     1", "     1"},
        {"entry form, a one-digit number", entry_form, "1", "     1"},
        {"update form, a number nobody has", update_form, "7", nullptr},
        {"update form, a name", update_form, "KOWAL", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto [keys, run] = c.form(c.typed);
        Value buffer;
        // The quick adding's dialog, when it opens, is left with Esc and the form with Esc.
        const auto screens = with_keys(keys + (c.stored ? "" : "Esc\nEsc\nEsc\nEsc\nEsc\n"), [&] { buffer = run(); });
        const bool offered = std::any_of(screens.begin(), screens.end(), [](const std::string& s) {
            return s.find("Wprowadź dane:") != std::string::npos;
        });
        EXPECT_EQ(offered, c.stored == nullptr);
        if (c.stored) {
            EXPECT_EQ(buffer.at(5).text_or(), c.stored);
        }
    }
}

// The events of a key script (a quoted text is one event a character); the screen at the wait after them is
// screens[events].
size_t events_of(const std::string& keys) {
    size_t n = 0;
    std::istringstream in(keys);
    for (std::string line; std::getline(in, line);) {
        if (line.size() >= 2 && line.front() == '"') {
            for (size_t i = 1; i + 1 < line.size(); ++i)
                if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++n;
        } else if (!line.empty()) {
            ++n;
        }
    }
    return n;
}

// Line `row` (0-24) of a screen as shown.
std::string line_of(const std::string& screen, int row) {
    std::istringstream in(screen);
    std::string line;
    for (int r = 0; r <= row && std::getline(in, line); ++r) {}
    return line;
}

// A value one field copies into others is on the screen at the next key, not only once the form is saved: a
// group's account and rate, the book rate into the tax rate (the rates of the entry form's second screen end in
// " %"). Before the opening balance the update form's department stands where the header showed its name,
// which is gone.
TEST_F(CardScreens, CopiedValuesAreShownAtOnce) {
    params[1] = Value(false);
    add(98, {{"DZIAL", Value("ADM")}, {"NAZWA", Value("Administracja")}});
    add(104, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Koparki")}, {"STAWKA", test::amount(12.5)},
              {"KONTO", Value("0112")}});
    add(104, {{"GRUPA", Value("4920002")}, {"NAZWA", Value("Dzwigi")}, {"STAWKA", test::amount(30)},
              {"KONTO", Value("0119")}});
    add(103, {{"NRINW", Value(r("5", 11))}, {"ARCHIWUM", Value(" ")}, {"NAZWA", Value("KOPARKA")},
              {"GRUPA", Value("4910001")}, {"DATAN", d(2020, 5, 4)}, {"DATAP", d(2020, 5, 4)}, {"DZIAL", Value("ADM")},
              {"STAN", Value(" ")}});
    auto entry_form = [] {
        Value buffer = entry_buffer("ADM");
        DOPISZST(buffer, false);
    };
    auto update_form = [] {
        dbf::select(103);
        dbf::go_top();
        const Value buffer = prepare_card("A").to_value();
        EKR_NAGL();
        PISZ_NAGL();
        card_form(1, buffer);
    };
    std::string to_tax_rate = "PgDn\nCtrl+W\n";  // screen 2: twelve months and the method before the rate
    for (int i = 0; i < 13; ++i) to_tax_rate += "Down\n";
    struct Case {
        const char* title;
        std::function<void()> form;
        std::string keys;  // the screen after them is looked at
        int row;
        const char* shown;
        const char* gone;
    };
    const std::vector<Case> cases = {
        {"entry form: the group's account", entry_form, "Down\nDown\n\"4920002\"\nEnter\n", 16, "0119", nullptr},
        {"entry form: the book rate into the tax rate", entry_form, to_tax_rate + "\"33\"\nEnter\n", 15,
         "33.00 %", nullptr},
        {"update form: the group's rate", update_form, "Down\n\"4920002\"\nEnter\n", 11, "30.00", nullptr},
        {"update form: the department", update_form, "", 6, "ADM", "stracja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const auto screens = with_keys(c.keys + "Esc\nEsc\nEsc\n", c.form);
        const size_t events = events_of(c.keys);
        ASSERT_GT(screens.size(), events);
        const std::string row = line_of(screens[events], c.row);
        EXPECT_NE(row.find(c.shown), std::string::npos) << row;
        if (c.gone) {
            EXPECT_EQ(row.find(c.gone), std::string::npos) << row;
        }
    }
}

// The value and depreciation screens (book and tax alike) set each column title over its amount
// ("999,999,999.99" from columns 3, 18, 33, 48, 64), ending where the amount ends, with a blank before it.
TEST_F(CardScreens, ColumnTitlesStandOverTheirAmounts) {
    add(103, {{"NRINW", Value(r("5", 11))}, {"ARCHIWUM", Value(" ")}, {"NAZWA", Value("KOPARKA")},
              {"POKAZ_AMP", Value(true)}});
    dbf::select(103);
    dbf::go_top();
    CONTAINER(3, Value("BI"));
    struct Title {
        int row;
        int amount_col;
        const char* text;
    };
    const std::vector<Title> titles = {
        {15, 3, "Bilans otwarcia"}, {15, 18, "Zwiększenia"},    {15, 33, "Zmniejszenia"},
        {15, 48, "Kor. Biegłego"},  {15, 64, "Wart. Brutto"},   {19, 3, "Bilans otwarcia"},
        {19, 18, "Korekty umorz."}, {19, 33, "Umorzenie roku"}, {19, 64, "Akt.wart.Umorz."},
    };
    // From screen 3 to screen 1, then to screen 2, each looked at while a key is awaited.
    const auto screens = with_keys("Esc\nEsc\n", [] {
        CONTAINER(1, Value(3));
        ZMIANAEKR();
        term::next_event();
        ZMIANAEKR();
        term::next_event();
    });
    ASSERT_EQ(screens.size(), 2u);
    for (size_t n = 0; n < screens.size(); ++n) {
        for (const Title& t : titles) {
            SCOPED_TRACE(std::to_string(n + 1) + ": " + t.text);
            const std::string title = t.text, line = line_of(screens[n], t.row);
            const size_t end = static_cast<size_t>(t.amount_col) + 14;
            ASSERT_GE(line.size(), end) << line;
            EXPECT_EQ(line.substr(end - title.size(), title.size()), title) << line;
            EXPECT_EQ(line[end - title.size() - 1], ' ') << line;
        }
    }
}

}  // namespace
}  // namespace vk::assets
