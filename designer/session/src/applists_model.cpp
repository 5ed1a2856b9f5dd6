/*
 * Asks the application for its program and passes on that program's pages, if any.
 */
#include "applists_model.h"

#include <flow/program.h>
#include <session/userapp.h>

namespace kxapplists {
std::vector<flow::Page*> PagesOf(const KXUserApp& app) {
  const flow::Program* program = app.GetProgram();
  return program ? program->Pages() : std::vector<flow::Page*>{};
}
}  // namespace kxapplists
