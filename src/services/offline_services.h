#pragma once

#include <qcoro/qcorotask.h>

// Start-up's offline step, after the backend client exists: ties the offline data to the signed-in user (the
// queue and caches follow sign-ins, see OfflineUserScope), then opens the local store and starts the offline
// queue, in that order. A failure is logged and start-up goes on; a failure of the store skips the queue.
// Never throws.
QCoro::Task<void> startOfflineServices();
