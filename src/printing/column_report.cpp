/*
 * Runs a column report and lays values out in columns. Run::execute pulls records through the skip
 * callback, which refills the ten report values. For each record it prints the group headers that
 * are due, feeds the running total and the group sums, prints the record's lines and then the
 * footers of the groups whose key changed. Lines pass through output and block, which handle page
 * breaks, page headings, the paper prompt and the Esc check, and then write, which sends them to
 * the printer device. OUTLINE stores a column layout in a static that later OUTLINE and YOUTLINE
 * calls format against. While an export is active (ISEXCEL), lines become rows of cells through
 * text_row and export_field.
 */
#include "printing/column_report.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/term/keys.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/exports.h"
#include "printing/line_report.h"
#include "printing/printer_object.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"

namespace vk::printing {
namespace {

// A callback that is not a block stands for its own result, so a report can give fixed lines in
// place of a callback.
Value call_block(const Value& fn, std::vector<Value>& args) {
    if (!fn.is_block()) return fn;
    return fn.block()->call(Args(args));
}

// A callback's result (or the value itself) as lines: texts; with an export writer rows of cells.
std::vector<Value> lines_of(const Value& result) {
    // A result that is neither text nor an array, such as nil, gives no lines, and so nothing is
    // printed.
    std::vector<Value> out;
    const bool exporting = ISEXCEL();
    if (result.is_text()) {
        out.push_back(exporting ? text_row(result.text()) : result);
    } else if (result.is_array()) {
        if (exporting) {
            // When exporting, an array with no nested arrays is one row of cells. Otherwise each
            // element is a row, and any text element is split by text_row.
            const bool nested = std::any_of(result.array()->begin(), result.array()->end(),
                                            [](const Value& v) { return v.is_array(); });
            if (!nested) {
                out.push_back(result);
                return out;
            }
            for (const Value& v : *result.array()) out.push_back(v.is_array() ? v : text_row(v.text_or()));
            return out;
        }
        // For text output, elements that are not text become empty lines, so the number of lines
        // is kept.
        for (const Value& v : *result.array()) out.push_back(v.is_text() ? v : Value(""));
    }
    return out;
}

// key is evaluated per record and a change of it breaks the group. acc is the group's sum. current
// is the key of the group being printed, and pending is the key of a group whose header is still
// due, while has_pending is set.
struct Group {
    Value key, header, footer, sum, brk;
    Value acc, current, pending;
    bool has_pending = false;
};

class Run {
  public:
    explicit Run(const ColumnReport& r) : r_(r) {}

    int execute();

  private:
    // The callback's own first arguments come first, then the ten report values, matching the
    // argument order every callback uses.
    std::vector<Value> with_values(std::vector<Value> first, const ReportValues& v) const {
        first.insert(first.end(), v.begin(), v.end());
        return first;
    }
    Value eval(const Value& fn, std::vector<Value> first, const ReportValues& v) {
        std::vector<Value> args = with_values(std::move(first), v);
        return call_block(fn, args);
    }
    // The callback may overwrite the arguments after the first one, and those are copied back into
    // values_. A result that is not logical counts as no further record.
    bool skip(bool first) {
        std::vector<Value> args = with_values({Value(first)}, values_);
        const Value more = call_block(r_.skip, args);
        for (int i = 0; i < kReportValues; ++i) values_[static_cast<size_t>(i)] = args[static_cast<size_t>(i) + 1];
        return more.logical_or(false);
    }
    // No page heading goes into an export (a workbook's writer included, which takes the output only while
    // the device is the printer) unless the report asks for its headings there.
    bool exporting_without_headings() const { return ISEXCEL() && !r_.headings_in_exports; }
    std::string first_title() const {
        if (r_.titles.is_array() && r_.titles.size() > 0) return r_.titles.at(1).text_or();
        return "";
    }
    // The message line: the page and the rows done (of the rows, when the report tells them).
    void show_progress() {
        // By default the count of records printed is shown. A progress callback that returns two
        // numbers replaces it with "done z total".
        std::string rows = std::to_string(count_);
        const Value done = r_.progress.is_block() ? r_.progress.block()->call({}) : Value();
        if (done.is_array() && done.size() == 2)
            rows = std::to_string(static_cast<long>(done.at(1).num_or(0))) + " z " +
                   std::to_string(static_cast<long>(done.at(2).num_or(0)));
        screen::koment("Trwa wydruk - klawisz 'Esc' przerywa drukowanie  Str. " + std::to_string(page_) +
                       "  Wiersz " + rows);
    }
    void new_page() {
        // A row_ of 1 tells block that the next block opens a page and needs headings.
        row_ = 1;
        ++page_;
        line_on_page_ = false;
    }
    std::vector<Value> heading_lines();
    // Outputs one block; false when the run was interrupted.
    bool block(const std::vector<Value>& lines, int keep, bool page_request);
    bool output(const std::vector<Value>& lines, int keep, bool page_request, bool closing);
    void write(const std::vector<Value>& lines);

    const ColumnReport& r_;
    ReportValues values_{};
    // The default until execute reads config slot 3.
    int page_length_ = 66;
    // When false, block asks for paper to be inserted before each page.
    bool feed_ = true;
    int width_ = 80;
    // The 1-based row the next line will take on the current page.
    int row_ = 1;
    int page_ = 1;
    int count_ = 0;  // records printed
    // Set once a record line is printed since the last page break. A group's page-break request
    // only takes effect while it is set.
    bool line_on_page_ = false;
    std::string new_page_code_, new_line_code_, pitch_code_, start_code_;
};

std::vector<Value> Run::heading_lines() {
    std::vector<Value> h;
    if (exporting_without_headings()) return h;
    // The printer's initialisation code goes only before the first page.
    if (page_ == 1) h.emplace_back(start_code_);
    // The new-page code goes before the heading's empty line, so that line is on its own page's sheet.
    h.emplace_back(page_ > 1 ? new_page_code_ : "");
    if (r_.page_heading) {
        h.emplace_back(pitch_code_ + dated_heading(width_, page_));
    } else {
        h.emplace_back(pitch_code_);
    }
    if (page_ == 1 && r_.titles.is_array() && r_.titles.size() > 0) {
        std::vector<std::string> titles;
        for (const Value& t : *r_.titles.array()) titles.push_back(std::string(text::alltrim(t.text_or())));
        while (titles.size() < 3) titles.emplace_back();
        h.emplace_back(std::string(static_cast<size_t>(std::max(width_, 0)), '='));
        for (size_t i = 0; i < titles.size(); ++i)
            h.emplace_back(boxed_title(titles[i], i < 3 ? company_line(static_cast<int>(i) + 1) : "", width_));
    }
    h.emplace_back(std::string(static_cast<size_t>(std::max(width_, 0)), '-'));
    // A numeric heading only gives the width, so it adds no heading lines.
    const Value heading = r_.heading.is_number() ? Value() : eval(r_.heading, {Value(page_)}, values_);
    for (const Value& l : lines_of(heading)) h.push_back(l);
    return h;
}

void Run::write(const std::vector<Value>& lines) {
    // The previous device is restored on both return paths.
    const term::Device device = term::set_device(term::Device::Printer);
    // Only when the output is not going to an export, a local printer or the PDF writer.
    if (!ISPRNEXCEL() && !local_printer() && !pdf_writer()) {
        // Plain text to the print stream: the block's lines in one write.
        std::string text;
        for (const Value& l : lines) {
            if (l.is_text()) text += l.text();
            // A line that is not text still ends with a new-line code, so the line count is kept.
            text += new_line_code_;
        }
        WINDEVOUT(Value(std::move(text)));
        term::set_device(device);
        return;
    }
    for (const Value& l : lines) {
        if (ISPRNEXCEL()) {
            // Lines go to an export as they are, so rows of cells reach the writer unchanged.
            WINDEVOUT(l);
        } else {
            WINDEVOUT(Value(l.text_or() + new_line_code_));
        }
    }
    term::set_device(device);
}

bool Run::block(const std::vector<Value>& lines, int keep, bool page_request) {
    const int n = static_cast<int>(lines.size());
    // Breaks the page when the lines plus the keep rows would pass the page length, or when a
    // break is requested, except at the very top of the first page. With a page length of 66, row
    // 60, 5 lines and keep 2, the sum 60+4+2 = 66 fits, while keep 3 gives 67 and breaks.
    if ((page_ > 1 || row_ > 1) && (row_ + n - 1 + keep > page_length_ || page_request)) new_page();
    std::vector<Value> out;
    if (row_ == 1) {
        if (!feed_) {
            screen::koment("");
            const std::string ask = std::string(text::alltrim(first_title())) + ";" + " Str. " +
                                    std::to_string(page_) + ";Proszę załozyć papier na drukarkę";
            // Any answer but the first stops the run before anything of this page is written.
            if (startup::alert(ask, {"Kontynuować", "Przerwać"}) != 1) return false;
        }
        show_progress();
        out = heading_lines();
    }
    out.insert(out.end(), lines.begin(), lines.end());
    // The row advances by the heading lines and the block's lines together.
    row_ += static_cast<int>(out.size());
    // Esc is checked once per block and consumed before the question. When the run is stopped,
    // this block is not written and, unless exporting, a closing note is printed.
    if (term::key_waiting() && term::peek_key() == term::key::Esc) {
        term::next_event(0);
        if (startup::alert("Naciścięto klawisz ESCape w trakcie wydruku", {"Kontynuować", "Przerwać"}) != 1) {
            if (!ISPRNEXCEL()) {
                const term::Device device = term::set_device(term::Device::Printer);
                WINDEVOUT(Value(new_line_code_ + "PRZERWANO RAPORT   dnia " + report_date() + new_line_code_));
                term::set_device(device);
            }
            return false;
        }
    }
    write(out);
    return true;
}

bool Run::output(const std::vector<Value>& lines, int keep, bool page_request, bool closing) {
    // Without split, a block is kept whole and goes to the next page when it does not fit.
    if (!r_.split) return block(lines, keep, page_request);
    if (page_request && (page_ > 1 || row_ > 1)) new_page();
    // The rows left on the page, keeping one row and the keep rows free. From row 1 on a 66-row
    // page with keep 0, that leaves 64.
    auto room = [&] { return page_length_ - row_ - 1 - keep; };
    if (room() < 0) new_page();
    size_t done = 0;
    while (done < lines.size()) {
        // At least one line is taken each pass, so the loop always advances even on a full page.
        const size_t take = std::min(lines.size() - done, static_cast<size_t>(std::max(room(), 1)));
        const std::vector<Value> piece(lines.begin() + static_cast<long>(done),
                                       lines.begin() + static_cast<long>(done + take));
        if (!block(piece, 0, false)) return false;
        done += take;
        // A piece that fills the page to its next-to-last row starts a new page, except for the
        // closing lines, which must not open a page of their own.
        if (!closing && row_ == page_length_ - 1) new_page();
        if (done < lines.size() && room() <= 0) new_page();
    }
    return true;
}

int Run::execute() {
    // With no first record, nothing is printed and no document is started, so the result is 0.
    if (!skip(true)) return 0;
    page_length_ = static_cast<int>(config_slot(3).num_or(66));
    const Value feed = config_slot(5);
    feed_ = !feed.is_logical() || feed.logical();
    new_page_code_ = PRNPARGET(kCodeNewPage);
    new_line_code_ = PRNPARGET(kCodeNewLine);
    // Falls back to CR LF when the active table has no new-line code.
    if (new_line_code_.empty()) new_line_code_ = "\r\n";
    start_code_ = PRNPARGET(kCodeInit);
    const PrinterRef printer = config_printer();
    const std::string title(text::alltrim(first_title()));
    // The document begun here is ended after the loop, even when the run was interrupted.
    if (printer) printer->StartDoc(title);
    if (const ExportRef writer = export_writer()) writer->title(title);
    // The width comes from a numeric heading above 0, otherwise from the longest heading line
    // evaluated for page 0. If neither gives a width, config slot 4 is used, with 80 as the
    // default.
    if (r_.heading.is_number() && r_.heading.num() > 0) {
        width_ = static_cast<int>(r_.heading.num());
    } else {
        width_ = 0;
        for (const Value& l : lines_of(eval(r_.heading, {Value(0)}, values_)))
            width_ = std::max(width_, static_cast<int>(l.text_or().size()));
        if (width_ == 0) width_ = static_cast<int>(config_slot(4).num_or(80));
    }
    // The pitch code is put in front of the page heading line.
    pitch_code_ = PRNWIDTH(width_);

    Value line_cb, sum_cb;
    if (r_.lines.is_array()) {
        if (r_.lines.size() > 0) line_cb = r_.lines.at(1);
        if (r_.lines.size() > 1) sum_cb = r_.lines.at(2);
    }
    std::vector<Group> groups;
    if (r_.groups.is_array()) {
        for (const Value& group : *r_.groups.array()) {
            Group g;
            auto slot = [&](size_t i) { return group.is_array() && group.size() >= i ? group.at(i) : Value(); };
            g.key = slot(1);
            g.header = slot(2);
            g.footer = slot(3);
            // A group without its own sum callback uses the report's sum callback.
            g.sum = slot(4).is_nil() ? sum_cb : slot(4);
            g.brk = slot(5);
            groups.push_back(std::move(g));
        }
    }
    auto key_of = [&](Group& g, const Value& current) {
        // A group without a key block gets nil keys.
        return g.key.is_block() ? eval(g.key, {current}, values_) : Value();
    };
    auto sum_of = [&](const Value& fn, const Value& acc) { return fn.is_block() ? eval(fn, {acc}, values_) : acc; };

    Value total;
    for (Group& g : groups) {
        // Keys for the first record are computed before the loop, so every group's header is due
        // on the first record.
        g.pending = key_of(g, Value());
        g.has_pending = true;
    }
    bool interrupted = false;
    ReportValues previous{};
    bool more = true;
    // The rows of a long run are shown between its pages too.
    constexpr int kShownEvery = 500;
    while (more && !interrupted) {
        // Progress is also shown every 500 records, between pages.
        if (++count_ % kShownEvery == 0) show_progress();
        for (Group& g : groups) {
            if (!g.has_pending) continue;
            g.current = g.pending;
            // The break callback, given true, returns either a number, which is the rows to keep
            // with the header, or a logical value, which requests a new page. The request only
            // counts once a line is already on the page.
            const Value brk = g.brk.is_block() ? eval(g.brk, {Value(true)}, values_) : Value(false);
            const int keep = brk.is_number() ? static_cast<int>(brk.num()) : 0;
            const bool request = brk.is_logical() && brk.logical() && line_on_page_;
            const std::vector<Value> header = lines_of(eval(g.header, {g.current}, values_));
            g.has_pending = false;
            g.pending = Value();
            // A due header starts its group's sum afresh.
            g.acc = Value();
            if ((!header.empty() || request) && !output(header, keep, request, false)) {
                interrupted = true;
                break;
            }
        }
        if (interrupted) break;
        total = sum_of(sum_cb, total);
        // The sums are updated innermost first, each fed its previous value. A sum that is not a
        // block leaves its value unchanged.
        for (auto g = groups.rbegin(); g != groups.rend(); ++g) g->acc = sum_of(g->sum, g->acc);
        const std::vector<Value> lines = lines_of(eval(line_cb, {total}, values_));
        if (!lines.empty() && !output(lines, 0, false, false)) {
            interrupted = true;
            break;
        }
        line_on_page_ = true;
        // The printed record's values are kept for its footers, because skip overwrites values_.
        previous = values_;
        more = skip(false);
        // Finds the outermost group whose key changed. That group and every group inside it get
        // new pending keys, so an outer break also breaks the inner groups. At the end of the
        // records, all groups close. With three groups where the second one's key changes, groups
        // 2 and 3 break, and their footers print 3 first, then 2.
        size_t outermost = groups.size();
        for (size_t i = 0; i < groups.size(); ++i) {
            if (!more) {
                outermost = 0;
                break;
            }
            const Value k = key_of(groups[i], groups[i].current);
            if (outermost == groups.size() && exact_equal(k, groups[i].current)) continue;
            if (outermost == groups.size()) outermost = i;
            groups[i].pending = k;
            groups[i].has_pending = true;
        }
        for (size_t i = groups.size(); i-- > outermost;) {
            Group& g = groups[i];
            // The footer gets the group's key and its sum, with the values of the last record
            // printed in the group.
            const std::vector<Value> footer = lines_of(eval(g.footer, {g.current, g.acc}, previous));
            if (!footer.empty() && !output(footer, 0, false, false)) {
                interrupted = true;
                break;
            }
        }
    }
    // Closing lines print only with page headings. By default they are a blank line and an end
    // line with the date, time and user.
    if (!interrupted && r_.page_heading) {
        std::vector<Value> closing = lines_of(eval(r_.closing, {total}, previous));
        if (closing.empty()) {
            closing = {Value(""), Value("KONIEC RAPORTU   dnia " + report_date() + " godz." + report_time() +
                                        "  WYKONAŁ: " + report_user())};
        }
        interrupted = !output(closing, 0, false, true);
    }
    if (printer) printer->EndDoc();
    return interrupted ? -1 : count_;
}

// Appends a cell padded to the width, or cut to it (a right-aligned one loses its left end).
void put_cell(std::string& out, std::string_view cell, size_t width, bool right) {
    if (cell.size() >= width) {
        out += right ? cell.substr(cell.size() - width) : cell.substr(0, width);
    } else if (right) {
        out.append(width - cell.size(), ' ');
        out += cell;
    } else {
        out += cell;
        out.append(width - cell.size(), ' ');
    }
}

// A single layout shared by all callers. OUTLINE with define replaces it, and later formatting
// calls read it.
Value& layout() {
    static Value l = Value::make_array();
    return l;
}

// Whether a cell's text parts into fields at runs of blanks, one of them a figure.
bool holds_figures(std::string_view cell) {
    const std::string_view t = text::alltrim(cell);
    // Without a double blank the text is a single field, so it cannot hold several fields.
    if (t.find("  ") == std::string_view::npos) return false;
    const Value fields = text_row(t);
    return std::any_of(fields.array()->begin(), fields.array()->end(),
                       [](const Value& field) { return ISVALUENUMERIC(field.text()); });
}

}  // namespace

int MYPRINT(const ColumnReport& report) {
    Run run(report);
    return run.execute();
}

Value skip_callback(std::function<bool(bool first, ReportValues& values)> fn) {
    return block_of([fn](Args a) {
        ReportValues v{};
        for (size_t i = 0; i < v.size() && i + 1 < a.size(); ++i) v[i] = a[i + 1];
        const bool more = fn(arg(a, 0).logical_or(false), v);
        for (size_t i = 0; i < v.size() && i + 1 < a.size(); ++i) a[i + 1] = v[i];
        return Value(more);
    });
}

Value OUTLINE(const Value& widths_or_values, const Value& define, const Value& separator, const Value& query) {
    if (!define.empty()) {
        // With define set, a layout that is not an array gives 0 and leaves the stored layout
        // unchanged.
        if (!widths_or_values.is_array()) return Value(0);
        int width = 0;
        int columns = 0;
        for (Value& c : *widths_or_values.array()) {
            if (c.is_number()) {
                const double n = c.num();
                // Converts a numeric width in place in the caller's array, so -8 becomes {8, 1},
                // meaning right-aligned.
                c = Value::make_array({Value(static_cast<int>(std::fabs(n))), Value(n < 0 ? 1 : 0)});
            }
            const int w = c.is_array() && c.size() > 0 ? static_cast<int>(c.at(1).num_or(0)) : 0;
            if (w <= 0) continue;
            width += w;
            ++columns;
        }
        layout() = widths_or_values;
        // The line width is the sum of the positive widths plus one separator between columns. For
        // widths {10, -8, 0, 5}, that gives 23 + 2 = 25.
        return Value(width + std::max(columns - 1, 0));
    }
    if (query.logical_or(false)) return layout();
    return YOUTLINE(layout(), widths_or_values, separator);
}

std::string column_line(const std::vector<int>& widths, const std::vector<std::string>& cells) {
    // The last column with a width gets no trailing blank, and zero-width columns are skipped
    // entirely.
    size_t last = 0;
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] != 0) last = i;
    std::string line;
    for (size_t i = 0; i < widths.size(); ++i) {
        if (widths[i] == 0) continue;
        // A missing cell is filled with blanks. For widths {3, -4} and cells {"ab", "7"}, the
        // result is "ab" followed by five blanks and then "7".
        put_cell(line, i < cells.size() ? std::string_view(cells[i]) : std::string_view(),
                 static_cast<size_t>(std::abs(widths[i])), widths[i] < 0);
        if (i != last) line += ' ';
    }
    return line;
}

namespace {

// A field of an export's row: trimmed; an amount between a frame's sides ("3,604.17 │") without them.
Value export_field(std::string_view field) {
    const std::string_view t = text::alltrim(field);
    constexpr std::string_view kSides = " |\xB3\xBA";  // blank, "|", "│", "║"
    // A field that is nothing but frame sides, or that has none at either end, is only trimmed.
    // The bare amount is returned only when something was stripped and what remains is numeric.
    const size_t from = t.find_first_not_of(kSides), to = t.find_last_not_of(kSides);
    if (from != std::string_view::npos && (from > 0 || to + 1 < t.size())) {
        const std::string_view bare = t.substr(from, to - from + 1);
        if (ISVALUENUMERIC(std::string(bare))) return Value(std::string(bare));
    }
    return Value(std::string(t));
}

}  // namespace

Value text_row(std::string_view line) {
    constexpr std::string_view kSides = "|\xB3\xBA";  // "|", "│", "║"
    Value cells = Value::make_array();
    // A line of blanks finds no start here, so it gives a row with no cell.
    size_t at = line.find_first_not_of(' ');
    while (at != std::string_view::npos) {
        // A field runs up to the next double blank, so single blanks stay inside it.
        size_t end = line.find("  ", at);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view field = line.substr(at, end - at);
        // A frame's side that an amount filling its column touches ("|24,967,492.50 |") is a cell of its own,
        // as it is when a blank parts them, so that the amount keeps its column whatever its width.
        Value rest;
        if (field.size() > 1 && kSides.find(field[0]) != std::string_view::npos && field[1] != ' ')
            rest = export_field(field.substr(1));
        if (rest.is_text() && ISVALUENUMERIC(rest.text())) {
            cells.push(Value(std::string(field.substr(0, 1))));
            cells.push(rest);
        } else {
            cells.push(export_field(field));
        }
        at = line.find_first_not_of(' ', end);
    }
    return cells;
}

namespace {

// YOUTLINE's work; with `split_fields` a column holding several fields with figures among them gives each field
// its cell, without it every column gives one cell.
Value lay_out(const Value& columns, const Value& values, const Value& separator, bool split_fields) {
    const std::string sep_text = separator.text_or();
    // Only the separator's first character is used, and it defaults to a blank.
    const char sep = sep_text.empty() ? ' ' : sep_text[0];
    const bool exporting = ISEXCEL();
    const bool csv = ISCSV();
    Value cells = Value::make_array();
    std::string line;
    // A layout that is not an array gives an empty row or an empty line.
    if (!columns.is_array()) return exporting ? cells : Value(line);
    size_t last = 0;
    // The last positive column gets no separator after it.
    for (size_t i = 1; i <= columns.size(); ++i) {
        const Value& c = columns.at(i);
        if (c.is_array() && c.size() > 0 && c.at(1).num_or(0) > 0) last = i;
    }
    for (size_t i = 1; i <= columns.size(); ++i) {
        const Value& c = columns.at(i);
        const int w = c.is_array() && c.size() > 0 ? static_cast<int>(c.at(1).num_or(0)) : 0;
        if (w <= 0) continue;
        // A second element of 1 marks the column as right-aligned.
        const bool right = c.size() > 1 && c.at(2).num_or(0) == 1;
        const Value v = values.is_array() && i <= values.size() ? values.at(i) : Value();
        std::string cell;
        // A missing value or one that is not text fills the column with the separator character,
        // so width 4 with "-" gives "----".
        put_cell(cell, v.is_text() ? std::string_view(v.text()) : std::string(static_cast<size_t>(w), sep),
                 static_cast<size_t>(w), right);
        // The checks run in order: a numeric cell, then a column of several fields with figures,
        // then CSV, where a cell is trimmed, then any other export cell, which keeps its padding.
        // Only the last case builds the text line.
        if (exporting && ISVALUENUMERIC(export_field(cell).text())) {
            cells.push(export_field(cell));
        } else if (exporting && split_fields && holds_figures(cell)) {
            // A column holding several fields with figures among them ("Liniowa   1.00  10.00") gives each
            // its cell, so that the figures are numbers.
            const Value fields = text_row(cell);
            for (const Value& field : *fields.array()) cells.push(field);
        } else if (csv) {
            cells.push(Value(std::string(text::alltrim(cell))));
        } else if (exporting) {
            cells.push(Value(cell));
        } else {
            line += cell;
            if (i != last) line += sep;
        }
    }
    return exporting ? cells : Value(line);
}

}  // namespace

Value YOUTLINE(const Value& columns, const Value& values, const Value& separator) {
    return lay_out(columns, values, separator, true);
}

Value whole_columns_line(const Value& columns, const Value& values) { return lay_out(columns, values, {}, false); }

std::string XOUTLINE(const Value& pictures, const Value& values, const Value& separator) {
    // The separator defaults to a single blank, and a value without a picture is transformed with
    // an empty picture.
    const std::string sep = separator.is_text() ? separator.text() : " ";
    std::string out;
    if (!values.is_array()) return out;
    for (size_t i = 1; i <= values.size(); ++i) {
        const std::string picture = pictures.is_array() && i <= pictures.size() ? pictures.at(i).text_or() : "";
        if (i > 1) out += sep;
        out += text::transform(values.at(i), picture);
    }
    return out;
}

void register_column_report_functions() {
    Registry& r = registry();
    // The nine positional arguments map onto the report fields in order. The page heading defaults
    // to on, while split and headings in exports default to off. No progress callback is set this
    // way.
    r.add("MYPRINT", [](Args a) {
        ColumnReport report;
        report.skip = arg(a, 0);
        report.lines = arg(a, 1);
        report.groups = arg(a, 2);
        report.titles = arg(a, 3);
        report.heading = arg(a, 4);
        report.closing = arg(a, 5);
        report.page_heading = arg(a, 6).logical_or(true);
        report.split = arg(a, 7).logical_or(false);
        report.headings_in_exports = arg(a, 8).logical_or(false);
        return Value(MYPRINT(report));
    });
    register_function("OUTLINE", &OUTLINE);
    register_function("YOUTLINE", &YOUTLINE);
    register_function("XOUTLINE", &XOUTLINE);
}

}  // namespace vk::printing
