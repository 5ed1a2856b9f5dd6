// Stands in for the designer: writes what it received (its arguments, the
// private channel and the kernel's view of its command line) to the file
// named by KXDESK_STANDIN_REPORT, written whole under a temporary name and
// then renamed.
#include <kxlogin/launchchannel.h>

#include <corvala/atomicfile.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* report = std::getenv("KXDESK_STANDIN_REPORT");
  if (!report || !*report) return 2;
  std::string out;
  for (int i = 1; i < argc; ++i) out += std::string("arg ") + argv[i] + "\n";
  std::string contextId, encoded;
  bool channel = kxlogin::ReadLaunchChannel(contextId, encoded);
  out += channel ? "channel " + contextId + "\nencoded " + encoded + "\n" : "channel none\n";
  out += std::string("env ") + (std::getenv(kxlogin::kLaunchChannelEnv) ? "left" : "gone") + "\n";
  std::string cmdline;
  cvfs::ReadWholeFile("/proc/self/cmdline", cmdline);
  for (char& c : cmdline)
    if (c == '\0') c = ' ';
  out += "cmdline " + cmdline + "\n";
  return cvfs::WriteFileAtomic(report, out) ? 0 : 1;
}
