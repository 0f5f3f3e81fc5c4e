/*
 * Picks primitives of one type out of a scene as copies, in drawing order, and names their kinds
 * for comparison in scene tests.
 */
#pragma once

#include "Norv/Vorerev/App/Controls/ChartScene.h"

#include <QStringList>

#include <vector>

namespace Norv::Vorerev::App::Controls::Testing {

template<class T>
std::vector<T> ItemsOf(const ChartScene& scene) {
    std::vector<T> found;
    for (const ChartPrimitive& item : scene.Items) {
        if (const T* p = std::get_if<T>(&item)) found.push_back(*p);
    }
    return found;
}

inline std::vector<ChartText> TextsOf(const ChartScene& scene) { return ItemsOf<ChartText>(scene); }

inline QStringList Strings(const std::vector<ChartText>& texts) {
    QStringList strings;
    for (const ChartText& text : texts) strings.append(text.Text);
    return strings;
}

inline const char* KindOf(const ChartPrimitive& item) {
    // Indexed by the variant's alternative, so this order must match that of ChartPrimitive;
    // another alternative would need another name here.
    static const char* const names[] = {"rect", "line", "path", "ellipse", "text"};
    return names[item.index()];
}

} // namespace Norv::Vorerev::App::Controls::Testing
