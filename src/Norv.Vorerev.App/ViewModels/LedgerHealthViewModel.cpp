/*
 * Turns ledger health readings into one translated banner text and signals when that text changes.
 * The monitor's callback posts each reading through the Ui dependency, and the posted closure
 * calls Show, which stores the reading, builds the text with TextOf and emits TextChanged only if
 * the wording differs. A language change runs the stored reading through the same path.
 */
#include "Norv/Vorerev/App/ViewModels/LedgerHealthViewModel.h"

#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include "Norv/Base/Exceptions.h"

#include <QStringList>

#include <cstddef>

namespace Norv::Vorerev::App::ViewModels {

namespace {

using State::LedgerRefusalCause;

const char* CauseKey(LedgerRefusalCause cause) {
    switch (cause) {
    case LedgerRefusalCause::Busy: return "LedgerCauseBusy";
    case LedgerRefusalCause::DiskFull: return "LedgerCauseDiskFull";
    case LedgerRefusalCause::IoError: return "LedgerCauseIoError";
    case LedgerRefusalCause::Damaged: return "LedgerCauseDamaged";
    case LedgerRefusalCause::Constraint: return "LedgerCauseConstraint";
    case LedgerRefusalCause::Schema: return "LedgerCauseSchema";
    case LedgerRefusalCause::Other: return "LedgerCauseOther";
    }
    // Reached only by a value outside the listed enumerators, which is then worded like Other.
    return "LedgerCauseOther";
}

QString Translated(const ITranslator& translator, const char* key) {
    return translator.Translate(QString::fromLatin1(key));
}

// Megabytes with one decimal: the figures are the store's own, only scaled.
QString Megabytes(std::int64_t bytes) {
    // 1572864 bytes gives "1.5"; the division is in floating point so the fraction survives.
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

} // namespace

LedgerHealthViewModel::LedgerHealthViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_translator(std::move(dependencies.Translator)) {
    if (!dependencies.Clock) throw Norv::Base::ArgumentNullException("clock");
    // Checks the member because the initializer list has already moved the translator out of
    // dependencies.
    if (!m_translator) throw Norv::Base::ArgumentNullException("translator");
    if (!dependencies.Ui) throw Norv::Base::ArgumentNullException("ui");
    // The banner follows a language switch at once, from the last reading, as the other texts do.
    if (const auto* settings = dynamic_cast<const AppSettingsViewModel*>(m_translator.get())) {
        connect(settings, &AppSettingsViewModel::LanguageChanged, this, [this] {
            if (m_shown) Show(*m_shown);
        });
    }
    // Held weakly so that the closures below can't keep the flag alive past the destructor.
    std::weak_ptr<bool> alive = m_alive;
    m_monitor = std::make_unique<Services::LedgerHealthMonitor>(
        dependencies.Clock, std::move(dependencies.Sources),
        [this, alive, ui = dependencies.Ui](const Services::LedgerHealth& health) {
            // Captures health by value, since the closure may run after the callback's reference
            // has gone.
            ui->Post([this, alive, health] {
                if (alive.lock()) Show(health);
            });
        });
}

LedgerHealthViewModel::~LedgerHealthViewModel() {
    // The monitor is destroyed while the members its callback relies on still exist; dropping the
    // flag then turns closures still queued into no-ops.
    m_monitor.reset();
    m_alive.reset();
}

void LedgerHealthViewModel::Show(const Services::LedgerHealth& health) {
    // On a language change health refers to m_shown itself, so this is a self-assignment. It comes
    // before the early return so that the newest reading is kept even when the text is unchanged.
    m_shown = health;
    QString text = TextOf(health, *m_translator);
    if (text == m_text) return;
    m_text = std::move(text);
    emit TextChanged();
}

QString LedgerHealthViewModel::TextOf(const Services::LedgerHealth& health, const ITranslator& translator) {
    QStringList lines;
    if (!health.Unstored.empty()) {
        std::size_t count = 0;
        QStringList causes;
        for (const auto& kept : health.Unstored) {
            count += kept.Count;
            const QString cause = Translated(translator, CauseKey(kept.Refusal.Cause));
            // Compares translated wording, keeping first-seen order: counts of 3 busy, 2 disk full
            // and 1 busy give a total of 6 and two causes.
            if (!causes.contains(cause)) causes.push_back(cause);
        }
        QString line = Translated(translator, "LedgerUnstoredText");
        line.replace(QStringLiteral("{0}"), QString::number(count));
        line.replace(QStringLiteral("{1}"), causes.join(QStringLiteral(", ")));
        lines.push_back(line);
    }
    if (health.Damage) {
        QString line = Translated(translator, "LedgerDamagedText");
        line.replace(QStringLiteral("{0}"), QString::fromStdString(health.Damage->Message));
        lines.push_back(line);
    }
    if (health.Shortfall) {
        QString line = Translated(translator, "LedgerShortfallText");
        line.replace(QStringLiteral("{0}"), QString::fromStdString(health.Shortfall->Directory));
        line.replace(QStringLiteral("{1}"), Megabytes(health.Shortfall->FreeBytes));
        line.replace(QStringLiteral("{2}"), Megabytes(health.Shortfall->NeededBytes));
        lines.push_back(line);
    }
    // With nothing to report the list is empty and so is the result.
    return lines.join(QLatin1Char('\n'));
}

} // namespace Norv::Vorerev::App::ViewModels
