// Precondition checks of the foundation classes.
//
// A failed check is a programming error. It is reported through the current
// assertion handler with the condition, the source file and the line. The
// default handler writes the report to the standard error stream and, in
// debug builds, aborts; in release builds the caller goes on with its
// documented fallback. Tests install their own handler to observe a check.
#pragma once

typedef void (*KXAssertHandler)(const char* condition, const char* file, int line);

// Installs a handler (null restores the default); returns the previous one.
KXAssertHandler KXSetAssertHandler(KXAssertHandler handler);
void KXAssertFailed(const char* condition, const char* file, int line);

#define KX_ASSERT(cond) ((cond) ? (void)0 : KXAssertFailed("(" #cond ")", __FILE__, __LINE__))
