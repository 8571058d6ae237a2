// The program: sets up its platform, then runs the module's entry procedure.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app_init.h"
#include "platform/calls/error.h"
#include "platform/os/paths.h"
#include "platform/vars/variables.h"

namespace {

void usage() {
    std::fprintf(stderr, "usage: vekst [--root DIR]\n"
                         "  --root DIR  the directory that stands for the current drive's root\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string root = ".";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
            root = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0) {
            usage();
            return 0;
        } else {
            std::fprintf(stderr, "vekst: unknown argument %s\n", argv[i]);
            usage();
            return 2;
        }
    }
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    vk::os::set_root(root);

    vk::register_all_functions();
    vk::vars().declare_public("GETLIST", vk::Value::make_array());
    try {
        // The entry procedure comes with the module's start-up.
    } catch (const vk::RuntimeError& e) {
        std::fprintf(stderr, "vekst: %s\n", e.what());
        return 1;
    }
    return 0;
}
