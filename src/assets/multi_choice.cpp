/*
 * Draws a framed multi-select list and runs its key loop on a copy of the items, so the ticks
 * reach the caller's items only when Enter or the Tab handler accepts. The box takes the width of
 * the longest item, title or footer line, capped to the screen, and the list scrolls when fewer
 * rows fit than there are items. DLGALERTPROLOG opens the drawing and DLGALERTEPILOG closes it
 * after the loop, whichever way the loop ends. The registered VEKMCHOICE turns {text, enabled,
 * selected} arrays into items and a code block into the Tab handler, then copies the ticks back
 * into those arrays.
 */
#include "assets/multi_choice.h"

#include <algorithm>

#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "screen/choice.h"
#include "screen/dialog.h"

namespace vk::assets {

namespace {

constexpr char kMark = '\xFB';  // the tick of a selected item
// Always ends the footer: a caller's footer is joined to it with ";" so it comes out as further
// lines below the caller's.
const char* kKeysHelp = "────────────────────;+ = zaznacz wszystko;- = cofnij wszystko";

// Pads the line to width: align 0 centres, 1 right-aligns, any other value left-aligns; e.g. width
// 10 and a 4-character line give gap 6, so centred is 3 blanks, the line, 3 blanks. A line longer
// than width comes back unchanged.
std::string aligned(const std::string& line, int width, int align) {
    const int gap = std::max(0, width - static_cast<int>(line.size()));
    const int before = align == 0 ? gap / 2 : align == 1 ? gap : 0;
    return std::string(before, ' ') + line + std::string(gap - before, ' ');
}

// A plain value becomes an enabled, unticked item with its text; in an array a missing or
// non-logical slot 2 gives enabled, and slot 3 gives unticked.
MultiChoiceItem item_of(const Value& v) {
    MultiChoiceItem item;
    if (!v.is_array()) {
        item.text = v.text_or();
        return item;
    }
    auto slot = [&](size_t n) { return v.size() >= n ? v.at(n) : Value(); };
    item.text = slot(1).text_or();
    item.enabled = slot(2).logical_or(true);
    item.selected = slot(3).logical_or(false);
    return item;
}

Value value_of(const MultiChoiceItem& item) {
    return Value::make_array({Value(item.text), Value(item.enabled), Value(item.selected)});
}

}  // namespace

int VEKMCHOICE(int row, int col, std::vector<MultiChoiceItem>& items, const std::string& title,
               const std::string& footer, const TabHandler& tab, int align) {
    // With no items nothing is drawn and 0 is returned, as on Esc.
    if (items.empty()) return 0;
    const std::vector<std::string> head = screen::message_lines(title, 70, true);
    const std::vector<std::string> foot =
        screen::message_lines(footer.empty() ? std::string(kKeysHelp) : footer + ";" + kKeysHelp, 70, true);
    int width = 0;
    // The 2 leaves room for the tick and the blank before each text.
    for (const auto& i : items) width = std::max(width, static_cast<int>(i.text.size()) + 2);
    for (const auto& l : head) width = std::max(width, static_cast<int>(l.size()));
    for (const auto& l : foot) width = std::max(width, static_cast<int>(l.size()));
    width = std::min(width, term::kCols - 4);
    // Frame top and bottom (2), the rule under the title when there is one, and the rule above the
    // footer; e.g. 2 title and 3 footer lines give 5 + 2 + 1 + 1 = 9.
    const int fixed = static_cast<int>(head.size() + foot.size()) + 2 + (head.empty() ? 0 : 1) + 1;
    const int total = static_cast<int>(items.size());
    // At least one list row is kept even when the title and footer fill the screen.
    const int shown = std::max(1, std::min(total, term::kRows - 1 - fixed));
    const int rows = fixed + shown, cols = width + 4;
    // A negative row centres the box; any row is then clamped so the whole box stays on screen.
    const int top = std::clamp(row < 0 ? (term::kRows - rows) / 2 : row, 0, std::max(0, term::kRows - rows));
    const int left = std::clamp(col < 0 ? (term::kCols - cols) / 2 : col, 0, std::max(0, term::kCols - cols));

    std::vector<MultiChoiceItem> work = items;
    screen::DLGALERTPROLOG(top, left, rows, cols);
    term::box(0, 0, rows - 1, cols - 1, term::kSingleFrame, term::standard());
    int r = 1;
    for (const auto& l : head) term::write_at(r++, 2, aligned(l, width, align));
    if (!head.empty()) term::write_at(r++, 1, std::string(cols - 2, '\xC4'));
    const int list_row = r;
    r += shown;
    term::write_at(r++, 1, std::string(cols - 2, '\xC4'));
    for (const auto& l : foot) term::write_at(r++, 2, aligned(l, width, align));

    const uint8_t normal = screen::var_attr("C_R1"), lit = screen::var_attr("C_I1"), off = term::unselected();
    int current = 0, first = 0, result = 0;
    while (true) {
        // Keeps current in view: moving down past the last shown row with shown 5 and current 7
        // makes first 3.
        if (current < first) first = current;
        if (current >= first + shown) first = current - shown + 1;
        for (int i = 0; i < shown && first + i < total; ++i) {
            const MultiChoiceItem& item = work[first + i];
            std::string line = std::string(1, item.selected ? kMark : ' ') + " " + item.text;
            line.resize(width, ' ');
            // The row under the cursor is lit; disabled items take the unselected attribute.
            term::write_at(list_row + i, 2, line, first + i == current ? lit : item.enabled ? normal : off);
        }
        const int k = term::next_event().code;
        if (k == term::key::Esc) break;
        if (k == term::key::Enter) {
            result = current + 1;
            break;
        }
        if (k == term::key::Up) {
            current = std::max(0, current - 1);
        } else if (k == term::key::Down) {
            current = std::min(total - 1, current + 1);
        } else if (k == term::key::PgUp) {
            current = std::max(0, current - shown);
        } else if (k == term::key::PgDn) {
            current = std::min(total - 1, current + shown);
        } else if (k == term::key::Home) {
            current = 0;
        } else if (k == term::key::End) {
            current = total - 1;
        } else if (k == term::key::Space) {
            if (work[current].enabled)
                work[current].selected = !work[current].selected;
            else
                term::bell();
        } else if (k == '+' || k == '-') {
            // Sets every item, disabled ones too, unlike Space, which rings the bell on a disabled
            // item.
            for (auto& item : work) item.selected = k == '+';
        } else if (k == term::key::Tab && tab) {
            // The handler gets the 1-based position, the row within the visible window from 0, and
            // the working copy's item, which it may change.
            const TabAnswer answer = tab(current + 1, current - first, k, work[current]);
            if (answer == TabAnswer::Cancel) break;
            if (answer == TabAnswer::Accept) {
                result = current + 1;
                break;
            }
        }
    }
    screen::DLGALERTEPILOG();
    // Only an accepted choice replaces the caller's items; Esc and a Tab Cancel leave them as they
    // were.
    if (result > 0) items = std::move(work);
    return result;
}

void register_multi_choice_functions() {
    // VEKMCHOICE(row, col, items, title, footer, tab block, shadow, align): the items {text, enabled,
    // selected} get their ticks back on Enter; the tab block is given (position, row, key, item) and answers
    // 0 leave, 1 accept, anything else go on.
    registry().add("VEKMCHOICE", [](Args a) {
        std::vector<MultiChoiceItem> items;
        // A non-array item list leaves items empty, so VEKMCHOICE returns 0.
        if (arg(a, 2).is_array())
            for (const Value& v : *arg(a, 2).array()) items.push_back(item_of(v));
        TabHandler tab;
        if (arg(a, 5).is_block()) {
            const Value block = arg(a, 5);
            // The block receives a new array built from the item, and nothing is read back from
            // it. A non-numeric answer counts as go on.
            tab = [block](int position, int row, int key, MultiChoiceItem& item) {
                std::vector<Value> args{Value(position), Value(row), Value(key), value_of(item)};
                const Value answer = block.block()->call(args);
                if (!answer.is_number()) return TabAnswer::Continue;
                const int n = int_of(answer);
                return n == 0 ? TabAnswer::Cancel : n == 1 ? TabAnswer::Accept : TabAnswer::Continue;
            };
        }
        // A non-numeric row or column becomes -1, which centres the box on that axis.
        const int chosen = VEKMCHOICE(arg(a, 0).is_number() ? int_of(arg(a, 0)) : -1,
                                      arg(a, 1).is_number() ? int_of(arg(a, 1)) : -1, items,
                                      arg(a, 3).text_or(), arg(a, 4).text_or(), tab, int_of(arg(a, 7)));
        if (chosen > 0 && arg(a, 2).is_array()) {
            const Value& list = arg(a, 2);
            // Items were built one per list element, so index i matches element i + 1. Only
            // elements that are arrays with at least 3 slots get their tick back.
            for (size_t i = 0; i < items.size() && i < list.size(); ++i) {
                const Value& v = list.at(i + 1);
                if (v.is_array() && v.size() >= 3) v.at(3) = Value(items[i].selected);
            }
        }
        return Value(chosen);
    });
}

}  // namespace vk::assets
