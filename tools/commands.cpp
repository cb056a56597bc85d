#include "commands.h"

#include "console.h"
#include "pictures.h"
#include "sheet.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>

namespace {

int info(const QStringList &arguments);
int extract(const QStringList &arguments);
int convert(const QStringList &arguments);
int sheet(const QStringList &arguments);

const char infoHelp[] = "Usage: vorlix info FILE...\n"
                        "\n"
                        "Lists the pictures of each file as Qt reads them: index, sub-type,\n"
                        "size, Qt image format and whether it has transparency, then a\n"
                        "summary line. Sub-types with bytes outside printable ASCII are shown\n"
                        "in hex; \"-\" means the format has no sub-types.\n"
                        "\n"
                        "Exit status: 0 when every picture of every file was read, 1 when\n"
                        "some file or picture could not be read, 2 for wrong usage.";

const char extractHelp[]
    = "Usage: vorlix extract [-o DIR] [--force] FILE...\n"
      "\n"
      "Saves every picture of each file as PNG, named BASE-TYPE-WxH.png from the\n"
      "file's base name, the sub-type and the size (app-ic08-256x256.png). Bytes of\n"
      "a sub-type that do not belong in a file name become '_'; a variant and its\n"
      "type are joined by '.' (app-odrp.ICN#-32x32.png). When a name repeats within\n"
      "a file, the later pictures get their index added (app-ic14-1024x1024-3.png).\n"
      "Each written file is listed on stdout.\n"
      "\n"
      "Options:\n"
      "  -o, --output DIR  folder for the pictures (made when missing; default: .)\n"
      "  -f, --force       replace files that exist already\n"
      "\n"
      "Without --force an existing file is left alone and its picture counts as\n"
      "failed. Exit status: 0 when every picture was written, 1 otherwise, 2 for\n"
      "wrong usage.";

const char convertHelp[]
    = "Usage: vorlix convert [--index N] [--force] IN OUT.icns\n"
      "\n"
      "Reads a picture of IN (any format Qt reads; the first picture unless --index\n"
      "says otherwise) and saves it as an Apple icon through Qt's image writer. Then\n"
      "reads OUT back and tells the type code and size of the picture it holds.\n"
      "\n"
      "Options:\n"
      "  -i, --index N  which picture of IN to take, counting from 0\n"
      "  -f, --force    replace OUT when it exists\n"
      "\n"
      "Exit status: 0 when OUT was written and reads back, 1 otherwise, 2 for wrong\n"
      "usage.";

const char sheetHelp[]
    = "Usage: vorlix sheet [--force] FILE OUT.png\n"
      "\n"
      "Draws all pictures of FILE side by side at their natural size, each on a\n"
      "checkerboard so that transparency shows and labelled with its sub-type and\n"
      "size, and saves that as one PNG picture. Pictures that cannot be read get a\n"
      "red label and make the exit status 1.\n"
      "\n"
      "Options:\n"
      "  -f, --force  replace OUT when it exists\n"
      "\n"
      "Exit status: 0 when the sheet holds every picture, 1 when some picture or\n"
      "the sheet failed, 2 for wrong usage.";

const Command &command(const char *name)
{
    for (const Command &c : commands())
        if (qstrcmp(c.name, name) == 0)
            return c;
    Q_UNREACHABLE();
}

void usageError(const Command &c, const QString &text)
{
    Console::error(QStringLiteral("vorlix %1: %2").arg(QLatin1String(c.name), text));
    Console::error(QStringLiteral("Try 'vorlix help %1'.").arg(QLatin1String(c.name)));
}

void fileError(const QString &file, const QString &text)
{
    Console::error(QStringLiteral("vorlix: %1: %2").arg(file, text));
}

const QCommandLineOption forceOption({ "f", "force" }, "Replace existing files.");

// Parses the command's arguments into parser. Returns -1 when the command is to run,
// otherwise the exit status: Success after --help, WrongUsage after an error.
int parse(QCommandLineParser &parser, const char *name, const QStringList &arguments, int minFiles,
    int maxFiles)
{
    const Command &c = command(name);
    parser.addOption({ { "h", "help" }, "Show this help." });
    if (!parser.parse(QStringList(QStringLiteral("vorlix")) + arguments)) {
        usageError(c, parser.errorText());
        return WrongUsage;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        Console::out(QString::fromLatin1(c.help));
        return Success;
    }
    const int files = parser.positionalArguments().size();
    if (files < minFiles) {
        usageError(
            c, files == 0 ? QStringLiteral("no file given") : QStringLiteral("too few files"));
        return WrongUsage;
    }
    if (maxFiles >= 0 && files > maxFiles) {
        usageError(c, QStringLiteral("too many files"));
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

// --- info ---

bool infoFile(const QString &path)
{
    QVector<QStringList> rows { { "#", "type", "size", "format", "alpha" } };
    int unreadable = 0;
    QSize smallest, largest;
    const PictureFile file = readPictures(path, [&](Picture &picture) {
        const QString type = displayType(picture.subType);
        if (picture.image.isNull()) {
            ++unreadable;
            rows.append({ QString::number(picture.index), type,
                QStringLiteral("unreadable: ") + picture.error });
            fileError(path,
                QStringLiteral("picture %1 (%2): %3").arg(picture.index).arg(type, picture.error));
            return;
        }
        const QImage &image = picture.image;
        rows.append({ QString::number(picture.index), type, sizeText(image.size()),
            formatName(image.format()),
            image.hasAlphaChannel() ? QStringLiteral("yes") : QStringLiteral("no") });
        const int area = image.width() * image.height();
        if (smallest.isEmpty() || area < smallest.width() * smallest.height())
            smallest = image.size();
        if (largest.isEmpty() || area > largest.width() * largest.height())
            largest = image.size();
    });
    if (!file.error.isEmpty()) {
        fileError(path, file.error);
        return false;
    }

    QVector<int> widths(rows.first().size(), 0);
    for (const QStringList &row : rows)
        for (int i = 0; i + 1 < row.size(); ++i)
            widths[i] = qMax(widths[i], row.at(i).size());
    Console::out(path);
    for (const QStringList &row : rows) {
        QString line = QStringLiteral(" ");
        for (int i = 0; i < row.size(); ++i)
            line += QStringLiteral("  ")
                + (i + 1 < row.size() ? row.at(i).leftJustified(widths[i]) : row.at(i));
        Console::out(line);
    }

    QString summary = QStringLiteral("%1: %2 %3 (%4)")
                          .arg(path)
                          .arg(file.count)
                          .arg(file.count == 1 ? "picture" : "pictures")
                          .arg(QString::fromLatin1(file.format));
    if (largest.isValid())
        summary += largest == smallest
            ? QStringLiteral(", %1").arg(sizeText(largest))
            : QStringLiteral(", %1 to %2").arg(sizeText(smallest), sizeText(largest));
    if (unreadable > 0)
        summary += QStringLiteral(", %1 unreadable").arg(unreadable);
    Console::out(summary);
    return unreadable == 0;
}

int info(const QStringList &arguments)
{
    QCommandLineParser parser;
    const int status = parse(parser, "info", arguments, 1, -1);
    if (status >= 0)
        return status;
    const QStringList files = parser.positionalArguments();
    bool allGood = true;
    Console::beginProgress(files.size());
    for (int i = 0; i < files.size(); ++i) {
        Console::progress(i, files.at(i));
        if (i > 0)
            Console::out(QString());
        allGood = infoFile(files.at(i)) && allGood;
    }
    Console::endProgress();
    return allGood ? Success : SomeFileFailed;
}

// --- extract ---

struct ExtractRun
{
    QDir folder;
    bool force = false;
    QSet<QString> written; // every path written in this run
};

bool extractFile(const QString &path, ExtractRun *run)
{
    QString base = QFileInfo(path).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("icon");
    QSet<QString> names;
    bool allGood = true;
    int count = 0;
    const PictureFile file = readPictures(path, [&](Picture &picture) {
        if (picture.image.isNull()) {
            fileError(path,
                QStringLiteral("picture %1 (%2): %3")
                    .arg(picture.index)
                    .arg(displayType(picture.subType), picture.error));
            allGood = false;
            return;
        }
        QString name = base;
        const QString type = fileNameType(picture.subType);
        if (!type.isEmpty())
            name += QLatin1Char('-') + type;
        name += QLatin1Char('-') + sizeText(picture.image.size());
        if (names.contains(name))
            name += QLatin1Char('-') + QString::number(picture.index);
        names.insert(name);

        const QString target = run->folder.filePath(name + QStringLiteral(".png"));
        if (run->written.contains(target)) {
            fileError(target,
                QStringLiteral("was written from another file of this run; not overwritten"));
            allGood = false;
            return;
        }
        if (refuseToOverwrite(target, run->force) || !savePng(picture.image, target)) {
            allGood = false;
            return;
        }
        run->written.insert(target);
        ++count;
        Console::out(target);
    });
    if (!file.error.isEmpty()) {
        fileError(path, file.error);
        return false;
    }
    if (!allGood)
        fileError(path, QStringLiteral("%1 of %2 pictures written").arg(count).arg(file.count));
    return allGood;
}

int extract(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({ { "o", "output" }, "Folder for the pictures.", "DIR", "." });
    parser.addOption(forceOption);
    const int status = parse(parser, "extract", arguments, 1, -1);
    if (status >= 0)
        return status;

    ExtractRun run;
    run.force = parser.isSet(forceOption);
    const QString folder = parser.value(QStringLiteral("output"));
    if (!QDir().mkpath(folder)) {
        fileError(folder, QStringLiteral("cannot make this folder"));
        return SomeFileFailed;
    }
    run.folder = QDir(folder);

    const QStringList files = parser.positionalArguments();
    bool allGood = true;
    Console::beginProgress(files.size());
    for (int i = 0; i < files.size(); ++i) {
        Console::progress(i, files.at(i));
        allGood = extractFile(files.at(i), &run) && allGood;
    }
    Console::endProgress();
    return allGood ? Success : SomeFileFailed;
}

// --- convert ---

int convert(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({ { "i", "index" }, "Which picture of IN to take.", "N", "0" });
    parser.addOption(forceOption);
    const int status = parse(parser, "convert", arguments, 2, 2);
    if (status >= 0)
        return status;
    bool indexOk = false;
    const int index = parser.value(QStringLiteral("index")).toInt(&indexOk);
    if (!indexOk || index < 0) {
        usageError(command("convert"), QStringLiteral("--index wants a number from 0 up"));
        return WrongUsage;
    }
    const QString in = parser.positionalArguments().at(0);
    const QString out = parser.positionalArguments().at(1);

    QImageReader reader(in);
    if (!reader.canRead()) {
        fileError(in, reader.errorString());
        return SomeFileFailed;
    }
    if (index > 0 && !reader.jumpToImage(index)) {
        fileError(in,
            QStringLiteral("has no picture %1 (it has %2)").arg(index).arg(reader.imageCount()));
        return SomeFileFailed;
    }
    const QImage image = reader.read();
    if (image.isNull()) {
        fileError(in, reader.errorString());
        return SomeFileFailed;
    }
    if (refuseToOverwrite(out, parser.isSet(forceOption)))
        return SomeFileFailed;

    QImageWriter writer(out, "icns");
    if (!writer.write(image)) {
        fileError(out, writer.errorString());
        QFile::remove(out);
        return SomeFileFailed;
    }

    // Tell what a reader finds in the new file, not what was asked for.
    QImageReader back(out);
    const QByteArray type = back.subType();
    const QImage written = back.read();
    if (written.isNull() || back.imageCount() != 1) {
        fileError(out,
            QStringLiteral("written, but does not read back as one picture: %1")
                .arg(written.isNull() ? back.errorString()
                                      : QStringLiteral("%1 pictures").arg(back.imageCount())));
        return SomeFileFailed;
    }
    Console::out(
        QStringLiteral("%1: %2 %3 (from the %4 picture of %5)")
            .arg(out, displayType(type), sizeText(written.size()), sizeText(image.size()), in));
    return Success;
}

// --- sheet ---

int sheet(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption(forceOption);
    const int status = parse(parser, "sheet", arguments, 2, 2);
    if (status >= 0)
        return status;
    const QString in = parser.positionalArguments().at(0);
    const QString out = parser.positionalArguments().at(1);

    QVector<SheetCell> cells;
    int unreadable = 0;
    const PictureFile file = readPictures(in, [&](Picture &picture) {
        const QString type = displayType(picture.subType);
        if (picture.image.isNull()) {
            ++unreadable;
            fileError(in,
                QStringLiteral("picture %1 (%2): %3").arg(picture.index).arg(type, picture.error));
            cells.append({ QImage(), { type, QStringLiteral("unreadable") } });
            return;
        }
        cells.append({ picture.image, { type, sizeText(picture.image.size()) } });
    });
    if (!file.error.isEmpty()) {
        fileError(in, file.error);
        return SomeFileFailed;
    }
    if (unreadable == file.count) {
        fileError(in, QStringLiteral("no picture could be read; no sheet made"));
        return SomeFileFailed;
    }
    if (refuseToOverwrite(out, parser.isSet(forceOption)))
        return SomeFileFailed;
    const QImage picture = makeSheet(cells);
    if (picture.isNull()) {
        fileError(out, QStringLiteral("the sheet is too large to make"));
        return SomeFileFailed;
    }
    if (!savePng(picture, out))
        return SomeFileFailed;
    Console::out(QStringLiteral("%1: sheet of %2 %3, %4")
                     .arg(out)
                     .arg(file.count)
                     .arg(file.count == 1 ? "picture" : "pictures")
                     .arg(sizeText(picture.size())));
    return unreadable == 0 ? Success : SomeFileFailed;
}

} // namespace

const QVector<Command> &commands()
{
    static const QVector<Command> list {
        { "info", "list the pictures of each file", infoHelp, info },
        { "extract", "save every picture of each file as PNG", extractHelp, extract },
        { "convert", "turn a picture into an .icns file", convertHelp, convert },
        { "sheet", "draw all pictures of a file onto one PNG", sheetHelp, sheet },
    };
    return list;
}
