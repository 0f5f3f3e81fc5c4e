#include "Norv/Vorerev/App/Controls/AppEnumsRegistration.h"

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/Controls/ConnStateBrush.h"

#include <QCoreApplication>
#include <QtQml/qqml.h>

namespace Norv::Vorerev::App::Controls {

void RegisterAppEnums() {
    static const bool registered = [] {
        // The declarative foreign-namespace registration of this Qt version emits code that
        // does not compile, so the namespace's meta-object is registered here.
        qmlRegisterUncreatableMetaObject(Norv::Vorerev::App::staticMetaObject, "Norv.Vorerev.Controls", 1, 0,
                                         "AppEnums", QStringLiteral("AppEnums holds enumerations only"));
        qmlRegisterSingletonType<ConnStateBrush>("Norv.Vorerev.Controls.Brushes", 1, 0, "ConnStateBrush",
                                                 [](QQmlEngine*, QJSEngine*) -> QObject* { return new ConnStateBrush; });
        return true;
    }();
    (void)registered;
}

} // namespace Norv::Vorerev::App::Controls
