// A burst of contact state changes (signing in after a network drop) with the
// Gender page showing, beside the same burst with no contact-list page showing;
// and one state change with 10 000 contacts on the Gender page against one
// with 100.
#include "BenchSupport.h"
#include "contacts/BuddyList.h"
#include "contacts/BuddyListContext.h"
#include "contacts/ContactLists.h"
#include "platform/MessageBoxes.h"
#include "shell/MainWindowControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QAbstractItemModel>
#include "platform/LineListView.h"
#include <QRadioButton>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace parlavox;

using parlavox::bench::median;

namespace {

constexpr int kBurst = 2000;
constexpr int kRounds = 5;

class WindowContext : public BuddyListContext
{
public:
    explicit WindowContext(const MainWindowControls& ui) : m_ui(ui) {}
    bool useMyNames() const override { return m_ui.chkUseMyNamesInsteadOfBuddyNames->isChecked(); }
    bool defaultVoiceFemale() const override { return m_ui.optFemale->isChecked(); }
    QString stateBoxText(int code) const override { return QStringLiteral("state %1").arg(code); }
    QString loadText(int number) const override { return QStringLiteral("Text number %1").arg(number); }

private:
    const MainWindowControls& m_ui;
};

class SilentBoxes : public MessageBoxes
{
public:
    int show(const QString&, int, const QString&) override { return MsgBox::AnswerOk; }
};

struct Window
{
    Window()
    {
        buddies.setView(&lists);
        ui.chkUseMyNamesInsteadOfBuddyNames->setChecked(true);
        ui.optGenderSortContact->setChecked(true);
        window.show();
    }
    void showOnly(int page)
    {
        for (QGroupBox* frame : ui.Frame) {
            if (frame)
                frame->hide();
        }
        if (page >= 0)
            ui.Frame[page]->show();
        lists.fillAll();
        drain();
    }
    void drain()
    {
        QCoreApplication::processEvents();
        while (lists.fillPending())
            QCoreApplication::processEvents();
    }

    QWidget window;
    MainWindowControls ui{&window};
    WindowContext context{ui};
    SilentBoxes boxes;
    BuddyList buddies{context, boxes};
    ContactLists lists{ui.contactListControls(), buddies, context, {}};
};

QString email(int i)
{
    return QStringLiteral("contact.number%1@example.org").arg(i, 4, 10, QLatin1Char('0'));
}

QString friendly(int i)
{
    return QStringLiteral("Friendly Name %1 of the contact").arg((i * 7919) % kBurst);
}

// Milliseconds for the burst and the fills it causes; `existing` contacts are
// in the table first (all signed out), so the burst signs them in.
double burst(int page, bool existing, int* lines)
{
    Window w;
    if (existing) {
        QList<BuddyRecord> records;
        for (int i = 0; i < kBurst; ++i)
            records.append(
                {email(i), friendly(i), QString(), QStringLiteral("?"), QString(), QStringLiteral("11"), QString()});
        w.buddies.setRecords(records);
    }
    w.showOnly(page);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kBurst; ++i)
        w.buddies.ListAdd(email(i), friendly(i), 10);
    w.drain();
    const double ms = timer.nsecsElapsed() / 1e6;
    *lines = w.ui.lstGender->model()->rowCount();
    return ms;
}

void run(bool existing)
{
    std::vector<double> shown, hidden;
    int lines = 0;
    int hiddenLines = 0;
    for (int round = 0; round < kRounds; ++round) {
        hidden.push_back(burst(-1, existing, &hiddenLines));
        shown.push_back(burst(6, existing, &lines));
    }
    const double s = median(shown);
    const double h = median(hidden);
    std::printf("%-34s gender page: %8.1f ms (%d lines)  no list page: %7.1f ms  ratio %6.1f  goal < 1000 ms: %s\n",
                existing ? "2000 known contacts sign in" : "2000 new contacts appear", s, lines, h, h > 0 ? s / h : 0.0,
                s < 1000.0 ? "met" : "MISSED");
}

// Median milliseconds of one state change with `count` contacts listed on the
// Gender page: the table and the list brought up to date and the pending events
// run, where the window system draws at its own pace; with `repaint`, the list
// is drawn once at once instead, so every change pays for one drawing. `rename` gives each change a new display name
// that moves the contact's line to the top or the bottom.
double oneChange(int count, bool rename, bool repaint)
{
    Window w;
    QList<BuddyRecord> records;
    for (int i = 0; i < count; ++i)
        records.append({QStringLiteral("contact.number%1@example.org").arg(i, 5, 10, QLatin1Char('0')),
                        QStringLiteral("Friendly Name %1 of the contact").arg((i * 7919) % count), QString(),
                        QStringLiteral("?"), QString(), QStringLiteral("10"), QString()});
    w.buddies.setRecords(records);
    w.showOnly(6);
    std::vector<double> times;
    QElapsedTimer timer;
    for (int k = 0; k < 400; ++k) {
        const int i = (k * 7907) % count;
        const BuddyRecord& record = w.buddies.record(i + 1);
        const QString name =
            rename ? QStringLiteral("%1 Friendly Name %2").arg(k % 2 ? u"Aaron" : u"Zora").arg(i) : record.FriendlyName;
        const QString address = record.Email;
        timer.start();
        w.buddies.ListAdd(address, name, k % 2 ? 10 : 12);
        if (repaint)
            w.ui.lstGender->viewport()->repaint();
        w.drain();
        times.push_back(timer.nsecsElapsed() / 1e6);
    }
    return median(times);
}

void runOneChange()
{
    bool met = true;
    for (const bool rename : {false, true}) {
        for (const bool repaint : {false, true}) {
            const double small = oneChange(100, rename, repaint);
            const double large = oneChange(10000, rename, repaint);
            const double ratio = large / small;
            const bool goal = !rename && !repaint;
            if (goal)
                met = ratio <= 2.0;
            std::printf("one state change%-20s%-12s 100 contacts: %7.3f ms  10 000: %7.3f ms  ratio %5.2f%s\n",
                        rename ? ", new display name" : "", repaint ? ", repainted" : "", small, large, ratio,
                        !goal ? "" : met ? "  goal <= 2: met" : "  goal <= 2: MISSED");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    runOneChange();
    std::printf("burst of %d ListAdd calls, median of %d rounds\n", kBurst, kRounds);
    run(false);
    run(true);

    // For comparison: one full fill of the whole list, which every change cost before coalescing.
    Window w;
    for (int i = 0; i < kBurst; ++i)
        w.buddies.ListAdd(email(i), friendly(i), 10);
    w.showOnly(6);
    QElapsedTimer timer;
    timer.start();
    w.lists.FillList(u"G", 0);
    const double fill = timer.nsecsElapsed() / 1e6;
    std::printf("one full fill of %d lines: %.1f ms (a fill per change would be about %.0f ms)\n", kBurst, fill,
                fill * kBurst / 2);
    return 0;
}
