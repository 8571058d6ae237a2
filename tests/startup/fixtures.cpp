#include "startup/fixtures.h"

#include <stdlib.h>

#include <fstream>
#include <optional>
#include <sstream>

#include "platform/calls/registry.h"
#include "platform/os/paths.h"

namespace vk::test {
namespace fs = std::filesystem;

TempRoot::TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "vk-startup-XXXXXX").string();
    path_ = mkdtemp(tmpl.data());
    fs::create_directories(install());
    os::set_root(path_);
}

TempRoot::~TempRoot() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {
AlertCapture* current_capture = nullptr;
std::optional<FunctionEntry> replaced_alert;
}  // namespace

AlertCapture::AlertCapture(int a) : answer(a) {
    current_capture = this;
    if (const FunctionEntry* e = registry().find("MYALERT")) replaced_alert = *e;
    registry().add("MYALERT", [](Args args) {
        current_capture->texts.push_back(arg(args, 0).text_or());
        return Value(current_capture->answer);
    });
}

AlertCapture::~AlertCapture() {
    registry().remove("MYALERT");
    // Later tests of the same program see the dialog as it was.
    if (replaced_alert) registry().add(replaced_alert->name, replaced_alert->fn, replaced_alert->trust);
    replaced_alert.reset();
    current_capture = nullptr;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace vk::test
