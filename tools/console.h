// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_CONSOLE_H
#define VORLIX_CONSOLE_H

#include <QString>

// Output of the tool: results on stdout, errors on stderr, and a progress line on
// stderr while many files are worked through at a terminal.
namespace Console {

void out(const QString &line);
void error(const QString &line);

// Takes over Qt's message log while it lives, so that the plugin's warnings speak in
// the tool's voice: "vorlix: FILE: warning: TEXT" for the file being read or written
// (see FileScope), "vorlix: warning: TEXT" between files. It lives for the whole run:
// Qt's own handler takes over again before the program's static objects go, as Qt
// still logs while it unloads plugins.
class MessageScope
{
public:
    MessageScope();
    ~MessageScope();
    MessageScope(const MessageScope &) = delete;
    MessageScope &operator=(const MessageScope &) = delete;

private:
    QtMessageHandler previous;
};

// The file that Qt's messages belong to while the scope lives.
class FileScope
{
public:
    explicit FileScope(const QString &path);
    ~FileScope();
    FileScope(const FileScope &) = delete;
    FileScope &operator=(const FileScope &) = delete;

private:
    QString previous;
};

// Drops Qt's messages while it lives: for the tool's own look at a file whose
// warnings the plugin has given already.
class Silence
{
public:
    Silence();
    ~Silence();
    Silence(const Silence &) = delete;
    Silence &operator=(const Silence &) = delete;

private:
    bool previous;
};

// Starts a progress line for total files; it shows only when stderr is a terminal
// and there is more than one file. Messages clear the line first, so they stay
// readable.
void beginProgress(int total);
void progress(int done, const QString &file);
void endProgress();

} // namespace Console

#endif
