/*
 * Switches the whole application between the desktop's look, a light theme and a dark theme.
 * applyThemeChoice first records the startup style, then installs a base style wrapped in
 * IndicatorContrastStyle and sets the matching palette. The two fixed themes use Fusion with the
 * palettes built here, while the system choice returns to the recorded style and an empty palette.
 * The choice and the startup style's name live in one static ThemeState, and two key functions
 * turn a choice into text and back.
 */
#include "app/ApplicationTheme.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Draws the base style and then a clearly visible rim around check boxes and
// radio buttons: the stock outline is derived from the window colour, all but
// disappears on a dark palette and is faint on a light one, so unticked boxes
// could hardly be seen.
class IndicatorContrastStyle final : public QProxyStyle
{
public:
    // The proxy takes ownership of the base style. A null base is allowed and counts as not being
    // Fusion.
    explicit IndicatorContrastStyle(QStyle *base)
        : QProxyStyle(base)
        // Native styles keep their own look on light backgrounds.
        , m_rimOnLight(base && base->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0)
    {
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // The base goes first, so that the rim lies on top of its indicator.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorItemViewItemCheck
            && element != PE_IndicatorRadioButton)
            return;
        const QPalette &palette = option->palette;
        // Lightness runs from 0 to 255. The dark theme's window colour 0x30 gives 48 and gets a
        // rim with any base style; the light theme's 0xef gives 239 and gets one only because that
        // theme uses Fusion.
        if (!m_rimOnLight && palette.color(QPalette::Window).lightness() >= 128)
            return;
        QColor rim = palette.color(QPalette::Text);
        // Part of the indicator shows through, and the rim is fainter on disabled controls so that
        // they still look disabled.
        rim.setAlphaF(option->state & State_Enabled ? 0.65 : 0.4);
        painter->save();
        // Only the circle needs smoothing; the square's edges lie on whole pixels and stay sharp
        // without it.
        painter->setRenderHint(QPainter::Antialiasing, element == PE_IndicatorRadioButton);
        painter->setPen(QPen(rim, 1));
        painter->setBrush(Qt::NoBrush);
        if (element == PE_IndicatorRadioButton) {
            // Moves the circle inward by 1.5 px on each side: a 13 px rectangle gives a 10 px
            // circle.
            painter->drawEllipse(QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5));
        } else {
            // The indicator as the base style draws it: square, at most 13 px, centred.
            const int side = qMin(option->rect.width(), option->rect.height());
            // The shorter side decides: a rectangle of 20 by 13 gives a 13 px square in its
            // middle.
            QRect box(0, 0, side, side);
            box.moveCenter(option->rect.center());
            // A 1 px pen makes drawRect cover one pixel more than the rectangle's size, so 13 px
            // is reduced to 12 to stay inside the box.
            painter->drawRect(box.adjusted(0, 0, -1, -1));
        }
        painter->restore();
    }

private:
    const bool m_rimOnLight;
};

struct ThemeState
{
    bool initialised = false;
    QString startupStyleName;
    ThemeChoice current = ThemeChoice::System;
};

// Created on first use, which avoids depending on the order in which static objects are
// initialised.
ThemeState &themeState()
{
    static ThemeState state;
    return state;
}

// Has to run before the first installStyle, after which the application's style is no longer the
// one it started with. Later calls change nothing.
void rememberStartupStyle()
{
    ThemeState &state = themeState();
    if (state.initialised)
        return;
    state.initialised = true;
    if (QStyle *style = QApplication::style())
        state.startupStyleName = style->name();
}

void installStyle(const QString &baseName)
{
    QStyle *base = QStyleFactory::create(baseName);
    // The factory returns null for a style name it does not know. If Fusion cannot be created
    // either, the current style stays.
    if (!base)
        base = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!base)
        return;
    // The application owns the installed style and the proxy owns its base, so nothing is deleted
    // here.
    QApplication::setStyle(new IndicatorContrastStyle(base));
}

} // namespace

// The keys are fixed and untranslated, because themeChoiceFromKey compares against the same words.
QString themeChoiceKey(ThemeChoice choice)
{
    switch (choice) {
    case ThemeChoice::Light:
        return QStringLiteral("Light");
    case ThemeChoice::Dark:
        return QStringLiteral("Dark");
    case ThemeChoice::System:
        break;
    }
    return QStringLiteral("System");
}

// Case is ignored, so "dark" gives Dark. An empty or unknown key falls back to System.
ThemeChoice themeChoiceFromKey(const QString &key)
{
    if (key.compare(QLatin1String("Light"), Qt::CaseInsensitive) == 0)
        return ThemeChoice::Light;
    if (key.compare(QLatin1String("Dark"), Qt::CaseInsensitive) == 0)
        return ThemeChoice::Dark;
    return ThemeChoice::System;
}

QPalette lightThemePalette()
{
    const QColor window(0xef, 0xef, 0xef);
    const QColor text(0x1f, 0x1f, 0x1f);
    const QColor disabledText(0x80, 0x80, 0x80);
    // This constructor derives a full set of colours from one, so roles not set below still fit
    // the theme.
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xf5, 0xf5, 0xf5));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
    p.setColor(QPalette::ToolTipText, Qt::black);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor(0xe3, 0xe3, 0xe3));
    p.setColor(QPalette::Mid, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Dark, QColor(0x9f, 0x9f, 0x9f));
    p.setColor(QPalette::Shadow, QColor(0x76, 0x76, 0x76));
    p.setColor(QPalette::Highlight, QColor(0x30, 0x8c, 0xc6));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(0x1e, 0x4a, 0x8c));
    p.setColor(QPalette::LinkVisited, QColor(0x6a, 0x3d, 0x9a));
    // setColor without a group writes all groups, so the disabled colours must come after the
    // general ones or be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // Disabled input fields take the window colour and no longer look editable.
    p.setColor(QPalette::Disabled, QPalette::Base, window);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x91, 0x91, 0x91));
    return p;
}

QPalette darkThemePalette()
{
    const QColor window(0x30, 0x30, 0x30);
    const QColor base(0x1e, 0x1e, 0x1e);
    const QColor button(0x3a, 0x3a, 0x3a);
    const QColor text(0xe8, 0xe8, 0xe8);
    // Disabled texts stay readable: clearly dimmer than enabled ones, but far
    // from the background.
    const QColor disabledText(0x9a, 0x9a, 0x9a);
    QPalette p(window);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0x2a, 0x2a, 0x2a));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xff, 0x6b, 0x6b));
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Light, QColor(0x55, 0x55, 0x55));
    p.setColor(QPalette::Midlight, QColor(0x46, 0x46, 0x46));
    p.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    p.setColor(QPalette::Dark, QColor(0x1a, 0x1a, 0x1a));
    p.setColor(QPalette::Shadow, QColor(0x0c, 0x0c, 0x0c));
    p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xb3));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The panel's dark accent colour.
    p.setColor(QPalette::Link, QColor(0x87, 0xce, 0xeb));
    p.setColor(QPalette::LinkVisited, QColor(0xc3, 0xa6, 0xf0));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, disabledText);
    // A disabled button loses its lighter face and blends into the window.
    p.setColor(QPalette::Disabled, QPalette::Button, window);
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(0x28, 0x28, 0x28));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x50, 0x50, 0x50));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return p;
}

void applyThemeChoice(ThemeChoice choice)
{
    // Comes before any style change, or the system choice would have no startup style to return
    // to.
    rememberStartupStyle();
    ThemeState &state = themeState();
    // Stored before the style and palette change, so code reacting to those changes already reads
    // the new choice.
    state.current = choice;
    switch (choice) {
    case ThemeChoice::System:
        installStyle(state.startupStyleName.isEmpty() ? QStringLiteral("Fusion") : state.startupStyleName);
        // An empty palette resolves nothing: the desktop's palette shows
        // through and its later changes reach the application.
        QApplication::setPalette(QPalette());
        break;
    case ThemeChoice::Light:
        installStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(lightThemePalette());
        break;
    case ThemeChoice::Dark:
        installStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(darkThemePalette());
        break;
    }
}

// Returns the choice, not the look in effect: System says nothing about whether the desktop is
// light or dark. It is also the answer before the first applyThemeChoice.
ThemeChoice currentThemeChoice()
{
    return themeState().current;
}
