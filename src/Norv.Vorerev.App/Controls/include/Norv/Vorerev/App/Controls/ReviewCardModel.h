/*
 * Gives QML a flat set of properties to bind to, one for each text, tint, flag or list on the
 * card. A wizard set through viewModel is recognised by a cast to IReviewSource and subscribed to,
 * and Refresh brings m_values up to date. The value getters read only m_values and do not ask the
 * wizard, so markup sees the state of the last recompute. Each value has its own change signal,
 * and a binding reads its getter again only when that signal is raised. The wizard is watched, not
 * owned, and may be destroyed while the model lives on.
 */
#pragma once

#include "Norv/Vorerev/App/Controls/IReviewSource.h"

#ifndef Q_MOC_RUN
#include "Norv/Vorerev/App/Controls/ReviewInput.h"
#include "Norv/Vorerev/App/Controls/ReviewValues.h"
#endif

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace Norv::Vorerev::App::Controls {

// The review card's values over the new-strategy wizard (`viewModel`). The wizard is read as
// an IReviewSource, one typed value drawn from the configuration a start would run; any other
// object counts as none and every value is empty. Any notification of the wizard's review
// notifiers (the wizard, its leg rows, its failure-protection forms, its trigger list)
// recomputes all values and announces each one, changed or not. The subscriptions last as long
// as the model or until another wizard is set, so the card stays current however often it
// leaves and re-enters a window. A tint is the account's brush text, empty for none.
class ReviewCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Any value; only an object with the wizard's members is followed.
    Q_PROPERTY(QVariant viewModel READ ViewModelValue WRITE SetViewModelValue NOTIFY viewModelChanged)
    // The view model is a wizard; the markup's captions and wizard texts show only then.
    Q_PROPERTY(bool hasWizard READ HasWizard NOTIFY viewModelChanged)
    Q_PROPERTY(QString RcTitle READ RcTitle NOTIFY RcTitleChanged)
    Q_PROPERTY(QString ProductText READ ProductText NOTIFY ProductTextChanged)
    Q_PROPERTY(QString DirectionText READ DirectionText NOTIFY DirectionTextChanged)
    Q_PROPERTY(QString ExecutionsText READ ExecutionsText NOTIFY ExecutionsTextChanged)
    Q_PROPERTY(QString EntryBandText READ EntryBandText NOTIFY EntryBandTextChanged)
    Q_PROPERTY(QString ExitPolicyText READ ExitPolicyText NOTIFY ExitPolicyTextChanged)
    Q_PROPERTY(QString LegASubtitle READ LegASubtitle NOTIFY LegASubtitleChanged)
    Q_PROPERTY(QString LegABroker READ LegABroker NOTIFY LegABrokerChanged)
    Q_PROPERTY(QString LegAInitial READ LegAInitial NOTIFY LegAInitialChanged)
    Q_PROPERTY(QString LegATint READ LegATint NOTIFY LegATintChanged)
    Q_PROPERTY(QString LegBSubtitle READ LegBSubtitle NOTIFY LegBSubtitleChanged)
    Q_PROPERTY(QString LegBBroker READ LegBBroker NOTIFY LegBBrokerChanged)
    Q_PROPERTY(QString LegBInitial READ LegBInitial NOTIFY LegBInitialChanged)
    Q_PROPERTY(QString LegBTint READ LegBTint NOTIFY LegBTintChanged)
    Q_PROPERTY(QString LegCSubtitle READ LegCSubtitle NOTIFY LegCSubtitleChanged)
    Q_PROPERTY(QString LegCBroker READ LegCBroker NOTIFY LegCBrokerChanged)
    Q_PROPERTY(QString LegCInitial READ LegCInitial NOTIFY LegCInitialChanged)
    Q_PROPERTY(QString LegCTint READ LegCTint NOTIFY LegCTintChanged)
    Q_PROPERTY(QString LegASymLot READ LegASymLot NOTIFY LegASymLotChanged)
    Q_PROPERTY(QString LegBSymLot READ LegBSymLot NOTIFY LegBSymLotChanged)
    Q_PROPERTY(QString LegCSymLot READ LegCSymLot NOTIFY LegCSymLotChanged)
    Q_PROPERTY(QString EntryQualityFloorText READ EntryQualityFloorText NOTIFY EntryQualityFloorTextChanged)
    Q_PROPERTY(QString SurvivorText READ SurvivorText NOTIFY SurvivorTextChanged)
    Q_PROPERTY(QString AllowedHoursText READ AllowedHoursText NOTIFY AllowedHoursTextChanged)
    Q_PROPERTY(QString MaxQuoteAgeText READ MaxQuoteAgeText NOTIFY MaxQuoteAgeTextChanged)
    Q_PROPERTY(QString MaxSpreadText READ MaxSpreadText NOTIFY MaxSpreadTextChanged)
    Q_PROPERTY(QString MaxQuoteTimeDiffText READ MaxQuoteTimeDiffText NOTIFY MaxQuoteTimeDiffTextChanged)
    Q_PROPERTY(QString BasisJumpText READ BasisJumpText NOTIFY BasisJumpTextChanged)
    Q_PROPERTY(QString EntryModeText READ EntryModeText NOTIFY EntryModeTextChanged)
    Q_PROPERTY(QString EntryQualityProtectionText READ EntryQualityProtectionText NOTIFY EntryQualityProtectionTextChanged)
    Q_PROPERTY(QString OpenFailureProtectionText READ OpenFailureProtectionText NOTIFY OpenFailureProtectionTextChanged)
    Q_PROPERTY(QString CloseOrdersText READ CloseOrdersText NOTIFY CloseOrdersTextChanged)
    Q_PROPERTY(QString CloseFailureProtectionText READ CloseFailureProtectionText NOTIFY CloseFailureProtectionTextChanged)
    Q_PROPERTY(QString BackupTriggersText READ BackupTriggersText NOTIFY BackupTriggersTextChanged)
    Q_PROPERTY(QString BackupDirectionText READ BackupDirectionText NOTIFY BackupDirectionTextChanged)
    Q_PROPERTY(QString BackupTpText READ BackupTpText NOTIFY BackupTpTextChanged)
    Q_PROPERTY(QString BackupSlText READ BackupSlText NOTIFY BackupSlTextChanged)
    Q_PROPERTY(bool HasLegC READ HasLegC NOTIFY HasLegCChanged)
    Q_PROPERTY(bool HasReviewBlockingIssues READ HasReviewBlockingIssues NOTIFY HasReviewBlockingIssuesChanged)
    Q_PROPERTY(QStringList ReviewBlockingLines READ ReviewBlockingLines NOTIFY ReviewBlockingLinesChanged)
    Q_PROPERTY(QStringList AuditLines READ AuditLines NOTIFY AuditLinesChanged)
public:
    // The parent has a default because QML_ELEMENT lets markup create the type, and the engine
    // constructs it without arguments.
    explicit ReviewCardModel(QObject* parent = nullptr);
    ~ReviewCardModel() override;

    // The object as a review source; none for anything that is no wizard.
    static IReviewSource* SourceOf(QObject* object) { return qobject_cast<IReviewSource*>(object); }

    // Null when nothing is set or once the object has been destroyed. A non-null result does not
    // mean a wizard, since the member can hold any QObject; ask HasWizard for that.
    QObject* ViewModel() const { return m_viewModel; }
    void SetViewModel(QObject* value);
    // data() makes the variant hold a plain QObject*, which QML reads as an object or null, rather
    // than a QPointer. Only an object pointer is kept, so a string or number assigned to viewModel
    // cannot be read back here.
    QVariant ViewModelValue() const { return QVariant::fromValue(m_viewModel.data()); }
    // Takes a QVariant because QML would refuse to assign a string or number to a property of type
    // QObject*, while this one accepts whatever the markup's data context holds.
    void SetViewModelValue(const QVariant& value);
    // Worked out by the cast on each call, with no flag to keep in step. qobject_cast gives null
    // for a null pointer as well as for a foreign object, so both cases answer false.
    bool HasWizard() const { return SourceOf(m_viewModel) != nullptr; }

    // This getter and those below return references into m_values, not copies. A C++ caller that
    // wants to compare old and new text must copy the old one first, because a recompute changes
    // what the reference shows.
    const QString& RcTitle() const { return m_values.RcTitle; }
    const QString& ProductText() const { return m_values.ProductText; }
    const QString& DirectionText() const { return m_values.DirectionText; }
    const QString& ExecutionsText() const { return m_values.ExecutionsText; }
    const QString& EntryBandText() const { return m_values.EntryBandText; }
    const QString& ExitPolicyText() const { return m_values.ExitPolicyText; }
    const QString& LegASubtitle() const { return m_values.LegASubtitle; }
    const QString& LegABroker() const { return m_values.LegABroker; }
    const QString& LegAInitial() const { return m_values.LegAInitial; }
    // A text rather than a QColor, so that "no account colour" stays distinct from a colour. The
    // empty text names no colour, so markup has to test for it before using the tint as one.
    const QString& LegATint() const { return m_values.LegATint; }
    const QString& LegBSubtitle() const { return m_values.LegBSubtitle; }
    const QString& LegBBroker() const { return m_values.LegBBroker; }
    const QString& LegBInitial() const { return m_values.LegBInitial; }
    const QString& LegBTint() const { return m_values.LegBTint; }
    const QString& LegCSubtitle() const { return m_values.LegCSubtitle; }
    const QString& LegCBroker() const { return m_values.LegCBroker; }
    const QString& LegCInitial() const { return m_values.LegCInitial; }
    const QString& LegCTint() const { return m_values.LegCTint; }
    const QString& LegASymLot() const { return m_values.LegASymLot; }
    const QString& LegBSymLot() const { return m_values.LegBSymLot; }
    const QString& LegCSymLot() const { return m_values.LegCSymLot; }
    const QString& EntryQualityFloorText() const { return m_values.EntryQualityFloorText; }
    const QString& SurvivorText() const { return m_values.SurvivorText; }
    const QString& AllowedHoursText() const { return m_values.AllowedHoursText; }
    const QString& MaxQuoteAgeText() const { return m_values.MaxQuoteAgeText; }
    const QString& MaxSpreadText() const { return m_values.MaxSpreadText; }
    const QString& MaxQuoteTimeDiffText() const { return m_values.MaxQuoteTimeDiffText; }
    const QString& BasisJumpText() const { return m_values.BasisJumpText; }
    const QString& EntryModeText() const { return m_values.EntryModeText; }
    const QString& EntryQualityProtectionText() const { return m_values.EntryQualityProtectionText; }
    const QString& OpenFailureProtectionText() const { return m_values.OpenFailureProtectionText; }
    const QString& CloseOrdersText() const { return m_values.CloseOrdersText; }
    const QString& CloseFailureProtectionText() const { return m_values.CloseFailureProtectionText; }
    const QString& BackupTriggersText() const { return m_values.BackupTriggersText; }
    const QString& BackupDirectionText() const { return m_values.BackupDirectionText; }
    const QString& BackupTpText() const { return m_values.BackupTpText; }
    const QString& BackupSlText() const { return m_values.BackupSlText; }
    bool HasLegC() const { return m_values.HasLegC; }
    // Has its own signal, apart from that of ReviewBlockingLines. A binding that uses both is
    // evaluated once for each signal.
    bool HasReviewBlockingIssues() const { return m_values.HasReviewBlockingIssues; }
    const QStringList& ReviewBlockingLines() const { return m_values.ReviewBlockingLines; }
    const QStringList& AuditLines() const { return m_values.AuditLines; }

signals:
    // Covers both viewModel and hasWizard, but none of the card's values: those are bound to the
    // signals below.
    void viewModelChanged();
    // From here on there is one signal for each field of ReviewValues, without arguments, so the
    // receiver reads the new value through the getter. A new field needs a property, a getter, a
    // signal and an emission of that signal; without the emission its bindings keep the old value
    // and no error appears.
    void RcTitleChanged();
    void ProductTextChanged();
    void DirectionTextChanged();
    void ExecutionsTextChanged();
    void EntryBandTextChanged();
    void ExitPolicyTextChanged();
    void LegASubtitleChanged();
    void LegABrokerChanged();
    void LegAInitialChanged();
    void LegATintChanged();
    void LegBSubtitleChanged();
    void LegBBrokerChanged();
    void LegBInitialChanged();
    void LegBTintChanged();
    void LegCSubtitleChanged();
    void LegCBrokerChanged();
    void LegCInitialChanged();
    void LegCTintChanged();
    void LegASymLotChanged();
    void LegBSymLotChanged();
    void LegCSymLotChanged();
    void EntryQualityFloorTextChanged();
    void SurvivorTextChanged();
    void AllowedHoursTextChanged();
    void MaxQuoteAgeTextChanged();
    void MaxSpreadTextChanged();
    void MaxQuoteTimeDiffTextChanged();
    void BasisJumpTextChanged();
    void EntryModeTextChanged();
    void EntryQualityProtectionTextChanged();
    void OpenFailureProtectionTextChanged();
    void CloseOrdersTextChanged();
    void CloseFailureProtectionTextChanged();
    void BackupTriggersTextChanged();
    void BackupDirectionTextChanged();
    void BackupTpTextChanged();
    void BackupSlTextChanged();
    void HasLegCChanged();
    void HasReviewBlockingIssuesChanged();
    void ReviewBlockingLinesChanged();
    void AuditLinesChanged();

private slots:
    // A slot, so that the meta-object lists it and a signal known only at run time as a
    // QMetaMethod can be connected to it. It takes no arguments, which lets a notification of any
    // signature drive it, because Qt drops surplus arguments.
    void Refresh();

private:
    // Takes a reference, so the caller must have checked the result of SourceOf for null.
    // Subscriptions of an earlier wizard have to be dropped first, or that wizard would go on
    // triggering recomputes for a card that no longer shows it.
    void Subscribe(const IReviewSource& wizard);
    void Unsubscribe();
    // Takes a QObject because the notifiers differ in type: the wizard itself, its leg rows, its
    // forms and its trigger list.
    void Follow(QObject* object);
    // Qt clears QPointers before it emits destroyed, so by then m_viewModel is already null and
    // HasWizard is false. The pointer clears without any signal, so bindings learn of the loss
    // only if viewModelChanged and the value signals are raised for it.
    void OnViewModelDestroyed();

    // Does not own the object. It may hold something that is no wizard, so a use as a wizard goes
    // through SourceOf each time.
    QPointer<QObject> m_viewModel;
    // Handles of the live subscriptions. Qt ends a connection by itself when either side is
    // destroyed, so the handles matter when the wizard is replaced while both it and the model
    // live on. Disconnecting a handle whose sender is gone does nothing.
    std::vector<QMetaObject::Connection> m_connections;
    // The result of the last recompute and the only source of the value getters.
    // Default-constructed, it holds empty texts and lists and false flags, which is what the card
    // shows without a wizard.
    ReviewValues m_values;
};

} // namespace Norv::Vorerev::App::Controls
