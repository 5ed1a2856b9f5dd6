// The console build: compiles one block-script source with the system files.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <corvala/paths.h>

#include "errcodes.h"
#include "kxcomp.h"

namespace kxc {
int CurrentSourceIndex();
int CurrentLineNumber();
}

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(winpath::ToLocal(path.c_str()).c_str(), &st) == 0;
}

// Ends the program once its output is out. The compiler's tables die with
// the process: releasing them entry by entry first would only cost time.
[[noreturn]] void Finish(int status) {
  std::fflush(stdout);
  std::_Exit(status);
}

// A file's identity, to tell two names of one file apart from two files.
struct FileId {
  dev_t dev;
  ino_t ino;
};

// Deletes an output a failed compile leaves: a file of that name, but never
// a folder, device or pipe of that name, and never one of the sources (a
// source named like an output, "prog.run" or "prog.lst").
void RemoveOutput(const std::string& path, const std::vector<FileId>& sources) {
  std::string local = winpath::ToLocal(path.c_str());
  struct stat st;
  if (stat(local.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  for (const FileId& s : sources)
    if (s.dev == st.st_dev && s.ino == st.st_ino) return;
  unlink(local.c_str());
}

// An exit status that is never 0 for a failure.
int ExitCode(int code) { return (code & 0xFF) ? code : 1; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("Usage: wkl <infile>\n\n");
    return 1;
  }
  int r = KxInitCompiler();
  if (r) {
    KxPrintErr(r, 0, nullptr);
    return ExitCode(r);
  }
  std::string arg = argv[1];
  size_t sep = arg.find_last_of("/\\:");
  size_t dot = arg.find_last_of('.');
  bool hasExt = dot != std::string::npos && (sep == std::string::npos || dot > sep);
  std::string base = hasExt ? arg.substr(0, dot) : arg;
  std::string source = hasExt ? arg : base + ".wkl";
  std::string runPath = base + ".run";
  std::string listPath = base + ".lst";
  // the run-time tree: $QRB as given, else the platform's default root
  const char* qrb = std::getenv("QRB");
  std::string root = qrb ? std::string(qrb) : winpath::RuntimeDir();
  const char* inc = std::getenv("KXSCE_INCLUDE");
  std::string include = inc ? inc : root + "\\INCLUDE";
  std::string sysinc = include + "\\sysinc.wkl";
  std::string sysfuncs = include + "\\sysfuncs.wkl";
  for (const std::string* f : {&sysinc, &sysfuncs}) {
    if (!Exists(*f)) {
      std::printf("File %s not found.  Check QRB environment variable.\n", f->c_str());
      KxPrintErr(kxc::E_ErrorOpeningSourceFile, 0, nullptr);
      return ExitCode(kxc::E_ErrorOpeningSourceFile);
    }
  }
  if (!Exists(source)) {
    std::printf("File %s not found.\n", source.c_str());
    KxPrintErr(kxc::E_ErrorOpeningSourceFile, 0, nullptr);
    return ExitCode(kxc::E_ErrorOpeningSourceFile);
  }
  std::vector<std::string> files = {sysinc, source, sysfuncs, ""};
  std::vector<FileId> sourceIds;
  for (const std::string* f : {&sysinc, &source, &sysfuncs}) {
    struct stat st;
    if (stat(winpath::ToLocal(f->c_str()).c_str(), &st) == 0) sourceIds.push_back({st.st_dev, st.st_ino});
  }
  std::vector<char*> list;
  for (std::string& s : files) list.push_back(s.data());
  std::vector<char> out(runPath.begin(), runPath.end());
  out.resize(runPath.size() + 16, '\0');
  r = KxCompileInto(out.data(), (int)out.size(), list.data(), 1, 1, 1);
  if (r == 0) {
    std::printf("\nNo errors.  Compile finished.\n");
    Finish(0);
  }
  RemoveOutput(runPath, sourceIds);
  RemoveOutput(listPath, sourceIds);
  char function[64];
  char label[64];
  short line = 0, labelLine = 0;
  KxGetErrorLocInfo(function, &line, label, &labelLine);
  int index = kxc::CurrentSourceIndex();
  const char* file = index > 0 ? list[index - 1] : nullptr;
  // The location export holds the line in 16 bits; the message gives it
  // whole, past line 32,767 too.
  KxPrintErr(r, kxc::CurrentLineNumber(), file);
  Finish(ExitCode(r));
}
