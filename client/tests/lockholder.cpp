// Opens an application as a user in a process of its own, reports the
// status as "rc=N", holds the lock until its input ends, then closes.
#include "clientfixture.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 5) return 2;
  std::string prog = kxtest::MakeProgramDir(std::string("holder") + argv[1]);
  std::string ctx = kxtest::ContextOf(argv[1], argv[2]);
  int rc = KXInitCorvala(0, 1, 0, "credential", "system", "127.0.0.1", 0, argv[1], 0, 0, ctx.c_str(), "2", 636, 0);
  int id = std::atoi(argv[3]);
  if (rc == 0) {
    KXOpenRequest req = kxtest::Request(id, argv[4]);
    KXAppRecord rec{};
    rc = KXFileOpen(&req, &rec);
  }
  std::printf("rc=%d\n", rc);
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  if (rc == 0) KXFileClose(1, id);
  KXTermCorvala();
  return 0;
}
