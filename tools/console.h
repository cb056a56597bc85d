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

// Starts a progress line for total files; it shows only when stderr is a terminal
// and there is more than one file. Qt's log messages (the plugin's warnings) clear
// the line first, so they stay readable.
void beginProgress(int total);
void progress(int done, const QString &file);
void endProgress();

} // namespace Console

#endif
