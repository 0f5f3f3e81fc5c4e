/*
 * Holds the state of one selectable option and tells QML bindings when a part of it changes. The
 * public setters all go through one private template, which compares, stores and then signals, so
 * each property keeps the same rule: a signal means that the value really differs.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// One option of a segmented radio: its key (compared ordinally with the radio's selected
// key), caption and optional second line. `isSelected` is written by the owning radio only.
class RadioOption : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString key READ Key WRITE SetKey NOTIFY keyChanged)
    Q_PROPERTY(QString label READ Label WRITE SetLabel NOTIFY labelChanged)
    Q_PROPERTY(QString description READ Description WRITE SetDescription NOTIFY descriptionChanged)
    Q_PROPERTY(bool isSelected READ IsSelected WRITE SetIsSelected NOTIFY isSelectedChanged)
public:
    explicit RadioOption(QObject* parent = nullptr) : QObject(parent) {}

    const QString& Key() const { return m_key; }
    void SetKey(const QString& key) { Set(m_key, key, &RadioOption::keyChanged); }
    const QString& Label() const { return m_label; }
    void SetLabel(const QString& label) { Set(m_label, label, &RadioOption::labelChanged); }
    const QString& Description() const { return m_description; }
    void SetDescription(const QString& description) { Set(m_description, description, &RadioOption::descriptionChanged); }
    bool IsSelected() const { return m_isSelected; }
    void SetIsSelected(bool selected) { Set(m_isSelected, selected, &RadioOption::isSelectedChanged); }

signals:
    void keyChanged();
    void labelChanged();
    void descriptionChanged();
    void isSelectedChanged();

private:
    // The caller pairs a field with its own signal; a wrong pair would compile, since the signals
    // share one signature, but leave bindings stale.
    template<class T>
    void Set(T& field, const T& value, void (RadioOption::*changed)()) {
        // Writing true to an option already selected ends here without a signal, which also stops
        // handlers that write the same value back from looping.
        if (field == value) {
            return;
        }
        // Stored before the signal, so that a directly connected handler reads the new value.
        field = value;
        emit (this->*changed)();
    }

    QString m_key;
    QString m_label;
    QString m_description;
    bool m_isSelected = false;
};

} // namespace Norv::Vorerev::App::Controls
