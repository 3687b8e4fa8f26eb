// qx-host on the lines of a real installation, against the qx-sim program
// playing their hardware: an adapter that echoes each request.
#include "HostProgram.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

using qxtest::HostRun;
using qxtest::runHost;
using qxtest::SimProgram;

QString lastError(const HostRun& run)
{
    return run.report.value(QStringLiteral("statistics")).toObject().value(QStringLiteral("lastError")).toString();
}

struct EchoCase {
    const char* name;
    bool adapterEchoes;  // qx-sim --echo
    bool hostReadsEcho;  // qx-host --echo
    int exitCode;
    const char* lastError; // a part of it; "none" when every reply was good
};

class AdapterEcho : public testing::TestWithParam<EchoCase> {};

TEST_P(AdapterEcho, IsReadOrNamed)
{
    const EchoCase& c = GetParam();
    SimProgram sim(c.adapterEchoes ? QStringList{QStringLiteral("--echo")} : QStringList());
    QStringList arguments{QStringLiteral("--port"), sim.line(), QStringLiteral("--cycles"), QStringLiteral("2"),
                          QStringLiteral("--retry-limit"), QStringLiteral("0"), QStringLiteral("--timeout-ms"),
                          QStringLiteral("50"), QStringLiteral("--json")};
    if (c.hostReadsEcho)
        arguments << QStringLiteral("--echo");
    const HostRun run = runHost(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
    EXPECT_TRUE(lastError(run).contains(QLatin1String(c.lastError))) << lastError(run).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, AdapterEcho,
    testing::Values(EchoCase{"echo_read", true, true, 0, "none"},
                    EchoCase{"echo_named_with_its_cure", true, false, 1, "echo of the request before the reply: give --echo"},
                    EchoCase{"no_echo_where_one_was_expected", false, true, 1, "echo differs from the request"},
                    EchoCase{"no_echo_at_all", false, false, 0, "none"}),
    [](const testing::TestParamInfo<EchoCase>& param) { return std::string(param.param.name); });

} // namespace
