// The output device ("SCREEN" or "PRINTER") and the print stream behind "PRINTER": closed (output dropped) or
// directed into a file that receives exactly the bytes written, with the print row and column.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vk::term {

enum class Device { Screen, Printer };
Device device();
Device set_device(Device device);  // returns the previous one

// Directs the stream into a file (created when missing; replaced or appended to). The stream closes first.
// Returns 0 or the DOS error of the open (2 not found, 3 path not found, 5 access denied ...).
int print_open(const std::filesystem::path& host_file, bool append);
// Directs the stream into a new file that takes the name's place when the stream closes (os::WholeFile): an output
// file is made whole, and a link at the name is replaced, never written through.
int print_open_whole(const std::filesystem::path& host_file);
// Writes what is pending and closes the file: false (and still open, the bytes still pending) when the write
// failed. A closed stream gives true. A file opened whole takes its name's place here; false when it could not
// (the stream is closed then).
bool print_close();
// Closes the stream giving up what it holds: a file opened whole never takes its name's place, the name keeping
// what it held (one opened in place keeps what was written).
void print_drop();
bool print_is_open();
const std::filesystem::path& print_path();

// Writes bytes at the print position, advancing it (CR: column 0, LF: next row, FF: row 0, any other byte: next
// column). Bytes are buffered; false when writing to the file failed: the bytes not written stay pending and
// go first with the next write or flush. A closed stream drops the bytes and gives true.
bool print_write(std::string_view bytes);
bool print_flush();
// The bytes a failed write left, taken out of the stream, and put back (ahead of anything pending, the print
// position unchanged) to go with the next flush. A file opened whole whose bytes were taken and not put back is
// dropped when the stream closes: its name keeps what it held.
std::string print_take_pending();
void print_put_pending(std::string_view bytes);

// The print position.
int prow();
int pcol();
void set_prc(int row, int col);
// Moves the print position by writing: a later row CR LF per row, a later column blanks; an earlier row FF CR
// and then from row 0, an earlier column CR LF and then blanks. False when a write failed.
bool print_pos(int row, int col);
// A form feed: FF CR, the position back to row 0, column 0.
bool print_eject();

}  // namespace vk::term
