// pipsim-data: writes the built-in price history, imports real bars, describes a resource.
#include <iostream>
#include <string>
#include <vector>

#include "tools/data/data_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return pipsim::RunDataTool(args, std::cout, std::cerr);
}
