#include "qrb_libs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include <win/msgbox.h>

#include <corvala/paths.h>

#include <kxmodel/codes.h>
#include <kxmodel/messages.h>
#include <kxmodel/types.h>

namespace {
HeaderReaderFn g_header_reader = nullptr;

// Makes p active for the length of a scope.
struct ActiveScope {
  TProgram* previous = ActiveProgram();
  explicit ActiveScope(TProgram* p) { SetActiveProgram(p); }
  ~ActiveScope() { SetActiveProgram(previous); }
};

void ReportError(TProgram* p, ImportLog* log, const std::string& text, const char* caption, UINT icon) {
  if (log && log->Log) {
    *log->Log << "ERROR: " << text << "\n";
    log->ErrorWritten = 1;
  } else {
    ModelMessageBox(p ? p->Window : nullptr, text.c_str(), caption, icon);
  }
}

const char kMissingInclude[] =
    "SERIOUS WARNING: Could not find include file: %s. Include file elements will become program native!!!";
}  // namespace

void CollectLiveNames(Symbol* tree, std::vector<const char*>& out) {
  VisitPostOrder(tree, [&](Symbol* s) {
    if (!s->Deleted) out.push_back(s->Name);
  });
}

int CheckLibraryPageName(const char* name) {
  if (!name || !name[0]) return kErrBadName;
  const auto letter = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(name[0]) && name[0] != '_') return kErrBadName;
  for (const char* p = name + 1; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '_' && c != '.') return kErrBadName;
  }
  if (std::strlen(name) > kSymbolNameSize - 2) return kErrNameTooLong;
  return 0;
}

std::string LibraryImportFailureText(const char* name) {
  return std::string("Error importing application.  Imported application '") + (name ? name : "") +
         "' will not be accessible.";
}

char* ImportLibrary(TProgram* program, char* name, ImportLog* log) {
  if (!program || !name) return nullptr;
  for (char* c = name; *c; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  ActiveScope scope(program);
  const int scoped = program->ScopedLookup;
  program->ScopedLookup = 0;
  Symbol* existing = program->FindSymbol(name, kLibraryKind);
  if (existing) {
    program->ScopedLookup = scoped;
    return name;
  }
  auto fail = [&]() -> char* {
    program->ScopedLookup = scoped;
    const std::string text = LibraryImportFailureText(name);
    ReportError(program, log, text, "Corvala", MB_ICONWARNING);
    return nullptr;
  };
  if (CheckLibraryPageName(name)) return fail();
  Symbol* lib = nullptr;
  if (program->CreateSymbol(lib, name, kLibraryKind, 1, 1, 0, 0, 0, 0) || !lib) return fail();
  Symbol* page = program->FindSymbol(name, TYPE_DIREZEDEVO);
  if (!page && (program->CreateSymbol(page, name, TYPE_DIREZEDEVO, 1, 1, 1, 0, 0, 2) || !page)) {
    program->DeleteSymbol(name, kLibraryKind);
    return fail();
  }
  program->ScopedLookup = scoped;
  return page->Name;
}

int ImportAllLibraries(TProgram* program, ImportLog* log) {
  if (!program) return 0;
  std::vector<std::string> names;
  {
    std::vector<const char*> live;
    CollectLiveNames(program->Libraries, live);
    for (const char* n : live) names.emplace_back(n);
  }
  int result = 1;
  for (std::string& n : names) {
    char buf[kSymbolNameSize * 4];
    std::snprintf(buf, sizeof buf, "%s", n.c_str());
    // A listed library whose page is gone is filed again.
    const int scoped = program->ScopedLookup;
    program->ScopedLookup = 0;
    Symbol* page = program->FindSymbol(buf, TYPE_DIREZEDEVO);
    program->ScopedLookup = scoped;
    bool ok = true;
    if (!page) {
      ActiveScope scope(program);
      program->ScopedLookup = 0;
      ok = CheckLibraryPageName(buf) == 0 &&
           program->CreateSymbol(page, buf, TYPE_DIREZEDEVO, 1, 1, 1, 0, 0, 2) == 0 && page;
      program->ScopedLookup = scoped;
      if (!ok) ReportError(program, log, LibraryImportFailureText(buf), "Corvala", MB_ICONWARNING);
    }
    if (!ok) {
      result = 0;
      if (log && log->Log && !log->Unconditional) break;
    }
  }
  return result;
}

int RemoveLibrary(TProgram* program, const char* name) {
  if (!program || !name) return 0;
  const int scoped = program->ScopedLookup;
  program->ScopedLookup = 0;
  if (program->DeleteSymbol(name, kLibraryKind) == 0) {
    const std::size_t n = std::strlen(name);
    VisitPostOrder(program->Trees[TYPE_DIREZEDEVO], [&](Symbol* s) {
      if (s->Deleted || std::strncmp(s->Name, name, n) != 0) return;
      s->Deleted = 1;
      std::free(s->Variable);
      s->Variable = nullptr;
    });
  }
  program->ScopedLookup = scoped;
  return 0;
}

int LibraryInUse(TProgram* program, const char* name) {
  if (!program || !name) return 0;
  int used = 0;
  VisitPostOrder(program->Trees[TYPE_DIREZEDEVO], [&](Symbol* s) {
    if (!s->Deleted && s->RefCnt > 0 && strcasecmp(s->Name, name) == 0) used = 1;
  });
  return used;
}

std::string FindHeaderFile(const char* name) {
  if (!winpath::IsSafeName(name)) return {};
  std::string local = winpath::ToLocal(name);
  if (std::ifstream(local).good()) return local;
  const std::string qrb = cvfs::EnvOr("QRB", "");
  const std::string dir = qrb.empty() ? std::string("\\QRB\\UPROG") : qrb + "\\UPROG";
  std::string joined;
  if (!winpath::JoinChecked(dir, name, joined)) return {};
  local = winpath::ToLocal(joined.c_str());
  if (std::ifstream(local).good()) return local;
  return {};
}

void SetHeaderReader(HeaderReaderFn fn) { g_header_reader = fn; }

int ReadHeaderFile(TProgram* program, const char* name, ImportLog* log) {
  const std::string path = FindHeaderFile(name);
  std::ifstream in;
  if (!path.empty()) in.open(path, std::ios::binary);
  bool found_end = false;
  std::string line;
  while (in && std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "{EndOfCommentSection}") {
      found_end = true;
      break;
    }
  }
  if (!found_end) {
    char text[512];
    std::snprintf(text, sizeof text, kMissingInclude, name ? name : "");
    if (log && log->Log) {
      *log->Log << text << "\n";
      log->ErrorWritten = 1;
    } else {
      ModelMessageBox(program ? program->Window : nullptr, text, "Error", MB_ICONEXCLAMATION);
    }
    return 1;
  }
  const int rc = g_header_reader ? g_header_reader(in) : -162;
  if (rc) {
    ReportError(program, log, ModelErrorText(rc), "Corvala", MB_ICONEXCLAMATION);
    return -10;
  }
  return 0;
}
