#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Norv::Vorerev::App::Controls {

// The lot box of a wizard leg card. Every text the user types or pastes stays in the box as
// typed and goes to the leg's `LotText` (`writeBack`); the leg decides whether it is a lot and
// says why not. When the box is left (`restore`), a lot it took is shown in the leg's own form
// ("0.1" becomes "0.10"), and a text that is no lot stays as typed, marked by the leg's issue.
// A lot set elsewhere is shown; the leg's answer to the box's own write is not fed back into
// the box while the user types.
class LotInputFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ Target WRITE SetTarget NOTIFY targetChanged)
    Q_PROPERTY(QObject* row READ Row WRITE SetRow NOTIFY rowChanged)
public:
    explicit LotInputFilter(QObject* parent = nullptr);
    ~LotInputFilter() override;

    QQuickItem* Target() const { return m_target; }
    void SetTarget(QQuickItem* target);
    QObject* Row() const { return m_row; }
    void SetRow(QObject* row);

    // On every edit by the user: the box's text to the leg's `LotText`.
    Q_INVOKABLE void writeBack();
    // On focus loss: the leg ends the input; a lot it took is shown in its own form.
    Q_INVOKABLE void restore();

signals:
    void targetChanged();
    void rowChanged();

private slots:
    void OnRowLotTextChanged();

private:
    QObject* LegRow() const;
    void Show(const QString& text);
    QString BoxText() const;

    QPointer<QQuickItem> m_target;
    QPointer<QObject> m_row;
    QMetaObject::Connection m_lotTextNotify;
    bool m_writingBack = false;
};

} // namespace Norv::Vorerev::App::Controls
