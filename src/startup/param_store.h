// The parameter store: named settings of the suite kept per user, per installation and optionally per branch
// in
// "\TQ\INSTAL\WPARDEF.INI" (definitions) and "\TQ\INSTAL\WPARVAL.INI" (values).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/value/value.h"

namespace vk::startup {

inline constexpr char kParamDefFile[] = "\\TQ\\INSTAL\\WPARDEF.INI";
inline constexpr char kParamValFile[] = "\\TQ\\INSTAL\\WPARVAL.INI";

// One definition. By name it travels as {POZIOM, UPRAWNIENIA, TYP_DANYCH, WARTOSC}.
struct ParamDef {
    std::string level;  // "U" per user, "S" per installation, "H" per branch (combined: "UH")
    std::string right;  // rights level needed to change it, "0" (highest) ... "5"
    std::string type;   // "C" text, "N" number, "D" date, "A" array, "B" logical
    Value value;

    enum Slot { kLevel = 1, kRight, kType, kValue };
    Value to_value() const;
    static ParamDef from_value(const Value& v);
};

// The built-in definitions, in their order.
const std::vector<std::pair<std::string, ParamDef>>& builtin_params();

void INITDEFPRMS();
void INITVALPRMS(const Value& ident = {});
// Values of every parameter for the installation and, when ident is text, that user; with a branch number
// only the branch-dependent ones, from the sections of that branch.
void READVALPRMS(const Value& ident = {}, const Value& branch = {});
Value GETPARVAL(const std::string& name);
int GETPARRIGHT(const std::string& name);
std::string GETPARLEVEL(const std::string& name);
bool SETPARVAL(const std::string& name, const Value& value);
bool UPDATEVALPRM(const std::string& name, const Value& ident, const Value& value);
bool WRITEVALPRM(const std::string& name, const Value& ident);
bool WRITEVALPRMS(const Value& ident);
bool WRITEDEFPRM(const ParamDef& def, const std::string& name);
bool WRITEDEFPRMS();
// Copies the values of the old machine-wide registry keys ("HKLM\SOFTWARE\ZIVIZED\" + parameter name + "\")
// into the values file: the default value to the installation's section, every other value to the section of
// the user it is named after; the printer list to the user's registry key.
void VALPRMSTOINI();
// The old machine-wide printer list becomes the parameter PRINTERS when that has no value yet.
void VALPRNTOINI();

// The definition held in the store, when there is one.
std::optional<ParamDef> param_def(const std::string& name);
// Forgets every definition (the state before INITDEFPRMS).
void clear_param_store();

void register_param_functions();

}  // namespace vk::startup
