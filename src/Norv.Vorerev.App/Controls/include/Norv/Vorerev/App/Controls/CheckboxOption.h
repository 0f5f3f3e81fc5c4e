#pragma once

#include "Norv/Vorerev/App/ObservableObject.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// One option of a checkbox group: its key (the string kept in the group's selected keys,
// compared ordinally), caption and optional second line.
class CheckboxOption : public ObservableObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString Key READ Key WRITE SetKey NOTIFY KeyChanged)
    Q_PROPERTY(QString Label READ Label WRITE SetLabel NOTIFY LabelChanged)
    Q_PROPERTY(QString Description READ Description WRITE SetDescription NOTIFY DescriptionChanged)
public:
    explicit CheckboxOption(QObject* parent = nullptr) : ObservableObject(parent) {}
    CheckboxOption(const QString& key, const QString& label, const QString& description, QObject* parent = nullptr)
        : ObservableObject(parent) {
        SetKey(key);
        SetLabel(label);
        SetDescription(description);
    }

    const QString& Key() const { return m_key; }
    void SetKey(const QString& key) { SetProperty(m_key, key, "Key"); }
    const QString& Label() const { return m_label; }
    void SetLabel(const QString& label) { SetProperty(m_label, label, "Label"); }
    // A null string while there is none.
    const QString& Description() const { return m_description; }
    void SetDescription(const QString& description) { SetProperty(m_description, description, "Description"); }

signals:
    void KeyChanged();
    void LabelChanged();
    void DescriptionChanged();

private:
    QString m_key = QStringLiteral("");
    QString m_label = QStringLiteral("");
    QString m_description;
};

} // namespace Norv::Vorerev::App::Controls
