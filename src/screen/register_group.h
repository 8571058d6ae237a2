// The register group: registers and hot keys entered under key codes, the stack of open registers with the
// position each had when the user left it, the group's key bindings, the action menu and the key help text;
// and the few record-form engine states the lists share (which engine runs, its start mode, its scope).
#pragma once

#include <optional>
#include <string>

#include "platform/value/value.h"
#include "startup/work_areas.h"

namespace vk::screen {

// One entry of either dictionary: {callback, label, rights level, condition, help}.
struct RegisterAction {
    Value callback;
    std::string label;
    int level = 6;  // 6: always allowed
    Value condition;
    std::string help;

    Value to_value() const;
    static RegisterAction from_value(const Value& v);
};

inline constexpr int kMaxOpenRegisters = 8;
inline constexpr int kStackSlots = 11;

void EWGRADD(const Value& key, const Value& callback, const Value& label = {}, const Value& level = {},
             const Value& condition = {}, const Value& help = {});
void HKEYADD(const Value& key, const Value& callback, const Value& label = {}, const Value& level = {},
             const Value& condition = {}, const Value& help = {});
void EWGRCLEAR();
void AEWGRDEL();
void AHKEYDEL();
Value EWGRDEL(const Value& key);
Value HKEYDEL(const Value& key);
Value EWGRCHANGE(const Value& old_key, const Value& new_key, const Value& callback, const Value& label,
                 const Value& level, const Value& help);
Value HKEYCHANGE(const Value& old_key, const Value& new_key, const Value& callback, const Value& label,
                 const Value& level, const Value& help);
Value EWGRGET();
Value HKEYGET();
void EWGRSET(const Value& dict);
void HKEYSET(const Value& dict);

// Runs the group from the register of key.
void EWGRDO(const Value& key, bool threaded = false);
bool CONDRIGHT(const Value& key, const Value& dict);
void CONDRUNACT(int key);
void CONDHOTKEY(int key);
void SET_T();
void UNSET_T();
int EWGRMACTIONS();
Value EWGRAKTY();
void EWGRDESCRIPT(const std::string& help_name = "KLAWISZEFUNKCYJNE");
// The key help text as EWGRDESCRIPT stores it.
std::string key_description();
std::string FKEYDESC(const Value& key);

// ---- Position memory
void STARTGREWID(Value& buffer);
bool ENDEWID(int code, const Value& save);
void POZYCJA();
bool EWGRPROLOG();
void EWGREPILOG();
bool ISACTIV(const Value& key);
bool ISONTOP(const Value& key);
Value SETIMAGE(const Value& entry);
void OFF_MODI(int level, const Value& positions);
// The stack as it stands (depth entries of 11 slots), for the action menu and tests.
Value open_registers();

startup::AreaState SS_AREA();
void SR_AREA(const startup::AreaState& state);

// ---- States shared with the record-form engine
bool SETNFORM(std::optional<bool> active = std::nullopt);
bool GETNFORM();
Value SETEXIT(const Value& mode);
int GETEXIT();
Value GETS_F();
Value SETS_F(const Value& scope);

void register_register_group_functions();

}  // namespace vk::screen
