#include "platform/os/fonts.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/text/cp852.h"

namespace vk::os {

namespace {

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
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!found) return {};
    std::string file;
    FcChar8* path = nullptr;
    int spacing = FC_PROPORTIONAL;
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
    if (const auto it = known.find(key); it != known.end()) return it->second;
    static const bool ready = [] {
        if (!FcInit()) return false;
        std::atexit(FcFini);  // fontconfig's configuration released with the process
        return true;
    }();
    if (!ready) return known[key] = {};
    std::string file = wanted.empty() ? std::string() : match(wanted, bold, italic);
    if (file.empty()) file = match("monospace", bold, italic);
    return known[key] = file;
}

}  // namespace vk::os
