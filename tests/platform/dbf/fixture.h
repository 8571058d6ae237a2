// Shared setup of the table engine tests: a fresh directory as the drive root, a small stand-in compiler for key
// texts (field names joined with "+", and FIELD = "text" conditions), and error capture.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"

namespace vk::dbf::testing {

inline Expression field_expr(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '+') {
            parts.emplace_back(text::alltrim(std::string_view(text).substr(start, i - start)));
            start = i + 1;
        }
    }
    const size_t eq = text.find('=');
    if (eq != std::string::npos) {
        const std::string name(text::alltrim(std::string_view(text).substr(0, eq)));
        std::string lit(text::alltrim(std::string_view(text).substr(eq + 1)));
        lit = lit.substr(1, lit.size() - 2);
        return Expression{text, [name, lit] { return Value(text::rtrim(get(name).text()) == lit); }};
    }
    return Expression{text, [parts]() -> Value {
                          if (parts.size() == 1) return get(parts[0]);
                          std::string out;
                          for (const auto& p : parts) out += get(p).text();
                          return Value(out);
                      }};
}

inline Expression fn_expr(std::string text, std::function<Value()> fn) { return Expression{std::move(text), std::move(fn)}; }

class DbfTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("vk_dbf_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        os::set_root(dir_);
        set_compiler([](std::string_view t, bool) { return field_expr(std::string(t)); });
        set_deleted_hidden(false);
        select(1);
    }
    void TearDown() override {
        close_all();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path host(const std::string& name) const { return dir_ / name; }

    // Runs fn and returns the errors raised meanwhile (each answered with the default).
    template <class Fn>
    std::vector<ErrorInfo> errors_of(Fn&& fn) {
        std::vector<ErrorInfo> seen;
        ErrorHandlerScope scope([&](ErrorInfo& e) {
            seen.push_back(e);
            return ErrorAnswer{};
        });
        fn();
        return seen;
    }

    // A table NAME C20, VALUE N10.2, DAY D, OK L with n records NAME "R<i>", VALUE i * 1.5.
    void make_people(const std::string& path, int n, bool memo = false) {
        Structure s{{"NAME", 'C', 20, 0}, {"VALUE", 'N', 10, 2}, {"DAY", 'D', 8, 0}, {"OK", 'L', 1, 0}};
        if (memo) s.push_back({"NOTE", 'M', 10, 0});
        ASSERT_TRUE(create(path, s));
        ASSERT_TRUE(use(path, OpenOptions{.exclusive = true, .read_only = false, .alias = ""}));
        for (int i = 1; i <= n; ++i) {
            ASSERT_TRUE(append());
            put("NAME", Value("R" + std::to_string(i)));
            put("VALUE", Value(i * 1.5));
            put("DAY", Value(Date::from_ymd(2024, 1, 1) + i));
            put("OK", Value(i % 2 == 0));
        }
        close();
    }

    std::filesystem::path dir_;
};

}  // namespace vk::dbf::testing
