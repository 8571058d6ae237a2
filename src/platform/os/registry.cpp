#include "platform/os/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"

namespace vk::os::reg {
namespace fs = std::filesystem;
namespace {

// The hive file, UTF-8 text:
//   [Software\ZIVIZED\WINDOWS]
//   ["Key path with \x0A control characters, or starting with a quote"]
//   @="default value"
//   "Name"="text with \" and \\ and \x0D escaped"
//   "Count"=n:12
//   "Flag"=l:T
constexpr std::string_view kHeader = "VEKST REGISTRY 1";

// Paths, names and texts are kept as the file holds them, in UTF-8, so that what the program does not change is
// written back as it was, characters outside the program's code page included; they pass through the code page
// only on their way to and from the program.
struct Key {
    std::string path;  // as first written
    std::vector<std::pair<std::string, Value>> values;
};

// The keys the file or a change names, by upper-case path. An ancestor of a key exists without an entry of its
// own, so a deep path costs its own length once, in memory and in the file, and never once per level.
struct Store {
    std::map<std::string, Key> keys;
};

// A key path deeper, or with a name longer, than a registry keeps: a file holding one is damaged, and no change
// makes one.
constexpr size_t kMaxDepth = 512;
constexpr size_t kMaxName = 255;

bool sane_key(std::string_view path) {
    size_t depth = 1, name = 0;
    for (const char c : path) {
        if ((static_cast<uint8_t>(c) & 0xC0) == 0x80) continue;  // a character's later bytes
        if (c != '\\') {
            if (++name > kMaxName) return false;
        } else if (++depth > kMaxDepth) {
            return false;
        } else {
            name = 0;
        }
    }
    return true;
}

std::string damaged;

std::string norm(std::string_view key) {
    while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
    return std::string(key);
}

std::string fold(std::string_view utf8) { return text::upper_utf8(utf8); }

// The program's texts are CP852.
std::string to_file(std::string_view cp852) { return text::cp852_to_utf8(cp852); }
std::string to_program(std::string_view utf8) { return text::utf8_to_cp852(utf8); }
Value program_value(const Value& v) { return v.is_text() ? Value(to_program(v.text())) : v; }
Value file_value(const Value& v) { return v.is_text() ? Value(to_file(v.text())) : v; }

// Whether a kept value reads in the program as the given one.
bool reads_as(const Value& kept, const Value& given) {
    if (kept.is_text() && given.is_text()) return to_program(kept.text()) == given.text();
    if (kept.is_number() && given.is_number()) return kept.num() == given.num();
    if (kept.is_logical() && given.is_logical()) return kept.logical() == given.logical();
    return false;
}

std::string parent_of(const std::string& key) {
    const size_t cut = key.rfind('\\');
    return cut == std::string::npos ? std::string() : key.substr(0, cut);
}

bool iequal(std::string_view a, std::string_view b) { return fold(a) == fold(b); }

// ---- File text ----

void append_quoted(std::string& out, std::string_view utf8) {
    out += '"';
    for (char c : utf8) {
        const auto b = static_cast<uint8_t>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Reads a quoted text at pos; false when malformed.
bool read_quoted(std::string_view line, size_t& pos, std::string& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    std::string utf8;
    for (++pos; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == '"') {
            ++pos;
            if (!text::valid_utf8(utf8)) return false;
            out = std::move(utf8);
            return true;
        }
        if (c != '\\') {
            utf8 += c;
            continue;
        }
        if (++pos >= line.size()) return false;
        if (line[pos] == 'x') {
            if (pos + 2 >= line.size()) return false;
            char* end = nullptr;
            const std::string hex(line.substr(pos + 1, 2));
            const long v = std::strtol(hex.c_str(), &end, 16);
            if (end != hex.c_str() + 2) return false;
            utf8 += static_cast<char>(v);
            pos += 2;
        } else {
            utf8 += line[pos];
        }
    }
    return false;
}

bool needs_escapes(std::string_view utf8) {
    return std::any_of(utf8.begin(), utf8.end(), [](char c) {
        const auto b = static_cast<uint8_t>(c);
        return b < 0x20 || b == 0x7F;
    });
}

// A key line: the path as it stands, or quoted with escapes where it holds control characters or could be
// taken for a quoted one.
void append_key_line(std::string& out, std::string_view utf8) {
    out += '[';
    if (needs_escapes(utf8) || utf8.starts_with('"'))
        append_quoted(out, utf8);
    else
        out += utf8;
    out += "]\n";
}

// The path of a key line ("[...]"); false when malformed.
bool read_key_line(std::string_view line, std::string& path) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return false;
    size_t pos = 1;
    if (line[1] == '"' && read_quoted(line, pos, path) && pos == line.size() - 1) return true;
    path = std::string(line.substr(1, line.size() - 2));
    return true;
}

std::string serialise(const Store& store) {
    std::string out(kHeader);
    out += '\n';
    for (const auto& [folded, key] : store.keys) {
        out += '\n';
        append_key_line(out, key.path);
        for (const auto& [name, value] : key.values) {
            if (name.empty()) out += '@';
            else append_quoted(out, name);
            out += '=';
            if (value.is_number()) {
                char num[40];
                std::snprintf(num, sizeof num, "n:%.17g", value.num());
                out += num;
            } else if (value.is_logical()) {
                out += value.logical() ? "l:T" : "l:F";
            } else {
                append_quoted(out, value.text());
            }
            out += '\n';
        }
    }
    return out;
}

bool add_key(Store& store, const std::string& path);

bool parse(std::string_view text, Store& store, int& bad_line) {
    Key* current = nullptr;
    int number = 0;
    bool header = false;
    while (!text.empty()) {
        ++number;
        const size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        bad_line = number;
        // Bytes that are no UTF-8 are refused, never decoded into other characters.
        if (!text::valid_utf8(line)) return false;
        if (!header) {
            if (line != kHeader) return false;
            header = true;
            continue;
        }
        if (line.empty()) continue;
        if (line.front() == '[') {
            std::string path;
            if (!read_key_line(line, path)) return false;
            path = norm(path);
            if (!sane_key(path)) return false;
            add_key(store, path);
            current = &store.keys[fold(path)];
            continue;
        }
        if (!current) return false;
        size_t pos = 0;
        std::string name;
        if (line.front() == '@') pos = 1;
        else if (!read_quoted(line, pos, name)) return false;
        if (pos >= line.size() || line[pos] != '=') return false;
        ++pos;
        Value value;
        const std::string_view rest = line.substr(pos);
        if (rest.starts_with("n:")) {
            const std::string num(rest.substr(2));
            char* end = nullptr;
            const double v = std::strtod(num.c_str(), &end);
            if (num.empty() || end != num.c_str() + num.size()) return false;
            value = Value(v);
        } else if (rest == "l:T" || rest == "l:F") {
            value = Value(rest == "l:T");
        } else {
            std::string s;
            if (!read_quoted(line, pos, s) || pos != line.size()) return false;
            value = Value(std::move(s));
        }
        current->values.emplace_back(std::move(name), std::move(value));
    }
    return header || number == 0;
}

bool has_children(const Store& store, const std::string& folded) {
    const std::string prefix = folded + "\\";
    auto it = store.keys.lower_bound(prefix);
    return it != store.keys.end() && it->first.starts_with(prefix);
}

// Whether a key exists: named itself, or the ancestor of one that is.
bool exists(const Store& store, const std::string& folded) {
    return store.keys.count(folded) || has_children(store, folded);
}

// Enters a key (its ancestors exist through it); true when it was new. A key that already existed as an ancestor
// keeps the spelling it was first written with.
bool add_key(Store& store, const std::string& path) {
    if (path.empty()) return false;
    const std::string folded = fold(path);
    if (store.keys.count(folded)) return false;
    const bool known = has_children(store, folded);
    std::string spelling = known ? store.keys.lower_bound(folded + "\\")->second.path.substr(0, path.size()) : path;
    store.keys[folded].path = std::move(spelling);
    return !known;
}

Status load(Hive hive, Store& store) {
    store.keys.clear();
    const fs::path file = hive_file(hive);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return Status::Ok;
        damaged = file.string() + ": " + error_text(errno);
        return Status::Damaged;
    }
    std::string text;
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    int bad_line = 0;
    if (!parse(text, store, bad_line)) {
        damaged = file.string() + ": line " + std::to_string(bad_line);
        store.keys.clear();
        return Status::Damaged;
    }
    return Status::Ok;
}

// Holds the hive's lock file locked (other programs wait their turn).
class HiveLock {
public:
    explicit HiveLock(const fs::path& file) {
        std::error_code ec;
        fs::create_directories(file.parent_path(), ec);
        const std::string lock = file.string() + ".lock";
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~HiveLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Read, change and write the hive under its lock; the change returns its status, and only Ok is written.
template <class Change>
Status modify(Hive hive, Change&& change) {
    const fs::path file = hive_file(hive);
    const HiveLock lock(file);
    if (!lock.ok()) return Status::IoError;
    // Copies a writer killed part way left beside the file go at this program's first change of it.
    static std::set<fs::path> cleaned;
    if (cleaned.insert(file).second) remove_unfinished_copies(file);
    Store store;
    if (Status s = load(hive, store); s != Status::Ok) return s;
    if (Status s = change(store); s != Status::Ok) return s;
    return replace_host_file(file, serialise(store), 0600) == 0 ? Status::Ok : Status::IoError;
}

// The entry of a key named itself (one that exists only as an ancestor has no values).
Key* find_key(Store& store, std::string_view key) {
    auto it = store.keys.find(fold(norm(key)));
    return it == store.keys.end() ? nullptr : &it->second;
}

}  // namespace

bool split_path(std::string_view path, Path& out) {
    const size_t first = path.find('\\');
    const std::string hive = fold(path.substr(0, first));
    if (hive == "HKCU" || hive == "HKEY_CURRENT_USER") out.hive = Hive::CurrentUser;
    else if (hive == "HKLM" || hive == "HKEY_LOCAL_MACHINE") out.hive = Hive::LocalMachine;
    else return false;
    const std::string_view rest = first == std::string_view::npos ? std::string_view() : path.substr(first + 1);
    const size_t last = rest.rfind('\\');
    out.key = norm(last == std::string_view::npos ? std::string_view() : rest.substr(0, last));
    out.name = std::string(last == std::string_view::npos ? rest : rest.substr(last + 1));
    return true;
}

bool split_key_path(std::string_view path, Path& out) {
    if (!split_path(path, out)) return false;
    out.key = norm(out.key + "\\" + out.name);
    out.name.clear();
    return true;
}

fs::path hive_file(Hive hive) {
    if (hive == Hive::LocalMachine) return root() / "HKLM.REG";
    return user_config_dir() / "HKCU.reg";
}

Status read_value(Hive hive, std::string_view key, std::string_view name, Value& out) {
    Store store;
    if (Status s = load(hive, store); s != Status::Ok) return s;
    const Key* k = find_key(store, to_file(key));
    if (!k) return Status::NotFound;  // a key without values of its own holds none
    const std::string wanted = to_file(name);
    for (const auto& [n, v] : k->values)
        if (iequal(n, wanted)) {
            out = program_value(v);
            return Status::Ok;
        }
    return Status::NotFound;
}

Status write_value(Hive hive, std::string_view key, std::string_view name, const Value& value) {
    if (!value.is_text() && !value.is_number() && !value.is_logical()) return Status::BadValue;
    const std::string path = norm(to_file(key));
    if (!sane_key(path)) return Status::BadKey;
    const std::string wanted = to_file(name);
    return modify(hive, [&](Store& store) {
        if (path.empty()) return Status::NotFound;  // values live in keys, not in the hive itself
        add_key(store, path);
        Key& k = store.keys[fold(path)];
        for (auto& [n, v] : k.values)
            if (iequal(n, wanted)) {
                // The same value read back through the code page is no change: the file keeps its own text.
                if (!reads_as(v, value)) v = file_value(value);
                return Status::Ok;
            }
        k.values.emplace_back(wanted, file_value(value));
        return Status::Ok;
    });
}

Status delete_value(Hive hive, std::string_view key, std::string_view name) {
    const std::string path = to_file(key), wanted = to_file(name);
    return modify(hive, [&](Store& store) {
        Key* k = find_key(store, path);
        if (!k) return Status::NotFound;
        for (auto it = k->values.begin(); it != k->values.end(); ++it)
            if (iequal(it->first, wanted)) {
                k->values.erase(it);
                return Status::Ok;
            }
        return Status::NotFound;
    });
}

bool key_exists(Hive hive, std::string_view key) {
    Store store;
    if (load(hive, store) != Status::Ok) return false;
    const std::string folded = fold(norm(to_file(key)));
    return folded.empty() || exists(store, folded);
}

Status create_key(Hive hive, std::string_view key) {
    const std::string path = norm(to_file(key));
    if (!sane_key(path)) return Status::BadKey;
    return modify(hive, [&](Store& store) {
        add_key(store, path);
        return Status::Ok;
    });
}

Status delete_key(Hive hive, std::string_view key, bool recursive) {
    const std::string folded = fold(norm(to_file(key)));
    return modify(hive, [&](Store& store) {
        if (folded.empty() || !exists(store, folded)) return Status::NotFound;
        const std::string prefix = folded + "\\";
        auto first = store.keys.lower_bound(prefix);
        const bool children = first != store.keys.end() && first->first.starts_with(prefix);
        if (children && !recursive) return Status::NotEmpty;
        // The parent stays, though it may have existed only through this key.
        const auto named = store.keys.find(folded);
        const std::string& spelling = named != store.keys.end() ? named->second.path : first->second.path;
        const std::string parent = parent_of(spelling.substr(0, folded.size()));
        while (first != store.keys.end() && first->first.starts_with(prefix)) first = store.keys.erase(first);
        store.keys.erase(folded);
        if (!parent.empty() && !exists(store, fold(parent))) add_key(store, parent);
        return Status::Ok;
    });
}

Status sub_keys(Hive hive, std::string_view key, std::vector<std::string>& out) {
    out.clear();
    Store store;
    if (Status s = load(hive, store); s != Status::Ok) return s;
    const std::string folded = fold(norm(to_file(key)));
    if (!folded.empty() && !exists(store, folded)) return Status::NotFound;
    const std::string prefix = folded.empty() ? std::string() : folded + "\\";
    // The next level of every key below, each name once, spelled as the first key that names it.
    std::map<std::string_view, std::string_view> names;
    for (auto it = store.keys.lower_bound(prefix); it != store.keys.end() && it->first.starts_with(prefix); ++it) {
        const std::string_view rest = std::string_view(it->first).substr(prefix.size());
        const size_t cut = std::min(rest.find('\\'), rest.size());
        names.try_emplace(rest.substr(0, cut), std::string_view(it->second.path).substr(prefix.size(), cut));
    }
    for (const auto& [folded_name, name] : names) out.push_back(to_program(name));
    return Status::Ok;
}

Status value_names(Hive hive, std::string_view key, std::vector<std::string>& out) {
    out.clear();
    Store store;
    if (Status s = load(hive, store); s != Status::Ok) return s;
    const std::string path = norm(to_file(key));
    if (path.empty()) return Status::Ok;
    if (!exists(store, fold(path))) return Status::NotFound;
    if (const Key* k = find_key(store, path))
        for (const auto& [name, value] : k->values) out.push_back(to_program(name));
    return Status::Ok;
}

Value get(std::string_view path, const Value& fallback) {
    Path p;
    Value out;
    if (!split_path(path, p) || read_value(p.hive, p.key, p.name, out) != Status::Ok) return fallback;
    return out;
}

bool put(std::string_view path, const Value& value) {
    Path p;
    return split_path(path, p) && write_value(p.hive, p.key, p.name, value) == Status::Ok;
}

const std::string& damaged_detail() { return damaged; }

}  // namespace vk::os::reg
