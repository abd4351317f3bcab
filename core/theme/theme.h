/*
 * Flattens one ThemeData value into plain colours, fonts, numbers and flags that QML can bind to.
 * A binding reads a property, its getter takes the value from _d, and no getter caches anything.
 * New data comes in through setData(), directly or by way of apply(); it replaces _d and then
 * emits changed(), the notify signal of every property but the constant presets. A new property
 * needs a getter and a Q_PROPERTY line that agree, with NOTIFY changed; without the signal a
 * binding would keep its old value after a theme switch.
 */
#pragma once
// The theme as QML sees it: one object whose properties the controls bind to.
// Every property changes together when a new theme is set.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QVariantList>

#include "core/theme/theme_data.h"

namespace oskelu::theme {

// The properties have no WRITE part, and setData() and apply() are neither slots nor invokable, so
// QML can read the theme but cannot replace it. Switching themes is up to the C++ code that holds
// this object.
class Theme : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(QColor seedColor READ seedColor NOTIFY changed)
  Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
  Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
  Q_PROPERTY(QColor primaryTextColor READ primaryTextColor NOTIFY changed)
  Q_PROPERTY(QColor primary READ primary NOTIFY changed)
  Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
  Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
  Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
  Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
  Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
  Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
  Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
  Q_PROPERTY(QColor error READ error NOTIFY changed)
  Q_PROPERTY(QColor onError READ onError NOTIFY changed)
  Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
  Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
  Q_PROPERTY(QColor background READ background NOTIFY changed)
  Q_PROPERTY(QColor onBackground READ onBackground NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
  Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY changed)
  Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
  Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
  Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
  Q_PROPERTY(QColor outline READ outline NOTIFY changed)
  Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
  Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
  Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)
  Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)
  Q_PROPERTY(QFont displayLarge READ displayLarge NOTIFY changed)
  Q_PROPERTY(QFont displayMedium READ displayMedium NOTIFY changed)
  Q_PROPERTY(QFont displaySmall READ displaySmall NOTIFY changed)
  Q_PROPERTY(QFont headlineLarge READ headlineLarge NOTIFY changed)
  Q_PROPERTY(QFont headlineMedium READ headlineMedium NOTIFY changed)
  Q_PROPERTY(QFont headlineSmall READ headlineSmall NOTIFY changed)
  Q_PROPERTY(QFont titleLarge READ titleLarge NOTIFY changed)
  Q_PROPERTY(QFont titleMedium READ titleMedium NOTIFY changed)
  Q_PROPERTY(QFont titleSmall READ titleSmall NOTIFY changed)
  Q_PROPERTY(QFont bodyLarge READ bodyLarge NOTIFY changed)
  Q_PROPERTY(QFont bodyMedium READ bodyMedium NOTIFY changed)
  Q_PROPERTY(QFont bodySmall READ bodySmall NOTIFY changed)
  Q_PROPERTY(QFont labelLarge READ labelLarge NOTIFY changed)
  Q_PROPERTY(QFont labelMedium READ labelMedium NOTIFY changed)
  Q_PROPERTY(QFont labelSmall READ labelSmall NOTIFY changed)
  Q_PROPERTY(QColor scaffoldBackground READ scaffoldBackground NOTIFY changed)
  Q_PROPERTY(QColor appBarBackground READ appBarBackground NOTIFY changed)
  Q_PROPERTY(QColor appBarForeground READ appBarForeground NOTIFY changed)
  Q_PROPERTY(QColor appBarSurfaceTint READ appBarSurfaceTint NOTIFY changed)
  Q_PROPERTY(qreal appBarElevation READ appBarElevation NOTIFY changed)
  Q_PROPERTY(qreal appBarScrolledUnderElevation READ appBarScrolledUnderElevation NOTIFY changed)
  Q_PROPERTY(bool appBarCenterTitle READ appBarCenterTitle NOTIFY changed)
  Q_PROPERTY(QColor navigationBarBackground READ navigationBarBackground NOTIFY changed)
  Q_PROPERTY(QColor navigationBarIndicator READ navigationBarIndicator NOTIFY changed)
  Q_PROPERTY(QColor navigationBarLabelSelected READ navigationBarLabelSelected NOTIFY changed)
  Q_PROPERTY(QColor navigationBarLabelUnselected READ navigationBarLabelUnselected NOTIFY changed)
  Q_PROPERTY(QColor navigationBarIconSelected READ navigationBarIconSelected NOTIFY changed)
  Q_PROPERTY(QColor navigationBarIconUnselected READ navigationBarIconUnselected NOTIFY changed)
  Q_PROPERTY(qreal navigationBarLabelSize READ navigationBarLabelSize NOTIFY changed)
  Q_PROPERTY(int navigationBarLabelWeightSelected READ navigationBarLabelWeightSelected NOTIFY changed)
  Q_PROPERTY(int navigationBarLabelWeightUnselected READ navigationBarLabelWeightUnselected NOTIFY changed)
  Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
  Q_PROPERTY(QColor cardBorder READ cardBorder NOTIFY changed)
  Q_PROPERTY(qreal cardElevation READ cardElevation NOTIFY changed)
  Q_PROPERTY(qreal cardMargin READ cardMargin NOTIFY changed)
  Q_PROPERTY(qreal cardRadius READ cardRadius NOTIFY changed)
  Q_PROPERTY(qreal listTileRadius READ listTileRadius NOTIFY changed)
  Q_PROPERTY(QColor textFieldFill READ textFieldFill NOTIFY changed)
  Q_PROPERTY(QColor textFieldEnabledBorder READ textFieldEnabledBorder NOTIFY changed)
  Q_PROPERTY(QColor textFieldFocusedBorder READ textFieldFocusedBorder NOTIFY changed)
  Q_PROPERTY(QColor textFieldErrorBorder READ textFieldErrorBorder NOTIFY changed)
  Q_PROPERTY(qreal textFieldPaddingHorizontal READ textFieldPaddingHorizontal NOTIFY changed)
  Q_PROPERTY(qreal textFieldPaddingVertical READ textFieldPaddingVertical NOTIFY changed)
  Q_PROPERTY(qreal textFieldRadius READ textFieldRadius NOTIFY changed)
  Q_PROPERTY(qreal textFieldFocusedBorderWidth READ textFieldFocusedBorderWidth NOTIFY changed)
  Q_PROPERTY(bool textFieldBorderAtRest READ textFieldBorderAtRest NOTIFY changed)
  Q_PROPERTY(QColor progressColor READ progressColor NOTIFY changed)
  Q_PROPERTY(QColor progressTrack READ progressTrack NOTIFY changed)
  Q_PROPERTY(QColor sliderActiveTrack READ sliderActiveTrack NOTIFY changed)
  Q_PROPERTY(QColor sliderInactiveTrack READ sliderInactiveTrack NOTIFY changed)
  Q_PROPERTY(QColor sliderThumb READ sliderThumb NOTIFY changed)
  Q_PROPERTY(QColor sliderOverlay READ sliderOverlay NOTIFY changed)
  Q_PROPERTY(qreal sliderTrackHeight READ sliderTrackHeight NOTIFY changed)
  Q_PROPERTY(qreal sliderThumbRadius READ sliderThumbRadius NOTIFY changed)
  Q_PROPERTY(qreal sliderThumbElevation READ sliderThumbElevation NOTIFY changed)
  Q_PROPERTY(qreal sliderThumbPressedElevation READ sliderThumbPressedElevation NOTIFY changed)
  Q_PROPERTY(QColor chipBackground READ chipBackground NOTIFY changed)
  Q_PROPERTY(QColor chipSelected READ chipSelected NOTIFY changed)
  Q_PROPERTY(QColor chipBorder READ chipBorder NOTIFY changed)
  Q_PROPERTY(QColor chipLabel READ chipLabel NOTIFY changed)
  Q_PROPERTY(qreal chipPaddingHorizontal READ chipPaddingHorizontal NOTIFY changed)
  Q_PROPERTY(qreal chipPaddingVertical READ chipPaddingVertical NOTIFY changed)
  Q_PROPERTY(qreal chipRadius READ chipRadius NOTIFY changed)
  Q_PROPERTY(qreal chipLabelSize READ chipLabelSize NOTIFY changed)
  Q_PROPERTY(QColor raisedButtonBackground READ raisedButtonBackground NOTIFY changed)
  Q_PROPERTY(QColor raisedButtonForeground READ raisedButtonForeground NOTIFY changed)
  Q_PROPERTY(qreal raisedButtonElevation READ raisedButtonElevation NOTIFY changed)
  Q_PROPERTY(QColor filledButtonBackground READ filledButtonBackground NOTIFY changed)
  Q_PROPERTY(QColor filledButtonForeground READ filledButtonForeground NOTIFY changed)
  Q_PROPERTY(QColor outlinedButtonForeground READ outlinedButtonForeground NOTIFY changed)
  Q_PROPERTY(QColor outlinedButtonBorder READ outlinedButtonBorder NOTIFY changed)
  Q_PROPERTY(QColor textButtonForeground READ textButtonForeground NOTIFY changed)
  Q_PROPERTY(qreal buttonPaddingHorizontal READ buttonPaddingHorizontal NOTIFY changed)
  Q_PROPERTY(qreal buttonPaddingVertical READ buttonPaddingVertical NOTIFY changed)
  Q_PROPERTY(qreal buttonRadius READ buttonRadius NOTIFY changed)
  Q_PROPERTY(QColor tabIndicator READ tabIndicator NOTIFY changed)
  Q_PROPERTY(QColor tabSelectedLabel READ tabSelectedLabel NOTIFY changed)
  Q_PROPERTY(QColor tabUnselectedLabel READ tabUnselectedLabel NOTIFY changed)
  Q_PROPERTY(bool tabIndicatorFillsTab READ tabIndicatorFillsTab NOTIFY changed)
  Q_PROPERTY(bool tabDivider READ tabDivider NOTIFY changed)
  Q_PROPERTY(QColor bottomSheetBackground READ bottomSheetBackground NOTIFY changed)
  Q_PROPERTY(qreal bottomSheetElevation READ bottomSheetElevation NOTIFY changed)
  Q_PROPERTY(qreal bottomSheetTopRadius READ bottomSheetTopRadius NOTIFY changed)
  Q_PROPERTY(QColor switchSelectedThumb READ switchSelectedThumb NOTIFY changed)
  Q_PROPERTY(QColor switchSelectedTrack READ switchSelectedTrack NOTIFY changed)
  Q_PROPERTY(QColor checkBoxSelectedFill READ checkBoxSelectedFill NOTIFY changed)
  Q_PROPERTY(qreal checkBoxRadius READ checkBoxRadius NOTIFY changed)
  Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
  Q_PROPERTY(qreal dividerThickness READ dividerThickness NOTIFY changed)
  Q_PROPERTY(qreal dividerSpace READ dividerSpace NOTIFY changed)
  Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY changed)
  Q_PROPERTY(qreal dialogElevation READ dialogElevation NOTIFY changed)
  Q_PROPERTY(qreal dialogRadius READ dialogRadius NOTIFY changed)
  Q_PROPERTY(QColor snackBarBackground READ snackBarBackground NOTIFY changed)
  Q_PROPERTY(QColor snackBarForeground READ snackBarForeground NOTIFY changed)
  Q_PROPERTY(bool snackBarFloating READ snackBarFloating NOTIFY changed)
  Q_PROPERTY(qreal snackBarRadius READ snackBarRadius NOTIFY changed)
  // The presets for colour pickers: name, color, labelKey.
  Q_PROPERTY(QVariantList colorPresets READ colorPresetList CONSTANT)

 public:
  // Starts as the light theme of the default seed.
  explicit Theme(QObject* parent = nullptr);

  // The reference points into this object, so after the next setData() it shows the new theme.
  // Copy the data if the old values are still needed then.
  const ThemeData& data() const { return _d; }
  // Takes its argument by value and moves it into place, so a caller that is done with its data
  // can move it in. It does not compare old and new: changed() is emitted even for identical data,
  // and the bindings are evaluated again. The signal comes after the assignment, so a handler
  // already reads the new values.
  void setData(ThemeData data);
  // Rebuilds the theme for a seed and brightness.
  void apply(Argb seedColor, Brightness brightness);

  // Does not look at the current theme; the answer rests on the argument alone. A QML binding that
  // passes a theme property, such as primary, is still evaluated again on a switch, because it
  // read that property for the argument.
  Q_INVOKABLE QColor contrastOn(const QColor& color) const;
  // Like contrastOn(), a helper that leaves the theme as it is and returns a new colour, so QML
  // need not repeat the calculation.
  Q_INVOKABLE QColor withOpacity(const QColor& color, qreal opacity) const;

  // Builds a new list on each call, one map per preset, with color as a QColor and the other two
  // entries as strings. The getter is not named after its property because a member called
  // colorPresets would hide the table of that name that the body loops over. The property is
  // CONSTANT, so the table must not vary while the program runs.
  QVariantList colorPresetList() const;

  // Derived from the brightness in the data and not stored apart, so it cannot disagree with the
  // theme that is set.
  bool dark() const { return _d.brightness == Brightness::dark; }
  // The seed is kept by the colour scheme as 32-bit ARGB. fromRgba keeps the alpha byte, where
  // fromRgb would ignore it and give an opaque colour. For example 0xFF336699 becomes red 51,
  // green 102, blue 153 and alpha 255.
  QColor seedColor() const { return QColor::fromRgba(_d.scheme.seed()); }
  QString fontFamily() const { return _d.fontFamily; }
  // This and primaryTextColor are fields of the theme data itself, not roles of the scheme, so
  // they need not equal onBackground or onSurface.
  QColor textColor() const { return _d.textColor; }
  QColor primaryTextColor() const { return _d.primaryTextColor; }
  // From here to surfaceTint each getter looks up one ColorRole. Property, getter and role share
  // one name, and that must be kept by hand: a getter that asks for the wrong role still compiles
  // and simply shows another colour.
  QColor primary() const { return _d.color(ColorRole::primary); }
  QColor onPrimary() const { return _d.color(ColorRole::onPrimary); }
  QColor primaryContainer() const { return _d.color(ColorRole::primaryContainer); }
  QColor onPrimaryContainer() const { return _d.color(ColorRole::onPrimaryContainer); }
  // Looked up in the current scheme like the other roles; it is not computed here from primary.
  QColor inversePrimary() const { return _d.color(ColorRole::inversePrimary); }
  QColor secondary() const { return _d.color(ColorRole::secondary); }
  QColor onSecondary() const { return _d.color(ColorRole::onSecondary); }
  QColor secondaryContainer() const { return _d.color(ColorRole::secondaryContainer); }
  QColor onSecondaryContainer() const { return _d.color(ColorRole::onSecondaryContainer); }
  QColor tertiary() const { return _d.color(ColorRole::tertiary); }
  QColor onTertiary() const { return _d.color(ColorRole::onTertiary); }
  QColor tertiaryContainer() const { return _d.color(ColorRole::tertiaryContainer); }
  QColor onTertiaryContainer() const { return _d.color(ColorRole::onTertiaryContainer); }
  // A colour role, not a sign that something failed. The four error getters can be read at any
  // time.
  QColor error() const { return _d.color(ColorRole::error); }
  QColor onError() const { return _d.color(ColorRole::onError); }
  QColor errorContainer() const { return _d.color(ColorRole::errorContainer); }
  QColor onErrorContainer() const { return _d.color(ColorRole::onErrorContainer); }
  // The scheme's own background role. The colour stored for the scaffold is a separate value, read
  // through scaffoldBackground.
  QColor background() const { return _d.color(ColorRole::background); }
  QColor onBackground() const { return _d.color(ColorRole::onBackground); }
  QColor surface() const { return _d.color(ColorRole::surface); }
  QColor onSurface() const { return _d.color(ColorRole::onSurface); }
  QColor surfaceVariant() const { return _d.color(ColorRole::surfaceVariant); }
  QColor onSurfaceVariant() const { return _d.color(ColorRole::onSurfaceVariant); }
  QColor surfaceDim() const { return _d.color(ColorRole::surfaceDim); }
  QColor surfaceBright() const { return _d.color(ColorRole::surfaceBright); }
  // The five container surfaces are five separate roles. Nothing in this class orders them or
  // derives one from another, so a control must ask for the exact level it wants.
  QColor surfaceContainerLowest() const { return _d.color(ColorRole::surfaceContainerLowest); }
  QColor surfaceContainerLow() const { return _d.color(ColorRole::surfaceContainerLow); }
  QColor surfaceContainer() const { return _d.color(ColorRole::surfaceContainer); }
  QColor surfaceContainerHigh() const { return _d.color(ColorRole::surfaceContainerHigh); }
  QColor surfaceContainerHighest() const { return _d.color(ColorRole::surfaceContainerHighest); }
  // Belongs with onInverseSurface. Both come from the theme in force, so no second theme of the
  // opposite brightness is needed to read them.
  QColor inverseSurface() const { return _d.color(ColorRole::inverseSurface); }
  QColor onInverseSurface() const { return _d.color(ColorRole::onInverseSurface); }
  QColor outline() const { return _d.color(ColorRole::outline); }
  QColor outlineVariant() const { return _d.color(ColorRole::outlineVariant); }
  QColor shadow() const { return _d.color(ColorRole::shadow); }
  QColor scrim() const { return _d.color(ColorRole::scrim); }
  // The scheme's role. The app bar has a tint field of its own, and changing one in the data does
  // not change the other.
  QColor surfaceTint() const { return _d.color(ColorRole::surfaceTint); }
  // The fifteen text styles go through _d.font(), which gives the QFont that QML gets. It is
  // called on every read, so a font is never left over from an earlier theme. The result is a
  // value: changing the copy does not alter the theme.
  QFont displayLarge() const { return _d.font(_d.textTheme.displayLarge); }
  QFont displayMedium() const { return _d.font(_d.textTheme.displayMedium); }
  QFont displaySmall() const { return _d.font(_d.textTheme.displaySmall); }
  QFont headlineLarge() const { return _d.font(_d.textTheme.headlineLarge); }
  QFont headlineMedium() const { return _d.font(_d.textTheme.headlineMedium); }
  QFont headlineSmall() const { return _d.font(_d.textTheme.headlineSmall); }
  QFont titleLarge() const { return _d.font(_d.textTheme.titleLarge); }
  QFont titleMedium() const { return _d.font(_d.textTheme.titleMedium); }
  QFont titleSmall() const { return _d.font(_d.textTheme.titleSmall); }
  QFont bodyLarge() const { return _d.font(_d.textTheme.bodyLarge); }
  QFont bodyMedium() const { return _d.font(_d.textTheme.bodyMedium); }
  QFont bodySmall() const { return _d.font(_d.textTheme.bodySmall); }
  QFont labelLarge() const { return _d.font(_d.textTheme.labelLarge); }
  QFont labelMedium() const { return _d.font(_d.textTheme.labelMedium); }
  QFont labelSmall() const { return _d.font(_d.textTheme.labelSmall); }
  // From here on the values come from fields of the theme data, not from a role lookup. Data
  // passed to setData() can therefore change one control's colour without touching the scheme.
  QColor scaffoldBackground() const { return _d.scaffoldBackground; }
  // The component getters follow one pattern: the prefix names the member of _d and the rest names
  // its field, so appBarBackground reads _d.appBar.background. The button metrics further down are
  // an exception.
  QColor appBarBackground() const { return _d.appBar.background; }
  QColor appBarForeground() const { return _d.appBar.foreground; }
  QColor appBarSurfaceTint() const { return _d.appBar.surfaceTint; }
  // This and appBarScrolledUnderElevation are both offered at all times. The class knows nothing
  // of scrolling, so the control has to choose between them.
  qreal appBarElevation() const { return _d.appBar.elevation; }
  qreal appBarScrolledUnderElevation() const { return _d.appBar.scrolledUnderElevation; }
  bool appBarCenterTitle() const { return _d.appBar.centerTitle; }
  QColor navigationBarBackground() const { return _d.navigationBar.background; }
  QColor navigationBarIndicator() const { return _d.navigationBar.indicator; }
  // Selected and unselected values are separate properties because the theme does not know which
  // entry is selected. A control picks one from each pair, for labels, icons and weights alike.
  QColor navigationBarLabelSelected() const { return _d.navigationBar.labelSelected; }
  QColor navigationBarLabelUnselected() const { return _d.navigationBar.labelUnselected; }
  QColor navigationBarIconSelected() const { return _d.navigationBar.iconSelected; }
  QColor navigationBarIconUnselected() const { return _d.navigationBar.iconUnselected; }
  qreal navigationBarLabelSize() const { return _d.navigationBar.labelSize; }
  // The weights are plain integers, unlike the label size, which is a qreal.
  int navigationBarLabelWeightSelected() const { return _d.navigationBar.labelWeightSelected; }
  int navigationBarLabelWeightUnselected() const { return _d.navigationBar.labelWeightUnselected; }
  QColor cardColor() const { return _d.card.color; }
  QColor cardBorder() const { return _d.card.border; }
  // Colour, border, elevation, margin and radius are read one by one, yet they belong to the same
  // theme: setData() replaces the whole structure before it signals.
  qreal cardElevation() const { return _d.card.elevation; }
  qreal cardMargin() const { return _d.card.margin; }
  qreal cardRadius() const { return _d.card.radius; }
  // The one list tile value that is exposed here.
  qreal listTileRadius() const { return _d.listTile.radius; }
  QColor textFieldFill() const { return _d.textField.fill; }
  // Three border colours for three states. The getter returns its colour whatever the state of the
  // field is, so the control decides which applies.
  QColor textFieldEnabledBorder() const { return _d.textField.enabledBorder; }
  QColor textFieldFocusedBorder() const { return _d.textField.focusedBorder; }
  QColor textFieldErrorBorder() const { return _d.textField.errorBorder; }
  // The padding is one structure in the data and is split into two numbers here, so that QML needs
  // no knowledge of that structure. The chip and button paddings are handled in the same way.
  qreal textFieldPaddingHorizontal() const { return _d.textField.contentPadding.horizontal; }
  qreal textFieldPaddingVertical() const { return _d.textField.contentPadding.vertical; }
  qreal textFieldRadius() const { return _d.textField.radius; }
  qreal textFieldFocusedBorderWidth() const { return _d.textField.focusedBorderWidth; }
  // A flag apart from the border colours. The colour getters do not take it into account, so a
  // control that needs both must read both.
  bool textFieldBorderAtRest() const { return _d.textField.borderAtRest; }
  QColor progressColor() const { return _d.progress.color; }
  // Read from its own field and not worked out from progressColor, so replacing one in the data
  // leaves the other as it was.
  QColor progressTrack() const { return _d.progress.track; }
  QColor sliderActiveTrack() const { return _d.slider.activeTrack; }
  QColor sliderInactiveTrack() const { return _d.slider.inactiveTrack; }
  QColor sliderThumb() const { return _d.slider.thumb; }
  QColor sliderOverlay() const { return _d.slider.overlay; }
  qreal sliderTrackHeight() const { return _d.slider.trackHeight; }
  qreal sliderThumbRadius() const { return _d.slider.thumbRadius; }
  // The resting and the pressed elevation are two fixed values of the theme. Nothing here follows
  // the pointer, so the slider switches between them itself.
  qreal sliderThumbElevation() const { return _d.slider.thumbElevation; }
  qreal sliderThumbPressedElevation() const { return _d.slider.thumbPressedElevation; }
  QColor chipBackground() const { return _d.chip.background; }
  QColor chipSelected() const { return _d.chip.selected; }
  QColor chipBorder() const { return _d.chip.border; }
  // A colour, despite the short name; the size of the text is in chipLabelSize and the text itself
  // is not part of the theme.
  QColor chipLabel() const { return _d.chip.label; }
  qreal chipPaddingHorizontal() const { return _d.chip.padding.horizontal; }
  qreal chipPaddingVertical() const { return _d.chip.padding.vertical; }
  qreal chipRadius() const { return _d.chip.radius; }
  qreal chipLabelSize() const { return _d.chip.labelSize; }
  // Each of the four button kinds has its own structure in the data. Only the raised button has an
  // elevation exposed here, and the outlined and text buttons offer no background property.
  QColor raisedButtonBackground() const { return _d.raisedButton.background; }
  QColor raisedButtonForeground() const { return _d.raisedButton.foreground; }
  qreal raisedButtonElevation() const { return _d.raisedButton.elevation; }
  QColor filledButtonBackground() const { return _d.filledButton.background; }
  QColor filledButtonForeground() const { return _d.filledButton.foreground; }
  QColor outlinedButtonForeground() const { return _d.outlinedButton.foreground; }
  QColor outlinedButtonBorder() const { return _d.outlinedButton.border; }
  QColor textButtonForeground() const { return _d.textButton.foreground; }
  // Padding and radius for buttons in general are taken from the filled button alone. If the data
  // gives another kind of button different metrics, they do not show up in QML; that would need
  // properties of their own.
  qreal buttonPaddingHorizontal() const { return _d.filledButton.padding.horizontal; }
  qreal buttonPaddingVertical() const { return _d.filledButton.padding.vertical; }
  qreal buttonRadius() const { return _d.filledButton.radius; }
  QColor tabIndicator() const { return _d.tabs.indicator; }
  QColor tabSelectedLabel() const { return _d.tabs.selectedLabel; }
  QColor tabUnselectedLabel() const { return _d.tabs.unselectedLabel; }
  // Says how the indicator is laid out, while tabIndicator gives its colour. Both flags of the
  // tabs are passed on as they stand in the data.
  bool tabIndicatorFillsTab() const { return _d.tabs.indicatorFillsTab; }
  bool tabDivider() const { return _d.tabs.divider; }
  QColor bottomSheetBackground() const { return _d.bottomSheet.background; }
  qreal bottomSheetElevation() const { return _d.bottomSheet.elevation; }
  // A single radius, for the top of the sheet as its field says; no value for the bottom is
  // exposed.
  qreal bottomSheetTopRadius() const { return _d.bottomSheet.topRadius; }
  // The member is called switchControl because switch is a keyword in C++ and cannot name a field.
  // The property prefix stays plain switch, so this pair departs from the usual naming pattern.
  QColor switchSelectedThumb() const { return _d.switchControl.selectedThumb; }
  QColor switchSelectedTrack() const { return _d.switchControl.selectedTrack; }
  // Only the selected fill and the radius are exposed for the check box, so the look of an
  // unselected box has to come from other properties.
  QColor checkBoxSelectedFill() const { return _d.checkBox.selectedFill; }
  qreal checkBoxRadius() const { return _d.checkBox.radius; }
  QColor dividerColor() const { return _d.divider.color; }
  // Thickness and space are independent numbers, and neither getter checks one against the other.
  qreal dividerThickness() const { return _d.divider.thickness; }
  qreal dividerSpace() const { return _d.divider.space; }
  // A field of the dialog data, separate from the surface roles and from the bottom sheet's
  // background, so the three can differ.
  QColor dialogBackground() const { return _d.dialog.background; }
  qreal dialogElevation() const { return _d.dialog.elevation; }
  qreal dialogRadius() const { return _d.dialog.radius; }
  QColor snackBarBackground() const { return _d.snackBar.background; }
  QColor snackBarForeground() const { return _d.snackBar.foreground; }
  // Passed on as a flag; placing the snack bar accordingly is left to the control that reads it.
  bool snackBarFloating() const { return _d.snackBar.floating; }
  qreal snackBarRadius() const { return _d.snackBar.radius; }

 signals:
  // Emitted by setData() and so also by apply(), once per call. It carries no argument because
  // nearly all properties share it: a receiver reads again whatever it uses. The constructor does
  // not emit it, since nobody can be connected yet, so a receiver must read the starting values
  // itself.
  void changed();

 private:
  // The only state of the class, held by value and filled by the constructor, so the getters have
  // a complete theme to read from the start. Replace it through setData() alone; a direct write to
  // a field would leave the bindings showing the old value.
  ThemeData _d;
};

}  // namespace oskelu::theme
