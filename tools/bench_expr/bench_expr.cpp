// Compiled index-key and filter expressions over in-memory records, beside hand-written C++ doing the same in the
// same run. Run by hand on a release build:
//   cmake --build build/release --target bench_expr && build/release/tools/bench_expr/bench_expr [records]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "../tool_args.h"
#include "platform/expr/expr.h"
#include "platform/expr/fields.h"
#include "platform/expr/library.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"

namespace {

struct Record {
    std::string nazwa;  // C40
    vk::Date datap;     // D8
    double wartosc;     // N13.2
    std::string dzial;  // C3
};

// One work area over the records; the record pointer is moved by the benchmark loop.
class Records final : public vk::expr::FieldSource {
public:
    // Only a reference is kept, so the vector must outlive the source.
    explicit Records(const std::vector<Record>& records) : records_(records) {}
    // Every read goes to records_[current]. The loops below move this index instead of passing a
    // record.
    size_t current = 0;

    int current_area() const override { return 1; }
    // Alias ST, in any case, names area 1. Any other alias gives 0.
    int area_of_alias(std::string_view alias) const override { return vk::text::upper(alias) == "ST" ? 1 : 0; }
    uint64_t generation(int) const override { return 1; }
    int field_pos(int area, std::string_view name) const override {
        if (area != 1) return 0;
        const std::string n = vk::text::upper(name);
        // The four fields map to positions 1 to 4. Any other name gives 0.
        return n == "NAZWA" ? 1 : n == "DATAP" ? 2 : n == "WARTOSC" ? 3 : n == "DZIAL" ? 4 : 0;
    }
    // The area is ignored. Position 4, and any position not listed, returns DZIAL.
    vk::Value field_get(int, int pos) const override {
        const Record& r = records_[current];
        switch (pos) {
            case 1: return vk::Value(r.nazwa);
            case 2: return vk::Value(r.datap);
            case 3: return vk::Value::number(r.wartosc, 2, 13);
            default: return vk::Value(r.dzial);
        }
    }
    // Numbers and texts come back without building a Value. Dates (position 2) and unknown
    // positions return false.
    bool field_view(int, int pos, vk::expr::FieldView& out) const override {
        const Record& r = records_[current];
        if (pos == 3) {
            out.type = 'N';
            out.number = r.wartosc;
            return true;
        }
        if (pos == 4 || pos == 1) {
            out.type = 'C';
            out.text = pos == 4 ? r.dzial : r.nazwa;
            return true;
        }
        return false;
    }
    bool current_field_view(vk::expr::FieldSlot& slot, vk::expr::FieldView& out) const override {
        if (!slot.valid) {
            // The slot is filled on its first use with area 1 and the field's position, and is
            // marked valid, so later calls skip the name lookup.
            slot = {slot.name, 1, 1, field_pos(1, slot.name), true};
        }
        return field_view(1, slot.pos, out);
    }
    // Writes are discarded.
    void field_put(int, int, const vk::Value&) override {}

private:
    const std::vector<Record>& records_;
};

std::vector<Record> make_records(size_t n) {
    // "PROD" and "ADMX" are four characters. The three-letter entries are padded to four below.
    static const char* const kDzialy[] = {"ADM", "PROD", "HAN", "ADMX", "MAG"};
    std::vector<Record> out;
    out.reserve(n);
    uint32_t seed = 12345;
    // A fixed-seed linear congruential sequence, so every run builds the same records.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (size_t i = 0; i < n; ++i) {
        std::string nazwa = "Środek trwały nr " + std::to_string(next() % 100000) + " zestaw";
        nazwa.resize(40, ' ');
        std::string dzial = kDzialy[next() % 5];
        dzial.resize(4, ' ');
        // A braced list evaluates its next() calls left to right, which fixes which number feeds
        // which field. Days stop at 28, so every month gives a valid date.
        out.push_back({std::move(nazwa), vk::Date::from_ymd(2000 + static_cast<int>(next() % 25), 1 + next() % 12, 1 + next() % 28),
                       static_cast<double>(next() % 500000) / 100.0, std::move(dzial)});
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const vk::tool::Usage usage{"bench_expr", "[RECORDS]",
                                "Times compiled expressions against hand-written C++ over RECORDS records\n"
                                "(1000000)."};
    const vk::tool::Arguments args(argc, argv, usage, 1);
    const size_t n = args.number(1, "records", 1000000);
    vk::expr::register_standard_functions();
    const std::vector<Record> records = make_records(n);
    Records source(records);
    // The source is set before compiling and evaluating, and cleared before it goes out of scope.
    vk::expr::set_field_source(&source);

    const auto key = vk::expr::compile("UPPER(FIELD->NAZWA) + DTOS(FIELD->DATAP) + STR(FIELD->WARTOSC, 13, 2)");
    const auto filter = vk::expr::compile("FIELD->DZIAL = \"ADM\" .AND. FIELD->WARTOSC > 1000");
    if (!key || !filter) {
        std::fprintf(stderr, "compile error: %s %s\n", key.error.c_str(), filter.error.c_str());
        return 1;
    }

    // Two peers: C++ on the plain records, and C++ reading the same fields through the field source (by
    // positions found once), as program code reading the current record does. Each figure is the best of a few
    // interleaved rounds.
    const int kNazwa = source.field_pos(1, "NAZWA"), kDatap = source.field_pos(1, "DATAP"),
              kWartosc = source.field_pos(1, "WARTOSC"), kDzial = source.field_pos(1, "DZIAL");
    // Starting at 1e9 lets the first measured round replace each entry through std::min.
    double t[6] = {1e9, 1e9, 1e9, 1e9, 1e9, 1e9};  // key: plain, source, compiled; filter: the same
    size_t key_sums[3] = {}, hits[3] = {};
    auto best = [&](int i, auto&& f) { t[i] = std::min(t[i], vk::bench::seconds(f)); };
    for (int round = 0; round < 5; ++round) {
        // The sums restart each round, so the comparison after the loop sees the last round's
        // totals.
        for (auto& k : key_sums) k = 0;
        for (auto& h : hits) h = 0;
        best(0, [&] {
            for (const Record& r : records) {
                const std::string k = vk::text::upper(r.nazwa) + r.datap.dtos() + vk::text::str(r.wartosc, 13, 2);
                // Size plus the byte at offset 5 gives a small per-key checksum, which the three
                // key methods must match exactly.
                key_sums[0] += k.size() + static_cast<uint8_t>(k[5]);
            }
        });
        best(1, [&] {
            // Moving source.current is what field_get reads, so this loop walks the same records
            // in the same order as the plain one.
            for (source.current = 0; source.current < n; ++source.current) {
                const std::string k = vk::text::upper(source.field_get(1, kNazwa).text()) +
                                      source.field_get(1, kDatap).date().dtos() +
                                      vk::text::str(source.field_get(1, kWartosc).num(), 13, 2);
                key_sums[1] += k.size() + static_cast<uint8_t>(k[5]);
            }
        });
        best(2, [&] {
            for (source.current = 0; source.current < n; ++source.current) {
                const vk::Value k = vk::expr::eval(key.code);
                key_sums[2] += k.text().size() + static_cast<uint8_t>(k.text()[5]);
            }
        });
        best(3, [&] {
            // Only the first three characters are compared, so "ADMX" counts as "ADM" here. The
            // compiled filter must give the same count.
            for (const Record& r : records) hits[0] += r.dzial.compare(0, 3, "ADM") == 0 && r.wartosc > 1000;
        });
        best(4, [&] {
            for (source.current = 0; source.current < n; ++source.current)
                hits[1] += source.field_get(1, kDzial).text().compare(0, 3, "ADM") == 0 &&
                           source.field_get(1, kWartosc).num() > 1000;
        });
        best(5, [&] {
            for (source.current = 0; source.current < n; ++source.current)
                hits[2] += vk::expr::eval(filter.code).logical();
        });
    }
    vk::expr::set_field_source(nullptr);

    if (key_sums[0] != key_sums[2] || key_sums[1] != key_sums[2] || hits[0] != hits[2] || hits[1] != hits[2]) {
        std::fprintf(stderr, "results differ\n");
        return 1;
    }
    std::printf("%zu records, %zu pass the filter; ns per record (ratio compiled / peer)\n", n, hits[0]);
    // Nanoseconds per record are t * 1e9 / n. For example, 0.5 s over 1,000,000 records prints
    // 500.0.
    std::printf("key     C++ plain %7.1f  C++ via fields %7.1f  compiled %7.1f  (%.2f / %.2f)\n", t[0] * 1e9 / n,
                t[1] * 1e9 / n, t[2] * 1e9 / n, t[2] / t[0], t[2] / t[1]);
    std::printf("filter  C++ plain %7.1f  C++ via fields %7.1f  compiled %7.1f  (%.2f / %.2f)\n", t[3] * 1e9 / n,
                t[4] * 1e9 / n, t[5] * 1e9 / n, t[5] / t[3], t[5] / t[4]);
    return 0;
}
