// The spreadsheet export: the report's rows become an .xlsx workbook, made in the private temporary directory
// and then shown in the desktop's spreadsheet program, saved under a name the user gives, or dropped.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/value/value.h"
#include "printing/printer_object.h"

// The workbook library's objects.
struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace vk::printing {

class TOleDrvr : public ExportWriter, public Object {
  public:
    ~TOleDrvr() override;
    std::string class_name() const override { return "TOLEDRVR"; }
    Kind kind() const override { return Kind::Spreadsheet; }

    // Starts a new workbook; false with the reason in cMsgErr when its file cannot be made.
    bool New();
    // Applies the font to all cells; true when the workbook was started.
    bool Create();
    // A cell (row and column from 1) of program text; a text beginning with "=" gets a blank before it.
    // Amounts in their display form become numbers. The cells go into the workbook's file as they come, in
    // memory that does not grow with the rows: a row must not come before one already written (a report's rows
    // come in their order); a cell of such a row is dropped.
    void SetCell(int row, int col, const std::string& text);
    void SetFont(const std::string& name);
    void SetSize(int size);
    // Shows the workbook: saved under a free name (the report's, else the module's short name + "_raport";
    // numbered when taken) in DODEXCDIR or the current directory and opened with the desktop's program; the
    // driver lets go of it.
    void SetVisible(bool on);
    // True when the workbook is closed (saved, shown or dropped); a workbook holding cells is not closed.
    bool CloseWorkBook();
    // Closes the workbook, asking what to do with one that was not saved.
    void Quit();
    void Destroy();
    // A row of cells (CP852) at the current row; every line advances the row.
    void add(const Value& cells) override;
    // The report's first title line, the workbook's title (the first one given counts).
    void title(const std::string& text) override {
        if (title_.empty()) title_ = text;
    }

    bool lInitOle = false;
    std::string cFont = "Arial";
    int iSize = 12;
    std::string cMsgErr;
    int CurrRow = 1;
    std::string report_name;  // what the workbook's file is named after
    // Where the workbook went when it was saved or shown ("" otherwise).
    const std::string& saved_as() const { return saved_as_; }

  private:
    // Ends the workbook's file (once; "" or the error text), then moves it to the file; "" or the error text.
    std::string finish();
    // The format of an amount's cell by its display form.
    lxw_format* number_format(const std::string& amount);
    std::string save_to(const std::string& file);
    void drop();

    std::string temp_;     // program path in the private temporary directory
    std::string tmpdir_;   // where the library keeps the sheet's rows meanwhile
    lxw_workbook* book_ = nullptr;  // until the file is ended
    lxw_worksheet* sheet_ = nullptr;
    lxw_format* font_ = nullptr;
    std::map<size_t, lxw_format*> number_formats_;  // by the number of decimals
    // Each column's widest cell as the report laid it out (at least 1; 0: none), of the rows of several cells
    // and of the rows of one.
    std::vector<size_t> widths_, lone_widths_;
    std::string title_;
    std::string saved_as_;
    std::string finish_error_;
    bool has_cells_ = false;
    bool open_ = false;
};

// The message of an export that did not start.
std::string workbook_failure(const std::string& error);

}  // namespace vk::printing
