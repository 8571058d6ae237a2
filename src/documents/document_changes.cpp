/*
 * Computes, without writing anything, what saving or deleting a fixed-asset document changes. The
 * changes cover fields of the document, its card, the year's totals record, a liquidation document
 * when one exists, and the asset's other documents. Changes wraps the DocumentState, keeps each
 * field's first before and last after, and lets later steps read values already changed, so the
 * order of steps matters. save_changes and delete_changes apply rules by document class, then
 * replay the documents in date order to set the card's data and each document's previous values,
 * then settle row moves; saving also fills a plan-change array.
 */
#include "documents/document_changes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <tuple>
#include <utility>

#include "assets/asset_areas.h"
#include "platform/text/cp852.h"
#include "platform/text/fitted.h"

namespace vk::documents {

namespace {

using assets::AssetCard;
using assets::cents_of;
using assets::money;

// Rates and coefficients become numbers with 2 decimals.
Value rate(double v) { return Value::number(v, 2); }
Value text(const std::string& s) { return Value(s); }

// The changes of one computation, one per field: the first before and the last after.
class Changes {
  public:
    // Holds a reference, so the state must outlive the Changes.
    explicit Changes(const DocumentState& s) : s_(s) {}

    // Gives a field's value as the changes so far leave it: the recorded after when changed,
    // otherwise the stored value, and NIL when the record is absent or lacks the field.
    Value get(Record r, const std::string& field) const {
        if (auto it = index_.find({r, field}); it != index_.end()) return out_.fields[it->second].after;
        const Fields* f = fields_of(r);
        if (!f) return {};
        auto it = f->find(field);
        return it == f->end() ? Value() : it->second;
    }
    bool has(Record r) const { return fields_of(r) != nullptr; }
    int64_t cents(Record r, const std::string& field) const { return cents_of(get(r, field)); }
    std::string str(Record r, const std::string& field) const { return get(r, field).text_or(); }

    // Setting a field of an absent record (no liquidation, or Other) is ignored. A field already
    // changed only gets a new after and keeps its first before; a first set equal to the stored
    // value records nothing.
    void set(Record r, const std::string& field, const Value& after) {
        if (!fields_of(r)) return;
        if (auto it = index_.find({r, field}); it != index_.end()) {
            out_.fields[it->second].after = after;
            return;
        }
        const Value before = get(r, field);
        if (same(before, after)) return;
        index_[{r, field}] = out_.fields.size();
        out_.fields.push_back({r, field, before, after});
    }
    // A field of another document of the asset.
    void set_other(uint32_t recno, const std::string& field, const Value& before, const Value& after) {
        // Changes to other documents are not indexed: get cannot read them back, and repeated sets
        // append separate entries.
        if (!same(before, after)) out_.fields.push_back({Record::Other, field, before, after, recno});
    }
    void add(Record r, const std::string& field, int64_t delta) {
        // Adds cents to the field's current value: a stored 100.00 plus 250 cents becomes 102.50.
        // A zero delta records nothing.
        if (delta != 0) set(r, field, money(cents(r, field) + delta));
    }
    // The same fields of the card copied into the document under other names.
    void card_into_document(std::initializer_list<std::pair<const char*, const char*>> names) {
        // Each pair names the card's field, then the document's field.
        for (const auto& [from, to] : names) set(Record::Document, to, get(Record::Card, from));
    }

    DocumentChanges take() {
        // A change back to its starting value is no change.
        std::vector<FieldChange> kept;
        // Adds of +30 and then -30 cents leave a field where it was, so its entry is dropped here.
        for (FieldChange& c : out_.fields)
            if (!same(c.before, c.after)) kept.push_back(std::move(c));
        out_.fields = std::move(kept);
        // The result is moved out, so take is the last call on a Changes.
        return std::move(out_);
    }
    DocumentChanges& result() { return out_; }

  private:
    static bool same(const Value& a, const Value& b) {
        // A number on either side compares as numbers, so NIL equals 0. Texts compare without
        // trailing spaces, so "AB" equals "AB  ".
        if (a.is_number() || b.is_number()) return a.num_or(0) == b.num_or(0);
        if (a.is_date() || b.is_date()) return a.date_or() == b.date_or();
        if (a.is_logical() || b.is_logical()) return a.logical_or(false) == b.logical_or(false);
        return text::rtrim(a.text_or()) == text::rtrim(b.text_or());
    }
    const Fields* fields_of(Record r) const {
        switch (r) {
            case Record::Document: return &s_.document;
            case Record::Card: return &s_.card;
            case Record::Year: return &s_.year;
            // A liquidation record exists only when the state holds one; Other has no fields here,
            // so get and set ignore it.
            case Record::Liquidation: return s_.liquidation ? &*s_.liquidation : nullptr;
            case Record::Other:
                return nullptr;
        }
        return nullptr;
    }

    const DocumentState& s_;
    DocumentChanges out_;
    std::map<std::pair<Record, std::string>, size_t> index_;
};

// The six method fields, in the same order as plan slots 15 to 20.
constexpr const char* kMethodFields[] = {"RODZAMK", "RODZAMP", "STAWKAK", "STAWKAP", "WSPOLCZK", "WSPOLCZP"};

// The buffer's methods, rates and coefficients as field values.
Fields buffer_methods(const AssetCard& b) {
    return {{"RODZAMK", text(b.rodzamk)}, {"RODZAMP", text(b.rodzamp)}, {"STAWKAK", rate(b.stawkak)},
            {"STAWKAP", rate(b.stawkap)}, {"WSPOLCZK", rate(b.wspolczk)}, {"WSPOLCZP", rate(b.wspolczp)}};
}

void set_methods(Changes& c, Record r, const Fields& methods) {
    for (const char* f : kMethodFields) c.set(r, f, methods.at(f));
}

Fields methods_of(const Changes& c, Record r, bool previous) {
    Fields m;
    // With previous, each name gets "P" appended, naming the document's kept values from before
    // it.
    for (const char* f : kMethodFields) m[f] = c.get(r, std::string(f) + (previous ? "P" : ""));
    return m;
}

// The card's "before the document" values recorded in the document's "P" fields.
void keep_card_methods(Changes& c) {
    for (const char* f : kMethodFields) c.set(Record::Document, std::string(f) + "P", c.get(Record::Card, f));
}

// A value change: the increase and decrease parts move separately, and a liquidation document follows the net.
void change_values(Changes& c, int64_t book, int64_t tax) {
    struct Side {
        const char* value;
        const char* increase;
        const char* decrease;
        int64_t next;
    };
    for (const Side& s : {Side{"WARTOSCK", "W_ZWK", "W_ZMK", book}, Side{"WARTOSCP", "W_ZWP", "W_ZMP", tax}}) {
        const int64_t stored = c.cents(Record::Document, s.value);
        // The positive and negative parts of the document's stored value and of the new value are
        // diffed apart. Stored -2.00 and next 3.00 give up 3.00 and down 0 - 2.00 = -2.00, so the
        // increase rises by 3.00 and the decrease falls by 2.00.
        const int64_t up = std::max<int64_t>(0, s.next) - std::max<int64_t>(0, stored);
        const int64_t down = std::llabs(std::min<int64_t>(0, s.next)) - std::llabs(std::min<int64_t>(0, stored));
        c.add(Record::Year, s.increase, up);
        c.add(Record::Year, s.decrease, down);
        // With a liquidation document, the net change also moves the liquidated value, and the
        // year's decrease follows it: a change from 1.00 to 1.50 adds 0.50 to both.
        if (c.has(Record::Liquidation)) {
            c.add(Record::Liquidation, s.value, up - down);
            c.add(Record::Year, s.decrease, up - down);
        }
        c.set(Record::Document, s.value, money(s.next));
    }
}

// Corrections of value and accumulated depreciation (expert correction: both; depreciation correction: the
// depreciation alone); a liquidation document takes them over, and its decrease and correction rows balance.
void correct(Changes& c, bool values, int64_t book, int64_t tax, int64_t dep_book, int64_t dep_tax) {
    struct Side {
        const char* value;
        const char* depreciation;
        const char* correction;
        const char* depreciation_correction;
        const char* decrease;
        int64_t next_value, next_depreciation;
    };
    for (const Side& s : {Side{"WARTOSCK", "UMORZK", "W_KBK", "UM_KORK", "W_ZMK", book, dep_book},
                          Side{"WARTOSCP", "UMORZP", "W_KBP", "UM_KORP", "W_ZMP", tax, dep_tax}}) {
        // Differences from the document's current values; with values false, the value side
        // contributes nothing.
        const int64_t dv = values ? s.next_value - c.cents(Record::Document, s.value) : 0;
        const int64_t du = s.next_depreciation - c.cents(Record::Document, s.depreciation);
        c.add(Record::Year, s.correction, dv);
        c.add(Record::Year, s.depreciation_correction, du);
        // With a liquidation, the depreciation correction is reversed again and the value
        // correction is also booked as a decrease, while the liquidation document takes both
        // differences. A du of +30 cents therefore leaves the depreciation-correction total
        // unchanged.
        if (c.has(Record::Liquidation)) {
            c.add(Record::Year, s.decrease, dv);
            c.add(Record::Year, s.depreciation_correction, -du);
            c.add(Record::Liquidation, s.value, dv);
            c.add(Record::Liquidation, s.depreciation, du);
        }
        if (values) c.set(Record::Document, s.value, money(s.next_value));
        c.set(Record::Document, s.depreciation, money(s.next_depreciation));
    }
}

// The card's data documents set, each kept in the document beside the value before it (the field's name and
// "P"). A document sets all of them its class holds, whatever the card held when it was saved, so that the
// card and the documents' previous values depend on the documents' dates alone.
struct SetData {
    // Points at the flag in DocumentSets that says whether a class sets this data.
    bool assets::DocumentSets::*sets;
    std::vector<const char*> fields;
};
const SetData kSetData[] = {
    {&assets::DocumentSets::methods, {"RODZAMK", "RODZAMP", "STAWKAK", "STAWKAP", "WSPOLCZK", "WSPOLCZP"}},
    {&assets::DocumentSets::place, {"DZIAL", "OSOBA"}},
    {&assets::DocumentSets::group, {"GRUPA"}},
    {&assets::DocumentSets::state, {"STAN"}},
};

// Whether a document of the class sets the data. A receipt is left out: it starts the card, whose data its
// own save sets.
bool sets_data(const std::string& klasa, const SetData& data) {
    // The result for a receipt is always false here.
    return klasa != "PR" && assets::document_sets(klasa).*data.sets;
}

Value field_of(const Fields& f, const std::string& name) {
    auto it = f.find(name);
    return it == f.end() ? Value() : it->second;
}

// The card's data the document's class sets, and every document's previous values of them, as the asset's
// documents of the year give them replayed in date order (two of one day in the order saved, which is the
// order of their records): the card's data before the earliest of them, then each one's own in turn. The
// document itself as the changes leave it, or left out (`deleted`). A receipt changed starts them all: the
// data it gives its card come before the other documents'.
void replay_in_date_order(Changes& c, const DocumentState& s, bool deleted) {
    struct Dated {
        Date date;
        uint32_t order;
        std::string klasa;
        const Fields* stored;  // null: the document itself as changed
    };
    // A document's place in the order: its date (an empty date when missing), then its record
    // number.
    auto dated = [](const Fields& f, uint32_t recno) {
        return Dated{field_of(f, "DATADOK").date_or(), recno, field_of(f, "KLASA").text_or(), &f};
    };
    auto by_date = [](const Dated& a, const Dated& b) {
        return std::tie(a.date, a.order) < std::tie(b.date, b.order);
    };
    std::vector<Dated> stored, replayed;
    for (const StoredDocument& d : s.others) {
        stored.push_back(dated(d.fields, d.recno));
        replayed.push_back(stored.back());
    }
    // stored holds the documents as saved, this one included unless it is new, so a deleted
    // document's own previous values can seed the start.
    if (!s.is_new)
        stored.push_back({field_of(s.document, "DATADOK").date_or(), s.recno, s.klasa, &s.document});
    // replayed holds the documents as they will be: this one as changed, or left out when deleted.
    // A new one sorts after every document of its date.
    if (!deleted)
        replayed.push_back({c.get(Record::Document, "DATADOK").date_or(), s.is_new ? UINT32_MAX : s.recno,
                            s.klasa, nullptr});
    std::stable_sort(stored.begin(), stored.end(), by_date);
    std::stable_sort(replayed.begin(), replayed.end(), by_date);
    const bool receipt = s.klasa == "PR" && !deleted;
    for (const SetData& data : kSetData) {
        // A receipt being saved seeds methods and place from its own values, even though the
        // replay skips its class.
        const bool receipt_sets = receipt && (data.sets == &assets::DocumentSets::methods ||
                                              data.sets == &assets::DocumentSets::place);
        if (!sets_data(s.klasa, data) && !receipt_sets) continue;
        auto sets = [&](const Dated& d) { return sets_data(d.klasa, data); };
        // Before them all: the receipt's, what the earliest stored one kept as previous, or the card's when
        // none is stored.
        const auto earliest = std::find_if(stored.begin(), stored.end(), sets);
        Fields state;
        // The start state comes from the receipt's values, otherwise from the P values of the
        // earliest stored document that sets the data, otherwise from the card's current values.
        for (const char* f : data.fields)
            state[f] = receipt_sets             ? c.get(Record::Document, f)
                       : earliest != stored.end() ? field_of(*earliest->stored, std::string(f) + "P")
                                                  : field_of(s.card, f);
        // Each document that sets the data gets the running state as its previous values, and its
        // own values then become the state.
        for (const Dated& d : replayed) {
            if (!sets(d)) continue;
            for (const char* f : data.fields) {
                const std::string previous = std::string(f) + "P";
                if (d.stored) {
                    c.set_other(d.order, previous, field_of(*d.stored, previous), state[f]);
                    state[f] = field_of(*d.stored, f);
                } else {
                    c.set(Record::Document, previous, state[f]);
                    state[f] = c.get(Record::Document, f);
                }
            }
        }
        // The card ends with the last such document's values, or with the start state when no
        // document sets the data.
        for (const char* f : data.fields) c.set(Record::Card, f, state[f]);
    }
}

// The asset's rows given the card's group as the documents leave it, besides a renumbering.
void regroup_rows(Changes& c, const DocumentState& s) {
    // Compares the card's group as stored with the group as the changes leave it.
    const std::string before = field_of(s.card, "GRUPA").text_or(), after = c.str(Record::Card, "GRUPA");
    std::optional<RowMove>& rows = c.result().rows;
    // With an unchanged group there is nothing to regroup; a row move left with equal number keys
    // moves nothing and is dropped.
    if (text::rtrim(before) == text::rtrim(after)) {
        if (rows) rows->group.clear();
        if (rows && assets::number_key(rows->from) == assets::number_key(rows->to)) rows.reset();
        return;
    }
    // A group change alone moves the rows under the card's stored number to that same number.
    if (!rows) rows = RowMove{field_of(s.card, "NRINW").text_or(), field_of(s.card, "NRINW").text_or(), ""};
    rows->group = after;
}

std::string yyyymm(const Date& d) {
    // Six spaces for an empty date, the width of YYYYMM.
    if (d.empty()) return "      ";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d%02d", d.year(), d.month());
    return buf;
}

// The plan change filled from the card; each class then sets what its document changes.
Value plan_from_card(const Changes& c) {
    // 27 slots. Slots 9 to 12 and 25 to 27 are filled later, and 21 to 24 start at zero money.
    Value p = Value::make_array(27);
    auto card = [&](const char* f) { return c.get(Record::Card, f); };
    p.at(1) = card("NRINW");
    p.at(2) = card("NAZWA");
    p.at(3) = card("DATAP");
    // DATAL is taken as a date even when the card has none.
    p.at(4) = Value(card("DATAL").date_or());
    p.at(5) = card("GRUPA");
    p.at(6) = card("DZIAL");
    p.at(7) = card("OSOBA");
    p.at(8) = card("STAN");
    p.at(13) = card("SEZONAM");
    p.at(14) = card("SEZON");
    for (size_t i = 0; i < 6; ++i) p.at(15 + i) = card(kMethodFields[i]);
    for (size_t i = 21; i <= 24; ++i) p.at(i) = money(0);
    return p;
}

void plan_methods(Value& p, const Fields& m) {
    for (size_t i = 0; i < 6; ++i) p.at(15 + i) = m.at(kMethodFields[i]);
}

void plan_document_values(Value& p, const Changes& c, bool values, bool depreciation) {
    if (values) {
        p.at(21) = c.get(Record::Document, "WARTOSCK");
        p.at(22) = c.get(Record::Document, "WARTOSCP");
    }
    if (depreciation) {
        p.at(23) = c.get(Record::Document, "UMORZK");
        p.at(24) = c.get(Record::Document, "UMORZP");
    }
}

void plan_from(Value& p, const Date& from, const std::string& book, const std::string& tax) {
    p.at(10) = Value(from);
    p.at(11) = Value(book);
    p.at(12) = Value(tax);
}

// The months a value change's or correction's entry recomputes from, by the card's method of each side (the
// rule of a generation with the documents).
void value_change_from(Value& p, const Changes& c, const std::string& klasa, const Date& from, bool one_time_in_month) {
    auto side = [&](const char* method) {
        const std::string m = c.str(Record::Card, method);
        // An empty method counts as a space, which is not 'J'.
        return value_change_period(klasa, from, m.empty() ? ' ' : m[0], one_time_in_month);
    };
    plan_from(p, from, side("RODZAMK"), side("RODZAMP"));
}

}  // namespace

std::string plan_description(const std::string& type, const std::string& number, const std::string& comment) {
    // Only the comment's first line, up to CR or LF, is used, cut to 79 characters and
    // right-trimmed; the type is fitted to 4 characters and the number to 10.
    const std::string line = comment.substr(0, std::min(comment.find_first_of("\r\n"), comment.size()));
    return text::fitted(type, 4) + " " + text::fitted(number, 10) + " " + std::string(text::rtrim(line.substr(0, 79)));
}

std::string plan_period(const Date& date, bool month_after) {
    if (date.empty()) return "      ";
    int y = date.year(), m = date.month();
    // A month later rolls month 12 into month 1 of the next year.
    if (month_after && ++m > 12) {
        m = 1;
        ++y;
    }
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04d%02d", y, m);
    return buf;
}

std::string value_change_period(const std::string& klasa, const Date& date, char method, bool one_time_in_month) {
    // The period starts a month later for class KU or method J, unless the entry is one-time
    // within the month.
    const bool one_time_later = !one_time_in_month && (klasa == "KU" || method == 'J');
    return plan_period(date, one_time_later);
}

const char* const kDepreciationBelowZero = "Aktualna wartość umorzenia nie może być mniejsza od zera";

bool depreciation_below_zero(const std::string& klasa, int64_t now, int64_t stored, int64_t entered) {
    // Only KB and KU are checked: the current depreciation, with this document's stored amount
    // replaced by the entered one, must not go below zero. Now 10.00, stored 3.00 and entered
    // -8.00 give -1.00, which is refused.
    return (klasa == "KB" || klasa == "KU") && now - stored + entered < 0;
}

std::string depreciation_refusal(const DocumentState& s, const AssetCard& b) {
    auto field = [](const Fields& f, const char* name) {
        const auto it = f.find(name);
        return it == f.end() ? Value() : it->second;
    };
    // A card with a liquidation date is not checked.
    if (!field(s.card, "DATAL").date_or().empty()) return {};
    // A new document has nothing stored to replace.
    const int64_t stored_book = s.is_new ? 0 : cents_of(field(s.document, "UMORZK"));
    const int64_t stored_tax = s.is_new ? 0 : cents_of(field(s.document, "UMORZP"));
    if (depreciation_below_zero(s.klasa, s.depreciation_book, stored_book, b.um_bok) ||
        depreciation_below_zero(s.klasa, s.depreciation_tax, stored_tax, b.um_bop))
        return kDepreciationBelowZero;
    return {};
}

DocumentChanges save_changes(const DocumentState& s, const AssetCard& b) {
    Changes c(s);
    const Record doc = Record::Document, card = Record::Card;
    // b.document holds type, number, date and description at indexes 0, 1, 2 and 4.
    const Date date = b.document[2].date_or();
    c.set(doc, "NRDOK", b.document[1]);
    c.set(doc, "DATADOK", Value(date));
    c.set(doc, "OPIS", Value(b.document[4].text_or()));
    c.set(doc, "SYMBOP", Value(s.symbop));
    // Class, user, type and inventory number are set only on a new document.
    if (s.is_new) {
        c.set(doc, "KLASA", Value(s.klasa));
        c.set(doc, "USERID", Value(s.userid));
        c.set(doc, "TYPDOK", b.document[0]);
        c.set(doc, "NRINW", c.get(card, "NRINW"));
    }
    const Fields methods = buffer_methods(b);
    Value plan = plan_from_card(c);
    const std::string k = s.klasa;

    if (k == "PR") {
        c.set(card, "DATAN", Value(b.datan));
        c.set(card, "DATAP", Value(b.datap));
        c.set(card, "DZIAL", text(b.dzial));
        c.set(card, "OSOBA", text(b.osoba));
        set_methods(c, card, methods);
        const int64_t book = b.w_bok - c.cents(doc, "WARTOSCK");
        // The card's tax value follows a book-value change only while it equals the document's
        // stored book value.
        if (c.cents(card, "WARTOSCP") == c.cents(doc, "WARTOSCK")) c.add(card, "WARTOSCP", book);
        c.add(Record::Year, "W_ZWK", book);
        c.add(Record::Year, "W_ZWP", b.w_bop - c.cents(doc, "WARTOSCP"));
        c.set(doc, "DATAN", Value(b.datan));
        c.set(doc, "DATA", Value(b.datap));
        c.set(doc, "DZIAL", text(b.dzial));
        c.set(doc, "OSOBA", text(b.osoba));
        set_methods(c, doc, methods);
        c.set(doc, "WARTOSCK", money(b.w_bok));
        c.set(doc, "WARTOSCP", money(b.w_bop));
        plan.at(1) = c.get(doc, "NRINW");
        plan.at(3) = Value(b.datap);
        plan.at(4) = Value(Date());
        plan.at(5) = text(b.grupa);
        plan.at(6) = text(b.dzial);
        plan.at(7) = text(b.osoba);
        plan.at(8) = text(b.stan);
        plan_from(plan, b.datap, yyyymm(b.datap), yyyymm(b.datap));
        plan_methods(plan, methods);
        plan.at(21) = money(b.w_bok);
        plan.at(22) = money(b.w_bop);
    } else if (k == "RO") {
        // The year's amounts and the document's values are fixed when the liquidation is first
        // saved; a later save only moves its date.
        if (s.is_new) {
            c.set(doc, "WARTOSCK", money(s.gross_book));
            c.set(doc, "WARTOSCP", money(s.gross_tax));
            c.set(doc, "UMORZK", money(s.depreciation_book));
            c.set(doc, "UMORZP", money(s.depreciation_tax));
            c.set(doc, "STANP", c.get(card, "STAN"));
            c.set(doc, "STAN", Value("Z"));
            c.set(card, "SPLIKW", text(b.splikw));
            c.add(Record::Year, "W_ZMK", s.gross_book);
            c.add(Record::Year, "W_ZMP", s.gross_tax);
            c.add(Record::Year, "UM_KORK", -s.depreciation_book);
            c.add(Record::Year, "UM_KORP", -s.depreciation_tax);
        }
        c.set(card, "DATAL", Value(b.datal));
        c.set(card, "STAN", Value("Z"));
        c.set(doc, "DATA", Value(b.datal));
        // Rebuilt from the card as the changes leave it, so the new state and liquidation date are
        // included.
        plan = plan_from_card(c);
        plan.at(4) = Value(b.datal);
        plan.at(8) = c.get(doc, "STAN");
        const std::string next = plan_period(b.datal, true);
        plan_from(plan, b.datal, next, next);
        // The asset leaves with what it had: its entry holds the values before it less the document's, as a
        // generation of the plan with the documents makes it.
        plan_document_values(plan, c, true, true);
        // The values are negated, so 100.00 becomes -100.00.
        for (size_t i = 21; i <= 24; ++i) plan.at(i) = money(-cents_of(plan.at(i)));
    } else if (k == "ZW") {
        change_values(c, b.w_bok, b.w_bop);
        // A value change leaves the plan entry's liquidation date empty.
        plan.at(4) = Value(Date());
        value_change_from(plan, c, k, date, s.book_at_month_start);
        plan_document_values(plan, c, true, true);
    } else if (k == "KB") {
        // Previous methods are captured only when the document is new; later saves keep what was
        // captured.
        if (s.is_new) keep_card_methods(c);
        set_methods(c, card, methods);
        correct(c, true, b.w_bok, b.w_bop, b.um_bok, b.um_bop);
        set_methods(c, doc, methods);
        plan_from(plan, date, yyyymm(date), yyyymm(date));
        plan_methods(plan, methods);
        plan_document_values(plan, c, true, true);
    } else if (k == "KU") {
        correct(c, false, 0, 0, b.um_bok, b.um_bop);
        value_change_from(plan, c, k, date, s.book_at_month_start);
        plan_document_values(plan, c, false, true);
    } else if (k == "MM") {
        // The previous department and person are kept only on a new document.
        if (s.is_new) c.card_into_document({{"DZIAL", "DZIALP"}, {"OSOBA", "OSOBAP"}});
        for (Record r : {card, doc}) {
            c.set(r, "DZIAL", text(b.dzial));
            c.set(r, "OSOBA", text(b.osoba));
        }
        plan.at(6) = text(b.dzial);
        plan.at(7) = text(b.osoba);
        plan_from(plan, date, yyyymm(date), yyyymm(date));
    } else if (k == "ZD") {
        if (s.is_new) {
            c.card_into_document({{"NRINW", "NRINW"}, {"NRINW", "NRINWP"}, {"GRUPA", "GRUPAP"}, {"STAN", "STANP"}});
            keep_card_methods(c);
        }
        const std::string old_number = c.str(card, "NRINW");
        const std::string old_group = c.str(doc, "GRUPAP");
        c.set(card, "NRINW", text(b.nrinw));
        c.set(card, "GRUPA", text(b.grupa));
        c.set(card, "STAN", text(b.stan));
        set_methods(c, card, methods);
        c.set(doc, "GRUPA", text(b.grupa));
        c.set(doc, "STAN", text(b.stan));
        set_methods(c, doc, methods);
        // Rows move when the number's key or the group changes; the move names a group only when
        // the group changed.
        if (assets::number_key(old_number) != assets::number_key(b.nrinw) ||
            text::rtrim(old_group) != text::rtrim(b.grupa)) {
            c.set(doc, "NRINW", text(b.nrinw));
            c.result().rows = RowMove{old_number, b.nrinw,
                                      text::rtrim(old_group) != text::rtrim(b.grupa) ? b.grupa : ""};
        }
        plan.at(1) = text(b.nrinw);
        plan.at(5) = text(b.grupa);
        plan.at(8) = text(b.stan);
        plan_from(plan, date, yyyymm(date), yyyymm(date));
        plan_methods(plan, methods);
    }
    // The replay runs after the class rules because it reads the document and card as they leave
    // them. Row moves come after the replay because it may change the card's group.
    replay_in_date_order(c, s, false);
    // A receipt skips regrouping.
    if (k != "PR") regroup_rows(c, s);
    plan.at(2) = c.get(card, "NAZWA");
    plan.at(9) = c.get(doc, "DATADOK");
    plan.at(25) = c.get(doc, "TYPDOK");
    plan.at(26) = c.get(doc, "NRDOK");
    plan.at(27) = Value(plan_description(c.str(doc, "TYPDOK"), c.str(doc, "NRDOK"), c.str(doc, "OPIS")));
    c.result().plan = plan;
    return c.take();
}

DocumentChanges delete_changes(const DocumentState& s) {
    Changes c(s);
    const Record doc = Record::Document, card = Record::Card;
    const std::string k = s.klasa;
    if (k == "RO") {
        c.set(card, "DATAL", Value(Date()));
        c.set(card, "SPLIKW", Value(" "));
        // Undoes the liquidation: dates are cleared, the state goes back to what the document
        // kept, and the year's amounts are reversed.
        c.set(card, "STAN", c.get(doc, "STANP"));
        c.add(Record::Year, "W_ZMK", -c.cents(doc, "WARTOSCK"));
        c.add(Record::Year, "W_ZMP", -c.cents(doc, "WARTOSCP"));
        c.add(Record::Year, "UM_KORK", c.cents(doc, "UMORZK"));
        c.add(Record::Year, "UM_KORP", c.cents(doc, "UMORZP"));
    } else if (k == "ZW") {
        // Moving to zero reverses what change_values booked for the stored values.
        change_values(c, 0, 0);
    } else if (k == "KB") {
        // The card's methods return to the document's kept previous ones before the corrections
        // are reversed to zero.
        set_methods(c, card, methods_of(c, doc, true));
        correct(c, true, 0, 0, 0, 0);
    } else if (k == "KU") {
        correct(c, false, 0, 0, 0, 0);
    } else if (k == "MM") {
        c.set(card, "DZIAL", c.get(doc, "DZIALP"));
        c.set(card, "OSOBA", c.get(doc, "OSOBAP"));
    } else if (k == "ZD") {
        const std::string number = c.str(doc, "NRINW"), previous = c.str(doc, "NRINWP");
        const std::string group = c.str(doc, "GRUPA"), previous_group = c.str(doc, "GRUPAP");
        c.set(card, "NRINW", Value(previous));
        c.set(card, "GRUPA", Value(previous_group));
        c.set(card, "STAN", c.get(doc, "STANP"));
        set_methods(c, card, methods_of(c, doc, true));
        const bool renumber = assets::number_key(number) != assets::number_key(previous);
        const bool regroup = text::rtrim(group) != text::rtrim(previous_group);
        // Rows move back from the document's number to its previous one, naming the previous group
        // when the group differs.
        if (renumber || regroup) c.result().rows = RowMove{number, previous, regroup ? previous_group : ""};
    }
    // Replayed without this document, so the next document that sets the data takes over its
    // previous values.
    replay_in_date_order(c, s, true);
    regroup_rows(c, s);
    // The document's own fields are not changed: it is blanked and deleted.
    std::vector<FieldChange> kept;
    DocumentChanges out = c.take();
    // Changes to the deleted document itself are dropped.
    for (FieldChange& f : out.fields)
        if (f.record != doc) kept.push_back(std::move(f));
    out.fields = std::move(kept);
    return out;
}

}  // namespace vk::documents
