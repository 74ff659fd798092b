// The command line of pipsim-data, callable from tests:
//   pipsim-data generate [--out FOLDER] [--seed N] [--only CODE[,CODE...]]
//   pipsim-data import SYMBOL FILE... [--out FOLDER] [--utc-offset HOURS] [--lenient]
//                      [--digits N]
//   pipsim-data info FILE.bin
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pipsim {

// `args` excludes the program name. Returns the exit code: 0 on success, 1 when the work failed
// (bad input, a failed write), 2 for a malformed command line.
int RunDataTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pipsim
