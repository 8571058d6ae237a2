// Records given back their earlier contents under the engine's orders (a write journal's unit undone on a
// table other stations share).
#include <algorithm>

#include "platform/calls/error.h"
#include "platform/dbf/internal/area.h"
#include "platform/dbf/internal/bytes.h"

namespace vk::dbf {

namespace {

// Orders marked broken by an undo (their header could not be read, so their tree cannot be built anew in place)
// are made anew from the records; one that cannot be made now (another station has it open) is closed in this
// area, as a broken order met while working is: its file stays broken, and the station that next opens it
// builds it anew. False, with why in `left`, when one of them was left so: the undo did not leave every order
// whole.
bool rebuild_broken_orders(Area& a, ErrorInfo& left) {
    bool whole = true;
    for (size_t tries = a.orders.size(); tries > 0; --tries) {
        if (run_protected([&] { repair_orders(a, true); }, &left)) break;
        whole = false;
    }
    return whole;
}

void raise_left(const ErrorInfo& left) { raise(gen::kCorruption, left.description, left.filename); }

// Builds an order anew in its own file from the records, while other stations may hold it open; one whose
// header cannot be read is marked broken for rebuild_broken_orders. 0, or the DOS code of a write that failed.
int rebuild_order(Area& a, Order& o) {
    try {
        rebuild_in_place(a, o);
    } catch (const FormatError&) {
        o.ntx->mark_broken();
    } catch (const WriteFailure& f) {
        return f.dos_code;
    }
    return 0;
}

bool any_broken(const Area& a) {
    return std::any_of(a.orders.begin(), a.orders.end(), [](const Order& o) { return o.ntx->needs_rebuild(); });
}

// Takes every entry of a record past the table's count out of the area's orders: records cut off leave no
// entry behind, whoever built an order while they were there (a recovery that rebuilt the indexes before the
// playback). An order found broken while the unit worked, or whose tree the walk finds damaged (an update the
// unit was stopped in, a page split or merge cut half way), is built anew from the records instead. 0, or the
// DOS code of a write that failed, with the order's name in `failed`; false in `whole` when a broken order
// could not be built anew (why in `left`).
int drop_entries_past(Area& a, uint32_t count, std::string* failed, bool* whole, ErrorInfo& left) {
    int code = 0;
    for (Order& o : a.orders) {
        int rc = 0;
        bool damaged = o.ntx->needs_rebuild();
        try {
            std::vector<NtxEntry> past;
            if (!damaged)
                o.ntx->walk([&](const NtxEntry& e) {
                    if (e.rec > count) past.push_back(e);
                });
            for (const NtxEntry& e : past) o.ntx->erase(e);
            o.ntx->flush();
        } catch (const FormatError&) {
            damaged = true;
        } catch (const WriteFailure& f) {
            rc = f.dos_code;
        }
        if (damaged) rc = rebuild_order(a, o);
        if (rc && !code) *failed = o.name;
        code = code ? code : rc;
    }
    if (any_broken(a)) *whole = rebuild_broken_orders(a, left);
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
    bool whole = true;
    ErrorInfo left;
    try {
        uint8_t c[4];
        if (f.read_at(4, c, 4) == 4) {
            const uint32_t n = le32(c);
            const int64_t end = a.table->header_length() + static_cast<int64_t>(n) * a.table->record_length();
            if (f.size() > end + 1) a.table->set_count(n);
            if (counted) *counted = n;
            code = drop_entries_past(a, n, &failed, &whole, left);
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
    if (!whole) raise_left(left);
    return ok && whole;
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
    for (Order& o : a.orders) {
        if (const int code = rebuild_order(a, o); code && ok) {
            raise(gen::kWrite, "Błąd zapisu", o.name, code);
            ok = false;
        }
    }
    ErrorInfo left;
    const bool whole = !any_broken(a) || rebuild_broken_orders(a, left);
    a.cursor.rec = 0;
    load(a, current);
    if (ok && !whole) raise_left(left);
    return ok && whole;
}

}  // namespace vk::dbf
