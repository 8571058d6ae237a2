/*
 * Brings the program's process-wide state back to its starting point and fills the by-name
 * function registry. reset_program_state calls each subsystem's reset or clear routine in turn,
 * starting with the platform. It then empties the settable dialog and progress hooks and ends by
 * calling register_all_functions. register_all_functions calls each subsystem's registration
 * routine in a fixed sequence, with no branching, so every routine runs on every reset. Because
 * registration is the last step, its entries are the ones in force when a reset returns, in place
 * of whatever a test had entered before.
 */
#include "app_init.h"

#include "assets/card_hotkeys.h"
#include "assets/code_registers.h"
#include "assets/card_printout.h"
#include "assets/calendar.h"
#include "assets/card_register.h"
#include "assets/card_search.h"
#include "assets/core_functions.h"
#include "assets/menus.h"
#include "assets/install_groups.h"
#include "assets/module_params.h"
#include "assets/multi_choice.h"
#include "assets/param_dialogs.h"
#include "assets/suite_users.h"
#include "assets/text_helpers.h"
#include "bank/amount_words.h"
#include "bank/bank_export.h"
#include "bank/bank_standards.h"
#include "bank/form_export.h"
#include "bank/cash_desks.h"
#include "bank/currencies.h"
#include "bank/document_kinds.h"
#include "bank/finance_documents.h"
#include "bank/rate_dialogs.h"
#include "bank/rate_lookup.h"
#include "bank/rates.h"
#include "bank/transfer_editor.h"
#include "bank/transfer_orders.h"
#include "catalogue/suite_helpers.h"
#include "catalogue/suite_tables.h"
#include "depreciation/asset_registers.h"
#include "depreciation/insurance.h"
#include "depreciation/stock_taking.h"
#include "depreciation/period_close.h"
#include "depreciation/year_close.h"
#include "depreciation/plan.h"
#include "documents/document_register.h"
#include "documents/algorithm_editors.h"
#include "documents/posting_generator.h"
#include "documents/vouchers.h"
#include "depreciation/write_offs.h"
#include "platform/dbf/dbf.h"
#include "platform/expr/library.h"
#include "platform/os/file_handles.h"
#include "platform/functions.h"
#include "printing/printer_config.h"
#include "printing/printing.h"
#include "data_sets/archive_dialogs.h"
#include "data_sets/data_set_screens.h"
#include "reports/reports.h"
#include "screen/form_reader.h"
#include "screen/frames.h"
#include "screen/key_names.h"
#include "screen/memo_edit.h"
#include "screen/stores.h"
#include "startup/error_handler.h"
#include "startup/helpers.h"
#include "startup/param_store.h"
#include "startup/path_helpers.h"
#include "startup/shell.h"
#include "startup/starter.h"
#include "startup/tagged_text.h"
#include "startup/text_files.h"
#include "startup/users.h"
#include "startup/versions.h"
#include "startup/windows.h"
#include "startup/work_areas.h"
#include "tables/catalogue.h"
#include "tables/change_register.h"
#include "tables/data_groups.h"
#include "tables/data_sets.h"
#include "tables/file_utils.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/table_repair.h"

namespace vk {

// Nothing here catches an exception, so one thrown by an early reset stops every later step, the
// registration at the end included.
void reset_program_state() {
    reset_platform_state();
    startup::reset_users();
    startup::reset_startup();
    startup::reset_versions();
    startup::reset_shell();
    startup::clear_param_store();
    tables::ERASECHECKED();
    tables::reset_data_sets();
    tables::reset_change_register();
    printing::reset_printer_config();
    // reader_settings() hands back something assignable, and assigning {} replaces it with a
    // value-initialised settings object, which puts the form reader's settings back as new.
    screen::reader_settings() = {};
    screen::trace_init();
    assets::clear_state_slots();
    assets::forget_kept_values();
    assets::SOUSET({});
    bank::reset_print_currency();
    bank::reset_bank_dictionary();
    bank::reset_form_export();
    bank::EMPTYDRDLIST();
    bank::reset_user_identifiers();
    assets::forget_search_entries();
    reports::forget_remembered_ranges();
    depreciation::forget_stock_taking_ranges();
    // The stand-ins tests put in place of the dialogs and the progress window.
    assets::set_set_chooser({});
    assets::set_card_search_dialog({});
    depreciation::set_close_progress({});
    // Runs last, after every reset and after the hooks are emptied, so the by-name entries it
    // makes are the ones in force when reset_program_state returns.
    register_all_functions();
}

// Calls each subsystem's registration routine in a fixed sequence: platform, start-up, screen,
// assets, tables (with the windows functions between the change register and the data sets),
// printing, reports, data-set screens, documents, depreciation, bank and catalogue. Nothing is
// returned or checked, so a routine that throws stops every routine after it.
void register_all_functions() {
    // Each subsystem enters its by-name functions here as it lands.
    register_platform_functions();
    startup::register_param_functions();
    startup::register_helpers();
    startup::register_tagged_text();
    startup::register_path_helpers();
    startup::register_text_files();
    startup::register_work_areas();
    startup::register_startup_functions();
    startup::register_error_functions();
    startup::register_user_functions();
    startup::register_version_functions();
    startup::register_shell_functions();
    screen::register_screen_functions();
    screen::register_form_functions();
    screen::register_memo_functions();
    screen::register_key_names();
    assets::register_asset_menu_functions();
    assets::register_calendar_functions();
    assets::register_text_helpers();
    assets::register_module_param_functions();
    assets::register_param_dialog_functions();
    assets::register_core_functions();
    assets::register_card_hotkey_functions();
    assets::register_card_printout_functions();
    assets::register_code_register_functions();
    assets::register_multi_choice_functions();
    assets::register_suite_user_functions();
    assets::register_suite_user_screen_functions();
    assets::register_install_group_functions();
    tables::register_catalogue_functions();
    tables::register_lock_functions();
    tables::register_opener_functions();
    tables::register_file_utility_functions();
    tables::register_table_repair_functions();
    tables::register_change_register_functions();
    startup::register_windows_functions();
    tables::register_data_set_functions();
    tables::register_set_list_functions();
    tables::register_data_group_functions();
    printing::register_printing_functions();
    reports::register_report_functions();
    data_sets::register_data_set_screen_functions();
    data_sets::register_archive_functions();
    documents::register_posting_generator_functions();
    documents::register_algorithm_editor_functions();
    documents::register_document_register_functions();
    documents::register_voucher_functions();
    depreciation::register_write_off_functions();
    depreciation::register_period_close_functions();
    depreciation::register_year_close_functions();
    depreciation::register_plan_functions();
    depreciation::register_asset_register_functions();
    depreciation::register_insurance_functions();
    depreciation::register_stock_taking_functions();
    bank::register_rate_functions();
    bank::register_rate_lookup_functions();
    bank::register_rate_dialog_functions();
    bank::register_currency_functions();
    bank::register_cash_desk_functions();
    bank::register_document_kind_functions();
    bank::register_finance_document_functions();
    bank::register_amount_words_functions();
    bank::register_bank_standard_functions();
    bank::register_transfer_order_functions();
    bank::register_transfer_editor_functions();
    bank::register_bank_export_functions();
    catalogue::register_suite_helpers();
    catalogue::register_suite_tables();
}

}  // namespace vk
