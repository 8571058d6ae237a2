// Record and file locks and appends, under the lock scheme of shared_file.h.
#include "platform/calls/error.h"
#include "platform/dbf/internal/area.h"

namespace vk::dbf {

void release_locks(Area& a) {
    a.ahead_count = 0;
    SharedFile& f = a.table->file();
    const bool shared = !a.table->exclusive();
    if (shared && a.append_held && !a.flocked) {
        for (uint32_t n : a.locks) f.unlock_record(n);  // the append lock stays
    } else if (shared && (a.flocked || !a.locks.empty())) {
        f.unlock_all();
        if (a.append_held) a.append_held = f.lock_append();
    }
    a.locks.clear();
    a.flocked = false;
}

bool hold_still() {
    Area* a = area_ptr();
    if (!a) return false;
    if (a->table->exclusive() || a->still) return true;
    write_pending(*a);
    if (a->flocked || a->append_held || !a->locks.empty() || !a->table->file().lock_still()) return false;
    a->still = true;
    a->ahead_count = 0;
    a->table->reread_count();
    for (Order& o : a->orders) o.ntx->hold_still();
    if (!a->eof) load(*a, a->recno);  // as it stands now
    return true;
}

void end_still(Area& a) {
    if (!a.still) return;
    a.still = false;
    a.ahead_count = 0;
    for (Order& o : a.orders) o.ntx->release_still();
    a.table->file().unlock_all();
}

void release_still() {
    if (Area* a = area_ptr()) end_still(*a);
}

bool lock_index_rebuild(bool rebuilding) {
    Area& a = need();
    return a.table->exclusive() || a.table->file().lock_index_rebuild(rebuilding);
}

void unlock_index_rebuild() {
    Area* a = area_ptr();
    if (a && !a->table->exclusive()) a->table->file().unlock_index_rebuild();
}

bool hold_append() {
    Area& a = need();
    end_still(a);
    if (a.append_held || a.table->exclusive()) return true;
    if (a.flocked) return a.append_held = true;  // the file lock covers it, and it stays when that goes
    if (!a.table->file().lock_append()) return false;
    return a.append_held = true;
}

void release_append() {
    Area* a = area_ptr();
    if (!a || !a->append_held) return;
    a->append_held = false;
    if (!a->table->exclusive() && !a->flocked) a->table->file().unlock_append();
}


bool rlock(uint32_t n, bool keep) {
    Area* a = area_ptr();
    if (!a) return false;
    write_pending(*a);
    end_still(*a);
    a->ahead_count = 0;
    if (!keep && !a->locks.count(n)) release_locks(*a);
    if (n < 1 || (n > a->table->count() && n > a->table->reread_count())) return false;
    if (a->table->exclusive() || a->flocked || a->locks.count(n)) {
        a->locks.insert(n);
    } else {
        if (!a->table->file().lock_record(n)) return false;
        a->locks.insert(n);
    }
    if (n == a->recno) load(*a, n);  // read again under the lock
    return true;
}

bool adopt_record_lock(uint32_t n) {
    Area* a = area_ptr();
    if (!a) return false;
    write_pending(*a);
    end_still(*a);
    a->ahead_count = 0;
    if (n < 1 || (n > a->table->count() && n > a->table->reread_count())) return false;
    a->locks.insert(n);
    if (n == a->recno) load(*a, n);
    return true;
}

bool rlock(bool keep) {
    Area* a = area_ptr();
    return a && !a->eof && rlock(a->recno, keep);
}

bool flock() {
    Area* a = area_ptr();
    if (!a) return false;
    write_pending(*a);
    end_still(*a);
    if (a->flocked) return true;
    release_locks(*a);
    if (!a->table->exclusive() && !a->table->file().lock_file()) return false;
    a->flocked = true;
    if (!a->eof) load(*a, a->recno);
    return true;
}

void unlock() {
    Area* a = area_ptr();
    if (!a) return;
    write_pending(*a);
    release_locks(*a);
}

void unlock_record(uint32_t n) {
    Area* a = area_ptr();
    if (!a || !a->locks.count(n)) return;
    write_pending(*a);
    a->ahead_count = 0;
    a->locks.erase(n);
    // Inside a file lock or in exclusive use the record holds no lock of its own.
    if (!a->table->exclusive() && !a->flocked) a->table->file().unlock_record(n);
}

bool is_locked(uint32_t n) {
    Area* a = area_ptr();
    if (!a) return false;
    if (n == 0) n = a->recno;
    return a->flocked || a->locks.count(n) > 0;
}

std::vector<uint32_t> locked_records() {
    Area* a = area_ptr();
    return a ? std::vector<uint32_t>(a->locks.begin(), a->locks.end()) : std::vector<uint32_t>();
}

bool append(bool keep) {
    Area& a = need();
    end_still(a);
    // A change to the last record, on a table without orders, goes to the file in one write with the new
    // record, under the lock it was made under.
    const bool shared = !a.table->exclusive() && !a.flocked;
    bool carry = a.dirty && shared && a.orders.empty() && a.recno > 0 && a.recno == a.table->count();
    if (!carry) write_pending(a);
    if (a.table->read_only()) {
        raise(gen::kReadOnly, "Zbiór otwarty tylko do odczytu", a.program_path);
        return false;
    }
    SharedFile& f = a.table->file();
    // Record locks given up by this append go with the append lock in one call once the new record is locked.
    const bool release_after = !keep && shared;
    if (!keep && !release_after) release_locks(a);
    const bool lock_needed = !a.table->exclusive() && !a.flocked;
    auto refuse = [&](bool holding_append_lock) {
        if (holding_append_lock && !a.append_held) f.unlock_append();
        if (carry) write_pending(a);
        if (release_after) release_locks(a);
        set_neterr(true);
        return false;
    };
    if (lock_needed && !a.append_held && !f.lock_append()) return refuse(false);
    const std::string blank = a.table->blank_record();
    uint32_t n = 0;
    if (lock_needed) {
        // The new record is locked before the count that makes it visible is written.
        n = a.table->recount() + 1;
        if (!f.lock_record(n)) return refuse(true);
    }
    try {
        if (carry && a.recno + 1 != n) {  // another program appended since
            a.dirty = false;
            a.table->write_record(a.recno, a.buf);
            carry = false;
        }
        if (carry) a.dirty = false;
        n = a.table->append_record(blank, lock_needed, carry ? &a.buf : nullptr);
    } catch (const WriteFailure& w) {
        carry = false;  // the changed record failed with the new one
        if (lock_needed && n) f.unlock_record(n);
        refuse(lock_needed);
        set_neterr(false);  // not a lock held elsewhere: the write failed
        raise(gen::kWrite, "Błąd zapisu", a.program_path, w.dos_code);
        return false;
    }
    if (release_after && a.append_held) {
        for (uint32_t held : a.locks) f.unlock_record(held);
        a.locks.clear();
        a.ahead_count = 0;
    } else if (release_after) {
        f.unlock_all_but(n);
        a.locks.clear();
        a.ahead_count = 0;
    } else if (lock_needed && !a.append_held) {
        f.unlock_append();
    }
    a.locks.insert(n);
    a.recno = n;
    a.appended = n;
    a.buf = blank;
    a.eof = a.bof = a.found = false;
    a.dirty = false;
    a.snapshot = false;
    a.cursor.rec = 0;
    if (a.table->exclusive() && !a.orders.empty()) {
        // Nobody else reads the orders: the new record joins them once, with the keys it is given, when it is
        // written (every move and every use of an order writes it first).
        a.old_keys.assign(a.orders.size(), std::string());
        a.old_in.assign(a.orders.size(), 0);
        a.old_known.assign(a.orders.size(), 1);
        a.snapshot = true;
        a.dirty = true;
    } else {
        for (auto& o : a.orders) {
            try {
                if (order_for_of(a, o)) o.ntx->insert(NtxEntry{order_key_of(a, o), n});
            } catch (const WriteFailure& f) {
                raise_index_write(o, f.dos_code);
                return false;
            }
        }
    }
    set_neterr(false);
    return true;
}

bool cancel_append() {
    Area& a = need();
    if (a.eof || a.appended == 0 || a.recno != a.appended) return false;
    const uint32_t n = a.recno;
    a.appended = 0;
    // The orders hold the record under the keys it was appended with: they change with it.
    take_snapshot(a);
    a.buf = a.table->blank_record();
    a.buf[0] = '*';
    a.dirty = true;
    if (a.table->exclusive() && n == a.table->count()) {
        a.dirty = a.snapshot = false;
        try {
            for (size_t i = 0; i < a.orders.size(); ++i) {
                need_old_key(a, i);
                if (a.old_in[i]) a.orders[i].ntx->erase(NtxEntry{a.old_keys[i], n});
            }
            a.table->set_count(n - 1);
        } catch (const WriteFailure& f) {
            raise(gen::kWrite, "Błąd zapisu", a.program_path, f.dos_code);
            return false;
        }
        load_phantom(a);
        return true;
    }
    write_pending(a);
    return true;
}

}  // namespace vk::dbf
