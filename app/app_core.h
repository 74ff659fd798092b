// What the desktop app and the scripted driver share: the five screens registered by name, the
// folders (the player's data folder first, then the installed resources), and the start at the
// main menu.
#pragma once

#include <filesystem>

#include "host/host.h"

namespace pipsim {

struct AppFolders {
  std::filesystem::path data;       // the player's private data folder
  std::filesystem::path resources;  // the installed resources folder (may be empty)
};

// MainMenuScene, CreateNewGame, LoadTradingUser, HelpScene and PlotScene.
void RegisterScreens(Host& host);

// Points the host, the saved-user store and the resource loader at the folders; creates the
// data folder when it is missing. Throws FileError when it cannot be created. Takes the data
// folder's lock for the run (SaveLoad::SetDataFolder): when another copy holds it, this one runs
// read-only (nothing is written there, and the main menu says so); when it is held, temporary
// files left by interrupted saves are removed.
void ConfigureFolders(Host& host, const AppFolders& folders);

// Loads the main menu; it opens with the first frame.
void StartApp(Host& host);

// Forgets everything that lives across screens (current account, saved-user list, auto-trader
// store), as a new run of the app starts.
void ResetAppState();

}  // namespace pipsim
