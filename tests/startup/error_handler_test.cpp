// The run-time error handler: its answer for each kind of error, the error log record and report, protected
// evaluation and the error texts.
#include <gtest/gtest.h>

#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "startup/error_handler.h"
#include "startup/fixtures.h"
#include "startup/helpers.h"
#include "startup/starter.h"
#include "tables/install_fixture.h"

namespace vk::startup {
namespace {

// Code 0 gives an empty text, and several codes share "; Zarezerwowane.".
TEST(ErrorTexts, OperatingSystemCodes) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, ""},
        {2, "Nie znaleziono zbioru."},
        {14, "; Zarezerwowane."},
        {37, "; Zarezerwowane."},
        {39, "Brak miejsca na dysku."},
        {81, "; Zarezerwowane."},
        {32, "Zbiór w użyciu z innego stanowiska (sharing)."},
        {88, "Błędne dane sieci."},
        {89, "Nierozpoznany błąd."},
    };
    for (const Case& c : cases) EXPECT_EQ(ERRDOSDESC(c.code), c.text) << c.code;

    ErrorInfo e;
    e.severity = 3;
    e.subsystem = "DBFNTX";
    e.sub_code = 1003;
    e.os_code = 2;
    e.description = "Open error";
    e.filename = "X.DBF";
    // Severity 3 gives the critical-error wording plus subsystem/sub_code. The description and
    // filename are joined with a blank, and the OS text gets a leading ";" and "(DOS n)".
    EXPECT_EQ(ERRTYPE(e), "Błąd krytyczny DBFNTX/1003");
    EXPECT_EQ(ERRDESC(e), "Open error X.DBF");
    EXPECT_EQ(ERRDOS(e), ";Nie znaleziono zbioru. (DOS 2)");
}

TEST(ProtectedEvaluation, ErrorsBecomeValues) {
    test::Installation inst("vk_errexec");
    expr::CompileResult failing = expr::compile("{|x| x + \"a\"}");
    Value block = expr::eval(failing.code);
    Value result = Value("stale");
    // On failure ERREXECUTE returns the error and clears result, replacing "stale" with NIL.
    const Value error = ERREXECUTE(result, block, {Value(1)});
    ASSERT_NE(error_of(error), nullptr);
    EXPECT_TRUE(result.is_nil());

    expr::CompileResult good = expr::compile("{|x| x * 3}");
    // On success it returns NIL and leaves the block's value in result: 2 * 3 = 6.
    EXPECT_TRUE(ERREXECUTE(result, expr::eval(good.code), {Value(2)}).is_nil());
    EXPECT_EQ(result.num_or(0), 6);

    Value err;
    // An incomplete expression gives NIL and puts an error in err. A blank one also gives NIL.
    EXPECT_TRUE(S2B(Value("1 +"), Value(), err).is_nil());
    EXPECT_NE(error_of(err), nullptr);
    EXPECT_TRUE(S2B(Value("  "), Value(), err).is_nil());
    // The second argument names the block's parameter, so the block computes 21 * 2 = 42.
    const Value doubler = S2B(Value("a * 2"), Value("a"), err);
    ASSERT_TRUE(doubler.is_block());
    std::vector<Value> args{Value(21)};
    EXPECT_EQ(expr::eval_block(doubler, Args(args)).num_or(0), 42);
}

// Each test gets an installation with tables 3 and 13, the holder "DeZIR" and the network-error
// flag cleared. Table 13 is where the error log is read back.
class Handler : public ::testing::Test {
  protected:
    void SetUp() override {
        inst.create({3, 13});
        set_holder(Holder::Ns, "DeZIR");
        dbf::set_neterr(false);
    }
    test::Installation inst{"vk_deferror"};
};

TEST_F(Handler, ExpectedConditionsBecomeAnswers) {
    ErrorInfo zero;
    zero.gen_code = gen::kZeroDiv;
    ErrorAnswer a = DEFERROR(zero);
    // Division by zero is answered with the value 0, with no message.
    EXPECT_EQ(a.kind, ErrorAnswer::Substitute);
    EXPECT_EQ(a.value.num_or(-1), 0);

    ErrorInfo shared;
    shared.gen_code = gen::kOpen;
    shared.os_code = 32;
    shared.can_default = true;
    // An open error with OS code 32 falls back to the default with false and sets the
    // network-error flag, without a message. An append lock does the same.
    a = DEFERROR(shared);
    EXPECT_EQ(a.kind, ErrorAnswer::Default);
    EXPECT_FALSE(a.value.logical_or(true));
    EXPECT_TRUE(dbf::neterr());

    dbf::set_neterr(false);
    ErrorInfo append;
    append.gen_code = gen::kAppendLock;
    append.can_default = true;
    a = DEFERROR(append);
    EXPECT_FALSE(a.value.logical_or(true));
    EXPECT_TRUE(dbf::neterr());
    EXPECT_TRUE(inst.texts.empty());

    // An index found broken while working is passed over without a word (the engine rebuilds it); its rebuild is
    // told, and work goes on.
    ErrorInfo index;
    index.subsystem = "DBFNTX";
    index.gen_code = gen::kCorruption;
    index.sub_code = dbf::kBrokenIndex;
    index.filename = "KST.NTX";
    index.description = "KST.NTX: uszkodzony indeks (pozycja strony)";
    index.can_default = true;
    EXPECT_EQ(DEFERROR(index).kind, ErrorAnswer::Default);
    EXPECT_TRUE(inst.texts.empty());
    index.sub_code = dbf::kIndexRebuilt;
    index.severity = 0;
    index.description = "Indeks KST.NTX był uszkodzony;został odbudowany";
    EXPECT_EQ(DEFERROR(index).kind, ErrorAnswer::Default);
    // Only the rebuilt index is told, once, with its description as the text.
    EXPECT_EQ(inst.texts, std::vector<std::string>{index.description});

    ErrorInfo printer;
    printer.gen_code = gen::kPrint;
    // The first choice in the printer dialog retries the print.
    inst.answers = {1};
    EXPECT_EQ(DEFERROR(printer).kind, ErrorAnswer::Retry);
    EXPECT_EQ(inst.texts.back(), "BŁĄD WYDRUKU !;; sprawdź drukarkę (papier, włączenie)");
}

TEST_F(Handler, PrinterErrorAnsweredWithAFileRedirectsThePrinterOutput) {
    ErrorInfo printer;
    printer.gen_code = gen::kPrint;
    term::write_at(6, 50, "pod spodem");
    // "Do zbioru"; the proposed NUL is replaced; an emptied name is not taken.
    inst.answers = {2};
    inst.keys("Ctrl+Y\nEnter\n\"TEST1\"\nEnter\n");
    EXPECT_EQ(DEFERROR(printer).kind, ErrorAnswer::Retry);
    EXPECT_EQ(printer_redirection(), "TEST1");
    EXPECT_NE(term::screen_text().find("pod spodem"), std::string::npos) << "the screen is put back";

    // Esc keeps the output where it went.
    inst.answers = {2};
    inst.keys("\"x\"\nEsc\n");
    EXPECT_EQ(DEFERROR(printer).kind, ErrorAnswer::Retry);
    EXPECT_EQ(printer_redirection(), "TEST1");

    // The printout's own name proposed, whole: Enter takes it; the next question proposes NUL again.
    take_printer_redirection();
    // A proposed name is offered whole, however long, and only for the next question. After it is
    // taken, NUL is proposed again.
    propose_printer_redirection("Zestawienie odpisów amortyzacyjnych.prn");
    inst.answers = {2};
    inst.keys("Enter\n");
    EXPECT_EQ(DEFERROR(printer).kind, ErrorAnswer::Retry);
    EXPECT_EQ(take_printer_redirection(), "Zestawienie odpisów amortyzacyjnych.prn");
    inst.answers = {2};
    inst.keys("Enter\n");
    DEFERROR(printer);
    EXPECT_EQ(take_printer_redirection(), "NUL");
}

TEST_F(Handler, AnyOtherErrorIsLoggedShownAndEndsWithFailure) {
    ErrorInfo e;
    e.gen_code = gen::kNoFunc;
    e.subsystem = "BASE";
    e.sub_code = 1001;
    e.description = "Undefined function";
    e.operation = "FOO";
    e.args = {Value("tajne hasło"), Value(12), Value(), Value::number(12.5, 1), Value(-0.125)};
    // Each answer is consumed by one dialog, in the order given.
    inst.answers = {1, 2, 1};  // the log notice, "Wydruk" in the error box, the file notice
    int status = 0;
    {
        CallScope where("KARTA");
        try {
            // The handler ends the program by throwing ProgramExit, here with status 1.
            DEFERROR(e);
        } catch (const ProgramExit& end) {
            status = end.status;
        }
    }
    EXPECT_EQ(status, 1);
    ASSERT_GE(inst.texts.size(), 2u);
    EXPECT_EQ(inst.texts[0], "Opis błędu zapisany w ERRORLOG");
    EXPECT_NE(inst.texts[1].find("Undefined function FOO (Błąd BASE/1001)"), std::string::npos);
    EXPECT_NE(inst.texts[1].find(";KARTA"), std::string::npos);

    ASSERT_TRUE(test::open_by_number(13));
    dbf::AreaScope scope(13);
    ASSERT_EQ(dbf::lastrec(), 1u);
    dbf::go_to(1);
    // The log keeps "DeZ" of the holder "DeZIR". "KARTA" comes from the CallScope around the call.
    EXPECT_EQ(dbf::get("NS").text_or(), "DeZ");
    EXPECT_EQ(text::rtrim(dbf::get("ERROR").text_or()), "BASE/1001 (12)");
    EXPECT_EQ(dbf::get("LOCATION").text_or().substr(0, 11), "KARTA      ");
    EXPECT_EQ(text::rtrim(dbf::get("OPERATION").text_or()), "FOO Undefined function");
    // In the memo a text argument appears only as its length. Numbers keep their own decimals, so
    // 12.5 stays 12.5 while -0.125 is written as -0.13.
    const std::string memo = dbf::get("MEMO").text_or();
    EXPECT_NE(memo.find(" Character: (11)"), std::string::npos);
    EXPECT_NE(memo.find("         2   Numeric: 12\r\n"), std::string::npos);
    EXPECT_NE(memo.find("         4   Numeric: 12.5\r\n"), std::string::npos) << "with its decimals";
    EXPECT_NE(memo.find("         5   Numeric: -0.13\r\n"), std::string::npos);
    EXPECT_NE(memo.find("       NIL"), std::string::npos);
    EXPECT_EQ(memo.find("tajne"), std::string::npos) << "a text argument is never written out";
    EXPECT_NE(memo.find("CallStack:\r\n  0. KARTA"), std::string::npos);
    dbf::close(13);

    const std::string file = test::read_file(inst.root() / "ERRORS.TXT");
    ASSERT_FALSE(file.empty());
    // The report file ends with a form feed.
    EXPECT_EQ(file.back(), '\f');
    EXPECT_NE(file.find("genCode:     12\r\n"), std::string::npos);
}

TEST(ErrorReport, RegistryBlockLeavesSecretsOut) {
    std::vector<RegistryKey> keys = {
        {"HKCU\\Software\\ZIVIZED\\", {{"Okno", Value("12,40")}, {"DATA", Value("{ 0,ADMIN}")}}},
        {"HKCU\\Software\\ZIVIZED\\MAIL\\", {{"Serwer", Value("smtp.firma.pl")}, {"Port", Value(25)}}},
        {"HKCU\\Software\\ZIVIZED\\VEK\\", {{"Password", Value("x")}, {"Licznik", Value(3)}}},
    };
    const std::vector<std::string> expected = {
        "HKCU\\Software\\ZIVIZED\\", "Okno=12,40", "DATA=", "HKCU\\Software\\ZIVIZED\\MAIL\\", "Serwer=", "Port=",
        "HKCU\\Software\\ZIVIZED\\VEK\\", "Password=", "Licznik=?",
    };
    // Only the first key's "Okno" value is written out. Every other value is blank, except the
    // number "Licznik", which shows "?".
    EXPECT_EQ(registry_lines(keys), expected);
}

}  // namespace
}  // namespace vk::startup
