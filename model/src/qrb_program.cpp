// Programs and pages: add, remove, activate, read and write programs;
// create, rename, remove and find pages.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <owl/module.h>
#include <win/user.h>

#include <kxmodel/catalogue.h>
#include <kxmodel/progfile.h>
#include <modeldlg/vsconvert.h>
#include <kxmodel/messages.h>

#include <win/msgbox.h>

#include "qrb_custom.h"
#include <kxmodel/library.h>
#include "qrb_libs.h"

using qrblib::Prog;
using qrblib::Sym;

namespace {

bool IsPage(const Symbol* s) {
  return s && (s->Type == TYPE_DIREZEDEVO || s->Type == TYPE_VERIFICATIONBLOCK);
}

// Reports a read failure once: in the log when one is given, else in a box.
void ReportReadError(TProgram* p, std::ofstream* log, int code) {
  if (log)
    qrblib::LogError(log, ModelErrorText(code));
  else
    ModelMessageBox(p->Window, ModelErrorText(code), nullptr, MB_ICONSTOP);
}

// The name of a page-local symbol after its page is renamed: the new page
// name, '$' and what follows the first '$'.
std::string Requalified(const char* name, const char* new_page) {
  const char* dollar = std::strchr(name, '$');
  return std::string(new_page) + (dollar ? dollar : "$");
}

bool HasPrefix(const char* name, const std::string& prefix) {
  return std::strncmp(name, prefix.c_str(), prefix.size()) == 0;
}

// Every live symbol of the program whose name starts with prefix, with the
// root of the tree that files it.
struct Collected {
  Symbol* symbol;
  Symbol** root;
};
std::vector<Collected> CollectByPrefix(TProgram* p, const std::string& prefix) {
  std::vector<Collected> out;
  auto walk = [&](Symbol** root) {
    VisitPostOrder(*root, [&](Symbol* s) {
      if (!s->Deleted && HasPrefix(s->Name, prefix)) out.push_back({s, root});
    });
  };
  for (Symbol*& root : p->Trees) walk(&root);
  for (StructDef* d = p->Structures->First; d; d = d->NextDef) walk(&d->VarTree);
  return out;
}

}  // namespace

extern "C" {

qrbHandleType qrbAddProgram(HWND parent, int clipboard) {
  if (clipboard) return qrblib::ClipboardProgram();
  TWindow* owner = parent ? TModule::GetWindowPtr(parent) : nullptr;
  qrblib::SetDialogParent(owner);
  TProgram* p = new (std::nothrow) TProgram(owner, parent, qrblib::ModelModule(), 0);
  if (!p) return nullptr;
  // Notifications and message boxes go to the window given.
  p->Window = parent;
  ResetPromptNumbers();
  return p;
}

int qrbRemoveProgram(qrbHandleType program) {
  TProgram* p = Prog(program);
  // The clipboard's hidden program lives as long as the library.
  if (!p || p == qrblib::ClipboardProgram()) return 0;
  CloseProgramEditors(p);
  const bool was_active = ActiveProgram() == p;
  delete p;
  if (was_active) SetActiveProgram(nullptr);
  return 0;
}

int qrbActivateProgram(qrbHandleType program) {
  SetActiveProgram(Prog(program));
  return 0;
}

int qrbReadProgram(FILE* file, KXRecordStream* stream, short mode, std::ofstream* log) {
  TProgram* p = ActiveProgram();
  if (!p) return qrbNoProgram;
  CloseProgramEditors(p);
  p->Clear();
  p->ScopedLookup = 0;
  const int rc = ProgramFileReadHook(p, file, stream, mode);
  if (rc == qrbUserStopped) return qrbUserStopped;
  if (rc) {
    ReportReadError(p, log, rc);
    return qrbFileError;
  }
  p->ScopedLookup = 1;
  p->CreateSystemVariables();
  if (p->Version < 2.0) {
    if (const int d = ConvertVoiceSentences(p)) {
      ReportReadError(p, log, d);
      return qrbNoMemory;
    }
  }
  ScanPromptNumbers(p);
  // The calls of imported libraries' pages find their rows before the
  // designer's part of the file joins their exits.
  RefreshLibraryPages(p);
  return 0;
}

int qrbWriteProgram(FILE* file, KXRecordStream* stream, short mode) {
  TProgram* p = ActiveProgram();
  if (!p) return qrbNoProgram;
  const int rc = ProgramFileWriteHook(p, file, stream, mode);
  if (rc == 0) return 0;
  if (rc == qrbUserStopped) return qrbUserStopped;
  ModelMessageBox(p->Window, ModelErrorText(rc), nullptr, MB_ICONSTOP);
  return qrbFileError;
}

qrbHandleType qrbCreatePage(const char* name, int type, int clipboard) {
  TProgram* p = qrblib::Target(clipboard);
  if (!p || !name) return nullptr;
  int kind;
  int invisible = 0;
  if (type == 1) {
    kind = TYPE_DIREZEDEVO;
    invisible = std::strcmp(name, "Main") == 0;
  } else if (type == 2) {
    kind = TYPE_VERIFICATIONBLOCK;
  } else {
    return nullptr;
  }
  if (clipboard) qrblib::Clipboard()->SetPageToCopy(name);
  Symbol* page = nullptr;
  p->CreateSymbol(page, name, kind, 1, 0, invisible, 0, 1, 0);
  if (!clipboard) p->SetCurrentPage(page);
  return page;
}

void qrbRenamePage(qrbHandleType page_handle, const char* new_name, int kind_code, int clipboard) {
  TProgram* p = qrblib::Target(clipboard);
  Symbol* page = Sym(page_handle);
  if (!p || !IsPage(page) || page->Deleted || !new_name) return;
  const std::string old_name = page->Name;
  const std::string old_prefix = old_name + "$";
  Symbol* remembered = p->CurrentPage;

  // The page-local symbols are collected before the page changes name.
  std::vector<Collected> locals = CollectByPrefix(p, old_prefix);

  if (p->RenameSymbol(page, new_name)) return;
  p->SetCurrentPage(page);

  // Every new name must be valid and free before anything else changes, so
  // that a refusal leaves the program as it was.
  bool ok = true;
  for (const Collected& c : locals) {
    const std::string to = Requalified(c.symbol->Name, new_name);
    Symbol* other = FindTreeNode(*c.root, to.c_str());
    if (to.size() >= sizeof c.symbol->Name || p->CheckIdentifier(to.c_str(), 30, '_') ||
        (other && !other->Deleted && other != c.symbol)) {
      ok = false;
      break;
    }
  }
  if (!ok) {
    p->RenameSymbol(page, old_name.c_str());
    p->SetCurrentPage(remembered);
    return;
  }

  // Block instances: their names and the pages their calls name.
  VisitPostOrder(p->Trees[TYPE_DAZOZERORU], [&](Symbol* s) {
    PBInstance* inst = static_cast<PBInstance*>(s->Variable);
    if (s->Deleted || !inst) return;
    if (HasPrefix(inst->Name, old_prefix)) {
      const std::string to = Requalified(inst->Name, new_name);
      std::strncpy(inst->Name, to.c_str(), sizeof inst->Name - 1);
      inst->Name[sizeof inst->Name - 1] = '\0';
    }
    if (inst->FuncType == kPageCallType && inst->Comment && old_name == inst->Comment) {
      std::strncpy(inst->Comment, new_name, kCommentSize - 1);
      inst->Comment[kCommentSize - 1] = '\0';
    }
  });

  for (const Collected& c : locals) {
    if (c.symbol->Deleted || !std::strchr(c.symbol->Name, '$')) continue;
    const std::string to = Requalified(c.symbol->Name, new_name);
    p->RenameSymbol(c.symbol, to.c_str());
  }

  qrbPageKindNotice notice{p, kind_code};
  SendModelNotification(p->Window, qrbNotifyPagesChanged, &notice);
  p->SetCurrentPage(remembered);
  if (clipboard) qrblib::Clipboard()->RenamePageItems(old_name.c_str(), new_name);
}

void qrbRemovePage(qrbHandleType page_handle, int clipboard) {
  if (clipboard) return;
  TProgram* p = ActiveProgram();
  Symbol* page = Sym(page_handle);
  if (!p || !IsPage(page) || page->Deleted) return;
  const std::string prefix = std::string(page->Name) + "$";
  const int kind = page->Type;
  const bool invisible = page->Invisible != 0;
  if (p->CurrentPage == page) p->SetCurrentPage(nullptr);
  // The page record goes with the page; the symbol stays filed as deleted.
  std::free(page->Variable);
  page->Variable = nullptr;
  page->RefCnt = 0;
  page->Deleted = 1;
  for (const Collected& c : CollectByPrefix(p, prefix)) {
    if (c.symbol->Type == TYPE_DAZOZERORU && c.symbol->Variable) {
      FreeInstanceData(static_cast<PBInstance*>(c.symbol->Variable), p);
      continue;
    }
    c.symbol->Deleted = 1;
  }
  if (!invisible) {
    qrbPageKindNotice notice{p, kind == TYPE_DIREZEDEVO ? 1 : 2};
    SendModelNotification(p->Window, qrbNotifyPagesChanged, &notice);
  }
}

void qrbActivatePage(qrbHandleType page) {
  if (TProgram* p = ActiveProgram()) p->SetCurrentPage(Sym(page));
}

qrbHandleType qrbFindPage(const char* name) {
  TProgram* p = ActiveProgram();
  if (!p || !name) return nullptr;
  if (Symbol* s = p->FindSymbol(name, TYPE_DIREZEDEVO)) return s;
  return p->FindSymbol(name, TYPE_VERIFICATIONBLOCK);
}

int qrbPageInUse(qrbHandleType page) {
  const Symbol* s = Sym(page);
  return s && s->RefCnt > 0 ? 1 : 0;
}

int qrbGetPageType(qrbHandleType program, const char* name) {
  TProgram* p = Prog(program);
  if (!p || !name) return -1;
  Symbol* s = FindTreeNode(p->Trees[TYPE_DIREZEDEVO], name);
  if (!s || s->Deleted || !s->Variable) return -1;
  return static_cast<PageRecord*>(s->Variable)->PageType;
}

int qrbSetPageType(qrbHandleType program, const char* name, int type) {
  TProgram* p = Prog(program);
  if (!p || !name) return -1;
  Symbol* s = FindTreeNode(p->Trees[TYPE_DIREZEDEVO], name);
  if (!s || s->Deleted || !s->Variable) return -1;
  static_cast<PageRecord*>(s->Variable)->PageType = static_cast<std::int16_t>(type);
  return type;
}

int qrbGetAllPageNames(char** out, unsigned short max) {
  TProgram* p = ActiveProgram();
  if (!p || !out) return 0;
  int n = 0;
  VisitPostOrder(p->Trees[TYPE_DIREZEDEVO], [&](Symbol* s) {
    if (!s->Deleted && n < max) out[n++] = s->Name;
  });
  return n;
}

// No fax document editor is made by this library, so the list of open
// editors stays empty.
int qrbCloseGFaxEditor(qrbHandleType) { return 1; }
int qrbIdleAction(long) { return 0; }
int qrbActivateMainPage(qrbHandleType) { return 0; }

}  // extern "C"
