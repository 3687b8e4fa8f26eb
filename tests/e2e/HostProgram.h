// The qx-host program run as a person runs it, for the end-to-end tests:
// its exit status, its output and its JSON report.
#ifndef QX_TESTS_E2E_HOST_PROGRAM_H
#define QX_TESTS_E2E_HOST_PROGRAM_H

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace qxtest {

struct HostRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QJsonObject report; // stdout as JSON, when it is
};

inline HostRun runHost(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QX_HOST_PROGRAM), arguments);
    HostRun run;
    EXPECT_TRUE(process.waitForFinished(60000)) << "qx-host " << arguments.join(QLatin1Char(' ')).toStdString();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.report = QJsonDocument::fromJson(run.out).object();
    return run;
}

} // namespace qxtest

#endif
