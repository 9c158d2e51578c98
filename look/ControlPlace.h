#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

#include "look/Twips.h"

namespace h8::look {

// One control of a window as designed: its objectName, its text, its place
// and size in twips, and its font size.  The layout tables of the main
// window (app/MainWindowLayout.h) and of the settings dialog
// (dialogs/CommSettingsLayout.h) hold these.
struct ControlPlace {
    const char* name;
    const char* text;  // nullptr: the control shows no text of its own
    int left, top;
    int width = 0, height = 0;  // 0: the control has a size of its own
    double points = 0;          // 0: the font of the window
    bool bold = false;
};

// Gives `w` the name, the place (nearest pixels) and the font size of
// `place`; the face is the one of the window the control stands in.
inline void Place(QWidget* w, const ControlPlace& place) {
    w->setObjectName(QString::fromUtf8(place.name));
    if (place.width > 0) {
        w->setGeometry(PixelsFromTwips(place.left), PixelsFromTwips(place.top),
                       PixelsFromTwips(place.width), PixelsFromTwips(place.height));
    } else {
        w->move(PixelsFromTwips(place.left), PixelsFromTwips(place.top));
    }
    if (place.points > 0) {
        QFont font = w->parentWidget() ? w->parentWidget()->font() : w->font();
        font.setPointSizeF(place.points);
        font.setBold(place.bold);
        w->setFont(font);
    }
}

// The text of `place` for a Qt control.
inline QString TextOf(const ControlPlace& place) {
    return place.text ? QString::fromUtf8(place.text) : QString();
}

}  // namespace h8::look
