// The standard library: arrays. Arrays are shared references: the functions change the array they are given.
// A block called on the elements may itself change the array, so positions are checked again at each step.
#include <algorithm>

#include "platform/expr/internal/lib_util.h"
#include "platform/text/cp852.h"

namespace vk::expr::lib {
namespace {

// Null unless argument i exists and is an array; each caller turns null into an argument error or
// a NIL result.
const Value* array_arg(Args a, size_t i) { return i < a.size() && a[i].is_array() ? &a[i] : nullptr; }

// Accepts counts from 0 to kMaxArrayLength. Otherwise it stores the limit error's handler answer
// (subcode 1210) in *failure and returns false, and the caller returns that answer.
bool size_ok(const char* name, long long n, Args a, Value* failure) {
    if (n >= 0 && n <= static_cast<long long>(kMaxArrayLength)) return true;
    *failure = detail::fail(gen::kLimit, 1210, name, "Array too large", std::vector<Value>(a.begin(), a.end()));
    return false;
}

// The 0-based range [first, last) of a start (1-based, default 1) and a count (default to the end).
std::pair<size_t, size_t> span_of(Args a, size_t start_arg, size_t size) {
    // A start of 0 or below counts as 1. Example: size 10, start 3, count 4 gives [2, 6); start 20
    // clamps first to 10 and gives an empty range.
    const long long start = std::max(1LL, whole(a, start_arg, 1));
    const size_t first = static_cast<size_t>(std::min<long long>(start - 1, static_cast<long long>(size)));
    size_t last = size;
    if (has(a, start_arg + 1)) {
        const long long count = std::max(0LL, whole(a, start_arg + 1));
        // The count is clamped to what remains after first, so last never passes size.
        last = first + static_cast<size_t>(std::min<long long>(count, static_cast<long long>(size - first)));
    }
    return {first, last};
}

Value AADD(Args a) {
    const Value* arr = array_arg(a, 0);
    if (!arr) return bad_args("AADD", a);
    Value failure;
    // The grown size is checked before pushing, so an array already at the limit stays unchanged;
    // the added value, not the array, is returned.
    if (!size_ok("AADD", static_cast<long long>(arr->size()) + 1, a, &failure)) return failure;
    arr->push(arg(a, 1));
    return arg(a, 1);
}

Value ASIZE(Args a) {
    const Value* arr = array_arg(a, 0);
    if (!arr || !arg(a, 1).is_number()) return bad_args("ASIZE", a);
    Value failure;
    // A negative size becomes 0; resize fills new slots with default Values and drops the tail
    // when shrinking.
    const long long n = std::max(0LL, whole(a, 1));
    if (!size_ok("ASIZE", n, a, &failure)) return failure;
    arr->array()->resize(static_cast<size_t>(n));
    return *arr;
}

Value ARRAY(Args a) {
    if (a.empty()) return bad_args("ARRAY", a);
    long long total = 1;
    for (const Value& d : a) {
        if (!d.is_number()) return bad_args("ARRAY", a);
        // Each dimension is clamped to kMaxArrayLength + 1 before multiplying, so the product
        // cannot overflow before the check stops it. Example: ARRAY(2000, 1000) reaches 2000000
        // and fails; a zero dimension makes the total 0.
        total *= std::max(0LL, std::min<long long>(detail::to_ll(d.num()), kMaxArrayLength + 1LL));
        Value failure;
        if (!size_ok("ARRAY", total, a, &failure)) return failure;
    }
    // Built from the innermost dimension out.
    Value built;
    // Each element of an outer level gets its own deep copy of the level inside it, so sub-arrays
    // are never shared. ARRAY(2, 3) builds one 3-element level, then a 2-element level holding two
    // copies of it.
    for (size_t k = a.size(); k-- > 0;) {
        const size_t n = static_cast<size_t>(std::max(0LL, detail::to_ll(a[k].num())));
        Value level = Value::make_array(n);
        if (k + 1 < a.size())
            for (Value& item : *level.array()) item = built.deep_copy();
        built = std::move(level);
    }
    return built;
}

Value ACLONE(Args a) {
    const Value* arr = array_arg(a, 0);
    // A non-array gives NIL without raising an error.
    return arr ? arr->deep_copy() : Value();
}

Value ATAIL(Args a) {
    const Value* arr = array_arg(a, 0);
    if (!arr) return bad_args("ATAIL", a);
    return arr->size() ? arr->array()->back() : Value();
}

Value ADEL(Args a) {
    const Value* arr = array_arg(a, 0);
    if (!arr) return bad_args("ADEL", a);
    Array& v = *arr->array();
    const long long n = whole(a, 1);
    if (n >= 1 && n <= static_cast<long long>(v.size())) {
        // Removing element n and appending an empty one keeps the length; an n out of range leaves
        // the array as it was.
        v.erase(v.begin() + (n - 1));
        v.emplace_back();
    }
    return *arr;
}

Value AINS(Args a) {
    const Value* arr = array_arg(a, 0);
    if (!arr) return bad_args("AINS", a);
    Array& v = *arr->array();
    const long long n = whole(a, 1);
    if (n >= 1 && n <= static_cast<long long>(v.size())) {
        // The length stays the same, and an n outside 1..size changes nothing.
        std::rotate(v.begin() + (n - 1), v.end() - 1, v.end());  // the last element drops off
        v[static_cast<size_t>(n - 1)] = Value();
    }
    return *arr;
}

Value AFILL(Args a) {
    const Value* arr = array_arg(a, 0);
    if (!arr) return bad_args("AFILL", a);
    // The start is argument 2 and the count argument 3.
    const auto [first, last] = span_of(a, 2, arr->size());
    for (size_t i = first; i < last; ++i) (*arr->array())[i] = arg(a, 1);
    return *arr;
}

Value ACOPY(Args a) {
    const Value *from = array_arg(a, 0), *to = array_arg(a, 1);
    if (!from || !to) return bad_args("ACOPY", a);
    const auto [first, last] = span_of(a, 2, from->size());
    // The target position is argument 4 (1-based, default 1). Copying stops at the end of either
    // array, and elements are assigned as they are, so a nested array ends up shared, unlike with
    // ACLONE.
    size_t target = static_cast<size_t>(std::max(1LL, whole(a, 4, 1)) - 1);
    for (size_t i = first; i < last && i < from->size() && target < to->size(); ++i, ++target)
        (*to->array())[target] = (*from->array())[i];
    return *to;
}

Value AEVAL(Args a) {
    const Value* arr = array_arg(a, 0);
    if (!arr || !arg(a, 1).is_block()) return bad_args("AEVAL", a);
    // The array and the block are held as local Values, so the loop keeps working on the same
    // array even if the block reassigns the argument; i is checked against the current size
    // because the block may shrink it.
    const Value array = *arr, block = a[1];
    const auto [first, last] = span_of(a, 2, array.size());
    for (size_t i = first; i < last && i < array.size(); ++i) {
        // The block receives the element and its 1-based index.
        Value call[2] = {(*array.array())[i], Value(static_cast<double>(i + 1))};
        eval_block(block, Args(call, 2));
    }
    return array;
}

Value ASCAN(Args a) {
    const Value* arr = array_arg(a, 0);
    if (!arr) return bad_args("ASCAN", a);
    const Value array = *arr, target = arg(a, 1);
    const auto [first, last] = span_of(a, 2, array.size());
    for (size_t i = first; i < last && i < array.size(); ++i) {
        const Value item = (*array.array())[i];
        bool found;
        if (target.is_block()) {
            Value call[2] = {item, Value(static_cast<double>(i + 1))};
            // A block result that is not logical counts as not found.
            found = eval_block(target, Args(call, 2)).logical_or(false);
        } else {
            found = equal(item, target);
        }
        if (found) return Value(static_cast<double>(i + 1));
    }
    // 0 when no element matches or the range is empty.
    return Value(0);
}

// Merge sort by a comparison that may be inconsistent (a user's block): never reads outside the range.
void merge_sort(std::vector<Value>& v, const std::function<bool(const Value&, const Value&)>& before) {
    std::vector<Value> buffer(v.size());
    for (size_t width = 1; width < v.size(); width *= 2) {
        for (size_t lo = 0; lo < v.size(); lo += 2 * width) {
            const size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buffer[k++] = before(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid) buffer[k++] = v[i++];
            while (j < hi) buffer[k++] = v[j++];
        }
        v.swap(buffer);
    }
}

Value ASORT(Args a) {
    const Value* arr = array_arg(a, 0);
    if (!arr) return bad_args("ASORT", a);
    const Value array = *arr;
    const auto [first, last] = span_of(a, 1, array.size());
    // The range is sorted in a copy, so a block that changes the array cannot disturb the sort
    // itself.
    std::vector<Value> items(array.array()->begin() + static_cast<long>(first),
                             array.array()->begin() + static_cast<long>(last));
    if (has(a, 3) && a[3].is_block()) {
        const Value block = a[3];
        merge_sort(items, [&](const Value& x, const Value& y) {
            Value call[2] = {x, y};
            return eval_block(block, Args(call, 2)).logical_or(false);
        });
    } else {
        merge_sort(items, [](const Value& x, const Value& y) {
            // Two texts compare by text::compare; any other pair goes through order(), where
            // different types order by type.
            return x.is_text() && y.is_text() ? text::compare(x.text(), y.text()) < 0 : order(x, y) < 0;
        });
    }
    Array& target = *array.array();  // the block may have resized it meanwhile
    // Only positions still inside the array are written back.
    for (size_t i = 0; i < items.size() && first + i < target.size(); ++i) target[first + i] = std::move(items[i]);
    return array;
}

}  // namespace

// Each function is entered as safe for user texts; none of these is entered as pure.
void register_arrays() {
    enter("AADD", &AADD);
    enter("ACLONE", &ACLONE);
    enter("ACOPY", &ACOPY);
    enter("ADEL", &ADEL);
    enter("AEVAL", &AEVAL);
    enter("AFILL", &AFILL);
    enter("AINS", &AINS);
    enter("ARRAY", &ARRAY);
    enter("ASCAN", &ASCAN);
    enter("ASIZE", &ASIZE);
    enter("ASORT", &ASORT);
    enter("ATAIL", &ATAIL);
}

}  // namespace vk::expr::lib
