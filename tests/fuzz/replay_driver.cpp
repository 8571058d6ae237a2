// Runs a fuzz harness without libFuzzer: every file of the corpus folder given as the first argument, then a
// fixed number of inputs mutated from them with a fixed seed, so a run is repeatable. The optional second argument
// is that number; the third, "k/n", runs only the k-th of n shares of the inputs (k from 0), so that n processes
// together replay exactly what one would.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    std::vector<std::string> seeds;
    if (argc > 1 && std::filesystem::is_directory(argv[1])) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    if (seeds.empty()) seeds.emplace_back();
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 20000;
    int share = 0, shares = 1;
    if (argc > 3 && (std::sscanf(argv[3], "%d/%d", &share, &shares) != 2 || shares < 1 || share < 0 ||
                     share >= shares)) {
        std::fprintf(stderr, "bad share %s (k/n with 0 <= k < n)\n", argv[3]);
        return EXIT_FAILURE;
    }
    // Input i (seeds first, then mutations) belongs to share i % shares.
    int replayed = 0;
    const auto replay = [&](int i, const std::string& input) {
        if (i % shares != share) return;
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        ++replayed;
    };
    for (size_t i = 0; i < seeds.size(); ++i) replay(static_cast<int>(i), seeds[i]);

    // Every share draws the whole sequence, so each input is the same whichever share replays it.
    std::mt19937 rng(12345);
    for (int i = 0; i < rounds; ++i) {
        std::string input = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const unsigned kind = rng() % 4;
            const size_t at = input.empty() ? 0 : rng() % (input.size() + 1);
            if (kind == 0 && !input.empty() && at < input.size()) input[at] = static_cast<char>(rng());
            else if (kind == 1) input.insert(at, 1, static_cast<char>(rng()));
            else if (kind == 2 && at < input.size()) input.erase(at, 1 + rng() % 4);
            else if (kind == 3 && !input.empty()) {
                const size_t from = rng() % input.size();
                input.insert(at, input.substr(from, 1 + rng() % 16));
            }
        }
        replay(static_cast<int>(seeds.size()) + i, input);
    }
    std::printf("replayed %d of %zu seeds and %d mutations\n", replayed, seeds.size(), rounds);
    return 0;
}
