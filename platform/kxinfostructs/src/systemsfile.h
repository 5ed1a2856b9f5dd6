// The systems file's text, read and written in memory: the store's reader
// and writer, and what its fuzz target checks against a model of the format.
//
// The file: a first line "CorvalaSystems 1", then one line per system with
// nine fields separated by tabs (name, server address, connection type,
// contact, location, comments, phonebook entry, SSL level, SSL port);
// backslash, tab, CR and LF inside a field are written \\, \t, \r and \n.
// Lines end in LF, a CR before it dropped; empty lines are ignored. A line
// that holds no system the store could keep is kept as it was read.
#pragma once
#include <kxinfostructs/kxinfostructs.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace systemsfile {

constexpr const char* kHeader = "CorvalaSystems 1";

// One line of the file: a system, or a line kept as it was read (without its
// line end).
struct Line {
  CSystemInfo system;
  std::string raw;
  bool isSystem = true;
  bool removed = false;
};

struct Contents {
  // Whether the text is a systems file this store reads (an empty one is);
  // why not in `unreadable`.
  std::string unreadable;
  std::vector<Line> lines;
  // Case-folded name to its line.
  std::unordered_map<std::string, size_t> index;
  // The numbers of the lines kept unread, and one text for each: why.
  std::vector<int> skipped;
  std::vector<std::string> why;
};

Contents Parse(std::string_view text);
// The file's text for the lines (removed ones left out).
std::string Format(const std::vector<Line>& lines);
// The key of the name index: names compare without regard to case,
// whatever the process locale.
std::string Folded(std::string_view name);
// Empty when a record can be stored, else why not: the one check of Set and
// of every line read.
std::string RecordProblem(const CSystemInfo& record);

}  // namespace systemsfile
