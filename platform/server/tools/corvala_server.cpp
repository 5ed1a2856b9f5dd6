// corvala-server: makes and runs a server root.
//   corvala-server init ROOT [--admin ID] [--password PW | --password-stdin]
//                  [--suffix o=NAME] [--size-limit N] [--db-size-mb N] [--no-register]
//   corvala-server start|stop|status ROOT
//   corvala-server watch ROOT   (started by start: ends unused login contexts)
//   corvala-server register ROOT [NAME]
//                  makes ROOT this user's server and lists it in the login's
//                  systems as NAME ("Local server"), reached on the loopback
// Without --password the administrator's password is read from the first
// line of standard input.
#include <kxinfostructs/kxinfostructs.h>
#include <server/serverroot.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

// Returns 2 for main to pass on as the exit code, apart from 1 for a failed command and the 3 and
// 4 of status.
int Usage() {
  std::fprintf(stderr,
               "usage: corvala-server init ROOT [--admin ID] [--password PW | --password-stdin]\n"
               "                      [--suffix o=NAME] [--size-limit N] [--db-size-mb N] [--no-register]\n"
               "       corvala-server start|stop|status ROOT\n"
               "       corvala-server register ROOT [NAME]\n");
  return 2;
}

// Accepts whole numbers from 1 to 1000000 and leaves out unchanged otherwise. For "12x" the end
// pointer stops at the x, so it is refused; a number too large for long is clamped by strtol and
// then fails the range check.
bool ToInt(const char* s, int& out) {
  char* end = nullptr;
  long v = std::strtol(s, &end, 10);
  if (!*s || *end || v < 1 || v > 1000000) return false;
  out = int(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Every command needs a root, and argv[2] is read right after this.
  if (argc < 3) return Usage();
  std::string cmd = argv[1], root = argv[2];
  std::string error;
  if (cmd == "init") {
    wendrel::InitOptions o;
    o.securityProfile = true;  // a new system has a password policy from the start
    // A flag rather than a test for an empty password, so an empty --password argument goes to
    // InitRoot as given instead of making the tool wait on standard input.
    bool havePassword = false;
    for (int i = 3; i < argc; ++i) {
      std::string a = argv[i];
      // Takes the argument after the option and moves i past it. With none left it returns false,
      // the option's condition fails, and control falls through to the error below.
      auto value = [&](std::string& out) {
        if (i + 1 >= argc) return false;
        out = argv[++i];
        return true;
      };
      std::string v;
      if (a == "--admin" && value(o.adminUser)) continue;
      if (a == "--suffix" && value(o.suffix)) continue;
      if (a == "--password" && value(o.adminPassword)) {
        havePassword = true;
        continue;
      }
      // Accepted without effect, since reading standard input is already the default; a --password
      // given as well still wins.
      if (a == "--password-stdin") continue;
      if (a == "--no-register") {
        o.registerRoot = false;
        continue;
      }
      // The value is consumed before it is checked, but a still holds the option, so a bad number
      // is reported under the option's name.
      if (a == "--size-limit" && value(v) && ToInt(v.c_str(), o.sizeLimit)) continue;
      if (a == "--db-size-mb" && value(v) && ToInt(v.c_str(), o.dbSizeMb)) continue;
      std::fprintf(stderr, "corvala-server: unknown or incomplete option %s\n", a.c_str());
      return Usage();
    }
    if (!havePassword) {
      std::getline(std::cin, o.adminPassword);
      // getline removes only the newline, so input with CRLF line ends would leave a carriage
      // return in the password.
      if (!o.adminPassword.empty() && o.adminPassword.back() == '\r') o.adminPassword.pop_back();
    }
    if (!wendrel::InitRoot(root, o, &error)) {
      std::fprintf(stderr, "corvala-server: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (cmd == "start") {
    if (!wendrel::StartRoot(root, &error)) {
      std::fprintf(stderr, "corvala-server: %s\n", error.c_str());
      return 1;
    }
    wendrel::RootInfo info;
    // Read after the start so that the ports are those of the running server. If the read fails,
    // the line is left out and the command still succeeds.
    if (wendrel::ReadRootInfo(root, info, nullptr))
      std::printf("running on %s ports %d (ldap) and %d (ldaps)\n", info.host.c_str(), info.ldapPort,
                  info.ldapsPort);
    return 0;
  }
  if (cmd == "register") {
    if (argc > 4) return Usage();
    wendrel::RootInfo info;
    // The root's information is read first, so a directory that is not a readable root is never
    // registered.
    if (!wendrel::ReadRootInfo(root, info, &error) || !wendrel::RegisterRoot(root, &error)) {
      std::fprintf(stderr, "corvala-server: %s\n", error.c_str());
      return 1;
    }
    CSystemsRepository store(CSystemInfo::kCorvala);
    CSystemInfo system;
    if (argc > 3) system.m_name = argv[3];
    else system.m_name = "Local server";
    system.m_serverAddress = "127.0.0.1";
    system.m_connectionType = CSystemInfo::kLan;
    system.m_location = "This computer";
    // Write runs only if Set succeeded. The registration made above is not undone when either
    // fails.
    if (!store.Set(system) || !store.Write()) {
      std::fprintf(stderr, "corvala-server: the system could not be listed: %s\n", store.GetLastErrorText().c_str());
      return 1;
    }
    return 0;
  }
  // Stays in WatchRoot until that returns, then exits with 0.
  if (cmd == "watch") {
    wendrel::WatchRoot(root);
    return 0;
  }
  if (cmd == "stop") {
    if (!wendrel::StopRoot(root, &error)) {
      std::fprintf(stderr, "corvala-server: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }
  if (cmd == "status") {
    int pid = wendrel::RootPid(root);
    wendrel::RootInfo info;
    // Comes before the test for a process, so a root that cannot be read gives 4 and never counts
    // as stopped.
    if (!wendrel::ReadRootInfo(root, info, &error)) {
      std::fprintf(stderr, "corvala-server: %s\n", error.c_str());
      return 4;
    }
    // A process number of 0 means no server is running; exit code 3 lets scripts tell that from an
    // error without reading the text.
    if (!pid) {
      std::printf("stopped\n");
      return 3;
    }
    std::printf("running, process %d, %s ports %d (ldap) and %d (ldaps), suffix %s\n", pid, info.host.c_str(),
                info.ldapPort, info.ldapsPort, info.suffix.c_str());
    return 0;
  }
  return Usage();
}
