// kxcomp: the block-script compiler library.
//
// These entry points work on the one compiler the library keeps for the
// process, one compile at a time (the core underneath takes its state
// explicitly, kxc::State in the internal header).  Every entry
// point returns 0 or an error code whose text _UErrorMess gives.  The exported
// symbol names start with an underscore and a capital, which C++ reserves, so
// the declarations carry legal names bound to the exported symbols.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KXCOMP_API __attribute__((visibility("default")))
#define KXCOMP_SYMBOL(name) __asm__(name)
#else
#define KXCOMP_API
#define KXCOMP_SYMBOL(name)
#endif

// Builds the keyword and token tables and resets the code segments.
KXCOMP_API int KxInitCompiler(void) KXCOMP_SYMBOL("_InitCompiler");

// Compiles the files of `sources` (closed by an empty text) as one input.
// On success the extension of `output` is replaced in place by "RUN" (a start
// function exists) or "RLL", but only as far as the text's own length allows
// (use KxCompileInto to give the buffer's capacity).  `list` and `reserved`
// are not used.
KXCOMP_API int KxCompile(char* output, char* list, char** sources, int reserved, int writeOutput,
                         int freshStart, short writeDebug) KXCOMP_SYMBOL("_Compile");

// As KxCompile, with the capacity of the output path's buffer in bytes.
KXCOMP_API int KxCompileInto(char* output, int outputCapacity, char** sources, int writeOutput,
                             int freshStart, short writeDebug);

// Location of the last error: the current function's name (buffer of at least
// 41 bytes), the line, the last label text (at least 40 bytes) and the line
// counted from that label.
KXCOMP_API void KxGetErrorLocInfo(char* function, short* line, char* label, short* labelLine)
    KXCOMP_SYMBOL("_GetErrorLocInfo");

// Message text of a code, cut to length - 1 characters and terminated.
KXCOMP_API void KxUErrorMess(int code, char* buffer, int length) KXCOMP_SYMBOL("_UErrorMess");

// Prints the message of a code with its location to the standard output.
KXCOMP_API void KxPrintErr(int code, int line, const char* file) KXCOMP_SYMBOL("_PrintErr");

// Address of a variable of the last compile: segment in the low 16 bits,
// offset in the high 16 bits.  0, -1 for an empty name, or an error code.
KXCOMP_API int KxGetVarAddr(const char* name, int32_t* address) KXCOMP_SYMBOL("_wklGetVarAddr");

#ifdef __cplusplus
}
#endif
