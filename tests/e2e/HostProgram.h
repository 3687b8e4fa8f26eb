// The qx-host program run as a person runs it, for the end-to-end tests:
// its exit status, its output and its JSON report; and a wait for
// something a peer on the line does.
#ifndef QX_TESTS_E2E_HOST_PROGRAM_H
#define QX_TESTS_E2E_HOST_PROGRAM_H

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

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

// Polls `done` until it holds, for `limit` at most; false when it never did.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace qxtest

#endif
