#include "depreciation/internal/exclusive_unit.h"

#include <filesystem>
#include <optional>
#include <string>

#include "assets/menus.h"
#include "assets/module_params.h"
#include "depreciation/internal/table_numbers.h"
#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "startup/alert_by_name.h"
#include "startup/error_handler.h"
#include "startup/path_helpers.h"
#include "tables/catalogue.h"
#include "tables/opener.h"

namespace vk::depreciation {

namespace {

bool table_file_present(int n) {
    std::optional<tables::TableDescriptor> d = tables::KORAFILE(n);
    if (!d) return true;
    tables::KORAPREPARE(*d);
    std::error_code ec;
    return std::filesystem::exists(os::to_host(startup::PATHSLASH(d->dir_source) + d->dbf), ec);
}

}  // namespace

bool ExclusiveUnit::open(const std::vector<int>& exclusive, bool types, const std::vector<int>& read) {
    if (types && !open_one(kDocTypes, "AP")) return false;
    for (int n : read)
        if (!open_one(n, "AP")) return false;
    // The tables there are held before the unit begins (in the first one's directory); a missing one is made
    // inside it, its files joining it before they exist, so that a making broken off leaves nothing behind.
    std::vector<int> missing;
    for (int n : exclusive) {
        if (!journalled_.empty() && !table_file_present(n)) {
            missing.push_back(n);
            continue;
        }
        if (!open_one(n, "XAP")) return false;
        journalled_.push_back(dbf::select());
    }
    std::string error;
    journal_ = tables::WriteJournal::begin(
        tables::JournalFiles{journalled_, {os::to_host(assets::parameter_file()).string()}, true}, &error);
    if (!journal_) {
        startup::alert("Nie można założyć dziennika zmian;" + error);
        close();
        return false;
    }
    for (int n : missing) {
        ErrorInfo failure;
        bool opened = false;
        run_protected([&] { opened = open_one(n, "XAP"); }, &failure);
        if (!opened) {
            close();
            journal_->roll_back();
            journal_.reset();
            return false;
        }
    }
    return true;
}

bool ExclusiveUnit::run(const std::function<void()>& work) {
    return run_or_abandon([&work] {
        work();
        return true;
    });
}

bool ExclusiveUnit::run_or_abandon(const std::function<bool()>& work) {
    ErrorInfo failure;
    bool kept = true;
    const bool worked = run_protected([&] { kept = work(); }, &failure);
    ErrorInfo closing;
    const bool closed = run_protected([this] { close(); }, &closing);
    if (worked && !kept) {  // abandoned by the work itself, which told the user
        journal_->roll_back();
        assets::STMEM(1, true);
        return false;
    }
    if (worked && closed && journal_->commit()) return true;
    // Ended by a unit nested in it, which told the user: played back now if it was left for later.
    if (journal_->ended_inside()) {
        journal_->roll_back();
        assets::STMEM(1, true);
        assets::GETTEXT();
        return false;
    }
    if (worked) failure = closed ? ErrorInfo{} : closing;
    // A commit that failed says why: a limit met (a file over the size allowed) is no full disk.
    if (failure.description.empty() && worked && closed && journal_->failure_code())
        failure.description = "Nie udało się zapisać zmian: " + startup::ERRDOSDESC(journal_->failure_code());
    if (failure.description.empty()) failure.description = "Nie udało się zapisać zmian na dysk";
    // Played back at once, not left to the next open: the station must not go on with what it did.
    const bool restored = journal_->roll_back();
    assets::STMEM(1, true);  // the parameters as they are on disk again
    assets::GETTEXT();
    std::string what = failure.description;
    if (!failure.filename.empty()) what += " (" + failure.filename + ")";
    if (failure.os_code) what += ";" + startup::ERRDOSDESC(failure.os_code);
    startup::alert("Operacja przerwana z powodu błędu:;" + what + ";" + tables::undone_text(restored));
    return false;
}

void ExclusiveUnit::close() {
    for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) tables::KORACLOSE(*it);
    opened_.clear();
}

ExclusiveUnit::~ExclusiveUnit() {
    if (!opened_.empty()) close();
}

bool ExclusiveUnit::open_one(int n, const char* mode) {
    if (!tables::KORAOPEN(n, {}, mode)) {
        close();
        return false;
    }
    opened_.push_back(n);
    return true;
}

}  // namespace vk::depreciation
