/*
 * Exercises the COM subset from its strings up to activation. A small Counter class is registered
 * under a programmatic identifier, looked up, created and called through its interface, and a
 * failing call leaves error information for the thread to fetch. The global g_live counts living
 * Counters, so the tests can tell that the last Release, or a refused interface, really deletes
 * the object.
 */
#include <com/bstr.h>
#include <com/com.h>
#include <gtest/gtest.h>

#include <cwchar>

namespace {

const IID IID_ICounter = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
const CLSID CLSID_Counter = {0xAAAAAAAA, 0xBBBB, 0xCCCC, {8, 7, 6, 5, 4, 3, 2, 1}};

struct ICounter : IDispatch {
  virtual HRESULT Next(LONG* value) = 0;
};

int g_live = 0;
class Counter : public ComObject<Counter, ICounter> {
 public:
  Counter() { ++g_live; }
  ~Counter() override { --g_live; }
  // Lists only its own interface, since ComObject answers for IUnknown and IDispatch itself.
  bool Supports(REFIID riid) const { return riid == IID_ICounter; }
  HRESULT Next(LONG* v) override {
    if (!v) return ComSetError(E_POINTER, L"Counter", L"17#no out value");
    *v = ++n_;
    return S_OK;
  }
 private:
  LONG n_ = 0;
};

// Has the ComCreateFn signature, so it can be registered as the class's factory.
HRESULT CreateCounter(REFIID riid, void** ppv) { return Counter::CreateInstance(riid, ppv); }

TEST(Com, BstrKeepsLengthAndEmbeddedZeros) {
  // The length is given because a search for the closing zero would stop after "a".
  BSTR s = SysAllocStringLen(L"a\0b", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(s[1], L'\0');
  EXPECT_EQ(s[3], L'\0');
  SysFreeString(s);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  // 0x80 is the telling byte: Windows-1252 maps it to U+20AC, while 0xE9 keeps its number.
  BSTR a = ComBstrFromAnsi("caf\xE9 \x80");
  EXPECT_STREQ(a, L"caf\u00E9 \u20AC");
  EXPECT_EQ(ComAnsiFromWide(a), "caf\xE9 \x80");
  EXPECT_EQ(ComAnsiFromWide(L"\u4E00"), "?");
  SysFreeString(a);
}

TEST(Com, OwnedBstrConvertsAndRefills) {
  // A null narrow text gives an allocated empty string, unlike the default constructor, which
  // holds null.
  ComBstr none(static_cast<const char*>(nullptr));
  EXPECT_FALSE(none.null());
  EXPECT_EQ(none.str(), "");
  ComBstr narrow(std::string("caf\xE9"));
  EXPECT_EQ(narrow.wstr(), L"caf\u00E9");
  ComBstr wide(std::wstring(L"wide"));
  EXPECT_EQ(wide.str(), "wide");
  // The old text is freed at this point, and the slot stays valid as long as wide itself does.
  BSTR* slot = wide.out();
  EXPECT_TRUE(wide.null());
  EXPECT_EQ(wide.wstr(), L"");
  *slot = SysAllocString(L"x");
  EXPECT_EQ(wide.str(), "x");
  ComBstr empty;
  EXPECT_TRUE(empty.null());
  EXPECT_EQ(empty.str(), "");
}

TEST(Com, GuidTextRoundTrip) {
  GUID g;
  ASSERT_TRUE(ComGuidFromString("{144BB93F-07B4-4F65-96F6-0C4853E8844E}", &g));
  EXPECT_EQ(g.Data1, 0x144BB93Fu);
  EXPECT_EQ(g.Data4[7], 0x4E);
  char text[39];
  ComGuidToString(g, text);
  EXPECT_STREQ(text, "{144BB93F-07B4-4F65-96F6-0C4853E8844E}");
  // In turn: empty, one digit short, an underscore for the first dash, and G as a digit.
  for (const char* bad : {"", "{144BB93F-07B4-4F65-96F6-0C4853E8844}", "{144BB93F_07B4-4F65-96F6-0C4853E8844E}",
                          "{144BB93G-07B4-4F65-96F6-0C4853E8844E}"})
    EXPECT_FALSE(ComGuidFromString(bad, &g)) << bad;
}

TEST(Com, VariantCopyOwnsItsText) {
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  a.vt = VT_BSTR;
  a.bstrVal = SysAllocString(L"text");
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // Separate allocations, so clearing a must leave the text of b readable.
  EXPECT_NE(a.bstrVal, b.bstrVal);
  VariantClear(&a);
  EXPECT_STREQ(b.bstrVal, L"text");
  VariantClear(&b);
  EXPECT_EQ(b.vt, VT_EMPTY);
}

TEST(Com, ActivationByProgIdAndErrorInfo) {
  CLSID id;
  // The prefix matches no known module, so the lookup fails without loading anything.
  EXPECT_EQ(CLSIDFromProgID(L"Test.NoSuchThing", &id), CO_E_CLASSSTRING);
  CoRegisterInprocClass(L"Test.Counter", CLSID_Counter, CreateCounter);
  ASSERT_EQ(CLSIDFromProgID(L"test.counter", &id), S_OK);
  EXPECT_EQ(id, CLSID_Counter);
  ICounter* c = nullptr;
  EXPECT_EQ(CoCreateInstance(id, nullptr, CLSCTX_LOCAL_SERVER, IID_ICounter, (void**)&c), REGDB_E_CLASSNOTREG);
  IErrorInfo* wrong = nullptr;
  // The factory builds a Counter before the interface is refused; its Release then deletes it,
  // hence no live object.
  EXPECT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IErrorInfo, (void**)&wrong), E_NOINTERFACE);
  EXPECT_EQ(g_live, 0);
  ASSERT_EQ(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_ICounter, (void**)&c), S_OK);
  LONG v = 0;
  EXPECT_EQ(c->Next(&v), S_OK);
  EXPECT_EQ(c->Next(&v), S_OK);
  EXPECT_EQ(v, 2);
  // Goes through ComSetError, which returns the failure and stores the description read back
  // below.
  EXPECT_TRUE(FAILED(c->Next(nullptr)));
  IErrorInfo* info = nullptr;
  ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
  BSTR d = nullptr;
  info->GetDescription(&d);
  EXPECT_STREQ(d, L"17#no out value");
  SysFreeString(d);
  // GetErrorInfo handed over its reference, so the test has to release it.
  info->Release();
  EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);  // taken once
  EXPECT_EQ(info, nullptr);
  // Creation left exactly one reference, so this Release reaches zero and deletes the Counter.
  EXPECT_EQ(c->Release(), 0u);
  EXPECT_EQ(g_live, 0);
}

}  // namespace
