// Who a work file belongs to: the user and system of the session that wrote
// it and the application's identity on the server, kept beside the work file
// as "<name>.own" (removed with the application's other work files).
#pragma once
#include <string>

namespace kxsession {

struct WorkFileOwner {
  std::string user, system;
  int id = 0;
  int volumeId = 1;
};

// The owner file of a work file path ("x.ed" -> "x.own").
std::string OwnerPath(const std::string& workFile);
// Written whole or not at all; false when it could not be.
bool WriteOwner(const std::string& workFile, const WorkFileOwner& owner);
// False when the file is missing or not one this writer made.
bool ReadOwner(const std::string& workFile, WorkFileOwner& owner);

}  // namespace kxsession
