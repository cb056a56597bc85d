#ifndef VORLIX_COMMANDS_H
#define VORLIX_COMMANDS_H

#include <QStringList>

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

#endif
