// Checking a table and its indexes against each other: the command-line front's "check".
#include <algorithm>
#include <functional>
#include <map>

#include "platform/calls/error.h"
#include "platform/dbf/internal/area.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"

namespace vk::dbf {

namespace {

std::string describe(const ErrorInfo& e) {
    std::string out = e.description;
    if (!e.filename.empty()) out += " (" + e.filename + ")";
    if (e.os_code) out += " [DOS " + std::to_string(e.os_code) + "]";
    return out;
}

// Takes a lock another station may hold, looking at it as often as the wait allows; false when it gave up.
bool take_waiting(const CheckWait& wait, const std::string& what, const std::function<bool()>& lock) {
    for (int look = 1;; ++look) {
        if (lock()) return true;
        if (look >= wait.tries) return false;
        if (look == 1 && wait.waiting) wait.waiting(what);
        if (wait.pause) wait.pause();
    }
}

// Checks one index; false when another station kept updating it for as long as the wait allows (left
// unchecked).
bool check_index(const std::string& given, std::vector<std::string>& faults, const CheckWait& wait) {
    const std::string path = with_extension(given, ".NTX");
    Ntx x;
    struct Reads {
        Ntx& x;
        ~Reads() { x.end_reads(); }
    } reads{x};
    try {
        if (const int rc = x.open(os::to_host(path), SharedFile::Mode::ReadOnly)) {
            faults.push_back(path + ": cannot open (DOS " + std::to_string(rc) + ")");
            return true;
        }
    } catch (const FormatError& f) {
        faults.push_back(f.message);
        return true;
    }
    const NtxInfo& info = x.info();
    Expression key, for_cond;
    ErrorInfo failure;
    if (!run_protected([&] {
            key = compile(info.key_text, true);
            for_cond = compile(info.for_text, true);
        }, &failure) || !key) {
        faults.push_back(path + ": key or FOR expression does not compile: " + describe(failure));
        return true;
    }
    // What the index should hold: (key, record) of every record the FOR condition lets in.
    std::map<uint32_t, std::string> expected;
    const uint32_t n = lastrec();
    for (uint32_t r = 1; r <= n; ++r) {
        go_to(r);
        Value k, f(true);
        if (!run_protected([&] {
                k = key.eval();
                if (for_cond) f = for_cond.eval();
            }, &failure)) {
            faults.push_back(path + ": record " + std::to_string(r) + ": " + describe(failure));
            continue;
        }
        if (!f.logical_or(false)) continue;
        std::string bytes = encode_key(k, info.key_size, info.key_dec);
        if (info.descend) bytes = text::descend(bytes);
        expected.emplace(r, std::move(bytes));
    }
    std::map<uint32_t, int> seen;
    std::map<std::string, int> keys_seen;
    try {
        // The tree read whole under one hold of the read lock, not waiting without end for an update.
        if (!take_waiting(wait, "another station is updating the index " + path,
                          [&x] { return x.hold_reads(); }))
            return false;
        x.walk([&](const NtxEntry& e) {
            ++seen[e.rec];
            ++keys_seen[e.key];
            const auto it = expected.find(e.rec);
            if (e.rec == 0 || e.rec > n) {
                faults.push_back(path + ": entry for record " + std::to_string(e.rec) + " past the end");
            } else if (it == expected.end()) {
                faults.push_back(path + ": record " + std::to_string(e.rec) + " is indexed but fails the FOR condition");
            } else if (it->second != e.key) {
                faults.push_back(path + ": record " + std::to_string(e.rec) + " has key \"" + e.key +
                                 "\" in the index but \"" + it->second + "\" in the table");
            }
        });
    } catch (const FormatError& f) {
        faults.push_back(f.message);
        return true;
    }
    if (std::string fault = x.free_list_fault(); !fault.empty()) faults.push_back(path + ": " + fault);
    for (const auto& [rec, count] : seen) {
        if (count > 1) faults.push_back(path + ": record " + std::to_string(rec) + " is indexed more than once");
    }
    std::map<std::string, bool> unique_done;
    for (const auto& [rec, k] : expected) {
        if (seen.count(rec)) continue;
        if (info.unique && keys_seen.count(k)) continue;  // another record holds the key
        faults.push_back(path + ": record " + std::to_string(rec) + " is missing from the index");
    }
    return true;
}

}  // namespace

std::vector<std::string> check(std::string_view dbf_path, const std::vector<std::string>& ntx_paths,
                               bool* in_use, std::string* why, const CheckWait& wait) {
    if (in_use) *in_use = false;
    if (why) why->clear();
    auto busy = [&](const std::string& text) {
        if (in_use) *in_use = true;
        if (why) *why = text;
    };
    std::vector<std::string> faults;
    const int number = first_free(1);
    if (!number) return {"no free work area"};
    AreaScope scope(number);
    ErrorInfo failure;
    bool opened = false;
    if (!run_protected([&] {
            opened = use(dbf_path, private_open(false, true, "CHECK_" + std::to_string(number)));
        }, &failure) || !opened) {
        faults.push_back(describe(failure));
        return faults;
    }
    Area& a = *area_ptr();
    const std::string table_name(dbf_path);
    // While another station appends (or holds the whole table, to change many records), the records past its
    // header's count and the file's end may be half written and its indexes not yet brought up to them: only
    // the records counted are checked.
    const bool appending = !a.table->counted();
    if (appending) {
        busy(std::string(a.table->file().whole_table_locked() ? "another station holds the whole table locked"
                                                              : "another station is adding records") +
             ": the records its header counts were checked, not the end of the file" +
             (ntx_paths.empty() ? "" : " nor the indexes"));
    }
    if (const TableDamage d = a.table->damage(); appending) {
        // the file's end is the appending station's
    } else if (d) {
        if (d.header_count != d.records) {
            faults.push_back(table_name + ": header counts " + std::to_string(d.header_count) +
                             " records, the file holds " + std::to_string(d.records));
        }
        if (d.cut_bytes) {
            faults.push_back(table_name + ": record " + std::to_string(d.records) + " is cut short (" +
                             std::to_string(d.cut_bytes) + " of " + std::to_string(a.table->record_length()) +
                             " bytes)");
        }
    } else {
        // The records are followed by the end-of-file mark.
        const int64_t end = a.table->header_length() + static_cast<int64_t>(d.records) * a.table->record_length();
        char mark = 0;
        if (a.table->file().read_at(end, &mark, 1) != 1 || mark != '\x1A') {
            faults.push_back(table_name + ": no end-of-file mark after " +
                             (d.records ? "record " + std::to_string(d.records) : std::string("the header")));
        }
    }
    if (Memo* memo = a.table->memo()) {
        if (std::string fault = memo->damage(); !fault.empty()) faults.push_back(table_name + ": " + fault);
    }
    const uint32_t n = a.table->count();
    const auto& fields = a.table->fields();
    std::string rec;
    for (uint32_t r = 1; r <= n; ++r) {
        if (!a.table->read_record(r, rec)) break;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].type != 'M') continue;
            if (std::string fault = a.table->memo_fault(rec, static_cast<int>(i)); !fault.empty()) {
                faults.push_back(table_name + ": record " + std::to_string(r) + " field " + fields[i].name + ": " +
                                 fault);
            }
        }
    }
    // The indexes are read while no station rebuilds them: a file half made is no damage.
    SharedFile& file = a.table->file();
    if (appending || ntx_paths.empty()) {
        // left to the station that appends
    } else if (!take_waiting(wait, "another station is rebuilding the indexes of " + table_name,
                             [&file] { return file.lock_index_rebuild(false); })) {
        busy("another station is rebuilding its indexes: the table was checked, not the indexes");
    } else {
        std::string left;
        for (const auto& p : ntx_paths)
            if (!check_index(p, faults, wait)) left += (left.empty() ? "" : ", ") + with_extension(p, ".NTX");
        file.unlock_index_rebuild();
        if (!left.empty()) busy("another station is updating the index " + left + ": not checked");
    }
    close();
    return faults;
}

}  // namespace vk::dbf
