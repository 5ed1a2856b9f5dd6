// Numbers are printed and parsed in the C locale whatever the process locale.
#pragma once
#include <locale.h>

namespace kxdetail {

// The C locale object, made once.
locale_t CLocale();

// Makes the C locale current for this thread for the scope's lifetime.
class CLocaleScope {
 public:
  CLocaleScope() : m_old(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(m_old); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t m_old;
};

}  // namespace kxdetail
