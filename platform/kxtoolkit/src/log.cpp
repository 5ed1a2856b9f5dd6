// The text log.
#include <kxtoolkit/kxtoolkit.h>

#include <corvala/paths.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

void InitKXToolkit() {}

CLogEntry::CLogEntry(const char* text) : text_(text ? text : "") {
  for (char& c : text_) {
    // The cast matters where char is signed: bytes from 128 up would otherwise compare as negative
    // and be blanked, spoiling non-ASCII text.
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  }
  std::time_t now = std::time(nullptr);
  std::tm tmv{};
  localtime_r(&now, &tmv);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  stamp_ = buf;
}

CLog::CLog(const char* name) {
  std::string base = (name && *name) ? name : "kxlogin";
  std::string check;
  if (!winpath::IsSafeName(base.c_str(), &check)) base = "kxlogin";
  path_ = winpath::ConfigDir() + "/" + base + ".log";
  // The mode applies only when the file is created; an existing log keeps its permissions.
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) file_ = ::fdopen(fd, "a");
  // A failed fdopen does not take over the descriptor, so it is closed here.
  if (!file_ && fd >= 0) ::close(fd);
  good_ = file_ != nullptr;
}

CLog::~CLog() {
  if (file_) std::fclose(file_);
}

CLog& CLog::operator<<(const CLogEntry& entry) {
  if (!file_) return *this;
  int n = std::fprintf(file_, "%s [%d] %s\n", entry.Stamp().c_str(), static_cast<int>(::getpid()),
                       entry.Text().c_str());
  // Set anew by each entry, so a later successful write makes Good() true again.
  good_ = n > 0 && std::fflush(file_) == 0;
  return *this;
}
