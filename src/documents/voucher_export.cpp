/*
 * Sends vouchers out by running a user algorithm of the posting generator, then stamps each
 * voucher it took with today's date and the user. EXPORT takes the algorithm name from the module
 * parameter, or from a dialog when that is empty. It gives VEKGEN the host files of STDOW and
 * STDEKR and notes each voucher by NRDOW. The STDEKR area's state is saved before the run and
 * restored after. The numbers VEKGEN collected go to stamp_exported, and an empty set is explained
 * by nothing_sent.
 */
#include "documents/voucher_export.h"

#include <filesystem>

#include "assets/asset_areas.h"
#include "assets/dialog_form.h"
#include "assets/module_params.h"
#include "documents/posting_generator.h"
#include "documents/vouchers.h"
#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "startup/alert_by_name.h"
#include "startup/users.h"
#include "startup/work_areas.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::documents {

namespace {

// The algorithm chosen from the generator's list; empty on Esc.
std::string chosen_algorithm() {
    // Needs user right 0. DS is opened only for the lookup and closed again only when this call
    // opened it.
    if (!startup::USER_RIGHT(0)) {
        startup::alert("Brak uprawnień do wykonania funkcji");
        return {};
    }
    const bool was_open = dbf::area_of("DS") != 0;
    if (!was_open && !tables::VEKOPEN("DS", "A")) return {};
    // Ten blanks give the entry its width.
    auto name = assets::held_value(Value(std::string(10, ' ')));
    assets::DialogForm form;
    form.entry(0, 0, "      Nazwa algorytmu do eksportu danych: ", name, "@!", {}, {}, block_of([](Args a) {
                   ZALG(arg(a, 0));
                   return Value();
               }));
    form.buttons(2, 14, 30);
    const bool accepted = form.run("Algorytm eksportu danych");
    if (!was_open) tables::VEKCLOSE("DS");
    // Esc or an empty entry gives an empty name, and EXPORT then stops.
    return accepted ? std::string(text::alltrim(name->text_or())) : std::string();
}

std::filesystem::path table_file(const char* alias) {
    dbf::AreaScope in(dbf::area_of(alias));
    return dbf::table_path();
}

// Why a run of the algorithm sent no voucher: the voucher the screen stands on went out earlier (an algorithm
// leaves an exported voucher whole, lines added to it since included), or the algorithm chose none.
std::string nothing_sent(const std::string& algorithm) {
    dbf::AreaScope in(dbf::area_of("STDOW"));
    std::string why = "Algorytm " + algorithm + " nie wybrał żadnego dowodu.";
    if (!dbf::eof()) {
        const std::string nr(text::rtrim(dbf::get("NRDOW").text_or()));
        const std::string user(text::alltrim(dbf::get("UZ_EXPORT").text_or()));
        const Date exported = dbf::get("DATA_EXP").date_or();
        // Either stamp field being filled marks the voucher as exported.
        if (!user.empty() || !exported.empty())
            why = "Dowód " + nr + " wyeksportowano już " + text::dtoc(exported) + " (eksportował: " + user +
                  ");jego dekrety dopisane po eksporcie nie zostały wysłane.";
    }
    return "Nie wysłano żadnych danych.;" + why;
}

}  // namespace

// Returns the numbers, right-trimmed, that could not be stamped because the seek on order 1 failed
// or the record could not be locked. When the whole write fails, every number is returned.
std::vector<std::string> stamp_exported(const std::set<std::string>& numbers) {
    std::vector<std::string> left;
    assets::InArea in(dbf::area_of("STDOW"));
    dbf::set_order(1);
    const Date today = Date::today();
    const std::string user = startup::USER_STR();
    // The stamps, whole or none (the vouchers then left to be exported again).
    const bool stamped = tables::write_records_whole(dbf::select(), [&] {
        for (const std::string& nr : numbers) {
            if (!dbf::seek(Value(nr)) || !tables::LOCKREC(false, true)) {
                left.push_back(std::string(text::rtrim(nr)));
                continue;
            }
            dbf::put("DATA_EXP", Value(today));
            dbf::put("UZ_EXPORT", Value(user));
            dbf::commit();
            dbf::unlock_record(dbf::recno());
        }
        return true;
    });
    if (!stamped) {
        left.clear();
        for (const std::string& nr : numbers) left.push_back(std::string(text::rtrim(nr)));
    }
    return left;
}

void EXPORT() {
    if (!dbf::area_of("STDOW") || !dbf::area_of("STDEKR")) return;
    std::string name(text::alltrim(assets::module_text(assets::kStAlgexp)));
    if (name.empty()) name = chosen_algorithm();
    if (name.empty()) return;
    TakenRecords taken;
    taken.tables = {table_file("STDOW"), table_file("STDEKR")};
    taken.field = "NRDOW";
    const startup::AreaState lines = [] {
        dbf::AreaScope in(dbf::area_of("STDEKR"));
        return startup::SAREA();
    }();
    const int selected = dbf::select();
    // kLineTable is closed for the run and reopened in mode "A" afterwards, whatever the result.
    tables::KORACLOSE(kLineTable);
    const bool ok = VEKGEN(name, false, false, &taken);
    tables::KORAOPEN(kLineTable, {}, "A");
    {
        // Puts STDEKR back to the state saved before the run, then reselects the caller's area.
        dbf::AreaScope in(lines.area);
        startup::RAREA(lines);
    }
    dbf::select(selected);
    // After a failed run nothing is stamped.
    if (!ok) return;
    if (taken.values.empty()) {
        startup::alert(nothing_sent(name));
        return;
    }
    const std::vector<std::string> left = stamp_exported(taken.values);
    std::string message = "Generowanie zostało zakończone.;Dane wygenerował: " + startup::USER_STR();
    if (!left.empty()) {
        message += ";Nie oznaczono dowodów: ";
        for (size_t i = 0; i < left.size(); ++i) message += (i ? ", " : "") + left[i];
    }
    startup::alert(message);
}

}  // namespace vk::documents
