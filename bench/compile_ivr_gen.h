// Generator of IVR-shaped block-script programs and their line-for-line Lua
// twins, for the whole-process compile benchmark.
//
// A program is a declaration part (a global counter and a name string per
// menu), the prototypes (the voice DLL's two functions and one function per
// menu) and one body per menu: a label, a retry loop that plays a prompt and
// reads a digit, nested conditions, assignments, a call of the previous menu,
// a goto to a later label and returns. Every line of the block-script source
// has one line in the Lua source doing the same (a comment where Lua needs no
// line, such as a brace of its own).
#pragma once

#include <string>

namespace kxbench {

struct Twin {
  std::string wkl;
  std::string lua;
  int lines = 0;  // of each
};

class TwinWriter {
 public:
  explicit TwinWriter(Twin& t) : t_(t) {}
  void Line(const std::string& wkl, const std::string& lua) {
    t_.wkl += wkl;
    t_.wkl += '\n';
    t_.lua += lua;
    t_.lua += '\n';
    ++t_.lines;
  }

 private:
  Twin& t_;
};

// Lines of one menu: its two declarations, its prototype and its body.
constexpr int kLinesPerMenu = 3 + 41;

inline Twin GenerateIvrTwin(int lines) {
  Twin t;
  TwinWriter w(t);
  const int fixed = 13;  // headers, the totals, the voice prototypes, main and its body
  int menus = (lines - fixed) / kLinesPerMenu;
  if (menus < 1) menus = 1;
  auto n = [](int i) { return std::to_string(i); };

  w.Line("# Generated IVR program", "-- Generated IVR program");
  w.Line("variables:", "-- variables:");
  w.Line("  integer total, calls, tries, digit, r", "total, calls, tries, digit, r = 0, 0, 0, 0, 0");
  for (int i = 0; i < menus; ++i) {
    w.Line("  integer count" + n(i) + " := " + n(i % 7), "count" + n(i) + " = " + n(i % 7));
    w.Line("  string(32) name" + n(i) + " := \"Menu " + n(i) + " of the service\"",
           "name" + n(i) + " = \"Menu " + n(i) + " of the service\"");
  }
  w.Line("funcdefs:", "-- funcdefs:");
  w.Line("  start integer main()", "-- start integer main()");
  w.Line("  dll32 VOX integer Play(string(100) prompt)", "local Play = Play");
  w.Line("  dll32 VOX integer GetDigit(integer seconds)", "local GetDigit = GetDigit");
  for (int i = 0; i < menus; ++i)
    w.Line("  integer menu" + n(i) + "(integer choice)", "-- integer menu" + n(i) + "(integer choice)");
  w.Line("functions:", "-- functions:");
  for (int i = 0; i < menus; ++i) {
    const std::string m = n(i);
    const std::string prev = n(i == 0 ? menus - 1 : i - 1);
    w.Line("menu" + m, "function menu" + m + "(choice)");
    w.Line("{", "-- {");
    w.Line("Menu" + m + "_$:", "::Menu" + m + "::");
    w.Line("  tries := 0", "  tries = 0");
    w.Line("  count" + m + " := count" + m + " + 1", "  count" + m + " = count" + m + " + 1");
    w.Line("  while (tries < 3)", "  while tries < 3");
    w.Line("  {", "  do");
    w.Line("    Play(\"Welcome to menu " + m + ". For sales press 1, for support press 2.\")",
           "    Play(\"Welcome to menu " + m + ". For sales press 1, for support press 2.\")");
    w.Line("    digit := GetDigit(5)", "    digit = GetDigit(5)");
    w.Line("    if (digit = 1)", "    if digit == 1");
    w.Line("    {", "    then");
    w.Line("      total := total + digit * 2", "      total = total + digit * 2");
    w.Line("      calls := calls + 1", "      calls = calls + 1");
    w.Line("      goto Sales" + m + "$$", "      goto Sales" + m);
    w.Line("    }", "    end");
    w.Line("    if (digit = 2 & tries < 2)", "    if digit == 2 and tries < 2");
    w.Line("    {", "    then");
    w.Line("      Play(\"Please hold while we connect you to support for menu " + m + ".\")",
           "      Play(\"Please hold while we connect you to support for menu " + m + ".\")");
    w.Line("      r := menu" + prev + "(digit)", "      r = menu" + prev + "(digit)");
    w.Line("      tries := tries + 1", "      tries = tries + 1");
    w.Line("    }", "    -- }");
    w.Line("    else", "    else");
    w.Line("    {", "    -- {");
    w.Line("      Play(\"Sorry, that choice is not valid. Please try again.\")",
           "      Play(\"Sorry, that choice is not valid. Please try again.\")");
    w.Line("      tries := tries + 1", "      tries = tries + 1");
    w.Line("    }", "    end");
    w.Line("  }", "  end");
    w.Line("  if (count" + m + " > 100)", "  if count" + m + " > 100");
    w.Line("  {", "  then");
    w.Line("    count" + m + " := 0", "    count" + m + " = 0");
    w.Line("  }", "  end");
    w.Line("  Play(\"We did not get your choice. Goodbye from \")", "  Play(\"We did not get your choice. Goodbye from \")");
    w.Line("  Play(name" + m + ")", "  Play(name" + m + ")");
    w.Line("  return 0", "  do return 0 end");
    w.Line("Sales" + m + "$$:", "::Sales" + m + "::");
    w.Line("  Play(\"Thank you. Our sales team will call you back within the hour.\")",
           "  Play(\"Thank you. Our sales team will call you back within the hour.\")");
    w.Line("  total := total - 1", "  total = total - 1");
    w.Line("  if (choice = " + n(i % 10) + ")", "  if choice == " + n(i % 10));
    w.Line("    calls := calls * 2", "    then calls = calls * 2 end");
    w.Line("  return total", "  do return total end");
    w.Line("}", "end");
  }
  w.Line("main", "function main()");
  w.Line("{", "-- {");
  w.Line("  total := menu0(1)", "  total = menu0(1)");
  w.Line("  return total", "  return total");
  w.Line("}", "end");
  while (t.lines < lines) w.Line("# end of program", "-- end of program");
  return t;
}

}  // namespace kxbench
