// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "console.h"

#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace Console {
namespace {

struct ProgressState
{
    bool active = false;
    bool shown = false;
    int total = 0;
    QtMessageHandler previousHandler = nullptr;
};

ProgressState &state()
{
    static ProgressState s;
    return s;
}

QTextStream &stdoutStream()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &stderrStream()
{
    static QTextStream stream(stderr);
    return stream;
}

void clearProgressLine()
{
    ProgressState &s = state();
    if (!s.shown)
        return;
    stderrStream() << "\r\033[K" << Qt::flush;
    s.shown = false;
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    clearProgressLine();
    if (state().previousHandler)
        state().previousHandler(type, context, text);
    else
        stderrStream() << qFormatLogMessage(type, context, text) << '\n' << Qt::flush;
}

} // namespace

void out(const QString &line)
{
    clearProgressLine();
    stdoutStream() << line << '\n' << Qt::flush;
}

void error(const QString &line)
{
    clearProgressLine();
    stdoutStream() << Qt::flush;
    stderrStream() << line << '\n' << Qt::flush;
}

void beginProgress(int total)
{
    ProgressState &s = state();
    if (s.active || total < 2 || !isatty(STDERR_FILENO))
        return;
    s.active = true;
    s.total = total;
    s.previousHandler = qInstallMessageHandler(messageHandler);
}

void progress(int done, const QString &file)
{
    ProgressState &s = state();
    if (!s.active)
        return;
    stdoutStream() << Qt::flush;
    stderrStream() << "\r\033[K[" << done + 1 << '/' << s.total << "] " << file << Qt::flush;
    s.shown = true;
}

void endProgress()
{
    ProgressState &s = state();
    if (!s.active)
        return;
    clearProgressLine();
    qInstallMessageHandler(s.previousHandler);
    s = ProgressState();
}

} // namespace Console
