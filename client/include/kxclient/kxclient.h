// The server client library: plain C exports through which the designer
// creates, opens, locks, saves, exports, imports and deletes applications and
// their voice and fax items on the server. Every export returns a status
// (KXStatus, 0 success). Lists come back as arrays of fixed records, ended by
// an all-zero record, that the caller frees with KXFreeAllocatedMemory.
#pragma once
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(KXCLIENT_BUILD)
#define KXCLIENT_API __attribute__((visibility("default")))
#else
#define KXCLIENT_API
#endif

typedef int KXStatus;

// Status codes.
enum {
  KX_OK = 0,
  KX_DELETE_NOT_FOUND = 16,
  KX_DELETE_LOCKED = 25,
  KX_DELETE_OPEN_HERE = 26,
  KX_OPEN_LOCKED_BY_OTHER = 27,
  KX_ALREADY_OPEN = 28,
  KX_OPEN_DECLINED_OWN_LOCK = 29,
  KX_NO_STATE_RULE = 30,
  KX_SAVEAS_TARGET_OPEN = 31,
  KX_EXPORT_INCOMPLETE = 32,
  KX_SESSION_MISSING = 33,
  KX_LIST_ALLOC = 34,
  KX_INIT_INCOMPLETE_FLAG = 35,
  KX_DIR_SEARCH = 36,
  KX_IMPORT_QUERY = 38,
  KX_SERVICE_DELETE = 42,
  KX_SERVICE_SEARCH = 44,
  KX_SERVICE_UPDATE = 45,
  KX_NOT_OPEN = 48,
  KX_NO_PROGDIR = 49,
  KX_MEDIA_FAILED = 57,
  KX_ENCRYPT_FAILED = 58,
  KX_ANSWER_NO = 59,
  KX_FAILED = 60,
  KX_DISK_FULL = 62,
  KX_DATABASE_FULL = 63,
  KX_MESSAGE_STORE_FULL = 64,
  KX_NO_SERVICE_ENTRY = 65,
  KX_TARGET_IMPORTED = 67,
  KX_TARGET_IN_USE = 68,
  KX_DELETE_IMPORTED = 69,
  KX_DELETE_ASSIGNED = 70,
  KX_MEDIA_FORMAT = 71,
  KX_APPLICATION_LIMIT = 72,
  KX_SESSION_FAILED = 73,
  KX_NO_APPLICATION = 100,
  KX_ID_AND_NAME_EXIST = 101,
  KX_ID_IN_USE = 102,
  KX_NAME_IN_USE = 103,
  KX_IMPORTS_MISSING = 104,
};

// Save types of KXFileSave.
enum { KX_SAVE = 11, KX_SAVE_EXPORT = 12, KX_SAVE_UNDO_EXPORT = 13 };
// Item types and operations.
enum { KX_ITEM_VOICE = 14, KX_ITEM_FAX = 15 };
enum { KX_ITEM_ADD = 21, KX_ITEM_DELETE = 23, KX_ITEM_RENEW_CONFIRMATION = 25 };

// A local calendar time as the nine ints of the C run time's broken-down
// time: seconds, minutes, hours, day of month, month (0-11), years since
// 1900, day of week, day of year, daylight-saving flag.
typedef struct KXTime {
  int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday, tm_yday, tm_isdst;
} KXTime;

// The request of KXFileNew and KXFileOpen (only these four fields are read).
typedef struct KXOpenRequest {
  int customerid;        // 0
  int appid;             // 4
  char appname[424];     // 8 (at most 60 characters are kept)
  int volumeid;          // 432
  int reserved;          // 436
} KXOpenRequest;

// The 1,016-byte application record.
typedef struct KXAppRecord {
  int customerid;               // 0
  int appprofid;                // 4
  int appvernum;                // 8
  int appmediatype;             // 12
  char appdescr[256];           // 16
  char appname[61];             // 272
  int spokennamerecorded;       // 336
  char appspokenname[31];       // 340
  char verffaxnum[21];          // 371
  int verffaxnummodifiable;     // 392
  char verfcontactid[31];       // 396
  int updatepsswdneeded;        // 428
  unsigned char updatepsswd[8]; // 432
  int mntadnthrudial;           // 440
  char expansiondigits[17];     // 444
  int enforcedial;              // 464
  int importable;               // 468
  int compiledok;               // 472
  int comfprmtmodifiable;       // 476
  char lockingpc[31];           // 480
  char lockinguser[40];         // 511
  KXTime lockingdatetime;       // 552
  int volumeid;                 // 588
  int apppreviousvernum;        // 592
  char runfilepath[101];        // 596
  char rllfilepath[101];        // 697
  char misafilepath[101];       // 798
  int visible;                  // 900
  int modnum;                   // 904
  char designfilepath[108];     // 908
} KXAppRecord;

// The recovery record of KXFileOpenOnRecovery (2,044 bytes): two profile
// records in the KXAppRecord layout cut to 1,012 bytes.
typedef struct KXRecoveryRecord {
  unsigned char saved[1012];    // 0
  unsigned char pending[1012];  // 1012
  int reserved;                 // 2024
  int* committedImports;        // 2028 (a pointer slot)
  int* workingImports;          // 2032
  int* committedResPerms;       // 2036
  int* workingResPerms;         // 2040
} KXRecoveryRecord;

typedef struct KXItemRecord {
  short itemid;        // 0
  short itemtype;      // 2: 14 voice, 15 fax
  char name[31];       // 4
  char descr[256];     // 35
} KXItemRecord;

// Import links: elements of three ints; restriction/permission links:
// elements of five ints. Each array ends at an element whose first or second
// int is 0.
typedef struct KXImportLink {
  int customerid, appid, extra;
} KXImportLink;
typedef struct KXResPermLink {
  int v1, v2, v3, rplid, count;
} KXResPermLink;

typedef struct KXImportLinks {
  int customerid;
  int appid;
  KXImportLink* imports;
  KXResPermLink* resperms;
} KXImportLinks;

// List records.
typedef struct KXAppListEntry {
  int customerid;         // 0
  int appid;              // 4
  char appname[61];       // 8
  char appdescr[256];     // 69
  char lockingpc[31];     // 325
  char lockinguser[40];   // 356
  KXTime lockingdatetime; // 396
  int volumeid;           // 432
  int modnum;             // 436
} KXAppListEntry;

typedef struct KXVoiceFormEntry {
  char vfid[6];             // 0
  char vftitle[61];         // 6
  char vfdescription[256];  // 67
} KXVoiceFormEntry;

typedef struct KXLanguageEntry {
  int vpromptlangid;       // 0
  int locallangid;         // 4
  int customerid;          // 8
  char locallangname[32];  // 12
  int reserved;            // 44
  int modnum;              // 48
} KXLanguageEntry;

typedef struct KXResPermEntry {
  int rplid;           // 0
  char rplname[28];    // 4
} KXResPermEntry;

typedef struct KXVolumeEntry {
  int volumenum;       // 0
  char volumetext[8];  // 4
} KXVolumeEntry;

// ---- session
KXCLIENT_API KXStatus KXInitCorvala(int unused1, int customerId, int completeFlag, const char* credential,
                                    const char* loginText, const char* serverAddress, int unused7,
                                    const char* userId, int logLevel, int logInterval, const char* contextId,
                                    const char* locationId, int sslPort, int sslLevel);
KXCLIENT_API KXStatus KXTermCorvala(void);
KXCLIENT_API KXStatus KXGetServerVersion(int unused, const char* unusedText, char* version);
KXCLIENT_API KXStatus KXGetCustProf(int unused, short* minPasswordLength);
KXCLIENT_API KXStatus KXGetUnusedID(int* id);

// ---- applications
KXCLIENT_API KXStatus KXFileNew(const KXOpenRequest* request, KXAppRecord* out);
KXCLIENT_API KXStatus KXFileOpen(const KXOpenRequest* request, KXAppRecord* out);
KXCLIENT_API KXStatus KXFileOpenOnRecovery(const KXRecoveryRecord* record);
KXCLIENT_API KXStatus KXFileClose(int customerId, int appId);
KXCLIENT_API KXStatus KXFileProperties(KXAppRecord* record);
KXCLIENT_API KXStatus KXFileDelete(int customerId, int appId, const char* name, int unused);
KXCLIENT_API KXStatus KXFileSave(int customerId, int appId, int complete, int saveType, KXAppRecord* out);
KXCLIENT_API KXStatus KXFileSaveAs(int customerId, int appId, int complete, int targetCustomerId,
                                   int targetAppId, const char* targetName, int targetVolumeId, int value,
                                   KXAppRecord* out);

// ---- items, media, links and password
KXCLIENT_API KXStatus KXGetDataFromCV(const KXImportLinks* links);
KXCLIENT_API KXStatus KXFileImport(const KXImportLinks* links);
KXCLIENT_API KXStatus KXGetResPermDataFromCV(int customerId, int appId, const KXResPermLink* links);
KXCLIENT_API KXStatus KXResPermUsed(int customerId, int appId, const KXImportLinks* links);
KXCLIENT_API KXStatus KXIsImported(int customerId, int appId, int* imported);
KXCLIENT_API KXStatus KXManipulateItem(int customerId, int appId, int operation, const KXItemRecord* item);
KXCLIENT_API KXStatus KXRecordVoiceItem(int customerId, int appId, const KXItemRecord* item);
KXCLIENT_API KXStatus KXImportVoiceItem(int customerId, int appId, const KXItemRecord* item, const char* wavPath);
KXCLIENT_API KXStatus KXImportFaxItem(int customerId, int appId, const KXItemRecord* item, const char* tiffPath);
KXCLIENT_API KXStatus KXCutCopyPasteItem(int operation, int sourceCustomerId, int sourceAppId,
                                         const KXItemRecord* source, int targetCustomerId, int targetAppId,
                                         const KXItemRecord* target);
KXCLIENT_API KXStatus KXEncryptString(const char* text, unsigned char* field);

// ---- lists
KXCLIENT_API KXStatus KXFilesToDisplay(KXAppListEntry** out, int mode, int customerId, int appId);
KXCLIENT_API KXStatus KXFilesToPump(KXAppListEntry** out, int unused);
KXCLIENT_API KXStatus KXVoiceFormsToDisplay(KXVoiceFormEntry** out);
KXCLIENT_API KXStatus KXLanguagesToDisplay(KXLanguageEntry** out);
KXCLIENT_API KXStatus KXResPermToDisplay(KXResPermEntry** out);
KXCLIENT_API KXStatus KXVolumeToDisplay(KXVolumeEntry** out);
KXCLIENT_API KXStatus KXFreeAllocatedMemory(void* array);

KXCLIENT_API KXStatus KXAttachView(void);
KXCLIENT_API KXStatus KXDetachView(void);
KXCLIENT_API KXStatus KXAboutDlg(void);

#ifdef __cplusplus
}
#endif
