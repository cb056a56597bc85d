// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "console.h"

#include "warnings.h"

#include <QFile>
#include <QTextStream>
#include <QtEndian>

#include <cstdio>
#include <unistd.h>

namespace Console {
namespace {

// Writes the tool's results to stdout and its messages and progress line to stderr, and keeps them
// from running into each other on one terminal: out() and error() wipe a visible progress line
// first. Qt's messages come in through messageHandler(), which adds the path set by the innermost
// FileScope and hands the text to error(). The three scope classes store the former value and put
// it back when destroyed, so they must end in the reverse order of their making.
struct ProgressState
{
    bool active = false;
    bool shown = false;
    int total = 0;
};

ProgressState &state()
{
    static ProgressState s;
    return s;
}

QString &currentFile()
{
    static QString file;
    return file;
}

bool &silenced()
{
    static bool silent = false;
    return silent;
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
    // "\r" goes back to the first column and ESC[K erases to the end of the line.
    stderrStream() << "\r\033[K" << Qt::flush;
    s.shown = false;
}

const char *messageKind(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "note";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
    case QtFatalMsg:
        return "error";
    }
    return "warning";
}

// The plugin's warnings keep their words for every Qt program; the one that says a
// file is incomplete names no sizes, which the tool adds from the file's root header.
QString inToolWords(const QString &text, const QString &path)
{
    if (path.isEmpty() || text != QLatin1String(IcnsWarning::FileIncomplete))
        return text;
    QFile file(path);
    const QByteArray root = file.open(QIODevice::ReadOnly) ? file.read(8) : QByteArray();
    // A file that cannot be opened or is shorter than 8 bytes keeps the plugin's own text; the
    // claimed length is bytes 4 to 7, big-endian.
    if (root.size() != 8)
        return text;
    return QStringLiteral("file is incomplete: the root block claims %1 bytes, the file holds %2")
        .arg(qFromBigEndian<quint32>(root.constData() + 4))
        .arg(file.size());
}

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // A fatal message gets through even under Silence, as the program ends right after it.
    if (silenced() && type != QtFatalMsg)
        return;
    const QString &file = currentFile();
    error(QStringLiteral("vorlix: %1%2: %3")
              .arg(file.isEmpty() ? QString() : file + QStringLiteral(": "),
                  QLatin1String(messageKind(type)), inToolWords(text, file)));
    if (type == QtFatalMsg)
        abort();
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
    // Earlier results leave first, so that the order holds where both streams go to the same
    // place.
    stdoutStream() << Qt::flush;
    stderrStream() << line << '\n' << Qt::flush;
}

MessageScope::MessageScope()
    : previous(qInstallMessageHandler(messageHandler))
{ }

MessageScope::~MessageScope()
{
    qInstallMessageHandler(previous);
}

FileScope::FileScope(const QString &path)
    : previous(currentFile())
{
    currentFile() = path;
}

FileScope::~FileScope()
{
    currentFile() = previous;
}

Silence::Silence()
    : previous(silenced())
{
    silenced() = true;
}

Silence::~Silence()
{
    silenced() = previous;
}

void beginProgress(int total)
{
    ProgressState &s = state();
    // A progress line that is already running stays as it is, total included.
    if (s.active || total < 2 || !isatty(STDERR_FILENO))
        return;
    s.active = true;
    s.total = total;
}

void progress(int done, const QString &file)
{
    ProgressState &s = state();
    if (!s.active)
        return;
    stdoutStream() << Qt::flush;
    // done counts from 0, so the first of three files shows as [1/3].
    stderrStream() << "\r\033[K[" << done + 1 << '/' << s.total << "] " << file << Qt::flush;
    s.shown = true;
}

void endProgress()
{
    ProgressState &s = state();
    if (!s.active)
        return;
    // Wiped before the reset, which clears the shown flag that clearProgressLine() goes by.
    clearProgressLine();
    s = ProgressState();
}

} // namespace Console
