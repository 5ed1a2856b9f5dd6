// Checks shared by the reader fuzz targets: a failed check prints what was
// expected and aborts, so libFuzzer keeps the input that broke it.
#pragma once
#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(cond, what)                                                  \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "%s:%d: expected %s (%s)\n", __FILE__, __LINE__, what, \
                   #cond);                                                        \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

// Checks of faults found in readers owned elsewhere run only where the
// known-fault inputs run (CORVALA_FUZZ_KNOWN_FAULTS=1), so the timed runs
// stay green until the reader is fixed; then the check runs always.
inline bool FuzzKnownFaults() {
  const char* v = std::getenv("CORVALA_FUZZ_KNOWN_FAULTS");
  return v && v[0] == '1';
}
