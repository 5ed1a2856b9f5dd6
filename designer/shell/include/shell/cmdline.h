// The designer's command line as the login writes it: the program's name,
// then seventeen fields, each before a " : " separator. The encoded password
// (field 12) and the directory context id (field 14) are written as "*";
// their values come through the launch channel.
#pragma once
#include <array>
#include <string>

namespace kxshell {

// The longest line the designer keeps (its copy holds 511 characters); a
// longer one is refused rather than cut.
inline constexpr size_t kMaxCommandLine = 511;

struct CommandLine {
  bool localMode = true;  // an empty line
  // items[0] is the leading program name, items[1..17] the fields.
  std::array<std::string, 18> items;

  const std::string& Text(int field) const { return items[size_t(field)]; }
  // A field read as a decimal integer: blanks at both ends removed, an
  // optional sign, digits up to the first other character (none give 0).
  int Number(int field) const;
};

// Splits a line into its items. The line's own blanks at both ends are
// removed; a line of blanks is not local mode.
CommandLine ParseCommandLine(const std::string& line);

// Fills fields 12 and 14 written as "*" from the channel's values. False
// when a hidden field is there but the channel brought no values.
bool FillHiddenFields(CommandLine& line, const std::string& contextId, const std::string& encodedPassword,
                      bool channelRead);

// Rebuilds the line of the program's arguments (argv[1..]) as the login
// wrote it: the arguments joined by single blanks.
std::string JoinArguments(int argc, char** argv);

}  // namespace kxshell
