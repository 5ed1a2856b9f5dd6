// An open application as a soft record (22004): what its property sheet
// (18002) edits. The record is loaded from the application's profile before
// the sheet runs and gives the edited values back afterwards; its identity
// (name, id, volume) and its complete and exported marks are shown, not
// changed. The telset password never rests in the record: on commit the
// typed texts move into the record's own wiped buffers and the fields hold
// the placeholder again.
#pragma once
#include <session/userapp.h>
#include <softdlg/softrec.h>

class KXUserAppRec : public KXSoftRecDataLink {
 public:
  explicit KXUserAppRec(KXUserApp& app);
  ~KXUserAppRec() override;

  // The fields from the application as it stands (both password fields the
  // placeholder, cut to the 16 characters the edits take), committed so
  // that they count as unchanged.
  void Load();
  // The values the sheet left; the typed password texts are moved into it
  // (and wiped here).
  void TakeProperties(KXUserApp::Properties& p);
  // Runs sheet 18002 over the record and sends what it left: 0 sent, 1
  // failed, -1 cancelled or refused by a check (each reported).
  int EditAndSend();

  void StoreField(WORD wFieldID) override;
  int CreateLinkedObject() override { return 1; }
  int DeleteLinkedObject() override { return 1; }

  static constexpr WORD kCustomer = 25254, kId = 25255, kName = 25256, kDescription = 25257, kFaxNumber = 25264,
                        kFaxNumberModifiable = 25265, kContact = 25266, kPasswordEnabled = 25267, kPassword = 25268,
                        kConfirmation = 25269, kExported = 25273, kComplete = 25274,
                        kFaxConfirmationModifiable = 25275, kVolume = 25281;

 private:
  KXUserApp& m_App;
  std::string m_Password, m_Confirmation;  // what the sheet took, until sent
};
