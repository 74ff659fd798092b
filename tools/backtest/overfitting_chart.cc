#include "tools/backtest/overfitting_chart.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/number_format.h"
#include "tools/backtest/edge_or_luck_output.h"
#include "tools/backtest/equity_chart.h"

namespace pipsim::backtest {

using namespace replay;

namespace {

constexpr Color kPanel{0.1f, 0.11f, 0.14f, 1};
constexpr Color kGrid{1, 1, 1, 0.08f};
constexpr Color kText{0.85f, 0.85f, 0.85f, 1};
constexpr Color kMuted{0.6f, 0.6f, 0.6f, 1};
constexpr Color kOverfit{0.9f, 0.35f, 0.3f, 1};
constexpr Color kHeld{0.3f, 0.75f, 0.45f, 1};

bool Plotted(const stats::OverfittingSplit& s) {
  return s.best >= 0 && std::isfinite(s.inSampleValue) && std::isfinite(s.outOfSampleValue);
}

}  // namespace

OverfittingChartScreen::OverfittingChartScreen(Host& host, const SearchReport& report)
    : Screen(host), report_(report) {
  if (!report.overfitting.result) {
    throw std::runtime_error("no probability of overfitting to draw: " +
                             report.overfitting.missing);
  }
}

OverfittingChartScreen::Panel OverfittingChartScreen::RanksPanel(bool tall) {
  return tall ? Panel{0.12f, 0.58f, 0.95f, 0.82f} : Panel{0.08f, 0.16f, 0.5f, 0.8f};
}

OverfittingChartScreen::Panel OverfittingChartScreen::ScatterPanel(bool tall) {
  return tall ? Panel{0.12f, 0.14f, 0.95f, 0.42f} : Panel{0.6f, 0.16f, 0.96f, 0.8f};
}

float OverfittingChartScreen::RanksX(double logit) const {
  return ranks_.left +
         static_cast<float>((logit + reach_) / (2 * reach_)) * (ranks_.right - ranks_.left);
}

float OverfittingChartScreen::RanksY(double count) const {
  return ranks_.bottom + static_cast<float>(count / tallest_) * (ranks_.top - ranks_.bottom);
}

float OverfittingChartScreen::ScatterX(double v) const {
  return scatter_.left +
         static_cast<float>((v - inLow_) / (inHigh_ - inLow_)) * (scatter_.right - scatter_.left);
}

float OverfittingChartScreen::ScatterY(double v) const {
  return scatter_.bottom + static_cast<float>((v - outLow_) / (outHigh_ - outLow_)) *
                               (scatter_.top - scatter_.bottom);
}

Label* OverfittingChartScreen::Text(Vec2 topRight, Vec2 bottomLeft, const std::string& text,
                                    int size, Color color, TextAlign align) {
  Label* label = host().canvas().AddLabel("InfoText");
  label->SetAnchors(topRight, bottomLeft);
  label->fontSize = size;
  label->minFontSize = std::min(8, size);
  label->shrinkToFit = true;  // a tall narrow picture has less width for the same letters
  label->color = color;
  label->alignment = align;
  label->text = text;
  return label;
}

void OverfittingChartScreen::Open() {
  const stats::Overfitting& o = *report_.overfitting.result;
  const int w = std::max(1, host().screenWidth()), h = std::max(1, host().screenHeight());
  const bool tall = h > w;
  ranks_ = RanksPanel(tall);
  scatter_ = ScatterPanel(tall);
  logits_ = LogitHistogram(o);
  reach_ = logits_.edges.back();
  tallest_ = std::max(1, *std::max_element(logits_.counts.begin(), logits_.counts.end()));

  bool first = true;
  for (const stats::OverfittingSplit& s : o.splits) {
    if (!Plotted(s)) continue;
    inLow_ = first ? s.inSampleValue : std::min(inLow_, s.inSampleValue);
    inHigh_ = first ? s.inSampleValue : std::max(inHigh_, s.inSampleValue);
    outLow_ = first ? s.outOfSampleValue : std::min(outLow_, s.outOfSampleValue);
    outHigh_ = first ? s.outOfSampleValue : std::max(outHigh_, s.outOfSampleValue);
    first = false;
  }
  // Zero on both axes, where a pick breaks even.
  inLow_ = std::min(inLow_, 0.0);
  inHigh_ = std::max(inHigh_, 0.0);
  outLow_ = std::min(outLow_, 0.0);
  outHigh_ = std::max(outHigh_, 0.0);
  if (!(inHigh_ > inLow_)) inHigh_ = inLow_ + 1;
  if (!(outHigh_ > outLow_)) outHigh_ = outLow_ + 1;

  // Sized by what a panel has of the picture: its height when wide, its width when tall.
  const int side = tall ? std::min(w, h * 9 / 16) : std::min(w * 9 / 16, h);
  const int big = std::max(8, side / 30), small = std::max(7, side / 48);
  const float line = tall ? 0.025f : 0.04f;  // a line of small text, in screen heights

  Text({0.99f, 0.99f}, {0.01f, 0.99f - 1.5f * line},
       "Probability of backtest overfitting: " + PercentText(o.probability), big, kText,
       TextAlign::kMiddleCenter);
  Text({0.99f, 0.99f - 1.5f * line}, {0.01f, 0.99f - 2.5f * line},
       FormatN(static_cast<double>(o.judged), 0) + " splits of the bars into halves of " +
           std::to_string(o.blocks / 2) + " of " + std::to_string(o.blocks) + " blocks; " +
           std::to_string(o.choices) + " choices judged by " +
           OverfittingObjectiveText(report_.overfitting.objective),
       small, kMuted, TextAlign::kMiddleCenter);

  // The ranks.
  const Panel& r = ranks_;
  Text({r.right, r.top + 1.5f * line}, {r.left, r.top + 0.5f * line},
       "Out-of-sample rank of each half's in-sample best", small, kText, TextAlign::kMiddleLeft);
  for (const int v : {0, tallest_}) {
    const float y = RanksY(v);
    Text({r.left - 0.005f, y + line / 2}, {0, y - line / 2}, FormatN(v, 0), small, kMuted,
         TextAlign::kMiddleRight);
  }
  const struct {
    double at;
    const char* text;
  } marks[] = {{-reach_, "worst"}, {0, "median"}, {reach_, "best"}};
  for (const auto& m : marks) {
    const float x = RanksX(m.at);
    Text({x + 0.08f, r.bottom - 0.1f * line}, {x - 0.08f, r.bottom - 1.1f * line}, m.text, small,
         kMuted, TextAlign::kMiddleCenter);
  }
  Text({r.right, r.bottom - 1.2f * line}, {r.left, r.bottom - 2.2f * line},
       "logit of the relative rank, -" + SignificantText(reach_) + " to " + SignificantText(reach_),
       small, kMuted, TextAlign::kMiddleCenter);
  int overfit = 0, held = 0;
  for (size_t i = 0; i < logits_.counts.size(); ++i) {
    (logits_.edges[i + 1] <= 0 ? overfit : held) += logits_.counts[i];
  }
  Text(
      {r.right, r.bottom - 2.3f * line}, {r.left, r.bottom - 3.5f * line},
      FormatN(overfit, 0) + " at or below the median (red), " + FormatN(held, 0) + " above (green)",
      small, kText, TextAlign::kMiddleCenter);

  // The degradation.
  const Panel& p = scatter_;
  const std::string objective = OverfittingObjectiveText(report_.overfitting.objective);
  Text({p.right, p.top + 1.5f * line}, {p.left, p.top + 0.5f * line},
       "The pick's " + objective + " in sample (across) and out of sample (up)", small, kText,
       TextAlign::kMiddleLeft);
  const float axis = tall ? 0.005f : ranks_.right + 0.03f;  // where the value labels may start
  Text({p.left - 0.005f, p.top + line / 2}, {axis, p.top - line / 2}, SignificantText(outHigh_),
       small, kMuted, TextAlign::kMiddleRight);
  Text({p.left - 0.005f, p.bottom + line / 2}, {axis, p.bottom - line / 2},
       SignificantText(outLow_), small, kMuted, TextAlign::kMiddleRight);
  Text({p.left + 0.15f, p.bottom - 0.1f * line}, {p.left, p.bottom - 1.1f * line},
       SignificantText(inLow_), small, kMuted, TextAlign::kMiddleLeft);
  Text({p.right, p.bottom - 0.1f * line}, {p.right - 0.15f, p.bottom - 1.1f * line},
       SignificantText(inHigh_), small, kMuted, TextAlign::kMiddleRight);
  const stats::Overfitting::Degradation& g = o.degradation;
  std::string fit = DegradationText(g);
  if (fit.empty()) fit = "no line: the in-sample values do not spread";
  Text({p.right, p.bottom - 1.2f * line}, {p.left, p.bottom - 2.2f * line}, fit, small, kMuted,
       TextAlign::kMiddleCenter);
  Text({p.right, p.bottom - 2.3f * line}, {p.left, p.bottom - 3.5f * line},
       "lost out of sample in " + PercentText(g.lossShare) + " of the splits", small, kText,
       TextAlign::kMiddleCenter);
}

void OverfittingChartScreen::AfterFrame() {
  DrawList& d = host().drawList();
  const stats::Overfitting& o = *report_.overfitting.result;
  d.FillRect(ranks_.left, ranks_.bottom, ranks_.right, ranks_.top, kPanel);
  d.FillRect(scatter_.left, scatter_.bottom, scatter_.right, scatter_.top, kPanel);

  // The bars, red where the pick did no better than the median out of sample.
  for (size_t i = 0; i < logits_.counts.size(); ++i) {
    if (logits_.counts[i] == 0) continue;
    const float x0 = RanksX(logits_.edges[i]), x1 = RanksX(logits_.edges[i + 1]);
    const float gap = (x1 - x0) * 0.08f;
    d.FillRect(x0 + gap, ranks_.bottom, x1 - gap, RanksY(logits_.counts[i]),
               logits_.edges[i + 1] <= 0 ? kOverfit : kHeld);
  }
  d.SetLineWidth(0);
  d.SetColor(kGrid);
  d.Begin(PrimitiveType::kLines);
  d.Vertex(ranks_.left, RanksY(tallest_));
  d.Vertex(ranks_.right, RanksY(tallest_));
  d.End();
  d.SetColor({1, 1, 1, 0.35f});
  d.Begin(PrimitiveType::kLines);
  d.Vertex(RanksX(0), ranks_.bottom);
  d.Vertex(RanksX(0), ranks_.top);
  // Zero on the scatter's axes.
  d.Vertex(ScatterX(0), scatter_.bottom);
  d.Vertex(ScatterX(0), scatter_.top);
  d.Vertex(scatter_.left, ScatterY(0));
  d.Vertex(scatter_.right, ScatterY(0));
  d.End();

  // One dot a split, a few pixels wide whatever the picture's size.
  const float dx = 2.5f / static_cast<float>(std::max(1, host().screenWidth()));
  const float dy = 2.5f / static_cast<float>(std::max(1, host().screenHeight()));
  d.Begin(PrimitiveType::kQuads);
  for (const stats::OverfittingSplit& s : o.splits) {
    if (!Plotted(s)) continue;
    Color c = s.outOfSampleValue < 0 ? kOverfit : kHeld;
    c.a = 0.5f;
    d.SetColor(c);
    const float x = ScatterX(s.inSampleValue), y = ScatterY(s.outOfSampleValue);
    d.Vertex(x - dx, y - dy);
    d.Vertex(x - dx, y + dy);
    d.Vertex(x + dx, y + dy);
    d.Vertex(x + dx, y - dy);
  }
  d.End();
  const stats::Overfitting::Degradation& g = o.degradation;
  if (g.slope && g.intercept) {
    d.PushClip(scatter_.left, scatter_.bottom, scatter_.right, scatter_.top);
    d.SetLineWidth(2);
    d.SetColor({1, 0.85f, 0.3f, 1});
    d.Begin(PrimitiveType::kLines);
    d.Vertex(ScatterX(inLow_), ScatterY(*g.intercept + *g.slope * inLow_));
    d.Vertex(ScatterX(inHigh_), ScatterY(*g.intercept + *g.slope * inHigh_));
    d.End();
    d.SetLineWidth(0);
    d.PopClip();
  }
}

void WriteOverfittingChart(const SearchReport& report, const std::filesystem::path& file,
                           const std::filesystem::path& fontFile, int width, int height) {
  if (!report.overfitting.result) {
    throw std::runtime_error("no probability of overfitting to draw: " +
                             report.overfitting.missing);
  }
  WriteScreenPng([&report](Host& h) { return std::make_unique<OverfittingChartScreen>(h, report); },
                 file, fontFile, width, height);
}

}  // namespace pipsim::backtest
