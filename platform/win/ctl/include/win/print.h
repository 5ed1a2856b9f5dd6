// Printing to PDF. A printer DC draws on page images at the printer's
// resolution; EndPage adds the page to the job's PDF file.
//
// The printer is named "name,driver,port" as the profile's "windows" /
// "device" value holds it; a port ending in ".pdf" is the output file (mapped
// like every Windows path), otherwise the job goes to "<document name>.pdf"
// in the user's documents folder (the name made safe as a file name).
// Without a "device" value the default printer is "PDF,winspool,FILE:". The
// paper is the printer's profile section value "PaperSize" ("Letter", "A4",
// "Legal"; Letter when missing). Pages are drawn at 96 dots per inch.
#pragma once
#include <string>
#include <win/types.h>
#include <win/gdi.h>

#ifndef PHYSICALWIDTH
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#endif

typedef struct _DOCINFOA {
  int cbSize;
  LPCSTR lpszDocName;
  LPCSTR lpszOutput;  // a file path overrides the printer's output
  LPCSTR lpszDatatype;
  DWORD fwType;
} DOCINFOA, *LPDOCINFOA, DOCINFO;

#define SP_ERROR (-1)
#define SP_OUTOFDISK (-4)
#define SP_USERABORT (-3)
#define SP_APPABORT (-2)

typedef BOOL (*ABORTPROC)(HDC, int);

int StartDocA(HDC hdc, const DOCINFOA* lpdi);
#define StartDoc StartDocA
int StartPage(HDC hdc);
int EndPage(HDC hdc);
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);
int SetAbortProc(HDC hdc, ABORTPROC proc);

namespace winprint {
// Makes a printer DC for the named printer (null or empty: the default);
// delete it with DeleteDC after EndDoc. Null when the name is unknown.
HDC CreatePrinterDC(LPCSTR device);
// The default printer as "name,driver,port".
std::string DefaultPrinter();
// True for a printer DC of this layer.
bool IsPrinterDC(HDC hdc);
// The device capabilities of a printer DC: HORZRES and VERTRES (the page in
// pixels), LOGPIXELSX / LOGPIXELSY (dots per inch), HORZSIZE / VERTSIZE (mm),
// PHYSICALWIDTH / PHYSICALHEIGHT; -1 for another DC.
int DeviceCaps(HDC hdc, int index);
// The file the DC's current or last job writes.
std::string OutputPath(HDC hdc);
}  // namespace winprint
