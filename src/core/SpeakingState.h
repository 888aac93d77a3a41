#pragma once

namespace parlavox {

// Program-wide flags that speaking depends on; the main window owns them.
struct SpeakingState
{
    bool online = false;            // the local user is signed in
    bool saveConversations = false; // the conversation log is on
    int speakFlags = 9;             // 9 queues behind current speech, 11 cuts it off
};

} // namespace parlavox
