#pragma once

#include "program/InstanceChannel.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace parlavox {

// What the command line asks for.
struct CommandLine
{
    enum class Request
    {
        Run,     // start the program
        Help,    // print helpText() and end
        Version, // print versionLine() and end
        Action,  // send `action` to the running instance and end
        Error    // print `error` and usageLine() on stderr, end with status 2
    };
    Request request = Request::Run;
    bool debug = false; // "/DEBUG" was given, in any case
    std::optional<InstanceAction> action;
    QString error;

    // Reads the arguments (the program's name first) as the desktop's tools do.
    // Qt's own options (-platform, -display, -session, -style...) are accepted and left to Qt.
    static CommandLine parse(const QStringList& arguments);

    static QString helpText();
    static QString usageLine(); // "Usage: parlavox ..." with a line break
    static QString versionLine(); // "parlavox 3.1.200" with a line break
};

} // namespace parlavox
