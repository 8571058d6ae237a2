/*
 * Keeps four version texts (module, module suffix, library, library suffix) in one static array
 * indexed by VersionText, and builds the joined versions and the about box text from them. Each
 * setter stores a new text and hands back the one it replaced. reset_versions empties all four,
 * after which both joined versions are empty strings. register_version_functions exposes a setter
 * and a getter for each text, plus the joined versions and the about box, to the call registry.
 */
#include "startup/versions.h"

#include <array>

#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/calls/registry.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"

namespace vk::startup {

namespace {

// One slot per VersionText enumerator in declaration order; the enum value cast to size_t is the
// index. The array lives for the whole run.
std::array<std::string, 4>& texts() {
    static std::array<std::string, 4> held;
    return held;
}

std::string joined(const std::string& version, const std::string& suffix) {
    return suffix.empty() ? version : version + "." + suffix;
}

// SETMODVE and its kin: a text argument is stored and the previous text returned; without one, the text held.
Value set_call(VersionText which, Args a) {
    // A missing or non-text argument counts as a query: the held text comes back unchanged and
    // nothing is stored.
    if (!arg(a, 0).is_text()) return Value(version_text(which));
    return Value(set_version_text(which, arg(a, 0).text()));
}

}  // namespace

const std::string& version_text(VersionText which) {
    return texts()[static_cast<size_t>(which)];
}

std::string set_version_text(VersionText which, std::string value) {
    std::string& held = texts()[static_cast<size_t>(which)];
    // The moved-from slot is reassigned on the next line, so it never stays in its moved-from
    // state.
    std::string previous = std::move(held);
    held = std::move(value);
    return previous;
}

std::string GETMODV() {
    return joined(version_text(VersionText::Module), version_text(VersionText::ModuleSuffix));
}

std::string GETMODVL() {
    return joined(version_text(VersionText::Library), version_text(VersionText::LibrarySuffix));
}

std::string BCFGVERTXT() {
    return "wersja " + GETMODV();
}

std::string about_text() {
    return "Moduł: " + GCFGNSSS() + ";" + std::string(30, '\xC4') + ";" + BCFGVERTXT() + ";" +
           "Wersja bibliotek (VeK): " + GETMODVL() + ";" + "Wersja bibliotek (KMW): " + GCFGLIBINTERNAL() +
           " " + GCFGLIBDATETIME();
}

void BCFGINFO() {
    alert(about_text());
}

void reset_versions() {
    // Assigning {} empties all four strings, so GETMODV() and GETMODVL() return "" until the texts
    // are set again.
    texts() = {};
}

void register_version_functions() {
    struct Holder {
        const char* set;
        const char* get;
        VersionText which;
    };
    for (const Holder& h : {Holder{"SETMODVE", "GETMODVE", VersionText::Module},
                            Holder{"SETMODVI", "GETMODVI", VersionText::ModuleSuffix},
                            Holder{"SETMODVLE", "GETMODVLE", VersionText::Library},
                            Holder{"SETMODVLI", "GETMODVLI", VersionText::LibrarySuffix}}) {
        // Copied into a local so that each lambda captures the enum by value; the Holder objects
        // belong to the initializer list and do not outlive the loop.
        const VersionText which = h.which;
        registry().add(h.set, [which](Args a) { return set_call(which, a); });
        // Getters are open to Trust::User; the setters above use whatever trust level
        // registry().add gives by default.
        registry().add(
            h.get, [which](Args) { return Value(version_text(which)); }, Trust::User);
    }
    register_function("GETMODV", &GETMODV, Trust::User);
    register_function("GETMODVL", &GETMODVL, Trust::User);
    register_function("BCFGVERTXT", &BCFGVERTXT, Trust::User);
    register_function("BCFGINFO", &BCFGINFO);
    // Registered as a no-op that returns a default Value.
    registry().add("UPGRADECFG", [](Args) { return Value(); });
}

}  // namespace vk::startup
