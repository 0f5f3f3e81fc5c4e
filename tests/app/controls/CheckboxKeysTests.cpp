/*
 * Runs the CheckboxKeys operations against the two forms a host list can take and checks the
 * host's own list afterwards. The bool parameter picks the form: MakeList creates a KeyList or a
 * script array, wraps it for the call and remembers it, and HostKeys reads that remembered list
 * back. Separate tests cover values that are no list and the change signal of a KeyList.
 */
#include "Norv/Vorerev/App/Controls/CheckboxKeys.h"
#include "Norv/Vorerev/App/Controls/CheckboxOption.h"
#include "Norv/Vorerev/App/Controls/KeyList.h"

#include <QJSEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>

namespace Norv::Vorerev::App::Controls {
namespace {

// The same operations on both kinds of host list: a KeyList, and a JavaScript array that
// must change in place (the host keeps the same array).
class CheckboxKeysTests : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        m_options = m_engine.newArray(3);
        for (quint32 i = 0; i < 3; ++i) {
            static const char* const keys[] = {"news", "session", "spread"};
            // The parent m_owner deletes the options, so the script engine must not collect them.
            auto* option = new CheckboxOption(keys[i], QString("Label %1").arg(i), QString(), &m_owner);
            m_options.setProperty(i, m_engine.newQObject(option));
        }
        QJSEngine::setObjectOwnership(&m_owner, QJSEngine::CppOwnership);
    }

    QJSValue MakeList(const QStringList& keys) {
        if (GetParam()) {
            auto* list = new KeyList(keys, &m_owner);
            // HostKeys reads the list through a raw pointer, so it has to live until m_owner
            // deletes it, whatever the garbage collector does.
            QJSEngine::setObjectOwnership(list, QJSEngine::CppOwnership);
            m_keyList = list;
            return m_engine.newQObject(list);
        }
        QJSValue array = m_engine.newArray(static_cast<uint>(keys.size()));
        for (int i = 0; i < keys.size(); ++i) {
            array.setProperty(static_cast<quint32>(i), keys[i]);
        }
        // Copying a QJSValue copies a reference to the same array. An operation that built a new
        // array instead of changing this one would leave m_array as it was, and HostKeys would
        // show it.
        m_array = array;
        return array;
    }

    // What the host sees in its own list after the operation.
    QStringList HostKeys() const {
        if (GetParam()) {
            return m_keyList->Keys();
        }
        QStringList keys;
        const int length = m_array.property("length").toInt();
        for (int i = 0; i < length; ++i) {
            keys.append(m_array.property(static_cast<quint32>(i)).toString());
        }
        return keys;
    }

    // Declared first and so destroyed last, after the script values and the objects that were
    // wrapped for it.
    QJSEngine m_engine;
    QObject m_owner;
    QJSValue m_options;
    KeyList* m_keyList = nullptr;
    QJSValue m_array;
};

TEST_P(CheckboxKeysTests, ToggleAppendsOrRemovesTheFirstCopyOnly) {
    const QJSValue keys = MakeList({"spread", "news", "spread"});
    // Only the copy at index 0 goes, which leaves "news" before the second "spread".
    CheckboxKeys::Toggle(keys, "spread");
    EXPECT_EQ(HostKeys(), QStringList({"news", "spread"}));
    EXPECT_TRUE(CheckboxKeys::Contains(keys, "spread")); // the row stays checked
    CheckboxKeys::Toggle(keys, "session");
    EXPECT_EQ(HostKeys(), QStringList({"news", "spread", "session"}));
    CheckboxKeys::Toggle(keys, "News"); // ordinal: another key
    EXPECT_EQ(HostKeys(), QStringList({"news", "spread", "session", "News"}));
    CheckboxKeys::Toggle(keys, "news");
    EXPECT_EQ(HostKeys(), QStringList({"spread", "session", "News"}));
    EXPECT_FALSE(CheckboxKeys::Contains(keys, "news"));
    // The parameter is true for the KeyList run, the only one of the two that can be observed.
    EXPECT_EQ(CheckboxKeys::IsObserved(keys), GetParam());
}

TEST_P(CheckboxKeysTests, SelectAllAppendsTheMissingKeysInItemOrderAndKeepsForeignOnes) {
    const QJSValue keys = MakeList({"legacy", "spread"});
    // The options come as news, session, spread. "spread" is already held and keeps its place, so
    // just the other two are appended.
    CheckboxKeys::SelectAll(keys, m_options);
    EXPECT_EQ(HostKeys(), QStringList({"legacy", "spread", "news", "session"}));
    // Without options there is nothing to add, and the keys already held stay.
    CheckboxKeys::SelectAll(keys, QJSValue(QJSValue::NullValue));
    EXPECT_EQ(HostKeys(), QStringList({"legacy", "spread", "news", "session"}));
    CheckboxKeys::Clear(keys);
    EXPECT_TRUE(HostKeys().isEmpty());
}

std::string HostListName(const ::testing::TestParamInfo<bool>& param) {
    return param.param ? "KeyList" : "ScriptArray";
}

INSTANTIATE_TEST_SUITE_P(HostLists, CheckboxKeysTests, ::testing::Values(true, false), HostListName);

TEST(CheckboxKeysNullTests, ANullListTakesNoChangeAndHoldsNothing) {
    QJSEngine engine;
    // The plain string holds the very text that is looked up, yet it is not a list, so Contains
    // must still say no.
    for (const QJSValue& none : {QJSValue(QJSValue::NullValue), QJSValue(QJSValue::UndefinedValue), QJSValue("news")}) {
        CheckboxKeys::Toggle(none, "news");
        CheckboxKeys::SelectAll(none, engine.newArray());
        CheckboxKeys::Clear(none);
        EXPECT_FALSE(CheckboxKeys::Contains(none, "news"));
        EXPECT_FALSE(CheckboxKeys::IsObserved(none));
    }
}

TEST(CheckboxKeysNullTests, AKeyListAnnouncesEachChangeOnce) {
    QJSEngine engine;
    auto* list = new KeyList(QStringList{"news"});
    // This list has no parent, so without the call the engine would take ownership on wrapping it,
    // and the delete at the end would clash with the collector.
    QJSEngine::setObjectOwnership(list, QJSEngine::CppOwnership);
    QSignalSpy changes(list, &KeyList::changed);
    const QJSValue keys = engine.newQObject(list);
    CheckboxKeys::Toggle(keys, "news");
    CheckboxKeys::Toggle(keys, "spread");
    // One removal and one append, each announced once.
    EXPECT_EQ(changes.count(), 2);
    CheckboxKeys::Clear(keys);
    EXPECT_EQ(changes.count(), 3);
    CheckboxKeys::Clear(keys); // already empty
    EXPECT_EQ(changes.count(), 3);
    delete list;
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
