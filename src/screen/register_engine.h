// The register list engine: one table shown as a register (a window of records drawn by the register's
// display handler and an action bar of ten actions), with scope, paging, highlight and scroll marks, the add,
// update and delete flows under locks, and the small pick list with incremental search that form lookups use.
//
// A register named NT supplies ten handlers found by name (prefix + NT, see kHandlerPrefixes); each is called
// with three values and the register buffer by reference. A run keeps its state in private variables (X_WP,
// S_F, PR, ...) that handlers read and change by name; the list operations below work on them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/value/value.h"

namespace vk::screen {

// Handler slots, 1-based as CONTROL numbers them.
enum HandlerSlot : int {
    kHandlerDisplay = 1,  // "Ds_"  (row, mode "S"/"Z"/"D", lit)
    kHandlerSearch,       // "Szuk" (row, "S")
    kHandlerGroup,        // "grup"
    kHandlerHeader,       // "nag"
    kHandlerStart,        // "Str_" ("M" at start, "S" on F10)
    kHandlerWrite,        // "Rp_"  ("D" or "A")
    kHandlerPrepare,      // "Us_"  ("D" or "A")
    kHandlerForm,         // "Gt_"  (row, mode)
    kHandlerAccept,       // "Sp_"  (mode) -> true to save
    kHandlerDelete,       // "Kas_" (row, "K") -> true to delete
};
inline constexpr const char* kHandlerPrefixes[10] = {"Ds_", "Szuk", "grup", "nag", "Str_",
                                                     "Rp_", "Us_",  "Gt_",  "Sp_", "Kas_"};

// The handlers of a register written in C++; register_handlers enters each one given under its by-name name
// (prefix + register name), so the engine finds them as it finds any other.
struct RegisterHandlers {
    std::function<void(int row, const std::string& mode, bool lit, Value& buffer)> display;
    std::function<void(int row, Value& buffer)> search;
    std::function<void(Value& buffer)> group;
    std::function<void(Value& buffer)> header;
    std::function<void(const std::string& mode, Value& buffer)> start;
    std::function<void(const std::string& mode, Value& buffer)> write;
    std::function<void(const Value& mode, Value& buffer)> prepare;
    std::function<void(int row, const std::string& mode, Value& buffer)> form;
    std::function<bool(const std::string& mode, Value& buffer)> accept;
    std::function<bool(int row, Value& buffer)> remove;
    // Adding with this set: the handler appends the new record and writes it as one unit of changes (so a
    // program stopped in between leaves no blank record), answering whether the record was added; the engine
    // then appends nothing itself and `write` serves updates only.
    std::function<bool(Value& buffer)> add;
};
void register_handlers(std::string_view register_name, const RegisterHandlers& handlers);

// One register run. scope: NIL/empty, a callback giving a key prefix, or an expression text giving one;
// filter: expression text (".T." when not text); recall: reuse deleted records (true when not logical);
// custom: call text of a custom action function, or NIL; lines: screen lines per record; help_ids: ten help
// identifiers.
struct RegisterOptions {
    int top = 3, left = 0, bottom = 21, right = 78;
    Value area;
    Value scope;
    Value filter;
    std::string name;
    Value recall;
    Value custom;
    Value lines;
    Value help_ids;
    // The window variant: runs in place of the action bar (the window's menu and its keys) until Esc; the
    // record-form flag is left as it is.
    std::function<void()> event_loop;
};
// Runs the register until "Zakończ", Esc, or a custom action or special function returning 0 or less.
void run_register(const RegisterOptions& reg);
// The options of EWIDENGR's twelve arguments.
RegisterOptions register_options(Args a);
// An action of the window variant's menu (codes 1-9 as the bar numbers them): the current record dimmed, the
// action, the record lit again. The custom action function is not consulted.
void list_menu_action(int code);

// The register buffer of the running register (one per thread).
Value& register_buffer();
// Calls handler n of the running register with the buffer by reference; its result.
Value CONTROL(int n, Value a = {}, Value b = {}, Value c = {});
// Prepares the buffer through "Us_"(mode) and returns it.
Value GETSELFCARGO(const Value& mode);

// ---- List operations on the running register's privates
void USTZERO();
void LHOME();
void LEND();
void LUP();
void LDOWN();
void LPGUP();
void LPGDN();
void CZPOL();
void WYSCAL(long skip, int first_row, int count);
void ZAPL_REK();
void ZGAS_REK();
void WYSW_STR(uint32_t recno);
void ODTW_STR();
void B_STRDEL(uint32_t next);
bool ISE_F();
bool ISINSCOPE(const Value& scope);
bool SCOPEHOME(const Value& scope);
long SKEND();
void SKBEGIN();

// ---- Actions
void PFSZUKAJ();
void PFDOPISZ();
bool DODAJREK();
void PFAKTUAL();
bool PFKASUJ();
void PFGRUPA();

// ---- Settings (get/set: each returns the old value)
int MW_LINIA(std::optional<int> row = std::nullopt);
bool SETMWEWID(std::optional<bool> flag = std::nullopt);
bool SETCONJ(std::optional<bool> flag = std::nullopt);
// Without an array saves and unbinds Tab, Ctrl+F1 and Alt+F1 and returns their bindings; with one puts them
// back.
Value SETTABKLAW(const Value& blocks = {});
void SETT();
void UNSETT();
void SECUNSETT();
void SECSETT();

// ---- Mouse tests
int MOUSEINLIST(int top, int left, int bottom, int right, int row, int col);
int HITTEST(int top, int left, int bottom, int right, int row, int col, int page_row, int lines);
bool MOUSEINDOWN(int row, int col, std::optional<int> mark_row = std::nullopt,
                 std::optional<int> mark_col = std::nullopt);
bool MOUSEINUP(int row, int col, std::optional<int> mark_row = std::nullopt,
               std::optional<int> mark_col = std::nullopt);
bool MOUSEINESC(int row, int col);

// ---- The pick list: the display handler of the named register over a scope, with incremental search.
struct PickList {
    int top = 0, left = 0, bottom = 0, right = 0;
    Value scope;
    Value filter;
    std::string name;
    Value key_function;  // name of the key function (SZUKLIT when searching), or NIL
    int page_row = 0;
    bool frame = true;
    std::string header;
    bool help_line = false;
    bool search = false;
    int search_len = 0;
    int search_col = 0;
    int lines = 1;
    std::string help_id;
    Value tab_block;
    bool own_window = false;
};
// 1 chosen, 0 cancelled or an empty scope (or the key function's result).
int EWIDTAB(const PickList& list);
int SZUKLIT(int page_row = 0);

void register_register_engine_functions();

}  // namespace vk::screen
