// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "commands.h"

#include "console.h"
#include "family.h"
#include "pictures.h"
#include "pngencoder.h"
#include "thumbnailpng.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageIOPlugin>
#include <QImageWriter>
#include <QPluginLoader>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Lists the tool's commands and gives them their shared steps: parsing arguments, wording errors,
// choosing output names and writing files. A command adds its own options to a parser, passes it
// through parse(), or parseInAndOut() on top of it, and stops when the status returned is 0 or
// more. Output goes through saveFile(), which savePng() reaches by way of saveBytes(), so failed
// writes are handled and worded in one place. The functions here that fail print their own error,
// so callers only carry the outcome on.
const QVector<Command> &commands()
{
    // Built on the first call and then kept, so the reference returned stays good for later calls;
    // the entries are copies of the command constants.
    static const QVector<Command> list { infoCommand, extractCommand, convertCommand, sheetCommand,
        packCommand, iconsetCommand, thumbnailCommand };
    return list;
}

namespace {

QString &toolProgram()
{
    static QString program;
    return program;
}

} // namespace

void rememberToolProgram(const char *argv0)
{
    toolProgram() = argv0 ? QFile::decodeName(argv0) : QString();
}

QString toolFolder()
{
    const QString linked = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    if (!linked.isEmpty())
        return linked;
    QString program = toolProgram();
    if (!program.isEmpty() && !program.contains(QLatin1Char('/')))
        program = QStandardPaths::findExecutable(program);
    return program.isEmpty() ? QString() : QFileInfo(program).canonicalPath();
}

QStringList toolPluginPaths()
{
    const QString own = toolPluginRoot();
    if (!own.isEmpty())
        return { own };
    QStringList paths = QCoreApplication::libraryPaths();
    const QString folder = toolFolder();
    if (!folder.isEmpty() && !paths.contains(folder))
        paths.append(folder);
    return paths;
}

QString toolPluginRoot()
{
    const QString folder = toolFolder();
    if (folder.isEmpty())
        return QString();
    const QDir toolDir(folder);
    const QString candidates[] = {
        toolDir.absoluteFilePath(QStringLiteral("../plugins")),
        toolDir.absoluteFilePath(QStringLiteral("../" VORLIX_PLUGIN_INSTALL_DIR "/..")),
    };
    for (const QString &candidate : candidates) {
        const QString root = QDir::cleanPath(candidate);
        if (QFileInfo::exists(root + QStringLiteral("/imageformats/" VORLIX_PLUGIN_FILE_NAME)))
            return root;
    }
    return QString();
}

QImageIOPlugin *toolPlugin()
{
    static QImageIOPlugin *const plugin = [] {
        const QString name = QStringLiteral("imageformats/" VORLIX_PLUGIN_FILE_NAME);
        for (const QString &root : toolPluginPaths()) {
            const QString path = QDir(root).filePath(name);
            if (!QFileInfo::exists(path))
                continue;
            // A loader unloads its library only when told to: the plugin stays loaded.
            QPluginLoader loader(path);
            return qobject_cast<QImageIOPlugin *>(loader.instance());
        }
        return static_cast<QImageIOPlugin *>(nullptr);
    }();
    return plugin;
}

QString counted(qsizetype count, const char *noun)
{
    return QStringLiteral("%1 %2%3").arg(count).arg(
        QLatin1String(noun), QLatin1String(count == 1 ? "" : "s"));
}

void usageError(const Command &command, const QString &text)
{
    Console::error(QStringLiteral("vorlix %1: %2").arg(QLatin1String(command.name), text));
    Console::error(QStringLiteral("Try 'vorlix help %1'.").arg(QLatin1String(command.name)));
}

void fileError(const QString &file, const QString &text)
{
    // Both texts go in with one arg() call: a "%2" inside a file name stays as it is, where
    // chained calls would take it for a placeholder.
    Console::error(QStringLiteral("vorlix: %1: %2").arg(file, text));
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

namespace {

// Qt's texts begin with a capital letter; after the tool's "vorlix: FILE: " they
// continue its sentence.
QString continuing(QString text)
{
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text.at(0).toLower();
    return text;
}

} // namespace

QString readError(const QString &path, const QString &readerText)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("is a folder");
    if (::access(QFile::encodeName(path).constData(), R_OK) != 0)
        return QStringLiteral("cannot be opened: ") + systemError(errno);
    return continuing(readerText);
}

void pictureError(const QString &file, const Picture &picture)
{
    fileError(file,
        QStringLiteral("picture %1 (%2): %3")
            .arg(picture.index)
            .arg(displayType(picture.subType), picture.error));
}

bool passOverCutShort(const QString &file, const Picture &picture)
{
    if (!picture.cutShort) {
        pictureError(file, picture);
        return false;
    }
    fileError(file,
        QStringLiteral("warning: picture %1 (%2): %3; passed over")
            .arg(picture.index)
            .arg(displayType(picture.subType), picture.error));
    return true;
}

QCommandLineOption forceOption()
{
    return QCommandLineOption({ "f", "force" }, "Replace existing files.");
}

QCommandLineOption outputOption(const QString &description, const QString &valueName)
{
    return QCommandLineOption({ "o", "output" }, description, valueName);
}

namespace {

// Qt's parser speaks in sentences of its own ("Unknown option 'bogus'."); the tool
// says the same in its words, with the option as it was typed.
QString parserErrorText(const QCommandLineParser &parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList typed;
        for (const QString &name : unknown)
            typed << QStringLiteral("'%1%2'").arg(
                QLatin1String(name.size() == 1 ? "-" : "--"), name);
        return QStringLiteral("unknown option%1 %2")
            .arg(QLatin1String(typed.size() == 1 ? "" : "s"), typed.join(QStringLiteral(", ")));
    }
    return continuing(parser.errorText());
}

} // namespace

int parse(QCommandLineParser &parser, const Command &command, const QStringList &arguments,
    int minFiles, int maxFiles)
{
    parser.addOption({ { "h", "help" }, "Show this help." });
    // QCommandLineParser takes the first item for the program's name, so one is put in front;
    // without it the first real argument would be lost. Its parse() only reports failure, where
    // process() would print and exit by itself.
    if (!parser.parse(QStringList(QStringLiteral("vorlix")) + arguments)) {
        usageError(command, parserErrorText(parser));
        return WrongUsage;
    }
    // Looked at before the files are counted, so that --help works without a file.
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
    // A negative maxFiles sets no upper limit.
    if (maxFiles >= 0 && files > maxFiles) {
        usageError(command, QStringLiteral("too many files"));
        return WrongUsage;
    }
    return -1;
}

int parseInAndOut(QCommandLineParser &parser, const Command &command, const QStringList &arguments,
    const QString &outName, QString *in, QString *out)
{
    const int status = parse(parser, command, arguments, 1, 2);
    if (status >= 0)
        return status;
    const QStringList files = parser.positionalArguments();
    const bool named = parser.isSet(QStringLiteral("output"));
    // With one or two files let through by parse(), two mistakes remain: "a" alone lacks the
    // output, and "a b -o c" names it twice. Both "a b" and "a -o b" pass and give a and b. in and
    // out are set only when -1 is returned.
    if (files.size() == 1 && !named) {
        usageError(command, QStringLiteral("missing ") + outName);
        return WrongUsage;
    }
    if (files.size() == 2 && named) {
        usageError(command, QStringLiteral("too many files"));
        return WrongUsage;
    }
    *in = files.first();
    *out = named ? parser.value(QStringLiteral("output")) : files.last();
    return -1;
}

QString outputBaseName(const QString &source)
{
    // cleanPath() drops a trailing slash, after which the file name would be empty. Only the last
    // suffix goes: "app.v2.icns" gives "app.v2", while ".icns" gives nothing and so "icon".
    const QString base = QFileInfo(QDir::cleanPath(source)).completeBaseName();
    return base.isEmpty() ? QStringLiteral("icon") : base;
}

QString defaultOutput(const QString &source, const QString &suffix)
{
    const QString folder = QFileInfo(QDir::cleanPath(source)).path();
    const QString name = outputBaseName(source) + suffix;
    // A source without a folder has the path ".", and its output keeps the bare name:
    // "app.iconset", not "./app.iconset".
    return folder == QLatin1String(".") ? name : QDir(folder).filePath(name);
}

namespace {

// A folder is never replaced, with --force or without.
const char folderInTheWay[] = "is a folder; not overwritten (name a file inside it)";

} // namespace

bool refuseToOverwrite(const QString &path, bool force)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        fileError(path, QLatin1String(folderInTheWay));
        return true;
    }
    if (force || !info.exists())
        return false;
    fileError(path, QStringLiteral("exists; not overwritten (use --force to replace it)"));
    return true;
}

namespace {

// Why a QSaveFile could not be opened, with the system's reason for the file or the
// folder that stands in the way: Qt's texts name neither ("Permission denied") or
// repeat the path ("Existing file PATH is not writable").
QString openError(const QString &path, const QString &systemText)
{
    const QFileInfo info(path);
    if (info.exists() && ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return QStringLiteral("cannot be replaced: ") + systemError(errno);
    const QString folder = info.absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("cannot write in %1: %2").arg(folder, systemError(errno));
    return continuing(systemText);
}

} // namespace

bool saveFile(const QString &path, const std::function<QString(QIODevice *)> &write)
{
    const Console::FileScope scope(path);
    if (QFileInfo(path).isDir()) {
        fileError(path, QLatin1String(folderInTheWay));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        fileError(path, QStringLiteral("not written: ") + openError(path, file.errorString()));
        return false;
    }
    QString why = write(&file);
    // What is still buffered goes out before commit(), which does not check that last
    // write itself. A failed write of the device says more than the writer's error. A
    // flush that wrote part of the buffer has no reason yet: the next one gives it.
    bool flushed = file.flush();
    if (!flushed && file.bytesToWrite() > 0)
        flushed = file.flush();
    if (!flushed || file.error() != QFileDevice::NoError)
        why = file.errorString();
    if (why.isEmpty() && file.commit())
        return true;
    if (why.isEmpty())
        why = file.errorString();
    file.cancelWriting();
    fileError(path, QStringLiteral("not written: ") + why);
    return false;
}

namespace {

// What became of a file written without the sync: saved; failed, with the reason said;
// or left to saveFile(), where the system has no unnamed files to write it with.
enum class Unsynced { Saved, Failed, NotPossible };

// What saveFile() does, without the sync, and as QSaveFile does it on Linux: the bytes
// go into an unnamed file of the folder (O_TMPFILE), which vanishes if the tool is
// stopped on the way; once whole, it takes the target's name. A link is followed to
// the file it names, which is replaced, and a file replaced keeps its permissions, as
// QSaveFile does.
Unsynced saveUnsynced(const QString &path, const QByteArray &bytes)
{
    const Console::FileScope scope(path);
    QFileInfo target(path);
    if (target.isDir()) {
        fileError(path, QLatin1String(folderInTheWay));
        return Unsynced::Failed;
    }
    for (int depth = 0; depth < 128 && target.isSymLink(); ++depth)
        target.setFile(target.symLinkTarget());
    const QByteArray name = QFile::encodeName(target.isSymLink() ? path : target.filePath());
    const auto fail = [&](const QString &why) {
        fileError(path, QStringLiteral("not written: ") + why);
        return Unsynced::Failed;
    };
    struct stat existing = {};
    const bool replaces = ::stat(name.constData(), &existing) == 0;
    if (replaces && ::access(name.constData(), W_OK) != 0)
        return fail(openError(path, systemError(errno)));
    // The unnamed file is given a name through the link the system keeps to it under
    // /proc; without /proc (some chroots and sandboxes), saveFile() writes the file.
    static const bool linksUnnamed = ::access("/proc/self/fd", X_OK) == 0;
    if (!linksUnnamed)
        return Unsynced::NotPossible;
    // Until it has the permissions of the file it replaces, only its owner reads it.
    const int fd = ::open(QFile::encodeName(target.absolutePath()).constData(),
        O_TMPFILE | O_WRONLY | O_CLOEXEC, replaces ? 0600 : 0666);
    // A file system without unnamed files says EOPNOTSUPP; a kernel that does not know
    // the flag, EISDIR or EINVAL. saveFile() writes the file then.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        return Unsynced::NotPossible;
    if (fd < 0)
        return fail(openError(path, systemError(errno)));
    const auto failClosing = [&](const QString &why) {
        ::close(fd);
        return fail(why);
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno != EINTR)
            return failClosing(systemError(errno));
        done += qMax<ssize_t>(n, 0);
    }
    // The permission bits only, as QSaveFile keeps them: no set-user-ID, set-group-ID
    // or sticky bit passes to new contents.
    if (replaces && ::fchmod(fd, existing.st_mode & 0777) != 0)
        return failClosing(systemError(errno));
    const QByteArray unnamed = "/proc/self/fd/" + QByteArray::number(fd);
    const auto linkTo = [&](const QByteArray &to) {
        return ::linkat(AT_FDCWD, unnamed.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW)
            == 0;
    };
    // A new file takes its name at once (a link never replaces a file: one made there
    // meanwhile is replaced by the rename below, as it would have been a moment later).
    if (!replaces && linkTo(name)) {
        ::close(fd);
        return Unsynced::Saved;
    }
    if (!replaces && errno != EEXIST)
        return failClosing(systemError(errno));
    // Else it is linked under a short name of its own in the target's folder, from the
    // process and a count, whatever the length of the target's name: unique unless a
    // file of that name is left from an earlier process, which the next count passes
    // by. (Qt's random names cost more than a small picture: the generator is seeded
    // from the processor's slow random source.) The rename puts it over the target.
    static int count = 0;
    const QByteArray folder = QFile::encodeName(target.absolutePath()) + '/';
    QByteArray named;
    bool linked = false;
    for (int attempt = 0; !linked && attempt < 16; ++attempt) {
        named = folder + ".vorlix-" + QByteArray::number(qint64(::getpid())) + '-'
            + QByteArray::number(++count);
        linked = linkTo(named);
        if (!linked && errno != EEXIST)
            break;
    }
    if (!linked)
        return failClosing(systemError(errno));
    if (::rename(named.constData(), name.constData()) != 0) {
        const int code = errno;
        ::unlink(named.constData());
        return failClosing(systemError(code));
    }
    ::close(fd);
    return Unsynced::Saved;
}

} // namespace

bool saveBytes(const QString &path, const QByteArray &bytes, Sync sync)
{
    if (sync == Sync::NotNeeded) {
        const Unsynced unsynced = saveUnsynced(path, bytes);
        if (unsynced != Unsynced::NotPossible)
            return unsynced == Unsynced::Saved;
    }
    return saveFile(path, [&](QIODevice *device) {
        return writeAll(device, bytes) ? QString() : device->errorString();
    });
}

namespace {

// For formats of at most 8 bits a sample, which ARGB32 holds without a loss: the
// layout that Qt's PNG writer gives pictures of the format, gray for gray, a palette
// for a palette, no alpha channel for a format without one. False for the others,
// which Qt's writer writes in 16 bits a sample.
bool layoutOfQtWriter(QImage::Format format, PngLayout *layout)
{
    switch (format) {
    case QImage::Format_Grayscale8:
        *layout = PngLayout::Grey;
        return true;
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        *layout = PngLayout::Palette;
        return true;
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_RGBX8888:
        *layout = PngLayout::Rgb;
        return true;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_Alpha8:
        *layout = PngLayout::Rgba;
        return true;
    default:
        return false;
    }
}

} // namespace

bool savePng(const QImage &image, const QString &path, PngEffort effort, Sync sync)
{
    // Qt's PNG writer maps the quality 100 to 0 onto zlib's levels 0 to 9; 75 is level
    // 2, which takes about half the time of Qt's default (level 6) for some 20 % more
    // bytes.
    const int fastQuality = 75;
    // Quickly, pictures without text or a colour profile to keep go through the writer
    // library's quick encoder; Qt's PNG writer, found through Qt's plugin list, would
    // load every plugin of Qt's image formats folder first.
    const QColorSpace space = image.colorSpace();
    PngLayout layout = PngLayout::Rgba;
    if (effort == PngEffort::Fast && layoutOfQtWriter(image.format(), &layout)
        && image.textKeys().isEmpty()
        && (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))) {
        PngPicture picture;
        picture.image = image.convertToFormat(QImage::Format_ARGB32);
        picture.colourChunks = pngColourChunks(space);
        const QByteArray png = encodePngQuickly(picture, layout);
        if (png.isEmpty()) {
            fileError(path, QStringLiteral("not written: out of memory"));
            return false;
        }
        return saveBytes(path, png, sync);
    }
    // The stream is made in memory first: Qt's PNG writer, which libpng leaves by a long
    // jump when the device fails, then never meets a failing device.
    QByteArray png;
    QBuffer buffer(&png);
    QImageWriter writer(&buffer, "png");
    if (effort == PngEffort::Fast)
        writer.setQuality(fastQuality);
    if (!buffer.open(QIODevice::WriteOnly) || !writer.write(image)) {
        fileError(path, QStringLiteral("not written: ") + writer.errorString());
        return false;
    }
    return saveBytes(path, png, sync);
}

bool savePngInPlace(const QImage &image, const QString &path)
{
    const QByteArray png = thumbnailPng(image);
    if (png.isEmpty()) {
        fileError(path, QStringLiteral("not written: the picture could not be compressed"));
        return false;
    }
    const Console::FileScope scope(path);
    // Unbuffered, the stream goes out in write calls of its own, not through Qt's
    // buffer in pieces.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fileError(path, QStringLiteral("not written: ") + openError(path, file.errorString()));
        return false;
    }
    if (writeAll(&file, png))
        return true;
    const QString why = file.errorString();
    file.resize(0);
    fileError(path, QStringLiteral("not written: ") + why);
    return false;
}
