// Whole-file reads and writes by program path, with failures in the DOS numbering the program's messages use.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace vk::os {

// Reads the whole file into out; returns 0 or the DOS error (2 not found, 3 path not found, 5 access denied ...).
int read_file(std::string_view program_path, std::string& out);

// Writes the file whole, replacing any file of that name in one step: a reader sees the old content or the
// new, never a part, and a failed write leaves the old file as it was. A file that exists keeps its
// permissions; one that may not be written (no write permission, read-only for everybody, or no regular file)
// is not replaced (5). Returns 0 or the DOS error.
int replace_file(std::string_view program_path, std::string_view bytes);
// The same by host path; a file made new gets new_mode (less the umask).
int replace_host_file(const std::filesystem::path& host, std::string_view bytes, mode_t new_mode = 0666);

// A file written whole by parts: the bytes go into a new file beside the name (held locked while written), which
// takes the name's place only when commit() succeeds, as replace_host_file does. A link at the name is replaced,
// never written through; a copy not committed is removed and the name left as it was.
class WholeFile {
  public:
    WholeFile() = default;
    ~WholeFile() { abandon(); }
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;

    // Starts the copy for the file at the host path; a file made new gets new_mode (less the umask). 0 or the
    // DOS error; a file at the name that may not be written is not replaced (5).
    int open(const std::filesystem::path& host, mode_t new_mode = 0666);
    bool is_open() const { return fd_ >= 0; }
    // Appends to the copy. 0 or the DOS error, with how much was written before it in written.
    int write(std::string_view bytes, size_t* written = nullptr);
    // Puts the copy in the name's place. 0 or the DOS error; the copy is gone after it.
    int commit();
    // Removes the copy; the name stays as it was.
    void abandon();

  private:
    std::filesystem::path host_;
    std::string temp_;
    int fd_ = -1;
};
// The mode and group of a file, which the file the program writes in its place keeps (the administrator may give
// the suite's files to one group of users).
struct Permissions {
    bool known = false;  // the file existed
    mode_t mode = 0;
    gid_t group = 0;
};
Permissions permissions_of(const std::filesystem::path& host);
// Gives the file open at fd (or at a host path) the permissions of the file it replaces; nothing when they are not
// known. The group only where the system lets this user give it. 0 or errno.
int give_permissions(int fd, const Permissions& p);
int give_permissions(const std::filesystem::path& host, const Permissions& p);

// Removes the copies a replacement of the file killed part way left beside it ("<name>.~<pid>"), each only when
// the process of its number is gone from this machine and no program holds it. Returns how many went.
int remove_unfinished_copies(const std::filesystem::path& host);

// 0 when the existing file at the host path may be written: the permissions allow it and at least one write
// permission bit is set (a read-only file stays so even for the superuser). Else the DOS error.
int check_writable(const std::filesystem::path& host);

// Whether a file of this program path can be created, never truncating or deleting one that exists: an
// existing file is tested for writing; a missing one is created exclusively, then removed unless keep is set.
// Returns 0 or the DOS error.
int probe_create(std::string_view program_path, bool keep = false);

// How many more files can be open at once, up to max: the null device is opened until a failure or max, and
// every handle obtained is closed again.
int count_openable(int max);

}  // namespace vk::os
