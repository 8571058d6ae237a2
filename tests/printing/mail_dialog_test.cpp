// The dialog of the user's mail settings on the scripted terminal.
#include "printing/mail_dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>

#include "platform/calls/adapt.h"
#include "platform/term/term.h"
#include "print_fixture.h"
#include "printing/mail_params.h"
#include "printing/mail_send.h"
#include "startup/param_store.h"
#include "startup/users.h"
#include "support/key_script.h"
#include "tables/data_sets.h"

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

// Both mail dialogs fit the 80 columns of the screen with their frames, each button shown whole; the masked
// password box has its frame.
TEST_F(MailDialog, TheMailDialogsFitTheScreen) {
    tables::SetDescriptor set;  // a data set and branch: "Wybór" is offered
    set.set = 1;
    set.branch = 1;
    tables::set_current_set(set);
    write("RAPORT.PRN", "wydruk");
    const struct {
        const char* what;
        const char* keys;
        std::function<void()> run;
        std::vector<std::string> shown;
    } cases[] = {
        {"settings",
         "Down\nDown\nEnter\n\"taj\"\nEsc\nEsc\n",
         [] { KORAPARSMAIL(); },
         {"[Hasło]", "[Więcej]", "[OK]", "┌────────────────────────┐", "│Hasło dostępu do serwera│",
          "└────────────────────────┘"}},
        {"message",
         "Esc\n",
         [] { KORASENDMAIL(Value("a@x.pl"), Value("Wydruk"), Value::make_array({Value("RAPORT.PRN")})); },
         {"[Wybór]", "[Więcej]", "[OK]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> screens = test::cp852_screens_of_keys(c.keys, c.run);
        ASSERT_FALSE(screens.empty());
        std::string all;
        for (const std::string& screen : screens) {
            all += screen;
            // Every frame's top line ends in its corner on the screen.
            std::istringstream lines(screen);
            for (std::string line; std::getline(lines, line);)
                EXPECT_EQ(line.find("┌") == std::string::npos, line.find("┐") == std::string::npos) << screen;
        }
        for (const std::string& text : c.shown)
            EXPECT_NE(all.find(text), std::string::npos) << text << "\n" << screens.front();
    }
}

}  // namespace
}  // namespace vk::printing
