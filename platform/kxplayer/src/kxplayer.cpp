// The voice recorder.
#include <kxplayer.h>

#include <traxo.h>

#include <corvala/paths.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// Both stay null until KXcrvPlayer_SetRecordSender stores a pair. The data pointer is kept as
// given, so it must stay valid for as long as the sender can be called.
KXPlayerSender gSender = nullptr;
void* gSenderData = nullptr;

constexpr unsigned long kVoiceFormat = 0xC0320000UL;

// The default audio input: a WAV file standing for the device, or none.
std::string DefaultInput() { return cvfs::EnvOr("CORVALA_AUDIO_INPUT", ""); }

// A new empty file in the temporary folder; "" when none can be made.
std::string TempRecordFile() {
  std::error_code ec;
  std::string dir = std::filesystem::temp_directory_path(ec).string();
  if (ec || dir.empty()) dir = "/tmp";
  std::string name = dir + "/kxplayerXXXXXX";
  // mkstemp replaces the six X characters in place and creates the file, which reserves the name.
  // The descriptor is closed at once because later steps open the file by path.
  int fd = mkstemp(name.data());
  if (fd < 0) return "";
  close(fd);
  return name;
}

}  // namespace

extern "C" void KXcrvPlayer_SetRecordSender(KXPlayerSender sender, void* data) {
  gSender = sender;
  gSenderData = data;
}

extern "C" int KXcrvPlayer_RecordVoice(short itemId, short itemType, const char* mmfsPath,
                                       const char* serverAddress, const char* userId, const char* credential,
                                       const char* mailAddress, short switchType) {
  if (!mmfsPath || !serverAddress || !userId || !credential || !mailAddress || (itemType != 14 && itemType != 15) ||
      !winpath::IsSafeName(mmfsPath))
    return KXPLAYER_BAD_ARGUMENT;
  std::string input = DefaultInput();
  if (input.empty()) return KXPLAYER_NO_DEVICE;
  // Checked before the temporary file is made, so this early return leaves nothing to remove.
  if (!gSender) return KXPLAYER_NO_SERVER;
  std::string rec = TempRecordFile();
  if (rec.empty()) return KXPLAYER_TEMP_FAILED;
  int r = KXPLAYER_OK;
  if (TraxoWavToVoiceblk(input.c_str(), rec.c_str(), 2, 0, kVoiceFormat, 1) != TRAXO_OK) {
    r = KXPLAYER_INPUT_FAILED;
  } else {
    // The cast through unsigned short undoes the sign: 40000 arrives as the short -25536 and goes
    // out as 40000.
    KXPlayerRecord out{rec.c_str(), mmfsPath,    int(static_cast<unsigned short>(itemId)),
                       itemType,    serverAddress, userId, credential, mailAddress, switchType};
    if (gSender(&out, gSenderData) != 0) r = KXPLAYER_SEND_FAILED;
  }
  // Removed after success and failure alike, so a sender must finish with the file before it
  // returns.
  std::remove(rec.c_str());
  return r;
}
