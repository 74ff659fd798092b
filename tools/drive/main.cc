// pipsim-drive SCRIPT [--datadir DIR] [--size W H] [--headless]
// pipsim-drive --soak SEED [--events N] [--datadir DIR] [--size W H] [--headless]
// Runs the app from a script of commands (see --help) for end-to-end tests and bug reports, or
// from seeded random input to shake out crashes, stuck screens and unloadable saves.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/log.h"
#include "base/memory_tuning.h"
#include "host/resources.h"
#include "tools/drive/driver.h"
#include "tools/drive/script.h"

namespace {

void Usage(std::ostream& out) {
  out << "usage: pipsim-drive SCRIPT [--datadir DIR] [--size W H] [--headless] [--quiet]\n"
         "       pipsim-drive --soak SEED [--events N] [--datadir DIR] [--size W H] [--headless]\n"
         "--soak sends N (default 3000) random inputs drawn from SEED to every screen; a failure\n"
         "names the seed, and the same seed replays the same inputs.\n"
         "SCRIPT is a file of commands, one a line ('-' reads standard input):\n"
      << pipsim::drive::LanguageSummary();
}

bool WholeNumber(const char* s, int& out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (end == s || *end != '\0' || v < 16 || v > 16384) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pipsim;
  KeepFreedMemoryForReuse();
  drive::DriverOptions options;
  std::string scriptPath;
  bool quiet = false;
  bool soak = false;
  uint64_t seed = 0;
  long events = 3000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      Usage(std::cout);
      return 0;
    } else if (a == "--datadir" && i + 1 < argc) {
      options.dataFolder = argv[++i];
    } else if (a == "--size" && i + 2 < argc) {
      if (!WholeNumber(argv[i + 1], options.width) || !WholeNumber(argv[i + 2], options.height)) {
        std::cerr << "pipsim-drive: --size takes two whole numbers from 16 to 16384\n";
        return 2;
      }
      i += 2;
    } else if (a == "--headless") {
      options.headless = true;
    } else if (a == "--soak" && i + 1 < argc) {
      char* end = nullptr;
      const char* s = argv[++i];
      seed = std::strtoull(s, &end, 10);
      if (end == s || *end != '\0') {
        std::cerr << "pipsim-drive: --soak takes a whole number (the seed)\n";
        return 2;
      }
      soak = true;
    } else if (a == "--events" && i + 1 < argc) {
      char* end = nullptr;
      const char* s = argv[++i];
      events = std::strtol(s, &end, 10);
      if (end == s || *end != '\0' || events < 1 || events > 100000000) {
        std::cerr << "pipsim-drive: --events takes a whole number from 1 to 100000000\n";
        return 2;
      }
    } else if (a == "--quiet") {
      quiet = true;
    } else if (scriptPath.empty() && (a == "-" || a.rfind("--", 0) != 0)) {
      scriptPath = a;
    } else {
      std::cerr << "pipsim-drive: unexpected argument " << a << "\n";
      Usage(std::cerr);
      return 2;
    }
  }
  if (soak) {
    if (!scriptPath.empty()) {
      std::cerr << "pipsim-drive: --soak takes no script\n";
      return 2;
    }
    Log::SetEcho(false);
    if (options.dataFolder.empty()) {
      options.dataFolder =
          std::filesystem::temp_directory_path() / ("pipsim-soak-" + std::to_string(seed));
      std::error_code ec;
      std::filesystem::remove_all(options.dataFolder, ec);
    }
    options.scriptName = "soak";
    options.resourcesFolder = FindInstalledResources(ExecutableDirectory());
    drive::Driver driver(options, std::cout, std::cerr);
    const int code = driver.Soak(seed, static_cast<int>(events));
    if (code == 0) {
      std::cout << "soak seed " << seed << ": " << events << " events passed (data folder "
                << options.dataFolder.string() << ")\n";
    }
    return code;
  }
  if (scriptPath.empty()) {
    Usage(std::cerr);
    return 2;
  }
  std::stringstream text;
  if (scriptPath == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream in(scriptPath, std::ios::binary);
    if (!in) {
      std::cerr << "pipsim-drive: cannot read " << scriptPath << "\n";
      return 2;
    }
    text << in.rdbuf();
  }
  if (quiet) Log::SetEcho(false);
  options.scriptName = scriptPath;
  options.resourcesFolder = FindInstalledResources(ExecutableDirectory());
  const drive::Script script = drive::ParseScript(text.str());
  drive::Driver driver(options, std::cout, std::cerr);
  const int code = driver.Run(script);
  if (code == 0) std::cout << scriptPath << ": " << script.commands.size() << " commands passed\n";
  return code;
}
