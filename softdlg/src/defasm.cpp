#include <softdlg/defasm.h>

#include <corvala/bytes.h>
#include <corvala/cnum.h>
#include <softdlg/softobj.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>

namespace softdef {

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Record: return "record";
    case Kind::Dialog: return "dialog";
    case Kind::Sheet: return "sheet";
  }
  return "";
}

namespace {

const char* const kTypeNames[] = {nullptr, "I16", "I32", "TXT", "BOOL", "MD", "TIME", "SET"};

// The optional word count of a statement from its token and fixed words,
// by the statement classes' own rules.
int OptionalCount(uint16_t token, const std::vector<uint16_t>& fixed) {
  std::unique_ptr<KXStatement> s(KXMultiLineStatement::CreateStatement(token));
  s->SetParam(0, token);
  for (size_t i = 0; i < fixed.size(); ++i) s->SetParam(static_cast<int>(i + 1), fixed[i]);
  return s->GetNbOptionalParams();
}

int FixedCount(uint16_t token) {
  std::unique_ptr<KXStatement> s(KXMultiLineStatement::CreateStatement(token));
  return s->GetNbFixed();
}

std::string Hex(uint16_t w) {
  char b[8];
  std::snprintf(b, sizeof b, "%04X", w);
  return b;
}
std::string Dec(uint16_t w) { return std::to_string(w); }

// ---- assembling --------------------------------------------------------------

struct Tok {
  std::string text;
  bool word;  // a run of letters and digits
};

struct Fault {
  std::string message;
};

class LineParser {
 public:
  explicit LineParser(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (std::isalnum(c)) {
        size_t j = i;
        while (j < s.size() && std::isalnum(static_cast<unsigned char>(s[j]))) ++j;
        toks_.push_back({s.substr(i, j - i), true});
        i = j;
      } else if (s.compare(i, 2, "->") == 0) {
        toks_.push_back({"->", false});
        i += 2;
      } else if (s.compare(i, 3, "\xE2\x86\x92") == 0) {
        toks_.push_back({"->", false});
        i += 3;
      } else if (std::string("[](){}:;,/").find(static_cast<char>(c)) != std::string::npos) {
        toks_.push_back({std::string(1, static_cast<char>(c)), false});
        ++i;
      } else {
        throw Fault{"unexpected character '" + std::string(1, static_cast<char>(c)) + "'"};
      }
    }
  }
  bool AtEnd() const { return pos_ >= toks_.size(); }
  bool Is(const char* t) const { return !AtEnd() && toks_[pos_].text == t; }
  bool Accept(const char* t) {
    if (!Is(t)) return false;
    ++pos_;
    return true;
  }
  void Expect(const char* t) {
    if (!Accept(t)) throw Fault{std::string("expected '") + t + "'" + Near()};
  }
  std::string Near() const { return AtEnd() ? " at the end of the line" : " before '" + toks_[pos_].text + "'"; }
  std::string Word(const char* what) {
    if (AtEnd() || !toks_[pos_].word) throw Fault{std::string("expected ") + what + Near()};
    return toks_[pos_++].text;
  }
  uint16_t Number(const char* what, int base) {
    std::string w = Word(what);
    unsigned long long v = 0;
    if (!cnum::ParseUInt(w, v, base) || v > 0xFFFF)
      throw Fault{std::string("'") + w + "' is not a " + (base == 16 ? "hexadecimal " : "") + what};
    return static_cast<uint16_t>(v);
  }
  uint16_t DecNum(const char* what) { return Number(what, 10); }
  uint16_t HexNum(const char* what) { return Number(what, 16); }
  bool PeekWord() const { return !AtEnd() && toks_[pos_].word; }

 private:
  std::vector<Tok> toks_;
  size_t pos_ = 0;
};

using Words = std::vector<uint16_t>;

void CheckOptional(uint16_t token, const Words& fixed, size_t given, const char* what) {
  int n = OptionalCount(token, fixed);
  if (static_cast<size_t>(n) != given)
    throw Fault{std::string(what) + " takes " + std::to_string(n) + " optional word" + (n == 1 ? "" : "s") + ", not " +
                std::to_string(given)};
}

Words NumberList(LineParser& p, const char* open, const char* close, const char* sep) {
  Words w;
  p.Expect(open);
  if (p.Accept(close)) return w;
  do {
    w.push_back(p.DecNum("number"));
  } while (p.Accept(sep));
  p.Expect(close);
  return w;
}

void Statement(LineParser& p, Words& out, int depth);

void Condition(LineParser& p, Words& out, bool block, int depth) {
  if (depth > kSoftMaxNesting) throw Fault{"conditions nest too deep"};
  uint16_t f = p.DecNum("field id");
  uint16_t s = p.HexNum("style");
  Words ops;
  if (!p.Is(":")) {
    do {
      ops.push_back(p.DecNum("operand"));
    } while (p.Accept(","));
  }
  p.Expect(":");
  Words fixed{f, s};
  CheckOptional(ST_COND, fixed, ops.size(), "this condition");
  out.push_back(ST_COND);
  out.push_back(f);
  out.push_back(s);
  out.insert(out.end(), ops.begin(), ops.end());
  if (!block) {
    Statement(p, out, depth + 1);
    return;
  }
  out.push_back(SOFT_BEGIN);
  while (!p.Accept("]")) {
    if (p.AtEnd()) throw Fault{"condition not closed with ']'"};
    if (p.Accept(";")) continue;
    if (p.Is("else") || p.Is("then")) {
      out.push_back(p.Is("else") ? SOFT_ELSE : SOFT_THEN);
      p.Word("marker");
      p.Expect(":");
      continue;
    }
    Statement(p, out, depth + 1);
  }
  out.push_back(SOFT_END);
}

void Statement(LineParser& p, Words& out, int depth) {
  if (p.Accept("[")) {
    p.Expect("if");
    Condition(p, out, true, depth);
    return;
  }
  std::string kw = p.Word("a statement");
  if (kw == "if") {
    Condition(p, out, false, depth);
  } else if (kw == "msg") {
    uint16_t m = p.DecNum("message id");
    uint16_t s = p.HexNum("style");
    Words opt;
    if (p.Is("(")) opt = NumberList(p, "(", ")", ",");
    CheckOptional(ST_MSGBOX, {0x8000, m, s}, opt.size(), "this message");
    out.insert(out.end(), {ST_MSGBOX, 0x8000, m, s});
    out.insert(out.end(), opt.begin(), opt.end());
  } else if (kw == "react") {
    uint16_t t = p.DecNum("target id");
    uint16_t c = p.DecNum("reaction code");
    uint16_t s = p.Accept("/") ? p.HexNum("style") : 0x8000;
    Words opt;
    if (p.Is("(")) opt = NumberList(p, "(", ")", ",");
    CheckOptional(ST_REACTION, {t, c, s}, opt.size(), "this reaction");
    out.insert(out.end(), {ST_REACTION, t, c, s});
    out.insert(out.end(), opt.begin(), opt.end());
  } else if (kw == "ext") {
    uint16_t n = p.DecNum("function id");
    uint16_t s = p.Accept("/") ? p.HexNum("style") : 0x8000;
    CheckOptional(ST_EXTENSION, {n, s}, 0, "this external function");
    out.insert(out.end(), {ST_EXTENSION, n, s});
  } else {
    throw Fault{"unknown statement '" + kw + "'"};
  }
}

void Statements(LineParser& p, Words& out) {
  while (!p.AtEnd()) {
    if (p.Accept(";")) continue;
    Statement(p, out, 0);
  }
}

void References(LineParser& p, Words& out) {
  out.insert(out.end(), {SEC_REFERENCES, SOFT_BEGIN});
  while (!p.AtEnd()) {
    if (p.Accept(";")) continue;
    std::string kw = p.Word("a reference");
    if (kw == "dialog") {
      uint16_t d = p.DecNum("soft dialog id");
      p.Expect("/");
      uint16_t h = p.DecNum("help id");
      out.insert(out.end(), {ST_SOFTDLG, d, h});
    } else if (kw == "sheet") {
      out.insert(out.end(), {ST_SOFTPROPSHEET, p.DecNum("property sheet id")});
    } else if (kw == "template") {
      out.insert(out.end(), {ST_DLGRES, p.DecNum("dialog template id")});
    } else if (kw == "help") {
      out.insert(out.end(), {ST_DLGHELP, p.DecNum("help id")});
    } else {
      throw Fault{"unknown reference '" + kw + "'"};
    }
  }
  out.push_back(SOFT_END);
}

void Fields(LineParser& p, Words& out) {
  out.insert(out.end(), {SEC_DATA, ST_SRVERSION, 1, 1, SOFT_BEGIN});
  while (!p.AtEnd()) {
    if (p.Accept(";")) continue;
    uint16_t id = p.DecNum("field id");
    std::string type = p.Word("native type");
    uint16_t t = 0;
    for (uint16_t k = 1; k < 8; ++k)
      if (type == kTypeNames[k]) t = k;
    if (t == 0) throw Fault{"unknown native type '" + type + "'"};
    uint16_t s = p.PeekWord() ? p.HexNum("style") : 0x8001;
    Words opt;
    if (p.Is("(")) opt = NumberList(p, "(", ")", ",");
    CheckOptional(ST_FIELD, {id, t, s}, opt.size(), "this field");
    out.insert(out.end(), {ST_FIELD, id, t, s});
    out.insert(out.end(), opt.begin(), opt.end());
  }
  out.push_back(SOFT_END);
}

void Controls(LineParser& p, Words& out) {
  out.insert(out.end(), {SEC_SOFTCONTROL, SOFT_BEGIN});
  while (!p.AtEnd()) {
    uint16_t id = p.DecNum("control id");
    p.Expect(":");
    uint16_t kind = p.HexNum("control kind");
    uint16_t s = p.Accept("/") ? p.HexNum("style") : 0x8000;
    Words opt;
    if (p.Is("(")) opt = NumberList(p, "(", ")", ",");
    bool group = p.Is("{");
    uint16_t token = group ? ST_GROUPCTRL : ST_PLAINCTRL;
    CheckOptional(token, {id, kind, s}, opt.size(), "this control");
    out.insert(out.end(), {token, id, kind, s});
    out.insert(out.end(), opt.begin(), opt.end());
    if (group) {
      out.push_back(SOFT_BEGIN);
      for (uint16_t sub : NumberList(p, "{", "}", ",")) out.insert(out.end(), {ST_SUBCTRL, sub});
      out.push_back(SOFT_END);
    }
  }
  out.push_back(SOFT_END);
}

void Links(LineParser& p, Words& out) {
  out.insert(out.end(), {SEC_DLGDATALINK, ST_SRVERSION, 1, 1, SOFT_BEGIN});
  while (!p.AtEnd()) {
    uint16_t c = p.DecNum("control id");
    p.Expect("->");
    uint16_t f = p.DecNum("field id");
    uint16_t s = p.Accept("/") ? p.HexNum("style") : 0x8000;
    out.insert(out.end(), {ST_DATALINK, c, f, s});
    if (p.Accept("[")) {
      out.push_back(SOFT_BEGIN);
      while (!p.Accept("]")) {
        if (p.AtEnd()) throw Fault{"parameters not closed with ']'"};
        if (p.Accept(";")) continue;
        uint16_t pf = p.DecNum("parameter field id");
        uint16_t ps = p.HexNum("parameter style");
        Words opt;
        while (p.PeekWord()) opt.push_back(p.DecNum("key"));
        CheckOptional(ST_PARAM, {pf, ps}, opt.size(), "this parameter");
        out.insert(out.end(), {ST_PARAM, pf, ps});
        out.insert(out.end(), opt.begin(), opt.end());
      }
      out.push_back(SOFT_END);
    }
  }
  out.push_back(SOFT_END);
}

std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Reads the words back with the soft objects' reader.
void Build(const Definition& d) {
  std::vector<unsigned char> bytes(d.words.size() * 2);
  for (size_t i = 0; i < d.words.size(); ++i) le::Put16(bytes.data() + 2 * i, d.words[i]);
  KXResNav nav(bytes.data(), static_cast<DWORD>(bytes.size()));
  std::unique_ptr<KXSoftObjDef> def;
  switch (d.kind) {
    case Kind::Record: def = std::make_unique<KXSoftRecDef>(d.id, 0); break;
    case Kind::Dialog: def = std::make_unique<KXSoftDlgDef>(d.id, 0); break;
    case Kind::Sheet: def = std::make_unique<KXSoftPropSheetDef>(d.id, 0); break;
  }
  try {
    def->ReadFrom(nav);
  } catch (const KXException& e) {
    CString text;
    e.GetErrorMessage(text);
    throw Fault{std::string("the definition does not build: ") + static_cast<const char*>(text)};
  }
}

}  // namespace

bool Assemble(const std::string& text, const std::string& file, std::vector<Definition>& out, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  Definition cur;
  bool open = false;
  try {
    while (std::getline(in, raw)) {
      ++lineNo;
      size_t hash = raw.find('#');
      std::string line = Trim(hash == std::string::npos ? raw : raw.substr(0, hash));
      if (line.empty()) continue;
      LineParser p(line);
      if (!open) {
        std::string kw = p.Word("record, dialog or sheet");
        if (kw == "record") cur.kind = Kind::Record;
        else if (kw == "dialog") cur.kind = Kind::Dialog;
        else if (kw == "sheet") cur.kind = Kind::Sheet;
        else throw Fault{"expected record, dialog or sheet, not '" + kw + "'"};
        cur.id = p.DecNum("definition id");
        if (!p.AtEnd()) throw Fault{"unexpected text after the definition id"};
        cur.words.clear();
        cur.text = line;
        cur.file = file;
        cur.line = lineNo;
        open = true;
        continue;
      }
      cur.text += "\n" + line;
      if (line == "end") {
        int at = lineNo;
        lineNo = cur.line;
        Build(cur);
        lineNo = at;
        out.push_back(cur);
        open = false;
        continue;
      }
      std::string kw = p.Word("a section");
      if (kw == "refs") {
        p.Expect(":");
        References(p, cur.words);
      } else if (kw == "fields" && cur.kind == Kind::Record) {
        p.Expect(":");
        Fields(p, cur.words);
      } else if (kw == "checks" && cur.kind == Kind::Record) {
        uint16_t style = p.PeekWord() ? p.HexNum("verification style") : 0x2201;
        p.Expect(":");
        cur.words.insert(cur.words.end(), {SEC_VERIFICATION, ST_SRVERSION, 1, 1, ST_STYLE, style, SOFT_BEGIN});
        Statements(p, cur.words);
        cur.words.push_back(SOFT_END);
      } else if (kw == "controls" && cur.kind == Kind::Dialog) {
        p.Expect(":");
        Controls(p, cur.words);
      } else if (kw == "links" && cur.kind == Kind::Dialog) {
        p.Expect(":");
        Links(p, cur.words);
      } else if (kw == "on" && cur.kind == Kind::Dialog) {
        uint16_t c = p.DecNum("control id");
        p.Expect("/");
        uint16_t n = p.DecNum("notification code");
        p.Expect(":");
        cur.words.insert(cur.words.end(), {SEC_NOTIFICATION, ST_NOTIF, c, n, SOFT_BEGIN});
        Statements(p, cur.words);
        cur.words.push_back(SOFT_END);
      } else {
        throw Fault{"'" + kw + "' is not a section of a " + KindName(cur.kind) + " definition"};
      }
    }
    if (open) {
      lineNo = cur.line;
      throw Fault{"definition not closed with 'end'"};
    }
  } catch (const Fault& f) {
    error = file + ":" + std::to_string(lineNo) + ": error: " + f.message;
    return false;
  } catch (const KXException& e) {
    CString t;
    e.GetErrorMessage(t);
    error = file + ":" + std::to_string(lineNo) + ": error: " + static_cast<const char*>(t);
    return false;
  }
  return true;
}

// ---- disassembling ------------------------------------------------------------------

namespace {

class WordReader {
 public:
  explicit WordReader(const std::vector<uint16_t>& w) : w_(w) {}
  bool AtEnd() const { return i_ >= w_.size(); }
  uint16_t Peek() const { return AtEnd() ? 0 : w_[i_]; }
  uint16_t Next() {
    if (AtEnd()) throw Fault{"the words end inside a definition"};
    return w_[i_++];
  }
  void Expect(uint16_t w) {
    uint16_t got = Next();
    if (got != w) throw Fault{"expected 0x" + Hex(w) + " at word " + std::to_string(i_ - 1) + ", found 0x" + Hex(got)};
  }
  // A statement's fixed and optional words after its token.
  Words Params(uint16_t token) {
    Words fixed;
    int n = FixedCount(token);
    for (int k = 0; k < n; ++k) fixed.push_back(Next());
    int nOpt = OptionalCount(token, fixed);
    for (int k = 0; k < nOpt; ++k) fixed.push_back(Next());
    return fixed;
  }

 private:
  const std::vector<uint16_t>& w_;
  size_t i_ = 0;
};

std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string s;
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? sep : "") + parts[i];
  return s;
}

std::string List(const Words& w, size_t from, const char* sep) {
  std::vector<std::string> parts;
  for (size_t i = from; i < w.size(); ++i) parts.push_back(Dec(w[i]));
  return Join(parts, sep);
}

std::string DStatement(WordReader& r, uint16_t section, int depth);

std::string DCondition(WordReader& r, uint16_t section, int depth) {
  if (depth > kSoftMaxNesting) throw Fault{"conditions nest too deep"};
  Words w = r.Params(ST_COND);
  std::string head = "if " + Dec(w[0]) + " " + Hex(w[1]);
  if (w.size() > 2) head += " " + List(w, 2, ",");
  head += ":";
  if (r.Peek() != SOFT_BEGIN) return head + " " + DStatement(r, section, depth + 1);
  r.Next();
  std::string s = "[" + head;
  bool prevStatement = false;
  for (;;) {
    uint16_t t = r.Peek();
    if (t == SOFT_END) {
      r.Next();
      break;
    }
    if (t == SOFT_THEN || t == SOFT_ELSE) {
      r.Next();
      s += t == SOFT_ELSE ? " else:" : " then:";
      prevStatement = false;
      continue;
    }
    s += std::string(prevStatement ? ";" : "") + " " + DStatement(r, section, depth + 1);
    prevStatement = true;
  }
  return s + "]";
}

std::string DStatement(WordReader& r, uint16_t section, int depth) {
  uint16_t t = r.Next();
  bool verification = section == SEC_VERIFICATION;
  if (t == ST_COND) return DCondition(r, section, depth);
  if (t == ST_MSGBOX && verification) {
    Words w = r.Params(t);
    if (w[0] != 0x8000) throw Fault{"a message's reserved word is 0x" + Hex(w[0])};
    std::string s = "msg " + Dec(w[1]) + " " + Hex(w[2]);
    if (w.size() > 3) s += " (" + List(w, 3, ",") + ")";
    return s;
  }
  if (t == ST_REACTION && !verification) {
    Words w = r.Params(t);
    std::string s = "react " + Dec(w[0]) + " " + Dec(w[1]);
    if (w[2] != 0x8000) s += "/" + Hex(w[2]);
    if (w.size() > 3) s += " (" + List(w, 3, ",") + ")";
    return s;
  }
  if (t == ST_EXTENSION && !verification) {
    Words w = r.Params(t);
    std::string s = "ext " + Dec(w[0]);
    if (w[1] != 0x8000) s += "/" + Hex(w[1]);
    return s;
  }
  throw Fault{"statement 0x" + Hex(t) + " does not belong here"};
}

void FirstLine(WordReader& r, std::initializer_list<uint16_t> words) {
  for (uint16_t w : words) r.Expect(w);
}

std::string DSection(WordReader& r, Kind kind) {
  uint16_t token = r.Next();
  std::vector<std::string> items;
  std::string head;
  const char* sep = "; ";
  switch (token) {
    case SEC_REFERENCES: {
      r.Expect(SOFT_BEGIN);
      while (r.Peek() != SOFT_END) {
        uint16_t t = r.Next();
        Words w = t == ST_SOFTDLG || t == ST_SOFTPROPSHEET || t == ST_DLGRES || t == ST_DLGHELP ? r.Params(t) : Words{};
        if (t == ST_SOFTDLG) items.push_back("dialog " + Dec(w[0]) + "/" + Dec(w[1]));
        else if (t == ST_SOFTPROPSHEET) items.push_back("sheet " + Dec(w[0]));
        else if (t == ST_DLGRES) items.push_back("template " + Dec(w[0]));
        else if (t == ST_DLGHELP) items.push_back("help " + Dec(w[0]));
        else throw Fault{"statement 0x" + Hex(t) + " among the references"};
      }
      head = "refs:";
      break;
    }
    case SEC_DATA: {
      if (kind != Kind::Record) throw Fault{"a data section outside a record"};
      FirstLine(r, {ST_SRVERSION, 1, 1, SOFT_BEGIN});
      while (r.Peek() != SOFT_END) {
        r.Expect(ST_FIELD);
        Words w = r.Params(ST_FIELD);
        if (w[1] < 1 || w[1] > 7) throw Fault{"field " + Dec(w[0]) + " has native type " + Dec(w[1])};
        std::string s = Dec(w[0]) + " " + kTypeNames[w[1]];
        if (w[2] != 0x8001) s += " " + Hex(w[2]);
        if (w.size() > 3) s += " (" + List(w, 3, ",") + ")";
        items.push_back(s);
      }
      head = "fields:";
      break;
    }
    case SEC_VERIFICATION: {
      if (kind != Kind::Record) throw Fault{"a verification section outside a record"};
      FirstLine(r, {ST_SRVERSION, 1, 1, ST_STYLE});
      uint16_t style = r.Next();
      r.Expect(SOFT_BEGIN);
      while (r.Peek() != SOFT_END) items.push_back(DStatement(r, token, 0));
      head = style == 0x2201 ? "checks:" : "checks " + Hex(style) + ":";
      sep = " ";
      break;
    }
    case SEC_SOFTCONTROL: {
      if (kind != Kind::Dialog) throw Fault{"controls outside a soft dialog"};
      r.Expect(SOFT_BEGIN);
      while (r.Peek() != SOFT_END) {
        uint16_t t = r.Next();
        if (t != ST_PLAINCTRL && t != ST_GROUPCTRL) throw Fault{"statement 0x" + Hex(t) + " among the controls"};
        Words w = r.Params(t);
        std::string s = Dec(w[0]) + ":" + Hex(w[1]);
        if (w[2] != 0x8000) s += "/" + Hex(w[2]);
        if (w.size() > 3) s += "(" + List(w, 3, ",") + ")";
        if (t == ST_GROUPCTRL) {
          r.Expect(SOFT_BEGIN);
          Words subs;
          while (r.Peek() != SOFT_END) {
            r.Expect(ST_SUBCTRL);
            subs.push_back(r.Params(ST_SUBCTRL)[0]);
          }
          r.Next();
          s += "{" + List(subs, 0, ",") + "}";
        }
        items.push_back(s);
      }
      head = "controls:";
      sep = " ";
      break;
    }
    case SEC_DLGDATALINK: {
      if (kind != Kind::Dialog) throw Fault{"data links outside a soft dialog"};
      FirstLine(r, {ST_SRVERSION, 1, 1, SOFT_BEGIN});
      while (r.Peek() != SOFT_END) {
        r.Expect(ST_DATALINK);
        Words w = r.Params(ST_DATALINK);
        std::string s = Dec(w[0]) + "->" + Dec(w[1]);
        if (w[2] != 0x8000) s += "/" + Hex(w[2]);
        if (r.Peek() == SOFT_BEGIN) {
          r.Next();
          std::vector<std::string> params;
          while (r.Peek() != SOFT_END) {
            r.Expect(ST_PARAM);
            Words pw = r.Params(ST_PARAM);
            std::string ps = Dec(pw[0]) + " " + Hex(pw[1]);
            if (pw.size() > 2) ps += " " + List(pw, 2, " ");
            params.push_back(ps);
          }
          r.Next();
          s += "[" + Join(params, ";") + "]";
        }
        items.push_back(s);
      }
      head = "links:";
      sep = " ";
      break;
    }
    case SEC_NOTIFICATION: {
      if (kind != Kind::Dialog) throw Fault{"notifications outside a soft dialog"};
      r.Expect(ST_NOTIF);
      Words w = r.Params(ST_NOTIF);
      r.Expect(SOFT_BEGIN);
      while (r.Peek() != SOFT_END) items.push_back(DStatement(r, token, 0));
      head = "on " + Dec(w[0]) + "/" + Dec(w[1]) + ":";
      break;
    }
    default: throw Fault{"section token 0x" + Hex(token)};
  }
  r.Expect(SOFT_END);
  return items.empty() ? head : head + " " + Join(items, sep);
}

}  // namespace

bool Disassemble(Kind kind, uint16_t id, const std::vector<uint16_t>& words, std::string& text, std::string& error) {
  std::string s = std::string(KindName(kind)) + " " + Dec(id);
  try {
    WordReader r(words);
    while (!r.AtEnd()) s += "\n" + DSection(r, kind);
  } catch (const Fault& f) {
    error = f.message;
    return false;
  } catch (const KXException& e) {
    CString t;
    e.GetErrorMessage(t);
    error = static_cast<const char*>(t);
    return false;
  }
  text = s + "\nend";
  return true;
}

std::string ResourceScript(const std::vector<Definition>& defs, const std::string& source) {
  std::ostringstream out;
  out << "// Definition resources assembled from " << source << "; do not edit.\n";
  for (const Definition& d : defs) {
    out << "\n// " << KindName(d.kind) << " " << d.id << " (" << d.file << ":" << d.line << ")\n";
    out << d.id << " RCDATA\nBEGIN\n";
    for (size_t i = 0; i < d.words.size(); ++i) {
      if (i % 12 == 0) out << "   ";
      out << " 0x" << Hex(d.words[i]) << (i + 1 < d.words.size() ? "," : "");
      if (i % 12 == 11 || i + 1 == d.words.size()) out << "\n";
    }
    out << "END\n";
  }
  return out.str();
}

}  // namespace softdef
