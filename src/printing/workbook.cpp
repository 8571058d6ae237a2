#include "printing/workbook.h"

#include <sys/stat.h>
#include <xlsxwriter.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/os/desktop.h"
#include "platform/os/paths.h"
#include "platform/os/temp_files.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"
#include "printing/exports.h"
#include "printing/file_dialogs.h"
#include "startup/alert_by_name.h"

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
    cells_.clear();
    saved_as_.clear();
    open_ = true;
    CurrRow = 1;
    return lInitOle = true;
}

bool TOleDrvr::Create() {
    return lInitOle;
}

void TOleDrvr::SetCell(int row, int col, const std::string& text) {
    if (!open_ || row < 1 || col < 1) return;
    // The report's padding goes; a text a spreadsheet program would take for a formula keeps a leading blank.
    std::string value(text::alltrim(text));
    if (!value.empty() && value[0] == '=') value[0] = ' ';
    cells_.push_back({row, col, std::move(value), text.size()});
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
    int col = 0;
    for (const Value& c : *cells.array()) SetCell(CurrRow, ++col, c.text_or());
    ++CurrRow;
}

std::string TOleDrvr::save_to(const std::string& file) {
    if (std::string refusal = output_refusal(file); !refusal.empty()) return refusal;
    const fs::path temp = os::to_host(temp_);
    const std::string tmpdir = os::private_temp_dir().string();
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char*>(tmpdir.c_str());
    lxw_workbook* book = workbook_new_opt(temp.c_str(), &options);
    if (!book) return std::strerror(errno ? errno : ENOMEM);
    lxw_worksheet* sheet = workbook_add_worksheet(book, "Arkusz1");
    lxw_format* font = workbook_add_format(book);
    const std::string font_name = text::cp852_to_utf8(cFont);
    format_set_font_name(font, font_name.c_str());
    format_set_font_size(font, iSize);
    worksheet_set_column(sheet, 0, LXW_COL_MAX - 1, LXW_DEF_COL_WIDTH, font);
    // Each column as wide as the report's column (its widest cell as the report laid it out).
    std::map<int, size_t> widths;
    for (const Cell& c : cells_) widths[c.col] = std::max(widths[c.col], c.width);
    for (const auto& [col, width] : widths)
        if (col <= LXW_COL_MAX)
            worksheet_set_column(sheet, static_cast<lxw_col_t>(col - 1), static_cast<lxw_col_t>(col - 1),
                                 static_cast<double>(std::max<size_t>(width, 1)) + 1, font);
    for (const Cell& c : cells_) {
        const auto row = static_cast<lxw_row_t>(c.row - 1);
        const auto col = static_cast<lxw_col_t>(c.col - 1);
        if (ISVALUENUMERIC(c.text)) {
            // Grouping and the blanks after a sign go (" - 280.00" is -280).
            const std::string number = DELSEP(DELSEP(c.text, ","), " ");
            worksheet_write_number(sheet, row, col, std::strtod(number.c_str(), nullptr), font);
        } else {
            worksheet_write_string(sheet, row, col, text::cp852_to_utf8(c.text).c_str(), font);
        }
    }
    if (const lxw_error e = workbook_close(book); e != LXW_NO_ERROR) return lxw_strerror(e);
    const fs::path target = os::to_host(file);
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        // Another file system: copied, then the temporary file removed.
        ec.clear();
        fs::copy_file(temp, target, fs::copy_options::overwrite_existing, ec);
        if (ec) return ec.message();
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
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(os::to_host(temp_), ec);
    }
    temp_.clear();
    cells_.clear();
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
    if (open_ && cells_.empty()) drop();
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
