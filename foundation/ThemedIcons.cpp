#include "foundation/ThemedIcons.h"

#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QPalette>

namespace {

QString darkPath(const QString &name)
{
    return QStringLiteral(":/resources/dark/%1.svg").arg(name);
}

QString lightPath(const QString &name)
{
    return QStringLiteral(":/resources/%1.svg").arg(name);
}

bool darkVariantUsable(const QString &path)
{
    // A missing file still yields a non-null SVG icon engine on some
    // platforms, so the file itself is checked first.
    return QFile::exists(path) && !QIcon(path).isNull();
}

} // namespace

bool isDarkTheme()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QString iconPath(const QString &name)
{
    if (isDarkTheme()) {
        const QString path = darkPath(name);
        if (darkVariantUsable(path))
            return path;
    }
    return lightPath(name);
}

QIcon themedIcon(const QString &name)
{
    return QIcon(iconPath(name));
}
