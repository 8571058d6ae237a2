/*
 * Keeps the eight colour roles in one static array, first filled from default_roles(), and stores
 * them as a single comma-separated line in COLOR.CFG. It also turns the roles into the public text
 * variables C_S, C_1, C_I, C_I1, C_R, C_R1, C_K and C_H, which drawing code reads back through
 * color_var. UST_KOLORC is the load path: it reads the file, parses it into a copy, adopts the
 * copy only when the line is usable, rebuilds the variables and makes C_S current. Registered
 * accessors make one of these variables the current colour.
 */
#include "screen/colors.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "platform/calls/adapt.h"
#include "platform/os/paths.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"

namespace vk::screen {

ColorRoles default_roles() {
    return {"N+/W*", "B+/W*", "W+/N", "N/BG*", "B+/W", "B/GR*", "N/W", "B+/W"};
}

ColorRoles& roles() {
    static ColorRoles current = default_roles();
    return current;
}

// Reads only up to the first CR or LF and splits on commas, trimming each field. Because start may
// reach the end, a field after the last comma is also pushed, even when it is empty.
bool parse_color_line(std::string_view content, ColorRoles& out) {
    std::string_view line = content.substr(0, content.find_first_of("\r\n"));
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= line.size()) {
        size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) comma = line.size();
        fields.emplace_back(text::alltrim(line.substr(start, comma - start)));
        start = comma + 1;
    }
    // color_line writes ", " after every role, so "A, ..., H, " splits into nine fields with an
    // empty last one. Dropping it leaves the eight that are required.
    if (!fields.empty() && fields.back().empty()) fields.pop_back();
    if (fields.size() != 8) return false;
    for (size_t i = 0; i < 8; ++i) {
        if (!fields[i].empty()) out[i] = fields[i];
    }
    if (out[2] == "N/W" && out[3] == "N/W") out[2] = "W+/W";
    return true;
}

std::string color_line(const ColorRoles& r) {
    std::string line;
    // Every role, the last one included, gets ", ", which the parser drops again.
    for (const auto& role : r) line += role + ", ";
    return line + "\r\n";
}

void build_color_variables() {
    const ColorRoles& r = roles();
    // Each variable holds five comma-separated pairs, with the third and fourth fixed at "N/N".
    // With the defaults, C_S becomes "N+/W*, W+/N, N/N, N/N, N/BG*".
    auto layout = [](const std::string& a, const std::string& b, const std::string& c) {
        return a + ", " + b + ", N/N, N/N, " + c;
    };
    struct {
        const char* name;
        std::string value;
    } vars_to_set[] = {
        {"C_S", layout(r[0], r[2], r[3])},  {"C_1", layout(r[1], r[2], r[3])}, {"C_I", layout(r[3], r[0], r[0])},
        {"C_I1", layout(r[2], r[0], r[0])}, {"C_R", layout(r[7], r[2], r[3])}, {"C_R1", layout(r[6], r[2], r[3])},
        {"C_K", layout(r[4], r[2], r[3])},  {"C_H", layout(r[5], r[2], r[3])},
    };
    // An existing variable is overwritten in place; otherwise it is declared public.
    for (auto& v : vars_to_set) {
        if (Value* var = vars().find(v.name)) {
            *var = Value(v.value);
        } else {
            vars().declare_public(v.name, Value(v.value));
        }
    }
}

void UST_KOLORC() {
    std::ifstream in(os::to_host("COLOR.CFG"), std::ios::binary);
    if (in) {
        std::stringstream content;
        content << in.rdbuf();
        // Parsing into a copy means an unusable file leaves the roles in force untouched.
        ColorRoles loaded = roles();
        if (parse_color_line(content.str(), loaded)) roles() = loaded;
    }
    build_color_variables();
    term::set_color(color_var("C_S"));
}

bool write_color_file() {
    std::ofstream out(os::to_host("COLOR.CFG"), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << color_line(roles());
    out.close();
    // The stream is checked after close so a failure while flushing is also reported as false.
    return static_cast<bool>(out);
}

std::string color_var(std::string_view name, std::string_view fallback) {
    Value* v = vars().find(name);
    if (v && v->is_text()) return v->text();
    return std::string(fallback);
}

namespace {

// Accessors that make a colour variable current.
template <const char* Var>
void make_current() {
    term::set_color(color_var(Var));
}
constexpr char kCS[] = "C_S";
constexpr char kC1[] = "C_1";
constexpr char kCI[] = "C_I";
constexpr char kCI1[] = "C_I1";
constexpr char kCR[] = "C_R";
constexpr char kCR1[] = "C_R1";
constexpr char kCK[] = "C_K";
constexpr char kCH[] = "C_H";

std::string COLORGET() {
    // Slot 3 then slot 2. With the defaults this gives "N/BG*, W+/N".
    return roles()[3] + ", " + roles()[2];
}

}  // namespace

void register_color_functions() {
    register_function("UST_KOLORC", &UST_KOLORC);
    register_function("COLORGET", &COLORGET);
    // Most variables get two names, for example KOLORS and COLSTANDARD both make C_S current. C_I1
    // has only COLGETACTIVE.
    struct {
        const char* name;
        void (*fn)();
    } accessors[] = {
        {"KOLORS", &make_current<kCS>},          {"COLSTANDARD", &make_current<kCS>},
        {"KOLOR1", &make_current<kC1>},          {"COLENHANCED", &make_current<kC1>},
        {"KOLORI", &make_current<kCI>},          {"COLGETINACTIVE", &make_current<kCI>},
        {"COLGETACTIVE", &make_current<kCI1>},   {"KOLORR", &make_current<kCR>},
        {"COLMENUINACTIVE", &make_current<kCR>}, {"KOLORR1", &make_current<kCR1>},
        {"COLMENUACTIVE", &make_current<kCR1>},  {"KOLORUW", &make_current<kCK>},
        {"COLCOMMENT", &make_current<kCK>},      {"KOLORPODP", &make_current<kCH>},
        {"COLHELP", &make_current<kCH>},
    };
    for (auto& a : accessors) register_function(a.name, a.fn);
}

}  // namespace vk::screen
