/*
 * Registers the module's shared helpers and its card, code, picker, workspace and screen functions
 * under their call names, by calling each group's own registration function in turn.
 */
#include "assets/core_functions.h"

#include "assets/asset_workspace.h"
#include "assets/card_header.h"
#include "assets/card_picker.h"
#include "assets/card_register.h"
#include "assets/card_screens.h"
#include "assets/code_lookups.h"
#include "assets/form_helpers.h"
#include "assets/numbering_tables.h"
#include "assets/report_filter.h"
#include "assets/validators.h"
#include "assets/value_formulas.h"

namespace vk::assets {

// The calls run in the order listed; each takes no arguments and returns nothing, so this order is
// the only link between them that can be seen here.
void register_core_functions() {
    register_numbering_tables();
    register_form_helpers();
    register_value_formulas();
    register_asset_validators();
    register_report_filter();
    register_card_register_functions();
    register_code_lookup_functions();
    register_card_picker_functions();
    register_asset_workspace_functions();
    register_card_header_functions();
    register_card_screen_functions();
}

}  // namespace vk::assets
