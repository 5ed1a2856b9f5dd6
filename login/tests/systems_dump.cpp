// Lists the stored systems of the login, one line each, for the tests that
// check the store from another process.
#include <kxinfostructs/kxinfostructs.h>

#include <cstdio>

int main() {
  CSystemsRepository store(CSystemInfo::kCorvala);
  store.ForEach(
      nullptr,
      [](void*, const CSystemInfo& s, void*) {
        std::printf("%s|%s|%d|%s|%s|%s|%d|%d\n", s.m_name.c_str(), s.m_serverAddress.c_str(),
                    s.m_connectionType, s.m_contact.c_str(), s.m_location.c_str(), s.m_comments.c_str(),
                    s.m_sslLevel, s.m_sslPort);
      },
      nullptr);
  return store.Loaded() ? 0 : 1;
}
