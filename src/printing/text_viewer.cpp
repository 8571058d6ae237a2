#include "printing/text_viewer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/os/paths.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "printing/file_dialogs.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"

namespace vk::printing {
namespace {

constexpr int64_t kLine = 1024;
constexpr int kF3 = term::key::F2 - 1;

// Lines of a file read where they are needed: a line is at most 1024 bytes (a longer one goes on in the next),
// ended by CR LF.
class LineFile {
  public:
    explicit LineFile(int fd) : fd_(fd) {
        struct stat st {};
        size_ = ::fstat(fd, &st) == 0 ? st.st_size : 0;
    }
    ~LineFile() { ::close(fd_); }
    int64_t size() const { return size_; }

    // The line at an offset and the offset of the next one (size() at the end).
    std::string line(int64_t at, int64_t* next = nullptr) const {
        const std::string_view block = view(at, kLine + 2);
        const size_t end = block.find("\r\n");
        if (end != std::string_view::npos && static_cast<int64_t>(end) <= kLine) {
            if (next) *next = at + static_cast<int64_t>(end) + 2;
            return std::string(block.substr(0, end));
        }
        const std::string_view text = block.substr(0, static_cast<size_t>(std::min<int64_t>(kLine, block.size())));
        if (next) *next = at + static_cast<int64_t>(text.size());
        return std::string(text);
    }
    bool has_next(int64_t at) const {
        int64_t next = 0;
        line(at, &next);
        return next < size_;
    }
    // The start of the line before the one at `at` (the same lines as reading forwards); -1 at the first line.
    int64_t previous(int64_t at) const {
        if (at <= 0) return -1;
        int64_t end = at;
        if (at >= 2 && read(at - 2, 2) == "\r\n") end = at - 2;
        // The start of the whole line that ends at `end`.
        int64_t start = end;
        while (start > 0) {
            const int64_t from = std::max<int64_t>(0, start - 4096);
            const std::string block = read(from, start - from);
            const size_t cr = block.rfind("\r\n");
            if (cr != std::string::npos) {
                start = from + static_cast<int64_t>(cr) + 2;
                break;
            }
            start = from;
            if (from == 0) break;
        }
        if (end == start) return start;
        return start + (end - 1 - start) / kLine * kLine;
    }

  private:
    // Bytes of the file through a window kept in memory (64 kB, placed ahead of the read, or behind it when
    // reading moves backwards), so that stepping line by line costs no system call per line.
    std::string_view view(int64_t at, int64_t n) const {
        n = std::max<int64_t>(std::min(n, size_ - at), 0);
        if (at < window_at_ || at + n > window_at_ + static_cast<int64_t>(window_.size())) {
            const int64_t start = at < window_at_ ? std::max<int64_t>(0, at + n - kWindow) : at;
            window_.resize(static_cast<size_t>(std::max(kWindow, n)));
            const ssize_t got = ::pread(fd_, window_.data(), window_.size(), start);
            window_.resize(got > 0 ? static_cast<size_t>(got) : 0);
            window_at_ = start;
        }
        const int64_t from = at - window_at_;
        const int64_t count = std::clamp<int64_t>(static_cast<int64_t>(window_.size()) - from, 0, n);
        return std::string_view(window_).substr(static_cast<size_t>(from), static_cast<size_t>(count));
    }
    std::string read(int64_t at, int64_t n) const { return std::string(view(at, n)); }
    static constexpr int64_t kWindow = 65536;
    int fd_;
    int64_t size_ = 0;
    mutable std::string window_;
    mutable int64_t window_at_ = 0;
};

struct Search {
    std::string text;
    bool forward = true;
    bool case_sensitive = false;
    bool given = false;
};

Search& last_search() {
    static Search s;
    return s;
}

bool ask_search(Search& s) {
    auto text = std::make_shared<Value>(s.text + std::string(20 - std::min<size_t>(20, s.text.size()), ' '));
    auto forward = std::make_shared<Value>(s.forward);
    auto exact = std::make_shared<Value>(s.case_sensitive);
    Value fields = Value::make_array();
    fields.push(startup::alert_get(text, {.row = 0, .col = 0, .picture = "@S20", .prompt = "Łańcuch "}));
    fields.push(startup::check_box(forward, 1, 0));
    fields.push(startup::label_field(" w przód", 1, 4));
    fields.push(startup::check_box(exact, 2, 0));
    fields.push(startup::label_field(" rozróżniaj małe/duże", 2, 4));
    if (startup::alert_form("Szukanie", fields) != 1) return false;
    s.text = std::string(text::alltrim(text->text_or()));
    s.forward = forward->logical_or(true);
    s.case_sensitive = exact->logical_or(false);
    s.given = true;
    return true;
}

bool matches(const std::string& line, const Search& s) {
    if (s.case_sensitive) return line.find(s.text) != std::string::npos;
    return text::upper(line).find(text::upper(s.text)) != std::string::npos;
}

}  // namespace

void view_text(const std::filesystem::path& host, const std::string& name, int top, int left, int bottom, int right) {
    const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        startup::alert(no_access_text(name, os::dos_error(errno)));
        return;
    }
    const LineFile file(fd);
    const int rows = std::max(bottom - top + 1, 1), width = std::max(right - left + 1, 1);
    int64_t first = 0;  // the line on the window's first row
    int row = 0;        // the cursor's row in the window
    int shift = 1;      // the horizontal offset (from 1)
    Search& search = last_search();
    screen::koment("Strzałki,PgUp,PgDn,Home,End, F2-szukaj, F3-ponów, Esc-wyjście");
    auto current = [&] {
        int64_t at = first;
        for (int i = 0; i < row; ++i) file.line(at, &at);
        return at;
    };
    auto down = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const int64_t at = current();
            if (!file.has_next(at)) return;
            if (row < rows - 1) {
                ++row;
            } else {
                file.line(first, &first);
            }
        }
    };
    auto up = [&](int n) {
        for (int i = 0; i < n; ++i) {
            if (row > 0) {
                --row;
            } else {
                const int64_t prev = file.previous(first);
                if (prev < 0) return;
                first = prev;
            }
        }
    };
    for (;;) {
        term::begin_update();
        int64_t at = first;
        for (int r = 0; r < rows; ++r) {
            std::string shown;
            if (at < file.size() || (r == 0 && at == 0)) {
                std::string line = file.line(at, &at);
                // Control characters (a page break's FF CR, a printer's codes) take no place on the screen.
                std::erase_if(line, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
                shown = line.size() >= static_cast<size_t>(shift) ? line.substr(static_cast<size_t>(shift - 1)) : "";
            } else {
                at = file.size() + 1;
            }
            shown.resize(static_cast<size_t>(width), ' ');
            term::write_at(top + r, left, shown, r == row ? term::enhanced() : term::standard());
        }
        term::end_update();
        const term::Event e = term::next_event();
        const int key = e.code;
        if (key == term::key::Esc) break;
        const int64_t here = current();
        switch (key) {
            case term::key::Left: shift = std::max(shift - 10, 1); break;
            case term::key::Right:
                if (shift + 10 <= static_cast<int>(file.line(here).size()) - 10) shift += 10;
                break;
            case term::key::Down: down(1); break;
            case term::key::Up: up(1); break;
            case term::key::PgDn:
                // A screen on; at the end the cursor goes to the last line.
                for (int i = 0; i < rows; ++i) {
                    int64_t below = first;
                    for (int r = 0; r < rows; ++r) file.line(below, &below);
                    if (below < file.size()) {
                        file.line(first, &first);
                    } else {
                        down(1);
                    }
                }
                break;
            case term::key::PgUp:
                for (int i = 0; i < rows; ++i) {
                    const int64_t prev = file.previous(first);
                    if (prev >= 0) {
                        first = prev;
                    } else if (row > 0) {
                        --row;
                    }
                }
                break;
            case term::key::Home:
                first = 0;
                row = 0;
                break;
            case term::key::End: {
                int64_t last = file.size() > 0 ? file.previous(file.size()) : 0;
                if (file.size() > 0 && !file.has_next(std::max<int64_t>(last, 0)) && last >= 0) first = last;
                row = 0;
                // Show the last screen with the cursor on the last line.
                for (int i = 1; i < rows; ++i) {
                    const int64_t prev = file.previous(first);
                    if (prev < 0) break;
                    first = prev;
                    ++row;
                }
                break;
            }
            case term::key::F2:
            case kF3: {
                if ((key == term::key::F2 || !search.given) && !ask_search(search)) break;
                if (search.text.empty()) break;
                int64_t pos = here;
                long count = 0;
                bool found = false;
                for (;;) {
                    int64_t next = -1;
                    if (search.forward) {
                        file.line(pos, &next);
                        if (next >= file.size()) break;
                    } else {
                        next = file.previous(pos);
                        if (next < 0) break;
                    }
                    pos = next;
                    if (++count % 1000 == 0) screen::koment("Przeszukano: " + std::to_string(count));
                    if (matches(file.line(pos), search)) {
                        found = true;
                        break;
                    }
                }
                screen::koment("Strzałki,PgUp,PgDn,Home,End, F2-szukaj, F3-ponów, Esc-wyjście");
                if (found) {
                    first = pos;
                    row = 0;
                } else {
                    startup::alert("Brak: " + search.text);
                }
                break;
            }
            default: break;
        }
    }
}

void VIEWTXT(const std::string& name, int top, int left, int bottom, int right) {
    view_text(os::to_host(name), name, top, left, bottom, right);
}

void view_file(const std::filesystem::path& host, const std::string& name) {
    // A window over the whole screen, whatever window is open: what lies under it comes back on leaving.
    term::push_window(0, 0, term::kRows - 1, term::kCols - 1);
    term::box(1, 0, term::kRows - 2, term::kCols - 1, term::kDoubleFrame, term::standard());
    const std::string title = " Przeglądanie zbioru: " + name + " ";
    term::write_at(1, std::max(0, (term::kCols - static_cast<int>(title.size())) / 2), title);
    view_text(host, name, 2, 1, term::kRows - 3, term::kCols - 2);
    term::pop_window();
}

void VIEWFILE(const std::string& name) { view_file(os::to_host(name), name); }

void register_text_viewer_functions() {
    register_function("VIEWFILE", &VIEWFILE);
    register_function("VIEWTXT", &VIEWTXT);
}

}  // namespace vk::printing
