// The command line of the tools and benchmarks: `--help` (or -h) prints the usage and ends the run with
// status 0; an argument the tool does not take ends it with what is wrong, the usage and status 2.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vk::tool {

// What a tool says of its command line: its name, the synopsis of its arguments (lines after the first each
// begin with the name too) and what the arguments mean.
struct Usage {
    const char* program;
    const char* synopsis;
    const char* details = "";

    void print(FILE* out) const {
        std::fprintf(out, "usage: %s ", program);
        for (const char* s = synopsis; *s; ++s) {
            std::fputc(*s, out);
            if (*s == '\n') std::fprintf(out, "       %s ", program);
        }
        std::fputc('\n', out);
        if (*details) std::fprintf(out, "%s\n", details);
    }

    [[noreturn]] void help() const {
        print(stdout);
        std::exit(0);
    }

    [[noreturn]] void fail(const std::string& why) const {
        std::fprintf(stderr, "%s: %s\n", program, why.c_str());
        print(stderr);
        std::exit(2);
    }

    // `arg` as a whole number from `least` to `most`; anything else ends the run naming `what`.
    uint64_t number(const char* arg, const char* what, uint64_t least = 1, uint64_t most = UINT32_MAX) const {
        uint64_t n = 0;
        const char* end = arg + std::strlen(arg);
        const auto [stop, ec] = std::from_chars(arg, end, n);
        if (*arg == '\0' || ec != std::errc() || stop != end || n < least || n > most)
            fail(std::string(what) + ": \"" + arg + "\" is not a whole number from " + std::to_string(least) +
                 " to " + std::to_string(most));
        return n;
    }
};

// Whether an argument asks for the usage.
inline bool asks_help(const char* arg) {
    return std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
}

// A command line of up to `most` plain arguments: --help is answered, an option or an argument too many ends
// the run.
class Arguments {
  public:
    Arguments(int argc, char** argv, const Usage& usage, int most) : argc_(argc), argv_(argv), usage_(usage) {
        for (int i = 1; i < argc; ++i) {
            if (asks_help(argv[i])) usage.help();
            if (argv[i][0] == '-') usage.fail(std::string("unknown option ") + argv[i]);
        }
        if (argc - 1 > most) usage.fail("too many arguments");
    }

    // The argument at `index` (from 1), or null when it is not given.
    const char* text(int index) const { return index < argc_ ? argv_[index] : nullptr; }

    // The argument at `index` as a whole number from `least` to `most`, or `fallback` when it is not given.
    uint64_t number(int index, const char* what, uint64_t fallback, uint64_t least = 1,
                    uint64_t most = UINT32_MAX) const {
        const char* arg = text(index);
        return arg ? usage_.number(arg, what, least, most) : fallback;
    }

  private:
    int argc_;
    char** argv_;
    const Usage& usage_;
};

}  // namespace vk::tool
