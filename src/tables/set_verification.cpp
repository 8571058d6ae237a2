// The verification of the data sets: each set's items against the modules it serves, the data group of every
// item (found, made in the branch's directory, or created from a template set), and the marks the
// administration registers show.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "startup/alert_by_name.h"
#include "startup/path_helpers.h"
#include "tables/catalogue.h"
#include "tables/data_groups.h"
#include "tables/internal/kept_position.h"
#include "tables/internal/set_records.h"
#include "tables/locks.h"
#include "tables/write_journal.h"

namespace vk::tables {

namespace {

using set_records::number_field;
using dbf::text_field;
using text::trimmed;

// Highest system number tested against the set's SYSTEMS field: required_types checks numbers 1
// through 17, both included.
constexpr int kLastSystem = 17;

// Passes the text to the function registered as CMT. run() and mark_faults send it an empty string
// when they finish.
void message_line(const std::string& text) {
    call_if_registered("CMT", Value(text));
}

// Pads with spaces on the right up to the width and never cuts a longer string; for example "AB"
// at width 4 becomes "AB  ". Directory keys are padded like this so they compare equal to the
// stored PATH field.
std::string pad(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// The width of CLASS's PATH field, or 40 when field_pos does not give a positive position.
int path_width() {
    dbf::AreaScope scope(dbf::area_of("CLASS"));
    const int pos = dbf::field_pos("PATH");
    return pos > 0 ? dbf::field(pos).len : 40;
}

// Seeks a key in an order of an area (the area is left selected where it was).
bool seek_in(const char* alias, int order, const std::string& key) {
    // The order set here stays on the aliased area after the scope ends, which is why run() and
    // VERIFYALL put ITEM, CLASS and the rest back on order 1.
    dbf::AreaScope scope(dbf::area_of(alias));
    dbf::set_order(order);
    return dbf::seek(Value(key));
}

// Whether a data group with the number exists and has the type (CLASS left on it).
bool group_found(double group, std::string_view type) {
    // The group is looked up by its number in CLASS order 1. Both type strings are right-trimmed,
    // so padding in the stored field does not stop a match.
    if (!seek_in("CLASS", 1, SSS(group))) return false;
    dbf::AreaScope scope(dbf::area_of("CLASS"));
    return text::rtrim(text_field("TYPE")) == text::rtrim(type);
}

// The state of one set's verification run.
class SetVerification {
  public:
    // Reads the current HEAD record and the current GROUP record, so both must already sit on the
    // set and its branch. verify_sets positions them before each VERIFYSET.
    SetVerification() {
        dbf::AreaScope head(dbf::area_of("HEAD"));
        set_ = number_field("SET");
        set_name_ = trimmed(text_field("NAME"));
        systems_ = text_field("SYSTEMS");
        dbf::AreaScope branch(dbf::area_of("GROUP"));
        branch_code_ = text_field("SETGROUP");
        branch_dir_ = trimmed(text_field("PATH"));
        branch_name_ = text_field("NAME");
    }

    // Locks the ITEM table only while items are matched to systems. Records are then settled one
    // by one under record locks, and only when matching succeeded. Pending departments are created
    // whatever the outcome. At the end CLASS and ITEM are committed, unlocked and put back on
    // order 1.
    bool run() {
        const int items = dbf::area_of("ITEM");
        // Order 1 is keyed by set number followed by type. item_records and match_items_to_systems
        // seek on that key.
        dbf::select(items);
        dbf::set_order(1);
        // A failed table lock marks the run as failed, but the commit and unlock below still run.
        if (!LOCKFILE()) {
            result_ = false;
        } else {
            message_line("Kontrola listy grup danych zestawu danych: " + set_name_);
            match_items_to_systems();
        }
        dbf::select(items);
        dbf::commit();
        dbf::unlock();
        // Settling starts only after the table lock is released, because settle_items takes one
        // record lock per item.
        if (result_) settle_items();

        create_pending_departments(branch_name_);
        dbf::select(dbf::area_of("HEAD"));
        for (const char* alias : {"CLASS", "ITEM"}) {
            dbf::AreaScope scope(dbf::area_of(alias));
            dbf::commit();
            dbf::unlock();
            dbf::set_order(1);
        }
        message_line("");
        return result_;
    }

  private:
    // Builds the union of the types returned by KORASETSYSTEMS for each system selected in
    // systems_, keeping the order in which each type is first seen. For example, if systems 2 and
    // 5 both list the same type, it appears once, at the place where system 2 put it.
    std::vector<std::string> required_types() const {
        std::vector<std::string> types;
        for (int n = 1; n <= kLastSystem; ++n) {
            if (!set_records::selected(systems_, n)) continue;
            for (const std::string& type : KORASETSYSTEMS(n))
                if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
        }
        return types;
    }

    // The set's item records in order 1 (ITEM selected).
    std::vector<uint32_t> item_records() const {
        std::vector<uint32_t> records;
        const std::string key = SSS(set_);
        for (dbf::seek(Value(key)); !dbf::eof() && dbf::key_value().starts_with(key); dbf::skip())
            records.push_back(dbf::recno());
        return records;
    }

    // Under the ITEM table lock: items of types the set's systems do not use go, missing types get an item.
    void match_items_to_systems() {
        const std::vector<std::string> types = required_types();
        for (uint32_t record : item_records()) {
            dbf::go_to(record);
            if (std::find(types.begin(), types.end(), text_field("TYPE")) != types.end()) continue;
            CZYSCREK();
            dbf::delete_record();
        }
        for (const std::string& type : types) {
            // The SET+TYPE key finds an item of this type already in the set, so no type gets a
            // second item.
            if (dbf::seek(Value(SSS(set_) + type))) continue;
            // If a record cannot be added, the run fails and the remaining types get no item.
            if (!ADDRECALL(false, true)) {
                result_ = false;
                return;
            }
            dbf::put("SET", Value::number(set_, 0));
            // CLASS 0 marks an item with no group yet; settle_item later finds, makes or asks for
            // one.
            dbf::put("CLASS", Value(0));
            dbf::put("TYPE", Value(type));
        }
    }

    // ITEM is selected again before each go_to because settle_item works in other areas and calls
    // outside functions. The first record that cannot be locked, or the first item that fails,
    // stops the loop.
    void settle_items() {
        const int items = dbf::area_of("ITEM");
        dbf::select(items);
        dbf::set_order(1);
        for (uint32_t record : item_records()) {
            dbf::select(items);
            dbf::go_to(record);
            if (!LOCKREC()) {
                result_ = false;
                return;
            }
            settle_item();
            if (!result_) return;
        }
    }

    // Writes the group number into ITEM's current record whatever area is selected; 0 clears the
    // link.
    void set_item_group(double group) {
        dbf::AreaScope scope(dbf::area_of("ITEM"));
        dbf::put("CLASS", Value::number(group, 0));
    }

    // A new data group of the item's type in a directory (CLASS locked first); 0 when it could not be made.
    double append_group(const std::string& type, const std::string& directory) {
        dbf::AreaScope scope(dbf::area_of("CLASS"));
        // The four-element buffer is filled by SP_CLASS. Slots 2 to 4 are then overwritten with
        // branch, type and padded directory, and slot 1 holds the new group number after RP_CLASS.
        // It returns 0 when either SP_CLASS or ADDRECALL fails.
        Value buffer = Value::make_array({Value(), Value(), Value(), Value()});
        if (!SP_CLASS("D", buffer) || !ADDRECALL(false, true)) return 0;
        buffer.at(2) = Value(branch_code_);
        buffer.at(3) = Value(type);
        // The directory is padded to the PATH width so the type+directory seeks in CLASS order 3
        // find this group later.
        buffer.at(4) = Value(pad(directory, static_cast<size_t>(path_width())));
        RP_CLASS(buffer);
        const double group = buffer.at(1).num();
        CREATEREG(set_, group, type);
        return group;
    }

    // One item, its record locked and current.
    void settle_item() {
        const std::string type = text_field("TYPE");
        // Lives for the whole call: its constructor hands OPUM a flag that is false for ST_DAT and
        // ST_ARC types, and its destructor restores the previous value.
        ClassTables tables(type);
        const std::optional<DataClassRecord> c = KORASETFILES(type);
        if (!c) {
            CZYSCREK();
            dbf::delete_record();
            return;
        }
        message_line("Kontrola grupy danych: " + c->description + " zestawu danych: " + set_name_);
        double group = number_field("CLASS");
        if (group != 0 && !group_found(group, type)) {
            group = 0;
            set_item_group(0);
        }
        // The branch directory plus the class subdirectory, in upper case and padded to PATH
        // width. For example, "d:\dane\" with subdir "fk\" gives "D:\DANE\FK\" followed by spaces.
        const std::string default_dir =
            pad(text::upper(branch_dir_ + c->subdir.value_or("")), static_cast<size_t>(path_width()));
        if (group == 0) {
            // The type comes from text_field untrimmed, so the key holds the type at its stored
            // width followed by the padded directory, matching CLASS order 3.
            if (seek_in("CLASS", 3, type + default_dir)) {
                dbf::AreaScope scope(dbf::area_of("CLASS"));
                group = number_field("CLASS");
            } else if (startup::PATHPREPARE(trimmed(default_dir)) && FINDFILES(default_dir, c->files)) {
                group = append_group(type, trimmed(default_dir));
                if (group == 0) result_ = false;
            }
            if (group != 0) set_item_group(group);
        }
        // With sharing 1, an item still without a group takes the group found by seeking the type
        // alone in CLASS order 3.
        if (group == 0 && c->sharing == 1 && seek_in("CLASS", 3, type)) {
            dbf::AreaScope scope(dbf::area_of("CLASS"));
            group = number_field("CLASS");
            set_item_group(group);
        }
        if (!result_) return;

        std::string group_dir, group_name;
        // Checked again because the group may have come from any of the branches above. This also
        // leaves CLASS on the record whose PATH and NAME are read.
        if (group != 0 && group_found(group, type)) {
            dbf::AreaScope scope(dbf::area_of("CLASS"));
            group_dir = trimmed(text_field("PATH"));
            group_name = trimmed(text_field("NAME"));
        } else {
            group = 0;
        }
        if (type == "06_BA6" && group != 0) call_if_registered("INITDRDLIST", Value(group_dir));
        if (type == "15_KPR" && group != 0) call_if_registered("INITKPRMEM", Value(group_dir));

        // A group whose directory holds every file needs nothing more.
        if (group != 0 && FINDFILES(group_dir, c->files)) return;
        const bool requires_files = std::any_of(c->files.begin(), c->files.end(), [](const DataClassFile& f) {
            return f.creation == 3 || f.creation == 4 || f.creation == 5;
        });
        // Without a group, a shared class (sharing not 0) is left alone unless one of its files
        // has creation mode 3, 4 or 5. Every other case goes to the template question.
        if (group == 0 && c->sharing != 0 && !requires_files) return;
        // The files go to the branch default directory when there is no group, or into the
        // existing group's own directory.
        complete_from_template(*c, group, group == 0 ? trimmed(default_dir) : group_dir, group_name);
    }

    // KeptPosition puts HEAD back where it was. An unknown set gives an empty name.
    std::string set_name_of(double set) const {
        const int heads = dbf::area_of("HEAD");
        KeptPosition kept(heads);
        if (!seek_in("HEAD", 2, SSS(set))) return {};
        dbf::AreaScope scope(heads);
        return trimmed(text_field("NAME"));
    }

    // The question for an item without a group, or with an incomplete one: 0 break off, 1 skip, 2 go on,
    // 3 go on for all, 4 choose, 5 show the missing files.
    int ask(const DataClassRecord& c, double group, const std::string& target, const std::string& group_name) {
        std::string text;
        if (group == 0)
            text = "W ścieżce: " + target + ";brak grupy danych typu: " + c.description +
                   ";dla zestawu danych: " + set_name_ + ";w oddziale: " + trimmed(branch_code_) +
                   "!;;W celu jej utworzenia;wybierz wzorcowy zestaw danych.";
        else
            text = "Niekompletna grupa danych: " + group_name + ";typu: " + c.description + ";w ścieżce: " +
                   target + ";dla zestawu danych: " + set_name_ + ";w oddziale: " + trimmed(branch_code_) +
                   " !;;W celu jej uzupełnienia;wybierz wzorcowy zestaw danych.";
        std::vector<std::string> buttons;
        std::vector<int> meaning;
        // "Kontynuuj" and "Wszystkie" are offered only once a template set is chosen. For example,
        // with a template, button 3 means 4 (choose); without one, button 1 means 4.
        if (template_ != 0) {
            text += ";;Wybrany zestaw: " + set_name_of(template_);
            buttons = {"Kontynuuj", "Wszystkie"};
            meaning = {2, 3};
        }
        for (const auto& [label, m] : {std::pair<const char*, int>{"Wybierz", 4}, {"Pomiń", 1}, {"Przerwij", 0},
                                       {"Pokaż zbiory", 5}}) {
            buttons.emplace_back(label);
            meaning.push_back(m);
        }
        const int chosen = startup::alert(text, buttons);
        // Any answer outside the buttons counts as go on (2) when a template exists, and as skip
        // (1) otherwise.
        if (chosen < 1 || chosen > static_cast<int>(meaning.size())) return template_ != 0 ? 2 : 1;
        return meaning[static_cast<size_t>(chosen) - 1];
    }

    void show_missing(const DataClassRecord& c, const std::string& target) {
        std::vector<std::string> missing;
        // An empty missing list after FINDFILES is reported as a missing directory.
        FINDFILES(target, c.files, &missing);
        if (missing.empty()) {
            startup::alert("Brak katalogu: " + target);
            return;
        }
        Value items = Value::make_array();
        for (const std::string& path : missing) items.push(Value(path));
        call_by_name("MYALERT", "Brakujące zbiory:", items, Value(), Value(), Value(1));
    }

    // The template question settles an item that has no group or an incomplete one.
    void complete_from_template(const DataClassRecord& c, double group, const std::string& target,
                                const std::string& group_name) {
        for (;;) {
            if (!(mode_ == 3 && template_ != 0)) {
                int answer = ask(c, group, target, group_name);
                if (answer == 0) {
                    result_ = false;
                    return;
                }
                if (answer == 1) return;
                if (answer == 5) {
                    show_missing(c, target);
                    continue;
                }
                if (answer == 4) {
                    choose_template(c);
                    // No template chosen sends the question round again instead of going on.
                    if (template_ == 0) continue;
                    answer = 2;
                }
                // Only "Wszystkie" (3) keeps the loop from asking; every other answer resets the
                // mode so the next item asks again.
                mode_ = answer == 3 ? 3 : 0;
            }
            std::string source;
            if (!GETPATH(template_, c.type, source)) {
                template_ = 0;
                mode_ = 0;
                continue;
            }
            if (!startup::PATHPREPARE(target)) {
                startup::alert("Błąd tworzenia katalogu: " + target + ";Grupa danych: " + c.description +
                               " nie została utworzona!");
                template_ = 0;
                // The mode is kept here, but with template_ at 0 the next pass asks the question
                // anyway.
                continue;
            }
            if (!FINDFILES(source, c.files) || !CREATEFILES(source, target, c.files, c.description)) {
                template_ = 0;
                mode_ = 0;
                continue;
            }
            // An existing incomplete group only gets its files filled in. A new group is recorded
            // only for an item that had none, and failing to record it fails the run.
            if (group == 0) {
                const double made = append_group(c.type, target);
                if (made == 0) {
                    result_ = false;
                    return;
                }
                set_item_group(made);
            }
            return;
        }
    }

    // The template set: a set other than this one whose group of the type is complete.
    void choose_template(const DataClassRecord& c) {
        const int groups = dbf::area_of("CLASS"), items = dbf::area_of("ITEM"), heads = dbf::area_of("HEAD");
        KeptPosition kept_groups(groups), kept_items(items), kept_heads(heads);
        std::vector<std::pair<std::string, double>> candidates;
        dbf::select(groups);
        dbf::set_order(3);
        // Order 3 starts with the type, so the groups of this type are contiguous and the scan
        // stops at the first record of another type.
        for (dbf::seek(Value(c.type)); !dbf::eof() && text_field("TYPE") == c.type; dbf::skip()) {
            // A group qualifies only if its directory holds all files and some item refers to it;
            // the set of the first such item, found by order 2, is taken.
            if (!FINDFILES(text_field("PATH"), c.files) || !seek_in("ITEM", 2, SSS(number_field("CLASS")))) continue;
            double set = 0;
            {
                dbf::AreaScope scope(items);
                set = number_field("SET");
            }
            // The set being verified is never offered, and neither is a set whose HEAD record is
            // missing. The seek also leaves HEAD on the set whose label is built below.
            if (set == set_ || !seek_in("HEAD", 2, SSS(set))) continue;
            // Each set is listed once, even when several of its groups qualify.
            if (std::any_of(candidates.begin(), candidates.end(), [&](const auto& e) { return e.second == set; }))
                continue;
            dbf::AreaScope scope(heads);
            candidates.emplace_back(text_field("SETGROUP") + " " + trimmed(text_field("NAME")), set);
        }
        dbf::select(groups);
        if (candidates.empty()) {
            template_ = 0;
            startup::alert("Brak możliwych do wykorzystania zestawów danych!");
            return;
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return text::compare(a.first, b.first) < 0; });
        Value labels = Value::make_array();
        int start = 1;
        for (size_t i = 0; i < candidates.size(); ++i) {
            labels.push(Value(candidates[i].first));
            // The list opens on the template chosen before, if it is still a candidate; otherwise
            // on the first entry.
            if (candidates[i].second == template_) start = static_cast<int>(i) + 1;
        }
        const int chosen =
            int_of(call_by_name("MYALERT", "Wybierz wzorcowy zestaw danych:", labels, Value(), Value(), Value(start)));
        // Closing the list or any answer out of range leaves no template, which makes
        // complete_from_template ask again.
        template_ = chosen >= 1 && chosen <= static_cast<int>(candidates.size())
                        ? candidates[static_cast<size_t>(chosen) - 1].second
                        : 0;
    }

    double set_ = 0;
    std::string set_name_, systems_;
    std::string branch_code_, branch_dir_, branch_name_;
    // Chosen template set, 0 for none; kept across all items of this set.
    double template_ = 0;
    // 3 after "Wszystkie", letting later items reuse template_ without asking; otherwise 0.
    int mode_ = 0;
    // Starts true; any failed lock, append or answer "Przerwij" sets it false for the whole run.
    bool result_ = true;
};

// Every set verified, each with its branch record (made when it is missing).
bool verify_sets() {
    const int heads = dbf::area_of("HEAD"), branches = dbf::area_of("GROUP");
    dbf::select(heads);
    dbf::set_order(0);
    // HEAD is selected again before each skip because VERIFYSET leaves other areas selected.
    for (dbf::go_top(); !dbf::eof(); dbf::select(heads), dbf::skip()) {
        // Any lock failure, failed append or failed set stops the whole pass with false.
        if (!LOCKREC()) return false;
        const std::string code = text_field("SETGROUP");
        // A set whose branch code has no GROUP record gets a new branch with the next number and
        // an empty name. Either way, GROUP is left on the branch that VERIFYSET reads.
        if (!seek_in("GROUP", 1, code)) {
            const double number = next_number("GROUP", "GROUP", 2);
            dbf::AreaScope scope(branches);
            if (!ADDRECALL()) return false;
            dbf::put("GROUP", Value::number(number, 0));
            dbf::put("SETGROUP", Value(code));
            dbf::put("NAME", Value(""));
            dbf::commit();
            dbf::unlock();
        }
        dbf::select(heads);
        // HEAD's record lock is released before VERIFYSET runs.
        dbf::unlock();
        if (!VERIFYSET()) return false;
    }
    return true;
}

// Whether the set exists (HEAD left on it).
bool set_exists(double set) {
    return seek_in("HEAD", 2, SSS(set));
}

// The number of the current set's branch (GROUP left on it), or none.
std::optional<double> branch_of_current_set() {
    std::string code;
    {
        dbf::AreaScope scope(dbf::area_of("HEAD"));
        code = text_field("SETGROUP");
    }
    if (!seek_in("GROUP", 1, code)) return std::nullopt;
    dbf::AreaScope scope(dbf::area_of("GROUP"));
    return number_field("GROUP");
}

// Marks the branches, sets and groups whose group lacks files, and items without a valid group.
void mark_faults() {
    reset_verification_marks();
    const int groups = dbf::area_of("CLASS"), items = dbf::area_of("ITEM");
    dbf::select(groups);
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::select(groups), dbf::skip()) {
        const std::string type = text_field("TYPE");
        const double group = number_field("CLASS");
        const std::string directory = text_field("PATH");
        message_line("Kontrola grupy danych: " + trimmed(text_field("NAME")));
        ClassTables tables(type);
        if (type == "15_KPR") call_if_registered("INITKPRMEM", Value(trimmed(directory)));
        const std::optional<DataClassRecord> c = KORASETFILES(type);
        // Groups no item refers to get no mark here; clear_groups handles them.
        if (!c || !seek_in("ITEM", 2, SSS(group))) continue;
        double set = 0;
        {
            dbf::AreaScope scope(items);
            if (text_field("TYPE") != type) continue;
            set = number_field("SET");
        }
        if (!set_exists(set)) continue;
        // set_exists leaves HEAD on the set, and branch_of_current_set reads its SETGROUP there,
        // so this order is required.
        const std::optional<double> branch = branch_of_current_set();
        if (!branch || FINDFILES(directory, c->files)) continue;
        add_verification_mark(1, *branch);
        add_verification_mark(2, set);
        add_verification_mark(3, group);
    }

    dbf::select(items);
    dbf::set_order(0);
    for (dbf::go_top(); !dbf::eof(); dbf::select(items), dbf::skip()) {
        {
            dbf::AreaScope scope(dbf::area_of("GROUP"));
            message_line("Kontrola zestawu danych: " + trimmed(text_field("SETGROUP")));
        }
        if (dbf::deleted()) continue;
        const std::string type = text_field("TYPE");
        const double set = number_field("SET");
        const double group = number_field("CLASS");
        if (!KORASETFILES(type) || !set_exists(set)) {
            // An item is deleted only when its record lock is obtained; otherwise it stays as it
            // is.
            if (LOCKREC()) {
                CZYSCREK();
                dbf::delete_record();
                dbf::unlock();
            }
            continue;
        }
        if (group != 0 && group_found(group, type)) continue;
        // Items that already have group 0 are not written, but they still get the marks below.
        if (group != 0 && LOCKREC()) {
            dbf::put("CLASS", Value(0));
            dbf::unlock();
        }
        if (const std::optional<double> branch = branch_of_current_set()) add_verification_mark(1, *branch);
        add_verification_mark(2, set);
    }
    dbf::commit_all();
}

// Groups of unknown types go; unused groups whose directory is gone are offered for deletion.
void clear_groups() {
    const int groups = dbf::area_of("CLASS");
    dbf::select(groups);
    if (!LOCKFILE()) return;
    dbf::set_order(0);
    bool all = false;
    for (dbf::go_top(); !dbf::eof(); dbf::select(groups), dbf::skip()) {
        if (dbf::deleted()) continue;
        message_line("Kontrola gruy danych: " + trimmed(text_field("NAME")));
        const std::optional<DataClassRecord> c = KORASETFILES(text_field("TYPE"));
        bool remove = !c;
        if (c && !seek_in("ITEM", 2, SSS(number_field("CLASS"))) && !startup::PATHEXIST(trimmed(text_field("PATH")))) {
            if (all) {
                remove = true;
            } else {
                const int answer = startup::alert("Nie przyporządkowana grupa danych:;" + trimmed(text_field("NAME")) +
                                                      ";" + trimmed(text_field("PATH")) + ";typu: " + c->description,
                                                  {"Usuń", "Wszystkie", "Pomiń"});
                // Answer 1 deletes this group, 2 deletes it and every later one of this kind, and
                // 3 or any other answer keeps it.
                remove = answer == 1 || answer == 2;
                all = answer == 2;
            }
        }
        if (remove) {
            CZYSCREK();
            dbf::delete_record();
        }
    }
    dbf::commit();
}

}  // namespace

// OPUM's previous value is kept and handed back to it in the destructor, so the setting holds only
// while the object lives.
ClassTables::ClassTables(std::string_view type)
    : previous_(OPUM(!(type.starts_with("ST_DAT") || type.starts_with("ST_ARC")))) {}

ClassTables::~ClassTables() {
    OPUM(previous_);
}

// Fails at once if any of the five areas is not open. The run's verdict comes back through
// `verified`, because the lambda always returns true.
bool VERIFYSET() {
    for (const char* alias : {"HEAD", "ITEM", "CLASS", "GROUP", "DEPTS"})
        if (dbf::area_of(alias) == 0) return false;
    // The set's items and groups as the verification leaves them, whole or as they were.
    bool verified = false;
    write_records_whole(dbf::area_of("ITEM"), [&verified] {
        verified = SetVerification().run();
        return true;
    });
    return verified;
}

// Saves HEAD and GROUP positions and the screen. It verifies every set, and only if that succeeds
// marks faults and clears orphan groups. Positions are then restored, HEAD, ITEM, CLASS and GROUP
// are unlocked and set back to order 1, and the outcome is shown in a message.
bool VERIFYALL(bool short_wording) {
    for (const char* alias : {"HEAD", "ITEM", "CLASS", "GROUP", "DEPTS"})
        if (dbf::area_of(alias) == 0) return false;
    const int heads = dbf::area_of("HEAD"), branches = dbf::area_of("GROUP");
    uint32_t head_record = 0, branch_record = 0;
    {
        dbf::AreaScope scope(heads);
        head_record = dbf::recno();
    }
    {
        dbf::AreaScope scope(branches);
        branch_record = dbf::recno();
    }
    // The saved screen is restored at the end only when SSCREEN returned a value.
    const Value screen = call_if_registered("SSCREEN", std::vector<Value>{});

    bool result = false;
    write_records_whole(branches, [&result] {
        result = verify_sets();
        dbf::commit_all();
        if (result) {
            mark_faults();
            clear_groups();
        }
        dbf::commit_all();
        return true;
    });

    for (const auto& [area, record] : {std::pair{branches, branch_record}, std::pair{heads, head_record}}) {
        dbf::AreaScope scope(area);
        dbf::go_to(record);
    }
    for (const char* alias : {"HEAD", "ITEM", "CLASS", "GROUP"}) {
        dbf::AreaScope scope(dbf::area_of(alias));
        dbf::unlock();
        dbf::set_order(1);
    }
    message_line("");
    if (!screen.is_nil()) call_if_registered("RSCREEN", std::vector<Value>{screen});

    // Fault marks lead to the "zweryfikuj ponownie" message; short_wording chooses the shorter
    // text.
    if (!result)
        startup::alert("Weryfikacja zestawów;nie została zakończona!");
    else if (verification_faults())
        startup::alert(short_wording
                           ? "Weryfikacja zestawów zakończona.;;Stwierdzono braki - po ich usunięciu zweryfikuj "
                             "ponownie!"
                           : "Weryfikacja zestawów zakończona.;;Pozycje wymagające modyfikacji,;zostały oznaczone "
                             "znakiem: !;;Po usunięciu nieprawidłowości zweryfikuj ponownie!");
    else
        startup::alert("Weryfikacja zestawów zakończona.;;Nie stwierdzono nieprawidłowości.");
    dbf::select(branches);
    return result;
}

void register_set_verification_functions() {
    registry().add("VERIFYSET", [](Args) { return Value(VERIFYSET()); });
    // short_wording is true when a first argument is given and is not nil.
    registry().add("VERIFYALL", [](Args a) { return Value(VERIFYALL(a.size() > 0 && !a[0].is_nil())); });
}

}  // namespace vk::tables
