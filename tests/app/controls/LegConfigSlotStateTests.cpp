/*
 * Checks when a leg slot treats an account as reserved and what it does then. The plain test
 * decides from the role, the slot's own list, the row's list and an account id. The other cases
 * connect a LegConfigSlotState to a fake leg row and change role, ids or account from either side;
 * a reserved account is then cleared by writing null back to the row. Rows of another kind and
 * destroyed rows count as none.
 */
#include "Norv/Vorerev/App/Controls/LegConfigSlotState.h"

#include "Norv/Testing/Ui/FakeWizardLegSlot.h"

#include <QSignalSpy>
#include <QStringList>
#include <QVariantList>

#include <gtest/gtest.h>

namespace Norv::Vorerev::App::Controls {
namespace {

using Norv::Testing::Ui::FakeWizardLegSlot;

constexpr int A = LegConfigSlotState::LegA;
constexpr int B = LegConfigSlotState::LegB;
constexpr int C = LegConfigSlotState::LegC;

TEST(LegConfigSlotStateTests, ReservedTestByRoleIdsAndExactText) {
    // Qt tells an invalid variant from a valid one that holds nullptr. Both mean that there is no
    // own list, so the row's ids are read.
    const QVariant unset;
    const QVariant null = QVariant::fromValue(nullptr);
    const QVariant rowIds = QStringList{"acc-1", "acc-2"};
    // An own list replaces the row's ids even when it is empty; the two are never combined.
    // QVariant can convert 42 to "42" and a bare text to a one-item list, so those rows require
    // the stored types to be looked at before any conversion.
    const struct {
        const char* Name;
        int Role;
        QVariant Own;
        QVariant Row;
        QString Id;
        bool Reserved;
    } cases[] = {
        {"C, the row's id", C, unset, rowIds, "acc-2", true},
        {"C, not listed", C, unset, rowIds, "acc-3", false},
        {"C, other letter case", C, unset, rowIds, "ACC-1", false},
        {"C, no ids at all", C, unset, unset, "acc-1", false},
        {"A never reserves", A, unset, rowIds, "acc-1", false},
        {"B never reserves", B, QStringList{"acc-1"}, rowIds, "acc-1", false},
        {"role outside the three", 7, unset, rowIds, "acc-1", false},
        {"own list wins", C, QStringList{"acc-9"}, rowIds, "acc-1", false},
        {"own list reserves", C, QStringList{"acc-9"}, rowIds, "acc-9", true},
        {"own empty list reserves nothing", C, QStringList{}, rowIds, "acc-1", false},
        {"own empty variant list reserves nothing", C, QVariantList{}, rowIds, "acc-1", false},
        {"own null reads the row's", C, null, rowIds, "acc-1", true},
        {"non-text items never match", C, QVariantList{42, QVariant(), true, "acc-5"}, unset, "42", false},
        {"a text item after others", C, QVariantList{42, QVariant(), "acc-5"}, unset, "acc-5", true},
        {"a bare text is no sequence", C, QString("acc-1"), unset, "acc-1", false},
        {"an empty id against an empty item", C, QStringList{""}, unset, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(LegConfigSlotState::IsAccountReserved(c.Role, c.Own, c.Row, c.Id), c.Reserved);
    }
}

class Account : public QObject {
public:
    explicit Account(const QString& id, QObject* parent = nullptr) : QObject(parent) { setProperty("AccountId", id); }
};

// Members are destroyed in reverse order, so the state goes first, while the row and the accounts
// it refers to still exist.
struct LegFixture {
    FakeWizardLegSlot row;
    QObject acc1, acc2;
    LegConfigSlotState state;

    LegFixture() {
        // Dynamic properties stand for the account rows' members.
        acc1.setProperty("AccountId", QString("acc-1"));
        acc1.setProperty("AccountPickerDisplay", QString("#5512093 ICMarkets-Live07"));
        acc1.setProperty("PlatformLabel", QString("MT4"));
        acc2.setProperty("AccountId", QString("acc-2"));
        row.SetKey("C");
        row.SetEligibleAccounts({&acc1, &acc2});
        // The role and row come last, when the row already has its key and accounts.
        state.SetRole(C);
        state.SetRow(&row);
    }
};

// The leg's account becoming a reserved one, by any path, is cleared once, and the
// clearing's own notifications do not clear again.
TEST(LegConfigSlotStateTests, AReservedAccountIsClearedOnceWhicheverWayItArrives) {
    LegFixture f;
    QSignalSpy accountChanges(&f.row, &FakeWizardLegSlot::AccountChanged);

    f.row.SetAccount(&f.acc1);
    EXPECT_EQ(f.state.AccountIndex(), 0);
    // The display text and the platform label are joined with a middle dot, a non-ASCII character,
    // hence the UTF-8 conversion.
    EXPECT_EQ(f.state.AccountSubtitle(), QString::fromUtf8("#5512093 ICMarkets-Live07 · MT4"));

    // The row's reserved ids arrive (legs A and B were chosen).
    f.row.SetDisabledAccountIds({"acc-1"});
    EXPECT_EQ(f.row.Account(), nullptr);
    EXPECT_EQ(f.state.AccountIndex(), -1);
    EXPECT_EQ(f.state.AccountSubtitle(), "");
    // One change for setting the account and one for clearing it. A clearing that triggered itself
    // again would raise the count.
    EXPECT_EQ(accountChanges.count(), 2);

    // A binding sets a reserved account again.
    f.row.SetAccount(&f.acc1);
    EXPECT_EQ(f.row.Account(), nullptr);
    // Two more, again one for the set and one for the clearing.
    EXPECT_EQ(accountChanges.count(), 4);

    // The user picks one: a reserved one is refused, a free one taken.
    EXPECT_FALSE(f.state.pick(QVariant::fromValue<QObject*>(&f.acc1)));
    EXPECT_EQ(f.row.Account(), nullptr);
    EXPECT_TRUE(f.state.pick(QVariant::fromValue<QObject*>(&f.acc2)));
    EXPECT_EQ(f.row.Account(), &f.acc2);
    // The index is the position among the eligible accounts, where this one is second.
    EXPECT_EQ(f.state.AccountIndex(), 1);

    // The own list takes over: the account now reserved goes; an empty own list frees all.
    f.state.SetDisabledAccountIds(QVariantList{"acc-2"});
    EXPECT_EQ(f.row.Account(), nullptr);
    // The row still lists acc-1 as disabled. The pick below succeeds only because the empty own
    // list stands in place of the row's.
    f.state.SetDisabledAccountIds(QVariantList{});
    EXPECT_TRUE(f.state.pick(QVariant::fromValue<QObject*>(&f.acc1)));
    EXPECT_EQ(f.row.Account(), &f.acc1);
}

TEST(LegConfigSlotStateTests, RoleChangesDecideWhetherTheAccountStays) {
    LegFixture f;
    // The role is changed before the account is set; under leg C it would be cleared at once.
    f.state.SetRole(A);
    f.row.SetDisabledAccountIds({"acc-1"});
    f.row.SetAccount(&f.acc1);
    EXPECT_EQ(f.row.Account(), &f.acc1);
    QSignalSpy marks(&f.state, &LegConfigSlotState::marksChanged);
    // Neither the ids nor the account change here, so the role change alone must cause the new
    // check.
    f.state.SetRole(C);
    EXPECT_EQ(f.row.Account(), nullptr);
    // Only a lower bound, so the case does not depend on how many notifications one role change
    // sends.
    EXPECT_GE(marks.count(), 1);
}

TEST(LegConfigSlotStateTests, ARowThatIsNoLegRowCountsAsNone) {
    QObject other;
    // The object does have a property called `Account`, so finding that name is not enough to
    // accept it as a leg row.
    other.setProperty("Account", QVariant::fromValue<QObject*>(&other));
    LegConfigSlotState state;
    state.SetRole(C);
    state.SetRow(&other);
    EXPECT_FALSE(state.HasRow());
    EXPECT_EQ(state.AccountIndex(), -1);
    EXPECT_EQ(state.AccountSubtitle(), "");
    // Nothing to write to, nothing reserved.
    EXPECT_TRUE(state.pick(QVariant::fromValue<QObject*>(&other)));
}

TEST(LegConfigSlotStateTests, ADestroyedRowIsLetGo) {
    LegConfigSlotState state;
    {
        // The inner scope ends the row's life while the state is still connected to it.
        FakeWizardLegSlot row;
        state.SetRow(&row);
        EXPECT_TRUE(state.HasRow());
    }
    EXPECT_FALSE(state.HasRow());
    // Reading the index after the row is gone must give the no-row value and not touch the
    // destroyed object.
    EXPECT_EQ(state.AccountIndex(), -1);
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
