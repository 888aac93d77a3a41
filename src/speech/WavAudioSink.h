#pragma once

#include "speech/AudioSink.h"

#include <QFile>

namespace parlavox {

// Writes each utterance it plays to DIR/NNNNNN.wav and, when the utterance
// ends (played through or purged), one line to DIR/spoken.tsv:
// number, voice, rate, volume and text, tab-separated, with tab, CR, LF and
// backslash written as \t \r \n \\. Numbering continues after the files already
// in the folder, so nothing earlier is overwritten.
class WavAudioSink : public AudioSink
{
public:
    // RealTime plays at the pace of a sound card, so a purge cuts an utterance
    // where a listener would hear it cut; AsFastAsPossible writes at once.
    enum class Pacing
    {
        RealTime,
        AsFastAsPossible
    };

    explicit WavAudioSink(QString folder, Pacing pacing = Pacing::RealTime);
    ~WavAudioSink() override;

    static QString escapeField(const QString& field);

protected:
    bool openDevice(QString& error) override;
    void closeDevice() override;
    bool playSamples(const qint16* samples, int count, QString& error) override;
    bool beginUtterance(const Utterance& utterance, QString& error) override;
    void endUtterance(const Utterance& utterance, bool cut) override;

private:
    void finishWaveFile();

    QString m_folder;
    Pacing m_pacing;
    int m_number = 0;
    QFile m_wave;
    qint64 m_dataBytes = 0;
    std::chrono::steady_clock::time_point m_paceStart;
    qint64 m_pacedSamples = 0;
};

} // namespace parlavox
