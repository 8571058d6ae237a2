/*
 * Turns table descriptors, with their index and field entries, into 1-based array values and back,
 * so that a descriptor can travel as a plain value. A field's conversion becomes a callable block
 * in the array and turns back into a function when read. Also provides readers for a field of the
 * current or another work area, conversions compiled from expression text, and the alignment of
 * inventory numbers to 11 characters.
 */
#include "tables/descriptor.h"

#include <memory>

#include "platform/dbf/dbf.h"
#include "platform/text/cp852.h"

namespace vk::tables {
namespace {

// A conversion handed out by name as a callback without arguments.
class ConversionBlock : public Block {
  public:
    explicit ConversionBlock(Conversion fn) : fn_(std::move(fn)) {}
    // The arguments are ignored; the conversion always runs with none.
    Value call(Args) override { return fn_(); }

  private:
    Conversion fn_;
};

Value text_or_nil(const std::optional<std::string>& s) {
    return s ? Value(*s) : Value();
}
// An empty text is stored as nil, so it reads back as an empty text or an empty optional.
Value text_or_nil(const std::string& s) {
    return s.empty() ? Value() : Value(s);
}

std::optional<std::string> optional_text(const Value& v) {
    if (v.is_text()) return v.text();
    return std::nullopt;
}

// Arrays are 1-based, and a slot past the end reads as nil, so shorter arrays load with default
// values.
Value slot_of(const Value& array, size_t i) {
    return i <= array.size() ? array.at(i) : Value();
}

}  // namespace

Value index_to_value(const IndexEntry& e) {
    Value v = Value::make_array(
        {Value(e.file), Value(e.key), Value(e.unique), e.for_cond.empty() ? Value() : Value(e.for_cond)});
    // The fifth item is present only for entries marked ours, and index_from_value reads its
    // absence as false.
    if (e.ours) v.push(Value(true));
    return v;
}

IndexEntry index_from_value(const Value& v) {
    IndexEntry e;
    if (!v.is_array()) return e;
    e.file = slot_of(v, 1).text_or();
    e.key = slot_of(v, 2).text_or();
    e.unique = slot_of(v, 3).logical_or(false);
    e.for_cond = slot_of(v, 4).text_or();
    e.ours = slot_of(v, 5).logical_or(false);
    return e;
}

Value field_to_value(const FieldEntry& e) {
    // The length and decimals slots hold the name text when len_of or dec_of is set, and the
    // number otherwise.
    Value v = Value::make_array({Value(e.name), Value(std::string(1, e.type)),
                                 e.len_of.empty() ? Value(e.len) : Value(e.len_of),
                                 e.dec_of.empty() ? Value(e.dec) : Value(e.dec_of)});
    // The block goes in as a fifth item only when there is a conversion; field_from_value wraps it
    // back into a function that calls it with no arguments.
    if (e.convert) v.push(Value(BlockRef(std::make_shared<ConversionBlock>(e.convert))));
    return v;
}

FieldEntry field_from_value(const Value& v) {
    FieldEntry e;
    if (!v.is_array()) return e;
    e.name = slot_of(v, 1).text_or();
    const std::string type = slot_of(v, 2).text_or();
    // Only the first character counts, upper-cased, so "n" becomes 'N'; a missing type becomes a
    // blank.
    e.type = type.empty() ? ' ' : static_cast<char>(text::upper(static_cast<uint8_t>(type[0])));
    const Value len = slot_of(v, 3);
    const Value dec = slot_of(v, 4);
    if (len.is_text()) e.len_of = len.text();
    e.len = static_cast<int>(len.num_or(0));
    if (dec.is_text()) e.dec_of = dec.text();
    e.dec = static_cast<int>(dec.num_or(0));
    const Value block = slot_of(v, 5);
    if (block.is_block()) {
        BlockRef b = block.block();
        e.convert = [b]() { return b->call(Args()); };
    }
    return e;
}

Value TableDescriptor::to_value() const {
    Value indexes_v = Value::make_array();
    for (const auto& i : indexes) indexes_v.push(index_to_value(i));
    Value fields_v = Value::make_array();
    for (const auto& f : fields) fields_v.push(field_to_value(f));
    // A number of 0 or less is stored as nil; from_value reads nil back as 0.
    return Value::make_array({number > 0 ? Value(number) : Value(), text_or_nil(alias),
                              text_or_nil(dir_source), text_or_nil(default_dir), Value(dbf),
                              text_or_nil(memo), text_or_nil(data_class), indexes_v, fields_v});
}

// Non-arrays give no descriptor; missing slots leave the defaults.
std::optional<TableDescriptor> TableDescriptor::from_value(const Value& v) {
    if (!v.is_array()) return std::nullopt;
    TableDescriptor d;
    d.number = static_cast<int>(slot_of(v, kNumber).num_or(0));
    d.alias = slot_of(v, kAlias).text_or();
    d.dir_source = slot_of(v, kDir).text_or();
    d.default_dir = optional_text(slot_of(v, kDefaultDir));
    d.dbf = slot_of(v, kDbf).text_or();
    d.memo = optional_text(slot_of(v, kMemo));
    d.data_class = optional_text(slot_of(v, kClass));
    const Value indexes_v = slot_of(v, kIndexes);
    if (indexes_v.is_array())
        for (size_t i = 1; i <= indexes_v.size(); ++i) d.indexes.push_back(index_from_value(indexes_v.at(i)));
    const Value fields_v = slot_of(v, kFields);
    if (fields_v.is_array())
        for (size_t i = 1; i <= fields_v.size(); ++i) d.fields.push_back(field_from_value(fields_v.at(i)));
    return d;
}

// Nil when the current area holds no table or the table lacks the field.
Value current_field(const char* name) {
    if (!dbf::used()) return {};
    const int pos = dbf::field_pos(name);
    return pos > 0 ? dbf::get(pos) : Value();
}

Value old_field(const char* alias, const char* name) {
    const int area = dbf::area_of(alias);
    // Nil when the alias names no open area.
    if (area == 0) return {};
    dbf::AreaScope scope(area);
    const int pos = dbf::field_pos(name);
    return pos > 0 ? dbf::get(pos) : Value();
}

Conversion expression_conversion(std::string text) {
    // The compiled expression is shared by every copy of the conversion, so the text compiles on
    // the first call. After a failed compile each later call tries again and yields nil.
    auto compiled = std::make_shared<dbf::Expression>();
    return [text = std::move(text), compiled]() {
        if (!*compiled) *compiled = dbf::compile(text);
        return *compiled ? compiled->eval() : Value();
    };
}

std::string align_inventory_number(std::string_view number) {
    const std::string trimmed(text::alltrim(number));
    // Numbers of 11 or more characters come back only trimmed. Shorter ones are right-aligned:
    // "123" gets 8 spaces in front, while "0123" gets 7 zeros and becomes "00000000123".
    if (trimmed.size() >= 11) return trimmed;
    const char fill = !trimmed.empty() && trimmed[0] == '0' ? '0' : ' ';
    return std::string(11 - trimmed.size(), fill) + trimmed;
}

}  // namespace vk::tables
