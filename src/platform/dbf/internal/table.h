// The DBF file and its memo file (engine-internal).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/dbf/internal/shared_file.h"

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
    // The memo at a block, whatever its length; a pointer past the end or a broken memo throws FormatError. A DBT
    // memo without its end marker runs to the next-free block or the end of the file, whichever comes first, and
    // clears `marked`; the caller may cut it shorter.
    std::string read(uint32_t block, bool* marked = nullptr);
    // Writes a memo, in place when it fits the `old_blocks` whole blocks the old one takes; returns its block (0
    // for empty text). A damaged memo file is not written to (FormatError).
    uint32_t write(uint32_t old_block, size_t old_blocks, std::string_view text);
    // What is wrong with the file as a whole (shorter than its next-free block); empty when nothing.
    std::string damage();
    uint32_t block_size() const { return block_size_; }
    void flush() { file_.flush(); }
    SharedFile& file() { return file_; }

private:
    uint32_t next_free();
    SharedFile file_;
    MemoKind kind_ = MemoKind::None;
    uint32_t block_size_ = 512;
};

class Table {
public:
    // Opens a table and its memo file. Returns the DOS code; FormatError for a broken or foreign file. `failed`
    // receives the file that could not be opened (the memo file, or the table itself).
    int open(const std::filesystem::path& host, SharedFile::Mode mode, std::filesystem::path* failed = nullptr);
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

    // The record count: the cached one, or read again from the header (shared use). Records actually present
    // count even when the header gives fewer, and in shared use the count never goes down (only exclusive use
    // can remove records).
    uint32_t count() const { return count_; }
    uint32_t reread_count();
    // The count for an append (under the append lock): the header's, or the records the file holds when more.
    uint32_t recount();
    // Shared use: the count taken again from the header, also when it fell (the file was played back beneath).
    void reread_after_playback();
    // Takes the header's count found at the open when the file holds more records (they stay in the file, and
    // an append goes after them).
    void leave_uncounted();
    // The mismatch between the header and the file found when the table was opened.
    const TableDamage& damage() const { return damage_; }
    // Whether the header and the file were compared at the open: not when another station held the append lock
    // (an append under way), which leaves damage() empty and the file's end unknown.
    bool counted() const { return counted_; }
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
    // Puts a new file in place of the table's own (exclusive use), its count given: the file was built by the
    // caller and is complete.
    void replace_file(SharedFile file, uint32_t count);
    uint32_t header_length() const { return header_length_; }
    std::string blank_record() const { return std::string(record_length_, ' '); }
    void touch();

    // The memo file as the program names it, for the errors of damaged memos.
    void set_memo_name(std::string name) { memo_name_ = std::move(name); }
    // Field values from a record buffer. A damaged memo (its pointer garbled or past the end of the memo file)
    // raises a corruption warning (severity 1) naming the memo file; defaulted, the memo reads as empty.
    Value get(const std::string& buf, int index);
    void put(std::string& buf, int index, const Value& value);
    // What is wrong with a memo field of a record (a pointer past the end, a memo without its end marker);
    // empty when nothing.
    std::string memo_fault(const std::string& buf, int index);

private:
    struct Layout {
        uint32_t whole = 0;      // whole records after the header
        uint32_t cut_bytes = 0;  // bytes of a record cut short after them (0: none)
        uint32_t present() const { return whole + (cut_bytes ? 1 : 0); }
    };
    Layout layout(uint32_t known) const;
    uint32_t memo_pointer(const Field& f, const char* raw, bool* bad) const;
    std::string read_memo(uint32_t block, bool* marked, size_t* blocks);
    uint32_t next_memo_block(uint32_t block);
    void note_write();
    void index_names();
    SharedFile file_;
    SharedFile::Mode mode_ = SharedFile::Mode::Shared;
    Memo memo_;
    std::vector<Field> fields_;
    std::vector<int> name_slots_;  // field numbers by hash of the name (-1: empty)
    uint32_t header_length_ = 0;
    size_t record_length_ = 0;
    uint32_t count_ = 0;
    int64_t file_records_limit_ = 0;
    TableDamage damage_;
    bool counted_ = true;
    std::vector<uint32_t> memo_blocks_;  // every memo pointer of the table, sorted (for memos without a marker)
    uint32_t memo_blocks_count_ = UINT32_MAX;
    bool dated_ = false;
    bool header_dirty_ = false;
    std::string memo_name_;
};

// Whether a name (a field's, an alias) stored in upper case is `name` in any case; no copy is made, as names
// are looked up for every field read and write.
bool same_name(std::string_view stored, std::string_view name);

// A number field's text as it stands: its digits read as one integer (which wraps past 19 digits: see `digits`),
// how many digits there are and how many of them follow the point, and the sign. Leading blanks are passed over;
// reading stops at the first character that belongs to no number.
struct NumberText {
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool negative = false;
};
NumberText scan_number(std::string_view raw);
// The value of a number field's text, as text::val reads it.
double field_number(std::string_view raw);

// The memo file beside a table (same name, extension DBT or FPT, found in any case).
std::filesystem::path memo_path(const std::filesystem::path& table, MemoKind kind);

}  // namespace vk::dbf
