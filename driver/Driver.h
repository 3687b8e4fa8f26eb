// The driver object: everything the driver owns. The library builds one of
// these when it is loaded and every export works on it; unit tests build
// their own with the default constructor, which yields the same initial state.
#ifndef QX_DRIVER_DRIVER_H
#define QX_DRIVER_DRIVER_H

#include "Tovrena_QX_Series.h"
#include "driver/Mutex.h"
#include "registers/RegisterArea.h"
#include "registers/RegisterImage.h"
#include "registers/StationValueList.h"

#include <QList>
#include <QPair>

#include <atomic>

// Values of currentSource: the list that fed the frames in the SendQueue.
enum FrameSource : int {
    SourceReadList = 0,
    SourceWriteList = 1,
    SourceOnceReadList = 2,
    SourceNone = 100, // no request built yet
};

// Longest the WriteList and the OnceReadList may grow.
inline constexpr int kListLimit = 1024;

// The driver's state. Its fields are public so that the polling, planning and
// value code, each in its own file, and the unit tests can reach them; the
// host sees none of it (only the default constructor is exported).
class Tovrena_QX_Series {
public:
    QX_EXPORT Tovrena_QX_Series();
    ~Tovrena_QX_Series();
    Tovrena_QX_Series(const Tovrena_QX_Series&) = delete;
    Tovrena_QX_Series& operator=(const Tovrena_QX_Series&) = delete;

    // Set-up and list calls.
    void setComInfo(ComInfo* info);
    void flashLocalRegister(int a, int b, int c);
    void registerCallback(HostCallback callback, int context);
    int addListReadVar(const VarInfo& var);
    int addListWriteVar(const VarInfo& var);

    // Values (registers/RegisterValues.cpp).
    int getRegisterData(const QString& areaName, int address, int station, QByteArray& values, int count);
    int setRegisterData(const QString& areaName, int address, int station, const QByteArray& data, int count);
    // Puts a write piece's value into the image or the per-station values.
    // Takes imageMutex.
    void writeLocalRegister(const VarInfo& piece);

    // Polling cycle (driver/PollingCycle.cpp).
    RequestFrame* comCommunication();
    int dataCom(const QByteArray& reply);

    // Read planning (planning/).
    int reCreatReadVarList(const QList<AddrInfo>& vars);
    int addListOnceReadVar(VarInfo& var);

    int localRegisterArgs[3] = {0, 0, 0};
    ComInfo* comInfo = nullptr;
    QList<VarInfo> ReadList;
    QList<VarInfo> WriteList;
    QList<VarInfo> OnceReadList;
    QList<RequestFrame> SendQueue;
    qx::StationValueList StationValueList;
    HostCallback hostCallback = nullptr;
    int callbackContext = 0;
    qx::Mutex listMutex;  // the three lists and the building of requests
    // Keys (category, itemId) of which a piece was given up while another
    // piece of the key still waited in its list: the key's one report then
    // says given up, whatever becomes of its last piece. Under listMutex.
    QList<QPair<int, int>> WriteKeysGivenUp;
    QList<QPair<int, int>> OnceReadKeysGivenUp;
    qx::Mutex imageMutex; // RegisterImage and StationValues; taken after listMutex, never before
    int currentSource = SourceNone;
    int writeBurst = 0;
    int onceBurst = 0;
    std::atomic<int> scanCount{0}; // also reset by ReCreatReadVarList on another thread
    // Read by the write path on other threads, hence atomic (relaxed: it
    // orders nothing, it only must not tear).
    std::atomic<bool> linkFailed{false};
    qx::RegisterImage RegisterImage;

    bool multiStation() const { return comInfo && comInfo->multiStation != 0; }

private:
    void readStationValues(const qx::RegisterArea& area, int address, int station, int count, char* out);
    void writeStationValues(const VarInfo& piece, const qx::RegisterArea& area);
    int queueWritePieces(const qx::RegisterArea& area, VarInfo& piece, int address,
                         const QByteArray& data, int count);
};

#endif
