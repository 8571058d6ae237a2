// The register of documents driven through its screens on the scripted terminal over small workspace tables:
// a document of every class entered in the form, what it leaves in the tables and on the screen, the type
// chosen from its list, the way back from the class fields to the type, and the movement between cards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <utility>

#include "assets/asset_tables.h"
#include "assets/asset_areas.h"
#include "assets/asset_workspace.h"
#include "assets/calendar.h"
#include "assets/module_params.h"
#include "documents/document_register.h"
#include "documents/document_writer.h"
#include "platform/calls/error.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/register_group.h"
#include "printing/printer_config.h"
#include "screen/stores.h"
#include "startup/ini_file.h"
#include "startup/param_store.h"
#include "startup/users.h"
#include "tables/change_register.h"
#include "tables/opener.h"
#include "tables/write_journal.h"
#include "assets/test_files.h"
#include "other_station.h"
#include "support/child_process.h"
#include "support/key_script.h"
#include "support/killed_at.h"

namespace vk::documents {
namespace {

using test::amount;
using test::d;
using test::r;
using assets::table_area;

std::string text_of(const Value& v) {
    if (v.is_number()) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.2f", v.num_or(0));
        return buf;
    }
    if (v.is_date()) return v.date_or().empty() ? "" : v.date_or().dtos();
    return std::string(text::alltrim(v.text_or()));
}

class DocumentScreens : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        // The installation has its printer list: a user without one is asked first to set up the machine's
        // printers.
        const std::optional<Value> printer = printing::WINPRNINITCONFIG(printing::kVirtualPrinter);
        ASSERT_TRUE(printer);
        ASSERT_TRUE(startup::edit_ini_file(startup::kParamValFile, [&](startup::TExtIniFile& ini) {
            ini.WriteArray("SYSTEM", "PRINTERS", Value::make_array({*printer}));
        }));
        for (int n : assets::kWorkspaceTables) open(n);
        forms_on_terminal();
        startup::USER_SYSTEM(14);
        startup::current_user().rights = std::string(25, '0');
        params[1] = Value(true);    // opening balance approved
        params[7] = Value("B");
        params[23] = Value(false);  // no depreciation plan
        for (const char* k : {"PR", "RO", "ZW", "KB", "KU", "MM", "ZD"})
            add(99, {{"TYPDOK", Value(k)}, {"RODZAJ", Value("01")}, {"KLASA", Value(k)},
                     {"NAZWA", Value(std::string("Dokument ") + k)}});
        add(99, {{"TYPDOK", Value("ZX")}, {"RODZAJ", Value("02")}, {"KLASA", Value("ZW")},
                 {"NAZWA", Value("Przecena")}});
        add(98, {{"DZIAL", Value("D1")}, {"NAZWA", Value("Produkcja")}});
        add(98, {{"DZIAL", Value("D2")}, {"NAZWA", Value("Magazyn")}});
        add(97, {{"NREWID", Value("O1")}, {"NAZWISKO", Value("Kowalski Jan")}});
        add(97, {{"NREWID", Value("O2")}, {"NAZWISKO", Value("Nowak Anna")}});
        add(104, {{"GRUPA", Value("4910001")}, {"NAZWA", Value("Maszyny")}, {"STAWKA", amount(10)}});
        add(104, {{"GRUPA", Value("4920002")}, {"NAZWA", Value("Obrabiarki")}, {"STAWKA", amount(25)}});
        card("1", "WIERTARKA");
        card("2", "FREZARKA");
        card("3", "TOKARKA");
        dbf::select(table_area("KST"));
        dbf::set_order(assets::kCardsByNumber);
        dbf::go_top();
    }

    void card(const char* nrinw, const char* name) {
        add(103, {{"NRINW", Value(r(nrinw, 11))}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("4910001")},
                  {"NAZWA", Value(name)}, {"STAN", Value(" ")}, {"DATAP", d(2024, 1, 10)}, {"DZIAL", Value("D1")},
                  {"OSOBA", Value("O1")}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")},
                  {"STAWKAK", amount(10)}, {"STAWKAP", amount(10)}, {"WSPOLCZK", amount(1)},
                  {"WSPOLCZP", amount(1)}, {"WARTOSCP", amount(1000)}});
        add(96, {{"NRINW", Value(r(nrinw, 11))}, {"ROK", Value("2024")}, {"GRUPA", Value("4910001")},
                 {"W_BOK", amount(1000)}, {"W_BOP", amount(1000)}, {"W_PRZESZK", amount(1000)},
                 {"W_PRZESZP", amount(1000)}, {"UM_BOK", amount(200)}, {"UM_BOP", amount(200)},
                 {"UM_PRZESZK", amount(200)}, {"UM_PRZESZP", amount(200)}});
        add(92, {{"NRINW", Value(r(nrinw, 11))}, {"RRRRMM", Value("202402")}, {"GRUPA", Value("4910001")}});
        add(91, {{"NRINW", Value(r(nrinw, 11))}, {"KLASA", Value("PR")}, {"TYPDOK", Value("PR01")},
                 {"NRDOK", Value(r(nrinw, 10))}, {"DATADOK", d(2024, 1, 10)}, {"WARTOSCK", amount(1000)},
                 {"WARTOSCP", amount(1000)}});
    }

    // Runs fn on the scripted terminal with the keys (one a line); the screens shown, in UTF-8.
    std::vector<std::string> with_keys(const std::string& keys, const std::function<void()>& fn) {
        const test::KeyRun run = test::run_on_keys(keys, fn);
        if (run.keys_ran_out) ADD_FAILURE() << "the keys ran out";
        return run.screens;
    }
    // The register of all documents run with the keys, then left.
    std::vector<std::string> all_documents(const std::string& keys) {
        return with_keys(keys + "Esc\n", [] { STEWIDOK(Value("")); });
    }

    // A field of the last document (by record number) of the asset, of its card, of its yearly row.
    static std::string last_document(const char* nrinw, const char* field) {
        assets::InArea in(table_area("DOKRUCH"));
        dbf::set_order(0);
        std::string out = "(none)";
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            if (text_of(dbf::get("NRINW")) == nrinw) out = text_of(dbf::get(field));
        return out;
    }
    static std::string card_field(const char* nrinw, const char* field) {
        assets::InArea in(table_area("KST"));
        dbf::set_order(assets::kCardsByNumber);
        return dbf::seek(Value(r(nrinw, 11))) ? text_of(dbf::get(field)) : "(none)";
    }
    static std::string year_field(const char* nrinw, const char* field) {
        assets::InArea in(table_area("ROCZ"));
        dbf::set_order(1);
        return dbf::seek(Value(r(nrinw, 11) + "2024")) ? text_of(dbf::get(field)) : "(none)";
    }
    static bool shown(const std::vector<std::string>& screens, const std::string& cp852) {
        const std::string wanted = text::cp852_to_utf8(cp852);
        for (const auto& s : screens)
            if (s.find(wanted) != std::string::npos) return true;
        return false;
    }
};

// A type of four characters fills its field and moves on to the number; the number proposed is taken with Enter.
// Each document is entered for a card in the register of all documents, its comment saved with Ctrl+W, and the
// next new document left with Esc.
TEST_F(DocumentScreens, TransferMovesTheCardAndItsDeletionMovesItBack) {
    auto screens = all_documents("\"D\"\n\"MM01\"\nEnter\n\"2\"\nEnter\nEnter\n\"D2\"\nEnter\n\"O2\"\nEnter\n"
                                 "\"Do magazynu\"\nCtrl+W\nEsc\n");
    EXPECT_EQ(last_document("2", "KLASA"), "MM");
    EXPECT_EQ(last_document("2", "DATADOK"), "20240331");
    EXPECT_EQ(last_document("2", "DZIAL"), "D2");
    EXPECT_EQ(last_document("2", "OSOBA"), "O2");
    EXPECT_EQ(last_document("2", "DZIALP"), "D1");
    EXPECT_EQ(last_document("2", "OSOBAP"), "O1");
    EXPECT_EQ(card_field("2", "DZIAL"), "D2");
    EXPECT_EQ(card_field("2", "OSOBA"), "O2");
    EXPECT_EQ(card_field("1", "DZIAL"), "D1");
    // The list shows it with the new and the previous place by name.
    const std::string& last = screens.back();
    EXPECT_NE(last.find(text::cp852_to_utf8("ZMIANA MIEJSCA UŻYTKOWANIA")), std::string::npos) << last;
    EXPECT_NE(last.find("Magazyn"), std::string::npos) << last;
    EXPECT_NE(last.find("Produkcja"), std::string::npos) << last;
    EXPECT_NE(last.find("Do magazynu"), std::string::npos) << last;

    // Deleted (the list stands on it, the last document): the card is back in its place.
    all_documents("\"K\"\nUp\nEnter\n");
    EXPECT_EQ(last_document("2", "KLASA"), "PR");
    EXPECT_EQ(card_field("2", "DZIAL"), "D1");
    EXPECT_EQ(card_field("2", "OSOBA"), "O1");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(DocumentScreens, ExpertCorrectionTakesNewRatesAndCorrectsTheYear) {
    all_documents("\"D\"\n\"KB01\"\nEnter\n\"1\"\nEnter\nEnter\n"
                  // book: method, value, depreciation, rate, coefficient; tax the same
                  "Enter\n\"100\"\nEnter\n\"10\"\nEnter\n\"15\"\nEnter\nEnter\n"
                  "Enter\n\"120\"\nEnter\n\"12\"\nEnter\n\"20\"\nEnter\nEnter\n"
                  "Ctrl+W\nEsc\n");
    EXPECT_EQ(last_document("1", "KLASA"), "KB");
    EXPECT_EQ(last_document("1", "STAWKAKP"), "10.00");
    EXPECT_EQ(card_field("1", "STAWKAK"), "15.00");
    EXPECT_EQ(card_field("1", "STAWKAP"), "20.00");
    EXPECT_EQ(year_field("1", "W_KBK"), "100.00");
    EXPECT_EQ(year_field("1", "W_KBP"), "120.00");
    EXPECT_EQ(year_field("1", "UM_KORK"), "10.00");
    EXPECT_EQ(year_field("1", "UM_KORP"), "12.00");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

TEST_F(DocumentScreens, LiquidationTakesTheCardsValues) {
    auto screens = all_documents("\"D\"\n\"RO01\"\nEnter\n\"3\"\nEnter\nEnter\nEnter\nEnter\nCtrl+W\nEsc\n");
    EXPECT_EQ(last_document("3", "KLASA"), "RO");
    EXPECT_EQ(last_document("3", "WARTOSCK"), "1000.00");
    EXPECT_EQ(last_document("3", "UMORZK"), "200.00");
    EXPECT_EQ(last_document("3", "DATA"), "20240331");
    EXPECT_EQ(card_field("3", "STAN"), "Z");
    EXPECT_EQ(card_field("3", "DATAL"), "20240331");
    EXPECT_EQ(card_field("3", "SPLIKW"), "S");
    EXPECT_EQ(year_field("3", "W_ZMK"), "1000.00");
    EXPECT_EQ(year_field("3", "UM_KORK"), "-200.00");
    EXPECT_TRUE(shown(screens, "LIKWIDACJA CAŁKOWITA"));
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// Entering the liquidation date takes the document's date as typed, and so does a form ended before it; a
// liquidation date typed stays while the document's date does not change.
TEST_F(DocumentScreens, LiquidationDateTakesTheDocumentDate) {
    card("4", "PRASA");
    const struct {
        const char* what;
        const char* nrinw;
        const char* keys;  // from the document's date to the end of the form
        const char* date;
    } cases[] = {
        {"the document's date typed", "1", "\"2024.03.10\"\nEnter\nEnter\n", "20240310"},
        {"the liquidation date typed", "2", "\"2024.03.10\"\n\"2024.03.15\"\nEnter\n", "20240315"},
        {"the document's date typed again", "3", "\"2024.03.10\"\nUp\n\"2024.03.12\"\nEnter\nEnter\n",
         "20240312"},
        {"the typed one kept on the way back", "4",
         "\"2024.03.10\"\n\"2024.03.15\"\nUp\nUp\nEnter\nEnter\nEnter\n", "20240315"},
        {"the form ended at the document's date", "5", "\"2024.03.1\"\nPgDn\n", "20240311"},
    };
    card("5", "SZLIFIERKA");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        all_documents(std::string("\"D\"\n\"RO01\"\nEnter\n\"") + c.nrinw + "\"\nEnter\n" + c.keys +
                      "Ctrl+W\nEsc\n");
        EXPECT_EQ(last_document(c.nrinw, "KLASA"), "RO");
        EXPECT_EQ(last_document(c.nrinw, "DATA"), c.date);
        EXPECT_EQ(card_field(c.nrinw, "DATAL"), c.date);
    }
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// The frame of a new document tells of it: not approved, the state of its card (that of another card once one is
// typed); the document the list stands on is told of again when the form is left.
TEST_F(DocumentScreens, NewDocumentFrameTellsOfTheNewDocument) {
    add(103, {{"NRINW", Value(r("4", 11))}, {"ARCHIWUM", Value(" ")}, {"NAZWA", Value("PRASA")}, {"STAN", Value("C")}});
    add(91, {{"NRINW", Value(r("4", 11))}, {"KLASA", Value("PR")}, {"TYPDOK", Value("PR01")},
             {"NRDOK", Value(r("8", 10))}, {"DATADOK", d(2024, 2, 20)}, {"RRRRMM", Value("202402")}});
    const auto screens = all_documents("\"D\"\n\"ZW01\"\nEnter\n\"1\"\nEnter\nEsc\n");
    auto bottom = [](const std::string& screen) {
        std::istringstream in(screen);
        std::string row;
        for (int n = 0; n <= 23 && std::getline(in, row); ++n) {}
        return row;
    };
    // The last screen showing `marker`.
    auto last_with = [&](const char* marker) {
        for (auto it = screens.rbegin(); it != screens.rend(); ++it)
            if (it->find(text::cp852_to_utf8(marker)) != std::string::npos) return *it;
        ADD_FAILURE() << "no screen shows " << marker;
        return std::string();
    };
    const struct {
        const char* what;
        const char* marker;  // of the screen
        const char* approval;
        const char* state;
    } cases[] = {
        {"the new form", "Typ   -", "Dokument niezatwierdzony", "Stan: Czasowo nieczynny"},
        {"another card typed", "Nr inwentarzowy           1", "Dokument niezatwierdzony", "Stan: Aktywny"},
        {"the form left", "Szukaj", "Dokument zatwierdzony", "Stan: Czasowo nieczynny"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string row = bottom(last_with(c.marker));
        EXPECT_NE(row.find(c.approval), std::string::npos) << row;
        EXPECT_NE(row.find(c.state), std::string::npos) << row;
    }
}

TEST_F(DocumentScreens, DataChangeRenumbersAndRegroupsTheCard) {
    const auto screens = all_documents("\"D\"\n\"ZD01\"\nEnter\n\"2\"\nEnter\nEnter\n\"42\"\nEnter\n\"4920002\"\nEnter\n"
                  // state, then the method blocks as they are
                  "Enter\nEnter\nEnter\nEnter\nEnter\nEnter\nEnter\nCtrl+W\nEsc\n");
    EXPECT_EQ(last_document("42", "KLASA"), "ZD");
    EXPECT_EQ(last_document("42", "NRINWP"), "2");
    EXPECT_EQ(last_document("42", "GRUPAP"), "4910001");
    EXPECT_EQ(card_field("2", "NAZWA"), "(none)");
    EXPECT_EQ(card_field("42", "NAZWA"), "FREZARKA");
    EXPECT_EQ(card_field("42", "GRUPA"), "4920002");
    // The new group's rate for both methods.
    EXPECT_EQ(card_field("42", "STAWKAK"), "25.00");
    EXPECT_EQ(card_field("42", "STAWKAP"), "25.00");
    EXPECT_EQ(year_field("42", "GRUPA"), "4920002");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    // The form's labels stand apart from their values.
    for (const char* shown_text : {"Nowy Nr inwent. ", "Grupa 492-0002", "Stan [Aktywny"})
        EXPECT_TRUE(shown(screens, shown_text)) << shown_text;
}

// With left-aligned inventory numbers a number typed in the register of all documents is aligned the same way:
// the card is found, and a data change to another card's number is refused.
TEST_F(DocumentScreens, LeftAlignedNumbersAreFoundAndKeptApart) {
    params[32] = Value(false);  // inventory numbers aligned left
    for (const char* nrinw : {"L7", "L8"}) {
        const std::string left = std::string(nrinw) + std::string(11 - std::strlen(nrinw), ' ');
        add(103, {{"NRINW", Value(left)}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("4910001")},
                  {"NAZWA", Value(nrinw)}, {"STAN", Value(" ")}, {"DATAP", d(2024, 1, 10)}, {"DZIAL", Value("D1")},
                  {"OSOBA", Value("O1")}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")},
                  {"STAWKAK", amount(10)}, {"STAWKAP", amount(10)}, {"WSPOLCZK", amount(1)},
                  {"WSPOLCZP", amount(1)}, {"WARTOSCP", amount(1000)}});
        add(96, {{"NRINW", Value(left)}, {"ROK", Value("2024")}, {"GRUPA", Value("4910001")},
                 {"W_BOK", amount(1000)}, {"W_BOP", amount(1000)}});
    }
    all_documents("\"D\"\n\"MM01\"\nEnter\n\"L7\"\nEnter\nEnter\n\"D2\"\nEnter\n\"O2\"\nEnter\n"
                  "\"Do magazynu\"\nCtrl+W\nEsc\n");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
    EXPECT_EQ(last_document("L7", "KLASA"), "MM");
    assets::InArea kst(table_area("KST"));
    dbf::set_order(assets::kCardsByNumber);
    ASSERT_TRUE(dbf::seek(Value(std::string("L7") + std::string(9, ' '))));
    EXPECT_EQ(text_of(dbf::get("DZIAL")), "D2");

    // The new number of a data change names the other card: refused, and the form left.
    all_documents("\"D\"\n\"ZD01\"\nEnter\n\"L7\"\nEnter\nEnter\n\"L8\"\nEnter\nEsc\nEsc\n");
    ASSERT_FALSE(alerts.empty());
    EXPECT_NE(alerts.back().find("Numer już użyty dla środka trwałego"), std::string::npos) << alerts.back();
    EXPECT_EQ(last_document("L7", "KLASA"), "MM");
}

// The type chosen from its list (an empty type opens it); Up from the class fields goes back to the type, and
// another type's class replaces the fields.
TEST_F(DocumentScreens, TypeFromItsListAndBackFromTheClassFields) {
    auto screens = all_documents("\"D\"\nEnter\nEnd\nEnter\nEnter\n"
                                 // a value change's fields; back up to the type and a depreciation correction
                                 "Up\nUp\n\"KU01\"\nEnter\n\"1\"\nEnter\nEnter\n\"50\"\nEnter\n\"60\"\nEnter\n"
                                 "Ctrl+W\nEsc\n");
    EXPECT_TRUE(shown(screens, "Podpowiedź dla pola Typ dokumentu:"));
    EXPECT_TRUE(shown(screens, "Klas. Typ Rodzaj Nazwa"));
    EXPECT_TRUE(shown(screens, "Typ ZX-02 PRZECENA"));
    EXPECT_EQ(last_document("1", "KLASA"), "KU");
    EXPECT_EQ(last_document("1", "TYPDOK"), "KU01");
    EXPECT_EQ(last_document("1", "UMORZK"), "50.00");
    EXPECT_EQ(last_document("1", "UMORZP"), "60.00");
    EXPECT_EQ(year_field("1", "UM_KORK"), "50.00");
    EXPECT_EQ(year_field("1", "UM_KORP"), "60.00");
    EXPECT_EQ(year_field("1", "W_ZWK"), "0.00");
    // The form of the correction shows none of the value change's fields.
    bool correction_with_values = false;
    for (const auto& s : screens)
        correction_with_values |= s.find(text::cp852_to_utf8("KOREKTA UMORZENIA")) != std::string::npos &&
                                  s.find(text::cp852_to_utf8("Wartość    księgowa")) != std::string::npos;
    EXPECT_FALSE(correction_with_values);
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// A document added in the register of all documents while the register of changes records additions, stopped at
// each write (killed, or one write failing): the document, the card's yearly increase and the register's row of
// the addition are all there or none of them, never the document without its row. A failed save says so once.
TEST_F(DocumentScreens, ADocumentAddedWithItsRowOfChangesIsWholeOrNoneAfterAStop) {
    const char* const kChanges = "\\TQ\\INSTAL\\REJZMIA.DBF";
    {
        dbf::Structure fields;
        for (const tables::FieldEntry& f : tables::change_register_table().fields)
            fields.push_back({f.name, f.type, f.len, f.dec});
        ASSERT_TRUE(dbf::create(kChanges, fields));
    }
    ASSERT_TRUE(tables::ZMIAINI());
    const std::filesystem::path install = os::to_host(kChanges).parent_path();
    const std::filesystem::path data = [] {
        dbf::AreaScope a(table_area("DOKRUCH"));
        return std::filesystem::path(dbf::table_path()).parent_path();
    }();
    // The documents of card 1 of the increase's class, its yearly increase, and the register's rows of additions.
    auto state = [&] {
        tables::recover_journals(install);
        tables::recover_journals(data);
        for (int n : assets::kWorkspaceTables) open(n);
        std::vector<std::string> now;
        {
            assets::InArea in(table_area("DOKRUCH"));
            for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
                if (text_of(dbf::get("NRINW")) == "1" && text_of(dbf::get("KLASA")) == "ZW")
                    now.push_back("document " + text_of(dbf::get("WARTOSCK")));
        }
        now.push_back("increase " + year_field("1", "W_ZWK"));
        dbf::AreaScope changes(300);
        EXPECT_TRUE(dbf::use(kChanges));
        for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
            now.push_back("row " + text_of(dbf::get("NAZWAZB")) + " " + text_of(dbf::get("POLE")));
        dbf::close();
        return now;
    };
    dbf::close_all();
    const auto saved_data = test::file_contents(data), saved_install = test::file_contents(install);
    auto put_back = [&] {
        dbf::close_all();
        test::put_file_contents(data, saved_data);
        test::put_file_contents(install, saved_install);
    };
    auto add = [&] {
        for (int n : assets::kWorkspaceTables) open(n);
        test::run_on_keys("\"D\"\n\"ZW01\"\nEnter\n\"1\"\nEnter\nEnter\n\"10\"\nEnter\n\"12\"\nEnter\n\"Podwyzka\"\n"
                          "Ctrl+W\nEsc\nEsc\nEsc\nEsc\n",
                          [] { STEWIDOK(Value("")); });
    };
    const std::vector<std::string> before = state();
    add();
    dbf::close_all();
    const std::vector<std::string> after = state();
    EXPECT_EQ(after.size(), before.size() + 2) << "the document and its row";
    EXPECT_NE(std::find(after.begin(), after.end(), "document 10.00"), after.end());
    const bool stopped = test::stopped_at_each_write(
        [&] {
            put_back();
            alerts.clear();
        },
        add,
        [&](const std::string& stop) {
            dbf::close_all();
            const std::vector<std::string> now = state();
            EXPECT_TRUE(now == before || now == after) << stop << ": " << ::testing::PrintToString(now);
            if (stop.ends_with("failing")) {
                EXPECT_EQ(alerts.size(), now == before ? 1u : 0u) << stop << ": " << ::testing::PrintToString(alerts);
            }
        });
    EXPECT_TRUE(stopped);
    put_back();
    tables::reset_change_register();
}

// A receipt of two: its form, then the new card's two screens; two documents and two cards with consecutive
// numbers, the card's values in its yearly row.
TEST_F(DocumentScreens, ReceiptOfTwoCreatesTwoCards) {
    auto screens = all_documents("\"D\"\n\"PR01\"\nEnter\nEnter\n\"2\"\nEnter\n\"Zakup\"\nCtrl+W\n"
                                 // the card: number as proposed, name, group (fills its field), the dates,
                                 // department, person and value; its description; screen 2 as it is
                                 "Enter\n\"NOWA PILA\"\nEnter\n\"4910001\"\nEnter\nEnter\n\"D2\"\nEnter\n\"O2\"\nEnter\n"
                                 "\"300\"\nEnter\nPgDn\nCtrl+W\nPgDn\nEsc\n");
    EXPECT_TRUE(shown(screens, "DOPISYWANIE ŚRODKA TRWAŁEGO EKRAN 1"));
    // The new card starts blank, not as the card the register stood on.
    for (const auto& s : screens) {
        if (s.find(text::cp852_to_utf8("DOPISYWANIE ŚRODKA TRWAŁEGO")) != std::string::npos) {
            EXPECT_EQ(s.find("TOKARKA"), std::string::npos) << s;
        }
    }
    for (const char* n : {"4", "5"}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(last_document(n, "KLASA"), "PR");
        EXPECT_EQ(last_document(n, "DATADOK"), "20240331");
        EXPECT_EQ(last_document(n, "WARTOSCK"), "300.00");
        EXPECT_EQ(last_document(n, "OPIS"), "Zakup");
        EXPECT_EQ(card_field(n, "NAZWA"), "NOWA PILA");
        EXPECT_EQ(card_field(n, "DZIAL"), "D2");
        EXPECT_EQ(card_field(n, "OSOBA"), "O2");
        EXPECT_EQ(year_field(n, "W_ZWK"), "300.00");
    }
    EXPECT_EQ(last_document("4", "NRDOK"), "4");
    EXPECT_EQ(last_document("5", "NRDOK"), "5");
    EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// The search of all documents by a range of inventory numbers stands the register on the document found.
TEST_F(DocumentScreens, SearchOfAllDocumentsFindsByInventoryNumber) {
    const auto screens = all_documents("\"S\"\nEnter\nEnter\nEnter\nEnter\nEnter\nEnter\n\"2\"\nEnter\n\"2\"\nEnter\n"
                                       // the order as it is; the one document found is taken
                                       "Enter\n");
    EXPECT_TRUE(shown(screens, "Podaj parametry wyszukiwania."));
    EXPECT_TRUE(shown(screens, "Nr inwentarzowy od:           2"));
    ASSERT_GE(screens.size(), 2u);
    EXPECT_NE(screens.front().find("Nr inw.           3 Nazwa TOKARKA"), std::string::npos) << screens.front();
    const std::string& found = screens.back();
    EXPECT_NE(found.find("Nr inw.           2 Nazwa FREZARKA"), std::string::npos) << found;
    EXPECT_NE(found.find("Nr dokumentu:          2"), std::string::npos) << found;
}

// A value decrease or a depreciation correction that would leave the asset's accumulated depreciation above its
// gross value (1,000.00, 800.00 written off, 600.00 of it by a stored correction) is stored only when the user
// confirms it; one that leaves a net value of zero or more is stored without a word.
TEST_F(DocumentScreens, ANegativeNetValueIsStoredOnlyWhenConfirmed) {
    const std::string kAsked =
        "Umorzenie przekroczy wartość brutto środka trwałego;(wartość netto mniejsza od zera).;Czy zapisać dokument?";
    add(91, {{"NRINW", Value(r("1", 11))}, {"KLASA", Value("KU")}, {"TYPDOK", Value("KU01")},
             {"NRDOK", Value(r("9", 10))}, {"DATADOK", d(2024, 3, 5)}, {"UMORZK", amount(600)},
             {"UMORZP", amount(600)}});
    {
        assets::InArea in(table_area("ROCZ"));
        dbf::go_top();
        ASSERT_TRUE(dbf::rlock());
        dbf::put("UM_KORK", amount(600));
        dbf::put("UM_KORP", amount(600));
        dbf::commit();
        dbf::unlock();
    }
    const struct {
        const char* what;
        const char* mode;
        const char* type;
        int64_t value, depreciation;  // cents, both sides
        bool asked;
    } cases[] = {
        {"a decrease below the depreciation", "D", "ZW01", -25000, 0, true},
        {"a decrease down to the depreciation", "D", "ZW01", -20000, 0, false},
        {"a correction above the gross value", "D", "KU01", 0, 25000, true},
        {"a correction up to the gross value", "D", "KU01", 0, 20000, false},
        {"the stored correction changed above it", "A", "KU01", 0, 85000, true},
        {"the stored correction changed up to it", "A", "KU01", 0, 80000, false},
        {"an expert correction", "D", "KB01", -10000, 15000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The card's yearly row and the stored correction current, as the form leaves them.
        dbf::select(table_area("ROCZ"));
        dbf::set_order(1);
        ASSERT_TRUE(dbf::seek(Value(r("1", 11) + "2024")));
        dbf::select(table_area("DOKRUCH"));
        dbf::set_order(0);
        dbf::go_bottom();
        assets::AssetCard b;
        b.document[0] = Value(c.type);
        b.w_bok = b.w_bop = c.value;
        b.um_bok = b.um_bop = c.depreciation;
        const Value buffer = b.to_value();
        for (const int answer : {1, 2}) {
            alerts.clear();
            answers = {answer};
            const bool stored = SP_DOK(c.mode, buffer);
            EXPECT_EQ(stored, !c.asked || answer == 2);
            EXPECT_EQ(alerts, c.asked ? std::vector<std::string>{kAsked} : std::vector<std::string>{});
        }
    }

    // Through the register's form: the stored correction raised to 850.00, refused, then confirmed.
    for (const int answer : {1, 2}) {
        alerts.clear();
        answers = {answer};
        all_documents("\"A\"\nEnter\nEnter\n\"850\"\nEnter\n\"850\"\nEnter\nCtrl+W\n" + std::string(answer == 1 ? "Esc\n" : ""));
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts[0], kAsked);
        EXPECT_EQ(last_document("1", "UMORZK"), answer == 1 ? "600.00" : "850.00");
    }
}

// A new correction refused at its save (one taking card 1's accumulated depreciation of 200.00 below zero), or
// one taking it above the gross value and not confirmed ("Nie"), brings the form back as typed; confirmed when
// saved again, the second is stored.
TEST_F(DocumentScreens, ARefusedOrUnconfirmedNewDocumentKeepsTheForm) {
    const std::string kAsked =
        "Umorzenie przekroczy wartość brutto środka trwałego;(wartość netto mniejsza od zera).;Czy zapisać dokument?";
    const struct {
        const char* what;
        const char* amount;
        const char* shown;
        std::deque<int> answers;
        std::vector<std::string> said;
        const char* stored;  // the depreciation of the last document of card 1 afterwards
    } cases[] = {
        {"below zero", "-500", "- 500.00", {}, {"Aktualna wartość umorzenia nie może być mniejsza od zera"}, "0.00"},
        {"not confirmed, then confirmed", "900", "900.00", {1, 2}, {kAsked, kAsked}, "900.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        answers = c.answers;
        const bool refused = c.answers.empty();
        const auto screens = all_documents(std::string("\"D\"\n\"KU01\"\nEnter\n\"1\"\nEnter\nEnter\n\"") + c.amount +
                                           "\"\nEnter\n\"" + c.amount + "\"\nEnter\n\"Korekta\"\nCtrl+W\n" +
                                           // the form as typed: left, or saved again
                                           (refused ? "Esc\n" : "PgDn\nCtrl+W\nEsc\n"));
        EXPECT_EQ(alerts, c.said);
        size_t after = 0;
        while (after < screens.size() && screens[after].find("Korekta") == std::string::npos) ++after;
        bool kept = false;
        for (size_t i = after + 1; i < screens.size(); ++i)
            kept |= screens[i].find("Typ KU-01") != std::string::npos && screens[i].find(c.shown) != std::string::npos;
        EXPECT_TRUE(kept);
        EXPECT_EQ(last_document("1", "KLASA"), refused ? "PR" : "KU");
        EXPECT_EQ(year_field("1", "UM_KORK"), c.stored);
    }
}

// A depreciation or expert correction taking card 1's accumulated depreciation (300.00 on each side: 200.00
// opening and a stored correction of 100.00) below zero is refused with the reason on every road that saves one,
// new on either side or the stored one changed (its own 100.00 taken out first), and nothing is stored.
TEST_F(DocumentScreens, ACorrectionBelowZeroIsRefusedOnEveryRoad) {
    add(91, {{"NRINW", Value(r("1", 11))}, {"KLASA", Value("KU")}, {"TYPDOK", Value("KU01")},
             {"NRDOK", Value(r("9", 10))}, {"DATADOK", d(2024, 3, 5)}, {"UMORZK", amount(100)},
             {"UMORZP", amount(100)}});
    {
        assets::InArea in(table_area("ROCZ"));
        dbf::go_top();
        ASSERT_TRUE(dbf::rlock());
        dbf::put("UM_KORK", amount(100));
        dbf::put("UM_KORP", amount(100));
        dbf::commit();
        dbf::unlock();
    }
    const std::function<void()> all = [] { STEWIDOK(Value("")); }, corrections = [] { STEWIDOK(Value("KU")); },
                                experts = [] { STEWIDOK(Value("KB")); }, card_tab = [] { STEWIDOK(Value()); };
    const std::string new_ku = "\"D\"\n\"KU01\"\nEnter\n\"1\"\nEnter\nEnter\n";
    const struct {
        const char* road;
        const std::function<void()>& run;
        std::string keys;
    } cases[] = {
        {"all documents, new, both sides", all, new_ku + "\"-400\"\nEnter\n\"-400\"\nEnter\nCtrl+W\nEsc\n"},
        {"corrections, new, tax", corrections, new_ku + "\"0\"\nEnter\n\"-301\"\nEnter\nCtrl+W\nEsc\n"},
        {"the card's documents, new, book", card_tab,
         "\"D\"\n\"KU01\"\nEnter\nEnter\n\"-301\"\nEnter\n\"0\"\nEnter\nCtrl+W\nEsc\n"},
        {"expert corrections, new, book", experts,
         "\"D\"\n\"KB01\"\nEnter\n\"1\"\nEnter\nEnter\n"
         // book: method, value, depreciation, rate, coefficient; tax the same
         "Enter\nEnter\n\"-500\"\nEnter\nEnter\nEnter\n" "Enter\nEnter\nEnter\nEnter\nEnter\nCtrl+W\nEsc\n"},
        // 300.00 - 100.00 - 250.00: the stored amount counts once.
        {"all documents, changed, book", all, "\"A\"\nEnter\nEnter\n\"-250\"\nEnter\nEsc\n"},
        {"corrections, changed, tax", corrections, "\"A\"\nEnter\nEnter\nEnter\n\"-250\"\nEnter\nEsc\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        alerts.clear();
        with_keys(c.keys + "Esc\n", c.run);
        EXPECT_EQ(alerts, std::vector<std::string>{"Aktualna wartość umorzenia nie może być mniejsza od zera"});
        EXPECT_EQ(last_document("1", "NRDOK"), "9");
        EXPECT_EQ(last_document("1", "UMORZK"), "100.00");
        EXPECT_EQ(last_document("1", "UMORZP"), "100.00");
        EXPECT_EQ(year_field("1", "UM_KORK"), "100.00");
        EXPECT_EQ(year_field("1", "UM_KORP"), "100.00");
    }
}

// A value change updated through its form changes the year by the difference; one of the other kind on the tax
// side is refused when the form ends; a new one of 0 and 0 is refused however often it is confirmed.
TEST_F(DocumentScreens, ValueChangeUpdatedAndRefused) {
    add(91, {{"NRINW", Value(r("1", 11))}, {"KLASA", Value("ZW")}, {"TYPDOK", Value("ZW01")},
             {"NRDOK", Value(r("9", 10))}, {"DATADOK", d(2024, 3, 5)}, {"WARTOSCK", amount(100)},
             {"WARTOSCP", amount(100)}});
    {
        assets::InArea in(table_area("ROCZ"));
        dbf::go_top();
        ASSERT_TRUE(dbf::rlock());
        dbf::put("W_ZWK", amount(100));
        dbf::put("W_ZWP", amount(100));
        dbf::commit();
        dbf::unlock();
    }
    // +100 -> -40 on both sides: the increase goes, a decrease comes.
    all_documents("\"A\"\nEnter\nEnter\n\"-40\"\nEnter\n\"-40\"\nEnter\nCtrl+W\n");
    EXPECT_EQ(last_document("1", "WARTOSCK"), "-40.00");
    EXPECT_EQ(year_field("1", "W_ZWK"), "0.00");
    EXPECT_EQ(year_field("1", "W_ZMK"), "40.00");
    EXPECT_EQ(year_field("1", "W_ZMP"), "40.00");
    EXPECT_TRUE(alerts.empty()) << alerts.front();

    // A book increase with a tax decrease.
    all_documents("\"A\"\nEnter\nEnter\n\"10\"\nEnter\nEnter\nEsc\n");
    EXPECT_EQ(alerts, (std::vector<std::string>{
                          "Zmiana wartości musi być tego samego typu;(zwiększenie albo zmniejszenie wartości)"}));
    EXPECT_EQ(last_document("1", "WARTOSCK"), "-40.00");
    EXPECT_EQ(year_field("1", "W_ZMK"), "40.00");

    // 0 and 0, confirmed twice: still refused, and nothing is added.
    alerts.clear();
    all_documents("\"D\"\n\"ZW01\"\nEnter\n\"1\"\nEnter\nEnter\nEnter\nEnter\nEnter\nEsc\nEsc\n");
    ASSERT_FALSE(alerts.empty());
    for (const std::string& a : alerts) EXPECT_EQ(a, "Wartość nie może być równa 0");
    EXPECT_EQ(last_document("1", "NRDOK"), "9");
}

// A stored data change or expert correction opened with "A": its rates and coefficients stand where the
// form's fields stand, with no digit of the view left before them.
TEST_F(DocumentScreens, AnUpdateShowsTheStoredRatesOnce) {
    for (const char* klasa : {"ZD", "KB"}) {
        SCOPED_TRACE(klasa);
        add(91, {{"NRINW", Value(r("1", 11))},
                 {"KLASA", Value(klasa)},
                 {"TYPDOK", Value(std::string(klasa) + "01")},
                 {"NRDOK", Value(r(klasa[0] == 'Z' ? "7" : "8", 10))},
                 {"DATADOK", d(2024, 3, 5)},
                 {"NRINW", Value(r("1", 11))},
                 {"GRUPA", Value("4910001")},
                 {"RODZAMK", Value("L")},
                 {"RODZAMP", Value("D")},
                 {"STAWKAK", amount(25)},
                 {"STAWKAP", amount(20)},
                 {"WSPOLCZK", amount(1)},
                 {"WSPOLCZP", amount(2)}});
        const auto screens = all_documents("\"A\"\nEsc\n");
        bool rates_shown = false;
        for (const std::string& screen : screens) {
            std::istringstream lines(screen);
            for (std::string line; std::getline(lines, line);) {
                if (line.find("% stawki amort.") != std::string::npos &&
                    line.find("25.00") != std::string::npos) {
                    rates_shown = true;
                    EXPECT_EQ(line.find("2 25.00"), std::string::npos) << line;
                    EXPECT_EQ(line.find("2 20.00"), std::string::npos) << line;
                }
                if (line.find("Współczynnik am.") != std::string::npos) {
                    for (const char* stray : {"1 1.00", "2 2.00"})
                        EXPECT_EQ(line.find(stray), std::string::npos) << line;
                }
            }
        }
        EXPECT_TRUE(rates_shown);
        assets::InArea in(table_area("DOKRUCH"));
        dbf::go_bottom();
        ASSERT_TRUE(dbf::rlock());
        dbf::delete_record();
        dbf::unlock();
    }
}

// A comment its editor wrapped (a soft line end, character 141, before the line feed) is shown wrapped as the
// editor showed it: no stray character, no extra line.
TEST_F(DocumentScreens, ACommentWrappedByItsEditorIsShownAsWrapped) {
    std::string first;
    for (int i = 0; i < 13; ++i) first += "alfa ";  // 65 characters, the comment's width
    add(91, {{"NRINW", Value(r("1", 11))}, {"KLASA", Value("ZW")}, {"TYPDOK", Value("ZW01")},
             {"NRDOK", Value(r("8", 10))}, {"DATADOK", d(2024, 3, 30)}, {"WARTOSCK", amount(5)},
             {"OPIS", Value(first + "\x8D\n" + "omega")}});
    const auto screens = all_documents("");
    ASSERT_FALSE(screens.empty());
    std::istringstream in(screens.front());
    std::vector<std::string> rows;
    for (std::string row; std::getline(in, row);) rows.push_back(row);
    size_t at = 0;
    while (at < rows.size() && rows[at].find("alfa alfa") == std::string::npos) ++at;
    ASSERT_LT(at + 1, rows.size()) << screens.front();
    EXPECT_EQ(rows[at].find(text::cp852_to_utf8("\x8D")), std::string::npos) << rows[at];
    EXPECT_NE(rows[at + 1].find("omega"), std::string::npos) << rows[at + 1];
}

// A new value change meets the card held by another station and the user is asked whether to try again: a
// program stopped while the question is up leaves no document behind, blank or otherwise.
TEST_F(DocumentScreens, AProgramStoppedAtTheRetryQuestionLeavesNoBlankDocument) {
    const std::filesystem::path data = [] {
        dbf::AreaScope a(table_area("DOKRUCH"));
        return std::filesystem::path(dbf::table_path()).parent_path();
    }();
    const uint32_t records = [] {
        dbf::AreaScope a(table_area("DOKRUCH"));
        return dbf::lastrec();
    }();
    dbf::close_all();
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        tables::KORAOPEN(103, {}, "AP");
        dbf::select(103);
        dbf::rlock(1, false);
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    const pid_t station = test::fork_child();
    if (station == 0) {
        for (int n : assets::kWorkspaceTables) open(n);
        test::QuietRetry waits(false, 0);  // the wait runs out and the question is asked
        on_alert = [](Args a) {
            if (!a.empty() && a[0].text_or() == "UWAGA!;Rekord chwilowo niedostępny") test::kill_child();
        };
        test::run_on_keys("\"D\"\n\"ZW01\"\nEnter\n\"1\"\nEnter\nEnter\n\"10\"\nEnter\n\"10\"\nEnter\nCtrl+W\n"
                          "Esc\nEsc\n",
                          [] { STEWIDOK(Value("")); });
        test::end_child();
    }
    int status = 0;
    waitpid(station, &status, 0);
    (void)!write(done[1], &c, 1);
    waitpid(holder, nullptr, 0);
    for (int fd : {ready[0], ready[1], done[0], done[1]}) close(fd);
    EXPECT_TRUE(test::killed_by(status, SIGKILL)) << "the question was not asked";
    tables::recover_journals(data);
    for (int n : assets::kWorkspaceTables) open(n);
    dbf::AreaScope a(table_area("DOKRUCH"));
    EXPECT_EQ(dbf::lastrec(), records);
    dbf::set_deleted_hidden(false);
    for (uint32_t rec = 1; rec <= dbf::lastrec(); ++rec) {
        dbf::go_to(rec);
        EXPECT_FALSE(text::alltrim(dbf::get("NRDOK").text_or()).empty() && !dbf::deleted()) << "blank document " << rec;
    }
}

// A new document's save that gives up says so, and the form comes back as typed; saved again, the document is
// written. It gives up at the document table's append lock held by another station (which lets go while the
// message is up), or inside its unit at an error such as an index found broken (the first try only).
TEST_F(DocumentScreens, ASaveThatGivesUpKeepsTheForm) {
    test::QuietRetry waits;  // a wait is given up at once
    struct Case {
        const char* name;
        bool append_lock_held;
        const char* message;
    };
    const Case cases[] = {
        {"append lock held", true, "Zapisanie danych chwilowo niemożliwe"},
        {"broken index", false,
         "Operacja przerwana z powodu błędu:;Indeks uszkodzony (DOKRUCH.NTX);Dane pozostały bez zmian."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        // Each case adds its own increase to what the yearly row holds before it.
        const double increases = std::stod(year_field("1", "W_ZWK")) + 10;
        std::optional<OtherStation> other;
        if (c.append_lock_held) {
            dbf::close_all();
            other.emplace(91, [] { return dbf::hold_append(); });
            ASSERT_TRUE(other->held());
            for (int n : assets::kWorkspaceTables) open(n);
        } else {
            set_write_step_hook([failed = false](int) mutable {
                if (std::exchange(failed, true)) return;
                ErrorInfo e;
                e.gen_code = gen::kCorruption;
                e.sub_code = dbf::kBrokenIndex;
                e.description = "Indeks uszkodzony";
                e.filename = "DOKRUCH.NTX";
                throw_error(e);
            });
        }
        // The other station's save ends while the message is up.
        on_alert = [&](Args) {
            if (other) other->let_go();
        };
        const auto screens = all_documents(
            "\"D\"\n\"ZW01\"\nEnter\n\"1\"\nEnter\nEnter\n\"10\"\nEnter\n\"12\"\nEnter\n\"Podwyzka\"\nCtrl+W\n"
            // the form as typed, accepted as it is and saved again with its comment
            "PgDn\nCtrl+W\nEsc\n");
        on_alert = nullptr;
        set_write_step_hook({});
        other.reset();
        EXPECT_EQ(alerts, (std::vector<std::string>{c.message}));
        // The form shown after the message holds what was typed.
        size_t after = 0;
        while (after < screens.size() && screens[after].find("Podwyzka") == std::string::npos) ++after;
        bool kept = false;
        for (size_t i = after + 1; i < screens.size(); ++i)
            kept |= screens[i].find("Typ ZW-01") != std::string::npos && screens[i].find("12.00") != std::string::npos;
        EXPECT_TRUE(kept);
        EXPECT_EQ(last_document("1", "KLASA"), "ZW");
        EXPECT_EQ(last_document("1", "WARTOSCK"), "10.00");
        EXPECT_EQ(last_document("1", "WARTOSCP"), "12.00");
        EXPECT_EQ(last_document("1", "OPIS"), "Podwyzka");
        EXPECT_DOUBLE_EQ(std::stod(year_field("1", "W_ZWK")), increases);
    }
}

// Two stations: this one stands in the register of documents while the other closes a period or the year
// (Shift+F6 here, in a process of its own, writing the period its close writes). A new document's form then
// proposes a date of the new period and says why; a document typed before such a close is not saved but the
// new period told, and the form, kept as typed, saves when saved again.
TEST_F(DocumentScreens, APeriodMovedOnAnotherStationIsToldBeforeTheDateAndBeforeTheSave) {
    parameters_in_file();
    auto period_moved_elsewhere_on_shift_f6 = [](const char* period) {
        term::bind_key(-15, block_of([period](Args) {
            test::parameters_changed_elsewhere(
                [period](assets::ModuleParameterSet& p) { p[assets::kStRm - 1] = Value(period); });
            return Value();
        }));
    };
    auto this_station_in = [](const char* period) {
        assets::update_parameters([period](assets::ModuleParameterSet& p) {
            p[assets::kStRm - 1] = Value(period);
            return true;
        });
    };
    const struct {
        const char* name;
        const char* before;
        const char* after;
        const char* told;
        const char* proposed;
    } closes[] = {
        {"period", "202403", "202404", "dotychczasowy 2024/03, obecny 2024/04.", "2024.04.30"},
        {"year", "202412", "202501", "dotychczasowy 2024/12, obecny 2025/01.", "2025.01.31"},
    };
    for (const auto& c : closes) {
        SCOPED_TRACE(c.name);
        this_station_in(c.before);
        period_moved_elsewhere_on_shift_f6(c.after);
        alerts.clear();
        const auto screens = all_documents("Shift+F6\n\"D\"\n\"ZW01\"\nEnter\nEsc\n");
        EXPECT_EQ(alerts, std::vector<std::string>{
                              std::string("Okres przetwarzania zmieniono na innym stanowisku:;") + c.told});
        EXPECT_TRUE(shown(screens, std::string("Data dokumentu ") + c.proposed)) << c.proposed;
        EXPECT_EQ(assets::current_period(), c.after);
    }

    // Typed in 2024/03 (the date proposed is its last day), saved after the other station's close: refused, and
    // the form as typed, saved again as it is, is refused for its date in the closed March, which the user then
    // moves to the first day it may carry.
    this_station_in("202403");
    period_moved_elsewhere_on_shift_f6("202404");
    alerts.clear();
    auto documents = [] {
        assets::InArea in(table_area("DOKRUCH"));
        return dbf::lastrec();
    };
    uint32_t documents_at_the_message = 0;
    on_alert = [&](Args) { documents_at_the_message = documents(); };
    const uint32_t documents_before = documents();
    const double increases = std::stod(year_field("1", "W_ZWK"));
    const auto screens = all_documents(
        "\"D\"\n\"ZW01\"\nEnter\n\"1\"\nEnter\nEnter\n\"10\"\nEnter\n\"12\"\nEnter\nShift+F6\n"
        "\"Podwyzka\"\nCtrl+W\n"
        // the form as typed, saved again as it is, with its comment, then on the first open day
        "PgDn\nCtrl+W\n\"20240401\"\nPgDn\nCtrl+W\nEsc\n");
    on_alert = nullptr;
    ASSERT_GE(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "Okres przetwarzania zmieniono na innym stanowisku:;dotychczasowy 2024/03, obecny "
                         "2024/04.;Operacja przerwana, dane pozostały bez zmian.");
    for (size_t i = 1; i < alerts.size(); ++i)
        EXPECT_EQ(alerts[i], "Data dokumentu z zamkniętego okresu;Najwcześniejsza możliwa data: 2024.04.01");
    EXPECT_EQ(documents_at_the_message, documents_before);
    EXPECT_EQ(last_document("1", "DATADOK"), "20240401");
    EXPECT_EQ(last_document("1", "WARTOSCK"), "10.00");
    EXPECT_DOUBLE_EQ(std::stod(year_field("1", "W_ZWK")), increases + 10);
    term::clear_bindings();
}

// Another station keeps the document table's append lock past the wait: the save asks whether to try again.
// "Ponowić dostęp" waits again and saves once the other station has let go; "Rezygnacja", or Esc on the box,
// keeps the form, which comes back at once, drawn whole with its comment, and saves when saved again. The box
// is drawn over the form being saved, not over the document the register stood on.
TEST_F(DocumentScreens, TheAppendLockHeldPastTheWaitAsksWhetherToTryAgain) {
    test::QuietRetry waits(false, 0);  // the wait runs out and the question is asked
    struct Case {
        const char* name;
        int answer;  // 1 "Ponowić dostęp", 2 "Rezygnacja", 0 Esc
        bool kept;
    };
    const Case cases[] = {{"Ponowić dostęp", 1, false}, {"Rezygnacja", 2, true}, {"Esc", 0, true}};
    const std::string form =
        "\"D\"\n\"ZW01\"\nEnter\n\"1\"\nEnter\nEnter\n\"10\"\nEnter\n\"12\"\nEnter\n\"Podwyzka\"\nCtrl+W\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double increases = std::stod(year_field("1", "W_ZWK")) + 10;
        const uint32_t documents = [] {
            dbf::AreaScope a(table_area("DOKRUCH"));
            return dbf::lastrec();
        }();
        dbf::close_all();
        std::optional<OtherStation> other;
        other.emplace(91, [] { return dbf::hold_append(); });
        ASSERT_TRUE(other->held());
        for (int n : assets::kWorkspaceTables) open(n);
        alerts.clear();
        // Kept, the form is saved again as it comes back, asked again and tried again once the other station
        // has let go.
        answers = {c.answer, 1};
        std::string behind;
        on_alert = [&](Args) {
            if (behind.empty()) behind = text::cp852_to_utf8(term::screen_text());
            // Esc closes the terminal's box as the last key.
            if (alerts.size() == 1 && c.answer == 0) term::set_last_key(term::key::Esc);
            // The other station lets go while the box is up where the answer is to try again.
            if (answers.front() == 1) other->let_go();
        };
        const auto screens = all_documents(form + (c.kept ? "PgDn\nCtrl+W\n" : "") + "Esc\n");
        on_alert = nullptr;
        other.reset();
        const std::vector<std::string> asked(c.kept ? 2 : 1, "UWAGA!;Zapisanie danych chwilowo niemożliwe");
        EXPECT_EQ(alerts, asked);
        EXPECT_NE(behind.find("Podwyzka"), std::string::npos) << behind;
        EXPECT_NE(behind.find("12.00"), std::string::npos) << behind;
        // The screen after the one of the comment's editor.
        size_t at = 0;
        while (at < screens.size() && (screens[at].find("Podwyzka") == std::string::npos ||
                                       screens[at].find("<CTRL+W> - zapis") == std::string::npos))
            ++at;
        ASSERT_LT(at + 1, screens.size());
        const std::string& next = screens[at + 1];
        EXPECT_EQ(next.find("Typ ZW-01") != std::string::npos && next.find("12.00") != std::string::npos &&
                      next.find("Podwyzka") != std::string::npos,
                  c.kept)
            << next;
        EXPECT_DOUBLE_EQ(std::stod(year_field("1", "W_ZWK")), increases);
        dbf::AreaScope a(table_area("DOKRUCH"));
        EXPECT_EQ(dbf::lastrec(), documents + 1);
    }
}

// The register of all documents with two documents, run as the menu runs it: "N" after "P" reaches the second
// document at once, shown lit while the end's message waits.
TEST_F(DocumentScreens, NextAfterPreviousMoves) {
    clear(91);
    add(91, {{"NRINW", Value(r("1", 11))}, {"KLASA", Value("PR")}, {"TYPDOK", Value("PR01")},
             {"NRDOK", Value(r("1", 10))}, {"DATADOK", d(2024, 1, 10)}});
    add(91, {{"NRINW", Value(r("2", 11))}, {"KLASA", Value("PR")}, {"TYPDOK", Value("PR01")},
             {"NRDOK", Value(r("2", 10))}, {"DATADOK", d(2024, 1, 11)}});
    const auto screens = with_keys("\"P\"\n\"N\"\nSpace\n\"P\"\nEsc\n", [] {
        screen::EWGRCLEAR();
        screen::EWGRADD(Value(-3), block_of([](Args) {
                            STEWIDOK(Value(""));
                            return Value(true);
                        }),
                        Value("Ewidencja dokumentów "));
        screen::EWGRDO(Value(-3));
    });
    // The first screen of the end's message: the second document is lit and shown.
    size_t at = 0;
    while (at < screens.size() && screens[at].find("Koniec zbioru.") == std::string::npos) ++at;
    ASSERT_LT(at, screens.size());
    EXPECT_NE(screens[at].find(">2024.01.11"), std::string::npos) << screens[at];
    EXPECT_NE(screens[at].find("Nr dokumentu:          2"), std::string::npos) << screens[at];
    // Space ends the message; "P" goes back to the first.
    EXPECT_NE(screens.back().find(">2024.01.10"), std::string::npos) << screens.back();
}

// The mirror at the start of the scope: "P" on the page's first row when the scope starts less than a page above
// reaches the scope's first document, shown lit while the start's message waits; all documents, and those of one
// class, which other classes precede in the class order.
TEST_F(DocumentScreens, PreviousPastTheStartMovesToTheFirst) {
    const struct {
        const char* what;
        const char* klass;  // of the register, "" all
        const char* first;  // the scope's first document: lit date and number
        const char* number;
    } cases[] = {
        {"all documents", "", ">2024.01.01", "Nr dokumentu:          1"},
        {"one class", "ZW", ">2024.01.05", "Nr dokumentu:          5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear(91);
        // Twenty documents, the first four receipts, more than a page of the list.
        for (int n = 1; n <= 20; ++n) {
            const std::string k = n <= 4 ? "PR" : "ZW";
            add(91, {{"NRINW", Value(r("1", 11))}, {"KLASA", Value(k)}, {"TYPDOK", Value(k + "01")},
                     {"NRDOK", Value(r(std::to_string(n).c_str(), 10))}, {"DATADOK", d(2024, 1, n)}});
        }
        const std::string klass = c.klass;
        // From the last document: "P" to the page's first row, "P" past the start.
        const auto screens = with_keys("\"P\"\n\"P\"\nSpace\nEsc\n", [klass] {
            screen::EWGRCLEAR();
            screen::EWGRADD(Value(-3), block_of([klass](Args) {
                                STEWIDOK(Value(klass));
                                return Value(true);
                            }),
                            Value("Ewidencja dokumentów "));
            screen::EWGRDO(Value(-3));
        });
        size_t at = 0;
        while (at < screens.size() && screens[at].find(text::cp852_to_utf8("Początek zbioru.")) == std::string::npos)
            ++at;
        ASSERT_LT(at, screens.size());
        EXPECT_NE(screens[at].find(c.first), std::string::npos) << screens[at];
        EXPECT_NE(screens[at].find(c.number), std::string::npos) << screens[at];
    }
}

// The register of one card's documents moves between the cards of the card's archive state only.
TEST_F(DocumentScreens, MovementBetweenCardsKeepsToTheArchiveState) {
    add(103, {{"NRINW", Value(r("4", 11))}, {"ARCHIWUM", Value("T")}, {"NAZWA", Value("PRASA")}});
    add(91, {{"NRINW", Value(r("2", 11))}, {"KLASA", Value("ZW")}, {"TYPDOK", Value("ZW01")},
             {"NRDOK", Value(r("7", 10))}, {"DATADOK", d(2024, 2, 20)}, {"WARTOSCK", amount(5)}});
    dbf::select(table_area("KST"));
    dbf::go_top();
    struct Step {
        const char* key;
        const char* card;  // the header after the key
    };
    const Step steps[] = {{"\"N\"", "2 Nazwa FREZARKA"},     {"Ctrl+End", "3 Nazwa TOKARKA"},
                          {"\"N\"", "3 Nazwa TOKARKA"},      {"Ctrl+Home", "1 Nazwa WIERTARKA"},
                          {"\"P\"", "1 Nazwa WIERTARKA"},    {"Ctrl+PgDn", "3 Nazwa TOKARKA"},
                          {"Ctrl+Up", "2 Nazwa FREZARKA"},   {"Ctrl+PgUp", "1 Nazwa WIERTARKA"},
                          {"Ctrl+Down", "2 Nazwa FREZARKA"}};
    std::string keys;
    for (const Step& s : steps) keys += std::string(s.key) + "\n";
    // Run as the workspace runs it, a tab of the register group, which binds its hot keys.
    const auto screens = with_keys(keys + "Esc\n", [] {
        screen::EWGRCLEAR();
        screen::EWGRADD(Value(-3), block_of([](Args) {
                            STEWIDOK();
                            return Value(true);
                        }),
                        Value("Ewidencja dokumentów "));
        screen::EWGRDO(Value(-3));
    });
    // The screens at the waits after each key (a warning's wait comes between).
    size_t at = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.key);
        const std::string header = std::string("Nr inw.           ") + s.card;
        while (++at < screens.size() && screens[at].find("Nr inw.") == std::string::npos) {}
        ASSERT_LT(at, screens.size());
        EXPECT_NE(screens[at].find(header), std::string::npos) << screens[at];
        if (std::string(s.key) == "Ctrl+Down") {
            // The new card's documents: its receipt and its value change.
            EXPECT_NE(screens[at].find("2024.02.20"), std::string::npos) << screens[at];
        }
    }
    std::vector<std::string> warnings;
    for (const std::string& a : alerts)
        if (a.find("zbioru.") != std::string::npos) warnings.push_back(a);
    EXPECT_EQ(warnings, (std::vector<std::string>{"Koniec zbioru.", "Początek zbioru.", "Koniec zbioru.",
                                                  "Początek zbioru."}));
    EXPECT_EQ(card_field("2", "NAZWA"), "FREZARKA");
}

}  // namespace
}  // namespace vk::documents
