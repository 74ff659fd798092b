// The driver's soak: random inputs to whichever screen is open, with the checks that the app
// stays sound between them (labels show finite numbers, the back key reaches the main menu, every
// saved file loads when the app starts again on the folder).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>

#include "app/app_core.h"
#include "host/sdl/offscreen.h"
#include "host/sdl/sdl_text.h"
#include "persistence/auto_trader_store.h"
#include "persistence/save_load.h"
#include "tools/drive/driver.h"

namespace pipsim::drive {
namespace {

std::string Quote(const std::string& s) {
  return "\"" + s + "\"";
}

// A command as a script line would give it, for the soak's events.
Command Make(const char* name, std::vector<double> numbers) {
  Command c;
  c.name = name;
  c.numbers = std::move(numbers);
  return c;
}

}  // namespace

bool Driver::Shown(const Widget* w) {
  const std::vector<Widget*> visible = host_->VisibleWidgets();
  return std::find(visible.begin(), visible.end(), w) != visible.end();
}

std::string NotFiniteLabel(Host& host) {
  for (Widget* w : host.VisibleWidgets()) {
    if (w->kind() != WidgetKind::kLabel) continue;
    const std::string& t = static_cast<Label*>(w)->text;
    // Whole words only: "Financial" is fine, "nan" and "-inf" are not.
    std::string word;
    for (size_t i = 0; i <= t.size(); ++i) {
      const char ch = i < t.size() ? t[i] : ' ';
      if (std::isalpha(static_cast<unsigned char>(ch))) {
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        continue;
      }
      if (word == "nan" || word == "inf" || word == "infinity") return t;
      word.clear();
    }
  }
  return "";
}

bool Driver::LabelsAreFinite() {
  const std::string shown = NotFiniteLabel(*host_);
  return shown.empty() || Fail("a label shows a number that is not finite: " + Quote(shown));
}

bool Driver::BackToMainMenu() {
  for (int press = 0; press < 6; ++press) {
    if (host_->quitRequested() || host_->screenName() == "MainMenuScene") return true;
    tracker_.BackKey(true);
    if (!Frame()) return false;
    tracker_.BackKey(false);
    if (!host_->quitRequested() && !Frame()) return false;
  }
  if (host_->quitRequested() || host_->screenName() == "MainMenuScene") return true;
  return Fail("the back key did not reach the main menu in 6 presses; the app shows " +
              host_->screenName());
}

bool Driver::RestartOnSavedFiles() {
  // Release everything a finger might still hold, so that the next run starts clean.
  tracker_.FingerUp(1, {0, 0});
  tracker_.FingerUp(2, {0, 0});
  tracker_.PointerUp(host_->input().pointer, false);
  host_->SetTextMetrics(nullptr);
  host_.reset();
  renderer_.reset();
  fonts_.reset();
  ResetAppState();
  errorsSeen_ = 0;
  // Every file the app wrote loads again as the next run reads it.
  std::string problem;
  try {
    SaveLoad::SetDataFolder(options_.dataFolder);
    SaveLoad::Load(false);
    AutoTraderStore::LoadAll(false);
  } catch (const std::exception& e) {
    problem = e.what();
  }
  ResetAppState();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(options_.dataFolder, ec)) {
    if (entry.path().filename().string().find(".damaged") != std::string::npos) {
      problem += " " + entry.path().filename().string() + " was moved aside";
    }
  }
  if (!problem.empty()) return Fail("a saved file does not load:" + problem);
  return Start();
}

bool Driver::SoakEvent(std::mt19937_64& rng) {
  auto uniform = [&rng](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(rng);
  };
  auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  ++soakScreens_[host_->screenName()];
  auto note = [this](std::string s) {
    soakTrail_.push_back(host_->screenName() + ": " + std::move(s));
    if (soakTrail_.size() > 12) soakTrail_.pop_front();
  };
  auto run = [this](Command c) { return Execute(c); };
  std::vector<Button*> buttons;
  std::vector<Dropdown*> dropdowns;
  for (Widget* w : host_->VisibleWidgets()) {
    if (w->kind() == WidgetKind::kButton) buttons.push_back(static_cast<Button*>(w));
    if (w->kind() == WidgetKind::kDropdown) dropdowns.push_back(static_cast<Dropdown*>(w));
  }
  const int kind = static_cast<int>(pick(100));
  if (kind < 20) {
    const double x = uniform(0, 1), y = uniform(0, 1);
    note("tap " + std::to_string(x) + " " + std::to_string(y));
    return run(Make("tap", {x, y}));
  }
  if (kind < 35 && !buttons.empty()) {
    Button* b = buttons[pick(buttons.size())];
    note("click " + Quote(b->label()->text));
    return TapAt(b->rect().Center());
  }
  if (kind < 55 && !dropdowns.empty()) {
    Dropdown* d = dropdowns[pick(dropdowns.size())];
    if (d->options().empty()) return true;
    const int row = static_cast<int>(pick(d->options().size()));
    note("choose " + Quote(d->captionText()->text) + " " + Quote(d->options()[row]));
    // Another open list may cover this one, and the tap that would open it only closes that.
    if (!d->IsOpen()) {
      if (!TapAt(d->rect().Center())) return false;
      // That tap may also have rebuilt the screen's widgets, this dropdown among them.
      if (host_->quitRequested() || !Shown(d) || !d->IsOpen()) return true;
    }
    return ChooseRow(d, row);
  }
  if (kind < 63) {
    const double x0 = uniform(0, 1), y0 = uniform(0, 1), x1 = uniform(0, 1), y1 = uniform(0, 1);
    const double steps = static_cast<double>(1 + pick(6));
    note("press " + std::to_string(x0) + " " + std::to_string(y0) + " / drag " +
         std::to_string(x1) + " " + std::to_string(y1));
    if (!run(Make("press", {x0, y0}))) return false;
    if (host_->quitRequested()) return true;
    if (!run(Make("drag", {x1, y1, steps}))) return false;
    if (host_->quitRequested()) return true;
    return run(Make("release", {}));
  }
  if (kind < 69) {
    const double x = uniform(0.05, 0.95), y = uniform(0.3, 0.95), scale = uniform(0.4, 2.5);
    note("pinch " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(scale));
    return run(Make("pinch", {x, y, scale, static_cast<double>(1 + pick(8))}));
  }
  if (kind < 76) {
    const double x = uniform(0, 1), y = uniform(0, 1);
    const double steps = static_cast<double>(static_cast<int>(pick(13)) - 6);
    note("wheel " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(steps));
    return run(Make("wheel", {x, y, steps}));
  }
  if (kind < 81) {
    note("key back");
    Command back = Make("key", {});
    back.kind = "back";
    back.key.back = true;
    return run(back);
  }
  if (kind < 86) {
    note("tap 0.95 0.25 (play or pause)");
    return run(Make("tap", {0.95, 0.25}));
  }
  if (kind < 92) {
    // The trading screen's keys, sometimes held so that they repeat.
    static const char* const kKeys[] = {"space",      "right", "shift+right", "up", "down",
                                        "plus",       "minus", "b",           "s",  "ctrl+left",
                                        "ctrl+right", "home",  "end"};
    const char* name = kKeys[pick(std::size(kKeys))];
    const double frames = pick(4) == 0 ? static_cast<double>(2 + pick(20)) : 1;
    note("hold " + std::string(name) + " " + std::to_string(static_cast<int>(frames)));
    KeyChord chord;
    std::string error;
    ParseKeyChord(name, chord, error);
    return PressKey(chord.press, frames, true);
  }
  const double n = static_cast<double>(1 + pick(40));
  note("frames " + std::to_string(static_cast<int>(n)));
  return run(Make("frames", {n}));
}

int Driver::Soak(uint64_t seed, int events) {
  std::mt19937_64 rng(seed);
  soakTrail_.clear();
  auto failed = [&](int event) {
    err_ << "soak seed " << seed << " failed at event " << event << " of " << events
         << " (replay: --soak " << seed << " --events " << events << "); the last events:\n";
    for (const auto& e : soakTrail_) err_ << "  " << e << "\n";
    return 1;
  };
  if (!Start()) return failed(0);
  for (int i = 1; i <= events; ++i) {
    bool ok = SoakEvent(rng) && (host_->quitRequested() || LabelsAreFinite());
    if (ok && (host_->quitRequested() || i % 500 == 0 || i == events)) {
      ok = BackToMainMenu() && RestartOnSavedFiles();
    }
    if (!ok) return failed(i);
  }
  out_ << "soak seed " << seed << ": events by screen:";
  for (const auto& [screen, n] : soakScreens_) out_ << " " << screen << " " << n;
  out_ << "\n";
  return 0;
}

}  // namespace pipsim::drive
