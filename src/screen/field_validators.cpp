#include "screen/field_validators.h"

#include "platform/calls/adapt.h"
#include "platform/calls/registry.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "screen/get_field.h"
#include "startup/alert_by_name.h"

namespace vk::screen {
namespace {

Value value_of(const Value& field) {
    if (const GetRef g = get_of(field)) return g->has_focus ? g->unformatted() : g->var_get();
    return field;
}

bool report(const std::string& message) {
    term::bell();
    startup::alert(message);
    return false;
}

// The table's order and record, put back when the check ends.
class KeepPosition {
  public:
    KeepPosition() : order_(call_by_name("INDEXORD")), record_(call_by_name("RECNO")) {}
    ~KeepPosition() {
        call_by_name("DBSETORDER", order_);
        call_by_name("DBGOTO", record_);
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;
    const Value& record() const { return record_; }

  private:
    Value order_, record_;
};

bool at_end() {
    return call_by_name("EOF").logical_or(true);
}

// The first record from the top whose callback value equals the value (skipping the one given); 0 when none.
double scan_for(const Value& callback, const Value& value, const Value& skip_record) {
    call_by_name("DBGOTOP");
    while (!at_end()) {
        const Value record = call_by_name("RECNO");
        if (exact_equal(call_block(callback), value) &&
            !(skip_record.is_number() && exact_equal(record, skip_record)))
            return record.num_or(0);
        call_by_name("DBSKIP", 1);
    }
    return 0;
}

void set_order(const Value& order) {
    if (order.is_number() && !call_by_name("INDEXKEY", order).text_or().empty())
        call_by_name("DBSETORDER", order);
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
    bool repeated;
    {
        KeepPosition keep;
        if (order.is_block()) {
            repeated = scan_for(order, v, count_self.empty() ? keep.record() : Value()) != 0;
        } else {
            set_order(order);
            repeated = call_by_name("DBSEEK", v, false).logical_or(false) &&
                       !(exact_equal(call_by_name("RECNO"), keep.record()) && count_self.empty());
        }
    }
    return repeated ? report("Powtórzenie wartości pola!") : true;
}

bool NKONTRR(const Value& field, const Value& order, const Value& key_of, const Value& message) {
    Value v = value_of(field);
    if (!key_of.is_nil()) v = call_block(key_of, {v});
    bool found;
    {
        KeepPosition keep;
        if (order.is_block()) {
            found = scan_for(order, v, Value()) != 0;
        } else {
            set_order(order);
            found = call_by_name("DBSEEK", v, false).logical_or(false);
        }
    }
    if (found) return true;
    if (message.is_block()) return report(call_block(message, {v}).text_or());
    if (message.is_text() && !message.text().empty()) return report(message.text());
    return report("Brak " + std::string(text::alltrim(text::transform(v, ""))));
}

char forbidden_char(std::string_view text, std::string_view forbidden) {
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

void register_validator_functions() {
    register_function(
        "NKONTRW", +[](Value f, Value t, Value m) { return NKONTRW(f, t, m); });
    register_function(
        "NKONTRD", +[](Value f, Value s, Value o, Value k) { return NKONTRD(f, s, o, k); });
    register_function(
        "NKONTRR", +[](Value f, Value o, Value k, Value m) { return NKONTRR(f, o, k, m); });
    register_function(
        "NKONTRS", +[](Value f, Value x) { return NKONTRS(f, x); });
}

}  // namespace vk::screen
