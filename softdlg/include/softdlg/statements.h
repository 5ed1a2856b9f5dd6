// Statements, sections, conditions and the walk over the statements of a
// block that are active for a record.
#pragma once
#include <softdlg/softbase.h>

// Reads statements as lists of words from a resource and walks those that apply to a given record.
// A statement has fixed words, then optional ones tied to its style bits; a multi-line statement
// also holds child statements, and a condition holds a then and an else section. A walk starts
// with FindFirst, moves on with FindNext and turns its cursor into a statement with
// GetStatementAt. The cursor nests where the tree does, one level for each condition entered,
// while owner section and depth tie nested statements back to the section around them.
class KXSoftRec;
class KXSection;
class KXCondStatementPos;
class KXStatementPos;

// Conditions nest inside one another; a definition nests at most this deep
// (the built-in ones nest five deep), so a broken one cannot exhaust the stack.
constexpr int kSoftMaxNesting = 32;

class KXStatement : public KXObject {
 public:
  explicit KXStatement(int nFixed) : m_nFixed(nFixed) {}
  ~KXStatement() override = default;

  virtual void Validate();
  virtual int GetNbOptionalParams();
  virtual int GetOptionalParamIndex(WORD wStyleBit);
  virtual void Read(KXResNav& nav);

  int GetNbParams() const { return m_Words.GetSize(); }
  int GetNbFixed() const { return m_nFixed; }
  // Optional words actually held.
  int GetNbOptionalHeld() const;
  WORD GetParam(int i) const;
  // The type is parameter 0, so a statement built word by word gets its type from the first word
  // set.
  WORD GetType() const { return GetParam(0); }
  WORD GetFixedParam(int i) const;
  WORD GetStyle() const;
  BOOL HasStyle(WORD bits) const { return SoftStyleHas(GetStyle(), bits); }
  // Returns the masked bits, not a yes or no: style 0x0013 with mask 0x0003 gives 0x0003.
  WORD GetStyleBits(WORD mask) const { return GetStyle() & mask; }
  // Only words that are present can be read: asking past them is an error.
  WORD GetOptionalParam(int i) const;
  // Works in two steps: the style bit is turned into an index among the optional words, then that
  // word is read. Since reading an absent word is an error and not a default, test the style bit
  // first when the word may be missing.
  WORD GetOptionalParamByStyle(WORD wBit) { return GetOptionalParam(GetOptionalParamIndex(wBit)); }
  void SetParam(int i, WORD w);
  BOOL IsSameAs(const KXStatement& other) const;

 protected:
  // Word 1 must not be 0 before the optional words can be counted.
  void CheckP1() const;
  void ReadWords(KXResNav& nav);
  KXWordArray m_Words;
  int m_nFixed;
};

// A statement made in code word by word and compared with IsSameAs.
class KXProbeStatement : public KXStatement {
 public:
  // Declares no fixed and no optional words, so the probe's own class sets no word count and the
  // caller decides which words to fill in.
  KXProbeStatement() : KXStatement(0) {}
  int GetNbOptionalParams() override { return 0; }
};

// Only declares the two overrides, so each class made here needs both bodies defined in a source
// file. A new kind of statement needs them as well as its line in the list below.
#define KX_SINGLE_STATEMENT(Name, nFixed)                  \
  class Name : public KXStatement {                        \
   public:                                                 \
    Name() : KXStatement(nFixed) {}                        \
    int GetNbOptionalParams() override;                    \
    int GetOptionalParamIndex(WORD wStyleBit) override;    \
  };

// The number is passed to KXStatement as m_nFixed: KXStyleStatement starts with 1,
// KXFieldStatement with 3.
KX_SINGLE_STATEMENT(KXSRVersionStatement, 2)
KX_SINGLE_STATEMENT(KXStyleStatement, 1)
KX_SINGLE_STATEMENT(KXNotifStatement, 2)
KX_SINGLE_STATEMENT(KXExtensionStatement, 2)
KX_SINGLE_STATEMENT(KXReactionStatement, 3)
KX_SINGLE_STATEMENT(KXMsgBoxStatement, 3)
KX_SINGLE_STATEMENT(KXSoftDlgStatement, 2)
KX_SINGLE_STATEMENT(KXDlgResStatement, 1)
KX_SINGLE_STATEMENT(KXFieldStatement, 3)
KX_SINGLE_STATEMENT(KXPlainCtrlStatement, 3)
KX_SINGLE_STATEMENT(KXSubCtrlStatement, 1)
KX_SINGLE_STATEMENT(KXSoftPropSheetStatement, 1)
KX_SINGLE_STATEMENT(KXParamStatement, 2)
KX_SINGLE_STATEMENT(KXDlgHelpStatement, 1)
#undef KX_SINGLE_STATEMENT

// Owns statements in a first-line list and a block list.
class KXMultiLineStatement : public KXStatement {
 public:
  KXMultiLineStatement(int nFixed, BOOL bHasFirstLine) : KXStatement(nFixed), m_bHasFirstLine(bHasFirstLine) {}
  ~KXMultiLineStatement() override;

  void Read(KXResNav& nav) override;
  virtual void ReadFirstLines(KXResNav& nav);
  virtual void ReadStatement(WORD wToken, WORD wKind, KXResNav& nav);
  // The two token checks are virtual so that each kind of section or block can set its own rules,
  // one for the first lines and one for the block.
  virtual void CheckFirstLineToken(WORD wToken);
  virtual void CheckToken(WORD wToken);

  // The wKind argument selects the first-line list or the block list, here and in the other
  // methods that take it. An index is valid only within the list it was counted in.
  int GetNbStatements(WORD wKind) const;
  KXStatement* GetStatement(WORD wKind, int i) const;
  KXStatement* FindStatementByParam(WORD wKind, int i, WORD wValue, BOOL bRequired) const;
  KXStatement* FindStatementByType(WORD wKind, WORD wToken) const;
  int CountWithStyle(WORD wKind, WORD wBit) const;
  int CountOfType(WORD wKind, WORD wToken) const;
  // The statement becomes the property of this object, so the caller must not delete it
  // afterwards.
  void AddStatement(KXStatement* pStatement, WORD wKind);
  static KXStatement* CreateStatement(WORD wToken);

  KXSection* GetOwnerSection() const { return m_pOwnerSection; }
  void SetOwnerSection(KXSection* pSection) { m_pOwnerSection = pSection; }
  BOOL HasFirstLine() const { return m_bHasFirstLine; }
  // Nesting depth of this statement below its section (0 for a section).
  int GetDepth() const { return m_nDepth; }
  void SetDepth(int n) { m_nDepth = n; }

  // The cursor is passed by reference because the walk may have to set or replace it. It records
  // positions only, neither the list nor the record, so one walk must give the same wKind and pRec
  // to FindFirst and to each FindNext.
  KXStatementPos* FindFirst(WORD wKind, KXSoftRec* pRec, KXStatementPos*& pPos, BOOL bCreate);
  KXStatementPos* FindNext(WORD wKind, KXSoftRec* pRec, KXStatementPos*& pPos);
  KXStatement* GetStatementAt(WORD wKind, KXStatementPos* pPos) const;

 protected:
  void ReadBlock(KXResNav& nav);
  KXObArray* List(WORD wKind) const;
  // Both lists start as null pointers, so code that uses them must allow for a list that does not
  // exist yet.
  KXObArray* m_pFirstLines = nullptr;
  KXObArray* m_pCoreStatements = nullptr;
  BOOL m_bHasFirstLine;
  KXSection* m_pOwnerSection = nullptr;
  int m_nDepth = 0;
};

class KXGroupCtrlStatement : public KXMultiLineStatement {
 public:
  KXGroupCtrlStatement() : KXMultiLineStatement(3, TRUE) {}
  int GetNbOptionalParams() override;
  int GetOptionalParamIndex(WORD wStyleBit) override;
  void CheckToken(WORD wToken) override;
};

// A multi-line statement whose block is optional.
class KXModMultiLineStatement : public KXMultiLineStatement {
 public:
  using KXMultiLineStatement::KXMultiLineStatement;
  void Read(KXResNav& nav) override;
};

class KXDataLinkStatement : public KXModMultiLineStatement {
 public:
  KXDataLinkStatement() : KXModMultiLineStatement(3, TRUE) {}
  int GetNbOptionalParams() override;
  void Validate() override;
  void CheckToken(WORD wToken) override;
};

class KXSection : public KXMultiLineStatement {
 public:
  // A section has no fixed words and no first line, just a block. It starts as its own owner, so
  // m_pOwnerSection must never be used to delete it; SetOwnerSection replaces the pointer for a
  // branch that follows another section's rules.
  KXSection() : KXMultiLineStatement(0, FALSE) { m_pOwnerSection = this; }
  void Validate() override {}
  int GetNbOptionalParams() override { return 0; }
  // A plain section (a condition's branch) applies its owner's rules.
  void CheckToken(WORD wToken) override;
  void CheckFirstLineToken(WORD wToken) override;
  // Gives 0 for a plain section; the classes made by KX_SECTION return their own token.
  virtual WORD GetSectionToken() const { return 0; }
};

// Declares both token checks without bodies, so each section class needs its own definitions of
// them in a source file.
#define KX_SECTION(Name, token)                            \
  class Name : public KXSection {                          \
   public:                                                 \
    void CheckFirstLineToken(WORD wToken) override;        \
    void CheckToken(WORD wToken) override;                 \
    WORD GetSectionToken() const override { return token; } \
  };
KX_SECTION(KXReferencesSection, SEC_REFERENCES)
KX_SECTION(KXDataSection, SEC_DATA)
KX_SECTION(KXVerificationSection, SEC_VERIFICATION)
KX_SECTION(KXDlgDataLinkSection, SEC_DLGDATALINK)
KX_SECTION(KXSoftControlSection, SEC_SOFTCONTROL)
KX_SECTION(KXNotificationSection, SEC_NOTIFICATION)
#undef KX_SECTION

// Cursor over the active statements of a block.
class KXStatementPos : public KXObject {
 public:
  ~KXStatementPos() override;
  int m_nIndex = 0;
  // Null when the cursor is not inside a condition at this level. Otherwise it holds the position
  // within the condition, which is a cursor itself, so conditions form a chain: a statement inside
  // two nested conditions is reached through two links.
  KXCondStatementPos* m_pCondPos = nullptr;
  KXCondStatementPos* GetCondStatementPos() const { return m_pCondPos; }
  void SetCondStatementPos(KXCondStatementPos* p);
};

class KXCondStatementPos : public KXStatementPos {
 public:
  // These values differ from KXCondStatement::Decision, where else is 2 and 0 means no result, so
  // convert between them and never copy one into the other.
  int m_nBranch = 1;  // 1 then-branch, 0 else-branch
};

class KXCondStatement : public KXStatement {
 public:
  // Both outcomes are nonzero, so a plain truth test cannot tell then from else; compare with the
  // named values.
  enum Decision { ResultNone = 0, ResultThen = 1, ResultElse = 2 };
  KXCondStatement() : KXStatement(2) {}
  ~KXCondStatement() override;

  int GetNbOptionalParams() override;
  int GetOptionalParamIndex(WORD wStyleBit) override;
  void Read(KXResNav& nav) override;

  // The record comes in with each call because a definition can be shared by many records, and the
  // outcome depends on the one being looked at.
  int Evaluate(KXSoftRec* pRec);
  KXCondStatementPos* FindFirst(WORD wKind, KXSoftRec* pRec);
  void FindNext(WORD wKind, KXSoftRec* pRec, KXStatementPos*& pCursor);
  KXStatement* GetStatementAt(WORD wKind, KXStatementPos* pCursor) const;
  KXSection* GetThenSection();
  KXSection* GetElseSection();
  // The Peek methods return the stored pointer as it is, null when the condition has no such
  // branch, and change nothing.
  KXSection* PeekThenSection() const { return m_pThen; }
  KXSection* PeekElseSection() const { return m_pElse; }
  KXSection* GetOwnerSection() const { return m_pOwnerSection; }
  void SetOwnerSection(KXSection* p) { m_pOwnerSection = p; }
  void SetDepth(int n) { m_nDepth = n; }

 private:
  void ReadNested(WORD wToken, KXResNav& nav);
  KXSection* Branch(int nDecision);
  Decision m_ResultDecision = ResultNone;
  KXSection* m_pThen = nullptr;
  KXSection* m_pElse = nullptr;
  // A condition is not a KXMultiLineStatement, so it keeps an owner section and a depth of its
  // own.
  KXSection* m_pOwnerSection = nullptr;
  int m_nDepth = 0;
};
