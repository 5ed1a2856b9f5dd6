// The shared library kxcomp: its exports are the entry points of the core,
// which is linked in whole.
#include "kxcomp.h"
