/*
 * Turns program values into a tagged text and back, and builds on it a dictionary of key–value
 * pairs and a saving of variables with retry. Writing recurses through write_tagged: each value
 * becomes a type letter, then, for text, numbers and arrays, a count, a blank and the content.
 * Reading goes through a Reader that pulls characters from a Source, either a text or an open file
 * read in 8192-byte blocks. The Reader sets a damage flag on short or malformed input; F2A turns
 * damage into NIL, while from_tagged drops only nesting that is too deep. register_tagged_text
 * publishes these functions by name.
 */
#include "startup/tagged_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/calls/error.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/mem/mem_file.h"
#include "platform/os/file_handles.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/format.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"

namespace vk::startup {
namespace {

// Arrays nested deeper than this can only come from damaged text.
constexpr int kMaxDepth = 256;
// A date is written as these ten characters with no count, and the reader always takes exactly ten
// after 'D'.
constexpr std::string_view kDateFormat = "yyyy.mm.dd";

// ---- writing ----

// The digit text of a number with its decimals: the shortest digits that read back as the same number,
// rounded half away from zero to the decimals kept (the nearest text for the digits written, so that a number
// read from its text writes that text again).
std::string tagged_number_text(double n, int decimals) {
    // Infinity and NaN have no digits to round, so they are written as "0".
    if (!std::isfinite(n)) return "0";
    decimals = std::clamp(decimals, 0, 16);
    // Large enough for the fixed form of any finite double.
    char buf[400];
    // With no precision given, to_chars writes the shortest digits that read back as the same
    // double.
    const auto end = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed).ptr;
    std::string digits(buf, end);
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    const size_t dot = digits.find('.');
    std::string whole = digits.substr(0, dot);
    std::string fraction = dot == std::string::npos ? std::string() : digits.substr(dot + 1);
    const auto kept = static_cast<size_t>(decimals);
    if (fraction.size() > kept) {
        // Only the first dropped digit decides, and the sign was removed, so rounding is half away
        // from zero; 2.345 with 2 decimals gives "234" then "235", so "2.35".
        const bool up = fraction[kept] >= '5';
        fraction.resize(kept);
        if (up) {
            std::string all = whole + fraction;
            size_t i = all.size();
            while (i > 0 && all[i - 1] == '9') all[--i] = '0';
            if (i == 0)
                all.insert(0, "1");
            else
                ++all[i - 1];
            // The fraction still has exactly kept digits, so the last kept characters of the
            // carried text are the new fraction.
            whole = all.substr(0, all.size() - kept);
            fraction = all.substr(all.size() - kept);
        }
    }
    // Pads to exactly the decimals kept: 3 with 2 decimals gives "3.00".
    fraction.resize(kept, '0');
    // A value that rounds to all zeros loses its minus: -0.004 with 2 decimals gives "0.00".
    const bool zero = (whole + fraction).find_first_not_of('0') == std::string::npos;
    return (negative && !zero ? "-" : "") + whole + (kept > 0 ? "." + fraction : std::string());
}

// Formats: "abc" gives "C3 abc", 1.5 with one decimal gives "N3 1.5", true gives "LT", and an
// array gives "A<size> " followed by its elements with no separator. open holds the arrays on the
// path from the root.
void write_tagged(const Value& v, std::string& out, const Progress& progress, std::vector<const Array*>& open) {
    if (progress) progress();
    switch (v.type()) {
        case Type::Text:
            out += 'C' + std::to_string(v.text().size()) + ' ';
            out += v.text();
            break;
        case Type::Number: {
            const std::string digits = tagged_number_text(v.num(), v.number_info().decimals);
            out += 'N' + std::to_string(digits.size()) + ' ' + digits;
            break;
        }
        case Type::Date: out += 'D' + text::dtoc(v.date(), kDateFormat); break;
        case Type::Logical: out += v.logical() ? "LT" : "LF"; break;
        case Type::Array: {
            const Array* a = v.array().get();
            // An array already open on the current path would recurse without end; it is written
            // as "U", which the reader reads back as NIL.
            if (std::find(open.begin(), open.end(), a) != open.end()) {
                out += 'U';
                break;
            }
            open.push_back(a);
            out += 'A' + std::to_string(a->size()) + ' ';
            for (const Value& item : *a) write_tagged(item, out, progress, open);
            open.pop_back();
            break;
        }
        // Other types write only their letter; any letter the reader does not know gives NIL
        // without damage.
        default: out += v.type_letter(); break;
    }
}

// ---- reading ----

// Where characters come from: a text, or an open file read in blocks.
class Source {
public:
    virtual ~Source() = default;
    // Appends up to n characters to out; returns how many.
    virtual size_t take(size_t n, std::string& out) = 0;
    // Characters left at most.
    virtual size_t remaining() const = 0;
};

// Holds a view only: the text must outlive the source.
class TextSource : public Source {
public:
    explicit TextSource(std::string_view text) : text_(text) {}
    size_t take(size_t n, std::string& out) override {
        n = std::min(n, text_.size() - at_);
        out.append(text_.substr(at_, n));
        at_ += n;
        return n;
    }
    size_t remaining() const override { return text_.size() - at_; }
    // Tells from_tagged how many characters the value used, even when reading stopped on damage.
    size_t consumed() const { return at_; }

private:
    std::string_view text_;
    size_t at_ = 0;
};

class FileSource : public Source {
public:
    explicit FileSource(int handle) : handle_(handle) {
        // start_ and end come from the two seeks; size_ is their difference, or 0 when a seek
        // failed or the end lies before the start.
        start_ = os::file_seek(handle, 0, 1);
        const int64_t end = os::file_seek(handle, 0, 2);
        os::file_seek(handle, start_, 0);
        size_ = start_ >= 0 && end >= start_ ? static_cast<size_t>(end - start_) : 0;
    }
    // Leaves the file position just after what was taken.
    ~FileSource() override {
        // fill reads ahead in whole blocks, so without this seek the file would be left past the
        // end of the value.
        if (start_ >= 0) os::file_seek(handle_, start_ + static_cast<int64_t>(taken_), 0);
    }
    size_t take(size_t n, std::string& out) override {
        size_t got = 0;
        while (got < n) {
            if (at_ == buffer_.size()) {
                // After a read error nothing more is read; the short take shows up as damage in
                // the Reader.
                if (error_ || !fill()) break;
            }
            const size_t k = std::min(n - got, buffer_.size() - at_);
            out.append(buffer_, at_, k);
            at_ += k;
            got += k;
        }
        taken_ += got;
        return got;
    }
    // Based on the measured size, not on the buffer, so the Reader can reject counts larger than
    // the file.
    size_t remaining() const override { return size_ > taken_ ? size_ - taken_ : 0; }
    int error() const { return error_; }

private:
    bool fill() {
        buffer_.resize(8192);
        // Cut to what file_read returned; an empty read ends the take loop.
        buffer_.resize(os::file_read(handle_, buffer_.data(), buffer_.size()));
        at_ = 0;
        error_ = os::file_error();
        return !buffer_.empty();
    }
    int handle_;
    int64_t start_ = -1;
    size_t size_ = 0, taken_ = 0, at_ = 0;
    std::string buffer_;
    int error_ = 0;
};

// Reads one tagged value recursively; damage, once set, stays set and stops further array
// elements.
class Reader {
public:
    Reader(Source& source, const Progress& progress) : src_(source), progress_(progress) {}
    bool damaged() const { return damaged_; }
    bool too_deep() const { return too_deep_; }

    Value read(int depth) {
        std::string letter;
        // An empty text or a file at its end is damage.
        if (src_.take(1, letter) == 0) {
            damaged_ = true;
            return {};
        }
        if (progress_) progress_();
        switch (letter[0]) {
            case 'N': {
                size_t n;
                if (!count(n)) return {};
                const std::string digits = take(n);
                // The decimals come from the digit text itself, so "N4 2.50" keeps two decimals
                // and writes back as "2.50".
                return Value::number(text::val(digits), text::val_decimals(digits));
            }
            case 'C': {
                size_t n;
                if (!count(n)) return {};
                return Value(take(n));
            }
            case 'D': return Value(text::ctod(take(10), kDateFormat, 1930));
            // Any character after 'L' other than 'T' reads as false.
            case 'L': return Value(take(1) == "T");
            case 'A': {
                size_t n;
                if (!count(n)) return {};
                // Each element takes at least one character: a larger count is damage; nesting past reason spoils
                // the whole value.
                if (depth >= kMaxDepth) too_deep_ = true;
                if (n > src_.remaining() || too_deep_) {
                    damaged_ = true;
                    return {};
                }
                // When an element is damaged the loop stops and the array read so far is returned;
                // the caller decides whether to drop it.
                Value array = Value::make_array();
                array.array()->reserve(n);
                for (size_t i = 0; i < n && !damaged_; ++i) array.push(read(depth + 1));
                return array;
            }
            // The letter alone is consumed; no damage is set.
            default: return {};
        }
    }

private:
    // A decimal count ended by one blank; false (and damage) when no character came before the blank, the text
    // ended first, or the count is negative.
    bool count(size_t& n) {
        std::string digits, c;
        for (;;) {
            c.clear();
            if (src_.take(1, c) == 0) {
                damaged_ = true;
                return false;
            }
            if (c[0] == ' ') break;
            digits += c;
        }
        const double v = text::val(digits);
        if (digits.empty() || v < 0) {
            damaged_ = true;
            return false;
        }
        // Caps the count so the conversion to size_t stays in range; such a count then fails the
        // remaining() check or comes up short.
        n = static_cast<size_t>(std::min(v, 4e18));
        return true;
    }

    // Up to n characters; fewer is damage.
    std::string take(size_t n) {
        std::string out;
        // Never asks for more than is left, so a huge count does not try to read past the end; the
        // shortfall sets damage.
        if (src_.take(std::min(n, src_.remaining()), out) < n) damaged_ = true;
        return out;
    }

    Source& src_;
    const Progress& progress_;
    bool damaged_ = false;
    bool too_deep_ = false;
};

// ---- dictionary ----

Value* find_pair(const Value& dict, const Value& key) {
    // Searches in order and returns the first pair whose first item exactly equals the key; the
    // pointer goes into the array, so any change to the array can leave it dangling.
    if (!dict.is_array()) return nullptr;
    for (Value& pair : *dict.array()) {
        if (pair.is_array() && pair.size() >= 1 && exact_equal(pair.at(1), key)) return &pair;
    }
    return nullptr;
}

Value pair_item(const Value& pair, size_t i) {
    // Items are numbered from 1; a missing item or a non-array gives NIL.
    return pair.is_array() && pair.size() >= i ? pair.at(i) : Value();
}

}  // namespace

std::string to_tagged(const Value& value, const Progress& progress) {
    std::string out;
    std::vector<const Array*> open;
    write_tagged(value, out, progress, open);
    return out;
}

// A damaged value is returned as read; only nesting past kMaxDepth gives NIL.
Value from_tagged(std::string_view text, size_t* consumed, const Progress& progress) {
    TextSource source(text);
    Reader reader(source, progress);
    Value v = reader.read(0);
    if (consumed) *consumed = source.consumed();
    return reader.too_deep() ? Value() : v;
}

int A2F(int handle, const Value& value, const Progress& progress) {
    const std::string bytes = to_tagged(value, progress);
    const size_t written = os::file_write(handle, bytes);
    // A short write with no error reported is counted as a full disk; otherwise the result is the
    // file error, 0 on success.
    if (os::file_error() == 0 && written < bytes.size()) return 39;  // disk full
    return os::file_error();
}

// The value becomes NIL on damage, but only a file read error is returned, so damaged content with
// no read error gives 0 and NIL.
int F2A(int handle, Value& value, const Progress& progress) {
    FileSource source(handle);
    Reader reader(source, progress);
    value = reader.read(0);
    if (reader.damaged()) value = Value();
    return source.error();
}

bool WRITEARRAY(std::string_view file, const Value& value, const Progress& progress) {
    // The whole screen is saved and restored around the work, undoing whatever the progress block
    // drew.
    const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    bool ok = false;
    const int handle = os::file_create(file);
    if (handle >= 0) {
        ok = A2F(handle, value, progress) == 0;
        // The close always runs and must succeed too; on any failure the file is deleted so no
        // partial file remains.
        ok = os::file_close(handle) && ok;
        if (!ok) std::filesystem::remove(os::to_host(file));
    }
    term::restore_region(screen);
    return ok;
}

bool READARRAY(std::string_view file, Value& value, const Progress& progress) {
    const int handle = os::file_open(file, os::kOpenRead);
    // When the file does not open, value is left untouched.
    if (handle < 0) return false;
    const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    const int error = F2A(handle, value, progress);
    os::file_close(handle);
    term::restore_region(screen);
    if (error != 0) value = Value();
    return error == 0;
}

Value DICTNEW() { return Value::make_array(); }

Value DICTSCAN(const Value& dict, const Value& key) {
    const Value* pair = find_pair(dict, key);
    // A deep copy, so the caller cannot change the dictionary through the result.
    return pair ? pair_item(*pair, 2).deep_copy() : Value();
}

Value DICTPUT(const Value& dict, const Value& key, const Value& value) {
    if (!dict.is_array()) return {};
    // Key and value are stored as deep copies; replacing a key returns a copy of the old pair,
    // adding a new one returns NIL.
    Value fresh = Value::make_array({key.deep_copy(), value.deep_copy()});
    if (Value* pair = find_pair(dict, key)) {
        Value old = pair->deep_copy();
        *pair = std::move(fresh);
        return old;
    }
    dict.push(std::move(fresh));
    return {};
}

Value DICTREMOVE(const Value& dict, const Value& key) {
    Value* pair = find_pair(dict, key);
    if (!pair) return {};
    Value old = pair->deep_copy();
    // The pair's position is its offset from the start of the array's storage.
    dict.array()->erase(dict.array()->begin() + (pair - dict.array()->data()));
    return old;
}

bool DICTREAD(std::string_view file, Value& dict) {
    Value read;
    // dict is changed only when the file read cleanly and holds an array.
    if (!READARRAY(file, read) || !read.is_array()) return false;
    dict = std::move(read);
    return true;
}

bool DICTWRITE(std::string_view file, const Value& dict) { return WRITEARRAY(file, dict); }

// ---- VARSAVE ----

namespace {

// The error description and the operating-system error text, as the retry question shows them.
std::string failure_text(const ErrorInfo& e) {
    std::string t = e.description;
    if (!e.filename.empty()) t += " " + e.filename;
    if (!e.operation.empty()) t += " " + e.operation;
    t += ";" + ERRDOSDESC(e.os_code) + " (DOS " + std::to_string(e.os_code) + ")";
    return t;
}

}  // namespace

// The change-register row of a saved parameter file, where the register table exists.
void note_parameter_save(std::string_view file) {
    std::error_code ec;
    // The row is added only where the register table exists.
    if (!std::filesystem::exists(os::to_host("\\tq\\instal\\REJZMIA.dbf"), ec)) return;
    std::string name = mem::with_default_extension(file);
    const size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    // E.g. "C:\PAR\USTAW.MEM" is cut to "USTAW".
    name.resize(name.size() > 4 ? name.size() - 4 : 0);  // without the extension and its point
    const Value changes = Value::make_array({Value::make_array({Value("Zapisano parametry"), Value(""), Value("")})});
    call_if_registered("ZAPRZ", changes, name, std::string(file), "", "", "", 0);
}

std::string save_variables_once(std::string_view file, std::string_view mask) {
    // An empty mask saves every variable.
    const std::string m = mask.empty() ? std::string("*") : std::string(mask);
    ErrorInfo failure;
    // An empty result means success; otherwise it is the text for the retry question.
    return run_protected([&] { mem::save(file, m); }, &failure) ? std::string() : failure_text(failure);
}

bool VARSAVE(std::string_view file, std::string_view mask) {
    // Retries until the save succeeds or the user picks anything but the first button; only a
    // successful save is noted.
    for (std::string failure; !(failure = save_variables_once(file, mask)).empty();)
        if (alert(failure, {"Powtórz", "Zaniechaj"}) != 1) return false;
    note_parameter_save(file);
    return true;
}

// ---- by name ----

namespace {

// A non-block gives an empty Progress, which the writer and reader test before each call.
Progress progress_of(const Value& v) {
    if (!v.is_block()) return {};
    BlockRef block = v.block();
    return [block] { block->call({}); };
}

// Functions default to Trust::Program; those meant for user code pass Trust::User.
void add_function(std::string_view name, NativeFunction fn, Trust trust = Trust::Program) {
    registry().add(name, std::move(fn), trust);
}

// Visits the pairs of the dictionary (argument 1) in order with the block (argument 2) until visit says stop;
// the pair it stopped at, or NIL.
Value first_pair(Args a, const std::function<bool(Block&, const Value& pair)>& visit) {
    const Value& dict = arg(a, 0);
    if (!dict.is_array() || !arg(a, 1).is_block()) return Value();
    const BlockRef block = arg(a, 1).block();
    for (size_t i = 0; i < dict.array()->size(); ++i) {
        const Value pair = (*dict.array())[i];  // the block may change the dictionary
        if (visit(*block, pair)) return pair;
    }
    return Value();
}

}  // namespace

void register_tagged_text() {
    // The optional second argument is a progress block called once per value written.
    add_function("A2S", [](Args a) { return Value(to_tagged(arg(a, 0), progress_of(arg(a, 1)))); }, Trust::User);
    add_function("S2A", [](Args a) {
        if (a.empty() || !a[0].is_text()) return Value();
        size_t consumed = 0;
        Value v = from_tagged(a[0].text(), &consumed, progress_of(arg(a, 1)));
        a[0] = Value(a[0].text().substr(consumed));  // seen by a caller that passed the text by reference
        return v;
    }, Trust::User);
    add_function("A2F", [](Args a) { return Value(A2F(int_of(arg(a, 0), -1), arg(a, 1), progress_of(arg(a, 2)))); });
    add_function("F2A", [](Args a) {
        Value v;
        const int error = F2A(int_of(arg(a, 0), -1), v, progress_of(arg(a, 2)));
        // The value read is stored into argument 2 when it was passed; the result is the error
        // code.
        if (a.size() > 1) a[1] = std::move(v);
        return Value(error);
    });
    add_function("WRITEARRAY", [](Args a) { return Value(WRITEARRAY(arg(a, 0).text_or(), arg(a, 1), progress_of(arg(a, 2)))); });
    add_function("READARRAY", [](Args a) {
        Value v;
        const bool ok = READARRAY(arg(a, 0).text_or(), v, progress_of(arg(a, 2)));
        if (a.size() > 1) a[1] = std::move(v);
        return Value(ok);
    });

    register_function("DICTNEW", &DICTNEW, Trust::User);
    add_function("DICTKEY", [](Args a) { return pair_item(arg(a, 0), 1); }, Trust::User);
    add_function("DICTVALUE", [](Args a) { return pair_item(arg(a, 0), 2); }, Trust::User);
    register_function("DICTSCAN", &DICTSCAN, Trust::User);
    add_function("DICTSCANKEY", [](Args a) {
        // Returns a copy of the key of the first pair whose value makes the block return true; a
        // non-logical result counts as false, and no match gives NIL.
        const Value pair = first_pair(a, [](Block& block, const Value& p) {
            std::vector<Value> args{pair_item(p, 2)};
            return block.call(Args(args)).logical_or(false);
        });
        return pair_item(pair, 1).deep_copy();
    }, Trust::User);
    register_function("DICTPUT", &DICTPUT, Trust::User);
    add_function("DICTPUTPAIR", [](Args a) {
        // Argument 2 is a pair {key, value}, stored like DICTPUT.
        return DICTPUT(arg(a, 0), pair_item(arg(a, 1), 1), pair_item(arg(a, 1), 2));
    }, Trust::User);
    add_function("DICTCHANGE", [](Args a) {
        Value* pair = find_pair(arg(a, 0), arg(a, 1));
        if (!pair) return Value();
        Value old = pair->deep_copy();
        *pair = Value::make_array({arg(a, 2), arg(a, 3)});
        return old;
    }, Trust::User);
    register_function("DICTREMOVE", &DICTREMOVE, Trust::User);
    add_function("DICTEVAL", [](Args a) {
        first_pair(a, [](Block& block, const Value& p) {
            // The block gets the value, then the key; its result is ignored and every pair is
            // visited.
            std::vector<Value> args{pair_item(p, 2), pair_item(p, 1)};
            block.call(Args(args));
            return false;
        });
        return Value();
    }, Trust::User);
    add_function("DICTREAD", [](Args a) {
        // Argument 2 receives the dictionary, so it must be given.
        if (a.size() < 2) return Value(false);
        return Value(DICTREAD(arg(a, 0).text_or(), a[1]));
    });
    register_function("DICTWRITE", &DICTWRITE);
    register_function("VARSAVE", &VARSAVE);
}

}  // namespace vk::startup
