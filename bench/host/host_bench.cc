// Frame time of the menu screens through the host and the off-screen software renderer, with
// the host's own share (no rendering) as the reference, and start-up to the first drawn frame.
// One iteration is one frame (or one start-up), reported in milliseconds.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "app/app_core.h"
#include "bench/app_harness.h"
#include "host/resources.h"
#include "host/sdl/offscreen.h"
#include "screens/help.h"
#include "screens/screen_names.h"

namespace pipsim {
namespace {

std::filesystem::path DataFolder() {
  return std::filesystem::temp_directory_path() / "pipsim_host_bench";
}

struct App : bench::AppHarness {
  App(int w, int h, bool render) : AppHarness(w, h, render, DataFolder().filename().string()) {}
};

void MainMenuFrame(benchmark::State& state, bool render) {
  App app(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), render);
  app.host.LoadScreen(kMainMenuScene);
  app.Frame();
  for (auto _ : state) app.Frame();
}

void BM_MainMenuFrame(benchmark::State& state) {
  MainMenuFrame(state, true);
}
void BM_MainMenuFrameHostOnly(benchmark::State& state) {
  MainMenuFrame(state, false);
}

void BM_HelpPageFrame(benchmark::State& state) {
  App app(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
  app.host.LoadScreen(kHelpScene);
  app.Frame();
  auto* help = dynamic_cast<Help*>(app.host.screen());
  if (state.range(2) == 0) {
    help->OnBasicInstructionsButton();
  } else {
    help->OnAutoTraderInstructionsButton();
  }
  app.Frame();
  for (auto _ : state) app.Frame();
}

void BM_StartupToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    App app(1280, 720, true);
    app.host.LoadScreen(kMainMenuScene);
    app.Frame();
    benchmark::DoNotOptimize(app.target->PixelAt(10, 10));
  }
}

BENCHMARK(BM_MainMenuFrame)
    ->Args({1280, 720})
    ->Args({720, 1280})
    ->Args({1080, 1920})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MainMenuFrameHostOnly)->Args({1280, 720})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HelpPageFrame)
    ->Args({1280, 720, 0})
    ->Args({1280, 720, 1})
    ->Args({720, 1280, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pipsim

BENCHMARK_MAIN();
