/*
 * Builds the JSON objects for `show --json` and `diff --json`. ShowJson lists each key's record
 * and linked-action byte, the baud byte, the bytes after the key records, and the whole image in
 * hex. DiffJson compares the two images once with CompareImages and groups the differences three
 * ways: changed settings with their names, changed offsets per key record and among the other
 * bytes, and every differing byte. Codes that name nothing become JSON null, not empty strings.
 */
#include "image_json.h"

#include <QJsonArray>

#include "cli/image_parts.h"
#include "core/fingerprint.h"
#include "storage/utf8.h"

namespace keyloom::cli {

namespace {

QJsonValue NameOrNull(const QString& name) {
    // An empty name, which LinkActionName and BaudName give for a code outside their lists,
    // becomes null.
    return name.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(name);
}

QJsonObject SourceJson(const ImageSource& source) {
    // Both images in a diff use the same three source fields.
    return QJsonObject{{QStringLiteral("source"), source.name},
                       {QStringLiteral("fromPanel"), source.fromPanel},
                       {QStringLiteral("sourceBytes"), source.fileBytes}};
}

} // namespace

QJsonObject ShowJson(const SpdImage& image, const ImageSource& source) {
    QJsonArray keys;
    for (int k = 0; k < kKeyCount; ++k) {
        const std::uint8_t code = image[std::size_t(LinkOffset(k))];
        keys.append(QJsonObject{
            {QStringLiteral("key"), KeyName(k)},
            {QStringLiteral("caption"), FromUtf8(kKeys[std::size_t(k)].caption)},
            {QStringLiteral("recordOffset"), RecordOffset(k)},
            {QStringLiteral("record"), HexBytes(image, RecordOffset(k), kKeyRecordSize, {})},
            {QStringLiteral("linkActionOffset"), LinkOffset(k)},
            {QStringLiteral("linkAction"), int(code)},
            {QStringLiteral("linkActionName"), NameOrNull(LinkActionName(code))},
        });
    }
    const std::uint8_t baud = image[kBaudIndexOffset];
    // Key records are counted from offset 0 back to back, so the other bytes start at kKeyCount
    // times kKeyRecordSize.
    const int firstOther = kKeyCount * kKeyRecordSize;
    QJsonObject json = SourceJson(source);
    json.insert(QStringLiteral("fingerprint"), QString::fromStdString(Fingerprint(image)));
    json.insert(QStringLiteral("keys"), keys);
    json.insert(QStringLiteral("baud"),
                QJsonObject{{QStringLiteral("offset"), kBaudIndexOffset},
                            {QStringLiteral("code"), int(baud)},
                            {QStringLiteral("name"), NameOrNull(BaudName(baud))}});
    // The same bytes as the text's "Other bytes": everything after the key
    // records, the linked actions and the baud rate among them.
    json.insert(
        QStringLiteral("otherBytes"),
        QJsonArray{QJsonObject{{QStringLiteral("offset"), firstOther},
                               {QStringLiteral("hex"),
                                HexBytes(image, firstOther, int(kImageSize) - firstOther, {})}}});
    json.insert(QStringLiteral("image"), HexBytes(image, 0, int(kImageSize), {}));
    return json;
}

QJsonObject DiffJson(const SpdImage& a, const ImageSource& sourceA, const SpdImage& b,
                     const ImageSource& sourceB) {
    // The images are compared once; every grouping below filters this one list.
    const std::vector<ByteDifference> differences = CompareImages(a, b);

    QJsonArray settings;
    // A setting is listed only when its byte differs, with both raw codes and their names.
    const auto setting = [&](const QString& part, int offset, QString (*name)(std::uint8_t)) {
        const std::uint8_t va = a[std::size_t(offset)];
        const std::uint8_t vb = b[std::size_t(offset)];
        if (va == vb)
            return;
        settings.append(QJsonObject{{QStringLiteral("part"), part},
                                    {QStringLiteral("offset"), offset},
                                    {QStringLiteral("a"), int(va)},
                                    {QStringLiteral("aName"), NameOrNull(name(va))},
                                    {QStringLiteral("b"), int(vb)},
                                    {QStringLiteral("bName"), NameOrNull(name(vb))}});
    };
    QJsonArray blocks;
    const auto block = [&](const QString& part, const std::vector<int>& offsets) {
        // Empty groups are left out, so two equal images give empty arrays.
        if (offsets.empty())
            return;
        QJsonArray list;
        for (const int offset : offsets)
            list.append(offset);
        blocks.append(
            QJsonObject{{QStringLiteral("part"), part}, {QStringLiteral("offsets"), list}});
    };
    for (int k = 0; k < kKeyCount; ++k) {
        setting(KeyName(k) + QStringLiteral(" linked action"), LinkOffset(k), &LinkActionName);
        block(KeyName(k) + QStringLiteral(" record"),
              DifferingOffsets(differences, RecordOffset(k), RecordOffset(k) + kKeyRecordSize));
    }
    setting(QStringLiteral("baud rate"), kBaudIndexOffset, &BaudName);
    std::vector<int> other;
    // Here "other" follows PartAt, so it leaves out linked actions and the baud byte, which
    // ShowJson's otherBytes holds.
    for (const ByteDifference& d : differences) {
        if (IsOther(d.offset))
            other.push_back(d.offset);
    }
    block(QStringLiteral("other"), other);

    QJsonArray bytes;
    for (const ByteDifference& d : differences) {
        bytes.append(QJsonObject{{QStringLiteral("offset"), d.offset},
                                 {QStringLiteral("part"), PartAt(d.offset)},
                                 {QStringLiteral("a"), int(d.a)},
                                 {QStringLiteral("b"), int(d.b)}});
    }
    return QJsonObject{{QStringLiteral("a"), SourceJson(sourceA)},
                       {QStringLiteral("b"), SourceJson(sourceB)},
                       {QStringLiteral("equal"), differences.empty()},
                       {QStringLiteral("settings"), settings},
                       {QStringLiteral("blocks"), blocks},
                       {QStringLiteral("bytes"), bytes}};
}

} // namespace keyloom::cli
