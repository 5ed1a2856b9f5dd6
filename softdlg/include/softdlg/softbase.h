// Common ground of the soft data objects: word constants of definition
// resources, the error raised for a broken definition or a misuse, and the
// navigator over the words of one definition resource.
#pragma once
#include <windows.h>

#include <kx/cstring.h>
#include <kx/except.h>
#include <kx/object.h>

// Block words.
enum : WORD {
  SOFT_END_OF_DATA = 0x0000,
  SOFT_BEGIN = 0x0001,
  SOFT_END = 0x0002,
  SOFT_THEN = 0x0003,
  SOFT_ELSE = 0x0004,
};

// Section tokens.
enum : WORD {
  SEC_REFERENCES = 0x1001,
  SEC_DATA = 0x1002,
  SEC_VERIFICATION = 0x1004,
  SEC_DLGDATALINK = 0x1006,
  SEC_SOFTCONTROL = 0x1007,
  SEC_NOTIFICATION = 0x1008,
};

// Statement tokens.
enum : WORD {
  ST_SRVERSION = 0x2001,
  ST_STYLE = 0x2002,
  ST_NOTIF = 0x2301,
  ST_COND = 0x3001,
  ST_EXTENSION = 0x3002,
  ST_REACTION = 0x3102,
  ST_MSGBOX = 0x3103,
  ST_MSGBEEP = 0x3104,
  ST_SOFTDLG = 0x3201,
  ST_DLGRES = 0x3202,
  ST_FIELD = 0x3203,
  ST_DATALINK = 0x3204,
  ST_PLAINCTRL = 0x3206,
  ST_GROUPCTRL = 0x3207,
  ST_SUBCTRL = 0x3208,
  ST_SOFTPROPSHEET = 0x3209,
  ST_PARAM = 0x320A,
  ST_DLGHELP = 0x320B,
};

// Statement list kinds of a multi-line statement.
enum : WORD { LIST_CORE = 4, LIST_FIRSTLINE = 5 };

// Native types of field values.
enum : WORD {
  NT_NONE = 0,
  NT_INT16 = 1,
  NT_INT32 = 2,
  NT_TEXT = 3,
  NT_BOOL = 4,
  NT_MONTHANDDAY = 5,
  NT_TIME = 6,
  NT_RECORDSET = 7,
};

// Memory representations of stored fields.
enum : WORD {
  MR_CHAR = 0x8020,
  MR_MEMSTRINGTABLEID = 0x8040,
  MR_INT32 = 0x8080,
  MR_INT16 = 0x8100,
  MR_BOOL = 0x8200,
  MR_STRING = 0x8400,
  MR_OBARRAY = 0x8800,
};

// String ids the framework reports with.
enum : UINT {
  IDS_SOFT_CANNOT_LOAD = 1553,  // "Cannot load resource"
};

// Only the low 12 bits of a style word are tested.
inline BOOL SoftStyleHas(WORD style, WORD bits) { return (style & bits & 0x0FFF) != 0; }

// A broken definition or a misuse of the framework. It carries a text that
// says what was expected; it is thrown, never asserted, so that no word of a
// definition and no field value can stop the program.
class KXSoftError : public KXXSystem {
 public:
  KXSoftError(CString message, const char* file, int line) : KXXSystem(message, file, line) {}
};

[[noreturn]] void KXSoftFail(const char* file, int line, const char* format, ...);
#define SOFT_FAIL(...) KXSoftFail(__FILE__, __LINE__, __VA_ARGS__)
#define SOFT_CHECK(cond, ...) ((cond) ? (void)0 : KXSoftFail(__FILE__, __LINE__, __VA_ARGS__))

// Walks the little-endian 16-bit words of one definition resource.
class KXResNav : public KXObject {
 public:
  // The RT_RCDATA resource of that id in the module; KXException 1553 when
  // it cannot be found, loaded or locked.
  KXResNav(WORD wID, HINSTANCE hModule);
  // A word image held by the caller for the life of the navigator (an odd
  // last byte is ignored).
  KXResNav(const unsigned char* pBytes, DWORD nBytes);
  ~KXResNav() override;
  KXResNav(const KXResNav&) = delete;
  KXResNav& operator=(const KXResNav&) = delete;

  WORD GetCurrentToken() const;
  WORD GetNextToken();
  WORD PeekNextToken() const;
  // Index of the current word, for error texts.
  DWORD GetPosition() const { return m_nCurrent; }
  WORD GetID() const { return m_wID; }

 private:
  WORD WordAt(DWORD i) const;
  WORD m_wID = 0;
  HGLOBAL m_hResData = nullptr;
  const unsigned char* m_pFirst = nullptr;
  DWORD m_nCurrent = 0;
  DWORD m_nSize = 0;  // bytes
  [[maybe_unused]] HINSTANCE m_hModule = nullptr;
};
