/*
 * Shared fixture for the printing tests. SetUp makes a fresh temporary root, closes databases,
 * releases variables, puts in a scripted terminal backend, and fixes the clock, date format and
 * user. It records every dialog's initial choice and button captions, then clears each printer
 * hook and sets known config slots. TearDown clears the hooks again, restores the registry
 * functions saved in saved_ and removes the root last. SpoolPrintTest adds a spool of two printers
 * with LASER as default, plus a printer driver file under TQ/INSTAL. Helpers write and read files
 * under the root and run shell commands.
 */
#include "print_fixture.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app_init.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/term/alert_stand_in.h"
#include "platform/term/backend.h"
#include "platform/term/print_stream.h"
#include "platform/term/term.h"
#include "platform/text/format.h"
#include "platform/vars/variables.h"
#include "printing/control_codes.h"
#include "printing/device_output.h"
#include "printing/print_files.h"
#include "printing/printer_config.h"
#include "screen/colors.h"
#include "screen/dialog.h"
#include "startup/users.h"

namespace vk::test {

namespace fs = std::filesystem;

void PrintTest::SetUp() {
    // Functions are registered once per process, since the registry outlives each test.
    static bool registered = false;
    if (!registered) register_all_functions();
    registered = true;
    temp_.emplace("vk-printing");
    root_ = temp_->path();
    dbf::close_all();
    vars().release_all();
    term::reset();
    term::clear_bindings();
    screen::roles() = screen::default_roles();
    screen::build_color_variables();
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    text::date_settings().format = "yyyy.mm.dd";

    clock.emplace(Date::from_ymd(2024, 3, 15), 12 * 3600 + 34 * 60 + 56);
    startup::current_user().name = "Jan Kowalski";
    dialog_.forms = true;
    // Each dialog call records its starting choice in initials and replaces buttons with the
    // captions of its items.
    dialog_.on_call = [this](Args a) {
        const Value& items = arg(a, 1);
        // A list's starting line comes fifth, a button's fourth.
        initials.push_back(static_cast<int>(arg(a, 4).is_number() ? arg(a, 4).num() : arg(a, 3).num_or(1)));
        buttons.clear();
        if (items.is_array())
            for (const Value& b : *items.array()) buttons.push_back(b.text_or());
    };

    // Every hook is cleared before WINCHNG2PRN and before the print stream is closed, so no output
    // is left over from an earlier case.
    printing::set_local_printer(nullptr);
    printing::set_config_printer(nullptr);
    printing::set_export_writer(nullptr);
    printing::take_redirected();
    printing::WINCHNG2PRN();
    term::print_take_pending();
    term::print_close();
    term::set_device(term::Device::Screen);
    term::set_prc(0, 0);
    const std::pair<int, Value> defaults[] = {{1, Value("")}, {3, Value(66)},  {4, Value(80)}, {5, Value(true)},
                                              {7, Value(true)}, {16, Value(10)}, {17, Value(false)}, {22, Value(0)}};
    // Every listed slot is given a fixed value so that cases do not depend on each other.
    for (const auto& [slot, value] : defaults) printing::set_config_slot(slot, value);
}

void PrintTest::TearDown() {
    startup::reset_users();
    term::print_take_pending();
    term::print_close();
    term::set_device(term::Device::Screen);
    printing::set_local_printer(nullptr);
    printing::set_config_printer(nullptr);
    printing::set_export_writer(nullptr);
    printing::set_printer_jobs(nullptr);
    printing::set_print_viewers(nullptr);
    dbf::close_all();
    vars().release_all();
    // Functions replaced during the case are put back, then the list is cleared so they are not
    // restored twice.
    for (const FunctionEntry& e : saved_) registry().add(e.name, e.fn, e.trust);
    saved_.clear();
    clock.reset();
    term::set_backend(std::make_unique<term::ScriptedBackend>());
    // The temporary directory is removed after the databases and the print stream are closed.
    temp_.reset();
}

void PrintTest::real_dialog() {
    term::set_alert_stand_in(nullptr);  // the capture puts back what was before it when the case ends
}

void PrintTest::keys(const std::string& script) {
    // A new backend replaces the old one, dropping any keys not yet read.
    auto backend = std::make_unique<term::ScriptedBackend>();
    backend->add_keys(script);
    term::set_backend(std::move(backend));
}

void SpoolPrintTest::SetUp() {
    PrintTest::SetUp();
    printing::reset_printer_config();
    spool_ = root() / "spool";
    for (const char* p : {"DOT", "LASER"}) fs::create_directories(spool_ / p);
    // The empty DEFAULT file marks LASER as the default printer.
    std::ofstream(spool_ / "LASER" / "DEFAULT");
    ::setenv("VEKST_PRINT_SPOOL", spool_.c_str(), 1);
    write("TQ/INSTAL/PRINTERS.CFG",
          "; drivers\r\n"
          "1,2,3,4,1,2,3,4,5,6\r\n"
          "Zmiana wiersza,Zmiana strony,Gęstość 10 CPI,Gęstość 12 CPI,Gęstość 17 CPI\r\n"
          "EPSON,Epson LX,27 64,27 E 12,13 10,12,18,27 77,15\r\n");
    vars().declare_public("FLAGPRNDFLT", Value(false));
    vars().declare_public("FLAGPRNSNCHR", Value(false));
}

void SpoolPrintTest::TearDown() {
    printing::reset_printer_config();
    ::unsetenv("VEKST_PRINT_SPOOL");
    PrintTest::TearDown();
}

std::string PrintTest::file(const std::string& name) {
    // Pending print output is flushed first so the file read holds everything written.
    term::print_flush();
    std::ifstream in(root_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string command_output(const std::string& command) {
    std::string out;
    // stderr is merged into the output; if popen fails the result is an empty string.
    if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

void PrintTest::write(const std::string& name, const std::string& bytes) {
    // Binary mode writes CR LF and other bytes exactly as given.
    std::ofstream(root_ / name, std::ios::binary) << bytes;
}

}  // namespace vk::test
