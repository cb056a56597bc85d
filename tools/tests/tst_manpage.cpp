// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// The manual page and the tool's own help say the same things: the same commands in
// the same order, each with the usage line, the description, the options and the exit
// statuses that `vorlix help COMMAND` gives, and the tool's options and exit statuses.

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {

QString helpOf(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VORLIX_TOOL), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of a roff line as it prints: fonts dropped, escapes resolved.
QString unescape(QString text)
{
    static const QRegularExpression font(QStringLiteral(R"(\\f(\(..|\[[^\]]*\]|.))"));
    text.remove(font);
    text.replace(QLatin1String("\\-"), QLatin1String("-"));
    text.replace(QLatin1String("\\(bu"), QLatin1String("*"));
    text.replace(QLatin1String("\\(aq"), QLatin1String("'"));
    text.replace(QLatin1String("\\&"), QString());
    text.replace(QLatin1String("\\ "), QLatin1String(" "));
    text.replace(QLatin1String("\\e"), QLatin1String("\\"));
    return text;
}

// The arguments of a request such as .BR or .SS, split at blanks outside quotes.
QStringList requestArguments(const QString &line)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool any = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
            any = true;
        } else if (c == QLatin1Char(' ') && !quoted) {
            if (any)
                arguments << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        arguments << current;
    return arguments;
}

// A roff line as text. The font requests that alternate fonts (.BR, .IR, ...) join
// their arguments without blanks, the others with one.
QString lineText(const QString &line)
{
    if (!line.startsWith(QLatin1Char('.')))
        return unescape(line);
    const int blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0)
        return QString();
    const QString request = line.mid(1, blank - 1);
    const QStringList arguments = requestArguments(line.mid(blank + 1));
    static const QStringList alternating { "BR", "RB", "IR", "RI", "BI", "IB" };
    const QString joined
        = arguments.join(alternating.contains(request) ? QString() : QStringLiteral(" "));
    return unescape(joined);
}

// The page cut into sections: a command's section (.SS under COMMANDS) is keyed by
// its heading, every other one by its .SH name. Each keeps the tags of its .TP
// paragraphs and its whole text.
struct Section
{
    QStringList tags;
    QString text;
    QString description; // the text before the first .TP
};

struct ManPage
{
    QStringList commands; // headings, in order
    QMap<QString, Section> sections;
};

ManPage readManPage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    ManPage page;
    QString chapter;
    QString key;
    bool tagNext = false;
    for (const QString &raw : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String(".\\\"")))
            continue;
        if (line.startsWith(QLatin1String(".SH "))) {
            chapter = key = lineText(line);
            continue;
        }
        if (line.startsWith(QLatin1String(".SS ")) && chapter == QLatin1String("COMMANDS")) {
            key = lineText(line);
            page.commands << key;
            continue;
        }
        Section &section = page.sections[key];
        if (line == QLatin1String(".TP")) {
            tagNext = true;
            continue;
        }
        // A list item is a dash in the help.
        const QString text
            = line.startsWith(QLatin1String(".IP")) ? QStringLiteral("-") : lineText(line);
        if (tagNext)
            section.tags << text;
        tagNext = false;
        if (!text.isEmpty())
            section.text += text + QLatin1Char(' ');
        if (!text.isEmpty() && section.tags.isEmpty())
            section.description += text + QLatin1Char(' ');
    }
    return page;
}

// The option lines of a help text ("  -o, --output DIR  folder ...", "  --version  show
// ..."), as "-o, --output DIR" and "--version".
QStringList helpOptions(const QString &help)
{
    static const QRegularExpression option(
        QStringLiteral(R"(^  ((?:-\w, )?--[\w-]+(?: [^ ]+)?)  )"),
        QRegularExpression::MultilineOption);
    QStringList options;
    auto it = option.globalMatch(help);
    while (it.hasNext())
        options << it.next().captured(1);
    return options;
}

// "Exit status: ... usage." from a text, blanks simplified.
QString exitSentence(const QString &text)
{
    static const QRegularExpression sentence(QStringLiteral(R"(Exit status: [^.]*\.)"));
    return sentence.match(text.simplified()).captured(0);
}

// A command's description in the help: the paragraph after the usage line, up to the
// options or the exit status.
QString helpDescription(const QString &help)
{
    QString text = help.section(QStringLiteral("\n\n"), 1);
    for (const QString &end : { QStringLiteral("\n\nOptions:"), QStringLiteral("\n\nExit status") })
        if (text.contains(end))
            text = text.section(end, 0, 0);
    return text;
}

// Text as words: blanks simplified, and the quotes and backquotes that the help
// uses where the page uses fonts left out.
QString words(QString text)
{
    text.remove(QLatin1Char('"'));
    text.remove(QLatin1Char('`'));
    text.remove(QLatin1Char('\''));
    return text.simplified();
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

class ManPageTest : public QObject
{
    Q_OBJECT

    ManPage page;
    QString toolHelp;
    QStringList commandNames;

private slots:
    void initTestCase()
    {
        page = readManPage(QStringLiteral(VORLIX_MAN_PAGE));
        QVERIFY2(!page.commands.isEmpty(), "no commands in " VORLIX_MAN_PAGE);
        toolHelp = helpOf({ QStringLiteral("--help") });
        QVERIFY(!toolHelp.isEmpty());
        const QString commandsBlock = toolHelp.section(QStringLiteral("Commands:\n"), 1)
                                          .section(QStringLiteral("\n\n"), 0, 0);
        static const QRegularExpression entry(
            QStringLiteral(R"(^  (\S+)  )"), QRegularExpression::MultilineOption);
        auto it = entry.globalMatch(commandsBlock);
        while (it.hasNext())
            commandNames << it.next().captured(1);
        QVERIFY(!commandNames.isEmpty());
    }

    void commandsInTheSameOrder()
    {
        QStringList usages;
        for (const QString &name : commandNames) {
            const QString help = helpOf({ QStringLiteral("help"), name });
            QVERIFY2(help.startsWith(QLatin1String("Usage: ")), qPrintable(name));
            usages << help.section(QLatin1Char('\n'), 0, 0).mid(7);
        }
        QCOMPARE(page.commands, usages);
    }

    void commandDetails_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : commandNames)
            QTest::newRow(qPrintable(name)) << name;
    }

    void commandDetails()
    {
        QFETCH(QString, name);
        const QString help = helpOf({ QStringLiteral("help"), name });
        const QString heading = help.section(QLatin1Char('\n'), 0, 0).mid(7);
        QVERIFY2(page.sections.contains(heading), qPrintable(heading));
        const Section &section = page.sections[heading];
        QCOMPARE(words(section.description), words(helpDescription(help)));
        QCOMPARE(sorted(section.tags), sorted(helpOptions(help)));
        QVERIFY(!exitSentence(help).isEmpty());
        QCOMPARE(exitSentence(section.text), exitSentence(help));
    }

    void toolOptionsAndExitStatuses()
    {
        QCOMPARE(sorted(page.sections.value(QStringLiteral("OPTIONS")).tags),
            sorted(helpOptions(toolHelp)));
        // Every status that some help names has its entry, and no other.
        QStringList helps { toolHelp };
        for (const QString &name : commandNames)
            helps << helpOf({ QStringLiteral("help"), name });
        QStringList statuses;
        static const QRegularExpression status(QStringLiteral(R"((?:: |, )(\d+) )"));
        for (const QString &help : helps) {
            auto it = status.globalMatch(exitSentence(help));
            while (it.hasNext()) {
                const QString code = it.next().captured(1);
                if (!statuses.contains(code))
                    statuses << code;
            }
        }
        QCOMPARE(sorted(page.sections.value(QStringLiteral("EXIT STATUS")).tags), sorted(statuses));
    }
};

QTEST_GUILESS_MAIN(ManPageTest)
#include "tst_manpage.moc"
