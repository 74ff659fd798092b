// Runs the real app (all five screens, real files, real history) from a parsed script: headless,
// or rendering every frame off-screen with the SDL backend so that screenshots show what a
// player would see.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>

#include "host/host.h"
#include "tools/drive/script.h"

namespace pipsim {
class FontCache;
class OffscreenRenderer;
}  // namespace pipsim

namespace pipsim::drive {

struct DriverOptions {
  std::filesystem::path dataFolder;       // empty: a fresh folder under the temporary folder
  std::filesystem::path resourcesFolder;  // the installed resources
  int width = 1280;
  int height = 720;
  bool headless = false;
  std::string scriptName = "script";
};

class Driver {
 public:
  Driver(DriverOptions options, std::ostream& out, std::ostream& err);
  ~Driver();

  // Runs the commands in order; 0 when all passed, 1 at the first failure (reported on err).
  int Run(const Script& script);

  Host* host() { return host_.get(); }

 private:
  bool Execute(const Command& c);
  bool Start();
  bool Frame();
  bool Frames(int n);
  bool Fail(const std::string& message);
  bool Expect(const Command& c);
  bool Click(const std::string& label);
  bool Choose(const std::string& dropdown, const std::string& item);
  bool TapAt(Vec2 p);
  bool Screenshot(const std::filesystem::path& file);
  bool Dump(const std::filesystem::path& file);
  Vec2 ToPixels(double x, double y) const;
  Dropdown* FindDropdown(const std::string& name);
  std::string VisibleTexts();
  std::string DropdownNames();

  DriverOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<FontCache> fonts_;
  std::unique_ptr<OffscreenRenderer> renderer_;
  InputTracker tracker_;
  int64_t frame_ = 0;
  size_t errorsSeen_ = 0;
  const Command* current_ = nullptr;
  std::set<std::string> shownThisCommand_;
  std::set<std::string> shownLastCommand_;
};

}  // namespace pipsim::drive
