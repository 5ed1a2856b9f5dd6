// softdefasm: assembles definition texts into a resource script.
//   softdefasm -o <out.rc> <definitions.txt>...
// Faults are reported as "file:line: error: ..." and nothing is written.
#include <corvala/atomicfile.h>
#include <softdlg/defasm.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

int main(int argc, char** argv) {
  std::string outPath;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A "-o" with nothing after it falls through and is treated as an input name. If the option is
    // repeated, the last one counts.
    if (a == "-o" && i + 1 < argc) outPath = argv[++i];
    else inputs.push_back(a);
  }
  if (outPath.empty() || inputs.empty()) {
    std::fprintf(stderr, "usage: softdefasm -o <out.rc> <definitions.txt>...\n");
    // Wrong usage exits with 2, failures during the work with 1.
    return 2;
  }
  std::vector<softdef::Definition> defs;
  // Maps a definition id to the place it was first seen, across all inputs, so duplicates between
  // files are found too.
  std::map<unsigned, std::string> seen;
  for (const std::string& in : inputs) {
    std::ifstream f(in, std::ios::binary);
    if (!f) {
      std::fprintf(stderr, "%s: error: cannot read the file\n", in.c_str());
      return 1;
    }
    std::stringstream text;
    text << f.rdbuf();
    std::string error;
    // Assemble appends to defs, so only the entries from here on are new and need the duplicate
    // check.
    size_t before = defs.size();
    if (!softdef::Assemble(text.str(), in, defs, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    for (size_t k = before; k < defs.size(); ++k) {
      const softdef::Definition& d = defs[k];
      std::string where = d.file + ":" + std::to_string(d.line);
      // emplace leaves an existing entry alone, so on a duplicate it->second still names the first
      // place.
      auto [it, fresh] = seen.emplace(d.id, where);
      if (!fresh) {
        std::fprintf(stderr, "%s: error: definition %u is defined again (first at %s)\n", where.c_str(), d.id,
                     it->second.c_str());
        return 1;
      }
    }
  }
  if (!cvfs::WriteFileAtomic(outPath, softdef::ResourceScript(defs, "softdlg/defs"))) {
    std::fprintf(stderr, "%s: error: cannot write the file\n", outPath.c_str());
    return 1;
  }
  return 0;
}
