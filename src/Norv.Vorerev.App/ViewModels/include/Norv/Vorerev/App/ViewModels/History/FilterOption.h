#pragma once

#include <QObject>
#include <QString>

namespace Norv::Vorerev::App::ViewModels {

// One option of a History filter select: the value written into the filter and the text shown.
// A value type, compared by value; in QML its members are the roles "Value" and "Label".
struct FilterOption {
    Q_GADGET
    Q_PROPERTY(QString Value MEMBER Value)
    Q_PROPERTY(QString Label MEMBER Label)

public:
    QString Value;
    QString Label;

    friend bool operator==(const FilterOption&, const FilterOption&) = default;
};

} // namespace Norv::Vorerev::App::ViewModels
