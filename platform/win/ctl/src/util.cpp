// Text conversion and small helpers of the dialog half.
#include "ctlimpl.h"

#include <cstdlib>
#include <cstring>

namespace winctl {
namespace {
// Windows-1252 0x80..0x9F; 0 marks the five unassigned codes (kept as C1).
const char16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                            0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                            0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                            0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
}  // namespace

QString FromAnsi(const char* s, int n) {
  if (!s) return QString();
  if (n < 0) n = int(std::strlen(s));
  QString out;
  out.reserve(n);
  for (int i = 0; i < n; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 && c < 0xA0 && kHigh[c - 0x80])
      out.append(QChar(kHigh[c - 0x80]));
    else
      out.append(QChar(c));
  }
  return out;
}

QString FromAnsi(const std::string& s) { return FromAnsi(s.data(), int(s.size())); }

std::string ToAnsi(const QString& s) {
  std::string out;
  out.reserve(size_t(s.size()));
  for (QChar q : s) {
    char16_t u = q.unicode();
    if (u < 0x80 || (u >= 0xA0 && u < 0x100)) {
      out.push_back(char(u));
      continue;
    }
    char c = '?';
    for (int i = 0; i < 32; ++i)
      if (kHigh[i] == u) c = char(0x80 + i);
    if (u >= 0x80 && u < 0xA0) c = char(u);
    out.push_back(c);
  }
  return out;
}

int CopyOut(const std::string& s, LPSTR buf, int n) {
  if (!buf || n <= 0) return 0;
  int c = std::min<int>(int(s.size()), n - 1);
  std::memcpy(buf, s.data(), size_t(c));
  buf[c] = 0;
  return c;
}

void NotifyParent(HWND ctl, UINT code) {
  HWND p = GetParent(ctl);
  if (!p || !IsWindow(ctl)) return;
  SendMessageA(p, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(ctl), code), LPARAM(ctl));
}

QString StripMnemonic(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (int i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') {
        out.append('&');
        ++i;
      }
      continue;
    }
    out.append(s[i]);
  }
  return out;
}

bool Scripted() {
  const char* v = std::getenv("CORVALA_SCRIPTED_ANSWERS");
  return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace winctl
