#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "look/ControlPlace.h"

namespace h8::test {

// Designed twips to the nearest pixel, 15 to the pixel.  The figures are
// whole twips and 15 is odd, so none falls on a half.
inline int NearestPixel(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

// Where `place` puts a control that takes its size from the table.
inline QRect DesignedRect(const look::ControlPlace& place) {
    return {NearestPixel(place.left), NearestPixel(place.top), NearestPixel(place.width),
            NearestPixel(place.height)};
}

// The widgets of a layout table, in its order: each name once in the table
// and once among the widgets under `client`, a child of `client` itself.
// A control not found is a failure and a nullptr.
inline std::vector<QWidget*> PlacedWidgets(QWidget& client,
                                           const std::vector<look::ControlPlace>& table) {
    std::vector<QWidget*> widgets;
    std::set<std::string> names;
    for (const look::ControlPlace& place : table) {
        SCOPED_TRACE(place.name);
        EXPECT_TRUE(names.insert(place.name).second) << "named twice in the table";
        const QList<QWidget*> found = client.findChildren<QWidget*>(QString::fromUtf8(place.name));
        EXPECT_EQ(found.size(), 1);
        QWidget* w = found.size() == 1 ? found.front() : nullptr;
        if (w != nullptr) {
            EXPECT_EQ(w->parentWidget(), &client);
        }
        widgets.push_back(w);
    }
    return widgets;
}

// Every widget placed directly on `client` is a control of the table: none
// stands there that the table does not place.
inline void ExpectOnlyTheTablesControls(QWidget& client,
                                        const std::vector<look::ControlPlace>& table) {
    std::set<QString> names;
    for (const look::ControlPlace& place : table) names.insert(QString::fromUtf8(place.name));
    for (QWidget* w : client.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        EXPECT_TRUE(names.count(w->objectName()) == 1)
            << "a " << w->metaObject()->className() << " named '" << w->objectName().toStdString()
            << "' that no table places";
    }
}

// Each control lies wholly inside `client` and no two of them overlap.
inline void ExpectInsideAndApart(QWidget& client, const std::vector<QWidget*>& widgets) {
    for (std::size_t i = 0; i < widgets.size(); ++i) {
        if (widgets[i] == nullptr) continue;
        const QRect a = widgets[i]->geometry();
        const std::string name = widgets[i]->objectName().toStdString();
        EXPECT_TRUE(client.rect().contains(a)) << name << " reaches outside the client area";
        for (std::size_t j = i + 1; j < widgets.size(); ++j) {
            if (widgets[j] == nullptr) continue;
            EXPECT_FALSE(a.intersects(widgets[j]->geometry()))
                << name << " overlaps " << widgets[j]->objectName().toStdString();
        }
    }
}

}  // namespace h8::test
