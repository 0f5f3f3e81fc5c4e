/*
 * Carries display-ready strings, a latency colour and a settings reference from the code that
 * builds a preview to QML, which reads them as properties. The builder has to call the setters
 * before the object is shown, because a later write changes the stored value but gives existing
 * bindings no cue to read it again. Nothing is parsed, checked or formatted on the way through, so
 * a getter returns exactly what its setter received. AccountFormDialogViewModel holds such an
 * object through its own Preview property, and there a different result means a different object,
 * announced by PreviewChanged.
 */
#pragma once

#include "Norv/Vorerev/App/AppSettingsViewModel.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Norv::Vorerev::App::ViewModels::Home {

// What a successful test connection read from the server, already formatted for the step-2
// card. Set once when built: the setters store without announcing (ValuesChanged is never
// raised). Equal by value.
class AccountConnectionPreview : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Company READ Company WRITE SetCompany NOTIFY ValuesChanged)
    Q_PROPERTY(QString Server READ Server WRITE SetServer NOTIFY ValuesChanged)
    Q_PROPERTY(QString Login READ Login WRITE SetLogin NOTIFY ValuesChanged)
    Q_PROPERTY(QString Name READ Name WRITE SetName NOTIFY ValuesChanged)
    Q_PROPERTY(QString Balance READ Balance WRITE SetBalance NOTIFY ValuesChanged)
    Q_PROPERTY(QString Equity READ Equity WRITE SetEquity NOTIFY ValuesChanged)
    Q_PROPERTY(QString Credit READ Credit WRITE SetCredit NOTIFY ValuesChanged)
    Q_PROPERTY(QString Margin READ Margin WRITE SetMargin NOTIFY ValuesChanged)
    Q_PROPERTY(QString FreeMargin READ FreeMargin WRITE SetFreeMargin NOTIFY ValuesChanged)
    Q_PROPERTY(QString MarginLevel READ MarginLevel WRITE SetMarginLevel NOTIFY ValuesChanged)
    Q_PROPERTY(QString Leverage READ Leverage WRITE SetLeverage NOTIFY ValuesChanged)
    Q_PROPERTY(QString LatencyNumber READ LatencyNumber WRITE SetLatencyNumber NOTIFY ValuesChanged)
    Q_PROPERTY(QString LatencyUnit READ LatencyUnit WRITE SetLatencyUnit NOTIFY ValuesChanged)
    Q_PROPERTY(QColor LatencyBrush READ LatencyBrush WRITE SetLatencyBrush NOTIFY ValuesChanged)
    Q_PROPERTY(QString Time READ Time WRITE SetTime NOTIFY ValuesChanged)
    Q_PROPERTY(Norv::Vorerev::App::AppSettingsViewModel* Settings READ Settings WRITE SetSettings NOTIFY ValuesChanged)
public:
    using QObject::QObject;

    QString Company() const { return m_company; }
    void SetCompany(const QString& value) { m_company = value; }
    QString Server() const { return m_server; }
    void SetServer(const QString& value) { m_server = value; }
    QString Login() const { return m_login; }
    void SetLogin(const QString& value) { m_login = value; }
    QString Name() const { return m_name; }
    void SetName(const QString& value) { m_name = value; }
    // The amounts are finished text, so a later change of culture or currency format does not
    // reword them; that takes new strings.
    QString Balance() const { return m_balance; }
    void SetBalance(const QString& value) { m_balance = value; }
    QString Equity() const { return m_equity; }
    void SetEquity(const QString& value) { m_equity = value; }
    QString Credit() const { return m_credit; }
    void SetCredit(const QString& value) { m_credit = value; }
    QString Margin() const { return m_margin; }
    void SetMargin(const QString& value) { m_margin = value; }
    QString FreeMargin() const { return m_freeMargin; }
    void SetFreeMargin(const QString& value) { m_freeMargin = value; }
    QString MarginLevel() const { return m_marginLevel; }
    void SetMarginLevel(const QString& value) { m_marginLevel = value; }
    QString Leverage() const { return m_leverage; }
    void SetLeverage(const QString& value) { m_leverage = value; }
    // Number, unit and colour describe one reading, as in
    // AccountFormDialogViewModel::LatencyParts. They are stored separately, so set all three from
    // the same reading or the card would mix two.
    QString LatencyNumber() const { return m_latencyNumber; }
    void SetLatencyNumber(const QString& value) { m_latencyNumber = value; }
    QString LatencyUnit() const { return m_latencyUnit; }
    void SetLatencyUnit(const QString& value) { m_latencyUnit = value; }
    QString Time() const { return m_time; }
    void SetTime(const QString& value) { m_time = value; }
    QColor LatencyBrush() const { return m_latencyBrush; }
    void SetLatencyBrush(const QColor& value) { m_latencyBrush = value; }
    // Null when never set, and also once the settings object has been destroyed, so callers must
    // allow for null.
    AppSettingsViewModel* Settings() const { return m_settings; }
    void SetSettings(AppSettingsViewModel* value) { m_settings = value; }

    // Compares contents, so it needs dereferenced objects; comparing two pointers only tells
    // whether they are the same object. The QObject parent and object name take no part. A new
    // field must be added by hand, or previews differing only in it would count as equal.
    friend bool operator==(const AccountConnectionPreview& a, const AccountConnectionPreview& b) {
        // Amounts compare as text: "1200.00" and "1,200.00" differ although the number is the
        // same. Settings compare by identity, not by content.
        return a.m_company == b.m_company &&
               a.m_server == b.m_server &&
               a.m_login == b.m_login &&
               a.m_name == b.m_name &&
               a.m_balance == b.m_balance &&
               a.m_equity == b.m_equity &&
               a.m_credit == b.m_credit &&
               a.m_margin == b.m_margin &&
               a.m_freeMargin == b.m_freeMargin &&
               a.m_marginLevel == b.m_marginLevel &&
               a.m_leverage == b.m_leverage &&
               a.m_latencyNumber == b.m_latencyNumber &&
               a.m_latencyUnit == b.m_latencyUnit &&
               a.m_time == b.m_time &&
               a.m_latencyBrush == b.m_latencyBrush &&
               a.m_settings == b.m_settings;
    }

signals:
    // Shared by all the properties as their NOTIFY signal, which keeps QML from warning about
    // bindings to properties that cannot notify.
    void ValuesChanged();

private:
    QString m_company;
    QString m_server;
    QString m_login;
    QString m_name;
    QString m_balance;
    QString m_equity;
    QString m_credit;
    QString m_margin;
    QString m_freeMargin;
    QString m_marginLevel;
    QString m_leverage;
    QString m_latencyNumber;
    QString m_latencyUnit;
    QString m_time;
    // An invalid QColor until set.
    QColor m_latencyBrush;
    // Not owned: QPointer clears itself when the settings object is destroyed, so no dangling
    // pointer remains here.
    QPointer<AppSettingsViewModel> m_settings;
};

} // namespace Norv::Vorerev::App::ViewModels::Home
