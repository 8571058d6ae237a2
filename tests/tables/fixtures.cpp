/*
 * Builds the table test fixtures. TablesRoot clears program state, makes the data directory, hides
 * deleted records and installs a data set whose "ST_DAT" class points there. RecordingScreen
 * stands as the retry screen for its lifetime.
 */
#include "tables/fixtures.h"

#include "app_init.h"
#include "platform/calls/registry.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"
#include "tables/data_sets.h"
#include "tables/opener.h"

namespace vk::test {
namespace fs = std::filesystem;

TablesRoot::TablesRoot() {
    reset_program_state();
    fs::create_directories(data());
    dbf::set_deleted_hidden(true);
    tables::SetDescriptor set;
    set.classes["ST_DAT"] = tables::ClassEntry{kDataDir, 1, "Środki trwałe", "ST_DAT"};
    tables::set_current_set(set);
    // The retry rule reads PRNTR, and the lock tests lower it to shorten waits.
    vars().declare_public("PRNTR", Value(5));
    vars().declare_public("PRNTF", Value(5));
}

TablesRoot::~TablesRoot() {
    // Clears program state again so no open area or data set outlives the fixture.
    reset_program_state();
}

RecordingScreen::RecordingScreen() {
    tables::set_retry_screen(this);
}
RecordingScreen::~RecordingScreen() {
    tables::set_retry_screen(nullptr);
}

}  // namespace vk::test
