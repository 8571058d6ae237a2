#include "reports/reports.h"

#include "reports/dispatcher.h"
#include "reports/opening_balance.h"
#include "reports/write_off_reports.h"

namespace vk::reports {

void register_report_functions() {
    register_dispatcher_functions();
    register_opening_balance_functions();
    register_write_off_report_functions();
}

}  // namespace vk::reports
