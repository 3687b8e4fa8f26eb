// The driver object's inner parts, for unit tests, fuzzers and benchmarks
// that set up or inspect a state the exported calls reach only slowly or
// not at all. The driver itself never uses it.
#ifndef QX_DRIVER_DRIVER_TEST_ACCESS_H
#define QX_DRIVER_DRIVER_TEST_ACCESS_H

#include "driver/Driver.h"

class DriverTestAccess {
public:
    explicit DriverTestAccess(Tovrena_QX_Series& driver) : driver_(driver) {}

    ComInfo* comInfo() const { return driver_.host_.comInfo; }
    bool multiStation() const { return driver_.multiStation(); }

    QList<VarInfo>& readList() const { return driver_.lists_.readList; }
    QList<VarInfo>& writeList() const { return driver_.lists_.writeList; }
    QList<VarInfo>& onceReadList() const { return driver_.lists_.onceReadList; }
    KeyList& onceReadKeysGivenUp() const { return driver_.lists_.onceReadKeysGivenUp; }
    qx::Mutex& listMutex() const { return driver_.listMutex_; }

    QList<RequestFrame>& sendQueue() const { return driver_.polling_.sendQueue; }
    FrameSource& currentSource() const { return driver_.polling_.currentSource; }
    int& writeBurst() const { return driver_.polling_.writeBurst; }
    int& onceBurst() const { return driver_.polling_.onceBurst; }
    std::atomic<int>& scanCount() const { return driver_.scanCount_; }
    std::atomic<bool>& linkFailed() const { return driver_.linkFailed_; }

    qx::RegisterImage& registerImage() const { return driver_.values_.image; }
    qx::StationValueList& stationValues() const { return driver_.values_.stations; }
    qx::Mutex& imageMutex() const { return driver_.imageMutex_; }

private:
    Tovrena_QX_Series& driver_;
};

inline DriverTestAccess testAccess(Tovrena_QX_Series& driver) { return DriverTestAccess(driver); }

#endif
