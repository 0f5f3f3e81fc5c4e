#pragma once

#include "Norv/Vorerev/App/UiPost.h"

// moc reads only the class; the service's types stay out of its way.
#ifndef Q_MOC_RUN
#include "Norv/Vorerev/App/ITranslator.h"
#include "Norv/Vorerev/App/Services/Ledger/LedgerHealthMonitor.h"
#endif

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace Norv::Vorerev::App::ViewModels {

// The shell's banner about the ledger: what it could not store and why, that new sets are stopped
// while it is damaged, and a data folder too small for it. Shown while any of these holds; gone
// once none does. UI thread only; the readings come from the monitor's own thread.
class LedgerHealthViewModel final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool IsShown READ IsShown NOTIFY TextChanged)
    Q_PROPERTY(QString Text READ Text NOTIFY TextChanged)

public:
    struct Dependencies {
        std::shared_ptr<Norv::Base::ITimeProvider> Clock;
        Services::LedgerHealthMonitor::Sources Sources;
        std::shared_ptr<const ITranslator> Translator;
        std::shared_ptr<IUiPost> Ui;
    };

    // ArgumentNullException naming the first missing one of "clock", "translator", "ui".
    explicit LedgerHealthViewModel(Dependencies dependencies, QObject* parent = nullptr);
    ~LedgerHealthViewModel() override;

    bool IsShown() const { return !m_text.isEmpty(); }
    QString Text() const { return m_text; }

    // The banner's text for a reading; empty for a sound ledger.
    static QString TextOf(const Services::LedgerHealth& health, const ITranslator& translator);

signals:
    void TextChanged();

private:
    void Show(const Services::LedgerHealth& health);

    std::shared_ptr<const ITranslator> m_translator;
    QString m_text;
#ifndef Q_MOC_RUN
    std::optional<Services::LedgerHealth> m_shown;  // the last reading, written again in a new language
#endif
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<Services::LedgerHealthMonitor> m_monitor;
};

} // namespace Norv::Vorerev::App::ViewModels
