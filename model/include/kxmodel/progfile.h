// The program file's model part: the version text, the user structure
// definitions, the symbols with the values the file keeps and every block
// instance. Written as named-field text records; read as named-field records
// or, from older files, as packed little-endian raw records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include <win/types.h>

#include <kxmodel/records.h>

class KXRecordStream;
class TProgram;

// Result codes of the model part.
enum ProgFileCode : int {
  kProgOk = 0,
  kProgUserAbort = 9754,
  kProgReadFailure = -158,
  kProgWriteFailure = -156,
  kProgNewerFile = -169,
  kProgOutOfMemory = -102,
  kProgNotConvertible = -188,
  kProgNoNewRows = -189,  // a conversion's new block type has no rows
};

// Line I/O of the named-field form.
class ProgLineSource {
 public:
  virtual ~ProgLineSource() = default;
  // The next line without its CR LF / LF; false at the end or on an error.
  virtual bool ReadLine(std::string& line) = 0;
};
class ProgLineSink {
 public:
  virtual ~ProgLineSink() = default;
  // Writes the line and CR LF; false when the write failed.
  virtual bool WriteLine(std::string_view line) = 0;
};

class StringLineSource : public ProgLineSource {
 public:
  explicit StringLineSource(std::string_view text) : text_(text) {}
  bool ReadLine(std::string& line) override;
  std::size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};
class StringLineSink : public ProgLineSink {
 public:
  explicit StringLineSink(std::string& out) : out_(out) {}
  bool WriteLine(std::string_view line) override;

 private:
  std::string& out_;
};
// The lines of the foundation's record stream, which the designer's own
// sections share: the model part neither opens nor closes it, and a read
// stops right after the part's last line.
class RecordStreamLineSource : public ProgLineSource {
 public:
  explicit RecordStreamLineSource(KXRecordStream& in) : in_(in) {}
  bool ReadLine(std::string& line) override;

 private:
  KXRecordStream& in_;
};
class RecordStreamLineSink : public ProgLineSink {
 public:
  explicit RecordStreamLineSink(KXRecordStream& out) : out_(out) {}
  bool WriteLine(std::string_view line) override;

 private:
  KXRecordStream& out_;
};

// Byte input of the raw form.
class ProgByteSource {
 public:
  virtual ~ProgByteSource() = default;
  // Reads exactly n bytes; false on a short read.
  virtual bool Read(void* out, std::size_t n) = 0;
};
class SpanByteSource : public ProgByteSource {
 public:
  explicit SpanByteSource(std::span<const unsigned char> data) : data_(data) {}
  bool Read(void* out, std::size_t n) override;
  std::size_t Position() const { return pos_; }

 private:
  std::span<const unsigned char> data_;
  std::size_t pos_ = 0;
};
class FileByteSource : public ProgByteSource {
 public:
  explicit FileByteSource(FILE* f) : f_(f) {}
  bool Read(void* out, std::size_t n) override;

 private:
  FILE* f_;
};

// The record layouts an older file's version selects.
struct VersionLayouts {
  int SymbolLayout = 4;
  int RefLayout = 3;
  int TableLayout = 3;
  int SentenceLayout = 4;
  int BlockRefLayout = 3;
  bool HasSkipCount = true;
};
// The layouts of the last file read.
const VersionLayouts& CurrentLayouts();
// Recomputes the layouts from a version number (the "unchanged" versions keep
// the previous values apart from the skip count).
void UpdateVersionLayouts(double version);
// Sets the layouts directly (tests of the layout-driven readers).
void SetLayouts(const VersionLayouts& l);

// The number of a version tag's digits: "2.0A" is 2.001, else the leading
// decimal number from the fifth character (0 when none).
double VersionTagNumber(const char* tag);
// The tag written for a target version (0: the current version).
void TargetVersionText(double target, char out[9]);

// The writer's target: version (0 until set) and definition mode (1 current
// definitions, 2 older definitions installed).
void SetWriterTarget(float version, int mode);
float WriterTargetVersion();
int DefinitionMode();

// Entry operations. file must not be null (it is only tested). warn: 0 ask,
// 1 continue without asking, 3 abort without asking. 0, 9754 or a code.
int WriteProgramContents(TProgram* p, const void* file, ProgLineSink* out, WORD warn);
int ReadProgramContents(TProgram* p, const void* file, ProgLineSource* in, WORD warn);
int ReadRawProgramContents(TProgram* p, ProgByteSource* in);

// The model part over the designer's open file, as qrbReadProgram and
// qrbWriteProgram use it: a stream means the named-field form, wholly on
// the stream (file is not used), none the raw form from file.
int ProgramFileReadHook(TProgram* p, FILE* file, KXRecordStream* stream, short mode);
int ProgramFileWriteHook(TProgram* p, FILE* file, KXRecordStream* stream, short mode);
// The designer's save: between BeginWrittenDazozErorus and
// EndWrittenDazozErorus the hook's write notes the blocks it writes, so that
// the designer's part of the same save finds a block again by its name
// without a search of the program's tree: FindWrittenDazozEroru gives the
// instance when the write wrote it under exactly that name, else null (the
// caller searches then). The program must not change between the two.
void BeginWrittenDazozErorus();
void* FindWrittenDazozEroru(void* instance, const char* name);
void EndWrittenDazozErorus();

// Writes header lines and then the model part to path through the atomic
// writer: the old file stays when anything fails (-156).
int SaveModelPart(TProgram* p, const std::string& path, std::string_view header, WORD warn);

// Voice sentence values (type 35): a list of elements, each with a list of
// parts. The first word of the first element is the sentence number.
struct SentencePart {
  std::int16_t ItemVar;
  SymbolRef ItemRef;
  char ItemText[128];
  std::int16_t LenVar;
  std::int32_t Off;
  char OffName[32];
  std::int16_t OffVar;
  std::int32_t Len;
  char LenName[32];
  SentencePart* Next;
};
struct SentenceElement {
  std::int16_t Type;
  std::int16_t PathVar;
  SymbolRef PathRef;
  char PathText[128];
  SentenceElement* Next;
  SentencePart* Parts;
  char* Comment;  // owned, or null
  std::int16_t Media;
};
// Frees one element with its parts. With a program, the uses its variable
// references counted there are released first.
void ReleaseSentenceElement(TProgram* p, SentenceElement* e);
// The same for a whole chain; FreeSentenceValue without a program (the
// whole program is going).
void ReleaseSentenceValue(TProgram* p, SentenceElement* e);
void FreeSentenceValue(SentenceElement* e);
// The sentence number a sentence value carries: its first element's media
// word (0 voice, 3 a fax item); -1 without a value.
int SentenceNumberOf(const void* value);
// Frees the sentence values of a program (type 35) before it is cleared.
void FreeSentenceValues(TProgram* p);
