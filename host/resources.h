// Where the app finds what it ships: the installed resources folder beside the executable
// (<exe dir>/resources) or under the install prefix (<prefix>/share/pipsim/resources).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace pipsim {

// The installed resources folder for an executable in `exeDir`; empty when neither exists.
std::filesystem::path FindInstalledResources(const std::filesystem::path& exeDir);

// The folder of the running executable (from /proc/self/exe; the current folder if unknown).
std::filesystem::path ExecutableDirectory();

// The font the app draws with: resources/fonts/DejaVuSans.ttf, else the system's copy; empty
// when neither exists.
std::filesystem::path FindFont(const std::filesystem::path& resourcesFolder);

inline constexpr const char* kFontResource = "fonts/DejaVuSans.ttf";
inline constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace pipsim
