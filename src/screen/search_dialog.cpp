/*
 * Runs a search or range dialog over a table. A form of the caller's fields and an order drop-down
 * is shown, and each field's entry is read back as both text and data. The entries are turned into
 * a seek key, a WHILE condition and a FOR condition, and a temporary index is built with the
 * chosen order's key. In search mode one matching record is taken, several are listed in a browse,
 * and none sends the user back to the form; range mode instead returns a text describing the
 * filled fields. The build can run on a second copy of the table under a fixed alias, with aliases
 * in the condition texts rewritten to it. The work area, its indexes and order, the EXACT setting
 * and the fields' prompts are restored afterwards, and the functions are registered for use by
 * name.
 */
#include "screen/search_dialog.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "screen/browse.h"
#include "screen/dialog.h"
#include "screen/drop_downs.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "screen/internal/screen_values.h"
#include "screen/lookups.h"
#include "startup/work_areas.h"
#include "tables/opener.h"

namespace vk::screen {

namespace {

namespace fs = std::filesystem;

const char* const kNoFreeArea = "Brak wolnych obszarów roboczych.;Przeprowadzenie wyszukiwania niemożliwe.";
const char* const kRangeBusy = "Aby wykonać zestawienie konieczne jest zakończenie innego wydruku.";
const char* const kCopyAlias = "TTMMPP";
// A weight at this value marks an exact key. Such a key is sought in the table's current order,
// gets no fill bonus, and needs no order of its own.
constexpr double kExactWeight = 999999;
// Once a range line grows past this many characters it is closed and a new line begins. Pieces are
// never split.
constexpr size_t kRangeLineLength = 50;

using text::rtrimmed;

// Replaces "ALIAS->" by "TTMMPP->" in a program text, without regard to case.
std::string with_copy_alias(const std::string& text, const std::string& alias) {
    if (alias.empty()) return text;
    // Matching is done on upper-cased copies, so the output is upper-cased whenever a hit occurs.
    // For example, alias "kl" turns "kl->NAZWA+x" into "TTMMPP->NAZWA+X".
    const std::string from = text::upper(alias) + "->";
    std::string upper = text::upper(text), out;
    size_t at = 0;
    for (size_t hit; (hit = upper.find(from, at)) != std::string::npos; at = hit + from.size()) {
        // A hit counts only at the start of a word, so "XKL->" stays untouched when the alias is
        // "KL".
        const bool word_start = hit == 0 || !(text::is_alpha(static_cast<uint8_t>(upper[hit - 1])) ||
                                              text::is_digit(static_cast<uint8_t>(upper[hit - 1])) || upper[hit - 1] == '_');
        out += upper.substr(at, hit - at) + (word_start ? std::string(kCopyAlias) + "->" : from);
    }
    // When there is no hit, the text comes back unchanged, in its original case.
    if (at == 0) return text;
    return out + upper.substr(at);
}

// ---- One field of the dialog

struct Field {
    GetRef get;
    std::string expression;  // slot 1
    std::string condition;   // slot 7, else slot 1
    int order = 0;
    bool range_start = false;
    bool range_end = false;  // the field after a range start
    // The weight is clamped at load time to the range 0 to 1, or set to exactly kExactWeight.
    double weight = 0;
    Value transform;         // slot 8
    Value condition_callback;  // slot 9
    std::string saved_prompt;
    // This is set again on each pass of the form, for the work area's own orders.
    bool order_unfiltered = false;  // its order holds every record (no FOR condition)

    // After the form:
    Value value;       // the value as data
    std::string text;  // its text (UST_WYJ)
    // A field with none set is left out of the seek and the FOR, and out of the range description.
    bool none = false; // adds no condition
    bool wildcard = false;
};

std::string dtos(const Value& v) { return v.is_date() ? v.date().dtos() : std::string(); }

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// The value of a field as text and as data.
void read_value(Field& f) {
    const GetRef& g = f.get;
    f.none = false;
    f.value = Value();
    const int kind = g->button_kind();
    if (kind == kButtonCheck || kind == kButtonRadio) {
        const std::string face = g->face.is_block() ? call_block(g->face).text_or() : g->face.text_or();
        // A check box or radio button counts as on when its face holds an X or the byte 0xFE. A
        // radio button that is off adds no condition.
        const bool on = face.find('X') != std::string::npos || face.find('\xFE') != std::string::npos;
        if (kind == kButtonRadio && !on) {
            f.text.clear();
            f.none = true;
        } else {
            f.text = on ? ".t." : ".f.";
            f.value = Value(on);
        }
    } else if (kind == kButtonDropDown || kind == kButtonCombo) {
        f.value = g->slot(cargo::kChosen);
        f.text = f.value.is_text() ? f.value.text() : f.value.is_date() ? dtos(f.value) : text::transform(f.value, "");
    } else {
        const Value v = g->var_get();
        // An empty date becomes an empty text, except at a range end, where it becomes a fixed
        // late date text so the upper bound excludes nothing.
        if (v.is_date()) {
            if (v.date_or().empty())
                f.text = f.range_end ? "20991231" : "";
            else
                f.text = dtos(v);
            f.value = Value(f.text);
        } else if (v.is_number()) {
            f.text = ".t.";
            f.value = v;
            f.none = v.num() == 0;
        } else if (v.is_logical()) {
            f.text = v.logical() ? ".t." : ".f.";
            f.value = v;
        } else {
            f.text = v.text_or();
            // A range end is padded with blanks to its edit buffer's width.
            if (f.range_end) f.text.resize(std::max(f.text.size(), g->buffer.size()), ' ');
            f.value = Value(f.text);
        }
    }
    // A pattern loses the blanks typed before it, but not what the transform puts in front of it (the key
    // prefix of the expression it is matched with).
    if (f.value.is_text() && has_wildcard(f.text)) {
        f.text = std::string(text::ltrim(f.text));
        f.value = Value(f.text);
    }
    // The transform is an array of a value and a block. The block gets the text and that value,
    // and a text result replaces the field's text and value.
    if (f.transform.is_array() && f.transform.size() >= 2) {
        std::vector<Value> a{Value(f.text), f.transform.at(1)};
        const Value r = expr::eval_block(f.transform.at(2), Args(a));
        if (r.is_text()) {
            f.text = r.text();
            f.value = Value(f.text);
        }
    }
    f.wildcard = f.value.is_text() && has_wildcard(f.text);
    // Blank text adds no condition, except at a range end, where a blank end still closes the
    // range.
    if (f.value.is_text() && rtrimmed(f.text).empty() && !f.range_end) f.none = true;
}

// The value compared with a record's value, in the record value's type: texts of eight digits become dates
// for a date expression, dates their DTOS text for a text one.
Value as_type_of(const Value& record, const Value& v) {
    // Texts are trimmed on the right before comparing, so "ABC  " compares as "ABC".
    if (record.is_date() && v.is_text()) return Value(Date::from_dtos(rtrimmed(v.text())));
    if (record.is_text() && v.is_date()) return Value(dtos(v));
    if (v.is_text()) return Value(rtrimmed(v.text()));
    return v;
}

// A compiled expression of the table, evaluated in the current area.
struct Compiled {
    expr::Code code;
    // A failed compile leaves a null code, which evaluates to NIL.
    Value operator()() const { return code ? expr::eval(code) : Value(); }
};
Compiled compile_program(const std::string& text) {
    auto r = expr::compile(text);
    return {r ? r.code : nullptr};
}

using Predicate = std::function<bool()>;

Predicate at_most(Compiled e, Value to) {
    return [e, to] {
        const Value r = e();
        // expr::order gives a negative, zero or positive result, so <= 0 means the record's value
        // is at or below the bound.
        return expr::order(r, as_type_of(r, to)) <= 0;
    };
}
Predicate at_least(Compiled e, Value from) {
    return [e, from] {
        const Value r = e();
        return expr::order(r, as_type_of(r, from)) >= 0;
    };
}
Predicate equal_to(Compiled e, Value v) {
    return [e, v] {
        const Value r = e();
        return expr::equal(r, as_type_of(r, v));
    };
}
bool like_upper(std::string_view pattern, std::string_view text);

Predicate like(Compiled e, const std::string& pattern) {
    // The pattern is upper-cased once when the predicate is made. A record value that is not text
    // never matches.
    return [e, upper = text::upper(pattern)] {
        const Value v = e();
        return v.is_text() && like_upper(upper, text::rtrim(v.text()));
    };
}

Predicate all_of(std::vector<Predicate> parts) {
    // An empty list gives an empty function, and expression_of then turns it into an empty
    // expression.
    if (parts.empty()) return {};
    return [parts = std::move(parts)] {
        for (const Predicate& p : parts)
            if (!p()) return false;
        return true;
    };
}

bool blank_text(const Value& v) {
    return v.is_text() && text::rtrim(v.text()).empty();
}

// Whether a seek on the field would take every record of its order: an empty key and a WHILE against a blank
// value (which every text begins with).
bool narrows_nothing(const std::vector<Field>& fields, size_t i) {
    const Field& f = fields[i];
    // A range start is tested together with its end, and a range end together with its start: both
    // must be blank.
    if (f.range_start && i + 1 < fields.size()) return blank_text(f.value) && blank_text(fields[i + 1].value);
    if (f.range_end) return blank_text(fields[i - 1].value) && blank_text(f.value);
    return blank_text(f.value);
}

// The seek field: the highest weight whose value holds no wildcard (the first on a tie); -1 when none. A
// field whose seek would walk its whole order, every record, in that order is passed over: the table read
// from the top gives the same records sooner.
int seek_field(const std::vector<Field>& fields) {
    int best = -1;
    double weight = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        double w = f.weight;
        // A field is skipped when it has no weight, holds a wildcard, or has no order of its own
        // and is not exact. A zero number is skipped too, since it adds no condition.
        if (w <= 0 || f.wildcard || (f.order <= 0 && w < kExactWeight)) continue;
        if (f.value.is_number() && f.none) continue;
        if (w < kExactWeight && f.order_unfiltered && narrows_nothing(fields, i)) continue;
        // A non-exact, non-range field gains up to double its weight, in proportion to how much of
        // its text is filled. For example, weight 0.5 with "AB  " gives 0.5 × (1 + 2/4) = 0.75.
        if (!f.range_start && w < kExactWeight && !f.text.empty())
            w *= 1 + static_cast<double>(rtrimmed(f.text).size()) / static_cast<double>(f.text.size());
        // The comparison is strict, so on a tie the earlier field keeps the place.
        if (w > weight) {
            weight = w;
            best = static_cast<int>(i);
        }
    }
    return best;
}

struct Plan {
    // seek is an index into fields, and -1 means no seek and a read from the top.
    int seek = -1;
    Value seek_key;
    Predicate while_cond, for_cond;
};

// Without a seek (a copy without the seek's order, read from the top) every filled field joins the FOR.
Plan plan_of(std::vector<Field>& fields, const Value& extra_for, const std::string& alias, bool with_seek) {
    Plan p;
    p.seek = with_seek ? seek_field(fields) : -1;
    if (p.seek >= 0) {
        Field& s = fields[static_cast<size_t>(p.seek)];
        const Compiled e = compile_program(with_copy_alias(s.condition, alias));
        // A range seeks its start text, and its WHILE stops past the end value. For example, a
        // seek on the range's end field uses the preceding start field.
        if (s.range_start || s.range_end) {
            const size_t from = s.range_start ? static_cast<size_t>(p.seek) : static_cast<size_t>(p.seek) - 1;
            const Field& to = fields[from + 1];
            p.while_cond = at_most(e, to.value);
            p.seek_key = Value(rtrimmed(fields[from].text));
        } else {
            // An exact or single field seeks its own value, and its WHILE holds while the record's
            // value equals it.
            p.while_cond = equal_to(e, s.value);
            p.seek_key = s.value.is_text() ? Value(rtrimmed(s.text)) : s.value;
        }
    }
    std::vector<Predicate> parts;
    for (size_t i = 0; i < fields.size(); ++i) {
        Field& f = fields[i];
        // A field with a condition callback contributes only the text the callback returns,
        // compiled as a FOR part. A blank text adds nothing.
        if (f.condition_callback.is_block() || f.condition_callback.is_text()) {
            const Value t = call_block(f.condition_callback, {f.get->self()});
            if (t.is_text() && !rtrimmed(t.text()).empty()) {
                const Compiled c = compile_program(with_copy_alias(t.text(), alias));
                parts.push_back([c] { return c().logical_or(false); });
            }
            continue;
        }
        // The seek field and its range partner are already covered by the seek and the WHILE, so
        // they are left out of the FOR.
        const bool seek_pair = p.seek >= 0 && (static_cast<int>(i) == p.seek ||
                                               (f.range_start && static_cast<int>(i) + 1 == p.seek) ||
                                               (f.range_end && static_cast<int>(i) - 1 == p.seek));
        // A range end is always handled together with its start.
        if (seek_pair || f.range_end) continue;
        const Compiled e = compile_program(with_copy_alias(f.condition, alias));
        if (f.range_start && i + 1 < fields.size()) {
            const Field& to = fields[i + 1];
            // Each end of a range adds its bound only when it is filled, so one open end still
            // limits the other side.
            if (!f.none) parts.push_back(at_least(e, f.value));
            if (!to.none) parts.push_back(at_most(e, to.value));
            continue;
        }
        if (f.none) continue;
        if (f.wildcard)
            parts.push_back(like(e, rtrimmed(f.text)));
        else
            parts.push_back(equal_to(e, f.value));
    }
    // The caller's extra condition joins the FOR under the same alias rewriting.
    if (extra_for.is_text() && !rtrimmed(extra_for.text()).empty()) {
        const Compiled c = compile_program(with_copy_alias(extra_for.text(), alias));
        parts.push_back([c] { return c().logical_or(false); });
    }
    p.for_cond = all_of(std::move(parts));
    return p;
}

dbf::Expression expression_of(const std::string& text, Predicate p) {
    if (!p) return {};
    // The given text only labels the expression; its value always comes from the predicate.
    return dbf::Expression{text, [p] { return Value(p()); }};
}

// The range description of the filled fields: each prompt and value as the user sees them.
Value describe(const std::vector<Field>& fields) {
    std::vector<std::string> pieces;
    for (const Field& f : fields) {
        // Unchecked, blank, and ".t." entries are left out, which drops checked boxes and non-zero
        // numbers.
        if (f.none || f.text.empty() || f.text == ".t.") continue;
        std::string shown = f.text;
        // A date field holds DTOS text, so it is turned back into a date to be shown the way the
        // user typed it.
        if (!f.get->is_button() && f.get->var_get().is_date()) shown = text::transform(Value(Date::from_dtos(f.text)), "");
        shown = CZYSTE(shown);
        if (shown.empty()) continue;
        pieces.push_back(CZYSTE(f.saved_prompt) + " " + shown + " ");
    }
    return range_lines(pieces);
}

// The result browse's window: given, or sized from the columns and the records.
BrowseWindow result_window(const SearchDialog& d) {
    // When all four coordinates are given, the window is used as given.
    if (d.top >= 0 && d.left >= 0 && d.bottom >= 0 && d.right >= 0) return {d.top, d.left, d.bottom, d.right, false};
    int width = 0;
    for (const BrowseColumn& c : columns_of(d.columns))
        width += (c.width > 0 ? c.width : BROW_DLUGOSC(c.heading, c.source, Value(c.picture))) + 1;
    width = std::min(width, kScreenWidth - 2);
    BrowseWindow w;
    w.left = static_cast<int>(std::lround((kScreenWidth - width - 2) / 2.0));
    w.right = w.left + width + 1;
    // The window is centred, with at most the table's record count as rows and eight rows kept
    // free. Four rows are added around the records.
    const int rows = std::min(static_cast<int>(dbf::lastrec()), kScreenHeight - 8);
    w.top = static_cast<int>(std::lround((kScreenHeight - 8 - rows) / 2.0)) + 4;
    w.bottom = w.top + rows + 4;
    return w;
}

bool in_columns(const std::string& expression, const Value& columns) {
    for (const BrowseColumn& c : columns_of(columns))
        if (c.source.is_text() && text::upper_trimmed(c.source.text()) == text::upper_trimmed(expression)) return true;
    return false;
}

// The field's value looked up in the table browse (in the given order when positive), the field's column in
// front; true when the chosen record's value was taken into the field.
bool MYKORABROWSE(const Value& field_value, const Value& top, const Value& left, const Value& bottom,
                  const Value& right, const Value& columns, const Value& order) {
    const GetRef field = get_of(field_value);
    // The order is switched only for the browse, and the caller's order comes back before
    // returning.
    const int order_before = dbf::order();
    if (order.is_number() && order.num() > 0) dbf::set_order(static_cast<int>(order.num()));
    // The browse starts from the field's text, trimmed on both sides.
    const Value seek = Value::make_array(
        {Value(""), Value(field ? rtrimmed(std::string(text::ltrim(field->buffer))) : std::string()), Value(1)});
    const uint32_t chosen =
        KORABROWSE(coord(top), coord(left), coord(bottom), coord(right), columns, seek, Value(""));
    bool taken = false;
    // The first column's expression is evaluated on the chosen record and put into the field. A
    // browse that was left, or a failed compile, changes nothing.
    if (chosen && field && columns.is_array() && columns.size() >= 1) {
        dbf::go_to(chosen);
        const Value first = columns.at(1);
        const Value expression = slot_of(first, 2);
        if (expression.is_text()) {
            auto c = expr::compile(expression.text());
            if (c) {
                field->var_put(expr::eval(c.code));
                field->reset();
                field->display();
                taken = true;
            }
        }
    }
    dbf::set_order(order_before);
    return taken;
}

// The value callback a field gets when it has none: a proposal from the table.
Value proposal_of(const Field& f, const Value& description, const SearchDialog& d) {
    const Value block5 = slot_of(description, 5), heading = slot_of(description, 6);
    const Compiled e = compile_program(f.expression);
    const Value assign = block_of([e](Args) { return e(); });
    const int order = f.order;
    // A description with a line block (slot 5) and a heading (slot 6) gets a lookup list built
    // from them, in the field's order.
    if (!block5.is_nil() && !heading.is_nil()) {
        // Each proposal block returns false without doing anything when its second argument is
        // true.
        return block_of([=](Args a) {
            if (arg(a, 1).logical_or(false)) return Value(false);
            Lookup l;
            l.line_block = block5;
            l.heading = heading.text_or();
            l.order = order;
            return Value(MYDBDEFAULT(get_of(arg(a, 0)), assign, l));
        });
    }
    // A field whose expression is one of the result columns gets the table browse instead, with
    // that column moved to the front.
    if (in_columns(f.expression, d.columns)) {
        const Value columns = ZAM_PODP(f.expression, d.columns);
        return block_of([=](Args a) {
            if (arg(a, 1).logical_or(false)) return Value(false);
            return Value(MYKORABROWSE(arg(a, 0), Value(-1), Value(-1), Value(-1), Value(-1), columns, Value(order)));
        });
    }
    // When proposals are asked for, the field's own expression serves as both the lookup line and
    // the value to assign.
    if (d.propose) {
        return block_of([=](Args a) {
            if (arg(a, 1).logical_or(false)) return Value(false);
            Lookup l;
            l.line_block = assign;
            l.heading = f.saved_prompt;
            l.order = order;
            return Value(MYDBDEFAULT(get_of(arg(a, 0)), assign, l));
        });
    }
    return {};
}

}  // namespace

// ---- Public helpers

namespace {

// The wildcard match over a pattern already in upper case.
bool like_upper(std::string_view p, std::string_view t) {
    // star and mark record the last '*' and the text position it was tried from. A mismatch
    // retries one character further on. For example, "A*C" against "abxc" skips "b" and then "x"
    // before matching "c".
    size_t pi = 0, ti = 0, star = std::string_view::npos, mark = 0;
    while (ti < t.size()) {
        if (pi < p.size() && (p[pi] == '?' || static_cast<uint8_t>(p[pi]) == text::upper(static_cast<uint8_t>(t[ti])))) {
            ++pi;
            ++ti;
        } else if (pi < p.size() && p[pi] == '*') {
            star = pi++;
            mark = ti;
        } else if (star != std::string_view::npos) {
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    return pi == p.size();
}

}  // namespace

bool MYLIKE(const std::string& pattern, const std::string& text) { return like_upper(text::upper(pattern), text); }

std::string CZYSTE(const std::string& text) {
    // Bytes up to the blank, and bytes from 168 upward that are not letters, are stripped from
    // both ends only.
    auto strip = [](uint8_t c) { return c <= 32 || (c >= 168 && !text::is_alpha(c)); };
    size_t a = 0, b = text.size();
    while (a < b && strip(static_cast<uint8_t>(text[a]))) ++a;
    while (b > a && strip(static_cast<uint8_t>(text[b - 1]))) --b;
    return text.substr(a, b - a);
}

Value range_lines(const std::vector<std::string>& pieces) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::string& piece : pieces) {
        line += piece;
        if (line.size() > kRangeLineLength) {
            lines.push_back(line);
            line.clear();
        }
    }
    // Empty input still yields one empty line. A single line comes back as text, and several come
    // back as an array.
    if (!line.empty() || lines.empty()) lines.push_back(line);
    if (lines.size() == 1) return Value(lines[0]);
    Value out = Value::make_array();
    for (const std::string& l : lines) out.push(Value(l));
    return out;
}

int MAXWORKAREA() {
    // Work areas are checked from 255 downward, so this gives the highest used area, or 0 when
    // none is used.
    for (int a = 255; a >= 1; --a)
        if (dbf::used(a)) return a;
    return 0;
}

Value ZAM_PODP(const std::string& expression, const Value& columns) {
    if (!columns.is_array()) return columns;
    Value out = Value::make_array();
    const std::string wanted = text::upper_trimmed(expression);
    // Columns whose source equals the expression, ignoring case and blanks, come first, and the
    // rest follow. Each group keeps its own order.
    for (const Value& c : *columns.array())
        if (c.is_array() && c.size() >= 2 && c.at(2).is_text() && text::upper_trimmed(c.at(2).text()) == wanted)
            out.push(c);
    for (const Value& c : *columns.array())
        if (!(c.is_array() && c.size() >= 2 && c.at(2).is_text() && text::upper_trimmed(c.at(2).text()) == wanted))
            out.push(c);
    return out;
}

// ---- The dialog

SearchOutcome SZUKAJ_OG(const SearchDialog& d, int order_index) {
    SearchOutcome out;
    // The order index is at least 1, and it is both read and written back through the outcome.
    out.order_index = std::max(1, order_index);
    // The result columns, and the caller's line and heading, as the dialog's privates.
    Variables::Frame frame;
    vars().declare_private("PODP", d.columns);
    vars().declare_private("BSZLINE", Value(""));
    vars().declare_private("CSZHEAD", Value(""));
    // EXACT is switched off during the dialog, and finish restores it on every path out.
    const bool exact_before = expr::settings().exact;
    expr::settings().exact = false;
    const int area_before = dbf::select();
    if (d.area > 0) dbf::select(d.area);
    const startup::AreaState state = startup::SAREA();
    const int work_area = dbf::select();
    const std::string alias = dbf::alias();
    // finish restores the selected area and the saved area state only when asked. Range mode does
    // not ask, so whatever was built there is left in place.
    auto finish = [&](bool restore) {
        if (restore) {
            dbf::select(state.area);
            startup::RAREA(state);
        }
        expr::settings().exact = exact_before;
    };
    int copy_area = 0;
    if (d.on_copy) {
        // The copy takes the area after the highest one in use. Beyond 255 the search cannot run.
        copy_area = MAXWORKAREA() + 1;
        if (copy_area > 255) {
            alert(kNoFreeArea);
            finish(true);
            dbf::select(area_before);
            return out;
        }
    }

    // The fields and their descriptions.
    std::vector<Field> fields;
    const size_t n = d.fields.is_array() ? d.fields.size() : 0;
    for (size_t i = 1; i <= n; ++i) {
        Field f;
        f.get = get_of(d.fields.at(i));
        // A slot without a get is skipped, but descriptions are still read at the field's original
        // position.
        if (!f.get) continue;
        const Value desc = slot_of(d.descriptions, i);
        f.expression = slot_of(desc, 1).text_or();
        f.condition = slot_of(desc, 7).is_text() ? slot_of(desc, 7).text() : f.expression;
        f.order = static_cast<int>(slot_of(desc, 2).num_or(0));
        f.range_start = slot_of(desc, 3).logical_or(false);
        const double w = slot_of(desc, 4).num_or(0);
        // For example, 2.5 becomes 1, -1 becomes 0, and anything from kExactWeight upward becomes
        // exactly kExactWeight.
        f.weight = w >= kExactWeight ? kExactWeight : w > 1 ? 1 : std::max(0.0, w);
        f.transform = slot_of(desc, 8);
        f.condition_callback = slot_of(desc, 9);
        f.saved_prompt = f.get->slot(cargo::kPrompt).text_or();
        // The field right after a range start is that range's end.
        if (!fields.empty() && fields.back().range_start) f.range_end = true;
        fields.push_back(std::move(f));
    }
    std::vector<Value> added_callbacks(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        Field& f = fields[i];
        // A proposal callback is installed only where the field has no value callback. It is
        // removed again after the loop.
        if (f.get->slot(cargo::kValue).is_nil()) {
            added_callbacks[i] = proposal_of(f, slot_of(d.descriptions, i + 1), d);
            f.get->slot(cargo::kValue) = added_callbacks[i];
        }
        // A ">" in front of the prompt marks fields that have an order of their own. The plain
        // prompts come back at the end.
        f.get->slot(cargo::kPrompt) = Value((f.order > 0 ? ">" : " ") + f.saved_prompt);
        if (!d.help.empty() && f.get->help_name() == f.get->name) f.get->slot(cargo::kHelpName) = Value(d.help);
    }

    // The order drop-down two rows below the last field.
    const DropDown orders = DropDown::from_value(d.orders);
    // The drop-down's value starts at the order index, clamped to the number of values. For
    // example, index 5 with three values picks the third. Both blocks share the value.
    auto chosen = std::make_shared<Value>(orders.values.empty() ? Value(1)
                                          : orders.values[std::min(orders.values.size(), static_cast<size_t>(out.order_index)) - 1]);
    const Value list = d.orders;
    const Value var = block_of([chosen](Args a) {
        if (!a.empty()) *chosen = a[0];
        return *chosen;
    });
    Value form = Value::make_array();
    for (const Field& f : fields) form.push(f.get->self());
    if (!orders.labels.empty()) {
        // The drop-down sits two rows below the last field, in the same column.
        const int row = fields.empty() ? 0 : fields.back().get->row + 2;
        const int col = fields.empty() ? 0 : fields.back().get->col;
        Value face = block_of([list, var](Args) { return Value(DDARDISPLAY(list, var)); });
        Value open = block_of([list, var](Args a) {
            DDAREDIT(get_of(arg(a, 0)), list, var);
            return Value();
        });
        GetRef drop = BUTTONNEW(face, open, Value(d.help), row, col, kButtonDropDown);
        drop->name = "drop_get";
        drop->slot(cargo::kPrompt) = Value("Uporządkowanie ");
        form.push(drop->self());
    }

    const BrowseWindow window = result_window(d);
    const std::string title = d.range_mode ? "Określ zakres wydruku." : "Podaj parametry wyszukiwania.";
    uint32_t result = 0;
    bool confirmed = false;
    std::string temp_file;
    for (;;) {
        std::vector<Value> asked{Value(title), form};
        // Leaving the form ends the loop without a result.
        if (MYALERT(Args(asked)).num_or(0) == 0) break;
        for (Field& f : fields) read_value(f);
        const int position = orders.position(*chosen);
        // A drop-down value not found in the list keeps the previous order index.
        out.order_index = position > 0 ? position : out.order_index;
        // The chosen order's key becomes the temporary index's key. Without one, records keep
        // their physical order.
        const std::string key_text = slot_of(d.order_keys, static_cast<size_t>(out.order_index)).text_or();

        dbf::select(work_area);
        const std::vector<std::string> indexes = tables::INFOIND();
        const int order_before = dbf::order();
        for (Field& f : fields)
            f.order_unfiltered =
                f.order > 0 && f.order <= dbf::order_count() && dbf::order_for(f.order).empty();
        std::string build_alias;
        bool copy_ordered = false;
        // The copy is used only in search mode.
        if (copy_area && !d.range_mode) {
            // The copy opens the index file of the order the seek goes by, its key and FOR read under the
            // copy's alias; without one it is read from the top and its WHILE joins the FOR.
            int seek_order = 0;  // an exact key is sought in the table's own order
            if (const int seek = seek_field(fields); seek >= 0) {
                const Field& s = fields[static_cast<size_t>(seek)];
                // An exact field seeks in the order that was current, while any other field seeks
                // in its own order.
                seek_order = s.weight < kExactWeight ? s.order : order_before;
            }
            const bool ordered = seek_order > 0 && seek_order <= dbf::order_count();
            const std::string order_file = ordered ? dbf::order_file(seek_order) : std::string();
            const std::string order_key = ordered ? dbf::order_key(seek_order) : std::string();
            const std::string order_for = ordered ? dbf::order_for(seek_order) : std::string();
            const std::string path = os::from_host(dbf::table_path());
            dbf::select(copy_area);
            // If the copy cannot be opened, the build runs on the table itself, and build_alias
            // stays empty.
            if (dbf::use(path, {.exclusive = false, .alias = kCopyAlias})) {
                build_alias = alias;
                ErrorInfo failure;
                // If adding the order fails, copy_ordered stays false, and the plan below reads
                // the copy from the top with no seek.
                if (!order_file.empty())
                    run_protected(
                        [&] {
                            dbf::Expression key = dbf::compile(with_copy_alias(order_key, alias), true);
                            dbf::Expression for_cond;
                            if (!order_for.empty())
                                for_cond = dbf::compile(with_copy_alias(order_for, alias), true);
                            copy_ordered =
                                key && dbf::add_index(order_file, std::move(key), std::move(for_cond));
                        },
                        &failure);
            } else {
                dbf::select(work_area);
            }
        }
        Plan plan = plan_of(fields, d.extra_for, build_alias, build_alias.empty() || copy_ordered);
        // Only a build on the table itself switches order here. On the copy, the added order is
        // already the one in use.
        if (plan.seek >= 0 && fields[static_cast<size_t>(plan.seek)].weight < kExactWeight && !build_alias.size())
            dbf::set_order(fields[static_cast<size_t>(plan.seek)].order);
        if (!d.before_index.is_nil()) call_block(d.before_index, {d.fields});
        // The seek is soft, so a missing key lands on the next record, and the WHILE then decides
        // where the index stops.
        if (plan.seek >= 0)
            dbf::seek(plan.seek_key, true);
        else
            dbf::go_top();
        temp_file = os::temp_name(d.range_mode ? "szukrob" : "$ft", "ntx");
        dbf::IndexPlan ip;
        ip.key = dbf::compile(with_copy_alias(key_text.empty() ? std::string("RECNO()") : key_text, build_alias));
        ip.for_cond = expression_of(".T.", plan.for_cond);
        ip.while_cond = expression_of(".T.", plan.while_cond);
        // With a seek, the index covers only the records from the one sought onward.
        ip.rest = plan.seek >= 0;
        bool built = false;
        ErrorInfo failure;
        if (ip.key) run_protected([&] { built = dbf::create_index(temp_file, ip); }, &failure);
        // In range mode, a failed build restores the indexes and order and ends the dialog
        // unconfirmed. A successful build is not undone here.
        if (d.range_mode) {
            if (!built) {
                alert(kRangeBusy);
                tables::RESTIND(indexes);
                dbf::set_order(order_before);
                break;
            }
            confirmed = true;
            out.range_text = describe(fields);
            dbf::go_top();
            result = dbf::eof() ? 0 : dbf::recno();
            break;
        }
        // Search mode: one record is taken, several are listed, none says so.
        uint32_t only = 0;
        int count = 0;
        if (built)
            for (dbf::go_top(); !dbf::eof() && count < 2; dbf::skip(1), ++count) only = dbf::recno();
        uint32_t picked = 0;
        if (count == 1) {
            picked = only;
        } else if (count > 1) {
            // On the copy, the columns get the key column first, and their sources are rewritten
            // to the copy's alias.
            const Value columns = ZAM_PODP(with_copy_alias(key_text, build_alias), d.columns);
            Value shown = columns;
            if (!build_alias.empty() && columns.is_array()) {
                shown = columns.deep_copy();
                for (const Value& c : *shown.array())
                    if (c.is_array() && c.size() >= 2 && c.at(2).is_text()) c.at(2) = Value(with_copy_alias(c.at(2).text(), alias));
            }
            dbf::go_top();
            picked = KORABROWSE(window.top, window.left, window.bottom, window.right, shown,
                                Value::make_array({Value(d.search_prefix), Value(""), Value(1)}), Value("Wybierz pozycję"));
        } else {
            alert(kNoRecords);
        }
        // The copy is closed when the build ran on it. Otherwise the table's own indexes and order
        // come back.
        if (dbf::select() == copy_area) {
            dbf::close();
            dbf::select(work_area);
        } else {
            tables::RESTIND(indexes);
            dbf::set_order(order_before);
        }
        // The temporary index is erased after every search round, whether or not a record was
        // picked.
        dbf::erase_file(temp_file);
        temp_file.clear();
        // Without a pick, after no match or a browse that was left, the form is shown again.
        if (picked) {
            result = picked;
            confirmed = true;
            break;
        }
    }

    for (size_t i = 0; i < fields.size(); ++i) {
        fields[i].get->slot(cargo::kPrompt) = Value(fields[i].saved_prompt);
        if (!added_callbacks[i].is_nil()) fields[i].get->slot(cargo::kValue) = Value();
    }
    // Range mode keeps the area's built state and only positions the record: the first of the
    // range, or the top.
    if (d.range_mode) {
        finish(false);
        dbf::select(work_area);
        if (confirmed) {
            if (result) dbf::go_to(result);
            else dbf::go_top();
        }
    } else {
        finish(true);
        dbf::select(work_area);
        if (result) dbf::go_to(result);
        if (!temp_file.empty()) dbf::erase_file(temp_file);
    }
    out.confirmed = confirmed;
    return out;
}

// ---- By name

namespace {

SearchDialog dialog_of(Args a, size_t orders_at, bool range) {
    SearchDialog d;
    d.fields = arg(a, 0);
    d.descriptions = arg(a, 1);
    d.orders = arg(a, orders_at);
    d.range_mode = range;
    return d;
}

// STD_SZUKAJ / STD_ZAKRES: orderSpec {labels, values, keys, default index}.
Value standard_entry(Args a, bool range) {
    SearchDialog d;
    d.fields = arg(a, 0);
    d.descriptions = arg(a, 1);
    const Value order_choice = arg(a, 2);
    // The order spec's fourth slot is the drop-down's default, and also the starting order index
    // when the caller passes none.
    Value list = DDARNEW(slot_of(order_choice, 4));
    const Value labels = slot_of(order_choice, 1), values = slot_of(order_choice, 2);
    if (labels.is_array())
        for (size_t i = 1; i <= labels.size(); ++i) DDARADD(list, labels.at(i), slot_of(values, i));
    d.orders = list;
    d.order_keys = slot_of(order_choice, 3);
    d.columns = arg(a, 3);
    d.propose = arg(a, 4).logical_or(false);
    d.range_mode = range;
    d.top = coord(arg(a, 5));
    d.left = coord(arg(a, 6));
    d.bottom = coord(arg(a, 7));
    d.right = coord(arg(a, 8));
    d.area = static_cast<int>(arg(a, 9).num_or(0));
    // In range mode, argument 10 carries the range text back, and the order index moves to 11.
    const size_t order_slot = range ? 11 : 10;
    const int start = static_cast<int>(arg(a, order_slot).num_or(slot_of(order_choice, 4).num_or(1)));
    const SearchOutcome r = SZUKAJ_OG(d, start);
    // The range text and order index are written back into the caller's arguments when those slots
    // exist.
    if (range && a.size() > 10) a[10] = r.range_text;
    if (a.size() > order_slot) a[order_slot] = Value(r.order_index);
    return Value(r.confirmed);
}

}  // namespace

void register_search_functions() {
    registry().add("SZUKAJ_OG", [](Args a) {
        // Arguments: 0 fields, 1 descriptions, 2 orders, 3 keys, 4 columns, 5 propose, 6 range
        // mode, 7 to 10 window, 11 area, 12 range text out, 13 extra FOR, 14 before-index block,
        // 15 order index in and out, 16 use a copy.
        SearchDialog d = dialog_of(a, 2, arg(a, 6).logical_or(false));
        d.order_keys = arg(a, 3);
        d.columns = arg(a, 4);
        d.propose = arg(a, 5).logical_or(false);
        d.top = coord(arg(a, 7));
        d.left = coord(arg(a, 8));
        d.bottom = coord(arg(a, 9));
        d.right = coord(arg(a, 10));
        d.area = static_cast<int>(arg(a, 11).num_or(0));
        d.extra_for = arg(a, 13);
        d.before_index = arg(a, 14);
        d.on_copy = arg(a, 16).logical_or(false);
        const SearchOutcome r = SZUKAJ_OG(d, static_cast<int>(arg(a, 15).num_or(1)));
        if (a.size() > 12 && d.range_mode) a[12] = r.range_text;
        if (a.size() > 15) a[15] = Value(r.order_index);
        return Value(r.confirmed);
    });
    registry().add("STD_SZUKAJ", [](Args a) { return standard_entry(a, false); });
    registry().add("STD_ZAKRES", [](Args a) { return standard_entry(a, true); });
    // MYLIKE and CZYSTE are registered with user trust, while the other functions use the default.
    register_function("MYLIKE", &MYLIKE,
                      Trust::User);
    register_function("CZYSTE", &CZYSTE, Trust::User);
    register_function("MAXWORKAREA", &MAXWORKAREA);
    register_function("BROW_DLUGOSC", +[](std::string heading, Value expression, Value picture) {
        return BROW_DLUGOSC(heading, expression, picture);
    });
    register_function("ZAM_PODP", &ZAM_PODP);
    register_function("MAXTRIM", +[](Value v) { return std::string(text::alltrim(v.text_or())); });
    registry().add("UST_CZAKRES", [](Args a) {
        std::vector<std::string> pieces;
        if (arg(a, 0).is_array())
            for (const Value& v : *arg(a, 0).array()) pieces.push_back(v.text_or());
        return range_lines(pieces);
    });
    // MYKORABROWSE(field, top, left, bottom, right, columns, order)
    register_function("MYKORABROWSE", &MYKORABROWSE);
    // The suite's client table (alias KL) lookups.
    auto client_lookup = [](int order, bool search) {
        return [order, search](Args a) {
            const GetRef field = get_of(arg(a, 0));
            // A missing field, or a KL alias that is not open, gives false without a lookup.
            const int area = dbf::area_of("KL");
            if (!field || area == 0) return Value(false);
            dbf::AreaScope scope(area);
            Lookup l;
            // Order 2 shows the town before the client name and assigns the town, while order 1
            // shows the name first and assigns the name.
            l.line_block = block_of([order](Args) {
                return Value(dbf::get(order == 2 ? "MIASTO" : "KLIENT").text_or() + " " +
                             dbf::get(order == 2 ? "KLIENT" : "MIASTO").text_or());
            });
            l.order = order;
            const Value assign = block_of([order](Args) { return dbf::get(order == 2 ? "MIASTO" : "KLIENT"); });
            if (search) return Value(MYDBSEARCH(field, l));
            return Value(MYDBDEFAULT(field, assign, l));
        };
    };
    registry().add("SZUK_NKL", client_lookup(1, false));
    registry().add("SZUKKLKL", client_lookup(1, true));
    registry().add("SZUKKLMI", client_lookup(2, true));
    registry().add("DEFAULTKL", [](Args a) {
        const GetRef field = get_of(arg(a, 0));
        const int area = dbf::area_of("KL");
        if (!field || area == 0) return Value(false);
        // A true second argument takes the current KL record's client name straight into the
        // field, without any list.
        if (arg(a, 1).logical_or(false)) {
            dbf::AreaScope scope(area);
            field->var_put(dbf::get("KLIENT"));
            field->reset();
            field->display();
            return Value(true);
        }
        dbf::AreaScope scope(area);
        Lookup l;
        l.line_block = block_of([](Args) { return dbf::get("KLIENT"); });
        l.order = 1;
        return Value(MYDBDEFAULT(field, block_of([](Args) { return dbf::get("KLIENT"); }), l));
    });
}

}  // namespace vk::screen

