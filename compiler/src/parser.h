// Helpers every parser routine shares: the current token, blank lines, kind
// sets, the "$$_" name prefix and held-back code.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "internal.h"

namespace kxc {

inline int Tok() { return g.lx.token; }

// Reads past end-of-line tokens.
inline int SkipEols() {
  while (Tok() == T_EOL) KX_TRY(NextToken());
  return 0;
}

inline bool InList(int k, std::initializer_list<int> l) {
  for (int x : l)
    if (x == k) return true;
  return false;
}

// A name written with the "$$_" prefix stands for the name without it.
inline std::string_view StripPrefix(std::string_view s) {
  if (s.size() >= 3 && s.compare(0, 3, "$$_") == 0) s.remove_prefix(3);
  return s;
}

// Runs `parse` with the code it emits held in `held` instead of the segment.
template <typename F>
int CaptureInto(std::vector<Captured>& held, F parse) {
  g.capture.push_back(&held);
  int r = parse();
  g.capture.pop_back();
  return r;
}

// Emits held code in its order; references keep the location they had.
inline int Replay(std::vector<Captured>& held) {
  for (Captured& c : held) {
    if (c.fix)
      KX_TRY(PutFix(c.room, c.bytes.data(), (int)c.bytes.size(), c.scope, c.label, c.relative, &c));
    else
      KX_TRY(Put(c.room, c.bytes.data(), (int)c.bytes.size()));
  }
  return 0;
}

}  // namespace kxc
