// A shared library that carries its own copy of the foundation, as the model
// library does; the tests compare its state with the program's.
#include <kx/cstring.h>
#include <kx/fault.h>
#include <kx/records.h>

extern "C" __attribute__((visibility("default"))) const void* ProbeEmptyBlock() {
  CString s;
  return s.GetData();
}

extern "C" __attribute__((visibility("default"))) void* ProbeFaultHandler() {
  return GetFaultHandler();
}

extern "C" __attribute__((visibility("default"))) void* ProbeRecordStream() {
  return GetRecordStream();
}

// Builds a string in the library and hands back its text.
extern "C" __attribute__((visibility("default"))) int ProbeJoin(const char* a, const char* b,
                                                                char* out, int size) {
  CString s(a);
  CString copy = s;
  copy += b;
  lstrcpynA(out, copy, size);
  return copy.GetLength();
}
