// Reorganisation: pack and zap, and copying records between tables.
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/calls/error.h"
#include "platform/dbf/internal/area.h"
#include "platform/dbf/internal/bytes.h"
#include "platform/os/file_io.h"
#include "platform/os/paths.h"

namespace vk::dbf {

// Drops every record whose first byte is '*' and renumbers the rest in file order, then rebuilds
// the indexes; it needs an exclusive open, and on failure it raises the error and returns false.
bool pack() {
    Area& a = need();
    // The current record's pending change is written first, so the records read below include it.
    write_pending(a);
    if (!a.table->exclusive()) {
        raise(gen::kShared, "Wymagane wyłączne otwarcie zbioru", a.program_path);
        return false;
    }
    // Inside a journalled unit the records are moved down in place, so that every change passes the journal,
    // which gives back the earlier bytes on a failure.
    if (change_watch_set()) {
        const uint32_t count = a.table->count();
        uint32_t kept = 0;
        try {
            std::string rec;
            for (uint32_t r = 1; r <= count; ++r) {
                if (!a.table->read_record(r, rec)) break;
                if (rec[0] == '*') continue;
                // Records before the first deleted one stay where they are; after that each kept
                // record moves down to number `kept`. With records 1 to 5 and 2 deleted, 3 goes to
                // 2, 4 to 3 and 5 to 4, and the count becomes 4.
                if (++kept != r) a.table->write_record(kept, rec);
            }
            a.table->set_count(kept);
        } catch (const WriteFailure& f) {
            raise(gen::kWrite, "Błąd zapisu", a.program_path, f.dos_code);
            return false;
        }
        a.table->touch();
        reindex();
        return true;
    }
    // The records kept go to a new file beside the table, which takes the table's place only once complete: a
    // failure on the way leaves the table as it was.
    const std::filesystem::path host = a.table->path();
    std::filesystem::path scratch = host;
    // The scratch file sits beside the table under the same name with the extension .$PK.
    scratch.replace_extension(".$PK");
    SharedFile out;
    if (const int rc = out.create(scratch)) {
        raise(gen::kCreate, "Błąd tworzenia zbioru", a.program_path, rc);
        return false;
    }
    os::give_permissions(scratch, os::permissions_of(host));  // the table keeps its mode and group
    const uint32_t n = a.table->count();
    const size_t len = a.table->record_length();
    const uint32_t header = a.table->header_length();
    uint32_t kept = 0;
    try {
        std::string head(header, '\0');
        a.table->file().read_at(0, head.data(), header);
        std::string rec, block;
        for (uint32_t r = 1; r <= n; ++r) {
            if (!a.table->read_record(r, rec)) break;
            if (rec[0] == '*') continue;
            block += rec;
            ++kept;
            // Kept records are gathered and written about 1 MB at a time. A block starts where its
            // first record belongs, after the records already written: with header 66, length 10,
            // kept 3 and 30 bytes gathered, it goes at 66 + 30 - 30 = 66.
            if (block.size() >= (1u << 20)) {
                out.write_at(header + static_cast<int64_t>(kept) * len - block.size(), block.data(), block.size());
                block.clear();
            }
        }
        // The byte 0x1A follows the last record; the +1 counts it. With header 66, length 10 and
        // kept 2, the 21 bytes go at 66 + 20 + 1 - 21 = 66.
        block += '\x1A';
        out.write_at(header + static_cast<int64_t>(kept) * len + 1 - block.size(), block.data(), block.size());
        // The header, copied from the table, gets the new record count as a little-endian 32-bit
        // value at byte 4.
        put_le32(reinterpret_cast<uint8_t*>(head.data()) + 4, kept);
        out.write_at(0, head.data(), header);
        out.flush();
        // A failed rename is turned into a WriteFailure, so the catch removes the scratch file and
        // the table stays untouched.
        if (::rename(scratch.c_str(), host.c_str()) != 0) throw WriteFailure{os::dos_error(errno)};
    } catch (const WriteFailure& f) {
        std::error_code ec;
        std::filesystem::remove(scratch, ec);
        raise(gen::kWrite, "Błąd zapisu", a.program_path, f.dos_code);
        return false;
    }
    a.table->replace_file(std::move(out), kept);
    a.table->touch();
    reindex();
    return true;
}

// Empties the table by setting its count to 0 and rebuilds the indexes; like pack, it needs an
// exclusive open.
bool zap() {
    Area& a = need();
    write_pending(a);
    if (!a.table->exclusive()) {
        raise(gen::kShared, "Wymagane wyłączne otwarcie zbioru", a.program_path);
        return false;
    }
    try {
        a.table->set_count(0);
    } catch (const WriteFailure& f) {
        raise(gen::kWrite, "Błąd zapisu", a.program_path, f.dos_code);
        return false;
    }
    reindex();
    return true;
}

// Returns false when no table is in use in the current area.
bool copy_structure(std::string_view path) { return used() && create(path, structure()); }

namespace {

// Appends the current record of area `from` to area `to` (both open), fields matched by name.
void copy_record(Area& from, Area& to) {
    const auto& src = from.table->fields();
    for (size_t i = 0; i < src.size(); ++i) {
        const int j = to.table->field_index(src[i].name);
        if (j < 0 || to.table->fields()[j].type != src[i].type) continue;
        Value v = from.table->get(from.buf, static_cast<int>(i));
        to.table->put(to.buf, j, v);
    }
    to.buf[0] = from.buf[0];
    to.dirty = true;
}

}  // namespace

bool copy_to(std::string_view path, const Expression& for_cond) {
    Area& a = need();
    write_pending(a);
    if (!create(path, structure())) return false;
    // The copy is opened in the first free area and closed again before returning.
    const int target = first_free(1);
    {
        AreaScope scope(target);
        if (!use(path, private_open(true, false, "COPY_TO_" + std::to_string(target)))) return false;
    }
    Area& b = *area_ptr(target);
    // The position is remembered so it can be loaded again afterwards; 0 stands for end of file.
    const uint32_t here = a.eof ? 0 : a.recno;
    const int order_was = a.active;
    // With no active order, the walk visits every record in record-number order; the order is put
    // back afterwards.
    a.active = 0;
    for (top(a); !a.eof;) {
        if (!for_cond || eval_in(a, for_cond).logical_or(false)) {
            AreaScope scope(target);
            append(true);
            take_snapshot(b);
            copy_record(a, b);
            write_pending(b);
        }
        // The walk ends early when stepping to or settling on the next record fails.
        if (!step(a, true) || !settle(a, true)) break;
    }
    a.active = order_was;
    close_area(target);
    load(a, here);
    return true;
}

// Appends each record of the file at `path` that meets `for_cond` to the current area, opening the
// source in the first free area. It returns false when an append fails, and the records appended
// up to then stay.
bool append_from(std::string_view path, const Expression& for_cond) {
    Area& a = need();
    write_pending(a);
    const int source = first_free(1);
    {
        AreaScope scope(source);
        if (!use(path, private_open(false, true, "APPEND_FROM_" + std::to_string(source)))) {
            return false;
        }
    }
    Area& s = *area_ptr(source);
    bool ok = true;
    for (top(s); !s.eof;) {
        if (!for_cond || eval_in(s, for_cond).logical_or(false)) {
            AreaScope scope(a.number);
            if (!append(true)) {
                ok = false;
                break;
            }
            take_snapshot(a);
            copy_record(s, a);
            write_pending(a);
        }
        if (!step(s, true) || !settle(s, true)) break;
    }
    close_area(source);
    // On a table that is not held exclusively, the area's locks are released once all the appends
    // are done.
    if (!a.table->exclusive()) release_locks(a);
    return ok;
}

}  // namespace vk::dbf
