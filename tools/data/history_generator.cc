#include "tools/data/history_generator.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "base/atomic_file.h"
#include "market/data_loader.h"
#include "market/trade_constants.h"
#include "tools/data/portable_math.h"
#include "tools/data/portable_random.h"
#include "tools/data/resample.h"
#include "base/utc_time.h"

namespace pipsim {
namespace {

constexpr int64_t kBaseSeconds = 15 * 60;

// Relative activity by UTC hour. Currency pairs peak when London and New York overlap and are
// quiet late in the Asian morning; yen crosses and the Pacific pairs are busier in Tokyo hours;
// metals peak around the New York open; bitcoin is flatter with a US-hours rise.
using HourTable = std::array<double, 24>;
constexpr HourTable kEuropeHours = {0.95, 0.80, 0.70, 0.60, 0.58, 0.72, 0.95, 1.30,
                                    1.10, 0.95, 1.00, 0.95, 1.45, 1.35, 1.45, 1.35,
                                    0.98, 0.95, 0.95, 0.85, 0.78, 0.80, 0.75, 0.80};
constexpr HourTable kYenHours = {1.20, 1.10, 0.85, 0.78, 0.74, 0.82, 1.00, 1.30,
                                 1.00, 0.88, 0.82, 0.82, 1.30, 1.18, 1.33, 1.24,
                                 0.90, 0.95, 0.90, 0.75, 0.73, 0.90, 0.85, 0.95};
constexpr HourTable kAsiaPacificHours = {1.05, 0.95, 0.85, 0.75, 0.70, 0.78, 0.95, 1.25,
                                         1.05, 0.92, 0.95, 0.92, 1.40, 1.30, 1.40, 1.30,
                                         0.95, 0.92, 0.90, 0.80, 0.75, 0.85, 0.85, 0.95};
constexpr HourTable kMetalsHours = {0.85, 0.80, 0.70, 0.62, 0.58, 0.65, 0.80, 1.10,
                                    1.05, 0.95, 0.95, 0.95, 1.35, 1.55, 1.60, 1.45,
                                    1.10, 1.00, 0.90, 0.80, 0.70, 0.60, 0.60, 0.80};
constexpr HourTable kCryptoHours = {0.95, 0.90, 0.85, 0.82, 0.80, 0.82, 0.88, 0.95,
                                    1.00, 1.00, 1.00, 1.02, 1.08, 1.20, 1.25, 1.20,
                                    1.12, 1.05, 1.00, 0.98, 0.95, 0.92, 0.92, 0.95};

const HourTable& HoursOf(SessionShape shape) {
  switch (shape) {
    case SessionShape::kYen:
      return kYenHours;
    case SessionShape::kAsiaPacific:
      return kAsiaPacificHours;
    case SessionShape::kMetals:
      return kMetalsHours;
    case SessionShape::kCrypto:
      return kCryptoHours;
    case SessionShape::kEurope:
      break;
  }
  return kEuropeHours;
}

// Volatility clustering: GARCH(1,1) on the unit innovations, persistence 0.98.
constexpr double kGarchAlpha = 0.06;
constexpr double kGarchBeta = 0.92;
constexpr double kGarchShockCap = 25;  // one bar's squared shock feeds the variance at most this
// Slow regime: log-volatility AR(1), 20 trading days half-life, standard deviation 0.35.
constexpr double kRegimeStd = 0.35;
constexpr double kRegimeHalfLifeBars = 20 * 96;
// Trend: AR(1) drift with a half-life of two hours, so that it lengthens daily moves without
// carrying momentum from one day into the next.
constexpr double kDriftHalfLifeBars = 8;
// The price level reverts to its long path with a half-life of 100 trading days.
constexpr double kLevelHalfLifeBars = 100 * 96;
// The weekend gap, in 15-minute standard deviations.
constexpr double kGapScale = 3.0;
// Scales a bar's diffusion variance for its high and low, so that the median range relative to
// the close is near the real files' (about 1.05 15-minute standard deviations).
constexpr double kRangeVarianceScale = 0.75;
constexpr double kSpreadNoiseStd = 0.25;
constexpr double kVolumeNoiseStd = 0.30;

double HalfLifeFactor(double bars) {
  return PortableExp(-0.6931471805599453 / bars);
}

struct BarTime {
  int64_t time;
  int hour;
  int weekday;
  bool reopens;  // first bar after the market was closed
};

std::vector<BarTime> TradingTimes(const InstrumentProfile& profile) {
  std::vector<BarTime> times;
  times.reserve(static_cast<size_t>((kHistoryEnd - kHistoryStart) / kBaseSeconds));
  int64_t previous = 0;
  for (int64_t t = kHistoryStart; t < kHistoryEnd; t += kBaseSeconds) {
    if (!MarketOpenAt(profile, t)) continue;
    const int64_t secondOfDay = t - FloorDiv(t, kSecondsPerDay) * kSecondsPerDay;
    times.push_back({t, static_cast<int>(secondOfDay / 3600), WeekdayOf(t),
                     !times.empty() && t - previous > kBaseSeconds});
    previous = t;
  }
  return times;
}

// Activity multiplier of a bar: the hour table with weekly shading.
double Activity(const InstrumentProfile& profile, const BarTime& b) {
  double s = HoursOf(profile.session)[static_cast<size_t>(b.hour)];
  if (profile.tradesWeekends) {
    if (b.weekday == 0 || b.weekday == 6) s *= 0.70;
  } else {
    if (b.weekday == 5 && b.hour >= 17) s *= 0.85;  // Friday afternoon winds down
    if (b.weekday == 0) s *= 1.20;                  // the reopen is jumpy
    if (b.weekday == 1 && b.hour < 6) s *= 0.90;
  }
  return s;
}

// Spread multiplier: widest at the 21:00-23:00 UTC rollover and at the Sunday reopen, a little
// wider in Asian hours, narrowest in the London and New York hours.
double SpreadShape(const InstrumentProfile& profile, const BarTime& b) {
  if (profile.tradesWeekends) {
    double f = (b.hour >= 21 && b.hour < 23) ? 1.25 : 1.0;
    if (b.weekday == 0 || b.weekday == 6) f *= 1.2;
    return f;
  }
  double f = 1.0;
  if (b.hour == 21) {
    f = 3.0;
  } else if (b.hour == 22) {
    f = 2.0;
  } else if (b.hour == 23) {
    f = 1.3;
  } else if (b.hour < 7) {
    f = 1.15;
  } else if (b.hour < 17) {
    f = 0.9;
  }
  if (b.weekday == 0) f *= 1.5;
  return f;
}

// Sample covariance matrix of the three return components, over bars or over day sums.
struct Moments {
  double nn = 0, mm = 0, gg = 0, nm = 0, ng = 0, mg = 0;

  static Moments Of(const std::vector<double>& n, const std::vector<double>& m,
                    const std::vector<double>& g) {
    const double count = static_cast<double>(n.size());
    double sn = 0, sm = 0, sg = 0;
    Moments r;
    for (size_t i = 0; i < n.size(); ++i) {
      sn += n[i], sm += m[i], sg += g[i];
      r.nn += n[i] * n[i], r.mm += m[i] * m[i], r.gg += g[i] * g[i];
      r.nm += n[i] * m[i], r.ng += n[i] * g[i], r.mg += m[i] * g[i];
    }
    sn /= count, sm /= count, sg /= count;
    r.nn = r.nn / count - sn * sn, r.mm = r.mm / count - sm * sm, r.gg = r.gg / count - sg * sg;
    r.nm = r.nm / count - sn * sm, r.ng = r.ng / count - sn * sg, r.mg = r.mg / count - sm * sg;
    return r;
  }
  double Variance(double a, double b) const {
    return a * a * nn + b * b * mm + gg + 2 * a * b * nm + 2 * a * ng + 2 * b * mg;
  }
  double DerivativeA(double a, double b) const { return 2 * a * nn + 2 * b * nm + 2 * ng; }
  double DerivativeB(double a, double b) const { return 2 * b * mm + 2 * a * nm + 2 * mg; }
};

// Solves for the noise scale a and drift scale b that give the target variances of bar returns
// and of daily returns. Falls back to no drift when the noise alone already moves days enough.
void SolveScales(const Moments& bars, const Moments& days, double target15, double targetDaily,
                 double& a, double& b) {
  const double v15 = target15 * target15;
  const double vDaily = targetDaily * targetDaily;
  // Without the cross terms the equations are linear in a^2 and b^2.
  const double det = bars.nn * days.mm - bars.mm * days.nn;
  double aa = (v15 - bars.gg) * days.mm - bars.mm * (vDaily - days.gg);
  double bb = bars.nn * (vDaily - days.gg) - (v15 - bars.gg) * days.nn;
  auto noDrift = [&] {
    b = 0;
    const double disc = bars.ng * bars.ng - bars.nn * (bars.gg - v15);
    a = (-bars.ng + std::sqrt(std::max(0.0, disc))) / bars.nn;
  };
  if (det == 0 || aa / det <= 0 || bb / det <= 0) {
    noDrift();
    return;
  }
  a = std::sqrt(aa / det);
  b = std::sqrt(bb / det);
  // Newton steps on the full quadratic forms.
  for (int iteration = 0; iteration < 30; ++iteration) {
    const double f1 = bars.Variance(a, b) - v15;
    const double f2 = days.Variance(a, b) - vDaily;
    const double j11 = bars.DerivativeA(a, b), j12 = bars.DerivativeB(a, b);
    const double j21 = days.DerivativeA(a, b), j22 = days.DerivativeB(a, b);
    const double d = j11 * j22 - j12 * j21;
    if (d == 0) break;
    const double da = (f1 * j22 - f2 * j12) / d;
    const double db = (j11 * f2 - j21 * f1) / d;
    a -= da;
    b -= db;
    if (std::fabs(da) < 1e-15 * std::fabs(a) && std::fabs(db) <= 1e-15 * std::fabs(b)) break;
  }
  if (!std::isfinite(a) || !std::isfinite(b) || a <= 0 || b < 0) noDrift();
}

double RoundToDigits(double price, double scale) {
  return std::round(price * scale) / scale;
}

}  // namespace

PriceHistory GenerateBaseBars(int instrumentIndex, uint64_t seed) {
  const InstrumentProfile& profile = InstrumentProfiles().at(static_cast<size_t>(instrumentIndex));
  const std::vector<BarTime> times = TradingTimes(profile);
  const size_t count = times.size();

  // Two streams per instrument: the returns, and what is drawn after calibration (high, low,
  // spread, volume), so that each is fixed by the seed alone.
  const uint64_t stream = seed * 0x9E3779B97F4A7C15ULL + static_cast<uint64_t>(instrumentIndex);
  PortableRandom returns(stream);
  PortableRandom details(stream ^ 0xD1B54A32D192ED03ULL);

  // Unit-scale components of each bar's log return: the noise n, the drift m and the gap g.
  std::vector<double> noise(count), drift(count), gap(count), diffusion(count), activity(count);
  const double regimeFactor = HalfLifeFactor(kRegimeHalfLifeBars);
  const double driftFactor = HalfLifeFactor(kDriftHalfLifeBars);
  double regime = kRegimeStd * returns.Normal();
  double variance = 1;
  double trend = returns.Normal();
  for (size_t i = 0; i < count; ++i) {
    const double shock = returns.StudentT(profile.tailDegrees);
    const double regimeScale = PortableExp(regime - kRegimeStd * kRegimeStd);
    const double scale = Activity(profile, times[i]) * std::sqrt(variance) * regimeScale;
    activity[i] = scale;
    diffusion[i] = scale * scale;
    noise[i] = scale * shock;
    drift[i] = trend;
    gap[i] = times[i].reopens
                 ? kGapScale * profile.std15Minutes * returns.StudentT(profile.tailDegrees)
                 : 0.0;
    variance = (1 - kGarchAlpha - kGarchBeta) +
               kGarchAlpha * variance * std::min(shock * shock, kGarchShockCap) +
               kGarchBeta * variance;
    regime = regimeFactor * regime +
             std::sqrt(1 - regimeFactor * regimeFactor) * kRegimeStd * returns.Normal();
    trend = driftFactor * trend + std::sqrt(1 - driftFactor * driftFactor) * returns.Normal();
  }

  // Calibration: the sample moments of close-to-close returns (bars 1..) and of daily sums.
  std::vector<double> n15(noise.begin() + 1, noise.end());
  std::vector<double> m15(drift.begin() + 1, drift.end());
  std::vector<double> g15(gap.begin() + 1, gap.end());
  std::vector<double> nDay, mDay, gDay;
  {
    int64_t day = FloorDiv(times[0].time, kSecondsPerDay);
    double sn = 0, sm = 0, sg = 0;
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
      const int64_t d = FloorDiv(times[i].time, kSecondsPerDay);
      if (d != day) {
        if (!first) nDay.push_back(sn), mDay.push_back(sm), gDay.push_back(sg);
        first = false;
        sn = sm = sg = 0;
        day = d;
      }
      if (first) continue;  // the first day has no previous daily close
      sn += noise[i], sm += drift[i], sg += gap[i];
    }
    nDay.push_back(sn), mDay.push_back(sm), gDay.push_back(sg);
  }
  double a = 0, b = 0;
  SolveScales(Moments::Of(n15, m15, g15), Moments::Of(nDay, mDay, gDay), profile.std15Minutes,
              profile.stdDaily, a, b);

  // Log prices: each bar opens at the previous close (plus the gap after a closed market) and
  // moves by its return. The level is pulled weakly towards the straight line from the first open
  // to the last close, so that four years of a random walk stay at levels the instrument has seen;
  // then a constant per bar is taken off so the path ends exactly at the last close.
  const double logStart = PortableLog(profile.firstOpen);
  const double logEnd = PortableLog(profile.lastClose);
  const double pull = 1 - HalfLifeFactor(kLevelHalfLifeBars);
  std::vector<double> moves(count);
  double level = logStart;
  for (size_t i = 0; i < count; ++i) {
    const double line =
        logStart + (logEnd - logStart) * static_cast<double>(i) / static_cast<double>(count);
    moves[i] = a * noise[i] + b * drift[i] - pull * (level - line);
    level += gap[i] + moves[i];
  }
  const double correction = (level - logEnd) / static_cast<double>(count);

  double scale = 1;  // 10^digits, exact
  for (int d = 0; d < profile.digits; ++d) scale *= 10;
  const double point = 1 / scale;
  PriceHistory bars(count);
  std::vector<double> rawSpread(count), rawVolume(count);
  double spreadSum = 0, volumeSum = 0;
  double logClose = logStart;
  for (size_t i = 0; i < count; ++i) {
    const double logOpen = logClose + gap[i];
    const double move = moves[i] - correction;
    logClose = logOpen + move;
    if (i + 1 == count) logClose = logEnd;
    const double v = kRangeVarianceScale * a * a * diffusion[i];
    const double c = logClose - logOpen;
    const double up = 0.5 * (c + std::sqrt(c * c - 2 * v * PortableLog(details.Uniform())));
    const double down = 0.5 * (c - std::sqrt(c * c - 2 * v * PortableLog(details.Uniform())));
    PriceBar& bar = bars[i];
    bar[bar::kOpen] = PortableExp(logOpen);
    bar[bar::kHigh] = PortableExp(logOpen + up);
    bar[bar::kLow] = PortableExp(logOpen + down);
    bar[bar::kClose] = PortableExp(logClose);
    bar[bar::kTime] = static_cast<double>(times[i].time);

    const double calm = 0.8 + 0.2 * activity[i];
    double spread =
        SpreadShape(profile, times[i]) * calm *
        PortableExp(kSpreadNoiseStd * details.Normal() - 0.5 * kSpreadNoiseStd * kSpreadNoiseStd);
    if (profile.tradesWeekends) spread *= bar[bar::kClose] / profile.lastClose;
    rawSpread[i] = spread;
    spreadSum += spread;
    const double volume = activity[i] * (0.5 + 0.5 * std::fabs(noise[i] / activity[i])) *
                          PortableExp(kVolumeNoiseStd * details.Normal());
    rawVolume[i] = volume;
    volumeSum += volume;
  }
  const double spreadUnit = profile.typicalSpread * static_cast<double>(count) / spreadSum;
  const double volumeUnit = profile.meanTickVolume * static_cast<double>(count) / volumeSum;
  for (size_t i = 0; i < count; ++i) {
    PriceBar& bar = bars[i];
    // Quotes are whole points; rounding and narrowing to float32 are both monotonic, so the
    // order open/close within low..high survives them.
    for (int col : {bar::kOpen, bar::kHigh, bar::kLow, bar::kClose}) {
      bar[static_cast<size_t>(col)] =
          NarrowToStored(RoundToDigits(bar[static_cast<size_t>(col)], scale));
    }
    bar[bar::kSpread] =
        NarrowToStored(std::max(point, RoundToDigits(rawSpread[i] * spreadUnit, scale)));
    bar[bar::kVolume] = NarrowToStored(std::max(1.0, std::round(rawVolume[i] * volumeUnit)));
  }
  return bars;
}

InstrumentHistory GenerateInstrumentHistory(int instrumentIndex, uint64_t seed) {
  InstrumentHistory history;
  history[0] = GenerateBaseBars(instrumentIndex, seed);
  for (size_t t = 1; t < kTimeFrameCount; ++t) {
    history[t] = ResampleBars(history[0], kTimeFrameMinutes[t]);
  }
  return history;
}

std::vector<std::filesystem::path> WriteGeneratedHistory(const std::filesystem::path& folder,
                                                         uint64_t seed,
                                                         const std::vector<int>& instruments) {
  std::vector<int> chosen = instruments;
  if (chosen.empty()) {
    for (int i = 0; i < kInstrumentCount; ++i) chosen.push_back(i);
  }
  // Instruments are independent, so they are generated side by side; each is fixed by the seed.
  std::vector<InstrumentHistory> histories(chosen.size());
  std::vector<std::exception_ptr> failures(chosen.size());
  {
    std::vector<std::jthread> workers;
    for (size_t k = 0; k < chosen.size(); ++k) {
      workers.emplace_back([&, k] {
        try {
          histories[k] = GenerateInstrumentHistory(chosen[k], seed);
        } catch (...) {
          failures[k] = std::current_exception();
        }
      });
    }
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  std::filesystem::create_directories(folder / "Data/alldata");
  std::vector<std::filesystem::path> written;
  for (size_t k = 0; k < chosen.size(); ++k) {
    for (int t = 0; t < kTimeFrameCount; ++t) {
      std::filesystem::path file = folder / TradeConstants::ResourceName(chosen[k], t);
      WriteFileAtomically(file, DataLoader::Encode(histories[k][static_cast<size_t>(t)]));
      written.push_back(file);
    }
  }
  return written;
}

}  // namespace pipsim
