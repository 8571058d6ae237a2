// The changes of saving and deleting documents, class by class, computed from records alone.
#include "documents/document_changes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "assets/asset_areas.h"
#include "platform/text/cp852.h"

namespace vk::documents {
namespace {

// Builds a numeric Value with 2 as its second argument, used for every amount in these records;
// afters prints any number with two decimals, so m(100) reads "100.00".
Value m(double v) { return Value::number(v, 2); }
Value dt(int y, int mo, int d) { return Value(Date::from_ymd(y, mo, d)); }

// A new document starts with blank KLASA, TYPDOK, NRDOK and NRINW, so whatever save_changes writes
// there shows in afters. A stored one carries the class, the class plus "01", number 1 and
// inventory 0001. Every amount starts at zero.
DocumentState state(const std::string& klasa, bool is_new) {
    DocumentState s;
    s.klasa = klasa;
    s.is_new = is_new;
    s.document = {{"KLASA", Value(is_new ? "" : klasa)}, {"TYPDOK", Value(is_new ? "" : klasa + "01")},
                  {"NRDOK", Value(is_new ? "" : "         1")}, {"DATADOK", dt(2024, 3, 10)},
                  {"NRINW", Value(is_new ? "" : "       0001")}, {"WARTOSCK", m(0)}, {"WARTOSCP", m(0)},
                  {"UMORZK", m(0)}, {"UMORZP", m(0)}, {"OPIS", Value("")}, {"SYMBOP", Value("")},
                  {"STANP", Value(" ")}, {"NRINWP", Value(std::string(11, ' '))}, {"GRUPAP", Value("       ")}};
    // The asset card as stored: group 491, department D1, person O1, method L on both sides at
    // rates 10 and 20, tax gross value 1000, and an empty DATAL that afters would print as "-".
    s.card = {{"NRINW", Value("       0001")}, {"NAZWA", Value("Tokarka")}, {"GRUPA", Value("491")},
              {"DZIAL", Value("D1")}, {"OSOBA", Value("O1")}, {"STAN", Value(" ")}, {"DATAP", dt(2020, 5, 5)},
              {"DATAL", Value(Date())}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}, {"STAWKAK", m(10)},
              {"STAWKAP", m(20)}, {"WSPOLCZK", m(1)}, {"WSPOLCZP", m(1)}, {"WARTOSCP", m(1000)},
              {"SPLIKW", Value(" ")}};
    // The yearly counters start at zero. An expected year value is therefore the change alone,
    // unless a setup seeds the counter first, as the stored ZW case seeds W_ZWK with 100.
    s.year = {{"W_ZWK", m(0)}, {"W_ZWP", m(0)}, {"W_ZMK", m(0)}, {"W_ZMP", m(0)}, {"W_KBK", m(0)},
              {"W_KBP", m(0)}, {"UM_KORK", m(0)}, {"UM_KORP", m(0)}};
    return s;
}

// The edit buffer mirrors the card, so with no setup nothing differs from it. b.document holds the
// type, number, date, a 1, an empty description and the inventory number. PlanChangeByClass
// overwrites position 2 with the date and position 4 with the description.
assets::AssetCard buffer(const DocumentState& s) {
    assets::AssetCard b;
    b.nrinw = s.card.at("NRINW").text_or();
    b.grupa = "491";
    b.dzial = "D1";
    b.osoba = "O1";
    b.stan = " ";
    b.rodzamk = b.rodzamp = "L";
    b.stawkak = 10;
    b.stawkap = 20;
    b.wspolczk = b.wspolczp = 1;
    b.document = {Value(s.klasa + "01"), Value("         1"), dt(2024, 3, 10), Value(1), Value(""),
                  Value(b.nrinw)};
    return b;
}

// "record.FIELD" -> after, for the changes of the record kinds named.
std::map<std::string, std::string> afters(const DocumentChanges& c) {
    // Each change's record kind is cast to an int and used to index these names. Each name's
    // position must therefore equal the value of the Record member it stands for.
    static const char* const names[] = {"doc", "card", "year", "liq", "other"};
    std::map<std::string, std::string> out;
    for (const FieldChange& f : c.fields) {
        std::string v;
        // Numbers print with two decimals, dates as dtos text or "-" when empty, and text trimmed.
        // For example, NRINW "       0009" becomes "0009", the form the expected maps use.
        if (f.after.is_number()) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f", f.after.num());
            v = buf;
        } else if (f.after.is_date()) {
            v = f.after.date_or().empty() ? "-" : f.after.date_or().dtos();
        } else {
            v = std::string(text::alltrim(f.after.text_or()));
        }
        // The key is record name and field, so a field changed twice keeps only its last after
        // value.
        out[std::string(names[static_cast<int>(f.record)]) + "." + f.field] = v;
    }
    return out;
}

// Only the changes of the card, the yearly row and the liquidation document.
std::map<std::string, std::string> effects(const DocumentChanges& c) {
    // Drops every key starting with "doc.", leaving the card, year, liquidation and other-document
    // changes.
    auto all = afters(c);
    std::map<std::string, std::string> out;
    for (auto& [k, v] : all)
        if (k.rfind("doc.", 0) != 0) out[k] = v;
    return out;
}

// Buffer amounts are in cents while the expected texts are in units. A setup's w_bok of 10000 thus
// appears as "100.00".
struct Case {
    const char* name;
    const char* klasa;
    bool is_new;
    std::function<void(DocumentState&, assets::AssetCard&)> setup;
    std::map<std::string, std::string> expected;  // effects on the card, the year and the liquidation document
};

TEST(DocumentChanges, SavesChangeTheCardTheYearAndTheLiquidationDocumentByClass) {
    const Case cases[] = {
        {"new ZW +100", "ZW", true,
         [](DocumentState&, assets::AssetCard& b) { b.w_bok = 10000, b.w_bop = 10000; },
         {{"year.W_ZWK", "100.00"}, {"year.W_ZWP", "100.00"}}},
        {"ZW +100 -> -40 book", "ZW", false,
         [](DocumentState& s, assets::AssetCard& b) {
             // A stored ZW of 100 is already counted in W_ZWK. The buffer lowers the book side to
             // -40 (-4000 cents) and keeps tax at 100. Expected: W_ZWK drops to 0.00 and W_ZMK
             // gets 40.00, with the unchanged tax side absent.
             s.document["WARTOSCK"] = s.document["WARTOSCP"] = m(100);
             s.year["W_ZWK"] = s.year["W_ZWP"] = m(100);
             b.w_bok = -4000;
             b.w_bop = 10000;
         },
         {{"year.W_ZWK", "0.00"}, {"year.W_ZMK", "40.00"}}},
        {"ZW saved again unchanged", "ZW", false,
         [](DocumentState& s, assets::AssetCard& b) {
             // The buffer repeats the stored 100 on both sides. The expected map is empty: without
             // a difference, no field is written.
             s.document["WARTOSCK"] = s.document["WARTOSCP"] = m(100);
             b.w_bok = b.w_bop = 10000;
         },
         {}},
        {"ZW with a liquidation document", "ZW", false,
         [](DocumentState& s, assets::AssetCard& b) {
             // Stored 100, buffer 25: every W_ZW and W_ZM counter is expected at -75.00. The
             // liquidation document's gross values go from 500 to 500 - 75 = 425, and its UMORZ
             // fields stay unchanged.
             s.document["WARTOSCK"] = s.document["WARTOSCP"] = m(100);
             s.liquidation = Fields{{"WARTOSCK", m(500)}, {"WARTOSCP", m(500)}, {"UMORZK", m(50)}, {"UMORZP", m(50)}};
             b.w_bok = b.w_bop = 2500;
         },
         {{"year.W_ZWK", "-75.00"}, {"year.W_ZWP", "-75.00"}, {"year.W_ZMK", "-75.00"}, {"year.W_ZMP", "-75.00"},
          {"liq.WARTOSCK", "425.00"}, {"liq.WARTOSCP", "425.00"}}},
        {"new KB with a liquidation document", "KB", true,
         [](DocumentState& s, assets::AssetCard& b) {
             // A new KB adds 20.00 to the book gross value and 5.00 to book depreciation, and sets
             // method D at rate 15. Expected: W_KBK and W_ZMK 20.00, liquidation WARTOSCK 500 + 20
             // = 520 and UMORZK 50 + 5 = 55, with the tax side absent.
             s.liquidation = Fields{{"WARTOSCK", m(500)}, {"WARTOSCP", m(500)}, {"UMORZK", m(50)}, {"UMORZP", m(50)}};
             b.w_bok = 2000;
             b.um_bok = 500;
             b.rodzamk = "D";
             b.stawkak = 15;
         },
         {{"card.RODZAMK", "D"}, {"card.STAWKAK", "15.00"}, {"year.W_KBK", "20.00"}, {"year.W_ZMK", "20.00"},
          {"liq.WARTOSCK", "520.00"}, {"liq.UMORZK", "55.00"}}},
        {"KU update with a liquidation document", "KU", false,
         [](DocumentState& s, assets::AssetCard& b) {
             // A stored KU of 10 in book depreciation is already in UM_KORK. The buffer raises it
             // to 30, and the only expected effect is liquidation UMORZK at 50 + 20 = 70.
             s.document["UMORZK"] = m(10);
             s.year["UM_KORK"] = m(10);
             s.liquidation = Fields{{"WARTOSCK", m(500)}, {"WARTOSCP", m(500)}, {"UMORZK", m(50)}, {"UMORZP", m(50)}};
             b.um_bok = 3000;
             b.um_bop = 0;
         },
         {{"liq.UMORZK", "70.00"}}},
        {"new RO takes the gross values and depreciation", "RO", true,
         [](DocumentState& s, assets::AssetCard& b) {
             // The gross values and depreciation are in cents. Book gross 120000 becomes W_ZMK
             // 1200.00, and book depreciation 30000 becomes UM_KORK -300.00. The card also gets
             // DATAL, STAN Z and SPLIKW.
             s.gross_book = 120000;
             s.gross_tax = 110000;
             s.depreciation_book = 30000;
             s.depreciation_tax = 20000;
             b.datal = Date::from_ymd(2024, 3, 10);
             b.splikw = "S";
         },
         {{"card.DATAL", "20240310"}, {"card.STAN", "Z"}, {"card.SPLIKW", "S"}, {"year.W_ZMK", "1200.00"},
          {"year.W_ZMP", "1100.00"}, {"year.UM_KORK", "-300.00"}, {"year.UM_KORP", "-200.00"}}},
        {"RO update changes the liquidation date alone", "RO", false,
         [](DocumentState& s, assets::AssetCard& b) {
             // The stored RO has already closed the card (STAN Z, DATAL 10 March). Moving the
             // buffer's date to 12 March must change card.DATAL alone.
             s.card["STAN"] = Value("Z");
             s.card["DATAL"] = dt(2024, 3, 10);
             s.document["STAN"] = Value("Z");
             b.datal = Date::from_ymd(2024, 3, 12);
         },
         {{"card.DATAL", "20240312"}}},
        {"new MM", "MM", true,
         [](DocumentState&, assets::AssetCard& b) { b.dzial = "D2", b.osoba = "O2"; },
         {{"card.DZIAL", "D2"}, {"card.OSOBA", "O2"}}},
        {"new ZD without number or group change", "ZD", true,
         [](DocumentState&, assets::AssetCard& b) { b.stan = "N"; },
         {{"card.STAN", "N"}}},
        {"new ZD with number and group change", "ZD", true,
         [](DocumentState&, assets::AssetCard& b) { b.nrinw = "       0009", b.grupa = "492"; },
         {{"card.NRINW", "0009"}, {"card.GRUPA", "492"}}},
    };
    // Each case builds a fresh state and buffer, so no setup leaks into the next. SCOPED_TRACE
    // names the failing case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocumentState s = state(c.klasa, c.is_new);
        assets::AssetCard b = buffer(s);
        c.setup(s, b);
        // Comparing whole maps means an extra, unexpected effect fails the case just as a missing
        // one does.
        EXPECT_EQ(effects(save_changes(s, b)), c.expected);
    }
}

TEST(DocumentChanges, ANewDocumentRecordsWhatTheCardHeldBefore) {
    // A new ZD that renumbers 0001 to 0009, regroups 491 to 492 and changes the book method from L
    // to D. The document keeps the card's earlier values in the fields ending in P.
    DocumentState s = state("ZD", true);
    assets::AssetCard b = buffer(s);
    b.nrinw = "       0009";
    b.grupa = "492";
    b.rodzamk = "D";
    const DocumentChanges c = save_changes(s, b);
    const auto a = afters(c);
    EXPECT_EQ(a.at("doc.NRINWP"), "0001");
    EXPECT_EQ(a.at("doc.NRINW"), "0009");
    EXPECT_EQ(a.at("doc.GRUPAP"), "491");
    EXPECT_EQ(a.at("doc.RODZAMKP"), "L");
    EXPECT_EQ(a.at("doc.RODZAMK"), "D");
    EXPECT_EQ(a.at("doc.KLASA"), "ZD");
    // ASSERT rather than EXPECT, since rows is dereferenced right after.
    ASSERT_TRUE(c.rows);
    EXPECT_EQ(c.rows->from, "       0001");
    EXPECT_EQ(c.rows->to, "       0009");
    EXPECT_EQ(c.rows->group, "492");

    // A renumbering alone leaves the rows' group.
    b.grupa = "491";
    // With only the number changed, rows carries an empty group. With the number restored as well,
    // there are no rows at all.
    EXPECT_EQ(save_changes(s, b).rows->group, "");
    b.nrinw = "       0001";
    EXPECT_FALSE(save_changes(s, b).rows);
}

// Applying the changes of a save to the records, then deleting: the card, year and liquidation document are
// back where they started.
TEST(DocumentChanges, DeletionUndoesTheSave) {
    // Writes each change's after value into its record, as a save would. Liquidation dereferences
    // s.liquidation, which the loop below sets for every class but RO. Other is never expected
    // here, since no state holds other documents.
    auto apply = [](DocumentState& s, const DocumentChanges& c) {
        for (const FieldChange& f : c.fields) {
            switch (f.record) {
                case Record::Document: s.document[f.field] = f.after; break;
                case Record::Card: s.card[f.field] = f.after; break;
                case Record::Year: s.year[f.field] = f.after; break;
                case Record::Liquidation: (*s.liquidation)[f.field] = f.after; break;
                case Record::Other:
                    ADD_FAILURE() << "no other document: " << f.field;
                    break;
            }
        }
    };
    struct Undo {
        const char* klasa;
        std::function<void(DocumentState&, assets::AssetCard&)> setup;
    };
    // Amounts in cents; each class touches the card fields its saves change in the cases above.
    const Undo cases[] = {
        {"ZW", [](DocumentState&, assets::AssetCard& b) { b.w_bok = -4000, b.w_bop = 2500; }},
        {"KB", [](DocumentState&, assets::AssetCard& b) { b.w_bok = 4000, b.um_bop = -700, b.rodzamp = "D"; }},
        {"KU", [](DocumentState&, assets::AssetCard& b) { b.um_bok = 4000; }},
        {"RO", [](DocumentState& s, assets::AssetCard& b) {
             s.gross_book = s.gross_tax = 100000;
             s.depreciation_book = 3000;
             b.datal = Date::from_ymd(2024, 3, 12);
             b.splikw = "S";
         }},
        {"MM", [](DocumentState&, assets::AssetCard& b) { b.dzial = "D7"; }},
        {"ZD", [](DocumentState&, assets::AssetCard& b) { b.nrinw = "       0002", b.stan = "N"; }},
    };
    for (const Undo& u : cases) {
        SCOPED_TRACE(u.klasa);
        DocumentState s = state(u.klasa, true);
        // RO gets no liquidation document. Every other class starts with one holding 500 and 50,
        // so undoing its changes is checked too.
        if (std::string(u.klasa) != "RO")
            s.liquidation = Fields{{"WARTOSCK", m(500)}, {"WARTOSCP", m(500)}, {"UMORZK", m(50)}, {"UMORZP", m(50)}};
        assets::AssetCard b = buffer(s);
        u.setup(s, b);
        // A copy taken before the save: the point the deletion must bring the card, year and
        // liquidation back to.
        const DocumentState start = s;
        apply(s, save_changes(s, b));
        // The deletion then works on the document as stored, which apply has just written into
        // s.document.
        s.is_new = false;
        const DocumentChanges undo = delete_changes(s);
        apply(s, undo);
        // The ZD undo renumbers rows from 0002 back to 0001, the reverse of its save.
        if (std::string(u.klasa) == "ZD") {
            ASSERT_TRUE(undo.rows);
            EXPECT_EQ(undo.rows->from, "       0002");
            EXPECT_EQ(undo.rows->to, "       0001");
        }
        for (const auto& [field, value] : start.card)
            EXPECT_TRUE(s.card[field].text_or() == value.text_or() && s.card[field].num_or(0) == value.num_or(0) &&
                        s.card[field].date_or() == value.date_or())
                << "card." << field;
        for (const auto& [field, value] : start.year) EXPECT_EQ(s.year[field].num_or(0), value.num_or(0)) << field;
        if (start.liquidation) {
            for (const auto& [field, value] : *start.liquidation)
                EXPECT_EQ((*s.liquidation)[field].num_or(0), value.num_or(0)) << "liq." << field;
        }
    }
}

// A data change dated before a stored later one (group 491 at 10 % -> 492 at 25 %), saved as 493 at 40 %: the
// card keeps the later one's group and rates, so no row is regrouped; the new document records what the card
// held before both and the later one the new document's. Deleted again, the later one records the card's
// before it once more.
TEST(DocumentChanges, AnEarlierDataChangeLeavesTheLaterOnesGroupAndRatesOnTheCard) {
    // Builds a stored ZD record. Group and rates on both sides come from the arguments, while
    // method L, factor 1 and STAN blank are unchanged against their P fields.
    auto data_change = [](const Date& date, const char* group, const char* group_before, double rate,
                          double rate_before) {
        Fields f = {{"KLASA", Value("ZD")},          {"DATADOK", Value(date)}, {"GRUPA", Value(group)},
                    {"GRUPAP", Value(group_before)}, {"STAN", Value(" ")},     {"STANP", Value(" ")}};
        for (const char* side : {"K", "P"}) {
            f[std::string("RODZAM") + side] = f[std::string("RODZAM") + side + "P"] = Value("L");
            f[std::string("WSPOLCZ") + side] = f[std::string("WSPOLCZ") + side + "P"] = m(1);
            f[std::string("STAWKA") + side] = m(rate);
            f[std::string("STAWKA") + side + "P"] = m(rate_before);
        }
        return f;
    };
    const Date earlier = Date::from_ymd(2024, 3, 10), later = Date::from_ymd(2024, 3, 20);
    // Puts on the card what a later ZD of 20 March left: group 492 at 25 on both sides. That
    // document is registered as other record 7, with the given before-values.
    auto with_later = [&](DocumentState s, const char* group_before, double rate_before) {
        s.card["GRUPA"] = Value("492");
        s.card["STAWKAK"] = s.card["STAWKAP"] = m(25);
        s.others = {{7, data_change(later, "492", group_before, 25, rate_before)}};
        return s;
    };
    auto others = [](const DocumentChanges& c) {
        std::map<std::string, std::string> out;
        for (const FieldChange& f : c.fields)
            if (f.record == Record::Other)
                out[std::to_string(f.recno) + "." + f.field] = afters({{f}, {}, {}}).begin()->second;
        return out;
    };

    // The new earlier ZD is saved as 493 at 40. Because of the later document, the card keeps 492
    // at 25, so no card field changes and no rows move. The new document records the 491 and 10
    // the card held before both, and record 7's before-values become 493 and 40.
    const DocumentState saved = with_later(state("ZD", true), "491", 10);
    assets::AssetCard b = buffer(saved);
    // The inventory number is kept equal to the card's, so no renumbering is involved.
    b.nrinw = saved.card.at("NRINW").text_or();
    b.grupa = "493";
    b.stawkak = b.stawkap = 40;
    const DocumentChanges save = save_changes(saved, b);
    EXPECT_FALSE(save.rows);
    const auto after_save = afters(save);
    for (const char* f : {"card.GRUPA", "card.STAWKAK", "card.STAWKAP"})
        EXPECT_EQ(after_save.count(f), 0u) << f;
    EXPECT_EQ(after_save.at("doc.GRUPAP"), "491");
    EXPECT_EQ(after_save.at("doc.STAWKAKP"), "10.00");
    EXPECT_EQ(others(save), (std::map<std::string, std::string>{
                                {"7.GRUPAP", "493"}, {"7.STAWKAKP", "40.00"}, {"7.STAWKAPP", "40.00"}}));

    // The same earlier document as stored record 5; the later one's before-values already point at
    // it (493 and 40).
    DocumentState stored = with_later(state("ZD", false), "493", 40);
    stored.recno = 5;
    for (const auto& [f, v] : data_change(earlier, "493", "491", 40, 10)) stored.document[f] = v;
    // NRINWP equals the card's number, so the deletion sees no renumbering.
    stored.document["NRINWP"] = stored.card.at("NRINW");
    const DocumentChanges removal = delete_changes(stored);
    EXPECT_FALSE(removal.rows);
    // Every effect of the deletion falls on other records; the card and year stay untouched.
    for (const auto& [f, v] : effects(removal)) EXPECT_EQ(f.rfind("other.", 0), 0u) << f << " " << v;
    EXPECT_EQ(others(removal), (std::map<std::string, std::string>{
                                   {"7.GRUPAP", "491"}, {"7.STAWKAKP", "10.00"}, {"7.STAWKAPP", "10.00"}}));
}

TEST(DocumentChanges, PlanChangeByClass) {
    struct PlanCase {
        const char* klasa;
        Value date;
        const char* book;
        const char* tax;
        bool month_start;
    };
    // A KU dated 5 December starts on both sides in January of the next year. The other classes
    // start in the document's own month.
    const PlanCase cases[] = {
        {"KU", dt(2024, 12, 5), "202501", "202501", false},
        {"ZW", dt(2024, 3, 5), "202403", "202403", false},
        {"KB", dt(2024, 3, 5), "202403", "202403", false},
        {"MM", dt(2024, 3, 5), "202403", "202403", false},
    };
    for (const PlanCase& p : cases) {
        SCOPED_TRACE(p.klasa);
        DocumentState s = state(p.klasa, true);
        assets::AssetCard b = buffer(s);
        // The date goes to buffer position 2 and a two-line description to position 4. Plan
        // position 27 keeps type, space, number and the first line only, e.g. "ZW01" + " " + "
        // 1" + " Pierwsza linia".
        b.document[2] = p.date;
        b.document[4] = Value("Pierwsza linia\r\ndruga");
        b.um_bok = 100;
        const Value plan = save_changes(s, b).plan;
        // at is used with positions up to 27 on a size of 27, so the plan's positions count from
        // 1. Position 2 holds the name, 10 the date, and 11 and 12 the book and tax months.
        ASSERT_EQ(plan.size(), 27u);
        EXPECT_EQ(plan.at(11).text_or(), p.book);
        EXPECT_EQ(plan.at(12).text_or(), p.tax);
        EXPECT_EQ(plan.at(10).date_or(), p.date.date_or());
        EXPECT_EQ(plan.at(27).text_or(), std::string(p.klasa) + "01          1 Pierwsza linia");
        EXPECT_EQ(plan.at(2).text_or(), "Tokarka");
    }
    // A value change on a one-time book side: from the document's month when its write-offs begin in the month,
    // else from the month after; the straight-line tax side from the document's month either way (the rule of a
    // generation with the documents).
    for (const bool month_start : {true, false}) {
        DocumentState s = state("ZW", true);
        // A one-time (J) book method. book_at_month_start decides between 202403 and 202404 on the
        // book side, while tax stays at 202403.
        s.card["RODZAMK"] = Value("J");
        s.book_at_month_start = month_start;
        assets::AssetCard b = buffer(s);
        const Value plan = save_changes(s, b).plan;
        EXPECT_EQ(plan.at(11).text_or(), month_start ? "202403" : "202404");
        EXPECT_EQ(plan.at(12).text_or(), "202403");
    }
    // A liquidation in December: from January, the asset's values taken out of the plan's (a change to add).
    DocumentState ro = state("RO", true);
    ro.gross_book = 240000;
    ro.depreciation_book = 26000;
    assets::AssetCard rb = buffer(ro);
    // A liquidation on 31 December: the plan starts in 202501. Positions 21 and 23 hold the gross
    // book value and book depreciation negated in cents, -240000 and -26000.
    rb.datal = Date::from_ymd(2024, 12, 31);
    const Value plan = save_changes(ro, rb).plan;
    EXPECT_EQ(plan.at(11).text_or(), "202501");
    EXPECT_EQ(assets::cents_of(plan.at(21)), -240000);
    EXPECT_EQ(assets::cents_of(plan.at(23)), -26000);
}

}  // namespace
}  // namespace vk::documents
