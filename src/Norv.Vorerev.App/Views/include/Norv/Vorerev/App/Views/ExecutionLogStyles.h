#pragma once

#include "StyleScope.h"
#include "Norv/Vorerev/App/Styles/StyleSheets.h"

#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Views {

// The History page's own styles, in declaration order (a later row wins at equal standing),
// on top of the application's sheets: the page and its row templates set this scope on every
// styled element they make.
class ExecutionLogStyles final : public Norv::Vorerev::App::StyleScope {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ExecutionLogStyles(QObject* parent = nullptr);

    // The page's sheet, built once.
    static const Norv::Vorerev::App::StyleSheet& Sheet();
};

} // namespace Norv::Vorerev::App::Views
