// Numbered file handles as the program's low-level file functions use them: open, create, read, write, seek and
// close by number, with the DOS error of the last operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vk::os {

// Open modes: the low two bits choose read (0), write (1) or both (2); sharing bits above them are accepted
// and left to the table engine's locks.
inline constexpr int kOpenRead = 0, kOpenWrite = 1, kOpenReadWrite = 2;

// A handle (non-negative), or -1 with file_error() set.
int file_open(std::string_view program_path, int mode = kOpenRead);
// Creates or truncates the file, open for reading and writing.
int file_create(std::string_view program_path);
bool file_close(int handle);
// Reads up to n bytes at the file position; returns how many were read (fewer at the end of the file).
size_t file_read(int handle, char* buffer, size_t n);
// Writes at the file position; returns how many bytes were written.
size_t file_write(int handle, std::string_view bytes);
// Moves the file position (origin 0 start, 1 current, 2 end); returns the new position, or -1.
int64_t file_seek(int handle, int64_t offset, int origin = 0);
// The DOS error of the last file operation, 0 when it succeeded.
int file_error();

// Enters FOPEN, FCREATE, FCLOSE, FREAD, FREADSTR, FWRITE, FSEEK and FERROR for by-name calls.
void register_file_functions();

}  // namespace vk::os
