// Doubles of the application object, the model and a block, and the
// fixture every soft-object test stands on.
#pragma once
#include <gtest/gtest.h>
#include <kx/fault.h>
#include <softdlg/defasm.h>
#include <softdlg/pbvrec.h>
#include <win/testhook.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace softtest {

// A record standing for an object kept elsewhere; counts the calls.
class LinkedRecord : public KXSoftRecDataLink {
 public:
  explicit LinkedRecord(WORD id) : KXSoftRecDataLink(id) {}
  // The count goes up before the scripted result is returned, so a call that is told to fail
  // through createResult still counts as made.
  int CreateLinkedObject() override { ++created; return createResult; }
  int DeleteLinkedObject() override { ++deleted; return deleteResult; }
  int created = 0, deleted = 0;
  int createResult = 1, deleteResult = 1;
};

// Answers come from public fields that a test sets beforehand, while actions append a text to
// calls. A test can therefore compare what was asked for and in which order, without any real
// dialog, clipboard or server behind it.
class FakeHost : public KXSoftHost {
 public:
  // A null name yields the module of the running test program, so resources asked for through the
  // host are looked up there.
  HINSTANCE GetModuleInstance() override { return GetModuleHandleA(nullptr); }
  BOOL IsLocalMode() override { return localMode; }
  // n is written even when the answer is false, so a caller that ignores the result still sees
  // minPassword.
  bool GetMinPasswordLength(int& n) override {
    n = minPassword;
    return minPasswordKnown;
  }
  void GetRecordSet(WORD id, KXFieldValue& out) override;
  KXSoftRec* CreateItemRecord(WORD id) override;
  // The record is not logged, only the two numbers: d = 100 and h = 7 give "dlg 100/7". The result
  // is the same dialogResult that RunPropertySheet returns.
  int RunSoftDlg(WORD d, KXSoftRec*, WORD h) override { calls.push_back("dlg " + std::to_string(d) + "/" + std::to_string(h)); return dialogResult; }
  int RunPropertySheet(WORD s, KXSoftRec*) override { calls.push_back("sheet " + std::to_string(s)); return dialogResult; }
  // This and the seven other item actions up to DeleteFaxConfirmation go through Ext, so one
  // extResult decides the outcome of them all.
  int RecordVoiceItem(KXSoftRec*) override { return Ext("RecordVoiceItem"); }
  int ImportVoiceItem(KXSoftRec*) override { return Ext("ImportVoiceItem"); }
  int ImportFaxItem(KXSoftRec*) override { return Ext("ImportFaxItem"); }
  int RecordFaxConfirmation(KXSoftRec*) override { return Ext("RecordFaxConfirmation"); }
  int ImportFaxConfirmation(KXSoftRec*) override { return Ext("ImportFaxConfirmation"); }
  int RecordSpokenName(KXSoftRec*) override { return Ext("RecordSpokenName"); }
  int ImportSpokenName(KXSoftRec*) override { return Ext("ImportSpokenName"); }
  int DeleteFaxConfirmation(KXSoftRec*) override { return Ext("DeleteFaxConfirmation"); }
  void ReleaseServerRec() override { calls.push_back("ReleaseServerRec"); }
  // With resPermLists left null the answer is NotLoaded; an empty vector gives Absent instead.
  // Tests need both cases.
  KXListLookup FindResPermList(long id) override { return Lookup(resPermLists, id); }
  KXListLookup FindLanguage(int id) override { return Lookup(languages, id); }
  // The sign tells taking a reference from releasing it. Nothing is counted here, so a test checks
  // the balance by comparing entries such as "+voice 5" and "-voice 5".
  void AddVoiceItemRef(short id) override { calls.push_back("+voice " + std::to_string(id)); }
  void ReleaseVoiceItemRef(short id) override { calls.push_back("-voice " + std::to_string(id)); }
  void AddFaxItemRef(short id) override { calls.push_back("+fax " + std::to_string(id)); }
  void ReleaseFaxItemRef(short id) override { calls.push_back("-fax " + std::to_string(id)); }
  int AddResPermRef(long id) override { calls.push_back("+list " + std::to_string(id)); return 0; }
  int ReleaseResPermRef(long id) override { calls.push_back("-list " + std::to_string(id)); return 0; }
  int UpdateResPermUsage() override { calls.push_back("UpdateResPermUsage"); return 0; }
  void VerifyLanguages() override { calls.push_back("VerifyLanguages"); }
  // The two trailing numbers are left out of the log, so a test cannot check them through calls.
  int CopyVoiceItemIdToClipboard(short id, int, int) override { calls.push_back("copy voice " + std::to_string(id)); return 0; }
  int CopyFaxItemIdToClipboard(short id, int, int) override { calls.push_back("copy fax " + std::to_string(id)); return 0; }
  int CopyResPermListToClipboard(long id, int) override { calls.push_back("copy list " + std::to_string(id)); return 0; }

  HWND GetMainWindow() override { return nullptr; }
  void ShowHelp(WORD id) override { calls.push_back("help " + std::to_string(id)); }
  // The stored handle is what HasAttachedView answers from, so attaching a null handle is logged
  // but still reads as not attached.
  void AttachView(HWND h) override {
    attached = h;
    calls.push_back("attach");
  }
  // The handle passed in is ignored: whatever view is attached is dropped.
  void DetachView(HWND) override {
    attached = nullptr;
    calls.push_back("detach");
  }
  BOOL HasAttachedView() override { return attached != nullptr; }
  KXSoftRec* GetCurrentUserApp() override { return currentApp; }
  void ReloadRecordSet(WORD id) override { calls.push_back("reload " + std::to_string(id)); }
  void LoadFilesToPump(WORD id, int start) override {
    calls.push_back("pump " + std::to_string(id) + " from " + std::to_string(start));
  }
  KXSoftRec* NewVoiceItem() override { return NewItem(22801, 25301); }
  KXSoftRec* NewFaxItem() override { return NewItem(22802, 25321); }
  // Voice and fax share CheckItem and differ only in the numbers passed: name field, id field and
  // list. The id field 25301 must stay the one NewVoiceItem uses, as 25321 must match NewFaxItem.
  BOOL CheckVoiceItem(KXSoftRec* item, BOOL* n, BOOL* i) override { return CheckItem(item, 25300, 25301, 2302, n, i); }
  BOOL CheckFaxItem(KXSoftRec* item, BOOL* n, BOOL* i) override { return CheckItem(item, 25320, 25321, 2303, n, i); }
  BOOL CheckVoiceItemNameAndId(CString name, int id, BOOL* n, BOOL* i) override;
  BOOL CheckFaxItemNameAndId(CString name, int id, BOOL* n, BOOL* i) override;
  BOOL IsVoiceClipboardEmpty() override { return voiceClipboardEmpty; }
  BOOL IsFaxClipboardEmpty() override { return faxClipboardEmpty; }
  BOOL IsBlockClipboardEmpty() override { return blockClipboardEmpty; }
  BOOL IsClipboardFromCurrentApp() override { return clipboardFromCurrentApp; }
  int CopyVoiceItemToClipboard(KXSoftRec* r, BOOL clear, BOOL reset) override { return CopyItem("voice", r, 25300, clear, reset); }
  int CopyFaxItemToClipboard(KXSoftRec* r, BOOL clear, BOOL reset) override { return CopyItem("fax", r, 25320, clear, reset); }
  // The list is left untouched; a test steers the caller through resolveAnswer alone.
  int ResolveAllConflicts(TIListImp<TClipInfo>&) override {
    calls.push_back("resolve");
    return resolveAnswer;
  }
  int PasteVoiceItems(TIListImp<TClipInfo>&) override {
    calls.push_back("paste voice");
    return 0;
  }
  int PasteFaxItems(TIListImp<TClipInfo>&) override {
    calls.push_back("paste fax");
    return 0;
  }
  KXSoftRec* NewItem(WORD type, WORD idField);
  BOOL CheckItem(KXSoftRec* item, WORD nameField, WORD idField, WORD list, BOOL* n, BOOL* i);
  int CopyItem(const char* kind, KXSoftRec* r, WORD nameField, BOOL clear, BOOL reset);

  // Logs first and then returns extResult, so a scripted failure still leaves its entry in calls.
  int Ext(const char* name) {
    calls.push_back(name);
    return extResult;
  }
  // Tells a list that is not there from one that lacks the id: for the list {3, 5}, 5 is Found and
  // 4 is Absent, while a null list is NotLoaded for every id.
  static KXListLookup Lookup(const std::vector<long>* list, long id) {
    if (list == nullptr) return KXListLookup::NotLoaded;
    for (long v : *list)
      if (v == id) return KXListLookup::Found;
    return KXListLookup::Absent;
  }

  BOOL localMode = FALSE;
  int minPassword = 0;
  bool minPasswordKnown = true;
  int dialogResult = 1;
  int extResult = 0;
  // Borrowed, not copied: the vector a test points to must live as long as the host may be asked.
  // The same holds for languages.
  const std::vector<long>* resPermLists = nullptr;
  const std::vector<long>* languages = nullptr;
  // List source id -> (record, field) of the record set it names.
  std::map<WORD, std::pair<KXSoftRec*, WORD>> recordSets;
  // Entries stand in call order and are matched as plain texts, so changing the wording of one
  // here breaks the tests that compare it.
  std::vector<std::string> calls;
  std::vector<LinkedRecord*> made;  // not owned: a record belongs to whoever asked for it
  HWND attached = nullptr;
  KXSoftRec* currentApp = nullptr;
  // Names the program uses already (the model's symbols).
  std::vector<std::string> programNames;
  BOOL voiceClipboardEmpty = TRUE, faxClipboardEmpty = TRUE, blockClipboardEmpty = TRUE;
  BOOL clipboardFromCurrentApp = FALSE;
  int resolveAnswer = 1;
};

// The model's side of one block: parameters by name, outputs.
class FakeModel : public KXModelSDO {
 public:
  struct Param {
    int offset = 0;
    char type = 0;            // scalar type: 35 items, 21 lists, 6 strings, 3 numbers
    bool edit = false;        // a value buffer of its own
    size_t size = 4;          // bytes of the buffer
    // Text reads these bytes up to the first zero, so a text parameter needs its terminator inside
    // the vector.
    std::vector<char> value;  // the buffer or the value in the block
    bool allocated = false;
  };
  struct Output {
    std::string name, connection = "<not connected>";
    short flags = 0x1000;
  };
  int GetSymbolOffset(int, const char* name) override { return P(name).offset; }
  char GetSymbolType(int, const char* name) override { return P(name).type; }
  KXParamMem GetSymbolPtr(int, const char* name, qrbHandleType*, int) override;
  KXParamMem AllocateMem(int, const char* name, qrbHandleType*, int) override;
  // Only counts the call and releases nothing; the cast just marks the argument as unused.
  void FreeMem(void* p) override { ++freed; (void)p; }
  // An index past the last output gives null, which lets a caller walk the outputs until there are
  // no more. n must not be negative. The pointer refers into outputs and lasts only while that
  // entry is unchanged.
  const char* GetOutputDataName(int, int n, qrbHandleType*) override {
    return n < static_cast<int>(outputs.size()) ? outputs[n].name.c_str() : nullptr;
  }
  const char* GetOutputDataConnection(int, int n, qrbHandleType*) override {
    return n < static_cast<int>(outputs.size()) ? outputs[n].connection.c_str() : nullptr;
  }
  // The label must equal an output's name exactly. An unknown one fails the test but lets it run
  // on with flags of 0.
  short IsOutputOptionalApplicable(int, qrbHandleType*, const char* label) override {
    for (auto& o : outputs)
      if (o.name == label) return o.flags;
    ADD_FAILURE() << "no output " << label;
    return 0;
  }
  void SetIconFinished(qrbHandleType*, int f) override { finished = f; }

  // ADD_FAILURE does not stop the test, so a usable reference must still come back: params[name]
  // inserts a default Param for an unknown name. A second lookup of that name then finds the entry
  // and reports nothing more.
  Param& P(const std::string& name) {
    auto it = params.find(name);
    if (it == params.end()) ADD_FAILURE() << "no parameter " << name;
    return params[name];
  }
  // A text parameter's current value.
  std::string Text(const std::string& name) { return std::string(P(name).value.data()); }
  void AddEdit(const std::string& name, int offset, char type, size_t size, const char* text = nullptr);
  void AddWord(const std::string& name, int offset, short value);
  void AddNumber(const std::string& name, int offset, char type, int value);

  // References returned by P stay valid while further parameters are added, because a std::map
  // does not move its elements.
  std::map<std::string, Param> params;
  std::vector<Output> outputs;
  // Stays -1 until SetIconFinished is called, so a test can tell "not called" from a reported 0.
  int finished = -1;
  int freed = 0;
  // These buffers go away with the model, so the model must outlive a record that still holds a
  // pointer into them.
  std::vector<std::unique_ptr<std::vector<char>>> old;  // buffers replaced, kept for the record's pointers
};

class FakeBlock : public KXBlockView {
 public:
  // Null means no description was ever set, which differs from an empty one. The pointer may
  // become invalid at the next SetDescription.
  const char* GetDescription() override { return hasDescription ? description.c_str() : nullptr; }
  // The text must not be null, since it is assigned to a std::string. An empty text still counts
  // as a description.
  void SetDescription(const char* t) override {
    description = t;
    hasDescription = true;
  }
  // Stubs beyond the end of the vector are visible, so an empty vector shows them all. With stubs
  // = {FALSE}, output 0 is hidden and output 1 is visible.
  BOOL IsOutputStubVisible(int n) override { return n < static_cast<int>(stubs.size()) ? stubs[n] : TRUE; }
  std::string description;
  bool hasDescription = false;
  std::vector<BOOL> stubs;
};

// Installs the host and a fault handler; every message box must be
// scripted (wintest::ExpectBox) and is checked at the end of the test.
class SoftTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Expects one warning with that text.
  void ExpectMessage(const std::string& text) { wintest::ExpectBox("", text, IDOK); }
  // Declared before handler and therefore destroyed after it. Each test gets a new fixture object,
  // so calls and scripted answers do not carry over.
  FakeHost host;
  KXFaultHandlerObj handler;
};

// The text of the error a call throws, "" when it throws none.
template <class F>
std::string ErrorOf(F f) {
  // Only KXException is caught; other exceptions pass through to the test framework. Since no
  // throw gives "", a find() for an expected message then returns npos, and a check against npos
  // also fails when the error is missing.
  try {
    f();
  } catch (const KXException& e) {
    CString t;
    e.GetErrorMessage(t);
    return std::string(static_cast<const char*>(t));
  }
  return "";
}

// A little-endian word image of a word list.
std::vector<unsigned char> Bytes(const std::vector<uint16_t>& words);
// Assembles one definition text (it must assemble).
softdef::Definition AssembleOne(const std::string& text);
// Every definition of the source folder and of the tests.
const std::vector<softdef::Definition>& AllDefinitions();

}  // namespace softtest
