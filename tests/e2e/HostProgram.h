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

// The qx-sim program with `arguments`, from its first line (the device or
// address to connect to) until the object goes, which stops it.
class SimProgram {
public:
    explicit SimProgram(const QStringList& arguments)
    {
        process_.start(QStringLiteral(QX_SIM_PROGRAM), arguments);
        EXPECT_TRUE(process_.waitForStarted(10000));
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        line_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        EXPECT_FALSE(line_.isEmpty()) << "qx-sim " << arguments.join(QLatin1Char(' ')).toStdString() << ": "
                                      << process_.readAllStandardError().toStdString();
    }
    ~SimProgram()
    {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    // The pseudo-terminal, or tcp://HOST:PORT.
    const QString& line() const { return line_; }

private:
    QProcess process_;
    QString line_;
};

} // namespace qxtest

#endif
