// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_COMMANDS_H
#define VORLIX_COMMANDS_H

#include <QStringList>
#include <QVector>

#include <functional>

class QCommandLineOption;
class QCommandLineParser;
class QIODevice;
class QImage;
class QImageIOPlugin;
struct Picture;

// Exit statuses of every command.
enum ExitStatus { Success = 0, SomeFileFailed = 1, WrongUsage = 2 };

struct Command
{
    const char *name;
    const char *summary;
    const char *help; // usage line and description, shown by --help
    int (*run)(const QStringList &arguments);
    // Whether the command finds and loads the plugin itself (and says when it is
    // missing), rather than through Qt's image reader.
    bool loadsPlugin = false;
    // Whether the command runs without a QCoreApplication, which it has no use for while
    // it reads icon files through toolPlugin(): a thumbnail process, started once for
    // each file, and extract, whose work per file is small, spare setting one up. A
    // command that reads other files through Qt's reader starts it (startApplication()).
    bool withoutApplication = false;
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

// Remembers how the tool was started (argv[0]), for toolFolder() where the system
// keeps no link to the running program.
void rememberToolProgram(const char *argv0);

// The folder of the running tool: from the link the system keeps to the running
// program (/proc/self/exe), else from argv[0], on PATH where it names no folder, as
// QCoreApplication::applicationDirPath() finds it.
QString toolFolder();

// The folders toolPlugin() looks in for imageformats/ with the plugin, in that order.
QStringList toolPluginPaths();

// The root of the tool's own plugin folders (the one that holds imageformats/ with
// the plugin): run from the build, <build>/plugins beside the tool's folder; installed
// under a prefix, that prefix's Qt plugin folder. Empty when neither holds the plugin.
// Found without an application and without Qt's plugin path.
QString toolPluginRoot();

// The tool's plugin, loaded from its file in toolPluginRoot(), else in the first folder
// of Qt's plugin path (QT_PLUGIN_PATH, then Qt's folder, then the tool's own folder, as
// an application has it) that has it, which is looked at only then. The commands that read icon
// files through the handler it makes, rather than through Qt's image reader, spare the reader's
// loading of every plugin of Qt's image formats folder to list their formats. Null when the plugin
// does not load.
QImageIOPlugin *toolPlugin();

// Makes the QCoreApplication, once, for a command that runs without one until it reads
// a file through Qt's image reader, which finds the plugins on an application's library
// paths; warns, as for every such command, when none of them reads icon files.
void startApplication();

// Parses the command's arguments into parser. Returns -1 when the command is to run,
// otherwise the exit status: Success after --help, WrongUsage after an error.
int parse(QCommandLineParser &parser, const Command &command, const QStringList &arguments,
    int minFiles, int maxFiles);

// For a command that reads one file and writes one: IN, and OUT either after it or as
// the value of -o (outputOption()). outName ("OUT.icns") names what is missing. The
// same return values as parse().
int parseInAndOut(QCommandLineParser &parser, const Command &command, const QStringList &arguments,
    const QString &outName, QString *in, QString *out);

// A count with its noun, singular for one: "1 picture", "3 pictures".
QString counted(qsizetype count, const char *noun);

// "vorlix COMMAND: TEXT" and a hint at the help, on stderr.
void usageError(const Command &command, const QString &text);

// "vorlix: FILE: TEXT" on stderr.
void fileError(const QString &file, const QString &text);

// What the system says of an error number ("No space left on device").
QString systemError(int code);

// Why a file could not be read as a picture, in the tool's words where the file itself
// is the trouble ("no such file", "is a folder", "cannot be opened: Permission
// denied"); otherwise Qt's reader's text as the tool speaks, in lower case
// ("unsupported image format").
QString readError(const QString &path, const QString &readerText);

// "vorlix: FILE: picture N (TYPE): WHY" for a picture that could not be read.
void pictureError(const QString &file, const Picture &picture);

// For a picture cut short, which pack, iconset and thumbnail pass over for the next
// best one: "vorlix: FILE: warning: picture N (TYPE): cut short; passed over". True
// when that is the picture's trouble; false, with pictureError(), otherwise.
bool passOverCutShort(const QString &file, const Picture &picture);

QCommandLineOption forceOption();

// -o, --output with the value name given ("OUT.icns", "DIR").
QCommandLineOption outputOption(const QString &description, const QString &valueName);

// The base name that names what is made from source ("app" for "app.icns" and for
// "icons/app.iconset/"), "icon" when the source has none.
QString outputBaseName(const QString &source);

// Where a command puts what it makes from source when no -o says otherwise: next to
// it, under its base name with suffix (".icns", ".iconset").
QString defaultOutput(const QString &source, const QString &suffix);

// True, with an error, when path exists and force is not set, or is a folder, which
// is never replaced.
bool refuseToOverwrite(const QString &path, bool force);

// Writes path through a QSaveFile: write() fills the device and returns an empty text,
// or why it failed. The file appears, or replaces the one there, only once it is
// complete; otherwise an existing file stays as it was, nothing else is left behind,
// and the error names path and what the system said ("not written: No space left on
// device"; "not written: cannot write in FOLDER: Permission denied").
bool saveFile(const QString &path, const std::function<QString(QIODevice *)> &write);

// Whether a saved file is flushed to the disk before it takes its name. An icon file,
// made by pack or convert, or an icon set is often the only copy of work done by hand
// or of a long run: after a crash its name must hold the whole new file or the old
// one, never an empty file that the system had not written yet, so it is synced, as
// QSaveFile does. Pictures taken out of an icon (extract) are made again from it by
// the same command at any time; like the other tools that extract pictures, it spares
// the sync, which costs as much as making a small picture (about 1 ms each). Either
// way no other program ever sees a part of a file under its name.
enum class Sync { ToDisk, NotNeeded };

// The bytes as a file, through saveFile(); with Sync::NotNeeded written into an
// unnamed file of the same folder, which takes the name, replacing any file there,
// once it is whole, in the same way but without the flush to the disk.
bool saveBytes(const QString &path, const QByteArray &bytes, Sync sync = Sync::ToDisk);

// How hard savePng() compresses: at Qt's default zlib level, or fast, for pictures
// taken out to be looked at or worked on rather than kept small.
enum class PngEffort { Default, Fast };

// The picture as a PNG file, through saveBytes().
bool savePng(const QImage &image, const QString &path, PngEffort effort = PngEffort::Default,
    Sync sync = Sync::ToDisk);

// The picture as a PNG file written into path itself, in the fast form of
// thumbnailPng(): the file (created when missing) is truncated and the complete
// stream, encoded beforehand, written in one go. This
// keeps the file that a caller holds open, so that it reads the picture back through
// its own descriptor; a failed write leaves the file empty, never a part of a picture.
bool savePngInPlace(const QImage &image, const QString &path);

#endif
