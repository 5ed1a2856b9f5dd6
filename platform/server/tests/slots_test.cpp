// The operations stand at the slots their callers count (three IUnknown and
// four IDispatch slots first), under the Itanium C++ ABI GCC and Clang use.
#include <server/wendrel.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Reads the vtable slot out of a pointer to a virtual member function. The form decoded here holds
// one plus the byte offset into the vtable in its first word, so with 8-byte pointers a first word
// of 65 gives (65 - 1) / 8 = slot 8. A member that is not virtual would hold a code address
// instead, and the result would mean nothing.
template <class M>
long Slot(M member) {
  struct Rep {
    ptrdiff_t ptr, adj;
  } rep;
  // The copy below fills the whole of rep only while both have the same size; another layout of
  // member pointers stops the build here.
  static_assert(sizeof(M) == sizeof(Rep));
  // The language has no cast from a member pointer to an integer, so the bytes are copied.
  std::memcpy(&rep, &member, sizeof rep);
  return long((rep.ptr - 1) / ptrdiff_t(sizeof(void*)));
}

TEST(Slots, InterfaceOrder) {
  struct Row {
    const char* name;
    long got, want;
  };
  // Slots count from zero and include the inherited ones: Invoke at 6 is the last of IDispatch, so
  // an interface's own methods begin at 7. Not every method needs a row, since one added or
  // removed ahead of a listed method moves that row's number. Two changes that cancel out between
  // neighbouring rows would go unnoticed.
  const Row rows[] = {
      {"QueryInterface", Slot(&ILDAPBean::QueryInterface), 0},
      {"Invoke", Slot(&ILDAPBean::Invoke), 6},
      {"LDAPBean::Add", Slot(&ILDAPBean::Add), 8},
      {"LDAPBean::Search", Slot(&ILDAPBean::Search), 9},
      {"LDAPBean::GetNext", Slot(&ILDAPBean::GetNext), 10},
      {"LDAPBean::Modify", Slot(&ILDAPBean::Modify), 11},
      {"LDAPBean::Delete", Slot(&ILDAPBean::Delete), 12},
      {"LDAPBean::GetContextID", Slot(&ILDAPBean::GetContextID), 13},
      {"LDAPBean::Logout", Slot(&ILDAPBean::Logout), 14},
      {"LDAPBean::GetLastError", Slot(&ILDAPBean::GetLastError), 17},
      {"LDAPBean::Lock", Slot(&ILDAPBean::Lock), 19},
      {"LDAPBean::SetSSL", Slot(&ILDAPBean::SetSSL), 20},
      {"LDAPBean::Login", Slot(&ILDAPBean::Login), 24},
      {"LDAPBean::GetServerVersion", Slot(&ILDAPBean::GetServerVersion), 25},
      {"ErrorList::Count", Slot(&IDirErrorList::Count), 10},
      {"ErrorList::Item", Slot(&IDirErrorList::Item), 11},
      {"Error::Code", Slot(&IDirError::Code), 7},
      {"Error::Level", Slot(&IDirError::Level), 9},
      {"Error::Attribute", Slot(&IDirError::Attribute), 11},
      {"Error::Text1", Slot(&IDirError::Text1), 13},
      {"Error::Text2", Slot(&IDirError::Text2), 15},
      {"ConfigWizard::Connect", Slot(&IConfigWizard::Connect), 28},
      {"ConfigWizard::GetUnusedAppID", Slot(&IConfigWizard::GetUnusedAppID), 30},
      {"ConfigWizard::GetKeycode", Slot(&IConfigWizard::GetKeycode), 32},
      {"ConfigWizard::StartVersionManager", Slot(&IConfigWizard::StartVersionManager), 34},
      {"ConfigWizard::CleanUpDeleted", Slot(&IConfigWizard::CleanUpDeleted), 35},
      {"ConfigWizard::GetLdapSuffix", Slot(&IConfigWizard::GetLdapSuffix), 45},
      {"Keycode::SwitchType", Slot(&IKeycode::SwitchType), 7},
      {"FileTransfer::Connect", Slot(&IFileTransfer::Connect), 7},
      {"FileTransfer::SendFileToClient", Slot(&IFileTransfer::SendFileToClient), 8},
      {"FileTransfer::SendFileToServer", Slot(&IFileTransfer::SendFileToServer), 9},
      {"FileTransfer::SendMMFSRecord", Slot(&IFileTransfer::SendMMFSRecord), 10},
      {"FileTransfer::FetchTimeStamp", Slot(&IFileTransfer::FetchTimeStamp), 17},
      {"FileTransfer::CompareTimeStamp", Slot(&IFileTransfer::CompareTimeStamp), 18},
      {"PwdEncoder::Encode", Slot(&IPwdEncoder::Encode), 7},
  };
  // EXPECT rather than ASSERT lets one run report every moved method by name.
  for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.name;
}

}  // namespace
