// Several files replaced together are never half new and half old: not when the disk fills while
// the new files are written, not when a rename fails, not when the process is killed at any step
// (the next run finishes or undoes what it finds).
#include "base/file_set.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

namespace pipsim {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

class FileSetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("pipsim-fileset-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "sub");
  }
  void TearDown() override {
    SetWriteFaultHook(nullptr);
    SetRenameFaultHook(nullptr);
    fs::remove_all(folder_);
  }

  // Two targets that exist and one that does not.
  void WriteOld() {
    for (fs::path p : {folder_ / "sub/a.bin", folder_ / "sub/b.bin"}) fs::remove(p);
    fs::remove(folder_ / "sub/c.bin");
    WriteFileAtomically(folder_ / "sub/a.bin", Bytes("old a"));
    WriteFileAtomically(folder_ / "sub/b.bin", Bytes("old b"));
  }
  std::vector<FileReplacement> NewFiles() const {
    return {{folder_ / "sub/a.bin", Bytes("new a, longer")},
            {folder_ / "sub/b.bin", Bytes("new b")},
            {folder_ / "sub/c.bin", Bytes("new c")}};
  }
  // "old", "new" or "mixed": what the three targets hold; and nothing else is left over.
  std::string State() const {
    int fresh = 0, old = 0;
    for (const char* name : {"a", "b", "c"}) {
      const fs::path p = folder_ / "sub" / (std::string(name) + ".bin");
      if (!fs::exists(p)) {
        old += std::string(name) == "c";
        continue;
      }
      const std::vector<uint8_t> bytes = ReadWholeFile(p);
      const std::string text(bytes.begin(), bytes.end());
      fresh += text.starts_with("new");
      old += text.starts_with("old");
    }
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      if (entry.is_regular_file()) names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    const bool tidy = names == std::vector<std::string>{"a.bin", "b.bin", "c.bin"} ||
                      names == std::vector<std::string>{"a.bin", "b.bin"};
    if (!tidy) {
      std::string all;
      for (const auto& n : names) all += n + " ";
      return "leftovers: " + all;
    }
    if (fresh == 3) return "new";
    if (old == 3) return "old";
    return "mixed";
  }
  fs::path folder_;
};

TEST_F(FileSetTest, ReplacesEveryFileAndLeavesNothingElse) {
  WriteOld();
  ReplaceFilesTogether(folder_, NewFiles());
  EXPECT_EQ(State(), "new");
  EXPECT_TRUE(FinishInterruptedReplace(folder_).empty());
}

// The disk fills at each file written (the three new files, then the journal): nothing changes,
// and the error says so.
TEST_F(FileSetTest, ADiskThatFillsAtAnyFileChangesNothing) {
  for (int failAt = 0; failAt < 4; ++failAt) {
    SCOPED_TRACE(failAt);
    WriteOld();
    int writes = 0;
    SetWriteFaultHook([&](WriteStep step, const fs::path&) {
      return step == WriteStep::kWrite && writes++ == failAt;
    });
    try {
      ReplaceFilesTogether(folder_, NewFiles());
      FAIL() << "replaced";
    } catch (const ReplaceError& e) {
      EXPECT_TRUE(e.nothingChanged) << e.what();
    }
    SetWriteFaultHook(nullptr);
    EXPECT_EQ(State(), "old");
  }
}

// A rename fails at each of the swaps: the swaps made are undone.
TEST_F(FileSetTest, ARenameThatFailsIsUndone) {
  for (int failAt = 0; failAt < 5; ++failAt) {
    SCOPED_TRACE(failAt);
    WriteOld();
    int renames = 0;
    SetRenameFaultHook([&](const fs::path&) { return renames++ == failAt; });
    try {
      ReplaceFilesTogether(folder_, NewFiles());
      FAIL() << "replaced";
    } catch (const ReplaceError& e) {
      EXPECT_TRUE(e.nothingChanged) << e.what();
      EXPECT_NE(std::string(e.what()).find("every file was put back"), std::string::npos);
    }
    SetRenameFaultHook(nullptr);
    EXPECT_EQ(State(), "old");
  }
}

// When even the undo fails, the error names each file as new or as before, and the next run puts
// the folder in order.
TEST_F(FileSetTest, WhenTheUndoFailsTooEachFileIsNamedAndTheNextRunSettlesIt) {
  WriteOld();
  int renames = 0;
  // The last swap (c) fails, and so does putting b's old file back.
  SetRenameFaultHook([&](const fs::path&) {
    ++renames;
    return renames == 5 || renames == 6;
  });
  try {
    ReplaceFilesTogether(folder_, NewFiles());
    FAIL() << "replaced";
  } catch (const ReplaceError& e) {
    EXPECT_FALSE(e.nothingChanged);
    const std::string message = e.what();
    EXPECT_NE(message.find("these files are new: " + (folder_ / "sub/b.bin").string() + ";"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("these are as before: " + (folder_ / "sub/a.bin").string() + ", " +
                           (folder_ / "sub/c.bin").string()),
              std::string::npos)
        << message;
  }
  SetRenameFaultHook(nullptr);
  EXPECT_EQ(State().substr(0, 9), "leftovers") << "the journal and b's old file wait";
  EXPECT_FALSE(FinishInterruptedReplace(folder_).empty());
  EXPECT_EQ(State(), "old");
}

// The process is killed before each step that touches the disk; the next run finds all new or
// all old, never a mix, and nothing left over.
TEST_F(FileSetTest, AKillAtAnyStepIsFinishedOrUndoneByTheNextRun) {
  int kills = 0;
  std::set<std::string> outcomes;
  for (int killAt = 0;; ++killAt) {
    SCOPED_TRACE(killAt);
    WriteOld();
    pid_t child = ::fork();
    if (child == 0) {
      int steps = 0;
      SetWriteFaultHook([&](WriteStep, const fs::path&) {
        if (steps++ == killAt) ::_exit(9);
        return false;
      });
      SetRenameFaultHook([&](const fs::path&) {
        if (steps++ == killAt) ::_exit(9);
        return false;
      });
      ReplaceFilesTogether(folder_, NewFiles());
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    FinishInterruptedReplace(folder_);
    const std::string state = State();
    EXPECT_TRUE(state == "new" || state == "old") << state;
    outcomes.insert(state);
    if (WEXITSTATUS(status) == 0) break;  // the replacement ran to its end
    ++kills;
  }
  EXPECT_GE(kills, 20) << "every write step and every rename";
  EXPECT_EQ(outcomes, (std::set<std::string>{"new", "old"}));
}

// A new file lost after the journal was written: the next run cannot go forward, so it goes back.
TEST_F(FileSetTest, AMissingNewFileTurnsTheNextRunBack) {
  WriteOld();
  int renames = 0;
  pid_t child = ::fork();
  if (child == 0) {
    SetRenameFaultHook([&](const fs::path&) {
      if (renames++ == 2) ::_exit(9);  // a.bin swapped, b.bin not yet
      return false;
    });
    ReplaceFilesTogether(folder_, NewFiles());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::remove(NewFileFor(folder_ / "sub/c.bin"));
  const std::vector<std::string> done = FinishInterruptedReplace(folder_);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NE(done[0].find("undid"), std::string::npos);
  EXPECT_EQ(State(), "old");
}

}  // namespace
}  // namespace pipsim
