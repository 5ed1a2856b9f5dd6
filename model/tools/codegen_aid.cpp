// Developer aid of code generation.
//   kxcodegen-aid rows TYPE...      the parameter rows and the argument layout of block types
//   kxcodegen-aid includes FOLDER   writes the system include files the generator derives
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <corvala/atomicfile.h>
#include <corvala/cnum.h>
#include <kxmodel/catalogue.h>

#include "codegen_internal.h"

namespace {

// Prints what the catalogue holds on given block types, or writes the six system include files
// into a folder. main picks the command and checks its operands: rows passes each type number in
// range to PrintRows, while includes generates all six texts before it writes the first file. The
// exit code is 2 for wrong usage, 1 for a bad type or a failed write, and 0 otherwise.
int Usage() {
  std::fprintf(stderr,
               "usage: kxcodegen-aid rows TYPE...\n"
               "       kxcodegen-aid includes FOLDER\n");
  return 2;
}

// The table carries no row count: a row with an empty name ends it, and a null table prints no
// rows. The type must already be in range, which main ensures.
void PrintRows(int type) {
  const PBType* pt = DazozEroruType(type);
  std::printf("type %d %s\n", type, pt->InternalName ? pt->InternalName : "");
  for (int r = 0; pt->VerifyTable && pt->VerifyTable[r].Name[0]; ++r) {
    const PBV& v = pt->VerifyTable[r];
    std::printf("  %d '%s' ui%d rep%d st%d off%d goto=%s blank%d init=%s nr%d a1=%x a2=%x\n", r, v.Name,
                int(v.UIElement), int(v.FieldRepresentation), int(v.ScalarType), int(v.FieldOffset),
                v.GotoStrs ? v.GotoStrs : "-", int(v.CanFieldBeBlank), v.InitValue ? v.InitValue : "-",
                int(v.NumRadioInArray), unsigned(v.Allowed1), unsigned(v.Allowed2));
  }
  std::printf("  args:");
  // The layout is a run of number pairs. The kArgListEnd pair that closes the arguments is
  // printed; the exit pairs follow it directly, and their own closing pair ends the loop
  // unprinted.
  for (const std::int16_t* a = pt->ArgumentLayout; a; a += 2) {
    std::printf(" (%d,%d)", a[0], a[1]);
    if (a[1] == kArgListEnd) {
      std::printf(" | exits:");
      for (a += 2; a[1] != kArgListEnd; a += 2) std::printf(" (%d,%d)", a[0], a[1]);
      break;
    }
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  if (command == "rows") {
    for (int i = 2; i < argc; ++i) {
      long long t = -1;
      // Types are handled one by one, so those before a bad operand have already been printed.
      if (!cnum::ParseInt(argv[i], t) || t < 0 || t >= kDazozEroruTypeCount) {
        std::fprintf(stderr, "not a block type: %s (0 to %d)\n", argv[i], kDazozEroruTypeCount - 1);
        return 1;
      }
      PrintRows(static_cast<int>(t));
    }
    return 0;
  }
  if (command == "includes" && argc == 3) {
    const std::string dir = argv[2];
    struct File {
      const char* name;
      std::string text;
    } files[] = {
        {"qembainc.wkl", codegen::SystemIncludeText(0)},   {"qembafunc.wkl", codegen::SystemFunctionsText(0)},
        {"sysinc.wkl", codegen::SystemIncludeText(1)},     {"sysfuncs.wkl", codegen::SystemFunctionsText(1)},
        {"sysincst.wkl", codegen::SystemIncludeText(1)},   {"sysfunst.wkl", codegen::SystemFunctionsText(1)},
    };
    for (const File& f : files) {
      // The first failed write ends the run; files written before it stay in the folder.
      if (!cvfs::WriteFileAtomic(dir + "/" + f.name, f.text)) {
        std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), f.name);
        return 1;
      }
    }
    return 0;
  }
  return Usage();
}
