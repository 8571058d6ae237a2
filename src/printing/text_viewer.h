// The text viewer of print files and previews: lines read on demand (never the whole file), moved through with
// the arrows, pages, Home and End, shifted sideways by ten columns, and searched forwards or backwards.
#pragma once

#include <filesystem>
#include <string>

namespace vk::printing {

// The full-screen viewer in the frame "Przeglądanie zbioru: " + name.
void VIEWFILE(const std::string& name);
void view_file(const std::filesystem::path& host, const std::string& name);
// The viewer in a rectangle of the screen.
void VIEWTXT(const std::string& name, int top, int left, int bottom, int right);
void view_text(const std::filesystem::path& host, const std::string& name, int top, int left, int bottom, int right);

void register_text_viewer_functions();

}  // namespace vk::printing
