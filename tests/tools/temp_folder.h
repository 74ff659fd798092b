// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/atomic_file.h"

namespace pipsim::testing {

class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    // The process id keeps two builds' suites (or two worktrees') out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("pipsim-tools-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    SetWriteFaultHook(nullptr);
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path WriteText(const std::string& name, const std::string& text) const {
    std::filesystem::path file = folder_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  // Every file under `folder`, recursively, as relative paths.
  static std::vector<std::string> FilesUnder(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    if (!std::filesystem::exists(folder)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) {
        files.push_back(std::filesystem::relative(entry.path(), folder).string());
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::filesystem::path folder_;
};

}  // namespace pipsim::testing
