// What the host tells the driver about polling in its ComInfo record.
#ifndef QX_HOST_POLL_SETTINGS_H
#define QX_HOST_POLL_SETTINGS_H

namespace qx::host {

struct PollSettings {
    int blockSize = 32;
    int retryLimit = 3;
    int station = 1;
    bool multiStation = false;
};

} // namespace qx::host

#endif
