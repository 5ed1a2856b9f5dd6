// VS2, the voice sentence editor: edits a copy of one sentence's component
// list and puts it into the symbol on Done; tells its caller whether the
// sentence is to be kept (1) or deleted (0).
#pragma once

#include <cstdint>
#include <string>

#include <modeldlg/basedlg.h>
#include <modeldlg/sentence.h>

// Control ids of "VS_VS2".
enum VS2Control : int {
  kVsList = 400, kVsComment = 401, kVsKind = 402, kVsDatabase = 403, kVsDatabaseLabel = 404,
  kVsSetupDatabases = 405, kVsPrompt = 406, kVsPick = 407, kVsNextNumber = 408, kVsFiles = 409,
  kVsRecord = 410, kVsInsert = 411, kVsReplace = 412, kVsDelete = 413, kVsGenerate = 414,
  kVsKindLabel = 420, kVsPromptLabel = 421,
};

// The comment Generate Comment makes from the prompt text of a kind (the
// database name for kinds 0 and 34).
std::string GeneratedComment(int kind, const std::string& prompt, const char* database);

class VS2 : public TGenericForm {
 public:
  VS2(TWindow* parent, const char* resource, std::int16_t* result, const char* name);
  ~VS2() override;

  bool EvInitDialog(HWND focus) override;
  LRESULT EvCommand(UINT id, HWND ctl, UINT notify) override;
  bool CanClose() override;
  void CmCancel() override;

  // The working list (owned until Done).
  SentenceComponent* Working() const { return work_; }
  const std::string& ListenPath() const { return listen_path_; }

 private:
  int Kind() const;
  int Database() const;
  int SelectedLine() const;
  int SelectedKind() const;
  std::string Text(int id, int limit) const;
  void Enable(int id, bool on);
  void KindChanged();
  void EnableFor(int k);
  void LoadComponent();
  void FillList();
  void AfterStore(int k);
  // The prompt check: 0, or the code of what is wrong. On success a
  // reference prompt is in *ref (uncounted, to be counted by the caller) or
  // the literal (without its quote) in *literal.
  int CheckPrompt(int k, bool storing, SymbolRef* ref, std::string* literal, bool* is_literal);
  void InsertOrReplace(bool replace);
  void DeleteComponent();
  void GenerateComment();
  void PickVariable();
  void Files();
  void NextNumber();
  void RecordListen();
  void Error(int code);
  std::string DatabaseDirectoryOf(int database) const;
  void BindReference(SymbolRef& ref, int database);
  int BoundDatabase(const SymbolRef& ref, int fallback) const;

  std::string name_;
  std::int16_t* result_;
  Symbol* sym_ = nullptr;
  SentenceComponent* work_ = nullptr;
  std::int16_t media_ = 0;  // of the sentence's components (3 for a fax item)
  std::string listen_path_;
};

// Opens the editor modally on a sentence; 1 keep, 0 delete.
int EditVoiceSentence(TWindow* parent, const char* name);
