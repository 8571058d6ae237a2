#include "tables/fixtures.h"

#include <stdlib.h>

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
    static bool registered = false;
    if (!registered) {
        register_all_functions();
        registered = true;
    }
    std::string tmpl = (fs::temp_directory_path() / "vk-tables-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
    fs::create_directories(data());
    fs::create_directories(path_ / "TQ" / "INSTAL");
    os::set_root(path_);
    dbf::close_all();
    dbf::set_deleted_hidden(true);
    tables::ERASECHECKED();
    tables::SetDescriptor set;
    set.classes["ST_DAT"] = tables::ClassEntry{kDataDir, 1, "Środki trwałe", "ST_DAT"};
    tables::set_current_set(set);
    vars().declare_public("PRNTR", Value(5));
    vars().declare_public("PRNTF", Value(5));
}

TablesRoot::~TablesRoot() {
    dbf::close_all();
    tables::reset_data_sets();
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {
AlertCapture* current_capture = nullptr;
}

AlertCapture::AlertCapture(std::vector<int> a) : answers(std::move(a)) {
    current_capture = this;
    registry().add("MYALERT", [](Args args) {
        AlertCapture& c = *current_capture;
        c.texts.push_back(arg(args, 0).text_or());
        const size_t i = c.texts.size() - 1;
        return Value(i < c.answers.size() ? c.answers[i] : 0);
    });
}

AlertCapture::~AlertCapture() {
    registry().remove("MYALERT");
    current_capture = nullptr;
}

RecordingScreen::RecordingScreen() {
    tables::set_retry_screen(this);
}
RecordingScreen::~RecordingScreen() {
    tables::set_retry_screen(nullptr);
}

}  // namespace vk::test
