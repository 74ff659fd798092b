// pipsim: the desktop app. Starts at the main menu in a 1280x720 window; accounts are kept in
// the per-user data folder SDL gives the app.
#include <SDL.h>

#include <cstdio>
#include <filesystem>

#include "app/app_core.h"
#include "base/log.h"
#include "base/memory_tuning.h"
#include "host/resources.h"
#include "host/sdl/sdl_window.h"

int main(int, char**) {
  using namespace pipsim;
  KeepFreedMemoryForReuse();
  std::filesystem::path exeDir = ExecutableDirectory();
  if (char* base = SDL_GetBasePath()) {
    exeDir = base;
    SDL_free(base);
  }
  char* pref = SDL_GetPrefPath("pipsim", "pipsim");
  if (pref == nullptr) {
    Log::Write(std::string("no data folder: ") + SDL_GetError());
    return 1;
  }
  AppFolders folders{pref, FindInstalledResources(exeDir)};
  SDL_free(pref);
  if (folders.resources.empty()) {
    Log::Write("the resources folder is missing beside " + exeDir.string() +
               "; price history cannot be loaded");
  }

  Host host;
  try {
    ConfigureFolders(host, folders);
  } catch (const std::exception& e) {
    Log::Write(e.what());
    return 1;
  }
  RegisterScreens(host);
  StartApp(host);

  WindowOptions options;
  options.fontFile = FindFont(folders.resources).string();
  if (options.fontFile.empty()) {
    Log::Write("the font DejaVuSans.ttf is missing (install fonts-dejavu-core)");
    return 1;
  }
  return RunWindow(host, options);
}
