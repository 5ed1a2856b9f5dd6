// The core (non-window) services of the Windows API subset.
#pragma once
#include <win/types.h>
#if __has_include(<win/core_all.h>)
#include <win/core_all.h>
#endif
