#include "startup/fixtures.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "app_init.h"
#include "platform/calls/registry.h"
#include "platform/os/paths.h"
#include "platform/text/format.h"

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
}

AlertCapture::AlertCapture(int a) : answer(a) {
    current_capture = this;
    registry().add("MYALERT", [](Args args) {
        current_capture->texts.push_back(arg(args, 0).text_or());
        return Value(current_capture->answer);
    });
}

AlertCapture::~AlertCapture() {
    registry().remove("MYALERT");
    current_capture = nullptr;
}

namespace {

std::string fake_a2s(const Value& v) {
    switch (v.type()) {
        case Type::Text:
            return "C" + std::to_string(v.text().size()) + " " + v.text();
        case Type::Number: {
            const std::string digits = text::format_fixed(v.num(), v.number_info().decimals);
            return "N" + std::to_string(digits.size()) + " " + digits;
        }
        case Type::Logical:
            return v.logical() ? "LT" : "LF";
        case Type::Array: {
            std::string out = "A" + std::to_string(v.size()) + " ";
            for (size_t i = 1; i <= v.size(); ++i) out += fake_a2s(v.at(i));
            return out;
        }
        default:
            return "U";
    }
}

Value fake_s2a(std::string_view& t) {
    if (t.empty()) return {};
    const char type = t[0];
    t.remove_prefix(1);
    if (type == 'L') {
        const bool on = !t.empty() && t[0] == 'T';
        if (!t.empty()) t.remove_prefix(1);
        return Value(on);
    }
    if (type != 'C' && type != 'N' && type != 'A') return {};
    const size_t blank = t.find(' ');
    if (blank == std::string_view::npos) return {};
    const size_t n = std::stoul(std::string(t.substr(0, blank)));
    t.remove_prefix(blank + 1);
    if (type == 'A') {
        Value a = Value::make_array();
        for (size_t i = 0; i < n; ++i) a.push(fake_s2a(t));
        return a;
    }
    const std::string body(t.substr(0, n));
    t.remove_prefix(std::min(n, t.size()));
    if (type == 'C') return Value(body);
    return Value::number(text::val(body), text::val_decimals(body));
}

}  // namespace

void ensure_typed_text() {
    static bool done = false;
    if (done) return;
    done = true;
    register_all_functions();
    if (!registry().exists("A2S")) {
        registry().add("A2S", [](Args args) { return Value(fake_a2s(arg(args, 0))); });
    }
    if (!registry().exists("S2A")) {
        registry().add("S2A", [](Args args) {
            const std::string text = arg(args, 0).text_or();
            std::string_view t = text;
            return fake_s2a(t);
        });
    }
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
