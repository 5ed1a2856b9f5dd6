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

