/*
 * Carries the ready-made texts and flags of one order to QML. The properties are CONSTANT and the
 * setters store without a signal, so values must be in place before a control binds to them; a
 * later change is seen by a new read but does not refresh an existing binding. Nothing is derived
 * from anything else: related members, such as a text and its flags, are stored apart, and the
 * test keeps them in agreement. QML has no writable property here and goes through fill().
 */
#pragma once

#include "Norv/Vorerev/App/AppEnums.h"
#include "Norv/Vorerev/App/AppSettingsViewModel.h"
#include "Norv/Vorerev/App/CommandBase.h"
#include "Norv/Vorerev/App/RowListModel.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace Norv::Testing::Ui {

// One order of an execution set; a plain row without change notifications. Stand-in for `ExecOrderRow`: its members by the names the controls read;
// the test sets every value with the Set functions, or from QML with fill().
class FakeOrderLeg : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString TicketText READ TicketText CONSTANT)
    Q_PROPERTY(QString RoleLabel READ RoleLabel CONSTANT)
    Q_PROPERTY(bool IsLegA READ IsLegA CONSTANT)
    Q_PROPERTY(bool IsLegB READ IsLegB CONSTANT)
    Q_PROPERTY(bool IsLegC READ IsLegC CONSTANT)
    Q_PROPERTY(QString AccountPrimaryDisplay READ AccountPrimaryDisplay CONSTANT)
    Q_PROPERTY(QString Initial READ Initial CONSTANT)
    Q_PROPERTY(QString AccountSubtitle READ AccountSubtitle CONSTANT)
    Q_PROPERTY(QString ColorBrush READ ColorBrush CONSTANT)
    Q_PROPERTY(QString SideText READ SideText CONSTANT)
    Q_PROPERTY(Norv::Vorerev::App::PosSide PosSide READ PosSide CONSTANT)
    Q_PROPERTY(QString Symbol READ Symbol CONSTANT)
    Q_PROPERTY(QString LotUnitText READ LotUnitText CONSTANT)
    Q_PROPERTY(QString PriceText READ PriceText CONSTANT)
    Q_PROPERTY(QString SlippageText READ SlippageText CONSTANT)
    Q_PROPERTY(bool SlippageIsImprovement READ SlippageIsImprovement CONSTANT)
    Q_PROPERTY(bool SlippageIsAdverse READ SlippageIsAdverse CONSTANT)
    Q_PROPERTY(QString FillMsText READ FillMsText CONSTANT)
    Q_PROPERTY(QString PnlText READ PnlText CONSTANT)
    Q_PROPERTY(bool PnlIsUp READ PnlIsUp CONSTANT)
    Q_PROPERTY(QString StatusText READ StatusText CONSTANT)
public:
    using QObject::QObject;

    QString TicketText() const { return m_TicketText; }
    // The early return, repeated in the setters below, only saves an assignment. With no signal to
    // hold back, setting an equal value ends in the same state either way.
    void SetTicketText(const QString& value) {
        if (m_TicketText == value) {
            return;
        }
        m_TicketText = value;
    }
    QString RoleLabel() const { return m_RoleLabel; }
    // Sets the label alone; the leg flags are not worked out from it and need their own calls.
    void SetRoleLabel(const QString& value) {
        if (m_RoleLabel == value) {
            return;
        }
        m_RoleLabel = value;
    }
    bool IsLegA() const { return m_IsLegA; }
    // The three leg flags do not exclude each other. Moving a row from leg A to leg B takes
    // SetIsLegA(false) and SetIsLegB(true); leaving out the first keeps both true.
    void SetIsLegA(bool value) {
        if (m_IsLegA == value) {
            return;
        }
        m_IsLegA = value;
    }
    bool IsLegB() const { return m_IsLegB; }
    void SetIsLegB(bool value) {
        if (m_IsLegB == value) {
            return;
        }
        m_IsLegB = value;
    }
    bool IsLegC() const { return m_IsLegC; }
    void SetIsLegC(bool value) {
        if (m_IsLegC == value) {
            return;
        }
        m_IsLegC = value;
    }
    QString AccountPrimaryDisplay() const { return m_AccountPrimaryDisplay; }
    void SetAccountPrimaryDisplay(const QString& value) {
        if (m_AccountPrimaryDisplay == value) {
            return;
        }
        m_AccountPrimaryDisplay = value;
    }
    QString Initial() const { return m_Initial; }
    // Not cut from AccountPrimaryDisplay: giving the account a name leaves the initial empty until
    // it is set here.
    void SetInitial(const QString& value) {
        if (m_Initial == value) {
            return;
        }
        m_Initial = value;
    }
    QString AccountSubtitle() const { return m_AccountSubtitle; }
    void SetAccountSubtitle(const QString& value) {
        if (m_AccountSubtitle == value) {
            return;
        }
        m_AccountSubtitle = value;
    }
    QString ColorBrush() const { return m_ColorBrush; }
    // Kept as text and not parsed as a colour, so a misspelt value is stored without complaint and
    // matters only to the control that uses it.
    void SetColorBrush(const QString& value) {
        if (m_ColorBrush == value) {
            return;
        }
        m_ColorBrush = value;
    }
    QString SideText() const { return m_SideText; }
    void SetSideText(const QString& value) {
        if (m_SideText == value) {
            return;
        }
        m_SideText = value;
    }
    // The getter bears the enum's own name, so inside this class a bare PosSide means the
    // function. The type therefore has to be written with its full namespace.
    Norv::Vorerev::App::PosSide PosSide() const { return m_PosSide; }
    // Separate from SideText: changing the enum does not rewrite the text, so a test sets both to
    // show a consistent side.
    void SetPosSide(Norv::Vorerev::App::PosSide value) {
        if (m_PosSide == value) {
            return;
        }
        m_PosSide = value;
    }
    QString Symbol() const { return m_Symbol; }
    void SetSymbol(const QString& value) {
        if (m_Symbol == value) {
            return;
        }
        m_Symbol = value;
    }
    QString LotUnitText() const { return m_LotUnitText; }
    void SetLotUnitText(const QString& value) {
        if (m_LotUnitText == value) {
            return;
        }
        m_LotUnitText = value;
    }
    QString PriceText() const { return m_PriceText; }
    void SetPriceText(const QString& value) {
        if (m_PriceText == value) {
            return;
        }
        m_PriceText = value;
    }
    QString SlippageText() const { return m_SlippageText; }
    // The sign in the text is not read; the improvement and adverse flags keep their values until
    // set themselves.
    void SetSlippageText(const QString& value) {
        if (m_SlippageText == value) {
            return;
        }
        m_SlippageText = value;
    }
    bool SlippageIsImprovement() const { return m_SlippageIsImprovement; }
    void SetSlippageIsImprovement(bool value) {
        if (m_SlippageIsImprovement == value) {
            return;
        }
        m_SlippageIsImprovement = value;
    }
    bool SlippageIsAdverse() const { return m_SlippageIsAdverse; }
    // Does not clear SlippageIsImprovement. Both flags false, the initial state, describes
    // slippage that is neither better nor worse.
    void SetSlippageIsAdverse(bool value) {
        if (m_SlippageIsAdverse == value) {
            return;
        }
        m_SlippageIsAdverse = value;
    }
    QString FillMsText() const { return m_FillMsText; }
    void SetFillMsText(const QString& value) {
        if (m_FillMsText == value) {
            return;
        }
        m_FillMsText = value;
    }
    QString PnlText() const { return m_PnlText; }
    void SetPnlText(const QString& value) {
        if (m_PnlText == value) {
            return;
        }
        m_PnlText = value;
    }
    bool PnlIsUp() const { return m_PnlIsUp; }
    // A single flag, so false covers a loss, a zero and a value never set; a control cannot tell
    // these apart from it alone.
    void SetPnlIsUp(bool value) {
        if (m_PnlIsUp == value) {
            return;
        }
        m_PnlIsUp = value;
    }
    QString StatusText() const { return m_StatusText; }
    // Assigns without comparing first, with the same result as the other setters because no signal
    // depends on a difference.
    void SetStatusText(const QString& value) { m_StatusText = value; }

    // Test side: the members named in the map (capitalised names), as the Set functions set them.
    Q_INVOKABLE void fill(const QVariantMap& values);

signals:

private:
    // The texts start as null strings, which Qt compares equal to empty ones. Setting "" on a
    // fresh row therefore returns early in the comparing setters and leaves the string null,
    // though isEmpty() is true in both cases.
    QString m_TicketText;
    QString m_RoleLabel;
    // The initial value matters beyond the getter, since the setter reads the member to compare
    // before it first writes it.
    bool m_IsLegA = false;
    bool m_IsLegB = false;
    bool m_IsLegC = false;
    QString m_AccountPrimaryDisplay;
    QString m_Initial;
    QString m_AccountSubtitle;
    QString m_ColorBrush;
    QString m_SideText;
    // The braces value-initialise the member to zero. Without them it would be indeterminate, and
    // the comparison in SetPosSide would read it in that state.
    Norv::Vorerev::App::PosSide m_PosSide{};
    QString m_Symbol;
    QString m_LotUnitText;
    QString m_PriceText;
    QString m_SlippageText;
    bool m_SlippageIsImprovement = false;
    bool m_SlippageIsAdverse = false;
    QString m_FillMsText;
    QString m_PnlText;
    bool m_PnlIsUp = false;
    QString m_StatusText;
};

} // namespace Norv::Testing::Ui
