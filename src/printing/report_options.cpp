/*
 * Stores a report's option set (printout type, sort order, summary flag and filter) in a .DEW file
 * of named entries, and reads it back with every entry checked. It also lists the sets saved under
 * a file prefix. Saving writes the filter twice: as expression text for other readers, and as one
 * encoded condition per numbered DEW_FIL entry, ended by a "!" entry. Loading rebuilds the filter
 * only from the encoded entries and settles it. Any failed check yields the defaults together with
 * a message.
 */
#include "printing/report_options.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/calls/registry.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "printing/internal/filter_conditions.h"
#include "startup/alert_by_name.h"

namespace vk::printing {

namespace {

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

const Value* find_entry(const std::vector<mem::Entry>& entries, std::string_view name) {
    for (const mem::Entry& e : entries)
        if (mem::same_stored_name(e.name, name)) return &e.value;
    return nullptr;
}

}  // namespace

bool valid_set_name(std::string_view name) {
    // Set names are one to six letters or digits, and option_sets applies the same rule to names
    // found on disk.
    return !name.empty() && name.size() <= 6 && std::all_of(name.begin(), name.end(), is_name_char);
}

std::string set_file(const std::string& prefix, const std::string& name) {
    return prefix + text::upper(name) + ".DEW";
}

bool save_option_set(const std::string& file, const OptionSet& set, const std::vector<FilterColumn>& columns) {
    std::vector<mem::Entry> entries = {
        {"DEW_WERS", Value(set.type)},
        {"DEW_SORT", Value(std::to_string(set.order))},
        {"DEW_FILTR", Value(filter_text(set.filter, columns))},
        {"DEW_FCASE", Value(set.filter.case_sensitive)},
        {"DEW_SUM", Value(set.summary ? "TAK" : "NIE")},
    };
    size_t n = 0;
    for (const FilterCondition& c : set.filter.conditions)
        entries.push_back({"DEW_FIL" + std::to_string(++n), Value(encode_condition(c))});
    // The "!" entry ends the list, so an empty filter still writes DEW_FIL1 as "!".
    entries.push_back({"DEW_FIL" + std::to_string(n + 1), Value("!")});
    // A zero from replace_file counts as success.
    return os::replace_file(file, mem::encode(entries)) == 0;
}

LoadedSet load_option_set(const std::string& file, const std::vector<FilterColumn>& columns,
                          const std::vector<std::string>& types, const OptionSet& defaults) {
    // Every refusal returns the caller's defaults unchanged, together with the reason.
    const auto refuse = [&](std::string why) { return LoadedSet{defaults, std::move(why)}; };
    std::string bytes;
    if (os::read_file(file, bytes) != 0) return refuse("Nie można odczytać zbioru " + file);
    const mem::Decoded decoded = mem::decode(bytes);
    if (!decoded.problem.empty()) return refuse("Zbiór " + file + " jest uszkodzony");
    const auto& entries = decoded.entries;
    const Value* type = find_entry(entries, "DEW_WERS");
    const Value* order = find_entry(entries, "DEW_SORT");
    const Value* fcase = find_entry(entries, "DEW_FCASE");
    const Value* sum = find_entry(entries, "DEW_SUM");
    if (!type || !type->is_text() || !order || !order->is_text() || !fcase || !fcase->is_logical() || !sum ||
        !sum->is_text())
        return refuse("Zbiór " + file + " nie jest zbiorem ustawień wydruku");
    LoadedSet loaded{defaults, {}};
    OptionSet& set = loaded.set;
    set.type = std::string(text::alltrim(type->text()));
    if (std::find(types.begin(), types.end(), set.type) == types.end())
        return refuse("Typ wydruku " + set.type + " nie istnieje");
    const std::string_view digits = text::alltrim(order->text());
    // The order must be one to three digits, so stoi cannot overflow, and an order of 0 is raised
    // to 1.
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), ::isdigit))
        return refuse("Zbiór " + file + " jest uszkodzony");
    set.order = std::max(1, std::stoi(std::string(digits)));
    set.summary = text::alltrim(sum->text()) == "TAK";
    set.filter = ReportFilter{{}, fcase->logical()};
    // Reads DEW_FIL1, DEW_FIL2 and so on until the "!" entry. A missing or non-text entry, or more
    // than kMaxConditions conditions before the "!", marks the file as damaged.
    for (size_t n = 1;; ++n) {
        const Value* stored = find_entry(entries, "DEW_FIL" + std::to_string(n));
        if (stored && stored->is_text() && stored->text() == "!") break;
        if (!stored || !stored->is_text() || n > kMaxConditions)
            return refuse("Zbiór " + file + " jest uszkodzony");
        auto condition = decode_condition(stored->text(), columns);
        if (!condition) return refuse("Warunek " + std::to_string(n) + " zbioru " + file + " jest błędny");
        set.filter.conditions.push_back(std::move(*condition));
    }
    // settle also brings the connectors to their normal form, so the loaded filter is ready for
    // build_filter.
    if (!settle(set.filter).empty()) return refuse("Warunki zbioru " + file + " są błędne");
    return loaded;
}

std::vector<std::string> option_sets(const std::string& prefix) {
    const size_t cut = prefix.find_last_of("\\/:");
    const std::string dir = cut == std::string::npos ? "." : prefix.substr(0, cut + 1);
    const std::string base = text::upper(cut == std::string::npos ? prefix : prefix.substr(cut + 1));
    std::vector<std::string> names;
    std::error_code ec;
    // A directory that cannot be read sets ec and yields no entries instead of throwing.
    for (const auto& entry : std::filesystem::directory_iterator(os::to_host(dir), ec)) {
        const std::string file = text::upper(os::program_name(entry.path().filename().string()));
        // The file name must be longer than the base plus ".DEW", so the set name is never empty.
        if (file.size() <= base.size() + 4 || file.compare(0, base.size(), base) != 0 ||
            file.compare(file.size() - 4, 4, ".DEW") != 0)
            continue;
        const std::string name = file.substr(base.size(), file.size() - base.size() - 4);
        if (valid_set_name(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Returns true only when the alert returns 1.
bool TKASOW() { return startup::alert("Kasować?", {"TAK", "NIE"}) == 1; }

void register_report_option_functions() {
    registry().add("TKASOW", [](Args) { return Value(TKASOW()); });
}

}  // namespace vk::printing
