// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_COMMANDS_H
#define VORLIX_COMMANDS_H

#include <QStringList>
#include <QVector>

class QCommandLineOption;
class QCommandLineParser;
class QImage;
struct Picture;

// Exit statuses of every command.
enum ExitStatus { Success = 0, SomeFileFailed = 1, WrongUsage = 2 };

struct Command
{
    const char *name;
    const char *summary;
    const char *help; // usage line and description, shown by --help
    int (*run)(const QStringList &arguments);
};

// All commands, in the order the tool's help lists them.
const QVector<Command> &commands();

// Each command is defined in the file of its name.
extern const Command infoCommand;
extern const Command extractCommand;
extern const Command convertCommand;
extern const Command sheetCommand;
extern const Command packCommand;
extern const Command iconsetCommand;
extern const Command thumbnailCommand;

// What the commands share: parsing, messages, and care not to overwrite files.

// Parses the command's arguments into parser. Returns -1 when the command is to run,
// otherwise the exit status: Success after --help, WrongUsage after an error.
int parse(QCommandLineParser &parser, const Command &command, const QStringList &arguments,
    int minFiles, int maxFiles);

// "vorlix COMMAND: TEXT" and a hint at the help, on stderr.
void usageError(const Command &command, const QString &text);

// "vorlix: FILE: TEXT" on stderr.
void fileError(const QString &file, const QString &text);

// "vorlix: FILE: picture N (TYPE): WHY" for a picture that could not be read.
void pictureError(const QString &file, const Picture &picture);

QCommandLineOption forceOption();

// True, with an error, when path exists and force is not set.
bool refuseToOverwrite(const QString &path, bool force);

bool savePng(const QImage &image, const QString &path);

#endif
