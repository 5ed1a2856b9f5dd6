// A full directory login through the login library's relogin prompt against
// a private directory server over loopback: suffix, anonymous bind, server
// version, the user's bind and context, the administrator check and the
// password encoding, with the prompt answered by the scripted-answer hook.
#include <kxlogin/kxlogin.h>
#include <server/serverroot.h>
#include <win/dlgtesthook.h>
#include <win/setup.h>
#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kPassword = "bench password";

struct Server {
  std::string root, home;
  bool ok = false;
  Server() {
    char tmpl[] = "/tmp/loginbench-XXXXXX";
    if (!mkdtemp(tmpl)) return;
    home = tmpl;
    root = home + "/root";
    // Settings of its own, so the bench leaves the user's alone.
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    std::string why;
    if (!winsetup::EnsureFirstStart(&why)) {
      std::fprintf(stderr, "settings: %s\n", why.c_str());
      return;
    }
    wendrel::InitOptions o;
    o.adminPassword = kPassword;
    o.registerRoot = false;
    if (::mkdir(root.c_str(), 0700) != 0 || !wendrel::InitRoot(root, o, &why) || !wendrel::StartRoot(root, &why)) {
      std::fprintf(stderr, "server: %s\n", why.c_str());
      return;
    }
    setenv("CORVALA_SERVER_ROOT", root.c_str(), 1);
    ok = true;
  }
  ~Server() {
    if (!root.empty()) wendrel::StopRoot(root, nullptr);
    if (!home.empty()) std::system(("rm -rf '" + home + "'").c_str());
  }
};

void BM_DirectoryLogin(benchmark::State& state) {
  Server s;
  if (!s.ok) {
    state.SkipWithError("the directory server did not start");
    return;
  }
  char contextId[64], encoded[64];
  for (auto _ : state) {
    wintest::ExpectDialog("#135", [](HWND dlg) {
      wintest::TypeText(dlg, 21301, kPassword);
      wintest::PressButton(dlg, 52001);
    });
    if (KXCorvalaRelogin("1000", "\x01", "Bench", "127.0.0.1", "2", 0, 636, contextId, encoded) != KX_STATUS_OK) {
      state.SkipWithError("the login failed");
      break;
    }
    benchmark::DoNotOptimize(contextId);
  }
  state.counters["logins/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  wintest::ResetDialogs();
}
BENCHMARK(BM_DirectoryLogin)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  setenv("CORVALA_SCRIPTED_ANSWERS", "1", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
