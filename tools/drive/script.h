// The driver's script language: one command a line, words or "quoted strings" (with \" and \\),
// '#' starts a comment outside quotes. Parsing checks every command's name, arguments and
// numbers, so that running never meets a malformed line; it never fails on any input, it only
// reports errors with their line numbers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/input.h"

namespace pipsim::drive {

// A key with its modifiers as a script names it: "space", "right", "shift+right", "ctrl+left",
// "b", "plus", ... "back" is the back key (Escape).
struct KeyChord {
  KeyPress press;
  bool back = false;
};
// False (with the names it knows in `error`) for a name it does not know.
bool ParseKeyChord(std::string_view text, KeyChord& chord, std::string& error);

struct Command {
  int line = 0;        // 1-based
  std::string source;  // the line as written, for messages
  std::string name;    // "click", "expect", ...
  std::string kind;    // for expect: "screen", "text", ...; for key: the key's name
  std::vector<std::string> strings;
  std::vector<double> numbers;
  KeyChord key;  // for key and hold, and the modifiers held for wheel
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
