#pragma once

#include <future>

namespace parlavox {

// Start-up work that would otherwise hold up the window, done on a thread of
// its own while the main thread builds the window. The results land in the
// libraries' own caches, so the main thread finds them ready or waits for the
// rest; the order of the start-up and its log lines are unchanged.
class StartupWarmUp
{
public:
    using Work = void (*)();
    explicit StartupWarmUp(Work work);
    // Both wait for the work to end. What it throws is dropped: the main thread
    // does the same work again and reports what fails.
    ~StartupWarmUp() = default;
    void wait();
    StartupWarmUp(const StartupWarmUp&) = delete;
    StartupWarmUp& operator=(const StartupWarmUp&) = delete;

private:
    std::future<void> m_done;
};

// espeak-ng's start and voice list; needs no application object.
void warmUpSpeech();
// fontconfig's start (its configuration and font cache); needs no application
// object. Wait for it before the window is built: the font database would start
// fontconfig a second time beside it.
void warmUpFontconfig();
// The font database and the image-format plugins the style's first paint
// loads; only while the QApplication exists.
void warmUpDisplay();

} // namespace parlavox
