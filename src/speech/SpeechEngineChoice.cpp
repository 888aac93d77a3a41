/*
 * Forwards each call to one of two engines: the built-in one, which always exists, or the speech
 * service, which is made the first time it is wanted and then kept. An environment override, read
 * once at construction, wins over the user's choice. Voice, rate and volume reach only the engine
 * in use, so engineInUseChanged tells listeners to give them again, while the language and a stop
 * go to both engines.
 */
#include "speech/SpeechEngineChoice.h"

#include "core/ProgramError.h"
#include "logging/DebugLog.h"
#include "speech/SpeechdSpeechEngine.h"

#include <cstdio>

namespace parlavox {

namespace {

// Has three results: true forces the service, false forces the built-in engine, and no value
// leaves the choice to the user. An empty variable counts as unset.
std::optional<bool> serviceOverride()
{
    const QString setting = qEnvironmentVariable("PARLAVOX_SPEECH");
    if (setting.isEmpty())
        return std::nullopt;
    if (setting == QLatin1String("speechd"))
        return true;
    if (setting == QLatin1String("espeak"))
        return false;
    throw ProgramError(5, QStringLiteral("PARLAVOX_SPEECH is \"%1\"; it must be speechd or espeak.").arg(setting),
                       QStringLiteral("createSpeechEngine"));
}

} // namespace

SpeechEngineChoice::SpeechEngineChoice(std::unique_ptr<SpeechEngine> builtIn, const DebugLog& log, QObject* parent)
    : SpeechEngine(parent), m_builtIn(std::move(builtIn)), m_log(log), m_override(serviceOverride())
{
    connect(m_builtIn.get(), &SpeechEngine::errorOccurred, this, &SpeechEngine::errorOccurred);
    // A forced service is made here, since the user may never choose it. No change signal follows,
    // because serviceInUse() is already true before the call.
    if (m_override.value_or(false))
        useService(true);
}

SpeechEngineChoice::~SpeechEngineChoice()
{
    // The service hands its last texts to the built-in engine: it goes first.
    m_service.reset();
}

void SpeechEngineChoice::useService(bool use)
{
    // Compared again at the end, so the change signals are sent only when the outcome differs.
    // Under an override the user's choice is stored but changes nothing.
    const bool before = serviceInUse();
    m_chosen = use;
    if (serviceInUse() && !m_service) {
        m_service = std::make_unique<SpeechdSpeechEngine>(*m_builtIn);
        m_service->setLanguage(m_language);
        connect(m_service.get(), &SpeechEngine::errorOccurred, this, &SpeechEngine::errorOccurred);
        connect(m_service.get(), &SpeechdSpeechEngine::voicesChanged, this, [this] {
            // The service lives on after the user switches away from it; its voice changes must
            // not refill lists that show the built-in voices.
            if (serviceInUse())
                emit voicesChanged();
        });
        connect(m_service.get(), &SpeechdSpeechEngine::serviceLost, this, [this](const QString& reason) {
            note(QStringLiteral("Speech Dispatcher is not available (%1); speaking with the built-in engine "
                                "until it is back")
                     .arg(reason));
            emit engineInUseChanged();
        });
        connect(m_service.get(), &SpeechdSpeechEngine::serviceBack, this,
                [this] {
            note(QStringLiteral("Speech Dispatcher answers again; speaking through it"));
            emit engineInUseChanged();
        });
        connect(m_service.get(), &SpeechdSpeechEngine::debugLine, this, [this](const QString& line) {
            try {
                m_log.DebugWrite(QStringLiteral("Speak"), line);
            } catch (const ProgramError&) {
            }
        });
        // Comes after the language and the connections, so that nothing the service reports while
        // connecting is missed.
        m_service->connectNow();
    }
    if (serviceInUse() != before) {
        emit engineInUseChanged();
        emit voicesChanged();
    }
}

bool SpeechEngineChoice::serviceInUse() const
{
    return m_override.value_or(m_chosen);
}

void SpeechEngineChoice::setFallbackVoice(int builtInIndex)
{
    if (m_service)
        m_service->setFallbackVoice(builtInIndex);
}

SpeechEngine& SpeechEngineChoice::inUse() const
{
    if (serviceInUse() && m_service)
        return *m_service;
    return *m_builtIn;
}

void SpeechEngineChoice::note(const QString& text) const
{
    // Also written to stderr, so the message is seen even when the debug log fails.
    std::fprintf(stderr, "parlavox: %s\n", qPrintable(text));
    try {
        m_log.DebugWrite(QStringLiteral("Speak"), text);
    } catch (const ProgramError&) {
    }
}

QStringList SpeechEngineChoice::voiceDescriptions() const
{
    return inUse().voiceDescriptions();
}

bool SpeechEngineChoice::isFemaleVoice(int index) const
{
    return inUse().isFemaleVoice(index);
}

bool SpeechEngineChoice::isMaleVoice(int index) const
{
    return inUse().isMaleVoice(index);
}

QStringList SpeechEngineChoice::voiceLanguages(int index) const
{
    return inUse().voiceLanguages(index);
}

void SpeechEngineChoice::setVoice(int index)
{
    inUse().setVoice(index);
}

void SpeechEngineChoice::setRate(int rate)
{
    inUse().setRate(rate);
}

void SpeechEngineChoice::setVolume(int volume)
{
    inUse().setVolume(volume);
}

void SpeechEngineChoice::setLanguage(const QString& code)
{
    // Kept here too, so a service made later starts with the current language.
    m_language = code;
    m_builtIn->setLanguage(code);
    if (m_service)
        m_service->setLanguage(code);
}

QString SpeechEngineChoice::language() const
{
    return m_language;
}

void SpeechEngineChoice::speak(const QString& text, int flags)
{
    // Speech begun before a switch may still be playing on the engine no longer in use, so a stop
    // cannot go through inUse() alone.
    if (text.isEmpty() && (flags & PurgeBeforeSpeak)) {
        m_builtIn->speak(text, flags);
        if (m_service)
            m_service->speak(text, flags);
        return;
    }
    inUse().speak(text, flags);
}

std::unique_ptr<SpeechEngineChoice> createSpeechEngineChoice(const DebugLog& log, QObject* parent)
{
    // The built-in engine is made without a QObject parent, so the unique_ptr is its only owner.
    return std::make_unique<SpeechEngineChoice>(createSpeechEngine(), log, parent);
}

} // namespace parlavox
