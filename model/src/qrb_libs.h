// DirezEdevo libraries and header files of a program: the library and
// header symbols, the library pages, and the reading of header files.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <kxmodel/program.h>

// Where logged operations write and what they report back.
struct ImportLog {
  std::ostream* Log = nullptr;  // null: messages go to message boxes
  int Unconditional = 0;        // a failed import does not stop the others
  int ErrorWritten = 0;         // set when an error line was written
};

// Names of the live symbols of a tree (libraries or headers), post-order.
void CollectLiveNames(Symbol* tree, std::vector<const char*>& out);

// A library page name: letters, digits, '_' and the '.' that library names
// carry, starting with a letter or '_', at most 30 characters. 0 or a code.
int CheckLibraryPageName(const char* name);

// Upper-cases name in place; files the library symbol and its invisible page
// (page type 2) in program. The name of the page symbol (the existing
// library's name when it was imported before), or null when a step failed
// (reported as the designer's message 8066).
char* ImportLibrary(TProgram* program, char* name, ImportLog* log);
// Imports every listed library again, in list order. 1, or 0 when one failed
// (with a log and not unconditional the rest are skipped).
int ImportAllLibraries(TProgram* program, ImportLog* log);
int RemoveLibrary(TProgram* program, const char* name);
int LibraryInUse(TProgram* program, const char* name);

// A page that a library file offers: an exported function whose first four
// parameters are those of every page (mailbox, message, address, body), its
// own parameters after them, and its exits as the export's named values with
// the Done codes the page returns for them.
struct LibraryPage {
  struct Param {
    std::string name;  // the row name, without the page's "Page$"
    int type = 0;      // a built-in type number
    int size = 0;      // bytes; a string's characters without its terminator
  };
  struct Exit {
    std::string name;
    int code = 0;
  };
  std::string name;
  std::vector<Param> params;
  std::vector<Exit> exits;
};

enum LibraryFileState { kLibraryFileRead = 0, kLibraryFileMissing = 1, kLibraryFileDamaged = 2 };

// The pages of a library file's image. kLibraryFileDamaged when the image is
// no valid library file ("L#", its export table, segments and code as the
// compiler writes them). Exports that are no page are left out.
int ReadLibraryPages(const std::vector<std::uint8_t>& image, std::vector<LibraryPage>& out);
// The pages of an imported library's file in the work folder's "Export\"
// (named by the part of the library name after its last '.').
int LoadLibraryPages(const char* library, std::vector<LibraryPage>& out);
// Files the pages of a library not yet in the program (library name, '.',
// page name; invisible, page type 2) with their parameter and exit rows; an
// exit row keeps its Done code in its StrSize. Pages whose name cannot be a
// library page name are left out.
void FileLibraryPages(TProgram* program, const char* library, const std::vector<LibraryPage>& pages);
// The pages of every library of a program read from a program file (which
// keeps no page values) get their rows from the library files again; a
// library whose file is missing or damaged is left as it is.
void RefreshLibraryPages(TProgram* program);
// The library of a library page ("NAME.ID.PAGE" of "NAME.ID"), or null.
Symbol* LibraryOfPage(TProgram* program, const char* page);

// The text of a failed library import.
std::string LibraryImportFailureText(const char* name);

// A header file name as a program file records it: a plain file name.
// Opened as given, then under %QRB%\UPROG\ (\QRB\UPROG\ without QRB). Empty
// when the name is refused or no file is found.
std::string FindHeaderFile(const char* name);

// Reads a header into the active program (the scratch program): the text
// after the comment section is read as a program file's named-field part
// without questions. 0 when read,
// 1 when the file is refused or missing or has no "{EndOfCommentSection}"
// line, -10 when its program text fails to read. Problems are logged or
// shown as the operation's messages.
int ReadHeaderFile(TProgram* program, const char* name, ImportLog* log);

Symbol* FindAnySymbolUnscoped(TProgram* program, const char* name);

// Header imports. scratch is an empty program the import may fill; it is
// made active for each header and cleared afterwards.
// 1 when the header was read and recorded, 0 when it could not be read.
int ImportHeaderInto(TProgram* program, TProgram* scratch, const char* name, ImportLog* log);
// Imports every listed header again and settles the constants and
// structures that none supplied. 1, or 0 after an error line.
int ImportAllHeadersInto(TProgram* program, TProgram* scratch, ImportLog* log);
// 0 removed, 1 something it gave is in use, 2 unreadable or not listed.
int RemoveHeaderFrom(TProgram* program, TProgram* scratch, const char* name);
