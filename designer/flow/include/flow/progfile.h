// The designer's program file: the header, the model's part, the sections of
// the designer's records and the id counter (text form, always written); an
// older binary form and a file that holds the model's part alone are read.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_set>

#include <windows.h>

#include <bids/btree.h>
#include <kxmodel/qrb.h>

#include <flow/flowobject.h>

class KXRecordStream;

namespace flow {

class Program;
class Page;
class DazozEroru;
class DazozEroruIcon;
class GroupIcon;

// Reads a program file; a new Program (unmodified, the caller's), or null
// after the failure was reported (nothing of the read is left).
Program* ReadProgramFile(const char* path);
// Writes the program to the path: the whole file goes to a temporary file
// beside it, the previous file is kept as the one ".BAK" and the new file
// takes its name. 1, or 0 after the failure was reported (the old file
// stays under its name; the program stays modified).
int WriteProgramFile(const char* path, Program* program);

// The backup path: the path with the extension ".BAK" in place of its own.
std::string BackupPath(const char* path);
// Keeps the file under path as its backup (the one file of BackupPath; an
// older backup is replaced); the file stays under its name.
void MakeBackup(const char* path);
// Deletes exactly the backup file named; a write-protected one is reported.
void RemoveBackups(const char* backup_path);
// "V9.00" or "V9.01" by the server version text.
void GetFileVersionText(char* out);

// The id index of a read: ids back to objects.
class IDPointer : public bids::Sortable {
 public:
  IDPointer(std::int32_t id, ProgramObject* obj) : id(id), object(obj) {}
  bids::classType isA() const override { return 366; }
  const char* nameOf() const override { return "IDPOINTER"; }
  bids::hashValueType hashValue() const override { return static_cast<bids::hashValueType>(id); }
  int isEqual(const bids::Object& o) const override { return id == static_cast<const IDPointer&>(o).id; }
  int isLessThan(const bids::Object& o) const override { return id < static_cast<const IDPointer&>(o).id; }
  void printOn(std::ostream&) const override {}
  std::int32_t id;
  ProgramObject* object;
};

class IDIndex {
 public:
  IDIndex() : tree_(16) { tree_.ownsElements(true); }
  // 0 when the id is already there (the first object keeps it), else 1.
  int Add(std::int32_t id, ProgramObject* obj);
  ProgramObject* Find(std::int32_t id) const;
  // The object of the id when it has the class id, else null.
  ProgramObject* Find(std::int32_t id, bids::classType cls) const;
  void Flush() { tree_.flush(bids::DeleteType::Delete); }
  std::size_t Count() const { return tree_.getItemsInContainer(); }

 private:
  bids::Btree tree_;
};

// The state of the read or write under way (one at a time, on the user
// interface thread).
struct ProgramFileState {
  Program* program = nullptr;
  double version = 0;
  WORD warn_mode = 0;
  IDIndex ids;
  bool error_flag = false;
  // Where the record readers write their errors (null: message boxes).
  FILE* error_log = nullptr;
  // The model blocks that designer blocks of the read already stand for.
  std::unordered_set<qrbHandleType> block_handles;
};
ProgramFileState& FileState();

// The block-icon table of the read under way: the icon of a type, or the
// shared obsolete icon with type 289.
DazozEroruIcon* IconForBlockType(int& type);
// Whether the model's catalogue has the type (palette or not); the obsolete
// type 289 is not one.
bool IsCatalogueType(int type);
// Rebuilds the table from the current and the obsolete icon sets.
bool RebuildBlockIconTable();

// The section writers: begin tag, every object's record, end tag; 0 at the
// first record that stops the save.
// (The blocks' own sections, written from one walk of the pages' lists,
// are the save's own.)
int WritePages(Program& program);
int WriteTextNotes(Program& program);

// The bare-model path: the model part read, one "Main" page and its blocks.
bool ImportModelProgram(FILE* file);
DazozEroru* CreateBlockFromInfo(const qrbBlockIterInfo& info, Page* page, GroupIcon* custom_icons);

// The load/save question of the file under way (warn mode of the state).
int AskLoadSave(const std::string& text, int section);

}  // namespace flow
