#include "shell/StartupWarmUp.h"

#include "speech/EspeakSpeechEngine.h"

#include <QFontDatabase>
#include <QImage>
#include <fontconfig/fontconfig.h>

namespace parlavox {

StartupWarmUp::StartupWarmUp(Work work)
    : m_thread([work] {
          try {
              work();
          } catch (...) {
              // The main thread does the same work again and reports what fails.
          }
      })
{}

StartupWarmUp::~StartupWarmUp()
{
    wait();
}

void StartupWarmUp::wait()
{
    if (m_thread.joinable())
        m_thread.join();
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
