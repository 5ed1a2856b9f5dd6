// How often a designer's login, lock, unlock and logout wait for the
// directory: the user's connection goes through a relay that holds each
// answer back a moment, so requests sent together arrive before any answer
// and each wait of the object shows as one burst of requests. A burst more
// is a round trip more at every open and close of an application.
#include "fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace wdtest;

namespace {

// Relays one connection at a time to the directory, counting the bursts of
// requests: data from the client that comes after an answer was passed on.
class Relay {
 public:
  explicit Relay(int upstreamPort) : upstream_(upstreamPort) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listen_, 4) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Relay() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }
  int port() const { return port_; }
  int bursts() const { return bursts_; }
  void Reset() { bursts_ = 0; }

 private:
  static bool Pass(int from, int to) {
    char buf[65536];
    ssize_t n = read(from, buf, sizeof buf);
    if (n <= 0) return false;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = write(to, buf + off, size_t(n - off));
      if (w <= 0) return false;
      off += w;
    }
    return true;
  }
  static bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, ms) == 1;
  }
  void Run() {
    while (!stop_) {
      if (!Readable(listen_, 50)) continue;
      int client = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(uint16_t(upstream_));
      if (server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) Serve(client, server);
      if (server >= 0) close(server);
      close(client);
    }
  }
  void Serve(int client, int server) {
    bool answered = true;  // the first request begins a burst
    for (;;) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) {
        if (stop_) return;
        continue;
      }
      if (p[0].revents) {
        if (answered) ++bursts_;
        answered = false;
        if (!Pass(client, server)) return;
      }
      if (p[1].revents) {
        // Held back, so that what the client sends before it has the
        // answer (requests sent together) is still this burst.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (Readable(client, 0)) {
          if (!Pass(client, server)) return;
        }
        if (!Pass(server, client)) return;
        answered = true;
      }
    }
  }
  int upstream_, listen_ = -1, port_ = 0;
  std::atomic<int> bursts_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(DesignerRound, LoginLockUnlockLogoutWaitForTheDirectoryAtMostEightTimes) {
  TempRoot root;
  ASSERT_TRUE(root.ok()) << root.error();
  {
    ILDAPBean* admin = LoginBean();
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(AddUser(admin, "2001", "user-pw"));
    Bstr empty(""), dn("appid=1001+customerid=1,o=Wendrel"), r;
    Bstr values("volumeid~{value}~1~{attrib}~lockingpc~{value}~PC~{attrib}~appname~{value}~Round");
    Bstr unlock("(&(objectclass=APPLICATION)(apppreviousvernum=65535))");
    admin->Add(empty, dn, values, r.out());  // created held by the administrator
    ASSERT_TRUE(SUCCEEDED(admin->Lock(empty, 2, 1, 1001, unlock, 1, empty))) << ErrorText(admin, "");
    admin->Release();
  }
  Relay relay(root.Info().ldapPort);
  ASSERT_GT(relay.port(), 0);
  Bstr server("127.0.0.1"), empty(""), uid("2001"), loc("2"), pw("user-pw"),
      lock("(&(objectclass=APPLICATION)(volumeid=1)(lockingpc=PC)(lockinguser=2001))"),
      unlock("(&(objectclass=APPLICATION)(apppreviousvernum=65535))");
  // The first round also makes the server's own connection, which the
  // process keeps; the second is every later one.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    relay.Reset();
    ILDAPBean* b = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(SUCCEEDED(b->Login(1, server, relay.port(), 636, empty, empty, uid, loc, pw, empty, 1, empty, empty)))
        << ErrorText(b, "");
    Bstr ctx;
    b->GetContextID(ctx.out());
    b->Lock(empty, 2, 1, 1001, lock, 0, empty);
    EXPECT_EQ(ErrorCodes(b).front(), 60775) << "the lock was not granted";
    EXPECT_TRUE(SUCCEEDED(b->Lock(empty, 2, 1, 1001, unlock, 1, empty))) << ErrorText(b, "");
    EXPECT_TRUE(SUCCEEDED(b->Logout(ctx))) << ErrorText(b, "");
    b->Release();
    // The login: its search for the user, then its bind with the version
    // floor; the lock: the context's check with the entry, the holder's
    // add, then who holds it with the working version's check; the unlock:
    // the check with the entry, then its modify; the logout's unbind.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (relay.bursts() < 8 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(relay.bursts(), 8);
  }
}

}  // namespace
