// The records of an application's used restriction/permission lists, bound to
// their list symbols, and the read-only records that show a program's
// functions, their voice sentences and the sentences' components.
#pragma once
#include <softdlg/softrec.h>

#include <cstdint>

struct Symbol;
struct SentenceElement;
namespace flow {
class Page;
}

namespace kxitems {
enum : WORD { kResPermRecord = 22807, kFunctionRecord = 22003, kSentenceRecord = 22002, kSegmentRecord = 22001 };
enum : WORD {
  kResPermListId = 25378, kResPermCount = 25379, kResPermName = 25380, kResPermConnected = 25381,
  kFunctionName = 25200, kFunctionSentences = 25201,
  kSentenceName = 25150, kSentenceScope = 25151, kSentenceSegments = 25152,
  kSegmentType = 25050, kSegmentFile = 25051, kSegmentDescription = 25052,
};
enum : int { kListKind = 21 };
// The first string of the component kinds' texts and of the scopes' texts.
enum : UINT { kSegmentTypeText = 60000, kScopeText = 60100 };

// A list symbol's value: the list's id and its count of uses.
struct ListValue {
  std::int32_t listId;
  std::int32_t count;
};

// The function a voice sentence belongs to: the text before the first '$'
// of its name, "Main" without one.
CString FunctionOf(const char* sentenceName);
}  // namespace kxitems

// One restriction/permission list the application uses, with its count of
// uses: the list symbol it stands for (null while unbound).
class KXResPermItem : public KXSoftRecDataLink {
 public:
  KXResPermItem();
  explicit KXResPermItem(Symbol* symbol);
  ~KXResPermItem() override;
  void LoadFields(WORD wFieldID) override;
  void StoreField(WORD wFieldID) override;
  void* GetFieldMem(WORD wFieldID) override;
  int CreateLinkedObject() override;
  int DeleteLinkedObject() override;

  Symbol* GetSymbol() const { return m_pSymbol; }

 private:
  kxitems::ListValue* Value() const;
  Symbol* m_pSymbol = nullptr;
};

// One component of a voice sentence: its kind, its file or the variable
// that names it, and its description.
class KXSegment : public KXSoftRecDataLink {
 public:
  explicit KXSegment(const SentenceElement* component);
  ~KXSegment() override;
  void LoadFields(WORD wFieldID) override;
  void StoreField(WORD wFieldID) override;
  int CreateLinkedObject() override { return 1; }
  int DeleteLinkedObject() override { return 1; }

  const SentenceElement* GetComponent() const { return m_pComponent; }

 private:
  const SentenceElement* m_pComponent;
};

// A voice sentence of the program with its components, read on first use.
class KXSentence : public KXSoftRecDataLink {
 public:
  explicit KXSentence(Symbol* symbol);
  ~KXSentence() override;
  void LoadFields(WORD wFieldID) override;
  void StoreField(WORD wFieldID) override;
  void* GetFieldMem(WORD wFieldID) override;
  int CreateLinkedObject() override { return 1; }
  int DeleteLinkedObject() override { return 1; }

  KXObArray& Segments() { return m_Segments; }

 private:
  Symbol* m_pSymbol;
  KXObArray m_Segments;
  bool m_bListed = false;
};

// A function of the program (one of its pages) with the voice sentences it
// owns, read from the active program on first use.
class KXUserFunc : public KXSoftRecDataLink {
 public:
  explicit KXUserFunc(flow::Page* page);
  ~KXUserFunc() override;
  void LoadFields(WORD wFieldID) override;
  void StoreField(WORD wFieldID) override;
  void* GetFieldMem(WORD wFieldID) override;
  int CreateLinkedObject() override { return 1; }
  int DeleteLinkedObject() override { return 1; }

  flow::Page* GetPage() const { return m_pPage; }
  KXObArray& Sentences() { return m_Sentences; }

 private:
  flow::Page* m_pPage;
  KXObArray m_Sentences;
  bool m_bListed = false;
};
