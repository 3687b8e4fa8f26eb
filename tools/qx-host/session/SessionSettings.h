// When a run of the host console stops, and its pace between cycles.
#ifndef QX_HOST_SESSION_SETTINGS_H
#define QX_HOST_SESSION_SETTINGS_H

#include <QtGlobal>

namespace qx::host {

struct SessionSettings {
    qint64 cycles = 0;          // 0: no limit
    double durationSeconds = 0; // 0: no limit
    int intervalMs = 0;         // between cycle starts; 0: back to back
    double maxFailedPercent = -1; // a larger share of failed exchanges fails the run; below 0: no limit
};

} // namespace qx::host

#endif
