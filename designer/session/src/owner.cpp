// The owner file beside a work file.
#include <corvala/atomicfile.h>

#include "owner.h"

#include <cstdlib>
#include <sstream>

namespace kxsession {

namespace {
constexpr const char* kTag = "Corvala work file owner 1";
constexpr size_t kMaxOwnerFile = 4096;

// The file holds one key per line and the reader lets a later line win, so a system of "pc"
// followed by a line break and "user=bob" would read back as user bob.
bool OneLine(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }
}  // namespace

std::string OwnerPath(const std::string& workFile) {
  size_t slash = workFile.rfind('/');
  size_t dot = workFile.rfind('.');
  // A dot before the last slash belongs to a folder: "/a.b/x" becomes "/a.b/x.own", not "/a.own".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return workFile + ".own";
  return workFile.substr(0, dot) + ".own";
}

bool WriteOwner(const std::string& workFile, const WorkFileOwner& o) {
  if (workFile.empty() || !OneLine(o.user) || !OneLine(o.system)) return false;
  std::ostringstream out;
  out << kTag << "\nuser=" << o.user << "\nsystem=" << o.system << "\nid=" << o.id << "\nvolume=" << o.volumeId
      << "\n";
  return cvfs::WriteFileAtomic(OwnerPath(workFile), out.str());
}

bool ReadOwner(const std::string& workFile, WorkFileOwner& o) {
  std::string text;
  if (!cvfs::ReadWholeFile(OwnerPath(workFile), text) || text.size() > kMaxOwnerFile) return false;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kTag) return false;
  bool user = false, system = false, id = false;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return false;
    // The split is at the first '=', so "user=a=b" gives the value "a=b".
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "user") user = true, o.user = value;
    else if (key == "system") system = true, o.system = value;
    else if (key == "id") id = true, o.id = std::atoi(value.c_str());
    else if (key == "volume") o.volumeId = std::atoi(value.c_str());
  }
  // A file without a volume line leaves the caller's volumeId as it was. atoi gives 0 for an id
  // that is not a number, which the last test refuses. Fields read before a refusal stay changed
  // in o.
  return user && system && id && o.id > 0;
}

}  // namespace kxsession
