// wkldump: lists a run, library or debug-symbol file and checks it.
//   wkldump [--run | --lib | --dbg] FILE
// Exit status: 0 valid, 1 invalid, 2 usage or the file could not be read.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "wkldump.h"

// Takes the options and one path, reads the file into memory, and prints the listing before
// setting the exit status from a separate validation, so an invalid file is still listed. An
// explicit kind option wins over detection from the first bytes, and of several kind options the
// last one counts. A second path or an unknown argument leads to the usage message. A file whose
// kind can't be told counts as invalid, not as unreadable.
int main(int argc, char** argv) {
  std::optional<wkldump::Kind> kind;
  const char* path = nullptr;
  bool usage = argc < 2;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--run") == 0)
      kind = wkldump::Kind::Run;
    else if (std::strcmp(argv[i], "--lib") == 0)
      kind = wkldump::Kind::Library;
    else if (std::strcmp(argv[i], "--dbg") == 0)
      kind = wkldump::Kind::Debug;
    else if (!path && argv[i][0] != '-')
      path = argv[i];
    else
      usage = true;
  }
  if (usage || !path) {
    std::fprintf(stderr, "Usage: wkldump [--run | --lib | --dbg] FILE\n");
    return 2;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "wkldump: cannot open %s\n", path);
    return 2;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "wkldump: cannot read %s\n", path);
    return 2;
  }
  if (!kind) kind = wkldump::DetectKind(bytes);
  if (!kind) {
    std::fprintf(stderr, "wkldump: %s is neither a run, library nor debug-symbol file\n", path);
    return 1;
  }
  std::fputs(wkldump::Dump(bytes, *kind).c_str(), stdout);
  return wkldump::Validate(bytes, *kind).Valid() ? 0 : 1;
}
