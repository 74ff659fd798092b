// The names the five screens are loaded by.
#pragma once

namespace pipsim {

inline constexpr const char* kMainMenuScene = "MainMenuScene";
inline constexpr const char* kCreateNewGameScene = "CreateNewGame";
inline constexpr const char* kLoadTradingUserScene = "LoadTradingUser";
inline constexpr const char* kHelpScene = "HelpScene";
inline constexpr const char* kPlotScene = "PlotScene";

}  // namespace pipsim
