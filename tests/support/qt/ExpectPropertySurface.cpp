/*
 * Checks an object's Qt properties against a list of expected names, types, access and notify
 * kinds, read through its meta-object. Mismatches are non-fatal gtest failures, so one run reports
 * on every listed property. Properties the object has beyond the list are not noticed.
 */
#include "Norv/Testing/ExpectPropertySurface.h"

#include <QMetaProperty>

#include <gtest/gtest.h>

namespace Norv::Testing {

void ExpectPropertySurface(const QObject& object, const std::vector<PropertyExpectation>& expected) {
    const QMetaObject* meta = object.metaObject();
    for (const auto& expectation : expected) {
        const QByteArray name = expectation.Name.toLatin1();
        const int index = meta->indexOfProperty(name.constData());
        // indexOfProperty answers -1 for an unknown name; the entry is then skipped, as there is
        // no property to run the other checks on.
        if (index < 0) {
            ADD_FAILURE() << meta->className() << " has no property " << name.constData();
            continue;
        }
        const QMetaProperty property = meta->property(index);
        EXPECT_EQ(QString::fromLatin1(property.typeName()), expectation.TypeName) << name.constData();
        EXPECT_EQ(property.isWritable(), expectation.Access == PropertyAccess::ReadWrite) << name.constData();
        switch (expectation.Notify) {
        case PropertyNotify::Notify:
            EXPECT_TRUE(property.hasNotifySignal()) << name.constData() << " should notify";
            EXPECT_FALSE(property.isConstant()) << name.constData();
            break;
        case PropertyNotify::Constant:
            EXPECT_TRUE(property.isConstant()) << name.constData() << " should be constant";
            break;
        // Expects neither NOTIFY nor CONSTANT, so a property that gained either one fails here.
        case PropertyNotify::None:
            EXPECT_FALSE(property.hasNotifySignal()) << name.constData();
            EXPECT_FALSE(property.isConstant()) << name.constData();
            break;
        }
    }
}

} // namespace Norv::Testing
