// Host interface of the QX series Modbus RTU master driver.
//
// The HMI host loads the library, lends its ComInfo record, registers a
// completion callback, files variables and then drives the polling cycle:
// ComCommunication() hands out the next request frame, the host sends its
// bytes on the serial line, and DataCom() takes the reply back. The driver
// never touches the port, starts no thread and writes no log.
//
// The records below are read and written in place by the host, so their
// layout is part of the interface: fields follow in the order given, with the
// target's natural alignment (no padding at all on 32-bit targets).
// No exception crosses any export.
#ifndef TOVRENA_QX_SERIES_H
#define TOVRENA_QX_SERIES_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// The driver's version, the same as its CMake package's (the build refuses a
// header whose version differs from the project's).
#define TOVRENA_QX_SERIES_VERSION_MAJOR 1
#define TOVRENA_QX_SERIES_VERSION_MINOR 0
#define TOVRENA_QX_SERIES_VERSION_PATCH 0
#define TOVRENA_QX_SERIES_VERSION "1.0.0"

#if defined(_WIN32)
#  if defined(TOVRENA_QX_SERIES_BUILD)
#    define QX_EXPORT __declspec(dllexport)
#  else
#    define QX_EXPORT __declspec(dllimport)
#  endif
#else
#  define QX_EXPORT __attribute__((visibility("default")))
#endif

// One variable, read block or write piece.
struct VarInfo {
    int category = 0;     // host key; 0..11 is added to error codes
    int itemId = 0;       // host key, handed back in HostCallback
    int access = 0;       // 0 read, 1 write
    int comRef1 = 0;      // carried unchanged
    int comRef2 = 0;      // carried unchanged
    int hostWord1 = 0;    // host-owned
    QString areaName;     // one of the 13 area names, exact text
    QString auxText;      // carried unchanged
    int hostWord2 = 0;    // host-owned
    int startAddress = 0; // bit number (bit areas) or word number (word areas)
    int station = 0;      // Modbus station; 0 = broadcast, no reply
    int count = 0;        // words; bits in a write; bytes in a planned bit read
    int zeroWord1 = 0;
    int zeroWord2 = 0;
    QByteArray data;      // write values: a byte per bit, or two bytes per word low first
};

// The host's settings-and-status record, lent once with SetComInfo. The host
// may keep further fields behind these; the driver touches only the named ones.
struct ComInfo {
    int host1, host2, host3, host4;
    int blockSize;      // largest request: words, or bytes of 8 bits
    int host6;
    int defaultStation; // station of every record in single-station mode
    int retryLimit;     // failed replies tolerated before a give-up
    int retryCount;     // written by the driver: failures counted so far
    int multiStation;   // nonzero: values kept per station
    int hostState1;     // set to 0 by SetComInfo
    int framesTotal;    // written by the driver
    int framesDone;     // written by the driver
    int hostState2;     // set to 0 by SetComInfo
    int comRef1;        // copied into records the driver makes
    int comRef2;
    int runMode;        // 2: SetRegisterData writes to the PLC
    int cycleDone;      // written by the driver: 1 once a polling cycle was served
    int hostHandle;     // first argument of every HostCallback call
};

// One variable to poll, as given to ReCreatReadVarList.
struct AddrInfo {
    QString hostText1;
    quint8 hostByte1 = 0;
    quint8 hostByte2 = 0;
    quint8 station = 0;  // read only in multi-station mode
    quint8 hostByte3 = 0;
    QString hostText2;
    QString auxText;     // copied into the read blocks
    QString areaName;
    int count = 0;       // bits in a bit area, words in a word area
    int hostNumber = 0;
    int startAddress = 0;
};

// One request ready for the line, with what its reply must look like.
struct RequestFrame {
    QByteArray requestBytes; // station, function, body, CRC low, CRC high
    int requestLength = 0;   // bytes to send (size of requestBytes)
    int replyLength = 0;     // bytes the reply must have; 0 = broadcast, no reply
    int replyDataOffset = 0; // first data byte of the reply (3 for a read)
    int replyDataBytes = 0;  // data bytes carried by the reply
    VarInfo varInfo;         // copy of the list entry the frame serves
    int reserved1 = 0;
    int reserved2 = 0;
    int reserved3 = 0;
};

// Completion report for a write or one-shot read: status QxReportDone (1) or
// QxReportGivenUp (2). Runs on the polling thread with the driver's list
// lock held: it must not call the list exports.
typedef void (*HostCallback)(int hostHandle, int category, int itemId, int status);

// The numbers a host compares the driver's answers with. Enumerators only:
// they add no symbol and change no record.

// What DataCom returns. A request given up returns its failure's base code
// plus the entry's category offset: the category when it lies in 0 to
// QxLastCodedCategory, else 0 (so 11 to 22, 41 to 52, 71 to 82).
enum QxResult : int {
    QxRetryPending = 0, // the reply failed; the same frame is offered again
    QxSuccess = 1,      // a read decoded, a write acknowledged, a broadcast sent
    QxBadReply = 11,    // the expected length, but a wrong CRC (or an access other than 0 and 1)
    QxNoReply = 41,     // nothing arrived where a reply was expected
    QxWrongLength = 71, // any other length: every exception reply, any reply to a broadcast
};
enum : int { QxLastCodedCategory = 11 }; // the largest category added to a failure code

// The status a HostCallback receives.
enum QxReportStatus : int {
    QxReportDone = 1,    // the entry was served with a good reply
    QxReportGivenUp = 2, // its retries ran out (or it made no request the PLC could answer)
};

// Entries the WriteList and the OnceReadList hold at most.
enum : int { QxListLimit = 1024 };

extern "C" {

// Stores the host's record and sets its hostState1 and hostState2 to 0.
// Must precede every call that uses ComInfo.
QX_EXPORT void SetComInfo(ComInfo* info);

// Keeps the three values; no operation uses them.
QX_EXPORT void FlashLocalRegister(int a, int b, int c);

// Registers the completion callback (null: no reports); the context is kept
// and never passed on. A later call replaces both.
QX_EXPORT void RegistCallBackFuncIntf(HostCallback callback, int context);

// Appends a copy to the cyclic read list; returns its new size. Takes no lock:
// call it while polling is stopped or from the polling thread. Null: no change.
QX_EXPORT int AddListReadVar(const VarInfo* var);

// Appends a copy to the write list unless it holds QxListLimit entries (then
// the record is dropped); returns the list's size. Null: no change.
QX_EXPORT int AddListWriteVar(const VarInfo* var);

// Replaces the cyclic read list with merged read blocks; returns their number.
QX_EXPORT int ReCreatReadVarList(const QList<AddrInfo>* vars);

// Queues a variable for one read, in request-sized pieces without duplicates;
// rewrites the caller's record; returns the one-shot list's size (0 when
// startAddress is negative).
QX_EXPORT int AddListOnceReadVar(VarInfo* var);

// The next request to send, or null when there is nothing to send now (also
// before SetComInfo, and when the entry served makes no frame: it is then
// completed at once). The frame stays the driver's; valid until DataCom.
QX_EXPORT RequestFrame* ComCommunication();

// Takes the reply to the frame last handed out: QxSuccess, QxRetryPending,
// or the code of a request given up after its retries (a QxResult failure
// plus the category offset). With no frame handed out (or before
// SetComInfo): QxRetryPending, and nothing changes.
QX_EXPORT int DataCom(QByteArray& reply);

// Copies count cached values from address on into values (a byte per bit, two
// bytes per word low first). 0 for a negative address, else 1.
QX_EXPORT int GetRegisterData(const QString& areaName, int address, int station,
                              QByteArray& values, int count);

// Writes values: with runMode 2 as write pieces for the PLC, otherwise into the
// local copy only. 0 when refused, 1 offline, else the write list's size.
QX_EXPORT int SetRegisterData(const QString& areaName, int address, int station,
                              const QByteArray& data, int count);

// Checks an address typed in the editor; empty text when it is acceptable,
// otherwise the message of the first failing rule (language 0 Chinese,
// 1 English, other: empty).
QX_EXPORT QString CheckAddrCorrect(const QString& areaName, const QString& addressText,
                                   int& address, int span, int language, int addressType);

// The address text as a base-10 number, or -1.
QX_EXPORT int AddrStringToInt(const QString& areaName, const QString& addressText);

// Addresses of copies of an object, as texts and numbers, kept inside the
// area; returns a question when an address had to be replaced.
QX_EXPORT QString AddrMutilCopy(const QString& areaName, int startAddress, int copies, int step,
                                QStringList& addressTexts, QVector<int>& addresses, int language);

} // extern "C"

#endif // TOVRENA_QX_SERIES_H
