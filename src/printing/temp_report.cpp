#include "printing/temp_report.h"

#include <cmath>
#include <filesystem>

#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/os/clock.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "platform/vars/variables.h"
#include "printing/destination.h"
#include "printing/device_output.h"
#include "printing/line_report.h"
#include "printing/print_target.h"
#include "screen/register_engine.h"
#include "startup/alert_by_name.h"
#include "tables/opener.h"

namespace vk::printing {
namespace fs = std::filesystem;

namespace {

constexpr int kTempArea = 251;
constexpr unsigned char kKeepTogether = 255;

std::string head(size_t i) {
    const Value h = vars().get("TMPHEAD");
    return h.is_array() && h.size() >= i ? h.at(i).text_or() : "";
}

// The text of a line: a keep-together line from its third character.
std::string line_text(const std::string& txt) {
    if (!txt.empty() && static_cast<unsigned char>(txt[0]) == kKeepTogether) return txt.size() > 2 ? txt.substr(2) : "";
    return txt;
}

void WNAGTMP() {
    const std::string heading = head(3);
    const int width = static_cast<int>(std::max(dbf::get("TXT").text_or().size(), heading.size()));
    N_POCZ(width, Value(head(1)), Value(head(2)), Value());
    if (!text::alltrim(heading).empty()) print_line_at(heading);
}

void WLINTMP() {
    const std::string txt = dbf::get("TXT").text_or();
    if (!txt.empty() && static_cast<unsigned char>(txt[0]) == kKeepTogether) {
        SPR_STRONY(txt.size() > 1 ? static_cast<unsigned char>(txt[1]) : 0);
    }
    print_line_at(text::rtrimmed(line_text(txt)));
}

std::string pad77(const std::string& s) {
    std::string out = s.substr(0, 77);
    out.resize(77, ' ');
    return out;
}

void ENAGTMP() {
    const std::string heading = text::alltrim(head(3)).empty() ? head(1) : head(3);
    const int row = screen::MW_LINIA() + 2;
    term::write_at(row, 1, pad77(heading), term::attr_of(vars().get("C_1").text_or(), term::standard()));
}

void ELINTMP(int row) { term::write_at(row, 2, pad77(line_text(dbf::get("TXT").text_or()))); }

}  // namespace

void TMPADDLINE(const std::string& text) {
    dbf::AreaScope scope(kTempArea);
    if (!dbf::used()) return;
    dbf::append();
    dbf::put("TXT", Value(text));
}

void TMPREPORT(const Value& fill, const Value& fields, const Value& direct_print) {
    const term::Region screen = term::save_region(0, 0, term::kRows - 1, term::kCols - 1);
    Variables::Frame frame;
    for (const char* name : {"NZ", "ZB", "ZBS", "NT"}) vars().declare_private(name, Value("TMP"));
    vars().declare_private("TMPHEAD", Value::make_array({Value(""), Value(""), Value("")}));
    vars().declare_private("T", Value("D"));
    vars().declare_private("LW", Value(0));
    vars().declare_private("LS", Value(1));
    vars().declare_private("LP", Value(0));
    vars().declare_private("TWYB", Value(" "));

    // "$" and the seconds since midnight, in the program's private directory.
    const fs::path& dir = private_temp_dir();
    tables::TableDescriptor d;
    d.number = kTempArea;
    d.alias = "TMP";
    d.dir_source = dir.empty() ? "" : os::from_host(dir) + "\\";
    long seconds = std::lround(os::local_time().seconds);
    std::error_code ec;
    do {
        d.dbf = "$" + std::to_string(seconds++) + ".DBF";
    } while (!dir.empty() && fs::exists(dir / d.dbf, ec));
    if (fields.is_array() && fields.size() > 0) {
        for (const Value& f : *fields.array()) d.fields.push_back(tables::field_from_value(f));
    } else {
        d.fields.push_back({"TXT", 'C', 80, 0});
    }
    const int area = dbf::select();
    if (dir.empty() || !tables::DBFOPEN(d, "AEX")) {
        startup::alert("Brak dostępu do zbioru tymczasowego!");
        dbf::select(area);
        term::restore_region(screen);
        return;
    }
    dbf::select(kTempArea);
    Value result = fill.is_block() ? fill.block()->call({}) : Value();
    if (!result.empty()) {
        term::restore_region(screen);
        dbf::select(kTempArea);
        dbf::commit();
        dbf::go_top();
        if (!dbf::eof()) {
            if (direct_print.is_text()) {
                WYDRUKUJ(Value(), "");
                dbf::go_top();
                vars().declare_private("czy_zb", Value(true));
            }
            WYDRUK();
        }
    }
    dbf::close(kTempArea);
    fs::remove(dir / d.dbf, ec);
    dbf::select(area);
    term::restore_region(screen);
}

void register_temp_report_functions() {
    Registry& r = registry();
    register_function("TMPREPORT", &TMPREPORT);
    register_function("TMPADDLINE", &TMPADDLINE);
    r.add("WGLOTMP", [](Args) { return Value(); });
    register_function("WNAGTMP", &WNAGTMP);
    register_function("WLINTMP", &WLINTMP);
    register_function("ENAGTMP", &ENAGTMP);
    register_function("ELINTMP", &ELINTMP);
}

}  // namespace vk::printing
