#pragma once

#include <QPoint>
#include <QString>
#include <QTest>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <string>

#include "tests/support/ProcessEvents.h"

namespace testsupport {

// What a script expression gives in a page's own world, read directly (not through the
// program's bridge): for looking at any page, trusted or not.
inline QVariant PageValue(QWebEngineView* view, const QString& expression) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(expression, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    ProcessUntil([&] { return done; });
    return result;
}

// The centre of the element with this id, in view coordinates.
inline QPoint ElementCentre(QWebEngineView* view, const std::string& id) {
    const auto centre = PageValue(view, QString("(function(){var r=document.getElementById('%1').getBoundingClientRect();"
                                                "return [Math.round(r.left+r.width/2),Math.round(r.top+r.height/2)];})()")
                                            .arg(QString::fromStdString(id)))
                            .toList();
    return centre.size() == 2 ? QPoint(centre[0].toInt(), centre[1].toInt()) : QPoint();
}

// A real left click at the element's centre, made again (at most five times) until the page
// has seen it or has gone to another address: the engine may drop input it gets too early
// after a load or a show.
inline bool ClickElement(QWebEngineView* view, const std::string& id) {
    const QUrl address = view->url();
    const auto seen = [view] {
        return PageValue(view, "(function(){ if (!window.__probeClicks) { window.__probeClicks = {n: 0};"
                               " document.addEventListener('click', function () { window.__probeClicks.n++; }, true); }"
                               " return window.__probeClicks.n; })()")
            .toInt();
    };
    const int before = seen();
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTest::mouseClick(view->focusProxy(), Qt::LeftButton, {}, ElementCentre(view, id));
        if (ProcessUntil([&] { return view->url() != address || seen() > before; }, 1000)) return true;
    }
    return false;
}

}  // namespace testsupport
