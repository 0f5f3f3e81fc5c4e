// The signed-in window's update offer over the real background checker and notifier: what the
// checker finds is offered in the shell, "install now" downloads and applies it, "later" puts
// it away, and what the start already knew is offered at once.
#include "ViewModelTestSupport.h"

#include "Norv/Base/ManualTimeProvider.h"
#include "Norv/Testing/Deadline.h" // WaitForWaiters
#include "Norv/Testing/EventLoopWaits.h"
#include "Norv/Testing/FakeTranslator.h"
#include "Norv/Testing/ManualUiQueue.h"
#include "Norv/Testing/ToastServiceStandIn.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateBackgroundChecker.h"
#include "Norv/Vorerev/App/Services/Updates/UpdateNotifier.h"
#include "Norv/Vorerev/App/ViewModels/UpdateOfferViewModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Norv::Vorerev::App::CommandBase;
using Norv::Vorerev::App::ViewModels::UpdateOfferViewModel;
namespace Updates = Norv::Vorerev::App::Services::Updates;

class UpdateOfferTest : public ::testing::Test {
protected:
    UpdateOfferTest() {
        Translator->Set(UpdateOfferViewModel::OfferTextKey, QStringLiteral("Version {0} is ready."));
        Translator->Set(QString::fromLatin1(Updates::UpdateBackgroundChecker::ToastKey), QStringLiteral("v{0}"));
    }

    std::unique_ptr<UpdateOfferViewModel> MakeOffer() {
        UpdateOfferViewModel::Dependencies deps;
        deps.Checker = Checker;
        deps.Notifier = Notifier;
        deps.Updates = Service;
        deps.Translator = Translator;
        deps.Ui = Ui;
        return std::make_unique<UpdateOfferViewModel>(std::move(deps));
    }

    static void Execute(QObject* command) { static_cast<CommandBase*>(command)->Execute({}); }
    static bool CanExecute(QObject* command) { return static_cast<CommandBase*>(command)->CanExecute({}); }

    std::shared_ptr<Norv::Base::ManualTimeProvider> Clock = std::make_shared<Norv::Base::ManualTimeProvider>();
    std::shared_ptr<Norv::Testing::ViewModels::ScriptedUpdateService> Service =
        std::make_shared<Norv::Testing::ViewModels::ScriptedUpdateService>();
    std::shared_ptr<Updates::UpdateNotifier> Notifier = std::make_shared<Updates::UpdateNotifier>();
    std::shared_ptr<Norv::Testing::ToastServiceStandIn> Toasts = std::make_shared<Norv::Testing::ToastServiceStandIn>();
    std::shared_ptr<Norv::Testing::FakeTranslator> Translator = std::make_shared<Norv::Testing::FakeTranslator>();
    std::shared_ptr<Norv::Testing::ManualUiQueue> Ui = std::make_shared<Norv::Testing::ManualUiQueue>();
    std::shared_ptr<Updates::UpdateBackgroundChecker> Checker = std::make_shared<Updates::UpdateBackgroundChecker>(
        Service, Notifier, Toasts, [] { return false; }, Translator, Clock);
    std::stop_source Stop;
};

TEST_F(UpdateOfferTest, ASignedInUserIsOfferedTheUpdate) {
    {
        const auto offer = MakeOffer();
        EXPECT_FALSE(offer->IsOffered());
        EXPECT_FALSE(CanExecute(offer->InstallCommand()));
        QSignalSpy offered(offer.get(), &UpdateOfferViewModel::IsOfferedChanged);

        // Five minutes into the run the check finds 2.0.0: the shell offers it.
        Checker->Start(Stop.get_token());
        ASSERT_TRUE(Norv::Testing::WaitForWaiters(*Clock, 1));
        Clock->Advance(Updates::UpdateBackgroundChecker::InitialDelay);
        ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return Service->Checking.load(); }));
        Service->Reply(Updates::AppUpdateInfo{"2.0.0", ""});
        ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return Ui->Drain() > 0 || offer->IsOffered(); }));
        Ui->Drain();
        EXPECT_TRUE(offer->IsOffered());
        EXPECT_EQ(offered.count(), 1);
        EXPECT_EQ(offer->OfferText(), QStringLiteral("Version 2.0.0 is ready."));
        EXPECT_TRUE(CanExecute(offer->InstallCommand()));

        // Install now: the download and the apply run (off the UI thread), once, even when
        // clicked twice.
        Execute(offer->InstallCommand());
        EXPECT_TRUE(offer->IsInstalling());
        EXPECT_FALSE(CanExecute(offer->InstallCommand()));
        Execute(offer->InstallCommand());
        ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return !offer->IsInstalling(); }));
        EXPECT_EQ(Service->Downloads.load(), 1);
        EXPECT_EQ(Service->Applies.load(), 1);

        // Later: the offer goes, and the notifier forgets it as the sign-in screen's "later" does.
        Execute(offer->LaterCommand());
        EXPECT_FALSE(offer->IsOffered());
        EXPECT_EQ(Notifier->Current().State, Updates::UpdateCheckState::None);
        Stop.request_stop();
    }
}

TEST_F(UpdateOfferTest, WhatTheStartKnewIsOfferedAtOnceAndNothingNewerWithdrawsIt) {
    Notifier->ApplyRecommendedFromUpdater(Updates::AppUpdateInfo{"1.9.0", ""});
    const auto offer = MakeOffer();
    EXPECT_TRUE(offer->IsOffered());
    EXPECT_EQ(offer->OfferText(), QStringLiteral("Version 1.9.0 is ready."));
    // The feed no longer has it by the time the user clicks: the offer goes without a word.
    Service->Reply(std::nullopt);
    Execute(offer->InstallCommand());
    ASSERT_TRUE(Norv::Testing::PumpUntil([&] { return !offer->IsInstalling(); }));
    EXPECT_FALSE(offer->IsOffered());
    EXPECT_EQ(Service->Applies.load(), 0);
}

// A copy the package manager installed says where its updates come from, here and on the
// sign-in screen, and never starts an install it could not finish.
TEST_F(UpdateOfferTest, APackageManagersCopySaysItsUpdatesComeThroughThePackageManager) {
    Translator->Set(UpdateOfferViewModel::PackageManagedKey, QStringLiteral("Updates come through the package manager."));
    Service->PackageManaged = true;
    Notifier->ApplyRecommendedFromUpdater(Updates::AppUpdateInfo{"1.9.0", ""});
    const auto offer = MakeOffer();
    EXPECT_TRUE(offer->IsOffered());
    EXPECT_TRUE(offer->IsPackageManaged());
    EXPECT_EQ(offer->OfferText(), QStringLiteral("Updates come through the package manager."));
    EXPECT_FALSE(CanExecute(offer->InstallCommand()));
    QCoro::waitFor(offer->InstallAsync());
    EXPECT_FALSE(Service->Checking.load());
    EXPECT_EQ(Service->Downloads.load(), 0);
    EXPECT_TRUE(CanExecute(offer->LaterCommand()));
}

} // namespace
