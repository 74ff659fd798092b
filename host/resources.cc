#include "host/resources.h"

#include <system_error>

namespace pipsim {

std::filesystem::path FindInstalledResources(const std::filesystem::path& exeDir) {
  std::error_code ec;
  const std::filesystem::path beside = exeDir / "resources";
  if (std::filesystem::is_directory(beside, ec)) return beside;
  const std::filesystem::path installed = exeDir.parent_path() / "share" / "pipsim" / "resources";
  if (std::filesystem::is_directory(installed, ec)) return installed;
  return {};
}

std::filesystem::path ExecutableDirectory() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path FindFont(const std::filesystem::path& resourcesFolder) {
  std::error_code ec;
  if (!resourcesFolder.empty()) {
    const std::filesystem::path shipped = resourcesFolder / kFontResource;
    if (std::filesystem::is_regular_file(shipped, ec)) return shipped;
  }
  if (std::filesystem::is_regular_file(kSystemFont, ec)) return kSystemFont;
  return {};
}

}  // namespace pipsim
