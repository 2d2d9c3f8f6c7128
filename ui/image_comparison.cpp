/*
 * Keeps a copy of the other image and compares it byte by byte with the document's current bytes.
 * While a comparison is active, every change to the document's bytes is passed on as changed, so
 * the label and the views recount. Taking values turns the differing offsets into ByteEdit pairs
 * and hands them to the document's setBytes as one step, named after the other side.
 * MakeComparisonSummary builds the label that follows changed and offers take-all or end from its
 * menu.
 */
#include "image_comparison.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

#include "ui/image_document.h"
#include "ui/widgets.h"

namespace keyloom {

ImageComparison::ImageComparison(ImageDocument& document, QObject* parent)
    : QObject(parent), m_document(document) {
    // The connection stays for the object's whole life; the m_active check keeps edits, undos and
    // redos from re-notifying once the comparison has ended.
    connect(&m_document, &ImageDocument::bytesChanged, this, [this] {
        if (m_active)
            emit changed();
    });
}

// Restarting while active just replaces the other image, side and name without calling end;
// changed is emitted either way.
void ImageComparison::start(const SpdImage& other, Side side, const QString& fileName) {
    m_other = other;
    m_side = side;
    m_fileName = fileName;
    m_active = true;
    emit changed();
}

void ImageComparison::end() {
    // Ending twice emits nothing the second time.
    if (!m_active)
        return;
    m_active = false;
    emit changed();
}

bool ImageComparison::differs(int offset) const {
    // False whenever inactive, so counts and take find nothing after end. The offset must lie in
    // 0..kImageSize-1, because it indexes both images unchecked.
    return m_active && m_document.byteAt(offset) != m_other[std::size_t(offset)];
}

ImageComparison::Counts ImageComparison::counts() const {
    Counts c;
    // One pass over every byte. The cell count is separate from the else-if chain, so a differing
    // byte below kGridBytes that is also in the key range counts as both a cell and a key. Hidden
    // takes only what is at or past kGridBytes and is neither a key nor the baud byte.
    for (int offset = 0; offset < int(kImageSize); ++offset) {
        if (!differs(offset))
            continue;
        ++c.bytes;
        if (offset < kGridBytes)
            ++c.cells;
        if (offset >= kLinkActionOffset && offset < kLinkActionOffset + kKeyCount)
            ++c.keys;
        else if (offset == kBaudIndexOffset)
            c.baud = true;
        else if (offset >= kGridBytes)
            ++c.hidden;
    }
    return c;
}

QString ImageComparison::otherName() const {
    return m_side == Side::Panel ? tr("the panel") : m_fileName;
}

QString ImageComparison::otherValueTip(const QString& value) const {
    return m_side == Side::Panel ? tr("The panel holds %1").arg(value)
                                 : tr("%1 holds %2").arg(m_fileName, value);
}

QString ImageComparison::takeText() const {
    return m_side == Side::Panel ? tr("Take the panel's value")
                                 : tr("Take the value of %1").arg(m_fileName);
}

QString ImageComparison::summary() const {
    // Counts are recomputed on every call; %n lets the translation choose the plural form.
    const int bytes = counts().bytes;
    if (m_side == Side::Panel)
        return bytes == 0 ? tr("Same as the panel")
                          : tr("%n byte(s) differ from the panel", nullptr, bytes);
    return bytes == 0 ? tr("Same as %1").arg(m_fileName)
                      : tr("%n byte(s) differ from %1", nullptr, bytes).arg(m_fileName);
}

QString ImageComparison::details() const {
    const Counts c = counts();
    QStringList lines;
    lines << (m_side == Side::Panel ? tr("Compared with what the panel held when it was read.")
                                    : tr("Compared with %1.").arg(m_fileName));
    lines << tr("Linked actions: %n key(s) differ", nullptr, c.keys);
    lines << (c.baud ? tr("Baud rate: differs") : tr("Baud rate: the same"));
    lines << tr("Grid (bytes 0-255): %n byte(s) differ", nullptr, c.cells);
    lines << tr("Bytes 256-511 besides the baud rate, not shown in the window: %n differ", nullptr,
                c.hidden);
    lines << tr("Right-click a blue cell or list to take its value; right-click here to take "
                "every value or to end the comparison.");
    return lines.join(QLatin1Char('\n'));
}

bool ImageComparison::take(const QList<int>& offsets) {
    if (!m_active)
        return false;
    QList<ByteEdit> edits;
    // Only offsets that still differ become edits, so asking for equal bytes returns false and
    // never reaches the document's history.
    for (int offset : offsets) {
        if (differs(offset))
            edits.append({offset, m_other[std::size_t(offset)]});
    }
    if (edits.isEmpty())
        return false;
    const QString what = m_side == Side::Panel ? tr("Take the panel's values")
                                               : tr("Take the values of %1").arg(m_fileName);
    return m_document.setBytes(edits, what);
}

bool ImageComparison::takeAll() {
    // Offers every offset; take keeps only the differing ones.
    QList<int> all;
    for (int offset = 0; offset < int(kImageSize); ++offset)
        all.append(offset);
    return take(all);
}

QLabel* MakeComparisonSummary(QWidget* frame, ImageComparison& comparison) {
    // Stays hidden until changed reports an active comparison.
    QLabel* label = MakeLabel(frame, "ComparisonSummary", QString(), {10, 256, 160, 20}, 8, true);
    label->hide();
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x40, 0xA0));
    label->setPalette(pal);
    label->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&comparison, &ImageComparison::changed, label, [label, &comparison] {
        label->setVisible(comparison.isActive());
        // When the comparison ends, the label is hidden but keeps its last text and tooltip.
        if (!comparison.isActive())
            return;
        label->setText(comparison.summary());
        label->setToolTip(comparison.details());
    });
    QObject::connect(
        label, &QWidget::customContextMenuRequested, label, [label, &comparison](const QPoint& at) {
            if (!comparison.isActive())
                return;
            QMenu menu(label);
            QAction* takeAll = menu.addAction(
                comparison.side() == ImageComparison::Side::Panel
                    ? ImageComparison::tr("Take every value of the panel")
                    : ImageComparison::tr("Take every value of %1").arg(comparison.otherName()));
            // Greyed out once nothing differs, for example after every value was taken.
            takeAll->setEnabled(comparison.counts().bytes > 0);
            QAction* end = menu.addAction(ImageComparison::tr("End the comparison"));
            // Blocks until the menu closes; dismissing it returns null, which matches neither
            // action.
            QAction* chosen = menu.exec(label->mapToGlobal(at));
            if (chosen == takeAll)
                comparison.takeAll();
            else if (chosen == end)
                comparison.end();
        });
    return label;
}

} // namespace keyloom
