// The build: source generation, the compile with the system include files,
// and the mapping of a compile error back to what the user wrote.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <corvala/paths.h>
#include <win/core.h>

#include <kxcomp.h>
#include <kxmodel/build.h>
#include <kxmodel/messages.h>
#include <kxmodel/program.h>
#include <kxmodel/qrb.h>

#include "codegen_internal.h"
#include "qrb_custom.h"

// The library's exported build and error flags.
std::int32_t qrbUnconditionalBuild = 0;
std::int32_t qrbAppErrorExists = 0;
std::int32_t qrbClbFailure = 0;
std::int32_t qrbIgnoreVoiceSentenceError = 0;

namespace codegen {

namespace {

// The IncludeDir value of the registry key, as a prefix; the run-time
// tree's include folder when the value is missing.
std::string IncludeDirValue() {
  HKEY key = nullptr;
  std::string value;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tavrin\\Wendrel\\Corvala", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char buf[260] = "";
    DWORD size = sizeof buf;
    if (RegQueryValueExA(key, "IncludeDir", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS)
      value.assign(buf, strnlen(buf, sizeof buf));
    RegCloseKey(key);
  }
  if (value.empty()) value = winpath::IncludeDir() + "/";
  return value;
}

std::string LibraryIncludeDir() {
  const char* env = std::getenv("KXSCE_INCLUDE");
  if (!env) {
    // The run-time tree's include folder, where first start puts the system
    // include files of both build forms.
    std::string d = IncludeDirValue();
    while (!d.empty() && (d.back() == '\\' || d.back() == '/')) d.pop_back();
    return d.empty() ? std::string("\\qrb\\include") : d;
  }
  std::string d = env;
  if (!d.empty() && d.back() == '\\') d.pop_back();
  return d;
}

void Report(TProgram* p, std::ofstream* log, const std::string& message) {
  if (log) {
    *log << "ERROR: " << message << "\n";
    qrbAppErrorExists = 1;
    qrbClbFailure = 1;
  } else {
    ModelMessageBox(p->Window, message.c_str(), "Corvala", MB_ICONEXCLAMATION | MB_OK);
  }
}

std::string Format(const char* f, int n, const char* a, const char* b = nullptr) {
  char buf[512];
  if (b) std::snprintf(buf, sizeof buf, f, n, a, b);
  else std::snprintf(buf, sizeof buf, f, n, a);
  return buf;
}

// The editors of the program's texts, through the editor windows the
// model opens.
void CopyBackEditors(TProgram* p) {
  if (p->DllEditorOpen) UpdateEditorBuffer(p->DllEditor);
  if (p->CustomEditorOpen) UpdateEditorBuffer(CustomEditorWindow());
}

// An error in the DLL definitions: the open editor comes to the front at
// the line, a closed one opens there.
void ShowDllEditor(TProgram* p, int line) {
  if (p->DllEditorOpen) {
    ShowEditorWindow(p->DllEditor);
    MoveEditorToLine(p->DllEditor, line);
  } else {
    OpenDllEditor(p, line);
  }
}

// An error in a custom type's code: the open editor comes to the front and
// moves when it shows that type; a closed one opens on the type at the line.
void ShowCustomEditor(TProgram* p, const char* type_name, int line) {
  if (p->CustomEditorOpen) {
    ShowEditorWindow(CustomEditorWindow());
    const CustomDazozEroruType* shown = CustomTypeBeingEdited();
    if (shown && std::strcmp(shown->Name, type_name) == 0) MoveEditorToLine(CustomEditorWindow(), line);
    return;
  }
  CustomDazozEroruType* t = FindCustomDazozEroruType(p->CustomTypes, type_name);
  if (!t) return;
  SetCustomTypeBeingEdited(t);
  OpenCustomDazozEroruEditor(p, line);
}

}  // namespace

bool MakeBuildPaths(const char* path, int library, int stub, BuildPaths& out) {
  const std::string p = path ? path : "";
  const std::size_t dot = p.rfind('.');
  const std::size_t slash = p.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  const std::string base = p.substr(0, dot + 1);
  out.Source = base + "wkl";
  out.Output = base + (library ? "rll" : "run");
  if (library) {
    const std::string dir = LibraryIncludeDir();
    out.Include = dir + (stub ? "\\sysincst.wkl" : "\\sysinc.wkl");
    out.Functions = dir + (stub ? "\\sysfunst.wkl" : "\\sysfuncs.wkl");
  } else {
    const std::string dir = IncludeDirValue();
    out.Include = dir + "qembainc.wkl";
    out.Functions = dir + "qembafunc.wkl";
  }
  return true;
}

ErrorMapping MapCompileError(TProgram* p, const char* label, int line, int label_line, const char* text,
                             int trace) {
  ErrorMapping m;
  if (label && std::strcmp(label, "funcdefs:") == 0) {
    m.Place = ErrorMapping::kDllPrototypes;
    m.Line = label_line - 1;
    m.Message = Format("Error on Line %d of DLL Proto Defn: %s. Edit Now?", m.Line, text);
    return m;
  }
  m.Place = ErrorMapping::kGenerated;
  m.Line = line;
  m.Message = Format("Error @ %d in the .WKL file: %s", line, text);
  // A block's label names it as "UserApp$" and the block's name.
  std::string name = label ? label : "";
  if (name.compare(0, 8, "UserApp$") == 0) name = name.substr(8);
  const int saved = p->ScopedLookup;
  p->ScopedLookup = 0;
  Symbol* s = name.empty() ? nullptr : p->FindSymbol(name.c_str(), TYPE_DAZOZERORU);
  p->ScopedLookup = saved;
  const PBInstance* b = s ? static_cast<const PBInstance*>(s->Variable) : nullptr;
  if (!b || !b->Comment) return m;
  const CustomDazozEroruType* custom = nullptr;
  for (const CustomDazozEroruType* c = p->CustomTypes; c; c = c->Next)
    if (std::strcmp(c->Name, b->Comment) == 0) custom = c;
  if (!custom) return m;
  int l = label_line - 1;
  if (trace) l -= 1;
  if (std::strcmp(custom->Name, "ERROR") == 0) l -= 2;
  m.Place = ErrorMapping::kCustomCode;
  m.Line = l;
  m.CustomType = custom->Name;
  char buf[512];
  std::snprintf(buf, sizeof buf, "Error on line %d of Custom DazozEroru \"%s\": %s", l, custom->Name, text);
  m.Message = buf;
  return m;
}

int Build(TProgram* p, const char* path, int customer_id, int application_id, int library, int type,
          std::ofstream* log, int trace, int option, int stub) {
  if (!p) return 1;
  GeneratorState& g = Generator();
  g.Stub = stub;
  g.Options = 4 | (trace ? 1 : 0) | (option ? 2 : 0);
  BuildPaths paths;
  const bool have_paths = MakeBuildPaths(path, library, stub, paths);
  // What the user is typing in an open editor is what the build uses.
  CopyBackEditors(p);
  SendModelNotification(p->Window, 3, nullptr);
  auto end = [&](int rc) {
    SendModelNotification(p->Window, 4, nullptr);
    return rc;
  };
  if (!have_paths) {
    Report(p, log, "The build path has no extension.");
    return end(1);
  }
  if (type != 2) {
    EncodeFailedBlock().clear();
    const int rc = WriteBlockScriptSource(p, paths.Source.c_str(), customer_id, application_id, library, log);
    if (rc != 0) {
      if (rc == kGenEncodeFailed)
        Report(p, log, "The password of dazozeroru " + EncodeFailedBlock() +
                           " cannot be encoded; it is not written in the clear.");
      else if (rc == kGenNoCalledPage)
        Report(p, log, "The dazozeroru " + EncodeFailedBlock() + " calls the page " + MissingCalledPage() +
                           ", which the program does not have.");
      else if (rc == 1)
        Report(p, log, "The build path has no extension.");
      else
        Report(p, log, ModelErrorText(rc));
      return end(1);
    }
  }
  if (type == 1) return end(0);

  // The compiler opens local paths.
  std::string include = winpath::ToLocal(paths.Include.c_str()), source = winpath::ToLocal(paths.Source.c_str()),
              functions = winpath::ToLocal(paths.Functions.c_str());
  char* sources[4] = {include.data(), source.data(), functions.data(), const_cast<char*>("")};
  char output[1024];
  std::snprintf(output, sizeof output, "%s", winpath::ToLocal(paths.Output.c_str()).c_str());
  const int e = KxCompileInto(output, sizeof output, sources, 1, 1, 0);
  if (e == 0) return end(0);

  SendModelNotification(p->Window, 4, nullptr);
  SendModelNotification(p->Window, 5, nullptr);
  char function[64] = "", label[64] = "";
  short line = 0, label_line = 0;
  KxGetErrorLocInfo(function, &line, label, &label_line);
  char nul[] = "NUL";
  char* none[1] = {const_cast<char*>("")};
  KxCompile(nul, const_cast<char*>(""), none, 0, 1, 1, 0);
  char text[128] = "";
  KxUErrorMess(e, text, sizeof text);

  const ErrorMapping m = MapCompileError(p, label, line, label_line, text, trace);
  Report(p, log, m.Message);
  if (m.Place == ErrorMapping::kDllPrototypes && !log) {
    ShowDllEditor(p, m.Line);
  } else if (m.Place == ErrorMapping::kCustomCode) {
    ShowCustomEditor(p, m.CustomType.c_str(), m.Line);
  }
  return 1;
}

}  // namespace codegen
