// Records given back their earlier contents under the engine's orders (a write journal's unit undone on a
// table other stations share).
#include "platform/calls/error.h"
#include "platform/dbf/internal/area.h"
#include "platform/dbf/internal/bytes.h"

namespace vk::dbf {

namespace {

// Orders marked broken by an undo are built anew from the records; one that cannot be built now (another
// station has it open) is closed in this area, as a broken order met while working is, and the next one is
// tried: the records are right all the same, and the index is built anew by the station that next finds it
// broken, or at the table's next open.
void rebuild_broken_orders(Area& a) {
    ErrorInfo not_now;
    for (size_t left = a.orders.size(); left > 0; --left)
        if (run_protected([&] { repair_orders(a, true); }, &not_now)) break;
}

// Takes every entry of a record past the table's count out of the area's orders: records cut off leave no
// entry behind, whoever built an order while they were there (a recovery that rebuilt the indexes before the
// playback). 0, or the DOS code of a write that failed, with the order's name in `failed`.
int drop_entries_past(Area& a, uint32_t count, std::string* failed) {
    int code = 0;
    bool broken = false;
    for (Order& o : a.orders) {
        try {
            std::vector<NtxEntry> past;
            o.ntx->walk([&](const NtxEntry& e) {
                if (e.rec > count) past.push_back(e);
            });
            for (const NtxEntry& e : past) o.ntx->erase(e);
            o.ntx->flush();
        } catch (const FormatError&) {
            o.ntx->mark_broken();
            broken = true;
        } catch (const WriteFailure& f) {
            if (!code) *failed = o.name;
            code = code ? code : f.dos_code;
        }
    }
    if (broken) rebuild_broken_orders(a);
    a.cursor.rec = 0;
    return code;
}

}  // namespace

bool cut_uncounted(uint32_t* counted) {
    Area& a = need();
    if (a.table->read_only()) {
        raise(gen::kReadOnly, "Zbiór otwarty tylko do odczytu", a.program_path);
        return false;
    }
    SharedFile& f = a.table->file();
    const bool held = a.table->exclusive() || a.flocked || a.append_held;
    if (!held && !f.lock_append()) return false;
    // Under the append lock: no station appends meanwhile, so every entry past the count is of a record cut
    // off.
    bool ok = true;
    std::string failed = a.program_path;
    int code = 0;
    try {
        uint8_t c[4];
        if (f.read_at(4, c, 4) == 4) {
            const uint32_t n = le32(c);
            const int64_t end = a.table->header_length() + static_cast<int64_t>(n) * a.table->record_length();
            if (f.size() > end + 1) a.table->set_count(n);
            if (counted) *counted = n;
            code = drop_entries_past(a, n, &failed);
        } else {
            ok = false;
        }
    } catch (const WriteFailure& w) {
        code = w.dos_code;
    }
    if (!held) f.unlock_append();
    if (code) {
        raise(gen::kWrite, "Błąd zapisu", failed, code);
        return false;
    }
    return ok;
}

bool restore_records(const std::vector<std::pair<uint32_t, std::string>>& records) {
    Area& a = need();
    if (a.table->read_only()) {
        raise(gen::kReadOnly, "Zbiór otwarty tylko do odczytu", a.program_path);
        return false;
    }
    // A pending change of the current record belongs to the unit being undone.
    a.dirty = false;
    a.snapshot = false;
    a.ahead_count = 0;
    a.appended = 0;
    const uint32_t current = a.recno;
    a.table->recount();
    for (const auto& [recno, bytes] : records) {
        if (bytes.size() != a.table->record_length() || recno < 1 || recno > a.table->count()) {
            raise(gen::kArg, "Rekord do przywrócenia poza zbiorem", a.program_path);
            return false;
        }
        if (!a.table->exclusive() && !a.flocked && !a.locks.count(recno)) {
            raise(gen::kUnlocked, "Rekord nie jest zablokowany", a.program_path);
            return false;
        }
    }
    try {
        for (const auto& [recno, bytes] : records) a.table->write_record(recno, bytes);
        a.table->file().flush();
    } catch (const WriteFailure& f) {
        raise(gen::kWrite, "Błąd zapisu", a.program_path, f.dos_code);
        load(a, current);
        return false;
    }

    // Each order is built anew from the records, in its file: an update of its pages the unit was stopped in
    // (a page split or merge cut half way) may have lost other records' entries, which no undo by key brings
    // back. The records the unit changed are locked here, so no station reads the orders without their lock
    // meanwhile.
    bool ok = true;
    bool broken = false;
    for (Order& o : a.orders) {
        try {
            rebuild_in_place(a, o);
        } catch (const FormatError&) {
            // A header that cannot be read: the file is made anew, as for a broken order met while working.
            o.ntx->mark_broken();
            broken = true;
        } catch (const WriteFailure& f) {
            raise(gen::kWrite, "Błąd zapisu", o.name, f.dos_code);
            ok = false;
        }
    }
    if (broken) rebuild_broken_orders(a);
    a.cursor.rec = 0;
    load(a, current);
    return ok;
}

}  // namespace vk::dbf
