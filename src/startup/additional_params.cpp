// The additional-parameters dialog. Its fields are built through the form functions by name (the screen
// toolkit comes after the start-up).
#include "platform/calls/adapt.h"
#include "platform/vars/variables.h"
#include "startup/alert_by_name.h"
#include "startup/starter.h"

namespace vk::startup {

namespace {

// Fields are shown in the order they are pushed.
struct Dialog {
    Value fields = Value::make_array();

    void number(int row, const char* prompt, const char* picture, const std::shared_ptr<Value>& held,
                const char* unit = "") {
        fields.push(alert_get(
            held, {.row = row, .picture = picture, .prompt = prompt, .description = unit, .help = "DOD"}));
    }
    // The box is placed right after the prompt: at column col plus the prompt's length. For "z
    // dodatkowym potwierdzeniem " (28 characters) at column 40, that is column 68.
    void check(int row, int col, const char* prompt, const std::shared_ptr<Value>& held, bool numeric = false,
               Value pre = {}) {
        label(row, prompt, col);
        fields.push(check_box(held, row, col + static_cast<int>(std::string(prompt).size()), numeric, pre));
    }
    void label(int row, const std::string& text, int col = 0) { fields.push(label_field(text, row, col)); }
};

}  // namespace

void SETUPN() {
    Variables& v = vars();
    // The dialog edits copies, so the variables change only after the user accepts.
    auto copy = [&](const char* name) { return std::make_shared<Value>(v.get(name)); };
    auto bell = copy("PRNBELL"), pause = copy("PRNPRZER"), wait_file = copy("PRNTF"),
         wait_rec = copy("PRNTR"), nip = copy("PRNNIP"), vat = copy("VATKL"), vies = copy("VIESKL"),
         gus = copy("GUSKL"), gusq = copy("GUSQ"), sync = copy("FLAGPRNSNCHR"), warn = copy("FLAGPRNDFLT");
    const std::pair<const char*, std::shared_ptr<Value>> results[] = {
        {"PRNBELL", bell}, {"PRNPRZER", pause},    {"PRNTF", wait_file}, {"PRNTR", wait_rec},
        {"PRNNIP", nip},   {"VATKL", vat},         {"VIESKL", vies},     {"GUSKL", gus},
        {"GUSQ", gusq},    {"FLAGPRNSNCHR", sync}, {"FLAGPRNDFLT", warn}};
    // A failed write is reported and the dialog comes back with what the user entered.
    for (;;) {
        // A new Dialog is built on each pass over the same held values, so entries survive a
        // failed save.
        Dialog d;
        d.number(0, "         Ilość sygnałów po błędzie ", "9", bell);
        d.number(1, "        Długość przerwy po błędzie ", "99", pause, " s.");
        d.number(2, "         Czas oczekiwania na zbiór ", "99", wait_file, " s.");
        d.number(3, "        Czas oczekiwania na rekord ", "99", wait_rec, " s.");
        d.check(4, 0, "       Drukować wynik kontroli NIP ", nip, true);
        d.label(5, "───Przy dopisywaniu: " + std::string(44, '\xC4'));
        d.check(6, 0, "  Sprawdzać NIP klienta w bazie MF ", vat);
        d.check(7, 0, "Sprawdzać NIP klienta w bazie VIES ", vies);
        d.check(8, 0, "       Pobierać dane klienta z GUS ", gus);
        d.check(8, 40, "z dodatkowym potwierdzeniem ", gusq, false,
                block_of([gus](Args) { return Value(gus->logical_or(false)); }));
        d.label(9, std::string(65, '\xC4'));
        d.check(10, 0, "Synchronizacja drukarek przy zdalnym połączeniu ", sync);
        d.check(11, 0, "      Ostrzeżenia przy braku drukarki domyślnej ", warn);
        std::vector<Value> ok{Value(), Value(), Value(12), Value(20)};
        std::vector<Value> cancel{Value(), Value(), Value(12), Value(30)};
        d.fields.push(registry().call("BUTTONOK", Args(ok)));
        d.fields.push(registry().call("BUTTONCANCEL", Args(cancel)));
        // Esc or any answer other than 1 leaves without writing anything.
        if (alert_form("Podaj parametry dodatkowe", d.fields) != 1) return;
        std::vector<Value> before;
        // The old values are kept in results order so that a failed save can put them back.
        for (const auto& [name, held] : results) {
            before.push_back(v.get(name));
            v.set(name, *held);
        }
        if (SAVEDODPAR()) return;
        // Restores the variables and loops, so the dialog reopens with the user's entries.
        for (size_t i = 0; i < before.size(); ++i) v.set(results[i].first, before[i]);
        alert("Błąd zapisu zbioru DODPAR.MEM;Parametry dodatkowe nie zostały zapamiętane.");
    }
}

}  // namespace vk::startup
