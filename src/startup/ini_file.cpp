/*
 * Keeps an INI text in memory as top-level entries, which are the lines before any section, and a
 * list of sections in file order. Comment lines are kept among the entries, so they are written
 * back in their place. Names of sections and keys are matched without regard to case, and lookups
 * take the first match. Reads and writes work only on memory until UpdateFile replaces the file
 * with text(). edit_ini_file holds a directory lock across the read, the change and the write, and
 * TExtIniFile adds arrays stored as tagged text.
 */
#include "startup/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/calls/registry.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "startup/alert_by_name.h"
#include "startup/tagged_text.h"

namespace vk::startup {
namespace {

namespace fs = std::filesystem;

bool same_name(std::string_view a, std::string_view b) {
    // Comparing sizes first skips the lowercasing for names that cannot match.
    return a.size() == b.size() && text::lower(a) == text::lower(b);
}

std::string read_whole(const fs::path& path, bool* exists) {
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    if (!in) return {};
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::string number_text(double value, int decimals) {
    // Negative decimals select the shortest form: 10 decimals with trailing zeros and the point
    // removed, so 2.5 gives "2.5" and 3 gives "3".
    if (decimals >= 0) return text::format_fixed(value, decimals);
    std::string s = text::format_fixed(value, 10);
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A tiny negative value can print as -0.0000000000, which trims to "-0"; that is written as
    // "0".
    if (s == "-0") s = "0";
    return s;
}

// Holds an exclusive lock on the directory of a file (an open-file-description lock: other programs and other
// handles of this one are kept out alike). Tries for a few seconds.
class DirectoryLock {
  public:
    explicit DirectoryLock(const fs::path& file) {
        fs::path dir = file.parent_path();
        if (dir.empty()) dir = ".";
        fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;  // no directory: the write that follows fails and says so
        // 200 attempts 50 ms apart make a wait of about ten seconds.
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
            // Errors other than a held lock or an interruption stop the attempts at once; busy()
            // then stays false, though no lock is held.
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            ::usleep(50 * 1000);
        }
        busy_ = true;
    }
    ~DirectoryLock() {
        if (fd_ >= 0) ::close(fd_);  // closing the last handle releases the lock
    }
    // Copies are deleted because each object owns its descriptor and its lock alone.
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;
    // Another program kept the lock for the whole wait.
    bool busy() const { return busy_; }

  private:
    int fd_ = -1;
    bool busy_ = false;
};

}  // namespace

TIniFile::TIniFile(std::string file_name) : file_name_(std::move(file_name)) {
    // Without a file name the object stays empty and every UpdateFile returns false.
    if (file_name_.empty()) {
        std::fputs("No filename passed to TIniFile():New()\n", stderr);
        return;
    }
    reread();
}

TIniFile TIniFile::from_text(std::string_view text) {
    TIniFile ini;
    ini.parse(text);
    return ini;
}

void TIniFile::reread() {
    // Clearing first lets reread be called again without doubling the entries.
    top_.clear();
    sections_.clear();
    if (file_name_.empty()) return;
    const fs::path path = os::to_host(file_name_);
    bool exists = false;
    const std::string text = read_whole(path, &exists);
    if (!exists) {
        // A missing file is created empty; when that is impossible the first write will say so.
        std::ofstream create(path, std::ios::binary | std::ios::app);
        return;
    }
    parse(text);
}

void TIniFile::parse(std::string_view text) {
    Section* current = nullptr;
    size_t start = 0;
    // Using <= lets a last line without a line break be read. The empty piece between CR and LF
    // trims to nothing and is skipped.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string line;
        for (char c : text.substr(start, end - start))
            if (c != '\t') line += c;
        start = end + 1;
        const std::string_view trimmed = text::ltrim(line);
        if (trimmed.empty()) continue;
        if (trimmed[0] == '[') {
            const size_t close = trimmed.find(']', 1);
            const std::string_view name =
                close == std::string_view::npos ? trimmed.substr(1) : trimmed.substr(1, close - 1);
            sections_.push_back(Section{std::string(name), {}});
            // The pointer is taken right after push_back, so vector growth cannot leave it stale;
            // a repeated section name opens a further section.
            current = &sections_.back();
            continue;
        }
        Entry entry;
        if (trimmed[0] == ';') {
            entry.comment = true;
            entry.value = std::string(trimmed);
        } else {
            const size_t eq = trimmed.find('=');
            if (eq == std::string_view::npos) {
                // A line without '=' is a key with an empty value.
                entry.key = std::string(text::rtrim(trimmed));
            } else {
                entry.key = std::string(text::rtrim(trimmed.substr(0, eq)));
                entry.value = std::string(text::ltrim(trimmed.substr(eq + 1)));
            }
        }
        (current ? current->entries : top_).push_back(std::move(entry));
    }
}

const std::vector<TIniFile::Entry>* TIniFile::entries_of(std::string_view section) const {
    // An empty section name means the top-level entries; an unknown one gives nullptr, and callers
    // read that as absent.
    if (section.empty()) return &top_;
    for (const auto& s : sections_)
        if (same_name(s.name, section)) return &s.entries;
    return nullptr;
}

const TIniFile::Entry* TIniFile::find(std::string_view section, std::string_view key) const {
    const std::vector<Entry>* entries = entries_of(section);
    if (!entries) return nullptr;
    for (const auto& e : *entries)
        if (!e.comment && same_name(e.key, key)) return &e;
    return nullptr;
}

TIniFile::Section* TIniFile::find_section(std::string_view section) {
    for (auto& s : sections_)
        if (same_name(s.name, section)) return &s;
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key,
                                 std::string_view fallback) const {
    const Entry* e = find(section, key);
    return e ? e->value : std::string(fallback);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (key.empty()) {
        std::fputs("Must specify an identifier\n", stderr);
        return;
    }
    if (section.empty()) {
        for (auto& e : top_) {
            if (!e.comment && same_name(e.key, key)) {
                e.value = std::string(value);
                return;
            }
        }
        // A new top-level key goes first, ahead of any leading comments. A new key in a section is
        // appended after the others.
        top_.insert(top_.begin(), Entry{std::string(key), std::string(value), false});
        return;
    }
    Section* s = find_section(section);
    if (!s) {
        // An unknown section is created at the end of the file.
        sections_.push_back(Section{std::string(section), {}});
        s = &sections_.back();
    }
    for (auto& e : s->entries) {
        if (!e.comment && same_name(e.key, key)) {
            e.value = std::string(value);
            return;
        }
    }
    s->entries.push_back(Entry{std::string(key), std::string(value), false});
}

double TIniFile::ReadNumber(std::string_view section, std::string_view key, double fallback) const {
    // The fallback goes through the same text form as a stored value, so 1.5 becomes "1.5" and is
    // read back as 1.5.
    return text::val(ReadString(section, key, number_text(fallback, -1)));
}

void TIniFile::WriteNumber(std::string_view section, std::string_view key, double value, int decimals) {
    WriteString(section, key, number_text(value, decimals));
}

Date TIniFile::ReadDate(std::string_view section, std::string_view key, Date fallback) const {
    return Date::from_dtos(ReadString(section, key, fallback.dtos()));
}

void TIniFile::WriteDate(std::string_view section, std::string_view key, Date value) {
    WriteString(section, key, value.dtos());
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
    // Only the exact text ".t." reads as true, so ".T." or "yes" gives false.
    return ReadString(section, key, fallback ? ".t." : ".f.") == ".t.";
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? ".t." : ".f.");
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    const std::vector<Entry>* entries = entries_of(section);
    if (!entries) return keys;
    for (const auto& e : *entries)
        if (!e.comment) keys.push_back(e.key);
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const auto& s : sections_) names.push_back(s.name);
    return names;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    std::vector<Entry>* entries = &top_;
    if (!section.empty()) {
        Section* s = find_section(section);
        if (!s) return;
        entries = &s->entries;
    }
    for (auto it = entries->begin(); it != entries->end(); ++it) {
        if (!it->comment && same_name(it->key, key)) {
            // Only the first matching key goes; a repeated key stays.
            entries->erase(it);
            return;
        }
    }
}

void TIniFile::EraseSection(std::string_view section) {
    if (section.empty()) {
        // For the top level, keys are removed and comment lines are kept.
        std::erase_if(top_, [](const Entry& e) { return !e.comment; });
        return;
    }
    for (auto it = sections_.begin(); it != sections_.end(); ++it) {
        if (same_name(it->name, section)) {
            // Only the first section of that name is removed.
            sections_.erase(it);
            return;
        }
    }
}

std::string TIniFile::text() const {
    std::string out;
    auto put_entries = [&out](const std::vector<Entry>& entries) {
        for (const auto& e : entries) {
            // Comments are written as stored. Keys are rejoined as key=value, so spacing around
            // '=' is not kept.
            out += e.comment ? e.value : e.key + "=" + e.value;
            out += "\r\n";
        }
    };
    put_entries(top_);
    for (const auto& s : sections_) {
        out += "[" + s.name + "]\r\n";
        put_entries(s.entries);
        // Each section ends with an empty line.
        out += "\r\n";
    }
    return out;
}

bool TIniFile::UpdateFile() {
    if (file_name_.empty()) return false;
    // replace_file returns 0 on success; anything else leaves the changes unsaved and shows the
    // alert.
    if (os::replace_file(file_name_, text()) == 0) return true;
    alert("Nie można zapisać pliku " + file_name_ + ";Zmiany nie zostały zapamiętane.");
    return false;
}

Value TExtIniFile::ReadArray(std::string_view section, std::string_view key, const Value& fallback) const {
    // The fallback goes to tagged text and back, so a missing key returns it as from_tagged
    // rebuilds it.
    return from_tagged(ReadString(section, key, to_tagged(fallback)));
}

void TExtIniFile::WriteArray(std::string_view section, std::string_view key, const Value& value) {
    WriteString(section, key, to_tagged(value));
}

bool edit_ini_file(const std::string& file_name, const std::function<void(TExtIniFile&)>& change) {
    const DirectoryLock lock(os::to_host(file_name));
    if (lock.busy()) {
        alert("Plik " + file_name + " jest zajęty przez inne stanowisko;Zmiany nie zostały zapamiętane.");
        return false;
    }
    // Copies a writer killed part way left beside the file (a start stopped while writing its start register)
    // go at this program's first change of it.
    static std::set<std::filesystem::path> cleaned;
    // The static set is keyed by host path, and insert reports true only the first time, so
    // cleanup runs once per file in each run.
    if (const std::filesystem::path host = os::to_host(file_name); cleaned.insert(host).second)
        os::remove_unfinished_copies(host);
    // The file is read only once the lock is held, so changes written by others before this point
    // are kept.
    TExtIniFile ini(file_name);
    change(ini);
    return ini.UpdateFile();
}

}  // namespace vk::startup
