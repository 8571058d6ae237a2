#include <fstream>
#include <iterator>

#include "platform/calls/registry.h"
#include "platform/term/backend.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/vars/variables.h"
#include "print_fixture.h"
#include "printing/screen_report.h"

namespace vk::test {
namespace {

// Report "T" over a table of names A01 ... A25 (B-names every fifth), one screen line per record, five records
// a screen from row 5.
class ScreenReportTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        ASSERT_TRUE(dbf::create("T.DBF", {{"NAZWA", 'C', 6, 0}}));
        ASSERT_TRUE(dbf::use("T.DBF"));
        for (int i = 1; i <= 25; ++i) {
            dbf::append();
            dbf::put("NAZWA", Value(std::string(i % 5 ? "A" : "B") + (i < 10 ? "0" : "") + std::to_string(i)));
        }
        dbf::commit();
        dbf::unlock();
        dbf::go_top();
        registry().add("ELINT", [](Args a) {
            term::write_at(static_cast<int>(arg(a, 0).num()), 1, dbf::get(1).text_or());
            return Value();
        });
        frame_ = std::make_unique<Variables::Frame>();
        vars().declare_private("NT", Value("T"));
        vars().declare_private("AILL", Value(1));
        vars().declare_private("AILR", Value(5));
        vars().declare_private("APOCZ", Value(5));
        vars().declare_private("DL", Value(9));
    }
    void TearDown() override {
        frame_.reset();
        PrintTest::TearDown();
    }
    std::string name(int r) { return term::screen_line(r).substr(1, 3); }
    std::unique_ptr<Variables::Frame> frame_;
};

TEST_F(ScreenReportTest, PagesAndMarks) {
    // PgDn twice, Down, Up, End, then leave.
    keys("PgDn\nPgDn\nDown\nUp\nEsc\n");
    printing::PRZEGLADAJ();
    EXPECT_EQ(name(5), "A09");  // screens A01-A05, A05-A09, A09-A13; Down: A10-A14; Up: A09-A13
    EXPECT_EQ(name(9), "A13");
    EXPECT_EQ(term::screen_line(5).substr(79), "\xc2\xab");  // « records above
    EXPECT_EQ(term::screen_line(9).substr(79), "\xc2\xbb");  // » records below
}

TEST_F(ScreenReportTest, KeyMacrosUnboundWhileTheBarWaits) {
    std::vector<FunctionEntry> saved;
    for (const char* n : {"ZER_DEF_KLAW", "CZYT_DEF_KLAW"})
        if (const FunctionEntry* e = registry().find(n)) saved.push_back(*e);
    auto log = std::make_shared<std::vector<std::string>>();
    registry().add("ZER_DEF_KLAW", [log](Args) {
        log->push_back("unbound");
        return Value();
    });
    registry().add("CZYT_DEF_KLAW", [log](Args) {
        log->push_back("bound");
        return Value();
    });
    // The first item (next screen), then leave: the bar waits twice.
    keys("Enter\nEsc\n");
    printing::PRZEGLADAJ();
    for (const FunctionEntry& e : saved) registry().add(e.name, e.fn, e.trust);
    EXPECT_EQ(*log, (std::vector<std::string>{"unbound", "bound", "unbound", "bound"}));
    EXPECT_EQ(name(5), "B05");  // the next screen was shown
}

TEST_F(ScreenReportTest, PgDnOnTheLastScreenKeepsIt) {
    auto backend = std::make_unique<term::ScriptedBackend>();
    backend->add_keys("End\nPgDn\nEsc\n");
    const std::string screens = (root() / "screens.txt").string();
    backend->record_screens(screens);
    term::set_backend(std::move(backend));
    printing::PRZEGLADAJ();
    EXPECT_EQ(name(5), "A21");
    EXPECT_EQ(name(9), "B25");
    EXPECT_EQ(term::screen_line(9).substr(79), "\xe2\x94\x82");  // │ nothing below
    std::ifstream in(screens);
    const std::string recorded((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(recorded.find("Koniec zbioru."), std::string::npos);
}

TEST_F(ScreenReportTest, GroupFiltersAndTheEarlierFilterSurvives) {
    dbf::set_filter(dbf::compile("NAZWA <> 'A01'"));
    const std::string before = dbf::filter_text();
    // "Grupa" (sixth item): "B" shows the B-names only.
    keys("Right\nRight\nRight\nRight\nRight\nEnter\n\"B\"\nEnter\nEsc\n");
    printing::PRZEGLADAJ();
    EXPECT_EQ(name(5), "B05");
    EXPECT_EQ(name(9), "B25");
    EXPECT_EQ(dbf::filter_text(), before);

    // An empty value shows all; the earlier filter is back afterwards.
    dbf::go_top();
    keys("Right\nRight\nRight\nRight\nRight\nEnter\nEnter\nEsc\n");
    printing::PRZEGLADAJ();
    EXPECT_EQ(name(5), "A01");
    EXPECT_EQ(dbf::filter_text(), before);
}

TEST_F(ScreenReportTest, SearchByKeyField) {
    // No index: the key field is the first field; "A17" is found and drawn first.
    keys("Right\nRight\nRight\nRight\nEnter\n\"A17\"\nEnter\nEsc\n");
    printing::PRZEGLADAJ();
    EXPECT_TRUE(texts.empty());
    EXPECT_EQ(name(5), "A17");
}

TEST_F(ScreenReportTest, SearchOnAKeyThatIsNoFieldAsksNothing) {
    dbf::IndexPlan plan;
    plan.key = dbf::compile("UPPER(NAZWA)");
    ASSERT_TRUE(dbf::create_index("T.NTX", plan));
    dbf::go_top();
    // "Szukaj", then Esc leaves the bar at once: no dialog took it.
    keys("PgDn\nRight\nRight\nRight\nRight\nEnter\nEsc\n");
    printing::PRZEGLADAJ();
    EXPECT_EQ(name(5), "A06");  // the second screen in the key's order (B-names last), drawn again
    EXPECT_EQ(name(9), "A11");
}

}  // namespace
}  // namespace vk::test
