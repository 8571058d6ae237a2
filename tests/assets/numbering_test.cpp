// Proposals for inventory and document numbers and their normalisation.
#include <gtest/gtest.h>

#include "assets/numbering.h"

namespace vk::assets {
namespace {

// These helpers pad to a fixed width and need inputs no longer than it.
std::string r11(const std::string& s) { return std::string(11 - s.size(), ' ') + s; }
std::string l11(const std::string& s) { return s + std::string(11 - s.size(), ' '); }
std::string r10(const std::string& s) { return std::string(10 - s.size(), ' ') + s; }

TEST(InventoryNumbers, Proposals) {
    struct Case {
        const char* name;
        std::string typed;
        std::vector<std::string> numbers;  // in text order
        bool right_aligned;
        std::string expected;
    };
    // Letters after the prefix stop a number from counting: ABX0500 and KX1 are passed over.
    const Case cases[] = {
        {"right-aligned", "", {r11("17"), r11("101")}, true, r11("102")},
        {"zero-filled", "", {"00000000017", "00000000101"}, true, "00000000102"},
        {"letters are skipped", "", {r11("17"), r11("AB5")}, true, r11("18")},
        {"empty table", "", {}, true, r11("1")},
        {"empty table, left", "", {}, false, l11("1")},
        {"left-aligned: greatest value, not last text", "", {l11("10"), l11("9")}, false, l11("11")},
        {"left-aligned keeps leading zeros", "", {l11("0017"), l11("0099")}, false, l11("0100")},
        {"prefix, blank-padded", " AB",
         {r11("99"), "    AB00041", "    AB00123"}, true, "AB      124"},
        {"prefix cut at first non-letter", "AB12", {"    AB00041"}, true, "AB       42"},
        {"prefix unused", "AB", {r11("5")}, true, "AB        1"},
        {"prefix, left-aligned", "K", {l11("K10"), l11("K9"), l11("KX1")}, false, l11("K11")},
        {"overflow wraps", "", {"99999999999"}, true, r11("1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(propose_nrinw(c.typed, c.numbers, c.right_aligned), c.expected);
    }
}

TEST(DocumentNumbers, YearlyAndOverall) {
    const std::vector<std::string> stored = {r10("300/2023"), r10("41/2024"), r10("7/2024"), r10("15")};
    // For 2024, 41 and 7 count and give 42; 2025 has no numbers, so it starts at 1.
    EXPECT_EQ(propose_nrdok(stored, true, "2024"), r10("42/2024"));
    EXPECT_EQ(propose_nrdok(stored, true, "2025"), r10("1/2025"));
    // Overall numbering counts only the yearless 15, not 300/2023.
    EXPECT_EQ(propose_nrdok(stored, false, "2024"), r10("16"));
    EXPECT_EQ(propose_nrdok({}, false, "2024"), r10("1"));
    // 100000/2024 would be 11 characters, over the 10 allowed, so it wraps to 1/2024.
    EXPECT_EQ(propose_nrdok({r10("99999/2024")}, true, "2024"), r10("1/2024"));
}

TEST(FieldNormalisation, NumbersPadded) {
    // Surrounding blanks are trimmed before padding to the chosen side.
    EXPECT_EQ(pad_nrinw("  17 ", true), r11("17"));
    EXPECT_EQ(pad_nrinw("  17 ", false), l11("17"));
    EXPECT_EQ(pad_nrdok("12/2024"), r10("12/2024"));
    // The blank before the slash is removed before right-aligning.
    EXPECT_EQ(pad_nrdok("12 /2024"), r10("12/2024"));
    EXPECT_EQ(pad_nrdok(" 5"), r10("5"));
}

}  // namespace
}  // namespace vk::assets
