// A fresh, empty folder for each test of a fixture, removed afterwards, and
// a way to read a file back whole.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

// `name` in the system's temporary folder, made this run's own: two runs
// of the tests at once (a developer's and CI's, or two builds') must not
// remove each other's files.
inline std::filesystem::path scratchPath(const std::string& name) {
  static const std::string run = std::to_string(std::random_device{}());
  return std::filesystem::temp_directory_path() / ("sk-" + run + "-" + name);
}

class ScratchDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = scratchPath(std::string(test->test_suite_name()) + "-" + test->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
};

// The whole content of a file, or empty when it cannot be read.
inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}
