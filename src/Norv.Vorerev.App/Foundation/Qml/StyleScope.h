#pragma once

#include "Norv/Vorerev/App/Styles/StyleResolver.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace Norv::Vorerev::App {

// Style sheets of one view on top of the application's: a query given this scope (or whose
// host has it) resolves against the application's sheets followed by the view's own, so the
// view's rows win at equal standing and reach no element outside the view.
class StyleScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A view's style scope is made by the view's own type.")
public:
    explicit StyleScope(std::vector<StyleSheet> localSheets, QObject* parent = nullptr);
    ~StyleScope() override;

    const std::vector<StyleSheet>& LocalSheets() const { return m_localSheets; }
    // Over the application's theme; made on first use.
    StyleResolver& Resolver();

private:
    std::vector<StyleSheet> m_localSheets;
    std::vector<StyleSheet> m_sheets;
    std::unique_ptr<StyleResolver> m_resolver;
};

} // namespace Norv::Vorerev::App
