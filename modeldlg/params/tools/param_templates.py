#!/usr/bin/env python3
"""Lays out the parameter forms' dialog templates and writes them into the
dialog module's resource script, between the params group's markers.

Rules: 7-unit margins; labels left of their fields; related controls boxed;
Done, Cancel and Help in a row at the bottom right (50 x 14, 4 apart); key
grids with one column per key under its key name and one row per action
with the action's text on the left.

Usage: param_templates.py path/to/kxdlg.rc
"""
import sys

BEGIN = "// params group: parameter forms (laid out by modeldlg/params/tools/param_templates.py)"
END = "// params group: end of parameter forms"

KEYS16 = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "*", "#", "A", "B", "C", "D"]
KEYS12 = KEYS16[:12]
KEYMAP = ["1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "0", "#", "A", "B", "C", "D"] + \
    ["SK%d" % i for i in range(1, 13)]


def q(text):
    return '"' + text.replace('"', '""') + '"'


class Dialog:
    def __init__(self, name, caption, width, height):
        self.name, self.caption, self.width, self.height = name, caption, width, height
        self.lines = []

    def add(self, line):
        self.lines.append("  " + line)

    def ltext(self, text, x, y, w, h=8, id=-1):
        self.add("LTEXT %s, %d, %d, %d, %d, %d" % (q(text), id, x, y, w, h))

    def ctext(self, text, x, y, w, h=8, id=-1):
        self.add("CTEXT %s, %d, %d, %d, %d, %d" % (q(text), id, x, y, w, h))

    def edit(self, id, x, y, w, h=12, extra=""):
        self.add("EDITTEXT %d, %d, %d, %d, %d, ES_AUTOHSCROLL | WS_TABSTOP%s" % (id, x, y, w, h, extra))

    def check(self, text, id, x, y, w, h=10, extra=""):
        self.add("AUTOCHECKBOX %s, %d, %d, %d, %d, %d, WS_TABSTOP%s" % (q(text), id, x, y, w, h, extra))

    def radio(self, text, id, x, y, w, h=10, group=False):
        self.add("AUTORADIOBUTTON %s, %d, %d, %d, %d, %d%s" % (q(text), id, x, y, w, h,
                                                             ", WS_TABSTOP | WS_GROUP" if group else ""))

    def button(self, text, id, x, y, w=50, h=14):
        self.add("PUSHBUTTON %s, %d, %d, %d, %d, %d, WS_TABSTOP" % (q(text), id, x, y, w, h))

    def group(self, text, x, y, w, h, id=-1):
        self.add("GROUPBOX %s, %d, %d, %d, %d, %d" % (q(text), id, x, y, w, h))

    def buttons(self, help=True):
        y = self.height - 21
        names = [("Done", 1, True), ("Cancel", 2, False)] + ([("Help", 9, False)] if help else [])
        x = self.width - 7 - len(names) * 50 - (len(names) - 1) * 4
        for text, id, default in names:
            kind = "DEFPUSHBUTTON" if default else "PUSHBUTTON"
            self.add("%s %s, %d, %d, %d, 50, 14, WS_TABSTOP%s" % (kind, q(text), id, x, y,
                                                                 " | WS_GROUP" if default else ""))
            x += 54

    def text(self):
        out = ["%s DIALOG 20, 20, %d, %d" % (self.name, self.width, self.height),
               "STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU",
               "CAPTION %s" % q(self.caption), 'FONT 8, "MS Sans Serif"', "BEGIN"]
        return "\n".join(out + self.lines + ["END", ""])


def rows_form(name, caption, edits, checks, label_w=110, width=None):
    """Labelled numeric edits, then check boxes, in one box."""
    width = width or 7 + 6 + label_w + 4 + 60 + 6 + 7
    inner = len(edits) * 16 + len(checks) * 14 + 16
    d = Dialog(name, caption, width, inner + 7 + 7 + 28)
    d.group("Parameters", 7, 7, width - 14, inner)
    y = 20
    for label, id in edits:
        d.ltext(label, 13, y + 2, label_w)
        d.edit(id, 13 + label_w + 4, y, 60)
        y += 16
    for label, id in checks:
        d.check(label, id, 13, y, width - 26)
        y += 14
    d.buttons()
    return d


def key_grid(d, x, y, keys, rows, label_w, ids, header=True, group_by_key=True, checks=False):
    """rows: texts; ids(r, k): control id. One column (12 units) a key."""
    col = 12
    if header:
        for k, key in enumerate(keys):
            d.ctext(key, x + label_w + k * col, y, col, 8)
        y += 10
    for r, text in enumerate(rows):
        d.ltext(text, x, y + 1 + r * 12, label_w - 2)
    # Column by column, so that the buttons of one key form one group.
    for k in range(len(keys)):
        for r in range(len(rows)):
            cx, cy = x + label_w + k * col + 2, y + r * 12
            if checks:
                d.check("", ids(r, k), cx, cy, 10, 10)
            else:
                d.radio("", ids(r, k), cx, cy, 10, 10, group=(r == 0))
    return y + len(rows) * 12


def build():
    out = []
    out.append(rows_form("DIALOG_VRECPARMS", "VREntry Parameters",
                         [("No Ans Repeat:", 601), ("Time To Wait (msecs):", 602), ("Wrong Ans Repeat:", 603)],
                         [("Wrong Ans Resets No Ans", 441), ("Ignore File Errors", 442),
                          ("Dont Repeat Main Prompt", 443)]))
    out.append(rows_form("DIALOG_MENUPARMS_NA2", "Menu Parameters",
                         [("No Ans Repeat:", 471), ("Time Between Prompt:", 472), ("Wrong Ans Repeat:", 474)],
                         [("Wrong Ans Resets No Ans", 475), ("Ignore Previous Type-Ahead", 476),
                          ("Ignore File Errors", 477), ("Interrupt Main Prompt", 478), ("Interrupt Err Msgs", 479),
                          ("Don't Repeat Prompt on Error", 480)]))

    d = Dialog("RZ_VCE_PLYVCE_PARM", "Play Parameters", 208, 136)
    d.group("Long Skip (msecs)", 7, 7, 194, 44)
    d.ltext("Forward:", 13, 21, 60); d.edit(601, 77, 19, 60)
    d.ltext("Backward:", 13, 35, 60); d.edit(602, 77, 33, 60)
    d.group("Short Skip (msecs)", 7, 55, 194, 44)
    d.ltext("Forward:", 13, 69, 60); d.edit(603, 77, 67, 60)
    d.ltext("Backward:", 13, 83, 60); d.edit(604, 77, 81, 60)
    d.check("Ignore File Errors", 441, 7, 103, 120)
    d.buttons()
    out.append(d)

    d = Dialog("RZ_VCE_PLYVCE_SPARM", "Speech Play Parameters", 230, 232)
    d.group("Recognition", 7, 7, 216, 76)
    labels = [("Confidence Threshold:", 601), ("Minimum Confidence:", 602), ("Vocabulary ID:", 603),
              ("Subvocabulary ID:", 604)]
    y = 20
    for text, id in labels:
        d.ltext(text, 13, y + 2, 110); d.edit(id, 127, y, 60); y += 15
    d.group("Commands", 7, 87, 216, 90)
    y = 100
    for text, id in [("Command to Top:", 606), ("Command to Forward Long:", 607),
                     ("Command to Backward Long:", 605), ("Command to Forward Short:", 608),
                     ("Command to Backward Short:", 609)]:
        d.ltext(text, 13, y + 2, 110); d.edit(id, 127, y, 60); y += 15
    d.group("Recognition Mode", 7, 181, 216, 24, id=10)
    d.radio("Continuous", 701, 13, 191, 80, group=True)
    d.radio("Discrete", 702, 110, 191, 80)
    d.buttons()
    out.append(d)

    d = Dialog("RZ_ADL_RESADR_PARM", "Filter Type", 276, 170)
    d.check("All Address Types", 441, 7, 7, 120)
    d.group("Address Types", 7, 21, 262, 122)
    names = ["Local", "AMIS", "Enterprise Network", "Digital Network", "Loopback", "Phone", "Local Broadcast",
             "Customer Distribution List", "Personal Distribution List", "System", "Phone On Network",
             "Network Broadcast", "Unknown", "Network Location Broadcast", "Local Location Broadcast"]
    for i, text in enumerate(names):
        x = 13 if i < 8 else 141
        y = 33 + (i if i < 8 else i - 8) * 13
        d.check(text, 442 + i, x, y, 122)
    d.buttons()
    out.append(d)

    # Key grids.
    d = Dialog("DIALOG_GETTONEPARMS_NA2", "Tone Parameters", 7 + 6 + 110 + 16 * 12 + 6 + 7, 130)
    d.group("Keys", 7, 7, d.width - 14, 76)
    key_grid(d, 13, 19, KEYS16, ["Keys to Accept", "Keys to Ignore", "Keys to Terminate Entry",
                                 "Keys to Terminate && Save"], 110,
             lambda r, k: 401 + 16 * r + k)
    d.check("Clear Previous Type-Ahead", 465, 7, 89, 140)
    d.buttons()
    out.append(d)

    width = 7 + 6 + 110 + 12 * 12 + 6 + 7
    d = Dialog("DIALOG_RECPARMS", "Record Parameters", width, 250)
    d.group("Record Information", 7, 7, width - 14, 90)
    d.ltext("Min Record Length to Keep:", 13, 21, 110); d.edit(571, 127, 19, 60)
    d.check("Clear Previous Type-Ahead", 484, 13, 36, 140)
    d.check("Play Tone Before Record", 485, 13, 50, 140)
    key_grid(d, 13, 64, KEYS12, ["Keys to Terminate Recording"], 110, lambda r, k: 486 + k, checks=True)
    d.group("Menu Supervision", 7, 101, width - 14, 120)
    d.ltext("Times to Play Menu; -1=Infinite:", 13, 115, 110); d.edit(572, 127, 113, 60)
    ids = [401, 417, 433, 449, 501, 467]
    key_grid(d, 13, 131, KEYS12, ["Keys to Accept", "Keys to Listen", "Keys to Re-record",
                                  "Keys to Continue Recording", "Keys to Abort", "Keys to Ignore"], 110,
             lambda r, k: ids[r] + k)
    d.buttons()
    out.append(d)

    rows = ["Keys to Repeat", "Keys to Repeat (With Intro)", "Keys for Next Message", "Keys for Previous Message",
            "Keys to Delete", "Keys to Delete/Get Next Msg", "Keys to Exit", "Keys to Continue ",
            "Keys for User Define 1", "Keys for User Define 2", "Ignore"]
    width = 7 + 6 + 110 + 12 * 12 + 6 + 7
    d = Dialog("DIALOG_MULS", "Multi-Message Parameters", width, 330)
    d.ltext("Number of Messages to Play:", 7, 9, 100); d.edit(571, 111, 7, 50)
    d.ltext("(-1 = Infinite)", 165, 9, 60)
    d.group("Keys", 7, 23, width - 14, 158)
    key_grid(d, 13, 35, KEYS12, rows, 110, lambda r, k: 601 + 12 * r + k)
    d.check("Clear Previous Type-Ahead", 484, 7, 187, 140)
    d.check("Go back to Beginning After End", 485, 7, 201, 140)
    d.group("Playing Order", 7, 215, width - 14, 92)
    orders = ["Get First then Next Sequential", "Get Last then Previous Sequential",
              "User Get First then Next Sequential", "User Get Last then Previous Sequential",
              "Get Random then Next Sequential", "Get Random then Previous Sequential", "Get All Random"]
    for i, text in enumerate(orders):
        d.radio(text, 733 + i, 13, 227 + i * 11, 200, group=(i == 0))
    d.buttons()
    out.append(d)

    d = Dialog("DIALOG_MSGPARM", "Message Parameters", 240, 168)
    d.check("Clear Previous Type Ahead", 195, 7, 7, 140)
    d.check("Ignore 'File Not Found' Errors", 196, 7, 21, 140)
    d.group("Terminate Message on the Following Keys:", 7, 35, 226, 104)
    d.radio("All", 191, 13, 47, 60, group=True)
    d.radio("None", 192, 13, 59, 60)
    d.radio("Selected", 193, 13, 71, 60)
    d.radio("All - Save Key for Type Ahead", 194, 13, 83, 140)
    keys = [("1", 198), ("2", 199), ("3", 200), ("4", 201), ("5", 202), ("6", 203), ("7", 204), ("8", 205),
            ("9", 206), ("*", 207), ("0", 197), ("#", 208)]
    for i, (text, id) in enumerate(keys):
        d.check(text, id, 25 + (i % 3) * 30, 97 + (i // 3) * 10, 26, 10, " | WS_GROUP" if i == 0 else "")
    d.buttons()
    out.append(d)

    # Keyboard map and the forms that use it.
    d = Dialog("RZ_VCE_KEYMAP_PARM", "Keyboard Map", 262, 150)
    d.group("Keys", 7, 7, 248, 114, id=10)
    for i in range(12):
        d.check(KEYMAP[i], 441 + i, 13 + (i % 3) * 30, 19 + (i // 3) * 12, 28)
    for i in range(4):
        d.check(KEYMAP[12 + i], 453 + i, 109, 19 + i * 12, 28)
    for i in range(12):
        d.check(KEYMAP[16 + i], 457 + i, 151 + (i % 3) * 34, 19 + (i // 3) * 12, 32)
    d.check("All Dial Keys", 469, 13, 103, 80)
    d.check("A - D", 470, 109, 103, 40)
    d.check("All Soft Keys", 471, 151, 103, 80)
    d.buttons()
    out.append(d)

    d = Dialog("RZ_VCE_PLYVCE_KPARM", "Key Play Parameters", 270, 258)
    d.group("Keys", 7, 7, 256, 170)
    actions = ["Ignore:", "Skip Forward:", "Skip Backward:", "Speed Up:", "Speed Down:", "Volume Up:",
               "Volume Down:", "Pause:", "Resume:", "Stop Playback:", "Stop and Save:"]
    for i, text in enumerate(actions):
        y = 20 + i * 14
        d.ltext(text, 13, y + 2, 60)
        d.edit(601 + i, 77, y, 124, 12, " | ES_READONLY")
        if i:
            d.button("Keys...", 401 + i, 205, y - 1, 50, 14)
    d.check("Clear Previous Type-Ahead", 441, 7, 183, 140)
    d.check("Enable Semi-Interruptible", 442, 7, 197, 140)
    d.ltext("Semi-Interrupt Timeout:", 19, 213, 90); d.edit(612, 113, 211, 60)
    d.buttons()
    out.append(d)

    d = Dialog("RZ_VCE_RECVCE_PARM", "Record Voice Parameters", 270, 266)
    d.group("Keys", 7, 7, 256, 62)
    for i, text in enumerate(["Ignore:", "Terminate:", "Terminate and Save:"]):
        y = 19 + i * 16
        d.ltext(text, 13, y + 2, 70)
        d.edit(604 + i, 87, y, 114, 12, " | ES_READONLY")
        if i:
            d.button("Keys...", 401 + i, 205, y - 1, 50, 14)
    o = 10
    d.group("Recording", 7, 63 + o, 256, 128)
    d.check("Warning Tone", 444, 13, 75 + o, 70)
    d.ltext("Threshold (%):", 91, 76 + o, 56, 8, id=501); d.edit(607, 151, 74 + o, 30)
    d.ltext("Warning Tone Lag:", 25, 90 + o, 110); d.edit(601, 139, 88 + o, 60)
    d.check("Terminate on Silence", 445, 13, 106 + o, 110)
    d.ltext("Silence Timeout:", 25, 120 + o, 110, 8, id=502); d.edit(602, 139, 118 + o, 60)
    d.check("Discard Short Recordings", 446, 13, 136 + o, 110)
    d.ltext("Minimum Recording Length:", 25, 150 + o, 110, 8, id=503); d.edit(603, 139, 148 + o, 60)
    d.check("Clear Previous Type-Ahead", 441, 13, 164 + o, 110)
    d.check("Allow Interrupt of Prompt", 442, 131, 164 + o, 110)
    d.check("Play Tone", 443, 13, 176 + o, 110)
    d.check("Ignore File Errors", 447, 131, 176 + o, 110)
    d.group("Record Position", 7, 195 + o, 256, 24, id=10)
    d.radio("Overwrite", 702, 13, 205 + o, 70, group=True)
    d.radio("Insert", 703, 91, 205 + o, 70)
    d.radio("Append", 704, 169, 205 + o, 70)
    d.buttons()
    out.append(d)

    # Record-edit parameters.
    d = Dialog("DIALOG_VCRPARM", "RecordEdit Parameters", 360, 297)
    d.group("Parameters", 7, 7, 180, 155)
    labels = [("Max Times To Play Menu:", 545), ("Max No Answer:", 546), ("Max Wrong Answer:", 547),
              ("Time to Wait (mSeconds):", 548), ("Terminate on Silence Timeout:", 549),
              ("Silence Supression Timeout:", 550), ("Wait for Sound Timeout:", 551),
              ("Minimum Record Time/Bytes:", 552), ("Warning Tone Lag Time:", 553)]
    for i, (text, id) in enumerate(labels):
        y = 19 + i * 14
        d.ltext(text, 13, y + 2, 114)
        d.edit(id, 131, y, 50)
    d.ltext("Minimum Record in:", 13, 148, 70)
    d.radio("Bytes", 401, 87, 147, 40, group=True)
    d.radio("mSeconds", 402, 131, 147, 50)
    d.group("Options", 193, 7, 160, 155)
    options = [("Ignore File Errors", 578), ("Clear Previous Type Ahead", 579), ("Allow Interrupt on Prompts", 580),
               ("Wrong Answer Resets No Answer Count", 581), ("Allow Interrupt on Errors", 582),
               ("Terminate on Silence", 583), ("Silence Supression", 584), ("Wait For Sound", 585),
               ("Use Talk Down Tone", 586), ("Use Automatic Gain Control", 587), ("Play Tone Before Record", 588),
               ("Warning Tone", 606), ("Don't Repeat Main Prompt On Errors", 607)]
    for i, (text, id) in enumerate(options):
        d.check(text, id, 199, 18 + i * 11, 150, 10, " | WS_GROUP" if i == 0 else "")
    d.group("Termination Keys", 7, 166, 346, 102)
    y = key_grid(d, 13, 177, KEYS16, ["Ignore", "Terminate", "Terminate and Save"], 110,
                 lambda r, k: [610, 626, 642][r] + k)
    d.ltext("Keys to Terminate Recording", 13, y + 12, 108)
    for k, key in enumerate(KEYS16):
        d.ctext(key, 123 + k * 12, y + 2, 12, 8, id=554 + k)
        d.check("", 589 + k, 125 + k * 12, y + 11, 10, 10, " | WS_GROUP" if k == 0 else "")
    d.check("Terminate On All - Apply Key to Menu", 605, 13, y + 24, 200)
    d.button("Menu Keys...", 608, 7, 276, 60)
    d.button("Play Keys...", 609, 71, 276, 60)
    d.buttons()
    out.append(d)

    d = Dialog("DIALOG_VCRPARM1", "Key Definition For Use in Menu", 7 + 6 + 110 + 16 * 12 + 6 + 7, 140)
    d.group("Key Definition For Use in Menu", 7, 7, d.width - 14, 100)
    key_grid(d, 13, 19, KEYS16, ["Keys to Listen", "Keys to Accept", "Keys to Re-record", "Keys to Append",
                                 "Keys to Abort", "Keys to Ignore"], 110, lambda r, k: 401 + 16 * r + k)
    d.buttons()
    out.append(d)

    d = Dialog("DIALOG_PRDBS", "Setup Prompt Databases", 262, 232)
    d.group("Prompt Directories", 7, 7, 248, 190)
    names = ["System", "User"] + ["Database %d" % i for i in range(1, 10)]
    for i, text in enumerate(names):
        y = 19 + i * 16
        d.ltext(text + ":", 13, y + 2, 50)
        d.edit(405 + 2 * i, 67, y, 128)
        d.button("Browse...", 404 + 2 * i, 199, y - 1, 50, 14)
    d.buttons()
    out.append(d)
    return out


def main(path):
    with open(path, encoding="cp1252", newline="") as f:
        text = f.read()
    eol = "\r\n" if "\r\n" in text else "\n"
    body = "\n".join([BEGIN, ""] + [d.text() for d in build()] + [END, ""]).replace("\n", eol)
    if BEGIN in text:
        head, rest = text.split(BEGIN, 1)
        tail = rest.split(END, 1)[1]
        tail = tail[len(eol):] if tail.startswith(eol) else tail
        text = head + body + tail
    else:
        text = text.rstrip("\r\n") + eol + eol + body
    with open(path, "w", encoding="cp1252", newline="") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv[1])
