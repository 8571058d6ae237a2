/*
 * Two exchange-rate dialogs built on DialogForm with held values, which keep what was typed from
 * one run of a form to the next. ask_missing_rate works on the rates table as the caller left it
 * selected. It proposes the currency's earliest rate, checks the fields and appends a record, then
 * repeats or gives up as the user chooses. READKURS edits a rate and its unit for a form field and
 * redraws the converted rate after every change. On acceptance it writes rate / unit back into the
 * field.
 */
#include "bank/rate_dialogs.h"

#include <memory>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/dialog_form.h"
#include "bank/rate_lookup.h"
#include "platform/calls/adapt.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "screen/form_reader.h"
#include "screen/get_field.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::bank {

namespace {

using assets::DialogForm;
using assets::held_value;

// Tab, the Ctrl-letter keys and every function key: the dialog's keys are its own.
std::vector<int> dialog_keys() {
    std::vector<int> codes{1, 3, 5, 6, 9, 18, 24, 28};
    // The function keys are the negative codes -1 to -39.
    for (int code = -1; code >= -39; --code) codes.push_back(code);
    return codes;
}

// Only the units the rates table allows; 0 or 50 is refused.
bool valid_unit(double unit) {
    return unit == 1 || unit == 10 || unit == 100 || unit == 1000 || unit == 10000;
}

// The currency's rate that comes last in order 1, its earliest: one step back from a soft seek of the
// currency followed by the character that orders last.
std::optional<RateEntry> earliest_rate(const std::string& code) {
    dbf::seek(Value(code + static_cast<char>(text::unrank(255))), true);
    dbf::skip(-1);
    // Gives nothing when the step lands at either end or on another currency; the record pointer
    // stays moved either way.
    if (dbf::bof() || dbf::eof() || dbf::get("WALUTA").text_or() != code) return std::nullopt;
    // The record found is sought again by its own date, which lands on it and fills every field of
    // the entry.
    return seek_rate(code, dbf::get("DATA").date_or());
}

Value rate_value(double v) {
    // Rates are kept with four decimals, as the rate fields' pictures show them.
    return Value::number(v, 4);
}

double number_in(const screen::GetRef& g) {
    // The field's current edit value, or 0 when it holds no number.
    return assets::field_value(g->self()).num_or(0);
}

bool add_rate(const std::string& code, Date date, double buying, double selling, double average,
              double unit) {
    // The append runs as one whole write on the selected area; a failed ADDRECALL gives false.
    return tables::write_records_whole(dbf::select(), [&] {
        if (!tables::ADDRECALL()) return false;
        dbf::put("WALUTA", Value(code));
        dbf::put("DATA", Value(date));
        dbf::put("KURS_ZAKUP", rate_value(buying));
        dbf::put("KURS_SPRZE", rate_value(selling));
        dbf::put("KURS_SRED", rate_value(average));
        dbf::put("JEDNOSTKA", Value(unit));
        // Committed and unlocked before the write unit ends.
        dbf::commit();
        dbf::unlock();
        return true;
    });
}

// rate / unit to 8 decimals; a unit that is no positive number counts as one.
double per_unit(double rate, double unit) {
    // For example, 432.1234 per 100 gives 4.321234.
    return startup::XROUND(rate / (unit > 0 ? unit : 1), 8);
}

}  // namespace

bool ask_missing_rate(const std::string& code, Date date) {
    // Those keys' bindings stay suspended for the whole call.
    term::BindingsSuspended keys(dialog_keys());
    const std::optional<RateEntry> earliest = earliest_rate(code);
    std::string message = "UWAGA - brak kursu waluty: " + code + ";na dzień: " + text::dtoc(date) +
                          ";;Podaj kursy tej waluty;w stosunku do nowego złotego!";
    // The hint date is shown only when the currency has some rate at all.
    if (earliest) message += ";(podpowiedz kursów z dnia: " + text::dtoc(earliest->date) + ")";

    // What the user typed stays when the dialog is repeated.
    const auto on = held_value(Value(date));
    // With no earlier rate the rates start at 0, which the positive checks refuse until real rates
    // are typed; the unit starts at 1.
    const auto buying = held_value(rate_value(earliest ? earliest->buying : 0));
    const auto selling = held_value(rate_value(earliest ? earliest->selling : 0));
    const auto average = held_value(rate_value(earliest ? earliest->average : 0));
    const auto unit = held_value(Value(earliest ? earliest->unit : 1));
    const auto positive = [](const screen::GetRef& g) { return number_in(g) > 0; };
    for (;;) {
        DialogForm form;
        // The date may be moved later but not earlier than the missing date, and may not be left
        // empty.
        form.entry(0, 0, "kursy na dzień: ", on, "", {}, [date](const screen::GetRef& g) {
            const Date d = assets::field_value(g->self()).date_or();
            return !d.empty() && !(d < date);
        });
        form.entry(1, 0, "   kurs zakupu: ", buying, "999999.9999", {}, positive);
        form.entry(2, 0, "kurs sprzedaży: ", selling, "999999.9999", {}, positive);
        form.entry(3, 0, "   kurs średni: ", average, "999999.9999", {}, positive);
        form.entry(4, 0, "     jednostka: ", unit, "99999", {}, [](const screen::GetRef& g) {
            return valid_unit(number_in(g)) ||
                   assets::refuse(
                       "Wprowadzono złą jednostkę! Jednostka może mieć wartość 1,10,100,1000,10000.");
        });
        form.buttons(6, 2, 13);
        if (form.run(message)) {
            // Values are read back from the held values, which the form edited.
            const double b = buying->num_or(0), s = selling->num_or(0), a = average->num_or(0);
            const double u = unit->num_or(0);
            const Date d = on->date_or();
            // The form validates every field when it is accepted; a record is never written with a rate of 0.
            if (b > 0 && s > 0 && a > 0 && valid_unit(u) && !d.empty() && !(d < date) &&
                add_rate(code, d, b, s, a, u))
                return true;
        }
        // Reached on Esc or a failed append. Button 2 gives up; otherwise the form runs again with
        // the values typed so far.
        if (startup::alert("UWAGA - brak kursu spowoduje;przeliczenie na nowe złote;może spowodować to "
                           "niepoprawność obliczeń!;;Zaleca się powtórzenie dopisywania!",
                           {"Powtórz", "Zaniechaj"}) == 2)
            return false;
    }
}

bool READKURS(const Value& field, const Value& value, const std::string& currency, Date date) {
    const screen::GetRef target = screen::get_of(field);
    // The proposed rate is value when it is a number, else the field's own variable, else 0; the
    // unit always starts at 1.
    const double current = value.is_number() ? value.num() : target ? target->var_get().num_or(0) : 0;
    const auto unit = held_value(Value(1));
    const auto rate = held_value(rate_value(current));
    const auto converted = [rate, unit] { return per_unit(rate->num_or(0), unit->num_or(1)); };
    // The unit and the converted rate are shown again after every change.
    auto shown = std::make_shared<std::vector<std::weak_ptr<screen::BGet>>>();
    const auto redraw = [shown] {
        for (const auto& w : *shown)
            if (const screen::GetRef g = w.lock()) g->display();
    };

    DialogForm form;
    const screen::GetRef unit_field = form.entry(0, 0, "      Jednostka: ", unit, "99999");
    // Tab on the rate fetches the table's rate of the currency and date, with its unit.
    const Value fetch = block_of([=](Args) {
        // When no rate is found both values stay as typed; the fields are redrawn either way.
        if (const auto entry = rate_on(currency, date)) {
            *rate = rate_value(entry->average);
            *unit = Value(entry->unit);
        }
        redraw();
        return Value();
    });
    const screen::GetRef rate_field =
        form.entry(1, 0, "           Kurs: ", rate, "9999999.9999", {}, {}, fetch);
    const Value face = block_of([converted](Args) {
        return Value("Po przeliczeniu: " +
                     text::transform(Value::number(converted(), 8), "9999999.99999999"));
    });
    // Its face block reads the held values, so each redraw shows the current conversion.
    const screen::GetRef label = screen::BUTTONNEW(face, {}, {}, 3, 0, screen::kButtonLabel);
    form.add(label);
    shown->push_back(unit_field);
    shown->push_back(label);
    const Value changed = block_of([redraw](Args) {
        redraw();
        return Value(true);
    });
    // Both blocks always accept; they only redraw the unit and the label.
    unit_field->slot(screen::cargo::kValidKey) = changed;
    rate_field->slot(screen::cargo::kValidKey) = changed;
    form.buttons(5, 2, 13);

    std::string title = "Kurs";
    // The date joins the title only with a non-blank currency and a date set.
    if (!text::rtrim(currency).empty() && !date.empty()) title += " na dzień: " + text::dtoc(date);
    if (!form.run(title)) return false;
    // For example, a rate of 432.12 with unit 100 writes 4.3212, kept with 8 decimals.
    assets::put_field_value(field, Value::number(converted(), 8));
    return true;
}

void register_rate_dialog_functions() {
    register_function("READKURS", &READKURS);
}

}  // namespace vk::bank
