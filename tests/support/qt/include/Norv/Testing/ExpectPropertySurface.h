#pragma once

#include <QObject>
#include <QString>

#include <vector>

namespace Norv::Testing {

enum class PropertyAccess { ReadOnly, ReadWrite };
enum class PropertyNotify { Notify, Constant, None };

struct PropertyExpectation {
    QString Name;
    QString TypeName; // as QMetaType names it: "QString", "bool", "int", "QObject*", ...
    PropertyAccess Access = PropertyAccess::ReadOnly;
    PropertyNotify Notify = PropertyNotify::Notify;
};

// Checks the Q_PROPERTYs of an object's class against a list (name, type, access, notify or
// constant); each mismatch is a test failure naming the property.
void ExpectPropertySurface(const QObject& object, const std::vector<PropertyExpectation>& expected);

} // namespace Norv::Testing
