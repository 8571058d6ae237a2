// A small INI reader and writer: sections of "key = value" entries and comment lines, kept in file order. The
// form-generator export writes its .DTA files with it; the parameter store has its own INI reader.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/value/value.h"

namespace vk::bank {

class IniFile : public Object {
  public:
    std::string class_name() const override { return "INI_FILE"; }

    // Write modes: read only, read and write, created anew.
    static constexpr int kRead = 0, kReadWrite = 1, kCreate = 2;

    struct Element {
        int kind = 2;      // 2 section, 1 comment line
        std::string name;  // the section's name or the comment's whole line
        std::vector<std::pair<std::string, std::string>> entries;
    };

    std::string NAME;
    int HANDLE = -1;
    int WRITE = kRead;
    int ERROR = 0;  // the operating system's error of the last open

    ~IniFile() override;

    // Opens (in a write mode creating a missing file; kCreate always starts empty) and reads the file.
    bool OPENFILE(std::string_view name, int mode);
    bool ISOPEN() const { return HANDLE >= 0; }
    // Exact (case-sensitive) match of section and key; the default when either is missing.
    Value GETVALUE(std::string_view section, std::string_view key, const Value& fallback = {}) const;
    // Adds the section and key when missing and stores the value's text; NIL when not open in a write mode.
    Value SETVALUE(std::string_view section, std::string_view key, const Value& value);
    // In a write mode rewrites the file from the elements; closes it and empties the elements.
    bool CLOSE();

    // Element n (1-based): its name or comment text, its entry count, entry m's key and value; empty beyond.
    int SECTIONS() const { return static_cast<int>(elements_.size()); }
    std::string SECNAME(int n) const;
    int PARAMS(int n) const;
    std::string PARNAM(int n, int m) const;
    std::string PARVALUE(int n, int m) const;  // the method named "2"

    const std::vector<Element>& elements() const { return elements_; }

    // A method by its name (OPENFILE ... "2", and the slots NAME, HANDLE, WRITE, ERROR); NIL for an unknown one.
    Value send(std::string_view method, Args args);

  private:
    void read();
    std::vector<Element> elements_;
};

// The value as the file keeps it: texts as they are, numbers in 10 places with their decimals (a wider
// number whole), dates in the date format, logicals as "T" / "F".
std::string ini_text(const Value& value);

// A new object with the file opened.
std::shared_ptr<IniFile> INIFILE(std::string_view name, int mode);

void register_ini_class_functions();

}  // namespace vk::bank
