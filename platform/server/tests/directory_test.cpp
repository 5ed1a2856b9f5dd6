// The directory object against a real directory server: adds, modifies,
// deletes and searches, sorting, the size limit, filters and value strings
// with special characters, TLS logins and contexts.
#include "fixture.h"

#include "util.h"

#include <server/valuetext.h>

#include <corvala/atomicfile.h>
#include <gtest/gtest.h>

using namespace wdtest;

namespace {

class Directory : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    bean_ = LoginBean();
    ASSERT_NE(bean_, nullptr);
    suffix_ = root_.Info().suffix;
  }
  void TearDown() override {
    if (bean_) bean_->Release();
  }
  HRESULT Add(const std::string& dn, const std::string& values) {
    Bstr c(""), d(dn + "," + suffix_), v(values), r;
    return bean_->Add(c, d, v, r.out());
  }
  HRESULT Modify(const std::string& dn, const std::string& values) {
    Bstr c(""), d(dn + "," + suffix_), v(values);
    return bean_->Modify(d, v, c);
  }
  HRESULT Delete(const std::string& dn) {
    Bstr c(""), d(dn + "," + suffix_);
    return bean_->Delete(d, c);
  }
  HRESULT Search(const std::string& filter, const std::string& attrs, const std::string& sort = "") {
    Bstr b(""), f(filter), a(attrs), s(sort), c("");
    return bean_->Search(b, 2, f, a, 0, s, 0, c);
  }
  std::vector<std::string> Find(const std::string& filter, const std::string& attrs, const std::string& sort = "") {
    HRESULT hr = Search(filter, attrs, sort);
    EXPECT_TRUE(SUCCEEDED(hr)) << filter;
    return Drain(bean_);
  }

  TempRoot root_{5};  // size limit 5
  ILDAPBean* bean_ = nullptr;
  std::string suffix_;
};

TEST_F(Directory, AddModifyDeleteSearchTable) {
  struct Step {
    const char* op;  // add, mod, del
    const char* dn;
    const char* values;
    bool ok;
  };
  const Step steps[] = {
      {"add", "rplid=7", "rplname~{value}~Seven~{attrib}~customerid~{value}~1", true},
      {"add", "rplid=7", "rplname~{value}~Again", false},               // exists
      {"add", "rplid=8", "rplname~{value}~", true},                      // an empty text is a value
      {"add", "rplid=9", "customerid~{value}~not a number", false},      // integer syntax
      {"add", "rplid=10", "nosuchattribute~{value}~1", false},
      {"add", "rplid=11", "rplname~{value}~x~{bogus}~", false},          // unreadable value string
      {"add", "bogus=1", "rplname~{value}~x", false},                    // no object class for the name
      {"mod", "rplid=7", "rplname~{value}~Seven again", true},
      {"mod", "rplid=99", "rplname~{value}~none", false},                // no such entry
      {"mod", "rplid=7", "userPassword~{value}~x", false},               // not written this way
      {"del", "rplid=8", "", true},
      {"del", "rplid=8", "", false},
  };
  for (const Step& s : steps) {
    HRESULT hr = std::string(s.op) == "add" ? Add(s.dn, s.values)
                 : std::string(s.op) == "mod" ? Modify(s.dn, s.values)
                                              : Delete(s.dn);
    EXPECT_EQ(SUCCEEDED(hr), s.ok) << s.op << " " << s.dn << " " << s.values;
    if (!s.ok) {
      EXPECT_FALSE(ErrorCodes(bean_).empty()) << s.op << " " << s.dn;
    }
  }
  EXPECT_EQ(Find("(objectClass=RESTRICTIONPERMISSION)", "rplid,rplname,customerid"),
            std::vector<std::string>{"7~{value}~Seven again~{value}~1"});
  // A missing attribute gives an empty value in its place.
  EXPECT_EQ(Find("(rplid=7)", "rplid,appname,rplname"), std::vector<std::string>{"7~{value}~~{value}~Seven again"});
}

TEST_F(Directory, ValuesWithSeparatorsStayValues) {
  const std::string tricky = "a~{attrib}~customerid~{value}~5~{mv}~x~{";
  ASSERT_TRUE(SUCCEEDED(Add("rplid=1", "rplname~{value}~" + wendrel::EscapeValue(tricky))));
  // The tricky value did not add customerid; it reads back escaped, whole.
  auto rows = Find("(rplid=1)", "rplname,customerid");
  ASSERT_EQ(rows.size(), 1u);
  std::vector<std::vector<std::string>> values;
  ASSERT_TRUE(wendrel::ParseValueText(rows[0], values, nullptr));
  EXPECT_EQ(values, (std::vector<std::vector<std::string>>{{tricky}, {""}}));
  // Unescaped, the same text is refused rather than read as two attributes.
  EXPECT_TRUE(FAILED(Add("rplid=2", "rplname~{value}~a~{b")));
  // Several values of a multi-valued attribute.
  ASSERT_TRUE(SUCCEEDED(Add("volumeid=5", "volumenum~{value}~V_F5~{mv}~V_F6")));
  rows = Find("(volumeid=5)", "volumenum");
  EXPECT_EQ(rows, std::vector<std::string>{"V_F5~{mv}~V_F6"});
}

TEST_F(Directory, FiltersFindValuesWithEverySpecialCharacter) {
  const std::vector<std::string> names = {"star*", "(paren)", "back\\slash", "nul\x01", "amp&pipe|bang!",
                                          "eq=tilde~", "quote\"comma,plus+", "caf\xC3\xA9", "*", "~{value}~"};
  for (size_t i = 0; i < names.size(); ++i)
    ASSERT_TRUE(SUCCEEDED(Add("rplid=" + std::to_string(i + 1), "rplname~{value}~" + wendrel::EscapeValue(names[i]))))
        << names[i];
  for (size_t i = 0; i < names.size(); ++i) {
    auto rows = Find("(&(objectClass=RESTRICTIONPERMISSION)(rplname=" + wendrel::EscapeFilterValue(names[i]) + "))",
                     "rplid");
    EXPECT_EQ(rows, std::vector<std::string>{std::to_string(i + 1)}) << names[i];
  }
  // An unescaped value cannot widen the filter: it is refused.
  EXPECT_TRUE(FAILED(Search("(&(objectClass=RESTRICTIONPERMISSION)(rplname=x)(|(rplid=*))", "rplid")));
}

TEST_F(Directory, SortedSearchAndTheSizeLimit) {
  const int ids[] = {9, 3, 7, 1, 5, 2, 8, 4, 6, 12, 11, 10};
  for (int id : ids)
    ASSERT_TRUE(SUCCEEDED(Add("vfid=F" + std::to_string(100 + id),
                              "vftitle~{value}~t" + std::to_string(id) + "~{attrib}~vfcomplete~{value}~1")));
  // The size limit (5 here) ends the search with code 4 and the first five
  // entries in sort order still readable; paging on the last key goes on.
  std::vector<std::string> all;
  std::string last;
  for (int page = 0; page < 5; ++page) {
    std::string f = "(&(objectClass=VFPROFILE)(!(vfid<=" + wendrel::EscapeFilterValue(last) + "))(vfcomplete=1))";
    if (last.empty()) f = "(&(objectClass=VFPROFILE)(vfcomplete=1))";
    HRESULT hr = Search(f, "vfid", "vfid");
    auto rows = Drain(bean_);
    all.insert(all.end(), rows.begin(), rows.end());
    if (SUCCEEDED(hr)) break;
    EXPECT_EQ(ErrorCodes(bean_), std::vector<long>{4});
    EXPECT_EQ(rows.size(), 5u);
    last = rows.back();
  }
  std::vector<std::string> want;
  for (int i = 1; i <= 12; ++i) want.push_back("F" + std::to_string(100 + i));
  EXPECT_EQ(all, want);
  // Integer order, not text order.
  for (int id : {10, 9, 100})
    ASSERT_TRUE(SUCCEEDED(Add("locallangid=" + std::to_string(id), "locallangname~{value}~x")));
  EXPECT_EQ(Find("(&(objectClass=LOCALLANGUAGE)(locallangid>=4))", "locallangid", "locallangid"),
            (std::vector<std::string>{"9", "10", "100"}));
}

// A sorted list read page by page on the last key (as the client reads its
// lists) comes back whole and in order whatever comes between its pages:
// another search, a page asked again, a list left after its first page, a
// key condition that is not the AND's own; and a list left unfinished keeps
// nothing that refuses the next ones.
TEST_F(Directory, SortedListsReadByPagesWhateverComesBetween) {
  for (int id = 1; id <= 12; ++id)
    ASSERT_TRUE(SUCCEEDED(Add("vfid=F" + std::to_string(100 + id),
                              "vftitle~{value}~t" + std::to_string(id) + "~{attrib}~vfcomplete~{value}~1")));
  std::vector<std::string> want;
  for (int i = 1; i <= 12; ++i) want.push_back("F" + std::to_string(100 + i));
  const std::string first = "(&(objectClass=VFPROFILE)(vfcomplete=1))";
  auto page = [&](const std::string& last, HRESULT* hr) {
    std::string f = last.empty() ? first : "(&(objectClass=VFPROFILE)(!(vfid<=" + last + "))(vfcomplete=1))";
    *hr = Search(f, "vfid,vftitle", "vfid");
    std::vector<std::string> ids;
    for (const std::string& row : Drain(bean_)) ids.push_back(row.substr(0, row.find('~')));
    return ids;
  };
  struct Case {
    const char* what;
    int between;  // 0 nothing, 1 another search, 2 the same page again, 3 a new list's first page
  } cases[] = {{"alone", 0}, {"another search between", 1}, {"a page asked twice", 2}, {"a list left", 3}};
  for (const Case& c : cases) {
    std::vector<std::string> all;
    std::string last;
    for (int n = 0; n < 6; ++n) {
      HRESULT hr;
      std::vector<std::string> rows = page(last, &hr);
      const std::vector<long> codes = ErrorCodes(bean_);
      if (n == 0 && c.between) {
        HRESULT again;
        if (c.between == 1) Find("(vfid=F101)", "vfid");
        if (c.between == 2) {
          EXPECT_EQ(page(last, &again), rows) << c.what;
        }
        if (c.between == 3) page("", &again);
      }
      all.insert(all.end(), rows.begin(), rows.end());
      if (SUCCEEDED(hr)) break;
      ASSERT_EQ(codes, std::vector<long>{4}) << c.what;
      ASSERT_EQ(rows.size(), 5u) << c.what;
      last = rows.back();
    }
    EXPECT_EQ(all, want) << c.what;
  }
  // A key condition inside an OR is no page of a list: searched as it is.
  EXPECT_EQ(Find("(&(objectClass=VFPROFILE)(|(!(vfid<=F110))(vftitle=t1)))", "vfid", "vfid"),
            (std::vector<std::string>{"F101", "F111", "F112"}));
  // Lists left after their first page, many times over.
  for (int n = 0; n < 40; ++n) {
    HRESULT hr;
    EXPECT_EQ(page("", &hr).size(), 5u) << n;
    ASSERT_EQ(ErrorCodes(bean_), std::vector<long>{4}) << n;
  }
}

TEST_F(Directory, ContextsLogoutAndAnonymousAccess) {
  std::string ctx;
  ILDAPBean* b = LoginBean(kAdmin, kPassword, &ctx);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(ctx.size(), std::string(kAdmin).size() + 33);
  EXPECT_EQ(ctx.find(kPassword), std::string::npos);
  b->Release();
  // Another object (as in another process) logs in with the context id alone.
  ILDAPBean* c = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
  ASSERT_NE(c, nullptr);
  Bstr server("127.0.0.1"), empty(""), blank(" "), uid(kAdmin), loc("2"), context(ctx);
  ASSERT_TRUE(SUCCEEDED(c->Login(1, server, 389, 636, empty, empty, uid, loc, blank, context, 1, empty, empty)));
  Bstr d("rplid=5," + suffix_), v("rplname~{value}~by context"), r;
  EXPECT_TRUE(SUCCEEDED(c->Add(empty, d, v, r.out())));
  EXPECT_TRUE(SUCCEEDED(c->Logout(context)));
  c->Release();
  // After logout the context is gone.
  c = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
  EXPECT_TRUE(FAILED(c->Login(1, server, 389, 636, empty, empty, uid, loc, blank, context, 1, empty, empty)));
  EXPECT_EQ(ErrorCodes(c), std::vector<long>{49});
  // Anonymous: the server version and locations, but nothing else.
  ASSERT_TRUE(SUCCEEDED(c->Login(1, server, 389, 636, empty, empty, empty, loc, empty, empty, 1, empty, empty)));
  Bstr version;
  EXPECT_TRUE(SUCCEEDED(c->GetServerVersion(version.out())));
  EXPECT_EQ(version.str(), "05.00.32.04");
  Bstr f("(objectClass=RESTRICTIONPERMISSION)"), a("rplid"), s("");
  ASSERT_TRUE(SUCCEEDED(c->Search(empty, 2, f, a, 0, s, 0, empty)));
  EXPECT_TRUE(Drain(c).empty());
  Bstr d2("rplid=6," + suffix_);
  EXPECT_TRUE(FAILED(c->Add(empty, d2, v, r.out())));
  c->Release();
}

TEST_F(Directory, PasswordChangeNeedsTheCurrentPassword) {
  ASSERT_TRUE(AddUser(bean_, "2001", "first"));
  std::string ctx;
  ILDAPBean* u = LoginBean("2001", "first", &ctx);
  ASSERT_NE(u, nullptr);
  Bstr dn("userid=2001," + suffix_), bad("usermailboxpsswd~{value}~second~{mv}~wrong"),
      good("usermailboxpsswd~{value}~second~{mv}~first"), c("");
  EXPECT_TRUE(FAILED(u->Modify(dn, bad, c)));
  EXPECT_TRUE(SUCCEEDED(u->Modify(dn, good, c)));
  u->Release();
  ILDAPBean* old = LoginBean("2001", "first");
  EXPECT_EQ(old, nullptr);
  if (old) old->Release();
  ILDAPBean* again = LoginBean("2001", "second");
  ASSERT_NE(again, nullptr);
  again->Release();
  // The user's own context survives the change.
  ILDAPBean* byCtx = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
  Bstr server("127.0.0.1"), empty(""), uid("2001"), loc("2"), context(ctx);
  EXPECT_TRUE(SUCCEEDED(byCtx->Login(1, server, 389, 636, empty, empty, uid, loc, empty, context, 1, empty, empty)));
  byCtx->Release();
}

// With a security profile in the directory a change is checked against its
// policy; the refusal's code names the rule, and the password stays.
TEST_F(Directory, PasswordPolicyRefusesEachRuleByItsCode) {
  ASSERT_TRUE(AddUser(bean_, "2001", "first-Pw1"));
  Bstr dn("userid=2001," + suffix_), c("");
  auto change = [&](ILDAPBean* u, const std::string& fresh, const std::string& current) {
    Bstr v(wendrel::FormatValueString({{"usermailboxpsswd", {fresh, current}}}));
    return u->Modify(dn, v, c);
  };
  {
    // No profile: no policy.
    ILDAPBean* u = LoginBean("2001", "first-Pw1");
    ASSERT_NE(u, nullptr);
    EXPECT_TRUE(SUCCEEDED(change(u, "1234", "first-Pw1")));
    EXPECT_TRUE(SUCCEEDED(change(u, "first-Pw1", "1234")));
    u->Release();
  }
  ASSERT_TRUE(SUCCEEDED(Add("secprofid=1", "secprofname~{value}~Default~{attrib}~minpsswdlen~{value}~4")));
  ASSERT_TRUE(SUCCEEDED(Add("secprofid=2", "secprofname~{value}~Strict~{attrib}~minpsswdlen~{value}~6")));
  struct Case {
    const char* fresh;
    long code;  // 0: accepted
  };
  const Case cases[] = {
      {"k9#", kWdPasswordTooShort},        // the larger minimum (6) holds
      {"k9#Lm", kWdPasswordTooShort},
      {"2001", kWdPasswordTooShort},
      {"zzzzzzz", kWdPasswordRepeated},
      {"345678", kWdPasswordSequence},
      {"fedcba", kWdPasswordSequence},
      {"first-Pw1", kWdPasswordReused},    // the current one
      {"1234", kWdPasswordTooShort},
      {"k9#Lm2", 0},
      {"first-Pw1", kWdPasswordReused},    // now in the history
      {"q7!Rt5", 0},
      {"k9#Lm2", kWdPasswordReused},
      {"345679", 0},                        // not one run
  };
  std::string current = "first-Pw1";
  for (const Case& k : cases) {
    SCOPED_TRACE(k.fresh);
    ILDAPBean* u = LoginBean("2001", current);
    ASSERT_NE(u, nullptr) << "the password in force does not bind";
    HRESULT hr = change(u, k.fresh, current);
    if (k.code) {
      EXPECT_TRUE(FAILED(hr));
      EXPECT_EQ(ErrorCodes(u), std::vector<long>{k.code});
    } else {
      EXPECT_TRUE(SUCCEEDED(hr));
      current = k.fresh;
    }
    u->Release();
  }
  // The mailbox number itself, long enough for the profile.
  ASSERT_TRUE(AddUser(bean_, "20015550", "first-Pw1"));
  ILDAPBean* m = LoginBean("20015550", "first-Pw1");
  ASSERT_NE(m, nullptr);
  Bstr dn2("userid=20015550," + suffix_), v2(wendrel::FormatValueString({{"usermailboxpsswd", {"20015550", "first-Pw1"}}}));
  EXPECT_TRUE(FAILED(m->Modify(dn2, v2, c)));
  EXPECT_EQ(ErrorCodes(m), std::vector<long>{kWdPasswordIsMailbox});
  m->Release();
}

// The history keeps only the newest replaced passwords.
TEST_F(Directory, PasswordHistoryForgetsTheOldest) {
  ASSERT_TRUE(AddUser(bean_, "2001", "pass-0x"));
  ASSERT_TRUE(SUCCEEDED(Add("secprofid=1", "minpsswdlen~{value}~1")));
  Bstr dn("userid=2001," + suffix_), c("");
  std::string current = "pass-0x";
  for (int i = 1; i <= kWdPasswordHistory + 1; ++i) {
    std::string fresh = "pass-" + std::to_string(i) + "x";
    ILDAPBean* u = LoginBean("2001", current);
    ASSERT_NE(u, nullptr);
    Bstr v(wendrel::FormatValueString({{"usermailboxpsswd", {fresh, current}}}));
    ASSERT_TRUE(SUCCEEDED(u->Modify(dn, v, c))) << fresh;
    u->Release();
    current = fresh;
  }
  ILDAPBean* u = LoginBean("2001", current);
  ASSERT_NE(u, nullptr);
  // pass-0x is past the history; pass-2x is still in it.
  Bstr recent(wendrel::FormatValueString({{"usermailboxpsswd", {"pass-2x", current}}}));
  EXPECT_TRUE(FAILED(u->Modify(dn, recent, c)));
  EXPECT_EQ(ErrorCodes(u), std::vector<long>{kWdPasswordReused});
  Bstr oldest(wendrel::FormatValueString({{"usermailboxpsswd", {"pass-0x", current}}}));
  EXPECT_TRUE(SUCCEEDED(u->Modify(dn, oldest, c)));
  u->Release();
  // The history is not readable by other users.
  ASSERT_TRUE(AddUser(bean_, "2002", "other-Pw"));
  ILDAPBean* o = LoginBean("2002", "other-Pw");
  ASSERT_NE(o, nullptr);
  Bstr f("(usermailboxnum=2001)"), a("wdpsswdhistory"), s("");
  ASSERT_TRUE(SUCCEEDED(bean_->Search(c, 2, f, a, 0, s, 0, c)));
  std::vector<std::string> byAdmin = Drain(bean_);
  ASSERT_EQ(byAdmin.size(), 1u);
  EXPECT_NE(byAdmin[0].find("{SSHA256}"), std::string::npos);
  ASSERT_TRUE(SUCCEEDED(o->Search(c, 2, f, a, 0, s, 0, c)));
  for (const std::string& row : Drain(o)) EXPECT_EQ(row.find("SSHA256"), std::string::npos) << row;
  o->Release();
}

// A designer below the directory's lowest supported version is refused at
// the user login; anonymous logins and newer designers pass.
TEST_F(Directory, DesignerBelowTheVersionFloorIsRefused) {
  ASSERT_TRUE(AddUser(bean_, "2001", "first-Pw1"));
  ASSERT_TRUE(SUCCEEDED(Modify("sysserviceid=3", "wdminclientver~{value}~5.0.2")));
  struct Case {
    const char* user;
    const char* version;
    bool ok;
  };
  const Case cases[] = {
      {"2001", "5.0.1", false}, {"2001", "", false}, {"2001", "5.0.2", true}, {"2001", "5.1", true}, {"", "1.0", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.user) + " " + k.version);
    ILDAPBean* b = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
    ASSERT_NE(b, nullptr);
    Bstr server("127.0.0.1"), empty(""), uid(k.user), loc("2"), pw(*k.user ? "first-Pw1" : ""), ver(k.version);
    HRESULT hr = b->Login(1, server, 389, 636, empty, empty, uid, loc, pw, empty, 1, ver, empty);
    EXPECT_EQ(SUCCEEDED(hr), k.ok);
    if (!k.ok) {
      EXPECT_EQ(ErrorCodes(b), std::vector<long>{kWdClientNotSupported});
      Bstr ctx;
      b->GetContextID(ctx.out());
      EXPECT_EQ(ctx.str(), "") << "a refused login made a context";
    }
    b->Release();
  }
}

TEST_F(Directory, TlsLoginChecksTheServerCertificate) {
  ILDAPBean* b = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
  ASSERT_NE(b, nullptr);
  Bstr server("127.0.0.1"), empty(""), uid(kAdmin), loc("2"), pw(kPassword);
  std::string cert = root_.path() + "/tls/server.crt";
  // Another certificate (a second root's) is not trusted.
  TempRoot other;
  ASSERT_TRUE(other.ok());
  setenv("CORVALA_SERVER_ROOT", root_.path().c_str(), 1);
  std::string otherCert = other.path() + "/tls/server.crt";
  b->SetSSL(1);
  Bstr wrong(otherCert);
  EXPECT_TRUE(FAILED(b->Login(1, server, 389, 636, wrong, empty, uid, loc, pw, empty, 1, empty, empty)));
  Bstr none("");
  EXPECT_TRUE(FAILED(b->Login(1, server, 389, 636, none, empty, uid, loc, pw, empty, 1, empty, empty)));
  // A folder holding the certificate, as the certificate database.
  std::string folder = root_.path() + "/certdb";
  ASSERT_TRUE(cvfs::MakeDirs(folder));
  std::string text;
  ASSERT_TRUE(cvfs::ReadWholeFile(cert, text));
  ASSERT_TRUE(cvfs::WriteFileAtomic(folder + "/Wendrel.cer", text));
  Bstr db(folder);
  ASSERT_TRUE(SUCCEEDED(b->Login(1, server, 389, 636, db, empty, uid, loc, pw, empty, 1, empty, empty)));
  Bstr f("(objectClass=NETWLOCATION)"), a("locationid"), s("");
  ASSERT_TRUE(SUCCEEDED(b->Search(empty, 2, f, a, 0, s, 0, empty)));
  EXPECT_EQ(Drain(b), std::vector<std::string>{"2"});
  // An NSS certificate database holding the server's certificate by name.
  std::string nss = root_.path() + "/nssdb", out;
  ASSERT_TRUE(cvfs::MakeDirs(nss));
  ASSERT_EQ(wendrel::util::Run({"certutil", "-N", "-d", "sql:" + nss, "--empty-password"}, "", &out), 0) << out;
  ASSERT_EQ(wendrel::util::Run({"certutil", "-A", "-n", "My System", "-t", "P,,", "-d", "sql:" + nss, "-i", cert}, "",
                               &out),
            0)
      << out;
  ILDAPBean* n = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
  ASSERT_NE(n, nullptr);
  n->SetSSL(1);
  Bstr ndb(nss);
  EXPECT_TRUE(SUCCEEDED(n->Login(1, server, 389, 636, ndb, empty, uid, loc, pw, empty, 1, empty, empty)));
  n->Release();
  // Switching SSL off reconnects in the clear with the same login.
  b->SetSSL(0);
  ASSERT_TRUE(SUCCEEDED(b->Search(empty, 2, f, a, 0, s, 0, empty)));
  EXPECT_EQ(Drain(b), std::vector<std::string>{"2"});
  b->Release();
}

}  // namespace

namespace {

TEST(DirectoryFull, AFullDatabaseReportsItsCode) {
  TempRoot root(500, 1);  // a database of 1 MB
  ASSERT_TRUE(root.ok()) << root.error();
  ILDAPBean* b = LoginBean();
  ASSERT_NE(b, nullptr);
  std::string pad(4000, 'p');
  std::vector<long> codes;
  for (int i = 1; i < 5000 && codes.empty(); ++i) {
    Bstr c(""), dn("vfid=F" + std::to_string(i) + ",o=Wendrel"), v("vfdescription~{value}~" + pad), r;
    if (FAILED(b->Add(c, dn, v, r.out()))) codes = ErrorCodes(b);
  }
  ASSERT_FALSE(codes.empty());
  EXPECT_NE(std::find(codes.begin(), codes.end(), 60656L), codes.end()) << codes[0] << " " << ErrorText(b, "");
  b->Release();
}

}  // namespace
