// Template expansion: placeholders "&<NAME>" are replaced by the callback's
// text; a part "+<&<NAME>" ... ">+" stays when the callback keeps NAME and is
// removed when it drops it. Parts may nest; a part inside a removed part is
// asked with flag 1.
#pragma once

#include <cstddef>

namespace kxbuf {

// Answer for one name. A value: write at most room - 1 characters and a
// terminator to out, return the length. A condition: 0 keep, -1 drop.
// -2: the name is not known.
using TemplateCallback = int (*)(void* user, const char* name, int flag, char* out, int room);

// Expands tmpl into out (room bytes, terminated). Non-zero on success; 0 on
// an unknown name, an unclosed part or placeholder, or a result that does
// not fit.
int instantiate_template(const char* tmpl, char* out, int room, TemplateCallback cb, void* user);

}  // namespace kxbuf
