// The files of an open table, for those who must save or restore them whole.
#include "platform/dbf/area.h"

namespace vk::dbf {

std::vector<std::string> table_files(int area) {
    std::vector<std::string> files;
    Area* a = area_ptr(area);
    if (!a || !a->table) return files;
    files.push_back(a->table->path().string());
    if (Memo* memo = a->table->memo()) files.push_back(memo->file().path().string());
    for (const Order& o : a->orders) files.push_back(o.ntx->path().string());
    return files;
}

}  // namespace vk::dbf
