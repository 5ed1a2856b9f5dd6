#include "compiler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <corvala/bytes.h>
#include <win/templates.h>

#include "builtin.h"

namespace rc {
namespace {

// Limits, each guarding against a script that would never end or would not
// fit the stored forms.
constexpr int kMaxIncludeDepth = 32;      // nested #include files
constexpr int kMaxExpansionDepth = 64;    // macros expanding macros
constexpr size_t kMaxExpansionTokens = 1u << 16;  // tokens one line may expand to
// Tokens a whole script (with its includes) may pass through macro
// expansion, every line and every #if/#elif counted: macros doubling each
// other stay inside the line limit yet could fill many such lines. The
// largest real script needs a few thousand. Names whose bodies are empty
// count too, or doubling them would run for ever without output. This keeps
// any script to about a second even in a sanitized build.
constexpr size_t kMaxScriptTokens = 1u << 18;
// Parentheses and unary operators inside one another in an expression: each
// level costs seven parser frames, and 256 levels keep far inside the stack.
constexpr int kMaxExprNesting = 256;
constexpr uint32_t kComboTypeMask = 0x3;  // CBS_SIMPLE, CBS_DROPDOWN, CBS_DROPDOWNLIST
constexpr size_t kMaxStringLength = 4097; // one string-table entry (the Windows limit)
constexpr size_t kMaxItems = 65535;       // dialog items, menu items in one list
constexpr int kMaxNesting = 16;           // popup menus inside popup menus
// A script, an included file or a file resource: far above any real one,
// and checked before the file is read.
constexpr size_t kMaxFileSize = 64u << 20;
// #if inside #if: real scripts nest a few levels; each level is checked on
// every line of the script.
constexpr int kMaxCondNesting = 256;

struct Failure {
  std::string message;
};

enum class Tok { End, Number, String, Ident, Punct };

struct Token {
  Tok kind = Tok::End;
  std::string text;  // identifier, punctuation or string contents
  int64_t value = 0;
  bool isLong = false;
  const std::string* file = nullptr;
  int line = 0;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string DirOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool DefaultRead(const std::string& path, std::string& out, std::string& error) {
  out.clear();
  error.clear();
  // Without blocking: a pipe or a device would otherwise hold the open.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxFileSize) {
    error = "larger than the limit of " + std::to_string(kMaxFileSize >> 20) + " MB a script may read";
  } else {
    out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = std::strerror(errno);
        break;
      }
      if (n == 0) break;
      if (out.size() + static_cast<size_t>(n) > kMaxFileSize) {  // grown since
        error = "larger than the limit of " + std::to_string(kMaxFileSize >> 20) + " MB a script may read";
        break;
      }
      out.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (error.empty()) return true;
  out.clear();
  return false;
}

// What is wrong with a BMP file whose first two bytes are "BM": its headers
// and pixels must lie inside the file as its headers give them. Empty when
// nothing is.
std::string BitmapProblem(const unsigned char* p, size_t size) {
  le::Reader r(p, size);
  r.Skip(10);
  const uint64_t offBits = r.U32();
  const uint64_t infoSize = r.U32();
  if (!r.ok()) return "ends inside its header";
  if (infoSize < 12 || infoSize > size - 14) return "claims a header of " + std::to_string(infoSize) + " bytes";
  uint64_t width, height, bitCount, compression = 0, imageSize = 0;
  if (infoSize == 12) {  // the old core header: 16-bit sizes
    width = r.U16();
    height = r.U16();
    r.Skip(2);
    bitCount = r.U16();
  } else {
    int64_t w = r.S32(), h = r.S32();
    r.Skip(2);
    bitCount = r.U16();
    compression = r.U32();
    imageSize = r.U32();
    if (w < 0) return "claims a negative width";
    width = static_cast<uint64_t>(w);
    height = static_cast<uint64_t>(h < 0 ? -h : h);
  }
  if (!r.ok()) return "ends inside its header";
  if (offBits < 14 + infoSize || offBits > size)
    return "claims its pixels start at byte " + std::to_string(offBits) + " of " + std::to_string(size);
  // Uncompressed rows are padded to four bytes; compressed pixels have the
  // size the header gives.
  // (width < 2^31 and bitCount < 2^16, so a row's size cannot overflow).
  const uint64_t held = size - offBits;
  if (compression == 0 || compression == 3) {
    uint64_t row = (width * bitCount + 31) / 32 * 4;
    if (height != 0 && row > held / height)
      return "claims " + std::to_string(width) + " x " + std::to_string(height) + " pixels of " +
             std::to_string(bitCount) + " bits, more than its " + std::to_string(held) + " bytes of pixels hold";
  } else if (imageSize > held) {
    return "claims " + std::to_string(imageSize) + " bytes of pixels but holds " + std::to_string(held);
  }
  return "";
}

struct Macro {
  std::vector<Token> body;
  bool functionLike = false;
  bool expanding = false;  // inside its own expansion, where its name stays as it is
};

class Compiler {
 public:
  explicit Compiler(const Options& o) : options_(o) {
    if (!options_.readFile) options_.readFile = DefaultRead;
    for (const BuiltinSymbol& b : kBuiltinSymbols) {
      Token t;
      t.kind = Tok::Number;
      t.value = b.value;
      t.file = &builtinName_;
      macros_[b.name].body = {t};
    }
  }

  Result Run(const std::string& text, const std::string& name, const std::string& dir) {
    Result r;
    try {
      Preprocess(text, name, dir, false, 0);
      ParseScript();
      FinishStrings();
      r.ok = true;
      r.resources = std::move(resources_);
    } catch (const Failure& f) {
      r.error = f.message;
    }
    r.inputs = inputs_;
    return r;
  }

  void AddInput(const std::string& p) { inputs_.push_back(p); }

 private:
  // ---- errors ---------------------------------------------------------
  [[noreturn]] void FailAt(const std::string* file, int line, const std::string& what) {
    throw Failure{(file ? *file : std::string("?")) + "(" + std::to_string(line) + "): error: " + what};
  }
  [[noreturn]] void Fail(const Token& t, const std::string& what) { FailAt(t.file, t.line, what); }

  // ---- preprocessing --------------------------------------------------
  const std::string* Intern(const std::string& s) {
    names_.push_back(std::make_unique<std::string>(s));
    return names_.back().get();
  }

  // Splits one logical line into tokens.
  std::vector<Token> Lex(const std::string& line, const std::string* file, int lineNo) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < line.size()) {
      unsigned char c = static_cast<unsigned char>(line[i]);
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++i;
        continue;
      }
      Token t;
      t.file = file;
      t.line = lineNo;
      if ((c == 'L' || c == 'l') && i + 1 < line.size() && line[i + 1] == '"') {
        ++i;
        c = '"';
      }
      if (c == '"') {
        t.kind = Tok::String;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char d = line[i];
          if (d == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
              t.text += '"';
              i += 2;
              continue;
            }
            ++i;
            closed = true;
            break;
          }
          if (d == '\\' && i + 1 < line.size()) {
            char e = line[i + 1];
            i += 2;
            switch (e) {
              case 'n': t.text += '\n'; break;
              case 't': t.text += '\t'; break;
              case 'r': t.text += '\r'; break;
              case 'a': t.text += '\a'; break;
              case 'b': t.text += '\b'; break;
              case 'f': t.text += '\f'; break;
              case 'v': t.text += '\v'; break;
              case '\\': t.text += '\\'; break;
              case '"': t.text += '"'; break;
              case '\'': t.text += '\''; break;
              case 'x': case 'X': {
                int v = 0, n = 0;
                while (n < 2 && i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i]))) {
                  char h = line[i++];
                  v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
                  ++n;
                }
                if (n == 0) FailAt(file, lineNo, "\\x without hex digits");
                t.text += static_cast<char>(v);
                break;
              }
              default:
                if (e >= '0' && e <= '7') {
                  int v = e - '0', n = 1;
                  while (n < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7') v = v * 8 + (line[i++] - '0'), ++n;
                  t.text += static_cast<char>(v & 0xFF);
                } else {
                  t.text += '\\';  // unknown escapes keep the backslash
                  t.text += e;
                }
            }
            continue;
          }
          t.text += d;
          ++i;
        }
        if (!closed) FailAt(file, lineNo, "unterminated string");
        out.push_back(std::move(t));
        continue;
      }
      if (std::isdigit(c)) {
        size_t j = i;
        while (j < line.size() && std::isalnum(static_cast<unsigned char>(line[j]))) ++j;
        std::string lit = line.substr(i, j - i);
        i = j;
        std::string digits = lit;
        bool isLong = false;
        while (!digits.empty() && (std::toupper(static_cast<unsigned char>(digits.back())) == 'L' ||
                                   std::toupper(static_cast<unsigned char>(digits.back())) == 'U')) {
          if (std::toupper(static_cast<unsigned char>(digits.back())) == 'L') isLong = true;
          digits.pop_back();
        }
        int base = 10;
        size_t k = 0;
        if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
          base = 16;
          k = 2;
        } else if (digits.size() > 1 && digits[0] == '0') {
          base = 8;
          k = 1;
        }
        uint64_t v = 0;
        for (; k < digits.size(); ++k) {
          int d = std::isdigit(static_cast<unsigned char>(digits[k])) ? digits[k] - '0'
                  : std::isxdigit(static_cast<unsigned char>(digits[k])) ? std::tolower(digits[k]) - 'a' + 10
                                                                         : 99;
          if (d >= base) FailAt(file, lineNo, "bad number \"" + lit + "\"");
          v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
          if (v > 0xFFFFFFFFULL) FailAt(file, lineNo, "number \"" + lit + "\" does not fit 32 bits");
        }
        t.kind = Tok::Number;
        t.value = static_cast<int64_t>(v);
        t.isLong = isLong;
        t.text = lit;
        out.push_back(std::move(t));
        continue;
      }
      if (std::isalpha(c) || c == '_' || c >= 0x80) {
        size_t j = i;
        while (j < line.size()) {
          unsigned char d = static_cast<unsigned char>(line[j]);
          if (std::isalnum(d) || d == '_' || d == '.' || d == '\\' || d == ':' || d >= 0x80) ++j;
          else break;
        }
        t.kind = Tok::Ident;
        t.text = line.substr(i, j - i);
        i = j;
        out.push_back(std::move(t));
        continue;
      }
      t.kind = Tok::Punct;
      static const char* two[] = {"<<", ">>", "&&", "||", "==", "!=", "<=", ">="};
      t.text = std::string(1, static_cast<char>(c));
      for (const char* op : two)
        if (line.compare(i, 2, op) == 0) t.text = op;
      if (!std::strchr(",|&+-*/%~!(){}<>=^#", c)) FailAt(file, lineNo, std::string("unexpected character '") + static_cast<char>(c) + "'");
      i += t.text.size();
      out.push_back(std::move(t));
    }
    return out;
  }

  // Replaces defined names by their bodies; one line's expansion is bounded
  // so that macros doubling each other cannot run away.
  size_t expandLimit_ = 0;
  size_t scriptTokens_ = 0;  // tokens expanded so far in the whole script
  // Tokens of a macro's body take the place (file and line) of the name
  // they replace.
  void Expand(const std::vector<Token>& in, std::vector<Token>& out, int depth,
              const Token* at = nullptr) {
    if (depth > kMaxExpansionDepth) Fail(at ? *at : in.empty() ? Token() : in[0], "macro expansion too deep");
    // A line's own tokens are not counted: only what macros add to them.
    if (depth == 0) expandLimit_ = out.size() + in.size() + kMaxExpansionTokens;
    for (const Token& t : in) {
      const Token& where = at ? *at : t;
      if (++scriptTokens_ > kMaxScriptTokens)
        Fail(where, "script too large: macros expand to more than " + std::to_string(kMaxScriptTokens) + " tokens");
      if (t.kind == Tok::Ident) {
        auto it = macros_.find(t.text);
        if (it != macros_.end() && !it->second.expanding) {
          if (it->second.functionLike) Fail(where, "macro \"" + t.text + "\" cannot be used in a resource script");
          // No #define runs during an expansion, so the entry stays put; a
          // failure ends the whole compile, so the mark needs no undoing.
          Macro& m = it->second;
          m.expanding = true;
          Expand(m.body, out, depth + 1, &where);
          m.expanding = false;
          continue;
        }
      }
      if (out.size() >= expandLimit_) Fail(where, "macro expansion too large");
      out.push_back(t);
      if (at) {
        out.back().file = at->file;
        out.back().line = at->line;
      }
    }
  }

  // #if expressions: defined(X), numbers, macros; unknown names are 0.
  int64_t IfExpr(std::vector<Token> toks, const Token& at) {
    std::vector<Token> resolved;
    for (size_t i = 0; i < toks.size(); ++i) {
      if (toks[i].kind == Tok::Ident && toks[i].text == "defined") {
        bool paren = i + 1 < toks.size() && toks[i + 1].text == "(";
        size_t n = i + (paren ? 2 : 1);
        if (n >= toks.size() || toks[n].kind != Tok::Ident) Fail(at, "defined needs a name");
        Token v = toks[n];
        v.kind = Tok::Number;
        v.value = macros_.count(toks[n].text) ? 1 : 0;
        resolved.push_back(v);
        i = n + (paren ? 1 : 0);
        continue;
      }
      resolved.push_back(toks[i]);
    }
    std::vector<Token> expanded;
    Expand(resolved, expanded, 0);
    for (Token& t : expanded)
      if (t.kind == Tok::Ident) {
        t.kind = Tok::Number;
        t.value = 0;
      }
    Token end;
    end.file = at.file;
    end.line = at.line;
    expanded.push_back(end);
    std::swap(tokens_, expanded);
    size_t savedPos = pos_;
    pos_ = 0;
    int64_t v = Expr(true).value;
    if (Peek().kind != Tok::End) Fail(Peek(), "unexpected \"" + Peek().text + "\" in #if");
    std::swap(tokens_, expanded);
    pos_ = savedPos;
    return v;
  }

  // Finds and reads a file a script names: beside the script, then in each
  // include folder. False when no folder has it; a file found but refused
  // ends the compile with the reason.
  bool Load(const std::string& name, const std::string& dir, const Token& at, const char* what,
            std::string& path, std::string& content) {
    std::vector<std::string> dirs = {dir};
    dirs.insert(dirs.end(), options_.includeDirs.begin(), options_.includeDirs.end());
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    for (const std::string& d : dirs) {
      if (d.empty()) continue;
      std::string p = (!n.empty() && n[0] == '/') ? n : d + "/" + n;
      std::string why;
      if (options_.readFile(p, content, why)) {
        path = p;
        return true;
      }
      if (!why.empty()) Fail(at, std::string(what) + " \"" + name + "\" cannot be read: " + why);
    }
    return false;
  }

  static bool IsSystemHeader(const std::string& name) {
    static const char* known[] = {"windows.h", "winres.h", "afxres.h", "winresrc.h", "commctrl.h",
                                  "winuser.h", "owl/window.rh", "bwcc.h", "dlgs.h", "richedit.h"};
    std::string l = name;
    for (char& c : l) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::replace(l.begin(), l.end(), '\\', '/');
    for (const char* k : known)
      if (l == k) return true;
    return false;
  }

  void Preprocess(const std::string& text, const std::string& name, const std::string& dir, bool header,
                  int depth) {
    if (depth > kMaxIncludeDepth) throw Failure{name + ": error: #include nested too deeply"};
    const std::string* file = Intern(name);
    // Logical lines: join continuations, drop comments.
    std::vector<std::pair<int, std::string>> lines;
    std::string cur;
    int curLine = 1, lineNo = 1;
    bool inBlock = false;
    for (size_t i = 0; i <= text.size(); ++i) {
      char c = i < text.size() ? text[i] : '\n';
      if (inBlock) {
        if (c == '*' && i + 1 < text.size() && text[i + 1] == '/') {
          inBlock = false;
          ++i;
          cur += ' ';
        } else if (c == '\n') {
          ++lineNo;
        }
        continue;
      }
      if (c == '"') {  // copy a string as it stands
        cur += c;
        for (++i; i < text.size() && text[i] != '\n'; ++i) {
          cur += text[i];
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              cur += text[++i];
              continue;
            }
            break;
          }
          if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') cur += text[++i];
        }
        if (i < text.size() && text[i] == '\n') --i;
        continue;
      }
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
        while (i + 1 < text.size() && text[i + 1] != '\n') ++i;
        continue;
      }
      if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
        inBlock = true;
        ++i;
        continue;
      }
      if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\n' || (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n'))) {
        i += text[i + 1] == '\r' ? 2 : 1;
        ++lineNo;
        continue;
      }
      if (c == '\n') {
        lines.emplace_back(curLine, cur);
        cur.clear();
        curLine = ++lineNo;
        continue;
      }
      cur += c;
    }
    if (inBlock) FailAt(file, lineNo, "unterminated comment");

    // Conditional state: each level is {taking, taken-before, else-seen,
    // whether the enclosing levels take their lines}.
    struct Cond {
      bool taking, done, sawElse, outer;
    };
    std::vector<Cond> conds;
    auto taking = [&] { return conds.empty() || (conds.back().outer && conds.back().taking); };
    for (auto& [ln, raw] : lines) {
      size_t first = raw.find_first_not_of(" \t");
      if (first != std::string::npos && raw[first] == '#') {
        std::string rest = raw.substr(first + 1);
        size_t a = rest.find_first_not_of(" \t");
        std::string directive, args;
        if (a != std::string::npos) {
          size_t b = rest.find_first_of(" \t(\"<", a);
          directive = rest.substr(a, b == std::string::npos ? std::string::npos : b - a);
          args = b == std::string::npos ? "" : rest.substr(b);
        }
        Token at;
        at.file = file;
        at.line = ln;
        bool opens = directive == "if" || directive == "ifdef" || directive == "ifndef";
        if (opens && conds.size() >= static_cast<size_t>(kMaxCondNesting))
          Fail(at, "#if nested more than " + std::to_string(kMaxCondNesting) + " levels deep");
        if (directive == "ifdef" || directive == "ifndef") {
          std::vector<Token> t = Lex(args, file, ln);
          if (t.empty() || t[0].kind != Tok::Ident) Fail(at, "#" + directive + " needs a name");
          bool def = macros_.count(t[0].text) > 0;
          bool v = directive == "ifdef" ? def : !def;
          conds.push_back({v, v, false, taking()});
        } else if (directive == "if") {
          bool outer = taking();
          bool v = outer ? IfExpr(Lex(args, file, ln), at) != 0 : false;
          conds.push_back({v, v, false, outer});
        } else if (directive == "elif") {
          if (conds.empty() || conds.back().sawElse) Fail(at, "#elif without #if");
          Cond& c = conds.back();
          bool v = !c.done && c.outer && IfExpr(Lex(args, file, ln), at) != 0;
          c = {v, c.done || v, false, c.outer};
        } else if (directive == "else") {
          if (conds.empty() || conds.back().sawElse) Fail(at, "#else without #if");
          Cond& c = conds.back();
          c.taking = !c.done;
          c.done = true;
          c.sawElse = true;
        } else if (directive == "endif") {
          if (conds.empty()) Fail(at, "#endif without #if");
          conds.pop_back();
        } else if (!taking()) {
          continue;
        } else if (directive == "define") {
          size_t s = args.find_first_not_of(" \t");
          if (s == std::string::npos) Fail(at, "#define needs a name");
          size_t e = s;
          while (e < args.size() && (std::isalnum(static_cast<unsigned char>(args[e])) || args[e] == '_')) ++e;
          std::string mname = args.substr(s, e - s);
          if (mname.empty() || std::isdigit(static_cast<unsigned char>(mname[0]))) Fail(at, "#define needs a name");
          Macro m;
          if (e < args.size() && args[e] == '(') {
            m.functionLike = true;  // kept only so that using it is a clear error
          } else {
            try {
              m.body = Lex(args.substr(e), file, ln);
            } catch (const Failure&) {
              if (!header) throw;
              m.functionLike = true;  // a C definition scripts cannot use
            }
          }
          macros_[mname] = std::move(m);
        } else if (directive == "undef") {
          std::vector<Token> t = Lex(args, file, ln);
          if (!t.empty()) macros_.erase(t[0].text);
        } else if (directive == "include") {
          size_t s = args.find_first_of("\"<");
          char close = s != std::string::npos && args[s] == '<' ? '>' : '"';
          size_t e = s == std::string::npos ? s : args.find(close, s + 1);
          if (s == std::string::npos || e == std::string::npos) Fail(at, "#include needs \"file\" or <file>");
          std::string inc = args.substr(s + 1, e - s - 1);
          if (IsSystemHeader(inc)) continue;  // its constants are predefined
          std::string path, content;
          if (!Load(inc, dir, at, "include file", path, content))
            Fail(at, "cannot open include file \"" + inc + "\"");
          inputs_.push_back(path);
          std::string lower = path;
          for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
          bool isHeader = lower.size() > 2 && (lower.compare(lower.size() - 2, 2, ".h") == 0 ||
                                               lower.compare(lower.size() - 2, 2, ".c") == 0 ||
                                               (lower.size() > 3 && lower.compare(lower.size() - 3, 3, ".rh") == 0) ||
                                               (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".hpp") == 0));
          Preprocess(content, path, DirOf(path), isHeader, depth + 1);
        } else if (directive == "pragma" || directive == "line" || directive.empty()) {
          continue;
        } else if (directive == "error") {
          Fail(at, "#error" + args);
        } else {
          Fail(at, "unknown directive #" + directive);
        }
        continue;
      }
      if (header || !taking()) continue;  // headers give only their directives
      std::vector<Token> lexed = Lex(raw, file, ln);
      size_t before = script_.size();
      Expand(lexed, script_, 0);
      for (size_t k = before; k < script_.size(); ++k) fileDirs_[script_[k].file] = dir;
    }
    if (!conds.empty()) FailAt(file, lineNo, "#if without #endif");
  }

  // ---- parsing --------------------------------------------------------
  const Token& Peek(size_t ahead = 0) {
    size_t i = pos_ + ahead;
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  const Token& Next() {
    const Token& t = Peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }
  bool IsWord(const Token& t, const char* w) { return t.kind == Tok::Ident && Upper(t.text) == w; }
  bool IsPunct(const Token& t, const char* p) { return t.kind == Tok::Punct && t.text == p; }
  bool Accept(const char* p) {
    if (IsPunct(Peek(), p)) {
      Next();
      return true;
    }
    return false;
  }
  bool AcceptWord(const char* w) {
    if (IsWord(Peek(), w)) {
      Next();
      return true;
    }
    return false;
  }
  std::string Describe(const Token& t) {
    switch (t.kind) {
      case Tok::End: return "end of file";
      case Tok::String: return "\"" + t.text + "\"";
      default: return "\"" + t.text + "\"";
    }
  }
  void Expect(const char* p) {
    if (!Accept(p)) Fail(Peek(), std::string("expected '") + p + "' but found " + Describe(Peek()));
  }
  void Begin() {
    if (!Accept("{") && !AcceptWord("BEGIN")) Fail(Peek(), "expected BEGIN but found " + Describe(Peek()));
  }
  bool AtEndBlock() {
    if (Accept("}") || AcceptWord("END")) return true;
    if (Peek().kind == Tok::End) Fail(Peek(), "missing END");
    return false;
  }

  struct Value {
    int64_t value;
    bool isLong;
  };

  // Checked arithmetic: a result beyond 64 bits is an error, never a wrap.
  [[noreturn]] void Overflow(const Token& op, int64_t a, const char* what, int64_t b) {
    Fail(op, "arithmetic overflow in " + std::to_string(a) + " " + what + " " + std::to_string(b));
  }
  int64_t Arith(const Token& op, int64_t a, int64_t b) {
    int64_t r = 0;
    const std::string& o = op.text;
    if (o == "+") {
      if (__builtin_add_overflow(a, b, &r)) Overflow(op, a, "+", b);
    } else if (o == "-") {
      if (__builtin_sub_overflow(a, b, &r)) Overflow(op, a, "-", b);
    } else if (o == "*") {
      if (__builtin_mul_overflow(a, b, &r)) Overflow(op, a, "*", b);
    } else {
      if (b == 0) Fail(op, "division by zero");
      if (a == INT64_MIN && b == -1) Overflow(op, a, o.c_str(), b);
      r = o == "/" ? a / b : a % b;
    }
    return r;
  }

  // Keeps one level of expression nesting for as long as it lives.
  struct Nesting {
    Nesting(Compiler& c, const Token& at) : c_(c) {
      if (c_.exprDepth_ >= kMaxExprNesting)
        c_.Fail(at, "expression nested more than " + std::to_string(kMaxExprNesting) + " levels deep");
      ++c_.exprDepth_;
    }
    ~Nesting() { --c_.exprDepth_; }
    Compiler& c_;
  };
  int exprDepth_ = 0;

  // Expressions: | ^ & + - * / % unary - ~ NOT ! and parentheses.
  Value Expr(bool inIf = false) { return Or(inIf); }
  Value Or(bool inIf) {
    Value v = Xor(inIf);
    while (IsPunct(Peek(), "|") || (inIf && IsPunct(Peek(), "||"))) {
      bool logical = Next().text == "||";
      Value r = Xor(inIf);
      v = {logical ? (v.value || r.value) : (v.value | r.value), v.isLong || r.isLong};
    }
    return v;
  }
  Value Xor(bool inIf) {
    Value v = And(inIf);
    while (Accept("^")) {
      Value r = And(inIf);
      v = {v.value ^ r.value, v.isLong || r.isLong};
    }
    return v;
  }
  Value And(bool inIf) {
    Value v = Compare(inIf);
    while (IsPunct(Peek(), "&") || (inIf && IsPunct(Peek(), "&&"))) {
      bool logical = Next().text == "&&";
      Value r = Compare(inIf);
      v = {logical ? (v.value && r.value) : (v.value & r.value), v.isLong || r.isLong};
    }
    return v;
  }
  Value Compare(bool inIf) {
    Value v = Add();
    while (inIf && Peek().kind == Tok::Punct &&
           (Peek().text == "==" || Peek().text == "!=" || Peek().text == "<" || Peek().text == ">" ||
            Peek().text == "<=" || Peek().text == ">=")) {
      std::string op = Next().text;
      Value r = Add();
      int64_t x = op == "==" ? v.value == r.value : op == "!=" ? v.value != r.value
                : op == "<" ? v.value < r.value : op == ">" ? v.value > r.value
                : op == "<=" ? v.value <= r.value : v.value >= r.value;
      v = {x, false};
    }
    return v;
  }
  Value Add() {
    Value v = Mul();
    while (IsPunct(Peek(), "+") || IsPunct(Peek(), "-")) {
      const Token& op = Next();
      Value r = Mul();
      v = {Arith(op, v.value, r.value), v.isLong || r.isLong};
    }
    return v;
  }
  Value Mul() {
    Value v = Unary();
    while (IsPunct(Peek(), "*") || IsPunct(Peek(), "/") || IsPunct(Peek(), "%")) {
      const Token& op = Next();
      Value r = Unary();
      v = {Arith(op, v.value, r.value), v.isLong || r.isLong};
    }
    return v;
  }
  Value Unary() {
    const Token& t = Peek();
    Nesting level(*this, t);
    if (Accept("-")) {
      Value v = Unary();
      if (v.value == INT64_MIN) Overflow(t, 0, "-", v.value);
      return {-v.value, v.isLong};
    }
    if (Accept("+")) return Unary();
    if (Accept("~") || AcceptWord("NOT")) {
      Value v = Unary();
      return {~v.value, v.isLong};
    }
    if (Accept("!")) {
      Value v = Unary();
      return {!v.value, v.isLong};
    }
    if (Accept("(")) {
      Value v = Expr(true);
      Expect(")");
      return v;
    }
    if (t.kind == Tok::Number) {
      Next();
      return {t.value, t.isLong};
    }
    if (t.kind == Tok::Ident) Fail(t, "undefined symbol \"" + t.text + "\"");
    Fail(t, "expected a number but found " + Describe(t));
  }
  uint32_t Number() { return static_cast<uint32_t>(Expr().value); }
  int16_t Coord() {
    const Token& at = Peek();
    int64_t v = Expr().value;
    if (v < -32768 || v > 32767) Fail(at, "coordinate " + std::to_string(v) + " out of range");
    return static_cast<int16_t>(v);
  }
  uint16_t Word() {
    const Token& at = Peek();
    int64_t v = Expr().value;
    if (v < -32768 || v > 65535) Fail(at, "value " + std::to_string(v) + " does not fit 16 bits");
    return static_cast<uint16_t>(v);
  }

  // Style: starts from the defaults; "NOT x" clears x, other terms are added.
  uint32_t Style(uint32_t value) {
    do {
      if (AcceptWord("NOT")) {
        value &= ~static_cast<uint32_t>(Unary().value);
      } else {
        value |= static_cast<uint32_t>(Xor(false).value);
      }
    } while (Accept("|"));
    return value;
  }

  std::string Text(const char* what) {
    if (Peek().kind != Tok::String) Fail(Peek(), std::string("expected ") + what + " but found " + Describe(Peek()));
    std::string s = Next().text;
    while (Peek().kind == Tok::String) s += Next().text;  // adjacent strings join
    return s;
  }

  // A resource name: a number or a text.
  void Name(Resource& r) {
    const Token& t = Peek();
    if (t.kind == Tok::String || t.kind == Tok::Ident) {
      r.nameIsId = false;
      r.name = Upper(Next().text);
      return;
    }
    r.nameIsId = true;
    r.nameId = Word();
  }

  wintpl::NameOrId NameOrOrdinal() {
    const Token& t = Peek();
    if (t.kind == Tok::String) return wintpl::NameOrId::Text(Text("a name"));
    if (t.kind == Tok::Ident) return wintpl::NameOrId::Text(Upper(Next().text));
    return wintpl::NameOrId::Id(Word());
  }

  void SkipMemoryFlags() {
    static const char* flags[] = {"PRELOAD", "LOADONCALL", "MOVEABLE", "FIXED", "DISCARDABLE",
                                  "PURE", "IMPURE", "SHARED", "NONSHARED"};
    for (bool again = true; again;) {
      again = false;
      for (const char* f : flags)
        if (AcceptWord(f)) again = true;
    }
  }

  // LANGUAGE, CHARACTERISTICS and VERSION are read and dropped.
  bool CommonOption() {
    if (AcceptWord("LANGUAGE")) {
      Number();
      Expect(",");
      Number();
      return true;
    }
    if (AcceptWord("CHARACTERISTICS") || AcceptWord("VERSION")) {
      Number();
      return true;
    }
    return false;
  }

  std::string ReadResourceFile(const Token& at) {
    std::string name;
    if (Peek().kind == Tok::String || Peek().kind == Tok::Ident) name = Next().text;
    else Fail(Peek(), "expected a file name but found " + Describe(Peek()));
    std::string dir = fileDirs_.count(at.file) ? fileDirs_[at.file] : ".";
    std::string path, data;
    if (!Load(name, dir, at, "file", path, data)) Fail(at, "cannot open file \"" + name + "\"");
    inputs_.push_back(path);
    return data;
  }

  void ParseScript() {
    Token end;
    end.file = script_.empty() ? Intern("?") : script_.back().file;
    end.line = script_.empty() ? 0 : script_.back().line;
    tokens_ = std::move(script_);
    tokens_.push_back(end);
    pos_ = 0;
    while (Peek().kind != Tok::End) {
      if (CommonOption()) continue;
      if (AcceptWord("STRINGTABLE")) {
        StringTable();
        continue;
      }
      Resource r;
      const Token& at = Peek();
      Name(r);
      const Token& type = Next();
      std::string kw = type.kind == Tok::Ident ? Upper(type.text) : "";
      SkipMemoryFlags();
      if (kw == "DIALOG" || kw == "DIALOGEX") Dialog(r, kw == "DIALOGEX");
      else if (kw == "MENU" || kw == "MENUEX") Menu(r, kw == "MENUEX");
      else if (kw == "ACCELERATORS") Accelerators(r);
      else if (kw == "BITMAP") FileResource(r, 2, at);
      else if (kw == "ICON") FileResource(r, 3, at);
      else if (kw == "CURSOR") FileResource(r, 1, at);
      else if (kw == "RCDATA") RcData(r, at);
      else Fail(type, "unknown resource type " + Describe(type));
      for (const Resource& old : resources_)
        if (old.typeId == r.typeId && old.nameIsId == r.nameIsId && old.nameId == r.nameId && old.name == r.name)
          Fail(at, "resource " + (r.nameIsId ? std::to_string(r.nameId) : r.name) + " defined twice");
      resources_.push_back(std::move(r));
    }
  }

  void StringTable() {
    SkipMemoryFlags();
    while (CommonOption()) {
    }
    Begin();
    while (!AtEndBlock()) {
      const Token& at = Peek();
      uint16_t id = Word();
      Accept(",");
      std::string s = Text("a string");
      if (s.size() > kMaxStringLength) Fail(at, "string " + std::to_string(id) + " is longer than 4097 characters");
      if (strings_.count(id)) Fail(at, "string " + std::to_string(id) + " defined twice");
      strings_[id] = s;
    }
  }

  void FinishStrings() {
    std::map<uint16_t, std::vector<std::string>> blocks;
    for (auto& [id, s] : strings_) {
      auto& b = blocks[static_cast<uint16_t>(id / 16)];
      b.resize(16);
      b[id % 16] = s;
    }
    for (auto& [block, entries] : blocks) {
      Resource r;
      r.typeId = 6;
      r.nameId = static_cast<uint16_t>(block + 1);
      for (const std::string& s : entries) {
        r.data.push_back(static_cast<uint8_t>(s.size() & 0xFF));
        r.data.push_back(static_cast<uint8_t>(s.size() >> 8));
        r.data.insert(r.data.end(), s.begin(), s.end());
      }
      resources_.push_back(std::move(r));
    }
  }

  void Dialog(Resource& r, bool ex) {
    wintpl::DialogTemplate d;
    d.extended = ex;
    d.x = Coord();
    Expect(",");
    d.y = Coord();
    Expect(",");
    d.cx = Coord();
    Expect(",");
    d.cy = Coord();
    if (ex && Accept(",")) d.helpId = Number();
    bool styled = false;
    uint32_t style = 0x80000000u | 0x00800000u | 0x00080000u;  // WS_POPUP | WS_BORDER | WS_SYSMENU
    bool caption = false, font = false;
    for (;;) {
      if (CommonOption()) continue;
      if (AcceptWord("STYLE")) {
        style = Style(0);
        styled = true;
      } else if (AcceptWord("EXSTYLE")) {
        d.exStyle = Style(0);
      } else if (AcceptWord("CAPTION")) {
        d.caption = Text("a caption");
        caption = true;
      } else if (AcceptWord("MENU")) {
        d.menu = NameOrOrdinal();
      } else if (AcceptWord("CLASS")) {
        d.windowClass = NameOrOrdinal();
      } else if (AcceptWord("FONT")) {
        d.pointSize = Word();
        Expect(",");
        d.face = Text("a font name");
        font = true;
        if (ex && Accept(",")) {
          d.weight = Word();
          if (Accept(",")) {
            d.italic = static_cast<uint8_t>(Number());
            if (Accept(",")) d.charset = static_cast<uint8_t>(Number());
          }
        }
      } else {
        break;
      }
    }
    (void)styled;
    if (caption) style |= 0x00C00000u;  // WS_CAPTION
    if (font) style |= 0x40u;           // DS_SETFONT
    d.style = style;
    Begin();
    while (!AtEndBlock()) {
      if (d.items.size() >= kMaxItems) Fail(Peek(), "too many dialog items");
      d.items.push_back(Control(ex));
    }
    r.typeId = 5;
    r.data = wintpl::WriteDialog(d);
  }

  wintpl::DialogItem Control(bool ex) {
    constexpr uint32_t kChildVisible = 0x40000000u | 0x10000000u;
    constexpr uint32_t kTab = 0x00010000u, kGroup = 0x00020000u, kBorder = 0x00800000u;
    struct Kind {
      const char* word;
      uint16_t atom;
      uint32_t style;
      bool hasText;
    };
    static const Kind kinds[] = {
        {"LTEXT", wintpl::kClassStatic, 0x0 | kGroup, true},
        {"RTEXT", wintpl::kClassStatic, 0x2 | kGroup, true},
        {"CTEXT", wintpl::kClassStatic, 0x1 | kGroup, true},
        {"PUSHBUTTON", wintpl::kClassButton, 0x0 | kTab, true},
        {"DEFPUSHBUTTON", wintpl::kClassButton, 0x1 | kTab, true},
        {"CHECKBOX", wintpl::kClassButton, 0x2 | kTab, true},
        {"AUTOCHECKBOX", wintpl::kClassButton, 0x3 | kTab, true},
        {"RADIOBUTTON", wintpl::kClassButton, 0x4, true},
        {"AUTORADIOBUTTON", wintpl::kClassButton, 0x9, true},
        {"STATE3", wintpl::kClassButton, 0x5 | kTab, true},
        {"AUTO3STATE", wintpl::kClassButton, 0x6 | kTab, true},
        {"GROUPBOX", wintpl::kClassButton, 0x7, true},
        {"PUSHBOX", wintpl::kClassButton, 0xA | kTab, true},
        {"ICON", wintpl::kClassStatic, 0x3, true},
        {"EDITTEXT", wintpl::kClassEdit, 0x0 | kBorder | kTab, false},
        {"LISTBOX", wintpl::kClassListBox, 0x1 | kBorder, false},
        {"COMBOBOX", wintpl::kClassComboBox, 0x1 | kTab, false},
        {"SCROLLBAR", wintpl::kClassScrollBar, 0x0, false},
    };
    wintpl::DialogItem item;
    const Token& at = Next();
    std::string word = at.kind == Tok::Ident ? Upper(at.text) : "";
    auto id = [&]() {
      uint32_t v = Number();
      item.id = ex ? v : (v & 0xFFFF);
    };
    if (word == "CONTROL") {
      item.text = Peek().kind == Tok::String ? wintpl::NameOrId::Text(Text("a text"))
                                             : wintpl::NameOrId::Id(Word());
      Expect(",");
      id();
      Expect(",");
      if (Peek().kind == Tok::String || Peek().kind == Tok::Ident) {
        std::string cls = Peek().kind == Tok::String ? Text("a class") : Next().text;
        static const std::pair<const char*, uint16_t> atoms[] = {
            {"BUTTON", wintpl::kClassButton}, {"EDIT", wintpl::kClassEdit}, {"STATIC", wintpl::kClassStatic},
            {"LISTBOX", wintpl::kClassListBox}, {"SCROLLBAR", wintpl::kClassScrollBar},
            {"COMBOBOX", wintpl::kClassComboBox}};
        item.windowClass = wintpl::NameOrId::Text(cls);
        for (auto& [n, a] : atoms)
          if (Upper(cls) == n) item.windowClass = wintpl::NameOrId::Id(a);
      } else {
        item.windowClass = wintpl::NameOrId::Id(Word());
      }
      Expect(",");
      item.style = Style(kChildVisible);
      Expect(",");
      item.x = Coord();
      Expect(",");
      item.y = Coord();
      Expect(",");
      item.cx = Coord();
      Expect(",");
      item.cy = Coord();
      if (Accept(",")) {
        item.exStyle = Style(0);
        if (ex && Accept(",")) item.helpId = Number();
      }
    } else {
      const Kind* kind = nullptr;
      for (const Kind& k : kinds)
        if (word == k.word) kind = &k;
      if (!kind) Fail(at, "unknown control " + Describe(at));
      item.windowClass = wintpl::NameOrId::Id(kind->atom);
      if (kind->hasText) {
        item.text = Peek().kind == Tok::String ? wintpl::NameOrId::Text(Text("a text"))
                    : Peek().kind == Tok::Ident ? wintpl::NameOrId::Text(Upper(Next().text))
                                                : wintpl::NameOrId::Id(Word());
        Expect(",");
      }
      id();
      Expect(",");
      item.x = Coord();
      Expect(",");
      item.y = Coord();
      uint32_t style = kChildVisible | kind->style;
      if (word == "ICON") {
        if (Accept(",")) {
          item.cx = Coord();
          Expect(",");
          item.cy = Coord();
          if (Accept(",")) {
            style = Style(style);
            if (Accept(",")) item.exStyle = Style(0);
          }
        }
      } else {
        Expect(",");
        item.cx = Coord();
        Expect(",");
        item.cy = Coord();
        if (Accept(",")) {
          // A combo box's type (simple, drop-down, drop-down list) is the
          // given one when the style names one, else the default simple.
          uint32_t given = Style(word == "COMBOBOX" ? (style & ~kComboTypeMask) : style);
          if (word == "COMBOBOX" && (given & kComboTypeMask) == 0) given |= kind->style & kComboTypeMask;
          style = given;
          if (Accept(",")) {
            item.exStyle = Style(0);
            if (ex && Accept(",")) item.helpId = Number();
          }
        }
      }
      item.style = style;
    }
    if (ex && (IsWord(Peek(), "BEGIN") || IsPunct(Peek(), "{"))) {
      Begin();
      while (!AtEndBlock()) {
        DataItem(item.creationData);
        Accept(",");
      }
      if (item.creationData.size() > 0xFFFF) Fail(at, "creation data too long");
    }
    return item;
  }

  void Menu(Resource& r, bool ex) {
    while (CommonOption()) {
    }
    wintpl::MenuTemplate m;
    m.extended = ex;
    Begin();
    MenuItems(m.items, ex, 0);
    r.typeId = 4;
    r.data = wintpl::WriteMenu(m);
  }

  uint16_t MenuOptions() {
    uint16_t flags = 0;
    for (;;) {
      Accept(",");
      if (AcceptWord("CHECKED")) flags |= wintpl::kMenuChecked;
      else if (AcceptWord("GRAYED")) flags |= wintpl::kMenuGrayed;
      else if (AcceptWord("INACTIVE")) flags |= wintpl::kMenuInactive;
      else if (AcceptWord("HELP")) flags |= wintpl::kMenuHelp;
      else if (AcceptWord("MENUBARBREAK")) flags |= wintpl::kMenuBarBreak;
      else if (AcceptWord("MENUBREAK")) flags |= wintpl::kMenuBreak;
      else return flags;
    }
  }

  // Maps MENUEX type and state bits to the menu flags.
  static uint16_t ExFlags(uint32_t type, uint32_t state) {
    uint16_t f = 0;
    if (type & 0x800) f |= wintpl::kMenuSeparator;
    if (type & 0x20) f |= wintpl::kMenuBarBreak;
    if (type & 0x40) f |= wintpl::kMenuBreak;
    if (type & 0x4000) f |= wintpl::kMenuHelp;
    if (state & 0x3) f |= wintpl::kMenuGrayed;
    if (state & 0x8) f |= wintpl::kMenuChecked;
    return f;
  }

  void MenuItems(std::vector<wintpl::MenuItem>& items, bool ex, int depth) {
    if (depth > kMaxNesting) Fail(Peek(), "menus nested too deeply");
    while (!AtEndBlock()) {
      if (items.size() >= kMaxItems) Fail(Peek(), "too many menu items");
      wintpl::MenuItem item;
      const Token& at = Next();
      if (IsWord(at, "MENUITEM")) {
        if (!ex && AcceptWord("SEPARATOR")) {
          item.flags = wintpl::kMenuSeparator;
        } else {
          item.text = Text("a menu text");
          if (ex) {
            uint32_t type = 0, state = 0;
            if (Accept(",")) {
              item.id = Number();
              if (Accept(",")) {
                type = Number();
                if (Accept(",")) state = Number();
              }
            }
            item.flags = ExFlags(type, state);
          } else {
            Expect(",");
            item.id = Number();
            item.flags = MenuOptions();
          }
        }
      } else if (IsWord(at, "POPUP")) {
        item.text = Text("a menu text");
        if (ex) {
          uint32_t type = 0, state = 0;
          if (Accept(",")) {
            item.id = Number();
            if (Accept(",")) {
              type = Number();
              if (Accept(",")) {
                state = Number();
                if (Accept(",")) Number();  // help id
              }
            }
          }
          item.flags = ExFlags(type, state);
        } else {
          item.flags = MenuOptions();
        }
        item.flags |= wintpl::kMenuPopup;
        Begin();
        MenuItems(item.children, ex, depth + 1);
      } else {
        Fail(at, "expected MENUITEM or POPUP but found " + Describe(at));
      }
      items.push_back(std::move(item));
    }
  }

  void Accelerators(Resource& r) {
    while (CommonOption()) {
    }
    std::vector<wintpl::AccelEntry> list;
    Begin();
    while (!AtEndBlock()) {
      wintpl::AccelEntry a;
      const Token& at = Peek();
      std::string keyText;
      bool isText = at.kind == Tok::String;
      if (isText) {
        keyText = Next().text;
        if (keyText.empty() || keyText.size() > 2 || (keyText.size() == 2 && keyText[0] != '^'))
          Fail(at, "accelerator key \"" + keyText + "\" must be one character or ^ and a letter");
      } else {
        a.key = Word();
      }
      Expect(",");
      a.id = Word();
      bool virtKey = false;
      for (;;) {
        Accept(",");
        if (AcceptWord("VIRTKEY")) virtKey = true;
        else if (AcceptWord("ASCII")) virtKey = false;
        else if (AcceptWord("NOINVERT")) a.flags |= wintpl::kAccelNoInvert;
        else if (AcceptWord("SHIFT")) a.flags |= wintpl::kAccelShift;
        else if (AcceptWord("CONTROL")) a.flags |= wintpl::kAccelControl;
        else if (AcceptWord("ALT")) a.flags |= wintpl::kAccelAlt;
        else break;
      }
      if (virtKey) a.flags |= wintpl::kAccelVirtKey;
      if (isText) {
        unsigned char c = static_cast<unsigned char>(keyText.back());
        if (keyText.size() == 2) {
          if (!std::isalpha(c)) Fail(at, "^ must be followed by a letter");
          a.key = static_cast<uint16_t>(std::toupper(c) - 0x40);
        } else {
          a.key = virtKey ? static_cast<uint16_t>(std::toupper(c)) : c;
        }
      }
      list.push_back(a);
    }
    r.typeId = 9;
    r.data = wintpl::WriteAccelerators(list);
  }

  void FileResource(Resource& r, uint16_t type, const Token& at) {
    r.typeId = type;
    std::string data = ReadResourceFile(at);
    if (type == 2 && (data.size() < 14 || data[0] != 'B' || data[1] != 'M'))
      Fail(at, "the bitmap file is not a BMP file");
    if (type == 2) {
      std::string why = BitmapProblem(reinterpret_cast<const unsigned char*>(data.data()), data.size());
      if (!why.empty()) Fail(at, "the bitmap file " + why);
    }
    r.data.assign(data.begin(), data.end());
  }

  void DataItem(std::vector<uint8_t>& out) {
    if (Peek().kind == Tok::String) {
      std::string s = Next().text;
      out.insert(out.end(), s.begin(), s.end());
      return;
    }
    Value v = Expr();
    uint32_t u = static_cast<uint32_t>(v.value);
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>((u >> 8) & 0xFF));
    if (v.isLong) {
      out.push_back(static_cast<uint8_t>((u >> 16) & 0xFF));
      out.push_back(static_cast<uint8_t>(u >> 24));
    }
  }

  void RcData(Resource& r, const Token& at) {
    r.typeId = 10;
    while (CommonOption()) {
    }
    if (IsWord(Peek(), "BEGIN") || IsPunct(Peek(), "{")) {
      Begin();
      while (!AtEndBlock()) {
        DataItem(r.data);
        Accept(",");
      }
    } else {
      std::string data = ReadResourceFile(at);
      r.data.assign(data.begin(), data.end());
    }
  }

  Options options_;
  std::string builtinName_ = "<built-in>";
  std::unordered_map<std::string, Macro> macros_;
  std::vector<std::unique_ptr<std::string>> names_;
  std::map<const std::string*, std::string> fileDirs_;
  std::vector<Token> script_;
  std::vector<Token> tokens_{Token()};
  size_t pos_ = 0;
  std::vector<Resource> resources_;
  std::map<uint16_t, std::string> strings_;
  std::vector<std::string> inputs_;
};

}  // namespace

Result CompileText(const std::string& text, const std::string& name, const std::string& dir,
                   const Options& options) {
  Compiler c(options);
  return c.Run(text, name, dir);
}

Result Compile(const std::string& rcPath, const Options& options) {
  Options o = options;
  if (!o.readFile) o.readFile = DefaultRead;
  std::string text, why;
  if (!o.readFile(rcPath, text, why)) {
    Result r;
    r.error = rcPath + ": error: cannot read the script" + (why.empty() ? std::string() : ": " + why);
    return r;
  }
  Compiler c(o);
  c.AddInput(rcPath);
  return c.Run(text, rcPath, DirOf(rcPath));
}

std::string GenerateSource(const std::vector<Resource>& resources, const std::string& scriptName,
                           const std::string& prefix) {
  std::ostringstream out;
  out << "// Generated by the resource compiler from " << scriptName << "; do not edit.\n";
  out << "#include <win/module.h>\n\nnamespace {\n";
  auto quote = [](const std::string& s) {
    std::string q = "\"";
    char buf[8];
    for (unsigned char c : s) {
      if (c == '"' || c == '\\' || c < 32 || c >= 127) {
        std::snprintf(buf, sizeof buf, "\\%03o", c);
        q += buf;
      } else {
        q += static_cast<char>(c);
      }
    }
    return q + "\"";
  };
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    out << "const unsigned char " << prefix << "_data" << i << "[" << std::max<size_t>(r.data.size(), 1)
        << "] = {";
    for (size_t k = 0; k < r.data.size(); ++k) {
      if (k % 16 == 0) out << "\n   ";
      out << " 0x" << std::hex << static_cast<int>(r.data[k]) << std::dec << ",";
    }
    if (r.data.empty()) out << "0";
    out << "};\n";
  }
  out << "const winres::Entry " << prefix << "_entries[] = {\n";
  for (size_t i = 0; i < resources.size(); ++i) {
    const Resource& r = resources[i];
    out << "    {" << (r.typeName.empty() ? "nullptr" : quote(r.typeName)) << ", " << r.typeId << ", "
        << (r.nameIsId ? "nullptr" : quote(r.name)) << ", " << (r.nameIsId ? r.nameId : 0) << ", " << prefix
        << "_data" << i << ", " << r.data.size() << "},\n";
  }
  if (resources.empty()) out << "    {nullptr, 0, nullptr, 0, nullptr, 0},\n";
  out << "};\n";
  out << "struct Registration {\n"
      << "  Registration() { winres::RegisterResources(&" << prefix << "_entries, " << prefix << "_entries, "
      << resources.size() << "); }\n"
      << "  ~Registration() { winres::UnregisterResources(" << prefix << "_entries); }\n"
      << "} registration;\n";
  out << "}  // namespace\n";
  return out.str();
}

}  // namespace rc
