// Shared setup of the table engine tests: a fresh directory as the drive root, the registered functions, and error
// capture.
#pragma once

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/calls/error.h"
#include "platform/dbf/dbf.h"
#include "platform/functions.h"
#include "platform/os/paths.h"
#include "platform/text/cp852.h"
#include "support/temp_root.h"

namespace vk::dbf::testing {

// Options opening a table shared under the alias.
inline OpenOptions shared_as(const std::string& alias) {
    return OpenOptions{.exclusive = false, .read_only = false, .alias = alias};
}

inline std::string file_bytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline Expression fn_expr(std::string text, std::function<Value()> fn) { return Expression{std::move(text), std::move(fn)}; }

class DbfTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_.emplace("vk-dbf");
        dir_ = root_->path();
        static const bool registered = (register_platform_functions(), true);
        (void)registered;
        set_compiler(nullptr);
        set_deleted_hidden(false);
        select(1);
    }
    void TearDown() override {
        close_all();
        root_.reset();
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

    std::optional<test::TempRoot> root_;
    std::filesystem::path dir_;
};

}  // namespace vk::dbf::testing
