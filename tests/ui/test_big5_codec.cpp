// The Big5 codec of the ASCII cells, from a table: the same answers from Qt's
// codec on Linux and from code page 950 on Windows.
#include <QtTest>

#include "ui/big5_codec.h"

using namespace keyloom;

class Big5CodecTest : public QObject {
    Q_OBJECT
private slots:
    void asciiIsItself();
    void encodes_data();
    void encodes();
};

void Big5CodecTest::asciiIsItself() {
    for (int b = 1; b < 0x80; ++b)
        QCOMPARE(Big5Codec::encode(QString(QChar(b))), QByteArray(1, char(b)));
}

void Big5CodecTest::encodes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("encodable");
    QTest::addColumn<QByteArray>("big5");
    QTest::newRow("empty") << QString() << true << QByteArray();
    QTest::newRow("AB") << QStringLiteral("AB") << true << QByteArray("AB");
    // Second bytes that are a backslash in ASCII.
    QTest::newRow("許 B3 5C") << QStringLiteral("許") << true << QByteArray("\xB3\x5C");
    QTest::newRow("功 A5 5C") << QStringLiteral("功") << true << QByteArray("\xA5\x5C");
    QTest::newRow("蓋 BB 5C") << QStringLiteral("蓋") << true << QByteArray("\xBB\x5C");
    QTest::newRow("連動") << QStringLiteral("連動") << true << QByteArray("\xB3\x73\xB0\xCA");
    QTest::newRow("full-width comma") << QStringLiteral("，") << true << QByteArray("\xA1\x41");
    QTest::newRow("mixed") << QStringLiteral("K1開") << true << QByteArray("K1\xB6\x7D");
    // No Big5 code: refused, never swapped for a look-alike or a question mark.
    QTest::newRow("simplified 们") << QStringLiteral("们") << false << QByteArray();
    QTest::newRow("ñ") << QStringLiteral("ñ") << false << QByteArray();
    QTest::newRow("emoji") << QStringLiteral("\U0001F600") << false << QByteArray();
    QTest::newRow("A then 们") << QStringLiteral("A们") << false << QByteArray();
}

void Big5CodecTest::encodes() {
    QFETCH(QString, text);
    QFETCH(bool, encodable);
    QFETCH(QByteArray, big5);
    const std::optional<QByteArray> bytes = Big5Codec::encode(text);
    QCOMPARE(bytes.has_value(), encodable);
    if (encodable)
        QCOMPARE(*bytes, big5);
}

QTEST_MAIN(Big5CodecTest)
#include "test_big5_codec.moc"
