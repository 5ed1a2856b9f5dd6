// Text records: sections opened and closed by tag lines in braces, one record
// a line between delimiters with a separator after every field; the record
// stream the lines go through; and the load/save problem log.
#pragma once
#include <corvala/atomicfile.h>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

#include <kx/fields.h>

// The delimiters of a section code.
class delimiter {
 public:
  explicit delimiter(int nSection);
  std::string Separator;
  std::string Opening;
  std::string Closing;
  int32_t Width;  // 640, 128 or 0; informational
  bool HasDelimiters() const { return !Separator.empty(); }
};

// The file a deliverable's records are written to or read from. Lines are
// written with CR LF; lines are read up to LF with a CR before it dropped.
// A stream opened for writing writes a temporary file beside the target and
// renames it into place when closed, so a failed save never replaces a good
// file.
class KXRecordStream {
 public:
  KXRecordStream() = default;
  ~KXRecordStream();
  KXRecordStream(const KXRecordStream&) = delete;
  KXRecordStream& operator=(const KXRecordStream&) = delete;

  bool Open(int nMode, const char* pszPath);  // 1 read, 2 write
  bool Close();  // false when a write or the final rename failed
  bool IsOpen() const { return m_pFile != nullptr; }
  bool ReadLine(std::string& line);  // false at the end or on an error
  // A stream open for reading with no line left (or failed); reads nothing.
  bool AtEnd();
  bool WriteLine(std::string_view line);
  bool Failed() const { return m_bFailed; }

 private:
  // Hands the lines gathered so far to the file; false when it refuses them.
  bool FlushLines();

  FILE* m_pFile = nullptr;
  std::string m_Lines;  // written lines the file has not been given yet
  size_t m_nGiven = 0;    // bytes the file has been given
  size_t m_nPiece = 4096; // the size of lines handed to the file at once
  int m_nMode = 0;
  bool m_bFailed = false;
  std::unique_ptr<cvfs::AtomicFile> m_pSave;  // the save under way (not the null device)
};

class AbstrRecord {
 public:
  AbstrRecord();
  AbstrRecord(const AbstrRecord& other);
  virtual ~AbstrRecord();

  virtual void Add(AbstrField* pField);  // the record owns the field
  virtual WORD GetWidth() const;
  virtual void StoreToMemory(void* pMem) const;
  virtual void LoadFromMemory(const void* pMem);
  // 1 written; 0 when the section has no delimiters or the write failed.
  virtual int Write(int nSection);
  virtual int Write(const std::string& opening, const std::string& separator,
                    const std::string& closing);
  // 2 the section's end tag; 1 a record line whose every field took its
  // text; 0 a malformed line, the end of the file or a read error.
  virtual int Read(int nSection);
  virtual int Read(const std::string& opening, const std::string& separator,
                   const std::string& closing, const std::string& endTag);
  virtual void RemoveAllFields();
  virtual void Dump();
  virtual void VisitFields() {}

  AbstrField* FindField(const char* pszName) const;
  int GetFieldCount() const { return static_cast<int>(m_Fields.size()); }
  AbstrField* GetField(int nIndex) const;
  AbstrRecord& operator=(const AbstrRecord& other);
  bool operator==(const AbstrRecord& other) const;

  // Parses one line with the given delimiters into the fields.
  int ParseLine(const std::string& line, const std::string& opening,
                const std::string& separator, const std::string& closing);
  // The record line with the given delimiters.
  std::string MakeLine(const std::string& opening, const std::string& separator,
                       const std::string& closing);
  // The same line appended to out (whose storage a caller may reuse).
  void AppendLine(std::string& out, const std::string& opening, const std::string& separator,
                  const std::string& closing);

 protected:
  std::vector<AbstrField*> m_Fields;
};

// Writes the begin (isEnd 0) or end tag of a section as one line; 0 for a
// code without a tag or when the write failed.
int WriteSectionTag(short nSection, short isEnd);
// The begin or end tag; empty for codes without one.
std::string GetSectionTag(short nSection, short isEnd);

// The deliverable's record stream: opened with mode 1 (read) or 2 (write),
// made current and returned; null when it cannot be opened.
KXRecordStream* OpenRecordStream(int nMode, const char* pszPath);
int SetRecordStream(KXRecordStream* pStream);  // returns 0
KXRecordStream* GetRecordStream();
// 1 closed; 0 when a write of the stream failed (nothing replaced).
int CloseRecordStream(KXRecordStream* pStream);
int WriteRecordLine(const std::string& line);  // 1 written, 0 failed
int ReadRecordLine(std::string& line);         // 1 read, 0 end of file or error
// 1 when the current record stream has no line left to read, else 0.
int RecordStreamAtEnd();

// Asks whether to go on after a load or save problem. The window half
// supplies its dialog; until then a message box with the same text and
// answers is used.
class KXLoadSavePrompt {
 public:
  virtual ~KXLoadSavePrompt();
  // Returns 1 for Continue, 2 for Abort; may set *pWarnMode to 1 when the
  // user asks not to be warned again (it starts at 0).
  virtual int Ask(WORD* pWarnMode, const char* pszMessage) = 0;
};

// The default prompt: a message box captioned "LOAD AND SAVE ERROR", OK for
// Continue and Cancel for Abort.
class KXLoadSaveMessageBox : public KXLoadSavePrompt {
 public:
  int Ask(WORD* pWarnMode, const char* pszMessage) override;
};

// Installs the deliverable's prompt (null restores the message box).
void SetLoadSavePrompt(KXLoadSavePrompt* pPrompt);
KXLoadSavePrompt* GetLoadSavePrompt();

#define KX_LOADSAVE_LOG "qrblslog.txt"
#define KX_LOADSAVE_MAXLOG 49

// Appends the problem to "qrblslog.txt" in the current folder (at most 49
// entries a run), then: warn mode 1 continues, 3 stops, anything else asks.
// Returns 1 to continue, 0 to stop.
int LogLoadSaveError(WORD* pWarnMode, const char* pszText, int nSection);
