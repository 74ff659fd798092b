#include "trading_screen/account_summary.h"

#include <algorithm>

#include "autotrader/strategy_report.h"
#include "host/widget.h"
#include "market/live_feed.h"
#include "market/trading_user.h"
#include "screens/widget_placement.h"

namespace pipsim {

Panel* AccountSummary::panel_ = nullptr;
std::vector<Label*> AccountSummary::lines_;
Button* AccountSummary::cancelButton_ = nullptr;
Button* AccountSummary::equityCurveButton_ = nullptr;
Button* AccountSummary::strategyReportButton_ = nullptr;
Button* AccountSummary::againstChanceButton_ = nullptr;
std::vector<Label*> AccountSummary::reportLines_;
std::vector<Label*> AccountSummary::chanceLines_;
ResultHistogram AccountSummary::chanceHistogram_;
std::optional<stats::AgainstChance> AccountSummary::chance_;
AccountSummary::View AccountSummary::shown_ = AccountSummary::View::kSummary;
std::vector<double> AccountSummary::reportEquity_;
AccountSummaryScreen* AccountSummary::plt_ = nullptr;

namespace {

// Top and bottom edges of the eleven lines, in fractions of the screen height.
constexpr float kEdges[12] = {0.5f,    0.4688f, 0.4375f, 0.4063f, 0.375f,  0.3438f,
                              0.3125f, 0.2813f, 0.25f,   0.2188f, 0.1875f, 0.1563f};

constexpr const char* kShowReport = "Strategy Report";
constexpr const char* kShowSummary = "Account Summary";
constexpr const char* kShowChance = "Against Chance";

// The lines' places that the histogram against chance takes (the sixth to the tenth), the last
// place holding its axis; its frame runs across the screen but for a margin.
constexpr size_t kHistogramTop = 5;
constexpr size_t kHistogramBottom = 10;
constexpr float kHistogramLeft = 0.02f;
constexpr float kHistogramRight = 0.98f;

// A column of lines in the places of the eleven, title first.
std::vector<Label*> MakeLines(Widget& container, const std::vector<std::string>& texts,
                              int fontSize) {
  std::vector<Label*> made;
  for (size_t i = 0; i < texts.size() && i < 11; ++i) {
    Label* line = CreateText(container, "InfoText", {1, kEdges[i]}, {0, kEdges[i + 1]});
    line->fontSize = fontSize;
    line->color = i == 0 ? Color{0.8f, 0.8f, 0.4f, 1} : Color{0.8f, 0.8f, 0.8f, 1};
    line->text = texts[i];
    made.push_back(line);
  }
  return made;
}

// The lines are a 32nd of the screen high, and their text is sized to fit them: 35 pixels
// overflow a line on screens under 1,400 pixels high, and the longest report line is wider than
// a portrait screen at the height's size. `thirds` are texts that have a third of the histogram's
// width each.
int LinesFontSize(Host& host, const std::vector<std::string>& texts,
                  const std::vector<std::string>& thirds = {}) {
  const float line = (kEdges[0] - kEdges[1]) * static_cast<float>(host.screenHeight());
  int size = std::clamp(static_cast<int>(line * 0.72f), 6, AccountSummary::fontSize);
  const float width = static_cast<float>(host.screenWidth());
  const float third = width * (kHistogramRight - kHistogramLeft) / 3;
  auto fits = [&](int s) {
    // The text and the InfoText padding on both sides (0.35 of the size each).
    const auto within = [&](float room) {
      return [&, room](const std::string& t) {
        return host.metrics().Width(t, s) + 0.7f * static_cast<float>(s) + 2 <= room;
      };
    };
    return std::all_of(texts.begin(), texts.end(), within(width)) &&
           std::all_of(thirds.begin(), thirds.end(), within(third));
  };
  while (size > 6 && !fits(size)) --size;
  return size;
}

// The curve that goes with the lines on show: trade by trade, or bar by bar for the report.
const std::vector<double>* ShownCurve() {
  if (AccountSummary::reportShown()) return &AccountSummary::reportEquity();
  return &TradingUser::currentUser->tradeController.equityCurve;
}

// Puts `texts` on `lines`, made on `container` the first time.
void ShowLines(std::vector<Label*>& lines, Widget& container, const std::vector<std::string>& texts,
               int size) {
  if (lines.empty()) {
    lines = MakeLines(container, texts, size);
    return;
  }
  for (size_t i = 0; i < lines.size() && i < texts.size(); ++i) {
    lines[i]->text = texts[i];
    lines[i]->fontSize = size;
  }
}

}  // namespace

void AccountSummary::ResetStatics() {
  panel_ = nullptr;
  lines_.clear();
  cancelButton_ = equityCurveButton_ = strategyReportButton_ = againstChanceButton_ = nullptr;
  reportLines_.clear();
  chanceLines_.clear();
  chanceHistogram_.Forget();
  chance_.reset();
  shown_ = View::kSummary;
  reportEquity_.clear();
  plt_ = nullptr;
}

std::vector<std::string> AccountSummary::Texts(int startIndex, int liveIndex) {
  return StrategyReport::SummaryTexts(startIndex, liveIndex);
}

namespace {

// The ledger's figures read the current account (its balance for the returns); while one is
// computed for what the screen may show, that account stands in for the real one.
class ShownAccountIsCurrent {
 public:
  explicit ShownAccountIsCurrent(const AccountSummaryScreen& screen)
      : shown_(std::make_shared<TradingUser>(screen.ShownAccount())), current_(shown_) {}
  const TradingUser& account() const { return *shown_; }

 private:
  std::shared_ptr<TradingUser> shown_;
  CurrentAccount current_;
};

}  // namespace

std::vector<std::string> AccountSummary::Texts(const AccountSummaryScreen& screen) {
  const DataHolder& h = *screen.history();
  const ShownAccountIsCurrent shown(screen);
  std::optional<double> close;
  if (!h.closeData.empty()) close = h.closeData[static_cast<size_t>(LiveFeed::LastDrawnBar(h))];
  return StrategyReport::SummaryTexts(
      StrategyReport::SummaryOf(shown.account(), h.startIndex, h.currentDataPoint, close));
}

stats::AgainstChance AccountSummary::AgainstChanceFigures(const AccountSummaryScreen& screen) {
  const DataHolder& h = *screen.history();
  const TradingUser shown = screen.ShownAccount();
  return stats::AgainstChanceOf(shown.tradeController.closedTrades, h.dataPoints, shown,
                                h.startIndex, LiveFeed::LastDrawnBar(h));
}

void AccountSummary::CreatePanel(Widget& container, AccountSummaryScreen& screen) {
  plt_ = &screen;
  panel_ = container.AddPanel("Panel");
  panel_->color = {0.25f, 0.25f, 0.25f, 1};
  AdjustRect(*panel_, {1, 0.5f}, {0, 0});

  const std::vector<std::string> texts = Texts(screen);
  lines_ = MakeLines(container, texts, LinesFontSize(screen.screenHost(), texts));
  reportLines_.clear();
  chanceLines_.clear();
  // An earlier opening's histogram is of this screen too: it goes.
  chanceHistogram_.Clear();
  chance_.reset();
  shown_ = View::kSummary;

  cancelButton_ = CreateButton(*panel_, {0.5f, 0.1f}, {0, 0}, "IndicatorButton");
  SetButtonLabel(*cancelButton_, "Cancel", screen.fontSize(), {1, 1, 1, 1});
  cancelButton_->onClick = [] { OnCancelButton(); };
  equityCurveButton_ = CreateButton(*panel_, {1, 0.1f}, {0.5f, 0}, "IndicatorButton");
  SetButtonLabel(*equityCurveButton_, "View Equity Curve", screen.fontSize(), {1, 1, 1, 1});
  equityCurveButton_->onClick = [] { OnEquityCurveButton(); };
  // In the free band between the lines (down to 0.1563 of the screen) and the two buttons (the
  // panel's bottom tenth): 0.065 to 0.145 of the screen.
  strategyReportButton_ = CreateButton(*panel_, {0.48f, 0.29f}, {0.05f, 0.13f}, "IndicatorButton");
  SetButtonLabel(*strategyReportButton_, kShowReport, screen.fontSize(), {1, 1, 1, 1});
  strategyReportButton_->onClick = [] { OnStrategyReportButton(); };
  againstChanceButton_ = CreateButton(*panel_, {0.95f, 0.29f}, {0.52f, 0.13f}, "IndicatorButton");
  SetButtonLabel(*againstChanceButton_, kShowChance, screen.fontSize(), {1, 1, 1, 1});
  againstChanceButton_->onClick = [] { OnAgainstChanceButton(); };
}

void AccountSummary::OnEquityCurveButton() {
  if (!plt_ || !TradingUser::currentUser) return;
  plt_->ToggleEquityCurve(ShownCurve());
}

void AccountSummary::OnStrategyReportButton() {
  Switch(shown_ == View::kReport ? View::kSummary : View::kReport);
}

void AccountSummary::OnAgainstChanceButton() {
  Switch(shown_ == View::kChance ? View::kSummary : View::kChance);
}

void AccountSummary::Switch(View view) {
  // Only while the panel is open: a closed panel's lines stay hidden.
  if (!plt_ || !plt_->history() || !TradingUser::currentUser || !panel_ || !panel_->active() ||
      !strategyReportButton_ || !againstChanceButton_) {
    return;
  }
  shown_ = view;
  if (view == View::kReport) ShowReport();
  if (view == View::kChance) ShowChance();
  for (Label* line : lines_) line->SetActive(view == View::kSummary);
  for (Label* line : reportLines_) line->SetActive(view == View::kReport);
  for (Label* line : chanceLines_) line->SetActive(view == View::kChance);
  chanceHistogram_.SetVisible(view == View::kChance);
  if (Label* label = strategyReportButton_->label()) {
    label->text = view == View::kReport ? kShowSummary : kShowReport;
  }
  if (Label* label = againstChanceButton_->label()) {
    label->text = view == View::kChance ? kShowSummary : kShowChance;
  }
  plt_->SetShownEquityCurve(ShownCurve());
}

void AccountSummary::ShowReport() {
  const DataHolder& h = *plt_->history();
  // Up to the right-most bar drawn at the live edge, with the trades as they stood there.
  const ShownAccountIsCurrent shown(*plt_);
  const StrategyReport report = StrategyReport::Compute(shown.account(), h.dataPoints, h.startIndex,
                                                        LiveFeed::LastDrawnBar(h));
  reportEquity_ = report.equity;
  const std::vector<std::string> texts = report.ScreenLines();
  ShowLines(reportLines_, plt_->screenHost().canvas(), texts,
            LinesFontSize(plt_->screenHost(), texts));
}

void AccountSummary::ShowChance() {
  chance_ = AgainstChanceFigures(*plt_);
  const std::vector<std::string> texts = chance_->ScreenLines();
  const std::vector<std::string> axis = chance_->HistogramAxis();
  const int size = LinesFontSize(plt_->screenHost(), texts, axis);
  Widget& canvas = plt_->screenHost().canvas();
  ShowLines(chanceLines_, canvas, texts, size);
  if (axis.size() != 3) {
    chanceHistogram_.Clear();
    return;
  }
  const stats::RandomEntryTest& t = chance_->randomEntries;
  // A little room between the line above and the bars' tops.
  const float top = kEdges[kHistogramTop] - 0.25f * (kEdges[0] - kEdges[1]);
  chanceHistogram_.Show(canvas, t.histogram, t.playerResult, {axis[0], axis[1], axis[2]},
                        kHistogramLeft, kHistogramRight, top, kEdges[kHistogramBottom],
                        kEdges[kHistogramBottom + 1], size);
}

void AccountSummary::OnCancelButton() {
  if (panel_) panel_->Hide();
  for (Label* line : lines_) line->Hide();
  for (Label* line : reportLines_) line->Hide();
  for (Label* line : chanceLines_) line->Hide();
  chanceHistogram_.SetVisible(false);
  shown_ = View::kSummary;
  if (plt_) plt_->HideEquityCurve();
}

}  // namespace pipsim
