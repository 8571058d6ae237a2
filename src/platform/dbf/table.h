// The DBF file and its memo file (engine-internal).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/dbf/shared_file.h"

namespace vk::dbf {

struct Field {
    std::string name;
    char type = 'C';
    int len = 0;
    int dec = 0;
    int offset = 0;  // within the record, after the deletion byte
};

// A fault in a file: the open fails with this text (corruption).
struct FormatError {
    std::string message;
};

enum class MemoKind { None, Dbt, Fpt };

class Memo {
public:
    // Opens or creates; returns the DOS code. A foreign header throws FormatError.
    int open(const std::filesystem::path& host, MemoKind kind, SharedFile::Mode mode);
    int create(const std::filesystem::path& host, MemoKind kind);
    MemoKind kind() const { return kind_; }
    // The memo at a block; a pointer past the end or a broken memo throws FormatError.
    std::string read(uint32_t block);
    // Writes a memo, in place when it fits the blocks of the old one; returns its block (0 for empty text).
    uint32_t write(uint32_t old_block, std::string_view text);
    void flush() { file_.flush(); }
    SharedFile& file() { return file_; }

private:
    size_t blocks_of(uint32_t block);
    SharedFile file_;
    MemoKind kind_ = MemoKind::None;
    uint32_t block_size_ = 512;
};

class Table {
public:
    // Opens a table and its memo file. Returns the DOS code; FormatError for a broken or foreign file.
    int open(const std::filesystem::path& host, SharedFile::Mode mode);
    // Writes a new empty table (and memo file); DOS code, FormatError for a bad field list.
    static int create(const std::filesystem::path& host, const Structure& fields);

    const std::vector<Field>& fields() const { return fields_; }
    int field_index(std::string_view name) const;  // -1 when none
    size_t record_length() const { return record_length_; }
    bool exclusive() const { return mode_ == SharedFile::Mode::Exclusive; }
    bool read_only() const { return mode_ == SharedFile::Mode::ReadOnly; }
    const std::filesystem::path& path() const { return file_.path(); }
    SharedFile& file() { return file_; }
    Memo* memo() { return memo_.kind() == MemoKind::None ? nullptr : &memo_; }

    // The record count: the cached one, or read again from the header (shared use).
    uint32_t count() const { return count_; }
    uint32_t reread_count();
    bool read_record(uint32_t recno, std::string& buf) const;
    // Reads up to n whole records from recno on; returns how many.
    size_t read_records(uint32_t recno, char* out, uint32_t n) const;
    void write_record(uint32_t recno, const std::string& buf);
    // Appends a record (the caller holds the append lock): count read again (unless the caller has just read
    // it under that lock), record written, header updated. `before`: new contents of the record before the
    // new one, written in the same write.
    uint32_t append_record(const std::string& buf, bool count_fresh = false,
                           const std::string* before = nullptr);
    // Writes the count and date (exclusive use keeps them until then).
    void write_header();
    // Sets the count after pack or zap and truncates the file to it.
    void set_count(uint32_t n);
    std::string blank_record() const { return std::string(record_length_, ' '); }
    void touch();

    // Field values from a record buffer.
    Value get(const std::string& buf, int index);
    void put(std::string& buf, int index, const Value& value);

private:
    void note_write();
    SharedFile file_;
    SharedFile::Mode mode_ = SharedFile::Mode::Shared;
    Memo memo_;
    std::vector<Field> fields_;
    uint32_t header_length_ = 0;
    size_t record_length_ = 0;
    uint32_t count_ = 0;
    int64_t file_records_limit_ = 0;
    bool dated_ = false;
    bool header_dirty_ = false;
};

// The value of a number field's text, as text::val reads it.
double field_number(std::string_view raw);

// The memo file beside a table (same name, extension DBT or FPT, found in any case).
std::filesystem::path memo_path(const std::filesystem::path& table, MemoKind kind);

}  // namespace vk::dbf
