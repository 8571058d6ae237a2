/*
 * Runs a forked child as another station and drives it over two pipes: the parent writes a
 * one-byte work index on ask_, and the child answers with one byte on told_, first for open and
 * then for each piece of work asked. let_go sends 0xFF to end the child, reaps it and closes every
 * pipe end.
 */
#include "support/station.h"

#include <sys/wait.h>
#include <unistd.h>

#include "support/child_process.h"

namespace vk::test {

Station::Station(const std::function<bool()>& open, std::vector<std::function<bool()>> work) {
    if (pipe(ask_) != 0 || pipe(told_) != 0) {
        ADD_FAILURE() << "no pipe for the station";
        return;
    }
    child_ = fork_child();
    if (child_ == 0) {
        char c = open() ? 1 : 0;
        for (;;) {
            if (write(told_[1], &c, 1) != 1) break;
            unsigned char n = 0;
            // A closed pipe or an index outside work ends the loop, and the child with it.
            if (read(ask_[0], &n, 1) != 1 || n >= work.size()) break;
            c = work[n]() ? 1 : 0;
        }
        end_child();
    }
    char c = 0;
    ready_ = child_ > 0 && read(told_[0], &c, 1) == 1 && c == 1;
}

bool Station::run(size_t n) {
    const auto asked = static_cast<unsigned char>(n);
    char c = 0;
    return child_ > 0 && write(ask_[1], &asked, 1) == 1 && read(told_[0], &c, 1) == 1 && c == 1;
}

void Station::let_go() {
    if (child_ > 0) {
        const unsigned char end = 0xFF;
        (void)!write(ask_[1], &end, 1);
        int status = 0;
        waitpid(child_, &status, 0);
        EXPECT_TRUE(exited_with(status));
        child_ = 0;
    }
    for (int* fd : {&ask_[0], &ask_[1], &told_[0], &told_[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
}

}  // namespace vk::test
