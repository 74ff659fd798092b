// The real screens on a headless host, with a fresh data folder per test and the generated
// history as resources.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/app_core.h"
#include "base/atomic_file.h"
#include "base/log.h"
#include "host/host.h"
#include "market/trading_user.h"
#include "persistence/save_load.h"

namespace pipsim::testing {

// Input goes into the tracker and reaches the screens when Frame hands the tracker's next state to
// the host, so a change of size, pointer or key has no effect until a frame runs. The application
// state is static, and it is reset both before and after each test. The helpers build on one
// another: Tap runs two frames, Click taps a button's centre, and Pick taps a dropdown and then a
// row. A fatal assertion inside a helper ends that helper, not the calling test.
class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dataDir = std::filesystem::temp_directory_path() /
              ("pipsim_screens_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    ResetAppState();
    ConfigureFolders(host, {dataDir, PIPSIM_RESOURCE_DIR});
    RegisterScreens(host);
    tracker.SetScreenSize(1280, 720);
    tracker.PointerMove({0, 0}, false);
    // Cleared last, so that log checks see only what the test itself caused.
    Log::Clear();
  }
  void TearDown() override {
    // The hook is global; one left in place would make saves in later tests fail.
    SetWriteFaultHook(nullptr);
    ResetAppState();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
  }

  void SetSize(int w, int h) { tracker.SetScreenSize(w, h); }
  void Frame() {
    time += 16;
    host.RunFrame(tracker.NextFrame(time));
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  void Open(const char* name) {
    host.LoadScreen(name);
    Frame();
    ASSERT_EQ(host.screenName(), name);
  }
  template <typename T>
  T& Current() {
    auto* s = dynamic_cast<T*>(host.screen());
    EXPECT_NE(s, nullptr) << "the screen is " << host.screenName();
    return *s;
  }
  void Tap(Vec2 p) {
    // Press and release fall in separate frames, so the host sees the button go down and then up.
    tracker.PointerDown(p, false);
    Frame();
    tracker.PointerUp(p, false);
    Frame();
  }
  void Click(Button* b) {
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->IsVisible());
    Tap(b->rect().Center());
  }
  void BackKey() {
    tracker.BackKey(true);
    Frame();
    tracker.BackKey(false);
    // No further frame is run once the press has made the app quit.
    if (!host.quitRequested()) Frame();
  }
  // Picks entry `row` of the dropdown through its list, as a player does.
  void Pick(Dropdown* d, int row) {
    ASSERT_NE(d, nullptr);
    Tap(d->rect().Center());
    ASSERT_TRUE(d->IsOpen());
    // The row may lie outside the visible part of the list, so it is scrolled in before its
    // rectangle is worked out from the new scroll.
    d->ScrollToRow(row, host.screenWidth(), host.screenHeight());
    const std::string screen = host.screenName();
    Tap(d->ListGeometry(host.screenWidth(), host.screenHeight())
            .RowRect(row, d->listScroll)
            .Center());
    // A pick that opened another screen took the dropdown with it.
    if (host.screenName() == screen) {
      ASSERT_FALSE(d->IsOpen());
    }
  }
  std::vector<Label*> VisibleLabels(const std::string& text) {
    std::vector<Label*> out;
    for (Widget* w : host.VisibleWidgets()) {
      if (w->kind() == WidgetKind::kLabel && static_cast<Label*>(w)->text == text) {
        out.push_back(static_cast<Label*>(w));
      }
    }
    return out;
  }
  Button* VisibleButton(const std::string& text) {
    // Gives null when no button matches, which Click reports as a failure, and the last match when
    // several do.
    Button* found = nullptr;
    for (Widget* w : host.VisibleWidgets()) {
      if (w->kind() == WidgetKind::kButton && static_cast<Button*>(w)->label()->text == text) {
        found = static_cast<Button*>(w);
      }
    }
    return found;
  }
  // Accounts saved in an earlier run, written straight to the file.
  void SaveAccounts(const std::vector<TradingUser>& users) {
    SaveLoad::savedUsers.emplace();
    for (const auto& u : users) SaveLoad::savedUsers->push_back(std::make_shared<TradingUser>(u));
    SaveLoad::Save();
    // Forgets the list in memory, so the screen has to load it from the file.
    SaveLoad::ResetStatics();
  }
  // What the file holds, read as the next run would.
  SaveLoad::UserList ReadFile() {
    // Loading goes through the static list, so the current one is put aside and restored, which
    // keeps the check from changing what the screen works on.
    auto keep = SaveLoad::savedUsers;
    SaveLoad::savedUsers.reset();
    SaveLoad::Load(false);
    SaveLoad::UserList out = SaveLoad::savedUsers ? *SaveLoad::savedUsers : SaveLoad::UserList{};
    SaveLoad::savedUsers = keep;
    return out;
  }

  std::filesystem::path dataDir;
  Host host;
  InputTracker tracker;
  int64_t time = 0;
};

}  // namespace pipsim::testing
