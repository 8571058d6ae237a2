#include "printing/workbook.h"

#include <sys/stat.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/os/desktop.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "printing/exports.h"
#include "printing/file_dialogs.h"
#include "screen/dialog.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"

namespace vk::printing {

namespace fs = std::filesystem;

namespace {

constexpr char kNotStarted[] = "CO_E_CLASSSTRING";

// The name proposed for the report (+ a number) + ".xlsx" in the folder that no file has yet.
std::string free_name(const std::string& folder, const std::string& report_name) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    const std::string stem = dir + proposed_file_name(report_name);
    for (int n = 0;; ++n) {
        const std::string name = stem + (n ? std::to_string(n) : std::string()) + ".xlsx";
        std::error_code ec;
        if (!fs::exists(os::to_host(name), ec)) return name;
    }
}

std::string export_folder() {
    return std::string(text::alltrim(vars().get("DODEXCDIR").text_or()));
}

}  // namespace

std::string workbook_failure(const std::string& error) {
    return "Podczas próby wygenerowania raportu wystąpił błąd.;" + error +
           (error == kNotStarted ? ".Prawdopodobnie brak programu MS Excel." : "");
}

TOleDrvr::~TOleDrvr() {
    drop();
}

bool TOleDrvr::New() {
    drop();
    cMsgErr.clear();
    errno = 0;
    temp_ = os::create_temp_file("XLS", "xlsx");
    if (temp_.empty()) {
        cMsgErr = std::strerror(errno ? errno : EACCES);
        return lInitOle = false;
    }
    // Each row goes to the library's file in the private directory as the next one starts: the memory stays
    // the same however many rows the report has.
    tmpdir_ = os::private_temp_dir().string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir_.data();
    book_ = workbook_new_opt(os::to_host(temp_).c_str(), &options);
    sheet_ = book_ ? workbook_add_worksheet(book_, "Arkusz1") : nullptr;
    if (!sheet_) {
        cMsgErr = std::strerror(errno ? errno : ENOMEM);
        drop();
        return lInitOle = false;
    }
    font_ = nullptr;
    number_formats_.clear();
    widths_.clear();
    lone_widths_.clear();
    title_.clear();
    saved_as_.clear();
    finish_error_.clear();
    has_cells_ = false;
    open_ = true;
    CurrRow = 1;
    return lInitOle = true;
}

bool TOleDrvr::Create() {
    return lInitOle;
}

lxw_format* TOleDrvr::number_format(const std::string& amount) {
    // An amount keeps its decimals and grouping ("#,##0.00"); a whole number shown with grouping keeps that; a
    // plain counter (1, 2 ... 1000) stays in the cells' font alone.
    const size_t dot = amount.find('.');
    const size_t decimals = dot == std::string::npos ? 0 : amount.size() - dot - 1;
    if (decimals == 0 && amount.find(',') == std::string::npos) return font_;
    lxw_format*& f = number_formats_[decimals];
    if (!f) {
        f = workbook_add_format(book_);
        const std::string font_name = text::cp852_to_utf8(cFont);
        format_set_font_name(f, font_name.c_str());
        format_set_font_size(f, iSize);
        const std::string code = "#,##0" + (decimals ? "." + std::string(decimals, '0') : std::string());
        format_set_num_format(f, code.c_str());
    }
    return f;
}

void TOleDrvr::SetCell(int row, int col, const std::string& text) {
    if (!book_ || row < 1 || col < 1 || col > LXW_COL_MAX) return;
    if (!font_) {
        // The font in force when the first cell comes: every cell takes it.
        font_ = workbook_add_format(book_);
        const std::string font_name = text::cp852_to_utf8(cFont);
        format_set_font_name(font_, font_name.c_str());
        format_set_font_size(font_, iSize);
    }
    // The report's padding goes; a text a spreadsheet program would take for a formula gets a leading blank
    // (before its "=", which it keeps, so that the cell is the one the other exports hold).
    std::string value(text::alltrim(text));
    if (!value.empty() && value[0] == '=') value.insert(0, 1, ' ');
    const auto r = static_cast<lxw_row_t>(row - 1);
    const auto c = static_cast<lxw_col_t>(col - 1);
    // Grouping and the blanks after a sign go (" - 280.00" is -280).
    const std::string number = ISVALUENUMERIC(value) ? DELSEP(DELSEP(value, ","), " ") : std::string();
    const lxw_error e =
        !number.empty()
            ? worksheet_write_number(sheet_, r, c, std::strtod(number.c_str(), nullptr),
                                     number_format(value))
            : worksheet_write_string(sheet_, r, c, text::cp852_to_utf8(value).c_str(), font_);
    if (e != LXW_NO_ERROR) return;
    has_cells_ = true;
}

void TOleDrvr::SetFont(const std::string& name) {
    cFont = name;
}
void TOleDrvr::SetSize(int size) {
    iSize = size;
}

void TOleDrvr::add(const Value& cells) {
    // A line of the printout's text is no row of cells: it is dropped without leaving an empty row.
    if (!cells.is_array()) return;
    // A row of one cell (a rule, a group's heading) runs on over the empty cells beside it: it widens its
    // column only in a sheet that has no row of several cells.
    std::vector<size_t>& widths = cells.size() > 1 ? widths_ : lone_widths_;
    int col = 0;
    for (const Value& c : *cells.array()) {
        const std::string text = xml_allowed(c.text_or());
        SetCell(CurrRow, ++col, text);
        if (widths.size() < static_cast<size_t>(col)) widths.resize(static_cast<size_t>(col), 0);
        size_t& width = widths[static_cast<size_t>(col) - 1];
        width = std::max({width, text.size(), size_t{1}});
    }
    ++CurrRow;
}

std::string TOleDrvr::finish() {
    if (!book_) return finish_error_;
    // Each column of the report as wide as its widest cell as the report laid it out; only those columns are
    // set, so that the sheet declares the range its cells take and no more.
    const std::vector<size_t>& widths = widths_.empty() ? lone_widths_ : widths_;
    for (size_t col = 0; col < widths.size(); ++col)
        if (widths[col] > 0)
            worksheet_set_column(sheet_, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                                 static_cast<double>(widths[col]) + 1, nullptr);
    // The report's first title line names the workbook.
    lxw_doc_properties properties{};
    const std::string title = text::cp852_to_utf8(title_);
    if (!title.empty()) {
        properties.title = const_cast<char*>(title.c_str());
        workbook_set_properties(book_, &properties);
    }
    // Packing the sheet takes a while for a long report: the message is shown before it starts.
    screen::koment("Proszę czekać, trwa przygotowanie arkusza...");
    term::flush();
    errno = 0;
    const lxw_error e = workbook_close(book_);
    const int system_error = errno;
    screen::koment("");
    book_ = nullptr;
    sheet_ = nullptr;
    font_ = nullptr;
    number_formats_.clear();
    // A file the system would not write (a full disk) is told by the system's reason.
    if (e != LXW_NO_ERROR)
        finish_error_ = system_error != 0 && e != LXW_ERROR_MEMORY_MALLOC_FAILED
                            ? startup::ERRDOSDESC(os::dos_error(system_error))
                            : lxw_strerror(e);
    return finish_error_;
}

std::string TOleDrvr::save_to(const std::string& file) {
    if (std::string refusal = output_refusal(file); !refusal.empty()) return refusal;
    if (std::string error = finish(); !error.empty()) return error;
    const fs::path temp = os::to_host(temp_);
    const fs::path target = os::to_host(file);
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        // Another file system: copied into a new file that takes the name's place, then the temporary file
        // removed.
        std::string bytes;
        int code = os::read_file(temp_, bytes);
        if (code == 0) code = os::replace_host_file(target, bytes);
        if (code != 0) return startup::ERRDOSDESC(code);
        fs::remove(temp, ec);
    }
    // The temporary file was the owner's alone; the saved workbook gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    fs::permissions(target, static_cast<fs::perms>(0666 & ~mask), ec);
    saved_as_ = file;
    open_ = false;
    return {};
}

void TOleDrvr::drop() {
    // A workbook not ended is let go of without writing it. The library's file of the sheet's rows (removed
    // from the directory when it was made) is closed here: freeing the workbook leaves it open.
    if (book_) {
        if (sheet_ && sheet_->optimize_tmpfile) {
            std::fclose(sheet_->optimize_tmpfile);
            sheet_->optimize_tmpfile = nullptr;
        }
        lxw_workbook_free(book_);
    }
    book_ = nullptr;
    sheet_ = nullptr;
    font_ = nullptr;
    number_formats_.clear();
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(os::to_host(temp_), ec);
    }
    temp_.clear();
    widths_.clear();
    lone_widths_.clear();
    has_cells_ = false;
    open_ = false;
}

void TOleDrvr::SetVisible(bool on) {
    if (!on || !open_) return;
    const std::string file = free_name(export_folder(), report_name);
    if (const std::string error = save_to(file); !error.empty()) {
        startup::alert(workbook_failure(error));
        return;
    }
    drop();
    if (!os::open_file(os::to_host(file).string())) startup::alert(workbook_failure(kNotStarted));
}

bool TOleDrvr::CloseWorkBook() {
    if (open_ && !has_cells_) drop();
    return !open_;
}

void TOleDrvr::Quit() {
    while (!CloseWorkBook()) {
        const int answer = startup::alert("Arkusz nie został zapamiętany.",
                                          {"Otwarcie MS Excel", "Zapis", "Porzucenie zmian"});
        if (answer == 1) {
            SetVisible(true);
            drop();  // let go of it whether or not it could be shown
        } else if (answer == 2) {
            Value name(proposed_file_name(report_name));
            Value filters = Value::make_array();
            filters.push(Value("Skoroszyt Microsoft Excel (*.xlsx)"));
            filters.push(Value("*.xlsx"));
            const std::string file = WIN_GETSAVEFILENAME(name, Value(), filters, Value(kSaveFlags),
                                                         Value(export_folder()), Value("xlsx"), Value(1));
            if (file.empty()) continue;
            if (const std::string error = save_to(file); !error.empty()) {
                startup::alert(workbook_failure(error));
            } else {
                drop();
            }
        } else if (answer == 3) {
            drop();
        }
    }
}

void TOleDrvr::Destroy() {
    if (lInitOle) Quit();
    lInitOle = false;
}

}  // namespace vk::printing
