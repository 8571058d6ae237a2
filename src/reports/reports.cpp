/*
 * Gathers the register reports into two entry points. One registers the by-name functions of every
 * report module. The other returns the dialog ranges remembered by the card, plan and stock-taking
 * reports to their first values.
 */
#include "reports/reports.h"

#include "reports/card_reports.h"
#include "reports/code_printouts.h"
#include "reports/cost_accounts.h"
#include "reports/depreciation_split.h"
#include "reports/depreciation_states.h"
#include "reports/dispatcher.h"
#include "reports/document_forms.h"
#include "reports/document_reports.h"
#include "reports/insurance_report.h"
#include "reports/liquidated_assets.h"
#include "reports/opening_balance.h"
#include "reports/plan_printouts.h"
#include "reports/stock_taking_report.h"
#include "reports/turnover_sheets.h"
#include "reports/voucher_printout.h"
#include "reports/write_off_reports.h"
#include "reports/yearly_reports.h"

namespace vk::reports {

// Only delegates: each report module registers its own functions, and nothing here keeps state of
// its own.
void register_report_functions() {
    register_dispatcher_functions();
    register_card_report_functions();
    register_depreciation_state_functions();
    register_depreciation_split_functions();
    register_cost_account_functions();
    register_liquidated_asset_functions();
    register_document_report_functions();
    register_document_form_functions();
    register_turnover_functions();
    register_yearly_report_functions();
    register_opening_balance_functions();
    register_plan_printout_functions();
    register_write_off_report_functions();
    register_insurance_report_functions();
    register_code_printout_functions();
    register_voucher_printout_functions();
    register_stock_taking_report_functions();
}

// These three modules are the ones whose ranges are reset here; the stock-taking one sets
// kept_stock_range back to a default-built StockRange.
void forget_remembered_ranges() {
    forget_card_report_ranges();
    forget_plan_ranges();
    forget_stock_range();
}

}  // namespace vk::reports
