// The module's 32 processing parameters, kept per data set in the parameter file "DeZIRMem.mem" of the
// fixed-asset data directory and read everywhere by position through a cached copy; the six module-wide state
// slots; the four parameter toggles of the administration menu.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::assets {

// Positions of the parameters (1-based, as STMEM counts).
enum Param {
    kStBo = 1,
    kStRok,
    kStRm,
    kStPole1,
    kStPole2,
    kStCzodpis,
    kStUmj,
    kStSplodpis,
    kStAmdegr,
    kStInwp,
    kStInwl,
    kStDekret,
    kStDekralg,
    kStSymbum,
    kStKontor,
    kStUbezpk,
    kStUbezpki,
    kStUbezps,
    kStUbezpsi,
    kStAlgexp,
    kStMcfin,
    kStFund,
    kStDokampl,
    kStDoknumr,
    kStInwo,
    kStKsto,
    kStBopowt,
    kStAmview,
    kStBlanul,
    kStWsgrup,
    kStWdfiltr,
    kStRnrinw
};
inline constexpr int kParamCount = 32;

// The parameters by position: element n - 1 holds parameter n.
using ModuleParameterSet = std::array<Value, kParamCount>;

// The variable name of parameter n ("ST_BO" ... "ST_RNRINW").
const char* param_name(int n);

// The parameter file (program path) in the data set's fixed-asset directory, and whether it exists (any
// case).
std::string parameter_file();
bool parameter_file_exists();

// A fresh copy read from the file: every missing or wrongly typed value takes its default.
ModuleParameterSet INICST_MEM();
// Parameter n as the file holds it now, past the cache (another workstation may have changed it since); the
// map's value while parameters are held in memory.
Value stored_parameter(int n);
// Reads the file fresh under the parameter lock, lets change alter the values and writes the file back (other
// "ST_" variables of the file survive); then reloads the cache. A file that cannot be read whole (unreadable
// or damaged) is never written over; that, a failed write and a lock file that cannot be opened ask "Powtórz"
// or "Zaniechaj" with the lock given up; the lock is waited for with the common timed retry. A change
// returning false writes nothing. False when nothing was written.
bool update_parameters(const std::function<bool(ModuleParameterSet&)>& change);
// Runs the hook before each look for the parameter lock, with the look's number within one try of the wait
// from 0; an empty hook: none (the default). Tests put another station in step with the looks.
void set_parameter_lock_look_hook(std::function<void(int look)> hook);
// Writes all 32 values.
bool ZAPST_MEM(const ModuleParameterSet& params);

// What another station changed in the parameter file since this one read it.
struct ChangedElsewhere {
    std::optional<std::string> period_was;  // the processing period this station worked in, when it moved
    bool approved = false;                  // the opening balance was approved meanwhile
};
// Takes from the parameter file what other stations change while this one runs: the processing period (a
// close, a year close, their cancellations) and the opening balance's approval. The cache and the title
// follow; the cache's other values stay as they are (also one put there with SETSTMEM and not yet written).
// Nothing when the cache is not loaded, the parameters are held in memory, or the file is missing or cannot
// be read whole.
ChangedElsewhere follow_other_stations();
// "2024/03" (or "2024/BZ"): a period as messages show it.
std::string period_shown(std::string_view rm);
// "Okres przetwarzania zmieniono na innym stanowisku:;<was_word> 2024/03, obecny 2024/04."
std::string period_changed_text(std::string_view was_word, std::string_view was, std::string_view now);
// Follows other stations as follow_other_stations does, and tells the user of a period moved meanwhile, with
// `then` (further lines, each after a ";") saying what becomes of the operation at hand.
ChangedElsewhere notice_other_stations(std::string_view then = {});

// Parameter n from the cache, loading it first when not loaded or when reload is asked. A non-empty replace
// array becomes the cache instead. NIL for a position outside 1-32.
Value STMEM(int n, bool reload = false, const Value& replace = {});
// Puts a value into the cache (NIL is ignored); nothing is written.
void SETSTMEM(int n, const Value& value);
// Writes the positions changed in the cache since it was loaded onto a fresh read of the file, and reloads.
bool WRITESTMEM();

// Parameters held in memory in place of the parameter file while the object lives (tests, benchmarks): STMEM
// answers from the map (NIL for a position not in it), also when asked to reload; SETSTMEM changes it; WRITESTMEM
// runs `write` (true when there is none). The map stays the caller's.
class ParametersInMemory {
  public:
    explicit ParametersInMemory(std::map<int, Value>& values, std::function<bool()> write = {});
    ~ParametersInMemory();
    ParametersInMemory(const ParametersInMemory&) = delete;
    ParametersInMemory& operator=(const ParametersInMemory&) = delete;

    std::map<int, Value>& values;
    std::function<bool()> write;

  private:
    ParametersInMemory* outer_;
};

// State slot n (1-6); a value other than NIL is stored first.
Value CONTAINER(int n, const Value& value = {});
// Empties the state slots (a new run of the program).
void clear_state_slots();

// The menu toggles: when allowed, write parameter 24, 32, 22 or 23 as the opposite of the value the menu
// showed (the cache's).
void NUMDOK(bool allowed);
void RNRINW(bool allowed);
void OBSLFUND(bool allowed);
void OBSLPLANAM(bool allowed);

// The print action of registers without a printout.
void BRAK();

void register_module_param_functions();

}  // namespace vk::assets
