// The table engine from the command line, for tests and for looking into data files:
//   dbf create FILE.DBF NAME:C:20 VALUE:N:13:2 DAY:D NOTE:M ...
//   dbf append FILE.DBF < rows          one record a line, fields separated by ";", UTF-8
//   dbf index FILE.DBF FILE.NTX "KEY EXPRESSION" [--for EXPR] [--unique] [--descend]
//   dbf list FILE.DBF [FILE.NTX]        records in that order, ";"-separated, UTF-8; deleted ones begin with "*"
//   dbf check [--wait SECONDS] FILE.DBF [FILE.NTX ...]
//                                       exit status 1 on any fault, each fault printed; 3 when another station's
//                                       lock keeps a part from being checked (adding records, the whole table
//                                       locked, or, after the wait, its indexes rebuilt or an index updated):
//                                       what can be checked meanwhile is, the rest said
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/functions.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "../tool_args.h"

namespace {

using namespace vk;

const tool::Usage kUsage{
    "dbf",
    "create FILE.DBF NAME:TYPE[:LEN[:DEC]] ...\n"
    "append FILE.DBF < rows\n"
    "index FILE.DBF FILE.NTX KEY [--for EXPR] [--unique] [--descend]\n"
    "list FILE.DBF [FILE.NTX]\n"
    "check [--wait SECONDS] FILE.DBF [FILE.NTX ...]",
    "Rows and listings are UTF-8, one record a line, fields separated by \";\".\n"
    "check ends with status 1 on a fault, 3 when another station's lock keeps a part from being\n"
    "checked: while it adds records or holds the whole table locked, and when it still rebuilds\n"
    "the indexes or updates one after the wait (10 s unless --wait says otherwise)."};

int usage() {
    kUsage.print(stderr);
    return 2;
}

// A command-line path (UTF-8, relative to the working directory) as a program path under the root "/".
std::string program_path(const std::string& arg) {
    return text::utf8_to_cp852(std::filesystem::absolute(arg).lexically_normal().string());
}

// Tells of a table whose file does not agree with its header (the engine works with the records present).
void warn_damage(const std::string& file) {
    if (const dbf::TableDamage d = dbf::damage(); d) {
        std::cerr << "dbf: " << file << ": damaged: the header counts " << d.header_count << " records, the file holds "
                  << d.records << (d.cut_bytes ? " (the last one cut short)" : "") << "\n";
    }
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == sep) {
            out.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

int create_table(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage();
    dbf::Structure fields;
    for (size_t i = 1; i < args.size(); ++i) {
        const auto parts = split(args[i], ':');
        if (parts.size() < 2 || parts[1].size() != 1) {
            std::cerr << "bad field \"" << args[i] << "\"\n";
            return 2;
        }
        dbf::FieldDef f{text::upper(text::utf8_to_cp852(parts[0])), static_cast<char>(text::upper(parts[1][0])), 10, 0};
        if (f.type == 'D') f.len = 8;
        if (f.type == 'L') f.len = 1;
        if (parts.size() > 2) f.len = static_cast<int>(kUsage.number(parts[2].c_str(), "field length", 0, 65535));
        if (parts.size() > 3) f.dec = static_cast<int>(kUsage.number(parts[3].c_str(), "decimals", 0, 255));
        fields.push_back(f);
    }
    return dbf::create(program_path(args[0]), fields) ? 0 : 1;
}

Value parse_value(const dbf::FieldDef& f, const std::string& text) {
    switch (f.type) {
        case 'N': return Value::number(text::val(text), f.dec);
        case 'D': {
            std::string digits;
            for (char c : text) {
                if (text::is_digit(c)) digits += c;
            }
            return Value(Date::from_dtos(digits));
        }
        case 'L': {
            const char c = text.empty() ? 'F' : text[0];
            return Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
        }
        default: return Value(text);
    }
}

// Errors the handler has reported so far.
int reported = 0;

int append_rows(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage();
    if (!dbf::use(program_path(args[0]))) return 1;
    warn_damage(args[0]);
    const dbf::Structure fields = dbf::structure();
    std::string line;
    int line_no = 0;
    while (std::getline(std::cin, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto values = split(text::utf8_to_cp852(line), ';');
        if (values.size() > fields.size()) {
            std::cerr << "line " << line_no << ": " << values.size() << " fields, the table has " << fields.size()
                      << "\n";
            return 1;
        }
        const int before = reported;
        if (!dbf::append()) {
            std::cerr << "line " << line_no << ": "
                      << (reported != before ? "the record could not be added" : "the table is locked by another program")
                      << "\n";
            return 1;
        }
        for (size_t i = 0; i < values.size() && reported == before; ++i) {
            dbf::put(static_cast<int>(i) + 1, parse_value(fields[i], values[i]));
        }
        if (reported != before) {
            // A record missing a part of its line (a memo that could not be written) is not kept.
            dbf::cancel_append();
            std::cerr << "line " << line_no << ": the record was not added\n";
            dbf::close();
            return 1;
        }
    }
    dbf::commit();
    dbf::close();
    return 0;
}

int make_index(const std::vector<std::string>& args) {
    if (args.size() < 3) return usage();
    dbf::IndexPlan layout;
    layout.key = dbf::compile(text::utf8_to_cp852(args[2]));
    for (size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--unique") layout.unique = true;
        else if (args[i] == "--descend") layout.descend = true;
        else if (args[i] == "--for" && i + 1 < args.size()) layout.for_cond = dbf::compile(text::utf8_to_cp852(args[++i]));
        else return usage();
    }
    if (!layout.key) return 1;
    if (!dbf::use(program_path(args[0]))) return 1;
    return dbf::create_index(program_path(args[1]), layout) ? 0 : 1;
}

std::string shown(const dbf::FieldDef& f, const Value& v) {
    switch (f.type) {
        case 'C': return std::string(text::rtrim(v.text()));
        case 'N': return std::string(text::alltrim(text::str(v.num(), f.len, f.dec)));
        case 'D': return v.date().empty() ? std::string() : v.date().dtos();
        case 'L': return v.logical() ? "T" : "F";
        default: {
            std::string t = v.text();
            for (char& c : t) {
                if (c == '\r' || c == '\n') c = ' ';
            }
            return t;
        }
    }
}

int list_records(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return usage();
    dbf::OpenOptions read_only;
    read_only.read_only = true;
    if (!dbf::use(program_path(args[0]), read_only)) return 1;
    warn_damage(args[0]);
    if (args.size() == 2 && !dbf::add_index(program_path(args[1]))) return 1;
    const dbf::Structure fields = dbf::structure();
    for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
        std::string line = dbf::deleted() ? "*" : "";
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) line += ';';
            line += shown(fields[i], dbf::get(static_cast<int>(i) + 1));
        }
        std::cout << text::cp852_to_utf8(line) << '\n';
    }
    return 0;
}

int check_files(std::vector<std::string> args) {
    uint64_t seconds = 10;
    if (args.size() >= 2 && args[0] == "--wait") {
        seconds = kUsage.number(args[1].c_str(), "wait", 0, 3600);
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty()) return usage();
    std::vector<std::string> indexes;
    for (size_t i = 1; i < args.size(); ++i) indexes.push_back(program_path(args[i]));
    // Another station's index rebuild or update is waited for, a tenth of a second a look, up to the bound.
    dbf::CheckWait wait;
    wait.tries = static_cast<int>(seconds * 10 + 1);
    wait.waiting = [seconds](const std::string& what) {
        std::cout << "dbf: " << text::cp852_to_utf8(what) << ", waiting up to " << seconds << " s"
                  << std::endl;
    };
    wait.pause = [] { usleep(100'000); };
    bool in_use = false;
    std::string why;
    const auto faults = dbf::check(program_path(args[0]), indexes, &in_use, &why, wait);
    for (const auto& f : faults) std::cout << text::cp852_to_utf8(f) << '\n';
    if (in_use) {
        std::cout << args[0] << ": in use, " << text::cp852_to_utf8(why) << '\n';
    } else if (faults.empty()) {
        std::cout << "ok\n";
    }
    return !faults.empty() ? 1 : in_use ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    if (vk::tool::asks_help(argv[1])) kUsage.help();
    vk::register_platform_functions();
    vk::os::set_root("/");
    bool failed = false;
    vk::ErrorHandlerScope handler([&](vk::ErrorInfo& e) {
        std::string text = e.description;
        if (!e.operation.empty()) text += " (" + e.operation + ")";
        if (!e.filename.empty()) text += ": " + e.filename;
        if (e.os_code) text += " [DOS error " + std::to_string(e.os_code) + "]";
        std::cerr << "dbf: " << vk::text::cp852_to_utf8(text) << '\n';
        failed = true;
        ++reported;
        return vk::ErrorAnswer{};
    });
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    int rc = 2;
    try {
        if (command == "create") rc = create_table(args);
        else if (command == "append") rc = append_rows(args);
        else if (command == "index") rc = make_index(args);
        else if (command == "list") rc = list_records(args);
        else if (command == "check") rc = check_files(args);
        else kUsage.fail("unknown command " + command);
    } catch (const vk::RuntimeError&) {
        rc = 1;  // an error no handler may pass over (an index that cannot be rebuilt), reported by the handler
    }
    vk::dbf::close_all();
    return rc == 0 && failed ? 1 : rc;
}
