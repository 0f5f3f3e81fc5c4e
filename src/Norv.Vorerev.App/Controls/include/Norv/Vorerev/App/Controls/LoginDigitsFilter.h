#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QEvent;

namespace Norv::Vorerev::App::Controls {

// Keeps an account-id text box to the ASCII digits 0-9. Typed text (a key press or an input
// method commit) holding anything else is dropped whole before the box sees it; text that
// arrives otherwise (a paste, a drop, a bound value) is cleaned by `sanitize`, which the box
// runs on every text change, keeping the caret behind the same digit.
class LoginDigitsFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ Target WRITE SetTarget NOTIFY targetChanged)
public:
    struct Cleaned {
        QString Text;
        int Caret = 0;
    };

    explicit LoginDigitsFilter(QObject* parent = nullptr);
    ~LoginDigitsFilter() override;

    QQuickItem* Target() const { return m_target; }
    void SetTarget(QQuickItem* target);

    static bool IsAsciiDigits(const QString& text);
    // Removes every character but 0-9; the caret (clamped to the text) moves left by the
    // characters removed ahead of it.
    static Cleaned Clean(const QString& text, int caret);
    // Whether an event carries typed text that the box must not receive.
    static bool RejectsTypedText(const QEvent& event);

    // Cleans the target's text and caret in place; its own write does not recurse.
    Q_INVOKABLE void sanitize();

signals:
    void targetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QQuickItem> m_target;
    bool m_writing = false;
};

} // namespace Norv::Vorerev::App::Controls
