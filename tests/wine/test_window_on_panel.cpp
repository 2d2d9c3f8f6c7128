// The Windows window against a panel behind a real COM port: under Wine the
// port is keyloom-panel's pseudo-terminal (tests/wine/e2e.sh sets that up and
// names the COM number in KEYLOOM_PANEL_COM). The window writes an image, then a
// second window reads it back, through the same buttons a user clicks.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "tests/support/pattern.h"
#include "ui/image_document.h"
#include "ui/main_window.h"

using namespace keyloom;

namespace {

SpdImage Pattern() {
    return test::PatternImage(11);
}

template <class T = QWidget> T* Child(const QWidget& window, const char* name) {
    T* child = window.findChild<T*>(QLatin1String(name));
    if (!child)
        qFatal("no child named %s", name);
    return child;
}

// The window on the panel's COM port, picked in the port list as a user would.
std::unique_ptr<MainWindow> OpenWindow(int com) {
    auto window = std::make_unique<MainWindow>(
        [](const QString& title, const QString& text) { qWarning() << title << text; });
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window was not shown");
    auto* ports = Child<QComboBox>(*window, "ComboBox1");
    ports->setCurrentIndex(com - 1);
    emit ports->activated(com - 1);
    return window;
}

// The status text once the transfer has ended: while one runs, the other
// transfer's button is disabled.
QString Outcome(const MainWindow& window, int ms) {
    auto* write = Child<QPushButton>(window, "SpeedButton1");
    auto* read = Child<QPushButton>(window, "SpeedButton2");
    QTest::qWait(200);
    if (!QTest::qWaitFor([&] { return write->isEnabled() && read->isEnabled(); }, ms))
        return QStringLiteral("(still running after %1 ms)").arg(ms);
    return Child<QLabel>(window, "Label6")->text();
}

} // namespace

class WindowOnPanelTest : public QObject {
    Q_OBJECT
private slots:
    void writeThenReadBack() {
        bool ok = false;
        const int com = qEnvironmentVariableIntValue("KEYLOOM_PANEL_COM", &ok);
        if (!ok)
            QSKIP("KEYLOOM_PANEL_COM names no COM port with a panel behind it");

        const SpdImage sent = Pattern();
        {
            auto window = OpenWindow(com);
            window->document().replaceImage(sent, QStringLiteral("test image"));
            QTest::mouseClick(Child<QPushButton>(*window, "SpeedButton1"), Qt::LeftButton);
            QCOMPARE(Outcome(*window, 30000), QStringLiteral("燒錄成功"));
        }
        auto reader = OpenWindow(com);
        QVERIFY(reader->image() != sent);
        QTest::mouseClick(Child<QPushButton>(*reader, "SpeedButton2"), Qt::LeftButton);
        QCOMPARE(Outcome(*reader, 30000), QStringLiteral("讀取完成"));
        QCOMPARE(Child<QLabel>(*reader, "Label86")->text(), QStringLiteral("512"));
        QVERIFY(reader->image() == sent);
    }
};

QTEST_MAIN(WindowOnPanelTest)
#include "test_window_on_panel.moc"
