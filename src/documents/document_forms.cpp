#include "documents/document_register.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_areas.h"
#include "assets/buffer_form.h"
#include "assets/calendar.h"
#include "assets/card_picker.h"
#include "assets/card_register.h"
#include "assets/card_screens.h"
#include "assets/code_lookups.h"
#include "assets/module_params.h"
#include "assets/numbering.h"
#include "assets/numbering_tables.h"
#include "assets/validators.h"
#include "assets/value_formulas.h"
#include "documents/document_changes.h"
#include "documents/internal/document_register_parts.h"
#include "documents/internal/form_codes.h"
#include "platform/calls/adapt.h"
#include "platform/calls/helpers.h"
#include "platform/dbf/dbf.h"
#include "platform/dbf/fields.h"
#include "platform/term/keys.h"
#include "platform/term/term.h"
#include "platform/text/cp852.h"
#include "platform/text/trimmed.h"
#include "screen/get_field.h"
#include "startup/alert_by_name.h"
#include "startup/helpers.h"
#include "startup/work_areas.h"

namespace vk::documents {

namespace {

using assets::AssetCard;
using assets::BufferForm;
using assets::field_value;
using assets::put_field_value;
using assets::InArea;
using assets::module_text;
using assets::number_key;
using assets::refuse;
using assets::table_area;
using screen::GetRef;

constexpr int kTypesByClass = 2;
// The help identifier of the document forms.
constexpr const char* kDocumentFormHelp = "ST_DOKUMENT";

using dbf::text_field;
using text::blank;

// The proposed date of a new document: today in the processing month, else the month's last day. The period
// is the one of the file: another station may have closed a period or the year meanwhile.
Date proposed_date() {
    assets::notice_other_stations();
    const Date today = Date::today();
    const std::string rm = module_text(assets::kStRm);
    if (assets::DTORM(today) == rm) return today;
    const int year = std::atoi(rm.substr(0, 4).c_str()), month = std::atoi(rm.substr(4, 2).c_str());
    return year > 0 && month >= 1 && month <= 12 ? startup::ENDMONTH(Date::from_ymd(year, month, 1)) : today;
}

const std::vector<std::pair<const char*, const char*>> kLiquidation = {
    {"F", "Fizyczna likwidacja"}, {"G", "Naturalne przyczyny gosp."}, {"W", "Wypadek losowy"},
    {"P", "Nieodpłatne przekazanie"}, {"L", "Przekazanie do leasingu"}, {"Z", "Zmiana rodzaju działalności"},
    {"B", "Niedobór"}, {"A", "Aport"}, {"S", "Sprzedaż"}, {"N", "Inne"}};

// ---- The form (over the document buffer)

// The current card's gross and accumulated values (book, tax).
double card_gross(bool book) {
    InArea in(table_area("ROCZ"));
    return book ? assets::F_WBRUTTOK() : assets::F_WBRUTTOP();
}
double card_depreciation(bool book) {
    InArea in(table_area("ROCZ"));
    return book ? assets::F_UMAKTK() : assets::F_UMAKTP();
}

bool card_liquidated() {
    dbf::AreaScope kst(table_area("KST"));
    return !dbf::get("DATAL").date_or().empty();
}

// The ZW value fields: the book value keeps the gross value non-negative; the tax value refuses two zeros and
// a change of the other kind than the book one.
void value_change_fields(BufferForm& f, int row, bool copy_to_tax) {
    BufferForm* fp = &f;
    f.entry(row, 35, 28, kAmount, [](const GetRef& g) {
        return card_gross(true) + field_value(g->self()).num_or(0) >= 0 ||
               refuse("Wartość Brutto nie może być mniejsza od zera");
    }, copy_to_tax ? std::function<void()>([fp] { fp->slot(29) = fp->slot(28); }) : std::function<void()>());
    f.entry(row, 64, 29, kAmount, [fp](const GetRef& g) {
        const double book = fp->slot(28).num_or(0), tax = field_value(g->self()).num_or(0);
        if (book == 0 && tax == 0) return refuse("Wartość nie może być równa 0");
        if ((tax > 0 && book < 0) || (tax < 0 && book > 0))
            return refuse("Zmiana wartości musi być tego samego typu;(zwiększenie albo zmniejszenie wartości)");
        return card_gross(false) + tax >= 0 || refuse("Wartość Brutto nie może być mniejsza od zera");
    });
}

// What the stored document being updated holds on a side (cents; 0 for a new one).
int64_t stored_depreciation(const std::string& mode, bool book) {
    if (mode != "A") return 0;
    InArea in(table_area("DOKRUCH"));
    return assets::field_cents(book ? "UMORZK" : "UMORZP");
}

// Whether a correction of class `k` entered with `entered` (cents) leaves the card's accumulated depreciation
// on a side below zero, the stored document's own amount taken out first.
bool below_zero(const std::string& k, const std::string& mode, bool book, int64_t entered) {
    return !card_liquidated() && depreciation_below_zero(k, assets::cents_of(card_depreciation(book)),
                                                         stored_depreciation(mode, book), entered);
}

// The KB and KU depreciation fields of a stored document (checked unless the card is liquidated).
void depreciation_field(BufferForm& f, int row, int col, int n, bool book, bool checked) {
    if (!checked) {
        f.entry(row, col, n, kAmount);
        return;
    }
    f.entry(row, col, n, kAmount, [book](const GetRef& g) {
        return !below_zero("KU", "A", book, assets::cents_of(field_value(g->self()).num_or(0))) ||
               refuse(kDepreciationBelowZero);
    });
}

void expert_fields(BufferForm& f, int row, bool checked) {
    f.drop(row, 37, 22, kMethodTexts);
    if (checked) {
        f.entry(row + 1, 39, 28, kAmount, [](const GetRef& g) {
            return card_liquidated() || card_gross(true) + field_value(g->self()).num_or(0) >= 0 ||
                   refuse("Wartość Brutto nie może być mniejsza od zera");
        });
    } else {
        f.entry(row + 1, 39, 28, kAmount);
    }
    depreciation_field(f, row + 2, 39, 32, true, checked);
    f.number(row + 3, 47, 24, "999.99");
    f.number(row + 4, 48, 26, "99.99");
    f.drop(row, 61, 23, kMethodTexts);
    if (checked) {
        f.entry(row + 1, 63, 29, kAmount, [](const GetRef& g) {
            return card_liquidated() || card_gross(false) + field_value(g->self()).num_or(0) >= 0 ||
                   refuse("Wartość Brutto nie może być mniejsza od zera");
        });
    } else {
        f.entry(row + 1, 63, 29, kAmount);
    }
    depreciation_field(f, row + 2, 63, 33, false, checked);
    f.number(row + 3, 71, 25, "999.99");
    f.number(row + 4, 72, 27, "99.99");
}

void methods_block(BufferForm& f, int row) {
    f.drop(row, 37, 22, kMethodTexts);
    f.number(row + 1, 47, 24, "999.99");
    f.number(row + 2, 48, 26, "99.99");
    f.drop(row, 61, 23, kMethodTexts);
    f.number(row + 1, 71, 25, "999.99");
    f.number(row + 2, 72, 27, "99.99");
}

std::string class_of_type(const std::string& code) {
    InArea in(table_area("TYPYDOK"));
    dbf::set_order(assets::kTypesByCode);
    return dbf::seek(Value(code)) ? text_field("KLASA") : std::string();
}

// The document types a new document may take: those of the restricted class, or all.
bool type_offered(const std::string& code) {
    const std::string k = class_of_type(code);
    return !blank(k) && (blank(g_state.klass) || k == g_state.klass);
}

}  // namespace

// The pick list of the types offered, started on the typed code: class, type, kind and name.
bool pick_type(const Value& field) {
    const bool restricted = !blank(g_state.klass);
    return assets::pick_into_field(
        field, {"TYPYDOK", restricted ? kTypesByClass : assets::kTypesByCode, restricted ? g_state.klass : "",
                "Podpowiedź dla pola Typ dokumentu:", "Klas. Typ Rodzaj Nazwa",
                [] { return text_field("KLASA") + "    " + text_field("TYPDOK") + "  " + text_field("RODZAJ") +
                            "     " + text_field("NAZWA"); },
                [] { return Value(text_field("TYPDOK") + text_field("RODZAJ")); }});
}

namespace {

// A type typed that is not offered: the quick add of a type (of the restricted class); true when added.
bool add_type(const GetRef& g, const std::string& typed) {
    std::string text = blank(g_state.klass) ? typed : g_state.klass + typed;
    if (!assets::ADDNEWD(text, g_state.klass)) return false;
    put_field_value(g->self(), Value(text.substr(text.size() - 4)));
    return type_offered(field_value(g->self()).text_or());
}

// The number's picture follows the proposal: a number counted within the year keeps its "/" and year.
std::string number_picture(const std::string& proposal) {
    const size_t slash = proposal.find('/');
    return slash == std::string::npos ? "@K 9999999999" : "@K 99999" + proposal.substr(slash);
}

// Loads the card of slot `n`'s number: false when it or its yearly row is missing. Its values go into the
// buffer only when asked (the number was changed, not at the final check).
bool load_card(BufferForm& f, int n, bool take_values) {
    const std::string nrinw = number_key(f.slot(n).text_or());
    {
        dbf::AreaScope kst(table_area("KST"));
        dbf::set_order(assets::kCardsByNumber);
        if (blank(nrinw) || !dbf::seek(Value(nrinw))) return refuse("Brak danych w KST lub Danych rocznych");
    }
    {
        dbf::AreaScope rocz(table_area("ROCZ"));
        dbf::set_order(1);
        if (!dbf::seek(Value(nrinw + assets::processing_year()))) return refuse("Brak danych w KST lub Danych rocznych");
    }
    if (!take_values) return true;
    const AssetCard card = assets::prepare_card("A");
    const Value v = card.to_value();
    for (int s : {2, 1, 22, 23, 24, 25, 26, 27, 4, 5}) f.slot(s) = v.at(static_cast<size_t>(s));
    dbf::AreaScope kst(table_area("KST"));
    f.slot(2) = dbf::get("NRINW");
    f.slot(39) = dbf::get("STAN");  // the card's state, which the card's buffer does not carry
    frame_state_line(f.slot(39).text_or(" "));
    if (n == 46) f.slot(46) = f.slot(2);
    f.redisplay();
    return true;
}

// Kinds of the quick add of a code.
constexpr int kAddDepartment = 0, kAddPerson = 2, kAddGroup = 4;

// A group chosen other than the one before proposes its rate for both methods.
std::function<void()> group_rates(BufferForm& f) {
    BufferForm* fp = &f;
    return [fp] {
        InArea in(table_area("KRST"));
        dbf::set_order(1);
        if (!dbf::seek(fp->slot(1))) return;
        fp->slot(24) = fp->slot(25) = dbf::get("STAWKA");
        fp->redisplay();
    };
}

// The heading and labels of the method block.
void method_block_labels(int row) {
    method_heading(row);
    line(row + 1, " Rodzaj");
    line(row + 2, " % stawki amort.");
    line(row + 3, " Współczynnik am.");
}

// The column a prompt starts at for its field to start at `field_col`.
int left_of(int field_col, std::string_view prompt) {
    return field_col - static_cast<int>(prompt.size());
}

// The ZD fields after the new number: group, state, and the methods with their rates and coefficients.
void data_change_fields(BufferForm& f, const char* group_prompt, const char* state_prompt) {
    f.code(13, left_of(31, group_prompt ? group_prompt : ""), 1, "@R !99-9999", assets::ZKRSTGRUPA, kAddGroup, true,
           group_rates(f), group_prompt);
    f.drop(14, left_of(23, state_prompt ? state_prompt : ""), 39, kStateTexts, {}, state_prompt);
    methods_block(f, 17);
}

// The class fields of a new document (the form's fields after the type and the number).
void DODAJGT(BufferForm& f, const std::string& k) {
    BufferForm* fp = &f;
    if (!g_state.per_asset && k != "PR") {
        const int n = k == "ZD" ? 46 : 2;
        GetRef g = f.entry(10, left_of(31, "Nr inwentarzowy "), n, "@K !!!!!!!!!!9", {}, {}, "Nr inwentarzowy ");
        auto before = std::make_shared<std::string>();
        g->pre_block = block_of([before, fp, n](Args) {
            *before = number_key(fp->slot(n).text_or());
            return Value(true);
        });
        g->post_block = block_of([before, fp, n, k](Args a) {
            const GetRef field = screen::get_of(arg(a, 0));
            if (!BufferForm::filled(field)) return Value(false);
            fp->slot(n) = Value(assets::aligned_nrinw(field_value(field->self()).text_or()));
            const bool changed = !arg(a, 1).logical_or(false) && number_key(fp->slot(n).text_or()) != *before;
            return Value(load_card(*fp, n, changed) &&
                         assets::SPRTYPDOK(fp->slot(41).text_or(), k, fp->slot(n).text_or(), true));
        });
        BufferForm::key_action(g, [](const Value& field) { assets::ZKSTNRINW(field, Value(" ")); });
    }
    today_key(f.entry(11, left_of(31, "Data dokumentu "), 43, "", [fp, k](const GetRef& g) {
        return assets::SPRDATADOK(field_value(g->self()).date_or(), k,
                                  fp->slot(k == "ZD" ? 46 : 2).text_or(), "D");
    }, {}, "Data dokumentu "));
    if (k == "PR") {
        f.entry(15, left_of(31, "Ilość sztuk "), 44, "99", [](const GetRef& g) {
            return field_value(g->self()).num_or(0) > 0 || refuse("Pole musi być wypełnione");
        }, {}, "Ilość sztuk ");
    } else if (k == "RO") {
        // Entering the field takes the document's date unless it took that same date before, so that a
        // liquidation date typed since (or brought by a resumed buffer) stays until the document's date changes.
        // A form ended before the field was ever entered takes it too.
        auto taken = std::make_shared<Value>(exact_equal(fp->slot(38), fp->slot(43)) ? Value() : fp->slot(43));
        Value pre = block_of([fp, taken](Args a) {
            const bool passed_over = arg(a, 1).logical_or(false);
            if (passed_over ? !taken->is_nil() : exact_equal(*taken, fp->slot(43))) return Value(true);
            fp->slot(38) = *taken = fp->slot(43);
            return Value(true);
        });
        f.entry(14, left_of(33, "Data likwidacji "), 38, "", [](const GetRef& g) {
            dbf::AreaScope kst(table_area("KST"));
            return assets::SPRDATAL(field_value(g->self()).date_or(), dbf::get("DATAP").date_or());
        }, {}, "Data likwidacji ", pre);
        f.drop(15, left_of(33, "Sposób likwidacji "), 19, kLiquidation, {}, "Sposób likwidacji ");
    } else if (k == "ZW") {
        term::write_at(15, 15, "Wartość    księgowa                    podatkowa");
        value_change_fields(f, 15, true);
    } else if (k == "KB") {
        method_heading(12);
        for (auto [row, label] : std::initializer_list<std::pair<int, const char*>>{
                 {13, " Rodzaj"}, {14, " Wartość"}, {15, " Umorzenie"}, {16, " % stawki amort."}, {17, " Współczynnik am."}})
            line(row, label);
        expert_fields(f, 13, false);
    } else if (k == "KU") {
        method_heading(14);
        line(15, " Umorzenie");
        f.entry(15, 39, 32, kAmount);
        f.entry(15, 63, 33, kAmount);
    } else if (k == "MM") {
        f.code(14, left_of(37, "Dział "), 4, "@!", assets::ZDZIALYDZIAL, kAddDepartment, true, {}, "Dział ");
        f.code(15, left_of(37, "Osoba odpowiedzialna "), 5, "@!", assets::ZOSOBYNREWID, kAddPerson, true, {},
               "Osoba odpowiedzialna ");
    } else if (k == "ZD") {
        GetRef number = f.entry(12, left_of(31, " Nowy Nr inwent. "), 2, "@K !!!!!!!!!!9", [fp](const GetRef& g) {
            if (!BufferForm::filled(g)) return false;
            const std::string nrinw = assets::aligned_nrinw(field_value(g->self()).text_or());
            fp->slot(2) = Value(nrinw);
            return number_key(nrinw) == number_key(fp->slot(46).text_or()) || assets::NOWYN(nrinw);
        }, {}, " Nowy Nr inwent. ");
        BufferForm::key_action(number, [](const Value& field) {
            put_field_value(field, Value(assets::NOWYNRINW(text::rtrim(field_value(field).text_or()))));
        });
        method_block_labels(16);
        data_change_fields(f, " Grupa ", " Stan ");
    }
}

// The type of a new document, checked when it is left: one offered (an empty field opens the pick list, an
// unknown type offers to add it), and allowed for the asset. A type other than the one the form was built for
// proposes its next number and replaces the class fields.
class NewDocumentForm {
  public:
    // A resumed buffer (of a save that gave up) comes back with its class fields and its number as typed.
    NewDocumentForm(Value buffer, bool resumed) : f_(std::move(buffer), kDocumentFormHelp) {
        GetRef type = f_.entry(9, 15, 41, "@R !!-XX", [this](const GetRef& g) { return CHECKTYP(g); }, {}, "Typ ");
        BufferForm::key_action(type, [](const Value& field) { pick_type(field); });
        number_ = f_.entry(9, 52, 42, "@K XXXXXXXXXX", [this](const GetRef& g) {
            if (!BufferForm::filled(g)) return false;
            f_.slot(42) = Value(assets::pad_nrdok(field_value(g->self()).text_or()));
            return assets::KONTRDNRDOK(f_.slot(42), f_.slot(41).text_or(), true);
        }, {}, "Nr dokumentu    ");
        const std::string code = f_.slot(41).text_or();
        if (resumed && type_offered(code)) {
            term::write_at(9, 25, text::upper(assets::CZYTAJTYPD(code)));
            build(code);
            number_->picture = number_picture(f_.slot(42).text_or());
        }
    }
    // The class of the type chosen ("" when the form was left with Esc).
    std::string read() { return f_.read() == term::key::Esc ? std::string() : klass_; }

  private:
    bool CHECKTYP(const GetRef& g) {
        std::string code = field_value(g->self()).text_or();
        if (blank(code)) {
            if (!pick_type(g->self())) return false;
        } else if (!type_offered(code) && !add_type(g, code)) {
            return false;
        }
        code = field_value(g->self()).text_or();
        if (!type_offered(code)) return false;
        const std::string k = class_of_type(code);
        if (g_state.per_asset && !assets::SPRTYPDOK(code, k, f_.slot(2).text_or(), true)) return false;
        term::write_at(9, 25, text::upper(assets::CZYTAJTYPD(code)));
        if (BufferForm::final_check() || code == built_for_) return true;
        f_.slot(41) = Value(code);
        const std::string proposal = assets::NOWYNRDOK(code);
        f_.slot(42) = Value(proposal);
        number_->picture = number_picture(proposal);
        number_->display();
        build(code);
        return true;
    }

    // The fields of the type's class, in place of those of the type chosen before.
    void build(const std::string& code) {
        const std::string k = class_of_type(code);
        built_for_ = code;
        klass_ = k;
        f_.cut_to(2);
        term::clear_region(10, 14, 19, 78);
        line(8, std::string((65 - std::string(title_of(k)).size()) / 2, ' ') + title_of(k));
        DODAJGT(f_, k);
    }

    BufferForm f_;
    GetRef number_;
    std::string built_for_, klass_;
};

std::string document_type() {
    dbf::AreaScope dok(table_area("DOKRUCH"));
    return text_field("TYPDOK");
}

// A code field of a stored document's form: the view drew the code's name in its place, which goes first so
// that no end of a longer name stays beside a shorter code.
void stored_code(BufferForm& f, int row, int col, int n, const char* picture, bool (*pick)(const Value&), int kind) {
    term::write_at(row, col, std::string(static_cast<size_t>(79 - col), ' '));
    f.code(row, col, n, picture, pick, kind, true);
}

// The class fields of a stored document being updated.
void update_fields(BufferForm& f, const std::string& k) {
    f.entry(9, 68, 42, "@K XXXXXXXXXX", [](const GetRef& g) {
        return BufferForm::filled(g) && assets::KONTRDNRDOK(g->self(), document_type(), false);
    });
    BufferForm* fp = &f;
    today_key(f.entry(10, 31, 43, "", [fp, k](const GetRef& g) {
        return assets::SPRDATADOK(field_value(g->self()).date_or(), k, fp->slot(2).text_or(), "A");
    }));
    if (k == "PR") {
        f.required(11, 31, 6, "");
        f.entry(11, 68, 7, "", [](const GetRef& g) {
            dbf::AreaScope kst(table_area("KST"));
            return assets::SPRDATAP(field_value(g->self()).date_or(), dbf::get("DATAL").date_or());
        });
        stored_code(f, 12, 36, 4, "@!", assets::ZDZIALYDZIAL, kAddDepartment);
        stored_code(f, 13, 36, 5, "@!", assets::ZOSOBYNREWID, kAddPerson);
        f.drop(16, 37, 22, kMethodTexts);
        f.number(17, 39, 28, kAmount);
        f.number(18, 47, 24, "999.99");
        f.number(19, 48, 26, "99.99");
        f.drop(16, 61, 23, kMethodTexts);
        f.number(17, 63, 29, kAmount);
        f.number(18, 71, 25, "999.99");
        f.number(19, 72, 27, "99.99");
    } else if (k == "RO") {
        f.entry(11, 31, 38, "", [](const GetRef& g) {
            dbf::AreaScope kst(table_area("KST"));
            return assets::SPRDATAL(field_value(g->self()).date_or(), dbf::get("DATAP").date_or());
        });
    } else if (k == "ZW") {
        value_change_fields(f, 12, false);
    } else if (k == "KB") {
        expert_fields(f, 13, true);
    } else if (k == "KU") {
        depreciation_field(f, 13, 39, 32, true, true);
        depreciation_field(f, 13, 63, 33, false, true);
    } else if (k == "MM") {
        stored_code(f, 12, 37, 4, "@!", assets::ZDZIALYDZIAL, kAddDepartment);
        stored_code(f, 13, 37, 5, "@!@S41", assets::ZOSOBYNREWID, kAddPerson);
    } else if (k == "ZD") {
        f.entry(12, 31, 2, "@K !!!!!!!!!!9", [fp](const GetRef& g) {
            if (!BufferForm::filled(g)) return false;
            const std::string nrinw = assets::aligned_nrinw(field_value(g->self()).text_or());
            fp->slot(2) = Value(nrinw);
            dbf::AreaScope dok(table_area("DOKRUCH"));
            return number_key(nrinw) == number_key(text_field("NRINW")) || assets::NOWYN(nrinw);
        });
        data_change_fields(f, nullptr, nullptr);
    }
}

// The comment in the memo editor; Esc keeps the text as it was.
void edit_comment(Value& buffer, int first_row) {
    term::write_at(24, 0, std::string("<CTRL+W> - zapis, <ESC> - rezygnacja") + std::string(44, ' '));
    const Value text = buffer.at(45).is_nil() ? Value("") : buffer.at(45);
    const Value edited = call_by_name("MEMOEDIT", text, Value(first_row), Value(14), Value(22), Value(78), Value(true));
    const int key = term::last_key();
    term::write_at(24, 0, std::string(80, ' '));
    if (key != term::key::Esc) buffer.at(45) = edited;
    term::set_last_key(key == term::key::Esc ? term::key::CtrlEnd : key);  // Ctrl+W
}

void card_back(const startup::AreaState& card_at) {
    const startup::AreaState caller = startup::SAREA();
    dbf::select(table_area("KST"));
    startup::RAREA(card_at);
    startup::RAREA(caller);
}

}  // namespace

Value US_DOK(const std::string& mode) {
    AssetCard b;
    if (mode == "D") {
        {
            // Of the current card only what a document of it starts from (not its name: a receipt's new card
            // starts blank).
            InArea kst(table_area("KST"));
            if (!dbf::eof()) {
                const AssetCard card = assets::prepare_card("A");
                b.nrinw = text_field("NRINW");
                b.grupa = card.grupa;
                b.dzial = card.dzial;
                b.osoba = card.osoba;
                b.stan = text_field("STAN");
                b.rodzamk = card.rodzamk;
                b.rodzamp = card.rodzamp;
                b.stawkak = card.stawkak;
                b.stawkap = card.stawkap;
                b.wspolczk = card.wspolczk;
                b.wspolczp = card.wspolczp;
            }
        }
        const Date date = proposed_date();
        b.datal = date;
        b.splikw = "S";
        b.w_bok = b.w_bop = b.um_bok = b.um_bop = 0;
        b.document = {Value(std::string(4, ' ')), Value(std::string(10, ' ')), Value(date), Value(1), Value(""),
                      Value(b.nrinw)};
        return b.to_value();
    }
    dbf::AreaScope dok(table_area("DOKRUCH"));
    auto get = [](const char* f) { return dbf::get(f); };
    b.nrinw = text_field("NRINW");
    b.datan = get("DATAN").date_or();
    b.datap = b.datal = get("DATA").date_or();
    b.grupa = text_field("GRUPA");
    b.dzial = text_field("DZIAL");
    b.osoba = text_field("OSOBA");
    b.stan = text_field("STAN");
    b.w_bok = assets::field_cents("WARTOSCK");
    b.w_bop = assets::field_cents("WARTOSCP");
    b.um_bok = assets::field_cents("UMORZK");
    b.um_bop = assets::field_cents("UMORZP");
    b.rodzamk = text_field("RODZAMK");
    b.rodzamp = text_field("RODZAMP");
    b.stawkak = get("STAWKAK").num_or(0);
    b.stawkap = get("STAWKAP").num_or(0);
    b.wspolczk = get("WSPOLCZK").num_or(0);
    b.wspolczp = get("WSPOLCZP").num_or(0);
    b.document = {get("TYPDOK"), get("NRDOK"), get("DATADOK"), Value(1), Value(text_field("OPIS")),
                  Value(text_field("NRINW"))};
    return b.to_value();
}

void GT_DOK(const std::string& mode, Value& buffer) {
    const bool resumed = std::exchange(g_state.resumed, false) && mode == "D";
    startup::AreaState card_at;
    {
        dbf::AreaScope kst(table_area("KST"));
        card_at = startup::SAREA();
    }
    const term::Region saved = term::save_region(8, 14, 22, 78);
    auto cancel = [&] {
        term::restore_region(saved);
        card_back(card_at);
        term::set_last_key(term::key::Esc);
    };
    std::string k;
    if (mode == "A") {
        dbf::AreaScope dok(table_area("DOKRUCH"));
        if (!blank(text_field("RRRRMM"))) {
            startup::alert("Dokument zatwierdzony;Aktualizacja niemożliwa");
            return cancel();
        }
        if (blank(text_field("KLASA"))) {
            startup::alert("Błędny dokument!!! Aktualizacja niemożliwa;Usuń i wprowadź poprawnie");
            return cancel();
        }
        k = text_field("KLASA");
    }
    // The form's own keys: the register's bindings of Tab and the put-value keys wait until it ends.
    const std::vector<int> own_keys = {term::key::Tab, term::key::CtrlF1, term::key::AltF1};
    const std::vector<term::Binding> bindings = term::save_bindings(own_keys);
    for (int key : own_keys) term::bind_key(key, Value());
    int last = 0;
    if (mode == "D") {
        // The frame tells of the new document, not of the one the list stands on.
        term::write_at(23, 2, approval_text(false));
        frame_state_line(buffer.at(39).text_or(" "));
        term::clear_region(8, 14, 22, 78);
        rule(20, "Komentarz:");
        if (resumed) comment_lines(buffer.at(45).text_or(), 21);
        NewDocumentForm form(buffer, resumed);
        k = form.read();
        last = k.empty() ? term::key::Esc : term::last_key();
    } else {
        if (has_own_screen(k)) {
            label_screen(k);
            value_screen(k);
        }
        BufferForm f(buffer, kDocumentFormHelp);
        update_fields(f, k);
        last = f.read();
    }
    term::restore_bindings(bindings);
    if (last == term::key::Esc) return cancel();
    edit_comment(buffer, mode == "D" ? 21 : comment_row(k));
    if (mode == "D" && k == "PR") {
        card_back(card_at);
        if (!resumed) USD_ST(buffer);
        if (!assets::DOPISZST(buffer, true)) return cancel();
    }
    // A new document stays on screen while it is saved: a refusal is shown over it, not over the document the
    // register stood on; the register draws its list again once the adding ends.
    if (mode != "D") term::restore_region(saved);
}

bool SP_DOK(const std::string& mode, const Value& buffer) {
    const AssetCard b = AssetCard::from_value(buffer);
    const std::string k = class_of_type(b.document[0].text_or());
    if (k != "ZW" && k != "KU" && k != "KB") return true;
    // A correction may not take the accumulated depreciation below zero (the writer checks it again under its
    // locks); the form comes back as typed.
    if (below_zero(k, mode, true, b.um_bok) || below_zero(k, mode, false, b.um_bop)) return refuse(kDepreciationBelowZero);
    // What the card's yearly row holds with this document's values in place of those it had stored.
    bool negative = false;
    for (const bool book : {true, false}) {
        int64_t gross = std::llround(card_gross(book) * 100), accumulated = std::llround(card_depreciation(book) * 100);
        if (mode == "A") {
            InArea in(table_area("DOKRUCH"));
            gross -= assets::field_cents(book ? "WARTOSCK" : "WARTOSCP");
            accumulated -= assets::field_cents(book ? "UMORZK" : "UMORZP");
        }
        if (k != "KU") gross += book ? b.w_bok : b.w_bop;
        if (k != "ZW") accumulated += book ? b.um_bok : b.um_bop;
        negative = negative || accumulated > gross;
    }
    // No write-off takes a negative net value back: the user is told before it is stored.
    return !negative || startup::alert("Umorzenie przekroczy wartość brutto środka trwałego;(wartość netto mniejsza "
                                       "od zera).;Czy zapisać dokument?",
                                       {"Nie", "Tak"}) == 2;
}

void USD_ST(Value& buffer) {
    AssetCard b = AssetCard::from_value(buffer);
    b.nrinw = assets::NOWYNRINW();
    if (blank(b.nazwa)) {
        b.nazwa = std::string(55, ' ');
        b.grupa = std::string(7, ' ');
        b.dzial = b.osoba = std::string(6, ' ');
        b.stawkak = b.stawkap = 0;
    }
    b.datap = b.datan = buffer.at(43).date_or();
    b.nrfabr = std::string(20, ' ');
    b.rokprod = std::string(4, ' ');
    b.producent = std::string(30, ' ');
    b.wartoscp = 0;
    b.pole1 = b.pole2 = std::string(20, ' ');
    b.fundusz = "  ";
    b.rodzaj = "N";
    b.zrfinan = "W";
    b.pochodz = "K";
    b.stan = " ";
    b.sezon = std::string(12, ' ');
    b.sezonam = " ";
    b.rodzamk = b.rodzamp = "L";
    b.wspolczk = b.wspolczp = 1;
    b.w_bok = b.w_bop = b.w_przeszk = b.w_przeszp = b.um_bok = b.um_bop = b.um_przeszk = b.um_przeszp = 0;
    b.konto = std::string(13, ' ');
    b.symbum = module_text(assets::kStSymbum);
    b.pokaz_amp = true;
    const Value v = b.to_value();
    for (size_t i = 1; i <= 40; ++i) buffer.at(i) = v.at(i);
}

void today_key(const GetRef& g) {
    BufferForm::key_action(g, [](const Value& field) { put_field_value(field, Value(Date::today())); });
}

}  // namespace vk::documents
