// The voice-messaging server's in-process COM components:
//   "Wendrel.LDAPBean"                 ILDAPBean      the directory
//   "Wendrel.AOSClient_ConfigWizard"   IConfigWizard  the administration service
//   "Wendrel.AOSClient_FileTransfer"   IFileTransfer  the file area
//   "Wendrel.PwdEncoder"               IPwdEncoder    password encoding
// Create them with CLSIDFromProgID and CoCreateInstance(CLSCTX_INPROC_SERVER)
// (<com/com.h>); the module libwendrel.so is loaded on first use.
//
// Operations stand in interface order: slots 0-2 are IUnknown's, 3-6
// IDispatch's, and the number before each operation below is its slot.
// Reserved slots answer E_NOTIMPL. Every text is a BSTR; out texts and out
// objects belong to the caller. All of them find the server through the
// server root (<server/serverroot.h>).
//
// Failures: ILDAPBean keeps the errors of its last failed operation for
// GetLastError; the other three set the thread's error information with the
// description "code#text".
#pragma once
#include <com/com.h>

#define WENDREL_RESERVED(n) \
  virtual HRESULT Reserved##n() { return E_NOTIMPL; }

// Codes of the directory's error list beside LDAP's own result codes.
enum WendrelCode : LONG {
  kWdSizeLimit = 4,            // LDAP sizeLimitExceeded: the entries so far stay readable
  kWdDatabaseFull = 60656,     // the directory's database is full
  kWdDiskFull = 60657,         // the server's disk is full
  kWdMessageStoreFull = 60658, // the multimedia (message) store is full
  kWdGranted = 60775,          // an application lock, creation or commit was granted
  kWdApplicationLimit = 60910, // the server's application limit is reached
  kWdLockedByOther = 60776,    // the application is locked by another user
  kWdNoSuchApplication = 60777,// the application entry does not exist
  kWdBadValueString = 60778,   // an attribute-value string could not be read
  kWdNotLoggedIn = 60779,      // no login (or the context id is not valid)
  kWdBadFilter = 60780,        // a lock filter could not be read
  kWdPasswordExpiring = 36110, // login granted; the password expires soon
  kWdPasswordExpired = 54734,  // login granted for the password change only
  kWdAccountLocked = 54732,    // the account is locked: no login
  kWdPasswordIsMailbox = 54736,// a new password equal to the mailbox number
  kWdPasswordRepeated = 54737, // a new password of one character repeated
  kWdPasswordSequence = 54738, // a new password of consecutive characters (1234, dcba)
  kWdPasswordTooShort = 54740, // a new password below the security profile's minpsswdlen
  kWdPasswordReused = 54742,   // a new password that is the current or a recent one
  kWdClientNotSupported = 60687, // the designer's version is below wdminclientver
};

// How many replaced passwords a user's entry remembers.
constexpr int kWdPasswordHistory = 5;

// One error of ILDAPBean's list.
struct IDirError : IDispatch {
  /*7*/ virtual HRESULT Code(LONG* code) = 0;
  /*8*/ WENDREL_RESERVED(8)
  /*9*/ virtual HRESULT Level(LONG* level) = 0;
  /*10*/ WENDREL_RESERVED(10)
  /*11*/ virtual HRESULT Attribute(BSTR* name) = 0;
  /*12*/ WENDREL_RESERVED(12)
  /*13*/ virtual HRESULT Text1(BSTR* text) = 0;
  /*14*/ WENDREL_RESERVED(14)
  /*15*/ virtual HRESULT Text2(BSTR* text) = 0;
};
inline const IID IID_IDirError = {0xB705F819, 0xBA37, 0x4241, {0x85, 0x43, 0xAF, 0x74, 0xDB, 0x2C, 0xDF, 0xFC}};

struct IDirErrorList : IDispatch {
  /*7*/ WENDREL_RESERVED(7)
  /*8*/ WENDREL_RESERVED(8)
  /*9*/ WENDREL_RESERVED(9)
  /*10*/ virtual HRESULT Count(LONG* count) = 0;
  /*11*/ virtual HRESULT Item(LONG index, IDirError** error) = 0;
};
inline const IID IID_IDirErrorList = {0x5A083306, 0xA3C6, 0x4561, {0xA3, 0x93, 0xA0, 0x6D, 0xF7, 0x9B, 0x90, 0x7A}};

// The directory. Texts passed in:
// - attribute-value strings: name "~{value}~" value, pieces joined by
//   "~{attrib}~"; several values of one attribute joined by "~{mv}~". Inside a
//   value, "~{" is written "~{~}" (wendrel::EscapeValue); any other "~{" that
//   is not a separator is refused.
// - GetNext texts: the requested attributes' values in the order asked,
//   joined by "~{value}~", several values by "~{mv}~", each escaped the same way.
// - filters: LDAP search filters; the caller escapes its values (RFC 4515).
// Login: an empty user id binds anonymously (the server version, the
// locations and the user lookup are readable); a user id (mailbox number),
// location id and password bind as that WENDRELUSER and make a context; a
// context id alone ("userid:secret", under 64 characters, given by
// GetContextID) binds as its user from any process until Logout ends it,
// or until it has gone unused for the root's context_idle_seconds (12 hours
// by default; <server/serverroot.h>). What each user may write is the
// directory's access rules' to say (root.cpp): no user makes itself an
// administrator, and only the lock holder writes an application's data.
// SetSSL(1) makes the following requests go over TLS, the server certificate
// checked against certDb: a PEM file, a folder of PEM/.cer files, or an NSS
// database folder (cert9.db; its certificates trusted "P" or "C").
// A user's wduserstate (written by an administrator) answers a login with a
// good password: 1 kWdAccountLocked (no login), 2 kWdPasswordExpired and 3
// kWdPasswordExpiring (the login and its context are made all the same, so
// the password can be changed); a password change clears state 2.
// Password change: Modify of the user's entry with the one attribute
// usermailboxpsswd holding "new~{mv}~current". When a SECURITYPROF entry
// exists its policy applies: the new password has at least minpsswdlen
// characters (the largest of the profiles), is not trivial (the mailbox
// number, one repeated character, a run of consecutive characters) and is
// neither the current password nor one of the last kWdPasswordHistory
// replaced ones (kept hashed in the user's wdpsswdhistory).
// A user login whose designer version (Login's version text) sorts byte-wise
// before sysserviceid=3's wdminclientver is refused with kWdClientNotSupported.
//
// Applications, DN "appid=A+customerid=C,<suffix>" (the server's own
// operations; a granted one fails with the error list 60775 followed by one
// record per value: attribute "currentedfilepath", "newedfilepath",
// "appvernum", value in Text1):
//   Add     creates the application locked by the caller, with a first,
//           hidden working version 50100 (profile visible 0, previous 65535);
//   Lock    locks it for the caller (the filter's volumeid, lockingpc and
//           lockinguser are recorded) and hands out the working version;
//           GetNext then gives "new path~{value}~current path";
//   Modify  (the holder) commits: the working version becomes the visible
//           current one, the old current is marked deleted, and a new hidden
//           working version follows whose apppreviousvernum is the committed;
//   Lock with unlock 1 unlocks (a working version changed since it was made
//           is dropped); Delete removes the entry and marks its versions
//           deleted; ConfigWizard::CleanUpDeleted removes marked versions
//           with their APPIMP and APPRPL links.
// Another user's lock, unlock, commit or delete is refused by the directory
// (60776 beside LDAP's code). Design files are at the server paths
// "d:\tavrin\apps\C_A_V.ed"; the multimedia file id (misafilepath) is "MC_A".
//
// Multimedia records: MMFSRECORD entries (mmfsfileid+mmfsrecid+mmfsrectype)
// with their files under the root's mmfs/<file id>/ (type 14 voice, 15 fax).
// A Modify naming destmmfsfileid copies the record (MMFSRECORD name) or every
// record of the file (MMFSFILE name) there; mmfsoperationtype 24 moves instead.
// Ports 389 and 636 given to Login stand for the ports the server root
// records; any other port is used as given.
struct ILDAPBean : IDispatch {
  /*7*/ WENDREL_RESERVED(7)
  /*8*/ virtual HRESULT Add(BSTR contextId, BSTR dn, BSTR values, BSTR* result) = 0;
  /*9*/ virtual HRESULT Search(BSTR base, LONG scope, BSTR filter, BSTR attributes, LONG option,
                               BSTR sortAttribute, LONG reserved, BSTR contextId) = 0;
  /*10*/ virtual HRESULT GetNext(BSTR* values) = 0;
  /*11*/ virtual HRESULT Modify(BSTR dn, BSTR values, BSTR contextId) = 0;
  /*12*/ virtual HRESULT Delete(BSTR dn, BSTR contextId) = 0;
  /*13*/ virtual HRESULT GetContextID(BSTR* contextId) = 0;
  /*14*/ virtual HRESULT Logout(BSTR contextId) = 0;
  /*15*/ WENDREL_RESERVED(15)
  /*16*/ WENDREL_RESERVED(16)
  /*17*/ virtual HRESULT GetLastError(IDirErrorList** errors) = 0;
  /*18*/ WENDREL_RESERVED(18)
  /*19*/ virtual HRESULT Lock(BSTR base, LONG scope, LONG customerId, LONG appId, BSTR filter,
                             LONG unlock, BSTR contextId) = 0;
  /*20*/ virtual HRESULT SetSSL(LONG on) = 0;
  /*21*/ WENDREL_RESERVED(21)
  /*22*/ WENDREL_RESERVED(22)
  /*23*/ WENDREL_RESERVED(23)
  /*24*/ virtual HRESULT Login(LONG mode, BSTR server, LONG port, LONG sslPort, BSTR certDb,
                              BSTR suffix, BSTR userId, BSTR locationId, BSTR password,
                              BSTR contextId, LONG flags, BSTR version, BSTR clientAddress) = 0;
  /*25*/ virtual HRESULT GetServerVersion(BSTR* version) = 0;
};
inline const IID IID_ILDAPBean = {0x144BB93F, 0x07B4, 0x4F65, {0x96, 0xF6, 0x0C, 0x48, 0x53, 0xE8, 0x84, 0x4E}};
inline const CLSID CLSID_LDAPBean = {0xDB033319, 0xB32A, 0x45F4, {0xB1, 0x92, 0x31, 0xBF, 0xD5, 0x7F, 0x40, 0x9D}};

struct IKeycode : IDispatch {
  /*7*/ virtual HRESULT SwitchType(SHORT* type) = 0;
};
inline const IID IID_IKeycode = {0x343CB4E7, 0xE13E, 0x4B4F, {0xAB, 0xE2, 0xBD, 0x2B, 0x83, 0xC9, 0xE9, 0x53}};

struct IConfigWizard : IDispatch {
  WENDREL_RESERVED(7) WENDREL_RESERVED(8) WENDREL_RESERVED(9) WENDREL_RESERVED(10)
  WENDREL_RESERVED(11) WENDREL_RESERVED(12) WENDREL_RESERVED(13) WENDREL_RESERVED(14)
  WENDREL_RESERVED(15) WENDREL_RESERVED(16) WENDREL_RESERVED(17) WENDREL_RESERVED(18)
  WENDREL_RESERVED(19) WENDREL_RESERVED(20) WENDREL_RESERVED(21) WENDREL_RESERVED(22)
  WENDREL_RESERVED(23) WENDREL_RESERVED(24) WENDREL_RESERVED(25) WENDREL_RESERVED(26)
  WENDREL_RESERVED(27)
  /*28*/ virtual HRESULT Connect(BSTR contextId, BSTR tag, BSTR server) = 0;
  /*29*/ WENDREL_RESERVED(29)
  /*30*/ virtual HRESULT GetUnusedAppID(BSTR contextId, BSTR userId, LONG type, LONG* appId) = 0;
  /*31*/ WENDREL_RESERVED(31)
  /*32*/ virtual HRESULT GetKeycode(BSTR contextId, BSTR userId, IKeycode** keycode) = 0;
  /*33*/ WENDREL_RESERVED(33)
  /*34*/ virtual HRESULT StartVersionManager(BSTR contextId, BSTR userId, LONG a, LONG b) = 0;
  /*35*/ virtual HRESULT CleanUpDeleted(BSTR contextId, BSTR userId, LONG a) = 0;
  WENDREL_RESERVED(36) WENDREL_RESERVED(37) WENDREL_RESERVED(38) WENDREL_RESERVED(39)
  WENDREL_RESERVED(40) WENDREL_RESERVED(41) WENDREL_RESERVED(42) WENDREL_RESERVED(43)
  WENDREL_RESERVED(44)
  /*45*/ virtual HRESULT GetLdapSuffix(BSTR* suffix) = 0;
};
inline const IID IID_IConfigWizard = {0x02B8E0DC, 0xAAD6, 0x4638, {0xB1, 0xAD, 0x94, 0xCD, 0xFC, 0x85, 0x15, 0x2F}};
inline const CLSID CLSID_ConfigWizard = {0xCB15C68E, 0x9E83, 0x48E9, {0xBF, 0x90, 0xD4, 0xEE, 0xB1, 0x2D, 0x5C, 0xD7}};

// Server paths are Windows paths ("d:\tavrin\ssl\Wendrel.cer"); drive X maps
// to the folder files/x under the server root. A server path that leaves the
// root (".." components, a symbolic link on the way, a UNC path) is refused.
struct IFileTransfer : IDispatch {
  /*7*/ virtual HRESULT Connect(BSTR contextId, BSTR tag, BSTR service, BSTR share, BSTR server) = 0;
  /*8*/ virtual HRESULT SendFileToClient(BSTR contextId, BSTR userId, BSTR serverPath, BSTR localPath) = 0;
  /*9*/ virtual HRESULT SendFileToServer(BSTR contextId, BSTR userId, BSTR localPath, BSTR serverPath) = 0;
  /*10*/ virtual HRESULT SendMMFSRecord(BSTR contextId, BSTR userId, BSTR localFile, BSTR serverFile,
                                       LONG record, LONG kind, LONG reserved) = 0;
  WENDREL_RESERVED(11) WENDREL_RESERVED(12) WENDREL_RESERVED(13) WENDREL_RESERVED(14)
  WENDREL_RESERVED(15) WENDREL_RESERVED(16)
  /*17*/ virtual HRESULT FetchTimeStamp(BSTR contextId, BSTR userId, BSTR localPath, BSTR serverPath) = 0;
  /*18*/ virtual HRESULT CompareTimeStamp(BSTR contextId, BSTR userId, BSTR localPath, BSTR serverPath,
                                         LONG* same) = 0;
};
inline const IID IID_IFileTransfer = {0x8E792C65, 0xB45E, 0x4713, {0x82, 0x52, 0xA1, 0x32, 0x06, 0x0A, 0xE9, 0xF7}};
inline const CLSID CLSID_FileTransfer = {0xCB15C68E, 0x9E83, 0x48E9, {0xBF, 0x90, 0xD4, 0xEE, 0xB1, 0x2D, 0x5C, 0xD8}};

struct IPwdEncoder : IDispatch {
  /*7*/ virtual HRESULT Encode(BSTR password, BSTR* encoded) = 0;
};
inline const IID IID_IPwdEncoder = {0xB008E428, 0x10EC, 0x4C52, {0x93, 0x5C, 0x7B, 0x5E, 0x5A, 0xCA, 0x21, 0xAF}};
inline const CLSID CLSID_PwdEncoder = {0xCB15C68E, 0x9E83, 0x48E9, {0xBF, 0x90, 0xD4, 0xEE, 0xB1, 0x2D, 0x5C, 0xD9}};
