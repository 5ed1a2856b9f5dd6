// The flow objects' records in the program file: the keyed records of the
// text form and the binary records of the older form.
#include <flow/dazozeroru.h>
#include <flow/gotoline.h>
#include <flow/program.h>
#include <flow/textnote.h>

namespace flow {

bool Program::ReadBinary(kxbuf::Buffer&) { return false; }
int Program::SaveRecord() { return 0; }
int Program::LoadRecord() { return 0; }
bool Page::ReadBinary(kxbuf::Buffer&) { return false; }
int Page::SaveRecord() { return 0; }
int Page::LoadRecord() { return 0; }
bool DazozEroru::ReadBinary(kxbuf::Buffer&) { return false; }
int DazozEroru::SaveRecord() { return 0; }
int DazozEroru::LoadRecord() { return 0; }
bool GotoBlock::ReadBinary(kxbuf::Buffer&) { return false; }
int GotoBlock::SaveRecord() { return 0; }
int GotoBlock::LoadRecord() { return 0; }
bool Goto::ReadBinary(kxbuf::Buffer&) { return false; }
int Goto::SaveRecord() { return 0; }
int Goto::LoadRecord() { return 0; }
bool Segment::ReadBinary(kxbuf::Buffer&) { return false; }
int Segment::SaveRecord() { return 0; }
int Segment::LoadRecord() { return 0; }
int KXTextUI::SaveRecord() { return 0; }
int KXTextUI::LoadRecord() { return 0; }

}  // namespace flow
