// Ids of the test resources.
#pragma once
#define IDS_GREETING 1
#define IDS_LONG 17
#define IDS_CAPTION 8002
#define IDD_ABOUT 100
#define IDC_NAME 1001
#define IDM_MAIN 200
#define IDM_OPEN 201
#define IDM_EXIT 202
#define IDA_MAIN 300
#define IDB_TEST 400
#define IDR_DATA 500
int NotARcLine(void);  // C declarations in headers are ignored
