/*
 * Runs interactive browses over database records and over array rows, and registers the by-name
 * calls that reach them. A Source turns rows into positions (record numbers or 1-based array
 * indexes, 0 meaning none). prepare compiles and sizes the columns, and Grid keeps the current
 * position, its screen row and the column layout, redrawing everything through stabilise on each
 * pass of a key loop. run_table drives both the table browse and the multi-select chooser, and
 * KORAABROWSE drives the array browse; each keeps a typed search text per browse kind between
 * calls. Marks preset by SETCHECK are taken, once, by the next MYLISTCHOOSE.
 */
#include "screen/browse.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/expr.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"
#include "platform/text/picture.h"
#include "screen/choice.h"
#include "screen/colors.h"
#include "screen/dialog.h"
#include "screen/get_field.h"
#include "screen/internal/browse_frame.h"
#include "screen/internal/screen_values.h"

namespace vk::screen {

using text::fitted;

namespace {

// Shown when a table search finds nothing; kNoArrayValue is the array browse's counterpart, and
// kTooManyMarks is shown once the chooser holds kMaxMarks records.
const char* const kNoValue = "Brak szukanej wartości.";
const char* const kNoArrayValue = "Brak szukanej wartosci.";
const char* const kTooManyMarks = "Została przekroczona maksymalna liczba rekordów do zaznaczenia.";
// Used as the chooser's third text whenever the caller's texts leave it empty.
const char* const kChooserFooter =
    "Spacja zaznacz/ odwołaj;+      zaznacz wszystko;-      odwołaj wszystko;Enter  zatwierdź  wybór;"
    "Esc    przerwij   wybór";

// Both key loops pass 228 as high, so codes from 32 to 228 that are not mouse events extend the
// search text and any other code does not.
bool is_search_char(int k, int high) { return k >= 32 && k <= high && !term::is_mouse(k); }

// A column made ready: its compiled expression (table columns and flagged array columns) and its width.
struct Column {
    // The caller's description; its width of 0 or less means prepare computes the width.
    BrowseColumn d;
    // Set only for text sources in a table browse or for array columns flagged as expressions;
    // other array columns keep their source as an element index.
    expr::Code code;
    int width = 0;
};

// A block source is called with no arguments; a column with neither a block nor compiled code
// yields nil, which formatted_cell draws as an empty cell.
Value eval_source(const Column& c) {
    if (c.d.source.is_block()) return expr::eval_block(c.d.source, {});
    if (c.code) return expr::eval(c.code);
    return Value();
}

std::string formatted_cell(const Value& v, const std::string& picture) {
    // Nil is not passed through the picture, so unset cells draw as blanks.
    if (v.is_nil()) return {};
    return text::transform(v, picture);
}

// ---- The rows a browse walks: record numbers of the table or indexes of the array (0: none).

class Source {
  public:
    virtual ~Source() = default;
    // first, last and step return positions, or 0 when there is none; load makes a position
    // current so that cell and search_text read from it.
    virtual uint32_t first() = 0;
    virtual uint32_t last() = 0;
    // step starts from the given position, not from the loaded one, so the grid can step from any
    // row it shows.
    virtual uint32_t step(uint32_t from, int dir) = 0;
    virtual void load(uint32_t pos) = 0;
    virtual Value cell(const Column& c) = 0;
    // The text searched for a typed value: the key of the table's order, or the search column's text.
    virtual std::string search_text(const Column& c) = 0;
};

class TableSource : public Source {
  public:
    // Empty means the whole table in its current order.
    std::string scope;  // key prefix the browse stays within
    // Optional; when set, records for which it returns false are passed over.
    std::function<bool()> condition;

    uint32_t first() override {
        if (!scope.empty()) {
            // Whatever record the seek lands on is then checked by settle, which returns 0 if it
            // lies outside the scope.
            dbf::seek(Value(scope), true);
        } else {
            dbf::go_top();
        }
        return settle(1);
    }
    uint32_t last() override {
        if (!scope.empty()) {
            // A failed seek for the scope means the scope has no rows, so the browse has no last
            // row.
            if (!dbf::seek(Value(scope), false, true)) return 0;
        } else {
            dbf::go_bottom();
        }
        return settle(-1);
    }
    uint32_t step(uint32_t from, int dir) override {
        // The table is moved to from first, because the current record may be any row drawn since.
        dbf::go_to(from);
        dbf::skip(dir);
        // Going back past the first record or forward past the last gives 0, which ends Grid::move
        // and the downward fill in stabilise.
        if ((dir < 0 && dbf::bof()) || dbf::eof()) return 0;
        return settle(dir);
    }
    void load(uint32_t pos) override { dbf::go_to(pos); }
    Value cell(const Column& c) override { return eval_source(c); }
    std::string search_text(const Column& c) override {
        // With an active order the typed text is matched against the whole index key, not the
        // column's display, which is why callers prepend the scope or prefix to it.
        return dbf::order() > 0 ? dbf::key_value() : formatted_cell(cell(c), "");
    }
    // Compares only scope.size() characters, so an empty scope matches every record.
    bool in_scope() const { return dbf::key_value().compare(0, scope.size(), scope) == 0; }

  private:
    // From the current record on in the direction, the first record of the scope meeting the condition.
    uint32_t settle(int dir) {
        // Going backwards the walk also stops at the beginning of the table.
        while (!dbf::eof() && !(dir < 0 && dbf::bof())) {
            // The first record outside the scope ends the walk with 0 instead of skipping on past
            // it.
            if (!scope.empty() && !in_scope()) return 0;
            if (!condition || condition()) return dbf::recno();
            // A backward skip that sets bof or leaves the record number unchanged ends the walk,
            // so the loop cannot spin on the top record.
            const uint32_t before = dbf::recno();
            dbf::skip(dir);
            if (dir < 0 && (dbf::bof() || dbf::recno() == before)) return 0;
        }
        return 0;
    }
};

// Rows are the elements of an array, addressed by 1-based index; an empty or non-array value has
// no rows.
class ArraySource : public Source {
  public:
    explicit ArraySource(Value rows) : rows_(std::move(rows)) {}
    uint32_t first() override { return count() ? 1 : 0; }
    uint32_t last() override { return count(); }
    uint32_t step(uint32_t from, int dir) override {
        // Computed as long so that a step back from 1 gives 0 rather than wrapping; for example
        // from=1, dir=-1 gives to=0 and the result 0, and from=count, dir=1 also gives 0.
        const long to = static_cast<long>(from) + dir;
        return to >= 1 && to <= static_cast<long>(count()) ? static_cast<uint32_t>(to) : 0;
    }
    void load(uint32_t pos) override { at_ = pos; }
    Value cell(const Column& c) override {
        // Expression and block columns are evaluated; a block gets the current row index as its
        // only argument, so it can look the row up itself.
        if (c.d.expression || c.d.source.is_block()) {
            if (c.d.source.is_block()) {
                std::vector<Value> a{Value(at_)};
                return expr::eval_block(c.d.source, Args(a));
            }
            return eval_source(c);
        }
        if (at_ == 0 || at_ > count()) return Value();
        const Value& row = rows_.at(at_);
        // A text source is read as a number, so "3" and 3 both pick the third element of the row.
        const size_t n = static_cast<size_t>(c.d.source.is_text() ? std::atoi(c.d.source.text().c_str())
                                                                  : c.d.source.num_or(0));
        // A source of 0, or a row that is not an array, shows the whole row; an index past the
        // row's end gives nil.
        if (!row.is_array() || n == 0) return row;
        return n <= row.size() ? row.at(n) : Value();
    }
    std::string search_text(const Column& c) override { return formatted_cell(cell(c), ""); }
    uint32_t count() const { return rows_.is_array() ? static_cast<uint32_t>(rows_.size()) : 0; }
    const Value& rows() const { return rows_; }

  private:
    Value rows_;
    uint32_t at_ = 0;
};

// Compiles text sources when the source is a table or the column is flagged as an expression, then
// loads sample so that each unsized column takes the larger of its heading length and the display
// width of that row's cell; with sample 0 only the heading counts. The source is left on sample.
std::vector<Column> prepare(const Value& columns, Source& source, uint32_t sample) {
    std::vector<Column> out;
    for (const BrowseColumn& d : columns_of(columns)) {
        Column c{d, nullptr, d.width};
        if (d.source.is_text() && (dynamic_cast<TableSource*>(&source) || d.expression)) {
            auto compiled = expr::compile(d.source.text());
            if (compiled) c.code = compiled.code;
        }
        out.push_back(std::move(c));
    }
    if (sample) source.load(sample);
    for (Column& c : out)
        if (c.width <= 0)
            c.width = std::max(static_cast<int>(c.d.heading.size()),
                               sample ? display_width(source.cell(c), c.d.picture) : 0);
    return out;
}

// ---- The grid

class Grid {
  public:
    Grid(Source& source, std::vector<Column> columns, const Frame& frame, int search_column)
        : src_(source), cols_(std::move(columns)), frame_(frame) {
        // search_column is 1-based and clamped to the existing columns; for example 5 with three
        // columns makes column 2 (0-based) current.
        col_ = std::clamp(search_column - 1, 0, std::max(0, static_cast<int>(cols_.size()) - 1));
        frozen_ = 0;
        while (frozen_ < cols_.size() && cols_[frozen_].d.frozen) ++frozen_;
        left_col_ = frozen_;
        // One grid row holds the headings, so grid_rows of 10 leave 9 data rows, and never fewer
        // than 1.
        rows_ = std::max(1, frame.grid_rows - 1);
    }

    uint32_t current() const { return cur_; }
    int row() const { return row_; }
    void set_row(int r) { row_ = std::clamp(r, 0, rows_ - 1); }
    void go(uint32_t pos) { cur_ = pos; }
    int column() const { return col_; }
    // search_ is 0-based; there is no search column when the grid has no columns.
    const Column* search_column() const { return cols_.empty() ? nullptr : &cols_[static_cast<size_t>(search_)]; }
    void set_search(int n) { search_ = std::clamp(n, 0, std::max(0, static_cast<int>(cols_.size()) - 1)); }
    const std::vector<uint32_t>& shown() const { return shown_; }
    Source& source() { return src_; }
    // When set, its text replaces column 0's cell in every drawn row.
    std::function<std::string(uint32_t)> mark;  // a leading mark per row (the chooser)

    void top() {
        cur_ = src_.first();
        row_ = 0;
    }
    void bottom() {
        cur_ = src_.last();
        // stabilise pulls the row up again when fewer records lie above the last one.
        row_ = rows_ - 1;
    }
    // Moves by n rows; the rows moved.
    int move(int n) {
        int moved = 0;
        const int dir = n < 0 ? -1 : 1;
        // Steps one row at a time until n rows are moved or the source runs out; nothing moves
        // while there is no current position.
        while (cur_ && moved != n) {
            const uint32_t next = src_.step(cur_, dir);
            if (!next) break;
            cur_ = next;
            moved += dir;
        }
        // The screen row moves by the rows actually moved and is clamped, so at the edge the view
        // scrolls instead; for example row 8 of 9 rows with move(3) keeps row 8 and shows three
        // new rows below.
        row_ = std::clamp(row_ + moved, 0, rows_ - 1);
        return moved;
    }
    void page(int dir) {
        // When no row could be moved the screen row stays put; otherwise it goes to the bottom
        // (forward) or the top (back) of the grid.
        if (move(dir * rows_) == 0) return;
        row_ = dir > 0 ? rows_ - 1 : 0;
    }
    void left() {
        if (col_ > 0) --col_;
    }
    void right() {
        if (col_ + 1 < static_cast<int>(cols_.size())) ++col_;
    }
    void first_column() { col_ = 0; }
    void last_column() { col_ = std::max(0, static_cast<int>(cols_.size()) - 1); }
    void pan(int n) {
        // The first unfrozen column drawn stays between the first unfrozen column and the last
        // column.
        const int last = std::max(static_cast<int>(frozen_), static_cast<int>(cols_.size()) - 1);
        left_col_ = std::clamp(static_cast<int>(left_col_) + n, static_cast<int>(frozen_), last);
        // A current unfrozen column left of the new start is dragged to it, so it stays drawn.
        if (col_ >= static_cast<int>(frozen_) && col_ < static_cast<int>(left_col_)) col_ = static_cast<int>(left_col_);
        // Tells the next layout not to bring the current column back into sight, which would undo
        // the pan.
        panned_ = true;
    }
    void pan_to(bool end) {
        left_col_ = end ? std::max(frozen_, cols_.size() ? cols_.size() - 1 : 0) : frozen_;
        // Frozen current columns stay where they are; unfrozen ones move to the new start.
        if (col_ >= static_cast<int>(frozen_)) col_ = static_cast<int>(left_col_);
        panned_ = true;
    }
    // The column drawn at a window column, -1 when none.
    int column_at(int wcol) const {
        // Uses the layout of the last stabilise; the separating space between columns gives -1.
        for (const auto& [index, x] : layout_)
            if (wcol >= x && wcol < x + cols_[index].width) return static_cast<int>(index);
        return -1;
    }
    int first_grid_row() const { return frame_.grid_top + 1; }
    int rows() const { return rows_; }

    // Draws the rows around the current one; the current row stays where it can.
    void stabilise() {
        shown_.assign(static_cast<size_t>(rows_), 0);
        // A grid opened without a position starts on the first row of the source.
        if (!cur_) cur_ = src_.first();
        layout();
        const int w = term::max_col();
        // The row is blanked first: after panning, the columns drawn may end sooner or fall elsewhere than the
        // headings of the last layout.
        const Attr normal = term::standard();
        // The heading row is blanked across the window width minus its last column, which is
        // reserved for the scroll marks.
        term::write_at(frame_.grid_top, 1, std::string(static_cast<size_t>(std::max(0, w - 1)), ' '), normal);
        for (const auto& [index, x] : layout_)
            term::write_at(frame_.grid_top, x, fitted(cols_[index].d.heading, static_cast<size_t>(cols_[index].width)));
        if (cur_) {
            std::vector<uint32_t> above;
            uint32_t p = cur_;
            // Walks back up to row_ rows from the current one; for example row_ 5 with only 2 rows
            // before the current one gives above with 2 entries.
            for (int i = 0; i < row_; ++i) {
                p = src_.step(p, -1);
                if (!p) break;
                above.push_back(p);
            }
            // The current row then moves up to the number of rows found, so it is never drawn
            // below empty rows at the top.
            row_ = static_cast<int>(above.size());
            // above[0] is the nearest row, so it goes just above the current row.
            for (size_t i = 0; i < above.size(); ++i) shown_[static_cast<size_t>(row_) - 1 - i] = above[i];
            shown_[static_cast<size_t>(row_)] = cur_;
            p = cur_;
            // Rows past the end of the source stay 0 and are drawn blank.
            for (int i = row_ + 1; i < rows_ && p; ++i) {
                p = src_.step(p, 1);
                shown_[static_cast<size_t>(i)] = p;
            }
        }
        const Attr lit = var_attr("C_I", "N/W");
        for (int i = 0; i < rows_; ++i) {
            const int r = first_grid_row() + i;
            term::write_at(r, 1, std::string(static_cast<size_t>(std::max(0, w - 1)), ' '), normal);
            const uint32_t pos = shown_[static_cast<size_t>(i)];
            if (!pos) continue;
            src_.load(pos);
            for (const auto& [index, x] : layout_) {
                const Column& c = cols_[index];
                // Only the current row's current column is drawn with the C_I colour; all other
                // cells use the standard colour.
                std::string t = mark && index == 0 ? mark(pos) : formatted_cell(src_.cell(c), c.d.picture);
                term::write_at(r, x, fitted(t, static_cast<size_t>(c.width)),
                               i == row_ && static_cast<int>(index) == col_ ? lit : normal);
            }
        }
        // Drawing loaded every shown row, so the current one is loaded again before the
        // scroll-mark steps.
        if (cur_) src_.load(cur_);
        // More above means a row exists before the first row shown; more below means one exists
        // after the last row shown.
        above_ = !shown_.empty() && shown_[0] && src_.step(shown_[0], -1);
        uint32_t last_shown = 0;
        for (uint32_t p : shown_)
            if (p) last_shown = p;
        below_ = last_shown && src_.step(last_shown, 1);
        // The steps for the scroll marks move the table's record, so the current position is
        // loaded once more and the caller finds the source on it.
        if (cur_) src_.load(cur_);
    }
    bool more_above() const { return above_; }
    bool more_below() const { return below_; }

  private:
    using Attr = term::Attr;
    // Which columns are drawn and where: the frozen ones, then from the panned column on while they fit; the
    // current column is brought into sight.
    void layout() {
        // Columns must end by max_col() - 1, leaving the last window column to the scroll marks;
        // with max_col 79, a 10-wide column at x 70 would end at 79 and is not placed.
        const int width = term::max_col() - 1;
        auto fill = [&] {
            layout_.clear();
            int x = 1;
            auto place = [&](size_t i) {
                // The first column placed is always kept even when it is wider than the window, so
                // the layout is never empty.
                if (x + cols_[i].width > width + 1 && !layout_.empty()) return false;
                layout_.emplace_back(i, x);
                x += cols_[i].width + 1;
                return true;
            };
            for (size_t i = 0; i < frozen_; ++i)
                if (!place(i)) return;
            for (size_t i = left_col_; i < cols_.size(); ++i)
                if (!place(i)) return;
        };
        fill();
        // Without a pan just made, an unfrozen current column is brought into sight: first by
        // starting the layout at it when it lies left of the start, then by moving the start right
        // until it is placed or no column is left.
        if (!panned_ && col_ >= static_cast<int>(frozen_)) {
            if (col_ < static_cast<int>(left_col_)) {
                left_col_ = static_cast<size_t>(col_);
                fill();
            }
            while (column_at_index(col_) < 0 && left_col_ + 1 < cols_.size()) {
                ++left_col_;
                fill();
            }
            fill();
        }
        // A pan affects only the next draw; afterwards the current column is followed again.
        panned_ = false;
    }
    int column_at_index(int index) const {
        // The window column of a column index, or -1 when the last layout did not place it.
        for (const auto& [i, x] : layout_)
            if (static_cast<int>(i) == index) return x;
        return -1;
    }

    Source& src_;
    std::vector<Column> cols_;
    const Frame& frame_;
    uint32_t cur_ = 0;
    int row_ = 0, col_ = 0, search_ = 0, rows_ = 1;
    size_t frozen_ = 0, left_col_ = 0;
    bool panned_ = false, above_ = false, below_ = false;
    std::vector<std::pair<size_t, int>> layout_;
    std::vector<uint32_t> shown_;
};

// The typed search texts kept between calls, by browse kind.
std::string& typed_text(int kind) {
    // Indexed by Kind; a search typed in one browse carries over to the next browse of the same
    // kind until a key other than a search character or Backspace clears it.
    static std::string texts[3];
    return texts[kind];
}
// Values index typed_text, so each browse kind keeps its own search text.
enum Kind { kTableKind = 0, kArrayKind = 1, kChooserKind = 2 };

void draw_grid_marks(const Grid& g, const std::string& up, const std::string& down) {
    const int c = term::max_col();
    // The marks sit in the last window column on the first and last grid rows; without more rows
    // the given border character is written instead.
    term::write_at(g.first_grid_row(), c, g.more_above() ? up : "\xB3");
    term::write_at(g.first_grid_row() + g.rows() - 1, c, g.more_below() ? down : "\xB3");
}

void draw_search(const Grid& g, const std::string& shown_prefix, const std::string& typed, bool array) {
    const int row = term::max_row();
    const Column* sc = g.search_column();
    // Without a search column the border is 10 wide.
    const size_t width = sc ? static_cast<size_t>(sc->width) : 10;
    // With nothing typed the last window row shows a border line: across the window for arrays,
    // and as wide as the search column for tables.
    if (typed.empty()) {
        if (array)
            term::write_at(row, 1, std::string(static_cast<size_t>(std::max(0, term::max_col() - 1)), '\xCD'));
        else
            term::write_at(row, 1, std::string(std::min(width, static_cast<size_t>(std::max(0, term::max_col() - 1))), '\xC4'));
        return;
    }
    std::string t = shown_prefix + typed;
    // For tables the prefix and the typed text are put through the search column's picture, then
    // padded to at least the column's width and cut to the window width.
    if (sc && !array) t = text::transform(Value(fitted(t, std::max(width, t.size()))), sc->d.picture);
    t = fitted(t, std::max(width, typed.size()));
    term::write_at(row, 1, t.substr(0, static_cast<size_t>(std::max(1, term::max_col() - 1))), var_attr("C_I", "N/W"));
}

bool begins(const std::string& text, const std::string& prefix) {
    // An empty prefix matches any text.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The table search: stays when the current record's key begins with the text, else looks over the rows
// above and below, then seeks. False when not found (the position is kept).
bool look_for(Grid& g, TableSource& src, const std::string& wanted) {
    if (!begins(wanted, src.scope)) return true;
    const Column* sc = g.search_column();
    // Without a search column or a current position nothing can be searched.
    if (!sc || !g.current()) return false;
    src.load(g.current());
    if (begins(src.search_text(*sc), wanted)) return true;
    const auto& shown = g.shown();
    // Pass 0 walks from the current screen row up to row 0, pass 1 from it down to the last row;
    // for example at row 3, pass 0 tries rows 3, 2, 1, 0, then pass 1 tries 3, 4 and on, skipping
    // blank rows.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < shown.size(); ++i) {
            const size_t k = pass == 0 ? static_cast<size_t>(g.row()) - std::min(i, static_cast<size_t>(g.row()))
                                       : static_cast<size_t>(g.row()) + i;
            if ((pass == 0 && i >= static_cast<size_t>(g.row())) || k >= shown.size() || !shown[k]) continue;
            src.load(shown[k]);
            if (begins(src.search_text(*sc), wanted)) {
                // A match among the shown rows moves only the cursor and its screen row, so the
                // view does not jump.
                g.go(shown[k]);
                g.set_row(static_cast<int>(k));
                return true;
            }
        }
    }
    const uint32_t before = g.current();
    // A seek succeeds only if the found record lies in the scope and meets the condition;
    // otherwise the search reports failure.
    if (dbf::order() > 0 && dbf::seek(Value(wanted))) {
        const uint32_t at = dbf::recno();
        if ((src.scope.empty() || src.in_scope()) && (!src.condition || src.condition())) {
            g.go(at);
            return true;
        }
    } else if (dbf::order() == 0) {
        // With no active order the rows of the source are scanned from the first, comparing the
        // search column's text.
        for (uint32_t p = src.first(); p; p = src.step(p, 1)) {
            if (begins(src.search_text(*sc), wanted)) {
                g.go(p);
                return true;
            }
        }
    }
    // Seek and scan moved the table, so the position before the search is restored and loaded
    // again.
    g.go(before);
    src.load(before);
    return false;
}

// The array search: the current row, the rows below, then the first row from the top.
uint32_t array_look_for(ArraySource& src, const Column& sc, uint32_t current, const std::string& wanted) {
    const uint32_t n = src.count();
    for (uint32_t k = 0; k < n; ++k) {
        // Tries every row once, starting at current and wrapping; for example with 5 rows and
        // current 4 it tries 4, 5, 1, 2, 3. The source is left on the last row tried.
        const uint32_t p = (current - 1 + k) % n + 1;
        src.load(p);
        if (begins(src.search_text(sc), wanted)) return p;
    }
    return 0;
}

// A mouse press on the grid: the scroll marks move one row, a row and column move there; true for a double
// click inside the grid.
bool mouse_on_grid(Grid& g, int code) {
    // Mouse coordinates are screen based, so they are made relative to the window before being
    // compared with grid rows.
    const int r = term::mouse_row() - term::window_top();
    const int c = term::mouse_col() - term::window_left();
    const int first = g.first_grid_row();
    if (c == term::max_col() && r == first && g.more_above()) {
        g.move(-1);
        return false;
    }
    if (c == term::max_col() && r == first + g.rows() - 1 && g.more_below()) {
        g.move(1);
        return false;
    }
    if (r < first || r >= first + g.rows()) return false;
    // Moves by the distance between the clicked row and the current screen row; for example
    // current row 2 and a click on grid row 5 moves three rows down.
    g.move(r - first - g.row());
    const int col = g.column_at(c);
    if (col >= 0) {
        while (g.column() < col) g.right();
        while (g.column() > col) g.left();
    }
    return code == term::key::LeftDouble;
}

// Keys every browse moves with; true when the key was one of them.
bool navigate(Grid& g, int k) {
    using namespace term::key;
    switch (k) {
        // The wheel moves like the arrows; Home and End choose the first and last column, and the
        // Ctrl arrows pan without leaving frozen columns.
        case Down: case WheelBack: g.move(1); return true;
        case Up: case WheelForward: g.move(-1); return true;
        case PgDn: g.page(1); return true;
        case PgUp: g.page(-1); return true;
        case CtrlPgUp: g.top(); return true;
        case CtrlPgDn: g.bottom(); return true;
        case Right: g.right(); return true;
        case Left: g.left(); return true;
        case Home: g.first_column(); return true;
        case End: g.last_column(); return true;
        case CtrlLeft: g.pan(-1); return true;
        case CtrlRight: g.pan(1); return true;
        case CtrlHome: g.pan_to(false); return true;
        case CtrlEnd: g.pan_to(true); return true;
        default: return false;
    }
}

int read_key() {
    // Only the event code is kept; the mouse position is read afterwards through term::mouse_row
    // and mouse_col.
    const term::Event ev = term::next_event();
    return ev.code;
}

std::string scope_of(const Value& seek) {
    // The scope is slot 4 of the seek array (slots are numbered from 1); a block there is called
    // once, when the browse starts.
    if (!seek.is_array() || seek.size() < 4) return {};
    const Value& s = seek.at(4);
    if (s.is_block()) return expr::eval_block(s, {}).text_or();
    return s.text_or();
}

// The nth slot, counted from 1, or nil when seek is not an array or is too short.
Value seek_slot(const Value& seek, size_t n) { return seek.is_array() && seek.size() >= n ? seek.at(n) : Value(); }

// The table browse and the chooser share their loop; marks is null for the browse.
struct TableRun {
    int top, left, bottom, right;
    // seek is either the start value itself or an array: slot 1 a prefix shown before the typed
    // text, slot 2 the start (a key text to seek, or true for the last row), slot 3 the 1-based
    // search column, slot 4 the scope.
    Value columns, seek, texts;
    int align = 0;
    Value condition;
    std::vector<uint32_t>* marks = nullptr;
    // For the chooser only: the first typed key ends the browse without a search.
    bool single_pass = false;
};

// Filled by SETCHECK and moved out by MYLISTCHOOSE; the table browse refers to it only because
// marks needs some vector, and it never changes it.
std::vector<uint32_t>& preset_marks() {
    static std::vector<uint32_t> marks;
    return marks;
}

uint32_t run_table(const TableRun& run) {
    // The whole screen is saved so that every exit, early or not, can put it back.
    const term::Region saved = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    const bool chooser = run.marks != nullptr;
    const Kind kind = chooser ? kChooserKind : kTableKind;
    TableSource src;
    src.scope = scope_of(run.seek);
    if (run.condition.is_block())
        src.condition = [c = run.condition] { return expr::eval_block(c, {}).logical_or(false); };
    std::string prefix = seek_slot(run.seek, 1).text_or();
    // A scope replaces the caller's prefix, so typed text is always searched with the scope in
    // front.
    if (!src.scope.empty()) prefix = src.scope;
    const Value start = run.seek.is_array() ? seek_slot(run.seek, 2) : run.seek;
    int search_column = static_cast<int>(seek_slot(run.seek, 3).num_or(chooser ? 2 : 1));

    uint32_t start_at = 0;
    // A logical true start opens on the last row; a key text is sought under the active order and
    // accepted only inside the scope and meeting the condition, otherwise the browse opens on the
    // first row.
    if (start.is_logical() && start.logical()) {
        start_at = src.last();
    } else {
        if (start.is_text() && !start.text().empty() && dbf::order() > 0 && dbf::seek(start) &&
            (src.scope.empty() || src.in_scope()) && (!src.condition || src.condition()))
            start_at = dbf::recno();
        if (!start_at) start_at = src.first();
    }
    // Only a scoped browse refuses to open when empty; without a scope an empty table still gets a
    // window.
    if (!src.scope.empty() && !start_at) {
        alert(kNoRecords);
        term::restore_region(saved);
        return 0;
    }
    // Rows needed: the records reachable, up to a screen of them.
    int needed = 0;
    // Counts reachable rows only up to kScreenHeight, which is enough for open_frame to size the
    // window.
    for (uint32_t p = src.first(); p && needed < kScreenHeight; p = src.step(p, 1)) ++needed;

    Value texts = run.texts;
    if (chooser) {
        // A non-array text becomes the title, with an empty second text and the footer third.
        if (!texts.is_array()) texts = Value::make_array({Value(run.texts.text_or()), Value(""), Value(kChooserFooter)});
        while (texts.size() < 3) texts.push(Value(""));
        if (texts.at(3).text_or().empty()) texts.at(3) = Value(kChooserFooter);
    }
    Value columns = run.columns;
    if (chooser) {
        // The chooser puts a one-character column ahead of the caller's columns; grid.mark draws
        // it as > for marked records and a space otherwise, which is why its default search column
        // is 2.
        columns = Value::make_array({Value::make_array({Value(" "), Value("\" \""), Value("!"), Value(true), Value(false), Value(1)})});
        if (run.columns.is_array())
            for (const Value& c : *run.columns.array()) columns.push(c);
    }
    if (start_at) src.load(start_at);
    // The previous colour is restored after the frame is closed.
    const std::string old_color = term::set_color(color_var("C_K", "W+/N"));
    Frame frame = open_frame(run.top, run.left, run.bottom, run.right, columns, texts, needed, run.align, 0);
    // Columns are sized from the start row's record.
    std::vector<Column> cols = prepare(columns, src, start_at);
    Grid grid(src, std::move(cols), frame, search_column);
    grid.set_search(search_column - 1);
    grid.go(start_at);
    std::vector<uint32_t>& marks = chooser ? *run.marks : preset_marks();
    if (chooser)
        grid.mark = [&marks](uint32_t pos) {
            // Looks the position up in marks, so drawing costs grow with the number of marks.
            return std::find(marks.begin(), marks.end(), pos) != marks.end() ? std::string(">") : std::string(" ");
        };
    std::string& typed = typed_text(kind);
    // When the search column's picture contains !, typed letters are made upper case so they can
    // match upper-case keys.
    const bool upper = grid.search_column() && grid.search_column()->d.picture.find('!') != std::string::npos;
    uint32_t result = 0;
    bool done = false;
    while (!done) {
        grid.stabilise();
        draw_search(grid, prefix, typed, false);
        draw_grid_marks(grid, chooser ? "\x18" : "«", chooser ? "\x19" : "»");
        const int k = read_key();
        // In the chooser, space, + and - are commands and never become search text.
        const bool character = is_search_char(k, 228) && !(chooser && (k == ' ' || k == '+' || k == '-'));
        // Any key other than a search character or Backspace clears the typed text, so a search
        // restarts after moving.
        if (!character && k != term::key::Backspace) typed.clear();
        if (k == term::key::Esc) {
            // Esc in the chooser discards every mark, so the caller gets an empty list.
            if (chooser) marks.clear();
            done = true;
        } else if (k == term::key::Enter) {
            result = grid.current();
            done = true;
        } else if (!chooser && (k == term::key::LeftDown || k == term::key::LeftDouble)) {
            // A double click on a row stuffs Enter, so the next pass of the loop chooses that row;
            // the chooser has no mouse handling.
            if (mouse_on_grid(grid, k)) term::stuff_key(term::key::Enter);
        } else if (navigate(grid, k)) {
        } else if (chooser && k == ' ') {
            // Space toggles the current record's mark; a new mark is refused once kMaxMarks
            // records are marked.
            if (const uint32_t p = grid.current()) {
                auto at = std::find(marks.begin(), marks.end(), p);
                if (at != marks.end())
                    marks.erase(at);
                else if (marks.size() >= kMaxMarks)
                    alert(kTooManyMarks);
                else
                    marks.push_back(p);
            }
        } else if (chooser && k == '+') {
            // Marks every record in the scope that meets the condition, in the order walked,
            // stopping with an alert at the limit.
            for (uint32_t p = src.first(); p; p = src.step(p, 1)) {
                if (std::find(marks.begin(), marks.end(), p) != marks.end()) continue;
                if (marks.size() >= kMaxMarks) {
                    alert(kTooManyMarks);
                    break;
                }
                marks.push_back(p);
            }
            // The walk moved the table, so the current record is loaded again.
            if (grid.current()) src.load(grid.current());
        } else if (chooser && k == '-') {
            marks.clear();
        } else if (k == term::key::Backspace || character) {
            if (k == term::key::Backspace) {
                if (!typed.empty()) typed.pop_back();
            } else {
                typed.push_back(upper ? static_cast<char>(text::upper(static_cast<uint8_t>(k))) : static_cast<char>(k));
            }
            // With single_pass, a typed key or Backspace ends the chooser at once without
            // searching.
            if (chooser && run.single_pass) {
                done = true;
            } else if (!typed.empty() && !look_for(grid, src, prefix + typed)) {
                alert(kNoValue);
            }
        }
    }
    close_frame(frame);
    term::set_color(old_color);
    term::restore_region(saved);
    // The table is left on the chosen record after the screen has been restored.
    if (result) dbf::go_to(result);
    return result;
}

}  // namespace

// ---- Public

uint32_t KORABROWSE(int top, int left, int bottom, int right, const Value& columns, const Value& seek,
                    const Value& texts, int align, const Value& skip_condition) {
    // Returns the chosen record number, or 0 on Esc or when a scoped table has no rows.
    return run_table({top, left, bottom, right, columns, seek, texts, align, skip_condition, nullptr, false});
}

// Returns the chosen 1-based row, 0 on Esc, -1 on Ctrl+Enter, or the result left by a user key's
// block. seek may be a start row number or an array: slot 2 a start text, slot 3 the 1-based
// search column (0 disables search), slot 4 the start row, slot 5 the screen row to open on.
int KORAABROWSE(int top, int left, int bottom, int right, const Value& columns, const Value& seek,
                const Value& texts, const Value& rows, int align, const Value& user_keys) {
    const term::Region saved = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    ArraySource src(rows);
    const int search_column = static_cast<int>(seek_slot(seek, 3).num_or(0));
    uint32_t start = static_cast<uint32_t>(std::max(1.0, (seek.is_number() ? seek : seek_slot(seek, 4)).num_or(1)));
    // A start past the last row falls back to the first row, which is 0 for an empty array.
    if (start > src.count()) start = src.first();
    Value columns_value = columns;
    int extra = 0;
    // Without columns each row is drawn whole: the single column's source 0 makes
    // ArraySource::cell give the row itself.
    if (!columns.is_array() || columns.size() == 0) {
        // Rows shown whole: one column over the row itself.
        columns_value = Value::make_array({Value::make_array({Value(""), Value(0)})});
        size_t widest_row = 0;
        for (uint32_t i = 1; i <= src.count(); ++i) {
            src.load(i);
            widest_row = std::max(widest_row, formatted_cell(rows.at(i), "").size());
        }
        // The widest formatted row, capped at kScreenWidth - 6, widens the frame and becomes the
        // minimum width of that single column.
        extra = static_cast<int>(std::min<size_t>(widest_row, kScreenWidth - 6));
    }
    std::vector<Column> probe = prepare(columns_value, src, src.count() ? 1 : 0);
    const Value start_text = seek_slot(seek, 2);
    // A start text, when searchable, overrides the start row with the first row from the top whose
    // search column begins with it.
    if (start_text.is_text() && !start_text.text().empty() && search_column > 0 &&
        static_cast<size_t>(search_column) <= probe.size())
        if (const uint32_t p = array_look_for(src, probe[static_cast<size_t>(search_column) - 1], 1, start_text.text()))
            start = p;
    if (src.count()) src.load(start ? start : 1);
    const std::string old_color = term::set_color(color_var("C_K", "W+/N"));
    Frame frame = open_frame(top, left, bottom, right, columns_value, texts, static_cast<int>(src.count()), align, extra);
    if (extra && probe.size() == 1) probe[0].width = std::max(probe[0].width, extra);
    Grid grid(src, std::move(probe), frame, std::max(1, search_column));
    grid.set_search(std::max(0, search_column - 1));
    grid.go(src.count() ? start : 0);
    // Slot 5 gives back the screen row of an earlier call; set_row clamps it to the grid.
    if (seek.is_array() && seek.size() >= 5) grid.set_row(static_cast<int>(seek.at(5).num_or(1)) - 1);
    std::string& typed = typed_text(kArrayKind);
    int result = 0;
    bool done = false;
    while (!done) {
        grid.stabilise();
        draw_search(grid, "", typed, true);
        draw_grid_marks(grid, "«", "»");
        const int k = read_key();
        const bool character = is_search_char(k, 228);
        if (!character && k != term::key::Backspace) typed.clear();
        if (k == term::key::Esc) {
            done = true;
        } else if (k == term::key::Enter) {
            result = static_cast<int>(grid.current());
            done = true;
        } else if (k == term::key::CtrlEnter) {
            result = -1;
            done = true;
        } else if (Value entry; user_keys.is_array() && [&] {
                       for (const Value& u : *user_keys.array())
                           if (u.is_array() && u.size() >= 2 && static_cast<int>(u.at(1).num_or(0)) == k) {
                               entry = u.at(2);
                               return true;
                           }
                       return false;
                   }()) {
            // The block gets the current row, false and true; when it leaves its second argument
            // true the browse ends, returning its first argument.
            std::vector<Value> a{Value(static_cast<int>(grid.current())), Value(false), Value(true)};
            expr::eval_block(entry, Args(a));
            if (a[1].logical_or(false)) {
                result = static_cast<int>(a[0].num_or(grid.current()));
                done = true;
            }
        } else if (k == term::key::LeftDown || k == term::key::LeftDouble) {
            if (mouse_on_grid(grid, k)) term::stuff_key(term::key::Enter);
        } else if (navigate(grid, k)) {
        } else if ((character || k == term::key::Backspace) && search_column > 0 && grid.search_column()) {
            if (k == term::key::Backspace) {
                if (!typed.empty()) typed.pop_back();
            } else {
                typed.push_back(static_cast<char>(k));
            }
            if (!typed.empty()) {
                // Searches from the current row downward, wrapping to the top.
                if (const uint32_t p = array_look_for(src, *grid.search_column(), grid.current(), typed))
                    grid.go(p);
                else
                    alert(kNoArrayValue);
            }
        }
    }
    // The final 1-based screen row is written to slot 5, padding the array, so a later call with
    // the same array opens at the same screen row.
    if (seek.is_array()) {
        while (seek.size() < 5) seek.push(Value());
        seek.at(5) = Value(grid.row() + 1);
    }
    close_frame(frame);
    term::set_color(old_color);
    term::restore_region(saved);
    return result;
}

std::vector<uint32_t> MYLISTCHOOSE(int top, int left, int bottom, int right, const Value& columns,
                                   const Value& seek, const Value& texts, int align, bool single_pass) {
    // Preset marks are taken and cleared, so a SETCHECK applies to one chooser only.
    std::vector<uint32_t> marks = std::move(preset_marks());
    preset_marks().clear();
    // The seek array is copied deeply, so shifting its slots leaves the caller's array unchanged.
    Value seek_args = seek.is_array() ? seek.deep_copy() : Value::make_array({Value(""), Value(""), Value(2)});
    while (seek_args.size() < 3) seek_args.push(Value());
    // The caller's search column counts only the caller's columns, so it is moved one right past
    // the mark column; the default is 2.
    if (!seek_args.at(3).is_number()) seek_args.at(3) = Value(2);
    else seek_args.at(3) = Value(seek_args.at(3).num() + 1);
    Value scope = seek_args.size() >= 5 ? seek_args.at(5) : Value();
    const int old_order = dbf::order();
    // A numeric slot 4 sets the order for this chooser only; the old order is restored afterwards.
    const bool ordered = seek_args.size() >= 4 && seek_args.at(4).is_number();
    if (ordered) dbf::set_order(static_cast<int>(seek_args.at(4).num()));
    while (seek_args.size() < 4) seek_args.push(Value());
    // The scope moves from slot 5 to slot 4, where run_table reads it; for example {"", "", 1, 2,
    // "AB"} becomes search column 2, order 2 and scope AB.
    seek_args.at(4) = scope;
    run_table({top, left, bottom, right, columns, seek_args, texts, align, {}, &marks, single_pass});
    if (ordered) dbf::set_order(old_order);
    // Marks come back in the order they were made.
    return marks;
}

void SETCHECK(const std::vector<uint32_t>& marks) { preset_marks() = marks; }

long CONDSKIP(long n, const Value& condition) {
    // Moves n matching records one at a time, each step skipping forward or back until the
    // condition holds; n of 0 returns 0 at once.
    long moved = 0;
    const long dir = n < 0 ? -1 : 1;
    while (moved != n) {
        const uint32_t from = dbf::recno();
        uint32_t found = 0;
        for (;;) {
            dbf::skip(dir);
            if ((dir < 0 && dbf::bof()) || dbf::eof()) break;
            if (expr::eval_block(condition, {}).logical_or(false)) {
                found = dbf::recno();
                break;
            }
        }
        // A step that reaches either end of the table returns to the record where that step began
        // and ends the walk; for example n 3 with two matching records ahead ends on the second
        // and returns 2.
        if (!found) {
            dbf::go_to(from);
            break;
        }
        moved += dir;
    }
    return moved;
}

// True only when the seek succeeds and the found key really begins with the prefix.
bool MYBLOCKTOP(const std::string& prefix) { return dbf::seek(Value(prefix), true) && begins(dbf::key_value(), prefix); }

bool MYBLOCKBOTTOM(const std::string& prefix) { return dbf::seek(Value(prefix), false, true); }

// ---- By name

namespace {

Value browse_window_value(const BrowseWindow& b) {
    // In the order top, left, bottom, right.
    return Value::make_array({Value(b.top), Value(b.left), Value(b.bottom), Value(b.right)});
}

Value MYLISTBOX_by_name(Args a) {
    // MYLISTBOX(field, top, left, bottom, right, columns, seek_args, rows)
    const GetRef field = get_of(arg(a, 0));
    // seek_args slots: 1 prefix, 3 search column (default 1), 5 an order number or value block, 6
    // the value block, 7 the scope.
    const Value seek_args = arg(a, 6);
    auto slot = [&seek_args](size_t n) { return seek_args.is_array() && seek_args.size() >= n ? seek_args.at(n) : Value(); };
    const int old_order = dbf::order();
    Value value_block = slot(6);
    if (slot(5).is_number()) dbf::set_order(static_cast<int>(slot(5).num()));
    else if (slot(5).is_block() && !value_block.is_block()) value_block = slot(5);
    // The field's trimmed contents become the start text, so the browse opens on the field's
    // current value.
    Value seek = Value::make_array({slot(1).is_nil() ? Value("") : slot(1),
                                    Value(field ? std::string(text::alltrim(field->buffer)) : std::string()),
                                    slot(3).is_nil() ? Value(1) : slot(3), slot(7)});
    const uint32_t chosen = KORABROWSE(coord(arg(a, 1)), coord(arg(a, 2)), coord(arg(a, 3)), coord(arg(a, 4)),
                                       arg(a, 5), seek, Value(""), 0, {});
    // The value block runs on the chosen record and its result goes into the field, which is then
    // reset and redrawn.
    if (chosen && field) {
        dbf::go_to(chosen);
        const Value v = value_block.is_block() ? expr::eval_block(value_block, {}) : Value();
        field->var_put(v);
        field->reset();
        field->display();
    }
    // The order is always put back; the chosen record is then gone to again so the table stands on
    // it under the old order.
    dbf::set_order(old_order);
    if (chosen) dbf::go_to(chosen);
    return Value(chosen > 0);
}

}  // namespace

void register_browse_functions() {
    registry().add("KORABROWSE", [](Args a) {
        // Argument 8 is not used; argument 9 is the skip condition.
        return Value(KORABROWSE(coord(arg(a, 0)), coord(arg(a, 1)), coord(arg(a, 2)), coord(arg(a, 3)), arg(a, 4),
                                arg(a, 5), arg(a, 6), static_cast<int>(arg(a, 7).num_or(0)), arg(a, 9)));
    });
    registry().add("KORAABROWSE", [](Args a) {
        // Argument 9 is not used; argument 10 holds the user keys.
        const int r = KORAABROWSE(coord(arg(a, 0)), coord(arg(a, 1)), coord(arg(a, 2)), coord(arg(a, 3)),
                                  arg(a, 4), arg(a, 5), arg(a, 6), arg(a, 7), static_cast<int>(arg(a, 8).num_or(0)),
                                  arg(a, 10));
        return Value(r);
    });
    registry().add("UST_WSP", [](Args a) {
        const BrowseWindow b = UST_WSP(arg(a, 0), static_cast<int>(arg(a, 1).num_or(0)),
                                       static_cast<int>(arg(a, 2).num_or(0)), static_cast<int>(arg(a, 4).num_or(0)));
        // The too-wide flag goes back through argument 3 when the caller passed one.
        if (a.size() > 3) a[3] = Value(b.too_wide);
        return browse_window_value(b);
    });
    registry().add("FRMHEAD", [](Args a) {
        const auto lines = FRMHEAD(arg(a, 0).text_or(), static_cast<int>(arg(a, 2).num_or(kScreenWidth)));
        Value out = Value::make_array();
        for (const std::string& l : lines)
            out.push(Value::make_array({Value(static_cast<int>(l.size())), Value(l)}));
        if (a.size() > 1) a[1] = Value(static_cast<int>(lines.size()));
        return out;
    });
    // PREPRED(columns, texts, @title, @header, @footer, @top, @bottom, @left, @right, rows, @searchRow, align,
    // , extraWidth, keepFont): opens the window and gives its coordinates.
    registry().add("PREPRED", [](Args a) {
        // Arguments 5 to 8 are top, bottom, left and right, so they are reordered for open_frame,
        // and the resulting window corners are written back in the same slots.
        Frame f = open_frame(coord(arg(a, 5)), coord(arg(a, 7)), coord(arg(a, 6)), coord(arg(a, 8)), arg(a, 0),
                             arg(a, 1), static_cast<int>(arg(a, 9).num_or(0)), static_cast<int>(arg(a, 11).num_or(0)),
                             static_cast<int>(arg(a, 13).num_or(0)));
        const int out[] = {f.window.top, f.window.bottom, f.window.left, f.window.right};
        for (size_t i = 0; i < 4; ++i)
            if (a.size() > 5 + i) a[5 + i] = Value(out[i]);
        if (a.size() > 10) a[10] = Value(term::max_row());
        if (a.size() > 2) a[2] = Value(f.texts.title);
        return Value();
    });
    registry().add("BROWSEPROLOG", [](Args a) {
        // Pushes a window that BROWSEEPILOG pops, so the two calls must come in pairs.
        term::push_window(coord(arg(a, 0)), coord(arg(a, 1)), coord(arg(a, 2)), coord(arg(a, 3)), {true, "ID_W_BROWSE"});
        term::set_color(color_var("C_K", "W+/N"));
        term::clear();
        return Value();
    });
    registry().add("BROWSEEPILOG", [](Args) {
        term::pop_window();
        return Value();
    });
    registry().add("CONDSKIP", [](Args a) { return Value(CONDSKIP(static_cast<long>(arg(a, 0).num_or(1)), arg(a, 1))); });
    // Registered with the same behaviour as CONDSKIP.
    registry().add("INTREPEAT", [](Args a) { return Value(CONDSKIP(static_cast<long>(arg(a, 0).num_or(1)), arg(a, 1))); });
    registry().add("ARRAYSKIPPER", [](Args a) {
        const long n = static_cast<long>(arg(a, 0).num_or(0));
        const long at = static_cast<long>(arg(a, 1).num_or(1)), count = static_cast<long>(arg(a, 2).num_or(0));
        // Gives how far a move of n can really go within rows 1 to count; for example at 3, n 10
        // and count 5 gives 2.
        const long to = std::clamp(at + n, count ? 1L : 0L, count);
        return Value(to - at);
    });
    registry().add("MYBLOCKTOP", [](Args a) { return Value(MYBLOCKTOP(arg(a, 0).text_or())); });
    registry().add("MYBLOCKBOTTOM", [](Args a) { return Value(MYBLOCKBOTTOM(arg(a, 0).text_or())); });
    // These calls return fixed values.
    registry().add("BROWSESTAB", [](Args) { return Value(true); });
    registry().add("STARTLOG", [](Args) { return Value(true); });
    registry().add("WRITELOG", [](Args) { return Value(); });
    registry().add("ENDLOG", [](Args) { return Value(); });
    registry().add("LOOKUPDOWN", [](Args) { return Value(false); });
    registry().add("ALOOKUPDOWN", [](Args) { return Value(false); });
    registry().add("ASEEK", [](Args a) {
        // ASEEK(rows, text, column): the first row whose column begins with the text, 0 when none.
        ArraySource src(arg(a, 0));
        // A column whose source is the given column number; 0 compares the whole row.
        Column c{{"", Value(static_cast<int>(arg(a, 2).num_or(0))), "", false, false, 0}, nullptr, 0};
        // Starting at row 1 covers every row once, so the first match from the top is returned.
        return Value(src.count() ? array_look_for(src, c, 1, arg(a, 1).text_or()) : 0u);
    });
    auto chooser = [](Args a) {
        // Argument 8 is not used; argument 9 sets single_pass.
        const auto marks = MYLISTCHOOSE(coord(arg(a, 0)), coord(arg(a, 1)), coord(arg(a, 2)), coord(arg(a, 3)),
                                        arg(a, 4), arg(a, 5), arg(a, 6), static_cast<int>(arg(a, 7).num_or(0)),
                                        arg(a, 9).logical_or(false));
        Value out = Value::make_array();
        for (uint32_t m : marks) out.push(Value(m));
        return out;
    };
    registry().add("MYLISTCHOOSE", chooser);
    registry().add("CHOSEBROWSE", chooser);
    registry().add("SETCHECK", [](Args a) {
        std::vector<uint32_t> marks;
        if (arg(a, 0).is_array())
            for (const Value& v : *arg(a, 0).array())
                if (v.is_number()) marks.push_back(static_cast<uint32_t>(v.num()));
        SETCHECK(marks);
        return Value();
    });
    registry().add("MYLISTBOX", MYLISTBOX_by_name);
    // These calls always return false.
    registry().add("LOOKFOR", [](Args) { return Value(false); });
    registry().add("ALOOKFOR", [](Args) { return Value(false); });
}

}  // namespace vk::screen
