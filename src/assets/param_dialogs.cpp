/*
 * Builds the module's parameter dialogs. Each READ* function fills a ParamForm with labels,
 * entries, check boxes and drop-downs bound to 1-based positions of a private copy of the module
 * parameters. It then runs the form and, on OK, writes back only the positions the user changed.
 * Field blocks reach the copy through a shared_ptr they hold. Saving merges onto a fresh read of
 * the parameter file and asks about positions another workstation changed meanwhile. LISTDOK is
 * the document-type lookup behind READINWENT's entries, and register_param_dialog_functions
 * publishes everything by name.
 */
#include "assets/param_dialogs.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "assets/code_lookups.h"
#include "assets/calendar.h"
#include "assets/module_params.h"
#include "assets/report_filter.h"
#include "assets/validators.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/picture.h"
#include "screen/dialog.h"
#include "screen/drop_downs.h"
#include "screen/lookups.h"
#include "screen/form_reader.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"
#include "tables/opener.h"

namespace vk::assets {

namespace {

using screen::GetRef;

// Work area of the document-type table that READINWENT opens and LISTDOK reads.
constexpr int kDocTypes = 99;

// One drop-down entry: the label shown and the parameter value stored when it is chosen.
struct Choice {
    const char* label;
    Value value;
};
using Choices = std::vector<Choice>;

const Choices kFrequencies = {{"Miesięcznie", "M"}, {"Na koniec roku", "R"}, {"Kwartalnie", "K"}};
const Choices kOneTime = {{"W bieżącym miesiącu", "B"}, {"W następnym miesiącu", "N"}};
const Choices kInstalments = {{"W równych ratach", "R"}, {"Ostatnia rata dopełniająca", "D"}};
const Choices kCardOrders = {{"Numer inwentarzowy", 1},
                             {"Grupa, Numer inwentarzowy", 2},
                             {"Nazwa", 3},
                             {"Dział, Osoba, Grupa, Nazwa", 4},
                             {"Data przyjęcia, Nr inwent.", 5}};
const Choices kViews = {
    {"Amortyzacja księgowa i podatkowa", 1}, {"Amortyzacja księgowa", 2}, {"Amortyzacja podatkowa", 3}};
const Choices kStockOrders = {{"Dział,Osoba,Grupa,Nazwa", 1},
                              {"Osoba,Dział,Grupa,Nazwa", 2},
                              {"Numer inwentarzowy", 3},
                              {"Grupa,Numer inwentarzowy", 4}};
const Choices kReminders = {{"Liczba miesięcy", "M"}, {"Liczba dni", "D"}, {"Nie przypominać", "N"}};
// Built once, when the program's statics are initialised, so kFilters holds whatever
// extra_filter_choices gives at that moment.
Choices filter_choices() {
    Choices choices;
    for (const FilterChoice& c : extra_filter_choices()) choices.push_back({c.label, Value(c.name)});
    return choices;
}
const Choices kFilters = filter_choices();

// Returns the 1-based position of the matching choice, or 0 when none matches.
int position_in(const Choices& choices, const Value& value) {
    for (size_t i = 0; i < choices.size(); ++i)
        if (exact_equal(choices[i].value, value)) return static_cast<int>(i) + 1;
    return 0;
}

// Example: 987 gives "0987"; a nil year gives "0000"; values of four or more digits stay as they
// are.
std::string year_digits(const Value& year) {
    std::string digits = std::to_string(static_cast<long>(year.num_or(0)));
    return digits.size() < 4 ? std::string(4 - digits.size(), '0') + digits : digits;
}

std::string check_mark(bool on) {
    return on ? "[X]" : "[ ]";
}

// Wraps a string-producing function as a block that ignores its arguments, so labels and check
// faces are recomputed whenever drawn.
Value text_block(std::function<std::string()> fn) {
    return block_of([fn = std::move(fn)](Args) { return Value(fn()); });
}

// The drop-down list of the choices.
Value drop_down_of(const Choices& choices) {
    // Labels and values are pushed in parallel, so position i of one matches position i of the
    // other.
    screen::DropDown d;
    for (const Choice& c : choices) {
        d.labels.emplace_back(c.label);
        d.values.push_back(c.value);
    }
    return d.to_value();
}

// One parameter dialog: a fresh copy of the parameters, the form's fields over it, and the positions its
// editable fields own with their captions.
class ParamForm {
  public:
    // read_ is copied from *params_, which works only because params_ is declared before read_.
    ParamForm() : params_(std::make_shared<ModuleParameterSet>(INICST_MEM())), read_(*params_) {}

    // n is a 1-based parameter position; it is not range-checked.
    Value& value(int n) { return (*params_)[static_cast<size_t>(n - 1)]; }

    // A text shown as it stands, or computed each time the form draws it.
    void label(int row, int col, std::function<std::string()> text) {
        push(screen::BUTTONNEW(text_block(std::move(text)), {}, {}, row, col, screen::kButtonLabel));
    }
    void label(int row, int col, std::string text) {
        label(row, col, [text] { return text; });
    }

    GetRef entry(int row, int col, const char* prompt, int n, const char* help, std::string picture = {},
                 std::function<bool(const GetRef&)> valid = {}, Value lookup = {},
                 std::function<bool()> enterable = {}) {
        // The post block hands valid the GetRef of its first argument, and a false result keeps
        // the user in the field.
        Value post =
            valid ? block_of([valid](Args a) { return Value(valid(screen::get_of(arg(a, 0)))); })
                  : Value();
        Value pre = enterable ? block_of([enterable](Args) { return Value(enterable()); }) : Value();
        GetRef g = screen::ALERTGET(get_set(n), param_name(n), std::move(picture), pre, post, Value(prompt),
                                    {}, Value(help), {}, row, col);
        // A lookup block is stored in the field's value cargo slot.
        if (!lookup.is_nil()) g->slot(screen::cargo::kValue) = lookup;
        // Recording the caption marks position n as editable; save considers only such positions.
        own(n, prompt);
        return push(g);
    }

    // A check box; a label beginning with a blank stands after the box, any other before it.
    void check(int row, int col, const std::string& text, int n, const char* help) {
        // Copying the shared_ptr keeps the parameter copy alive inside the blocks for as long as
        // the form holds them.
        auto held = params_;
        Value face =
            text_block([held, n] { return check_mark((*held)[static_cast<size_t>(n - 1)].logical_or(false)); });
        Value flip = block_of([held, n](Args) {
            Value& v = (*held)[static_cast<size_t>(n - 1)];
            v = Value(!v.logical_or(false));
            return Value();
        });
        GetRef g = screen::BUTTONNEW(face, flip, Value(help), row, col, screen::kButtonCheck);
        g->slot(text.starts_with(' ') ? screen::cargo::kDescription : screen::cargo::kPrompt) = Value(text);
        own(n, text);
        push(g);
    }

    // A drop-down: shows the label of the value, stores the value of the label chosen. One whose parameter is
    // fixed (parameter_fixed, as the file held them when the form opened) says why instead of opening.
    GetRef drop(int row, int col, const char* prompt, int n, const char* help, const Choices& choices,
                std::function<void()> changed = {}) {
        const Value list = drop_down_of(choices);
        const Value var = get_set(n);
        Value face = text_block([list, var] { return screen::DDARDISPLAY(list, var); });
        // fixed is taken once from read_, so a parameter fixed later by another station is caught
        // only when saving.
        const std::string fixed = parameter_fixed(n, read_);
        Value open = block_of([list, var, changed, fixed](Args a) {
            if (!fixed.empty()) {
                startup::alert(fixed);
                return Value();
            }
            // The value is compared before and after editing, so changed runs only when the user
            // picks a different value.
            const Value before = screen::call_block(var);
            screen::DDAREDIT(screen::get_of(arg(a, 0)), list, var);
            if (changed && !exact_equal(before, screen::call_block(var))) changed();
            return Value();
        });
        GetRef g = screen::BUTTONNEW(face, open, Value(help), row, col, screen::kButtonDropDown);
        g->slot(screen::cargo::kPrompt) = Value(prompt);
        own(n, prompt);
        return push(g);
    }

    // Shows the form with "OK" for a user of rights level 0 and "Przerwij" for everybody; on "OK" saves.
    bool run(const char* title, int row, int ok_col, int cancel_col_with_ok, int cancel_col_alone) {
        const bool may_save = startup::USER_RIGHT(0);
        // The OK block sets this shared flag. Without a right of level 0 the OK button is never
        // added, so the flag stays false.
        auto confirmed = std::make_shared<bool>(false);
        if (may_save)
            push(screen::BUTTONOK(block_of([confirmed](Args) {
                                      *confirmed = true;
                                      return Value();
                                  }),
                                  {}, row, ok_col));
        push(screen::BUTTONCANCEL({}, {}, row, may_save ? cancel_col_with_ok : cancel_col_alone));
        screen::alert_form(title, fields_);
        // Leaving with Esc counts as cancel even after OK was pressed.
        if (!may_save || !*confirmed || term::last_key() == term::key::Esc) return false;
        return save();
    }

  private:
    void own(int n, std::string_view caption) {
        // Captions are trimmed and a trailing colon is cut, so "Nazwa pola rezerwowego nr 1: " is
        // shown in conflict questions as "Nazwa pola rezerwowego nr 1".
        std::string_view c = text::alltrim(caption);
        if (c.ends_with(':')) c.remove_suffix(1);
        captions_[n] = std::string(c);
    }

    // Writes the fields the user changed, each onto a fresh read of the file, so that what another
    // workstation saved meanwhile in the others stays. A field changed here that another workstation changed
    // too since the dialog opened is written over only when the user says so.
    bool save() {
        ModuleParameterSet base = read_;
        std::set<int> changed;
        for (const auto& [n, caption] : captions_)
            if (!exact_equal(value(n), base[static_cast<size_t>(n - 1)])) changed.insert(n);
        for (;;) {
            std::vector<std::pair<int, Value>> conflicts;
            std::string fixed;
            const bool saved = update_parameters([&](ModuleParameterSet& fresh) {
                // A period closed on another station meanwhile may have fixed a parameter changed here.
                for (const int n : changed)
                    if (fixed.empty()) fixed = parameter_fixed(n, fresh);
                if (!fixed.empty()) return false;
                for (const int n : changed) {
                    const Value& theirs = fresh[static_cast<size_t>(n - 1)];
                    // A position conflicts only when another station changed it and to something
                    // other than the value entered here; an identical change is no conflict.
                    if (!exact_equal(theirs, base[static_cast<size_t>(n - 1)]) &&
                        !exact_equal(theirs, value(n)))
                        conflicts.emplace_back(n, theirs);
                }
                if (!conflicts.empty()) return false;
                for (const int n : changed) fresh[static_cast<size_t>(n - 1)] = value(n);
                return true;
            });
            if (!fixed.empty()) {
                startup::alert(fixed);
                return false;
            }
            // With no conflict, the result of update_parameters is the result of the save.
            if (conflicts.empty()) return saved;
            // Asked with the parameter lock given up; then the save starts again from a fresh read.
            for (const auto& [n, theirs] : conflicts) {
                const int answer = startup::alert("Parametr: " + captions_[n] +
                                                      ";został w międzyczasie zmieniony na innym stanowisku.;"
                                                      "Zastąpić tę zmianę wprowadzoną wartością?",
                                                  {"Zastąp", "Pozostaw"});
                // An answer of 0 abandons the save. Answer 1 ("Zastąp") adopts their value as the
                // base, so the next pass writes ours over it. Any other answer drops the position,
                // leaving their value.
                if (answer == 0) return false;
                if (answer == 1)
                    base[static_cast<size_t>(n - 1)] = theirs;
                else
                    changed.erase(n);
            }
        }
    }

    GetRef push(GetRef g) {
        // fields_ collects each field's self value in creation order, which is the order
        // alert_form receives them.
        fields_.push(g->self());
        return g;
    }
    // Called with a non-nil first argument the block stores it; called with none or with nil it
    // only reads, so nil can never be stored through it.
    Value get_set(int n) {
        auto held = params_;
        return block_of([held, n](Args a) {
            Value& v = (*held)[static_cast<size_t>(n - 1)];
            if (!a.empty() && !a[0].is_nil()) v = a[0];
            return v;
        });
    }

    std::shared_ptr<ModuleParameterSet> params_;
    const ModuleParameterSet read_;  // as the file held them when the dialog opened
    Value fields_ = Value::make_array();
    std::map<int, std::string> captions_;  // the positions the fields own, by position
};

std::string label_of(const Choices& choices, const Value& v) {
    // Empty when the value matches none of the choices.
    const int at = position_in(choices, v);
    return at ? choices[static_cast<size_t>(at - 1)].label : std::string();
}

// Lookup of algorithm names.
Value algorithm_lookup() {
    // Passes the field (first argument) to posting_symbol_lookup.
    return block_of([](Args a) {
        posting_symbol_lookup(arg(a, 0));
        return Value();
    });
}

}  // namespace

bool READPARAM(bool first_use) {
    ParamForm f;
    // Filled only after the period entry is created, so the year check, built earlier, can
    // redisplay that entry once it exists.
    auto rm_field = std::make_shared<GetRef>();
    // Recomputed on each draw, so it always shows the current kStBo value.
    f.label(0, 5, [&f] { return "Zatwierdzony bilans otwarcia: " + check_mark(f.value(kStBo).logical_or(false)); });
    if (first_use) {
        // The period follows the start year when the year is changed; checked again (the form's OK), an
        // unchanged year keeps the period typed.
        auto year_seen = std::make_shared<std::string>(year_digits(f.value(kStRok)));
        f.entry(1, 8, "Początek pracy z systemem: ", kStRok, "st_rok", "9999",
                [&f, rm_field, year_seen](const GetRef&) {
                    const std::string year = year_digits(f.value(kStRok));
                    if (year == *year_seen) return true;
                    *year_seen = year;
                    // Only a changed year moves the period, and only when the period is not
                    // already in that year: year 2025 with period "202403" becomes "202501".
                    if (f.value(kStRm).text_or().substr(0, 4) != year) {
                        f.value(kStRm) = Value(year + "01");
                        if (*rm_field) (*rm_field)->display();
                    }
                    return true;
                });
        f.entry(2, 3, "Początek roku finansowego (mc): ", kStMcfin, "st_mcfin", "99", [&f](const GetRef&) {
            const std::string t(text::alltrim(f.value(kStMcfin).text_or()));
            const bool digits =
                !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
            // Blank or non-digit text gives month 0 and is refused; "7" passes and is stored as
            // "07".
            const int month = digits ? std::stoi(t) : 0;
            if (month < 1 || month > 12) return false;
            const std::string fin = month < 10 ? "0" + std::to_string(month) : std::to_string(month);
            // The month must fit the write-off frequency as quarters_fit judges; otherwise the
            // alert is shown and the field is kept.
            if (!quarters_fit(f.value(kStCzodpis).text_or(), fin)) {
                startup::alert(kQuartersNeedQuarterYear);
                return false;
            }
            f.value(kStMcfin) = Value(fin);
            return true;
        });
        *rm_field =
            f.entry(3, 6, "Rok i miesiąc przetwarzania: ", kStRm, "st_rm", "@R 9999/99", [&f](const GetRef&) {
                const std::string rm = f.value(kStRm).text_or();
                // The last two characters are compared as text, so only "01" to "12" pass.
                const std::string month = rm.size() >= 2 ? rm.substr(rm.size() - 2) : rm;
                if (!(month > "00" && month < "13")) {
                    startup::alert("Niepoprawny numer miesiąca.");
                    return false;
                }
                // Example: start year 2024 with financial month "04" gives "202404", so a period
                // of "202403" is refused. Equal-length digit strings compare as their numbers
                // would.
                const std::string first = year_digits(f.value(kStRok)) + f.value(kStMcfin).text_or();
                if (rm < first) {
                    startup::alert(
                        "Rok początku przetwarzania nie może być;mniejszy od początku pracy z systemem."
                        ";Pierwszy okres nie może poprzedzać pierwszego miesiąca;roku finansowego "
                        "(najwcześniej " +
                        text::transform(Value(first), "@R 9999/99") + ").");
                    return false;
                }
                return true;
            });
        // Holds the last frequency that fitted; a choice that does not fit is replaced by it.
        auto accepted = std::make_shared<Value>(f.value(kStCzodpis));
        f.drop(4, 0, "Częstotliwość dokonywania odpisów: ", kStCzodpis, "st_czodpis", kFrequencies,
               [&f, accepted] {
                   if (quarters_fit(f.value(kStCzodpis).text_or(), f.value(kStMcfin).text_or())) {
                       *accepted = f.value(kStCzodpis);
                   } else {
                       startup::alert(kQuartersNeedQuarterYear);
                       f.value(kStCzodpis) = *accepted;
                   }
               });
    } else {
        // After first use these four values are only shown, never edited.
        f.label(1, 8, [&f] { return "Początek pracy z systemem: " + year_digits(f.value(kStRok)); });
        f.label(2, 3, [&f] { return "Początek roku finansowego (mc): " + f.value(kStMcfin).text_or(); });
        f.label(3, 6, [&f] {
            return "Rok i miesiąc przetwarzania: " + text::transform(f.value(kStRm), "@R 9999/99");
        });
        f.label(4, 0, [&f] {
            return "Częstotliwość dokonywania odpisów: " + label_of(kFrequencies, f.value(kStCzodpis));
        });
    }
    // A row of 64 copies of one character across the form.
    f.label(5, 0, std::string(64, '\xC4'));
    f.drop(6, 3, "Termin umorzenia jednorazowego: ", kStUmj, "st_umj", kOneTime);
    f.drop(7, 10, "Sposób liczenia odpisów: ", kStSplodpis, "st_splodplis", kInstalments);
    f.check(9, 3, " Blokada operacji Anulowania", kStBlanul, "st_blanul");
    // Values in force before the dialog, read so that a saved change can be detected after run.
    const Value umj = STMEM(kStUmj, true), instalments = STMEM(kStSplodpis);
    if (!f.run("Parametry przetwarzania", 11, 25, 32, 28)) return false;
    // The kept plan was computed by the term and the instalments in force: computed again by those saved.
    if (!first_use && (!exact_equal(umj, STMEM(kStUmj)) || !exact_equal(instalments, STMEM(kStSplodpis)))) {
        const Value recomputed = call_if_registered("ZMPARAMPA");
        if (recomputed.is_logical() && !recomputed.logical())
            startup::alert("Błąd zapisu do planu amortyzacji;Proszę wygenerować plan amortyzacji");
    }
    return true;
}

bool READEWID() {
    ParamForm f;
    // Builds a post check for position n: blank text is refused, otherwise the first character is
    // upper-cased, which leaves a leading blank unchanged.
    auto required = [&f](int n) {
        return [&f, n](const GetRef&) {
            std::string t = f.value(n).text_or();
            if (text::alltrim(t).empty()) {
                startup::alert("Pole musi być wypełnione!");
                return false;
            }
            t[0] = static_cast<char>(text::upper(static_cast<uint8_t>(t[0])));
            f.value(n) = Value(t);
            return true;
        };
    };
    f.label(0, 0, "Kartoteka środków trwałych i WNP");
    f.check(1, 3, " Powtórzenie wartości pól przy wprowadzaniu BO", kStBopowt, "st_bopowt");
    f.entry(2, 3, "Nazwa pola rezerwowego nr 1: ", kStPole1, "st_pole1", {}, required(kStPole1));
    f.entry(3, 3, "Nazwa pola rezerwowego nr 2: ", kStPole2, "st_pole2", {}, required(kStPole2));
    f.drop(4, 4, "Uporządkowanie w kartotece: ", kStKsto, "st_ksto", kCardOrders);
    f.label(5, 0, std::string(61, '\xC4'));
    f.label(6, 0, "Ewidencja odpisów amortyzacyjnych");
    f.drop(7, 9, "Widok ewidencji: ", kStAmview, "st_amview", kViews);
    return f.run("Parametry kartotek", 9, 25, 32, 28);
}

bool READINWENT() {
    // The current area and whether the document-type table was open are saved, so the table is
    // closed only if this function opened it, and the area is then restored.
    const int area = dbf::select();
    const bool was_open = dbf::used(kDocTypes);
    if (!was_open) tables::KORAOPEN(kDocTypes);
    ParamForm f;
    // One lookup block serves both document entries.
    const Value lookup = block_of([](Args a) {
        LISTDOK(arg(a, 0));
        return Value();
    });
    f.entry(0, 1, "Dokument przyjęcia generowany podczas inwentaryzacji: ", kStInwp, "st_inwp", "@R !!-99",
            {}, lookup);
    f.entry(1, 0, "Dokument likwidacji generowany podczas inwentaryzacji: ", kStInwl, "st_inwl", "@R !!-99",
            {}, lookup);
    f.drop(3, 0, "Uporządkowanie w kartotece inwentaryzacji: ", kStInwo, "st_inwo", kStockOrders);
    const bool saved = f.run("Parametry inwentaryzacji", 5, 25, 32, 28);
    if (!was_open) tables::KORACLOSE(kDocTypes);
    dbf::select(area);
    return saved;
}

bool READUBEZP() {
    ParamForm f;
    // A count is entered only while its reminder is on; switching the reminder off sets it to 0.
    auto reminder = [&f](int row, int col, const char* prompt, int kind, const char* kind_help, int count,
                         const char* count_help) {
        // Filled after the drop-down is created, so the drop-down's change callback can redisplay
        // the count entry.
        auto count_field = std::make_shared<GetRef>();
        f.drop(row, col, prompt, kind, kind_help, kReminders, [&f, kind, count, count_field] {
            // Choosing "N" resets the count to 0 at once and redraws it; other choices leave the
            // count as it was.
            if (f.value(kind).text_or() != "N") return;
            f.value(count) = Value(0);
            if (*count_field) (*count_field)->display();
        });
        *count_field = f.entry(
            row, 60, "Liczba: ", count, count_help, "99",
            [&f, count](const GetRef&) {
                if (f.value(count).num_or(0) >= 0) return true;
                startup::alert("Wartość nie może być ujemna");
                return false;
            },
            {}, [&f, kind] { return f.value(kind).text_or() != "N"; });
        // Run while building the form. A stored nonzero count under "N" becomes 0 here; it then
        // differs from read_ and is saved on OK.
        if (f.value(kind).text_or() == "N") f.value(count) = Value(0);
    };
    reminder(0, 5, "Okres przypominania o końcu umowy: ", kStUbezpk, "st_ubezpk", kStUbezpki, "st_ubezpki");
    reminder(1, 0, "Okres przypominania o terminie składki: ", kStUbezps, "st_ubezps", kStUbezpsi,
             "st_ubezpsi");
    return f.run("Sposoby przypominania", 3, 25, 32, 28);
}

bool READDEKR() {
    ParamForm f;
    f.check(0, 20, "Dekretowanie on-line: ", kStDekret, "st_dekret");
    f.entry(1, 0, "Domyślny symb. operacji księg. umorzenia: ", kStSymbum, "st_symbum", {}, {},
            algorithm_lookup());
    f.entry(2, 6, "Nazwa algorytmu do eksportu danych: ", kStAlgexp, "st_algexp", {}, {}, algorithm_lookup());
    return f.run("Parametry dekretowania", 4, 17, 24, 19);
}

bool READWYDRUKI() {
    ParamForm f;
    f.check(0, 0, " W podsumowaniach podział na grupy 0-9 i WNiP", kStWsgrup, "st_wsgrup");
    f.drop(1, 0, "Dodatkowy filtr we wszystkich zakresach: ", kStWdfiltr, "st_wdfiltr", kFilters);
    return f.run("Parametry wydruków", 3, 25, 32, 28);
}

void LISTDOK(const Value& field) {
    const GetRef g = screen::get_of(field);
    // With no field or no open document-type table, the lookup only rings the bell.
    if (!g || !dbf::used(kDocTypes)) {
        term::bell();
        return;
    }
    dbf::AreaScope area(kDocTypes);
    // Order and record are saved so the table is left as it was found; a saved record of 0 is not
    // gone to.
    const int order = dbf::order();
    const uint32_t record = dbf::recno();
    // The list starts on the field's type, or on the nearest one after it.
    dbf::set_order(1);
    // The field's value, with trailing blanks cut, is the key the list starts from.
    dbf::seek(Value(std::string(text::rtrim(g->var_get().text_or()))), true);
    screen::Lookup lookup;
    lookup.line_block = block_of([](Args) {
        return Value(dbf::get("TYPDOK").text_or() + " " + dbf::get("RODZAJ").text_or() + " " +
                     dbf::get("KLASA").text_or() + " " + dbf::get("NAZWA").text_or());
    });
    lookup.heading = "Dokum Kl Nazwa";
    lookup.order = 1;
    lookup.key = Value("");
    lookup.title = "Podpowiedź typów dokumentów";
    const int found = screen::MYDBLIST(lookup);
    if (found == screen::kLookupChosen || found == screen::kLookupOnlyOne) {
        // A choice, or a list with a single entry, writes TYPDOK followed by RODZAJ into the
        // field, then resets and redraws it.
        g->var_put(Value(dbf::get("TYPDOK").text_or() + dbf::get("RODZAJ").text_or()));
        g->reset();
        g->display();
    }
    dbf::set_order(order);
    if (record) dbf::go_to(record);
}

void register_param_dialog_functions() {
    Registry& r = registry();
    // READPARAM takes an argument and goes through register_function; the other dialogs take none
    // and are wrapped so their bool becomes a Value.
    register_function("READPARAM", &READPARAM);
    const struct {
        const char* name;
        bool (*fn)();
    } dialogs[] = {{"READEWID", READEWID},
                   {"READINWENT", READINWENT},
                   {"READUBEZP", READUBEZP},
                   {"READDEKR", READDEKR},
                   {"READWYDRUKI", READWYDRUKI}};
    for (const auto& d : dialogs) r.add(d.name, [fn = d.fn](Args) { return Value(fn()); });
    register_function("LISTDOK", &LISTDOK);
}

}  // namespace vk::assets
