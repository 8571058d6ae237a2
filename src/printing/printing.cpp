/*
 * Registers every by-name function of the print pipeline. One entry point calls each module's
 * registration function in turn, and the printer control-code functions are registered here by a
 * local helper. The calls share no state except the registry they add to, so
 * register_printing_functions is the one call that makes the whole set reachable by name.
 */
#include "printing/printing.h"

#include "platform/calls/adapt.h"
#include "printing/column_report.h"
#include "printing/control_codes.h"
#include "printing/destination.h"
#include "printing/exports.h"
#include "printing/form_printer.h"
#include "printing/pdf_writer.h"
#include "printing/device_output.h"
#include "printing/line_report.h"
#include "printing/mail_dialog.h"
#include "printing/mail_params.h"
#include "printing/mail_send.h"
#include "printing/paged_report.h"
#include "printing/print_files.h"
#include "printing/screen_report.h"
#include "printing/text_viewer.h"
#include "printing/print_target.h"
#include "printing/report_filter.h"
#include "printing/report_options.h"
#include "printing/options_dialog.h"
#include "printing/printer_config.h"
#include "printing/printer_dialogs.h"
#include "printing/printer_objects.h"
#include "printing/temp_report.h"

namespace vk::printing {

namespace {

void register_code_functions() {
    Registry& r = registry();
    // PRNPARGET takes its slot from the first argument, and the slot is 0 when that argument is
    // missing or not a number. Only a text second argument is passed on; any other second argument
    // falls back to the one-argument form.
    r.add("PRNPARGET", [](Args a) {
        const int slot = static_cast<int>(arg(a, 0).num_or(0));
        if (a.size() > 1 && arg(a, 1).is_text()) return Value(PRNPARGET(slot, arg(a, 1).text()));
        return Value(PRNPARGET(slot));
    });
    register_function("PRNPARINTER", &PRNPARINTER);
    register_function("PRNGETCODE", &PRNGETCODE);
    register_function("PRNOUTCODE", &PRNOUTCODE);
    register_function("NORMAL", &NORMAL);
    register_function("ELITE", &ELITE);
    register_function("KONDENS", &KONDENS);
    register_function("PRNWIDTH", &PRNWIDTH);
    register_function("PRNWIDMAX", &PRNWIDMAX);
    register_function("PRNLENGTHPRN", &PRNLENGTHPRN);
    register_function("PRNWIDTHPRN", &PRNWIDTHPRN);
}

}  // namespace

// Must run before any pipeline function is looked up by name. Each call adds its module's names to
// the shared registry, and register_code_functions is the local helper above.
void register_printing_functions() {
    register_device_output_functions();
    register_code_functions();
    register_print_target_functions();
    register_line_report_functions();
    register_destination_functions();
    register_column_report_functions();
    register_temp_report_functions();
    register_paged_report_functions();
    register_print_file_functions();
    register_screen_report_functions();
    register_text_viewer_functions();
    register_printer_config_functions();
    register_printer_dialog_functions();
    register_printer_object_functions();
    register_export_functions();
    register_pdf_functions();
    register_report_filter_functions();
    register_report_option_functions();
    register_options_dialog_functions();
    register_form_printer_functions();
    register_mail_param_functions();
    register_mail_dialog_functions();
    register_mail_send_functions();
}

}  // namespace vk::printing
