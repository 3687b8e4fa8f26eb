// The two polling exports of the library loaded by file name, as the host
// calls them: one write and one read against the fake PLC, DataCom with no
// frame handed out, and a host callback that throws.
#include "FakePlc.h"
#include "LoadedDriver.h"
#include "TestHex.h"
#include "Tovrena_QX_Series.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

std::vector<int> g_statuses;
void recordStatus(int /*hostHandle*/, int /*category*/, int /*itemId*/, int status) { g_statuses.push_back(status); }

int g_throwsLeft = 0;
void throwingReport(int hostHandle, int category, int itemId, int status)
{
    if (g_throwsLeft > 0) {
        --g_throwsLeft;
        throw std::runtime_error("the host's callback failed");
    }
    recordStatus(hostHandle, category, itemId, status);
}

// V100 = 0x1234 for station 1, as the host files it.
VarInfo writeV100()
{
    VarInfo write;
    write.access = 1;
    write.areaName = QString::fromLatin1("V");
    write.startAddress = 100;
    write.station = 1;
    write.count = 1;
    write.data = QByteArray::fromHex("3412");
    return write;
}

TEST(PollingExports, ExchangeFramesWithThePlc)
{
    const qxtest::LoadedDriver lib;
    EXPECT_EQ(lib.ComCommunication(), nullptr) << "no ComInfo lent yet";
    QByteArray nothing;
    EXPECT_EQ(lib.DataCom(nothing), 0);

    ComInfo info{};
    info.blockSize = 8;
    info.defaultStation = 1;
    info.retryLimit = 1;
    lib.SetComInfo(&info);
    lib.RegistCallBackFuncIntf(recordStatus, 0);
    EXPECT_EQ(lib.DataCom(nothing), 0) << "no frame handed out";

    const VarInfo write = writeV100();
    ASSERT_EQ(lib.AddListWriteVar(&write), 1);
    qxtest::FakePlc plc(1);
    plc.setWord("V", 7, 0xBEEF);
    const QList<AddrInfo> vars{[] {
        AddrInfo var;
        var.areaName = QString::fromLatin1("V");
        var.startAddress = 7;
        var.count = 1;
        return var;
    }()};
    ASSERT_EQ(lib.ReCreatReadVarList(&vars), 1);

    const char* const expected[] = {"01 06 02 64 12 34 C4 DA", "01 03 02 07 00 01 34 73"};
    for (const char* request : expected) {
        RequestFrame* frame = lib.ComCommunication();
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(hex(frame->requestBytes.left(frame->requestLength)), request);
        QByteArray reply = plc.answer(frame->requestBytes);
        EXPECT_EQ(reply.size(), frame->replyLength);
        EXPECT_EQ(lib.DataCom(reply), 1);
    }
    EXPECT_EQ(plc.word("V", 100), 0x1234);
    QByteArray values;
    ASSERT_EQ(lib.GetRegisterData(QString::fromLatin1("V"), 7, 1, values, 1), 1);
    EXPECT_EQ(hex(values), "EF BE");
    EXPECT_EQ(g_statuses, std::vector<int>{1});
    lib.SetComInfo(nullptr);
}

// The exception stops at the export, which answers 0; the entry was not
// completed, so its request goes out again and is reported then.
TEST(PollingExports, ACallbackThatThrowsIsSwallowedAndItsEntryServedAgain)
{
    const qxtest::LoadedDriver lib;
    ComInfo info{};
    info.blockSize = 8;
    info.defaultStation = 1;
    info.retryLimit = 1;
    lib.SetComInfo(&info);
    const QList<AddrInfo> none;
    lib.ReCreatReadVarList(&none);
    lib.RegistCallBackFuncIntf(throwingReport, 0);
    g_statuses.clear();
    g_throwsLeft = 1;

    const VarInfo write = writeV100();
    ASSERT_EQ(lib.AddListWriteVar(&write), 1);
    qxtest::FakePlc plc(1);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        RequestFrame* frame = lib.ComCommunication();
        ASSERT_NE(frame, nullptr) << "attempt " << attempt;
        EXPECT_EQ(hex(frame->requestBytes.left(frame->requestLength)), "01 06 02 64 12 34 C4 DA")
            << "attempt " << attempt;
        QByteArray reply = plc.answer(frame->requestBytes);
        EXPECT_EQ(lib.DataCom(reply), attempt == 1 ? QxRetryPending : QxSuccess) << "attempt " << attempt;
    }
    EXPECT_EQ(g_statuses, std::vector<int>{QxReportDone});
    EXPECT_EQ(lib.AddListWriteVar(nullptr), 0);
    lib.RegistCallBackFuncIntf(nullptr, 0);
    lib.SetComInfo(nullptr);
}

} // namespace
