// Documents printed on the forms of their type: the form found by the type's symbol or the document's class, the
// messages of missing form files, the refused symbol, and the choice offered again after each printout.
#include "reports/document_forms.h"

#include <gtest/gtest.h>

#include <fstream>

#include "assets/asset_tables.h"
#include "platform/dbf/dbf.h"
#include "platform/mem/mem_file.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"
#include "reports/register_data.h"
#include "support/dialog_capture.h"

namespace vk::reports {
namespace {

using Lines = std::vector<std::string>;
using test::kTypydok;
// This title of the receipt type's choice dialog is expected first and again after every attempt.
const char* const kTitle = "Wydruk dokumentu typu Przyjęcie";

class DocumentForms : public test::RegisterData {
  protected:
    void SetUp() override {
        RegisterData::SetUp();
        open(kTypydok);
        // The receipt type's empty symbol makes the printout fall back to the form of its class
        // PR, which is {STPRFOR.
        add(kTypydok, {{"TYPDOK", Value("PT")}, {"RODZAJ", Value("01")}, {"KLASA", Value("PR")},
                       {"NAZWA", Value("Przyjęcie")}, {"SYMBFOR", Value("")}});
        // The symbol ".." turns into the file name {ST..FOR.DBF. That file is reported as missing
        // in the cases below.
        add(kTypydok, {{"TYPDOK", Value("RT")}, {"RODZAJ", Value("01")}, {"KLASA", Value("RO")},
                       {"NAZWA", Value("Rozchód")}, {"SYMBFOR", Value("..")}});
        dbf::select(kDokruch);
        dbf::set_order(0);
        dbf::go_top();  // the receipt 1/2024
    }

    // The receipt form: "{STPRFOR.DBF" (its lines unless told) and, unless told, "{STPRFOR.MEM".
    static void make_receipt_form(bool with_mem = true, bool with_lines = true) {
        {
            // The form is built in a free work area from 120 up, inside a scope, so the selected
            // DOKRUCH and its record are left alone.
            dbf::AreaScope scope(dbf::first_free(120));
            ASSERT_TRUE(dbf::create("{STPRFOR.DBF",
                                    {{"LINIA", 'C', 30, 0}, {"NRLINII", 'N', 3, 0}, {"ZNAKI", 'C', 42, 0}}));
            ASSERT_TRUE(dbf::use("{STPRFOR.DBF"));
            // Without lines the file still exists, which leads to the "no lines" message instead
            // of the missing-file one.
            if (with_lines) {
                dbf::append();
                dbf::put("LINIA", Value("PRZYJĘCIE nr"));
                dbf::append();
                dbf::put("LINIA", Value("Wartość:"));
            }
            dbf::close();
        }
        if (!with_mem) return;
        const std::vector<mem::Entry> entries = {{"F_ZMMAX", Value("2")},
                                                 {"F_ZM", Value("NRDOK\x01WARTOSCK\x01")},
                                                 {"F_PI", Value("\x01@Z 999,999.99\x01")},
                                                 {"F_WI", Value("001002")},
                                                 {"F_KO", Value("014010")},
                                                 {"F_DR", Value("      ")}};
        // The .MEM entries are encoded and written in binary next to the DBF under the same name.
        std::ofstream(os::to_host("{STPRFOR.MEM"), std::ios::binary) << mem::encode(entries);
    }
};

TEST_F(DocumentForms, ATypeWithoutSymbolPrintsOnTheFormOfItsClass) {
    make_receipt_form();
    const uint32_t record = dbf::recno();
    const std::string printed = print([&] {
        Variables::Frame frame;
        vars().declare_private("S_PCH1", Value("1"));
        // NAZWADOK turns "{STPRFOR" into "STPRFOR", and the form's two lines are printed with the
        // receipt's number and its value 5,000.00.
        return static_cast<int>(FORMDOK(NAZWADOK("{STPRFOR"), record, false));
    });
    EXPECT_EQ(lines_with(printed, "nr"), Lines{"PRZYJĘCIE nr 1/2024"});
    EXPECT_EQ(lines_with(printed, "Warto"), Lines{"Wartość:   5,000.00"});
    // After printing, both the selected area and the record must be the same as before.
    EXPECT_EQ(dbf::select(), kDokruch);
    EXPECT_EQ(dbf::recno(), record);
}

// Each answer is a 1-based button position, and 0 is Esc. For example, answers 2, 1, 3, 1, 1
// choose "1 Pełny dokument", acknowledge the message, choose "2 Dane", acknowledge it, then give
// up with "0 Rezygnacja z emisji".
TEST_F(DocumentForms, TheChoiceComesBackAfterEachAttemptUntilGivenUp) {
    const struct {
        const char* what;
        bool dbf, mem, lines;
        int document;  // record of DOKRUCH
        std::deque<int> answers;
        Lines expected;
    } cases[] = {
        {"the empty form without its .MEM", true, false, true, 1, {4, 1, 1},
         {kTitle, "Brak zbioru {STPRFOR.MEM. Emisja niemożliwa.", kTitle}},
        {"no form at all", false, false, true, 1, {2, 1, 3, 1, 1},
         {kTitle, "Brak zbioru {STPRFOR.DBF. Emisja niemożliwa.", kTitle,
          "Brak zbioru {STPRFOR.DBF. Emisja niemożliwa.", kTitle}},
        {"a form without lines", true, true, false, 1, {2, 1, 4, 1, 1},
         {kTitle, "Formularz {STPRFOR.DBF nie ma żadnej linii. Emisja niemożliwa.", kTitle,
          "Formularz {STPRFOR.DBF nie ma żadnej linii. Emisja niemożliwa.", kTitle}},
        {"a symbol leaving the directory", true, true, true, 2, {2, 1, 1},
         {"Wydruk dokumentu typu Rozchód", "Brak zbioru {ST..FOR.DBF. Emisja niemożliwa.",
          "Wydruk dokumentu typu Rozchód"}},
        {"Esc ends at once", true, true, true, 1, {0}, {kTitle}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed first, so each case sees only the form it makes itself.
        std::filesystem::remove(os::to_host("{STPRFOR.DBF"));
        std::filesystem::remove(os::to_host("{STPRFOR.MEM"));
        if (c.dbf) make_receipt_form(c.mem, c.lines);
        // Record 1 is the receipt, whose type has no symbol. Record 2 has the type with the ".."
        // symbol.
        dbf::go_to(static_cast<uint32_t>(c.document));
        test::AlertCapture dialog(c.answers);
        DRUK_DOK();
        EXPECT_EQ(dialog.texts, c.expected);
    }
}

TEST_F(DocumentForms, AfterPrintingTheChoiceIsOfferedAgain) {
    make_receipt_form();
    test::AlertCapture dialog({2, 0, 1});  // "1 Pełny dokument", Esc in the destination dialog, then give up
    std::vector<Lines> buttons;
    // Records the button labels of every dialog, so the first choice dialog's options can be
    // checked below.
    dialog.on_call = [&](Args a) {
        Lines b;
        if (arg(a, 1).is_array())
            for (const Value& v : *arg(a, 1).array()) b.push_back(v.text_or());
        buttons.push_back(b);
    };
    DRUK_DOK();
    ASSERT_GE(dialog.texts.size(), 3u);
    EXPECT_EQ(dialog.texts.front(), kTitle);
    EXPECT_NE(dialog.texts[1], kTitle) << "the destination dialog comes between";
    EXPECT_EQ(dialog.texts.back(), kTitle);
    EXPECT_EQ(buttons.front(), (Lines{"0 Rezygnacja z emisji", "1 Pełny dokument", "2 Dane", "3 Pusty formularz"}));
    EXPECT_EQ(dbf::select(), kDokruch);
    EXPECT_EQ(dbf::recno(), 1u);
}

// Only the first brace is dropped, and the path before it is kept. A name without a brace comes
// back unchanged.
TEST_F(DocumentForms, FormNamesLoseTheirFirstBrace) {
    EXPECT_EQ(NAZWADOK("F:\\ST\\{STPRFOR"), "F:\\ST\\STPRFOR");
    EXPECT_EQ(NAZWADOK("STPRFOR"), "STPRFOR");
}

}  // namespace
}  // namespace vk::reports
