// The stations a scan asks, as the command line gives them.
#ifndef QX_HOST_SCAN_RANGE_H
#define QX_HOST_SCAN_RANGE_H

#include "tools/common/Result.h"

#include <string>

namespace qx::host {

struct ScanRange {
    int first = 1;
    int last = 247;
};

// "FIRST-LAST" (or one station alone) within 1 to 247; empty text: 1-247.
qx::tools::Result<ScanRange> parseScanRange(const std::string& text);

} // namespace qx::host

#endif
