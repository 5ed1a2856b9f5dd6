// The resource compiler: reads a .rc script (the subset STRINGTABLE, DIALOG,
// DIALOGEX, MENU, MENUEX, ACCELERATORS, BITMAP, ICON, CURSOR and RCDATA,
// with #define, #undef, #include, #if/#ifdef/#ifndef/#elif/#else/#endif)
// and produces the compiled resources.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace rc {

struct Resource {
  uint16_t typeId = 0;   // RT_* number, or 0 when typeName is set
  std::string typeName;
  bool nameIsId = true;
  uint16_t nameId = 0;
  std::string name;
  std::vector<uint8_t> data;
};

struct Options {
  std::vector<std::string> includeDirs;
  // Reads a file; false when it cannot be read, with `error` left empty
  // when there is no such file (the next include folder is tried) and
  // saying why otherwise (the file is refused). Defaults to the file
  // system, which refuses what is not a regular file and a file larger
  // than the limit before reading it.
  std::function<bool(const std::string& path, std::string& out, std::string& error)> readFile;
};

struct Result {
  bool ok = false;
  std::string error;                  // "file(line): error: text"
  std::vector<Resource> resources;    // in script order, string blocks last
  std::vector<std::string> inputs;    // every file read, for build dependencies
};

Result Compile(const std::string& rcPath, const Options& options);
// The same for script text in memory (file names resolve against `dir`).
Result CompileText(const std::string& text, const std::string& name, const std::string& dir,
                   const Options& options);

// Generated C++ source that registers the resources with their module.
std::string GenerateSource(const std::vector<Resource>& resources, const std::string& scriptName,
                           const std::string& symbolPrefix);

}  // namespace rc
