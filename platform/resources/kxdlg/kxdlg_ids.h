// Control and string ids of the dialog module kxdlg.
#pragma once

// "Custom DazozErorus" (DIALOG_ADDPB).
#define IDC_ADDPB_NAME 151
#define IDC_ADDPB_LIST 186
#define IDC_ADDPB_SETUP 136
#define IDC_ADDPB_ADD 137
#define IDC_ADDPB_DELETE 138

// "Name Conflicts" (DIALOG_CONFLICTS) and "Clipboard Contents" (DIALOG_CLIPBOARD).
#define IDC_CLIP_LIST 300
#define IDC_CONFLICT_RENAME 301
#define IDC_CONFLICT_SKIP 302
#define IDC_CONFLICT_EXISTING 303
#define IDC_CONFLICT_NEWNAME 103
#define IDC_CLIP_HEAD1 310
#define IDC_CLIP_HEAD2 311
#define IDC_CLIP_HEAD3 312
#define IDC_CONFLICT_NEWNAME_LABEL 313

// The Help button of the model's dialogs.
#define IDC_MODEL_HELP 9

// Strings.
#define IDS_MISSING_INCLUDE 7
