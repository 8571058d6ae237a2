// The compiler: text to a tree of nodes, in one pass of a recursive-descent parser.
#include <cmath>
#include <cstdlib>

#include "platform/expr/internal/nodes.h"
#include "platform/text/cp852.h"

namespace vk::expr {
namespace detail {
namespace {

// The tallest tree accepted: long chains of operators compile to deep trees that evaluate recursively.
constexpr int kMaxHeight = 500;

// Thrown from any point in lexing or parsing and caught only in compile, which copies the message
// and the byte offset into the source text into the result.
struct CompileError {
    std::string message;
    size_t pos;
};

// True, False, And, Or and Not come only from dot-delimited words such as .T. or .AND.; every
// punctuation operator is an Op token told apart by its text.
enum class T { End, Number, String, Ident, Op, True, False, And, Or, Not };

// text views the source passed to the Lexer, so it is valid only while that text lives; str owns a
// copy of a string literal's contents.
struct Token {
    T kind = T::End;
    std::string_view text;  // the operator, or the identifier
    std::string str;        // the text of a string literal
    double num = 0;
    int decimals = 0;
    size_t pos = 0;
};

// Only ASCII letters and underscore start a name, so any byte outside ASCII falls through every
// check in next and ends in the "Niedozwolony znak" error.
bool ident_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool ident_char(char c) { return ident_start(c) || (c >= '0' && c <= '9'); }
bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

class Lexer {
public:
    explicit Lexer(std::string_view s) : s_(s) {}

    // Checks run in a fixed order: number, string, name, dotted word, two-character operator,
    // one-character operator; each branch consumes its token and records through done whether it
    // ends an operand.
    Token next() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
        Token t;
        t.pos = i_;
        if (i_ >= s_.size()) return done(t, T::End, false);
        const char c = s_[i_];
        // A dot starts a number only when a digit follows, so ".5" lexes as 0.5 while ".T."
        // reaches dotted.
        if (ascii_digit(c) || (c == '.' && i_ + 1 < s_.size() && ascii_digit(s_[i_ + 1]))) return number(t);
        // '[' opens a text literal only when the previous token did not end an operand: in "x :=
        // [abc]" it yields the text abc, while in "a[1]" it is the index operator.
        if (c == '"' || c == '\'' || (c == '[' && !after_operand_)) return string(t, c == '[' ? ']' : c);
        if (ident_start(c)) {
            size_t j = i_;
            while (j < s_.size() && ident_char(s_[j])) ++j;
            t.text = s_.substr(i_, j - i_);
            i_ = j;
            return done(t, T::Ident, true);
        }
        if (c == '.') return dotted(t);
        // Two-character operators are tried before single characters so that "<=" is not split
        // into "<" and "=".
        static constexpr std::string_view kOps[] = {":=", "+=", "-=", "*=", "/=", "%=", "**", "==", "!=", "<>",
                                                    "<=", ">=", "->", "++", "--"};
        for (std::string_view op : kOps) {
            if (s_.substr(i_, op.size()) == op) {
                t.text = op;
                i_ += op.size();
                return done(t, T::Op, false);
            }
        }
        static constexpr std::string_view kSingle = "+-*/%^=#<>$!()[]{},|@:";
        if (kSingle.find(c) != std::string_view::npos) {
            t.text = s_.substr(i_, 1);
            ++i_;
            // Closing brackets end an operand, so a following '[' indexes, as in f(x)[2] or
            // {1,2}[1].
            return done(t, T::Op, c == ')' || c == ']' || c == '}');
        }
        // The offset reported is that of the offending character.
        throw CompileError{"Niedozwolony znak", i_};
    }

private:
    // The flag set here is read by the next call to next, in the '[' test.
    Token& done(Token& t, T kind, bool operand) {
        t.kind = kind;
        after_operand_ = operand;
        return t;
    }

    // Digits, then a fraction only when a digit follows the dot; "12." lexes as 12 and leaves the
    // dot to dotted. No sign or exponent is read. For "3.14159", num is 3.14159 and decimals 5;
    // decimals is capped at 16.
    Token number(Token& t) {
        size_t j = i_;
        while (j < s_.size() && ascii_digit(s_[j])) ++j;
        int decimals = 0;
        if (j + 1 < s_.size() && s_[j] == '.' && ascii_digit(s_[j + 1])) {
            ++j;
            while (j < s_.size() && ascii_digit(s_[j])) ++j, ++decimals;
        }
        const std::string literal(s_.substr(i_, j - i_));
        t.num = std::strtod(literal.c_str(), nullptr);
        t.decimals = decimals > 16 ? 16 : decimals;
        i_ = j;
        return done(t, T::Number, true);
    }

    // There are no escapes: the literal ends at the first closing character, so "[a]b]" ends after
    // a. An empty literal gives an empty str.
    Token string(Token& t, char close) {
        const size_t end = s_.find(close, i_ + 1);
        if (end == std::string_view::npos) throw CompileError{"Niezakończony tekst", i_};
        t.str = std::string(s_.substr(i_ + 1, end - i_ - 1));
        i_ = end + 1;
        return done(t, T::String, true);
    }

    // The word between two dots is uppercased, so ".t." and ".and." are accepted; only the seven
    // words below qualify. A dot with no closing dot after its word, as in "a.b", is an error.
    Token dotted(Token& t) {
        size_t j = i_ + 1;
        while (j < s_.size() && ident_char(s_[j])) ++j;
        if (j < s_.size() && s_[j] == '.') {
            const std::string word = text::upper(s_.substr(i_ + 1, j - i_ - 1));
            struct Word {
                const char* name;
                T kind;
            };
            static constexpr Word kWords[] = {{"T", T::True},  {"Y", T::True}, {"F", T::False}, {"N", T::False},
                                              {"AND", T::And}, {"OR", T::Or},  {"NOT", T::Not}};
            for (const Word& w : kWords) {
                if (word == w.name) {
                    t.text = s_.substr(i_, j + 1 - i_);
                    i_ = j + 1;
                    // Only .T., .Y., .F. and .N. end an operand; the logical operators do not.
                    return done(t, w.kind, w.kind == T::True || w.kind == T::False);
                }
            }
        }
        throw CompileError{"Nieoczekiwana kropka", i_};
    }

    std::string_view s_;
    size_t i_ = 0;
    bool after_operand_ = false;
};

class Parser {
public:
    // The first token is read here, so a lexing error in it is thrown from the constructor, still
    // inside compile's try block.
    Parser(std::string_view text, Trust trust) : text_(text), lexer_(text), trust_(trust) { advance(); }

    // The whole text must form one comma list; for "1 2" the leftover 2 is reported as
    // "Nieoczekiwany element: liczba" at its offset.
    NodePtr top() {
        NodePtr root = list();
        if (tok_.kind != T::End) throw CompileError{unexpected(tok_), tok_.pos};
        return root;
    }

    // True once any call named a function that is_standard_function rejects; meaningful only after
    // top has run.
    bool outside() const { return outside_; }

private:
    // ---- tokens

    void advance() { tok_ = lexer_.next(); }
    // Matches only Op tokens, so a text literal containing "+" never counts as the operator.
    bool is(std::string_view op) const { return tok_.kind == T::Op && tok_.text == op; }
    bool accept(std::string_view op) {
        if (!is(op)) return false;
        advance();
        return true;
    }
    void expect(std::string_view op) {
        if (!accept(op)) throw CompileError{"Oczekiwano '" + std::string(op) + "' zamiast: " + describe(tok_), tok_.pos};
    }
    static std::string describe(const Token& t) {
        switch (t.kind) {
            case T::End: return "koniec wyrażenia";
            case T::String: return "tekst";
            case T::Number: return "liczba";
            default: return "'" + std::string(t.text) + "'";
        }
    }
    static std::string unexpected(const Token& t) {
        return t.kind == T::End ? "Nieoczekiwany koniec wyrażenia" : "Nieoczekiwany element: " + describe(t);
    }

    // Checks the height of a finished node (taken by reference: the children are read before it moves).
    template <class N>
    std::unique_ptr<N> grown(std::unique_ptr<N>&& node, std::initializer_list<const Node*> children) {
        // Height is one more than the tallest non-null child: children of heights 3 and 5 give 6.
        int h = 0;
        for (const Node* c : children)
            if (c && c->height > h) h = c->height;
        node->height = h + 1;
        if (node->height > kMaxHeight) throw CompileError{"Wyrażenie zbyt złożone", node->pos};
        return std::move(node);
    }

    // Counts active recursion through expr, not_, unary and call, apart from tree height:
    // parentheses add no node, so "((((1))))" deepens the recursion but not the tree. The
    // destructor undoes the count also while an error unwinds.
    struct Nest {
        explicit Nest(Parser& p) : p(p) {
            if (++p.nesting_ > kMaxNesting) throw CompileError{"Wyrażenie zagnieżdżone zbyt głęboko", p.tok_.pos};
        }
        ~Nest() { --p.nesting_; }
        Parser& p;
    };

    // ---- grammar

    NodePtr list() {
        // A single expression is returned as is; only a comma creates a ListNode.
        NodePtr first = expr();
        if (!is(",")) return first;
        auto node = std::make_unique<ListNode>(first->pos);
        node->items.push_back(std::move(first));
        while (accept(",")) node->items.push_back(expr());
        int h = 0;
        for (const auto& item : node->items) h = std::max(h, item->height);
        node->height = h + 1;
        return node;
    }

    // The value is parsed by a recursive expr, so assignment groups to the right: "a := b := 1"
    // stores 1 in b, then in a. The target is parsed at OR level, so "a + b := 1" fails in
    // check_target.
    NodePtr expr() {
        Nest nest(*this);
        NodePtr target = or_();
        static constexpr std::pair<std::string_view, std::optional<Op>> kAssign[] = {
            {":=", std::nullopt}, {"+=", Op::Add}, {"-=", Op::Sub}, {"*=", Op::Mul}, {"/=", Op::Div}, {"%=", Op::Mod}};
        for (const auto& [text, op] : kAssign) {
            if (!is(text)) continue;
            const size_t pos = tok_.pos;
            // Checked before advancing so the error points at the assignment operator.
            check_target(*target, pos);
            advance();
            auto node = std::make_unique<Assign>(pos);
            node->op = op;
            node->value = expr();
            node->target = std::move(target);
            return grown(std::move(node), {node->target.get(), node->value.get()});
        }
        return target;
    }

    // Applies to :=, the compound assignments and both forms of ++ and --; user expressions may
    // assign to other assignable nodes but never to a FieldRef.
    void check_target(const Node& target, size_t pos) const {
        if (!target.assignable()) throw CompileError{"Tu nie można przypisać wartości", pos};
        if (trust_ == Trust::User && dynamic_cast<const FieldRef*>(&target))
            throw CompileError{"W wyrażeniu użytkownika nie wolno przypisywać wartości polom", pos};
    }

    // OR and AND loops build left-leaning chains, and AND binds tighter: "a .OR. b .AND. c" is a
    // OR (b AND c).
    NodePtr or_() {
        NodePtr left = and_();
        while (tok_.kind == T::Or) {
            auto node = std::make_unique<Logic>(tok_.pos, false);
            advance();
            node->set(std::move(left), and_());
            left = grown(std::move(node), {node->left.get(), node->right.get()});
        }
        return left;
    }

    NodePtr and_() {
        NodePtr left = not_();
        while (tok_.kind == T::And) {
            auto node = std::make_unique<Logic>(tok_.pos, true);
            advance();
            node->set(std::move(left), not_());
            left = grown(std::move(node), {node->left.get(), node->right.get()});
        }
        return left;
    }

    // NOT recurses for chains like ".NOT. !x" and binds looser than relations, so "!a = b" negates
    // a = b.
    NodePtr not_() {
        if (tok_.kind == T::Not || is("!")) {
            Nest nest(*this);
            auto node = std::make_unique<Not>(tok_.pos);
            advance();
            node->operand = not_();
            return grown(std::move(node), {node->operand.get()});
        }
        return relation();
    }

    NodePtr relation() {
        NodePtr left = additive();
        // Relations chain left to right: "a < b < c" compares the result of a < b with c. The
        // first Op that is not relational ends the loop and is left to the caller.
        while (tok_.kind == T::Op) {
            static constexpr std::pair<std::string_view, Op> kRel[] = {
                {"=", Op::Eq}, {"==", Op::ExactEq}, {"!=", Op::Ne}, {"<>", Op::Ne}, {"#", Op::Ne},
                {"<", Op::Lt}, {"<=", Op::Le},      {">", Op::Gt},  {">=", Op::Ge}, {"$", Op::Contains}};
            const auto* found = std::find_if(std::begin(kRel), std::end(kRel),
                                             [&](const auto& r) { return r.first == tok_.text; });
            if (found == std::end(kRel)) break;
            left = binary(found->second, std::move(left), &Parser::additive);
        }
        return left;
    }

    // The operator token is consumed here and the right side parsed by the given next-tighter
    // level; the callers' loops make each level left-associative. field_compare may replace the
    // finished node.
    NodePtr binary(Op op, NodePtr left, NodePtr (Parser::*operand)()) {
        auto node = std::make_unique<Binary>(tok_.pos, op);
        advance();
        node->left = std::move(left);
        node->right = (this->*operand)();
        if (NodePtr compare = field_compare(*node)) return compare;
        return grown(std::move(node), {node->left.get(), node->right.get()});
    }

    // FIELD->X compared with a literal text or number.
    static NodePtr field_compare(Binary& b) {
        // Only operators ordered at or after Op::Eq in its enum qualify; arithmetic ones are left
        // as Binary.
        if (b.op < Op::Eq) return nullptr;
        auto* f = dynamic_cast<FieldRef*>(b.left.get());
        const Value* c = b.right->constant();
        // Only an unaliased field on the left (FIELD->X, _FIELD->X or a bare alias-less reference)
        // against a constant text or number qualifies; "1 = FIELD->X" stays a Binary.
        if (!f || !f->alias.empty() || !c || !(c->is_text() || c->is_number())) return nullptr;
        // The field is taken out of the Binary and the constant copied; the emptied Binary is
        // dropped when binary returns the new node.
        std::unique_ptr<FieldRef> field(static_cast<FieldRef*>(b.left.release()));
        auto node = std::make_unique<FieldCompare>(b.pos, b.op, std::move(field), *c);
        // A field and a constant are both leaves, so the height is always 2.
        node->height = 2;
        return node;
    }

    // Plus and minus share one level and group left: "5 - 2 - 1" is 2.
    NodePtr additive() {
        NodePtr left = multiplicative();
        for (;;) {
            if (is("+")) left = binary(Op::Add, std::move(left), &Parser::multiplicative);
            else if (is("-")) left = binary(Op::Sub, std::move(left), &Parser::multiplicative);
            else return left;
        }
    }

    NodePtr multiplicative() {
        NodePtr left = power();
        for (;;) {
            if (is("*")) left = binary(Op::Mul, std::move(left), &Parser::power);
            else if (is("/")) left = binary(Op::Div, std::move(left), &Parser::power);
            else if (is("%")) left = binary(Op::Mod, std::move(left), &Parser::power);
            else return left;
        }
    }

    // Power groups left and its operands come from unary, so "2^3^2" is (2^3)^2 = 64 and "-2^2" is
    // (-2)^2 = 4.
    NodePtr power() {
        NodePtr left = unary();
        while (is("**") || is("^")) left = binary(Op::Pow, std::move(left), &Parser::unary);
        return left;
    }

    // Prefix ++ and -- parse their operand first and then require it to be assignable, reporting
    // the operator's offset.
    NodePtr unary() {
        Nest nest(*this);
        const size_t pos = tok_.pos;
        if (is("-") || is("+")) {
            auto node = std::make_unique<Unary>(pos, is("-"));
            advance();
            node->operand = unary();
            return grown(std::move(node), {node->operand.get()});
        }
        if (is("++") || is("--")) {
            auto node = std::make_unique<IncDec>(pos, is("++") ? 1 : -1, true);
            advance();
            node->target = unary();
            check_target(*node->target, pos);
            return grown(std::move(node), {node->target.get()});
        }
        return postfix();
    }

    // "a[1,2]" builds the same tree as "a[1][2]": each index wraps the node built so far. Postfix
    // ++ and -- may follow an index when the result is assignable.
    NodePtr postfix() {
        NodePtr node = primary();
        for (;;) {
            if (is("[")) {
                advance();
                do {
                    auto index = std::make_unique<Index>(tok_.pos);
                    index->base = std::move(node);
                    index->index = expr();
                    node = grown(std::move(index), {index->base.get(), index->index.get()});
                } while (accept(","));
                expect("]");
            } else if (is("++") || is("--")) {
                auto inc = std::make_unique<IncDec>(tok_.pos, is("++") ? 1 : -1, false);
                check_target(*node, tok_.pos);
                advance();
                inc->target = std::move(node);
                node = grown(std::move(inc), {inc->target.get()});
            } else {
                return node;
            }
        }
    }

    // Parentheses add no node, so "(a, b)" yields the ListNode itself and "(x) := 1" assigns to x.
    NodePtr primary() {
        const size_t pos = tok_.pos;
        switch (tok_.kind) {
            case T::Number: {
                auto node = std::make_unique<Literal>(pos, Value::number(tok_.num, tok_.decimals));
                advance();
                return node;
            }
            case T::String: {
                auto node = std::make_unique<Literal>(pos, Value(std::move(tok_.str)));
                advance();
                return node;
            }
            case T::True:
            case T::False: {
                auto node = std::make_unique<Literal>(pos, Value(tok_.kind == T::True));
                advance();
                return node;
            }
            case T::Ident: return name();
            default: break;
        }
        if (accept("(")) {
            NodePtr inner = list();
            expect(")");
            return inner;
        }
        // After '{', a '|' makes a code block; anything else an array literal.
        if (accept("{")) return is("|") ? block(pos) : array(pos);
        throw CompileError{unexpected(tok_), pos};
    }

    // Empty slots become null items: "{}" has none, "{1,,3}" has a null middle item and "{,}" has
    // two nulls.
    NodePtr array(size_t pos) {
        auto node = std::make_unique<ArrayLit>(pos);
        if (!accept("}")) {
            do {
                node->items.push_back(is(",") || is("}") ? nullptr : expr());
            } while (accept(","));
            expect("}");
        }
        int h = 0;
        for (const auto& item : node->items)
            if (item) h = std::max(h, item->height);
        node->height = h + 1;
        return node;
    }

    // Parameter names are uppercased, so duplicates are found regardless of case. Parameters are
    // in scopes_ only while the body parses, so names in it resolve to Local; an empty body, as in
    // "{||}", becomes a NIL literal.
    NodePtr block(size_t pos) {
        expect("|");
        std::vector<std::string> params;
        if (!accept("|")) {
            do {
                if (tok_.kind != T::Ident) throw CompileError{"Oczekiwano nazwy parametru", tok_.pos};
                std::string p = text::upper(tok_.text);
                if (std::find(params.begin(), params.end(), p) != params.end())
                    throw CompileError{"Parametr " + p + " podany dwukrotnie", tok_.pos};
                params.push_back(std::move(p));
                advance();
            } while (accept(","));
            expect("|");
        }
        auto node = std::make_unique<BlockLit>(pos);
        node->params = params.size();
        scopes_.push_back(std::move(params));
        node->body = is("}") ? std::make_unique<Literal>(tok_.pos, Value()) : list();
        scopes_.pop_back();
        // Taken before '}' is consumed, so the stored text runs from '{' through '}' inclusive.
        const size_t end = tok_.pos + 1;
        expect("}");
        node->text = std::string(text_.substr(pos, end - pos));
        node->height = node->body->height + 1;
        return node;
    }

    // Names are case-insensitive through uppercasing. M-> and MEMVAR-> give a memory variable;
    // FIELD-> and _FIELD-> give a field with an empty alias; any other alias is kept.
    NodePtr name() {
        const size_t pos = tok_.pos;
        std::string id = text::upper(tok_.text);
        advance();
        if (accept("->")) {
            if (tok_.kind != T::Ident) throw CompileError{"Oczekiwano nazwy pola po '->'", tok_.pos};
            std::string field = text::upper(tok_.text);
            advance();
            if (id == "M" || id == "MEMVAR") return std::make_unique<MemVar>(pos, std::move(field));
            if (id == "FIELD" || id == "_FIELD") id.clear();
            return std::make_unique<FieldRef>(pos, std::move(id), std::move(field));
        }
        if (is("(")) return call(pos, std::move(id));
        if (id == "NIL") return std::make_unique<Literal>(pos, Value());
        // Blocks are searched innermost first; the depth counts scopes outward, so in "{|a| {|b|
        // a}}" the inner a is depth 1, index 0.
        for (size_t s = scopes_.size(); s-- > 0;) {
            const auto& params = scopes_[s];
            if (auto it = std::find(params.begin(), params.end(), id); it != params.end())
                return std::make_unique<Local>(pos, static_cast<int>(scopes_.size() - 1 - s), it - params.begin());
        }
        return std::make_unique<Name>(pos, std::move(id), trust_ == Trust::User);
    }

    // An empty slot becomes a null argument: "f(,1)" has two arguments, the first null. After '@'
    // only a postfix expression is read, and it must be referable.
    std::vector<std::pair<NodePtr, bool>> arguments() {
        expect("(");
        std::vector<std::pair<NodePtr, bool>> args;
        if (accept(")")) return args;
        do {
            if (is(",") || is(")")) {
                args.emplace_back(nullptr, false);
            } else if (is("@")) {
                const size_t pos = tok_.pos;
                advance();
                NodePtr target = postfix();
                if (!target->referable()) throw CompileError{"Przez referencję można przekazać tylko zmienną", pos};
                args.emplace_back(std::move(target), true);
            } else {
                args.emplace_back(expr(), false);
            }
        } while (accept(","));
        expect(")");
        return args;
    }

    // IIF and IF are taken before any registry lookup, so user trust accepts them too; they need
    // two or three arguments and a non-empty condition.
    NodePtr call(size_t pos, std::string id) {
        Nest nest(*this);
        auto args = arguments();
        int h = 0;
        for (const auto& a : args)
            if (a.first) h = std::max(h, a.first->height);
        if (id == "IIF" || id == "IF") {
            if (args.size() < 2 || args.size() > 3 || !args[0].first)
                throw CompileError{id + " wymaga warunku i dwóch wartości", pos};
            auto node = std::make_unique<IfNode>(pos);
            node->cond = std::move(args[0].first);
            node->yes = std::move(args[1].first);
            if (args.size() > 2) node->no = std::move(args[2].first);
            node->height = h + 1;
            return node;
        }
        // Under user trust the function must be registered and marked for user trust; under other
        // trust an unknown name still compiles, with fn left empty.
        const FunctionEntry* entry = registry().find(id);
        if (trust_ == Trust::User) {
            if (!entry) throw CompileError{"Nieznana funkcja " + id, pos};
            if (entry->trust != Trust::User)
                throw CompileError{"Funkcja " + id + " nie może być wywołana w wyrażeniu użytkownika", pos};
        }
        if (!is_standard_function(id)) outside_ = true;
        auto node = std::make_unique<Call>(pos);
        node->name = std::move(id);
        if (entry) {
            node->fn = entry->fn;
            // direct is set only when the stored callable holds a plain function pointer of
            // exactly this signature; other callables leave it unset.
            if (auto* plain = entry->fn.target<Value (*)(Args)>()) node->direct = *plain;
        }
        for (auto& [arg, ref] : args) {
            node->args.push_back(std::move(arg));
            node->by_ref.push_back(ref);
        }
        node->height = h + 1;
        if (node->height > kMaxHeight) throw CompileError{"Wyrażenie zbyt złożone", pos};
        return node;
    }

    std::string_view text_;
    Lexer lexer_;
    Trust trust_;
    Token tok_;
    int nesting_ = 0;
    bool outside_ = false;
    std::vector<std::vector<std::string>> scopes_;  // parameters of the enclosing blocks, innermost last
};

}  // namespace
}  // namespace detail

// Over-long text is rejected before parsing, with the limit as the position. Any CompileError
// becomes error and position with code left empty; other exceptions pass through to the caller.
CompileResult compile(std::string_view text, Trust trust) {
    CompileResult result;
    if (text.size() > kMaxTextLength) {
        result.error = "Wyrażenie zbyt długie";
        result.position = kMaxTextLength;
        return result;
    }
    try {
        detail::Parser parser(text, trust);
        auto compiled = std::make_shared<Compiled>();
        compiled->root = parser.top();
        compiled->text = std::string(text);
        compiled->trust = trust;
        compiled->calls_outside = parser.outside();
        result.code = std::move(compiled);
    } catch (const detail::CompileError& e) {
        result.error = e.message;
        result.position = e.pos;
    }
    return result;
}

}  // namespace vk::expr
