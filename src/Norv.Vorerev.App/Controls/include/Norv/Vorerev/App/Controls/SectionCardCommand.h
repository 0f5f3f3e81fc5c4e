#pragma once

#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RelayCommand.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The section card's collapse command, made once with the card: always executable; running
// it asks the card to flip, which the card does only while it is collapsible.
class SectionCardCommand : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Norv::Vorerev::App::CommandBase* command READ Command CONSTANT)
public:
    explicit SectionCardCommand(QObject* parent = nullptr);

    CommandBase* Command() const { return m_command; }

signals:
    void toggleRequested();

private:
    RelayCommand* m_command;
};

} // namespace Norv::Vorerev::App::Controls
