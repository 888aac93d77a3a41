/*
 * Turns what the messenger client and desktop notifications report into spoken sentences,
 * contact-table entries and debug-log lines. Incoming texts, state changes and invitations each
 * become one sentence, built from the contact table, the user's options and numbered language
 * texts, and handed to the message road. Contact states are recorded in the table as they arrive,
 * and the state repeat later reads them back from there instead of asking the client. The local
 * user's own state change sets the shared online flag, which decides whether that repeat goes
 * through the contacts or only says the signed-out text.
 */
#include "messenger/MessengerEvents.h"

#include "contacts/BuddyList.h"
#include "core/GetText.h"
#include "core/ProgramError.h"
#include "core/SpeakingState.h"
#include "logging/DebugLog.h"
#include "messenger/StateTable.h"

#include <QUrl>

namespace parlavox {

namespace {

const QString kTextReceived = QStringLiteral("TextReceived");
const QString kMessengerObject = QStringLiteral("MessengerObject");
// Message texts are cut and tested at a carriage return, not at a line feed.
const QChar kCr(13);

// Also true for a text without letters, such as "123" or an empty one, because toUpper leaves it
// unchanged. Callers use it to decide whether a name still needs properCase.
bool allUpper(const QString& text)
{
    return text == text.toUpper();
}

} // namespace

MessengerEvents::MessengerEvents(MessengerEventsHost& host, MessageRoad& road, BuddyList& buddies,
                                 SpeakingState& speaking, const DebugLog& log, TextSource loadText)
    : m_host(host), m_road(road), m_buddies(buddies), m_speaking(speaking), m_log(log), m_loadText(std::move(loadText))
{}

// Picks the name in a fixed order: the user's own name for the contact (field "A"), then the
// display name up to its first blank, then the whole display name. With firstName on, "Anna Maria"
// gives "Anna", but an own name is never shortened. Whichever is chosen passes through
// ConvertUserCapitals.
QString MessengerEvents::senderName(const MessengerContact& contact, const MessengerOptions& options)
{
    QString name;
    const QString ownName = m_buddies.ListGet(contact.signinName, u"A");
    if (options.useMyNames && !ownName.isEmpty())
        name = ownName;
    else if (options.firstName && contact.friendlyName.contains(QLatin1Char(' ')))
        name = contact.friendlyName.left(contact.friendlyName.indexOf(QLatin1Char(' ')));
    else
        name = contact.friendlyName;
    return m_road.ConvertUserCapitals(name);
}

// The null pointer is what marks the text as coming from the client, and so opens the mail notice
// path in receiveMessage.
void MessengerEvents::OnTextReceived(const MessengerContact& sender, const QString& header, const QString& text)
{
    receiveMessage(sender, header, text, nullptr);
}

// The application name takes the place of the header, which is only logged. The pointer to
// wholeText is used during this call alone, so the caller's string need not live longer.
void MessengerEvents::OnNotificationReceived(const MessengerContact& sender, const QString& application,
                                             const QString& text, const QString& wholeText)
{
    receiveMessage(sender, application, text, &wholeText);
}

// Common path of client messages and notifications. It first settles whether the text may be
// spoken, then branches off mail notices, applies /talk and the do-not-speak option, and finally
// builds the sentence. wholeText is null for a client message; for a notification it is the full
// text, of which `text` may be a shorter form.
void MessengerEvents::receiveMessage(const MessengerContact& sender, const QString& header, const QString& text,
                                     const QString* wholeText)
{
    const bool notification = wholeText != nullptr;
    const MessengerOptions& options = m_options;
    // DebugWrite throws when its line cannot be written, so a failing log ends the handling here,
    // before anything is spoken.
    m_log.DebugWrite(kTextReceived, QStringLiteral("Header:") + header);
    m_log.DebugWrite(kTextReceived, QStringLiteral("Text  :") + text);
    m_log.DebugWrite(kTextReceived, QStringLiteral("From  :") + sender.friendlyName);

    // Only a flag at this stage: returning at once would also skip the mail notices, which are
    // handled further down without regard to it.
    bool speak = true;
    if (text.isEmpty()) {
        m_log.DebugWrite(kTextReceived, QStringLiteral("Text empty, not speaking"));
        speak = false;
    } else if (text.front() == kCr) {
        m_log.DebugWrite(kTextReceived, QStringLiteral("Text is only CR, not speaking"));
        speak = false;
    }
    // Field "I" silences a contact when it is exactly "True".
    if (speak && m_buddies.ListGet(sender.signinName, u"I") == QLatin1String("True"))
        speak = false;
    const QString gender = m_buddies.ListGet(sender.signinName, u"G");

    if (notification) {
        // The mail service's notices come from the client; a notification is a message only.
        m_log.DebugWrite(kTextReceived, QStringLiteral("Desktop notification"));
    } else if (!text.isEmpty()) {
        // Compared in capitals, so the case of the display name does not matter. The notice is
        // finished in mailNotice and never continues as an ordinary message, so doNotSpeakMessage
        // and /talk have no effect on it.
        if (sender.friendlyName.toUpper() == QLatin1String("HOTMAIL")) {
            m_log.DebugWrite(kTextReceived, QStringLiteral("Announcement from Hotmail"));
            mailNotice(text, options);
            return;
        }
        m_log.DebugWrite(kTextReceived, QStringLiteral("MessageText not empty but not a Hotmail message: not spoken"));
    } else {
        m_log.DebugWrite(kTextReceived, QStringLiteral("No messagetext, only header was sent"));
    }
    if (!speak)
        return;
    m_log.DebugWrite(kTextReceived, QStringLiteral("Message, not from Hotmail"));

    // Set by a text that starts with /talk in any case. It beats doNotSpeakMessage here and is
    // later passed on as overruleMute.
    bool talk = false;
    if (text.left(5).toUpper() == QLatin1String("/TALK")) {
        m_log.DebugWrite(kTextReceived, QStringLiteral("Overruled by /talk parameter"));
        talk = true;
    }
    if (options.doNotSpeakMessage && !talk) {
        m_log.DebugWrite(kTextReceived, QStringLiteral("DoNotSpeakMessage is checked: not spoken"));
        return;
    }
    m_log.DebugWrite(kTextReceived, QStringLiteral("DoNotSpeakMessage is not checked, we speak"));

    QString prefix;
    if (options.introduceUser) {
        m_log.DebugWrite(kTextReceived, QStringLiteral("Adding username to message"));
        // Stores the current display name in the table. The sentence below does not depend on
        // this, since senderName takes the display name from the event.
        m_buddies.ListMod(u"N", sender.signinName, sender.friendlyName);
        prefix = senderName(sender, options) + QLatin1Char(' ') + options.says + QLatin1Char(' ');
    } else {
        m_log.DebugWrite(kTextReceived, QStringLiteral("Username is not added to string"));
    }
    // With introduceUser on and `says` holding "says", the text "hello" from Anna becomes "Anna
    // says hello". For a /talk text the five characters of the command are cut off and the rest is
    // kept as it is.
    const QString spoken = prefix + (talk ? text.mid(5) : text);
    m_log.DebugWrite(kTextReceived, QStringLiteral("Replace abbreviations from TXT file"));
    SpeakOptions speakOptions;
    if (notification) {
        // Not from the client: spoken whether or not the user is signed in to it.
        speakOptions.whileSignedOut = true;
        // Set only when the whole text is longer than the spoken one; otherwise it stays empty and
        // speakReplaced leaves it alone. Prefix and /talk cut are the same as for the spoken text,
        // so that both start alike.
        if (wholeText->size() > text.size())
            speakOptions.conversationText = prefix + (talk ? wholeText->mid(5) : *wholeText);
    }
    // The contact's field "G" serves as the voice. The callback runs inside speakReplaced, after
    // the replacement and before speaking, so the log shows the words as they are handed to Speak.
    m_road.speakReplaced(spoken, talk, gender, speakOptions, [this](const QString& replaced) {
        m_log.DebugWrite(kTextReceived, QStringLiteral("Speaking ") + replaced);
    });
}

// Reads the number behind "Inbox-unread:". Only digits and blanks up to the first carriage return
// are collected, so "Inbox-unread: 3 new" gives "3" after trimming, and 3 is returned. "3 of 10"
// leaves two groups of digits and gives nothing, as does a text without digits.
std::optional<qint16> MessengerEvents::unreadMailCount(const QString& text)
{
    QString digits;
    // The marker has 13 characters; starting at 12 begins with its colon, which the digit filter
    // drops.
    for (QChar c : text.mid(12)) {
        if (c == kCr)
            break;
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(' '))
            digits.append(c);
    }
    digits = digits.trimmed();
    if (digits.isEmpty() || digits.contains(QLatin1Char(' ')))
        return std::nullopt;
    // No sign passes the filter, so the count cannot be negative. toInt refuses what does not fit
    // an int, and the second test refuses 32768 and above, which keeps the cast below lossless.
    bool ok = false;
    const int count = digits.toInt(&ok);
    if (!ok || count > 32767)
        return std::nullopt;
    return static_cast<qint16>(count);
}

// Returns what stands between the first colon and the next carriage return, with any blank after
// the colon kept: "From: Anna" gives " Anna". Without a colon, indexOf returns -1 and the text is
// taken from its start.
QString MessengerEvents::mailSender(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const qsizetype cr = text.indexOf(kCr, colon + 1);
    // A notice without a line break names its sender up to the end of the text.
    return cr < 0 ? text.mid(colon + 1) : text.mid(colon + 1, cr - colon - 1);
}

// Handles two kinds of notice, the unread count of the inbox and the arrival of a single mail.
// Both need notifyNewEmail, and both are spoken in the default voice without overruling the mute.
void MessengerEvents::mailNotice(const QString& text, const MessengerOptions& options)
{
    const QString off = QStringLiteral("New mail announcements are off, not speaking");
    if (text.toUpper().contains(QLatin1String("INBOX-UNREAD:"))) {
        m_log.DebugWrite(kTextReceived, QStringLiteral("From Hotmail inbox, number of unread messages"));
        if (!options.notifyNewEmail) {
            m_log.DebugWrite(kTextReceived, off);
            return;
        }
        const auto count = unreadMailCount(text);
        if (!count) {
            // A count that is no 16-bit number comes from a peer, not from the mail service.
            m_log.DebugWrite(kTextReceived, QStringLiteral("Number of Hotmail messages is not a number, not speaking"));
            return;
        }
        m_log.DebugWrite(kTextReceived,
                         QStringLiteral("Speaking number of Hotmail messages ") + QString::number(*count));
        // Zero is a valid count, unlike the missing one above: it is logged but not spoken.
        if (*count == 0)
            return;
        // One message has a sentence of its own, text 60; for larger counts the number is passed
        // to GetText together with text 59.
        m_road.speakReplaced(*count == 1 ? m_loadText(60) : GetText(m_loadText(59), QString::number(*count)), false,
                             QString());
        return;
    }
    m_log.DebugWrite(kTextReceived, QStringLiteral("From Hotmail, but not from the inbox"));
    if (!options.notifyNewEmail) {
        m_log.DebugWrite(kTextReceived, off);
        return;
    }
    // A shorter text cannot match, so mailSender is only reached with a colon at position 4.
    if (text.left(5).toUpper() != QLatin1String("FROM:")) {
        m_log.DebugWrite(kTextReceived, QStringLiteral("Cannot determine from whom, not speaking"));
        return;
    }
    m_log.DebugWrite(kTextReceived, QStringLiteral("Speaking new mail arrived from"));
    m_road.speakReplaced(m_loadText(61) + m_road.ConvertUserCapitals(mailSender(text)), false, QString());
}

// The state table names the source of the wording: a language text, one of the user's own phrases
// from the options, or a fixed word. The result is empty for a state without a phrase.
QString MessengerEvents::statePhrase(qint32 state, const MessengerOptions& options) const
{
    const StateInfo& info = lookupState(state);
    switch (info.phrase) {
    case StatePhrase::None:
        return {};
    case StatePhrase::LanguageText:
        return m_loadText(info.text);
    case StatePhrase::OnlineBox:
        return options.online;
    case StatePhrase::OfflineBox:
        return options.offline;
    case StatePhrase::AwayBox:
        return options.away;
    case StatePhrase::BusyBox:
        return options.busy;
    case StatePhrase::UnknownWord:
        return QStringLiteral("Unknown");
    }
    return {};
}

// Records the new state first and decides about speaking afterwards, so the table also follows
// states that are not announced and contacts that are silenced.
void MessengerEvents::OnUserStateChanged(const MessengerContact& contact)
{
    const MessengerOptions& options = m_options;
    m_log.DebugWrite(kMessengerObject, QStringLiteral("UserStateChanged"));
    const StateInfo& info = lookupState(contact.state);
    m_log.DebugWrite(QStringLiteral("UserStateChanged"),
                     contact.friendlyName + QStringLiteral(" (") + contact.signinName + QLatin1String(info.logSuffix));
    const QString phrase = statePhrase(contact.state, options);
    switch (m_buddies.ListAdd(contact.signinName, contact.friendlyName, info.storedCode)) {
    case BuddyList::Added::Recorded:
        break;
    case BuddyList::Added::TableFull:
        // Said once: a busy session would repeat it for every new contact.
        if (!m_tableFullLogged)
            m_log.DebugWrite(QStringLiteral("UserStateChanged"),
                             QStringLiteral("The contact table is full (%1 contacts), new contacts are not kept")
                                 .arg(BuddyList::kMaxCount));
        m_tableFullLogged = true;
        break;
    case BuddyList::Added::AddressUnfit:
        m_log.DebugWrite(QStringLiteral("UserStateChanged"),
                         QStringLiteral("Not kept in the contact list, the address holds a line break: ") +
                             contact.signinName);
        break;
    }
    // Some states are marked in the state table as recorded and logged only.
    if (!info.spoken)
        return;
    if (m_buddies.ListGet(contact.signinName, u"I") == QLatin1String("True") || !options.notifyUserState) {
        m_log.DebugWrite(QStringLiteral("UserStateChanged"), QStringLiteral("Userstate changes are NOT spoken"));
        return;
    }
    m_log.DebugWrite(QStringLiteral("UserStateChanged"), QStringLiteral("Statemessage spoken"));
    // A name still wholly in capitals after ConvertUserCapitals is put through properCase. Spoken
    // messages and invitations do not take this extra step.
    QString name = senderName(contact, options);
    if (allUpper(name))
        name = properCase(name);
    m_log.DebugWrite(QStringLiteral("UserStateChanged"), QStringLiteral("Speaking change of ") + name);
    m_log.DebugWrite(kTextReceived, QStringLiteral("Replace abbreviations from TXT file"));
    m_road.speakReplaced(name + QLatin1Char(' ') + phrase, false, QString());
}

// Fills the table without speaking. The result of ListAdd is not looked at, so a contact that is
// not kept does not stop the ones after it.
void MessengerEvents::OnContactsKnown(const QList<MessengerContact>& contacts)
{
    m_log.DebugWrite(kMessengerObject,
                     QStringLiteral("ContactsKnown ") + QString::number(contacts.size()) + QStringLiteral(" contacts"));
    for (const MessengerContact& contact : contacts) {
        const StateInfo& info = lookupState(contact.state);
        m_log.DebugWrite(QStringLiteral("ContactsKnown"), contact.friendlyName + QStringLiteral(" (") +
                                                              contact.signinName + QLatin1String(info.logSuffix));
        m_buddies.ListAdd(contact.signinName, contact.friendlyName, info.storedCode);
    }
}

// Repeats the states of the contacts whose stored state code is 10, with the mute overruled. When
// the local user is signed out only text 57 is said, and when no contact qualifies, text 171
// followed by the user's online phrase.
void MessengerEvents::SayStateAgain()
{
    // Each step goes on when the one before failed.
    auto attempt = [](auto&& step) {
        // Covers std::exception and the types derived from it; anything else still leaves the
        // method.
        try {
            step();
        } catch (const std::exception&) {
        }
    };
    const MessengerOptions& options = m_options;
    if (!m_speaking.online) {
        attempt([&] { m_road.Speak(m_loadText(57), true, QString(), false); });
        return;
    }
    bool anyone = false;
    // Positions count from 1. The count is read again on each round and the record is a copy, so
    // the loop keeps to the table's current size and the sentence to the values it began with.
    for (int position = 1; position <= m_buddies.BuddyCount(); ++position) {
        const BuddyRecord record = m_buddies.record(position);
        if (record.isFree() || BuddyList::stateCode(record.State) != 10)
            continue;
        attempt([&] {
            QString name;
            // The same order of choice as in senderName, but fed from the stored record, because
            // there is no event contact here. The state wording likewise comes from the table,
            // through field "S".
            const QString ownName = m_buddies.ListGet(record.Email, u"A");
            if (options.useMyNames && !ownName.isEmpty())
                name = ownName;
            else if (options.firstName && record.FriendlyName.contains(QLatin1Char(' ')))
                name = record.FriendlyName.left(record.FriendlyName.indexOf(QLatin1Char(' ')));
            else
                name = record.FriendlyName;
            name = m_road.ConvertUserCapitals(name);
            if (allUpper(name))
                name = properCase(name);
            m_road.speakReplaced(name + QLatin1Char(' ') + m_buddies.ListGet(record.Email, u"S"), true, QString());
        });
        // Set even when the attempt failed, so that a speaking error is not followed by the
        // sentence for an empty list.
        anyone = true;
    }
    if (!anyone) {
        attempt([&] {
            m_road.speakReplaced(m_loadText(171) + QLatin1Char(' ') + options.online.trimmed(), true, QString());
        });
    }
}

// Updates the shared online flag, the window and the contact states, then announces the local
// user's new state with the mute overruled.
void MessengerEvents::OnLocalStateChangeResult(qint32 newState)
{
    m_log.DebugWrite(kMessengerObject, QStringLiteral("OnLocalStateChangeResult"));
    // Cleared first so that the user counts as signed out if DetermineState throws.
    m_speaking.online = false;
    m_speaking.online = DetermineState(newState, m_log);
    QString announcement;
    if (!m_speaking.online) {
        m_log.DebugWrite(kMessengerObject, QStringLiteral("OnLocalStateChangeResult - OffLine"));
        announcement = m_loadText(57);
        // The states reported before signing out no longer hold, and SayStateAgain reads them from
        // the table.
        m_buddies.setAllStates(QStringLiteral("9"));
    } else if (newState == MSTATE_INVISIBLE) {
        m_log.DebugWrite(kMessengerObject, QStringLiteral("OnLocalStateChangeResult - OnLine but invisible"));
        announcement = m_loadText(174);
    } else {
        m_log.DebugWrite(kMessengerObject, QStringLiteral("OnLocalStateChangeResult - OnLine"));
        announcement = m_loadText(56);
    }
    if (m_speaking.online)
        m_speaking.speakFlags = 9;
    m_host.showOnlineState(m_speaking.online);

    // An empty language text is neither spoken nor remembered. Signed-in states other than
    // invisible share text 56, so going from online to busy and back says nothing new, while
    // passing through invisible makes the online text heard again.
    if (!announcement.isEmpty()) {
        // Compared before the abbreviations are replaced: a replaced text never equals the
        // next raw one, and the same state would be announced again.
        if (announcement != m_lastOwnStateAnnouncement)
            m_road.speakReplaced(announcement, true, QString());
        // Remembered only after speaking: if speakReplaced throws, the next event with the same
        // text tries again.
        m_lastOwnStateAnnouncement = announcement;
    }
    // Runs on every event that leaves the user signed in, including those whose announcement was
    // held back as a repeat.
    if (m_options.newVersionParlavox && m_speaking.online)
        m_host.UpdateCheck(false);
}

// Builds name, language text and subject, in that order: for a file this is the sender, text 78
// and the file name. The mute is respected, and the display name is stored in the table first.
void MessengerEvents::announceInvite(const MessengerContact& contact, int textNumber, const QString& what)
{
    m_buddies.ListMod(u"N", contact.signinName, contact.friendlyName);
    const QString name = senderName(contact, m_options);
    m_road.speakReplaced(name + QLatin1Char(' ') + m_loadText(textNumber) + QLatin1Char(' ') + what, false, QString());
}

void MessengerEvents::OnAppInviteReceived(const MessengerContact& contact, const QString& applicationName)
{
    announceInvite(contact, 82, applicationName);
}

void MessengerEvents::OnFileTransferInviteReceived(const MessengerContact& contact, const QString& fileName)
{
    m_log.DebugWrite(kMessengerObject, QStringLiteral("FileTransferInviteReceived"));
    announceInvite(contact, 78, fileName);
}

// Speaks the news, then offers to open the download address. The spoken part comes before the
// address is examined, so it is heard even when the address is refused.
void MessengerEvents::OnNewerClientAvailable(const QString& downloadAddress)
{
    if (!m_options.newVersionMessenger)
        return;
    m_log.DebugWrite(kMessengerObject, QStringLiteral("OnNewerClientAvailable"));
    m_road.Speak(m_loadText(106), true, QString(), false);
    m_host.closeStatus();
    // The address comes from outside: only web addresses are offered and opened, so that a
    // crafted one cannot run a program or open a local file.
    const QUrl url(downloadAddress.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty()) {
        m_log.DebugWrite(kMessengerObject,
                         QStringLiteral("Newer client address is not a web address, not opened: ") + downloadAddress);
        return;
    }
    const QString crLf = QStringLiteral("\r\n");
    const QString text = m_loadText(106) + crLf + crLf + m_loadText(111) + downloadAddress;
    // Only the answer 6 goes on to open the address; every other answer leaves it unopened.
    if (m_host.messageBox(text, 68, QString()) != 6)
        return;
    // Opens the parsed address that passed the tests above, not the received string shown in the
    // box.
    m_host.openAddress(url.toString());
}

// DebugWrite drops lines with this procedure name, so these events leave nothing in the debug log.
// The tag differs from kMessengerObject, whose lines are written.
void MessengerEvents::logOnlyEvent(const QString& eventName)
{
    m_log.DebugWrite(QStringLiteral("P_MessengerObject"), QStringLiteral("oMessenger_") + eventName);
}

} // namespace parlavox
