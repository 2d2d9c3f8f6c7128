#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "core/result.h"
#include "core/spd_image.h"

namespace keyloom {

// One page of the as-built sheet an installer hands over with a building: the
// image of one room's panel in words.
struct HandoverPage {
    QString fileName; // as the installer knows the room's file
    SpdImage image{};
    QDate date;
};

// Writes `pages` to `pdfPath` as a PDF, one A4 page each: the file name and
// fingerprint, the nine keys with caption and linked action, the panel's baud
// rate, how many other bytes are not zero, and the date. The text is real text
// in an embedded font (searchable, and pdftotext gives it back), not pictures.
// Needs a QGuiApplication (the offscreen platform does).
Status WriteHandoverReport(const QString& pdfPath, const QList<HandoverPage>& pages);

// How many bytes other than the linked actions and the baud byte are not zero.
int OtherNonZeroBytes(const SpdImage& image);

} // namespace keyloom
