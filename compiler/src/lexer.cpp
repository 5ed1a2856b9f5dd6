// Keyword tables and the tokenizer.
#include <cctype>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <corvala/cnum.h>
#include <corvala/paths.h>

#include "internal.h"

namespace kxc {

namespace {

// Turns the source files listed in cs into one stream of tokens. NextToken calls Scan, which draws
// characters from GetChar: those put back first, then the block that RawChar and Refill keep
// supplied. Strings, character constants, numbers and names go to their own readers, which leave
// their result in the token, text and value fields of cs.lx and return 0 or an error code. When a
// source runs out the next one is opened, and the first call opens the first source in the same
// way.
struct NameCode {
  const char* name;
  int code;
};

// Ordered by first letter; the lookups rely on it.
const NameCode kKeywords[] = {
    {"addr", 23}, {"addrof", 24}, {"any_value", 65}, {"boolean", 44}, {"case", 26},
    {"character", 27}, {"constants:", 28}, {"datadef", 72}, {"datenumber", 73},
    {"datestring", 74}, {"dll", 29}, {"dll32", 75}, {"else", 31}, {"exit_program", 77},
    {"export", 79}, {"faxdocument", 80}, {"faxdocumentdefs:", 81}, {"funcdefs:", 40},
    {"functions:", 33}, {"globalseg", 34}, {"gosub", 66}, {"goto", 35}, {"if", 36},
    {"ifinscope", 37}, {"import", 78}, {"integer", 39}, {"label", 38}, {"no_value", 64},
    {"number", 30}, {"realaddr", 43}, {"return", 42}, {"sizeof", 45}, {"smallinteger", 44},
    {"smallnumber", 20}, {"start", 46}, {"string", 47}, {"structdefs:", 49},
    {"structure", 48}, {"switch", 50}, {"variables:", 52}, {"vsentence", 67},
    {"vsentencedefs:", 41}, {"while", 51}, {"windll", 76}, {"", 0},
};

// Ordered by first letter without regard to case.
const NameCode kTypeNames[] = {
    {"AddrParm", 55}, {"AddrFParm", 56}, {"AlarmStruct", 63}, {"any_value", 0},
    {"ApStats", 18}, {"bDistList", 29}, {"bMail", 8}, {"bMailBox", 21}, {"bNameBuff", 32},
    {"BodyStruct", 59}, {"boolean", 53}, {"CallInfoStruct", 62}, {"character", 1},
    {"datenumber", 19}, {"datestring", 20}, {"DBInfo", 7}, {"DelayParms", 48},
    {"EntryParms", 14}, {"EntryKStruct", 9}, {"EntrySStruct", 10}, {"ErrDelayParms", 49},
    {"faxdocument", 30}, {"FaxRequest", 52}, {"FaxSessInfoParm", 26}, {"FileHandle", 22},
    {"HeaderStruct", 28}, {"integer", 3}, {"label", 34}, {"LogFile", 36}, {"Mail", 44},
    {"MailBox", 45}, {"MailParms", 37}, {"MbxStruct", 61}, {"MenuKParm", 23},
    {"MenuParm", 25}, {"MenuParms", 12}, {"MenuSParm", 24}, {"MessageParms", 13},
    {"MsgStruct", 60}, {"MultiMailParms", 16}, {"number", 5}, {"PathStruct", 39},
    {"PlayParms", 42}, {"PlayKParm", 57}, {"PlaySParm", 58}, {"ProgramRecKey", 17},
    {"RecordParms", 15}, {"RecordEditParms", 47}, {"RecordVoiceParms", 50},
    {"smallinteger", 2}, {"smallnumber", 4}, {"SQLInfo", 40}, {"SRResultParm", 27},
    {"string", 6}, {"structure", 0}, {"ToneParms", 54}, {"VREntryParms", 51},
    {"vsentence", 35}, {"VSentenceVar", 46}, {"", 0},
};

// Plain ASCII tests without a locale; the argument is an int, so the -1 that GetChar gives at the
// end fails all three.
bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

void InitTables(State& cs) {
  for (int& k : cs.tokenKind) k = -1;
  // the symbol kind each type keyword declares (token 25 is produced by nothing)
  static const int pairs[][2] = {
      {T_ADDR, K_ADDR},          {T_CHARACTER, K_CHAR},          {T_DATENUMBER, K_DATENUMBER},
      {T_DATESTRING, K_DATESTRING}, {T_DLL, K_DLL},              {T_NUMBER, K_NUMBER},
      {T_SMALLNUMBER, K_SMALLNUMBER}, {T_LABELKW, K_LABELVAR},   {T_LABEL, K_LABEL},
      {T_INTEGER, K_INTEGER},    {T_REALADDR, K_REALADDR},       {T_SMALLINTEGER, K_SMALLINT},
      {T_STRING, K_STRING},      {T_ANYVALUE, K_ANYVALUE},       {T_VSENTENCEDEFS, K_VSDEF},
      {T_VSENTENCE, K_VSENTENCE}, {T_DLL32, K_DLL32},            {T_WINDLL, K_WINDLL},
      {T_FAXDOCUMENTDEFS, K_FAXDEF}, {T_FAXDOCUMENT, K_FAXDOC},  {25, 3}};
  for (auto& p : pairs) cs.tokenKind[p[0]] = p[1];
}

namespace {
// Where the keywords of each first character start in the ordered table.
struct KeywordIndex {
  // A position in kKeywords held in one byte, so the table must not grow past 255 keywords. For
  // 'c' the walk passes the three a-words and "boolean" and stores 4.
  unsigned char start[256];
  KeywordIndex() {
    for (int c = 0; c < 256; ++c) {
      // A character that starts no keyword gets an entry with another first letter or the empty
      // last one, and the lookup stops there at once.
      const NameCode* e = kKeywords;
      while (e->name[0] && (signed char)e->name[0] < (signed char)c) ++e;
      start[c] = (unsigned char)(e - kKeywords);
    }
  }
};
const KeywordIndex kKeywordIndex;
}  // namespace

// Returns the token code, or 0 for a word that is no keyword; NameToken then picks T_IDENT or
// T_LABEL. Case counts, so "If" yields 0.
int LookupKeyword(std::string_view s) {
  if (s.empty()) return 0;
  const NameCode* e = kKeywords + kKeywordIndex.start[(unsigned char)s[0]];
  for (; e->name[0] && e->name[0] == s[0]; ++e)
    if (s == e->name) return e->code;
  return 0;
}

// Case is ignored just to find the group with the same first letter; the name itself must match
// exactly, so "Mail" yields 44 and "mail" 0. The result 0 also comes back for "any_value" and
// "structure", whose entries carry that code.
int LookupTypeName(std::string_view s) {
  if (s.empty()) return 0;
  int first = std::toupper((unsigned char)s[0]);
  const NameCode* e = kTypeNames;
  while (e->name[0] && std::toupper((unsigned char)e->name[0]) < first) ++e;
  for (; e->name[0] && std::toupper((unsigned char)e->name[0]) == first; ++e)
    if (s == e->name) return e->code;
  return 0;
}

// ---- character input ---------------------------------------------------------

namespace {

// Refills the block; false at the end of the file or when a read failed
// (kept in `failed`, which the tokenizer reports).
bool Refill(Source& src) {
  if (!src.file || src.failed) return false;
  src.pos = 0;
  src.len = std::fread(src.buf.get(), 1, Source::kBlock, src.file);
  if (src.len == 0 && std::ferror(src.file)) src.failed = true;
  return src.len > 0;
}

// The next byte of the file, -1 at its end; a CR before an LF is dropped.
inline int RawChar(State& cs) {
  Source& src = cs.lx.src;
  if (src.pos >= src.len && !Refill(src)) return -1;
  int c = (unsigned char)src.buf[src.pos++];
  if (c == '\r') {
    // The CR may be the last byte of its block. Refilling overwrites the block but loses nothing,
    // as c already holds the CR; at the end of the file the CR is handed out by itself.
    if (src.pos >= src.len && !Refill(src)) return c;
    if (src.buf[src.pos] == '\n') {
      ++src.pos;
      return '\n';
    }
  }
  return c;
}

inline int GetChar(State& cs) {
  Lexer& l = cs.lx;
  if (!l.pushChars.empty()) {
    int c = (unsigned char)l.pushChars.back();
    l.pushChars.pop_back();
    return c;
  }
  // With no source open this gives -1, which is what makes Scan open the next one.
  if (!l.fileOpen) return -1;
  return RawChar(cs);
}

// Appends to `t` the bytes of the block from the read position on that `keep`
// accepts, as GetChar would give them one by one, while `t` stays within
// the token limit; stops early where GetChar must decide (characters put
// back, the block's end, a CR).
template <typename F>
inline void TakeRun(State& cs, std::string& t, F keep) {
  Source& src = cs.lx.src;
  if (!cs.lx.pushChars.empty() || !cs.lx.fileOpen) return;
  size_t p = src.pos;
  const char* b = src.buf.get();
  while (p < src.len && b[p] != '\r' && keep((unsigned char)b[p])) ++p;
  // A run that would pass the limit is left unread as a whole, so the caller's own loop takes it
  // character by character and returns E_TokenTooLong.
  if (t.size() + (p - src.pos) > (size_t)kMaxTokenText) return;
  t.append(b + src.pos, p - src.pos);
  src.pos = p;
}

inline void UnGet(State& cs, int c) {
  // The end of the file cannot be put back: -1 would be stored as the byte 255.
  if (c < 0) return;
  cs.lx.pushChars.push_back(char(c));
}

int OpenSource(State& cs, const char* path) {
  std::string local = winpath::ToLocal(path);
  Source& src = cs.lx.src;
  // Opened without blocking, so that a pipe or a device cannot hold the
  // compile; only a regular file is read.
  int fd = ::open(local.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return E_ErrorOpeningSourceFile;
  struct stat st;
  // fdopen comes last, because from then on src.file owns the descriptor; if one of the three
  // tests fails, the descriptor still belongs to this function and is closed here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(src.file = ::fdopen(fd, "rb"))) {
    ::close(fd);
    return E_ErrorOpeningSourceFile;
  }
  if (!src.buf) src.buf.reset(new char[Source::kBlock]);
  src.pos = src.len = 0;
  src.failed = false;
  cs.lx.fileOpen = true;
  return 0;
}

// Skips to the end of the line; the line feed is left unread.
void SkipLine(State& cs) {
  int c;
  while ((c = GetChar(cs)) >= 0 && c != '\n') {
  }
  // Left unread, the line feed still gives Scan its T_EOL after a '#' comment, while a
  // continuation takes it with its own GetChar.
  UnGet(cs, c);
}

// Reads up to the closing quote; the opening one is already taken. '~' starts an escape: three
// decimal digits give a byte, a quote or a second '~' stands for itself, and any other character
// continues the string on the next line. For example ~065 runs through 0, 6 and 65 and stores 'A'.
int StringConstant(State& cs) {
  std::string& t = cs.lx.text;
  t.clear();
  for (;;) {
    TakeRun(cs, t, [](int b) { return b != '"' && b != '~' && b != '\n'; });
    int c = GetChar(cs);
    if (c < 0 || c == '\n') return E_ClosingQuoteNotFoundStringConstant;
    if (c == '"') break;
    if (c == '~') {
      int d = GetChar(cs);
      if (IsDigit(d)) {
        int v = d - '0';
        for (int i = 0; i < 2; ++i) {
          int e = GetChar(cs);
          if (!IsDigit(e)) return E_YouUsedCharacterIncorrectlyCharacterString;
          v = v * 10 + (e - '0');
        }
        if (v > 255) return E_YouUsedCharacterIncorrectlyCharacterString;
        // The test for the closing quote is already past, so a quote written as ~034 is stored and
        // does not end the string.
        c = v;
      } else if (d == '"' || d == '~') {
        c = d;
      } else if (d == '\n') {
        ++cs.lx.lineNumber;
        continue;
      } else if (d < 0) {
        return E_ClosingQuoteNotFoundStringConstant;
      } else {
        SkipLine(cs);
        int lf = GetChar(cs);
        if (lf != '\n') return E_ClosingQuoteNotFoundStringConstant;
        ++cs.lx.lineNumber;
        continue;
      }
    }
    if ((int)t.size() >= kMaxTokenText) return E_TokenTooLong;
    t.push_back(char(c));
  }
  return 0;
}

// Collects up to the closing quote and leaves the value in tint. Blanks end the constant early, so
// a space has to be written as ~032. Empty quotes give 0, "~" and "~~" both give 126, and '~' with
// exactly three digits gives that number, at most 255.
int CharConstant(State& cs) {
  std::string& t = cs.lx.text;
  t.clear();
  int c;
  for (;;) {
    c = GetChar(cs);
    if (c < 0 || c == '\'' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') break;
    if ((int)t.size() >= kMaxTokenText - 1) return E_TokenTooLong;
    t.push_back(char(c));
  }
  if (c != '\'') {
    UnGet(cs, c);
    return E_ClosingQuoteNotFoundStringConstant;
  }
  if (t.empty()) {
    cs.lx.tint = 0;
  } else if (t[0] == '~' && t.size() > 1) {
    if (t == "~~") {
      cs.lx.tint = 126;
    } else {
      if (t.size() != 4) return E_InvalidCharacterConstant;
      int v = 0;
      for (int i = 1; i < 4; ++i) {
        if (!IsDigit((unsigned char)t[i])) return E_InvalidCharacterConstant;
        v = v * 10 + (t[i] - '0');
      }
      if (v > 255) return E_NumberBeingAssignedVariableOutRange;
      cs.lx.tint = v;
    }
  } else if (t.size() == 1) {
    // The byte is taken as signed: 0xE9 gives -23, whereas the escape ~233 gives 233.
    cs.lx.tint = (signed char)t[0];
  } else {
    return E_InvalidCharacterConstant;
  }
  return 0;
}

// Reads a number whose first digit is already taken. A sign in front is not part of it, as Scan
// returns '-' as its own token. A point or an exponent makes it T_FLOATCONST, so 2e3 is floating
// without a point; hexadecimal takes neither.
int NumberToken(State& cs, int first) {
  std::string& t = cs.lx.text;
  t.clear();
  t.push_back(char(first));
  bool hex = false, floating = false;
  int c = GetChar(cs);
  if (first == '0' && (c == 'x' || c == 'X')) {
    hex = true;
    t.push_back(char(c));
    c = GetChar(cs);
  }
  {
    while (hex ? IsHex(c) : IsDigit(c)) {
      if ((int)t.size() >= kMaxTokenText) return E_TokenTooLong;
      t.push_back(char(c));
      c = GetChar(cs);
    }
    if (!hex && c == '.') {
      floating = true;
      t.push_back('.');
      c = GetChar(cs);
      while (IsDigit(c)) {
        if ((int)t.size() >= kMaxTokenText) return E_TokenTooLong;
        t.push_back(char(c));
        c = GetChar(cs);
      }
    }
    if (!hex && (c == 'D' || c == 'E' || c == 'd' || c == 'e')) {
      floating = true;
      t.push_back('e');
      c = GetChar(cs);
      if (!(IsDigit(c) || c == '+' || c == '-')) {
        UnGet(cs, c);
        return E_SignDigitExpected;
      }
      t.push_back(char(c));
      c = GetChar(cs);
      while (IsDigit(c)) {
        if ((int)t.size() >= kMaxTokenText) return E_TokenTooLong;
        t.push_back(char(c));
        c = GetChar(cs);
      }
    }
    UnGet(cs, c);
  }
  bool nonZeroDigit = false;
  for (char ch : t)
    if (ch >= '1' && ch <= '9') nonZeroDigit = true;
  if (floating) {
    double v = 0;
    cnum::ScanDouble(t, v);
    cs.lx.tfloat = v;
    cs.lx.token = T_FLOATCONST;
    // A zero from text that holds a digit 1 to 9 is refused, which catches a value too small for a
    // double, such as 1e-400.
    if (cs.lx.tfloat == 0.0 && nonZeroDigit) return E_BadNumberFormat;
    if (!std::isfinite(cs.lx.tfloat)) return E_BadNumberFormat;  // out of range: never a silent infinity
  } else {
    unsigned long long v = 0;
    // digits only: more than 64 bits fails to parse, more than 32 is refused
    std::string_view digits = std::string_view(t).substr(hex ? 2 : 0);
    bool fits = digits.empty() || cnum::ParseUInt(digits, v, hex ? 16 : 10);
    if (!fits) v = ~0ull;
    // Values up to 4294967295 keep their 32 bits and are read as signed, so 3000000000 is stored
    // as -1294967296.
    cs.lx.tint = (int32_t)(uint32_t)v;
    cs.lx.token = T_INTCONST;
    if ((uint32_t)v == 0 && nonZeroDigit && fits) return E_BadNumberFormat;
    if (!fits || v > 0xFFFFFFFFull) return E_BadNumberFormat;  // more than 32 bits: never wrapped
  }
  // keep the text as written ("D" exponents read as "e")
  return 0;
}

// Reads a name and decides by what follows it. Directly before ":=" it is a keyword or T_IDENT,
// and the assignment waits in pushed for the next Scan: "n:=1" gives T_IDENT, T_ASSIGN,
// T_INTCONST. Before a colon alone, the colon joins the text, which is how keywords such as
// "functions:" match; without a match the token is T_LABEL.
int NameToken(State& cs, int first) {
  std::string& t = cs.lx.text;
  t.clear();
  t.push_back(char(first));
  TakeRun(cs, t, [](int b) { return IsLetter(b) || IsDigit(b) || b == '_' || b == '$'; });
  int c = GetChar(cs);
  // Goes on where TakeRun had to stop, for instance when the name crosses the end of the block.
  while (IsLetter(c) || IsDigit(c) || c == '_' || c == '$') {
    if ((int)t.size() >= kMaxTokenText) return E_TokenTooLong;
    t.push_back(char(c));
    c = GetChar(cs);
  }
  // A leading '_' calls for a letter somewhere in the name: _a1 passes, _12 is refused.
  if (t[0] == '_') {
    bool letter = false;
    for (char ch : t)
      if (IsLetter((unsigned char)ch)) letter = true;
    if (!letter) {
      UnGet(cs, c);
      return E_IdentifierDeclaredContainsNoAlphabeticCharacters;
    }
  }
  if (c == ':') {
    int d = GetChar(cs);
    if (d == '=') {
      int k = LookupKeyword(t);
      cs.lx.token = k ? k : T_IDENT;
      cs.lx.pushed = T_ASSIGN;
      return 0;
    }
    UnGet(cs, d);
    t.push_back(':');
    int k = LookupKeyword(t);
    cs.lx.token = k ? k : T_LABEL;
    return 0;
  }
  UnGet(cs, c);
  int k = LookupKeyword(t);
  cs.lx.token = k ? k : T_IDENT;
  return 0;
}

}  // namespace

// The character goes to pushChars, so the next GetChar returns it again. A token waiting in pushed
// is not looked at: right after the name in "n:=1" this gives '1'.
int PeekChar(State& cs) {
  int c = GetChar(cs);
  UnGet(cs, c);
  return c;
}

void PutBackChar(State& cs, int c) { UnGet(cs, c); }

// May be called with nothing open and then returns 0. The block stays allocated for the next
// source, but characters put back are dropped so that they cannot turn up in it.
int CloseSource(State& cs) {
  Source& src = cs.lx.src;
  int r = 0;
  if (src.file) {
    bool bad = std::ferror(src.file) != 0;
    if (std::fclose(src.file) != 0 || bad) r = src.failed ? E_ErrorOpeningSourceFile : E_ErrorClosingSourceFile;
  }
  src.file = nullptr;
  // Cleared before returning, so from here on a read failure is known just from r.
  src.failed = false;
  src.pos = src.len = 0;
  cs.lx.fileOpen = false;
  cs.lx.pushChars.clear();
  return r;
}

namespace {

int Scan(State& cs) {
  Lexer& l = cs.lx;
  // -1 means that no token waits.
  if (l.pushed != -1) {
    l.token = l.pushed;
    l.pushed = -1;
    if (l.token == T_ASSIGN) l.text = ":=";
    return 0;
  }
  for (;;) {
    if (l.pushChars.empty()) {  // blanks straight from the block
      Source& src = l.src;
      while (src.pos < src.len && (src.buf[src.pos] == ' ' || src.buf[src.pos] == '\t')) ++src.pos;
    }
    int c = GetChar(cs);
    switch (c) {
      case '\t': case ' ': case '\r':
        continue;
      case '\n':
        ++l.lineNumber;
        l.token = T_EOL;
        return 0;
      case '#':
        SkipLine(cs);
        continue;
      case '~': {
        // continuation: the rest of the line and its line feed are skipped
        SkipLine(cs);
        int lf = GetChar(cs);
        // The line is counted but no T_EOL is returned, so the statement goes on.
        if (lf == '\n') ++l.lineNumber;
        continue;
      }
      case '!': {
        int d = GetChar(cs);
        if (d == '=') { l.token = T_NE; return 0; }
        UnGet(cs, d);
        l.token = T_NOT;
        return 0;
      }
      case ':': {
        int d = GetChar(cs);
        if (d == '=') { l.token = T_ASSIGN; l.text = ":="; return 0; }
        UnGet(cs, d);
        l.token = T_COLON;
        return 0;
      }
      case '<': {
        int d = GetChar(cs);
        if (d == '=') { l.token = T_LE; return 0; }
        UnGet(cs, d);
        l.token = T_LT;
        return 0;
      }
      case '>': {
        int d = GetChar(cs);
        if (d == '=') { l.token = T_GE; return 0; }
        UnGet(cs, d);
        l.token = T_GT;
        return 0;
      }
      // These operators leave text as an earlier token set it, except '.', '[' and ']'.
      case '=': l.token = T_EQ; return 0;
      case '&': l.token = T_AND; return 0;
      case '|': l.token = T_OR; return 0;
      case '(': l.token = T_LPAREN; return 0;
      case ')': l.token = T_RPAREN; return 0;
      case '*': l.token = T_STAR; return 0;
      case '+': l.token = T_PLUS; return 0;
      case ',': l.token = T_COMMA; return 0;
      case '-': l.token = T_MINUS; return 0;
      case '/': l.token = T_SLASH; return 0;
      case '{': l.token = T_LBRACE; return 0;
      case '}': l.token = T_RBRACE; return 0;
      case '.': l.token = T_POINT; l.text.assign(1, '.'); return 0;
      case '[': l.token = T_LBRACKET; l.text.assign(1, '['); return 0;
      case ']': l.token = T_RBRACKET; l.text.assign(1, ']'); return 0;
      case '"':
        l.token = T_STRCONST;
        return StringConstant(cs);
      case '\'':
        l.token = T_CHARCONST;
        return CharConstant(cs);
      // The list of sources ends at a null or empty path. Once ended is set, further calls keep
      // returning T_END.
      case -1: {
        if (l.ended) { l.token = T_END; return 0; }
        // A read failure also arrives here as -1, and CloseSource then returns its error before
        // another source is opened.
        if (l.fileOpen) KX_TRY(CloseSource(cs));
        const char* next = cs.sources ? cs.sources[l.sourceIndex] : nullptr;
        if (!next || !next[0]) {
          l.ended = true;
          l.token = T_END;
          return 0;
        }
        KX_TRY(OpenSource(cs, next));
        l.userSource = (std::strstr(next, "sysinc.wkl") || std::strstr(next, "sysfuncs.wkl")) ? 0 : 1;
        // Advanced after the open, so while a source is being read this is the position of the
        // next one.
        ++l.sourceIndex;
        l.lineNumber = 1;
        continue;
      }
      default:
        if (IsDigit(c)) return NumberToken(cs, c);
        if (IsLetter(c) || c == '_' || c == '$') return NameToken(cs, c);
        return E_BadInputCharacter;
    }
  }
}

}  // namespace

// A source that fails to read part-way is refused as one that fails to open,
// whatever the tokens read before the failure made of it.
int NextToken(State& cs) {
  int r = Scan(cs);
  // Matters when the read fails inside a token: the readers take the -1 for a normal end and can
  // return a name or number that looks complete.
  return cs.lx.src.failed ? E_ErrorOpeningSourceFile : r;
}

}  // namespace kxc
