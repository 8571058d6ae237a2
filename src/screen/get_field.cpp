#include "screen/get_field.h"

#include <algorithm>

#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"

namespace vk::screen {
namespace {

bool is_blank_char(char c) {
    return c == ' ';
}

}  // namespace

Value var_block(std::string name) {
    return block_of([name](Args a) -> Value {
        if (!a.empty()) return vars().set(name, a[0]);
        return vars().get(name);
    });
}

Value call_block(const Value& block, std::vector<Value> args) {
    if (block.is_block()) return block.block()->call(Args(args));
    if (block.is_text() && !block.text().empty()) return registry().call(block.text(), Args(args));
    return Value();
}

GetRef get_of(const Value& v) {
    if (!v.is_object()) return nullptr;
    return std::dynamic_pointer_cast<BGet>(v.object());
}

// ---- Value

Value BGet::var_get() const {
    return block.is_block() ? call_block(block) : Value();
}

void BGet::var_put(const Value& value) {
    if (block.is_block()) call_block(block, {value});
}

// ---- Cargo

Value& BGet::slot(size_t n) {
    if (!cargo.is_array() || cargo.size() < 1 || !cargo.at(1).is_array())
        cargo = Value::make_array({Value::make_array(cargo::kSlots)});
    const Value& slots = cargo.at(1);
    if (slots.size() < n) slots.array()->resize(n);
    return slots.at(n);
}

int BGet::button_kind() const {
    if (!cargo.is_array() || cargo.size() < 1 || !cargo.at(1).is_array()) return -1;
    const Value& slots = cargo.at(1);
    if (slots.size() < cargo::kButton || !slots.at(cargo::kButton).is_number()) return -1;
    return static_cast<int>(slots.at(cargo::kButton).num());
}

std::string BGet::prompt() {
    return slot(cargo::kPrompt).text_or();
}
std::string BGet::description() {
    return slot(cargo::kDescription).text_or();
}
std::string BGet::help_name() {
    const Value& h = slot(cargo::kHelpName);
    return h.is_text() ? h.text() : name;
}

// ---- Edit field

void BGet::set_focus() {
    if (has_focus) return;
    has_focus = true;
    original_ = var_get();
    if (original_.is_nil()) original_ = Value(std::string());
    pic_ = text::parse_picture(picture);
    tmpl_ = text::edit_template(original_, pic_);
    changed = false;
    type_out = false;
    whole_full_ = false;
    exit_state = kExitNone;
    failed_once = false;
    offset_ = 0;
    reset();
    clear_ = original_.is_number() || pic_.has('K');
    display();
}

void BGet::kill_focus() {
    has_focus = false;
    clear_ = false;
    offset_ = 0;
    clear_selection();
    display();
}

void BGet::reset() {
    update_buffer();
    pos = first_place();
    type_out = false;
    whole_full_ = false;
}

void BGet::update_buffer() {
    if (!has_focus) return;
    text::Picture edit = pic_;
    edit.tmpl = tmpl_;
    const Value v = var_get();
    buffer = text::transform(v.is_nil() ? Value(std::string()) : v, edit);
    if (buffer.size() < tmpl_.size()) buffer.resize(tmpl_.size(), ' ');
}

Value BGet::unformatted() const {
    return text::unformat(buffer, pic_, tmpl_, original_);
}

void BGet::assign() {
    if (has_focus) var_put(unformatted());
}

void BGet::undo() {
    if (!has_focus) return;
    var_put(original_);
    update_buffer();
    pos = first_place();
    whole_full_ = false;
    changed = false;
    display();
}

bool BGet::bad_date() const {
    if (!has_focus || original_.type() != Type::Date) return false;
    bool any = false;
    for (size_t i = 0; i < buffer.size(); ++i)
        if (is_edit_place(static_cast<int>(i)) && buffer[i] != ' ') any = true;
    return any && unformatted().date().empty();
}

int BGet::width() {
    if (is_button()) return static_cast<int>(display_text().size());
    const text::Picture p = text::parse_picture(picture);
    if (p.scroll > 0) return p.scroll;
    if (has_focus) return static_cast<int>(buffer.size());
    const Value v = var_get();
    if (v.is_nil()) return 0;
    return static_cast<int>(text::transform(v, p).size());
}

bool BGet::is_edit_place(int i) const {
    if (i < 0 || i >= static_cast<int>(buffer.size())) return false;
    if (i >= static_cast<int>(tmpl_.size())) return original_.is_text() && !pic_.has('R') && tmpl_.empty();
    return text::is_edit_place(tmpl_[i], original_.type());
}

int BGet::first_place() const {
    for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
        if (is_edit_place(i)) return i;
    return 0;
}

void BGet::set_pos(int p) {
    const int n = static_cast<int>(buffer.size());
    if (n == 0) {
        pos = 0;
        return;
    }
    p = std::clamp(p, 0, n - 1);
    // Onto an edit place: forwards first, else backwards.
    int q = p;
    while (q < n && !is_edit_place(q)) ++q;
    if (q >= n) {
        q = p;
        while (q > 0 && !is_edit_place(q)) --q;
    }
    pos = q;
    type_out = false;
    whole_full_ = false;
}

void BGet::home() {
    clear_ = false;
    set_pos(0);
}

void BGet::end() {
    clear_ = false;
    // After the last non-blank character, or on the last place.
    int last = -1;
    for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
        if (is_edit_place(i) && buffer[i] != ' ') last = i;
    int p = last + 1;
    while (p < static_cast<int>(buffer.size()) && !is_edit_place(p)) ++p;
    if (p >= static_cast<int>(buffer.size())) p = last < 0 ? first_place() : last;
    pos = p;
    type_out = false;
    whole_full_ = false;
}

void BGet::left() {
    clear_ = false;
    int p = pos - 1;
    while (p >= 0 && !is_edit_place(p)) --p;
    if (p >= 0) pos = p;
    type_out = false;
    whole_full_ = false;
}

void BGet::right() {
    clear_ = false;
    whole_full_ = false;
    int p = pos + 1;
    while (p < static_cast<int>(buffer.size()) && !is_edit_place(p)) ++p;
    if (p < static_cast<int>(buffer.size()))
        pos = p;
    else
        type_out = true;
}

void BGet::word_left() {
    clear_ = false;
    int p = pos;
    while (p > 0 && is_blank_char(buffer[p - 1])) --p;
    while (p > 0 && !is_blank_char(buffer[p - 1])) --p;
    set_pos(p);
}

void BGet::word_right() {
    clear_ = false;
    const int n = static_cast<int>(buffer.size());
    int p = pos;
    while (p < n && !is_blank_char(buffer[p])) ++p;
    while (p < n && is_blank_char(buffer[p])) ++p;
    if (p >= n) {
        end();
        return;
    }
    set_pos(p);
}

int BGet::run_end(int i) const {
    while (i < static_cast<int>(buffer.size()) && is_edit_place(i)) ++i;
    return i;
}

bool BGet::is_full() const {
    return (type_out || whole_full_) && !clear_;  // the first character typed replaces the whole value
}

bool BGet::put_char(uint8_t c, bool insert_mode) {
    if (!is_edit_place(pos) || is_full()) return false;
    if (clear_) {
        // The first character typed replaces the whole value.
        clear_ = false;
        for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
            if (is_edit_place(i)) buffer[i] = ' ';
        pos = first_place();
    }
    const char place = pos < static_cast<int>(tmpl_.size()) ? tmpl_[pos] : 'X';
    const uint8_t stored = text::accept_char(place, c, original_.type(), pic_.has('!'));
    if (stored == 0) return false;
    if (insert_mode) {
        const int e = run_end(pos);
        for (int i = e - 1; i > pos; --i) buffer[i] = buffer[i - 1];
    }
    buffer[pos] = static_cast<char>(stored);
    changed = true;
    if (original_.is_number() && pos + 1 < static_cast<int>(tmpl_.size()) && tmpl_[pos + 1] == '.') {
        // The whole part is full: a further digit is refused rather than slid past the point.
        whole_full_ = true;
        return true;
    }
    right();
    return true;
}

bool BGet::insert(uint8_t c) {
    return put_char(c, true);
}
bool BGet::overstrike(uint8_t c) {
    return put_char(c, false);
}

void BGet::del() {
    clear_ = false;
    whole_full_ = false;
    if (!is_edit_place(pos)) return;
    const int e = run_end(pos);
    for (int i = pos; i + 1 < e; ++i) buffer[i] = buffer[i + 1];
    buffer[e - 1] = ' ';
    changed = true;
}

void BGet::backspace() {
    clear_ = false;
    if ((type_out || whole_full_) && is_edit_place(pos) && run_end(pos) == pos + 1 && buffer[pos] != ' ') {
        // Past the end of the field (or of a number's whole part): the last character goes.
        buffer[pos] = ' ';
        type_out = false;
        whole_full_ = false;
        changed = true;
        return;
    }
    int p = pos - 1;
    while (p >= 0 && !is_edit_place(p)) --p;
    if (p < 0) return;
    pos = p;
    del();
}

void BGet::del_word_left() {
    clear_ = false;
    const int stop = pos;
    word_left();
    const int from = pos;
    for (int i = from; i < stop; ++i) {
        pos = from;
        del();
    }
    pos = from;
}

void BGet::del_word_right() {
    clear_ = false;
    const int n = static_cast<int>(buffer.size());
    int count = 0;
    int p = pos;
    while (p < n && !is_blank_char(buffer[p])) ++p, ++count;
    while (p < n && is_blank_char(buffer[p])) ++p, ++count;
    for (int i = 0; i < count; ++i) del();
}

void BGet::del_end() {
    clear_ = false;
    whole_full_ = false;
    for (int i = pos; i < static_cast<int>(buffer.size()); ++i)
        if (is_edit_place(i)) buffer[i] = ' ';
    changed = true;
}

void BGet::to_dec_pos() {
    if (!original_.is_number()) return;
    const size_t point = tmpl_.find('.');
    if (point == std::string::npos) return;
    if (clear_) {
        clear_ = false;
        for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
            if (is_edit_place(i)) buffer[i] = ' ';
    }
    // The integer part typed so far moves right against the point.
    std::string typed;
    for (size_t i = 0; i < point; ++i)
        if (is_edit_place(static_cast<int>(i)) && buffer[i] != ' ') typed += buffer[i];
    for (size_t i = point; i-- > 0;) {
        if (!is_edit_place(static_cast<int>(i))) continue;
        if (!typed.empty()) {
            buffer[i] = typed.back();
            typed.pop_back();
        } else {
            buffer[i] = ' ';
        }
    }
    changed = true;
    set_pos(static_cast<int>(point) + 1);
}

// ---- Selection

std::pair<int, int> BGet::selection() const {
    if (!lIsSelect || nBeginSelect == nEndSelect) return {0, 0};
    const int n = static_cast<int>(buffer.size());
    int lo, hi;
    if (nEndSelect >= nBeginSelect)
        lo = nBeginSelect - 1, hi = nEndSelect - 1;
    else
        lo = nEndSelect, hi = nBeginSelect;
    lo = std::clamp(lo, 0, n);
    hi = std::clamp(hi, lo, n);
    return {lo, hi};
}

std::string BGet::selected_text() const {
    const auto [lo, hi] = selection();
    return buffer.substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo));
}

void BGet::clear_selection() {
    const bool was = lIsSelect;
    lIsSelect = false;
    lMouseSelect = false;
    cSelectBuffer.clear();
    nBeginSelect = nEndSelect = 0;
    if (was && has_focus) display();
}

void BGet::delete_selection() {
    const auto [lo, hi] = selection();
    if (hi <= lo) return;
    pos = lo;
    for (int i = lo; i < hi; ++i) {
        pos = lo;
        del();
    }
    pos = lo;
    clear_selection();
}

// ---- Display

std::string BGet::display_text() {
    if (is_button()) {
        if (has_focus && button_kind() == kButtonCombo) return buffer;
        if (face.is_block()) {
            const Value v = call_block(face, {self()});
            return v.is_text() ? v.text() : text::transform(v, "");
        }
        return face.text_or("[UNKNOWN]");
    }
    if (has_focus) return buffer;
    const Value v = var_get();
    return v.is_nil() ? std::string() : text::transform(v, picture);
}

void BGet::display() {
    std::string shown = display_text();
    const auto comma = color.find(',');
    const term::Attr first =
        term::attr_of(std::string(text::alltrim(color.substr(0, comma))), term::unselected());
    const term::Attr second =
        comma == std::string::npos
            ? term::enhanced()
            : term::attr_of(std::string(text::alltrim(color.substr(comma + 1))), term::enhanced());
    const term::Attr attr = has_focus ? second : first;
    const text::Picture p = text::parse_picture(picture);
    int window = static_cast<int>(shown.size());
    if (has_focus && (!is_button() || button_kind() == kButtonCombo)) {
        if (p.scroll > 0) {
            window = p.scroll;
            if (pos < offset_) offset_ = pos;
            if (pos >= offset_ + window) offset_ = pos - window + 1;
        }
    } else if (p.scroll > 0) {
        window = p.scroll;
        offset_ = 0;
    }
    const std::string visible = shown.substr(std::min<size_t>(offset_, shown.size()), window);
    std::string padded = visible;
    if (static_cast<int>(padded.size()) < window && p.scroll > 0) padded.resize(window, ' ');
    term::write_at(row, col, padded, attr);
    if (has_focus && lIsSelect) {
        // The selected part in the field's other colour.
        const auto [lo, hi] = selection();
        for (int i = std::max(lo, offset_); i < std::min(hi, offset_ + window); ++i)
            term::write_at(row, col + i - offset_, std::string(1, shown[i]), first);
    }
    if (has_focus && (!is_button() || button_kind() == kButtonCombo))
        term::set_cursor(row, col + pos - offset_);
}

}  // namespace vk::screen
