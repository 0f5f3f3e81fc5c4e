#pragma once

#include "Norv/Vorerev/App/Controls/ISearchSelectItem.h"
#include "Norv/Vorerev/App/Controls/SearchPopulator.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <coroutine>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Norv::Testing {

// An item that gives its own title, subtitle and search text.
class SearchItemStandIn : public QObject, public Norv::Vorerev::App::Controls::ISearchSelectItem {
    Q_OBJECT
    Q_INTERFACES(Norv::Vorerev::App::Controls::ISearchSelectItem)
    Q_PROPERTY(QString title MEMBER m_title)
    Q_PROPERTY(QString subtitle MEMBER m_subtitle)
    Q_PROPERTY(QString searchText MEMBER m_searchText)
public:
    using QObject::QObject;
    QString SearchSelectTitle() const override { return m_title; }
    QString SearchSelectSubtitle() const override { return m_subtitle; }
    QString SearchSelectSearchText() const override { return m_searchText; }

private:
    QString m_title;
    QString m_subtitle;
    QString m_searchText;
};

// A populator whose calls a QML test answers one by one, exposed the way a view model does
// (`populator`, typed) and as a plain variant (`populatorVariant`); each call stays open until
// `resolve` or `fail`.
class ScriptedSearchSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::Controls::SearchPopulator populator READ Populator CONSTANT)
    Q_PROPERTY(QVariant populatorVariant READ PopulatorVariant CONSTANT)
    Q_PROPERTY(int callCount READ CallCount NOTIFY callsChanged)
public:
    explicit ScriptedSearchSource(QObject* parent = nullptr);
    ~ScriptedSearchSource() override;

    Norv::Vorerev::App::Controls::SearchPopulator Populator() const { return m_populator; }
    QVariant PopulatorVariant() const { return QVariant::fromValue(m_populator); }
    int CallCount() const { return static_cast<int>(m_calls.size()); }

    Q_INVOKABLE QString query(int index) const;
    Q_INVOKABLE bool isCancelled(int index) const;
    Q_INVOKABLE void resolve(int index, const QStringList& items);
    Q_INVOKABLE void fail(int index);

    struct Call;

signals:
    void callsChanged();

private:
    Norv::Vorerev::App::Controls::SearchPopulator m_populator;
    std::vector<std::shared_ptr<Call>> m_calls;
};

} // namespace Norv::Testing
