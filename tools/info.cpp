// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix info: the pictures of each file as a table.

#include "commands.h"

#include "console.h"
#include "pictures.h"
#include "slots.h"
#include "subtype.h"
#include "typecode.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Reports what each file holds, as aligned tables or as one JSON document. info() takes the files
// in order and hands each to infoFile() or infoJson(); both gather facts in a callback run by
// readPictures() and build their output after it returns, when the file's own error and block list
// are known. Table text goes out file by file, whereas JSON objects collect in one array that is
// printed at the end, so that stdout holds a single document. Errors go to stderr in both forms,
// and an unreadable picture or file makes the exit status 1 without stopping the run.
const char infoHelp[]
    = "Usage: vorlix info [--long] [--blocks] [--json] FILE...\n"
      "\n"
      "Lists the pictures of each file as Qt reads them: index, sub-type,\n"
      "size, Qt image format and whether it has transparency, then a\n"
      "summary line. Sub-types with bytes outside printable ASCII are shown\n"
      "in lower-case hex; \"-\" means the format has no sub-types. A picture\n"
      "of a nested family says which where that is known: (dark) for the dark\n"
      "appearance, (selected) and (template). What Qt's API does not tell (the\n"
      "families' appearance, the payloads) comes from the file's index, which\n"
      "the tool reads with the plugin's format library. A picture that cannot\n"
      "be read says why where the library can tell (cut short, exceeds the size\n"
      "limit, no pixels (0x0), JPEG 2000 not supported by this build) or the\n"
      "kind of stream that failed (damaged PNG stream), else in Qt's words.\n"
      "\n"
      "Options:\n"
      "  -l, --long    also each picture's payload: its kind (PNG, JPEG 2000, ARGB,\n"
      "                RLE24, raw 1-bit, 4-bit, 8-bit or 24-bit), its length in\n"
      "                bytes, where it starts in the file, and the mask block that\n"
      "                serves it as TYPE@OFFSET (\"-\": none)\n"
      "  -b, --blocks  also every block of an icon file in file order: offset,\n"
      "                length (for a block whose own header disagrees with the table\n"
      "                of contents, both, and the one the walk went on by), type, the\n"
      "                family it lies in, and what it is (picture\n"
      "                N, mask, table of contents, property list, version, name,\n"
      "                variant, nested family; \", cut short\" where it runs past the end\n"
      "                of the file or of its container) or why it makes no picture\n"
      "                (type code refused, no picture in its payload, past the end of\n"
      "                the file); for a file that cannot be read, the blocks met before\n"
      "                the walk failed\n"
      "  -j, --json    the same facts as one JSON document, for scripts: an array\n"
      "                with one object per file,\n"
      "                  {\"file\", \"pictures\": [{\"index\", \"subtype\", \"family\",\n"
      "                   \"familyName\", \"width\", \"height\", \"format\", \"alpha\",\n"
      "                   \"payload\", \"bytes\", \"offset\", \"mask\", \"slot\"}],\n"
      "                   \"error\"}\n"
      "                \"subtype\" is the sub-type as in the table (null without one),\n"
      "                \"family\" the variant or nested family that the picture lies in\n"
      "                (null at the top level), \"familyName\" the family in words\n"
      "                where it is known (\"dark\", \"selected\", \"template\"); \"payload\",\n"
      "                \"bytes\" and \"offset\" are as in --long, \"mask\" is {\"type\",\n"
      "                \"offset\"}, each null where there is none or the file has no\n"
      "                index; \"slot\" is the app-icon slot the picture is drawn for, by\n"
      "                its size and the scale of its type (\"icon_16x16@2x\" for ic11,\n"
      "                \"icon_32x32\" for il32, with \"~dark\" in the dark appearance),\n"
      "                null for none; with --blocks, \"blocks\" lists them as [{\"offset\",\n"
      "                \"length\", \"type\", \"family\", \"what\"}], with \"headerLength\"\n"
      "                and \"walkedBy\" (\"table\" or \"header\") where the lengths\n"
      "                disagree; a picture that could not be read has \"error\" in place of its "
      "size and format, and\n"
      "                \"error\" of the file is there only when the file could not be\n"
      "                read.\n"
      "\n"
      "Exit status: 0 when every picture of every file was read, 1 when\n"
      "some file or picture could not be read, 2 for wrong usage.";

// The payload columns of --long: kind, bytes, offset, mask.
QStringList payloadColumns(const Picture &picture)
{
    // Four dashes, one for each heading that --long adds, so that the later columns stay under
    // their own headings.
    if (!picture.indexed)
        return { "-", "-", "-", "-" };
    const IconEntry &entry = picture.entry;
    // A mask is written as its type and the offset of its data, for example "s8mk@2048".
    return { payloadKind(entry), QString::number(entry.dataLength),
        QString::number(entry.dataOffset),
        picture.masked ? QStringLiteral("%1@%2")
                             .arg(displayType(osTypeBytes(picture.mask.ostype)))
                             .arg(picture.mask.dataOffset)
                       : QStringLiteral("-") };
}

// A block's length; where the table of contents and the block's own header disagree,
// both, and the one the walk went on by.
QString lengthText(const BlockRecord &block)
{
    // A headerLength of 0 marks a block without a disagreement. Otherwise the text reads, say,
    // "120 (table) 136 (header), walked by the header".
    if (block.headerLength == 0)
        return QString::number(block.length);
    return QStringLiteral("%1 (table) %2 (header), walked by the %3")
        .arg(block.length)
        .arg(block.headerLength)
        .arg(QLatin1String(block.walkedByHeader ? "header" : "table"));
}

// The blocks of a file as rows: offset, length, type, the family it lies in, and what
// it is.
QVector<QStringList> blockRows(const PictureFile &file)
{
    // The heading is there even without blocks, which gives printTable() the first row it needs.
    QVector<QStringList> rows { { "offset", "length", "block", "in", "what" } };
    // A container of 0 means that the block lies at the top level and shows as "-".
    for (const BlockRecord &block : file.blocks)
        rows.append({ QString::number(block.offset), lengthText(block),
            displayType(osTypeBytes(block.type)),
            block.container == 0 ? QStringLiteral("-") : displayType(osTypeBytes(block.container)),
            blockRole(block, file) });
    return rows;
}

// Rows with their columns lined up, the last one as it is.
void printTable(const QVector<QStringList> &rows)
{
    // Takes the number of columns from the first row, so rows must not be empty and no later row
    // may have more cells than the first. Shorter rows are fine, such as those of unreadable
    // pictures.
    QVector<int> widths(rows.first().size(), 0);
    // Stops before the last cell of each row. The long reason in an unreadable row therefore does
    // not widen the size column for the readable ones.
    for (const QStringList &row : rows)
        for (int i = 0; i + 1 < row.size(); ++i)
            widths[i] = qMax(widths[i], row.at(i).size());
    for (const QStringList &row : rows) {
        // One space here and two before each cell: the first cell starts after three spaces, as in
        // "   0  ic08", and the columns stand two apart.
        QString line = QStringLiteral(" ");
        for (int i = 0; i < row.size(); ++i)
            line += QStringLiteral("  ")
                + (i + 1 < row.size() ? row.at(i).leftJustified(widths[i]) : row.at(i));
        Console::out(line);
    }
}

// Collects the table rows while the pictures are read and prints them afterwards, since column
// widths need all rows and a file error discards them. Returns true only when the file and each of
// its pictures were read.
bool infoFile(const QString &path, bool longForm, bool blocks)
{
    QStringList heading { "#", "type" };
    if (longForm)
        heading << QStringList { "payload", "bytes", "offset", "mask" };
    heading << QStringList { "size", "format", "alpha" };
    QVector<QStringList> rows { heading };
    int unreadable = 0;
    // Both start as invalid sizes, which isEmpty() reports as empty, so the first readable picture
    // sets both.
    QSize smallest, largest;
    const PictureFile file = readPictures(
        path,
        [&](Picture &picture) {
            QString type = displayType(picture.subType);
            const QString words = appearanceWords(picture.appearance);
            if (!words.isEmpty())
                type += QStringLiteral(" (%1)").arg(words);
            QStringList row { QString::number(picture.index), type };
            if (longForm)
                row += payloadColumns(picture);
            // An unreadable picture ends its row with the reason in place of size, format and
            // alpha, and takes no part in the smallest and largest sizes. The same trouble also
            // goes to stderr, where it is seen when stdout is redirected.
            if (picture.image.isNull()) {
                ++unreadable;
                rows.append(row << QStringLiteral("unreadable: ") + picture.error);
                pictureError(path, picture);
                return;
            }
            const QImage &image = picture.image;
            rows.append(
                row << QStringList { sizeText(image.size()), formatName(image.format()),
                    image.hasAlphaChannel() ? QStringLiteral("yes") : QStringLiteral("no") });
            // Sizes are compared by area: 16x12 gives 192 and 16x16 gives 256, so the first is the
            // smaller. Of two pictures with equal area the earlier one is kept.
            const int area = image.width() * image.height();
            if (smallest.isEmpty() || area < smallest.width() * smallest.height())
                smallest = image.size();
            if (largest.isEmpty() || area > largest.width() * largest.height())
                largest = image.size();
        },
        blocks);
    if (!file.error.isEmpty()) {
        // What the walk over the blocks met before the file failed.
        if (blocks && !file.blocks.isEmpty()) {
            Console::out(path);
            printTable(blockRows(file));
        }
        // Follows the block table, so the message stands after the blocks that led up to the
        // failure. The picture rows gathered so far are not shown.
        fileError(path, file.error);
        return false;
    }

    Console::out(path);
    printTable(rows);
    if (blocks && !file.blocks.isEmpty())
        printTable(blockRows(file));

    // The line reads, for instance, "app.icns: 3 pictures (icns), 16x16 to 512x512"; when the
    // smallest and largest sizes are equal, the size is given once.
    QString summary = QStringLiteral("%1: %2 %3 (%4)")
                          .arg(path)
                          .arg(file.count)
                          .arg(file.count == 1 ? "picture" : "pictures")
                          .arg(QString::fromLatin1(file.format));
    // Still invalid when no picture could be read, and then the summary names no size.
    if (largest.isValid())
        summary += largest == smallest
            ? QStringLiteral(", %1").arg(sizeText(largest))
            : QStringLiteral(", %1 to %2").arg(sizeText(smallest), sizeText(largest));
    if (unreadable > 0)
        summary += QStringLiteral(", %1 unreadable").arg(unreadable);
    Console::out(summary);
    return unreadable == 0;
}

// A default QJsonValue is JSON null, which lets scripts tell a missing type from one that is an
// empty string.
QJsonValue jsonText(const QByteArray &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(displayType(text));
}

// One file as a JSON object; errors go to stderr as in the table form too.
bool infoJson(const QString &path, bool blocks, QJsonArray *files)
{
    QJsonArray pictures;
    bool allGood = true;
    const PictureFile file = readPictures(
        path,
        [&](Picture &picture) {
            // Both stay 0 unless pictureSlot() sets them; a family of 0 stands for the top level
            // and becomes null in the output.
            quint32 family = 0, type = 0;
            pictureSlot(picture.subType, &family, &type);
            QJsonObject entry { { "index", picture.index },
                { "subtype", jsonText(picture.subType) },
                { "family", jsonText(family == 0 ? QByteArray() : containerText(family)) } };
            const QString words = appearanceWords(picture.appearance);
            // The key is left out altogether when the appearance has no words, unlike "family",
            // which is then null or a type.
            if (!words.isEmpty())
                entry.insert("familyName", words);
            // The payload keys are present for each picture and null without an index entry. They
            // do not depend on --long, which matters to the table form alone.
            entry.insert(
                "payload", picture.indexed ? QJsonValue(payloadKind(picture.entry)) : QJsonValue());
            // JSON numbers are held as doubles here, which are exact for whole numbers up to 2^53.
            entry.insert("bytes",
                picture.indexed ? QJsonValue(double(picture.entry.dataLength)) : QJsonValue());
            entry.insert("offset",
                picture.indexed ? QJsonValue(double(picture.entry.dataOffset)) : QJsonValue());
            // The app-icon slot the picture is drawn for; the dark appearance's slots
            // bear "~dark", other families' pictures fill none.
            const int side = qMax(picture.image.width(), picture.image.height());
            // The longer side is used for both, so a 16x12 picture is looked up as 16x16, the
            // square that iconset would centre it on. An unreadable picture has no size to go by
            // and gets no slot.
            const FamilySlot *slot
                = picture.image.isNull() ? nullptr : drawnForSlot(type, QSize(side, side));
            const bool dark = picture.appearance == Appearance::Dark;
            entry.insert("slot",
                slot && (family == 0 || dark) ? QJsonValue(iconsetFileName(*slot, dark).chopped(4))
                                              : QJsonValue());
            entry.insert("mask",
                picture.masked ? QJsonValue(
                    QJsonObject { { "type", displayType(osTypeBytes(picture.mask.ostype)) },
                        { "offset", double(picture.mask.dataOffset) } })
                               : QJsonValue());
            // An unreadable picture keeps its entry, so that the array still has a place for it,
            // with "error" instead of the four keys below.
            if (picture.image.isNull()) {
                entry.insert("error", picture.error);
                pictureError(path, picture);
                allGood = false;
            } else {
                entry.insert("width", picture.image.width());
                entry.insert("height", picture.image.height());
                entry.insert("format", formatName(picture.image.format()));
                entry.insert("alpha", picture.image.hasAlphaChannel());
            }
            pictures.append(entry);
        },
        blocks);
    QJsonObject object { { "file", path }, { "pictures", pictures } };
    // With --blocks the key is there even when the list is empty, and also for a file that failed,
    // which then shows the blocks met up to that point.
    if (blocks) {
        QJsonArray list;
        for (const BlockRecord &block : file.blocks) {
            QJsonObject record { { "offset", double(block.offset) },
                { "length", double(block.length) },
                { "type", displayType(osTypeBytes(block.type)) },
                { "family",
                    block.container == 0 ? QJsonValue()
                                         : QJsonValue(displayType(osTypeBytes(block.container))) },
                { "what", blockRole(block, file) } };
            // These two keys appear only where the lengths disagree; "length" is then the one from
            // the table of contents, as in lengthText().
            if (block.headerLength != 0) {
                record.insert("headerLength", double(block.headerLength));
                record.insert("walkedBy", block.walkedByHeader ? "header" : "table");
            }
            list.append(record);
        }
        object.insert("blocks", list);
    }
    // A failed file still gets its object, with any pictures gathered before the error, so the
    // document has one object for each file given.
    if (!file.error.isEmpty()) {
        object.insert("error", file.error);
        fileError(path, file.error);
        allGood = false;
    }
    files->append(object);
    return allGood;
}

// Parses the options once and goes through the files, combining their results into one exit
// status.
int info(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.addOption({ { "j", "json" }, "Print one JSON document." });
    parser.addOption({ { "l", "long" }, "Tell the payload of each picture." });
    parser.addOption({ { "b", "blocks" }, "List every block of each file." });
    const int status = parse(parser, infoCommand, arguments, 1, -1);
    if (status >= 0)
        return status;
    // JSON takes precedence over the table: together with --json, --long changes nothing.
    const bool json = parser.isSet(QStringLiteral("json"));
    const QStringList files = parser.positionalArguments();
    bool allGood = true;
    QJsonArray results;
    Console::beginProgress(int(files.size()));
    for (int i = 0; i < files.size(); ++i) {
        Console::progress(i, files.at(i));
        if (json) {
            // The call stands left of && so that each file is read and added to results even after
            // an earlier one failed.
            allGood = infoJson(files.at(i), parser.isSet(QStringLiteral("blocks")), &results)
                && allGood;
            continue;
        }
        // A blank line parts the tables of two files; the first file has none before it.
        if (i > 0)
            Console::out(QString());
        allGood = infoFile(files.at(i), parser.isSet(QStringLiteral("long")),
                      parser.isSet(QStringLiteral("blocks")))
            && allGood;
    }
    // Ends the progress line before the JSON document is printed.
    Console::endProgress();
    // toJson() ends its indented text with a line break and Console::out() adds another, so
    // trimmed() removes the first. An array is printed even when each file failed.
    if (json)
        Console::out(
            QString::fromUtf8(QJsonDocument(results).toJson(QJsonDocument::Indented)).trimmed());
    return allGood ? Success : SomeFileFailed;
}

} // namespace

// The two flags after run keep their default of false: info runs with an application, and its
// readPictures() calls do not ask for ReadThrough::ToolPlugin as extract does.
const Command infoCommand = { "info", "list the pictures of each file", infoHelp, info };
