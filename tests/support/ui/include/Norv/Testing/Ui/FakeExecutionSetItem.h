/*
 * Holds one row's display values for QML, split into two kinds. Members declared CONSTANT are
 * stored without a signal, so they must be set before QML reads the row. The others emit their own
 * signal when the value differs, and bindings then follow. Only the expanded state can be assigned
 * from QML; the rest is changed through C++ setters or fill. No member is derived from another, so
 * texts, flags and counts agree only if the caller makes them agree.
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

// One execution set's row of the Home screen. Stand-in for `ExecSetRow`: its members by the names the controls read;
// the test sets every value with the Set functions, which notify on a change, or from QML with fill().
class FakeExecutionSetItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Id READ Id CONSTANT)
    Q_PROPERTY(QVariantMap Strategy READ Strategy CONSTANT)
    Q_PROPERTY(QString StrategyKindDisplay READ StrategyKindDisplay NOTIFY StrategyKindDisplayChanged)
    Q_PROPERTY(QString Created READ Created CONSTANT)
    Q_PROPERTY(QString SymbolsText READ SymbolsText CONSTANT)
    Q_PROPERTY(QList<QObject*> Orders READ Orders CONSTANT)
    Q_PROPERTY(QList<QObject*> AccountChips READ AccountChips CONSTANT)
    Q_PROPERTY(QString LegCountText READ LegCountText NOTIFY LegCountTextChanged)
    Q_PROPERTY(QString OrderCountText READ OrderCountText CONSTANT)
    Q_PROPERTY(QVariant LatencyMs READ LatencyMs CONSTANT)
    Q_PROPERTY(QString LatencyText READ LatencyText CONSTANT)
    Q_PROPERTY(QString PnlText READ PnlText CONSTANT)
    Q_PROPERTY(bool PnlIsUp READ PnlIsUp CONSTANT)
    Q_PROPERTY(QString SlippageSummaryText READ SlippageSummaryText NOTIFY SlippageSummaryTextChanged)
    Q_PROPERTY(bool NetSlippageIsImprovement READ NetSlippageIsImprovement CONSTANT)
    Q_PROPERTY(bool NetSlippageIsAdverse READ NetSlippageIsAdverse CONSTANT)
    Q_PROPERTY(QString StatusText READ StatusText NOTIFY StatusTextChanged)
    Q_PROPERTY(Norv::Vorerev::App::BadgeKind StatusKind READ StatusKind CONSTANT)
    Q_PROPERTY(bool IsExpanded READ IsExpanded WRITE SetIsExpanded NOTIFY IsExpandedChanged)
    Q_PROPERTY(bool IsSelected READ IsSelected NOTIFY IsSelectedChanged)
public:
    using QObject::QObject;

    QString Id() const { return m_Id; }
    // No signal follows, because the property is CONSTANT; a binding that has already read the old
    // id keeps it. The same holds for the other setters here that end with the assignment.
    void SetId(const QString& value) {
        if (m_Id == value) {
            return;
        }
        m_Id = value;
    }
    QVariantMap Strategy() const { return m_Strategy; }
    // Maps are compared by content, so an equal map built anew counts as no change.
    void SetStrategy(const QVariantMap& value) {
        if (m_Strategy == value) {
            return;
        }
        m_Strategy = value;
    }
    QString StrategyKindDisplay() const { return m_StrategyKindDisplay; }
    // Announces its change, unlike the Strategy map, and is not worked out from that map; a new
    // strategy needs both setters.
    void SetStrategyKindDisplay(const QString& value) {
        if (m_StrategyKindDisplay == value) {
            return;
        }
        m_StrategyKindDisplay = value;
        emit StrategyKindDisplayChanged();
    }
    QString Created() const { return m_Created; }
    void SetCreated(const QString& value) {
        if (m_Created == value) {
            return;
        }
        m_Created = value;
    }
    QString SymbolsText() const { return m_SymbolsText; }
    void SetSymbolsText(const QString& value) {
        if (m_SymbolsText == value) {
            return;
        }
        m_SymbolsText = value;
    }
    QList<QObject*> Orders() const { return m_Orders; }
    // The lists are compared by pointer and order. The same objects in another order are a change,
    // while an edit inside one of them is not. The row neither owns nor guards the objects, so
    // they must outlive its use of them.
    void SetOrders(const QList<QObject*>& value) {
        if (m_Orders == value) {
            return;
        }
        m_Orders = value;
    }
    QList<QObject*> AccountChips() const { return m_AccountChips; }
    // Set on its own; the chips are not collected from Orders.
    void SetAccountChips(const QList<QObject*>& value) {
        if (m_AccountChips == value) {
            return;
        }
        m_AccountChips = value;
    }
    QString LegCountText() const { return m_LegCountText; }
    // Free text, not counted from Orders: a row with two orders can still say "3 legs" if the test
    // sets it so.
    void SetLegCountText(const QString& value) {
        if (m_LegCountText == value) {
            return;
        }
        m_LegCountText = value;
        emit LegCountTextChanged();
    }
    QString OrderCountText() const { return m_OrderCountText; }
    void SetOrderCountText(const QString& value) {
        if (m_OrderCountText == value) {
            return;
        }
        m_OrderCountText = value;
    }
    QVariant LatencyMs() const { return m_LatencyMs; }
    // A variant so that "no reading" can be told from a real 0: an empty variant and 0 compare as
    // different, so setting 0 on a fresh row is stored. LatencyText does not follow and needs its
    // own call.
    void SetLatencyMs(const QVariant& value) {
        if (m_LatencyMs == value) {
            return;
        }
        m_LatencyMs = value;
    }
    QString LatencyText() const { return m_LatencyText; }
    void SetLatencyText(const QString& value) {
        if (m_LatencyText == value) {
            return;
        }
        m_LatencyText = value;
    }
    QString PnlText() const { return m_PnlText; }
    void SetPnlText(const QString& value) {
        if (m_PnlText == value) {
            return;
        }
        m_PnlText = value;
    }
    bool PnlIsUp() const { return m_PnlIsUp; }
    // Not read from the sign in PnlText; a test that sets "-5.00" must also pass false if the flag
    // was true before.
    void SetPnlIsUp(bool value) {
        if (m_PnlIsUp == value) {
            return;
        }
        m_PnlIsUp = value;
    }
    QString SlippageSummaryText() const { return m_SlippageSummaryText; }
    // Announced on change, while the two slippage flags below are not, so set the flags first if a
    // listener reads them when the summary changes.
    void SetSlippageSummaryText(const QString& value) {
        if (m_SlippageSummaryText == value) {
            return;
        }
        m_SlippageSummaryText = value;
        emit SlippageSummaryTextChanged();
    }
    bool NetSlippageIsImprovement() const { return m_NetSlippageIsImprovement; }
    // Separate from the adverse flag and not checked against it. Both false is the starting state,
    // which leaves a row marked as neither.
    void SetNetSlippageIsImprovement(bool value) {
        if (m_NetSlippageIsImprovement == value) {
            return;
        }
        m_NetSlippageIsImprovement = value;
    }
    bool NetSlippageIsAdverse() const { return m_NetSlippageIsAdverse; }
    void SetNetSlippageIsAdverse(bool value) {
        if (m_NetSlippageIsAdverse == value) {
            return;
        }
        m_NetSlippageIsAdverse = value;
    }
    QString StatusText() const { return m_StatusText; }
    // Only the text notifies. StatusKind is stored silently, so a status change on a live row
    // refreshes the text binding and not the kind.
    void SetStatusText(const QString& value) {
        if (m_StatusText == value) {
            return;
        }
        m_StatusText = value;
        emit StatusTextChanged();
    }
    Norv::Vorerev::App::BadgeKind StatusKind() const { return m_StatusKind; }
    void SetStatusKind(Norv::Vorerev::App::BadgeKind value) {
        if (m_StatusKind == value) {
            return;
        }
        m_StatusKind = value;
    }
    bool IsExpanded() const { return m_IsExpanded; }
    // Also runs when QML assigns IsExpanded. The early return keeps a two-way link from looping:
    // the echoed value is equal, so no second signal goes out.
    void SetIsExpanded(bool value) {
        if (m_IsExpanded == value) {
            return;
        }
        m_IsExpanded = value;
        emit IsExpandedChanged();
    }
    bool IsSelected() const { return m_IsSelected; }
    // Not reachable by assignment from QML, since the property has no WRITE part; it only notifies
    // after a change from C++. It does not touch other rows, so single selection is up to the
    // caller.
    void SetIsSelected(bool value) {
        if (m_IsSelected == value) {
            return;
        }
        m_IsSelected = value;
        emit IsSelectedChanged();
    }

    // Test side: the members named in the map (capitalised names), through the Set functions;
    // Strategy may be given as its id text, Orders and AccountChips as lists of legs.
    Q_INVOKABLE void fill(const QVariantMap& values);

signals:
    // Signals exist only for the members that can change while shown; a listener for one of the
    // CONSTANT members has nothing to connect to.
    void StrategyKindDisplayChanged();
    void LegCountTextChanged();
    void SlippageSummaryTextChanged();
    void StatusTextChanged();
    void IsExpandedChanged();
    void IsSelectedChanged();

private:
    QString m_Id;
    QVariantMap m_Strategy;
    QString m_StrategyKindDisplay;
    QString m_Created;
    QString m_SymbolsText;
    // Plain pointers without tracking: a destroyed entry is not removed from the list.
    QList<QObject*> m_Orders;
    QList<QObject*> m_AccountChips;
    QString m_LegCountText;
    QString m_OrderCountText;
    QVariant m_LatencyMs;  // null: not read
    QString m_LatencyText;
    QString m_PnlText;
    bool m_PnlIsUp = false;
    QString m_SlippageSummaryText;
    bool m_NetSlippageIsImprovement = false;
    bool m_NetSlippageIsAdverse = false;
    QString m_StatusText;
    // Value-initialised to the enum's zero value, so the getter is defined even if the test never
    // sets a kind.
    Norv::Vorerev::App::BadgeKind m_StatusKind{};
    bool m_IsExpanded = false;
    bool m_IsSelected = false;
};

} // namespace Norv::Testing::Ui
