/*
 * Gives QML bindings typed reads of the theme dictionaries. Each token or brush getter passes its
 * own name as the key to one of five private converters, which fetch the value for the current
 * variant and turn it into a number, milliseconds, an easing curve, a colour or a gradient. The
 * shared state is m_dark: the constructor seeds it from the theme manager, Refresh updates it on
 * the manager's signal, and IsDark and Variant both read it. After a change only properties with a
 * NOTIFY signal are read again, so a value that differs between light and dark must not be
 * declared CONSTANT.
 */
#pragma once

#include "Norv/Vorerev/App/Theme/ThemeResources.h"
#include "ThemeGradient.h"

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringView>

namespace Norv::Vorerev::App {

class ThemeManager;

// The theme for QML: one property per theme key, named as the key. Tokens are numbers
// (corner radii and borders as their one uniform value), durations in milliseconds and
// easing curves, all constant; brushes are a colour, or a ThemeGradient for the two
// gradients, and follow the variant the theme manager actually shows, so bindings repaint
// on a switch without any item being rebuilt. A key no dictionary defines is simply not a
// property (Theme[key] is undefined). One instance per engine, bound to the theme manager
// the host installed (FoundationQmlHost).
class Theme final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool IsDark READ IsDark NOTIFY IsDarkChanged)
    Q_PROPERTY(qreal NorvSpacingXXS READ NorvSpacingXXS CONSTANT)
    Q_PROPERTY(qreal NorvSpacingXS READ NorvSpacingXS CONSTANT)
    Q_PROPERTY(qreal NorvSpacingS READ NorvSpacingS CONSTANT)
    Q_PROPERTY(qreal NorvSpacingM READ NorvSpacingM CONSTANT)
    Q_PROPERTY(qreal NorvSpacingL READ NorvSpacingL CONSTANT)
    Q_PROPERTY(qreal NorvSpacingXL READ NorvSpacingXL CONSTANT)
    Q_PROPERTY(qreal NorvSpacingXXL READ NorvSpacingXXL CONSTANT)
    Q_PROPERTY(qreal NorvSpacing3XL READ NorvSpacing3XL CONSTANT)
    Q_PROPERTY(qreal NorvFontSizeCaption READ NorvFontSizeCaption CONSTANT)
    Q_PROPERTY(qreal NorvFontSizeMicro READ NorvFontSizeMicro CONSTANT)
    Q_PROPERTY(qreal NorvFontSizeBody READ NorvFontSizeBody CONSTANT)
    Q_PROPERTY(qreal NorvFontSizeBodyLarge READ NorvFontSizeBodyLarge CONSTANT)
    Q_PROPERTY(qreal NorvFontSizeTitle READ NorvFontSizeTitle CONSTANT)
    Q_PROPERTY(qreal NorvFontSizeHeading READ NorvFontSizeHeading CONSTANT)
    Q_PROPERTY(qreal NorvFontSizeHeadingLarge READ NorvFontSizeHeadingLarge CONSTANT)
    Q_PROPERTY(qreal NorvFontSizeDisplay READ NorvFontSizeDisplay CONSTANT)
    Q_PROPERTY(qreal NorvFontSizeDisplayLarge READ NorvFontSizeDisplayLarge CONSTANT)
    Q_PROPERTY(qreal NorvLetterSpacingTight READ NorvLetterSpacingTight CONSTANT)
    Q_PROPERTY(qreal NorvLetterSpacingNormal READ NorvLetterSpacingNormal CONSTANT)
    Q_PROPERTY(qreal NorvLetterSpacingWide READ NorvLetterSpacingWide CONSTANT)
    Q_PROPERTY(qreal NorvLetterSpacingEyebrow READ NorvLetterSpacingEyebrow CONSTANT)
    Q_PROPERTY(qreal NorvLineHeightTight READ NorvLineHeightTight CONSTANT)
    Q_PROPERTY(qreal NorvLineHeightHeading READ NorvLineHeightHeading CONSTANT)
    Q_PROPERTY(qreal NorvLineHeightBody READ NorvLineHeightBody CONSTANT)
    Q_PROPERTY(qreal NorvRadiusXS READ NorvRadiusXS CONSTANT)
    Q_PROPERTY(qreal NorvRadiusS READ NorvRadiusS CONSTANT)
    Q_PROPERTY(qreal NorvRadiusM READ NorvRadiusM CONSTANT)
    Q_PROPERTY(qreal NorvRadiusL READ NorvRadiusL CONSTANT)
    Q_PROPERTY(qreal NorvRadiusXL READ NorvRadiusXL CONSTANT)
    Q_PROPERTY(qreal NorvRadiusPill READ NorvRadiusPill CONSTANT)
    Q_PROPERTY(qreal NorvRadius2XL READ NorvRadius2XL CONSTANT)
    Q_PROPERTY(qreal NorvRadiusFullPill READ NorvRadiusFullPill CONSTANT)
    Q_PROPERTY(qreal NorvIconSizeXS READ NorvIconSizeXS CONSTANT)
    Q_PROPERTY(qreal NorvIconSizeS READ NorvIconSizeS CONSTANT)
    Q_PROPERTY(qreal NorvIconSizeM READ NorvIconSizeM CONSTANT)
    Q_PROPERTY(qreal NorvIconSizeL READ NorvIconSizeL CONSTANT)
    Q_PROPERTY(qreal NorvIconSizeXL READ NorvIconSizeXL CONSTANT)
    Q_PROPERTY(qreal NorvControlHeightS READ NorvControlHeightS CONSTANT)
    Q_PROPERTY(qreal NorvControlHeightM READ NorvControlHeightM CONSTANT)
    Q_PROPERTY(qreal NorvControlHeightL READ NorvControlHeightL CONSTANT)
    Q_PROPERTY(qreal NorvControlHeightXL READ NorvControlHeightXL CONSTANT)
    Q_PROPERTY(qreal NorvBorderHairline READ NorvBorderHairline CONSTANT)
    Q_PROPERTY(qreal NorvBorderThin READ NorvBorderThin CONSTANT)
    Q_PROPERTY(qreal NorvBorderMedium READ NorvBorderMedium CONSTANT)
    Q_PROPERTY(int NorvDurationInstant READ NorvDurationInstant CONSTANT)
    Q_PROPERTY(int NorvDurationFast READ NorvDurationFast CONSTANT)
    Q_PROPERTY(int NorvDurationStandard READ NorvDurationStandard CONSTANT)
    Q_PROPERTY(int NorvDurationNormal READ NorvDurationNormal CONSTANT)
    Q_PROPERTY(int NorvDurationRelaxed READ NorvDurationRelaxed CONSTANT)
    Q_PROPERTY(int NorvDurationReveal READ NorvDurationReveal CONSTANT)
    Q_PROPERTY(int NorvDurationSpring READ NorvDurationSpring CONSTANT)
    Q_PROPERTY(int NorvDurationSlow READ NorvDurationSlow CONSTANT)
    Q_PROPERTY(QEasingCurve NorvEasingSpring READ NorvEasingSpring CONSTANT)
    Q_PROPERTY(QEasingCurve NorvEasingStandard READ NorvEasingStandard CONSTANT)
    Q_PROPERTY(QEasingCurve NorvEasingEmphasisedDecel READ NorvEasingEmphasisedDecel CONSTANT)
    Q_PROPERTY(QEasingCurve NorvEasingEmphasisedAccel READ NorvEasingEmphasisedAccel CONSTANT)
    Q_PROPERTY(QEasingCurve NorvEasingLinear READ NorvEasingLinear CONSTANT)
    Q_PROPERTY(QColor NorvAppBgBrush READ NorvAppBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvBgDeepBrush READ NorvBgDeepBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvTitlebarBrush READ NorvTitlebarBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvLoginBackdropBrush READ NorvLoginBackdropBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvHeaderBgBrush READ NorvHeaderBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvPanelBgBrush READ NorvPanelBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvPanelAltBgBrush READ NorvPanelAltBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvPopoverBgBrush READ NorvPopoverBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvWorkspaceBgBrush READ NorvWorkspaceBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvFooterBgBrush READ NorvFooterBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvControlBgBrush READ NorvControlBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvControlHoverBrush READ NorvControlHoverBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvControlPressedBrush READ NorvControlPressedBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvBorderBrush READ NorvBorderBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvStrongBorderBrush READ NorvStrongBorderBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvInsetHighlightBrush READ NorvInsetHighlightBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvTextBrush READ NorvTextBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvInk2Brush READ NorvInk2Brush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvMutedBrush READ NorvMutedBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvMuted2Brush READ NorvMuted2Brush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvMutedSoftBrush READ NorvMutedSoftBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvSubtleBrush READ NorvSubtleBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvAccentBrush READ NorvAccentBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvAccentStrongBrush READ NorvAccentStrongBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvAccentSoftBrush READ NorvAccentSoftBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvGreenSoftBrush READ NorvGreenSoftBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvGoldBrush READ NorvGoldBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvWarningBrush READ NorvWarningBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvWarningSoftBrush READ NorvWarningSoftBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvAmberBrush READ NorvAmberBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvBlueBrush READ NorvBlueBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvBlueSoftBrush READ NorvBlueSoftBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvDangerBrush READ NorvDangerBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvDangerStrongBrush READ NorvDangerStrongBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvDangerSoftBrush READ NorvDangerSoftBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvDangerHoverSoftBrush READ NorvDangerHoverSoftBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvDangerPressedSoftBrush READ NorvDangerPressedSoftBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvPrimaryFgBrush READ NorvPrimaryFgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvLogoTextBrush READ NorvLogoTextBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvQrBackgroundBrush READ NorvQrBackgroundBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvPrimaryActionBrush READ NorvPrimaryActionBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvPrimaryHoverBrush READ NorvPrimaryHoverBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvPrimaryPressedBrush READ NorvPrimaryPressedBrush NOTIFY BrushesChanged)
    Q_PROPERTY(Norv::Vorerev::App::ThemeGradient NorvGlassBodyBrush READ NorvGlassBodyBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvGlassHeaderBgBrush READ NorvGlassHeaderBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvGlassPanelBgBrush READ NorvGlassPanelBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvGlassPanelHoverBgBrush READ NorvGlassPanelHoverBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvGlassControlBgBrush READ NorvGlassControlBgBrush NOTIFY BrushesChanged)
    Q_PROPERTY(Norv::Vorerev::App::ThemeGradient NorvGlassHighlightBrush READ NorvGlassHighlightBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvGlassBorderBrush READ NorvGlassBorderBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvGlassBorderStrongBrush READ NorvGlassBorderStrongBrush NOTIFY BrushesChanged)
    Q_PROPERTY(QColor NorvGlassAccentGlowBrush READ NorvGlassAccentGlowBrush NOTIFY BrushesChanged)
public:
    // Reads the manager's state at once, so the first getter call already sees the right variant,
    // and emits nothing. With a null manager nothing is connected and the theme stays light. The
    // manager argument must keep having no default: a default-constructible QML singleton is built
    // by its constructor, and the engine would then pass over create and its manager lookup.
    explicit Theme(ThemeManager* themeManager, QObject* parent = nullptr);

    // The factory the QML engine calls when the singleton is first used. It looks up the manager
    // installed on that engine, so the installation has to come before the first use of Theme;
    // otherwise it raises a JavaScript error and returns null. The object is made without a
    // parent, since the engine takes ownership of what a singleton factory returns.
    static Theme* create(QQmlEngine* qmlEngine, QJSEngine* jsEngine);

    // Answers from the cached flag and does not ask the manager, so it agrees with the variant the
    // brush getters use, also while a change is being announced.
    bool IsDark() const { return m_dark; }

    // Property, getter and key share one name, here and in all the getters below. Adding a key
    // takes a Q_PROPERTY, a getter and a dictionary entry; a misspelt key still compiles and shows
    // up only when the getter runs and Value finds no entry. The u literal becomes a QStringView
    // over static text, so passing the key builds no string.
    qreal NorvSpacingXXS() const { return Number(u"NorvSpacingXXS"); }
    qreal NorvSpacingXS() const { return Number(u"NorvSpacingXS"); }
    qreal NorvSpacingS() const { return Number(u"NorvSpacingS"); }
    qreal NorvSpacingM() const { return Number(u"NorvSpacingM"); }
    qreal NorvSpacingL() const { return Number(u"NorvSpacingL"); }
    qreal NorvSpacingXL() const { return Number(u"NorvSpacingXL"); }
    qreal NorvSpacingXXL() const { return Number(u"NorvSpacingXXL"); }
    qreal NorvSpacing3XL() const { return Number(u"NorvSpacing3XL"); }
    // Nothing is cached on this side, so each call looks the key up again. QML takes a CONSTANT
    // property as never changing and does not watch it, which holds only while the dictionaries
    // give the same size for light and dark.
    qreal NorvFontSizeCaption() const { return Number(u"NorvFontSizeCaption"); }
    qreal NorvFontSizeMicro() const { return Number(u"NorvFontSizeMicro"); }
    qreal NorvFontSizeBody() const { return Number(u"NorvFontSizeBody"); }
    qreal NorvFontSizeBodyLarge() const { return Number(u"NorvFontSizeBodyLarge"); }
    qreal NorvFontSizeTitle() const { return Number(u"NorvFontSizeTitle"); }
    qreal NorvFontSizeHeading() const { return Number(u"NorvFontSizeHeading"); }
    qreal NorvFontSizeHeadingLarge() const { return Number(u"NorvFontSizeHeadingLarge"); }
    qreal NorvFontSizeDisplay() const { return Number(u"NorvFontSizeDisplay"); }
    qreal NorvFontSizeDisplayLarge() const { return Number(u"NorvFontSizeDisplayLarge"); }
    // Number neither clamps nor changes the sign. A negative entry would reach QML as negative,
    // and Qt's font.letterSpacing then draws the letters closer together.
    qreal NorvLetterSpacingTight() const { return Number(u"NorvLetterSpacingTight"); }
    qreal NorvLetterSpacingNormal() const { return Number(u"NorvLetterSpacingNormal"); }
    qreal NorvLetterSpacingWide() const { return Number(u"NorvLetterSpacingWide"); }
    qreal NorvLetterSpacingEyebrow() const { return Number(u"NorvLetterSpacingEyebrow"); }
    // The getter gives a bare number without a unit. Qt's Text.lineHeight takes it as a multiple
    // of the font's line height unless lineHeightMode is Text.FixedHeight, where it is pixels, so
    // the binding has to set the mode that fits the entry.
    qreal NorvLineHeightTight() const { return Number(u"NorvLineHeightTight"); }
    qreal NorvLineHeightHeading() const { return Number(u"NorvLineHeightHeading"); }
    qreal NorvLineHeightBody() const { return Number(u"NorvLineHeightBody"); }
    // An entry stored as a corner radius is reduced to its top-left corner. One with 8 on top and
    // 0 below would read as 8 and lose the difference, so entries read here need four equal
    // corners.
    qreal NorvRadiusXS() const { return Number(u"NorvRadiusXS"); }
    qreal NorvRadiusS() const { return Number(u"NorvRadiusS"); }
    qreal NorvRadiusM() const { return Number(u"NorvRadiusM"); }
    qreal NorvRadiusL() const { return Number(u"NorvRadiusL"); }
    qreal NorvRadiusXL() const { return Number(u"NorvRadiusXL"); }
    qreal NorvRadiusPill() const { return Number(u"NorvRadiusPill"); }
    qreal NorvRadius2XL() const { return Number(u"NorvRadius2XL"); }
    qreal NorvRadiusFullPill() const { return Number(u"NorvRadiusFullPill"); }
    qreal NorvIconSizeXS() const { return Number(u"NorvIconSizeXS"); }
    qreal NorvIconSizeS() const { return Number(u"NorvIconSizeS"); }
    qreal NorvIconSizeM() const { return Number(u"NorvIconSizeM"); }
    qreal NorvIconSizeL() const { return Number(u"NorvIconSizeL"); }
    qreal NorvIconSizeXL() const { return Number(u"NorvIconSizeXL"); }
    qreal NorvControlHeightS() const { return Number(u"NorvControlHeightS"); }
    qreal NorvControlHeightM() const { return Number(u"NorvControlHeightM"); }
    qreal NorvControlHeightL() const { return Number(u"NorvControlHeightL"); }
    qreal NorvControlHeightXL() const { return Number(u"NorvControlHeightXL"); }
    // An entry stored as a thickness is read by its left side alone: 1 on all sides gives 1, and
    // so would 1 on the left with 0 elsewhere. The result is a qreal, so the getter does not round
    // a fraction such as 0.5.
    qreal NorvBorderHairline() const { return Number(u"NorvBorderHairline"); }
    qreal NorvBorderThin() const { return Number(u"NorvBorderThin"); }
    qreal NorvBorderMedium() const { return Number(u"NorvBorderMedium"); }
    // Durations are int because the duration of a QML animation is an int number of milliseconds.
    // A quarter of a second reads as 250, while a span under one millisecond reads as 0, which
    // makes an animation jump straight to its end.
    int NorvDurationInstant() const { return Milliseconds(u"NorvDurationInstant"); }
    int NorvDurationFast() const { return Milliseconds(u"NorvDurationFast"); }
    int NorvDurationStandard() const { return Milliseconds(u"NorvDurationStandard"); }
    int NorvDurationNormal() const { return Milliseconds(u"NorvDurationNormal"); }
    int NorvDurationRelaxed() const { return Milliseconds(u"NorvDurationRelaxed"); }
    int NorvDurationReveal() const { return Milliseconds(u"NorvDurationReveal"); }
    int NorvDurationSpring() const { return Milliseconds(u"NorvDurationSpring"); }
    int NorvDurationSlow() const { return Milliseconds(u"NorvDurationSlow"); }
    // The curve is returned by value, and the easing property of a QML animation is itself a
    // QEasingCurve, so a binding can hand it over whole in place of setting its type and
    // parameters. Changing the returned copy leaves the theme as it was.
    QEasingCurve NorvEasingSpring() const { return Easing(u"NorvEasingSpring"); }
    QEasingCurve NorvEasingStandard() const { return Easing(u"NorvEasingStandard"); }
    QEasingCurve NorvEasingEmphasisedDecel() const { return Easing(u"NorvEasingEmphasisedDecel"); }
    QEasingCurve NorvEasingEmphasisedAccel() const { return Easing(u"NorvEasingEmphasisedAccel"); }
    QEasingCurve NorvEasingLinear() const { return Easing(u"NorvEasingLinear"); }
    // Each call picks the colour for the variant in force at that moment. The properties therefore
    // name BrushesChanged; declared CONSTANT, they would keep showing the colours of the variant
    // that was active when the binding first ran.
    QColor NorvAppBgBrush() const { return Color(u"NorvAppBgBrush"); }
    QColor NorvBgDeepBrush() const { return Color(u"NorvBgDeepBrush"); }
    QColor NorvTitlebarBrush() const { return Color(u"NorvTitlebarBrush"); }
    QColor NorvLoginBackdropBrush() const { return Color(u"NorvLoginBackdropBrush"); }
    QColor NorvHeaderBgBrush() const { return Color(u"NorvHeaderBgBrush"); }
    QColor NorvPanelBgBrush() const { return Color(u"NorvPanelBgBrush"); }
    QColor NorvPanelAltBgBrush() const { return Color(u"NorvPanelAltBgBrush"); }
    QColor NorvPopoverBgBrush() const { return Color(u"NorvPopoverBgBrush"); }
    QColor NorvWorkspaceBgBrush() const { return Color(u"NorvWorkspaceBgBrush"); }
    QColor NorvFooterBgBrush() const { return Color(u"NorvFooterBgBrush"); }
    QColor NorvControlBgBrush() const { return Color(u"NorvControlBgBrush"); }
    QColor NorvControlHoverBrush() const { return Color(u"NorvControlHoverBrush"); }
    QColor NorvControlPressedBrush() const { return Color(u"NorvControlPressedBrush"); }
    QColor NorvBorderBrush() const { return Color(u"NorvBorderBrush"); }
    QColor NorvStrongBorderBrush() const { return Color(u"NorvStrongBorderBrush"); }
    QColor NorvInsetHighlightBrush() const { return Color(u"NorvInsetHighlightBrush"); }
    // C++ callers get a snapshot. Code that keeps the colour has to connect to BrushesChanged and
    // ask again, while a QML binding does so by itself.
    QColor NorvTextBrush() const { return Color(u"NorvTextBrush"); }
    QColor NorvInk2Brush() const { return Color(u"NorvInk2Brush"); }
    QColor NorvMutedBrush() const { return Color(u"NorvMutedBrush"); }
    QColor NorvMuted2Brush() const { return Color(u"NorvMuted2Brush"); }
    QColor NorvMutedSoftBrush() const { return Color(u"NorvMutedSoftBrush"); }
    QColor NorvSubtleBrush() const { return Color(u"NorvSubtleBrush"); }
    QColor NorvAccentBrush() const { return Color(u"NorvAccentBrush"); }
    QColor NorvAccentStrongBrush() const { return Color(u"NorvAccentStrongBrush"); }
    // A QColor carries its alpha along, and no getter blends it with a background; a translucent
    // entry is mixed with what lies below only when it is painted.
    QColor NorvAccentSoftBrush() const { return Color(u"NorvAccentSoftBrush"); }
    QColor NorvGreenSoftBrush() const { return Color(u"NorvGreenSoftBrush"); }
    QColor NorvGoldBrush() const { return Color(u"NorvGoldBrush"); }
    QColor NorvWarningBrush() const { return Color(u"NorvWarningBrush"); }
    QColor NorvWarningSoftBrush() const { return Color(u"NorvWarningSoftBrush"); }
    QColor NorvAmberBrush() const { return Color(u"NorvAmberBrush"); }
    QColor NorvBlueBrush() const { return Color(u"NorvBlueBrush"); }
    QColor NorvBlueSoftBrush() const { return Color(u"NorvBlueSoftBrush"); }
    QColor NorvDangerBrush() const { return Color(u"NorvDangerBrush"); }
    QColor NorvDangerStrongBrush() const { return Color(u"NorvDangerStrongBrush"); }
    QColor NorvDangerSoftBrush() const { return Color(u"NorvDangerSoftBrush"); }
    QColor NorvDangerHoverSoftBrush() const { return Color(u"NorvDangerHoverSoftBrush"); }
    QColor NorvDangerPressedSoftBrush() const { return Color(u"NorvDangerPressedSoftBrush"); }
    QColor NorvPrimaryFgBrush() const { return Color(u"NorvPrimaryFgBrush"); }
    QColor NorvLogoTextBrush() const { return Color(u"NorvLogoTextBrush"); }
    QColor NorvQrBackgroundBrush() const { return Color(u"NorvQrBackgroundBrush"); }
    QColor NorvPrimaryActionBrush() const { return Color(u"NorvPrimaryActionBrush"); }
    QColor NorvPrimaryHoverBrush() const { return Color(u"NorvPrimaryHoverBrush"); }
    QColor NorvPrimaryPressedBrush() const { return Color(u"NorvPrimaryPressedBrush"); }
    // Builds a new ThemeGradient on every read and copies the stops into it. The entry must be
    // stored as a gradient: turning it into a flat colour means changing the property type, the
    // getter's return type and the converter together.
    ThemeGradient NorvGlassBodyBrush() const { return Gradient(u"NorvGlassBodyBrush"); }
    QColor NorvGlassHeaderBgBrush() const { return Color(u"NorvGlassHeaderBgBrush"); }
    QColor NorvGlassPanelBgBrush() const { return Color(u"NorvGlassPanelBgBrush"); }
    QColor NorvGlassPanelHoverBgBrush() const { return Color(u"NorvGlassPanelHoverBgBrush"); }
    QColor NorvGlassControlBgBrush() const { return Color(u"NorvGlassControlBgBrush"); }
    ThemeGradient NorvGlassHighlightBrush() const { return Gradient(u"NorvGlassHighlightBrush"); }
    QColor NorvGlassBorderBrush() const { return Color(u"NorvGlassBorderBrush"); }
    QColor NorvGlassBorderStrongBrush() const { return Color(u"NorvGlassBorderStrongBrush"); }
    QColor NorvGlassAccentGlowBrush() const { return Color(u"NorvGlassAccentGlowBrush"); }

signals:
    // Emitted after BrushesChanged, so listeners to the brushes have had their signal before a
    // handler here runs.
    void IsDarkChanged();
    // Emitted once per real switch, with m_dark already at the new value. It names no brush:
    // listeners read again whatever they use.
    void BrushesChanged();

private:
    // Runs on the manager's ActualThemeVariantChanged and does nothing when the dark flag comes
    // out the same, which spares QML a needless round of re-evaluation. It is connected by member
    // pointer, so it needs no slots section and can stay private.
    void Refresh();
    ThemeVariant Variant() const { return m_dark ? ThemeVariant::Dark : ThemeVariant::Light; }
    // The single way into the dictionaries; the five converters below build on it. The key must
    // exist there, which a debug build asserts. The converters take what they need from the
    // returned reference at once and do not keep it.
    const ThemeValue& Value(QStringView key) const;
    // Chooses by the kind of the entry, not by the key, so a token may move from a plain number to
    // a uniform corner radius or thickness without a change to its getter.
    qreal Number(QStringView key) const;
    int Milliseconds(QStringView key) const;
    QEasingCurve Easing(QStringView key) const;
    // This one and its neighbours for durations, easing and gradients convert without looking at
    // the kind, so getter and entry must agree on the type.
    QColor Color(QStringView key) const;
    ThemeGradient Gradient(QStringView key) const;

    // Not owned. The QPointer turns null when the manager is destroyed, so the theme may outlive
    // it; with the manager's signal gone, m_dark then keeps its last value.
    QPointer<ThemeManager> m_themeManager;
    // The last state seen, which Refresh compares with to tell a real change from a repeated
    // signal.
    bool m_dark = false;
};

} // namespace Norv::Vorerev::App
