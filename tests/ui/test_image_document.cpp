// The image document on its own: steps, what changed, the kept image, the
// start state and the history's limit.
#include <QSignalSpy>
#include <QtTest>

#include "tests/support/pattern.h"
#include "ui/image_document.h"

using namespace keyloom;
using keyloom::test::PatternImage;

class ImageDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void editsAreStepsThatSayWhatChanged();
    void modifiedMeansDifferentFromWhatWasKept();
    void startImageComesFromNowhereUntilAStep();
    void historyKeepsItsLimit();
    void gatheringCollectsWhatViewsCannotTake();
};

void ImageDocumentTest::editsAreStepsThatSayWhatChanged() {
    ImageDocument doc;
    QSignalSpy changed(&doc, &ImageDocument::bytesChanged);
    // Several bytes are one step; only those that change are named, the last
    // edit of an offset winning.
    QVERIFY(doc.setBytes({{300, 7}, {5, 1}, {6, 0}, {5, 2}}, QStringLiteral("a")));
    QCOMPARE(doc.history().count(), 1);
    QCOMPARE(changed.takeFirst().at(0).value<QList<int>>(), (QList<int>{5, 300}));
    QCOMPARE(int(doc.byteAt(5)), 2);
    // Nothing changes: no step, no signal.
    QVERIFY(!doc.setByte(5, 2, QStringLiteral("b")));
    QVERIFY(!doc.setBytes(300, QByteArray(1, 7), QStringLiteral("c")));
    QCOMPARE(doc.history().count(), 1);
    QVERIFY(changed.isEmpty());

    doc.undo();
    QCOMPARE(doc.image(), SpdImage{});
    QCOMPARE(changed.takeFirst().at(0).value<QList<int>>(), (QList<int>{5, 300}));
    doc.redo();
    QCOMPARE(int(doc.byteAt(300)), 7);

    // A whole image is one step even when it brings no change.
    doc.replaceImage(doc.image(), QStringLiteral("load"), QStringLiteral("/x/a.SPD"));
    QCOMPARE(doc.history().count(), 2);
    QCOMPARE(doc.filePath(), QStringLiteral("/x/a.SPD"));
    doc.replaceImage(PatternImage(1), QStringLiteral("read"));
    QCOMPARE(doc.image(), PatternImage(1));
    QCOMPARE(doc.filePath(), QString()); // the panel's image is no file's
    QCOMPARE(changed.last().at(0).value<QList<int>>().size(), 512 - 2);
}

void ImageDocumentTest::modifiedMeansDifferentFromWhatWasKept() {
    ImageDocument doc;
    QSignalSpy modified(&doc, &ImageDocument::modifiedChanged);
    QVERIFY(!doc.isModified());
    doc.setByte(10, 0x5A, {});
    QVERIFY(doc.isModified());
    doc.undo(); // back to what was kept: clean again
    QVERIFY(!doc.isModified());
    doc.redo();
    doc.markKept(); // saved
    QVERIFY(!doc.isModified());

    // A write keeps the image of its click; an edit made meanwhile stays unsaved
    // until it is undone.
    const SpdImage atClick = doc.image();
    doc.setByte(11, 1, {});
    doc.markKept(atClick);
    QVERIFY(doc.isModified());
    doc.undo();
    QVERIFY(!doc.isModified());

    // A load or read is kept as it comes; undoing it is an unsaved change.
    doc.replaceImage(PatternImage(2), QStringLiteral("read"));
    QVERIFY(!doc.isModified());
    doc.undo();
    QVERIFY(doc.isModified());
    QCOMPARE(modified.last().at(0).toBool(), true);

    // An undone load leaves no file behind the image, so a save cannot put the
    // earlier bytes into the file just opened; redone, the file is back.
    doc.replaceImage(PatternImage(3), QStringLiteral("load"), QStringLiteral("/x/b.SPD"));
    doc.setByte(20, 0x21, {});
    doc.undo();
    doc.undo();
    QCOMPARE(doc.filePath(), QString());
    QVERIFY(doc.isModified());
    doc.redo();
    QCOMPARE(doc.filePath(), QStringLiteral("/x/b.SPD"));
    QVERIFY(!doc.isModified());
    doc.redo();
    QCOMPARE(doc.filePath(), QStringLiteral("/x/b.SPD"));
    QVERIFY(doc.isModified());
}

void ImageDocumentTest::startImageComesFromNowhereUntilAStep() {
    ImageDocument doc;
    QVERIFY(doc.isFromNowhere());
    doc.setByte(0, 0, {}); // no change, no step
    QVERIFY(doc.isFromNowhere());
    doc.setByte(0, 1, {});
    QVERIFY(!doc.isFromNowhere());
    doc.undo(); // every step undone: the blank start image again
    QVERIFY(doc.isFromNowhere());
    doc.replaceImage(SpdImage{}, QStringLiteral("an all-zero file"));
    QVERIFY(!doc.isFromNowhere());
}

void ImageDocumentTest::historyKeepsItsLimit() {
    ImageDocument doc;
    const int steps = ImageDocument::kHistoryLimit + 20;
    for (int i = 1; i <= steps; ++i)
        QVERIFY(doc.setByte(i % 256, std::uint8_t(1 + i / 256), {}));
    QCOMPARE(doc.history().count(), ImageDocument::kHistoryLimit);
    while (doc.canUndo())
        doc.undo();
    // The oldest steps are gone: this is not the start image, and it says so.
    QVERIFY(doc.image() != SpdImage{});
    QVERIFY(!doc.isFromNowhere());
    QVERIFY(doc.isModified());
}

void ImageDocumentTest::gatheringCollectsWhatViewsCannotTake() {
    ImageDocument doc;
    connect(&doc, &ImageDocument::editsWanted, this, [&doc] {
        doc.setByte(3, 0x5A, QStringLiteral("cell 3"));
        doc.reportUnreadable(40);
        doc.reportUnreadable(10);
        doc.reportUnreadable(40);
    });
    QCOMPARE(doc.gatherEdits(), (QList<int>{10, 40}));
    QCOMPARE(int(doc.byteAt(3)), 0x5A);
    doc.reportUnreadable(7); // outside a gathering it means nothing
    QCOMPARE(doc.gatherEdits(), (QList<int>{10, 40}));
    QCOMPARE(UnreadableCellsText({1, 2, 3}), QStringLiteral("1, 2, 3"));
    QVERIFY(UnreadableCellsText({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})
                .startsWith(QStringLiteral("1, 2, 3, 4, 5, 6, 7, 8 ")));
}

QTEST_MAIN(ImageDocumentTest)
#include "test_image_document.moc"
