/*
 * Keeps a text box to ASCII digits in two ways. As an event filter on the target it stops typed or
 * committed text that has any other character before the box sees it. Text that arrives by other
 * routes, such as pasting, is handled by sanitize, which rewrites the box and keeps the caret
 * beside the same digits.
 */
#include "Norv/Vorerev/App/Controls/LoginDigitsFilter.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>

#include <algorithm>

namespace Norv::Vorerev::App::Controls {

namespace {

// QChar's own digit test also accepts digits of other scripts, so the range is compared directly.
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

LoginDigitsFilter::LoginDigitsFilter(QObject* parent) : QObject(parent) {}

LoginDigitsFilter::~LoginDigitsFilter() {
    if (m_target) {
        m_target->removeEventFilter(this);
    }
}

void LoginDigitsFilter::SetTarget(QQuickItem* target) {
    if (m_target == target) {
        return;
    }
    if (m_target) {
        m_target->removeEventFilter(this);
    }
    m_target = target;
    if (m_target) {
        m_target->installEventFilter(this);
    }
    emit targetChanged();
}

// Empty text passes, so sanitize leaves an empty box alone and RejectsTypedText has to test for
// emptiness itself.
bool LoginDigitsFilter::IsAsciiDigits(const QString& text) {
    return std::all_of(text.begin(), text.end(), IsAsciiDigit);
}

// The caret moves back by the number of characters removed before it. "1a2b3" with the caret at 4
// loses "a" and "b" ahead of the caret, which gives "123" with the caret at 2.
LoginDigitsFilter::Cleaned LoginDigitsFilter::Clean(const QString& text, int caret) {
    Cleaned result;
    const int clamped = std::clamp(caret, 0, static_cast<int>(text.size()));
    int removed = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (IsAsciiDigit(text.at(i))) {
            result.Text.append(text.at(i));
        } else if (i < clamped) {
            ++removed;
        }
    }
    result.Caret = std::clamp(clamped - removed, 0, static_cast<int>(result.Text.size()));
    return result;
}

// One wrong character rejects the whole text, so a commit of "12a" is refused and not trimmed to
// "12". For input methods only the commit string is judged, not the preedit.
bool LoginDigitsFilter::RejectsTypedText(const QEvent& event) {
    QString text;
    if (event.type() == QEvent::KeyPress) {
        const auto& key = static_cast<const QKeyEvent&>(event);
        text = key.text();
        // Editing keys and shortcuts (Backspace, Tab, Enter, Ctrl+V) carry control characters,
        // nothing, or a letter under Ctrl/Meta; only printable text typed plainly is typed text.
        if (key.modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) {
            return false;
        }
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint(); })) {
            return false;
        }
    } else if (event.type() == QEvent::InputMethod) {
        text = static_cast<const QInputMethodEvent&>(event).commitString();
    } else {
        return false;
    }
    return !text.isEmpty() && !IsAsciiDigits(text);
}

bool LoginDigitsFilter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_target && RejectsTypedText(*event)) {
        if (event->type() == QEvent::InputMethod) {
            // Drop the commit but let a preedit change through, so the composition ends.
            auto* im = static_cast<QInputMethodEvent*>(event);
            // The new event has no commit string, so when sendEvent brings it back through this
            // filter it is not rejected and reaches the box.
            QInputMethodEvent cleared(im->preeditString(), im->attributes());
            QCoreApplication::sendEvent(watched, &cleared);
        }
        event->accept();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LoginDigitsFilter::sanitize() {
    if (m_writing || !m_target) {
        return;
    }
    const QString text = m_target->property("text").toString();
    if (IsAsciiDigits(text)) {
        return;
    }
    const Cleaned cleaned = Clean(text, m_target->property("cursorPosition").toInt());
    // Writing the text can trigger a change handler that calls sanitize again; the flag makes that
    // call return. The caret is set after the text because its position refers to the cleaned
    // text.
    m_writing = true;
    m_target->setProperty("text", cleaned.Text);
    m_target->setProperty("cursorPosition", cleaned.Caret);
    m_writing = false;
}

} // namespace Norv::Vorerev::App::Controls
