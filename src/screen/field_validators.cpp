/*
 * Validators that forms run after a field is edited, and their registration under call names. Each
 * one reads the field's value, may pass it through a callback, and then checks it. On failure it
 * rings the bell, shows an alert and returns false. The table checks hold a KeepPosition, which
 * restores the current table's order and record when its block ends, so a scan or seek leaves the
 * form's record where it was.
 */
#include "screen/field_validators.h"

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "screen/dialog.h"
#include "screen/get_field.h"
#include "screen/form_reader.h"
#include "startup/path_helpers.h"

namespace vk::screen {
namespace {

Value value_of(const Value& field) {
    // While the field has focus, its unformatted edit buffer is read, so a value that is typed but
    // not yet assigned is checked. Anything that is not a field is checked as it stands.
    if (const GetRef g = get_of(field)) return g->has_focus ? g->unformatted() : g->var_get();
    return field;
}

bool report(const std::string& message) {
    term::bell();
    alert(message);
    // Always false, so a validator can return report(...) as its failed result.
    return false;
}

// The table's order and record, put back when the check ends.
class KeepPosition {
  public:
    KeepPosition() : order_(dbf::order()), record_(dbf::recno()) {}
    // Runs on every exit from the enclosing block, so the scan or seek inside may move the record
    // pointer freely.
    ~KeepPosition() {
        dbf::set_order(order_);
        dbf::go_to(record_);
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;
    uint32_t record() const { return record_; }

  private:
    int order_;
    uint32_t record_;
};

// Is there a record from the top whose callback value equals the value (other than the one skipped, 0: none)?
bool scan_for(const Value& callback, const Value& value, uint32_t skip_record) {
    // Linear pass from the first record. The callback is called with each record current, so it
    // reads that record's fields.
    for (dbf::go_top(); !dbf::eof(); dbf::skip(1))
        if (dbf::recno() != skip_record && exact_equal(call_block(callback), value)) return true;
    return false;
}

bool seek_in(const Value& order, const Value& value) {
    // An order outside 1..order_count leaves the active order in place for the seek.
    if (order.is_number() && order.num() >= 1 && order.num() <= dbf::order_count())
        dbf::set_order(static_cast<int>(order.num()));
    return dbf::seek(value);
}

}  // namespace

bool NKONTRW(const Value& field, const Value& test, const Value& message) {
    Value v = value_of(field);
    if (!test.is_nil()) v = call_block(test, {v});
    if (!v.empty()) return true;
    if (message.is_text() && !message.text().empty()) return report(message.text());
    return report(test.is_nil() ? "Pole musi być wypełnione!" : "Wprowadzono błędne/niepełne dane!");
}

bool NKONTRD(const Value& field, const Value& count_self, const Value& order, const Value& key_of) {
    Value v = value_of(field);
    if (!key_of.is_nil()) v = call_block(key_of, {v});
    // With no table open nothing can repeat, so the check passes.
    if (!dbf::used()) return true;
    bool repeated;
    {
        KeepPosition keep;
        // With count_self empty, the edited record is excluded. Example: record 5 is being edited
        // and still holds the typed value, so the seek lands on 5 and that hit is not a repeat.
        if (order.is_block())
            repeated = scan_for(order, v, count_self.empty() ? keep.record() : 0);
        else
            repeated = seek_in(order, v) && !(dbf::recno() == keep.record() && count_self.empty());
    }
    return repeated ? report("Powtórzenie wartości pola!") : true;
}

bool NKONTRR(const Value& field, const Value& order, const Value& key_of, const Value& message) {
    Value v = value_of(field);
    if (!key_of.is_nil()) v = call_block(key_of, {v});
    bool found = false;
    if (dbf::used()) {
        KeepPosition keep;
        found = order.is_block() ? scan_for(order, v, 0) : seek_in(order, v);
    }
    if (found) return true;
    if (message.is_block()) return report(call_block(message, {v}).text_or());
    if (message.is_text() && !message.text().empty()) return report(message.text());
    // The default message is "Brak " followed by the value turned into trimmed text.
    return report("Brak " + std::string(text::alltrim(text::transform(v, ""))));
}

char forbidden_char(std::string_view text, std::string_view forbidden) {
    // The given characters come first, so a hit among them is the one reported.
    const std::string all = std::string(forbidden) + "@?\"'";
    for (char c : all)
        if (text.find(c) != std::string_view::npos) return c;
    return 0;
}

bool NKONTRS(const Value& field, const Value& forbidden) {
    const Value v = value_of(field);
    const std::string t(text::alltrim(v.text_or()));
    const char c = forbidden_char(t, forbidden.text_or());
    if (c == 0) return true;
    return report("Niedozwolony znak: \"" + std::string(1, c) + "\"");
}

bool SPR_SC(const Value& test) {
    const GetRef g = GETACTIVE();
    if (!g) return true;
    const std::string edited = value_of(g->self()).text_or();
    std::string path = startup::PATHSLASH(edited);
    // The path is padded with blanks up to the edited text's length.
    if (path.size() < edited.size()) path.resize(edited.size(), ' ');
    g->var_put(Value(path));
    // While the field has focus, the edit buffer is reloaded from the newly written variable.
    if (g->has_focus) g->reset();
    g->display();
    if (test.empty()) return true;
    // The padding blanks are dropped before the directory is tested.
    const std::string dir(text::rtrim(path));
    if (startup::PATHACCESIBLE(dir)) return true;
    return report("Brak dostępu do katalogu: " + dir);
}

void register_validator_functions() {
    register_function("SPR_SC", &SPR_SC);
    register_function("NKONTRW", &NKONTRW);
    register_function("NKONTRD", &NKONTRD);
    register_function("NKONTRR", &NKONTRR);
    register_function("NKONTRS", &NKONTRS);
}

}  // namespace vk::screen
