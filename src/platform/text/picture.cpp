/*
 * Turns values into display text by a picture, and turns edited text back into values.
 * parse_picture splits a picture into upper-case functions, a scroll width and a template.
 * transform hands texts and numbers to the formatters here, dates to dtoc, and logicals to T/F or
 * Y/N. For editing, edit_template gives a field its template, and is_edit_place and accept_char
 * decide place by place which typed characters are taken. unformat then reads the finished buffer
 * back into a value of the original's type.
 */
#include "platform/text/picture.h"

#include <algorithm>
#include <cmath>

#include "platform/text/cp852.h"
#include "platform/text/format.h"

namespace vk::text {
namespace {

bool digit_place(char c) {
    return c == '9' || c == '#';
}

char upper_char(char c) {
    return static_cast<char>(upper(static_cast<uint8_t>(c)));
}

// The result keeps the template's length unless parentheses or a CR/DB suffix lengthen it. The
// functions act in this order: zero blanking, parentheses, left-justification, CR/DB, then the
// European swap.
std::string format_number(const Number& n, const Picture& pic) {
    // With "(" the digits are laid out for the absolute value, so no minus is placed and the sign
    // shows only as parentheses.
    const bool parens = pic.has('(') && n.value < 0;
    const double shown = parens ? -n.value : n.value;
    std::string out;
    if (pic.tmpl.empty()) {
        // Without a template the value is printed at its own width, or at the default width for
        // its decimals.
        out = str(shown, n.width > 0 ? n.width : default_width(n.decimals), n.decimals);
    } else {
        const size_t point = pic.tmpl.find('.');
        const std::string left = pic.tmpl.substr(0, point);
        const std::string right = point == std::string::npos ? std::string() : pic.tmpl.substr(point + 1);
        // The decimals come only from digit places after the point: "999.99" gives 2, and a
        // template without a point gives 0.
        const int decimals = static_cast<int>(std::count_if(right.begin(), right.end(), digit_place));
        const std::string digits = format_fixed(std::fabs(shown), decimals);
        const size_t dot = digits.find('.');
        std::string whole_digits = digits.substr(0, dot);
        const std::string frac = dot == std::string::npos ? std::string() : digits.substr(dot + 1);
        // A value whose fixed digits are all zeros, such as -0.001 with two places, gets no minus
        // sign.
        const bool negative = shown < 0 && digits.find_first_not_of("0.") != std::string::npos;
        // The zero before the point is a digit like any other: the sign goes before it, never in its place.
        // Only a template without integer places leaves it out.
        if (whole_digits == "0" && decimals > 0 && std::none_of(left.begin(), left.end(), digit_place))
            whole_digits.clear();
        std::string l(left.size(), ' ');
        size_t next = whole_digits.size();  // digits still to place, taken from the right
        bool sign_placed = !negative;
        // Digits fill digit places from the right, and the first digit place left over takes the
        // minus; the rest stay blank. Example: "999.99" with -12.34 puts "2" and "1" in places 2
        // and 1 and "-" in place 0, giving "-12.34"; 12.34 gives " 12.34".
        for (size_t i = left.size(); i-- > 0;) {
            const char t = left[i];
            if (digit_place(t)) {
                if (next > 0)
                    l[i] = whole_digits[--next];
                else if (!sign_placed)
                    l[i] = '-', sign_placed = true;
            } else if (t == ',') {
                // A comma shows only while more digits remain to its left, so "9,999" with 12
                // gives "   12" with no stray comma.
                l[i] = next > 0 ? ',' : ' ';
            } else {
                l[i] = t;
            }
        }
        // Digits that did not fit, or a minus with no free place, turn every character except the
        // punctuation into "*": 1234.5 in "999.99" gives "***.**".
        const bool overflow = next > 0 || !sign_placed;
        std::string r;
        size_t f = 0;
        // Fraction places take the fixed digits in order and are padded with "0" if there are
        // fewer; other template characters are copied as they stand.
        for (char t : right) r += digit_place(t) ? (f < frac.size() ? frac[f++] : '0') : t;
        out = l + (point == std::string::npos ? "" : "." + r);
        if (overflow)
            for (char& c : out)
                if (c != '.' && c != ',') c = '*';
    }
    // Z tests the stored value, so 0.001 shown as "0.00" stays visible. The blanks keep the
    // field's width.
    if (pic.has('Z') && n.value == 0) return std::string(out.size(), ' ');
    if (parens) {
        // The "(" takes the blank just before the first printed character when there is one, so a
        // padded field grows only by the closing ")".
        const size_t first = out.find_first_not_of(' ');
        if (first != std::string::npos && first > 0)
            out[first - 1] = '(';
        else
            out.insert(0, 1, '(');
        out += ')';
    }
    // B moves the leading blanks to the end, keeping the length.
    if (pic.has('B')) {
        const std::string t(ltrim(out));
        out = t + std::string(out.size() - t.size(), ' ');
    }
    // C and X test the stored value's sign, whether or not "(" was also asked for.
    if (pic.has('C') && n.value > 0) out += " CR";
    if (pic.has('X') && n.value < 0) out += " DB";
    // E swaps point and comma everywhere, after every other step.
    if (pic.has('E'))
        for (char& c : out) c = c == '.' ? ',' : (c == ',' ? '.' : c);
    return out;
}

// The text is laid over the template place by place. Characters beyond the template are dropped,
// and edit places past the end of a short text get blanks.
std::string format_text(const std::string& s, const Picture& pic) {
    const bool all_upper = pic.has('!');
    if (pic.tmpl.empty()) return all_upper ? upper(s) : s;
    std::string out;
    size_t i = 0;
    for (char t : pic.tmpl) {
        if (is_edit_place(t, Type::Text)) {
            char c = i < s.size() ? s[i] : ' ';
            ++i;
            // A "!" place upper-cases its one character; the "!" function upper-cases them all.
            if (t == '!' || all_upper) c = upper_char(c);
            out += c;
        } else {
            out += t;
            // Without R a literal template character overwrites the text character at its
            // position; with R it is inserted instead. Example: "(999)" with "123" gives "(23 )"
            // without R and "(123)" with R.
            if (!pic.has('R')) ++i;
        }
    }
    return out;
}

// Each Y, M or D of the date format, in either case, becomes a digit place and separators stay, so
// "DD.MM.YYYY" gives "99.99.9999".
std::string date_template() {
    std::string out;
    const std::string& format = date_settings().format;
    for (char c : format) {
        const char u = upper_char(c);
        out += u == 'Y' || u == 'M' || u == 'D' ? '9' : c;
    }
    return out;
}

}  // namespace

// A picture starting with "@" holds functions up to the first blank and the template after it; any
// other picture is all template. Example: "@R! (999)" gives functions "R!" and template "(999)".
Picture parse_picture(std::string_view p) {
    Picture pic;
    if (!p.empty() && p[0] == '@') {
        const size_t space = p.find(' ');
        const std::string_view f =
            p.substr(1, space == std::string_view::npos ? std::string_view::npos : space - 1);
        for (size_t i = 0; i < f.size(); ++i) {
            const char c = upper_char(f[i]);
            if (c == 'S') {
                int width = 0;
                // The digits after S are consumed here as the scroll width. The 9999 cap applies
                // at each step, so a long digit run cannot overflow.
                while (i + 1 < f.size() && is_digit(static_cast<uint8_t>(f[i + 1])))
                    width = std::min(width * 10 + (f[++i] - '0'), 9999);
                pic.scroll = width;
            }
            pic.functions += c;
        }
        // Everything after the first blank is the template, later blanks included.
        if (space != std::string_view::npos) pic.tmpl = std::string(p.substr(space + 1));
    } else {
        pic.tmpl = std::string(p);
    }
    return pic;
}

std::string transform(const Value& value, std::string_view picture) {
    return transform(value, parse_picture(picture));
}

// Dates ignore the picture. NIL, arrays, blocks and objects give empty text.
std::string transform(const Value& v, const Picture& pic) {
    switch (v.type()) {
        case Type::Text:
            return format_text(v.text(), pic);
        case Type::Number:
            return format_number(v.number_info(), pic);
        case Type::Date:
            return dtoc(v.date());
        case Type::Logical: {
            const bool yes_no = pic.tmpl.find_first_of("Yy") != std::string::npos;
            return std::string(1, v.logical() ? (yes_no ? 'Y' : 'T') : (yes_no ? 'N' : 'F'));
        }
        default:
            return std::string();
    }
}

std::string edit_template(const Value& value, const Picture& pic) {
    // A template in the picture always wins, even if it does not suit the value's type.
    if (!pic.tmpl.empty()) return pic.tmpl;
    switch (value.type()) {
        case Type::Text:
            return std::string(value.text().size(), 'X');
        case Type::Number: {
            const Number& n = value.number_info();
            const int width = n.width > 0 ? n.width : default_width(n.decimals);
            // When the decimals leave no room for an integer place, the template is all nines with
            // no point. Otherwise width 10 with decimals 2 gives 7 nines, the point and 2 nines:
            // "9999999.99".
            if (n.decimals <= 0 || n.decimals + 1 >= width)
                return std::string(static_cast<size_t>(width), '9');
            return std::string(static_cast<size_t>(width - n.decimals - 1), '9') + "." +
                   std::string(static_cast<size_t>(n.decimals), '9');
        }
        case Type::Date:
            return date_template();
        case Type::Logical:
            return "L";
        default:
            return std::string();
    }
}

bool is_edit_place(char place, Type type) {
    // Matching ignores case. Number and date fields take only 9 and #, while text and every other
    // type take all eight letters in the list.
    const char t = upper_char(place);
    switch (type) {
        case Type::Number:
        case Type::Date:
            return t == '9' || t == '#';
        case Type::Logical:
            return t == 'L' || t == 'Y';
        default:
            return std::string_view("9#AXNL!Y").find(t) != std::string_view::npos;
    }
}

uint8_t accept_char(char place, uint8_t c, Type type, bool all_upper) {
    const char t = upper_char(place);
    const bool digit = is_digit(c);
    const bool sign = c == '-' || c == '+';
    // In number fields the point and commas are template literals, so only digits, "-" and (at
    // "#") a blank are taken.
    if (type == Type::Number) {
        if (t == '9') return digit || c == '-' ? c : 0;
        if (t == '#') return digit || c == '-' || c == ' ' ? c : 0;
        return 0;
    }
    // Date places take only digits and blanks.
    if (type == Type::Date) return t == '9' && (digit || c == ' ') ? c : 0;
    // Letters are compared upper-cased. all_upper affects only A, N and X, since "!" always
    // upper-cases; in text fields "9" also takes "+".
    const uint8_t u = upper(c);
    switch (t) {
        case 'L':
            if (u == 'T' || u == 'F' || u == 'Y' || u == 'N') return u;
            return 0;
        case 'Y':
            // Y stores Y or N even when T or F was typed.
            if (u == 'Y' || u == 'T') return 'Y';
            if (u == 'N' || u == 'F') return 'N';
            return 0;
        case '9':
            return digit || sign ? c : 0;
        case '#':
            return digit || sign || c == ' ' ? c : 0;
        case 'A':
            return is_alpha(c) ? (all_upper ? u : c) : 0;
        case 'N':
            return is_alpha(c) || digit ? (all_upper ? u : c) : 0;
        case '!':
            return u;
        case 'X':
            return all_upper ? u : c;
        default:
            return 0;
    }
}

Value unformat(std::string_view buffer, const Picture& pic, std::string_view tmpl, const Value& original) {
    switch (original.type()) {
        case Type::Number: {
            std::string digits;
            bool negative = false;
            // Digits, the first decimal point and sign markers are collected, and everything else
            // is skipped. Example with E: "(1.234,50)" gives digits "1234.50" and the value
            // -1234.5.
            const char point = pic.has('E') ? ',' : '.';
            for (char c : buffer) {
                if (is_digit(static_cast<uint8_t>(c)))
                    digits += c;
                else if (c == point && digits.find('.') == std::string::npos)
                    digits += '.';
                else if (c == '-' || c == '(')
                    negative = true;
            }
            double v = val(digits);
            if (negative) v = -v;
            const Number& n = original.number_info();
            // The original's decimals and width are kept, whatever the buffer showed.
            return Value::number(v, n.decimals, n.width);
        }
        case Type::Date:
            return Value(ctod(buffer));
        case Type::Logical: {
            // The first buffer character at a logical place, or past the template, decides: T or Y
            // is true, anything else false. An empty buffer gives false.
            for (size_t i = 0; i < buffer.size(); ++i) {
                if (i < tmpl.size() && !is_edit_place(tmpl[i], Type::Logical)) continue;
                const uint8_t u = upper(static_cast<uint8_t>(buffer[i]));
                return Value(u == 'T' || u == 'Y');
            }
            return Value(false);
        }
        case Type::Text: {
            std::string out;
            // With R the template's literal characters are dropped, leaving only what stood at
            // edit places.
            if (pic.has('R') && !tmpl.empty()) {
                for (size_t i = 0; i < buffer.size(); ++i)
                    if (i >= tmpl.size() || is_edit_place(tmpl[i], Type::Text)) out += buffer[i];
            } else {
                out = std::string(buffer);
            }
            const std::string& before = original.text();
            // Example: original "ABCDEFGH" edited in a 3-place buffer as "XYZ" gives "XYZDEFGH".
            if (before.size() > out.size()) out += before.substr(out.size());
            return Value(std::move(out));
        }
        default:
            return original;
    }
}

}  // namespace vk::text
