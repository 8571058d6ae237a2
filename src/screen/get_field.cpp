/*
 * Implements the edit field of the form reader: a value read and written through a block, a cargo
 * array of numbered slots, and an edit buffer laid over a picture template. set_focus snapshots
 * the variable, parses the picture, builds the template and formats the buffer; the movement and
 * editing methods then move pos only over template edit places and shift characters only within
 * one run of them. Numbers typed afresh are parsed as a whole by read_typed_amount and laid out
 * again after each key, with the buffer from before kept for rollback. assign writes the
 * unformatted buffer back, undo restores the snapshot, and kill_focus returns the field to showing
 * the variable through its picture.
 */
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

// Called with an argument it stores that value in the named variable and returns what the set call
// returns; with none it returns the variable's value.
Value var_block(std::string name) {
    return block_of([name](Args a) -> Value {
        if (!a.empty()) return vars().set(name, a[0]);
        return vars().get(name);
    });
}

// A text names a registered function and is called with the same arguments; an empty text or any
// other value gives nil without a call.
Value call_block(const Value& block, std::vector<Value> args) {
    if (block.is_block()) return block.block()->call(Args(args));
    if (block.is_text() && !block.text().empty()) return registry().call(block.text(), Args(args));
    return Value();
}

// Null both for non-objects and for objects that are not fields.
GetRef get_of(const Value& v) {
    if (!v.is_object()) return nullptr;
    return std::dynamic_pointer_cast<BGet>(v.object());
}

// ---- Value

Value BGet::var_get() const {
    // Only a real block is called; a field whose block is anything else reads as nil and ignores
    // writes.
    return block.is_block() ? call_block(block) : Value();
}

void BGet::var_put(const Value& value) {
    if (block.is_block()) call_block(block, {value});
}

// ---- Cargo

Value& BGet::slot(size_t n) {
    // A cargo not shaped as an array whose first element is an array is replaced outright, losing
    // what it held. The slots array is then grown so that one-based slot n exists.
    if (!cargo.is_array() || cargo.size() < 1 || !cargo.at(1).is_array())
        cargo = Value::make_array({Value::make_array(cargo::kSlots)});
    const Value& slots = cargo.at(1);
    if (slots.size() < n) slots.array()->resize(n);
    return slots.at(n);
}

int BGet::button_kind() const {
    // Unlike slot, this never builds cargo; -1 means not a button, including when the slot holds a
    // non-number.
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
    // With no text in the help slot the field's own name is the help name.
    return h.is_text() ? h.text() : name;
}

// ---- Edit field

void BGet::set_focus() {
    // Repeated calls do nothing, so a second call cannot overwrite the snapshot taken when editing
    // started.
    if (has_focus) return;
    has_focus = true;
    original_ = var_get();
    // A nil variable is edited as empty text, so undo writes back an empty text, not nil.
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
    // Numbers and pictures with K start with the whole value armed for replacement by the first
    // typed character.
    clear_ = replaces_on_type();
    display();
}

bool BGet::replaces_on_type() const {
    return original_.is_number() || pic_.has('K');
}

// Rearms replacement and returns to the first place without touching the buffer, so typing starts
// over on the shown value.
void BGet::retype() {
    if (!has_focus) return;
    pos = first_place();
    type_out = false;
    whole_full_ = false;
    clear_ = replaces_on_type();
    display();
}

// With has_focus false, display_text shows the variable through its picture again and the window
// scrolls back to its start.
void BGet::kill_focus() {
    has_focus = false;
    leave_entry();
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

// The buffer is padded with spaces to the template length so every template place has a character.
void BGet::update_buffer() {
    if (!has_focus) return;
    text::Picture edit = pic_;
    edit.tmpl = tmpl_;
    const Value v = var_get();
    buffer = text::transform(v.is_nil() ? Value(std::string()) : v, edit);
    if (buffer.size() < tmpl_.size()) buffer.resize(tmpl_.size(), ' ');
}

// The original value is passed so the text is read back into the type the field started with.
Value BGet::unformatted() const {
    return text::unformat(buffer, pic_, tmpl_, original_);
}

void BGet::assign() {
    if (has_focus) var_put(unformatted());
}

// Writes the snapshot back to the variable first so the rebuilt buffer reflects it, then clears
// changed.
void BGet::undo() {
    if (!has_focus) return;
    var_put(original_);
    update_buffer();
    pos = first_place();
    whole_full_ = false;
    changed = false;
    display();
}

// An entirely blank date is not bad; only a partly or wrongly typed one that unformats to an empty
// date is.
bool BGet::bad_date() const {
    if (!has_focus || original_.type() != Type::Date) return false;
    bool any = false;
    for (size_t i = 0; i < buffer.size(); ++i)
        if (is_edit_place(static_cast<int>(i)) && buffer[i] != ' ') any = true;
    return any && unformatted().date().empty();
}

// A button is as wide as its face; a scrolling picture is as wide as its window; focused fields
// use the buffer; otherwise the formatted value, with a nil value taking no width.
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
    // Past the template, places are editable only for text with an empty template and no R
    // function.
    if (i >= static_cast<int>(tmpl_.size())) return original_.is_text() && !pic_.has('R') && tmpl_.empty();
    return text::is_edit_place(tmpl_[i], original_.type());
}

// Falls back to 0 when the buffer has no edit place at all.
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
    // Example: template "99/99" with p 2 (the slash) moves forward to 3; p past the last edit
    // place walks back to it.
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
    leave_entry();
    set_pos(0);
}

void BGet::end() {
    leave_entry();
    // After the last non-blank character, or on the last place.
    int last = -1;
    for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
        if (is_edit_place(i) && buffer[i] != ' ') last = i;
    int p = last + 1;
    while (p < static_cast<int>(buffer.size()) && !is_edit_place(p)) ++p;
    // When no edit place follows the last typed character, the cursor stays on that character, or
    // on the first place when all are blank.
    if (p >= static_cast<int>(buffer.size())) p = last < 0 ? first_place() : last;
    pos = p;
    type_out = false;
    whole_full_ = false;
}

void BGet::left() {
    leave_entry();
    int p = pos - 1;
    while (p >= 0 && !is_edit_place(p)) --p;
    if (p >= 0) pos = p;
    type_out = false;
    whole_full_ = false;
}

void BGet::right() {
    leave_entry();
    whole_full_ = false;
    int p = pos + 1;
    while (p < static_cast<int>(buffer.size()) && !is_edit_place(p)) ++p;
    // At the last place the cursor stays put and type_out is set, which makes is_full true unless
    // replacement is armed.
    if (p < static_cast<int>(buffer.size()))
        pos = p;
    else
        type_out = true;
}

void BGet::word_left() {
    leave_entry();
    int p = pos;
    while (p > 0 && is_blank_char(buffer[p - 1])) --p;
    while (p > 0 && !is_blank_char(buffer[p - 1])) --p;
    set_pos(p);
}

void BGet::word_right() {
    leave_entry();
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

// Inserts and deletes stop at the end of this run, so literals such as "/" in a date never move.
int BGet::run_end(int i) const {
    while (i < static_cast<int>(buffer.size()) && is_edit_place(i)) ++i;
    return i;
}

bool BGet::is_full() const {
    return (type_out || whole_full_) && !clear_;  // the first character typed replaces the whole value
}

bool BGet::put_char(uint8_t c, bool insert_mode) {
    if (!is_edit_place(pos) || is_full()) return false;
    // Blanking covers every edit place, not just the current run.
    if (clear_) {
        // The first character typed replaces the whole value.
        leave_entry();
        for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
            if (is_edit_place(i)) buffer[i] = ' ';
        pos = first_place();
    }
    // Places beyond the template take any character.
    const char place = pos < static_cast<int>(tmpl_.size()) ? tmpl_[pos] : 'X';
    // accept_char returns 0 for a character the place refuses; ! makes letters upper case.
    const uint8_t stored = text::accept_char(place, c, original_.type(), pic_.has('!'));
    if (stored == 0) return false;
    // Inserting drops the run's last character to make room.
    if (insert_mode) {
        const int e = run_end(pos);
        for (int i = e - 1; i > pos; --i) buffer[i] = buffer[i - 1];
    }
    buffer[pos] = static_cast<char>(stored);
    changed = true;
    // Example: template "999.99", typing on place 2 fills the whole part and the cursor stays
    // there rather than jumping to the decimals.
    if (original_.is_number() && pos + 1 < static_cast<int>(tmpl_.size()) && tmpl_[pos + 1] == '.') {
        // The whole part is full: a further digit is refused rather than slid past the point.
        whole_full_ = true;
        return true;
    }
    right();
    return true;
}

// ---- A number typed

namespace {

constexpr const char* kNoRoomForDigits = "Liczba nie mieści się w polu.";
constexpr const char* kTooManyDecimals = "Za dużo cyfr po przecinku.";
constexpr const char* kBadAmount = "Niewłaściwy zapis liczby: ";  // followed by what was typed

// The amount meant by the characters typed into a number field since its value was replaced: a leading minus,
// digits, and points and commas in either habit. Of two kinds of separator the one typed last is the decimal
// one and the other groups thousands; one kind typed more than once groups thousands; one separator alone is
// the decimal one, unless three digits follow it, the field has fewer decimals and what comes before it can
// be a first group (one to three digits, no leading zero): "1.234" in an amount is 1234, "0.125" is refused.
struct TypedAmount {
    std::string refusal;          // why this is no amount the field holds; "" when it is one
    bool unfinished = false;      // the last group of thousands has fewer than three digits yet
    bool point = false;           // a decimal separator was typed
    std::string whole, decimals;  // the whole part (with its sign) and the decimals typed
};

// Examples with four whole and two decimal places: "1.234" gives whole 1234; "1.234,5" gives 1234
// and 5; "1.2" gives 1 and 2; "1.23" is 123 with an unfinished group; "0.125" is read as a decimal
// and refused for three decimals.
TypedAmount read_typed_amount(std::string_view typed, size_t whole_places, size_t decimal_places) {
    TypedAmount a;
    const std::string bad = kBadAmount + std::string(typed);
    std::string sign;
    if (!typed.empty() && typed[0] == '-') {
        sign = "-";
        typed.remove_prefix(1);
    }
    // Group 0 is what precedes the first separator; each separator opens a new group, so "1.234,5"
    // gives "1", "234", "5".
    std::vector<std::string> groups(1);
    std::string separators;
    for (const char c : typed) {
        if (c >= '0' && c <= '9') {
            groups.back() += c;
        } else if (c == '.' || c == ',') {
            separators += c;
            groups.emplace_back();
        } else {
            a.refusal = bad;
            return a;
        }
    }
    const size_t n = separators.size();
    // The decimal separator's index among the separators (n: none).
    size_t decimal = n;
    if (n > 0) {
        // When both kinds appear, the last kind may occur only once, since it must be the decimal
        // separator: "1,234.567.8" is refused.
        const char last = separators.back();
        const auto same = static_cast<size_t>(std::count(separators.begin(), separators.end(), last));
        // A first group can stand before thousands only with one to three digits and no leading
        // zero.
        const bool may_group = !groups[0].empty() && groups[0].size() <= 3 && groups[0][0] != '0';
        if (same != n) {
            if (same != 1) {
                a.refusal = bad;
                return a;
            }
            decimal = n - 1;
        } else if (n == 1 && (decimal_places >= 3 || !may_group || groups[1].size() <= decimal_places)) {
            decimal = 0;
        }
        // Grouping separators after a first group that cannot start a grouping, such as
        // "1234.567,8", are refused.
        if (decimal > 0 && !may_group) {
            a.refusal = bad;
            return a;
        }
    }
    // Groups 1 .. decimal follow a separator of thousands: three digits each, the last one typed so far
    // fewer.
    for (size_t i = 1; i <= decimal && i < groups.size(); ++i) {
        const bool last_typed = i == groups.size() - 1;
        if (groups[i].size() > 3 || (groups[i].size() < 3 && !last_typed)) {
            a.refusal = bad;
            return a;
        }
        if (groups[i].size() < 3) a.unfinished = true;
    }
    // The sign stays part of the whole text, so a minus takes one of the whole places in the
    // length check below.
    a.whole = sign;
    for (size_t i = 0; i <= decimal && i < groups.size(); ++i) a.whole += groups[i];
    if (decimal < n) {
        a.point = true;
        a.decimals = groups[decimal + 1];
    }
    if (a.whole.size() > whole_places)
        a.refusal = kNoRoomForDigits;
    else if (a.decimals.size() > decimal_places)
        a.refusal = kTooManyDecimals;
    return a;
}

}  // namespace

// The point is -1 when the template has none, and then every edit place counts as whole.
BGet::AmountPlaces BGet::amount_places() const {
    AmountPlaces p;
    const size_t point = tmpl_.find('.');
    p.point = point == std::string::npos ? -1 : static_cast<int>(point);
    for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
        if (is_edit_place(i)) (p.point >= 0 && i > p.point ? p.decimals : p.whole).push_back(i);
    return p;
}

std::string BGet::amount_refusal(std::string_view typed) const {
    const AmountPlaces places = amount_places();
    const TypedAmount a = read_typed_amount(typed, places.whole.size(), places.decimals.size());
    if (!a.refusal.empty()) return a.refusal;
    // Leaving is stricter than typing: a last group with fewer than three digits, accepted while
    // typing, is refused here.
    return a.unfinished ? kBadAmount + std::string(typed) : std::string();
}

// Returns the accepted flag with a refusal message; an empty message means no refusal to show.
BGet::Typed BGet::type_number(uint8_t c, bool insert_mode) {
    const bool digit = c >= '0' && c <= '9', separator = c == '.' || c == ',';
    // A minus counts as a sign only at the start of a fresh amount.
    const bool sign = c == '-' && (clear_ || entry_.empty());
    if (clear_ || entering_) {
        // Nothing else belongs to an amount typed afresh.
        if (!digit && !separator && !sign) return {};
        const AmountPlaces places = amount_places();
        // The whole amount typed so far is parsed again on each key, so a refusal leaves buffer
        // and entry as they were.
        const std::string typed = (clear_ ? std::string() : entry_) + static_cast<char>(c);
        const TypedAmount a = read_typed_amount(typed, places.whole.size(), places.decimals.size());
        if (!a.refusal.empty()) return {false, a.refusal};
        // The first accepted key keeps the buffer from before, which refuse_unfinished_amount
        // restores.
        if (clear_) {
            entry_before_ = buffer;
            clear_ = false;
            entering_ = true;
        }
        entry_ = typed;
        // Laid out as typed without separators: the whole part from the first place on, and once the decimal
        // separator came, against the point with the decimals after it.
        for (const int i : places.whole) buffer[static_cast<size_t>(i)] = ' ';
        for (const int i : places.decimals) buffer[static_cast<size_t>(i)] = ' ';
        type_out = whole_full_ = false;
        const size_t w = a.whole.size();
        // Example: template "9999.99" and "12,5" put 12 on places 2 and 3, 5 on place 5, and the
        // cursor on place 6.
        if (a.point && !places.decimals.empty()) {
            for (size_t k = 0; k < w; ++k)
                buffer[static_cast<size_t>(places.whole[places.whole.size() - w + k])] = a.whole[k];
            for (size_t k = 0; k < a.decimals.size(); ++k)
                buffer[static_cast<size_t>(places.decimals[k])] = a.decimals[k];
            if (a.decimals.size() < places.decimals.size()) {
                pos = places.decimals[a.decimals.size()];
            } else {
                pos = places.decimals.back();
                type_out = true;
            }
        } else {
            // Without a decimal separator the digits fill from the first place: "12" in "9999.99"
            // lands on 0 and 1, cursor on 2.
            for (size_t k = 0; k < w; ++k) buffer[static_cast<size_t>(places.whole[k])] = a.whole[k];
            if (w < places.whole.size()) {
                pos = places.whole[w];
            } else if (w > 0) {
                pos = places.whole.back();
                if (places.point >= 0)
                    whole_full_ = true;
                else
                    type_out = true;
            }
        }
        changed = true;
        // A separator was taken but still yields false as the flag.
        return {digit || sign, {}};
    }
    // Outside a fresh amount a separator only jumps to the decimals.
    if (separator) {
        to_dec_pos();
        return {};
    }
    // A digit past the last place of its part, or one inserted that would push the last one out, is refused.
    if (!digit && c != '-') return {put_char(c, insert_mode), {}};
    const int point = amount_places().point;
    // The message tells which part ran out of room: decimals when the cursor is past the point,
    // else the whole part.
    const char* const no_room = point >= 0 && pos > point ? kTooManyDecimals : kNoRoomForDigits;
    if (is_full()) return {false, no_room};
    // Example: whole part "  12" with the cursor on the "2" and inserting 5 gives " 152": the
    // characters before the cursor slide left into the leading blank and the cursor stays on the
    // "2".
    if (insert_mode && is_edit_place(pos) && buffer[static_cast<size_t>(run_end(pos) - 1)] != ' ') {
        // The part is full on the right: a whole part with a blank in front makes room there instead.
        int start = pos;
        while (start > 0 && is_edit_place(start - 1)) --start;
        // Decimals are never pushed; a full decimal part refuses the insert.
        if (point >= 0 && pos > point) return {false, no_room};
        if (start == pos || buffer[static_cast<size_t>(start)] != ' ') return {false, no_room};
        if (!text::accept_char(tmpl_[static_cast<size_t>(pos)], c, original_.type(), false)) return {};
        for (int i = start; i + 1 < pos; ++i)
            buffer[static_cast<size_t>(i)] = buffer[static_cast<size_t>(i + 1)];
        buffer[static_cast<size_t>(pos - 1)] = static_cast<char>(c);
        changed = true;
        return {true, {}};
    }
    return {put_char(c, insert_mode), {}};
}

bool BGet::unfinished_amount() const {
    return entering_ && !amount_refusal(entry_).empty();
}

// Returns an empty text when the amount is fine; otherwise the buffer returns to its state before
// the amount was started.
std::string BGet::refuse_unfinished_amount() {
    if (!unfinished_amount()) return {};
    const std::string refusal = amount_refusal(entry_);
    buffer = entry_before_;
    leave_entry();
    return refusal;
}

bool BGet::insert(uint8_t c) {
    return put_char(c, true);
}
bool BGet::overstrike(uint8_t c) {
    return put_char(c, false);
}

// Closes the left part of the run; the freed last place becomes a space.
void BGet::del() {
    leave_entry();
    whole_full_ = false;
    if (!is_edit_place(pos)) return;
    const int e = run_end(pos);
    for (int i = pos; i + 1 < e; ++i) buffer[i] = buffer[i + 1];
    buffer[e - 1] = ' ';
    changed = true;
}

void BGet::backspace() {
    leave_entry();
    // At the end of the field or of a full whole part the cursor sits on the last character, so
    // Backspace clears it in place rather than stepping left.
    if ((type_out || whole_full_) && is_edit_place(pos) && run_end(pos) == pos + 1 && buffer[pos] != ' ') {
        // Past the end of the field (or of a number's whole part): the last character goes.
        buffer[pos] = ' ';
        type_out = false;
        whole_full_ = false;
        changed = true;
        return;
    }
    // Otherwise it steps to the previous edit place and deletes there; at the first place it does
    // nothing.
    int p = pos - 1;
    while (p >= 0 && !is_edit_place(p)) --p;
    if (p < 0) return;
    pos = p;
    del();
}

// Each del at the word start pulls the rest left, so repeating it stop - from times removes
// exactly the word span.
void BGet::del_word_left() {
    leave_entry();
    const int stop = pos;
    word_left();
    const int from = pos;
    for (int i = from; i < stop; ++i) {
        pos = from;
        del();
    }
    pos = from;
}

// Counts the characters of the word and the blanks after it, then deletes that many at the cursor.
void BGet::del_word_right() {
    leave_entry();
    const int n = static_cast<int>(buffer.size());
    int count = 0;
    int p = pos;
    while (p < n && !is_blank_char(buffer[p])) ++p, ++count;
    while (p < n && is_blank_char(buffer[p])) ++p, ++count;
    for (int i = 0; i < count; ++i) del();
}

// Blanks every edit place from the cursor to the end of the field, crossing literals without
// moving them.
void BGet::del_end() {
    leave_entry();
    whole_full_ = false;
    for (int i = pos; i < static_cast<int>(buffer.size()); ++i)
        if (is_edit_place(i)) buffer[i] = ' ';
    changed = true;
}

// Does nothing unless the field holds a number and the template has a point.
void BGet::to_dec_pos() {
    if (!original_.is_number()) return;
    const size_t point = tmpl_.find('.');
    if (point == std::string::npos) return;
    // With replacement armed the old value is wiped first, so the key starts a fresh amount at the
    // decimals.
    if (clear_) {
        leave_entry();
        for (int i = 0; i < static_cast<int>(buffer.size()); ++i)
            if (is_edit_place(i)) buffer[i] = ' ';
    }
    // The integer part typed so far moves right against the point.
    std::string typed;
    for (size_t i = 0; i < point; ++i)
        if (is_edit_place(static_cast<int>(i)) && buffer[i] != ' ') typed += buffer[i];
    // Walks backwards from the point so the typed digits land right-aligned: "12  .  " becomes "
    // 12.  ".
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
    // set_pos moves on to the first decimal edit place after the point.
    set_pos(static_cast<int>(point) + 1);
}

// ---- Selection

std::pair<int, int> BGet::selection() const {
    // Returns a half-open range of buffer indices; {0, 0} means no selection.
    if (!lIsSelect || nBeginSelect == nEndSelect) return {0, 0};
    const int n = static_cast<int>(buffer.size());
    int lo, hi;
    // A forward selection stores one-based ends, hence the minus one; a backward one is used as
    // stored.
    if (nEndSelect >= nBeginSelect)
        lo = nBeginSelect - 1, hi = nEndSelect - 1;
    else
        lo = nEndSelect, hi = nBeginSelect;
    // Both ends are clamped into the buffer with lo never above hi.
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

// Each del at lo pulls the next character into place, so hi - lo calls remove the whole range.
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
    // A focused combo button shows its buffer like an edit field; a block face is called with the
    // button itself, and a non-text result is formatted without a picture.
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
    // The colour text is "unfocused, focused"; a missing part falls back to the terminal's
    // unselected or enhanced colour.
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
        // The window scrolls just far enough to keep the cursor inside: scroll 10 with pos 12 and
        // offset 0 moves offset to 3.
        if (p.scroll > 0) {
            window = p.scroll;
            if (pos < offset_) offset_ = pos;
            if (pos >= offset_ + window) offset_ = pos - window + 1;
        }
    } else if (p.scroll > 0) {
        window = p.scroll;
        offset_ = 0;
    }
    // Short text in a scrolling field is padded to the full window so older text is overwritten.
    const std::string visible = shown.substr(std::min<size_t>(offset_, shown.size()), window);
    std::string padded = visible;
    if (static_cast<int>(padded.size()) < window && p.scroll > 0) padded.resize(window, ' ');
    term::write_at(row, col, padded, attr);
    if (has_focus && lIsSelect) {
        // The selected part in the field's other colour.
        const auto [lo, hi] = selection();
        // Only the part of the selection inside the window is repainted, in the unfocused colour.
        for (int i = std::max(lo, offset_); i < std::min(hi, offset_ + window); ++i)
            term::write_at(row, col + i - offset_, std::string(1, shown[i]), first);
    }
    // The cursor is placed only for fields that edit text, not for other buttons.
    if (has_focus && (!is_button() || button_kind() == kButtonCombo))
        term::set_cursor(row, col + pos - offset_);
}

}  // namespace vk::screen
