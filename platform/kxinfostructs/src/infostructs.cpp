// Login records and the systems store.
#include <kxinfostructs/kxinfostructs.h>

void InitKXInfoStructs() {}
