#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Norv::Vorerev::App::Controls {

// One row of the searchable select: the item it stands for and the texts taken from it when
// the row was made. Only IsSelected changes later, and it announces a change only (there is no
// announcement of a coming change).
class SearchSelectOption : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows belong to their select.")
    Q_PROPERTY(QVariant Item READ Item CONSTANT)
    Q_PROPERTY(QString Title READ Title CONSTANT)
    Q_PROPERTY(QString Subtitle READ Subtitle CONSTANT)
    Q_PROPERTY(bool HasSubtitle READ HasSubtitle CONSTANT)
    Q_PROPERTY(bool IsSelected READ IsSelected WRITE SetIsSelected NOTIFY IsSelectedChanged)
public:
    SearchSelectOption(QVariant item, QString title, std::optional<QString> subtitle, bool isSelected,
        QObject* parent = nullptr);

    const QVariant& Item() const { return m_item; }
    const QString& Title() const { return m_title; }
    // A null string when the item has no subtitle.
    QString Subtitle() const { return m_subtitle.value_or(QString()); }
    bool HasSubtitle() const { return m_subtitle.has_value() && !m_subtitle->trimmed().isEmpty(); }
    bool IsSelected() const { return m_isSelected; }
    void SetIsSelected(bool selected);

signals:
    void IsSelectedChanged();

private:
    const QVariant m_item;
    const QString m_title;
    const std::optional<QString> m_subtitle;
    bool m_isSelected;
};

} // namespace Norv::Vorerev::App::Controls
