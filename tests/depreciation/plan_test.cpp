// The depreciation plan: generated with the documents it forecasts, month by month, what the period close
// then books on the same cards, yearly rows and documents, in every write-off mode; kept by the document
// updates; a year's files deleted.
#include "depreciation/plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <sstream>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "assets/asset_areas.h"
#include "assets/asset_tables.h"
#include "assets/calendar.h"
#include "assets/card_register.h"
#include "assets/module_params.h"
#include "assets/numbering.h"
#include "assets/validators.h"
#include "assets/value_formulas.h"
#include "depreciation/period_close.h"
#include "documents/document_writer.h"
#include "depreciation/write_offs.h"
#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "platform/text/format.h"
#include "platform/text/picture.h"
#include "platform/os/io_faults.h"
#include "startup/users.h"
#include "support/child_process.h"
#include "support/fixed_clock.h"
#include "support/killed_at.h"
#include "tables/locks.h"
#include "tables/opener.h"
#include "tables/write_journal.h"

namespace vk::depreciation {
namespace {

using test::amount;

// Book and tax amounts by period ("202605"), in cents.
using Months = std::map<std::string, std::pair<int64_t, int64_t>>;

class Plan : public test::AssetTables {
  protected:
    void SetUp() override {
        AssetTables::SetUp();
        ready_to_close();
        params[23] = Value(true);
        on_parameter_write([this] {
            std::ofstream(parameter_file(), std::ios::trunc) << params[3].text_or();
            return true;
        });
        set_close_progress([](const std::string&, const std::string&, long, long) {});
    }
    void TearDown() override {
        startup::reset_users();
        set_close_progress({});
        AssetTables::TearDown();
    }
    std::filesystem::path parameter_file() { return os::to_host(assets::parameter_file()); }

    // The settings of a case: write-off mode, the financial year's first month, one-time timing, instalments.
    void settings(char mode, const char* fin, const char* one_time, const char* instalments) {
        params[6] = Value(std::string(1, mode));
        params[21] = Value(fin);
        params[7] = Value(one_time);
        params[8] = Value(instalments);
        params[3] = Value(std::string("2026") + fin);
        std::ofstream(parameter_file()) << params[3].text_or();
    }

    // Day dd of the k-th month (1-12) of the financial year 2026.
    Value day(int k, int dd) {
        std::string m = params[3].text_or();
        while (--k > 0) m = assets::NEXTRM(m);
        return Value(Date::from_ymd(std::atoi(m.substr(0, 4).c_str()), std::atoi(m.substr(4, 2).c_str()), dd));
    }

    void card(const char* nrinw, std::vector<std::pair<const char*, Value>> fields) {
        fields.insert(fields.begin(), {{"NRINW", Value(nrinw)}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("491")},
                                       {"NAZWA", Value(std::string("Środek ") + nrinw)}, {"STAN", Value(" ")},
                                       {"DATAP", test::d(2020, 5, 5)}, {"RODZAMK", Value("L")},
                                       {"RODZAMP", Value("L")}, {"STAWKAK", amount(10)}, {"STAWKAP", amount(20)},
                                       {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)}});
        add(103, fields);
    }
    void year(const char* nrinw, double gross, double brought_in, std::vector<std::pair<const char*, Value>> more = {}) {
        more.insert(more.begin(), {{"NRINW", Value(nrinw)}, {"ROK", Value("2026")}, {"GRUPA", Value("491")},
                                   {"W_PRZESZK", amount(gross)}, {"W_PRZESZP", amount(gross)},
                                   {"UM_PRZESZK", amount(brought_in)}, {"UM_PRZESZP", amount(brought_in)},
                                   {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}, {"STAWKAK", amount(10)},
                                   {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)}});
        add(96, more);
    }
    void document(const char* nrinw, const char* klasa, Value date, std::vector<std::pair<const char*, Value>> more = {}) {
        more.insert(more.begin(), {{"NRINW", Value(nrinw)}, {"KLASA", Value(klasa)},
                                   {"TYPDOK", Value(std::string(klasa) + "01")},
                                   {"NRDOK", Value(std::to_string(++documents))}, {"DATADOK", date}});
        add(91, more);
    }

    // The rows of both plan tables, field by field: the live ones in the order of entries by date, or (`whole`)
    // every row, deletion mark included, as each of their orders gives them.
    static std::vector<std::string> plan_rows(bool whole) {
        std::vector<std::string> out;
        EXPECT_TRUE(OPENPLAM(plan_year(), "P"));
        EXPECT_TRUE(OPENPLAP(plan_year(), "P"));
        for (const char* alias : {"PLAM", "PLAP"}) {
            dbf::select(dbf::area_of(alias));
            for (int order = whole ? 0 : 1; order <= (whole ? dbf::order_count() : 1); ++order) {
                dbf::set_order(order);
                for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
                    if (!whole && dbf::deleted()) continue;
                    std::string row = alias;
                    if (whole) row += std::to_string(order) + (dbf::deleted() ? "*" : " ");
                    for (int f = 1; f <= dbf::field_count(); ++f)
                        row += "|" + dbf::get(f).text_or(text::transform(dbf::get(f), ""));
                    out.push_back(row);
                }
            }
        }
        tables::KORACLOSE(100);
        tables::KORACLOSE(101);
        return out;
    }

    // Runs `work` in a child process killed at its first, second and third file write (what else it keeps in
    // memory written out first); after each, the directory's recovery runs and `check` looks at the tables.
    static void killed_at_writes(const std::function<void()>& work, const std::filesystem::path& dir,
                                 const std::function<void()>& check) {
        for (int stop : {1, 2, 3}) {
            SCOPED_TRACE(stop);
            const pid_t child = test::fork_child();
            if (child == 0) {
                int writes = 0;
                os::set_io_fault([&writes, stop](os::IoStep step) {
                    if (step == os::IoStep::FileWrite && ++writes == stop) {
                        dbf::set_write_back(false);
                        test::kill_child();
                    }
                    return 0;
                });
                work();
                test::end_child();
            }
            int status = 0;
            waitpid(child, &status, 0);
            ASSERT_TRUE(test::killed_by(status, SIGKILL));
            tables::recover_journals(dir);
            check();
        }
    }

    // The register below, whose whole plan of the year (its live rows) is generated, then removed again.
    std::vector<std::string> whole_plan_then_none() {
        settings('M', "01", "B", "D");
        first = params[3].text_or();
        make_register();
        dbf::close_all();
        EXPECT_TRUE(remove_plan_year("2026"));
        EXPECT_TRUE(generate_plan(true));
        std::vector<std::string> whole = plan_rows(false);
        EXPECT_FALSE(whole.empty());
        dbf::close_all();
        EXPECT_TRUE(remove_plan_year("2026"));
        return whole;
    }

    // Cards of every rule the plan shares with the close, with their documents of the year as saved (the cards
    // and yearly rows hold the documents' effects).
    void make_register() {
        for (int n : {91, 92, 96, 99, 103}) open(n);
        // Linear, degressive (the base takes what was brought in), a fully written-off cap.
        card("0001", {});
        year("0001", 12000, 0);
        card("0002", {{"RODZAMK", Value("D")}, {"STAWKAK", amount(20)}, {"WSPOLCZK", amount(2)}});
        year("0002", 10000, 2000, {{"RODZAMK", Value("D")}, {"STAWKAK", amount(20)}, {"WSPOLCZK", amount(2)}});
        card("0003", {});
        year("0003", 1000, 990);
        // Received in the fifth month.
        card("0004", {{"DATAP", day(5, 10)}});
        year("0004", 0, 0, {{"W_ZWK", amount(6000)}, {"W_ZWP", amount(6000)}});
        document("0004", "PR", day(5, 10), {{"DATA", day(5, 10)}, {"WARTOSCK", amount(6000)},
                                           {"WARTOSCP", amount(6000)}, {"RODZAMK", Value("L")},
                                           {"RODZAMP", Value("L")}, {"STAWKAK", amount(10)},
                                           {"STAWKAP", amount(20)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)}});
        // Liquidated in the middle of the fifth month.
        card("0005", {{"STAN", Value("Z")}, {"DATAL", day(5, 15)}});
        year("0005", 2400, 1000, {{"W_ZMK", amount(2400)}, {"W_ZMP", amount(2400)}, {"UM_KORK", amount(-1000)},
                                  {"UM_KORP", amount(-1000)}});
        document("0005", "RO", day(5, 15), {{"DATA", day(5, 15)}, {"WARTOSCK", amount(2400)},
                                           {"WARTOSCP", amount(2400)}, {"UMORZK", amount(1000)},
                                           {"UMORZP", amount(1000)}, {"STANP", Value(" ")}, {"STAN", Value("Z")}});
        // A value change in the fourth month and a depreciation correction in the eighth.
        card("0006", {});
        year("0006", 6000, 600, {{"W_ZWK", amount(1200)}, {"W_ZWP", amount(1200)}, {"UM_KORK", amount(500)},
                                 {"UM_KORP", amount(500)}});
        document("0006", "ZW", day(4, 2), {{"WARTOSCK", amount(1200)}, {"WARTOSCP", amount(1200)}});
        document("0006", "KU", day(8, 20), {{"UMORZK", amount(500)}, {"UMORZP", amount(500)}});
        // An expert correction in the sixth month: rate and value.
        card("0007", {{"STAWKAK", amount(30)}});
        year("0007", 8000, 0, {{"W_KBK", amount(1000)}, {"W_KBP", amount(1000)}, {"UM_KORK", amount(100)},
                               {"UM_KORP", amount(100)}});
        document("0007", "KB", day(6, 1), {{"WARTOSCK", amount(1000)}, {"WARTOSCP", amount(1000)},
                                          {"UMORZK", amount(100)}, {"UMORZP", amount(100)},
                                          {"RODZAMK", Value("L")}, {"STAWKAK", amount(30)}, {"WSPOLCZK", amount(1)},
                                          {"RODZAMP", Value("L")}, {"STAWKAP", amount(20)}, {"WSPOLCZP", amount(1)},
                                          {"RODZAMKP", Value("L")}, {"STAWKAKP", amount(10)},
                                          {"WSPOLCZKP", amount(1)}, {"RODZAMPP", Value("L")},
                                          {"STAWKAPP", amount(20)}, {"WSPOLCZPP", amount(1)}});
        // One-time, received in the first month of the year (a quarter's and the year's start), with a value
        // change in the seventh month.
        card("0008", {{"DATAP", day(1, 3)}, {"RODZAMK", Value("J")}, {"STAWKAK", amount(100)},
                      {"RODZAMP", Value("J")}, {"STAWKAP", amount(100)}});
        year("0008", 0, 0, {{"W_ZWK", amount(3600)}, {"W_ZWP", amount(3600)}, {"RODZAMK", Value("J")},
                            {"STAWKAK", amount(100)}, {"RODZAMP", Value("J")}, {"STAWKAP", amount(100)}});
        document("0008", "PR", day(1, 3), {{"DATA", day(1, 3)}, {"WARTOSCK", amount(3000)},
                                          {"WARTOSCP", amount(3000)}, {"RODZAMK", Value("J")},
                                          {"RODZAMP", Value("J")}, {"STAWKAK", amount(100)},
                                          {"STAWKAP", amount(100)}, {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)}});
        document("0008", "ZW", day(7, 1), {{"WARTOSCK", amount(600)}, {"WARTOSCP", amount(600)}});
        // Seasonal: not in January, February and December.
        card("0009", {{"SEZONAM", Value("S")}, {"SEZON", Value("NN         N")}, {"STAWKAK", amount(12)}});
        year("0009", 9000, 0, {{"STAWKAK", amount(12)}});
        // Data change in the ninth month: no longer depreciated on the book side.
        card("0010", {{"RODZAMK", Value("N")}});
        year("0010", 4800, 0);
        document("0010", "ZD", day(9, 5), {{"RODZAMK", Value("N")}, {"STAWKAK", amount(10)}, {"WSPOLCZK", amount(1)},
                                          {"RODZAMP", Value("L")}, {"STAWKAP", amount(20)}, {"WSPOLCZP", amount(1)},
                                          {"RODZAMKP", Value("L")}, {"STAWKAKP", amount(10)},
                                          {"WSPOLCZKP", amount(1)}, {"RODZAMPP", Value("L")},
                                          {"STAWKAPP", amount(20)}, {"WSPOLCZPP", amount(1)},
                                          {"GRUPA", Value("491")}, {"GRUPAP", Value("491")},
                                          {"STAN", Value(" ")}, {"STANP", Value(" ")}});
        dbf::close_all();
    }

    // Calls `fn` with the asset's number for every entry of the plan, header by header, each header's entries in
    // date order, the entry the current record of PLAP; the plan tables closed afterwards.
    void each_entry(const std::function<void(const std::string&)>& fn) {
        EXPECT_TRUE(OPENPLAM(plan_year(), "P"));
        EXPECT_TRUE(OPENPLAP(plan_year(), "P"));
        dbf::select(dbf::area_of("PLAM"));
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            const std::string nrinw(text::alltrim(dbf::get("NRINW").text_or()));
            const double stid = dbf::get("STID").num_or(0);
            dbf::AreaScope in(dbf::area_of("PLAP"));
            dbf::set_order(1);
            for (dbf::seek(Value(text::str(stid, 12, 0)), true); !dbf::eof() && dbf::get("STID").num_or(0) == stid;
                 dbf::skip())
                fn(nrinw);
        }
        tables::KORACLOSE(100);
        tables::KORACLOSE(101);
    }

    // The plan of each asset: its last entry's amounts by period.
    std::map<std::string, Months> plan() {
        std::map<std::string, Months> out;
        each_entry([&](const std::string& nrinw) {
            std::string m = first;
            for (int i = 0; i < 12; ++i, m = assets::NEXTRM(m)) {
                const std::string suffix = m.substr(4, 2);
                out[nrinw][m] = {assets::field_cents(("WARTK" + suffix).c_str()),
                                 assets::field_cents(("WARTP" + suffix).c_str())};
            }
        });
        return out;
    }

    // What the closes of the whole year book, by asset and the month each books in (its period's last).
    std::map<std::string, Months> close_year() {
        for (int guard = 0; guard < 13 && params[3].text_or().substr(4, 2) != "BZ"; ++guard) AKTUALIZUJ();
        EXPECT_EQ(params[3].text_or().substr(4, 2), "BZ");
        std::map<std::string, Months> out;
        EXPECT_TRUE(tables::KORAOPEN(92, {}, "P"));
        dbf::select(dbf::area_of("AMORT"));
        for (dbf::go_top(); !dbf::eof(); dbf::skip()) {
            const std::string nrinw(text::alltrim(dbf::get("NRINW").text_or()));
            out[nrinw][dbf::get("RRRRMM").text_or()] = {assets::field_cents("WARTOSCK"), assets::field_cents("WARTOSCP")};
        }
        tables::KORACLOSE(92);
        return out;
    }

    // Documents entered by user 3 (the users are reset after each case), write-offs monthly from January, on the
    // documented register.
    void monthly_register_documented_by_user_3() {
        startup::current_user().number = " 3";
        settings('M', "01", "B", "D");
        first = params[3].text_or();
        documented_register();
    }

    // Document types of every class and four cards with their yearly rows; the tables closed.
    void documented_register() {
        for (int n : {91, 92, 96, 99, 103}) open(n);
        for (const char* type : {"ZW", "KU", "KB", "RO", "PR"})
            add(99, {{"TYPDOK", Value(std::string(type) + "01")}, {"RODZAJ", Value("01")},
                     {"KLASA", Value(type)}, {"NAZWA", Value(type)}, {"SYMBOP", Value(std::string("S") + type)}});
        const std::pair<const char*, std::pair<double, double>> cards[] = {
            {"0001", {12000, 0}}, {"0002", {6000, 600}}, {"0003", {9000, 900}}, {"0005", {8000, 0}}};
        for (const auto& [nrinw, values] : cards) {
            card(nrinw, {});
            year(nrinw, values.first, values.second);
        }
        dbf::close_all();
    }

    // A document added through the document writer, entered in its own processing period (the k-th month of the
    // year, day dd); the record of the saved document (its tables open).
    uint32_t save(const char* klasa, const char* nrinw, int month, int dd, int64_t gross, int64_t accumulated,
                  double book_rate = 10, const std::function<void(assets::AssetCard&)>& adjust = {}) {
        params[3] = Value(first);
        const Value date = day(month, dd);
        params[3] = Value(entered_in.empty() ? assets::DTORM(date.date_or()) : entered_in);
        std::ofstream(parameter_file(), std::ios::trunc) << params[3].text_or();
        assets::AssetCard b;
        b.nrinw = nrinw;
        b.nazwa = std::string("Środek ") + nrinw;
        b.grupa = "491";
        b.stan = " ";
        b.rodzamk = b.rodzamp = "L";
        b.stawkak = book_rate;
        b.stawkap = tax_rate;
        if (std::string(klasa) == "MM") b.dzial = "02";
        b.wspolczk = b.wspolczp = 1;
        b.sezon = std::string(12, ' ');
        b.sezonam = " ";
        b.datal = b.datap = b.datan = date.date_or();
        b.splikw = "S";
        b.w_bok = b.w_bop = gross;
        b.um_bok = b.um_bop = accumulated;
        // The number as the form's field aligns it.
        b.document = {Value(std::string(klasa) + "01"), Value(assets::pad_nrdok(std::to_string(++number))), date,
                      Value(1), Value("opis"), Value(nrinw)};
        if (adjust) adjust(b);
        dbf::select(91);
        alerts.clear();
        bool added;
        if (updating) {
            // Saved over a stored document, as the form's "Aktualizuj" does.
            dbf::go_to(updating);
            b.document[1] = dbf::get("NRDOK");
            EXPECT_TRUE(tables::LOCKREC());
            Value v = b.to_value();
            documents::RP_DOK("A", v);
            added = alerts.empty();
        } else {
            Value v = b.to_value();
            added = documents::add_document(v);
        }
        saved_last = added;
        if (must_save) {
            EXPECT_TRUE(added) << klasa << " " << (alerts.empty() ? "" : alerts[0]);
        }
        dbf::select(91);
        const uint32_t saved = dbf::recno();
        dbf::unlock();
        dbf::commit();
        return saved;
    }

    // The saved document of a record deleted through the document writer (its tables open).
    void delete_document(uint32_t recno) {
        dbf::select(91);
        dbf::go_to(recno);
        ASSERT_TRUE(tables::LOCKREC());
        alerts.clear();
        EXPECT_TRUE(documents::KAS_DOK()) << (alerts.empty() ? "" : alerts[0]);
        dbf::select(91);
        dbf::unlock();
    }

    // Every entry of the plan by asset, in date order, with what a document or a generation computes for it:
    // its date and description, and per side its change month, method, rate, coefficient, gross and accumulated
    // values and twelve amounts.
    std::map<std::string, std::vector<std::string>> entry_amounts() {
        std::map<std::string, std::vector<std::string>> out;
        each_entry([&](const std::string& nrinw) {
            std::string row = dbf::get("DATAPLAN").date_or().dtos() + "|" + dbf::get("OPIS").text_or();
            for (const char* side : {"K", "P"}) {
                for (const char* f : {"MCZMIA", "RODZAM", "STAWKA", "WSPOLCZ"})
                    row += "|" + test::as_text(dbf::get(std::string(f) + side));
                row += "|" + test::as_text(dbf::get(std::string("W_B") + side));
                row += "|" + test::as_text(dbf::get(std::string("W_UM") + side));
                for (int m = 1; m <= 12; ++m)
                    row += "|" + test::as_text(dbf::get("WART" + std::string(side) + (m < 10 ? "0" : "") +
                                                        std::to_string(m)));
            }
            out[nrinw].push_back(row);
        });
        return out;
    }

    // The tables emptied and the year's plan files removed, write-offs in the mode from the financial year's
    // first month (January unless given), documents numbered anew.
    void afresh(char mode, const char* fin = "01") {
        for (int n : {91, 92, 96, 99, 103}) {
            open(n);
            clear(n);
        }
        dbf::close_all();
        remove_plan_year("2026");
        settings(mode, fin, "B", "D");
        first = params[3].text_or();
        number = 0;
    }

    // Document types of the classes, named by their class and "01" (the types' table open).
    void document_types(std::initializer_list<const char*> classes) {
        for (const char* type : classes)
            add(99, {{"TYPDOK", Value(std::string(type) + "01")},
                     {"RODZAJ", Value("01")},
                     {"KLASA", Value(type)},
                     {"NAZWA", Value(type)}});
    }

    // Each entry of an asset in date order: its date, group, department, person and state, and per side its
    // change month, method, rate, coefficient, gross and accumulated values and twelve amounts (not its
    // description, which names the document's number as given in the order saved).
    std::vector<std::string> entry_rows(const std::string& asset) {
        std::vector<std::string> out;
        each_entry([&](const std::string& nrinw) {
            if (nrinw != asset) return;
            std::string row = dbf::get("DATAPLAN").date_or().dtos();
            for (const char* f : {"GRUPA", "DZIAL", "OSOBA", "STAN"}) row += "|" + dbf::get(f).text_or();
            for (const char* side : {"K", "P"}) {
                for (const char* f : {"MCZMIA", "RODZAM", "STAWKA", "WSPOLCZ", "W_B", "W_UM"})
                    row += "|" + test::as_text(dbf::get(std::string(f) + side));
                for (int m = 1; m <= 12; ++m)
                    row += "|" + test::as_text(dbf::get("WART" + std::string(side) + (m < 10 ? "0" : "") +
                                                        std::to_string(m)));
            }
            out.push_back(row);
        });
        return out;
    }

    // Closes periods until the processing period is `period`.
    void close_until(const std::string& period) {
        for (int guard = 0; guard < 13 && params[3].text_or() != period; ++guard) AKTUALIZUJ();
        ASSERT_EQ(params[3].text_or(), period);
    }

    // Book gross, book accumulated, tax gross, tax accumulated, in cents.
    using Closing = std::array<int64_t, 4>;

    // The plan's closing values of each asset as its yearly printout gives them: its last entry's gross value,
    // and its accumulated value with the year's planned write-offs.
    std::map<std::string, Closing> plan_closing() {
        std::map<std::string, Closing> out;
        each_entry([&](const std::string& nrinw) {
            Closing c{};
            for (int side = 0; side < 2; ++side) {
                const std::string s = side ? "P" : "K";
                c[2 * side] = assets::field_cents(("W_B" + s).c_str());
                c[2 * side + 1] = assets::field_cents(("W_UM" + s).c_str());
                for (int m = 1; m <= 12; ++m) {
                    const std::string month = "WART" + s + (m < 10 ? "0" : "") + std::to_string(m);
                    c[2 * side + 1] += assets::field_cents(month.c_str());
                }
            }
            out[nrinw] = c;
        });
        return out;
    }

    // The closing values of each asset's yearly row of 2026 as the closes booked them.
    std::map<std::string, Closing> books_closing() {
        std::map<std::string, Closing> out;
        EXPECT_TRUE(tables::KORAOPEN(96, {}, "P"));
        dbf::select(dbf::area_of("ROCZ"));
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (dbf::get("ROK").text_or() == "2026")
                out[std::string(text::alltrim(dbf::get("NRINW").text_or()))] = {
                    std::llround(assets::F_WBRUTTOK() * 100), std::llround(assets::F_UMAKTK() * 100),
                    std::llround(assets::F_WBRUTTOP() * 100), std::llround(assets::F_UMAKTP() * 100)};
        tables::KORACLOSE(96);
        return out;
    }

    static Closing total(const std::map<std::string, Closing>& values) {
        Closing t{};
        for (const auto& [nrinw, c] : values)
            for (size_t i = 0; i < 4; ++i) t[i] += c[i];
        return t;
    }

    std::string first;
    std::string entered_in;  // when set, the period save() enters its documents in
    int documents = 0;
    int number = 0;  // the last document number given by save()
    bool must_save = true;  // save() expects the document saved
    uint32_t updating = 0;  // when set, the stored document save() saves over
    bool saved_last = false;  // the last save() wrote
    double tax_rate = 20;   // the tax rate save() gives its documents
};

TEST_F(Plan, GeneratedPlanForecastsTheCloseMonthByMonth) {
    struct Case {
        char mode;
        const char* fin;
        const char* one_time;
        const char* instalments;
    };
    const Case cases[] = {{'M', "01", "B", "D"}, {'M', "01", "N", "R"}, {'K', "01", "B", "D"},
                          {'R', "01", "N", "D"}, {'M', "07", "B", "D"}, {'K', "07", "N", "R"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.mode) + c.fin + c.one_time + c.instalments);
        for (int n : {91, 92, 96, 99, 103}) {
            open(n);
            clear(n);
        }
        dbf::close_all();
        remove_plan_year("2026");
        settings(c.mode, c.fin, c.one_time, c.instalments);
        first = params[3].text_or();
        documents = 0;
        make_register();
        alerts.clear();
        ASSERT_TRUE(generate_plan(true)) << (alerts.empty() ? "" : alerts[0]);
        const std::map<std::string, Months> planned = plan();
        const std::map<std::string, Months> booked = close_year();
        ASSERT_EQ(planned.size(), 10u);
        int64_t total = 0;
        for (const auto& [nrinw, months] : planned) {
            for (const auto& [m, amounts] : months) {
                SCOPED_TRACE(nrinw + " " + m);
                std::pair<int64_t, int64_t> expected{0, 0};
                if (auto a = booked.find(nrinw); a != booked.end())
                    if (auto b = a->second.find(m); b != a->second.end()) expected = b->second;
                EXPECT_EQ(amounts, expected);
                total += amounts.first + amounts.second;
            }
        }
        EXPECT_GT(total, 0);
    }
}

// In quarterly and yearly modes an asset received in the middle of a write-off period, and a value change there,
// show nothing before their change month but what the entry before them holds (nothing before a receipt): a
// period's write-off stands in its last month, the month its close books it in, with what that close books.
TEST_F(Plan, AMidPeriodEntryShowsNothingBeforeItsChangeMonth) {
    // 12,000.00 at 10 % (book) and 20 % (tax): 100.00 / 200.00 a month; raised by 1,200.00 to 110.00 / 220.00
    // from the period after the value change's.
    const struct {
        char mode;
        const char* fin;
        int received;   // month of the financial year, received on its 10th
        int increased;  // month of the value change (0: none)
        std::array<int64_t, 12> book;  // the plan's book amounts by month of the financial year
    } cases[] = {
        {'R', "01", 5, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 70000}},
        {'R', "07", 5, 8, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 70000}},
        {'K', "01", 2, 0, {0, 0, 10000, 0, 0, 30000, 0, 0, 30000, 0, 0, 30000}},
        {'K', "01", 9, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30000}},
        {'K', "01", 2, 5, {0, 0, 10000, 0, 0, 30000, 0, 0, 33000, 0, 0, 33000}},
        {'K', "07", 3, 8, {0, 0, 0, 0, 0, 30000, 0, 0, 30000, 0, 0, 33000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.mode) + c.fin + " " + std::to_string(c.received) + "/" +
                     std::to_string(c.increased));
        for (int n : {91, 92, 96, 99, 103}) {
            open(n);
            clear(n);
        }
        dbf::close_all();
        remove_plan_year("2026");
        settings(c.mode, c.fin, "B", "D");
        first = params[3].text_or();
        documents = 0;
        for (int n : {91, 92, 96, 99, 103}) open(n);
        const double gross = c.increased ? 13200 : 12000;
        card("0001", {{"DATAP", day(c.received, 10)}});
        year("0001", 0, 0, {{"W_ZWK", amount(gross)}, {"W_ZWP", amount(gross)}});
        document("0001", "PR", day(c.received, 10),
                 {{"DATA", day(c.received, 10)}, {"WARTOSCK", amount(12000)}, {"WARTOSCP", amount(12000)},
                  {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}, {"STAWKAK", amount(10)}, {"STAWKAP", amount(20)},
                  {"WSPOLCZK", amount(1)}, {"WSPOLCZP", amount(1)}});
        if (c.increased)
            document("0001", "ZW", day(c.increased, 12), {{"WARTOSCK", amount(1200)}, {"WARTOSCP", amount(1200)}});
        dbf::close_all();
        ASSERT_TRUE(generate_plan(true));

        // Each entry's months by month of the financial year, per side, and its change months.
        struct Entry {
            std::string change[2];
            std::array<int64_t, 12> months[2];
        };
        std::vector<Entry> chain;
        each_entry([&](const std::string&) {
            Entry e;
            std::string m = first;
            for (int i = 0; i < 12; ++i, m = assets::NEXTRM(m))
                for (int side = 0; side < 2; ++side) {
                    const char* s = side ? "P" : "K";
                    e.change[side] = dbf::get(std::string("MCZMIA") + s).text_or();
                    e.months[side][i] = assets::field_cents((std::string("WART") + s + m.substr(4, 2)).c_str());
                }
            chain.push_back(e);
        });
        ASSERT_EQ(chain.size(), c.increased ? 2u : 1u);
        for (size_t j = 0; j < chain.size(); ++j) {
            std::string m = first;
            for (int i = 0; i < 12; ++i, m = assets::NEXTRM(m))
                for (int side = 0; side < 2; ++side)
                    if (m < chain[j].change[side]) {
                        EXPECT_EQ(chain[j].months[side][i], j ? chain[j - 1].months[side][i] : 0)
                            << "entry " << j << " side " << side << " " << m;
                    }
        }
        std::array<int64_t, 12> tax{};
        for (int i = 0; i < 12; ++i) tax[i] = 2 * c.book[i];
        EXPECT_EQ(chain.back().months[0], c.book);
        EXPECT_EQ(chain.back().months[1], tax);

        // Each period's months add up to what its close books in its last month.
        const Months booked = close_year()["0001"];
        const WriteOffSettings s = WriteOffSettings::current();
        std::pair<int64_t, int64_t> period{0, 0};
        std::string m = first;
        for (int i = 0; i < 12; ++i, m = assets::NEXTRM(m)) {
            period.first += chain.back().months[0][i];
            period.second += chain.back().months[1][i];
            if (period_end(m, s) != m) continue;
            const auto b = booked.find(m);
            const std::pair<int64_t, int64_t> closed = b == booked.end() ? std::make_pair(0L, 0L) : b->second;
            EXPECT_EQ(period, closed) << m;
            period = {0, 0};
        }
    }
}

// A value increase of a fully written-off one-time asset (100 %) is written off in the write-off period its
// date falls in, whichever month of the period that is, by the close and in the plan alike; with the one-time
// write-off in the following month, in the period after the month of the increase.
TEST_F(Plan, AFullyWrittenOffOneTimeAssetsIncreaseIsWrittenOffInItsPeriod) {
    const struct {
        char mode;
        const char* one_time;
        int month;            // of the increase, dated on its 20th
        const char* booked;   // the month the write-off stands in
    } cases[] = {{'K', "B", 5, "202606"}, {'K', "B", 4, "202606"}, {'K', "B", 6, "202606"},
                 {'R', "B", 5, "202612"}, {'K', "N", 5, "202609"}, {'M', "B", 5, "202605"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.mode) + c.one_time + " " + std::to_string(c.month));
        for (int n : {91, 92, 96, 99, 103}) {
            open(n);
            clear(n);
        }
        dbf::close_all();
        remove_plan_year("2026");
        settings(c.mode, "01", c.one_time, "D");
        first = params[3].text_or();
        documents = 0;
        for (int n : {91, 92, 96, 99, 103}) open(n);
        // 5,000.00 written off whole in 2020; raised by 1,000.00 this year.
        card("0001", {{"RODZAMK", Value("J")}, {"STAWKAK", amount(100)}, {"RODZAMP", Value("J")},
                      {"STAWKAP", amount(100)}});
        year("0001", 5000, 5000,
             {{"W_ZWK", amount(1000)}, {"W_ZWP", amount(1000)}, {"RODZAMK", Value("J")},
              {"STAWKAK", amount(100)}, {"RODZAMP", Value("J")}, {"STAWKAP", amount(100)}});
        document("0001", "ZW", day(c.month, 20), {{"WARTOSCK", amount(1000)}, {"WARTOSCP", amount(1000)}});
        dbf::close_all();
        ASSERT_TRUE(generate_plan(true));
        const Months planned = plan()["0001"];
        const Months booked = close_year()["0001"];
        Months expected;
        for (const auto& [m, amounts] : planned) expected[m] = {0, 0};
        expected[c.booked] = {100000, 100000};
        EXPECT_EQ(planned, expected);
        EXPECT_EQ(booked, (Months{{c.booked, {100000, 100000}}}));
        const Closing closing = books_closing().at("0001");
        EXPECT_EQ(closing, (Closing{600000, 600000, 600000, 600000}));
        EXPECT_EQ(plan_closing().at("0001"), closing);
    }
}

// A one-time asset at 100 % received out of its season is written off once, in the first month its season
// allows; a correction of a written-off one-time asset's depreciation is written off in the period of its month
// when one-time write-offs are made in the month, in the period after it otherwise. The plan the document
// leaves, a generation with the documents and the closes agree month by month.
TEST_F(Plan, OneTimeWriteOffsOutOfSeasonAndOfACorrectionArePlannedAsTheClosesBookThem) {
    const struct {
        const char* what;
        char mode;
        const char* one_time;
        const char* klasa;   // a receipt of 10,000.00 (season April-September) or a correction of -500.00
        int month;           // of the document, dated on its 10th
        const char* period;  // the processing period it is entered in
        const char* booked;  // the month its write-off stands in
        int64_t amount;
    } cases[] = {
        {"out of season, in the month", 'M', "B", "PR", 2, "202602", "202604", 1000000},
        {"out of season, the month after", 'M', "N", "PR", 2, "202602", "202604", 1000000},
        {"out of season, quarterly", 'K', "B", "PR", 2, "202601", "202606", 1000000},
        {"correction, in the month", 'M', "B", "KU", 2, "202602", "202602", 50000},
        {"correction, the month after", 'M', "N", "KU", 2, "202602", "202603", 50000},
        {"correction in a quarter's last month", 'K', "B", "KU", 3, "202601", "202603", 50000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        afresh(c.mode);
        settings(c.mode, "01", c.one_time, "D");
        for (int n : {91, 92, 96, 99, 103}) open(n);
        document_types({"PR", "KU"});
        card("0001", {});
        year("0001", 12000, 0);
        // 10,000.00 written off whole in 2025.
        const std::vector<std::pair<const char*, Value>> one_time = {
            {"RODZAMK", Value("J")}, {"STAWKAK", amount(100)}, {"RODZAMP", Value("J")}, {"STAWKAP", amount(100)}};
        card("0002", one_time);
        year("0002", 10000, 10000, one_time);
        dbf::close_all();
        ASSERT_TRUE(generate_plan(false));

        const std::string entered = std::string(c.klasa) == "PR" ? "0003" : "0002";
        close_until(c.period);
        entered_in = c.period;
        for (int n : {91, 92, 96, 99, 103}) open(n);
        if (std::string(c.klasa) == "PR") {
            save("PR", "0003", c.month, 10, 1000000, 0, 100, [](assets::AssetCard& b) {
                b.rodzamk = b.rodzamp = "J";
                b.stawkap = 100;
                b.sezonam = "S";
                b.sezon = "XXX      XXX";
            });
        } else {
            save("KU", "0002", c.month, 10, 0, -50000);
        }
        dbf::close_all();
        entered_in.clear();

        const Months kept = plan()[entered];
        const auto kept_entries = entry_amounts();
        ASSERT_TRUE(generate_plan(true));
        EXPECT_EQ(plan()[entered], kept);
        EXPECT_EQ(entry_amounts(), kept_entries);
        Months expected;
        for (const auto& [m, amounts] : kept) expected[m] = {0, 0};
        expected[c.booked] = {c.amount, c.amount};
        EXPECT_EQ(kept, expected);
        const Months booked = close_year()[entered];
        EXPECT_EQ(booked, (Months{{c.booked, {c.amount, c.amount}}}));
        EXPECT_EQ(plan_closing().at(entered), books_closing().at(entered));
    }
}

// A season changed on the card after the opening balance (January to March added to April-September) is taken
// into the kept plan, as the closes and a generation take it: 12,000.00 at 10 % (book) and 20 % (tax) over nine
// months is 133.33 and 266.67 a month, from January.
TEST_F(Plan, ASeasonChangedOnTheCardIsTakenIntoTheKeptPlan) {
    afresh('M');
    for (int n : {91, 92, 96, 99, 103}) open(n);
    card("0001", {{"SEZONAM", Value("S")}, {"SEZON", Value("XXX      XXX")}});
    year("0001", 12000, 0);
    dbf::close_all();
    ASSERT_TRUE(generate_plan(false));

    // Saved from the card's first screen, as the register's update does.
    for (int n : {96, 103}) open(n);
    dbf::select(96);
    dbf::go_top();
    dbf::select(103);
    dbf::go_top();
    ASSERT_TRUE(dbf::rlock());
    assets::AssetCard c = assets::prepare_card("A");
    c.sezon = "         XXX";
    ASSERT_TRUE(assets::write_card("A", c, 1));
    dbf::close_all();

    const Months kept = plan()["0001"];
    const auto kept_entries = entry_amounts();
    ASSERT_TRUE(generate_plan(true));
    EXPECT_EQ(plan()["0001"], kept);
    EXPECT_EQ(entry_amounts(), kept_entries);
    EXPECT_EQ(kept.at("202601"), std::make_pair(13333L, 26667L));
    const Months booked = close_year()["0001"];
    for (const auto& [m, amounts] : kept) {
        const auto b = booked.find(m);
        EXPECT_EQ(amounts, b == booked.end() ? std::make_pair(0L, 0L) : b->second) << m;
    }
    EXPECT_EQ(plan_closing().at("0001"), books_closing().at("0001"));
}

// Once a period of the year is closed a card's season may no longer change: the closed periods booked its
// write-offs spread over the season in force, and another spread would book the year past its rate (a first
// quarter's 420.00 booked, then January to March taken out: 560.00 in each quarter left). Refused with the
// reason, the card and the kept plan stay as they were, and the rest of the year books what the plan says, the
// year its rate exactly: 8,400.00 at 10 % and 20 %. A card received in the open period, on which no close
// has booked, takes its change. Monthly and quarterly write-offs, years from January, April and July.
TEST_F(Plan, ASeasonChangeIsRefusedOnceAPeriodOfTheYearIsClosed) {
    const struct {
        char mode;
        const char* fin;
    } cases[] = {{'M', "01"}, {'K', "01"}, {'K', "04"}, {'M', "07"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.mode) + c.fin);
        afresh(c.mode, c.fin);
        for (int n : {91, 92, 96, 99, 103}) open(n);
        card("0001", {});
        year("0001", 8400, 0);
        dbf::close_all();
        ASSERT_TRUE(generate_plan(false));
        const int open_month = c.mode == 'M' ? 2 : 4;  // the first write-off period closed
        std::string open_period = first;
        for (int k = 1; k < open_month; ++k) open_period = assets::NEXTRM(open_period);
        close_until(open_period);
        for (int n : {96, 103}) open(n);
        add(103, {{"NRINW", Value("0002")}, {"ARCHIWUM", Value(" ")}, {"GRUPA", Value("491")}, {"STAN", Value(" ")},
                  {"DATAP", day(open_month, 3)}, {"RODZAMK", Value("L")}, {"RODZAMP", Value("L")}});
        year("0002", 0, 0);
        dbf::close_all();
        const auto kept_entries = entry_amounts();
        for (int n : {96, 103}) open(n);

        // Saved from the card's first screen, as the register's update does.
        for (const char* nrinw : {"0001", "0002"}) {
            SCOPED_TRACE(nrinw);
            const bool received_now = std::string(nrinw) == "0002";
            dbf::select(103);
            dbf::go_top();
            while (!dbf::eof() && text::alltrim(dbf::get("NRINW").text_or()) != nrinw) dbf::skip();
            ASSERT_TRUE(dbf::rlock());
            assets::AssetCard card = assets::prepare_card("A");
            card.sezon = "NNN         ";
            card.sezonam = "S";
            alerts.clear();
            EXPECT_EQ(assets::write_card("A", card, 1), received_now);
            EXPECT_EQ(alerts, received_now ? std::vector<std::string>{}
                                           : std::vector<std::string>{assets::kSeasonFixed});
            dbf::select(103);
            EXPECT_EQ(dbf::get("SEZONAM").text_or(), received_now ? "S" : " ");
            dbf::unlock();
        }
        dbf::close_all();
        EXPECT_EQ(entry_amounts(), kept_entries);

        const Months kept = plan()["0001"];
        const Months booked = close_year()["0001"];
        std::pair<int64_t, int64_t> year_total{0, 0};
        for (const auto& [m, amounts] : kept) {
            const auto b = booked.find(m);
            const auto books = b == booked.end() ? std::make_pair(int64_t{0}, int64_t{0}) : b->second;
            EXPECT_EQ(amounts, books) << m;
            year_total.first += books.first;
            year_total.second += books.second;
        }
        EXPECT_EQ(year_total, std::make_pair(int64_t{84000}, int64_t{168000}));
    }
}

// The one-time term and the instalment rule changed before any close of the year: the kept plan is computed
// again by them, the month a correction counts from too, as a generation and the closes take them. A one-time
// receipt of January moves to February, a correction of January to February, and the last instalments of 0001
// (11,900.00 of 12,000.00 written off) are no longer completed but equal.
TEST_F(Plan, TheKeptPlanFollowsTheTermAndTheInstalmentsChangedBeforeAClose) {
    afresh('M');
    params[2] = Value::number(2026, 0);
    for (int n : {91, 92, 96, 99, 103}) open(n);
    document_types({"PR", "KU"});
    card("0001", {});
    year("0001", 12000, 11900);
    dbf::close_all();
    ASSERT_TRUE(generate_plan(false));
    for (int n : {91, 92, 96, 99, 103}) open(n);
    entered_in = first;
    save("PR", "0003", 1, 10, 1000000, 0, 100, [](assets::AssetCard& b) {
        b.rodzamk = b.rodzamp = "J";
        b.stawkap = 100;
    });
    save("KU", "0001", 1, 20, 0, -5000);
    entered_in.clear();
    dbf::close_all();

    assets::ModuleParameterSet set;
    for (const auto& [position, value] : params) set[static_cast<size_t>(position - 1)] = value;
    for (int n : {assets::kStUmj, assets::kStSplodpis}) ASSERT_EQ(assets::parameter_fixed(n, set), "");
    params[7] = Value("N");
    params[8] = Value("R");
    ASSERT_TRUE(recompute_kept_plan());

    const auto kept_entries = entry_amounts();
    const std::map<std::string, Months> kept = plan();
    EXPECT_EQ(kept.at("0003").at("202602"), std::make_pair(int64_t{1000000}, int64_t{1000000}));
    ASSERT_TRUE(generate_plan(true));
    EXPECT_EQ(entry_amounts(), kept_entries);
    const std::map<std::string, Months> booked = close_year();
    for (const char* nrinw : {"0001", "0003"}) {
        SCOPED_TRACE(nrinw);
        for (const auto& [m, amounts] : kept.at(nrinw)) {
            const auto b = booked.count(nrinw) ? booked.at(nrinw).find(m) : Months::const_iterator{};
            const bool any = booked.count(nrinw) && b != booked.at(nrinw).end();
            EXPECT_EQ(amounts, any ? b->second : std::make_pair(int64_t{0}, int64_t{0})) << m;
        }
    }
}

// Two documents of one month on one card, a value change or correction and a data change or transfer, either
// dated first, saved in date order or the later-dated first: every month of the plan they leave is what the
// closes book, and so are its closing values. 3,000.00 at 20 % (book) and 30 % (tax); a data change raises
// the book rate to 25 %.
TEST_F(Plan, TwoDocumentsOfOneMonthLeaveThePlanAsTheClosesBookIt) {
    startup::current_user().number = " 3";
    tax_rate = 30;
    struct Document {
        const char* klasa;
        int64_t gross, accumulated;
        double book_rate;
    };
    const Document values[] = {{"ZW", 60000, 0, 20}, {"KB", 60000, 6000, 20}, {"KU", 0, 30000, 20}};
    const Document data[] = {{"ZD", 0, 0, 25}, {"MM", 0, 0, 20}};
    const struct {
        char mode;
        const char* entered;  // the processing period the documents are entered in
        int month;            // of the documents
        const char* booked;   // the month the write-off of their period stands in
    } modes[] = {{'M', "202603", 3, "202603"}, {'K', "202604", 5, "202606"}};
    // Worked by hand (3,000.00 at 20 % / 30 %, 25 % after a data change): the period of the documents
    // leaves the value change out; a data change dated after the period's first month counts from the next.
    const std::map<std::string, std::pair<int64_t, int64_t>> worked = {
        {"M ZW then ZD", {6250, 7500}}, {"M ZW then MM", {5000, 7500}}, {"K ZD then KB", {15000, 22500}}};
    const struct {
        bool value_first;    // the value change dated first
        bool in_date_order;  // saved so; else the later-dated one is saved first
    } orders[] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (const auto& mode : modes)
        for (const Document& value : values)
            for (const Document& change : data)
                for (const auto& [value_first, in_date_order] : orders) {
                    const Document& one = value_first ? value : change;
                    const Document& two = value_first ? change : value;
                    const std::string pair =
                        std::string(1, mode.mode) + " " + one.klasa + " then " + two.klasa;
                    SCOPED_TRACE(pair + (in_date_order ? "" : ", the later-dated saved first"));
                    for (int n : {91, 92, 96, 99, 103}) {
                        open(n);
                        clear(n);
                    }
                    dbf::close_all();
                    // The documents stored anew in the order saved, with no deleted row to reuse: the close
                    // restores the methods from the first stored.
                    ASSERT_TRUE(tables::KORAOPEN(91, {}, "X"));
                    ASSERT_TRUE(dbf::zap());
                    dbf::close_all();
                    remove_plan_year("2026");
                    settings(mode.mode, "01", "B", "D");
                    first = params[3].text_or();
                    for (int n : {91, 92, 96, 99, 103}) open(n);
                    for (const char* type : {"ZW", "KU", "KB", "ZD", "MM"})
                        add(99, {{"TYPDOK", Value(std::string(type) + "01")}, {"RODZAJ", Value("01")},
                                 {"KLASA", Value(type)}, {"NAZWA", Value(type)}});
                    card("0001", {{"STAWKAK", amount(20)}, {"STAWKAP", amount(30)}});
                    year("0001", 3000, 0, {{"STAWKAK", amount(20)}, {"STAWKAP", amount(30)}});
                    dbf::close_all();
                    ASSERT_TRUE(generate_plan(false));

                    close_until(mode.entered);
                    entered_in = mode.entered;
                    for (int n : {91, 92, 96, 99, 103}) open(n);
                    // The one saved second keeps the rate the first left.
                    const double kept = std::max(one.book_rate, two.book_rate);
                    if (in_date_order) {
                        save(one.klasa, "0001", mode.month, 10, one.gross, one.accumulated, one.book_rate);
                        save(two.klasa, "0001", mode.month, 20, two.gross, two.accumulated, kept);
                    } else {
                        save(two.klasa, "0001", mode.month, 20, two.gross, two.accumulated, two.book_rate);
                        save(one.klasa, "0001", mode.month, 10, one.gross, one.accumulated, kept);
                    }
                    dbf::close_all();
                    entered_in.clear();

                    // The plan's last entry holds what the card holds after both.
                    std::string card_data, last_entry;
                    auto data = [] {
                        return test::as_text(dbf::get("RODZAMK")) + test::as_text(dbf::get("STAWKAK")) +
                               test::as_text(dbf::get("RODZAMP")) + test::as_text(dbf::get("STAWKAP")) + "|" +
                               dbf::get("DZIAL").text_or();
                    };
                    open(103);
                    dbf::select(103);
                    dbf::go_top();
                    card_data = data();
                    dbf::close_all();
                    each_entry([&](const std::string&) { last_entry = data(); });
                    EXPECT_EQ(last_entry, card_data);

                    const Months planned = plan()["0001"];
                    const Months booked = close_year()["0001"];
                    for (const auto& [m, amounts] : planned) {
                        const auto b = booked.find(m);
                        EXPECT_EQ(amounts, b == booked.end() ? std::make_pair(0L, 0L) : b->second) << m;
                    }
                    EXPECT_EQ(plan_closing().at("0001"), books_closing().at("0001"));
                    if (const auto w = worked.find(pair); w != worked.end()) {
                        EXPECT_EQ(planned.at(mode.booked), w->second);
                    }
                }
}

// The PlanChange the document writer hands over for a value change (delta) of asset 0006.
Value change_of(const char* klasa, const char* number, Value date, std::string book_month, double gross,
                double accumulated) {
    Value p = Value::make_array(27);
    p.at(1) = Value("0006");
    p.at(2) = Value("Środek 0006");
    p.at(3) = test::d(2020, 5, 5);
    p.at(4) = Value(Date());
    p.at(5) = Value("491");
    p.at(6) = Value("");
    p.at(7) = Value("");
    p.at(8) = Value(" ");
    p.at(9) = date;
    p.at(10) = date;
    p.at(11) = Value(book_month);
    p.at(12) = Value(book_month);
    p.at(13) = Value(" ");
    p.at(14) = Value("");
    const Value methods[] = {Value("L"), Value("L"), amount(10), amount(20), amount(1), amount(1)};
    for (size_t i = 0; i < 6; ++i) p.at(15 + i) = methods[i];
    p.at(21) = amount(gross);
    p.at(22) = amount(gross);
    p.at(23) = amount(accumulated);
    p.at(24) = amount(accumulated);
    p.at(25) = Value(std::string(klasa) + "01");
    p.at(26) = Value(number);
    p.at(27) = Value(std::string(klasa) + "01 " + number);
    return p;
}

TEST_F(Plan, DocumentUpdatesAgreeWithGenerationAndChangeAllRowsOrNone) {
    settings('M', "01", "B", "D");
    first = params[3].text_or();
    make_register();
    ASSERT_TRUE(generate_plan(true));
    const Months generated = plan().at("0006");

    // Without documents the assets received in the year are left out; the documents then come one by one.
    ASSERT_TRUE(generate_plan(false));
    {
        const auto without = plan();
        EXPECT_EQ(without.count("0004") + without.count("0008"), 0u);
    }
    const Value zw = change_of("ZW", "4", day(4, 2), "202605", 1200, 0);
    const Value ku = change_of("KU", "5", day(8, 20), "202609", 0, 500);
    const Value yes(true), no(false), none("");
    ASSERT_TRUE(PLANAMORT(zw, no, no, no, none, yes));
    ASSERT_TRUE(PLANAMORT(ku, no, no, no, none, yes));
    EXPECT_EQ(plan().at("0006"), generated);
    // Saved again unchanged: the same plan.
    ASSERT_TRUE(PLANAMORT(zw, no, no, no, none, yes));
    EXPECT_EQ(plan().at("0006"), generated);
    // A document after the financial year changes nothing.
    EXPECT_TRUE(PLANAMORT(change_of("ZW", "9", test::d(2027, 2, 1), "202703", 5000, 0), no, no, no, none, yes));
    EXPECT_EQ(plan().at("0006"), generated);

    // The correction's entry is held by another station: removing the value change would change it too, so
    // nothing is changed.
    {
        test::QuietRetry no_wait;
        ASSERT_TRUE(OPENPLAP(plan_year(), "P"));
        uint32_t later = 0;
        {
            dbf::AreaScope in(dbf::area_of("PLAP"));
            dbf::set_order(2);
            ASSERT_TRUE(dbf::seek(Value("KU01" + std::string("5"))));
            later = dbf::recno();
        }
        tables::KORACLOSE(101);
        dbf::select(300);
        ASSERT_TRUE(dbf::use("\\PLAP2026.DBF", {false, false, "HELD"}));
        ASSERT_TRUE(dbf::rlock(later, false));
        EXPECT_FALSE(USUNDOKZPLANU("ZW01", "4", false, Value()));
        dbf::close(300);
        EXPECT_EQ(plan().at("0006"), generated);
    }
    // Removed: the value change leaves the later entry too, whose months are those of the correction alone.
    EXPECT_TRUE(USUNDOKZPLANU("ZW01", "4", false, Value()));
    EXPECT_TRUE(USUNDOKZPLANU("", "4", false, Value()));
    const Months without_zw = plan().at("0006");
    EXPECT_NE(without_zw, generated);
    ASSERT_TRUE(PLANAMORT(zw, no, no, no, none, yes));
    EXPECT_EQ(plan().at("0006"), generated);
    // The only entries gone: so is the header.
    ASSERT_TRUE(USUNDOKZPLANU("ZW01", "4", false, Value()));
    ASSERT_TRUE(USUNDOKZPLANU("KU01", "5", false, Value()));
    ASSERT_TRUE(OPENPLAP(plan_year(), "P"));
    {
        dbf::AreaScope in(dbf::area_of("PLAP"));
        dbf::set_order(2);
        EXPECT_FALSE(dbf::seek(Value("KU01")));
    }
    tables::KORACLOSE(101);
    EXPECT_EQ(plan().count("0006"), 1u);  // its opening entry stays
    // A renamed card renames its header.
    EXPECT_TRUE(ZMNAZWAPA("0006", "NOWA NAZWA"));
    ASSERT_TRUE(OPENPLAM(plan_year(), "P"));
    {
        dbf::AreaScope in(dbf::area_of("PLAM"));
        dbf::set_order(2);
        ASSERT_TRUE(dbf::seek(Value(assets::number_key("0006"))));
        EXPECT_EQ(std::string(text::alltrim(dbf::get("NAZWA").text_or())), "NOWA NAZWA");
    }
    tables::KORACLOSE(100);
    EXPECT_TRUE(ZMNAZWAPA("9999", "NIKT"));
}

// Documents saved one after another through the document writers keep the plan generated before them as a
// generation with them makes it: a value change, a receipt, a liquidation in the middle of a period, an
// expert correction of value and rate, a correction of depreciation; and so does a document's deletion.
// Monthly and quarterly write-offs, years from January and July.
TEST_F(Plan, DocumentsSavedAndDeletedByTheWritersKeepThePlanAsGenerationMakesIt) {
    startup::current_user().number = " 3";
    const std::pair<char, const char*> cases[] = {{'M', "01"}, {'K', "01"}, {'K', "07"}};
    for (const auto& [mode, fin] : cases) {
        SCOPED_TRACE(std::string(1, mode) + fin);
        for (int n : {91, 92, 96, 99, 103}) {
            open(n);
            clear(n);
        }
        dbf::close_all();
        remove_plan_year("2026");
        settings(mode, fin, "B", "D");
        first = params[3].text_or();
        documented_register();
        ASSERT_TRUE(generate_plan(false));
        for (int n : {91, 92, 96, 99, 103}) open(n);
        number = 0;

        // The plan as the documents left it, against a generation with them.
        auto agrees = [&](size_t assets) {
            dbf::close_all();
            const std::map<std::string, Months> kept = plan();
            const auto kept_entries = entry_amounts();
            ASSERT_TRUE(generate_plan(true));
            const std::map<std::string, Months> generated = plan();
            EXPECT_EQ(kept.size(), assets);
            for (const auto& [nrinw, months] : generated) {
                SCOPED_TRACE(nrinw);
                ASSERT_EQ(kept.count(nrinw), 1u);
                for (const auto& [m, amounts] : months) EXPECT_EQ(kept.at(nrinw).at(m), amounts) << m;
            }
            // Entry by entry, to the grosz and the change month.
            EXPECT_EQ(kept_entries, entry_amounts());
            for (int n : {91, 92, 96, 99, 103}) open(n);
        };
        const uint32_t zw = save("ZW", "0002", 4, 2, 120000, 0);
        save("PR", "0004", 5, 10, 600000, 0);
        save("RO", "0001", 5, 15, 0, 0);
        save("KB", "0005", 6, 1, 100000, 10000, 30);
        save("KU", "0003", 8, 20, 0, 50000);
        agrees(5);

        // The value change deleted.
        delete_document(zw);
        agrees(5);
    }
}

// A value change saved before a data change dated earlier in its month keeps its increase and takes up the
// new rate; the data change deleted again, it has the rate before it back: entry by entry what a generation
// with the documents makes.
TEST_F(Plan, ADocumentDatedBeforeOneSavedEarlierLeavesThePlanAsGenerationMakesIt) {
    monthly_register_documented_by_user_3();
    for (int n : {91, 92, 96, 99, 103}) open(n);
    add(99,
        {{"TYPDOK", Value("ZD01")}, {"RODZAJ", Value("01")}, {"KLASA", Value("ZD")}, {"NAZWA", Value("ZD")}});
    dbf::close_all();
    ASSERT_TRUE(generate_plan(false));
    size_t deleted = 0;
    // The plan the documents left (the opening entry and theirs) against a generation with them.
    auto as_generated = [&] {
        dbf::close_all();
        const auto kept = entry_amounts();
        ASSERT_EQ(kept.at("0002").size(), 3u - deleted);
        ASSERT_TRUE(generate_plan(true));
        EXPECT_EQ(kept, entry_amounts());
        // By hand: the value change's entry at the data change's 25 % (10 % without it) on 7,200.00 from
        // April.
        std::vector<std::string> last;
        std::string cell;
        for (std::istringstream row(kept.at("0002").back()); std::getline(row, cell, '|');)
            last.push_back(cell);
        ASSERT_GT(last.size(), 11u);
        EXPECT_EQ(last[4], deleted ? "10.00" : "25.00");
        EXPECT_EQ(last[11], deleted ? "60.00" : "150.00");
    };
    for (int n : {91, 92, 96, 99, 103}) open(n);
    save("ZW", "0002", 3, 20, 120000, 0);
    const uint32_t zd = save("ZD", "0002", 3, 10, 0, 0, 25);
    as_generated();

    for (int n : {91, 92, 96, 99, 103}) open(n);
    delete_document(zd);
    deleted = 1;
    as_generated();
}

// Data changes and corrections of one card saved out of date order, and one of them deleted again: the card
// holds the latest-dated document's methods, every document the previous ones the date order gives, and the
// closes book per period what the plan the saves keep and the plan generated again forecast; all as the same
// final documents saved afresh in date order. A document sets every method, rate and coefficient it holds.
TEST_F(Plan, DocumentsSavedOutOfDateOrderLeaveTheCardThePlanAndTheClosesAsTheirDates) {
    startup::current_user().number = " 3";
    struct Doc {
        const char* klasa;
        int month, day;
        double book_rate;
        double tax_factor;  // of the tax side's degressive method
    };
    using Booked = std::map<std::string, std::pair<int64_t, int64_t>>;
    struct Card {
        char mode;
        double gross, brought_in;
        const char* tax_method;  // at 20 %
        double tax_factor;
    };
    // 8,400.00 at 20 % on both sides, yearly and quarterly; 20,000.00 with 2,000.00 written off before the
    // year, tax degressive on 18,000.00 (900.00 a quarter at coefficient 1, 1,800.00 at 2).
    const Card yearly{'R', 8400, 0, "L", 1}, quarterly{'K', 8400, 0, "L", 1},
        degressive{'K', 20000, 2000, "D", 2};
    const std::vector<Doc> july_then_january = {{"ZD", 7, 24, 25, 1}, {"ZD", 1, 20, 40, 1}};
    const std::vector<Doc> march_then_january = {{"ZD", 3, 10, 25, 1}, {"ZD", 1, 20, 40, 1}};
    const std::vector<Doc> change_then_correction = {{"ZD", 3, 10, 25, 2}, {"KB", 1, 20, 40, 1}};
    const struct Case {
        const char* name;
        Card card;
        std::vector<Doc> saved;                // in the order saved
        int deleted;                           // the index of one deleted after the saves, or -1
        Booked worked;                         // by hand, the periods named
        std::pair<double, double> card_rates;  // the card's book rate and tax coefficient after them
    } cases[] = {
        // 40 % from January; the July change is taken out of the year's close.
        {"R, July's change saved before January's",
         yearly,
         july_then_january,
         -1,
         {{"202612", {336000, 168000}}},
         {25, 1}},
        {"R, January's deleted", yearly, july_then_january, 1, {{"202612", {168000, 168000}}}, {25, 1}},
        {"R, July's deleted", yearly, july_then_january, 0, {{"202612", {336000, 168000}}}, {40, 1}},
        // 840.00 in the first quarter at 40 %, 525.00 in the second at 25 %.
        {"K, March's change saved before January's",
         quarterly,
         march_then_january,
         -1,
         {{"202603", {84000, 42000}}, {"202606", {52500, 42000}}},
         {25, 1}},
        // Book 2,000.00 at 40 %, then 1,250.00 at 25 %; tax at coefficient 1, then 2 as the data change
        // holds.
        {"K, a data change saved before an earlier correction",
         degressive,
         change_then_correction,
         -1,
         {{"202603", {200000, 90000}}, {"202606", {125000, 180000}}},
         {25, 2}},
        {"K, the correction deleted",
         degressive,
         change_then_correction,
         1,
         {{"202603", {100000, 180000}}, {"202606", {125000, 180000}}},
         {25, 2}},
        {"K, the data change deleted",
         degressive,
         change_then_correction,
         0,
         {{"202603", {200000, 90000}}, {"202606", {200000, 90000}}},
         {40, 1}},
    };

    // What a run leaves: the card's methods, each document's own and previous methods by its date, the plan
    // the saves keep entry by entry and per period, the same generated again, and what the closes book.
    struct Outcome {
        std::string card;
        std::pair<double, double> card_rates;  // book rate, tax coefficient
        std::map<std::string, std::string> documents;
        std::vector<std::string> kept_entries, generated_entries;
        Booked kept, generated, booked;
    };
    auto methods = [](const char* suffix) {
        std::string out;
        for (const char* f : {"RODZAMK", "STAWKAK", "WSPOLCZK", "RODZAMP", "STAWKAP", "WSPOLCZP"})
            out += test::as_text(dbf::get(std::string(f) + suffix)) + " ";
        return out;
    };
    auto per_period = [](const Months& months) {
        Booked out;
        const WriteOffSettings s = WriteOffSettings::current();
        for (const auto& [m, amounts] : months) {
            auto& p = out[period_end(m, s)];
            p.first += amounts.first;
            p.second += amounts.second;
        }
        return out;
    };
    auto run = [&](const Case& c, const std::vector<Doc>& saved, int deleted) {
        Outcome o;
        afresh(c.card.mode);
        for (int n : {91, 92, 96, 99, 103}) open(n);
        document_types({"KB", "ZD"});
        const std::vector<std::pair<const char*, Value>> methods_of_card = {
            {"STAWKAK", amount(20)},
            {"RODZAMP", Value(c.card.tax_method)},
            {"STAWKAP", amount(20)},
            {"WSPOLCZP", amount(c.card.tax_factor)}};
        card("0001", methods_of_card);
        year("0001", c.card.gross, c.card.brought_in, methods_of_card);
        dbf::close_all();
        EXPECT_TRUE(generate_plan(false));

        entered_in = first;
        for (int n : {91, 92, 96, 99, 103}) open(n);
        std::vector<uint32_t> records;
        for (const Doc& d : saved)
            records.push_back(
                save(d.klasa, "0001", d.month, d.day, 0, 0, d.book_rate, [&](assets::AssetCard& b) {
                    b.rodzamp = c.card.tax_method;
                    b.stawkap = 20;
                    b.wspolczp = d.tax_factor;
                }));
        if (deleted >= 0) delete_document(records[static_cast<size_t>(deleted)]);
        dbf::close_all();
        entered_in.clear();

        open(103);
        dbf::go_top();
        o.card = methods("");
        o.card_rates = {dbf::get("STAWKAK").num_or(0), dbf::get("WSPOLCZP").num_or(0)};
        dbf::close_all();
        open(91);
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            if (!dbf::deleted())
                o.documents[dbf::get("DATADOK").date_or().dtos()] = methods("") + "| " + methods("P");
        dbf::close_all();
        o.kept_entries = entry_rows("0001");
        o.kept = per_period(plan()["0001"]);
        EXPECT_TRUE(generate_plan(true));
        o.generated_entries = entry_rows("0001");
        o.generated = per_period(plan()["0001"]);
        o.booked = close_year()["0001"];
        return o;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run(c, c.saved, c.deleted);
        // The same final documents saved afresh in date order.
        std::vector<Doc> final_documents;
        for (size_t i = 0; i < c.saved.size(); ++i)
            if (static_cast<int>(i) != c.deleted) final_documents.push_back(c.saved[i]);
        std::sort(final_documents.begin(), final_documents.end(), [](const Doc& a, const Doc& b) {
            return std::tie(a.month, a.day) < std::tie(b.month, b.day);
        });
        const Outcome fresh = run(c, final_documents, -1);

        EXPECT_EQ(o.card, fresh.card);
        EXPECT_EQ(o.card_rates, c.card_rates);
        EXPECT_EQ(o.documents, fresh.documents);
        EXPECT_EQ(o.kept_entries, fresh.kept_entries);
        EXPECT_EQ(o.kept_entries, o.generated_entries);
        for (const auto& [m, amounts] : o.kept) {
            const auto b = o.booked.find(m);
            EXPECT_EQ(amounts, b == o.booked.end() ? std::make_pair(0L, 0L) : b->second) << m;
        }
        EXPECT_EQ(o.generated, o.kept);
        EXPECT_EQ(o.booked, fresh.booked);
        for (const auto& [m, amounts] : c.worked) {
            const auto b = o.booked.find(m);
            EXPECT_EQ(b == o.booked.end() ? std::make_pair(0L, 0L) : b->second, amounts) << m;
        }
    }
}

// Documents of card 0001 (12,000.00 at 10 % / 20 %, monthly) changed with "Aktualizuj", moved past a later
// one or saved out of date order, and value changes near a liquidation: the card, its yearly row, the plan
// the saves keep (values and data of every entry), the plan generated again and what the closes book are
// those of the same final documents saved afresh in date order. A liquidation dated before the financial
// year, or before another document of the asset, is refused.
TEST_F(Plan, ChangedAndMovedDocumentsLeaveAllAsTheSameDocumentsSavedAfresh) {
    startup::current_user().number = " 3";
    struct Doc {
        const char* klasa;
        int day;  // of January 2026
        int64_t gross = 0, accumulated = 0;
        double book_rate = 10;
        const char* dzial = "";
        const char* osoba = "";
        Date liquidated = {};  // a liquidation's date when not the document's
        const char* asset = "0001";
    };
    struct Step {
        int over;  // the index of the saved document saved over (or deleted), or -1: a new one
        Doc doc;
        bool refused = false;
        bool deletes = false;
    };
    auto deleted = [](int over) { return Step{over, {}, false, true}; };
    const Date last_year = Date::from_ymd(2025, 12, 20), fifth = Date::from_ymd(2026, 1, 5);
    const struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Doc> fresh;      // the final documents in date order
        const char* booked_january;  // by hand: the book write-off January's close books, or null
        int64_t last_gross;          // by hand: the plan's last entry's book gross value, or -1
        const char* asset = "0001";  // the asset compared
    } cases[] = {
        {"a data change changed in date and rate",
         {{-1, {"ZD", 15, 0, 0, 25}}, {0, {"ZD", 20, 0, 0, 40}}},
         {{"ZD", 20, 0, 0, 40}},
         "400.00",
         1200000},
        {"a data change moved alone",
         {{-1, {"ZD", 15, 0, 0, 25}}, {0, {"ZD", 20, 0, 0, 25}}},
         {{"ZD", 20, 0, 0, 25}},
         "250.00",
         1200000},
        {"the earlier of two transfers changed",
         {{-1, {"MM", 10, 0, 0, 10, "03", "3"}},
          {-1, {"MM", 20, 0, 0, 10, "02", "1"}},
          {0, {"MM", 10, 0, 0, 10, "03", "1"}}},
         {{"MM", 10, 0, 0, 10, "03", "1"}, {"MM", 20, 0, 0, 10, "02", "1"}},
         nullptr,
         -1},
        // The data change put before the transfer keeps the department and person before it.
        {"a data change saved before a transfer",
         {{-1, {"MM", 20, 0, 0, 10, "02", "1"}}, {-1, {"ZD", 10, 0, 0, 25}}},
         {{"ZD", 10, 0, 0, 25}, {"MM", 20, 0, 0, 10, "02", "1"}},
         "250.00",
         1200000},
        {"two transfers saved out of order",
         {{-1, {"MM", 20, 0, 0, 10, "02", "1"}}, {-1, {"MM", 10, 0, 0, 10, "03", "3"}}},
         {{"MM", 10, 0, 0, 10, "03", "3"}, {"MM", 20, 0, 0, 10, "02", "1"}},
         nullptr,
         -1},
        // 12,000.00 + 5,000.00 + 2,000.00.
        {"a value change moved past a later one",
         {{-1, {"ZW", 10, 500000}}, {-1, {"ZW", 20, 200000}}, {0, {"ZW", 25, 500000}}},
         {{"ZW", 20, 200000}, {"ZW", 25, 500000}},
         "100.00",
         1900000},
        {"a correction moved past a later one",
         {{-1, {"KU", 10, 0, 10000}}, {-1, {"KU", 20, 0, 20000}}, {0, {"KU", 25, 0, 10000}}},
         {{"KU", 20, 0, 20000}, {"KU", 25, 0, 10000}},
         "100.00",
         1200000},
        // The liquidation takes 14,000.00 with it: nothing is left.
        {"a value change saved before an existing liquidation",
         {{-1, {"RO", 15}}, {-1, {"ZW", 10, 200000}}},
         {{"ZW", 10, 200000}, {"RO", 15}},
         "100.00",
         0},
        {"a value change before a liquidation changed",
         {{-1, {"RO", 15}}, {-1, {"ZW", 10, 200000}}, {1, {"ZW", 10, 300000}}},
         {{"ZW", 10, 300000}, {"RO", 15}},
         "100.00",
         0},
        {"a liquidation dated before an existing value change",
         {{-1, {"ZW", 10, 200000}}, {-1, {"RO", 15, 0, 0, 10, "", "", fifth}, true}},
         {{"ZW", 10, 200000}},
         "100.00",
         1400000},
        {"a liquidation dated in the last year",
         {{-1, {"RO", 15, 0, 0, 10, "", "", last_year}, true}},
         {},
         "100.00",
         1200000},
        // Documents of one day stand in the order they were saved; one changed keeps its place, and so does the
        // plan's entry of it, also once the other document of its day is deleted.
        {"a rate change changed on the day of a later value change",
         {{-1, {"KB", 20, 0, 0, 25}}, {-1, {"ZW", 20, 60000}}, {0, {"KB", 20, 0, 0, 40}}},
         {{"KB", 20, 0, 0, 40}, {"ZW", 20, 60000}},
         "400.00",
         1260000},
        {"a rate change changed, then the value change of its day deleted",
         {{-1, {"KB", 20, 0, 0, 25}}, {-1, {"ZW", 20, 60000}}, {0, {"KB", 20, 0, 0, 40}}, deleted(1)},
         {{"KB", 20, 0, 0, 40}},
         "400.00",
         1200000},
        {"a value change moved onto the day of a later rate change",
         {{-1, {"ZW", 10, 60000}}, {-1, {"KB", 20, 0, 0, 25}}, {0, {"ZW", 20, 60000}}},
         {{"ZW", 20, 60000}, {"KB", 20, 0, 0, 25}},
         "250.00",
         1260000},
        {"the earlier of two rate changes of one day changed",
         {{-1, {"KB", 20, 0, 0, 25}}, {-1, {"KB", 20, 0, 0, 30}}, {0, {"KB", 20, 0, 0, 40}}},
         {{"KB", 20, 0, 0, 40}, {"KB", 20, 0, 0, 30}},
         "300.00",
         1200000},
        {"the earlier of two transfers of one day changed",
         {{-1, {"MM", 20, 0, 0, 10, "03", "3"}}, {-1, {"MM", 20, 0, 0, 10, "02", "1"}},
          {0, {"MM", 20, 0, 0, 10, "03", "1"}}},
         {{"MM", 20, 0, 0, 10, "03", "1"}, {"MM", 20, 0, 0, 10, "02", "1"}},
         nullptr,
         -1},
        // The receipt of 6,000.00 changed to 7,000.00 under its card's value change of 600.00.
        {"a receipt changed on the day of a later value change of its card",
         {{-1, {"PR", 20, 600000, 0, 10, "", "", {}, "0009"}},
          {-1, {"ZW", 20, 60000, 0, 10, "", "", {}, "0009"}},
          {0, {"PR", 20, 700000, 0, 10, "", "", {}, "0009"}}},
         {{"PR", 20, 700000, 0, 10, "", "", {}, "0009"}, {"ZW", 20, 60000, 0, 10, "", "", {}, "0009"}},
         nullptr,
         760000,
         "0009"},
        // The department the transfer gave the card stays when the receipt before it is changed.
        {"a receipt changed before a transfer of its card",
         {{-1, {"PR", 10, 600000, 0, 10, "01", "1", {}, "0009"}},
          {-1, {"MM", 20, 0, 0, 10, "02", "2", {}, "0009"}},
          {0, {"PR", 10, 700000, 0, 10, "01", "1", {}, "0009"}}},
         {{"PR", 10, 700000, 0, 10, "01", "1", {}, "0009"}, {"MM", 20, 0, 0, 10, "02", "2", {}, "0009"}},
         nullptr,
         700000,
         "0009"},
        // A document saved after another asset's document was deleted takes a new record: of its day it
        // comes after the one saved before it, in the card, the plan, a generation and the closes.
        {"a data change saved after a deletion, on the day of another",
         {{-1, {"ZW", 5, 50000, 0, 10, "", "", {}, "0002"}},
          {-1, {"ZD", 14, 0, 0, 25}},
          deleted(0),
          {-1, {"ZD", 14, 0, 0, 30}}},
         {{"ZD", 14, 0, 0, 25}, {"ZD", 14, 0, 0, 30}},
         "300.00",
         1200000},
        {"a transfer saved after a deletion, on the day of another",
         {{-1, {"MM", 5, 0, 0, 10, "01", "2"}},
          {-1, {"MM", 14, 0, 0, 10, "03", "3"}},
          deleted(0),
          {-1, {"MM", 14, 0, 0, 10, "02", "1"}}},
         {{"MM", 14, 0, 0, 10, "03", "3"}, {"MM", 14, 0, 0, 10, "02", "1"}},
         nullptr,
         -1},
    };

    struct Outcome {
        std::string card, year;
        std::vector<std::string> kept, generated;
        Months booked;
    };
    auto write = [&](const Doc& d) {
        return save(d.klasa, d.asset, 1, d.day, d.gross, d.accumulated, d.book_rate,
                    [&](assets::AssetCard& b) {
                        b.dzial = d.dzial;
                        b.osoba = d.osoba;
                        if (!d.liquidated.empty()) b.datal = d.liquidated;
                    });
    };
    auto run = [&](const std::vector<Step>& steps, const std::string& asset) {
        Outcome o;
        afresh('M');
        documented_register();
        for (int n : {91, 92, 96, 99, 103}) open(n);
        document_types({"ZD", "MM"});
        dbf::close_all();
        EXPECT_TRUE(generate_plan(false));
        entered_in = first;
        for (int n : {91, 92, 96, 99, 103}) open(n);
        std::vector<uint32_t> records;
        for (const Step& step : steps) {
            if (step.deletes) {
                delete_document(records[static_cast<size_t>(step.over)]);
                continue;
            }
            SCOPED_TRACE(std::string(step.doc.klasa) + " " + std::to_string(step.doc.day));
            must_save = !step.refused;
            updating = step.over >= 0 ? records[static_cast<size_t>(step.over)] : 0;
            const uint32_t rec = write(step.doc);
            EXPECT_EQ(saved_last, !step.refused) << (alerts.empty() ? "" : alerts[0]);
            if (step.refused) {
                EXPECT_TRUE(!alerts.empty() && alerts[0].rfind("Data likwidacji", 0) == 0);
            }
            if (step.over < 0) records.push_back(rec);
            updating = 0;
            must_save = true;
        }
        dbf::close_all();
        entered_in.clear();
        open(103);
        dbf::go_top();
        while (!dbf::eof() && text::alltrim(dbf::get("NRINW").text_or()) != asset) dbf::skip();
        EXPECT_FALSE(dbf::eof());
        for (const char* f : {"RODZAMK", "STAWKAK", "WSPOLCZK", "RODZAMP", "STAWKAP", "WSPOLCZP", "GRUPA",
                              "DZIAL", "OSOBA", "STAN", "DATAL"})
            o.card += test::as_text(dbf::get(f)) + "|";
        dbf::close_all();
        o.kept = entry_rows(asset);
        EXPECT_TRUE(generate_plan(true));
        o.generated = entry_rows(asset);
        o.booked = close_year()[asset];
        const auto closing = books_closing().at(asset);
        for (int64_t v : closing) o.year += std::to_string(v) + " ";
        return o;
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = run(c.steps, c.asset);
        std::vector<Step> fresh;
        for (const Doc& d : c.fresh) fresh.push_back({-1, d});
        const Outcome f = run(fresh, c.asset);
        EXPECT_EQ(o.card, f.card);
        EXPECT_EQ(o.year, f.year);
        EXPECT_EQ(o.kept, f.kept);
        EXPECT_EQ(o.kept, o.generated);
        EXPECT_EQ(o.booked, f.booked);
        if (c.booked_january) {
            EXPECT_EQ(
                text::format_fixed(
                    static_cast<double>(o.booked.count("202601") ? o.booked.at("202601").first : 0) / 100, 2),
                c.booked_january);
        }
        if (c.last_gross >= 0) {
            ASSERT_FALSE(o.kept.empty());
            const std::string& last = o.kept.back();
            // The book side's gross value: the fields after date, four data, change month, method, rate,
            // factor.
            size_t at = 0;
            for (int i = 0; i < 9; ++i) at = last.find('|', at) + 1;
            EXPECT_EQ(last.substr(at, last.find('|', at) - at),
                      text::format_fixed(static_cast<double>(c.last_gross) / 100, 2));
        }
    }
}

// A document may neither carry nor set a date of a closed period, whose write-offs are booked: new or moved
// there by "A", it is refused with the first day it may carry, and nothing is written; that day itself is
// taken. The closes of the rest of the year book what the plan says.
TEST_F(Plan, ADocumentDatedInAClosedPeriodIsRefusedWithTheFirstDayItMayCarry) {
    startup::current_user().number = " 3";
    auto closed = [](int month) {
        return " z zamkniętego okresu;Najwcześniejsza możliwa data: " + text::dtoc(Date::from_ymd(2026, month, 1));
    };
    const struct Case {
        const char* name;
        char mode;
        const char* open;  // the processing period the closes lead to
        const char* klasa;
        int month, dd;     // the date (of 2026) the document is saved with
        int own_month;     // a receipt's or liquidation's own date's month (0: the document's date)
        int moved_from;    // > 0: the document is first saved on day 10 of this month, then moved by "A"
        std::string message;  // empty: saved
    } cases[] = {
        {"a data change in the closed January", 'M', "202602", "KB", 1, 20, 0, 0,
         "Data dokumentu" + closed(2)},
        {"a value change two months back", 'M', "202604", "ZW", 2, 10, 0, 0, "Data dokumentu" + closed(4)},
        {"a receipt in a closed month", 'M', "202605", "PR", 3, 15, 0, 0, "Data dokumentu" + closed(5)},
        {"a receipt received in a closed month", 'M', "202605", "PR", 5, 2, 3, 0,
         "Data przyjęcia" + closed(5)},
        {"a liquidation of a closed month", 'M', "202603", "RO", 3, 10, 2, 0,
         "Data likwidacji" + closed(3)},
        {"a data change in the closed first quarter", 'K', "202604", "ZD", 3, 31, 0, 0,
         "Data dokumentu" + closed(4)},
        {"a value change moved into a closed month", 'M', "202603", "ZW", 2, 27, 0, 3,
         "Data dokumentu" + closed(3)},
        {"a data change on the first open day", 'M', "202602", "KB", 2, 1, 0, 0, ""},
        {"a rate change moved onto the first open day", 'K', "202604", "KB", 4, 1, 0, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        afresh(c.mode);
        documented_register();
        for (int n : {91, 92, 96, 99, 103}) open(n);
        document_types({"ZD"});
        dbf::close_all();
        ASSERT_TRUE(generate_plan(false));
        close_until(c.open);
        const char* nrinw = std::string(c.klasa) == "PR" ? "0009" : "0001";
        auto write = [&](int month, int dd) {
            return save(c.klasa, nrinw, month, dd, 60000, 0, 40, [&](assets::AssetCard& b) {
                if (c.own_month) b.datal = b.datap = Date::from_ymd(2026, c.own_month, 10);
            });
        };
        entered_in = c.open;
        for (int n : {91, 92, 96, 99, 103}) open(n);
        if (c.moved_from) updating = write(c.moved_from, 10);
        const std::vector<std::string> before = plan_rows(true);
        dbf::select(91);
        const uint32_t documents_before = dbf::lastrec();
        dbf::select(103);
        const uint32_t cards_before = dbf::lastrec();
        must_save = c.message.empty();
        write(c.month, c.dd);
        EXPECT_EQ(saved_last, c.message.empty());
        if (!c.message.empty()) {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], c.message);
            EXPECT_EQ(plan_rows(true), before);
            dbf::select(103);
            EXPECT_EQ(dbf::lastrec(), cards_before);
            dbf::select(91);
            EXPECT_EQ(dbf::lastrec(), documents_before);
            if (c.moved_from) {
                dbf::go_to(updating);
                EXPECT_EQ(dbf::get("DATADOK").date_or(), Date::from_ymd(2026, c.moved_from, 10));
            }
        }
        must_save = true;
        updating = 0;
        entered_in.clear();
        dbf::close_all();
        const std::map<std::string, Months> planned = plan(), booked = close_year();
        for (const auto& [asset, months] : planned) {
            SCOPED_TRACE(asset);
            std::pair<int64_t, int64_t> plan_total{0, 0}, books_total{0, 0};
            for (const auto& [m, amounts] : months) {
                plan_total.first += amounts.first;
                plan_total.second += amounts.second;
            }
            if (booked.count(asset))
                for (const auto& [m, amounts] : booked.at(asset)) {
                    books_total.first += amounts.first;
                    books_total.second += amounts.second;
                }
            EXPECT_EQ(plan_total, books_total);
        }
    }
}

// An asset liquidated in the middle of April, entered before April's close (which then adds April's write-off to
// the liquidation document), leaves the plan with nothing, gross and accumulated; and the plan's closing totals
// are those the closes book. Monthly and quarterly write-offs. Entered once April is closed, the liquidation is
// refused, with the first day it may carry.
// A liquidation of half the gross value takes half the depreciation the asset has at the end of April.
TEST_F(Plan, ALiquidatedAssetLeavesThePlanEmptyWhateverTheOrderOfItsDocumentAndTheClose) {
    startup::current_user().number = " 3";
    // 0001: 12,000.00 at 10 % / 20 %, nothing brought in: 100.00 / 200.00 a month, so 400.00 / 800.00 by the
    // end of April, which the liquidation takes with it. The others stay all year:
    //   0002: 6,000.00, 600.00 brought in, 50.00 / 100.00 a month: 1,200.00 / 1,800.00 at the year's end;
    //   0003: 9,000.00, 900.00 brought in, 75.00 / 150.00 a month: 1,800.00 / 2,700.00;
    //   0005: 8,000.00, nothing brought in, 800.00 / 1,600.00 a year: monthly 66.67 / 133.33, twelve times
    //         800.04 / 1,599.96; quarterly 200.00 / 400.00, four times 800.00 / 1,600.00.
    const struct {
        char mode;
        const char* april;  // the processing period that closes April
        const char* after;  // the one after it
        Closing totals;
    } cases[] = {{'M', "202604", "202605", {2300000, 380004, 2300000, 609996}},
                 {'K', "202604", "202607", {2300000, 380000, 2300000, 610000}}};
    // The register afresh with its plan generated.
    auto fresh = [&](char mode) {
        afresh(mode);
        documented_register();
        ASSERT_TRUE(generate_plan(false));
    };
    for (const auto& c : cases) {
        for (bool close_first : {false, true}) {
            SCOPED_TRACE(std::string(1, c.mode) + (close_first ? " closed, then entered" : " entered, then closed"));
            fresh(c.mode);

            close_until(close_first ? c.after : c.april);
            entered_in = params[3].text_or();
            for (int n : {91, 92, 96, 99, 103}) open(n);
            must_save = !close_first;
            const uint32_t liquidation = save("RO", "0001", 4, 20, 0, 0);
            must_save = true;
            dbf::close_all();
            entered_in.clear();
            if (close_first) {
                EXPECT_FALSE(saved_last);
                EXPECT_EQ(alerts, std::vector<std::string>{
                                      "Data dokumentu z zamkniętego okresu;Najwcześniejsza możliwa data: " +
                                      text::dtoc(assets::month_first_day(c.after))});
                continue;
            }
            close_until("2026BZ");

            // The document took April's write-off with it.
            const int64_t taken = 40000;
            open(91);
            dbf::go_to(liquidation);
            EXPECT_EQ(assets::field_cents("UMORZK"), taken);
            EXPECT_EQ(assets::field_cents("UMORZP"), 2 * taken);
            dbf::close_all();

            const std::map<std::string, Closing> planned = plan_closing();
            EXPECT_EQ(planned.at("0001"), (Closing{0, 0, 0, 0}));
            EXPECT_EQ(total(planned), c.totals);
            EXPECT_EQ(total(books_closing()), c.totals);
        }
    }

    // Half the gross value liquidated: half of 400.00 / 800.00 goes with it, and nothing more is written off.
    fresh('M');
    Value half = change_of("RO", "7", day(4, 20), "202605", -6000, -150);
    half.at(1) = Value("0001");
    half.at(2) = Value("Środek 0001");
    half.at(4) = day(4, 20);
    half.at(8) = Value("L");
    const Value yes(true), no(false);
    ASSERT_TRUE(PLANAMORT(half, yes, no, no, Value(""), yes));
    EXPECT_EQ(plan_closing().at("0001"), (Closing{600000, 20000, 600000, 40000}));
}

// A year whose plan was never generated (no plan files yet, or files opened but never filled) is left alone by
// the documents, which would make a plan of their own assets alone: a value change, a receipt, a liquidation and
// a correction leave it without a row. Generated afterwards with the documents, the plan holds them all.
TEST_F(Plan, DocumentsLeaveAPlanNeverGeneratedAlone) {
    monthly_register_documented_by_user_3();
    ASSERT_TRUE(remove_plan_year("2026"));
    for (int n : {91, 92, 96, 99, 103}) open(n);
    save("ZW", "0002", 4, 2, 120000, 0);
    save("PR", "0004", 5, 10, 600000, 0);
    save("RO", "0001", 5, 15, 0, 0);
    dbf::close_all();
    EXPECT_EQ(plan_years(), std::vector<std::string>{});
    EXPECT_FALSE(plan_generated("2026"));
    // The files made empty (as the plan register's first look makes them).
    ASSERT_TRUE(OPENPLAM("2026", "P"));
    ASSERT_TRUE(OPENPLAP("2026", "P"));
    dbf::close_all();
    for (int n : {91, 92, 96, 99, 103}) open(n);
    save("KU", "0003", 8, 20, 0, 50000);
    dbf::close_all();
    EXPECT_FALSE(plan_generated("2026"));
    EXPECT_EQ(plan_rows(false), std::vector<std::string>{});

    ASSERT_TRUE(generate_plan(true));
    EXPECT_TRUE(plan_generated("2026"));
    const auto entries = entry_amounts();
    EXPECT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.at("0002").size(), 2u);  // the opening entry and the value change
    EXPECT_EQ(entries.at("0004").size(), 1u);  // the receipt
}

// A document saved or deleted with the plan option on, cut short at each point where the file layer writes or
// syncs (the journal's and the tables' writes and syncs) in turn: killed there, and failing there with a full
// disk. The document, its yearly row, its card and its plan entry end together, as before or as after an
// uninterrupted save; the tables are sound; and the user is told which: a failure that left everything as before
// says so, a save that went through says nothing of a failure.
TEST_F(Plan, ADocumentAndItsPlanUpdateEndTogetherAtEveryWritePoint) {
    monthly_register_documented_by_user_3();
    ASSERT_TRUE(generate_plan(false));
    const std::filesystem::path dir = parameter_file().parent_path();
    auto state = [&] {
        dbf::close_all();
        std::vector<std::string> out = plan_rows(false);
        for (int n : {91, 96, 103})
            for (const test::Row& row : test::table_rows(n, true)) {
                std::string line = std::to_string(n);
                for (const auto& [field, value] : row) line += "|" + field + "=" + value;
                out.push_back(line);
            }
        return out;
    };
    // The tables and their orders sound.
    auto sound = [&] {
        for (int n : {91, 96, 103}) open(n);
        EXPECT_TRUE(OPENPLAM(plan_year(), "P"));
        EXPECT_TRUE(OPENPLAP(plan_year(), "P"));
        auto dos = [](const std::string& host) { return "\\" + std::filesystem::path(host).filename().string(); };
        for (const char* alias : {"DOKRUCH", "ROCZ", "KST", "PLAM", "PLAP"}) {
            dbf::AreaScope a(dbf::area_of(alias));
            std::vector<std::string> orders;
            for (int i = 1; i <= dbf::order_count(); ++i) orders.push_back(dos(dbf::order_file(i)));
            std::vector<std::string> found = dbf::check(dos(dbf::table_path()), orders);
            EXPECT_EQ(found, std::vector<std::string>{}) << alias;
        }
        dbf::close_all();
    };
    struct Case {
        const char* name;
        std::function<void()> prepare;  // documents saved before
        std::function<void()> run;
    };
    uint32_t saved = 0;
    const Case cases[] = {
        {"value change", [] {}, [&] { save("ZW", "0002", 4, 2, 120000, 0); }},
        {"receipt", [] {}, [&] { save("PR", "0004", 5, 10, 600000, 0); }},
        {"deletion of a value change",
         [&] { saved = save("ZW", "0002", 4, 2, 120000, 0); },
         [&] {
             dbf::select(91);
             dbf::go_to(saved);
             ASSERT_TRUE(tables::LOCKREC());
             documents::KAS_DOK();
             dbf::select(91);
             dbf::unlock();
         }},
    };
    const auto generated = test::file_contents(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto put_back = [&](const std::map<std::string, std::string>& files) {
            dbf::close_all();
            for (const auto& e : std::filesystem::directory_iterator(dir))
                if (e.is_regular_file() && !files.count(e.path().filename().string())) std::filesystem::remove(e.path());
            for (const auto& [name, bytes] : files)
                std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
        };
        put_back(generated);
        for (int n : {91, 92, 96, 99, 103}) open(n);
        c.prepare();
        const int numbered = number;
        const std::string period = params[3].text_or();
        const auto before_files = test::file_contents(dir);
        const auto before = state();
        // Uninterrupted, counting the points.
        for (int n : {91, 92, 96, 99, 103}) open(n);
        int points = 0;
        os::set_io_fault([&](os::IoStep) { return ++points, 0; });
        c.run();
        os::set_io_fault({});
        const auto after = state();
        ASSERT_NE(after, before);
        ASSERT_GT(points, 3);
        auto again = [&] {
            put_back(before_files);
            params[3] = Value(period);
            number = numbered;
            for (int n : {91, 92, 96, 99, 103}) open(n);
        };
        // Points spread over the whole save, its ends included (every point of a save, by hand: the spread
        // keeps the run short while reaching the document's writes, the plan's and the commit).
        std::set<int> chosen;
        constexpr int kSpread = 6;
        for (int i = 0; i < kSpread; ++i) chosen.insert(1 + i * (points - 1) / (kSpread - 1));
        for (int point : chosen) {
            // Killed there; the next start plays the unit back.
            {
                SCOPED_TRACE("killed at " + std::to_string(point));
                again();
                dbf::close_all();
                const pid_t child = test::fork_child();
                if (child == 0) {
                    for (int n : {91, 92, 96, 99, 103}) open(n);
                    int seen = 0;
                    os::set_io_fault([&seen, point](os::IoStep) {
                        if (++seen == point) test::kill_child();
                        return 0;
                    });
                    c.run();
                    test::end_child();
                }
                int status = 0;
                waitpid(child, &status, 0);
                ASSERT_TRUE(test::killed_by(status, SIGKILL));
                tables::recover_journals(dir);
                const auto now = state();
                EXPECT_TRUE(now == before || now == after);
                sound();
            }
            // A full disk there.
            {
                SCOPED_TRACE("write error at " + std::to_string(point));
                again();
                int seen = 0;
                os::set_io_fault([&seen, point](os::IoStep) { return ++seen == point ? ENOSPC : 0; });
                alerts.clear();
                must_save = false;
                c.run();
                must_save = true;
                os::set_io_fault({});
                auto said = [&](const char* text) {
                    return std::any_of(alerts.begin(), alerts.end(),
                                       [&](const std::string& a) { return a.find(text) != std::string::npos; });
                };
                const bool unchanged = said("Dane pozostały bez zmian") || said("Nie można założyć dziennika zmian");
                const bool undone_later = said("wycofane przy następnym otwarciu");
                auto now = state();
                if (undone_later) {
                    tables::recover_journals(dir);
                    now = state();
                    EXPECT_EQ(now, before);
                } else if (now == after) {
                    EXPECT_FALSE(unchanged) << ::testing::PrintToString(alerts);
                } else {
                    EXPECT_EQ(now, before);
                    EXPECT_TRUE(unchanged) << ::testing::PrintToString(alerts);
                }
                sound();
            }
        }
    }
}

// Another station holds asset 0006's entry of its correction: each change that would rewrite that entry (a
// document saved or an entry deleted before it, a hand entry added or updated before it, the asset's receipt
// moved into the year with that entry selected) is refused at its locks, gives false and writes nothing; with
// the entry free the same change goes through.
TEST_F(Plan, ChangesStopWhenAnEntryTheyRewriteIsHeldElsewhere) {
    settings('M', "01", "B", "D");
    first = params[3].text_or();
    make_register();
    const Value yes(true), no(false), none("");
    const Value zw = change_of("ZW", "4", day(4, 2), "202605", 1200, 0);
    const Value ku = change_of("KU", "5", day(8, 20), "202609", 0, 500);
    // The entry of a document ("KU01" + "5"), with asset 0006's header current.
    auto entry_of = [](const std::string& key) {
        EXPECT_TRUE(OPENPLAM(plan_year(), "P"));
        EXPECT_TRUE(OPENPLAP(plan_year(), "P"));
        {
            dbf::AreaScope in(dbf::area_of("PLAM"));
            dbf::set_order(2);
            EXPECT_TRUE(dbf::seek(Value(assets::number_key("0006"))));
        }
        dbf::AreaScope in(dbf::area_of("PLAP"));
        dbf::set_order(2);
        EXPECT_TRUE(dbf::seek(Value(key)));
        return dbf::recno();
    };
    auto hand_entry = [this](uint32_t recno) {
        PlanEntry e;
        e.recno = recno;
        e.dataplan = day(6, 1).date_or();
        e.grupa = "491";
        e.sezon = std::string(12, ' ');
        for (int s = 0; s < 2; ++s) {
            e.side[s].method = 'L';
            e.side[s].rate = s ? 2000 : 1000;
            e.side[s].gross = 900000;
            e.side[s].change = "202606";
        }
        return e;
    };
    struct Case {
        const char* name;
        std::function<bool()> change;
    };
    const Case cases[] = {
        {"document saved",
         [&] {
             return PLANAMORT(change_of("ZW", "4", day(4, 2), "202605", 2400, 0), no, no, no, none, yes);
         }},
        {"entry deleted", [&] { return recompute_without_entry(entry_of("ZW014"), plan_year()); }},
        {"hand entry added",
         [&] {
             entry_of("ZW014");
             PlanEntry e = hand_entry(0);
             return save_hand_entry(e, {0, 1}, 0, nullptr, plan_year());
         }},
        {"hand entry updated, its change carried on",
         [&] {
             PlanEntry e = hand_entry(entry_of("ZW014"));
             const HandEntryChange carried{100000, 0};
             return save_hand_entry(e, {0}, 0, &carried, plan_year());
         }},
        {"receipt moved into the year",
         [&] {
             const uint32_t selected = entry_of("KU015");
             PlanHeaderData d;
             d.nrinw = "0006";
             d.nazwa = "Środek 0006";
             d.grupa = "491";
             d.datap = day(3, 1).date_or();
             return save_plan_header(d, false, selected, plan_year());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(generate_plan(false));
        ASSERT_TRUE(PLANAMORT(zw, no, no, no, none, yes));
        ASSERT_TRUE(PLANAMORT(ku, no, no, no, none, yes));
        const uint32_t held = entry_of("KU015");
        dbf::close_all();
        const auto before = plan_rows(false);
        {
            test::QuietRetry no_wait;
            dbf::select(300);
            ASSERT_TRUE(dbf::use("\\PLAP2026.DBF", {false, false, "HELD"}));
            ASSERT_TRUE(dbf::rlock(held, false));
            alerts.clear();
            EXPECT_FALSE(c.change());
            // Refused at the lock, before any write: no write failed and was rolled back.
            for (const std::string& a : alerts) {
                EXPECT_EQ(a.find("Operacja przerwana"), std::string::npos) << a;
            }
            dbf::close(300);
        }
        dbf::close_all();
        EXPECT_EQ(plan_rows(false), before);
        EXPECT_TRUE(c.change());
        dbf::close_all();
        EXPECT_NE(plan_rows(false), before);
    }
}

// The program killed inside a document's update of the plan, before each write-out of its unit in turn: the next
// start plays the unit back and the plan holds what it held before; the update then goes through.
TEST_F(Plan, KilledInsideADocumentUpdateLeavesThePlanAsBefore) {
    settings('M', "01", "B", "D");
    first = params[3].text_or();
    make_register();
    ASSERT_TRUE(generate_plan(false));
    const Value yes(true), no(false), none("");
    // A later entry for the value change to be carried into.
    ASSERT_TRUE(PLANAMORT(change_of("KU", "5", day(8, 20), "202609", 0, 500), no, no, no, none, yes));
    const Value zw = change_of("ZW", "4", day(4, 2), "202605", 1200, 0);
    dbf::close_all();
    const std::filesystem::path dir = parameter_file().parent_path();
    const auto before = plan_rows(false);
    killed_at_writes([&] { PLANAMORT(zw, no, no, no, none, yes); }, dir, [&] { EXPECT_EQ(plan_rows(false), before); });
    const Months kept = plan().at("0006");
    ASSERT_TRUE(PLANAMORT(zw, no, no, no, none, yes));
    EXPECT_NE(plan().at("0006"), kept);
}

// The program killed inside a generation, at each of its first write-outs (the files held exclusively keep their
// changes in memory until then): the next start plays the generation back and the earlier plan is whole again.
TEST_F(Plan, KilledInsideAGenerationLeavesTheEarlierPlan) {
    settings('M', "01", "B", "D");
    first = params[3].text_or();
    make_register();
    ASSERT_TRUE(generate_plan(false));
    dbf::close_all();
    const std::filesystem::path dir = parameter_file().parent_path();
    const auto before = plan_rows(true);
    killed_at_writes([] { generate_plan(true); }, dir, [&] { EXPECT_EQ(plan_rows(true), before); });
    ASSERT_TRUE(generate_plan(true));
    EXPECT_NE(plan_rows(true), before);
}

// A generation cut short at points spread over its whole run, killed there or failing there with a full disk:
// the year's plan is the one before it, whole: the earlier rows, or, for a year that had no plan (the year close
// offers its generation), no plan files at all, so that the next look at the plan finds it not generated.
TEST_F(Plan, AGenerationCutShortLeavesThePlanBefore) {
    const test::FixedClock clock(Date::from_ymd(2026, 2, 10), 12 * 3600.0);
    settings('M', "01", "B", "D");
    first = params[3].text_or();
    make_register();
    const std::filesystem::path dir = parameter_file().parent_path();
    // The year's plan files by name, and the rows of both tables (every row, as each order gives them).
    auto state = [&] {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = text::upper(e.path().filename().string());
            if (name.find("2026.") != std::string::npos) out.push_back(name);
        }
        std::sort(out.begin(), out.end());
        if (!out.empty())
            for (const std::string& row : plan_rows(true)) out.push_back(row);
        dbf::close_all();
        return out;
    };
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "an earlier plan" : "no plan yet");
        ASSERT_TRUE(remove_plan_year("2026"));
        if (earlier) {
            ASSERT_TRUE(generate_plan(false));
        }
        dbf::close_all();
        const auto saved = test::file_contents(dir);
        const auto before = state();
        auto put_back = [&] {
            dbf::close_all();
            for (const auto& e : std::filesystem::directory_iterator(dir))
                if (e.is_regular_file() && !saved.count(e.path().filename().string())) std::filesystem::remove(e.path());
            for (const auto& [name, bytes] : saved)
                std::ofstream(dir / name, std::ios::binary | std::ios::trunc) << bytes;
        };
        int points = 0;
        os::set_io_fault([&](os::IoStep) { return ++points, 0; });
        ASSERT_TRUE(generate_plan(true));
        os::set_io_fault({});
        const auto after = state();
        ASSERT_NE(after, before);
        std::set<int> chosen;
        constexpr int kSpread = 8;
        for (int i = 0; i < kSpread; ++i) chosen.insert(1 + i * (points - 1) / (kSpread - 1));
        for (int point : chosen) {
            {
                SCOPED_TRACE("killed at " + std::to_string(point));
                put_back();
                ASSERT_TRUE(test::killed_at_step(point, [] { generate_plan(true); }));
                tables::recover_journals(dir);
                const auto now = state();
                EXPECT_TRUE(now == before || now == after);
                if (!earlier && now != after) {
                    EXPECT_FALSE(plan_generated("2026"));
                }
            }
            {
                SCOPED_TRACE("write error at " + std::to_string(point));
                put_back();
                int seen = 0;
                os::set_io_fault([&seen, point](os::IoStep) { return ++seen == point ? ENOSPC : 0; });
                alerts.clear();
                bool done = false;
                ErrorInfo escaped;
                EXPECT_TRUE(run_protected([&] { done = generate_plan(true); }, &escaped))
                    << escaped.description << " " << escaped.operation << " " << escaped.filename;
                os::set_io_fault({});
                tables::recover_journals(dir);
                const auto now = state();
                if (done) {
                    EXPECT_EQ(now, after);
                } else {
                    EXPECT_EQ(now, before);
                    EXPECT_FALSE(alerts.empty());
                }
            }
        }
        put_back();
    }
}

// A generation of a year with no plan yet, stopped at each of its first writes and syncs (killed there, or failing
// there with a full disk, when the plan files are being made): no file of the year's plan stays, and the next
// generation (F5) makes the whole plan.
TEST_F(Plan, AGenerationStoppedAtItsFirstWritesLeavesNoFileAndTheNextMakesTheWholePlan) {
    const test::FixedClock clock(Date::from_ymd(2026, 2, 10), 12 * 3600.0);
    const std::vector<std::string> whole = whole_plan_then_none();
    const std::filesystem::path dir = parameter_file().parent_path();
    auto year_files = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = text::upper(e.path().filename().string());
            if (name.find("2026.") != std::string::npos) names.push_back(name);
        }
        return names;
    };
    constexpr int kFirstPoints = 16;
    for (int point = 1; point <= kFirstPoints; ++point) {
        for (const bool killed : {true, false}) {
            SCOPED_TRACE((killed ? "killed at " : "write error at ") + std::to_string(point));
            ASSERT_TRUE(remove_plan_year("2026"));
            dbf::close_all();
            ASSERT_TRUE(year_files().empty());
            if (killed) {
                ASSERT_TRUE(test::killed_at_step(point, [] { generate_plan(true); }));
            } else {
                int seen = 0;
                os::set_io_fault([&seen, point](os::IoStep) { return ++seen == point ? ENOSPC : 0; });
                alerts.clear();
                const bool done = generate_plan(true);
                os::set_io_fault({});
                ASSERT_GE(seen, point);
                EXPECT_FALSE(done);
                EXPECT_FALSE(alerts.empty());
                dbf::close_all();
            }
            tables::recover_journals(dir);
            EXPECT_EQ(year_files(), std::vector<std::string>{});
            EXPECT_FALSE(plan_generated("2026"));
            alerts.clear();
            ASSERT_TRUE(generate_plan(true)) << ::testing::PrintToString(alerts);
            EXPECT_EQ(plan_rows(false), whole);
            dbf::close_all();
        }
    }
}

// A plan table that is empty or too short to be a table (its making broken off by an earlier build) holds no
// plan: documents leave the year alone, the generation (F5) says so and makes the table anew with the whole
// plan, and the deletion of the year's plan and the reorganisation get past it.
TEST_F(Plan, APlanTableTooShortToBeATableCountsAsNoPlan) {
    const test::FixedClock clock(Date::from_ymd(2026, 2, 10), 12 * 3600.0);
    const std::vector<std::string> whole = whole_plan_then_none();
    const std::filesystem::path dir = parameter_file().parent_path();
    auto stub = [&](const char* name, size_t size) {
        ASSERT_TRUE(remove_plan_year("2026"));
        dbf::close_all();
        std::ofstream(dir / name, std::ios::binary) << std::string(size, '\x03');
    };
    for (const auto& [name, size] : std::vector<std::pair<const char*, size_t>>{{"PLAM2026.DBF", 0},
                                                                                {"PLAP2026.DBF", 0},
                                                                                {"PLAM2026.DBF", 40}}) {
        SCOPED_TRACE(std::string(name) + " of " + std::to_string(size) + " bytes");
        stub(name, size);
        EXPECT_FALSE(plan_generated("2026"));
        alerts.clear();
        ASSERT_TRUE(generate_plan(true)) << ::testing::PrintToString(alerts);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_TRUE(alerts[0].starts_with("Plan amortyzacji za rok 2026 nie został wygenerowany:")) << alerts[0];
        EXPECT_NE(text::upper(alerts[0]).find(name), std::string::npos) << alerts[0];
        EXPECT_EQ(plan_rows(false), whole);
        dbf::close_all();
    }
    // Deleted with the rest of the year's plan.
    stub("PLAP2026.DBF", 0);
    ASSERT_TRUE(generate_plan(false));
    dbf::close_all();
    std::ofstream(dir / "PLAP2026.DBF", std::ios::binary | std::ios::trunc);
    EXPECT_TRUE(remove_plan_year("2026"));
    EXPECT_EQ(plan_years(), std::vector<std::string>{});
    // The reorganisation makes it anew, empty.
    stub("PLAM2026.DBF", 0);
    alerts.clear();
    EXPECT_TRUE(OPENPLAM("2026", "R")) << ::testing::PrintToString(alerts);
    dbf::close_all();
    EXPECT_FALSE(plan_generated("2026"));
    EXPECT_GT(std::filesystem::file_size(dir / "PLAM2026.DBF"), 64u);
}

TEST_F(Plan, YearFilesAreNamedListedAndDeletedOnlyWhenNobodyHoldsThem) {
    settings('M', "01", "B", "D");
    for (const char* year : {"2025", "2026"}) {
        ASSERT_TRUE(OPENPLAM(year, "P"));
        ASSERT_TRUE(OPENPLAP(year, "P"));
        tables::KORACLOSE(100);
        tables::KORACLOSE(101);
    }
    const std::filesystem::path dir = parameter_file().parent_path();
    auto present = [&](const char* year) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            const std::string name = text::upper(e.path().filename().string());
            if (name.find(year) != std::string::npos) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> files{"PLAM2026.DBF", "PLAP2026.DBF", "PLDP2026.NTX",
                                         "PLM2026.NTX",  "PLN2026.NTX",  "PLND2026.NTX"};
    EXPECT_EQ(present("2026"), files);
    EXPECT_EQ(plan_years(), (std::vector<std::string>{"2026", "2025"}));

    // Another station has the entries open: nothing is deleted.
    test::QuietRetry no_wait;
    dbf::select(300);
    ASSERT_TRUE(dbf::use("\\PLAP2026.DBF", {false, false, "HELD"}));
    EXPECT_FALSE(remove_plan_year("2026"));
    dbf::close(300);
    EXPECT_EQ(present("2026"), files);

    EXPECT_TRUE(remove_plan_year("2026"));
    EXPECT_TRUE(present("2026").empty());
    EXPECT_EQ(plan_years(), std::vector<std::string>{"2025"});
}

// Quarterly: a value change in May and a data change to one-time at 100 % later in May (card 0001, 12,000.00
// at 10 % / 20 %). The second quarter's close keeps the linear method in force for it and leaves the value
// change to the next quarter, as the plan does, whichever of the two was saved first: 300.00 / 600.00.
TEST_F(Plan, AValueChangeBeforeAMoveToOneTimeInOneQuarterCountsFromTheNextWhateverTheOrderOfSaves) {
    startup::current_user().number = " 3";
    for (const bool value_first : {true, false}) {
        SCOPED_TRACE(value_first ? "the value change saved first" : "the data change saved first");
        afresh('K');
        documented_register();
        for (int n : {91, 92, 96, 99, 103}) open(n);
        document_types({"ZD"});
        dbf::close_all();
        ASSERT_TRUE(generate_plan(false));
        close_until("202604");
        entered_in = "202604";
        for (int n : {91, 92, 96, 99, 103}) open(n);
        auto value_change = [&] { save("ZW", "0001", 5, 10, 120000, 0); };
        auto to_one_time = [&] {
            save("ZD", "0001", 5, 20, 0, 0, 100, [](assets::AssetCard& b) { b.rodzamk = "J"; });
        };
        if (value_first) {
            value_change();
            to_one_time();
        } else {
            to_one_time();
            value_change();
        }
        dbf::close_all();
        entered_in.clear();
        const Months planned = plan()["0001"];
        const Months booked = close_year()["0001"];
        EXPECT_EQ(booked.at("202606"), std::make_pair(int64_t{30000}, int64_t{60000}));
        for (const auto& [m, amounts] : planned) {
            const auto b = booked.find(m);
            EXPECT_EQ(amounts, b == booked.end() ? std::make_pair(int64_t{0}, int64_t{0}) : b->second) << m;
        }
    }
}

// Random documents of every class on four cards (book and tax linear, degressive, one-time), saved in random
// order, some deleted again, with period closes between, in every write-off mode and with the financial year
// from January and from April. Between them the season of a card, the one-time term and the instalment rule
// are changed, refused with the reason once a period is closed that they would restate, and corrections that
// would take the accumulated depreciation below zero are tried, refused. At each close: what it books for the
// period = the plan the saves kept = the plan generated again, entry by entry; a period of a linear card that no
// document reaches books gross x rate over the periods of the year. At the end the card holds what its
// latest-dated documents give, its yearly row's closing values are those of the plan, each one-time receipt is
// written off once, and a card whose season changed books no more in the year than its rates give.
TEST_F(Plan, RandomDocumentsAndClosesKeepTheCardThePlanAndTheBooksAgreeing) {
    startup::current_user().number = " 3";
    struct Methods {
        const char* rodzamk;
        double stawkak, wspolczk;
        const char* rodzamp;
        double stawkap, wspolczp;
    };
    const Methods offered[] = {{"L", 10, 1, "L", 20, 1},   {"L", 25, 1, "D", 20, 2},
                               {"D", 20, 2, "L", 25, 1},   {"L", 15, 1, "L", 10, 1},
                               {"D", 30, 1.5, "L", 15, 1}, {"N", 0, 1, "D", 30, 1.5}};
    // What a receipt gives its new card: the rates save() gives its documents; every other receipt one-time.
    const Methods received_methods = {"L", 10, 1, "L", 20, 1};
    const Methods one_time_methods = {"J", 100, 1, "J", 100, 1};
    struct Card {
        std::string nrinw;
        int64_t gross, brought_in;
        Methods methods;
        bool received = false;
        bool seasonal = false;  // its season was changed
        int received_month = 0;  // of a receipt, in the financial year
    };
    // The documents go to the first three and to the linear cards received; 0004 and 0005 never get one:
    // 9,876.54 at 12 % / 30 % and 8,400.00 at 20 % / 25 %, whose season may change. 0003 is one-time and fully
    // written off on both sides.
    const std::vector<Card> registered = {{"0001", 1200000, 0, {"L", 10, 1, "L", 20, 1}},
                                          {"0002", 1000000, 200000, {"D", 20, 2, "L", 20, 1}},
                                          {"0003", 300000, 300000, {"J", 100, 1, "D", 20, 2}},
                                          {"0004", 987654, 0, {"L", 12, 1, "L", 30, 1}},
                                          {"0005", 840000, 0, {"L", 20, 1, "L", 25, 1}}};
    const char* const classes[] = {"ZW", "KU", "KB", "ZD", "MM", "RO", "PR"};
    struct Doc {
        size_t card;
        std::string klasa;
        int month, dd;  // of the financial year
        int64_t gross, accumulated;
        Methods methods;
        std::string dzial, osoba;
        uint32_t recno;
        bool live;
        int when() const { return month * 31 + dd; }
    };

    // The rows the closes booked, by asset and month.
    auto booked = [] {
        std::map<std::string, Months> out;
        EXPECT_TRUE(tables::KORAOPEN(92, {}, "P"));
        dbf::select(dbf::area_of("AMORT"));
        for (dbf::go_top(); !dbf::eof(); dbf::skip())
            out[std::string(text::alltrim(dbf::get("NRINW").text_or()))][dbf::get("RRRRMM").text_or()] = {
                assets::field_cents("WARTOSCK"), assets::field_cents("WARTOSCP")};
        tables::KORACLOSE(92);
        return out;
    };
    auto in_period = [](const Months& months, const std::string& end, const WriteOffSettings& s) {
        std::pair<int64_t, int64_t> sum{0, 0};
        for (const auto& [m, amounts] : months)
            if (period_end(m, s) == end) {
                sum.first += amounts.first;
                sum.second += amounts.second;
            }
        return sum;
    };

    // The k-th month (1-12) of the financial year ("202605").
    auto month_of = [this](int k) {
        std::string m = first;
        while (--k > 0) m = assets::NEXTRM(m);
        return m;
    };

    // Seeds 1-18 give each mode with each first month three times; 22 found the close taking out a June
    // correction that moved the written-off one-time 0003 to another method, which the plan wrote off under
    // the one-time method still in force for the quarter (April to June).
    std::vector<unsigned> seeds(18);
    std::iota(seeds.begin(), seeds.end(), 1u);
    seeds.push_back(22);
    for (const unsigned seed : seeds) {
        const char mode = "MKR"[seed % 3];
        const char* fin = (seed / 3) % 2 ? "04" : "01";
        SCOPED_TRACE("seed " + std::to_string(seed) + " " + mode + fin);
        std::mt19937 random(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        // The changes of the season and the parameters, and the corrections below zero, draw from their own
        // sequence: the documents stay those each seed gave before them.
        std::mt19937 other_random(seed + 1000);
        auto pick_other = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(other_random); };

        afresh(mode, fin);
        params[2] = Value::number(2026, 0);  // work with the module begins with this year
        for (int n : {91, 92, 96, 99, 103}) open(n);
        document_types({"ZW", "KU", "KB", "ZD", "MM", "RO", "PR"});
        std::vector<Card> cards = registered;
        for (const Card& c : cards) {
            const Methods& m = c.methods;
            const std::vector<std::pair<const char*, Value>> methods = {
                {"RODZAMK", Value(m.rodzamk)},    {"STAWKAK", amount(m.stawkak)},
                {"WSPOLCZK", amount(m.wspolczk)}, {"RODZAMP", Value(m.rodzamp)},
                {"STAWKAP", amount(m.stawkap)},   {"WSPOLCZP", amount(m.wspolczp)}};
            card(c.nrinw.c_str(), methods);
            year(c.nrinw.c_str(), static_cast<double>(c.gross) / 100, static_cast<double>(c.brought_in) / 100,
                 methods);
        }
        dbf::close_all();
        ASSERT_TRUE(generate_plan(false));
        const WriteOffSettings s = WriteOffSettings::current();
        const int periods = mode == 'M' ? 12 : mode == 'K' ? 4 : 1;

        std::vector<Doc> docs;  // in the order saved
        std::string log;  // the run's steps, for the failure's trace
        for (int guard = 0; guard < 13 && params[3].text_or().substr(4, 2) != "BZ"; ++guard) {
            const std::string period = params[3].text_or();
            int k = 1;  // the processing period's first month in the year; the months before it are closed
            for (std::string m = first; m != period; m = assets::NEXTRM(m)) ++k;
            const std::string end = period_end(period, s);
            // Documents may be dated up to the end of the open write-off period.
            const int last = mode == 'M' ? k : mode == 'K' ? k + 2 : 12;

            entered_in = period;
            for (int n : {91, 92, 96, 99, 103}) open(n);
            // The yearly mode has one period: its documents all come there.
            for (int actions = mode == 'R' ? pick(6, 16) : pick(0, mode == 'M' ? 2 : 4); actions > 0;
                 --actions) {
                // The card's receipt and liquidation (0 and 13 * 31 when it has none), and its latest document.
                auto bounds = [&](size_t card, const Doc* except) {
                    int received = 0, liquidated = 13 * 31, latest = 0;
                    for (const Doc& o : docs)
                        if (o.live && o.card == card && &o != except) {
                            latest = std::max(latest, o.when());
                            if (o.klasa == "RO") liquidated = o.when();
                            if (o.klasa == "PR") received = o.when();
                        }
                    return std::array<int, 3>{received, liquidated, latest};
                };
                std::vector<size_t> open_docs;
                for (size_t i = 0; i < docs.size(); ++i)
                    if (docs[i].live && docs[i].month >= k) open_docs.push_back(i);
                const int what = pick(0, 11);
                if (!open_docs.empty() && what <= 1) {
                    // A deletion (never of a receipt: its card goes with it).
                    Doc& d = docs[open_docs[static_cast<size_t>(pick(0, static_cast<int>(open_docs.size()) - 1))]];
                    if (d.klasa == "PR") continue;
                    log += " -" + d.klasa + cards[d.card].nrinw + "@" + std::to_string(d.month) + "/" +
                           std::to_string(d.dd);
                    delete_document(d.recno);
                    d.live = false;
                    continue;
                }
                Doc d{};
                Doc* changed = nullptr;  // the stored document saved over with "A"
                if (!open_docs.empty() && what <= 4) {
                    changed = &docs[open_docs[static_cast<size_t>(pick(0, static_cast<int>(open_docs.size()) - 1))]];
                    if (changed->klasa == "RO") continue;  // "A" changes only its liquidation date
                    d = *changed;
                } else {
                    d.klasa = classes[pick(0, 6)];
                    if (d.klasa == "PR") {
                        if (cards.size() >= 7) continue;
                        char number[8];
                        std::snprintf(number, sizeof number, "%04zu", cards.size() + 6);
                        cards.push_back({number, 0, 0, cards.size() % 2 ? one_time_methods : received_methods, true});
                        d.card = cards.size() - 1;
                    } else {
                        std::vector<size_t> reachable = {0, 1, 2};
                        for (size_t i = registered.size(); i < cards.size(); ++i)
                            if (cards[i].methods.rodzamk[0] != 'J') reachable.push_back(i);
                        d.card = reachable[static_cast<size_t>(pick(0, static_cast<int>(reachable.size()) - 1))];
                    }
                }
                const Card& c = cards[d.card];
                const auto [received, liquidated, latest] = bounds(d.card, changed);
                // Dated in the open write-off period (so sometimes before a document saved earlier, or on the
                // day of another of the card), on or after the card's receipt and before its liquidation; a
                // liquidation only after all its documents, a receipt's date kept by "A". Now and then in a
                // closed period: refused.
                const bool into_closed = k > 1 && d.klasa != "PR" && pick(0, 7) == 0;
                if (into_closed) {
                    d.month = pick(1, k - 1);
                    d.dd = pick(1, 28);
                } else if (!changed || (d.klasa != "PR" && pick(0, 1) == 0)) {
                    std::vector<const Doc*> same_period;
                    for (const Doc& o : docs)
                        if (o.live && o.card == d.card && o.month >= k && &o != changed) same_period.push_back(&o);
                    if (!same_period.empty() && pick(0, 2) == 0) {
                        const Doc* o = same_period[static_cast<size_t>(pick(0, static_cast<int>(same_period.size()) - 1))];
                        d.month = o->month;
                        d.dd = o->dd;
                    } else {
                        d.month = pick(k, last);
                        d.dd = pick(1, 28);
                    }
                    if (d.when() < received || d.when() >= liquidated ||
                        (d.klasa == "RO" && (liquidated < 13 * 31 || d.when() <= latest)) ||
                        (d.klasa == "PR" && latest > 0 && d.when() > latest)) {
                        if (!changed && d.klasa == "PR") cards.pop_back();
                        continue;
                    }
                }
                const bool written_off = c.brought_in == c.gross && !c.received;
                if (d.klasa == "PR") d.gross = pick(20, 100) * 10000;
                if (d.klasa == "ZW") {
                    const bool up = written_off || c.received || pick(0, 2) > 0;
                    d.gross = up ? pick(1, 40) * 5000 : -pick(1, 10) * 5000;
                }
                if (d.klasa == "KU") {
                    const bool down = c.brought_in > 0 && !written_off && pick(0, 1) == 0;
                    d.accumulated = pick(1, 10) * (down ? -2000 : 2000);
                }
                if (d.klasa == "KB") {
                    d.gross = pick(1, 20) * 5000;
                    d.accumulated = pick(0, 5) * 1000;
                }
                if (d.klasa == "PR") {
                    // "A" on a receipt changes its value alone: it sets the card's data as of its own day.
                    if (!changed) {
                        d.methods = c.methods;
                        d.dzial = "0" + std::to_string(pick(1, 3));
                        d.osoba = std::to_string(pick(1, 3));
                    }
                } else {
                    d.methods = d.klasa == "ZD" || d.klasa == "KB" ? offered[pick(0, 5)] : c.methods;
                    d.dzial = "0" + std::to_string(pick(1, 3));
                    d.osoba = std::to_string(pick(1, 3));
                }
                log += std::string(changed ? " A" : " +") + d.klasa + c.nrinw + "@" + std::to_string(d.month) +
                       "/" + std::to_string(d.dd);
                must_save = !into_closed;
                updating = changed ? changed->recno : 0;
                const uint32_t recno = save(d.klasa.c_str(), c.nrinw.c_str(), d.month, d.dd, d.gross,
                                            d.accumulated, d.methods.stawkak, [&](assets::AssetCard& b) {
                                                b.rodzamk = d.methods.rodzamk;
                                                b.wspolczk = d.methods.wspolczk;
                                                b.rodzamp = d.methods.rodzamp;
                                                b.stawkap = d.methods.stawkap;
                                                b.wspolczp = d.methods.wspolczp;
                                                b.dzial = d.dzial;
                                                b.osoba = d.osoba;
                                            });
                must_save = true;
                updating = 0;
                if (into_closed) {
                    EXPECT_FALSE(saved_last) << log;
                    EXPECT_TRUE(!alerts.empty() &&
                                alerts[0].rfind("Data dokumentu z zamkniętego okresu;", 0) == 0)
                        << log << (alerts.empty() ? "" : " " + alerts[0]);
                    log += "(refused)";
                    continue;
                }
                if (!saved_last) break;
                d.live = true;
                if (changed) {
                    *changed = d;  // it keeps its place among the documents of its day
                } else {
                    d.recno = recno;
                    docs.push_back(d);
                }
                if (d.klasa == "PR") {
                    cards[d.card].gross = d.gross;
                    cards[d.card].received_month = d.month;
                }
                // Now and then a correction of the card that would take its accumulated depreciation below zero
                // on a side: refused with the reason, nothing written.
                const auto [received_then, liquidated_then, latest_then] = bounds(d.card, nullptr);
                if ((d.klasa == "KU" || d.klasa == "KB") && liquidated_then == 13 * 31 && pick_other(0, 2) == 0) {
                    must_save = false;
                    const bool book = pick_other(0, 1) == 0;
                    save(d.klasa.c_str(), c.nrinw.c_str(), d.month, d.dd, 0, 0, c.methods.stawkak,
                         [&](assets::AssetCard& b) {
                             (book ? b.um_bok : b.um_bop) = -(cards[d.card].gross + 100000000);
                             b.rodzamk = c.methods.rodzamk;
                             b.wspolczk = c.methods.wspolczk;
                             b.rodzamp = c.methods.rodzamp;
                             b.stawkap = c.methods.stawkap;
                             b.wspolczp = c.methods.wspolczp;
                         });
                    must_save = true;
                    EXPECT_FALSE(saved_last) << log;
                    EXPECT_EQ(alerts, std::vector<std::string>{"Aktualna wartość umorzenia nie może być mniejsza od zera"})
                        << log;
                    log += " " + d.klasa + c.nrinw + "<0(refused)";
                }
            }
            dbf::close_all();
            entered_in.clear();
            // The open write-off period's first month in the year: a period before it is closed.
            const int open_from = mode == 'M' ? k : mode == 'K' ? (k - 1) / 3 * 3 + 1 : 1;
            for (int changes = pick_other(0, open_from == 1 ? 4 : 2); changes > 0; --changes) {
                const int which = pick_other(0, 3);
                if (which <= 1) {
                    // The season of a card no document reaches, or of a linear receipt (one of the open period
                    // first): refused once a close may have booked the card's write-offs.
                    std::vector<size_t> seasonable = {4}, received_now;
                    for (size_t i = registered.size(); i < cards.size(); ++i)
                        if (cards[i].methods.rodzamk[0] == 'L') {
                            seasonable.push_back(i);
                            if (cards[i].received_month >= open_from) received_now.push_back(i);
                        }
                    const std::vector<size_t>& from = received_now.empty() || pick_other(0, 1) ? seasonable : received_now;
                    const size_t i = from[static_cast<size_t>(pick_other(0, static_cast<int>(from.size()) - 1))];
                    std::string sezon(12, ' ');
                    for (char& m : sezon) m = pick_other(0, 2) == 0 ? 'N' : ' ';
                    sezon[static_cast<size_t>(pick_other(0, 11))] = ' ';  // at least one month depreciated
                    const bool allowed = open_from == 1 || (cards[i].received && cards[i].received_month >= open_from);
                    for (int n : {96, 103}) open(n);
                    for (int n : {96, 103}) {
                        dbf::select(n);
                        dbf::go_top();
                        while (!dbf::eof() && (text::alltrim(dbf::get("NRINW").text_or()) != cards[i].nrinw ||
                                               (n == 96 && dbf::get("ROK").text_or() != first.substr(0, 4))))
                            dbf::skip();
                        ASSERT_FALSE(dbf::eof()) << cards[i].nrinw;
                    }
                    ASSERT_TRUE(dbf::rlock());
                    assets::AssetCard card = assets::prepare_card("A");
                    card.sezon = sezon;
                    card.sezonam = "S";
                    alerts.clear();
                    log += " season" + cards[i].nrinw + (allowed ? "" : "(refused)");
                    EXPECT_EQ(assets::write_card("A", card, 1), allowed) << log;
                    EXPECT_EQ(alerts, allowed ? std::vector<std::string>{}
                                              : std::vector<std::string>{assets::kSeasonFixed}) << log;
                    dbf::select(103);
                    dbf::unlock();
                    if (allowed) cards[i].seasonal = true;
                    dbf::close_all();
                    continue;
                }
                // The one-time term or the instalment rule: fixed once a period is closed (work begins with this
                // year). Taken, the kept plan is computed again, as the parameters' dialog does.
                const int n = which == 2 ? 7 : 8;
                assets::ModuleParameterSet set;
                for (const auto& [position, value] : params) set[static_cast<size_t>(position - 1)] = value;
                const bool allowed = open_from == 1;
                EXPECT_EQ(assets::parameter_fixed(n, set).empty(), allowed) << log;
                log += std::string(n == 7 ? " term" : " instalments") + (allowed ? "" : "(refused)");
                if (!allowed) continue;
                const std::string now = params[n].text_or();
                params[n] = Value(n == 7 ? (now == "B" ? "N" : "B") : (now == "D" ? "R" : "D"));
                EXPECT_TRUE(recompute_kept_plan());
            }

            SCOPED_TRACE("period " + period + ":" + log);

            // The plan the saves kept, entry by entry and for the period, against the plan generated again.
            std::map<std::string, std::vector<std::string>> kept_entries, generated_entries;
            for (const Card& c : cards) kept_entries[c.nrinw] = entry_rows(c.nrinw);
            const std::map<std::string, Months> kept = plan();
            ASSERT_TRUE(generate_plan(true));
            for (const Card& c : cards) generated_entries[c.nrinw] = entry_rows(c.nrinw);
            EXPECT_EQ(kept_entries, generated_entries);
            const std::map<std::string, Months> generated = plan();

            AKTUALIZUJ();
            const std::string next = params[3].text_or();
            if (next.substr(4, 2) != "BZ" && next <= end) continue;  // the period goes on: nothing booked yet
            const std::map<std::string, Months> books = booked();
            for (const Card& c : cards) {
                SCOPED_TRACE(c.nrinw + " " + end);
                const auto b = books.count(c.nrinw) ? in_period(books.at(c.nrinw), end, s)
                                                    : std::pair<int64_t, int64_t>{0, 0};
                EXPECT_EQ(b, in_period(kept.count(c.nrinw) ? kept.at(c.nrinw) : Months{}, end, s));
                EXPECT_EQ(b, in_period(generated.count(c.nrinw) ? generated.at(c.nrinw) : Months{}, end, s));
                // A linear card no document reaches yet: gross x rate over the periods of the year.
                bool reached = c.received;
                for (const Doc& d : docs)
                    reached = reached || (d.live && cards[d.card].nrinw == c.nrinw && month_of(d.month) <= end);
                if (!reached && !c.seasonal && c.brought_in == 0 && std::string(c.methods.rodzamk) == "L" &&
                    std::string(c.methods.rodzamp) == "L") {
                    auto share = [&](double rate) {
                        return static_cast<int64_t>(
                            std::llround(static_cast<double>(c.gross) * rate / 100 / periods));
                    };
                    EXPECT_EQ(b, std::make_pair(share(c.methods.stawkak), share(c.methods.stawkap)));
                }
            }
        }
        ASSERT_EQ(params[3].text_or().substr(4, 2), "BZ");
        SCOPED_TRACE(log);

        // The card holds what its latest-dated documents give, of one day the latest saved; its yearly row
        // closes as the plan does.
        open(103);
        for (const Card& c : cards) {
            SCOPED_TRACE(c.nrinw);
            Methods methods = c.methods;
            std::string dzial, osoba, stan;
            std::vector<const Doc*> dated;
            for (const Doc& d : docs)
                if (d.live && cards[d.card].nrinw == c.nrinw) dated.push_back(&d);
            std::stable_sort(dated.begin(), dated.end(), [](const Doc* a, const Doc* b) { return a->when() < b->when(); });
            for (const Doc* d : dated) {
                if (d->klasa == "ZD" || d->klasa == "KB") methods = d->methods;
                if (d->klasa == "ZD") stan = "";
                if (d->klasa == "MM" || d->klasa == "PR") std::tie(dzial, osoba) = std::tie(d->dzial, d->osoba);
                if (d->klasa == "RO") stan = "Z";
            }
            dbf::select(103);
            dbf::go_top();
            while (!dbf::eof() && text::alltrim(dbf::get("NRINW").text_or()) != c.nrinw) dbf::skip();
            ASSERT_FALSE(dbf::eof());
            auto text_of = [](const char* f) { return std::string(text::alltrim(dbf::get(f).text_or())); };
            EXPECT_EQ(text_of("RODZAMK"), methods.rodzamk);
            EXPECT_EQ(dbf::get("STAWKAK").num_or(-1), methods.stawkak);
            EXPECT_EQ(dbf::get("WSPOLCZK").num_or(-1), methods.wspolczk);
            EXPECT_EQ(text_of("RODZAMP"), methods.rodzamp);
            EXPECT_EQ(dbf::get("STAWKAP").num_or(-1), methods.stawkap);
            EXPECT_EQ(dbf::get("WSPOLCZP").num_or(-1), methods.wspolczp);
            EXPECT_EQ(text_of("DZIAL"), dzial);
            EXPECT_EQ(text_of("OSOBA"), osoba);
            EXPECT_EQ(text_of("STAN"), stan);
        }
        dbf::close_all();
        const std::map<std::string, Closing> planned = plan_closing(), closed = books_closing();
        for (const Card& c : cards) {
            SCOPED_TRACE(c.nrinw);
            EXPECT_EQ(planned.count(c.nrinw) ? planned.at(c.nrinw) : Closing{}, closed.at(c.nrinw));
        }

        // What the year booked by card and side.
        const std::map<std::string, Months> books = booked();
        auto year_total = [&](const std::string& nrinw) {
            std::pair<int64_t, int64_t> sum{0, 0};
            if (books.count(nrinw))
                for (const auto& [m, amounts] : books.at(nrinw)) {
                    sum.first += amounts.first;
                    sum.second += amounts.second;
                }
            return sum;
        };
        for (const Card& c : cards) {
            SCOPED_TRACE(c.nrinw);
            const auto total = year_total(c.nrinw);
            // A one-time receipt no other document reaches is written off once, whole, on both sides: in this
            // year unless it came in the year's last month and is written off in the month after.
            if (c.received && c.methods.rodzamk[0] == 'J') {
                const bool next_year = c.received_month == 12 && params[7].text_or() == "N";
                const int64_t whole = next_year ? 0 : c.gross;
                EXPECT_EQ(total, std::make_pair(whole, whole)) << log;
            }
            // A linear card whose season changed books the year's rates, to the rounding of each period.
            if (c.seasonal && c.received_month == 0) {
                auto rate_of = [&](double rate) { return std::llround(static_cast<double>(c.gross) * rate / 100); };
                EXPECT_LE(std::llabs(total.first - rate_of(c.methods.stawkak)), periods) << log;
                EXPECT_LE(std::llabs(total.second - rate_of(c.methods.stawkap)), periods) << log;
            }
        }
    }
}

}  // namespace
}  // namespace vk::depreciation
