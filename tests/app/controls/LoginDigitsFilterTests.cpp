#include "Norv/Vorerev/App/Controls/LoginDigitsFilter.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <memory>

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

TEST(LoginDigitsFilterTests, CleaningKeepsTheCaretBehindTheSameDigit) {
    const struct {
        QString Text;
        int Caret;
        QString Digits;
        int Expected;
    } cases[] = {
        {"12a34", 5, "1234", 4},
        {"a1b2", 2, "12", 1},
        {"12-34 56", 8, "123456", 6},
        {"12-34 56", 3, "123456", 2},
        {"", 0, "", 0},
        {"abc", 2, "", 0},
        {"1234", 2, "1234", 2},
        // Full-width digits are not digits.
        {QString::fromUtf16(u"1\uFF12\uFF133"), 4, "13", 2},
        // A caret outside the text is clamped first.
        {"9x9", 99, "99", 2},
        {"x99", -4, "99", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const LoginDigitsFilter::Cleaned cleaned = LoginDigitsFilter::Clean(c.Text, c.Caret);
        EXPECT_EQ(cleaned.Text, c.Digits);
        EXPECT_EQ(cleaned.Caret, c.Expected);
    }
}

TEST(LoginDigitsFilterTests, TypedTextWithAnyNonDigitIsRejectedWhole) {
    const auto commit = [](const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        return LoginDigitsFilter::RejectsTypedText(event);
    };
    EXPECT_TRUE(commit("1a"));
    EXPECT_TRUE(commit(QString::fromUtf16(u"\uFF11")));
    EXPECT_FALSE(commit("123"));
    // A preedit update without a commit carries no text.
    EXPECT_FALSE(commit(""));

    const auto key = [](Qt::Key code, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers, text);
        return LoginDigitsFilter::RejectsTypedText(event);
    };
    EXPECT_TRUE(key(Qt::Key_A, "a"));
    EXPECT_TRUE(key(Qt::Key_Space, " "));
    EXPECT_TRUE(key(Qt::Key_unknown, QString::fromUtf16(u"\uFF15")));
    EXPECT_FALSE(key(Qt::Key_5, "5"));
    // Editing keys and shortcuts pass: the paste is cleaned afterwards instead.
    EXPECT_FALSE(key(Qt::Key_Backspace, "\b"));
    EXPECT_FALSE(key(Qt::Key_Left, ""));
    EXPECT_FALSE(key(Qt::Key_Return, "\r"));
    EXPECT_FALSE(key(Qt::Key_V, "v", Qt::ControlModifier));
    EXPECT_FALSE(key(Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier));
}

} // namespace
} // namespace Norv::Vorerev::App::Controls

namespace Norv::Vorerev::App::Controls {
namespace {

// A real text box behind the filter: a commit holding a letter never reaches it; a paste-like
// text change is cleaned in place.
TEST(LoginDigitsFilterTests, ARealTextBoxReceivesOnlyDigits) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nTextInput {}", QUrl());
    std::unique_ptr<QObject> created(component.create());
    auto* box = qobject_cast<QQuickItem*>(created.get());
    ASSERT_NE(box, nullptr) << component.errorString().toStdString();
    LoginDigitsFilter filter;
    filter.SetTarget(box);

    const auto commit = [box](const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(box, &event);
    };
    commit("1a");
    EXPECT_EQ(box->property("text").toString(), "");
    commit("12");
    EXPECT_EQ(box->property("text").toString(), "12");

    box->setProperty("text", "12a34");
    box->setProperty("cursorPosition", 5);
    filter.sanitize();
    EXPECT_EQ(box->property("text").toString(), "1234");
    EXPECT_EQ(box->property("cursorPosition").toInt(), 4);

    // Once let go of, the box is no longer filtered.
    filter.SetTarget(nullptr);
    commit("x");
    EXPECT_EQ(box->property("text").toString(), "1234x");
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
