// The flow objects' records in the program file: the keyed records of the
// text form (always written) and the binary records of the older form (read
// only). Records refer to objects of earlier records by id; every reference
// is resolved through the reader's id index and must name an object of the
// expected class.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <kx/named.h>
#include <kx/records.h>
#include <kx/uihelp.h>
#include <kxbuf/buffer.h>
#include <kxmodel/progfile.h>

#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/host.h>
#include <flow/icons.h>
#include <flow/progfile.h>
#include <flow/program.h>
#include <flow/textnote.h>

#include "messages.h"
#include "recordio.h"

namespace flow {

namespace {

// Section codes of the records.
enum Section : int {
  // RecordLine keeps ready-made delimiters for exactly these seven codes; any other code builds
  // its own for each line. The codes choose the tags in the file, so changing one makes existing
  // files unreadable.
  kSegmentSection = 0,
  kGotoSection = 1,
  kGotoBlockSection = 2,
  kBlockSection = 3,
  kPageSection = 4,
  kProgramSection = 5,
  kTextNoteSection = 22,
};

// Coordinates a file may give: a page spans what a binary record's word
// holds; a negative value becomes 0.
constexpr std::int32_t kMaxCoordinate = 32767;
// For example -5 becomes 0 and 40000 becomes 32767.
std::int32_t ClampCoordinate(std::int32_t v) { return std::clamp<std::int32_t>(v, 0, kMaxCoordinate); }
// A segment's end is read as stored (a line may run left of or above the
// page's origin); only a value no page reaches is bounded, so that the
// views' arithmetic on it stays in range.
constexpr std::int32_t kSegmentBound = 1 << 24;
// For example -50 stays -50, while 20000000 becomes 16777216.
std::int32_t SegmentCoordinate(std::int32_t v) { return std::clamp<std::int32_t>(v, -kSegmentBound, kSegmentBound); }

// Field widths of the keyed records (text of the width, one less stored).
constexpr int kBlockNameWidth = 31;
// Saving, loading and FitsOrAsked share these widths, so the question comes exactly when the
// writer would cut: a block name of 30 characters fits its width of 31, one of 31 characters does
// not.
constexpr int kDescriptionWidth = 512;
constexpr int kTypeNameWidth = 256;
constexpr int kPageNameWidth = 16;
constexpr int kFontNameWidth = 128;
constexpr int kNoteTextWidth = 2048;

const char kInvalidConnection[] = "Invalid connection found between two blocks.\n Continue Saving?";
const char kCouldNotConnect[] = "Could not connect two blocks properly. \n Continue Loading?";
const char kBlockInvalid[] = ". This DazozEroru was found to be invalid.\n Continue Saving?";
const char kBlockNotLoaded[] = ". Could not load this DazozEroru.  It may be dropped.\n Continue Loading?";
const char kNoteError[] = "Error Loading Text Note.\n Continue?";

ProgramFileState& S() { return FileState(); }
double Version() { return S().version; }

// The question of the file under way; 1 go on, 0 stop.
int Ask(const std::string& text, int section) { return AskLoadSave(text, section); }

// A text longer than its field: the question of the section, answered for
// the whole record; on Continue the text is written cut.
bool FitsOrAsked(const char* text, int width, const std::string& owner, int section, int& answer) {
  // A null text fits, since the writer puts an empty one in its place.
  if (!text || std::strlen(text) < static_cast<std::size_t>(width)) return true;
  // The excerpt never runs past the text, which is at least width characters long here: a width of
  // 512 shows 40 characters, a width of 16 shows 15.
  answer = Ask(owner + ": \"" + std::string(text, 40 < width ? 40 : width - 1) +
                   "...\" is longer than its field and is cut.\n Continue Saving?",
               section);
  return answer != 0;
}

// The block's output of a label; its ordinal, or 0.
int OrdinalOf(const DazozEroru* block, const char* label) {
  // Callers take 0 to mean that there is no such output, which also covers a null block.
  const DazozEroruOutput* o = block ? block->FindOutput(label) : nullptr;
  return o ? o->Ordinal : 0;
}

DazozEroru* BlockById(std::int32_t id) {
  return static_cast<DazozEroru*>(S().ids.Find(id, kDazozEroruClass));
}

}  // namespace

// The range is checked before the name is asked for, and a type with a null or empty name does not
// count. Negative types are never in the catalogue.
bool IsCatalogueType(int type) {
  if (type < 0 || type >= qrbMaxDazozEroruType() || type == kObsoleteType) return false;
  const char* name = qrbGetDazozEroruName(type);
  return name && *name;
}

namespace {

// Packs the 40 output bits into one 32-bit field and one byte, lowest byte first. The shifts are
// unsigned so that a high bit in bits[3] is no overflow: 01 02 00 80 in hex gives 80000201,
// written as -2147483135.
void PackBits(const std::uint8_t* bits, std::int32_t& four, std::uint8_t& fifth) {
  four = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits[0]) | static_cast<std::uint32_t>(bits[1]) << 8 |
                                   static_cast<std::uint32_t>(bits[2]) << 16 |
                                   static_cast<std::uint32_t>(bits[3]) << 24);
  fifth = bits[4];
}

void UnpackBits(std::int32_t four, std::uint8_t fifth, std::uint8_t* bits) {
  // Going through unsigned makes the right shifts bring in zeros for negative values too, so this
  // exactly reverses PackBits.
  const auto u = static_cast<std::uint32_t>(four);
  bits[0] = static_cast<std::uint8_t>(u);
  bits[1] = static_cast<std::uint8_t>(u >> 8);
  bits[2] = static_cast<std::uint8_t>(u >> 16);
  bits[3] = static_cast<std::uint8_t>(u >> 24);
  bits[4] = fifth;
}

// The application record's fields; read_all: every field is in the line.
void AppFields(KeyedRecord& r, const KXAppRecord& a, bool from_802, bool zoom, std::int32_t zoom_level) {
  // The order of these calls is the order of the fields in the line, and saving and loading share
  // it; a field inserted in the middle shifts all later ones in existing files. The names must
  // match those in TakeAppFields, because GetLong gives 0 for an unknown name without any error.
  r.Long("custID", a.customerid);
  r.Long("appID", a.appprofid);
  r.Long("mediaType", a.appmediatype);
  r.Str("description", 256, a.appdescr);
  r.Str("name", 61, a.appname);
  r.Bool("spokenAppNameRecorded", a.spokennamerecorded);
  r.Str("spokenAppName", 31, a.appspokenname);
  r.Str("verfFaxNumber", 21, a.verffaxnum);
  r.Bool("verificationFaxNumModifiable", a.verffaxnummodifiable);
  r.Str("verificationContactID", 31, a.verfcontactid);
  r.Bool("telsetMaintPsswdNeeded", a.updatepsswdneeded);
  static const char* const kPwd[8] = {"telsetMaintPsswd1", "telsetMaintPsswd2", "telsetMaintPsswd3",
                                      "telsetMaintPsswd4", "telsetMaintPsswd5", "telsetMaintPsswd6",
                                      "telsetMaintPsswd7", "telsetMaintPsswd8"};
  for (int i = 0; i < 8; ++i) r.UChar(kPwd[i], a.updatepsswd[i]);
  r.Bool("monitorThruDial", a.mntadnthrudial);
  r.Str("expansionDigits", 17, a.expansiondigits);
  r.Bool("enforceDial", a.enforcedial);
  r.Bool("importable", a.importable);
  r.Bool("compiledOK", a.compiledok);
  r.Bool("confirmationPromptModifiableByTelset", a.comfprmtmodifiable);
  r.Str("lockingPC", 31, a.lockingpc);
  r.Str("lockingUserID", 40, a.lockinguser);
  r.Long("modificationNum", a.modnum);
  if (from_802) {
    r.Bool("Visible", a.visible);
    r.Long("VersionNum", a.appvernum);
    r.Long("PreviousVersionNum", a.apppreviousvernum);
    r.Long("VolumeID", a.volumeid);
    r.Str("RUNFilePath", 101, a.runfilepath);
    r.Str("RLLFilePath", 101, a.rllfilepath);
    r.Str("MISAFilePath", 101, a.misafilepath);
    r.Str("EDFilePath", 101, a.designfilepath);
  }
  // ZoomLevel comes last, so a line without it is described by the same list cut short; LoadRecord
  // relies on that.
  if (zoom) r.Long("ZoomLevel", zoom_level);
}

template <std::size_t N>
void CopyText(char (&dst)[N], const std::string& src) {
  // Zeroing the whole array and copying at most N - 1 characters guarantees the terminator: an
  // array of 31 takes up to 30 characters.
  std::memset(dst, 0, N);
  std::memcpy(dst, src.data(), std::min(src.size(), N - 1));
}

// from_802 must be the value given to AppFields for the same record. Fields that were not declared
// would read as 0 or empty and overwrite what the record holds.
void TakeAppFields(const KeyedRecord& r, KXAppRecord& a, bool from_802) {
  a.customerid = r.GetLong("custID");
  a.appprofid = r.GetLong("appID");
  a.appmediatype = r.GetLong("mediaType");
  CopyText(a.appdescr, r.GetStr("description"));
  CopyText(a.appname, r.GetStr("name"));
  a.spokennamerecorded = r.GetLong("spokenAppNameRecorded") != 0;
  CopyText(a.appspokenname, r.GetStr("spokenAppName"));
  CopyText(a.verffaxnum, r.GetStr("verfFaxNumber"));
  a.verffaxnummodifiable = r.GetLong("verificationFaxNumModifiable") != 0;
  CopyText(a.verfcontactid, r.GetStr("verificationContactID"));
  a.updatepsswdneeded = r.GetLong("telsetMaintPsswdNeeded") != 0;
  for (int i = 0; i < 8; ++i) {
    const std::string name = "telsetMaintPsswd" + std::to_string(i + 1);
    // GetLong returns the single byte of a field of width 1, so these byte fields are read like
    // the numbers.
    a.updatepsswd[i] = static_cast<unsigned char>(r.GetLong(name.c_str()));
  }
  a.mntadnthrudial = r.GetLong("monitorThruDial") != 0;
  CopyText(a.expansiondigits, r.GetStr("expansionDigits"));
  a.enforcedial = r.GetLong("enforceDial") != 0;
  a.importable = r.GetLong("importable") != 0;
  a.compiledok = r.GetLong("compiledOK") != 0;
  a.comfprmtmodifiable = r.GetLong("confirmationPromptModifiableByTelset") != 0;
  CopyText(a.lockingpc, r.GetStr("lockingPC"));
  CopyText(a.lockinguser, r.GetStr("lockingUserID"));
  a.modnum = r.GetLong("modificationNum");
  // For older files the remaining members keep the values they had before the read.
  if (!from_802) return;
  a.visible = r.GetLong("Visible") != 0;
  a.appvernum = r.GetLong("VersionNum");
  a.apppreviousvernum = r.GetLong("PreviousVersionNum");
  a.volumeid = r.GetLong("VolumeID");
  CopyText(a.runfilepath, r.GetStr("RUNFilePath"));
  CopyText(a.rllfilepath, r.GetStr("RLLFilePath"));
  CopyText(a.misafilepath, r.GetStr("MISAFilePath"));
  CopyText(a.designfilepath, r.GetStr("EDFilePath"));
}

// Binary reads of the file under way.
bool ReadWordInt(kxbuf::Buffer& in, std::int32_t& v) {
  // The word is signed, so FFFF in hex reads as -1. On failure v keeps its value.
  std::int16_t w = 0;
  if (!in.read_word(w)) return false;
  v = w;
  return true;
}

bool ReadText(kxbuf::Buffer& in, std::string& out) {
  // read_string hands over an array that must be released here; out is changed only on success.
  char* text = nullptr;
  if (!in.read_string(text)) return false;
  out = text;
  delete[] text;
  return true;
}

// Always returns false, so a binary reader can report and fail in one statement. The binary form
// has no question that lets the user continue.
bool Inconsistent() {
  ShowFlowMessage(kMsgInconsistent, MB_ICONSTOP);
  return false;
}

}  // namespace

// ---- Program ----

int Program::SaveRecord() {
  KeyedRecord r;
  r.Long("ID", GetId());
  // Both flags are true because saving writes the full current field list, whatever version the
  // program was read from.
  AppFields(r, app, true, true, zoom);
  if (!r.Write(kProgramSection)) return 0;
  return 1;
}

int Program::LoadRecord() {
  KeyedRecord r;
  const double v = Version();
  r.Long("ID", 0);
  // The zoom level is written by every writer of version 9 (both version
  // texts); a line of an older writer without it is read as well.
  const bool from_7 = v >= 7.0 - 1e-9;
  // Versions are floating-point numbers, so the comparisons leave 1e-9 of room; a file of version
  // 8.02 then counts as 8.02 despite rounding.
  const bool from_802 = v >= 8.02 - 1e-9;
  // Before version 7 the record consists of the id alone, and app keeps its values.
  if (from_7) AppFields(r, app, from_802, v >= 9.0 - 1e-9, zoom);
  int rc = r.Read(kProgramSection);
  // The line may lack ZoomLevel, so it is parsed once more against the shorter list. Reparse uses
  // the line already read; another Read would consume the next record.
  if (rc == 0 && v >= 9.0 - 1e-9) {
    r.Clear();
    r.Long("ID", 0);
    AppFields(r, app, from_802, false, zoom);
    rc = r.Reparse(kProgramSection);
  }
  // An end tag, code 2, is an invalid header here too. If the user continues, the program has
  // taken neither id nor application data from the line.
  if (rc != 1) return Ask("Invalid file header found.\n Continue Loading?", kProgramSection);
  id_ = r.GetLong("ID");
  S().ids.Add(id_, this);
  if (from_7) TakeAppFields(r, app, from_802);
  // Zero or a negative level, which includes a missing field, leaves the present zoom unchanged.
  if (r.GetLong("ZoomLevel") > 0 && v >= 9.0 - 1e-9) zoom = r.GetLong("ZoomLevel");
  return 1;
}

bool Program::ReadBinary(kxbuf::Buffer& in) {
  std::int32_t n = 0;
  if (!in.read_long(n)) return false;
  counter_ = n;
  return true;
}

// ---- Page ----

int Page::SaveRecord() {
  int answer = 1;
  // Asked before the record line is built, so stopping here writes nothing for this page.
  if (!FitsOrAsked(name_.c_str(), kPageNameWidth, name_, kPageSection, answer)) return 0;
  RecordLine r(kPageSection);
  r.Long("ID", GetId());
  r.Str("Name", kPageNameWidth, name_.c_str());
  r.Long("TYPE", kind_);
  if (!r.Write()) return 0;
  // The handle is looked up again by name. A page the model does not know raises the question
  // although its line is already written.
  model_ = qrbFindPage(name_.c_str());
  if (!model_) return Ask(name_ + "Save Error.\nContinue?", kPageSection);
  return 1;
}

// Returns 2 at the section's end tag, 1 to go on and 0 to stop. A 1 can also mean that the user
// chose to continue after an error, so it does not prove that the page was attached. The other
// keyed LoadRecord methods for blocks, gotos, segments and notes follow the same rule.
int Page::LoadRecord() {
  if (!S().program) return 0;  // only inside a read
  KeyedRecord r;
  r.Long("ID", 0);
  r.Str("Name", kPageNameWidth, "");
  r.Long("TYPE", 0);
  const int rc = r.Read(kPageSection);
  if (rc == 2) return 2;
  if (rc != 1) return Ask("Load Error.\nContinue?", kPageSection);
  id_ = r.GetLong("ID");
  name_ = r.GetStr("Name");
  kind_ = r.GetLong("TYPE");
  model_ = qrbFindPage(name_.c_str());
  if (!model_ || kind_ < kMain || kind_ > kVerification) {
    // Clearing the handle keeps a rejected page from acting on the model page when it is
    // destroyed.
    model_ = nullptr;
    return Ask(name_ + "Load Error.\nContinue?", kPageSection);
  }
  // Registered only once the page is accepted; blocks that name a rejected page as owner then fail
  // to resolve and raise their own question.
  S().ids.Add(id_, this);
  S().program->AddPage(this);
  return 1;
}

bool Page::ReadBinary(kxbuf::Buffer& in) {
  if (!S().program) return false;  // only inside a read
  std::int32_t id = 0, kind = 0;
  if (!in.read_long(id) || !ReadText(in, name_) || !ReadWordInt(in, kind)) return false;
  id_ = id;
  kind_ = kind;
  S().ids.Add(id_, this);
  if (kind_ < kMain || kind_ > kVerification) return Inconsistent();
  model_ = qrbFindPage(name_.c_str());
  if (!model_) return Inconsistent();
  S().program->AddPage(this);
  return true;
}

// ---- DazozEroru ----

// Icon and information for the block's type from the reader's table; a type
// of the catalogue that no palette offers keeps its type and data and is
// drawn with the shared icon; any other type becomes the obsolete block.
void DazozEroru::TakeIconForType() {
  // IconForBlockType can turn its argument into kObsoleteType, so it works on a copy and type_
  // still holds the type from the file for the test below.
  int type = type_;
  DazozEroruIcon* icon = IconForBlockType(type);
  if (type == kObsoleteType && IsCatalogueType(type_)) {
    KeepTypeWithSharedIcon(type_);
    return;
  }
  type_ = type;
  SetInfo(icon ? icon->GetInfo() : &ObsoletedInfo(), icon ? icon : ObsoletedIcon());
}

void DazozEroru::KeepTypeWithSharedIcon(int type) {
  // The block needs its own copy, because the obsolete information is shared and type and name are
  // about to be set in it. Without memory the block becomes an obsolete one.
  auto* info = new (std::nothrow) DazozEroruInfo(ObsoletedInfo());
  if (!info) {
    ShowFlowMessage(kMsgInfoMemory, MB_OK);
    type_ = kObsoleteType;
    SetInfo(&ObsoletedInfo(), ObsoletedIcon());
    return;
  }
  info->Type = static_cast<std::int16_t>(type);
  info->Name = qrbGetDazozEroruName(type);
  info->Name2 = info->Name;
  type_ = type;
  SetInfo(info, ObsoletedIcon());
  // The flag records that info_ is this block's own copy; FinishRead relies on it before writing
  // through the pointer.
  flags |= kPrivateInfo;
  // During a load the model handle is found only after this call, so the outputs are filled in
  // later by FinishRead.
  if (model_) qrbGetDazozEroruInfoOfInstance(model_, info);
}

int DazozEroru::SaveRecord() { return SaveListedRecord(nullptr); }

// listing: the page whose list of blocks the caller walks; a block it lists
// as its own is known to be on it.
int DazozEroru::SaveListedRecord(const Page* listing) {
  Page* page = GetPage();
  if (!page || (page != listing && !page->HasBlock(this)) || page->PeekId() == -1)
    return Ask(name_ + kBlockInvalid, kBlockSection);
  int answer = 1;
  // All three texts are checked before the record line is opened, so a stop at any of them writes
  // nothing for the block.
  if (!FitsOrAsked(name_.c_str(), kBlockNameWidth, name_, kBlockSection, answer)) return 0;
  if (!FitsOrAsked(GetDescription(), kDescriptionWidth, name_, kBlockSection, answer)) return 0;
  if (!FitsOrAsked(GetTypeName(), kTypeNameWidth, name_, kBlockSection, answer)) return 0;
  // The visible bits follow the GotoBlocks' shown flags.
  for (int i = 0; info_ && i < info_->OutputCount && i < qrbMaxOutputs; ++i)
    if (const GotoBlock* gb = GotoBlockAt(i)) SetVisibleBit(info_->Outputs[i].Ordinal, gb->shown);
  std::int32_t v4 = 0, e4 = 0;
  std::uint8_t v5 = 0, e5 = 0;
  // Packing must follow the loop above, which brings the visible bits up to date.
  PackBits(visible, v4, v5);
  PackBits(expanded, e4, e5);
  RecordLine r(kBlockSection);
  r.Long("ID", GetId());
  r.Str("Name", kBlockNameWidth, name_.c_str());
  r.Str("Description", kDescriptionWidth, GetDescription());
  r.Long("X", x_);
  r.Long("Y", y_);
  r.Long("Flags", flags);
  r.Long("VisibleFlags4", v4);
  r.UChar("VisibleFlags5", v5);
  r.Long("ExpandedFlags4", e4);
  r.UChar("ExpandedFlags5", e5);
  r.Long("Owner", page->GetId());
  r.Long("Type", type_);
  // The type name is written for custom and imported types; for others the field stays in the line
  // but empty, so the field count does not vary.
  r.Str("CustomType", kTypeNameWidth, (type_ < -99 || type_ == kImportedType) ? GetTypeName() : "");
  if (!r.Write()) return 0;
  const std::string qualified = QualifiedName();
  // The handle is renewed after writing. If the first lookup gives nothing, the search by
  // qualified name decides, and a miss there raises the question with the line already written.
  if (qrbHandleType written = FindWrittenDazozEroru(model_, qualified.c_str())) model_ = written;
  else model_ = qrbFindDazozEroru(qualified.c_str(), 1, 0);
  if (!model_) return Ask(name_ + kBlockInvalid, kBlockSection);
  return 1;
}

namespace {
// The type numbers of keyed block records of older files. A number beyond
// any catalogue stays where it is: it reads as an obsolete block either way.
int RenumberKeyedType(int type, double v) {
  const auto raise = [&type](int above, int by) {
    // The limit keeps the addition from overflowing for a huge number in the file.
    if (type > above && type <= std::numeric_limits<int>::max() - by) type += by;
  };
  // The steps build on each other, so their order matters: each threshold is in the numbering the
  // step before it produced. Type 362 from version 7.0 goes to 373, 391, 392 and 393; type 361
  // stays 361 throughout.
  if (v < 7.01 - 1e-9) raise(361, 11);
  if (v < 8.01 - 1e-9) raise(372, 18);
  if (v < 8.03 - 1e-9) raise(390, 1);
  if (v < 8.04 - 1e-9) raise(391, 1);
  return type;
}
}  // namespace

// Everything after the fields: type, icon and information, the model block.
// False when the model has no such block.
bool DazozEroru::ResolveAfterRead(Page* page) {
  // The block has an owner only for the length of these lookups. It is taken back below, and
  // AddDazozEroru sets it for good once the block is accepted, so a rejected block points to no
  // page.
  owner_ = page;
  // Types below -99 have no place in the catalogue, so their information comes from UpdateInfo and
  // not from the icon table.
  if (type_ < -99) {
    UpdateInfo(false);
  } else {
    TakeIconForType();
    if (type_ == kImportedType) UpdateInfo(false);
  }
  model_ = qrbFindDazozEroru(QualifiedName().c_str(), 1, 0);
  owner_ = nullptr;
  // A second record of the same block would share its model twin.
  if (model_ && !S().block_handles.insert(model_).second) model_ = nullptr;
  return model_ != nullptr;
}

// Needs the handle that ResolveAfterRead found, so it may run only after that call has succeeded.
void DazozEroru::FinishRead() {
  if (type_ == kObsoleteType) qrbTurnObsoletePBPink(model_);
  if (flags & kPrivateInfo) {
    // A block of a type no palette offers: its outputs from the model.
    qrbGetDazozEroruInfoOfInstance(model_, const_cast<DazozEroruInfo*>(info_));
    return;
  }
  // Types below -99 are left out because ResolveAfterRead has already updated them.
  if (type_ >= -99 && !qrbUsesDefaultDazozEroruInfo(model_)) UpdateInfo(false);
}

int DazozEroru::LoadRecord() {
  KeyedRecord r;
  // Names, order and widths must match those in SaveListedRecord.
  r.Long("ID", 0);
  r.Str("Name", kBlockNameWidth, "");
  r.Str("Description", kDescriptionWidth, "");
  r.Long("X", 0);
  r.Long("Y", 0);
  r.Long("Flags", 0);
  r.Long("VisibleFlags4", 0);
  r.UChar("VisibleFlags5", 0);
  r.Long("ExpandedFlags4", 0);
  r.UChar("ExpandedFlags5", 0);
  r.Long("Owner", 0);
  r.Long("Type", 0);
  r.Str("CustomType", kTypeNameWidth, "");
  const int rc = r.Read(kBlockSection);
  if (rc == 2) return 2;
  // Skips the leading period and blank of the message, since no block name has been read to stand
  // before them.
  if (rc != 1) return Ask(kBlockNotLoaded + 2, kBlockSection);
  name_ = r.GetStr("Name");
  const std::string description = r.GetStr("Description");
  if (!description.empty()) SetDescription(description.c_str());
  x_ = ClampCoordinate(r.GetLong("X"));
  y_ = ClampCoordinate(r.GetLong("Y"));
  // These bits describe the running session and are not taken from the file. A stored kPrivateInfo
  // would make FinishRead write into shared information.
  flags = r.GetLong("Flags") & ~(kMarked | kCurrentMark | kPrivateInfo);
  UnpackBits(r.GetLong("VisibleFlags4"), static_cast<std::uint8_t>(r.GetLong("VisibleFlags5")), visible);
  UnpackBits(r.GetLong("ExpandedFlags4"), static_cast<std::uint8_t>(r.GetLong("ExpandedFlags5")), expanded);
  auto* page = static_cast<Page*>(S().ids.Find(r.GetLong("Owner"), kPageClass));
  if (!page) return Ask(name_ + kBlockNotLoaded, kBlockSection);
  type_ = RenumberKeyedType(r.GetLong("Type"), Version());
  // The type name must be in place before ResolveAfterRead, which calls UpdateInfo for these
  // types.
  if (type_ < -99 || type_ == kImportedType) SetTypeName(r.GetStr("CustomType").c_str());
  if (!ResolveAfterRead(page)) return Ask(name_ + kBlockNotLoaded, kBlockSection);
  // The id is registered only after the block is accepted, so gotos that refer to a rejected block
  // do not resolve.
  id_ = r.GetLong("ID");
  S().ids.Add(id_, this);
  page->AddDazozEroru(this);
  FinishRead();
  return 1;
}

bool DazozEroru::ReadBinary(kxbuf::Buffer& in) {
  const double v = Version();
  std::int32_t id = 0, x = 0, y = 0, fl = 0, page_id = 0, type = 0;
  std::string description;
  if (!in.read_long(id) || !ReadText(in, name_) || !ReadText(in, description)) return false;
  id_ = id;
  S().ids.Add(id_, this);
  if (!description.empty()) SetDescription(description.c_str());
  if (!ReadWordInt(in, x) || !ReadWordInt(in, y) || !ReadWordInt(in, fl)) return false;
  x_ = ClampCoordinate(x);
  y_ = ClampCoordinate(y);
  flags = fl & ~(kMarked | kCurrentMark | kPrivateInfo);
  // Reads one set of output bits, with a leading count byte or as four fixed bytes. Bytes past the
  // count keep the value they had.
  auto read_bits = [&](std::uint8_t* bits, bool counted) {
    std::uint8_t count = 4;
    if (counted && !in.read_byte(count)) return false;
    if (count > 5) return Inconsistent();  // the bits of 40 outputs fill 5 bytes
    for (int i = 0; i < count; ++i)
      if (!in.read_byte(bits[i])) return false;
    return true;
  };
  // Three layouts: after 2.02 both sets with a count, at 2.02 both sets with four bytes each, and
  // before it the visible set alone. Choosing the wrong one would misplace every later read.
  if (v > 2.02 + 1e-9) {
    if (!read_bits(visible, true) || !read_bits(expanded, true)) return false;
  } else if (v > 2.02 - 1e-9) {
    if (!read_bits(visible, false) || !read_bits(expanded, false)) return false;
  } else if (!read_bits(visible, false)) {
    return false;
  }
  if (!in.read_long(page_id)) return false;
  auto* page = static_cast<Page*>(S().ids.Find(page_id, kPageClass));
  if (!page) return Inconsistent();
  if (!ReadWordInt(in, type)) return false;
  // Up to version 2.03 the types from 336 on were numbered one lower: 336 becomes 337, while 335
  // stays.
  if (v < 2.03 + 1e-9 && type >= 336) type += 1;
  type_ = type;
  // The name is present in the stream only for these types; reading it for others would swallow
  // the start of the next data.
  if (type_ < -99 || type_ == kImportedType) {
    std::string tname;
    if (!ReadText(in, tname)) return false;
    SetTypeName(tname.c_str());
  }
  if (!ResolveAfterRead(page)) return Inconsistent();
  page->AddDazozEroru(this);
  FinishRead();
  return true;
}

// ---- GotoBlock ----

int GotoBlock::SaveRecord() {
  DazozEroru* block = GetBlock();
  if (!block) return Ask(std::string(kInvalidConnection), kGotoBlockSection);
  // The ordinal is derived from the label at each save, so 0 means that the label is no longer an
  // output of the block.
  const int ordinal = OrdinalOf(block, GetLabel());
  if (!ordinal) return Ask(std::string(block->GetName()) + "\n" + kInvalidConnection, kGotoSection);
  RecordLine r(kGotoBlockSection);
  r.Long("GotoBit", ordinal);
  r.Long("Offset", offset);
  r.Long("Owner", block->GetId());
  return r.Write() ? 1 : 0;
}

int GotoBlock::LoadRecord() {
  KeyedRecord r;
  r.Long("GotoBit", 0);
  r.Long("Offset", 0);
  r.Long("Owner", 0);
  const int rc = r.Read(kGotoBlockSection);
  if (rc == 2) return 2;
  if (rc != 1) return Ask(kCouldNotConnect, kGotoBlockSection);
  DazozEroru* block = BlockById(r.GetLong("Owner"));
  if (!block) return Ask(kCouldNotConnect, kGotoBlockSection);
  offset = r.GetLong("Offset");
  const int ordinal = r.GetLong("GotoBit");
  const DazozEroruOutput* o = block->OutputByOrdinal(ordinal);
  // An ordinal the block does not have leaves the GotoBlock without a label, but it is still
  // attached.
  SetLabel(o ? o->Label : nullptr);
  // The shown state is not a field of this record; it comes from the visible bits of the block,
  // which SaveListedRecord sets from the same flag.
  shown = block->VisibleBit(ordinal);
  block->AddGotoBlock(this);
  return 1;
}

bool GotoBlock::ReadBinary(kxbuf::Buffer& in) {
  const double v = Version();
  std::int32_t ordinal = 0, off = 0, block_id = 0;
  // For these versions the record is read just to move past it; nothing is stored, and the result
  // tells whether the read succeeded.
  if (v < 2.0 + 1e-9) {
    std::string ignored;
    return ReadText(in, ignored) && ReadWordInt(in, off) && in.read_long(block_id);
  }
  if (!ReadWordInt(in, ordinal) || !ReadWordInt(in, off) || !in.read_long(block_id)) return false;
  offset = off;
  if (v < 2.01 + 1e-9) return true;  // not attached
  DazozEroru* block = BlockById(block_id);
  if (!block) return Inconsistent();
  const DazozEroruOutput* o = block->OutputByOrdinal(ordinal);
  SetLabel(o ? o->Label : nullptr);
  shown = block->VisibleBit(ordinal);
  block->AddGotoBlock(this);
  return true;
}

// ---- Goto ----

bool Goto::Writable() const { return target_ && OrdinalOf(GetBlock(), GetLabel()) != 0; }

int Goto::SaveRecord() {
  DazozEroru* block = GetBlock();
  const std::string owner_name = block ? block->GetName() : "";
  if (!Writable()) return Ask(owner_name + "\n" + kInvalidConnection, kGotoSection);
  // Writable has already ruled out a null block, because OrdinalOf gives 0 for one, so block and
  // target_ can be used from here on.
  const int ordinal = OrdinalOf(block, GetLabel());
  RecordLine r(kGotoSection);
  r.Long("ID", GetId());
  r.Long("GotoBit", ordinal);
  r.Long("Color", color);
  r.Long("Flags", flags);
  r.Long("StartPB", block->GetId());
  r.Long("EndPB", target_->GetId());
  return r.Write() ? 1 : 0;
}

namespace {
// The label of a read goto: its block's output of the ordinal, else
// "Obsolete" after the message.
const DazozEroruOutput* LabelFromOrdinal(Goto& g, DazozEroru& block, int ordinal) {
  const DazozEroruOutput* o = block.OutputByOrdinal(ordinal);
  if (o) {
    g.SetLabel(o->Label);
    return o;
  }
  // With an error log open, the problem goes to the log and sets error_flag, and no message box
  // interrupts the load.
  if (FILE* log = S().error_log) {
    std::fprintf(log, "ERROR: Unknown or obsolete goto encountered in DazozEroru %s\n", block.GetName());
    S().error_flag = true;
  } else {
    MessageBoxF("Unknown or obsolete goto encountered in DazozEroru %s.", nullptr, MB_OK | MB_ICONEXCLAMATION,
                block.GetName());
  }
  // The goto keeps this text as its label, and the null result tells the caller not to connect it
  // in the model.
  g.SetLabel("Obsolete");
  return nullptr;
}
}  // namespace

int Goto::LoadRecord() {
  KeyedRecord r;
  r.Long("ID", 0);
  r.Long("GotoBit", 0);
  r.Long("Color", 0);
  r.Long("Flags", 0);
  r.Long("StartPB", 0);
  r.Long("EndPB", 0);
  const int rc = r.Read(kGotoSection);
  if (rc == 2) return 2;
  if (rc != 1) return Ask(kCouldNotConnect, kGotoSection);
  DazozEroru* block = BlockById(r.GetLong("StartPB"));
  if (!block) return Ask(kCouldNotConnect, kGotoSection);
  DazozEroru* target = BlockById(r.GetLong("EndPB"));
  // A goto stays on its page: deleting a block drops the page's gotos to it.
  if (!target || target->GetPage() != block->GetPage()) return Ask(kCouldNotConnect, kGotoSection);
  id_ = r.GetLong("ID");
  color = r.GetLong("Color");
  flags = r.GetLong("Flags");
  owner_ = block;
  target_ = target;
  const DazozEroruOutput* o = LabelFromOrdinal(*this, *block, r.GetLong("GotoBit"));
  if (o && block->FindGoto(o->Label)) {  // a second goto from one output
    // An output has at most one goto. Both links are cleared before asking, so the refused goto
    // refers to no block.
    owner_ = nullptr;
    target_ = nullptr;
    return Ask(kCouldNotConnect, kGotoSection);
  }
  if (o) ConnectAsRead(o);  // an obsolete output keeps its target, without a model connection
  // Registered only now, so segments of a refused goto find no owner and raise their own question.
  S().ids.Add(id_, this);
  block->AddGoto(this);
  if (block->GetType() == kObsoleteType) qrbTurnObsoletePBPink(block->GetModelHandle());
  return 1;
}

bool Goto::ReadBinary(kxbuf::Buffer& in) {
  const double v = Version();
  std::int32_t id = 0, ordinal = 0, col = 0, fl = 0, owner_id = 0, target_id = 0;
  if (!in.read_long(id) || !ReadWordInt(in, ordinal) || !ReadWordInt(in, col) || !ReadWordInt(in, fl)) return false;
  id_ = id;
  S().ids.Add(id_, this);
  color = col;
  flags = fl;
  // Ordinals of these versions are four lower, so a stored 1 becomes 5, and the goto is marked to
  // have its line routed again.
  if (v < 2.01 + 1e-9) {
    ordinal += 4;
    flags |= kReroute;
  }
  if (!in.read_long(owner_id)) return false;
  DazozEroru* block = BlockById(owner_id);
  if (!block) return Inconsistent();
  if (!in.read_long(target_id)) return false;
  DazozEroru* target = BlockById(target_id);
  // A target on another page is treated like an unknown one and fails the read below.
  if (target && target->GetPage() != block->GetPage()) target = nullptr;  // gotos stay on their page
  owner_ = block;
  const DazozEroruOutput* o = LabelFromOrdinal(*this, *block, ordinal);
  if (!target) {
    owner_ = nullptr;
    return Inconsistent();
  }
  if (o && block->FindGoto(o->Label)) {  // a second goto from one output
    owner_ = nullptr;
    return Inconsistent();
  }
  target_ = target;
  // Attached only after the checks for target and duplicate, so a failing read leaves the block's
  // gotos unchanged.
  block->AddGoto(this);
  if (o) ConnectAsRead(o);  // an obsolete output keeps its target, without a model connection
  if (block->GetType() == kObsoleteType) qrbTurnObsoletePBPink(block->GetModelHandle());
  if (block->GetType() == kPageCallType) qrbVerifyPBEntries(block->GetModelHandle());
  return true;
}

// ---- Segment ----

int Segment::SaveRecord() {
  Goto* g = GetGoto();
  if (!g) return Ask(kInvalidConnection, kSegmentSection);
  RecordLine r(kSegmentSection);
  r.Long("From_X", from_x);
  r.Long("From_Y", from_y);
  r.Long("To_X", to_x);
  r.Long("To_Y", to_y);
  r.Long("GotoID", g->GetId());
  return r.Write() ? 1 : 0;
}

int Segment::LoadRecord() {
  KeyedRecord r;
  r.Long("From_X", 0);
  r.Long("From_Y", 0);
  r.Long("To_X", 0);
  r.Long("To_Y", 0);
  r.Long("GotoID", 0);
  const int rc = r.Read(kSegmentSection);
  if (rc == 2) return 2;
  if (rc != 1) return Ask(kCouldNotConnect, kSegmentSection);
  // Segments carry no id of their own, only that of their goto, which must therefore have been
  // accepted earlier in the file.
  auto* g = static_cast<Goto*>(S().ids.Find(r.GetLong("GotoID"), kGotoClass));
  if (!g) return Ask(kCouldNotConnect, kSegmentSection);
  from_x = SegmentCoordinate(r.GetLong("From_X"));
  from_y = SegmentCoordinate(r.GetLong("From_Y"));
  to_x = SegmentCoordinate(r.GetLong("To_X"));
  to_y = SegmentCoordinate(r.GetLong("To_Y"));
  // Appending keeps the segments of a goto in the order of their records.
  g->AppendSegment(this);
  return 1;
}

bool Segment::ReadBinary(kxbuf::Buffer& in) {
  std::int32_t fx = 0, fy = 0, tx = 0, ty = 0, goto_id = 0;
  if (!ReadWordInt(in, fx) || !ReadWordInt(in, fy) || !ReadWordInt(in, tx) || !ReadWordInt(in, ty) ||
      !in.read_long(goto_id))
    return false;
  // All five values are consumed before the goto is looked up, and the members are set only once
  // it is found.
  auto* g = static_cast<Goto*>(S().ids.Find(goto_id, kGotoClass));
  if (!g) return Inconsistent();
  // Words: the whole range is a page's.
  from_x = fx;
  from_y = fy;
  to_x = tx;
  to_y = ty;
  g->AppendSegment(this);
  return true;
}

// ---- KXTextUI ----

int KXTextUI::SaveRecord() {
  Page* page = GetPage();
  if (!page) return Ask(kNoteError, kTextNoteSection);
  const std::string owner = std::string("Text note on ") + page->GetName();
  int answer = 1;
  if (!FitsOrAsked(base_.text.c_str(), kNoteTextWidth, owner, kTextNoteSection, answer)) return 0;
  // A note is stored without an identity of its own: its id_ takes the page's id, which is written
  // as Owner and finds the page again on loading.
  id_ = page->GetId();
  RecordLine r(kTextNoteSection);
  r.Long("Owner", id_);
  r.Long("Left", base_.left);
  r.Long("Right", base_.right);
  r.Long("Top", base_.top);
  r.Long("Bottom", base_.bottom);
  // A note without a font is written with an empty face and zeros, so the number of fields stays
  // the same.
  r.Str("FontName", kFontNameWidth, font_ ? font_->m_pszFace : "");
  r.Long("FontSize", font_ ? font_->m_nRequestedHeight : 0);
  r.Long("FontWeight", font_ ? font_->m_nWeight : 0);
  r.Str("Text", kNoteTextWidth, base_.text.c_str());
  // This field stands last because LoadRecord leaves it out for files before version 9.
  r.Long("FontItalic", font_ ? font_->m_bItalic : 0);
  return r.Write() ? 1 : 0;
}

int KXTextUI::LoadRecord() {
  const bool italic_field = Version() >= 9.0 - 1e-9;
  KeyedRecord r;
  r.Long("Owner", 0);
  r.Long("Left", 0);
  r.Long("Right", 0);
  r.Long("Top", 0);
  r.Long("Bottom", 0);
  r.Str("FontName", kFontNameWidth, "");
  r.Long("FontSize", 0);
  r.Long("FontWeight", 0);
  r.Str("Text", kNoteTextWidth, "");
  if (italic_field) r.Long("FontItalic", 0);
  const int rc = r.Read(kTextNoteSection);
  if (rc == 2) return 2;
  if (rc != 1) return Ask(kNoteError, kTextNoteSection);
  auto* page = static_cast<Page*>(S().ids.Find(r.GetLong("Owner"), kPageClass));
  if (!page) return Ask(kNoteError, kTextNoteSection);
  // Negative positions become 0 here, unlike segment ends, which may lie left of or above the
  // page.
  base_.left = ClampCoordinate(r.GetLong("Left"));
  base_.right = ClampCoordinate(r.GetLong("Right"));
  base_.top = ClampCoordinate(r.GetLong("Top"));
  base_.bottom = ClampCoordinate(r.GetLong("Bottom"));
  const std::string face = r.GetStr("FontName");
  // Just the low byte is kept: 1 stays 1, while 256 becomes 0.
  const BYTE italic = italic_field ? static_cast<BYTE>(r.GetLong("FontItalic") & 0xFF) : 0;
  // Without memory SetFont receives null; the note is still loaded, and SaveRecord copes with a
  // null font_.
  SetFont(new (std::nothrow) FontObject("textnote", face.c_str(), r.GetLong("FontSize"), r.GetLong("FontWeight"),
                                        italic, nullptr));
  base_.text = r.GetStr("Text");
  page->AddTextNote(this);
  return 1;
}

}  // namespace flow
