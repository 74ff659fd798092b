// pipsim-drive SCRIPT [--datadir DIR] [--size W H] [--headless]
// Runs the app from a script of commands (see --help) for end-to-end tests and bug reports.
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "base/log.h"
#include "host/resources.h"
#include "tools/drive/driver.h"
#include "tools/drive/script.h"

namespace {

void Usage(std::ostream& out) {
  out << "usage: pipsim-drive SCRIPT [--datadir DIR] [--size W H] [--headless] [--quiet]\n"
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
  drive::DriverOptions options;
  std::string scriptPath;
  bool quiet = false;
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
