/*
 * Reads and writes dBASE-style tables and their DBT or FPT memo files. Table::open parses the
 * 32-byte header and the 32-byte field descriptors, hashes the field names for lookup, and works
 * out how many records the file really holds. It then opens the memo file beside the table.
 * Records sit at header_length_ + (recno-1)*record_length_; get and put convert between a record
 * buffer and a Value, and memo fields hold block pointers that Memo reads and writes. The count
 * state (count_, file_records_limit_, counted_, header_dirty_, damage_) is shared by open, the
 * reread and recount methods, append_record and set_count. In exclusive mode the header count
 * reaches the file only through write_header.
 */
#include "platform/dbf/internal/table.h"

#include <algorithm>
#include <cstring>

#include "platform/calls/error.h"
#include "platform/dbf/internal/bytes.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"

namespace vk::dbf {

namespace {

// A DBT memo is read this much at a time while its marker is looked for: most memos end in the first read.
constexpr int64_t kReadChunk = 4096;


// Builds the error with the field's name as the operation and defaulting allowed; severity is 2
// unless the caller passes one, as get does with 1 for memo corruption.
void raise_field_error(int gen_code, const Field& f, std::string description, std::string filename = {},
                       int severity = 2) {
    ErrorInfo e;
    e.severity = severity;
    e.subsystem = "DBFNTX";
    e.gen_code = gen_code;
    e.filename = std::move(filename);
    e.operation = f.name;
    e.description = std::move(description);
    e.can_default = true;
    raise_error(std::move(e));
}

}  // namespace

// Up to 15 digits make an integer that a double holds exactly, and one division by an exact power of ten
// rounds it once, as a full decimal conversion does; longer texts take that conversion.
double field_number(std::string_view raw) {
    // Indexed by n.decimals, which never exceeds n.digits, so with at most 15 digits the index
    // stays within 0..15.
    static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const NumberText n = scan_number(raw);
    // Example: "  -12.50" scans as mantissa 1250, 4 digits, 2 decimals, giving 1250/1e2 = 12.5,
    // then negated to -12.5.
    if (n.digits > 15) return text::val(raw);
    // Blank or non-numeric text, such as a field of spaces, reads as 0.
    if (n.digits == 0) return 0;
    const double v = static_cast<double>(n.mantissa) / kPow10[n.decimals];
    return n.negative ? -v : v;
}

// Skips leading spaces and takes one optional sign, then digits with at most one point, and stops
// at the first other character. The mantissa is used only when there are at most 15 digits.
NumberText scan_number(std::string_view raw) {
    NumberText n;
    size_t i = 0;
    while (i < raw.size() && raw[i] == ' ') ++i;
    // A sign counts only directly after the spaces; a second point ends the scan, so "1.2.3" gives
    // mantissa 12 with 1 decimal.
    if (i < raw.size() && (raw[i] == '-' || raw[i] == '+')) n.negative = raw[i++] == '-';
    bool point = false;
    for (; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c >= '0' && c <= '9') {
            n.mantissa = n.mantissa * 10 + static_cast<uint64_t>(c - '0');
            ++n.digits;
            if (point) ++n.decimals;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    return n;
}

// Builds the memo name with the extension in the case of the table's own extension, then looks for
// a directory entry equal to it ignoring case. Example: "KLI.dbf" wants "KLI.fpt", and an existing
// "KLI.FPT" is returned. With no match, or an unreadable directory, the built path is returned.
std::filesystem::path memo_path(const std::filesystem::path& table, MemoKind kind) {
    const std::string ext = kind == MemoKind::Fpt ? "fpt" : "dbt";
    std::filesystem::path wanted = table;
    const std::string old_ext = table.extension().string();
    // The extension includes its dot, so index 1 is its first letter; a table with no extension
    // gets an upper-case memo extension.
    const bool lower_case = !old_ext.empty() && old_ext.size() > 1 && text::is_lower(old_ext[1]);
    wanted.replace_extension(lower_case ? ext : text::upper(ext));
    std::error_code ec;
    const auto dir = table.has_parent_path() ? table.parent_path() : std::filesystem::path(".");
    const std::string want = text::upper(wanted.filename().string());
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        if (text::upper(entry.path().filename().string()) == want) return entry.path();
    }
    return wanted;
}

// ---- memo files

int Memo::open(const std::filesystem::path& host, MemoKind kind, SharedFile::Mode mode) {
    // FPT block size is the big-endian word in header bytes 6-7, with 0 taken as 64; a DBT always
    // uses 512-byte blocks.
    kind_ = kind;
    if (const int rc = file_.open(host, mode)) return rc;
    uint8_t h[8] = {};
    // A memo shorter than the 8 header bytes both kinds read cannot be used.
    if (file_.read_at(0, h, 8) < 8) throw FormatError{"Plik memo bez nagłówka"};
    if (kind == MemoKind::Fpt) {
        block_size_ = (h[6] << 8) | h[7];
        if (block_size_ == 0) block_size_ = 64;
    } else {
        block_size_ = 512;
    }
    return 0;
}

// Writes a 512-byte header holding the next-free block number: big-endian for FPT, with the block
// size in bytes 6-7, and little-endian 1 for DBT. In both kinds the first memo lands just past the
// header.
int Memo::create(const std::filesystem::path& host, MemoKind kind) {
    kind_ = kind;
    if (const int rc = file_.create(host)) return rc;
    uint8_t h[512] = {};
    if (kind == MemoKind::Fpt) {
        block_size_ = 64;
        // 512 / 64 = 8, the first FPT block after the header.
        put_be32(h, 512 / block_size_);
        h[6] = 0;
        h[7] = static_cast<uint8_t>(block_size_);
    } else {
        block_size_ = 512;
        put_le32(h, 1);
    }
    file_.write_at(0, h, sizeof h);
    return 0;
}

// Header bytes 0-3 in the kind's byte order; a short read leaves the zeros and gives 0.
uint32_t Memo::next_free() {
    uint8_t h[4] = {};
    file_.read_at(0, h, 4);
    return kind_ == MemoKind::Fpt ? be32(h) : le32(h);
}

// Writers need not fill the last block, but its beginning must be there.
std::string Memo::damage() {
    // Example: next free 5 with 512-byte blocks needs more than 4*512 = 2048 bytes, so a 2048-byte
    // file is reported. A pointer of 0 or 1 is never reported.
    const uint32_t next = next_free();
    if (next > 1 && file_.size() <= static_cast<int64_t>(next - 1) * block_size_) {
        return "Uszkodzony zbiór memo " + file_.path().filename().string() + ": ma " + std::to_string(file_.size()) +
               " bajtów, mniej niż wymaga jego następny wolny blok " + std::to_string(next);
    }
    return {};
}

// FPT memos carry an 8-byte block header whose bytes 4-7 are the big-endian length, followed by
// the text. DBT memos are read in kReadChunk pieces up to the first 0x1A byte.
std::string Memo::read(uint32_t block, bool* marked) {
    if (marked) *marked = true;
    const int64_t size = file_.size();
    const int64_t at = static_cast<int64_t>(block) * block_size_;
    // Block 0 is the header in both kinds, so a 0 pointer is rejected with the out-of-file ones.
    if (block == 0 || at >= size) {
        throw FormatError{"Wskaźnik pola memo " + std::to_string(block) + " poza końcem pliku memo"};
    }
    if (kind_ == MemoKind::Fpt) {
        uint8_t h[8];
        if (file_.read_at(at, h, 8) < 8) throw FormatError{"Uszkodzone pole memo w bloku " + std::to_string(block)};
        const uint32_t len = be32(h + 4);
        // A stored length that runs past the end of the file is treated as corruption rather than
        // read short.
        if (at + 8 + static_cast<int64_t>(len) > size) {
            throw FormatError{"Uszkodzone pole memo w bloku " + std::to_string(block)};
        }
        std::string out(len, '\0');
        file_.read_at(at + 8, out.data(), len);
        return out;
    }
    // A memo runs to its marker however long it is; without the marker it can reach no further than the blocks
    // handed out (the next-free pointer, when it lies beyond the memo) and the end of the file.
    int64_t end = size;
    const int64_t free_at = static_cast<int64_t>(next_free()) * block_size_;
    // The next-free pointer limits the scan only when it lies past the memo's start; a stale
    // pointer at or before it is ignored.
    if (free_at > at) end = std::min(end, free_at);
    std::string out;
    char chunk[kReadChunk];
    for (int64_t pos = at; pos < end;) {
        const size_t n = file_.read_at(pos, chunk, static_cast<size_t>(std::min(kReadChunk, end - pos)));
        // A read that returns nothing ends the scan even before `end`.
        if (n == 0) break;
        const void* stop = std::memchr(chunk, 0x1A, n);
        if (stop) {
            out.append(chunk, static_cast<const char*>(stop) - chunk);
            return out;
        }
        out.append(chunk, n);
        pos += static_cast<int64_t>(n);
    }
    // The text ran to its limit without a marker, and the caller is told so through `marked`.
    if (marked) *marked = false;
    return out;
}

// Empty text returns pointer 0 and writes nothing. A memo is rewritten in its old place when its
// old blocks are enough; otherwise it goes to new blocks at the end.
uint32_t Memo::write(uint32_t old_block, size_t old_blocks, std::string_view text) {
    if (text.empty()) return 0;
    if (std::string fault = damage(); !fault.empty()) throw FormatError{fault + "; nic do niego nie zapisano"};
    std::string data;
    if (kind_ == MemoKind::Fpt) {
        data.resize(8);
        put_be32(reinterpret_cast<uint8_t*>(data.data()), 1);
        put_be32(reinterpret_cast<uint8_t*>(data.data()) + 4, static_cast<uint32_t>(text.size()));
        data.append(text);
    } else {
        data.assign(text);
        data.append("\x1A\x1A", 2);
    }
    // Example: 1000 bytes of DBT text plus the two markers is 1002 bytes, which needs 2 blocks of
    // 512.
    const size_t needed = (data.size() + block_size_ - 1) / block_size_;
    // old_blocks of 0 means the old memo's extent is unknown, which always forces new blocks.
    if (old_block && old_blocks >= needed) {
        file_.write_at(static_cast<int64_t>(old_block) * block_size_, data.data(), data.size());
        return old_block;
    }
    // A new place at the end: the next-free pointer is shared, so it is read and moved under the free-block lock.
    const bool shared = file_.fd() >= 0;
    // The lock is taken only when the file is open.
    if (shared) file_.memo_free_block_lock();
    // Releases the free-block lock on every exit, including when damage() or a write throws.
    struct Release {
        SharedFile& f;
        bool on;
        ~Release() {
            if (on) f.memo_free_block_unlock();
        }
    } release{file_, shared};
    uint32_t next = next_free();
    // The first block past the 512-byte header: 8 for 64-byte FPT blocks, 1 for DBT.
    const uint32_t first = (512 + block_size_ - 1) / block_size_;
    // The file size in blocks, rounded up: 5*512+100 bytes gives 6.
    const auto size_blocks = static_cast<uint32_t>((file_.size() + block_size_ - 1) / block_size_);
    // Checked again under the lock, since another program may have moved the pointer since the
    // first check.
    if (std::string fault = damage(); !fault.empty()) throw FormatError{fault + "; nic do niego nie zapisano"};
    // The largest of the three is taken, so a new memo never lands on the header or on data past a
    // pointer that lags behind the file's end.
    next = std::max({next, first, size_blocks});
    std::string padded = data;
    // Padding fills whole blocks (zeros for FPT, spaces for DBT), so the next memo starts on a
    // block boundary.
    padded.resize(needed * block_size_, kind_ == MemoKind::Fpt ? '\0' : ' ');
    file_.write_at(static_cast<int64_t>(next) * block_size_, padded.data(), padded.size());
    uint8_t h[4] = {};
    const auto new_next = static_cast<uint32_t>(next + needed);
    kind_ == MemoKind::Fpt ? put_be32(h, new_next) : put_le32(h, new_next);
    // The pointer is written only after the data, so a failed data write leaves it unmoved.
    file_.write_at(0, h, 4);
    return next;
}

// ---- tables

int Table::open(const std::filesystem::path& host, SharedFile::Mode mode, std::filesystem::path* failed) {
    // `failed` names the file that a nonzero return concerns: the table, then the memo file while
    // that is opened, then the table again once that open succeeds.
    mode_ = mode;
    if (failed) *failed = host;
    if (const int rc = file_.open(host, mode)) return rc;
    uint8_t h[32];
    const int64_t size = file_.size();
    if (file_.read_at(0, h, 32) < 32) throw FormatError{"Zbiór nie jest tabelą (za krótki)"};
    const uint8_t version = h[0];
    static const uint8_t known[] = {0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x83, 0x8B, 0xF5, 0xFB};
    if (std::find(std::begin(known), std::end(known), version) == std::end(known)) {
        throw FormatError{"Zbiór nie jest tabelą (nieznany bajt wersji)"};
    }
    // Header and record lengths are little-endian words at bytes 8-9 and 10-11.
    header_length_ = h[8] | (h[9] << 8);
    record_length_ = h[10] | (h[11] << 8);
    const uint32_t stored_count = le32(h + 4);
    // 65 bytes is the 32-byte header plus one descriptor plus the terminator; a record needs its
    // deletion byte and at least one data byte.
    if (header_length_ < 65 || header_length_ > size || record_length_ < 2) {
        throw FormatError{"Uszkodzony nagłówek zbioru"};
    }
    std::string desc(header_length_ - 32, '\0');
    file_.read_at(32, desc.data(), desc.size());
    int offset = 1;
    // Descriptors are 32 bytes each and end at a 0x0D byte or at the end of the header area.
    for (size_t at = 0; at + 32 <= desc.size() && desc[at] != '\x0D'; at += 32) {
        const auto* d = reinterpret_cast<const uint8_t*>(desc.data() + at);
        Field f;
        size_t n = 0;
        while (n < 11 && d[n]) ++n;
        f.name = text::upper(std::string(reinterpret_cast<const char*>(d), n));
        f.type = static_cast<char>(text::upper(d[11]));
        f.len = d[16];
        f.dec = d[17];
        if (f.type == 'C') {
            // Character widths above 255 keep their high byte in the decimals slot: length byte 44
            // with decimals byte 1 gives 300.
            f.len += f.dec * 256;
            f.dec = 0;
        }
        // F fields are handled as N.
        if (f.type == 'F') f.type = 'N';
        if (f.name.empty() || f.len == 0 || std::string_view("CNDLM").find(f.type) == std::string_view::npos) {
            throw FormatError{"Nieobsługiwany typ " + std::string(1, f.type) + " pola " + f.name};
        }
        // Widths: D is 8, L is 1, M is 10 (decimal text) or 4 (binary pointer), and N is at most
        // 20 with fewer decimals than width.
        if ((f.type == 'D' && f.len != 8) || (f.type == 'L' && f.len != 1) ||
            (f.type == 'M' && f.len != 10 && f.len != 4) || (f.type == 'N' && (f.len > 20 || f.dec >= f.len))) {
            throw FormatError{"Błędna szerokość pola " + f.name};
        }
        // Offsets start at 1, past the deletion byte.
        f.offset = offset;
        offset += f.len;
        fields_.push_back(std::move(f));
    }
    // The fields must fit in the record; a record longer than their sum is accepted.
    if (fields_.empty() || static_cast<size_t>(offset) > record_length_) {
        throw FormatError{"Uszkodzony nagłówek zbioru (lista pól)"};
    }
    index_names();
    // The count and the file are compared where no append is half done: in shared use under the count check,
    // and when another program holds that (an append under way, a file lock) the header is taken as it stands.
    const bool shared = mode != SharedFile::Mode::Exclusive;
    // Exclusive opens need no lock. In shared use the count is read again under the lock, because
    // it may have changed since the header was read.
    if (!shared || file_.lock_count_check()) {
        uint8_t c[4];
        const uint32_t header_count = file_.read_at(4, c, 4) == 4 ? le32(c) : stored_count;
        const Layout l = layout(header_count);
        if (shared) file_.unlock_count_check();
        // damage_ keeps the header's count beside what the file holds, which later reports and
        // leave_uncounted use.
        damage_ = TableDamage{header_count, l.present(), l.cut_bytes};
        counted_ = true;
        count_ = l.present();
        file_records_limit_ = l.present();
    } else {
        // Without the lock, the count is capped by the whole records the scan found.
        const Layout l = layout(stored_count);
        counted_ = false;
        file_records_limit_ = l.whole;
        count_ = std::min(stored_count, l.whole);
    }

    const bool has_memo = std::any_of(fields_.begin(), fields_.end(), [](const Field& f) { return f.type == 'M'; });
    if (has_memo) {
        // Version bytes 0xF5, 0x30 and 0x31 expect an FPT memo; the others expect a DBT.
        MemoKind kind = (version == 0xF5 || version == 0x30 || version == 0x31) ? MemoKind::Fpt : MemoKind::Dbt;
        auto path = memo_path(host, kind);
        std::error_code ec;
        // For versions other than 0x83 and 0xF5, a missing memo of the expected kind is replaced
        // by one of the other kind when that file exists.
        if (version != 0x83 && version != 0xF5 && !std::filesystem::exists(path, ec)) {
            const auto other = memo_path(host, kind == MemoKind::Dbt ? MemoKind::Fpt : MemoKind::Dbt);
            if (std::filesystem::exists(other, ec)) {
                kind = kind == MemoKind::Dbt ? MemoKind::Fpt : MemoKind::Dbt;
                path = other;
            }
        }
        if (failed) *failed = path;
        // If the memo cannot be opened, the table file is closed again and its error code is
        // returned.
        if (const int rc = memo_.open(path, kind, mode)) {
            file_.close();
            return rc;
        }
        if (failed) *failed = host;
    }
    return 0;
}

// Validates the definitions, then writes the header, the descriptors, the 0x0D terminator and the
// 0x1A end marker of the empty record area in one write. A table with a memo field gets version
// 0x83 and an empty DBT memo file.
int Table::create(const std::filesystem::path& host, const Structure& defs) {
    if (defs.empty() || defs.size() > 2046) throw FormatError{"a table needs 1 to 2046 fields"};
    std::string desc;
    size_t record_length = 1;
    bool has_memo = false;
    for (const auto& d : defs) {
        const std::string name = text::upper(text::alltrim(d.name));
        const char type = static_cast<char>(text::upper(static_cast<uint8_t>(d.type)));
        int len = d.len, dec = d.dec;
        switch (type) {
            case 'C': dec = 0; break;
            case 'N': break;
            // D, L and M widths are fixed whatever width was asked for.
            case 'D': len = 8, dec = 0; break;
            case 'L': len = 1, dec = 0; break;
            case 'M': len = 10, dec = 0, has_memo = true; break;
            default: throw FormatError{"field " + name + ": unknown type " + std::string(1, d.type)};
        }
        if (name.empty() || name.size() > 10) throw FormatError{"bad field name \"" + name + "\""};
        if ((type == 'C' && (len < 1 || len > 65535)) ||
            (type == 'N' && (len < 1 || len > 20 || dec < 0 || (dec > 0 && dec > len - 2)))) {
            throw FormatError{"field " + name + ": bad width"};
        }
        uint8_t fd[32] = {};
        std::memcpy(fd, name.data(), name.size());
        fd[11] = static_cast<uint8_t>(type);
        fd[16] = static_cast<uint8_t>(len & 0xFF);
        // Character widths above 255 store their high byte where decimals go, matching how open
        // reads them.
        fd[17] = static_cast<uint8_t>(type == 'C' ? len >> 8 : dec);
        desc.append(reinterpret_cast<const char*>(fd), 32);
        record_length += len;
    }
    if (record_length > 65535) throw FormatError{"record too long"};
    // Example: 3 fields give 32 + 96 + 1 = 129 header bytes.
    const size_t header_length = 32 + desc.size() + 1;
    uint8_t h[32] = {};
    h[0] = has_memo ? 0x83 : 0x03;
    const Ymd t = Date::today().ymd();
    // Bytes 1-3 hold years since 1900, then month and day.
    h[1] = static_cast<uint8_t>(t.year - 1900);
    h[2] = static_cast<uint8_t>(t.month);
    h[3] = static_cast<uint8_t>(t.day);
    h[8] = static_cast<uint8_t>(header_length & 0xFF);
    h[9] = static_cast<uint8_t>(header_length >> 8);
    h[10] = static_cast<uint8_t>(record_length & 0xFF);
    h[11] = static_cast<uint8_t>(record_length >> 8);
    std::string out(reinterpret_cast<const char*>(h), 32);
    out += desc;
    out += '\x0D';
    out += '\x1A';
    SharedFile f;
    if (const int rc = f.create(host)) return rc;
    f.write_at(0, out.data(), out.size());
    if (has_memo) {
        Memo m;
        // The memo is always created as DBT, named to match the table's extension case.
        if (const int rc = m.create(memo_path(host, MemoKind::Dbt), MemoKind::Dbt)) return rc;
    }
    return 0;
}

namespace {
// ASCII letters are folded here; bytes from 0x80 upward go through text::upper.
uint8_t upper_byte(uint8_t c) {
    if (c < 0x80) return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c;
    return text::upper(c);
}

// The same for a name in any case as for it in upper case.
size_t name_hash(std::string_view name) {
    // 32-bit FNV-1a offset basis and prime, applied to upper-cased bytes.
    size_t h = 2166136261u;
    for (const char c : name) h = (h ^ upper_byte(static_cast<uint8_t>(c))) * 16777619u;
    return h;
}
}  // namespace

// The stored name is already upper case (open upper-cases it), so only the asked-for name is
// folded.
bool same_name(std::string_view stored, std::string_view name) {
    if (stored.size() != name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (static_cast<uint8_t>(stored[i]) != upper_byte(static_cast<uint8_t>(name[i]))) return false;
    return true;
}

// Fields are looked up by name for every read and write: through a small open hash of their names, in field
// order along each chain, so the first of two fields with one name is found.
void Table::index_names() {
    // The slot count is a power of two, at least 8 and at least twice the field count, so the mask
    // works and at most half the slots fill. Example: 5 fields need 10, which gives 16.
    size_t slots = 8;
    while (slots < 2 * fields_.size()) slots *= 2;
    name_slots_.assign(slots, -1);
    for (size_t f = 0; f < fields_.size(); ++f) {
        size_t i = name_hash(fields_[f].name) & (slots - 1);
        while (name_slots_[i] >= 0) i = (i + 1) & (slots - 1);
        name_slots_[i] = static_cast<int>(f);
    }
}

// Trims the name and probes from its hash until the name matches or an empty slot is found (-1).
// At least half the slots are empty, so the probe always ends.
int Table::field_index(std::string_view name) const {
    const std::string_view want = text::alltrim(name);
    // Before index_names has run there are no slots, and every lookup fails.
    if (name_slots_.empty()) return -1;
    const size_t mask = name_slots_.size() - 1;
    for (size_t i = name_hash(want) & mask;; i = (i + 1) & mask) {
        const int f = name_slots_[i];
        if (f < 0) return -1;
        if (same_name(fields_[static_cast<size_t>(f)].name, want)) return f;
    }
}

// Records beyond the `known` ones count while each begins with a deletion byte: the end marker, or anything else
// after it, ends them.
Table::Layout Table::layout(uint32_t known) const {
    // Starts from the smaller of `known` and the whole records in the file, and extends past them
    // while a record's first byte is ' ' or '*'. Example: header 98, record length 20, file size
    // 163 gives a body of 65, 3 whole records and 5 bytes left over. If record 4's first byte at
    // offset 158 is ' ', cut_bytes is 5.
    Layout l;
    const int64_t body = file_.size() - header_length_;
    if (body <= 0) return l;
    const auto len = static_cast<int64_t>(record_length_);
    const auto whole = static_cast<uint32_t>(body / len);
    auto starts_record = [&](uint32_t index) {  // 0-based
        char first = 0;
        file_.read_at(header_length_ + static_cast<int64_t>(index) * len, &first, 1);
        return first == ' ' || first == '*';
    };
    l.whole = std::min(known, whole);
    while (l.whole < whole && starts_record(l.whole)) ++l.whole;
    // A whole record that fails the test ends the scan, and the tail is not looked at.
    if (l.whole < whole) return l;
    const auto rest = static_cast<uint32_t>(body - static_cast<int64_t>(whole) * len);
    if (rest > 1 && starts_record(whole)) l.cut_bytes = rest;  // a lone byte is the end marker
    return l;
}

// An exclusive open trusts its own count. In shared use the header count is read; the limit grows
// by a scan only when the header claims more than it, and count_ never shrinks here.
uint32_t Table::reread_count() {
    if (exclusive()) return count_;
    uint8_t c[4];
    if (file_.read_at(4, c, 4) == 4) {
        const uint32_t stored = le32(c);
        if (stored > file_records_limit_) file_records_limit_ = layout(stored).present();
        count_ = std::max(count_, static_cast<uint32_t>(std::min<int64_t>(stored, file_records_limit_)));
    }
    return count_;
}

// Unlike reread_count, this sets both the count and the limit to what the file now holds, so they
// can shrink.
void Table::reread_after_playback() {
    if (exclusive()) return;
    uint8_t c[4];
    if (file_.read_at(4, c, 4) != 4) return;
    const Layout l = layout(le32(c));
    count_ = l.present();
    file_records_limit_ = l.present();
}

// When open counted more records than the header claimed, this drops back to the header's count;
// otherwise it does nothing.
void Table::leave_uncounted() {
    if (!counted_ || damage_.header_count >= count_) return;
    count_ = damage_.header_count;
    file_records_limit_ = count_;
}

uint32_t Table::recount() {
    // Records the file holds beyond the header's count are kept: a new one goes after them.
    count_ = std::max(reread_count(), layout(count_).present());
    return count_;
}

// The buffer is sized to a record even on failure. Record 0, a record past the count, or a read of
// nothing gives false.
bool Table::read_record(uint32_t recno, std::string& buf) const {
    buf.resize(record_length_);
    if (recno == 0 || recno > count_) return false;
    const int64_t at = header_length_ + static_cast<int64_t>(recno - 1) * record_length_;
    const size_t n = file_.read_at(at, buf.data(), record_length_);
    if (n == 0) return false;
    std::fill(buf.begin() + static_cast<ptrdiff_t>(n), buf.end(), ' ');  // a record cut short
    return true;
}

// Returns the number of records filled, clamped to the count. Example: 3 records of 20 bytes with
// only 50 bytes read gives 2 whole records; the third is padded with 10 blanks, and 3 is returned.
size_t Table::read_records(uint32_t recno, char* out, uint32_t n) const {
    if (recno == 0 || recno > count_) return 0;
    n = std::min(n, count_ - recno + 1);
    const int64_t at = header_length_ + static_cast<int64_t>(recno - 1) * record_length_;
    const size_t bytes = file_.read_at(at, out, static_cast<size_t>(n) * record_length_);
    size_t whole = bytes / record_length_;
    if (whole < n && bytes % record_length_) {  // a record cut short
        std::memset(out + bytes, ' ', (whole + 1) * record_length_ - bytes);
        ++whole;
    }
    return whole;
}

void Table::note_write() {
    // The update date is written once per Table, at the first write.
    if (!dated_) touch();
}

void Table::touch() {
    dated_ = true;
    const Ymd t = Date::today().ymd();
    const uint8_t d[3] = {static_cast<uint8_t>(t.year - 1900), static_cast<uint8_t>(t.month),
                          static_cast<uint8_t>(t.day)};
    // Bytes 1-3 take the date in the layout create uses.
    file_.write_at(1, d, 3);
}

// recno is 1-based and must be at least 1.
void Table::write_record(uint32_t recno, const std::string& buf) {
    note_write();
    file_.write_at(header_length_ + static_cast<int64_t>(recno - 1) * record_length_, buf.data(), record_length_);
}

// Appends after the freshly counted or current count and writes the record and the 0x1A end marker
// in one write. With `before`, the previous record is rewritten in the same write. Returns the new
// record number.
uint32_t Table::append_record(const std::string& buf, bool count_fresh, const std::string* before) {
    note_write();
    const uint32_t n = (count_fresh ? count_ : recount()) + 1;
    const int64_t end_of_last = header_length_ + static_cast<int64_t>(n - 1) * record_length_;
    std::string out;
    out.reserve(2 * record_length_ + 1);
    if (before) out = *before;
    out += buf;
    out += '\x1A';
    // With `before`, the write starts one record earlier, so before + buf + marker covers both
    // records.
    const uint32_t first = before ? n - 1 : n;
    try {
        const Layout l = layout(n - 1);
        // Example: record length 20 with 5 bytes of the last record present writes 15 blanks
        // ending at end_of_last.
        if (l.cut_bytes && l.present() == n - 1 && !before) {  // the record cut short is completed with blanks
            const std::string blanks(record_length_ - l.cut_bytes, ' ');
            file_.write_at(end_of_last - static_cast<int64_t>(blanks.size()), blanks.data(), blanks.size());
        }
        file_.write_at(header_length_ + static_cast<int64_t>(first - 1) * record_length_, out.data(), out.size());
    } catch (const WriteFailure&) {
        // Nothing of a record that could not be written stays behind to be taken for one later, and the last
        // record keeps its end mark, which the new one may have been written over.
        try {
            // Cuts the file back to just past the last counted record, then restores its marker;
            // failures here are swallowed, so the first error is the one rethrown.
            if (file_.size() > end_of_last + 1) file_.truncate(end_of_last + 1);
            file_.write_at(end_of_last, "\x1A", 1);
        } catch (const WriteFailure&) {
        }
        throw;
    }
    count_ = n;
    file_records_limit_ = std::max<int64_t>(file_records_limit_, n);
    // An exclusive table defers the count to write_header; a shared one writes it at once so other
    // programs see the new record.
    if (exclusive()) {
        header_dirty_ = true;
    } else {
        uint8_t c[4];
        put_le32(c, n);
        file_.write_at(4, c, 4);
    }
    return n;
}

void Table::write_header() {
    // Writes only when an append or set_count has changed the count.
    if (!header_dirty_) return;
    uint8_t c[4];
    put_le32(c, count_);
    file_.write_at(4, c, 4);
    header_dirty_ = false;
}

// Takes over a file whose record count the caller knows; damage is cleared, and the date counts as
// already written.
void Table::replace_file(SharedFile file, uint32_t count) {
    file_ = std::move(file);
    count_ = count;
    file_records_limit_ = count;
    damage_ = TableDamage{count, count, 0};
    counted_ = true;
    header_dirty_ = false;
    dated_ = true;
}

// Cuts the file to n records followed by the end marker; n = 0 leaves header_length_ + 1 bytes.
void Table::set_count(uint32_t n) {
    count_ = n;
    file_records_limit_ = n;
    header_dirty_ = true;
    write_header();
    const int64_t end = header_length_ + static_cast<int64_t>(n) * record_length_;
    file_.truncate(end + 1);
    file_.write_at(end, "\x1A", 1);
    note_write();
}

// N fields go through field_number with the field's width and decimals; L is true only for T, t, Y
// or y.
Value Table::get(const std::string& buf, int index) {
    const Field& f = fields_[index];
    const std::string_view raw(buf.data() + f.offset, f.len);
    switch (f.type) {
        case 'C': return Value(raw);
        case 'N': return Value::number(field_number(raw), f.dec, f.len);
        case 'D': return Value(Date::from_dtos(std::string(raw)));
        case 'L': {
            const char c = raw[0];
            return Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
        }
        case 'M': {
            bool bad = false;
            const uint32_t block = memo_pointer(f, raw.data(), &bad);
            // A pointer that cannot be parsed is reported at severity 1 and reads as empty text.
            if (bad) {
                raise_field_error(gen::kCorruption, f, "Błędny wskaźnik pola memo", memo_name_, 1);
                return Value("");
            }
            // A blank pointer or a table without an open memo file gives empty text.
            if (block == 0 || !memo()) return Value("");
            try {
                return Value(read_memo(block, nullptr, nullptr));
            } catch (const FormatError& e) {
                raise_field_error(gen::kCorruption, f, e.message, memo_name_, 1);
                return Value("");
            }
        }
    }
    return Value();
}

// Writes a Value into the record buffer; a value of the wrong type raises a data type error and
// leaves the field unchanged. Character text is cut or blank-padded to the width.
void Table::put(std::string& buf, int index, const Value& value) {
    const Field& f = fields_[index];
    char* raw = buf.data() + f.offset;
    switch (f.type) {
        case 'C':
            if (!value.is_text()) return raise_field_error(gen::kDataType, f, "data type error");
            {
                const std::string& t = value.text();
                const size_t n = std::min<size_t>(t.size(), f.len);
                std::memcpy(raw, t.data(), n);
                std::memset(raw + n, ' ', f.len - n);
            }
            return;
        case 'N': {
            if (!value.is_number()) return raise_field_error(gen::kDataType, f, "data type error");
            const std::string t = text::str(value.num(), f.len, f.dec);
            std::memcpy(raw, t.data(), f.len);
            return;
        }
        case 'D': {
            if (!value.is_date()) return raise_field_error(gen::kDataType, f, "data type error");
            std::memcpy(raw, value.date().dtos().data(), 8);
            return;
        }
        case 'L':
            if (!value.is_logical()) return raise_field_error(gen::kDataType, f, "data type error");
            raw[0] = value.logical() ? 'T' : 'F';
            return;
        case 'M': {
            if (!value.is_text()) return raise_field_error(gen::kDataType, f, "data type error");
            if (!memo()) return raise_field_error(gen::kCorruption, f, "the memo file is not open");
            bool bad = false;
            // An unreadable old pointer counts as none, so the memo goes to new blocks.
            uint32_t old = memo_pointer(f, raw, &bad);
            size_t old_blocks = 0;
            if (bad) old = 0;
            if (old) {
                try {
                    // Reading the old memo gives the number of blocks it takes, which tells write
                    // whether the new text fits in its place.
                    read_memo(old, nullptr, &old_blocks);
                } catch (const FormatError&) {
                    old_blocks = 0;  // a broken memo is not written over: the new one goes to new blocks
                }
            }
            const uint32_t block = memo_.write(old, old_blocks, value.text());
            // A 4-byte field holds a little-endian block number; a 10-byte field holds it as
            // right-aligned text, or blanks for 0.
            if (f.len == 4) {
                put_le32(reinterpret_cast<uint8_t*>(raw), block);
            } else {
                const std::string t = block ? text::str(block, 10, 0) : std::string(10, ' ');
                std::memcpy(raw, t.data(), 10);
            }
            return;
        }
    }
}

// ---- memo fields

uint32_t Table::memo_pointer(const Field& f, const char* raw, bool* bad) const {
    *bad = false;
    // Binary pointers are 4 bytes little-endian and are never reported as bad.
    if (f.len == 4) return le32(reinterpret_cast<const uint8_t*>(raw));
    uint32_t block = 0;
    // Surrounding blanks are trimmed, so an all-blank field gives 0.
    for (char c : text::alltrim(std::string_view(raw, f.len))) {
        // Any non-digit is bad, and so is any value at which one more digit could pass UINT32_MAX.
        if (!text::is_digit(c) || block > (UINT32_MAX - 9) / 10) {
            *bad = true;
            return 0;
        }
        block = block * 10 + static_cast<uint32_t>(c - '0');
    }
    return block;
}

// A DBT memo ends at its marker, but never beyond the next memo of the table: one whose marker is missing (or that
// runs into the next memo) stops where that memo begins. `blocks`: the whole blocks the memo is known to take, 0
// when its end is not certain.
std::string Table::read_memo(uint32_t block, bool* marked, size_t* blocks) {
    // FPT blocks follow from the length plus the 8-byte header. A DBT memo with no marker, or
    // longer than one block less its two markers, is clipped at the next memo pointer of any
    // record. Example: block 10, next pointer 12, 512-byte blocks give room 1024; 1100 unmarked
    // bytes are cut to 1024, with the end left uncertain.
    bool ends = true;
    std::string text = memo_.read(block, &ends);
    const uint32_t bs = memo_.block_size();
    if (memo_.kind() == MemoKind::Fpt) {
        if (blocks) *blocks = (text.size() + 8 + bs - 1) / bs;
        return text;
    }
    if (!ends || text.size() + 2 > bs) {
        const uint32_t next = next_memo_block(block);
        // With no later memo the room is unlimited.
        const uint64_t room = next > block ? static_cast<uint64_t>(next - block) * bs : UINT64_MAX;
        if (text.size() + (ends ? 2 : 0) > room) {
            text.resize(std::min<uint64_t>(text.size(), room));
            ends = false;
        }
    }
    if (marked) *marked = ends;
    // Counts the two marker bytes: 600 bytes of text give 602, which is 2 blocks.
    if (blocks) *blocks = ends ? (text.size() + 2 + bs - 1) / bs : 0;
    return text;
}

// The first memo pointer of any record beyond `block` (0: none). The list is taken again when the record count
// has changed since it was taken.
uint32_t Table::next_memo_block(uint32_t block) {
    // The sorted list is rebuilt only when the count differs from the one it was built at. Records
    // are read in batches of about 256 KiB.
    if (memo_blocks_count_ != count_) {
        memo_blocks_.clear();
        // Example: 100-byte records give 2621 records per read.
        const uint32_t per_read = static_cast<uint32_t>(std::max<size_t>(1, (256u << 10) / record_length_));
        std::string block(static_cast<size_t>(per_read) * record_length_, ' ');
        for (uint32_t r = 1; r <= count_;) {
            const size_t got = read_records(r, block.data(), per_read);
            if (got == 0) break;
            for (size_t i = 0; i < got; ++i) {
                const char* rec = block.data() + i * record_length_;
                for (const Field& f : fields_) {
                    if (f.type != 'M') continue;
                    bool bad = false;
                    const uint32_t b = memo_pointer(f, rec + f.offset, &bad);
                    if (!bad && b) memo_blocks_.push_back(b);
                }
            }
            r += static_cast<uint32_t>(got);
        }
        std::sort(memo_blocks_.begin(), memo_blocks_.end());
        memo_blocks_count_ = count_;
    }
    // upper_bound finds the first pointer strictly greater than `block`, so the memo's own pointer
    // is skipped.
    const auto it = std::upper_bound(memo_blocks_.begin(), memo_blocks_.end(), block);
    return it == memo_blocks_.end() ? 0 : *it;
}

// Returns an empty string for a blank pointer, a missing memo file or a sound memo. Otherwise it
// describes the bad pointer, the missing marker or the read error.
std::string Table::memo_fault(const std::string& buf, int index) {
    const Field& f = fields_[index];
    bool bad = false;
    const uint32_t block = memo_pointer(f, buf.data() + f.offset, &bad);
    if (bad) return "bad memo pointer";
    if (block == 0 || !memo()) return {};
    try {
        bool marked = true;
        read_memo(block, &marked, nullptr);
        if (!marked) return "memo at block " + std::to_string(block) + " has no end marker";
    } catch (const FormatError& e) {
        return e.message;
    }
    return {};
}

}  // namespace vk::dbf
