// The text editor on a large text, by hand (never in the tests):
//   cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo && cmake --build build/release
//   --target bench_editor build/release/tools/bench_editor/bench_editor [bytes]
// Loads a text of about that size (1 MB by default: paragraphs of words wrapped at the window width, some
// long lines without blanks) into a 25 x 80 editor, pages through it to the end with PgDn, types a line at
// its top and saves it; then pastes the whole text from the clipboard into an empty editor (kept under a
// second). The peer is reading the file, splitting it at its line ends and writing it back with plain streams;
// the ratio says how many times slower the editor is than that floor.
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../bench_support.h"
#include "../tool_args.h"
#include "platform/os/paths.h"
#include "platform/term/backend.h"
#include "platform/term/term.h"
#include "screen/form_reader.h"
#include "screen/text_editor.h"

namespace {

using namespace vk;
using bench::seconds;

std::string make_text(size_t bytes) {
    static const char* words[] = {"środek",     "trwały",   "amortyzacja", "wartość",
                                  "początkowa", "dokument", "przyjęcia",   "likwidacja",
                                  "okres",      "stawka",   "bilansowa",   "podatkowa"};
    std::mt19937 rng(42);
    std::string text;
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        const int kind = static_cast<int>(rng() % 10);
        if (kind == 0) {
            text += std::string(300 + rng() % 200, 'x');  // a long line without blanks
        } else {
            const int n = 5 + static_cast<int>(rng() % 60);  // a paragraph of words, one line
            for (int i = 0; i < n; ++i) text += std::string(words[rng() % 12]) + (i + 1 < n ? " " : "");
        }
        text += "\r\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    const tool::Usage usage{"bench_editor", "[BYTES]",
                            "Times the text editor on a text of about BYTES bytes (1048576)."};
    const tool::Arguments args(argc, argv, usage, 1);
    const size_t bytes = args.number(1, "bytes", 1u << 20);
    const std::filesystem::path dir = bench::work_directory("vk_bench_editor");
    const std::string text = make_text(bytes);
    std::ofstream(dir / "TEKST.TXT", std::ios::binary) << text;
    term::set_backend(std::make_unique<term::ScriptedBackend>());

    // The peer: read, split at the line ends, write back.
    size_t peer_lines = 0;
    const double peer = seconds([&] {
        std::ifstream in(dir / "TEKST.TXT", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        const std::string all = ss.str();
        std::vector<std::string> lines;
        for (size_t pos = 0, end; (end = all.find("\r\n", pos)) != std::string::npos; pos = end + 2)
            lines.push_back(all.substr(pos, end - pos));
        peer_lines = lines.size();
        std::ofstream out(dir / "PEER.TXT", std::ios::binary);
        for (const std::string& l : lines) out << l << "\r\n";
    });

    screen::EditorSetup setup;
    auto ed = std::make_shared<screen::ZEBEditor>(setup);
    double load = 0, page = 0, type = 0, save = 0;
    int pages = 0;
    load = seconds([&] { ed->LoadFile("\\TEKST.TXT"); });
    page = seconds([&] {
        while (ed->nRow < ed->LastRow()) {
            ed->Edit(term::key::PgDn);
            ++pages;
        }
    });
    screen::reader_settings().insert = true;
    const std::string typed = "Nowa pierwsza linia tekstu, wpisana na początku. ";
    type = seconds([&] {
        ed->Edit(term::key::CtrlPgUp);
        for (char c : typed) ed->Edit(static_cast<uint8_t>(c));
    });
    save = seconds([&] { ed->SaveFile(); });
    // The clipboard pasted whole into an empty editor (Ctrl+V).
    auto empty = std::make_shared<screen::ZEBEditor>(screen::EditorSetup{});
    term::set_clipboard(text);
    const double paste = seconds([&] { empty->Edit(1024 + term::key::CtrlV); });  // Ctrl+V as the editor codes it

    const auto size = std::filesystem::file_size(dir / "TEKST.TXT");
    std::printf("text: %zu bytes, %zu lines; editor: %d lines of at most 80 characters\n", text.size(),
                peer_lines, ed->LastRow());
    std::printf(
        "load %.3f s, page through (%d pages) %.3f s (%.3f ms a page), type %zu characters %.3f s, "
        "save %.3f s\n",
        load, pages, page, 1000 * page / std::max(1, pages), typed.size(), type, save);
    std::printf("paste %zu bytes from the clipboard %.3f s (%d lines)\n", text.size(), paste, empty->LastRow());
    std::printf("peer (read, split, write) %.3f s; editor load + save / peer = %.1f\n", peer,
                (load + save) / peer);
    std::printf("saved %ju bytes (%s)\n", static_cast<uintmax_t>(size),
                size == text.size() + typed.size() ? "every character kept" : "SIZE DIFFERS");
    std::filesystem::remove_all(dir);
    return 0;
}
