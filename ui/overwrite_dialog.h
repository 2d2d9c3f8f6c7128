#pragma once

#include <functional>

#include <QDialog>

class QLabel;
class QPushButton;

namespace keyloom {

// Asks whether an existing file may be replaced. "確認" runs the overwrite it was
// given and closes; "放棄" and the frame's close box close with nothing written.
class OverwriteDialog : public QDialog {
    Q_OBJECT
public:
    explicit OverwriteDialog(QWidget* parent = nullptr);

    // "Form2". Shows the file name and the question, then waits for the answer.
    void ask(const QString& fileName, const QString& question);

    QLabel* fileNameLabel() const { return m_fileNameLabel; }
    QLabel* questionLabel() const { return m_questionLabel; }

    // What "確認" does before the dialog closes.
    void setOverwrite(std::function<void()> overwrite) { m_overwrite = std::move(overwrite); }

    void onConfirmClicked();
    void onAbandonClicked();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* m_fileNameLabel;     // "Label1"
    QLabel* m_questionLabel;     // "Label2"
    QPushButton* m_confirmButton; // "Button1": 確認
    QPushButton* m_abandonButton; // "Button2": 放棄
    std::function<void()> m_overwrite;
    bool m_placed = false;
};

} // namespace keyloom
