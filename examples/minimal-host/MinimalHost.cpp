// A minimal host: loads the driver by file name, lends it the ComInfo
// record, registers the completion callback, plans the cyclic reads, queues
// a write, then polls one exchange at a time and reads the values back.
#include "MinimalHost.h"

#include <Tovrena_QX_Series.h>

#include <QLibrary>
#include <QList>

#include <cstdio>

namespace {

// Runs on the polling thread, inside DataCom, with the driver's list lock
// held: it only takes note. Calling a list export from here deadlocks.
int g_writesDone = 0;
void onCompleted(int /*hostHandle*/, int category, int itemId, int status)
{
    std::printf("report: category %d, itemId %d, %s\n", category, itemId,
                status == QxReportDone ? "done" : "given up");
    if (category == 0 && itemId == -1 && status == QxReportDone)
        ++g_writesDone; // SetRegisterData's pieces carry the key (0, -1)
}

template <typename Fn>
bool resolve(QLibrary& library, const char* name, Fn& fn)
{
    fn = reinterpret_cast<Fn>(library.resolve(name));
    return fn != nullptr;
}

AddrInfo variable(const char* area, int startAddress, int count)
{
    AddrInfo var;
    var.areaName = QString::fromLatin1(area);
    var.startAddress = startAddress;
    var.count = count; // bits in a bit area, words in a word area
    return var;
}

} // namespace

int runMinimalHost(const QString& driverFile, SerialLine& line)
{
    QLibrary library(driverFile);
    decltype(&SetComInfo) setComInfo;
    decltype(&RegistCallBackFuncIntf) registCallBackFuncIntf;
    decltype(&ReCreatReadVarList) reCreatReadVarList;
    decltype(&SetRegisterData) setRegisterData;
    decltype(&ComCommunication) comCommunication;
    decltype(&DataCom) dataCom;
    decltype(&GetRegisterData) getRegisterData;
    if (!library.load() || !resolve(library, "SetComInfo", setComInfo)
        || !resolve(library, "RegistCallBackFuncIntf", registCallBackFuncIntf)
        || !resolve(library, "ReCreatReadVarList", reCreatReadVarList)
        || !resolve(library, "SetRegisterData", setRegisterData)
        || !resolve(library, "ComCommunication", comCommunication) || !resolve(library, "DataCom", dataCom)
        || !resolve(library, "GetRegisterData", getRegisterData)) {
        std::fprintf(stderr, "cannot use the driver %s: %s\n", qPrintable(driverFile),
                     qPrintable(library.errorString()));
        return 1;
    }

    // The host's record: the driver keeps the pointer and writes its counters
    // into it, so it must outlive every call until SetComInfo(nullptr).
    ComInfo info = {};
    info.blockSize = 32;     // words, or bytes of bits, per request
    info.defaultStation = 1;
    info.retryLimit = 3;
    info.runMode = 2;        // SetRegisterData writes go to the PLC
    info.hostHandle = 1;     // handed back with every report
    setComInfo(&info);
    registCallBackFuncIntf(&onCompleted, 0);

    QList<AddrInfo> vars;
    vars << variable("V", 0, 4) << variable("M", 0, 8);
    std::printf("read blocks: %d\n", reCreatReadVarList(&vars));
    // V2 = 0x1234: two bytes per word, low byte first.
    const int queued = setRegisterData(QString::fromLatin1("V"), 2, 1, QByteArray::fromHex("3412"), 1);
    std::printf("write pieces queued: %d\n", queued);

    // The polling loop: one request, its reply, the next.
    for (int exchanges = 0; exchanges < 100 && !(info.cycleDone == 1 && g_writesDone > 0); ++exchanges) {
        RequestFrame* frame = comCommunication();
        if (!frame)
            continue; // nothing to send now; a real host waits a little
        QByteArray reply = line.exchange(frame->requestBytes.left(frame->requestLength), frame->replyLength);
        const int result = dataCom(reply); // `frame` is not to be used from here on
        if (result == QxSuccess)
            info.retryCount = 0; // each request gets the whole retry budget
        else if (result != QxRetryPending)
            std::printf("request given up, error code %d\n", result);
    }

    QByteArray words, bits;
    getRegisterData(QString::fromLatin1("V"), 0, 1, words, 4);
    getRegisterData(QString::fromLatin1("M"), 0, 1, bits, 8);
    std::printf("V0-V3:");
    for (int i = 0; i + 1 < words.size(); i += 2)
        std::printf(" %d", static_cast<quint8>(words.at(i)) | static_cast<quint8>(words.at(i + 1)) << 8);
    std::printf("\nM0-M7:");
    for (int i = 0; i < bits.size(); ++i)
        std::printf(" %d", bits.at(i));
    std::printf("\n");

    const bool polled = info.cycleDone == 1 && g_writesDone > 0;
    registCallBackFuncIntf(nullptr, 0);
    setComInfo(nullptr); // `info` goes out of scope
    return polled ? 0 : 1;
}
