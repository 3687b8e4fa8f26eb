// The Windows host's side of the driver: loads Tovrena_QX_Series.dll by file
// name with LoadLibraryW, resolves every export by its plain name with
// GetProcAddress, and drives the driver as the host does over a serial line,
// with an in-process fake PLC at the other end. Exit status 0 only when every
// check passed; each failure is printed on a line of its own.
//   qx_host_loader DLL
#include "QxHostExports.h"
#include "Tovrena_QX_Series.h"
#include "FakePlc.h"
#include "TestHex.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;
int checks = 0;

void check(bool ok, const std::string& what)
{
    ++checks;
    if (!ok) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++failures;
    }
}

std::string text(const QString& s) { return utf8(s); }

// The exported functions, as the host resolves them.
struct Exports {
#define QX_EXPORT_SLOT(name) decltype(&name) name = nullptr;
    QX_HOST_EXPORTS(QX_EXPORT_SLOT)
#undef QX_EXPORT_SLOT
};

template <typename Fn>
void resolve(HMODULE library, const char* name, Fn& fn)
{
    FARPROC symbol = GetProcAddress(library, name);
    check(symbol != nullptr, std::string("export missing: ") + name);
    fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(symbol));
}

Exports resolveAll(HMODULE library)
{
    Exports x;
#define QX_RESOLVE(name) resolve(library, #name, x.name);
    QX_HOST_EXPORTS(QX_RESOLVE)
#undef QX_RESOLVE
    // The default constructor, under its C++ name (complete-object constructor).
    void* constructor = nullptr;
    resolve(library, "_ZN17Tovrena_QX_SeriesC1Ev", constructor);
    return x;
}

// Completion reports the driver made through the host callback.
struct Report {
    int hostHandle, category, itemId, status;
};
std::vector<Report> reports;

void hostCallback(int hostHandle, int category, int itemId, int status)
{
    reports.push_back({hostHandle, category, itemId, status});
}

std::string reportText(const std::vector<Report>& list)
{
    std::string out;
    for (const Report& r : list)
        out += "(" + std::to_string(r.hostHandle) + "," + std::to_string(r.category) + "," +
               std::to_string(r.itemId) + "," + std::to_string(r.status) + ")";
    return out;
}

// One exchange of the host's polling loop: the next frame onto the line and
// the slave's answer back. Returns DataCom's result, or -1 when the driver
// had nothing to send.
int exchange(const Exports& x, qxtest::FakePlc& plc)
{
    RequestFrame* frame = x.ComCommunication();
    if (!frame)
        return -1;
    check(frame->requestLength == frame->requestBytes.size(), "requestLength is the size of requestBytes");
    QByteArray reply = plc.answer(frame->requestBytes.left(frame->requestLength));
    return x.DataCom(reply);
}

void pollCycle(const Exports& x, ComInfo& info, qxtest::FakePlc& plc)
{
    for (int i = 0; i < 50 && info.cycleDone == 0; ++i) {
        const int result = exchange(x, plc);
        check(result == 1, "a cyclic read is answered, got " + std::to_string(result));
    }
    check(info.cycleDone == 1, "a polling cycle completes");
}

void driveAsHost(const Exports& x)
{
    ComInfo info{};
    info.blockSize = 16;
    info.defaultStation = 1;
    info.retryLimit = 2;
    info.runMode = 2;
    info.hostHandle = 77;
    info.hostState1 = info.hostState2 = 5;
    x.SetComInfo(&info);
    check(info.hostState1 == 0 && info.hostState2 == 0, "SetComInfo clears the host states");
    x.FlashLocalRegister(1, 2, 3);
    x.RegistCallBackFuncIntf(&hostCallback, 1234);

    qxtest::FakePlc plc(1);
    for (int i = 0; i < 5; ++i)
        plc.setWord("V", i, static_cast<quint16>(0x1100 + i));
    for (int i = 0; i < 10; ++i)
        plc.setBit("M", i, i % 3 == 0);

    QList<AddrInfo> vars;
    AddrInfo v;
    v.areaName = QString::fromLatin1("V");
    v.startAddress = 0;
    v.count = 5;
    AddrInfo m;
    m.areaName = QString::fromLatin1("M");
    m.startAddress = 0;
    m.count = 10;
    vars << v << m;
    const int blocks = x.ReCreatReadVarList(&vars);
    check(blocks == 2, "the read list has a V and an M block, got " + std::to_string(blocks));
    pollCycle(x, info, plc);

    QByteArray values("stale");
    check(x.GetRegisterData(QString::fromLatin1("V"), 0, 1, values, 5) == 1, "GetRegisterData V0");
    check(hex(values) == "00 11 01 11 02 11 03 11 04 11", "V0..V4 as read, got " + hex(values));
    check(x.GetRegisterData(QString::fromLatin1("M"), 0, 1, values, 10) == 1, "GetRegisterData M0");
    check(hex(values) == "01 00 00 01 00 00 01 00 00 01", "M0..M9 as read, got " + hex(values));

    // A write goes first, reaches the PLC and is reported done.
    reports.clear();
    const int queued = x.SetRegisterData(QString::fromLatin1("V"), 2, 1, QByteArray::fromHex("3412"), 1);
    check(queued == 1, "SetRegisterData files one write piece, got " + std::to_string(queued));
    check(exchange(x, plc) == 1, "the write is acknowledged");
    check(plc.word("V", 2) == 0x1234, "the PLC holds the written value");
    check(reportText(reports) == "(77,0,-1,1)", "write reported done: " + reportText(reports));

    // A one-shot read of the host's: the PLC stays silent, the request is
    // offered again retryLimit times and then given up.
    reports.clear();
    VarInfo once;
    once.category = 3;
    once.itemId = 9;
    once.areaName = QString::fromLatin1("V");
    once.startAddress = 10;
    once.count = 2;
    check(x.AddListOnceReadVar(&once) == 1, "one one-shot read filed");
    plc.misbehave(qxtest::FakePlc::Fault::Silent, 3);
    const int first = exchange(x, plc);
    const int second = exchange(x, plc);
    const int third = exchange(x, plc);
    check(first == 0 && second == 0, "two retries pending, got " + std::to_string(first) + " " +
                                         std::to_string(second));
    check(third == 41 + 3, "given up with no-reply code 44, got " + std::to_string(third));
    check(info.retryCount == 0 && info.cycleDone == 0, "retry count reset, cycle not done");
    check(reportText(reports) == "(77,3,9,2)", "one-shot read reported given up: " + reportText(reports));

    // The link recovers on the next good replies.
    plc.setWord("V", 4, 0xBEEF);
    pollCycle(x, info, plc);
    QByteArray word;
    check(x.GetRegisterData(QString::fromLatin1("V"), 4, 1, word, 1) == 1 && hex(word) == "EF BE",
          "V4 read again after the failure, got " + hex(word));
    x.SetComInfo(nullptr);
}

void editorCalls(const Exports& x)
{
    int address = -7;
    QString message = x.CheckAddrCorrect(QString::fromLatin1("X"), QString::fromLatin1("1023"), address, 1, 0, 0);
    check(message.toUtf8() == QByteArray(u8"地址格式:ddd, 范围:0~1023"), "Chinese range message: " + text(message));
    check(address == 1023, "address out-parameter, got " + std::to_string(address));
    address = -7;
    message = x.CheckAddrCorrect(QString::fromLatin1("X"), QString::fromLatin1("1023"), address, 1, 1, 0);
    check(message.toUtf8() == QByteArray("Address Format:ddd, range:0~1023"), "English range message: " + text(message));
    address = -7;
    message = x.CheckAddrCorrect(QString::fromLatin1("V"), QString(), address, 0, 0, 1);
    check(message.toUtf8() == QByteArray(u8"寄存器地址不能为空!"), "Chinese empty message: " + text(message));
    check(address == -7, "address untouched before the parse");
    check(x.CheckAddrCorrect(QString::fromLatin1("V"), QString::fromLatin1("14846"), address, 0, 1, 1).isEmpty() &&
              address == 14846,
          "V14846 accepted");
    // An unknown area with a Chinese name gets the unknown-area message.
    message = x.CheckAddrCorrect(QString::fromUtf8(u8"寄存器"), QString::fromLatin1("5"), address, 0, 1, 1);
    check(message == QString::fromLatin1("Register error!") && address == 5, "unknown area: " + text(message));
    check(x.AddrStringToInt(QString::fromLatin1("V"), QString::fromLatin1("0x10")) == -1, "0x10 is not base 10");

    QStringList texts(QString::fromLatin1("old"));
    QVector<int> addresses(1, -1);
    message = x.AddrMutilCopy(QString::fromLatin1("SV"), 150, 3, 2, texts, addresses, 0);
    check(message.toUtf8() == QByteArray(u8"复制已超出地址最大限制, 是否继续复制?"), "Chinese copy question: " + text(message));
    check(texts.join(QLatin1String(" ")) == QString::fromLatin1("152 153 153"), "copy texts: " + text(texts.join(QLatin1String(" "))));
    check(addresses == QVector<int>({152, 153, 153}), "copy addresses");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qx_host_loader DLL\n");
        return 2;
    }
    const std::wstring path = QString::fromLocal8Bit(argv[1]).toStdWString();
    HMODULE library = LoadLibraryW(path.c_str());
    if (!library) {
        std::fprintf(stderr, "cannot load %s: error %lu\n", argv[1], GetLastError());
        return 1;
    }
    const Exports x = resolveAll(library);
    if (failures == 0) {
        driveAsHost(x);
        editorCalls(x);
    }
    check(FreeLibrary(library) != 0, "FreeLibrary");
    std::printf("qx_host_loader: %d passed, %d failed\n", checks - failures, failures);
    return failures ? 1 : 0;
}
