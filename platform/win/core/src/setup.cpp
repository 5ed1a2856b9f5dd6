// First start: the registry key, the run-time tree and the settings file.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <win/core.h>

#include "internal.h"

#ifndef CORVALA_VERSION_TEXT
#define CORVALA_VERSION_TEXT "0"
#endif

namespace winsetup {
namespace {

// Not guarded by a lock: SetIncludeSource has to run before EnsureFirstStart, which reads it once.
std::string& IncludeSource() {
  static auto* s = new std::string;
  return *s;
}

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// Returns false so that callers can report and leave in one statement; `error` may be null.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// Writes the value only if the size query fails, so an existing value, even an edited or empty
// one, survives later starts.
bool EnsureValue(HKEY key, const char* name, const std::string& value, std::string* error) {
  DWORD size = 0;
  LSTATUS s = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size);
  if (s == ERROR_SUCCESS) return true;
  s = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  if (s != ERROR_SUCCESS) return Fail(error, std::string("cannot write the registry value ") + name);
  return true;
}

// The default profile compiled into this library.
bool DefaultProfile(std::string& text) {
  HMODULE self = GetModuleHandleA("win_core");
  HRSRC r = self ? FindResourceA(self, MAKEINTRESOURCEA(1), RT_RCDATA) : nullptr;
  HGLOBAL g = r ? LoadResource(self, r) : nullptr;
  if (!g) return false;
  // The length comes from the resource size because resource data need not end with a NUL.
  text.assign(static_cast<const char*>(LockResource(g)), SizeofResource(self, r));
  return true;
}

// Copies regular files of one folder level; "." and ".." and subfolders fail the S_ISREG test.
// Files already in `to` stay as they are, so repeated starts fill gaps without undoing edits.
bool CopyIncludes(const std::string& from, const std::string& to, std::string* error) {
  DIR* d = opendir(from.c_str());
  if (!d) return Fail(error, "cannot read the include folder " + from);
  bool ok = true;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    std::string src = from + "/" + name, dst = to + "/" + name;
    struct stat st;
    if (stat(src.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (stat(dst.c_str(), &st) == 0) continue;  // never replace a file
    std::string data;
    if (!winimpl::ReadWholeFile(src, data) || !cvfs::WriteFileAtomic(dst, data)) {
      // The loop goes on after a failure, so the other files still arrive. `error` then names the
      // last file that failed.
      ok = Fail(error, "cannot copy the include file " + name);
    }
  }
  closedir(d);
  return ok;
}

}  // namespace

const char* CorvalaVersion() { return CORVALA_VERSION_TEXT; }

void SetIncludeSource(const std::string& folder) { IncludeSource() = folder; }

// Meant to be run on every start: each step adds only what is absent, so a run that stopped
// halfway can be repeated. The first failing step ends it with false and leaves the earlier
// results in place.
bool EnsureFirstStart(std::string* error) {
  std::string runtime = winpath::RuntimeDir();
  std::string include = winpath::IncludeDir();
  // The names below are appended directly, so this relies on ToLocal keeping the trailing
  // separator.
  std::string work = winpath::ToLocal("C:\\Tavrin\\Qemba\\Uprog\\");
  for (const std::string& dir : {runtime, include, runtime + "/help", runtime + "/data", work,
                                 work + "Export", work + "Voice", work + "Fax"})
    if (!winimpl::MakeDirs(dir)) return Fail(error, "cannot create the folder " + dir);
  // Without a folder set by the designer: the system include files
  // installed beside the program (share/corvala/include).
  std::string source = IncludeSource();
  struct stat beside;
  if (source.empty() && stat((winimpl::ProgramDir() + "/../share/corvala/include").c_str(), &beside) == 0)
    source = winimpl::ProgramDir() + "/../share/corvala/include";
  if (!source.empty() && !CopyIncludes(source, include, error)) return false;
  // The help files installed beside the program (share/corvala/help).
  const std::string help = winimpl::ProgramDir() + "/../share/corvala/help";
  // A missing help folder is skipped without an error, but a failed copy from an existing one
  // stops the start.
  if (stat(help.c_str(), &beside) == 0 && !CopyIncludes(help, runtime + "/help", error)) return false;

  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, CORVALA_REGISTRY_KEY, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return Fail(error, "cannot create the registry key " CORVALA_REGISTRY_KEY);
  // The chain stops at the first failed write, whose message is then the one in `error`. The key
  // is closed before `ok` is tested, so the handle is released in both cases.
  bool ok = EnsureValue(key, "ProgDir", "C:\\Tavrin\\Qemba\\Uprog\\", error) &&
            EnsureValue(key, "IncludeDir", WithSlash(include), error) &&
            EnsureValue(key, "HelpDir", WithSlash(runtime + "/help"), error) &&
            EnsureValue(key, "BinDir", WithSlash(winimpl::ProgramDir()), error) &&
            EnsureValue(key, "DataDir", WithSlash(runtime + "/data"), error) &&
            EnsureValue(key, "Corvala Version", CorvalaVersion(), error);
  RegCloseKey(key);
  if (!ok) return false;

  // Four bytes suffice because only zero or non-zero matters; a cut-off section list still returns
  // a non-zero length.
  char probe[4];
  // Sections of the existing profile, if any: an empty list means no file.
  if (GetPrivateProfileStringA(nullptr, nullptr, "", probe, sizeof probe, CORVALA_PROFILE_NAME) == 0) {
    std::string path = winpath::ConfigDir() + "/" CORVALA_PROFILE_NAME;
    struct stat st;
    bool exists = false;
    // The probe also gives 0 for a file that has no sections. The folder is therefore searched
    // without regard to case, so that such a file, or one spelled in another case, is not joined
    // by a second profile.
    if (DIR* d = opendir(winpath::ConfigDir().c_str())) {
      while (dirent* e = readdir(d))
        if (winimpl::IEquals(e->d_name, CORVALA_PROFILE_NAME)) exists = true;
      closedir(d);
    }
    if (!exists && stat(path.c_str(), &st) != 0) {
      std::string text;
      if (!DefaultProfile(text)) return Fail(error, "the default settings are missing from the build");
      if (!cvfs::WriteFileAtomic(path, text)) return Fail(error, "cannot write " + path);
    }
  }
  return true;
}

}  // namespace winsetup
