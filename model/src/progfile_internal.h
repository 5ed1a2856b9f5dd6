// Shared between the named-field and the raw readers of the model part.
#pragma once

class TProgram;

namespace progfile {
// Checks a version tag before anything changes: 0 accepted (the program's
// version and the layouts set, *version_out the number), -169 refused.
int AcceptVersionTag(TProgram* p, const char* tag, double* version_out);
// Takes out block symbols left without an instance.
void DropBlocklessSymbols(TProgram* p);
}  // namespace progfile
