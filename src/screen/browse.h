// Browses in a dialog window: the current table or an array of rows shown as a grid of columns (pictures, frozen
// columns, panning, mouse, a search as the user types), the marking chooser over a table, and a form field's
// lookup through the table browse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::screen {

// A column: {heading, expression text (table) or element index (array), picture, frozen, expression, width}.
struct BrowseColumn {
    std::string heading;
    Value source;  // the expression text, a block, or an element index
    std::string picture;
    bool frozen = false;
    bool expression = false;
    int width = 0;  // 0: from the heading and the value
};
std::vector<BrowseColumn> columns_of(const Value& columns);

// Display width of a value: text length, a number or date as shown, 1 for a logical, 0 otherwise.
int display_width(const Value& value, const std::string& picture);
// The longer of the heading and the value of the expression in the current record.
int BROW_DLUGOSC(const std::string& heading, const Value& expression, const Value& picture);

struct BrowseWindow {
    int top = 0, left = 0, bottom = 0, right = 0;
    bool too_wide = false;
};
// The window for the columns and the rows needed, at least `width` wide.
BrowseWindow UST_WSP(const Value& columns, int rows, int width = 0, int extra_width = 0);

// The text's lines (";" breaks) wrapped to the width.
std::vector<std::string> FRMHEAD(const std::string& text, int width);

// The table browse: the chosen record number, 0 on Esc (a negative coordinate is computed). seek is
// {search prefix, start value, search column, scope prefix}; texts a title or {title, header, footer}.
uint32_t KORABROWSE(int top, int left, int bottom, int right, const Value& columns, const Value& seek,
                    const Value& texts, int align = 0, const Value& skip_condition = {});
// The array browse: the chosen row, 0 on Esc, -1 after Ctrl+Enter. seek is {, start text, search column,
// current row, visible row} (the visible row is written back); user_keys {key, callback(position, leave,
// continue)}.
int KORAABROWSE(int top, int left, int bottom, int right, const Value& columns, const Value& seek,
                const Value& texts, const Value& rows, int align = 0, const Value& user_keys = {});

// The marking chooser: the marked record numbers in marking order.
inline constexpr size_t kMaxMarks = 4096;
std::vector<uint32_t> MYLISTCHOOSE(int top, int left, int bottom, int right, const Value& columns,
                                   const Value& seek, const Value& texts, int align = 0, bool single_pass = false);
// Marks to start the next chooser with.
void SETCHECK(const std::vector<uint32_t>& marks);

// Moves n records among those for which the condition holds; the count moved.
long CONDSKIP(long n, const Value& condition);
// Moves to the first (last) record whose key begins with the prefix; false when there is none.
bool MYBLOCKTOP(const std::string& prefix);
bool MYBLOCKBOTTOM(const std::string& prefix);

void register_browse_functions();

}  // namespace vk::screen
