// The open application's soft record and its property sheet.
#include <session/userapp_rec.h>

#include <sodium.h>
#include <win/msgbox.h>

#include <string>

namespace {

// The characters the password edits take (the sheet's definition).
constexpr size_t kPasswordEditLimit = 16;

// Overwrites the text a field holds, then empties it.
void WipeField(CString& t) {
  const int n = t.GetLength();
  if (n > 0) {
    char* p = t.GetBuffer(n);
    sodium_memzero(p, size_t(n));
    t.ReleaseBuffer(0);
  }
  t.Empty();
}

void WipeText(std::string& s) {
  sodium_memzero(s.data(), s.size());
  s.clear();
}

}  // namespace

KXUserAppRec::KXUserAppRec(KXUserApp& app) : KXSoftRecDataLink(22004), m_App(app) { Load(); }

KXUserAppRec::~KXUserAppRec() {
  WipeText(m_Password);
  WipeText(m_Confirmation);
}

void KXUserAppRec::Load() {
  DiscardFieldValues();
  WipeText(m_Password);
  WipeText(m_Confirmation);
  const KXUserApp::Properties p = m_App.GetProperties();
  KXFieldValue(kCustomer, this).SetInt32(1);
  KXFieldValue(kId, this).SetInt32(m_App.Id());
  KXFieldValue(kName, this).SetText(CString(m_App.Name().c_str()));
  KXFieldValue(kVolume, this).SetInt32(m_App.VolumeId());
  KXFieldValue(kDescription, this).SetText(CString(p.description.c_str()));
  KXFieldValue(kComplete, this).SetInt32(m_App.IsComplete() ? 1 : 0);
  KXFieldValue(kExported, this).SetInt32(m_App.IsExported() ? 1 : 0);
  KXFieldValue(kFaxNumber, this).SetText(CString(p.faxNumber.c_str()));
  KXFieldValue(kContact, this).SetText(CString(p.contact.c_str()));
  KXFieldValue(kFaxNumberModifiable, this).SetInt32(p.faxNumberModifiable ? 1 : 0);
  KXFieldValue(kFaxConfirmationModifiable, this).SetInt32(p.faxConfirmationModifiable ? 1 : 0);
  KXFieldValue(kPasswordEnabled, this).SetInt32(p.passwordEnabled ? 1 : 0);
  // The placeholder, as much of it as the edits show, goes into the stored
  // values directly: a password field stores nothing through a commit.
  const std::string shown = std::string(KXUserApp::kPasswordPlaceholder).substr(0, kPasswordEditLimit);
  for (WORD f : {kPassword, kConfirmation})
    if (GetFieldMemRep(f) == MR_STRING) *static_cast<CString*>(GetFieldMem(f)) = shown.c_str();
  SetModified(FALSE);
  Commit();
}

void KXUserAppRec::StoreField(WORD wFieldID) {
  if (wFieldID == kPassword || wFieldID == kConfirmation) {
    // The typed text is taken out of the field and wiped there.
    CString& typed = KXFieldValue(wFieldID, this).GetText();
    std::string& into = wFieldID == kPassword ? m_Password : m_Confirmation;
    WipeText(into);
    into.assign(static_cast<const char*>(typed), size_t(typed.GetLength()));
    WipeField(typed);
    return;
  }
  KXSoftRecDataLink::StoreField(wFieldID);
}

void KXUserAppRec::TakeProperties(KXUserApp::Properties& p) {
  p.description = static_cast<const char*>(KXFieldValue(kDescription, this).GetText());
  p.faxNumber = static_cast<const char*>(KXFieldValue(kFaxNumber, this).GetText());
  p.contact = static_cast<const char*>(KXFieldValue(kContact, this).GetText());
  p.faxNumberModifiable = KXFieldValue(kFaxNumberModifiable, this).GetInt32() != 0;
  p.faxConfirmationModifiable = KXFieldValue(kFaxConfirmationModifiable, this).GetInt32() != 0;
  p.passwordEnabled = KXFieldValue(kPasswordEnabled, this).GetInt32() != 0;
  // A password field the user left alone keeps the placeholder: unchanged.
  // The edits hold fewer characters than the placeholder has, so what they
  // show of it, taken back as typed text, is the placeholder too.
  for (std::string* typed : {&m_Password, &m_Confirmation})
    if (!typed->empty() && std::string(KXUserApp::kPasswordPlaceholder).rfind(*typed, 0) == 0 &&
        typed->size() >= kPasswordEditLimit) {
      WipeText(*typed);
      *typed = KXUserApp::kPasswordPlaceholder;
    }
  if (m_Password == KXUserApp::kPasswordPlaceholder && m_Confirmation == KXUserApp::kPasswordPlaceholder) {
    WipeText(m_Password);
    WipeText(m_Confirmation);
  }
  if (!m_Password.empty() || !m_Confirmation.empty()) {
    // One edit typed into, the other left alone: the other keeps the
    // placeholder, so that the two are compared as the user left them.
    if (m_Password.empty()) m_Password = KXUserApp::kPasswordPlaceholder;
    if (m_Confirmation.empty()) m_Confirmation = KXUserApp::kPasswordPlaceholder;
    WipeText(p.password);
    WipeText(p.confirmation);
    p.password.swap(m_Password);
    p.confirmation.swap(m_Confirmation);
  }
  DiscardFieldValues();
}

int KXUserAppRec::EditAndSend() {
  Load();
  if (EditProperties() != IDOK) {
    Load();
    return -1;
  }
  KXUserApp::Properties p = m_App.GetProperties();
  TakeProperties(p);
  const int result = m_App.UpdateProperties(p);
  Load();
  return result;
}
