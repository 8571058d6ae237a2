// The dialog of the user's mail settings on the scripted terminal.
#include "printing/mail_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/calls/adapt.h"
#include "platform/term/term.h"
#include "print_fixture.h"
#include "printing/mail_params.h"
#include "startup/param_store.h"
#include "startup/users.h"

namespace vk::printing {
namespace {

class MailDialog : public test::PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (root() / "config").c_str(), 1);
        startup::clear_param_store();
        startup::current_user().ident = "JAN";
        startup::INITDEFPRMS();
        mail_params() = Value();
        READMAILPARAMS();
        Value& m = mail_params();
        m.at(MAIL::kActive) = Value(true);
        m.at(MAIL::kServer) = Value("smtp.firma.pl");
        m.at(MAIL::kSender) = Value("jan@firma.pl");
        m.at(MAIL::kPort) = Value(0);
        m.at(MAIL::kFolder) = Value("C:\\POCZTA");
        m.at(MAIL::kBody) = Value("Pozdrawiam\r\n%n   ");
    }
};

TEST_F(MailDialog, ConfirmedStoresTheSlotsAndThePasswordScrambled) {
    // To the server field, on to "Hasło", the password typed, the form accepted.
    keys("Down\nDown\nEnter\n\"tajne\"\nEnter\nPgDn\n");
    ASSERT_TRUE(KORAPARSMAIL());
    mail_params() = Value();
    READMAILPARAMS();
    const Value& m = mail_params();
    EXPECT_EQ(m.at(MAIL::kServer).text(), "smtp.firma.pl");
    EXPECT_EQ(m.at(MAIL::kPort).num(), 25);
    EXPECT_EQ(m.at(MAIL::kFolder).text(), "C:\\POCZTA");
    EXPECT_EQ(m.at(MAIL::kBody).text(), "Pozdrawiam\r\n%n");
    EXPECT_EQ(CODEPASSWD(m.at(MAIL::kPassword).text()), "tajne");
    EXPECT_EQ(startup::GETPARVAL("MAIL").at(MAIL::kPassword).text(), "");
}

TEST_F(MailDialog, EscapeStoresNothing) {
    keys("Down\nCtrl+Y\n\"inny.pl\"\nEsc\n");
    EXPECT_FALSE(KORAPARSMAIL());
    mail_params() = Value();
    READMAILPARAMS();
    EXPECT_EQ(mail_params().at(MAIL::kServer).text(), "");
}

// Alt+S does nothing while the settings are edited and sends mail once the dialog is left, either way.
TEST_F(MailDialog, AltSSendsOnlyAfterTheDialog) {
    for (const char* leave : {"Esc\n", "PgDn\n"}) {
        SCOPED_TRACE(leave);
        auto pressed = std::make_shared<int>(0);
        term::bind_key(kSendMailKey, block_of([pressed](Args) {
                           ++*pressed;
                           return Value();
                       }));
        keys(std::string("Alt+S\n") + leave);
        KORAPARSMAIL();
        EXPECT_EQ(*pressed, 0);
        EXPECT_EQ(term::key_binding(kSendMailKey).text_or(), "KORASENDMAIL");
    }
    term::bind_key(kSendMailKey, Value());
}

}  // namespace
}  // namespace vk::printing
