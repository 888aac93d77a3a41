/*
 * Fills the male and female voice boxes for the engine in use and reads the user's choices back
 * from them. A switch of engine runs through VoiceLists::fill(): it puts the shown choices aside
 * in m_kept, refills the boxes through FillVoiceLists, which prefers a kept or stored choice to
 * the voice for the language, then works out the built-in voices for when the service is away.
 * m_showsService tells whose voices the boxes hold and is empty until a fill has succeeded.
 */
#include "shell/VoiceLists.h"

#include "core/ProgramError.h"
#include "core/TextNumbers.h"
#include "logging/DebugLog.h"
#include "shell/LanguageVoices.h"
#include "speech/SpeechEngine.h"
#include "speech/SpeechEngineChoice.h"
#include "speech/VoiceLanguages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QLocale>

namespace parlavox {

namespace {

// Leaves the selection alone when nothing is stored or the stored voice is not in the list, so the
// default chosen before this call stands.
void selectStored(QComboBox* box, const QString& stored)
{
    if (stored.isEmpty())
        return;
    const int index = box->findText(stored, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        box->setCurrentIndex(index);
    box->setEditText(box->currentText());
}

bool inRange(const QString& text, int low, int high)
{
    const auto value = textToInt16(text);
    return value && *value >= low && *value <= high;
}

} // namespace

// Appends to the boxes without clearing them, so they must come in empty: a row is then the
// voice's index in the engine, which setting() passes on.
void FillVoiceLists(const SpeechEngine& engine, QComboBox* male, QComboBox* female, const DebugLog& log,
                    const std::function<QString(const QString&)>& readStored)
{
    const QString proc = QStringLiteral("Form_Load");
    log.DebugWrite(proc, QStringLiteral("Startup - Building list of voices"));
    // Both lists are filled in one go each: one model insertion instead of one per voice.
    const QStringList descriptions = engine.voiceDescriptions();
    male->addItems(descriptions);
    female->addItems(descriptions);
    for (const QString& description : descriptions)
        log.DebugWrite(proc, QStringLiteral("Startup - Found voice : ") + description);
    log.DebugWrite(proc, QStringLiteral("Startup - Total voices : ") + QString::number(male->count()));
    if (male->count() == 0)
        throw ProgramError(RuntimeError::SubscriptOutOfRange,
                           QStringLiteral("No speech voice is installed (espeak-ng-data is missing)"),
                           QStringLiteral("FillVoiceLists"));
    male->setCurrentIndex(0);
    female->setCurrentIndex(0);
    // Until the user has chosen them, the voices speak the language of the texts, and the
    // female voice is a female one: female contacts must not be read with a male voice.
    selectVoicesForLanguage(engine, male, female);

    log.DebugWrite(proc, QStringLiteral("Startup - Reading male voice from registry"));
    const QString storedMale = readStored(QStringLiteral("Male Voice"));
    log.DebugWrite(proc, QStringLiteral("Startup - Read male voice from registry: ") + storedMale);
    selectStored(male, storedMale);

    log.DebugWrite(proc, QStringLiteral("Startup - Reading female voice from registry"));
    const QString storedFemale = readStored(QStringLiteral("Female Voice"));
    log.DebugWrite(proc, QStringLiteral("Startup - Read female voice from registry: ") + storedFemale);
    selectStored(female, storedFemale);

    for (QComboBox* box : {male, female}) {
        if (box->currentText().isEmpty())
            box->setCurrentIndex(0);
    }
}

VoiceLists::VoiceLists(SpeechEngineChoice& engine, VoiceControls male, VoiceControls female, const DebugLog& log,
                       ReadStored readStored)
    : m_engine(engine), m_male(male), m_female(female), m_log(log), m_readStored(std::move(readStored))
{
    // Both signals of a box are needed: two voices with the same description differ in index
    // alone, and typed text in an editable box can change without the index. One choice can
    // therefore emit settingsChanged twice.
    for (const VoiceControls& controls : {m_male, m_female}) {
        connect(controls.voiceList, &QComboBox::currentIndexChanged, this, &VoiceLists::settingsChanged);
        connect(controls.voiceList, &QComboBox::currentTextChanged, this, &VoiceLists::settingsChanged);
        connect(controls.speed, &QLineEdit::textChanged, this, &VoiceLists::settingsChanged);
        connect(controls.volume, &QLineEdit::textChanged, this, &VoiceLists::settingsChanged);
    }
}

QString VoiceLists::valueName(bool service, bool male)
{
    const QString name = male ? QStringLiteral("Male Voice") : QStringLiteral("Female Voice");
    return service ? QStringLiteral("Service ") + name : name;
}

QString VoiceLists::keptOrStored(const QString& valueName) const
{
    const auto kept = m_kept.find(valueName);
    return kept != m_kept.end() ? kept->second : m_readStored(valueName);
}

void VoiceLists::fill()
{
    // Has to run before the boxes are cleared. On the first fill m_showsService is empty, nothing
    // is kept and the stored choices are read.
    if (m_showsService) {
        m_kept[valueName(*m_showsService, true)] = m_male.voiceList->currentText();
        m_kept[valueName(*m_showsService, false)] = m_female.voiceList->currentText();
    }
    const bool service = m_engine.serviceInUse();
    m_male.voiceList->clear();
    m_female.voiceList->clear();
    // Stays empty while the boxes are refilled: if FillVoiceLists throws, the next fill() does not
    // take half-filled boxes for the user's choices, and those kept above are still in m_kept.
    m_showsService.reset();
    FillVoiceLists(m_engine, m_male.voiceList, m_female.voiceList, m_log, [&](const QString& name) {
        return keptOrStored(service ? QStringLiteral("Service ") + name : name);
    });
    m_showsService = service;
    for (const QString& key : {valueName(service, true), valueName(service, false)})
        m_kept.erase(key);

    // The built-in voices that speak while the service is away: the built-in choices.
    const SpeechEngine& builtIn = m_engine.builtIn();
    const QStringList builtInVoices = builtIn.voiceDescriptions();
    const VoicePair forLanguage =
        voicesForLanguage(voiceTraitsOf(builtIn), QLocale::system().uiLanguages(), m_engine.language());
    for (const bool male : {false, true}) {
        // The description is looked up among the built-in voices: found at row 3 it gives 3, not
        // found it gives -1 and the voice for the language steps in.
        const int index = builtInVoices.indexOf(keptOrStored(valueName(false, male)));
        m_fallbackVoice[male] = index >= 0 ? index : male ? forLanguage.male : forLanguage.female;
    }
    // The boxes' own signals came while m_showsService was empty, when setting() gives no fallback
    // voice; this one lets listeners read the finished state.
    emit settingsChanged();
}

VoiceSetting VoiceLists::setting(bool male) const
{
    const VoiceControls& controls = male ? m_male : m_female;
    VoiceSetting setting;
    setting.index = controls.voiceList->currentIndex();
    setting.description = controls.voiceList->currentText();
    // Parsed without a range check; isValidSpeed and isValidVolume do that.
    setting.speed = textToInt16(controls.speed->text());
    setting.volume = textToInt16(controls.volume->text());
    if (m_showsService.value_or(false))
        setting.fallbackIndex = m_fallbackVoice[male];
    return setting;
}

// For the engine not shown the answer comes from m_kept, not from the stored values, so it is
// empty until the boxes have shown that engine's voices.
QString VoiceLists::choice(const QString& valueName) const
{
    for (const bool male : {false, true}) {
        if (m_showsService && valueName == VoiceLists::valueName(*m_showsService, male))
            return (male ? m_male : m_female).voiceList->currentText();
    }
    const auto kept = m_kept.find(valueName);
    return kept != m_kept.end() ? kept->second : QString();
}

bool isValidSpeed(const QString& text)
{
    return inRange(text, -10, 10);
}

bool isValidVolume(const QString& text)
{
    return inRange(text, 0, 100);
}

} // namespace parlavox
