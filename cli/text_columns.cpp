/*
 * Prepares text for aligned terminal output: Printable escapes control characters, DisplayWidth
 * counts terminal cells, and PadToWidth and TableText build on that count so CJK and Latin cells
 * line up in columns.
 */
#include "text_columns.h"

#include <algorithm>

#include <QList>

#include "ports/port_choice.h"

namespace keyloom::cli {

QString Printable(const QString& text) {
    QString shown;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Newline, tab and carriage return get their short escapes; other C0 controls, DEL and C1
        // controls become \x and two lower-case hex digits, so ESC shows as \x1b and 0x85 as \x85.
        if (u == '\n')
            shown += QLatin1String("\\n");
        else if (u == '\t')
            shown += QLatin1String("\\t");
        else if (u == '\r')
            shown += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            shown += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    return shown;
}

int DisplayWidth(const QString& text) {
    int width = 0;
    // Counts code points from toUcs4, so a surrogate pair counts once; every code point outside
    // the wide ranges counts one cell, so "漢a" is 3.
    for (const char32_t c : text.toUcs4()) {
        // East Asian wide characters (CJK, Hangul, full-width forms) take two cells.
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

QString PadToWidth(const QString& text, int width) {
    // Never truncates: text already at or past `width` comes back unchanged.
    const int missing = width - DisplayWidth(text);
    return missing > 0 ? text + QString(missing, QLatin1Char(' ')) : text;
}

QString PortLabel(const PortChoice& port) {
    return Printable(port.label());
}

QString TableText(const QStringList& headings, const std::vector<QStringList>& rows) {
    std::vector<int> widths;
    for (const QString& heading : headings)
        widths.push_back(DisplayWidth(heading));
    for (const QStringList& row : rows) {
        // Cells beyond the headings' count widen no column.
        for (qsizetype c = 0; c < row.size() && std::size_t(c) < widths.size(); ++c)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], DisplayWidth(row[c]));
    }
    QString text;
    // Every cell but the last is padded to its column width plus two, and trimmed then drops the
    // trailing padding (and any leading blank of the first cell); headings "Port" and "State" over
    // a row "COM8", "ok" give widths 4 and 5 and the line "Port  State".
    const auto line = [&](const QStringList& cells) {
        QString out;
        for (qsizetype c = 0; c < cells.size(); ++c)
            out += c + 1 < cells.size() ? PadToWidth(cells[c], widths[std::size_t(c)] + 2)
                                        : cells[c];
        text += out.trimmed() + u'\n';
    };
    line(headings);
    for (const QStringList& row : rows)
        line(row);
    return text;
}

} // namespace keyloom::cli
