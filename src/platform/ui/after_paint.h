#pragma once

#include <QObject>

#include <functional>

// Runs `work` (unless `context` is gone by then) once the repaint in progress is over and the calls it posted have
// run: a call made from a paint, to start slower work without holding up the picture. A repaint runs inside the
// event loop's round of posted events, so a call posted from it runs in the next round, and a zero timer started
// there fires after that whole round.
void afterThisPaint(QObject *context, std::function<void()> work);
