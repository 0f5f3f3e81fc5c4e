/*
 * Checks how ObservableObject turns a property write into announcements. Sample passes its fields
 * to SetProperty, a NotifyRecorder lists the names announced, and QSignalSpy counts the notify
 * signals that follow from the property name. The recorder and spies must exist before the write,
 * since they cannot see what happened earlier.
 */
#include "Norv/Testing/NotifyRecorder.h"
#include "Norv/Vorerev/App/ObservableObject.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace Norv::Vorerev::App {
namespace {

class Sample : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count NOTIFY CountChanged)
    Q_PROPERTY(QString Label READ Label NOTIFY LabelChanged)
    Q_PROPERTY(QString Shout READ Shout NOTIFY LabelChanged)
public:
    int Count() const { return m_count; }
    QString Label() const { return m_label; }
    // Derived from the label, so it shares LabelChanged and needs no announcement of its own.
    QString Shout() const { return m_label.toUpper(); }
    bool SetCount(int value) { return SetProperty(m_count, value, "Count"); }
    bool SetLabel(const QString& value) { return SetProperty(m_label, value, "Label"); }
    void RaiseAll() { OnPropertyChanged(QString()); }

signals:
    void CountChanged();
    void LabelChanged();

private:
    int m_count = 0;
    QString m_label;
};

TEST(ObservableObjectTests, SetPropertyAnnouncesChangingThenChangedAndOnlyOnADifference) {
    Sample sample;
    Norv::Testing::NotifyRecorder recorder(&sample, true);
    QSignalSpy notify(&sample, &Sample::CountChanged);

    EXPECT_TRUE(sample.SetCount(3));
    EXPECT_FALSE(sample.SetCount(3));
    EXPECT_TRUE(sample.SetLabel("a"));

    // The second SetCount(3) adds nothing: three writes give two pairs, with the changing entry
    // ahead of the changed one.
    EXPECT_EQ(recorder.Names(), QStringList({"changing:Count", "Count", "changing:Label", "Label"}));
    EXPECT_EQ(notify.count(), 1);
    EXPECT_EQ(sample.Count(), 3);
}

TEST(ObservableObjectTests, EmptyNameRaisesEveryNotifySignalOnce) {
    Sample sample;
    QSignalSpy count(&sample, &Sample::CountChanged);
    QSignalSpy label(&sample, &Sample::LabelChanged); // shared by two properties
    sample.RaiseAll();
    EXPECT_EQ(count.count(), 1);
    EXPECT_EQ(label.count(), 1);
}

} // namespace
} // namespace Norv::Vorerev::App

#include "ObservableObjectTests.moc"
