// Tables: structure, fields of every type, memos, navigation, hide-deleted and filters, reorganisation, bad files.
#include <cmath>
#include <fstream>
#include <random>

#include "fixture.h"
#include "platform/dbf/internal/table.h"
#include "platform/expr/expr.h"
#include "platform/text/format.h"

namespace vk::dbf::testing {
namespace {


// Creates a table from a structure, checks the header bytes written to disk, then fills one record
// with every field type and reads it back, including memos that grow and shrink.
TEST_F(DbfTest, CreatesTheDbaseLayoutAndReadsFieldsBack) {
    // The lower-case name and the 300-wide character field test upper-casing and widths above 255;
    // the memo is declared 4 wide to show the width being normalised.
    Structure s{{"name", 'C', 300, 0}, {"AMOUNT", 'N', 12, 2}, {"DAY", 'D', 8, 0},
                {"OK", 'L', 1, 0},     {"NOTE", 'M', 4, 0}};
    ASSERT_TRUE(create("\\T.DBF", s));
    const std::string raw = file_bytes(host("T.DBF"));
    EXPECT_EQ(static_cast<uint8_t>(raw[0]), 0x83);          // DBT memo
    // Bytes 8 and 9 hold the header length, low byte first: 32 bytes of file header, 32 per field
    // descriptor and one terminator byte, 32 + 160 + 1 = 193.
    EXPECT_EQ((raw[8] & 0xFF) | ((raw[9] & 0xFF) << 8), 32 + 5 * 32 + 1);  // header length
    // Bytes 10 and 11 hold the record length: one deletion-flag byte plus the field widths, 1 +
    // 300 + 12 + 8 + 1 + 10 = 332.
    EXPECT_EQ((raw[10] & 0xFF) | ((raw[11] & 0xFF) << 8), 1 + 300 + 12 + 8 + 1 + 10);
    EXPECT_EQ(raw.substr(32, 4), std::string("NAME", 4));  // names upper-cased
    // 300 does not fit in the width byte at offset 16: 300 is 0x12C, so 0x2C goes there and 1 goes
    // into the decimals byte at offset 17.
    EXPECT_EQ(static_cast<uint8_t>(raw[32 + 16]), 300 & 0xFF);  // long C: low byte, high byte in decimals
    EXPECT_EQ(static_cast<uint8_t>(raw[32 + 17]), 300 >> 8);
    // The fifth descriptor's width byte reads 10, though the structure asked for 4.
    EXPECT_EQ(static_cast<uint8_t>(raw[32 + 4 * 32 + 16]), 10);  // memo width normalised
    EXPECT_EQ(raw.back(), '\x1A');
    EXPECT_TRUE(std::filesystem::exists(host("T.DBT")));

    ASSERT_TRUE(use("\\t", OpenOptions{}));  // any case, extension added
    EXPECT_EQ(alias(), "T");
    ASSERT_EQ(field_count(), 5);
    EXPECT_EQ(field(1).len, 300);
    EXPECT_EQ(field(2).dec, 2);
    EXPECT_EQ(field_pos("amount"), 2);
    EXPECT_EQ(field_pos("NOPE"), 0);
    ASSERT_TRUE(append());
    const std::string long_name(290, 'x');
    // 290 x's and 3 letters read back with 7 spaces of padding, so each of the three letters takes
    // one position of the 300-wide field.
    put("NAME", Value(long_name + "ĄŁŻ"));
    // Stored with the field's two decimals: -1234.567 rounds to -1234.57, right-aligned in 12
    // characters, as the raw record check below shows.
    put("AMOUNT", Value(-1234.567));
    put("DAY", Value(Date::from_ymd(2024, 2, 29)));
    put("OK", Value(true));
    put("NOTE", Value(std::string(1500, 'm')));
    commit();
    go_top();
    EXPECT_EQ(get("NAME").text(), long_name + "ĄŁŻ" + std::string(7, ' '));
    const Value amount = get(2);
    EXPECT_DOUBLE_EQ(amount.num(), -1234.57);
    EXPECT_EQ(amount.number_info().width, 12);
    EXPECT_EQ(amount.number_info().decimals, 2);
    EXPECT_EQ(get("DAY").date(), Date::from_ymd(2024, 2, 29));
    EXPECT_TRUE(get("OK").logical());
    EXPECT_EQ(get("NOTE").text(), std::string(1500, 'm'));
    // A memo that still fits is rewritten in place; a longer one moves to the end.
    const std::string rec = file_bytes(host("T.DBF")).substr(32 + 5 * 32 + 1, 332);
    // The date follows the flag, NAME and AMOUNT, at offset 313, as eight digits, year first.
    EXPECT_EQ(rec.substr(1 + 300 + 12, 8), "20240229");
    EXPECT_EQ(rec.substr(1 + 300, 12), "    -1234.57");
    // The memo field holds a block number right-aligned in ten characters; the first memo is at
    // block 1.
    EXPECT_EQ(rec.substr(1 + 300 + 12 + 8 + 1), "         1");
    put("NOTE", Value("short"));
    EXPECT_EQ(get("NOTE").text(), "short");
    put("NOTE", Value(std::string(3000, 'z')));
    EXPECT_EQ(get("NOTE").text(), std::string(3000, 'z'));
    // NOTE starts at offset 1 + 300 + 12 + 8 + 1 = 322 of the record; until the commit the file
    // still points at block 1, and after it at block 4, past the earlier memo.
    EXPECT_EQ(file_bytes(host("T.DBF")).substr(32 + 5 * 32 + 1 + 1 + 300 + 12 + 8 + 1, 10), "         1");
    commit();
    EXPECT_EQ(file_bytes(host("T.DBF")).substr(32 + 5 * 32 + 1 + 1 + 300 + 12 + 8 + 1, 10), "         4");
    put("NOTE", Value(""));
    commit();
    EXPECT_EQ(get("NOTE").text(), "");
}

TEST_F(DbfTest, NumbersThatDoNotFitAndWrongTypes) {
    // N 5,1 holds at most five characters, such as 999.9, so 123456.0 cannot fit; C 3 keeps only
    // the first three characters.
    ASSERT_TRUE(create("N", {{"N", 'N', 5, 1}, {"C", 'C', 3, 0}}));
    ASSERT_TRUE(use("N", OpenOptions{}));
    ASSERT_TRUE(append());
    put("N", Value(123456.0));
    put("C", Value("abcdef"));
    commit();
    EXPECT_EQ(get("N").num(), 0);  // stored as asterisks, read as 0
    EXPECT_EQ(get("C").text(), "abc");
    // Each wrong-type assignment raises its own error, so both calls run and both errors are
    // collected in order.
    const auto errors = errors_of([] {
        put("N", Value("text"));
        put("C", Value(1));
    });
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].gen_code, gen::kDataType);
    EXPECT_EQ(errors[1].gen_code, gen::kDataType);
}

// Amounts counted in whole units go to and from the record without a double: they must store the very text put
// stores for the number, and read back what get reads, whatever the width (too narrow: asterisks) and the decimals.
TEST_F(DbfTest, AmountsCountedInUnitsAgreeWithNumbers) {
    // Pairs of like fields: the first written in units, the second as a number.
    ASSERT_TRUE(create("U", {{"A", 'N', 12, 2}, {"B", 'N', 12, 2}, {"S", 'N', 4, 2}, {"T", 'N', 4, 2},
                             {"Z", 'N', 6, 0}, {"Y", 'N', 6, 0}, {"M", 'N', 8, 3}, {"C", 'C', 3, 0}}));
    ASSERT_TRUE(use("U", OpenOptions{}));
    ASSERT_TRUE(append());
    // The edges of the 12-wide field with 2 decimals: 99999999999 units is 999999999.99, exactly
    // 12 characters, while 100000000000 is 1000000000.00, 13 characters, so both fields of the
    // pair must hold asterisks.
    std::vector<int64_t> cases{0, 1, -1, 5, -5, 99, -99, 100, -100, 12345, -12345, 999, 1000, -999, 99999999999,
                               -9999999999, 100000000000, 123456789012345, -123456789012345};
    std::mt19937_64 rng(7);
    // Adds 300 amounts drawn from -10000000000 to 10000000000 units.
    for (int i = 0; i < 300; ++i) cases.push_back(static_cast<int64_t>(rng() % 20000000001) - 10000000000);
    const std::string file = (dir_ / "U.DBF").string();
    // 32 bytes of header, 8 descriptors of 32 and a terminator: record 1 starts at byte 289.
    const size_t record = 32 + 8 * 32 + 1;
    for (const int64_t c : cases) {
        const Value number = Value::number(static_cast<double>(c) / 100, 2);
        // Positions 1, 3 and 5 are A, S and Z, written in units; 2, 4 and 6 are their partners B,
        // T and Y, written as numbers.
        for (int pos : {1, 3, 5}) {
            put_units(pos, c, 2);
            put(pos + 1, number);
        }
        commit();
        // Past the deletion flag, the six number fields span 12 + 12 + 4 + 4 + 6 + 6 = 44 bytes.
        const std::string bytes = file_bytes(file).substr(record + 1, 12 + 12 + 4 + 4 + 6 + 6);
        EXPECT_EQ(bytes.substr(0, 12), bytes.substr(12, 12)) << c;
        EXPECT_EQ(bytes.substr(24, 4), bytes.substr(28, 4)) << c;
        EXPECT_EQ(bytes.substr(32, 6), bytes.substr(38, 6)) << c;
        for (int pos : {1, 3}) {
            int64_t units = -1;
            ASSERT_TRUE(get_units(pos, 2, units)) << c;
            EXPECT_EQ(units, std::llround(get(pos).num() * 100)) << c;
        }
        int64_t whole = -1;
        ASSERT_TRUE(get_units(5, 0, whole));
        EXPECT_EQ(whole, std::llround(get(5).num())) << c;
    }
    // Counted in finer or coarser units than the field holds.
    put("M", Value::number(1.5, 3));
    int64_t units = 0;
    // 1.500 stored with three decimals is 150 hundredths, because the dropped digit is zero, and
    // 15000 ten-thousandths.
    ASSERT_TRUE(get_units(7, 2, units));
    EXPECT_EQ(units, 150);
    ASSERT_TRUE(get_units(7, 4, units));
    EXPECT_EQ(units, 15000);
    // 1.235 would be 123.5 hundredths, so get_units refuses it.
    put("M", Value::number(1.235, 3));
    EXPECT_FALSE(get_units(7, 2, units));  // would need rounding: left to get
    EXPECT_FALSE(get_units(8, 2, units));  // not a number field
    put("C", Value("ab"));
    // char_field gives a character field's text padded to its width, and nothing for a number
    // field.
    EXPECT_EQ(char_field(8).value_or("?"), "ab ");
    EXPECT_FALSE(char_field(1).has_value());
}

// Number fields are read by a short route for the usual texts: it must give the very double the full decimal
// conversion gives, sign of zero included, for those and for anything else a field may hold.
TEST(NumberFieldText, ReadsAsTheDecimalConversion) {
    // Hand-picked texts: negative zero, a bare point at either end, a plus sign, more digits than
    // a double holds exactly, two points, a sign apart from its digits, asterisks, empty and blank
    // text, inner spaces, an exponent and trailing letters.
    std::vector<std::string> texts{"  1250.00", "  -0.00", "-.5", "5.", "+7.25", " 0.1", "999999999999999",
                                   "9999999999999999", "12345678901234567890", "0.30000000000000004", "1.2.3",
                                   " - 4", "*****", "", "   ", "  12 34", "1e5", "-12.5x"};
    std::mt19937 rng(3);
    for (int i = 0; i < 20000; ++i) {
        std::string t(1 + rng() % 20, ' ');
        // Digits are 40 of the 44 characters drawn from, so most random texts look like numbers.
        for (char& c : t) c = "0123456789012345678901234567890123456789 .-+"[rng() % 44];
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        const double want = text::val(t), got = field_number(t);
        // signbit is checked too, because -0.0 == 0.0 holds and would hide a lost sign.
        EXPECT_TRUE(want == got && std::signbit(want) == std::signbit(got)) << '"' << t << "\": " << got;
    }
}

TEST_F(DbfTest, NavigationWithThePhantomRecordHideDeletedAndFilter) {
    make_people("P", 6);
    ASSERT_TRUE(use("P", OpenOptions{}));
    EXPECT_EQ(lastrec(), 6u);
    // Skipping past the last record lands on the phantom record lastrec() + 1, here 7, with eof
    // set and blank fields: NAME reads as 20 spaces.
    go_bottom();
    EXPECT_EQ(recno(), 6u);
    skip();
    EXPECT_TRUE(eof());
    EXPECT_EQ(recno(), 7u);
    EXPECT_EQ(get("NAME").text(), std::string(20, ' '));
    skip(-1);
    EXPECT_EQ(recno(), 6u);
    go_top();
    // Skipping back from the first record sets bof and leaves the position on record 1.
    skip(-1);
    EXPECT_TRUE(bof());
    EXPECT_EQ(recno(), 1u);

    for (uint32_t r : {1u, 3u, 6u}) {
        go_to(r);
        ASSERT_TRUE(rlock());
        delete_record();
    }
    unlock();
    // With deleted records hidden, 1, 3 and 6 are passed over, so the top is 2 and the bottom 5.
    set_deleted_hidden(true);
    go_top();
    EXPECT_EQ(recno(), 2u);
    go_bottom();
    EXPECT_EQ(recno(), 5u);
    std::vector<uint32_t> seen;
    for (go_top(); !eof(); skip()) seen.push_back(recno());
    EXPECT_EQ(seen, (std::vector<uint32_t>{2, 4, 5}));
    // The filter works together with hiding: of 2, 4 and 5 only 5 and 4 pass, walked from the
    // bottom.
    set_filter(fn_expr("VALUE > 4", [] { return Value(get("VALUE").num() > 4); }));
    EXPECT_EQ(filter_text(), "VALUE > 4");
    seen.clear();
    for (go_bottom(); !bof(); skip(-1)) seen.push_back(recno());
    EXPECT_EQ(seen, (std::vector<uint32_t>{5, 4}));
    go_to(3);  // GOTO ignores both
    EXPECT_EQ(recno(), 3u);
    EXPECT_TRUE(deleted());
    // When no record passes, go_top sets both eof and bof.
    set_filter(fn_expr("none", [] { return Value(false); }));
    go_top();
    EXPECT_TRUE(eof());
    EXPECT_TRUE(bof());
    clear_filter();
    set_deleted_hidden(false);
    go_to(3);
    ASSERT_TRUE(rlock());
    recall();
    unlock();
    EXPECT_FALSE(deleted());
}

TEST_F(DbfTest, PackZapCopyAndAppendFrom) {
    make_people("P", 5, true);
    // Exclusive use lets the puts below run without record locks.
    ASSERT_TRUE(use("P", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
    go_to(2);
    put("NOTE", Value("memo two"));
    delete_record();
    go_to(4);
    put("NOTE", Value("memo four"));
    commit();
    // The copy is taken before pack, so it keeps all five records, the deletion mark of record 2
    // and both memos.
    ASSERT_TRUE(copy_to("C"));
    // Pack drops record 2: old record 4 becomes record 3 and its memo moves with it.
    ASSERT_TRUE(pack());
    EXPECT_EQ(lastrec(), 4u);
    go_to(3);
    EXPECT_EQ(text::rtrim(get("NAME").text()), "R4");
    EXPECT_EQ(get("NOTE").text(), "memo four");
    close();

    ASSERT_TRUE(use("C", OpenOptions{}));
    EXPECT_EQ(lastrec(), 5u);
    go_to(2);
    EXPECT_TRUE(deleted());
    EXPECT_EQ(get("NOTE").text(), "memo two");
    close();

    ASSERT_TRUE(create("D", {{"NAME", 'C', 5, 0}, {"NOTE", 'M', 10, 0}, {"EXTRA", 'N', 3, 0}}));
    ASSERT_TRUE(use("D", OpenOptions{}));
    // Fields are matched by name: NAME comes back padded to D's width of 5.
    ASSERT_TRUE(append_from("C"));
    EXPECT_EQ(lastrec(), 5u);
    go_to(4);
    EXPECT_EQ(get("NAME").text(), "R4   ");
    EXPECT_EQ(get("NOTE").text(), "memo four");
    EXPECT_TRUE(locked_records().empty());
    // Zap is refused with kShared while the table is open shared.
    const auto errors = errors_of([] { EXPECT_FALSE(zap()); });  // shared use
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].gen_code, gen::kShared);
    close();
    ASSERT_TRUE(use("D", OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
    ASSERT_TRUE(zap());
    EXPECT_EQ(lastrec(), 0u);
    // What zap leaves is the 32 + 3 * 32 + 1 byte header and one more byte, 130 in all.
    EXPECT_EQ(std::filesystem::file_size(host("D.DBF")), 32u + 3 * 32 + 1 + 1);
}

TEST_F(DbfTest, BadFilesGiveClearErrors) {
    make_people("GOOD", 3, true);
    const std::string good = file_bytes(host("GOOD.DBF"));
    struct Case {
        const char* what;
        std::string bytes;
        int gen_code;
    };
    std::string past_end = good;
    // Byte 4 starts the record count; setting it to 100 claims 100 records where there are 3.
    past_end[4] = 100;  // the header counts 100 records
    std::string foreign = good;
    foreign[0] = 'P';
    std::string bad_type = good;
    // Byte 11 of the first descriptor is its type letter.
    bad_type[32 + 11] = 'X';
    std::string bad_header_len = good;
    bad_header_len[8] = '\xFF';
    bad_header_len[9] = '\x7F';
    const Case cases[] = {
        {"empty", "", gen::kCorruption},
        {"truncated header", good.substr(0, 40), gen::kCorruption},
        {"foreign", foreign, gen::kCorruption},
        {"unknown type", bad_type, gen::kCorruption},
        {"header length", bad_header_len, gen::kCorruption},
    };
    for (const auto& c : cases) {
        write_bytes(host("BAD.DBF"), c.bytes);
        const auto errors = errors_of([] { EXPECT_FALSE(use("BAD", OpenOptions{})); });
        ASSERT_EQ(errors.size(), 1u) << c.what;
        EXPECT_EQ(errors[0].gen_code, c.gen_code) << c.what;
        EXPECT_FALSE(used()) << c.what;
    }
    // A count past the end: the records that are there, and check reports the header.
    write_bytes(host("BAD.DBF"), past_end);
    // The memo file is copied too, so only the record count is wrong.
    std::filesystem::copy_file(host("GOOD.DBT"), host("BAD.DBT"), std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(use("BAD", OpenOptions{}));
    EXPECT_EQ(lastrec(), 3u);
    close();
    EXPECT_EQ(check("BAD", {}).size(), 1u);

    // A memo pointer past the end of the memo file.
    ASSERT_TRUE(use("GOOD", OpenOptions{}));
    go_to(2);
    ASSERT_TRUE(rlock());
    const int note = field_pos("NOTE");
    // Writing a memo gives record 2 a pointer, which is overwritten with block 99999 below.
    put(note, Value("x"));
    commit();
    close();
    std::string bytes = file_bytes(host("GOOD.DBF"));
    const size_t at = 32 + 5 * 32 + 1 + 47 + 1 + 20 + 10 + 8 + 1;
    bytes.replace(at, 10, "     99999");
    write_bytes(host("GOOD.DBF"), bytes);
    ASSERT_TRUE(use("GOOD", OpenOptions{}));
    go_to(2);
    // Reading that memo raises one corruption error and gives empty text.
    const auto errors = errors_of([] { EXPECT_EQ(get("NOTE").text(), ""); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].gen_code, gen::kCorruption);
    close();
    const auto faults = check("GOOD", {});
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("record 2 field NOTE"), std::string::npos);
}

// A field compared with a literal is read straight from the record: it must agree with the general operators
// (the same comparison with the field in an expression of its own) on every record, exact comparison on and off.
TEST_F(DbfTest, FieldComparisonsReadFromTheRecordAgreeWithTheOperators) {
    make_people("P", 12);
    ASSERT_TRUE(use("P", OpenOptions{}));
    const char* const texts[] = {"FIELD->NAME = 'R1'",    "FIELD->NAME = 'R12   '", "FIELD->NAME = ''",
                                 "FIELD->NAME == 'R1'",   "FIELD->NAME < 'R2'",     "FIELD->NAME = 7",
                                 "FIELD->VALUE > 3",      "FIELD->VALUE >= 3",      "FIELD->VALUE = 4.5",
                                 "FIELD->VALUE <> 4.5",   "FIELD->VALUE < 3",       "FIELD->VALUE <= 3",
                                 "FIELD->VALUE = 'x'",    "FIELD->DAY = 3"};
    for (const bool exact : {false, true}) {
        expr::settings().exact = exact;
        for (const char* t : texts) {
            // The field inside a list: the general operators compare it.
            std::string general = t;
            // The first word becomes a list whose value is its last element: "FIELD->NAME = 'R1'"
            // turns into "(0, FIELD->NAME) = 'R1'", no longer a bare field against a literal.
            general.replace(0, general.find(' '), "(0, " + general.substr(0, general.find(' ')) + ")");
            const Expression quick = compile(t), slow = compile(general);
            ASSERT_TRUE(quick && slow) << t;
            for (go_top(); !eof(); skip()) {
                ErrorInfo e1, e2;
                Value a, b;
                // Both forms run protected, so an error is recorded instead of raised, and both
                // must fail or succeed together.
                const bool ok1 = run_protected([&] { a = quick.eval(); }, &e1);
                const bool ok2 = run_protected([&] { b = slow.eval(); }, &e2);
                EXPECT_EQ(ok1, ok2) << t << " record " << recno();
                if (ok1 && ok2) {
                    EXPECT_TRUE(expr::equal(a, b)) << t << " record " << recno() << " exact " << exact;
                }
            }
        }
    }
    expr::settings().exact = false;
}

}  // namespace
}  // namespace vk::dbf::testing
