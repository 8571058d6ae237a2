/*
 * Provides the register-screen fixture. SetUp makes a temporary directory the table root, enters
 * handlers under "TST" that count into the running test's HandlerLog, and builds HEAD and an
 * indexed REG table. run passes RegisterOptions built from the fixture's page bounds to the
 * register under scripted keys, and page_of turns a captured screen back into record codes and the
 * lit row. record_of and hold_elsewhere find or lock REG records without moving the test's own
 * position, and TearDown closes every table, clears the log pointer and deletes the directory.
 */
#include "register_fixture.h"

#include <stdlib.h>

#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/register_group.h"
#include "startup/users.h"

namespace vk::screen::test {

namespace {

namespace fs = std::filesystem;

// Lets the handler lambdas, which capture nothing, reach the running test's log; it is set in
// SetUp and cleared in TearDown, so handlers are only meant to run between the two.
HandlerLog* current_log = nullptr;

int private_num(const char* name) {
    return static_cast<int>(vars().get(name).num_or(0));
}

// The handlers report to the running test's log; they are entered afresh for each test, replacing any a test
// entered itself.
void enter_handlers() {
    RegisterHandlers h;
    // Writes group, code and name one column right of X_KP; page_of expects the seven-character
    // code such as "0001A01" in columns 1 to 7, with column 0 left for the ">" mark.
    h.display = [](int row, const std::string&, bool, Value&) {
        const std::string line =
            dbf::get("GRUPA").text_or() + dbf::get("KOD").text_or() + " " + dbf::get("NAZWA").text_or();
        term::write_at(row, private_num("X_KP") + 1, line);
    };
    h.header = [](Value&) {
        ++current_log->headers;
        term::write_at(private_num("X_WP") - 1, private_num("X_KP"), "Rejestr testowy");
    };
    h.start = [](const std::string&, Value&) {};
    h.group = [](Value&) {};
    // Every search goes to group "0002" under the GRUPA+KOD order, whatever was typed.
    h.search = [](int, Value&) { dbf::seek(Value("0002")); };
    // Names each prepared buffer by the call count, "N1" and then "N2", and write later stores the
    // buffer's element at(1) as NAZWA.
    h.prepare = [](const Value&, Value& buffer) {
        ++current_log->prepares;
        buffer = Value::make_array({Value("N" + std::to_string(current_log->prepares))});
    };
    h.form = [](int, const std::string&, Value&) {
        ++current_log->forms;
        term::next_event();  // Esc cancels, any other key accepts the form
    };
    h.accept = [](const std::string&, Value&) {
        if (current_log->accept.empty()) return true;
        const bool answer = current_log->accept.front();
        current_log->accept.pop_front();
        return answer;
    };
    // Mode "D" adds a record in group "0001" with KOD "C1", "C2" and so on, counting adds; every
    // mode then stores the buffered name.
    h.write = [](const std::string& mode, Value& buffer) {
        if (mode == "D") {
            ++current_log->added;
            dbf::put("GRUPA", Value("0001"));
            dbf::put("KOD", Value("C" + std::to_string(current_log->added)));
        }
        dbf::put("NAZWA", buffer.at(1));
    };
    h.remove = [](int, Value&) { return true; };
    register_handlers("TST", h);
}

void add_record(const char* group, const char* code, const char* setgroup) {
    ASSERT_TRUE(dbf::append());
    dbf::put("GRUPA", Value(group));
    dbf::put("KOD", Value(code));
    dbf::put("NAZWA", Value(std::string("Nazwa ") + code));
    dbf::put("SETGROUP", Value(setgroup));
}

}  // namespace

// Gives a block returning the prefix for use as a register scope; with "0002" the scope covers
// only B01 to B03.
Value prefix_scope(const std::string& prefix) {
    return block_of([prefix](Args) { return Value(prefix); });
}

void RegisterTest::SetUp() {
    vk::test::with_keys("", [] {});  // registers the program's functions once
    // mkdtemp fills in the XXXXXX inside tmpl's own buffer; the created directory becomes the root
    // before any table is made.
    std::string tmpl = (fs::temp_directory_path() / "vk-register-XXXXXX").string();
    dir_ = mkdtemp(tmpl.data());
    os::set_root(dir_);
    current_log = &log_;
    enter_handlers();
    for (const char* name : {"PRNTR", "PRNPRZER"}) {
        vars().declare_public(name);
        vars().set(name, Value(0));
    }
    startup::USER_SYSTEM(14);
    startup::current_user().rights = std::string(25, '0');
    dbf::set_deleted_hidden(true);
    SETCONJ(false);
    MW_LINIA(2);

    dbf::select(kHeadArea);
    ASSERT_TRUE(dbf::create("\\HEAD.DBF", {{"SETGROUP", 'C', 4, 0}}));
    ASSERT_TRUE(dbf::use("\\HEAD.DBF", {.exclusive = false, .read_only = false, .alias = "HEAD"}));
    ASSERT_TRUE(dbf::append());
    dbf::put("SETGROUP", Value("A"));
    dbf::commit();
    dbf::unlock();

    dbf::select(kRegArea);
    ASSERT_TRUE(dbf::create(
        "\\REG.DBF",
        {{"GRUPA", 'C', 4, 0}, {"KOD", 'C', 3, 0}, {"NAZWA", 'C', 10, 0}, {"SETGROUP", 'C', 4, 0}}));
    ASSERT_TRUE(dbf::use("\\REG.DBF", {.exclusive = false, .read_only = false, .alias = "REG"}));
    // Records are appended out of key order, so record numbers differ from index order: B01 is 1,
    // K01 2, K02 3, A01 to A08 4 to 11, B02 12 and B03 13, while the index reads K01, K02, A01 to
    // A08, B01 to B03.
    add_record("0002", "B01", "B");
    add_record("0000", "K01", "A");
    add_record("0000", "K02", "A");
    for (int i = 1; i <= 8; ++i) add_record("0001", ("A0" + std::to_string(i)).c_str(), i <= 6 ? "A" : "B");
    add_record("0002", "B02", "B");
    add_record("0002", "B03", "B");
    dbf::commit();
    dbf::unlock();
    dbf::IndexPlan plan;
    plan.key = dbf::compile("GRUPA+KOD");
    ASSERT_TRUE(dbf::create_index("\\REG.NTX", plan));
    dbf::go_top();
}

void RegisterTest::TearDown() {
    dbf::close_all();
    current_log = nullptr;
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

RegisterOptions RegisterTest::options(Value scope, Value filter) const {
    RegisterOptions s;
    s.top = kTop;
    s.left = kLeft;
    s.bottom = kBottom;
    s.right = kRight;
    s.area = Value(kRegArea);
    s.scope = std::move(scope);
    s.filter = std::move(filter);
    s.name = "TST";
    s.recall = Value(0);
    s.custom = Value(0);
    s.lines = Value(1);
    return s;
}

// The options are built first because the lambda captures s by reference; keys "Down" are sent as
// "Down\nEsc\n".
vk::test::KeyRun RegisterTest::run(const std::string& keys, Value scope, Value filter) {
    const RegisterOptions s = options(std::move(scope), std::move(filter));
    return vk::test::with_keys(keys + "\nEsc\n", [&] { run_register(s); });
}

RegisterTest::Page RegisterTest::page_of(const std::string& screen) {
    Page p;
    std::vector<std::string> lines;
    size_t pos = 0, end;
    while ((end = screen.find('\n', pos)) != std::string::npos) {
        lines.push_back(screen.substr(pos, end - pos));
        pos = end + 1;
    }
    for (int row = kTop; row <= kBottom && row < static_cast<int>(lines.size()); ++row) {
        const std::string& line = lines[static_cast<size_t>(row)];
        p.rows.push_back(line.size() > 8 ? line.substr(1, 7) : std::string());
        if (!line.empty() && line[0] == '>') p.lit = row - kTop;
    }
    while (!p.rows.empty() && text::alltrim(p.rows.back()).empty()) p.rows.pop_back();
    return p;
}

// Seeks the code under order 1 in REG, then puts back the saved order and record so the caller's
// place stays; "0002B03" gives 13 and an absent code gives 0.
uint32_t RegisterTest::record_of(const std::string& code) {
    dbf::AreaScope area(kRegArea);
    const int order = dbf::order();
    const uint32_t rec = dbf::recno();
    dbf::set_order(1);
    const bool found = dbf::seek(Value(code));
    const uint32_t at = found ? dbf::recno() : 0;
    dbf::set_order(order);
    dbf::go_to(rec);
    return at;
}

// Opens REG a second time, shared, in area 200 under the alias OTHER and locks the record there,
// so the register in area 1 meets a lock held by another area.
void RegisterTest::hold_elsewhere(uint32_t recno) {
    dbf::AreaScope area(kOtherStation);
    ASSERT_TRUE(dbf::use("\\REG.DBF", {.exclusive = false, .read_only = false, .alias = "OTHER"}));
    ASSERT_TRUE(dbf::rlock(recno, false));
}

}  // namespace vk::screen::test
