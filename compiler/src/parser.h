// Helpers every parser routine shares: the current token, blank lines, kind
// sets, the "$$_" name prefix and held-back code.
#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "internal.h"

namespace kxc {

inline int Tok(const State& cs) { return cs.lx.token; }

// Reads past end-of-line tokens.
inline int SkipEols(State& cs) {
  while (Tok(cs) == T_EOL) KX_TRY(NextToken(cs));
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
int CaptureInto(State& cs, std::vector<Captured>& held, F parse) {
  cs.capture.push_back(&held);
  int r = parse();
  cs.capture.pop_back();
  return r;
}

// Emits held code in its order; references keep the location they had.
inline int Replay(State& cs, std::vector<Captured>& held) {
  for (Captured& c : held) {
    if (c.fix)
      KX_TRY(PutFix(cs, c.room, c.bytes, c.len, c.scope, c.label, c.relative, &c));
    else
      KX_TRY(Put(cs, c.room, c.bytes, c.len));
  }
  return 0;
}

}  // namespace kxc
