// The framework classes.
#pragma once
#include <owl/geometry.h>
#include <owl/module.h>
#include <owl/window.h>
#include <owl/control.h>
#include <owl/dialog.h>
#include <owl/mdi.h>
#include <owl/splash.h>
#include <owl/propsht.h>
