// Importing a 30-second 44.1 kHz stereo WAV file as a voice item against a
// local server root, end to end: the item's record made on the server, the
// file converted to a voice record and sent to the application's multimedia
// folder.
#include "sessionfixture.h"

#include <session/items.h>
#include <session/items_host.h>
#include <session/winapp.h>
#include <softdlg/softobj.h>

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes 1,323,000 frames of two interleaved 16-bit samples, about 5.3 MB. The channels carry
// sines of different pitch and volume, so they are not copies of each other.
bool WriteLongWav(const std::string& path) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const sf_count_t frames = 44100 * 30;
  std::vector<short> samples(size_t(frames) * 2);
  for (sf_count_t i = 0; i < frames; ++i) {
    samples[size_t(2 * i)] = short(8000 * std::sin(double(i) * 0.05));
    samples[size_t(2 * i + 1)] = short(6000 * std::sin(double(i) * 0.07));
  }
  // sf_writef_short counts frames, not samples, so the result is compared with frames.
  const bool ok = sf_writef_short(f, samples.data(), frames) == frames;
  sf_close(f);
  return ok;
}

// Built in order of dependence: server root, application, items, host. An early return leaves ok
// false and the later pointers empty, which the destructor allows for.
struct Fixture {
  std::unique_ptr<kxsessiontest::ServerRoot> root;
  std::unique_ptr<KXWinApp> app;
  std::unique_ptr<KXItemSession> items;
  std::unique_ptr<KXItemHost> host;
  KXUserApp* alpha = nullptr;
  std::string wav;
  bool ok = false;
  Fixture() {
    root = std::make_unique<kxsessiontest::ServerRoot>();
    if (!root->ok()) {
      std::fprintf(stderr, "server: %s\n", root->error().c_str());
      return;
    }
    app = std::make_unique<KXWinApp>(::GetModuleHandleA(nullptr), [] { return HWND(nullptr); });
    if (app->InitSession(kxshell::ParseCommandLine(kxsessiontest::LineFor("2001", "a pass")), 0, 0) != 0) return;
    items = std::make_unique<KXItemSession>(*app);
    host = std::make_unique<KXItemHost>(*app, *items);
    KXSoftObj::Initialize(host.get());
    alpha = app->NewApplication("Bench", 0);
    wav = root->prog() + "long.wav";
    ok = alpha && WriteLongWav(wav);
  }
  // Takes things down in reverse: the host is unhooked from KXSoftObj before it is destroyed, and
  // goes before the items it refers to. The session ends while the server root still exists, as
  // root is the first member and so destroyed last.
  ~Fixture() {
    KXSoftObj::Initialize(nullptr);
    host.reset();
    items.reset();
    if (app) app->TermSession();
  }
};

void BM_ImportWavAsVoiceItem(benchmark::State& state) {
  // Built on the first call, before the timed loop, and shared by later repetitions.
  static Fixture f;
  if (!f.ok) {
    state.SkipWithError("no application");
    return;
  }
  KXUserAppItems& list = f.items->ItemsOf(*f.alpha);
  static int id = 1;  // ids stay unique over the repetitions: a taken id is refused
  for (auto _ : state) {
    auto* item = new KXVoiceItem();
    KXFieldValue(kxitems::kVoiceName, item).SetText(("Prompt" + std::to_string(id)).c_str());
    KXFieldValue(kxitems::kVoiceId, item).SetInt16(short(id));
    item->Commit();
    ++id;
    // The import is tried just when the insert succeeded; 0 from ImportFrom means success.
    if (!list.Insert(item) || f.items->ImportFrom(false, false, item, f.wav) != 0) {
      state.SkipWithError("import failed");
      return;
    }
  }
}
// Imported items stay in the application, so the list grows with each iteration; a fixed count
// keeps runs comparable.
BENCHMARK(BM_ImportWavAsVoiceItem)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
