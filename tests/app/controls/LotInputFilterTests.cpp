#include "Norv/Vorerev/App/Controls/LotInputFilter.h"

#include "Norv/Testing/Ui/FakeWizardLegSlot.h"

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

using Norv::Testing::Ui::FakeWizardLegSlot;

struct BoxFixture {
    QQmlEngine engine;
    std::unique_ptr<QObject> created;
    QQuickItem* box = nullptr;
    FakeWizardLegSlot row;
    LotInputFilter filter;

    BoxFixture() {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nTextInput {}", QUrl());
        created.reset(component.create());
        box = qobject_cast<QQuickItem*>(created.get());
        filter.SetTarget(box);
    }
    QString Text() const { return box->property("text").toString(); }
    // What the user's typing does in the card: the box takes the text, the filter writes it back.
    void Type(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(box, &event);
        filter.writeBack();
    }
};

// Every character typed reaches the box as typed: nothing is filtered out, capped or cut at
// a third decimal, so the box never shows a lot the user did not type.
TEST(LotInputFilterTests, ARealBoxKeepsWhatIsTypedAndShowsTheLegsLot) {
    BoxFixture f;
    ASSERT_NE(f.box, nullptr);
    f.filter.SetRow(&f.row);
    EXPECT_EQ(f.Text(), "0.10");

    for (const QString& typed : {QString("7"), QString(".5"), QString("1e3"), QString("0.123"), QString("1,5"),
                                 QString("-0.1"), QString("abc")}) {
        SCOPED_TRACE(typed.toStdString());
        f.box->setProperty("text", "");
        f.Type(typed);
        EXPECT_EQ(f.Text(), typed);
        EXPECT_EQ(f.row.Lot(), "0.10");
        EXPECT_FALSE(f.row.LotInputIssue().isEmpty());
        // Leaving the box keeps the text and its issue.
        f.filter.restore();
        EXPECT_EQ(f.Text(), typed);
    }

    // A lot typed is the leg's lot at once; the leg's answer does not rewrite the box while typing.
    f.box->setProperty("text", "");
    f.Type("0.3");
    EXPECT_EQ(f.row.Lot(), "0.3");
    EXPECT_EQ(f.Text(), "0.3");
    EXPECT_TRUE(f.row.LotInputIssue().isEmpty());
    // Leaving the box shows the lot in the leg's form.
    f.filter.restore();
    EXPECT_EQ(f.Text(), "0.30");

    // A change of the lot from elsewhere is shown.
    f.row.SetLot("0.2");
    EXPECT_EQ(f.Text(), "0.20");
}

TEST(LotInputFilterTests, AnIssueKeepsTheTypedTextWhenTheLotMovesUnderIt) {
    BoxFixture f;
    f.filter.SetRow(&f.row);
    f.box->setProperty("text", "");
    f.Type("0.3");
    f.Type("5");
    // "0.35" is a lot; "0.355" is not, and the lot goes back to the one from before the typing.
    f.Type("5");
    EXPECT_EQ(f.Text(), "0.355");
    EXPECT_EQ(f.row.Lot(), "0.10");
    f.filter.restore();
    EXPECT_EQ(f.Text(), "0.355");
}

TEST(LotInputFilterTests, WithoutALegRowTheBoxIsLeftAlone) {
    BoxFixture f;
    QObject notARow;
    f.filter.SetRow(&notARow);
    f.box->setProperty("text", "7");
    f.filter.writeBack();
    f.filter.restore();
    EXPECT_EQ(f.Text(), "7");
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
