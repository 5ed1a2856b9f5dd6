// Child program of the message box tests, with the core services alone:
//   bare_child FILE   shows a box without a script or a presenter, with
//                     stderr going to FILE, and adds the answer and the
//                     last error to FILE
#include <cstdio>
#include <cstdlib>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 2) return 100;
  unsetenv("CORVALA_SCRIPTED_ANSWERS");
  if (!std::freopen(argv[1], "wb", stderr)) return 101;
  SetLastError(ERROR_SUCCESS);
  int answer = MessageBoxA(nullptr, "Disk full", "Corvala", MB_OKCANCEL);
  DWORD error = GetLastError();
  std::fprintf(stderr, "answer %d error %u\n", answer, static_cast<unsigned>(error));
  return 0;
}
