// The login dialog and the password prompt, as the exports run them.
#pragma once
#include <cstddef>
#include <string>

// Size of each output buffer of the relogin.
constexpr size_t kReloginBufferSize = 64;

// Runs the login dialog; true when it closed with OK (the user logged in).
bool RunLoginDialog();

// Runs the password prompt for a known user; true when it closed with OK
// after a successful directory login, with the new context id and the
// encoded password.
bool RunPasswordPrompt(const std::string& userId, const std::string& customerId,
                       const std::string& systemName, const std::string& serverAddress,
                       const std::string& locationId, int sslLevel, int sslPort,
                       std::string& contextId, std::string& encodedPassword);
