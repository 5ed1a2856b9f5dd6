// Small helpers of the server components.
#pragma once
#include <com/com.h>

#include <string>
#include <vector>

namespace wendrel::util {

std::string Absolute(const std::string& path);
bool IsEmptyDir(const std::string& path);
// Writes a file readable by its owner only (0600), atomically.
bool WritePrivateFile(const std::string& path, const std::string& data);
// Runs a program (no shell) with `input` on its standard input; its standard
// output and error go to *output. The exit code, or -1 when it did not run.
int Run(const std::vector<std::string>& argv, const std::string& input, std::string* output);
// "{SSHA256}" + base64(sha256(password + salt) + salt), an 8-byte random salt.
std::string HashPassword(const std::string& password);
// True when `hashed` (a HashPassword value) is the hash of `password`.
bool MatchesHash(const std::string& password, const std::string& hashed);
// "{SHA256}" + base64(sha256(secret)): for random secrets only.
std::string HashSecret(const std::string& secret);
// Decimal text to int; `fallback` for anything else.
int ToInt(const std::string& text, int fallback = 0);
// BSTR (UTF-32 here) and UTF-8, the directory's text form.
std::string Utf8(const OLECHAR* text);
BSTR Bstr(const std::string& utf8);
std::wstring Wide(const std::string& utf8);
std::string RandomHex(size_t bytes);
// A write to a connection the server has closed fails with an error instead
// of ending the host process (SIGPIPE ignored unless the host handles it).
void IgnoreBrokenPipes();
// Copies what is left to read of `in` to `target` through the atomic writer,
// in pieces of bounded size: the old target stays until the whole copy is
// there. False with errno in `err`.
bool CopyAtomic(int in, const std::string& target, int& err);
// Removes the atomic writer's temporary files (".<name>.tmp<pid>...") that
// a process that has ended left beside `target`, or anywhere under `folder`.
void RemoveDeadTemporaries(const std::string& target);
void RemoveDeadTemporariesUnder(const std::string& folder);

}  // namespace wendrel::util
