// The directory's access rules, tried as an attacker would: a logged-in user
// that is not an administrator talks LDAP straight to the server (libldap,
// as ldap-utils do) and through the directory object. Each attack is refused
// with LDAP's insufficient-access code; the allowed case beside it still works.
#include "fixture.h"

#include <corvala/atomicfile.h>

#include <gtest/gtest.h>
#include <ldap.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace wdtest;

namespace {

using Attrs = std::vector<std::pair<std::string, std::vector<std::string>>>;

// A plain LDAP connection on the root's clear port.
class Raw {
 public:
  // ldap_initialize only prepares the handle and opens no connection, so a server that is down
  // shows up as the result of the first Bind, not here.
  explicit Raw(const wendrel::RootInfo& info) {
    if (ldap_initialize(&ld_, ("ldap://127.0.0.1:" + std::to_string(info.ldapPort)).c_str()) != LDAP_SUCCESS) return;
    int v3 = LDAP_VERSION3;
    // The version has to be set before the first operation, because libldap starts a new handle at
    // version 2.
    ldap_set_option(ld_, LDAP_OPT_PROTOCOL_VERSION, &v3);
  }
  ~Raw() {
    if (ld_) ldap_unbind_ext_s(ld_, nullptr, nullptr);
  }
  // The password is taken by value because berval wants a writable char pointer. The return is the
  // plain LDAP result code, and an empty name with an empty password makes an anonymous bind.
  int Bind(const std::string& dn, std::string pw) {
    berval cred{ber_len_t(pw.size()), pw.data()};
    return ldap_sasl_bind_s(ld_, dn.c_str(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, nullptr);
  }
  // ldap_add does not use the operation in mod_op, so LDAP_MOD_ADD merely fills the field here;
  // for Modify it decides what happens to each attribute.
  int Add(const std::string& dn, const Attrs& attrs) { return Write(dn, LDAP_MOD_ADD, attrs, true); }
  int Modify(const std::string& dn, int op, const Attrs& attrs) { return Write(dn, op, attrs, false); }
  int Delete(const std::string& dn) { return ldap_delete_ext_s(ld_, dn.c_str(), nullptr, nullptr); }
  // The names a subtree search finds (empty on an error).
  std::vector<std::string> Find(const std::string& base, const std::string& filter) {
    std::vector<std::string> out;
    LDAPMessage* res = nullptr;
    // Only the entry names matter, and LDAP_NO_ATTRS keeps the server from sending attributes
    // along with them.
    char* noAttrs[] = {const_cast<char*>(LDAP_NO_ATTRS), nullptr};
    // A failed search and a search without matches both give an empty list, so a caller that
    // expects nothing needs some other proof that the connection works.
    if (ldap_search_ext_s(ld_, base.c_str(), LDAP_SCOPE_SUBTREE, filter.c_str(), noAttrs, 0, nullptr, nullptr, nullptr,
                          0, &res) == LDAP_SUCCESS)
      for (LDAPMessage* e = ldap_first_entry(ld_, res); e; e = ldap_next_entry(ld_, e)) {
        char* dn = ldap_get_dn(ld_, e);
        out.push_back(dn ? dn : "");
        // libldap allocates the name for the caller, so it is freed once its copy is in the list.
        ldap_memfree(dn);
      }
    // A result can come back even when the search fails, so it is freed on both paths;
    // ldap_msgfree accepts null.
    ldap_msgfree(res);
    return out;
  }

 private:
  // Builds the null-terminated pointer arrays libldap expects out of attrs, without copying the
  // strings, which must therefore outlive the call. Values go as C strings, so one with an
  // embedded zero byte would be cut short there.
  int Write(const std::string& dn, int op, const Attrs& attrs, bool add) {
    // Both vectors get their full size up front, since the loop hands out pointers into them that
    // a later reallocation would leave dangling.
    std::vector<LDAPMod> mods(attrs.size());
    std::vector<std::vector<char*>> vals(attrs.size());
    std::vector<LDAPMod*> list;
    for (size_t i = 0; i < attrs.size(); ++i) {
      for (auto& v : attrs[i].second) vals[i].push_back(const_cast<char*>(v.c_str()));
      // An attribute with no values becomes an array holding just this null. With LDAP_MOD_DELETE
      // that removes the whole attribute, which is how the rows and tests below delete wduserstate
      // and nextappid.
      vals[i].push_back(nullptr);
      mods[i].mod_op = op;
      mods[i].mod_type = const_cast<char*>(attrs[i].first.c_str());
      mods[i].mod_values = vals[i].data();
      list.push_back(&mods[i]);
    }
    list.push_back(nullptr);
    return add ? ldap_add_ext_s(ld_, dn.c_str(), list.data(), nullptr, nullptr)
               : ldap_modify_ext_s(ld_, dn.c_str(), list.data(), nullptr, nullptr);
  }
  LDAP* ld_ = nullptr;
};

// Starts each test from a fresh root with three sessions: the administrator, user 2001 who tries
// what is forbidden, and user 2002 whose data is the target. Each user has made one application,
// 4343 for 2001 and 4242 for 2002, so a request can be repeated with just the application number
// changed to compare refusal and success.
class Access : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.ok()) << root_.error();
    info_ = root_.Info();
    // The leading comma lets a bare RDN be completed by appending s_: "userid=2001" + s_ is the
    // full name under the suffix.
    s_ = "," + info_.suffix;
    admin_ = LoginBean();
    ASSERT_NE(admin_, nullptr);
    ASSERT_TRUE(AddUser(admin_, "2001", "attacker-pw"));
    ASSERT_TRUE(AddUser(admin_, "2002", "holder-pw"));
    attacker_ = LoginBean("2001", "attacker-pw");
    holder_ = LoginBean("2002", "holder-pw");
    ASSERT_NE(attacker_, nullptr);
    ASSERT_NE(holder_, nullptr);
    // Each holds an application it made (made locked by its maker).
    for (auto [bean, app] : {std::pair{holder_, 4242}, std::pair{attacker_, 4343}}) {
      // In the value strings ~{value}~ parts a name from its value, ~{attrib}~ parts attributes,
      // and ~{mv}~ parts several values of one attribute.
      Bstr c(""), dn("appid=" + std::to_string(app) + "+customerid=1" + s_), r,
          v("volumeid~{value}~1~{attrib}~lockingpc~{value}~PC~{attrib}~lockinguser~{value}~u~{attrib}~appname~{value}~A");
      // The result of Add is not checked here because an add that also takes the lock reports its
      // grant through the error list; the version number read there on the next line, 50100, is
      // the proof that it worked.
      bean->Add(c, dn, v, r.out());
      ASSERT_EQ(ErrorText(bean, "appvernum"), "50100");
    }
    // The policy rows need an existing profile to change. It comes after both users are made, and
    // its minimum of 6 is just met by the six characters of k9#Lm2, the new password used further
    // down.
    ASSERT_EQ(BeanRc(admin_, "add", "secprofid=1", "secprofname~{value}~Default~{attrib}~minpsswdlen~{value}~6"), 0);
  }
  void TearDown() override {
    // googletest runs TearDown even after a failed assertion in SetUp, so some of these may still
    // be null.
    for (ILDAPBean* b : {admin_, attacker_, holder_})
      if (b) b->Release();
  }
  // The first error code of a bean request (0 when it succeeded).
  int BeanRc(ILDAPBean* b, const std::string& op, const std::string& rdn, const std::string& values = "") {
    Bstr c(""), dn(rdn + s_), v(values), r;
    // An op other than "add" or "mod" deletes, so a misspelt one would remove the entry. Modify
    // and Delete take the name first, while Add takes the control string first.
    HRESULT hr = op == "add" ? b->Add(c, dn, v, r.out()) : op == "mod" ? b->Modify(dn, v, c) : b->Delete(dn, c);
    if (SUCCEEDED(hr)) return 0;
    std::vector<long> codes = ErrorCodes(b);
    // A failure that left no code gives -1, so it can be mistaken neither for success nor for a
    // refusal by the access rules.
    return codes.empty() ? -1 : int(codes[0]);
  }
  // A raw connection bound as a user (or as any entry) with its password.
  int AsUser(const std::string& dn, const std::string& pw, const std::function<int(Raw&)>& f) {
    // Each call binds on a connection of its own, so it meets the passwords and rights as the
    // calls before it left them.
    Raw raw(info_);
    int rc = raw.Bind(dn + s_, pw);
    // The offset of 1000 keeps a failed bind apart from the result of f: wrong credentials (49)
    // come back as 1049, while a refused write inside f gives plain 50. f is not run when the bind
    // fails.
    return rc != LDAP_SUCCESS ? 1000 + rc : f(raw);
  }
  // The password is fixed, so this stops working once a test has changed it; later steps then call
  // AsUser with the new one.
  int AsAttacker(const std::function<int(Raw&)>& f) { return AsUser("userid=2001", "attacker-pw", f); }
  int AsAdmin(const std::function<int(Raw&)>& f) { return AsUser(std::string("userid=") + kAdmin, kPassword, f); }

  TempRoot root_;
  wendrel::RootInfo info_;
  std::string s_;
  ILDAPBean* admin_ = nullptr;
  ILDAPBean* attacker_ = nullptr;
  ILDAPBean* holder_ = nullptr;
};

// The rows run from top to bottom on one directory, and the allowed cases build on each other:
// 2003 is added in the first row and changed by later ones, 2004 is added and later deleted, and
// version 50199 of application 4343 is made in one row and removed in the next. Moving or dropping
// a row can break those after it.
TEST_F(Access, EachAttackIsRefusedAndTheAllowedCaseBesideItWorks) {
  // The first name belongs to user 2002 and the second to user 2001; both profiles were made along
  // with the applications in SetUp.
  const std::string profile = "appprofid=4242+customerid=1+appvernum=50100", own = "appprofid=4343+customerid=1+appvernum=50100";
  // extensibleObject permits an entry to hold attributes its other classes do not list, so the
  // schema alone would not reject the flag on an organizationalRole.
  const Attrs fakeAdmin = {{"objectClass", {"organizationalRole", "extensibleObject"}},
                           {"cn", {"evil"}},
                           {"isadministrator", {"1"}},
                           {"userPassword", {"evil-pw"}}};
  // The requests are stored as functions so that building the table sends nothing; the loop below
  // runs them one by one. They capture by reference, so they must not outlive the test body.
  struct Row {
    const char* what;
    std::function<int()> attack, allowed;
  };
  const Row rows[] = {
      // The chain that made a user the administrator.
      {"an entry of one's own that claims isadministrator",
       [&] { return AsAttacker([&](Raw& r) { return r.Add("cn=evil" + s_, fakeAdmin); }); },
       [&] { return BeanRc(admin_, "add", "userid=2003", "usermailboxnum~{value}~2003~{attrib}~userPassword~{value}~pw3"); }},
      {"the same through the directory object",
       [&] {
         return BeanRc(attacker_, "add", "cn=evil",
                       "objectClass~{value}~organizationalRole~{mv}~extensibleObject~{attrib}~cn~{value}~evil~{attrib}~"
                       "isadministrator~{value}~1~{attrib}~userPassword~{value}~evil-pw");
       },
       [&] { return BeanRc(holder_, "mod", profile, "appdescr~{value}~the holder's"); }},
      {"a user entry of one's own",
       [&] {
         return AsAttacker([&](Raw& r) {
           return r.Add("userid=evil" + s_, {{"objectClass", {"WENDRELUSER"}}, {"userid", {"evil"}},
                                              {"isadministrator", {"1"}}, {"userPassword", {"evil-pw"}}});
         });
       },
       [&] { return BeanRc(admin_, "add", "userid=2004", "usermailboxnum~{value}~2004~{attrib}~isadministrator~{value}~1"); }},
      {"one's own administrator flag",
       [&] { return AsAttacker([&](Raw& r) { return r.Modify("userid=2001" + s_, LDAP_MOD_REPLACE, {{"isadministrator", {"1"}}}); }); },
       [&] { return BeanRc(admin_, "mod", "userid=2003", "isadministrator~{value}~1"); }},
      {"one's own administrator flag through the directory object",
       [&] { return BeanRc(attacker_, "mod", "userid=2001", "isadministrator~{value}~1"); },
       [&] { return BeanRc(admin_, "mod", "userid=2003", "isadministrator~{value}~0"); }},
      {"the administrator's password",
       [&] {
         return AsAttacker([&](Raw& r) {
           // Had this gone through, the fresh administrator login at the end of the test would
           // fail.
           return r.Modify(std::string("userid=") + kAdmin + s_, LDAP_MOD_REPLACE, {{"userPassword", {"taken"}}});
         });
       },
       [&] { return AsAdmin([&](Raw& r) { return r.Modify("userid=2003" + s_, LDAP_MOD_REPLACE, {{"userPassword", {"new3"}}}); }); }},
      {"deleting another user",
       [&] { return AsAttacker([&](Raw& r) { return r.Delete("userid=2002" + s_); }); },
       [&] { return BeanRc(admin_, "del", "userid=2004"); }},
      // Another user's working profile.
      {"another user's locked profile",
       [&] { return AsAttacker([&](Raw& r) { return r.Modify(profile + s_, LDAP_MOD_REPLACE, {{"appdescr", {"mine now"}}}); }); },
       [&] { return AsAttacker([&](Raw& r) { return r.Modify(own + s_, LDAP_MOD_REPLACE, {{"appdescr", {"my own"}}}); }); }},
      {"another user's locked profile through the directory object",
       [&] { return BeanRc(attacker_, "mod", profile, "appdescr~{value}~mine now"); },
       [&] { return BeanRc(attacker_, "mod", own, "appdescr~{value}~my own"); }},
      {"deleting another user's locked profile",
       [&] { return AsAttacker([&](Raw& r) { return r.Delete(profile + s_); }); },
       [&] {
         return AsAttacker([&](Raw& r) {
           // A second version under the user's own application. The next row's allowed case
           // deletes it again, which is why the closing search for 50199 must come back empty.
           return r.Add("appprofid=4343+customerid=1+appvernum=50199" + s_,
                        {{"objectClass", {"APPPROFILE"}}, {"appprofid", {"4343"}}, {"customerid", {"1"}}, {"appvernum", {"50199"}}});
         });
       }},
      {"a version of another user's application",
       [&] {
         return AsAttacker([&](Raw& r) {
           // This is the same add that the row before was allowed, with 4242 in place of 4343, so
           // the owner of the application is what makes the difference.
           return r.Add("appprofid=4242+customerid=1+appvernum=50199" + s_,
                        {{"objectClass", {"APPPROFILE"}}, {"appprofid", {"4242"}}, {"customerid", {"1"}}, {"appvernum", {"50199"}}});
         });
       },
       [&] { return AsAttacker([&](Raw& r) { return r.Delete("appprofid=4343+customerid=1+appvernum=50199" + s_); }); }},
      {"a password hidden in one's own profile",
       [&] {
         return AsAttacker([&](Raw& r) {
           // simpleSecurityObject requires userPassword, so class and password have to arrive in
           // one modify. The allowed case writes another attribute of the same entry, which shows
           // that the refusal hangs on what is written and not on the entry.
           return r.Modify(own + s_, LDAP_MOD_ADD, {{"objectClass", {"simpleSecurityObject"}}, {"userPassword", {"x"}}});
         });
       },
       [&] { return AsAttacker([&](Raw& r) { return r.Modify(own + s_, LDAP_MOD_REPLACE, {{"compiledok", {"1"}}}); }); }},
      {"an import link of another user's application",
       [&] {
         // The link names the importing application first: 4242 belongs to user 2002. The allowed
         // case differs only in using 4343.
         return BeanRc(attacker_, "add", "appimpid=4242+customerid=1+appvernum=50100+impedappid=7+impedcustid=1",
                       "appimpid~{value}~4242~{attrib}~customerid~{value}~1~{attrib}~appvernum~{value}~50100~{attrib}~"
                       "impedappid~{value}~7~{attrib}~impedcustid~{value}~1");
       },
       [&] {
         return BeanRc(attacker_, "add", "appimpid=4343+customerid=1+appvernum=50100+impedappid=7+impedcustid=1",
                       "appimpid~{value}~4343~{attrib}~customerid~{value}~1~{attrib}~appvernum~{value}~50100~{attrib}~"
                       "impedappid~{value}~7~{attrib}~impedcustid~{value}~1");
       }},
      {"the service entry of another user's application",
       [&] { return BeanRc(attacker_, "add", "appid=4242+sysserviceid=3", "customerid~{value}~1~{attrib}~appname~{value}~x"); },
       [&] { return BeanRc(attacker_, "add", "appid=4343+sysserviceid=3", "customerid~{value}~1~{attrib}~appname~{value}~x"); }},
      {"a record of another user's multimedia file",
       [&] { return BeanRc(attacker_, "add", "mmfsfileid=M1_4242+mmfsrecid=1+mmfsrectype=14", "mmfsoperationtype~{value}~0"); },
       [&] { return BeanRc(attacker_, "add", "mmfsfileid=M1_4343+mmfsrecid=1+mmfsrectype=14", "mmfsoperationtype~{value}~0"); }},
      {"the lock record of an application held by another",
       [&] {
         return AsAttacker([&](Raw& r) {
           // The value is the caller's real user id, so the refusal cannot be put down to a false
           // name; the same value is accepted on application 4343.
           return r.Modify("appid=4242+customerid=1" + s_, LDAP_MOD_REPLACE, {{"lockinguser", {"2001"}}});
         });
       },
       [&] {
         return AsAttacker([&](Raw& r) {
           return r.Modify("appid=4343+customerid=1" + s_, LDAP_MOD_REPLACE, {{"lockinguser", {"2001"}}});
         });
       }},
      // The password policy and the login's special users.
      {"the security profile's minimum",
       [&] { return AsAttacker([&](Raw& r) { return r.Modify("secprofid=1" + s_, LDAP_MOD_REPLACE, {{"minpsswdlen", {"0"}}}); }); },
       [&] { return BeanRc(admin_, "mod", "secprofid=1", "minpsswdlen~{value}~4"); }},
      {"the security profile through the directory object",
       [&] { return BeanRc(attacker_, "mod", "secprofid=1", "minpsswdlen~{value}~0"); },
       [&] { return BeanRc(admin_, "add", "secprofid=2", "minpsswdlen~{value}~5"); }},
      {"a special user for the designer",
       [&] {
         return AsAttacker([&](Raw& r) {
           return r.Add("specialuserid=2001" + s_, {{"objectClass", {"WDMSPECIALUSER"}}, {"specialuserid", {"2001"}}, {"wdmappid", {"32"}}});
         });
       },
       [&] { return BeanRc(admin_, "add", "specialuserid=2003", "wdmappid~{value}~32"); }},
      {"a special user through the directory object",
       [&] { return BeanRc(attacker_, "add", "specialuserid=2001", "wdmappid~{value}~32"); },
       [&] { return BeanRc(admin_, "mod", "specialuserid=2003", "wdmappid~{value}~32~{mv}~132"); }},
      // The user's own account data, kept by the server.
      {"one's own password, past the policy",
       [&] { return AsAttacker([&](Raw& r) { return r.Modify("userid=2001" + s_, LDAP_MOD_REPLACE, {{"userPassword", {"1"}}}); }); },
       [&] { return BeanRc(attacker_, "mod", "userid=2001", "usermailboxpsswd~{value}~k9#Lm2~{mv}~attacker-pw"); }},
      {"a context secret of one's own",
       [&] { return AsUser("userid=2001", "k9#Lm2", [&](Raw& r) { return r.Modify("userid=2001" + s_, LDAP_MOD_ADD, {{"userPassword", {"{SHA256}x"}}}); }); },
       [&] { return AsUser("userid=2001", "k9#Lm2", [&](Raw& r) { return r.Modify(own + s_, LDAP_MOD_REPLACE, {{"visible", {"0"}}}); }); }},
      {"the account state through the directory object",
       [&] { return BeanRc(attacker_, "mod", "userid=2002", "wduserstate~{value}~1"); },
       [&] { return BeanRc(admin_, "mod", "userid=2001", "wduserstate~{value}~3"); }},
      {"one's own account state",
       [&] { return AsUser("userid=2001", "k9#Lm2", [&](Raw& r) { return r.Modify("userid=2001" + s_, LDAP_MOD_DELETE, {{"wduserstate", {}}}); }); },
       [&] { return BeanRc(admin_, "mod", "userid=2003", "wduserstate~{value}~2"); }},
      {"the organisation entry",
       [&] { return AsUser("userid=2001", "k9#Lm2", [&](Raw& r) { return r.Modify(info_.suffix, LDAP_MOD_ADD, {{"description", {"x"}}}); }); },
       [&] { return BeanRc(attacker_, "add", "rplid=5+apprplid=4343+customerid=1+appvernum=50100", "count~{value}~2"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Requiring exactly this code means that an attempt failing for another reason does not pass
    // as refused: a failed bind would give 1049 and a schema error its own code.
    EXPECT_EQ(row.attack(), LDAP_INSUFFICIENT_ACCESS);
    // The allowed case runs after the refusal, so it also shows that the refused request left the
    // entries it needs usable.
    EXPECT_EQ(row.allowed(), 0);
  }
  // Nothing of the attacks stayed; the allowed writes did.
  Bstr c(""), base(""), f("(|(cn=evil)(userid=evil)(specialuserid=2001)(appvernum=50199))"), a("objectClass"), s("");
  // The 50199 term of the filter covers both applications: the version of 4242 that was refused
  // and the one of 4343 that was made and deleted again.
  ASSERT_TRUE(SUCCEEDED(admin_->Search(base, 2, f, a, 0, s, 0, c)));
  EXPECT_TRUE(Drain(admin_).empty());
  Bstr pf("(appprofid=4242)"), pa("appdescr");
  ASSERT_TRUE(SUCCEEDED(admin_->Search(base, 2, pf, pa, 0, s, 0, c)));
  // The second row's allowed case wrote this text, and two later rows tried to replace it with
  // "mine now". The single element also shows that 4242 still has just one version.
  EXPECT_EQ(Drain(admin_), std::vector<std::string>{"the holder's"});
  // A new login is needed here, since admin_ was logged in before the attempts and its session
  // says nothing about the password now stored.
  ILDAPBean* still = LoginBean(kAdmin, kPassword);
  EXPECT_NE(still, nullptr) << "the administrator's password changed";
  if (still) still->Release();
}

// Only entries under the users' branch count: an entry elsewhere that claims
// the administrator's flag (put there by the server here, as no user can),
// even a WENDRELUSER one level down, cannot log in, so it passes no rule.
TEST_F(Access, OnlyEntriesUnderTheUsersBranchLogIn) {
  // The server's own name, as its components write.
  std::string secret;
  ASSERT_TRUE(wendrel::ReadServerSecret(info_.root, secret, nullptr));
  Raw server(info_);
  // The entries below can be put in place only under the server's own name, so a failed bind here
  // ends the test at once.
  ASSERT_EQ(server.Bind(wendrel::ServerDn(info_.suffix), secret), LDAP_SUCCESS);
  ASSERT_EQ(server.Add("cn=evil" + s_, {{"objectClass", {"organizationalRole", "extensibleObject"}}, {"cn", {"evil"}},
                                        {"isadministrator", {"1"}}, {"userPassword", {"evil-pw"}}}),
            LDAP_SUCCESS);
  // LDAP adds an entry only below an existing parent, so cn=evil has to be there first.
  ASSERT_EQ(server.Add("userid=deep,cn=evil" + s_, {{"objectClass", {"WENDRELUSER"}}, {"userid", {"deep"}},
                                                    {"isadministrator", {"1"}}, {"userPassword", {"evil-pw"}}}),
            LDAP_SUCCESS);
  const Attrs special = {{"objectClass", {"WDMSPECIALUSER"}}, {"specialuserid", {"9"}}, {"wdmappid", {"32"}}};
  for (const char* who : {"cn=evil", "userid=deep,cn=evil"}) {
    SCOPED_TRACE(who);
    EXPECT_EQ(AsUser(who, "evil-pw", [&](Raw& r) { return r.Add("specialuserid=9" + s_, special); }),
              1000 + LDAP_INVALID_CREDENTIALS);
  }
  // The administrator, a user entry with the flag, does it.
  EXPECT_EQ(AsAdmin([&](Raw& r) { return r.Add("specialuserid=9" + s_, special); }), 0);
}

// The administration service connected with a context, or null.
IConfigWizard* Wizard(const std::string& ctx) {
  // The caller owns the returned object and must release it; when Connect fails it is released
  // here and null is returned.
  IConfigWizard* w = Create<IConfigWizard>(L"Wendrel.AOSClient_ConfigWizard", IID_IConfigWizard);
  Bstr c(ctx), tag("32"), server("127.0.0.1");
  if (w && FAILED(w->Connect(c, tag, server))) {
    w->Release();
    w = nullptr;
  }
  return w;
}

// The next application id the service hands out, or -1.
int NextId(IConfigWizard* w) {
  Bstr c(""), u("");
  LONG id = -1;
  return SUCCEEDED(w->GetUnusedAppID(c, u, 0, &id)) ? int(id) : -1;
}

// The application id counter: no user (nor administrator) sets or deletes
// it; the server hands out ids one step at a time, and makes a counter that
// is gone or damaged again past every id in use.
TEST_F(Access, TheIdCounterIsAdvancedByTheServerAlone) {
  const std::string counter = "cn=appid" + s_;
  std::string ctx;
  // The fixture's attacker_ keeps no context id, so a second login as the same user is made to
  // obtain one for the service.
  ILDAPBean* attacker = LoginBean("2001", "attacker-pw", &ctx);
  ASSERT_NE(attacker, nullptr);
  IConfigWizard* ids = Wizard(ctx);
  ASSERT_NE(ids, nullptr);
  int first = NextId(ids);
  EXPECT_GE(first, 1001);
  // 2147483647 is the largest signed 32-bit number, so with it stored the counter would have no
  // next id to give.
  EXPECT_EQ(AsAttacker([&](Raw& r) { return r.Modify(counter, LDAP_MOD_REPLACE, {{"nextappid", {"2147483647"}}}); }),
            LDAP_INSUFFICIENT_ACCESS);
  // The administrator is refused as well: being able to change other entries does not extend to
  // the counter.
  EXPECT_EQ(AsAdmin([&](Raw& r) { return r.Modify(counter, LDAP_MOD_REPLACE, {{"nextappid", {"2147483647"}}}); }),
            LDAP_INSUFFICIENT_ACCESS);
  EXPECT_EQ(AsAttacker([&](Raw& r) { return r.Modify(counter, LDAP_MOD_DELETE, {{"nextappid", {}}}); }),
            LDAP_INSUFFICIENT_ACCESS);
  EXPECT_EQ(AsAttacker([&](Raw& r) { return r.Delete(counter); }), LDAP_INSUFFICIENT_ACCESS);
  // Exactly one more than first, so none of the four refused writes moved the counter.
  EXPECT_EQ(NextId(ids), first + 1);
  // Gone, as a damaged directory may lose it: made again.
  std::string secret;
  ASSERT_TRUE(wendrel::ReadServerSecret(info_.root, secret, nullptr));
  Raw server(info_);
  ASSERT_EQ(server.Bind(wendrel::ServerDn(info_.suffix), secret), LDAP_SUCCESS);
  ASSERT_EQ(server.Delete(counter), LDAP_SUCCESS);
  EXPECT_EQ(NextId(ids), 4344);  // past 4343, the largest application there is
  // No application was made under 4344, so getting 4345 shows that the remade counter is stepped
  // on and not worked out again from the applications at each call.
  EXPECT_EQ(NextId(ids), 4345);
  // A value no id can follow is mended the same way (the ids handed out
  // since, never used for an application, are handed out again).
  ASSERT_EQ(server.Modify(counter, LDAP_MOD_REPLACE, {{"nextappid", {"2147483647"}}}), LDAP_SUCCESS);
  EXPECT_EQ(NextId(ids), 4344);
  ids->Release();
  attacker->Release();
}

// A password change asks for the password: a context's secret, which binds
// as the user too, is not taken as the current password.
TEST_F(Access, APasswordChangeTakesThePasswordNotAContext) {
  std::string ctx;
  ILDAPBean* attacker = LoginBean("2001", "attacker-pw", &ctx);
  ASSERT_NE(attacker, nullptr);
  // The secret is what follows the first colon of the context id. Without a colon find gives npos,
  // and npos + 1 wraps to 0, so the whole string would be used.
  const std::string secretOfContext = ctx.substr(ctx.find(':') + 1);
  // The new password comes first and the current one second, so here the context's secret sits
  // where the current password belongs.
  EXPECT_EQ(BeanRc(attacker, "mod", "userid=2001", "usermailboxpsswd~{value}~k9#Lm2~{mv}~" + secretOfContext),
            LDAP_INVALID_CREDENTIALS);
  // The new password does not bind, so the refused change stored nothing. The function does
  // nothing but return 0, leaving the bind as the one thing tested.
  EXPECT_EQ(AsUser("userid=2001", "k9#Lm2", [](Raw&) { return 0; }), 1000 + LDAP_INVALID_CREDENTIALS);
  EXPECT_EQ(BeanRc(attacker, "mod", "userid=2001", "usermailboxpsswd~{value}~k9#Lm2~{mv}~attacker-pw"), 0);
  EXPECT_EQ(AsUser("userid=2001", "k9#Lm2", [](Raw&) { return 0; }), 0);
  attacker->Release();
}

// The lock holder is shown as the directory knows it, whatever name the
// holder's session gives itself: in a refusal and on the entry.
TEST_F(Access, TheLockHolderIsTheDirectorysIdentity) {
  // User 2002 asks for the lock on 4343 and the refusal is searched for the holder's name.
  // "granted" means the lock was free, and "none" that no lock refusal was reported; both differ
  // from a user id, so either makes the comparison fail.
  auto shownHolder = [&] {
    Bstr e(""), f("(&(objectclass=APPLICATION)(volumeid=1)(lockingpc=PC2)(lockinguser=2002))");
    if (SUCCEEDED(holder_->Lock(e, 1, 1, 4343, f, 0, e))) return std::string("granted");
    IDirErrorList* list = nullptr;
    std::string shown = "none";
    if (FAILED(holder_->GetLastError(&list))) return shown;
    LONG n = 0;
    list->Count(&n);
    for (LONG i = 0; i < n; ++i) {
      IDirError* err = nullptr;
      if (FAILED(list->Item(i, &err))) continue;
      LONG code = 0;
      Bstr text;
      err->Code(&code);
      if (code == kWdLockedByOther && SUCCEEDED(err->Text2(text.out()))) shown = text.str();
      // Each item is a reference of its own and is released in the loop, separately from the list.
      err->Release();
    }
    list->Release();
    return shown;
  };
  auto onEntry = [&] {
    Bstr e(""), app("appid=4343+customerid=1" + s_), f("(objectClass=APPLICATION)"), a("lockinguser");
    return SUCCEEDED(holder_->Search(app, 0, f, a, 0, e, 0, e)) ? Drain(holder_) : std::vector<std::string>{};
  };
  // A session that calls itself 3002 takes the lock as 2001.
  Bstr e(""), unlock("(&(objectclass=APPLICATION)(apppreviousvernum=65535))"),
      claims("(&(objectclass=APPLICATION)(volumeid=1)(lockingpc=PC)(lockinguser=3002))");
  // Application 4343 has been locked since SetUp made it. It is unlocked first so that the next
  // call takes a new lock under the claimed name instead of finding the old one.
  ASSERT_TRUE(SUCCEEDED(attacker_->Lock(e, 1, 1, 4343, unlock, 1, e)));
  // The result is left unchecked because a grant arrives through the error list, as in SetUp; the
  // version read on the next line confirms it.
  attacker_->Lock(e, 1, 1, 4343, claims, 0, e);
  EXPECT_EQ(ErrorText(attacker_, "appvernum"), "50100");
  // The filter said 3002 but the session is logged in as 2001, and 2001 is what the other user is
  // shown.
  EXPECT_EQ(shownHolder(), "2001");
  EXPECT_EQ(onEntry(), std::vector<std::string>{"2001"});
  // The entry made locked by its maker says the same.
  EXPECT_EQ(BeanRc(attacker_, "add", "appid=4344+customerid=1",
                   "volumeid~{value}~1~{attrib}~lockingpc~{value}~PC~{attrib}~lockinguser~{value}~3002"),
            kWdGranted);
  Bstr app("appid=4344+customerid=1" + s_), f("(objectClass=APPLICATION)"), a("lockinguser");
  ASSERT_TRUE(SUCCEEDED(holder_->Search(app, 0, f, a, 0, e, 0, e)));
  EXPECT_EQ(Drain(holder_), std::vector<std::string>{"2001"});
}

// Objects connected with a context (the directory object, the file area,
// the administration service) stop working at its Logout, made by any
// object; what they did before it stays done, nothing after it happens.
TEST_F(Access, ObjectsOfAContextStopAtItsLogout) {
  std::string ctx;
  ILDAPBean* attacker = LoginBean("2001", "attacker-pw", &ctx);
  ASSERT_NE(attacker, nullptr);
  ILDAPBean* byContext = Create<ILDAPBean>(L"Wendrel.LDAPBean", IID_ILDAPBean);
  ASSERT_NE(byContext, nullptr);
  Bstr e(""), host("127.0.0.1"), uid("2001"), loc("2"), blank(" "), context(ctx);
  // This object logs in with the context id alone, so its session rests on the login of attacker
  // and should end with it.
  ASSERT_TRUE(SUCCEEDED(byContext->Login(1, host, 389, 636, e, e, uid, loc, blank, context, 1, e, e)));
  IFileTransfer* files = Create<IFileTransfer>(L"Wendrel.AOSClient_FileTransfer", IID_IFileTransfer);
  ASSERT_NE(files, nullptr);
  Bstr tag("32"), svc("wdfilexfer"), share("_WDAOSFile_");
  ASSERT_TRUE(SUCCEEDED(files->Connect(context, tag, svc, share, host)));
  IConfigWizard* ids = Wizard(ctx);
  ASSERT_NE(ids, nullptr);
  const std::string local = info_.root + "/design.ed";
  ASSERT_TRUE(cvfs::WriteFileAtomic(local, "design"));
  // The server path carries the numbers of application 4343 at version 50100, the user's own, so
  // the first round has a file it may send.
  Bstr lp(local), sp("d:\\tavrin\\apps\\1_4343_50100.ed"), values("volumeid~{value}~1~{attrib}~appname~{value}~N"), r;
  int made = 4400;
  // Tries one request on each connected object plus an add, and returns the four outcomes in
  // order, so the same requests can be compared before and after the logout.
  auto works = [&] {
    std::vector<bool> out;
    Bstr sf("(objectClass=APPLICATION)"), sa("appid");
    out.push_back(SUCCEEDED(byContext->Search(e, 2, sf, sa, 0, e, 0, e)));
    out.push_back(SUCCEEDED(files->SendFileToServer(context, e, lp, sp)));
    out.push_back(NextId(ids) > 0);
    // The number goes up with each call: the first round makes 4400 and the second tries 4401, so
    // the second add cannot fail merely because the entry exists.
    Bstr newApp("appid=" + std::to_string(made++) + "+customerid=1" + s_);
    byContext->Add(e, newApp, values, r.out());
    out.push_back(ErrorText(byContext, "appvernum") == "50100");
    TakeComError();
    return out;
  };
  EXPECT_EQ(works(), (std::vector<bool>{true, true, true, true}));
  // The logout is made by attacker, while works() uses the other three objects, so they have to
  // notice an end they did not cause.
  ASSERT_TRUE(SUCCEEDED(attacker->Logout(context)));
  EXPECT_EQ(works(), (std::vector<bool>{false, false, false, false}));
  Bstr gone("(appid=4401)"), ga("appid");
  // The search goes through admin_, whose own login is untouched by the logout. It looks for 4401
  // because a refused add must also leave no entry behind.
  ASSERT_TRUE(SUCCEEDED(admin_->Search(e, 2, gone, ga, 0, e, 0, e)));
  EXPECT_TRUE(Drain(admin_).empty());
  files->Release();
  byContext->Release();
  ids->Release();
  attacker->Release();
}

// A designer who is not an administrator saves its own application: the
// client marks the working version visible, then commits; the commit shows
// the version as the server. Another user's commit stays refused.
TEST_F(Access, AUserCommitsItsOwnApplication) {
  EXPECT_EQ(BeanRc(holder_, "mod", "appprofid=4242+customerid=1+appvernum=50100", "visible~{value}~1"), 0);
  const std::string commit = "lockingpc~{value}~PC~{attrib}~lockinguser~{value}~2002";
  // The values are the same ones the holder sends next, naming PC and 2002, so the refusal comes
  // from whose session asks and not from the lock data claimed.
  EXPECT_EQ(BeanRc(attacker_, "mod", "appid=4242+customerid=1", commit), kWdLockedByOther);
  EXPECT_EQ(BeanRc(holder_, "mod", "appid=4242+customerid=1", commit), kWdGranted);
  // The commit closes version 50100 and opens the next working version, 50100 + 1.
  EXPECT_EQ(ErrorText(holder_, "appvernum"), "50101");
  Bstr e(""), f("(&(objectClass=APPPROFILE)(appprofid=4242)(visible=1))"), a("appvernum"), sort("");
  ASSERT_TRUE(SUCCEEDED(attacker_->Search(e, 2, f, a, 0, sort, 0, e)));
  // Read by the other user, only the committed version is visible; the new working version 50101
  // does not match visible=1.
  EXPECT_EQ(Drain(attacker_), std::vector<std::string>{"50100"});
}

// Anonymous connections see what the login looks up and nothing else.
TEST_F(Access, AnonymousSeesOnlyTheLoginLookup) {
  Raw anonymous(info_);
  ASSERT_EQ(anonymous.Bind("", ""), LDAP_SUCCESS);
  // This record and the service entry below are added so that their classes have something to
  // find; otherwise an empty answer in the loop would prove nothing.
  ASSERT_EQ(BeanRc(holder_, "add", "mmfsfileid=M1_4242+mmfsrecid=1+mmfsrectype=14", "mmfsoperationtype~{value}~0"), 0);
  ASSERT_EQ(BeanRc(holder_, "add", "appid=4242+sysserviceid=3", "customerid~{value}~1~{attrib}~appname~{value}~x"), 0);
  for (const char* cls : {"APPLICATION", "APPPROFILE", "MMFSRECORD", "APPSERVICE", "WDCOUNTER", "SECURITYPROF",
                          "groupOfNames", "WDMSPECIALUSER"}) {
    SCOPED_TRACE(cls);
    // Find is also empty on an error, so this counts only together with the login look-up below,
    // which must find one entry on the same connection.
    EXPECT_EQ(anonymous.Find(info_.suffix, std::string("(objectClass=") + cls + ")"), std::vector<std::string>{});
  }
  // The login's own look-up, and the same search as a user.
  EXPECT_EQ(anonymous.Find(info_.suffix, "(&(objectClass=WENDRELUSER)(usermailboxnum=2001)(locationid=2))").size(), 1u);
  // Applications 4242 and 4343 have one profile each, which makes 2. The same filter gave the
  // anonymous connection nothing, so it was the access rules that hid them.
  EXPECT_EQ(AsAttacker([&](Raw& r) { return int(r.Find(info_.suffix, "(objectClass=APPPROFILE)").size()); }), 2);
}

}  // namespace
