// The module's classes, registered with the COM layer when it loads.
#include <server/wendrel.h>

#include "bean_internal.h"


namespace {

struct Registration {
  Registration() {
    CoRegisterInprocClass(L"Wendrel.LDAPBean", CLSID_LDAPBean, wendrel::CreateLdapBean);
    CoRegisterInprocClass(L"Wendrel.AOSClient_ConfigWizard", CLSID_ConfigWizard, wendrel::CreateConfigWizard);
    CoRegisterInprocClass(L"Wendrel.AOSClient_FileTransfer", CLSID_FileTransfer, wendrel::CreateFileTransfer);
    CoRegisterInprocClass(L"Wendrel.PwdEncoder", CLSID_PwdEncoder, wendrel::CreatePwdEncoder);
  }
} registration;

}  // namespace
