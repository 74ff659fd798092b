#include "app/app_core.h"

#include <system_error>

#include "autotrader/auto_trader.h"
#include "autotrader/presets.h"
#include "base/atomic_file.h"
#include "market/data_loader.h"
#include "market/trading_user.h"
#include "persistence/auto_trader_store.h"
#include "persistence/save_load.h"
#include "screens/create_new_game.h"
#include "screens/help.h"
#include "screens/load_menu.h"
#include "screens/main_menu.h"
#include "screens/screen_names.h"
#include "trading_screen/account_summary.h"
#include "trading_screen/indicator_panels.h"
#include "trading_screen/plot.h"

namespace pipsim {
namespace {

template <typename T>
ScreenFactory Make() {
  return [](Host& host) { return std::make_unique<T>(host); };
}

}  // namespace

void RegisterScreens(Host& host) {
  host.RegisterScreen(kMainMenuScene, Make<MainMenu>());
  host.RegisterScreen(kCreateNewGameScene, Make<CreateNewGame>());
  host.RegisterScreen(kLoadTradingUserScene, Make<LoadMenu>());
  host.RegisterScreen(kHelpScene, Make<Help>());
  host.RegisterScreen(kPlotScene, Make<Plot>());
}

void ConfigureFolders(Host& host, const AppFolders& folders) {
  std::error_code ec;
  std::filesystem::create_directories(folders.data, ec);
  if (ec) {
    throw FileError("cannot create the data folder " + folders.data.string() + ": " + ec.message());
  }
  std::vector<std::filesystem::path> search{folders.data};
  if (!folders.resources.empty()) search.push_back(folders.resources);
  host.SetDataFolder(folders.data);
  host.SetResourceFolders(search);
  SaveLoad::SetDataFolder(folders.data);
  DataLoader::SetResourceDirectories(search);
  AutoTraderStore::presetFactory = [] { return AutoTraderPresets::All(); };
}

void StartApp(Host& host) {
  host.LoadScreen(kMainMenuScene);
}

void ResetAppState() {
  TradingUser::ResetStatics();
  SaveLoad::ResetStatics();
  AutoTraderStore::ResetStatics();
  IndicatorPanels::ResetStatics();
  AccountSummary::ResetStatics();
  AutoTrader::ResetStatics();
}

}  // namespace pipsim
