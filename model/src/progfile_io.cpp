// Line and byte I/O of the program file's model part and the version layouts.
#include <cstring>

#include <corvala/cnum.h>

#include <kx/records.h>
#include <kxmodel/progfile.h>

// Supplies lines and bytes to the program file code from memory, a record stream or a C file, and
// keeps the one set of layout numbers that says how a version's records are shaped.
// VersionTagNumber turns a version tag into a number and UpdateVersionLayouts turns that number
// into the shared layouts. Readers get them through CurrentLayouts, so the update must come before
// the first record is read.
bool StringLineSource::ReadLine(std::string& line) {
  if (pos_ >= text_.size()) return false;
  std::size_t end = text_.find('\n', pos_);
  std::size_t next = end == std::string_view::npos ? text_.size() : end + 1;
  if (end == std::string_view::npos) end = text_.size();
  std::size_t stop = end;
  if (stop > pos_ && text_[stop - 1] == '\r') --stop;
  line.assign(text_.data() + pos_, stop - pos_);
  pos_ = next;
  return true;
}

bool StringLineSink::WriteLine(std::string_view line) {
  out_.append(line.data(), line.size());
  out_.append("\r\n", 2);
  return true;
}

bool RecordStreamLineSource::ReadLine(std::string& line) { return in_.ReadLine(line); }

bool RecordStreamLineSink::WriteLine(std::string_view line) { return out_.WriteLine(line); }

bool SpanByteSource::Read(void* out, std::size_t n) {
  if (n > data_.size() - pos_) {
    // A short read uses up the rest, so a later read of one byte or more fails too.
    pos_ = data_.size();
    return false;
  }
  if (n) std::memcpy(out, data_.data() + pos_, n);
  pos_ += n;
  return true;
}

bool FileByteSource::Read(void* out, std::size_t n) {
  return f_ && std::fread(out, 1, n, f_) == n;
}

namespace {
VersionLayouts g_layouts;

bool Near(double v, double x) { return v > x - 1e-9 && v < x + 1e-9; }
}  // namespace

const VersionLayouts& CurrentLayouts() { return g_layouts; }
void SetLayouts(const VersionLayouts& l) { g_layouts = l; }

// Versions in the gaps, such as 4.035 or 7.0, change only HasSkipCount and keep the other five
// numbers of the previous call. The tests run in ascending order: 2.02 gets past the 2.01 limit
// and lands on 3, 3, 3, 2, 1.
void UpdateVersionLayouts(double v) {
  VersionLayouts& l = g_layouts;
  l.HasSkipCount = v >= 1.5;
  auto set = [&](int s, int r, int t, int se, int b) {
    l.SymbolLayout = s;
    l.RefLayout = r;
    l.TableLayout = t;
    l.SentenceLayout = se;
    l.BlockRefLayout = b;
  };
  // The numbers are those of a float tag read as a double; the limits are
  // the written decimals.
  if (v < 2.0) set(1, 1, 1, 1, 1);
  else if (v <= 2.001 + 1e-9) set(2, 1, 1, 2, 1);
  else if (v <= 2.01 + 1e-9) set(2, 2, 2, 2, 1);
  else if (v <= 2.02 + 1e-9) set(3, 3, 3, 2, 1);
  else if (v <= 2.5 + 1e-9) set(3, 3, 3, 3, 1);
  else if (v < 3.08 - 1e-9) set(3, 3, 3, 4, 1);
  else if (v < 3.12 - 1e-9) set(4, 3, 3, 4, 1);
  else if (v < 4.03 - 1e-9 || Near(v, 4.03) || Near(v, 4.04) || Near(v, 4.05) || Near(v, 4.06))
    set(4, 3, 3, 4, 2);
  else if ((v >= 4.07 - 1e-9 && v <= 6.07 + 1e-9) || v >= 8.01 - 1e-9) set(4, 3, 3, 4, 3);
  // other versions: unchanged
}

double VersionTagNumber(const char* tag) {
  if (!tag || std::strlen(tag) < 4) return 0;
  if (std::strncmp(tag + 4, "2.0A", 4) == 0) return 2.001;
  double v = 0;
  if (cnum::ScanDouble(std::string_view(tag + 4), v) == 0) return 0;
  return v;
}

// out must hold nine bytes. The differences are signed, so a target goes to the first listed
// version it does not exceed by 0.01 or more: 4.0 gives 5.06, 7.0 gives 8.03, and 0 gives 8.05.
void TargetVersionText(double t, char out[9]) {
  const char* tag = "QRBV8.05";
  if (t != 0) {
    if (t - 5.06 < 0.01) tag = "QRBV5.06";
    else if (t - 6.07 < 0.01) tag = "QRBV6.07";
    else if (t - 8.03 < 0.01) tag = "QRBV8.03";
  }
  std::memcpy(out, tag, 9);
}
