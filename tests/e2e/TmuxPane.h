// A tmux server of a test's own, whose one pane stands for a terminal of a
// given size: what is shown on it, and whether its program has ended.
#ifndef QX_TESTS_E2E_TMUX_PANE_H
#define QX_TESTS_E2E_TMUX_PANE_H

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <utility>

namespace qxtest {

class TmuxPane {
public:
    // `socket` names the server, so that tests running side by side each
    // have their own.
    explicit TmuxPane(QString socket) : socket_(std::move(socket)) {}
    ~TmuxPane() { stop(); }
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // A tmux command on this server, without the user's configuration; its
    // standard output.
    QByteArray tmux(const QStringList& arguments) const
    {
        QProcess process;
        process.start(QStringLiteral(QX_TMUX),
                      QStringList{QStringLiteral("-L"), socket_, QStringLiteral("-f"), QStringLiteral("/dev/null")}
                          + arguments);
        EXPECT_TRUE(process.waitForFinished(10000)) << arguments.join(QLatin1Char(' ')).toStdString();
        return process.readAllStandardOutput();
    }

    // `program` in a pane of `columns` x `rows`, which stays once it has
    // ended, with what it printed. No shell runs in between: Ctrl-C would
    // end the shell too.
    void start(int columns, int rows, const QStringList& program) const
    {
        tmux(QStringList{QStringLiteral("start-server"), QStringLiteral(";"), QStringLiteral("set-option"),
                         QStringLiteral("-g"), QStringLiteral("remain-on-exit"), QStringLiteral("on"),
                         QStringLiteral(";"), QStringLiteral("new-session"), QStringLiteral("-d"),
                         QStringLiteral("-x"), QString::number(columns), QStringLiteral("-y"),
                         QString::number(rows), QStringLiteral("--")}
             + program);
    }

    // The pane's lines, without the blank ones below the last text.
    QStringList lines() const
    {
        QStringList shown =
            QString::fromUtf8(tmux({QStringLiteral("capture-pane"), QStringLiteral("-p")})).split(QLatin1Char('\n'));
        while (!shown.isEmpty() && shown.last().trimmed().isEmpty())
            shown.removeLast();
        return shown;
    }

    // Ends the server and the program in its pane, if it still runs.
    void stop() const { tmux({QStringLiteral("kill-server")}); }

    // The program has ended and its terminal is closed.
    bool ended() const
    {
        return tmux({QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("#{pane_dead}")})
                   .trimmed()
            == "1";
    }

private:
    QString socket_;
};

} // namespace qxtest

#endif
