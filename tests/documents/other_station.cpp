#include "other_station.h"

#include <sys/wait.h>
#include <unistd.h>

#include "platform/dbf/dbf.h"
#include "tables/opener.h"

namespace vk::documents {

OtherStation::OtherStation(int table, const std::function<bool()>& lock) {
    if (pipe(ready_) != 0 || pipe(done_) != 0) return;
    child_ = fork();
    if (child_ == 0) {
        char c = tables::KORAOPEN(table, {}, "AP") && (dbf::select(table), lock()) ? 1 : 0;
        (void)!write(ready_[1], &c, 1);
        (void)!read(done_[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    held_ = child_ > 0 && read(ready_[0], &c, 1) == 1 && c == 1;
}

void OtherStation::let_go() {
    if (child_ > 0) {
        const char c = 1;
        (void)!write(done_[1], &c, 1);
        waitpid(child_, nullptr, 0);
        child_ = 0;
    }
    for (int* fd : {&ready_[0], &ready_[1], &done_[0], &done_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace vk::documents
