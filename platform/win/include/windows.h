// The Windows API subset of this system, as one header.
#pragma once
#include <win/core.h>
#if __has_include(<win/ui.h>)
#include <win/ui.h>
#endif
#if __has_include(<win/ctl.h>)
#include <win/ctl.h>
#endif
