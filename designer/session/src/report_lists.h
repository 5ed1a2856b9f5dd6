// What the item and block reports print of an application: its item lists
// as the session keeps them, and the server's lists the block report names
// values by.
#pragma once
#include <print/report.h>

#include <vector>

class KXWinApp;
class KXUserApp;

namespace kxsession {

// The application's voice and fax items in their lists' order, with the
// descriptions the records hold (a fax item's confirmation's too).
void ReportItems(KXWinApp& session, KXUserApp& app, std::vector<print::ReportItem>& voice,
                 std::vector<print::ReportItem>& fax);
// The block report's value lists: languages (list source 2313), system
// prompts (2311), restriction/permission lists (2312) by the server's
// names, and the application's voice and fax items.
print::ReportLists ReportValueLists(KXWinApp& session, const std::vector<print::ReportItem>& voice,
                                    const std::vector<print::ReportItem>& fax);

}  // namespace kxsession
