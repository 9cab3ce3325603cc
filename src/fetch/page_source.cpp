#include "fetch/page_source.h"

// Placeholder until page retrieval lands.
namespace pagequilt {
bool isRemoteReference(const std::string&, bool) { return false; }
std::string resolveRelativeUrl(std::string reference, std::string) { return reference; }
int fetchRemotePage(const std::string&, const std::string&) { return 1; }
void resolveLocalPath(MergeState&) {}
bool resolvePage(MergeState&, const RunSettings&) { return true; }
std::optional<std::string> readWholeFile(const std::string&) { return std::string(); }
std::string pageIdentity(const std::string& reference, const MergeState&) { return reference; }
}  // namespace pagequilt
