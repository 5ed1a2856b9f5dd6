// The core (non-window) services of the Windows API subset.
#pragma once
#include <win/types.h>
#include <win/errors.h>
#include <win/text.h>
#include <win/module.h>
#include <win/templates.h>
#include <win/registry.h>
#include <win/profile.h>
#include <win/files.h>
#include <win/process.h>
#include <win/msgbox.h>
#include <win/setup.h>
