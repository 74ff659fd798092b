// Runs the real app (all five screens, real files, real history) from a parsed script: headless,
// or rendering every frame off-screen with the SDL backend so that screenshots show what a
// player would see.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "host/host.h"
#include "tools/drive/script.h"

namespace pipsim {
class FontCache;
class OffscreenRenderer;
}  // namespace pipsim

namespace pipsim::drive {

// The text of the first visible label that shows "nan", "inf" or "infinity" as a word, or "".
std::string NotFiniteLabel(Host& host);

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

  // Sends `events` random inputs drawn from `seed` (taps anywhere and on buttons, drags,
  // pinches, wheel steps, picks of a random item of a random visible dropdown, back keys, runs of
  // frames with the feed playing) to whichever screen is open. Every few hundred events, after a
  // quit and at the end it checks that the back key reaches the main menu within a few presses,
  // then starts the app again on the same folder after checking that every saved file loads. A
  // visible label showing a not-a-number or an infinity fails too. 0 when all held, 1 at the
  // first failure (reported on err with the seed and the event number; the same seed replays the
  // same events).
  int Soak(uint64_t seed, int events);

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
  bool ChooseRow(Dropdown* d, int row);
  // Presses a key and keeps it down `frames` frames (one is a tap), with the platform's repeats
  // or without, then lets it go.
  bool PressKey(const KeyPress& press, double frames, bool repeating);
  // Types digits and '.' as key taps.
  bool Type(const std::string& text);
  // Presses the newest chart level of `kind`, drags it to `price` and lets go (or holds it);
  // without a price, a tap on it.
  bool DragLine(const std::string& kind, std::optional<double> price, bool hold);
  bool SoakEvent(std::mt19937_64& rng);
  bool BackToMainMenu();
  bool RestartOnSavedFiles();
  bool LabelsAreFinite();
  // Whether `w` is still one of the visible widgets (a frame may have destroyed it).
  bool Shown(const Widget* w);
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
  std::map<std::string, int> soakScreens_;  // events sent to each screen
  std::deque<std::string> soakTrail_;       // the last soak events, for the failure report
};

}  // namespace pipsim::drive
