/*
 * Sends failed assertions to one replaceable handler; the default prints to stderr and, unless
 * NDEBUG is defined, aborts.
 */
#include <kx/kxassert.h>

#include <cstdio>
#include <cstdlib>

namespace {

void DefaultHandler(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", condition, file, line);
#ifndef NDEBUG
  std::abort();
#endif
}

KXAssertHandler g_handler = DefaultHandler;

}  // namespace

KXAssertHandler KXSetAssertHandler(KXAssertHandler handler) {
  KXAssertHandler old = g_handler;
  g_handler = handler != nullptr ? handler : DefaultHandler;
  // The default is reported as null, and passing null back restores it.
  return old == DefaultHandler ? nullptr : old;
}

void KXAssertFailed(const char* condition, const char* file, int line) {
  g_handler(condition, file, line);
}
