// The library files of imported block libraries: the pages a library file
// offers (its export table, checked whole by the run-file reader) and their
// page symbols in the importing program.
#include "qrb_libs.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <strings.h>

#include <wkldump.h>

#include <kx/paths.h>

#include <corvala/paths.h>

#include <kxmodel/pageiface.h>
#include <kxmodel/types.h>

namespace {

// The run-time type codes of the four parameters of every page.
constexpr std::uint16_t kPageStructTypes[4] = {61, 60, 55, 59};  // MbxStruct, MsgStruct, AddrParm, BodyStruct
constexpr int kFirstExitCode = 100;
constexpr std::size_t kMaxLibraryFileBytes = 16u << 20;

bool IsTemplateParam(const std::string& name) { return name.compare(0, 3, "_T_") == 0; }

// The types a page parameter of a library can have here: the built-in
// scalar and structure types (a user structure's type code is 0).
bool IsImportableType(int type) { return type > 0 && type < kBuiltinTypeCount; }

}  // namespace

int ReadLibraryPages(const std::vector<std::uint8_t>& image, std::vector<LibraryPage>& out) {
  out.clear();
  if (image.size() < 2 || image[0] != 'L' || image[1] != '#') return kLibraryFileDamaged;
  wkldump::Result checked;
  const wkldump::RunFile file = wkldump::DecodeRunFile(image, &checked);
  if (!checked.Valid() || !wkldump::Validate(image, wkldump::Kind::Library).Valid()) return kLibraryFileDamaged;
  for (const wkldump::ExportEntry& e : file.exports) {
    if (e.params.size() < 4) continue;
    bool page = true;
    for (int i = 0; i < 4 && page; ++i) page = e.params[static_cast<std::size_t>(i)].type == kPageStructTypes[i];
    if (!page) continue;
    LibraryPage p;
    p.name = e.name;
    for (std::size_t i = 4; i < e.params.size() && page; ++i) {
      const wkldump::ExportParam& q = e.params[i];
      if (IsTemplateParam(q.name)) continue;  // a sentence parameter's template
      if (!IsImportableType(q.type)) page = false;
      const std::size_t d = q.name.find('$');
      LibraryPage::Param param;
      param.name = d == std::string::npos ? q.name : q.name.substr(d + 1);
      param.type = q.type;
      param.size = q.type == TYPE_STRING && q.size > 0 ? q.size - 1 : q.size;
      p.params.push_back(param);
    }
    if (!page) continue;
    for (const wkldump::ExportValue& v : e.values)
      if (v.value >= kFirstExitCode) p.exits.push_back({v.name, v.value});
    out.push_back(std::move(p));
  }
  return kLibraryFileRead;
}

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
      // A page read back from the program file keeps its rows.
      const auto* rec = static_cast<const PageRecord*>(page->Variable);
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
