#include "contacts/BuddyListFile.h"
#include "core/Version.h"
#include "program/CommandLine.h"
#include "program/InstanceChannel.h"
#include "program/Program.h"
#include "shell/SmallServices.h"
#include "program/StartupWarmUp.h"
#include "shell/TrayIcon.h"
#include "program/UnixSignalWatcher.h"
#include "shell/WindowAccessibility.h"

#include <QApplication>
#include <cstdio>
#include <malloc.h>

namespace {

using namespace parlavox;

void print(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Hands the action to the running instance; never starts one.
int sendAction(InstanceAction action)
{
    // A desktop that runs the command from a shortcut gives it the right to raise a window.
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    if (action.kind == InstanceAction::Kind::Show && InstanceAction::isActivationToken(token))
        action.activationToken = token;
    const InstanceChannel::Answer answer = InstanceChannel::send(action);
    switch (answer.status) {
    case InstanceChannel::Answer::Status::Taken:
        return 0;
    case InstanceChannel::Answer::Status::NoInstance:
        print(stderr, QStringLiteral("parlavox: Parlavox is not running; start it first (--%1 does not start it).\n")
                          .arg(QString::fromLatin1(action.request().split(' ').front())));
        return 1;
    case InstanceChannel::Answer::Status::Refused:
    case InstanceChannel::Answer::Status::Failed:
        print(stderr, QStringLiteral("parlavox: %1.\n").arg(answer.message));
        return 1;
    }
    return 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Blocks of a megabyte and more (long messages, their speech) come from the system and go
    // back to it when freed, so that a session's long texts do not keep the heap large.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // The command line is read before any display is opened, so --help, --version
    // and the actions work without one.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = CommandLine::parse(arguments);
    switch (command.request) {
    case CommandLine::Request::Help:
        print(stdout, CommandLine::helpText());
        return 0;
    case CommandLine::Request::Version:
        print(stdout, CommandLine::versionLine());
        return 0;
    case CommandLine::Request::Error:
        print(stderr, QStringLiteral("parlavox: %1\n%2Try 'parlavox --help' for more information.\n")
                          .arg(command.error, CommandLine::usageLine()));
        return 2;
    case CommandLine::Request::Action: {
        QCoreApplication app(argc, argv);
        return sendAction(*command.action);
    }
    case CommandLine::Request::Run:
        break;
    }

    // Read while the window is built; a start that ends early waits for it.
    TextLinesReadAhead contactList(BuddyListFile::path(dataFolderName()));
    StartOptions options;
    options.debugOnCommandLine = command.debug;
    options.contactList = &contactList;

    const StartupWarmUp speechWarmUp(&warmUpSpeech);
    StartupWarmUp fontconfigWarmUp(&warmUpFontconfig);
    QApplication app(argc, argv);
    fontconfigWarmUp.wait();
    const StartupWarmUp displayWarmUp(&warmUpDisplay);
    QApplication::setApplicationName(QLatin1String(kProgramTitle));
    QApplication::setApplicationVersion(plainVersionText());
    QApplication::setDesktopFileName(QStringLiteral("parlavox"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(programIcon());
    installWindowAccessibility();

    Program program(options);
    UnixSignalWatcher signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::terminationRequested, &program,
                     [&program] { program.shutdown(); });
    QObject::connect(&program, &Program::finished, &app, &QCoreApplication::exit);
    // The end of the desktop session quits the application: the close and its saves run first.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &program, [&program] { program.shutdown(); });
    if (!program.start())
        return 0;
    return app.exec();
}
