#include <gtest/gtest.h>
#include <kx/cstring.h>
#include <kx/fault.h>
#include <kx/records.h>

extern "C" const void* ProbeEmptyBlock();
extern "C" void* ProbeFaultHandler();
extern "C" void* ProbeRecordStream();
extern "C" int ProbeJoin(const char* a, const char* b, char* out, int size);

namespace {

// The program and a shared library that both carry the foundation keep
// their own state: the empty string, the fault handler, the record stream.
TEST(Deliverables, EachKeepsItsOwnState) {
  CString empty;
  EXPECT_EQ(empty.GetData(), afxDataNil);
  EXPECT_NE(ProbeEmptyBlock(), static_cast<const void*>(afxDataNil));

  KXFaultHandlerObj* old = GetFaultHandler();
  KXFaultHandlerObj mine;
  SetFaultHandler(&mine);
  EXPECT_NE(ProbeFaultHandler(), static_cast<void*>(&mine));
  SetFaultHandler(old);

  KXRecordStream own;
  SetRecordStream(&own);
  EXPECT_NE(ProbeRecordStream(), static_cast<void*>(&own));
  SetRecordStream(nullptr);

  char out[16];
  EXPECT_EQ(ProbeJoin("ab", "cd", out, sizeof out), 4);
  EXPECT_STREQ(out, "abcd");
  EXPECT_EQ(ProbeJoin("", "", out, sizeof out), 0);
}

}  // namespace
