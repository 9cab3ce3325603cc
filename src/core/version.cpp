/*
 * Returns the version text compiled in as the PAGEQUILT_VERSION macro.
 */
#include "core/version.h"

namespace pagequilt {

std::string_view toolVersion() { return PAGEQUILT_VERSION; }

}  // namespace pagequilt
