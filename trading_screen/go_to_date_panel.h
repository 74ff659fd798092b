// Going to a date: a panel in the middle of the trading screen where the player picks a year,
// month, day and hour (and the minute on the 15- and 30-minute timeframes) in UTC from dropdowns,
// which work with a finger on a phone as well as with a mouse. It says where the replay stands and
// where the choice leads, and offers "Go" only for a time after the live bar within the history:
// the past of a game stays as it was played. The screen then plays the bars in between at the
// top speed and shows its progress here.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "market/bar_time.h"
#include "market/data_holder.h"

namespace pipsim {

class GoToDatePanel {
 public:
  struct Hooks {
    // "Go": the screen plays forward to `bar`, which lies after the live index.
    std::function<void(int bar)> go;
  };

  GoToDatePanel(Host& host, const DataHolder& holder, int minutesPerBar, int fontSize, Hooks hooks);
  ~GoToDatePanel();
  GoToDatePanel(const GoToDatePanel&) = delete;
  GoToDatePanel& operator=(const GoToDatePanel&) = delete;

  // Every frame while open: lays the panel out again for a new screen size.
  void Frame();
  void Close();
  bool IsOpen() const { return open_; }

  // While the screen plays to the chosen bar the choices are gone and the panel says how far it
  // has come.
  void ShowProgress(int barsDone, int barsInAll);

  // The chosen UTC time, the bar it leads to (-1: none after the live index within the
  // history) and the panel's line about it.
  UtcTime Chosen() const { return chosen_; }
  int TargetBar() const;
  std::string Preview() const;
  // Chooses a time as the dropdowns would (the tests' and the driver's way in).
  void Choose(const UtcTime& time);

  Panel* panel() const { return panel_; }
  // The size of the panel's texts and dropdown captions.
  int FontSize() const { return font_; }

 private:
  void Build();
  void FillDays();
  void Update();
  void OnDropdown();

  Host& host_;
  const DataHolder& holder_;
  int minutesPerBar_;
  int fontSize_;  // the screen's text size; the panel's is at least this
  int font_ = 0;
  Hooks hooks_;
  bool open_ = true;
  bool going_ = false;
  int builtWidth_ = 0;
  int builtHeight_ = 0;

  UtcTime chosen_;
  std::vector<int> years_;

  Panel* panel_ = nullptr;
  Label* title_ = nullptr;
  Label* where_ = nullptr;
  Label* preview_ = nullptr;
  Dropdown* year_ = nullptr;
  Dropdown* month_ = nullptr;
  Dropdown* day_ = nullptr;
  Dropdown* hour_ = nullptr;
  Dropdown* minute_ = nullptr;  // only where bars are shorter than an hour
  std::vector<Label*> names_;   // above the dropdowns
  Panel* progressTrack_ = nullptr;
  Panel* progressFill_ = nullptr;
  double done_ = 0;  // of the jump, 0 to 1
  Button* goButton_ = nullptr;
  Button* cancelButton_ = nullptr;
  std::string progress_;
};

}  // namespace pipsim
