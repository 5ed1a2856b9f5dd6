/*
 * Expands a template in one left-to-right pass, asking the callback about each part and
 * placeholder it meets. A stack holds the keep or drop answer of each open part, and text is
 * copied only while all open parts are kept. The result is built in a string and copied to the
 * caller's buffer at the end, so a failure leaves that buffer untouched.
 */
#include <kxbuf/template.h>

#include <cstring>
#include <string>
#include <vector>

namespace kxbuf {
namespace {

constexpr int kNameRoom = 64;
constexpr int kValueRoom = 1024;

// Reads "&<NAME>" at t; on success name gets NAME and the length of the
// whole placeholder is returned, else 0.
std::size_t ReadPlaceholder(const char* t, std::string& name) {
  if (t[0] != '&' || t[1] != '<') return 0;
  const char* end = std::strchr(t + 2, '>');
  // Takes names of 1 to 63 characters; an empty or longer name is a failure.
  if (!end || end - (t + 2) >= kNameRoom || end == t + 2) return 0;
  name.assign(t + 2, end);
  return static_cast<std::size_t>(end - t) + 1;
}

}  // namespace

int instantiate_template(const char* tmpl, char* out, int room, TemplateCallback cb, void* user) {
  if (!tmpl || !out || room < 1 || !cb) return 0;
  std::string result;
  std::vector<bool> kept;  // one entry per open part
  auto active = [&] {
    for (bool k : kept)
      if (!k) return false;
    return true;
  };
  std::string name;
  for (const char* t = tmpl; *t;) {
    if (t[0] == '+' && t[1] == '<') {
      const std::size_t n = ReadPlaceholder(t + 2, name);
      if (!n) return 0;
      const int answer = cb(user, name.c_str(), active() ? 0 : 1, nullptr, 0);
      if (answer != 0 && answer != -1) return 0;
      kept.push_back(answer == 0);
      t += 2 + n;
      continue;
    }
    if (t[0] == '>' && t[1] == '+') {
      if (kept.empty()) return 0;
      kept.pop_back();
      t += 2;
      continue;
    }
    if (t[0] == '&' && t[1] == '<') {
      const std::size_t n = ReadPlaceholder(t, name);
      if (!n) return 0;
      char value[kValueRoom] = {};
      // Asked even inside a dropped part, so an unknown name there still fails the whole
      // expansion.
      const int len = cb(user, name.c_str(), active() ? 0 : 1, value, kValueRoom);
      if (len < 0 || len >= kValueRoom) return 0;
      if (active()) result.append(value, static_cast<std::size_t>(len));
      t += n;
      continue;
    }
    if (active()) result.push_back(*t);
    ++t;
  }
  if (!kept.empty()) return 0;
  // The terminator counts: "abcdef" needs a room of 7.
  if (result.size() + 1 > static_cast<std::size_t>(room)) return 0;
  std::memcpy(out, result.c_str(), result.size() + 1);
  return 1;
}

}  // namespace kxbuf
