/*
 * Starts the station's child, which opens the numbered table, selects its area and then runs the
 * caller's lock.
 */
#include "other_station.h"

#include "platform/dbf/dbf.h"
#include "tables/opener.h"

namespace vk::documents {

// The lock runs only after a successful open, and the comma makes the table's area current before
// the lock is called.
OtherStation::OtherStation(int table, const std::function<bool()>& lock)
    : station_([table, lock] { return tables::KORAOPEN(table, {}, "AP") && (dbf::select(table), lock()); }) {}

}  // namespace vk::documents
