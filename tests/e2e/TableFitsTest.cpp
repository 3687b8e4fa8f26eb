// qx-host's live table in a terminal of a given size: qx-host runs in a
// tmux pane against the simulated PLC, and the pane as tmux captures it must
// hold every line whole: no line past the terminal's width, no more lines
// than its height, the failing rows kept when rows must be cut; and when the
// line goes (the simulated PLC's pseudo-terminal closed, as an adapter
// pulled), the exit line below the table broken at spaces within the width.
#include "BackToBack.h"
#include "TmuxPane.h"
#include "support/Eventually.h"
#include "support/Succeeded.h"
#include "tools/qx-sim/Simulator.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>

namespace {

struct Terminal {
    int columns;
    int rows;
};

void PrintTo(const Terminal& size, std::ostream* out) { *out << size.columns << "x" << size.rows; }

class LiveTable : public ::testing::TestWithParam<Terminal> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        simulator_ = std::make_unique<qx::sim::Simulator>(qx::sim::SimConfig());
        ASSERT_TRUE(qxtest::succeeded(simulator_->openPty()));
        ASSERT_TRUE(qxtest::succeeded(simulator_->start()));
    }

    void TearDown() override { simulator_.reset(); }

    // Thirty variables on the served station 1, then four on station 2,
    // which never answers: more rows than 24 lines hold.
    QString variables()
    {
        QByteArray text;
        for (int i = 0; i < 30; ++i)
            text += "V," + QByteArray::number(i) + ",1,1\n";
        for (int i = 0; i < 4; ++i)
            text += "M," + QByteArray::number(8 * i) + ",1,2\n";
        const QString path = dir_.filePath(QStringLiteral("vars.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QTemporaryDir dir_;
    std::unique_ptr<qx::sim::Simulator> simulator_;
    const qxtest::TmuxPane pane_{QStringLiteral("qx-table-%1-%2").arg(::getpid()).arg(GetParam().columns)};
};

TEST_P(LiveTable, EveryLineFitsToTheExitLineAndTheFailingRowsStay)
{
    const Terminal size = GetParam();
    const QStringList host = qxtest::backToBack(
        {QStringLiteral(QX_HOST_PROGRAM), QStringLiteral("--port"), QString::fromStdString(simulator_->devicePath()),
         QStringLiteral("--vars"), variables(), QStringLiteral("--multi-station"), QStringLiteral("--retry-limit"),
         QStringLiteral("0"), QStringLiteral("--timeout-ms"), QStringLiteral("30"), QStringLiteral("--duration"),
         QStringLiteral("60")});
    pane_.start(size.columns, size.rows, host);
    // Drawn once the failing station's rows say so.
    QStringList lines;
    const bool drawn = qxtest::eventually(
        [&] {
            lines = pane_.lines();
            return lines.filter(QStringLiteral("never read: no reply")).size() >= 4;
        },
        std::chrono::seconds(20));
    ASSERT_TRUE(drawn) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_LE(lines.size(), size.rows) << lines.join(QLatin1Char('\n')).toStdString();
    for (const QString& line : lines)
        EXPECT_LT(line.size(), size.columns) << "wider than the terminal: " << line.toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("polling /dev/pts/"))) << lines.first().toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("never read: no reply")).size(), 4)
        << "the failing rows are shown first: " << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral(" more rows: a taller terminal shows them")).size(), 1)
        << lines.join(QLatin1Char('\n')).toStdString();

    // A terminal breaks a line that fills its width wherever it is full;
    // the exit line is broken before that, at spaces.
    simulator_.reset();
    const bool ended = qxtest::eventually([&] { return pane_.ended(); }, std::chrono::seconds(20));
    lines = pane_.lines();
    ASSERT_TRUE(ended) << lines.join(QLatin1Char('\n')).toStdString();
    // From its start to tmux's own line about the pane, where it writes one.
    QStringList exitLines;
    for (const QString& line : lines)
        if ((!exitLines.isEmpty() || line.startsWith(QStringLiteral("stopped: line failed: ")))
            && !line.startsWith(QStringLiteral("Pane is dead")))
            exitLines << line;
    ASSERT_FALSE(exitLines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
    const QString exitLine = exitLines.join(QLatin1Char('\n'));
    for (const QString& line : exitLines)
        EXPECT_LT(line.size(), size.columns) << "wider than the terminal: " << line.toStdString();
    EXPECT_TRUE(exitLine.simplified().contains(QStringLiteral("went away (hung up): check that the device is still "
                                                              "plugged in, exit 1")))
        << exitLine.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tmux, LiveTable, ::testing::Values(Terminal{80, 24}, Terminal{120, 40}),
                         [](const ::testing::TestParamInfo<Terminal>& row) {
                             return std::to_string(row.param.columns) + "x" + std::to_string(row.param.rows);
                         });

} // namespace
