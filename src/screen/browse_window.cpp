// The browse's window and columns: the columns as given, their widths, the window sized and placed for them,
// and its title, header and footer lines.
#include "screen/browse.h"

#include <algorithm>
#include <cmath>

#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "screen/colors.h"
#include "screen/internal/browse_frame.h"
#include "screen/internal/screen_values.h"

namespace vk::screen {

namespace {

// Rounds halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3; UST_WSP uses it to centre
// the window.
int round_half(double v) { return static_cast<int>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

// A text value is the title alone. An array gives title, header and footer, with header and footer
// split into lines by FRMHEAD at `wrap`. Any other value leaves every text empty.
Texts texts_of(const Value& texts, int wrap) {
    Texts t;
    if (texts.is_text()) {
        t.title = texts.text();
    } else if (texts.is_array()) {
        if (texts.size() >= 1) t.title = texts.at(1).text_or();
        if (texts.size() >= 2) t.header = FRMHEAD(texts.at(2).text_or(), wrap);
        if (texts.size() >= 3) t.footer = FRMHEAD(texts.at(3).text_or(), wrap);
    }
    return t;
}

// The length in bytes of the longest line, or 0 for no lines.
size_t widest(const std::vector<std::string>& lines) {
    size_t w = 0;
    for (const std::string& s : lines) w = std::max(w, s.size());
    return w;
}

// Always returns exactly `width` characters: truncated, or padded with spaces. align 1 puts the
// text on the right, 2 on the left, anything else centres it. For example, "ab" at width 7 centred
// gets gap 5, so 2 spaces before and 3 after.
std::string aligned(const std::string& s, size_t width, int align) {
    if (s.size() >= width) return s.substr(0, width);
    const size_t gap = width - s.size();
    const size_t before = align == 1 ? gap : align == 2 ? 0 : gap / 2;
    return std::string(before, ' ') + s + std::string(gap - before, ' ');
}

bool missing(int v) { return v < 0; }

}  // namespace

// Sizes (when needed), opens and draws the window.
Frame open_frame(int top, int left, int bottom, int right, const Value& columns_value, const Value& texts,
                 int rows_needed, int align, int extra_width) {
    Frame f;
    // The window counts as given only when all four coordinates are non-negative. Texts then wrap
    // to the window's inner width; otherwise they wrap to the screen width minus 6.
    const bool given = !missing(top) && !missing(left) && !missing(bottom) && !missing(right);
    f.texts = texts_of(texts, given ? std::max(1, right - left - 3) : kScreenWidth - 6);
    f.align = align;
    const size_t common = std::max(widest(f.texts.header), widest(f.texts.footer));
    if (given) {
        f.window = {top, left, bottom, right, false};
    } else {
        // The height is the data rows plus the header and footer lines plus 3. For example, 10
        // rows with one header line and one footer line need 15.
        const int needed = rows_needed + static_cast<int>(f.texts.header.size() + f.texts.footer.size()) + 3;
        // The window is at least as wide as the longest of the title, header and footer lines,
        // plus 3.
        f.window = UST_WSP(columns_value, needed, static_cast<int>(std::max(common, f.texts.title.size())) + 3,
                           extra_width);
        // Each coordinate the caller did give replaces the computed one on its own, so a window
        // can be placed partly by hand.
        if (!missing(top)) f.window.top = top;
        if (!missing(left)) f.window.left = left;
        if (!missing(bottom)) f.window.bottom = bottom;
        if (!missing(right)) f.window.right = right;
    }
    // The colour is saved before drawing so close_frame can restore it after the window is popped.
    f.saved_color = term::color();
    term::push_window(f.window.top, f.window.left, f.window.bottom, f.window.right, {true, "ID_W_BROWSE"});
    term::set_color(color_var("C_K", "W+/N"));
    term::clear();
    const int w = term::max_col() + 1;
    term::box(0, 0, term::max_row(), term::max_col(), term::kSingleFrame, term::standard());
    if (!f.texts.title.empty()) {
        const std::string title = " " + f.texts.title + " ";
        // Centres " title " on the top frame line. For example, with w 40 and a 5-character padded
        // title, it starts at column 17.
        term::write_at(0, std::max(0, (w - static_cast<int>(title.size())) / 2), title.substr(0, static_cast<size_t>(w)));
    }
    int row = 1;
    for (const std::string& line : f.texts.header)
        term::write_at(row++, 2, aligned(line, static_cast<size_t>(std::max(1, w - 3)), align));
    f.grid_top = row;
    // The search line is the window's last row, the bottom line of the frame; the footer lines sit
    // just above it.
    const int search_row = term::max_row();
    int foot = search_row - static_cast<int>(f.texts.footer.size());
    for (const std::string& line : f.texts.footer)
        term::write_at(foot++, 2, aligned(line, static_cast<size_t>(std::max(1, w - 3)), align));
    // The grid fills the rows between the header and the footer, and keeps at least 2 rows even
    // when the window is too short for them.
    f.grid_rows = std::max(2, search_row - static_cast<int>(f.texts.footer.size()) - f.grid_top);
    if (f.window.too_wide) term::write_at(term::max_row(), std::max(0, w - 4), ">>");
    return f;
}

// Must follow open_frame with its Frame: it pops the window that open_frame pushed, then restores
// the saved colour.
void close_frame(const Frame& f) {
    term::pop_window();
    term::set_color(f.saved_color);
}

// Entries that are not arrays are skipped. Slots an entry lacks read as nil, so they take the
// defaults: an empty heading and picture, not frozen, not an expression, width 0.
std::vector<BrowseColumn> columns_of(const Value& columns) {
    std::vector<BrowseColumn> out;
    if (!columns.is_array()) return out;
    for (const Value& c : *columns.array()) {
        if (!c.is_array()) continue;
        auto slot = [&c](size_t n) { return c.size() >= n ? c.at(n) : Value(); };
        BrowseColumn d;
        d.heading = slot(1).text_or();
        d.source = slot(2);
        d.picture = slot(3).text_or();
        d.frozen = slot(4).logical_or(false);
        d.expression = slot(5).logical_or(false);
        d.width = static_cast<int>(slot(6).num_or(0));
        out.push_back(std::move(d));
    }
    return out;
}

// Text, numbers and dates are all measured after formatting with the picture; a logical is 1 wide,
// and any other type is 0.
int display_width(const Value& value, const std::string& picture) {
    switch (value.type()) {
        case Type::Text: return static_cast<int>(text::transform(value, picture).size());
        case Type::Number:
        case Type::Date: return static_cast<int>(text::transform(value, picture).size());
        case Type::Logical: return 1;
        default: return 0;
    }
}

// A block is evaluated with no arguments, and text goes through protected evaluation. A failed
// evaluation leaves nil, whose width is 0, so the heading length decides.
int BROW_DLUGOSC(const std::string& heading, const Value& expression, const Value& picture) {
    Value v;
    if (expression.is_block()) {
        v = expr::eval_block(expression, {});
    } else if (expression.is_text()) {
        const expr::Outcome o = expr::eval_protected(expression.text(), Trust::Program);
        if (o) v = o.value;
    }
    return std::max(static_cast<int>(heading.size()), display_width(v, picture.text_or()));
}

// Each column takes its given width, or, when that is 0 or less, the longer of its heading and its
// current value, plus 1 for a separator. The sum starts from extra_width. For example, with W 80
// and content 50, inner is 50, left is 14 and right is 65. With H 25 and 10 rows, top is 7 and
// bottom is 21; zero rows adds one line more.
BrowseWindow UST_WSP(const Value& columns, int rows, int width, int extra_width) {
    const int W = std::max(kScreenWidth, term::kCols), H = std::max(kScreenHeight, term::kRows);
    int content = extra_width;
    for (const BrowseColumn& c : columns_of(columns)) {
        int w = c.width;
        if (w <= 0) {
            Value v;
            if (c.source.is_text()) {
                const expr::Outcome o = expr::eval_protected(c.source.text(), Trust::Program);
                if (o) v = o.value;
            } else if (c.source.is_block()) {
                v = expr::eval_block(c.source, {});
            }
            w = std::max(static_cast<int>(c.heading.size()), display_width(v, c.picture));
        }
        content += w + 1;
    }
    BrowseWindow b;
    b.too_wide = content > W - 2;
    const int inner = std::max(std::min(W - 2, content), width);
    b.left = round_half((W - inner - 2) / 2.0);
    b.right = b.left + inner + 1;
    const int shown = std::min(H - 7, std::max(0, rows));
    b.top = round_half((H - 7 - shown) / 2.0) + 3;
    b.bottom = b.top + shown + (shown == 0 ? 5 : 4);
    return b;
}

// Splits on ";" and wraps each piece at the last space at or before `width`. A piece with no
// usable space is cut hard at `width`, and the rest has its leading spaces trimmed. For example,
// "ab cd;ef" at width 3 gives "ab", "cd" and "ef". A trailing ";" adds an empty last line, because
// the loop runs while start <= size.
std::vector<std::string> FRMHEAD(const std::string& text, int width) {
    std::vector<std::string> lines;
    if (text.empty()) return lines;
    const size_t w = static_cast<size_t>(std::max(1, width));
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find(';', start), text.size());
        std::string line = text.substr(start, end - start);
        while (line.size() > w) {
            size_t cut = line.rfind(' ', w);
            if (cut == std::string::npos || cut == 0) cut = w;
            lines.push_back(line.substr(0, cut));
            line = std::string(text::ltrim(line.substr(cut)));
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace vk::screen
