// The services the libraries below the designer leave to it, installed at
// start-up by the application object and removed at shutdown: the model's
// editor windows and password encoder, the foundation's host, active window,
// bitmap module and load/save question, the include files of first start,
// and the soft objects' model access.
#pragma once
#include <softdlg/host.h>

class UIApp;

namespace kxshell {

void WireLibraries(UIApp& app);
void UnwireLibraries();

// The soft objects' access to a block's parameters, over the model
// library's qrbSDO exports.
KXModelSDO& ModelSDO();

}  // namespace kxshell
