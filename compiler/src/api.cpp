// The exported interface: initialisation, the compile driver, error
// location, messages and variable addresses.
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include <corvala/paths.h>

#include "internal.h"
#include "kxcomp.h"

namespace kxc {

namespace {

// Gives outside callers a plain C interface over one State shared by the whole process. A compile
// resets the lexer, rebuilds the dictionary and segments on a fresh start, then runs the parser
// and output steps until one returns a nonzero code. Line, label and current function stay behind
// in State, and the location and printing calls read them there, so ask for them before the next
// compile overwrites them. Message texts are chosen by numeric range first and by table second.
struct CodeText {
  int code;
  const char* text;
};

const CodeText kTexts[] = {
#include "messages.inc"
};

struct Range {
  int low, high;
};
// Both ends are inclusive and the used ranges must ascend, since the search stops at the first low
// bound above the code. The zero entries match nothing: a code that gets that far is already above
// 11153.
const Range kRanges[8] = {{10000, 10144}, {10500, 10536}, {11000, 11153}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

// The order is fixed by VoiceErrorIndex, which returns positions in this array. Entry 0 is the
// blank text for codes without one of their own.
const char* const kVoiceTexts[] = {
    "  ",
    "  Invalid channel number.",
    "  Invalid parameter value.",
    "  Invalid driver version.",
    "  Hardware failure.",
    "  Channel unopened or busy.",
    "  Hard drive, disk full.",
    "  Hard drive, error writing to disk.",
    "  Driver not loaded.",
    " Memory allocation error.",
    " Operating system error. Generally file not found.",
    " %s voice system already initialized.",
    " %s voice system not initialized.",
    "Unexpected return code.",
    "No dialtone.",
    "Tone table error.",
    "Mitel E1, No network acknowledgement.",
    "Internal tone buffer error.",
};

// Codes -1 to -7 map to their own magnitude, and -8 shares entry 4 with -4. Unlisted codes such as
// -50 or -105 give 0, the blank entry.
int VoiceErrorIndex(int code) {
  if (code >= -7 && code <= -1) return -code;
  switch (code) {
    case -8: return 4;
    case -9: return 8;
    case -10: return 9;
    case -11: return 10;
    case -12: return 11;
    case -13: return 12;
    case -100: return 13;
    case -101: return 14;
    case -102: return 15;
    case -103: return 16;
    case -104: return 17;
    default: return 0;
  }
}

// The text of a code of the ranges: listed, generated (internal codes) or empty.
std::string RangeText(int code) {
  // The numbering restarts at 1 for each type: 10103 is Type 1, Code 1, 10119 is Type 2, Code 1,
  // and 10139 is Type 3, Code 7. This test precedes the table, so a table text for these codes
  // would not be reached.
  if (code >= 10103 && code <= 10139) {
    int type, n;
    if (code <= 10118) { type = 1; n = code - 10102; }
    else if (code <= 10132) { type = 2; n = code - 10118; }
    else { type = 3; n = code - 10132; }
    char buf[64];
    std::snprintf(buf, sizeof buf, "Compiler error, Type %d, Code %d.", type, n);
    return buf;
  }
  for (const CodeText& t : kTexts)
    if (t.code == code) return t.text;
  return std::string();
}

// 1 found, 0 below a range, -1 past all ranges
int FindInRanges(int code) {
  // For example, 10200 passes the first range and lies below 10500, giving 0, while 11200 passes
  // all of them and gives -1.
  for (const Range& r : kRanges) {
    if (code < r.low) return 0;
    if (code <= r.high) return 1;
  }
  return -1;
}

// `fmt` holds one "%d".
std::string Format(const char* fmt, int v) {
  char buf[128];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

// A "%s" in a text takes an empty argument.
std::string WithoutArgument(const std::string& t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == 's') {
      ++i;
      continue;
    }
    // For a doubled percent sign the first is stepped over and the second copied, so "%%" comes
    // out as "%".
    if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == '%') ++i;
    out.push_back(t[i]);
  }
  return out;
}

}  // namespace

// Tests the code as a full int, while PrintError first cuts it to 16 bits. A code inside a range
// but without a text gives an empty string.
std::string ErrorMessage(int code) {
  if (code >= 12000 && code <= 14999) return Format("Generic database error: %d\n", code);
  if (code >= -105 && code <= -1)
    return Format("Generic voice hardware or driver error: %d", code) + std::string(26, ' ') +
           kVoiceTexts[VoiceErrorIndex(code)] + "\n";
  if (code >= 30000 && code <= 30999) return Format("Unexpected Done code: %d\n", code);
  int f = FindInRanges(code);
  if (f == 0) return Format("Invalid error code: %d\n", code);
  if (f < 0) return Format("Error code: %d\n", code);
  return WithoutArgument(RangeText(code));
}

void PrintError(State& cs, int code, int line, const char* file) {
  // Keeps the low 16 bits as a signed value, so 65535 becomes -1 and is reported as a voice error.
  code = (int16_t)code;
  if (code >= 12000 && code <= 14999) {
    std::printf("Generic database error: %d\n", code);
  } else if (code >= -105 && code <= -1) {
    std::printf("Generic voice hardware or driver error: %d\n", code);
    std::fputs(kVoiceTexts[VoiceErrorIndex(code)], stdout);
    std::fputs("\n", stdout);
  } else if (code >= 30000 && code <= 30999) {
    std::printf("Unexpected Done code: %d\n", code);
  } else if (FindInRanges(code) != 1) {
    std::printf("Invalid error code: %d\n", code);
  } else {
    std::printf("Error.\nCode was: %d\nMessage: %s\n\n", code, RangeText(code).c_str());
    bool located = (code >= 10000 && code <= 10144) || (code >= 10500 && code <= 10536);
    if (located && file) {
      std::printf("At line: %d in file %s\n", line, file);
      if (!cs.labelText.empty())
        std::printf("At line: %d from label %s\n", cs.lx.lineNumber - cs.labelLine,
                    cs.labelText.substr(0, kMaxLocLabel).c_str());
    }
  }
  std::fflush(stdout);
}

namespace {

void ResetLexer(State& cs, char** sources) {
  Lexer& l = cs.lx;
  CloseSource(cs);
  l.token = 0;
  l.text.clear();
  l.tint = 0;
  l.tfloat = 0;
  l.pushed = -1;
  l.pushChars.clear();
  l.lineNumber = 1;
  l.sourceIndex = 0;
  l.ended = false;
  l.userSource = 0;
  cs.sources = sources;
}

// Sizes the dictionary for the sources at once, so it never rehashes while
// the program is read: about one named entry per 160 bytes of source.
void ReserveForSources(State& cs, char** sources) {
  size_t bytes = 0;
  // The list ends at a null pointer or an empty string. Files that cannot be examined add no bytes
  // and raise no error here, as this is just an estimate.
  for (int i = 0; sources && sources[i] && sources[i][0]; ++i) {
    struct stat st;
    if (stat(winpath::ToLocal(sources[i]).c_str(), &st) == 0 && S_ISREG(st.st_mode)) bytes += (size_t)st.st_size;
  }
  // Sources of 1,600,000 bytes reserve 10,000 entries. The cap of 1,048,576 keeps huge inputs from
  // reserving without limit.
  size_t expected = std::min<size_t>(bytes / 160, 1u << 20);
  cs.dict.Reserve(expected);
  cs.constants.reserve(std::min<size_t>(bytes / 96, 1u << 20));
}

// The debug-symbol file: the output path with the extension "dbg", written
// to a temporary file and put in place when complete.
int WriteDebugBeside(State& cs, const char* output) {
  std::string p = output ? output : "";
  // A dot counts as an extension only after the last separator: "a.b/prog" becomes "a.b/prog.dbg",
  // and "out/prog.run" becomes "out/prog.dbg".
  size_t sep = p.find_last_of("/\\:");
  size_t dot = p.find_last_of('.');
  if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) p.resize(dot);
  std::string local = output ? winpath::ToLocal((p + ".dbg").c_str()) : std::string("/dev/null");
  if (!output || winpath::ToLocal(output) == "/dev/null") local = "/dev/null";
  OutputFile file;
  int r = WriteDebugFile(cs, file.Open(local) ? file.stream() : nullptr);
  if (r) return r;
  return file.Commit() ? 0 : 10507;
}

}  // namespace

void InitCompiler(State& cs) {
  InitTables(cs);
  ReleaseCodeSegments(cs);
}

// Returns 0 or the first failing step's code, since later steps are skipped once r is set. Code is
// generated and a run file opened only when writeOutput is exactly 1. Without freshStart the
// dictionary, segments and exports of earlier calls are kept.
int CompileSources(State& cs, char* output, int capacity, char** sources, int writeOutput, int freshStart,
                   int writeDebug) {
  ResetLexer(cs, sources);
  cs.nesting = 0;
  cs.generateCode = writeOutput == 1 ? 1 : 0;
  cs.sawFunctions = false;
  cs.capture.clear();
  cs.exportBytes = 0;
  FreeFixups(cs);  // fix-ups belong to the code of one compile
  bool emptyList = !sources || !sources[0] || !sources[0][0];
  int r = 0;
  if (writeOutput == 1) r = OpenRunFile(cs, output ? output : "");
  if (!r) {
    cs.lx.pushed = -1;
    if (freshStart) {
      // These pointers are dropped before the dictionary is cleared, so that they do not outlive
      // the entries they may refer to.
      cs.startFunction = nullptr;
      cs.currentFunction = nullptr;
      cs.endLabel = nullptr;
      cs.labelLine = 0;
      cs.labelText.clear();
      cs.lx.lineNumber = 0;
      DictClear(cs);
      ReserveForSources(cs, sources);
      FreeFixups(cs);
      InitSegmentTable(cs);
      cs.exports.clear();
      cs.lastPathSeg = cs.lastPathOff = 0;
      r = BuildSystemSegment(cs);
    }
  }
  if (!r) r = NextToken(cs);
  if (!r) r = ParseSections(cs);
  // An empty source list is exempt, so a fresh start with no sources can succeed after building
  // just the system segment.
  if (!r && !emptyList && !cs.sawFunctions) r = 10012;  // no functions section: nothing to run
  // Runs before the run file is closed, so a failure here still leads to the run file being
  // aborted.
  if (!r && writeDebug) r = WriteDebugBeside(cs, output);
  if (!r && writeOutput == 1) r = CloseRunFile(cs, output, capacity);
  // A failed read can surface as a misleading syntax error, so the read failure replaces whatever
  // code the parser gave.
  if (r && cs.lx.src.failed) r = E_ErrorOpeningSourceFile;  // what was read of it made no program
  if (r) {
    AbortRunFile(cs);
    cs.capture.clear();
  }
  CloseSource(cs);
  return r;
}

// Each output pointer may be null. The text buffers need room for kMaxName and kMaxLocLabel
// characters plus the terminator. Lines are narrowed to short, so 40000 arrives as -25536.
void GetErrorLocInfo(const State& cs, char* function, short* line, char* label, short* labelLine) {
  if (function) {
    std::string n = cs.currentFunction ? cs.currentFunction->name.substr(0, kMaxName) : std::string();
    std::memcpy(function, n.c_str(), n.size() + 1);
  }
  if (line) *line = (short)cs.lx.lineNumber;
  std::string t = cs.labelText.substr(0, kMaxLocLabel);
  if (label) std::memcpy(label, t.c_str(), t.size() + 1);
  if (labelLine) *labelLine = t.empty() ? 0 : (short)(cs.lx.lineNumber - cs.labelLine);
}

int GetVarAddr(State& cs, const char* name, int32_t* address) {
  if (!name || !name[0]) return -1;
  std::string n(name);
  if ((int)n.size() > kMaxVarAddrName) return 10063;
  int r = 0;
  size_t d = n.find('$');
  if (d != std::string::npos) {
    Entry* f;
    r = DictFind(cs, std::string_view(n).substr(0, d), &f);
    if (r) {
      cs.currentFunction = nullptr;
      return r;
    }
    // The part before the first '$' names the function whose scope the lookup uses. It is cleared
    // again on the way out, so the location call then reports no function.
    cs.currentFunction = f;
  }
  uint16_t seg, off;
  int kind, size;
  r = ResolveQualifiedName(cs, n, &seg, &off, &kind, &size);
  // Segment in the low half, offset in the high half: segment 2, offset 16 gives 0x00100002.
  if (!r && address) *address = (int32_t)((uint32_t)seg | ((uint32_t)off << 16));
  cs.currentFunction = nullptr;
  return r;
}

namespace {

// The compiler of the exported interface: one per process, as its callers
// expect (they compile one program at a time).
State& ProcessState() {
  // Built on first use and shared by the exported functions without a lock, so overlapping calls
  // would disturb each other.
  static State cs;
  return cs;
}

}  // namespace

int CurrentSourceIndex() { return ProcessState().lx.sourceIndex; }
// The line being read, whole: the location export gives it in 16 bits.
int CurrentLineNumber() { return ProcessState().lx.lineNumber; }

}  // namespace kxc

using namespace kxc;

extern "C" {

int KxInitCompiler(void) {
  InitCompiler(ProcessState());
  return 0;
}

int KxCompileInto(char* output, int outputCapacity, char** sources, int writeOutput, int freshStart,
                  short writeDebug) {
  return CompileSources(ProcessState(), output, outputCapacity, sources, writeOutput, freshStart, writeDebug);
}

int KxCompile(char* output, char* list, char** sources, int reserved, int writeOutput, int freshStart,
              short writeDebug) {
  (void)list;
  (void)reserved;
  // This form takes no capacity, so the room is taken from the name passed in: "prog.run" gives 9,
  // terminator included.
  int capacity = output ? (int)std::strlen(output) + 1 : 0;
  return CompileSources(ProcessState(), output, capacity, sources, writeOutput, freshStart, writeDebug);
}

void KxGetErrorLocInfo(char* function, short* line, char* label, short* labelLine) {
  GetErrorLocInfo(ProcessState(), function, line, label, labelLine);
}

void KxUErrorMess(int code, char* buffer, int length) {
  if (!buffer || length <= 0) return;
  std::string m = ErrorMessage(code);
  // Cuts the message to leave room for the terminator: a length of 10 takes at most 9 characters,
  // and a length of 1 gives an empty string.
  size_t n = std::min(m.size(), (size_t)length - 1);
  std::memcpy(buffer, m.data(), n);
  buffer[n] = '\0';
  buffer[length - 1] = '\0';
}

void KxPrintErr(int code, int line, const char* file) { PrintError(ProcessState(), code, line, file); }

int KxGetVarAddr(const char* name, int32_t* address) { return GetVarAddr(ProcessState(), name, address); }

}  // extern "C"
