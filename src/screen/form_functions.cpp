// The form reader's by-name entries.
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "screen/field_validators.h"
#include "screen/file_fields.h"
#include "screen/form_reader.h"

namespace vk::screen {
namespace {

// Gives the script-facing value of a field, or nil when there is no field, so each wrapped entry
// below can hand either back.
Value field_value(const GetRef& g) {
    return g ? g->self() : Value();
}

// Holds the block last given to __SETFORMAT; each call replaces the one before.
Value format_callback;

}  // namespace

// Registers each entry under its script name. The validator, file-field and alert-form groups
// register themselves through their own calls at the end.
void register_form_functions() {
    register_function("READMODAL", &READMODAL);
    register_function("NORMALGET", &NORMALGET);
    register_function(
        "GETNEW", +[](Value row, Value col, Value block, Value name, Value picture, Value color) {
            // GETNEW builds a bare field. Row and column fall back to the terminal cursor when
            // they are not numbers. The colour is set only from text; otherwise the field keeps
            // the BGet default.
            auto g = std::make_shared<BGet>();
            g->row = int_of(row, term::cursor_row());
            g->col = int_of(col, term::cursor_col());
            g->block = block;
            g->name = name.text_or();
            g->picture = picture.text_or();
            if (color.is_text()) g->color = color.text();
            return g->self();
        });
    register_function(
        "GETCARGOPREPARE", +[](Value field, Value help, Value prompt, Value desc, Value valid, Value value) {
            // A value that is not a field prepares nothing and gives nil.
            const GetRef g = get_of(field);
            return g ? field_value(GETCARGOPREPARE(g, help, prompt, desc, valid, value)) : Value();
        });
    register_function("ALERTGET", &ALERTGET);
    register_function("BUTTONNEW", &BUTTONNEW);
    register_function("BUTTONOK", &BUTTONOK);
    register_function("BUTTONCANCEL", &BUTTONCANCEL);
    // GETSYSPREPARE takes no arguments and does nothing.
    register_function(
        "GETSYSPREPARE", +[]() {});
    register_function(
        "GETAPPLYKEY", +[](Value field, Value key, Value mouse) {
            // A key for something that is not a field is dropped.
            if (const GetRef g = get_of(field)) GETAPPLYKEY(g, int_of(key), mouse);
        });
    register_function(
        "GETPREVALIDATE", +[](Value field) {
            const GetRef g = get_of(field);
            // When there is no field, the pre-validation counts as refused.
            return g ? GETPREVALIDATE(g) : false;
        });
    register_function(
        "GETPOSTVALIDATE", +[](Value field) {
            const GetRef g = get_of(field);
            return g ? GETPOSTVALIDATE(g) : false;
        });
    register_function(
        "GETDOSETKEY", +[](Value action, Value field) {
            if (const GetRef g = get_of(field)) GETDOSETKEY(action, g);
        });
    register_function(
        "GETACTIVE", +[](Value field) {
            // With a field, that field becomes the active one and the previous active field is
            // returned. Without one, the current active field is returned unchanged.
            if (const GetRef g = get_of(field)) return field_value(GETACTIVE(g));
            return field_value(GETACTIVE());
        });
    register_function("UPDATED", &UPDATED);
    register_function(
        "READKILL", +[](Value flag) { return READKILL(flag.logical_or(true)); });
    register_function(
        "__KILLREAD", +[]() { READKILL(true); });
    register_function(
        "READEXIT",
        +[](Value flag) { return flag.is_logical() ? READEXIT(flag.logical()) : reader_settings().exit; });
    register_function(
        "READINSERT", +[](Value flag) {
            return flag.is_logical() ? READINSERT(flag.logical()) : reader_settings().insert;
        });
    register_function(
        "RANGECHECK", +[](Value field, Value, Value low, Value high) {
            const GetRef g = get_of(field);
            // The second argument is ignored. When the value is not a field, the check passes.
            return g ? RANGECHECK(g, low, high) : true;
        });
    // The confirm setting: a filled field waits for Enter. Returns the setting as it was.
    register_function(
        "READCONFIRM", +[](Value flag) {
            const bool was = reader_settings().confirm;
            if (flag.is_logical()) reader_settings().confirm = flag.logical();
            return was;
        });
    register_function("SETNEXTPOS", &SETNEXTPOS);
    register_function("GETFROMLIST", &GETFROMLIST);
    register_function("READVAR", &READVAR);
    register_function("CMT", &CMT);
    register_function("WRITEDISPLAY", &WRITEDISPLAY);
    register_function("NOTINLIST", &NOTINLIST);
    register_function(
        "__SETFORMAT", +[](Value block) { format_callback = block; });
    register_validator_functions();
    register_file_field_functions();
    register_alert_form();
}

}  // namespace vk::screen
