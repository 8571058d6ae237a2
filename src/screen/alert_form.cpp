// The form mode of the universal dialog: a few fields read in a dialog window under a message.
#include <algorithm>

#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "screen/colors.h"
#include "screen/dialog.h"
#include "screen/form_reader.h"

namespace vk::screen {
namespace {

constexpr int kUsableWidth = term::kCols - 9;
constexpr int kUsableHeight = term::kRows - 5;

std::string aligned(const std::string& line, int width, int align) {
    const int gap = std::max(0, width - static_cast<int>(line.size()));
    if (align == 1) return std::string(static_cast<size_t>(gap), ' ') + line;
    if (align == 2) return line + std::string(static_cast<size_t>(gap), ' ');
    return std::string(static_cast<size_t>(gap / 2), ' ') + line +
           std::string(static_cast<size_t>(gap - gap / 2), ' ');
}

// What the dialog changes, put back when it closes.
class FormDialogScope {
  public:
    FormDialogScope()
        : row_(term::cursor_row()),
          col_(term::cursor_col()),
          depth_(term::window_depth()),
          shape_(term::set_cursor_shape(term::Cursor::Hidden)),
          bottom_(term::save_region(term::kRows - 1, 0, term::kRows - 1, term::kCols - 1)),
          colour_(term::set_color(color_var("C_K", "W+/N"))) {
        term::set_event_mask(term::kMaskAll);
        term::clear_region(term::kRows - 1, 0, term::kRows - 1, term::kCols - 1);
    }
    ~FormDialogScope() {
        while (term::window_depth() > depth_) term::pop_window();
        term::restore_region(bottom_);
        term::set_color(colour_);
        term::set_event_mask(term::kMaskKeyboard);
        term::set_cursor_shape(shape_);
        term::set_cursor(row_, col_);
    }
    FormDialogScope(const FormDialogScope&) = delete;
    FormDialogScope& operator=(const FormDialogScope&) = delete;

  private:
    int row_, col_, depth_;
    term::Cursor shape_;
    term::Region bottom_;
    std::string colour_;
};

// MYALERT(text, fields, footer, , , , top, left, , trim, align): 1, or 0 when the form ended with Esc.
Value MYALGET(Args args) {
    const std::string text = arg(args, 0).text_or();
    const std::string footer = arg(args, 2).text_or();
    const int top_arg = static_cast<int>(arg(args, 6).num_or(-1));
    const int left_arg = static_cast<int>(arg(args, 7).num_or(-1));
    const bool trim = arg(args, 9).logical_or(true);
    const int align = static_cast<int>(arg(args, 10).num_or(0));

    std::vector<GetRef> fields;
    if (arg(args, 1).is_array())
        for (const Value& v : *arg(args, 1).array())
            if (GetRef g = get_of(v)) fields.push_back(g);
    if (fields.empty()) return Value(0);

    const bool placed =
        std::any_of(fields.begin(), fields.end(), [](const GetRef& g) { return g->row || g->col; });
    for (size_t i = 0; i < fields.size(); ++i) {
        GetRef& g = fields[i];
        if (!placed) g->row = static_cast<int>(i), g->col = 0;
        g->row = std::max(0, g->row);
        g->col = std::max(0, g->col);
    }
    int item_rows = 0, item_width = 0;
    for (const GetRef& g : fields) {
        item_rows = std::max(item_rows, g->row + 1);
        item_width = std::max(
            item_width, g->col + static_cast<int>(g->prompt().size() + g->description().size()) + g->width());
    }

    std::vector<std::string> lines = message_lines(text, kUsableWidth, trim);
    const int footer_rows = footer.empty() ? 0 : 1;
    item_rows = std::min(item_rows, kUsableHeight - 2);
    const int room = std::max(0, kUsableHeight - 2 - item_rows - footer_rows - 1);
    if (static_cast<int>(lines.size()) > room) lines.resize(static_cast<size_t>(room));
    std::erase_if(fields, [item_rows](const GetRef& g) { return g->row >= item_rows; });
    const int separators = (lines.empty() ? 0 : 1) + footer_rows;

    int content = std::max(item_width, static_cast<int>(footer.size()));
    for (const std::string& l : lines) content = std::max(content, static_cast<int>(l.size()));
    const int cols = std::min(content + 4, term::kCols);
    const int rows = static_cast<int>(lines.size()) + item_rows + separators + 2;

    FormDialogScope scope;
    const int top = top_arg >= 0 ? top_arg : (term::kRows - rows) / 2;
    const int left = left_arg >= 0 ? left_arg : (term::kCols - cols) / 2;
    term::push_window(top, left, top + rows - 1, left + cols - 1, {true, "ID_W_DLG"});
    term::set_color(color_var("C_K", "W+/N"));
    term::clear();
    term::box(0, 0, rows - 1, cols - 1, term::kSingleFrame, term::standard());
    for (size_t i = 0; i < lines.size(); ++i)
        term::write_at(1 + static_cast<int>(i), 2, aligned(lines[i], content, align));
    const int item_row = static_cast<int>(lines.size()) + separators + 1;
    const int item_col = align == 0 ? (cols - item_width + 1) / 2 : 2;
    if (!footer.empty()) term::write_at(item_row - 1, item_col, aligned(footer, item_width, 2));
    if (args.size() > 7) {
        args[6] = Value(term::window_top() + item_row);
        args[7] = Value(term::window_left() + item_col);
    }

    Value list = Value::make_array();
    for (const GetRef& g : fields) list.push(g->self());
    term::set_last_key(0);
    READMODAL(list, item_row, item_col, Value(), true);
    return Value(term::last_key() == term::key::Esc ? 0 : 1);
}

}  // namespace

void register_alert_form() {
    registry().add("MYALGET", MYALGET);
}

}  // namespace vk::screen
