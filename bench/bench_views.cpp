// Cost of the commit (runs on every pointer move over the window's margin) and
// of the refresh, with the real widgets. Prints medians; never fails on time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QTest>

#include "ui/cell_edit.h"
#include "ui/image_document.h"
#include "ui/main_window.h"
#include "ui/byte_grid.h"
#include "ui/transfer_controller.h"
#include "ui/tab_control.h"

using namespace keyloom;
using WallClock = std::chrono::steady_clock;

namespace {

template <class F> double MedianMicros(int runs, F&& body) {
    return MedianMicros(
        runs, [](int) {}, std::forward<F>(body));
}

// `setUp` runs before each timed `body` and is not counted.
template <class S, class F> double MedianMicros(int runs, S&& setUp, F&& body) {
    std::vector<double> us;
    us.reserve(std::size_t(runs));
    for (int i = 0; i < runs; ++i) {
        setUp(i);
        const auto t0 = WallClock::now();
        body(i);
        us.push_back(std::chrono::duration<double, std::micro>(WallClock::now() - t0).count());
    }
    std::nth_element(us.begin(), us.begin() + runs / 2, us.end());
    return us[std::size_t(runs / 2)];
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MainWindow form([](const QString&, const QString&) {});
    form.show();
    (void)QTest::qWaitForWindowExposed(&form);
    form.findChild<TabControl*>(QStringLiteral("TabControl1"))->setCurrentIndex(1);

    const int runs = 2001;
    const double commitIdle = MedianMicros(runs, [&](int) { form.commitViews(); });

    // One cell edited by the user (leaving a cell takes its edit, so one is the
    // most a commit finds): one undo step, the views following.
    CellEdit* cell = form.byteGrid().cell(100);
    const double commitOneEdited = MedianMicros(
        runs,
        [&](int i) {
            const QString text = i & 1 ? QStringLiteral("5A") : QStringLiteral("A5");
            cell->setText(text);
            emit cell->textEdited(text);
        },
        [&](int) { form.commitViews(); });

    // Every cell edited: 256 steps in one commit, the worst a commit can meet.
    const double commitAllEdited = MedianMicros(
        101,
        [&](int i) {
            const QString text = i & 1 ? QStringLiteral("5A") : QStringLiteral("A5");
            for (int c = 0; c < kGridBytes; ++c) {
                form.byteGrid().cell(c)->setText(text);
                emit form.byteGrid().cell(c)->textEdited(text);
            }
        },
        [&](int) { form.commitViews(); });

    // A whole new image (a load or a read): one step, and every view refreshed
    // with every text changing (two alternating images).
    const auto replaceWith = [&](std::uint8_t value) {
        SpdImage image;
        image.fill(value);
        form.document().replaceImage(image, QStringLiteral("bench"));
    };
    const double refreshHex = MedianMicros(501, [&](int i) { replaceWith(i & 1 ? 0x11 : 0xEE); });
    form.byteGrid().showAscii();
    const double refreshAscii = MedianMicros(501, [&](int i) { replaceWith(i & 1 ? 0x41 : 0x01); });
    // Undo and redo of such a step.
    const double undoWhole = MedianMicros(501, [&](int i) {
        if (i & 1)
            form.document().redo();
        else
            form.document().undo();
    });

    std::printf("commit (ViewsToImage), nothing edited:  median %8.1f us  (target <= 50 us)\n",
                commitIdle);
    std::printf("commit (ViewsToImage), one cell edited:  median %8.1f us\n", commitOneEdited);
    std::printf("commit (ViewsToImage), 256 cells edited: median %8.1f us  (256 undo steps)\n",
                commitAllEdited);
    std::printf("new image, views refreshed, hex:         median %8.1f us  (target <= 3000 us)\n",
                refreshHex);
    std::printf("new image, views refreshed, ascii:       median %8.1f us  (target <= 3000 us)\n",
                refreshAscii);
    std::printf("undo/redo of a new image:                median %8.1f us  (target <= 3000 us)\n",
                undoWhole);
    return 0;
}
