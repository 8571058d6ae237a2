/*
 * Lists the records under a key prefix, either in a boxed pick list or by returning at once.
 * MYDBLIST seeks the prefix in the current table and counts the matching records. With no match or
 * exactly one it returns without drawing; otherwise it opens the "SEARCH_" list through EWIDTAB,
 * whose rows DS_SEARCH_ draws from a stack of line callbacks. MYDBSEARCH and MYDBDEFAULT build the
 * key from a form field and act on the result, and MYDBCHOOSE turns it into a record number. The
 * table's order and position are put back, and the colour variables are swapped only while the box
 * is open.
 */
#include "screen/lookups.h"

#include <algorithm>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "screen/dialog.h"
#include "screen/internal/reader_state.h"
#include "screen/register_engine.h"

namespace vk::screen {

namespace {

// Without count and footer callbacks, counting stops at kMaxCounted, which is enough to choose
// between one record and a list; the list shows at most kMaxRows rows, so 40 matches give 17 rows.
constexpr int kMaxCounted = term::kRows - 6;
constexpr int kMaxRows = 17;

// The line callbacks of the lookups running, innermost last (for the display handler of "SEARCH_").
std::vector<Value>& line_blocks() {
    // MYDBLIST pushes its callback before EWIDTAB and pops it afterwards, so a nested lookup draws
    // with its own callback and the outer one's returns when it ends.
    static std::vector<Value> blocks;
    return blocks;
}

std::string line_of(const Value& block) {
    const Value v = call_block(block);
    // A result that is not text draws as an empty line; MYDBLIST also takes the box width from the
    // length of this line.
    return v.is_text() ? v.text() : std::string();
}

// Puts a colour variable to another's value while a lookup's box is open.
class ColourSwap {
  public:
    // The old value is read before the set, and the destructor writes it back; copying is deleted
    // so the value is restored only once.
    ColourSwap(const char* target, const char* source) : target_(target), saved_(vars().get(target)) {
        vars().set(target, vars().get(source));
    }
    ~ColourSwap() { vars().set(target_, saved_); }
    ColourSwap(const ColourSwap&) = delete;
    ColourSwap& operator=(const ColourSwap&) = delete;

  private:
    const char* target_;
    Value saved_;
};

bool key_under(const std::string& key) {
    // An empty key matches every record, but only while the table is not at eof.
    return !dbf::eof() && dbf::key_value().compare(0, key.size(), key) == 0;
}

// The prefix + the field's trimmed value, or the key callback's result.
std::string field_key(const GetRef& field, const Value& key) {
    if (key.is_block()) return call_block(key).text_or();
    // A block's text is used as the whole key and the prefix is dropped; otherwise prefix "AB"
    // with field value " 12 " gives "AB12".
    return key.text_or() + std::string(text::alltrim(field->var_get().text_or()));
}

std::string prompt_and_buffer(const GetRef& field) {
    return std::string(text::alltrim(field->prompt())) + " " + std::string(text::alltrim(field->buffer));
}

void DS_SEARCH_(int row) {
    // Called by the pick list for each row; it does nothing when no lookup is running. The line is
    // padded or cut to X_KK - X_KP characters and written one column right of X_KP.
    if (line_blocks().empty()) return;
    const int left = static_cast<int>(vars().get("X_KP").num_or(0));
    const int right = static_cast<int>(vars().get("X_KK").num_or(left));
    std::string line = line_of(line_blocks().back());
    const size_t width = static_cast<size_t>(std::max(0, right - left));
    line.resize(width, ' ');
    term::write_at(row, left + 1, line);
}

}  // namespace

int MYDBLIST(const Lookup& l) {
    const std::string key = l.key.text_or();
    // The prefix text exists only when incremental search is on; it comes from prefix_block called
    // with the key, or else it is the key itself, and its length is taken off the search length
    // below.
    const std::string prefix_text = l.search_len <= 0 ? std::string()
                                    : l.prefix_block.is_block()
                                        ? call_block(l.prefix_block, {l.key}).text_or()
                                        : key;
    const int old_order = dbf::order();
    const uint32_t old_rec = dbf::recno();
    const bool old_eof = dbf::eof();
    // When the table was at eof, go_bottom followed by skip(1) puts it past the last record again,
    // because a plain go_to cannot reach that position.
    auto back_to_before = [&] {
        dbf::go_to(old_rec);
        if (old_eof) {
            dbf::go_bottom();
            dbf::skip(1);
        }
    };
    if (l.order > 0 && l.order != old_order) dbf::set_order(l.order);
    // This is tested before the seek: when the record current before already lies under the
    // prefix, the list opens on that record instead of on the first match.
    const bool was_in_scope = key_under(key);
    // A failed seek, or one that lands on a record with a different key, restores both the
    // position and the order and reports no data.
    if (!dbf::seek(Value(key)) || !key_under(key)) {
        back_to_before();
        dbf::set_order(old_order);
        return kLookupNone;
    }
    const uint32_t found = dbf::recno();
    int count = 0;
    std::string footer;
    if (l.count_block.is_block() && l.footer_block.is_block()) {
        // With both callbacks every record in scope passes through count_block, with no cap, and
        // the footer is read after the last one.
        for (; key_under(key); dbf::skip(1)) {
            call_block(l.count_block);
            ++count;
        }
        const Value f = call_block(l.footer_block);
        if (f.is_text()) footer = f.text();
    } else {
        for (; count < kMaxCounted && key_under(key); dbf::skip(1)) ++count;
    }
    dbf::go_to(was_in_scope ? old_rec : found);
    // A single match with always_list off leaves the table on that record and draws no box.
    if (count == 1 && !l.always_list) {
        dbf::go_to(found);
        dbf::set_order(old_order);
        return kLookupOnlyOne;
    }
    const int rows = std::min(kMaxRows, count);
    const int width = static_cast<int>(line_of(l.line_block).size());
    int result;
    {
        ColourSwap standard("C_S", "C_K"), enhanced("C_1", "C_I");
        // The height is the rows plus one, plus one more for a footer, which is then written on
        // the box's bottom line; the width is the line width plus 2.
        const AlertBox box = alert_box(l.title, rows + 1 + (footer.empty() ? 0 : 1), width + 2);
        if (!footer.empty()) term::write_at(box.bottom, box.left, footer);
        // The frame limits the private ZM_SS, which holds the prefix text, to this list's run.
        Variables::Frame frame;
        vars().declare_private("ZM_SS", Value(prefix_text));
        line_blocks().push_back(l.line_block);
        PickList p;
        p.top = box.top + 1;
        p.left = box.left;
        p.bottom = p.top + rows - 1;
        p.right = box.left + width + 1;
        // The list's scope block returns the key, which keeps the list inside the same prefix.
        p.scope = block_of([key](Args) { return Value(key); });
        p.name = "SEARCH_";
        p.frame = false;
        std::string heading = l.heading;
        heading.resize(static_cast<size_t>(std::max(0, width)), ' ');
        p.header = " " + heading;
        p.search = l.search_len > 0;
        // For example, with search_len 10 and prefix "AB", 8 characters are left for typing.
        p.search_len = std::max(0, l.search_len - static_cast<int>(prefix_text.size()));
        p.search_col = l.search_col;
        p.tab_block = l.tab_block;
        p.help_id = l.help_id;
        result = EWIDTAB(p);
        // The callback is popped and the window closed inside the block, so the colours come back
        // only after the box is gone.
        line_blocks().pop_back();
        term::pop_window();
    }
    // Any result other than a choice is reported as cancelled and puts the table back.
    if (result != kLookupChosen) {
        result = kLookupCancelled;
        back_to_before();
    }
    dbf::set_order(old_order);
    return result;
}

bool MYDBSEARCH(const GetRef& field, Lookup l) {
    // Acts only on an Enter exit; the exit state is cleared, and only a choice sets Escape, which
    // ends the form. The function returns true on every path.
    if (!field || field->exit_state != kExitEnter) return true;
    field->exit_state = kExitNone;
    l.key = Value(field_key(field, l.key));
    if (l.title.empty()) l.title = "Rezultat wyszukiwania dla " + prompt_and_buffer(field);
    const int r = MYDBLIST(l);
    if (r == kLookupChosen || r == kLookupOnlyOne)
        field->exit_state = kExitEscape;
    else if (r == kLookupNone)
        alert_message("Brak danych dla podanego zakresu " + prompt_and_buffer(field));
    return true;
}

bool MYDBDEFAULT(const GetRef& field, const Value& assign_block, Lookup l) {
    if (!field) return false;
    // The field is assigned first, so field_key reads the value the user typed from the variable.
    field->assign();
    l.key = Value(field_key(field, l.key));
    if (l.title.empty()) l.title = "Podpowiedź dla " + prompt_and_buffer(field);
    const int r = MYDBLIST(l);
    if (r == kLookupChosen || r == kLookupOnlyOne) {
        // assign_block runs while the table stands on the found record; the field is then reset
        // and redrawn.
        field->var_put(call_block(assign_block));
        field->reset();
        field->display();
        return true;
    }
    // Only "none" sounds a tone; a cancelled list returns false silently.
    if (r == kLookupNone) detail::tone();
    return false;
}

uint32_t MYDBCHOOSE(const Lookup& l) {
    const int r = MYDBLIST(l);
    // The record number is read after MYDBLIST has left the table on the chosen record.
    return r == kLookupChosen || r == kLookupOnlyOne ? dbf::recno() : 0;
}

namespace {

// The lookup's arguments from `first` on: lineBlock, heading, order, key, title, countBlock, footerBlock,
// searchLen, searchCol, prefixBlock, alwaysList, tabBlock.
Lookup lookup_args(Args a, size_t first) {
    Lookup l;
    // Missing trailing arguments fall back to the defaults of text_or, num_or and logical_or:
    // order 0, no search, no forced list; help_id is never set from arguments.
    l.line_block = arg(a, first);
    l.heading = arg(a, first + 1).text_or();
    l.order = static_cast<int>(arg(a, first + 2).num_or(0));
    l.key = arg(a, first + 3);
    l.title = arg(a, first + 4).text_or();
    l.count_block = arg(a, first + 5);
    l.footer_block = arg(a, first + 6);
    l.search_len = static_cast<int>(arg(a, first + 7).num_or(0));
    l.search_col = static_cast<int>(arg(a, first + 8).num_or(0));
    l.prefix_block = arg(a, first + 9);
    l.always_list = arg(a, first + 10).logical_or(false);
    l.tab_block = arg(a, first + 11);
    return l;
}

}  // namespace

void register_lookup_functions() {
    Registry& r = registry();
    // The field, and for MYDBDEFAULT the assign block, come before the lookup arguments, which is
    // why lookup_args starts at 1 or 2.
    r.add("MYDBLIST", [](Args a) { return Value(MYDBLIST(lookup_args(a, 0))); });
    r.add("MYDBSEARCH", [](Args a) { return Value(MYDBSEARCH(get_of(arg(a, 0)), lookup_args(a, 1))); });
    r.add("MYDBDEFAULT",
          [](Args a) { return Value(MYDBDEFAULT(get_of(arg(a, 0)), arg(a, 1), lookup_args(a, 2))); });
    r.add("MYDBCHOOSE", [](Args a) { return Value(static_cast<long>(MYDBCHOOSE(lookup_args(a, 0)))); });
    register_function("DS_SEARCH_", &DS_SEARCH_);
}

}  // namespace vk::screen
