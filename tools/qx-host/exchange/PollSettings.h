// What the host tells the driver about polling in its ComInfo record, and
// how the host carries each request.
#ifndef QX_HOST_POLL_SETTINGS_H
#define QX_HOST_POLL_SETTINGS_H

namespace qx::host {

struct PollSettings {
    int blockSize = 32;
    int retryLimit = 3;
    int station = 1;
    bool multiStation = false;
    // The adapter sends each request back before the reply (a two-wire
    // RS-485 adapter without echo suppression): read and check it first.
    bool adapterEcho = false;
};

} // namespace qx::host

#endif
