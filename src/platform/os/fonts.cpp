/*
 * Finds TrueType files for monospaced fonts with Polish letters through fontconfig. match builds
 * one query and accepts the result only when it is monospaced and a .ttf file.
 * monospaced_font_file trims the name, drops a " CE" suffix, falls back to the generic monospace
 * family, and caches every answer under a lock, empty ones included. monospaced_families lists
 * candidate families from a freshly loaded configuration and keeps those whose lookup leads back
 * to a file carrying that family's name.
 */
#include "platform/os/fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "platform/text/cp852.h"

namespace vk::os {

namespace {

// The suffix must be given in upper case, since only the text's tail is upper-cased.
bool ends_with_ci(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text::upper(text.substr(text.size() - suffix.size())) == suffix;
}

// fontconfig's best match for the family, when it is a monospaced TrueType file.
std::string match(const std::string& family, bool bold, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern) return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("pl"));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    // The configuration and default substitutions must be applied to the pattern before
    // FcFontMatch uses it.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return {};
    std::string file;
    FcChar8* path = nullptr;
    int spacing = FC_PROPORTIONAL;
    // FcFontMatch returns its nearest font even when that font is proportional, so the spacing of
    // the result is checked again.
    if (FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch &&
        FcPatternGetInteger(found, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO) {
        file = reinterpret_cast<const char*>(path);
        if (!ends_with_ci(file, ".TTF")) file.clear();  // the PDF pages take TrueType files only
    }
    FcPatternDestroy(found);
    return file;
}

}  // namespace

std::string monospaced_font_file(const std::string& family, bool bold, bool italic) {
    static std::mutex lock;
    static std::map<std::tuple<std::string, bool, bool>, std::string> known;
    std::string wanted(text::alltrim(family));
    if (ends_with_ci(wanted, " CE")) wanted.resize(wanted.size() - 3);  // the Central European variant's name
    const std::lock_guard<std::mutex> guard(lock);
    const auto key = std::make_tuple(wanted, bold, italic);
    // Results are cached per trimmed name, weight and slant, and the lock covers the whole lookup,
    // so only one thread at a time uses fontconfig here.
    if (const auto it = known.find(key); it != known.end()) return it->second;
    // fontconfig is initialised once per process; if that fails, every lookup yields "" and is
    // cached as such.
    static const bool ready = [] {
        if (!FcInit()) return false;
        std::atexit(FcFini);  // fontconfig's configuration released with the process
        return true;
    }();
    if (!ready) return known[key] = {};
    // An empty name goes straight to the monospace fallback.
    std::string file = wanted.empty() ? std::string() : match(wanted, bold, italic);
    if (file.empty()) file = match("monospace", bold, italic);
    return known[key] = file;
}

std::optional<std::vector<std::string>> monospaced_families() {
    // A separate configuration is loaded for this call and destroyed at its end, so fonts
    // installed since the program started are seen.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcLangSet* polish = FcLangSetCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, nullptr);
    FcFontSet* fonts = nullptr;
    if (pattern && polish && objects) {
        FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
        FcLangSetAdd(polish, reinterpret_cast<const FcChar8*>("pl"));
        FcPatternAddLangSet(pattern, FC_LANG, polish);
        fonts = FcFontList(config, pattern, objects);
    }
    // Each file's families (a font may carry its name in several languages).
    std::map<std::string, std::set<std::string>> families_of_file;
    std::set<std::string> families;
    if (fonts)
        for (int i = 0; i < fonts->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
            FcChar8* family = nullptr;
            for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                const std::string name = reinterpret_cast<const char*>(family);
                families_of_file[reinterpret_cast<const char*>(file)].insert(name);
                // Only a font's first family name enters the list, while all of its names are
                // recorded for the check below.
                if (n == 0) families.insert(name);
            }
        }
    const bool read = fonts != nullptr;
    if (fonts) FcFontSetDestroy(fonts);
    if (objects) FcObjectSetDestroy(objects);
    if (polish) FcLangSetDestroy(polish);
    if (pattern) FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    // Also nullopt when building the query failed, since then no list was made.
    if (!read) return std::nullopt;
    std::vector<std::string> out;
    for (const std::string& family : families) {
        // The check goes through the cached lookup in the default configuration; a family answered
        // by a fallback font of another name is dropped.
        const auto it = families_of_file.find(monospaced_font_file(family, false, false));
        if (it != families_of_file.end() && it->second.count(family)) out.push_back(family);
    }
    return out;
}

}  // namespace vk::os
