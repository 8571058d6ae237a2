/*
 * Splits data into checksummed blocks stored across numbered part files, builds and stores the
 * archive's catalogue as a nested array, and replaces a data group's files through a journaled
 * swap. archive_block frames each chunk with payload length, archive id, method, chunk length and
 * checksum, run-length packing it when that is shorter; write_block moves a block that does not
 * fit to the next part, and READFROM skips the cut copy the same way. A restore stages new files
 * through GroupSwap, whose list file names each one before it exists; finish_group_swap completes
 * a list that reached its end line and rolls back any other.
 */
#include "tables/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/os/file_handles.h"
#include "platform/os/file_io.h"
#include "platform/os/io_faults.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "startup/alert_by_name.h"
#include "startup/tagged_text.h"
#include "startup/users.h"
#include "tables/catalogue.h"
#include "tables/opener.h"

namespace fs = std::filesystem;

namespace vk::tables {

namespace {

// Two of these bytes lead every packed payload; archive_unpack treats a payload without them as
// stored bytes.
constexpr uint8_t kPackMark = 0x9E;

// Appends v lowest byte first, the order get32 reads back: 0x01020304 is stored as 04 03 02 01.
void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t get32(const char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
}

bool starts_packed(std::string_view s) {
    return s.size() >= 2 && static_cast<uint8_t>(s[0]) == kPackMark && static_cast<uint8_t>(s[1]) == kPackMark;
}

}  // namespace

// ---- blocks

uint32_t archive_checksum(std::string_view chunk) {
    // Each byte adds itself plus 256 times the byte after it (0 after the last); the low 24 bits
    // of the sum sit under the length mod 256. For 0x41 0x42: 65 + 16896 = 16961, then 66, sum
    // 17027, result (2 << 24) | 17027.
    uint32_t sum = 0;
    const size_t n = chunk.size();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t next = i + 1 < n ? static_cast<uint8_t>(chunk[i + 1]) : 0;
        sum += static_cast<uint8_t>(chunk[i]) + 256 * next;
    }
    return (static_cast<uint32_t>(n % 256) << 24) | (sum & 0xFFFFFF);
}

// Each run of up to 255 equal bytes becomes the triple 0, count, byte after the two marks, so
// "AAAB" gives 2 + 3 + 3 = 8 bytes; a chunk with few long runs grows, and archive_block then keeps
// it raw.
std::string archive_pack(std::string_view chunk) {
    std::string out(2, static_cast<char>(kPackMark));
    size_t i = 0;
    while (i < chunk.size()) {
        size_t run = 1;
        while (i + run < chunk.size() && run < 255 && chunk[i + run] == chunk[i]) ++run;
        out += '\0';
        out += static_cast<char>(run);
        out += chunk[i];
        i += run;
    }
    return out;
}

// A triple not opening with 0 makes the whole payload come back unchanged; one or two trailing
// bytes short of a triple are dropped.
std::string archive_unpack(std::string_view payload) {
    if (!starts_packed(payload)) return std::string(payload);
    std::string out;
    for (size_t i = 2; i + 3 <= payload.size(); i += 3) {
        if (payload[i] != '\0') return std::string(payload);
        out.append(static_cast<uint8_t>(payload[i + 1]), payload[i + 2]);
    }
    return out;
}

// Header fields, four little-endian bytes each but the one method byte: payload length, archive
// id, method, unpacked chunk length and the unpacked chunk's checksum, which READFROM reads at
// offsets 0, 4, 8, 9 and 13.
std::string archive_block(std::string_view chunk, uint32_t id, int method) {
    std::string payload(chunk);
    bool packed = false;
    // Method 2 stays in the header even when packing did not pay off: the reader passes raw bytes
    // through archive_unpack unchanged unless they open with two marks.
    if (method == 2) {
        std::string p = archive_pack(chunk);
        if (p.size() < chunk.size()) {
            payload = std::move(p);
            packed = true;
        }
    }
    // Raw bytes that look packed would be unpacked on reading: such a chunk says it is stored.
    if (!packed && starts_packed(chunk)) method = 0;
    std::string block;
    block.reserve(kBlockHeader + payload.size());
    put32(block, static_cast<uint32_t>(payload.size()));
    put32(block, id);
    block += static_cast<char>(method);
    put32(block, static_cast<uint32_t>(chunk.size()));
    put32(block, archive_checksum(chunk));
    block += payload;
    return block;
}

// ---- control record

Value ArchiveControl::to_value() const {
    // Nine elements in the order handle, part, position, name, interrupted, one-letter drive,
    // description, overwrite_confirmed, method, read back 1-based in the same order; part_size and
    // full_error do not travel.
    return Value::make_array({Value(handle), Value(part), Value(static_cast<double>(position)), Value(name),
                              Value(interrupted), Value(std::string(1, drive)), Value(description),
                              Value(overwrite_confirmed), Value(method)});
}

// Fewer than nine elements give a default control; a missing handle reads as -1, no part open, and
// an empty drive text as A.
ArchiveControl ArchiveControl::from_value(const Value& v) {
    ArchiveControl c;
    if (!v.is_array() || v.size() < 9) return c;
    c.handle = static_cast<int>(v.at(1).num_or(-1));
    c.part = static_cast<int>(v.at(2).num_or(0));
    c.position = static_cast<int64_t>(v.at(3).num_or(0));
    c.name = v.at(4).text_or(c.name);
    c.interrupted = v.at(5).logical_or(false);
    const std::string drive = v.at(6).text_or("A");
    c.drive = drive.empty() ? 'A' : drive[0];
    c.description = v.at(7).text_or(c.description);
    c.overwrite_confirmed = v.at(8).logical_or(false);
    c.method = static_cast<int>(v.at(9).num_or(0));
    return c;
}

// The name is trimmed and cut to eight characters; an empty name or description, or a drive
// starting with a space, keeps the default, and the drive letter is upper-cased.
ArchiveControl ARCCONTROL(std::string_view name, std::string_view description, std::string_view drive) {
    ArchiveControl c;
    const std::string n(text::alltrim(name));
    if (!n.empty()) c.name = n.substr(0, 8);
    if (!description.empty()) c.description = std::string(description);
    if (!drive.empty() && drive[0] != ' ') c.drive = static_cast<char>(text::upper(static_cast<uint8_t>(drive[0])));
    return c;
}

// Drive A, name " BACKUP ", part 3 give "A:\BACKUP.003"; a part above 999 takes more digits.
std::string archive_part_name(char drive, std::string_view name, int part) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", part);
    return std::string(1, drive) + ":\\" + std::string(text::alltrim(name)) + "." + number;
}

std::string ARCHIVENAME(char drive, const ArchiveControl& control) {
    return archive_part_name(drive, control.name, control.part);
}

// The handle becomes -1 even when closing fails, so the next write or read opens a part again
// instead of reusing it.
bool close_part(ArchiveControl& control) {
    if (control.handle < 0) return true;
    const bool ok = os::file_close(control.handle);
    control.handle = -1;
    return ok;
}

// ---- writing

bool create_part_plain(ArchiveControl& control) {
    control.handle = os::file_create(ARCHIVENAME(control.drive, control));
    return control.handle >= 0;
}

// A handle below 0 makes the loop advance part, reset position and call create, so each new part
// gets the next number before it exists.
WriteOutcome write_block(std::string_view chunk, ArchiveControl& control, uint32_t id, const PartCreator& create) {
    const std::string block = archive_block(chunk, id, control.method);
    for (;;) {
        if (control.handle < 0) {
            ++control.part;
            control.position = 0;
            if (!create(control)) return WriteOutcome::Stopped;
        }
        size_t room = block.size();
        if (control.part_size > 0 && control.position + static_cast<int64_t>(block.size()) > control.part_size)
            room = static_cast<size_t>(std::max<int64_t>(0, control.part_size - control.position));
        const int64_t start = control.position;
        const size_t written = os::file_write(control.handle, std::string_view(block).substr(0, room));
        control.position += static_cast<int64_t>(written);
        if (written == block.size()) return WriteOutcome::Written;
        // A write shorter than room is a device failure and keeps its code; a write cut only by
        // part_size records 0.
        control.full_error = written < room ? os::file_error() : 0;
        // The cut copy stays; the whole block goes to the next part.
        if (!close_part(control)) return WriteOutcome::CloseFailed;
        // start 0 means the block already failed in a part of its own, so a further part would
        // fail the same way.
        if (start == 0) {
            // Not even an empty part takes it: a drive full, a part's room smaller than a block.
            if (control.full_error == 0) control.full_error = os::dos_error(ENOSPC);
            return WriteOutcome::Failed;
        }
    }
}

// ---- reading

ReadResult READFROM(std::string& chunk, ArchiveControl& control, uint32_t id, const ReadTroubleHandler& trouble) {
    // Turns the handler's answer into the next step: Retry repeats the step that failed, SkipFile
    // returns with the part left open, Abort closes it; with no handler every trouble aborts.
    const auto ask = [&](ReadTrouble what, int code) -> std::optional<ReadResult> {
        switch (trouble ? trouble(control, what, code) : TroubleAnswer::Abort) {
            case TroubleAnswer::Retry:
                return std::nullopt;
            case TroubleAnswer::SkipFile:
                return ReadResult{ReadResult::Skipped, code};
            case TroubleAnswer::Abort:
                break;
        }
        close_part(control);
        return ReadResult{ReadResult::Aborted, code};
    };
    for (;;) {
        if (control.handle < 0) {
            const int h = os::file_open(ARCHIVENAME(control.drive, control), os::kOpenRead);
            if (h < 0) {
                if (auto r = ask(ReadTrouble::PartMissing, os::file_error())) return *r;
                continue;
            }
            control.handle = h;
        }
        if (os::file_seek(control.handle, control.position, 0) < 0) {
            if (auto r = ask(ReadTrouble::SeekError, os::file_error())) return *r;
            continue;
        }
        char header[kBlockHeader];
        size_t n = os::file_read(control.handle, header, kBlockHeader);
        if (const int e = os::file_error()) {
            if (auto r = ask(ReadTrouble::ReadError, e)) return *r;
            continue;
        }
        const auto next_part = [&] {
            close_part(control);
            ++control.part;
            control.position = 0;
        };
        // A header cut short is the end of a part after a block that was moved on; the block is
        // read again from the start of the next part, as write_block placed it.
        if (n < kBlockHeader) {
            next_part();
            continue;
        }
        // The part is closed so that a Retry opens it again by name instead of reading the same
        // handle.
        if (get32(header + 4) != id) {
            close_part(control);
            if (auto r = ask(ReadTrouble::WrongArchive, 0)) return *r;
            continue;
        }
        const uint32_t length = get32(header);
        const int method = static_cast<uint8_t>(header[8]);
        const uint32_t chunk_length = get32(header + 9);
        const uint32_t checksum = get32(header + 13);
        // No writer makes a payload longer than a packed chunk can be.
        const uint32_t most = 2 + 3 * kArchiveChunk;
        // The read is capped so a corrupt length cannot size the buffer past the bound; a block
        // over it is reported below as BadChecksum.
        std::string payload(std::min(length, most), '\0');
        n = os::file_read(control.handle, payload.data(), payload.size());
        if (const int e = os::file_error()) {
            if (auto r = ask(ReadTrouble::ReadError, e)) return *r;
            continue;
        }
        // A payload cut short within the bound is again a moved block, read from the next part.
        if (length <= most && n < length) {
            next_part();
            continue;
        }
        // Position moves past the block even when its check fails, so a caller that goes on reads
        // the block after it.
        control.position += static_cast<int64_t>(kBlockHeader + n);
        chunk = method == 2 ? archive_unpack(payload) : payload;
        // The checksum and length are of the unpacked chunk, so a damaged pack is caught as well.
        if (length > most || chunk.size() != chunk_length || archive_checksum(chunk) != checksum)
            return ReadResult{ReadResult::BadChecksum, 0};
        return ReadResult{};
    }
}

// ---- the catalogue

namespace {

Value number_of(double n) { return Value(n); }

Value& item(const Value& array, size_t i) { return array.at(i); }

// Names compare upper-cased and trimmed, so "klienci.dbf " equals "KLIENCI.DBF".
bool same_name(std::string_view a, std::string_view b) { return text::upper_trimmed(a) == text::upper_trimmed(b); }

// The descriptor's own memo name wins; otherwise a table with any M field gets its dbf name with
// the last extension replaced, KLIENCI.DBF giving KLIENCI.DBT.
std::string memo_of(const TableDescriptor& d) {
    if (d.memo && !d.memo->empty()) return *d.memo;
    for (const FieldEntry& f : d.fields)
        if (f.type == 'M') {
            const size_t dot = d.dbf.rfind('.');
            return (dot == std::string::npos ? d.dbf : d.dbf.substr(0, dot)) + ".DBT";
        }
    return {};
}

}  // namespace

// Ten elements: clock seconds and date, the module (USER_SYSTEM when none is given), the user
// text, an empty text, 0, extra, an empty array, an empty value and another empty array.
Value ARCCREATE(std::optional<int> module, std::optional<std::string> user, const Value& extra) {
    const os::LocalTime now = os::local_time();
    std::string number = user ? *user : startup::USER_STR();
    return Value::make_array({Value(static_cast<double>(static_cast<long>(now.seconds))), Value(now.date),
                              Value(module ? *module : startup::USER_SYSTEM()), Value(number), Value(""),
                              Value(0), extra, Value::make_array(), Value(), Value::make_array()});
}

// Tree entries are {name, number, sets}; a branch is matched by number alone, so a second name for
// the same number is ignored.
void ARCADD_GROUP(const Value& catalogue, const std::string& branch_name, double branch) {
    const Value& tree = item(catalogue, cat::kTree);
    for (size_t i = 1; i <= tree.size(); ++i)
        if (tree.at(i).at(2).num_or(-1) == branch) return;
    tree.push(Value::make_array({Value(branch_name), number_of(branch), Value::make_array()}));
}

// The set goes under the first branch of that number; with no such branch nothing is added.
void ARCADD_SET(const Value& catalogue, double branch, const std::string& set_name, double set) {
    const Value& tree = item(catalogue, cat::kTree);
    for (size_t i = 1; i <= tree.size(); ++i) {
        if (tree.at(i).at(2).num_or(-1) != branch) continue;
        const Value& sets = tree.at(i).at(3);
        for (size_t j = 1; j <= sets.size(); ++j)
            if (sets.at(j).at(2).num_or(-1) == set) return;
        sets.push(Value::make_array({Value(set_name), number_of(set), Value::make_array()}));
        return;
    }
}

// Sets are searched across all branches and the first with that number receives the class {type,
// group}, unless that pair is already there.
void ARCADD_CLASS(const Value& catalogue, double set, const std::string& type, double group) {
    const Value& tree = item(catalogue, cat::kTree);
    for (size_t i = 1; i <= tree.size(); ++i) {
        const Value& sets = tree.at(i).at(3);
        for (size_t j = 1; j <= sets.size(); ++j) {
            if (sets.at(j).at(2).num_or(-1) != set) continue;
            const Value& classes = sets.at(j).at(3);
            for (size_t k = 1; k <= classes.size(); ++k)
                if (classes.at(k).at(1).text_or() == type && classes.at(k).at(2).num_or(-1) == group) return;
            classes.push(Value::make_array({Value(type), number_of(group)}));
            return;
        }
    }
}

// Appends with no duplicate check; ARCADDFILE and ARCADDXFILE add to whichever group is last, so
// files must be added right after their group.
void ARCADDGROUP(const Value& catalogue, const std::string& name, const std::string& directory, double group,
                 const std::string& type, const Value& extra) {
    item(catalogue, cat::kGroups)
        .push(Value::make_array({Value(name), Value(directory), Value(0), Value(Date()), extra,
                                 Value::make_array(), number_of(group), Value(type), Value()}));
}

void ARCADDFILE(const Value& catalogue, const std::string& file, int mode, const std::vector<std::string>& indexes,
                const Value& extra) {
    const Value& groups = item(catalogue, cat::kGroups);
    if (groups.size() == 0) return;
    Value index_list = Value::make_array();
    for (const std::string& i : indexes) index_list.push(Value(i));
    // An empty name becomes "UNKNOWN."; the entry has the fourteen elements catalogue_shape
    // requires, with mode tenth and the index list thirteenth.
    groups.at(groups.size())
        .at(cat::kGFiles)
        .push(Value::make_array({Value(file.empty() ? std::string("UNKNOWN.") : file), Value(0), Value(0),
                                 Value(0), Value(0), Value(0), Value(-1), Value(Date()), Value(""), Value(mode),
                                 Value(), extra, index_list, Value()}));
}

void ARCADDXFILE(const Value& catalogue, const DataClassFile& entry, const Value& extra) {
    // Mode 0 means the class file is not archived.
    if (entry.archive == 0) return;
    const Value& groups = item(catalogue, cat::kGroups);
    if (groups.size() == 0) return;
    const Value& files = groups.at(groups.size()).at(cat::kGFiles);
    const auto add = [&](const std::string& name, const std::vector<std::string>& indexes) {
        for (size_t i = 1; i <= files.size(); ++i)
            if (same_name(files.at(i).at(cat::kFName).text_or(), name)) return;
        ARCADDFILE(catalogue, name, entry.archive, indexes, extra);
    };
    // A numbered table adds its dbf with its index files and then its memo file; a named entry is
    // added as given with no indexes. Names already in the last group, compared as same_name does,
    // are skipped.
    if (const int* n = std::get_if<int>(&entry.table)) {
        const auto d = KORAFILE(*n);
        if (!d) return;
        std::vector<std::string> indexes;
        for (const IndexEntry& i : d->indexes) indexes.push_back(i.file);
        add(d->dbf, indexes);
        if (const std::string memo = memo_of(*d); !memo.empty()) add(memo, {});
    } else {
        add(std::get<std::string>(entry.table), {});
    }
}

int write_catalogue_to(int h, const Value& catalogue) {
    // The id follows the tagged text as decimal digits; a short write with no recorded error gives
    // 39.
    int error = startup::A2F(h, catalogue);
    if (error == 0) {
        char id[24];
        std::snprintf(id, sizeof id, "%ld", static_cast<long>(catalogue.at(cat::kId).num_or(0)));
        if (os::file_write(h, id) != std::strlen(id)) error = os::file_error() ? os::file_error() : 39;
    }
    return error;
}

int write_catalogue(std::string_view path, const Value& catalogue) {
    const int h = os::file_create(path);
    if (h < 0) return os::file_error();
    int error = write_catalogue_to(h, catalogue);
    // A close failure with no recorded error gives 29; any error then erases the file rather than
    // leave a partial catalogue at the path.
    if (!os::file_close(h) && error == 0) error = os::file_error() ? os::file_error() : 29;
    if (error != 0) dbf::erase_file(path);
    return error;
}

namespace {

// An empty array passes; each element must itself be an array of at least items elements.
bool is_list_of(const Value& v, size_t items) {
    if (!v.is_array()) return false;
    for (size_t i = 1; i <= v.size(); ++i)
        if (!v.at(i).is_array() || v.at(i).size() < items) return false;
    return true;
}

// Checks what readers index into: ten or more elements with a numeric id, groups of nine or more
// with text name, directory and type, files of fourteen or more with text name and numeric part
// and offset, and a tree three lists deep whose entries hold at least 3, 3 and 2 elements.
bool catalogue_shape(const Value& c) {
    if (!c.is_array() || c.size() < 10 || !c.at(cat::kId).is_number()) return false;
    const Value& groups = c.at(cat::kGroups);
    if (!is_list_of(groups, 9)) return false;
    for (size_t i = 1; i <= groups.size(); ++i) {
        const Value& g = groups.at(i);
        if (!g.at(cat::kGName).is_text() || !g.at(cat::kGDir).is_text() || !g.at(cat::kGType).is_text() ||
            !is_list_of(g.at(cat::kGFiles), 14))
            return false;
        const Value& files = g.at(cat::kGFiles);
        for (size_t j = 1; j <= files.size(); ++j) {
            const Value& f = files.at(j);
            if (!f.at(cat::kFName).is_text() || !f.at(cat::kFPart).is_number() || !f.at(cat::kFOffset).is_number())
                return false;
        }
    }
    const Value& tree = c.at(cat::kTree);
    if (!is_list_of(tree, 3)) return false;
    for (size_t i = 1; i <= tree.size(); ++i) {
        const Value& sets = tree.at(i).at(3);
        if (!is_list_of(sets, 3)) return false;
        for (size_t j = 1; j <= sets.size(); ++j)
            if (!is_list_of(sets.at(j).at(3), 2)) return false;
    }
    return true;
}

}  // namespace

// Returns the read error, -1 for a text that is not a catalogue, or 0; catalogue changes only on
// 0.
int read_catalogue(std::string_view path, Value& catalogue) {
    std::string bytes;
    if (const int e = os::read_file(path, bytes)) return e;
    Value v = startup::from_tagged(bytes);
    if (!catalogue_shape(v)) return -1;
    catalogue = v;
    return 0;
}

// ---- the restore of a group

bool plain_file_name(std::string_view name) {
    // Refuses any name that could leave the directory or mean several files: separators, colons,
    // any "..", the lone ".", control characters, wildcard characters, or over 64 characters.
    if (name.empty() || name.size() > 64 || name == "." || name.find("..") != std::string_view::npos) return false;
    for (char c : name) {
        const auto u = static_cast<uint8_t>(c);
        if (u < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
            c == '>' || c == '|')
            return false;
    }
    return true;
}

// A numbered class table matches its dbf or memo name; a named one is a wildcard pattern, so
// "*.TXT" admits NOTES.TXT.
bool class_file_name(const DataClassRecord& record, std::string_view name) {
    if (!plain_file_name(name)) return false;
    for (const DataClassFile& f : record.files) {
        if (const int* n = std::get_if<int>(&f.table)) {
            const auto d = KORAFILE(*n);
            if (!d) continue;
            if (same_name(d->dbf, name)) return true;
            if (const std::string memo = memo_of(*d); !memo.empty() && same_name(memo, name)) return true;
        } else if (text::wildcard_match(std::get<std::string>(f.table), name)) {
            return true;
        }
    }
    return false;
}

// The first numbered class table whose dbf matches gives its index files and ends the search.
std::vector<std::string> restored_indexes(const DataClassRecord& record, std::string_view name) {
    std::vector<std::string> out;
    for (const DataClassFile& f : record.files) {
        const int* n = std::get_if<int>(&f.table);
        if (!n) continue;
        const auto d = KORAFILE(*n);
        if (!d || !same_name(d->dbf, name)) continue;
        for (const IndexEntry& i : d->indexes) out.push_back(i.file);
        return out;
    }
    const std::string upper = text::upper_trimmed(name);
    const size_t dot = upper.rfind('.');
    // Otherwise a PLAM or PLAP table gets four indexes built from the text between prefix and dot:
    // PLAM2023.DBF yields PLM2023.NTX, PLN2023.NTX, PLDP2023.NTX and PLND2023.NTX; the length over
    // 8 requires at least one character there.
    if (dot != std::string::npos && upper.substr(dot) == ".DBF" && upper.size() > 8 &&
        (upper.rfind("PLAM", 0) == 0 || upper.rfind("PLAP", 0) == 0)) {
        const std::string year = upper.substr(4, dot - 4);
        for (const char* prefix : {"PLM", "PLN", "PLDP", "PLND"}) out.push_back(prefix + year + ".NTX");
    }
    return out;
}

namespace {

// Flushes the directory's entries (the renames and creations in it).
void sync_dir(const fs::path& dir) {
    // A directory that cannot be opened is simply not flushed; no error is reported.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The existing file of a plain name in a directory, matched without regard to case; else the name as given.
fs::path entry_in(const fs::path& dir, const std::string& name) {
    return os::to_host(os::from_host(dir) + "\\" + name);
}

bool present(const fs::path& p) {
    std::error_code ec;
    // An error while checking counts as absent.
    return fs::exists(p, ec);
}

constexpr const char kListHead[] = "VKSWAP 1";
constexpr const char kListEnd[] = "END";

// Carries out a complete list: indexes erased, staged files renamed over the old ones, then the list goes.
void carry_out(const fs::path& dir, const std::vector<GroupSwap::Entry>& entries) {
    // Missing indexes and, below, missing staged files are skipped, so running the same list again
    // after a break only does what is left.
    for (const auto& e : entries)
        for (const std::string& index : e.erase) {
            const fs::path p = entry_in(dir, index);
            if (present(p)) ::unlink(p.c_str());
        }
    for (const auto& e : entries) {
        const fs::path staged = dir / e.staged;
        if (!present(staged)) continue;  // moved before a break
        ::rename(staged.c_str(), entry_in(dir, e.target).c_str());
    }
    // The renames are flushed before the list goes, so a break in between leaves a complete list
    // that finish_group_swap carries out again.
    sync_dir(dir);
    ::unlink((dir / kSwapList).c_str());
    sync_dir(dir);
}

// Only staged files and the list are removed; the old files were never touched, so the group stays
// as it was.
void roll_back(const fs::path& dir, const std::vector<GroupSwap::Entry>& entries) {
    for (const auto& e : entries) ::unlink((dir / e.staged).c_str());
    ::unlink((dir / kSwapList).c_str());
    sync_dir(dir);
}

}  // namespace

GroupSwap::GroupSwap(fs::path directory) : dir_(std::move(directory)) {}

GroupSwap::~GroupSwap() {
    if (list_fd_ >= 0) ::close(list_fd_);
    // A swap that never reached done_ is rolled back here, after the list descriptor is closed.
    if (!done_ && (list_fd_ >= 0 || !entries_.empty())) roll_back(dir_, entries_);
}

int GroupSwap::append_line(const std::string& line) {
    const std::string text = line + "\n";
    // The list is the restore's journal: its writes fail as a journal's would.
    if (const int e = os::io_fault(os::IoStep::JournalWrite)) return os::dos_error(e);
    if (::write(list_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return errno ? os::dos_error(errno) : 39;
    // Each line is flushed before append_line returns, so a staged file is on disk in the list
    // before it is created.
    if (::fsync(list_fd_) != 0) return os::dos_error(errno);
    return 0;
}

// Returns a descriptor of the new staged file, which the caller fills and closes, or -1 with
// *error set (5 for a target that is not a plain name).
int GroupSwap::stage(const std::string& target, const std::vector<std::string>& erase, int* error) {
    const auto fail = [&](int code) {
        if (error) *error = code;
        return -1;
    };
    if (!plain_file_name(target)) return fail(5);
    if (list_fd_ < 0) {
        // O_EXCL refuses a list already there, such as one left by a broken restore not yet
        // finished.
        list_fd_ = ::open((dir_ / kSwapList).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (list_fd_ < 0) return fail(os::dos_error(errno));
        if (const int e = append_line(kListHead)) return fail(e);
        sync_dir(dir_);
    }
    // The list names a staged file before it exists (the directory is locked: no other restore takes the name
    // meanwhile), so a restore broken off at any point leaves no staged file the list does not name.
    long seconds = static_cast<long>(os::local_time().seconds);
    for (int tries = 0; tries < 1000; ++tries, ++seconds) {
        // Names come from the clock: at 1234567890 seconds the first try is $4567890.$$$, then
        // $4567891.$$$ if that exists, for up to 1000 tries.
        const std::string name = "$" + std::to_string(seconds % 10000000) + ".$$$";
        struct stat st {};
        if (::lstat((dir_ / name).c_str(), &st) == 0) continue;
        Entry e{name, target, erase};
        std::string line = "F\t" + e.staged + "\t" + target;
        // Only plain index names are written into the line.
        for (const std::string& i : erase)
            if (plain_file_name(i)) line += "\t" + i;
        if (const int code = append_line(line)) return fail(code);
        entries_.push_back(std::move(e));
        // O_EXCL fails if the name appeared since the lstat; the entry is then taken back and a D
        // line makes recovery take it back too.
        const int fd = ::open((dir_ / name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int code = os::dos_error(errno);
            entries_.pop_back();
            append_line("D");
            return fail(code);
        }
        os::give_permissions(fd, os::permissions_of(entry_in(dir_, target)));  // those of the file it replaces
        return fd;
    }
    return fail(5);
}

// Deletes the newest staged file and records D, which recovery replays as the same removal.
void GroupSwap::drop_last() {
    if (entries_.empty()) return;
    ::unlink((dir_ / entries_.back().staged).c_str());
    entries_.pop_back();
    if (list_fd_ >= 0) append_line("D");
}

// On failure nothing is renamed, refused names the target that could not be held, and the
// destructor later rolls the swap back.
int GroupSwap::swap(std::string* refused) {
    if (entries_.empty()) {
        // Even with nothing staged a list may exist; roll_back removes it.
        roll_back(dir_, entries_);
        done_ = true;
        return 0;
    }
    // Another program's open of an old file would keep the old contents beside the new ones.
    std::vector<int> held;
    const auto release = [&] {
        for (int fd : held) ::close(fd);
    };
    // Every existing old target is held exclusively before the end line, so no other program has
    // an old file open across the renames.
    for (const Entry& e : entries_) {
        const fs::path target = entry_in(dir_, e.target);
        const int fd = ::open(target.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            const int code = os::dos_error(errno);
            release();
            if (refused) *refused = e.target;
            return code;
        }
        held.push_back(fd);
        if (!dbf::hold_exclusively(fd)) {
            release();
            if (refused) *refused = e.target;
            // 32 when another program holds the target.
            return 32;
        }
    }
    // The end line is the commit point: a break after it is finished forward by finish_group_swap,
    // a break before it is rolled back.
    if (const int e = append_line(kListEnd)) {
        release();
        return e;
    }
    ::close(list_fd_);
    list_fd_ = -1;
    carry_out(dir_, entries_);
    // The holds are released only after the renames.
    release();
    done_ = true;
    return 0;
}

// None without a list, Completed when it reached the end line, RolledBack when it did not,
// SetAside when it holds a line this program would not write.
SwapRecovery finish_group_swap(const fs::path& directory) {
    std::ifstream in(directory / kSwapList);
    if (!in) return SwapRecovery::None;
    std::vector<GroupSwap::Entry> entries;
    std::string line;
    bool complete = false, valid = true;
    // A list broken off while its head was written (empty, or a part of the head) named nothing yet.
    const bool headless = !std::getline(in, line);
    // A first line that is only a beginning of the head counts when nothing follows, so "VKSW"
    // alone rolls back an empty list.
    if (headless || line != kListHead)
        valid = std::string_view(kListHead).starts_with(line) && (headless || in.eof());
    while (valid && std::getline(in, line)) {
        if (line == kListEnd) {
            complete = true;
            break;
        }
        if (line == "D") {
            // D undoes the newest entry and its staged file, as drop_last and a failed stage do.
            if (!entries.empty()) {
                ::unlink((directory / entries.back().staged).c_str());
                entries.pop_back();
            }
            continue;
        }
        // Fields split on tabs: F, staged name, target, then any indexes to erase.
        std::vector<std::string> fields;
        size_t pos = 0;
        while (pos <= line.size()) {
            const size_t tab = line.find('\t', pos);
            fields.push_back(line.substr(pos, tab == std::string::npos ? std::string::npos : tab - pos));
            if (tab == std::string::npos) break;
            pos = tab + 1;
        }
        // Only plain names of this directory: a list cannot reach elsewhere.
        if (fields.size() < 3 || fields[0] != "F") break;  // a line cut by the break: the list is incomplete
        bool plain = true;
        for (size_t i = 1; i < fields.size(); ++i) plain = plain && plain_file_name(fields[i]);
        if (!plain) {
            valid = false;
            break;
        }
        entries.push_back({fields[1], fields[2], std::vector<std::string>(fields.begin() + 3, fields.end())});
    }
    in.close();
    if (!valid) {
        // Not a list this program wrote: set aside, never followed.
        std::error_code ec;
        // Renamed with the .OBCY suffix, it is no longer found as a list on later calls.
        fs::rename(directory / kSwapList, directory / (std::string(kSwapList) + ".OBCY"), ec);
        return SwapRecovery::SetAside;
    }
    if (complete) {
        carry_out(directory, entries);
        return SwapRecovery::Completed;
    }
    // Without the end line the old files were never replaced; only the staged files and the list
    // go.
    roll_back(directory, entries);
    return SwapRecovery::RolledBack;
}

// Polish texts for alert, parts joined by ";"; None gives an empty text.
std::string swap_recovery_text(SwapRecovery what, std::string_view group, std::string_view directory) {
    const std::string where = ";(katalog: " + std::string(directory) + ")";
    switch (what) {
        case SwapRecovery::None:
            break;
        case SwapRecovery::Completed:
            return "Dokończono przerwane odtwarzanie grupy danych: " + std::string(group) + where +
                   ".;Grupa zawiera zbiory odtworzone z archiwum.";
        case SwapRecovery::RolledBack:
            return "Wycofano przerwane odtwarzanie grupy danych: " + std::string(group) + where +
                   ".;Grupa pozostała taka, jak przed odtwarzaniem.";
        case SwapRecovery::SetAside:
            return "Nieznany spis odtwarzania grupy danych: " + std::string(group) + where + ";odłożono jako " +
                   kSwapList + ".OBCY bez wykonania.";
    }
    return {};
}

SwapRecovery finish_group_swap_locked(const std::string& directory) {
    const fs::path host = os::to_host(directory);
    std::error_code ec;
    // The unlocked check spares the lock where no list exists; a directory whose lock cannot be
    // taken is left for a later call.
    if (!fs::exists(host / kSwapList, ec)) return SwapRecovery::None;
    PathLock lock;
    if (!LOCKPATH(directory, &lock)) return SwapRecovery::None;
    const SwapRecovery what = finish_group_swap(host);
    release_path_lock(lock);
    return what;
}

void finish_set_restores(const SetDescriptor& set) {
    // Each class directory of the set gets its broken restore finished, and each one found is
    // reported to the user.
    for (const auto& [type, entry] : set.classes) {
        if (entry.directory.empty()) continue;
        const SwapRecovery what = finish_group_swap_locked(entry.directory);
        if (what != SwapRecovery::None) startup::alert(swap_recovery_text(what, entry.group_name, entry.directory));
    }
}

}  // namespace vk::tables
