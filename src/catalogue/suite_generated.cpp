/*
 * Builds table descriptors for the other suite modules from the generated rows in suite_data.
 * generated_table finds the row whose function and number both match, and from_row copies its
 * names and index entries. append_fields then turns field rows into entries, expanding each '@'
 * row into that builder's run. Last, complete fills the FOR conditions that depend on variables
 * and bank lists at the moment of the call. The same runs are also registered as callable builders
 * that take a descriptor value and give it back extended. Names marked with '@' take their stem
 * from a variable through file_from_variable.
 */
#include "catalogue/suite_generated.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "bank/document_kinds.h"
#include "catalogue/suite_data.h"
#include "catalogue/suite_helpers.h"
#include "platform/calls/registry.h"
#include "platform/text/cp852.h"
#include "platform/vars/variables.h"

namespace vk::catalogue {
namespace {

using tables::Conversion;
using tables::FieldEntry;
using tables::IndexEntry;
using tables::TableDescriptor;

// Document kinds booked on each side, before the user-defined kinds of that side.
constexpr const char* kCreditKinds = "FA.KF.KW.IW.PP.NW.AW.BW.FW.RD.PF.PM.SP.VP";
// Kinds are separated by dots, and kinds_for appends the user's list after one more dot, so the
// FOR tests RODZAJ as a substring of the whole joined text.
constexpr const char* kDebitKinds = "FU.FO.DO.KD.KP.IP.PO.NO.AM.BM.FP.RF.PD.PW.SO.VO";

// Accepts only 1 to 64 letters, digits, '_' or '-'; a value holding a path, a dot or an inner
// blank fails, and file_from_variable then falls back to "FILE".
bool is_bare_stem(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    for (const unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '-')) return false;
    return true;
}

// "@NAZWADBF.RIF" -> the variable's stem + ".RIF"; any other name as it is.
std::string resolve_name(const char* name) {
    // Without a dot, the text after '@' is returned as the file name itself, and no variable is
    // looked up.
    if (name[0] != '@') return name;
    const char* dot = std::strchr(name, '.');
    if (!dot) return name + 1;
    // For "@NAZWADBF.RIF" the variable is NAZWADBF and the extension ".RIF": a value " ABC " gives
    // "ABC.RIF", and anything unusable gives "FILE.RIF".
    return file_from_variable(std::string(name + 1, dot), dot);
}

// N gives 0 with the field's decimals; C, M and any other letter give an empty string.
Value empty_of(char type, int dec) {
    switch (type) {
        case 'N':
            return Value::number(0, dec);
        case 'L':
            return Value(false);
        case 'D':
            return Value(Date());
        default:
            return Value(std::string());
    }
}

// "*": the owning module computes the value; here the field's empty value, except the two this module can
// give.
Conversion computed(int table, const data::FieldRow& f) {
    const std::string name = f.name;
    // F_STPROC also writes 0 into a negative STAWKA of the current record, so this conversion
    // changes the record as well as giving the value.
    if (table == 160 && name == "STAWKAPROC") return tables::expression_conversion("F_STPROC()");
    if (table == 179 && name == "SPROZL")
        return tables::expression_conversion("IIF(ALLTRIM(KODU)==\"BZ\",\"G\",\" \")");
    // The conversion runs later, once per record, and captures only the type and decimals it needs
    // for the empty value.
    const char type = f.type;
    const int dec = f.dec;
    return [type, dec] { return empty_of(type, dec); };
}

FieldEntry field_of(int table, const data::FieldRow& f) {
    FieldEntry e;
    e.name = f.name;
    e.type = f.type;
    e.len = f.len;
    e.dec = f.dec;
    // Fixed widths whatever the list says.
    if (e.type == 'D') e.len = 8;
    if (e.type == 'M') e.len = 10;
    if (e.type == 'L') e.len = 1;
    if (e.type == 'D' || e.type == 'M' || e.type == 'L') e.dec = 0;
    // "@DLIND" fixes the width now, from the warehouse's product table. Any other name is a field
    // of the existing table, and the entry takes that field's width when applied, plus its
    // decimals for a numeric field.
    if (f.width_of) {
        if (std::strcmp(f.width_of, "@DLIND") == 0) {
            e.len = DLIND();
        } else {
            e.len_of = f.width_of;
            if (e.type == 'N') e.dec_of = f.width_of;
        }
    }
    // A null value leaves no conversion, so the field keeps whatever the table machinery gives a
    // new field.
    if (f.value)
        e.convert =
            std::strcmp(f.value, "*") == 0 ? computed(table, f) : tables::expression_conversion(f.value);
    return e;
}

// With base "FA.KF" and user list "XY" the result is FIELD->RODZAJ$"FA.KF.XY".
std::string kinds_for(const std::string& base, const std::string& user) {
    std::string list = base + "." + user;
    std::erase(list, '"');  // a user-defined kind cannot end the literal
    return "FIELD->RODZAJ$\"" + list + "\"";
}

// The parts of a descriptor computed at each call.
void complete(TableDescriptor& d) {
    // generated_table rebuilds the descriptor on every call, so these FORs always reflect the
    // variables and bank lists as they are now.
    for (IndexEntry& index : d.indexes) {
        if (d.number == 115 && index.file == "KPRROCZ3.NTX") index.for_cond = tax_book_accounts_for();
        // Only table 65 carries the payment-document indexes; each variant whose name ends in "N"
        // adds open, which keeps only documents whose settled amount differs from their value.
        if (d.number != 65) continue;
        const std::string open = ".AND.FIELD->ROZLICZONE<>FIELD->WARTOSC";
        if (index.file == "DOKOMA.NTX") index.for_cond = kinds_for(kCreditKinds, bank::GETDRDMALIST());
        if (index.file == "DOKOMAN.NTX")
            index.for_cond = kinds_for(kCreditKinds, bank::GETDRDMALIST()) + open;
        if (index.file == "DOKOWN.NTX") index.for_cond = kinds_for(kDebitKinds, bank::GETDRDWNLIST());
        if (index.file == "DOKOWNN.NTX") index.for_cond = kinds_for(kDebitKinds, bank::GETDRDWNLIST()) + open;
    }
}

// Linear search returning the first run with that builder name; nullptr for an unknown builder.
const data::RunRow* run_of(std::string_view builder) {
    for (int i = 0; i < data::kRunCount; ++i)
        if (builder == data::kRuns[i].builder) return &data::kRuns[i];
    return nullptr;
}

// '@' rows are expanded in place, so the list order is kept; a run that begins with another
// builder's '@' row recurses through append_field_run, and an unknown builder appends nothing.
void append_fields(TableDescriptor& d, const data::FieldRow* rows, int count) {
    for (int i = 0; i < count; ++i) {
        if (rows[i].type == '@')
            append_field_run(rows[i].name, d);
        else
            d.fields.push_back(field_of(d.number, rows[i]));
    }
}

TableDescriptor from_row(const data::TableRow& r) {
    TableDescriptor d;
    d.number = r.number;
    d.alias = r.alias;
    d.dir_source = r.dir_var;
    // Empty texts in the data leave the descriptor's own defaults for the directory, memo and data
    // class.
    if (*r.default_dir) d.default_dir = r.default_dir;
    d.dbf = resolve_name(r.dbf);
    if (*r.memo) d.memo = r.memo;
    if (*r.data_class) d.data_class = r.data_class;
    for (int i = 0; i < r.index_count; ++i) {
        const data::IndexRow& x = r.indexes[i];
        IndexEntry e{resolve_name(x.file), x.key, false, x.for_cond};
        e.ours = x.ours;
        d.indexes.push_back(std::move(e));
    }
    // Fields go in before complete runs; complete touches only the indexes of tables 65 and 115.
    append_fields(d, r.fields, r.field_count);
    complete(d);
    return d;
}

}  // namespace

bool append_field_run(std::string_view builder, TableDescriptor& d) {
    const data::RunRow* run = run_of(builder);
    if (!run) return false;
    append_fields(d, run->fields, run->field_count);
    return true;
}

void register_field_list_builders() {
    for (int i = 0; i < data::kRunCount; ++i) {
        const std::string name = data::kRuns[i].builder;
        // Each lambda keeps its own copy of the builder name, since the loop variable ends with
        // its iteration.
        registry().add(name, [name](Args args) {
            // With no argument the result is NIL; an argument that does not convert to a
            // descriptor comes back unchanged.
            if (args.empty()) return Value();
            auto d = TableDescriptor::from_value(args[0]);
            if (!d) return args[0];
            append_field_run(name, *d);
            return d->to_value();
        });
    }
}

std::string file_from_variable(const std::string& variable, const std::string& extension) {
    std::string stem = "FILE";
    // Only a text variable counts: a missing variable, another type, or a trimmed value failing
    // is_bare_stem leaves "FILE".
    if (const Value* v = vars().find(variable); v && v->is_text()) {
        const std::string given(text::alltrim(v->text()));
        if (is_bare_stem(given)) stem = given;
    }
    return stem + extension;
}

std::string tax_book_accounts_for() {
    auto text_of = [](const char* name) -> std::optional<std::string> {
        const Value* v = vars().find(name);
        if (!v || !v->is_text()) return std::nullopt;
        return v->text();
    };
    const char* list = "00;07;08;10;11;12;13;15";
    const auto bk = text_of("MEMCHNGBK");
    const auto kbr = text_of("MEMCHNGKBR");
    // A MEMCHNGBK that is present and blank picks the list with 14 and 16. Otherwise a text
    // MEMCHNGKBR is compared as text with the period made of MEMMC's first four characters plus
    // MEMMM. For example, "yyyy03" against "yyyy01" picks the list with 16. Both texts must
    // therefore have the same layout to order correctly.
    if (bk && text::alltrim(*bk).empty()) {
        list = "00;07;08;10;11;12;13;14;16";
    } else if (kbr) {
        const std::string mc = text_of("MEMMC").value_or("");
        const std::string period =
            mc.substr(0, std::min<size_t>(4, mc.size())) + text_of("MEMMM").value_or("");
        if (period >= *kbr) list = "00;07;08;10;11;12;13;15;16";
    }
    return "LEFT(FIELD->KONTO,2)$\"" + std::string(list) + "\"";
}

// The first row whose number and function both match; nullopt when the data has none for that
// pair.
std::optional<TableDescriptor> generated_table(std::string_view function, int n) {
    for (int i = 0; i < data::kTableCount; ++i) {
        const data::TableRow& r = data::kTables[i];
        if (r.number == n && function == r.function) return from_row(r);
    }
    return std::nullopt;
}

}  // namespace vk::catalogue
