/*
 * Holds display texts and a colour that C++ code fills in and QML only reads. The properties are
 * CONSTANT and have no change signals, so the fields must be filled before the object is handed to
 * QML; a later write would not refresh a binding.
 */
#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Norv::Testing::Ui {

// The figures of one successful connection test, as ready texts.
class FakeAccountConnectionPreview : public QObject {
    Q_OBJECT
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings CONSTANT)
    Q_PROPERTY(QString Company MEMBER Company CONSTANT)
    Q_PROPERTY(QString Server MEMBER Server CONSTANT)
    Q_PROPERTY(QString Login MEMBER Login CONSTANT)
    Q_PROPERTY(QString Name MEMBER Name CONSTANT)
    Q_PROPERTY(QString Balance MEMBER Balance CONSTANT)
    Q_PROPERTY(QString Equity MEMBER Equity CONSTANT)
    Q_PROPERTY(QString FreeMargin MEMBER FreeMargin CONSTANT)
    Q_PROPERTY(QString MarginLevel MEMBER MarginLevel CONSTANT)
    Q_PROPERTY(QString Leverage MEMBER Leverage CONSTANT)
    Q_PROPERTY(QString LatencyNumber MEMBER LatencyNumber CONSTANT)
    Q_PROPERTY(QString LatencyUnit MEMBER LatencyUnit CONSTANT)
    Q_PROPERTY(QColor LatencyBrush MEMBER LatencyBrush CONSTANT)
public:
    explicit FakeAccountConnectionPreview(Norv::Vorerev::App::AppSettingsViewModel* settings, QObject* parent = nullptr)
        : QObject(parent), m_settings(settings) {}

    Norv::Vorerev::App::AppSettingsViewModel* Settings() const { return m_settings; }

    // Public because C++ assigns the fields directly; nothing is formatted or checked, so units
    // and signs must already be in the text.
    QString Company;
    QString Server;
    QString Login;
    QString Name;
    QString Balance;
    QString Equity;
    QString FreeMargin;
    QString MarginLevel;
    QString Leverage;
    QString LatencyNumber;
    QString LatencyUnit;
    QColor LatencyBrush;

private:
    // Not owned. The guarded pointer turns null when the settings object is destroyed, and
    // Settings() then returns null.
    QPointer<Norv::Vorerev::App::AppSettingsViewModel> m_settings;
};

} // namespace Norv::Testing::Ui
