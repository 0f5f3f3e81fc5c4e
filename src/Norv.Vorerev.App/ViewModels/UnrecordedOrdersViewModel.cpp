/*
 * Shows broker orders from the engine's unrecorded list as translated lines for the UI. A
 * repeating timer and the sweep's listener share one callback, which reads the rows away from the
 * UI thread and posts them to it, where Show() replaces the stored rows and signals if they
 * differ. RowsFor() turns the stored rows into text at each call, so a language change needs only
 * a signal. The alive token ties posted work to the life of the object.
 */
#include "Norv/Vorerev/App/ViewModels/UnrecordedOrdersViewModel.h"

#include "Norv/Base/Exceptions.h"

#include <QVariantMap>

#include <utility>

namespace Norv::Vorerev::App::ViewModels {

namespace {

namespace Abs = Platforms::Abstractions;

QString Translated(const ITranslator& translator, const char* key) {
    return translator.Translate(QString::fromLatin1(key));
}

const char* SideKey(Abs::OrderSide side) {
    switch (side) {
    case Abs::OrderSide::Buy: return "OrderSideBuy";
    case Abs::OrderSide::Sell: return "OrderSideSell";
    }
    return "OrderSideBuy";
}

} // namespace

UnrecordedOrdersViewModel::UnrecordedOrdersViewModel(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_sweep(std::move(dependencies.Sweep)), m_session(std::move(dependencies.Session)),
      m_translator(std::move(dependencies.Translator)), m_ui(std::move(dependencies.Ui)) {
    // Clock has not been moved from, so it can still be tested and used here; the session and the
    // sweep may be null.
    if (!dependencies.Clock) throw Norv::Base::ArgumentNullException("clock");
    if (!m_translator) throw Norv::Base::ArgumentNullException("translator");
    if (!m_ui) throw Norv::Base::ArgumentNullException("ui");
    if (auto* notifier = dynamic_cast<const QObject*>(m_translator.get())) {
        // A language change retranslates every line.
        const auto signal = notifier->metaObject()->indexOfSignal("LanguageChanged()");
        // The signal is looked up by name because the translator need only be some QObject; one
        // without it gets no connection.
        if (signal >= 0) {
            connect(notifier, SIGNAL(LanguageChanged()), this, SIGNAL(TextsChanged()));
            connect(notifier, SIGNAL(LanguageChanged()), this, SIGNAL(RowsChanged()));
        }
    }
    std::weak_ptr<bool> alive = m_alive;
    // Read off the UI thread, with nothing of this object: it may be going meanwhile.
    const auto readAndPost = [this, alive, ui = m_ui, session = m_session] {
        // The token is tested here and again on the UI side, as the object can go between the two.
        if (alive.expired()) return;
        auto rows = Read(session);
        ui->Post([this, alive, rows = std::move(rows)]() mutable {
            if (alive.lock()) Show(std::move(rows));
        });
    };
    if (m_sweep) m_sweep->SetListener(readAndPost);
    // A due time of zero fills the list at once instead of after the first period.
    m_timer = dependencies.Clock->CreateTimer(readAndPost, Norv::Base::TimeSpan::FromSeconds(0), Period);
}

UnrecordedOrdersViewModel::~UnrecordedOrdersViewModel() {
    // Both sources of reads are stopped first; resetting the token then turns rows already posted
    // into no-ops.
    if (m_sweep) m_sweep->SetListener(nullptr);
    if (m_timer) m_timer->Dispose();
    m_alive.reset();
}

QString UnrecordedOrdersViewModel::Title() const { return Translated(*m_translator, "UnrecordedOrdersTitle"); }

QString UnrecordedOrdersViewModel::InstanceTitle() const {
    return Translated(*m_translator, "UnrecordedOrdersInstanceTitle");
}

QString UnrecordedOrdersViewModel::Note() const { return Translated(*m_translator, "UnrecordedOrdersNote"); }

std::vector<UnrecordedOrdersViewModel::Row> UnrecordedOrdersViewModel::Read(
    const std::shared_ptr<Services::IGlobalSession>& session) {
    std::vector<Row> rows;
    std::vector<State::Repositories::BrokerAccountRecord> records;
    if (session) records = session->AccountRecords();
    for (const auto& order : Engine::UnrecordedBrokerOrders::All()) {
        Row row;
        row.Account = order.Account.ToString();
        // The id serves as the name unless a record with a non-empty display name matches; a null
        // session gives no records, so the ids remain.
        row.AccountName = row.Account;
        for (const auto& record : records) {
            if (record.Id == row.Account && !record.DisplayName.empty()) row.AccountName = record.DisplayName;
        }
        row.Ticket = order.Ticket.ToString();
        row.Symbol = order.Symbol.ToString();
        row.Side = order.Side;
        row.Lots = order.Lots.ToString();
        rows.push_back(std::move(row));
    }
    return rows;
}

void UnrecordedOrdersViewModel::Show(std::vector<Row> rows) {
    // An unchanged reading, order of rows included, raises no signal and leaves the revision
    // alone.
    if (rows == m_rows) return;
    m_rows = std::move(rows);
    ++m_revision;
    emit RowsChanged();
}

QVariantList UnrecordedOrdersViewModel::RowsFor(const QStringList& accountIds) const {
    QVariantList lines;
    for (const auto& row : m_rows) {
        // An empty list of ids means no filter.
        if (!accountIds.isEmpty() && !accountIds.contains(QString::fromStdString(row.Account))) continue;
        QVariantMap line;
        line.insert(QStringLiteral("text"), TextOf(row, *m_translator));
        line.insert(QStringLiteral("ticket"), QString::fromStdString(row.Ticket));
        line.insert(QStringLiteral("account"), QString::fromStdString(row.Account));
        lines.push_back(line);
    }
    return lines;
}

QString UnrecordedOrdersViewModel::TextOf(const Row& row, const ITranslator& translator) {
    QString text = Translated(translator, "UnrecordedOrderRow");
    text.replace(QStringLiteral("{0}"), QString::fromStdString(row.Ticket));
    text.replace(QStringLiteral("{1}"), QString::fromStdString(row.Symbol));
    text.replace(QStringLiteral("{2}"), Translated(translator, SideKey(row.Side)));
    text.replace(QStringLiteral("{3}"), QString::fromStdString(row.Lots));
    text.replace(QStringLiteral("{4}"), QString::fromStdString(row.AccountName));
    return text;
}

} // namespace Norv::Vorerev::App::ViewModels
