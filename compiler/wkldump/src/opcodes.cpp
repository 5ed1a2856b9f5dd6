// The instruction set the compiler emits: number, a short name for listings
// and the operand layout (see Operand in wkldump.h). Numbers missing here are
// never emitted, and a reader meeting one cannot know its length.
#include "wkldump.h"

#include <array>

namespace wkldump {
namespace {

// Holds the instruction set as one table and answers two questions about it: which entry belongs
// to a number, and how many bytes such an instruction takes. A decoder looks up the instruction
// word with FindOpcode and steps to the next instruction by InstructionSize, so the operand string
// of an entry decides where the following instruction starts. A wrong letter there shifts all
// decoding after it in the segment. The lookup goes through an array indexed by number, built from
// the table on first use.
constexpr OpcodeInfo kOpcodes[] = {
    {1, "load.c", "a"},       {2, "load.s", "a"},       {3, "load.w", "a"},
    {4, "load.n", "a"},       {5, "loadp.c", "a"},      {6, "loadp.s", "a"},
    {7, "loadp.w", "a"},      {8, "loadp.n", "a"},      {9, "deref.c", ""},
    {10, "deref.s", ""},      {11, "deref.w", ""},      {12, "deref.n", ""},
    {13, "push.w", "d"},      {14, "push.n", "n"},      {15, "store.c", "a"},
    {16, "store.s", "a"},     {17, "store.w", "a"},     {18, "store.n", "a"},
    {19, "storep.c", "a"},    {20, "storep.s", "a"},    {21, "storep.w", "a"},
    {22, "storep.n", "a"},    {23, "drop4", ""},        {24, "storet.c", ""},
    {25, "storet.s", ""},     {26, "storet.w", ""},     {27, "storet.n", ""},
    {28, "adjust", "i"},      {29, "stackaddr", "i"},   {30, "realaddr", "a"},
    {31, "realaddrp", "a"},   {33, "arg16.c", "a"},     {34, "arg16.s", "a"},
    {35, "arg16.w", "a"},     {36, "arg16.n", "a"},     {37, "arg16p.c", "a"},
    {38, "arg16p.s", "a"},    {39, "arg16p.w", "a"},    {40, "arg16p.n", "a"},
    {42, "argimm.s", "d"},    {43, "argimm.w", "d"},    {44, "argimm.n", "n"},
    {45, "argpop16.c", ""},   {46, "argpop16.s", ""},   {47, "argpop16.w", ""},
    {48, "argpop16.n", ""},   {53, "add.i", ""},        {54, "sub.i", ""},
    {55, "mul.i", ""},        {56, "div.i", ""},        {57, "add.f", ""},
    {58, "sub.f", ""},        {59, "mul.f", ""},        {60, "div.f", ""},
    {61, "add.n", ""},        {62, "sub.n", ""},        {63, "mul.n", ""},
    {64, "div.n", ""},        {65, "jump", "t"},        {69, "jumpfalse", "t"},
    {72, "gosub", "t"},       {73, "gosubpop", ""},
    {74, "call16.c", "aaa"},  {75, "call16.s", "aaa"},  {76, "call16.w", "aaa"},
    {77, "call16.n", "aaa"},  {78, "call", "fw"},       {79, "jumppop", ""},
    {80, "return", ""},       {82, "eq.i", ""},         {83, "ne.i", ""},
    {84, "ge.i", ""},         {85, "gt.i", ""},         {86, "le.i", ""},
    {87, "lt.i", ""},         {88, "eq.n", ""},         {89, "ne.n", ""},
    {90, "ge.n", ""},         {91, "gt.n", ""},         {92, "le.n", ""},
    {93, "lt.n", ""},         {94, "eq.str", ""},       {95, "ne.str", ""},
    {96, "ge.str", ""},       {97, "gt.str", ""},       {98, "le.str", ""},
    {99, "lt.str", ""},       {100, "shl", "w"},        {102, "and", ""},
    {103, "or", ""},          {105, "and.n", ""},       {106, "or.n", ""},
    {108, "land", ""},        {109, "lor", ""},         {110, "lnot", ""},
    {111, "cvt.i.f", ""},     {112, "cvt.i.n", ""},     {113, "cvt.f.i", ""},
    {114, "cvt.n.i", ""},     {115, "cvt.n.f", ""},     {116, "cvt.f.n", ""},
    {117, "cvt2.i.f", ""},    {118, "cvt2.i.n", ""},    {119, "cvt2.f.i", ""},
    {120, "cvt2.n.i", ""},    {121, "cvt2.n.f", ""},    {122, "cvt2.f.n", ""},
    {123, "toreal", ""},      {124, "copystruct", "aw"}, {125, "copystr", "aw"},
    {126, "gosubbegin", ""},  {127, "text.i", "aw"},    {128, "textt.i", "aw"},
    {129, "text.n", "aw"},    {130, "textt.n", "aw"},   {131, "text.f", "aw"},
    {132, "textt.f", "aw"},   {133, "str.i", ""},       {134, "str.f", ""},
    {135, "str.n", ""},
    {141, "callwin.c", "aawdaa"}, {142, "callwin.s", "aawdaa"},
    {143, "callwin.w", "aawdaa"}, {144, "callwin.n", "aawdaa"},
    {145, "argpop32.c", ""},  {146, "argpop32.s", ""},  {147, "argpop32.w", ""},
    {148, "argpop32.n", ""},  {149, "realaddr32", "a"}, {150, "realaddrp32", "a"},
    {151, "arg32.c", "a"},    {152, "arg32.s", "a"},    {153, "arg32.w", "a"},
    {154, "arg32.n", "a"},    {155, "arg32p.c", "a"},   {156, "arg32p.s", "a"},
    {157, "arg32p.w", "a"},   {158, "arg32p.n", "a"},   {159, "toreal32", ""},
    {160, "exit", ""},        {161, "trace", ""},       {163, "tracegoto", ""},
    {165, "copystrt", "w"},   {166, "tracegotoend", ""}, {167, "ifinscope", "tF"},
    {168, "calllib", "aaww"},
    {170, "call32.c", "aawa"}, {171, "call32.s", "aawa"},
    {172, "call32.w", "aawa"}, {173, "call32.n", "aawa"},
    {174, "writeback", "wwwwddw"}, {175, "copystrp", "aw"},
    {176, "mark", "w"},       {177, "callexport", "fw"}, {178, "loadp.vs", "a"},
};

// Direct lookup by instruction number. The array starts out as null pointers, so the gaps in the
// table, such as 32 or 49 to 52, read as unknown instructions.
struct Index {
  std::array<const OpcodeInfo*, 256> byNumber{};
  Index() {
    // Numbers must stay below 256, the length of the array, as nothing here checks them; the
    // highest now is 178. If two entries shared a number, the later one would replace the earlier
    // without notice.
    for (const OpcodeInfo& info : kOpcodes) byNumber[info.number] = &info;
  }
};

}  // namespace

// The index is built once, at the first call. The range test matters because any 16-bit word from
// a file may arrive here. The returned pointer refers to the static table, so callers can keep it
// and must not free it.
const OpcodeInfo* FindOpcode(std::uint16_t number) {
  static const Index index;
  return number < index.byNumber.size() ? index.byNumber[number] : nullptr;
}

// Starts with the two bytes of the instruction word and adds the width of each operand. "fw" gives
// 2 + 4 + 2 = 8 bytes, "n" gives 2 + 8 = 10, and "aawdaa" gives 2 + 4 + 4 + 2 + 4 + 4 + 4 = 24.
std::size_t InstructionSize(const OpcodeInfo& info) {
  std::size_t n = 2;
  for (const char* p = info.operands; *p; ++p) {
    switch (static_cast<Operand>(*p)) {
      case Operand::U16:
      case Operand::I16: n += 2; break;
      case Operand::F64: n += 8; break;
      // Addresses, targets and U32 all take four bytes. A new operand letter of another width
      // needs its own case, or it is counted as four here.
      default: n += 4; break;
    }
  }
  return n;
}

}  // namespace wkldump
