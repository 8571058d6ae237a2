// Reports exported as tables: a CSV file, an XML Spreadsheet file, or an .xlsx workbook opened in the
// desktop's spreadsheet program. Each writer takes the report's lines as rows of cells (ExportWriter::add)
// while its export runs; the entry points choose the file, run the report into the writer and put back the
// print settings they changed.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value/value.h"
#include "printing/printer_object.h"

namespace vk::printing {

// A cell in the display form of an amount: an optional sign, 1-3 digits then ",ddd" groups, or up to 9 digits
// without grouping, optionally "." and decimals, no leading zero but a lone one ("1,234.56", "-0.50", "12",
// "1000"). Codes ("00123", "5260250995"), dates ("2024.05.31") are text.
bool ISVALUENUMERIC(const std::string& text);
// Swaps "," and ".".
std::string COMADOT(std::string text);
// Removes every occurrence of sep.
std::string DELSEP(std::string text, const std::string& sep);

// A text (UTF-8 or a single-byte code page) holding only characters XML 1.0 allows: a NUL (the padding of a
// field written by another program) becomes a blank, every other control character but tab, line feed and
// carriage return is dropped.
std::string xml_allowed(std::string_view text);
// What the CSV and XML writers share: the file checks, the print stream directed into the file (the previous
// print file opened again at the end), writing a line of their own through the device output.
class FileExportWriter : public ExportWriter, public Object {
  public:
    bool writing_own_line() const override { return Hide; }
    bool ready() const { return ready_; }
    const std::string& file_name() const { return cFileName; }
    // Writes text and CR LF through the device output as the writer's own line (not taken as cells).
    void WriteLn(const std::string& text);
    // After Destroy: true when the export got no cell (a report with no data); it leaves no file.
    bool remove_when_empty() const;

    int CurrRow = 1;
    bool Hide = false;
    bool OpenRow = false;

  protected:
    // Checks that the file can be written; false after the message. The file is made, and the print stream
    // directed into it, with the first output.
    bool open_file(const Value& file);
    // Writes raw bytes into the file. Bytes that are no output of their own (a file's head and tail, the
    // framing of rows) wait for output to go with; the file is made with the first output.
    void put(const std::string& bytes, bool output = true);
    // Closes the file and opens the previous print file again; false after a message when the file could not
    // be written whole.
    bool close_file();
    void not_ready() const;
    virtual std::string kind_name() const = 0;

    bool ready_ = false;
    bool has_cells_ = false;  // a row of cells was written
    std::string cFileName;

  private:
    // Directs the print stream into the file (made then); false when it cannot be opened.
    bool open_now();

    bool had_stream_ = false;
    std::string old_stream_;
    std::string held_;     // bytes waiting for output to go with
    bool opened_ = false;  // the print stream goes into the file
    bool made_ = false;    // the file was made
    bool write_failed_ = false;
};

class TCSVDrvr : public FileExportWriter {
  public:
    std::string class_name() const override { return "TCSVDRVR"; }
    Kind kind() const override { return Kind::Csv; }
    // Asks the separator, then opens the file; false when cancelled or the file cannot be written.
    bool Create(const Value& file);
    void SetCell(const std::string& text);
    void WriteRow();
    bool Destroy();
    // A cell: CP852 text converted to Windows-1250. A row is written after its cells.
    void add(const Value& cells) override;

    std::string cSeparator = ",";
    std::vector<std::string> aCells;

  private:
    std::string kind_name() const override { return "CSV"; }
};

class TXmlDrvr : public FileExportWriter {
  public:
    std::string class_name() const override { return "TXMLDRVR"; }
    Kind kind() const override { return Kind::Xml; }
    bool Create(const Value& file);
    void NewRow();
    void EndRow();
    void SetCell(const std::string& text);
    bool Destroy();
    // Cells converted from CP852 to UTF-8; every line (a row of cells or not) opens a new row.
    void add(const Value& cells) override;

  private:
    std::string kind_name() const override { return "XML"; }
};

// The default CSV separator offered; SETCSVSEPARATOR sets it when given text and returns the old one.
std::string SETCSVSEPARATOR(const Value& separator = {});

// The export files chosen by the user ("" when cancelled).
std::string GETFILETOSAVE(const Value& name = {});
std::string GETCSVFILETOSAVE(const Value& name = {});

// The exports of a report (the destination dialog's "Zbiór CSV", "Zbiór XML", "Excel").
void PRNTOCSV(const std::string& name);
void PRNTOXML(const std::string& name);
bool PRNTOEXCEL(const std::string& name);
// Opens the exported XML file with the program of the settings (when asked to); the program's result, 33 when
// it started.
int OPENXML(const std::string& file);
// The dialog of the export settings.
void KORAPARSEXC();

bool ISPUREEXCEL();
bool ISXML();
bool ISACTIVEXML();
bool ISACTIVECSV();
std::shared_ptr<TCSVDrvr> GETPRNCSV();
std::shared_ptr<TXmlDrvr> GETPRNXML();
class TOleDrvr;
std::shared_ptr<TOleDrvr> GETPRNEXCEL();

void register_export_functions();

}  // namespace vk::printing
