// Shared inside libwendrel: the error record and the class factories.
#pragma once
#include <com/com.h>

#include <map>
#include <algorithm>
#include <string>

namespace wendrel {

struct ErrorRecord {
  LONG code = 0;
  LONG level = 1;
  std::string attribute, text1, text2;
};

HRESULT CreateLdapBean(REFIID riid, void** ppv);
HRESULT CreateConfigWizard(REFIID riid, void** ppv);
HRESULT CreateFileTransfer(REFIID riid, void** ppv);
HRESULT CreatePwdEncoder(REFIID riid, void** ppv);

}  // namespace wendrel
