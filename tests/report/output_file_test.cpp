// --output's file: replaced whole or not at all.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "output_file.h"

namespace {

namespace fs = std::filesystem;
using Status = report::WriteOutcome::Status;

fs::path Scratch(const std::string& name) {
    const fs::path dir = fs::path(testing::TempDir()) / ("output-" + name + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::size_t Entries(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(OutputFile, AReaderNeverSeesAPartialFileDuringAThousandRewrites) {
    const fs::path dir = Scratch("atomic");
    const fs::path file = dir / "therminel.prom";
    // Two contents of different sizes, each ending in a marker a partial file would lack.
    const std::string a = std::string(100000, 'a') + "END-A\n";
    const std::string b = std::string(3000, 'b') + "END-B\n";
    ASSERT_EQ(report::ReplaceFile(file.string(), a).status, Status::Written);

    std::atomic<bool> done{false};
    std::size_t reads = 0, bad = 0;
    std::string example;
    std::thread reader([&] {
        while (!done.load()) {
            const std::string seen = Read(file);
            ++reads;
            if (seen != a && seen != b) {
                ++bad;
                example = seen.substr(0, 40) + "... (" + std::to_string(seen.size()) + " bytes)";
            }
        }
    });
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(report::ReplaceFile(file.string(), i % 2 ? a : b).status, Status::Written);
    done = true;
    reader.join();
    EXPECT_EQ(bad, 0u) << example;
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(Read(file), a);
    EXPECT_EQ(Entries(dir), 1u);  // no temporary file left behind
}

TEST(OutputFile, ModeIs0644WhateverTheUmask) {
    const fs::path dir = Scratch("mode");
    const mode_t old = umask(077);
    const auto outcome = report::ReplaceFile((dir / "x.prom").string(), "x 1\n");
    umask(old);
    ASSERT_EQ(outcome.status, Status::Written) << outcome.message;
    struct stat st {};
    ASSERT_EQ(stat((dir / "x.prom").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(OutputFile, BadTargetsAreNamedAndTouchNothing) {
    const fs::path dir = Scratch("bad");
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "plain") << "old";
    struct Case {
        std::string file;
        std::string message;
    } cases[] = {
        {(dir / "missing" / "x.prom").string(), "missing"},
        {(dir / "plain" / "x.prom").string(), "is not a folder"},
        {(dir / "sub").string(), "is a folder"},
        {(dir / "sub").string() + "/", "names a folder"},
        {"", "empty"},
    };
    for (const auto& c : cases) {
        const auto outcome = report::ReplaceFile(c.file, "new");
        EXPECT_EQ(outcome.status, Status::BadTarget) << c.file;
        EXPECT_NE(outcome.message.find(c.message), std::string::npos) << c.file << ": " << outcome.message;
    }
    EXPECT_EQ(Read(dir / "plain"), "old");
    EXPECT_EQ(Entries(dir), 2u);
    EXPECT_EQ(Entries(dir / "sub"), 0u);
}

}  // namespace
