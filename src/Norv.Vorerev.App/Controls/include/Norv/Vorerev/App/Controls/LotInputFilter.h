#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QEvent;

namespace Norv::Vorerev::App::Controls {

// The lot box of a wizard leg card. Typed or pasted text other than the digits 0-9 and one '.',
// or a third decimal, never reaches the box; any text whose value is above the lot limit becomes "0.40" at once, with the
// caret at the end and the leg's lot set to the limit; text that is not a number is put back to
// the leg's lot text when the box loses focus, so the box never shows a lot that is not used.
// The box shows the leg's `LotText` and writes the user's edits back to it (`writeBack`); the
// leg's answer to its own write is not fed back into the box while the user types.
// The engine's validator stays the authority on lots; this only keeps the box honest.
class LotInputFilter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* target READ Target WRITE SetTarget NOTIFY targetChanged)
    Q_PROPERTY(QObject* row READ Row WRITE SetRow NOTIFY rowChanged)
public:
    static constexpr const char* LimitText = "0.40";
    static constexpr int MaxDecimals = 2;

    explicit LotInputFilter(QObject* parent = nullptr);
    ~LotInputFilter() override;

    QQuickItem* Target() const { return m_target; }
    void SetTarget(QQuickItem* target);
    QObject* Row() const { return m_row; }
    void SetRow(QObject* row);

    // Whether typed input may go at the end of a box holding `current`.
    static bool AcceptsTypedText(const QString& current, const QString& input);
    // Whether input may replace current's characters [from, to): the result holds only digits
    // and at most one '.', with at most two decimals.
    static bool AcceptsEdit(const QString& current, const QString& input, int from, int to);
    // "0.40" when the text's value is above the limit; empty for every other text (blank, ".",
    // not a number, at most the limit).
    static std::optional<QString> CappedText(const QString& text);
    // Whether the text is a number in the invariant float form (ASCII digits only).
    static bool IsNumber(const QString& text);
    // A number that is a whole number of hundredths, a lot the leg takes.
    static bool IsLot(const QString& text);

    // On every text change of the box.
    Q_INVOKABLE void cap();
    // On every edit by the user: the box's text to the leg's `LotText`.
    Q_INVOKABLE void writeBack();
    // On focus loss: text that is no lot goes back to the leg's `LotText`.
    Q_INVOKABLE void restore();

signals:
    void targetChanged();
    void rowChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void OnRowLotTextChanged();

private:
    QObject* LegRow() const;
    int EditFrom() const;
    int EditTo() const;
    void Show(const QString& text);
    QString BoxText() const;

    QPointer<QQuickItem> m_target;
    QPointer<QObject> m_row;
    QMetaObject::Connection m_lotTextNotify;
    bool m_capping = false;
    bool m_writingBack = false;
};

} // namespace Norv::Vorerev::App::Controls
