// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// vorlix: lists, extracts and writes Apple icon files. Pictures are read through Qt's
// public image I/O, with the plugin loaded the way every Qt program loads it.

#include "commands.h"
#include "console.h"

#include <QCoreApplication>
#include <QImageReader>

#include <clocale>
#include <memory>

namespace {

const char toolHelp[] = "Usage: vorlix COMMAND [OPTIONS] FILE...\n"
                        "\n"
                        "Lists, extracts and makes Apple icon files (.icns). Pictures are read\n"
                        "through Qt's image plugins, showing exactly what Qt programs get.\n"
                        "\n"
                        "Commands:\n"
                        "%1"
                        "\n"
                        "Options:\n"
                        "  -h, --help  show this help (vorlix help COMMAND for a command)\n"
                        "  --version   show the version\n"
                        "\n"
                        "Exit status: 0 when everything worked, 1 when some file failed,\n"
                        "2 for wrong usage.";

QString toolHelpText()
{
    // The summaries line up two blanks after the longest name.
    int width = 0;
    for (const Command &c : commands())
        width = qMax(width, int(qstrlen(c.name)) + 2);
    QString list;
    for (const Command &c : commands())
        list
            += QStringLiteral("  %1%2\n")
                   .arg(QString::fromLatin1(c.name).leftJustified(width), QLatin1String(c.summary));
    return QString::fromLatin1(toolHelp).arg(list);
}

const Command *findCommand(const QString &name)
{
    for (const Command &c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

int usageError(const QString &text)
{
    Console::error(QStringLiteral("vorlix: ") + text);
    Console::error(QStringLiteral("Try 'vorlix --help'."));
    return WrongUsage;
}

// The tool's own plugin goes first on Qt's plugin path; Qt's own folders and
// QT_PLUGIN_PATH stay searched after it.
void usePlugin()
{
    const QString root = toolPluginRoot();
    if (!root.isEmpty())
        QCoreApplication::addLibraryPath(root);
}

void warnWithoutPlugin()
{
    if (QImageReader::supportedImageFormats().contains("icns"))
        return;
    Console::error(QStringLiteral("vorlix: warning: Qt has no plugin for icns files here "
                                  "(searched: %1)")
                       .arg(QCoreApplication::libraryPaths().join(QStringLiteral(", "))));
}

// What main() was given, for the application that a command may start later.
struct
{
    int *argc = nullptr;
    char **argv = nullptr;
    const Command *command = nullptr;
    QStringList arguments;
    std::unique_ptr<QCoreApplication> application;
} invocation;

} // namespace

void startApplication()
{
    if (invocation.application)
        return;
    invocation.application = std::make_unique<QCoreApplication>(*invocation.argc, invocation.argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorlix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORLIX_VERSION));
    usePlugin();
    if (!invocation.command->loadsPlugin && !invocation.arguments.contains(QLatin1String("-h"))
        && !invocation.arguments.contains(QLatin1String("--help")))
        warnWithoutPlugin();
}

namespace {

// The commands that read through Qt's image reader get the application before they
// start; the others start it only if they come to need it.
int runCommand(int &argc, char **argv, const Command &command, const QStringList &arguments)
{
    invocation.argc = &argc;
    invocation.argv = argv;
    invocation.command = &command;
    invocation.arguments = arguments;
    if (!command.withoutApplication)
        startApplication();
    const int status = command.run(arguments);
    // Gone before the message scope of main() is.
    invocation.application.reset();
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Before the application, so that it is gone only after the application is.
    const Console::MessageScope messages;
    // The system's locale, as a QCoreApplication sets it, before anything is converted:
    // the character set of file names and the language of the system's error messages.
    // The other categories, each a file to load, are of no use to the tool; the
    // application, made only for the commands that need one (below), sets them all.
    setlocale(LC_CTYPE, "");
    setlocale(LC_MESSAGES, "");
    rememberToolProgram(argc > 0 ? argv[0] : nullptr);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    if (arguments.isEmpty())
        return usageError(QStringLiteral("no command given"));
    const QString first = arguments.takeFirst();
    if (first == QLatin1String("-h") || first == QLatin1String("--help")) {
        Console::out(toolHelpText());
        return Success;
    }
    if (first == QLatin1String("--version")) {
        // A plugin serves only the Qt major version it was built for, so the tool says
        // which Qt it is for and which one it runs on.
        Console::out(QStringLiteral(
            "vorlix " VORLIX_VERSION ", built for Qt " QT_VERSION_STR ", running on Qt %1")
                         .arg(QLatin1String(qVersion())));
        return Success;
    }
    if (first == QLatin1String("help")) {
        if (arguments.isEmpty()) {
            Console::out(toolHelpText());
            return Success;
        }
        const Command *c = findCommand(arguments.first());
        if (!c || arguments.size() > 1)
            return usageError(QStringLiteral("no such command: %1").arg(arguments.join(' ')));
        Console::out(QString::fromLatin1(c->help));
        return Success;
    }
    const Command *c = findCommand(first);
    if (!c && first.startsWith(QLatin1Char('-')))
        return usageError(QStringLiteral("unknown option '%1'").arg(first));
    if (!c)
        return usageError(QStringLiteral("no such command: %1").arg(first));
    return runCommand(argc, argv, *c, arguments);
}
