// The library files of imported block libraries: the pages a library file
// offers (its export table, checked whole by the run-file reader) and their
// page symbols in the importing program.
#include "qrb_libs.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>

#include <kx/paths.h>

#include <corvala/paths.h>

#include <kxmodel/pageiface.h>
#include <kxmodel/types.h>

namespace {
// A library file is a run file of at most 100 segments of 64 KB.
constexpr std::size_t kMaxLibraryFileBytes = 16u << 20;
}  // namespace

int LoadLibraryPages(const char* library, std::vector<LibraryPage>& out) {
  out.clear();
  char path[MAX_PATH] = "";
  if (!GetExportRllPath(library, path)) return kLibraryFileMissing;
  std::ifstream in(winpath::ToLocal(path), std::ios::binary);
  if (!in) return kLibraryFileMissing;
  std::vector<std::uint8_t> image;
  char buf[8192];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    image.insert(image.end(), buf, buf + in.gcount());
    if (image.size() > kMaxLibraryFileBytes) return kLibraryFileDamaged;
  }
  if (in.bad()) return kLibraryFileDamaged;
  return ReadLibraryPages(image, out);
}

void FileLibraryPages(TProgram* program, const char* library, const std::vector<LibraryPage>& pages) {
  if (!program || !library) return;
  const int scoped = program->ScopedLookup;
  program->ScopedLookup = 0;
  for (const LibraryPage& lp : pages) {
    const std::string name = std::string(library) + "." + lp.name;
    if (CheckLibraryPageName(name.c_str()) != 0) continue;
    Symbol* page = program->FindSymbol(name.c_str(), TYPE_DIREZEDEVO);
    if (page) {
      // A page read back from the program file is a library page again and
      // keeps any rows it has.
      auto* rec = static_cast<PageRecord*>(page->Variable);
      if (rec) rec->PageType = 2;
      const PBV* rows = rec ? static_cast<const PBV*>(rec->Interface) : nullptr;
      if (rows && rows[0].Name[0]) continue;
    } else if (program->CreateSymbol(page, name.c_str(), TYPE_DIREZEDEVO, 1, 1, 1, 0, 0, 2) || !page) {
      continue;
    }
    PageInterfaceCursor c;
    InitPageInterface(&c, page, program);
    for (const LibraryPage::Param& q : lp.params) AddPageInterfaceRow(&c, q.name.c_str(), q.type, q.size, 2);
    for (const LibraryPage::Exit& x : lp.exits) {
      if (AddPageInterfaceRow(&c, x.name.c_str(), -1, 0, 2) != 0) continue;
      const int r = FindPageInterfaceRow(&c, x.name.c_str());
      if (r >= 0) c.Table[r].StrSize = static_cast<std::int16_t>(x.code);
    }
  }
  program->ScopedLookup = scoped;
}

void RefreshLibraryPages(TProgram* program) {
  if (!program) return;
  std::vector<std::string> libraries;
  {
    std::vector<const char*> live;
    CollectLiveNames(program->Libraries, live);
    for (const char* n : live) libraries.emplace_back(n);
  }
  for (const std::string& library : libraries) {
    std::vector<LibraryPage> pages;
    if (LoadLibraryPages(library.c_str(), pages) != kLibraryFileRead) continue;
    FileLibraryPages(program, library.c_str(), pages);
  }
}
