/*
 * Plays user and host actions against a NumericStepper and checks the value, the shown text and
 * the validation message that result. The first test is table driven: a case gives bounds, places
 * and a start value, then a list of steps runs in order on one stepper, with a check after every
 * step. A second table sends single texts to a signed and to an unsigned field. The remaining
 * tests cover a new stepper's defaults, reading numbers set as doubles, the hint and the change
 * signals. Value and text are checked separately throughout, because a refused text stays visible
 * while the value keeps a number that was accepted.
 */
#include "Norv/Vorerev/App/Controls/NumericStepper.h"

#include <QSignalSpy>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace Norv::Vorerev::App::Controls {
namespace {

using Norv::Base::Decimal;

// One user or host action on the stepper.
struct Act {
    // Enter and FocusLoss end in the same call but stay separate, so that a failing case reads
    // like the user's actions. The kinds starting with Host stand for the owner of the control
    // setting a property, which follows other rules than typing: a host value may be finer than
    // the field's places, a typed one may not.
    enum Kind { Type, Enter, Escape, Up, Down, FocusLoss, HostValue, HostMin, HostMax, HostPlaces } What;
    // Holds the typed text, or the new value or bound for a host action. Number is read for
    // HostPlaces alone, which is why those rows pass {} here first.
    QString Text = {};
    int Number = 0;
};

// The state after one step. Value is compared as the property's text, so "1.25" and "1.250" would
// count as different; Display is the raw content of the box.
struct Expect {
    QString Value;
    QString Display;
    QString Message;   // empty: no error
};

// Steps build on each other: the expectation describes the stepper after this action and all those
// before it in the case.
struct Step {
    Act Action;
    Expect After;
};

// One stepper's life from setup to last step. An invalid Min or Max leaves that bound untouched,
// and the messages then show it as -∞ or ∞.
struct Case {
    const char* Name;
    QVariant Min;
    QVariant Max;
    int Places;
    QString Start;
    std::vector<Step> Steps;
};

// Maps an action to the call that carries it out. Host values and bounds go through setProperty as
// text, so the conversion from QVariant is exercised along with the rule under test.
void Perform(NumericStepper& stepper, const Act& act) {
    switch (act.What) {
    // Typing replaces the whole text, not one character: entering 12 by hand is the two actions
    // "1" and "12", and the stepper judges both.
    case Act::Type: stepper.SetDisplayText(act.Text); break;
    case Act::Enter: stepper.commitText(); break;
    // Escape is no plain undo. With 4 as the start, a valid 7 stays 7, but 10 followed by 10x goes
    // back to 4, because the text was wrong when the edit was dropped.
    case Act::Escape: stepper.discardText(); break;
    case Act::Up: stepper.increment(); break;
    case Act::Down: stepper.decrement(); break;
    case Act::FocusLoss: stepper.commitText(); break;
    // Text that is no number, such as "two", must leave the value alone, and a valid one replaces
    // whatever the user was typing.
    case Act::HostValue: stepper.setProperty("value", act.Text); break;
    case Act::HostMin: stepper.setProperty("min", act.Text); break;
    // A new bound marks the value but does not move it: 8 under a maximum of 6 stays 8 with an
    // error, and raising the maximum to 9 clears the error.
    case Act::HostMax: stepper.setProperty("max", act.Text); break;
    // A negative count acts like zero places: 2 is shown as "2.000" at 3 places and as "2" again
    // at -1.
    case Act::HostPlaces: stepper.SetDecimalPlaces(act.Number); break;
    }
}

// The ends of the Decimal range, which are also a new stepper's bounds. Starting from them shows
// that a step past the end stays on the end.
const QString Max = QString::fromStdString(Decimal::MaxValue().ToString());
const QString Min = QString::fromStdString(Decimal::MinValue().ToString());

// The messages of a field without bounds and without places, which takes negatives.
const QString NotANumber = QStringLiteral(
    "Not a number: type digits and a leading '-' only (no spaces, commas or exponents), a whole number between -∞ and ∞.");
// Empty text has a message of its own, apart from NotANumber, although both leave the value
// unchanged.
const QString Blank = QStringLiteral("Enter a whole number between -∞ and ∞.");
const QString NotWhole = QStringLiteral("Must be a whole number between -∞ and ∞.");
// Also expected for a number too large for Decimal in an open field: such text is well formed, so
// it is reported as out of range and not as malformed.
const QString Unbounded = QStringLiteral("Must be between -∞ and ∞.");

// Steps are worked out from what the box shows if that is a number, otherwise from the value.
// Typed 500 over a value of 50, maximum 100: Down gives 499, held to 100. Empty text over 5: Up
// gives 6.
TEST(NumericStepperTests, TypingSteppingAndCommittingFollowTheRules) {
    // An invalid QVariant, which the setup loop below takes as "do not set this bound".
    const QVariant none;
    // Two rows need working out. With min 10 and max 5, Up from 7 gives 8; the maximum wins, so
    // the value is 5, and the message stays because 5 is below 10. With a host value of 2.5 in a
    // whole-number field, Down gives 1.5, which is written as 2: a step is fitted to the places,
    // whereas typed text with too many decimals is refused.
    const std::vector<Case> cases = {
        {"twelve over a bound of ten", 0, 10, 0, "0",
         {{{Act::Type, "1"}, {"1", "1", ""}},
          {{Act::Type, "12"}, {"1", "12", "Must be between 0 and 10."}},
          // Enter keeps the text and puts back the value from before the edit, never the
          // prefix "1" and never the bound.
          {{Act::Enter}, {"0", "12", "Must be between 0 and 10."}}}},
        {"not a number, then escape", none, none, 0, "4",
         {{{Act::Type, "abc"}, {"4", "abc", NotANumber}},
          {{Act::Escape}, {"4", "4", ""}}}},
        {"not a number stays marked after focus loss", none, none, 0, "4",
         {{{Act::Type, "abc"}, {"4", "abc", NotANumber}},
          {{Act::FocusLoss}, {"4", "abc", NotANumber}}}},
        {"empty text steps from the value", none, none, 0, "5",
         {{{Act::Type, ""}, {"5", "", Blank}},
          {{Act::Up}, {"6", "6", ""}}}},
        // Typed text is never read as another number: no group separators, spaces or trailing signs.
        {"comma refused", none, none, 0, "0",
         {{{Act::Type, "1,5"}, {"0", "1,5", NotANumber}}, {{Act::Enter}, {"0", "1,5", NotANumber}}}},
        {"white space around refused", none, none, 0, "0",
         {{{Act::Type, " 7 "}, {"0", " 7 ", NotANumber}}, {{Act::FocusLoss}, {"0", " 7 ", NotANumber}}}},
        {"trailing sign refused", none, none, 0, "0",
         {{{Act::Type, "7-"}, {"0", "7-", NotANumber}}, {{Act::Up}, {"1", "1", ""}}}},
        {"exponent refused", none, none, 0, "2",
         {{{Act::Type, "1e3"}, {"2", "1e3", NotANumber}},
          {{Act::Type, "1E3"}, {"2", "1E3", NotANumber}}}},
        {"currency and parentheses refused", none, none, 0, "2",
         {{{Act::Type, "$5"}, {"2", "$5", NotANumber}},
          {{Act::Type, "(5)"}, {"2", "(5)", NotANumber}}}},
        {"beyond the decimal range", none, none, 0, "2",
         {{{Act::Type, "79228162514264337593543950336"}, {"2", "79228162514264337593543950336", Unbounded}},
          {{Act::FocusLoss}, {"2", "79228162514264337593543950336", Unbounded}}}},
        {"two places keep the typed text until commit", none, none, 2, "3",
         {{{Act::HostValue, "3"}, {"3", "3.00", ""}},
          {{Act::Type, "3.5"}, {"3.5", "3.5", ""}},
          {{Act::Enter}, {"3.5", "3.50", ""}}}},
        {"two places, escape reformats", none, none, 2, "3",
         {{{Act::Type, "3.5"}, {"3.5", "3.5", ""}}, {{Act::Escape}, {"3.5", "3.50", ""}}}},
        // A finer number than the field holds is refused, never rounded into a value nobody typed.
        {"a typed fraction in a whole-number field is refused", none, none, 0, "0",
         {{{Act::Type, "1.5"}, {"0", "1.5", NotWhole}},
          {{Act::Enter}, {"0", "1.5", NotWhole}},
          {{Act::Type, "-2.5"}, {"0", "-2.5", NotWhole}},
          {{Act::Type, "2.0"}, {"2", "2.0", ""}}}},
        {"a third decimal at two places is refused", none, none, 2, "0",
         {{{Act::Type, "1.005"}, {"0", "1.005", "Use at most 2 decimal places (a number between -∞ and ∞)."}},
          {{Act::FocusLoss}, {"0", "1.005", "Use at most 2 decimal places (a number between -∞ and ∞)."}},
          {{Act::Type, "1.250"}, {"1.25", "1.250", ""}},
          {{Act::FocusLoss}, {"1.25", "1.25", ""}}}},
        {"numerically equal text is not assigned", none, none, 0, "1",
         {{{Act::Type, "1.0"}, {"1", "1.0", ""}}, {{Act::Enter}, {"1", "1", ""}}}},
        {"lower bound only reads infinity above", 0, none, 0, "0",
         {{{Act::Type, "-1"}, {"0", "-1", "Must be between 0 and ∞."}}}},
        {"upper bound only reads minus infinity below", none, 0, 0, "0",
         {{{Act::Type, "1"}, {"0", "1", "Must be between -∞ and 0."}}}},
        {"bounds in the message take the places", 0.5, 10, 2, "1",
         {{{Act::Type, "11"}, {"1", "11", "Must be between 0.50 and 10.00."}}}},
        {"min above max takes max", 10, 5, 0, "7", {{{Act::Up}, {"5", "5", "Must be between 10 and 5."}}}},
        {"host bound change revalidates without moving the value", none, none, 0, "0",
         {{{Act::Type, "8"}, {"8", "8", ""}},
          {{Act::HostMax, "6"}, {"8", "8", "Must be between -∞ and 6."}},
          {{Act::HostMax, "9"}, {"8", "8", ""}}}},
        {"plus at max stays and reformats", 0, 100, 0, "100",
         {{{Act::Type, "100.0"}, {"100", "100.0", ""}}, {{Act::Up}, {"100", "100", ""}}}},
        {"minus from typed 500 above max", 0, 100, 0, "50",
         {{{Act::Type, "500"}, {"50", "500", "Must be between 0 and 100."}}, {{Act::Down}, {"100", "100", ""}}}},
        {"an out-of-range commit keeps the text and the value", 0, 10, 0, "5",
         {{{Act::Type, "-3"}, {"5", "-3", "Must be between 0 and 10."}},
          {{Act::FocusLoss}, {"5", "-3", "Must be between 0 and 10."}}}},
        // A prefix taken while typing is not what was typed once the field is left.
        {"a valid prefix is put back when the text goes wrong", none, none, 0, "4",
         {{{Act::Type, "1"}, {"1", "1", ""}}, {{Act::Type, "10"}, {"10", "10", ""}},
          {{Act::Type, "10-"}, {"10", "10-", NotANumber}},
          {{Act::FocusLoss}, {"4", "10-", NotANumber}},
          {{Act::Type, "10"}, {"10", "10", ""}}, {{Act::Type, "10x"}, {"10", "10x", NotANumber}},
          {{Act::Escape}, {"4", "4", ""}}}},
        {"escape after a valid text keeps it as the value", none, none, 0, "4",
         {{{Act::Type, "7"}, {"7", "7", ""}}, {{Act::Escape}, {"7", "7", ""}}}},
        {"step sum beyond the range saturates up", none, none, 0, Max,
         {{{Act::Up}, {Max, Max, ""}}}},
        {"step sum beyond the range saturates down", none, none, 0, Min,
         {{{Act::Down}, {Min, Min, ""}}}},
        {"host value while typing replaces the text", none, none, 0, "0",
         {{{Act::Type, "3"}, {"3", "3", ""}}, {{Act::Type, "3x"}, {"3", "3x", NotANumber}},
          {{Act::HostValue, "9"}, {"9", "9", ""}}}},
        {"host digit count reformats", none, none, 0, "2",
         {{{Act::HostPlaces, {}, 3}, {"2", "2.000", ""}}, {{Act::HostPlaces, {}, -1}, {"2", "2", ""}}}},
        {"host text that is no number keeps the value", none, none, 0, "2",
         {{{Act::HostValue, "two"}, {"2", "2", ""}}}},
        // A host value finer than the digit count is shown whole and never rounded back.
        {"a finer host value survives focus and Enter", 0, 10, 0, "0",
         {{{Act::HostValue, "2.5"}, {"2.5", "2.5", ""}},
          {{Act::FocusLoss}, {"2.5", "2.5", ""}},
          {{Act::Enter}, {"2.5", "2.5", ""}},
          {{Act::Escape}, {"2.5", "2.5", ""}}}},
        {"a finer host value at two places", none, none, 2, "0",
         {{{Act::HostValue, "1.005"}, {"1.005", "1.005", ""}}, {{Act::FocusLoss}, {"1.005", "1.005", ""}},
          {{Act::HostValue, "1.5"}, {"1.5", "1.50", ""}}}},
        {"what the user types over it is held to the field's places", 0, 10, 0, "0",
         {{{Act::HostValue, "2.5"}, {"2.5", "2.5", ""}},
          {{Act::Type, "2.5"}, {"2.5", "2.5", "Must be a whole number between 0 and 10."}},
          {{Act::FocusLoss}, {"2.5", "2.5", "Must be a whole number between 0 and 10."}},
          {{Act::Type, "3"}, {"3", "3", ""}}}},
        {"what the user steps from it is written", 0, 10, 0, "0",
         {{{Act::HostValue, "2.5"}, {"2.5", "2.5", ""}}, {{Act::Down}, {"2", "2", ""}}}},
        {"after a commit the text is the value's again", 0, 10, 0, "0",
         {{{Act::Type, "4"}, {"4", "4", ""}}, {{Act::Enter}, {"4", "4", ""}},
          {{Act::HostValue, "4.5"}, {"4.5", "4.5", ""}}, {{Act::FocusLoss}, {"4.5", "4.5", ""}}}},
    };
    for (const Case& c : cases) {
        // A fresh stepper per case, so no bound, text or pre-edit value carries over from the case
        // before.
        NumericStepper stepper;
        // Skipping the call matters: setting an invalid variant would test a reset instead of a
        // bound that was never touched.
        if (c.Min.isValid()) {
            stepper.setProperty("min", c.Min);
        }
        if (c.Max.isValid()) {
            stepper.setProperty("max", c.Max);
        }
        stepper.SetDecimalPlaces(c.Places);
        // Set last, so the start value meets the bounds and places of the case. It arrives as a
        // host value, hence a start outside the bounds is not refused.
        stepper.setProperty("value", c.Start);
        int index = 0;
        for (const Step& step : c.Steps) {
            Perform(stepper, step.Action);
            // Counts from 1, so "step 2" in a failure is the second entry of the case's list.
            const std::string where = std::string(c.Name) + ", step " + std::to_string(++index);
            EXPECT_EQ(stepper.property("value").toString(), step.After.Value) << where;
            EXPECT_EQ(stepper.DisplayText(), step.After.Display) << where;
            // The flag is derived from the expected message, which ties the two together: an error
            // without a message, or a message without an error, fails here.
            EXPECT_EQ(stepper.HasValidationError(), !step.After.Message.isEmpty()) << where;
            EXPECT_EQ(stepper.ValidationMessage(), step.After.Message) << where;
        }
    }
}

// What a user may type into a field that takes negatives (a profit amount) and into one that
// does not (a count): the value after the text, or nullopt when the text is refused.
TEST(NumericStepperTests, TypedTextIsStrictDigitsOnePointAndALeadingMinus) {
    // One text with its outcome in both kinds of field. An empty optional means refused, which
    // differs from an accepted zero: "-0" gives "0" in the signed field and is refused in the
    // unsigned one, where a minus has no place.
    struct Typed {
        const char* Text;
        std::optional<const char*> Signed;    // min -100000, two places
        std::optional<const char*> Unsigned;  // min 0, no places
    };
    const std::optional<const char*> refused;
    const Typed cases[] = {
        {"-12,5", refused, refused},
        {"10-", refused, refused},
        {"1e3", refused, refused},
        {"0x10", refused, refused},
        {" 5 ", refused, refused},
        {"\uFF11\uFF12", refused, refused},  // full-width digits
        {"1.2.3", refused, refused},
        {"+5", refused, refused},
        {"--5", refused, refused},
        {"-", refused, refused},
        {"", refused, refused},
        {"-12.5", "-12.5", refused},
        {"-0", "0", refused},
        {"12.", "12", "12"},
        {".5", "0.5", refused},
        {"12.345", refused, refused},
        {"00012.50", "12.50", refused},
        {"007", "7", "7"},
        {"42", "42", "42"},
    };
    for (const Typed& c : cases) {
        // Both fields share the maximum of 100000, so what separates them is the sign and the
        // places: ".5" is 0.5 with two places and refused with none.
        for (const bool negatives : {true, false}) {
            NumericStepper stepper;
            stepper.setProperty("min", negatives ? "-100000" : "0");
            stepper.setProperty("max", "100000");
            stepper.SetDecimalPlaces(negatives ? 2 : 0);
            // No accepted row results in 3, so a value still at 3 proves a refusal and cannot be
            // mistaken for a successful parse.
            stepper.setProperty("value", "3");
            const QString text = QString::fromUtf8(c.Text);
            stepper.SetDisplayText(text);
            const std::optional<const char*>& expected = negatives ? c.Signed : c.Unsigned;
            const std::string where = std::string("\"") + c.Text + (negatives ? "\" signed" : "\" unsigned");
            // Holds for accepted and refused texts alike: typing "007" sets 7 but leaves "007" in
            // the box until a commit.
            EXPECT_EQ(stepper.DisplayText(), text) << where;
            if (expected) {
                EXPECT_FALSE(stepper.HasValidationError()) << where;
                EXPECT_EQ(stepper.Value(), Decimal::Parse(*expected)) << where;
            } else {
                EXPECT_TRUE(stepper.HasValidationError()) << where;
                EXPECT_FALSE(stepper.ValidationMessage().isEmpty()) << where;
                EXPECT_EQ(stepper.Value(), Decimal(3)) << where;
                // Nor on commit: the text stays as typed and marked, the value as it was.
                stepper.commitText();
                // Here no valid prefix came first, so the value before the edit and the current
                // value are both 3.
                EXPECT_EQ(stepper.Value(), Decimal(3)) << where;
                EXPECT_EQ(stepper.DisplayText(), text) << where;
                EXPECT_TRUE(stepper.HasValidationError()) << where;
            }
        }
    }
}

// The default bounds are real numbers, the ends of the Decimal range, and not empty values, so a
// reader of min or max gets a number even on an open field.
TEST(NumericStepperTests, ANewStepperShowsZeroWithNoErrorAndNoHint) {
    NumericStepper stepper;
    EXPECT_EQ(stepper.DisplayText(), "0");
    EXPECT_FALSE(stepper.HasValidationError());
    EXPECT_TRUE(stepper.ValidationMessage().isEmpty());
    EXPECT_FALSE(stepper.HintIsVisible());
    EXPECT_EQ(stepper.property("min").toString(), Min);
    EXPECT_EQ(stepper.property("max").toString(), Max);
    EXPECT_EQ(stepper.property("step").toString(), "1");
}

// A double such as 0.01 has no exact binary form. Taking its shortest decimal text gives exactly
// 0.01; converting the binary value digit by digit would carry a tiny error into every step.
TEST(NumericStepperTests, MarkupNumbersAreReadByTheirShortestText) {
    NumericStepper stepper;
    stepper.setProperty("step", 0.01);
    stepper.setProperty("min", 0.1);
    stepper.setProperty("max", 3);
    EXPECT_EQ(stepper.property("step").toString(), "0.01");
    EXPECT_EQ(stepper.property("min").toString(), "0.1");
    EXPECT_EQ(stepper.property("max").toString(), "3");
    stepper.SetDecimalPlaces(2);
    stepper.setProperty("value", "0.1");
    for (int i = 0; i < 20; ++i) {
        stepper.increment();
    }
    // Twenty steps of 0.01 from 0.1: exactly 0.3, never a binary neighbour.
    EXPECT_EQ(stepper.Value(), Decimal::Parse("0.3"));
    EXPECT_EQ(stepper.DisplayText(), "0.30");
    // An invalid variant puts the step back to its default of 1 and does not leave 0.01 in force.
    stepper.setProperty("step", QVariant());
    EXPECT_EQ(stepper.property("step").toString(), "1");
}

TEST(NumericStepperTests, HintHidesWhileAnErrorShowsAndReturnsAfter) {
    NumericStepper stepper;
    // Created before the hint is set, so the first appearance counts too: shown by SetHint, hidden
    // by "x", shown again by "4", which makes the three signals expected at the end.
    QSignalSpy hintVisible(&stepper, &NumericStepper::hintIsVisibleChanged);
    stepper.SetHint("Points of basis");
    EXPECT_TRUE(stepper.HintIsVisible());
    stepper.SetDisplayText("x");
    EXPECT_FALSE(stepper.HintIsVisible());
    stepper.SetDisplayText("4");
    EXPECT_TRUE(stepper.HintIsVisible());
    EXPECT_EQ(hintVisible.count(), 3);
}

// "2." already reads as 2, so the value moves from 0 to 2 at once. The text must not be rewritten
// to "2" meanwhile, or the user could never type the digits after the point.
TEST(NumericStepperTests, TypedCommitsKeepTheTextAndAnnounceTheValueOnce) {
    NumericStepper stepper;
    QSignalSpy value(&stepper, &NumericStepper::valueChanged);
    QSignalSpy display(&stepper, &NumericStepper::displayTextChanged);
    stepper.SetDisplayText("2.");
    EXPECT_EQ(value.count(), 1);
    // A second signal here would mean that the new value had been formatted back into the box.
    EXPECT_EQ(display.count(), 1);
    EXPECT_EQ(stepper.DisplayText(), "2.");
    // The same value again: nothing to announce.
    stepper.SetDisplayText("2.0");
    EXPECT_EQ(value.count(), 1);
}

} // namespace
} // namespace Norv::Vorerev::App::Controls
