#pragma once

#ifndef Q_MOC_RUN
#include "Norv/Vorerev/App/Controls/ReviewInput.h"
#endif

#include <QList>
#include <QObject>
#include <QtPlugin>

namespace Norv::Vorerev::App {
class AppSettingsViewModel;
}

namespace Norv::Vorerev::App::Controls {

// What the review card shows of a wizard, read as one typed value: the wizard draws it from
// the configuration a start would run, so the card and the start cannot differ.
class IReviewSource {
public:
    virtual ~IReviewSource() = default;
    virtual ReviewInput BuildReviewInput() const = 0;
    // The settings the card's texts are translated with; none reads a key as itself.
    virtual AppSettingsViewModel* ReviewSettings() const = 0;
    // The objects whose change notifications may change the review.
    virtual QList<QObject*> ReviewNotifiers() const = 0;
};

} // namespace Norv::Vorerev::App::Controls

#define NORV_REVIEW_SOURCE_IID "Norv.Vorerev.App.Controls.IReviewSource"
Q_DECLARE_INTERFACE(Norv::Vorerev::App::Controls::IReviewSource, NORV_REVIEW_SOURCE_IID)
