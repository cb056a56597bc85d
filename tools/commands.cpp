// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "commands.h"

#include "console.h"
#include "pictures.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QImageWriter>

const QVector<Command> &commands()
{
    static const QVector<Command> list { infoCommand, extractCommand, convertCommand, sheetCommand,
        packCommand, iconsetCommand, thumbnailCommand };
    return list;
}

void usageError(const Command &command, const QString &text)
{
    Console::error(QStringLiteral("vorlix %1: %2").arg(QLatin1String(command.name), text));
    Console::error(QStringLiteral("Try 'vorlix help %1'.").arg(QLatin1String(command.name)));
}

void fileError(const QString &file, const QString &text)
{
    Console::error(QStringLiteral("vorlix: %1: %2").arg(file, text));
}

void pictureError(const QString &file, const Picture &picture)
{
    fileError(file,
        QStringLiteral("picture %1 (%2): %3")
            .arg(picture.index)
            .arg(displayType(picture.subType), picture.error));
}

QCommandLineOption forceOption()
{
    return QCommandLineOption({ "f", "force" }, "Replace existing files.");
}

int parse(QCommandLineParser &parser, const Command &command, const QStringList &arguments,
    int minFiles, int maxFiles)
{
    parser.addOption({ { "h", "help" }, "Show this help." });
    if (!parser.parse(QStringList(QStringLiteral("vorlix")) + arguments)) {
        usageError(command, parser.errorText());
        return WrongUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        Console::out(QString::fromLatin1(command.help));
        return Success;
    }
    const int files = int(parser.positionalArguments().size());
    if (files < minFiles) {
        usageError(command,
            files == 0 ? QStringLiteral("no file given") : QStringLiteral("too few files"));
        return WrongUsage;
    }
    if (maxFiles >= 0 && files > maxFiles) {
        usageError(command, QStringLiteral("too many files"));
        return WrongUsage;
    }
    return -1;
}

bool refuseToOverwrite(const QString &path, bool force)
{
    if (force || !QFileInfo::exists(path))
        return false;
    fileError(path, QStringLiteral("exists; not overwritten (use --force to replace it)"));
    return true;
}

bool savePng(const QImage &image, const QString &path)
{
    QImageWriter writer(path, "png");
    if (writer.write(image))
        return true;
    fileError(path, writer.errorString());
    return false;
}
