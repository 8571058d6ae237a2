/*
 * Creates a catalogue table's missing files from its descriptor. After KORAPREPARE, dir_source
 * holds the directory; the structure is then resolved, the directory made, and the DBF created
 * only when absent. The table is then opened exclusively in the first free area to build each
 * missing index file, and the previously selected area is restored before returning.
 */
#include "tables/install_tables.h"

#include <filesystem>

#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "tables/catalogue.h"
#include "tables/opener.h"

namespace vk::tables {

bool create_table_files(int number) {
    std::optional<TableDescriptor> d = KORAFILE(number);
    if (!d || d->fields.empty()) return false;
    KORAPREPARE(*d);
    const auto fields = NEWSTRUCTURE(d->fields);
    if (!fields) return false;  // a width taken from a field the list lacks: nothing is made
    const std::string dir = d->dir_source;
    std::error_code ec;
    std::filesystem::create_directories(os::to_host(dir), ec);
    const std::string table = dir + d->dbf;
    if (!std::filesystem::exists(os::to_host(table)) && !dbf::create(table, *fields)) return false;
    bool ok = true;
    const int previous = dbf::select();
    // A free area is used so the caller's open tables are not disturbed.
    const int area = dbf::first_free(1);
    dbf::select(area);
    if (dbf::use(table, {.exclusive = true, .read_only = false, .alias = {}})) {
        for (const IndexEntry& index : d->indexes) {
            const std::string file = dir + index.file;
            // An existing index file is kept as it is, whatever its stored key.
            if (std::filesystem::exists(os::to_host(file))) continue;
            dbf::IndexPlan layout;
            layout.key = dbf::compile(index.key);
            if (!index.for_cond.empty()) layout.for_cond = dbf::compile(index.for_cond);
            layout.unique = index.unique;
            // The call comes before ok, so one failure does not skip the remaining indexes.
            ok = dbf::create_index(file, layout) && ok;
        }
        dbf::close(area);
    } else {
        ok = false;
    }
    dbf::select(previous);
    return ok;
}

}  // namespace vk::tables
