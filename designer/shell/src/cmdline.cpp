// The designer's command line.
#include <kxlogin/launchchannel.h>
#include <shell/cmdline.h>

#include <cctype>

namespace kxshell {

namespace {
// Turns the program's arguments into the session's fields. JoinArguments makes one line of them,
// ParseCommandLine cuts it at " : " into items, and FillHiddenFields then puts the values from the
// launch channel in place of their placeholders. Number reads an item as an integer only when
// asked.
bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && Blank(s[a])) ++a;
  while (b > a && Blank(s[b - 1])) --b;
  return s.substr(a, b - a);
}
}  // namespace

int CommandLine::Number(int field) const {
  std::string t = Trim(Text(field));
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  long long v = 0;
  for (; i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])); ++i) {
    v = v * 10 + (t[i] - '0');
    // Further digits leave the value at 2147483648, so "-2147483648" comes out exactly and
    // "99999999999" ends as 2147483647 below.
    if (v > 0x7FFFFFFFLL) v = 0x80000000LL;  // saturates instead of wrapping
  }
  if (negative) v = -v;
  if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
  return static_cast<int>(v);
}

CommandLine ParseCommandLine(const std::string& line) {
  CommandLine out;
  // Only a wholly empty line means local mode; a line of blanks does not.
  out.localMode = line.empty();
  if (out.localMode) return out;
  std::string rest = Trim(line);
  bool ended = false;
  for (std::string& item : out.items) {
    if (ended) break;
    size_t at = rest.find(" : ");
    if (at == std::string::npos) {
      ended = true;  // no separator follows: this item and the rest are empty
      continue;
    }
    item = rest.substr(0, at);
    rest = rest.substr(at + 3);
  }
  return out;
}

bool FillHiddenFields(CommandLine& line, const std::string& contextId, const std::string& encodedPassword,
                      bool channelRead) {
  bool hidden = false;
  for (int field : {12, 14}) {
    std::string& item = line.items[size_t(field)];
    if (item != kxlogin::kHiddenField) continue;
    hidden = true;
    item = channelRead ? (field == 12 ? encodedPassword : contextId) : std::string();
  }
  // Fails only when a placeholder was found and the channel gave no values; a line without
  // placeholders passes either way.
  return !hidden || channelRead;
}

std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace kxshell
