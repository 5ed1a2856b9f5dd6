/*
 * Runs the recorder end to end with a generated WAV file in place of a microphone and a callback
 * in place of the server. The fixture gives each test its own work folder and points TMPDIR into
 * it, so files left behind by the recorder can be detected. The input variable and the sender are
 * process-wide, so they are cleared before and after each test.
 */
#include <kxplayer.h>

#include <corvala/atomicfile.h>
#include <corvala/bytes.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Sent {
  std::string record;  // the voice record's bytes
  std::string mmfs, user, server;
  int id = -1, type = -1, calls = 0;
};

// Reads the record's bytes during the call, because the recorder deletes the file as soon as the
// sender returns.
int Capture(const KXPlayerRecord* r, void* data) {
  auto* s = static_cast<Sent*>(data);
  ++s->calls;
  cvfs::ReadWholeFile(r->recordFile, s->record);
  s->mmfs = r->mmfsPath;
  s->user = r->userId;
  s->server = r->serverAddress;
  s->id = r->recordId;
  s->type = r->itemType;
  return 0;
}
// Any nonzero result counts as a refusal; the 7 itself does not reach the caller, who gets
// KXPLAYER_SEND_FAILED.
int Refuse(const KXPlayerRecord*, void*) { return 7; }

class KxPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* w = std::getenv("CORVALA_TEST_WORK");
    dir_ = fs::path(w ? w : fs::temp_directory_path().string()) / "kxplayer" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    unsetenv("CORVALA_AUDIO_INPUT");
    KXcrvPlayer_SetRecordSender(nullptr, nullptr);
    fs::create_directories(dir_ / "tmp");
    // Set after the folder exists, since temp_directory_path reports an error for a path that is
    // not a directory.
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  // The recorder's temporary files are gone after every call.
  bool TempEmpty() const { return fs::is_empty(dir_ / "tmp"); }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("CORVALA_AUDIO_INPUT");
    KXcrvPlayer_SetRecordSender(nullptr, nullptr);
  }
  // A second of 16 kHz stereo as the input "device".
  std::string FeedInput() {
    std::string p = (dir_ / "mic.wav").string();
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(p.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr);
    // 16000 frames of two channels make 32000 samples; sf_writef_short below counts frames, not
    // samples.
    std::vector<short> s(32000, 1000);
    sf_writef_short(f, s.data(), 16000);
    sf_close(f);
    setenv("CORVALA_AUDIO_INPUT", p.c_str(), 1);
    return p;
  }
  static int Record(short id, short type, const char* mmfs = "M1_1001") {
    return KXcrvPlayer_RecordVoice(id, type, mmfs, "127.0.0.1", "1000", "ctx", "", 1);
  }
  fs::path dir_;
};

TEST_F(KxPlayerTest, ARecordingFromTheInputGoesToTheSenderAsAVoiceRecord) {
  FeedInput();
  Sent s;
  KXcrvPlayer_SetRecordSender(Capture, &s);
  ASSERT_EQ(Record(20007, 15), 0);
  ASSERT_EQ(s.calls, 1);
  EXPECT_EQ(s.id, 20007);
  EXPECT_EQ(s.type, 15);
  EXPECT_EQ(s.mmfs, "M1_1001");
  EXPECT_EQ(s.user, "1000");
  EXPECT_EQ(s.server, "127.0.0.1");
  // Guards the raw four-byte read at offset 16 below.
  ASSERT_GE(s.record.size(), 24u);
  auto* p = reinterpret_cast<const unsigned char*>(s.record.data());
  EXPECT_EQ(s.record.substr(0, 4), "KXVB");
  // 16000 frames at 16 kHz last one second, which is 8000 samples at 8 kHz; the tolerance of 8
  // allows for small differences from resampling.
  EXPECT_NEAR(double(le::Get32(p + 16)), 8000.0, 8.0);  // one second at 8 kHz
  // A record number above 32767 is not taken as negative.
  ASSERT_EQ(Record(short(40000), 14), 0);
  EXPECT_EQ(s.id, 40000);
  EXPECT_TRUE(TempEmpty());
}

TEST_F(KxPlayerTest, FailuresHaveTheRecordersOwnCodes) {
  Sent s;
  KXcrvPlayer_SetRecordSender(Capture, &s);
  EXPECT_EQ(Record(1, 14), KXPLAYER_NO_DEVICE);  // no input on this machine
  FeedInput();
  EXPECT_EQ(Record(1, 16), KXPLAYER_BAD_ARGUMENT);
  // With an input and a sender both set, only the argument check can produce this code.
  EXPECT_EQ(Record(1, 14, "..\\other"), KXPLAYER_BAD_ARGUMENT);
  EXPECT_EQ(Record(1, 14, nullptr), KXPLAYER_BAD_ARGUMENT);
  EXPECT_EQ(s.calls, 0);
  KXcrvPlayer_SetRecordSender(Refuse, nullptr);
  EXPECT_EQ(Record(1, 14), KXPLAYER_SEND_FAILED);
  KXcrvPlayer_SetRecordSender(nullptr, nullptr);
  EXPECT_EQ(Record(1, 14), KXPLAYER_NO_SERVER);
  KXcrvPlayer_SetRecordSender(Capture, &s);
  ASSERT_TRUE(cvfs::WriteFileAtomic((dir_ / "noise.wav").string(), "not a sound"));
  setenv("CORVALA_AUDIO_INPUT", (dir_ / "noise.wav").c_str(), 1);
  EXPECT_EQ(Record(1, 14), KXPLAYER_INPUT_FAILED);
  // Still zero: a failed conversion skips the sender, and the temporary file is removed all the
  // same.
  EXPECT_EQ(s.calls, 0);
  EXPECT_TRUE(TempEmpty());
}

}  // namespace
