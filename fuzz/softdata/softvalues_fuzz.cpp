// Record values from outside: texts and numbers of any kind written into the
// fields of the catalogue's records and read back in every type, through
// month-and-day and time checks, verification and commit. Nothing may
// crash; misuse gives a clear error. Values read back are stable: a value
// read and written again reads back equal, in each type; a record assigned
// from another holds equal values in every field.
#include <softdlg/host_stub.h>
#include <softdlg/softrec.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "../readers/fuzz_check.h"

namespace {

// The application object, as far as records ask it.
class Host : public KXSoftHostStub {
 public:
  BOOL IsLocalMode() override { return FALSE; }
  bool GetMinPasswordLength(int& n) override {
    n = 4;
    return true;
  }
  void GetRecordSet(WORD, KXFieldValue& out) override { out.SetSoftRec(list.get()).SetFieldID(25251); }
  KXListLookup FindResPermList(long) override { return KXListLookup::Absent; }
  KXListLookup FindLanguage(int) override { return KXListLookup::Absent; }
  std::unique_ptr<KXSoftRecMem> list;
};

Host& TheHost() {
  static Host* host = [] {
    auto* h = new Host();
    KXSoftObj::Initialize(h);
    h->list = std::make_unique<KXSoftRecMem>(22004);
    return h;
  }();
  return *host;
}

// Records a memory record can hold (no character storage).
const WORD kRecords[] = {22001, 22002, 22003, 22004, 22801, 22802, 22803, 22804,
                         22805, 22806, 22807, 22808, 22809, 22810, 23024};

// Writes back what the field reads, in its text and number forms, and
// requires it to read back equal.
void RequireStable(KXFieldValue& v) {
  try {
    CString text = v.GetText();
    v.SetText(text);
    FUZZ_REQUIRE(CString(v.GetText()) == text, "a text read back and written again to read back equal");
  } catch (const KXException&) {
  }
  try {
    long n = v.GetInt32();
    v.SetInt32(n);
    FUZZ_REQUIRE(v.GetInt32() == n, "a number read back and written again to read back equal");
  } catch (const KXException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TheHost();
  if (size < 2) return 0;
  WORD id = kRecords[data[0] % (sizeof kRecords / sizeof kRecords[0])];
  size_t pos = 1;
  try {
    KXSoftRecMem rec(id);
    KXMultiLineStatement* fields = rec.GetDef()->GetDataSection();
    int nFields = fields->GetNbStatements(LIST_CORE);
    while (pos + 2 <= size) {
      uint8_t op = data[pos++];
      uint8_t len = data[pos++];
      if (len > size - pos) len = static_cast<uint8_t>(size - pos);
      std::string text(reinterpret_cast<const char*>(data + pos), len);
      pos += len;
      for (char& c : text)
        if (c == 0) c = ' ';
      CString t(text.c_str());
      WORD field = nFields ? fields->GetStatement(LIST_CORE, op % nFields)->GetFixedParam(0) : 0;
      KXFieldValue v(field, &rec);
      try {
        switch ((op >> 4) % 10) {
          case 0: v.SetText(t); RequireStable(v); break;
          case 1: v.SetInt32(KXTextToLong(t)); RequireStable(v); break;
          case 2: v.SetInt16(static_cast<short>(KXTextToLong(t))); RequireStable(v); break;
          case 3: (void)v.GetText(); (void)v.GetInt32(); (void)v.GetInt16(); break;
          case 4: rec.Verify(1); break;
          case 5: rec.Commit(); break;
          case 6: rec.DiscardFieldValues(); break;
          case 7: {
            CString copy = t;
            if (KXMonthAndDay::ValidateText(copy, 1)) {
              KXMonthAndDay::NormalizeText(copy);
              FUZZ_REQUIRE(KXMonthAndDay::ValidateText(copy, 1), "a valid date stays valid in its standard form");
            }
            KXTime::ValidateText(t, 1);
            CString time = t;
            KXTime::NormalizeText(time);
            KXText tx;
            tx.SetText(t);
            KXTime tm;
            tm.Assign(tx);
            KXMonthAndDay md;
            md.Assign(tx);
            break;
          }
          case 8: {
            KXRecArray* set = v.GetRecArray();
            KXRecArray view(*set);
            for (int i = 0; i < view.GetSize(); ++i) (void)view.GetAt(i);
            break;
          }
          default: {
            KXSoftRecMem other(id);
            other.Assign(rec);
            for (int f = 0; f < nFields; ++f) {
              WORD each = fields->GetStatement(LIST_CORE, f)->GetFixedParam(0);
              FUZZ_REQUIRE(KXFieldValue(each, &other) == KXFieldValue(each, &rec), "an assigned record's values equal");
            }
            break;
          }
        }
      } catch (const KXException&) {
      }
    }
  } catch (const KXException&) {
  }
  return 0;
}
