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

TEST(LotInputFilterTests, TypedTextTakesDigitsAndOnePoint) {
    const struct {
        QString Current;
        QString Input;
        bool Accepted;
    } cases[] = {
        {"", "5", true},
        {"0", ".", true},
        {"0.", "4", true},
        {"", "0.25", true},
        {"0.4", ".", false},      // a second point
        {"", "..", false},        // two points at once
        {"", "a", false},
        {"", "-", false},
        {"1", "e", false},
        {"1", "E", false},
        {"0", ",", false},
        {"", " ", false},
        {"", "+", false},
        {"1", "5a", false},       // rejected whole
        {"", QString::fromUtf16(u"\uFF15"), false},   // a full-width digit
        {"", QString::fromUtf16(u"\u0665"), false},   // an Arabic-Indic digit
        {"", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.Current + " + " + c.Input).toStdString());
        EXPECT_EQ(LotInputFilter::AcceptsTypedText(c.Current, c.Input), c.Accepted);
    }
}

// Where the caret is and what is selected decide what the edit makes of the text.
TEST(LotInputFilterTests, AnEditThatMakesAThirdDecimalIsRefused) {
    const struct {
        QString Current;
        QString Input;
        int From;
        int To;
        bool Accepted;
    } cases[] = {
        {"0.12", "5", 4, 4, false},     // at the end
        {"0.12", "5", 3, 3, false},     // between the decimals
        {"0.12", "5", 2, 2, false},     // after the point
        {"0.12", "5", 0, 0, true},      // before the point: "50.12"
        {"0.12", "5", 3, 4, true},      // over a selected decimal
        {"0.12", ".", 0, 0, false},     // a second point
        {"0.12", ".5", 1, 4, true},     // the point and decimals replaced
        {"012", ".", 1, 1, true},       // "0.12"
        {"012", ".", 0, 0, false},      // ".012"
        {"012", ".", 2, 2, true},       // "01.2"
        {"", "0.125", 0, 0, false},     // pasted whole
        {"", "0.12", 0, 0, true},
        {"0.1", "5", 9, 9, true},       // a caret past the end counts as the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.Current + " + " + c.Input + " @" + QString::number(c.From)).toStdString());
        EXPECT_EQ(LotInputFilter::AcceptsEdit(c.Current, c.Input, c.From, c.To), c.Accepted);
    }
}

TEST(LotInputFilterTests, TextAboveTheLimitIsCapped) {
    const struct {
        QString Text;
        bool Capped;
    } cases[] = {
        {"0.41", true},
        {"1", true},
        {"5", true},
        {"00.5", true},
        {"0.400001", true},
        {" 2 ", true},
        {"1e1", true},
        {"0.4", false},
        {"0.40", false},
        {"0.400", false},
        {"0.1", false},
        {"0", false},
        {"-3", false},
        {".", false},
        {"", false},
        {"   ", false},
        {"abc", false},
        {"1,5", false},           // no group separators: not a number
        {QString::fromUtf16(u"\uFF15"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        const auto capped = LotInputFilter::CappedText(c.Text);
        EXPECT_EQ(capped.has_value(), c.Capped);
        if (capped) {
            EXPECT_EQ(*capped, "0.40");
        }
    }
}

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
        // As the card's box does: every text change is capped.
        QObject::connect(box, SIGNAL(textChanged()), &filter, SLOT(cap()));
        filter.SetTarget(box);
    }
    QString Text() const { return box->property("text").toString(); }
    void Type(const QString& text) {
        QInputMethodEvent event;
        event.setCommitString(text);
        QCoreApplication::sendEvent(box, &event);
    }
};

TEST(LotInputFilterTests, ARealBoxShowsTheLegsLotAndCapsWhatIsTyped) {
    BoxFixture f;
    ASSERT_NE(f.box, nullptr);
    f.filter.SetRow(&f.row);
    EXPECT_EQ(f.Text(), "0.10");

    f.box->setProperty("text", "");
    f.Type("0.");
    f.Type(".");
    f.Type("x");
    EXPECT_EQ(f.Text(), "0.");
    f.Type("5");
    EXPECT_EQ(f.Text(), "0.40");
    EXPECT_EQ(f.box->property("cursorPosition").toInt(), 4);
    EXPECT_EQ(f.row.Lot(), "0.40");

    // The leg's answer to the user's own write does not rewrite the box while typing.
    f.box->setProperty("text", "0.3");
    f.filter.writeBack();
    EXPECT_EQ(f.row.LotText(), "0.30");
    EXPECT_EQ(f.Text(), "0.3");

    // A change of the lot from elsewhere is shown.
    f.row.SetLot("0.2");
    EXPECT_EQ(f.Text(), "0.20");
}

TEST(LotInputFilterTests, TextThatIsNoNumberGoesBackOnFocusLoss) {
    BoxFixture f;
    f.filter.SetRow(&f.row);
    f.row.SetLot("0.25");
    for (const QString& bad : {QString("abc"), QString::fromUtf16(u"\uFF10.\uFF12"), QString("1,5"), QString("."), QString("")}) {
        SCOPED_TRACE(bad.toStdString());
        f.box->setProperty("text", bad);
        f.filter.writeBack();
        EXPECT_EQ(f.row.Lot(), "0.25");   // the leg ignored it
        f.filter.restore();
        EXPECT_EQ(f.Text(), "0.25");
    }
    // A number stays as written.
    f.box->setProperty("text", "0.2");
    f.filter.restore();
    EXPECT_EQ(f.Text(), "0.2");
}

TEST(LotInputFilterTests, WithoutALegRowTheBoxIsStillCapped) {
    BoxFixture f;
    QObject notARow;
    f.filter.SetRow(&notARow);
    f.box->setProperty("text", "7");
    EXPECT_EQ(f.Text(), "0.40");
    f.box->setProperty("text", "zz");
    f.filter.restore();
    EXPECT_EQ(f.Text(), "zz");
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
