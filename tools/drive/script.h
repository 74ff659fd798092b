// The driver's script language: one command a line, words or "quoted strings" (with \" and \\),
// '#' starts a comment outside quotes. Parsing checks every command's name, arguments and
// numbers, so that running never meets a malformed line; it never fails on any input, it only
// reports errors with their line numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pipsim::drive {

struct Command {
  int line = 0;        // 1-based
  std::string source;  // the line as written, for messages
  std::string name;    // "click", "expect", ...
  std::string kind;    // for expect: "screen", "text", ...; for key: "back"
  std::vector<std::string> strings;
  std::vector<double> numbers;
};

struct Script {
  std::vector<Command> commands;
  std::vector<std::string> errors;  // "line 3: ..."
  bool ok() const { return errors.empty(); }
};

Script ParseScript(std::string_view text);

// Splits one line into words; false (with a reason) for an unterminated quote.
bool Tokenize(std::string_view line, std::vector<std::string>& words, std::string& error);

// The commands and their arguments, for the usage text.
std::string LanguageSummary();

}  // namespace pipsim::drive
