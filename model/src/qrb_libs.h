// DirezEdevo libraries and header files of a program: the library and
// header symbols, the library pages, and the reading of header files.
#pragma once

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
