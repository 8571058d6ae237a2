// INI files: "[section]" lines, "key=value" entries and ";" comments, looked up without regard to case. Read
// leniently (CR LF or LF line ends, a last line without an end), written with CR LF.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"

namespace vk::startup {

class TIniFile {
  public:
    // An entry of a section or of the top level: key and value, or a comment (empty key, the comment's text).
    struct Entry {
        std::string key;
        std::string value;
        bool comment = false;
    };
    struct Section {
        std::string name;
        std::vector<Entry> entries;
    };

    // Remembers the program path and reads the file; a missing file is created empty.
    explicit TIniFile(std::string file_name);
    // Contents from text, without a file (for parsing and tests).
    static TIniFile from_text(std::string_view text);

    const std::string& file_name() const { return file_name_; }

    // An empty section name means the top level.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view fallback) const;
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    double ReadNumber(std::string_view section, std::string_view key, double fallback) const;
    // Trimmed decimal text; decimals < 0 writes as many as the number needs.
    void WriteNumber(std::string_view section, std::string_view key, double value, int decimals = -1);
    Date ReadDate(std::string_view section, std::string_view key, Date fallback) const;
    void WriteDate(std::string_view section, std::string_view key, Date value);
    // True only when the stored text is exactly ".t.".
    bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;
    void WriteBool(std::string_view section, std::string_view key, bool value);
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::string> ReadSections() const;
    void DeleteKey(std::string_view section, std::string_view key);
    // Removes the first section of that name; an empty name removes every top-level key.
    void EraseSection(std::string_view section);
    // Replaces the file with the contents (atomically). False when it could not be written.
    bool UpdateFile();

    // The written form of the contents.
    std::string text() const;
    const std::vector<Entry>& top_level() const { return top_; }
    const std::vector<Section>& sections() const { return sections_; }

    // Replaces the contents by those of the file as it is now on disk.
    void reread();

  private:
    TIniFile() = default;
    void parse(std::string_view text);
    // The entries of a section (the top level for an empty name); null when there is no such section.
    const std::vector<Entry>* entries_of(std::string_view section) const;
    const Entry* find(std::string_view section, std::string_view key) const;
    Section* find_section(std::string_view section);

    std::string file_name_;
    std::vector<Entry> top_;
    std::vector<Section> sections_;
};

// Adds arrays kept as typed value text.
class TExtIniFile : public TIniFile {
  public:
    using TIniFile::TIniFile;
    TExtIniFile(TIniFile base) : TIniFile(std::move(base)) {}
    Value ReadArray(std::string_view section, std::string_view key, const Value& fallback) const;
    void WriteArray(std::string_view section, std::string_view key, const Value& value);
};

// Read-change-write of an INI file that other programs share: under a lock, the file is read as it is now,
// changed by `change`, and replaced atomically, so concurrent writers lose nothing. A failure is shown to the
// user and gives false.
bool edit_ini_file(const std::string& file_name, const std::function<void(TExtIniFile&)>& change);

}  // namespace vk::startup
