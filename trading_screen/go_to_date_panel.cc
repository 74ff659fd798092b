#include "trading_screen/go_to_date_panel.h"

#include <algorithm>
#include <cstdio>

#include "market/trade_constants.h"
#include "screens/widget_placement.h"

namespace pipsim {
namespace {

constexpr Vec2 kPanelTopRight{0.96f, 0.86f};
constexpr Vec2 kPanelBottomLeft{0.04f, 0.22f};
constexpr Color kPanelColor{0.09f, 0.1f, 0.13f, 1};
constexpr Color kText{0.85f, 0.85f, 0.85f, 1};
constexpr Color kTitle{0.8f, 0.8f, 0.4f, 1};
constexpr Color kWarn{1, 0.55f, 0.4f, 1};

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string TwoDigits(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v);
  return text;
}

double TimeAt(const DataHolder& h, int index) {
  if (h.dataPoints.empty()) return 0;
  index = std::clamp(index, 0, static_cast<int>(h.dataPoints.size()) - 1);
  return h.dataPoints[static_cast<size_t>(index)][bar::kTime];
}

// The chart's right-most drawn bar at the live edge.
int LastDrawn(const DataHolder& h) {
  return std::max(0, h.currentDataPoint - 1);
}

}  // namespace

GoToDatePanel::GoToDatePanel(Host& host, const DataHolder& holder, int minutesPerBar, int fontSize,
                             Hooks hooks)
    : host_(host),
      holder_(holder),
      minutesPerBar_(std::max(1, minutesPerBar)),
      fontSize_(std::max(8, fontSize)),
      hooks_(std::move(hooks)) {
  const UtcTime now = UtcFromSeconds(TimeAt(holder_, LastDrawn(holder_)));
  const UtcTime end = UtcFromSeconds(TimeAt(holder_, static_cast<int>(holder_.dataPoints.size())));
  for (int y = now.year; y <= std::max(now.year, end.year); ++y) years_.push_back(y);
  // A day after the chart's last bar, at its hour: a step a player is likely to want, and always
  // within the offered years (or the history's last bar, where that is sooner).
  const double next = std::min(TimeAt(holder_, LastDrawn(holder_)) + 86400,
                               TimeAt(holder_, static_cast<int>(holder_.dataPoints.size())));
  chosen_ = UtcFromSeconds(next);
  chosen_.second = 0;
  chosen_.minute = minutesPerBar_ < 60 ? chosen_.minute / 15 * 15 : 0;
  Build();
}

GoToDatePanel::~GoToDatePanel() {
  Close();
}

void GoToDatePanel::Close() {
  if (panel_ != nullptr) panel_->Destroy();
  panel_ = nullptr;
  year_ = month_ = day_ = hour_ = minute_ = nullptr;
  open_ = false;
}

void GoToDatePanel::Build() {
  if (panel_ != nullptr) panel_->Destroy();
  builtWidth_ = host_.screenWidth();
  builtHeight_ = host_.screenHeight();
  panel_ = host_.canvas().AddPanel("Panel");
  AdjustRect(*panel_, kPanelTopRight, kPanelBottomLeft);
  panel_->color = kPanelColor;

  auto text = [&](Vec2 topRight, Vec2 bottomLeft, Color color, TextAlign align) {
    Label* l = CreateText(*panel_, "InfoText", topRight, bottomLeft);
    l->color = color;
    l->fontSize = fontSize_;
    l->alignment = align;
    return l;
  };
  title_ = text({0.97f, 0.98f}, {0.03f, 0.86f}, kTitle, TextAlign::kMiddleLeft);
  title_->text = "Go to a date (UTC)";
  where_ = text({0.97f, 0.86f}, {0.03f, 0.74f}, kText, TextAlign::kUpperLeft);
  where_->text = "The chart stands at " + FormatBarTime(TimeAt(holder_, LastDrawn(holder_))) + ".";

  // One row of dropdowns, the year widest.
  const bool minutes = minutesPerBar_ < 60;
  std::vector<float> shares = {1.3f, 1, 0.9f, 1.1f};
  if (minutes) shares.push_back(0.9f);
  float sum = 0;
  for (float s : shares) sum += s;
  float x = 0.03f;
  const float usable = 0.94f;
  auto next = [&](size_t i) {
    const float w = usable * shares[i] / sum;
    const Vec2 tr{x + w - 0.01f, 0.63f}, bl{x, 0.5f};
    x += w;
    return std::pair{tr, bl};
  };
  // Each dropdown shows the value chosen; what it is for stands above it.
  auto dropdown = [&](size_t i, const std::string& captionEntry,
                      const std::vector<std::string>& items) {
    const auto [tr, bl] = next(i);
    Label* name = text({tr.x, 0.72f}, {bl.x, 0.63f}, kTitle, TextAlign::kMiddleLeft);
    name->text = captionEntry;
    Dropdown* d = CreatePanelDropdown(*panel_, tr, bl, "PanelDropdown");
    FillDropdown(*d, captionEntry, items, captionEntry, fontSize_,
                 TradeConstants::itemTextFontSize);
    d->onValueChanged = [this](int) { OnDropdown(); };
    return d;
  };
  std::vector<std::string> years, months, hours;
  for (int y : years_) years.push_back(std::to_string(y));
  for (const char* m : kMonths) months.push_back(m);
  for (int h = 0; h < 24; ++h) hours.push_back(TwoDigits(h) + ":00");
  year_ = dropdown(0, "Year", years);
  month_ = dropdown(1, "Month", months);
  day_ = dropdown(2, "Day", {});
  hour_ = dropdown(3, "Hour", hours);
  minute_ = minutes ? dropdown(4, "Minute", {":00", ":15", ":30", ":45"}) : nullptr;
  FillDays();

  preview_ = text({0.97f, 0.46f}, {0.03f, 0.28f}, kText, TextAlign::kUpperLeft);

  cancelButton_ = CreateButton(*panel_, {0.48f, 0.22f}, {0.03f, 0.04f}, "IndicatorButton");
  SetButtonLabel(*cancelButton_, "Cancel", fontSize_, {1, 1, 1, 1});
  cancelButton_->onClick = [this] { Close(); };
  goButton_ = CreateButton(*panel_, {0.97f, 0.22f}, {0.52f, 0.04f}, "IndicatorButton");
  SetButtonLabel(*goButton_, "Go", fontSize_, {1, 1, 1, 1});
  goButton_->onClick = [this] {
    const int bar = TargetBar();
    if (bar < 0 || going_) return;
    if (hooks_.go) hooks_.go(bar);
  };
  Update();
}

void GoToDatePanel::FillDays() {
  const int days = DaysInMonth(chosen_.year, chosen_.month);
  chosen_.day = std::clamp(chosen_.day, 1, std::max(1, days));
  std::vector<std::string> items;
  for (int d = 1; d <= days; ++d) items.push_back(std::to_string(d));
  FillDropdown(*day_, "Day", items, "Day", fontSize_, TradeConstants::itemTextFontSize);
  // The dropdowns show the chosen time.
  const auto yearAt = std::find(years_.begin(), years_.end(), chosen_.year);
  year_->SetValueWithoutNotify(
      yearAt == years_.end() ? 0 : static_cast<int>(yearAt - years_.begin()) + 1);
  month_->SetValueWithoutNotify(chosen_.month);
  day_->SetValueWithoutNotify(chosen_.day);
  hour_->SetValueWithoutNotify(chosen_.hour + 1);
  if (minute_ != nullptr) minute_->SetValueWithoutNotify(chosen_.minute / 15 + 1);
}

void GoToDatePanel::OnDropdown() {
  // The caption entry (value 0) chooses nothing: the field keeps its value.
  if (year_->value() > 0) chosen_.year = years_[static_cast<size_t>(year_->value() - 1)];
  if (month_->value() > 0) chosen_.month = month_->value();
  if (day_->value() > 0) chosen_.day = day_->value();
  if (hour_->value() > 0) chosen_.hour = hour_->value() - 1;
  if (minute_ != nullptr && minute_->value() > 0) chosen_.minute = (minute_->value() - 1) * 15;
  FillDays();
  Update();
}

void GoToDatePanel::Choose(const UtcTime& time) {
  chosen_ = time;
  chosen_.second = 0;
  FillDays();
  Update();
}

int GoToDatePanel::TargetBar() const {
  const int bar = FirstBarAtOrAfter(holder_.dataPoints, SecondsFromUtc(chosen_));
  return bar > holder_.currentDataPoint ? bar : -1;
}

std::string GoToDatePanel::Preview() const {
  const int bar = FirstBarAtOrAfter(holder_.dataPoints, SecondsFromUtc(chosen_));
  if (bar < 0) return "The history ends before that time.";
  if (bar <= holder_.currentDataPoint) {
    return "That time has been played already: the replay only goes forward.";
  }
  // Said by the chosen time, not by the bar it leads to: the panel tells nothing of bars the
  // chart has not drawn.
  return "Plays forward to the first bar at or after " + FormatBarTime(SecondsFromUtc(chosen_)) +
         ", as at the top speed.";
}

void GoToDatePanel::Update() {
  if (panel_ == nullptr) return;
  const bool can = TargetBar() >= 0;
  preview_->text = going_ ? progress_ : Preview();
  preview_->color = can || going_ ? kText : kWarn;
  goButton_->interactable = can && !going_;
  setButtonColors(*goButton_, can ? Color{0.2f, 0.45f, 0.25f, 1} : Color{0.2f, 0.2f, 0.2f, 1},
                  can ? Color{0.12f, 0.35f, 0.18f, 1} : Color{0.16f, 0.16f, 0.16f, 1},
                  {0.3f, 0.6f, 0.35f, 1});
  goButton_->label()->color = can ? Color{1, 1, 1, 1} : Color{0.5f, 0.5f, 0.5f, 1};
  for (Widget* w :
       {static_cast<Widget*>(year_), static_cast<Widget*>(month_), static_cast<Widget*>(day_),
        static_cast<Widget*>(hour_), static_cast<Widget*>(minute_), static_cast<Widget*>(goButton_),
        static_cast<Widget*>(cancelButton_)}) {
    if (w != nullptr) w->SetActive(!going_);
  }
  // Long lines on a narrow screen shrink rather than run out of the panel.
  for (Label* l : {title_, where_, preview_}) {
    int size = fontSize_;
    const float room =
        static_cast<float>(builtWidth_) * (kPanelTopRight.x - kPanelBottomLeft.x) * 0.94f;
    const float lines = l == title_ ? 1 : 2;
    while (size > 8 && host_.metrics().Width(l->text, size) > room * lines * 0.95f) {
      size = size * 9 / 10;
    }
    l->fontSize = size;
  }
}

void GoToDatePanel::ShowProgress(int barsDone, int barsInAll) {
  going_ = true;
  const int percent = barsInAll > 0 ? static_cast<int>(100LL * barsDone / barsInAll) : 100;
  progress_ = "Playing forward to " + FormatBarTime(SecondsFromUtc(chosen_)) + ": " +
              std::to_string(percent) + "%";
  Update();
}

void GoToDatePanel::Frame() {
  if (!open_) return;
  if (host_.screenWidth() != builtWidth_ || host_.screenHeight() != builtHeight_) Build();
}

}  // namespace pipsim
