/*
 * Keeps the registry as a tree of keys in memory and as a tab-separated text file in the
 * configuration folder. WithRegistry is the way in: under one mutex it brings the cached tree up
 * to date through Load, then hands the tree to the caller's function. Readers see the cached tree
 * itself, while writers also take a lock file and change a copy, which replaces the cache once it
 * has been saved. SerializeRegistry and ParseRegistry must stay exact inverses, since that copy is
 * made by a round trip through the text.
 */
#include "store.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <corvala/atomicfile.h>
#include <corvala/cnum.h>
#include <win/errors.h>
#include <win/files.h>

#include "internal.h"

namespace winimpl {

// Names match without regard to case but keep the spelling they were created with. MakeChild looks
// here first, so siblings never differ by case alone.
RegKey* RegKey::Child(const std::string& n) const {
  for (auto& c : children)
    if (IEquals(c->name, n)) return c.get();
  return nullptr;
}

RegKey* RegKey::MakeChild(const std::string& n, bool* created) {
  if (RegKey* c = Child(n)) {
    if (created) *created = false;
    return c;
  }
  children.push_back(std::make_unique<RegKey>());
  children.back()->name = n;
  if (created) *created = true;
  return children.back().get();
}

// The pointer leads into the `values` vector, so adding or erasing a value can invalidate it.
RegValue* RegKey::Value(const std::string& n) {
  for (auto& v : values)
    if (IEquals(v.name, n)) return &v;
  return nullptr;
}

namespace {

// Control characters and '%' become %XX, which keeps tabs and line breaks free as separators:
// "50%" followed by a tab turns into "50%25%09". Bytes from 128 up pass unchanged.
std::string Escape(const std::string& s) {
  std::string out;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if (c == '%' || c < 32 || c == 127) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool Unescape(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    auto h = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    // Both hex digits must be present: "%41" passes with i = 0 and size 3, "%4" fails.
    if (i + 2 >= s.size()) return false;
    int a = h(s[i + 1]), b = h(s[i + 2]);
    if (a < 0 || b < 0) return false;
    out += static_cast<char>(a * 16 + b);
    i += 2;
  }
  return true;
}

// A key's line comes before its values, which belong to the latest key line when read back.
// Backslashes are not escaped, so a key name must not contain one.
void Write(const RegKey& key, const std::string& path, std::string& out) {
  out += "key\t" + Escape(path) + "\n";
  for (const RegValue& v : key.values)
    out += "value\t" + Escape(v.name) + "\t" + cnum::FormatUInt(v.type) + "\t" + Escape(v.data) + "\n";
  for (const auto& c : key.children) Write(*c, path + "\\" + c->name, out);
}

// Empty fields are kept, which lets an empty name or empty data survive: "value\t\t1\t" gives four
// fields. The result has at least one element, so f[0] can be read.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> f;
  size_t i = 0;
  for (;;) {
    size_t j = line.find('\t', i);
    f.push_back(line.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return f;
}

}  // namespace

std::string SerializeRegistry(const RegKey& root) {
  std::string out = "# Corvala registry store\n";
  for (const auto& c : root.children) Write(*c, c->name, out);
  return out;
}

bool ParseRegistry(const std::string& text, RegKey& root, std::string* error) {
  RegKey* current = nullptr;
  size_t lineNo = 0;
  size_t i = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    std::string line = text.substr(i, j == std::string::npos ? std::string::npos : j - i);
    i = j == std::string::npos ? text.size() : j + 1;
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    if (f[0] == "key" && f.size() == 2) {
      std::string path;
      if (!Unescape(f[1], path) || path.empty()) return fail("bad key path");
      current = &root;
      size_t a = 0;
      // The `<=` makes a trailing backslash yield an empty part, which is rejected here. Missing
      // parents are made on the way, so key lines need not be in order.
      while (a <= path.size()) {
        size_t b = path.find('\\', a);
        if (b == std::string::npos) b = path.size();
        std::string part = path.substr(a, b - a);
        if (part.empty()) return fail("empty key name");
        current = current->MakeChild(part, nullptr);
        a = b + 1;
      }
    } else if (f[0] == "value" && f.size() == 4) {
      if (!current) return fail("value before any key");
      RegValue v;
      unsigned long long t = 0;
      if (!cnum::ParseUInt(f[2], t) || t > 0xFFFFFFFFULL) return fail("bad value type");
      v.type = static_cast<DWORD>(t);
      if (!Unescape(f[1], v.name) || !Unescape(f[3], v.data)) return fail("bad escape");
      // For a repeated name the last line wins, including its spelling.
      if (RegValue* old = current->Value(v.name)) *old = v;
      else current->values.push_back(std::move(v));
    } else {
      return fail("unknown line");
    }
  }
  return true;
}

std::string RegistryPath() { return winpath::ConfigDir() + "/registry.txt"; }

namespace {
struct Cache {
  std::mutex mutex;
  std::string path;
  FileSeen seen;
  RegKey root;
};
Cache& C() {
  static auto* c = new Cache;
  return *c;
}

bool Load(Cache& c, const std::string& path, DWORD* error) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // Only a missing file counts as an empty registry. Other errors are reported, because treating
    // them as empty would let the next write replace the stored keys.
    if (errno != ENOENT) {
      if (error) *error = ERROR_CANTREAD;
      return false;
    }
    c.root = RegKey();
    c.seen.valid = false;
    return true;
  }
  // The text is parsed again only if the path or the file's remembered state differs, which also
  // picks up changes saved by another process.
  if (c.path == path && c.seen.Same(st)) return true;
  std::string text;
  if (!ReadWholeFile(path, text)) {
    if (error) *error = ERROR_CANTREAD;
    return false;
  }
  // Parsed into a separate tree, so a bad line halfway through leaves no partial result in the
  // cache.
  RegKey fresh;
  std::string why;
  if (!ParseRegistry(text, fresh, &why)) {
    // Keep the damaged store for inspection and start from an empty one.
    std::string aside = path + ".damaged-" + std::to_string(std::time(nullptr));
    std::rename(path.c_str(), aside.c_str());
    std::fprintf(stderr, "corvala: the registry store %s is damaged (%s); it was moved to %s\n",
                 path.c_str(), why.c_str(), aside.c_str());
    c.root = RegKey();
    c.seen.valid = false;
    return true;
  }
  c.root = std::move(fresh);
  c.path = path;
  c.seen.Take(st);
  return true;
}
}  // namespace

// Returns false only for store failures, with the code in `error`; what `fn` returns merely
// decides whether a write is saved. `fn` must not call a registry function, since the mutex is not
// recursive, and must not keep pointers into the tree. Readers must leave the tree unchanged, as
// they get the cache itself.
bool WithRegistry(bool write, const std::function<bool(RegKey& root)>& fn, DWORD* error) {
  Cache& c = C();
  std::lock_guard<std::mutex> guard(c.mutex);
  std::string path = RegistryPath();
  std::unique_ptr<FileLock> lock;
  if (write) {
    // Taken before Load and held until return, so no other holder can save between this read and
    // this write and have its change lost.
    lock = std::make_unique<FileLock>(path + ".lock");
    if (!lock->ok()) {
      if (error) *error = ERROR_CANTWRITE;
      return false;
    }
  }
  if (!Load(c, path, error)) return false;
  // Work on a copy, so that a failed save leaves the cached tree as stored.
  if (!write) return fn(c.root), true;
  std::string before = SerializeRegistry(c.root);
  RegKey work;
  ParseRegistry(before, work, nullptr);
  if (!fn(work)) return true;
  std::string after = SerializeRegistry(work);
  // Setting a value to what it already holds does not touch the file.
  if (after == before) return true;
  // Private to the user: settings may hold secrets (the certificate
  // database password).
  if (!cvfs::WriteFileAtomic(path, after, 0600)) {
    if (error) *error = ERROR_CANTWRITE;
    return false;
  }
  // The remembered state describes the file before this save, so it is dropped.
  c.seen.valid = false;
  c.root = std::move(work);
  return true;
}

}  // namespace winimpl
