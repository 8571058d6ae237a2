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

Value field_value(const GetRef& g) {
    return g ? g->self() : Value();
}

Value format_callback;

}  // namespace

void register_form_functions() {
    register_function(
        "READMODAL", +[](Value fields, Value row, Value col, Value mouse, Value validate) {
            return READMODAL(fields, int_of(row), int_of(col), mouse, validate.logical_or(false));
        });
    register_function(
        "NORMALGET", +[](Value block, Value name, Value picture, Value post, Value pre) {
            return field_value(NORMALGET(block, name.text_or(), picture.text_or(), post, pre));
        });
    register_function(
        "GETNEW", +[](Value row, Value col, Value block, Value name, Value picture, Value color) {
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
            const GetRef g = get_of(field);
            return g ? field_value(GETCARGOPREPARE(g, help, prompt, desc, valid, value)) : Value();
        });
    register_function(
        "ALERTGET", +[](Value block, Value name, Value picture, Value pre, Value post, Value prompt,
                        Value desc, Value help, Value valid, Value row, Value col) {
            return field_value(ALERTGET(block, name.text_or(), picture.text_or(), pre, post, prompt, desc,
                                        help, valid, int_of(row), int_of(col)));
        });
    register_function(
        "BUTTONNEW", +[](Value face, Value action, Value help, Value row, Value col, Value kind, Value pre,
                         Value post, Value value, Value colour, Value picture) {
            return field_value(BUTTONNEW(face, action, help, int_of(row), int_of(col), int_of(kind), pre,
                                         post, value, colour, picture));
        });
    register_function(
        "BUTTONOK", +[](Value action, Value help, Value row, Value col, Value pre) {
            return field_value(BUTTONOK(action, help, int_of(row), int_of(col), pre));
        });
    register_function(
        "BUTTONCANCEL", +[](Value action, Value help, Value row, Value col, Value pre) {
            return field_value(BUTTONCANCEL(action, help, int_of(row), int_of(col), pre));
        });
    register_function(
        "GETSYSPREPARE", +[]() {});
    register_function(
        "GETAPPLYKEY", +[](Value field, Value key, Value mouse) {
            if (const GetRef g = get_of(field)) GETAPPLYKEY(g, int_of(key), mouse);
        });
    register_function(
        "GETPREVALIDATE", +[](Value field) {
            const GetRef g = get_of(field);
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
            if (const GetRef g = get_of(field)) return field_value(GETACTIVE(g));
            return field_value(GETACTIVE());
        });
    register_function(
        "UPDATED", +[]() { return UPDATED(); });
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
            return g ? RANGECHECK(g, low, high) : true;
        });
    // The confirm setting: a filled field waits for Enter. Returns the setting as it was.
    register_function(
        "READCONFIRM", +[](Value flag) {
            const bool was = reader_settings().confirm;
            if (flag.is_logical()) reader_settings().confirm = flag.logical();
            return was;
        });
    register_function(
        "SETNEXTPOS", +[](Value n) { SETNEXTPOS(int_of(n)); });
    register_function(
        "GETFROMLIST", +[](Value n) { return field_value(GETFROMLIST(int_of(n))); });
    register_function(
        "READVAR", +[]() { return READVAR(); });
    register_function(
        "CMT", +[](Value text) { CMT(text.text_or()); });
    register_function(
        "WRITEDISPLAY", +[](Value value) { return WRITEDISPLAY(value); });
    register_function(
        "NOTINLIST", +[](Value field) { return NOTINLIST(field); });
    register_function(
        "__SETFORMAT", +[](Value block) { format_callback = block; });
    register_validator_functions();
    register_file_field_functions();
    register_alert_form();
}

}  // namespace vk::screen
