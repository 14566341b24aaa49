#include "ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace pelkora {

void ResizeWithinScreen(QWidget& window, QSize wanted)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame is not known before the window is shown: a usual one.
        const QSize frame(40, 60);
        const QSize room = screen->availableGeometry().size() - frame;
        wanted = wanted.boundedTo(room.expandedTo(QSize(160, 120)));
    }
    window.resize(wanted);
}

} // namespace pelkora
