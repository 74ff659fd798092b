#include "base/atomic_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace pipsim {
namespace {

namespace fs = std::filesystem;

class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        fs::temp_directory_path() /
        ("pipsim-atomic-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    SetWriteFaultHook(nullptr);
    fs::remove_all(folder_);
  }
  static std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
  size_t FilesInFolder() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }
  fs::path folder_;
};

TEST_F(AtomicFileTest, WritesAndReplaces) {
  fs::path file = folder_ / "a.gd";
  WriteFileAtomically(file, Bytes("first"));
  WriteFileAtomically(file, Bytes("second"));
  EXPECT_EQ(ReadWholeFile(file), Bytes("second"));
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(AtomicFileTest, AFailureAtAnyStepKeepsThePreviousFileAndLeavesNoTemporary) {
  for (WriteStep failing :
       {WriteStep::kOpen, WriteStep::kWrite, WriteStep::kFlush, WriteStep::kRename}) {
    fs::path file = folder_ / "a.gd";
    WriteFileAtomically(file, Bytes("previous"));
    SetWriteFaultHook([failing](WriteStep step, const fs::path&) { return step == failing; });
    EXPECT_THROW(WriteFileAtomically(file, Bytes("new contents")), FileError);
    SetWriteFaultHook(nullptr);
    EXPECT_EQ(ReadWholeFile(file), Bytes("previous")) << static_cast<int>(failing);
    EXPECT_EQ(FilesInFolder(), 1u) << static_cast<int>(failing);
  }
}

TEST_F(AtomicFileTest, MissingFolderAndMissingFileAreReportedByName) {
  fs::path file = folder_ / "no-such-folder" / "a.gd";
  try {
    WriteFileAtomically(file, Bytes("x"));
    FAIL() << "expected a FileError";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("a.gd"), std::string::npos);
  }
  EXPECT_THROW(ReadWholeFile(folder_ / "missing.gd"), FileError);
  EXPECT_THROW(ReadWholeFile(folder_), FileError);  // a folder is no file
}

}  // namespace
}  // namespace pipsim
