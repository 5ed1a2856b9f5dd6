// A program over the model core alone: the catalogue, a program, its
// block-script source and a page interface, so the link pulls the core's
// data, code generation and page parts.
#include <cstdio>

#include <kxmodel/build.h>
#include <kxmodel/catalogue.h>
#include <kxmodel/host.h>
#include <kxmodel/pageiface.h>
#include <kxmodel/program.h>

int main() {
  EnsureCatalogue();
  const std::string quoted = codegen::QuoteString("probe");
  PageInterfaceCursor cursor;
  InitPageInterface(&cursor, nullptr);
  std::printf("%s %d %d %s\n", quoted.c_str(), CountPageExits(&cursor), DazozEroruType(1) != nullptr,
              qrbMissingModelSeams());
  return 0;
}
