#include "program/StartupWarmUp.h"

#include "speech/EspeakSpeechEngine.h"

#include <QFontDatabase>
#include <QImage>
#include <fontconfig/fontconfig.h>

namespace parlavox {

StartupWarmUp::StartupWarmUp(Work work) : m_done(std::async(std::launch::async, work)) {}

void StartupWarmUp::wait()
{
    if (m_done.valid())
        m_done.wait();
}

void warmUpSpeech()
{
    EspeakSpeechEngine::prepare();
}

void warmUpFontconfig()
{
    FcInit();
}

void warmUpDisplay()
{
    // Fills the process's font database from fontconfig, started by then.
    QFontDatabase::families();
    // Reading a PNG by its name makes Qt load every image-format plugin to ask it.
    QImage(QStringLiteral(":/icons/parlavox-16.png"));
}

} // namespace parlavox
