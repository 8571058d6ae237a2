// What other layers may learn of an open area beyond its records (its files) and the one thing they may change
// about it (its aliases).
#include "platform/dbf/internal/area.h"
#include "platform/text/cp852.h"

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

bool set_alias(std::string_view alias, int area) {
    Area* a = area_ptr(area);
    const std::string name = text::upper(text::alltrim(alias));
    if (!a || name.empty()) return false;
    const int holder = area_of(name);
    if (holder && holder != a->number) return false;
    a->alias = name;
    return true;
}

bool set_second_alias(std::string_view alias, int area) {
    Area* a = area_ptr(area);
    if (!a) return false;
    const std::string name = text::upper(text::alltrim(alias));
    const int holder = name.empty() ? 0 : area_of(name);
    if (holder && holder != a->number) return false;
    a->second_alias = name;
    return true;
}

}  // namespace vk::dbf
