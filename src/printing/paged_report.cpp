/*
 * Builds paged reports. PROLOGUE resets the run state, reads the page length and codes from the
 * printer configuration, and opens the output. DBEXECUTE or AREXECUTE then hand each table record
 * or array element to COLLECT. COLLECT calls the callback, emits a page when the item's lines
 * would not fit, and moves those lines into the page buffer. EPILOGUE collects twice more, first
 * with BEFORELPAGE and then with LASTPAGE set, outputs column parts and ends the run. The summing
 * variant evaluates column definitions into text, adding numeric cells into per-slot sums that
 * sum_lines shows as page, carried and running totals. PAGELEFT counts every line a page must
 * still hold, and send, slot and set_slot expose everything by name to the registered NPRINT:
 * functions.
 */
#include "printing/paged_report.h"

#include <algorithm>
#include <cmath>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/internal/esc_key.h"
#include "printing/internal/paged_report_output.h"
#include "printing/line_report.h"
#include "printing/print_target.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"

namespace vk::printing {

namespace {

constexpr const char* kPrinting = "Trwa wydruk - klawisz Esc przerywa drukowanie";

// Pads or cuts text to exactly width characters, with a negative width counting as 0. Right
// alignment pads on the left and keeps the tail when cutting. For example, fit("12345", 3, true)
// gives "345" and fit("ab", 4, false) gives "ab  ".
std::string fit(const std::string& text, int width, bool right) {
    const size_t w = static_cast<size_t>(std::max(width, 0));
    if (text.size() >= w) return right ? text.substr(text.size() - w) : text.substr(0, w);
    return right ? std::string(w - text.size(), ' ') + text : text + std::string(w - text.size(), ' ');
}

}  // namespace

PagedReport::PagedReport(Value callback, bool summing) : callback_(std::move(callback)), summing_(summing) {}

// shared_from_this requires the object to be owned by a shared_ptr already, as NPRINTNEW and
// SPRINTSUM make it.
Value PagedReport::self() { return Value(ObjectRef(shared_from_this())); }

// ---- Lines, headers and footers ----

PagedReport& PagedReport::ADDLINE(const Value& line) {
    // The summing variant keeps the definition, which call_back evaluates for every item. The
    // plain variant adds the line straight to the current item's lines.
    if (summing_) {
        definitions_.push_back(line);
    } else {
        pending_.push_back(line);
    }
    return *this;
}

PagedReport& PagedReport::RHEADER(const Value& text, int n) {
    if (!summing_ && ISEXCEL()) {
        // No title block in an export; its first line names the export's file.
        if (const ExportRef writer = export_writer(); writer && n == 1 && text.is_text())
            writer->title(std::string(text::alltrim(text.text())));
        return *this;
    }
    // n from 1 to 3 selects that title line; any other n overwrites the first.
    rheader_[static_cast<size_t>(n >= 1 && n <= 3 ? n - 1 : 0)] = text;
    return *this;
}

PagedReport& PagedReport::ADDPHEADER(const Value& line) {
    // During a plain export page headers are dropped.
    if (summing_ || !ISEXCEL()) pheaders_.push_back(line);
    return *this;
}

PagedReport& PagedReport::ADDPFOOTER(const Value& line) {
    pfooters_.push_back(line);
    return *this;
}

PagedReport& PagedReport::ADDRFOOTER(const Value& line) {
    rfooters_.push_back(line);
    return *this;
}

PagedReport& PagedReport::CLRPHEADER() {
    pheaders_.clear();
    return *this;
}

PagedReport& PagedReport::CLRPFOOTER() {
    pfooters_.clear();
    return *this;
}

PagedReport& PagedReport::CLRLINE() {
    if (summing_) {
        definitions_.clear();
    } else {
        pending_.clear();
    }
    return *this;
}

PagedReport& PagedReport::PAGEBEFORE() {
    break_before_ = true;
    return *this;
}

PagedReport& PagedReport::PAGEAFTER() {
    break_after_ = true;
    return *this;
}

PagedReport& PagedReport::STAYON() {
    stay_on_ = true;
    return *this;
}

PagedReport& PagedReport::RESERVE(int n) {
    // A negative value or one at or beyond the page length leaves the previous reserve in place.
    if (n >= 0 && n < PGLENGTH) reserve_ = n;
    return *this;
}

PagedReport& PagedReport::ADDDIVIDER(int position) {
    // Keeps DIVIDER positive and strictly increasing. With {10, 20}, both 15 and 20 are ignored
    // and 30 is appended.
    if (position > 0 && (DIVIDER.empty() || position > DIVIDER.back())) DIVIDER.push_back(position);
    return *this;
}

PagedReport& PagedReport::CLRDIVIDER() {
    DIVIDER.clear();
    return *this;
}

// ---- Page arithmetic ----

int PagedReport::title_lines() const {
    if (ISHEAD <= 0) return 0;
    // The title block is counted wherever it is printed (every page with ISHEAD above 1), so no line of the
    // page buffer is cut away under it.
    const bool block = ISHEAD > 1 || (summing_ ? ISFIRSTPAGE : PAGE == 1);
    // With ISHEAD 1, page 1 of the plain variant counts 2 + 4 = 6 lines and page 2 only 2. With
    // ISHEAD 2 every page counts 6.
    return 2 + (block ? 4 : 0);
}

int PagedReport::closing_lines() const {
    if (ISHEAD <= 0) return 0;
    // The plain variant marks the last page with BEFORELPAGE, set for EPILOGUE's first collect.
    // The summing variant marks it with LASTPAGE.
    return (summing_ ? LASTPAGE : BEFORELPAGE) ? 2 : 0;
}

int PagedReport::PAGELEFT() const {
    // Free lines are the page length minus title, page headers, buffered lines, this page's
    // footers, closing lines, report footers (last page only), reserve and sum rows. For example,
    // 66 − 6 − 2 − 40 − 1 = 17. The result is negative once the buffer overflows.
    return PGLENGTH - title_lines() - static_cast<int>(pheaders_.size()) - static_cast<int>(buffer_.size()) -
           static_cast<int>(footer_copy_.size()) - closing_lines() -
           (LASTPAGE ? static_cast<int>(rfooters_.size()) : 0) - reserve_ - sum_line_count();
}

// ---- The summing variant's definitions ----

std::vector<std::string> PagedReport::evaluate(const Value& definition, std::vector<double>* sums) const {
    // A non-array definition prints as its text. Otherwise it is {cells, widths}, 1-based, where
    // each cell is a value, a block or {value, picture, slot}.
    if (!definition.is_array()) return {definition.text_or()};
    const Value cells = definition.size() > 0 ? definition.at(1) : Value();
    const Value widths = definition.size() > 1 ? definition.at(2) : Value();
    if (!cells.is_array()) return {cells.text_or()};
    // The const method still has to hand a mutable report object to blocks, so the pointer's
    // constness is removed.
    auto me = std::const_pointer_cast<PagedReport>(shared_from_this());
    const Value object(ObjectRef(std::move(me)));
    // Blocks are called with the report object as their only argument; other values are used as
    // they are.
    auto resolve = [&](const Value& v) {
        if (!v.is_block()) return v;
        std::vector<Value> args{object};
        return v.block()->call(Args(args));
    };
    // With FILLCHAR every cell is enclosed in bars, so two 3-wide cells give "|abc|def|". Without
    // it, cells are joined by single spaces with nothing trailing.
    const std::string sep = FILLCHAR ? "|" : " ";
    std::string line = FILLCHAR ? "|" : "";
    for (size_t i = 1; i <= cells.size(); ++i) {
        const Value& cell = cells.at(i);
        Value value;
        if (cell.is_array()) {
            value = resolve(cell.size() > 0 ? cell.at(1) : Value());
            const Value picture = resolve(cell.size() > 1 ? cell.at(2) : Value());
            const int slot = cell.size() > 2 ? static_cast<int>(cell.at(3).num_or(0)) : 0;
            // Only numeric values with a positive slot are summed, and this happens before the
            // picture turns them into text. The vector grows to fit the slot, so slot 3 on an
            // empty vector gives {0, 0, v}.
            if (sums && slot > 0 && value.is_number()) {
                if (sums->size() < static_cast<size_t>(slot)) sums->resize(static_cast<size_t>(slot), 0.0);
                (*sums)[static_cast<size_t>(slot - 1)] += value.num();
            }
            if (picture.is_text()) value = Value(text::transform(value, picture.text()));
        } else {
            value = resolve(cell);
        }
        // A negative width right-aligns at its absolute size. A missing width gives 0, so the cell
        // disappears. A value that is not text at this point (a number without a picture) is shown
        // as "*".
        const double w = widths.is_array() && i <= widths.size() ? widths.at(i).num_or(0) : 0;
        line += fit(value.is_text() ? value.text() : "*", static_cast<int>(std::fabs(w)), w < 0);
        if (i < cells.size() || FILLCHAR) line += sep;
    }
    return {line};
}

// Evaluates without summing; COLLECT uses it for the copy of page footers taken for each page.
std::vector<Value> PagedReport::evaluate_all(const std::vector<Value>& definitions) const {
    std::vector<Value> out;
    for (const Value& d : definitions)
        for (std::string& line : evaluate(d, nullptr)) out.emplace_back(std::move(line));
    return out;
}

namespace {

// The summed columns of a definition: slot and sum picture by column, slot 0 for the others.
struct SumColumn {
    // width is the absolute column width; picture formats the column's sums and may be empty.
    int width = 0;
    int slot = 0;
    std::string picture;
};

// Returns an empty list when no cell has a positive slot, so callers skip that definition
// entirely.
std::vector<SumColumn> sum_columns(const Value& definition) {
    std::vector<SumColumn> out;
    if (!definition.is_array() || definition.size() < 2 || !definition.at(1).is_array()) return out;
    const Value& cells = definition.at(1);
    const Value& widths = definition.at(2);
    bool any = false;
    for (size_t i = 1; i <= cells.size(); ++i) {
        SumColumn c;
        c.width = static_cast<int>(std::fabs(widths.is_array() && i <= widths.size() ? widths.at(i).num_or(0) : 0));
        const Value& cell = cells.at(i);
        if (cell.is_array() && cell.size() > 2 && cell.at(3).num_or(0) > 0) {
            c.slot = static_cast<int>(cell.at(3).num());
            c.picture = cell.size() > 3 ? cell.at(4).text_or() : "";
            any = true;
        }
        out.push_back(c);
    }
    if (!any) out.clear();
    return out;
}

}  // namespace

int PagedReport::sum_line_count() const {
    if (!summing_ || !ISPAGESUM) return 0;
    int n = 0;
    for (const Value& d : definitions_)
        if (!sum_columns(d).empty()) n += 3;
    // Each definition with a summed column adds three rows: page, carried in, and carried on.
    // FILLCHAR adds two framing rules, so two such definitions give 6 + 2 = 8.
    return n > 0 && FILLCHAR ? n + 2 : n;
}

std::vector<Value> PagedReport::sum_lines() const {
    std::vector<Value> out;
    if (!summing_ || !ISPAGESUM) return out;
    const std::string sep = FILLCHAR ? "|" : " ";
    // Slot 1 is index 0; a slot beyond the vector reads as 0.
    auto sum_at = [](const std::vector<double>& v, int slot) {
        return static_cast<size_t>(slot) <= v.size() ? v[static_cast<size_t>(slot - 1)] : 0.0;
    };
    int width = 0;
    for (const Value& d : definitions_) {
        const std::vector<SumColumn> columns = sum_columns(d);
        if (columns.empty()) continue;
        // kind 0 shows this page's sum, 1 the carried-in sum, and 2 their total.
        for (int kind = 0; kind < 3; ++kind) {
            std::string line = FILLCHAR ? "|" : "";
            // Adjacent unsummed columns merge into one text cell whose width includes the
            // separators between them, so widths 10 and 5 give 16. The first such cell on a row
            // gets the row's TEXTSUM label and later ones stay blank.
            int run = -1;  // width of the merged text cell being built, -1: none
            bool labelled = false;
            auto close_run = [&] {
                if (run < 0) return;
                const std::string label = labelled ? "" : TEXTSUM[static_cast<size_t>(kind)];
                labelled = true;
                line += fit(label, run, false) + sep;
                run = -1;
            };
            for (const SumColumn& c : columns) {
                if (c.slot == 0) {
                    run = run < 0 ? c.width : run + 1 + c.width;
                    continue;
                }
                close_run();
                const double page = sum_at(page_sums_, c.slot), in = sum_at(carried_, c.slot);
                const double value = kind == 0 ? page : kind == 1 ? in : in + page;
                const std::string shown = c.picture.empty() ? text::transform(Value(value), "")
                                                            : text::transform(Value(value), c.picture);
                line += fit(shown, c.width, true) + sep;
            }
            close_run();
            // Without FILLCHAR the trailing space separator is dropped.
            if (!FILLCHAR && !line.empty()) line.pop_back();
            width = std::max(width, static_cast<int>(line.size()));
            out.emplace_back(line);
        }
    }
    if (FILLCHAR && !out.empty()) {
        // The rule matches the widest row: bars at both ends with dashes between.
        const std::string rule = "|" + std::string(static_cast<size_t>(std::max(width - 2, 0)), '-') + "|";
        out.insert(out.begin(), Value(rule));
        out.emplace_back(rule);
    }
    return out;
}

// ---- Running ----

void PagedReport::status(const std::string& text) const { screen::koment(text); }

// Stops the run on a write error of the open output file. It also stops when Esc is waiting and
// the user picks the second button. Once CONTINUE is false it stays false, so every later loop
// test fails.
bool PagedReport::goes_on() {
    if (FILE && FILE->HANDLE >= 0 && FILE->ERROR != 0) CONTINUE = false;
    if (CONTINUE && esc_waiting() &&
        startup::alert(NAME + ". Wciśnięto klawisz ESC.;Przerwać wydruk ?", {"Nie", "Tak"}) == 2)
        CONTINUE = false;
    return CONTINUE;
}

PagedReport& PagedReport::PROLOGUE() {
    COUNT = RECCOUNT = 0;
    LASTPAGE = BEFORELPAGE = false;
    LINE = 1;
    // The summing variant keeps a PAGE set above zero through set_slot, so its numbering can start
    // at a given page.
    if (!summing_ || PAGE < 1) PAGE = 1;
    stay_on_ = break_before_ = break_after_ = false;
    reserve_ = 0;
    CONTINUE = true;
    ISFIRSTPAGE = true;
    close_parts(true);
    splits_.clear();
    split_decided_ = first_emitted_ = false;
    pending_.clear();
    buffer_.clear();
    footer_copy_.clear();
    page_sums_.clear();
    carried_.clear();
    item_sums_.clear();

    PRNOBJECT = config_printer();
    const int length = static_cast<int>(config_slot(3).num_or(0));
    // The page length comes from configuration slot 3; zero or less gives 66.
    PGLENGTH = length > 0 ? length : 66;
    eject_ = config_slot(6).logical_or(false);
    paper_ = config_slot(5).logical_or(true);
    new_page_ = PRNPARGET(kCodeNewPage);
    new_line_ = PRNPARGET(kCodeNewLine);
    PGWIDMAX = PRNWIDMAX();
    PGWIDTH = 0;
    // Output goes to the printer object only when slot 17 is set and a printer is configured. An
    // export applies only to the plain variant.
    to_object_ = config_slot(17).logical_or(false) && PRNOBJECT != nullptr;
    to_export_ = !summing_ && ISEXCEL();

    // The print file in force is closed for the run (its name kept) and opened again at the end. A run into a
    // printer object leaves the stream alone: it may be the one the object itself writes into.
    stream_was_open_ = !to_object_ && term::print_is_open();
    stream_path_ = stream_was_open_ ? term::print_path().string() : std::string();
    term::set_device(term::Device::Screen);
    const ExportRef writer = export_writer();
    const bool file_export = !summing_ && writer && writer->kind() != ExportWriter::Kind::Spreadsheet;
    // The stream is closed for the run unless output goes to the printer object or to a file
    // export that is not a spreadsheet.
    if (!file_export && !to_object_) stream_close();

    FILE = std::make_shared<tables::BinaryFile>();
    if (!to_object_ && !to_export_) {
        // A print file gets the plain-file codes whatever table is active.
        if (new_line_.rfind("~~", 0) == 0) new_line_ = file_code_table().codes[kCodeNewLine - 1];
        if (new_page_.rfind("~~", 0) == 0) new_page_ = file_code_table().codes[kCodeNewPage - 1];
        std::string target;
        if (stream_was_open_) {
            target = os::from_host(stream_path_);
        } else {
            target = std::string(text::alltrim(config_slot(1).text_or()));
            const size_t cut = target.find_last_of("\\/");
            const size_t start = cut == std::string::npos ? 0 : cut + 1;
            target = target.substr(0, start) + tables::CHKGENFNAME(Value(target.substr(start)));
        }
        std::string copy;
        if (!target.empty()) job_ = begin_file_job(target, copy);
        // An empty name or a failed job or append marks the run stopped and returns early.
        // DBEXECUTE and AREXECUTE still reach EPILOGUE or end_run, where nothing further is
        // collected.
        if (!job_ || !FILE->APPEND(copy)) {
            job_.reset();
            CONTINUE = false;
            return *this;
        }
    }
    status(kPrinting);
    if (to_object_) {
        // A local printer is set to this object only when none is set; end_run restores the saved
        // one.
        set_local_ = local_printer() == nullptr;
        if (set_local_) saved_local_ = set_local_printer(PRNOBJECT);
        PRNOBJECT->StartDoc(NAME);
        PRNOBJECT->WSetPrc(1, 0);
    }
    return *this;
}

// The callback is a block or a function name, called with (report, item). Without either, a
// non-nil item adds a numbered placeholder line. For the summing variant each non-nil item then
// evaluates every definition into pending lines, gathering the item's sums afresh.
void PagedReport::call_back(const Value& item) {
    const Value object = self();
    if (callback_.is_block()) {
        std::vector<Value> args{object, item};
        callback_.block()->call(Args(args));
    } else if (callback_.is_text() && !callback_.text().empty()) {
        call_by_name(callback_.text(), object, item);
    } else if (!item.is_nil()) {
        ADDLINE(Value("Linia " + std::to_string(COUNT)));
    }
    if (summing_ && !item.is_nil()) {
        item_sums_.clear();
        for (const Value& d : definitions_)
            for (std::string& line : evaluate(d, &item_sums_)) pending_.emplace_back(std::move(line));
    }
}

PagedReport& PagedReport::COLLECT(const Value& item) {
    // Footers are re-evaluated before the callback, so each page carries the footers as of its
    // latest item. On the last-page pass the callback is skipped.
    footer_copy_ = summing_ ? evaluate_all(pfooters_) : pfooters_;
    if (!LASTPAGE) call_back(item);
    // With DIVIDEBLOCK, pages already overflowing the buffer are emitted before this item is
    // placed.
    if (CONTINUE && DIVIDEBLOCK && PAGELEFT() < 0) emit_full_pages();
    // A page is emitted before the item on a requested break, on the last page, or when the
    // pending lines exceed the free lines, for example 3 pending with PAGELEFT 2.
    if (CONTINUE && (break_before_ || LASTPAGE || PAGELEFT() < static_cast<int>(pending_.size()))) {
        // A break after the item stands: it ends the page the item's lines go on.
        break_before_ = false;
        // An empty buffer is emitted only on the last page, so a break at the top of a page adds
        // no blank page.
        if (!buffer_.empty() || LASTPAGE) emit_page();
    }
    if (CONTINUE) {
        for (Value& line : pending_) buffer_.push_back(std::move(line));
        LINE += static_cast<int>(pending_.size());
        // The item's sums join the page sums only once its lines are on the page.
        if (page_sums_.size() < item_sums_.size()) page_sums_.resize(item_sums_.size(), 0.0);
        for (size_t i = 0; i < item_sums_.size(); ++i) page_sums_[i] += item_sums_[i];
    }
    pending_.clear();
    item_sums_.clear();
    // PAGEAFTER ends the page that holds this item's lines. It refreshes the footers first and
    // also drops a pending PAGEBEFORE.
    if (break_after_ && CONTINUE) {
        break_after_ = break_before_ = false;
        footer_copy_ = summing_ ? evaluate_all(pfooters_) : pfooters_;
        emit_page();
    }
    return *this;
}

PagedReport& PagedReport::DBEXECUTE(const Value& key, const Value& condition) {
    const bool open = dbf::used();
    // The record number is saved before PROLOGUE and restored after the loop, so the table ends
    // where it started.
    const uint32_t record = open ? dbf::recno() : 0;
    PROLOGUE();
    int collected = 0;
    if (open) {
        // Keyed only for a text key under an active index order. The soft seek lands on the first
        // key at or after it, and the loop stops at the first key not beginning with it. For
        // example, key "AB" covers "AB1" and "ABZ" and stops at "AC".
        const bool keyed = key.is_text() && dbf::order() > 0;
        const std::string prefix = key.text_or();
        if (keyed) {
            dbf::seek(key, true);
        } else {
            dbf::go_top();
        }
        while (!dbf::eof() && goes_on()) {
            if (keyed && dbf::key_value().compare(0, prefix.size(), prefix) != 0) break;
            status(std::string(kPrinting) + ",  strona: " + std::to_string(PAGE) + " (" + std::to_string(COUNT) + ")");
            bool holds = true;
            // Records failing the condition are skipped without being counted.
            if (condition.is_block()) holds = condition.block()->call({}).logical_or(false);
            if (holds) {
                ++COUNT;
                ++collected;
                COLLECT(Value(static_cast<double>(dbf::recno())));
                // STAYON collects the same record again: COUNT is stepped back and the skip is
                // bypassed, while collected still grows.
                if (stay_on_) {
                    stay_on_ = false;
                    --COUNT;
                    continue;
                }
            }
            dbf::skip(1);
        }
        dbf::go_to(record);
    }
    // With nothing collected and ISEMPTY 0, the run ends without emitting a page. With ISEMPTY
    // above 127, the pages are emitted and a no-data alert follows.
    if (collected > 0 || ISEMPTY != 0) {
        EPILOGUE();
        if (collected == 0 && ISEMPTY > 127) startup::alert("Brak danych do wydruku.");
    } else {
        end_run();
    }
    return *this;
}

PagedReport& PagedReport::AREXECUTE(const Value& array, int first, int count) {
    PROLOGUE();
    const int size = array.is_array() ? static_cast<int>(array.size()) : 0;
    // A first below 1 becomes 1. A negative count takes everything from first onward, and
    // otherwise at most what remains. For example, 10 elements, first 8 and count 5 give n = 3,
    // elements 8 to 10.
    first = std::max(first, 1);
    const int available = std::max(size - first + 1, 0);
    const int n = count < 0 ? available : std::min(count, available);
    for (int i = first; i < first + n && goes_on(); ++i) {
        status(std::string(kPrinting) + ",  strona: " + std::to_string(PAGE) + " (" + std::to_string(COUNT) + " z " +
               std::to_string(n) + ")");
        ++COUNT;
        COLLECT(array.at(static_cast<size_t>(i)));
        if (stay_on_) {
            stay_on_ = false;
            --COUNT;
            // STAYON repeats the same element by stepping both the index and COUNT back.
            --i;
        }
    }
    EPILOGUE();
    return *this;
}

// The first nil collect runs with BEFORELPAGE set and COUNT reset to 0 (RECCOUNT keeps the total),
// so the callback can add closing lines. The second, with LASTPAGE, skips the callback and forces
// the final page out. Column parts are then closed without removal, output unless the run stopped,
// and removed.
PagedReport& PagedReport::EPILOGUE() {
    if (CONTINUE) {
        RECCOUNT = COUNT;
        COUNT = 0;
        BEFORELPAGE = true;
        COLLECT(Value());
    }
    if (CONTINUE) {
        LASTPAGE = true;
        COLLECT(Value());
    }
    close_parts(false);
    if (CONTINUE) output_parts();
    close_parts(true);
    end_run();
    return *this;
}

// Undoes what PROLOGUE changed. The printer object's document ends and a local printer set for it
// is put back. The device returns to the screen, and a stream that was open is reopened at its old
// path.
void PagedReport::end_run() {
    close_parts(true);
    if (FILE) FILE->CLOSE();
    finish_file_job();
    screen::koment("");
    if (to_object_ && PRNOBJECT) {
        PRNOBJECT->EndDoc();
        if (set_local_) set_local_printer(saved_local_);
        set_local_ = false;
        saved_local_ = nullptr;
    }
    term::set_device(term::Device::Screen);
    if (stream_was_open_ && !term::print_is_open()) term::print_open(stream_path_, true);
    stream_was_open_ = false;
}

// ---- Properties and methods by name ----

Value PagedReport::slot(std::string_view name) const {
    // Names match case-insensitively; summing properties are visible only for the summing variant,
    // and unknown names give NIL.
    const std::string n = text::upper(name);
    auto texts = [](const std::vector<std::string>& v) {
        Value out = Value::make_array();
        for (const std::string& s : v) out.push(Value(s));
        return out;
    };
    if (n == "COUNT") return Value(COUNT);
    if (n == "RECCOUNT") return Value(RECCOUNT);
    if (n == "FILE") return FILE ? Value(ObjectRef(FILE)) : Value();
    if (n == "LASTPAGE") return Value(LASTPAGE);
    if (n == "BEFORELPAGE") return Value(BEFORELPAGE);
    if (n == "LINE") return Value(LINE);
    if (n == "PAGE") return Value(PAGE);
    if (n == "PGLENGTH") return Value(PGLENGTH);
    if (n == "PGWIDTH") return Value(PGWIDTH);
    if (n == "PGWIDMAX") return Value(PGWIDMAX);
    if (n == "PRNOBJECT") return printer_value(PRNOBJECT);
    if (n == "CARGO") return CARGO;
    if (n == "CONTINUE") return Value(CONTINUE);
    if (n == "ISHEAD") return Value(ISHEAD);
    if (n == "ISEMPTY") return Value(ISEMPTY);
    if (n == "NAME") return Value(NAME);
    if (n == "DIVIDER") {
        Value out = Value::make_array();
        for (int p : DIVIDER) out.push(Value(p));
        return out;
    }
    if (n == "DIVIDEBLOCK") return Value(DIVIDEBLOCK);
    if (summing_) {
        if (n == "ISPAGESUM") return Value(ISPAGESUM);
        if (n == "TEXTSUM") return texts(TEXTSUM);
        if (n == "FILLCHAR") return Value(FILLCHAR);
        if (n == "ISFIRSTPAGE") return Value(ISFIRSTPAGE);
    }
    return Value();
}

// A value of the wrong type keeps the old setting, since logical_or and int_of fall back to it.
// PAGE is settable only for the summing variant and is clamped to at least 1. TEXTSUM copies only
// text elements, up to its existing length.
bool PagedReport::set_slot(std::string_view name, const Value& value) {
    const std::string n = text::upper(name);
    if (n == "CARGO") {
        CARGO = value;
    } else if (n == "CONTINUE") {
        CONTINUE = value.logical_or(CONTINUE);
    } else if (n == "ISHEAD") {
        ISHEAD = int_of(value, ISHEAD);
    } else if (n == "ISEMPTY") {
        ISEMPTY = int_of(value, ISEMPTY);
    } else if (n == "NAME") {
        NAME = value.text_or();
    } else if (n == "DIVIDEBLOCK") {
        DIVIDEBLOCK = value.logical_or(DIVIDEBLOCK);
    } else if (summing_ && n == "PAGE") {
        PAGE = std::max(int_of(value, 1), 1);
    } else if (summing_ && n == "ISPAGESUM") {
        ISPAGESUM = value.logical_or(ISPAGESUM);
    } else if (summing_ && n == "FILLCHAR") {
        FILLCHAR = value.logical_or(FILLCHAR);
    } else if (summing_ && n == "TEXTSUM" && value.is_array()) {
        for (size_t i = 1; i <= value.size() && i <= TEXTSUM.size(); ++i)
            if (value.at(i).is_text()) TEXTSUM[i - 1] = value.at(i).text();
    } else {
        return false;
    }
    return true;
}

Value PagedReport::send(std::string_view method, Args a) {
    const std::string m = text::upper(method);
    // Reads argument i as a whole number, or the fallback. RESERVE's fallback of -1 leaves the
    // reserve unchanged.
    auto n = [&](size_t i, int fallback) { return int_of(arg(a, i), fallback); };
    // PAGELEFT alone answers with a number. The other methods return the object itself, and
    // unknown names give NIL.
    if (m == "PAGELEFT") return Value(PAGELEFT());
    if (m == "ADDLINE") ADDLINE(arg(a, 0));
    else if (m == "RHEADER") RHEADER(arg(a, 0), n(1, 1));
    else if (m == "ADDPHEADER") ADDPHEADER(arg(a, 0));
    else if (m == "ADDPFOOTER") ADDPFOOTER(arg(a, 0));
    else if (m == "ADDRFOOTER") ADDRFOOTER(arg(a, 0));
    else if (m == "CLRPHEADER") CLRPHEADER();
    else if (m == "CLRPFOOTER") CLRPFOOTER();
    else if (m == "CLRLINE") CLRLINE();
    else if (m == "PROLOGUE") PROLOGUE();
    else if (m == "DBEXECUTE") DBEXECUTE(arg(a, 0), arg(a, 1));
    else if (m == "AREXECUTE") AREXECUTE(arg(a, 0), n(1, 1), n(2, -1));
    else if (m == "EPILOGUE") EPILOGUE();
    else if (m == "COLLECT") COLLECT(arg(a, 0));
    else if (m == "PAGEBEFORE") PAGEBEFORE();
    else if (m == "PAGEAFTER") PAGEAFTER();
    else if (m == "STAYON") STAYON();
    else if (m == "RESERVE") RESERVE(n(0, -1));
    else if (m == "ADDDIVIDER") ADDDIVIDER(n(0, 0));
    else if (m == "CLRDIVIDER") CLRDIVIDER();
    else return Value();
    return self();
}

PagedReportRef NPRINTNEW(const Value& callback) { return std::make_shared<PagedReport>(callback, false); }
PagedReportRef SPRINTSUM(const Value& callback) { return std::make_shared<PagedReport>(callback, true); }

PagedReportRef paged_report_of(const Value& value) {
    if (!value.is_object()) return nullptr;
    return std::dynamic_pointer_cast<PagedReport>(value.object());
}

// True only for the name LPT1, in any case and with surrounding spaces ignored.
bool ISLPT(const std::string& name) { return text::upper(text::alltrim(name)) == "LPT1"; }

void register_paged_report_functions() {
    Registry& r = registry();
    register_function("NPRINTNEW", &NPRINTNEW);
    register_function("SPRINTSUM", &SPRINTSUM);
    // Methods and properties by name: NPRINT:<method>(object, arguments ...), NPRINT:GET and NPRINT:SET
    // (object, property[, value]).
    for (const char* method : {"ADDLINE", "RHEADER", "ADDPHEADER", "ADDPFOOTER", "ADDRFOOTER", "CLRPHEADER",
                               "CLRPFOOTER", "CLRLINE", "PAGELEFT", "PROLOGUE", "DBEXECUTE", "AREXECUTE", "EPILOGUE",
                               "COLLECT", "PAGEBEFORE", "PAGEAFTER", "STAYON", "RESERVE", "ADDDIVIDER",
                               "CLRDIVIDER"}) {
        const std::string name = method;
        // Each function takes the report as its first argument and passes the rest to send; a
        // first argument that is not a report gives NIL.
        r.add("NPRINT:" + name, [name](Args a) {
            const PagedReportRef report = paged_report_of(arg(a, 0));
            return report && !a.empty() ? report->send(name, a.subspan(1)) : Value();
        });
    }
    r.add("NPRINT:GET", [](Args a) {
        const PagedReportRef report = paged_report_of(arg(a, 0));
        return report ? report->slot(arg(a, 1).text_or()) : Value();
    });
    r.add("NPRINT:SET", [](Args a) {
        const PagedReportRef report = paged_report_of(arg(a, 0));
        // NPRINT:SET answers whether the property was actually set.
        return Value(report && report->set_slot(arg(a, 1).text_or(), arg(a, 2)));
    });
    register_function("FINDFIRSTINDEX", &FINDFIRSTINDEX);
    register_function("AADD2ARRAY", &AADD2ARRAY);
    register_function("GET2ARRAY", &GET2ARRAY);
    register_function("LEN2ARRAY", &LEN2ARRAY);
    register_function("AEVAL2ARRAY", &AEVAL2ARRAY);
    register_function("ACOPY2ARRAY", &ACOPY2ARRAY);
    register_function("ISLPT", &ISLPT);
}

}  // namespace vk::printing
