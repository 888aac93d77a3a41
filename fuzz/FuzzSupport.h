#pragma once

// Shared by the fuzz targets: a check that stops the run with a message (so
// that libFuzzer keeps the input as a finding), the Qt application object some
// parsers need, and a private folder for the files a target writes.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace parlavox::fuzz {

[[noreturn]] inline void fail(const char* property, const QString& detail = QString())
{
    std::fprintf(stderr, "PROPERTY FAILED: %s\n%s\n", property, detail.toUtf8().constData());
    std::abort();
}

inline void check(bool holds, const char* property, const QString& detail = QString())
{
    if (!holds)
        fail(property, detail);
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// One application object for the whole run, made on the first call.
inline QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "parlavox-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// A folder of the run's own, removed at exit.
inline const QString& scratchFolder()
{
    static QTemporaryDir folder;
    static const QString path = folder.isValid() ? folder.path() : QString();
    if (path.isEmpty())
        fail("a scratch folder can be made", folder.errorString());
    return path;
}

} // namespace parlavox::fuzz
