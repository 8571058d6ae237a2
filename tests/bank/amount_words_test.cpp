// Amounts in Polish words: the fraction form and the declined złote and grosze.
#include "bank/amount_words.h"

#include <gtest/gtest.h>

#include "app_init.h"
#include "bank_tables.h"
#include "platform/calls/registry.h"
#include "platform/text/format.h"

namespace vk::bank {
namespace {

// "_" stands for one blank.
std::string blanks(std::string text) {
    // Each "_" becomes one blank, so an expected text can show how many blanks separate the words
    // from the fraction. For example "jeden____00/100" becomes "jeden" followed by four blanks and
    // then "00/100".
    for (char& c : text)
        if (c == '_') c = ' ';
    return text;
}

// Each case is checked in two ways. The first is slownie's form: the words, a run of blanks, then
// the grosze as a fraction of 100. The second, for cases that give a declined text, is
// FORM_SLOWNIE's text for the "ZLN" code, with złoty and grosz declined by the number.
TEST(AmountWords, InWordsAndDeclined) {
    // Cases whose declined text is nullptr are checked only in the fraction form.
    struct Case {
        double amount;
        const char* words;     // SLOWNIE
        const char* declined;  // FORM_SLOWNIE in złoty, after "Słownie: "; nullptr: not checked
    } cases[] = {
        {0, "zero__00/100", "zero złotych zero groszy"},
        {0.5, "zero__50/100", "zero złotych pięćdziesiąt groszy"},
        {1, "jeden____00/100", "jeden złoty zero groszy"},
        {1.01, "jeden____01/100", "jeden złoty jeden grosz"},
        {2.22, "dwa____22/100", "dwa złote dwadzieścia dwa grosze"},
        {5.05, "pięć____05/100", "pięć złotych pięć groszy"},
        {21, "dwadzieścia_jeden____00/100", "dwadzieścia jeden złotych zero groszy"},
        {1.29, "jeden____29/100", "jeden złoty dwadzieścia dziewięć groszy"},
        {12.12, "dwanaście____12/100", "dwanaście złotych dwanaście groszy"},
        {115, "sto_piętnaście____00/100", nullptr},
        {1000, "jeden_tysiąc____00/100", "jeden tysiąc złotych zero groszy"},
        {2000, "dwa_tysiące____00/100", "dwa tysiące złotych zero groszy"},
        {5000, "pięć_tysięcy____00/100", nullptr},
        {12000, "dwanaście_tysięcy____00/100", nullptr},
        {22000, "dwadzieścia_dwa_tysiące____00/100", nullptr},
        {101000, "sto_jeden_tysięcy____00/100", nullptr},
        {1234.56, "jeden_tysiąc_dwieście_trzydzieści_cztery____56/100",
         "jeden tysiąc dwieście trzydzieści cztery złote pięćdziesiąt sześć groszy"},
        {1000000, "jeden_milion_____00/100", "jeden milion złotych zero groszy"},
        {1000001, "jeden_milion__jeden____00/100", "jeden milion  jeden złotych zero groszy"},
        {2000000, "dwa_miliony_____00/100", nullptr},
        {5000000, "pięć_milionów_____00/100", nullptr},
        {2500000000, "dwa_miliardy_pięćset_milionów_____00/100", nullptr},
        {999999999.99,
         "dziewięćset_dziewięćdziesiąt_dziewięć_milionów_dziewięćset_dziewięćdziesiąt_dziewięć_tysięcy_"
         "dziewięćset_dziewięćdziesiąt_dziewięć____99/100",
         nullptr},
        // Rounded once: the grosze are those of the rounded amount.
        {2.675, "dwa____68/100", "dwa złote sześćdziesiąt osiem groszy"},
        {0.999, "jeden____00/100", "jeden złoty zero groszy"},
    };
    // Streaming the amount into each expectation names the failing case, because the messages
    // would otherwise show only the two texts.
    for (const Case& c : cases) {
        // slownie returns an optional text, as the comparison with std::nullopt below shows. Here
        // it is compared with a plain string, so an empty optional fails the case.
        EXPECT_EQ(slownie(c.amount), blanks(c.words)) << c.amount;
        if (c.declined) {
            // FORM_SLOWNIE puts "Słownie: " before the declined words when it is given only the
            // amount and the code.
            EXPECT_EQ(FORM_SLOWNIE(c.amount, "ZLN"), std::string("Słownie: ") + c.declined) << c.amount;
        }
    }
    // The table is indexed by n - 10. For n = 13 the index is 3, which gives "trzynaście".
    const char* teens[] = {"dziesięć",   "jedenaście", "dwanaście",    "trzynaście",  "czternaście",
                           "piętnaście", "szesnaście", "siedemnaście", "osiemnaście", "dziewiętnaście"};
    // An int argument gives the same form as a double. A whole amount always ends in four blanks
    // and "00/100".
    for (int n = 10; n <= 19; ++n) EXPECT_EQ(slownie(n), std::string(teens[n - 10]) + "    00/100");
}

// A call made by name takes a Value. The text "12" is not a number, and neither is an absent
// argument, so both give "0" and no words.
TEST(AmountWords, ByNameAnythingButANumberIsZero) {
    // The functions must be registered before call_by_name can find SLOWNIE in the registry.
    register_all_functions();
    EXPECT_EQ(call_by_name("SLOWNIE", "12").text_or(), "0");
    EXPECT_EQ(call_by_name("SLOWNIE").text_or(), "0");
    // A number reaches the same words that the direct call writes.
    EXPECT_EQ(call_by_name("SLOWNIE", 3).text_or(), "trzy    00/100");
}

class AmountWordsInCurrency : public test::BankTables {};

// The words reach the billions and carry no sign: the largest amount is written whole, anything beyond it or
// below zero gives no words of another amount but an empty text and a message.
TEST_F(AmountWordsInCurrency, AnAmountOutsideTheWordsRangeIsSaidSo) {
    // The largest amount is written whole, with the billions declined as "miliardów", and it
    // raises no alert.
    EXPECT_EQ(SLOWNIE(Value(999999999999.99)),
              blanks("dziewięćset_dziewięćdziesiąt_dziewięć_miliardów_dziewięćset_dziewięćdziesiąt_dziewięć_"
                     "milionów_dziewięćset_dziewięćdziesiąt_dziewięć_tysięcy_dziewięćset_dziewięćdziesiąt_"
                     "dziewięć____99/100"));
    EXPECT_TRUE(alerts.empty());
    // The message starts with a blank because it follows "Kwoty " and the amount formatted to two
    // decimals.
    const char* const message =
        " nie można zapisać słownie.;Słownie zapisuje się kwoty od 0.00 do 999999999999.99.";
    // The amounts are the first whole złoty past the range, one further amount, the smallest
    // negative amount and a larger negative one.
    for (const double amount : {1000000000000.00, 1000000000001.00, -0.01, -1234.56}) {
        SCOPED_TRACE(amount);
        // The alerts are cleared for each amount so that the count checked below belongs to that
        // amount alone.
        alerts.clear();
        EXPECT_EQ(slownie(amount), std::nullopt);
        EXPECT_EQ(SLOWNIE(Value(amount)), "");
        EXPECT_EQ(FORM_SLOWNIE(amount, "ZLN"), "");
        EXPECT_EQ(FORM_SLOWNIE(amount, "EUR"), "");
        // The four calls leave exactly three alerts. The first alert names the amount as
        // format_fixed writes it; for -0.01 that is "-0.01".
        ASSERT_EQ(alerts.size(), 3u);
        EXPECT_EQ(alerts[0], "Kwoty " + text::format_fixed(amount, 2) + message);
    }
    // -0.001 rounds to zero grosze, so it is written as zero rather than refused as below zero.
    EXPECT_EQ(slownie(-0.001), blanks("zero__00/100")) << "no grosz below zero";
}

// The currency is registered with a short name of " euro ". For a currency other than złoty the
// label takes that short name and the words keep the fraction form, without declension.
TEST_F(AmountWordsInCurrency, AnotherCurrencyGivesItsShortNameAndTheFraction) {
    currency("EUR", "Euro", " euro ", 1);
    EXPECT_EQ(FORM_SLOWNIE(21.5, "EUR"), "Słownie euro: dwadzieścia jeden    50/100");
    // A third argument replaces the "Słownie" label. The rest of the text stays the declined złoty
    // form.
    EXPECT_EQ(FORM_SLOWNIE(3, "ZLN", "Razem słownie"), "Razem słownie: trzy złote zero groszy");
    // USD is not registered in this test. Called by name, it puts its code in the label and writes
    // the fraction form.
    EXPECT_EQ(call_by_name("FORM_SLOWNIE", 1.0, "USD").text_or(), "Słownie USD: jeden    00/100");
}

}  // namespace
}  // namespace vk::bank
