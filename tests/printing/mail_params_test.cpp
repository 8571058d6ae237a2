// The user's mail settings in the parameter store and the password's own file.
#include "printing/mail_params.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "startup/param_store.h"
#include "startup/users.h"
#include "support/temp_root.h"

namespace vk::printing {
namespace {

namespace fs = std::filesystem;
using startup::GETPARVAL;

// Each test starts from a cleared parameter store with defaults for user JAN. XDG_CONFIG_HOME
// points into the temporary root, so the user's password file is written there.
class MailParams : public ::testing::Test {
  protected:
    void SetUp() override {
        startup::clear_param_store();
        ::setenv("XDG_CONFIG_HOME", (root.path() / "config").c_str(), 1);
        startup::current_user().ident = "JAN";
        startup::INITDEFPRMS();
        mail_params() = Value();
    }
    void TearDown() override { startup::reset_users(); }

    // Returns the raw contents of WPARVAL.INI, so that tests can check which texts reached the
    // stored values.
    std::string values_file() const {
        std::ifstream in(root.install() / "WPARVAL.INI", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    test::TempRoot root;
};

TEST_F(MailParams, DefaultsThenARoundTripThroughTheStore) {
    READMAILPARAMS();
    ASSERT_TRUE(mail_params().is_array());
    EXPECT_FALSE(mail_params().at(MAIL::kActive).logical());
    EXPECT_EQ(mail_params().at(MAIL::kPort).num(), 25);
    EXPECT_TRUE(mail_params().at(MAIL::kDeleteAfter).logical());
    EXPECT_TRUE(mail_params().at(MAIL::kCopy).logical());

    // SETPORT returns the previous port, so the call with 587 returns the default 25. A text
    // argument then reads the port without setting it and returns 587.
    SETMAILACTIVE(Value(true));
    SETSERVEROUT(Value("smtp.firma.pl"));
    EXPECT_EQ(SETPORT(Value(587)).num(), 25);
    EXPECT_EQ(SETPORT(Value("x")).num(), 587);  // a value of another type only reads
    SETPASSWORD(Value(CODEPASSWD("tajne")));
    mail_params().at(MAIL::kBody) = Value("Pozdrawiam\r\n%n");
    ASSERT_TRUE(WRITEMAILPARAMS());
    EXPECT_EQ(mail_params().at(MAIL::kBody).text(), "Pozdrawiam\r\n%n");  // memory keeps CR LF

    // Stored: the text's line end as DEL, no password.
    const Value stored = GETPARVAL("MAIL");
    // The store keeps the CR LF of the body as a single DEL character, and the password slot there
    // is empty.
    EXPECT_EQ(stored.at(MAIL::kBody).text(), "Pozdrawiam\x7f%n");
    EXPECT_EQ(stored.at(MAIL::kPassword).text(), "");
    EXPECT_EQ(values_file().find(CODEPASSWD("tajne")), std::string::npos);
    const fs::path pass = mail_password_file("JAN");
    // The password file must be readable only by its owner (0600), inside a directory closed to
    // others (0700).
    struct stat st {};
    ASSERT_EQ(::stat(pass.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(::stat(pass.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // The store is cleared and rebuilt, so every value read below, password included, must come
    // from what was written to disk.
    mail_params() = Value();
    startup::clear_param_store();
    startup::INITDEFPRMS();
    READMAILPARAMS();
    EXPECT_TRUE(mail_params().at(MAIL::kActive).logical());
    EXPECT_EQ(mail_params().at(MAIL::kServer).text(), "smtp.firma.pl");
    EXPECT_EQ(mail_params().at(MAIL::kPort).num(), 587);
    EXPECT_EQ(mail_params().at(MAIL::kBody).text(), "Pozdrawiam\r\n%n");
    EXPECT_EQ(CODEPASSWD(mail_params().at(MAIL::kPassword).text()), "tajne");
}

// A six-element array written straight into the store stands for older settings. Reading it fills
// the missing slots: port 0 becomes 25, copy is on and the body is empty. The password found in
// the store moves to JAN's own file and is cleared from the store.
TEST_F(MailParams, ShortArraysPortZeroAndLegacyPasswords) {
    Value short_array = Value::make_array({Value(true), Value("smtp.x.pl"), Value("a@x.pl"),
                                           Value(CODEPASSWD("stare")), Value(false), Value(0)});
    ASSERT_TRUE(startup::UPDATEVALPRM("MAIL", Value("JAN"), short_array));
    ASSERT_NE(values_file().find("smtp.x.pl"), std::string::npos);
    READMAILPARAMS();
    EXPECT_EQ(mail_params().at(MAIL::kServer).text(), "smtp.x.pl");
    EXPECT_EQ(mail_params().at(MAIL::kPort).num(), 25);
    EXPECT_TRUE(mail_params().at(MAIL::kCopy).logical());
    EXPECT_EQ(mail_params().at(MAIL::kBody).text(), "");
    // The value in the store moved to the user's file at once.
    EXPECT_EQ(CODEPASSWD(mail_params().at(MAIL::kPassword).text()), "stare");
    EXPECT_EQ(GETPARVAL("MAIL").at(MAIL::kPassword).text(), "");
    EXPECT_TRUE(fs::exists(mail_password_file("JAN")));
    EXPECT_FALSE(fs::exists(mail_password_file("EWA")));
}

// CODEPASSWD undoes itself, and applying DBLCODEPASSWD twice also gives back the plain text. A
// non-empty password, once scrambled, starts with a byte of 128 or more and differs from the plain
// text. The empty password is only checked for the round trip.
TEST_F(MailParams, Scrambling) {
    for (const char* plain : {"", "a", "tajne", "bardzo-dlugie-haslo-2026!"}) {
        SCOPED_TRACE(plain);
        const std::string scrambled = CODEPASSWD(plain);
        if (*plain) {
            EXPECT_GE(static_cast<unsigned char>(scrambled[0]), 128);
            EXPECT_NE(scrambled, plain);
        }
        EXPECT_EQ(CODEPASSWD(scrambled), plain);
        EXPECT_EQ(DBLCODEPASSWD(DBLCODEPASSWD(plain)), plain);
    }
}

}  // namespace
}  // namespace vk::printing
