// kxplayer: records a voice record from the default audio input and stores
// it on the server as a record of a multimedia file.
//
// The audio input: this build has no sound-card back end. The default input
// is the WAV file named by $CORVALA_AUDIO_INPUT (any format traxo converts);
// when that is unset the machine has no input and the recording fails with
// KXPLAYER_NO_DEVICE. The recording becomes a voice record in traxo's form
// (see <traxo.h>).
//
// Storing: the record is handed to the record sender that the process has
// set (the client library sets one that sends through the server's file
// transfer). Without a sender the recording fails with KXPLAYER_NO_SERVER.
#pragma once

enum : int {
  KXPLAYER_OK = 0,
  KXPLAYER_NO_DEVICE = 44101,     // no audio input on this machine
  KXPLAYER_BAD_ARGUMENT = 44102,  // a null text, an item type other than 14 and 15, a bad file id
  KXPLAYER_INPUT_FAILED = 44103,  // the input could not be recorded
  KXPLAYER_NO_SERVER = 44104,     // no record sender is set
  KXPLAYER_SEND_FAILED = 44105,   // the sender refused the record
  KXPLAYER_TEMP_FAILED = 44106,   // no temporary file could be made
};

// What the sender gets: the record's file (a local voice record), the
// multimedia file id, the record number, the item type as given, and the
// login values of the call. 0 means stored.
struct KXPlayerRecord {
  const char* recordFile;
  const char* mmfsPath;
  int recordId;
  int itemType;
  const char* serverAddress;
  const char* userId;
  const char* credential;
  const char* mailAddress;
  int switchType;
};
typedef int (*KXPlayerSender)(const KXPlayerRecord* record, void* data);

extern "C" {
// itemId: the record number (16-bit); itemType: 14 voice, 15 the spoken
// confirmation of a fax item (recorded as voice all the same). 0 or one of
// the codes above.
int KXcrvPlayer_RecordVoice(short itemId, short itemType, const char* mmfsPath, const char* serverAddress,
                            const char* userId, const char* credential, const char* mailAddress, short switchType);
// Sets the process's record sender (null: none).
void KXcrvPlayer_SetRecordSender(KXPlayerSender sender, void* data);
}
