/*
 * Turns a user's list of column conditions into three forms: a text in the expression language,
 * display lines, and an engine expression whose closure tests the conditions directly against the
 * columns' compiled expressions. For the compiled form, each condition's brackets and connector
 * are flattened into tokens. A small recursive-descent parser builds an AND/OR tree from them,
 * with AND binding tighter, and holds evaluates each leaf per record. settle must pass before
 * filter_text or build_filter are used. Conditions also round-trip through a fixed-width text
 * code, which decoding checks against the columns. Three process-wide holders keep the filter
 * description, the summary flag and the font flag.
 */
#include "printing/report_filter.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/calls/registry.h"
#include "platform/expr/expr.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/trimmed.h"

namespace vk::printing {

namespace {

bool is_text_column(char type) { return type == 'C' || type == 'M'; }

// The type letter a condition's value has on a column with the relation: the month number for "$" on dates.
char value_type_for(char column_type, const std::string& relation) {
    // For a date column "$" compares the month, so its value is a number. Memo columns take text
    // values, like character columns.
    if (column_type == 'D') return text::rtrimmed(relation) == "$" ? 'N' : 'D';
    return is_text_column(column_type) ? 'C' : column_type;
}

std::string number_text(const Value& v) {
    // A negative decimal count is clamped to 0, so the value is written as a whole number.
    return text::format_fixed(v.num(), std::max<int>(0, v.number_info().decimals));
}

// A text as a literal of the language: quoted with a quote it does not hold, or joined from such pieces.
std::string literal(const std::string& s) {
    // Uses the first quote character the text lacks, and only text holding both kinds is split.
    // Each piece runs up to the next occurrence of its own quote. Example: a"b'c becomes
    // "a"+'"b'+"'c", which joins back into the original text.
    if (s.find('"') == std::string::npos) return '"' + s + '"';
    if (s.find('\'') == std::string::npos) return '\'' + s + '\'';
    std::string out;
    size_t pos = 0;
    while (pos < s.size()) {
        const char quote = s[pos] == '"' ? '\'' : '"';
        const size_t end = std::min(s.find(quote, pos), s.size());
        if (!out.empty()) out += '+';
        out += quote + s.substr(pos, end - pos) + quote;
        pos = end;
    }
    return out;
}

std::string condition_text(const FilterCondition& c, const FilterColumn& col, bool case_sensitive) {
    const std::string rel = text::rtrimmed(c.relation);
    const std::string& field = col.expression.text;
    // A month condition becomes month(field)=N. Dates go through ctod of their shown form, and
    // numbers keep their decimals.
    if (col.type == 'D' && rel == "$") return "month(" + field + ")=" + number_text(c.value);
    if (c.value.is_date()) return field + rel + "ctod(\"" + text::dtoc(c.value.date()) + "\")";
    if (c.value.is_number()) return field + rel + number_text(c.value);
    std::string lhs = field;
    std::string rhs = literal(c.value.text_or());
    // Without case sensitivity both sides are wrapped in upper(), which matches what holds does
    // when evaluating.
    if (!case_sensitive) {
        lhs = "upper(" + lhs + ")";
        rhs = "upper(" + rhs + ")";
    }
    // In the language, left$right means the left text is contained in the right. The typed value
    // therefore goes first, so the condition means the field contains the value.
    return rel == "$" ? rhs + "$" + lhs : lhs + rel + rhs;
}

std::string shown_value(const Value& v) {
    if (v.is_date()) return text::dtoc(v.date());
    if (v.is_number()) return number_text(v);
    return v.text_or();
}

bool holds(const FilterCondition& c, const FilterColumn& col, bool case_sensitive) {
    if (!col.expression) return false;  // a column whose expression did not compile keeps nothing
    Value field = col.expression.eval();
    Value value = c.value;
    const std::string rel = text::rtrimmed(c.relation);
    // A month condition holds only for a non-empty date whose month equals the value's number, so
    // an empty date never matches.
    if (col.type == 'D' && rel == "$")
        return field.is_date() && !field.date().empty() && field.date().month() == static_cast<int>(value.num_or());
    if (!case_sensitive && field.is_text() && value.is_text()) {
        field = Value(text::upper(field.text()));
        value = Value(text::upper(value.text()));
    }
    // Containment applies only when both sides are text; any other field simply fails the
    // condition.
    if (rel == "$") return field.is_text() && value.is_text() && field.text().find(value.text()) != std::string::npos;
    // Equality uses the language's own comparison, including its prefix rule for text.
    if (rel == "=") return expr::equal(field, value);
    if (rel == "#") return !expr::equal(field, value);
    // Ordering relations need matching types, so a mismatch such as a number compared with text is
    // false.
    if (field.type() != value.type()) return false;
    const int sign = expr::order(field, value);
    if (rel == ">") return sign > 0;
    if (rel == "<") return sign < 0;
    if (rel == ">=") return sign >= 0;
    if (rel == "<=") return sign <= 0;
    // A relation not listed above keeps nothing; settle checks only that the relation is not
    // blank.
    return false;
}

// The conditions as a tree: a leaf is a condition; an inner node joins its children by AND or OR.
struct Node {
    enum Kind { Leaf, And, Or } kind = Leaf;
    size_t condition = 0;
    std::vector<Node> children;
};

// The flattened form of the conditions. Each condition contributes its opening brackets, a leaf
// carrying its index, its closing brackets and then its connector token.
enum class Token { Open, Close, Leaf, And, Or };
struct Item {
    Token token;
    size_t condition = 0;
};

// Recursive descent over the tokens: a disjunction of conjunctions of primaries, so AND binds
// before OR. A node with a single child collapses into that child. Example: A & B U C parses as
// Or(And(A,B),C).
class Parser {
public:
    explicit Parser(std::vector<Item> items) : items_(std::move(items)) {}
    Node parse() { return disjunction(); }

private:
    Node disjunction() {
        Node node{Node::Or, 0, {conjunction()}};
        while (peek(Token::Or)) {
            ++pos_;
            node.children.push_back(conjunction());
        }
        return node.children.size() == 1 ? std::move(node.children.front()) : node;
    }
    Node conjunction() {
        Node node{Node::And, 0, {primary()}};
        while (peek(Token::And)) {
            ++pos_;
            node.children.push_back(primary());
        }
        return node.children.size() == 1 ? std::move(node.children.front()) : node;
    }
    Node primary() {
        if (peek(Token::Open)) {
            ++pos_;
            Node inner = disjunction();
            if (peek(Token::Close)) ++pos_;
            return inner;
        }
        const size_t condition = pos_ < items_.size() ? items_[pos_].condition : 0;
        ++pos_;
        return Node{Node::Leaf, condition, {}};
    }
    bool peek(Token t) const { return pos_ < items_.size() && items_[pos_].token == t; }

    std::vector<Item> items_;
    size_t pos_ = 0;
};

bool evaluate(const Node& node, const ReportFilter& filter, const std::vector<FilterColumn>& columns) {
    switch (node.kind) {
        case Node::Leaf: {
            const FilterCondition& c = filter.conditions[node.condition];
            // Columns are 1-based in conditions, hence the minus one. For the inner nodes below,
            // all_of and any_of stop at the first child that decides the result.
            return holds(c, columns[static_cast<size_t>(c.column) - 1], filter.case_sensitive);
        }
        case Node::And:
            return std::all_of(node.children.begin(), node.children.end(),
                               [&](const Node& n) { return evaluate(n, filter, columns); });
        case Node::Or:
            return std::any_of(node.children.begin(), node.children.end(),
                               [&](const Node& n) { return evaluate(n, filter, columns); });
    }
    return false;
}

// Each function-local static keeps one process-wide value, created on first use. The three holders
// are read and replaced only through JAKIFILTR, WYDLIBSUM and SETFONT.
Value& description() {
    static Value held;
    return held;
}

bool& summary_flag() {
    static bool flag = false;
    return flag;
}

std::string& font_flag() {
    static std::string flag = "N";
    return flag;
}

}  // namespace

// The first two characters of each entry are the relation code that decode_condition matches
// against. "$" is offered only for text, memo and date columns, and for dates it means the month.
std::vector<std::string> relations_for(char column_type) {
    std::vector<std::string> list = {"=  równe  ", "#  nierówne      ", ">  większe    ", "<  mniejsze   ",
                                     ">= większe równe         ", "<= mniejsze równe        "};
    if (is_text_column(column_type)) list.emplace_back("$  zawiera ");
    if (column_type == 'D') list.emplace_back("$  miesiąc równy");
    return list;
}

std::string settle(ReportFilter& filter) {
    // A running bracket depth that drops below zero stops the scan at once. A closing bracket
    // before its opening one therefore fails even when the totals balance.
    int depth = 0;
    for (const FilterCondition& c : filter.conditions) {
        depth += c.open;
        depth -= c.close;
        if (depth < 0) break;
    }
    if (depth != 0) return "Błędne ustawienie nawiasów !!";
    // Every check comes before any change, so when a message is returned the filter is untouched.
    for (const FilterCondition& c : filter.conditions)
        if (text::rtrimmed(c.relation).empty()) return "Błędnie zdefiniowane relacje !";
    for (FilterCondition& c : filter.conditions)
        if (c.connector != '&' && c.connector != 'U') c.connector = '&';
    if (!filter.conditions.empty()) filter.conditions.back().connector = ' ';
    return {};
}

std::string filter_text(const ReportFilter& filter, const std::vector<FilterColumn>& columns) {
    std::string out;
    for (const FilterCondition& c : filter.conditions) {
        // Brackets are written straight from the counts. The connector becomes .and. or .or., and
        // the cleared last connector adds nothing.
        out += std::string(static_cast<size_t>(c.open), '(');
        out += condition_text(c, columns[static_cast<size_t>(c.column) - 1], filter.case_sensitive);
        out += std::string(static_cast<size_t>(c.close), ')');
        if (c.connector == '&') out += ".and.";
        if (c.connector == 'U') out += ".or.";
    }
    return out;
}

std::vector<std::string> filter_lines(const ReportFilter& filter, const std::vector<FilterColumn>& columns) {
    std::vector<std::string> lines;
    for (const FilterCondition& c : filter.conditions) {
        std::string line(static_cast<size_t>(c.open), '(');
        // Pads the opening brackets to two characters so the labels line up; with no opening
        // bracket the line starts with two spaces.
        line.resize(2, ' ');
        line += std::string(text::alltrim(columns[static_cast<size_t>(c.column) - 1].label)) + " " +
                text::rtrimmed(c.relation) + " " + shown_value(c.value) + std::string(static_cast<size_t>(c.close), ')');
        if (c.connector == '&') line += " I";
        if (c.connector == 'U') line += " LUB";
        lines.push_back(line);
    }
    return lines;
}

dbf::Expression build_filter(const ReportFilter& filter, const std::vector<FilterColumn>& columns,
                             const dbf::Expression& master) {
    if (filter.conditions.empty()) return master;
    std::vector<Item> items;
    for (size_t i = 0; i < filter.conditions.size(); ++i) {
        const FilterCondition& c = filter.conditions[i];
        // Example: the conditions (A &, B) U, C become Open Leaf0 And Leaf1 Close Or Leaf2, which
        // parses as Or(And(A,B),C).
        items.insert(items.end(), static_cast<size_t>(c.open), Item{Token::Open});
        items.push_back(Item{Token::Leaf, i});
        items.insert(items.end(), static_cast<size_t>(c.close), Item{Token::Close});
        if (c.connector == '&') items.push_back(Item{Token::And});
        if (c.connector == 'U') items.push_back(Item{Token::Or});
    }
    // The tree and copies of the filter and columns are held by shared pointers captured in the
    // closure. The expression therefore keeps evaluating the same conditions after the caller's
    // filter is edited or destroyed.
    auto tree = std::make_shared<const Node>(Parser(std::move(items)).parse());
    auto held = std::make_shared<const ReportFilter>(filter);
    auto cols = std::make_shared<const std::vector<FilterColumn>>(columns);
    const std::string own = filter_text(filter, columns);
    dbf::Expression result;
    if (master) {
        // The text mirrors the evaluation: the master filter first, then this filter's own
        // conditions in brackets.
        result.text = master.text + ".and.(" + own + ")";
        result.eval = [master, tree, held, cols] {
            const Value m = master.eval();
            // The master filter is evaluated first, and && skips the conditions whenever it is
            // false.
            return Value(m.logical_or() && evaluate(*tree, *held, *cols));
        };
    } else {
        result.text = own;
        result.eval = [tree, held, cols] { return Value(evaluate(*tree, *held, *cols)); };
    }
    return result;
}

std::string encode_condition(const FilterCondition& c) {
    std::string open(static_cast<size_t>(c.open), '(');
    std::string close(static_cast<size_t>(c.close), ')');
    // Fixed widths: two characters each for opening and closing brackets, two digits for the
    // column, one for the connector, two for the relation, one for the type letter, then the
    // value. Example: one opening bracket, column 3, connector &, relation "= " and text ABC give
    // "(   03&= CABC".
    open.resize(2, ' ');
    close.resize(2, ' ');
    char column[8];
    std::snprintf(column, sizeof column, "%02d", c.column % 100);
    std::string relation = c.relation;
    relation.resize(2, ' ');
    std::string value;
    if (c.value.is_date()) value = text::dtoc(c.value.date());
    else if (c.value.is_number()) value = text::str(c.value.num(), 10, std::max<int>(0, c.value.number_info().decimals));
    else value = c.value.text_or();
    return open + close + column + c.connector + relation + c.value.type_letter() + value;
}

std::optional<FilterCondition> decode_condition(const std::string& s, const std::vector<FilterColumn>& columns) {
    // Nine characters cover everything up to the relation; the type letter's presence is checked
    // further on.
    if (s.size() < 9) return std::nullopt;
    // Each bracket field must be two spaces, one bracket followed by a space, or two brackets.
    // Anything else, such as a space before a bracket, gives -1 and refuses the code.
    const auto brackets = [](std::string_view part, char b) -> int {
        if (part == "  ") return 0;
        if (part[0] == b && part[1] == ' ') return 1;
        if (part[0] == b && part[1] == b) return 2;
        return -1;
    };
    FilterCondition c;
    c.open = brackets(std::string_view(s).substr(0, 2), '(');
    c.close = brackets(std::string_view(s).substr(2, 2), ')');
    if (c.open < 0 || c.close < 0) return std::nullopt;
    if (!std::isdigit(static_cast<unsigned char>(s[4])) || !std::isdigit(static_cast<unsigned char>(s[5])))
        return std::nullopt;
    c.column = (s[4] - '0') * 10 + (s[5] - '0');
    // The column must exist among the report's current columns, so a code naming a column beyond
    // them is refused.
    if (c.column < 1 || static_cast<size_t>(c.column) > columns.size()) return std::nullopt;
    c.connector = s[6];
    if (c.connector != '&' && c.connector != 'U' && c.connector != ' ') return std::nullopt;
    c.relation = s.substr(7, 2);
    const char column_type = columns[static_cast<size_t>(c.column) - 1].type;
    const auto offered = relations_for(column_type);
    // The relation must be one that this column's type offers; for example "$ " is refused on a
    // numeric column.
    if (std::none_of(offered.begin(), offered.end(),
                     [&](const std::string& r) { return r.compare(0, 2, c.relation) == 0; }))
        return std::nullopt;
    if (s.size() < 10) return std::nullopt;
    const char type = s[9];
    // The stored type letter must be the one the column and relation expect, so a month condition
    // on a date column must carry N.
    if (type != value_type_for(column_type, c.relation)) return std::nullopt;
    const std::string value = s.substr(10);
    switch (type) {
        case 'C':
            c.value = Value(value);
            break;
        case 'N': {
            // A number must be non-blank and made only of digits, minus signs and points. Its
            // decimal count is taken from the text.
            const std::string_view digits = text::alltrim(value);
            if (digits.empty() ||
                digits.find_first_not_of("-.0123456789") != std::string_view::npos)
                return std::nullopt;
            c.value = Value::number(text::val(digits), text::val_decimals(digits));
            break;
        }
        case 'D': {
            const Date date = text::ctod(value);
            // A date that does not parse is refused unless the text was blank, in which case it
            // becomes an empty date.
            if (date.empty() && !text::alltrim(value).empty()) return std::nullopt;
            c.value = Value(date);
            break;
        }
        default:
            return std::nullopt;
    }
    return c;
}

// Returns the previous description. An array argument replaces it with a deep copy and a logical
// argument clears it; any other argument, or none, only reads it.
Value JAKIFILTR(const Value& value) {
    Value previous = description();
    if (value.is_array()) description() = value.deep_copy();
    else if (value.is_logical()) description() = Value();
    return previous;
}

// Follows the same read-or-replace pattern: only a logical argument changes the flag.
bool WYDLIBSUM(const Value& flag) {
    const bool previous = summary_flag();
    if (flag.is_logical()) summary_flag() = flag.logical();
    return previous;
}

// Only a text argument replaces the font flag; any other argument just returns it.
std::string SETFONT(const Value& value) {
    std::string previous = font_flag();
    if (value.is_text()) font_flag() = value.text();
    return previous;
}

void register_report_filter_functions() {
    registry().add("JAKIFILTR", [](Args a) { return JAKIFILTR(arg(a, 0)); });
    registry().add("WYDLIBSUM", [](Args a) { return Value(WYDLIBSUM(arg(a, 0))); });
    registry().add("SETFONT", [](Args a) { return Value(SETFONT(arg(a, 0))); });
}

}  // namespace vk::printing
