// Modules, resource tables and string tables.
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <corvala/bytes.h>
#include <corvala/cnum.h>
#include <win/files.h>
#include <win/module.h>
#include <win/templates.h>

#include "internal.h"

namespace {

// Maps HMODULE values to Module records and answers resource, string and symbol requests from
// them. A library's resource tables arrive through RegisterResources, which finds the owning
// record from an address inside that library; lookups then walk the record's tables in the order
// they were registered. Functions ending in Locked expect the caller to hold Modules::mutex. That
// mutex is not recursive, so dlopen and the final dlclose run without it, because a library's
// constructors and destructors may register or unregister tables.
struct Table {
  const winres::Entry* entries;
  size_t count;
};

struct Module {
  std::string path;  // real path; the main program's executable
  std::string key;   // bare lower-case name ("kxdlg")
  bool isMain = false;
  void* dl = nullptr;
  // Successful LoadLibraryA calls not yet undone by FreeLibrary. It stays 0 for the main program
  // and for libraries that were merely linked in, so FreeLibrary refuses them.
  int loads = 0;
  std::vector<Table> tables;
};

struct Modules {
  std::mutex mutex;
  std::vector<std::unique_ptr<Module>> list;  // never shrinks: handles stay valid
};

// Allocated once and not deleted, so a library's destructors running at exit still find the mutex
// and the list.
Modules& M() {
  static auto* m = new Modules;
  return *m;
}

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return realpath(p.c_str(), buf) ? std::string(buf) : p;
}

// "libkxdlg.so", "kxdlg.dll", "KXDLG", "kxdesk.exe" -> "kxdlg" / "kxdesk".
std::string BareName(std::string name) {
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  name = winimpl::Lower(name);
  size_t so = name.find(".so");
  // The .so must end the name or be followed by a dot. So "libkxdlg.so.1" gives "kxdlg", while in
  // "my.song.dll" the match is ignored and the extension loop yields "my.song".
  if (so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.')) {
    name = name.substr(0, so);
    if (name.rfind("lib", 0) == 0 && name.size() > 3) name = name.substr(3);
  } else {
    for (const char* ext : {".dll", ".exe"}) {
      size_t n = std::strlen(ext);
      // Both extensions are tried in this order, so "a.exe.dll" shrinks to "a" but "a.dll.exe" to
      // "a.dll".
      if (name.size() > n && name.compare(name.size() - n, n, ext) == 0) name = name.substr(0, name.size() - n);
    }
  }
  return name;
}

Module* MainLocked(Modules& m) {
  for (auto& mod : m.list)
    if (mod->isMain) return mod.get();
  auto mod = std::make_unique<Module>();
  mod->isMain = true;
  mod->path = winimpl::ProgramPath();
  mod->key = BareName(mod->path);
  m.list.push_back(std::move(mod));
  return m.list.back().get();
}

Module* ByPathLocked(Modules& m, const std::string& path) {
  std::string real = RealPath(path);
  for (auto& mod : m.list)
    if (!mod->isMain && mod->path == real) return mod.get();
  auto mod = std::make_unique<Module>();
  mod->path = real;
  mod->key = BareName(real);
  m.list.push_back(std::move(mod));
  return m.list.back().get();
}

// Compares the handle with the addresses of known records and does not follow it, so a foreign
// value gives null. A null handle means the main program.
Module* FromHandleLocked(Modules& m, HMODULE h) {
  if (!h) return MainLocked(m);
  for (auto& mod : m.list)
    if (reinterpret_cast<HMODULE>(mod.get()) == h) return mod.get();
  return nullptr;
}

HMODULE H(Module* m) { return reinterpret_cast<HMODULE>(m); }

// An entry carries either a name or, with a null name, a number. A wanted string such as "#101" is
// treated as number 101; "#70000" matches nothing because ids stop at 65535.
bool NameMatches(const char* wanted, WORD wantedId, const char* name, WORD id) {
  if (IS_INTRESOURCE(wanted)) return !name && id == wantedId;
  if (wanted[0] == '#') {
    unsigned long long v = 0;
    return cnum::ParseUInt(wanted + 1, v) && v <= 0xFFFF && !name && id == v;
  }
  return name && winimpl::IEquals(name, wanted);
}

const winres::Entry* FindLocked(Module* mod, LPCSTR name, LPCSTR type) {
  WORD nameId = IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<ULONG_PTR>(name)) : 0;
  WORD typeId = IS_INTRESOURCE(type) ? LOWORD(reinterpret_cast<ULONG_PTR>(type)) : 0;
  bool typeSeen = false;
  for (const Table& t : mod->tables)
    for (size_t i = 0; i < t.count; ++i) {
      const winres::Entry& e = t.entries[i];
      if (!NameMatches(type, typeId, e.typeName, e.typeId)) continue;
      typeSeen = true;
      if (NameMatches(name, nameId, e.name, e.nameId)) return &e;
    }
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

bool EntryKnownLocked(Module* mod, const winres::Entry* e) {
  for (const Table& t : mod->tables)
    if (e >= t.entries && e < t.entries + t.count) return true;
  return false;
}

// Callback for dl_iterate_phdr: args->first is the bare name sought, args->second receives the
// path. Returning 1 ends the iteration. The main program is listed with an empty name and is
// passed over.
int VisitLoaded(struct dl_phdr_info* info, size_t, void* data) {
  auto* args = static_cast<std::pair<std::string, std::string>*>(data);
  if (info->dlpi_name && *info->dlpi_name && BareName(info->dlpi_name) == args->first) {
    args->second = info->dlpi_name;
    return 1;
  }
  return 0;
}

}  // namespace

namespace winres {

// The link map of the object containing anchor names the library. Its name is empty for the main
// program, so those tables, and tables whose anchor can't be resolved, go to the main record.
void RegisterResources(const void* anchor, const Entry* entries, size_t count) {
  Dl_info info;
  struct link_map* lm = nullptr;
  Modules& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  Module* mod;
  if (dladdr1(anchor, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) && lm && lm->l_name &&
      *lm->l_name)
    mod = ByPathLocked(m, lm->l_name);
  else
    mod = MainLocked(m);
  mod->tables.push_back({entries, count});
}

void UnregisterResources(const Entry* entries) {
  Modules& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  for (auto& mod : m.list)
    for (auto it = mod->tables.begin(); it != mod->tables.end(); ++it)
      if (it->entries == entries) {
        mod->tables.erase(it);
        return;
      }
}

}  // namespace winres

HMODULE GetModuleHandleA(LPCSTR name) {
  Modules& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  if (!name) return H(MainLocked(m));
  std::string key = BareName(name);
  // Called for its effect: the main program's record must be in the list before the search, or its
  // own name would not be found.
  Module* main = MainLocked(m);
  // Records outlive unloading, so a matching name counts just for modules that are main, loaded or
  // still have tables.
  for (auto& mod : m.list)
    if (mod->key == key && (mod->isMain || mod->loads > 0 || !mod->tables.empty())) return H(mod.get());
  // A library linked into the process without resources of its own.
  std::pair<std::string, std::string> args{key, {}};
  dl_iterate_phdr(VisitLoaded, &args);
  if (!args.second.empty()) return H(ByPathLocked(m, args.second));
  (void)main;
  SetLastError(ERROR_MOD_NOT_FOUND);
  return nullptr;
}

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string given = fileName;
  if (!winpath::IsSafeName(given.c_str())) {
    SetLastError(ERROR_INVALID_NAME);
    return nullptr;
  }
  std::string key = BareName(given);
  std::string dir = winimpl::ProgramDir();
  std::string path;
  // For "KXDLG.DLL" the candidates are libkxdlg.so, then kxdlg.so, both in lower case because of
  // BareName.
  for (const std::string& candidate : {dir + "/lib" + key + ".so", dir + "/" + key + ".so"}) {
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      path = candidate;
      break;
    }
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call. The mutex is not yet
  // held, since the library's constructors may enter RegisterResources, which locks it.
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ERROR_BAD_FORMAT);
    return nullptr;
  }
  Modules& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  Module* mod = ByPathLocked(m, path);
  // The record still holds its own reference, so this dlclose lowers a count and does not unload
  // the library while the mutex is held.
  if (mod->dl) dlclose(dl);  // one library reference is enough; count the loads
  else mod->dl = dl;
  ++mod->loads;
  return H(mod);
}

BOOL FreeLibrary(HMODULE h) {
  Modules& m = M();
  void* toClose = nullptr;
  {
    std::lock_guard<std::mutex> lock(m.mutex);
    // Null is refused here, unlike in the lookups, where it means the main program.
    Module* mod = h ? FromHandleLocked(m, h) : nullptr;
    if (!mod || mod->loads <= 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The record stays in the list without dl, so loading the same file again returns the same
    // handle value.
    if (--mod->loads == 0) {
      toClose = mod->dl;
      mod->dl = nullptr;
    }
  }
  // The lock has been released by now; UnregisterResources takes the same mutex and would deadlock
  // otherwise.
  if (toClose) dlclose(toClose);  // unregisters its resources from its destructors
  return TRUE;
}

FARPROC GetProcAddress(HMODULE h, LPCSTR name) {
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* handle = RTLD_DEFAULT;
  {
    Modules& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    Module* mod = FromHandleLocked(m, h);
    if (!mod) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    if (mod->dl) handle = mod->dl;
  }
  void* sym = dlsym(handle, name);
  if (!sym) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(sym);
}

DWORD GetModuleFileNameA(HMODULE h, LPSTR out, DWORD size) {
  std::string path;
  {
    Modules& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    Module* mod = FromHandleLocked(m, h);
    if (!mod) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    path = mod->path;
  }
  if (!out || size == 0) return 0;
  DWORD n = static_cast<DWORD>(std::min<size_t>(path.size(), size - 1));
  std::memcpy(out, path.data(), n);
  out[n] = 0;
  if (n < path.size()) SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return n;
}

HRSRC FindResourceA(HMODULE h, LPCSTR name, LPCSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Modules& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  Module* mod = FromHandleLocked(m, h);
  if (!mod) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return reinterpret_cast<HRSRC>(const_cast<winres::Entry*>(FindLocked(mod, name, type)));
}

namespace {
const winres::Entry* CheckedEntry(HMODULE h, HRSRC r) {
  Modules& m = M();
  std::lock_guard<std::mutex> lock(m.mutex);
  Module* mod = FromHandleLocked(m, h);
  auto* e = reinterpret_cast<const winres::Entry*>(r);
  if (!mod || !r || !EntryKnownLocked(mod, e)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return e;
}
}  // namespace

// Hands out a pointer into the module's own data, with no copy, so it lasts as long as the library
// stays mapped.
HGLOBAL LoadResource(HMODULE h, HRSRC r) {
  const winres::Entry* e = CheckedEntry(h, r);
  return e ? const_cast<unsigned char*>(e->data) : nullptr;
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE h, HRSRC r) {
  const winres::Entry* e = CheckedEntry(h, r);
  return e ? e->size : 0;
}

BOOL FreeResource(HGLOBAL) { return FALSE; }  // resources stay mapped with their module

// Strings are stored in blocks of sixteen. Id 1000 lies in block (1000 >> 4) + 1 = 63 at position
// 1000 & 15 = 8.
int LoadStringA(HINSTANCE h, UINT id, LPSTR out, int max) {
  if (!out) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const unsigned char* text = nullptr;
  size_t len = 0;
  {
    Modules& m = M();
    std::lock_guard<std::mutex> lock(m.mutex);
    Module* mod = FromHandleLocked(m, h);
    // A module built from several resource scripts may hold a block of the
    // same number in more than one of them: its string table is their union,
    // so the string is the first one of that id that any of them gives.
    const WORD block = WORD((id >> 4) + 1);
    for (size_t t = 0; mod && id <= 0xFFFF && !text && t < mod->tables.size(); ++t)
      for (size_t k = 0; !text && k < mod->tables[t].count; ++k) {
        const winres::Entry& e = mod->tables[t].entries[k];
        if (!NameMatches(RT_STRING, WORD(reinterpret_cast<ULONG_PTR>(RT_STRING)), e.typeName, e.typeId) ||
            !NameMatches(MAKEINTRESOURCEA(block), block, e.name, e.nameId))
          continue;
        // Sixteen counted strings a block: a 16-bit length, then the text.
        le::Reader r(e.data, e.size);
        // Lengths vary, so the strings ahead of the wanted one have to be read past; a length
        // larger than the bytes left ends the block.
        for (UINT i = 0; i <= (id & 15); ++i) {
          size_t n = r.U16();
          if (!r.ok() || n > r.left()) break;
          const unsigned char* p = r.Bytes(n);
          // An empty slot counts as absent, and the search goes on to the next table.
          if (i == (id & 15) && n > 0) {
            text = p;
            len = n;
          }
        }
      }
  }
  // With max 0, out is really the address of a pointer, which receives the text in place. That
  // text is counted, not terminated, so the returned length must be used.
  if (max == 0) {
    *reinterpret_cast<LPCSTR*>(out) = text ? reinterpret_cast<const char*>(text) : "";
    return static_cast<int>(len);
  }
  if (max < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // A text of 10 bytes with max 5 gives 4 bytes and the terminator, and returns 4.
  size_t n = std::min(len, static_cast<size_t>(max - 1));
  if (n) std::memcpy(out, text, n);
  out[n] = 0;
  if (!text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return static_cast<int>(n);
}

namespace wintpl {
namespace {
template <class T, class Parse>
bool LoadTemplate(HINSTANCE module, LPCSTR name, LPCSTR type, T& out, Parse parse) {
  HRSRC r = FindResourceA(module, name, type);
  if (!r) return false;
  HGLOBAL g = LoadResource(module, r);
  DWORD size = SizeofResource(module, r);
  // A resource that can't be loaded and one that parse rejects are reported alike.
  if (!g || !parse(LockResource(g), size, out, nullptr)) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  return true;
}
}  // namespace

bool LoadDialog(HINSTANCE module, LPCSTR name, DialogTemplate& out) {
  return LoadTemplate(module, name, RT_DIALOG, out, ParseDialog);
}
bool LoadMenuTemplate(HINSTANCE module, LPCSTR name, MenuTemplate& out) {
  return LoadTemplate(module, name, RT_MENU, out, ParseMenu);
}
bool LoadAccelerators(HINSTANCE module, LPCSTR name, std::vector<AccelEntry>& out) {
  return LoadTemplate(module, name, RT_ACCELERATOR, out, ParseAccelerators);
}
}  // namespace wintpl
