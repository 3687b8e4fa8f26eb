// The driver object: everything the driver owns. The library builds one of
// these when it is loaded and every export works on it; unit tests build
// their own with the default constructor, which yields the same initial state.
#ifndef QX_DRIVER_DRIVER_H
#define QX_DRIVER_DRIVER_H

#include "Tovrena_QX_Series.h"
#include "driver/Mutex.h"
#include "registers/LocalValues.h"
#include "registers/RegisterArea.h"

#include <QList>
#include <QPair>

#include <atomic>

// The list that fed the frames in the send queue.
enum FrameSource : int {
    SourceReadList = 0,
    SourceWriteList = 1,
    SourceOnceReadList = 2,
    SourceNone = 100, // no request built yet
};

// Longest the WriteList and the OnceReadList may grow.
inline constexpr int kListLimit = QxListLimit;

// Where a write stands when the driver decides whether its value goes into
// the local copy (Tovrena_QX_Series::mirrorsWrite).
enum class WriteStage {
    Set,    // SetRegisterData was called
    Filed,  // a piece was filed in the WriteList
    Built,  // the write builder took the piece from the WriteList
};

// Keys (category, itemId) of host entries.
using KeyList = QList<QPair<int, int>>;

class Tovrena_QX_Series {
public:
    QX_EXPORT Tovrena_QX_Series();
    ~Tovrena_QX_Series();
    Tovrena_QX_Series(const Tovrena_QX_Series&) = delete;
    Tovrena_QX_Series& operator=(const Tovrena_QX_Series&) = delete;

    // Set-up and list calls (driver/Driver.cpp).
    void setComInfo(ComInfo* info);
    void flashLocalRegister(int a, int b, int c);
    void registerCallback(HostCallback callback, int context);
    int addListReadVar(const VarInfo& var);
    int addListWriteVar(const VarInfo& var);
    // Entry counts, each list's under its lock.
    int readListSize() const;
    int writeListSize();
    int onceReadListSize();

    // Values (driver/Values.cpp).
    int getRegisterData(const QString& areaName, int address, int station, QByteArray& values, int count);
    int setRegisterData(const QString& areaName, int address, int station, const QByteArray& data, int count);

    // Polling cycle (driver/PollingCycle.cpp).
    RequestFrame* comCommunication();
    int dataCom(const QByteArray& reply);

    // Read planning (driver/ListCalls.cpp).
    int reCreatReadVarList(const QList<AddrInfo>& vars);
    int addListOnceReadVar(VarInfo& var);

private:
    friend class DriverTestAccess;

    // What the host lent and registered. Set during set-up, before polling.
    struct HostLink {
        ComInfo* comInfo = nullptr;
        HostCallback callback = nullptr;
        int callbackContext = 0;
        int localRegisterArgs[3] = {0, 0, 0};
    };

    // The host's three variable lists and what their completion reports
    // remember: keys of which a piece was given up while another piece of
    // the key still waited, so that the key's one report says given up.
    // Guarded by listMutex_, which also covers choosing and building the
    // next request.
    struct PollingLists {
        QList<VarInfo> readList;
        QList<VarInfo> writeList;
        QList<VarInfo> onceReadList;
        KeyList writeKeysGivenUp;
        KeyList onceReadKeysGivenUp;
    };

    // Touched only by ComCommunication and DataCom, which the host calls one
    // at a time from its polling thread: no lock.
    struct PollingState {
        QList<RequestFrame> sendQueue;
        FrameSource currentSource = SourceNone;
        int writeBurst = 0;
        int onceBurst = 0;
    };

    bool multiStation() const { return host_.comInfo && host_.comInfo->multiStation != 0; }
    bool linkFailed() const { return linkFailed_.load(std::memory_order_relaxed); }

    // Whether a write's value goes into the local copy at `stage`.
    bool mirrorsWrite(WriteStage stage) const;
    // Puts a write piece's value into the local copy. Takes imageMutex_.
    void writeLocalRegister(const VarInfo& piece);
    int queueWritePieces(const qx::RegisterArea& area, VarInfo& piece, int address, const QByteArray& data,
                         int count);

    // The polling cycle's steps, under listMutex_.
    void serveWrite();
    void serveOnceRead();
    void serveCyclicRead();
    void countGoodReply();
    int completeServedEntry(int result);
    void finishHead(QList<VarInfo>& list, KeyList& givenUp, int status);
    void notifyHead(const QList<VarInfo>& list, KeyList& givenUp, int status);

    HostLink host_;
    qx::Mutex listMutex_;
    PollingLists lists_;
    PollingState polling_;
    // Counts good replies towards a full cycle; also reset by a read list
    // rebuild on another thread, hence atomic.
    std::atomic<int> scanCount_{0};
    // Set when an entry's retries are spent, cleared by the next good reply.
    // Read by the write path on other threads, hence atomic (relaxed: it
    // orders nothing, it only must not tear).
    std::atomic<bool> linkFailed_{false};
    // The local copy; taken after listMutex_, never before.
    qx::Mutex imageMutex_;
    qx::LocalValues values_;
};

#endif
