/*
 * Stands in for the application around the soft dialogs: the fake host answers requests for record
 * sets and items from tables the test fills and logs checks and copies as text in calls, while the
 * fake model keeps named parameters in its own buffers. SoftTest installs the host and the fault
 * handler before a test and removes them after it. The free functions turn words and definition
 * texts into the forms tests work on.
 */
#include "support.h"

#include <corvala/bytes.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace softtest {

void FakeHost::GetRecordSet(WORD id, KXFieldValue& out) {
  auto it = recordSets.find(id);
  if (it == recordSets.end()) {
    // The failure does not stop the test, and out is left as it was.
    ADD_FAILURE() << "no record set " << id;
    return;
  }
  out.SetSoftRec(it->second.first).SetFieldID(it->second.second);
}

KXSoftRec* FakeHost::CreateItemRecord(WORD id) {
  switch (id) {
    case 22004:
    case 22801:
    case 22802:
    case 22807:
    case 24102: {
      auto* r = new LinkedRecord(id);
      made.push_back(r);
      return r;
    }
    default: return nullptr;
  }
}

KXSoftRec* FakeHost::NewItem(WORD type, WORD idField) {
  SOFT_CHECK(currentApp != nullptr, "no current application");
  auto* r = new KXSoftRecMem(type);
  KXFieldValue list;
  GetRecordSet(type == 22801 ? 2302 : 2303, list);
  KXRecArray items(list.GetRecArray() ? *list.GetRecArray() : KXRecArray());
  // Finds the lowest free id from 1: with 1, 2 and 4 taken it gives 3. A null array counts as
  // empty and gives 1.
  for (short id = 1;; ++id) {
    bool used = false;
    for (int k = 0; k < items.GetSize() && !used; ++k) used = KXFieldValue(idField, items.GetRecord(k)).GetInt16() == id;
    if (!used) {
      KXFieldValue(idField, r).SetInt16(id);
      return r;
    }
  }
}

// n and i come back TRUE when the name or the id is free; both are filled even if the name already
// fails.
BOOL FakeHost::CheckItem(KXSoftRec* item, WORD nameField, WORD idField, WORD list, BOOL* n, BOOL* i) {
  std::string name = static_cast<const char*>(KXFieldValue(nameField, item).GetText());
  *n = std::find(programNames.begin(), programNames.end(), name) == programNames.end();
  KXFieldValue set;
  GetRecordSet(list, set);
  KXRecArray items(set.GetRecArray() ? *set.GetRecArray() : KXRecArray());
  *i = KXSoftRecSet::FindRecordByInt32(idField, KXFieldValue(idField, item).GetInt32(), items) < 0;
  calls.push_back("check " + name);
  return *n && *i;
}

// The id is ignored and reported free; fax items come here too and so leave the same log entry.
BOOL FakeHost::CheckVoiceItemNameAndId(CString name, int, BOOL* n, BOOL* i) {
  *n = std::find(programNames.begin(), programNames.end(), std::string(name)) == programNames.end();
  *i = TRUE;
  calls.push_back("check name " + std::string(name));
  return *n;
}

BOOL FakeHost::CheckFaxItemNameAndId(CString name, int id, BOOL* n, BOOL* i) { return CheckVoiceItemNameAndId(name, id, n, i); }

int FakeHost::CopyItem(const char* kind, KXSoftRec* r, WORD nameField, BOOL clear, BOOL reset) {
  calls.push_back(std::string("clip ") + kind + " " + static_cast<const char*>(KXFieldValue(nameField, r).GetText()) +
                  (clear ? " clear" : "") + (reset ? " reset" : ""));
  return 0;
}

KXParamMem FakeModel::GetSymbolPtr(int, const char* name, qrbHandleType*, int) {
  Param& p = P(name);
  // An edit parameter without memory gives an empty result until AllocateMem supplies it.
  if (p.edit && !p.allocated) return {};
  return {p.value.data(), p.value.size()};
}

KXParamMem FakeModel::AllocateMem(int, const char* name, qrbHandleType*, int) {
  Param& p = P(name);
  // The former contents are copied to old before the buffer becomes p.size zero bytes.
  old.push_back(std::make_unique<std::vector<char>>(p.value));
  p.value.assign(p.size, 0);
  p.allocated = true;
  return {p.value.data(), p.value.size()};
}

void FakeModel::AddEdit(const std::string& name, int offset, char type, size_t size, const char* text) {
  Param& p = params[name];
  p.offset = offset;
  p.type = type;
  p.edit = true;
  p.size = size;
  if (text != nullptr) {
    p.value.assign(size, 0);
    // The last byte stays 0: with size 4, "abcdef" is kept as "abc". size must be at least 1.
    std::strncpy(p.value.data(), text, size - 1);
    p.allocated = true;
  }
}

void FakeModel::AddWord(const std::string& name, int offset, short value) {
  Param& p = params[name];
  p.offset = offset;
  p.type = 2;
  p.value.assign(2, 0);
  std::memcpy(p.value.data(), &value, 2);
}

void FakeModel::AddNumber(const std::string& name, int offset, char type, int value) {
  Param& p = params[name];
  p.offset = offset;
  p.type = type;
  p.edit = true;
  p.size = 4;
  p.value.assign(4, 0);
  std::memcpy(p.value.data(), &value, 4);
  p.allocated = true;
}

void SoftTest::SetUp() {
  wintest::Reset();
  KXSoftObj::Initialize(&host);
  SetFaultHandler(&handler);
}

void SoftTest::TearDown() {
  SetFaultHandler(nullptr);
  KXSoftObj::Initialize(nullptr);
  EXPECT_EQ(wintest::Verify(), "");
}

std::vector<unsigned char> Bytes(const std::vector<uint16_t>& words) {
  std::vector<unsigned char> b(words.size() * 2);
  for (size_t i = 0; i < words.size(); ++i) le::Put16(b.data() + 2 * i, words[i]);
  return b;
}

softdef::Definition AssembleOne(const std::string& text) {
  std::vector<softdef::Definition> defs;
  std::string error;
  EXPECT_TRUE(softdef::Assemble(text, "test.txt", defs, error)) << error;
  // One text must give one definition; if there is none, an empty one is returned so that defs[0]
  // is not read from an empty vector.
  EXPECT_EQ(defs.size(), 1u);
  return defs.empty() ? softdef::Definition() : defs[0];
}

const std::vector<softdef::Definition>& AllDefinitions() {
  // Assembled on the first call and shared by later ones.
  static std::vector<softdef::Definition> all = [] {
    std::vector<softdef::Definition> defs;
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(SOFTDLG_DEFS_DIR))
      if (e.path().extension() == ".txt") files.push_back(e.path().string());
    // Directory order is unspecified, so sorting keeps the definitions in a repeatable order.
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) {
      std::ifstream in(f);
      std::stringstream s;
      s << in.rdbuf();
      std::string error;
      if (!softdef::Assemble(s.str(), f, defs, error)) ADD_FAILURE() << error;
    }
    return defs;
  }();
  return all;
}

}  // namespace softtest
