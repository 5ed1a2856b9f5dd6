#include "support.h"

#include <corvala/bytes.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace softtest {

void FakeHost::GetRecordSet(WORD id, KXFieldValue& out) {
  auto it = recordSets.find(id);
  if (it == recordSets.end()) {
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

KXParamMem FakeModel::GetSymbolPtr(int, const char* name, qrbHandleType*, int) {
  Param& p = P(name);
  if (p.edit && !p.allocated) return {};
  return {p.value.data(), p.value.size()};
}

KXParamMem FakeModel::AllocateMem(int, const char* name, qrbHandleType*, int) {
  Param& p = P(name);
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
  EXPECT_EQ(defs.size(), 1u);
  return defs.empty() ? softdef::Definition() : defs[0];
}

const std::vector<softdef::Definition>& AllDefinitions() {
  static std::vector<softdef::Definition> all = [] {
    std::vector<softdef::Definition> defs;
    std::vector<std::string> files;
    for (auto& e : std::filesystem::directory_iterator(SOFTDLG_DEFS_DIR))
      if (e.path().extension() == ".txt") files.push_back(e.path().string());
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
