// The whole app in a benchmark: the host with the five screens, real folders and history, and
// optionally the off-screen software renderer, stepped one frame at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/app_core.h"
#include "base/log.h"
#include "host/resources.h"
#include "host/sdl/offscreen.h"

namespace pipsim::bench {

struct AppHarness {
  AppHarness(int w, int h, bool render, const std::string& dataFolderName) {
    Log::SetEcho(false);
    ResetAppState();
    ConfigureFolders(
        host, {std::filesystem::temp_directory_path() / dataFolderName, PIPSIM_RESOURCE_DIR});
    RegisterScreens(host);
    if (render) {
      fonts = std::make_unique<FontCache>(FindFont(PIPSIM_RESOURCE_DIR));
      host.SetTextMetrics(fonts.get());
      target = std::make_unique<OffscreenRenderer>(w, h, *fonts);
    }
    tracker.SetScreenSize(w, h);
    tracker.PointerMove({0, 0}, false);
  }
  ~AppHarness() {
    host.SetTextMetrics(nullptr);
    ResetAppState();
  }
  AppHarness(const AppHarness&) = delete;
  AppHarness& operator=(const AppHarness&) = delete;

  void Frame() {
    time += 16;
    host.Step(tracker.NextFrame(time));
    if (target) target->Render(host);
    host.EndFrame();
  }

  Host host;
  InputTracker tracker;
  std::unique_ptr<FontCache> fonts;
  std::unique_ptr<OffscreenRenderer> target;
  int64_t time = 0;
};

}  // namespace pipsim::bench
