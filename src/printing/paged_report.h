// Paged reports: an object collects the lines a callback adds for each record of the current table (or each
// element of an array) into pages with a title block, page headers and footers, report footers and the closing
// line, and emits whole pages to the printer object, the output file or an export writer. Lines wider than the
// paper may be split into column parts printed after the main part. The summing variant describes its lines as
// column definitions and keeps page sums carried from page to page.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"
#include "printing/printer_object.h"
#include "tables/file_utils.h"

namespace vk::printing {

class PagedReport : public Object, public std::enable_shared_from_this<PagedReport> {
  public:
    // summing: the column-definition variant with page sums.
    PagedReport(Value callback, bool summing);
    std::string class_name() const override { return "NPRINT"; }
    // A print file written as one job (paged_report.cpp).
    struct FileJob;

    // Properties.
    int COUNT = 0;
    int RECCOUNT = 0;
    std::shared_ptr<tables::BinaryFile> FILE;
    bool LASTPAGE = false;
    bool BEFORELPAGE = false;
    int LINE = 1;
    int PAGE = 1;
    int PGLENGTH = 66;
    int PGWIDTH = 0;
    int PGWIDMAX = 80;
    PrinterRef PRNOBJECT;
    Value CARGO;
    bool CONTINUE = true;
    int ISHEAD = 1;
    int ISEMPTY = 1;
    std::string NAME;
    std::vector<int> DIVIDER;
    bool DIVIDEBLOCK = false;
    // The summing variant's own.
    bool ISPAGESUM = false;
    std::vector<std::string> TEXTSUM{"Obroty strony", "Obroty z przeniesienia", "Obroty do przeniesienia"};
    bool FILLCHAR = false;
    bool ISFIRSTPAGE = true;

    bool summing() const { return summing_; }

    // Methods; each returns the object (PAGELEFT the free lines). A line is a text, or a row of cells during an
    // export; for the summing variant a column definition {cells, widths}.
    PagedReport& ADDLINE(const Value& line);
    PagedReport& RHEADER(const Value& text, int n);
    PagedReport& ADDPHEADER(const Value& line);
    PagedReport& ADDPFOOTER(const Value& line);
    PagedReport& ADDRFOOTER(const Value& line);
    PagedReport& CLRPHEADER();
    PagedReport& CLRPFOOTER();
    PagedReport& CLRLINE();
    int PAGELEFT() const;
    PagedReport& PROLOGUE();
    // Runs over the current table: from the soft-seeked text key while the index key begins with it (else all
    // records), collecting the records for which the condition (a block) holds.
    PagedReport& DBEXECUTE(const Value& key = {}, const Value& condition = {});
    PagedReport& AREXECUTE(const Value& array, int first = 1, int count = -1);
    PagedReport& EPILOGUE();
    PagedReport& COLLECT(const Value& item);
    PagedReport& PAGEBEFORE();
    PagedReport& PAGEAFTER();
    PagedReport& STAYON();
    PagedReport& RESERVE(int n);
    PagedReport& ADDDIVIDER(int position);
    PagedReport& CLRDIVIDER();

    // Properties by name (case-insensitive): NIL for an unknown one; set_slot false for one not settable.
    Value slot(std::string_view name) const;
    bool set_slot(std::string_view name, const Value& value);
    // A method by name with its arguments; NIL for an unknown one.
    Value send(std::string_view method, Args args);

  private:
    struct PartFile {
        std::string host;
        int fd = -1;
    };
    Value self();
    bool goes_on();
    void status(const std::string& text) const;
    void call_back(const Value& item);
    void emit_page();
    void emit_full_pages();
    void emit_one(std::vector<Value> lines);
    bool decide_split();
    void close_parts(bool remove);
    void output_parts();
    void write_out(const std::string& bytes);
    void end_run();
    std::string rule(int width) const;
    std::vector<Value> title_block() const;
    int title_lines() const;
    int closing_lines() const;
    // The summing variant's evaluation of definitions into text lines.
    std::vector<std::string> evaluate(const Value& definition, std::vector<double>* sums) const;
    std::vector<Value> evaluate_all(const std::vector<Value>& definitions) const;
    std::vector<Value> sum_lines() const;
    int sum_line_count() const;

    Value callback_;
    bool summing_ = false;
    std::vector<Value> rheader_{Value(""), Value(""), Value("")};
    std::vector<Value> pheaders_, pfooters_, rfooters_;
    std::vector<Value> pending_;     // lines added for the current item
    std::vector<Value> definitions_; // the summing variant's line definitions
    std::vector<Value> buffer_;      // the page buffer
    std::vector<Value> footer_copy_; // this page's footers
    int reserve_ = 0;
    bool break_before_ = false, break_after_ = false, stay_on_ = false;
    std::string prefix_, new_page_, new_line_;
    bool eject_ = false, paper_ = true, to_object_ = false, to_export_ = false;
    std::vector<int> splits_;
    std::vector<PartFile> parts_;
    bool split_decided_ = false;
    bool stream_was_open_ = false;
    std::string stream_path_;
    // The print file being written as one job; none when the report goes elsewhere.
    std::shared_ptr<FileJob> job_;
    void finish_file_job();
    PrinterRef saved_local_;
    bool set_local_ = false;
    bool first_emitted_ = false;
    // Page sums by slot: this page's, carried in, and those of the current item not yet on the page.
    std::vector<double> page_sums_, carried_, item_sums_;
};
using PagedReportRef = std::shared_ptr<PagedReport>;

PagedReportRef NPRINTNEW(const Value& callback = {});
PagedReportRef SPRINTSUM(const Value& callback = {});
// The report object of a value (nullptr for anything else).
PagedReportRef paged_report_of(const Value& value);

// Arrays kept as chunks of at most 4096 elements: the chunk to append to (a chunk added when the last is
// full), append, element n (1-based), length, evaluation of each element, and a plain copy of m elements from n.
inline constexpr size_t kChunk = 4096;
size_t FINDFIRSTINDEX(const Value& chunks);
void AADD2ARRAY(const Value& chunks, const Value& item);
Value GET2ARRAY(const Value& chunks, size_t n);
size_t LEN2ARRAY(const Value& chunks);
void AEVAL2ARRAY(const Value& chunks, const Value& block);
Value ACOPY2ARRAY(const Value& chunks, size_t n, size_t m);
bool ISLPT(const std::string& name);

void register_paged_report_functions();

}  // namespace vk::printing
