// corvala_rc SCRIPT.rc -o OUT.cpp [-I DIR]... [-d DEPFILE]
// Compiles a resource script into C++ source that registers the resources
// with the module it is linked into.
#include <corvala/atomicfile.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "compiler.h"

namespace {
std::string Escape(const std::string& p) {
  std::string o;
  for (char c : p) {
    if (c == ' ' || c == '#' || c == '$' || c == '\\') o += '\\';
    o += c;
  }
  return o;
}
// A build output: made again from its sources, so not synced, but replaced
// whole or not at all.
bool Save(const std::string& path, const std::string& text) {
  cvfs::AtomicFile out(cvfs::AtomicFile::Sync::NoSync);
  return out.Open(path) && out.Write(text) && out.Commit();
}
}  // namespace

int main(int argc, char** argv) {
  std::string input, output, depfile;
  rc::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "corvala_rc: %s needs a value\n", a.c_str());
        std::exit(2);
      }
      into = argv[++i];
    };
    if (a == "-o") value(output);
    else if (a == "-d") value(depfile);
    else if (a == "-I") {
      std::string d;
      value(d);
      if (!d.empty()) options.includeDirs.push_back(d);
    } else if (a.rfind("-I", 0) == 0) {
      if (a.size() > 2) options.includeDirs.push_back(a.substr(2));
    } else if (input.empty()) input = a;
    else {
      std::fprintf(stderr, "corvala_rc: unexpected argument %s\n", a.c_str());
      return 2;
    }
  }
  if (input.empty() || output.empty()) {
    std::fprintf(stderr, "usage: corvala_rc SCRIPT.rc -o OUT.cpp [-I DIR]... [-d DEPFILE]\n");
    return 2;
  }
  rc::Result r = rc::Compile(input, options);
  if (!r.ok) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 1;
  }
  std::string base = input.substr(input.find_last_of('/') + 1);
  if (!Save(output, rc::GenerateSource(r.resources, base, "res"))) {
    std::fprintf(stderr, "corvala_rc: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  if (!depfile.empty()) {
    std::string deps = Escape(output) + ":";
    for (const std::string& in : r.inputs) deps += " \\\n  " + Escape(in);
    deps += "\n";
    if (!Save(depfile, deps)) {
      std::fprintf(stderr, "corvala_rc: cannot write %s: %s\n", depfile.c_str(), std::strerror(errno));
      return 1;
    }
  }
  return 0;
}
