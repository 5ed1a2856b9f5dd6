// The server-system wizard library.
#pragma once

#if defined(KXWIZARD_BUILD)
#define KXWIZARD_API __attribute__((visibility("default")))
#else
#define KXWIZARD_API
#endif

// Joins the library's resources to the caller's resource chain; once, when
// the login library starts (repeated calls do no harm).
KXWIZARD_API void InitKXSWizard();
